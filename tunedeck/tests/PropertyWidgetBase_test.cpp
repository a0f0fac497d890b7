// What every property widget shares: notification, label, layout, state,
// tooltip, interface IDs and the creation functions' contract.
#include <cstdio>
#include <functional>
#include <string>

#include "WidgetFixture.h"
#include "qelui/ui/TextMetrics.h"
#include "tunedeck/Exceptions.h"

namespace {

using QVT::QVTRect;
using tdtest::Owner;
using tdtest::Span;

// Runs the interface that property widgets have in common against real windows under one root
// node, mostly through a string widget, and then runs the creation function of each kind. Text
// makes the sample widget and Base reaches its shared part, whose label and control windows the
// tests measure. The kind-wide tests take their rows from Kinds, so a new kind needs a row there
// to be covered by the interface and failure tests. Reference counts and the root's child count
// serve as the evidence that nothing is kept or left behind.
class PropertyWidgetBaseTest : public tdtest::WidgetTest {
protected:
    // The rectangle is left, top, right, bottom, so the default is 290 wide and 17 high. The ID 7,
    // the label "Name" and the tooltip "The name" are fixed here, and the tests below compare
    // against them.
    QVT::IQVTStringPropertyWidget* Text(Owner* owner = nullptr, QVTRect r = {10, 20, 300, 37})
    {
        QVT::IQVTStringPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateStringPropertyWidget(&w, &Root(), &r, 7, 0, u"Name", u"The name", owner, nullptr, 0, 0), 0u);
        return Keep(w);
    }
    static QVT::IQVTPropertyWidgetImpl* Base(QVT::IQVTPropertyWidget* w)
    {
        // Only string widgets may be passed: for another kind the cast gives null and the call
        // goes through it.
        return dynamic_cast<QVT::IQVTStringPropertyWidgetImpl*>(w)->GetBaseImpl();
    }
};

// The notification is handed out with a reference; a widget without one
// answers null; SetNotification(null, out) gives the old one back and
// silences later user changes.
TEST_F(PropertyWidgetBaseTest, NotificationIsHandedOutCounted)
{
    auto* none = Text();
    // Starts as a non-null dummy, so the null found below proves that the call wrote its out
    // pointer.
    QVT::IQVTPropertyWidgetNotification* got = reinterpret_cast<QVT::IQVTPropertyWidgetNotification*>(1);
    EXPECT_EQ(none->GetNotification(nullptr), QVT::kResultNullArgument);
    EXPECT_EQ(none->GetNotification(&got), 0u);
    EXPECT_EQ(got, nullptr);

    Owner& owner = mOwner;
    auto* w = Text(&owner);
    // One reference is the owner's own and the second is the widget's, taken at creation.
    // GetNotification then lifts the count to 3, and the Release below brings it back to 2.
    EXPECT_EQ(owner.refs, 2u);
    EXPECT_EQ(w->GetNotification(&got), 0u);
    EXPECT_EQ(got, &owner);
    EXPECT_EQ(owner.refs, 3u);
    got->Release();

    auto* edit = dynamic_cast<QVT::IQVTStringPropertyWidgetImpl*>(w)->GetEdit();
    // The driver finds the edit field by this identifier, so it has to be set before anything is
    // typed.
    edit->GetOSWindow()->UI_SetIdentifier("name");
    qelui::testing::UIDriver::TypeAndCommit(Root(), "name", u"a");
    ASSERT_EQ(owner.reports.size(), 1u);
    EXPECT_EQ(owner.reports[0], w);

    QVT::IQVTPropertyWidgetNotification* previous = nullptr;
    // The widget's reference goes while the handed-out one is added, so the count stays at 2 until
    // previous is released and then falls to 1.
    EXPECT_EQ(w->SetNotification(nullptr, &previous), 0u);
    EXPECT_EQ(previous, &owner);
    EXPECT_EQ(owner.refs, 2u); // the widget's dropped, the handed-out one added
    previous->Release();
    qelui::testing::UIDriver::TypeAndCommit(Root(), "name", u"b");
    // Still the one report from "a": committing "b" reached nobody, as the widget had no
    // notification by then.
    EXPECT_EQ(owner.reports.size(), 1u);
    // The old notification need not be asked for, so a null second argument is accepted. The
    // widget counts its new reference and the owner goes from 1 back to 2.
    EXPECT_EQ(w->SetNotification(&owner, nullptr), 0u);
    EXPECT_EQ(owner.refs, 2u);
}

// The label is shown with ": " and becomes the label's tooltip; the
// layout gives the label its width, then 7 units, then the control.
TEST_F(PropertyWidgetBaseTest, LabelAndLayout)
{
    auto* w = Text();
    auto* base = Base(w);
    EXPECT_EQ(w->SetLabel(u"Bitrate"), 0u);
    // The separator belongs to the label window's text only; GetLabel and the tooltip give the
    // bare label.
    EXPECT_EQ(tdtest::Text(base->GetLabelWindow()), u"Bitrate: ");
    EXPECT_EQ(std::u16string(w->GetLabel()), u"Bitrate");
    EXPECT_EQ(std::u16string(base->GetLabelWindow()->GetToolTip()), u"Bitrate");
    // SetLabel replaces the label's tooltip but not the control's, which keeps the text given at
    // creation.
    EXPECT_EQ(std::u16string(base->GetControlWindow()->GetToolTip()), u"The name");

    EXPECT_EQ(w->GetLabelWidth(), 100.0f);
    // With the left edge at 10 and the default label width of 100, the label ends at 110. The gap
    // of 7 puts the control at 117, and it runs to the widget's right edge at 300.
    EXPECT_EQ(Span(base->GetLabelWindow()), std::make_pair(10.0f, 110.0f));
    EXPECT_EQ(Span(base->GetControlWindow()), std::make_pair(117.0f, 300.0f));
    EXPECT_EQ(w->GetHeight(), 17.0f);
    QVTRect out;
    // The call answers the very pointer it was given, besides filling it.
    EXPECT_EQ(w->GetBounds(&out), &out);
    EXPECT_EQ(out, (QVTRect{10, 20, 300, 37}));

    // Without its label the control takes the whole width from 10 to 300. The label window keeps
    // its old span, so showing it again needs no new measurements.
    EXPECT_EQ(w->SetShowLabel(false), 0u);
    EXPECT_EQ(Span(base->GetControlWindow()), std::make_pair(10.0f, 300.0f));
    EXPECT_EQ(Span(base->GetLabelWindow()), std::make_pair(10.0f, 110.0f));
    EXPECT_EQ(w->SetShowLabel(true), 0u);
    // The new width moves both windows at once: 10 + 150 = 160 for the label's end, and 160 + 7 =
    // 167 for the control's start.
    EXPECT_EQ(w->SetLabelWidth(150.0f), 0u);
    EXPECT_EQ(Span(base->GetLabelWindow()), std::make_pair(10.0f, 160.0f));
    EXPECT_EQ(Span(base->GetControlWindow()), std::make_pair(167.0f, 300.0f));
    EXPECT_EQ(w->SetBounds(nullptr), QVT::kResultNullArgument);
}

// The label is never disabled, and its visibility follows only SetState;
// a tooltip set later is stored, not shown.
TEST_F(PropertyWidgetBaseTest, StateAndToolTip)
{
    auto* w = Text();
    auto* base = Base(w);
    QVT::QVTWindow* label = base->GetLabelWindow();
    QVT::QVTWindow* control = base->GetControlWindow();
    EXPECT_EQ(w->GetState(), 1u);
    // State 1 means shown and enabled, 3 adds the disabled bit, and 0 hides. The label window
    // receives only the shown bit, so it stays at 1 while the control is disabled.
    EXPECT_EQ(w->SetState(3), 0u);
    EXPECT_EQ(w->GetState(), 3u);
    EXPECT_TRUE(tdtest::Shown(control));
    EXPECT_FALSE(tdtest::Enabled(control));
    EXPECT_TRUE(tdtest::Shown(label));
    EXPECT_EQ(label->GetState(), 1u);
    EXPECT_EQ(w->SetState(0), 0u);
    EXPECT_FALSE(tdtest::Shown(control));
    EXPECT_FALSE(tdtest::Shown(label));

    w->SetState(1);
    // Switching the label off changes the layout at once, but the label window's visibility is
    // worked out only in SetState. Code that turns the label off on a live widget has to call
    // SetState afterwards, even with an unchanged value.
    w->SetShowLabel(false);
    EXPECT_TRUE(tdtest::Shown(label)); // until the next SetState
    w->SetState(1);
    EXPECT_FALSE(tdtest::Shown(label));

    EXPECT_EQ(w->SetToolTip(u"Later"), 0u);
    EXPECT_EQ(std::u16string(w->GetToolTip()), u"Later");
    EXPECT_EQ(std::u16string(control->GetToolTip()), u"The name");
    // SetLabel was not called in this test, so the label window still carries the creation tooltip
    // and not the label's text.
    EXPECT_EQ(std::u16string(label->GetToolTip()), u"The name");

    int token = 0;
    EXPECT_EQ(w->SetUserData(&token), nullptr);
    EXPECT_EQ(w->GetUserData(), &token);
    EXPECT_EQ(w->GetID(), 7u);
    EXPECT_EQ(w->Reserved(), 0u);
}

// The label's measured width with its separator; the mouse callback of
// the shared part reaches both windows.
TEST_F(PropertyWidgetBaseTest, LabelWidthAndMouseCallback)
{
    tdtest::DefaultFont font;
    qelui::ui::ScopedTextMetrics metrics;
    // The width is registered for the text with its separator, so a widget that measured "Name"
    // alone would not get 32.5. The fraction is rounded up, which gives the 33 expected below.
    metrics.SetWidth(u"Name: ", 32.5f);
    auto* w = Text();
    EXPECT_EQ(w->GetLabelTextWidth(), 33.0f);

    auto* base = Base(w);
    tdtest::Calls calls;
    EXPECT_EQ(base->SetMouseCallback(&tdtest::Calls::OnMouse, &calls), 0u);
    qelui::testing::UIDriver::ClickAt(*base->GetLabelWindow()->GetOSWindow(), {2, 2});
    qelui::testing::UIDriver::ClickAt(*base->GetControlWindow()->GetOSWindow(), {2, 2});
    // A click counts as two mouse events, press and release. Entries 0 and 1 therefore come from
    // the label, and 2 and 3 from the control.
    ASSERT_EQ(calls.mouse.size(), 4u);
    EXPECT_EQ(calls.mouse[0].window, static_cast<QVT::QVTWindow*>(base->GetLabelWindow()));
    EXPECT_EQ(calls.mouse[2].window, base->GetControlWindow());

    // The parent is an opaque pointer that is stored and given back, so the address of a plain int
    // will do.
    int handle = 0;
    EXPECT_EQ(w->SetParent(&handle), 0u);
    EXPECT_EQ(w->GetParent(), &handle);
}

// Every kind, made through its exported function.
struct KindRow {
    const char* name;
    // Calls the kind's creation function with the given parent and rectangle, writes the result
    // code through the last argument and answers the widget as its common base.
    std::function<QVT::IQVTPropertyWidget*(qelui::ui::UI_Node*, QVTRect*, uint32_t&)> make;
    QDR::IID iid;
    // The code this kind answers when asked for an interface it does not have.
    uint32_t unsupported;
};

// Builds one row for each of the ten kinds. Each lambda needs a local pointer of the exact
// interface type, because the creation function writes through its address; the return converts it
// to the base. The pointer starts null, so a creation that writes nothing gives null to the
// caller.
std::vector<KindRow> Kinds()
{
    using namespace QVT;
    return {
        {"bool",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTBoolPropertyWidget* w = nullptr;
             c = CreateBoolPropertyWidget(&w, p, r, 1, 1, u"On", u"", nullptr, nullptr);
             return w;
         },
         IQVTBoolPropertyWidget::kIID, 1},
        {"command",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTCmdButtonPropertyWidget* w = nullptr;
             c = CreateCmdButtonPropertyWidget(&w, p, r, 1, 1, u"", nullptr, nullptr);
             return w;
         },
         IQVTCmdButtonPropertyWidget::kIID, kResultNotSupported},
        {"string",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTStringPropertyWidget* w = nullptr;
             c = CreateStringPropertyWidget(&w, p, r, 1, 1, u"Text", u"", nullptr, nullptr, 0, 0);
             return w;
         },
         IQVTStringPropertyWidget::kIID, kResultNotSupported},
        {"folder",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTFileFolderPropertyWidget* w = nullptr;
             c = CreateFileFolderPropertyWidget(&w, p, r, 1, 1, u"Folder", u"", nullptr, nullptr, 1);
             return w;
         },
         IQVTFileFolderPropertyWidget::kIID, kResultNotSupported},
        {"integer",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTIntegerPropertyWidget* w = nullptr;
             c = CreateIntegerPropertyWidget(&w, p, r, 1, 1, 1, u"Count", u"", nullptr, nullptr);
             return w;
         },
         IQVTIntegerPropertyWidget::kIID, kResultNotSupported},
        {"floating",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTFloatingPropertyWidget* w = nullptr;
             c = CreateFloatingPropertyWidget(&w, p, r, 1, 1, 0, u"Gain", u"", nullptr, nullptr);
             return w;
         },
         IQVTFloatingPropertyWidget::kIID, kResultNotSupported},
        {"enum",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTEnumPropertyWidget* w = nullptr;
             c = CreateEnumPropertyWidget(&w, p, r, 1, 1, 1, u"Mode", u"", nullptr, 0, nullptr);
             return w;
         },
         IQVTEnumPropertyWidget::kIID, kResultNotSupported},
        {"ratio",
         [](auto* p, auto* r, uint32_t& c) {
             IQVTRatioPropertyWidget* w = nullptr;
             c = CreateRatioPropertyWidget(&w, p, r, 1, 1, u"Aspect", u"", nullptr, nullptr);
             return w;
         },
         IQVTRatioPropertyWidget::kIID, kResultNotSupported},
        {"exenum",
         [](auto* p, auto* r, uint32_t& c) {
             // 28 is one of the value kinds this function accepts; others are answered with
             // kResultNoSuchEntry.
             IQVTExEnumPropertyWidget* w = nullptr;
             c = CreateExEnumPropertyWidget(&w, p, r, 1, 1, 28, u"Rate", u"", nullptr, nullptr);
             return w;
         },
         IQVTExEnumPropertyWidget::kIID, kResultNotSupported},
        {"optional",
         [](auto* p, auto* r, uint32_t& c) {
             // The optional widget wraps another one, so an integer widget has to exist first.
             // Only the outer creation's code is reported.
             IQVTIntegerPropertyWidget* inner = nullptr;
             CreateIntegerPropertyWidget(&inner, p, r, 1, 1, 0, u"Count", u"", nullptr, nullptr);
             IQVTOptionalPropertyWidget* w = nullptr;
             c = CreateOptionalPropertyWidget(&w, p, r, inner, 1, 1);
             // Gives up the local reference, leaving the optional widget as the inner one's only
             // holder, so that releasing the outer widget takes the windows of both away. This
             // call needs an inner widget that was really made.
             inner->Release();
             return w;
         },
         IQVTOptionalPropertyWidget::kIID, kResultNotSupported},
    };
}

// Each kind answers its own ID, the widget's and the base's, with a
// reference; another ID is refused (1 from the check-box widget).
TEST_F(PropertyWidgetBaseTest, EveryKindAnswersItsInterfaces)
{
    for (const KindRow& row : Kinds()) {
        SCOPED_TRACE(row.name);
        QVTRect r{0, 0, 300, 20};
        // 99 is no expected result, so the 0 checked below must have been written by the creation
        // function.
        uint32_t code = 99;
        // Not handed to Keep as in Text: the loop releases the widget itself and checks the count.
        QVT::IQVTPropertyWidget* w = row.make(&Root(), &r, code);
        ASSERT_EQ(code, 0u);
        ASSERT_NE(w, nullptr);
        for (const QDR::IID& iid : {row.iid, QVT::IQVTPropertyWidget::kIID, QVT::IVUnknown::kIID}) {
            void* out = nullptr;
            EXPECT_EQ(w->QueryInterface(iid, &out), 0u);
            // All three interfaces must share one address with the base pointer, compared as void*
            // so that no conversion can adjust either side.
            EXPECT_EQ(out, static_cast<void*>(w));
            // The query added one reference, so releasing it leaves the creator's one and the next
            // round starts from the same count.
            EXPECT_EQ(w->Release(), 1u);
        }
        // Filled with an unrelated address to show that a refused query leaves the out pointer as
        // it was.
        void* out = &r;
        EXPECT_EQ(w->QueryInterface(QVT::IQVTPropertyWidgetNotification::kIID, &out), row.unsupported);
        EXPECT_EQ(out, &r);
        EXPECT_EQ(w->QueryInterface(QVT::IVUnknown::kIID, nullptr), QVT::kResultNullArgument);
        // Zero here proves that the refused queries added no reference.
        EXPECT_EQ(w->Release(), 0u);
        EXPECT_EQ(Root().UI_GetChildCount(), 0u) << "the windows leave with the widget";
    }
}

// A null out pointer, parent or rectangle (or inner widget) is refused
// and makes nothing.
TEST_F(PropertyWidgetBaseTest, CreationRefusesNullArguments)
{
    using namespace QVT;
    QVTRect r{0, 0, 300, 20};
    qelui::ui::UI_Node* p = &Root();
    IQVTBoolPropertyWidget* b = nullptr;
    IQVTCmdButtonPropertyWidget* c = nullptr;
    IQVTStringPropertyWidget* s = nullptr;
    IQVTFileFolderPropertyWidget* f = nullptr;
    IQVTIntegerPropertyWidget* i = nullptr;
    IQVTFloatingPropertyWidget* d = nullptr;
    IQVTEnumPropertyWidget* e = nullptr;
    IQVTRatioPropertyWidget* ra = nullptr;
    IQVTExEnumPropertyWidget* x = nullptr;
    IQVTOptionalPropertyWidget* o = nullptr;
    // Tries nine kinds with the same arguments and collects their codes in one list. The optional
    // widget is left to the checks below, since it also needs an inner widget.
    const auto calls = [&](bool nullOut, qelui::ui::UI_Node* parent, QVTRect* rect) {
        return std::vector<uint32_t>{
            CreateBoolPropertyWidget(nullOut ? nullptr : &b, parent, rect, 1, 1, u"", u"", nullptr, nullptr),
            CreateCmdButtonPropertyWidget(nullOut ? nullptr : &c, parent, rect, 1, 1, u"", nullptr, nullptr),
            CreateStringPropertyWidget(nullOut ? nullptr : &s, parent, rect, 1, 1, u"", u"", nullptr, nullptr, 0, 0),
            CreateFileFolderPropertyWidget(nullOut ? nullptr : &f, parent, rect, 1, 1, u"", u"", nullptr, nullptr, 1),
            CreateIntegerPropertyWidget(nullOut ? nullptr : &i, parent, rect, 1, 1, 0, u"", u"", nullptr, nullptr),
            CreateFloatingPropertyWidget(nullOut ? nullptr : &d, parent, rect, 1, 1, 0, u"", u"", nullptr, nullptr),
            CreateEnumPropertyWidget(nullOut ? nullptr : &e, parent, rect, 1, 1, 1, u"", u"", nullptr, 0, nullptr),
            CreateRatioPropertyWidget(nullOut ? nullptr : &ra, parent, rect, 1, 1, u"", u"", nullptr, nullptr),
            CreateExEnumPropertyWidget(nullOut ? nullptr : &x, parent, rect, 1, 1, 9, u"", u"", nullptr, nullptr),
        };
    };
    // Each of the three rounds has exactly one null argument, so a refusal can be traced to it:
    // first the out pointer, then the parent, then the rectangle.
    for (const auto& codes : {calls(true, p, &r), calls(false, nullptr, &r), calls(false, p, nullptr)})
        for (uint32_t code : codes)
            EXPECT_EQ(code, kResultNullArgument);
    EXPECT_EQ(Root().UI_GetChildCount(), 0u);

    ASSERT_EQ(CreateIntegerPropertyWidget(&i, p, &r, 1, 1, 0, u"", u"", nullptr, nullptr), 0u);
    // The inner widget's windows already hang under the root, so the refused calls are compared
    // with this count and not with zero.
    const size_t children = Root().UI_GetChildCount();
    EXPECT_EQ(CreateOptionalPropertyWidget(nullptr, p, &r, i, 1, 1), kResultNullArgument);
    EXPECT_EQ(CreateOptionalPropertyWidget(&o, nullptr, &r, i, 1, 1), kResultNullArgument);
    EXPECT_EQ(CreateOptionalPropertyWidget(&o, p, nullptr, i, 1, 1), kResultNullArgument);
    EXPECT_EQ(CreateOptionalPropertyWidget(&o, p, &r, nullptr, 1, 1), kResultNullArgument);
    EXPECT_EQ(Root().UI_GetChildCount(), children);
    i->Release();

    // Value kinds other than 8, 9, 14 and 28 are refused.
    for (uint32_t kind : {0u, 5u, 10u, 27u})
        EXPECT_EQ(CreateExEnumPropertyWidget(&x, p, &r, 1, 1, kind, u"", u"", nullptr, nullptr), kResultNoSuchEntry);
    // The inner widget's windows are gone too, which they would not be if one of the refused
    // optional creations had kept a reference to it.
    EXPECT_EQ(Root().UI_GetChildCount(), 0u);
}

// A window that cannot be made: running out of memory answers null with 0
// and leaves nothing behind; the pop-up, radio-group and slider factories'
// exceptions pass out, also without leaving windows.
TEST_F(PropertyWidgetBaseTest, FailingWindowFactories)
{
    using namespace QVT;
    for (const KindRow& row : Kinds()) {
        // This row makes its inner widget first, so the failure would strike that one and the
        // row's own Release would go through null. The optional widget is tried at the end of the
        // test with a finished inner one.
        if (std::string(row.name) == "optional")
            continue;
        SCOPED_TRACE(row.name);
        QVTRect r{0, 0, 300, 20};
        uint32_t code = 99;
        // Armed anew for each row, right before the creation, so that the failure strikes the
        // first window of that kind.
        QVT::testing::FailNextWindowConstruction();
        QVT::IQVTPropertyWidget* w = nullptr;
        try {
            w = row.make(&Root(), &r, code);
            // A null widget with code 0 is a valid outcome, so callers must check the pointer as
            // well as the code.
            EXPECT_EQ(code, 0u);
        } catch (const PopupException&) {
            // the ratio and custom-value widgets make their pop-up first
            EXPECT_TRUE(std::string(row.name) == "ratio" || std::string(row.name) == "exenum");
        }
        // Holds on both paths: when the creation throws, the assignment to w never takes place.
        EXPECT_EQ(w, nullptr);
        EXPECT_EQ(Root().UI_GetChildCount(), 0u);
    }

    QVTRect r{0, 0, 300, 20};
    IQVTIntegerPropertyWidget* i = nullptr;
    QVT::testing::FailWindowConstructionAfter(1); // the number field passes, the slider fails
    EXPECT_THROW(CreateIntegerPropertyWidget(&i, &Root(), &r, 1, 1, 1, u"", u"", nullptr, nullptr), SliderException);
    IQVTEnumPropertyWidget* e = nullptr;
    // The first two windows pass and the third, the radio group, fails.
    QVT::testing::FailWindowConstructionAfter(2);
    EXPECT_THROW(CreateEnumPropertyWidget(&e, &Root(), &r, 1, 1, 1, u"", u"", nullptr, 0, nullptr),
                 RadioGroupException);
    EXPECT_EQ(Root().UI_GetChildCount(), 0u);

    IQVTBoolPropertyWidget* inner = nullptr;
    // The inner widget is finished before a failure is armed, so only the optional widget's own
    // window can fail.
    ASSERT_EQ(CreateBoolPropertyWidget(&inner, &Root(), &r, 1, 1, u"On", u"", nullptr, nullptr), 0u);
    const size_t children = Root().UI_GetChildCount();
    IQVTOptionalPropertyWidget* o = nullptr;
    QVT::testing::FailNextWindowConstruction();
    // The last argument decides how the same failure shows: with 0 it comes out as a
    // RadioGroupException, with 1 as a null widget and code 0.
    EXPECT_THROW(CreateOptionalPropertyWidget(&o, &Root(), &r, inner, 1, 0), RadioGroupException);
    QVT::testing::FailNextWindowConstruction();
    EXPECT_EQ(CreateOptionalPropertyWidget(&o, &Root(), &r, inner, 1, 1), 0u);
    EXPECT_EQ(o, nullptr);
    EXPECT_EQ(Root().UI_GetChildCount(), children);
    // Zero means that neither failed attempt kept a reference to the inner widget.
    EXPECT_EQ(inner->Release(), 0u);
}

// The creation functions are exported by their plain names.
TEST(PropertyWidgetExportTest, CreationFunctionsAreExportedUnmangled)
{
    // Lists only the symbols the library itself defines in its dynamic table. The path stands in
    // single quotes because popen runs the command through a shell, which would otherwise split it
    // at spaces.
    const std::string command = std::string(QVT_NM) + " -D --defined-only '" + QVT_TUNEDECK_LIBRARY + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    // Reads until fread gives 0. The pieces are joined before the search, so a name cut at a
    // 4096-byte border is still found.
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    ::pclose(pipe);
    // In nm's output T marks a global symbol in the code section. The name must follow the " T "
    // directly and end its line, so a C++-mangled symbol that merely contains the name does not
    // match.
    for (const char* name : {"CreateBoolPropertyWidget", "CreateCmdButtonPropertyWidget", "CreateEnumPropertyWidget",
                             "CreateExEnumPropertyWidget", "CreateFileFolderPropertyWidget",
                             "CreateFloatingPropertyWidget", "CreateIntegerPropertyWidget",
                             "CreateOptionalPropertyWidget", "CreateRatioPropertyWidget", "CreateStringPropertyWidget"})
        EXPECT_NE(out.find(std::string(" T ") + name + "\n"), std::string::npos) << name;
}

} // namespace
