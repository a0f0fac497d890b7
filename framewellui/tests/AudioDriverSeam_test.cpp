// The audio driver's settings dialog on the real driver: the audio host
// opens the driver from the plug-in folder, its control panel asks the host
// for the dialog (private message 0x10006), the host's dialog suite runs it
// on the driver's own settings object, and the driver applies what the
// dialog wrote.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>

#include "AsioDriverList.h"
#include "AsioHost.h"
#include "BE/Backend.h"
#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/Station.h"
#include "WinMM/DeviceList.h"
#include "framewellui/FramewellUI.h"
#include "framewellui/HostDialogSuite.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/testing/StrictUIFixture.h"
#include "soundkit/Catalogue.h"
#include "soundkit/SoundKit.h"

using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;
namespace fs = std::filesystem;

namespace {

// Builds a throwaway world for each test: a temporary folder, a wave-device list, the registered
// directories, the backend and the dialog suite, with the audio host as current host. TearDown
// takes it apart starting with the host, since the services beneath it must outlast it.
class AudioDriverSeam : public qelui::testing::StrictUIFixture {
protected:
    void SetUp() override
    {
        StrictUIFixture::SetUp();
        // Two random numbers in the name keep test processes running at the same time out of each
        // other's folder.
        root = fs::temp_directory_path() /
               ("frwui-aow-" + std::to_string(std::random_device()()) + std::to_string(std::random_device()()));
        fs::create_directories(root / "system");
        setenv("QVT_HOME", (root / "home").c_str(), 1);
        setenv("QVT_APP_DIR", (root / "system").c_str(), 1);
        KLX::ResetToDefaults();
        KLX::SetIsHeadless(false);
        KLX::SetApplicationType(KLX::kApplicationType_BatchEncoder);
        // Two stereo outputs with Alpha preferred: the tests' counts come from here, 2 channels
        // with Alpha alone and 2 + 2 = 4 once Beta is enabled.
        std::ofstream(root / "devices") << "output\n name Alpha\n pcm null\n channels 2\n preferred\n"
                                           "output\n name Beta\n pcm null\n channels 2\n";
        setenv("QVT_WAVE_DEVICES", (root / "devices").c_str(), 1);
        QDR::DirectoryRegistry::RegisterDirectory(u"plugins.nonlocalized",
                                                  zereviz::utility::UTF8to16(FRAMEWELLUI_DRIVER_FOLDER));
        QDR::DirectoryRegistry::RegisterDirectory(u"plugins.localized",
                                                  zereviz::utility::UTF8to16((root / "none").string()));
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete",
                                                  zereviz::utility::UTF8to16(FRAMEWELLUI_SCRIPTS_DIR));
        // A failed ASSERT leaves SetUp at once with host still null; gtest then skips the test
        // body but still runs TearDown.
        ASSERT_EQ(BE::Initialize(), 0);
        ASSERT_EQ(Frw::UI::Initialize(), 0);
        ASSERT_EQ(Frw::HostDialogSuite::Register(), 0);
        QDR::StationRegistry::RegisterStation(Zq::kPlayerErrorStation);
        hostRef = Zq::AsioHost::Instance();
        Zq::detail::SetCurrentAsioHost(hostRef);
        host = static_cast<Zq::AsioHost*>(hostRef.Get());
    }
    void TearDown() override
    {
        // Both references, the current-host one and the fixture's, are dropped before messages are
        // flushed and the station is disposed of.
        Zq::detail::SetCurrentAsioHost(Zq::IAsioHostRef());
        hostRef.Reset();
        QDR::StationUtils::FlushPostedMessagesOnUIThread();
        QDR::StationRegistry::DisposeStation(Zq::kPlayerErrorStation);
        Frw::UI::Shutdown();
        BE::Shutdown();
        QDR::DirectoryRegistry::ResetDirectories();
        WinMM::testing::WaitUntilAllClosed(20000);
        KLX::ResetToDefaults();
        unsetenv("QVT_WAVE_DEVICES");
        unsetenv("QVT_APP_DIR");
        unsetenv("QVT_HOME");
        std::error_code ec;
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // TearDown.
        fs::remove_all(root, ec);
        StrictUIFixture::TearDown();
    }
    // Reads the driver's record straight from the backend, not through the driver. The vector
    // stays empty when nothing was stored, which the Cancel test relies on.
    std::vector<uint8_t> StoredPreference()
    {
        auto prefs = QDR::QueryInterfaceRef<BE::IPropertyMap>(BE::GetBackend());
        std::vector<uint8_t> bytes;
        prefs->PrepareForRead();
        prefs->GetData(Zq::kPrefsAsioDefaultDriverWdmPrefs, bytes);
        return bytes;
    }
    int32_t OutputChannels()
    {
        // Starting at -1 means a call that writes nothing cannot pass for a real count.
        int32_t inputs = -1, outputs = -1;
        EXPECT_EQ(Zq::ASIOGetChannels(&inputs, &outputs), 0);
        return outputs;
    }
    // Enables Beta, moves the buffer slider to 300 and closes with the button.
    static void EnableBetaWith300(OS_Dialog& d, const char* button)
    {
        auto& tree =
            UIDriver::FindAs<qelui::controls::UI_MultiColumnTree>(d, "AsioOverWaveOutputSettingsTab_outputDevicesTree");
        // ASSERT_* returns from this function only, so it must return void, and the caller's test
        // goes on after a failure here.
        ASSERT_EQ(tree.CountRows(), 2u);
        // Row 1 is Beta because rows follow the device list; the text check below confirms it
        // before the click.
        auto* beta = dynamic_cast<qelui::controls::UI_Checkbox*>(tree.GetRow(1)->GetCellView(0)->UI_GetChild(0));
        ASSERT_NE(beta, nullptr);
        EXPECT_EQ(beta->GetText(), u"Beta");
        EXPECT_FALSE(beta->IsChecked());
        beta->UserClick();
        UIDriver::DragSlider(d, "bufferSize", {300});
        UIDriver::Click(d, button);
    }

    fs::path root;
    // Keeps the host alive; the raw pointer below is borrowed from it and must not be used after
    // hostRef is reset.
    Zq::IAsioHostRef hostRef;
    Zq::AsioHost* host = nullptr;
};

} // namespace

// OK: the driver stores the record in the host's preference and applies it.
TEST_F(AudioDriverSeam, OkAppliesTheDialogsSettings)
{
    // Baseline before the dialog: a buffer of 2048 and Alpha's two channels, so the later values
    // can only come from the dialog.
    host->AcquireDriver();
    ASSERT_EQ(host->GetBufferSize(), 2048);
    ASSERT_EQ(OutputChannels(), 2);
    // Queued before the panel opens, because the dialog is modal: ShowControlPanel returns only
    // after the script has pressed a button.
    UIDriver::QueueModalScript([](OS_Dialog& d) { EnableBetaWith300(d, "okButton"); });
    host->ShowControlPanel();
    const std::vector<uint8_t> stored = StoredPreference();
    ASSERT_EQ(stored.size(), 28u + 2 * 256);
    // Joins two bytes, low byte first: 0x00 and 0x02 give 0 | 2 << 8 = 512. Higher bytes of a
    // wider field are not looked at.
    auto at = [&](size_t o) { return uint32_t(stored[o]) | uint32_t(stored[o + 1]) << 8; };
    // The slider was left at 300, but 512 is what gets stored, the next power of two.
    EXPECT_EQ(at(4), 512u);
    EXPECT_EQ(at(16), 2u); // Alpha and Beta enabled
    // The second device's channels show up at once, on the driver that is still open; the buffer
    // size is checked only after reopening.
    EXPECT_EQ(OutputChannels(), 4);
    host->ReleaseDriver();
    host->AcquireDriver();
    EXPECT_EQ(host->GetBufferSize(), 512);
    EXPECT_EQ(OutputChannels(), 4);
    host->ReleaseDriver();
}

// Cancel: the driver keeps its settings and stores nothing.
TEST_F(AudioDriverSeam, CancelKeepsTheDriversSettings)
{
    host->AcquireDriver();
    UIDriver::QueueModalScript([](OS_Dialog& d) { EnableBetaWith300(d, "cancelButton"); });
    host->ShowControlPanel();
    EXPECT_TRUE(StoredPreference().empty());
    EXPECT_EQ(OutputChannels(), 2);
    host->ReleaseDriver();
    // Reopening shows that nothing was kept for the next driver either: the size is 2048 again,
    // not the 512 that OK would have given.
    host->AcquireDriver();
    EXPECT_EQ(host->GetBufferSize(), 2048);
    host->ReleaseDriver();
}
