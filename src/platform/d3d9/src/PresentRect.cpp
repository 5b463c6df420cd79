// A rectangle of the back buffer copied to the window without a swap
// (GLX_MESA_copy_sub_buffer, which Mesa's drivers offer, the software ones
// among them): what Direct3D's Present with a source rectangle does.
#include <SDL/SDL_syswm.h>

#include <cstring>

#include "GlDevice.h"

namespace kestrane::d3d9 {

namespace {

using CopySubBuffer = void (*)(Display*, XID, int, int, int, int);
using CurrentDisplay = Display* (*)();
using CurrentDrawable = XID (*)();
using CurrentContext = void* (*)();
using QueryExtensions = const char* (*)(Display*, int);

// Whether a space-separated list names the extension, whole.
bool ListNames(const char* list, const char* name) {
    const std::size_t length = std::strlen(name);
    for (const char* at = list; at && (at = std::strstr(at, name)) != nullptr; at += length) {
        const bool starts = at == list || at[-1] == ' ';
        if (starts && (at[length] == ' ' || at[length] == '\0')) return true;
    }
    return false;
}

// The copy function of the current context, looked up once a context: a
// mode change may bring a new one, on a driver that lacks the extension.
struct SubBufferCopy {
    void* context = nullptr;
    CopySubBuffer copy = nullptr;
};
SubBufferCopy known;

CopySubBuffer CopyOfCurrentContext(Display** display, XID* drawable) {
    auto currentContext = reinterpret_cast<CurrentContext>(SDL_GL_GetProcAddress("glXGetCurrentContext"));
    auto currentDisplay = reinterpret_cast<CurrentDisplay>(SDL_GL_GetProcAddress("glXGetCurrentDisplay"));
    auto currentDrawable = reinterpret_cast<CurrentDrawable>(SDL_GL_GetProcAddress("glXGetCurrentDrawable"));
    if (!currentContext || !currentDisplay || !currentDrawable) return nullptr;
    void* context = currentContext();
    *display = currentDisplay();
    *drawable = currentDrawable();
    if (!context || !*display || !*drawable) return nullptr;
    if (context != known.context) {
        known = {context, nullptr};
        auto query = reinterpret_cast<QueryExtensions>(SDL_GL_GetProcAddress("glXQueryExtensionsString"));
        if (query && ListNames(query(*display, DefaultScreen(*display)), "GLX_MESA_copy_sub_buffer"))
            known.copy = reinterpret_cast<CopySubBuffer>(SDL_GL_GetProcAddress("glXCopySubBufferMESA"));
    }
    return known.copy;
}

}  // namespace

bool CopyBackBufferRect(int left, int top, int right, int bottom, int targetHeight) {
    Display* display = nullptr;
    XID drawable = 0;
    const CopySubBuffer copy = CopyOfCurrentContext(&display, &drawable);
    if (!copy) return false;
    // GLX counts rows from the window's bottom.
    copy(display, drawable, left, targetHeight - bottom, right - left, bottom - top);
    return true;
}

}  // namespace kestrane::d3d9
