// What every host function of the menu script shares: the loader's state,
// the host names with the functions the sandbox registers under them, the
// clearing of the current objects, and the argument and number readers.
//
// An argument is read from the first stack slot, which is then removed, so
// arguments are consumed left to right; a string is copied out before its
// slot goes and cut to the limit the caller gives, and a missing argument
// reads as "" or 0. ScriptLocal.h says which file holds which host
// function.
#include "ScriptLoader.h"

#include <lua.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <iterator>

#include "NumberTruncation.h"
#include "ScriptLocal.h"

ScriptLoaderState ScriptLoader;

const char* const kHostFunctionNames[kHostFunctionCount] = {
    "createButton",  "createSwitch", "createText", "createNull",        "createLight",  "createCamera", "createOption",
    "createGraphic", "loadMesh",     "setTexture", "setFather",         "setAnimation", "animate",      "addKeyFrame",
    "endAnim",       "catchEvent",   "loadAction", "setTransformation", "setPosition",  "setRotation",  "setScale",
    "setColor",      "loadFont",     "setFont",    "setCurve",          "setNbChar",
};

namespace script_host {

const lua_CFunction kHostFunctions[kHostFunctionCount] = {
    HostCreateButton, HostCreateSwitch,  HostCreateText, HostCreateNull, HostCreateLight, HostCreateCamera,
    HostCreateOption, HostCreateGraphic, HostLoadMesh,   HostSetTexture, HostSetFather,   HostSetAnimation,
    HostAnimate,      HostAddKeyFrame,   HostEndAnim,    HostCatchEvent, HostLoadAction,  HostSetTransformation,
    HostSetPosition,  HostSetRotation,   HostSetScale,   HostSetColor,   HostLoadFont,    HostSetFont,
    HostSetCurve,     HostSetNbChar,
};
static_assert(std::size(kHostFunctions) == kHostFunctionCount, "one function for every host name");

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

}  // namespace script_host
