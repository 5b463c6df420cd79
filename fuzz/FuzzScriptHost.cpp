// Any byte sequence as the menu script: Lua source calling the 26 host
// functions with whatever arguments it gives them, run under the memory
// limit and an instruction budget of a million instructions (the game's is a
// hundred million; a smaller one keeps runaway scripts quick). The manager
// runs on an engine without a device, as the tests' does; whatever the
// script builds is released with the manager, leaving no shared model. The
// target works in a folder of its own under the system's temporary folder,
// holding the models, pictures and font that the shipped script names.
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "Engine3D.h"
#include "FuzzFolder.h"
#include "GraphicBase.h"
#include "MenuManager3D.h"
#include "PngImage.h"
#include "ScriptTesting.h"

namespace {

const char kFixtureFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

// A plate of two faces, as the menu models are.
void WritePlate(const std::string& path) {
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsMesh* mesh = lib3ds_mesh_new("PLATE");
    lib3ds_mesh_new_point_list(mesh, 4);
    lib3ds_mesh_new_texel_list(mesh, 4);
    const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int i = 0; i < 4; ++i) {
        mesh->pointL[i].pos[0] = corners[i][0];
        mesh->pointL[i].pos[1] = 0;
        mesh->pointL[i].pos[2] = corners[i][1];
        mesh->texelL[i][0] = corners[i][0] > 0 ? 1.0f : 0.0f;
        mesh->texelL[i][1] = corners[i][1] > 0 ? 1.0f : 0.0f;
    }
    lib3ds_mesh_new_face_list(mesh, 2);
    const Lib3dsWord faces[2][3] = {{0, 1, 2}, {0, 2, 3}};
    for (int f = 0; f < 2; ++f) {
        for (int k = 0; k < 3; ++k) mesh->faceL[f].points[k] = faces[f][k];
    }
    lib3ds_file_insert_mesh(file, mesh);
    Lib3dsNode* node = lib3ds_node_new_object();
    std::strcpy(node->name, "PLATE");
    node->parent_id = LIB3DS_NO_PARENT;
    lib3ds_file_insert_node(file, node);
    lib3ds_file_save(file, path.c_str());
    lib3ds_file_free(file);
}

void WritePicture(const std::string& path) {
    unsigned char pixels[4 * 4 * 4];
    for (size_t i = 0; i < sizeof pixels; ++i) pixels[i] = static_cast<unsigned char>(i * 13);
    PngImage image{pixels, 4, 4, 0, 1, 0};
    SavePng(path.c_str(), &image);
}

bool FillOwnFolder() {
    std::filesystem::create_directories(FuzzFolder() + "/data/gfx/menu");
    std::filesystem::create_directories(FuzzFolder() + "/data/gfx/font");
    for (const char* model : {"button", "title", "panel"}) WritePlate(std::string("data/gfx/menu/") + model + ".3ds");
    for (const char* picture : {"backdrop", "button", "button_over", "button_press", "panel", "title"})
        WritePicture(std::string("data/gfx/menu/") + picture + ".png");
    std::error_code error;
    std::filesystem::copy_file(kFixtureFont, "data/gfx/font/vagron.ttf", error);
    SetScriptInstructionBudget(1);
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    KeepArtifactsInTheStartingFolder(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const InsideFuzzFolder inside;
    static Engine3D engine;
    [[maybe_unused]] static const bool entered = FillOwnFolder();
    {
        MenuManager3D manager;
        manager.Start(&engine);
        RunMenuScriptText(&manager, std::string(reinterpret_cast<const char*>(data), size), "fuzz");
        if (ScriptMemoryPeak() > ScriptMemoryLimit()) std::abort();
    }
    if (!MeshCache.empty()) std::abort();
    return 0;
}
