// The script's animations: a definition, its tracks, their curves and keys,
// under a byte limit of their own.
#include <lua.hpp>

#include <algorithm>
#include <climits>
#include <string>

#include "Animation.h"
#include "MenuManager3D.h"

#include "ScriptLocal.h"

namespace script_host {

namespace {

// What the host builds for the script's animations (tracks and their keys)
// has a byte limit of its own: a definition may ask for 256 tracks of 13
// curves of 1024 keys, 41 MB, and nothing in the interpreter's memory grows
// with it. Past the limit the script stops with an error. The shipped
// script's animations take about 10 KB.
const size_t kAnimationMemoryLimit = 32u << 20;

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

}  // namespace

void ResetAnimationMemory() {
    storedAnimationBytes = 0;
    openAnimationBytes = 0;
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

}  // namespace script_host
