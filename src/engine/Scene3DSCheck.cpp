#include "Scene3DSCheck.h"

#include <lib3ds/file.h>
#include <lib3ds/io.h>
#include <lib3ds/node.h>

#include <FileReport.h>
#include <RegularFile.h>

#include "StartWork.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Chunk ids, with lib3ds's names (lib3ds/chunk.h).
enum ChunkId : uint32_t {
    kM3dMagic = 0x4D4D,
    kMlibMagic = 0x3DAA,
    kCMagic = 0xC23D,
    kMdata = 0x3D3D,
    kKfdata = 0xB000,
    kColorF = 0x0010,
    kLinColorF = 0x0013,
    kBitMap = 0x1100,
    kSolidBgnd = 0x1200,
    kVGradient = 0x1300,
    kAmbientLight = 0x2100,
    kFog = 0x2200,
    kDistanceCue = 0x2300,
    kLayerFog = 0x2302,
    kDefaultView = 0x3000,
    kViewportLayout = 0x7001,
    kViewportData3 = 0x7012,
    kMatEntry = 0xAFFF,
    kMatName = 0xA000,
    kMatAmbient = 0xA010,
    kMatDiffuse = 0xA020,
    kMatSpecular = 0xA030,
    kMatShininess = 0xA040,
    kMatShin2Pct = 0xA041,
    kMatTransparency = 0xA050,
    kMatXpFall = 0xA052,
    kMatRefBlur = 0xA053,
    kMatSelfIlPct = 0xA084,
    kMatMapName = 0xA300,
    kNamedObject = 0x4000,
    kTriObject = 0x4100,
    kPointArray = 0x4110,
    kPointFlagArray = 0x4111,
    kFaceArray = 0x4120,
    kMeshMatGroup = 0x4130,
    kTexVerts = 0x4140,
    kSmoothGroup = 0x4150,
    kMeshBoxMap = 0x4190,
    kDirectLight = 0x4600,
    kSpotlight = 0x4610,
    kSpotProjector = 0x4653,
    kCamera = 0x4700,
    kKfHeader = 0xB00A,
    kAmbientNodeTag = 0xB001,
    kSpotlightNodeTag = 0xB007,
    kNodeHeader = 0xB010,
    kInstanceName = 0xB011,
    kNodeId = 0xB030,
    kPosTrack = 0xB020,
    kRotTrack = 0xB021,
    kSclTrack = 0xB022,
    kFovTrack = 0xB023,
    kRollTrack = 0xB024,
    kColTrack = 0xB025,
    kMorphTrack = 0xB026,
    kHotTrack = 0xB027,
    kFallTrack = 0xB028,
    kHideTrack = 0xB029,
};

constexpr size_t kChunkHeader = 6;  // id (word) and length (dword), little-endian
constexpr size_t kNameBuffer = 64;  // lib3ds's name fields, NUL included
constexpr size_t kKfNameBuffer = 13;
constexpr size_t kMorphNameBuffer = 11;
constexpr uint32_t kNoParent = 65535;      // LIB3DS_NO_PARENT
constexpr uint32_t kTcbFieldFlags = 0x1F;  // tension, continuity, bias, ease to, ease from

// The fixed fields lib3ds reads before a chunk's sub-chunks.
constexpr size_t kPointBytes = 12;
constexpr size_t kTexelBytes = 8;
constexpr size_t kFlagBytes = 2;
constexpr size_t kSmoothingBytes = 4;
constexpr size_t kCameraHead = 32;      // position, target, roll, lens
constexpr size_t kLightHead = 12;       // position
constexpr size_t kSpotlightHead = 20;   // target, hot spot, fall-off
constexpr size_t kAtmosphereHead = 16;  // four floats of fog or distance cue
constexpr size_t kGradientHead = 4;     // the middle colour's position
constexpr size_t kViewportLayoutHead = 14;
constexpr size_t kTrackHead = 14;    // flags, two unused dwords, key count
constexpr int kGradientColours = 3;  // lib3ds keeps three of each colour kind

// lib3ds inserts every mesh, material, node, key and view into a list that
// it walks from the start, so a file of many small entries costs time in
// the square of their number. Objects and nodes go through LinearReader,
// whose insertions stop at once but for objects of one name, which lib3ds
// still walks past; those walks, and the nodes' keys, come between the
// objects and nodes where the start's clock is asked, which bounds them.
// What it cannot cut is held by a count: the materials and views, which
// lib3ds reads before any object, and the keys of one kind in one node,
// which it inserts inside that node's read into one list, however many
// tracks of the kind the node holds (a track of 4,096 keys took 0.17 s, of
// 16,384 keys 4.3 s, lib3ds alone on this host loaded 4 times over; eight
// position tracks of 4,096 keys in one node, 1.3 s on a loaded host). The
// objects and nodes are held to what the game's memory bears: 32,768
// objects with their nodes take 70 MB at most to read, and each built
// object holds its buffers; node ids are 16-bit.
constexpr int kMaxListEntries = 4096;
constexpr int kMaxObjects = 32768;
constexpr uint32_t kMaxTrackKeys = 4096;

enum NodeType { kAmbientNode, kObjectNode, kCameraNode, kTargetNode, kLightNode, kSpotNode };

struct Span {
    size_t begin;
    size_t end;
};

class Cursor {
public:
    Cursor(const unsigned char* bytes, Span span) : bytes_(bytes), pos_(span.begin), end_(span.end) {}

    bool Word(uint32_t* value) {
        if (end_ - pos_ < 2) return false;
        *value = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8;
        pos_ += 2;
        return true;
    }
    bool Dword(uint32_t* value) {
        if (end_ - pos_ < 4) return false;
        *value = uint32_t(bytes_[pos_]) | uint32_t(bytes_[pos_ + 1]) << 8 | uint32_t(bytes_[pos_ + 2]) << 16 |
                 uint32_t(bytes_[pos_ + 3]) << 24;
        pos_ += 4;
        return true;
    }
    bool Skip(size_t count) {
        if (end_ - pos_ < count) return false;
        pos_ += count;
        return true;
    }
    // A string as lib3ds_io_read_string takes it: NUL-terminated, at most
    // buffer - 1 characters.
    bool String(size_t buffer) {
        for (size_t length = 0; pos_ < end_;) {
            if (bytes_[pos_++] == 0) return true;
            if (++length >= buffer) return false;
        }
        return false;
    }
    size_t pos() const { return pos_; }

private:
    const unsigned char* bytes_;
    size_t pos_;
    size_t end_;
};

struct NodeLink {
    uint32_t id;
    uint32_t parent;
};

using ChunkVisitor = std::function<bool(uint32_t id, Span payload)>;

class Checker {
public:
    Checker(const unsigned char* bytes, size_t size, ModelWork* work) : bytes_(bytes), size_(size), work_(work) {}

    bool Run();
    const std::string& reason() const { return reason_; }

private:
    bool Fail(size_t at, const char* what) {
        char text[160];
        std::snprintf(text, sizeof text, "byte %zu: %s", at, what);
        reason_ = text;
        return false;
    }
    uint32_t WordAt(size_t at) const { return uint32_t(bytes_[at]) | uint32_t(bytes_[at + 1]) << 8; }
    uint32_t DwordAt(size_t at) const { return WordAt(at) | WordAt(at + 2) << 16; }

    bool Children(size_t from, size_t end, const ChunkVisitor& visit);
    bool Framed(Span payload) {
        return Children(payload.begin, payload.end, [](uint32_t, Span) { return true; });
    }
    bool HeadThenChildren(Span payload, size_t head, const ChunkVisitor& visit);
    bool NamedString(Span payload, size_t buffer);
    bool Count(int* counter, size_t at, const char* what, int most = kMaxListEntries);

    bool Mdata(Span payload);
    bool Gradient(Span payload);
    bool Viewport(uint32_t id, Span payload);
    bool Material(Span payload);
    bool NamedObject(Span payload);
    bool Mesh(Span payload);
    bool FaceArray(Span payload, uint32_t* faces, uint32_t* largestIndex);
    bool Light(Span payload);
    bool Kfdata(Span payload);
    bool Node(NodeType type, Span payload, uint32_t defaultId);
    bool Track(uint32_t id, Span payload, size_t valueBytes, bool morph);
    bool NodeTree();

    // Whether the read is to stop before the step at `at` (ModelWork); the
    // check alone, which builds nothing, keeps no clock. A stop fails the
    // check there.
    bool Stopped(size_t at) { return work_ && work_->Stops() && !Fail(at, "stopped"); }

    const unsigned char* bytes_;
    size_t size_;
    ModelWork* work_;
    std::string reason_;
    int objects_ = 0;
    int materials_ = 0;
    std::vector<NodeLink> nodes_;
    // Each track kind's keys in the node in hand: lib3ds adds a repeated
    // track's keys to the one list of its kind.
    uint32_t nodeKeys_[kHideTrack - kPosTrack + 1] = {};
};

// Every chunk of a list lib3ds walks must hold its own header and stay
// inside its parent: lib3ds steps over a chunk by its length, so a length
// below the header's loops on one chunk for ever, and one past the parent
// has lib3ds read its neighbours' bytes as its own. A long list is one step
// of the read every kModelStepElements chunks.
bool Checker::Children(size_t from, size_t end, const ChunkVisitor& visit) {
    size_t pos = from;
    for (uint32_t listed = 1; pos < end; ++listed) {
        if (listed % kModelStepElements == 0 && Stopped(pos)) return false;
        if (end - pos < kChunkHeader) return Fail(pos, "chunk header cut short");
        const uint32_t id = WordAt(pos);
        const uint32_t length = DwordAt(pos + 2);
        if (length < kChunkHeader) return Fail(pos, "chunk length shorter than its header");
        if (length > end - pos) return Fail(pos, "chunk runs past its parent");
        if (!visit(id, Span{pos + kChunkHeader, pos + length})) return false;
        pos += length;
    }
    return true;
}

bool Checker::HeadThenChildren(Span payload, size_t head, const ChunkVisitor& visit) {
    Cursor cursor(bytes_, payload);
    if (!cursor.Skip(head)) return Fail(payload.begin, "fixed fields do not fit their chunk");
    return Children(cursor.pos(), payload.end, visit);
}

bool Checker::NamedString(Span payload, size_t buffer) {
    Cursor cursor(bytes_, payload);
    return cursor.String(buffer) || Fail(payload.begin, "name too long or not ended in its chunk");
}

bool Checker::Count(int* counter, size_t at, const char* what, int most) {
    return ++*counter <= most || Fail(at, what);
}

bool Checker::Run() {
    if (size_ < kChunkHeader) return Fail(0, "not a 3DS file");
    const uint32_t id = WordAt(0);
    const uint32_t length = DwordAt(2);
    if (length < kChunkHeader || length > size_) return Fail(0, "main chunk runs past the file");
    const Span payload{kChunkHeader, length};
    bool read = false;
    if (id == kMdata) {
        read = Mdata(payload);
    } else if (id == kM3dMagic || id == kMlibMagic || id == kCMagic) {
        read = Children(payload.begin, payload.end, [this](uint32_t child, Span span) {
            if (child == kMdata) return Mdata(span);
            if (child == kKfdata) return Kfdata(span);
            return true;
        });
    } else {
        return Fail(0, "not a 3DS file");
    }
    return read && NodeTree();
}

bool Checker::Mdata(Span payload) {
    return Children(payload.begin, payload.end, [this](uint32_t id, Span span) {
        switch (id) {
        case kAmbientLight:
        case kSolidBgnd:
            return Framed(span);
        case kBitMap:
            return NamedString(span, kNameBuffer);
        case kVGradient:
            return Gradient(span);
        case kFog:
        case kLayerFog:
        case kDistanceCue:
            return HeadThenChildren(span, kAtmosphereHead, [](uint32_t, Span) { return true; });
        case kViewportLayout:
        case kDefaultView:
            return Viewport(id, span);
        case kMatEntry:
            return Material(span);
        case kNamedObject:
            return NamedObject(span);
        default:
            return true;
        }
    });
}

// lib3ds keeps a gradient's colours in arrays of three of each kind and
// stores every one the chunk holds.
bool Checker::Gradient(Span payload) {
    int colours = 0;
    int linearColours = 0;
    return HeadThenChildren(payload, kGradientHead, [&](uint32_t id, Span span) {
        if (id == kColorF && ++colours > kGradientColours)
            return Fail(span.begin, "gradient holds more than three colours");
        if (id == kLinColorF && ++linearColours > kGradientColours)
            return Fail(span.begin, "gradient holds more than three colours");
        return true;
    });
}

bool Checker::Viewport(uint32_t id, Span payload) {
    if (id == kDefaultView) return Framed(payload);
    int views = 0;
    return HeadThenChildren(payload, kViewportLayoutHead, [&](uint32_t child, Span span) {
        return child != kViewportData3 || Count(&views, span.begin, "too many views");
    });
}

bool Checker::Material(Span payload) {
    if (!Count(&materials_, payload.begin, "too many materials")) return false;
    return Children(payload.begin, payload.end, [this](uint32_t id, Span span) {
        if (id == kMatName) return NamedString(span, kNameBuffer);
        // Colours, percentages and texture maps are read as lists of their own.
        static const uint32_t kColoursAndPercentages[] = {kMatAmbient,   kMatDiffuse,  kMatSpecular,
                                                          kMatShininess, kMatShin2Pct, kMatTransparency,
                                                          kMatXpFall,    kMatRefBlur,  kMatSelfIlPct};
        for (uint32_t list : kColoursAndPercentages) {
            if (id == list) return Framed(span);
        }
        // The texture and mask maps: TEXMAP, TEXMASK, TEX2MAP, TEX2MASK, OPACMAP,
        // OPACMASK, BUMPMAP, BUMPMASK, SPECMAP, SPECMASK, SHINMAP, SHINMASK,
        // SELFIMAP, SELFIMASK, REFLMAP, REFLMASK.
        static const uint32_t kMaps[] = {0xA200, 0xA33E, 0xA33A, 0xA340, 0xA210, 0xA342, 0xA230, 0xA344,
                                         0xA204, 0xA348, 0xA33C, 0xA346, 0xA33D, 0xA34A, 0xA220, 0xA34C};
        for (uint32_t map : kMaps) {
            if (id == map) {
                return Children(span.begin, span.end, [this](uint32_t child, Span field) {
                    return child != kMatMapName || NamedString(field, kNameBuffer);
                });
            }
        }
        return true;
    });
}

bool Checker::NamedObject(Span payload) {
    Cursor cursor(bytes_, payload);
    if (Stopped(payload.begin)) return false;
    if (!cursor.String(kNameBuffer)) return Fail(payload.begin, "object name too long or not ended in its chunk");
    return Children(cursor.pos(), payload.end, [this](uint32_t id, Span span) {
        switch (id) {
        case kTriObject:
            return Count(&objects_, span.begin, "too many objects", kMaxObjects) && Mesh(span);
        case kCamera:
            return Count(&objects_, span.begin, "too many objects", kMaxObjects) &&
                   HeadThenChildren(span, kCameraHead, [](uint32_t, Span) { return true; });
        case kDirectLight:
            return Count(&objects_, span.begin, "too many objects", kMaxObjects) && Light(span);
        default:
            return true;
        }
    });
}

// The counts of a mesh's lists: each must fit its chunk, and every face
// must name points of the point list that the mesh ends with (lib3ds
// computes each face's normal from its three points).
bool Checker::Mesh(Span payload) {
    uint32_t points = 0;
    uint32_t faces = 0;
    uint32_t largestIndex = 0;
    const bool read = Children(payload.begin, payload.end, [&](uint32_t id, Span span) {
        Cursor cursor(bytes_, span);
        uint32_t count = 0;
        switch (id) {
        case kPointArray:
            if (!cursor.Word(&count) || !cursor.Skip(size_t(count) * kPointBytes))
                return Fail(span.begin, "point count does not fit its chunk");
            points = count;
            return true;
        case kPointFlagArray:
            if (!cursor.Word(&count) || !cursor.Skip(size_t(count) * kFlagBytes))
                return Fail(span.begin, "point flag count does not fit its chunk");
            return true;
        case kTexVerts:
            if (!cursor.Word(&count) || !cursor.Skip(size_t(count) * kTexelBytes))
                return Fail(span.begin, "texture coordinate count does not fit its chunk");
            return true;
        case kFaceArray:
            return FaceArray(span, &faces, &largestIndex);
        default:
            return true;
        }
    });
    if (!read) return false;
    if (faces > 0 && largestIndex >= points) return Fail(payload.begin, "a face names a point the mesh lacks");
    return true;
}

bool Checker::FaceArray(Span payload, uint32_t* faces, uint32_t* largestIndex) {
    Cursor cursor(bytes_, payload);
    uint32_t count = 0;
    if (!cursor.Word(&count)) return Fail(payload.begin, "face count does not fit its chunk");
    uint32_t largest = 0;
    for (uint32_t f = 0; f < count; ++f) {
        if (f % kModelStepElements == kModelStepElements - 1 && Stopped(payload.begin)) return false;
        uint32_t index[3];
        uint32_t flags;
        if (!cursor.Word(&index[0]) || !cursor.Word(&index[1]) || !cursor.Word(&index[2]) || !cursor.Word(&flags))
            return Fail(payload.begin, "face count does not fit its chunk");
        for (uint32_t i : index) largest = i > largest ? i : largest;
    }
    *faces = count;
    *largestIndex = largest;
    // lib3ds reads a face list's sub-chunks only when it has faces.
    if (count == 0) return true;
    return Children(cursor.pos(), payload.end, [&](uint32_t id, Span span) {
        Cursor field(bytes_, span);
        switch (id) {
        case kSmoothGroup:
            return field.Skip(size_t(count) * kSmoothingBytes) ||
                   Fail(span.begin, "smoothing list does not fit its chunk");
        case kMeshMatGroup: {
            uint32_t listed = 0;
            if (!field.String(kNameBuffer) || !field.Word(&listed))
                return Fail(span.begin, "material group name too long or cut short");
            for (uint32_t i = 0; i < listed; ++i) {
                if (i % kModelStepElements == kModelStepElements - 1 && Stopped(span.begin)) return false;
                uint32_t face = 0;
                if (!field.Word(&face)) return Fail(span.begin, "material group face list does not fit its chunk");
                if (face >= count) return Fail(span.begin, "material group names a face the list lacks");
            }
            return true;
        }
        case kMeshBoxMap:
            for (int side = 0; side < 6; ++side) {
                if (!field.String(kNameBuffer)) return Fail(span.begin, "box map name too long or not ended");
            }
            return true;
        default:
            return true;
        }
    });
}

bool Checker::Light(Span payload) {
    return HeadThenChildren(payload, kLightHead, [this](uint32_t id, Span span) {
        if (id != kSpotlight) return true;
        return HeadThenChildren(span, kSpotlightHead, [this](uint32_t child, Span field) {
            return child != kSpotProjector || NamedString(field, kNameBuffer);
        });
    });
}

bool Checker::Kfdata(Span payload) {
    uint32_t nodeNumber = 0;
    return Children(payload.begin, payload.end, [&](uint32_t id, Span span) {
        if (id == kKfHeader) {
            Cursor cursor(bytes_, span);
            return (cursor.Skip(2) && cursor.String(kKfNameBuffer)) || Fail(span.begin, "keyframer name too long");
        }
        if (id == kViewportLayout || id == kDefaultView) return Viewport(id, span);
        if (id >= kAmbientNodeTag && id <= kSpotlightNodeTag) {
            // The node kinds lib3ds makes of each tag; the spotlight tag makes a
            // light node and the light-target tag a spot node.
            static const NodeType kTypes[] = {kAmbientNode, kObjectNode, kCameraNode, kTargetNode,
                                              kLightNode,   kSpotNode,   kLightNode};
            return Node(kTypes[id - kAmbientNodeTag], span, nodeNumber++);
        }
        return true;
    });
}

bool Checker::Node(NodeType type, Span payload, uint32_t defaultId) {
    if (Stopped(payload.begin)) return false;
    if (nodes_.size() >= size_t(kMaxObjects)) return Fail(payload.begin, "too many keyframer nodes");
    NodeLink link{defaultId, 0};  // lib3ds's nodes start zeroed: parent 0 until a header says otherwise
    int morphTracks = 0;
    for (uint32_t& keys : nodeKeys_) keys = 0;
    const bool read = Children(payload.begin, payload.end, [&](uint32_t id, Span span) {
        Cursor cursor(bytes_, span);
        const bool object = type == kObjectNode;
        const bool light = type == kLightNode;
        switch (id) {
        case kNodeId:
            return cursor.Word(&link.id) || Fail(span.begin, "node id cut short");
        case kNodeHeader:
            return (cursor.String(kNameBuffer) && cursor.Skip(4) && cursor.Word(&link.parent)) ||
                   Fail(span.begin, "node header cut short or its name too long");
        case kInstanceName:
            return !object || NamedString(span, kNameBuffer);
        case kColTrack:
            return (type != kAmbientNode && !light) || Track(id, span, 12, false);
        case kPosTrack:
            return type == kAmbientNode || Track(id, span, 12, false);
        case kRotTrack:
            return !object || Track(id, span, 16, false);
        case kSclTrack:
            return !object || Track(id, span, 12, false);
        case kFovTrack:
            return type != kCameraNode || Track(id, span, 4, false);
        case kHotTrack:
        case kFallTrack:
            return !light || Track(id, span, 4, false);
        case kRollTrack:
            return (type != kCameraNode && !light) || Track(id, span, 4, false);
        case kHideTrack:
            return !object || Track(id, span, 0, false);
        case kMorphTrack:
            // lib3ds appends a second morph track's keys through a pointer it
            // never set.
            if (!object) return true;
            if (++morphTracks > 1) return Fail(span.begin, "node holds a second morph track");
            return Track(id, span, 0, true);
        default:
            return true;
        }
    });
    if (!read) return false;
    nodes_.push_back(link);
    return true;
}

// A track's keys: each a frame, a flag word with one float per flag of the
// tension-continuity-bias set, and the key's value. lib3ds inserts each key
// into its kind's list by walking it, in one stretch of the node's read: a
// node's keys of one kind, in one track or in several, are held to
// kMaxTrackKeys.
bool Checker::Track(uint32_t id, Span payload, size_t valueBytes, bool morph) {
    if (Stopped(payload.begin)) return false;
    Cursor cursor(bytes_, payload);
    uint32_t keys = 0;
    if (!cursor.Skip(kTrackHead - 4) || !cursor.Dword(&keys)) return Fail(payload.begin, "track header cut short");
    if (keys > 0x7FFFFFFFu) return true;  // a negative count reads no key
    uint32_t& kindKeys = nodeKeys_[id - kPosTrack];
    if (keys > kMaxTrackKeys - kindKeys) return Fail(payload.begin, "too many track keys");
    kindKeys += keys;
    for (uint32_t k = 0; k < keys; ++k) {
        uint32_t flags = 0;
        if (!cursor.Skip(4) || !cursor.Word(&flags)) return Fail(payload.begin, "track keys do not fit their chunk");
        const int fields = __builtin_popcount(flags & kTcbFieldFlags);
        if (!cursor.Skip(size_t(fields) * 4)) return Fail(payload.begin, "track keys do not fit their chunk");
        const bool value = morph ? cursor.String(kMorphNameBuffer) : cursor.Skip(valueBytes);
        if (!value) return Fail(payload.begin, "track keys do not fit their chunk");
    }
    return true;
}

// lib3ds hangs each node under the node whose id its header names, looking
// ids up through the tree it is building: a repeated id or a node that is
// its own ancestor sends that search, the insertion and the freeing round
// for ever. Each node's ancestry is resolved once: a walk up from a node
// stops at a root, at a parent id no node has, or at a node an earlier walk
// resolved; a node met twice in one walk is in a cycle.
bool Checker::NodeTree() {
    std::unordered_map<uint32_t, size_t> indexOf;
    indexOf.reserve(nodes_.size());
    for (size_t i = 0; i < nodes_.size(); ++i) {
        if (Stopped(size_)) return false;
        if (!indexOf.emplace(nodes_[i].id, i).second) return Fail(size_, "two keyframer nodes share an id");
    }
    enum Resolution : unsigned char { kOpen, kOnThisWalk, kResolved };
    std::vector<Resolution> state(nodes_.size(), kOpen);
    std::vector<size_t> walk;
    for (size_t i = 0; i < nodes_.size(); ++i) {
        walk.clear();
        for (size_t at = i; state[at] != kResolved;) {
            if (state[at] == kOnThisWalk) return Fail(size_, "keyframer node is its own ancestor");
            if (Stopped(size_)) return false;
            state[at] = kOnThisWalk;
            walk.push_back(at);
            const uint32_t parent = nodes_[at].parent;
            const auto found = parent == kNoParent ? indexOf.end() : indexOf.find(parent);
            if (found == indexOf.end()) break;
            at = found->second;
        }
        for (size_t resolved : walk) state[resolved] = kResolved;
    }
    return true;
}

// lib3ds reads through these callbacks from the bytes that were checked.
// `stops`, when given, holds the offsets (ascending) of the named objects
// in the bytes: lib3ds reads each one's chunk id there, and the work is
// asked whether to stop (lib3ds then reads the object whole: at most
// 65,535 points and faces, and the lists of its chunk). Once it says stop, an id read there is 0, which ends lib3ds's
// walk of the objects as the end of the list would: lib3ds is never cut
// inside an object, where it would leak what it had begun.
struct MemoryStream {
    const unsigned char* bytes;
    size_t size;
    size_t pos;
    const std::vector<size_t>* stops = nullptr;
    ModelWork* work = nullptr;
    size_t asked = SIZE_MAX;  // the offset of stops where the work was last asked
    bool stopped = false;     // and its answer
};

Lib3dsBool StreamError(void*) { return LIB3DS_FALSE; }

long StreamSeek(void* self, long offset, Lib3dsIoSeek origin) {
    MemoryStream* stream = static_cast<MemoryStream*>(self);
    long base = 0;
    if (origin == LIB3DS_SEEK_CUR) base = long(stream->pos);
    if (origin == LIB3DS_SEEK_END) base = long(stream->size);
    if (offset < -base) return -1;
    stream->pos = size_t(base + offset);
    return 0;
}

long StreamTell(void* self) { return long(static_cast<MemoryStream*>(self)->pos); }

size_t StreamRead(void* self, void* buffer, size_t size) {
    MemoryStream* stream = static_cast<MemoryStream*>(self);
    if (stream->stops && stream->pos != stream->asked &&
        std::binary_search(stream->stops->begin(), stream->stops->end(), stream->pos)) {
        // lib3ds reads an object's header twice, to find it and to read it:
        // the clock is asked at the first, and the second reads the same.
        stream->asked = stream->pos;
        stream->stopped = stream->work->Stops();
    }
    if (stream->stops && stream->pos == stream->asked && stream->stopped) {
        std::memset(buffer, 0, size);
        return size;
    }
    if (stream->pos >= stream->size) return 0;
    const size_t count = size < stream->size - stream->pos ? size : stream->size - stream->pos;
    std::memcpy(buffer, stream->bytes + stream->pos, count);
    stream->pos += count;
    return count;
}

size_t StreamWrite(void*, const void*, size_t) { return 0; }

}  // namespace

int Check3dsChunks(const unsigned char* bytes, size_t size, std::string* reason) {
    if (!bytes) size = 0;
    Checker checker(bytes, size, nullptr);
    const bool sound = checker.Run();
    if (!sound && reason) *reason = checker.reason();
    return sound ? 1 : 0;
}

namespace {

uint32_t WordAt(const unsigned char* bytes, size_t at) { return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8; }

uint32_t DwordAt(const unsigned char* bytes, size_t at) { return WordAt(bytes, at) | WordAt(bytes, at + 2) << 16; }

void PutDword(std::string* out, size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) (*out)[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
}

// lib3ds inserts each mesh, camera and light into a list kept in name order
// by walking it from the start, and each keyframer node by walking every
// node it holds: a file of many objects costs the square of their number.
// The bytes lib3ds reads itself are therefore rewritten: the named objects
// in descending name order (equal names keep the file's order), so that
// each insertion stops at the list's head, and without the keyframer nodes,
// which are read one by one from the original bytes and linked in one pass.
class LinearReader {
public:
    LinearReader(const unsigned char* bytes, size_t size, ModelWork* work) : bytes_(bytes), size_(size), work_(work) {}

    Lib3dsFile* Read(std::string* reason);

private:
    struct NodeChunk {
        size_t at;
        uint32_t tag;
    };

    // Appends the chunk at `at` (of `length` bytes) as lib3ds is to read it;
    // `top`: the file's main chunk, `inMain`: a chunk right inside a main
    // chunk that holds an editor and a keyframer chunk. A stop of the work
    // leaves the rewriting cut short, and lib3ds does not read it.
    void Rewrite(size_t at, size_t length, bool top, bool inMain);
    bool ReadNodes(Lib3dsFile* file);

    const unsigned char* bytes_;
    size_t size_;
    ModelWork* work_;
    std::string out_;
    std::vector<size_t> objects_;  // where each named object begins in out_
    std::vector<NodeChunk> nodes_;
};

void LinearReader::Rewrite(size_t at, size_t length, bool top, bool inMain) {
    const uint32_t id = WordAt(bytes_, at);
    const bool magic = top && (id == kM3dMagic || id == kMlibMagic || id == kCMagic);
    const bool container = magic || ((top || inMain) && id == kMdata) || (inMain && id == kKfdata);
    if (!container) {
        out_.append(reinterpret_cast<const char*>(bytes_ + at), length);
        return;
    }
    const size_t start = out_.size();
    out_.append(reinterpret_cast<const char*>(bytes_ + at), kChunkHeader);
    std::vector<size_t> named;
    for (size_t pos = at + kChunkHeader, listed = 1; pos < at + length; ++listed) {
        // A stop, here or in a container below, ends the rewriting.
        if (work_->verdict() != kStartWorkGoesOn || (listed % kModelStepElements == 0 && work_->Stops())) return;
        const uint32_t child = WordAt(bytes_, pos);
        const size_t childLength = DwordAt(bytes_, pos + 2);
        if (id == kMdata && child == kNamedObject) {
            named.push_back(pos);
        } else if (id == kKfdata && child >= kAmbientNodeTag && child <= kSpotlightNodeTag) {
            nodes_.push_back(NodeChunk{pos, child});
        } else {
            Rewrite(pos, childLength, false, magic);
        }
        pos += childLength;
    }
    const unsigned char* bytes = bytes_;
    std::stable_sort(named.begin(), named.end(), [bytes](size_t a, size_t b) {
        return std::strcmp(reinterpret_cast<const char*>(bytes + b + kChunkHeader),
                           reinterpret_cast<const char*>(bytes + a + kChunkHeader)) < 0;
    });
    for (size_t pos : named) {
        objects_.push_back(out_.size());
        out_.append(reinterpret_cast<const char*>(bytes_ + pos), DwordAt(bytes_, pos + 2));
    }
    PutDword(&out_, start + 2, out_.size() - start);
}

// Reads each node as lib3ds would (its id the node's place among the
// keyframer's nodes until a node-id chunk says otherwise) and links the
// tree lib3ds would build: each node under the node whose id its header
// names, if there is one, and every list of siblings in name order, equal
// names in the file's order. The check has made the ids unique and acyclic.
bool LinearReader::ReadNodes(Lib3dsFile* file) {
    MemoryStream stream{bytes_, size_, 0};
    Lib3dsIo* io = lib3ds_io_new(&stream, StreamError, StreamSeek, StreamTell, StreamRead, StreamWrite);
    if (!io) return false;
    std::vector<Lib3dsNode*> read;
    read.reserve(nodes_.size());
    bool sound = true;
    for (size_t i = 0; i < nodes_.size() && sound; ++i) {
        if (work_->Stops()) {
            sound = false;
            break;
        }
        Lib3dsNode* node = nullptr;
        switch (nodes_[i].tag - kAmbientNodeTag) {
        case 0:
            node = lib3ds_node_new_ambient();
            break;
        case 1:
            node = lib3ds_node_new_object();
            break;
        case 2:
            node = lib3ds_node_new_camera();
            break;
        case 3:
            node = lib3ds_node_new_target();
            break;
        case 5:
            node = lib3ds_node_new_spot();
            break;
        default:
            node = lib3ds_node_new_light();
            break;
        }
        if (!node) {
            sound = false;
            break;
        }
        node->node_id = Lib3dsWord(i);
        lib3ds_io_seek(io, long(nodes_[i].at), LIB3DS_SEEK_SET);
        read.push_back(node);
        sound = lib3ds_node_read(node, file, io) != LIB3DS_FALSE;
    }
    lib3ds_io_free(io);
    if (!sound) {
        for (Lib3dsNode* node : read) lib3ds_node_free(node);
        return false;
    }
    // The sort, of at most 32,768 nodes, and the linking, a few pointers a
    // node, are each one stretch; the look-ups between them ask the work.
    std::stable_sort(read.begin(), read.end(),
                     [](const Lib3dsNode* a, const Lib3dsNode* b) { return std::strcmp(a->name, b->name) < 0; });
    std::unordered_map<uint32_t, size_t> byId;
    byId.reserve(read.size());
    for (size_t i = 0; i < read.size() && sound; ++i) {
        sound = !work_->Stops();
        byId.emplace(read[i]->node_id, i);
    }
    constexpr size_t kRoot = SIZE_MAX;
    std::vector<size_t> parentOf(read.size(), kRoot);
    for (size_t i = 0; i < read.size() && sound; ++i) {
        sound = !work_->Stops();
        const auto parent = read[i]->parent_id == kNoParent ? byId.end() : byId.find(read[i]->parent_id);
        if (parent != byId.end()) parentOf[i] = parent->second;
    }
    if (!sound) {
        for (Lib3dsNode* node : read) lib3ds_node_free(node);
        return false;
    }
    std::vector<Lib3dsNode*> lastChild(read.size(), nullptr);
    Lib3dsNode* lastRoot = nullptr;
    for (size_t i = 0; i < read.size(); ++i) {
        Lib3dsNode* node = read[i];
        Lib3dsNode** tail = &lastRoot;
        Lib3dsNode** head = &file->nodes;
        node->parent = nullptr;
        if (parentOf[i] != kRoot) {
            node->parent = read[parentOf[i]];
            tail = &lastChild[parentOf[i]];
            head = &node->parent->childs;
        }
        node->next = nullptr;
        if (*tail) {
            (*tail)->next = node;
        } else {
            *head = node;
        }
        *tail = node;
    }
    return true;
}

Lib3dsFile* LinearReader::Read(std::string* reason) {
    Rewrite(0, DwordAt(bytes_, 2), true, false);
    if (work_->verdict() != kStartWorkGoesOn) return nullptr;
    std::sort(objects_.begin(), objects_.end());
    MemoryStream stream{reinterpret_cast<const unsigned char*>(out_.data()), out_.size(), 0, &objects_, work_};
    Lib3dsFile* file = lib3ds_file_new();
    Lib3dsIo* io =
        file ? lib3ds_io_new(&stream, StreamError, StreamSeek, StreamTell, StreamRead, StreamWrite) : nullptr;
    const bool read = io && lib3ds_file_read(file, io) != LIB3DS_FALSE && !file->nodes && ReadNodes(file) &&
                      work_->verdict() == kStartWorkGoesOn;
    if (io) lib3ds_io_free(io);
    if (read) return file;
    if (file) lib3ds_file_free(file);
    if (reason) *reason = io ? "lib3ds could not read it" : "out of memory";
    return nullptr;
}

}  // namespace

Lib3dsFile* Read3dsFromMemory(const unsigned char* bytes, size_t size, std::string* reason, StartWorkVerdict* stopped) {
    const StartWorkReading reading(nullptr);
    ModelWork work;
    if (stopped) *stopped = kStartWorkGoesOn;
    if (!bytes) size = 0;
    Checker checker(bytes, size, &work);
    Lib3dsFile* file = nullptr;
    if (checker.Run()) {
        file = LinearReader(bytes, size, &work).Read(reason);
    } else if (reason) {
        *reason = checker.reason();
    }
    if (work.verdict() != kStartWorkGoesOn) {
        if (reason)
            *reason = work.verdict() == kStartWorkSpent ? "stopped: the start's work is spent"
                                                        : "stopped: the game was asked to end";
        if (stopped) *stopped = work.verdict();
    }
    return file;
}

void Report3dsStopped(const char* path, StartWorkVerdict verdict) {
    if (verdict == kStartWorkSpent) {
        ReportStartWorkSpent(path);
    } else if (verdict == kStartWorkEnding) {
        ReportFileLinef("%s : not read, the game was asked to end", path);
    }
}

Lib3dsFile* Load3dsFile(const char* path, StartWorkVerdict* stopped) {
    const StartWorkReading reading(path);
    if (stopped) *stopped = kStartWorkGoesOn;
    std::string bytes;
    if (ReadRegularFile(path, kMax3dsFileBytes, &bytes) != 1) return nullptr;
    std::string reason;
    StartWorkVerdict verdict = kStartWorkGoesOn;
    Lib3dsFile* file =
        Read3dsFromMemory(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), &reason, &verdict);
    if (verdict != kStartWorkGoesOn) {
        Report3dsStopped(path, verdict);
        if (stopped) *stopped = verdict;
    } else if (!file) {
        ReportFileLinef("%s : %s: not read", path, reason.c_str());
    }
    return file;
}
