/*
 * Builds, combines and inverts 4x4 float matrices and applies them to points. Points are row
 * vectors multiplied from the left, elements are stored row by row, and the translation sits in
 * elements 12 to 14. Rotate, Translate and Scale multiply the current matrix from the right, so
 * each takes effect after the calls before it. LookAt and Inverse discard the old contents
 * instead. LookAt reads the shared UpVector, which therefore has to be set beforehand.
 */
#include "Matrix.h"

#include <cmath>

Vector3 UpVector = {0.0f, -1.0f, 0.0f};

namespace {

// The engine's pi: a float constant, so degree conversions round as the
// game's own data expects.
constexpr float kPi = 3.1415927f;

float SquareRoot(float value) { return static_cast<float>(std::sqrt(static_cast<double>(value))); }
float Sine(float angle) { return static_cast<float>(std::sin(static_cast<double>(angle))); }
float Cosine(float angle) { return static_cast<float>(std::cos(static_cast<double>(angle))); }

// this = this x factor, through a temporary.
void PostMultiply(Matrix& self, const Matrix& factor) {
    // MatrixMultiply resets its output before reading its inputs, so the output must not be one of
    // them.
    Matrix product;
    MatrixMultiply(&product, &self, &factor);
    self = product;
}

}  // namespace

void Vector2::Set(float newU, float newV) {
    u = newU;
    v = newV;
}

void Vector3::Set(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
}

void Vector3::Normalize() {
    float length = SquareRoot(x * x + y * y + z * z);
    // A zero vector stays zero instead of being divided by its length.
    if (length > 0.0f) {
        float reciprocal = 1.0f / length;
        x *= reciprocal;
        y *= reciprocal;
        z *= reciprocal;
    }
}

float Length(const Vector3& a) { return SquareRoot(a.x * a.x + a.y * a.y + a.z * a.z); }

float Distance(const Vector3& a, const Vector3& b) { return Length(a - b); }

Matrix::Matrix() { SetIdentity(); }

void Matrix::SetIdentity() {
    // Indices 0, 5, 10 and 15 are the diagonal.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b) {
    out->SetIdentity();
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            out->m[4 * r + c] = a->m[4 * r] * b->m[c] + a->m[4 * r + 1] * b->m[4 + c] + a->m[4 * r + 2] * b->m[8 + c] +
                                a->m[4 * r + 3] * b->m[12 + c];
        }
    }
    return out;
}

// The point has an implied w of 1, which is why the translation is added whole. The fourth column
// is ignored and nothing is divided by w, so this does not suit a projection.
Vector3 TransformPoint(const Vector3& p, const Matrix& t) {
    const float* m = t.m;
    return {p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12], p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
            p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]};
}

void Matrix::Rotate(float rx, float ry, float rz) {
    float cx = Cosine(rx), sx = Sine(rx);
    float cy = Cosine(ry), sy = Sine(ry);
    float cz = Cosine(rz), sz = Sine(rz);
    // Rx Ry Rz of the right-handed axis rotations (column-vector notation),
    // stored row by row.
    Matrix r;
    // Because points are row vectors, the x rotation acts first and each turn runs opposite to the
    // column-vector sense: 90 degrees about z takes (1, 0, 0) to (0, -1, 0).
    r.m[0] = cy * cz;
    r.m[1] = -cy * sz;
    r.m[2] = sy;
    r.m[4] = sx * sy * cz + cx * sz;
    r.m[5] = cx * cz - sx * sy * sz;
    r.m[6] = -sx * cy;
    r.m[8] = sx * sz - cx * sy * cz;
    r.m[9] = sx * cz + cx * sy * sz;
    r.m[10] = cx * cy;
    PostMultiply(*this, r);
}

void Matrix::RotateDeg(float ax, float ay, float az) {
    Rotate(ax * kPi / 180.0f, ay * kPi / 180.0f, az * kPi / 180.0f);
}

void Matrix::Translate(float x, float y, float z) {
    Matrix t;
    t.m[12] = x;
    t.m[13] = y;
    t.m[14] = z;
    PostMultiply(*this, t);
}

// Scaling from the right also scales a translation already present: Translate(10, 0, 0) followed
// by Scale(2, 1, 1) leaves 20 in m[12].
void Matrix::Scale(float sx, float sy, float sz) {
    Matrix s;
    s.m[0] = sx;
    s.m[5] = sy;
    s.m[10] = sz;
    PostMultiply(*this, s);
}

void Matrix::LookAt(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ, float rollDegrees) {
    Matrix translation;
    translation.m[12] = -eyeX;
    translation.m[13] = -eyeY;
    translation.m[14] = -eyeZ;

    Vector3 direction = {dirX, dirY, dirZ};
    direction.Normalize();

    // Up made orthogonal to the direction; when the two are nearly parallel
    // a fixed sideways axis stands in for it.
    Vector3 up = UpVector;
    // The test below reads the dot product as a cosine, which holds only while UpVector has unit
    // length; it is not normalized here.
    float dot = Dot(up, direction);
    Vector3 upOrtho;
    if (std::fabs(dot) > 0.99999f) {
        upOrtho = {dot > 0.0f ? 1.0f : -1.0f, 0.0f, 0.0f};
    } else {
        // Subtracting the part of up that lies along the unit direction leaves the perpendicular
        // part, shorter than 1 unless up was already perpendicular, hence the normalizing.
        upOrtho = up - direction * dot;
        upOrtho.Normalize();
    }
    Vector3 side = Cross(direction, upOrtho);
    side.Normalize();

    Matrix axes;
    // The axes fill the columns, so multiplying a point by this matrix yields its dot product with
    // each axis.
    axes.m[0] = upOrtho.x;
    axes.m[4] = upOrtho.y;
    axes.m[8] = upOrtho.z;
    axes.m[1] = side.x;
    axes.m[5] = side.y;
    axes.m[9] = side.z;
    axes.m[2] = direction.x;
    axes.m[6] = direction.y;
    axes.m[10] = direction.z;

    // The translation comes first, so the eye lands on the origin before the axes turn the view.
    MatrixMultiply(this, &translation, &axes);
    // The extra 90 degrees turns the column order above into screen order: at roll 0, x becomes
    // the side component and y the negated up component. With the default up of (0, -1, 0) and a
    // level view, y therefore grows with world y.
    RotateDeg(0.0f, 0.0f, rollDegrees + 90.0f);
}

// Gauss-Jordan elimination: the row steps that turn source into the identity turn result into its
// inverse. Source is a copy and serves as scratch space, so a matrix can be passed to its own
// Inverse. A matrix that cannot be inverted gives the identity, with no other sign of failure.
void Matrix::Inverse(Matrix source) {
    float* w = source.m;
    Matrix result;
    float* inv = result.m;
    for (int i = 0; i < 4; ++i) {
        // Each candidate is compared with the diagonal element, not with the
        // best so far: the last row below that beats the diagonal wins.
        int pivot = i;
        for (int r = i + 1; r < 4; ++r) {
            // With 1 on the diagonal and 3 then 2 below it, the row holding 2 is chosen.
            if (std::fabs(w[4 * r + i]) > std::fabs(w[4 * i + i])) pivot = r;
        }
        if (pivot != i) {
            for (int c = 0; c < 4; ++c) {
                float t = w[4 * i + c];
                w[4 * i + c] = w[4 * pivot + c];
                w[4 * pivot + c] = t;
                t = inv[4 * i + c];
                inv[4 * i + c] = inv[4 * pivot + c];
                inv[4 * pivot + c] = t;
            }
        }
        float d = w[4 * i + i];
        // Any nonzero element below would have beaten a zero diagonal, so a zero here means that
        // the column offers no pivot and the matrix is singular.
        if (d == 0.0f) {
            SetIdentity();
            return;
        }
        for (int c = 0; c < 4; ++c) {
            w[4 * i + c] /= d;
            inv[4 * i + c] /= d;
        }
        for (int r = 0; r < 4; ++r) {
            if (r == i) continue;
            // Kept in a local because the loop clears this element when c reaches i, while the
            // later columns still need it.
            float f = w[4 * r + i];
            for (int c = 0; c < 4; ++c) {
                w[4 * r + c] -= f * w[4 * i + c];
                inv[4 * r + c] -= f * inv[4 * i + c];
            }
        }
    }
    // A nearly singular matrix can still overflow to infinities.
    for (float value : result.m) {
        if (!std::isfinite(value)) {
            SetIdentity();
            return;
        }
    }
    *this = result;
}

// Affects later LookAt calls only; matrices already built keep their orientation.
void SetUpVector(float x, float y, float z) { UpVector.Set(x, y, z); }
