// The board's resources: what InitBoard loads and builds, where it stops
// when a file is missing, and what Free releases (twice, as at exit).
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "RecordingRoundRig.h"
#include "TextureContainer.h"

namespace {

// A fatal failure in SetUp makes googletest skip the test body, so a test here runs only once the
// board's files have been written.
class BoardResources : public RecordingRoundTest {
protected:
    void SetUp() override {
        RecordingRoundTest::SetUp();
        ASSERT_TRUE(roundassets::WriteBoardFiles());
    }

    // Returns the whole of game.log from the working directory, or an empty string when it cannot
    // be opened, so a missing log shows up as a failed comparison.
    static std::string ProgressLog() {
        std::ifstream in("game.log");
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Board& board = round.board;
};

TEST_F(BoardResources, LoadsEveryTextureTheModelAndBothQuads) {
    ASSERT_EQ(board.InitBoard(), 1);
    // k walks tileTextures in load order while a and b walk the 7 by 7 table. Only pairs with a <=
    // b own a face: 2-5 sits at table index 2 * 7 + 5 = 19 but is face 16, after seven faces for
    // 0, six for 1, and 2-2, 2-3 and 2-4.
    int k = 0;
    for (int a = 0; a <= 6; ++a) {
        for (int b = 0; b <= 6; ++b) {
            const int id = board.tileTextureByValues[a * 7 + b];
            // The mirrored cell, such as 5-2 at index 37, holds 0 and takes no face, so k must not
            // advance.
            if (a > b) {
                EXPECT_EQ(id, 0) << a << "-" << b;
                continue;
            }
            EXPECT_EQ(id, board.tileTextures[k]) << a << "-" << b;
            // Fatal, because the next check dereferences the looked-up texture.
            ASSERT_NE(engine->textures->Lookup(id), nullptr) << a << "-" << b;
            // Tile faces are made without a mip chain.
            EXPECT_EQ(engine->textures->Lookup(id)->mipmapped, 0) << a << "-" << b;
            ++k;
        }
    }
    EXPECT_EQ(k, 28);
    EXPECT_NE(engine->textures->Lookup(board.select1Texture), nullptr);
    EXPECT_NE(engine->textures->Lookup(board.select2Texture), nullptr);
    EXPECT_EQ(engine->GetVar("X"), 1) << "mip chains are on again for later textures";

    EXPECT_EQ(board.numberQuad.vertexCount, 4);
    EXPECT_EQ(board.numberQuad.indexCount, 6);
    EXPECT_EQ(board.selectionQuad.vertexCount, 4);
    // These sizes are asserted because element 0 is read just below.
    ASSERT_EQ(board.tileModel.models.size(), 1u);
    ASSERT_EQ(board.tileModel.materials.size(), 1u);
    EXPECT_NE(board.tileModel.models[0]->buffer.vertexBuffer, nullptr);

    // The whole log is compared, so a step that is added, dropped or moved fails here. The order
    // also explains the missing-file cases: selection textures, tile faces, quads, then the model.
    EXPECT_EQ(ProgressLog(),
              "Load Texture Select\nLoad Texture Select2\nLoad Texture Dominos\nCreate vertex buffer number\n"
              "Create vertex buffer selection\nLoad Domino object\nInit Board : Ok\n");
}

struct MissingFile {
    const char* file;
    int texturesLoaded;  // tile faces loaded before the stop
    bool quadsBuilt;
    const char* message;  // the board's own line on the error stream, "" for none
};

// A failing case names the missing file, not its bytes.
void PrintTo(const MissingFile& c, std::ostream* out) { *out << "without " << c.file; }

class BoardMissingFile : public BoardResources, public ::testing::WithParamInterface<MissingFile> {};

TEST_P(BoardMissingFile, StopsAtTheFirstMissingFile) {
    const MissingFile& c = GetParam();
    // The removal must succeed, or the case would run with every file in place.
    ASSERT_EQ(std::remove(c.file), 0) << c.file;
    ::testing::internal::CaptureStderr();
    const int result = board.InitBoard();
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(result, 0);
    int loaded = 0;
    // A slot still at -1 has had no face loaded into it.
    for (int id : board.tileTextures) loaded += id != -1 ? 1 : 0;
    EXPECT_EQ(loaded, c.texturesLoaded);
    EXPECT_EQ(board.numberQuad.vertexBuffer != nullptr, c.quadsBuilt);
    EXPECT_EQ(board.selectionQuad.vertexBuffer != nullptr, c.quadsBuilt);
    if (*c.message) {
        // The picture loader's own line comes first, then the board's.
        EXPECT_NE(errors.find(std::string("Texture not found : ") + c.file + "\n"), std::string::npos) << errors;
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    } else {
        EXPECT_EQ(errors.find("Impossible de lire"), std::string::npos) << errors;
    }
    // What was loaded is released by the next Free.
    const int kept = board.tileTextures[0];
    board.Free();
    // With no face loaded, slot 0 still holds -1 and there is no texture to look up.
    if (c.texturesLoaded > 0) {
        EXPECT_EQ(engine->textures->Lookup(kept), nullptr);
    }
}

// The counts follow the load order: the selection pictures come before any face, 2-5 has 7 + 6 + 3
// = 16 faces ahead of it, and 6-6 is the last of 28. Only the model is read after the quads are
// built.
INSTANTIATE_TEST_SUITE_P(
    Files, BoardMissingFile,
    ::testing::Values(MissingFile{"data/gfx/2d/select1.png", 0, false, "Impossible de lire data/gfx/2d/select1.png\n"},
                      MissingFile{"data/gfx/2d/select2.png", 0, false, "Impossible de lire data/gfx/2d/select2.png\n"},
                      MissingFile{"data/gfx/3d/0-0.png", 0, false, "Impossible de lire data/gfx/3d/0-0.png\n"},
                      MissingFile{"data/gfx/3d/2-5.png", 16, false, "Impossible de lire data/gfx/3d/2-5.png\n"},
                      MissingFile{"data/gfx/3d/6-6.png", 27, false, "Impossible de lire data/gfx/3d/6-6.png\n"},
                      MissingFile{"data/gfx/3d/domino.3ds", 28, true, ""}));

TEST_F(BoardResources, FreeReleasesEverythingAndASecondFreeDoesNoHarm) {
    ASSERT_EQ(board.InitBoard(), 1);
    LayOnBoard(round, 2, 5, 10, 10, 0);
    const size_t ends = board.openEnds.size();
    // With no open ends to start with, the later check that Free keeps them would prove nothing.
    ASSERT_GT(ends, 0u);
    const int faces[3] = {board.tileTextures[0], board.tileTextures[27], board.select2Texture};
    // Read before the draw, which puts a tile face in this field; afterwards the model's own
    // texture id could not be found here.
    const int modelTexture = board.tileModel.materials[0]->texture;
    // A draw leaves a tile face in the model's material.
    board.DrawDominoes(0);

    board.Free();
    for (int id : faces) EXPECT_EQ(engine->textures->Lookup(id), nullptr) << id;
    EXPECT_EQ(engine->textures->Lookup(modelTexture), nullptr) << "the model's own face texture";
    // The zero count catches any texture the sampled ids miss.
    EXPECT_EQ(engine->textures->count, 0);
    EXPECT_TRUE(board.tileModel.models.empty());
    EXPECT_EQ(board.numberQuad.vertexBuffer, nullptr);
    EXPECT_TRUE(board.placed.empty());
    EXPECT_EQ(board.openEnds.size(), ends) << "only ClearLists and Reset empty the open ends";

    // A texture made after the first Free may take a freed slot: the second
    // Free must leave it alone.
    const unsigned char pixel[4] = {1, 2, 3, 255};
    const TextureId later = engine->CreateTexture(1, pixel, 1, 0);
    board.Free();
    EXPECT_NE(engine->textures->Lookup(later), nullptr);
}

// The ids are arbitrary values that Free must leave as they are when the board has no engine to
// release them through.
TEST_F(BoardResources, FreeWithoutAnEngineKeepsTheIds) {
    Board unset;
    unset.select1Texture = 3;
    unset.tileTextures[5] = 7;
    unset.Free();
    EXPECT_EQ(unset.select1Texture, 3);
    EXPECT_EQ(unset.tileTextures[5], 7);
    EXPECT_EQ(unset.InitBoard(), 0) << "no engine, nothing to load with";
}

}  // namespace
