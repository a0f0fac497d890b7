// The player's playback settings dialog, run through the dispatcher on a
// recording player with the build's layout script.
#include <gtest/gtest.h>

#include "RequesterFixtures.h"
#include "framewellui/FramewellUI.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

using Calls = std::vector<std::string>;

class PlaybackDialog : public frwtest::BuiltScriptsFixture {
protected:
    void Run(std::function<void(OS_Dialog&)> script)
    {
        UIDriver::QueueModalScript(std::move(script));
        EXPECT_TRUE(DispatchDialog(kPlayerFramewellSettingsDialogID, player.Ref(), nullptr, nullptr));
        EXPECT_EQ(player.count, 1u);
    }
    // The calls made since the mark.
    Calls Since(size_t mark) const { return Calls(player.calls.begin() + long(mark), player.calls.end()); }

    static UI_RadioButton& Radio(OS_Dialog& d, const char* id) { return UIDriver::FindAs<UI_RadioButton>(d, id); }
    static UI_Checkbox& Check(OS_Dialog& d, const char* id) { return UIDriver::FindAs<UI_Checkbox>(d, id); }

    frwtest::PlayerRequester player;
};

} // namespace

// Without an external device audio and video stay on the desktop; a
// nameless device is listed as "None".
TEST_F(PlaybackDialog, WithoutAnExternalDeviceEverythingStaysOnTheDesktop)
{
    player.desktopAudio = false; // not asked without a device
    Run([&](OS_Dialog& d) {
        EXPECT_TRUE(Radio(d, "desktopAudioRadio").IsChecked());
        EXPECT_FALSE(Radio(d, "externalAudioRadio").IsChecked());
        EXPECT_TRUE(Radio(d, "externalAudioRadio").IsDisabled());
        EXPECT_TRUE(Check(d, "desktopVideoCheck").IsChecked());
        EXPECT_TRUE(Check(d, "desktopVideoCheck").IsDisabled());
        EXPECT_TRUE(Radio(d, "repeatFrameRadio").IsChecked());
        const auto& devices = UIDriver::FindAs<UI_Popup>(d, "externalDevicePopup");
        ASSERT_EQ(devices.Size(), 3u);
        EXPECT_EQ(devices.GetItems()[0].text, u"None");
        EXPECT_EQ(devices.GetSelectedText(), u"None");
        EXPECT_EQ(UIDriver::FindAs<UI_Popup>(d, "aspectRatioPopup").GetSelectedText(), u"None");
        EXPECT_EQ(UIDriver::FindAs<UI_Popup>(d, "exportDevicePopup").Size(), 2u);
        UIDriver::CloseDialog(d, 0);
    });
    // Only the start is announced: the close box neither accepts nor cancels.
    EXPECT_EQ(player.calls, Calls{"BeginSettingsDialog(1)"});
}

// Choosing an external device: the audio choice follows the player's
// desktop-audio state, and is offered only where the device allows it.
TEST_F(PlaybackDialog, ChoosingADeviceFollowsTheAudioState)
{
    struct Case {
        bool desktopAudio;
        size_t device;
        bool externalOn, externalEnabled;
    };
    for (const Case& c : {Case{true, 2, false, false}, Case{true, 1, false, true}, Case{false, 2, true, true},
                          Case{false, 1, true, true}}) {
        SCOPED_TRACE(testing::Message() << c.desktopAudio << " " << c.device);
        player = frwtest::PlayerRequester();
        player.desktopAudio = c.desktopAudio;
        Run([&](OS_Dialog& d) {
            const size_t mark = player.calls.size();
            UIDriver::SelectItem(d, "externalDevicePopup", c.device);
            EXPECT_EQ(Radio(d, "externalAudioRadio").IsChecked(), c.externalOn);
            EXPECT_EQ(Radio(d, "desktopAudioRadio").IsChecked(), !c.externalOn);
            EXPECT_EQ(!Radio(d, "externalAudioRadio").IsDisabled(), c.externalEnabled);
            EXPECT_FALSE(Check(d, "desktopVideoCheck").IsDisabled());
            EXPECT_FALSE(Check(d, "desktopVideoCheck").IsChecked());
            // Nothing is written for audio or video.
            EXPECT_EQ(Since(mark), Calls{"SetExternalDevice(" + std::to_string(c.device) + ")"});
            UIDriver::CloseDialog(d, 0);
        });
    }
}

// Back to no external device writes desktop audio and video on.
TEST_F(PlaybackDialog, ReturningToNoDeviceWritesTheDesktopBack)
{
    player.externalDevice = 1;
    player.desktopAudio = false;
    Run([&](OS_Dialog& d) {
        EXPECT_TRUE(Radio(d, "externalAudioRadio").IsChecked());
        EXPECT_FALSE(Check(d, "desktopVideoCheck").IsDisabled());
        const size_t mark = player.calls.size();
        UIDriver::SelectItem(d, "externalDevicePopup", 0);
        EXPECT_EQ(Since(mark), (Calls{"SetExternalDevice(0)", "SetDesktopAudio(1)", "SetDesktopVideo(1)"}));
        EXPECT_TRUE(Radio(d, "desktopAudioRadio").IsChecked());
        EXPECT_TRUE(Radio(d, "externalAudioRadio").IsDisabled());
        EXPECT_TRUE(Check(d, "desktopVideoCheck").IsChecked());
        EXPECT_TRUE(Check(d, "desktopVideoCheck").IsDisabled());
        UIDriver::CloseDialog(d, 0);
    });
}

// Every other control writes its value at once.
TEST_F(PlaybackDialog, EachChangeIsWrittenAtOnce)
{
    player.externalDevice = 1;
    Run([&](OS_Dialog& d) {
        const size_t mark = player.calls.size();
        UIDriver::SetCheck(d, "desktopVideoCheck", true);
        UIDriver::SetCheck(d, "backgroundDisableCheck", true);
        UIDriver::SelectItem(d, "aspectRatioPopup", 2);
        UIDriver::SelectItem(d, "exportDevicePopup", 1);
        UIDriver::Click(d, "interlacedFrameRadio");
        UIDriver::Click(d, "externalAudioRadio");
        UIDriver::Click(d, "desktopAudioRadio");
        EXPECT_EQ(Since(mark),
                  (Calls{"SetDesktopVideo(1)", "SetBackgroundDisable(1)", "SetAspectRatioCorrection(2)",
                         "SetExportDevice(1)", "SetInterlacedFrame(1)", "SetDesktopAudio(0)", "SetDesktopAudio(1)"}));
        UIDriver::CloseDialog(d, 0);
    });
}

// OK accepts and Cancel cancels before the dialog closes.
TEST_F(PlaybackDialog, OkAcceptsAndCancelCancels)
{
    for (const auto& [button, call] : {std::pair{"okButton", "AcceptSettings"}, {"cancelButton", "CancelSettings"}}) {
        player.calls.clear();
        Run([name = button](OS_Dialog& d) { UIDriver::Click(d, name); });
        EXPECT_EQ(player.calls, (Calls{"BeginSettingsDialog(1)", call}));
    }
}
