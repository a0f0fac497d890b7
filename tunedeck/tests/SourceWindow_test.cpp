// The source pane's crop controls over a real model with the encoder
// double, and the proportions file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

#include "PreviewFixture.h"
#include "QDR/Station.h"
#include "qelui/ui/TextMetrics.h"
#include "support/ModelDoubles.h"
#include "tunedeck/QVTWindowImpls.h"
#include "tunedeck/SourceWindow.h"

namespace tdtest {
namespace {

using qelui::controls::UI_HotTextNumber;
using qelui::testing::UIDriver;
using qelui::ui::NodeRef;
using qelui::ui::Rect;
using QVTUI::CropProportions;
using QVTUI::CropRect;
using QVTUI::QVTSourceWindow;

// Every callback of the pane, in order.
struct PaneCalls {
    // One record per callback, whichever kind fired, so a test can check order, arguments and
    // number of calls in a single list.
    struct Call {
        std::string kind;
        bool enabled;
        CropRect crop;
        bool notify;
    };
    std::vector<Call> calls;
    int switches = 0;
    // The changing callback carries no notify argument, so false is recorded as a filler. Only
    // "changed" records say anything through that field. The rectangle is copied out of the
    // pointer, so a record keeps the values of its own moment.
    static void Changing(bool enabled, const CropRect* crop, void* context)
    {
        static_cast<PaneCalls*>(context)->calls.push_back({"changing", enabled, *crop, false});
    }
    static void Changed(bool enabled, const CropRect* crop, void* context, bool notify)
    {
        static_cast<PaneCalls*>(context)->calls.push_back({"changed", enabled, *crop, notify});
    }
    // The 7 is a marker that differs from the 0 expected without a callback, so a test can tell
    // that the pane hands the callback's result back.
    static int32_t Switch(void* context)
    {
        ++static_cast<PaneCalls*>(context)->switches;
        return 7;
    }
};

// The application folder of the test, where the proportions file is read.
class AppFolderTest : public ModelTest {
protected:
    // The base set-up goes first because the folder lies under mHome. The variable must be set
    // before a pane is built, since the constructor already reads the proportions file.
    void SetUp() override
    {
        ModelTest::SetUp();
        mApp = mHome / "app";
        std::filesystem::create_directories(mApp);
        ::setenv("QVT_APP_DIR", mApp.c_str(), 1);
    }
    void TearDown() override
    {
        ::unsetenv("QVT_APP_DIR");
        ModelTest::TearDown();
    }
    std::filesystem::path mApp;
};

// Builds on the application folder so that the pop-up holds the built-in ratios: these tests put
// no proportions file there. A test calls Pane() for a live pane, acts on it, then reads the pane,
// mCalls and the encoder's log side by side.
class SourcePaneTest : public AppFolderTest {
protected:
    void SetUp() override
    {
        AppFolderTest::SetUp();
        // Fixed text widths make the pixel positions in the tests exact and independent of the
        // installed fonts. A changed width here moves the expected numbers in Layout and
        // CreateControls.
        mMetrics.SetWidth(u"Left:", 20).SetWidth(u"Top:", 22).SetWidth(u"Right:", 30).SetWidth(u"Bottom:", 40);
        mMetrics.SetWidth(u"Crop Proportions:", 90).SetWidth(u"pix", 15).SetWidth(u"None", 40);
        Make();
        mModel->InitializeFormats({});
        AddSource();
        // Drops what the set-up itself logged, so a test starts with an empty encoder log.
        Calls().Take();
    }
    void TearDown() override
    {
        // The pane is let go first, then its window, and both before the base fixture is torn
        // down, because the pane was built on that fixture's model.
        mPane = nullptr;
        mWindow.reset();
        AppFolderTest::TearDown();
    }
    // Builds a new window and pane on the current model. The default 605 is the reserved 305 plus
    // 300 for labels, enough to show them all. A second call replaces the first pane, so
    // references to the earlier one must not be used afterwards. mCalls is not cleared here, which
    // leaves that to the tests.
    QVTSourceWindow& Pane(float width = 605)
    {
        mWindow = std::make_unique<Window>(1000, 400);
        mPane = NodeRef<QVTSourceWindow>(new QVTSourceWindow(nullptr, mModel));
        mPane->CreateControls();
        mPane->SetCropChangingCallback(&PaneCalls::Changing, &mCalls);
        mPane->SetCropChangedCallback(&PaneCalls::Changed, &mCalls);
        mWindow->Add(mPane.get(), Rect{0, 0, width, 300});
        return *mPane;
    }
    UI_HotTextNumber& Field(int edge) { return *mPane->GetField(edge); }
    // Values in the order left, top, right, bottom. The last two are distances from the frame's
    // far edges, not coordinates, so an uncropped frame reads as four zeros.
    std::vector<double> Fields()
    {
        return {Field(0).GetValue(), Field(1).GetValue(), Field(2).GetValue(), Field(3).GetValue()};
    }
    QVT::QVTPopUpWindowImpl& PopUp() { return *dynamic_cast<QVT::QVTPopUpWindowImpl*>(mPane->GetProportionsPopUp()); }
    // The text depends on the target selected at the time of the call, so it is built when needed
    // and not stored once.
    std::string CropMessage()
    {
        return "ExportParamChanged(" + Narrow(mModel->GetSelectedTargetParams()->GetIdentifier()) +
               ",CropSettingsChanged)";
    }
    // Empties the whole log and returns only the parameter changes, dropping other entries. A
    // second call therefore sees just what was logged since the first, which is how the tests
    // check for exactly one report.
    std::vector<std::string> EncoderCalls()
    {
        std::vector<std::string> out;
        for (auto& c : Calls().Take())
            if (c.rfind("ExportParamChanged", 0) == 0)
                out.push_back(c);
        return out;
    }
    // Commits a typed entry through the field's in-place editor.
    void Type(int edge, const UTF16String& text)
    {
        // The click opens the editor as a child of the field, where it is then found by its
        // identifier. The entry takes the same path as a user's, including the pane's corrections
        // and callbacks.
        UIDriver::ClickAt(Field(edge), {5, 5});
        ASSERT_NE(Field(edge).GetInPlaceEdit(), nullptr);
        UIDriver::TypeAndCommit(Field(edge), qelui::controls::kInPlaceEditIdentifier, text);
    }

    // Held for the whole test, because labels are measured again whenever a resize lays the pane
    // out.
    qelui::ui::ScopedTextMetrics mMetrics;
    std::unique_ptr<Window> mWindow;
    NodeRef<QVTSourceWindow> mPane;
    PaneCalls mCalls;
};

// The controls in their order, with their identifiers; the pop-up's items
// and values; the reserved width; fields and pop-up off while cropping is.
TEST_F(SourcePaneTest, CreateControls)
{
    QVTSourceWindow& pane = Pane();
    std::vector<std::string> children;
    // Joins class name and identifier, so the pop-up and the preview, which have no identifier,
    // appear with a bare colon. The order matters too: the next check relies on the pop-up being
    // child 5.
    for (size_t i = 0; i < pane.UI_GetChildCount(); ++i)
        children.push_back(pane.UI_GetChild(i)->UI_GetClassName() + std::string(":") +
                           pane.UI_GetChild(i)->UI_GetIdentifier());
    EXPECT_EQ(children, (std::vector<std::string>{
                            "UI_PictureButton:CropButton", "UI_HotTextNumber:CropLeft", "UI_HotTextNumber:CropTop",
                            "UI_HotTextNumber:CropRight", "UI_HotTextNumber:CropBottom",
                            "UI_Popup:", "UI_PictureButton:SwitchToOutput", "QVTSourcePreviewWindow:"}));
    EXPECT_EQ(pane.UI_GetChild(5), PopUp().GetOSWindow());
    EXPECT_EQ(PopUp().GetID(), 1206u);
    ASSERT_EQ(PopUp().GetItemCount(), 3u);
    // The ratios' ids equal their places in the list, while "None" has 1000 and not 2. Its id
    // therefore stays the same when a file adds ratios.
    const std::pair<std::u16string, uint64_t> items[] = {{u"4:3", 0}, {u"16:9", 1}, {u"None", 1000}};
    for (uint32_t i = 0; i < 3; ++i) {
        EXPECT_EQ(PopUp().GetItem(i)->text, items[i].first);
        EXPECT_EQ(PopUp().GetItem(i)->id, items[i].second);
    }
    EXPECT_EQ(PopUp().GetSelectedItem()->id, 1000u);
    // The closing "no proportions" entry is there once the controls have been created. A pane that
    // is only constructed lists the bare ratios, as ProportionsFile expects.
    EXPECT_EQ(pane.GetProportionsList().back(), QVTUI::kNoCropProportions);
    // The widest item 40 plus the toolkit's 24, rounded up, plus 1.
    EXPECT_EQ(pane.GetPopUpWidth(), 65.0f);
    // This sum, 305, is the reserved width that Layout adds to each row's avail.
    EXPECT_EQ(pane.GetMinimumWidth(), 65.0f + 240);
    for (int edge = 0; edge < 4; ++edge) {
        EXPECT_TRUE(Field(edge).IsDisabled()) << edge;
        EXPECT_EQ(Field(edge).GetMinValue(), 0);
        EXPECT_EQ(Field(edge).GetIncrement(), 4);
        EXPECT_EQ(Field(edge).GetAlignment(), 1);
    }
    EXPECT_EQ(PopUp().GetState(), 3u);
    EXPECT_EQ(pane.GetCropButton()->UI_GetToolTip(), u"Crop the output video");
    EXPECT_EQ(pane.GetCropButton()->UI_GetToolTipWidth(), 400.0f);
    // The button stays down when clicked, so that its latch can show whether cropping is on.
    EXPECT_FALSE(pane.GetCropButton()->GetSpringBack());
    // Index 4 is "Crop Proportions:", after the labels of the four edges.
    EXPECT_EQ(pane.GetLabelWidths()[4], 90.0f);
}

// The label rule as the pane narrows: the "pix" labels go from the fourth
// back, then "Crop Proportions:", "Bottom:", "Right:", "Top:", "Left:".
TEST_F(SourcePaneTest, Layout)
{
    // avail is what remains for labels after the reserved 305; the other numbers are the expected
    // left edges of the fields and the pop-up.
    struct Case {
        float avail;
        float left, top, right, bottom, popUp;
    };
    // Labels L 20, T 22, R 30, B 40, P 90, X 15 (S 20, F 207); reserved 305.
    const Case cases[] = {
        {300, 67, 137, 215, 303, 462}, // everything
        {270, 67, 137, 215, 303, 447}, // the fourth "pix" gone
        {210, 67, 117, 175, 243, 387}, // every "pix" gone
        {100, 67, 117, 175, 203, 252}, // "Crop Proportions:" and "Bottom:" gone
        {10, 47, 75, 103, 131, 180},   // no labels
    };
    QVTSourceWindow& pane = Pane();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.avail);
        const float w = c.avail + 305;
        // The same pane is resized for each row, so a resize alone has to lay the controls out
        // again.
        pane.UI_SetLocalRectF(Rect{0, 0, w, 300});
        const float xs[4] = {c.left, c.top, c.right, c.bottom};
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_EQ(Field(edge).UI_GetLocalRectF(), (Rect{xs[edge], 4, 28, 18})) << edge;
        // This rectangle type holds right and bottom, not width and height: 4 to 22 is the same 18
        // high as the fields.
        EXPECT_EQ(PopUp().GetBounds(), (QVT::QVTRect{c.popUp, 4, c.popUp + 65, 22}));
        EXPECT_EQ(pane.GetCropButton()->UI_GetLocalRectF(), (Rect{15, 2, 27, 22}));
        // Placed from the right edge, so it follows the pane's width: 27 wide at w - 44 leaves 17
        // free beside it.
        EXPECT_EQ(pane.GetSwitchButton()->UI_GetLocalRectF(), (Rect{w - 44, 2, 27, 22}));
        EXPECT_EQ(pane.GetPreviewWindow()->UI_GetLocalRectF(), (Rect{0, 26, w, 274}));
    }
}

// Typed entries: the right and bottom fields are distances from the frame's
// edges; the crop rule keeps the right edge when the left leaves too
// little, else the old rectangle; a field edit reports nothing to the
// encoder.
TEST_F(SourcePaneTest, FieldEdits)
{
    QVTSourceWindow& pane = Pane();
    pane.SetFrameSize(720, 480);
    pane.SetCropEnabled(true, false);
    // Switching cropping on is itself reported to the encoder and to the callback. Both records
    // are cleared so that only the typed entries count.
    Calls().Take();
    mCalls.calls.clear();

    // A right entry of 100 puts the right edge at 720 - 100 = 620, which is the width because the
    // left is 0.
    Type(QVTSourceWindow::kEdgeRight, u"100");
    EXPECT_EQ(pane.GetCropRect(), (CropRect{0, 0, 620, 480}));
    EXPECT_EQ(Fields(), (std::vector<double>{0, 0, 100, 0}));
    EXPECT_EQ(pane.GetPreviewWindow()->GetCropRect(), (CropRect{0, 0, 620, 480}));
    ASSERT_EQ(mCalls.calls.size(), 1u);
    EXPECT_EQ(mCalls.calls[0].kind, "changed");
    EXPECT_TRUE(mCalls.calls[0].notify);

    // The right edge stays at 620, so a left of 600 would leave 20. The crop keeps 40 instead, and
    // both rectangle and field go back to 620 - 40 = 580.
    Type(QVTSourceWindow::kEdgeLeft, u"600");
    EXPECT_EQ(pane.GetCropRect(), (CropRect{580, 0, 40, 480}));
    EXPECT_EQ(Fields(), (std::vector<double>{580, 0, 100, 0}));

    Type(QVTSourceWindow::kEdgeBottom, u"30");
    EXPECT_EQ(pane.GetCropRect(), (CropRect{580, 0, 40, 450}));

    // Already at the 40 that the rule keeps: a left of 10 would leave 30, so the rectangle comes
    // out unchanged and the field returns to 0. The callback still runs, carrying the corrected
    // rectangle and not the typed one.
    pane.SetCropRect(CropRect{0, 0, 40, 480});
    Type(QVTSourceWindow::kEdgeLeft, u"10");
    EXPECT_EQ(pane.GetCropRect(), (CropRect{0, 0, 40, 480}));
    EXPECT_EQ(Fields(), (std::vector<double>{0, 0, 680, 0}));
    EXPECT_EQ(mCalls.calls.back().crop, (CropRect{0, 0, 40, 480}));
    EXPECT_TRUE(EncoderCalls().empty());
}

// Change kinds: 1 calls the changing callback, 2 the changed one with
// notify, 3 neither; kind 0 is ignored.
TEST_F(SourcePaneTest, ChangeKinds)
{
    QVTSourceWindow& pane = Pane();
    pane.SetFrameSize(720, 480);
    pane.SetCropEnabled(true, false);
    Calls().Take();
    struct Case {
        int32_t kind;
        std::vector<std::string> calls;
    };
    const Case cases[] = {{0, {}}, {1, {"changing"}}, {2, {"changed"}}, {3, {}}};
    for (const Case& c : cases) {
        mCalls.calls.clear();
        // Setting the value from the program calls neither callback, as the row for kind 0 shows.
        // Whatever is recorded comes from the interactive step chosen below.
        Field(QVTSourceWindow::kEdgeTop).SetValue(12);
        UI_HotTextNumber& top = Field(QVTSourceWindow::kEdgeTop);
        switch (c.kind) {
        case 0: top.BeginInteractiveChange(); break;
        case 1: top.ContinueInteractiveChange(); break;
        case 2: top.FinishInteractiveChange(); break;
        default: top.CancelInteractiveChange(); break;
        }
        std::vector<std::string> got;
        for (auto& call : mCalls.calls)
            got.push_back(call.kind);
        EXPECT_EQ(got, c.calls) << c.kind;
        if (c.kind != 0) {
            EXPECT_EQ(pane.GetCropRect().y, 12) << c.kind;
        }
    }
    EXPECT_TRUE(EncoderCalls().empty());
}

// Frame size and pixel aspect both reset the proportions to "None".
TEST_F(SourcePaneTest, FrameSizeAndAspectResetProportions)
{
    QVTSourceWindow& pane = Pane();
    pane.SetFrameSize(720, 480);
    pane.SetPixelAspectRatio(1, 1);
    pane.SetCropEnabled(true, false);
    // Naming the toolkit's class calls its own method, which acts as a user's choice of item 1,
    // 16:9.
    PopUp().UI_Popup::UserSelect(1);
    EXPECT_EQ(pane.GetCropProportions(), (CropProportions{16, 9}));
    // The full width is kept and the height shrinks: 720 x 9 / 16 is 405, and the pane settles on
    // 406.
    EXPECT_EQ(pane.GetCropRect(), (CropRect{0, 0, 720, 406}));
    EXPECT_EQ(mCalls.calls.back().kind, "changed");

    // The size is the same as before, yet the call still puts the rectangle back to the whole
    // frame and drops the proportions.
    pane.SetFrameSize(720, 480);
    EXPECT_EQ(Fields(), (std::vector<double>{0, 0, 0, 0}));
    EXPECT_EQ(pane.GetCropRect(), (CropRect{0, 0, 720, 480}));
    EXPECT_EQ(pane.GetPreviewWindow()->GetCropRect(), (CropRect{0, 0, 720, 480}));
    EXPECT_EQ(PopUp().GetSelectedItem()->id, 1000u);
    EXPECT_EQ(pane.GetCropProportions(), QVTUI::kNoCropProportions);
    // Each distance field may run up to the frame's size in its own direction: the width for
    // right, the height for bottom.
    EXPECT_EQ(Field(QVTSourceWindow::kEdgeRight).GetMaxValue(), 720);
    EXPECT_EQ(Field(QVTSourceWindow::kEdgeBottom).GetMaxValue(), 480);

    // Chooses a ratio again, so that the change of pixel aspect has something to reset.
    PopUp().UI_Popup::UserSelect(0);
    EXPECT_EQ(pane.GetCropProportions(), (CropProportions{4, 3}));
    pane.SetPixelAspectRatio(10, 11);
    EXPECT_EQ(PopUp().GetSelectedItem()->id, 1000u);
    EXPECT_EQ(pane.GetCropProportions(), QVTUI::kNoCropProportions);
    EXPECT_EQ(pane.GetPreviewWindow()->GetCropProportions(), QVTUI::kNoCropProportions);
    EXPECT_EQ(pane.GetPreviewWindow()->GetPixelAspectNumerator(), 10u);
    // The same ratio again still resets.
    PopUp().UI_Popup::UserSelect(1);
    pane.SetPixelAspectRatio(10, 11);
    EXPECT_EQ(pane.GetCropProportions(), QVTUI::kNoCropProportions);
}

// Switching cropping: button, preview, fields and pop-up follow; the
// changed callback gets notify as given; the encoder hears of it either way.
TEST_F(SourcePaneTest, SetCropEnabled)
{
    QVTSourceWindow& pane = Pane();
    pane.SetFrameSize(720, 480);
    struct Case {
        bool enabled, notify;
        uint32_t state;
    };
    // 0xFFFFFFFD is every bit except the one worth 2, and 3 has that bit set, so it alone
    // separates the enabled rows from the disabled one. The last row leaves cropping on for the
    // click after the loop.
    for (const Case& c : {Case{true, true, 0xFFFFFFFDu}, Case{false, false, 3u}, Case{true, false, 0xFFFFFFFDu}}) {
        mCalls.calls.clear();
        Calls().Take();
        pane.SetCropEnabled(c.enabled, c.notify);
        EXPECT_EQ(pane.IsCropEnabled(), c.enabled);
        EXPECT_EQ(pane.GetCropButton()->IsLatched(), c.enabled);
        EXPECT_EQ(pane.GetPreviewWindow()->GetCropEnabled(), c.enabled);
        for (int edge = 0; edge < 4; ++edge)
            EXPECT_EQ(Field(edge).IsDisabled(), !c.enabled);
        EXPECT_EQ(PopUp().GetState(), c.state);
        EXPECT_EQ(PopUp().IsDisabled(), !c.enabled);
        // The callback runs even with notify false. The flag is passed on as an argument and does
        // not suppress the call.
        ASSERT_EQ(mCalls.calls.size(), 1u);
        EXPECT_EQ(mCalls.calls[0].notify, c.notify);
        EXPECT_EQ(mCalls.calls[0].enabled, c.enabled);
        EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{CropMessage()}));
    }
    // The user's click on the crop button switches it off.
    UIDriver::ClickAt(*pane.GetCropButton(), {5, 5});
    EXPECT_FALSE(pane.IsCropEnabled());
    // Exactly one message, because the last row's check has already emptied the log.
    EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{CropMessage()}));
}

// A preview drag: its steps update the fields and the changing callback,
// its end the changed callback and the encoder.
TEST_F(SourcePaneTest, PreviewDrag)
{
    QVTSourceWindow& pane = Pane();
    pane.SetFrameSize(720, 480);
    pane.SetCropEnabled(true, false);
    mCalls.calls.clear();
    Calls().Take();
    auto preview = pane.GetPreviewWindow();
    // Moves the preview's rectangle alone. The pane learns of it only through the two Raise calls,
    // which stand in for the steps and the end of a mouse drag.
    preview->SetCropRect(CropRect{10, 20, 300, 200});
    preview->RaiseCropChanging();
    // Right is 720 - (10 + 300) = 410 and bottom is 480 - (20 + 200) = 260.
    EXPECT_EQ(Fields(), (std::vector<double>{10, 20, 410, 260}));
    EXPECT_TRUE(EncoderCalls().empty());
    preview->RaiseCropChanged();
    EXPECT_EQ(pane.GetCropRect(), (CropRect{10, 20, 300, 200}));
    ASSERT_EQ(mCalls.calls.size(), 2u);
    EXPECT_EQ(mCalls.calls[0].kind, "changing");
    EXPECT_EQ(mCalls.calls[1].kind, "changed");
    EXPECT_TRUE(mCalls.calls[1].notify);
    EXPECT_EQ(EncoderCalls(), (std::vector<std::string>{CropMessage()}));
}

// Without an encoder the report raises, after the pane's own state moved.
TEST_F(SourcePaneTest, NoEncoderRaises)
{
    // Replaces the model from the set-up with one that has had no source added. It has to come
    // before Pane(), which hands the current model to the new pane.
    Make();
    QVTSourceWindow& pane = Pane();
    EXPECT_THROW(pane.SetCropEnabled(true, true), QDR::NullInterfaceException);
    // A caller that catches the exception still finds cropping switched on; the call is not
    // undone.
    EXPECT_TRUE(pane.IsCropEnabled());
}

// The crop button: disabled with enabled bit 40 clear whatever the
// match-sequence state, and otherwise while match-sequence is on.
TEST_F(SourcePaneTest, CropButtonEnabling)
{
    // The preset is in place before the pane is built and before match-sequence is switched on.
    mModel->SetInitialPreset(MakePreset(u"Sequence", *mMOV, 9));
    QVTSourceWindow& pane = Pane();
    EXPECT_FALSE(pane.GetCropButton()->IsDisabled());
    ASSERT_EQ(mModel->SetMatchSequenceSettings(true), 0);
    EXPECT_FALSE(pane.GetCropButton()->IsDisabled()) << "only the message updates it";
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MatchSequenceStatusChanged());
    EXPECT_TRUE(pane.GetCropButton()->IsDisabled());
    // The setting is now off but the button still shows the earlier state, so the two differ until
    // the right message arrives.
    mModel->SetMatchSequenceSettings(false);
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    EXPECT_TRUE(pane.GetCropButton()->IsDisabled()) << "other messages are ignored";
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MatchSequenceStatusChanged());
    EXPECT_FALSE(pane.GetCropButton()->IsDisabled());

    mModel->SetDialogElementsEnabled(QVTUI::kEnabledCropButton, false);
    // A new pane on the same model takes the cleared bit into account from the start, with no
    // message needed.
    QVTSourceWindow& off = Pane();
    EXPECT_TRUE(off.GetCropButton()->IsDisabled());
    // Match-sequence is off by now, so the cleared bit is the only thing that keeps the button
    // disabled when the message has its state worked out again.
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::MatchSequenceStatusChanged());
    EXPECT_TRUE(off.GetCropButton()->IsDisabled());
}

// The switch button calls its callback; without one nothing happens.
TEST_F(SourcePaneTest, SwitchToOutput)
{
    QVTSourceWindow& pane = Pane();
    EXPECT_EQ(pane.OnSwitchToOutput(), 0);
    pane.SetSwitchToOutputCallback(&PaneCalls::Switch, &mCalls);
    UIDriver::ClickAt(*pane.GetSwitchButton(), {5, 5});
    EXPECT_EQ(mCalls.switches, 1);
    // A direct call returns the callback's own result, the 7 from PaneCalls::Switch.
    EXPECT_EQ(pane.OnSwitchToOutput(), 7);
}

// The buttons' picture names by state flags and icon type.
TEST(SourcePaneImages, Names)
{
    struct Case {
        uint32_t flags;
        int32_t icon;
        const char *crop, *jump;
    };
    // For the crop picture flag 1 or 2 gives the R name, for the jump picture only 2 does. Flag 4
    // wins over 2, so 6 gives N for both. Icon type 1 adds _D whatever the flags: 3 with icon 1
    // gives P_Crop_Sm_R_D.
    const Case cases[] = {
        {0, 0, "P_Crop_Sm_N", "P_JumpToO_N"},     {1, 0, "P_Crop_Sm_R", "P_JumpToO_N"},
        {2, 0, "P_Crop_Sm_R", "P_JumpToO_R"},     {4, 0, "P_Crop_Sm_N", "P_JumpToO_N"},
        {6, 0, "P_Crop_Sm_N", "P_JumpToO_N"},     {3, 1, "P_Crop_Sm_R_D", "P_JumpToO_R_D"},
        {0, 1, "P_Crop_Sm_N_D", "P_JumpToO_N_D"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QVTSourceWindow::CropButtonImageName(c.flags, c.icon), c.crop) << c.flags << " " << c.icon;
        EXPECT_EQ(QVTSourceWindow::SwitchButtonImageName(c.flags, c.icon), c.jump) << c.flags << " " << c.icon;
    }
}

// The proportions file in the application folder, one case per file.
TEST_F(AppFolderTest, ProportionsFile)
{
    using List = std::vector<CropProportions>;
    const List builtIn{{4, 3}, {16, 9}};
    const std::string start = "<CropProportions>\n", end = "</CropProportions>\n";
    // A text of nullopt means that no file is written at all, which is not the same as an empty
    // file.
    struct Case {
        const char* what;
        std::optional<std::string> text;
        List expected;
    };
    // "1:1" and 996 spaces fill 999 characters, so "7:5" begins right after them. Its row expects
    // both ratios: text past that point counts as an entry of its own, although one line normally
    // gives one entry.
    const std::string longLine = "1:1" + std::string(996, ' ') + "7:5" + std::string(498, ' ') + "\n";
    // File entries are merged with the built-in ones, equal pairs once, ordered by first number
    // and not by ratio: 2:1 comes before 4:3. Terms are not reduced, so 32:18 stands beside 16:9.
    // One character of any kind may separate the numbers, which is why 2.35:1 reads as 2 and 35.
    // Entries on the start or end line itself do not count.
    const Case cases[] = {
        {"no file", std::nullopt, builtIn},
        {"no start line", "1:1\n2:1\n", builtIn},
        {"entries", start + "1:1\n2:1\n4:3\n" + end, {{1, 1}, {2, 1}, {4, 3}, {16, 9}}},
        {"not reduced", start + "32:18\n" + end, {{4, 3}, {16, 9}, {32, 18}}},
        {"separators", start + "16:9\n16 : 9\n16/9\n16 9 wide\n" + end, builtIn},
        {"decimal", start + "2.35:1\n" + end, {{2, 35}, {4, 3}, {16, 9}}},
        {"half entries", start + "16:\n16\n" + end, builtIn},
        {"not positive", start + "0:1\n-4:3\n4:0\n" + end, builtIn},
        {"start and end lines", "x <CropProportions> 1:1\n5:4\n 7:6 </CropProportions>\n", {{4, 3}, {5, 4}, {16, 9}}},
        {"second list", start + "5:4\n" + end + start + "7:6\n" + end, {{4, 3}, {5, 4}, {16, 9}}},
        {"no end line", start + "5:4\n\n7:6", {{4, 3}, {5, 4}, {7, 6}, {16, 9}}},
        {"comments and blanks", start + "# 1:1\n   #2:1\n   \n\t\n3:2 # ok\n" + end, {{3, 2}, {4, 3}, {16, 9}}},
        {"long line", start + longLine + end, {{1, 1}, {4, 3}, {7, 5}, {16, 9}}},
        {"CR LF", "<CropProportions>\r\n5:4\r\n  \r\n#c\r\n</CropProportions>\r\n9:9\r\n", {{4, 3}, {5, 4}, {16, 9}}},
        {"signed and huge", start + "+5:4\n99999999999:1\n" + end, {{4, 3}, {5, 4}, {16, 9}}},
    };
    const auto file = mApp / "qvtconfig.txt";
    Make();
    for (const Case& c : cases) {
        // Removes the previous row's file, without which the "no file" row could read an old list.
        std::filesystem::remove(file);
        // Binary mode writes the line ends exactly as given, which the CR LF row depends on.
        if (c.text)
            std::ofstream(file, std::ios::binary) << *c.text;
        // The list is read during construction, so each row needs a new pane and no controls.
        NodeRef<QVTSourceWindow> pane(new QVTSourceWindow(nullptr, mModel));
        EXPECT_EQ(pane->GetProportionsList(), c.expected) << c.what;
    }

    // An unreadable file leaves the built-in list (a privileged user reads
    // it anyway).
    std::ofstream(file, std::ios::binary) << start << "5:4\n" << end;
    ::chmod(file.c_str(), 0);
    // Tries to open the file after its permissions are gone, since the mode bits alone do not tell
    // whether this user can read it.
    const bool readable = std::ifstream(file).good();
    NodeRef<QVTSourceWindow> pane(new QVTSourceWindow(nullptr, mModel));
    EXPECT_EQ(pane->GetProportionsList(), (readable ? List{{4, 3}, {5, 4}, {16, 9}} : builtIn));
    ::chmod(file.c_str(), 0600);

    // An application folder given without its trailing separator.
    std::ofstream(file, std::ios::binary) << start << "5:4\n" << end;
    ::setenv("QVT_APP_DIR", (mApp.string() + "/").c_str(), 1);
    // The variable now ends in a slash, whereas the set-up gives the folder without one. Both
    // forms must lead to the same file.
    NodeRef<QVTSourceWindow> slash(new QVTSourceWindow(nullptr, mModel));
    EXPECT_EQ(slash->GetProportionsList(), (List{{4, 3}, {5, 4}, {16, 9}}));
}

} // namespace
} // namespace tdtest
