// The round the player sees: the game started from a copy of the run folder
// (its room, table, tile model and pictures, reflections and shadows on, the
// lights the round sets), tiles laid through the rules' own placements (the
// same tiles in the same places in every run of a case), and each pass of
// the play state's update and render timed as the state loop runs it,
// Present included. Also what an F10 screenshot costs the frame
// it is taken in, the memory held after ten, and what the main menu and
// the player's turn cost while nobody touches them.
//
//   bench_real_round [--size=WIDTHxHEIGHT] [--threads=N] [--fullscreen]
//                    [--remake=MODEL:meshes:N | --remake=MODEL:grid:N |
//                     --remake=MODEL:floors:N | --remake=MODEL:slivers:N]...
//                    [benchmark flags]
//
// --threads sets llvmpipe's LP_NUM_THREADS before the window opens;
// --fullscreen opens the game full screen instead of in a window;
// --remake replaces a model of data/gfx/3d/ (domino.3ds, table.3ds,
// background.3ds) in the bench's copy of the run folder by one of N meshes,
// or by N points and N faces in one mesh, or in as few equal meshes as hold
// them past 65,535, or by one mesh of N faces that each cover the floor, or
// of N slivers across the room (tests/harness/CraftedModels.h), to time what a heavy model costs the
// round. Run it
// under an X server; bench/real_round_compare.sh runs two builds side by side.
//
// The round's passes are timed unpaced (as fast as they draw, whatever the
// device's presentation interval); the idle menu is paced as the game runs.
//
// Counters: fps (passes per wall-clock second), game_ms (CPU time of the
// game's own thread a pass), process_ms (CPU time of the whole process a
// pass, the renderer's threads included), rss_mb (resident memory after the
// passes), presents_s and cores for the idle menu (CPU seconds a second),
// draws_s, frames_s and cores for the idle round.
// Each round case is labelled with hashes of its board and hands. A case
// that lays fewer tiles than it names, or whose board changes while it is
// timed, reports an error instead of figures, and the run ends with status 1.
#include <benchmark/benchmark.h>

#include <SDL/SDL.h>

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <D3D9Testing.h>

#include "CraftedModels.h"
#include "FrameTimer.h"
#include "FrameTimerTesting.h"
#include "Game.h"
#include "GameInit.h"
#include "Players.h"
#include "ProcessCpu.h"
#include "RoundFixture.h"
#include "RoundRules.h"
#include "SoundManager.h"
#include "StateLoop.h"

// Declared weak as well, so that this file also builds against a layer from
// before present pacing, for side-by-side runs (that layer never paces).
void D3D9PacePresentsForTesting(int paced) __attribute__((weak));
// Likewise the loop's own pass, with its idle wait, absent from older trees.
int RunStatePass() __attribute__((weak));

namespace {

void PacePresents(bool paced) {
    if (D3D9PacePresentsForTesting) D3D9PacePresentsForTesting(paced ? 1 : 0);
}

int width = 800;
int height = 600;
int windowed = 1;
enum class RemakeKind { Meshes, Grid, Floors, Slivers };
struct Remake {
    std::string model;
    RemakeKind kind;  // `count` meshes, one mesh of `count` points and faces, `count` floor-covering faces or slivers
    int count;
};
std::vector<Remake> remakes;  // --remake
std::string remakeContext;

// A case that cannot measure what it names gives no figures, only its
// reason, and the run then ends with status 1.
bool anyFailed = false;
void Fail(benchmark::State& state, const std::string& reason) {
    anyFailed = true;
    state.SkipWithError(reason.c_str());
}

// 20 ms a pass: every animation steps as it would at 50 frames a second,
// so each build draws the same frames whatever its speed.
std::int64_t steadyCounter = 0;
int SteadyFrequency(std::int64_t* frequency) {
    *frequency = 1000;
    return 1;
}
std::int64_t SteadyCounter() { return steadyCounter += 20; }
std::uint32_t SteadyTick() { return static_cast<std::uint32_t>(steadyCounter); }
const FrameClock kSteadyClock{SteadyFrequency, SteadyCounter, SteadyTick};

double Seconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The engine's wait for screenshots still being written, where the tree has
// one (older trees write them before SaveScreenshot returns).
template <class Engine> void FinishScreenshots(Engine& engine) {
    if constexpr (requires { engine.FinishScreenshots(); }) engine.FinishScreenshots();
}

double ResidentMegabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

void PushKey(SDLKey key) {
    for (Uint8 type : {Uint8(SDL_KEYDOWN), Uint8(SDL_KEYUP)}) {
        SDL_Event event{};
        event.type = type;
        event.key.type = type;
        event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
        event.key.keysym.sym = key;
        SDL_PushEvent(&event);
    }
}

// One pass of the state loop; true when its update asked for a frame.
bool Pass(bool draw = true) {
    const int state = static_cast<int>(game.round.state);
    if (StateTable[state].update() == 0) return false;
    if (draw) StateTable[state].render();
    return true;
}

// A round whose scene moves draws every frame whole: the frame held on
// screen is forgotten before each pass, where the tree holds one.
template <class View> void ForgetShownFrame(View& view) {
    if constexpr (requires { view.shownFrame.valid; }) view.shownFrame.valid = false;
}

// The seed of every case's shuffle and deal. Its sweep fits 26 tiles, past
// the 20 of the fullest case (one seed in ten fits fewer than 20).
constexpr std::uint64_t kDealSeed = 15;

// The run's own copy of the run folder, in a temporary folder made for it, so
// that two runs of one build side by side keep apart; removed at the end.
std::filesystem::path runCopy;

// The game started once for the whole run, in its own copy of the run
// folder, with the size asked for and shadows and reflections on.
struct StartedGame {
    StartedGame() {
        namespace fs = std::filesystem;
        std::error_code error;
        std::string pattern = (fs::temp_directory_path(error) / "bench_real_round.XXXXXX").string();
        if (error || mkdtemp(pattern.data()) == nullptr) {
            std::perror("bench_real_round: temporary folder");
            return;
        }
        runCopy = pattern;
        const fs::path folder = runCopy;
        fs::copy(fs::path(KESTRANE_RUN_DIR) / "data", folder / "data", fs::copy_options::recursive);
        fs::current_path(folder);
        for (const Remake& remake : remakes) {
            const std::string shipped = (fs::path(KESTRANE_RUN_DIR) / "data/gfx/3d" / remake.model).string();
            const std::string path = "data/gfx/3d/" + remake.model;
            const Lib3dsDword count = Lib3dsDword(remake.count);
            bool written = false;
            switch (remake.kind) {
            case RemakeKind::Grid:
                written = craftedmodels::WriteGridModel(shipped, path, count, count);
                break;
            case RemakeKind::Floors:
                written = craftedmodels::WriteFloorCoveringModel(shipped, path, count);
                break;
            case RemakeKind::Slivers:
                written = craftedmodels::WriteSliverModel(shipped, path, count);
                break;
            case RemakeKind::Meshes:
                written = craftedmodels::WriteManyMeshModel(shipped, path, remake.count);
                break;
            }
            if (!written) return;
        }
        std::ofstream("config.ini") << "[Game]\nWidth=" << width << "\nHeight=" << height
                                    << "\nShadow=1\nReflect=1\nSound=0\nMusic=0\n";
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        SoundManager::singleton = new SoundManager();
        game.sound = SoundManager::singleton;
        SetFrameClock(&kSteadyClock);
        game.showIntro = 0;
        ok = InitGame(windowed) == 1 && game.engine.width == width && game.engine.height == height;
    }

    // Play, then One player, through the menu script's stored events, then
    // Space on the start screen: the round is in play.
    bool EnterRound() {
        if (game.round.state == GameState::Game) return true;
        Pass();
        for (const char* button : {"BUTTON_PLAY", "BUTTON_ONE_PLAYER"}) {
            Object* object = game.menu->FindObjectByName(button);
            if (object == nullptr) return false;
            game.menu->PostEvent(object->id, EVENT_STATE_PRESS, 0);
            for (int i = 0; i < 60 && game.round.state == GameState::Menu; ++i) Pass(false);
        }
        if (game.round.state != GameState::StartRound) return false;
        Pass(false);
        PushKey(SDLK_SPACE);
        Pass(false);
        return game.round.state == GameState::Game;
    }

    // Shuffles the set as a round does, by the case's own seed, lays n tiles
    // where the rules' placement search puts them, sweeping the set in order
    // from the middle of the board until nothing more fits, then deals each
    // player a hand from the rest; the human is to play, with no tile
    // picked, so that no frame depends on where the X server's pointer is.
    // Every record and every hand is set here, none left from the round the
    // menus dealt by the clock: each run of a case lays the same tiles in
    // the same places. Returns the number laid.
    int Lay(int n) {
        RoundState& round = game.round;
        ResetToBoneyard(round);
        round.random.Seed(kDealSeed);
        ShuffleDominoes(round);
        int laid = 0;
        for (bool progress = true; progress && laid < n;) {
            progress = false;
            for (Domino& tile : round.dominoes) {
                if (laid == n) break;
                if (tile.state == DominoState::OnBoard) continue;
                float x = 16.0f, z = 16.0f, angle = 0.0f;
                if (laid > 0 && !FindPlacement(round.board, &tile, &x, &z, &angle)) continue;
                tile.angle = angle;
                round.boneyard.remove(&tile);
                round.board.PlaceDomino(&tile, x, z);
                ++laid;
                progress = true;
            }
        }
        for (int p = 0; p < RoundState::kPlayers; ++p) {
            DealDominoes(round, p, RoundState::kHandSize);
            int pips = 0;
            for (const Domino* tile : round.players[p].hand) pips += tile->a + tile->b;
            round.players[p].pipsInHand = pips;
        }
        round.currentPlayer = 0;
        round.firstMove = 0;
        round.selected = nullptr;
        round.startDomino = round.board.placed.empty() ? nullptr : round.board.placed.front();
        round.cpuMove = CpuMove{};
        round.cpuresult = CpuResult::None;
        round.cpuDecided = 0;
        round.dragAngle = 0.0f;
        round.markerPulse = 0.0f;
        round.roundBlocked = 0;
        BeginRoundPass(round, 1.0f);
        return laid;
    }

    // What the round was dealt, as a label: FNV-1a over the laid tiles'
    // values, places and angles in the order laid, and over the hands'
    // values, so that runs (and builds) can be seen to play one board.
    static std::string DealLabel() {
        const RoundState& round = game.round;
        std::uint32_t board = 2166136261u, hands = 2166136261u;
        auto mix = [](std::uint32_t* hash, const std::string& text) {
            for (unsigned char c : text) *hash = (*hash ^ c) * 16777619u;
        };
        char text[64];
        for (const Domino* tile : round.board.placed) {
            std::snprintf(text, sizeof text, "%d-%d@%g,%g/%g;", tile->a, tile->b, tile->x, tile->z, tile->angle);
            mix(&board, text);
        }
        for (const PlayerRecord& player : round.players) {
            for (const Domino* tile : player.hand) {
                std::snprintf(text, sizeof text, "%d-%d;", tile->a, tile->b);
                mix(&hands, text);
            }
            mix(&hands, "|");
        }
        std::snprintf(text, sizeof text, "board %08x hands %08x", board, hands);
        return text;
    }

    bool ok = false;
};

StartedGame& TheGame() {
    static StartedGame started;
    return started;
}

// The main menu while nobody touches it, run by the state loop's own pass
// (its idle wait included) on the real clock, paced as the game presents,
// for eight seconds: presents a second, and the process's CPU seconds a
// second from /proc. It runs first, while the fresh game is still in its
// menus.
void BM_IdleMenu(benchmark::State& state) {
    StartedGame& started = TheGame();
    if (!started.ok || game.round.state != GameState::Menu) {
        Fail(state, "the game did not start in its menus");
        return;
    }
    PacePresents(true);
    SetFrameClock(nullptr);
    FrameTimer::Init();
    auto pass = [] { return RunStatePass ? RunStatePass() != 0 : Pass(); };
    for (int i = 0; i < 30; ++i) pass();
    int presents = 0;
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double process0 = ProcessCpuSeconds();
    for (auto _ : state)
        if (pass()) ++presents;
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    state.counters["presents_s"] = presents / wall;
    state.counters["cores"] = (ProcessCpuSeconds() - process0) / wall;
    SetFrameClock(&kSteadyClock);
    FrameTimer::Init();
}
BENCHMARK(BM_IdleMenu)->MinTime(8.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// The player's turn while they think: a round of 20 laid tiles, no tile
// picked, no input, run by the state loop's own pass on the real clock,
// paced as the game presents, for twenty seconds. Nothing moves but the
// open ends' pulsing markers. Counters: passes that drew a frame a second
// (draws_s: a whole frame, or the markers' box alone), whole frames begun a
// second (frames_s, from the engine's count: both kinds), and the process's
// CPU seconds a second from /proc (cores).
void BM_IdleRound(benchmark::State& state) {
    StartedGame& started = TheGame();
    if (!started.ok || !started.EnterRound()) {
        Fail(state, "the game did not start or reach a round");
        return;
    }
    if (const int laid = started.Lay(20); laid != 20) {
        Fail(state, "laid " + std::to_string(laid) + " of 20 tiles");
        return;
    }
    const std::string deal = StartedGame::DealLabel();
    PacePresents(true);
    SetFrameClock(nullptr);
    FrameTimer::Init();
    auto pass = [] { return RunStatePass ? RunStatePass() != 0 : Pass(); };
    for (int i = 0; i < 30; ++i) pass();
    int draws = 0;
    const float pulse0 = game.round.markerPulse;
    const unsigned long frames0 = game.engine.framesBegun;
    const double wall0 = Seconds(CLOCK_MONOTONIC);
    const double process0 = ProcessCpuSeconds();
    for (auto _ : state)
        if (pass()) ++draws;
    const double wall = Seconds(CLOCK_MONOTONIC) - wall0;
    state.counters["draws_s"] = draws / wall;
    state.counters["frames_s"] = static_cast<double>(game.engine.framesBegun - frames0) / wall;
    state.counters["pulse_s"] = (game.round.markerPulse - pulse0) / wall;
    state.counters["cores"] = (ProcessCpuSeconds() - process0) / wall;
    SetFrameClock(&kSteadyClock);
    FrameTimer::Init();
    if (game.round.state != GameState::Game || !game.round.HumanTurn() || StartedGame::DealLabel() != deal) {
        Fail(state, "the round left the player's turn on the board it was dealt");
        return;
    }
    state.SetLabel(deal);
}
BENCHMARK(BM_IdleRound)->MinTime(20.0)->UseRealTime()->Unit(benchmark::kMillisecond);

// Times passes of the current state for as long as the benchmark asks,
// each drawn whole.
void TimePasses(benchmark::State& state) {
    int frames = 0;
    const double process0 = Seconds(CLOCK_PROCESS_CPUTIME_ID);
    const double thread0 = Seconds(CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state) {
        ForgetShownFrame(game.view);
        if (Pass()) ++frames;
    }
    const double passes = static_cast<double>(state.iterations());
    state.counters["fps"] = benchmark::Counter(passes, benchmark::Counter::kIsRate);
    state.counters["game_ms"] = (Seconds(CLOCK_THREAD_CPUTIME_ID) - thread0) * 1000.0 / passes;
    state.counters["process_ms"] = (Seconds(CLOCK_PROCESS_CPUTIME_ID) - process0) * 1000.0 / passes;
    state.counters["frames"] = frames;
    state.counters["rss_mb"] = ResidentMegabytes();
}

void BM_RealRound(benchmark::State& state) {
    StartedGame& started = TheGame();
    if (!started.ok || !started.EnterRound()) {
        Fail(state, "the game did not start or reach a round (is an X server running?)");
        return;
    }
    PacePresents(false);
    const int asked = static_cast<int>(state.range(0));
    const int laid = started.Lay(asked);
    if (laid != asked) {
        Fail(state, "laid " + std::to_string(laid) + " of " + std::to_string(asked) + " tiles");
        return;
    }
    const std::string deal = StartedGame::DealLabel();
    game.settings.reflect = static_cast<int>(state.range(1));
    game.settings.shadow = static_cast<int>(state.range(2));
    // A few passes first: the markers and the hand settle, and the driver
    // has compiled what the frame needs.
    for (int i = 0; i < 10; ++i) Pass();
    TimePasses(state);
    game.settings.reflect = game.settings.shadow = 1;
    // The passes play no move: the round still holds the board it was dealt.
    if (game.round.state != GameState::Game || StartedGame::DealLabel() != deal) {
        Fail(state, "the round left the board it was dealt while it was timed");
        return;
    }
    state.counters["tiles"] = static_cast<double>(game.round.board.placed.size());
    state.SetLabel(deal);
}
// The round as played at 1, 10 and 20 laid tiles, then the full board with
// the reflection, the shadows or both switched off: what each pass costs.
BENCHMARK(BM_RealRound)
    ->Args({1, 1, 1})
    ->Args({10, 1, 1})
    ->Args({20, 1, 1})
    ->Args({20, 0, 1})
    ->Args({20, 1, 0})
    ->Args({20, 0, 0})
    ->ArgNames({"tiles", "reflect", "shadow"})
    ->MinTime(2.0)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

double Median(std::vector<double> values) {
    if (values.empty()) return 0.0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

// Ten F10 screenshots of a round with every tile that fits laid, each taken
// by the round's own key handling, with ten plain passes before each: the
// wall-clock time of the passes that took a screenshot against the median
// plain pass (f10_ms, f10_max_ms, frame_ms, f10_over_frame: the slowest
// screenshot pass over the median pass), and the resident memory once
// every file is written.
void BM_RoundScreenshots(benchmark::State& state) {
    StartedGame& started = TheGame();
    if (!started.ok || !started.EnterRound()) {
        Fail(state, "the game did not start or reach a round");
        return;
    }
    PacePresents(false);
    if (const int laid = started.Lay(20); laid != 20) {
        Fail(state, "laid " + std::to_string(laid) + " of 20 tiles");
        return;
    }
    for (int i = 0; i < 10; ++i) Pass();
    const double before = ResidentMegabytes();
    std::vector<double> frames, shots;
    for (auto _ : state) {
        for (int shot = 0; shot < 10; ++shot) {
            for (int i = 0; i < 10; ++i) {
                ForgetShownFrame(game.view);
                const double start = Seconds(CLOCK_MONOTONIC);
                Pass();
                frames.push_back((Seconds(CLOCK_MONOTONIC) - start) * 1000.0);
            }
            PushKey(SDLK_F10);
            const double start = Seconds(CLOCK_MONOTONIC);
            Pass();
            shots.push_back((Seconds(CLOCK_MONOTONIC) - start) * 1000.0);
        }
        FinishScreenshots(game.engine);
    }
    const double frame = Median(frames);
    const double slowest = *std::max_element(shots.begin(), shots.end());
    state.counters["frame_ms"] = frame;
    state.counters["f10_ms"] = Median(shots);
    state.counters["f10_max_ms"] = slowest;
    state.counters["f10_first_ms"] = shots.empty() ? 0.0 : shots.front();
    state.counters["f10_over_frame"] = frame > 0.0 ? slowest / frame : 0.0;
    state.counters["rss_before_mb"] = before;
    state.counters["rss_mb"] = ResidentMegabytes();
}
BENCHMARK(BM_RoundScreenshots)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// Reads and removes the bench's own flags, leaving Google Benchmark's.
void TakeOwnFlags(int* argc, char** argv) {
    int kept = 1;
    for (int i = 1; i < *argc; ++i) {
        int w = 0, h = 0;
        if (std::sscanf(argv[i], "--size=%dx%d", &w, &h) == 2 && w > 0 && h > 0) {
            width = w;
            height = h;
        } else if (std::strcmp(argv[i], "--fullscreen") == 0) {
            windowed = 0;
        } else if (std::strncmp(argv[i], "--remake=", 9) == 0) {
            char model[64] = {}, kind[16] = {};
            int count = 0;
            if (std::sscanf(argv[i] + 9, "%63[^:]:%15[^:]:%d", model, kind, &count) == 3 && count > 0) {
                const RemakeKind made = std::strcmp(kind, "grid") == 0      ? RemakeKind::Grid
                                        : std::strcmp(kind, "floors") == 0  ? RemakeKind::Floors
                                        : std::strcmp(kind, "slivers") == 0 ? RemakeKind::Slivers
                                                                            : RemakeKind::Meshes;
                remakes.push_back({model, made, count});
                remakeContext += std::string(remakeContext.empty() ? "" : ", ") + (argv[i] + 9);
            }
        } else if (std::strncmp(argv[i], "--threads=", 10) == 0) {
            setenv("LP_NUM_THREADS", argv[i] + 10, 1);
        } else {
            argv[kept++] = argv[i];
        }
    }
    *argc = kept;
}

}  // namespace

int main(int argc, char** argv) {
    TakeOwnFlags(&argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::AddCustomContext("size", std::to_string(width) + "x" + std::to_string(height) +
                                            (windowed ? " windowed" : " full screen"));
    if (!remakes.empty()) benchmark::AddCustomContext("remade models", remakeContext);
    const char* threads = std::getenv("LP_NUM_THREADS");
    benchmark::AddCustomContext("LP_NUM_THREADS", threads ? threads : "(driver default)");
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (!runCopy.empty()) {
        std::error_code error;
        std::filesystem::current_path(runCopy.parent_path(), error);
        std::filesystem::remove_all(runCopy, error);
    }
    return anyFailed ? 1 : 0;
}
