/*
 * Drives the controls with simulated input and checks what comes out: values, texts, change
 * notifications, the order of overridable calls, and draw calls kept by a recording surface. Tests
 * that need input build a Window, add a control to it and send clicks, drags, keys or clock time
 * through UIDriver. Others use a bare control or draw straight onto a surface. Handlers append to
 * local vectors, so a test compares whole sequences and catches an extra or missing notification
 * as well as a wrong one. Several tests carry state from one step to the next, so the order of
 * their statements matters.
 */
#include <clocale>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "qelui/controls/HotText.h"
#include "qelui/paintrig/RecordingSurface.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/Theme.h"
#include "qelui/ui/Window.h"

using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::OS_Window;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;

namespace {

// Fixture for tests that need input: a 400 by 300 window, open for the lifetime of the object. Add
// passes a newly allocated node to the window's tree and returns a plain reference, which the
// tests use only while the fixture is alive.
struct Window {
    NodeRef<OS_Window> window{new OS_Window("w")};
    Window()
    {
        // The member window is already constructed here, but the driver is reset before the window
        // is given its size and opened.
        UIDriver::Reset();
        window->UI_SetLocalRectF({0, 0, 400, 300});
        window->Open();
    }
    ~Window() { window->CloseWindow(); }
    template <class T>
    T& Add(T* node, Rect frame = {20, 20, 80, 20})
    {
        // The default frame covers x 20 to 100 and y 20 to 40. Tests that send raw mouse events at
        // {30, 30} in window coordinates rely on that point being inside it.
        node->UI_SetLocalRectF(frame);
        window->ChildPushBack(UI_NodeRef(node));
        return *node;
    }
};

// Records the order the overridable operations run in.
class TracedNumber : public UI_HotTextNumber {
public:
    using UI_HotTextNumber::UI_HotTextNumber;
    // Each override appends its name before it calls the base method, so a nested call is listed
    // after the one that made it.
    std::vector<std::string> calls;
    void BeginInPlaceEdit() override
    {
        calls.push_back("Begin");
        UI_HotTextNumber::BeginInPlaceEdit();
    }
    void TextEditChanged(const UI_InteractiveControlChangedMessage& m) override
    {
        // The message number becomes part of the entry, which lets the trace tell the start (0), a
        // change (1) and the finish (2) of an edit apart.
        calls.push_back("TextEditChanged " + std::to_string(m.GetChangeMessage()));
        UI_HotTextNumber::TextEditChanged(m);
    }
    void UpdateStringFromValue() override
    {
        calls.push_back("String");
        UI_HotTextNumber::UpdateStringFromValue();
    }
    void UpdateValueFromEdit() override
    {
        calls.push_back("ValueFromEdit");
        UI_HotTextNumber::UpdateValueFromEdit();
    }
    void UpdateEditFromValue() override
    {
        calls.push_back("EditFromValue");
        UI_HotTextNumber::UpdateEditFromValue();
    }
};

} // namespace

// Follows a drag through both kinds of notification. Three steps of 2.5 from 1 give 3.5, 6 and
// 8.5. The interactive handler runs once at the start with the value still 1, once per step, and
// once at the finish with the last value repeated, while the normal handler runs once for the
// whole drag.
TEST(HotTextNumberTest, DragStepsByTheIncrementWithinTheBounds)
{
    Window w;
    auto& n = w.Add(new UI_HotTextNumber("n"));
    n.SetMaxValue(11);
    n.SetMinValue(-1);
    n.SetIncrement(2.5);
    n.SetDecimalPlaces(1);
    n.SetValue(1);
    std::vector<int32_t> kinds;
    std::vector<double> seen;
    int normal = 0;
    // The handler reads the value back from the control, so the test also proves that the value is
    // already updated when the notification arrives.
    n.NotifyWhenChangedInteractively([&](const UI_InteractiveControlChangedMessage& m) {
        kinds.push_back(m.GetChangeMessage());
        seen.push_back(n.GetValue());
    });
    n.NotifyWhenChanged([&](const ChangedMessage&) { ++normal; });
    UIDriver::DragHotText(n, 3);
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 1, 1, 2}));
    EXPECT_EQ(seen, (std::vector<double>{1, 3.5, 6, 8.5, 8.5}));
    EXPECT_EQ(normal, 1);
    EXPECT_EQ(n.GetText(), u"8.5");
    EXPECT_FALSE(n.IsEditingInPlace());

    // Past the maximum the value stays at it; the program's values clamp too.
    UIDriver::DragHotText(n, 4);
    EXPECT_EQ(n.GetValue(), 11);
    // From 11, twenty steps down would reach -39, so the value stops at the minimum of -1.
    UIDriver::DragHotText(n, -20);
    EXPECT_EQ(n.GetValue(), -1);
    n.SetValue(1e9);
    EXPECT_EQ(n.GetValue(), 11);
    // Three drags make three normal notifications. SetValue(1e9) changed the value from -1 to 11
    // without adding a fourth.
    EXPECT_EQ(normal, 3);

    // The flag is added to the current ones, so the equality below also shows that no other flag
    // was set beforehand.
    n.SetFormatFlags(n.GetFormatFlags() | kHotTextFormatCustomText);
    EXPECT_EQ(n.GetFormatFlags(), kHotTextFormatCustomText);
}

// Takes one edit from click to removal of the editor, then tries odd inputs on the same control.
// No bounds are set here, so the expected 100 and 0 further down come from the control's default
// range.
TEST(HotTextNumberTest, ClickEditsInPlaceAndTheEditorGoesAfterOneSecond)
{
    Window w;
    auto& n = w.Add(new TracedNumber("n"));
    n.SetValue(40);
    std::vector<int32_t> kinds;
    n.NotifyWhenChangedInteractively(
        [&](const UI_InteractiveControlChangedMessage& m) { kinds.push_back(m.GetChangeMessage()); });
    // Drops whatever the set-up recorded, so that the trace starts at the click.
    n.calls.clear();

    UIDriver::ClickAt(n, {10, 10});
    ASSERT_TRUE(n.IsEditingInPlace());
    EXPECT_EQ(n.GetBusyCount(), 0);
    ASSERT_NE(n.GetInPlaceEdit(), nullptr);
    EXPECT_EQ(n.GetInPlaceEdit()->GetValue(), u"40");
    EXPECT_TRUE(n.GetInPlaceEdit()->UI_HasKeyboardFocus());

    UIDriver::TypeAndCommit(n, kInPlaceEditIdentifier, u"62");
    EXPECT_EQ(n.GetValue(), 62);
    EXPECT_EQ(n.GetText(), u"62");
    EXPECT_FALSE(n.IsEditingInPlace());
    // Beginning the edit fills the editor from the value, and then the editor's three messages
    // arrive. The value is read back only after message 2, the finish, and the displayed string is
    // rebuilt last from the new value.
    const std::vector<std::string> expected = {
        "Begin",         "EditFromValue", "TextEditChanged 0", "TextEditChanged 1", "TextEditChanged 2",
        "ValueFromEdit", "String"};
    EXPECT_EQ(n.calls, expected);
    EXPECT_EQ(kinds, (std::vector<int32_t>{0, 1, 2}));

    // Hidden at once, removed on the virtual clock's second.
    ASSERT_NE(n.GetInPlaceEdit(), nullptr);
    EXPECT_FALSE(n.GetInPlaceEdit()->UI_IsShown());
    // At 0.9 seconds the hidden editor must still exist; the next 0.1 completes the second and
    // takes it out of the children.
    UIDriver::AdvanceClock(0.9);
    EXPECT_NE(n.GetInPlaceEdit(), nullptr);
    UIDriver::AdvanceClock(0.1);
    EXPECT_EQ(n.GetInPlaceEdit(), nullptr);
    EXPECT_EQ(n.UI_GetChildCount(), 0u);

    // A text that is no number, or out of range.
    struct Case {
        std::u16string typed;
        double value;
    };
    // The cases share one control, so order matters: "abc" and "7x" are rejected and leave the 62
    // committed above. "250" is cut to 100, " 5" is accepted despite its leading space, and "-3"
    // is raised to 0.
    for (const Case& c : {Case{u"abc", 62}, Case{u"7x", 62}, Case{u"250", 100}, Case{u" 5", 5}, Case{u"-3", 0}}) {
        // The clock is not advanced between cases, so each later edit begins before the previous
        // editor's second has passed.
        UIDriver::ClickAt(n, {10, 10});
        UIDriver::TypeAndCommit(n, kInPlaceEditIdentifier, c.typed);
        EXPECT_EQ(n.GetValue(), c.value) << std::string(c.typed.begin(), c.typed.end());
    }
}

// Tries both routes by which a user changes the number, dragging and clicking. The value must stay
// at its initial 0 and no editor may open.
TEST(HotTextNumberTest, DisabledIgnoresTheUser)
{
    Window w;
    auto& n = w.Add(new UI_HotTextNumber("n"));
    n.UI_SetDisabled(true);
    UIDriver::DragHotText(n, 2);
    UIDriver::ClickAt(n, {10, 10});
    EXPECT_EQ(n.GetValue(), 0);
    EXPECT_FALSE(n.IsEditingInPlace());
}

// The text of a value is what "%.*f" gives, cut to 63 characters: halves
// rounded to even, negative zero, fractions with an inexact binary value,
// and numbers too long for the text.
TEST(HotTextNumberTest, TextIsTheFixedFormatOfTheValue)
{
    // Infinite bounds keep the control from clamping the cases, which include 1e300 and the
    // infinities themselves.
    const double inf = std::numeric_limits<double>::infinity();
    // With no decimals 0.5 gives "0", while 1.5 and 2.5 both give "2". With two decimals 0.125
    // gives "0.12" and 0.375 gives "0.38", both exact halves in binary, whereas 1.005 is stored
    // slightly below its decimal form and gives "1.00".
    const struct {
        double value;
        int32_t decimals;
    } cases[] = {{0, 0},
                 {42, 0},
                 {-7, 3},
                 {0.5, 0},
                 {1.5, 0},
                 {2.5, 0},
                 {-2.5, 0},
                 {-0.0, 0},
                 {-0.0, 2},
                 {0.125, 2},
                 {0.375, 2},
                 {1.005, 2},
                 {2.675, 2},
                 {29.97, 5},
                 {1.0 / 3, 17},
                 {123456789.987654321, 4},
                 {9007199254740993.0, 1},
                 {1e22, 0},
                 {-1e300, 0},
                 {1e300, 2},
                 {5e-324, 40},
                 {1.0 / 3, 70},
                 {inf, 2},
                 {-inf, 0}};
    for (const auto& c : cases) {
        UI_HotTextNumber n;
        n.SetMinValue(-inf);
        n.SetMaxValue(inf);
        n.SetDecimalPlaces(c.decimals);
        n.SetValue(c.value);
        // snprintf writes at most 63 characters and a terminator here, so the buffer size makes
        // the same cut that is expected of the control. One third with 70 decimals would need 72
        // characters and loses its last nine.
        char want[64];
        std::snprintf(want, sizeof want, "%.*f", c.decimals, c.value);
        // The length is taken up to the terminator, not from snprintf's return value, which counts
        // the characters an uncut text would have had.
        EXPECT_EQ(n.GetText(), std::u16string(want, want + std::char_traits<char>::length(want)))
            << c.value << " with " << c.decimals << " decimals";
    }
}

// Under a locale whose decimal point is a comma the text has the comma, as
// the formatter writes it, and a typed value in that form is read back.
TEST(HotTextNumberTest, TextFollowsTheLocalesDecimalPoint)
{
    // The numeric locale belongs to the whole process. Restoring it in a destructor covers the
    // early returns of GTEST_SKIP and a failed ASSERT, so later tests still see a decimal point.
    struct Restore {
        ~Restore() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    // The French locale is tried only when the German one is missing. A failed setlocale returns
    // null and leaves the locale as it was.
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr && std::setlocale(LC_NUMERIC, "fr_FR.UTF-8") == nullptr)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    Window w;
    auto& n = w.Add(new UI_HotTextNumber("n"));
    n.SetDecimalPlaces(2);
    n.SetValue(12.5);
    EXPECT_EQ(n.GetText(), u"12,50");
    UIDriver::ClickAt(n, {10, 10});
    ASSERT_NE(n.GetInPlaceEdit(), nullptr);
    n.GetInPlaceEdit()->SetValue(u"7,25");
    // The editor's text was set by the program, with no commit by a user, so the test calls the
    // read-back step itself. It must parse the comma and refresh the displayed text too.
    n.UpdateValueFromEdit();
    EXPECT_EQ(n.GetValue(), 7.25);
    EXPECT_EQ(n.GetText(), u"7,25");
}

// Checks which state flags the picture supply receives as the pointer and the enabled state
// change, then how notify-on-press and latching alter a click. Five requests must give exactly
// five entries, so hovering, pressing and releasing may not add calls of their own.
TEST(PictureButtonTest, SupplyStateFollowsTheButton)
{
    Window w;
    auto& b = w.Add(new UI_PictureButton("pic"));
    std::vector<uint32_t> states;
    b.SetPictureSupply([&](const UI_PictureSupplyMessage& m) {
        states.push_back(m.GetStateFlags());
        m.SetImage(paintrig::Make<paintrig::Image>(11, 11, 44, 7, nullptr));
    });
    int clicks = 0;
    b.NotifyWhenChanged([&](const ChangedMessage&) { ++clicks; });

    EXPECT_TRUE(b.RequestPicture());
    UIDriver::Hover(b, true);
    b.RequestPicture();
    // The release is held back until after the next request, so that request sees the button both
    // rolled over and pressed.
    w.window->DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Press, {30, 30}));
    b.RequestPicture();
    w.window->DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Release, {30, 30}));
    UIDriver::Hover(b, false);
    b.RequestPicture();
    b.UI_SetDisabled(true);
    b.RequestPicture();
    EXPECT_EQ(states, (std::vector<uint32_t>{kPictureStateNormal, kPictureStateRollover,
                                             kPictureStateRollover | kPictureStatePressed, kPictureStateNormal,
                                             kPictureStateDisabled}));
    EXPECT_EQ(clicks, 1);
    b.UI_SetDisabled(false);

    // Notified on the press; latched without spring-back.
    b.SetNotifyOnPress(true);
    b.SetSpringBack(false);
    w.window->DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Press, {30, 30}));
    // The count rises on the press alone, and the release that follows must not raise it again.
    EXPECT_EQ(clicks, 2);
    w.window->DispatchMouseEvent(qelui::ui::MouseEvent(qelui::ui::MouseAction::Release, {30, 30}));
    EXPECT_EQ(clicks, 2);
    EXPECT_TRUE(b.IsLatched());
}

// Checks a truncated left-aligned draw, where the origin is the rectangle's corner and its width
// becomes the truncation width, then a few controls that work without a window.
TEST(HotTextTest, TruncatedDrawAndSmallControls)
{
    auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
    paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);
    UI_HotText::Draw(draw, u"a long name", {5, 6, 30, 12}, 10, 3, kAlignLeft);
    ASSERT_EQ(surface->GetCalls().size(), 1u);
    const auto& call = surface->GetCalls()[0];
    EXPECT_EQ(call.text, u"a long name");
    EXPECT_EQ(call.truncation, 3);
    EXPECT_EQ(call.truncationWidth, 30);
    EXPECT_EQ(call.origin, (qelui::ui::Point{5, 6}));
    EXPECT_EQ(call.color, qelui::ui::GetColor(qelui::ui::kColorText));

    UI_HotTextButton button;
    button.SetTextTruncation(2);
    EXPECT_EQ(button.GetTextTruncation(), 2);

    UI_ProgressBar bar;
    bar.SetMaximum(200);
    bar.SetValue(50);
    // 50 of 200 is a quarter.
    EXPECT_DOUBLE_EQ(bar.GetFraction(), 0.25);
    bar.SetValueUnknown(true);
    EXPECT_DOUBLE_EQ(bar.GetFraction(), 0);
    // No call switches the unknown state off, so the expected 1 shows that setting a value ends
    // it, and also that 500 is held to the maximum of 200.
    bar.SetValue(500);
    EXPECT_DOUBLE_EQ(bar.GetFraction(), 1);

    UI_DisclosureTriangleButton triangle;
    triangle.UserClick();
    EXPECT_TRUE(triangle.IsOpen());
}

// The static draws land in the surface with their coordinates, the theme's
// colours and the truncation style.
TEST(StaticDrawTest, DividerOutlineBoxWithGapAndText)
{
    using Kind = paintrig::PathElement::Kind;
    auto& theme = qelui::ui::Theme::Get();
    const float saved = theme.GetBrightness();
    theme.SetBrightness(1);
    auto surface = paintrig::Make<qelui::paintrig::RecordingSurface>();
    paintrig::Paintrig draw(qelui::paintrig::NewOSSupplier(), surface);

    UI_Divider::Draw(draw, {40, 9, 100, 2});
    UI_OutlineBox::Draw(draw, {10, 9, 200, 80}, 0, 0, 0, 0, 0, nullptr);
    // The gap covers x 12 to 72 and straddles the box's top edge at y 9.
    const Rect gap{12, 9, 60, 17};
    UI_OutlineBox::Draw(draw, {10, 9, 200, 80}, 0, 0, 0, 0, 0, &gap);
    UI_StaticText::Draw(draw, u"No applicable properties", {0, 0, 60, 20}, kAlignCentre, 3, 11,
                        qelui::ui::kColorListText);

    const auto& calls = surface->GetCalls();
    ASSERT_EQ(calls.size(), 4u);
    const auto frame = qelui::ui::GetColor(qelui::ui::kColorControlFrame);
    EXPECT_EQ(calls[0].kind, paintrig::DrawCall::Kind::PaintRect);
    EXPECT_EQ(calls[0].rect, (Rect{40, 9, 100, 2}));
    EXPECT_EQ(calls[0].color, frame);

    // Without a gap the frame is one closed rectangle element.
    ASSERT_EQ(calls[1].path.size(), 1u);
    EXPECT_EQ(calls[1].path[0].kind, Kind::AddRect);
    EXPECT_EQ(calls[1].path[0].rect, (Rect{10, 9, 200, 80}));

    const auto& open = calls[2].path;
    ASSERT_EQ(open.size(), 6u);
    // With a gap the frame is an open line. It starts at the gap's right end, 12 + 60 = 72, runs
    // clockwise through the corners at x 210 and y 89, and returns along the top edge to the gap's
    // left end at 12.
    const qelui::ui::Point expected[] = {{72, 9}, {210, 9}, {210, 89}, {10, 89}, {10, 9}, {12, 9}};
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(open[i].kind, i == 0 ? Kind::MoveTo : Kind::LineTo) << i;
        EXPECT_EQ(open[i].points[0], expected[i]) << i;
    }
    EXPECT_EQ(calls[2].color, frame);
    EXPECT_EQ(calls[2].penWidth, 1);

    EXPECT_EQ(calls[3].kind, paintrig::DrawCall::Kind::DrawString);
    // Centred text is anchored at the middle of its rectangle, 60 / 2 = 30, while the truncation
    // width stays the full 60.
    EXPECT_EQ(calls[3].origin, (qelui::ui::Point{30, 0}));
    EXPECT_EQ(calls[3].alignment, kAlignCentre);
    EXPECT_EQ(calls[3].truncation, 3);
    EXPECT_EQ(calls[3].truncationWidth, 60);
    EXPECT_EQ(calls[3].fontSize, 11);
    EXPECT_EQ(calls[3].color, qelui::ui::GetColor(qelui::ui::kColorListText));
    theme.SetBrightness(saved);
}

// The link button holds its state: without spring-back each click by the
// user toggles it and notifies; the program's SetValue does not notify; a
// disabled one ignores the user.
TEST(LinkButtonTest, ClicksToggleTheLinkState)
{
    Window w;
    auto& link = w.Add(new UI_LinkButton("link"), {20, 20, 16, 30});
    link.SetDisplayBorderAlways(true);
    link.SetSpringBack(false);
    // Set before the handler is registered, so the link starts at 1 and the first click takes it
    // to 0.
    link.SetValue(1);
    std::vector<int32_t> seen;
    link.NotifyWhenChanged([&](const ChangedMessage&) { seen.push_back(link.GetValue()); });
    EXPECT_EQ(link.GetValue(), 1);
    // One click finds the control by its identifier and the next goes through a point inside it;
    // both must toggle. The values run 1, 0, 1, then a silent 0 from the program, then 1 again,
    // which gives the recorded 0, 1, 1.
    UIDriver::Click(*w.window, "link");
    UIDriver::ClickAt(link, {8, 15});
    link.SetValue(0);
    UIDriver::ClickAt(link, {8, 15});
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 1}));
    link.UI_SetDisabled(true);
    UIDriver::ClickAt(link, {8, 15});
    EXPECT_EQ(link.GetValue(), 1);
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(link.GetBorderAlwaysDrawn());
}

// A picture button without spring-back latches on a click by the driver as
// on one by the mouse.
TEST(LinkButtonTest, DriverClickLatchesAPictureButton)
{
    Window w;
    auto& b = w.Add(new UI_PictureButton("pic"));
    b.SetSpringBack(false);
    UIDriver::Click(*w.window, "pic");
    EXPECT_TRUE(b.IsLatched());
    // The second click comes by position and releases the latch that the click by identifier set.
    UIDriver::ClickAt(b, {5, 5});
    EXPECT_FALSE(b.IsLatched());
}

// The search notification follows each edit of the user and a cancel that
// brings the earlier text back; the program's SetValue searches nothing.
TEST(SearchBoxTest, EveryUserEditSearches)
{
    Window w;
    auto& box = w.Add(new UI_SearchBox(false, "UI_SearchBox"), {10, 10, 200, 20});
    EXPECT_FALSE(box.GetStyle());
    std::vector<std::u16string> searches;
    std::vector<int32_t> kinds;
    int changes = 0;
    box.NotifyWhenSearch([&](const std::u16string& text) { searches.push_back(text); });
    box.NotifyWhenChangedInteractively(
        [&](const UI_InteractiveControlChangedMessage& m) { kinds.push_back(m.GetChangeMessage()); });
    box.NotifyWhenChanged([&](const ChangedMessage&) { ++changes; });
    // The handlers are already registered, so an empty search list proves that the program's
    // change is silent.
    box.SetValue(u"dc");
    EXPECT_TRUE(searches.empty());
    UIDriver::TypeAndCommit(*w.window, "UI_SearchBox", u":ti");
    // The driver's typing replaces the whole text.
    EXPECT_EQ(searches, (std::vector<std::u16string>{u":ti"}));
    EXPECT_EQ(kinds, (std::vector<int32_t>{kChangeBegin, kChangeContinue, kChangeFinish}));
    EXPECT_EQ(changes, 1);

    // Typed by keys, then cancelled: one search per key, then the old text.
    searches.clear();
    UIDriver::ClickAt(box, {5, 5});
    // The character lands after the committed ":ti", giving ":tix", and Backspace takes it off
    // again. Escape then searches once more, although the text it restores equals the one already
    // shown.
    UIDriver::PressKey(*w.window, qelui::ui::KeyboardCode::Character, u'x');
    UIDriver::PressKey(*w.window, qelui::ui::KeyboardCode::Backspace);
    UIDriver::PressKey(*w.window, qelui::ui::KeyboardCode::Escape);
    EXPECT_EQ(searches, (std::vector<std::u16string>{u":tix", u":ti", u":ti"}));
    EXPECT_EQ(box.GetValue(), u":ti");
    box.UI_SetDisabled(true);
    UIDriver::TypeAndCommit(*w.window, "UI_SearchBox", u"y");
    // Still the three searches from the keys: typing into the disabled box added none.
    EXPECT_EQ(searches.size(), 3u);
}

// The local clip rectangle opens the frame's top edge where it crosses it,
// in the theme's frame colour; one that misses the edge changes nothing.
TEST(StaticDrawTest, OutlineBoxClipOpensTheTopEdge)
{
    using Kind = paintrig::PathElement::Kind;
    Window w;
    auto& box = w.Add(new UI_OutlineBox("MemoryOutlineBox"), {10, 15, 452, 127});
    auto& titled = w.Add(new UI_OutlineBox("titled", u"Memory"), {10, 150, 200, 100});
    // Repaints the window and returns the strokes that belong to one box. A closed frame is
    // recognised by its width, 451 or 199, and an opened one by the y of its first point, 0.5 or
    // 6.5, so the two boxes must keep different widths and tops.
    auto frameCalls = [&](UI_OutlineBox& b) {
        // Calls left from earlier paints would otherwise be counted again.
        w.window->GetSurface().ClearCalls();
        w.window->UI_Invalidate();
        w.window->UpdateNow();
        std::vector<paintrig::DrawCall> out;
        for (const auto& c : w.window->GetSurface().GetCalls())
            if (c.kind == paintrig::DrawCall::Kind::StrokePath && !c.path.empty() &&
                (c.path[0].kind == Kind::AddRect ? c.path[0].rect.width == b.GetFrameRect().width
                                                 : c.path[0].points[0].y == b.GetFrameRect().top))
                out.push_back(c);
        return out;
    };
    // The frame lies half a unit inside the control on each side, so 452 by 127 becomes 451 by
    // 126. The title lowers the other box's top to 6.5, leaving 100 - 6.5 - 0.5 = 93 for its
    // height.
    EXPECT_EQ(box.GetFrameRect(), (Rect{0.5f, 0.5f, 451, 126}));
    EXPECT_EQ(titled.GetFrameRect(), (Rect{0.5f, 6.5f, 199, 93}));
    auto closed = frameCalls(box);
    ASSERT_EQ(closed.size(), 1u);
    EXPECT_EQ(closed[0].path[0].kind, Kind::AddRect);

    // This clip covers y 0 to 5 and so crosses the top edge at 0.5. The opening runs from x 7 to 7
    // + 60 = 67, and the path begins at its right end.
    box.SetLocalClipRect({7, 0, 60, 5});
    auto open = frameCalls(box);
    ASSERT_EQ(open.size(), 1u);
    ASSERT_EQ(open[0].path.size(), 6u);
    EXPECT_EQ(open[0].path[0].points[0], (qelui::ui::Point{67, 0.5f}));
    EXPECT_EQ(open[0].path[5].points[0], (qelui::ui::Point{7, 0.5f}));
    EXPECT_EQ(open[0].color, qelui::ui::GetColor(qelui::ui::kColorControlFrame));

    // Below the edge: the frame stays closed.
    box.SetLocalClipRect({7, 2, 60, 5});
    // The clip now starts at y 2, under the edge at 0.5, so the frame is a plain rectangle again
    // even though a clip is still set.
    EXPECT_EQ(frameCalls(box)[0].path[0].kind, Kind::AddRect);
    box.ClearLocalClipRect();
    EXPECT_FALSE(box.GetLocalClipRect());
}
