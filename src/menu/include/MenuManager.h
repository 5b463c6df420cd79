// The menu manager: it owns every scripted menu object, the animations and
// the actions, queues the pending events, plays the animation queues, and
// keeps the stored events through which the game learns what was pressed.
// It routes the game's input to the object tree and, once a frame, runs the
// actions of the pending events and advances the animations. Drawing, fonts
// and the script belong to MenuManager3D, which derives from it.
#pragma once

#include <cstdint>
#include <deque>
#include <list>
#include <vector>

#include "Animation.h"
#include "Object.h"

class Engine3D;
class Font;
class Text;

// The one instance of T, reached by the widgets; null while none exists.
template <class T> class Singleton {
public:
    static T* instance;
    virtual ~Singleton() { instance = nullptr; }
};

template <class T> T* Singleton<T>::instance = nullptr;

// The numbers behind the script's event names.
enum EventType : int {
    EVENT_BEGIN = 0,
    EVENT_ANIM_BEGIN = 1,
    EVENT_ANIM_END = 2,
    EVENT_STATE_NORMAL = 3,
    EVENT_STATE_OVER = 4,
    EVENT_STATE_PRESS = 5,
    EVENT_STATE_PRESSED = 6,
    EVENT_STATE_FOCUS = 7,
    EVENT_RESTART = 8,
    EVENT_CHANGOPT = 9,
};

// The numbers behind the script's action names.
enum ActionType : int {
    ACTION_ANIM = 0,
    ACTION_VISIBLE = 1,
    ACTION_INVISIBLE = 2,
    ACTION_ACTIVE = 3,
    ACTION_INACTIVE = 4,
    ACTION_MOVEABLE = 5,
    ACTION_UNMOVEABLE = 6,
    ACTION_FOCUS = 7,
    ACTION_UNFOCUS = 8,
    ACTION_CHGSTATE = 9,
    ACTION_STORE = 10,
};

struct Event {
    int id;  // object or animation id; 0 for EVENT_BEGIN and EVENT_RESTART
    int type;
    int param;  // the new choice of EVENT_CHANGOPT, else 0

    Event() : id(-1), type(-1), param(0) {}
    Event(int eventId, int eventType, int eventParam) : id(eventId), type(eventType), param(eventParam) {}
};

struct Action {
    int target;  // object id, or animation id for ACTION_ANIM
    int type;
    int param;  // queue key (ACTION_ANIM), state (ACTION_CHGSTATE), else 0
    Event event;

    Action(const Event& firing, int actionTarget, int actionType, int actionParam)
        : target(actionTarget), type(actionType), param(actionParam), event(firing) {}
};

struct StoredEvent {
    int type;
    int param;
    char name[kObjectNameSize];

    StoredEvent();  // the empty record {-1, 0, ""}
    StoredEvent(const char* storedName, int storedType, int storedParam);
};

// Far more events than any chain of menu actions posts in one frame.
const int kMaxEventsPerUpdate = 10000;

// A double-click, as desktops count one: the second press within half a
// second of the first click and four pixels of it.
const float kDoubleClickSeconds = 0.5f;
const int kDoubleClickPixels = 4;

class MenuManager : public Singleton<MenuManager> {
public:
    std::vector<Object*> objects;      // draw order
    std::deque<Animation> animations;  // ids ascending; addresses stay put
    std::vector<Action> actions;       // sorted by event id (unsigned)
    std::deque<Event> events;
    std::deque<StoredEvent> storedEvents;
    std::list<AnimationQueue> animationQueues;
    Text* focusedText = nullptr;
    // Where the pointer was last given to the widgets (moved, pressed or
    // released), so that they can be hit-tested again where they now stand.
    bool pointerKnown = false;
    int pointerX = 0;
    int pointerY = 0;

    // A left press acts only on the widget it began on, once, at its
    // release: pressedId is that widget while the button is held (0 none).
    int pressedId = 0;
    // The menus' own clock (the seconds given to Update) and the last
    // release that acted: which widget, where and when. A press close to it
    // in place and time is the second click of a double-click; it belongs to
    // the gesture begun on that widget and presses no other one, such as a
    // button of the page that the first click showed under the pointer.
    float clock = 0.0f;
    int actedId = 0;
    int actedX = 0;
    int actedY = 0;
    float actedAt = 0.0f;

    MenuManager();
    ~MenuManager() override;
    MenuManager(const MenuManager&) = delete;
    MenuManager& operator=(const MenuManager&) = delete;

    virtual void Clear();
    virtual void Render() = 0;
    // 0 when the object was attached to the named father, 1 when it became a root.
    virtual int AddObject(Object* object, const char* fatherName);
    virtual void SetObjectText(const char16_t* text, TextId* id, int font, int nbChar) = 0;
    virtual Engine3D* GetRenderer() = 0;
    virtual Font* GetFont(int index) = 0;

    void AddAction(const Event& event, int type, int target, int param);
    void AddAnimation(const Animation& animation);
    void PostEvent(int id, int type, int param);

    void MouseMove(int x, int y);
    // The last pointer position given again, for widgets that have moved
    // under a still pointer; nothing before the first.
    void MouseMoveAgain();
    void MouseDown(int x, int y, int button);
    void MouseUp(int x, int y, int button);
    void KeyDown(int key);
    void KeyUp(int key);

    // A widget hit by a left press asks to begin its press: false for the
    // second click of a double-click on any widget but the one that acted.
    bool BeginPress(int id);
    // A widget in its pressed state asks, at a left release, to act: true
    // only for the widget the press began on.
    bool EndPress(int id);

    void Update(float dt);
    void UpdateAnimations(const float& dt);
    void StartAnimation(int animationId, int eventId, int key);
    StoredEvent PopStoredEvent();
    // A digest of what the objects show (kind, flags, state, channels,
    // colour, text and its string): equal digests between two frames mean
    // the menus would draw the same picture, whoever changed an object.
    std::uint64_t DrawnStateDigest() const;

    Object* FindObjectById(int id);
    Object* FindObjectByName(const char* name);
    Animation* FindAnimationById(int id);
    Animation* FindAnimationByName(const char* name);
    void SetFather(int childId, int fatherId);
    // Re-sorts the objects into draw order (stable, so equal objects keep
    // the order in which they were added).
    void SortObjects();

    static int NextId();
    static int idCounter;

private:
    void RunAction(const Action& action, const Event& event);
    void KeepPointer(int x, int y);

    bool secondClick = false;  // while a double-click's second press is handed out
};
