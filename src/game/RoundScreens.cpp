// The start and end screens of a round, and the frame pieces every round
// render shares.
#include "RoundScreens.h"

#include <SDL/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>

#include "FrameTimer.h"
#include "RoundCamera.h"
#include "RoundFrame.h"
#include "RoundInput.h"
#include "Scene3DS.h"

namespace roundframe {

void SetSceneLights(const RoundView& view) {
    if (!view.background) return;
    for (size_t i = 0; i < view.background->lights.size(); ++i) {
        const SceneLight* light = view.background->lights[i];
        const int index = static_cast<int>(i);
        view.engine->SetPointLight(index, light->position.x, light->position.y, light->position.z, light->colour[0],
                                   light->colour[1], light->colour[2], 0.0f, 1000.0f);
        view.engine->EnableLight(index);
    }
}

void DrawScene(const RoundView& view, Scene3DS* scene) {
    if (!scene) return;
    view.engine->SetWorldMatrix(scene->matrix);
    for (SceneModel* model : scene->models) model->Draw();
}

void DrawTableAndRoom(RoundView& view, bool reflect, const std::function<void()>& drawMirrored) {
    BoundTableAndRoomFill(view, reflect);
    Scene3DS* table = view.table;
    SceneMaterial* material = table && !table->materials.empty() ? table->materials[0] : nullptr;
    if (reflect && material) material->depth = kDepthTestOnly;
    DrawScene(view, table);
    if (reflect) {
        if (material) material->depth = kDepthTestAndWrite;
        if (drawMirrored) drawMirrored();
        if (material) material->diffuse[3] = material->ambient[3] = 0.75f;
        view.engine->SetState(EngineState::Blend, StateValue::On);
        DrawScene(view, table);
        if (material) material->diffuse[3] = material->ambient[3] = 1.0f;
        view.engine->SetState(EngineState::Blend, StateValue::Off);
    }
    DrawScene(view, view.background);
}

void Begin2D(const RoundView& view) {
    view.engine->SetState(EngineState::TextureBlend, StateValue::On);
    view.engine->SetState(EngineState::Blend, StateValue::On);
    view.engine->SetState(EngineState::Lighting, StateValue::Off);
}

void DrawPointer(const RoundView& view, int px, int py) {
    view.engine->BindTexture(view.pointerTexture ? *view.pointerTexture : -1);
    view.engine->SetState(EngineState::TextureBlend, StateValue::On);
    view.engine->SetState(EngineState::Blend, StateValue::On);
    view.engine->DrawSprite(static_cast<float>(px), static_cast<float>(py), 16.0f, 16.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f,
                            1.0f, 1.0f);
    view.engine->SetState(EngineState::Blend, StateValue::Off);
}

void Present(const RoundView& view) {
    if (view.engine && view.engine->Device()) view.engine->Device()->Present(nullptr, nullptr, nullptr, nullptr);
}

void DrawCentred(const RoundView& view, RoundFont font, TextId id, int y) {
    view.DrawText(font, id, 0, y, view.Width(), 0, 1, 0);
}

RoundLayout LayoutOf(const RoundView& view) {
    return RoundLayout(view.Width(), view.Height(), view.LineHeight(RoundFont::Small), view.LineHeight(RoundFont::Big));
}

}  // namespace roundframe

using namespace roundframe;

namespace {

// Any key or mouse-button release in the queue; the queue is drained.
int CountReleases() {
    int releases = 0;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        if (event.type == SDL_KEYUP || event.type == SDL_MOUSEBUTTONUP) ++releases;
    }
    return releases;
}

// The start of both screens' frames: false when no frame can be drawn.
bool BeginScreenFrame(const RoundView& view, int* px, int* py) {
    SDL_GetMouseState(px, py);
    Engine3D* engine = view.engine;
    if (!engine || !engine->BeginFrame()) return false;
    engine->Clear();
    engine->SetupProjection();
    engine->SetViewMatrix(view.round->camera.viewMatrix);
    engine->SetAmbient(0.5f, 0.5f, 0.5f);
    SetSceneLights(view);
    return true;
}

void EndScreenFrame(const RoundView& view, int px, int py) {
    view.engine->SetState(EngineState::Blend, StateValue::Off);
    DrawPointer(view, px, py);
    view.engine->EndFrame();
}

// A player's name (small font) and a line (big font) side by side, centred
// together across the screen.
void DrawPair(const RoundView& view, int player, int nameY, int line, int lineY) {
    const TextId name = view.Name(player);
    const TextId text = view.Line(line);
    const int wn = view.StringWidth(RoundFont::Small, name) + 16;
    const int wt = view.StringWidth(RoundFont::Big, text);
    const int x0 = LayoutOf(view).CentredX(0, view.Width(), wt + wn);
    view.DrawText(RoundFont::Small, name, x0, nameY, 0, 0, 0, 0);
    view.DrawText(RoundFont::Big, text, x0 + wn, lineY, 0, 0, 0, 0);
}

// A blocked round's hands, face up in a row each under the camera straight
// above the table. Each row sits by its label, away from the middle of the
// screen, where the orbiting camera shows the board's chain: the first row's
// top a gap below the first label, the second row's bottom a gap above the
// winner's line, and the second label a gap above the second row.
struct BlockedRows {
    float firstZ = 17.0f, secondZ = 13.0f;  // the rows' cells
    int secondLabelY = 0;
};

// The rows of pixels a hand tile posed at angle 90 on cell z covers, seen
// from above: its block reaches from half a cell before z to a cell and a
// half past it, from the table up to the tile's thickness.
void TileRows(const RoundView& view, float z, float* top, float* bottom) {
    const Matrix above = BlockedHandsView();
    const float worldZ = z - view.round->board.height * 0.5f;
    *top = 1.0e30f;
    *bottom = -1.0e30f;
    for (float dz : {-0.5f, 1.5f})
        for (float y : {0.0f, Board::kTileThickness}) {
            const Vector3 seen = TransformPoint(Vector3{0.0f, y, worldZ + dz}, above);
            if (!(seen.z > 0.0f)) continue;
            const float row = 0.5f * view.Height() + view.engine->focal * seen.y / seen.z;
            *top = std::min(*top, row);
            *bottom = std::max(*bottom, row);
        }
}

// The cell z in [lo, hi] where the tile's edge (its top when wantTop, else
// its bottom) lies on pixel row `row`: a higher z is drawn higher up.
float CellForRow(const RoundView& view, float row, bool wantTop, float lo, float hi) {
    for (int i = 0; i < 40; ++i) {
        const float mid = 0.5f * (lo + hi);
        float top = 0.0f, bottom = 0.0f;
        TileRows(view, mid, &top, &bottom);
        const float edge = wantTop ? top : bottom;
        if (edge < row) {
            hi = mid;  // above the row: move down
        } else {
            lo = mid;
        }
    }
    return wantTop ? lo : hi;
}

BlockedRows BlockedRowsOf(const RoundView& view) {
    BlockedRows rows;
    const RoundLayout layout = LayoutOf(view);
    const float cells = static_cast<float>(view.round->board.height);
    rows.firstZ =
        CellForRow(view, static_cast<float>(layout.firstHandLabelY + layout.bigLine + layout.gap), true, 0.0f, cells);
    rows.secondZ = CellForRow(view, static_cast<float>(layout.winnerY - layout.gap), false, 0.0f, cells);
    float top = 0.0f, bottom = 0.0f;
    TileRows(view, rows.secondZ, &top, &bottom);
    rows.secondLabelY = static_cast<int>(std::floor(top)) - layout.gap - layout.bigLine;
    return rows;
}

// The rows of the result come from the layout: two from the top, the
// first hand's label below them, the winner's line above the prompt.
void DrawResult(const RoundView& view) {
    const RoundState& round = *view.round;
    const RoundLayout layout = LayoutOf(view);
    const int winner = round.currentPlayer;
    if (winner != 0 && winner != 1) {
        // A draw: only a blocked round ends without a winner.
        DrawCentred(view, RoundFont::Big, view.Line(14), layout.resultY[0]);
        DrawCentred(view, RoundFont::Big, view.Line(17), layout.resultY[1]);
        return;
    }
    const bool blocked = round.roundBlocked == 1;
    if (view.Mode() != GameMode::TwoPlayers) {
        if (!blocked) {
            DrawCentred(view, RoundFont::Big, view.Line(winner == 0 ? 10 : 9), layout.resultY[0]);
            DrawCentred(view, RoundFont::Big, view.Line(winner == 0 ? 26 : 27), layout.resultY[1]);
        } else {
            DrawCentred(view, RoundFont::Big, view.Line(14), layout.resultY[0]);
            DrawCentred(view, RoundFont::Big, view.Line(15), layout.firstHandLabelY);
            DrawCentred(view, RoundFont::Big, view.Line(16), BlockedRowsOf(view).secondLabelY);
            DrawCentred(view, RoundFont::Big, view.Line(winner == 0 ? 23 : 24), layout.winnerY);
        }
        return;
    }
    if (!blocked) {
        DrawPair(view, winner, layout.resultY[1], 21, layout.resultY[1]);
        DrawCentred(view, RoundFont::Big, view.Line(28), layout.resultY[1] + layout.bigLine + layout.gap);
        return;
    }
    DrawCentred(view, RoundFont::Big, view.Line(14), layout.resultY[0]);
    DrawPair(view, 1, layout.firstHandLabelY, 22, layout.firstHandLabelY);
    const int second = BlockedRowsOf(view).secondLabelY;
    DrawPair(view, 0, second, 22, second);
    DrawPair(view, winner, layout.winnerY, 25, layout.winnerY);
}

// Both hands face up in a row each, seen from straight above.
void DrawBlockedHands(RoundView& view) {
    RoundState& round = *view.round;
    view.engine->SetViewMatrix(BlockedHandsView());
    const int players[2] = {1, 0};
    const BlockedRows placed = BlockedRowsOf(view);
    const float rows[2] = {placed.secondZ, placed.firstZ};
    for (int r = 0; r < std::ssize(rows); ++r) {
        const auto& hand = round.players[players[r]].hand;
        const int n = static_cast<int>(hand.size());
        int i = 0;
        for (Domino* tile : hand) {
            tile->angle = 90.0f;
            tile->z = rows[r];
            tile->x = static_cast<float>(7.0 + 1.5 * i + (12 - n) * 0.75);
            round.board.DrawDomino(tile, 0, 0.0f, 0, static_cast<int>(DrawPass::Normal), 1);
            ++i;
        }
    }
    view.engine->SetViewMatrix(round.camera.viewMatrix);
}

}  // namespace

Matrix BlockedHandsView() {
    Matrix above;
    above.LookAt(0.0f, 20.0f, 0.1f, 0.0f, -20.0f, -0.1f, 180.0f);
    return above;
}

void OrbitScreenCamera(RoundState& round, double k) {
    RoundCamera& camera = round.camera;
    camera.cameraElevation = 30.0f;
    camera.cameraAzimuth = static_cast<float>(camera.cameraAzimuth + static_cast<double>(round.frameStep) * k);
    const float turned = camera.cameraAzimuth * 3.1415927f;
    camera.cameraDistance = static_cast<float>(30.0 + 8.0 * std::cos(turned / 45.0));
    PlaceCamera(camera);
}

void DrawNumber(const RoundView& view, int x, int y, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    for (const char* c = digits; *c; ++c) {
        if (*c < '0' || *c > '9') continue;
        const int d = *c - '0';
        view.DrawText(RoundFont::Small, view.Digit(d), x, y, 0, 0, 0, 0);
        x += view.DigitWidth(d);
    }
}

int NumberWidth(const RoundView& view, int n) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%d", n);
    int width = 0;
    for (const char* c = digits; *c; ++c) {
        if (*c >= '0' && *c <= '9') width += view.DigitWidth(*c - '0');
    }
    return width;
}

int UpdateStartRound(RoundView& view) {
    RoundState& round = *view.round;
    FrameTimer::Update();
    round.frameStep = FrameTimer::step;
    if (CountReleases() > 0) round.state = GameState::Game;
    if (round.state == GameState::StartRound) {
        OrbitScreenCamera(round, 0.2);
    } else {
        ApplyCameraPreset(round.camera);
        EnterPlayInput(round);
    }
    return 1;
}

int UpdateEndRound(RoundView& view) {
    RoundState& round = *view.round;
    FrameTimer::Update();
    round.frameStep = FrameTimer::step;
    for (int releases = CountReleases(); releases > 0; --releases) {
        round.state = GameState::Menu;
        view.PlayMusic(0);
        view.SetMenuVisible("MENUMAIN", true);
        view.SetMenuVisible("MENUPLAY", false);
        view.SetMenuVisible("MENUOPTION", false);
        view.SetMenuVisible("MENUGAMEOPTION", false);
        view.SetMenuVisible("MENULOAD", false);
        view.SetMenuVisible("MENUSAVE", false);
    }
    if (round.state == GameState::EndRound) OrbitScreenCamera(round, 0.5);
    return 1;
}

void RenderStartRound(RoundView& view) {
    if (DrawStartRoundFrame(view)) Present(view);
}

void RenderEndRound(RoundView& view) {
    if (DrawEndRoundFrame(view)) Present(view);
}

bool DrawStartRoundFrame(RoundView& view) {
    int px = 0, py = 0;
    if (!BeginScreenFrame(view, &px, &py)) return false;
    DrawTableAndRoom(view, false, {});
    Begin2D(view);
    const RoundState& round = *view.round;
    const RoundLayout layout = LayoutOf(view);
    if (view.Mode() == GameMode::TwoPlayers) {
        if (round.ValidPlayer(round.currentPlayer)) {
            DrawCentred(view, RoundFont::Small, view.Name(round.currentPlayer), layout.starterNameY);
        }
        DrawCentred(view, RoundFont::Big, view.Line(20), layout.starterY);
    } else {
        DrawCentred(view, RoundFont::Big, view.Line(round.currentPlayer == 0 ? 19 : 18), layout.starterY);
    }
    DrawCentred(view, RoundFont::Big, view.Line(13), layout.startPromptY);
    EndScreenFrame(view, px, py);
    return true;
}

bool DrawEndRoundFrame(RoundView& view) {
    int px = 0, py = 0;
    if (!BeginScreenFrame(view, &px, &py)) return false;
    RoundState& round = *view.round;
    DrawTableAndRoom(view, view.Reflect(), [&] { round.board.DrawDominoes(static_cast<int>(DrawPass::Reflection)); });
    if (view.Shadow()) round.board.DrawDominoes(static_cast<int>(DrawPass::Shadow));
    for (Domino* tile : round.board.placed) {
        round.board.DrawDomino(tile, 0, 0.0f, 1, static_cast<int>(DrawPass::Normal), 1);
    }
    if (round.roundBlocked == 1) DrawBlockedHands(view);
    Begin2D(view);
    DrawResult(view);
    DrawCentred(view, RoundFont::Big, view.Line(13), LayoutOf(view).endPromptY);
    EndScreenFrame(view, px, py);
    return true;
}
