// The icon a program's window gives the desktop, read from the X server as a
// window manager reads it: the window found by its class (WM_CLASS), its
// WM_HINTS' icon pixmap and mask read back. Kept apart from the suites'
// headers, whose names would meet Xlib's: only standard types here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct WindowIconPicture {
    // Whether a top-level window of the class was found, and what it names.
    bool window = false;
    std::string instanceName;
    // Whether its hints name an icon pixmap and a mask, and the icon read.
    bool icon = false, mask = false;
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;  // 0xRRGGBB, row after row
    std::vector<std::uint8_t> shown;    // the mask: 1 where the icon shows
    std::string failure;                // why the server could not be read
};

// The icon of the first window under the root (at any depth) whose WM_CLASS
// class is windowClass, on the server of displayName.
WindowIconPicture ReadWindowIcon(const char* displayName, const std::string& windowClass);
