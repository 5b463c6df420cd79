// Direct3D pixel formats and the OpenGL formats that hold them.
//
// Direct3D names channels from the most significant bit of a little-endian
// pixel: A8R8G8B8 is B, G, R, A in memory, which OpenGL reads as GL_BGRA
// bytes. Formats without alpha get an internal format without alpha, so that
// sampling them reads alpha 1.
#include "GlLayer.h"

#include <SDL/SDL_opengl.h>

namespace kestrane::d3d9 {

namespace {
const PixelFormat kTextureFormats[] = {
    {D3DFMT_A8R8G8B8, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {D3DFMT_X8R8G8B8, 4, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE},
    {D3DFMT_R8G8B8, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {D3DFMT_R5G6B5, 2, GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {D3DFMT_X1R5G5B5, 2, GL_RGB5, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A1R5G5B5, 2, GL_RGB5_A1, GL_BGRA, GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {D3DFMT_A4R4G4B4, 2, GL_RGBA4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {D3DFMT_X4R4G4B4, 2, GL_RGB4, GL_BGRA, GL_UNSIGNED_SHORT_4_4_4_4_REV},
    {D3DFMT_A8, 1, GL_ALPHA8, GL_ALPHA, GL_UNSIGNED_BYTE},
    {D3DFMT_L8, 1, GL_LUMINANCE8, GL_LUMINANCE, GL_UNSIGNED_BYTE},
    {D3DFMT_A8L8, 2, GL_LUMINANCE8_ALPHA8, GL_LUMINANCE_ALPHA, GL_UNSIGNED_BYTE},
};
}  // namespace

const PixelFormat* FindTextureFormat(D3DFORMAT format) {
    for (const PixelFormat& f : kTextureFormats)
        if (f.format == format) return &f;
    return nullptr;
}

bool IsDepthFormat(D3DFORMAT format) { return DepthBits(format) > 0; }

int DepthBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D16_LOCKABLE:
    case D3DFMT_D16:
        return 16;
    case D3DFMT_D15S1:
        return 15;
    case D3DFMT_D24S8:
    case D3DFMT_D24X8:
    case D3DFMT_D24X4S4:
    case D3DFMT_D24FS8:
        return 24;
    case D3DFMT_D32:
    case D3DFMT_D32F_LOCKABLE:
        return 32;
    default:
        return 0;
    }
}

int StencilBits(D3DFORMAT format) {
    switch (format) {
    case D3DFMT_D15S1:
        return 1;
    case D3DFMT_D24X4S4:
        return 4;
    case D3DFMT_D24S8:
    case D3DFMT_D24FS8:
        return 8;
    default:
        return 0;
    }
}

}  // namespace kestrane::d3d9
