// Where the settings side puts its children, and the estimated output
// size with its texts.
#include "SettingsDialogFixture.h"

#include "qelui/ui/TextMetrics.h"
#include "qelui/utility/ImageCache.h"
#include "tunedeck/AudienceDialogs.h"
#include "tunedeck/QVTWindowImpls.h"

namespace tdtest {
namespace {

using qelui::ui::Rect;

constexpr uint64_t Bit(int bit) { return 1ull << bit; }
constexpr uint64_t kBase = Bit(0) | Bit(1) | Bit(21) | Bit(38);

class SettingsLayoutTest : public SettingsDialogTest {
protected:
    void During(std::function<void(QVT::QVTDialog&)> during)
    {
        Run([&](QVT::QVTDialog& d) {
            during(d);
            UIDriver::CloseDialog(d, 0);
        });
    }
    static Rect Frame(QVT::QVTDialog& d, const char* id)
    {
        qelui::ui::UI_Node* node = d.UI_FindNode(id);
        return node != nullptr ? node->UI_GetLocalRectF() : Rect{-1, -1, -1, -1};
    }
};

// The bottom band at 440 x 622 (B = 585) for each set of check boxes, with
// measured labels: MRQ 150, UP 80, FB 120, the size label 100.
TEST_F(SettingsLayoutTest, BottomBand)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Use Maximum Render Quality", 150)
        .SetWidth(u"Use Previews", 80)
        .SetWidth(u"Use Frame Blending", 120)
        .SetWidth(u"Estimated File Size:", 100);
    const float W = 440, H = 622, L = 15, B = H - 22 - 15;
    struct Row {
        const char* name;
        uint64_t boxes;
        float separator;
        std::vector<std::pair<const char*, Rect>> frames;
    };
    const Row rows[] = {
        {"only frame blending", Bit(39), H - 98, {{"UseFrameBlending", {L, B - 48, 14 + 3 + 120, 14}}}},
        {"all three",
         Bit(32) | Bit(34) | Bit(39),
         H - 122,
         {{"MaximumRenderQuality", {L, B - 72, 14 + 3 + 150, 14}},
          {"UsePreviewFiles", {L + 3 + 14 + 10 + 150, B - 72, 14 + 3 + 80, 14}},
          {"UseFrameBlending", {L, B - 48, 14 + 3 + 120, 14}}}},
        {"previews alone", Bit(34), H - 98, {{"UsePreviewFiles", {L, B - 48, 14 + 3 + 80, 14}}}},
        {"none", 0, H - 74, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        MakeDialog(kBase | row.boxes | Bit(3));
        During([&](QVT::QVTDialog& d) {
            Settings().UI_SetLocalRectF(Rect{0, 0, W, H});
            EXPECT_FLOAT_EQ(Settings().GetSeparatorTop(), row.separator);
            for (const auto& [id, frame] : row.frames)
                EXPECT_EQ(Frame(d, id), frame) << id;
            // The size row, the buttons: Export without Queue.
            EXPECT_EQ(Frame(d, "EstimatedSizeLabel"), (Rect{15, B - 24, W, 14}));
            EXPECT_EQ(Frame(d, "EstimatedSize"), (Rect{100 + 15 + 6, B - 24, 15 + W - 121, 14}));
            EXPECT_EQ(Frame(d, "Cancel"), (Rect{W - 105, B, 90, 22}));
            EXPECT_EQ(Frame(d, "Export"), (Rect{W - 205, B, 90, 22}));
            EXPECT_EQ(Frame(d, "Metadata"), (Rect{L, B, 90, 22}));
            const Rect tabs = Frame(d, "TabbedSettingsView");
            EXPECT_FLOAT_EQ(tabs.top, Settings().GetExportSettingsView()->GetPreferredHeight() + 15);
            EXPECT_FLOAT_EQ(tabs.top + tabs.height, row.separator);
        });
    }
}

// OK and Queue step left of Cancel; a size change while hidden waits for
// the view to be shown.
TEST_F(SettingsLayoutTest, ButtonsAndHiddenLayout)
{
    MakeDialog(kBase | Bit(10));
    During([&](QVT::QVTDialog& d) {
        Settings().UI_SetLocalRectF(Rect{0, 0, 500, 622});
        EXPECT_EQ(Frame(d, "OK"), (Rect{295, 585, 90, 22}));
        EXPECT_EQ(Frame(d, "Queue"), (Rect{195, 585, 90, 22}));
        Settings().UI_Hide();
        Settings().UI_SetLocalRectF(Rect{0, 0, 600, 622});
        EXPECT_TRUE(Settings().IsLayoutPending());
        EXPECT_EQ(Frame(d, "Cancel"), (Rect{395, 585, 90, 22}));
        Settings().UI_Show();
        EXPECT_FALSE(Settings().IsLayoutPending());
        EXPECT_EQ(Frame(d, "Cancel"), (Rect{495, 585, 90, 22}));
    });
}

// A format whose targets have no multiplexer: the row exists hidden and
// takes no room.
TEST_F(SettingsLayoutTest, AudienceRowWithoutMultiplexer)
{
    MakeDialog(kBase | Bit(25));
    During([&](QVT::QVTDialog& d) {
        ASSERT_NE(Settings().GetAudiencePopup(), nullptr);
        EXPECT_EQ(Settings().GetAudiencePopup()->GetState() & QVT::kWindowStateShown, 0u);
        EXPECT_FALSE(d.UI_FindNode("AudienceLabel")->UI_IsShown());
        EXPECT_FALSE(d.UI_FindNode("Audience")->UI_IsShown());
        EXPECT_FALSE(Settings().IsAudienceRowShown());
        Settings().UI_SetLocalRectF(Rect{0, 0, 440, 622});
        EXPECT_FLOAT_EQ(Frame(d, "TabbedSettingsView").top,
                        Settings().GetExportSettingsView()->GetPreferredHeight() + 15);
    });
    // Without bit 25, or in mode 0x20, there is no row at all.
    MakeDialog(kBase);
    During([&](QVT::QVTDialog& d) {
        EXPECT_EQ(Settings().GetAudiencePopup(), nullptr);
        EXPECT_EQ(d.UI_FindNode("AudienceLabel"), nullptr);
    });
}

// The multiplexer exporter ("Windows Media") whose encoders carry the
// targets a test sets; other formats keep the double's single target.
class SettingsAudienceRowTest : public SettingsLayoutTest {
protected:
    void SetUp() override
    {
        SettingsLayoutTest::SetUp();
        mMuxer = QDR::MakeObject<TestModule>("WMVN", "QVT ", u"Windows Media", u"wmv");
        mDialogFactory->modules.push_back(Zq::IExporterModuleRef(mMuxer.Get()));
        mDialogFactory->configure = [this](ViewEncoder& encoder) {
            if (encoder.module->GetName() != u"Windows Media")
                return;
            encoder.exportParams->Clear();
            for (size_t i = 0; i < targets.size(); ++i)
                AddTarget(encoder.exportParams, targets[i], uint32_t(i), zereviz::utility::NumberToString(uint32_t(i)),
                          uint32_t(400 + 100 * i));
        };
    }
    QVT::IQVTSettingsDlg& MakeMuxerDialog() { return MakeDialog(kBase | Bit(25), 3.0, mMuxer.Get()); }
    QVT::QVTPopUpWindowImpl& Popup()
    {
        auto* popup = dynamic_cast<QVT::QVTPopUpWindowImpl*>(Settings().GetAudiencePopup());
        EXPECT_NE(popup, nullptr);
        popup->UI_SetIdentifier("AudiencePopup");
        return *popup;
    }
    std::vector<std::pair<UTF16String, uint64_t>> Items()
    {
        std::vector<std::pair<UTF16String, uint64_t>> items;
        for (uint32_t i = 0; i < Popup().GetItemCount(); ++i)
            items.emplace_back(Popup().GetItem(i)->text, Popup().GetItem(i)->id);
        return items;
    }
    // The pop-up, the label and the button agree on being shown.
    bool RowShown(QVT::QVTDialog& d)
    {
        const bool popup = (Popup().GetState() & QVT::kWindowStateShown) != 0;
        EXPECT_EQ(d.UI_FindNode("AudienceLabel")->UI_IsShown(), popup);
        EXPECT_EQ(d.UI_FindNode("Audience")->UI_IsShown(), popup);
        EXPECT_EQ(Settings().IsAudienceRowShown(), popup);
        return popup;
    }
    void RefreshVault() { QDR::StationUtils::BroadcastMessage(mDlgModel->GetStationID(), QVT::RefreshPropertyVault()); }

    std::vector<UTF16String> targets{u"High", u"", u"Low"};
    TestModuleRef mMuxer;
};

// Shown with the targets' names (an unnamed one by its position) and their
// positions as values, the first selected; the row takes 28 more points
// above the tabs; the button shows the settings picture and names the
// plural noun.
TEST_F(SettingsAudienceRowTest, ShownWithTheTargets)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Audience:", 60);
    MakeMuxerDialog();
    During([&](QVT::QVTDialog& d) {
        EXPECT_TRUE(RowShown(d));
        EXPECT_EQ(Items(), (std::vector<std::pair<UTF16String, uint64_t>>{{u"High", 0}, {u"1", 1}, {u"Low", 2}}));
        EXPECT_EQ(Popup().GetSelectedIndex(), 0u);
        EXPECT_EQ(Popup().GetID(), QVTUI::SuperSettingsView::kAudiencePopupID);

        Settings().UI_SetLocalRectF(Rect{0, 0, 440, 622});
        const float P = Settings().GetExportSettingsView()->GetPreferredHeight(), y = P + 15 + 28 - 12 - 19;
        EXPECT_FLOAT_EQ(Frame(d, "TabbedSettingsView").top, P + 15 + 28);
        EXPECT_EQ(Frame(d, "AudienceLabel"), (Rect{15, y, 60, 19}));
        EXPECT_EQ(Frame(d, "Audience"), (Rect{440 - 19 - 15, y, 19, 19}));
        const QVT::QVTRect bounds = Popup().GetBounds();
        EXPECT_EQ(bounds, (QVT::QVTRect{85, y, 440 - 19 - 15 - 10, y + 19}));

        auto& button = UIDriver::FindAs<qelui::controls::UI_PictureButton>(d, "Audience");
        EXPECT_EQ(button.UI_GetToolTip(), u"Add/Remove Audiences...");
        EXPECT_FLOAT_EQ(button.UI_GetToolTipWidth(), 400);
        EXPECT_TRUE(button.GetBorderAlwaysDrawn());
        const auto picture = button.RequestPicture();
        ASSERT_TRUE(picture);
        const auto expected =
            QVTUI::GetModuleImageCache()->GetImage(button.UI_GetDrawSupplier(), QVTUI::GetModuleResourceManager(),
                                                   "P_Settings_Sm_N", qelui::utility::kImageFilePNG);
        EXPECT_EQ(picture.Get(), expected.Get());
        EXPECT_EQ(d.UI_FindNode("AudienceLabel")->UI_GetToolTip(), u"Specifies the target connections.");
    });
}

// The refresh follows the encoder's targets and the model's selection; on a
// format without a multiplexer the row hides and gives its room back; back
// on the multiplexer it shows again with that format's targets.
TEST_F(SettingsAudienceRowTest, RefreshFollowsTargetsAndFormat)
{
    MakeMuxerDialog();
    During([&](QVT::QVTDialog& d) {
        AddTarget(mDialogFactory->encoder->exportParams, u"Extra", 3, u"3", 900);
        mDlgModel->SetSelectedTarget(3);
        RefreshVault();
        EXPECT_TRUE(RowShown(d));
        EXPECT_EQ(Items().size(), 4u);
        EXPECT_EQ(Items().back(), (std::pair<UTF16String, uint64_t>{u"Extra", 3}));
        EXPECT_EQ(Popup().GetSelectedIndex(), 3u);

        Zq::IExporterModuleRef mp4(mMP4.Get());
        mDlgModel->SelectExporter(mp4);
        EXPECT_FALSE(RowShown(d));
        Settings().UI_SetLocalRectF(Rect{0, 0, 440, 622});
        EXPECT_FLOAT_EQ(Frame(d, "TabbedSettingsView").top,
                        Settings().GetExportSettingsView()->GetPreferredHeight() + 15);
        Zq::IExporterModuleRef muxer(mMuxer.Get());
        mDlgModel->SelectExporter(muxer);
        EXPECT_TRUE(RowShown(d));
        EXPECT_EQ(Items().size(), 3u);
        // The new encoder starts at its first target.
        EXPECT_EQ(mDlgModel->GetSelectedTarget(), 0u);
        EXPECT_EQ(Popup().GetSelectedIndex(), 0u);
    });
}

// Choosing an entry selects that target in the model, tells the encoder
// and has every view re-read the settings.
TEST_F(SettingsAudienceRowTest, ChoiceSelectsTheTarget)
{
    MakeMuxerDialog();
    During([&](QVT::QVTDialog& d) {
        Popup();
        Calls().Take();
        mDlgMessages.messages.clear();
        UIDriver::SelectItem(d, "AudiencePopup", 2);
        EXPECT_EQ(mDlgModel->GetSelectedTarget(), 2u);
        EXPECT_EQ(Calls().Count("SetTargetIndex(2)"), 1u);
        EXPECT_EQ(mDlgMessages.Count(MessageName(QVT::UpdateAllSettings())), 1u);
        UIDriver::SelectItem(d, "AudiencePopup", 1);
        EXPECT_EQ(mDlgModel->GetSelectedTarget(), 1u);
    });
}

// The button runs the add/remove dialog over the dialog's model; what it
// changed shows in the pop-up once it closes.
TEST_F(SettingsAudienceRowTest, ButtonRunsTheAudienceDialog)
{
    MakeMuxerDialog();
    During([&](QVT::QVTDialog& d) {
        bool ran = false;
        UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& system) {
            ran = true;
            auto& audience = dynamic_cast<QVTUI::QVTAudienceDialogImpl&>(system);
            EXPECT_EQ(audience.UI_GetTitle(), u"Select Audiences");
            EXPECT_EQ(audience.GetList()->GetView()->GetRootEntry()->CountChildEntries(), 3u);
            UIDriver::Click(system, "Duplicate");
            UIDriver::Click(system, "OK");
        });
        Press(d, "Audience");
        EXPECT_TRUE(ran);
        EXPECT_EQ(UIDriver::PendingScriptCount(), 0u);
        EXPECT_TRUE(RowShown(d));
        EXPECT_EQ(Items().size(), 4u);
        EXPECT_EQ(Items().back().first, u"Copy of High");
    });
}

// The estimate from the bit rate and the range, as a size or as a rate.
TEST_F(SettingsLayoutTest, EstimatedSize)
{
    struct Row {
        const char* name;
        uint32_t kbps;
        double seconds;
        const char16_t* text; // null: both texts hidden
        uint64_t bytes;       // 0: unchanged from 0
    };
    const Row rows[] = {
        {"5000 over 60 s", 5000, 60, u"35 MB", 37500000},   {"exactly 1 MiB", 8192, 1.024, u"1024 KB", 1048576},
        {"zero length at 5000", 5000, 0, u"610 KB/Sec", 0}, {"zero length at 16000", 16000, 0, u"1953 KB/Sec", 0},
        {"zero length at 17000", 17000, 0, u"2 MB/Sec", 0}, {"no bit rate", 0, 60, nullptr, 0},
        {"under 1 KiB", 100, 0.05, u"12 KB/Sec", 0},        {"32-bit wrap", 4295967, 60, u"7 MB", 7497780},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        mDialogFactory->bitRate = row.kbps;
        // A zero-length range: the whole of an empty source.
        MakeDialog(kBase, row.seconds == 0 ? 0 : 120);
        const TickTime out = TickTime::TicksToTime(int64_t(std::llround(row.seconds * 254016000000.0)));
        if (row.seconds != 0)
            mDlg->SetExportRange(0, 3, Seconds(0), out);
        mDlg->SetExportRangeOption(0, row.seconds == 0 ? 0 : 3);
        During([&](QVT::QVTDialog& d) {
            auto* value = Find<qelui::controls::UI_StaticText>(d, "EstimatedSize");
            auto* label = Find<qelui::controls::UI_StaticText>(d, "EstimatedSizeLabel");
            ASSERT_NE(value, nullptr);
            EXPECT_EQ(label->GetValue(), u"Estimated File Size:");
            if (row.text == nullptr) {
                EXPECT_FALSE(value->UI_IsShown());
                EXPECT_FALSE(label->UI_IsShown());
            } else {
                EXPECT_TRUE(value->UI_IsShown());
                EXPECT_EQ(value->GetValue(), row.text);
            }
            EXPECT_EQ(Settings().GetEstimatedFileSize(), row.bytes);
            // A settings change recomputes it.
            mDialogFactory->dialogEncoder->bitRate = 40000;
            QDR::StationUtils::BroadcastMessage(mDlgModel->GetStationID(), QVT::SettingsChanged());
            EXPECT_TRUE(value->UI_IsShown());
            EXPECT_NE(value->GetValue(), row.text ? row.text : u"");
        });
    }
    // Without bit 38 there are no texts.
    MakeDialog(kBase & ~Bit(38));
    During([&](QVT::QVTDialog& d) { EXPECT_EQ(d.UI_FindNode("EstimatedSize"), nullptr); });
}

} // namespace
} // namespace tdtest
