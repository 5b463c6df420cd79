// The engine's texture store: a table of 2048 slots, one TextureEntry per
// live texture, each slot number being the TextureId the rest of the system
// uses. Entries own their Direct3D texture and their lighting material.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include <PictureSize.h>

#include "Engine3D.h"  // TextureId, kTextureSlots, kRenderTargets

struct SDL_Surface;

constexpr TextureId kNoTexture = -1;

// All the engine's textures together, their mip chains included, may take
// this many bytes; a texture that would pass it is not made. A texture's
// bytes are what it holds for as long as it lives: the OpenGL driver's
// storage of its levels (Mesa's llvmpipe keeps each level, at the bytes a
// texel counted here), the layer keeping no copy of a level once it is sent.
// On its way in a picture holds besides its file and its decode (or the
// square of its width made from the decode, which is then let go), and one
// band of rows the layer is given at a time. The shipped run folder's
// textures take 16.5 MB at their most (intro, splash, tiles and menus); the
// budget leaves room for pictures fifteen times as large, the game's peak
// staying under 600 MB with any of them (bench_picture_peak).
constexpr uint64_t kTextureMemoryBudget = uint64_t(256) << 20;

// Bytes a width x height texture of bytesPerTexel takes, its mip chain of
// MipLevelCount levels included when asked.
uint64_t TextureBytes(int width, int height, int bytesPerTexel, bool mipChain);

// Creation flags of a texture.
enum TextureFlags : int {
    kTextureAlpha = 1,   // keep the alpha channel (A8R8G8B8)
    kTextureDither = 2,  // 16-bit upload only: ordered dither
    kTextureClamp = 4,   // clamped addressing when bound
    kTextureMipChain = 16,
};

// The lighting material the mesh renderer gives the device while this
// texture is bound. The setters take the material as a pointer and do
// nothing with null, since callers pass the result of a lookup that may find
// nothing (Engine3D::GetTextureMaterial of an id without a texture).
struct TextureMaterial {
    float diffuse[4];
    float ambient[4];
    float specular[4];
    int power;

    static void SetDiffuse(TextureMaterial* material, float r, float g, float b, float a);
    static void SetAmbient(TextureMaterial* material, float r, float g, float b, float a);
    static void SetSpecular(TextureMaterial* material, float r, float g, float b, float a);
    static void SetPower(TextureMaterial* material, int value);
};

struct DirtyRect {
    int left, top, right, bottom;
    DirtyRect* next;
    DirtyRect* prev;
};

struct DirtyRectList {
    DirtyRect* head;
    DirtyRect* tail;
    DirtyRect* cursor;
    int count;
    int cursorIndex;
};

struct TextureEntry {
    int slot;
    int clamp;
    int size;
    int width;
    int height;
    int mipmapped;
    char* group;
    TextureMaterial* material;
    DirtyRectList dirtyRects;
    IDirect3DDevice9* device;
    IDirect3DTexture9* texture;
    uint64_t bytes;  // what the texture counts against the container's budget
    TextureEntry* next;
    TextureEntry* prev;

    // Fill the fresh entry's Direct3D texture from RGBA pixels of
    // sourceWidth x sourceHeight, resampled by nearest texel to
    // width x height, with a mip chain when asked.
    void Upload32(int width, int height, const uint8_t* rgbaPixels, int sourceWidth, int sourceHeight, int alpha,
                  int clamp, int mipChain);
    void Upload16(int width, int height, const uint8_t* rgbaPixels, int sourceWidth, int sourceHeight, int alpha,
                  int clamp, int mipChain, int dither);
};

// Number of levels of a mip chain for a width x height texture.
int MipLevelCount(int width, int height, bool mipChain);

// Halves an RGBA image with the engine's box-and-cross filter; a new buffer
// of (width >> 1) x (height >> 1) pixels from malloc (null when empty).
uint8_t* HalveImage(const uint8_t* rgba, int width, int height);

class TextureContainer {
public:
    explicit TextureContainer(Engine3D* owner);
    // Frees the entries' memory; Direct3D textures still held are left to
    // the video shut-down, which must have run before.
    ~TextureContainer();
    TextureContainer(const TextureContainer&) = delete;
    TextureContainer& operator=(const TextureContainer&) = delete;

    // Returns the new slot, or -1 when all 2048 slots are live or when the
    // texture would take the textures past budgetBytes; that refusal is one
    // line naming `name` (the picture the texture is made of).
    TextureId CreateTexture(int width, int height, const uint8_t* pixels, int sourceWidth, int sourceHeight, int flags,
                            const char* name = nullptr);
    // Whether a texture of this size and flags fits the budget beside the
    // live textures; when not, the refusal's line naming `name`.
    bool FitsBudget(int width, int height, int flags, const char* name) const;
    void Free(int slot);
    void FreeGroup();
    void Clear();
    // Frees the slot table; the next texture creates a new one.
    void DropSlotTable();

    // The live entry of a slot, or null for an empty slot or an id outside
    // the table.
    TextureEntry* Lookup(int slot) const;

    TextureEntry* NewEntry();
    TextureEntry* AppendEntry();
    void RemoveEntry(TextureEntry* entry);
    TextureEntry* RemoveCurrent();
    void RemoveFirst();

    TextureEntry* head;
    TextureEntry* tail;
    TextureEntry* cursor;
    int count;
    int cursorIndex;
    TextureEntry** slots;
    char* group;
    Engine3D* engine;
    uint64_t residentBytes;  // the live entries' bytes

private:
    // kTextureMemoryBudget; the engine's test controls (testing/) lower it.
    uint64_t budgetBytes;
    friend uint64_t TextureBudget(const TextureContainer* textures);
    friend void SetTextureBudget(TextureContainer* textures, uint64_t bytes);
};

// Whether Engine3D::CreateTexture of this size and these flags would stay
// within the engine's texture budget, asked before a picture is decoded;
// when not, the line CreateTexture would say.
bool TextureFitsBudget(Engine3D* engine, int size, int flags, const char* name);

// Loads a picture through LoadPicture into an engine texture, taken as a
// square of its width, once that texture fits the budget; -1 when it cannot
// be loaded ("Texture not found" when the file is missing; otherwise the
// line saying why, the budget's among them).
TextureId LoadTexture(Engine3D* engine, const char* path);

// Pictures reach their decoders only through these. The bytes are read first
// (a regular file only, see ReadRegularFile), the size their header declares
// is admitted by AdmitPictureSize against largestSide (the device's largest
// texture) and kPicturePixelBudget, and, when squareOfWidth is set, so is
// the width x width block the caller makes from the picture. Then, when
// given, admits(declared size) is asked before any decoding work (the
// texture budget: a texture of the declared size must fit it); false
// refuses the picture, admits having said why, and SDL must make a surface
// of its size. Only then does the decoder of that very format run, on those
// bytes: our own for PNG (DecodePng, libpng's verdict on damage, into the
// surface SDL_image's reader made of each kind), libjpeg for JPEG (into the
// surface SDL_image's made), SDL_image's for the others; the whole read is
// one of the start's readings, and each decoder asks the start's clock
// (CheckStartWork) as it goes and stops where the budget is
// spent or the game asked to end, and a file is not read once either has
// come. Null when the file is missing (no line; *missing, when given, is
// set), or refused, cannot be opened, is of a format not read here, is
// stopped by the start's clock or is not decoded (each one line naming it
// and why).
using PictureAdmission = std::function<bool(const PictureSize& declared)>;
SDL_Surface* LoadPicture(const char* path, int largestSide, bool squareOfWidth,
                         const PictureAdmission& admits = nullptr, bool* missing = nullptr);
SDL_Surface* DecodePicture(const unsigned char* bytes, size_t size, const char* name, int largestSide,
                           bool squareOfWidth, const PictureAdmission& admits = nullptr);

// Whether TextureRows reads a decoded picture: one of a byte or more a
// pixel, as every decoder here makes them; otherwise one line naming the
// file says why it is not used.
bool TexturePixelsServed(const SDL_Surface* surface, const char* name);

// A decoded picture's rows as a texture is made of them, R, G, B, A bytes a
// texel. A picture of 3 or 4 bytes a pixel gives its bytes in the order its
// surface stores them (B, G, R for a 24-bit BMP), alpha 255 after three; one
// of 1 or 2 bytes (palette, grey, an 8-bit BMP or TGA, a 16-bit BMP) is
// converted through its palette or masks, its colour key transparent black,
// as SDL_ConvertSurface to RGBA makes it. The surface is locked by the
// caller and outlives the reader.
class TextureRows {
public:
    explicit TextureRows(const SDL_Surface* surface);
    // Whether the texture keeps an alpha channel: a picture of 4 bytes a
    // pixel, or a converted one with a colour key or an alpha mask.
    bool Alpha() const { return alpha_; }
    // Texels firstColumn to firstColumn + columns - 1 of row y into rgba.
    void Read(int y, int firstColumn, int columns, uint8_t* rgba) const;

private:
    const SDL_Surface* surface_;
    int bytes_;
    bool keyed_;
    uint32_t key_;
    bool alpha_ = false;
    uint8_t palette_[256][4];
};
