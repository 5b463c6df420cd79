// The round's 3D scene, built the one way by the game (start-up and size
// change) and by the test rigs that draw rounds: the view set-up, the room
// ("background.3ds", moved half a unit down, its lights turned on as engine
// lights), the table ("table.3ds"), and the render states and ambient colour
// a round is drawn with.
#pragma once

class Board;
class Engine3D;
class Scene3DS;

// The ambient level of a round as the start-up leaves it, and as a round's
// start or resume sets it.
constexpr float kSceneAmbient = 0.5f;
constexpr float kRoundAmbient = 0.4f;

// The view set-up: the full viewport, focal = the engine's width, near plane
// 0.1, far plane 400, up vector (0, 1, 0), then the render states in order:
// mip chains and then clampOption (TextureOptionsValue::ClampOn or ClampOff)
// for textures created later, counter-clockwise culling, no specular, depth
// on, texture by diffuse without wrapping, dithering off when ditherOff,
// lighting on, blending off.
void SetUpRoundView(Engine3D* engine, int clampOption, bool ditherOff);

// The round's look: texture by diffuse, no blending, no specular, lighting on,
// the ambient colour (ambient, ambient, ambient), and no system pointer.
void SetRoundLook(Engine3D* engine, float ambient);

// The room's lights as engine point lights 0, 1, ... in the scene's order
// (attenuation 0, range 1000), each switched on.
void TurnOnRoomLights(Engine3D* engine, const Scene3DS& room);

// Loads and builds the round's scene on the engine: the room with models,
// lights and cameras, moved down by 0.5; the round's look with ambient
// kSceneAmbient; the room's lights, the last one becoming the board's shadow
// light; then the table with models only. roomLine and tableLine, when not
// null, go to the progress log before the room and before the table. 1 when
// both scenes loaded and the room has a light; 0 after a line naming the
// file (or the missing light) at the first step that failed, leaving what was
// built so far.
int BuildRoundScene(Engine3D* engine, Scene3DS* room, Scene3DS* table, Board* board, const char* roomLine,
                    const char* tableLine);
