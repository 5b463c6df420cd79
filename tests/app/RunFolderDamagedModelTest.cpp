// The shipped models with bytes changed at chosen places, as a copied or
// half-written file may have them. Before the 3DS check, several of these
// made lib3ds write past its lists (a material group naming a face the list
// lacks) or read past them (a face naming a missing point, counts larger
// than their chunks); each must now give the check's reason and the line
// for a model that cannot be opened and build nothing, and every shipped
// model must still load.
#include <lib3ds/file.h>
#include <lib3ds/mesh.h>

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "Engine3D.h"
#include "GraphicBase.h"
#include "OwnTempFolder.h"
#include "RunFolderCopy.h"
#include "Scene3DS.h"
#include "Scene3DSCheck.h"

namespace {

const std::string kRun = owntemp::BuiltRunFolder().string();

using Bytes = std::vector<unsigned char>;

Bytes ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

uint32_t Word(const Bytes& b, size_t at) { return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8; }
uint32_t Dword(const Bytes& b, size_t at) { return Word(b, at) | Word(b, at + 2) << 16; }
void PutWord(Bytes& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void PutDword(Bytes& b, size_t at, uint32_t v) {
    PutWord(b, at, v & 0xFFFF);
    PutWord(b, at + 2, v >> 16);
}

// Where a container's sub-chunks start: after the fields the format puts
// before them (the object's name, the face list, a light's position).
size_t ChildrenStart(const Bytes& b, uint32_t id, size_t payload) {
    switch (id) {
    case 0x4000: {
        size_t at = payload;
        while (b[at] != 0) ++at;
        return at + 1;
    }
    case 0x4120:
        return payload + 2 + 8 * size_t(Word(b, payload));
    case 0x4600:
        return payload + 12;
    default:
        return payload;
    }
}

bool IsContainer(uint32_t id) {
    static const uint32_t kContainers[] = {0x4D4D, 0x3D3D, 0x4000, 0x4100, 0x4120, 0x4600, 0xAFFF,
                                           0xA200, 0xB000, 0xB001, 0xB002, 0xB003, 0xB004, 0xB005};
    for (uint32_t c : kContainers) {
        if (c == id) return true;
    }
    return false;
}

// The offset of the nth chunk with the id, in file order (0 when absent:
// offset 0 is the main chunk, never a chunk a case looks for).
size_t FindChunk(const Bytes& b, uint32_t wanted, int nth = 0) {
    std::vector<std::pair<size_t, size_t>> open{{0, b.size()}};
    while (!open.empty()) {
        auto [pos, end] = open.back();
        open.pop_back();
        std::vector<std::pair<size_t, size_t>> inside;
        while (pos + 6 <= end) {
            const uint32_t id = Word(b, pos);
            const size_t length = Dword(b, pos + 2);
            if (length < 6 || length > end - pos) break;
            if (id == wanted && pos != 0 && nth-- == 0) return pos;
            if (IsContainer(id)) inside.push_back({ChildrenStart(b, id, pos + 6), pos + length});
            pos += length;
        }
        open.insert(open.end(), inside.rbegin(), inside.rend());
    }
    return 0;
}

struct Damage {
    const char* model;
    const char* what;  // the sentence the case reads as
    void (*apply)(Bytes&);
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.model << ": " << damage.what; }

size_t Must(const Bytes& b, uint32_t id, int nth = 0) {
    const size_t at = FindChunk(b, id, nth);
    EXPECT_NE(at, 0u) << "no chunk 0x" << std::hex << id;
    return at;
}

const Damage kDamages[] = {
    {"table.3ds", "a material group naming a face past the face list",
     [](Bytes& b) {
         const size_t group = Must(b, 0x4130);
         size_t at = group + 6;
         while (b[at] != 0) ++at;
         PutWord(b, at + 3, 0xFFF0);  // the group's first face index
     }},
    {"table.3ds", "a point count larger than its chunk", [](Bytes& b) { PutWord(b, Must(b, 0x4110) + 6, 0xFFFF); }},
    {"table.3ds", "a face count larger than its chunk", [](Bytes& b) { PutWord(b, Must(b, 0x4120) + 6, 0xFFFF); }},
    {"table.3ds", "a face naming a point the mesh lacks", [](Bytes& b) { PutWord(b, Must(b, 0x4120) + 8, 0xFFFE); }},
    {"table.3ds", "a texture-coordinate count larger than its chunk",
     [](Bytes& b) { PutWord(b, Must(b, 0x4140) + 6, 0xFFFF); }},
    {"table.3ds", "a face count one above the faces its list holds",
     [](Bytes& b) {
         const size_t faces = Must(b, 0x4120);
         PutWord(b, faces + 6, Word(b, faces + 6) + 1);
     }},
    {"table.3ds", "twenty bytes of the face list overwritten",
     [](Bytes& b) {
         const size_t faces = Must(b, 0x4120);
         for (size_t i = 0; i < 20; ++i) b[faces + 8 + i] = 0xEE;
     }},
    {"domino.3ds", "an object chunk running past its parent",
     [](Bytes& b) { PutDword(b, Must(b, 0x4000) + 2, 0x7FFFFFF0); }},
    {"domino.3ds", "a main chunk running past the file", [](Bytes& b) { PutDword(b, 2, uint32_t(b.size()) + 100); }},
    {"domino.3ds", "a chunk of length zero", [](Bytes& b) { PutDword(b, Must(b, 0x4110) + 2, 0); }},
    {"domino.3ds", "a material name with no end in its chunk",
     [](Bytes& b) {
         const size_t name = Must(b, 0xA000);
         for (size_t at = name + 6; at < name + Dword(b, name + 2); ++at) b[at] = 'M';
     }},
    {"domino.3ds", "the file cut in the middle of its face list", [](Bytes& b) { b.resize(Must(b, 0x4120) + 12); }},
    {"background.3ds", "a keyframer node that is its own parent",
     [](Bytes& b) {
         const size_t node = Must(b, 0xB002);
         const uint32_t id = Word(b, Must(b, 0xB030) + 6);
         size_t header = Must(b, 0xB010);
         ASSERT_GT(header, node);
         size_t at = header + 6;
         while (b[at] != 0) ++at;
         PutWord(b, at + 5, id);
     }},
    {"background.3ds", "a track with more keys than its chunk holds",
     [](Bytes& b) { PutDword(b, Must(b, 0xB020) + 6 + 10, 1000); }},
    {"background.3ds", "two keyframer nodes with one id",
     [](Bytes& b) { PutWord(b, Must(b, 0xB030, 1) + 6, Word(b, Must(b, 0xB030, 0) + 6)); }},
};

// The damaged copy is written in the case's own folder, under the path the
// loaders look in; the shipped model is read from the run folder, which no
// case writes into.
class DamagedModel : public testing::TestWithParam<Damage> {
protected:
    void SetUp() override {
        owntemp::EnterTestFolder();
        std::filesystem::create_directories("data/gfx/3d");
    }
};

}  // namespace

TEST(ShippedModels, PassTheCheckAndLoad) {
    for (const char* path :
         {"data/gfx/3d/domino.3ds", "data/gfx/3d/table.3ds", "data/gfx/3d/background.3ds", "data/gfx/menu/button.3ds",
          "data/gfx/menu/panel.3ds", "data/gfx/menu/switch.3ds", "data/gfx/menu/title.3ds"}) {
        const Bytes bytes = ReadAll(kRun + "/" + path);
        ASSERT_FALSE(bytes.empty()) << path;
        std::string reason;
        EXPECT_EQ(Check3dsChunks(bytes.data(), bytes.size(), &reason), 1) << path << ": " << reason;
        Lib3dsFile* file = Load3dsFile((kRun + "/" + path).c_str());
        ASSERT_NE(file, nullptr) << path;
        EXPECT_NE(file->meshes, nullptr) << path;
        lib3ds_file_free(file);
    }
}

TEST_P(DamagedModel, GivesTheLineAndNoScene) {
    const Damage& damage = GetParam();
    Bytes bytes = ReadAll(kRun + "/data/gfx/3d/" + damage.model);
    ASSERT_FALSE(bytes.empty());
    damage.apply(bytes);
    std::string reason;
    EXPECT_EQ(Check3dsChunks(bytes.data(), bytes.size(), &reason), 0) << damage.what;
    EXPECT_EQ(Read3dsFromMemory(bytes.data(), bytes.size()), nullptr) << damage.what;

    const std::string name = std::string("damaged-") + damage.model;
    const std::string damagedPath = "data/gfx/3d/" + name;
    WriteAll(damagedPath, bytes);
    Scene3DS scene;
    testing::internal::CaptureStderr();
    EXPECT_EQ(scene.Load(name.c_str(), kSceneModels | kSceneLights | kSceneCameras), 0) << damage.what;
    // The check's reason first, then the loader's own line.
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              damagedPath + " : " + reason + ": not read\nCan't open 3DS file " + damagedPath + " \n")
        << damage.what;
    EXPECT_TRUE(scene.models.empty());
    EXPECT_TRUE(scene.lights.empty());
    EXPECT_TRUE(scene.materials.empty());
}

INSTANTIATE_TEST_SUITE_P(ShippedModels, DamagedModel, testing::ValuesIn(kDamages),
                         [](const testing::TestParamInfo<Damage>& info) {
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* c = info.param.what; *c; ++c) name += std::isalnum(*c) ? *c : '_';
                             return name;
                         });

// A menu model damaged the same way gives the check's reason, the menus'
// own line and no mesh.
TEST(DamagedMenuModel, GivesTheLineAndNoMesh) {
    owntemp::EnterTestFolder();
    std::filesystem::create_directories("data/gfx/menu");
    Bytes bytes = ReadAll(kRun + "/data/gfx/menu/button.3ds");
    ASSERT_FALSE(bytes.empty());
    PutWord(bytes, Must(bytes, 0x4120) + 6, 0xFFFF);
    const std::string path = "data/gfx/menu/damaged.3ds";
    WriteAll(path, bytes);
    GraphicBase graphic;
    testing::internal::CaptureStderr();
    EXPECT_EQ(graphic.LoadMesh(path.c_str()), 0);
    std::string reason;
    EXPECT_EQ(Check3dsChunks(bytes.data(), bytes.size(), &reason), 0);
    EXPECT_NE(reason.find(": face count does not fit its chunk"), std::string::npos) << reason;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              path + " : " + reason + ": not read\nCan't open 3DS file " + path + " \n");
    EXPECT_EQ(graphic.mesh, nullptr);
    EXPECT_EQ(GraphicBase::FindSharedMesh(path.c_str()), nullptr);
}
