// The four widget classes: a push button, a latching switch, an option
// selector stepping through its choices, and a one-line editable text box.
// They turn pointer and key input into state changes and post the matching
// events to the menu manager; drawing and hit tests come from their 3D
// subclasses.
#pragma once

#include <vector>

#include "Object.h"

class Button : public Object {
public:
    Button();
    void MouseMove(int x, int y) override;
    void MouseUp(int x, int y, int button) override;
    void MouseDown(int x, int y, int button) override;
};

class Switch : public Object {
public:
    Switch();
    void MouseMove(int x, int y) override;
    void MouseUp(int x, int y, int button) override;
    void MouseDown(int x, int y, int button) override;
};

struct OptionEntry {
    char16_t text[kObjectTextSize];
    TextId textId;
};

class Option : public Object {
public:
    std::vector<OptionEntry> choices;

    Option();
    // Appends a choice; the first choice set becomes the shown one.
    void SetText(const char16_t* newText, TextId newId) override;
    bool KeepsEveryText() const override { return true; }
    void MouseMove(int x, int y) override;
    void MouseUp(int x, int y, int button) override;
    void MouseDown(int x, int y, int button) override;

    void Select(unsigned index);
    void SelectNext();
    int GetSelectedIndex() const;
};

class Text : public Object {
public:
    // The focused box's text as it was when it took the focus.
    static char16_t savedText[kObjectTextSize];

    int nbChar;  // the most characters accepted, plus one

    Text();
    void SetState(unsigned char newState) override;
    void MouseMove(int x, int y) override;
    void MouseUp(int x, int y, int button) override;
    void MouseDown(int x, int y, int button) override;
    void KeyDown(int key) override;
    int GetNbChar() override;

    // Kept within 0..64, the room of the text field.
    void SetNbChar(int n);

private:
    void TakeFocus();
    void RenderAgain();
};

// Posts to the menu manager when one exists.
void PostWidgetEvent(int id, int type, int param);
// The manager's BeginPress and EndPress; without a manager every press
// begins and every pressed widget acts.
bool BeginWidgetPress(int id);
bool EndWidgetPress(int id);
