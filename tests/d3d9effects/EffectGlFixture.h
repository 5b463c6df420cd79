// A 64 x 64 window with the OpenGL device, effects made from texts, quads
// drawn through an effect's passes, and pixels read back from OpenGL.
#ifndef KESTRANE_TESTS_D3D9EFFECTS_EFFECTGLFIXTURE_H
#define KESTRANE_TESTS_D3D9EFFECTS_EFFECTGLFIXTURE_H

#include <d3d9.h>
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ReadBackColour.h"

// The effect cases' usual tolerance: two steps a channel.
inline ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected) { return Near(actual, expected, 2); }

// FVF 0x142: position, diffuse colour, one texture coordinate pair.
struct ModelVertex {
    float x, y, z;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kModelFvf = D3DFVF_XYZ | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class EffectGlFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    // The effect, or null (with the failure recorded) when creation failed.
    // The fixture releases it at the end of the test.
    ID3DXEffect* Create(const std::string& text);
    // The result of creation, with the error text when it failed.
    HRESULT TryCreate(const std::string& text, ID3DXEffect** effect, std::string* errors);

    void Clear(D3DCOLOR color);
    // A quad covering clip space -1..1 at depth 0.5, of one colour and one
    // texture coordinate pair, drawn through every pass of the current technique.
    void DrawThrough(ID3DXEffect* effect, D3DCOLOR color = 0xffffffff, float u = 0.5f, float v = 0.5f);
    void DrawQuad(ID3DXEffect* effect, const ModelVertex quad[4]);
    Rgba Pixel(int x, int y) const;
    // The window holds no alpha: the colour is read as drawn, the alpha as
    // what blending by it does to the colour (a second draw, over black).
    void ExpectColourAndAlpha(ID3DXEffect* effect, const Rgba& expected, D3DCOLOR color, float u, float v);
    // A texture of one level; texels row by row, A8R8G8B8.
    IDirect3DTexture9* MakeTexture(int width, int height, const std::vector<D3DCOLOR>& texels);

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    std::vector<ID3DXEffect*> effects;
    std::vector<IDirect3DTexture9*> textures;
};

D3DPRESENT_PARAMETERS EffectWindowParameters(UINT width, UINT height);

#endif
