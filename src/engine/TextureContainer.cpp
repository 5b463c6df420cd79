/*
 * Keeps the engine's textures as entries that sit both in a doubly linked list, which owns them,
 * and in a slot table, whose index is the id given to callers. CreateTexture checks the memory
 * budget, takes a slot and an entry, uploads the pixels and charges the entry's bytes to
 * residentBytes; ReleaseEntry takes the same bytes off again. Free and FreeGroup start from the
 * slot table, Clear and the destructor from the list. The cursor is shared state that the removal
 * methods move, so a removal changes where it stands.
 */
#include "TextureContainer.h"

#include <d3d9.h>

#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <FileReport.h>

// A null material is ignored, and the components are stored as given, with no clamping to a range.
void TextureMaterial::SetDiffuse(TextureMaterial* material, float r, float g, float b, float a) {
    if (!material) return;
    float* colour = material->diffuse;
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
}

void TextureMaterial::SetAmbient(TextureMaterial* material, float r, float g, float b, float a) {
    if (!material) return;
    float* colour = material->ambient;
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
}

void TextureMaterial::SetSpecular(TextureMaterial* material, float r, float g, float b, float a) {
    if (!material) return;
    float* colour = material->specular;
    colour[0] = r, colour[1] = g, colour[2] = b, colour[3] = a;
}

void TextureMaterial::SetPower(TextureMaterial* material, int value) {
    if (!material) return;
    material->power = value;
}

namespace {

constexpr uint64_t kMegabyte = uint64_t(1) << 20;

// The entry leaves the budget's count with its texture.
void ReleaseEntry(TextureEntry* entry, uint64_t* residentBytes) {
    *residentBytes -= entry->bytes < *residentBytes ? entry->bytes : *residentBytes;
    entry->bytes = 0;
    if (entry->texture) entry->texture->Release();
    entry->texture = nullptr;
    delete entry->material;
    entry->material = nullptr;
    // The next pointer is read before the delete, since the node is gone afterwards.
    for (DirtyRect* rect = entry->dirtyRects.head; rect;) {
        DirtyRect* next = rect->next;
        delete rect;
        rect = next;
    }
    delete entry;
}

// The 16-bit upload only when "T32" exists and reads 0; nothing defines it.
bool UploadsSixteenBits(Engine3D* engine) { return engine && engine->GetVar(EngineVarName::Upload16Bit) == 0; }

}  // namespace

TextureContainer::TextureContainer(Engine3D* owner)
    : head(nullptr), tail(nullptr), cursor(nullptr), count(0), cursorIndex(-1), slots(nullptr), group(nullptr),
      engine(owner), residentBytes(0), budgetBytes(kTextureMemoryBudget) {}

// Unlike Clear, this drops the texture pointers without a Release, so only materials, dirty
// rectangles and entries are freed.
TextureContainer::~TextureContainer() {
    for (TextureEntry* entry = head; entry;) {
        TextureEntry* next = entry->next;
        entry->texture = nullptr;  // belongs to a device that is gone by now
        ReleaseEntry(entry, &residentBytes);
        entry = next;
    }
    head = tail = cursor = nullptr;
    count = 0;
    DropSlotTable();
}

// Null covers three cases: no table yet, an id out of range, and a slot that is free.
TextureEntry* TextureContainer::Lookup(int slot) const {
    if (!slots || slot < 0 || slot >= kTextureSlots) return nullptr;
    return slots[slot];
}

TextureEntry* TextureContainer::AppendEntry() {
    cursorIndex = -1;
    TextureEntry* entry = new TextureEntry();
    entry->dirtyRects.cursorIndex = -1;
    entry->prev = tail;
    if (tail) {
        tail->next = entry;
    } else {
        head = entry;
    }
    tail = entry;
    ++count;
    return entry;
}

// Takes the lowest free slot, so the id of a freed texture is handed out again: with slots 0 and 2
// live, the next id is 1. The table is allocated on first use, and its trailing () sets each slot
// to null, which the search relies on.
TextureEntry* TextureContainer::NewEntry() {
    if (!slots) slots = new TextureEntry*[kTextureSlots]();
    int slot = 0;
    while (slot < kTextureSlots && slots[slot]) ++slot;
    // Every slot live: the table has no room, and the id would lie outside it.
    if (slot == kTextureSlots) return nullptr;
    TextureEntry* entry = AppendEntry();
    slots[slot] = entry;
    // Only the pointer is kept, so the group's text must live as long as the entry; FreeGroup
    // compares it later.
    entry->group = group;
    entry->slot = slot;
    entry->device = engine ? engine->device : nullptr;
    return entry;
}

bool TextureContainer::FitsBudget(int width, int height, int flags, const char* name) const {
    // Each picture is bounded on its own; this bounds them all together,
    // whatever a run folder or a script asks for.
    const uint64_t bytes =
        TextureBytes(width, height, UploadsSixteenBits(engine) ? 2 : 4, (flags & kTextureMipChain) != 0);
    // Testing the size first keeps the unsigned subtraction from wrapping. With a budget of 100
    // and 90 resident, a texture of 20 fails because 90 > 80. A 256x256 texture at 4 bytes counts
    // 262144 bytes, or 349524 with its nine mip levels.
    if (bytes <= budgetBytes && residentBytes <= budgetBytes - bytes) return true;
    ReportFileLinef("%s : %dx%d texture, past the texture memory budget of %" PRIu64 " MB (%" PRIu64
                    " MB in use): not loaded",
                    name ? name : "texture", width, height, budgetBytes / kMegabyte, residentBytes / kMegabyte);
    return false;
}

TextureId TextureContainer::CreateTexture(int width, int height, const uint8_t* pixels, int sourceWidth,
                                          int sourceHeight, int flags, const char* name) {
    const int alpha = (flags & kTextureAlpha) ? 1 : 0;
    const int dither = (flags & kTextureDither) ? 1 : 0;
    const int clamp = (flags & kTextureClamp) ? 1 : 0;
    const int mipChain = (flags & kTextureMipChain) ? 1 : 0;
    const bool sixteenBits = UploadsSixteenBits(engine);
    // The budget is checked before a slot is taken, so a refusal leaves table and list as they
    // were.
    if (!FitsBudget(width, height, flags, name)) return kNoTexture;
    const uint64_t bytes = TextureBytes(width, height, sixteenBits ? 2 : 4, mipChain != 0);
    TextureEntry* entry = NewEntry();
    if (!entry) return kNoTexture;
    if (sixteenBits) {
        entry->Upload16(width, height, pixels, sourceWidth, sourceHeight, alpha, clamp, mipChain, dither);
    } else {
        entry->Upload32(width, height, pixels, sourceWidth, sourceHeight, alpha, clamp, mipChain);
    }
    // Without a Direct3D texture (no format the device takes) nothing is held.
    entry->bytes = entry->texture ? bytes : 0;
    residentBytes += entry->bytes;
    // The id is returned even when the upload made no texture; the entry then holds its slot at 0
    // bytes until it is freed.
    return entry->slot;
}

void TextureContainer::Free(int slot) {
    TextureEntry* entry = Lookup(slot);
    if (!entry) return;
    // Released and nulled here, so ReleaseEntry, reached through RemoveEntry, does not release it
    // twice; the byte count is left for it to subtract.
    if (entry->texture) entry->texture->Release();
    entry->texture = nullptr;
    delete entry->material;
    entry->material = nullptr;
    RemoveEntry(entry);
    // The entry is deleted by now, and Lookup would otherwise return a dangling pointer.
    slots[slot] = nullptr;
}

// With no current group, each live slot is freed; otherwise just those whose group has the same
// text, and entries without a group stay.
void TextureContainer::FreeGroup() {
    if (!slots) return;
    for (int slot = 0; slot < kTextureSlots; ++slot) {
        TextureEntry* entry = slots[slot];
        if (!entry) continue;
        if (!group || (entry->group && std::strcmp(entry->group, group) == 0)) Free(slot);
    }
}

void TextureContainer::Clear() {
    for (TextureEntry* entry = head; entry;) {
        TextureEntry* next = entry->next;
        // The slot table still naming a cleared entry would dangle; callers
        // empty it first with FreeGroup, and this keeps the table honest when
        // they do not.
        if (slots && entry->slot >= 0 && entry->slot < kTextureSlots && slots[entry->slot] == entry) {
            slots[entry->slot] = nullptr;
        }
        ReleaseEntry(entry, &residentBytes);
        entry = next;
    }
    head = tail = cursor = nullptr;
    count = 0;
    cursorIndex = -1;
}

void TextureContainer::DropSlotTable() {
    delete[] slots;
    slots = nullptr;
}

// Finds the entry by walking the list with the shared cursor, which ends on the entry after the
// removed one, or null if that was the tail or nothing matched.
void TextureContainer::RemoveEntry(TextureEntry* entry) {
    cursorIndex = -1;
    if (count < 1) return;
    for (cursor = head; cursor; cursor = cursor->next) {
        if (cursor == entry) {
            RemoveCurrent();
            return;
        }
    }
}

TextureEntry* TextureContainer::RemoveCurrent() {
    cursorIndex = -1;
    if (count < 1 || !cursor) return nullptr;
    TextureEntry* entry = cursor;
    if (entry == head) {
        RemoveFirst();
        cursor = head;
        return cursor;
    }
    if (entry == tail) {
        cursor = nullptr;
        // The head was handled above, so a tail reached here has a predecessor.
        tail = entry->prev;
        tail->next = nullptr;
    } else {
        entry->prev->next = entry->next;
        entry->next->prev = entry->prev;
        cursor = entry->next;
    }
    ReleaseEntry(entry, &residentBytes);
    --count;
    if (count == 0) head = tail = nullptr;
    return cursor;
}

void TextureContainer::RemoveFirst() {
    cursorIndex = -1;
    if (count <= 0 || !head) return;
    TextureEntry* old = head;
    head = head->next;
    ReleaseEntry(old, &residentBytes);
    --count;
    if (count == 0 || !head) {
        head = tail = nullptr;
    } else {
        // The new head still points back at the deleted entry until this is cleared.
        head->prev = nullptr;
    }
}
