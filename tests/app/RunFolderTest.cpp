// What the asset generator wrote into the run folder, read back the way the
// game reads it: texts through the UTF-16 reader, models through lib3ds,
// pictures through SDL_image.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <lib3ds/file.h>
#include <lib3ds/light.h>
#include <lib3ds/material.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GameTexts.h"
#include "RunFolderCopy.h"
#include "PngImage.h"
#include "Settings.h"
#include "UnicodeFile.h"

namespace {

// The game runs in the run folder and names everything relative to it: each
// case reads a copy of its own.
class RunFolder : public testing::Test {
protected:
    void SetUp() override { owntemp::EnterRunFolderCopy(); }
};

std::u16string Line(int n) { return std::u16string(GameTextLine(n).Text(), GameTextLine(n).length); }

TEST_F(RunFolder, InterfaceTextsHoldFortyOneLinesInEachLanguage) {
    for (const char* language : {"en", "fr"}) {
        std::strcpy(Lang, language);
        ASSERT_EQ(LoadTexts(), 1) << language;
        for (int line = 1; line <= kGameTextLines; ++line)
            EXPECT_GT(GameTextLine(line).length, 0u) << language << " line " << line;
        // Line 1 is the stem of the default names, "Player 1" and "Player 2".
        char16_t name[kNameUnits + 1];
        DefaultPlayerName(2, name);
        EXPECT_EQ(name[std::char_traits<char16_t>::length(name) - 1], u'2');
        EXPECT_LE(GameTextLine(kTextNameStem).length, kNameUnits - 1) << language;
    }
    EXPECT_EQ(Line(1), u"Joueur ");
    EXPECT_EQ(Line(11), u"Passer");
    EXPECT_EQ(Line(14), u"Partie bloquée");
    std::strcpy(Lang, "en");
}

TEST_F(RunFolder, CreditsAreUtf16Lines) {
    for (const char* path : {"data/credit_en.txt", "data/credit_fr.txt"}) {
        UnicodeFile file;
        ASSERT_EQ(file.Open(path, UnicodeFile::kRead), 1) << path;
        UnicodeText line;
        int lines = 0, titles = 0;
        while (file.ReadLine(line)) {
            ++lines;
            titles += line.length > 1 && line.text[0] == u'*';
        }
        EXPECT_GT(lines, 10) << path;
        EXPECT_GT(titles, 3) << path;
    }
}

struct LoadedModel {
    explicit LoadedModel(const char* name) : file(lib3ds_file_load((std::string("data/gfx/3d/") + name).c_str())) {}
    ~LoadedModel() {
        if (file) lib3ds_file_free(file);
    }
    std::vector<Lib3dsNode*> Nodes(Lib3dsNodeTypes type) const {
        std::vector<Lib3dsNode*> nodes;
        for (Lib3dsNode* node = file->nodes; node; node = node->next)
            if (node->type == type) nodes.push_back(node);
        return nodes;
    }
    // The material the game's loader gives an object: its first face's.
    Lib3dsMaterial* MaterialOf(const char* object) const {
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, object);
        if (!mesh || mesh->faces == 0) return nullptr;
        return lib3ds_file_material_by_name(file, mesh->faceL[0].material);
    }
    Lib3dsFile* file;
};

// Every object node names a mesh with faces, a texture coordinate per point
// and a material whose picture exists: the game's loader fails otherwise.
void ExpectLoadable(const LoadedModel& model, const char* name) {
    ASSERT_NE(model.file, nullptr) << name;
    const std::vector<Lib3dsNode*> objects = model.Nodes(LIB3DS_OBJECT_NODE);
    ASSERT_FALSE(objects.empty()) << name;
    for (Lib3dsNode* node : objects) {
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(model.file, node->name);
        ASSERT_NE(mesh, nullptr) << name << " " << node->name;
        EXPECT_GT(mesh->faces, 0u);
        EXPECT_EQ(mesh->texels, mesh->points) << node->name;
        for (Lib3dsDword f = 0; f < mesh->faces; ++f)
            for (int k = 0; k < 3; ++k) ASSERT_LT(mesh->faceL[f].points[k], mesh->points) << node->name;
        Lib3dsMaterial* material = model.MaterialOf(node->name);
        ASSERT_NE(material, nullptr) << node->name;
        EXPECT_FALSE(material->self_illum) << material->name;
        const std::string picture = std::string("data/gfx/3d/") + material->texture1_map.name;
        EXPECT_TRUE(std::filesystem::is_regular_file(picture)) << picture;
    }
}

TEST_F(RunFolder, TheTileModelFitsTheBoardsFootprint) {
    LoadedModel model("domino.3ds");
    ExpectLoadable(model, "domino.3ds");
    Lib3dsMaterial* material = model.MaterialOf(model.Nodes(LIB3DS_OBJECT_NODE)[0]->name);
    ASSERT_NE(material, nullptr);
    EXPECT_STREQ(material->texture1_map.name, "0-0.png");

    // In the game's frame (the file's (x, y, z) is its (x, z, -y)): the first
    // half centred on the origin, the second one unit along +x, on y = 0.
    float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
    for (Lib3dsMesh* mesh = model.file->meshes; mesh; mesh = mesh->next)
        for (Lib3dsDword i = 0; i < mesh->points; ++i) {
            const float* p = mesh->pointL[i].pos;
            const float game[3] = {p[0], p[2], -p[1]};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], game[k]);
                high[k] = std::max(high[k], game[k]);
            }
        }
    const float expectedLow[3] = {-0.5f, 0.0f, -0.5f}, expectedHigh[3] = {1.5f, 0.42f, 0.5f};
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(low[k], expectedLow[k], 1e-5f) << "axis " << k;
        EXPECT_NEAR(high[k], expectedHigh[k], 1e-5f) << "axis " << k;
    }
}

TEST_F(RunFolder, TheTableLeadsWithItsFeltAndTheRoomHasItsLamp) {
    LoadedModel table("table.3ds");
    ExpectLoadable(table, "table.3ds");
    // The round's reflection changes the table's first material: the felt.
    const std::vector<Lib3dsNode*> tableObjects = table.Nodes(LIB3DS_OBJECT_NODE);
    ASSERT_FALSE(tableObjects.empty());
    EXPECT_STREQ(tableObjects[0]->name, "TableFelt");
    EXPECT_STREQ(table.MaterialOf(tableObjects[0]->name)->texture1_map.name, "felt.png");
    EXPECT_TRUE(table.Nodes(LIB3DS_LIGHT_NODE).empty());

    LoadedModel room("background.3ds");
    ExpectLoadable(room, "background.3ds");
    const std::vector<Lib3dsNode*> lights = room.Nodes(LIB3DS_LIGHT_NODE);
    ASSERT_EQ(lights.size(), 1u);
    Lib3dsLight* lamp = nullptr;
    for (Lib3dsLight* light = room.file->lights; light; light = light->next)
        if (std::strcmp(light->name, lights[0]->name) == 0) lamp = light;
    ASSERT_NE(lamp, nullptr);
    // High above the table (the file's z is the game's height).
    EXPECT_GT(lamp->position[2], 20.0f);
    EXPECT_GT(lamp->color[0] + lamp->color[1] + lamp->color[2], 1.0f);
}

// The round draws the room after the table, so that the table's depth hides
// most of the room before it is shaded. That frame equals the one drawn
// room first only while no face of the room reaches the table's own span:
// each lies wholly below the table's lowest point or wholly beside it.
TEST_F(RunFolder, EveryFaceOfTheRoomLiesBelowTheTableOrBesideIt) {
    // A point of a file in the game's frame: the file's (x, y, z) is the
    // game's (x, z, -y), and the game lowers the room by 0.5.
    struct Box {
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        void Add(const float* p, float lift) {
            const float game[3] = {p[0], p[2] + lift, -p[1]};
            for (int k = 0; k < 3; ++k) {
                low[k] = std::min(low[k], game[k]);
                high[k] = std::max(high[k], game[k]);
            }
        }
    };
    LoadedModel table("table.3ds");
    ASSERT_NE(table.file, nullptr);
    Box tableBox;
    for (Lib3dsMesh* mesh = table.file->meshes; mesh; mesh = mesh->next)
        for (Lib3dsDword i = 0; i < mesh->points; ++i) tableBox.Add(mesh->pointL[i].pos, 0.0f);

    LoadedModel room("background.3ds");
    ASSERT_NE(room.file, nullptr);
    int faces = 0;
    for (Lib3dsMesh* mesh = room.file->meshes; mesh; mesh = mesh->next)
        for (Lib3dsDword f = 0; f < mesh->faces; ++f) {
            Box face;
            for (int k = 0; k < 3; ++k) face.Add(mesh->pointL[mesh->faceL[f].points[k]].pos, -0.5f);
            const bool below = face.high[1] < tableBox.low[1];
            const bool beside = face.high[0] < tableBox.low[0] || face.low[0] > tableBox.high[0] ||
                                face.high[2] < tableBox.low[2] || face.low[2] > tableBox.high[2];
            EXPECT_TRUE(below || beside) << mesh->name << " face " << f << " reaches y " << face.high[1]
                                         << ", the table's lowest point is at " << tableBox.low[1];
            ++faces;
        }
    EXPECT_GT(faces, 0);
}

struct Picture {
    const char* path;
    bool square;  // the game's texture loader reads a square of the width
};

class RunFolderPictures : public RunFolder {
protected:
    static SDL_Surface* Load(const std::string& path) { return IMG_Load(path.c_str()); }
};

TEST_F(RunFolderPictures, EveryPictureDecodesAsTheGameLoadsIt) {
    std::vector<Picture> pictures = {
        {"data/gfx/2d/pointeur.png", true},  {"data/gfx/2d/select1.png", true},   {"data/gfx/2d/select2.png", true},
        {"data/gfx/2d/logo1_en.png", false}, {"data/gfx/2d/logo1_fr.png", false}, {"data/gfx/logo/env.png", true},
        {"data/gfx/logo/env1.png", true},    {"data/gfx/logo/env2.png", true},    {"data/gfx/logo/light.png", true},
        {"data/gfx/3d/felt.png", true},      {"data/gfx/3d/wood.png", true},      {"data/gfx/3d/floor.png", true},
        {"data/gfx/3d/wall.png", true},
    };
    std::vector<std::string> faces;
    for (int a = 0; a <= 6; ++a)
        for (int b = a; b <= 6; ++b)
            faces.push_back("data/gfx/3d/" + std::to_string(a) + "-" + std::to_string(b) + ".png");
    for (const std::string& face : faces) pictures.push_back({face.c_str(), true});
    EXPECT_EQ(faces.size(), 28u);

    for (const Picture& picture : pictures) {
        SDL_Surface* surface = Load(picture.path);
        ASSERT_NE(surface, nullptr) << picture.path << ": " << IMG_GetError();
        const int bytes = surface->format->BytesPerPixel;
        EXPECT_TRUE(bytes == 3 || bytes == 4) << picture.path;
        if (picture.square) {
            EXPECT_EQ(surface->w, surface->h) << picture.path;
        }
        SDL_FreeSurface(surface);
    }
    for (const char* language : {"en", "fr"}) {
        SDL_Surface* splash = Load(std::string("data/gfx/2d/logo1_") + language + ".png");
        ASSERT_NE(splash, nullptr) << language;
        EXPECT_EQ(splash->w, 800);
        EXPECT_EQ(splash->h, 600);
        SDL_FreeSurface(splash);
    }
}

// The brightness (R + G + B) of a picture's pixel.
int Brightness(SDL_Surface* surface, int x, int y) {
    const Uint8* p =
        static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * surface->format->BytesPerPixel;
    Uint8 r, g, b;
    Uint32 pixel = 0;
    std::memcpy(&pixel, p, surface->format->BytesPerPixel);
    SDL_GetRGB(pixel, surface->format, &r, &g, &b);
    return r + g + b;
}

TEST_F(RunFolderPictures, TileFacesShowTheirValuesOnIvory) {
    // Each half is a 128-pixel square of the face's upper half: a pip lies on
    // its centre for odd values only, on its quarter points from 2 up.
    for (int a = 0; a <= 6; ++a)
        for (int b = a; b <= 6; ++b) {
            const std::string path = "data/gfx/3d/" + std::to_string(a) + "-" + std::to_string(b) + ".png";
            SDL_Surface* face = Load(path);
            ASSERT_NE(face, nullptr) << path;
            ASSERT_EQ(face->w, 256);
            const int values[2] = {a, b};
            for (int half = 0; half < 2; ++half) {
                const int x0 = half * 128, v = values[half];
                EXPECT_EQ(Brightness(face, x0 + 64, 64) < 200, v % 2 == 1) << path << " half " << half;
                EXPECT_EQ(Brightness(face, x0 + 32, 32) < 200, v >= 2) << path << " half " << half;
                EXPECT_EQ(Brightness(face, x0 + 64, 32) < 200, v == 6) << path << " half " << half;
            }
            // The plain patch that the sides and bevels take.
            EXPECT_GT(Brightness(face, 128, 192), 600) << path;
            SDL_FreeSurface(face);
        }
}

TEST_F(RunFolderPictures, ThePointerIsOpaqueOnlyWhereItIsDrawn) {
    SDL_Surface* pointer = Load("data/gfx/2d/pointeur.png");
    ASSERT_NE(pointer, nullptr);
    ASSERT_EQ(pointer->format->BytesPerPixel, 4);
    auto alpha = [pointer](int x, int y) {
        Uint32 pixel;
        std::memcpy(&pixel, static_cast<const Uint8*>(pointer->pixels) + y * pointer->pitch + x * 4, 4);
        Uint8 r, g, b, a;
        SDL_GetRGBA(pixel, pointer->format, &r, &g, &b, &a);
        return a;
    };
    EXPECT_GT(alpha(2, 3), 200);  // the tip, at the top-left corner
    EXPECT_EQ(alpha(30, 2), 0);   // beside the arrow
    EXPECT_EQ(alpha(30, 30), 0);
    SDL_FreeSurface(pointer);
}

TEST_F(RunFolder, MenuModelsLeadWithTheirObject) {
    // The menus' loader reads the first node only, and the texel of every point.
    for (const char* name : {"button.3ds", "title.3ds", "panel.3ds", "switch.3ds"}) {
        Lib3dsFile* file = lib3ds_file_load((std::string("data/gfx/menu/") + name).c_str());
        ASSERT_NE(file, nullptr) << name;
        ASSERT_NE(file->nodes, nullptr) << name;
        EXPECT_EQ(file->nodes->type, LIB3DS_OBJECT_NODE) << name;
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, file->nodes->name);
        ASSERT_NE(mesh, nullptr) << name;
        EXPECT_EQ(mesh->texels, mesh->points) << name;
        EXPECT_GE(mesh->faces, 12u) << name;
        lib3ds_file_free(file);
    }
}

TEST_F(RunFolder, MenuModelsArePlatesInTheScriptsUnitsFacingTheCamera) {
    // In the menus' frame (a file point (x, y, z) is their (x, z, -y), faces
    // wound the other way): centred in x and y, the front half a unit behind
    // the origin, so the model's front depth (largest z + 0.5) is 0; the
    // faces in that plane face +z and show u = 0 at the left, v = 0 on top.
    const struct {
        const char* name;
        float width, height;
    } plates[] = {{"button.3ds", 224, 48}, {"title.3ds", 512, 128}, {"panel.3ds", 512, 384}, {"switch.3ds", 48, 48}};
    for (const auto& plate : plates) {
        Lib3dsFile* file = lib3ds_file_load((std::string("data/gfx/menu/") + plate.name).c_str());
        ASSERT_NE(file, nullptr) << plate.name;
        Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, file->nodes->name);
        ASSERT_NE(mesh, nullptr) << plate.name;
        auto point = [&](unsigned i) {
            const float* p = mesh->pointL[i].pos;
            return std::array<float, 3>{p[0], p[2], -p[1]};
        };
        float low[3] = {1e9f, 1e9f, 1e9f}, high[3] = {-1e9f, -1e9f, -1e9f};
        for (unsigned i = 0; i < mesh->points; ++i)
            for (int a = 0; a < 3; ++a) {
                low[a] = std::min(low[a], point(i)[a]);
                high[a] = std::max(high[a], point(i)[a]);
            }
        EXPECT_FLOAT_EQ(low[0], -plate.width / 2) << plate.name;
        EXPECT_FLOAT_EQ(high[0], plate.width / 2) << plate.name;
        EXPECT_FLOAT_EQ(low[1], -plate.height / 2) << plate.name;
        EXPECT_FLOAT_EQ(high[1], plate.height / 2) << plate.name;
        EXPECT_FLOAT_EQ(high[2] + 0.5f, 0.0f) << plate.name;
        EXPECT_LT(low[2], high[2]) << plate.name;

        int frontFaces = 0;
        for (unsigned f = 0; f < mesh->faces; ++f) {
            const Lib3dsWord* k = mesh->faceL[f].points;
            const std::array<float, 3> a = point(k[0]), b = point(k[2]), c = point(k[1]);
            if (a[2] != high[2] || b[2] != high[2] || c[2] != high[2]) continue;
            ++frontFaces;
            // The loader's order a, b, c runs clockwise seen from +z, the
            // side the culling keeps: the cross product points to -z.
            const float cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
            EXPECT_LT(cross, 0.0f) << plate.name << " face " << f;
            for (Lib3dsWord i : {k[0], k[1], k[2]}) {
                const float u = mesh->texelL[i][0], v = 1.0f - mesh->texelL[i][1];
                EXPECT_FLOAT_EQ(u, point(i)[0] < 0 ? 0.0f : 1.0f) << plate.name;
                if (point(i)[1] > 0) {
                    EXPECT_FLOAT_EQ(v, 0.0f) << plate.name;
                }
            }
        }
        EXPECT_EQ(frontFaces, 2) << plate.name;
        lib3ds_file_free(file);
    }
}

TEST_F(RunFolder, MenuPlatesCarryTheirOwnAlpha) {
    // The menus read their pictures with the codec's reader and flag the
    // texture as blended only for RGBA files: a plate's band is opaque, its
    // rounded corners and the rest of the picture clear.
    const struct {
        const char* path;
        int opaqueX, opaqueY, clearX, clearY;
    } cases[] = {
        {"data/gfx/menu/button.png", 128, 32, 128, 160},     {"data/gfx/menu/button_over.png", 20, 50, 0, 0},
        {"data/gfx/menu/button_press.png", 250, 32, 4, 100}, {"data/gfx/menu/title.png", 256, 100, 256, 300},
        {"data/gfx/menu/switch_on.png", 64, 64, 0, 0},       {"data/gfx/menu/panel.png", 128, 128, 0, 255},
    };
    for (const auto& c : cases) {
        PngImage image = {};
        LoadPng(c.path, &image, kPngAlphaDarkClear);
        ASSERT_NE(image.pixels, nullptr) << c.path;
        EXPECT_EQ(image.width, image.height) << c.path;
        EXPECT_EQ(image.hasAlpha, 1) << c.path;
        EXPECT_EQ(image.pixels[(c.opaqueY * image.width + c.opaqueX) * 4 + 3], 255) << c.path;
        EXPECT_EQ(image.pixels[(c.clearY * image.width + c.clearX) * 4 + 3], 0) << c.path;
        std::free(image.pixels);
    }
}

TEST_F(RunFolder, TheFontOpens) {
    ASSERT_EQ(TTF_Init(), 0);
    TTF_Font* font = TTF_OpenFont("data/gfx/font/vagron.ttf", 24);
    EXPECT_NE(font, nullptr);
    if (font) TTF_CloseFont(font);
    TTF_Quit();
    EXPECT_TRUE(std::filesystem::is_regular_file("html/ar01s04s03.html"));
}

// The help page the game opens and its French twin link to each other, and
// every page a link names is in the run folder beside them.
TEST_F(RunFolder, TheHelpPagesLinkToPagesThatAreThere) {
    const char* const pages[] = {"ar01s04s03.html", "ar01s04s03_fr.html"};
    for (const char* page : pages) {
        SCOPED_TRACE(page);
        std::ifstream in(std::filesystem::path("html") / page);
        ASSERT_TRUE(in.is_open());
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::vector<std::string> links;
        for (size_t at = text.find("href=\""); at != std::string::npos; at = text.find("href=\"", at + 1)) {
            const size_t start = at + 6, end = text.find('"', start);
            ASSERT_NE(end, std::string::npos);
            links.push_back(text.substr(start, end - start));
        }
        for (const std::string& link : links) {
            EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::path("html") / link)) << link;
        }
        const char* other = page == pages[0] ? pages[1] : pages[0];
        EXPECT_NE(std::find(links.begin(), links.end(), other), links.end()) << "no link to " << other;
    }
}

}  // namespace
