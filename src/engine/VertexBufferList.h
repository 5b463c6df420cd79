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
// is shared by every operation, so no walk may be interleaved with another.
class VertexBufferList {
public:
    static void AddUnique(VertexBuffer* buffer);
    static VertexBufferNode* Append();
    static VertexBufferNode* RemoveCurrent();
    // Unregisters the first node that holds `buffer`; nothing when none does.
    static void Remove(VertexBuffer* buffer);

    static void LoseDevice(IDirect3DDevice9* device);
    static void ReleaseDevice(IDirect3DDevice9* device);
    static void RestoreDevice(IDirect3DDevice9* device);
    static void ResetDevice(IDirect3DDevice9* device);
    static void RemoveDevice(IDirect3DDevice9* device);

    static bool Contains(const VertexBuffer* buffer);

    static VertexBufferNode* head;
    static VertexBufferNode* tail;
    static VertexBufferNode* cursor;
    static int count;
};
