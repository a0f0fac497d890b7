// The seam: templates made in the template editor, handed by their saved
// paths to the engine's encoder, shape the output's XMP.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

#include "DialogTestSupport.h"
#include "IngestHost/IngestHost.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/OperationMessages.h"
#include "QDR/UILoop.h"
#include "afterjobhost/Module.h"
#include "qelcore/FileSupport.h"
#include "writerhost/ExporterParams.h"
#include "plugloader/Plugin.h"
#include "support/EngineSeam.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/ExporterModule.h"
#include "writerhost/WriterHost.h"

using namespace mdtest;
using qelmetadataui::testing::MetadataViewDriver;

namespace {

// Packs four characters with the first in the highest byte: "MP3 " gives 0x4D503320. The casts to
// uint8_t stop a negative char from spreading its sign into the higher bytes. The text must have
// at least four characters, which is why "MP3 " ends in a space.
uint32_t FourCC(const char* t)
{
    return uint32_t(uint8_t(t[0])) << 24 | uint32_t(uint8_t(t[1])) << 16 | uint32_t(uint8_t(t[2])) << 8 |
           uint32_t(uint8_t(t[3]));
}

// Returns what the command writes to its standard output, read in blocks until the end. The result
// is empty if the pipe cannot be opened or nothing is printed; the exit status is not reported.
std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            out.append(buffer, n);
        ::pclose(p);
    }
    return out;
}

// A short mono 8 kHz PCM wave file: what the fake exporter writes as its output.
std::string WaveBytes()
{
    // Writes the n lowest bytes of v, least significant first, as RIFF needs: le(16000, 4) gives
    // 80 3E 00 00.
    auto le = [](uint32_t v, int n) {
        std::string b;
        for (int i = 0; i < n; ++i)
            b.push_back(char((v >> (8 * i)) & 0xFF));
        return b;
    };
    // 800 samples at 8000 per second last 0.1 s. At two bytes each they make 1600 data bytes, so
    // the RIFF size field is 36 + 1600 = 1636.
    const uint32_t samples = 800;
    std::string w = "RIFF" + le(36 + samples * 2, 4) + "WAVE" + "fmt " + le(16, 4) + le(1, 2) + le(1, 2) + le(8000, 4) +
                    le(16000, 4) + le(2, 2) + le(16, 2) + "data" + le(samples * 2, 4);
    w.append(samples * 2, '\0');
    return w;
}

// Counts completion messages. The lock covers both the increment and the read in Count, so the
// waiting loop may poll while a message is being handled.
struct Completion : QDR::Listener {
    std::mutex lock;
    int count = 0;
    void HandleMessage(const QDR::Message& m) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (QDR::OperationCompleteMessage::Matches(m))
            ++count;
    }
    int Count()
    {
        std::lock_guard<std::mutex> guard(lock);
        return count;
    }
};

// Adds the engine to the dialog fixture, so that a template can be made in the editor and used by
// an encode within one test.
class MetadataSeam : public DialogTest {
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        const auto prefs = zereviz::filesupport::Dir::PrefDir();
        if (!prefs.Exists())
            prefs.Create();
        Zq::RegisterExporterParamClasses();
        TranscodeCore::Initialize();
        KLX::SetApplicationType(3);
        AfterJobHost::Initialize();
        Zq::WriterHost::Initialize();
        tunedecktest::StartEngineSeam(QVT_TESTIMPORTER_PATH, QVT_FAKE_EXPORTER_PATH, mPlugin, mModuleFactory);
        // A fatal assertion inside the helper returns from the helper only, so SetUp has to check
        // for it and stop by itself.
        if (HasFatalFailure())
            return;
        mFactory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        ASSERT_TRUE(mFactory);
        mModule = mFactory->FindExporterModule(FourCC("MP3 "), FourCC("FAKE"));
        ASSERT_TRUE(mModule);
        // Set last, so TearDown takes the engine down only after a complete start.
        mStarted = true;
    }
    void TearDown() override
    {
        ::unsetenv("FAKEEXPORTER_FILE");
        if (mStarted) {
            // The references are released before the module list is cleared and the hosts shut
            // down, so no object is held past the part that provided it.
            mModule = nullptr;
            mFactory = nullptr;
            Zq::ClearExporterModuleList();
            mModuleFactory = nullptr;
            mPlugin = nullptr;
            IngestHost::Shutdown();
            Zq::WriterHost::Shutdown();
            AfterJobHost::Terminate();
            // Delivers what the shutdown steps above have posted while TranscodeCore is still up;
            // the second call does the same for its own termination.
            QDR::UILoop::DeliverPosted();
            TranscodeCore::Terminate();
            QDR::UILoop::DeliverPosted();
            KLX::SetApplicationType(0);
        }
        DialogTest::TearDown();
    }
    BE::ISequenceRef Source() { return tunedecktest::TestClipSequence(mHome); }
    // Makes a template in the editor: a name, properties ticked, values typed.
    std::u16string MakeTemplate(bool exportTemplate, const std::u16string& name,
                                const std::vector<std::pair<qelmetadata::Path, std::u16string>>& properties)
    {
        // Queued first because the display call below is modal and does not return until this
        // script has pressed OK. The captured references stay valid for that reason.
        UIDriver::QueueModalScript(
            [&](qelui::ui::OS_Dialog& d) {
                // A cast to a reference throws std::bad_cast if some other dialog has opened.
                auto& editor = dynamic_cast<QVTUI::MetadataTemplateExportDialog&>(d);
                UIDriver::TypeAndCommit(d, "UI_TextEditTemplateName", name);
                for (const auto& [path, value] : properties) {
                    MetadataViewDriver::SetChecked(editor.GetMetadataView(), path, true);
                    // An empty value means the property is only ticked: the template names it but
                    // imposes nothing.
                    if (!value.empty())
                        MetadataViewDriver::EditValue(editor.GetMetadataView(), path, value);
                }
                UIDriver::Click(d, "UI_TextButtonOK");
            },
            "MetadataTemplateExportDialog");
        // Receives the path of the saved template, which the test later hands to the encoder.
        std::u16string out;
        EXPECT_EQ(QVTUI::Dialogs::DisplayMetadataTemplateExportDialog(mWindow.window.get(), exportTemplate, u"", out),
                  1);
        return out;
    }

    QDR::InterfaceRef<Zq::IPlugin> mPlugin;
    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    QDR::InterfaceRef<TranscodeCore::IEncoderFactory> mFactory;
    Zq::IExporterModuleRef mModule;
    bool mStarted = false;
};

} // namespace

// An export template and a preservation rule from the editor, through an encode to the output's XMP.
TEST_F(MetadataSeam, TemplatesFromTheEditorShapeTheOutputXMP)
{
    const std::string exiftool = RunCommand("command -v exiftool");
    // The sidecar is checked with an external tool, so the test is skipped, not failed, on a
    // machine without it.
    if (exiftool.empty())
        GTEST_SKIP() << "exiftool missing";
    // Coverage gets a value to impose, while source and scene are only named. Title is left out on
    // purpose, so that its absence can be checked in the output.
    const auto exportTemplate = MakeTemplate(
        true, u"Seam",
        {{PathOf(kDC, "coverage"), u"Seam coverage"}, {PathOf(kDC, "source"), u""}, {PathOf(kDM, "scene"), u""}});
    const auto rule = MakeTemplate(false, u"Keep album", {{PathOf(kDM, "album"), u""}});
    ASSERT_FALSE(exportTemplate.empty());
    ASSERT_FALSE(rule.empty());

    // Built by a lambda called on the spot. It extends the sample packet with a source property
    // and one pantry item holding an album, which the rule names, and a coverage, which it does
    // not.
    const std::string source = mdtest::Serialize([] {
        QVTUI::XMPObject o = Parse(SamplePacket());
        o.SetProperty(kDC, "source", "Own source");
        // A pantry item, listed among the ingredients.
        o.AppendArrayItem(kMM, "Ingredients", kXMP_PropArrayIsUnordered, "", kXMP_PropValueIsStruct);
        // The ingredient refers to the pantry item through the same ID, "xmp.iid:pan", which ties
        // the two entries together.
        o.SetStructField(kMM, "Ingredients[1]", "http://ns.adobe.com/xap/1.0/sType/ResourceRef#", "instanceID",
                         "xmp.iid:pan");
        o.AppendArrayItem(kMM, "Pantry", kXMP_PropArrayIsUnordered, "", kXMP_PropValueIsStruct);
        o.SetStructField(kMM, "Pantry[1]", kMM, "InstanceID", "xmp.iid:pan");
        o.SetStructField(kMM, "Pantry[1]", kDM, "album", "pantry album");
        o.SetStructField(kMM, "Pantry[1]", kDC, "coverage", "pantry coverage");
        return o;
    }());
    uint32_t flags = 0;
    auto encoder = mFactory->CreateEncoder(Source(), {}, mModule, u"", flags);
    ASSERT_TRUE(encoder);
    encoder->SetXMPExportOptions(QVTUI::kXMPOptionSidecar);
    encoder->SetXMP(Kvx::BinaryData(source.data(), source.size()));
    // The two templates act on different parts: this one on the top-level properties, the next one
    // on the pantry items.
    encoder->SetTopLevelTemplateFilePath(exportTemplate);
    encoder->SetPantryTemplateFilePath(rule);
    Completion done;
    encoder->AddListener(&done);
    const auto output = mHome / "out" / "seam.wav";
    std::filesystem::create_directories(output.parent_path());
    const auto wave = mHome / "sample.wav";
    // The fake exporter finds this file through the environment variable, which therefore has to
    // be set before Encode; TearDown unsets it.
    WriteFile(wave, WaveBytes());
    ::setenv("FAKEEXPORTER_FILE", wave.c_str(), 1);
    qelmediatypes::TickTime in = qelmediatypes::TickTime::TicksToTime(0);
    // The range runs from zero to the length of five NTSC frames, which keeps the encode short.
    qelmediatypes::TickTime out =
        qelmediatypes::TickTime::TicksToTime(5 * qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame());
    ASSERT_EQ(encoder->Encode(zereviz::utility::UTF8to16(output.string()), in, out), 0);
    // The encode runs on the engine's workers; its end is posted to this thread.
    for (int i = 0; i < 60000 && done.Count() == 0; ++i) {
        QDR::UILoop::RunUntilIdle();
        if (done.Count() == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    QDR::UILoop::RunUntilIdle();
    // The listener lives on this function's stack, so it is detached before it goes out of scope.
    encoder->RemoveListener(&done);
    ASSERT_EQ(done.Count(), 1);
    // The sidecar sits beside the output and takes its name with the extension changed: seam.wav
    // gives seam.xmp.
    const auto sidecar = mHome / "out" / "seam.xmp";
    ASSERT_TRUE(std::filesystem::exists(sidecar));
    // Error output is merged in, so that a failed exiftool run shows its message in the assertions
    // below.
    const std::string json = RunCommand("exiftool -j -struct '" + sidecar.string() + "' 2>&1");
    EXPECT_NE(json.find("\"Coverage\": \"Seam coverage\""), std::string::npos) << json;
    // Source was ticked without a value, so the clip's own text passes through, whereas coverage
    // above carries the template's text.
    EXPECT_NE(json.find("\"Source\": \"Own source\""), std::string::npos) << json;
    EXPECT_EQ(json.find("Clip title"), std::string::npos) << json; // not named by the template
    EXPECT_NE(json.find("pantry album"), std::string::npos) << json;
    EXPECT_EQ(json.find("pantry coverage"), std::string::npos) << json; // thinned by the rule
}
