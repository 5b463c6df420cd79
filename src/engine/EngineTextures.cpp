// Textures by id: creation under the size limit and the recorded texture
// options, binding with the entry's addressing and mip filter, the
// per-texture material, the lightmap stores, and loading pictures.
#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <FileReport.h>

#include "Engine3D.h"
#include "TextureContainer.h"

namespace {

constexpr float kDefaultMaterialPower = 20.0f;

bool IsRenderTargetId(TextureId id) { return id <= -1 && id >= -kRenderTargets; }

// The flags the recorded texture options add to a texture's, and its side
// kept to the largest texture, as Engine3D::CreateTexture makes it.
int RecordedTextureFlags(Engine3D* engine, int flags) {
    if (engine->GetVar(EngineVarName::MipChain) != 0) flags |= kTextureMipChain;
    if (engine->GetVar(EngineVarName::ClampAddressing) != 0) flags |= kTextureClamp;
    return flags;
}

int ClampedTextureSide(Engine3D* engine, int size) {
    const int largest = engine->GetVar(EngineVarName::LargestTexture);
    return size > largest ? largest : size;
}

}  // namespace

TextureId Engine3D::CreateTexture(int size, const uint8_t* rgbaPixels, int sourceSize, int flags, const char* name) {
    size = ClampedTextureSide(this, size);
    return textures->CreateTexture(size, size, rgbaPixels, sourceSize, sourceSize, RecordedTextureFlags(this, flags),
                                   name);
}

bool TextureFitsBudget(Engine3D* engine, int size, int flags, const char* name) {
    size = ClampedTextureSide(engine, size);
    return engine->textures->FitsBudget(size, size, RecordedTextureFlags(engine, flags), name);
}

void Engine3D::FreeTexture(TextureId id) { textures->Free(id); }

void Engine3D::BindTextureStage(int stage, TextureId id) {
    if (!device) {
        boundTexture[stage] = id;
        return;
    }
    if (IsRenderTargetId(id)) {
        device->SetTexture(stage, targetTexture[-id - 1]);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, D3DTADDRESS_CLAMP);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, D3DTADDRESS_CLAMP);
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, D3DTEXF_NONE);
        device->SetSamplerState(stage, D3DSAMP_MAGFILTER, D3DTEXF_LINEAR);
        device->SetSamplerState(stage, D3DSAMP_MINFILTER, D3DTEXF_LINEAR);
    } else if (TextureEntry* entry = textures->Lookup(id)) {
        device->SetTexture(stage, entry->texture);
        const DWORD address = entry->clamp ? D3DTADDRESS_CLAMP : D3DTADDRESS_WRAP;
        device->SetSamplerState(stage, D3DSAMP_ADDRESSU, address);
        device->SetSamplerState(stage, D3DSAMP_ADDRESSV, address);
        const bool mipFilter = entry->mipmapped == 1 && GetVar(EngineVarName::MipFilter) != 0;
        device->SetSamplerState(stage, D3DSAMP_MIPFILTER, mipFilter ? D3DTEXF_LINEAR : D3DTEXF_NONE);
    } else {
        // An empty slot, an id outside the table, -555 and every other id that
        // names no texture: nothing bound, the sampler states left alone.
        device->SetTexture(stage, nullptr);
    }
    boundTexture[stage] = id;
}

void Engine3D::BindTexture(TextureId id) {
    if (id != boundTexture[0] && spriteBatch.triangleCount > 0) FlushSprites();
    BindTextureStage(0, id);
}

void Engine3D::BindTextureStage1(TextureId id) { BindTextureStage(1, id); }

TextureMaterial* Engine3D::GetTextureMaterial(TextureId id) {
    TextureEntry* entry = textures->Lookup(id);
    if (!entry) return nullptr;
    if (!entry->material) {
        TextureMaterial* material = new TextureMaterial();
        for (int i = 0; i < 4; ++i) {
            material->diffuse[i] = material->ambient[i] = material->specular[i] = 1.0f;
        }
        material->power = int(kDefaultMaterialPower);
        entry->material = material;
    }
    return entry->material;
}

void Engine3D::ClearBufferNodes() {
    for (BufferNode* node = bufferNodes.head; node;) {
        BufferNode* next = node->next;
        delete node;
        node = next;
    }
    bufferNodes = BufferNodeList{};
}

void Engine3D::FreeLightmaps() {
    for (BufferNode* node = bufferNodes.head; node; node = node->next) {
        std::free(node->buffers[0]);
        std::free(node->buffers[1]);
        node->buffers[0] = node->buffers[1] = nullptr;
    }
    ClearBufferNodes();
    lightmaps->FreeGroup();
    lightmaps->DropSlotTable();
    lightmaps->Clear();
    for (unsigned char*& block : textureBuffers) {
        std::free(block);
        block = nullptr;
    }
}

namespace {

// The picture as a square of its width, in RGBA bytes: its rows read by
// TextureRows, converted there when they hold fewer than 3 bytes a pixel; a
// picture wider than tall has no rows below its height, which stay black
// instead of being read past the pixels. Null when the block cannot be had.
uint8_t* SquareOfWidth(SDL_Surface* surface, const TextureRows& rows) {
    const int side = surface->w;
    uint8_t* square = static_cast<uint8_t*>(std::calloc(size_t(side) * side * 4 + 4, 1));
    if (!square) return nullptr;
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    const int height = surface->h < side ? surface->h : side;
    for (int y = 0; y < height && surface->pixels; ++y) rows.Read(y, 0, side, square + size_t(y) * side * 4);
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return square;
}

// A decoded RGBA picture whose rows lie one after another, at least as many
// as it is wide, already holds that square: its first rows are the block
// the texture is made of, and no copy of it is needed beside the decode.
bool HoldsItsSquare(const SDL_Surface* surface) {
    return surface->format->BytesPerPixel == 4 && surface->pitch == surface->w * 4 && surface->h >= surface->w &&
           surface->pixels && !SDL_MUSTLOCK(surface);
}

}  // namespace

TextureId LoadTexture(Engine3D* engine, const char* path) {
    bool missing = false;
    SDL_Surface* surface = LoadPicture(
        path, engine->GetVar(EngineVarName::LargestTexture), true,
        [&](const PictureSize& declared) {
            return TextureFitsBudget(engine, static_cast<int>(declared.width), 0, path);
        },
        &missing);
    if (!surface) {
        if (missing) ReportFileLinef("Texture not found : %s", path);
        return kNoTexture;
    }
    if (!TexturePixelsServed(surface, path)) {
        SDL_FreeSurface(surface);
        return kNoTexture;
    }
    const int side = surface->w;
    const TextureRows rows(surface);
    const int flags = rows.Alpha() ? kTextureAlpha : 0;
    // The texture is made from the decoded picture itself when it can be;
    // otherwise from its square, the picture being let go at once so that
    // the two are never held beside the texture being made.
    uint8_t* square = nullptr;
    if (!HoldsItsSquare(surface)) {
        square = SquareOfWidth(surface, rows);
        SDL_FreeSurface(surface);
        surface = nullptr;
        if (!square) return kNoTexture;
    }
    engine->SetState(EngineState::TextureOptions, TextureOptionsValue::ClampOff);
    const uint8_t* pixels = square ? square : static_cast<const uint8_t*>(surface->pixels);
    const TextureId id = engine->CreateTexture(side, pixels, side, flags, path);
    if (surface) SDL_FreeSurface(surface);
    std::free(square);
    return id;
}
