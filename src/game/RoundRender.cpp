// One frame of a round in play.
#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>

#include "RoundFrame.h"
#include "RoundInput.h"
#include "RoundRules.h"
#include "RoundScreens.h"
#include "Scene3DS.h"

using namespace roundframe;

namespace {

constexpr float kPickedLift = Board::kHeldHeight;
constexpr float kMarkerSide = kOpenEndMarkerSide;
constexpr float kCpuLiftDivisor = 1.5f;
constexpr float kPi = 3.1415927f;

constexpr int kNormal = static_cast<int>(DrawPass::Normal);
constexpr int kShadow = static_cast<int>(DrawPass::Shadow);
constexpr int kReflection = static_cast<int>(DrawPass::Reflection);

// The dragged tile follows the pointer with the held angle, on the cell
// where it fits this pass.
void PosePicked(const RoundState& round) {
    Domino* tile = round.selected;
    tile->angle = round.dragAngle;
    tile->x = round.dragX;
    tile->z = round.dragZ;
}

// The computer's tile at its chosen place.
void PoseComputers(const RoundState& round) {
    Domino* tile = round.cpuMove.domino;
    tile->x = round.cpuMove.x;
    tile->z = round.cpuMove.z;
    tile->angle = round.cpuMove.angle;
}

// The extent on the table's plane of a scene's models under a world matrix.
struct PlaneExtent {
    float x0 = 0.0f, z0 = 0.0f, x1 = 0.0f, z1 = 0.0f;
    bool empty = true;

    void Add(const Scene3DS& scene, const Matrix& world) {
        for (const SceneModel* model : scene.models) {
            for (int i = 0; i < model->mesh.vertexCount; ++i) {
                const Vector3 p = TransformPoint(model->mesh.vertices[i].position, world);
                x0 = empty ? p.x : std::min(x0, p.x);
                x1 = empty ? p.x : std::max(x1, p.x);
                z0 = empty ? p.z : std::min(z0, p.z);
                z1 = empty ? p.z : std::max(z1, p.z);
                empty = false;
            }
        }
    }
    bool Holds(const PlaneExtent& inner) const {
        return !empty && !inner.empty && inner.x0 >= x0 && inner.x1 <= x1 && inner.z0 >= z0 && inner.z1 <= z1;
    }
};

// True when the tile, posed at its cell and angle, lies within the table's
// top. Its reflection is then seen through the felt or hidden in the table
// (under the rim); a tile that reaches beyond the top would be mirrored
// into the room below the table's plane, where no felt shows it.
bool OverTableTop(const RoundView& view, const Board& board, const Domino& tile) {
    if (!view.table) return false;
    PlaneExtent table;
    table.Add(*view.table, view.table->matrix);
    Matrix placed;
    placed.Rotate(0.0f, tile.angle * kPi / 180.0f, 0.0f);
    placed.Translate(tile.x - board.width * 0.5f, 0.0f, tile.z - board.height * 0.5f);
    PlaneExtent footprint;
    footprint.Add(board.tileModel, placed);
    return table.Holds(footprint);
}

// The hand of the player to play along the bottom, from a fixed camera.
void DrawHand(RoundView& view, bool humanTurn) {
    RoundState& round = *view.round;
    PlayerRecord* player = round.Current();
    if (!player) return;
    view.engine->SetViewMatrix(HandView());
    int i = 0;
    for (Domino* tile : player->hand) {
        tile->angle = 90.0f;
        tile->z = kHandCellZ;
        tile->x = static_cast<float>(kHandFirstX + kHandStepX * i);
        ++i;
    }
    if (round.selected) {
        for (Domino* tile : player->hand) {
            if (tile == round.selected) round.board.DrawSelection(tile);
        }
    }
    for (Domino* tile : player->hand) round.board.DrawDomino(tile, humanTurn ? 0 : 1, 0.0f, kDepthOff, kNormal, 1);
    view.engine->SetViewMatrix(round.camera.viewMatrix);
}

// The buttons' colours: dark red, and a deep gold under the pointer, on
// which the white labels with their dark shadow stay readable.
constexpr float kButtonRed[2] = {0.75f, 0.0f};
constexpr float kButtonLit[2] = {0.72f, 0.45f};

// The pass and draw buttons of a human who cannot lay anything, each label
// centred in its button.
void DrawButtons(const RoundView& view, const RoundLayout& rows, int mx, int my) {
    const RoundState& round = *view.round;
    Engine3D* engine = view.engine;
    const PlayLayout layout(view.Width(), view.Height());
    int hovered = 0;
    if (mx > layout.rightColumn) {
        if (layout.InPassBand(my)) hovered = 1;
        if (layout.InDrawBand(my)) hovered = 2;
    }
    DrawCentred(view, RoundFont::Big, view.Line(2), rows.messageY[0]);

    const PlayerRecord* player = &round.players[round.currentPlayer];
    const bool canDraw = !round.boneyard.empty() && static_cast<int>(player->hand.size()) < RoundState::kFullHand;
    DrawCentred(view, RoundFont::Big, view.Line(canDraw ? 3 : 4), rows.messageY[1]);

    auto button = [&](int which, int y) {
        const float* colour = hovered == which ? kButtonLit : kButtonRed;
        engine->DrawSprite(static_cast<float>(layout.buttonX), static_cast<float>(y),
                           static_cast<float>(layout.buttonWidth), static_cast<float>(layout.buttonHeight), 0.0f, 0.0f,
                           1.0f, 1.0f, colour[0], colour[1], 0.0f);
    };
    auto label = [&](int line, int y) {
        view.DrawText(RoundFont::Big, view.Line(line), layout.buttonX, y + (layout.buttonHeight - rows.bigLine) / 2,
                      layout.buttonWidth, 0, 1, 0);
    };
    engine->SetState(EngineState::TextureBlend, StateValue::Off);
    button(1, layout.passY);
    if (canDraw) button(2, layout.drawY);
    engine->SetState(EngineState::TextureBlend, StateValue::On);
    label(11, layout.passY);
    if (canDraw) label(12, layout.drawY);
}

void DrawMessages(const RoundView& view, const RoundLayout& rows, int mx, int my) {
    const RoundState& round = *view.round;
    const int first = rows.messageY[0];
    const int second = rows.messageY[1];
    if (round.ComputerTurn()) {
        if (round.cpuDecided == 0) {
            DrawCentred(view, RoundFont::Big, view.Line(5), first);
            return;
        }
        switch (round.cpuresult) {
        case CpuResult::Place:
            DrawCentred(view, RoundFont::Big, view.Line(5), first);
            break;
        case CpuResult::Pass:
            DrawCentred(view, RoundFont::Big, view.Line(6), first);
            DrawCentred(view, RoundFont::Big, view.Line(7), second);
            break;
        case CpuResult::Draw:
            DrawCentred(view, RoundFont::Big, view.Line(6), first);
            DrawCentred(view, RoundFont::Big, view.Line(8), second);
            break;
        default:
            break;
        }
        return;
    }
    if (DrawPassOpen(round)) DrawButtons(view, rows, mx, my);
}

// A player's name centred in its box under the turn bar, kept on the screen.
void DrawName(const RoundView& view, const RoundLayout& rows, int player, int boxX) {
    const TextId name = view.Name(player);
    const int x = rows.CentredX(boxX, rows.nameBoxWidth, view.StringWidth(RoundFont::Small, name));
    view.DrawText(RoundFont::Small, name, x, rows.nameY, 0, 0, 0, 0);
}

}  // namespace

bool DrawGameFrame(RoundView& view) { return DrawGameFramePart(view, GameFramePart::Whole); }

bool DrawGameFramePart(RoundView& view, GameFramePart part) {
    Engine3D* engine = view.engine;
    RoundState& round = *view.round;
    int mx = 0, my = 0;
    SDL_GetMouseState(&mx, &my);
    if (!engine || !engine->BeginFrame()) return false;
    engine->Clear();
    engine->SetupProjection();
    engine->SetAmbient(0.5f, 0.5f, 0.5f);
    SetSceneLights(view);
    engine->SetViewMatrix(round.camera.viewMatrix);

    const bool humanTurn = round.HumanTurn();
    const bool computerTurn = round.ComputerTurn();
    const bool showPicked = humanTurn && round.pointerOverBoard && round.selected;
    const bool showComputers =
        computerTurn && round.cpuDecided == 1 && round.cpuresult == CpuResult::Place && round.cpuMove.domino;
    const float cpuLift = round.cpuDelay / kCpuLiftDivisor;
    Board& board = round.board;

    // The reflection and the shadow copy the laid tiles, then the lifted
    // ones: the human's picked tile before the computer's chosen one. The
    // picked tile's reflection is drawn as the tile is, red when refused,
    // and only while the tile is over the table, whose felt shows it.
    auto drawCopyPass = [&](int pass) {
        board.DrawDominoes(pass);
        if (showPicked) {
            PosePicked(round);
            const bool reflection = pass == kReflection;
            if (!reflection || OverTableTop(view, board, *round.selected))
                board.DrawDomino(round.selected, 0, kPickedLift, kDepthTestAndWrite, pass,
                                 reflection ? round.dragValid : 1);
        }
        if (showComputers) {
            PoseComputers(round);
            board.DrawDomino(round.cpuMove.domino, 0, cpuLift, kDepthTestAndWrite, pass, 1);
        }
    };

    DrawTableAndRoom(view, view.Reflect(), [&] { drawCopyPass(kReflection); });
    if (view.Shadow()) drawCopyPass(kShadow);
    for (Domino* tile : board.placed) board.DrawDomino(tile, 0, 0.0f, 1, kNormal, 1);
    if (showComputers) {
        PoseComputers(round);
        board.DrawDomino(round.cpuMove.domino, 0, cpuLift, 1, kNormal, 1);
    }
    // The markers go under the held tile, which covers the end it is held
    // on, and under the hand, which takes the pointer where it is drawn.
    if (humanTurn) {
        if (part == GameFramePart::KeepUnderMarkers) KeepUnderMarkers(view);
        // What follows the markers tests no stencil, and depth only for the
        // held tile.
        if (part == GameFramePart::FromMarkers) view.shownFrame.underMarkersKept = engine->RestoreFrameBox(showPicked);
        const float pulse = 0.5f * std::cos(round.markerPulse * kPi / 64.0f) + 0.5f;
        board.DrawOpenEnds(kMarkerSide * (0.5f + 0.5f * pulse));
    }
    if (showPicked) {
        PosePicked(round);
        board.DrawDomino(round.selected, 0, kPickedLift, 1, kNormal, round.dragValid);
    }

    DrawHand(view, humanTurn);

    Begin2D(view);
    const int w = view.Width();
    const RoundLayout rows = LayoutOf(view);
    if (round.ValidPlayer(round.currentPlayer)) {
        engine->BindTexture(board.select2Texture);
        engine->SetState(EngineState::TextureBlend, StateValue::On);
        engine->SetState(EngineState::Blend, StateValue::On);
        engine->DrawSprite(round.currentPlayer == 0 ? 0.0f : static_cast<float>(w - rows.barWidth),
                           static_cast<float>(rows.nameY), static_cast<float>(rows.barWidth),
                           static_cast<float>(rows.barHeight), 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
        engine->SetState(EngineState::Blend, StateValue::Off);
    }

    DrawName(view, rows, 0, rows.leftNameX);
    DrawName(view, rows, 1, rows.rightNameX);
    DrawNumber(view, rows.rightCountX, rows.countY, static_cast<int>(round.players[1].hand.size()));
    DrawNumber(view, rows.leftCountX, rows.countY, static_cast<int>(round.players[0].hand.size()));

    DrawCentred(view, RoundFont::Big, view.Line(31), rows.nameY);
    const int boneyard = static_cast<int>(round.boneyard.size());
    DrawNumber(view, (w - NumberWidth(view, boneyard)) / 2, rows.countY, boneyard);

    DrawMessages(view, rows, mx, my);

    if (round.camera.presetNoticeTime != 0.0f) {
        const TextId notice = view.Line(round.camera.cameraPreset == 3 ? 29 : 30);
        view.DrawText(RoundFont::Big, notice, rows.RightAlignedX(view.StringWidth(RoundFont::Big, notice)),
                      rows.noticeY, 0, 0, 0, 0);
    }
    engine->SetState(EngineState::Blend, StateValue::Off);

    if (!(round.pointerOverBoard && round.selected)) DrawPointer(view, mx, my);
    engine->SetState(EngineState::Lighting, StateValue::On);
    engine->EndFrame();
    return true;
}
