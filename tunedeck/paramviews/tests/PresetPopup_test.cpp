// The preset pop-up under the "Custom" rule, choosing a preset, the media
// and device-preview switches, the comments and the output name.
#include "ExportSettingsFixture.h"

namespace tdtest {
namespace {

class PresetPopupTest : public ExportSettingsTest {
protected:
    // The encoder refuses the preset whose "P" is `value` (0: none).
    void FailApplyOf(int32_t value) { mFailValue = value; }
    void SetUp() override
    {
        ExportSettingsTest::SetUp();
        mViewFactory->configure = [this](ViewEncoder& encoder) { encoder.failValue = &mFailValue; };
    }
    int32_t mFailValue = 0;
};

// Custom (when the model holds one), user and system presets, one separator
// between neighbouring groups; the current system preset selected with its
// comments as tooltip.
TEST_F(PresetPopupTest, FillsGroupsWithSeparators)
{
    StartModel({u"Sys A", u"Sys B"}, {u"Mine"});
    Build();
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Mine", u"-", u"Sys A", u"Sys B"}));
    EXPECT_EQ(SelectedPreset(), u"Sys A");
    EXPECT_FLOAT_EQ(Presets().GetOSWindow()->UI_GetToolTipWidth(), 300);
    EXPECT_TRUE(Enabled("Delete"));
}

// A parameter change disables Delete while the old name shows; the custom
// announcement puts "Custom" on top with one separator, and a second one
// replaces it.
TEST_F(PresetPopupTest, CustomEntryAfterAChange)
{
    StartModel({u"Sys A", u"Sys B"}, {u"Mine"});
    Build();
    mView->HandleMessage(QVT::SettingsChanged());
    EXPECT_FALSE(Enabled("Delete"));
    EXPECT_EQ(SelectedPreset(), u"Sys A");
    QDR::StationUtils::BroadcastMessage(mModel->GetStationID(), QVT::SettingsChanged());
    EXPECT_EQ(mModel->GetCurrentPreset().mKind, QVT::Preset::kKindCustom);
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Custom", u"-", u"Mine", u"-", u"Sys A", u"Sys B"}));
    EXPECT_EQ(SelectedPreset(), u"Custom");
    EXPECT_EQ(Presets().GetOSWindow()->UI_GetToolTip(), u"Custom");
    mView->HandleMessage(QVT::SelectNewPreset(mModel->GetCurrentPreset()));
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Custom", u"-", u"Mine", u"-", u"Sys A", u"Sys B"}));
}

// A current preset in no list: selected by name with the tooltip "Custom";
// with no such name the empty custom entry stands on top.
TEST_F(PresetPopupTest, CurrentPresetInNoList)
{
    StartModel({u"Sys A", u"Sys B"});
    Build();
    mModel->ApplyPreset(QVT::Preset(-1, QVT::Preset::kKindNone, MakePreset(u"Sys B", *mMP4, 7)), false, true);
    mView->SelectCurrentPreset();
    EXPECT_EQ(SelectedPreset(), u"Sys B");
    EXPECT_EQ(Presets().GetOSWindow()->UI_GetToolTip(), u"Custom");
    EXPECT_TRUE(Enabled("Delete"));

    mModel->ApplyPreset(QVT::Preset(-1, QVT::Preset::kKindNone, MakePreset(u"Elsewhere", *mMP4, 8)), false, true);
    mView->SelectCurrentPreset();
    EXPECT_EQ(PresetTexts(), (std::vector<UTF16String>{u"Custom", u"-", u"Sys A", u"Sys B"}));
    EXPECT_EQ(SelectedPreset(), u"Custom");
    EXPECT_FALSE(Enabled("Delete"));
    // The model's own custom constant is not the entry shown.
    EXPECT_NE(&QVT::Preset::CustomConstant(), reinterpret_cast<QVT::Preset*>(Presets().GetItem(0)->id));
}

// Choosing a preset applies it with exporter events off around it; a
// failing apply shows the engine's text, applies the previous preset again
// and selects it.
TEST_F(PresetPopupTest, ChoosingAndAFailingApply)
{
    StartModel({u"Sys A", u"Sys B"});
    Build();
    UIDriver::SelectItem(Root(), "PresetPopup", 1);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Sys B");
    EXPECT_TRUE(TakeBoxes().empty());

    FailApplyOf(1);
    UIDriver::SelectItem(Root(), "PresetPopup", 0);
    EXPECT_EQ(mModel->GetCurrentPreset().GetName(), u"Sys B");
    EXPECT_EQ(SelectedPreset(), u"Sys B");
    UTF16String engineText;
    TranscodeCore::ExportResultToErrorString(int32_t(0xA0140100), engineText);
    EXPECT_EQ(TakeBoxes(), (std::vector<std::pair<UTF16String, UTF16String>>{{u"Preset Error", engineText}}));
    // Events are relayed again.
    mModel->OnPostEncoderEvent(1, u"t", u"d", false);
    EXPECT_EQ(mModel->GetLastEvent().title, u"t");
}

// The media switches. Switching a medium on always reaches the model;
// switching it off is refused while the other medium is not exported (its
// switch unchecked, or without a switch the model not exporting it); after
// a refusal the switch shows the model's state.
TEST_F(PresetPopupTest, MediaSwitches)
{
    struct Row {
        bool audioSwitch;
        bool video, audio; // the model before
        const char* clicked;
        bool videoAfter, audioAfter;
        bool refused;
    };
    const Row rows[] = {
        {true, true, true, "Video", false, true, false},  {true, true, true, "Audio", true, false, false},
        {true, true, false, "Video", true, false, true},  {true, false, true, "Audio", false, true, true},
        {true, false, true, "Video", true, true, false},  {true, false, false, "Video", true, false, false},
        {false, false, true, "Video", true, true, false}, {false, true, false, "Video", true, false, true},
        {false, true, true, "Video", false, true, false},
    };
    StartModel();
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << row.clicked << " audioSwitch=" << row.audioSwitch << " video=" << row.video
                                          << " audio=" << row.audio);
        DropView();
        mModel->SetExportVideo(row.video);
        mModel->SetExportAudio(row.audio);
        uint64_t bits = kAllBits & ~esbits::kExportAudio;
        if (row.audioSwitch)
            bits |= esbits::kExportAudio;
        Build(bits);
        ForgetLog();
        mMessages.messages.clear();
        UIDriver::Click(Root(), row.clicked);
        EXPECT_EQ(mModel->GetExportVideo(), row.videoAfter);
        EXPECT_EQ(mModel->GetExportAudio(), row.audioAfter);
        EXPECT_EQ(Checked("Video"), row.videoAfter);
        if (row.audioSwitch) {
            EXPECT_EQ(Checked("Audio"), row.audioAfter);
        }
        const auto boxes = TakeBoxes();
        if (row.refused) {
            EXPECT_EQ(boxes, (std::vector<std::pair<UTF16String, UTF16String>>{
                                 {u"Tollan Reelmill", u"At least one media must be selected."}}));
            EXPECT_EQ(mMessages.Count("SettingsChanged"), 0u);
        } else {
            EXPECT_TRUE(boxes.empty());
            QDR::StationUtils::FlushPostedMessagesOnUIThread();
            EXPECT_EQ(mMessages.Count("UpdateAllSettings"), 1u);
        }
    }
}

// A model that refuses the medium: the same message, the switch unchecked.
TEST_F(PresetPopupTest, ModelRefusingAMedium)
{
    StartModel();
    mModel->SetExportVideo(false);
    mMP4->video = false;
    Build();
    UIDriver::Click(Root(), "Video");
    EXPECT_FALSE(mModel->GetExportVideo());
    EXPECT_FALSE(Checked("Video"));
    EXPECT_EQ(TakeBoxes().size(), 1u);
}

// "Open in Gadgetry" only for multiplexer types 8 and 9 with video checked;
// otherwise disabled, unchecked and the model's flag off.
TEST_F(PresetPopupTest, DevicePreviewSwitch)
{
    struct Row {
        int32_t mux;
        bool video;
        bool enabled;
    };
    for (const Row& row : {Row{8, true, true}, Row{9, true, true}, Row{3, true, false}, Row{8, false, false}}) {
        SCOPED_TRACE(::testing::Message() << row.mux << " " << row.video);
        DropView();
        mViewFactory->configure = [&](ViewEncoder& encoder) {
            ParamRef group =
                AddGroup(encoder.exportParams->GetParams().front()->GetChildParams(), u"KSTVAudienceTabGroup");
            ParamRef mux = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_int);
            Edit(mux)->SetIdentifier(u"KSTVVMCMux_Type");
            Kvx::ParamValue<int32_t> value(row.mux);
            Edit(mux)->SetValue(&value);
            group->GetChildParams()->AddParam(mux);
        };
        StartModel();
        mModel->SetExportVideo(row.video);
        mModel->SetDoEmulation(true);
        Build();
        EXPECT_EQ(mView->SupportsDevicePreview(), row.mux == 8 || row.mux == 9);
        EXPECT_EQ(Enabled("Emulate"), row.enabled);
        EXPECT_EQ(Checked("Emulate"), row.enabled);
        EXPECT_EQ(mModel->GetDoEmulation(), row.enabled);
        if (row.enabled) {
            UIDriver::Click(Root(), "Emulate");
            EXPECT_FALSE(mModel->GetDoEmulation());
        }
    }
}

// A pasted comment of 300 characters is cut to 255 in the field and in the
// preset; the tooltip follows a committed text.
TEST_F(PresetPopupTest, CommentsCutTo255)
{
    StartModel();
    Build();
    auto* field = Node<qelui::controls::UI_TextEdit>("Comments");
    UIDriver::TypeAndCommit(Root(), "Comments", u"Short note");
    EXPECT_EQ(mModel->GetCurrentPreset().mPreset->GetPresetUserComments(), u"Short note");
    EXPECT_EQ(field->UI_GetToolTip(), u"Short note");
    UIDriver::TypeAndCommit(Root(), "Comments", UTF16String(300, u'c'));
    EXPECT_EQ(field->GetValue(), UTF16String(255, u'c'));
    EXPECT_EQ(mModel->GetCurrentPreset().mPreset->GetPresetUserComments(), UTF16String(255, u'c'));
}

// The output name: the file part shown, the whole path as tooltip; a click
// runs the save-as dialog, sets the new path and stores the flag.
TEST_F(PresetPopupTest, OutputName)
{
    StartModel();
    Build();
    auto* button = Node<QVT::HotTextButtonWithTruncation>("OutputName");
    EXPECT_EQ(button->GetText(), u"movie.mp4");
    EXPECT_EQ(button->UI_GetToolTip(), u"/out/movie.mp4");
    EXPECT_EQ(button->GetTextTruncation(), 3);
    const auto existing = mHome / "there.mp4";
    std::ofstream(existing) << "x";
    const UTF16String chosen = zereviz::utility::UTF8to16(existing.string());
    UIDriver::QueueFileDialogAnswer(1, {chosen});
    ForgetLog();
    UIDriver::ClickAt(*button, {5, 5});
    const auto dialogs = TakeLog(LogEntry::Kind::FileDialog);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(mModel->GetOutputFileName(), chosen);
    EXPECT_TRUE(mModel->GetOutputNameChosen());
    EXPECT_EQ(button->GetText(), u"there.mp4");
    // A cancel keeps the path and clears the flag.
    UIDriver::QueueFileDialogAnswer(0);
    UIDriver::ClickAt(*button, {5, 5});
    EXPECT_EQ(mModel->GetOutputFileName(), chosen);
    EXPECT_FALSE(mModel->GetOutputNameChosen());
}

} // namespace
} // namespace tdtest
