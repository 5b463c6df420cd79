// The script's events and the actions bound to them.
#include <lua.hpp>

#include <string>

#include "MenuManager3D.h"

#include "ScriptLocal.h"

namespace script_host {

// ---- Events and actions ------------------------------------------------------

int IdOfObject(const std::string& name) {
    // A missing manager and an unknown name both come back as 0, so callers get an id in every
    // case and need no failure path.
    Object* object = S().manager ? S().manager->FindObjectByName(name.c_str()) : nullptr;
    return object ? object->id : 0;
}

int IdOfAnimation(const std::string& name) {
    Animation* animation = S().manager ? S().manager->FindAnimationByName(name.c_str()) : nullptr;
    return animation ? animation->id : 0;
}

// Sets currentEvent, which each later HostLoadAction call binds to until another event replaces
// it, so a script catches an event first and then lists its actions.
int HostCatchEvent(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string word = PopString(L, kNameLimit);
    // These two events belong to no object or animation, so they return before a name is read and
    // carry owner id 0.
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
    // Only EVENT_CHANGOPT has a third argument; for other types the parameter is 0.
    const int param = type == EVENT_CHANGOPT ? PopInt(L) : 0;
    s.currentEvent = Event(s.eventOwner, type, param);
    return 0;
}

int HostLoadAction(lua_State* L) {
    ScriptLoaderState& s = S();
    const std::string word = PopString(L, kNameLimit);
    const std::string target = PopString(L, kNameLimit);
    MenuManager3D* manager = s.manager;
    // Past the limit the action is dropped silently and the script goes on.
    if (!manager || manager->actions.size() >= kMaxScriptActions) return 0;
    int type;
    // The keyword decides whether a third argument is read: a key here, a state word for
    // ACTION_CHGSTATE, none otherwise.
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
        // The target argument is ignored here: the action applies to eventOwner, as last set by
        // HostCatchEvent.
        manager->AddAction(s.currentEvent, ACTION_STORE, s.eventOwner, 0);
    }
    return 0;
}

}  // namespace script_host
