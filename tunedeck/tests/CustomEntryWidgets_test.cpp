// The ratio widget and the custom-value widget: pop-up lists whose custom
// entry is edited in number fields beside them.
#include <cstring>

#include "WidgetFixture.h"
#include "qelmediatypes/FrameRate.h"

namespace {

using QVT::PropertyExEnumItem;
using QVT::PropertyRatioItem;
using QVT::QVTRect;
using qelui::testing::UIDriver;
using tdtest::Span;

// Types a number into a field as the user: a click opens the in-place
// editor, the text is committed.
void Type(QVT::QVTFloatEditWindow* field, const char16_t* text)
{
    auto* node = field->GetOSWindow();
    // The click has to come first, since the text is sent to the in-place editor that it opens.
    UIDriver::ClickAt(*node, {5, 5});
    UIDriver::TypeAndCommit(*node, qelui::controls::kInPlaceEditIdentifier, text);
}

// Both builders create a widget under the root, hand it to Keep and name its list "list", the name
// by which UIDriver::SelectItem finds it. Tests that pick through the driver therefore build a
// single widget; those that build several select through the widget's own methods.
class CustomEntryWidgetsTest : public tdtest::WidgetTest {
protected:
    // With withCustom false the third entry keeps its 10:11 but is an ordinary entry, which lets a
    // test see what the custom mark alone changes.
    QVT::IQVTRatioPropertyWidgetImpl* Ratio(bool withCustom = true)
    {
        QVTRect r{0, 0, 300, 40};
        QVT::IQVTRatioPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateRatioPropertyWidget(&w, &Root(), &r, 11, 1, u"Pixel aspect", u"Tip", &mOwner, nullptr), 0u);
        // Creation writes the height it settled on back into the rectangle: 40 goes in, 18 comes
        // out.
        EXPECT_EQ(r.bottom, 18.0f);
        auto* impl = dynamic_cast<QVT::IQVTRatioPropertyWidgetImpl*>(Keep(w));
        impl->GetList()->GetOSWindow()->UI_SetIdentifier("list");
        // Values are one above the indexes, so index 2 is the entry with value 3.
        const PropertyRatioItem items[] = {
            {u"Square", 1, false, 1, 1}, {u"4:3", 2, false, 4, 3}, {u"Custom", 3, withCustom, 10, 11}};
        for (const auto& item : items)
            EXPECT_EQ(w->AddItem(&item, 0), 0u);
        return impl;
    }
    // The data must have the layout and size of the kind, such as 8 bytes for kind 28 and 4 for
    // kind 14. The custom entry is index 1, value 2.
    QVT::IQVTExEnumPropertyWidgetImpl* Custom(uint32_t kind, const void* data, uint32_t size)
    {
        QVTRect r{0, 0, 300, 40};
        QVT::IQVTExEnumPropertyWidget* w = nullptr;
        EXPECT_EQ(CreateExEnumPropertyWidget(&w, &Root(), &r, 12, 1, kind, u"Rate", u"Tip", &mOwner, nullptr), 0u);
        EXPECT_EQ(r.bottom, 20.0f);
        auto* impl = dynamic_cast<QVT::IQVTExEnumPropertyWidgetImpl*>(Keep(w));
        impl->GetList()->GetOSWindow()->UI_SetIdentifier("list");
        const PropertyExEnumItem fixed{u"Fixed", 1, false, nullptr, 0};
        const PropertyExEnumItem custom{u"", 2, true, static_cast<const uint8_t*>(data), size};
        EXPECT_EQ(w->AddItem(&fixed, 0), 0u);
        EXPECT_EQ(w->AddItem(&custom, 0), 0u);
        return impl;
    }
    // The two fields and the colon must be shown or hidden together; a mismatch fails the test,
    // and the numerator's state is the answer.
    static bool EditorShown(QVT::IQVTRatioPropertyWidgetImpl* w)
    {
        const bool numerator = tdtest::Shown(w->GetNumeratorField());
        EXPECT_EQ(tdtest::Shown(w->GetDenominatorField()), numerator);
        EXPECT_EQ(tdtest::Shown(w->GetSeparator()), numerator);
        return numerator;
    }
};

// The custom entry shows its two fields and the colon; another entry
// hides them. The layout keeps the editor in the last 64 units.
TEST_F(CustomEntryWidgetsTest, RatioEditorFollowsTheChoice)
{
    auto* w = Ratio();
    EXPECT_EQ(w->GetCustomItemValue(), 3u);
    EXPECT_EQ(w->GetSelectedItem()->value, 1u);
    EXPECT_FALSE(EditorShown(w));
    EXPECT_EQ(tdtest::Text(w->GetSeparator()), u":");
    // The editor begins at 300 - 64 = 236. Two fields of 30 leave a gap of 4 from 266 to 270, and
    // the colon's box of 8 overlaps each field by 2. The list ends 6 before the editor.
    EXPECT_EQ(Span(w->GetNumeratorField()), std::make_pair(236.0f, 266.0f));
    EXPECT_EQ(Span(w->GetDenominatorField()), std::make_pair(270.0f, 300.0f));
    EXPECT_EQ(Span(w->GetSeparator()), std::make_pair(264.0f, 272.0f));
    EXPECT_EQ(Span(w->GetList()), std::make_pair(107.0f, 230.0f));
    QVTRect out;
    w->GetBounds(&out);
    EXPECT_EQ(out, (QVTRect{0, 0, 300, 18}));

    UIDriver::SelectItem(Root(), "list", 2);
    EXPECT_TRUE(EditorShown(w));
    EXPECT_EQ(w->GetNumeratorField()->GetValue(), 10.0);
    EXPECT_EQ(w->GetDenominatorField()->GetValue(), 11.0);
    EXPECT_EQ(w->GetNumeratorField()->GetMaxValue(), 256.0);
    // One report in total: building the widget and adding its entries sent none, so this one comes
    // from the user's pick.
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);

    // Disabled with the widget, not hidden.
    EXPECT_EQ(w->SetState(3), 0u);
    EXPECT_TRUE(EditorShown(w));
    EXPECT_EQ(w->GetNumeratorField()->GetState(), 3u);
    w->SetState(1);

    UIDriver::SelectItem(Root(), "list", 1);
    EXPECT_FALSE(EditorShown(w));
    EXPECT_EQ(mOwner.reports.size(), 2u);
}

// Typing into a field stores the custom ratio and reports; the store
// needs a custom entry.
TEST_F(CustomEntryWidgetsTest, RatioCustomValues)
{
    auto* w = Ratio();
    // Selecting by index shows the fields for typing but sends no report, as the single report
    // counted below confirms.
    w->SetSelectedIndex(2);
    Type(w->GetDenominatorField(), u"16");
    uint32_t n = 0, d = 0;
    EXPECT_EQ(w->GetCustomRatio(&n, &d), 0u);
    EXPECT_EQ(std::make_pair(n, d), std::make_pair(10u, 16u));
    // The typed number lands in the entry itself, and the numerator that was not edited stays 10.
    EXPECT_EQ(w->GetItem(2)->denominator, 16u);
    ASSERT_EQ(mOwner.reports.size(), 1u);
    EXPECT_EQ(mOwner.reports[0], w);
    EXPECT_EQ(w->GetCustomRatio(nullptr, &d), QVT::kResultNullArgument);

    EXPECT_EQ(w->SetCustomRatio(5, 6), 0u);
    EXPECT_EQ(w->GetNumeratorField()->GetValue(), 5.0);

    // Unknown custom value: every entry unmarked.
    EXPECT_EQ(w->SetCustomItemValue(77), 0u);
    // No entry has the value 77, so entry 3 loses its mark as well. It is still selected, yet the
    // editor hides because it follows the mark and not the index.
    EXPECT_EQ(w->GetCustomRatio(&n, &d), QVT::kResultNoCustomEntry);
    EXPECT_FALSE(EditorShown(w));
    EXPECT_EQ(w->SetCustomItemValue(2), 0u);
    EXPECT_TRUE(w->GetItem(1)->isCustom);
    EXPECT_FALSE(EditorShown(w)) << "entry 2 stays selected, entry 1 is custom";

    auto* plain = Ratio(false);
    // Without a custom entry a store and a read fail with different codes, and the refused store
    // leaves the 10 of the third entry alone.
    EXPECT_EQ(plain->SetCustomRatio(2, 3), QVT::kResultNoSuchEntry);
    EXPECT_EQ(plain->GetItem(2)->numerator, 10u);
    EXPECT_EQ(plain->GetCustomRatio(&n, &d), QVT::kResultNoCustomEntry);
    EXPECT_EQ(plain->AddItem(nullptr, 0), QVT::kResultNullArgument);
    EXPECT_EQ(plain->SelectItemByValue(99), QVT::kResultNoSuchEntry);
    EXPECT_EQ(plain->RemoveAllItems(), 0u);
    EXPECT_EQ(plain->GetItemCount(), 0u);
    // Having no custom entry is answered with 0xFFFFFFFF here, not with a result code.
    EXPECT_EQ(plain->GetCustomItemValue(), 0xFFFFFFFFu);
}

// A frame duration is shown as frames per second and typed back as the
// ticks of the new rate.
TEST_F(CustomEntryWidgetsTest, CustomValueOfFrameRate)
{
    // Kind 28 holds the duration of a frame as 64-bit ticks, hence the size of 8 passed below.
    const int64_t ticks25 = qelmediatypes::FrameRate(25.0).GetTicksPerFrame();
    auto* w = Custom(28, &ticks25, 8);
    EXPECT_EQ(w->GetItem(1)->text, u"2");
    EXPECT_FALSE(tdtest::Shown(w->GetValueField()));
    EXPECT_EQ(w->GetValueField()->GetDecimalPlaces(), 3);
    // The field is 60 wide, starts 5 after the list's end at 230 and stops 5 short of the widget's
    // right edge at 300.
    EXPECT_EQ(Span(w->GetValueField()), std::make_pair(235.0f, 295.0f));
    EXPECT_EQ(Span(w->GetList()), std::make_pair(107.0f, 230.0f));

    UIDriver::SelectItem(Root(), "list", 1);
    EXPECT_TRUE(tdtest::Shown(w->GetValueField()));
    EXPECT_DOUBLE_EQ(w->GetValueField()->GetValue(), 25.0);
    Type(w->GetValueField(), u"30");
    uint32_t size = 0;
    // A null buffer asks for the size only; the second call fetches the value. The size pointer is
    // required in either case.
    EXPECT_EQ(w->GetCustomValue(nullptr, &size), 0u);
    EXPECT_EQ(size, 8u);
    int64_t stored = 0;
    EXPECT_EQ(w->GetCustomValue(&stored, &size), 0u);
    EXPECT_EQ(stored, qelmediatypes::FrameRate(30.0).GetTicksPerFrame());
    // One report for the pick in the list and one for the typed rate.
    EXPECT_EQ(mOwner.reports.size(), 2u);
    EXPECT_EQ(w->GetCustomValue(&stored, nullptr), QVT::kResultNullArgument);

    // Hidden, not disabled, with a disabled widget.
    w->SetState(3);
    EXPECT_FALSE(tdtest::Shown(w->GetValueField()));
    w->SetState(1);
    EXPECT_TRUE(tdtest::Shown(w->GetValueField()));
}

// Whole numbers for kind 14; the data sizes checked by kind; a selection
// by value shows the editor only at the next refresh.
TEST_F(CustomEntryWidgetsTest, CustomValueKindsAndSizes)
{
    const int32_t twelve = 12;
    auto* w = Custom(14, &twelve, 4);
    EXPECT_EQ(w->GetValueField()->GetDecimalPlaces(), 0);
    EXPECT_EQ(w->SelectItemByValue(2), 0u);
    EXPECT_FALSE(tdtest::Shown(w->GetValueField()));
    // Setting the state is the refresh that brings the editor up after the silent selection.
    w->SetState(1);
    EXPECT_TRUE(tdtest::Shown(w->GetValueField()));
    EXPECT_EQ(w->GetValueField()->GetValue(), 12.0);
    Type(w->GetValueField(), u"24");
    int32_t stored = 0;
    uint32_t size = 0;
    EXPECT_EQ(w->GetCustomValue(&stored, &size), 0u);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(stored, 24);

    struct Row {
        uint32_t kind, size, expected;
    };
    const double eight = 8.0;
    // The size must be exactly that of the kind: 4 bytes for 8 and 14, 8 bytes for 9 and 28. Each
    // wrong row passes the other size and is refused with kResultNoSuchEntry.
    for (Row row : {Row{8, 8, QVT::kResultNoSuchEntry}, Row{8, 4, 0}, Row{9, 4, QVT::kResultNoSuchEntry}, Row{9, 8, 0},
                    Row{14, 8, QVT::kResultNoSuchEntry}, Row{28, 4, QVT::kResultNoSuchEntry}}) {
        const uint64_t first = 4; // room for either size
        auto* c = Custom(row.kind, &first, QVT::IQVTExEnumPropertyWidgetImpl::DataSizeOf(row.kind));
        // The source is an 8-byte double, so reading 4 or 8 bytes stays inside it.
        EXPECT_EQ(c->SetCustomValue(&eight, row.size), row.expected) << row.kind << " " << row.size;
        // Null is reported even in the rows with a wrong size, so that check comes before the size
        // check.
        EXPECT_EQ(c->SetCustomValue(nullptr, row.size), QVT::kResultNullArgument);
    }

    // Without a custom entry nothing is stored or answered.
    auto* none = Custom(14, &twelve, 4);
    // No entry has the value 99, so this takes the mark off the custom entry.
    none->SetCustomItemValue(99);
    EXPECT_EQ(none->GetItem(1)->data, nullptr) << "unmarked entries drop their data";
    EXPECT_EQ(none->SetCustomValue(&twelve, 4), QVT::kResultNoSuchEntry);
    // The 7 is a marker: the call succeeds but leaves the size untouched. Success alone does not
    // tell a caller that a value exists, unlike GetCustomRatio, which returns
    // kResultNoCustomEntry.
    size = 7;
    EXPECT_EQ(none->GetCustomValue(nullptr, &size), 0u);
    EXPECT_EQ(size, 7u);
}

} // namespace
