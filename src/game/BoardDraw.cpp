// The board's resources and drawing: the tile model with the 28 face
// textures, the open-end markers and the glow under a picked tile.
#include <cstdio>
#include <iterator>

#include <FileReport.h>
#include <Process.h>

#include "Board.h"
#include "Engine3D.h"
#include "Mesh.h"
#include "ProgressLog.h"
#include "TextureContainer.h"

namespace {

constexpr float kDegreesToRadians = 3.1415927f / 180.0f;
constexpr float kPi = 3.1415927f;

// Textured, unlit buffers built from a mesh.
constexpr uint32_t kQuadBufferFlags = 0x85;

// The tint of a tile that may not be laid where it is held.
constexpr float kRefusedTint[4] = {1.0f, 0.25f, 0.25f, 1.0f};

constexpr float kMarkerHeight = Board::kHeldHeight;
constexpr float kSelectionHeight = 0.25f;
// The tile model is drawn for every tile on the board and in the hand, up
// to 28 times a frame, each with its reflection and its planar shadow
// (projected on the processor). The round with 20 tiles laid draws at 43
// frames a second with the shipped model (1 object, 56 points, 28 faces);
// 29 with 16 objects, 12 with 64, 0.8 with 4,000; 31 with 512 faces, 27
// with 1,024, 13 with 2,048, 2 with 65,535. Up to these it keeps above 20;
// past them it loads after a line saying it will draw more slowly.
constexpr SceneBounds kTileModelBounds = {84, 16, 2048, 1024};

// A flat quad on y = 0 from x0..x1, z0..z1 with texture coordinates 0..1.
void BuildQuad(VertexBuffer& buffer, float x0, float x1, float z0, float z1) {
    Mesh mesh;
    mesh.Allocate(4, 2);
    if (!mesh.vertices || !mesh.faces) return;
    const float corners[4][4] = {
        {x0, z0, 0.0f, 0.0f},
        {x1, z0, 1.0f, 0.0f},
        {x0, z1, 0.0f, 1.0f},
        {x1, z1, 1.0f, 1.0f},
    };
    for (int i = 0; i < std::ssize(corners); ++i) {
        mesh.vertices[i].position.Set(corners[i][0], 0.0f, corners[i][1]);
        mesh.vertices[i].uv0.Set(corners[i][2], corners[i][3]);
    }
    const int faces[2][3] = {{0, 1, 2}, {1, 3, 2}};
    for (int f = 0; f < std::ssize(faces); ++f) {
        for (int k = 0; k < 3; ++k) mesh.faces[f].indices[k] = faces[f][k];
    }
    mesh.ResolveFacePointers();
    buffer.BuildFromMesh(&mesh, kQuadBufferFlags);
    mesh.Free();
}

// The board's own line after the loader's about a picture it could not
// use; a read cut by a request to end has said so, and no file is faulty.
void ReportUnreadTexture(const char* path) {
    if (TerminationRequested() == 0) ReportFileLinef("Impossible de lire %s", path);
}

int LoadBoardTexture(Engine3D* engine, const char* path, int* id) {
    *id = LoadTexture(engine, path);
    if (*id == -1) {
        ReportUnreadTexture(path);
        return 0;
    }
    return 1;
}

}  // namespace

int Board::InitBoard() {
    if (!engine) return 0;
    LogProgress("Load Texture Select");
    if (!LoadBoardTexture(engine, "data/gfx/2d/select1.png", &select1Texture)) return 0;
    LogProgress("Load Texture Select2");
    if (!LoadBoardTexture(engine, "data/gfx/2d/select2.png", &select2Texture)) return 0;

    LogProgress("Load Texture Dominos");
    for (int& id : tileTextureByValues) id = 0;
    engine->SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOff);
    int k = 0;
    for (int a = 0; a <= 6; ++a) {
        for (int b = a; b <= 6; ++b) {
            char path[64];
            std::snprintf(path, sizeof path, "data/gfx/3d/%d-%d.png", a, b);
            int id = LoadTexture(engine, path);
            tileTextures[k] = id;
            if (id == -1) {
                ReportUnreadTexture(path);
                return 0;
            }
            tileTextureByValues[a * 7 + b] = id;
            ++k;
        }
    }
    engine->SetState(EngineState::TextureOptions, TextureOptionsValue::MipChainOn);

    LogProgress("Create vertex buffer number");
    BuildQuad(numberQuad, -0.5f, 0.5f, -0.5f, 0.5f);
    LogProgress("Create vertex buffer selection");
    BuildQuad(selectionQuad, -1.2f, 2.2f, -0.8f, 0.8f);

    LogProgress("Load Domino object");
    tileModel.engine = engine;
    tileModel.bounds = kTileModelBounds;
    if (!tileModel.Load("domino.3ds", kSceneModels)) return 0;
    if (!tileModel.BuildBuffers()) return 0;
    tileModel.matrix.SetIdentity();
    modelTexture = tileModel.materials.empty() ? -1 : tileModel.materials[0]->texture;

    LogProgress("Init Board : Ok");
    return 1;
}

void Board::Free() {
    // The model's material holds the last tile face drawn; give it back its
    // own texture so that clearing the model releases that one, and the tile
    // faces are released below, once each.
    if (!tileModel.materials.empty() && modelTexture != -1) tileModel.materials[0]->texture = modelTexture;
    modelTexture = -1;
    tileModel.Clear();
    numberQuad.Release();
    selectionQuad.Release();
    if (engine && engine->textures) {
        // Each id is forgotten once released: a second Free must not release
        // a slot that a later texture may have taken meanwhile.
        auto release = [this](int& id) {
            if (id != -1) engine->textures->Free(id);
            id = -1;
        };
        release(select1Texture);
        release(select2Texture);
        for (int& id : tileTextures) release(id);
    }
    // The open ends stay: only ClearLists and Reset empty them.
    placed.clear();
}

void Board::BuildShadowMatrix() {
    // Projection onto the plane P = (0, 1, 0, 0) from the homogeneous light L:
    // element [i][j] = (P . L) d(i, j) - P(i) L(j).
    const float plane[4] = {0.0f, 1.0f, 0.0f, 0.0f};
    const float* light = lightVector;
    const float dot = plane[0] * light[0] + plane[1] * light[1] + plane[2] * light[2] + plane[3] * light[3];
    for (int i = 0; i < 4; ++i) {
        for (int j = 0; j < 4; ++j) {
            shadowMatrix.m[4 * i + j] = (i == j ? dot : 0.0f) - plane[i] * light[j];
        }
    }
}

void Board::DrawDomino(Domino* tile, int faceDown, float lift, int depthMode, int pass, int valid) {
    if (!engine || !tile) return;
    const float worldX = tile->x - width * 0.5f;
    const float worldZ = tile->z - height * 0.5f;

    Matrix m;
    if (faceDown) {
        m.Rotate(kPi, 0.0f, 0.0f);
        m.Translate(0.0f, kTileThickness, 0.0f);
    }
    m.Rotate(0.0f, tile->angle * kDegreesToRadians, 0.0f);
    m.Translate(worldX, lift, worldZ);

    for (SceneModel* model : tileModel.models) {
        model->mesh.position.Set(worldX, lift, worldZ);
        model->mesh.rotation.Set(0.0f, tile->angle, 0.0f);
    }

    SceneMaterial* material = tileModel.materials.empty() ? nullptr : tileModel.materials[0];
    if (material) {
        const int values = tile->a * 7 + tile->b;
        material->texture = values >= 0 && values < 49 ? tileTextureByValues[values] : 0;
        material->depth = depthMode;
    }

    if (pass == static_cast<int>(DrawPass::Shadow)) {
        tileModel.matrix = m;
        tileModel.DrawShadows(&shadowMatrix);
    } else {
        // A refused tile is red in both draws of its reflection too, so
        // that the felt mirrors it as it is drawn.
        float savedDiffuse[4] = {};
        float savedAmbient[4] = {};
        const bool tint = valid == 0 && material;
        if (tint) {
            for (int i = 0; i < 4; ++i) {
                savedDiffuse[i] = material->diffuse[i];
                savedAmbient[i] = material->ambient[i];
                material->diffuse[i] = kRefusedTint[i];
                material->ambient[i] = kRefusedTint[i];
            }
        }
        if (pass == static_cast<int>(DrawPass::Reflection)) {
            m.Scale(1.0f, -1.0f, 1.0f);
            for (SceneModel* model : tileModel.models) model->mesh.position.y = 0.0f;
            engine->SetWorldMatrix(m);
            if (material) material->cull = 4;
            for (SceneModel* model : tileModel.models) model->Draw();
            if (material) material->cull = 5;
        }
        tileModel.matrix = m;
        engine->SetWorldMatrix(m);
        for (SceneModel* model : tileModel.models) model->Draw();
        if (tint) {
            for (int i = 0; i < 4; ++i) {
                material->diffuse[i] = savedDiffuse[i];
                material->ambient[i] = savedAmbient[i];
            }
        }
    }
    if (material) material->depth = kDepthTestAndWrite;
}

void Board::DrawDominoes(int pass) {
    if (pass != static_cast<int>(DrawPass::Normal)) BuildShadowMatrix();
    for (Domino* tile : placed) DrawDomino(tile, 0, 0.0f, kDepthTestAndWrite, pass, 1);
}

void Board::DrawOpenEnds(float scale) {
    if (!engine) return;
    engine->currentVertexBuffer = &numberQuad;
    engine->SetState(EngineState::Depth, StateValue::Off);
    engine->SetState(EngineState::TextureBlend, StateValue::On);
    engine->SetState(EngineState::Blend, BlendValue::Additive);
    engine->SetState(EngineState::Cull, StateValue::Off);
    engine->SetState(EngineState::Lighting, StateValue::Off);
    engine->BindTexture(select1Texture);
    for (const OpenEnd& end : openEnds) {
        Matrix world;
        world.Scale(scale, 1.0f, scale);
        world.Translate(end.x - width * 0.5f, kMarkerHeight, end.z - height * 0.5f);
        engine->SetWorldMatrix(world);
        engine->DrawVertexBuffer();
    }
    engine->SetState(EngineState::Lighting, StateValue::On);
    engine->SetState(EngineState::Blend, StateValue::Off);
    engine->SetState(EngineState::Depth, StateValue::On);
}

void Board::DrawSelection(Domino* tile) {
    if (!engine || !tile) return;
    engine->currentVertexBuffer = &selectionQuad;
    Matrix world;
    world.Rotate(0.0f, tile->angle * kDegreesToRadians, 0.0f);
    world.Translate(tile->x - width * 0.5f, kSelectionHeight, tile->z - height * 0.5f);
    engine->SetWorldMatrix(world);
    engine->SetState(EngineState::TextureBlend, StateValue::On);
    engine->SetState(EngineState::Blend, BlendValue::Additive);
    engine->SetState(EngineState::Depth, StateValue::Off);
    engine->SetState(EngineState::Lighting, StateValue::Off);
    engine->BindTexture(select2Texture);
    engine->DrawVertexBuffer();
    engine->SetState(EngineState::Lighting, StateValue::On);
    engine->SetState(EngineState::Blend, StateValue::Off);
    engine->SetState(EngineState::Depth, StateValue::On);
}
