// The script's objects: creating them, their models, their place in the
// tree and their channels, and the fonts.
#include <lua.hpp>

#include <cstdint>
#include <string>

#include "GraphicBase.h"
#include "LightCamera.h"
#include "MenuManager3D.h"
#include "Objects3D.h"

#include "ScriptLocal.h"

namespace script_host {

// ---- Objects ------------------------------------------------------------

template <class T> T* CreateObject(lua_State* L, T* ScriptLoaderState::*current) {
    // Clearing before setting leaves just two pointers set, currentObject and the one for the new
    // type. The setters choose their behaviour by which typed pointer is non-null: after
    // createText, only currentObject and currentText are.
    const std::string name = PopString(L, kNameLimit);
    auto* object = new T;
    object->SetName(name.c_str());
    ClearCurrentObjects();
    S().currentObject = object;
    S().*current = object;
    return object;
}

// Ends the creation begun by CreateObject: the object goes to the manager or, with no manager or a
// full table, is deleted. Callers must not touch it afterwards.
void AddCurrent(Object* object) {
    if (S().manager && S().manager->objects.size() < kMaxScriptObjects) {
        S().manager->AddObject(object, "");
    } else {
        delete object;
        // The current pointers still name the deleted object; once they are null, later setters do
        // nothing.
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

// The fields are filled before AddCurrent, which may delete the light.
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
    // The projection value decides how many arguments follow: 0 takes one, the field of view, and
    // any other value takes a width and a height.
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

// CreateObject leaves at most one of these set, so the order of the tests does not matter. After a
// null, light or camera the result is nullptr and HostLoadMesh loads nothing.
GraphicBase* CurrentModelPart() {
    if (S().currentButton) return S().currentButton;
    if (S().currentText) return S().currentText;
    if (S().currentSwitch) return S().currentSwitch;
    if (S().currentGraphic) return S().currentGraphic;
    if (S().currentOption) return S().currentOption;
    return nullptr;
}

int HostLoadMesh(lua_State* L) {
    // SIZE_MAX means the path is not cut, unlike the names.
    const std::string file = PopString(L, SIZE_MAX);
    if (GraphicBase* graphic = CurrentModelPart()) graphic->LoadMesh(file.c_str());
    return 0;
}

// ---- Tree and placement ----------------------------------------------------

int HostSetFather(lua_State* L) {
    const std::string name = PopString(L, kNameLimit);
    MenuManager3D* manager = S().manager;
    if (!manager || !S().currentObject) return 0;
    // An unknown father name leaves the current object's place in the tree unchanged.
    if (Object* father = manager->FindObjectByName(name.c_str())) {
        manager->SetFather(S().currentObject->id, father->id);
    }
    return 0;
}

// Writes count consecutive channels starting at first, so the channel constants of a group must be
// adjacent, and count must not exceed the 4 slots of values. A missing argument reads as 0:
// setPosition(5, 2) writes 5, 2 and 0, resetting Z.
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
    // FindKeyword writes channel only on a match, so it must succeed before channel is used as an
    // index.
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
    // An unknown style word leaves this 0, the same value as NORMAL.
    int style = 0;
    FindKeyword(kFontStyles, styleWord, &style);
    // All arguments are read before this test, so a refused font only skips AddFont.
    if (S().manager && S().manager->fonts.size() < kMaxScriptFonts) {
        S().manager->AddFont(file.c_str(), size, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8], v[9], v[10],
                             v[11], style);
    }
    return 0;
}

}  // namespace script_host
