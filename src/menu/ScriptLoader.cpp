// The menu script's host functions.
//
// Each host function reads its arguments from the first stack slot and
// removes that slot before reading the next, so arguments are consumed left
// to right. Every string is copied out before its slot is removed and cut
// to the field it lands in; a missing argument reads as "" or 0. Ids and
// names from the script are looked up before use, so a script that names
// nothing, or names the wrong kind of thing, builds nothing rather than
// touching memory it does not own.
#include "ScriptLoader.h"

#include <lua.hpp>

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <new>

#include <NativePath.h>
#include <PictureSize.h>
#include <Process.h>
#include <RegularFile.h>

#include "Engine3D.h"
#include "LightCamera.h"
#include "MenuManager3D.h"
#include "Objects3D.h"
#include "PngImage.h"
#include "TextureContainer.h"

ScriptLoaderState ScriptLoader;

namespace {

const size_t kNameLimit = 63;      // object and animation names, keywords
const size_t kFileLimit = 127;     // 3DS and font files
const size_t kPngFileLimit = 255;  // PNG files
// What one script may build at most. A menu needs tens of each; the limits
// keep a runaway script from exhausting memory or time (every addition
// re-sorts its table) before the instruction budget stops it.
const size_t kMaxScriptObjects = 2048;
const size_t kMaxScriptAnimations = 2048;
const size_t kMaxScriptActions = 8192;
const size_t kMaxScriptFonts = 64;
// A script that loops for ever is stopped after this many millions of VM
// instructions (a menu script needs a few thousand).
const int kInstructionBudgetMillions = 100;
long long instructionBudget = kInstructionBudgetMillions * 1000000LL;
// The hook that keeps the budgets runs every this many instructions. Some
// instructions are slow (a concatenation of two 8 MB strings takes 0.6 ms),
// and a hook far apart would let thousands of them pass before a
// termination request or the time budget is looked at: at 100, even a run
// of the slowest the memory limit allows reaches the hook within a tenth of
// a second, and the hook's cost is lost in the instructions' own.
const int kHookInterval = 100;
// The wall-clock time a script may run, the pictures, models and fonts its
// host functions load included. The shipped script takes well under a
// second; a script that runs past 10 s is looping, or building far more than
// a menu, and would keep the window black that long.
const std::chrono::milliseconds kScriptTimeBudget(10000);
std::chrono::milliseconds scriptTimeBudget = kScriptTimeBudget;
// Every allocation of the interpreter goes through a counter with this byte
// limit, so a script that allocates without end stops with the
// interpreter's "not enough memory" error. The shipped script needs about
// 35 KB at its peak.
const size_t kScriptMemoryLimit = 32u << 20;
// What the host builds for the script's animations (tracks and their keys)
// has a byte limit of its own: a definition may ask for 256 tracks of 13
// curves of 1024 keys, 41 MB, and nothing in the interpreter's memory grows
// with it. Past the limit the script stops with an error. The shipped
// script's animations take about 10 KB.
const size_t kAnimationMemoryLimit = 32u << 20;
// A script file longer than this is not read (one line naming it) and runs
// as an empty chunk: its bytes are read before the interpreter's memory
// limit can see them. The shipped script is 12 KB.
const size_t kMaxScriptFileBytes = size_t(4) << 20;

// Bytes of the animations stored so far in this run, and of the one being
// defined (its tracks, and the keys asked for since).
size_t storedAnimationBytes = 0;
size_t openAnimationBytes = 0;

size_t AnimationBytes(const Animation& animation) {
    size_t bytes = sizeof(Animation) + animation.tracks.size() * sizeof(Track);
    for (const Track& track : animation.tracks)
        for (const Curve& curve : track.curves) bytes += curve.keys.size() * sizeof(KeyFrame);
    return bytes;
}

bool WithinAnimationLimit() { return storedAnimationBytes + openAnimationBytes <= kAnimationMemoryLimit; }

// Raised only once the host function's own locals are gone: the error
// leaves through a long jump, which runs no destructors.
int AnimationLimitError(lua_State* L) {
    return luaL_error(L, "the script's animations need more than the %d MB the menus allow",
                      static_cast<int>(kAnimationMemoryLimit >> 20));
}

struct Keyword {
    const char* name;
    int value;
};

const Keyword kChannels[] = {
    {"TRANSLATION_X", kTranslationX},
    {"TRANSLATION_Y", kTranslationY},
    {"TRANSLATION_Z", kTranslationZ},
    {"ROTATION_X", kRotationX},
    {"ROTATION_Y", kRotationY},
    {"ROTATION_Z", kRotationZ},
    {"SCALE_X", kScaleX},
    {"SCALE_Y", kScaleY},
    {"SCALE_Z", kScaleZ},
    {"COLOR_R", kColourR},
    {"COLOR_G", kColourG},
    {"COLOR_B", kColourB},
    {"COLOR_A", kColourA},
};
const Keyword kCurves[] = {{"CONSTANT", CONSTANT}, {"LINEAR", LINEAR}, {"SMOOTH", SMOOTH}};
const Keyword kFontStyles[] = {{"NORMAL", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"UNDERLINE", 4}};
const Keyword kButtonStates[] = {{"ID_BUTTON_NORMAL", 0}, {"ID_BUTTON_OVER", 1}, {"ID_BUTTON_PRESS", 2}};
const Keyword kTextStates[] = {{"ID_TEXT_NORMAL", 0}, {"ID_TEXT_OVER", 1}, {"ID_TEXT_PRESS", 2}, {"ID_TEXT_FOCUS", 3}};
const Keyword kSwitchStates[] = {
    {"ID_SWITCH_NORMAL", 0}, {"ID_SWITCH_OVER", 1}, {"ID_SWITCH_PRESS", 2}, {"ID_SWITCH_PRESSED", 3}};
const Keyword kOptionStates[] = {{"ID_OPTION_NORMAL", 0}, {"ID_OPTION_OVER", 1}, {"ID_OPTION_PRESS", 2}};
const Keyword kObjectEvents[] = {
    {"EVENT_STATE_NORMAL", EVENT_STATE_NORMAL}, {"EVENT_STATE_OVER", EVENT_STATE_OVER},
    {"EVENT_STATE_PRESS", EVENT_STATE_PRESS},   {"EVENT_STATE_PRESSED", EVENT_STATE_PRESSED},
    {"EVENT_STATE_FOCUS", EVENT_STATE_FOCUS},   {"EVENT_CHANGOPT", EVENT_CHANGOPT},
};
const Keyword kFlagActions[] = {
    {"ACTION_VISIBLE", ACTION_VISIBLE},   {"ACTION_INVISIBLE", ACTION_INVISIBLE},
    {"ACTION_ACTIVE", ACTION_ACTIVE},     {"ACTION_INACTIVE", ACTION_INACTIVE},
    {"ACTION_MOVEABLE", ACTION_MOVEABLE}, {"ACTION_UNMOVEABLE", ACTION_UNMOVEABLE},
    {"ACTION_FOCUS", ACTION_FOCUS},       {"ACTION_UNFOCUS", ACTION_UNFOCUS},
};
const Keyword kStates[] = {{"NORMAL", 0}, {"OVER", 1}, {"PRESS", 2}, {"PRESSED", 3}, {"FOCUS", 3}};

template <size_t N> bool FindKeyword(const Keyword (&table)[N], const std::string& word, int* value) {
    for (const Keyword& k : table) {
        if (word == k.name) {
            *value = k.value;
            return true;
        }
    }
    return false;
}

// ---- Arguments ------------------------------------------------------------

std::string PopString(lua_State* L, size_t limit) {
    std::string value;
    if (lua_gettop(L) < 1) return value;
    if (const char* text = lua_tostring(L, 1)) value.assign(text, std::min(std::strlen(text), limit));
    lua_remove(L, 1);
    return value;
}

double PopNumber(lua_State* L) {
    if (lua_gettop(L) < 1) return 0.0;
    const double value = static_cast<double>(lua_tonumber(L, 1));
    lua_remove(L, 1);
    return value;
}

int PopInt(lua_State* L) { return TruncateToInt(PopNumber(L)); }

// Narrowed to single precision; magnitudes past the float range become
// infinities rather than an undefined conversion.
float PopFloat(lua_State* L) {
    const double value = PopNumber(L);
    if (std::isfinite(value) && std::fabs(value) > FLT_MAX) {
        return value > 0 ? HUGE_VALF : -HUGE_VALF;
    }
    return static_cast<float>(value);
}

// ---- Objects ------------------------------------------------------------

ScriptLoaderState& S() { return ScriptLoader; }

void ClearCurrentObjects() {
    S().currentObject = nullptr;
    S().currentButton = nullptr;
    S().currentSwitch = nullptr;
    S().currentText = nullptr;
    S().currentOption = nullptr;
    S().currentGraphic = nullptr;
    S().currentLight = nullptr;
    S().currentCamera = nullptr;
    S().currentNull = nullptr;
}

template <class T> T* CreateObject(lua_State* L, T* ScriptLoaderState::*current) {
    const std::string name = PopString(L, kNameLimit);
    auto* object = new T;
    object->SetName(name.c_str());
    ClearCurrentObjects();
    S().currentObject = object;
    S().*current = object;
    return object;
}

void AddCurrent(Object* object) {
    if (S().manager && S().manager->objects.size() < kMaxScriptObjects) {
        S().manager->AddObject(object, "");
    } else {
        delete object;
        ClearCurrentObjects();
    }
}

int HostCreateButton(lua_State* L) {
    AddCurrent(CreateObject(L, &ScriptLoaderState::currentButton));
    return 0;
}

int HostCreateSwitch(lua_State* L) {
    AddCurrent(CreateObject(L, &ScriptLoaderState::currentSwitch));
    return 0;
}

int HostCreateText(lua_State* L) {
    AddCurrent(CreateObject(L, &ScriptLoaderState::currentText));
    return 0;
}

int HostCreateNull(lua_State* L) {
    AddCurrent(CreateObject(L, &ScriptLoaderState::currentNull));
    return 0;
}

int HostCreateLight(lua_State* L) {
    Light3D* light = CreateObject(L, &ScriptLoaderState::currentLight);
    light->slot = PopInt(L);
    light->attenuation = PopFloat(L);
    light->range = PopFloat(L);
    AddCurrent(light);
    return 0;
}

int HostCreateCamera(lua_State* L) {
    Camera3D* camera = CreateObject(L, &ScriptLoaderState::currentCamera);
    camera->nearPlane = PopFloat(L);
    camera->farPlane = PopFloat(L);
    camera->projection = PopInt(L);
    if (camera->projection == 0) {
        camera->fov = PopFloat(L);
    } else {
        camera->width = PopInt(L);
        camera->height = PopInt(L);
    }
    AddCurrent(camera);
    return 0;
}

int HostCreateOption(lua_State* L) {
    AddCurrent(CreateObject(L, &ScriptLoaderState::currentOption));
    return 0;
}

int HostCreateGraphic(lua_State* L) {
    AddCurrent(CreateObject(L, &ScriptLoaderState::currentGraphic));
    return 0;
}

GraphicBase* CurrentModelPart() {
    if (S().currentButton) return S().currentButton;
    if (S().currentText) return S().currentText;
    if (S().currentSwitch) return S().currentSwitch;
    if (S().currentGraphic) return S().currentGraphic;
    if (S().currentOption) return S().currentOption;
    return nullptr;
}

int HostLoadMesh(lua_State* L) {
    const std::string file = PopString(L, SIZE_MAX);
    if (GraphicBase* graphic = CurrentModelPart()) graphic->LoadMesh(file.c_str());
    return 0;
}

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

// The picture's bytes, once its declared size, the height x height block
// MakeTexture resamples it to and the width x width texture it makes of that
// block are within the device's largest texture and the pixel budget, and
// that texture within the texture budget, decoded by the PNG reader; image
// is left empty after one line naming the file otherwise.
void ReadMenuPicture(const std::string& path, PngImage* image) {
    std::string bytes;
    const int read = ReadRegularFile(path.c_str(), kMaxPictureFileBytes, &bytes);
    if (read == -1) std::fprintf(stderr, "(!) Tools::FileOpen(%s, rb) failed!\n", path.c_str());
    if (read != 1) return;
    const unsigned char* data = reinterpret_cast<const unsigned char*>(bytes.data());
    PictureSize picture;
    if (ReadPictureSize(data, bytes.size(), nullptr, &picture, nullptr)) {
        const int side = S().renderer ? S().renderer->GetVar(EngineVarName::LargestTexture) : 0;
        const uint64_t largest = side > 0 ? static_cast<uint64_t>(side) : 0;
        if (!AdmitPictureSize(picture, path.c_str(), largest, kPictureSquareOfLongerSide)) return;
        if (S().renderer && !TextureFitsBudget(S().renderer, int(picture.width), 0, path.c_str())) return;
    }
    LoadPngFromMemory(data, bytes.size(), path.c_str(), image, kPngAlphaDarkClear);
}

// The cache is keyed by the file, not by the spelling of its path: a script
// naming one picture under many spellings ("./a.png", ".//a.png", a link)
// gets one texture, not one each.
TextureId CachedTexture(const std::string& file) {
    const std::string path = NativePath(file.c_str());
    FileIdentity identity;
    const int known = RegularFileIdentity(path.c_str(), &identity);
    if (known == -1) std::fprintf(stderr, "(!) Tools::FileOpen(%s, rb) failed!\n", path.c_str());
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

// ---- Tree and placement ----------------------------------------------------

int HostSetFather(lua_State* L) {
    const std::string name = PopString(L, kNameLimit);
    MenuManager3D* manager = S().manager;
    if (!manager || !S().currentObject) return 0;
    if (Object* father = manager->FindObjectByName(name.c_str())) {
        manager->SetFather(S().currentObject->id, father->id);
    }
    return 0;
}

void SetChannels(lua_State* L, int first, int count) {
    float values[4] = {};
    for (int i = 0; i < count; ++i) values[i] = PopFloat(L);
    if (!S().currentObject) return;
    for (int i = 0; i < count; ++i) S().currentObject->channels[first + i] = values[i];
}

int HostSetPosition(lua_State* L) {
    SetChannels(L, kTranslationX, 3);
    return 0;
}

int HostSetRotation(lua_State* L) {
    SetChannels(L, kRotationX, 3);
    return 0;
}

int HostSetScale(lua_State* L) {
    SetChannels(L, kScaleX, 3);
    return 0;
}

int HostSetColor(lua_State* L) {
    SetChannels(L, kColourR, 4);
    return 0;
}

int HostSetTransformation(lua_State* L) {
    const std::string word = PopString(L, kNameLimit);
    const float value = PopFloat(L);
    int channel;
    if (S().currentObject && FindKeyword(kChannels, word, &channel)) S().currentObject->channels[channel] = value;
    return 0;
}

int HostSetFont(lua_State* L) {
    const int font = PopInt(L);
    if (S().currentObject) S().currentObject->fontIndex = font;
    return 0;
}

int HostSetNbChar(lua_State* L) {
    const int n = PopInt(L);
    if (S().currentText) S().currentText->SetNbChar(n);
    return 0;
}

int HostLoadFont(lua_State* L) {
    const std::string file = PopString(L, kFileLimit);
    const int size = PopInt(L);
    float v[12];
    for (float& value : v) value = PopFloat(L);
    const std::string styleWord = PopString(L, kNameLimit);
    int style = 0;
    FindKeyword(kFontStyles, styleWord, &style);
    if (S().manager && S().manager->fonts.size() < kMaxScriptFonts) {
        S().manager->AddFont(file.c_str(), size, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                             v[11], style);
    }
    return 0;
}

// ---- Animations ------------------------------------------------------------

void StoreOpenTrack() {
    ScriptLoaderState& s = S();
    if (s.track.objectId != 0 && s.trackIndex >= 0 && s.trackIndex < s.animation.trackCount) {
        s.animation.tracks[static_cast<size_t>(s.trackIndex)] = s.track;
    }
}

bool SetAnimation(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string name = PopString(L, kNameLimit);
    const int trackCount = PopInt(L);
    const float duration = PopFloat(L);
    const int mode = PopInt(L);
    s.animation.Clear();
    NameCopy(s.animation.name, name.c_str(), kAnimationNameSize);
    s.animation.SetTrackCount(trackCount > 0 ? static_cast<unsigned>(trackCount) : 0u);
    s.animation.duration = duration;
    s.animation.mode = mode;
    s.trackIndex = -1;
    s.track.Clear();
    openAnimationBytes = AnimationBytes(s.animation);
    return WithinAnimationLimit();
}

int HostSetAnimation(lua_State* L) { return SetAnimation(L) ? 0 : AnimationLimitError(L); }

int HostAnimate(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string name = PopString(L, kNameLimit);
    StoreOpenTrack();
    if (s.trackIndex < INT_MAX) ++s.trackIndex;
    s.track.Clear();
    Object* object = s.manager ? s.manager->FindObjectByName(name.c_str()) : nullptr;
    s.track.objectId = object ? object->id : 0;
    return 0;
}

// The keys are counted before they are made, so that a definition past the
// limit never allocates them; fewer keys than the curve held count nothing.
bool SetCurve(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string word = PopString(L, kNameLimit);
    const int count = PopInt(L);
    int channel;
    if (FindKeyword(kChannels, word, &channel)) {
        const unsigned keys = std::min(count > 0 ? static_cast<unsigned>(count) : 0u, kMaxCurveKeys);
        // A curve asked for again replaces its keys.
        openAnimationBytes += (keys - std::min<size_t>(keys, s.track.curves[channel].keys.size())) * sizeof(KeyFrame);
        if (!WithinAnimationLimit()) return false;
        s.track.AllocateCurve(channel, keys);
    }
    for (int& counter : s.keyCounters) counter = 0;
    return true;
}

int HostSetCurve(lua_State* L) { return SetCurve(L) ? 0 : AnimationLimitError(L); }

int HostAddKeyFrame(lua_State* L) {
    ScriptLoaderState& s = S();
    const float time = PopFloat(L);
    const std::string word = PopString(L, kNameLimit);
    const float value = PopFloat(L);
    const std::string curveWord = PopString(L, kNameLimit);
    int channel;
    if (!FindKeyword(kChannels, word, &channel)) return 0;
    // An unknown curve keyword gives a segment that leaves its channel alone.
    int curve = -1;
    FindKeyword(kCurves, curveWord, &curve);
    int& counter = s.keyCounters[channel];
    if (counter < s.track.curves[channel].Count()) {
        s.track.SetKey(channel, static_cast<unsigned>(counter), time, value, curve);
    }
    if (counter < INT_MAX) ++counter;
    return 0;
}

int HostEndAnim(lua_State*) {
    ScriptLoaderState& s = S();
    StoreOpenTrack();
    s.track.objectId = 0;
    if (s.manager && s.manager->animations.size() < kMaxScriptAnimations) {
        s.manager->AddAnimation(s.animation);
        // The stored copy is the animation's measure; the definition's own
        // tracks stay until the next one starts.
        storedAnimationBytes += AnimationBytes(s.animation);
    }
    s.animation.name[0] = 0;
    return 0;
}

// ---- Events and actions ------------------------------------------------------

int IdOfObject(const std::string& name) {
    Object* object = S().manager ? S().manager->FindObjectByName(name.c_str()) : nullptr;
    return object ? object->id : 0;
}

int IdOfAnimation(const std::string& name) {
    Animation* animation = S().manager ? S().manager->FindAnimationByName(name.c_str()) : nullptr;
    return animation ? animation->id : 0;
}

int HostCatchEvent(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string word = PopString(L, kNameLimit);
    if (word == "EVENT_BEGIN") {
        s.currentEvent = Event(0, EVENT_BEGIN, 0);
        return 0;
    }
    if (word == "EVENT_RESTART") {
        s.currentEvent = Event(0, EVENT_RESTART, 0);
        return 0;
    }
    const std::string name = PopString(L, kNameLimit);
    if (word == "EVENT_ANIM_BEGIN" || word == "EVENT_ANIM_END") {
        s.eventOwner = IdOfAnimation(name);
        s.currentEvent = Event(s.eventOwner, word == "EVENT_ANIM_BEGIN" ? EVENT_ANIM_BEGIN : EVENT_ANIM_END, 0);
        return 0;
    }
    s.eventOwner = IdOfObject(name);
    int type;
    if (!FindKeyword(kObjectEvents, word, &type)) return 0;
    const int param = type == EVENT_CHANGOPT ? PopInt(L) : 0;
    s.currentEvent = Event(s.eventOwner, type, param);
    return 0;
}

int HostLoadAction(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string word = PopString(L, kNameLimit);
    const std::string target = PopString(L, kNameLimit);
    MenuManager3D* manager = s.manager;
    if (!manager || manager->actions.size() >= kMaxScriptActions) return 0;
    int type;
    if (word == "ACTION_ANIM") {
        const int key = PopInt(L);
        manager->AddAction(s.currentEvent, ACTION_ANIM, IdOfAnimation(target), key);
    } else if (FindKeyword(kFlagActions, word, &type)) {
        manager->AddAction(s.currentEvent, type, IdOfObject(target), 0);
    } else if (word == "ACTION_CHGSTATE") {
        const std::string stateWord = PopString(L, kNameLimit);
        int state;
        // An unknown state keyword binds nothing, like an unknown action.
        if (FindKeyword(kStates, stateWord, &state)) {
            manager->AddAction(s.currentEvent, ACTION_CHGSTATE, IdOfObject(target), state);
        }
    } else if (word == "ACTION_STORE") {
        manager->AddAction(s.currentEvent, ACTION_STORE, s.eventOwner, 0);
    }
    return 0;
}

// ---- Running ------------------------------------------------------------

const lua_CFunction kHostFunctions[] = {
    HostCreateButton, HostCreateSwitch,  HostCreateText, HostCreateNull, HostCreateLight, HostCreateCamera,
    HostCreateOption, HostCreateGraphic, HostLoadMesh,   HostSetTexture, HostSetFather,   HostSetAnimation,
    HostAnimate,      HostAddKeyFrame,   HostEndAnim,    HostCatchEvent, HostLoadAction,  HostSetTransformation,
    HostSetPosition,  HostSetRotation,   HostSetScale,   HostSetColor,   HostLoadFont,    HostSetFont,
    HostSetCurve,     HostSetNbChar,
};
static_assert(std::size(kHostFunctions) == kHostFunctionCount, "one function for every host name");

long long scriptInstructions = 0;
std::chrono::steady_clock::time_point scriptStart;
bool requestedBeforeStart = false;

struct ScriptMemory {
    size_t used = 0;
    size_t peak = 0;
};

size_t lastScriptPeak = 0;

// Lua's allocator contract: nsize 0 frees; otherwise a block of nsize bytes
// replaces ptr (osize bytes, or a type tag when ptr is null); a null result
// is an allocation failure, which the interpreter turns into its memory
// error. A shrink never fails: the old, larger block serves.
void* LimitedAllocate(void* userData, void* ptr, size_t osize, size_t nsize) {
    ScriptMemory* memory = static_cast<ScriptMemory*>(userData);
    const size_t held = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        memory->used -= held;
        return nullptr;
    }
    if (nsize > held && nsize - held > kScriptMemoryLimit - memory->used) return nullptr;
    void* block = std::realloc(ptr, nsize);
    if (!block) {
        if (nsize > held) return nullptr;
        block = ptr;
    }
    memory->used = memory->used - held + nsize;
    if (memory->used > memory->peak) memory->peak = memory->used;
    return block;
}

// Stops the script (with its error line) on a termination request that
// came while it ran, past its time budget or past its instruction budget. A
// script started after the request (by a size change, which runs to its
// end; the start-up stops between its steps) runs as usual: the shipped one
// takes milliseconds, and the process's watchdog bounds any other.
void KeepBudgets(lua_State* L, lua_Debug*) {
    if (!requestedBeforeStart && TerminationRequested())
        luaL_error(L, "the script was stopped: the game was asked to end");
    if (std::chrono::steady_clock::now() - scriptStart > scriptTimeBudget)
        luaL_error(L, "the script runs past its time budget of %d ms", static_cast<int>(scriptTimeBudget.count()));
    scriptInstructions += kHookInterval;
    if (scriptInstructions >= instructionBudget) luaL_error(L, "the script runs too long");
}

void ResetLoader() {
    ScriptLoaderState& s = S();
    ClearCurrentObjects();
    s.manager = nullptr;
    s.renderer = nullptr;
    s.textureCache.clear();
    s.animation.Clear();
    s.track.Clear();
}

bool RunChunk(MenuManager3D* manager, const char* source, size_t size, const char* chunkName, bool sourceMissing) {
    ScriptLoaderState& s = S();
    s.manager = manager;
    s.renderer = manager ? manager->GetRenderer() : nullptr;
    ScriptMemory memory;
    lua_State* L = lua_newstate(LimitedAllocate, &memory);
    if (!L) {
        std::fprintf(stderr, "Error Initialisation LUA \n");
        ResetLoader();
        return false;
    }
    for (int i = 0; i < kHostFunctionCount; ++i) {
        lua_pushcclosure(L, kHostFunctions[i], 0);
        lua_setglobal(L, kHostFunctionNames[i]);
    }
    scriptInstructions = 0;
    scriptStart = std::chrono::steady_clock::now();
    requestedBeforeStart = TerminationRequested() != 0;
    storedAnimationBytes = 0;
    openAnimationBytes = 0;
    lua_sethook(L, KeepBudgets, LUA_MASKCOUNT, kHookInterval);
    if (sourceMissing) {
        std::fprintf(stderr, "error: cannot open %s\n", chunkName);
    } else {
        // Text chunks only: a precompiled chunk can break the interpreter's
        // own invariants, so only source is accepted.
        const std::string name = std::string("@") + chunkName;
        int status = luaL_loadbufferx(L, source, size, name.c_str(), "t");
        if (status == LUA_OK) status = lua_pcall(L, 0, 0, 0);
        if (status != LUA_OK) {
            const char* message = lua_tostring(L, -1);
            std::fprintf(stderr, "error: %s\n", message ? message : "(no message)");
        }
    }
    lua_close(L);
    lastScriptPeak = memory.peak;
    ResetLoader();
    return true;
}

}  // namespace

const char* const kHostFunctionNames[kHostFunctionCount] = {
    "createButton",  "createSwitch", "createText", "createNull",        "createLight",  "createCamera", "createOption",
    "createGraphic", "loadMesh",     "setTexture", "setFather",         "setAnimation", "animate",      "addKeyFrame",
    "endAnim",       "catchEvent",   "loadAction", "setTransformation", "setPosition",  "setRotation",  "setScale",
    "setColor",      "loadFont",     "setFont",    "setCurve",          "setNbChar",
};

size_t ScriptMemoryPeak() { return lastScriptPeak; }

void SetScriptInstructionBudget(int millions) { instructionBudget = (millions > 0 ? millions : 1) * 1000000LL; }

void SetScriptTimeBudget(int milliseconds) {
    scriptTimeBudget = milliseconds > 0 ? std::chrono::milliseconds(milliseconds) : kScriptTimeBudget;
}

size_t ScriptMemoryLimit() { return kScriptMemoryLimit; }

int TruncateToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

bool RunMenuScriptText(MenuManager3D* manager, const std::string& source, const char* chunkName) {
    return RunChunk(manager, source.data(), source.size(), chunkName ? chunkName : "?", false);
}

bool RunMenuScript(MenuManager3D* manager, const char* scriptPath) {
    std::string source;
    const int read = scriptPath ? ReadRegularFile(NativePath(scriptPath).c_str(), kMaxScriptFileBytes, &source) : -1;
    // A refused file has had its line; only a missing one is reported here.
    return RunChunk(manager, source.data(), source.size(), scriptPath ? scriptPath : "", read == -1);
}
