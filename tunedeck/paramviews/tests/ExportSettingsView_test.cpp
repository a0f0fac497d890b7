// The "Export Settings" box: which controls the mask makes, where the
// layout puts them, the preferred height, opening and closing, a layout
// while hidden, and the preset buttons' pictures.
#include "ExportSettingsFixture.h"

namespace tdtest {
namespace {

using qelui::ui::Rect;

class ExportSettingsLayout : public ExportSettingsTest {};

std::pair<float, float> Span(QVT::QVTPopUpWindow& popup)
{
    const QVT::QVTRect r = popup.GetBounds();
    return {r.left, r.right};
}

// Only the format and preset rows: title, rows at 42 and 72, height 102;
// no other control exists.
TEST_F(ExportSettingsLayout, FormatAndPresetRowsOnly)
{
    auto& view = Build(esbits::kFormat | esbits::kPreset);
    EXPECT_EQ(view.GetTitle(), u"Export Settings");
    EXPECT_FLOAT_EQ(view.GetPreferredHeight(), 102);
    EXPECT_EQ(Frame("FormatLabel"), (Rect{30, 42, 105, 20}));
    EXPECT_EQ(Frame("PresetLabel"), (Rect{30, 72, 105, 20}));
    EXPECT_FLOAT_EQ(Formats().GetBounds().top, 42);
    EXPECT_FLOAT_EQ(Presets().GetBounds().top, 72);
    for (const char* id :
         {"Save", "Open", "Delete", "Comments", "OutputName", "Video", "Audio", "Emulate", "MatchSequence", "Summary"})
        EXPECT_EQ(Node(id), nullptr) << id;
    EXPECT_EQ(view.GetSummary(), nullptr);
    EXPECT_FLOAT_EQ(view.GetContentTop(), 15);
}

// W = 600 with the three buttons: Delete 550, Import 528, Save 506; both
// pop-ups end at 496. The marker buttons sit under the button placed
// before them.
TEST_F(ExportSettingsLayout, PresetButtonsFromTheRight)
{
    Build(esbits::kFormat | esbits::kPreset | esbits::kSave | esbits::kImport | esbits::kDelete | esbits::kSaveMarker |
          esbits::kImportMarker);
    EXPECT_EQ(Frame("Delete"), (Rect{550, 72, 20, 20}));
    EXPECT_EQ(Frame("Open"), (Rect{528, 72, 20, 20}));
    EXPECT_EQ(Frame("Save"), (Rect{506, 72, 20, 20}));
    EXPECT_EQ(Frame("Open Marker"), (Rect{528, 102, 20, 20}));
    EXPECT_EQ(Frame("Save Marker"), (Rect{506, 102, 20, 20}));
    EXPECT_EQ(Span(Presets()), (std::pair<float, float>{145, 496}));
    EXPECT_EQ(Span(Formats()), (std::pair<float, float>{145, 496}));
}

// A long "Comments:" moves both pop-ups and the field by the same amount;
// the output label widens with them.
TEST_F(ExportSettingsLayout, LongLabelWidensTheColumn)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Comments:", 150);
    Build(esbits::kFormat | esbits::kPreset | esbits::kComments | (1ull << 31));
    // Lw = trunc(151 + 1) = 152, 47 more than 105.
    EXPECT_EQ(Span(Formats()), (std::pair<float, float>{192, 570}));
    EXPECT_EQ(Span(Presets()), (std::pair<float, float>{192, 570}));
    EXPECT_EQ(Frame("Comments"), (Rect{192, 102, 378, 20}));
    EXPECT_FLOAT_EQ(Frame("FormatLabel").width, 152);
    EXPECT_FLOAT_EQ(Frame("CommentsLabel").width, 152);
    EXPECT_FLOAT_EQ(Frame("OutputLabel").width, 152);
    EXPECT_EQ(Frame("OutputName"), (Rect{192, 132, 378, 14}));
}

// Bit 33 without bit 31 shows the output row, because every bit from 31 up
// counts; the match switch pushes the rows down by 24.
TEST_F(ExportSettingsLayout, MatchBitAloneShowsTheOutputRow)
{
    auto& view = Build(esbits::kFormat | esbits::kMatchSequence);
    ASSERT_NE(Node("OutputName"), nullptr);
    EXPECT_EQ(Node<QVT::HotTextButtonWithTruncation>("OutputName")->GetText(), u"movie.mp4");
    const float matchWidth = 17 + 3 + std::ceil(23 * 5.5f);
    EXPECT_EQ(Frame("MatchSequence"), (Rect{30, 42, matchWidth, 14}));
    EXPECT_FLOAT_EQ(Frame("FormatLabel").top, 66);
    EXPECT_EQ(Frame("OutputName"), (Rect{145, 96, 425, 14}));
    EXPECT_FLOAT_EQ(view.GetPreferredHeight(), 66 + 30 + 24);
}

// The switch row: widths from the row height (20 after a format row, 14
// for later switches), 10 apart; the device switch ends by Rt - 10.
TEST_F(ExportSettingsLayout, SwitchRow)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Open in Gadgetry", 600);
    Build(esbits::kFormat | esbits::kExportVideo | esbits::kExportAudio | esbits::kDevicePreview);
    const float video = 20 + 3 + std::ceil(12 * 5.5f), audio = 14 + 3 + std::ceil(12 * 5.5f);
    EXPECT_EQ(Frame("Video"), (Rect{30, 72, video, 14}));
    EXPECT_EQ(Frame("Audio"), (Rect{30 + video + 10, 72, audio, 14}));
    const float x = 30 + video + 10 + audio + 10;
    EXPECT_EQ(Frame("Emulate"), (Rect{x, 72, 560 - x, 14}));
}

// Closing hides every row and the summary's contents, drops the height to
// 32 and announces it; opening brings the summary back open.
TEST_F(ExportSettingsLayout, ClosingAndOpeningTheBox)
{
    auto& view = Build();
    mView->GetSummary()->SetExpanded(false);
    mMessages.messages.clear();
    UIDriver::Click(Root(), "Disclosure");
    EXPECT_FALSE(view.IsExpanded());
    EXPECT_FLOAT_EQ(view.GetPreferredHeight(), 32);
    EXPECT_EQ(mMessages.Count("ExportSettingsDisclosureStateChanged"), 1u);
    for (const char* id : {"FormatPopup", "PresetPopup", "FormatLabel", "Save", "Open", "Delete", "Comments",
                           "CommentsLabel", "OutputName", "OutputLabel", "Video", "Audio", "Emulate"})
        EXPECT_FALSE(Node(id)->UI_IsShown()) << id;
    EXPECT_FALSE(view.GetSummary()->IsExpanded());
    UIDriver::Click(Root(), "Disclosure");
    EXPECT_TRUE(view.IsExpanded());
    EXPECT_TRUE(view.GetSummary()->IsExpanded());
    EXPECT_TRUE(Node("Comments")->UI_IsShown());
    EXPECT_TRUE(Formats().GetState() & QVT::kWindowStateShown);
    EXPECT_EQ(mMessages.Count("ExportSettingsDisclosureStateChanged"), 2u);
}

// A size change while hidden is only remembered; the next show lays out
// once.
TEST_F(ExportSettingsLayout, LayoutWhileHiddenWaitsForTheShow)
{
    auto& view = Build(esbits::kFormat);
    view.UI_Show(false);
    view.UI_SetLocalRectF(Rect{0, 0, 400, 102});
    EXPECT_TRUE(view.IsLayoutPending());
    EXPECT_FLOAT_EQ(Formats().GetBounds().right, 570);
    view.UI_Show(true);
    EXPECT_FALSE(view.IsLayoutPending());
    EXPECT_FLOAT_EQ(Formats().GetBounds().right, 370);
}

// The pictures' names under the four supply states and both icon types.
TEST_F(ExportSettingsLayout, PictureNames)
{
    struct Row {
        uint32_t state;
        int32_t icon;
        const char* name;
    };
    for (const Row& row :
         {Row{0, 0, "P_Save_Sm_N"}, Row{1, 0, "P_Save_Sm_N"}, Row{2, 0, "P_Save_Sm_R"}, Row{6, 0, "P_Save_Sm_N"},
          Row{0, 1, "P_Save_Sm_N_D"}, Row{2, 1, "P_Save_Sm_R_D"}, Row{4, 1, "P_Save_Sm_N_D"}})
        EXPECT_EQ(QVTUI::ExportSettingsView::PictureName("P_Save_Sm", row.state, row.icon), row.name)
            << row.state << "," << row.icon;
}

// Every button's picture comes from the library's resources.
TEST_F(ExportSettingsLayout, ButtonsFindTheirPictures)
{
    Build();
    for (const char* id : {"Save", "Open", "Delete"}) {
        auto image = Node<qelui::controls::UI_PictureButton>(id)->RequestPicture();
        ASSERT_TRUE(image) << id;
        EXPECT_GT(image->GetWidth(), 0) << id;
    }
}

// The view's messages, the worker station's too.
TEST_F(ExportSettingsLayout, PresetListModifiedRefills)
{
    Build();
    const size_t before = Presets().GetItemCount();
    TranscodeCore::FileBasedPresetHandler handler(zereviz::utility::UTF8to16(mUserFolder.string()));
    ASSERT_GE(handler.SaveAsUserPreset(MakePreset(u"Late", *mMP4, 9), u"Late", u"", false), 0);
    mModel->RefreshPresetLists(false);
    QDR::StationUtils::BroadcastMessage(TranscodeCore::kFileBasePresetHandlerWorkerStation,
                                        TranscodeCore::PresetListModified());
    EXPECT_EQ(Presets().GetItemCount(), before + 2);
}

} // namespace
} // namespace tdtest
