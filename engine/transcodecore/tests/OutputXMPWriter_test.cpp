// The output XMP writer through the encoder: the test importer's clip
// encoded by the fake exporter into real JPEG, WAV, AVI and MP3 bytes, the
// writer's packet checked in the output and the side-car with exiftool and
// the toolkit, and its traces through the trace sink.
#include "KillDuringSave.h"
#include "MetadataTestSupport.h"
#include "TestSupport.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <time.h>

#include "KLX/KLX.h"
#include "QDR/ObjectImpl.h"
#include "QDR/OperationMessages.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "TollanXMPFiles/TollanXMPFiles.h"
#include "afterjobhost/Module.h"
#include "appground/LogFile.h"
#include "plugloader/Plugin.h"
#include "qelcore/Debug.h"
#include "qelcore/SafeSave.h"
#include "transcodecore/Encoder.h"
#include "transcodecore/XMPHelpers.h"
#include "writerhost/WriterHost.h"

namespace {

using namespace TranscodeCore;
using qelmediatypes::TickTime;
using tctest::U16;

std::string RunCommand(const std::string& command, int* status = nullptr)
{
    std::string output;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return output;
    std::array<char, 4096> buffer;
    size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0)
        output.append(buffer.data(), n);
    const int s = ::pclose(pipe);
    if (status)
        *status = s;
    return output;
}

// A four-character code; "0" is 0.
uint32_t Code(const std::string& text)
{
    if (text.size() != 4)
        return 0;
    return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
           uint32_t(uint8_t(text[3]));
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sample media, made once per process with ffmpeg.
struct Media {
    tctest::TempDir dir;
    std::map<std::string, std::string> paths;
    bool ok = true;
    Media()
    {
        const std::map<std::string, std::string> commands = {
            {"jpg", "-f lavfi -i color=c=red:s=16x16 -frames:v 1"},
            {"wav", "-f lavfi -i sine=frequency=440:duration=0.2 -ac 1 -ar 8000"},
            {"avi", "-f lavfi -i color=c=blue:s=16x16:d=0.2 -c:v mjpeg"},
            {"mp3", "-f lavfi -i sine=frequency=440:duration=0.3 -c:a libmp3lame"},
            {"tif", "-f lavfi -i color=c=green:s=16x16 -frames:v 1"},
        };
        for (const auto& [ext, args] : commands) {
            const std::string path = dir.File("sample." + ext);
            int status = -1;
            RunCommand("ffmpeg -loglevel error -y " + args + " '" + path + "' 2>&1", &status);
            ok = ok && status == 0 && std::filesystem::exists(path);
            paths[ext] = path;
        }
    }
};
const Media& TheMedia()
{
    static Media media;
    return media;
}

struct Recorder : QDR::Listener {
    std::mutex lock;
    int completions = 0;
    void HandleMessage(const QDR::Message& m) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (QDR::OperationCompleteMessage::Matches(m))
            ++completions;
    }
};

// A source packet with a title, two markers in one track (one before the
// encoded range), an ingredient and a pantry item.
std::string SourcePacket(const std::string& extra = "")
{
    const int64_t frame = qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();
    auto marker = [](const std::string& name, int64_t start) {
        return "<rdf:li rdf:parseType=\"Resource\"><xmpDM:name>" + name + "</xmpDM:name><xmpDM:startTime>" +
               std::to_string(start) + "</xmpDM:startTime><xmpDM:duration>0</xmpDM:duration></rdf:li>";
    };
    return mdtest::Wrap(
        "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Source title</rdf:li></rdf:Alt></dc:title>"
        "<xmpMM:DocumentID>xmp.did:source</xmpMM:DocumentID><xmpMM:InstanceID>xmp.iid:source</xmpMM:InstanceID>"
        "<xmpDM:Tracks><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><xmpDM:trackName>Markers</xmpDM:trackName>"
        "<xmpDM:frameRate>f254016000000</xmpDM:frameRate><xmpDM:markers><rdf:Seq>" +
        marker("early", 1 * frame) + marker("kept", 6 * frame) +
        "</rdf:Seq></xmpDM:markers></rdf:li></rdf:Bag></xmpDM:Tracks>"
        "<xmpMM:Ingredients><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><stRef:instanceID>xmp.iid:pan</stRef:instanceID>"
        "</rdf:li></rdf:Bag></xmpMM:Ingredients>"
        "<xmpMM:Pantry><rdf:Bag><rdf:li rdf:parseType=\"Resource\"><xmpMM:InstanceID>xmp.iid:pan</xmpMM:InstanceID>"
        "<dc:format>pantry format</dc:format><xmpDM:album>pantry album</xmpDM:album></rdf:li></rdf:Bag></xmpMM:Pantry>" +
        extra);
}

struct Job {
    std::string output;
    uint32_t options = 10;
    std::string sourcePacket = SourcePacket();
    std::string exportTemplate; // a file's text; empty: none
    bool emptyTemplate = false;
    std::string pantryTemplate;
    bool renderAsPreview = false;
    // Runs in the after-encode step just before the writer.
    std::function<void(IEncoder&)> beforeWriter;
};

class OutputXMPWriterTest : public tctest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        if (!TheMedia().ok || std::string(QVT_EXIFTOOL).empty())
            GTEST_SKIP() << "ffmpeg or exiftool missing";
        KLX::SetApplicationType(1);
        // A fixed zone east of UTC, so local dates show their offset.
        ::setenv("TZ", "QVT-05:30", 1);
        ::tzset();
        for (const char* name :
             {"FAKEEXPORTER_RESULT", "FAKEEXPORTER_CLASS", "FAKEEXPORTER_FILETYPE", "FAKEEXPORTER_FILE"})
            ::unsetenv(name);
        mFilters = std::make_unique<tctest::TestFilterFactoryRegistration>();
        AfterJobHost::Initialize();
        Zq::WriterHost::Initialize();
        mLoop = std::make_unique<QDR::UILoop>();
        mPlugin = Zq::CreatePluginForFile(U16(QVT_FAKE_EXPORTER_PATH));
        ASSERT_TRUE(mPlugin);
        zereviz::debug::SetTraceLevel("TranscodeCore", 6);
        zereviz::debug::SetTraceSink([this](std::string_view line) {
            std::lock_guard<std::mutex> guard(mTraceLock);
            mTrace.emplace_back(line);
        });
        mStarted = true;
    }
    void TearDown() override
    {
        if (mStarted) {
            zereviz::debug::SetTraceSink({});
            zereviz::debug::ClearTraceLevels();
            TollanXMPFiles::testing::SetOpenHook({});
            Encoder::SetXMPStepHookForTesting({});
            mModule = nullptr;
            Zq::ClearExporterModuleList();
            mModuleFactory = nullptr;
            mPlugin = nullptr;
            mLoop.reset();
            Zq::WriterHost::Shutdown();
            AfterJobHost::Terminate();
            mFilters.reset();
        }
        EngineTest::TearDown();
    }

    // Loads the fake exporter's modules afresh (its start-up reads the codes)
    // and picks its 'WAVE' index under the given codes.
    void UseModule(const char* classCode, const char* fileType, const std::string& media)
    {
        mModule = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        ::setenv("FAKEEXPORTER_CLASS", classCode, 1);
        ::setenv("FAKEEXPORTER_FILETYPE", fileType, 1);
        ::setenv("FAKEEXPORTER_FILE", TheMedia().paths.at(media).c_str(), 1);
        mModuleFactory = Zq::CreateExporterModuleFactory();
        for (uint32_t index = 0;; ++index) {
            QDR::InterfaceRef<Zq::IPluginModule> module;
            uint32_t result = 0;
            mModuleFactory->LoadModule(module, QDR::InterfaceRef<Zq::IPlugin>(mPlugin.Get()), index, &result);
            if (module)
                mModuleFactory->ModuleLoaded(module);
            if (result != Zq::kPluginRecognizedAskAgain)
                break;
        }
        mModule = Zq::FindExporterModule(Code(fileType), Code(classCode), true);
        ASSERT_TRUE(mModule) << classCode << "/" << fileType;
    }
    void UseModule(const std::string& media) { UseModule("????", "WAVE", media); }

    BE::ISequenceRef Source()
    {
        BE::IMasterClipRef clip = ClipOf("width=64\nheight=48\nframes=10\n");
        BE::ISequenceRef sequence = BE::SequenceFactory::CreateSequence(
            u"Source", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 64, 48),
            qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000,
            Kvx::kAudioChannelType_Stereo, {}, {}, false);
        EXPECT_EQ(AddMasterClipToSequence(clip, sequence), 0);
        return sequence;
    }

    // Encodes frames 3 to 9 of the source with the job's settings; the
    // encoder stays for the checks.
    IEncoderRef Encode(const Job& job, int* completions = nullptr)
    {
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
        EXPECT_TRUE(encoder);
        if (!encoder)
            return encoder;
        encoder->SetExportVideo(true, false);
        encoder->SetExportAudio(true, false);
        encoder->SetXMPExportOptions(job.options);
        if (!job.sourcePacket.empty())
            encoder->SetXMP(mdtest::Packet(job.sourcePacket));
        if (!job.exportTemplate.empty() || job.emptyTemplate) {
            const std::string path = mDir.File("export-template-" + std::to_string(++mFiles) + ".xmp");
            std::ofstream(path, std::ios::binary) << job.exportTemplate;
            encoder->SetTopLevelTemplateFilePath(U16(path));
        }
        if (!job.pantryTemplate.empty()) {
            const std::string path = mDir.File("pantry-template-" + std::to_string(++mFiles) + ".xmp");
            std::ofstream(path, std::ios::binary) << job.pantryTemplate;
            encoder->SetPantryTemplateFilePath(U16(path));
        }
        encoder->SetRenderAsPreview(job.renderAsPreview);
        if (job.beforeWriter) {
            IEncoder* raw = encoder.Get_NoThrow();
            Encoder::SetXMPStepHookForTesting([&job, raw] { job.beforeWriter(*raw); });
        }
        Recorder recorder;
        encoder->AddListener(&recorder);
        const int64_t frame = qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame();
        TickTime in = TickTime::TicksToTime(3 * frame), out = TickTime::TicksToTime(9 * frame);
        EXPECT_EQ(encoder->Encode(U16(job.output), in, out), 0);
        for (int i = 0; i < 20000; ++i) {
            QDR::UILoop::RunUntilIdle();
            {
                std::lock_guard<std::mutex> guard(recorder.lock);
                if (recorder.completions > 0)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        QDR::UILoop::RunUntilIdle();
        encoder->RemoveListener(&recorder);
        if (completions)
            *completions = recorder.completions;
        else
            EXPECT_EQ(recorder.completions, 1);
        return encoder;
    }

    std::string Exif(const std::string& path)
    {
        return RunCommand(std::string(QVT_EXIFTOOL) + " -j -struct -G1 -xmp:all '" + path + "' 2>&1");
    }
    // The XMP the toolkit reads from a file (empty object when none).
    static XMPMeta FileXMP(const std::string& path)
    {
        XMPMeta meta;
        TXMPFiles<std::string> file;
        if (file.OpenFile(path, kXMP_UnknownFile, 1))
            file.GetXMP(&meta, nullptr, nullptr);
        return meta;
    }
    static XMPMeta SidecarXMP(const std::string& path)
    {
        const std::string text = ReadFile(path);
        return ParsePacket(mdtest::Packet(text));
    }
    static std::string Get(const XMPMeta& xmp, const char* ns, const char* path)
    {
        return mdtest::Property(xmp, ns, path);
    }
    bool Traced(const std::string& text)
    {
        std::lock_guard<std::mutex> guard(mTraceLock);
        for (const auto& line : mTrace)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }
    std::string SidecarOf(const std::string& output) { return output.substr(0, output.rfind('.')) + ".xmp"; }

    std::unique_ptr<tctest::TestFilterFactoryRegistration> mFilters;
    std::unique_ptr<QDR::UILoop> mLoop;
    QDR::InterfaceRef<Zq::IPlugin> mPlugin;
    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
    Zq::IExporterModuleRef mModule;
    std::mutex mTraceLock;
    std::vector<std::string> mTrace;
    bool mStarted = false;
    int mFiles = 0;
};

std::string UTF16LE(const std::u16string& text)
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

// What both logs gain from a failed XMP write: the separator, then the line.
const std::string kFailureLogTail = UTF16LE(u"\r\n\r\n\r\nCould not write XMP data in output file.");

// Default option word 10 into each format: the whole packet embedded with
// the module's name, the fake's output settings, both timecodes, fresh
// identifiers, equal dates with the local offset and the markers of the
// encoded range re-timed; no side-car; the encoder keeps the trimmed packet.
TEST_F(OutputXMPWriterTest, DefaultOptionsEmbedTheWholePacket)
{
    for (const char* ext : {"jpg", "wav", "avi", "mp3"}) {
        UseModule(ext);
        Job job;
        job.output = mDir.File(std::string("default.") + ext);
        IEncoderRef encoder = Encode(job);
        ASSERT_TRUE(encoder) << ext;
        const std::string exif = Exif(job.output);
        for (const char* expected :
             {"\"XMP-dc:Format\": \"Fake WAVE\"", "\"XMP-dc:Title\": \"Source title\"",
              "\"XMP-xmpDM:AudioSampleRate\": 44100", "\"XMP-xmpDM:AudioSampleType\": \"24-bit integer\"",
              "\"XMP-xmpDM:AudioChannelType\": \"Stereo\"", "\"Name\": \"kept\"", "\"StartTime\": 25427001600"})
            EXPECT_NE(exif.find(expected), std::string::npos) << ext << ": " << expected << "\n" << exif;
        EXPECT_EQ(exif.find("\"early\""), std::string::npos) << ext;

        const XMPMeta xmp = FileXMP(job.output);
        EXPECT_EQ(Get(xmp, kXMP_NS_DM, "xmpDM:startTimecode/xmpDM:timeValue"), "00;00;00;03") << ext;
        EXPECT_EQ(Get(xmp, kXMP_NS_DM, "xmpDM:altTimecode/xmpDM:timeValue"), "00;00;00;03") << ext;
        EXPECT_EQ(Get(xmp, kXMP_NS_DM, "xmpDM:altTimecode/xmpDM:timeFormat"),
                  Get(xmp, kXMP_NS_DM, "xmpDM:startTimecode/xmpDM:timeFormat"))
            << ext;
        const std::string documentID = Get(xmp, kXMP_NS_XMP_MM, "DocumentID");
        const std::string instanceID = Get(xmp, kXMP_NS_XMP_MM, "InstanceID");
        EXPECT_EQ(documentID.rfind("xmp.did:", 0), 0u) << ext << documentID;
        EXPECT_NE(documentID, "xmp.did:source") << ext;
        EXPECT_EQ(instanceID.rfind("xmp.iid:", 0), 0u) << ext << instanceID;
        EXPECT_NE(instanceID, "xmp.iid:source") << ext;
        const std::string created = Get(xmp, kXMP_NS_XMP, "CreateDate");
        EXPECT_EQ(created, Get(xmp, kXMP_NS_XMP, "ModifyDate")) << ext;
        EXPECT_EQ(created.substr(created.size() < 6 ? 0 : created.size() - 6), "+05:30") << ext << created;
        EXPECT_EQ(xmp.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 1) << ext;
        EXPECT_FALSE(std::filesystem::exists(SidecarOf(job.output))) << ext;
        EXPECT_TRUE(Traced("XMP to be written:\n<?xpacket")) << ext;

        // The encoder's packet is the trimmed one, with the source's identifiers.
        Kvx::BinaryData kept;
        encoder->GetXMP(kept);
        const XMPMeta trimmed = ParsePacket(kept);
        EXPECT_EQ(trimmed.CountArrayItems(kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers"), 1) << ext;
        EXPECT_EQ(Get(trimmed, kXMP_NS_DM, "xmpDM:Tracks[1]/xmpDM:markers[1]/xmpDM:name"), "kept") << ext;
        EXPECT_EQ(Get(trimmed, kXMP_NS_XMP_MM, "DocumentID"), "xmp.did:source") << ext;
    }
}

// Option word 1 into a WAV: the output takes the reduced packet, the
// side-car what is read back from the output plus the whole packet, the
// read-back values winning. Option word 3 into a JPEG: the side-car is
// what the output reads back.
TEST_F(OutputXMPWriterTest, SidecarOptions)
{
    UseModule("wav");
    Job job;
    job.output = mDir.File("reduced.wav");
    job.options = 1;
    Encode(job);
    const XMPMeta embedded = FileXMP(job.output);
    EXPECT_FALSE(embedded.DoesPropertyExist(kXMP_NS_DC, "title"));
    EXPECT_FALSE(embedded.DoesPropertyExist(kXMP_NS_DM, "Tracks"));
    EXPECT_FALSE(embedded.DoesPropertyExist(kXMP_NS_XMP, "CreateDate"));
    for (const char* path : {"xmpDM:startTimecode/xmpDM:timeValue", "xmpDM:altTimecode/xmpDM:timeValue",
                             "xmpDM:audioSampleRate", "xmpDM:audioChannelType"})
        EXPECT_FALSE(Get(embedded, kXMP_NS_DM, path).empty()) << path;
    EXPECT_EQ(Get(embedded, kXMP_NS_DC, "dc:format"), "Fake WAVE");
    const std::string documentID = Get(embedded, kXMP_NS_XMP_MM, "DocumentID");
    EXPECT_EQ(documentID.rfind("xmp.did:", 0), 0u);
    ASSERT_TRUE(std::filesystem::exists(SidecarOf(job.output)));
    const XMPMeta sidecar = SidecarXMP(SidecarOf(job.output));
    EXPECT_EQ(Get(sidecar, kXMP_NS_DC, "dc:title[1]"), "Source title");
    EXPECT_EQ(Get(sidecar, kXMP_NS_XMP_MM, "DocumentID"), documentID);
    EXPECT_EQ(Get(sidecar, kXMP_NS_XMP_MM, "InstanceID"), Get(embedded, kXMP_NS_XMP_MM, "InstanceID"));
    // Option word 1 keeps no markers.
    EXPECT_FALSE(sidecar.DoesPropertyExist(kXMP_NS_DM, "Tracks"));
    EXPECT_TRUE(sidecar.DoesPropertyExist(kXMP_NS_XMP, "CreateDate"));
    const std::string sidecarText = ReadFile(SidecarOf(job.output));
    ASSERT_FALSE(sidecarText.empty());
    EXPECT_EQ(sidecarText.back(), '\n');
    EXPECT_EQ(sidecarText.find("<?xpacket"), 0u);
    EXPECT_NE(Exif(SidecarOf(job.output)).find("\"XMP-dc:Title\": \"Source title\""), std::string::npos);

    UseModule("jpg");
    Job both;
    both.output = mDir.File("both.jpg");
    both.options = 3;
    Encode(both);
    std::string fromOutput, fromSidecar;
    FileXMP(both.output).SerializeToBuffer(&fromOutput, 0, 0, "", "", 0);
    SidecarXMP(SidecarOf(both.output)).SerializeToBuffer(&fromSidecar, 0, 0, "", "", 0);
    EXPECT_NE(fromOutput.find("Source title"), std::string::npos);
    EXPECT_EQ(fromSidecar, fromOutput);
}

// A side-car an earlier job left beside the output lends nothing to the new
// output or the new side-car.
TEST_F(OutputXMPWriterTest, AnOldSidecarIsNotRead)
{
    UseModule("wav");
    Job job;
    job.output = mDir.File("again.wav");
    job.options = 1;
    std::ofstream(SidecarOf(job.output), std::ios::binary)
        << mdtest::Wrap("<xmpDM:album>stale album</xmpDM:album><xmpMM:DocumentID>xmp.did:stale</xmpMM:DocumentID>");
    Encode(job);
    for (const XMPMeta& xmp : {FileXMP(job.output), SidecarXMP(SidecarOf(job.output))}) {
        EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DM, "album"));
        EXPECT_NE(Get(xmp, kXMP_NS_XMP_MM, "DocumentID"), "xmp.did:stale");
        EXPECT_FALSE(Get(xmp, kXMP_NS_XMP_MM, "DocumentID").empty());
    }
}

// A side-car-only format puts the whole packet through the toolkit and
// writes no side-car of its own; a format without XMP gets nothing and the
// encoder's packet stays untrimmed.
TEST_F(OutputXMPWriterTest, CapabilityFlagsOfTheFormat)
{
    UseModule("QVT ", "mpg2", "wav");
    Job sidecarOnly;
    sidecarOnly.output = mDir.File("mpeg.wav");
    sidecarOnly.options = 1;
    Encode(sidecarOnly);
    EXPECT_EQ(Get(FileXMP(sidecarOnly.output), kXMP_NS_DC, "dc:title[1]"), "Source title");
    EXPECT_FALSE(std::filesystem::exists(SidecarOf(sidecarOnly.output)));

    UseModule("????", "AIFF", "wav");
    Job none;
    none.output = mDir.File("aiff.wav");
    none.options = 3;
    IEncoderRef encoder = Encode(none);
    EXPECT_EQ(ReadFile(none.output), ReadFile(TheMedia().paths.at("wav")));
    EXPECT_FALSE(std::filesystem::exists(SidecarOf(none.output)));
    Kvx::BinaryData kept;
    encoder->GetXMP(kept);
    EXPECT_EQ(mdtest::Text(kept), none.sourcePacket);
}

// Option word 14 drops the history and keeps the tracks; option word 2
// drops the tracks and keeps the history.
TEST_F(OutputXMPWriterTest, HistoryAndMarkerOptions)
{
    UseModule("wav");
    struct Case {
        uint32_t options;
        bool history;
        bool tracks;
    };
    for (const Case c : {Case{14, false, true}, Case{2, true, false}}) {
        Job job;
        job.output = mDir.File("options" + std::to_string(c.options) + ".wav");
        job.options = c.options;
        Encode(job);
        const XMPMeta xmp = FileXMP(job.output);
        EXPECT_EQ(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Ingredients"), c.history) << c.options;
        EXPECT_EQ(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry"), c.history) << c.options;
        EXPECT_EQ(xmp.DoesPropertyExist(kXMP_NS_DM, "Tracks"), c.tracks) << c.options;
    }
}

// The export template sets its values and clears unnamed external
// properties, internal ones kept; the preservation rule thins the pantry's
// items; an empty template clears too; a rule without a pantry does
// nothing.
TEST_F(OutputXMPWriterTest, ExportTemplateAndPreservationRule)
{
    UseModule("wav");
    Job job;
    job.output = mDir.File("template.wav");
    job.exportTemplate = mdtest::Wrap("<dc:rights><rdf:Alt><rdf:li xml:lang=\"x-default\">Template rights</rdf:li>"
                                      "</rdf:Alt></dc:rights>");
    job.pantryTemplate = mdtest::Wrap("<xmpDM:album>rule</xmpDM:album>");
    Encode(job);
    XMPMeta xmp = FileXMP(job.output);
    EXPECT_EQ(Get(xmp, kXMP_NS_DC, "dc:rights[1]"), "Template rights");
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DC, "title"));
    EXPECT_TRUE(xmp.DoesPropertyExist(kXMP_NS_DM, "Tracks"));
    EXPECT_TRUE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Ingredients"));
    EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/xmpMM:InstanceID"), "xmp.iid:pan");
    EXPECT_EQ(Get(xmp, kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/xmpDM:album"), "pantry album");
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/dc:format"));

    Job empty;
    empty.output = mDir.File("empty-template.wav");
    empty.emptyTemplate = true;
    empty.sourcePacket =
        mdtest::Wrap("<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">t</rdf:li></rdf:Alt></dc:title>"
                     "<xmpDM:Tracks><rdf:Bag/></xmpDM:Tracks>");
    empty.pantryTemplate = mdtest::Wrap("<xmpDM:album>rule</xmpDM:album>");
    Encode(empty);
    xmp = FileXMP(empty.output);
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_DC, "title"));
    EXPECT_FALSE(xmp.DoesPropertyExist(kXMP_NS_XMP_MM, "Pantry"));
    EXPECT_EQ(Get(xmp, kXMP_NS_DC, "dc:format"), "Fake WAVE");
}

// Rendering from previews records the session's preview-alpha answer.
TEST_F(OutputXMPWriterTest, RenderAsPreview)
{
    UseModule("wav");
    for (bool preview : {false, true}) {
        Job job;
        job.output = mDir.File(std::string("preview") + (preview ? "1" : "0") + ".wav");
        job.renderAsPreview = preview;
        Encode(job);
        const std::string value = Get(FileXMP(job.output), kXMP_NS_DM, "previewRenderOriginalHadNoAlpha");
        if (preview)
            EXPECT_TRUE(value == "True" || value == "False") << value;
        else
            EXPECT_EQ(value, "");
    }
}

// A file the toolkit cannot open is traced and gets no side-car; the open
// flags are 0x22 for '????'/'MooV' and 0x222 for the others.
TEST_F(OutputXMPWriterTest, OpeningTheOutput)
{
    std::vector<XMP_OptionBits> flags;
    TollanXMPFiles::testing::SetOpenHook([&](const std::string& path, XMP_FileFormat, XMP_OptionBits f) {
        // Only the writer opens for update.
        if (path.find("open-") != std::string::npos && (f & 2))
            flags.push_back(f);
    });
    UseModule("????", "TIFF", "tif");
    Job tiff;
    tiff.output = mDir.File("open-still.tif");
    tiff.options = 3;
    Encode(tiff);
    EXPECT_TRUE(Traced("Opening file for writing XMP failed."));
    EXPECT_FALSE(std::filesystem::exists(SidecarOf(tiff.output)));
    EXPECT_EQ(ReadFile(tiff.output), ReadFile(TheMedia().paths.at("tif")));

    UseModule("????", "MooV", "wav");
    Job movie;
    movie.output = mDir.File("open-movie.wav");
    Encode(movie);
    EXPECT_EQ(Get(FileXMP(movie.output), kXMP_NS_DC, "dc:format"), "Fake WAVE");
    EXPECT_EQ(flags, (std::vector<XMP_OptionBits>{0x222, 0x22}));
}

class LoggedFailure : public OutputXMPWriterTest {
protected:
    std::string Logs(bool errorLog)
    {
        auto* log = QVT::foundation::LogFile::GetInstance();
        return ReadFile(zereviz::utility::UTF16to8(errorLog ? log->GetErrorLogFilePath() : log->GetLogFilePath()));
    }
    void ExpectFailureLogged(const std::string& encodingBefore, const std::string& errorBefore)
    {
        const std::string encoding = Logs(false), error = Logs(true);
        ASSERT_GE(encoding.size(), encodingBefore.size());
        ASSERT_GE(error.size(), errorBefore.size());
        EXPECT_EQ(encoding.substr(encodingBefore.size()), kFailureLogTail);
        EXPECT_EQ(error.substr(errorBefore.size()), kFailureLogTail);
    }
};

// A put that fails in CloseFile: the separator and the failure line in
// both logs, the trace, the output as it was, the job completed.
TEST_F(LoggedFailure, AFailedPutIsLogged)
{
    UseModule("wav");
    const std::string encodingBefore = Logs(false), errorBefore = Logs(true);
    TollanXMPFiles::testing::ScopedWriteFailure failure(TollanXMPFiles::testing::WriteStep::AppendBeforePatch);
    Job job;
    job.output = mDir.File("failed-put.wav");
    int completions = 0;
    IEncoderRef encoder = Encode(job, &completions);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(encoder->GetResult(), 0);
    EXPECT_EQ(ReadFile(job.output), ReadFile(TheMedia().paths.at("wav")));
    EXPECT_TRUE(Traced("Error while opening file for XMP info update."));
    ExpectFailureLogged(encodingBefore, errorBefore);
}

// A source packet the toolkit cannot parse fails outside the writer's own
// guards: the job still completes once, and both logs say that the XMP
// was not written.
TEST_F(LoggedFailure, ADamagedSourcePacketIsLogged)
{
    UseModule("wav");
    const std::string encodingBefore = Logs(false), errorBefore = Logs(true);
    Job job;
    job.output = mDir.File("damaged.wav");
    // Damaged after the export started, so the encode itself goes through.
    job.beforeWriter = [](IEncoder& encoder) {
        encoder.SetXMP(mdtest::Packet("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF"));
    };
    int completions = 0;
    IEncoderRef encoder = Encode(job, &completions);
    EXPECT_EQ(completions, 1);
    EXPECT_EQ(encoder->GetResult(), 0);
    EXPECT_EQ(ReadFile(job.output), ReadFile(TheMedia().paths.at("wav")));
    ExpectFailureLogged(encodingBefore, errorBefore);
}

// The file dates: an output last written at 10:15:30.250 UTC gives
// 10:15:30 and 250,000,000 ns, converted to the local zone (+05:30).
TEST_F(OutputXMPWriterTest, TheFileDatesInLocalTime)
{
    UseModule("wav");
    Job job;
    job.output = mDir.File("dates.wav");
    job.beforeWriter = [&](IEncoder&) {
        // 2026-03-04 10:15:30.250 UTC, set before the writer reads it.
        const auto stamp = std::chrono::sys_days(std::chrono::year(2026) / 3 / 4) + std::chrono::hours(10) +
                           std::chrono::minutes(15) + std::chrono::seconds(30) + std::chrono::milliseconds(250);
        std::filesystem::last_write_time(job.output, std::chrono::file_clock::from_sys(stamp));
    };
    Encode(job);
    const XMPMeta xmp = FileXMP(job.output);
    for (const char* name : {"CreateDate", "ModifyDate"}) {
        XMP_DateTime date{};
        ASSERT_TRUE(xmp.GetProperty_Date(kXMP_NS_XMP, name, &date, nullptr)) << name;
        EXPECT_EQ(date.year, 2026) << name;
        EXPECT_EQ(date.month, 3) << name;
        EXPECT_EQ(date.day, 4) << name;
        EXPECT_EQ(date.hour, 15) << name;
        EXPECT_EQ(date.minute, 45) << name;
        EXPECT_EQ(date.second, 30) << name;
        EXPECT_EQ(date.nanoSecond, 250000000) << name;
        EXPECT_EQ(date.tzSign, kXMP_TimeEastOfUTC) << name;
        EXPECT_EQ(date.tzHour, 5) << name;
        EXPECT_EQ(date.tzMinute, 30) << name;
    }
}

// Killed 200 times while it saves side-cars, the side-car reads back whole
// as one saved packet (label and every subject of one generation, the
// trailer and the closing newline), and the next save leaves no temporary
// beside it.
TEST(OutputXMPSidecar, KilledSavesLeaveAWholeSidecar)
{
    tctest::TempDir dir;
    const std::string output = dir.File("clip.wav");
    constexpr int kSubjects = 300;
    const auto tag = [](int n) { return "g" + std::to_string(n); };
    const qvttest::KilledSaves r = qvttest::KillDuringSaves(
        dir.Path(), "clip.xmp",
        [&](int n) {
            XMPMeta packet;
            packet.SetProperty(kXMP_NS_XMP, "Label", tag(n));
            for (int k = 0; k < kSubjects; ++k)
                packet.AppendArrayItem(kXMP_NS_DC, "subject", kXMP_PropValueIsArray, tag(n) + "-" + std::to_string(k));
            SaveXMPSidecar(U16(output), packet);
        },
        [&] {
            const std::string text = ReadFile(dir.File("clip.xmp"));
            if (text.size() < 2 || text.back() != '\n' || text.find("<?xpacket end=") == std::string::npos)
                return -1;
            try {
                const XMPMeta packet = ParsePacket(mdtest::Packet(text));
                const std::string label = mdtest::Property(packet, kXMP_NS_XMP, "xmp:Label");
                if (label.size() < 2 || label[0] != 'g' || packet.CountArrayItems(kXMP_NS_DC, "subject") != kSubjects)
                    return -1;
                const int n = std::atoi(label.c_str() + 1);
                for (int k = 0; k < kSubjects; ++k)
                    if (mdtest::Property(packet, kXMP_NS_DC, ("dc:subject[" + std::to_string(k + 1) + "]").c_str()) !=
                        tag(n) + "-" + std::to_string(k))
                        return -1;
                return n;
            } catch (...) {
                return -1;
            }
        });
    EXPECT_EQ(r.failure, "");
    EXPECT_GT(r.lastGeneration, 200);
}

} // namespace
