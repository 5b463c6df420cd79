// Any byte sequence as a 3DS model: the chunk check either refuses it or
// lib3ds reads it whole, every face of every mesh naming points the mesh
// has; then the game's two readers take it from disk, the scene loader
// (models, lights and cameras) and the menus' model loader, and whatever
// they build names only vertices it holds. The file is written into a
// folder of the target's own under the system's temporary folder.
#include <lib3ds/file.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include "Engine3D.h"
#include "FuzzFolder.h"
#include "GraphicBase.h"
#include "Scene3DS.h"
#include "Scene3DSCheck.h"

namespace {

const char kModelName[] = "model.3ds";
const char kModelPath[] = "data/gfx/3d/model.3ds";

// The scene loader reads "data/gfx/3d/" below the working directory.
bool FillOwnFolder() {
    std::filesystem::create_directories(FuzzFolder() + "/data/gfx/3d");
    return true;
}

// A 4 x 4 24-bit BMP: every texture a material names is given one, so that
// sound files get past their textures to the buffers.
const unsigned char kPicture[] = {'B', 'M', 102, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0,
                                  4,   0,   0,   0, 4, 0, 0, 0, 1, 0, 24, 0, 0, 0, 48, 0, 0, 0,
                                  0,   0,   0,   0, 0, 0, 0, 0, 0, 0, 0,  0, 0, 0, 0,  0, 0, 0};
const size_t kMaxPictures = 256;

std::set<std::string> pictures;

void ProvideTextures(const Lib3dsFile* file) {
    for (const Lib3dsMaterial* m = file->materials; m; m = m->next) {
        const std::string name = m->texture1_map.name;
        if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") continue;
        if (pictures.size() >= kMaxPictures || !pictures.insert(name).second) continue;
        FILE* out = std::fopen(("data/gfx/3d/" + name).c_str(), "wb");
        if (!out) continue;
        std::fwrite(kPicture, 1, sizeof kPicture, out);
        const unsigned char grey[48] = {128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
                                        128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128,
                                        128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128, 128};
        std::fwrite(grey, 1, sizeof grey, out);
        std::fclose(out);
    }
}

void CheckMesh(const Mesh& mesh) {
    for (int f = 0; f < mesh.faceCount; ++f) {
        for (int index : mesh.faces[f].indices) {
            if (index < 0 || index >= mesh.vertexCount) std::abort();
        }
    }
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

    const bool sound = Check3dsChunks(data, size) == 1;
    Lib3dsFile* file = Read3dsFromMemory(data, size);
    if (sound != (file != nullptr)) std::abort();  // a checked file must read whole
    if (file) {
        for (Lib3dsMesh* mesh = file->meshes; mesh; mesh = mesh->next) {
            for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
                for (Lib3dsWord point : mesh->faceL[f].points) {
                    if (point >= mesh->points) std::abort();
                }
            }
        }
        ProvideTextures(file);
        lib3ds_file_free(file);
    }

    FILE* out = std::fopen(kModelPath, "wb");
    if (!out) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, out) != size) std::abort();
    std::fclose(out);

    Scene3DS scene;
    scene.engine = &engine;
    if (scene.Load(kModelName, kSceneModels | kSceneLights | kSceneCameras)) {
        if (!sound) std::abort();
        scene.BuildBuffers();
    }
    for (SceneModel* model : scene.models) CheckMesh(model->mesh);
    scene.Clear();

    {
        GraphicBase graphic;
        graphic.LoadMesh(kModelPath);
        if (graphic.mesh) CheckMesh(graphic.mesh->mesh);
    }
    if (!MeshCache.empty()) std::abort();
    return 0;
}
