/*
 * Checks the engine's vector and matrix arithmetic against hand-worked points, a double-precision
 * rotation built from textbook formulas and a plain triple-loop product. Most tests build a matrix
 * through its composing calls, then either read its 16 elements directly or push a point through
 * TransformPoint. Points act as row vectors, so translation sits in elements 12 to 14 and the call
 * made first acts on the point first. UpVector is shared by the whole process: one test changes it
 * and must put it back, because others rely on its starting value.
 */
#include "Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace {

// An absolute bound, not a relative one. Floats near 10 are about 9.5e-7 apart, so a result of
// that size may be off by only one step.
constexpr float kTolerance = 1e-6f;

void ExpectVectorNear(const Vector3& actual, const Vector3& expected, float tolerance = kTolerance) {
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Elements 0, 5, 10 and 15 are the diagonal of the 4 x 4 array, hence the test on i % 5. A
// tolerance of 0 demands exact values, and a NaN fails at any tolerance.
void ExpectIdentity(const Matrix& matrix, float tolerance) {
    for (int i = 0; i < 16; ++i) {
        EXPECT_NEAR(matrix.m[i], (i % 5 == 0) ? 1.0f : 0.0f, tolerance) << "element " << i;
    }
}

// The right-handed rotations about one axis in column-vector notation, in
// double precision, multiplied as Rx Ry Rz: an oracle written from the
// textbook formulas rather than from the engine's element table.
void ReferenceRotation(double rx, double ry, double rz, double out[3][3]) {
    double x[3][3] = {{1, 0, 0}, {0, std::cos(rx), -std::sin(rx)}, {0, std::sin(rx), std::cos(rx)}};
    double y[3][3] = {{std::cos(ry), 0, std::sin(ry)}, {0, 1, 0}, {-std::sin(ry), 0, std::cos(ry)}};
    double z[3][3] = {{std::cos(rz), -std::sin(rz), 0}, {std::sin(rz), std::cos(rz), 0}, {0, 0, 1}};
    double xy[3][3] = {};
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k) xy[r][c] += x[r][k] * y[k][c];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
            // Callers may pass an uninitialised array, so each element is cleared before its sum
            // is accumulated.
            out[r][c] = 0;
            for (int k = 0; k < 3; ++k) out[r][c] += xy[r][k] * z[k][c];
        }
}

// Reseeding on each call makes the contents depend on the seed alone, not on which tests ran
// before.
Matrix RandomMatrix(unsigned seed) {
    std::srand(seed);
    Matrix matrix;
    // Gives values from -4 to 4 in steps of 0.004: a remainder of 1500 becomes 500, then 2.0.
    for (float& value : matrix.m) value = static_cast<float>(std::rand() % 2001 - 1000) / 250.0f;
    return matrix;
}

TEST(Vector3Test, NormalizeScalesToUnitLengthAndKeepsZero) {
    struct Case {
        Vector3 input;
        Vector3 expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}},
        {{3, 0, 4}, {0.6f, 0, 0.8f}},
        {{0, -2, 0}, {0, -1, 0}},
        {{1e-30f, 0, 0}, {1e-30f, 0, 0}},  // the squared length underflows to 0: left as it is
    };
    // (3, 0, 4) has length 5 and so becomes (0.6, 0, 0.8). Dividing the zero vector by its own
    // length would give NaN, which the comparison rejects.
    for (const Case& c : cases) {
        Vector3 v = c.input;
        v.Normalize();
        ExpectVectorNear(v, c.expected);
    }
}

TEST(Vector3Test, DefaultsToZero) {
    Vector3 v;
    Vector2 t;
    ExpectVectorNear(v, {0, 0, 0}, 0.0f);
    EXPECT_EQ(t.u, 0.0f);
    EXPECT_EQ(t.v, 0.0f);
    t.Set(0.25f, 0.75f);
    EXPECT_EQ(t.u, 0.25f);
    EXPECT_EQ(t.v, 0.75f);
}

TEST(MatrixTest, NewMatrixIsIdentityInDirect3DOrder) {
    Matrix matrix;
    ExpectIdentity(matrix, 0.0f);
    matrix.Translate(1, 2, 3);
    EXPECT_EQ(matrix.m[12], 1.0f);
    EXPECT_EQ(matrix.m[13], 2.0f);
    EXPECT_EQ(matrix.m[14], 3.0f);
    matrix.SetIdentity();
    ExpectIdentity(matrix, 0.0f);
}

TEST(MatrixTest, CompositionAppliesFirstComposedTransformFirst) {
    Matrix translateThenScale;
    translateThenScale.Translate(1, 2, 3);
    translateThenScale.Scale(2, 2, 2);
    // The origin moves to (1, 2, 3) and is then doubled. In the opposite order the scale would
    // leave the origin alone and the result would be (1, 2, 3).
    ExpectVectorNear(TransformPoint({0, 0, 0}, translateThenScale), {2, 4, 6});

    // Rotating (1, 0, 0) by 90 degrees about z gives (0, -1, 0); the move follows.
    Matrix rotateThenMove;
    rotateThenMove.RotateDeg(0, 0, 90);
    rotateThenMove.Translate(10, 0, 0);
    ExpectVectorNear(TransformPoint({1, 0, 0}, rotateThenMove), {10, -1, 0});
}

TEST(MatrixTest, RotateDegTurnsAxesAsDirect3DRowVectors) {
    struct Case {
        Vector3 angles;
        Vector3 point;
        Vector3 expected;
    } cases[] = {
        {{0, 90, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 90}, {1, 0, 0}, {0, -1, 0}},   {{90, 0, 0}, {0, 1, 0}, {0, 0, -1}},
        {{90, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 180, 0}, {1, 2, 3}, {-1, 2, -3}},
    };
    for (const Case& c : cases) {
        Matrix matrix;
        matrix.RotateDeg(c.angles.x, c.angles.y, c.angles.z);
        ExpectVectorNear(TransformPoint(c.point, matrix), c.expected, 1e-6f);
    }
}

TEST(MatrixTest, RotateMatchesProductOfAxisRotations) {
    // The first three rows turn about a single axis, so a wrong sign shows by itself; the last two
    // mix all three, where the order of multiplication matters.
    const float angles[][3] = {{0.3f, 0, 0}, {0, -1.1f, 0}, {0, 0, 2.5f}, {0.4f, 0.7f, -1.3f}, {-2.9f, 1.5f, 0.2f}};
    for (const auto& a : angles) {
        Matrix matrix;
        matrix.Rotate(a[0], a[1], a[2]);
        double expected[3][3];
        ReferenceRotation(a[0], a[1], a[2], expected);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c) EXPECT_NEAR(matrix.m[4 * r + c], expected[r][c], 1e-6) << r << "," << c;
        // The last column and the translation row must stay exactly as in the identity.
        for (int i : {3, 7, 11, 12, 13, 14}) EXPECT_EQ(matrix.m[i], 0.0f);
        EXPECT_EQ(matrix.m[15], 1.0f);
    }
}

TEST(MatrixTest, RotateDegConvertsWithFloatPi) {
    Matrix degrees, radians;
    degrees.RotateDeg(37.0f, -12.0f, 200.0f);
    // Equality is exact, so the conversion has to multiply by the float pi first and divide by 180
    // after; a precomputed ratio could round differently.
    radians.Rotate(37.0f * 3.1415927f / 180.0f, -12.0f * 3.1415927f / 180.0f, 200.0f * 3.1415927f / 180.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(degrees.m[i], radians.m[i]);
}

TEST(MatrixTest, MultiplyIsTheOrdinaryProductWithALeft) {
    Matrix a = RandomMatrix(1), b = RandomMatrix(2), out;
    MatrixMultiply(&out, &a, &b);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            // Summed in double so that the reference adds almost no rounding of its own. Sums can
            // reach 4 x 4 x 4 = 64 in size, which is why the tolerance is wider here.
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += static_cast<double>(a.m[4 * r + k]) * b.m[4 * k + c];
            EXPECT_NEAR(out.m[4 * r + c], sum, 1e-4);
        }
    EXPECT_EQ(MatrixMultiply(&out, &a, &b), &out);
}

TEST(MatrixTest, LookAtDefaultUpGivesIdentityAtTenUnits) {
    Matrix view;
    view.RotateDeg(10, 20, 30);  // previous contents are discarded
    view.LookAt(0, 0, -10, 0, 0, 1, 0);
    Matrix expected;
    // The eye at z = -10 must land on the origin, so the view adds 10 to z; the point at z = -5
    // then comes out at 5, in front of the eye.
    expected.m[14] = 10.0f;
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(view.m[i], expected.m[i], 1e-6f) << "element " << i;
    EXPECT_GT(TransformPoint({0, 0, -5}, view).z, 0.0f);
}

TEST(MatrixTest, LookAtIgnoresPreviousValue) {
    Matrix fresh, used = RandomMatrix(7);
    fresh.LookAt(1, 2, 3, 0.3f, -0.5f, 0.8f, 25.0f);
    used.LookAt(1, 2, 3, 0.3f, -0.5f, 0.8f, 25.0f);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(fresh.m[i], used.m[i]);
}

// After LookAt with roll 0 the final 90-degree turn leaves column 1 (elements
// 1, 5, 9) holding minus the up direction that was used, and column 2 the
// viewing direction.
TEST(MatrixTest, LookAtChoosesUpDirection) {
    // The two threshold cases differ by one float step and fix the comparison as strictly greater.
    // Their up vector is deliberately not of unit length: normalised first, its dot product would
    // fall to about 0.89 and both would be orthogonalised. At exactly 0.99999, removing the part
    // along y leaves (0, 0, 0.5), which normalises to (0, 0, 1).
    struct Case {
        const char* what;
        Vector3 up;
        Vector3 direction;
        Vector3 usedUp;
    } cases[] = {
        {"up along the direction", {0, 1, 0}, {0, 1, 0}, {1, 0, 0}},
        {"up against the direction", {0, 1, 0}, {0, -1, 0}, {-1, 0, 0}},
        {"dot exactly 0.99999 is orthogonalised", {0, 0.99999f, 0.5f}, {0, 1, 0}, {0, 0, 1}},
        {"dot just above 0.99999 is parallel", {0, std::nextafter(0.99999f, 2.0f), 0.5f}, {0, 1, 0}, {1, 0, 0}},
        {"default case", {0, -1, 0}, {0, 0, 1}, {0, -1, 0}},
    };
    // The loop uses only non-fatal checks, so the restore after it is reached even when a case
    // fails. A fatal assertion here would leave the changed vector to later tests.
    Vector3 saved = UpVector;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetUpVector(c.up.x, c.up.y, c.up.z);
        Matrix view;
        view.LookAt(0, 0, 0, c.direction.x, c.direction.y, c.direction.z, 0);
        ExpectVectorNear({view.m[1], view.m[5], view.m[9]}, c.usedUp * -1.0f, 1e-6f);
        ExpectVectorNear({view.m[2], view.m[6], view.m[10]}, c.direction, 1e-6f);
    }
    UpVector = saved;
}

TEST(MatrixTest, UpVectorStartsDownward) {
    // No other test in this suite leaves it changed.
    ExpectVectorNear(UpVector, {0, -1, 0}, 0.0f);
}

TEST(MatrixTest, InverseUndoesWellConditionedMatrices) {
    Matrix permutation;  // element 0 is 0: needs a row exchange
    permutation.m[0] = 0;
    permutation.m[1] = 1;
    permutation.m[5] = 0;
    permutation.m[6] = 1;
    permutation.m[10] = 0;
    permutation.m[8] = 1;
    permutation.Translate(4, -5, 6);

    Matrix rigid;
    rigid.RotateDeg(30, -45, 70);
    // The uneven scale means that transposing the upper 3 x 3 part would not invert it.
    rigid.Scale(2, 0.5f, 3);
    rigid.Translate(-3, 8, 1);

    Matrix general = RandomMatrix(11);

    for (const Matrix* m : {&permutation, &rigid, &general}) {
        Matrix inverse, product;
        inverse.Inverse(*m);
        MatrixMultiply(&product, m, &inverse);
        ExpectIdentity(product, 1e-5f);
        // Multiplied from both sides, since the product must be the identity in either order.
        MatrixMultiply(&product, &inverse, m);
        ExpectIdentity(product, 1e-5f);
    }

    Matrix inverse;
    inverse.Inverse(permutation);
    // The permutation takes (1, 2, 3) to (3, 1, 2) and the move takes that to (7, -4, 8), which
    // the inverse must bring back.
    ExpectVectorNear(TransformPoint(TransformPoint({1, 2, 3}, permutation), inverse), {1, 2, 3});
}

TEST(MatrixTest, InverseOfSingularMatrixLeavesIdentity) {
    Matrix zero;
    for (float& value : zero.m) value = 0;
    Matrix flattened;
    flattened.Scale(1, 0, 1);
    Matrix zeroColumn = RandomMatrix(3);
    for (int r = 0; r < 4; ++r) zeroColumn.m[4 * r + 2] = 0;
    Matrix overflowing;  // invertible on paper, but its inverse overflows a float
    // The reciprocal would be about 1e40, beyond the largest float of about 3.4e38.
    overflowing.m[0] = 1e-40f;

    for (const Matrix* m : {&zero, &flattened, &zeroColumn, &overflowing}) {
        // Starts from arbitrary contents, so an early return that left the target untouched would
        // fail.
        Matrix inverse = RandomMatrix(5);
        inverse.Inverse(*m);
        for (float value : inverse.m) EXPECT_TRUE(std::isfinite(value));
        ExpectIdentity(inverse, 1e-5f);
    }
}

TEST(MatrixTest, InverseMayTargetItsOwnArgument) {
    Matrix m;
    m.RotateDeg(10, 20, 30);
    m.Translate(1, 2, 3);
    // The call below overwrites its own input, so the product check needs this copy.
    Matrix original = m;
    m.Inverse(m);
    Matrix product;
    MatrixMultiply(&product, &original, &m);
    ExpectIdentity(product, 1e-6f);
}

}  // namespace
