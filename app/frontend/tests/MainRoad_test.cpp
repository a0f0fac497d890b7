// The headless main road: the entry point with the WAV importer and the WAV
// exporter plug-ins loaded, a source added through the window's command
// and the file-open dialog, a saved user preset chosen in the row, the
// queue started with the Start/Stop button and run by the host's loop, the
// output read back by sox, and the preset change undone.
#include <algorithm>
#include <filesystem>

#include "ExporterPlugin.h"
#include "MonoPreset.h"
#include "RunProgram.h"
#include "WindowTestSupport.h"
#include "batch/HostConfig.h"
#include "plugloader/Plugin.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "writerhost/ExporterModule.h"

namespace qstest {
namespace {

namespace fs = std::filesystem;

class MainRoadTest : public WindowTest {
protected:
    // Only the WAV exporter: the fake ones go.
    void LoadWavOut()
    {
        mWave = nullptr;
        mMp3 = nullptr;
        Zq::ClearExporterModuleList();
        mExporters = Zq::CreateExporterModuleFactory();
        ASSERT_EQ(LoadExporterPlugin(*mExporters, QVT_WAVOUT_PATH), 1);
        Zq::ExporterModuleList modules;
        mSlots->Encoder()->GetExporterModules(modules);
        ASSERT_EQ(modules.size(), 1u);
        mWavOut = modules[0];
    }
    // A user preset of the exporter: its defaults (48 kHz, 16-bit) in mono.
    void SaveMonoPreset() { ::SaveMonoPreset(*mSlots->Factory(), U16(mWav), mWavOut, U16(mDir.File("scratch.wav"))); }

    Zq::IExporterModuleRef mWavOut;
};

TEST_F(MainRoadTest, AddChooseAPresetRunAndUndo)
{
    if (qvttest::RunProgram({"sox", "--version"}) != 0)
        GTEST_SKIP() << "sox is not installed";
    LoadWavOut();
    if (HasFatalFailure())
        return;
    SaveMonoPreset();
    if (HasFatalFailure())
        return;
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetULongValue("LastFormatClassID", mWavOut->GetClassID());
    prefs.SetULongValue("LastFormatFileType", mWavOut->GetFileType());
    prefs.SetBoolValue("WarnOnRemove", true);
    // As the user has it: the output beside the source gets a name of its own.
    prefs.SetBoolValue("IncrementOutputFilePath", true);
    const std::string source = mDir.File("twenty.wav");
    WriteToneWav(source, 20.0);

    QVTWindowImpl& window = MakeWindow();
    UIDriver::QueueFileDialogAnswer(1, {U16(source)});
    ASSERT_TRUE(window.ExecuteCommand(50001));
    Deliver();
    auto* view = window.GetBatchUI();
    ASSERT_EQ(view->CountRows(false), 1u);
    auto* row = dynamic_cast<QVT::Frontend::BatchItem*>(view->GetItemRow(0));
    ASSERT_NE(row, nullptr);
    auto item = mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u);
    EXPECT_EQ(item->GetExporterModule()->GetFileType(), mWavOut->GetFileType()) << "the saved format";
    const std::u16string presetBefore = item->GetPreset()->GetPresetName();
    const std::string output = zereviz::utility::UTF16to8(item->GetOutputFileName());

    auto* popup = row->GetPresetPopup();
    const int32_t mono = popup->FindStringExact(u"Mono 48k");
    ASSERT_GE(mono, 0);
    ASSERT_TRUE(popup->UserSelect(size_t(mono)));
    Deliver();
    ASSERT_EQ(item->GetPreset()->GetPresetName(), u"Mono 48k");

    ASSERT_FALSE(Button("UI_TextButton_StopQ").IsDisabled());
    UIDriver::Click(window, "UI_TextButton_StopQ");
    const auto encoder = mSlots->Encoder();
    auto next = encoder->GetProgressCallback();
    auto* bar = window.UI_FindNodeAs<qelui::controls::UI_ProgressBar>("UI_ProgressBar_Batch");
    ASSERT_NE(bar, nullptr);
    std::vector<std::u16string> statuses, lines;
    std::vector<double> values;
    bool done = false;
    // A watchdog for the export, not a time limit on the test.
    for (int round = 0; round < 50000 && !done; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
        window.OnIdle();
        if (statuses.empty() || statuses.back() != row->GetStatusText()->GetValue())
            statuses.push_back(row->GetStatusText()->GetValue());
        if (lines.empty() || lines.back() != MessageLine())
            lines.push_back(MessageLine());
        if (values.empty() || values.back() != bar->GetValue())
            values.push_back(bar->GetValue());
        done = item->GetStatus() == QVTBatch::kStatusDone && encoder->GetState() == 0;
    }
    ASSERT_TRUE(done) << "status " << item->GetStatus() << ", encoder " << encoder->GetState() << ", last "
                      << zereviz::utility::UTF16to8(statuses.back()) << " | "
                      << zereviz::utility::UTF16to8(item->GetLastEvent().description) << LogText();
    Deliver();
    next();
    Deliver();
    lines.push_back(MessageLine());

    EXPECT_NE(std::find(statuses.begin(), statuses.end(), u" Encoding "), statuses.end());
    EXPECT_EQ(row->GetStoredStatus(), QVTBatch::kStatusDone);
    EXPECT_TRUE(row->GetStatusIcon()->RequestPicture()) << "the Done icon";
    const auto encoding = std::find(lines.begin(), lines.end(), u"Encoding item 1 of 1");
    ASSERT_NE(encoding, lines.end());
    // The completed encode empties the line (a blank when it is refreshed).
    EXPECT_TRUE(lines.back() == u"" || lines.back() == u" ") << zereviz::utility::UTF16to8(lines.back());
    const auto peak = std::max_element(values.begin(), values.end());
    EXPECT_GT(*peak, 0);
    EXPECT_TRUE(std::is_sorted(values.begin(), peak + 1));

    std::string info;
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", output}, mDir.File("soxi.txt"), info), 0);
    EXPECT_NE(info.find("Sample Rate    : 48000\n"), std::string::npos) << info;
    EXPECT_NE(info.find("Channels       : 1\n"), std::string::npos) << info;
    std::string samples;
    ASSERT_EQ(qvttest::RunProgram({"sox", "--i", "-s", output}, mDir.File("samples.txt"), samples), 0);
    const long count = std::stol(samples);
    EXPECT_LE(std::labs(count - 20 * 48000), 48000 / 25) << "20 s within one output block";

    // The preset change is the last step: undo puts the earlier preset back.
    ASSERT_TRUE(window.ExecuteCommand(50043));
    Deliver();
    EXPECT_EQ(item->GetPreset()->GetPresetName(), presetBefore);
}

} // namespace
} // namespace qstest
