/*
 * Lets the player edit a short UTF-16 string in a menu: the pointer takes a box from NORMAL
 * through OVER and PRESS to FOCUS, and keys then change its text. TakeFocus copies the text into
 * savedText, which all boxes share, so there is one edit at a time to undo. Enter keeps the edit,
 * while Escape or a left press outside brings the saved copy back. Redrawing goes through the
 * manager's SetObjectText, and state changes are posted as widget events.
 */
#include "MenuManager.h"
#include "Widgets.h"

char16_t Text::savedText[kObjectTextSize] = {};

namespace {

const int kBackspace = 8;
const int kEnter = 13;
const int kEscape = 27;

}  // namespace

Text::Text() : nbChar(10) {
    kind = ObjectKind::TextBox;
    state = ObjectState::NORMAL;
    textId = kReserveText;
}

int Text::GetNbChar() { return nbChar; }

// Clamps to 0..kObjectTextSize. The limit includes the terminator, so 10 lets nine units be typed,
// and both 0 and 1 let none.
void Text::SetNbChar(int n) {
    if (n < 0) n = 0;
    if (n > kObjectTextSize) n = kObjectTextSize;
    nbChar = n;
}

void Text::TakeFocus() {
    MenuManager* manager = MenuManager::instance;
    if (manager && manager->focusedText) PostWidgetEvent(manager->focusedText->id, EVENT_STATE_NORMAL, 0);
    PostWidgetEvent(id, EVENT_STATE_FOCUS, 0);
    if (manager) manager->focusedText = this;
    flags |= ObjectFlag::FOCUS;
    state = ObjectState::FOCUS;
    Utf16Copy(savedText, text, kObjectTextSize);
}

void Text::RenderAgain() {
    if (MenuManager* manager = MenuManager::instance) {
        manager->SetObjectText(text, &textId, fontIndex, nbChar);
    }
}

void Text::SetState(unsigned char newState) {
    state = newState;
    // PRESSED and FOCUS share the value 3, so either one makes the box take the focus.
    if (newState == ObjectState::FOCUS) TakeFocus();
}

void Text::MouseMove(int x, int y) {
    if (IsActive()) {
        const bool hit = HitTest(x, y);
        // Only NORMAL and OVER swap here; a box in PRESS or FOCUS keeps its state while the
        // pointer moves.
        if (hit && state == ObjectState::NORMAL) {
            state = ObjectState::OVER;
            PostWidgetEvent(id, EVENT_STATE_OVER, 0);
        } else if (!hit && state == ObjectState::OVER) {
            state = ObjectState::NORMAL;
            PostWidgetEvent(id, EVENT_STATE_NORMAL, 0);
        }
    }
    Object::MouseMove(x, y);
}

void Text::MouseDown(int x, int y, int button) {
    if (IsActive() && button == 0) {
        const bool hit = HitTest(x, y);
        if (hit && state == ObjectState::OVER) {
            // An earlier move must have set OVER; when the press is refused, the state stays OVER.
            if (BeginWidgetPress(id)) state = ObjectState::PRESS;
        } else if (!hit && state != ObjectState::NORMAL) {
            // A click elsewhere drops the focus and cancels the edit.
            MenuManager* manager = MenuManager::instance;
            if (manager && manager->focusedText) {
                Text* focused = manager->focusedText;
                PostWidgetEvent(focused->id, EVENT_STATE_NORMAL, 0);
                focused->flags = static_cast<unsigned char>(focused->flags & ~ObjectFlag::FOCUS);
                manager->focusedText = nullptr;
            }
            flags = static_cast<unsigned char>(flags & ~ObjectFlag::FOCUS);
            state = ObjectState::NORMAL;
            Utf16Copy(text, savedText, kObjectTextSize);
            if (text[0]) RenderAgain();
        }
    }
    Object::MouseDown(x, y, button);
}

void Text::MouseUp(int x, int y, int button) {
    // EndWidgetPress comes last, so only a left release on an active box in PRESS reaches it.
    if (IsActive() && button == 0 && state == ObjectState::PRESS && EndWidgetPress(id)) {
        PostWidgetEvent(id, EVENT_STATE_PRESS, 0);
        TakeFocus();
    }
    Object::MouseUp(x, y, button);
}

void Text::KeyDown(int key) {
    if (IsActive() && (flags & ObjectFlag::FOCUS)) {
        MenuManager* manager = MenuManager::instance;
        size_t length = Utf16Length(text);
        if (key == kBackspace) {
            if (length > 0) text[length - 1] = 0;
        } else if (key == kEnter || key == kEscape) {
            if (key == kEnter) {
                Utf16Copy(savedText, text, kObjectTextSize);
            } else {
                Utf16Copy(text, savedText, kObjectTextSize);
            }
            flags = static_cast<unsigned char>(flags & ~ObjectFlag::FOCUS);
            state = ObjectState::NORMAL;
            if (manager) manager->focusedText = nullptr;
            PostWidgetEvent(id, EVENT_STATE_NORMAL, 0);
        } else if (key > 0 && key <= 0xFFFF) {
            // nbChar counts the terminator; the field holds at most 63 units.
            const size_t room = nbChar > 0 ? static_cast<size_t>(nbChar - 1) : 0;
            // With nbChar 10, room is 9: a unit typed at length 8 goes in, the next is refused.
            // The second test keeps text[length + 1] inside the array.
            if (length < room && length + 1 < static_cast<size_t>(kObjectTextSize)) {
                text[length] = static_cast<char16_t>(key);
                text[length + 1] = 0;
            }
        }
        RenderAgain();
    }
    Object::KeyDown(key);
}
