// Helpers shared by the menu suites: synthetic SDL surfaces, the fixture
// font, UTF-16 texts files and 3DS models written on the spot, and a menu
// manager on an engine whose device is the recording Direct3D (no display).
#pragma once

#include <SDL/SDL.h>
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "MenuManager3D.h"

namespace menutest {

// A font every Debian system with fonts-dejavu-core has.
inline const char* FixtureFont() { return "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf"; }

// A w x h 32-bit surface whose every pixel has the given alpha.
inline SDL_Surface* AlphaSurface(int w, int h, Uint8 alpha) {
    SDL_Surface* s = SDL_CreateRGBSurface(SDL_SWSURFACE, w, h, 32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000);
    for (int y = 0; y < h; ++y) {
        Uint8* row = static_cast<Uint8*>(s->pixels) + y * s->pitch;
        for (int x = 0; x < w; ++x) {
            row[x * 4 + 0] = 10;
            row[x * 4 + 1] = 20;
            row[x * 4 + 2] = 30;
            row[x * 4 + 3] = alpha;
        }
    }
    return s;
}

// A file name private to this test process (cases run in parallel).
inline std::string PrivateFile(const std::string& stem) { return stem + "_" + std::to_string(getpid()); }

// Writes UTF-16 little-endian units, the byte-order mark first.
inline void WriteUtf16(const std::string& path, const std::u16string& text, bool bom = true) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::u16string all = bom ? std::u16string(1, u'\xFEFF') + text : text;
    for (char16_t unit : all) {
        const unsigned char pair[2] = {static_cast<unsigned char>(unit & 0xFF), static_cast<unsigned char>(unit >> 8)};
        std::fwrite(pair, 1, 2, f);
    }
    std::fclose(f);
}

struct ModelPoint {
    float x, y, z;  // the file's z-up frame
    float u, v;
};

// One mesh and its object node, written with lib3ds's own writer.
inline bool WriteModel(const std::string& path, const std::string& name, const std::vector<ModelPoint>& points,
                       const std::vector<int>& faces, bool withNode = true) {
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMesh* mesh = lib3ds_mesh_new(name.c_str());
    lib3ds_mesh_new_point_list(mesh, Lib3dsDword(points.size()));
    lib3ds_mesh_new_texel_list(mesh, Lib3dsDword(points.size()));
    for (size_t i = 0; i < points.size(); ++i) {
        mesh->pointL[i].pos[0] = points[i].x;
        mesh->pointL[i].pos[1] = points[i].y;
        mesh->pointL[i].pos[2] = points[i].z;
        mesh->texelL[i][0] = points[i].u;
        mesh->texelL[i][1] = points[i].v;
    }
    lib3ds_mesh_new_face_list(mesh, Lib3dsDword(faces.size() / 3));
    for (size_t f = 0; f < faces.size() / 3; ++f) {
        for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = Lib3dsWord(faces[f * 3 + k]);
    }
    lib3ds_file_insert_mesh(file, mesh);
    if (withNode) {
        Lib3dsNode* node = lib3ds_node_new_object();
        std::strncpy(node->name, name.c_str(), sizeof node->name - 1);
        node->parent_id = LIB3DS_NO_PARENT;
        lib3ds_file_insert_node(file, node);
    }
    const std::string temporary = path + ".tmp";
    const bool saved = lib3ds_file_save(file, temporary.c_str());
    lib3ds_file_free(file);
    return saved && std::rename(temporary.c_str(), path.c_str()) == 0;
}

// A unit box centred on the origin (the file's frame), twelve triangles.
inline bool WriteUnitBox(const std::string& path) {
    std::vector<ModelPoint> p;
    for (int i = 0; i < 8; ++i) {
        p.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f, 0, 0});
    }
    const std::vector<int> f = {0, 1, 3, 0, 3, 2, 4, 6, 7, 4, 7, 5, 0, 4, 5, 0, 5, 1,
                                2, 3, 7, 2, 7, 6, 0, 2, 6, 0, 6, 4, 1, 5, 7, 1, 7, 3};
    return WriteModel(path, "BOX", p, f);
}

}  // namespace menutest
