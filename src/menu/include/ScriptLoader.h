// The menu script: a Lua chunk run once per manager, whose only way to build
// the menus is the 26 host functions registered here. The loader's state
// (current objects, the animation and track being defined, the texture
// cache, the current event) lives for the whole program and is meaningful
// only while a script runs.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <RegularFile.h>

#include "Animation.h"
#include "Engine3D.h"
#include "MenuManager.h"

class MenuManager3D;
class Engine3D;
class Button3D;
class Switch3D;
class Text3D;
class Option3D;
class Graphic3D;
class Light3D;
class Camera3D;
class Null;

// A picture read once per run: found again by the file's identity, so that
// "a.png", "./a.png" and a link to it share one texture.
struct TextureCacheEntry {
    char fileName[256];  // the spelling it was first read under
    FileIdentity file;
    TextureId textureId;
};

struct ScriptLoaderState {
    MenuManager3D* manager = nullptr;
    Engine3D* renderer = nullptr;
    Object* currentObject = nullptr;
    Button3D* currentButton = nullptr;
    Switch3D* currentSwitch = nullptr;
    Text3D* currentText = nullptr;
    Option3D* currentOption = nullptr;
    Graphic3D* currentGraphic = nullptr;
    Light3D* currentLight = nullptr;
    Camera3D* currentCamera = nullptr;
    Null* currentNull = nullptr;
    Animation animation;
    Track track;
    int trackIndex = -1;
    int keyCounters[kChannelCount] = {};
    std::vector<TextureCacheEntry> textureCache;
    Event currentEvent;  // {-1, -1, 0} at start: actions bound before any catchEvent never fire
    int eventOwner = 0;
};

extern ScriptLoaderState ScriptLoader;

// Names of the host functions, in the order they are registered.
const int kHostFunctionCount = 26;
extern const char* const kHostFunctionNames[kHostFunctionCount];

// Runs the script file for the manager: registers the host functions, runs
// the chunk under an instruction budget, a time budget and a memory limit,
// stopping it on a termination request that comes meanwhile (a script
// error, running too long, a termination request or out of memory included,
// is written as "error: %s\n" on the standard error stream and ends the
// run; what was built stays) and resets the loader. False only when no Lua
// state could be opened.
bool RunMenuScript(MenuManager3D* manager, const char* scriptPath);
// The same for a script held in memory; chunkName names it in messages.
bool RunMenuScriptText(MenuManager3D* manager, const std::string& source, const char* chunkName);

// The interpreter's memory limit, and the most memory the last script run
// held at once (bytes).
size_t ScriptMemoryLimit();
size_t ScriptMemoryPeak();
// The instruction budget of later runs, in millions of VM instructions (100
// unless set; the fuzz target runs scripts under a smaller one).
void SetScriptInstructionBudget(int millions);
// The wall-clock time budget of later runs, in milliseconds (10 s unless set;
// 0 or less sets it back). A script also stops at once on a termination
// request that comes while it runs.
void SetScriptTimeBudget(int milliseconds);

// A number truncated toward zero, NaN as 0 and out-of-range values held at
// the int limits.
int TruncateToInt(double value);
