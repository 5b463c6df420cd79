/*
 * Mouse handling for three widgets: a push button, a latching switch and a selector that steps
 * through choices. Button 0 going down on an active widget claims a press from the menu manager,
 * and releasing it ends that claim and posts the resulting events. Pointer moves drive the hover
 * states in between. Each handler updates its own state first, then passes the event on to Object.
 */
#include "MenuManager.h"
#include "Widgets.h"

void PostWidgetEvent(int id, int type, int param) {
    if (MenuManager* manager = MenuManager::instance) manager->PostEvent(id, type, param);
}

bool BeginWidgetPress(int id) {
    MenuManager* manager = MenuManager::instance;
    // With no manager the press is granted, so widgets still change state; only their events are
    // dropped.
    return manager == nullptr || manager->BeginPress(id);
}

bool EndWidgetPress(int id) {
    MenuManager* manager = MenuManager::instance;
    return manager == nullptr || manager->EndPress(id);
}

namespace {

// The button's pointer behaviour, shared with the option selector.
void PressOnHit(Object& object, int x, int y, int button) {
    // The claim comes last in the chain, so the manager is asked only for a real hit on an active
    // widget. If it refuses, the state stays as it was.
    if (object.IsActive() && button == 0 && object.HitTest(x, y) && BeginWidgetPress(object.id))
        object.state = ObjectState::PRESS;
}

void FollowPointer(Object& object, int x, int y) {
    if (!object.IsActive()) return;
    const bool hit = object.HitTest(x, y);
    if (hit && object.state == ObjectState::NORMAL) {
        object.state = ObjectState::OVER;
        PostWidgetEvent(object.id, EVENT_STATE_OVER, 0);
    } else if (!hit && object.state != ObjectState::NORMAL) {
        object.state = ObjectState::NORMAL;
        PostWidgetEvent(object.id, EVENT_STATE_NORMAL, 0);
    }
}

// Picks the state from where the pointer is at release, since no move need follow to correct it.
void SettleAfterRelease(Object& object, int x, int y) {
    if (object.HitTest(x, y)) {
        object.state = ObjectState::OVER;
        PostWidgetEvent(object.id, EVENT_STATE_OVER, 0);
    } else {
        object.state = ObjectState::NORMAL;
        PostWidgetEvent(object.id, EVENT_STATE_NORMAL, 0);
    }
}

}  // namespace

Button::Button() {
    kind = ObjectKind::Widget;
    state = ObjectState::NORMAL;
}

void Button::MouseDown(int x, int y, int button) {
    PressOnHit(*this, x, y, button);
    Object::MouseDown(x, y, button);
}

void Button::MouseUp(int x, int y, int button) {
    if (IsActive() && button == 0 && state == ObjectState::PRESS) {
        // A press left over from a page hidden while it was held settles
        // without acting.
        if (EndWidgetPress(id)) PostWidgetEvent(id, EVENT_STATE_PRESS, 0);
        SettleAfterRelease(*this, x, y);
    }
    Object::MouseUp(x, y, button);
}

void Button::MouseMove(int x, int y) {
    FollowPointer(*this, x, y);
    Object::MouseMove(x, y);
}

Switch::Switch() {
    kind = ObjectKind::Widget;
    state = ObjectState::NORMAL;
}

void Switch::MouseDown(int x, int y, int button) {
    PressOnHit(*this, x, y, button);
    Object::MouseDown(x, y, button);
}

void Switch::MouseUp(int x, int y, int button) {
    // There is no hit test here, because moving off a held switch has already taken it out of
    // PRESS. Once PRESSED, pointer movement alone does not change the state.
    if (IsActive() && button == 0 && state == ObjectState::PRESS && EndWidgetPress(id)) {
        PostWidgetEvent(id, EVENT_STATE_PRESS, 0);
        PostWidgetEvent(id, EVENT_STATE_PRESSED, 0);
        state = ObjectState::PRESSED;
    }
    Object::MouseUp(x, y, button);
}

void Switch::MouseMove(int x, int y) {
    if (IsActive()) {
        if (HitTest(x, y)) {
            if (state == ObjectState::NORMAL) {
                state = ObjectState::OVER;
                PostWidgetEvent(id, EVENT_STATE_OVER, 0);
            }
        } else if (state == ObjectState::OVER) {
            state = ObjectState::NORMAL;
            PostWidgetEvent(id, EVENT_STATE_NORMAL, 0);
        } else if (state == ObjectState::PRESS) {
            // Moving off a held switch latches it, without a press event.
            state = ObjectState::PRESSED;
            PostWidgetEvent(id, EVENT_STATE_PRESSED, 0);
        }
    }
    Object::MouseMove(x, y);
}

Option::Option() {
    kind = ObjectKind::Widget;
    state = ObjectState::NORMAL;
}

void Option::SetText(const char16_t* newText, TextId newId) {
    // The first choice added becomes the one shown; later calls only extend the list.
    if (textId == kNoText) {
        Utf16Copy(text, newText, kObjectTextSize);
        textId = newId;
    }
    OptionEntry entry;
    Utf16Copy(entry.text, newText, kObjectTextSize);
    entry.textId = newId;
    choices.push_back(entry);
}

void Option::MouseDown(int x, int y, int button) {
    PressOnHit(*this, x, y, button);
    Object::MouseDown(x, y, button);
}

void Option::MouseMove(int x, int y) {
    FollowPointer(*this, x, y);
    Object::MouseMove(x, y);
}

void Option::MouseUp(int x, int y, int button) {
    if (IsActive() && button == 0 && state == ObjectState::PRESS) {
        if (EndWidgetPress(id)) {
            // The press event is posted before the change event that SelectNext may add.
            PostWidgetEvent(id, EVENT_STATE_PRESS, 0);
            SelectNext();
        }
        SettleAfterRelease(*this, x, y);
    }
    Object::MouseUp(x, y, button);
}

// Finds the current choice by text id and steps to the next, wrapping at the end: with three
// choices, index 2 goes to 0. The event carries the new index. If no choice has the current id,
// nothing changes and nothing is posted.
void Option::SelectNext() {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (choices[i].textId != textId) continue;
        const size_t next = i + 1 < choices.size() ? i + 1 : 0;
        textId = choices[next].textId;
        Utf16Copy(text, choices[next].text, kObjectTextSize);
        PostWidgetEvent(id, EVENT_CHANGOPT, static_cast<int>(next));
        return;
    }
}

// Sets the choice from code without posting EVENT_CHANGOPT; an index past the end is ignored.
void Option::Select(unsigned index) {
    if (index >= choices.size()) return;
    textId = choices[index].textId;
    Utf16Copy(text, choices[index].text, kObjectTextSize);
}

// Compares the shown text rather than the id, so of two choices with equal text the first is
// reported; -1 when none matches.
int Option::GetSelectedIndex() const {
    for (size_t i = 0; i < choices.size(); ++i) {
        if (Utf16Equal(choices[i].text, text)) return static_cast<int>(i);
    }
    return -1;
}
