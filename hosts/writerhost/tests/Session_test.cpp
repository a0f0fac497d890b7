// Exporter modules from the fake exporter, and export sessions that run
// it: the output file, messages, results, pause and abort, renderers.
#include "TestSupport.h"

#include <algorithm>
#include <cmath>
#include <csignal>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include <sys/resource.h>

#include "BE/Audio.h"
#include "KLX/KLX.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "QDR/OperationMessages.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "plugloader/CallbackInstanceID.h"
#include "plugloader/Plugin.h"
#include "sdk/ExportSuites.h"
#if WRITERHOST_HAVE_SOUNDKIT
#include "sdk/SequenceAudioSuite.h"
#include "soundkit/PluginSoundRender.h"
#endif
#include "writerhost/Exporter.h"
#include "writerhost/WriterHost.h"
#if WRITERHOST_TEST_FRAMES
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "TestClip.h"
#include "VisionRender/VisionRender.h"
#endif

namespace whtest {
namespace {

using namespace Zq;

uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// An audio source whose renderable has the given channel type.
class FakeRenderable : public QDR::ObjectImpl<FakeRenderable, BE::IAudioRenderable> {
public:
    explicit FakeRenderable(Kvx::AudioChannelType t) : mType(t) {}
    Kvx::AudioChannelType GetChannelType() override { return mType; }
    qelmediatypes::FrameRate GetSampleRate() override { return qelmediatypes::FrameRate(48000.0); }
    void FillSourceMap(int32_t, BE::AudioSourceMap&, QDR::InterfaceRef<Kvx::IAbort>) override {}
    QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext>,
                               QDR::InterfaceRef<SR::IAudioRenderer>&) override
    {
        return -1;
    }
    uint32_t GetPreRollFrames() override { return 0; }

private:
    Kvx::AudioChannelType mType;
};
class FakeAudio : public QDR::ObjectImpl<FakeAudio, BE::IAudioGenerator, QDR::IWeakReferenceCapable> {
public:
    explicit FakeAudio(Kvx::AudioChannelType t = Kvx::kAudioChannelType_Stereo) : mType(t) {}
    QDR::InterfaceRef<BE::IAudioRenderable> GetAudioRenderable() override
    {
        return QDR::MakeObject<FakeRenderable>(mType);
    }
    qelmediatypes::TickTime GetDuration() override { return qelmediatypes::TickTime::SecondsToTime(1.0); }

private:
    Kvx::AudioChannelType mType;
};

// The exporter ID of a session: its callback ID.
int32_t ExporterIDOf(const IExporterRef& session)
{
    for (int32_t candidate = 1; candidate < 100000; ++candidate) {
        auto ref = GetRefFromCallbackInstanceID(candidate);
        if (ref && QDR::IsSameObject(ref.Get_NoThrow(), session.Get_NoThrow()))
            return candidate;
    }
    return 0;
}

class SessionTest : public WriterHostTest {
protected:
    void SetUp() override
    {
        WriterHostTest::SetUp();
        KLX::SetApplicationType(1);
        ::unsetenv("FAKEEXPORTER_RESULT");
        ::unsetenv("FAKEEXPORTER_FILEHANDLE");
        ::setenv("FAKEEXPORTER_BYTES", "10000", 1);
        ::setenv("FAKEEXPORTER_CHUNK", "333", 1);
        WriterHost::Initialize();
        mLoop = std::make_unique<QDR::UILoop>();
        LoadFake();
    }
    void TearDown() override
    {
        ClearExporterModuleList();
        mLoop.reset();
        WriterHost::Shutdown();
        detail::SetProgressClock({});
        WriterHostTest::TearDown();
    }

    void LoadFake()
    {
        auto plugin = CreatePluginForFile(zereviz::utility::UTF8to16(WRITERHOST_FAKE_EXPORTER));
        ASSERT_TRUE(plugin);
        mFactory = CreateExporterModuleFactory();
        for (uint32_t index = 0;; ++index) {
            QDR::InterfaceRef<IPluginModule> module;
            uint32_t result = 0;
            mFactory->LoadModule(module, QDR::InterfaceRef<IPlugin>(plugin.Get()), index, &result);
            mLoadResults.push_back(result);
            if (module) {
                mDisplayNames.push_back(module->GetDisplayName());
                mFactory->ModuleLoaded(module);
            }
            if (result != kPluginRecognizedAskAgain)
                break;
        }
    }

    IExporterRef MakeSession(const char (&type)[5], uint32_t classID, Kvx::AudioChannelType channels = 1)
    {
        IExporterRef session;
        CreateExporterFactory()->CreateExporter(session, {}, QDR::MakeObject<FakeAudio>(channels), {}, FourCC(type),
                                                classID, {}, true, false);
        return session;
    }

    std::vector<uint8_t> ReadBytes(const std::string& name)
    {
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<QDR::UILoop> mLoop;
    QDR::InterfaceRef<IPluginModuleFactory> mFactory;
    std::vector<uint32_t> mLoadResults;
    std::vector<UTF16String> mDisplayNames;
};

// One file, four exporters: each a module, named by its index; the third
// had no name and class ID and gets the file's title and "????".
TEST_F(SessionTest, ModulesFromOnePluginFile)
{
    EXPECT_EQ(mLoadResults, (std::vector<uint32_t>{1, 1, 1, 2}));
    EXPECT_EQ(mDisplayNames, (std::vector<UTF16String>{u"Exporter 0", u"Exporter 1", u"Exporter 2", u"Exporter 3"}));
    const auto& list = GetExporterModuleList();
    ASSERT_EQ(list.size(), 4u);
    EXPECT_TRUE(list[3]->SingleFrame());
    EXPECT_EQ(list[0]->GetName(), u"Fake MP3");
    EXPECT_EQ(list[0]->GetDefaultExtension(), u"mp3");
    EXPECT_EQ(list[2]->GetClassID(), kUnknownClassID);
    EXPECT_FALSE(list[2]->GetName().empty());
    EXPECT_TRUE(list[2]->WantsNoProgressBar());
    // Either byte order of the file type; "????" serves any class.
    EXPECT_EQ(FindExporterModule(FourCC("MP3 "), FourCC("FAKE"), true), list[0]);
    EXPECT_EQ(FindExporterModule(0x2033504D, FourCC("FAKE"), true), list[0]);
    EXPECT_FALSE(FindExporterModule(FourCC("WAVE"), 1234, true));
    EXPECT_EQ(FindExporterModule(FourCC("WAVE"), 1234, false), list[1]);
}

// A look-up for class "????" (the console commands' own) finds a module of
// the file type whatever its class; an exact look-up does not.
TEST_F(SessionTest, UnknownClassFindsAnyModuleOfTheType)
{
    const auto& list = GetExporterModuleList();
    ASSERT_EQ(list.size(), 4u);
    ASSERT_EQ(list[0]->GetClassID(), FourCC("FAKE"));
    EXPECT_EQ(FindExporterModule(FourCC("MP3 "), kUnknownClassID, false), list[0]);
    EXPECT_EQ(FindExporterModule(0x2033504D, kUnknownClassID, false), list[0]);
    EXPECT_FALSE(FindExporterModule(FourCC("MP3 "), kUnknownClassID, true));
    EXPECT_FALSE(FindExporterModule(FourCC("NONE"), kUnknownClassID, false));
}

// The key-store cache keeps the description; a module read from it calls
// no code until its first selector, and selector 1 then answers 0.
TEST_F(SessionTest, CachedModuleValues)
{
    QDR::RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, u"Software\\QVTTest\\Exporter 0"), 0);
    auto plugin = CreatePluginForFile(zereviz::utility::UTF8to16(WRITERHOST_FAKE_EXPORTER));
    QDR::InterfaceRef<IPluginModule> module;
    uint32_t result = 0;
    mFactory->LoadModule(module, QDR::InterfaceRef<IPlugin>(plugin.Get()), 0, &result);
    bool written = false;
    ASSERT_GE(module->WriteToCache(key, &written), 0);
    EXPECT_TRUE(written);
    uint32_t fileType = 0;
    UTF16String name;
    key.GetValue(u"FileType", fileType);
    key.GetValue(u"Name", name);
    EXPECT_EQ(fileType, FourCC("MP3 "));
    EXPECT_EQ(name, u"Fake MP3");

    QDR::InterfaceRef<IPluginModule> cached;
    mFactory->CreateModule(cached, QDR::InterfaceRef<IPlugin>(plugin.Get()));
    ASSERT_GE(cached->ReadFromCache(key), 0);
    auto exporter = QDR::QueryInterfaceRef<IExporterModule>(cached);
    EXPECT_EQ(exporter->GetName(), u"Fake MP3");
    EXPECT_TRUE(exporter->DoesAudio());
    EXPECT_EQ(exporter->CallEntry(exSelShutdown, nullptr, nullptr), 0);
}

// A session writes its output file through the File suite, byte for byte,
// posts its file name and completion to the UI loop, and reads back 0.
TEST_F(SessionTest, WritesTheOutputFile)
{
    IExporterRef session = MakeSession("MP3 ", FourCC("FAKE"));
    ASSERT_TRUE(session);
    struct Seen : QDR::Listener {
        std::vector<std::string> kinds;
        void HandleMessage(const QDR::Message& m) override
        {
            if (dynamic_cast<const QDR::SetOperationFilenameMessage*>(&m))
                kinds.push_back("file");
            else if (dynamic_cast<const QDR::OperationCompleteMessage*>(&m))
                kinds.push_back("complete");
            else if (dynamic_cast<const QDR::UpdateOperationProgressMessage*>(&m))
                kinds.push_back("progress");
        }
    } seen;
    QDR::StationUtils::AddListener(session->GetStationName(), &seen);
    ASSERT_EQ(session->BeginInstance(WidePathOf("out.mp3"), qelmediatypes::kTime_Zero,
                                     qelmediatypes::TickTime::SecondsToTime(1.0), {}),
              0);
    QDR::InterfaceRef<Kvx::IExporterParamContainer> params;
    session->GenerateDefaultParams(params);
    ASSERT_TRUE(params);
    ParamRef bitRate;
    params->FindParam(bitRate, u"BitRate", true);
    ASSERT_TRUE(bitRate);
    EXPECT_EQ(GetValue<int32_t>(bitRate), 128);
    EXPECT_EQ(bitRate->GetConstrainedValueCount(), 3u);

    ASSERT_TRUE(session->Start());
    ASSERT_TRUE(session->WaitForCompletion(10000));
    EXPECT_EQ(session->GetResult(), 0);
    const std::vector<uint8_t> bytes = ReadBytes("out.mp3");
    ASSERT_EQ(bytes.size(), 10000u);
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], uint8_t(i & 0xFF)) << i;
    QDR::StationUtils::FlushPostedMessagesOnUIThread();
    ASSERT_GE(seen.kinds.size(), 2u);
    EXPECT_EQ(seen.kinds.front(), "file");
    EXPECT_EQ(seen.kinds.back(), "complete");
    QDR::StationUtils::RemoveListener(session->GetStationName(), &seen);
}

// A File-suite handle that names no live file object fails in every slot:
// one released with its session, another session's exporter ID, one never
// issued. A live handle answers its path.
TEST_F(SessionTest, FileSuiteRefusesDeadHandles)
{
    const void* table = nullptr;
    ASSERT_EQ(HoneybellSupport::SDKCallback_GetHBBasicSuite()->AcquireSuite(kExportFileSuite, kExportFileSuiteVersion,
                                                                            &table),
              0);
    auto* file = static_cast<const exFileSuite1*>(table);
    IExporterRef other = MakeSession("NULL", 42);
    other->BeginInstance(WidePathOf("other.null"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    const int32_t otherID = ExporterIDOf(other);
    ASSERT_NE(otherID, 0);

    // The exporter without a progress bar runs inside Start.
    IExporterRef session = MakeSession("NULL", 42);
    const UTF16String path = WidePathOf("live.null");
    session->BeginInstance(path, qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    ASSERT_TRUE(session->Start());
    ASSERT_EQ(session->GetResult(), 0);
    // The live file handle is the one whose path is the output's.
    uint32_t handle = 0;
    for (uint32_t candidate = 1; candidate < 100000 && handle == 0; ++candidate) {
        uint32_t length = 0;
        if (file->GetFilePath(candidate, &length, nullptr) == 0 && length == path.size() + 1)
            handle = candidate;
    }
    ASSERT_NE(handle, 0u);
    std::vector<exUnichar> buffer(path.size() + 1, 0xFFFF);
    uint32_t length = uint32_t(buffer.size());
    EXPECT_EQ(file->GetFilePath(handle, &length, buffer.data()), 0);
    EXPECT_EQ(UTF16String(reinterpret_cast<const char16_t*>(buffer.data())), path);
    session = nullptr;

    struct Dead {
        const char* what;
        uint32_t handle;
    };
    for (const Dead& d : {Dead{"released", handle}, Dead{"exporter ID", uint32_t(otherID)},
                          Dead{"never issued", 0x7FFFFFF0u}, Dead{"zero", 0u}}) {
        const int32_t kFail = int32_t(0x80000000);
        int64_t position = 0;
        uint32_t size = 99;
        EXPECT_EQ(file->OpenFile(d.handle), kFail) << d.what;
        EXPECT_EQ(file->WriteFile(d.handle, "x", 1), kFail) << d.what;
        EXPECT_EQ(file->SeekFile(d.handle, 0, &position, 0), kFail) << d.what;
        EXPECT_EQ(file->CloseFile(d.handle), kFail) << d.what;
        EXPECT_EQ(file->GetFilePath(d.handle, &size, nullptr), kFail) << d.what;
        EXPECT_EQ(size, 0u) << d.what;
    }
    HoneybellSupport::SDKCallback_GetHBBasicSuite()->ReleaseSuite(kExportFileSuite, kExportFileSuiteVersion);
}

// A plug-in writing through a released handle or through its exporter ID
// learns it at once: its export fails instead of reporting the lost bytes
// as written.
TEST_F(SessionTest, PluginWritingThroughDeadHandleFails)
{
    IExporterRef first = MakeSession("NULL", 42);
    first->BeginInstance(WidePathOf("first.null"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    ASSERT_TRUE(first->Start());
    ASSERT_EQ(first->GetResult(), 0);
    EXPECT_EQ(ReadBytes("first.null").size(), 10000u);
    first = nullptr; // its file handle goes with it
    for (const char* mode : {"previous", "exporter"}) {
        ::setenv("FAKEEXPORTER_FILEHANDLE", mode, 1);
        IExporterRef session = MakeSession("NULL", 42);
        session->BeginInstance(WidePathOf("second.null"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
        ASSERT_TRUE(session->Start());
        EXPECT_EQ(session->GetResult(), MapExportResult(exResultCreateFailed)) << mode;
        EXPECT_FALSE(std::filesystem::exists(PathOf("second.null"))) << mode;
    }
    ::unsetenv("FAKEEXPORTER_FILEHANDLE");
}

// Export results map to session results; the result is stored before the
// completion is signalled.
TEST_F(SessionTest, ResultMapping)
{
    struct Case {
        int exportResult;
        int32_t session;
    };
    const Case cases[] = {{0, 0},
                          {1, int32_t(0xA00F0007)},
                          {4, int32_t(0xA0070209)},
                          {10, int32_t(0xA007020C)},
                          {12, int32_t(0xA0070211)},
                          {21, int32_t(0x20070214)},
                          {22, int32_t(0x20070215)},
                          {28, int32_t(0xA0070219)},
                          {99, int32_t(0xA0070208)}};
    for (const Case& c : cases) {
        EXPECT_EQ(MapExportResult(c.exportResult), c.session) << c.exportResult;
    }
    for (const Case& c : {cases[2], cases[5], cases[8]}) {
        ::setenv("FAKEEXPORTER_RESULT", std::to_string(c.exportResult).c_str(), 1);
        IExporterRef session = MakeSession("WAVE", 0);
        session->BeginInstance(WidePathOf("r.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
        std::atomic<int32_t> atCompletion{12345};
        IExporter* face = session.Get();
        session->SetCompletionCallback([&] { atCompletion = face->GetResult(); });
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(session->WaitForCompletion(10000));
        EXPECT_EQ(session->GetResult(), c.session) << c.exportResult;
        EXPECT_EQ(atCompletion.load(), c.session) << "result read at completion";
    }
}

// A failed, aborted or cancelled export removes the output it wrote, a full
// disk (a file-size limit) included; a warning keeps it, and a file the
// failed run never opened stays as it was.
TEST_F(SessionTest, FailedExportLeavesNoOutput)
{
    struct Case {
        const char* what;
        const char* result;
        bool kept;
    } cases[] = {{"other failure", "99", false},
                 {"abort", "1", false},
                 {"cancelled", "28", false},
                 {"done early", "4", false},
                 {"warning", "21", true}};
    for (const Case& c : cases) {
        ::setenv("FAKEEXPORTER_RESULT", c.result, 1);
        IExporterRef session = MakeSession("WAVE", 0);
        session->BeginInstance(WidePathOf("f.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(session->WaitForCompletion(10000));
        EXPECT_EQ(session->GetResult() >= 0, c.kept) << c.what;
        EXPECT_EQ(std::filesystem::exists(PathOf("f.wav")), c.kept) << c.what;
        std::filesystem::remove(PathOf("f.wav"));
    }
    ::unsetenv("FAKEEXPORTER_RESULT");

    // Written stills go with the run that failed on them.
    const int64_t tpf = qelmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame();
    ::setenv("FAKEEXPORTER_FRAMETICKS", std::to_string(tpf).c_str(), 1);
    ::setenv("FAKEEXPORTER_RESULT", "99", 1);
    IExporterRef stills = MakeSession("STIL", 0);
    stills->BeginInstance(WidePathOf("q.stl"), qelmediatypes::kTime_Zero, TickTime::TicksToTime(2 * tpf), {});
    ASSERT_TRUE(stills->Start());
    ASSERT_TRUE(stills->WaitForCompletion(10000));
    EXPECT_LT(stills->GetResult(), 0);
    EXPECT_FALSE(std::filesystem::exists(PathOf("q0.stl")));
    ::unsetenv("FAKEEXPORTER_RESULT");
    ::unsetenv("FAKEEXPORTER_FRAMETICKS");

    // A full disk: the writes past 64 KiB fail and the partial file goes.
    ::setenv("FAKEEXPORTER_BYTES", "300000", 1);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    small.rlim_cur = 65536;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    IExporterRef full = MakeSession("WAVE", 0);
    full->BeginInstance(WidePathOf("full.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    const bool started = full->Start() && full->WaitForCompletion(10000);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    ::unsetenv("FAKEEXPORTER_BYTES");
    ASSERT_TRUE(started);
    EXPECT_EQ(full->GetResult(), MapExportResult(exResultIOError));
    EXPECT_FALSE(std::filesystem::exists(PathOf("full.wav")));

    // An open that fails touches nothing: the earlier file is kept.
    std::ofstream(PathOf("old.null")) << "earlier";
    ::setenv("FAKEEXPORTER_FILEHANDLE", "exporter", 1);
    IExporterRef refused = MakeSession("NULL", 42);
    refused->BeginInstance(WidePathOf("old.null"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    ASSERT_TRUE(refused->Start());
    EXPECT_LT(refused->GetResult(), 0);
    ::unsetenv("FAKEEXPORTER_FILEHANDLE");
    EXPECT_EQ(ReadBytes("old.null").size(), 7u);
}

// A writer that runs away (a damaged source whose values passed every
// check) is stopped once its output outgrows what its range can need:
// one sample of audio here, so 12 MiB fail as a write error and go.
TEST_F(SessionTest, RunawayExportStopsWithAnError)
{
    ::setenv("FAKEEXPORTER_BYTES", "12582912", 1);
    ::setenv("FAKEEXPORTER_CHUNK", "65536", 1);
    IExporterRef session = MakeSession("WAVE", 0);
    session->BeginInstance(WidePathOf("runaway.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    ASSERT_TRUE(session->Start());
    ASSERT_TRUE(session->WaitForCompletion(60000));
    EXPECT_EQ(session->GetResult(), MapExportResult(exResultIOError));
    EXPECT_FALSE(std::filesystem::exists(PathOf("runaway.wav")));
    // Ten seconds of the range hold the same bytes: they are all written.
    IExporterRef longer = MakeSession("WAVE", 0);
    longer->BeginInstance(WidePathOf("second.wav"), qelmediatypes::kTime_Zero, TickTime::SecondsToTime(10.0), {});
    ASSERT_TRUE(longer->Start());
    ASSERT_TRUE(longer->WaitForCompletion(60000));
    EXPECT_EQ(longer->GetResult(), 0);
    EXPECT_EQ(ReadBytes("second.wav").size(), 12582912u);
    ::unsetenv("FAKEEXPORTER_BYTES");
    ::unsetenv("FAKEEXPORTER_CHUNK");
}

// Progress goes out at most once per 100 ms of the clock; with a callback
// set, no progress message is posted.
TEST_F(SessionTest, ProgressIsThrottled)
{
    std::atomic<uint32_t> now{1000};
    detail::SetProgressClock([&] { return now.load(); });
    IExporterRef session = MakeSession("WAVE", 0);
    std::vector<float> reported;
    session->SetProgressCallback([&](float f) { reported.push_back(f); });
    session->BeginInstance(WidePathOf("p.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    // Driven through the suite, as the plug-in does.
    const void* table = nullptr;
    ASSERT_EQ(HoneybellSupport::SDKCallback_GetHBBasicSuite()->AcquireSuite(kExportProgressSuite, 1, &table), 0);
    auto* progress = static_cast<const exProgressSuite1*>(table);
    QDR::InterfaceRef<Kvx::IExporterParamContainer> unused;
    session->GenerateDefaultParams(unused); // makes the exporter ID
    const int32_t id = ExporterIDOf(session);
    ASSERT_NE(id, 0);
    struct Step {
        uint32_t at;
        float fraction;
        size_t reportedAfter;
    };
    for (const Step& st : {Step{1200, 0.1f, 1}, Step{1250, 0.2f, 1}, Step{1300, 0.3f, 1}, Step{1301, 0.4f, 2},
                           Step{1301, 0.5f, 2}, Step{1500, 0.6f, 3}}) {
        now = st.at;
        EXPECT_EQ(progress->UpdateProgress(uint32_t(id), st.fraction), 0);
        EXPECT_EQ(reported.size(), st.reportedAfter) << st.at;
    }
    EXPECT_EQ(reported.back(), 0.6f);
    session->Abort();
    EXPECT_EQ(progress->UpdateProgress(uint32_t(id), 0.7f), exSuiteProgressAborted);
    EXPECT_EQ(progress->UpdateProgress(999999, 0.7f), int32_t(0x80000000));
}

// Pausing blocks the export at its next progress report; abort wakes it
// and the export ends with the abort result.
TEST_F(SessionTest, PauseBlocksAndAbortWakes)
{
    ::setenv("FAKEEXPORTER_BYTES", "100000", 1);
    ::setenv("FAKEEXPORTER_CHUNK", "100", 1);
    IExporterRef session = MakeSession("WAVE", 0);
    session->BeginInstance(WidePathOf("pause.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    session->SetPaused(true);
    EXPECT_TRUE(session->IsPaused());
    ASSERT_TRUE(session->Start());
    EXPECT_FALSE(session->WaitForCompletion(200));
    session->Abort();
    ASSERT_TRUE(session->WaitForCompletion(10000));
    EXPECT_EQ(session->GetResult(), int32_t(0xA00F0007));
    EXPECT_FALSE(std::filesystem::exists(PathOf("pause.wav"))) << "the partial output is removed";
}

// A run stopped and let go by everyone (as a stop that drops its encoder
// leaves it) counts until it has unwound and its own last reference to the
// session is gone: whoever stops the plug-in and the services below waits
// for that, not for the completion, which comes before.
TEST_F(SessionTest, AStoppedRunLetGoCountsUntilItsSessionIsGone)
{
    ASSERT_TRUE(WriterHost::WaitForExportRuns(std::chrono::seconds(60))) << "a run of an earlier test still runs";
    const std::string hold = PathOf("hold").string();
    std::ofstream(hold).put('1');
    ::setenv("FAKEEXPORTER_HOLD", hold.c_str(), 1);
    IExporterRef session = MakeSession("WAVE", 0);
    session->BeginInstance(WidePathOf("held.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    const int32_t id = ExporterIDOf(session);
    ASSERT_NE(id, 0);
    ASSERT_TRUE(session->Start());
    EXPECT_EQ(WriterHost::ExportRunsUnderWay(), 1u);
    // A watchdog for the export, not a time limit on the test.
    bool held = false;
    for (int round = 0; round < 30000 && !held; ++round) {
        held = std::filesystem::exists(hold + ".waiting");
        if (!held)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(held);
    session->Abort();
    session = nullptr;
    // Held in the plug-in: still under way.
    EXPECT_EQ(WriterHost::ExportRunsUnderWay(), 1u);
    EXPECT_FALSE(WriterHost::WaitForExportRuns(std::chrono::milliseconds(0)));
    std::filesystem::remove(hold);
    ASSERT_TRUE(WriterHost::WaitForExportRuns(std::chrono::seconds(60)));
    EXPECT_EQ(WriterHost::ExportRunsUnderWay(), 0u);
    // The session went with its run, on the run's thread.
    EXPECT_FALSE(GetRefFromCallbackInstanceID(id));
    std::ifstream ended(hold + ".ended");
    int answer = -1;
    ended >> answer;
    EXPECT_EQ(answer, 1); // the plug-in's answer to the abort
    EXPECT_FALSE(std::filesystem::exists(PathOf("held.wav"))) << "the stopped output is removed";
    ::unsetenv("FAKEEXPORTER_HOLD");
}

// An exporter without a progress bar runs inside Start.
TEST_F(SessionTest, NoProgressBarRunsInsideStart)
{
    IExporterRef session = MakeSession("NULL", 42);
    ASSERT_TRUE(session);
    session->BeginInstance(WidePathOf("n.null"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    ASSERT_TRUE(session->Start());
    EXPECT_TRUE(session->WaitForCompletion(0));
    EXPECT_EQ(ReadBytes("n.null").size(), 10000u);
    session->SetExportAudio(false);
    session->SetExportVideo(false);
    EXPECT_FALSE(session->Start());
}

// A parameter changed by the plug-in during the parameter-changed selector
// is reported as a change.
TEST_F(SessionTest, ParamChangedReportsPluginChanges)
{
    IExporterRef session = MakeSession("MP3 ", FourCC("FAKE"));
    session->BeginInstance(WidePathOf("c.mp3"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    QDR::InterfaceRef<Kvx::IExporterParamContainer> params;
    session->GenerateDefaultParams(params);
    bool changed = false, rebuild = false;
    session->ParamChanged(false, true, u"0", u"CodecQuality", changed, rebuild);
    EXPECT_FALSE(changed);
    session->ParamChanged(false, true, u"0", u"BitRate", changed, rebuild);
    EXPECT_TRUE(changed);
    EXPECT_TRUE(rebuild);
    ASSERT_EQ(session->GetChangedParams().size(), 1u);
    UTF16String extension;
    EXPECT_EQ(session->QueryOutputExtension(extension), int32_t(0xFFFFFFFF));
    EXPECT_EQ(extension, u"mp3");
    EXPECT_TRUE(session->ValidateOutputSettings());
}

// A single-frame exporter answering a still frame rate writes one file per
// whole frame of the range (at least one), named with the zero-padded
// index, each export given its own frame's time range.
TEST_F(SessionTest, NumberedStillsWriteOneFilePerFrame)
{
    const int64_t tpf = qelmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame();
    ::setenv("FAKEEXPORTER_FRAMETICKS", std::to_string(tpf).c_str(), 1);
    struct Case {
        int64_t startFrame, spanTicks;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {0, 3 * tpf, {"s0.stl", "s1.stl", "s2.stl"}},
        {5, tpf / 2, {"s0.stl"}},
        {2, 11 * tpf + tpf / 3, {"s00.stl", "s01.stl", "s05.stl", "s09.stl", "s10.stl"}},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(PathOf("stills"));
        std::filesystem::create_directories(PathOf("stills"));
        IExporterRef session = MakeSession("STIL", 0);
        ASSERT_TRUE(session);
        const TickTime start = TickTime::TicksToTime(c.startFrame * tpf);
        session->BeginInstance(WidePathOf("stills/s.stl"), start, TickTime::TicksToTime(start.GetTicks() + c.spanTicks),
                               {});
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(session->WaitForCompletion(10000));
        EXPECT_EQ(session->GetResult(), 0);
        const size_t expected = size_t(std::max<int64_t>(c.spanTicks / tpf, 1));
        size_t count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(PathOf("stills"))) {
            (void)entry;
            ++count;
        }
        EXPECT_EQ(count, expected) << c.spanTicks;
        for (const std::string& name : c.names) {
            const std::vector<uint8_t> bytes = ReadBytes("stills/" + name);
            ASSERT_EQ(bytes.size(), 8u) << name;
            int64_t at = 0;
            std::memcpy(&at, bytes.data(), 8);
            const int64_t index = std::stoll(name.substr(1));
            EXPECT_EQ(at, start.GetTicks() + index * tpf) << name;
        }
    }
    ::unsetenv("FAKEEXPORTER_FRAMETICKS");
}

// A paused stills export writes nothing until it is resumed.
TEST_F(SessionTest, NumberedStillsWaitWhilePaused)
{
    const int64_t tpf = qelmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame();
    ::setenv("FAKEEXPORTER_FRAMETICKS", std::to_string(tpf).c_str(), 1);
    IExporterRef session = MakeSession("STIL", 0);
    session->BeginInstance(WidePathOf("p.stl"), qelmediatypes::kTime_Zero, TickTime::TicksToTime(2 * tpf), {});
    session->SetPaused(true);
    ASSERT_TRUE(session->Start());
    EXPECT_FALSE(session->WaitForCompletion(100));
    EXPECT_FALSE(std::filesystem::exists(PathOf("p0.stl")));
    session->SetPaused(false);
    ASSERT_TRUE(session->WaitForCompletion(10000));
    EXPECT_EQ(session->GetResult(), 0);
    EXPECT_TRUE(std::filesystem::exists(PathOf("p0.stl")));
    EXPECT_TRUE(std::filesystem::exists(PathOf("p1.stl")));
    ::unsetenv("FAKEEXPORTER_FRAMETICKS");
}

#if WRITERHOST_TEST_FRAMES
// Exports of a sequence built on the test importer's clip, rendered by
// the video renderer library at the plug-in's request.
class FrameExportTest : public SessionTest {
protected:
    void SetUp() override
    {
        SessionTest::SetUp();
        IngestHost::Initialize();
        VisionRender::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(QVT_TESTIMPORTER_PATH)), 0);
    }
    void TearDown() override
    {
        ::unsetenv("FAKEEXPORTER_FRAMES");
        ::unsetenv("FAKEEXPORTER_FRAMETICKS");
        ::unsetenv("FAKEEXPORTER_AUDIO");
        VisionRender::Shutdown();
        IngestHost::Shutdown();
        SessionTest::TearDown();
    }

    BE::IMasterClipRef OpenClip(const std::string& settings)
    {
        const std::string path = PathOf("clip.tstclip").string();
        std::ofstream(path) << "QVTTESTCLIP\n" << settings;
        auto factory = QDR::CreateClassInstanceRef<IImporterFactory>(kMediaInfoFactoryClassID);
        bool pending = false;
        Kvx::BinaryData xmp;
        PropertyTextMap props;
        BE::Deprecated::IMediaInfoRef info;
        EXPECT_EQ(
            factory->OpenFile(zereviz::utility::UTF8to16(path), {}, {}, {}, {}, false, pending, info, xmp, props, true),
            0);
        if (!info)
            return {};
        std::vector<BE::IMediaRef> media;
        for (uint32_t s = 0; s < info->GetStreamCount(); ++s) {
            BE::IMediaRef m;
            EXPECT_EQ(BE::Deprecated::MediaFactory::CreateFileMedia(info, {}, {}, qelmediatypes::kFrameRate_VideoNTSC,
                                                                    false, false, -1, int32_t(s), m),
                      0);
            media.push_back(m);
        }
        return BE::MasterClipFactory::CreateMasterClip(media, 109);
    }

    BE::ISequenceRef SequenceOf(const BE::IMasterClipRef& clip, int32_t width, int32_t height,
                                qelmediatypes::FrameRate rate)
    {
        BE::ISequenceRef seq = BE::SequenceFactory::CreateSequence(
            u"Sequence", rate, BE::FrameRect(0, 0, width, height), qelmediatypes::kPixelAspectRatio_Square, 0,
            qelmediatypes::kFrameRate_Audio48000, Kvx::kAudioChannelType_Stereo, {}, {}, false);
        auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(seq);
        auto selection = BE::TrackItemSelectionFactory::CreateSelection(clip, rate, {}, false);
        auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(seq);
        EXPECT_EQ(executor->ExecuteAction(editing->CreateInsertSelectionAction(
                      selection, qelmediatypes::kTime_Zero, {}, {}, false, false, false, BE::kMediaType_Video)),
                  0);
        return seq;
    }
};

// The plug-in's frame requests get the clip's frames, whether the session
// renders the sequence (slot 4) or only its video segments (slot 5); the
// last frame becomes the preview and answers the renderer query.
TEST_F(FrameExportTest, PluginReceivesTheSequenceFrames)
{
    const auto rate = qelmediatypes::kFrameRate_VideoPAL;
    const int64_t tpf = rate.GetTicksPerFrame();
    BE::ISequenceRef sequence =
        SequenceOf(OpenClip("width=64\nheight=48\nrate=25/1\nframes=50\naudiorate=0\n"), 64, 48, rate);
    ASSERT_TRUE(sequence);
    auto segments = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(sequence->GetTrackGroup(BE::kMediaType_Video));
    ASSERT_TRUE(segments);
    ::setenv("FAKEEXPORTER_FRAMES", "5", 1);
    ::setenv("FAKEEXPORTER_FRAMETICKS", std::to_string(tpf).c_str(), 1);
    for (const bool withSequence : {true, false}) {
        IExporterRef session;
        CreateExporterFactory()->CreateExporter(
            session, segments, {}, withSequence ? QDR::QueryInterfaceRef<QDR::QDRUnknown>(sequence) : nullptr,
            FourCC("NULL"), 42, {}, false, false);
        ASSERT_TRUE(session);
        session->SetRendererQuery(true);
        const int64_t first = 3;
        ASSERT_EQ(session->BeginInstance(WidePathOf("frames.null"), TickTime::TicksToTime(first * tpf),
                                         TickTime::TicksToTime((first + 5) * tpf), {}),
                  0);
        EXPECT_TRUE(session->IsRendererQueryPending());
        ASSERT_TRUE(session->Start());
        ASSERT_TRUE(session->WaitForCompletion(10000));
        ASSERT_EQ(session->GetResult(), 0) << withSequence;
        const std::vector<uint8_t> bytes = ReadBytes("frames.null");
        ASSERT_EQ(bytes.size(), 5u * 16) << withSequence;
        for (int64_t i = 0; i < 5; ++i) {
            const uint8_t* rec = bytes.data() + i * 16;
            int32_t w = 0, h = 0;
            std::memcpy(&w, rec, 4);
            std::memcpy(&h, rec + 4, 4);
            EXPECT_EQ(w, 64);
            EXPECT_EQ(h, 48);
            const int64_t n = first + i;
            // Top-left: bar 0, white when bit 0 of the frame number is set.
            const testclip::Pixel bar = testclip::PixelAt(n, 0, 0, 64, 48);
            EXPECT_EQ((std::vector<uint8_t>{rec[8], rec[9], rec[10], rec[11]}),
                      (std::vector<uint8_t>{bar.b, bar.g, bar.r, bar.a}))
                << "frame " << n;
            const testclip::Pixel body = testclip::PixelOf(n);
            EXPECT_EQ((std::vector<uint8_t>{rec[12], rec[13], rec[14], rec[15]}),
                      (std::vector<uint8_t>{body.b, body.g, body.r, body.a}))
                << "frame " << n;
        }
        QDR::InterfaceRef<QDR::QDRUnknown> preview;
        session->GetPreviewFrame(preview);
        auto frame = QDR::QueryInterfaceRef<Kvx::IVideoFrame>(preview);
        ASSERT_TRUE(frame) << withSequence;
        EXPECT_EQ(static_cast<const uint8_t*>(frame->GetPixels())[24 * frame->GetRowBytes() + 32 * 4],
                  uint8_t(first + 4));
        EXPECT_FALSE(session->IsRendererQueryPending());
    }
}
#endif

#if WRITERHOST_TEST_FRAMES && WRITERHOST_HAVE_SOUNDKIT
// The test importer's 44.1 kHz mono tone reaches an exporter plug-in loaded
// from disk through the sequence audio suite as the 48 kHz stereo it asks
// for: both channels carry the tone at its exact level and pitch, and one
// 25 fps frame needs at most 1921 sample frames.
TEST_F(FrameExportTest, PluginReceivesTheSequenceAudio)
{
    const auto rate = qelmediatypes::kFrameRate_VideoPAL;
    BE::ISequenceRef sequence = SequenceOf(
        OpenClip("width=16\nheight=16\nrate=25/1\nframes=50\naudiorate=44100\nchannels=1\ntone=1000\n"), 16, 16, rate);
    ASSERT_TRUE(sequence);
    auto audio = QDR::QueryInterfaceRef<BE::IAudioGenerator>(sequence->GetTrackGroup(BE::kMediaType_Audio));
    ASSERT_TRUE(audio);
    ::setenv("FAKEEXPORTER_AUDIO", "1", 1);
    ::setenv("FAKEEXPORTER_FRAMETICKS", std::to_string(rate.GetTicksPerFrame()).c_str(), 1);
    IExporterRef session;
    CreateExporterFactory()->CreateExporter(session, {}, audio, QDR::QueryInterfaceRef<QDR::QDRUnknown>(sequence),
                                            FourCC("WAVE"), 0, {}, false, false);
    ASSERT_TRUE(session);
    ASSERT_EQ(session->BeginInstance(WidePathOf("tone.wav"), qelmediatypes::kTime_Zero, TickTime(2.0), {}), 0);
    ASSERT_TRUE(session->Start());
    ASSERT_TRUE(session->WaitForCompletion(10000));
    ASSERT_EQ(session->GetResult(), 0);

    const std::vector<uint8_t> bytes = ReadBytes("tone.wav");
    ASSERT_GE(bytes.size(), 24u);
    int32_t head[4];
    int64_t frames = 0;
    std::memcpy(head, bytes.data(), sizeof head);
    std::memcpy(&frames, bytes.data() + 16, sizeof frames);
    EXPECT_EQ(head[0], 0);
    EXPECT_NE(head[1], 0);
    EXPECT_EQ(head[2], 1921);
    ASSERT_EQ(head[3], 2);
    ASSERT_EQ(frames, 96000);
    ASSERT_EQ(bytes.size(), 24u + size_t(frames) * 2 * sizeof(float));
    // Blocks of 4000 frames, channel after channel.
    std::vector<std::vector<float>> channels(2);
    for (int64_t at = 0; at < frames; at += 4000) {
        const int64_t n = std::min<int64_t>(4000, frames - at);
        for (int c = 0; c < 2; ++c) {
            const float* from = reinterpret_cast<const float*>(bytes.data() + 24) + at * 2 + c * n;
            channels[size_t(c)].insert(channels[size_t(c)].end(), from, from + n);
        }
    }
    for (int c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        const std::vector<float>& s = channels[size_t(c)];
        double squares = 0;
        int crossings = 0;
        double firstCross = -1, lastCross = -1;
        for (size_t i = 2000; i < 94000; ++i) {
            squares += double(s[i]) * s[i];
            if (s[i - 1] < 0 && s[i] >= 0) {
                const double t = double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]);
                if (firstCross < 0)
                    firstCross = t;
                lastCross = t;
                ++crossings;
            }
        }
        // The clip's channel 0 is a sine of amplitude 0.5; mono reaches both
        // front channels at full level.
        EXPECT_NEAR(std::sqrt(squares / 92000.0), 0.5 / std::sqrt(2.0), 0.0005);
        EXPECT_NEAR(double(crossings - 1) * 48000.0 / (lastCross - firstCross), 1000.0, 1.0);
    }
}
#endif

#if WRITERHOST_HAVE_SOUNDKIT
// SoundKit's renderer is made by class ID, with no audio driver; 5.1 or 16
// channels asked of a stereo source are refused with 0xA0070130; stereo,
// mono and an unknown type (16 channels, not compared) are made.
TEST_F(SessionTest, SampleRendererChecksChannels)
{
    ASSERT_TRUE(QDR::CreateClassInstanceRef(kPluginSoundRenderClassID)) << "registered without an audio driver";
    IExporterRef session = MakeSession("WAVE", 0, Kvx::kAudioChannelType_Stereo);
    auto container = QDR::QueryInterfaceRef<IAudioRenderContainer>(session);
    ASSERT_TRUE(container);
    const auto rate = qelmediatypes::FrameRate(48000.0);
    struct Case {
        Kvx::AudioChannelType asked;
        int32_t result;
        bool made;
    };
    for (const Case& c : {Case{Kvx::kAudioChannelType_51, int32_t(0xA0070130), false},
                          Case{Kvx::kAudioChannelType_16Channel, int32_t(0xA0070130), false},
                          Case{Kvx::kAudioChannelType_Stereo, 0, true}, Case{Kvx::kAudioChannelType_Mono, 0, true},
                          Case{Kvx::AudioChannelType(7), 0, true}}) {
        IPluginSoundRenderRef renderer;
        EXPECT_EQ(container->CreatePluginSoundRender(qelmediatypes::kTime_Zero, Kvx::kAudioSampleType_32BitFloat,
                                                     c.asked, rate, renderer),
                  c.result)
            << c.asked;
        ASSERT_EQ(bool(renderer), c.made) << c.asked;
        if (renderer) {
            // What the session made is SoundKit's renderer.
            EXPECT_TRUE(dynamic_cast<PluginSoundRender*>(renderer.Get()));
            container->ReleasePluginSoundRender(renderer);
        }
    }
    // Releasing a renderer that was never registered changes nothing.
    container->ReleasePluginSoundRender(IPluginSoundRenderRef(QDR::MakeObject<PluginSoundRender>()));
}

// Abort walks the audio renderers while the export thread makes and hands
// back renderers; a renderer made after the abort is aborted as well.
TEST_F(SessionTest, AbortWhileRenderersComeAndGo)
{
    IExporterRef session = MakeSession("WAVE", 0, Kvx::kAudioChannelType_Stereo);
    auto container = QDR::QueryInterfaceRef<IAudioRenderContainer>(session);
    ASSERT_TRUE(container);
    const auto rate = qelmediatypes::FrameRate(48000.0);
    auto make = [&] {
        IPluginSoundRenderRef renderer;
        container->CreatePluginSoundRender(qelmediatypes::kTime_Zero, Kvx::kAudioSampleType_32BitFloat,
                                           Kvx::kAudioChannelType_Stereo, rate, renderer);
        return renderer;
    };
    std::atomic<bool> started{false}, done{false};
    std::thread aborter([&] {
        session->Abort();
        started = true;
        while (!done)
            session->Abort();
    });
    while (!started)
        std::this_thread::yield();
    int made = 0;
    for (int i = 0; i < 300; ++i) {
        IPluginSoundRenderRef a = make(), b = make();
        made += int(bool(a)) + int(bool(b));
        if (a)
            container->ReleasePluginSoundRender(a);
        if (b)
            container->ReleasePluginSoundRender(b);
    }
    done = true;
    aborter.join();
    EXPECT_EQ(made, 600);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Kvx::IAbort>(session)->IsAborted());
    IPluginSoundRenderRef late = make();
    ASSERT_TRUE(late);
    EXPECT_TRUE(dynamic_cast<PluginSoundRender*>(late.Get())->IsAborted());
    container->ReleasePluginSoundRender(late);
}

// The same refusal reaches an exporter through the sequence audio suite as
// 'chan', with no renderer ID; stereo over a renderable that makes no
// renderer is a failure with no renderer ID either (a renderer whose mixer
// cannot start would deliver nothing).
TEST_F(SessionTest, SequenceAudioSuiteAnswersChan)
{
    IExporterRef session = MakeSession("WAVE", 0, Kvx::kAudioChannelType_Stereo);
    session->BeginInstance(WidePathOf("a.wav"), qelmediatypes::kTime_Zero, qelmediatypes::kTime_Zero, {});
    const int32_t id = ExporterIDOf(session);
    ASSERT_NE(id, 0);
    const void* table = nullptr;
    ASSERT_EQ(HoneybellSupport::SDKCallback_GetHBBasicSuite()->AcquireSuite(kSequenceAudioSuiteName,
                                                                            kSequenceAudioSuiteVersion, &table),
              0);
    auto* audio = static_cast<const SequenceAudioSuite*>(table);
    int32_t renderID = -1;
    EXPECT_EQ(audio->MakeAudioRenderer(id, 0, kCwlAudioChannelType_51, 6, 48000.0f, &renderID),
              kSequenceAudioChannelTypeRefused);
    EXPECT_EQ(renderID, 0);
    renderID = -1;
    EXPECT_EQ(audio->MakeAudioRenderer(id, 0, kCwlAudioChannelType_Stereo, 6, 48000.0f, &renderID),
              kSequenceAudioFailure);
    EXPECT_EQ(renderID, 0);
    EXPECT_EQ(audio->ReleaseAudioRenderer(id, renderID), 0);
    HoneybellSupport::SDKCallback_GetHBBasicSuite()->ReleaseSuite(kSequenceAudioSuiteName, kSequenceAudioSuiteVersion);
}
#endif

} // namespace
} // namespace whtest
