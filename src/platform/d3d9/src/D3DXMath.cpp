// D3DX matrix helpers in Direct3D's row-vector convention.
#include <d3dx9.h>

#include <cmath>
#include <utility>

// Writes all sixteen elements, so out may be uninitialised on entry; D3DXMatrixPerspectiveFovLH
// relies on that for its zeros.
D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out) {
    if (!out) return nullptr;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = r == c ? 1.0f : 0.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* m1, const D3DXMATRIX* m2) {
    if (!out || !m1 || !m2) return nullptr;
    // Computed into a temporary: out may alias either input.
    D3DMATRIX product;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k) sum += m1->m[r][k] * m2->m[k][c];
            product.m[r][c] = sum;
        }
    *static_cast<D3DMATRIX*>(out) = product;
    return out;
}

D3DXMATRIX* D3DXMatrixTranspose(D3DXMATRIX* out, const D3DXMATRIX* m) {
    if (!out || !m) return nullptr;
    D3DMATRIX t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) t.m[r][c] = m->m[c][r];
    *static_cast<D3DMATRIX*>(out) = t;
    return out;
}

// Row-reduces m beside an identity; once the left half is the identity, the right half is the
// inverse. Results are written only on success, so a failed call leaves out and determinant
// untouched, and out may alias m.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* m) {
    if (!out || !m) return nullptr;
    // Gauss-Jordan elimination with partial pivoting, in double precision.
    double a[4][8];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m->m[r][c];
            a[r][c + 4] = r == c ? 1.0 : 0.0;
        }
    double det = 1.0;
    for (int col = 0; col < 4; ++col) {
        int pivot = col;
        for (int r = col + 1; r < 4; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col])) pivot = r;
        // The largest candidate is zero, so the matrix is singular.
        if (a[pivot][col] == 0.0) return nullptr;
        if (pivot != col) {
            for (int c = 0; c < 8; ++c) std::swap(a[pivot][c], a[col][c]);
            // A row swap negates the determinant. For the block {0, 2; 3, 0} the swap leaves
            // pivots 3 and 2, giving -6.
            det = -det;
        }
        const double p = a[col][col];
        det *= p;
        for (int c = 0; c < 8; ++c) a[col][c] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == col || a[r][col] == 0.0) continue;
            const double f = a[r][col];
            for (int c = 0; c < 8; ++c) a[r][c] -= f * a[col][c];
        }
    }
    // A NaN pivot passes the zero test above and is caught here through det.
    if (!std::isfinite(det)) return nullptr;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) out->m[r][c] = static_cast<float>(a[r][c + 4]);
    if (determinant) *determinant = static_cast<float>(det);
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveFovLH(D3DXMATRIX* out, float fovy, float aspect, float zn, float zf) {
    if (!out) return nullptr;
    const float yScale = 1.0f / std::tan(fovy / 2.0f);
    const float xScale = yScale / aspect;
    D3DXMatrixIdentity(out);
    out->_11 = xScale;
    out->_22 = yScale;
    // Maps zn to depth 0 and zf to 1 after the divide by w, which _34 makes the view-space z. With
    // zn 1 and zf 101, _33 is 1.01 and _43 is -1.01, so z = 101 gives 101 / 101.
    out->_33 = zf / (zf - zn);
    out->_34 = 1.0f;
    out->_43 = -zn * zf / (zf - zn);
    out->_44 = 0.0f;
    return out;
}
