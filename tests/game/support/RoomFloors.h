// Crafted rooms for the round's fill bound: floors that each cover the whole
// screen the round's cameras see, rising one above the other so that the
// last drawn shows, each textured from its own texel of a colour ramp; the
// rows of tables and room the fill suites draw, and the faces the bound
// leaves each of them.
#pragma once

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <ostream>
#include <string>
#include <vector>

#include "Engine3D.h"
#include "Mesh.h"
#include "PngImage.h"
#include "RoundAssets.h"
#include "Scene3DS.h"

namespace roomfloors {

// A 64 x 64 picture whose texel (i, j) has the colour of number 64 j + i:
// each channel a step of 16 apart, so that the textures' 5 or 6 bits a
// channel still tell each number.
constexpr int kRampSize = 64;
inline roundassets::Colour RampColour(int number) {
    return {static_cast<unsigned char>(8 + 16 * (number % 16)), static_cast<unsigned char>(8 + 16 * (number / 16 % 16)),
            static_cast<unsigned char>(8 + 16 * (number / 256))};
}
inline void WriteRamp(const std::string& path) {
    std::vector<unsigned char> pixels(kRampSize * kRampSize * 4);
    for (int n = 0; n < kRampSize * kRampSize; ++n) {
        const roundassets::Colour c = RampColour(n);
        pixels[4 * n] = c.r;
        pixels[4 * n + 1] = c.g;
        pixels[4 * n + 2] = c.b;
        pixels[4 * n + 3] = 255;
    }
    PngImage image{pixels.data(), kRampSize, kRampSize, 0, 1, 0};
    SavePng(path.c_str(), &image);
}

// A triangle on the plane y = height (engine frame) that holds every point of
// the plane the cameras here see, wound to face up.
struct Floor {
    float height;
};

// Floors a hundredth apart, each above the one before, so that no two share
// a corner whose normals the loader would weld, and far enough apart for
// the depth buffer to tell them from every camera here: the last drawn
// shows.
inline std::vector<Floor> RisingFloors(int count, float lowest) {
    std::vector<Floor> floors;
    for (int f = 0; f < count; ++f) floors.push_back({lowest + 0.01f * static_cast<float>(f)});
    return floors;
}

// A scene file of one object whose faces are the floors, in their order, of
// one textured, unlit material, floor f taking texel f of the ramp (or the
// middle of another picture); with a light when asked.
inline bool WriteFloors(const std::string& path, const std::string& texture, const std::vector<Floor>& floors,
                        bool withLight) {
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    Lib3dsMaterial* material = lib3ds_material_new();
    roundassets::CopyName(material->name, sizeof material->name, "FLOOR");
    for (int i = 0; i < 3; ++i) material->ambient[i] = material->diffuse[i] = 1.0f;
    material->ambient[3] = material->diffuse[3] = 1.0f;
    material->transparency = 1.0f;
    material->self_illum = true;
    roundassets::CopyName(material->texture1_map.name, sizeof material->texture1_map.name, texture);
    lib3ds_file_insert_material(file, material);
    Lib3dsMesh* mesh = lib3ds_mesh_new("FLOORS");
    const int count = static_cast<int>(floors.size());
    lib3ds_mesh_new_point_list(mesh, 3 * count);
    lib3ds_mesh_new_texel_list(mesh, 3 * count);
    lib3ds_mesh_new_face_list(mesh, count);
    // Engine point (x, y, z) is file point (x, -z, y).
    const float corners[3][2] = {{-1000.0f, -1000.0f}, {-1000.0f, 3000.0f}, {3000.0f, -1000.0f}};
    for (int f = 0; f < count; ++f) {
        for (int k = 0; k < 3; ++k) {
            Lib3dsPoint& point = mesh->pointL[3 * f + k];
            point.pos[0] = corners[k][0];
            point.pos[1] = -corners[k][1];
            point.pos[2] = floors[f].height;
            // The loader turns v to -v: texel row j is at -v.
            mesh->texelL[3 * f + k][0] = (static_cast<float>(f % kRampSize) + 0.5f) / kRampSize;
            mesh->texelL[3 * f + k][1] = -(static_cast<float>(f / kRampSize % kRampSize) + 0.5f) / kRampSize;
            mesh->faceL[f].points[k] = static_cast<Lib3dsWord>(3 * f + k);
        }
        roundassets::CopyName(mesh->faceL[f].material, sizeof mesh->faceL[f].material, "FLOOR");
    }
    lib3ds_file_insert_mesh(file, mesh);
    Lib3dsWord nodeId = 0;
    roundassets::InsertNode(file, lib3ds_node_new_object(), "FLOORS", &nodeId);
    if (withLight) {
        Lib3dsLight* light = lib3ds_light_new("LAMP");
        light->position[0] = 0.0f;
        light->position[1] = 0.0f;
        light->position[2] = 10.0f;
        light->color[0] = light->color[1] = light->color[2] = 1.0f;
        lib3ds_file_insert_light(file, light);
        roundassets::InsertNode(file, lib3ds_node_new_light(), "LAMP", &nodeId);
    }
    const bool saved = lib3ds_file_save(file, path.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// The line of a frame past the bound, up to the counts.
constexpr char kBoundLine[] = "The round's room and table cost the rasteriser at most 20971520 pixels' worth a frame: ";

// The room of every crafted row: floors over the screen, below the table.
constexpr int kRoomFloors = 400;

struct CraftedRoom {
    const char* name;
    const char* what;
    int tableFloors;  // over the screen; with none the table lies behind the eye and costs nothing
    int reflect;
    bool tablePartDrawn;  // past its share: the table's first floors, and none of the room's
};

inline const CraftedRoom kCraftedRooms[] = {
    {"TableOutOfSight", "a table out of sight leaves the room the whole bound", 0, 0, false},
    {"TableOverTheScreen", "a table over the screen takes one floor's cost", 1, 0, false},
    {"TableDrawnTwice", "a table drawn again over the reflections takes two", 1, 1, false},
    // Its share is half of the bound, once for each of its draws.
    {"TableDrawnTwicePastItsShare", "a table past half the bound, drawn twice, draws half and leaves the room out", 150,
     1, true},
    {"TablePastTheBound", "a table past the bound draws its first floors and leaves the room out", 200, 0, true},
};

inline void PrintTo(const CraftedRoom& row, std::ostream* out) { *out << row.name; }

// The row's files in the current folder: the ramp and the felt, the room's
// floors with its light, and the table's floors (or, with none, a slab
// behind the eye).
inline bool WriteCraftedRoom(const CraftedRoom& row) {
    WriteRamp("data/gfx/3d/ramp.png");
    roundassets::WritePicture("data/gfx/3d/felt.png", 8, roundassets::kFelt);
    if (!WriteFloors("data/gfx/3d/background.3ds", "ramp.png", RisingFloors(kRoomFloors, -6.0f), true)) return false;
    if (row.tableFloors > 0)
        return WriteFloors("data/gfx/3d/table.3ds", "felt.png", RisingFloors(row.tableFloors, 0.0f), false);
    return roundassets::Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                                 {{"TABLE", {-1.0f, 1.0f, -0.5f, 0.0f, 100.0f, 102.0f}, "FELT"}});
}

// The faces of the scene the last frame drew.
inline long FacesShown(const Scene3DS& scene) {
    long shown = 0;
    for (const SceneModel* model : scene.models)
        shown += model->facesShown < 0 ? model->mesh.faceCount : model->facesShown;
    return shown;
}

// What the scene's faces cost through the engine's last camera and
// viewport, their terms apart.
inline FaceWork WorkOf(const Engine3D& engine, const Scene3DS& scene) {
    Matrix viewProjection;
    MatrixMultiply(&viewProjection, &engine.viewMatrix, &engine.projectionMatrix);
    Matrix toClip;
    MatrixMultiply(&toClip, &scene.matrix, &viewProjection);
    const auto width = static_cast<float>(engine.viewport.Width);
    const auto height = static_cast<float>(engine.viewport.Height);
    FaceWork work;
    for (const SceneModel* model : scene.models) work += model->mesh.FrameWork(toClip, width, height);
    return work;
}

// The faces of the table and of the room a frame of the row draws, from
// what one room floor and one table floor cost (each the same from floor to
// floor): a table within its share (half the bound when drawn twice, the
// whole of it else) is drawn whole, each of its draws taken from the bound,
// and the room draws as many floors as what is left holds; a table past its
// share draws as many floors as the share holds, and the room none.
struct Fill {
    long tableFaces;
    long roomFaces;
};
inline Fill FillOf(const CraftedRoom& row, long tableFaces, double tableFloorCost, double roomFloorCost) {
    const double bound = static_cast<double>(kMaxFrameFaceCost);
    const int draws = row.reflect ? 2 : 1;
    if (row.tablePartDrawn) return {static_cast<long>(bound / draws / tableFloorCost), 0};
    return {tableFaces, static_cast<long>((bound - draws * tableFloorCost * row.tableFloors) / roomFloorCost)};
}

}  // namespace roomfloors
