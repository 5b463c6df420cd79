// What the recording device's own files share and its users have no need
// for: the small texts its log writes for plain arguments.
#pragma once

#include <algorithm>
#include <string>
#include <vector>

#include "RecordingDevice.h"

inline std::string Text(UINT value) { return std::to_string(value); }

// Pointer arguments are logged only as present or absent.
inline std::string Pointer(const void* pointer) { return pointer ? "ptr" : "null"; }

inline bool Listed(const std::vector<D3DFORMAT>& formats, D3DFORMAT format) {
    return std::find(formats.begin(), formats.end(), format) != formats.end();
}
