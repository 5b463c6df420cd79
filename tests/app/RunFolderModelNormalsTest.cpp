// The shipped models' smooth normals, welded through the grid, are the
// normals every vertex tested against every face's corners gives, to the
// bit: each mesh of each model in the run folder is built as the scene
// loader builds it (points, faces in the loader's corner order, faces
// naming missing points dropped) and welded both ways.
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <gtest/gtest.h>

#include <string>

#include "Mesh.h"
#include "RunFolderCopy.h"
#include "Scene3DSCheck.h"
#include "SmoothNormalsOracle.h"

namespace {

const std::string kRun = owntemp::BuiltRunFolder().string();

TEST(ShippedModels, KeepTheirSmoothNormalsToTheBit) {
    int meshes = 0;
    for (const char* path :
         {"data/gfx/3d/domino.3ds", "data/gfx/3d/table.3ds", "data/gfx/3d/background.3ds", "data/gfx/menu/button.3ds",
          "data/gfx/menu/panel.3ds", "data/gfx/menu/switch.3ds", "data/gfx/menu/title.3ds"}) {
        Lib3dsFile* file = Load3dsFile((kRun + "/" + path).c_str());
        ASSERT_NE(file, nullptr) << path;
        for (Lib3dsMesh* source = file->meshes; source; source = source->next) {
            SCOPED_TRACE(std::string(path) + " " + source->name);
            Mesh mesh;
            mesh.Allocate(int(source->points), int(source->faces));
            for (int i = 0; i < mesh.vertexCount; ++i) {
                const float* p = source->pointL[i].pos;
                mesh.vertices[i].position.Set(p[0], p[1], p[2]);
            }
            for (int f = 0; f < mesh.faceCount; ++f) {
                const Lib3dsWord* points = source->faceL[f].points;
                mesh.faces[f].indices[0] = points[0];
                mesh.faces[f].indices[1] = points[2];
                mesh.faces[f].indices[2] = points[1];
            }
            mesh.RemoveInvalidFaces();
            mesh.ResolveFacePointers();
            const smoothnormals::Normals expected = smoothnormals::TestingEveryVertex(mesh);
            EXPECT_EQ(mesh.ComputeSmoothNormals(), 1);
            for (int v = 0; v < mesh.vertexCount; ++v) {
                EXPECT_TRUE(smoothnormals::SameBits(mesh.vertices[v].normal, expected.vertex[size_t(v)])) << v;
                EXPECT_EQ(mesh.vertices[v].counter, expected.counter[size_t(v)]) << v;
            }
            for (int f = 0; f < mesh.faceCount; ++f) {
                EXPECT_TRUE(smoothnormals::SameBits(mesh.faces[f].normal, expected.face[size_t(f)])) << f;
            }
            mesh.Free();
            ++meshes;
        }
        lib3ds_file_free(file);
    }
    EXPECT_GE(meshes, 7);
}

}  // namespace
