// Probes of clearing, coverage, depth, culling, blending, alpha test and
// stencil: each draws a few pre-transformed quads and reads pixels back.
#include "GlDeviceFixture.h"

#define GL_GLEXT_PROTOTYPES
#include <SDL/SDL_opengl.h>

#include <algorithm>
#include <cmath>

namespace {

// Tests here follow one pattern: clear the target to known colour, depth and stencil values, set
// the render states in question, draw in screen coordinates, then compare single pixels through
// Pixel or StencilAt. The device and its states are shared by the rows of a table-driven test, so
// a row clears again and sets the states it varies instead of relying on what the row before left.
// The clear can come before or after the masks are set, because write masks do not hold it back.
class RasterTest : public GlDeviceFixture {
protected:
    // Asks for colour, depth and stencil together, so it needs a depth format with stencil bits. A
    // test that makes a device without them has to call Clear itself. The result is not checked
    // here.
    void ClearTo(D3DCOLOR color, float z = 1.0f, DWORD stencil = 0) {
        device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER | D3DCLEAR_STENCIL, color, z, stencil);
    }
    // A triangle over the window's middle, clockwise or not on screen.
    void DrawTriangle(bool clockwise, D3DCOLOR color, float left = 8.0f, float right = 56.0f) {
        // Top left, top right, bottom left is clockwise on screen, where y grows downwards. With
        // the default edges the slanted side runs from (56, 8) to (8, 56), so a pixel such as (16,
        // 16), whose x + y is below 64, lies well inside.
        ScreenVertex v[3] = {
            {left, 8, 0.5f, 1, color, 0, 0}, {right, 8, 0.5f, 1, color, 0, 0}, {left, 56, 0.5f, 1, color, 0, 0}};
        // Swapping the last two corners reverses the winding but covers the same area, so both
        // windings can be probed at the same pixel.
        if (!clockwise) std::swap(v[1], v[2]);
        device->SetFVF(kScreenFvf);
        device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex));
    }
    // Reads one stencil value at a Direct3D position. Direct3D counts rows from the top and OpenGL
    // from the bottom, hence the flip: in a window 64 high, row 12 is OpenGL's row 51.
    int StencilAt(int x, int y) {
        GLubyte value = 0;
        // glReadPixels reads whichever framebuffer is bound for reading, so the window's own is
        // bound first. The earlier binding is not put back.
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glReadPixels(x, height_ - 1 - y, 1, 1, GL_STENCIL_INDEX, GL_UNSIGNED_BYTE, &value);
        return value;
    }
};

constexpr D3DCOLOR kRed = 0xffff0000;
constexpr Rgba kRedPixel = {255, 0, 0, 255};
constexpr Rgba kBlackPixel = {0, 0, 0, 255};

// The clear has to ignore the colour and depth write masks but still respect the viewport, so both
// masks are turned off between the two clears.
TEST_F(RasterTest, ClearCoversTheViewportWhateverTheWriteMasks) {
    ClearTo(0xff000000);
    // Twenty columns from 8 and ten rows from 16 cover columns 8..27 and rows 16..25. The pixels
    // read below are the first and last covered corners and their neighbours just outside.
    const D3DVIEWPORT9 viewport = {8, 16, 20, 10, 0.0f, 1.0f};
    ASSERT_EQ(device->SetViewport(&viewport), D3D_OK);
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0);
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    ASSERT_EQ(device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff204080, 0.25f, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(8, 16), {0x20, 0x40, 0x80, 255}));
    EXPECT_TRUE(Near(Pixel(27, 25), {0x20, 0x40, 0x80, 255}));
    EXPECT_TRUE(Near(Pixel(7, 16), kBlackPixel));
    EXPECT_TRUE(Near(Pixel(28, 25), kBlackPixel));
    EXPECT_TRUE(Near(Pixel(8, 26), kBlackPixel));
    // The depth clear happened too: a quad behind 0.25 stays hidden.
    device->SetRenderState(D3DRS_COLORWRITEENABLE, 0xf);
    // The test is 0.5 < 0.25, which fails and keeps the blue. Had the masked depth clear been
    // skipped, the 1.0 from ClearTo would still be stored and the red quad would show.
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawRect(0, 0, 64, 64, kRed, 0.5f);
    EXPECT_TRUE(Near(Pixel(10, 20), {0x20, 0x40, 0x80, 255}));
}

TEST_F(RasterTest, ClearRectanglesAreCutToTheViewport) {
    ClearTo(0xff000000);
    // The right and bottom edges are exclusive, so the first rectangle covers 0..3 both ways. The
    // second runs past the window's 64 pixels and only its part from 60 to 63 is left.
    const D3DRECT rects[2] = {{0, 0, 4, 4}, {60, 60, 70, 70}};
    ASSERT_EQ(device->Clear(2, rects, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3D_OK);
    EXPECT_TRUE(Near(Pixel(3, 3), kRedPixel));
    EXPECT_TRUE(Near(Pixel(4, 4), kBlackPixel));
    EXPECT_TRUE(Near(Pixel(63, 63), kRedPixel));
    // A count without a rectangle array is refused, whereas a count of zero with a null array
    // means the whole viewport.
    EXPECT_EQ(device->Clear(1, nullptr, D3DCLEAR_TARGET, kRed, 1.0f, 0), D3DERR_INVALIDCALL);
}

TEST_F(RasterTest, ScreenQuadCoversExactlyTheDirect3DPixels) {
    // Direct3D's pixel centres are on integers: (10, 20)-(30, 40) covers
    // columns 10..29 and rows 20..39.
    ClearTo(0xff000000);
    DrawRect(10, 20, 30, 40, kRed);
    // Four corners just inside, four pixels one step outside an edge, and the middle. A shift of
    // the quad by one pixel in either direction makes at least one of them fail.
    const struct {
        int x, y;
        bool inside;
    } cases[] = {{10, 20, true},  {29, 20, true},  {10, 39, true},  {29, 39, true}, {9, 20, false},
                 {30, 20, false}, {10, 19, false}, {10, 40, false}, {20, 30, true}};
    for (const auto& c : cases)
        EXPECT_TRUE(Near(Pixel(c.x, c.y), c.inside ? kRedPixel : kBlackPixel)) << c.x << ", " << c.y;
}

TEST_F(RasterTest, HalfTexelMappingSamplesEachTexelOnce) {
    // Texels mapped 1:1 with u = x / width land on their own pixel.
    ClearTo(0xff000000);
    IDirect3DTexture9* texture = nullptr;
    ASSERT_EQ(device->CreateTexture(4, 1, 1, 0, D3DFMT_X8R8G8B8, D3DPOOL_MANAGED, &texture, nullptr), D3D_OK);
    D3DLOCKED_RECT locked;
    ASSERT_EQ(texture->LockRect(0, &locked, nullptr, 0), D3D_OK);
    const uint32_t texels[4] = {0xff0000ff, 0xff00ff00, 0xffff0000, 0xffffffff};
    // The texture has a single row, so one straight copy is enough. With more rows the copy would
    // have to step by the lock's pitch.
    std::copy(texels, texels + 4, static_cast<uint32_t*>(locked.pBits));
    texture->UnlockRect(0);
    device->SetTexture(0, texture);
    // Passing the first argument through unchanged lets the sampled texel reach the pixel without
    // being multiplied by the vertex colour.
    device->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1);
    // The half-pixel offset puts the pixel centres on the texel centres. With u running from 0 to
    // 1 over the four columns, pixel 1 samples (1 + 0.5) / 4 = 0.375, the middle of texel 1.
    // Without the offset it would sample 0.25, the border between two texels.
    DrawRect(-0.5f, -0.5f, 3.5f, 0.5f, 0xffffffff);
    EXPECT_TRUE(Near(Pixel(0, 0), {0, 0, 255, 255}));
    EXPECT_TRUE(Near(Pixel(1, 0), {0, 255, 0, 255}));
    EXPECT_TRUE(Near(Pixel(2, 0), {255, 0, 0, 255}));
    EXPECT_TRUE(Near(Pixel(3, 0), {255, 255, 255, 255}));
    device->SetTexture(0, nullptr);
    texture->Release();
}

// The function is read as "incoming depth, compared with stored depth": LESS at z 0.4 against a
// stored 0.5 is drawn.
struct DepthCase {
    DWORD zfunc;
    float z;
    bool drawn;
};

TEST_F(RasterTest, DepthFunctionsCompareAgainstTheClearedDepth) {
    // The depths used stay at least 0.1 away from the cleared 0.5, so rounding in the depth buffer
    // cannot flip a result.
    const DepthCase cases[] = {
        {D3DCMP_LESS, 0.4f, true},         {D3DCMP_LESS, 0.6f, false},         {D3DCMP_LESSEQUAL, 0.4f, true},
        {D3DCMP_LESSEQUAL, 0.6f, false},   {D3DCMP_GREATER, 0.6f, true},       {D3DCMP_GREATER, 0.4f, false},
        {D3DCMP_GREATEREQUAL, 0.6f, true}, {D3DCMP_GREATEREQUAL, 0.4f, false}, {D3DCMP_NOTEQUAL, 0.4f, true},
        {D3DCMP_NEVER, 0.4f, false},       {D3DCMP_ALWAYS, 0.9f, true},
    };
    for (const DepthCase& c : cases) {
        // Depth is cleared again for each row, because a row that draws can leave its own z behind
        // for the next comparison.
        ClearTo(0xff000000, 0.5f);
        device->SetRenderState(D3DRS_ZFUNC, c.zfunc);
        DrawRect(0, 0, 64, 64, kRed, c.z);
        EXPECT_TRUE(Near(Pixel(32, 32), c.drawn ? kRedPixel : kBlackPixel)) << "func " << c.zfunc << " z " << c.z;
    }
}

TEST_F(RasterTest, DepthWritesAndDisabledDepthFollowTheRenderStates) {
    ClearTo(0xff000000);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    DrawRect(0, 0, 64, 64, 0xff00ff00, 0.3f);
    DrawRect(0, 0, 32, 64, kRed, 0.4f);  // behind the first: hidden
    EXPECT_TRUE(Near(Pixel(16, 32), {0, 255, 0, 255}));
    device->SetRenderState(D3DRS_ZWRITEENABLE, FALSE);
    // If this blue quad did write its depth, the red one at 0.2 would fail against 0.1 and the
    // pixel would stay blue. Red at (48, 32) therefore proves that 0.3 is still stored.
    DrawRect(32, 0, 64, 64, 0xff0000ff, 0.1f);  // in front, but leaves depth at 0.3
    device->SetRenderState(D3DRS_ZWRITEENABLE, TRUE);
    DrawRect(32, 0, 64, 64, kRed, 0.2f);
    EXPECT_TRUE(Near(Pixel(48, 32), kRedPixel));
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // At 0.9 this would fail against the 0.3 stored in the left half, so white appears only if the
    // depth test is really off.
    DrawRect(0, 0, 32, 64, 0xffffffff, 0.9f);
    EXPECT_TRUE(Near(Pixel(16, 32), {255, 255, 255, 255}));
}

// The mode names the winding that is removed, not the one kept: D3DCULL_CCW leaves clockwise
// triangles.
struct CullCase {
    DWORD cull;
    bool clockwise;
    bool drawn;
};

TEST_F(RasterTest, CullModesRemoveTrianglesByTheirWindingOnScreen) {
    const CullCase cases[] = {{D3DCULL_NONE, true, true},  {D3DCULL_NONE, false, true}, {D3DCULL_CCW, true, true},
                              {D3DCULL_CCW, false, false}, {D3DCULL_CW, true, false},   {D3DCULL_CW, false, true}};
    for (const CullCase& c : cases) {
        ClearTo(0xff000000);
        device->SetRenderState(D3DRS_CULLMODE, c.cull);
        DrawTriangle(c.clockwise, kRed);
        EXPECT_TRUE(Near(Pixel(16, 16), c.drawn ? kRedPixel : kBlackPixel))
            << "cull " << c.cull << (c.clockwise ? " clockwise" : " counter-clockwise");
    }
}

struct BlendCase {
    DWORD src;
    DWORD dest;
    // Expected factors applied to the source (s) and destination (d) colours.
    Rgba expected;
};

TEST_F(RasterTest, BlendFactorPairsMixSourceAndDestination) {
    // Destination (64, 128, 192); source red with alpha 128.
    const double a = 128.0 / 255.0;
    // Adds the weighted source and destination, caps the sum at 255 as the blend does and rounds
    // to a byte. For red under SRCALPHA and INVSRCALPHA that is 128 + 64 * 127 / 255 = 159.87, so
    // 160.
    auto mix = [](double s, double d) { return static_cast<int>(std::lround(std::min(255.0, s + d))); };
    const BlendCase cases[] = {
        {D3DBLEND_SRCALPHA,
         D3DBLEND_INVSRCALPHA,
         {mix(255 * a, 64 * (1 - a)), mix(0, 128 * (1 - a)), mix(0, 192 * (1 - a)), 255}},
        {D3DBLEND_SRCALPHA, D3DBLEND_ONE, {mix(255 * a, 64), mix(0, 128), mix(0, 192), 255}},
        {D3DBLEND_DESTCOLOR, D3DBLEND_ZERO, {mix(255 * 64 / 255.0, 0), 0, 0, 255}},
        {D3DBLEND_INVSRCALPHA, D3DBLEND_SRCALPHA, {mix(255 * (1 - a), 64 * a), mix(0, 128 * a), mix(0, 192 * a), 255}},
        {D3DBLEND_ZERO, D3DBLEND_ONE, {64, 128, 192, 255}},
        {D3DBLEND_ONE, D3DBLEND_ZERO, {255, 0, 0, 255}},
    };
    for (const BlendCase& c : cases) {
        // This is the destination (64, 128, 192). It is restored for each row, or the next blend
        // would start from the previous result.
        ClearTo(0xff4080c0);
        device->SetRenderState(D3DRS_ALPHABLENDENABLE, TRUE);
        device->SetRenderState(D3DRS_SRCBLEND, c.src);
        device->SetRenderState(D3DRS_DESTBLEND, c.dest);
        DrawRect(0, 0, 64, 64, 0x80ff0000);
        EXPECT_TRUE(Near(Pixel(32, 32), c.expected)) << "blend " << c.src << ", " << c.dest;
    }
}

struct AlphaTestCase {
    DWORD func;
    DWORD ref;
    int alpha;
    bool drawn;
};

TEST_F(RasterTest, AlphaTestComparesWithTheReferenceByte) {
    // Most rows sit on the reference or one step beside it, so a comparison that is off by one, or
    // strict where it should not be, is caught. In the rows with -5, 0xfc is 252 against 251 and
    // passes, while 0xfa is 250 and fails.
    const AlphaTestCase cases[] = {
        {D3DCMP_GREATER, 0x80, 0x81, true},
        {D3DCMP_GREATER, 0x80, 0x80, false},
        {D3DCMP_GREATEREQUAL, 0x80, 0x80, true},
        {D3DCMP_LESS, 0x80, 0x7f, true},
        {D3DCMP_LESS, 0x80, 0x80, false},
        {D3DCMP_EQUAL, 0x40, 0x40, true},
        {D3DCMP_NEVER, 0x00, 0xff, false},
        {D3DCMP_ALWAYS, 0xff, 0x00, true},
        // A negative reference passed as a DWORD keeps its low byte: -5 is 0xfb.
        {D3DCMP_GREATER, static_cast<DWORD>(-5), 0xfc, true},
        {D3DCMP_GREATER, static_cast<DWORD>(-5), 0xfa, false},
    };
    for (const AlphaTestCase& c : cases) {
        ClearTo(0xff000000);
        device->SetRenderState(D3DRS_ALPHATESTENABLE, TRUE);
        device->SetRenderState(D3DRS_ALPHAFUNC, c.func);
        device->SetRenderState(D3DRS_ALPHAREF, c.ref);
        DrawRect(0, 0, 64, 64, (static_cast<D3DCOLOR>(c.alpha) << 24) | 0xff0000);
        EXPECT_TRUE(Near(Pixel(32, 32), c.drawn ? kRedPixel : kBlackPixel))
            << "func " << c.func << " ref " << c.ref << " alpha " << c.alpha;
    }
}

// passOp is applied where both the stencil and depth tests pass, failOp where the stencil test
// fails. expected is the stored value after one quad.
struct StencilCase {
    DWORD clearStencil;
    DWORD func;
    DWORD passOp;
    DWORD failOp;
    DWORD ref;
    int expected;
};

TEST_F(RasterTest, StencilOperationsWriteTheDirect3DValues) {
    // The saturating and wrapping operations differ only at the ends of the byte: from 255 INCRSAT
    // stays at 255 and INCR goes to 0, and from 0 DECRSAT stays at 0 and DECR goes to 255. The
    // last three rows choose between the two operations: NEVER fails and writes the reference 6,
    // EQUAL passes and counts 1 up to 2, NOTEQUAL fails and keeps 1.
    const StencilCase cases[] = {
        {0, D3DCMP_ALWAYS, D3DSTENCILOP_REPLACE, D3DSTENCILOP_KEEP, 5, 5},
        {255, D3DCMP_ALWAYS, D3DSTENCILOP_INCRSAT, D3DSTENCILOP_KEEP, 0, 255},
        {255, D3DCMP_ALWAYS, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, 0, 0},
        {0, D3DCMP_ALWAYS, D3DSTENCILOP_DECRSAT, D3DSTENCILOP_KEEP, 0, 0},
        {0, D3DCMP_ALWAYS, D3DSTENCILOP_DECR, D3DSTENCILOP_KEEP, 0, 255},
        {7, D3DCMP_ALWAYS, D3DSTENCILOP_ZERO, D3DSTENCILOP_KEEP, 0, 0},
        {0x0f, D3DCMP_ALWAYS, D3DSTENCILOP_INVERT, D3DSTENCILOP_KEEP, 0, 0xf0},
        {9, D3DCMP_ALWAYS, D3DSTENCILOP_KEEP, D3DSTENCILOP_KEEP, 3, 9},
        {2, D3DCMP_NEVER, D3DSTENCILOP_INCR, D3DSTENCILOP_REPLACE, 6, 6},
        {1, D3DCMP_EQUAL, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, 1, 2},
        {1, D3DCMP_NOTEQUAL, D3DSTENCILOP_INCR, D3DSTENCILOP_KEEP, 1, 1},
    };
    for (const StencilCase& c : cases) {
        ClearTo(0xff000000, 1.0f, c.clearStencil);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_STENCILFUNC, c.func);
        device->SetRenderState(D3DRS_STENCILPASS, c.passOp);
        device->SetRenderState(D3DRS_STENCILFAIL, c.failOp);
        device->SetRenderState(D3DRS_STENCILREF, c.ref);
        DrawRect(0, 0, 64, 64, kRed);
        EXPECT_EQ(StencilAt(32, 32), c.expected) << "pass op " << c.passOp << " from " << c.clearStencil;
    }
}

TEST_F(RasterTest, StencilDepthFailAndTheStencilTestGateDrawing) {
    ClearTo(0xff000000, 0.5f, 1);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_REPLACE);
    device->SetRenderState(D3DRS_STENCILREF, 4);
    device->SetRenderState(D3DRS_ZFUNC, D3DCMP_LESS);
    // The stencil test passes, but 0.7 is not less than 0.5, so the depth-fail operation writes 4
    // over the 1 while the colour stays black.
    DrawRect(0, 0, 64, 64, kRed, 0.7f);
    EXPECT_EQ(StencilAt(32, 32), 4);
    EXPECT_TRUE(Near(Pixel(32, 32), kBlackPixel));
    // Only where the stencil equals the reference is anything drawn.
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_FALSE);
    // The stencil now holds 4. Reference 3 does not match and draws nothing, reference 4 does.
    // With depth testing off, the stencil alone decides.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_EQUAL);
    device->SetRenderState(D3DRS_STENCILZFAIL, D3DSTENCILOP_KEEP);
    device->SetRenderState(D3DRS_STENCILREF, 3);
    DrawRect(0, 0, 64, 64, kRed);
    EXPECT_TRUE(Near(Pixel(32, 32), kBlackPixel));
    device->SetRenderState(D3DRS_STENCILREF, 4);
    DrawRect(0, 0, 64, 64, kRed);
    EXPECT_TRUE(Near(Pixel(32, 32), kRedPixel));
}

TEST_F(RasterTest, TwoSidedStencilAppliesCounterClockwiseStatesToCounterClockwiseFaces) {
    for (const bool twoSided : {true, false}) {
        // Starting at 10 leaves room to count in both directions without wrapping or saturating.
        ClearTo(0xff000000, 1.0f, 10);
        // Culling has to be off, or the counter-clockwise triangle would be removed before it
        // reached the stencil.
        device->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
        device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
        device->SetRenderState(D3DRS_TWOSIDEDSTENCILMODE, twoSided);
        device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_STENCILPASS, D3DSTENCILOP_INCR);
        device->SetRenderState(D3DRS_CCW_STENCILFUNC, D3DCMP_ALWAYS);
        device->SetRenderState(D3DRS_CCW_STENCILPASS, D3DSTENCILOP_DECR);
        // The two triangles do not overlap, so a probed pixel is counted once: the clockwise one
        // goes to 11, the other to 9 when two-sided. In one-sided mode the CCW states are ignored
        // and both reach 11.
        DrawTriangle(true, kRed, 0, 30);
        DrawTriangle(false, kRed, 34, 64);
        EXPECT_EQ(StencilAt(4, 12), 11) << "clockwise face, two-sided " << twoSided;
        EXPECT_EQ(StencilAt(38, 12), twoSided ? 9 : 11) << "counter-clockwise face, two-sided " << twoSided;
    }
}

TEST_F(RasterTest, StencilWithoutAStencilBufferDoesNothing) {
    device->Release();
    // Cleared before the new device is made, so that an early return from the ASSERT below does
    // not leave a pointer to the released one.
    device = nullptr;
    D3DPRESENT_PARAMETERS params = WindowedParameters(kWidth, kHeight);
    params.AutoDepthStencilFormat = D3DFMT_D24X8;
    ASSERT_EQ(d3d->CreateDevice(0, D3DDEVTYPE_HAL, nullptr, 0, &params, &device), D3D_OK);
    // A new device starts from default states, so the texture stage setup has to be made again.
    UseDiffuseTimesTexture();
    EXPECT_EQ(device->Clear(0, nullptr, D3DCLEAR_STENCIL, 0, 1.0f, 0), D3DERR_INVALIDCALL);
    device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xff000000, 1.0f, 0);
    device->SetRenderState(D3DRS_STENCILENABLE, TRUE);
    // A working stencil test with NEVER would reject the whole quad. Red shows that the enabled
    // state has no effect without stencil bits.
    device->SetRenderState(D3DRS_STENCILFUNC, D3DCMP_NEVER);
    DrawRect(0, 0, 64, 64, kRed);
    EXPECT_TRUE(Near(Pixel(32, 32), kRedPixel));
}

// OpenGL takes the last vertex's colour by default, which would make this triangle blue. Direct3D
// takes the first, so green is expected.
TEST_F(RasterTest, FlatShadingTakesTheFirstVertexColour) {
    ClearTo(0xff000000);
    device->SetRenderState(D3DRS_SHADEMODE, D3DSHADE_FLAT);
    const ScreenVertex v[3] = {
        {0, 0, 0.5f, 1, 0xff00ff00, 0, 0}, {64, 0, 0.5f, 1, 0xffff0000, 0, 0}, {0, 64, 0.5f, 1, 0xff0000ff, 0, 0}};
    device->SetFVF(kScreenFvf);
    device->DrawPrimitiveUP(D3DPT_TRIANGLELIST, 1, v, sizeof(ScreenVertex));
    EXPECT_TRUE(Near(Pixel(20, 20), {0, 255, 0, 255}));
}

}  // namespace
