// The encoder's test fixture: the fake exporter loaded, a recording
// post-encoder, the UI loop, and scripted export sessions whose targets
// and validation a test sets.
#pragma once

#include "ExporterPlugin.h"
#include "MetadataTestSupport.h"
#include "TestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <tuple>

#include "KLX/KLX.h"
#include "QDR/ObjectImpl.h"
#include "afterjobhost/Module.h"
#include "QDR/ClassFactory.h"
#include "QDR/Exceptions.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "plugloader/Plugin.h"
#include "qelcore/Debug.h"
#include "transcodecore/DevicePreview.h"
#include "transcodecore/Encoder.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/Preset.h"
#include "QVTWrapper/QVTWrapper.h"
#include "transcodecore/XMPHelpers.h"
#include "writerhost/ExporterParams.h"
#include "writerhost/WriterHost.h"

namespace enctest {

using namespace TranscodeCore;
using tctest::U16;
using qelmediatypes::TickTime;

// The parameter is a reference to an array of five chars, so a literal that is not four characters
// plus its terminator fails to compile. The first character lands in the top byte: "WAVE" gives
// 0x57415645.
inline uint32_t FourCC(const char (&s)[5])
{
    // Each char goes through uint8_t first; where char is signed, a value of 0x80 or above would
    // otherwise sign-extend and overwrite the bytes above it.
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// What reaches a listener on the encoder's station, with the thread.
struct Recorder : QDR::Listener {
    // Held by HandleMessage while it writes and by PumpUntilComplete while it polls, so messages
    // may arrive on another thread than the one that pumps.
    std::mutex lock;
    std::vector<float> progress;
    int completions = 0;
    // Describes the latest completion only, since each one overwrites it. The comparison is with
    // the thread that constructed the recorder, so build it on the thread that pumps the loop.
    bool completedOnMainThread = false;
    // The test's own thread pumps the UI loop.
    std::thread::id uiThread = std::this_thread::get_id();
    void HandleMessage(const QDR::Message& m) override
    {
        std::lock_guard<std::mutex> guard(lock);
        if (QDR::UpdateOperationProgressMessage::Matches(m))
            progress.push_back(static_cast<const QDR::UpdateOperationProgressMessage&>(m).GetProgress());
        else if (QDR::OperationCompleteMessage::Matches(m)) {
            // Counted rather than flagged, so a test can tell a duplicate completion from a single
            // one.
            ++completions;
            completedOnMainThread = std::this_thread::get_id() == uiThread;
        }
    }
};

// A post-encoder that records what the encoder hands it.
struct PostEncoderLog {
    std::mutex lock;
    // Holds "files" and "execute" in the order the calls came in, which lets a test check the
    // sequence as well as the calls.
    std::vector<std::string> calls;
    std::vector<UTF16String> files;
    // Execute returns this value as its result; set it before the encode starts.
    uint32_t executeResult = 0;
    bool throwOnFiles = false;
    void Add(const std::string& call)
    {
        std::lock_guard<std::mutex> guard(lock);
        calls.push_back(call);
    }
};
// The post-encoder is made inside the class factory, where a test holds no pointer to it, so both
// sides meet in this one static log. It outlives each test, which is why EncoderTest::SetUp clears
// it.
inline PostEncoderLog& ThePostLog()
{
    static PostEncoderLog log;
    return log;
}
struct RecordingPostEncoder : QDR::ObjectImpl<RecordingPostEncoder, AfterJobHost::IPostEncoder> {
    QDR::InterfaceRef<Kvx::IExporterParamContainer> container =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainer>(kExporterParamContainerClassID);
    // Plain pointers without ownership: a listener has to call RemoveListener before it is
    // destroyed, or Execute dispatches to a dead object.
    std::vector<QDR::Listener*> listeners;
    int32_t GetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>& out) override
    {
        out = container;
        return 0;
    }
    int32_t SetParamContainer(QDR::InterfaceRef<Kvx::IExporterParamContainer>) override { return 0; }
    int32_t ParamChanged(std::u16string) override { return 0; }
    int32_t ButtonClicked(std::u16string) override { return 0; }
    Zq::ChangedParamList* GetChangedParams() override { return nullptr; }
    uint32_t Execute() override
    {
        // Add releases the log's lock before it returns, so the dispatch below runs unlocked and a
        // listener may itself use the log.
        ThePostLog().Add("execute");
        // The commands report their progress back through the listener.
        for (auto* l : listeners)
            l->DispatchMessage(AfterJobHost::OperationProgressMessage(u"step", 0.5f, false));
        return ThePostLog().executeResult;
    }
    int32_t SetOutputFiles(FileList files) override
    {
        // Logged ahead of the throw, so a test sees the attempt even when it fails; in that case
        // the file list keeps its former content.
        ThePostLog().Add("files");
        if (ThePostLog().throwOnFiles)
            throw std::runtime_error("files");
        // Taken only after Add has returned. The mutex is not recursive, so holding it across Add
        // would deadlock.
        std::lock_guard<std::mutex> guard(ThePostLog().lock);
        ThePostLog().files = files;
        return 0;
    }
    int32_t AddListener(QDR::Listener* l) override
    {
        listeners.push_back(l);
        return 0;
    }
    int32_t RemoveListener(QDR::Listener* l) override
    {
        // Drops every entry equal to the pointer, so a listener added twice is gone after one
        // call, and an unknown one changes nothing.
        listeners.erase(std::remove(listeners.begin(), listeners.end(), l), listeners.end());
        return 0;
    }
};
struct RecordingPostEncoderFactory : QDR::ObjectImpl<RecordingPostEncoderFactory, AfterJobHost::IPostEncoderFactory> {
    int32_t CreatePostEncoder(QDR::InterfaceRef<AfterJobHost::IPostEncoder>& out) override
    {
        // Each request makes a new post-encoder with its own container and listeners, yet they all
        // write to the same log.
        out = QDR::MakeObject<RecordingPostEncoder>();
        return 0;
    }
    void GetSelfRef(QDR::InterfaceRef<AfterJobHost::IPostEncoderFactory>& out) override { out = this; }
};
inline void CreateRecordingPostEncoderFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(new RecordingPostEncoderFactory);
}
// Leaves the list as it is, so a class registered with this callback reports no categories.
// EncodeRulesTest uses it for its exporter factory too.
inline void NoPostCategories(std::vector<QDR::GUID>&) {}

// Builds up the engine, the writer host, the UI loop and the loaded exporter for each test, and
// takes them down so that module references go before the factory that loaded them. A derived
// fixture has to call both SetUp and TearDown of this class.
class EncoderTest : public tctest::EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        KLX::SetApplicationType(1);
        ::setenv("FAKEEXPORTER_BYTES", "4000", 1);
        ::setenv("FAKEEXPORTER_CHUNK", "500", 1);
        ::unsetenv("FAKEEXPORTER_RESULT");
        mFilters = std::make_unique<tctest::TestFilterFactoryRegistration>();
        {
            // The inner scope frees the lock before the registrations that follow.
            std::lock_guard<std::mutex> guard(ThePostLog().lock);
            ThePostLog().calls.clear();
            ThePostLog().files.clear();
            ThePostLog().executeResult = 0;
            ThePostLog().throwOnFiles = false;
        }
        // The ID is freed first so that the recording factory takes the place of whichever factory
        // held it.
        QDR::ClassFactory::UnregisterQDRClass(kPostEncoderFactoryClassID);
        QDR::ClassFactory::RegisterQDRClass(kPostEncoderFactoryClassID, "kPostEncoderFactoryClassID",
                                            "PostEncoderFactory", &CreateRecordingPostEncoderFactory,
                                            &NoPostCategories);
        Zq::WriterHost::Initialize();
        mLoop = std::make_unique<QDR::UILoop>();
        mModuleFactory = Zq::CreateExporterModuleFactory();
        // A failed ASSERT returns from this function at once, leaving mModule null. GoogleTest
        // then skips the test body but still runs TearDown, which therefore has to cope with
        // members that were not set.
        ASSERT_GT(LoadExporterPlugin(*mModuleFactory, QVT_FAKE_EXPORTER_PATH), 0);
        // The lookup goes through the loaded modules, so it has to come after the plugin load.
        mModule = Zq::FindExporterModule(FourCC("WAVE"), 0, false);
        ASSERT_TRUE(mModule);
    }
    void TearDown() override
    {
        // The hooks are static state; an empty one replaces whatever a test installed, so that no
        // callback capturing that test's locals survives into the next.
        Encoder::SetXMPStepHookForTesting({});
        SetDevicePreviewMessagingForTesting({});
        QDR::ClassFactory::UnregisterQDRClass(kPostEncoderFactoryClassID);
        // The order matters from here: first this reference, then the module list, then the
        // factory, because the modules depend on the factory staying alive.
        mModule = nullptr;
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        mLoop.reset();
        Zq::WriterHost::Shutdown();
        mFilters.reset();
        EngineTest::TearDown();
    }

    // Makes a ten-frame clip from a text description and puts it in a sequence whose frame has the
    // same size. The defaults yield "width=64", "height=48" and "frames=10", one per line.
    BE::ISequenceRef Source(int32_t width = 64, int32_t height = 48)
    {
        BE::IMasterClipRef clip =
            ClipOf("width=" + std::to_string(width) + "\nheight=" + std::to_string(height) + "\nframes=10\n");
        BE::ISequenceRef sequence = BE::SequenceFactory::CreateSequence(
            u"Source", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, width, height),
            qelmediatypes::kPixelAspectRatio_Square, 0, qelmediatypes::kFrameRate_Audio48000,
            Kvx::kAudioChannelType_Stereo, {}, {}, false);
        // EXPECT rather than ASSERT, because ASSERT returns without a value and would not compile
        // here. The sequence is handed back even if adding the clip failed.
        EXPECT_EQ(AddMasterClipToSequence(clip, sequence), 0);
        return sequence;
    }

    // Pumps the UI loop until the recorder saw a completion.
    void PumpUntilComplete(Recorder& recorder)
    {
        // Gives up after 20000 rounds of at least 1 ms, so about 20 seconds or more, and reports
        // nothing. The caller has to check recorder.completions itself.
        for (int i = 0; i < 20000; ++i) {
            QDR::UILoop::RunUntilIdle();
            {
                // Held for the check alone; keeping it through the sleep would block HandleMessage
                // on other threads.
                std::lock_guard<std::mutex> guard(recorder.lock);
                if (recorder.completions > 0)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more pass, for work that was queued along with the completion or behind it.
        QDR::UILoop::RunUntilIdle();
    }

    // A file that cannot be opened gives an empty vector, the same as an empty file, so check for
    // existence separately where the difference matters.
    std::vector<uint8_t> ReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    std::unique_ptr<tctest::TestFilterFactoryRegistration> mFilters;
    std::unique_ptr<QDR::UILoop> mLoop;
    Zq::IExporterModuleRef mModule;
    // The module list lives as long as the factory that loaded it.
    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
};

// What the scripted sessions were asked.
struct SessionScript {
    // Fill this before the session is created: the constructor makes one parameter group per entry
    // and does not look again, while QueryOutputSettings reads the list afresh on each call.
    std::vector<std::pair<uint32_t, uint32_t>> targets; // width, height per target
    bool validates = true;
    // This and the other counters add up over all sessions of a test, as the script is shared
    // between them.
    int validations = 0;
    int starts = 0;
    uint32_t reserved = 0;
    int begins = 0;
    bool zeroRate = false;
    int paramChanges = 0;
    TickTime beginIn, beginOut;
    // The session's file list; empty: the query fails.
    std::vector<UTF16String> outputFiles;
    // The frame every session holds for its preview.
    QDR::InterfaceRef<QDR::QDRUnknown> previewFrame;
    // Every session made, and the sequence each was made for.
    std::vector<Zq::IExporterRef> sessions;
    // Runs parallel to sessions: entry i is the sequence that was passed when session i was
    // created.
    std::vector<QDR::InterfaceRef<QDR::QDRUnknown>> sequences;
};
// Shared by the test, the factory and the sessions. EncodeRulesTest assigns a fresh script before
// and after each test, which also releases the sessions held in it.
inline SessionScript& TheScript()
{
    static SessionScript script;
    return script;
}

// An export session that answers from the script and never runs.
struct ScriptedSession : QDR::ObjectImpl<ScriptedSession, Zq::IExporter> {
    ContainerRef params = QDR::CreateClassInstanceRef<Kvx::IExporterParamContainer>(kExporterParamContainerClassID);
    // Each session registers a station of its own and gives it back in the destructor, so stations
    // last until the final reference to the session goes.
    QDR::StationID station = QDR::StationRegistry::RegisterUniqueStation();
    Zq::ChangedParamList changed;
    ScriptedSession()
    {
        for (size_t i = 0; i < TheScript().targets.size(); ++i) {
            auto group = Zq::CreateExporterParamOfType(Kvx::IExporterParam::Type_multiGroup);
            // Names the groups by target index: two targets give "T0" and "T1".
            QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(group.Get_NoThrow())
                ->SetIdentifier(u"T" + zereviz::utility::NumberToString(uint32_t(i)));
            params->AddParam(group);
        }
    }
    ~ScriptedSession() override { QDR::StationRegistry::DisposeStation(station); }
    int32_t BeginInstance(const UTF16String&, TickTime in, TickTime out, QDR::InterfaceRef<QDR::QDRUnknown>) override
    {
        // Only the count and the latest range are kept; a second session's BeginInstance
        // overwrites the first one's in and out points.
        ++TheScript().begins;
        TheScript().beginIn = in;
        TheScript().beginOut = out;
        return 0;
    }
    void SetStartTime(TickTime, bool) override {}
    bool IsComplete() override { return false; }
    bool WaitForCompletion(int32_t) override { return false; }
    // Reports success but launches nothing. IsComplete stays false and the callback setters
    // discard what they are given, so no progress or completion ever comes from the session.
    bool Start() override
    {
        ++TheScript().starts;
        return true;
    }
    void Abort() override {}
    void SetPaused(bool) override {}
    bool IsPaused() override { return false; }
    void SetSourceHasVideo(bool) override {}
    void SetSourceHasAudio(bool) override {}
    void SetExportAudio(bool) override {}
    void SetExportVideo(bool) override {}
    void SetRenderOption(bool, uint32_t) override {}
    void SetRenderFlag(bool) override {}
    void SetReserveMetaDataSpace(uint32_t value) override { TheScript().reserved = value; }
    void SetMaximumRenderQuality(bool) override {}
    // Hands out the session's own container, not a copy, so edits made through it show up in
    // GetParamContainer.
    void GenerateDefaultParams(ContainerRef& out) override { out = params; }
    void SetParamContainer(ContainerRef c) override
    {
        // A null container is ignored, which keeps the groups made by the constructor in place.
        if (c)
            params = c;
    }
    void GetParamContainer(ContainerRef& out) override { out = params; }
    int32_t PostProcessParams(bool, bool) override { return 0; }
    void ParamChanged(bool, bool, const UTF16String&, const UTF16String&, bool&, bool&) override
    {
        ++TheScript().paramChanges;
    }
    int32_t ParamButton(bool, bool, const UTF16String&, const UTF16String&, bool&) override { return -1; }
    Zq::ChangedParamList& GetChangedParams() override { return changed; }
    int32_t GenerateSummary(bool, bool, UTF16String&, UTF16String&, UTF16String&) override { return 0; }
    int32_t GetResult() override { return 0; }
    int32_t QueryOutputFileList(std::vector<UTF16String>& files) override
    {
        // On failure the caller's list is left untouched.
        if (TheScript().outputFiles.empty())
            return -1;
        files = TheScript().outputFiles;
        return 0;
    }
    int32_t QueryOutputExtension(UTF16String&) override { return 0; }
    void SetExportInfoText(const UTF16String&) override {}
    void MultiGroupChanged(uint32_t, bool&, bool&) override {}
    void GetSystemPresetParams(ContainerRef&) override {}
    QDR::ImmutableString GetStationName() override { return station; }
    UTF16String GetDescription() override { return {}; }
    void SetRendererQuery(bool) override {}
    int32_t QueryOutputSettings(bool, bool, uint32_t index, uint32_t& width, uint32_t& height,
                                qelmediatypes::FrameRate& rate, qelmediatypes::PixelAspectRatio& par, int32_t& field,
                                double& sampleRate, int32_t&, int32_t& channels, uint32_t&) override
    {
        // With targets {1920, 1080} and {640, 360}, index 1 answers 640 by 360 and index 2 returns
        // -1 without writing to the outputs.
        if (index >= TheScript().targets.size())
            return -1;
        width = TheScript().targets[index].first;
        height = TheScript().targets[index].second;
        // zeroRate changes the frame rate alone; the size and the other values still come back
        // with a success result.
        rate = TheScript().zeroRate ? qelmediatypes::kFrameRate_Zero : qelmediatypes::kFrameRate_VideoNTSC;
        par = qelmediatypes::kPixelAspectRatio_Square;
        field = 0;
        sampleRate = 48000;
        channels = 1;
        return 0;
    }
    int32_t LoadLegacyParamsFromFile(const UTF16String&, bool&, bool&) override { return -1; }
    int32_t CountNativeProfileExtensions(uint32_t&) override { return -1; }
    int32_t GetNativeProfileExtension(uint32_t, UTF16String&) override { return -1; }
    bool ValidateOutputSettings() override
    {
        // Counted before the answer, so refused validations are included.
        ++TheScript().validations;
        return TheScript().validates;
    }
    bool IsRendererQueryPending() override { return false; }
    void GetPreviewFrame(QDR::InterfaceRef<QDR::QDRUnknown>& out) override { out = TheScript().previewFrame; }
    void SetProgressCallback(Zq::ProgressCallback) override {}
    void SetCompletionCallback(Zq::CompletionCallback) override {}
    Zq::IExporterRef GetSelfReference() override { return Zq::IExporterRef(this); }
    bool WantsNoProgressBar() override { return false; }
};

// Stands in for the writer host's exporter factory. CreateExporter is the one way to get a
// session; the other creators return null and the module queries come back empty.
struct ScriptedFactory : QDR::ObjectImpl<ScriptedFactory, Zq::IExporterFactory> {
    void GetExporterModules(Zq::ExporterModuleList& out, bool) override { out.clear(); }
    void GetAudioExporterModules(int32_t, Zq::ExporterModuleList& out, bool) override { out.clear(); }
    void GetStillExporterModules(Zq::ExporterModuleList& out, bool) override { out.clear(); }
    void CreateExporterForChildClip(Zq::IExporterRef& out, QDR::InterfaceRef<BE::IChildClip>,
                                    QDR::InterfaceRef<Zq::IExportSettings>) override
    {
        out = nullptr;
    }
    void CreateExporterForMasterClip(Zq::IExporterRef& out, QDR::InterfaceRef<QDR::QDRUnknown>,
                                     QDR::InterfaceRef<Zq::IExportSettings>) override
    {
        out = nullptr;
    }
    void CreateExporterForSequence(Zq::IExporterRef& out, QDR::InterfaceRef<BE::ISequence>,
                                   QDR::InterfaceRef<Zq::IExportSettings>) override
    {
        out = nullptr;
    }
    void CreateExporterForSources(Zq::IExporterRef& out, QDR::InterfaceRef<BE::IVideoSegmentProvider>,
                                  QDR::InterfaceRef<BE::IAudioGenerator>, QDR::InterfaceRef<QDR::QDRUnknown>,
                                  QDR::InterfaceRef<Zq::IExportSettings>, bool, TickTime, TickTime) override
    {
        out = nullptr;
    }
    void CreateExporter(Zq::IExporterRef& out, QDR::InterfaceRef<BE::IVideoSegmentProvider>,
                        QDR::InterfaceRef<BE::IAudioGenerator>, QDR::InterfaceRef<QDR::QDRUnknown> sequence, uint32_t,
                        uint32_t, ContainerRef, bool, bool) override
    {
        out = QDR::MakeObject<ScriptedSession>();
        // This extra reference keeps the session alive after the encoder lets go of it, so a test
        // can still inspect it until the script is reset.
        TheScript().sessions.push_back(out);
        TheScript().sequences.push_back(sequence);
    }
    void FindModule(Zq::IExporterModuleRef& out, uint32_t, uint32_t, bool) override { out = nullptr; }
    QDR::InterfaceRef<Zq::IExporterFactory> GetSelfReference() override { return this; }
};
inline void CreateScriptedFactory(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(new ScriptedFactory);
}

// Swaps the real exporter factory for the scripted one, so a test can check what the encoder
// decides and asks for without an export running.
class EncodeRulesTest : public EncoderTest {
protected:
    void SetUp() override
    {
        // Has to come first: it initializes WriterHost, which registers its own exporter factory,
        // and that would otherwise displace the scripted one.
        EncoderTest::SetUp();
        TheScript() = SessionScript();
        QDR::ClassFactory::UnregisterQDRClass(kExporterFactoryClassID);
        QDR::ClassFactory::RegisterQDRClass(kExporterFactoryClassID, "kExporterFactoryClassID", "ExporterFactory",
                                            &CreateScriptedFactory, &NoPostCategories);
    }
    void TearDown() override
    {
        // Releases the held sessions while the host is still up, since their destructors dispose
        // of stations.
        TheScript() = SessionScript();
        QDR::ClassFactory::UnregisterQDRClass(kExporterFactoryClassID);
        // The restart leaves the host initialized, as the base TearDown expects when it clears the
        // module list and shuts the host down itself.
        Zq::WriterHost::Shutdown();
        Zq::WriterHost::Initialize(); // registers WriterHost's own factory again
        EncoderTest::TearDown();
    }
    // A movie module with video and audio.
    static Zq::IExporterModuleRef Module(uint32_t classID, uint32_t fileType)
    {
        return mdtest::FakeModule::Make(classID, fileType);
    }
};

} // namespace enctest
