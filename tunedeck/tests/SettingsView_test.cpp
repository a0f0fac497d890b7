// The settings side of the dialog: its children and buttons, the render
// switches, the dialog's Cancel and OK with their errors, and the save of a
// custom preset the mode refuses.
#include "SettingsDialogFixture.h"

#include "tunedeck/Exceptions.h"

namespace tdtest {
namespace {

using qelui::controls::UI_Checkbox;

constexpr uint64_t kDefaultVisible = ~(1ull << 39);
constexpr uint64_t Bit(int bit) { return 1ull << bit; }

class SettingsViewTest : public SettingsDialogTest {
protected:
    // Runs the dialog with the script and closes it with Cancel when the
    // script left it open; answers whether the script's actions closed it.
    bool During(std::function<void(QVT::QVTDialog&)> during, uint32_t mode = 1)
    {
        bool closed = false;
        Run(
            [&](QVT::QVTDialog& d) {
                during(d);
                closed = d.IsClosed();
                if (!closed)
                    UIDriver::CloseDialog(d, 0);
            },
            mode);
        return closed;
    }
    static UI_Checkbox* Box(QVT::QVTDialog& d, const char* id) { return dynamic_cast<UI_Checkbox*>(d.UI_FindNode(id)); }
    static bool Pref(const char* key, bool& value)
    {
        return QVT::foundation::CPreferences::GetInstance().GetBoolValue(key, value);
    }
};

// Which buttons exist and which end the dialog, by mask and mode.
TEST_F(SettingsViewTest, ChildrenAndButtons)
{
    struct Row {
        const char* name;
        uint64_t visible;
        uint32_t mode;
        std::vector<const char*> present, absent;
        const char* defaultButton; // null: none
    };
    const Row rows[] = {
        {"export without queue",
         kDefaultVisible & ~Bit(10),
         1,
         {"Export", "Cancel", "Metadata"},
         {"OK", "Queue"},
         nullptr},
        {"export and queue", kDefaultVisible | Bit(10), 1, {"Export", "Queue"}, {"OK"}, "Queue"},
        {"queue beside OK", kDefaultVisible & ~Bit(3), 1, {"OK", "Queue", "Cancel"}, {"Export"}, "OK"},
        {"no metadata button", kDefaultVisible & ~Bit(3) & ~Bit(21), 1, {"OK"}, {"Metadata"}, "OK"},
        {"no format view", kDefaultVisible & ~Bit(3), 0x21, {"OK", "TabbedSettingsView"}, {}, "OK"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeDialog(row.visible);
        During(
            [&](QVT::QVTDialog& d) {
                for (const char* id : row.present)
                    EXPECT_NE(d.UI_FindNode(id), nullptr) << id;
                for (const char* id : row.absent)
                    EXPECT_EQ(d.UI_FindNode(id), nullptr) << id;
                EXPECT_EQ(d.GetOkButton(), row.defaultButton ? d.UI_FindNode(row.defaultButton) : nullptr);
                EXPECT_EQ(d.GetCancelButton(), d.UI_FindNode("Cancel"));
                EXPECT_EQ(Settings().GetExportSettingsView() == nullptr, (row.mode & 0x20) != 0);
            },
            row.mode);
    }
    // The Queue button beside OK has no action of its own.
    MakeDialog(kDefaultVisible & ~Bit(3));
    EXPECT_FALSE(During([](QVT::QVTDialog& d) { UIDriver::Click(d, "Queue"); }));
}

TEST_F(SettingsViewTest, DialogNotFound)
{
    MakeDialog();
    qelui::ui::NodeRef<qelui::ui::UI_SubView> parent(new qelui::ui::UI_SubView());
    mHost->window->ChildPushBack(parent);
    qelui::ui::NodeRef<QVTUI::SuperSettingsView> view(new QVTUI::SuperSettingsView(parent.get(), mDlgModel));
    parent->ChildPushBack(view);
    EXPECT_THROW(view->InitUI(), QVTUI::SuperSettingsView::DialogNotFound);
    // The children were built before the check.
    EXPECT_NE(view->UI_FindNode("Cancel"), nullptr);
}

// The boxes start from the model; without video export all three are off
// and disabled whatever the model says; bit 34 of the enabled mask
// disables "Use Previews".
TEST_F(SettingsViewTest, CheckboxesStartFromTheModel)
{
    MakeDialog();
    mDlg->SetMaxRenderQuality(true);
    mDlg->SetUsePreviews(false);
    mDlg->SetFrameBlending(true);
    mDlg->SetDialogElementsVisible(Bit(39), true);
    During([&](QVT::QVTDialog& d) {
        EXPECT_TRUE(Box(d, "MaximumRenderQuality")->IsChecked());
        EXPECT_FALSE(Box(d, "UsePreviewFiles")->IsChecked());
        EXPECT_TRUE(Box(d, "UseFrameBlending")->IsChecked());
        EXPECT_FALSE(Box(d, "UsePreviewFiles")->IsDisabled());
        EXPECT_EQ(Box(d, "MaximumRenderQuality")->GetText(), u"Use Maximum Render Quality");
    });
    mDlg->SetDialogElementsEnabled(Bit(34), false);
    During([&](QVT::QVTDialog& d) { EXPECT_TRUE(Box(d, "UsePreviewFiles")->IsDisabled()); });

    mDialogFactory->configure = [](ViewEncoder& e) { e.exportVideo = false; };
    MakeDialog();
    mDlg->SetMaxRenderQuality(true);
    mDlg->SetUsePreviews(true);
    mDlg->SetFrameBlending(true);
    mDlg->SetDialogElementsVisible(Bit(39), true);
    During([&](QVT::QVTDialog& d) {
        for (const char* id : {"MaximumRenderQuality", "UsePreviewFiles", "UseFrameBlending"}) {
            EXPECT_FALSE(Box(d, id)->IsChecked()) << id;
            EXPECT_TRUE(Box(d, id)->IsDisabled()) << id;
        }
    });
}

// A click sets the model's flag and remembers it under the table's key.
TEST_F(SettingsViewTest, ClicksAreRemembered)
{
    MakeDialog();
    mDlg->SetFrameBlending(true);
    mDlg->SetDialogElementsVisible(Bit(39), true);
    During([&](QVT::QVTDialog& d) {
        UIDriver::SetCheck(d, "UsePreviewFiles", true);
        UIDriver::SetCheck(d, "MaximumRenderQuality", true);
        UIDriver::SetCheck(d, "UseFrameBlending", false);
    });
    EXPECT_TRUE(mDlg->GetUsePreviews());
    EXPECT_TRUE(mDlg->GetMaxRenderQuality());
    EXPECT_FALSE(mDlg->GetFrameBlending());
    bool value = false;
    EXPECT_TRUE(Pref("UsePreviewFile", value) && value);
    EXPECT_FALSE(Pref("UsePreviewFiles", value));
    EXPECT_TRUE(Pref("MaxRenderQuality", value) && value);
    EXPECT_TRUE(Pref("FrameBlending", value) && !value);
}

// Video switched off clears only the model's use-previews flag; switched
// on again the three are enabled, none checked; audio changes nothing.
TEST_F(SettingsViewTest, VideoRemovedAndAdded)
{
    MakeDialog();
    mDlg->SetMaxRenderQuality(true);
    mDlg->SetUsePreviews(true);
    mDlg->SetFrameBlending(true);
    mDlg->SetDialogElementsVisible(Bit(39), true);
    During([&](QVT::QVTDialog& d) {
        const auto station = mDlgModel->GetStationID();
        QDR::StationUtils::BroadcastMessage(station, QVT::MediaRemoved(0));
        EXPECT_TRUE(Box(d, "UsePreviewFiles")->IsChecked());
        QDR::StationUtils::BroadcastMessage(station, QVT::MediaRemoved(1));
        EXPECT_FALSE(mDlgModel->GetUsePreviews());
        EXPECT_TRUE(mDlgModel->GetMaxRenderQuality());
        EXPECT_TRUE(mDlgModel->GetFrameBlending());
        for (const char* id : {"MaximumRenderQuality", "UsePreviewFiles", "UseFrameBlending"}) {
            EXPECT_FALSE(Box(d, id)->IsChecked()) << id;
            EXPECT_TRUE(Box(d, id)->IsDisabled()) << id;
        }
        QDR::StationUtils::BroadcastMessage(station, QVT::MediaAdded(1));
        for (const char* id : {"MaximumRenderQuality", "UsePreviewFiles", "UseFrameBlending"}) {
            EXPECT_FALSE(Box(d, id)->IsChecked()) << id;
            EXPECT_FALSE(Box(d, id)->IsDisabled()) << id;
        }
    });
}

// Cancel reverts the recorded deeds, then hands the settings back to the
// host: exit state 1.
TEST_F(SettingsViewTest, CancelRevertsTheDeeds)
{
    MakeDialog();
    EXPECT_EQ(Run([&](QVT::QVTDialog& d) {
                  for (int i = 0; i < 3; ++i) {
                      Preview(Seconds(i + 1));
                      UIDriver::Click(*d.GetCuePointsView(), "AddCuePointBtn");
                  }
                  EXPECT_EQ(mDialogFactory->dialogEncoder->editor.Get() != nullptr, true);
                  EXPECT_EQ(mDlgModel->GetUndoer()->size(), 3u);
                  UIDriver::Click(d, "Cancel");
              }),
              1);
    auto editor = QDR::QueryInterfaceRef<TranscodeCore::ICuePointEditor>(mDialogFactory->dialogEncoder->editor.Get());
    EXPECT_TRUE(editor->GetCuePoints().empty());
    uint32_t state = 9;
    EXPECT_EQ(mDlg->GetExitState(&state), 1u);
}

// OK: a host that refuses keeps the dialog open before the settings check;
// an encoder that refuses keeps it open; errors are shown under "Preset
// Error" and keep it open.
TEST_F(SettingsViewTest, OKAndItsErrors)
{
    MakeDialog();
    bool ok = false;
    mFrontEnd->ok = &ok;
    EXPECT_FALSE(During([](QVT::QVTDialog& d) { UIDriver::Click(d, "OK"); }));
    uint32_t state = 9;
    EXPECT_EQ(mDlg->GetExitState(&state), 1u);
    mFrontEnd->ok = nullptr;

    mDialogFactory->dialogEncoder->validate = false;
    EXPECT_FALSE(During([](QVT::QVTDialog& d) { UIDriver::Click(d, "OK"); }));
    EXPECT_EQ(mDlg->GetExitState(&state), 1u);
    mDialogFactory->dialogEncoder->validate = true;

    struct Row {
        const char* name;
        std::function<bool()> raise;
        std::optional<UTF16String> text; // none: no message box
    };
    const Row rows[] = {
        {"cancelled", []() -> bool { throw QVT::OperationCancelledError(); }, std::nullopt},
        {"message key", []() -> bool { throw QVT::QVTMsgIDException("$$$/Test/Key=Keyed text"); }, u"Keyed text"},
        {"result code", []() -> bool { throw QVT::QVTVRException(0xA0150226); },
         mDlgModel->ResultToErrorString(0xA0150226)},
        {"other", []() -> bool { throw QVT::QVTMessageException(u"ignored"); }, u"class QVT::QVTMessageException"},
        {"unknown", []() -> bool { throw std::runtime_error("x"); }, u"Unknown Error"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mFrontEnd->onOK = row.raise;
        std::vector<LogEntry> boxes;
        EXPECT_FALSE(During([&](QVT::QVTDialog& d) {
            ForgetLog();
            UIDriver::QueueMessageBoxAnswer(1);
            UIDriver::Click(d, "OK");
            boxes = TakeLog(LogEntry::Kind::MessageBox);
        }));
        if (!row.text) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, u"Preset Error");
        ASSERT_FALSE(boxes[0].texts.empty());
        EXPECT_EQ(boxes[0].texts[0], *row.text);
    }
    mFrontEnd->onOK = nullptr;
    EXPECT_TRUE(During([](QVT::QVTDialog& d) { UIDriver::Click(d, "OK"); }));
    EXPECT_EQ(mDlg->GetExitState(&state), 0u);
}

// A custom preset the mode refuses is saved as a user preset on OK; the
// dialog closes only when the check then passes: a cancelled name question
// keeps it open with no preset written.
TEST_F(SettingsViewTest, CustomPresetSavedOnOK)
{
    MakeDialog();
    mDlgModel->SwitchToCustomPreset();
    ASSERT_TRUE(mDlgModel->GetCurrentPreset().IsCustom());
    const auto before = UserPresetNames();

    bool asked = false;
    EXPECT_EQ(Run(
                  [&](QVT::QVTDialog& d) {
                      UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& name) {
                          asked = true;
                          UIDriver::Click(name, "ButtonCancel");
                      });
                      UIDriver::Click(d, "OK");
                      EXPECT_FALSE(d.IsClosed());
                      uint32_t state = 9;
                      EXPECT_EQ(mDlg->GetExitState(&state), 1u);
                      UIDriver::CloseDialog(d, 0);
                  },
                  0x00),
              1);
    EXPECT_TRUE(asked);
    EXPECT_EQ(UserPresetNames(), before);

    mDlgModel->SwitchToCustomPreset();
    EXPECT_EQ(Run(
                  [&](QVT::QVTDialog& d) {
                      UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& name) {
                          UIDriver::TypeAndCommit(name, "PresetEdit", u"Mine");
                          UIDriver::Click(name, "ButtonOK");
                      });
                      UIDriver::Click(d, "OK");
                  },
                  0x00),
              0);
    uint32_t state = 9, index = 0, kind = 0;
    EXPECT_EQ(mDlg->GetExitState(&state), 0u);
    TranscodeCore::IPresetRef preset;
    EXPECT_EQ(mDlg->GetSelectedPreset(&index, &kind, &preset), 0);
    EXPECT_EQ(kind, 1u);
    ASSERT_TRUE(preset);
    EXPECT_EQ(preset->GetPresetName(), u"Mine");
    EXPECT_EQ(UserPresetNames().size(), before.size() + 1);
}

} // namespace
} // namespace tdtest
