// The RED importer setup dialog, run through the dispatcher on the fixture
// importer with the build's own layout script.
#include "framewellui/FramewellUI.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "QDR/Directory.h"
#include "QDR/RegistryKey.h"
#include "REDFixtureImporter.h"
#include "TestSupport.h"
#include "qelcore/SafeSave.h"
#include "qelui/controls/Controls.h"
#include "qelui/testing/StrictUIFixture.h"

using namespace Frw::UI;
using namespace qelui::controls;
using frwtest::REDFixtureImporter;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;

namespace {

// Drives the RED setup dialog through typed text, sliders, popups and preset files, and checks the
// record it shares with the fixture importer. Each test prepares the importer and the preset
// folder, queues answers for any input or message box, and calls Run, which plays a script inside
// the open dialog. Changes reach importer.settings while the dialog is open, so many checks sit
// inside the script; the cancel state and the files are checked afterwards. A test that runs the
// dialog more than once keeps the same importer and folder.
std::string ReadBytes(const std::filesystem::path& p)
{
    // A file that cannot be opened reads as an empty string, so a missing preset fails the
    // caller's size or content check.
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::filesystem::path& p, const std::string& bytes)
{
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // when the dialog looks for it. An existing file is replaced.
    std::ofstream(p, std::ios::binary) << bytes;
}

// Gives each test its own home folder, with the presets and the key store below it, so no test
// sees the settings of another or of the user.
class REDDialog : public qelui::testing::StrictUIFixture {
protected:
    void SetUp() override
    {
        StrictUIFixture::SetUp();
        // Two random numbers in the name keep test processes that run at the same time out of each
        // other's folders.
        mHome = std::filesystem::temp_directory_path() /
                ("frwui-red-" + std::to_string(std::random_device()()) + std::to_string(std::random_device()()));
        std::filesystem::create_directories(mHome / "presets");
        setenv("QVT_HOME", mHome.c_str(), 1);
        // Cleared so that a value from the surrounding environment cannot send the key store
        // somewhere other than the home folder.
        unsetenv("QVT_REGISTRY_DIR");
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete",
                                                  zereviz::utility::UTF8to16(FRAMEWELLUI_SCRIPTS_DIR));
        importer.presetFolder = zereviz::utility::UTF8to16((mHome / "presets").string() + "/");
    }
    void TearDown() override
    {
        QDR::DirectoryRegistry::RegisterDirectory(u"eve.scripts.obsolete", u"");
        std::error_code ec;
        // The error_code form does not throw, so a failed removal cannot keep the lines below from
        // running.
        std::filesystem::remove_all(mHome, ec);
        unsetenv("QVT_HOME");
        StrictUIFixture::TearDown();
    }
    // Runs the dialog once with the script.
    void Run(std::function<void(OS_Dialog&)> script)
    {
        // Must be queued first, because the dispatcher does not return until the modal dialog has
        // closed.
        UIDriver::QueueModalScript(std::move(script));
        // True is expected for Cancel as well as OK; which one was clicked is read from
        // importer.cancelled.
        EXPECT_TRUE(DispatchDialog(
            kREDImporterSetupDialogID,
            QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<IREDImporterSetupDialogDataExchange*>(&importer)), nullptr,
            nullptr));
        EXPECT_EQ(importer.count, 1u);
    }
    std::filesystem::path Preset(const std::string& name) const { return mHome / "presets" / (name + ".rpr"); }

    REDFixtureImporter importer;
    std::filesystem::path mHome;
};

template <class T>
T& Find(OS_Dialog& d, const char* id)
{
    return UIDriver::FindAs<T>(d, id);
}

} // namespace

TEST_F(REDDialog, TypedValuesAreClampedAndRewrittenOnlyWhenTheyChange)
{
    struct Case {
        const char16_t* typed;
        float value;
        const char16_t* shown;
    };
    // 99999 is cut to 10000 and the text rewritten. Letters hold no number and end at 2000, also
    // rewritten. 5600.0 is in range, so the text stays as typed and is not shortened to 5600.
    for (const Case& c :
         {Case{u"99999", 10000, u"10000"}, Case{u"letters", 2000, u"2000"}, Case{u"5600.0", 5600, u"5600.0"}}) {
        SCOPED_TRACE(zereviz::utility::UTF16to8(c.typed));
        Run([&](OS_Dialog& d) {
            UIDriver::TypeAndCommit(d, "kelvinTextEdit", c.typed);
            EXPECT_EQ(Find<UI_Slider>(d, "kelvinScrubSlider").GetValue(), c.value);
            EXPECT_EQ(Find<UI_TextEdit>(d, "kelvinTextEdit").GetValue(), c.shown);
            UIDriver::Click(d, "okButton");
        });
        // Copied to a local first because the record is packed: EXPECT_EQ binds references, and
        // one to a packed field may be misaligned. The other tests do the same.
        const float kelvin = importer.settings.block.adjustments.kelvin;
        EXPECT_EQ(kelvin, c.value);
        EXPECT_EQ(importer.cancelled, std::vector<bool>{false});
        // The importer lives through all three runs and appends to this list, so it is emptied for
        // the next comparison.
        importer.cancelled.clear();
    }
}

TEST_F(REDDialog, ASliderMoveSwitchesToCustomTypingAndTheTimecodeDoNot)
{
    Run([&](OS_Dialog& d) {
        auto& preset = Find<UI_Popup>(d, "presetPopup");
        EXPECT_EQ(preset.GetSelectedIndex(), 0);
        EXPECT_EQ(Find<UI_TextEdit>(d, "kelvinTextEdit").GetValue(), u"5600");
        EXPECT_EQ(Find<UI_TextEdit>(d, "tintTextEdit").GetValue(), zereviz::utility::NumberToString(1.5, 3));
        UIDriver::TypeAndCommit(d, "tintTextEdit", u"3");
        // Typing changes the value but leaves the preset on entry 0, while the slider move further
        // down switches it to entry 2.
        EXPECT_EQ(preset.GetSelectedIndex(), 0);
        EXPECT_EQ(importer.StateName(), u"As Shot");
        const size_t renders = importer.calls.size();
        UIDriver::SelectItem(d, "TimecodePopup", 1);
        EXPECT_EQ(importer.settings.timecodeMode, 1);
        // The new timecode mode causes exactly one new preview request.
        EXPECT_EQ(importer.calls.size(), renders + 1);
        EXPECT_EQ(preset.GetSelectedIndex(), 0);
        EXPECT_EQ(importer.StateName(), u"As Shot");
        UIDriver::DragSlider(d, "tintScrubSlider", {10});
        EXPECT_EQ(preset.GetSelectedIndex(), 2);
        EXPECT_EQ(importer.StateName(), u"Custom");
        const float tint = importer.settings.block.adjustments.tint;
        EXPECT_EQ(tint, 10.0f);
        EXPECT_EQ(Find<UI_TextEdit>(d, "tintTextEdit").GetValue(), zereviz::utility::NumberToString(10.0, 3));
        UIDriver::Click(d, "cancelButton");
    });
    // Cancel is reported once, as true.
    EXPECT_EQ(importer.cancelled, std::vector<bool>{true});
    EXPECT_EQ(importer.unusedCalls, 0);
}

TEST_F(REDDialog, PopupsShowWhatFitsAndWhatTheRecordHolds)
{
    // The count claims more values than the 21 filled in below, and the popup must stop at 21.
    importer.options.isoCount = 25;
    for (int i = 0; i < 21; ++i)
        importer.options.isoValues[i] = 100 + i;
    // No entry stands for 99, so the popup falls back to its first entry. The record must still
    // hold 99 after OK, since showing a value is not choosing it.
    importer.settings.block.debayerDetail = 99;
    importer.settings.block.chromaDenoise = 3;
    // The user curve equals both the as-shot and the default curve.
    std::memcpy(importer.defaults.userCurve, importer.asShot.userCurve, 40);
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Find<UI_Popup>(d, "ISOPopup").Size(), 21u);
        EXPECT_EQ(Find<UI_Popup>(d, "debayerDetailPopup").GetSelectedIndex(), 0);
        EXPECT_EQ(Find<UI_Popup>(d, "chromaDenoisePopup").GetSelectedIndex(), 3);
        // When the curve matches both entries, the as-shot one at index 0 wins.
        EXPECT_EQ(Find<UI_Popup>(d, "userCurvePopup").GetSelectedIndex(), 0);
        EXPECT_EQ(Find<UI_Popup>(d, "gammaCurvePopup").GetSelectedText(), u"REDgamma");
        UIDriver::Click(d, "okButton");
    });
    const int32_t debayer = importer.settings.block.debayerDetail;
    EXPECT_EQ(debayer, 99);
}

TEST_F(REDDialog, TheUserCurveChoiceKeepsCustomAndTheUsersValuesComeBack)
{
    importer.SetRecord(REDFixtureImporter::Block(4000, 400, 5), u"Custom");
    Run([&](OS_Dialog& d) {
        EXPECT_EQ(Find<UI_Popup>(d, "presetPopup").GetSelectedIndex(), 2);
        UIDriver::SelectItem(d, "userCurvePopup", 1); // the default curve
        EXPECT_EQ(importer.StateName(), u"Custom");
        const uint32_t word = importer.settings.block.userCurve[0];
        // 9 is the first word of the fixture's default curve, so the choice has reached the
        // record.
        EXPECT_EQ(word, 9u);
        UIDriver::SelectItem(d, "presetPopup", 0);
        const float asShotKelvin = importer.settings.block.adjustments.kelvin;
        EXPECT_EQ(asShotKelvin, 5600.0f);
        // Going back to the custom entry restores the user's own values as they last stood: kelvin
        // 4000 from the start, and also the curve chosen inside this dialog.
        UIDriver::SelectItem(d, "presetPopup", 2);
        const float kelvin = importer.settings.block.adjustments.kelvin;
        const uint32_t restored = importer.settings.block.userCurve[0];
        EXPECT_EQ(kelvin, 4000.0f);
        EXPECT_EQ(restored, 9u);
        EXPECT_EQ(Find<UI_TextEdit>(d, "kelvinTextEdit").GetValue(), u"4000");
        UIDriver::Click(d, "okButton");
    });
}

TEST_F(REDDialog, ThePreviewAsksForTheFrameUnderTheScrubSlider)
{
    struct Case {
        double scrub;
        uint32_t frames;
        int64_t frame;
    };
    importer.clip.width = 4096;
    importer.clip.height = 2160;
    Run([&](OS_Dialog& d) {
        // With 100 frames the slider spans 0 to 99: 1000 gives 99, and 500 gives 49.5, cut to 49.
        // A clip with no frames must ask for frame 0 and not for -1.
        for (const Case& c : {Case{0, 100, 0}, Case{1000, 100, 99}, Case{500, 100, 49}, Case{700, 0, 0}}) {
            // Set before the drag, because the move is what makes the dialog work out the frame.
            importer.clip.frameCount = c.frames;
            UIDriver::DragSlider(d, "scrubSlider", {c.scrub});
            ASSERT_FALSE(importer.calls.empty());
            EXPECT_EQ(importer.calls.back().frameIndex, c.frame) << c.scrub << " of " << c.frames;
        }
        // A reference into the list of calls; it is not used after the next drag adds an entry,
        // and the later check asks for back() again.
        const frwtest::RenderCall& last = importer.calls.back();
        EXPECT_EQ(last.rect.left, 0);
        // The preview is a quarter of the clip in each direction: 4096 by 2160 becomes 1024 by
        // 540.
        EXPECT_EQ(last.rect.width, 1024);
        EXPECT_EQ(last.rect.height, 540);
        // The render function gets the importer's own record and not a copy.
        EXPECT_EQ(last.settings, &importer.settings);
        EXPECT_EQ(last.clipText, u"A001_C002.R3D");
        EXPECT_EQ(last.leadingWord, 77);
        EXPECT_NE(last.rowBytesOut, nullptr);
        EXPECT_EQ(Find<UI_StaticText>(d, "timecodeStatic").GetValue(), u"TC 0 mode 0");
        importer.clip.width = 4095;
        importer.emptyTimecode = true;
        UIDriver::DragSlider(d, "scrubSlider", {10});
        // 4095 / 4 is 1023.75, which is cut and not rounded up.
        EXPECT_EQ(importer.calls.back().rect.width, 1023);
        // An empty timecode clears the text, so the one from the frame before does not stay on
        // show.
        EXPECT_EQ(Find<UI_StaticText>(d, "timecodeStatic").GetValue(), u"");
        UIDriver::Click(d, "okButton");
    });
}

TEST_F(REDDialog, ThePreviewDrawsTheFrameUpsideDownIntoItsRectangle)
{
    // A quarter of 16 by 8 gives the 4 by 2 image checked below.
    importer.clip.width = 16;
    importer.clip.height = 8;
    Run([&](OS_Dialog& d) {
        // A request now that the view has its place.
        UIDriver::DragSlider(d, "scrubSlider", {0});
        const auto& calls = d.GetSurface().GetCalls();
        const qelui::ui::Rect place = Find<UI_StaticImage>(d, "preview").UI_GetLocalRectF(true);
        // Find the image call and check what surrounds it.
        size_t at = calls.size();
        // The loop does not stop at the first match, so at ends on the newest image call; at equal
        // to the list's size means there was none.
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].kind == paintrig::DrawCall::Kind::DrawImageInRect)
                at = i;
        ASSERT_LT(at, calls.size());
        // Keeps at - 2 below from wrapping round.
        ASSERT_GE(at, 2u);
        // The order is push, transform, image, pop, so the flip does not carry over to whatever is
        // drawn next.
        EXPECT_EQ(calls[at - 2].kind, paintrig::DrawCall::Kind::PushState);
        ASSERT_EQ(calls[at - 1].kind, paintrig::DrawCall::Kind::Transform);
        const paintrig::Matrix& m = calls[at - 1].matrix;
        const float b = place.height; // the view's own rectangle starts at 0
        // A sample point shows the matrix at work: x moves right by one, 3 to 4, and y is mirrored
        // against the height, 2 to b - 2.
        const paintrig::Point p = paintrig::Apply(m, paintrig::Point{3, 2});
        EXPECT_FLOAT_EQ(p.x, 4);
        EXPECT_FLOAT_EQ(p.y, b - 2);
        const paintrig::DrawCall& image = calls[at];
        EXPECT_EQ(image.imageWidth, 4);
        EXPECT_EQ(image.imageHeight, 2);
        EXPECT_EQ(image.imageLayout, 6);
        EXPECT_EQ(image.alpha, 1.0f);
        EXPECT_EQ(image.rect.width, place.width);
        EXPECT_EQ(image.rect.height, place.height);
        // The first memory row (red 0) is the image's first row.
        ASSERT_GE(image.pixels.size(), 4u * 4u * 2u);
        EXPECT_EQ(image.pixels[2], 0);
        // A row is 4 pixels of 4 bytes, so index 18 is the red byte of the second row's first
        // pixel. The rows stay in memory order; the matrix alone turns the picture over.
        EXPECT_EQ(image.pixels[4 * 4 + 2], 1);
        ASSERT_GT(calls.size(), at + 1);
        EXPECT_EQ(calls[at + 1].kind, paintrig::DrawCall::Kind::PopState);
        UIDriver::Click(d, "okButton");
    });
}

TEST_F(REDDialog, WithoutARenderFunctionThePreviewStaysEmpty)
{
    // Cleared before the run, so neither the opening of the dialog nor the drag may call through
    // the null pointer.
    importer.mRenderPreviewFrame = nullptr;
    Run([&](OS_Dialog& d) {
        for (const auto& call : d.GetSurface().GetCalls())
            EXPECT_NE(call.kind, paintrig::DrawCall::Kind::DrawImageInRect);
        UIDriver::DragSlider(d, "scrubSlider", {500});
        UIDriver::Click(d, "okButton");
    });
    EXPECT_TRUE(importer.calls.empty());
}

TEST_F(REDDialog, ThePresetPopupListsOnlyRprFiles)
{
    WriteBytes(Preset("a"), "x");
    WriteBytes(mHome / "presets" / "b.RPR", "x");
    WriteBytes(mHome / "presets" / "c.txt", "x");
    Run([&](OS_Dialog& d) {
        const auto& items = Find<UI_Popup>(d, "presetPopup").GetItems();
        // Four built-in entries plus "a". The match on the extension is case-sensitive, so "b.RPR"
        // is left out along with the text file.
        ASSERT_EQ(items.size(), 5u);
        EXPECT_EQ(items[4].text, u"a");
        UIDriver::Click(d, "okButton");
    });
}

TEST_F(REDDialog, ASavedPresetIsItsHeaderAndTheRecordsFirstBytes)
{
    importer.settings.timecodeMode = 1;
    UIDriver::QueueInputBoxAnswer(true, u"mine");
    Run([&](OS_Dialog& d) {
        UIDriver::Click(d, "savePresetButton");
        auto& preset = Find<UI_Popup>(d, "presetPopup");
        // A successful save also selects the new entry and puts its name into the record.
        EXPECT_EQ(preset.GetSelectedText(), u"mine");
        EXPECT_EQ(importer.StateName(), u"mine");
        UIDriver::Click(d, "okButton");
    });
    const std::string bytes = ReadBytes(Preset("mine"));
    // Ten header bytes plus the record's first 125. The state name starts at offset 125, so it is
    // not stored in the file.
    ASSERT_EQ(bytes.size(), 135u);
    // The length is given because the header contains zero bytes, which would otherwise end the
    // string early.
    EXPECT_EQ(bytes.substr(0, 10), std::string("REDPRO\x01\x00\x00\x00", 10));
    // Loading it back set the leading word and kept the timecode mode.
    EXPECT_EQ(importer.settings.leadingWord, 13);
    EXPECT_EQ(importer.settings.timecodeMode, 1);
}

TEST_F(REDDialog, SavingOverAPresetAsksAndNoKeepsTheFile)
{
    WriteBytes(Preset("old"), "old bytes");
    // 0x40 keeps the file and 0x10 overwrites it. The refusal must come first, because the file is
    // written once above and the second pass replaces its 9 bytes.
    for (uint32_t answer : {0x40u, 0x10u}) {
        SCOPED_TRACE(answer);
        // Empties the log, so the message box found below belongs to this pass.
        UIDriver::Reset();
        UIDriver::QueueInputBoxAnswer(true, u"old");
        UIDriver::QueueMessageBoxAnswer(answer);
        Run([&](OS_Dialog& d) {
            UIDriver::Click(d, "savePresetButton");
            // After an overwrite the preset is selected at index 4, the first place behind the
            // built-in entries; after a refusal the popup goes back to 0.
            EXPECT_EQ(Find<UI_Popup>(d, "presetPopup").GetSelectedIndex(), answer == 0x10 ? 4 : 0);
            UIDriver::Click(d, "okButton");
        });
        const LogEntry* box = nullptr;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::MessageBox)
                box = &e;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->buttons, 0x50u);
        // The preselected button is the one that keeps the file.
        EXPECT_EQ(box->defaultButton, 0x40u);
        EXPECT_EQ(box->icon, 1);
        EXPECT_EQ(ReadBytes(Preset("old")).size(), answer == 0x10 ? 135u : 9u);
    }
}

TEST_F(REDDialog, AFailedSaveAnswersFalseAndKeepsTheOldFile)
{
    using zereviz::filesupport::testing::SafeSaveStep;
    // Fails once while writing and once while renaming; in both cases the old file must survive
    // whole.
    for (SafeSaveStep step : {SafeSaveStep::Write, SafeSaveStep::Rename}) {
        UIDriver::Reset();
        WriteBytes(Preset("kept"), "old bytes");
        UIDriver::QueueInputBoxAnswer(true, u"kept");
        UIDriver::QueueMessageBoxAnswer(0x10);
        Run([&](OS_Dialog& d) {
            {
                // The forced failure lasts for the click alone and has ended before OK closes the
                // dialog.
                zereviz::filesupport::testing::ScopedSafeSaveFailure fail(step);
                UIDriver::Click(d, "savePresetButton");
            }
            // A failed save must not leave the popup or the record on the name that was typed.
            EXPECT_EQ(Find<UI_Popup>(d, "presetPopup").GetSelectedIndex(), 0);
            EXPECT_EQ(importer.StateName(), u"As Shot");
            UIDriver::Click(d, "okButton");
        });
        EXPECT_EQ(ReadBytes(Preset("kept")), "old bytes");
    }
}

TEST_F(REDDialog, NamesThatAreNoFileNameSaveNothing)
{
    // Path separators of both kinds, the empty name and ".." are refused, so no name can lead out
    // of the preset folder.
    for (const char16_t* name : {u"../x", u"a/b", u"a\\b", u"", u".."}) {
        SCOPED_TRACE(zereviz::utility::UTF16to8(name));
        UIDriver::Reset();
        UIDriver::QueueInputBoxAnswer(true, name);
        Run([&](OS_Dialog& d) {
            UIDriver::Click(d, "savePresetButton");
            EXPECT_EQ(Find<UI_Popup>(d, "presetPopup").Size(), 4u);
            UIDriver::Click(d, "okButton");
        });
        EXPECT_TRUE(std::filesystem::is_empty(mHome / "presets"));
        // Without the refusal "../x" would land here, one level above the presets, where the check
        // for an empty folder would miss it.
        EXPECT_FALSE(std::filesystem::exists(mHome / "x.rpr"));
    }
}

TEST_F(REDDialog, ABuiltInNameWritesTheFileAndAppliesTheBuiltInEntry)
{
    importer.SetRecord(REDFixtureImporter::Block(4000, 400, 5), u"Custom");
    UIDriver::QueueInputBoxAnswer(true, u"Default");
    Run([&](OS_Dialog& d) {
        UIDriver::Click(d, "savePresetButton");
        // The name is found at the built-in entry 1, not at an entry for the new file.
        EXPECT_EQ(Find<UI_Popup>(d, "presetPopup").GetSelectedIndex(), 1);
        UIDriver::Click(d, "okButton");
    });
    EXPECT_EQ(ReadBytes(Preset("Default")).size(), 135u);
    EXPECT_EQ(importer.StateName(), u"Default");
    const float kelvin = importer.settings.block.adjustments.kelvin;
    // Applying the built-in entry replaces the user's 4000 with the default's 6500, although the
    // saved file was made from the user's record.
    EXPECT_EQ(kelvin, 6500.0f);
}

TEST_F(REDDialog, BadPresetFilesKeepTheRecordButTakeTheName)
{
    std::string good("REDPRO\x01\x00\x00\x00", 10);
    // Zero bytes bring the file to the full 135. Its kelvin would load as 0, which lets the checks
    // below tell a loaded file from a refused one.
    good += std::string(125, '\0');
    std::string otherSignature = good;
    otherSignature[0] = 'X';
    std::string otherVersion = good;
    // Index 6 is the first byte after the six letters of the signature.
    otherVersion[6] = 2;
    // One byte short of a full preset.
    const std::string short134 = good.substr(0, 134);
    WriteBytes(Preset("p1"), otherSignature);
    WriteBytes(Preset("p2"), otherVersion);
    WriteBytes(Preset("p3"), short134);
    // A good one whose timecode mode differs from the record's.
    std::string withMode = good;
    // The timecode mode lies at offset 4 of the record, behind the 10 header bytes.
    withMode[10 + 4] = 1;
    WriteBytes(Preset("p0"), withMode);
    Run([&](OS_Dialog& d) {
        auto& preset = Find<UI_Popup>(d, "presetPopup");
        const int32_t withModeEntry = preset.FindStringExact(u"p0");
        // An index of 4 or more means that the file was listed, and not that a built-in entry
        // matched.
        ASSERT_GE(withModeEntry, 4);
        UIDriver::SelectItem(d, "presetPopup", size_t(withModeEntry));
        EXPECT_EQ(importer.settings.timecodeMode, 1);
        EXPECT_EQ(Find<UI_Popup>(d, "TimecodePopup").GetSelectedIndex(), 1);
        // The file holds zeros here, so the 13 is set by loading and not read from the bytes.
        EXPECT_EQ(importer.settings.leadingWord, 13);
        EXPECT_EQ(importer.StateName(), u"p0");
        // Loading p0 has overwritten the kelvin, so the as-shot 5600 is put back as the value that
        // the bad files must leave alone.
        importer.SetRecord(importer.asShot, u"p0");
        for (const char16_t* name : {u"p1", u"p2", u"p3"}) {
            const int32_t entry = preset.FindStringExact(name);
            ASSERT_GE(entry, 4);
            UIDriver::SelectItem(d, "presetPopup", size_t(entry));
            EXPECT_EQ(importer.StateName(), name);
            const float kelvin = importer.settings.block.adjustments.kelvin;
            EXPECT_EQ(kelvin, 5600.0f);
        }
        UIDriver::Click(d, "okButton");
    });
}

TEST_F(REDDialog, TheBitDepthChoiceIsWrittenAtOnceAndReadByTheNextRun)
{
    Run([&](OS_Dialog& d) {
        EXPECT_FALSE(Find<UI_Checkbox>(d, "maxBitDepthCheckbox").IsChecked());
        UIDriver::SetCheck(d, "maxBitDepthCheckbox", true);
        QDR::RegistryKey key;
        // Read while the dialog is still open, which proves that the write does not wait for OK;
        // Cancel below does not take it back either.
        ASSERT_GE(key.Open(QDR::kRegistryRoot_User, u"Software\\RED\\CutwellPro4\\ImporterGlobalSettings"), 0);
        uint32_t value = 0;
        EXPECT_GE(key.GetValue(u"HighBitDepth", value), 0);
        EXPECT_EQ(value, 1u);
        UIDriver::Click(d, "cancelButton");
    });
    UIDriver::Reset();
    Run([&](OS_Dialog& d) {
        EXPECT_TRUE(Find<UI_Checkbox>(d, "maxBitDepthCheckbox").IsChecked());
        UIDriver::Click(d, "okButton");
    });
    // The key store has to be created below the test's home folder, not in the user's own.
    EXPECT_TRUE(std::filesystem::exists(mHome / "Registry"));
}

TEST_F(REDDialog, AnUnselectableBitDepthIsCheckedDisabledAndLeavesTheKeyStore)
{
    importer.bitDepthSelectable = false;
    Run([&](OS_Dialog& d) {
        auto& box = Find<UI_Checkbox>(d, "maxBitDepthCheckbox");
        // Shown as checked although nothing has been stored, because the importer offers no
        // choice.
        EXPECT_TRUE(box.IsChecked());
        EXPECT_TRUE(box.IsDisabled());
        UIDriver::Click(d, "okButton");
    });
    QDR::RegistryKey key;
    // A negative result means that the key does not exist: OK wrote no value for a box the user
    // could not change.
    EXPECT_LT(key.Open(QDR::kRegistryRoot_User, u"Software\\RED\\CutwellPro4\\ImporterGlobalSettings"), 0);
}
