// The registry of vertex buffers and its device walks: registration,
// removal at every position of the list, the release and restore around a
// device reset, and buffers of other devices left alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <list>
#include <random>
#include <vector>

#include "RendererTestRig.h"

namespace {

// Exercises the static registry VertexBufferList, first with bare buffers that are never created
// on a device, then with three created buffers on the engine's recording device. Listed reads the
// registry from head to tail, so comparing its result with a vector checks order as well as
// membership. The registry is shared static state, so the bare-buffer tests empty it before they
// end and later counts start from zero. The device tests run a walk such as release and then
// restore, and compare the buffers, the list and the call log before and after.
std::vector<VertexBuffer*> Listed() {
    std::vector<VertexBuffer*> buffers;
    for (VertexBufferNode* node = VertexBufferList::head; node; node = node->next) buffers.push_back(node->buffer);
    return buffers;
}

class VertexBufferListTest : public RecordedEngine {
protected:
    // Release may be repeated, so a test is free to release its buffers itself first.
    void ReleaseTestBuffers() override {
        for (VertexBuffer& buffer : buffers) buffer.Release();
    }

    // Three buffers of layout 1 on the engine's device, each with its own
    // vertices and triangle.
    void CreateThree() {
        for (int b = 0; b < 3; ++b) {
            buffers[b].flags = 0x85;
            buffers[b].Create(3, 3);
            buffers[b].LockVertices();
            for (int i = 0; i < 3; ++i) buffers[b].SetPosition(i, float(b), float(i), 1.0f);
            buffers[b].UnlockVertices();
            buffers[b].LockIndices();
            // Buffers 0 and 2 get the triangle 0, 1, 2 and buffer 1 gets 0, 2, 1, so a restore
            // that mixed up neighbouring index buffers would show.
            buffers[b].SetTriangle(0, 0, uint16_t(1 + b % 2), uint16_t(2 - b % 2));
            buffers[b].UnlockIndices();
        }
    }

    VertexBuffer buffers[3];
};

}  // namespace

TEST(VertexBufferRegistry, RegistersOnceAndRemovesAtEveryPosition) {
    VertexBuffer a, b, c;
    VertexBufferList::AddUnique(&a);
    VertexBufferList::AddUnique(&a);
    EXPECT_EQ(VertexBufferList::count, 1);
    // Registering starts no walk: the cursor stays null until a walk sets it.
    EXPECT_EQ(VertexBufferList::cursor, nullptr);

    // Head of a one-node list: the list empties.
    VertexBufferList::cursor = VertexBufferList::head;
    EXPECT_EQ(VertexBufferList::RemoveCurrent(), nullptr);
    EXPECT_EQ(VertexBufferList::count, 0);
    EXPECT_EQ(VertexBufferList::head, nullptr);
    EXPECT_EQ(VertexBufferList::tail, nullptr);
    EXPECT_EQ(VertexBufferList::RemoveCurrent(), nullptr);  // empty list

    // The cursor goes position steps from the head before RemoveCurrent. The node returned is the
    // one after the removed node, null at the tail; left is the remaining list in order, which
    // relies on AddUnique appending.
    struct Case {
        int position;
        VertexBuffer* result;
        std::vector<VertexBuffer*> left;
    };
    const Case cases[] = {{0, &b, {&b, &c}}, {1, &c, {&a, &c}}, {2, nullptr, {&a, &b}}};
    for (const Case& test : cases) {
        for (VertexBuffer* buffer : {&a, &b, &c}) VertexBufferList::AddUnique(buffer);
        VertexBufferList::cursor = VertexBufferList::head;
        for (int i = 0; i < test.position; ++i) VertexBufferList::cursor = VertexBufferList::cursor->next;
        VertexBufferNode* next = VertexBufferList::RemoveCurrent();
        EXPECT_EQ(next ? next->buffer : nullptr, test.result) << test.position;
        EXPECT_EQ(Listed(), test.left) << test.position;
        EXPECT_EQ(VertexBufferList::count, 2);
        // Whichever of the three left, the two remaining nodes must be linked directly to each
        // other, with nothing beyond either end.
        EXPECT_EQ(VertexBufferList::head->prev, nullptr);
        EXPECT_EQ(VertexBufferList::tail->next, nullptr);
        EXPECT_EQ(VertexBufferList::tail->prev, VertexBufferList::head);
        // One of the three is already gone. Remove ignores an unlisted buffer, so the same
        // clearing serves all cases.
        VertexBufferList::Remove(&a);
        VertexBufferList::Remove(&b);
        VertexBufferList::Remove(&c);
        EXPECT_EQ(VertexBufferList::count, 0);
    }
}

// The registry against a plain list of what it should hold, in order: every
// link both ways, the count, each buffer's own node, and Contains for the
// buffers listed and for those not.
void ExpectHolds(const std::list<VertexBuffer*>& expected, const std::deque<VertexBuffer>& all, const char* order) {
    ASSERT_EQ(VertexBufferList::count, int(expected.size())) << order;
    VertexBufferNode* previous = nullptr;
    VertexBufferNode* node = VertexBufferList::head;
    for (VertexBuffer* buffer : expected) {
        // A list shorter than expected stops here, before the null node is read.
        ASSERT_NE(node, nullptr) << order;
        ASSERT_EQ(node->buffer, buffer) << order;
        ASSERT_EQ(node->prev, previous) << order;
        ASSERT_EQ(buffer->registryNode, node) << order;
        previous = node;
        node = node->next;
    }
    // A node left over would mean more entries than expected. With nothing expected, previous is
    // still null, and so must the tail be.
    EXPECT_EQ(node, nullptr) << order;
    EXPECT_EQ(VertexBufferList::tail, previous) << order;
    // The loop above checked the nodes of listed buffers; this one asks about all buffers, and an
    // unlisted one must not keep a pointer to its former node.
    size_t listed = 0;
    for (const VertexBuffer& buffer : all) {
        const bool contained = VertexBufferList::Contains(&buffer);
        listed += contained ? 1 : 0;
        if (!contained) {
            ASSERT_EQ(buffer.registryNode, nullptr) << order;
        }
    }
    EXPECT_EQ(listed, expected.size()) << order;
}

// Many buffers added, then removed in each order of the table, half of
// them added again part-way and removed again (twice: a second removal
// does nothing), the list checked against a plain list at every step of a
// few hundred. A room of thousands of objects registers and releases a
// buffer for each.
TEST(VertexBufferRegistry, AddsAndRemovesManyInAnyOrderAndKeepsTheListRight) {
    constexpr int kBuffers = 3000;
    struct Order {
        const char* what;
        std::function<std::vector<int>()> make;
    };
    auto sequence = [](bool backwards) {
        std::vector<int> order(kBuffers);
        for (int i = 0; i < kBuffers; ++i) order[size_t(i)] = backwards ? kBuffers - 1 - i : i;
        return order;
    };
    const Order orders[] = {
        {"first to last", [&] { return sequence(false); }},
        {"last to first", [&] { return sequence(true); }},
        {"every other, then the rest",
         [] {
             std::vector<int> order;
             for (int start : {0, 1})
                 for (int i = start; i < kBuffers; i += 2) order.push_back(i);
             return order;
         }},
        {"from the middle outwards",
         [] {
             std::vector<int> order;
             for (int d = 0; d <= kBuffers; ++d) {
                 // The offsets run 0, +1, -1, +2, -2, so the order starts 1500, 1501, 1499. At d =
                 // 2999 the index is 3000, which the range check drops, and d = 3000 gives index
                 // 0; that is why the loop includes kBuffers itself and still yields 3000 entries.
                 const int i = kBuffers / 2 + (d % 2 ? (d + 1) / 2 : -(d / 2));
                 if (i >= 0 && i < kBuffers) order.push_back(i);
             }
             return order;
         }},
        {"shuffled",
         [&] {
             std::vector<int> order = sequence(false);
             std::mt19937 random(44);
             std::shuffle(order.begin(), order.end(), random);
             return order;
         }},
    };
    for (const Order& order : orders) {
        const std::vector<int> removals = order.make();
        ASSERT_EQ(removals.size(), size_t(kBuffers)) << order.what;
        // The registry and the plain list both hold addresses of these buffers. The deque is built
        // at full size and never grows, so the addresses stay valid.
        std::deque<VertexBuffer> buffers(kBuffers);
        std::list<VertexBuffer*> expected;
        for (VertexBuffer& buffer : buffers) {
            VertexBufferList::AddUnique(&buffer);
            VertexBufferList::AddUnique(&buffer);  // listed once
            expected.push_back(&buffer);
        }
        ExpectHolds(expected, buffers, order.what);
        for (int pass = 0; pass < 2; ++pass) {
            for (size_t k = 0; k < removals.size(); ++k) {
                VertexBuffer* buffer = &buffers[size_t(removals[k])];
                VertexBufferList::Remove(buffer);
                VertexBufferList::Remove(buffer);
                expected.remove(buffer);
                // Half-way through the first pass, the first half of those
                // removed come back, at the tail.
                if (pass == 0 && k == removals.size() / 2) {
                    // With 3000 buffers this runs at k = 1500, after 1501 removals, and brings
                    // back removals[0] to removals[749]. The rest of the first pass does not reach
                    // them again, so 750 are listed when it ends. The second pass removes those
                    // and meets the others already gone.
                    for (size_t back = 0; back < k / 2; ++back) {
                        VertexBuffer* again = &buffers[size_t(removals[back])];
                        VertexBufferList::AddUnique(again);
                        expected.push_back(again);
                    }
                }
                if (k % 250 == 0) {
                    // ASSERT inside ExpectHolds returns only from that function; the wrapper ends
                    // the test as well. The check walks the whole list, so it runs at every 250th
                    // step rather than at all of them.
                    ASSERT_NO_FATAL_FAILURE(ExpectHolds(expected, buffers, order.what));
                }
            }
            ASSERT_NO_FATAL_FAILURE(ExpectHolds(expected, buffers, order.what));
        }
        EXPECT_EQ(VertexBufferList::head, nullptr) << order.what;
        EXPECT_EQ(VertexBufferList::count, 0) << order.what;
    }
}

// A buffer released inside a walk, the one under the walk's cursor or
// another, leaves the walk going on through every buffer still listed.
TEST(VertexBufferRegistry, ABufferRemovedDuringAWalkLeavesTheWalkGoingOn) {
    VertexBuffer a, b, c, d;
    for (VertexBuffer* buffer : {&a, &b, &c, &d}) VertexBufferList::AddUnique(buffer);
    std::vector<VertexBuffer*> walked;
    // The loop has no step of its own: the cursor moves either at the bottom of the body or
    // through Remove.
    for (VertexBufferList::cursor = VertexBufferList::head; VertexBufferList::cursor;) {
        VertexBuffer* buffer = VertexBufferList::cursor->buffer;
        walked.push_back(buffer);
        if (buffer == &b) {
            VertexBufferList::Remove(&b);  // under the cursor: the cursor moves on to c
            VertexBufferList::Remove(&d);  // ahead of it
            // The cursor is already on c, so falling through to the step below would skip it.
            continue;
        }
        VertexBufferList::cursor = VertexBufferList::cursor->next;
    }
    EXPECT_EQ(walked, (std::vector<VertexBuffer*>{&a, &b, &c}));
    EXPECT_EQ(Listed(), (std::vector<VertexBuffer*>{&a, &c}));
    VertexBufferList::Remove(&a);
    VertexBufferList::Remove(&c);
    EXPECT_EQ(VertexBufferList::count, 0);
}

TEST_F(VertexBufferListTest, WalksLeaveOtherDevicesAlone) {
    CreateThree();
    // Only the address matters: it has to differ from the device the buffers were created on.
    IDirect3DDevice9* other = reinterpret_cast<IDirect3DDevice9*>(&buffers[0]);  // never called
    const size_t mark = rec.log.Mark();
    VertexBufferList::LoseDevice(other);
    VertexBufferList::ReleaseDevice(other);
    VertexBufferList::RestoreDevice(other);
    VertexBufferList::ResetDevice(other);
    VertexBufferList::RemoveDevice(other);
    EXPECT_EQ(rec.log.Mark(), mark);
    EXPECT_EQ(VertexBufferList::count, 3);

    // Every buffer of the device leaves, not only the first.
    buffers[1].device = other;
    // The buffers to go sit on both sides of the one that stays, so the walk must carry on after
    // removing the head and after passing a foreign buffer.
    VertexBufferList::RemoveDevice(device);
    EXPECT_EQ(Listed(), std::vector<VertexBuffer*>{&buffers[1]});
    buffers[1].device = device;
    // RemoveDevice only takes buffers off the list; their device buffers are still there for
    // Release to free.
    for (VertexBuffer& buffer : buffers) EXPECT_NE(buffer.vertexBuffer, nullptr);
}

TEST_F(VertexBufferListTest, ReleaseAndRestoreGiveBackTheSameVerticesAndIndices) {
    // Set before creation, because Create then picks the default pool and keeps the system copies
    // that a restore is filled from.
    EngineCaps::vertexShaders = 1;
    CreateThree();
    buffers[2].LockVertices();  // left locked: the release unlocks it
    std::vector<std::vector<uint8_t>> vertices, indices;
    for (VertexBuffer& buffer : buffers) {
        // Saved now, since the release leaves no device buffer to compare with. Layout 1 has a
        // stride of 24, so this is 72 bytes.
        vertices.push_back(std::vector<uint8_t>(buffer.vertexCopy, buffer.vertexCopy + 3 * buffer.stride));
        indices.push_back(Recorded(buffer.indexBuffer)->Bytes());
    }

    VertexBufferList::ReleaseDevice(device);
    for (VertexBuffer& buffer : buffers) {
        EXPECT_EQ(buffer.vertexBuffer, nullptr);
        EXPECT_EQ(buffer.indexBuffer, nullptr);
        EXPECT_EQ(buffer.vertexData, nullptr);
        EXPECT_NE(buffer.vertexCopy, nullptr);
    }
    // No device buffer may outlive the release: Direct3D 9 refuses a Reset while default-pool
    // resources exist.
    EXPECT_EQ(rec.LiveCount(), deviceObjects);
    EXPECT_EQ(VertexBufferList::count, 3);

    VertexBufferList::RestoreDevice(device);
    for (int b = 0; b < 3; ++b) {
        ASSERT_NE(buffers[b].vertexBuffer, nullptr);
        EXPECT_EQ(Recorded(buffers[b].vertexBuffer)->Bytes(), vertices[b]) << b;
        EXPECT_EQ(Recorded(buffers[b].indexBuffer)->Bytes(), indices[b]) << b;
        EXPECT_EQ(Recorded(buffers[b].vertexBuffer)->Pool(), D3DPOOL_DEFAULT);
        EXPECT_FALSE(Recorded(buffers[b].vertexBuffer)->Locked());
        EXPECT_EQ(buffers[b].vertexData, nullptr);
        EXPECT_EQ(buffers[b].indexData, nullptr);
        EXPECT_EQ(buffers[b].cachedVertex, -1);
    }
}

TEST_F(VertexBufferListTest, RestoreDropsABufferTheDeviceRefusesAndGoesOn) {
    EngineCaps::vertexShaders = 1;
    CreateThree();
    VertexBufferList::ReleaseDevice(device);
    int creations = 0;
    // The walk restores in list order, so the second creation, the one refused, belongs to
    // buffers[1].
    rec.Results().SetFunction("CreateVertexBuffer",
                              [&](const RecordedCall&) { return ++creations == 2 ? E_OUTOFMEMORY : D3D_OK; });
    VertexBufferList::RestoreDevice(device);
    // The function refers to the local counter, so it must not stay installed after this test.
    rec.Results().Clear("CreateVertexBuffer");
    EXPECT_EQ(Listed(), (std::vector<VertexBuffer*>{&buffers[0], &buffers[2]}));
    EXPECT_NE(buffers[0].vertexBuffer, nullptr);
    EXPECT_EQ(buffers[1].vertexBuffer, nullptr);
    EXPECT_NE(buffers[2].vertexBuffer, nullptr);
    EXPECT_NE(buffers[2].indexBuffer, nullptr);
}

TEST_F(VertexBufferListTest, RestoreOnADeviceStillLostKeepsEveryBuffer) {
    EngineCaps::vertexShaders = 1;
    CreateThree();
    VertexBufferList::ReleaseDevice(device);
    // A lost device can come back, unlike the E_OUTOFMEMORY refusal that drops a buffer. The
    // buffers therefore stay listed, and the second RestoreDevice below can still create them.
    rec.Results().Set("CreateVertexBuffer", D3DERR_DEVICELOST);
    VertexBufferList::RestoreDevice(device);
    rec.Results().Clear("CreateVertexBuffer");
    EXPECT_EQ(VertexBufferList::count, 3);
    VertexBufferList::RestoreDevice(device);
    for (VertexBuffer& buffer : buffers) EXPECT_NE(buffer.vertexBuffer, nullptr);
}

TEST_F(VertexBufferListTest, WithoutVertexShadersTheManagedBuffersStayPut) {
    CreateThree();
    IDirect3DVertexBuffer9* before = buffers[1].vertexBuffer;
    const size_t mark = rec.log.Mark();
    // Direct3D carries managed resources through a reset itself, so neither walk needs to call the
    // device here.
    VertexBufferList::LoseDevice(device);
    VertexBufferList::ResetDevice(device);
    EXPECT_EQ(rec.log.Mark(), mark);
    EXPECT_EQ(buffers[1].vertexBuffer, before);
}

TEST_F(VertexBufferListTest, EffectsOfTheDeviceHearOfTheLossAndTheReset) {
    CreateThree();
    // Three cases: an effect with the flag set, one with the flag but marked as borrowed, and one
    // without the flag. Only the first is told of the loss and the reset.
    StandInEffect owned, borrowed, flagless;
    buffers[0].effect = &owned;
    buffers[0].flags |= kVbEffect;
    buffers[1].effect = &borrowed;
    buffers[1].flags |= kVbEffect;
    buffers[1].effectBorrowed = 1;
    buffers[2].effect = &flagless;  // no effect flag: not its own built effect

    VertexBufferList::LoseDevice(device);
    VertexBufferList::ResetDevice(device);
    EXPECT_EQ(owned.calls, (std::vector<std::string>{"OnLostDevice", "OnResetDevice", "FindNextValidTechnique(null)",
                                                     "SetTechnique(T1)"}));
    EXPECT_TRUE(borrowed.calls.empty());
    EXPECT_TRUE(flagless.calls.empty());

    // Release lets go of an owned effect only.
    buffers[0].Release();
    // The effects are locals of this test, so the buffers let go of them here and not in the
    // fixture's later release, when the effects no longer exist.
    buffers[1].Release();
    buffers[2].Release();
    EXPECT_EQ(owned.calls.back(), "Release");
    EXPECT_TRUE(borrowed.calls.empty());
    EXPECT_EQ(buffers[0].effect, nullptr);
}
