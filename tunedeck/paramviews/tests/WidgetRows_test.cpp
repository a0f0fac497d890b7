// The widget rows: which widget each parameter gets, layout, state, the
// kind check, and the value transfer both ways.
#include <cmath>
#include <cstring>

#include "ParamViewFixture.h"
#include "qelmediatypes/FrameRate.h"
#include "tunedeck/Exceptions.h"

namespace tdtest {
namespace {

using T = Kvx::IExporterParam::ParamType;

// None has two meanings: there is no widget, or the widget answers none of the faces KindOf asks
// for. In the choice table it also marks a parameter that gets no row at all.
enum class Kind { None, Bool, Button, String, File, Integer, Floating, Enum, ExEnum, Ratio, Optional };

// Asks the widget for one face after another and returns the first that answers, so the order of
// the tests decides the result for a widget that answers several.
Kind KindOf(QVT::IQVTPropertyWidget* w)
{
    // Inner returns null for a row without a wrapper, and this test turns that null into None, so
    // KindOf(Inner(w)) needs no check at the call.
    if (!w)
        return Kind::None;
    // The wrapper is asked for before the value kinds, so a wrapped row counts as Optional
    // whatever else it answers. What it wraps is looked at separately through Inner.
    if (Face<QVT::IQVTOptionalPropertyWidget>(w))
        return Kind::Optional;
    if (Face<QVT::IQVTBoolPropertyWidget>(w))
        return Kind::Bool;
    if (Face<QVT::IQVTCmdButtonPropertyWidget>(w))
        return Kind::Button;
    if (Face<QVT::IQVTStringPropertyWidget>(w))
        return Kind::String;
    if (Face<QVT::IQVTFileFolderPropertyWidget>(w))
        return Kind::File;
    if (Face<QVT::IQVTIntegerPropertyWidget>(w))
        return Kind::Integer;
    if (Face<QVT::IQVTFloatingPropertyWidget>(w))
        return Kind::Floating;
    if (Face<QVT::IQVTEnumPropertyWidget>(w))
        return Kind::Enum;
    if (Face<QVT::IQVTExEnumPropertyWidget>(w))
        return Kind::ExEnum;
    if (Face<QVT::IQVTRatioPropertyWidget>(w))
        return Kind::Ratio;
    return Kind::None;
}

// Gives the widget inside an optional wrapper, or null when there is no wrapper, the call fails or
// nothing is inside. The pointer is borrowed: the caller must not release it and may use it only
// while the row's wrapper keeps the widget alive.
QVT::IQVTPropertyWidget* Inner(QVT::IQVTPropertyWidget* w)
{
    auto* wrapper = Face<QVT::IQVTOptionalPropertyWidget>(w);
    QVT::IQVTPropertyWidget* inner = nullptr;
    // The order matters: the wrapper is checked before it is called, and inner is looked at only
    // after the call has answered 0.
    if (!wrapper || wrapper->GetInnerWidget(&inner) != 0 || !inner)
        return nullptr;
    // Gives back the reference GetInnerWidget handed out. Without it each call would leave one
    // reference behind.
    inner->Release();
    return inner;
}

using WidgetRows = ParamViewTest;

// The widget-choice table, the kind check answering each made row, and the
// rows every parameter view builds past.
TEST_F(WidgetRows, WidgetChoiceTable)
{
    struct Case {
        const char* what;
        // What the parameter is made from; everything the row is expected to be follows from it.
        ParamSpec spec;
        Kind kind;
        // The kind inside the wrapper, None for every row that is not Optional.
        Kind inner;
        // The answer expected from NeedsRebuild on a row just made. It is true for the file path
        // and for the integer and float lists that allow an own value, so a true answer alone does
        // not show that the parameter changed.
        bool rebuild;
    };
    const std::vector<double> list{24, 25, 30};
    // The optional flag and the optional list are separate things. An integer with an optional
    // list gets an ExEnum, but with the optional flag as well it gets a wrapper around a plain
    // Enum. The optional flag on a frame rate or a text leaves no row at all.
    const Case cases[] = {
        {"bool", Spec(T::Type_bool), Kind::Bool, Kind::None, false},
        {"integer", Spec(T::Type_int), Kind::Integer, Kind::None, false},
        {"integer slider", Spec(T::Type_int).Slider(), Kind::Integer, Kind::None, false},
        {"float", Spec(T::Type_float), Kind::Floating, Kind::None, false},
        {"frame rate", Spec(T::Type_ticksRate), Kind::Floating, Kind::None, false},
        {"optional frame rate", Spec(T::Type_ticksRate).Optional(), Kind::None, Kind::None, false},
        {"text", Spec(T::Type_string), Kind::String, Kind::None, false},
        {"file path", Spec(T::Type_string).File(), Kind::File, Kind::None, true},
        {"button", Spec(T::Type_button), Kind::Button, Kind::None, false},
        {"point", Spec(T::Type_point), Kind::Ratio, Kind::None, false},
        {"time", Spec(T::Type_ticksTime), Kind::None, Kind::None, false},
        {"integer list", Spec(T::Type_int).List(list, false), Kind::Enum, Kind::None, false},
        {"integer optional list", Spec(T::Type_int).List(list, true), Kind::ExEnum, Kind::None, true},
        {"float optional list", Spec(T::Type_float).List(list, true), Kind::ExEnum, Kind::None, true},
        {"text list", Spec(T::Type_string).List(list, false), Kind::Enum, Kind::None, false},
        // A text list that allows its own value takes the plain pop-up.
        {"text optional list", Spec(T::Type_string).List(list, true), Kind::Enum, Kind::None, false},
        // Booleans and buttons keep their control whatever list they carry.
        {"bool list", Spec(T::Type_bool).List(std::vector<double>{0, 1}, false), Kind::Bool, Kind::None, false},
        {"button list", Spec(T::Type_button).List(std::vector<double>{0, 1}, false), Kind::Button, Kind::None, false},
        {"optional integer", Spec(T::Type_int).Optional(), Kind::Optional, Kind::Integer, false},
        {"optional float", Spec(T::Type_float).Optional(), Kind::Optional, Kind::Floating, false},
        {"optional optional list", Spec(T::Type_int).Optional().List(list, true), Kind::Optional, Kind::Enum, false},
        {"optional text", Spec(T::Type_string).Optional(), Kind::None, Kind::None, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ParamRef param = MakeParam(c.spec);
        QVT::WidgetPropertyItem* row = Row(param);
        // Checks both directions: a missing row where one is expected, and a row where none is. A
        // failure ends the whole test, so the skip below is reached only for cases that expect no
        // row.
        ASSERT_EQ(row == nullptr, c.kind == Kind::None);
        if (!row)
            continue;
        EXPECT_EQ(KindOf(row->GetWidget()), c.kind);
        EXPECT_EQ(KindOf(Inner(row->GetWidget())), c.inner);
        EXPECT_EQ(row->GetID(), uint32_t(param->GetInstanceID()));
        EXPECT_EQ(row->GetWidget()->GetID(), uint32_t(param->GetInstanceID()));
        // The widget carries the raw parameter pointer, not a reference, so a reader of the user
        // data depends on the parameter still being alive.
        EXPECT_EQ(row->GetWidget()->GetUserData(), param.Get_NoThrow());
        EXPECT_EQ(row->NeedsRebuild(), c.rebuild);
        EXPECT_TRUE(row->IsShown());
        EXPECT_EQ(row->GetKind(), 0u);
    }
}

// A row whose parameter changed kind needs rebuilding; one that still fits
// does not.
TEST_F(WidgetRows, KindCheckFollowsTheParameter)
{
    ParamRef param = MakeParam(Spec(T::Type_int));
    QVT::WidgetPropertyItem* row = Row(param);
    EXPECT_FALSE(row->NeedsRebuild());
    // One list value is enough: an integer with a list calls for a pop-up, and the row still holds
    // a number field.
    AddListValue(param, T::Type_int, 1, u"one");
    EXPECT_TRUE(row->NeedsRebuild());
    // The list is taken away first, so that the next true answer comes from the optional flag,
    // which calls for a wrapper, and not from the list.
    Edit(param)->ClearConstrainedValues();
    Edit(param)->SetIsOptionalParam(true);
    EXPECT_TRUE(row->NeedsRebuild());
}

// A special value counts only under its own identifier. With KSTVVideoFPS, 256 in the list is
// found and 255 is not, while the Unnamed list holds 256, 9999, 10000, 99 and 999 and still has no
// special entry.
TEST_F(WidgetRows, SpecialEntryByIdentifier)
{
    struct Case {
        const char16_t* identifier;
        int32_t type;
        std::vector<double> list;
        // The sense is negative, like the function's: true means no special entry was found.
        bool none;
    };
    const Case cases[] = {
        {u"KSTVVideoFPS", T::Type_ticksRate, {100, 256}, false},
        {u"KSTVVideoFPS", T::Type_ticksRate, {100, 255}, true},
        {u"KSTVVideoAspect", T::Type_int, {1, 9999}, false},
        {u"480", T::Type_int, {10000}, false},
        {u"32", T::Type_int, {99, 1}, false},
        {u"KSTVVideoFieldType", T::Type_int, {999}, false},
        {u"KSTVVideoFieldType", T::Type_int, {998}, true},
        {u"Unnamed", T::Type_int, {256, 9999, 10000, 99, 999}, true},
    };
    for (const Case& c : cases) {
        ParamRef param = MakeParam(Spec(c.type).Id(c.identifier).List(c.list, false));
        EXPECT_EQ(QVT::ListHasNoSpecialEntry(param.Get_NoThrow()), c.none);
    }
}

TEST_F(WidgetRows, LayoutIndentsByLevelAndKeepsTheHeight)
{
    QVT::WidgetPropertyItem* row = Row(MakeParam(Spec(T::Type_string)), {5, 5, 100, 20});
    // Read before Layout, which takes no height, so the bottom edge can be checked against it. The
    // height must be above zero, or the check of the bottom edge would say little.
    const float height = row->GetHeight();
    ASSERT_GT(height, 0.0f);
    // The last argument is a width, not a right edge: at level 2 the left edge is 35, and 35 + 300
    // gives the right edge 335. The width of 100 the row was made with is replaced.
    row->Layout(2, 40, 300);
    QVT::QVTRect r{};
    row->GetWidget()->GetBounds(&r);
    EXPECT_EQ(r.left, 35.0f);
    EXPECT_EQ(r.top, 40.0f);
    EXPECT_EQ(r.right, 335.0f);
    EXPECT_EQ(r.bottom, 40.0f + height);
    EXPECT_EQ(row->GetLevel(), 2u);
    // A text row has no field end to report and answers 0.
    EXPECT_EQ(row->GetControlRight(), 0.0f);
    // An integer row answers where its field ends.
    QVT::WidgetPropertyItem* number = Row(MakeParam(Spec(T::Type_int)));
    number->Layout(0, 0, 300);
    auto* field = Face<QVT::IQVTIntegerPropertyWidget>(number->GetWidget());
    EXPECT_EQ(number->GetControlRight(), field->GetControlRight());
    // Keeps the comparison above from passing on two zeros.
    EXPECT_GT(number->GetControlRight(), 15.0f);
}

// (hidden, disabled, shown) → state word; Show, Hide, Enable and Disable
// flip one bit each.
TEST_F(WidgetRows, StateWord)
{
    // Bit 1 of the state means shown and bit 2 disabled. Bit 1 needs both a parameter that is not
    // hidden and shown set. Bit 2 is also set when shown is false: an enabled, visible parameter
    // then gives 2, while a hidden one with shown true gives 0.
    struct Case {
        bool hidden, disabled, shown;
        uint32_t state;
    };
    const Case cases[] = {
        {false, false, true, 1},  {true, false, true, 0}, {false, true, true, 3},
        {false, false, false, 2}, {true, true, false, 2},
    };
    for (const Case& c : cases) {
        ParamRef param = MakeParam(Spec(T::Type_int).Hidden(c.hidden).Disabled(c.disabled));
        QVT::WidgetPropertyItem* row = Row(param);
        // The state is set again after the row is made because shown is the caller's choice and
        // not part of the parameter.
        QVT::UpdateWidgetState(row->GetWidget(), param.Get_NoThrow(), c.shown);
        EXPECT_EQ(row->GetWidget()->GetState(), c.state) << c.hidden << c.disabled << c.shown;
    }
    // The calls take a new row from 1 to 3, then to 2, and Enable and Show together bring it back
    // to 1. Hide leaves the disabled bit alone, which is why Enable is needed as well.
    QVT::WidgetPropertyItem* row = Row(MakeParam(Spec(T::Type_int)));
    row->Disable();
    EXPECT_EQ(row->GetWidget()->GetState(), 3u);
    EXPECT_TRUE(row->IsDisabled());
    row->Hide();
    EXPECT_EQ(row->GetWidget()->GetState(), 2u);
    EXPECT_FALSE(row->IsShown());
    row->Enable();
    row->Show();
    EXPECT_EQ(row->GetWidget()->GetState(), 1u);
    // Null for both widget and parameter must be accepted. There is nothing to compare; the test
    // fails here only if the call throws or crashes.
    QVT::UpdateWidgetState(nullptr, nullptr, true);
}

// Update, then apply with the widget's value, per kind.
TEST_F(WidgetRows, ValueTransfer)
{
    // A float parameter with range 0..0 keeps the widget's range; an
    // integer one passes 0..0.
    {
        ParamRef f = MakeParam(Spec(T::Type_float));
        auto* field = Face<QVT::IQVTFloatingPropertyWidget>(Row(f)->GetWidget());
        const double low = field->GetMinValue(), high = field->GetMaxValue();
        // Set after the row was made, so the 1.5 read below can only have come from
        // UpdateFloatingWidget.
        Set(f, 1.5);
        // A range set by hand, so that keeping it can be told from falling back to some default.
        field->SetMinValue(-5);
        field->SetMaxValue(5);
        QVT::UpdateFloatingWidget(field, f.Get_NoThrow());
        EXPECT_EQ(field->GetMinValue(), -5);
        EXPECT_EQ(field->GetMaxValue(), 5);
        EXPECT_EQ(field->GetValue(), 1.5);
        EXPECT_EQ(field->GetDecimalPlaces(), 2);
        (void)low;
        (void)high;
        ParamRef i = MakeParam(Spec(T::Type_int));
        auto* number = Face<QVT::IQVTIntegerPropertyWidget>(Row(i)->GetWidget());
        // A range other than 0..0, so that the zeros below show it was overwritten.
        number->SetMinValue(-7);
        number->SetMaxValue(7);
        QVT::UpdateIntegerWidget(number, i.Get_NoThrow());
        EXPECT_EQ(number->GetMinValue(), 0);
        EXPECT_EQ(number->GetMaxValue(), 0);
    }
    // The NTSC frame duration shown as 29.97; 25 written as the 25 fps
    // duration.
    {
        ParamRef rate = MakeParam(Spec(T::Type_ticksRate));
        // The parameter stores ticks per frame while the field shows frames per second. The value
        // must be set before Row, since nothing updates the field between making it and reading
        // it.
        Set<int64_t>(rate, qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame());
        QVT::WidgetPropertyItem* row = Row(rate);
        auto* field = Face<QVT::IQVTFloatingPropertyWidget>(row->GetWidget());
        // The NTSC rate is 30000/1001, about 29.97003, so it needs the tolerance.
        EXPECT_NEAR(field->GetValue(), 29.97, 0.001);
        EXPECT_EQ(field->GetDecimalPlaces(), 2);
        field->SetValue(25);
        // Changing the field does not touch the parameter by itself; this call turns 25 frames per
        // second back into ticks per frame.
        QVT::ApplyFrameRateWidget(rate.Get_NoThrow(), field);
        EXPECT_EQ(Get<int64_t>(rate), qelmediatypes::FrameRate(25.0).GetTicksPerFrame());
    }
    // {24, 25, 30}: the current value's position, or the Custom entry
    // holding the current value.
    {
        struct Case {
            int32_t current;
            uint32_t selected;
        };
        // 30 is at position 2 and 24 at 0. 50 is not in the list, so position 3 is selected, the
        // Custom entry after the three list values.
        for (const Case c : {Case{30, 2}, Case{50, 3}, Case{24, 0}}) {
            ParamRef p = MakeParam(Spec(T::Type_int).List(std::vector<double>{24, 25, 30}, true));
            Set<int32_t>(p, c.current);
            auto* ex = Face<QVT::IQVTExEnumPropertyWidget>(Row(p)->GetWidget());
            ASSERT_NE(ex, nullptr);
            ASSERT_EQ(ex->GetItemCount(), 4u);
            QVT::PropertyExEnumItem* sel = ex->GetSelectedItem();
            ASSERT_NE(sel, nullptr);
            EXPECT_EQ(sel, ex->GetItem(c.selected)) << c.current;
            QVT::PropertyExEnumItem* custom = ex->GetItem(3);
            EXPECT_TRUE(custom->isCustom);
            // The entry's value is 4 although its index is 3, so the two must not be used for each
            // other.
            EXPECT_EQ(custom->value, 4u);
            // Must hold before the copy below, which reads four bytes from the entry.
            ASSERT_EQ(custom->dataSize, 4u);
            int32_t held = 0;
            std::memcpy(&held, custom->data, 4);
            // The Custom entry holds the current value even when a list entry is selected: with 30
            // current, entry 2 is selected and Custom holds 30 too.
            EXPECT_EQ(held, c.current);
        }
    }
    // The Custom entry writes its own value, a list entry the list's.
    {
        ParamRef p = MakeParam(Spec(T::Type_int).List(std::vector<double>{24, 25, 30}, true));
        Set<int32_t>(p, 50);
        auto* ex = Face<QVT::IQVTExEnumPropertyWidget>(Row(p)->GetWidget());
        // Moves the parameter away after the row took 50, so the 50 found below was written by the
        // apply and not left over.
        Set<int32_t>(p, 1);
        QVT::ApplyEnumWidget(p.Get_NoThrow(), ex);
        EXPECT_EQ(Get<int32_t>(p), 50);
        ex->SetSelectedIndex(1);
        QVT::ApplyEnumWidget(p.Get_NoThrow(), ex);
        EXPECT_EQ(Get<int32_t>(p), 25);
    }
    // An empty frame-rate list with value 0: the Custom entry holds the
    // NTSC frame duration.
    {
        ParamRef p = MakeParam(Spec(T::Type_ticksRate).List(std::vector<double>{}, true));
        Edit(p)->ClearConstrainedValues();
        auto* ex = Face<QVT::IQVTExEnumPropertyWidget>(Row(p)->GetWidget());
        ASSERT_EQ(ex, nullptr); // no list: a number field
        // One list value is enough to get the pop-up, and it puts the Custom entry at index 1.
        ParamRef q = MakeParam(Spec(T::Type_ticksRate).List(std::vector<double>{0}, true));
        Set<int64_t>(q, 0);
        ex = Face<QVT::IQVTExEnumPropertyWidget>(Row(q)->GetWidget());
        ASSERT_NE(ex, nullptr);
        // Starts at a value that is not expected, so the 0 must come from the entry's data.
        int64_t held = -1;
        std::memcpy(&held, ex->GetItem(1)->data, 8);
        EXPECT_EQ(held, 0); // the last list value read
    }
    // A plain pop-up over a list without the current value selects 0; the
    // apply writes the selected list value.
    {
        ParamRef p = MakeParam(Spec(T::Type_int).List(std::vector<double>{24, 25, 30}, false));
        // 31 is not in the list, and this list allows no own value, so there is no Custom entry to
        // hold it.
        Set<int32_t>(p, 31);
        auto* popup = Face<QVT::IQVTEnumPropertyWidget>(Row(p)->GetWidget());
        EXPECT_EQ(popup->GetItemCount(), 3u);
        EXPECT_EQ(popup->GetSelectedItem(), popup->GetItem(0));
        Set<int32_t>(p, 25);
        // Filling a pop-up that already has entries replaces them: the count stays 3 and does not
        // grow to 6, and the selection moves to 25 at index 1.
        QVT::FillEnumWidget(popup, p.Get_NoThrow());
        EXPECT_EQ(popup->GetItemCount(), 3u);
        EXPECT_EQ(popup->GetSelectedItem(), popup->GetItem(1));
        popup->SetSelectedIndex(2);
        // The integer apply takes a pop-up as well as a number field. Index 2 stands for the third
        // list value, so 30 is written and not 2.
        QVT::ApplyIntegerWidget(p.Get_NoThrow(), popup);
        EXPECT_EQ(Get<int32_t>(p), 30);
    }
    // The text list is shown and not written back.
    {
        ParamRef p = MakeParam(Spec(T::Type_string).List(std::vector<double>{0, 1}, true));
        Set<UTF16String>(p, u"mine");
        auto* popup = Face<QVT::IQVTEnumPropertyWidget>(Row(p)->GetWidget());
        ASSERT_NE(popup, nullptr);
        // Selects another entry first, so that the unchanged text shows the apply wrote nothing.
        popup->SetSelectedIndex(1);
        QVT::ApplyStringWidget(p.Get_NoThrow(), popup);
        EXPECT_EQ(Get<UTF16String>(p), u"mine");
    }
}

TEST_F(WidgetRows, RatioWidget)
{
    // Adds points as list values labelled r0, r1 and so on in the order given, since the list in
    // Spec takes plain numbers. It must run before Row, which fills the widget from the list.
    auto points = [](const ParamRef& p, std::initializer_list<Zq::ParamPoint> list) {
        int i = 0;
        for (const Zq::ParamPoint& point : list) {
            Kvx::ParamValue<Zq::ParamPoint> v(point);
            Edit(p)->AddConstrainedValuePair(&v, u"r" + QVT::IntToUTF16String(i++));
        }
    };
    ParamRef p = MakeParam(Spec(T::Type_point));
    points(p, {{4, 3}, {16, 9}});
    Edit(p)->SetConstrainedListIsOptional(true);
    Set(p, Zq::ParamPoint(32, 18));
    auto* ratio = Face<QVT::IQVTRatioPropertyWidget>(Row(p)->GetWidget());
    ASSERT_EQ(ratio->GetItemCount(), 3u);
    // Ratios are matched by proportion and not by their fields: 32 x 9 and 18 x 16 are both 288,
    // so 32:18 selects 16:9. The Custom entry still keeps the 32 as it was set.
    EXPECT_EQ(ratio->GetSelectedItem(), ratio->GetItem(1));
    EXPECT_TRUE(ratio->GetItem(2)->isCustom);
    EXPECT_EQ(ratio->GetItem(2)->numerator, 32u);
    // A current value off the list selects the Custom entry; applying it
    // writes its own fields.
    Set(p, Zq::ParamPoint(5, 2));
    QVT::UpdateRatioWidget(ratio, p.Get_NoThrow());
    EXPECT_EQ(ratio->GetSelectedItem(), ratio->GetItem(2));
    ratio->SetCustomRatio(7, 3);
    QVT::ApplyRatioWidget(p.Get_NoThrow(), ratio);
    EXPECT_EQ(Get<Zq::ParamPoint>(p), Zq::ParamPoint(7, 3));
    // With a list entry selected the apply writes that entry's fields, and the 7:3 left in Custom
    // plays no part.
    ratio->SetSelectedIndex(0);
    QVT::ApplyRatioWidget(p.Get_NoThrow(), ratio);
    EXPECT_EQ(Get<Zq::ParamPoint>(p), Zq::ParamPoint(4, 3));
    // Unlike UpdateWidgetState and Refresh, which accept a null parameter, this apply throws.
    EXPECT_THROW(QVT::ApplyRatioWidget(nullptr, ratio), QVT::QVTNullArgumentException);
}

// The list is optional and 5:2 is not in it, which in the test above brings a Custom entry. With
// the P2MX exporter selected only the one list entry remains.
TEST_F(WidgetRows, RatioWithoutCustomForTheExcludedExporter)
{
    auto module = QDR::MakeObject<TestModule>("MP4 ", "P2MX", u"P2", u"mxf");
    mParamFactory->modules.push_back(Zq::IExporterModuleRef(module.Get()));
    Zq::IExporterModuleRef chosen(module.Get());
    ASSERT_GE(mModel->SelectExporter(chosen), 0);
    // Confirms the selection took effect; otherwise the count at the end would be tested against
    // another exporter.
    ASSERT_EQ(mModel->GetExporterModule()->GetClassID(), FourCC("P2MX"));
    // Made only after the exporter is selected, below the first child of the encoder's first
    // parameter. Both lists must have an entry for front() to be valid.
    ParamRef p = MakeParam(Spec(T::Type_point),
                           Encoder().exportParams->GetParams().front()->GetChildParams()->GetParams().front());
    Kvx::ParamValue<Zq::ParamPoint> v(Zq::ParamPoint(4, 3));
    Edit(p)->AddConstrainedValuePair(&v, u"4:3");
    Edit(p)->SetConstrainedListIsOptional(true);
    Set(p, Zq::ParamPoint(5, 2));
    auto* ratio = Face<QVT::IQVTRatioPropertyWidget>(Row(p)->GetWidget());
    EXPECT_EQ(ratio->GetItemCount(), 1u);
}

TEST_F(WidgetRows, OptionalWrapperTransfersTheSwitchAndTheValue)
{
    ParamRef p = MakeParam(Spec(T::Type_int).Optional());
    // The integer field takes its range from the parameter, and both values used here, 40 and 60,
    // lie inside 0..100.
    SetRange(p, 0, 100);
    Set<int32_t>(p, 40);
    Edit(p)->SetIsOptionalParamEnabled(true);
    QVT::WidgetPropertyItem* row = Row(p);
    auto* wrapper = Face<QVT::IQVTOptionalPropertyWidget>(row->GetWidget());
    auto* inner = Face<QVT::IQVTIntegerPropertyWidget>(Inner(row->GetWidget()));
    EXPECT_TRUE(wrapper->IsOptionSet());
    EXPECT_EQ(inner->GetValue(), 40);
    wrapper->SetOptionSet(false);
    inner->SetValue(60);
    // One call transfers both parts. The value is written even though the switch is off: the
    // parameter ends up disabled and holding 60.
    QVT::ApplyOptionalWidget(p.Get_NoThrow(), wrapper);
    EXPECT_FALSE(p->IsOptionalParamEnabled());
    EXPECT_EQ(Get<int32_t>(p), 60);
}

TEST_F(WidgetRows, RefreshReadsTheGivenParameter)
{
    ParamRef p = MakeParam(Spec(T::Type_string));
    Set<UTF16String>(p, u"one");
    QVT::WidgetPropertyItem* row = Row(p);
    auto* field = Face<QVT::IQVTStringPropertyWidget>(row->GetWidget());
    EXPECT_EQ(UTF16String(field->GetText()), u"one");
    // Differs from the first parameter in text and in being hidden, so the checks can show that
    // both are read from it.
    ParamRef other = MakeParam(Spec(T::Type_string).Hidden(true));
    Set<UTF16String>(other, u"two");
    EXPECT_EQ(row->Refresh(other.Get_NoThrow()), 0u);
    EXPECT_EQ(UTF16String(field->GetText()), u"two");
    EXPECT_EQ(row->GetWidget()->GetState() & 1u, 0u);
    // Refresh reads another parameter without binding the row to it: the user data still points to
    // the one the row was made for.
    EXPECT_EQ(row->GetWidget()->GetUserData(), p.Get_NoThrow());
    // Null gives the same 0 as a real parameter, so the result does not tell whether anything was
    // read.
    EXPECT_EQ(row->Refresh(nullptr), 0u);
}

} // namespace
} // namespace tdtest
