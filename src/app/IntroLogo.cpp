// The intro sequence: the spinning tube logo with its environment maps,
// light rays and glow, then a fade to black.
#include "IntroLogo.h"

#include <SDL/SDL.h>
#include <d3dx9.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <FileReport.h>
#include <NativePath.h>

#include "FrameTimer.h"
#include "TextureContainer.h"

// The logo: a ring around the letter K (three strokes and a bar) with three
// pips beside it, like a domino half. Shape 1 is closed (its last point
// repeats the first); shapes 2 to 8 are open. The intro's camera looks with
// its up direction along -y, so the drawing is stored upside down.
const float IntroOutline[][3] = {
    // 1: the ring, 20 points and the first again
    {0.780f, 0.000f, 0.0f},
    {0.742f, -0.241f, 0.0f},
    {0.631f, -0.458f, 0.0f},
    {0.458f, -0.631f, 0.0f},
    {0.241f, -0.742f, 0.0f},
    {0.000f, -0.780f, 0.0f},
    {-0.241f, -0.742f, 0.0f},
    {-0.458f, -0.631f, 0.0f},
    {-0.631f, -0.458f, 0.0f},
    {-0.742f, -0.241f, 0.0f},
    {-0.780f, 0.000f, 0.0f},
    {-0.742f, 0.241f, 0.0f},
    {-0.631f, 0.458f, 0.0f},
    {-0.458f, 0.631f, 0.0f},
    {-0.241f, 0.742f, 0.0f},
    {0.000f, 0.780f, 0.0f},
    {0.241f, 0.742f, 0.0f},
    {0.458f, 0.631f, 0.0f},
    {0.631f, 0.458f, 0.0f},
    {0.742f, 0.241f, 0.0f},
    {0.780f, 0.000f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    // 2: the K's stem
    {-0.300f, 0.450f, 0.0f},
    {-0.300f, 0.000f, 0.0f},
    {-0.300f, -0.450f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    // 3: its upper arm, slightly bowed
    {0.200f, -0.450f, 0.0f},
    {0.020f, -0.250f, 0.0f},
    {-0.160f, -0.080f, 0.0f},
    {-0.260f, 0.000f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    // 4: its leg
    {-0.130f, -0.090f, 0.0f},
    {0.040f, 0.150f, 0.0f},
    {0.240f, 0.450f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    // 5: the bar beneath
    {-0.450f, 0.580f, 0.0f},
    {0.000f, 0.600f, 0.0f},
    {0.450f, 0.580f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    // 6 to 8: three pips, each a short stroke
    {0.440f, -0.300f, 0.0f},
    {0.480f, -0.300f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    {0.440f, -0.050f, 0.0f},
    {0.480f, -0.050f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    {0.440f, 0.200f, 0.0f},
    {0.480f, 0.200f, 0.0f},
    {0.0f, 0.0f, -1.0f},
    {0.0f, 0.0f, -1.0f},
};
// Counts rows, not shapes: the end markers with z = -1 are included.
const int IntroOutlineTriples = static_cast<int>(sizeof IntroOutline / sizeof IntroOutline[0]);

// Environment map looked up by the world-space normal: each of x and y goes from -1..1 to 0..1 by
// 0.5 + 0.5 * n. A normal of (0, 0, -1) reads the middle of the picture, (1, 0, 0) its right edge
// at (1, 0.5). As the normal is turned by WORLD first, the reflections slide over the tubes while
// the logo spins. Diffuse is white, so the modulation leaves the map's colours unchanged.
const char* const IntroEnvEffect = "[VERTEXFORMAT]\n"
                                   "XYZ NORMAL TEX0\n"
                                   "[DEFINES]\n"
                                   "MATRIX WORLD;\n"
                                   "MATRIX VIEWPROJ;\n"
                                   "CONST zero;\n"
                                   "CONST one=1.0,1.0,1.0,1.0;\n"
                                   "CONST half=0.5;\n"
                                   "TEXTURE tex;\n"
                                   "[TECHNIQUE] All cards\n"
                                   "[PASS0]\n"
                                   "[POSITION]\n"
                                   "tPos=iPos*4WORLD;\n"
                                   "tNorm=iNorm*3WORLD;\n"
                                   "oPos=tPos*4VIEWPROJ;\n"
                                   "[DIFFUSE]\n"
                                   "oDiffuse=one;\n"
                                   "[MAPPING0]\n"
                                   "oTexture0.x=half.x+half.x*tNorm.x;\n"
                                   "oTexture0.y=half.x+half.x*tNorm.y;\n"
                                   "[RENDER_STATE]\n"
                                   "ShadeMode Smooth\n"
                                   "Blend False\n"
                                   "Texture[0] tex\n"
                                   "ColorOp[0] Modulate\n"
                                   "ColorArg1[0] Texture\n"
                                   "ColorArg2[0] Diffuse\n"
                                   "AlphaOp[0] SelectArg2\n"
                                   "AlphaArg2[0] Diffuse\n"
                                   "ColorOp[1] Disable\n"
                                   "AlphaOp[1] Disable\n"
                                   "Cull Ccw\n"
                                   "ZBuffer True\n"
                                   "ZBufferWrite True\n"
                                   "TextureCoordinate[0] TexCoo0\n"
                                   "[END]\n";

// Stretches the edge quads into rays. u runs from the light to the vertex, and s is 1 where the
// normal points away from the light, otherwise 0. Vertices with s = 1 move by longueur along the
// normalised u; the others stay on the tube. The colour half - s is 0.5 at the tube and -0.5,
// clamped to 0, at the far end, so a ray fades out along its length. It is added to the picture
// without reading or writing depth.
#define KESTRANE_RAY_PASS(cull)                                                                                        \
    "[POSITION]\n"                                                                                                     \
    "tPos=iPos*4WORLD;\n"                                                                                              \
    "tNorm=iNorm*3WORLD;\n"                                                                                            \
    "u=tPos-Light;\n"                                                                                                  \
    "s=sge((u|tNorm),zero);\n"                                                                                         \
    "u1=tPos+longueur*s*u*rsq(u|u);\n"                                                                                 \
    "oPos=u1*4VIEWPROJ;\n"                                                                                             \
    "[DIFFUSE]\n"                                                                                                      \
    "oDiffuse=half-s;\n"                                                                                               \
    "[MAPPING0]\n"                                                                                                     \
    "oTexture0=iTexture0;\n"                                                                                           \
    "[RENDER_STATE]\n"                                                                                                 \
    "ShadeMode Smooth\n"                                                                                               \
    "Blend True\n"                                                                                                     \
    "SrcBlend SrcAlpha\n"                                                                                              \
    "DstBlend One\n"                                                                                                   \
    "Texture[0] tex\n"                                                                                                 \
    "ColorOp[0] Modulate\n"                                                                                            \
    "ColorArg1[0] Texture\n"                                                                                           \
    "ColorArg2[0] Diffuse\n"                                                                                           \
    "AlphaOp[0] SelectArg2\n"                                                                                          \
    "AlphaArg2[0] Diffuse\n"                                                                                           \
    "ColorOp[1] Disable\n"                                                                                             \
    "AlphaOp[1] Disable\n"                                                                                             \
    "Cull " cull "\n"                                                                                                  \
    "ZBuffer False\n"                                                                                                  \
    "ZBufferWrite False\n"                                                                                             \
    "TextureCoordinate[0] TexCoo0\n"

// The same pass runs twice with opposite culling, so a stretched quad is drawn whichever of its
// sides faces the camera.
const char* const IntroRayEffect = "[VERTEXFORMAT]\n"
                                   "XYZ NORMAL TEX0\n"
                                   "[DEFINES]\n"
                                   "MATRIX WORLD;\n"
                                   "MATRIX VIEWPROJ;\n"
                                   "VECTOR longueur;\n"
                                   "VECTOR Light;\n"
                                   "VECTOR Decal;\n"
                                   "CONST zero=;\n"
                                   "CONST one=1.0,1.0,1.0,1.0;\n"
                                   "CONST half=0.5,0.5,0.5,0.5;\n"
                                   "TEXTURE tex;\n"
                                   "[TECHNIQUE] All cards\n"
                                   "[PASS0]\n" KESTRANE_RAY_PASS("Ccw") "[PASS1]\n" KESTRANE_RAY_PASS("Cw") "[END]\n";

#undef KESTRANE_RAY_PASS

// Has to be set before Init, which uses it unchecked. Free does not delete it: the engine belongs
// to the caller.
Engine3D* IntroLogo::engine = nullptr;
// Owned here: Init builds it, Free deletes it. The material meshes and the edge quads are both
// made from it.
Mesh* IntroLogo::tubeMesh = nullptr;
Mesh IntroLogo::materialMesh[kMaterials];
VertexBuffer IntroLogo::materialBuffer[kMaterials];
VertexBuffer IntroLogo::edgeQuads;
VertexBuffer IntroLogo::glowDisc;
// -1 stands for no texture; LoadTexture returns it on failure and Free puts it back.
TextureId IntroLogo::envTexture[kMaterials] = {-1, -1, -1};
TextureId IntroLogo::lightTexture = -1;
// Degrees still to turn, from 720 down to 0. It is both the logo's angle and the clock of the
// first part of the intro.
float IntroLogo::spin = 0.0f;
// Share of the spin that is left, 1 down to 0. It drives the camera distance, the glow and the
// length of the rays together.
float IntroLogo::scale = 0.0f;
// Counts down after the spin has ended; the black cover's alpha is 1 - fade / 256.
float IntroLogo::fade = 0.0f;
Vector3 IntroLogo::eye;
Vector3 IntroLogo::target;

namespace {

// The logo spins two full turns, run down by kSpinRate degrees a half frame
// step; then the fade to black runs down from kFadeStart by kFadeRate.
constexpr float kFullSpin = 720.0f;
// 720 / 5 = 144 half steps, so the spin lasts 288 units of FrameTimer::step, whatever the frame
// rate.
constexpr float kSpinRate = 5.0f;
constexpr float kFadeStart = 256.0f;
// 256 / 4 = 64 half steps, or 128 units of FrameTimer::step, for the fade.
constexpr float kFadeRate = 4.0f;

// "WORLD" and "VIEWPROJ" from the device's transforms.
void SetEffectMatrices(VertexBuffer& buffer, IDirect3DDevice9* device) {
    // A buffer without an effect is drawn by the engine with the device's own transforms, so there
    // is nothing to pass on.
    if (buffer.effect == nullptr || device == nullptr) return;
    D3DMATRIX world;
    D3DMATRIX view;
    D3DMATRIX projection;
    // Read back from the device, so the world, view and projection matrices have to be set there
    // before this is called.
    device->GetTransform(D3DTS_WORLD, &world);
    device->GetTransform(D3DTS_VIEW, &view);
    device->GetTransform(D3DTS_PROJECTION, &projection);
    D3DXMATRIX worldMatrix(world);
    D3DXMATRIX viewMatrix(view);
    D3DXMATRIX projectionMatrix(projection);
    D3DXMATRIX viewProjection;
    // View first, then projection: Direct3D multiplies row vectors from the left, as the effect's
    // tPos*4VIEWPROJ does.
    D3DXMatrixMultiply(&viewProjection, &viewMatrix, &projectionMatrix);
    buffer.effect->SetMatrix("WORLD", &worldMatrix);
    buffer.effect->SetMatrix("VIEWPROJ", &viewProjection);
}

void DrawBuffer(VertexBuffer& buffer) {
    IntroLogo::engine->currentVertexBuffer = &buffer;
    IntroLogo::engine->DrawVertexBuffer();
}

// Recolours vertex 0 of the disc with a grey of strength scale and the given alpha, then draws it
// additively. It leaves depth off, blending on and texturing off, so the caller has to set the
// states the next draw needs.
void DrawGlow(float alpha) {
    Engine3D& engine = *IntroLogo::engine;
    VertexBuffer& disc = IntroLogo::glowDisc;
    const float s = IntroLogo::scale;
    disc.LockVertices();
    disc.SetColorAlpha(0, s, s, s, alpha);
    disc.UnlockVertices();
    engine.SetState(EngineState::Depth, StateValue::Off);
    engine.SetState(EngineState::Blend, StateValue::On);
    engine.SetState(EngineState::Blend, BlendValue::Additive);
    engine.SetState(EngineState::TextureBlend, StateValue::Off);
    DrawBuffer(disc);
}

}  // namespace

// Loads a picture into a square texture and returns its id, or -1. The native path is used for
// reading, while the path as given goes to the budget check and to CreateTexture.
TextureId IntroLogo::LoadTexture(const char* path) {
    const std::string native = NativePath(path);
    bool missing = false;
    SDL_Surface* surface = LoadPicture(
        native.c_str(), engine->GetVar(EngineVarName::LargestTexture), true,
        [&](const PictureSize& declared) { return TextureFitsBudget(engine, int(declared.width), 0, path); }, &missing);
    if (surface == nullptr) {
        // Only a missing file is named here; other failures just return -1.
        if (missing) ReportFileLinef("Texture not found : %s", native.c_str());
        return -1;
    }
    const int width = surface->w;
    // The picture is taken as a square of its width; a picture less tall
    // than wide leaves the missing rows black. Its rows are converted on
    // their way when they hold fewer than 3 bytes a pixel, and the picture
    // is let go before its texture is made.
    unsigned char* pixels = TexturePixelsServed(surface, native.c_str())
                                ? static_cast<unsigned char*>(std::calloc(static_cast<size_t>(width) * width, 4))
                                : nullptr;
    // The width is tested as well because calloc may return a non-null pointer for zero bytes.
    // Freeing a null pointer is harmless, so both cases share this exit.
    if (pixels == nullptr || width <= 0) {
        std::free(pixels);
        SDL_FreeSurface(surface);
        return -1;
    }
    // Reads out of the surface, so the alpha flag and all rows have to be taken before the surface
    // is freed.
    const TextureRows rows(surface);
    const bool alpha = rows.Alpha();
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    // A picture taller than wide is cut: 128 by 256 keeps its first 128 rows. One of 256 by 128
    // fills 128 rows and leaves the rest at calloc's zeros.
    const int height = surface->h < width ? surface->h : width;
    for (int y = 0; y < height; ++y) rows.Read(y, 0, width, pixels + static_cast<size_t>(y) * width * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    SDL_FreeSurface(surface);
    const TextureId id = engine->CreateTexture(width, pixels, width, alpha ? 1 : 0, path);
    std::free(pixels);
    return id;
}

// Builds the outline, the glow disc and the tubes, then the buffers and textures made from them,
// and sets the counters that Run takes down. The up vector, focal length and clip planes are set
// on the shared engine and not put back by Free, so what is drawn after the intro has to set its
// own.
void IntroLogo::Init() {
    SetUpVector(0.0f, -1.0f, 0.0f);
    fade = kFadeStart;
    // Three quarters of the width, multiplied before dividing so that whole numbers lose little:
    // 1024 gives 768, 1366 gives 1024.
    engine->focal = static_cast<float>((engine->width * 768) / 1024);

    BuildShapes();
    BuildGlowDisc();
    tubeMesh = BuildTubeMesh(0.05f);
    for (IntroShape* shape = IntroShapes.first; shape != nullptr; shape = shape->next) {
        // The outline is finished with once the tubes exist. Removing the point under the cursor
        // makes the next one current, so starting at the first point empties the shape.
        shape->cursor = shape->first;
        while (shape->cursor != nullptr) shape->RemovePoint();
        // The cached point has just been deleted; -1 marks the cache as empty again.
        shape->cachedIndex = -1;
    }
    FreeShapes();

    for (int k = 0; k < kMaterials; ++k) {
        Mesh* extracted = tubeMesh->ExtractMaterial(k);
        // A material without a mesh leaves materialMesh[k] as it was, and its buffer is still
        // built from that.
        if (extracted != nullptr) {
            materialMesh[k] = *extracted;
            delete extracted;
        }
        materialBuffer[k].BuildFromMesh(&materialMesh[k], 0x8d);
        materialBuffer[k].BuildEffect(IntroEnvEffect);
    }

    // The camera stands between 0.1 and about 3.1 from the logo's centre, which these planes
    // enclose.
    engine->nearPlane = 0.1f;
    engine->farPlane = 5.0f;
    engine->SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    // A texture that fails to load stays at -1 and does not stop the intro.
    envTexture[0] = LoadTexture("data/gfx/logo/env.png");
    envTexture[1] = LoadTexture("data/gfx/logo/env1.png");
    envTexture[2] = LoadTexture("data/gfx/logo/env2.png");
    lightTexture = LoadTexture("data/gfx/logo/light.png");

    scale = 1.0f;
    spin = kFullSpin;

    // Made from the whole tube mesh rather than the material meshes, so tubeMesh has to exist by
    // now.
    edgeQuads.BuildEdgeQuads(tubeMesh);
    edgeQuads.BuildEffect(IntroRayEffect);
    FrameTimer::Init();
}

// Advances the counters by the time passed, then draws back to front: glow, tubes, rays, a fainter
// glow and, once the spin is over, the black cover.
bool IntroLogo::Run() {
    FrameTimer::Update();
    const float h = FrameTimer::step * 0.5f;
    bool finished = false;
    // Only x and y are reset. z is set during the spin alone and keeps its last value through the
    // fade.
    eye.x = 0.0f;
    eye.y = 0.0f;
    target.Set(0.0f, 0.0f, 0.0f);

    SDL_Event event;
    // Empties the event queue and drops what is not a key release. A release returns before
    // anything is drawn and leaves later events in the queue.
    while (SDL_PollEvent(&event))
        if (event.type == SDL_KEYUP) return true;

    if (spin > 0.0f) {
        spin -= kSpinRate * h;
        scale = spin / kFullSpin;
        // At scale 1 the eye is at z = -0.1, at 0.5 at -1.6 and at 0 at -3.1. This uses the scale
        // before it is clamped, so a long last step may carry the eye slightly past -3.1.
        eye.z = 3.0f * scale - 3.1f;
        if (scale < 0.0f) scale = 0.0f;
        if (spin < 0.0f) spin = 0.0f;
    } else if (fade > 0.0f) {
        fade -= kFadeRate * h;
        if (fade < 0.0f) fade = 0.0f;
    } else {
        // Reached a call after fade hit 0: the fully black frame has been drawn with false
        // returned, and this call draws it once more and returns true.
        finished = true;
    }

    // The counters have already moved on, so the intro still runs to its end when frames cannot be
    // drawn.
    if (!engine->BeginFrame()) return finished;
    engine->SetState(EngineState::Depth, StateValue::On);
    engine->Clear();

    Matrix view;
    // The eye's z stays negative, so the direction points along +z and never has zero length.
    const Vector3 direction = target - eye;
    view.LookAt(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z, 0.0f);
    engine->SetupProjection();
    engine->SetViewMatrix(view);

    // Drawn first with depth off, so the opaque tubes cover it and it shows around them. The two
    // states after it undo what DrawGlow left, since the tubes need depth and no blending.
    DrawGlow(scale);
    engine->SetState(EngineState::Blend, StateValue::Off);
    engine->SetState(EngineState::Depth, StateValue::On);

    Matrix world;
    // Turns about the vertical axis. 720 degrees equals 0, so the logo starts and ends facing the
    // camera.
    world.RotateDeg(0.0f, spin, 0.0f);
    engine->SetWorldMatrix(world);

    for (int k = 0; k < kMaterials; ++k) {
        // Has to follow SetWorldMatrix and SetViewMatrix, as the matrices are fetched from the
        // device.
        SetEffectMatrices(materialBuffer[k], engine->Device());
        materialBuffer[k].BindEffectTexture("tex", envTexture[k]);
    }
    for (int k : {1, 2, 0}) {
        // Without an effect the buffer draws with its map bound.
        if (materialBuffer[k].effect == nullptr) {
            engine->BindTexture(envTexture[k]);
            engine->SetState(EngineState::TextureBlend, StateValue::On);
        }
        DrawBuffer(materialBuffer[k]);
    }

    // The world matrix is still the tubes' own, which keeps the rays attached to their edges as
    // they turn.
    SetEffectMatrices(edgeQuads, engine->Device());
    edgeQuads.BindEffectTexture("tex", lightTexture);
    if (edgeQuads.effect != nullptr) {
        // The light is behind the logo as the camera sees it, at z = 25 against an eye at negative
        // z, so the rays stretch towards the viewer.
        const D3DXVECTOR4 light{0.0f, 0.0f, 25.0f, 0.0f};
        const D3DXVECTOR4 decal{0.2f, 0.2f, 0.2f, 0.0f};
        // The rays are 3 units long at the start and shrink with the spin to nothing, so none are
        // left when the fade begins.
        const D3DXVECTOR4 length{3.0f * scale, 3.0f * scale, 3.0f * scale, 0.0f};
        edgeQuads.effect->SetVector("Light", &light);
        edgeQuads.effect->SetVector("Decal", &decal);
        edgeQuads.effect->SetVector("longueur", &length);
    }
    // Without the effect every quad is flat (its corners lie on one edge)
    // and draws nothing.
    DrawBuffer(edgeQuads);

    engine->SetState(EngineState::Depth, StateValue::Off);
    // A second glow at half the alpha, over the tubes this time, since they are already drawn and
    // depth is off.
    DrawGlow(0.5f * scale);
    engine->SetState(EngineState::Blend, StateValue::Off);
    engine->SetState(EngineState::Depth, StateValue::Off);
    engine->SetState(EngineState::Blend, StateValue::On);

    // Covers the screen with untextured black: fade 256 gives alpha 0, 128 gives 0.5 and 0 gives
    // 1. In the frame where the spin reaches 0 the cover is therefore still invisible.
    if (spin <= 0.0f) {
        engine->SetState(EngineState::TextureBlend, StateValue::Off);
        engine->SetState(EngineState::Blend, StateValue::On);
        engine->DrawSpriteAlpha(0.0f, 0.0f, static_cast<float>(engine->width), static_cast<float>(engine->height), 0.0f,
                                0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f - fade / kFadeStart);
    }

    engine->SetState(EngineState::Depth, StateValue::On);
    engine->EndFrame();
    // The frame is shown straight through the device, after EndFrame has closed the scene.
    if (engine->Device() != nullptr) engine->Device()->Present(nullptr, nullptr, nullptr, nullptr);
    return finished;
}

// Releases what Init built. Pointers and ids go back to null and -1, so a second call finds no
// tube mesh to delete and no old texture ids.
void IntroLogo::Free() {
    if (tubeMesh != nullptr) {
        tubeMesh->Free();
        delete tubeMesh;
        tubeMesh = nullptr;
    }
    edgeQuads.Release();
    glowDisc.Release();
    for (Mesh& mesh : materialMesh) mesh.Free();
    for (VertexBuffer& buffer : materialBuffer) buffer.Release();
    // The textures live in the engine's store, so this has to run while the engine still has it;
    // otherwise the ids are left as they are.
    if (engine != nullptr && engine->textures != nullptr) {
        for (TextureId& id : envTexture) {
            engine->textures->Free(id);
            id = -1;
        }
        engine->textures->Free(lightTexture);
        lightTexture = -1;
    }
}
