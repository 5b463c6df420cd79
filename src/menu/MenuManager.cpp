/*
 * Owns the menu's objects, animations and actions and drives them each frame. Input goes to the
 * objects without a father, while PostEvent fills a queue that Update drains by running the
 * actions bound to each event; those may start animations, change flags or states, or store events
 * for PopStoredEvent. Animation queues advance after the events, and the object tree updates last.
 * Objects and animations draw their ids from one counter, so an action's target id names one or
 * the other.
 */
#include "MenuManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

// Type -1 with an empty name is what PopStoredEvent returns when nothing is stored.
StoredEvent::StoredEvent() : type(-1), param(0) { name[0] = 0; }

StoredEvent::StoredEvent(const char* storedName, int storedType, int storedParam)
    : type(storedType), param(storedParam) {
    NameCopy(name, storedName, kObjectNameSize);
}

int MenuManager::idCounter = 0;

// The first id is 1, which leaves 0 free to mean "none" in pressedId and actedId.
int MenuManager::NextId() { return ++idCounter; }

MenuManager::MenuManager() { instance = this; }

MenuManager::~MenuManager() {
    // The derived destructors have already cleared; this empties what a
    // MenuManager alone holds (its own Clear, not a derived override).
    MenuManager::Clear();
    instance = nullptr;
}

void MenuManager::Clear() {
    for (Object*& object : objects) {
        delete object;
        // Emptied at once, so that a lookup made while the remaining objects are deleted skips
        // this slot instead of following a dead pointer.
        object = nullptr;
    }
    objects.clear();
    animations.clear();
    actions.clear();
    storedEvents.clear();
    events.clear();
    animationQueues.clear();
    // Ids start over at 1 for the next script, so the ids remembered in pressedId and actedId are
    // dropped as well; they could otherwise match a new object.
    idCounter = 0;
    focusedText = nullptr;
    pressedId = 0;
    actedId = 0;
}

// The sort is stable, so objects that DrawsBefore ranks equal keep their present order.
void MenuManager::SortObjects() {
    std::stable_sort(objects.begin(), objects.end(),
                     [](const Object* a, const Object* b) { return a->DrawsBefore(b); });
}

// Returns 0 only when the object was linked to the named father. A result of 1 for a non-null
// object still means it was added, as a root, and that the manager will delete it in Clear.
int MenuManager::AddObject(Object* object, const char* fatherName) {
    if (!object) return 1;
    object->id = NextId();
    int result = 1;
    if (fatherName && fatherName[0]) {
        // The lookup runs before the object joins the list, so an object with the same name as its
        // father cannot find itself.
        if (Object* father = FindObjectByName(fatherName)) {
            if (father->CanAdopt(object)) {
                father->AddChild(object);
                object->SetFather(father);
                result = 0;
            }
        }
    }
    objects.push_back(object);
    SortObjects();
    return result;
}

void MenuManager::SetFather(int childId, int fatherId) {
    Object* child = FindObjectById(childId);
    Object* father = FindObjectById(fatherId);
    if (!child || !father || !father->CanAdopt(child)) return;
    // Both directions of the link are set, the father's child list and the child's father pointer,
    // since the update walk uses the one and ComposeWorld the other.
    father->AddChild(child);
    child->SetFather(father);
}

Object* MenuManager::FindObjectById(int id) {
    for (Object* object : objects) {
        if (object && object->id == id) return object;
    }
    return nullptr;
}

// With duplicate names the first in the sorted object list wins.
Object* MenuManager::FindObjectByName(const char* name) {
    if (!name) return nullptr;
    for (Object* object : objects) {
        if (object && std::strcmp(object->name, name) == 0) return object;
    }
    return nullptr;
}

Animation* MenuManager::FindAnimationById(int id) {
    for (Animation& animation : animations) {
        if (animation.id == id) return &animation;
    }
    return nullptr;
}

Animation* MenuManager::FindAnimationByName(const char* name) {
    if (!name) return nullptr;
    for (Animation& animation : animations) {
        if (std::strcmp(animation.name, name) == 0) return &animation;
    }
    return nullptr;
}

void MenuManager::AddAction(const Event& event, int type, int target, int param) {
    // The Action constructor takes target before type, the reverse of this method's parameters.
    actions.emplace_back(event, target, type, param);
    // Stable: actions bound to one event run in the order they were bound.
    std::stable_sort(actions.begin(), actions.end(), [](const Action& a, const Action& b) {
        // Compared as unsigned, so an id of -1 sorts behind the positive ones. The binary search
        // in Update casts the same way and depends on this order.
        return static_cast<unsigned>(a.event.id) < static_cast<unsigned>(b.event.id);
    });
}

void MenuManager::AddAnimation(const Animation& animation) {
    animations.push_back(animation);
    // The id goes to the stored copy; the caller's animation keeps its own.
    animations.back().id = NextId();
}

void MenuManager::PostEvent(int id, int type, int param) { events.emplace_back(id, type, param); }

void MenuManager::MouseMove(int x, int y) {
    KeepPointer(x, y);
    for (Object* object : objects) {
        if (object && !object->father) object->MouseMove(x, y);
    }
}

void MenuManager::MouseMoveAgain() {
    if (pointerKnown) MouseMove(pointerX, pointerY);
}

void MenuManager::KeepPointer(int x, int y) {
    pointerKnown = true;
    pointerX = x;
    pointerY = y;
}

void MenuManager::MouseDown(int x, int y, int button) {
    KeepPointer(x, y);
    if (button == 0) {
        pressedId = 0;
        // Set before the objects see the press, because BeginPress reads it during that walk, and
        // cleared after it. The time is measured on the clock that Update advances, and the
        // distance from where the last press was completed.
        secondClick = actedId != 0 && clock - actedAt <= kDoubleClickSeconds &&
                      std::abs(x - actedX) <= kDoubleClickPixels && std::abs(y - actedY) <= kDoubleClickPixels;
    }
    for (Object* object : objects) {
        if (object && !object->father) object->MouseDown(x, y, button);
    }
    secondClick = false;
}

void MenuManager::MouseUp(int x, int y, int button) {
    KeepPointer(x, y);
    for (Object* object : objects) {
        if (object && !object->father) object->MouseUp(x, y, button);
    }
    // Cleared only after the objects had their chance to call EndPress, so a press released
    // elsewhere is forgotten.
    if (button == 0) pressedId = 0;
}

bool MenuManager::BeginPress(int id) {
    // A quick second click counts only for the object that acted on the first. If object 5 acted
    // and 7 now lies under the pointer, 7 is refused and pressedId stays 0.
    if (secondClick && id != actedId) return false;
    pressedId = id;
    return true;
}

bool MenuManager::EndPress(int id) {
    // The test for 0 matters because pressedId is 0 while nothing is held.
    if (id == 0 || id != pressedId) return false;
    pressedId = 0;
    actedId = id;
    // MouseUp has already stored the release position through KeepPointer, so these are the
    // coordinates of the release.
    actedX = pointerX;
    actedY = pointerY;
    actedAt = clock;
    return true;
}

void MenuManager::KeyDown(int key) {
    for (Object* object : objects) {
        if (object && !object->father) object->KeyDown(key);
    }
}

void MenuManager::KeyUp(int key) {
    for (Object* object : objects) {
        if (object && !object->father) object->KeyUp(key);
    }
}

void MenuManager::Update(float dt) {
    clock += dt;
    // Actions post further events onto the same queue; they are handled in
    // this loop too, so the queue is walked until it is empty. A script whose
    // actions answer an event with the same event would keep it from ever
    // emptying: after kMaxEventsPerUpdate events the rest wait for the next
    // update, so such a loop costs time each frame but never hangs the game.
    for (int handled = 0; !events.empty() && handled < kMaxEventsPerUpdate; ++handled) {
        const Event event = events.front();
        const unsigned eventId = static_cast<unsigned>(event.id);
        auto first = std::lower_bound(actions.begin(), actions.end(), eventId, [](const Action& a, unsigned id) {
            return static_cast<unsigned>(a.event.id) < id;
        });
        // Walks by index and copies each action, so no iterator or reference into the list is held
        // while RunAction runs.
        for (size_t i = static_cast<size_t>(first - actions.begin());
             i < actions.size() && actions[i].event.id == event.id; ++i) {
            const Action action = actions[i];
            // The list is sorted by event id alone, so type and param have to be compared for each
            // action in the run.
            if (action.event.type == event.type && action.event.param == event.param) {
                RunAction(action, event);
            }
        }
        events.pop_front();
    }
    // Runs after the events, so an animation started by one of them is evaluated at time 0 in this
    // same update.
    UpdateAnimations(dt);
}

void MenuManager::RunAction(const Action& action, const Event& event) {
    // Indexed by action type, so the entries must stay in step with the ACTION_ values; setting
    // and clearing a flag share one bit.
    static const unsigned char kFlagOfAction[] = {
        0,
        ObjectFlag::VISIBLE,
        ObjectFlag::VISIBLE,
        ObjectFlag::ACTIVE,
        ObjectFlag::ACTIVE,
        ObjectFlag::MOVEABLE,
        ObjectFlag::MOVEABLE,
        ObjectFlag::FOCUS,
        ObjectFlag::FOCUS,
    };
    switch (action.type) {
    case ACTION_ANIM:
        // The action's param serves as the queue key. The begin event is posted right away, even
        // if the animation has to wait behind others in its queue.
        StartAnimation(action.target, event.id, action.param);
        PostEvent(action.target, EVENT_ANIM_BEGIN, 0);
        break;
    case ACTION_VISIBLE:
    case ACTION_ACTIVE:
    case ACTION_MOVEABLE:
    case ACTION_FOCUS:
        if (Object* object = FindObjectById(action.target)) object->flags |= kFlagOfAction[action.type];
        break;
    case ACTION_INVISIBLE:
    case ACTION_INACTIVE:
    case ACTION_UNMOVEABLE:
    case ACTION_UNFOCUS:
        if (Object* object = FindObjectById(action.target)) {
            object->flags = static_cast<unsigned char>(object->flags & ~kFlagOfAction[action.type]);
        }
        break;
    case ACTION_CHGSTATE:
        if (Object* object = FindObjectById(action.target)) {
            object->SetState(static_cast<unsigned char>(action.param));
            // States 0 to 2 map onto consecutive events, so 2 posts EVENT_STATE_NORMAL + 2. The
            // pressed state has an event of its own, posted for widgets only.
            if (action.param >= 0 && action.param <= 2) {
                PostEvent(object->id, action.param + EVENT_STATE_NORMAL, 0);
            } else if (action.param == ObjectState::PRESSED && object->kind == ObjectKind::Widget) {
                PostEvent(object->id, EVENT_STATE_PRESSED, 0);
            }
        }
        break;
    case ACTION_STORE:
        if (Object* object = FindObjectById(action.target)) {
            storedEvents.emplace_back(object->name, event.type, action.param);
        } else if (Animation* animation = FindAnimationById(action.target)) {
            storedEvents.emplace_back(animation->name, event.type, action.param);
        }
        break;
    default:
        break;
    }
}

void MenuManager::StartAnimation(int animationId, int, int key) {
    Animation* animation = FindAnimationById(animationId);
    if (!animation) return;
    // Animations with the same nonzero key play one after another in one queue. Key 0 gives each
    // its own queue, so they run side by side.
    if (key != 0) {
        for (AnimationQueue& queue : animationQueues) {
            if (queue.key == key) {
                queue.animations.push_back(animation);
                return;
            }
        }
    }
    AnimationQueue queue;
    queue.key = key;
    queue.time = 0.0f;
    queue.animations.push_back(animation);
    animationQueues.push_back(std::move(queue));
}

void MenuManager::UpdateAnimations(const float& dt) {
    const float step = dt;  // dt may alias a member the update writes
    for (auto queue = animationQueues.begin(); queue != animationQueues.end();) {
        if (!queue->animations.empty()) {
            const Animation* front = queue->animations.front();
            // Evaluated before the time advances, so a new queue shows its first moment.
            front->Evaluate(queue->time, this);
            if (queue->time >= front->duration) {
                // The overshoot is kept instead of restarting at 0: with a duration of 2 and a
                // time of 2.25, the next round or the next animation starts at 0.25.
                queue->time -= front->duration;
                const bool others = queue->animations.size() > 1;
                // An until-next animation repeats while it is alone and leaves at the end of a
                // round once another waits behind it.
                if (front->mode == kAnimationOnce || (front->mode == kAnimationUntilNext && others)) {
                    PostEvent(front->id, EVENT_ANIM_END, 0);
                    queue->animations.pop_front();
                    if (queue->animations.empty()) {
                        // erase already yields the following queue, so the increment below must be
                        // skipped.
                        queue = animationQueues.erase(queue);
                        continue;
                    }
                }
            }
        }
        queue->time += step;
        ++queue;
    }
    // Comes after the queues, so the world matrices are built from what the animations set in this
    // frame.
    for (Object* object : objects) {
        if (object && !object->father) object->Update();
    }
}

StoredEvent MenuManager::PopStoredEvent() {
    if (storedEvents.empty()) return StoredEvent();
    StoredEvent oldest = storedEvents.front();
    storedEvents.pop_front();
    return oldest;
}

std::uint64_t MenuManager::DrawnStateDigest() const {
    // FNV-1a, 64 bits: cheap, and the few hundred objects of a script take
    // microseconds.
    std::uint64_t digest = 0xcbf29ce484222325ull;
    auto mix = [&digest](const void* bytes, size_t size) {
        const unsigned char* p = static_cast<const unsigned char*>(bytes);
        for (size_t i = 0; i < size; ++i) digest = (digest ^ p[i]) * 0x100000001b3ull;
    };
    // The hash depends on order, so the same objects sorted differently give another digest.
    for (const Object* object : objects) {
        if (!object) continue;
        mix(&object->kind, sizeof object->kind);
        mix(&object->flags, sizeof object->flags);
        mix(&object->state, sizeof object->state);
        mix(&object->textId, sizeof object->textId);
        mix(object->channels, sizeof object->channels);
        mix(object->worldColour, sizeof object->worldColour);
        // Only the units before the terminator count, so leftovers of an earlier, longer text do
        // not change the digest; the size bound covers a text that fills its field.
        size_t length = 0;
        while (length < static_cast<size_t>(kObjectTextSize) && object->text[length]) ++length;
        mix(object->text, length * sizeof(char16_t));
    }
    return digest;
}
