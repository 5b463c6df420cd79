// The base class of every scripted menu object and the tree that links them.
//
// Objects form a father / first-child / next-sibling tree of plain pointers:
// no object owns another, the menu manager deletes every object. Input enters
// at the roots and travels along each sibling chain and down into the
// children of visible, active objects; the manager keeps its object list in
// draw order (cameras, lights, widgets, text boxes, plain objects).
#pragma once

#include "Matrix.h"
#include "MenuText.h"

const int kObjectNameSize = 64;  // 63 characters and the NUL
const int kObjectTextSize = 64;  // 63 UTF-16 units and the NUL
const int kChannelCount = 13;

// The thirteen animatable channels.
enum Channel : int {
    kTranslationX = 0,
    kTranslationY,
    kTranslationZ,
    kRotationX,  // degrees
    kRotationY,
    kRotationZ,
    kScaleX,
    kScaleY,
    kScaleZ,
    kColourR,
    kColourG,
    kColourB,
    kColourA,
};

struct ObjectFlag {
    enum : unsigned char { ACTIVE = 1, VISIBLE = 2, MOVEABLE = 4, FOCUS = 8 };
};

struct ObjectState {
    enum : unsigned char { NORMAL = 0, OVER = 1, PRESS = 2, PRESSED = 3, FOCUS = 3 };
};

struct ObjectKind {
    enum : int { Plain = -1, Camera = 0, Light = 1, Widget = 2, TextBox = 3 };
};

class Object {
public:
    char name[kObjectNameSize];
    char16_t text[kObjectTextSize];
    float channels[kChannelCount];
    float worldColour[4];
    int id;
    int fontIndex;
    unsigned char flags;
    unsigned char state;
    TextId textId;
    Object* firstChild;
    Object* nextSibling;
    Object* father;
    int kind;

    Object();
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    virtual void SetState(unsigned char newState);
    // Keeps at most 63 units of text, so the field stays terminated.
    virtual void SetText(const char16_t* newText, TextId newId);
    // Whether every string set by SetText stays in use after the next one.
    virtual bool KeepsEveryText() const { return false; }
    virtual void Update();
    virtual void MouseMove(int x, int y);
    virtual void MouseUp(int x, int y, int button);
    virtual void MouseDown(int x, int y, int button);
    virtual void KeyUp(int key);
    virtual void KeyDown(int key);
    virtual bool HitTest(int x, int y);
    virtual void Draw();
    virtual Matrix* GetWorldMatrix();
    virtual int GetNbChar();

    bool IsActive() const;
    bool IsVisible() const;
    void AddChild(Object* child);
    void SetFather(Object* newFather);
    bool DrawsBefore(const Object* other) const;

    // Whether linking child under this object keeps the tree free of loops:
    // the child must not be this object, an ancestor of it, already in this
    // object's child chain, or able to reach the chain's tail through its own
    // links (which would close a circle that input and updates would walk
    // for ever).
    bool CanAdopt(const Object* child) const;
    // Copies at most 63 characters of the name.
    void SetName(const char* newName);

protected:
    // The ACTIVE / VISIBLE tests along the father chain.
    bool FlagUpChain(unsigned char flag) const;
};
