/*
 * Gives each test that derives from the fixture a window, an OpenGL context and a device of its
 * own, with the drawing and read-back steps they share. SetUp goes through Open, which starts SDL,
 * sets the video mode, creates the Direct3D object and its device, and leaves the texture stage
 * modulating. Tests then draw through the device, or through DrawRect, and read the result with
 * Pixel. Pixel depends on height_, which Open sets and which must follow later mode changes.
 * TearDown undoes the set-up in reverse order.
 */
#include "GlDeviceFixture.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL/SDL_opengl.h>

#include "BackBufferPixel.h"
#include "CaseDeadline.h"

void GlDeviceFixture::SetUp() { Open(kWidth, kHeight); }

void GlDeviceFixture::TearDown() {
    // The device goes before the object that created it, and both before SDL_Quit, which closes
    // the display they draw on. Either may be null after a failed Open.
    if (device) device->Release();
    if (d3d) d3d->Release();
    device = nullptr;
    d3d = nullptr;
    SDL_Quit();
}

D3DPRESENT_PARAMETERS GlDeviceFixture::WindowedParameters(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_FLIP;
    params.EnableAutoDepthStencil = TRUE;
    // With the automatic depth buffer on, creation needs a real depth format here.
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.BackBufferFormat = D3DFMT_X8R8G8B8;
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferCount = 1;
    params.Flags = D3DPRESENTFLAG_LOCKABLE_BACKBUFFER;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

void GlDeviceFixture::Open(int width, int height) {
    // Opening the display again right after SDL_Quit now and then fails:
    // tried again until it opens, up to the case's deadline.
    ASSERT_TRUE(owntemp::WaitUntil([] { return SDL_Init(SDL_INIT_VIDEO) == 0; }, std::chrono::milliseconds(50)))
        << SDL_GetError();
    // The video mode comes before the device because it brings the window and the OpenGL context
    // the device draws with.
    ASSERT_NE(D3D9SetVideoMode(width, height, 0, 0), nullptr) << SDL_GetError();
    height_ = height;
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS params = WindowedParameters(static_cast<UINT>(width), static_cast<UINT>(height));
    // A fatal check returns from Open alone, not from the caller, so code that runs after SetUp
    // must test the device for null.
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    ASSERT_NE(device, nullptr);
    UseDiffuseTimesTexture();
}

// Expects a device. Tests call it again after a Reset, which undoes these states.
void GlDeviceFixture::UseDiffuseTimesTexture() {
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    // As the engine's frames start: colour and alpha are texture x diffuse.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_COLORARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_COLORARG2, D3DTA_DIFFUSE);
    device->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE);
    device->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE);
}

Rgba GlDeviceFixture::Pixel(int x, int y) const { return BackBufferPixel(x, y, height_); }

void GlDeviceFixture::DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR color, float z, float u0, float v0,
                               float u1, float v1) {
    // An rhw of 1 marks plain screen coordinates with no perspective. With x0 < x1 and y0 < y1 the
    // corners run clockwise, so default culling keeps the rectangle.
    const ScreenVertex quad[4] = {{x0, y0, z, 1.0f, color, u0, v0},
                                  {x1, y0, z, 1.0f, color, u1, v0},
                                  {x1, y1, z, 1.0f, color, u1, v1},
                                  {x0, y1, z, 1.0f, color, u0, v1}};
    // The vertex format stays set afterwards, so a later draw with another layout has to set its
    // own.
    device->SetFVF(kScreenFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ScreenVertex));
}

IDirect3DTexture9* GlDeviceFixture::SolidTexture(D3DCOLOR color, D3DFORMAT format, UINT size) {
    IDirect3DTexture9* texture = nullptr;
    if (device->CreateTexture(size, size, 1, 0, format, D3DPOOL_MANAGED, &texture, nullptr) != D3D_OK) return nullptr;
    D3DLOCKED_RECT locked;
    // A texture that cannot be locked is still returned, unfilled, and still belongs to the
    // caller.
    if (texture->LockRect(0, &locked, nullptr, 0) != D3D_OK) return texture;
    for (UINT y = 0; y < size; ++y) {
        auto* row = static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch;
        // Writes four bytes a texel whatever the format argument says, so the format has to be a
        // 32-bit one.
        for (UINT x = 0; x < size; ++x) reinterpret_cast<uint32_t*>(row)[x] = color;
    }
    texture->UnlockRect(0);
    return texture;
}
