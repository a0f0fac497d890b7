// The device controller's settings dialog, run through the dispatcher on a
// recording controller with the build's layout script.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include <sys/stat.h>

#include "RequesterFixtures.h"
#include "framewellui/FramewellUI.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

using Calls = std::vector<std::string>;

class DeviceControlDialog : public frwtest::BuiltScriptsFixture {
protected:
    void Run(std::function<void(OS_Dialog&)> script)
    {
        UIDriver::QueueModalScript(std::move(script));
        EXPECT_TRUE(DispatchDialog(kFWDeviceControlDialogID, device.Ref(), nullptr, nullptr));
        EXPECT_EQ(device.count, 1u);
    }
    Calls Since(size_t mark) const { return Calls(device.calls.begin() + long(mark), device.calls.end()); }
    static std::vector<std::u16string> Items(OS_Dialog& d, const char* id)
    {
        std::vector<std::u16string> texts;
        for (const auto& item : UIDriver::FindAs<UI_Popup>(d, id).GetItems())
            texts.push_back(item.text);
        return texts;
    }
    static int32_t Selected(OS_Dialog& d, const char* id)
    {
        return UIDriver::FindAs<UI_Popup>(d, id).GetSelectedIndex();
    }

    frwtest::DeviceControlRequester device;
};

} // namespace

// The timecode items follow the standard: PAL has only non-drop-frame;
// the others offer all three with the controller's format selected.
TEST_F(DeviceControlDialog, TimecodeItemsFollowTheStandard)
{
    struct Case {
        const char16_t* standard;
        int32_t format;
        size_t items;
        int32_t selected;
    };
    for (const Case& c :
         {Case{u"PAL", 2, 1, 0}, Case{u"NTSC", 2, 3, 2}, Case{u"NTSC", 0, 3, 1}, Case{u"NTSC", 1, 3, 0}}) {
        SCOPED_TRACE(testing::Message() << frwtest::Narrow(c.standard) << " " << c.format);
        device = frwtest::DeviceControlRequester();
        device.standard = c.standard;
        device.timecode = c.format;
        Run([&](OS_Dialog& d) {
            const auto items = Items(d, "timecodeFormat");
            ASSERT_EQ(items.size(), c.items);
            EXPECT_EQ(items[0], u"Non Drop-Frame");
            if (c.items == 3) {
                EXPECT_EQ(items[2], u"Auto Detect");
            }
            EXPECT_EQ(Selected(d, "timecodeFormat"), c.selected);
            if (c.items == 3) {
                // Items 0, 1, 2 stand for the formats 1, 0, 2.
                const int32_t item = (c.selected + 1) % 3;
                UIDriver::SelectItem(d, "timecodeFormat", size_t(item));
                EXPECT_EQ(device.calls.back(), "SetTimecodeFormat(" + std::to_string(item == 2 ? 2 : 1 - item) + ")");
            }
            UIDriver::CloseDialog(d, 0);
        });
    }
}

// The first fill prepares the lists with standard index 0 and selects the
// current entries without writing anything; a current brand not listed
// selects item 0 and an empty list shows "Other".
TEST_F(DeviceControlDialog, TheFirstFillSelectsTheCurrentEntriesWithoutWriting)
{
    device.standard = u"HD";
    device.brand = u"Brio";
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Selected(d, "videoStandard"), 2);
        EXPECT_EQ(Selected(d, "deviceBrand"), 1);
        EXPECT_EQ(Selected(d, "deviceType"), 1);
        UIDriver::CloseDialog(d, 1);
    });
    EXPECT_EQ(device.calls,
              (Calls{"UpdateVideoStandards", "UpdateDeviceBrands(0)", "UpdateDeviceTypes(0,1)", "SetCancelled(0)"}));

    device.calls.clear();
    device.brand = u"Unlisted";
    device.types.clear();
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Selected(d, "deviceBrand"), 0);
        EXPECT_EQ(Items(d, "deviceType"), std::vector<std::u16string>{u"Other"});
        EXPECT_EQ(Selected(d, "deviceType"), 0);
        UIDriver::CloseDialog(d, 0);
    });
    EXPECT_EQ(device.calls,
              (Calls{"UpdateVideoStandards", "UpdateDeviceBrands(0)", "UpdateDeviceTypes(0,0)", "SetCancelled(1)"}));
}

// Choosing another standard cascades: the standard, its timecode items, no
// brand, the brand list for the chosen index, then the brand handler; the
// current standard changes nothing. A brand choice cascades to the types.
TEST_F(DeviceControlDialog, TheListsCascade)
{
    Run([&](OS_Dialog& d) {
        size_t mark = device.calls.size();
        UIDriver::SelectItem(d, "videoStandard", 0);
        EXPECT_EQ(Since(mark), Calls{});

        UIDriver::SelectItem(d, "videoStandard", 1);
        // The refilled brand list has no selection, so the brand handler
        // finds its text equal to the emptied brand and writes nothing.
        EXPECT_EQ(Since(mark), (Calls{"SetVideoStandard(PAL)", "SetDeviceBrand()", "UpdateDeviceBrands(1)"}));
        EXPECT_EQ(Items(d, "timecodeFormat"), std::vector<std::u16string>{u"Non Drop-Frame"});

        mark = device.calls.size();
        UIDriver::SelectItem(d, "deviceBrand", 0);
        EXPECT_EQ(Since(mark),
                  (Calls{"SetDeviceBrand(Acme)", "SetDeviceType()", "UpdateDeviceTypes(1,0)", "SetDeviceType()"}));

        mark = device.calls.size();
        UIDriver::SelectItem(d, "deviceType", 0);
        EXPECT_EQ(Since(mark), Calls{"SetDeviceType(Deck)"});
        UIDriver::Click(d, "cancelButton");
    });
    EXPECT_EQ(device.calls.back(), "SetCancelled(1)");
}

// The status values map to their texts, refreshed by "checkStatus".
TEST_F(DeviceControlDialog, StatusTexts)
{
    device.status = 7;
    Run([&](OS_Dialog& d) {
        auto& text = UIDriver::FindAs<UI_StaticText>(d, "checkStatusText");
        EXPECT_EQ(text.GetValue(), u"Not Detected");
        const std::pair<int32_t, const char16_t*> cases[] = {
            {0, u"Online"}, {1, u"Offline"}, {2, u"Detected"}, {-1, u"Not Detected"}};
        for (const auto& [status, shown] : cases) {
            device.status = status;
            UIDriver::Click(d, "checkStatus");
            EXPECT_EQ(text.GetValue(), shown);
        }
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(device.calls.back(), "SetCancelled(0)");
}

// The device-information page goes to the desktop's opener as one fixed
// argument, whatever the controller holds.
TEST_F(DeviceControlDialog, TheInformationPageGoesToTheOpener)
{
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("frwui-opener-" + std::to_string(std::random_device()()) + std::to_string(std::random_device()()));
    std::filesystem::create_directories(dir);
    const std::string recorder = (dir / "opener.sh").string();
    std::ofstream(recorder) << "#!/bin/sh\n"
                               "out=\"$(dirname \"$0\")/record.txt\"\n"
                               "for a in \"$@\"; do echo \"arg:$a\"; done > \"$out.tmp\"\n"
                               "mv \"$out.tmp\" \"$out\"\n";
    ::chmod(recorder.c_str(), 0755);
    ::setenv("QVT_OPEN_COMMAND", recorder.c_str(), 1);
    device.brand = u"x; rm -rf /";
    Run([&](OS_Dialog& d) {
        UIDriver::Click(d, "goOnlineForDeviceInfo");
        UIDriver::Click(d, "okButton");
    });
    ::unsetenv("QVT_OPEN_COMMAND");
    // Waits for the opener's record (a watchdog, not a time limit).
    const auto record = dir / "record.txt";
    for (int i = 0; i < 30000 && !std::filesystem::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::ifstream in(record);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "arg:https://www.tollanware.com/framewell/devicecontrol/devices\n");
    std::filesystem::remove_all(dir);
}
