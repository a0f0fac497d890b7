// The cue-point view in a toolkit window over the model and the engine's
// cue-point editor: its layout, the following of the preview time, the
// selection, editing through undoable commands, and cue-point files.
#include <cstdlib>

#include "CuePointFixture.h"
#include "../../tests/PreviewFixture.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"
#include "QDR/Station.h"
#include "qelui/testing/UIDriver.h"
#include "tunedeck/CuePointsView.h"
#include "tunedeck/EditableStaticText.h"
#include "tunedeck/Messages.h"

namespace tdtest {
namespace {

using qelui::controls::UI_MultiColumnTree;
using qelui::controls::UI_PictureButton;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using Strings = std::vector<std::string>;

// The values are separate bits, used both as a box's button set and as a queued answer: kYes | kNo
// is 0x50.
constexpr uint32_t kYes = 0x10, kNo = 0x40, kOK = 0x1;

// The cue times the view broadcasts, in milliseconds.
class CueTimeRecorder : public QDR::Listener {
public:
    // Matches has to come first, as it is what makes the downcast valid. Messages of other kinds
    // on the station are ignored.
    void HandleMessage(const QDR::Message& message) override
    {
        if (QVT::CuePointTimeChanged::Matches(message))
            times.push_back(static_cast<const QVT::CuePointTimeChanged&>(message).GetTime().GetTicks() /
                            (qelmediatypes::kTicksPerSecond / 1000));
    }
    // In order of arrival and never cleared, so a test that compares the whole vector also proves
    // that no further broadcast was made.
    std::vector<int64_t> times;
};

class CueView : public CuePointTest {
protected:
    void SetUp() override
    {
        CuePointTest::SetUp();
        // A failed ASSERT in the base returns only from the base's SetUp, so the derived set-up
        // has to look for it before it uses the model.
        if (HasFatalFailure())
            return;
        mWindow = std::make_unique<Window>(800, 600);
        // Listening starts before Open, so a broadcast made while the view is being built would be
        // recorded too.
        QDR::StationUtils::AddListener(mModel->GetStationID(), &mTimes);
    }
    void TearDown() override
    {
        // Has to run before the base's TearDown, which resets the model that supplies the station
        // ID.
        if (mModel)
            QDR::StationUtils::RemoveListener(mModel->GetStationID(), &mTimes);
        // The view stays null in tests that never call Open. Otherwise it leaves the window while
        // the window still exists, and both are dealt with before the base lets go of the model
        // and the module resources.
        if (mView != nullptr)
            mWindow->window->ChildRemove(mView);
        mWindow.reset();
        CuePointTest::TearDown();
    }
    // Places the view at the window's origin in the size it gave itself, so view and window
    // coordinates agree. Seed and SetCurrentTime come before this call in the tests. Call it once
    // per test, since TearDown removes only the view that mView points to.
    QVTUI::CuePointsView& Open()
    {
        mView = new QVTUI::CuePointsView(mWindow->window->UI_GetDrawSupplier(), mModel);
        const qelui::ui::Rect r = mView->UI_GetLocalRectF();
        mWindow->Add(mView, {0, 0, r.width, r.height});
        return *mView;
    }
    UI_MultiColumnTree& List() { return UIDriver::FindAs<UI_MultiColumnTree>(*mView, "CuePointsList"); }
    UI_MultiColumnTree& Params() { return UIDriver::FindAs<UI_MultiColumnTree>(*mView, "ParameterList"); }
    // The parameter rows' cells are editable texts across the whole row,
    // which take a click themselves: the row is selected as a click on the
    // list's own part of a row selects it.
    void SelectParam(size_t index) { Params().SelectRow(Params().GetRow(index).get(), true, false, true); }
    UI_PictureButton& Button(const char* id) { return UIDriver::FindAs<UI_PictureButton>(*mView, id); }
    bool Enabled(const char* id) { return !Button(id).IsDisabled(); }
    // The click is sent whether or not the button is enabled, so a test can also show that a
    // disabled button does nothing.
    void Press(const char* id) { UIDriver::Click(*mView, id); }
    void Preview(TickTime time)
    {
        // Stands in for a moving preview: the view learns the time only from this message on the
        // model's station. The time includes the offset, so with a current time of 10 s a preview
        // of 12 s means the cue time 2 s.
        QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::PreviewTimeChanged(time));
    }
    // The control in a cell of a row.
    template <class T>
    T& Cell(UI_MultiColumnTree& list, size_t row, size_t column)
    {
        // The control is the first child of the cell's view. A missing cell or a control of
        // another type ends in the exception, which fails the test with a message instead of
        // following a null pointer; ASSERT cannot be used in a function that returns a reference.
        qelui::ui::UI_Node* cell = list.GetRow(row)->GetCellView(column);
        T* control = cell != nullptr ? dynamic_cast<T*>(cell->UI_GetChild(0)) : nullptr;
        if (control == nullptr)
            throw std::runtime_error("no such cell control");
        return *control;
    }
    UTF16String Text(UI_MultiColumnTree& list, size_t row, size_t column)
    {
        return Cell<QVTUI::EditableStaticText>(list, row, column).GetValue();
    }
    // Types into a cell's editable text and presses Return.
    void TypeInto(UI_MultiColumnTree& list, size_t row, size_t column, const UTF16String& text)
    {
        auto& cell = Cell<QVTUI::EditableStaticText>(list, row, column);
        UIDriver::ClickAt(cell, {3, 3});
        // The field is looked up after the click because the click is what starts the edit and
        // puts a text field into the cell.
        auto* field = dynamic_cast<qelui::controls::UI_TextEdit*>(cell.UI_GetChild(0));
        ASSERT_TRUE(field);
        // With the old text selected, the typed text replaces it instead of being added to it.
        // This is also how an empty string comes to clear a name.
        field->SelectAll();
        field->UserType(text);
        field->UserCommit();
        UIDriver::Settle();
    }
    // Reads the texts on screen, so times carry the offset and rows stand in the view's order.
    // Describe reads the editor instead: the same cue point is "a@00:00:01.000" here and "a@1000"
    // there.
    Strings Shown()
    {
        Strings out;
        for (size_t i = 0; i < List().CountRows(); ++i)
            out.push_back(Narrow(Text(List(), i, 0)) + "@" + Narrow(Text(List(), i, 1)));
        return out;
    }
    // Keeps the order of the log. Entries add up over a test, so an index counts from the first
    // box or dialog shown and not from the last press.
    std::vector<LogEntry> Logged(LogEntry::Kind kind)
    {
        std::vector<LogEntry> out;
        for (const auto& e : UIDriver::GetLog())
            if (e.kind == kind)
                out.push_back(e);
        return out;
    }
    // Counts commands, including those that change nothing, such as a refused time or an
    // unreadable import.
    size_t Deeds() { return mModel->GetUndoer()->size(); }

    std::unique_ptr<Window> mWindow;
    QVTUI::CuePointsView* mView = nullptr;
    CueTimeRecorder mTimes;
};

// ---- layout ------------------------------------------------------------------------------------------------

TEST_F(CueView, LayoutPassesTheToolkitSchema)
{
    // Skips instead of failing where the build found no xmllint.
    if (std::string(QVT_XMLLINT).empty())
        GTEST_SKIP() << "xmllint is not installed";
    const std::string command = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                                QVT_CUEPOINTS_LAYOUT + "' 2>/dev/null";
    // Any status but 0 fails, whether the layout breaks the schema or the command could not run.
    // The tool's own messages are thrown away, so run the command by hand to see them.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(CueView, BuiltFromItsLayout)
{
    auto& view = Open();
    EXPECT_EQ(view.UI_GetLocalRectF(), (qelui::ui::Rect{0, 0, 350, 265}));
    EXPECT_EQ(view.GetTopSectionHeight(), 120.0f);
    qelui::ui::UI_Node* root = view.UI_GetChild(0);
    ASSERT_TRUE(root);
    // The view is 350 by 265, so the root leaves margins of 15 on both sides, 5 above and 10
    // below.
    EXPECT_EQ(root->UI_GetLocalRectF(), (qelui::ui::Rect{15, 5, 320, 250}));
    EXPECT_EQ(root->UI_GetLayoutBinding(), 12u);
    struct Node {
        const char* id;
        qelui::ui::Rect frame;
        uint32_t binding;
        const char16_t* tooltip;
    };
    // Frames are relative to the parent block. In the upper block the list ends at 25 + 95 = 120,
    // the block's height; the lower block starts 10 below that and ends at 130 + 120 = 250, the
    // root's height.
    const std::vector<Node> nodes = {
        {"CuePointBlock", {0, 0, 320, 120}, 14, u""},
        {"AddCuePointBtn", {0, 0, 20, 20}, 0, u"Add Cue Point"},
        {"RemoveCuePointBtn", {22, 0, 20, 20}, 0, u"Delete Cue Point"},
        {"OpenCuePointFile", {47, 0, 20, 20}, 0, u"Import Cue Points"},
        {"SaveCuePointFile", {69, 0, 20, 20}, 0, u"Save Cue Points"},
        {"CuePointsList", {0, 25, 320, 95}, 12, u""},
        {"ParameterBlock", {0, 130, 320, 120}, 15, u""},
        {"AddCuePointParamBtn", {0, 0, 20, 20}, 0, u"Add Name-Value Pair"},
        {"RemoveCuePointParamBtn", {22, 0, 20, 19}, 0, u"Delete Name-Value Pair"},
        {"ParameterList", {0, 25, 320, 95}, 12, u""},
    };
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.id);
        qelui::ui::UI_Node* node = UIDriver::Find(view, n.id);
        ASSERT_TRUE(node);
        EXPECT_EQ(node->UI_GetLocalRectF(), n.frame);
        EXPECT_EQ(node->UI_GetLayoutBinding(), n.binding);
        EXPECT_EQ(node->UI_GetToolTip(), n.tooltip);
        // Blocks and lists fail the cast and skip the button checks.
        if (auto* button = dynamic_cast<UI_PictureButton*>(node)) {
            EXPECT_TRUE(button->GetBorderAlwaysDrawn());
            EXPECT_EQ(button->GetCornerRadius(), 3.0f);
            EXPECT_EQ(button->GetOuterStrokeSize(), 1.0f);
            EXPECT_EQ(button->GetInnerStrokeSize(), 2.0f);
            EXPECT_TRUE(button->GetSpringBack());
            EXPECT_FALSE(button->GetNotifyOnPress());
            EXPECT_FALSE(button->UI_WantsKeyboardFocus());
            // Each button's picture comes from the library's resources.
            auto picture = button->RequestPicture();
            ASSERT_TRUE(picture);
            EXPECT_EQ(picture->GetWidth(), 16);
        }
    }
    auto* header = List().GetHeaderRow();
    ASSERT_TRUE(header);
    ASSERT_EQ(header->CountColumns(), 3u);
    EXPECT_EQ(header->GetColumnTitle(0), u"Cue Point Name");
    EXPECT_EQ(header->GetColumnTitle(1), u"Time");
    EXPECT_EQ(header->GetColumnTitle(2), u"Type");
    EXPECT_FALSE(header->GetShowSortIndicator());
    EXPECT_EQ(List().GetGridLines(), qelui::controls::kTreeHorizontalGridLines);
    ASSERT_EQ(Params().GetHeaderRow()->CountColumns(), 2u);
    EXPECT_EQ(Params().GetHeaderRow()->GetColumnTitle(0), u"Parameter Names for: ");
    EXPECT_EQ(Params().GetHeaderRow()->GetColumnTitle(1), u"Value");
    // From the view's rectangle once placed (right edge 350).
    EXPECT_EQ(header->GetColumnWidth(0), 130.0f);
    // The 320 inside the margins is split three to two: 192 for the names and 128 for the values.
    EXPECT_EQ(Params().GetHeaderRow()->GetColumnWidth(0), 192.0f);
    EXPECT_EQ(Params().GetHeaderRow()->GetColumnWidth(1), 128.0f);

    // The initial state without cue points.
    EXPECT_EQ(view.GetSelectedIndex(), -1);
    EXPECT_TRUE(Enabled("AddCuePointBtn"));
    EXPECT_TRUE(Enabled("OpenCuePointFile"));
    // Saving needs at least one cue point, removing or adding a parameter needs a selected cue
    // point, and removing a parameter needs a selected parameter as well.
    for (const char* id : {"SaveCuePointFile", "RemoveCuePointBtn", "AddCuePointParamBtn", "RemoveCuePointParamBtn"})
        EXPECT_FALSE(Enabled(id)) << id;
}

// The columns share the right edge less 30 for the margins. At 300 that is 270: time and type keep
// 70 and 120, the name gets the remaining 80, and the parameter columns take 60 and 40 percent,
// 162 and 108.
TEST_F(CueView, ColumnWidthsFollowTheRightEdge)
{
    auto& view = Open();
    view.UI_SizeChanged({0, 0, 300, 265});
    auto* cues = List().GetHeaderRow();
    auto* params = Params().GetHeaderRow();
    EXPECT_EQ(cues->GetColumnWidth(0), 80.0f);
    EXPECT_EQ(cues->GetColumnWidth(1), 70.0f);
    EXPECT_EQ(cues->GetColumnWidth(2), 120.0f);
    EXPECT_EQ(params->GetColumnWidth(0), 162.0f);
    EXPECT_EQ(params->GetColumnWidth(1), 108.0f);
    // A right edge of 29 is less than the margins, and the share would be negative. The widths of
    // the previous size stay.
    view.UI_SizeChanged({0, 0, 29, 265});
    EXPECT_EQ(cues->GetColumnWidth(0), 80.0f);
    EXPECT_EQ(params->GetColumnWidth(0), 162.0f);
}

TEST_F(CueView, ButtonImageNames)
{
    struct Case {
        const char* base;
        uint32_t flags;
        int32_t iconType;
        const char* name;
    };
    // The table fixes the suffixes: flags 2 and 3 give _R, while 0, 1 and 6 give _N, so bit 2
    // selects _R unless bit 4 is set too, and bit 1 has no effect. Icon type 1 adds _D; types 0
    // and 2 add nothing.
    const std::vector<Case> cases = {
        {"P_Plus_Sm", 2, 1, "P_Plus_Sm_R_D"}, {"P_Plus_Sm", 6, 1, "P_Plus_Sm_N_D"},
        {"P_Plus_Sm", 0, 0, "P_Plus_Sm_N"},   {"P_Minus_Sm", 2, 0, "P_Minus_Sm_R"},
        {"P_Save_Sm", 1, 2, "P_Save_Sm_N"},   {"P_ImportPreset_Sm", 3, 1, "P_ImportPreset_Sm_R_D"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QVTUI::CuePointsView::ButtonImageName(c.base, c.flags, c.iconType), c.name);
}

TEST_F(CueView, NeedsADrawSupplierAndAnEditor)
{
    EXPECT_ANY_THROW(QVTUI::CuePointsView(nullptr, mModel));
    // Clears only the encoder's reference. The fixture still holds the editor, but the model's
    // encoder now returns null, and the constructor has to refuse that.
    mCueFactory->encoder->editor = nullptr;
    EXPECT_THROW(QVTUI::CuePointsView(mWindow->window->UI_GetDrawSupplier(), mModel), QDR::NullInterfaceException);
}

// The toolkit's rendering of the view with three cue points: each node of
// the layout at its archived place (plus the view's margins of 15 and 5),
// seen by corner samples of the toolkit's flat look: picture buttons paint a
// 0.8 grey face under their transparent picture corners (0.88 while
// disabled, as the remove and parameter buttons are with no cue point
// chosen), trees a 0.85 header strip, and the window background shows
// between them.
TEST_F(CueView, RenderedNodesAtTheirArchivedPlaces)
{
    // Cue points are needed for the save button to be drawn enabled, and none is selected, which
    // keeps the remove and parameter buttons disabled.
    Seed({Cue(u"a", 1000), Cue(u"b", 2000), Cue(u"c", 3000)});
    auto& view = Open();
    // At scale 1 a pixel is one layout unit, so the samples below use layout coordinates directly.
    const auto image = qelui::render::RenderToImage(view, 1.0f);
    const paintrig::Color bg = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
    const RGB background{int(std::lround(bg.red * 255)), int(std::lround(bg.green * 255)),
                         int(std::lround(bg.blue * 255))};
    // The greys times 255: 0.8 gives 204, 0.88 gives 224.4 and so 224, 0.85 gives 216.75 and so
    // 217.
    const RGB face{204, 204, 204}, disabledFace{224, 224, 224}, header{217, 217, 217};
    struct Node {
        const char* id;
        int32_t left, top, width, height;
        RGB inside;
    };
    // Places are summed over the parents: the parameter list lies at 15 + 0 + 0 = 15 from the left
    // and 5 + 130 + 25 = 160 from the top.
    const std::vector<Node> nodes = {
        {"AddCuePointBtn", 15, 5, 20, 20, face},
        {"RemoveCuePointBtn", 37, 5, 20, 20, disabledFace},
        {"OpenCuePointFile", 62, 5, 20, 20, face},
        {"SaveCuePointFile", 84, 5, 20, 20, face},
        {"CuePointsList", 15, 30, 320, 95, header},
        {"AddCuePointParamBtn", 15, 135, 20, 20, disabledFace},
        {"RemoveCuePointParamBtn", 37, 135, 20, 19, disabledFace},
        {"ParameterList", 15, 160, 320, 95, header},
    };
    for (const Node& n : nodes) {
        SCOPED_TRACE(n.id);
        // Samples both top corners; the right one is at left + width - 1, the last pixel that
        // still belongs to the node.
        for (auto [x, y] : {std::pair{n.left, n.top}, std::pair{n.left + n.width - 1, n.top}}) {
            EXPECT_TRUE(Near(PixelAt(image, x, y), n.inside, 2)) << x << "," << y << " " << PixelAt(image, x, y);
        }
        // Just left of the node lies the background (the margin or a gap).
        EXPECT_TRUE(Near(PixelAt(image, n.left - 1, n.top + 1), background, 2))
            << PixelAt(image, n.left - 1, n.top + 1);
    }
    // Between the two rows of buttons and their lists, the background.
    EXPECT_TRUE(Near(PixelAt(image, 120, 15), background, 2));
    // The cue list ends at 30 + 95 = 125 and the parameter buttons start at 135, so y = 127 lies
    // in the gap.
    EXPECT_TRUE(Near(PixelAt(image, 120, 127), background, 2));
}

// ---- the preview time and the selection --------------------------------------------------------------------

TEST_F(CueView, AddButtonFollowsThePreviewMillisecond)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 3000)});
    Open();
    EXPECT_EQ(Shown(), (Strings{"a@00:00:01.000", "b@00:00:03.000"}));
    struct Case {
        double seconds;
        bool enabled;
    };
    // Two cue points may not share a millisecond. 3.0004 s still falls into b's 3000 and turns the
    // button off, 3.0016 s is past it. The cases alternate so that each message has to change the
    // state.
    for (const Case& c : std::vector<Case>{{3.0004, false}, {3.0016, true}, {1.0, false}, {2.0, true}}) {
        Preview(Seconds(c.seconds));
        EXPECT_EQ(Enabled("AddCuePointBtn"), c.enabled) << c.seconds;
    }
}

TEST_F(CueView, SelectionBroadcastsTheCueTime)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 3000, 1, {{u"k", u"v"}})});
    // The current time acts as the offset of shown and preview times; cue points themselves are
    // stored without it.
    mModel->SetCurrentTime(Seconds(10));
    auto& view = Open();
    Preview(Seconds(12));
    ASSERT_TRUE(Enabled("AddCuePointBtn"));
    UIDriver::ClickRow(List(), 1);
    EXPECT_EQ(view.GetSelectedIndex(), 1);
    // The broadcast time is the stored 3000, without the offset, though the row shows 13 s.
    EXPECT_EQ(mTimes.times, (std::vector<int64_t>{3000}));
    // No preview message was sent by the test: selecting b is enough, because its millisecond is
    // taken.
    EXPECT_FALSE(Enabled("AddCuePointBtn"));
    EXPECT_TRUE(Enabled("RemoveCuePointBtn"));
    EXPECT_TRUE(Enabled("AddCuePointParamBtn"));
    EXPECT_FALSE(Enabled("RemoveCuePointParamBtn"));
    EXPECT_EQ(Params().GetHeaderRow()->GetColumnTitle(0), u"Parameter Names for: \"b\"");
    ASSERT_EQ(Params().CountRows(), 1u);
    EXPECT_EQ(Text(Params(), 0, 0), u"k");
    EXPECT_EQ(Text(Params(), 0, 1), u"v");
    // Shown times carry the offset.
    EXPECT_EQ(Text(List(), 1, 1), u"00:00:13.000");
    SelectParam(0);
    EXPECT_TRUE(Enabled("RemoveCuePointParamBtn"));

    // The preview at the first cue point's millisecond: clearing the
    // selection leaves the add button off.
    Preview(Seconds(11));
    // 11 s less the offset of 10 s is 1000 ms, where a already lies, so the add button must stay
    // off even with nothing selected.
    UIDriver::ClickEmptySpace(List());
    EXPECT_EQ(view.GetSelectedIndex(), -1);
    EXPECT_FALSE(Enabled("AddCuePointBtn"));
    EXPECT_FALSE(Enabled("RemoveCuePointBtn"));
    EXPECT_FALSE(Enabled("RemoveCuePointParamBtn"));
    EXPECT_EQ(Params().GetHeaderRow()->GetColumnTitle(0), u"Parameter Names for: ");
    EXPECT_EQ(Params().CountRows(), 0u);
}

// ---- editing -----------------------------------------------------------------------------------------------

TEST_F(CueView, AddInsertsInTimeOrderAndSelects)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 3000)});
    auto& view = Open();
    // 2 s lies between the seeds at 1 s and 3 s, so the new cue point belongs at index 1.
    Preview(Seconds(2));
    Press("AddCuePointBtn");
    EXPECT_EQ(Shown(), (Strings{"a@00:00:01.000", "Cue Point@00:00:02.000", "b@00:00:03.000"}));
    EXPECT_EQ(view.GetSelectedIndex(), 1);
    EXPECT_TRUE(List().GetRow(1)->IsSelected());
    // The new cue point now holds the preview's millisecond.
    EXPECT_FALSE(Enabled("AddCuePointBtn"));
    EXPECT_TRUE(Enabled("SaveCuePointFile"));
    EXPECT_EQ(Deeds(), 1u);
    // The view's copy carries the editor's ID.
    const auto editor = mEditor->GetCuePoints();
    ASSERT_EQ(editor.size(), 3u);
    EXPECT_EQ(view.GetCuePoints()[1].id, editor[1].id);
    EXPECT_EQ(view.GetCuePoints()[1].type, 0u);
    // A second add at once is impossible: the button is off.
    Press("AddCuePointBtn");
    EXPECT_EQ(mEditor->GetCuePoints().size(), 3u);
}

TEST_F(CueView, TimeEditOutOfOrderSortsAtTheNextAdd)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 2000), Cue(u"c", 3000)});
    auto& view = Open();
    // Moves b behind c in time. The view leaves the row where it was and only notes that a sort is
    // due, while the editor's list is in time order at once.
    TypeInto(List(), 1, 1, u"00:00:04.000");
    EXPECT_TRUE(view.NeedsSort());
    EXPECT_EQ(Shown(), (Strings{"a@00:00:01.000", "b@00:00:04.000", "c@00:00:03.000"}));
    EXPECT_EQ(mTimes.times, (std::vector<int64_t>{4000}));
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@1000", "c@3000", "b@4000"}));
    Preview(Seconds(5));
    // Finding the new row's place by time needs sorted rows, so the pending sort is done first.
    // That moves b behind c, and the new cue point follows at index 3.
    Press("AddCuePointBtn");
    EXPECT_FALSE(view.NeedsSort());
    EXPECT_EQ(Shown(), (Strings{"a@00:00:01.000", "c@00:00:03.000", "b@00:00:04.000", "Cue Point@00:00:05.000"}));
    EXPECT_EQ(view.GetSelectedIndex(), 3);
}

// Typed times outside [offset, offset + R] or unreadable restore the old
// text and still post an update that changes nothing.
TEST_F(CueView, RejectedTimesRestoreTheOldText)
{
    Seed({Cue(u"a", 1000)});
    mModel->SetCurrentTime(Seconds(10));
    // Taken from the media, so the limits below follow the clip's length instead of a fixed
    // number.
    const TickTime range = mModel->GetCurrentMedia().mStoredOut - mModel->GetCurrentMedia().mStoredIn;
    const int64_t rangeMs = range.GetTicks() / (qelmediatypes::kTicksPerSecond / 1000);
    const UTF16String past = QDR::Timecode::TimeToString(
        Seconds(10) + range + Ms(1), qelmediatypes::kFrameRate_Video1000, qelmediatypes::kTimeDisplay_Milliseconds);
    Open();
    // 09.999 is 1 ms before the offset and would give a negative cue time, past is 1 ms beyond the
    // end, and the last cannot be read as a time.
    for (const UTF16String& typed : {UTF16String(u"00:00:09.999"), past, UTF16String(u"soon")}) {
        SCOPED_TRACE(Narrow(typed));
        const size_t deeds = Deeds();
        TypeInto(List(), 0, 1, typed);
        EXPECT_EQ(Text(List(), 0, 1), u"00:00:11.000");
        // Each refusal adds exactly one command, although the editor's cue point stays at 1000.
        EXPECT_EQ(Deeds(), deeds + 1);
        EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@1000"}));
    }
    // A refused time must not be broadcast either, or listeners would follow a change that never
    // took place.
    EXPECT_TRUE(mTimes.times.empty());
    // The range's own end is accepted.
    TypeInto(List(), 0, 1,
             QDR::Timecode::TimeToString(Seconds(10) + range, qelmediatypes::kFrameRate_Video1000,
                                         qelmediatypes::kTimeDisplay_Milliseconds));
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@" + std::to_string(rangeMs)}));
}

TEST_F(CueView, NameAndTypeEdits)
{
    Seed({Cue(u"a", 1000)});
    Open();
    // An empty name is refused like a bad time: the old text returns and a command is posted all
    // the same.
    TypeInto(List(), 0, 0, u"");
    EXPECT_EQ(Text(List(), 0, 0), u"a");
    EXPECT_EQ(Deeds(), 1u);
    TypeInto(List(), 0, 0, u"renamed");
    auto& type = Cell<qelui::controls::UI_Popup>(List(), 0, 2);
    // The item's index is the stored type, so Event is 0 and Navigation is 1. Reordering the items
    // would change the meaning of saved types.
    ASSERT_EQ(type.Size(), 2u);
    EXPECT_EQ(type.GetItems()[0].text, u"Event");
    EXPECT_EQ(type.GetItems()[1].text, u"Navigation");
    EXPECT_EQ(type.GetValue(), 0);
    type.UserSelect(1);
    UIDriver::Settle();
    const auto now = mEditor->GetCuePoints();
    ASSERT_EQ(now.size(), 1u);
    EXPECT_EQ(now[0].name, u"renamed");
    EXPECT_EQ(now[0].type, 1u);
    // The refused empty name, the renaming and the type change.
    EXPECT_EQ(Deeds(), 3u);
    CancelDialog();
    EXPECT_EQ(mEditor->GetCuePoints()[0].name, u"a");
    EXPECT_EQ(mEditor->GetCuePoints()[0].type, 0u);
}

TEST_F(CueView, RemoveReselects)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 2000), Cue(u"c", 3000)});
    auto& view = Open();
    // No in the warning changes and posts nothing.
    UIDriver::ClickRow(List(), 2);
    // No answer is queued, and the press then has the effect of No, which is also the box's
    // default button.
    Press("RemoveCuePointBtn");
    EXPECT_EQ(List().CountRows(), 3u);
    EXPECT_EQ(Deeds(), 0u);
    auto boxes = Logged(LogEntry::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Warning");
    EXPECT_EQ(boxes[0].buttons, kYes | kNo);
    EXPECT_EQ(boxes[0].defaultButton, kNo);
    EXPECT_EQ(boxes[0].icon, 2);
    ASSERT_FALSE(boxes[0].texts.empty());
    EXPECT_EQ(boxes[0].texts[0], u"Are you sure you want to delete this cue point? This action is not undoable.");

    // The last one: the new last row is selected.
    UIDriver::QueueMessageBoxAnswer(kYes);
    Press("RemoveCuePointBtn");
    EXPECT_EQ(Shown(), (Strings{"a@00:00:01.000", "b@00:00:02.000"}));
    // Index 2 no longer exists after the removal, so the selection falls back to the new last row.
    EXPECT_EQ(view.GetSelectedIndex(), 1);
    EXPECT_TRUE(List().GetRow(1)->IsSelected());
    // The first: the row at the same index.
    UIDriver::ClickRow(List(), 0);
    UIDriver::QueueMessageBoxAnswer(kYes);
    Press("RemoveCuePointBtn");
    EXPECT_EQ(Shown(), (Strings{"b@00:00:02.000"}));
    EXPECT_EQ(view.GetSelectedIndex(), 0);
    EXPECT_TRUE(Enabled("SaveCuePointFile"));
    // The only one: nothing selected, save off.
    UIDriver::QueueMessageBoxAnswer(kYes);
    // Needs no click first, since the removal before it left this row selected.
    Press("RemoveCuePointBtn");
    EXPECT_EQ(List().CountRows(), 0u);
    EXPECT_EQ(view.GetSelectedIndex(), -1);
    EXPECT_FALSE(Enabled("SaveCuePointFile"));
    EXPECT_FALSE(Enabled("RemoveCuePointBtn"));
    EXPECT_TRUE(mEditor->GetCuePoints().empty());
    // One command per confirmed removal; the declined one posted none.
    EXPECT_EQ(Deeds(), 3u);
    // Cancel brings all three back.
    CancelDialog();
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@1000", "b@2000", "c@3000"}));
}

TEST_F(CueView, Parameters)
{
    Seed({Cue(u"a", 1000)});
    auto& view = Open();
    UIDriver::ClickRow(List(), 0);
    // Each press appends a pair numbered by the count of rows already there, starting at 0.
    for (int i = 0; i < 3; ++i)
        Press("AddCuePointParamBtn");
    auto names = [&] {
        Strings out;
        for (size_t i = 0; i < Params().CountRows(); ++i)
            out.push_back(Narrow(Text(Params(), i, 0)) + "=" + Narrow(Text(Params(), i, 1)));
        return out;
    };
    EXPECT_EQ(names(), (Strings{"Name_0=Value_0", "Name_1=Value_1", "Name_2=Value_2"}));

    // No changes nothing.
    SelectParam(1);
    // Again no answer is queued, so this press counts as No.
    Press("RemoveCuePointParamBtn");
    EXPECT_EQ(Params().CountRows(), 3u);
    // Taken after the declined press, so the one further deed below belongs to the confirmed
    // removal alone.
    const size_t deeds = Deeds();
    UIDriver::QueueMessageBoxAnswer(kYes);
    Press("RemoveCuePointParamBtn");
    EXPECT_EQ(names(), (Strings{"Name_0=Value_0", "Name_2=Value_2"}));
    EXPECT_EQ(Deeds(), deeds + 1);
    EXPECT_TRUE(Params().GetRow(1)->IsSelected());
    auto boxes = Logged(LogEntry::Kind::MessageBox);
    // The declined box and the confirmed one.
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].texts.at(0), u"Are you sure you want to delete this parameter? This action is not undoable.");
    Press("AddCuePointParamBtn");
    // The number is the row count and not the next free number: with two rows left the new pair is
    // Name_2 again. Equal names are allowed, so a parameter cannot be identified by its name.
    EXPECT_EQ(names(), (Strings{"Name_0=Value_0", "Name_2=Value_2", "Name_2=Value_2"}));

    TypeInto(Params(), 0, 1, u"typed");
    const auto parameters = mEditor->GetCuePoints().at(0).parameters;
    ASSERT_EQ(parameters.size(), 3u);
    EXPECT_EQ(parameters[0], (std::pair<UTF16String, UTF16String>{u"Name_0", u"typed"}));
    // The view keeps its own copy, which has to match the editor after an edit, including the
    // order of the pairs.
    EXPECT_EQ(view.GetCuePoints()[0].parameters, parameters);
}

// ---- files -------------------------------------------------------------------------------------------------

TEST_F(CueView, CancelledDialogsChangeNothing)
{
    Seed({Cue(u"a", 1000)});
    Open();
    // Answers are queued before the press because the dialog is answered while the press runs. 0
    // stands for a cancelled dialog, 1 with a path for a chosen file.
    UIDriver::QueueFileDialogAnswer(0);
    Press("OpenCuePointFile");
    UIDriver::QueueFileDialogAnswer(0);
    Press("SaveCuePointFile");
    EXPECT_EQ(Deeds(), 0u);
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@1000"}));
    auto dialogs = Logged(LogEntry::Kind::FileDialog);
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].title, u"Load Cue Points File");
    EXPECT_EQ(dialogs[0].flags, 4u);
    EXPECT_EQ(dialogs[1].title, u"Save Cue Points File");
    EXPECT_EQ(dialogs[1].flags, 14u);
    // Loading and saving offer the same single file type.
    for (const auto& d : dialogs) {
        ASSERT_EQ(d.filters.size(), 1u);
        EXPECT_EQ(d.filters[0].description, u"Cue Point Files (*.xml)");
        EXPECT_EQ(d.filters[0].extensions, u"xml");
        EXPECT_EQ(d.filters[0].defaultExtension, u"xml");
    }
    EXPECT_TRUE(Logged(LogEntry::Kind::MessageBox).empty());
}

TEST_F(CueView, ImportDropsCuePointsPastTheEnd)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 2000)});
    auto& view = Open();
    // Selects a row first, so the checks below can show that an import clears the selection and
    // turns off the buttons that depend on it.
    UIDriver::ClickRow(List(), 0);
    // The clip lasts 12 s, so the last two entries lie past its end. Both are dropped, yet only
    // one warning is shown.
    WriteCueFile(mHome / "five.xml", {{500, "p"}, {1500, "q"}, {2500, "r"}, {60000, "far"}, {70000, "farther"}});
    UIDriver::QueueFileDialogAnswer(1, {PathOf("five.xml")});
    Press("OpenCuePointFile");
    // The import replaces the list and does not merge with it: a and b are gone.
    EXPECT_EQ(Shown(), (Strings{"p@00:00:00.500", "q@00:00:01.500", "r@00:00:02.500"}));
    EXPECT_EQ(view.GetSelectedIndex(), -1);
    EXPECT_FALSE(Enabled("RemoveCuePointBtn"));
    EXPECT_FALSE(Enabled("AddCuePointParamBtn"));
    EXPECT_TRUE(Enabled("SaveCuePointFile"));
    auto boxes = Logged(LogEntry::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Warning");
    EXPECT_EQ(boxes[0].buttons, kOK);
    EXPECT_EQ(boxes[0].icon, 2);
    EXPECT_EQ(boxes[0].texts.at(0), u"Some loaded cue points were discarded because they are at invalid times for a "
                                    u"clip of this duration.");
    // The whole import is one command, whatever the number of cue points, and undoing it brings
    // back the replaced list.
    EXPECT_EQ(Deeds(), 1u);
    CancelDialog();
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@1000", "b@2000"}));
}

TEST_F(CueView, ImportOfAnInvalidFileStillPosts)
{
    Seed({Cue(u"a", 1000)});
    Open();
    std::ofstream(mHome / "bad.xml") << "not a cue-point file";
    UIDriver::QueueFileDialogAnswer(1, {PathOf("bad.xml")});
    Press("OpenCuePointFile");
    auto boxes = Logged(LogEntry::Kind::MessageBox);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].texts.at(0), u"The xml cue point file could not be loaded because it is invalid.");
    // The command is posted even though the load failed. It must leave the list alone both when
    // done and when undone, which the checks after it show.
    EXPECT_EQ(Deeds(), 1u);
    EXPECT_EQ(Shown(), (Strings{"a@00:00:01.000"}));
    CancelDialog();
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (Strings{"a@1000"}));
}

TEST_F(CueView, ImportIntoAnEmptyListEnablesSave)
{
    Open();
    // Makes sure the button starts off, or the later check would prove nothing.
    ASSERT_FALSE(Enabled("SaveCuePointFile"));
    WriteCueFile(mHome / "one.xml", {{1200, "x"}});
    UIDriver::QueueFileDialogAnswer(1, {PathOf("one.xml")});
    Press("OpenCuePointFile");
    EXPECT_TRUE(Enabled("SaveCuePointFile"));
    // 1200 ms lies within the clip, so nothing is dropped and no warning appears.
    EXPECT_TRUE(Logged(LogEntry::Kind::MessageBox).empty());
    EXPECT_EQ(Shown(), (Strings{"x@00:00:01.200"}));
}

// The save writes the editor's cue points, also an edit the view has not
// sorted yet; the file loads back equal and nothing is posted for it.
TEST_F(CueView, SaveWritesTheEditorsCuePoints)
{
    Seed({Cue(u"a", 1000), Cue(u"b", 2000), Cue(u"c", 3000)});
    auto& view = Open();
    // Moves the first row behind the others in time, which leaves the view's rows out of order for
    // the save.
    TypeInto(List(), 0, 1, u"00:00:05.000");
    ASSERT_TRUE(view.NeedsSort());
    const size_t deeds = Deeds();
    UIDriver::QueueFileDialogAnswer(1, {PathOf("saved.xml")});
    Press("SaveCuePointFile");
    // Saving changes no cue point, so there is nothing to undo.
    EXPECT_EQ(Deeds(), deeds);
    // The save does not carry out the pending sort, as it takes the cue points from the editor and
    // not from the view's rows.
    EXPECT_TRUE(view.NeedsSort());
    TranscodeCore::CuePointList loaded;
    // A fresh editor reads the file, so the result can come only from what was written and not
    // from the state of mEditor.
    auto reader = QDR::CreateClassInstanceRef<TranscodeCore::ICuePointEditor>(TranscodeCore::kCuePointEditorClassID);
    ASSERT_EQ(reader->LoadCuePointsFromFile(PathOf("saved.xml"), loaded, false), 0);
    // Sorting by the cue points' own order keeps the test from depending on the order of entries
    // in the file.
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ(Describe(loaded), (Strings{"b@2000", "c@3000", "a@5000"}));
}

} // namespace
} // namespace tdtest
