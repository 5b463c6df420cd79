// D3DX matrix helpers against values worked out by hand.
#include <d3dx9.h>

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Value i goes to row i / 4, column i % 4: the thirteenth, i = 12, lands in m[3][0], the x
// translation of a row-vector matrix. Callers must pass sixteen values; fewer leave elements unset
// and more would write past the matrix.
D3DXMATRIX FromRows(std::initializer_list<float> values) {
    D3DXMATRIX m;
    int i = 0;
    for (float v : values) m.m[i / 4][i % 4] = v, ++i;
    return m;
}

void ExpectMatrixNear(const D3DXMATRIX& actual, const D3DXMATRIX& expected, float tolerance = 1e-5f) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << r << ", " << c;
}

TEST(D3DXMath, MultiplyIsRowVectorOrderAndSafeWhenTheOutputIsAnInput) {
    // Translate by (1, 2, 3), then scale by 2: a point at the origin ends at (2, 4, 6).
    const D3DXMATRIX translate = FromRows({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1});
    const D3DXMATRIX scale = FromRows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1});
    const D3DXMATRIX expected = FromRows({2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 2, 4, 6, 1});
    D3DXMATRIX out;
    EXPECT_EQ(D3DXMatrixMultiply(&out, &translate, &scale), &out);
    ExpectMatrixNear(out, expected);
    // The output is tried as the left and then as the right input. A product written straight into
    // its output would overwrite elements that later sums still need.
    D3DXMATRIX inPlace = translate;
    D3DXMatrixMultiply(&inPlace, &inPlace, &scale);
    ExpectMatrixNear(inPlace, expected);
    inPlace = scale;
    D3DXMatrixMultiply(&inPlace, &translate, &inPlace);
    ExpectMatrixNear(inPlace, expected);
}

TEST(D3DXMath, InverseUndoesTheMatrixAndRefusesASingularOne) {
    const D3DXMATRIX m = FromRows({0, 1, 0, 0, -2, 0, 0, 0, 0, 0, 4, 0, 5, -3, 1, 1});
    D3DXMATRIX inverse, product, identity;
    float determinant = 0.0f;
    ASSERT_EQ(D3DXMatrixInverse(&inverse, &determinant, &m), &inverse);
    // The upper left block gives 0 x 0 - 1 x (-2) = 2, the third row multiplies it by 4, and the
    // last column adds a factor of 1: 8.
    EXPECT_NEAR(determinant, 8.0f, 1e-5f);
    D3DXMatrixMultiply(&product, &m, &inverse);
    ExpectMatrixNear(product, *D3DXMatrixIdentity(&identity));
    ASSERT_EQ(D3DXMatrixInverse(&inverse, nullptr, &m), &inverse);  // no determinant asked for

    // The second row is twice the first, so the determinant is zero and no inverse exists.
    const D3DXMATRIX singular = FromRows({1, 2, 3, 4, 2, 4, 6, 8, 0, 0, 1, 0, 0, 0, 0, 1});
    // The identity got its values from the D3DXMatrixIdentity call above. A known content here
    // shows that a refused inverse writes nothing to its output.
    D3DXMATRIX untouched = identity;
    EXPECT_EQ(D3DXMatrixInverse(&untouched, nullptr, &singular), nullptr);
    ExpectMatrixNear(untouched, identity);
}

TEST(D3DXMath, PerspectiveFovLHMapsNearToZeroAndFarToOne) {
    D3DXMATRIX p;
    const float fovy = D3DX_PI / 2.0f, aspect = 2.0f, zn = 0.1f, zf = 400.0f;
    ASSERT_EQ(D3DXMatrixPerspectiveFovLH(&p, fovy, aspect, zn, zf), &p);
    // The y scale is 1 / tan(fovy / 2) = 1 / tan(45 degrees) = 1, and the x scale is that divided
    // by the aspect, 1 / 2 = 0.5.
    EXPECT_NEAR(p._11, 0.5f, 1e-6f);
    EXPECT_NEAR(p._22, 1.0f, 1e-6f);
    EXPECT_EQ(p._34, 1.0f);
    EXPECT_EQ(p._44, 0.0f);
    // Row vector (0, 0, z, 1) times P gives depth z' / w' = 0 at zn and 1 at zf.
    for (const float z : {zn, zf}) {
        // With _34 = 1, w' is z itself. _33 is 400 / 399.9 and _43 is -0.1 times that, so z = 0.1
        // cancels to 0.
        const float depth = (z * p._33 + p._43) / (z * p._34);
        EXPECT_NEAR(depth, z == zn ? 0.0f : 1.0f, 1e-5f);
    }
}

}  // namespace
