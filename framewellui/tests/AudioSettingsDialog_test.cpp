// The audio driver's settings dialog, run through the dispatcher on a
// recording settings object with the build's layout scripts.
#include <gtest/gtest.h>

#include "AudioSettingsFake.h"
#include "framewellui/FramewellUI.h"

using namespace Frw::UI;
using namespace qelui::controls;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

using Calls = std::vector<std::string>;

class AudioSettingsDialog : public frwtest::BuiltScriptsFixture {
protected:
    void Run(std::function<void(OS_Dialog&)> script)
    {
        settings.calls.clear();
        UIDriver::QueueModalScript(std::move(script));
        EXPECT_TRUE(DispatchDialog(kAsioOverWaveSettingsDialogID, settings.Ref(), nullptr, nullptr));
        EXPECT_EQ(settings.count, 1u);
    }
    static UI_MultiColumnTree& Tree(OS_Dialog& d, bool input)
    {
        return UIDriver::FindAs<UI_MultiColumnTree>(d, input ? "AsioOverWaveInputSettingsTab_inputDevicesTree"
                                                             : "AsioOverWaveOutputSettingsTab_outputDevicesTree");
    }
    // The control of a visible row, or null.
    static UI_Checkbox* RowControl(UI_MultiColumnTree& tree, size_t row)
    {
        auto r = tree.GetRow(row);
        if (!r || !r->IsVisible())
            return nullptr;
        qelui::ui::UI_Node* cell = r->GetCellView(0);
        return cell ? dynamic_cast<UI_Checkbox*>(cell->UI_GetChild(0)) : nullptr;
    }
    static size_t RowControls(UI_MultiColumnTree& tree)
    {
        size_t n = 0;
        for (size_t i = 0; i < tree.CountRows(); ++i)
            n += RowControl(tree, i) != nullptr;
        return n;
    }
    static UI_TabContainer& Tabs(OS_Dialog& d) { return UIDriver::FindAs<UI_TabContainer>(d, "TabContainer"); }

    frwtest::AudioSettingsFake settings;
};

} // namespace

// OK writes the buffer size, the sample types, the outcome and the front
// tab, in that order; a driver without output devices needs none enabled.
TEST_F(AudioSettingsDialog, OkWritesTheSettingsWithoutOutputDevices)
{
    settings.outputs.clear();
    settings.inputs = {{u"Microphone", false}};
    settings.inputType = 19;
    Run([&](OS_Dialog& d) {
        EXPECT_TRUE(UIDriver::FindAs<UI_Checkbox>(d, "AsioOverWaveInputSettingsTab_recording32Bit").IsChecked());
        EXPECT_FALSE(UIDriver::FindAs<UI_Checkbox>(d, "AsioOverWaveOutputSettingsTab_playback32Bit").IsChecked());
        UIDriver::SetCheck(d, "AsioOverWaveOutputSettingsTab_playback32Bit", true);
        UIDriver::Click(d, "okButton");
        EXPECT_TRUE(d.IsClosed());
    });
    EXPECT_EQ(settings.calls, (Calls{"ClampBufferSize(1000)", "SetSampleType(in,19)", "SetSampleType(out,19)",
                                     "SetCancelled=0", "SetFirstTabFrontmost=1"}));
}

// With output devices but none enabled OK explains why and writes nothing.
TEST_F(AudioSettingsDialog, NoEnabledOutputDeviceKeepsTheDialogOpen)
{
    settings.outputs = {{u"Speakers", false}, {u"Headphones", false}};
    Run([&](OS_Dialog& d) {
        UIDriver::Click(d, "okButton");
        EXPECT_FALSE(d.IsClosed());
        EXPECT_EQ(settings.calls, Calls{});
        const LogEntry& box = UIDriver::GetLog().back();
        ASSERT_EQ(box.kind, LogEntry::Kind::MessageBox);
        EXPECT_EQ(box.title, u"Enable Devices Error");
        ASSERT_FALSE(box.texts.empty());
        EXPECT_EQ(box.texts[0], u"At least one output device must be enabled.");
        EXPECT_EQ(box.buttons, 1u);
        EXPECT_EQ(box.defaultButton, 1u);
        EXPECT_EQ(box.icon, 1);
        UIDriver::CloseDialog(d, 0);
    });
    // The close box reports a cancel.
    EXPECT_EQ(settings.calls, Calls{"SetCancelled=1"});
}

// The front tab at OK is the one the next run opens with; a hidden first
// tab leaves one tab, selected, and no front-tab state is written.
TEST_F(AudioSettingsDialog, TheFrontTabIsRememberedUnlessTheFirstIsHidden)
{
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Tabs(d).CountTabs(), 2u);
        EXPECT_EQ(Tabs(d).GetSelectedTab(), 0);
        Tabs(d).SelectTab(1);
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(settings.calls.back(), "SetFirstTabFrontmost=0");
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Tabs(d).GetSelectedTab(), 1);
        UIDriver::Click(d, "okButton");
    });

    settings.firstTabHidden = true;
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Tabs(d).CountTabs(), 1u);
        EXPECT_EQ(Tabs(d).GetTabViewContainer()->UI_GetChildCount(), 1u);
        EXPECT_EQ(Tabs(d).GetSelectedTab(), 0);
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(settings.calls.back(), "SetCancelled=0");
}

// One device per direction: the captions say so, the rows hold radio
// buttons, and a click switches the tree's other rows off and writes them
// as disabled.
TEST_F(AudioSettingsDialog, SingleDeviceModeUsesRadioButtons)
{
    settings.single = true;
    Run([&](OS_Dialog& d) {
        for (const char* box :
             {"AsioOverWaveInputSettingsTab_enableDevices", "AsioOverWaveOutputSettingsTab_enableDevices"})
            EXPECT_EQ(UIDriver::FindAs<UI_OutlineBox>(d, box).GetCaption()->GetValue(), u"Enable Device");
        UI_MultiColumnTree& out = Tree(d, false);
        auto* first = dynamic_cast<UI_RadioButton*>(RowControl(out, 0));
        auto* second = dynamic_cast<UI_RadioButton*>(RowControl(out, 1));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(first->IsChecked());
        second->UserClick();
        UIDriver::Settle();
        EXPECT_FALSE(first->IsChecked());
        EXPECT_TRUE(second->IsChecked());
        EXPECT_EQ(settings.calls, (Calls{"SetOutputDeviceEnabled(1)=1", "SetOutputDeviceEnabled(0)=0"}));
        // The input tree is its own group.
        EXPECT_TRUE(RowControl(Tree(d, true), 1)->IsChecked());
        UIDriver::Click(d, "okButton");
    });
}

// The check boxes write each click at once; Cancel keeps them written and
// leaves the object cancelled, as the close box does.
TEST_F(AudioSettingsDialog, DeviceClicksAreWrittenAtOnceAndCancelKeepsThem)
{
    for (const bool closeBox : {false, true}) {
        SCOPED_TRACE(closeBox);
        settings = frwtest::AudioSettingsFake();
        Run([&](OS_Dialog& d) {
            UI_Checkbox* microphone = RowControl(Tree(d, true), 0);
            ASSERT_NE(microphone, nullptr);
            EXPECT_EQ(microphone->GetText(), u"Microphone");
            EXPECT_FALSE(microphone->IsChecked());
            EXPECT_TRUE(RowControl(Tree(d, false), 0)->IsChecked());
            microphone->UserClick();
            RowControl(Tree(d, false), 0)->UserClick();
            UIDriver::Settle();
            if (closeBox)
                UIDriver::CloseDialog(d, 0);
            else
                UIDriver::Click(d, "cancelButton");
        });
        EXPECT_EQ(settings.calls,
                  (Calls{"SetInputDeviceEnabled(0)=1", "SetOutputDeviceEnabled(0)=0", "SetCancelled=1"}));
        EXPECT_TRUE(settings.cancelled);
        EXPECT_TRUE(settings.inputs[0].enabled);
    }
}

// The buffer size is shown as stored; a moved slider rounds up to the
// granularity; the default button shows the driver's default and writes
// nothing.
TEST_F(AudioSettingsDialog, TheBufferSizeRoundsUpToTheGranularity)
{
    Run([&](OS_Dialog& d) {
        auto& slider = UIDriver::FindAs<UI_Slider>(d, "bufferSize");
        auto& samples = UIDriver::FindAs<UI_StaticText>(d, "samples");
        EXPECT_EQ(slider.GetValue(), 1000);
        EXPECT_EQ(samples.GetValue(), u"1000");
        EXPECT_EQ(slider.GetLineSize(), 256);
        EXPECT_EQ(slider.UI_GetLocalRectF(true).height, 16);
        EXPECT_EQ(slider.UI_GetLocalRectF(true).top, 272);
        const std::pair<double, const char16_t*> moves[] = {{300, u"512"}, {512, u"512"}, {8000, u"8192"}};
        for (const auto& [to, shown] : moves) {
            UIDriver::DragSlider(d, "bufferSize", {to});
            EXPECT_EQ(samples.GetValue(), shown);
        }
        UIDriver::Click(d, "defaultButton");
        EXPECT_EQ(slider.GetValue(), 2048);
        EXPECT_EQ(samples.GetValue(), u"2048");
        EXPECT_EQ(settings.calls, Calls{});
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(settings.calls.front(), "ClampBufferSize(2048)");
}

// A device name wider than the tree widens the column to the control plus 10.
TEST_F(AudioSettingsDialog, AWideNameWidensTheColumn)
{
    settings.inputs = {{std::u16string(100, u'W'), false}};
    Run([&](OS_Dialog& d) {
        UI_MultiColumnTree& tree = Tree(d, true);
        // 100 characters at 6 pixels, plus 20 for the check box.
        const float width = 100 * 6 + 20;
        EXPECT_EQ(tree.GetHeaderRow()->GetColumnWidth(0), width + 10);
        const qelui::ui::Rect frame = RowControl(tree, 0)->UI_GetLocalRectF(true);
        EXPECT_EQ(frame.left, 4);
        EXPECT_EQ(frame.top, 3); // ceil((20 - 14) / 2)
        EXPECT_EQ(frame.width, width - 4);
        EXPECT_EQ(frame.height, 14);
        // A short name keeps the tree's own width less 30.
        EXPECT_EQ(Tree(d, false).GetHeaderRow()->GetColumnWidth(0), 350 - 30);
        UIDriver::CloseDialog(d, 0);
    });
}

// Scrolling drops the controls of rows that leave and makes new ones for
// rows that come in, so no control outlives its row.
TEST_F(AudioSettingsDialog, ScrollingRecreatesRowControls)
{
    settings.outputs.clear();
    for (int i = 0; i < 20; ++i)
        settings.outputs.push_back({u"Device " + zereviz::utility::NumberToString(i), i == 15});
    Run([&](OS_Dialog& d) {
        UI_MultiColumnTree& tree = Tree(d, false);
        EXPECT_EQ(RowControls(tree), 6u);
        const size_t live = qelui::ui::UI_Node::LiveCount();
        UIDriver::ScrollRows(tree, 12);
        EXPECT_EQ(RowControls(tree), 6u);
        EXPECT_EQ(RowControl(tree, 0), nullptr);
        ASSERT_NE(RowControl(tree, 15), nullptr);
        EXPECT_EQ(RowControl(tree, 15)->GetText(), u"Device 15");
        EXPECT_TRUE(RowControl(tree, 15)->IsChecked());
        UIDriver::ScrollRows(tree, -12);
        EXPECT_EQ(qelui::ui::UI_Node::LiveCount(), live);
        RowControl(tree, 2)->UserClick();
        UIDriver::Settle();
        EXPECT_EQ(settings.calls, Calls{"SetOutputDeviceEnabled(2)=1"});
        UIDriver::CloseDialog(d, 0);
    });
}

// A driver granularity of 0 gives the slider no line size: the value is
// kept as moved instead of dividing by zero.
TEST_F(AudioSettingsDialog, AZeroGranularityLeavesTheValueAsMoved)
{
    settings.granularity = 0;
    Run([&](OS_Dialog& d) {
        UIDriver::DragSlider(d, "bufferSize", {300});
        EXPECT_EQ(UIDriver::FindAs<UI_StaticText>(d, "samples").GetValue(), u"300");
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(settings.calls.front(), "ClampBufferSize(300)");
}
