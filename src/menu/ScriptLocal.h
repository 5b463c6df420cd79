// What the menu script's host functions share: their limits, keyword
// tables and argument readers, the loader's state, and the functions the
// sandbox registers. Included by the script's own files only. Every host
// function looks the ids and names a script gives up before it uses them,
// so a script that names nothing, or the wrong kind of thing, builds
// nothing rather than touching memory it does not own.
//
//   ScriptHost.cpp            the loader's state, the host names and their
//                             functions, argument readers
//   ScriptSandbox.cpp         the interpreter: memory limit, budgets, running
//   ScriptHostObjects.cpp     objects, models, tree and placement, fonts
//   ScriptHostTextures.cpp    pictures and the texture cache
//   ScriptHostAnimations.cpp  animations, tracks, curves and keys
//   ScriptHostEvents.cpp      events and actions
#pragma once

#include <lua.hpp>

#include <chrono>
#include <cstddef>
#include <string>

#include "Animation.h"
#include "MenuManager.h"
#include "ScriptLoader.h"
#include "ScriptLoaderState.h"

// Names of the host functions, in the order they are registered.
const int kHostFunctionCount = 26;
extern const char* const kHostFunctionNames[kHostFunctionCount];

namespace script_host {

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

struct Keyword {
    const char* name;
    int value;
};

inline constexpr Keyword kChannels[] = {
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
inline constexpr Keyword kCurves[] = {{"CONSTANT", CONSTANT}, {"LINEAR", LINEAR}, {"SMOOTH", SMOOTH}};
inline constexpr Keyword kFontStyles[] = {{"NORMAL", 0}, {"BOLD", 1}, {"ITALIC", 2}, {"UNDERLINE", 4}};
inline constexpr Keyword kButtonStates[] = {{"ID_BUTTON_NORMAL", 0}, {"ID_BUTTON_OVER", 1}, {"ID_BUTTON_PRESS", 2}};
inline constexpr Keyword kTextStates[] = {
    {"ID_TEXT_NORMAL", 0}, {"ID_TEXT_OVER", 1}, {"ID_TEXT_PRESS", 2}, {"ID_TEXT_FOCUS", 3}};
inline constexpr Keyword kSwitchStates[] = {
    {"ID_SWITCH_NORMAL", 0}, {"ID_SWITCH_OVER", 1}, {"ID_SWITCH_PRESS", 2}, {"ID_SWITCH_PRESSED", 3}};
inline constexpr Keyword kOptionStates[] = {{"ID_OPTION_NORMAL", 0}, {"ID_OPTION_OVER", 1}, {"ID_OPTION_PRESS", 2}};
inline constexpr Keyword kObjectEvents[] = {
    {"EVENT_STATE_NORMAL", EVENT_STATE_NORMAL}, {"EVENT_STATE_OVER", EVENT_STATE_OVER},
    {"EVENT_STATE_PRESS", EVENT_STATE_PRESS},   {"EVENT_STATE_PRESSED", EVENT_STATE_PRESSED},
    {"EVENT_STATE_FOCUS", EVENT_STATE_FOCUS},   {"EVENT_CHANGOPT", EVENT_CHANGOPT},
};
inline constexpr Keyword kFlagActions[] = {
    {"ACTION_VISIBLE", ACTION_VISIBLE},   {"ACTION_INVISIBLE", ACTION_INVISIBLE},
    {"ACTION_ACTIVE", ACTION_ACTIVE},     {"ACTION_INACTIVE", ACTION_INACTIVE},
    {"ACTION_MOVEABLE", ACTION_MOVEABLE}, {"ACTION_UNMOVEABLE", ACTION_UNMOVEABLE},
    {"ACTION_FOCUS", ACTION_FOCUS},       {"ACTION_UNFOCUS", ACTION_UNFOCUS},
};
inline constexpr Keyword kStates[] = {{"NORMAL", 0}, {"OVER", 1}, {"PRESS", 2}, {"PRESSED", 3}, {"FOCUS", 3}};

// True with *value set when word is one of the table's names.
template <size_t N> bool FindKeyword(const Keyword (&table)[N], const std::string& word, int* value) {
    for (const Keyword& k : table) {
        if (word == k.name) {
            *value = k.value;
            return true;
        }
    }
    return false;
}

inline ScriptLoaderState& S() { return ScriptLoader; }
void ClearCurrentObjects();

// Each reader takes the first stack slot and removes it; a missing argument
// reads as "" or 0. Strings are cut to limit bytes.
std::string PopString(lua_State* L, size_t limit);
double PopNumber(lua_State* L);
int PopInt(lua_State* L);
float PopFloat(lua_State* L);

// The host functions, in the order of kHostFunctionNames.
extern const lua_CFunction kHostFunctions[kHostFunctionCount];

// Objects, models, tree and placement, fonts (ScriptHostObjects.cpp).
int HostCreateButton(lua_State* L);
int HostCreateSwitch(lua_State* L);
int HostCreateText(lua_State* L);
int HostCreateNull(lua_State* L);
int HostCreateLight(lua_State* L);
int HostCreateCamera(lua_State* L);
int HostCreateOption(lua_State* L);
int HostCreateGraphic(lua_State* L);
int HostLoadMesh(lua_State* L);
int HostSetFather(lua_State* L);
int HostSetTransformation(lua_State* L);
int HostSetPosition(lua_State* L);
int HostSetRotation(lua_State* L);
int HostSetScale(lua_State* L);
int HostSetColor(lua_State* L);
int HostLoadFont(lua_State* L);
int HostSetFont(lua_State* L);
int HostSetNbChar(lua_State* L);
// Pictures (ScriptHostTextures.cpp).
int HostSetTexture(lua_State* L);
// Animations (ScriptHostAnimations.cpp).
int HostSetAnimation(lua_State* L);
int HostAnimate(lua_State* L);
int HostSetCurve(lua_State* L);
int HostAddKeyFrame(lua_State* L);
int HostEndAnim(lua_State* L);
// Events and actions (ScriptHostEvents.cpp).
int HostCatchEvent(lua_State* L);
int HostLoadAction(lua_State* L);

// Starts a run's count of the animations' bytes afresh.
void ResetAnimationMemory();

// The interpreter (ScriptSandbox.cpp). Every allocation of the interpreter
// goes through a counter with this byte limit, so a script that allocates
// without end stops with the interpreter's "not enough memory" error. The
// shipped script needs about 35 KB at its peak.
constexpr size_t kScriptMemoryLimit = 32u << 20;
// The CPU time a script may take of its own work (RunMenuScript says what
// is counted). The shipped script takes at most some 50 ms of it; a script
// that runs past 10 s is looping, or building far more than a menu, and
// would keep the window black that long.
constexpr std::chrono::milliseconds kScriptTimeBudget(10000);
// The budgets of the next runs (VM instructions, CPU time), and the most
// memory the last run held at once.
extern long long instructionBudget;
extern std::chrono::milliseconds scriptTimeBudget;
extern size_t lastScriptPeak;
// Runs source as the chunk chunkName for manager; with sourceMissing the
// chunk's file could not be opened, which is reported, and nothing runs.
ScriptRun RunChunk(MenuManager3D* manager, const char* source, size_t size, const char* chunkName, bool sourceMissing);

}  // namespace script_host
