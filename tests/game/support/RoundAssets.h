// The files a board and a round scene read, written by the tests themselves:
// the tile model "domino.3ds" through lib3ds's writer, the tile faces and the
// highlight pictures through the engine's own PNG writer, and simple
// background and table scenes. Each test works in a private temporary
// folder, so parallel cases never share files or the progress log.
#pragma once

#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Lib3dsNodes.h"
#include "OwnTempFolder.h"
#include "PngImage.h"

namespace roundassets {

struct Colour {
    unsigned char r, g, b;
};

// The face colour of tile (a, b): distinct for each of the 28 tiles.
inline Colour TileColour(int a, int b) {
    return {static_cast<unsigned char>(255 - a * 8), static_cast<unsigned char>(255 - b * 8),
            static_cast<unsigned char>(120 + 16 * ((a + b) % 8))};
}

// Moves into a fresh folder `name` inside the case's own temporary folder.
inline std::string EnterPrivateFolder(const std::string& name) {
    const std::filesystem::path own = owntemp::TestFolder();
    if (own.empty()) return "";
    const std::string folder = (own / name).string();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder + "/data/gfx/3d");
    std::filesystem::create_directories(folder + "/data/gfx/2d");
    if (chdir(folder.c_str()) != 0) return "";
    return folder;
}

// Back to the case's own folder; the private folder goes.
inline void LeavePrivateFolder(const std::string& folder) {
    if (chdir(owntemp::TestFolder().c_str()) != 0) std::perror("chdir");
    if (!folder.empty()) std::filesystem::remove_all(folder);
}

// A size x size picture of one colour.
inline void WritePicture(const std::string& path, int size, Colour colour) {
    std::vector<unsigned char> pixels(size_t(size) * size * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = colour.r;
        pixels[i + 1] = colour.g;
        pixels[i + 2] = colour.b;
        pixels[i + 3] = 255;
    }
    PngImage image{pixels.data(), size, size, 0, 1, 0};
    SavePng(path.c_str(), &image);
}

using lib3dsnodes::CopyName;
using lib3dsnodes::InsertNode;

// A box in the engine's frame (y up): x0..x1, y0..y1, z0..z1. Written in the
// file's z-up frame, where the loader's turn maps (x, y, z) to (x, z, -y).
struct Box {
    float x0, x1, y0, y1, z0, z1;
};

struct Model {
    std::string name;
    Box box;
    std::string material;
};

struct MaterialSpec {
    std::string name;
    std::string texture;
    bool selfIllum = true;  // drawn unlit: pixels show the texture itself
};

struct LightSpec {
    std::string name;
    float x, y, z;  // engine frame
    float r, g, b;
};

inline void AddBox(Lib3dsMesh* mesh, const Box& b, const std::string& material) {
    // Engine corner (x, y, z) is file point (x, -z, y).
    const float xs[2] = {b.x0, b.x1}, ys[2] = {b.y0, b.y1}, zs[2] = {b.z0, b.z1};
    lib3ds_mesh_new_point_list(mesh, 8);
    lib3ds_mesh_new_texel_list(mesh, 8);
    for (int i = 0; i < 8; ++i) {
        const float x = xs[i & 1], y = ys[(i >> 1) & 1], z = zs[(i >> 2) & 1];
        mesh->pointL[i].pos[0] = x;
        mesh->pointL[i].pos[1] = -z;
        mesh->pointL[i].pos[2] = y;
        mesh->texelL[i][0] = float(i & 1);
        mesh->texelL[i][1] = float((i >> 2) & 1);
    }
    // Corner index bits: 1 = x1, 2 = y1, 4 = z1. Each face wound so that its
    // outside is counter-clockwise in the file's right-handed frame.
    const int quads[6][4] = {
        {2, 6, 7, 3},  // top (y1)
        {0, 1, 5, 4},  // bottom (y0)
        {0, 2, 3, 1},  // z0
        {4, 5, 7, 6},  // z1
        {0, 4, 6, 2},  // x0
        {1, 3, 7, 5},  // x1
    };
    lib3ds_mesh_new_face_list(mesh, 12);
    for (int q = 0; q < 6; ++q) {
        const int* c = quads[q];
        const int tris[2][3] = {{c[0], c[1], c[2]}, {c[0], c[2], c[3]}};
        for (int t = 0; t < 2; ++t) {
            Lib3dsFace& face = mesh->faceL[q * 2 + t];
            for (int k = 0; k < 3; ++k) face.points[k] = Lib3dsWord(tris[t][k]);
            CopyName(face.material, sizeof face.material, material);
        }
    }
}

inline bool Write3ds(const std::string& path, const std::vector<MaterialSpec>& materials,
                     const std::vector<Model>& models, const std::vector<LightSpec>& lights = {}) {
    Lib3dsFile* file = lib3ds_file_new();
    if (!file) return false;
    for (const MaterialSpec& m : materials) {
        Lib3dsMaterial* material = lib3ds_material_new();
        CopyName(material->name, sizeof material->name, m.name);
        for (int i = 0; i < 3; ++i) material->ambient[i] = material->diffuse[i] = 1.0f;
        material->ambient[3] = material->diffuse[3] = 1.0f;
        material->transparency = 1.0f;  // read into the colours' alpha
        material->self_illum = m.selfIllum;
        CopyName(material->texture1_map.name, sizeof material->texture1_map.name, m.texture);
        lib3ds_file_insert_material(file, material);
    }
    Lib3dsWord nodeId = 0;
    for (const Model& model : models) {
        Lib3dsMesh* mesh = lib3ds_mesh_new(model.name.c_str());
        AddBox(mesh, model.box, model.material);
        lib3ds_file_insert_mesh(file, mesh);
        InsertNode(file, lib3ds_node_new_object(), model.name, &nodeId);
    }
    for (const LightSpec& l : lights) {
        Lib3dsLight* light = lib3ds_light_new(l.name.c_str());
        light->position[0] = l.x;
        light->position[1] = -l.z;
        light->position[2] = l.y;
        light->color[0] = l.r;
        light->color[1] = l.g;
        light->color[2] = l.b;
        lib3ds_file_insert_light(file, light);
        InsertNode(file, lib3ds_node_new_light(), l.name, &nodeId);
    }
    const bool saved = lib3ds_file_save(file, path.c_str()) != 0;
    lib3ds_file_free(file);
    return saved;
}

// Marker and glow colours.
constexpr Colour kSelect1 = {40, 230, 255};
constexpr Colour kSelect2 = {255, 200, 40};
constexpr Colour kModelFace = {128, 128, 128};

// Everything Board::InitBoard reads, in the current folder: the tile model
// (one box 2 x 0.42 x 1 with its first half centred on the origin), its own
// face picture, the 28 tile faces and both highlights.
inline bool WriteBoardFiles(bool litTiles = false) {
    WritePicture("data/gfx/2d/select1.png", 8, kSelect1);
    WritePicture("data/gfx/2d/select2.png", 8, kSelect2);
    for (int a = 0; a <= 6; ++a) {
        for (int b = a; b <= 6; ++b) {
            WritePicture("data/gfx/3d/" + std::to_string(a) + "-" + std::to_string(b) + ".png", 8, TileColour(a, b));
        }
    }
    WritePicture("data/gfx/3d/face.png", 8, kModelFace);
    MaterialSpec face{"FACE", "face.png", !litTiles};
    return Write3ds("data/gfx/3d/domino.3ds", {face}, {{"DOMINO", {-0.5f, 1.5f, 0.0f, 0.42f, -0.5f, 0.5f}, "FACE"}});
}

constexpr Colour kFelt = {40, 140, 60};

// A table: one flat slab of felt whose top is the plane y = 0; and a
// background scene with one light above the board and no models.
inline bool WriteSceneFiles(float lightX, float lightY, float lightZ) {
    WritePicture("data/gfx/3d/felt.png", 8, kFelt);
    const bool table = Write3ds("data/gfx/3d/table.3ds", {{"FELT", "felt.png", true}},
                                {{"TABLE", {-20.0f, 20.0f, -0.5f, 0.0f, -20.0f, 20.0f}, "FELT"}});
    const bool background =
        Write3ds("data/gfx/3d/background.3ds", {}, {}, {{"LAMP", lightX, lightY, lightZ, 1.0f, 1.0f, 1.0f}});
    return table && background;
}

}  // namespace roundassets
