// The 3DS check on chunk trees built byte by byte, for the faults of lib3ds
// 1.3 that no model of the game's own shows: a gradient of more than three
// colours (lib3ds writes past a stack array), a second morph track in one
// node (lib3ds follows a pointer it never set), a chunk of length zero in a
// list (lib3ds steps on it for ever), keyframer nodes whose parents go round
// (lib3ds recurses without end). Each row reads: the file, sound or not.
#include <gtest/gtest.h>
#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/mesh.h>
#include <lib3ds/node.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "Scene3DSCheck.h"

namespace {

using Bytes = std::vector<unsigned char>;

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes Word(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8)}; }
Bytes Dword(uint32_t v) { return Word(v & 0xFFFF) + Word(v >> 16); }
Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Name(const std::string& s) {
    Bytes b(s.begin(), s.end());
    b.push_back(0);
    return b;
}
Bytes Chunk(uint32_t id, const Bytes& payload) { return Word(id) + Dword(uint32_t(payload.size() + 6)) + payload; }

Bytes Main(const Bytes& editor, const Bytes& keyframer = {}) {
    return Chunk(0x4D4D, Chunk(0x3D3D, editor) + (keyframer.empty() ? Bytes{} : Chunk(0xB000, keyframer)));
}

// A named triangle: three points, one face naming points a, b, c.
Bytes Triangle(uint32_t a = 0, uint32_t b = 1, uint32_t c = 2) {
    const Bytes points = Chunk(0x4110, Word(3) + Zeros(36));
    const Bytes faces = Chunk(0x4120, Word(1) + Word(a) + Word(b) + Word(c) + Word(0));
    return Chunk(0x4000, Name("TRI") + Chunk(0x4100, points + faces));
}

Bytes Gradient(int colours) {
    Bytes children;
    for (int i = 0; i < colours; ++i) children = children + Chunk(0x0010, Zeros(12));
    return Chunk(0x1300, Zeros(4) + children);
}

// A track of `keys` keys (one by default) with no tcb fields, each holding
// valueBytes of value.
Bytes Track(uint32_t id, size_t valueBytes, uint32_t keys = 1) {
    return Chunk(id, Zeros(10) + Dword(keys) + Zeros(size_t(keys) * (6 + valueBytes)));
}
Bytes MorphTrack() { return Chunk(0xB026, Zeros(10) + Dword(1) + Zeros(6) + Name("TRI")); }

Bytes ObjectNode(uint32_t id, uint32_t parent, const Bytes& tracks = {}) {
    return Chunk(0xB002, Chunk(0xB030, Word(id)) + Chunk(0xB010, Name("TRI") + Zeros(4) + Word(parent)) + tracks);
}

Bytes NamedTriangle(const std::string& name) {
    const Bytes points = Chunk(0x4110, Word(3) + Zeros(36));
    const Bytes faces = Chunk(0x4120, Word(1) + Word(0) + Word(1) + Word(2) + Word(0));
    return Chunk(0x4000, Name(name) + Chunk(0x4100, points + faces));
}

// A node of the given tag; id 65536 leaves out the node-id chunk.
Bytes NamedNode(uint32_t tag, uint32_t id, uint32_t parent, const std::string& name) {
    const Bytes idChunk = id > 65535 ? Bytes{} : Chunk(0xB030, Word(id));
    return Chunk(tag, idChunk + Chunk(0xB010, Name(name) + Zeros(4) + Word(parent)));
}

// lib3ds's own reading of bytes in memory, for comparison.
struct Stream {
    const Bytes* bytes;
    size_t pos;
};
Lib3dsBool NoError(void*) { return LIB3DS_FALSE; }
long Seek(void* self, long offset, Lib3dsIoSeek origin) {
    Stream* s = static_cast<Stream*>(self);
    const long base = origin == LIB3DS_SEEK_SET ? 0 : origin == LIB3DS_SEEK_CUR ? long(s->pos) : long(s->bytes->size());
    s->pos = size_t(base + offset);
    return 0;
}
long Tell(void* self) { return long(static_cast<Stream*>(self)->pos); }
size_t ReadBytes(void* self, void* buffer, size_t size) {
    Stream* s = static_cast<Stream*>(self);
    if (s->pos >= s->bytes->size()) return 0;
    const size_t n = std::min(size, s->bytes->size() - s->pos);
    std::memcpy(buffer, s->bytes->data() + s->pos, n);
    s->pos += n;
    return n;
}
size_t NoWrite(void*, const void*, size_t) { return 0; }

Lib3dsFile* Lib3dsReading(const Bytes& bytes) {
    Stream stream{&bytes, 0};
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsIo* io = lib3ds_io_new(&stream, NoError, Seek, Tell, ReadBytes, NoWrite);
    const bool read = lib3ds_file_read(file, io) != LIB3DS_FALSE;
    lib3ds_io_free(io);
    if (read) return file;
    lib3ds_file_free(file);
    return nullptr;
}

std::string Tree(const Lib3dsNode* node) {
    std::string text;
    for (; node; node = node->next) {
        text += "(" + std::string(node->name) + "#" + std::to_string(node->node_id) + ":" + std::to_string(node->type) +
                "^" + (node->parent ? std::to_string(node->parent->node_id) : "-") + Tree(node->childs) + ")";
    }
    return text;
}

template <typename Record> std::string Names(const Record* record) {
    std::string text;
    for (; record; record = record->next) text += std::string(record->name) + ",";
    return text;
}

Bytes Repeated(const Bytes& chunk, int times) {
    Bytes all;
    for (int i = 0; i < times; ++i) all.insert(all.end(), chunk.begin(), chunk.end());
    return all;
}

// `count` object nodes numbered from 0, node i under parentOf(i).
template <typename Parent> Bytes Nodes(int count, Parent parentOf) {
    Bytes all;
    for (int i = 0; i < count; ++i) {
        const Bytes node = ObjectNode(uint32_t(i), parentOf(i));
        all.insert(all.end(), node.begin(), node.end());
    }
    return all;
}
uint32_t Root(int) { return 65535; }
uint32_t UnderTheOneBefore(int i) { return i == 0 ? 65535 : uint32_t(i - 1); }

struct Row {
    const char* what;
    Bytes file;
    int sound;
};

}  // namespace

TEST(Check3dsChunks, RefusesWhatLib3dsWouldMishandle) {
    const Row rows[] = {
        {"a triangle", Main(Triangle()), 1},
        {"a face naming a fourth point of three", Main(Triangle(0, 1, 3)), 0},
        {"a gradient of three colours", Main(Gradient(3)), 1},
        {"a gradient of four colours", Main(Gradient(4)), 0},
        {"an unknown chunk of length zero", Main(Word(0x1234) + Dword(0) + Triangle()), 0},
        {"an unknown chunk running past its parent", Main(Word(0x1234) + Dword(100)), 0},
        {"one morph track", Main(Triangle(), ObjectNode(0, 65535, MorphTrack())), 1},
        {"two morph tracks in one node", Main(Triangle(), ObjectNode(0, 65535, MorphTrack() + MorphTrack())), 0},
        {"position, rotation and scale tracks",
         Main(Triangle(), ObjectNode(0, 65535, Track(0xB020, 12) + Track(0xB021, 16) + Track(0xB022, 12))), 1},
        {"a rotation key cut short", Main(Triangle(), ObjectNode(0, 65535, Track(0xB021, 12))), 0},
        {"a child under its parent", Main(Triangle(), ObjectNode(0, 65535) + ObjectNode(1, 0)), 1},
        {"a node without a header (parent 0) as node 0", Main(Triangle(), Chunk(0xB002, Chunk(0xB030, Word(0)))), 0},
        {"two nodes each the other's parent", Main(Triangle(), ObjectNode(0, 1) + ObjectNode(1, 0)), 0},
        {"two nodes with one id", Main(Triangle(), ObjectNode(0, 65535) + ObjectNode(0, 65535)), 0},
        {"a name of 64 characters", Main(Chunk(0x4000, Name(std::string(64, 'N')) + Chunk(0x4100, {}))), 0},
        {"a name of 63 characters", Main(Chunk(0x4000, Name(std::string(63, 'N')) + Chunk(0x4100, {}))), 1},
        {"4,096 objects of one name", Main(Repeated(NamedTriangle("same"), 4096)), 1},
        {"32,768 keyframer nodes", Main(Triangle(), Nodes(32768, Root)), 1},
        {"32,769 keyframer nodes", Main(Triangle(), Nodes(32769, Root)), 0},
        {"a chain of 32,768 nodes", Main(Triangle(), Nodes(32768, UnderTheOneBefore)), 1},
        {"a star of 32,767 nodes under one", Main(Triangle(), Nodes(32768, [](int i) { return i == 0 ? 65535u : 0u; })),
         1},
        {"a chain of 32,768 nodes whose first is under its last",
         Main(Triangle(), Nodes(32768, [](int i) { return uint32_t(i == 0 ? 32767 : i - 1); })), 0},
        {"a node under itself at the end of a chain",
         Main(Triangle(), Nodes(32768, [](int i) { return uint32_t(i == 32767 ? 32767 : UnderTheOneBefore(i)); })), 0},
        {"a track of 4,096 keys", Main(Triangle(), ObjectNode(0, 65535, Track(0xB020, 12, 4096))), 1},
        {"a track of 4,097 keys", Main(Triangle(), ObjectNode(0, 65535, Track(0xB020, 12, 4097))), 0},
        // lib3ds adds a repeated track's keys to the same list.
        {"two position tracks of 2,048 keys in one node",
         Main(Triangle(), ObjectNode(0, 65535, Track(0xB020, 12, 2048) + Track(0xB020, 12, 2048))), 1},
        {"position tracks of 2,048 and 2,049 keys in one node",
         Main(Triangle(), ObjectNode(0, 65535, Track(0xB020, 12, 2048) + Track(0xB020, 12, 2049))), 0},
        {"position and scale tracks of 4,096 keys each in one node",
         Main(Triangle(), ObjectNode(0, 65535, Track(0xB020, 12, 4096) + Track(0xB022, 12, 4096))), 1},
        {"two nodes of a position track of 4,096 keys each",
         Main(Triangle(),
              ObjectNode(0, 65535, Track(0xB020, 12, 4096)) + ObjectNode(1, 65535, Track(0xB020, 12, 4096))),
         1},
        {"not a 3DS file", Chunk(0x1234, Zeros(10)), 0},
        {"nothing", {}, 0},
    };
    for (const Row& row : rows) {
        std::string reason;
        const int verdict = Check3dsChunks(row.file.data(), row.file.size(), &reason);
        EXPECT_EQ(verdict, row.sound) << row.what << ": " << reason;
        // A file wrongly passed would send lib3ds where the check guards it from
        // (for ever round a repeated node id, for one).
        if (verdict != row.sound) continue;
        Lib3dsFile* file = Read3dsFromMemory(row.file.data(), row.file.size());
        EXPECT_EQ(file != nullptr, row.sound == 1) << row.what;
        if (file) lib3ds_file_free(file);
    }
}

TEST(Read3dsFromMemory, GivesLib3dsReadingOfTheCheckedBytes) {
    const Bytes bytes = Main(Triangle(2, 1, 0));
    Lib3dsFile* file = Read3dsFromMemory(bytes.data(), bytes.size());
    ASSERT_NE(file, nullptr);
    Lib3dsMesh* mesh = lib3ds_file_mesh_by_name(file, "TRI");
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->points, 3u);
    ASSERT_EQ(mesh->faces, 1u);
    EXPECT_EQ(mesh->faceL[0].points[0], 2);
    EXPECT_EQ(mesh->faceL[0].points[2], 0);
    lib3ds_file_free(file);
}

// The lists and the node tree lib3ds itself builds from the same bytes:
// meshes in name order, equal names in the file's order; each node under
// the node its header names, whether that comes before or after it; nodes
// of every tag, one without a node-id chunk.
TEST(Read3dsFromMemory, BuildsTheListsAndTreeLib3dsBuilds) {
    const Bytes bytes = Main(NamedTriangle("m") + NamedTriangle("b") + Chunk(0x4000, Name("b") + Chunk(0x4100, {})) +
                                 NamedTriangle("z") + NamedTriangle("a") + NamedTriangle("b"),
                             NamedNode(0xB002, 7, 3, "kid") + NamedNode(0xB002, 3, 65535, "m") +
                                 NamedNode(0xB002, 19, 3, "b") + NamedNode(0xB002, 4, 65535, "b") +
                                 NamedNode(0xB003, 5, 65535, "cam") + NamedNode(0xB004, 6, 5, "cam") +
                                 NamedNode(0xB005, 8, 65535, "lamp") + NamedNode(0xB006, 10, 8, "lamp") +
                                 NamedNode(0xB007, 11, 65535, "spot") + NamedNode(0xB001, 65536, 65535, "$AMBIENT$") +
                                 NamedNode(0xB002, 12, 7, "a") + NamedNode(0xB002, 13, 99, "orphan"));
    Lib3dsFile* expected = Lib3dsReading(bytes);
    std::string reason;
    Lib3dsFile* file = Read3dsFromMemory(bytes.data(), bytes.size(), &reason);
    ASSERT_NE(expected, nullptr);
    ASSERT_NE(file, nullptr) << reason;
    EXPECT_EQ(Names(file->meshes), Names(expected->meshes));
    EXPECT_EQ(Tree(file->nodes), Tree(expected->nodes));
    Lib3dsMesh* second = file->meshes->next;
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->points, 3u);  // the first "b" in the file, as lib3ds keeps it
    lib3ds_file_free(expected);
    lib3ds_file_free(file);
}

TEST(Load3dsFile, ReadsOnlyRegularFilesWithinTheLimit) {
    EXPECT_EQ(Load3dsFile("/nonexistent/model.3ds"), nullptr);
    EXPECT_EQ(Load3dsFile("."), nullptr);          // a folder
    EXPECT_EQ(Load3dsFile("/dev/zero"), nullptr);  // endless, not a regular file
    EXPECT_EQ(Load3dsFile(nullptr), nullptr);
}
