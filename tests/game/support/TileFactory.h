/*
 * Builds a Domino by value from its halves, position and angle.
 */
#pragma once

#include "Domino.h"

inline Domino MakeTile(int a, int b, float x = 0.0f, float z = 0.0f, float angle = 0.0f) {
    Domino tile;
    tile.a = a;
    tile.b = b;
    tile.x = x;
    tile.z = z;
    tile.angle = angle;
    return tile;
}
