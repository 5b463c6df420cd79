/*
 * Plays a round to its end, a limit or a fault and reports what happened. SimulateRound seeds and
 * deals, then loops over passes: BeginRoundPass, one move by whichever side has the turn, a check
 * of the tiles, EndRoundPass. Both sides act on the same RoundState, and the scripted side reports
 * trouble through result.fault, which ends the loop. CheckRoundInvariants works out the laid cells
 * again from position and angle, so it does not lean on the board's own placement test.
 */
#include "RoundSimulator.h"

#include <cmath>
#include <map>

#include "CpuPlayer.h"
#include "RoundRules.h"

namespace {

struct Half {
    float x, z;
    int value;
};

// The two cells of a laid tile, worked out from its position and angle alone.
bool HalvesOf(const Domino* tile, Half* first, Half* second) {
    // Exact compares: an angle even slightly off a quarter turn returns false and leaves both
    // outputs unset. A 3-5 tile at (15, 15) with angle 90 gives 3 at (15, 15) and 5 at (15, 16).
    float angle = tile->angle;
    float dx, dz;
    if (angle == 0.0f) {
        dx = 1;
        dz = 0;
    } else if (angle == 90.0f) {
        dx = 0;
        dz = 1;
    } else if (angle == 180.0f) {
        dx = -1;
        dz = 0;
    } else if (angle == 270.0f) {
        dx = 0;
        dz = -1;
    } else
        return false;
    *first = Half{tile->x, tile->z, tile->a};
    *second = Half{tile->x + dx, tile->z + dz, tile->b};
    return true;
}

// Slack for float rounding: neighbours whose centres come out 0.99999 apart still touch and do not
// overlap.
constexpr float kEpsilon = 1e-4f;

// Unit cells overlap when their centres are less than a cell apart on both axes.
bool CellsOverlap(const Half& p, const Half& q) {
    return std::fabs(p.x - q.x) < 1.0f - kEpsilon && std::fabs(p.z - q.z) < 1.0f - kEpsilon;
}

// Unit cells touch along an edge of some length.
bool CellsShareEdge(const Half& p, const Half& q) {
    // A tile shifted by half a cell still touches (1 and 0.5), but cells meeting only at a corner
    // (1 and 1) do not.
    float dx = std::fabs(p.x - q.x), dz = std::fabs(p.z - q.z);
    return (std::fabs(dx - 1.0f) < kEpsilon && dz < 1.0f - kEpsilon) ||
           (std::fabs(dz - 1.0f) < kEpsilon && dx < 1.0f - kEpsilon);
}

// One move of the scripted human, or nothing when it has nothing to do.
void ScriptedMove(RoundState& round, const SimulationOptions& options, SimulatedRound& result) {
    PlayerRecord& me = *round.Current();
    if (round.firstMove) {
        // The seed also picks the opening angle: seed 6 gives 2 * 90 = 180.
        round.dragAngle = static_cast<float>((options.seed % 4) * 90);
        if (LayPickedTile(round, 15.0f, 15.0f) != 1) result.fault = "the opening tile was not laid";
        return;
    }
    int index = 0;
    // Once a placement is found every path returns, so the loop never steps on through a hand that
    // picking may have changed.
    for (Domino* tile : me.hand) {
        float x, z, angle;
        if (FindPlacement(round.board, tile, &x, &z, &angle)) {
            if (PickFromHand(round, index) != 1) {
                result.fault = "a placeable tile could not be picked";
                return;
            }
            round.dragAngle = angle;
            float jitter = options.dropJitter;
            // Maps 0..1000 onto -1..1: 250 gives -0.5, so a jitter of 0.2 shifts the drop by -0.1.
            // Both numbers are taken even at zero jitter.
            float jx = jitter * (2.0f * (round.random.Next() % 1001) / 1000.0f - 1.0f);
            float jz = jitter * (2.0f * (round.random.Next() % 1001) / 1000.0f - 1.0f);
            // The exact cell is tried only if the shifted drop was not laid; a fault needs both to
            // fail.
            if (LayPickedTile(round, x + jx, z + jz) != 1 && LayPickedTile(round, x, z) != 1) {
                result.fault = "the board refused the placement it accepted";
            }
            return;
        }
        ++index;
    }
    if (!DrawPassOpen(round)) {
        result.fault = "no placement fits, yet draw and pass are closed";
        return;
    }
    if (me.hand.size() < RoundState::kFullHand && !round.boneyard.empty()) {
        DrawAction(round);
        ++result.draws;
    } else {
        PassAction(round);
    }
}

}  // namespace

std::string CheckRoundInvariants(RoundState& round) {
    std::map<const Domino*, int> seen;
    for (const Domino* t : round.boneyard) ++seen[t];
    for (const PlayerRecord& p : round.players) {
        int pips = 0;
        for (const Domino* t : p.hand) {
            ++seen[t];
            pips += t->a + t->b;
        }
        if (pips != p.pipsInHand) return "a hand's pip count is not the sum of its tiles";
    }
    for (const Domino* t : round.board.placed) ++seen[t];
    // The map counts distinct tiles, so a duplicate cannot hide a missing one. With the checks
    // below, each domino is in exactly one place.
    if (seen.size() != round.dominoes.size()) return "a tile is in none of boneyard, hands and board";
    for (const auto& [tile, count] : seen) {
        if (count != 1) return "a tile is in two places";
        if (tile < &round.dominoes.front() || tile > &round.dominoes.back()) return "a stray tile";
    }

    const auto& placed = round.board.placed;
    for (size_t i = 0; i < placed.size(); ++i) {
        Half a1, a2;
        if (!HalvesOf(placed[i], &a1, &a2)) return "a laid tile is not at a right angle";
        bool joined = i == 0;
        // Scans later tiles too, because the equal half that joins tile i may belong to one laid
        // after it.
        for (size_t j = 0; j < placed.size(); ++j) {
            if (i == j) continue;
            Half b1, b2;
            if (!HalvesOf(placed[j], &b1, &b2)) return "a laid tile is not at a right angle";
            for (const Half& p : {a1, a2}) {
                for (const Half& q : {b1, b2}) {
                    if (CellsOverlap(p, q)) return "two laid tiles overlap";
                    if (p.value == q.value && CellsShareEdge(p, q)) joined = true;
                }
            }
        }
        if (!joined) return "a laid tile touches no neighbour through equal halves";
        if (i > 0 && !placed[i]->link1 && !placed[i]->link2) return "a laid tile has no link";
    }
    return "";
}

SimulatedRound SimulateRound(RoundState& round, const SimulationOptions& options) {
    SimulatedRound result;
    round.random.Seed(options.seed);
    round.players[0].type = PlayerType::Human;
    round.players[1].type = PlayerType::Computer;
    // The board has its size from the game's initialisation on.
    round.board.Reset();
    NewRound(round);
    round.state = GameState::Game;  // the start screen's release

    size_t lastPlaced = 0, lastBoneyard = round.boneyard.size();
    while (round.state == GameState::Game) {
        // The count goes up before the test, so a passLimit of 10 lets ten passes run and faults
        // at the eleventh.
        if (++result.passes > options.passLimit || result.turns > options.turnLimit) {
            result.fault = "the round did not end";
            return result;
        }
        BeginRoundPass(round, options.frameStep);
        if (round.HumanTurn()) ScriptedMove(round, options, result);
        if (!result.fault.empty()) return result;
        if (round.ComputerTurn() && options.stopWhenPlaced > 0 && round.cpuDecided == 0 &&
            static_cast<int>(round.board.placed.size()) >= options.stopWhenPlaced) {
            result.stopped = 1;
            return result;
        }
        if (round.ComputerTurn()) CpuTurnStep(round);
        if (round.turnChanged) ++result.turns;
        // The check compares every pair of laid tiles, so it runs only after a pass that changed a
        // count or the turn.
        if (round.board.placed.size() != lastPlaced || round.boneyard.size() != lastBoneyard || round.turnChanged) {
            result.fault = CheckRoundInvariants(round);
            if (!result.fault.empty()) return result;
            lastPlaced = round.board.placed.size();
            lastBoneyard = round.boneyard.size();
        }
        EndRoundPass(round);
    }
    // Reached only when the state has left Game; after a fault or an early stop winner keeps its
    // -2.
    result.winner = round.currentPlayer;
    result.blocked = round.roundBlocked;
    return result;
}
