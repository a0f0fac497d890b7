/*
 * Checks the control classes by driving them as a user would, through their User methods or
 * through UIDriver events sent to a window, and as a program would, through their setters, then
 * comparing values and recorded notifications. A Window opens a small top-level window and owns
 * the controls added to it, and a Counter hooked to a control records what it sends. The
 * interactive messages of one user change run 0 at the start, 1 per step, then 2 for a commit or 3
 * for a cancel, and a commit also brings one normal notification. A Counter is attached before the
 * action under test, and tests that look at one phase alone clear its kinds in between.
 */
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelui/controls/Controls.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Window.h"

using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::OS_Window;
using qelui::ui::UI_NodeRef;

namespace {

// Puts a new node straight into a NodeRef, so no raw owning pointer is left in the test.
template <class T, class... A>
NodeRef<T> New(A&&... a)
{
    return NodeRef<T>(new T(std::forward<A>(a)...));
}

// Counts normal and interactive notifications of a control.
struct Counter {
    int normal = 0;
    // The interactive messages in order of arrival, so a test can compare a whole sequence and not
    // just a total.
    std::vector<int32_t> kinds;
    // The handlers capture this, so the Counter must stay at its address for as long as the
    // control may notify; don't copy or move it after this call.
    void Watch(UI_ControlView& c)
    {
        c.NotifyWhenChanged([this](const ChangedMessage&) { ++normal; });
        // Static text, for one, has no user changes to report. For a control that fails this cast
        // only the normal count moves and kinds stays empty.
        if (auto* i = dynamic_cast<UI_InteractiveControlView*>(&c))
            i->NotifyWhenChangedInteractively(
                [this](const UI_InteractiveControlChangedMessage& m) { kinds.push_back(m.GetChangeMessage()); });
    }
};

// Added controls share one rectangle, x 10 to 110 and y 10 to 30. The point (20,15) therefore hits
// a control, while (300,200) is still in the window but off it. Controls added together overlap,
// so tests pick them by identifier or by reference.
struct Window {
    NodeRef<OS_Window> window = New<OS_Window>("w");
    Window()
    {
        window->UI_SetLocalRectF({0, 0, 400, 300});
        window->Open();
    }
    ~Window() { window->CloseWindow(); }
    // The window holds the new control's one reference.
    template <class T, class... A>
    T& Add(A&&... a)
    {
        // The raw pointer is handed to the window's child list at once. The returned reference is
        // good only while the window keeps that child, so it must not be used after the Window is
        // gone.
        T* node = new T(std::forward<A>(a)...);
        node->UI_SetLocalRectF({10, 10, 100, 20});
        window->ChildPushBack(UI_NodeRef(node));
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): the window's child list keeps a reference
        return *node;
    }
};

// A control that says when it goes.
template <class T>
struct Logged : T {
    // The log is borrowed, not owned, and is written to in the destructor, so it has to outlive
    // the control.
    explicit Logged(std::vector<std::string>* log) : T("c"), mLog(log) {}
    ~Logged() override { mLog->push_back("destroyed"); }
    std::vector<std::string>* mLog;
};

} // namespace

// A handler may let go of the control's last reference when the user's
// change finishes: the control lives until the change's last message is out.
TEST(ControlsTest, ControlLetGoOnFinishLivesThroughTheChange)
{
    struct Kind {
        const char* name;
        std::function<UI_NodeRef(std::vector<std::string>*)> make;
        std::function<void(UI_Node&)> user;
    };
    const std::vector<Kind> kinds = {
        {"number edit", [](auto* log) { return UI_NodeRef(new Logged<UI_NumberEdit>(log)); },
         [](UI_Node& c) {
             // Two values make two steps of a single change, so the finish message still comes
             // once.
             static_cast<UI_NumberEdit&>(c).UserSetValue({4, 5});
         }},
        {"slider", [](auto* log) { return UI_NodeRef(new Logged<UI_Slider>(log)); },
         [](UI_Node& c) {
             static_cast<UI_Slider&>(c).UserDrag({0.25, 0.5});
         }},
        {"text edit", [](auto* log) { return UI_NodeRef(new Logged<UI_TextEdit>(log)); },
         [](UI_Node& c) {
             auto& e = static_cast<UI_TextEdit&>(c);
             e.UserType(u"x");
             e.UserCommit();
         }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        // Declared before held, so that on any way out of the loop body the control is destroyed
        // first and can still write its last entry.
        std::vector<std::string> log;
        UI_NodeRef held = k.make(&log);
        // A plain reference that keeps nothing alive: held is the one reference the test has. Once
        // the finish handler has run, c may not be touched again after the user action returns.
        auto& c = static_cast<UI_InteractiveControlView&>(*held);
        c.NotifyWhenChangedInteractively([&](const UI_InteractiveControlChangedMessage& m) {
            if (m.GetChangeMessage() != kChangeFinish)
                return;
            log.push_back("finish");
            // Drops the test's reference while the control is still inside its own notification
            // code, and while this very handler, stored with the control, is running.
            held = UI_NodeRef();
        });
        c.NotifyWhenChanged([&](const ChangedMessage&) { log.push_back("changed"); });
        k.user(c);
        // The order is the point. If the control died as soon as held was cleared, "destroyed"
        // would come before "changed", or the normal message would be lost.
        EXPECT_EQ(log, (std::vector<std::string>{"finish", "changed", "destroyed"}));
    }
}

// One rule for every control: the user's change notifies, the program's never
// does, SendValueChangedMessage does on request, and a disabled control
// ignores the user.
TEST(ControlsTest, NotificationRuleForEveryKind)
{
    struct Kind {
        const char* name;
        std::function<UI_ControlView&(Window&)> make;
        // May be null, for a control the user can't change; such a row ends after the
        // SendValueChangedMessage check.
        std::function<void(UI_ControlView&)> user;
        // Called without a null check, so a row with nothing to set needs an empty lambda. An
        // empty std::function would throw when called.
        std::function<void(UI_ControlView&)> program;
    };
    const std::vector<Kind> kinds = {
        {"button", [](Window& w) -> UI_ControlView& { return w.Add<UI_TextButton>("c", u"Go"); },
         [](UI_ControlView& c) { static_cast<UI_Button&>(c).UserClick(); }, [](UI_ControlView&) {}},
        {"checkbox", [](Window& w) -> UI_ControlView& { return w.Add<UI_Checkbox>("c", u"On"); },
         [](UI_ControlView& c) { static_cast<UI_Checkbox&>(c).UserClick(); },
         [](UI_ControlView& c) { static_cast<UI_Checkbox&>(c).SetValue(1); }},
        {"popup",
         [](Window& w) -> UI_ControlView& {
             auto& p = w.Add<UI_Popup>("c");
             p.AddItem(u"a");
             p.AddItem(u"b");
             return p;
         },
         [](UI_ControlView& c) { static_cast<UI_Popup&>(c).UserSelect(1); },
         [](UI_ControlView& c) {
             auto& p = static_cast<UI_Popup&>(c);
             // Items added without a value get their index as value, so 0 picks "a". Index 2
             // exists only once "c" has been added, so the order of these calls matters.
             p.SetValue(0);
             p.AddItem(u"c");
             p.SetSelectedIndex(2);
         }},
        {"text edit", [](Window& w) -> UI_ControlView& { return w.Add<UI_TextEdit>("c"); },
         [](UI_ControlView& c) {
             auto& e = static_cast<UI_TextEdit&>(c);
             e.UserType(u"x");
             e.UserCommit();
         },
         [](UI_ControlView& c) { static_cast<UI_TextEdit&>(c).SetValue(u"set"); }},
        {"number edit", [](Window& w) -> UI_ControlView& { return w.Add<UI_NumberEdit>("c"); },
         [](UI_ControlView& c) { static_cast<UI_NumberEdit&>(c).UserSetValue({4}); },
         [](UI_ControlView& c) { static_cast<UI_NumberEdit&>(c).SetValue(3); }},
        {"slider", [](Window& w) -> UI_ControlView& { return w.Add<UI_Slider>("c"); },
         [](UI_ControlView& c) { static_cast<UI_Slider&>(c).UserDrag({0.5}); },
         [](UI_ControlView& c) { static_cast<UI_Slider&>(c).SetValue(0.25); }},
        {"static text", [](Window& w) -> UI_ControlView& { return w.Add<UI_StaticText>("c"); }, nullptr,
         [](UI_ControlView& c) { static_cast<UI_StaticText&>(c).SetValue(u"t"); }},
    };
    for (const Kind& k : kinds) {
        SCOPED_TRACE(k.name);
        Window w;
        UI_ControlView& c = k.make(w);
        // A fresh window and counter for each row, so the expected totals are the same throughout:
        // 0 after the program's change, 1 after the request, 2 after the user's.
        Counter n;
        n.Watch(c);
        k.program(c);
        EXPECT_EQ(n.normal, 0);
        EXPECT_TRUE(n.kinds.empty());
        c.SendValueChangedMessage();
        EXPECT_EQ(n.normal, 1);
        if (!k.user)
            continue;
        k.user(c);
        EXPECT_EQ(n.normal, 2);
        // The last interactive message must be the finish if the control is an interactive one.
        // For others both sides become -1, which says that nothing was recorded.
        EXPECT_EQ(n.kinds.empty() ? -1 : n.kinds.back(),
                  dynamic_cast<UI_InteractiveControlView*>(&c) ? kChangeFinish : -1);
        c.SetDisabled();
        k.user(c);
        EXPECT_EQ(n.normal, 2) << "a disabled control took the user's change";
    }
}

// A click through the window: press then release inside notifies; a release
// outside cancels; a disabled button swallows the click.
TEST(ControlsTest, ButtonClickThroughMouseEvents)
{
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    Window w;
    auto& b = w.Add<UI_TextButton>("b", u"OK");
    Counter n;
    n.Watch(b);
    uint32_t mods = 0;
    // A second handler beside the Counter's; both are called, as the count of 1 below shows. The
    // cast relies on a button sending its own message type, which carries the modifier keys.
    b.NotifyWhenChanged(
        [&](const ChangedMessage& m) { mods = static_cast<const UI_ButtonChangedMessage&>(m).GetModKeys(); });
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {20, 15}));
    // Only the release carries the modifier, so the value checked below must come from the release
    // and not from the press.
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Release, {20, 15}, 1, qelui::ui::kShortcutModifier));
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{kChangeBegin, kChangeFinish}));
    EXPECT_EQ(n.normal, 1);
    EXPECT_EQ(mods, qelui::ui::kShortcutModifier);
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {20, 15}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Release, {300, 200}));
    EXPECT_EQ(n.kinds.back(), kChangeCancel);
    EXPECT_EQ(n.normal, 1);
    b.SetDisabled();
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {20, 15}));
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Release, {20, 15}));
    EXPECT_EQ(n.normal, 1);
    // Two from the completed click and two from the cancelled one, begin and cancel. The disabled
    // button added none, not even a begin.
    EXPECT_EQ(n.kinds.size(), 4u);
}

// The clicked radio notifies; the one it switched off stays silent.
TEST(ControlsTest, RadioClickInAGroup)
{
    Window w;
    zereviz::utility::RefPtr<UI_RadioGroup> g(new UI_RadioGroup());
    UI_RadioButton* r[3];
    Counter n[3];
    for (int i = 0; i < 3; ++i) {
        r[i] = &w.Add<UI_RadioButton>("r" + std::to_string(i), u"x");
        g->AddRadio(r[i]);
        n[i].Watch(*r[i]);
    }
    r[0]->SetValue(1); // program: silent
    EXPECT_EQ(g->GetSelected(), r[0]);
    UIDriver::Click(*w.window, "r1");
    EXPECT_EQ(g->GetSelected(), r[1]);
    EXPECT_EQ(r[0]->GetValue(), 0);
    EXPECT_EQ(n[0].normal, 0);
    EXPECT_EQ(n[1].normal, 1);
    UIDriver::Click(*w.window, "r1"); // already on: stays on
    EXPECT_TRUE(r[1]->IsChecked());
    r[2]->SetValue(1);
    EXPECT_EQ(g->GetSelected(), r[2]);
    // Both come from r1: its first click and the repeated click, which notifies although the radio
    // was already on. Setting r2 from the program adds nothing.
    EXPECT_EQ(n[1].normal + n[2].normal, 2);
}

// A finished drag keeps its last value and notifies; a cancelled one restores the value from
// before the drag and sends no normal notification.
TEST(ControlsTest, SliderDragAndCancelledDrag)
{
    Window w;
    auto& s = w.Add<UI_Slider>("s");
    s.SetExtent({10, 20});
    EXPECT_EQ(s.GetValue(), 10); // clamped into the extent
    Counter n;
    n.Watch(s);
    // 25 is beyond the extent and ends up as 20, yet still counts as a step: begin, 12, 20,
    // finish.
    UIDriver::DragSlider(*w.window, "s", {12, 25});
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{0, 1, 1, 2}));
    EXPECT_EQ(s.GetValue(), 20);
    EXPECT_EQ(n.normal, 1);
    n.kinds.clear();
    UIDriver::DragSlider(*w.window, "s", {15}, true);
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{0, 1, 3}));
    EXPECT_EQ(s.GetValue(), 20);
    EXPECT_EQ(n.normal, 1);

    // The same through the mouse, cancelled with Escape.
    using qelui::ui::MouseAction;
    using qelui::ui::MouseEvent;
    n.kinds.clear();
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Press, {15, 15}));
    // The slider spans x 10 to 110, so x 60 is halfway: 10 + 0.5 * (20 - 10) = 15. The y of 200 is
    // far below it and must not matter during the drag.
    UIDriver::SendMouse(*w.window, MouseEvent(MouseAction::Drag, {60, 200})); // grabbed: off the slider too
    EXPECT_NEAR(s.GetValue(), 15, 0.01);
    s.UI_DoKeyboardEvent(qelui::ui::KeyboardEvent{qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Escape});
    // The press already counts as a step, as it moves the value to the pointer; the drag is the
    // second one.
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{0, 1, 1, 3}));
    EXPECT_EQ(s.GetValue(), 20);
}

TEST(ControlsTest, NumberEditClampsToItsRange)
{
    Window w;
    auto& e = w.Add<UI_NumberEdit>("n");
    e.SetMinMax(0, 100);
    e.SetNumberFormat(kNumberInteger);
    struct Case {
        double in, out;
    } cases[] = {{50, 50}, {-3, 0}, {250, 100}, {41.6, 42}, {std::nan(""), 0}};
    for (const Case& c : cases) {
        e.SetValue(c.in);
        EXPECT_EQ(e.GetValue(), c.out) << c.in;
    }
    Counter n;
    n.Watch(e);
    UIDriver::SetNumber(*w.window, "n", {7, 700});
    EXPECT_EQ(e.GetIntValue(), 100);
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{0, 1, 1, 2}));
    UIDriver::TypeAndCommit(*w.window, "n", u"-12");
    EXPECT_EQ(e.GetValue(), 0);
    // The qualified call reaches the base class's text, which the number edit's own GetValue
    // hides. The field must show the clamped "0" and not the typed "-12".
    EXPECT_EQ(e.UI_TextEdit::GetValue(), u"0");
    UIDriver::TypeAndCommit(*w.window, "n", u"abc"); // not a number: the value stays
    EXPECT_EQ(e.GetValue(), 0);
    // One for each commit: the 7 and 700 run, "-12" and "abc". Text that is no number leaves the
    // value alone but still notifies.
    EXPECT_EQ(n.normal, 3);
}

// Fixed decimals show the value with that many places; the value itself
// stays as set.
TEST(ControlsTest, NumberEditShowsItsDecimalPlaces)
{
    Window w;
    auto& e = w.Add<UI_NumberEdit>("n");
    e.SetValue(29.97);
    EXPECT_EQ(e.UI_TextEdit::GetValue(), u"29.97");
    // Only the shown text is rounded, 23.976 to "23.98", unlike the integer number format, which
    // changes the stored value.
    e.SetDecimalPlaces(2);
    e.SetValue(25);
    EXPECT_EQ(e.UI_TextEdit::GetValue(), u"25.00");
    e.SetValue(23.976);
    EXPECT_EQ(e.UI_TextEdit::GetValue(), u"23.98");
    EXPECT_DOUBLE_EQ(e.GetValue(), 23.976);
}

// Typing gives 0 then 1 per edit; Return commits with 2, Escape restores with
// 3; losing the focus commits.
TEST(ControlsTest, TextEditTypingCommitAndCancel)
{
    using qelui::ui::KeyboardCode;
    Window w;
    auto& e = w.Add<UI_TextEdit>("t", kEditMasked);
    // Exists only to take the keyboard focus away from the first field at the end.
    auto& other = w.Add<UI_TextEdit>("u");
    Counter n;
    n.Watch(e);
    e.SetValue(u"old");
    ASSERT_TRUE(e.UI_GainKeyboardFocus());
    UIDriver::PressKey(*w.window, KeyboardCode::Character, u'a');
    UIDriver::PressKey(*w.window, KeyboardCode::Character, u'b');
    EXPECT_EQ(e.GetValue(), u"oldab");
    // The mask covers the display only, one bullet for each of the five characters of "oldab";
    // GetValue still gives the real text.
    EXPECT_EQ(e.GetDisplayText(), u"\u2022\u2022\u2022\u2022\u2022");
    UIDriver::PressKey(*w.window, KeyboardCode::Escape);
    EXPECT_EQ(e.GetValue(), u"old");
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{0, 1, 1, 3}));
    EXPECT_EQ(n.normal, 0);
    n.kinds.clear();
    // Escape ended the edit but not the focus, so this key opens a new edit with its own begin
    // message.
    UIDriver::PressKey(*w.window, KeyboardCode::Backspace);
    UIDriver::PressKey(*w.window, KeyboardCode::Return);
    EXPECT_EQ(e.GetValue(), u"ol");
    EXPECT_EQ(n.kinds, (std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(n.normal, 1);
    UIDriver::PressKey(*w.window, KeyboardCode::Character, u'x');
    other.UI_GainKeyboardFocus();
    EXPECT_EQ(n.kinds.back(), kChangeFinish);
    EXPECT_EQ(n.normal, 2);
}

// Separators and disabled items take up an index like any other item, but the user can't select
// them. Lookup by text is case-sensitive, and -1 stands for no selection or no match.
TEST(ControlsTest, PopupItemsValuesAndSeparators)
{
    Window w;
    auto& p = w.Add<UI_Popup>("p");
    p.AddItem(u"Low", 10);
    p.AddSeparator();
    p.AddItem(u"High");
    p.AddItem(u"Off", 30, true);
    EXPECT_EQ(p.Size(), 4u);
    EXPECT_EQ(p.GetItems()[2].value, 2); // the index by default
    EXPECT_EQ(p.FindStringExact(u"High"), 2);
    EXPECT_EQ(p.FindStringExact(u"high"), -1);
    EXPECT_EQ(p.GetValue(), -1);
    EXPECT_TRUE(p.SetValue(10));
    EXPECT_EQ(p.GetSelectedIndex(), 0);
    // A value that no item has is refused and the selection stays where it was, at index 0.
    EXPECT_FALSE(p.SetValue(99));
    EXPECT_FALSE(p.UserSelect(1)); // the separator
    EXPECT_FALSE(p.UserSelect(3)); // disabled
    EXPECT_EQ(p.GetSelectedIndex(), 0);
    p.DeleteItem(0);
    // Deleting the selected item clears the selection; it does not pass to the item that moves
    // into its place.
    EXPECT_EQ(p.GetSelectedIndex(), -1);
    p.SetItems({{u"A", 5}, {u"B", 6}});
    EXPECT_TRUE(p.SetValue(6));
    EXPECT_EQ(p.GetSelectedText(), u"B");
    p.DeleteAllItems();
    EXPECT_EQ(p.Size(), 0u);
    EXPECT_EQ(p.GetValue(), -1);
}

// A type-1 popup keeps a text of its own beside its items; a type-0 one
// only what its items hold. A chosen item's text becomes the value string.
TEST(ControlsTest, PopupValueString)
{
    Window w;
    struct Row {
        int32_t type;
        const char16_t* given;
        // With true the selection follows the text, to the matching item or to -1 if there is
        // none. With false it stays at index 0: type 1 then shows "B" while "A" is still selected,
        // and type 0 goes on showing "A".
        bool select;
        const char16_t* valueString;
        int32_t selected;
    };
    const Row rows[] = {
        {1, u"3 hours", true, u"3 hours", -1}, {1, u"B", true, u"B", 1}, {1, u"B", false, u"B", 0},
        {0, u"3 hours", true, u"", -1},        {0, u"B", true, u"B", 1}, {0, u"zzz", false, u"A", 0},
    };
    for (const Row& row : rows) {
        auto& p = w.Add<UI_Popup>("p");
        p.SetItems({{u"A", 5}, {u"B", 6}});
        p.SetPopupType(row.type);
        p.SetSelectedIndex(0);
        p.SetValueString(row.given, row.select);
        EXPECT_EQ(p.GetValueString(), row.valueString) << row.type << " " << zereviz::utility::UTF16to8(row.given);
        EXPECT_EQ(p.GetSelectedIndex(), row.selected) << row.type << " " << zereviz::utility::UTF16to8(row.given);
        // Gives a type-1 popup a text of its own first, so the check below proves that the user's
        // choice replaces it.
        p.SetValueString(u"free", false);
        EXPECT_TRUE(p.UserSelect(1));
        EXPECT_EQ(p.GetValueString(), u"B");
    }
}

// A static text draws in the theme's colour until it is given its own.
TEST(ControlsTest, StaticTextCustomColour)
{
    auto text = New<UI_StaticText>("t", u"x");
    EXPECT_FALSE(text->HasCustomTextColor());
    const auto plain = text->GetTextColor(false);
    // The flag selects a different theme colour; a custom colour replaces both, as the last two
    // checks show.
    EXPECT_NE(text->GetTextColor(true), plain);
    text->SetCustomTextColor({0.6f, 0, 0, 0.7f});
    EXPECT_EQ(text->GetTextColor(false), (qelui::paintrig::Color{0.6f, 0, 0, 0.7f}));
    EXPECT_EQ(text->GetTextColor(true), (qelui::paintrig::Color{0.6f, 0, 0, 0.7f}));
}

TEST(ControlsTest, CheckboxValuesAndOutlineCaption)
{
    Window w;
    auto& c = w.Add<UI_Checkbox>("c", u"x");
    // Any value other than 0 counts as checked, negative ones too.
    for (int32_t v : {0, 1, 2, -1}) {
        c.SetValue(v);
        EXPECT_EQ(c.IsChecked(), v != 0);
    }
    c.SetValue(5);
    // A click on a checked box goes to 0 whatever the value was; it does not step on from 5.
    c.UserClick();
    EXPECT_EQ(c.GetValue(), 0);
    auto& box = w.Add<UI_OutlineBox>("box", u"Output");
    ASSERT_NE(box.GetCaption(), nullptr);
    EXPECT_EQ(box.GetCaption(), box.UI_GetChild(0));
    EXPECT_EQ(box.GetCaption()->GetValue(), u"Output");
    int asked = 0;
    auto& img = w.Add<UI_StaticImage>("img");
    img.SetPictureSupply([&](UI_StaticImage&) {
        ++asked;
        // The image has no pixel data, because only the number of requests matters here.
        return paintrig::Make<paintrig::Image>(4, 4, 16, 7, nullptr);
    });
    w.window->UI_Invalidate();
    // Paints before it returns, so the count can be read on the next line; one paint asks for the
    // picture once.
    w.window->UpdateNow();
    EXPECT_EQ(asked, 1);
}
