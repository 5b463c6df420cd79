// The process-wide registry of every VertexBuffer that holds device
// buffers. The engine walks it, device by device, around a device reset and
// when the video is freed: effects hear of the loss and the reset, and
// default-pool buffers are released and rebuilt from their system copies.
#pragma once

class VertexBuffer;
struct IDirect3DDevice9;

struct VertexBufferNode {
    VertexBuffer* buffer = nullptr;
    VertexBufferNode* next = nullptr;
    VertexBufferNode* prev = nullptr;
};

// One registry for the whole program: static storage, no owner. The cursor
// is shared by every walk, so no walk may be interleaved with another. Each
// listed buffer holds its own node (VertexBuffer::registryNode), so that
// adding and removing one costs the same whatever the list holds: a room of
// thousands of objects registers and releases thousands of buffers.
class VertexBufferList {
public:
    // Lists `buffer` at the tail; nothing when it is listed already.
    static void AddUnique(VertexBuffer* buffer);
    // Unlists the cursor's node; returns the node after it (the new cursor).
    static VertexBufferNode* RemoveCurrent();
    // Unlists `buffer`; nothing when it is not listed. A walk whose cursor
    // is on it goes on from the node after it.
    static void Remove(VertexBuffer* buffer);

    static void LoseDevice(IDirect3DDevice9* device);
    static void ReleaseDevice(IDirect3DDevice9* device);
    static void RestoreDevice(IDirect3DDevice9* device);
    static void ResetDevice(IDirect3DDevice9* device);
    static void RemoveDevice(IDirect3DDevice9* device);

    static bool Contains(const VertexBuffer* buffer);

private:
    static void Unlink(VertexBufferNode* node);

public:
    static VertexBufferNode* head;
    static VertexBufferNode* tail;
    static VertexBufferNode* cursor;
    static int count;
};
