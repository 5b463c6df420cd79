/*
 * Decides where a domino fits on the table and records it once laid. Both steps work from the open
 * ends: MatchOpenEnd pairs a held tile with one end and computes its snapped position, CanPlace
 * adds overlap, direction and spacing tests, and PlaceDomino repeats the match, snaps and links
 * the tile, then updates the ends. The tile's angle must be set before either call, because its
 * quarter selects the offset tables. When several ends match, the order of openEnds decides which
 * one is taken.
 */
#include "Board.h"

#include <algorithm>

namespace {

constexpr int None = static_cast<int>(MatchKind::None);
constexpr int FirstHalf = static_cast<int>(MatchKind::FirstHalf);
constexpr int SecondHalf = static_cast<int>(MatchKind::SecondHalf);
constexpr int DoubleAcross = static_cast<int>(MatchKind::DoubleAcross);

// Compares squared distances, so no root is needed; a point exactly on the radius does not match.
bool Near(float ax, float az, float bx, float bz) {
    float dx = ax - bx;
    float dz = az - bz;
    return dx * dx + dz * dz < Board::kMatchRadiusSquared;
}

// dx and dz locate the corner with the lowest x and z, not the centre.
struct Rect {
    float dx, dz, w, h;
};

// The tile's footprint shrunk by 0.1 on every side, relative to its first half.
constexpr Rect kShrunkFootprint[4] = {
    {-0.4f, -0.4f, 1.8f, 0.8f},
    {-0.4f, -0.4f, 0.8f, 1.8f},
    {-1.4f, -0.4f, 1.8f, 0.8f},
    {-0.4f, -1.4f, 0.8f, 1.8f},
};

// Strips 0.25 deep along the far half's outer end and long sides, relative to
// the first half, by kind (first or second half on the end) and quarter.
constexpr Rect kFarHalfStrips[2][4][3] = {
    {
        {{1.5f, -0.4f, 0.25f, 0.8f}, {0.6f, -0.75f, 0.8f, 0.25f}, {0.6f, 0.5f, 0.8f, 0.25f}},
        {{-0.4f, 1.5f, 0.8f, 0.25f}, {-0.75f, 0.6f, 0.25f, 0.8f}, {0.5f, 0.6f, 0.25f, 0.8f}},
        {{-1.75f, -0.4f, 0.25f, 0.8f}, {-1.4f, -0.75f, 0.8f, 0.25f}, {-1.4f, 0.5f, 0.8f, 0.25f}},
        {{-0.4f, -1.75f, 0.8f, 0.25f}, {-0.75f, -1.4f, 0.25f, 0.8f}, {0.5f, -1.4f, 0.25f, 0.8f}},
    },
    {
        {{-0.75f, -0.4f, 0.25f, 0.8f}, {-0.4f, -0.75f, 0.8f, 0.25f}, {-0.4f, 0.5f, 0.8f, 0.25f}},
        {{-0.4f, -0.75f, 0.8f, 0.25f}, {-0.75f, -0.4f, 0.25f, 0.8f}, {0.5f, -0.4f, 0.25f, 0.8f}},
        {{0.5f, -0.4f, 0.25f, 0.8f}, {-0.4f, -0.75f, 0.8f, 0.25f}, {-0.4f, 0.5f, 0.8f, 0.25f}},
        {{-0.4f, 0.5f, 0.8f, 0.25f}, {-0.75f, -0.4f, 0.25f, 0.8f}, {0.5f, -0.4f, 0.25f, 0.8f}},
    },
};

// Spots a laid tile offers, relative to its first half, by quarter: a
// non-double's first-half and second-half spots (straight, beside, beside),
// and a double's four.
struct Spot {
    float dx, dz;
    // Leaves out the ways that would run back over or alongside the laid tile. At quarter 0 the
    // spot at (-1, 0) has 0xe, all but +X, and the one at (0, -1) has 0xc, only -X and -Z.
    int directions;
};

constexpr Spot kFirstHalfSpots[4][3] = {
    {{-1, 0, 0xe}, {0, -1, 0xc}, {0, 1, 0x6}},
    {{0, -1, 0xd}, {-1, 0, 0xc}, {1, 0, 0x9}},
    {{1, 0, 0xb}, {0, -1, 0x9}, {0, 1, 0x3}},
    {{0, 1, 0x7}, {-1, 0, 0x6}, {1, 0, 0x3}},
};

constexpr Spot kSecondHalfSpots[4][3] = {
    {{2, 0, 0xb}, {1, -1, 0x9}, {1, 1, 0x3}},
    {{0, 2, 0x7}, {-1, 1, 0x6}, {1, 1, 0x3}},
    {{-2, 0, 0xe}, {-1, -1, 0xc}, {-1, 1, 0x6}},
    {{0, -2, 0xd}, {-1, -1, 0xc}, {1, -1, 0x9}},
};

// Each row's order is also the OpenEnd::side number: beyond the first half, beyond the second
// half, then the long sides. A long-side spot allows only the direction straight out.
constexpr Spot kDoubleSpots[4][4] = {
    {{-1, 0, 0xe}, {2, 0, 0xb}, {0.5f, -1, 0x8}, {0.5f, 1, 0x2}},
    {{0, -1, 0xd}, {0, 2, 0x7}, {1, 0.5f, 0x1}, {-1, 0.5f, 0x4}},
    {{1, 0, 0xb}, {-2, 0, 0xe}, {-0.5f, -1, 0x8}, {-0.5f, 1, 0x2}},
    {{0, 1, 0x7}, {0, -2, 0xd}, {1, -0.5f, 0x1}, {-1, -0.5f, 0x4}},
};

bool Shows(const Domino* tile, int value) { return tile->a == value || tile->b == value; }

// Joins `from` to `to`: a double takes its first free link when `to` shows its
// value; any other tile links at the value `to` shows.
void Link(Domino* from, Domino* to) {
    // A double's links fill in order of arrival, so link1 is its first neighbour. On other tiles
    // link1 belongs to value a and link2 to value b, whichever was joined first.
    if (from->a == from->b) {
        if (!Shows(to, from->a)) return;
        if (!from->link1)
            from->link1 = to;
        else if (!from->link2)
            from->link2 = to;
    } else if (Shows(to, from->a)) {
        from->link1 = to;
    } else if (Shows(to, from->b)) {
        from->link2 = to;
    }
}

// Direction bit an angle must find in the end's mask, compared as a float.
int DirectionBitOf(float angle) {
    if (angle == 0.0f) return DirectionPlusX;
    if (angle == 90.0f) return DirectionPlusZ;
    if (angle == 180.0f) return DirectionMinusX;
    if (angle == 270.0f) return DirectionMinusZ;
    // No mask contains 0, so CanPlace refuses a non-double at such an angle.
    return 0;
}

// A tile with its second half on the end extends backwards from it: at 0 degrees it leaves toward
// -X and needs bit 4.
int OppositeDirectionBitOf(float angle) {
    if (angle == 0.0f) return DirectionMinusX;
    if (angle == 90.0f) return DirectionMinusZ;
    if (angle == 180.0f) return DirectionPlusX;
    if (angle == 270.0f) return DirectionPlusZ;
    return 0;
}

}  // namespace

// Writes qx and qz only when it returns a match. Clearance and directions are left to CanPlace.
int MatchOpenEnd(const Domino* tile, float x, float z, const OpenEnd& end, float* qx, float* qz) {
    int quarter = QuarterOf(tile->angle);
    float vx = quarter >= 0 ? kQuarterStepX[quarter] : 0.0f;
    float vz = quarter >= 0 ? kQuarterStepZ[quarter] : 0.0f;
    int kind = None;
    if (tile->a == tile->b) {
        if (end.value != tile->a) return None;
        if (Near(end.x, end.z, x, z)) kind = FirstHalf;
        if (quarter >= 0) {
            if (Near(end.x, end.z, x + vx, z + vz)) kind = SecondHalf;
            // Tested last so that it overrides the half matches when the double is near enough for
            // both. At quarter 0, an end at (7, 5) then gives a first half at (6.5, 5).
            if (Near(end.x, end.z, x + 0.5f * vx, z + 0.5f * vz)) kind = DoubleAcross;
        }
    } else if (end.value == tile->a) {
        if (Near(end.x, end.z, x, z)) kind = FirstHalf;
    } else if (end.value == tile->b) {
        if (quarter >= 0 && Near(end.x, end.z, x + vx, z + vz)) kind = SecondHalf;
    }
    switch (kind) {
    case FirstHalf:
        *qx = end.x;
        *qz = end.z;
        break;
    case SecondHalf:
        *qx = end.x - vx;
        *qz = end.z - vz;
        break;
    case DoubleAcross:
        *qx = end.x - 0.5f * vx;
        *qz = end.z - 0.5f * vz;
        break;
    default:
        break;
    }
    return kind;
}

Board::Board()
    : engine(nullptr), width(0), height(0), lightVector{0.0f, 0.0f, 0.0f, 0.0f}, tileTextureByValues{},
      select1Texture(-1), select2Texture(-1), modelTexture(-1) {
    // Free skips ids of -1, so a board that never loaded its textures has none to release.
    std::fill(std::begin(tileTextures), std::end(tileTextures), -1);
}

// Free reaches through engine when it is set, so the engine must outlive the board.
Board::~Board() { Free(); }

void Board::Reset() {
    width = kSize;
    height = kSize;
    openEnds.clear();
    ClearLists();
}

// Drops pointers without deleting the tiles. The ends go too, since each refers to a laid tile as
// its owner.
void Board::ClearLists() {
    placed.clear();
    openEnds.clear();
}

int Board::CellTaken(float x, float z) const {
    for (const Domino* laid : placed) {
        // The 0.1 margin on each side keeps a tile that merely borders the cell from counting.
        if (laid->Intersects(x - 0.4f, z - 0.4f, 0.8f, 0.8f)) return 1;
    }
    return 0;
}

int Board::HoldsTile(const Domino* tile, float x, float z) const {
    const int quarter = QuarterOf(tile->angle);
    if (quarter < 0) return 0;
    auto onCells = [this](float cx, float cz) {
        // With a width of 32, centres run from 0 to 31: a first half at x = 31 fits at quarter 2
        // but not at quarter 0. Before Reset the limit is -1 and nothing fits.
        return cx >= 0.0f && cx <= width - 1.0f && cz >= 0.0f && cz <= height - 1.0f;
    };
    return onCells(x, z) && onCells(x + kQuarterStepX[quarter], z + kQuarterStepZ[quarter]) ? 1 : 0;
}

// The tile keeps the tried, unsnapped position even when refused, so a caller probing several
// places must set x and z again afterwards.
int Board::CanPlace(Domino* tile, float x, float z) {
    tile->x = x;
    tile->z = z;
    int quarter = QuarterOf(tile->angle);
    // Only right angles have a footprint to test; a tile at any other angle
    // fits nowhere.
    if (openEnds.empty() || quarter < 0) return None;
    bool isDouble = tile->a == tile->b;
    for (const OpenEnd& end : openEnds) {
        float qx = 0.0f, qz = 0.0f;
        int kind = MatchOpenEnd(tile, x, z, end, &qx, &qz);
        if (kind == None) continue;

        const Rect& body = kShrunkFootprint[quarter];
        bool overlaps = false;
        for (const Domino* laid : placed) {
            // Tests the snapped position, where the tile would come to rest, rather than where it
            // is held.
            if (laid->Intersects(qx + body.dx, qz + body.dz, body.w, body.h)) {
                overlaps = true;
                break;
            }
        }
        if (overlaps) continue;

        if (!isDouble) {
            int needed = kind == FirstHalf ? DirectionBitOf(tile->angle) : OppositeDirectionBitOf(tile->angle);
            if ((end.directions & needed) == 0) continue;
        }

        if (kind == FirstHalf || kind == SecondHalf) {
            // Kinds 1 and 2 select rows 0 and 1, so renumbering MatchKind would break this. The
            // strips keep the half away from the end from lying against a laid tile; a double laid
            // across has no such half and skips the test.
            const Rect* strips = kFarHalfStrips[kind - 1][quarter];
            bool touches = false;
            for (const Domino* laid : placed) {
                for (int s = 0; s < 3 && !touches; ++s) {
                    touches = laid->Intersects(qx + strips[s].dx, qz + strips[s].dz, strips[s].w, strips[s].h) != 0;
                }
                if (touches) break;
            }
            if (touches) continue;
        }
        return kind;
    }
    return None;
}

int Board::GetMatchingEnds(const Domino* tile, std::vector<OpenEnd>& out) const {
    out.clear();
    for (const OpenEnd& end : openEnds) {
        if (end.value == tile->a || end.value == tile->b) out.push_back(end);
    }
    return static_cast<int>(out.size());
}

int Board::CountMatchingEnds(const Domino* tile) const {
    int count = 0;
    for (const OpenEnd& end : openEnds) {
        if (end.value == tile->a || end.value == tile->b) ++count;
    }
    return count;
}

void Board::AddOpenEnd(float x, float z, Domino* owner, int value, int side, int directions) {
    if (CellTaken(x, z)) return;
    // OpenEnd stores side before value, the reverse of this method's parameters; both are ints, so
    // a swap would compile unnoticed.
    openEnds.push_back(OpenEnd{x, z, owner, side, value, directions});
}

int Board::CountFreeSides(const OpenEnd* spot) const {
    int free = 0;
    if (!CellTaken(spot->x + 1.0f, spot->z)) ++free;
    if (!CellTaken(spot->x - 1.0f, spot->z)) ++free;
    if (!CellTaken(spot->x, spot->z + 1.0f)) ++free;
    if (!CellTaken(spot->x, spot->z - 1.0f)) ++free;
    return free;
}

void Board::PlaceDomino(Domino* tile, float x, float z) {
    tile->x = x;
    tile->z = z;
    // Added before the new spots are computed, so that CellTaken already counts this tile; the
    // list holds a pointer and sees the later snap.
    placed.push_back(tile);
    tile->state = DominoState::OnBoard;

    Domino* usedOwner = nullptr;
    // Equals no tile value, so a tile that matches no end offers spots at both halves.
    int usedValue = -1;
    for (const OpenEnd& end : openEnds) {
        float qx = 0.0f, qz = 0.0f;
        if (MatchOpenEnd(tile, x, z, end, &qx, &qz) == None) continue;
        // Copied out because AddOpenEnd may reallocate openEnds and invalidate a reference to the
        // end.
        usedOwner = end.owner;
        usedValue = end.value;
        tile->x = qx;
        tile->z = qz;
        break;
    }
    // Both links must be set before the pruning below, which reads the owner's links to tell
    // whether a double is full.
    if (usedOwner) {
        Link(tile, usedOwner);
        Link(usedOwner, tile);
    }

    int quarter = QuarterOf(tile->angle);
    if (quarter >= 0) {
        if (tile->a == tile->b) {
            for (int side = 0; side < 4; ++side) {
                const Spot& spot = kDoubleSpots[quarter][side];
                // The spot facing the joined tile is dropped by AddOpenEnd as taken. A double laid
                // across the end of a line thus starts with up to three spots.
                AddOpenEnd(tile->x + spot.dx, tile->z + spot.dz, tile, tile->a, side, spot.directions);
            }
        } else {
            // The joined half offers nothing: a 3-5 laid on a 5 adds only spots of value 3 around
            // its first half.
            if (tile->a != usedValue) {
                for (const Spot& spot : kFirstHalfSpots[quarter]) {
                    AddOpenEnd(tile->x + spot.dx, tile->z + spot.dz, tile, tile->a, 0, spot.directions);
                }
            }
            if (tile->b != usedValue) {
                for (const Spot& spot : kSecondHalfSpots[quarter]) {
                    AddOpenEnd(tile->x + spot.dx, tile->z + spot.dz, tile, tile->b, 1, spot.directions);
                }
            }
        }
    }

    bool ownerIsDouble = usedOwner && usedOwner->a == usedOwner->b;
    bool ownerFull = ownerIsDouble && usedOwner->link1 && usedOwner->link2;
    auto used = [&](const OpenEnd& end) {
        if (usedOwner && end.owner == usedOwner && end.value == usedValue) {
            // A plain owner loses all three spots of the joined half at once, including the two
            // beside it that are still empty.
            if (!ownerIsDouble || ownerFull) return true;
            // A double with one neighbour keeps its other spots, free of the
            // crowding rule, until its second neighbour is joined.
            return CellTaken(end.x, end.z) != 0;
        }
        // The spot's own tile normally blocks one of the four sides, leaving three; a further
        // blocked side removes the spot.
        return CellTaken(end.x, end.z) != 0 || CountFreeSides(&end) < 3;
    };
    // remove_if keeps the survivors in order, so older ends are still matched first.
    openEnds.erase(std::remove_if(openEnds.begin(), openEnds.end(), used), openEnds.end());
}
