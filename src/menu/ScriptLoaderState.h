// The script loader's state: the current objects, the animation and track
// being defined, the texture cache and the current event. It lives for the
// whole program and is meaningful only while a script runs. The menu
// library's own; its white-box suites reach it through
// kestrane_menu_internals.
#pragma once

#include <vector>

#include <RegularFile.h>

#include "Animation.h"
#include "Engine3D.h"
#include "MenuManager.h"

class MenuManager3D;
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
