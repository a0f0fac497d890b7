// The dialogs' own layout scripts, as the build copies them: each builds
// with the layout layer and names every control its dialog looks up, of
// the kind it looks for.
#include "DialogSupport.h"

#include <gtest/gtest.h>

#include "QDR/Directory.h"
#include "qelui/controls/Controls.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using namespace qelui::controls;
using qelui::testing::UIDriver;

namespace {

// Parses the RED dialog's layout script into a probe view and looks up each control by name and
// kind. The lookups run in SetupView and use EXPECT, so one missing control does not hide the
// next. The controls whose contents matter are kept in members, and the test reads their ranges
// and items from there once ParseEveScript has returned. The script folder must be registered
// before the buffer loads the script.
class REDScriptProbe : public qeleve::UI_Eve {
public:
    REDScriptProbe() : UI_Eve("REDImporterSetup", {}, {}) {}
    void SetupView() override
    {
        for (const char* name : {"cancelButton", "okButton", "savePresetButton"})
            EXPECT_NE(GetControl<UI_Button>(*this, name).get(), nullptr) << name;
        for (const char* name : {"ISOPopup", "gammaCurvePopup", "colorspacePopup", "presetPopup", "userCurvePopup",
                                 "debayerDetailPopup", "chromaDenoisePopup", "OLPFCompensationPopup", "TimecodePopup"})
            EXPECT_NE(GetControl<UI_Popup>(*this, name).get(), nullptr) << name;
        EXPECT_NE(GetControl<UI_Checkbox>(*this, "maxBitDepthCheckbox").get(), nullptr);
        for (const char* base : {"kelvin", "tint", "saturation", "exposure", "red", "green", "blue", "brightness",
                                 "contrast", "highlight"}) {
            // Each adjustment needs a pair of controls built from one base name: "kelvin" stands
            // for "kelvinScrubSlider" and "kelvinTextEdit".
            EXPECT_NE(GetControl<UI_Slider>(*this, std::string(base) + "ScrubSlider").get(), nullptr) << base;
            EXPECT_NE(GetControl<UI_TextEdit>(*this, std::string(base) + "TextEdit").get(), nullptr) << base;
        }
        scrub = GetControl<UI_Slider>(*this, "scrubSlider");
        EXPECT_NE(GetControl<UI_StaticImage>(*this, "preview").get(), nullptr);
        EXPECT_NE(GetControl<UI_StaticText>(*this, "timecodeStatic").get(), nullptr);
        preset = GetControl<UI_Popup>(*this, "presetPopup");
        userCurve = GetControl<UI_Popup>(*this, "userCurvePopup");
        timecode = GetControl<UI_Popup>(*this, "TimecodePopup");
    }
    qelui::ui::NodeRef<UI_Slider> scrub;
    qelui::ui::NodeRef<UI_Popup> preset, userCurve, timecode;
};

using LayoutScripts = qelui::testing::StrictUIFixture;

} // namespace

TEST_F(LayoutScripts, TheREDScriptNamesEveryControlOfItsDialog)
{
    QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete",
                                              zereviz::utility::UTF8to16(FRAMEWELLUI_SCRIPTS_DIR));
    REDScriptProbe* seen = nullptr;
    // Queued before the parse, so that a modal run started by it finds a step that closes the
    // dialog at once with result 0.
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& d) { UIDriver::CloseDialog(d, 0); });
    LayoutScriptBuffer buffer;
    buffer.Load(u"REDImporterSetup.eve");
    std::stringstream stream(std::ios::in | std::ios::out);
    ASSERT_TRUE(buffer.CopyTo(stream));
    REDScriptProbe probe;
    seen = &probe;
    probe.ParseEveScript(stream);
    // Also catches a SetupView that did not run: its expectations would then be skipped silently,
    // but this reference would still be null.
    ASSERT_NE(seen->scrub.get(), nullptr);
    EXPECT_EQ(seen->scrub->GetExtent().first, 0.0);
    // The dialog maps this range onto the clip's frames, so a script with another maximum would
    // shift the previewed frame.
    EXPECT_EQ(seen->scrub->GetExtent().second, 1000.0);
    ASSERT_NE(seen->preset.get(), nullptr);
    EXPECT_GE(seen->preset->Size(), 4u);
    // Position matters as much as text, because the dialog's tests rely on entry 0 being the
    // as-shot preset and entry 2 the custom one.
    EXPECT_EQ(seen->preset->GetItems()[0].text, u"As Shot");
    EXPECT_EQ(seen->preset->GetItems()[2].text, u"Custom");
    EXPECT_EQ(seen->userCurve->Size(), 2u);
    EXPECT_EQ(seen->timecode->Size(), 2u);
    QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", u"");
}
