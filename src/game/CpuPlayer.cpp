#include "CpuPlayer.h"

#include <algorithm>
#include <vector>

#include "RoundRules.h"

namespace {

// The pause before a decision is carried out: 10 units at 0.2 per unit of
// frame step, one second at the nominal step.
constexpr float kDecisionDelay = 10.0f;
constexpr double kDelayPerStep = 0.2;

// Cell of the round's first tile.
constexpr float kFirstCell = 15.0f;

float Turned(float angle, float by) {
    float turned = angle + by;
    if (turned >= 360.0f) turned -= 360.0f;
    return turned;
}

bool Horizontal(float angle) {
    int whole = TruncatedAngle(angle);
    return whole == 0 || whole == 180;
}

// Where the aim puts the tile's first half for a given angle.
enum class Anchor {
    FirstHalfOnEnd,   // position = end
    SecondHalfOnEnd,  // position = end - dir(angle), kept for every try
    Fixed,            // position chosen once, kept for every try
};

// A placement the board accepts, and whether it carries a line on straight
// through a double.
struct Candidate {
    CpuMove move;
    bool straightThroughDouble;
};

struct Aim {
    float x, z, angle;
    Anchor anchor;
};

// Quarter index of the main direction of (dx, dz), or -1 for no direction.
int QuarterToward(float dx, float dz) {
    if (dx == 0.0f && dz == 0.0f) return -1;
    if (dx * dx >= dz * dz) return dx > 0.0f ? 0 : 2;
    return dz > 0.0f ? 1 : 3;
}

// The middle of a laid tile, in cell units.
bool TileCentre(const Domino* tile, float* x, float* z) {
    int q = QuarterOf(tile->angle);
    if (q < 0) return false;
    *x = tile->x + 0.5f * kQuarterStepX[q];
    *z = tile->z + 0.5f * kQuarterStepZ[q];
    return true;
}

// The direction leading straight out of a double through one of its ends:
// along the double beyond its ends, across it beside its middle. -1 when the
// double lies at no right angle.
int OutOfDouble(const Domino* dbl, const OpenEnd& end) {
    float cx, cz;
    if (!TileCentre(dbl, &cx, &cz)) return -1;
    return QuarterToward(end.x - cx, end.z - cz);
}

// 1 when a tile laid at this end of a double continues the line the double
// was laid into: the end lies straight beyond the double, seen from the tile
// the double was joined to.
bool ContinuesLineThroughDouble(const OpenEnd& end) {
    const Domino* dbl = end.owner;
    if (!dbl || dbl->a != dbl->b) return false;
    const Domino* neighbour = dbl->link1 ? dbl->link1 : dbl->link2;
    float nx, nz, cx, cz;
    if (!neighbour || !TileCentre(neighbour, &nx, &nz) || !TileCentre(dbl, &cx, &cz)) return false;
    int out = OutOfDouble(dbl, end);
    return out >= 0 && out == QuarterToward(cx - nx, cz - nz);
}

// Aims tile d at end E of laid tile O.
bool AimAt(const Domino* d, const OpenEnd& end, Aim* aim) {
    const Domino* o = end.owner;
    const bool dDouble = d->a == d->b;
    const bool oDouble = o->a == o->b;
    if (dDouble) {
        // A double is centred on the end, across the line.
        int across = TruncatedAngle(o->angle + 90.0f);
        if (across >= 360) across -= 360;
        int q = QuarterOf(static_cast<float>(across));
        if (q < 0) return false;
        aim->angle = static_cast<float>(across);
        aim->x = end.x - 0.5f * kQuarterStepX[q];
        aim->z = end.z - 0.5f * kQuarterStepZ[q];
        aim->anchor = Anchor::Fixed;
        return true;
    }
    if (oDouble) {
        // Any other tile at a double's end puts its matching half on it and is
        // first tried in line, leading straight out of the double; the turned
        // tries follow.
        int out = OutOfDouble(o, end);
        if (out < 0) return false;
        if (end.value == d->a) {
            aim->angle = 90.0f * out;
            aim->x = end.x;
            aim->z = end.z;
            aim->anchor = Anchor::FirstHalfOnEnd;
        } else {
            int back = (out + 2) % 4;
            aim->angle = 90.0f * back;
            aim->x = end.x - kQuarterStepX[back];
            aim->z = end.z - kQuarterStepZ[back];
            aim->anchor = Anchor::SecondHalfOnEnd;
        }
        return true;
    }

    int q = QuarterOf(o->angle);
    if (q < 0) return false;
    const float ox = kQuarterStepX[q], oz = kQuarterStepZ[q];
    if (o->a == d->b) {
        aim->angle = o->angle;
        aim->x = end.x - ox;
        aim->z = end.z - oz;
    } else if (o->a == d->a) {
        aim->angle = Turned(o->angle, 180.0f);
        aim->x = end.x;
        aim->z = end.z;
    } else if (o->b == d->a) {
        aim->angle = o->angle;
        aim->x = end.x;
        aim->z = end.z;
    } else if (o->b == d->b) {
        aim->angle = Turned(o->angle, 180.0f);
        aim->x = end.x + ox;
        aim->z = end.z + oz;
    } else {
        return false;
    }
    aim->anchor = Anchor::Fixed;

    // No three in a row: when the owner, its neighbour and the new tile would
    // all lie the same way, the new tile is first tried turned.
    const Domino* neighbour = o->link1 ? o->link1 : o->link2;
    if (neighbour && Horizontal(o->angle) == Horizontal(neighbour->angle) &&
        Horizontal(o->angle) == Horizontal(aim->angle)) {
        aim->angle = Turned(aim->angle, 90.0f);
    }
    return true;
}

// Tries the aim, then three further quarter turns; every accepted try is a
// candidate.
void TryAim(RoundState& round, Domino* d, const OpenEnd& end, const Aim& aim, std::vector<Candidate>& moves) {
    const bool straight = ContinuesLineThroughDouble(end);
    float angle = aim.angle;
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (attempt > 0) angle = Turned(angle, 90.0f);
        float x = aim.x, z = aim.z;
        if (aim.anchor == Anchor::SecondHalfOnEnd) {
            int q = QuarterOf(angle);
            x = end.x - kQuarterStepX[q];
            z = end.z - kQuarterStepZ[q];
        }
        d->angle = angle;
        d->x = x;
        d->z = z;
        // The first try at a double's end is the one in line.
        if (round.board.CanPlace(d, x, z) != 0)
            moves.push_back(Candidate{CpuMove{x, z, angle, end.value, d, 0}, straight && attempt == 0});
    }
}

// The value a candidate leaves open: the other half's, or a double's own.
int LeftOpen(const CpuMove& move) { return move.endValue == move.domino->a ? move.domino->b : move.domino->a; }

CpuResult DecideFirstMove(RoundState& round) {
    Domino* tile = round.startDomino;
    round.firstMove = 0;
    if (!tile) return CpuResult::Pass;
    tile->x = kFirstCell;
    tile->z = kFirstCell;
    tile->angle = static_cast<float>((round.random.Next() % 4) * 90);
    round.cpuMove = CpuMove{kFirstCell, kFirstCell, tile->angle, 0, tile, 0};
    return CpuResult::Place;
}

}  // namespace

CpuResult CpuPlay(RoundState& round) {
    round.cpuDecided = 1;
    round.cpuDelay = kDecisionDelay;
    if (round.firstMove == 1) return DecideFirstMove(round);

    PlayerRecord* player = round.Current();
    if (!player) return CpuResult::Pass;
    const int current = round.currentPlayer;

    round.playableCount[current] = 0;
    std::vector<Candidate> moves;
    std::vector<OpenEnd> ends;
    for (Domino* d : player->hand) {
        round.playableCount[current] += round.board.GetMatchingEnds(d, ends);
        for (const OpenEnd& end : ends) {
            Aim aim;
            if (AimAt(d, end, &aim)) TryAim(round, d, end, aim, moves);
        }
    }
    // The aim above tries a few positions per end; when none of them fits but
    // the board accepts the tile elsewhere on a matching end, the computer
    // lays it there rather than pass a turn it could play.
    if (moves.empty()) {
        for (Domino* d : player->hand) {
            float x, z, angle;
            if (!FindPlacement(round.board, d, &x, &z, &angle)) continue;
            float qx = 0.0f, qz = 0.0f;
            d->angle = angle;
            int endValue = -1;
            for (const OpenEnd& end : round.board.openEnds) {
                if (MatchOpenEnd(d, x, z, end, &qx, &qz) != 0) {
                    endValue = end.value;
                    break;
                }
            }
            d->x = x;
            d->z = z;
            moves.push_back(Candidate{CpuMove{x, z, angle, endValue, d, 0}, false});
        }
    }

    if (moves.empty()) {
        const size_t computerHand = round.players[1].hand.size();
        const size_t humanHand = round.players[0].hand.size();
        if (computerHand < RoundState::kFullHand && computerHand < humanHand + 2 && round.cpuDraws < 2 &&
            !round.boneyard.empty()) {
            return CpuResult::Draw;
        }
        return CpuResult::Pass;
    }

    int best = 0;
    for (Candidate& candidate : moves) {
        int open = LeftOpen(candidate.move);
        candidate.move.score =
            static_cast<int>(std::count_if(player->hand.begin(), player->hand.end(),
                                           [open](const Domino* t) { return t->a == open || t->b == open; }));
        best = std::max(best, candidate.move.score);
    }
    // Among the best, the first that carries a line straight on through a
    // double, so that a chain does not turn at every double; else the first.
    const Candidate* chosen = nullptr;
    for (const Candidate& candidate : moves) {
        if (candidate.move.score != best) continue;
        if (!chosen) chosen = &candidate;
        if (candidate.straightThroughDouble) {
            chosen = &candidate;
            break;
        }
    }
    round.cpuMove = chosen->move;
    return CpuResult::Place;
}

void CpuTurnStep(RoundState& round) {
    PlayerRecord* player = round.Current();
    if (!player) return;
    if (round.cpuDecided == 0) round.cpuresult = CpuPlay(round);
    if (round.cpuDecided != 1 || !(round.cpuDelay > 0.0f)) return;

    double left = static_cast<double>(round.cpuDelay) - static_cast<double>(round.frameStep) * kDelayPerStep;
    round.cpuDelay = static_cast<float>(left);
    if (left > 0.0) return;
    round.cpuDelay = 0.0f;

    switch (round.cpuresult) {
    case CpuResult::Place: {
        Domino* tile = round.cpuMove.domino;
        auto inHand = std::find(player->hand.begin(), player->hand.end(), tile);
        if (!tile || inHand == player->hand.end()) break;
        round.PlaySound(RoundSound::Laid);
        tile->x = round.cpuMove.x;
        tile->z = round.cpuMove.z;
        tile->angle = round.cpuMove.angle;
        round.board.PlaceDomino(tile, tile->x, tile->z);
        round.firstMove = 0;
        player->pipsInHand -= tile->a + tile->b;
        player->hand.erase(inHand);
        round.selected = nullptr;
        round.currentPlayer = (round.currentPlayer + 1) % round.playerCount;
        round.cpuDraws = 0;
        round.turnChanged = 1;
        return;
    }
    case CpuResult::Draw:
        round.PlaySound(RoundSound::Drawn);
        TakeFromBoneyard(round, round.currentPlayer);
        ++round.cpuDraws;
        round.cpuDecided = 0;
        round.cpuresult = CpuPlay(round);
        return;
    default:
        break;
    }
    round.PlaySound(RoundSound::Passed);
    round.selected = nullptr;
    round.currentPlayer = (round.currentPlayer + 1) % round.playerCount;
    round.turnChanged = 1;
}
