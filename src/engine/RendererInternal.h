// Small helpers shared by the mesh renderer's built-in effect paths.
#pragma once

#include <d3d9.h>
#include <d3dx9.h>

#include "VertexBuffer.h"

namespace renderer_detail {

// The device's current transform of that kind.
inline D3DXMATRIX DeviceTransform(IDirect3DDevice9* device, D3DTRANSFORMSTATETYPE which) {
    D3DMATRIX m = {};
    device->GetTransform(which, &m);
    return D3DXMATRIX(m);
}

// The transparency classes of a grouped buffer that the variable "d" draws,
// in order, ending with -1: 0 draws class 0; 1 class 0 then class 1; 2
// class 1; any other value nothing.
inline const int* ClassesToDraw(int d) {
    static const int kOpaque[] = {0, -1};
    static const int kOpaqueThenBlended[] = {0, 1, -1};
    static const int kBlended[] = {1, -1};
    static const int kNone[] = {-1};
    return d == 0 ? kOpaque : d == 1 ? kOpaqueThenBlended : d == 2 ? kBlended : kNone;
}

// Visits a grouped buffer's face groups class by class in the order
// ClassesToDraw gives for d, pointing the group list's cursor at each group
// first (texture callbacks read it). A visit that returns false ends the
// walk, which then returns false.
template <typename Visit> bool ForEachGroupToDraw(VertexBuffer* buffer, int d, Visit visit) {
    for (const int* c = ClassesToDraw(d); *c >= 0; ++c) {
        for (FaceGroup* group = buffer->groups.head; group; group = group->next) {
            if (group->passClass != *c) continue;
            buffer->groups.cursor = group;
            if (!visit(group)) return false;
        }
    }
    return true;
}

constexpr UINT kLitStride = 32;  // layout 5: position, normal, uv
constexpr DWORD kLitFvf = 0x112;

}  // namespace renderer_detail
