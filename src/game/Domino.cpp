#include "Domino.h"

Domino::Domino() : owner(-1), a(0), b(0), link1(nullptr), link2(nullptr), angle(0.0f), x(0.0f), z(0.0f) {
    // state is left unset on purpose: each new round writes it before any
    // reader looks at it. Give it a defined value all the same so that a copy
    // of a fresh record never reads an indeterminate int.
    state = DominoState::Boneyard;
}

int Domino::Intersects(float rx, float rz, float w, float h) const {
    float fx0, fx1, fz0, fz1;
    switch (TruncatedAngle(angle)) {
    case 0:
        fx0 = x - 0.5f;
        fx1 = x + 1.5f;
        fz0 = z - 0.5f;
        fz1 = z + 0.5f;
        break;
    case 90:
        fx0 = x - 0.5f;
        fx1 = x + 0.5f;
        fz0 = z - 0.5f;
        fz1 = z + 1.5f;
        break;
    case 180:
        fx0 = x - 1.5f;
        fx1 = x + 0.5f;
        fz0 = z - 0.5f;
        fz1 = z + 0.5f;
        break;
    case 270:
        fx0 = x - 0.5f;
        fx1 = x + 0.5f;
        fz0 = z - 1.5f;
        fz1 = z + 0.5f;
        break;
    default:
        return 0;
    }
    if (fx0 > rx + w) return 0;
    if (fz0 > rz + h) return 0;
    if (rx > fx1) return 0;
    if (rz > fz1) return 0;
    return 1;
}
