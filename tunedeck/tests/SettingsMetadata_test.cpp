// The Metadata... button: its state by format, the packet and settings it
// hands the metadata dialog, and what OK and Cancel store.
#include "SettingsDialogFixture.h"

#include "tunedeck/metadata/MetadataDialogs.h"

namespace tdtest {
namespace {

constexpr uint64_t kVisible = ~((1ull << 39) | (1ull << 3));

class SettingsMetadataTest : public SettingsDialogTest {
protected:
    void SetUp() override
    {
        SettingsDialogTest::SetUp();
        mNoXMP = QDR::MakeObject<TestModule>("aud ", "QVT ", u"Audio Only", u"wav");
        mSidecar = QDR::MakeObject<TestModule>("mpg2", "QVT ", u"MPEG-2", u"mpg");
        mDialogFactory->modules.push_back(Zq::IExporterModuleRef(mNoXMP.Get()));
        mDialogFactory->modules.push_back(Zq::IExporterModuleRef(mSidecar.Get()));
    }
    // Runs the dialog, presses Metadata... and answers the metadata dialog
    // with `response`; `inside` sees the metadata dialog.
    void Edit(int32_t response, std::function<void(qelui::ui::OS_Dialog&)> inside = {})
    {
        Run([&](QVT::QVTDialog& d) {
            UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& metadata) {
                if (inside)
                    inside(metadata);
                UIDriver::CloseDialog(metadata, response);
            });
            UIDriver::Click(d, "Metadata");
            UIDriver::CloseDialog(d, 0);
        });
    }
    std::string Packet() const
    {
        const uint8_t* bytes = mDlgModel->GetXMPData();
        return bytes ? std::string(reinterpret_cast<const char*>(bytes), mDlgModel->GetXMPDataSize()) : "";
    }
    TestModuleRef mNoXMP, mSidecar;
};

// Flag bit 1 disables the button, also after a format change.
TEST_F(SettingsMetadataTest, ButtonFollowsTheFormat)
{
    MakeDialog(kVisible);
    Run([&](QVT::QVTDialog& d) {
        EXPECT_FALSE(d.UI_FindNode("Metadata")->IsDisabled());
        Zq::IExporterModuleRef noXMP(mNoXMP.Get());
        mDlgModel->SelectExporter(noXMP);
        EXPECT_TRUE(d.UI_FindNode("Metadata")->IsDisabled());
        Zq::IExporterModuleRef mp4(mMP4.Get());
        mDlgModel->SelectExporter(mp4);
        EXPECT_FALSE(d.UI_FindNode("Metadata")->IsDisabled());
        UIDriver::CloseDialog(d, 0);
    });
    MakeDialog(kVisible, 3.0, mNoXMP.Get());
    Run([&](QVT::QVTDialog& d) {
        EXPECT_TRUE(d.UI_FindNode("Metadata")->IsDisabled());
        UIDriver::CloseDialog(d, 0);
    });
}

// OK stores the packet (with the output's properties merged in), the
// option word and both names; the dialog is the modal window meanwhile.
TEST_F(SettingsMetadataTest, OKStoresAndCancelDoesNot)
{
    MakeDialog(kVisible);
    mDlg->SetXMPExportOptions(0x4);
    mDlg->SetXMPTemplateName(u"/t/export.xmp");
    mDlg->SetXMPThinningTemplateName(u"/t/thin.xmp");
    Edit(0);
    EXPECT_EQ(mDlg->GetXMPDataSize(), 0u);
    EXPECT_EQ(mDlg->GetXMPTemplateName(), u"/t/export.xmp");

    bool modal = false;
    Edit(1, [&](qelui::ui::OS_Dialog& metadata) {
        modal = qelui::ui::UI_NodeManager::Get(false)->GetModalWindow() == &metadata;
    });
    EXPECT_TRUE(modal);
    EXPECT_GT(mDlg->GetXMPDataSize(), 0u);
    EXPECT_NE(Packet().find("MP4"), std::string::npos) << Packet();
    uint32_t options = 0;
    EXPECT_EQ(*mDlg->GetXMPExportOptions(&options), 0x4u);
    // The dialog's own choices come back: templates that are not on disk
    // fall back to the pseudo-entries (empty names).
    EXPECT_EQ(mDlg->GetXMPTemplateName(), u"");
    EXPECT_EQ(mDlg->GetXMPThinningTemplateName(), u"");
}

// Flag bit 0: the option word gets bit 0 and loses bit 1 as the dialog
// opens, also when it is cancelled.
TEST_F(SettingsMetadataTest, SidecarFormatLocksTheOptions)
{
    MakeDialog(kVisible, 3.0, mSidecar.Get());
    mDlg->SetXMPExportOptions(0x6);
    uint32_t during = 0;
    bool locked = false;
    UTF16String tip;
    int32_t shownOption = -1;
    Edit(0, [&](qelui::ui::OS_Dialog& metadata) {
        during = mDlgModel->GetXMPExportOptions();
        // lockedOptions 3 as the metadata dialog shows it: the export
        // option fixed to the sidecar and explained.
        auto& popup = UIDriver::FindAs<qelui::controls::UI_Popup>(metadata, "UI_PopupExportOption");
        locked = popup.IsDisabled();
        tip = popup.UI_GetToolTip();
        shownOption = popup.GetSelectedIndex();
    });
    EXPECT_EQ(during, 0x5u);
    EXPECT_TRUE(locked);
    EXPECT_EQ(tip.substr(0, 28), u"Sidecar XMP file is always g");
    EXPECT_EQ(shownOption, QVTUI::kExportOptionSidecar);
    uint32_t options = 0;
    EXPECT_EQ(*mDlg->GetXMPExportOptions(&options), 0x5u);
    EXPECT_EQ(mDlg->GetXMPDataSize(), 0u);
}

} // namespace
} // namespace tdtest
