// What the recording device's own files share and its users have no need
// for: the small texts its log writes for plain arguments, and the way the
// Create and Get calls hand out objects.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "RecordingDevice.h"

inline std::string Text(UINT value) { return std::to_string(value); }

// Pointer arguments are logged only as present or absent.
inline std::string Pointer(const void* pointer) { return pointer ? "ptr" : "null"; }

inline bool Listed(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}

// A leftover of an ended session creates nothing.
template <class Interface> HRESULT NothingCreated(Interface** created) {
    if (created) *created = nullptr;
    return D3DERR_INVALIDCALL;
}

// The end every Create call shares: the session's script decides on the
// natural result (D3D_OK when valid); when it grants success and the object
// can be made at all, make() builds it, and it is handed out and named in the
// log. Otherwise the caller gets null.
template <class Interface, class Make>
HRESULT HandOutCreated(RecordingDevice* device, const char* method, std::vector<std::string> args, bool valid,
                       bool makeable, Interface** created, Make make) {
    HRESULT hr = device->Decide(device->Name(), method, args, valid ? D3D_OK : D3DERR_INVALIDCALL);
    if (created) *created = nullptr;
    std::string createdName;
    if (SUCCEEDED(hr) && created && makeable) {
        auto* made = make();
        *created = made;
        createdName = made->Name();
    }
    device->Log(device->Name(), method, std::move(args), hr, createdName);
    return hr;
}

// The Get calls for what is bound (textures, streams, indices, declaration,
// render targets): the script decides on the natural result, and on success
// the bound object, if any, is handed out with a new (logged) reference.
template <class Interface>
HRESULT HandOutBound(RecordingDevice* device, const char* method, std::vector<std::string> args, HRESULT natural,
                     Interface* bound, Interface** out) {
    HRESULT hr = device->Decide(device->Name(), method, args, natural);
    if (out) *out = nullptr;
    std::string boundName;
    if (SUCCEEDED(hr) && out && bound) {
        bound->AddRef();
        *out = bound;
        boundName = ObjectName(bound);
    }
    device->Log(device->Name(), method, std::move(args), hr, boundName);
    return hr;
}
