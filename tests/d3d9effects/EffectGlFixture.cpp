/*
 * Sets up and takes down a real window and device around each effect case, and gives the cases
 * their drawing and read-back steps. SetUp opens SDL, then the window, then the device, and
 * TearDown undoes this in reverse. Effects and textures made through the fixture are recorded in
 * its two vectors, which own them until TearDown. A case usually makes an effect, clears the
 * target, draws a quad through the effect's passes and compares a pixel.
 */
#include "EffectGlFixture.h"

#include <D3D9Video.h>

#define GL_GLEXT_PROTOTYPES
#include <SDL/SDL.h>
#include <SDL/SDL_opengl.h>

#include <cstring>

#include "BackBufferPixel.h"
#include "CaseDeadline.h"

D3DPRESENT_PARAMETERS EffectWindowParameters(UINT width, UINT height) {
    D3DPRESENT_PARAMETERS params = {};
    params.Windowed = TRUE;
    params.SwapEffect = D3DSWAPEFFECT_FLIP;
    params.EnableAutoDepthStencil = TRUE;
    params.AutoDepthStencilFormat = D3DFMT_D24S8;
    params.BackBufferFormat = D3DFMT_A8R8G8B8;
    params.BackBufferWidth = width;
    params.BackBufferHeight = height;
    params.BackBufferCount = 1;
    params.PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
    return params;
}

void EffectGlFixture::SetUp() {
    // Opening the display again right after SDL_Quit now and then fails:
    // tried again until it opens, up to the case's deadline.
    ASSERT_TRUE(owntemp::WaitUntil([] { return SDL_Init(SDL_INIT_VIDEO) == 0; }, std::chrono::milliseconds(50)))
        << SDL_GetError();
    ASSERT_NE(D3D9SetVideoMode(kWidth, kHeight, 0, 0), nullptr) << SDL_GetError();
    d3d = Direct3DCreate9(D3D_SDK_VERSION);
    ASSERT_NE(d3d, nullptr);
    D3DPRESENT_PARAMETERS params = EffectWindowParameters(kWidth, kHeight);
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, D3DCREATE_SOFTWARE_VERTEXPROCESSING, &params, &device),
              D3D_OK);
    // The quads carry no normals and may wind either way, so lighting and culling are off. The
    // depth test is off too, because Clear resets only the colour and a second quad at the same
    // depth must still be drawn.
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
}

void EffectGlFixture::TearDown() {
    // Effects and textures go before the device: its Release must return 0, and an object still
    // holding a reference to it would keep the count above that.
    for (ID3DXEffect* e : effects) e->Release();
    for (IDirect3DTexture9* t : textures) t->Release();
    effects.clear();
    textures.clear();
    // GoogleTest runs TearDown even when an assertion stopped SetUp halfway, so either pointer may
    // still be null here.
    if (device) {
        EXPECT_EQ(device->Release(), 0u);
    }
    if (d3d) d3d->Release();
    device = nullptr;
    d3d = nullptr;
    SDL_Quit();
}

// The caller must set *effect to null first, since it is read after the call whatever the result.
// A created effect belongs to the fixture, so the caller must not release it. With no message
// buffer, errors ends up empty.
HRESULT EffectGlFixture::TryCreate(const std::string& text, ID3DXEffect** effect, std::string* errors) {
    ID3DXBuffer* buffer = nullptr;
    const HRESULT hr = D3DXCreateEffect(device, text.c_str(), static_cast<UINT>(text.size()), nullptr, nullptr, 0,
                                        nullptr, effect, &buffer);
    if (errors) errors->clear();
    if (buffer) {
        if (errors) *errors = static_cast<const char*>(buffer->GetBufferPointer());
        buffer->Release();
    }
    if (*effect) effects.push_back(*effect);
    return hr;
}

ID3DXEffect* EffectGlFixture::Create(const std::string& text) {
    ID3DXEffect* effect = nullptr;
    std::string errors;
    const HRESULT hr = TryCreate(text, &effect, &errors);
    EXPECT_EQ(hr, D3D_OK) << errors;
    return effect;
}

void EffectGlFixture::Clear(D3DCOLOR color) { device->Clear(0, nullptr, D3DCLEAR_TARGET, color, 1.0f, 0); }

void EffectGlFixture::DrawQuad(ID3DXEffect* effect, const ModelVertex quad[4]) {
    device->SetFVF(kModelFvf);
    device->BeginScene();
    UINT passes = 0;
    ASSERT_EQ(effect->Begin(&passes, 0), D3D_OK);
    for (UINT p = 0; p < passes; ++p) {
        ASSERT_EQ(effect->BeginPass(p), D3D_OK);
        EXPECT_EQ(effect->CommitChanges(), D3D_OK);
        device->DrawPrimitiveUP(D3DPT_TRIANGLEFAN, 2, quad, sizeof(ModelVertex));
        EXPECT_EQ(effect->EndPass(), D3D_OK);
    }
    EXPECT_EQ(effect->End(), D3D_OK);
    device->EndScene();
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

void EffectGlFixture::DrawThrough(ID3DXEffect* effect, D3DCOLOR color, float u, float v) {
    const ModelVertex quad[4] = {
        {-1, -1, 0.5f, color, u, v}, {-1, 1, 0.5f, color, u, v}, {1, 1, 0.5f, color, u, v}, {1, -1, 0.5f, color, u, v}};
    DrawQuad(effect, quad);
}

Rgba EffectGlFixture::Pixel(int x, int y) const { return BackBufferPixel(x, y, kHeight); }

IDirect3DTexture9* EffectGlFixture::MakeTexture(int width, int height, const std::vector<D3DCOLOR>& texels) {
    IDirect3DTexture9* texture = nullptr;
    EXPECT_EQ(device->CreateTexture(static_cast<UINT>(width), static_cast<UINT>(height), 1, 0, D3DFMT_A8R8G8B8,
                                    D3DPOOL_MANAGED, &texture, nullptr),
              D3D_OK);
    if (!texture) return nullptr;
    D3DLOCKED_RECT locked;
    EXPECT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    // Copied row by row because Pitch may be larger than width * 4. At width 3, row 1 takes 12
    // bytes from texels[3] and lands at byte Pitch. The vector must hold width * height texels.
    for (int y = 0; y < height; ++y)
        std::memcpy(static_cast<uint8_t*>(locked.pBits) + y * locked.Pitch, &texels[static_cast<size_t>(y) * width],
                    static_cast<size_t>(width) * 4);
    texture->UnlockRect(0);
    textures.push_back(texture);
    return texture;
}

void EffectGlFixture::ExpectColourAndAlpha(ID3DXEffect* effect, const Rgba& expected, D3DCOLOR color, float u,
                                           float v) {
    Clear(0xff000000);
    DrawThrough(effect, color, u, v);
    const Rgba plain = Pixel(32, 32);
    EXPECT_TRUE(Near({plain.r, plain.g, plain.b, 0}, {expected.r, expected.g, expected.b, 0}));
    Clear(0xff000000);
    // Source alpha against a zero destination leaves colour * alpha / 255 in the window: an
    // expected red of 200 with alpha 128 should read about 100.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
    device->SetRenderState(D3DRS_SRCBLEND, D3DBLEND_SRCALPHA);
    device->SetRenderState(D3DRS_DESTBLEND, D3DBLEND_ZERO);
    DrawThrough(effect, color, u, v);
    // Blending goes off again so that later draws write their colour unscaled; the two blend
    // factors left set have no effect without it.
    device->SetRenderState(D3DRS_ALPHABLENDENABLE, FALSE);
    const Rgba blended = Pixel(32, 32);
    auto scaled = [&](int channel) { return channel * expected.a / 255; };
    EXPECT_TRUE(
        Near({blended.r, blended.g, blended.b, 0}, {scaled(expected.r), scaled(expected.g), scaled(expected.b), 0}, 3))
        << "alpha " << expected.a;
}
