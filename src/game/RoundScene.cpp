/*
 * Prepares the engine and the two scenes a round is drawn in. SetUpRoundView sets the projection
 * values and the render states, while BuildRoundScene loads the room, switches on its lights,
 * hands one light's position to the board and then loads the table. It stops at the first failure
 * and returns 0, leaving what was already loaded in place.
 */
#include "RoundScene.h"

#include <SDL/SDL.h>

#include <cstdio>
#include <string>
#include <vector>

#include <FileReport.h>
#include <Process.h>

#include "Board.h"
#include "Engine3D.h"
#include "Matrix.h"
#include "ProgressLog.h"
#include "Scene3DS.h"

namespace {

// A scene the round cannot be drawn without: its one line names the file,
// unless a termination request cut the read (whose own line says so).
int CannotRead(const std::string& path) {
    if (TerminationRequested() == 0) ReportFileLinef("Impossible de lire %s", path.c_str());
    return 0;
}

void Log(const char* line) {
    if (line != nullptr) LogProgress(line);
}

}  // namespace

void SetUpRoundView(Engine3D* engine, int clampOption, bool ditherOff) {
    engine->SetFullViewport();
    // The focal length is in pixels. At a width of 800, something one unit wide at depth 10 covers
    // 80 pixels, and the horizontal view spans about 53 degrees at any width.
    engine->focal = static_cast<float>(engine->width);
    engine->nearPlane = 0.1f;
    engine->farPlane = 400.0f;
    SetUpVector(0.0f, 1.0f, 0.0f);
    engine->SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);
    engine->SetState(EngineState::TextureOptions, clampOption);
    engine->SetState(EngineState::Cull, CullValue::FlushOnly);
    engine->SetState(EngineState::Cull, CullValue::CounterClockwise);
    engine->SetState(EngineState::Specular, StateValue::Off);
    engine->SetState(EngineState::Depth, StateValue::On);
    engine->SetState(EngineState::TextureBlend, StateValue::On);
    engine->SetState(EngineState::TextureBlend, TextureBlendValue::WrapOff);
    engine->SetState(EngineState::TextureBlend, TextureBlendValue::Modulate);
    if (ditherOff) engine->SetState(EngineState::Dither, StateValue::Off);
    engine->SetState(EngineState::Lighting, StateValue::On);
    engine->SetState(EngineState::Blend, StateValue::Off);
}

void SetRoundLook(Engine3D* engine, float ambient) {
    engine->SetState(EngineState::TextureBlend, StateValue::On);
    engine->SetState(EngineState::Blend, StateValue::Off);
    engine->SetState(EngineState::Specular, StateValue::Off);
    engine->SetState(EngineState::Lighting, StateValue::On);
    engine->SetAmbient(ambient, ambient, ambient);
    // The system cursor is hidden because the round's frames draw their own pointer picture.
    SDL_ShowCursor(SDL_DISABLE);
}

void TurnOnRoomLights(Engine3D* engine, const Scene3DS& room) {
    const std::vector<SceneLight*>& lights = room.lights;
    // Light i of the scene takes engine slot i, and lights past the last slot are left out.
    for (size_t i = 0; i < lights.size() && i < static_cast<size_t>(kLightSlots); ++i) {
        const SceneLight* light = lights[i];
        const int index = static_cast<int>(i);
        engine->SetPointLight(index, light->position.x, light->position.y, light->position.z, light->colour[0],
                              light->colour[1], light->colour[2], 0.0f, 1000.0f);
        engine->EnableLight(index);
    }
}

int BuildRoundScene(Engine3D* engine, Scene3DS* room, Scene3DS* table, Board* board, const char* roomLine,
                    const char* tableLine) {
    Log(roomLine);
    room->engine = engine;
    if (!room->Load("background.3ds", kSceneModels | kSceneLights | kSceneCameras)) return CannotRead(room->path);
    Matrix position;
    // Only the room is lowered by half a unit; the table keeps the height it was loaded with.
    position.Translate(0.0f, -0.5f, 0.0f);
    Matrix normal;
    room->Transform(&position, &normal);
    if (!room->BuildBuffers()) return CannotRead(room->path);

    SetRoundLook(engine, kSceneAmbient);
    // This check must precede the call to back() below, which is undefined on an empty list.
    if (room->lights.empty()) {
        ReportFileLinef("Light source not found in background.3ds !");
        return 0;
    }
    TurnOnRoomLights(engine, *room);
    // The board gets the last light in the file's list, even if it lies past the slots switched on
    // above. The fourth component of 1 marks a position rather than a direction in homogeneous
    // coordinates.
    const SceneLight* last = room->lights.back();
    float* vector = board->lightVector;
    vector[0] = last->position.x;
    vector[1] = last->position.y;
    vector[2] = last->position.z;
    vector[3] = 1.0f;

    Log(tableLine);
    table->engine = engine;
    if (!table->Load("table.3ds", kSceneModels)) return CannotRead(table->path);
    if (!table->BuildBuffers()) return CannotRead(table->path);
    return 1;
}
