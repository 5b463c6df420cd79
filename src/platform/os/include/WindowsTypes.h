// The basic Windows types of the calls in windows.h. They are declared
// exactly as the rendering layer's d3d9types.h declares them (repeating an
// identical typedef is allowed), so code may include both headers.
#pragma once

#include <cstdint>

typedef uint32_t DWORD;
typedef unsigned int UINT;
typedef int INT;
typedef int32_t LONG;
typedef int BOOL;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* HWND;
typedef void* HINSTANCE;
typedef struct _SECURITY_ATTRIBUTES* LPSECURITY_ATTRIBUTES;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

// A union may be defined only once per translation unit: d3d9types.h
// defines the same one, so it is left out when that header came first.
#ifndef KESTRANE_D3D9TYPES_H
#ifndef KESTRANE_LARGE_INTEGER_DEFINED
#define KESTRANE_LARGE_INTEGER_DEFINED
union LARGE_INTEGER {
    struct {
        DWORD LowPart;
        LONG HighPart;
    } u;
    int64_t QuadPart;
};
#endif
#endif
