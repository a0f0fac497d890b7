// The layered-image dialog on the real importer: PixmoorProxyIn's settings
// selector reads a layered file through the render server and asks the
// host's dialog suite for the layer dialog on its own data exchange; what
// the user leaves in the dialog becomes the item's settings block.
#include <gtest/gtest.h>

#include <cstring>

#include "../../plugins/importers/AudioBlockReader/tests/ImporterTestSupport.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/HostSuites.h"
#include "PixmoorSettings.h"
#include "QDR/Directory.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/HostDialogSuite.h"
#include "qelui/controls/Views.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace importertest;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

const Environment sEnvironment;

class LayerImporterSeam : public qelui::testing::StrictUIFixture {
protected:
    void SetUp() override
    {
        StrictUIFixture::SetUp();
        IngestHost::Initialize();
        QDR::DirectoryRegistry::RegisterDirectory(u"application", U16(PIXMOOR_SERVER_DIR));
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", U16(FRAMEWELLUI_SCRIPTS_DIR));
        ASSERT_EQ(Frw::UI::Initialize(), 0);
        ASSERT_EQ(Frw::HostDialogSuite::Register(), 0);
        std::string reason;
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(PIXMOOR_PROXYIN), mModule, &reason), QDR::kSuccess) << reason;
        // Three solid layers bottom first: bg, a, b.
        mFile = mDir.File("poster.psd");
        ASSERT_TRUE(RunTool("/usr/bin/convert "
                            "'(' -size 40x30 xc:red -repage 40x30+0+0 -set label bg ')' "
                            "'(' -size 10x10 xc:lime -repage 40x30+5+5 -set label a ')' "
                            "'(' -size 20x20 xc:blue -repage 40x30+12+8 -set label b ')' "
                            "'(' -clone 0--1 -background none -flatten ')' -insert 0 -depth 8 -compress RLE '" +
                                mFile + "'",
                            "imagemagick"));
    }
    void TearDown() override
    {
        mModule.reset();
        Frw::UI::Shutdown();
        IngestHost::Shutdown();
        QDR::DirectoryRegistry::ResetDirectories();
        StrictUIFixture::TearDown();
    }
    int32_t Call(int32_t selector, void* p1, void* p2) { return mModule->CallEntry(selector, p1, p2); }

    // The layers' IDs in list order (bottom first), from an old settings
    // block that asks for separate layers.
    std::vector<uint32_t> LayerIds()
    {
        const std::u16string path = U16(mFile);
        ImportFileAccessRecord access{};
        access.path = path.c_str();
        int64_t handle = -1;
        EXPECT_EQ(Call(kImportSelOpenFile, &handle, &access), 0);
        ImportFileInfoRecord info{};
        auto* memory = IngestHost::GetImporterSuites()->memFuncs;
        auto* old = reinterpret_cast<uint32_t*>(memory->newPtr(20));
        const uint32_t fields[] = {7, 0x07070707, 0xFFFFFFFF, 0, 1};
        std::memcpy(old, fields, 20);
        info.settings = old;
        EXPECT_EQ(Call(kImportSelGetFileInfo, &access, &info), 18);
        memory->disposePtr(reinterpret_cast<piPtr>(old));
        const auto* s = static_cast<const pixmoor::PixmoorImportSettings*>(info.settings);
        std::vector<uint32_t> ids{s->ids[2], s->ids[1], s->ids[0]};
        Call(kImportSelDispose, &handle, info.privateData);
        memory->disposePtr(static_cast<piPtr>(info.settings));
        return ids;
    }
    // Selector 38 for a new item on the block.
    int32_t Dialog(std::vector<uint8_t>& block)
    {
        const std::u16string path = U16(mFile);
        ImportFileAccessRecord access{};
        access.path = path.c_str();
        ImportSettingsDialogRecord d{};
        d.settings = block.data();
        d.size = uint32_t(block.size());
        d.isNew = 1;
        return Call(kImportSelSettingsDialog, &access, &d);
    }
    // Merged import of the chosen layers, with layer "a" unchecked.
    static void MergeWithoutA(OS_Dialog& d, const char* button)
    {
        auto& list = UIDriver::FindAs<qelui::controls::UI_ListBox>(d, "layerSelection");
        ASSERT_EQ(list.CountItems(), 3u);
        UIDriver::SelectItem(d, "importAs", 1);
        // Rows from the top: b, a, bg.
        qelui::ui::UI_Node* content = list.GetItem(1)->GetRow()->UI_GetChild(0);
        EXPECT_EQ(dynamic_cast<qelui::controls::UI_StaticText*>(content->UI_GetChild(1))->GetValue(), u"a");
        auto* box = dynamic_cast<qelui::controls::UI_Checkbox*>(content->UI_GetChild(0));
        ASSERT_TRUE(box && box->IsChecked());
        box->UserClick();
        UIDriver::Settle();
        UIDriver::Click(d, button);
    }

    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
    std::string mFile;
};

} // namespace

// OK: the block holds the two layers left, top-most first, merged.
TEST_F(LayerImporterSeam, TheChosenLayersBecomeTheSettingsBlock)
{
    const std::vector<uint32_t> ids = LayerIds();
    std::vector<uint8_t> block(1232, 0);
    UIDriver::QueueModalScript([](OS_Dialog& d) { MergeWithoutA(d, "okButton"); });
    ASSERT_EQ(Dialog(block), 0);
    pixmoor::PixmoorImportSettings s;
    std::memcpy(&s, block.data(), sizeof s);
    EXPECT_EQ(s.count, 2u);
    EXPECT_EQ(s.merged, 1u);
    EXPECT_EQ(s.separateLayers, 0u);
    EXPECT_EQ(s.ids[0], ids[2]);
    EXPECT_EQ(s.ids[1], ids[0]);
}

// Cancel: result 300 and the block as it was.
TEST_F(LayerImporterSeam, CancelLeavesTheBlock)
{
    std::vector<uint8_t> block(1232, 0);
    const std::vector<uint8_t> before = block;
    UIDriver::QueueModalScript([](OS_Dialog& d) { MergeWithoutA(d, "cancelButton"); });
    EXPECT_EQ(Dialog(block), 300);
    EXPECT_EQ(block, before);
}
