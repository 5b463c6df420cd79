// A 64 x 64 window with an OpenGL device on it, and the helpers the probes
// share: pre-transformed quads and pixels read straight from OpenGL.
#ifndef KESTRANE_TESTS_D3D9_GLDEVICEFIXTURE_H
#define KESTRANE_TESTS_D3D9_GLDEVICEFIXTURE_H

#include <D3D9Testing.h>
#include <D3D9Video.h>
#include <d3d9.h>

#include <gtest/gtest.h>

#include <cstdint>

#include "ReadBackColour.h"

// The probes' usual tolerance: three steps a channel.
inline ::testing::AssertionResult Near(const Rgba& actual, const Rgba& expected) { return Near(actual, expected, 3); }

// The vertex of FVF 0x144: screen position, depth, rhw, colour, texture coordinate.
struct ScreenVertex {
    float x, y, z, rhw;
    D3DCOLOR color;
    float u, v;
};
constexpr DWORD kScreenFvf = D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_TEX1;

class GlDeviceFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 64;
    static constexpr int kHeight = 64;

    void SetUp() override;
    void TearDown() override;

    static D3DPRESENT_PARAMETERS WindowedParameters(UINT width, UINT height);
    // A device on a freshly opened window; null device when anything failed.
    void Open(int width, int height);
    // Unlit, stage 0 modulating texture and diffuse colour and alpha.
    void UseDiffuseTimesTexture();

    // The pixel at (x, y) of the back buffer, y counted from the top.
    Rgba Pixel(int x, int y) const;
    // An axis-aligned rectangle of pre-transformed vertices, as a triangle fan.
    void DrawRect(float x0, float y0, float x1, float y1, D3DCOLOR color, float z = 0.5f, float u0 = 0.0f,
                  float v0 = 0.0f, float u1 = 1.0f, float v1 = 1.0f);
    // A texture of one level filled with one 32-bit colour.
    IDirect3DTexture9* SolidTexture(D3DCOLOR color, D3DFORMAT format = D3DFMT_A8R8G8B8, UINT size = 4);

    IDirect3D9* d3d = nullptr;
    IDirect3DDevice9* device = nullptr;
    int height_ = kHeight;
};

#endif
