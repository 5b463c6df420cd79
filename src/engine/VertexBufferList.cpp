#include "VertexBufferList.h"

#include <d3d9.h>
#include <d3dx9.h>

#include <cstring>

#include "Engine3D.h"
#include "VertexBuffer.h"

VertexBufferNode* VertexBufferList::head = nullptr;
VertexBufferNode* VertexBufferList::tail = nullptr;
VertexBufferNode* VertexBufferList::cursor = nullptr;
int VertexBufferList::count = 0;

void VertexBufferList::AddUnique(VertexBuffer* buffer) {
    if (buffer->registryNode) return;
    VertexBufferNode* node = new VertexBufferNode();
    node->buffer = buffer;
    node->prev = tail;
    if (tail) {
        tail->next = node;
    } else {
        head = node;
    }
    tail = node;
    buffer->registryNode = node;
    ++count;
}

void VertexBufferList::Unlink(VertexBufferNode* node) {
    if (node->prev) {
        node->prev->next = node->next;
    } else {
        head = node->next;
    }
    if (node->next) {
        node->next->prev = node->prev;
    } else {
        tail = node->prev;
    }
    if (node->buffer) node->buffer->registryNode = nullptr;
    delete node;
    --count;
}

VertexBufferNode* VertexBufferList::RemoveCurrent() {
    VertexBufferNode* node = cursor;
    if (count < 1 || !node) return nullptr;
    cursor = node->next;
    Unlink(node);
    return cursor;
}

void VertexBufferList::Remove(VertexBuffer* buffer) {
    VertexBufferNode* node = buffer->registryNode;
    if (!node) return;
    // A buffer released inside a walk moves the walk past itself.
    if (node == cursor) cursor = node->next;
    Unlink(node);
}

bool VertexBufferList::Contains(const VertexBuffer* buffer) { return buffer->registryNode != nullptr; }

namespace {

bool OwnsEffect(const VertexBuffer* buffer) {
    return (buffer->flags & kVbEffect) && !buffer->effectBorrowed && buffer->effect;
}

}  // namespace

void VertexBufferList::LoseDevice(IDirect3DDevice9* device) {
    for (cursor = head; cursor; cursor = cursor->next) {
        VertexBuffer* buffer = cursor->buffer;
        if (buffer->device == device && OwnsEffect(buffer)) buffer->effect->OnLostDevice();
    }
}

void VertexBufferList::ResetDevice(IDirect3DDevice9* device) {
    for (cursor = head; cursor; cursor = cursor->next) {
        VertexBuffer* buffer = cursor->buffer;
        if (buffer->device != device || !OwnsEffect(buffer)) continue;
        buffer->effect->OnResetDevice();
        D3DXHANDLE technique = nullptr;
        buffer->effect->FindNextValidTechnique(nullptr, &technique);
        buffer->effect->SetTechnique(technique);
    }
}

void VertexBufferList::ReleaseDevice(IDirect3DDevice9* device) {
    for (cursor = head; cursor; cursor = cursor->next) {
        VertexBuffer* buffer = cursor->buffer;
        if (buffer->device != device) continue;
        if (buffer->engine && Engine3D::kEngineLogEnabled) buffer->engine->Log("vertex buffer container release");
        if (buffer->vertexData) {
            if (buffer->vertexBuffer) buffer->vertexBuffer->Unlock();
            buffer->vertexData = nullptr;
            buffer->cachedVertex = -1;
        }
        if (buffer->indexData) {
            if (buffer->indexBuffer) buffer->indexBuffer->Unlock();
            buffer->indexData = nullptr;
        }
        if (buffer->indexBuffer) buffer->indexBuffer->Release();
        if (buffer->vertexBuffer) buffer->vertexBuffer->Release();
        buffer->indexBuffer = nullptr;
        buffer->vertexBuffer = nullptr;
        for (int i = 0; i < buffer->frameCount && buffer->frames; ++i) {
            if (buffer->frames[i]) buffer->frames[i]->Release();
            buffer->frames[i] = nullptr;
        }
    }
}

namespace {

// Rebuilds the device objects of one buffer in the default pool and copies
// the system copies back in. Returns the result of the vertex buffer's
// creation.
HRESULT RestoreBuffer(VertexBuffer* buffer) {
    IDirect3DDevice9* device = buffer->device;
    const bool blend = buffer->format >= kBlendFormatOffset;
    const int baseFormat = buffer->format & 15;
    const int stride = VertexStride(buffer->format);
    // Capacities, not the counts to draw: the planar shadow lowers the shadow
    // buffer's counts on every call, and the rebuilt buffer must still hold
    // every vertex the system copy holds.
    HRESULT created = CreateDeviceVertexBufferResult(buffer->vertexCapacity, device, &buffer->vertexBuffer, blend,
                                                     baseFormat, true, buffer->dynamic != 0);
    if (FAILED(created) || !buffer->vertexBuffer) {
        buffer->vertexBuffer = nullptr;
        return FAILED(created) ? created : D3DERR_INVALIDCALL;
    }
    device->CreateIndexBuffer(buffer->indexCapacity * 2, 0, D3DFMT_INDEX16, D3DPOOL_DEFAULT, &buffer->indexBuffer,
                              nullptr);

    // The lock itself copies the vertex copy in (dynamic buffers while vertex
    // shaders are in use); the explicit copy covers the other cases.
    buffer->LockVertices();
    if (buffer->vertexData && buffer->vertexCopy) {
        std::memcpy(buffer->vertexData, buffer->vertexCopy, static_cast<size_t>(buffer->vertexCapacity) * stride);
    }
    buffer->UnlockVertices();

    if (buffer->indexBuffer) {
        void* indices = nullptr;
        if (SUCCEEDED(buffer->indexBuffer->Lock(0, 0, &indices, 0)) && indices) {
            if (buffer->indexCopy) {
                std::memcpy(indices, buffer->indexCopy, static_cast<size_t>(buffer->indexCapacity) * 2);
            }
            buffer->indexBuffer->Unlock();
        }
    }
    buffer->indexData = nullptr;

    for (int i = 0; i < buffer->frameCount && buffer->frames; ++i) {
        buffer->frames[i] = nullptr;
        CreateDeviceVertexBuffer(buffer->vertexCapacity, device, &buffer->frames[i], blend, baseFormat, true,
                                 buffer->dynamic != 0);
    }
    return D3D_OK;
}

}  // namespace

void VertexBufferList::RestoreDevice(IDirect3DDevice9* device) {
    cursor = head;
    while (cursor) {
        VertexBuffer* buffer = cursor->buffer;
        if (buffer->device != device) {
            cursor = cursor->next;
            continue;
        }
        const HRESULT created = RestoreBuffer(buffer);
        // A device that is lost again refuses every creation: that says nothing
        // about the buffer, which stays registered for the next reset. Any
        // other refusal drops the buffer from the registry.
        if (FAILED(created) && created != D3DERR_DEVICELOST) {
            RemoveCurrent();
            continue;
        }
        cursor = cursor->next;
    }
}

void VertexBufferList::RemoveDevice(IDirect3DDevice9* device) {
    cursor = head;
    while (cursor) {
        if (cursor->buffer->device == device) {
            RemoveCurrent();
        } else {
            cursor = cursor->next;
        }
    }
}
