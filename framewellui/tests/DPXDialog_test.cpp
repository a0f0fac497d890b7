// The DPX importer's settings dialog, run through the dispatcher on a
// recording importer with the build's layout script.
#include <gtest/gtest.h>

#include <cstring>

#include "RequesterFixtures.h"
#include "framewellui/FramewellUI.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using namespace qelui::controls;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

constexpr DPXImportSettings kVideo{1, 95, 685, float(16.0 / 255.0), float(235.0 / 255.0), 1.7f, 20, 1, 0};

std::vector<uint8_t> Bytes(const DPXImportSettings& s)
{
    std::vector<uint8_t> b(sizeof s);
    std::memcpy(b.data(), &s, sizeof s);
    return b;
}

class DPXDialog : public frwtest::BuiltScriptsFixture {
protected:
    void Run(std::function<void(OS_Dialog&)> script)
    {
        importer.calls.clear();
        UIDriver::QueueModalScript(std::move(script));
        EXPECT_TRUE(DispatchDialog(kImporterDPXPrefsDialogID, importer.Ref(), nullptr, nullptr));
        EXPECT_EQ(importer.count, 1u);
    }
    static double Shown(OS_Dialog& d, const char* id) { return UIDriver::FindAs<UI_NumberEdit>(d, id).GetValue(); }
    static int32_t Preset(OS_Dialog& d) { return UIDriver::FindAs<UI_Popup>(d, "pmPreset").GetSelectedIndex(); }

    frwtest::DPXRequester importer;
};

} // namespace

// Video settings open on "Video" and show their conversion points in each
// unit as the 32-bit products of the full scale; the units never touch the
// stored points.
TEST_F(DPXDialog, VideoSettingsShowTheirPointsInEveryUnit)
{
    importer.settings = kVideo;
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Preset(d), 3);
        EXPECT_EQ(UIDriver::FindAs<UI_Popup>(d, "pmUnits").GetSelectedIndex(), 0);
        EXPECT_FALSE(UIDriver::FindAs<UI_OutlineBox>(d, "gbFormat").UI_IsShown());
        struct Unit {
            size_t index;
            float scale;
            double black, white;
        };
        for (const Unit& u :
             {Unit{1, 32768.0f, 2056.03, 30197.96}, Unit{2, 1.0f, 0.0627, 0.9216}, Unit{0, 255.0f, 16, 235}}) {
            SCOPED_TRACE(u.index);
            UIDriver::SelectItem(d, "pmUnits", u.index);
            EXPECT_EQ(Shown(d, "enConvBlackPoint"), double(u.scale * kVideo.convBlackPoint));
            EXPECT_EQ(Shown(d, "enConvWhitePoint"), double(u.scale * kVideo.convWhitePoint));
            EXPECT_NEAR(Shown(d, "enConvBlackPoint"), u.black, 0.01);
            EXPECT_NEAR(Shown(d, "enConvWhitePoint"), u.white, 0.01);
            EXPECT_EQ(UIDriver::FindAs<UI_NumberEdit>(d, "enConvWhitePoint").GetMaximum(), u.scale);
            EXPECT_EQ(Preset(d), 3);
        }
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(importer.calls, (std::vector<std::string>{"GetSettings", "SetSettings"}));
    EXPECT_EQ(Bytes(importer.settings), Bytes(kVideo));
}

// A stored 1.0 shows as the unit's full scale.
TEST_F(DPXDialog, AWhitePointOfOneShowsTheFullScale)
{
    importer.settings = kVideo;
    importer.settings.convWhitePoint = 1.0f;
    Run([&](OS_Dialog& d) {
        const double expected[] = {255, 32768, 1};
        for (size_t unit : {0, 1, 2}) {
            UIDriver::SelectItem(d, "pmUnits", unit);
            EXPECT_EQ(Shown(d, "enConvWhitePoint"), expected[unit]);
        }
        UIDriver::CloseDialog(d, 0);
    });
    // The close box tells the importer nothing.
    EXPECT_EQ(importer.calls, std::vector<std::string>{"GetSettings"});
}

// A typed point that leaves the preset's values shows "Custom"; typing the
// preset's value again finds the preset, and OK hands that value back.
TEST_F(DPXDialog, TypedPointsSwitchToCustomAndBack)
{
    importer.settings = kVideo;
    Run([&](OS_Dialog& d) {
        UIDriver::TypeAndCommit(d, "enConvBlackPoint", u"17");
        EXPECT_EQ(Preset(d), 0);
        UIDriver::TypeAndCommit(d, "enConvBlackPoint", u"16");
        EXPECT_EQ(Preset(d), 3);
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(Bytes(importer.settings), Bytes(kVideo));
}

// A preset keeps the file flavour; the record handed back is the preset's,
// byte for byte.
TEST_F(DPXDialog, FullRangeTurnsLogConversionOffAndKeepsTheFlavour)
{
    importer.settings = DPXImportSettings{1, 95, 685, 0.0f, 1.0f, 1.7f, 20, 1, 1}; // Standard, DPX
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Preset(d), 2);
        EXPECT_TRUE(UIDriver::FindAs<UI_RadioButton>(d, "rbDPX").IsChecked());
        UIDriver::SelectItem(d, "pmPreset", 4);
        EXPECT_EQ(Shown(d, "en10bitBlackPoint"), 0);
        EXPECT_EQ(Shown(d, "en10bitWhitePoint"), 1023);
        EXPECT_EQ(Shown(d, "enConvBlackPoint"), 0);
        EXPECT_EQ(Shown(d, "enConvWhitePoint"), 255);
        EXPECT_EQ(Shown(d, "enGamma"), 1.0);
        EXPECT_EQ(Shown(d, "enHighlightRolloff"), 0);
        EXPECT_FALSE(UIDriver::FindAs<UI_Checkbox>(d, "cbLogConversion").IsChecked());
        UIDriver::Click(d, "okButton");
    });
    const std::vector<uint8_t> expected{1, 0, 0,    0,    0, 0, 0xFF, 0x03, 0, 0, 0, 0,
                                        0, 0, 0x80, 0x3F, 0, 0, 0x80, 0x3F, 0, 0, 0, 1};
    EXPECT_EQ(Bytes(importer.settings), expected);
}

// "Custom" and the empty item apply nothing; other edits still count.
TEST_F(DPXDialog, CustomAndTheEmptyItemChangeNothing)
{
    const DPXImportSettings custom{1, 90, 700, 0.25f, 0.75f, 2.2f, 5, 0, 0};
    importer.settings = custom;
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Preset(d), 0);
        UIDriver::SelectItem(d, "pmPreset", 1);
        UIDriver::SelectItem(d, "pmPreset", 0);
        EXPECT_EQ(Shown(d, "enGamma"), double(2.2f));
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(Bytes(importer.settings), Bytes(custom));
}

// Cancel tells the importer so and hands nothing back; the settings stay.
TEST_F(DPXDialog, CancelAfterEditsHandsNothingBack)
{
    importer.settings = kVideo;
    Run([&](OS_Dialog& d) {
        UIDriver::TypeAndCommit(d, "en10bitWhitePoint", u"700");
        UIDriver::SetCheck(d, "cbLogConversion", false);
        EXPECT_EQ(Preset(d), 0);
        UIDriver::Click(d, "cancelButton");
    });
    EXPECT_EQ(importer.calls, (std::vector<std::string>{"GetSettings", "Cancel"}));
    EXPECT_EQ(Bytes(importer.settings), Bytes(kVideo));
}
