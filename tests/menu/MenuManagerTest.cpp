// The manager's events, actions, animation queues and stored events.
#include <gtest/gtest.h>

#include <string>

#include "LogicMenuManager.h"
#include "Widgets.h"

namespace {

// Drives a bare LogicMenuManager, with no renderer, through its events, actions, animation queues
// and stored events. PostEvent only queues; Update matches the waiting events to the bound
// actions, follows up events those actions post, and then advances the animations. ACTION_STORE
// puts a name in the stored events, which the cases pop to see which actions ran and in what
// order. Animations are evaluated before their clock moves, so a step of time shows in an object's
// channels one Update later.
class MenuManagerTest : public ::testing::Test {
protected:
    LogicMenuManager manager;

    // The default argument is evaluated at each call, so every plain Add makes its own Object. The
    // name is set before the object joins the manager, since later lookups by name and stored
    // events depend on it.
    Object* Add(const char* name, Object* object = new Object) {
        object->SetName(name);
        manager.AddObject(object, "");
        return object;
    }

    // An animation of one track moving an object's x linearly from 0 to
    // `to` over `duration` seconds.
    int AddMove(const char* name, Object* object, float duration, int mode, float to = 10.0f) {
        Animation a;
        NameCopy(a.name, name, kAnimationNameSize);
        a.duration = duration;
        a.mode = mode;
        a.SetTrackCount(1);
        // A track refers to its object by id, not by pointer.
        a.tracks[0].objectId = object->id;
        a.tracks[0].AllocateCurve(kTranslationX, 2);
        a.tracks[0].SetKey(kTranslationX, 0, 0.0f, 0.0f, LINEAR);
        // Key 1 sits at the end of the duration, so with `to` 10 and a duration of 2 the value at
        // time 1 is 5.
        a.tracks[0].SetKey(kTranslationX, 1, duration, to, LINEAR);
        manager.AddAnimation(a);
        // Read from the manager's own entry, which holds the number that actions and
        // StartAnimation take.
        return manager.animations.back().id;
    }

    std::vector<std::string> PopAllNames() {
        std::vector<std::string> names;
        // An empty queue pops a record with an empty name, which ends the loop; names come out in
        // the order they were stored.
        for (StoredEvent e = manager.PopStoredEvent(); e.name[0]; e = manager.PopStoredEvent()) {
            names.push_back(e.name);
        }
        return names;
    }
};

TEST_F(MenuManagerTest, IdsStartAtOneAndAreSharedWithAnimations) {
    Object* a = Add("A");
    // Objects and animations draw on one counter, so an id given to an action names one or the
    // other.
    const int anim = AddMove("MOVE", a, 1.0f, 0);
    Object* b = Add("B");
    EXPECT_EQ(a->id, 1);
    EXPECT_EQ(anim, 2);
    EXPECT_EQ(b->id, 3);
    manager.Clear();
    EXPECT_EQ(MenuManager::NextId(), 1);
}

TEST_F(MenuManagerTest, BeginActionsRunAtTheFirstUpdate) {
    Object* menu = Add("MENUMAIN");
    // Id 0 stands for no object, as ids start at one. The action may be bound after the event is
    // posted because the two are matched in Update.
    manager.PostEvent(0, EVENT_BEGIN, 0);
    manager.AddAction(Event(0, EVENT_BEGIN, 0), ACTION_INVISIBLE, menu->id, 0);
    EXPECT_TRUE(menu->flags & ObjectFlag::VISIBLE);
    manager.Update(0.02f);
    EXPECT_FALSE(menu->flags & ObjectFlag::VISIBLE);
}

TEST_F(MenuManagerTest, FlagActionsSetAndClearTheirBits) {
    Object* o = Add("O");
    struct Row {
        int action;
        unsigned char flagsBefore;
        unsigned char flagsAfter;
    } rows[] = {
        {ACTION_VISIBLE, 0, ObjectFlag::VISIBLE},   {ACTION_INVISIBLE, 0xF, 0xF & ~ObjectFlag::VISIBLE},
        {ACTION_ACTIVE, 0, ObjectFlag::ACTIVE},     {ACTION_INACTIVE, 0xF, 0xF & ~ObjectFlag::ACTIVE},
        {ACTION_MOVEABLE, 0, ObjectFlag::MOVEABLE}, {ACTION_UNMOVEABLE, 0xF, 0xF & ~ObjectFlag::MOVEABLE},
        {ACTION_FOCUS, 0, ObjectFlag::FOCUS},       {ACTION_UNFOCUS, 0xF, 0xF & ~ObjectFlag::FOCUS},
    };
    for (const Row& row : rows) {
        // Without this the earlier rows' actions, bound to the same event, would run again and
        // disturb the flags.
        manager.actions.clear();
        manager.AddAction(Event(7, EVENT_RESTART, 0), row.action, o->id, 0);
        // Starting from 0 shows that setting adds one bit, and that actions reach an object
        // neither visible nor active; starting from 0xF shows that clearing leaves the other three
        // bits.
        o->flags = row.flagsBefore;
        manager.PostEvent(7, EVENT_RESTART, 0);
        manager.Update(0.0f);
        EXPECT_EQ(o->flags, row.flagsAfter) << row.action;
    }
}

TEST_F(MenuManagerTest, ActionChainRunsInOneUpdateBeforeAnimationsAdvance) {
    Object* a = Add("A", new Button);
    Object* b = Add("B", new Button);
    Object* target = Add("T");
    const int move = AddMove("MOVE", target, 2.0f, 0);
    // A's press changes B to OVER; B's OVER starts the animation and stores.
    manager.AddAction(Event(a->id, EVENT_STATE_PRESS, 0), ACTION_CHGSTATE, b->id, ObjectState::OVER);
    manager.AddAction(Event(b->id, EVENT_STATE_OVER, 0), ACTION_ANIM, move, 0);
    manager.AddAction(Event(b->id, EVENT_STATE_OVER, 0), ACTION_STORE, b->id, 0);
    manager.PostEvent(a->id, EVENT_STATE_PRESS, 0);
    // The press puts B in OVER, which posts B's own event; that is handled in this same Update, so
    // the animation has already started when the queues advance.
    manager.Update(1.0f);
    EXPECT_EQ(b->state, ObjectState::OVER);
    EXPECT_TRUE(manager.events.empty());
    ASSERT_EQ(manager.animationQueues.size(), 1u);
    // Evaluated at time 0, then the clock moved by dt.
    EXPECT_FLOAT_EQ(target->channels[kTranslationX], 0.0f);
    EXPECT_FLOAT_EQ(manager.animationQueues.front().time, 1.0f);
    // Evaluated at time 1.0 of 2.0, which gives 5; the clock moves on to 1.5 afterwards.
    manager.Update(0.5f);
    EXPECT_FLOAT_EQ(target->channels[kTranslationX], 5.0f);
    EXPECT_EQ(PopAllNames(), std::vector<std::string>{"B"});
}

TEST_F(MenuManagerTest, AnActionThatRepostsItsOwnEventCannotHangAnUpdate) {
    Object* a = Add("A", new Button);
    // Changing to OVER posts the OVER event even when the button is in that state already, so
    // handling one event leaves another waiting.
    manager.AddAction(Event(a->id, EVENT_STATE_OVER, 0), ACTION_CHGSTATE, a->id, ObjectState::OVER);
    manager.AddAction(Event(a->id, EVENT_STATE_OVER, 0), ACTION_STORE, a->id, 0);
    manager.PostEvent(a->id, EVENT_STATE_OVER, 0);
    manager.Update(0.0f);
    EXPECT_EQ(manager.events.size(), 1u);  // the loop goes on next frame, bounded
    // Each event handled stores once and posts one more, so the count stored is the number of
    // events handled before the bound stopped the loop.
    EXPECT_EQ(manager.storedEvents.size(), static_cast<size_t>(kMaxEventsPerUpdate));
}

TEST_F(MenuManagerTest, AnimationEndIsHandledAtTheNextUpdate) {
    Object* target = Add("T");
    const int move = AddMove("MOVE", target, 1.0f, 0);
    manager.AddAction(Event(move, EVENT_ANIM_END, 0), ACTION_STORE, move, 0);
    manager.StartAnimation(move, 0, 0);
    manager.Update(1.0f);  // evaluated at 0
    // The last key's value, 10, is applied before the queue goes. Events were already handled
    // earlier in this Update, so the end event waits for the next.
    manager.Update(0.5f);  // time 1.0 reaches the duration: ends, posts
    EXPECT_FLOAT_EQ(target->channels[kTranslationX], 10.0f);
    EXPECT_TRUE(manager.animationQueues.empty());
    EXPECT_TRUE(PopAllNames().empty());
    // A step of 0 is enough: events are handled whatever the time passed.
    manager.Update(0.0f);
    EXPECT_EQ(PopAllNames(), std::vector<std::string>{"MOVE"});
}

TEST_F(MenuManagerTest, KeyZeroPlaysAtOnceAndAKeyQueuesBehind) {
    Object* a = Add("A");
    Object* b = Add("B");
    const int moveA = AddMove("MA", a, 1.0f, 0);
    const int moveB = AddMove("MB", b, 1.0f, 0);
    manager.StartAnimation(moveA, 0, 0);
    // With key 0 each start gets a queue of its own, so both would play side by side.
    manager.StartAnimation(moveB, 0, 0);
    EXPECT_EQ(manager.animationQueues.size(), 2u);

    manager.animationQueues.clear();
    manager.StartAnimation(moveA, 0, 5);
    manager.StartAnimation(moveB, 0, 5);
    // The same key other than 0 puts both animations in one queue, to play one after the other.
    ASSERT_EQ(manager.animationQueues.size(), 1u);
    manager.Update(0.5f);
    // The first of these evaluates A at 0, the second at 0.5, which leaves the clock at 1.0.
    manager.Update(0.5f);
    EXPECT_FLOAT_EQ(a->channels[kTranslationX], 5.0f);
    EXPECT_FLOAT_EQ(b->channels[kTranslationX], 0.0f);  // waiting
    manager.Update(0.25f);                              // A ends at 1.0; B starts from the leftover 0
    // B's clock stands at 0.25 after the last Update; this one evaluates it there: 0.25 * 10 =
    // 2.5.
    manager.Update(0.0f);
    EXPECT_FLOAT_EQ(b->channels[kTranslationX], 2.5f);
}

TEST_F(MenuManagerTest, LoopingModesAgainstAWaitingAnimation) {
    struct Row {
        // Mode 1 repeats until another animation waits behind it in the queue, mode 2 goes on
        // repeating all the same.
        int mode;
        bool secondPlays;
    } rows[] = {{1, true}, {2, false}};
    for (const Row& row : rows) {
        manager.Clear();
        Object* a = Add("A");
        Object* b = Add("B");
        const int loop = AddMove("LOOP", a, 1.0f, row.mode);
        const int next = AddMove("NEXT", b, 1.0f, 0);
        manager.StartAnimation(loop, 0, 3);
        for (int i = 0; i < 5; ++i) manager.Update(0.5f);  // loops alone
        EXPECT_EQ(manager.animationQueues.front().animations.size(), 1u);
        manager.StartAnimation(next, 0, 3);
        // A lap takes two of these steps, so four are enough for mode 1 to finish its lap and for
        // NEXT to get past time 0.
        for (int i = 0; i < 4; ++i) manager.Update(0.5f);
        EXPECT_EQ(b->channels[kTranslationX] > 0.0f, row.secondPlays) << row.mode;
    }
}

TEST_F(MenuManagerTest, RemovingAnEndedQueueLeavesTheOthersAdvancedOnce) {
    Object* a = Add("A");
    Object* b = Add("B");
    Object* c = Add("C");
    const int shortMove = AddMove("S", b, 0.5f, 0);
    manager.StartAnimation(AddMove("LA", a, 4.0f, 0), 0, 0);
    manager.StartAnimation(shortMove, 0, 0);
    manager.StartAnimation(AddMove("LC", c, 4.0f, 0), 0, 0);
    manager.Update(0.5f);
    // S reaches its duration of 0.5 while the queues are being walked. Skipping the queue after
    // the removed one would leave LC's clock at 0.5, and advancing one twice would give 1.5.
    manager.Update(0.5f);  // the middle queue ends here
    ASSERT_EQ(manager.animationQueues.size(), 2u);
    for (const AnimationQueue& q : manager.animationQueues) EXPECT_FLOAT_EQ(q.time, 1.0f);
}

TEST_F(MenuManagerTest, ChangeStateToPressedPostsByKind) {
    Object* button = Add("BUTTON", new Button);
    Text* text = static_cast<Text*>(Add("TEXT", new Text));
    manager.AddAction(Event(0, EVENT_RESTART, 0), ACTION_CHGSTATE, button->id, ObjectState::PRESSED);
    // For a Text the FOCUS state also makes it the manager's focusedText and sets its FOCUS flag.
    manager.AddAction(Event(0, EVENT_RESTART, 0), ACTION_CHGSTATE, text->id, ObjectState::FOCUS);
    manager.AddAction(Event(button->id, EVENT_STATE_PRESSED, 0), ACTION_STORE, button->id, 0);
    manager.AddAction(Event(text->id, EVENT_STATE_FOCUS, 0), ACTION_STORE, text->id, 0);
    manager.PostEvent(0, EVENT_RESTART, 0);
    manager.Update(0.0f);
    EXPECT_EQ(button->state, ObjectState::PRESSED);
    EXPECT_EQ(manager.focusedText, text);
    EXPECT_TRUE(text->flags & ObjectFlag::FOCUS);
    EXPECT_EQ(PopAllNames(), (std::vector<std::string>{"BUTTON", "TEXT"}));
}

TEST_F(MenuManagerTest, ChangeOptionActionsMatchTheChoiceIndex) {
    auto* option = static_cast<Option*>(Add("BUTTONOPTION_RES", new Option));
    option->SetText(u"640", 10);
    option->SetText(u"800", 11);
    option->SetText(u"1024", 12);
    // The event's last value is the choice's index, not the 10 to 12 passed with the texts.
    manager.AddAction(Event(option->id, EVENT_CHANGOPT, 2), ACTION_STORE, option->id, 0);
    // The option starts at index 0. This Update uses up the event for index 1, so it cannot be
    // mistaken for the next.
    option->SelectNext();  // index 1: no action
    manager.Update(0.0f);
    EXPECT_TRUE(PopAllNames().empty());
    option->SelectNext();  // index 2
    manager.Update(0.0f);
    StoredEvent stored = manager.PopStoredEvent();
    EXPECT_STREQ(stored.name, "BUTTONOPTION_RES");
    // A stored event keeps the type of the event that triggered the action.
    EXPECT_EQ(stored.type, EVENT_CHANGOPT);
    EXPECT_EQ(option->GetSelectedIndex(), 2);
}

TEST_F(MenuManagerTest, StoreNamesAnAnimationWhenNoObjectHasTheId) {
    Object* a = Add("A");
    const int move = AddMove("INTRO", a, 1.0f, 0);
    // The id is looked up among objects and animations alike; one that matches neither stores
    // nothing and does no harm to the action beside it.
    manager.AddAction(Event(0, EVENT_BEGIN, 0), ACTION_STORE, move, 0);
    manager.AddAction(Event(0, EVENT_BEGIN, 0), ACTION_STORE, 4242, 0);  // nothing
    manager.PostEvent(0, EVENT_BEGIN, 0);
    manager.Update(0.0f);
    EXPECT_EQ(PopAllNames(), std::vector<std::string>{"INTRO"});
}

TEST_F(MenuManagerTest, EmptyStoredEventsPopTheEmptyRecord) {
    StoredEvent e = manager.PopStoredEvent();
    // Callers tell an empty queue from a real event by this type or by the empty name, as
    // PopAllNames does.
    EXPECT_EQ(e.type, -1);
    EXPECT_EQ(e.param, 0);
    EXPECT_STREQ(e.name, "");
}

TEST_F(MenuManagerTest, FatherNamesThatMatchNothingMakeRoots) {
    Add("MENU");
    auto* child = new Object;
    // The result 1 reports that no father was found; the object is still added, as a root. A
    // father has to be in the manager before its children.
    EXPECT_EQ(manager.AddObject(child, "NOBODY"), 1);
    EXPECT_EQ(child->father, nullptr);
    auto* real = new Object;
    EXPECT_EQ(manager.AddObject(real, "MENU"), 0);
    EXPECT_STREQ(real->father->name, "MENU");
}

TEST_F(MenuManagerTest, ActionsBoundBeforeAnyEventSortLastAndNeverRun) {
    Object* a = Add("A");
    // A default Event has id -1. Bound first and lowest in number, it must still end up behind the
    // action for id 0.
    manager.AddAction(Event(), ACTION_INVISIBLE, a->id, 0);
    manager.AddAction(Event(0, EVENT_BEGIN, 0), ACTION_STORE, a->id, 0);
    EXPECT_EQ(manager.actions.front().event.id, 0);
    EXPECT_EQ(manager.actions.back().event.id, -1);
    manager.PostEvent(0, EVENT_BEGIN, 0);
    manager.Update(0.0f);
    EXPECT_TRUE(a->flags & ObjectFlag::VISIBLE);
    EXPECT_EQ(PopAllNames(), std::vector<std::string>{"A"});
}

TEST_F(MenuManagerTest, ObjectsStayInDrawOrderAsTheyAreAdded) {
    Object* plain = Add("PLAIN");
    auto* text = Add("TEXT", new Text);
    auto* button = Add("BUTTON", new Button);
    ASSERT_EQ(manager.objects.size(), 3u);
    // The order goes by kind, not by time of adding: the button comes first though it was added
    // last.
    EXPECT_EQ(manager.objects[0], button);
    EXPECT_EQ(manager.objects[1], text);
    EXPECT_EQ(manager.objects[2], plain);
    EXPECT_EQ(manager.FindObjectByName("TEXT"), text);
    EXPECT_EQ(manager.FindObjectByName("text"), nullptr);  // case matters
}

}  // namespace
