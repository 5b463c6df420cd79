// The script's pictures: read once per file, made into textures and handed
// to the current object.
#include <lua.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <FileReport.h>
#include <NativePath.h>
#include <PictureSize.h>
#include <RegularFile.h>
#include <StartWork.h>

#include "Engine3D.h"
#include "Objects3D.h"
#include "PngImage.h"
#include "TextureContainer.h"

#include "ScriptLocal.h"

namespace script_host {

// ---- Textures ------------------------------------------------------------

// The engine reads a size x size block of RGBA pixels, so a grey picture
// (one byte a pixel) is first expanded to RGBA, each level giving R, G and B
// with alpha 255, and a picture that is not square is resampled (nearest
// pixel) to a height x height block: the whole picture covers the texture and
// nothing is read past its pixels.
TextureId MakeTexture(const PngImage& image, const char* name) {
    Engine3D* renderer = S().renderer;
    if (!renderer || !image.pixels || image.width <= 0 || image.height <= 0) return -1;
    if (image.grey) {
        const size_t count = static_cast<size_t>(image.width) * image.height;
        std::unique_ptr<unsigned char[]> rgba(new (std::nothrow) unsigned char[count * 4]);
        if (!rgba) return -1;
        for (size_t i = 0; i < count; ++i) {
            std::memset(&rgba[i * 4], image.pixels[i], 3);
            rgba[i * 4 + 3] = 255;
        }
        PngImage expanded = image;
        expanded.pixels = rgba.get();
        expanded.grey = 0;
        return MakeTexture(expanded, name);
    }
    if (image.width == image.height) {
        return renderer->CreateTexture(image.width, image.pixels, image.height, image.hasAlpha, name);
    }
    const int side = image.height;
    std::vector<unsigned char> square(static_cast<size_t>(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int col = 0; col < side; ++col) {
            const int sx = static_cast<int>(static_cast<long long>(col) * image.width / side);
            std::memcpy(&square[(static_cast<size_t>(row) * side + col) * 4],
                        image.pixels + (static_cast<size_t>(row) * image.width + sx) * 4, 4);
        }
    }
    return renderer->CreateTexture(image.width, square.data(), side, image.hasAlpha, name);
}

// Whether the start's work stopped the decode of a menu picture: the
// decoder stops at the first true its stop answers.
bool menuPictureStopped = false;
bool MenuPictureStops() { return menuPictureStopped = StartWorkStops(); }

// The picture's bytes, once its declared size, the height x height block
// MakeTexture resamples it to and the width x width texture it makes of that
// block are within the device's largest texture and the pixel budget, and
// that texture within the texture budget, decoded by the PNG reader; image
// is left empty after one line naming the file otherwise. The start's
// budget bounds it as it bounds every picture: once it is spent (or the game
// asked to end) the file is not read, and a decode under way stops there.
void ReadMenuPicture(const std::string& path, PngImage* image) {
    const StartWorkReading reading(path.c_str());
    menuPictureStopped = false;
    if (StartWorkSpent() || CheckStartWork() == kStartWorkEnding) return ReportStartWorkStopped(path.c_str());
    std::string bytes;
    const int read = ReadRegularFile(path.c_str(), kMaxPictureFileBytes, &bytes);
    if (read == -1) ReportFileLinef("(!) Tools::FileOpen(%s, rb) failed!", path.c_str());
    if (read != 1) return;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    PictureSize picture;
    if (ReadPictureSize(data, bytes.size(), nullptr, &picture, nullptr)) {
        const int side = S().renderer ? S().renderer->GetVar(EngineVarName::LargestTexture) : 0;
        const uint64_t largest = side > 0 ? static_cast<uint64_t>(side) : 0;
        if (!AdmitPictureSize(picture, path.c_str(), largest, kPictureSquareOfLongerSide)) return;
        if (S().renderer && !TextureFitsBudget(S().renderer, int(picture.width), 0, path.c_str())) return;
    }
    LoadPngFromMemory(data, bytes.size(), path.c_str(), image, kPngAlphaDarkClear, MenuPictureStops);
    if (menuPictureStopped) ReportStartWorkStopped(path.c_str());
}

// The cache is keyed by the file, not by the spelling of its path: a script
// naming one picture under many spellings ("./a.png", ".//a.png", a link)
// gets one texture, not one each.
TextureId CachedTexture(const std::string& file) {
    const std::string path = NativePath(file.c_str());
    FileIdentity identity;
    const int known = RegularFileIdentity(path.c_str(), &identity);
    if (known == -1) ReportFileLinef("(!) Tools::FileOpen(%s, rb) failed!", path.c_str());
    if (known != 1) return -1;  // reported; tried again next time
    for (const TextureCacheEntry& entry : S().textureCache) {
        if (entry.file == identity) return entry.textureId;
    }
    PngImage image{};
    ReadMenuPicture(path, &image);
    if (!image.pixels) return -1;  // reported; tried again next time
    const TextureId id = MakeTexture(image, path.c_str());
    std::free(image.pixels);
    TextureCacheEntry entry{};
    NameCopy(entry.fileName, file.c_str(), sizeof entry.fileName);
    entry.file = identity;
    entry.textureId = id;
    S().textureCache.push_back(entry);
    return id;
}

int HostSetTexture(lua_State* L) {
    const std::string file = PopString(L, kPngFileLimit);
    std::string stateWord;
    if (!S().currentGraphic) stateWord = PopString(L, kNameLimit);
    int clamp = 0;
    if (lua_gettop(L) >= 1) clamp = PopInt(L);
    if (S().renderer)
        S().renderer->SetState(EngineState::TextureOptions,
                               clamp == 1 ? TextureOptionsValue::ClampOn : TextureOptionsValue::ClampOff);
    const TextureId id = CachedTexture(file);
    if (id == -1) return 0;
    int state;
    if (S().currentButton) {
        if (FindKeyword(kButtonStates, stateWord, &state)) S().currentButton->SetTexture(id, state);
    } else if (S().currentText) {
        if (FindKeyword(kTextStates, stateWord, &state)) S().currentText->SetTexture(id, state);
    } else if (S().currentSwitch) {
        if (FindKeyword(kSwitchStates, stateWord, &state)) S().currentSwitch->SetTexture(id, state);
    } else if (S().currentOption) {
        if (FindKeyword(kOptionStates, stateWord, &state)) S().currentOption->SetTexture(id, state);
    } else if (S().currentGraphic) {
        S().currentGraphic->SetTexture(id);
    }
    return 0;
}

}  // namespace script_host
