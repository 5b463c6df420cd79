// The widgets' reactions to pointer and key input: their states and the
// events they post, in order.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "LogicMenuManager.h"
#include "Widgets.h"

namespace {

// The pointer is over the widget while x < 100.
template <class W> class Boxed : public W {
public:
    // The y coordinate is ignored, so the tests pass 0 for it and choose between hit and miss by x
    // alone. Widgets in one test all share this area and overlap completely.
    bool HitTest(int x, int) override { return x < 100; }
};

const int kOn = 10;
const int kOff = 500;

class WidgetsTest : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so queued events, the clock and the focus
    // start afresh every time.
    LogicMenuManager manager;

    template <class W> Boxed<W>* Add(const char* name) {
        auto* w = new Boxed<W>;
        // The name is set before the widget is handed over, so that a later AddObject can give it
        // as the parent, as the sibling test does with "F".
        w->SetName(name);
        manager.AddObject(w, "");
        return w;
    }

    // Draining empties the queue, so each call returns just what was posted since the previous
    // one. A bare call therefore serves to discard the events of a test's preparation.
    std::vector<Event> Events() { return manager.TakeEvents(); }
};

// Since the comparison covers the parameter too, an expectation that leaves it out also demands
// that the posted event carries 0.
Event E(const Object* o, int type, int param = 0) { return Event(o->id, type, param); }

TEST_F(WidgetsTest, ButtonClickPostsPressThenOver) {
    auto* b = Add<Button>("B");
    manager.MouseMove(kOn, 0);
    manager.MouseDown(kOn, 0, 0);
    EXPECT_EQ(b->state, ObjectState::PRESS);
    manager.MouseUp(kOn, 0, 0);
    EXPECT_EQ(b->state, ObjectState::OVER);
    // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so the
    // commas between the events would otherwise split the macro's arguments.
    EXPECT_EQ(Events(), (std::vector<Event>{E(b, EVENT_STATE_OVER), E(b, EVENT_STATE_PRESS), E(b, EVENT_STATE_OVER)}));
}

TEST_F(WidgetsTest, DraggingOffAButtonCancelsThePress) {
    auto* b = Add<Button>("B");
    manager.MouseDown(kOn, 0, 0);
    manager.MouseMove(kOff, 0);
    manager.MouseUp(kOff, 0, 0);
    EXPECT_EQ(b->state, ObjectState::NORMAL);
    // No press event is expected although the state did change to PRESS on the way down. The event
    // comes with the release, and by then the move has already returned the button to NORMAL.
    EXPECT_EQ(Events(), std::vector<Event>{E(b, EVENT_STATE_NORMAL)});
}

TEST_F(WidgetsTest, OtherButtonsAndMissesDoNotPress) {
    auto* b = Add<Button>("B");
    manager.MouseDown(kOn, 0, 3);   // right button
    manager.MouseDown(kOff, 0, 0);  // left, elsewhere
    EXPECT_EQ(b->state, ObjectState::NORMAL);
    // A release over the button posts nothing when neither press before it took hold. There was no
    // move either, so not even an OVER event is due.
    manager.MouseUp(kOn, 0, 0);
    EXPECT_TRUE(Events().empty());
}

TEST_F(WidgetsTest, InactiveWidgetIgnoresThePointerButForwardsToSiblings) {
    auto* father = Add<Button>("F");
    auto* first = new Boxed<Button>;
    auto* second = new Boxed<Button>;
    manager.AddObject(first, "F");
    manager.AddObject(second, "F");
    // The assignment replaces the whole flag set, which is what drops ACTIVE while the widget
    // stays visible.
    first->flags = ObjectFlag::VISIBLE;  // not active
    manager.MouseMove(kOn, 0);
    EXPECT_EQ(first->state, ObjectState::NORMAL);
    EXPECT_EQ(second->state, ObjectState::OVER);
    EXPECT_EQ(father->state, ObjectState::OVER);
}

// Two pages' buttons at the same place: the first click's press hides
// the one and shows the other, as the script's actions do.
TEST_F(WidgetsTest, TheSecondClickOfADoubleClickPressesNoButtonTheFirstShowed) {
    auto* back = Add<Button>("BACK");
    auto* quit = Add<Button>("QUIT");
    quit->flags = ObjectFlag::VISIBLE;  // its page not shown yet
    manager.MouseMove(kOn, 0);
    manager.MouseDown(kOn, 0, 0);
    manager.MouseUp(kOn, 0, 0);
    // The flags are swapped by hand because this manager's events are taken rather than run as
    // actions. Both buttons cover the same spot, so from here on the pointer is on the second one.
    back->flags = ObjectFlag::VISIBLE;
    quit->flags = ObjectFlag::VISIBLE | ObjectFlag::ACTIVE;
    manager.MouseMove(kOn, 0);
    Events();
    struct Gap {
        float seconds;
        int dx;
        bool quits;
    };
    // Within the double-click time and distance the click is the pair's
    // second; later or farther it is a click of its own.
    for (const Gap gap : {Gap{0.1f, 0, false}, Gap{0.45f, 4, false}, Gap{0.6f, 0, true}, Gap{0.1f, 5, true}}) {
        manager.Update(gap.seconds);
        // The largest shift gives x = 10 - 5 = 5, still inside the widget, so a missing press
        // can't be put down to a missed hit test.
        manager.MouseDown(kOn - gap.dx, 0, 0);
        manager.MouseUp(kOn - gap.dx, 0, 0);
        const std::vector<Event> events = Events();
        const bool pressed = std::find(events.begin(), events.end(), E(quit, EVENT_STATE_PRESS)) != events.end();
        EXPECT_EQ(pressed, gap.quits) << gap.seconds << " s, " << gap.dx << " px";
        // Only Back's click counts as the first of a pair: start afresh.
        manager.actedId = back->id;
        manager.actedX = kOn;
        // Stamping the record with the current clock makes the next Update's seconds the exact
        // gap. Without this reset, the press in the 0.6 s row would leave the second button as the
        // last one acted on, and the final row would no longer test distance between two different
        // buttons.
        manager.actedAt = manager.clock;
    }
}

TEST_F(WidgetsTest, ADoubleClickOnOneButtonPressesItTwice) {
    auto* o = Add<Option>("O");
    o->SetText(u"A", 1);
    o->SetText(u"B", 2);
    o->SetText(u"C", 3);
    manager.MouseMove(kOn, 0);
    for (int click = 0; click < 2; ++click) {
        manager.MouseDown(kOn, 0, 0);
        manager.MouseUp(kOn, 0, 0);
        // The clicks are 0.05 s apart at one spot, well within the pairing limits shown above.
        // Both must count because they land on the same button: the index goes from 0 to 1 to 2.
        manager.Update(0.05f);
    }
    EXPECT_EQ(o->GetSelectedIndex(), 2);
}

// A button left pressed (its page was hidden while the button was held)
// does not act on a release whose press began elsewhere.
TEST_F(WidgetsTest, AReleaseActsOnlyOnTheButtonItsPressBeganOn) {
    auto* b = Add<Button>("B");
    // The state is set directly, without a MouseDown on the button, so the manager has no press of
    // its own to match with the coming release.
    b->state = ObjectState::PRESS;
    manager.MouseDown(kOff, 0, 0);
    manager.MouseMove(kOn, 0);
    manager.MouseUp(kOn, 0, 0);
    const std::vector<Event> events = Events();
    EXPECT_EQ(std::find(events.begin(), events.end(), E(b, EVENT_STATE_PRESS)), events.end());
    EXPECT_EQ(b->state, ObjectState::OVER);
}

TEST_F(WidgetsTest, SwitchLatchesAndStaysLatched) {
    auto* s = Add<Switch>("S");
    manager.MouseDown(kOn, 0, 0);
    manager.MouseUp(kOn, 0, 0);
    EXPECT_EQ(s->state, ObjectState::PRESSED);
    EXPECT_EQ(Events(), (std::vector<Event>{E(s, EVENT_STATE_PRESS), E(s, EVENT_STATE_PRESSED)}));
    // A latched switch shows no hover: leaving and returning changes neither its state nor the
    // queue.
    manager.MouseMove(kOff, 0);
    manager.MouseMove(kOn, 0);
    EXPECT_EQ(s->state, ObjectState::PRESSED);
    EXPECT_TRUE(Events().empty());
    manager.MouseDown(kOn, 0, 0);  // pressed again
    EXPECT_EQ(s->state, ObjectState::PRESS);
}

TEST_F(WidgetsTest, SwitchHeldAndMovedOffLatchesWithoutPress) {
    auto* s = Add<Switch>("S");
    manager.MouseMove(kOn, 0);
    manager.MouseMove(kOff, 0);
    EXPECT_EQ(s->state, ObjectState::NORMAL);
    manager.MouseDown(kOn, 0, 0);
    // Leaving while held latches the switch, where a plain button would drop back to NORMAL. No
    // press event is posted, since the release that would bring it never reaches the switch.
    manager.MouseMove(kOff, 0);
    EXPECT_EQ(s->state, ObjectState::PRESSED);
    EXPECT_EQ(Events(),
              (std::vector<Event>{E(s, EVENT_STATE_OVER), E(s, EVENT_STATE_NORMAL), E(s, EVENT_STATE_PRESSED)}));
}

TEST_F(WidgetsTest, OptionStepsThroughItsChoicesAndWraps) {
    auto* o = Add<Option>("O");
    o->SetText(u"Low", 1);
    o->SetText(u"Mid", 2);
    o->SetText(u"High", 3);
    EXPECT_EQ(std::u16string(o->text), u"Low");
    // The first choice, index 0, is shown at the start, so four clicks give 1, 2, then 0 by
    // wrapping, then 1. No time passes between them, and each still counts.
    const int expected[] = {1, 2, 0, 1};
    for (int index : expected) {
        manager.MouseDown(kOn, 0, 0);
        manager.MouseUp(kOn, 0, 0);
        EXPECT_EQ(o->GetSelectedIndex(), index);
        std::vector<Event> events = Events();
        // This must be an ASSERT: the lines below index three events and would read past the end
        // of a shorter vector.
        ASSERT_EQ(events.size(), 3u);
        EXPECT_EQ(events[0], E(o, EVENT_STATE_PRESS));
        EXPECT_EQ(events[1], E(o, EVENT_CHANGOPT, index));
        EXPECT_EQ(events[2], E(o, EVENT_STATE_OVER));
    }
}

TEST_F(WidgetsTest, OptionWithoutChoicesPostsNoChange) {
    auto* o = Add<Option>("O");
    manager.MouseDown(kOn, 0, 0);
    // With no move in between, the button is still pressed when the release arrives elsewhere. It
    // posts its press all the same, then goes to NORMAL rather than OVER.
    manager.MouseUp(kOff, 0, 0);
    EXPECT_EQ(Events(), (std::vector<Event>{E(o, EVENT_STATE_PRESS), E(o, EVENT_STATE_NORMAL)}));
    EXPECT_EQ(o->GetSelectedIndex(), -1);
}

TEST_F(WidgetsTest, OptionSelectAndSelectedIndex) {
    auto* o = Add<Option>("O");
    o->SetText(u"A", 1);
    o->SetText(u"B", 2);
    o->Select(1);
    EXPECT_EQ(o->GetSelectedIndex(), 1);
    EXPECT_EQ(o->textId, 2);
    o->Select(2);  // past the end: nothing
    EXPECT_EQ(o->GetSelectedIndex(), 1);
    o->SetText(u"Z", 9);  // appended; the shown text stays
    EXPECT_EQ(o->GetSelectedIndex(), 1);
    // The selected index follows the shown text. Overwriting that text with something that matches
    // no choice gives -1, although the choices themselves are still there.
    Utf16Copy(o->text, u"none", kObjectTextSize);
    EXPECT_EQ(o->GetSelectedIndex(), -1);
    // Selecting from code is silent, unlike a click, which posts EVENT_CHANGOPT.
    EXPECT_TRUE(Events().empty());
}

class TextBoxTest : public WidgetsTest {
protected:
    Boxed<Text>* box = nullptr;
    void SetUp() override {
        box = Add<Text>("TEXTEPLAYER1NAME");
        box->SetText(u"Ann", 4);
    }
    // Leaves the box focused with both records empty, so that later checks count just what the
    // test itself causes.
    void Focus() {
        manager.MouseMove(kOn, 0);
        manager.MouseDown(kOn, 0, 0);
        manager.MouseUp(kOn, 0, 0);
        Events();
        manager.textCalls.clear();
    }
    // Sends one KeyDown per UTF-16 unit, so control characters such as \b can be mixed into the
    // string.
    void Type(const std::u16string& keys) {
        for (char16_t k : keys) manager.KeyDown(k);
    }
};

TEST_F(TextBoxTest, ClickTakesTheFocus) {
    manager.MouseMove(kOn, 0);
    manager.MouseDown(kOn, 0, 0);
    EXPECT_EQ(box->state, ObjectState::PRESS);
    // Unlike a button, a pressed text box completes its click even when the release falls outside
    // it.
    manager.MouseUp(kOff, 0, 0);  // wherever the pointer is now
    EXPECT_EQ(box->state, ObjectState::FOCUS);
    EXPECT_TRUE(box->flags & ObjectFlag::FOCUS);
    EXPECT_EQ(manager.focusedText, box);
    EXPECT_EQ(Events(),
              (std::vector<Event>{E(box, EVENT_STATE_OVER), E(box, EVENT_STATE_PRESS), E(box, EVENT_STATE_FOCUS)}));
}

TEST_F(TextBoxTest, TypingStopsAtNbCharMinusOne) {
    Focus();
    Type(u"abcdefghijkl");
    // "Ann" takes three of the nine places, so six of the twelve keys fit and the rest are
    // refused. Refused keys still cause a render call, hence twelve below.
    EXPECT_EQ(std::u16string(box->text), u"Annabcdef");  // nbChar 10: nine characters
    EXPECT_EQ(manager.textCalls.size(), 12u);            // rendered again each time
    EXPECT_EQ(manager.textCalls.back().nbChar, 10);
}

TEST_F(TextBoxTest, BackspaceOnEmptyStillRenders) {
    Focus();
    // Three backspaces remove "Ann" and the fourth finds the text already empty, yet it is
    // rendered like the others.
    Type(u"\b\b\b\b");
    EXPECT_EQ(std::u16string(box->text), u"");
    EXPECT_EQ(manager.textCalls.size(), 4u);
    manager.KeyDown(0);
    EXPECT_EQ(std::u16string(box->text), u"");
}

TEST_F(TextBoxTest, EnterKeepsEscapeRestoresClickOutsideRestores) {
    struct Row {
        int finish;  // key, or 0 for a click outside
        const char16_t* expected;
    } rows[] = {{13, u"Annie"}, {27, u"Ann"}, {0, u"Ann"}};
    for (const Row& row : rows) {
        // Each row starts from the same text, because the Enter row leaves "Annie" behind and that
        // would become what Escape restores.
        box->SetText(u"Ann", box->textId);
        box->state = ObjectState::NORMAL;
        Focus();
        Type(u"ie");
        if (row.finish) {
            manager.KeyDown(row.finish);
        } else {
            // The press alone ends the editing; no release is needed.
            manager.MouseDown(kOff, 0, 0);
        }
        EXPECT_EQ(std::u16string(box->text), row.expected) << row.finish;
        EXPECT_EQ(box->state, ObjectState::NORMAL);
        EXPECT_FALSE(box->flags & ObjectFlag::FOCUS);
        EXPECT_EQ(manager.focusedText, nullptr);
        EXPECT_EQ(Events(), std::vector<Event>{E(box, EVENT_STATE_NORMAL)}) << row.finish;
        Type(u"x");  // no focus: ignored
        EXPECT_EQ(std::u16string(box->text), row.expected);
    }
}

TEST_F(TextBoxTest, FocusMovesFromOneBoxToAnother) {
    auto* other = new Boxed<Text>;
    manager.AddObject(other, "");
    other->SetState(ObjectState::FOCUS);
    Events();
    // Focus is exclusive: giving it to one box first sends the former holder to NORMAL, and the
    // events show that order.
    box->SetState(ObjectState::FOCUS);
    EXPECT_EQ(manager.focusedText, box);
    EXPECT_EQ(Events(), (std::vector<Event>{E(other, EVENT_STATE_NORMAL), E(box, EVENT_STATE_FOCUS)}));
}

TEST_F(TextBoxTest, NbCharIsKeptWithinTheTextField) {
    // The limit is clamped at both ends, to kObjectTextSize above and 0 below. At the upper bound
    // "Ann" and 60 of the 100 typed letters fit, 63 in all, one less than the limit as with the
    // smaller one.
    box->SetNbChar(1000);
    EXPECT_EQ(box->GetNbChar(), kObjectTextSize);
    Focus();
    Type(std::u16string(100, u'z'));
    EXPECT_EQ(Utf16Length(box->text), 63u);
    box->SetNbChar(-5);
    EXPECT_EQ(box->GetNbChar(), 0);
}

}  // namespace
