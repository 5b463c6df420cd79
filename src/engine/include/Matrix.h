// The engine's small linear-algebra kit: 4x4 matrices in Direct3D's layout
// and the vector value types.
//
// A Matrix holds sixteen floats in D3DMATRIX order (element 4 x row + column),
// points are row vectors multiplied on the left, and the translation of an
// affine matrix sits in elements 12..14. Every composition method multiplies
// on the right (this = this x X), so the transform composed first is the one
// applied first. The same bytes are handed to Direct3D untransposed.
//
// Arithmetic is in 32-bit floats; square roots, sines and cosines are taken in
// double precision on the float argument and converted back.
#pragma once

struct Vector2 {
    float u = 0.0f;
    float v = 0.0f;

    void Set(float u, float v);
};

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    void Set(float x, float y, float z);
    // Scales to unit length when the length is above zero; a zero vector stays zero.
    void Normalize();
};

inline Vector3 operator+(const Vector3& a, const Vector3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3& a, const Vector3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(const Vector3& a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float Dot(const Vector3& a, const Vector3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 Cross(const Vector3& a, const Vector3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Square root taken in double precision, as everywhere in the engine.
float Length(const Vector3& a);
float Distance(const Vector3& a, const Vector3& b);

class Matrix {
public:
    float m[16];

    Matrix();  // the identity

    void SetIdentity();
    // this = this x R(rx, ry, rz), angles in radians.
    void Rotate(float rx, float ry, float rz);
    // The same with degrees, converted as angle x 3.1415927f / 180 in float.
    void RotateDeg(float ax, float ay, float az);
    void Translate(float x, float y, float z);
    void Scale(float sx, float sy, float sz);
    // Replaces this with the view matrix of an eye looking along a direction,
    // the global up vector made orthogonal to it, then rolled by roll + 90
    // degrees about z.
    void LookAt(float eyeX, float eyeY, float eyeZ, float dirX, float dirY, float dirZ, float rollDegrees);
    // this = inverse of m (Gauss-Jordan with the engine's pivot rule). A
    // singular m leaves this as the identity, so no NaN reaches a device.
    void Inverse(Matrix m);
};

static_assert(sizeof(Matrix) == 16 * sizeof(float), "Matrix must match D3DMATRIX");

// out = a x b. out is set to identity first and then written element by
// element, so it must be distinct from a and from b.
Matrix* MatrixMultiply(Matrix* out, const Matrix* a, const Matrix* b);

// Applies m to a point (row vector, w = 1): translation included.
Vector3 TransformPoint(const Vector3& p, const Matrix& m);

// The up direction Matrix::LookAt reads at each call; (0, -1, 0) at start.
// Callers may also assign it directly.
extern Vector3 UpVector;
void SetUpVector(float x, float y, float z);
