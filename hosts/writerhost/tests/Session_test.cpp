// Exporter modules from the fake exporter, and export sessions that run
// it: the output file, messages, results, pause and abort, renderers.
#include "TestSupport.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <thread>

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
#include "soundkit/PluginSoundRender.h"
#endif
#include "writerhost/Exporter.h"
#include "writerhost/WriterHost.h"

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
    QDR::Result CreateRenderer(QDR::InterfaceRef<SR::IAudioRenderContext>, QDR::InterfaceRef<SR::IAudioRenderer>&) override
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
    QDR::InterfaceRef<BE::IAudioRenderable> GetAudioRenderable() override { return QDR::MakeObject<FakeRenderable>(mType); }
    qelmediatypes::TickTime GetDuration() override { return qelmediatypes::TickTime::SecondsToTime(1.0); }

private:
    Kvx::AudioChannelType mType;
};

class SessionTest : public WriterHostTest {
protected:
    void SetUp() override
    {
        WriterHostTest::SetUp();
        KLX::SetApplicationType(1);
        ::unsetenv("FAKEEXPORTER_RESULT");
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

// One file, three exporters: each a module, named by its index; the third
// had no name and class ID and gets the file's title and "????".
TEST_F(SessionTest, ModulesFromOnePluginFile)
{
    EXPECT_EQ(mLoadResults, (std::vector<uint32_t>{1, 1, 2}));
    EXPECT_EQ(mDisplayNames, (std::vector<UTF16String>{u"Exporter 0", u"Exporter 1", u"Exporter 2"}));
    const auto& list = GetExporterModuleList();
    ASSERT_EQ(list.size(), 3u);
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

// Export results map to session results; the result is stored before the
// completion is signalled.
TEST_F(SessionTest, ResultMapping)
{
    struct Case {
        int exportResult;
        int32_t session;
    };
    const Case cases[] = {{0, 0},           {1, int32_t(0xA00F0007)}, {4, int32_t(0xA0070209)},
                          {10, int32_t(0xA007020C)}, {12, int32_t(0xA0070211)}, {21, int32_t(0x20070214)},
                          {22, int32_t(0x20070215)}, {28, int32_t(0xA0070219)}, {99, int32_t(0xA0070208)}};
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
    // The exporter ID is the session's callback ID.
    int32_t id = 0;
    for (int32_t candidate = 1; candidate < 100000 && !id; ++candidate) {
        auto ref = GetRefFromCallbackInstanceID(candidate);
        if (ref && QDR::IsSameObject(ref.Get_NoThrow(), session.Get_NoThrow()))
            id = candidate;
    }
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
    EXPECT_LT(ReadBytes("pause.wav").size(), 100000u);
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

#if WRITERHOST_HAVE_SOUNDKIT
// SoundKit's renderer is made by class ID; 5.1 asked of a stereo source is
// refused with 0xA0070130, stereo and the unchecked 16-channel type are made.
TEST_F(SessionTest, SampleRendererChecksChannels)
{
    IExporterRef session = MakeSession("WAVE", 0, Kvx::kAudioChannelType_Stereo);
    auto container = QDR::QueryInterfaceRef<IAudioRenderContainer>(session);
    ASSERT_TRUE(container);
    const auto rate = qelmediatypes::FrameRate(48000.0);
    IPluginSoundRenderRef renderer;
    EXPECT_EQ(container->CreatePluginSoundRender(qelmediatypes::kTime_Zero, Kvx::kAudioSampleType_32BitFloat,
                                                 Kvx::kAudioChannelType_51, rate, renderer),
              int32_t(0xA0070130));
    EXPECT_FALSE(renderer);
    if (!QDR::CreateClassInstanceRef(kPluginSoundRenderClassID))
        GTEST_SKIP() << "SoundKit's renderer class is registered only when an audio driver starts";
    EXPECT_EQ(container->CreatePluginSoundRender(qelmediatypes::kTime_Zero, Kvx::kAudioSampleType_32BitFloat,
                                                 Kvx::kAudioChannelType_Stereo, rate, renderer),
              0);
    ASSERT_TRUE(renderer);
    container->ReleasePluginSoundRender(renderer);
}
#endif

} // namespace
} // namespace whtest
