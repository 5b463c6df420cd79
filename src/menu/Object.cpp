/*
 * Base behaviour for a tree of menu objects linked by raw pointers: a father points to its first
 * child, and the children chain through nextSibling. Input events pass recursively along those
 * links, while flags are read back up through father. AddChild sets the downward link and
 * SetFather the upward one, each without the other and without looking for rings, so CanAdopt has
 * to be asked before linking.
 */
#include "Object.h"

#include <cstring>
#include <vector>

Object::Object()
    : worldColour{1.0f, 1.0f, 1.0f, 1.0f}, id(0), fontIndex(0), flags(ObjectFlag::ACTIVE | ObjectFlag::VISIBLE),
      state(ObjectState::NORMAL), textId(kNoText), firstChild(nullptr), nextSibling(nullptr), father(nullptr),
      kind(ObjectKind::Plain) {
    name[0] = 0;
    text[0] = 0;
    for (int c = 0; c < kChannelCount; ++c) channels[c] = 0.0f;
    channels[kScaleX] = channels[kScaleY] = channels[kScaleZ] = 1.0f;
    channels[kColourR] = channels[kColourG] = channels[kColourB] = channels[kColourA] = 1.0f;
}

// Relatives are not owned, so the links are dropped without deleting what they point to.
Object::~Object() {
    firstChild = nullptr;
    nextSibling = nullptr;
    father = nullptr;
}

void Object::SetState(unsigned char newState) { state = newState; }

void Object::SetText(const char16_t* newText, TextId newId) {
    Utf16Copy(text, newText, kObjectTextSize);
    textId = newId;
}

void Object::Update() {}

void Object::MouseMove(int x, int y) {
    // Siblings come first and unconditionally, so a hidden or inactive object cuts off its own
    // children but not the objects chained after it.
    if (nextSibling) nextSibling->MouseMove(x, y);
    if (firstChild && IsVisible() && IsActive()) firstChild->MouseMove(x, y);
}

void Object::MouseUp(int x, int y, int button) {
    if (nextSibling) nextSibling->MouseUp(x, y, button);
    if (firstChild && IsVisible() && IsActive()) firstChild->MouseUp(x, y, button);
}

void Object::MouseDown(int x, int y, int button) {
    if (nextSibling) nextSibling->MouseDown(x, y, button);
    if (firstChild && IsVisible() && IsActive()) firstChild->MouseDown(x, y, button);
}

void Object::KeyUp(int key) {
    if (nextSibling) nextSibling->KeyUp(key);
    if (firstChild && IsVisible() && IsActive()) firstChild->KeyUp(key);
}

void Object::KeyDown(int key) {
    if (nextSibling) nextSibling->KeyDown(key);
    if (firstChild && IsVisible() && IsActive()) firstChild->KeyDown(key);
}

bool Object::HitTest(int, int) { return false; }

void Object::Draw() {}

Matrix* Object::GetWorldMatrix() { return nullptr; }

int Object::GetNbChar() { return 0; }

// One father without the flag is enough to fail, so hiding a father hides its whole subtree while
// the children keep their own flags.
bool Object::FlagUpChain(unsigned char flag) const {
    for (const Object* o = this; o; o = o->father) {
        if (!(o->flags & flag)) return false;
    }
    return true;
}

bool Object::IsActive() const { return FlagUpChain(ObjectFlag::ACTIVE); }

bool Object::IsVisible() const { return FlagUpChain(ObjectFlag::VISIBLE); }

void Object::AddChild(Object* child) {
    if (!firstChild) {
        firstChild = child;
        return;
    }
    Object* last = firstChild;
    while (last->nextSibling) last = last->nextSibling;
    last->nextSibling = child;
}

void Object::SetFather(Object* newFather) { father = newFather; }

bool Object::DrawsBefore(const Object* other) const {
    const unsigned mine = static_cast<unsigned>(kind);
    const unsigned theirs = static_cast<unsigned>(other->kind);
    if (mine != theirs) return mine < theirs;
    // Within a kind, shorter text goes first; equal lengths give false both ways, as a strict
    // ordering needs.
    return Utf16Length(text) < Utf16Length(other->text);
}

bool Object::CanAdopt(const Object* child) const {
    if (!child) return false;
    for (const Object* o = this; o; o = o->father) {
        if (o == child) return false;
    }
    // AddChild will write its link into tail: the last child, or this object itself when it has
    // none.
    const Object* tail = this;
    for (const Object* c = firstChild; c; c = c->nextSibling) {
        if (c == child) return false;
        tail = c;
    }
    // Everything reachable from the child through child and sibling links
    // must stay clear of the node whose link is about to point at it.
    std::vector<const Object*> pending{child};
    std::vector<const Object*> seen;
    while (!pending.empty()) {
        const Object* o = pending.back();
        pending.pop_back();
        if (o == tail) return false;
        bool visited = false;
        // Without this check, a ring already present among the child's links would keep the walk
        // going forever.
        for (const Object* s : seen) visited = visited || s == o;
        if (visited) continue;
        seen.push_back(o);
        if (o->firstChild) pending.push_back(o->firstChild);
        if (o->nextSibling) pending.push_back(o->nextSibling);
    }
    return true;
}

void Object::SetName(const char* newName) { NameCopy(name, newName, kObjectNameSize); }
