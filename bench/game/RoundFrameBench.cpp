// The play screen's frame as the round draws it: the table, the laid tiles
// with their reflection and planar shadows, the hand, the open-end markers
// and the overlay, at 800x600 on the OpenGL layer (run under an X server,
// scripts/xvfb.sh). Arguments: laid tiles, reflection on, shadows on.
//
// fps is frames per wall-clock second, Present included.
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>

#include <cstdio>

#include "RoundAssets.h"
#include "RoundFixture.h"
#include "RoundRules.h"
#include "RoundScreens.h"
#include "RoundView.h"
#include "RoundViewValues.h"
#include "Scene3DS.h"

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

struct Table {
    Table() {
        folder = roundassets::EnterPrivateFolder("round_frame_bench");
        ok = !folder.empty() && roundassets::WriteBoardFiles(true) && roundassets::WriteSceneFiles(-6, 12, 4) &&
             SDL_Init(SDL_INIT_VIDEO) == 0 && engine.InitVideoWindowed(kWidth, kHeight, 3);
        if (!ok) return;
        engine.SetFullViewport();
        SetUpVector(0.0f, 1.0f, 0.0f);
        engine.focal = float(kWidth);
        engine.nearPlane = 0.1f;
        engine.farPlane = 400.0f;
        round.board.engine = &engine;
        round.board.Reset();
        background.engine = table.engine = &engine;
        ok = round.board.InitBoard() == 1 && background.Load("background.3ds", kSceneModels | kSceneLights) &&
             table.Load("table.3ds", kSceneModels);
        if (!ok) return;
        background.BuildBuffers();
        table.BuildBuffers();
        const float light[4] = {-6, 12, 4, 1};
        for (int i = 0; i < 4; ++i) round.board.lightVector[i] = light[i];
        view.engine = &engine;
        view.round = &round;
        view.background = &background;
        view.table = &table;
        shown.width = kWidth;
        shown.height = kHeight;
        shown.Show(view);
        round.players[0].type = PlayerType::Human;
        round.players[1].type = PlayerType::Computer;
        round.camera.cameraPreset = 1;
        ApplyCameraPreset(round.camera);
    }
    ~Table() {
        round.board.Free();
        background.Clear();
        table.Clear();
        round.board.engine = nullptr;
        background.engine = table.engine = nullptr;
        engine.FreeVideo();
        SDL_Quit();
        roundassets::LeavePrivateFolder(folder);
    }

    // Lays up to n tiles wherever the board takes them, the first at the
    // middle, sweeping the set until nothing more fits, and gives each
    // player a hand of what is left.
    void Lay(int n) {
        ResetToBoneyard(round);
        int laid = 0;
        for (bool progress = true; progress && laid < n;) {
            progress = false;
            for (Domino& tile : round.dominoes) {
                if (laid == n) break;
                if (tile.state == DominoState::OnBoard) continue;
                float x = 15, z = 15, angle = 0;
                if (laid > 0 && !FindPlacement(round.board, &tile, &x, &z, &angle)) continue;
                tile.angle = angle;
                round.boneyard.remove(&tile);
                round.board.PlaceDomino(&tile, x, z);
                ++laid;
                progress = true;
            }
        }
        for (int p = 0; p < 2; ++p) {
            for (int i = 0; i < 7 && !round.boneyard.empty(); ++i) TakeFromBoneyard(round, p);
        }
        round.currentPlayer = 0;
        round.firstMove = 0;
        BeginRoundPass(round, 1.0f);
    }

    std::string folder;
    bool ok = false;
    Engine3D engine;
    Scene3DS background;
    Scene3DS table;
    RoundState round;
    RoundViewValues shown;
    RoundView view;
};

Table& SharedTable() {
    static Table table;
    return table;
}

void BM_PlayFrame(benchmark::State& state) {
    Table& t = SharedTable();
    if (!t.ok) {
        state.SkipWithError("no scene or no video (is an X server running?)");
        return;
    }
    t.Lay(static_cast<int>(state.range(0)));
    t.shown.reflect = static_cast<int>(state.range(1));
    t.shown.shadow = static_cast<int>(state.range(2));
    for (auto _ : state) RenderGame(t.view);
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["tiles"] = static_cast<double>(t.round.board.placed.size());
}
BENCHMARK(BM_PlayFrame)
    ->ArgsProduct({{1, 20}, {0, 1}, {0, 1}})
    ->ArgNames({"tiles", "reflect", "shadow"})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
