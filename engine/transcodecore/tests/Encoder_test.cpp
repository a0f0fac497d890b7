// The encoder end to end: a test-importer clip encoded through WriterHost's
// fake exporter to a real file, with progress, completion and the
// after-encode step; and the encoder's own rules with small doubles.
#include "EncoderTestSupport.h"

#include <chrono>
#include <thread>

#include "TestConnector.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Identity.h"
#include "transcodecore/relaytalk/Stream.h"

#include "qelcore/Config.h"
#include "qelcore/FileSupport.h"

using namespace enctest;

namespace {

using namespace TranscodeCore;
using tctest::U16;
using qelmediatypes::TickTime;

// One clip to one WAVE file: the fake's bytes, progress in order, one
// completion on the UI thread, and the export's result.
TEST_F(EncoderTest, EncodesOneSourceToAFile)
{
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    ASSERT_TRUE(encoder);
    Recorder recorder;
    encoder->AddListener(&recorder);
    const std::string path = mDir.File("out.wav");
    // An invalid in time and a zero out time ask Encode to work out the range itself. It writes
    // the resolved times back into these two variables, so the checks further down read the answer
    // and no longer the request.
    TickTime in = qelmediatypes::kTime_Invalid, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(U16(path), in, out), 0);
    auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
    // These tests see four state values: 3 after an Encode that started, 2 after TogglePause, 1
    // after Abort, and 0 after completion or after a refused start. The 3 is checked before the
    // pump and the 0 after it.
    EXPECT_EQ(impl->GetState(), 3);
    EXPECT_EQ(in, qelmediatypes::kTime_Zero);
    EXPECT_GT(out, qelmediatypes::kTime_Zero);
    PumpUntilComplete(recorder);
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_TRUE(recorder.completedOnMainThread);
    EXPECT_EQ(encoder->GetResult(), 0);
    EXPECT_EQ(impl->GetState(), 0);
    // Comparing the whole vector fixes both the order and the count: the output files are handed
    // over before the commands run, and a second hand-over or a second run would fail here too.
    EXPECT_EQ(ThePostLog().calls, (std::vector<std::string>{"files", "execute"}));
    EXPECT_EQ(ThePostLog().files, (std::vector<UTF16String>{U16(path)}));
    const auto bytes = ReadBytes(path);
    ASSERT_EQ(bytes.size(), 4000u);
    // The expected content is a counter that wraps at 256: byte 255 is 255, byte 256 is 0 again,
    // and the last one, byte 3999, is 3999 - 15 * 256 = 159. A lost or repeated block of any other
    // length than a multiple of 256 therefore shows up at its first wrong index.
    for (size_t i = 0; i < bytes.size(); ++i)
        ASSERT_EQ(bytes[i], uint8_t(i & 0xFF)) << i;
    // An empty vector counts as sorted, so without this check the next line would pass when no
    // progress came at all. Equal neighbours are accepted there; only a step backwards fails.
    ASSERT_FALSE(recorder.progress.empty());
    EXPECT_TRUE(std::is_sorted(recorder.progress.begin(), recorder.progress.end()));
    TickTime workIn, workOut;
    encoder->GetWorkArea(workIn, workOut);
    // The work area must hold the resolved range that Encode wrote back, not the invalid and zero
    // times it was given.
    EXPECT_EQ(workIn, in);
    EXPECT_EQ(workOut, out);
    // The recorder is declared after the encoder and so is destroyed before it. Taking it off the
    // list here means the encoder is never left with a listener that is already gone.
    encoder->RemoveListener(&recorder);
}

// The progress handler passes an out-of-range value on unclamped to
// listeners and clamped to a registered callback.
TEST_F(EncoderTest, ProgressOutsideTheRange)
{
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
    Recorder recorder;
    encoder->AddListener(&recorder);
    // The handler is called directly and no export runs, so the two vectors hold exactly the
    // values passed here and can be compared as a whole.
    impl->HandleProgress(1.25f);
    impl->HandleProgress(-0.1f);
    EXPECT_EQ(recorder.progress, (std::vector<float>{1.25f, -0.1f}));
    std::vector<float> got;
    // From here on the callback takes the place of the listeners: the three values below reach
    // only the callback, which is why the recorder is still at 2 entries at the end.
    encoder->SetProgressCallback([&](float p) { got.push_back(p); });
    impl->HandleProgress(1.25f);
    impl->HandleProgress(-0.1f);
    impl->HandleProgress(0.5f);
    // 1.25 is cut to 1.0 and -0.1 is raised to 0.0, while 0.5 lies inside the range and passes
    // through unchanged.
    EXPECT_EQ(got, (std::vector<float>{1.0f, 0.0f, 0.5f}));
    EXPECT_EQ(recorder.progress.size(), 2u);
    encoder->RemoveListener(&recorder);
}

// An exception inside the XMP step still ends with one completion; an
// aborted job writes no XMP and still completes once.
TEST_F(EncoderTest, CompletionArrivesAfterAFailingStepAndAfterAbort)
{
    // One row per way the job can go. The last member is the expected number of calls to the XMP
    // step, where a call that throws still counts because the hook counts before it throws.
    struct Case {
        const char* what;
        bool abort;
        bool throwInXMP;
        int xmpCalls;
    };
    for (const Case c :
         {Case{"throwing XMP step", false, true, 1}, Case{"aborted", true, false, 0}, Case{"plain", false, false, 1}}) {
        int xmpCalls = 0;
        // The hook is set on the class and not on one encoder, so each round installs its own
        // before encoding. It captures this round's counter and row by reference.
        Encoder::SetXMPStepHookForTesting([&] {
            ++xmpCalls;
            if (c.throwInXMP)
                throw std::runtime_error("xmp");
        });
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
        Recorder recorder;
        encoder->AddListener(&recorder);
        TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
        // The case name is part of the file name, so each round writes a file of its own and
        // cannot be helped by the output of the round before.
        ASSERT_EQ(encoder->Encode(U16(mDir.File(std::string(c.what) + ".wav")), in, out), 0) << c.what;
        if (c.abort)
            encoder->Abort();
        PumpUntilComplete(recorder);
        EXPECT_EQ(recorder.completions, 1) << c.what;
        // The counter can be read once the pump has seen the completion, because the XMP step
        // comes before the completion in the job.
        EXPECT_EQ(xmpCalls, c.xmpCalls) << c.what;
        EXPECT_EQ(static_cast<Encoder*>(encoder.Get_NoThrow())->GetState(), 0) << c.what;
        encoder->RemoveListener(&recorder);
    }
}

// With a completion executor the after-encode step runs on its thread and
// the completion still reaches listeners on the UI thread.
TEST_F(EncoderTest, CompletionExecutor)
{
    // Starts one real thread per call. The destructor has to join them all, since destroying a
    // std::thread that is still joinable ends the process through std::terminate. Delay and
    // priority are ignored.
    struct ThreadExecutor : zereviz::threads::AsyncExecutor {
        std::vector<std::thread> threads;
        std::atomic<int> calls{0};
        ~ThreadExecutor() override
        {
            for (auto& t : threads)
                t.join();
        }
        bool CallAsync(zereviz::threads::Function call, int) override
        {
            ++calls;
            threads.emplace_back(std::move(call));
            return true;
        }
        bool CallAsyncDelayed(zereviz::threads::Function call, uint32_t, int) override { return CallAsync(call, 0); }
        UTF16String GetName() const override { return u"test"; }
        size_t GetThreadLimit() const override { return 1; }
        bool WaitUntilIdle(std::chrono::milliseconds) override { return true; }
        void CancelPendingCalls() override {}
    };
    auto executor = std::make_shared<ThreadExecutor>();
    // Starts as true so that the check below also fails when the hook never runs: only a run on
    // another thread can turn it to false.
    std::atomic<bool> xmpOnMain{true};
    const auto testThread = std::this_thread::get_id();
    Encoder::SetXMPStepHookForTesting([&] { xmpOnMain = std::this_thread::get_id() == testThread; });
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    // The executor is set before Encode, so it is in place by the time the export ends and the
    // after-encode step needs a thread.
    encoder->SetCompletionExecutor(executor);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(U16(mDir.File("exec.wav")), in, out), 0);
    PumpUntilComplete(recorder);
    // The whole after-encode step is handed over as one call. A second call would mean that the
    // step was split up or run twice.
    EXPECT_EQ(executor->calls.load(), 1);
    EXPECT_FALSE(xmpOnMain.load());
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_TRUE(recorder.completedOnMainThread);
    encoder->RemoveListener(&recorder);
    // The encoder is released before the test gives up its own share of the executor. That share
    // keeps the executor alive until the reset, so its destructor, which waits for the threads,
    // cannot run before the encoder reference here is gone.
    encoder = nullptr;
    executor.reset();
}

// The completion job lets go of the encoder before the completion is
// posted: a worker that destroys its finished job late never holds the last
// reference after the listeners dropped theirs.
TEST_F(EncoderTest, CompletionJobLetsGoOfTheEncoderBeforeTheCompletionIsPosted)
{
    // Runs each job at once and keeps it, as a worker not yet past its job.
    struct KeepingExecutor : zereviz::threads::AsyncExecutor {
        // Finished jobs stay here with everything they captured. A job that still held an encoder
        // reference after running would therefore keep the encoder alive.
        std::vector<zereviz::threads::Function> kept;
        bool CallAsync(zereviz::threads::Function call, int) override
        {
            // The job is run before it is moved into the vector; after the move the parameter
            // could no longer be relied on to hold it.
            call();
            kept.push_back(std::move(call));
            return true;
        }
        bool CallAsyncDelayed(zereviz::threads::Function call, uint32_t, int) override { return CallAsync(call, 0); }
        UTF16String GetName() const override { return u"keeping"; }
        size_t GetThreadLimit() const override { return 1; }
        bool WaitUntilIdle(std::chrono::milliseconds) override { return true; }
        void CancelPendingCalls() override {}
    };
    auto executor = std::make_shared<KeepingExecutor>();
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    encoder->SetCompletionExecutor(executor);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(U16(mDir.File("kept.wav")), in, out), 0);
    PumpUntilComplete(recorder);
    ASSERT_EQ(recorder.completions, 1);
    // Shows that the job object still exists at this point. Without it the expiry check below
    // would prove nothing about what the job captured.
    ASSERT_EQ(executor->kept.size(), 1u);
    // The weak reference has to be taken while the encoder is still alive. It does not count as an
    // owner, so it can tell afterwards whether any strong reference was left.
    const QDR::WeakReference weak = static_cast<Encoder*>(encoder.Get_NoThrow())->GetWeakReference();
    encoder->RemoveListener(&recorder);
    encoder = nullptr;
    EXPECT_TRUE(weak.Expired()); // freed by the listener's release, here
    // The jobs are dropped only after the expiry check. Clearing them earlier would also release
    // any reference they still held and hide the very case this test is for.
    executor->kept.clear();
}

// Initialize: an empty path becomes the temporary folder's OutputFile with
// the module's extension; a still exporter with an empty range starts,
// a movie exporter refuses it.
TEST_F(EncoderTest, OutputPathAndRangeRules)
{
    uint32_t flags = 0;
    const UTF16String caller;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, caller, flags);
    EXPECT_EQ(static_cast<Encoder*>(encoder.Get_NoThrow())->GetOutputPath(),
              QDR::PathUtils::GetTempDirectory() + u"OutputFile.wav");
    // Equal times of 0.1 seconds give an empty range. Two zeros would not do, because a zero out
    // time is read as the end of the output.
    TickTime in = TickTime::SecondsToTime(0.1), out = TickTime::SecondsToTime(0.1);
    EXPECT_EQ(encoder->Encode(U16(mDir.File("empty.wav")), in, out), kResultEmptyRange);
    // The refusal leaves the encoder idle: the state is 0 and not 3, so no completion is to be
    // waited for.
    EXPECT_EQ(static_cast<Encoder*>(encoder.Get_NoThrow())->GetState(), 0);

    auto stills = Zq::FindExporterModule(FourCC("STIL"), 0, false);
    ASSERT_TRUE(stills);
    ASSERT_TRUE(stills->SingleFrame());
    IEncoderRef still = CreateEncoder(Source(), {}, stills, {}, flags);
    Recorder recorder;
    still->AddListener(&recorder);
    in = out = TickTime::SecondsToTime(0.1);
    // Both times are set again just before this call because Encode writes to them. The same empty
    // range that was refused above is accepted here, since the module writes a single frame.
    EXPECT_EQ(still->Encode(U16(mDir.File("frame.stl")), in, out), 0);
    PumpUntilComplete(recorder);
    EXPECT_EQ(recorder.completions, 1);
    still->RemoveListener(&recorder);
}

// Interface answers, audio and video without a module, and the state
// changes of pause and abort.
TEST_F(EncoderTest, InterfaceAndStates)
{
    // Built directly and not by CreateEncoder, so this encoder has no module. Questions about
    // audio and video then answer yes, while the audio-only question needs the module and throws.
    QDR::InterfaceRef<IEncoder> bare(static_cast<IEncoder*>(new Encoder));
    EXPECT_TRUE(bare->DoesAudio());
    EXPECT_TRUE(bare->DoesVideo());
    EXPECT_THROW(bare->DoesNotSupportAudioOnly(), QDR::NullInterfaceException);
    void* out = nullptr;
    // An interface ID that the encoder does not know gives an error code and a null pointer. The
    // code has its top bit set, so it is negative as an int32_t and has to be converted for the
    // comparison.
    EXPECT_EQ(bare->QueryInterface(QDR::IID{1, 2, 3, {}}, &out), int32_t(0xA00A0001));
    EXPECT_EQ(out, nullptr);
    auto filters = QDR::QueryInterfaceRef<IStandardFilters>(bare.Get_NoThrow());
    ASSERT_TRUE(filters);
    // Going to another interface and back must give the very same IEncoder pointer, which shows
    // that both interfaces belong to one object with one reference count.
    auto back = QDR::QueryInterfaceRef<IEncoder>(filters.Get_NoThrow());
    EXPECT_EQ(back.Get_NoThrow(), bare.Get_NoThrow());
    // All three strong references, back, filters and bare, must be gone before the weak one can
    // expire. The one that Upgrade returns is a temporary and is released at the end of its own
    // statement.
    back = nullptr;
    auto weak = QDR::MakeWeakReference(bare.Get_NoThrow());
    EXPECT_TRUE(weak.Upgrade());
    filters = nullptr;
    bare = nullptr;
    EXPECT_TRUE(weak.Expired());

    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out2 = qelmediatypes::kTime_Zero;
    ::setenv("FAKEEXPORTER_BYTES", "400000", 1);
    // The 400000 bytes set just above, against the 4000 of the plain exports, give the exporter
    // more to write while the calls below pause, resume and abort it.
    ASSERT_EQ(encoder->Encode(U16(mDir.File("pause.wav")), in, out2), 0);
    auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
    // The same call pauses and resumes: 3 becomes 2, and the second call makes it 3 again. The
    // states are read without pumping in between, so the change must happen inside the call
    // itself.
    encoder->TogglePause();
    EXPECT_EQ(impl->GetState(), 2);
    encoder->TogglePause();
    EXPECT_EQ(impl->GetState(), 3);
    encoder->Abort();
    // Abort only marks the job as ending, with state 1. The completion still has to arrive through
    // the pump, and it must come exactly once.
    EXPECT_EQ(impl->GetState(), 1);
    PumpUntilComplete(recorder);
    EXPECT_EQ(recorder.completions, 1);
    encoder->RemoveListener(&recorder);
}

// Without a module, or without a post-encoder factory, nothing is made.
TEST_F(EncoderTest, FactoryRefusesAnEmptyModule)
{
    uint32_t flags = 0;
    // The module is missing here while the post-encoder factory is still registered; below it is
    // the other way round. Each throw thus has a single cause.
    EXPECT_THROW(CreateEncoder(Source(), {}, {}, u"x.wav", flags), QDR::NullInterfaceException);
    QDR::ClassFactory::UnregisterQDRClass(kPostEncoderFactoryClassID);
    EXPECT_THROW(CreateEncoder(Source(), {}, mModule, u"x.wav", flags), QDR::NullInterfaceException);
}

} // namespace

namespace {

using namespace TranscodeCore;

// The table's names by module; an unknown module is named by its key.
TEST_F(EncoderTest, FormatNamesAndErrorKinds)
{
    QDR::InterfaceRef<IEncoder> ref(static_cast<IEncoder*>(new Encoder));
    auto* encoder = static_cast<Encoder*>(ref.Get_NoThrow());
    // The count is fixed so that an entry added to or lost from the table is noticed. The loop
    // below would accept both, as it checks only the entries it finds.
    EXPECT_EQ(FormatNameTable().size(), 30u);
    for (const auto& [key, name] : FormatNameTable()) {
        // A key is eight hex digits of file type, one separator and eight hex digits of class ID,
        // so the second part starts at index 9. For example "61626364_51565420" gives file type
        // 0x61626364 and class ID 0x51565420. FakeModule::Make takes them in the opposite order,
        // class ID first.
        const uint32_t fileType = uint32_t(std::stoul(zereviz::utility::UTF16to8(key.substr(0, 8)), nullptr, 16));
        const uint32_t classID = uint32_t(std::stoul(zereviz::utility::UTF16to8(key.substr(9)), nullptr, 16));
        EXPECT_EQ(encoder->GetFormatName(mdtest::FakeModule::Make(classID, fileType)), name);
    }
    EXPECT_EQ(encoder->GetFormatName(mdtest::FakeModule::Make(FourCC("P2MX"), FourCC("MXF "))), "Filmato P2");
    // No entry matches, so the key itself comes back: "abcd" is 61 62 63 64 in ASCII and "QVT " is
    // 51 56 54 20, with the file type in front.
    EXPECT_EQ(encoder->GetFormatName(mdtest::FakeModule::Make(FourCC("QVT "), FourCC("abcd"))), "61626364_51565420");
    EXPECT_THROW(encoder->GetFormatName({}), QDR::NullInterfaceException);

    // The codes are kept unsigned because those starting with 0xA do not fit a positive int32_t;
    // they are converted at the call.
    struct Kind {
        uint32_t code;
        const char16_t* kind;
    };
    // The whole code decides, not just its low half: 0xA0070214 and 0x20070214 differ in the top
    // bit alone, yet the first is "Unknown" and the second "SDKWarning". Zero, the success code,
    // has no kind of its own either.
    for (const Kind k : {Kind{0xA0070209, u"DiskFull"}, Kind{0xA0070213, u"SDKErr"}, Kind{0xA0070214, u"Unknown"},
                         Kind{0xA0070215, u"Unknown"}, Kind{0xA0070216, u"Unknown"},
                         Kind{0xA0070217, u"ExceedsMaxFormatDuration"}, Kind{0xA0070218, u"IncompatibleVidCodec"},
                         Kind{0x20070214, u"SDKWarning"}, Kind{0x20070215, u"SDKInfo"}, Kind{0, u"Unknown"}}) {
        UTF16String kind;
        Encoder::GetErrorKind(int32_t(k.code), kind);
        EXPECT_EQ(kind, k.kind) << std::hex << k.code;
    }
}

// A usage-log service that records every entry of every group.
struct RecordingLog : QDR::ObjectImpl<RecordingLog, IUsageDataLog> {
    // The position in this vector is the group handle that callers get. It grows in step with
    // groupNames, so one index fits both.
    std::vector<std::vector<std::pair<std::string, std::string>>> groups;
    std::vector<std::string> groupNames;
    void Reserved4() override {}
    void Reserved5() override {}
    void Reserved6() override {}
    void Reserved7() override {}
    void Reserved8() override {}
    // The new group's index is its handle: the first group gets 0, the second 1. The three names
    // are joined with slashes so that a test can compare them as one string.
    void OpenGroup(const std::string& c, const std::string& t, const std::string& n, int32_t* group) override
    {
        groupNames.push_back(c + "/" + t + "/" + n);
        groups.emplace_back();
        *group = int32_t(groups.size() - 1);
    }
    // at() throws for a handle that OpenGroup never gave out. That includes a negative one, which
    // becomes a huge number when converted to size_t.
    void AddEntry(int32_t group, const std::string& key, const std::string& value) override
    {
        groups.at(size_t(group)).emplace_back(key, value);
    }
};
// The service is created through a plain function pointer that can carry no state, so the log it
// hands out lives in this shared slot. A test puts a new log in before it registers the service
// and empties the slot afterwards.
QDR::InterfaceRef<RecordingLog>& TheLog()
{
    static QDR::InterfaceRef<RecordingLog> log;
    return log;
}
// Each creation makes a new service, but all of them return the log that is in the shared slot at
// the time of the call.
struct RecordingService : QDR::ObjectImpl<RecordingService, IUsageLogService> {
    QDR::InterfaceRef<IUsageDataLog> GetDataLog() override { return QDR::InterfaceRef<IUsageDataLog>(TheLog().Get()); }
};
void CreateRecordingService(QDR::InterfaceRef<QDR::QDRUnknown>& out)
{
    out = QDR::InterfaceRef<QDR::QDRUnknown>(new RecordingService);
}
void NoCategories(std::vector<QDR::GUID>&) {}

// The entries in order; no preset is "Custom", an audio-only output
// "Audio Export"; every record a new ID; a failure names its kind.
TEST_F(EncoderTest, EndOfJobRecord)
{
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    // Without a service nothing is recorded and nothing raises.
    encoder->WriteJobReport(u"QVT", u"tstclip");

    // The slot is filled before the service is registered, so there is no moment at which a
    // service could be created without a log behind it.
    TheLog() = QDR::MakeObject<RecordingLog>();
    ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(kUsageLogClassID, "kUsageLogClassID", "UsageLog",
                                                  &CreateRecordingService, &NoCategories),
              0);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(U16(mDir.File("report.wav")), in, out), 0);
    PumpUntilComplete(recorder);
    encoder->RemoveListener(&recorder);
    // Two records are written for one finished job, which lets the test compare their IDs below.
    encoder->WriteJobReport(u"QVT", u"tstclip");
    encoder->WriteJobReport(u"QVT", u"tstclip");
    QDR::ClassFactory::UnregisterQDRClass(kUsageLogClassID);
    // The local reference keeps the log alive while the shared slot is emptied. This is done
    // before the first ASSERT, which returns from the test on failure and would otherwise leave
    // the log behind for the next test.
    auto log = TheLog();
    TheLog() = nullptr;

    // Only the two explicit calls above count. The call made before the service existed left
    // nothing, and neither the encode nor its completion wrote a record by itself.
    ASSERT_EQ(log->groups.size(), 2u);
    EXPECT_EQ(log->groupNames[0], "Data/Encode/EncodeJob");
    const auto& e = log->groups[0];
    std::vector<std::string> keys;
    for (const auto& [k, v] : e)
        keys.push_back(k);
    // The checks below pick their values by position, so this list is also their key: e[3] is
    // FrameSize, e[5] is ID and e[8] is Encoding.
    EXPECT_EQ(keys, (std::vector<std::string>{"ClientName", "ExportModule", "PresetName", "FrameSize", "FrameRate",
                                              "ID", "OutputExtension", "InputFileType", "Encoding"}));
    EXPECT_EQ(e[0].second, "QVT");
    EXPECT_EQ(e[1].second, "Windows Waveform");
    EXPECT_EQ(e[2].second, "Custom");
    // An output without video has no frame size or rate, so the FrameSize entry holds the text
    // "Audio Export" and the FrameRate entry "NA". Both entries are still written, which keeps the
    // positions of the later ones.
    EXPECT_EQ(e[3].second, "Audio Export");
    EXPECT_EQ(e[4].second, "NA");
    EXPECT_EQ(e[6].second, ".wav");
    EXPECT_EQ(e[7].second, "tstclip");
    EXPECT_EQ(e[8].second, "Success");
    // Everything else about the two records may be the same, but their IDs must differ, and the
    // next line requires the ID to be readable as a GUID.
    EXPECT_NE(e[5].second, log->groups[1][5].second);
    EXPECT_TRUE(QDR::GUID::Parse(e[5].second).has_value());
}

} // namespace

namespace {

using namespace TranscodeCore;

// Adds the encoder factory's class registration around the base fixture: it is registered after
// the base set-up and removed before the base tear-down, so the base's surroundings are there for
// as long as the class is registered.
class EncoderFactoryTest : public EncoderTest {
protected:
    void SetUp() override
    {
        EncoderTest::SetUp();
        QDR::ClassFactory::RegisterQDRClass(kEncoderFactoryClassID, "kEncoderFactoryClassID", "EncoderFactory",
                                            &CreateEncoderFactoryInstance, &NoCategories);
    }
    void TearDown() override
    {
        QDR::ClassFactory::UnregisterQDRClass(kEncoderFactoryClassID);
        EncoderTest::TearDown();
    }
    // Asks the class factory anew on each call and keeps nothing. As long as somebody holds a
    // reference the same object comes back; after the last release the next call builds another.
    // Being static, it can be called from the worker threads below without the fixture object.
    static IEncoderFactoryRef Factory() { return QDR::CreateClassInstanceRef<IEncoderFactory>(kEncoderFactoryClassID); }
};

// Through the class factory: the module list, the lookup, an encoder that
// writes its file, and a fresh object after the last release.
TEST_F(EncoderFactoryTest, ModulesLookupAndEncoding)
{
    IEncoderFactoryRef factory = Factory();
    ASSERT_TRUE(factory);
    EXPECT_EQ(factory->GetExporterModules().size(), Zq::GetExporterModuleList().size());
    const uint32_t wave = FourCC("WAVE"), unknown = FourCC("????");
    // The file type goes first and the class ID second. With the same two codes swapped, the next
    // lookup finds nothing.
    EXPECT_EQ(factory->FindExporterModule(wave, unknown), mModule);
    EXPECT_FALSE(factory->FindExporterModule(unknown, wave));

    uint32_t flags = 0;
    IEncoderRef encoder = factory->CreateEncoder(Source(), {}, mModule, {}, flags);
    ASSERT_TRUE(encoder);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(U16(mDir.File("factory.wav")), in, out), 0);
    PumpUntilComplete(recorder);
    EXPECT_EQ(recorder.completions, 1);
    EXPECT_EQ(ReadBytes(mDir.File("factory.wav")).size(), 4000u);
    encoder->RemoveListener(&recorder);
    EXPECT_THROW(factory->CreateEncoder(Source(), {}, {}, {}, flags), QDR::NullInterfaceException);
    IPresetRef preset = CreatePreset();
    // A new preset without any settings makes this call throw. Once file type and class ID are set
    // below, the same call returns normally but with a negative answer.
    EXPECT_THROW(factory->PrepareExportForPreset(Source(), preset), QDR::NullInterfaceException);
    auto setters = QDR::QueryInterfaceRef<IPresetClass>(preset.Get_NoThrow());
    ASSERT_TRUE(setters);
    setters->SetExporterFileType(wave);
    setters->SetExporterClassID(unknown);
    EXPECT_FALSE(factory->PrepareExportForPreset(Source(), preset));

    // A module loaded after the last release is in the next object's list.
    const size_t before = factory->GetExporterModules().size();
    factory = nullptr;
    // The encoder made by this factory is still alive here, so it evidently holds no reference to
    // the factory: dropping the test's own reference is enough to destroy it.
    EXPECT_FALSE(IsEncoderFactoryBuilt());
    Zq::ClearExporterModuleList();
    // The factory here is a temporary that lives to the end of this statement, which is why
    // nothing is built any more on the next line. Its list is empty because the module list was
    // cleared before it was built.
    EXPECT_EQ(Factory()->GetExporterModules().size(), 0u);
    EXPECT_FALSE(IsEncoderFactoryBuilt());
    // Guards against an empty start: had the first list been empty too, the 0 above would say
    // nothing about a new list.
    EXPECT_GT(before, 0u);
}

// Many threads creating and releasing: one object at a time, destroyed by
// the last release.
TEST_F(EncoderFactoryTest, SharedInstanceAcrossThreads)
{
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    // Held for the whole first round, so the object cannot be destroyed while the threads run. All
    // 8 * 1250 = 10000 calls must return this pointer, and its address cannot be reused by another
    // object meanwhile.
    IEncoderFactoryRef held = Factory();
    threads.reserve(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1250; ++i) {
                IEncoderFactoryRef f = Factory();
                if (f.Get_NoThrow() != held.Get_NoThrow())
                    ++mismatches;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
    held = nullptr;
    EXPECT_FALSE(IsEncoderFactoryBuilt());

    // The joined threads are still in the vector. Left there, the second join loop would reach
    // them again, and joining a thread that is no longer joinable throws.
    threads.clear();
    // In this round nobody holds a reference throughout, so the object may be built and destroyed
    // many times while the threads compete. Its address may change each time, so the check is only
    // that no call comes back empty.
    std::atomic<int> empties{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 1250; ++i)
                if (!Factory())
                    ++empties;
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(empties.load(), 0);
    EXPECT_FALSE(IsEncoderFactoryBuilt());
}

// The two plug-in-cache exports reach the wrapper library.
TEST(EncoderFactoryNames, PluginCacheExports)
{
    // The counter belongs to the whole process and may already have been raised by other tests, so
    // it is compared with its earlier value and not with 1.
    const uint32_t clears = QVTWrapper::GetPluginCacheClearCount();
    ClearQVTPluginCache();
    EXPECT_EQ(QVTWrapper::GetPluginCacheClearCount(), clears + 1);
    SetPluginCacheKey(u"Key 1");
    EXPECT_EQ(QVTWrapper::GetPluginCacheKey(), u"Key 1");
    // Starts with one entry on purpose: that the vector is empty afterwards shows that the call
    // replaces the content and does not merely leave it alone.
    std::vector<Zq::QVTExportModuleInfo> writers(1);
    QVTWrapper::GetWriterList(writers);
    EXPECT_TRUE(writers.empty());
}

TEST(EncoderFactoryNames, SettingsFileFormatNames)
{
    struct Case {
        const char16_t* in;
        const char16_t* out;
    };
    // Names are matched as a whole: "QuickTime Movie" is replaced, but plain "QuickTime", which it
    // contains, stays as it is. A name that needs no update, such as "MPEG2", comes back
    // unchanged.
    for (const Case c : {Case{u"Tollan Glimmer Video 8", u"FLV | F4V"}, Case{u"FLV | F4V (H.264)", u"FLV | F4V"},
                         Case{u"QuickTime Movie", u"Cliprecap QuickTime"}, Case{u"QuickTime", u"QuickTime"},
                         Case{u"Windows Media Video", u"Cliprecap Windows Media"}, Case{u"MPEG2", u"MPEG2"}})
        EXPECT_EQ(UpdateFormatName(c.in), c.out);
}

} // namespace

namespace {

using namespace TranscodeCore;

// Messaging calls of the device-preview request, scripted.
struct ScriptedMessaging : IDevicePreviewMessaging {
    bool installed = true;
    bool launchSucceeds = true;
    // With 0 the application is running from the start. With a positive number it runs only once
    // it has been launched and that many waits have passed.
    int runningAfterWaits = 0; // -1: never
    bool launched = false;
    int waits = 0;
    std::vector<DevicePreviewMessage> sent;
    int notified = 0;
    std::shared_ptr<void> CreateEndpoint(const UTF16String&) override { return std::make_shared<int>(1); }
    bool IsInstalled(const UTF16String& s) override { return installed && s == u"gadgetry-3.0"; }
    bool IsRunning(const UTF16String&) override
    {
        // With a value of 3 this is false until Launch was called and Wait has run three times.
        // With -1 neither side can ever be true, so the caller has to give up by itself.
        return runningAfterWaits == 0 || (launched && runningAfterWaits > 0 && waits >= runningAfterWaits);
    }
    bool Launch(const UTF16String&, const std::string&) override
    {
        // Set even when the launch is scripted to fail, because it records that a launch was tried
        // and not that it worked.
        launched = true;
        return launchSucceeds;
    }
    bool Send(void* endpoint, const DevicePreviewMessage& m) override
    {
        sent.push_back(m);
        return endpoint != nullptr;
    }
    void NotifyTarget(const UTF16String&) override { ++notified; }
    // Counts and returns at once, so a case with six waits of 1000 ms takes no real time. The
    // length of each wait is checked here.
    void Wait(uint32_t ms) override
    {
        EXPECT_EQ(ms, 1000u);
        ++waits;
    }
};

TEST(DevicePreviewTest, Request)
{
    struct Case {
        const char* what;
        bool installed;
        bool launchSucceeds;
        int runningAfterWaits;
        int32_t result;
        bool launched;
        int waits;
        size_t sent;
    };
    // The result is 0 when the message was sent, -1 when the application is not installed and -2
    // when it does not come up. An application that never starts is given six waits; after a
    // failed launch there is no waiting at all.
    for (const Case c :
         {Case{"not installed", false, true, 0, -1, false, 0, 0}, Case{"running", true, true, 0, 0, false, 0, 1},
          Case{"starts after three waits", true, true, 3, 0, true, 3, 1},
          Case{"never starts", true, true, -1, -2, true, 6, 0},
          Case{"launch fails", true, false, -1, -2, true, 0, 0}}) {
        auto messaging = std::make_shared<ScriptedMessaging>();
        messaging->installed = c.installed;
        messaging->launchSucceeds = c.launchSucceeds;
        messaging->runningAfterWaits = c.runningAfterWaits;
        SetDevicePreviewMessagingForTesting(messaging);
        // The holder is dropped after the new script is set, so the one fetched on the next line
        // is created with this case's messaging and not with that of the case before.
        DiscardDevicePreviewHolder();
        EXPECT_EQ(ShowOnDevicePreview(GetDevicePreviewHolder(), "/out/a.mp4"), c.result) << c.what;
        EXPECT_EQ(messaging->launched, c.launched) << c.what;
        EXPECT_EQ(messaging->waits, c.waits) << c.what;
        ASSERT_EQ(messaging->sent.size(), c.sent) << c.what;
        // The first message is looked at only in the cases that send one; in the others the vector
        // is empty.
        if (c.sent) {
            EXPECT_EQ(messaging->sent[0].target, "gadgetry-3.0");
            EXPECT_EQ(messaging->sent[0].type, "Quillscript");
            EXPECT_EQ(messaging->sent[0].body, "app.emulate('/out/a.mp4');");
            EXPECT_EQ(messaging->notified, 1);
        }
    }
    SetDevicePreviewMessagingForTesting({});
    DiscardDevicePreviewHolder();
    // The library's own calls: nothing is installed here.
    EXPECT_EQ(ShowOnDevicePreview(GetDevicePreviewHolder(), "/out/a.mp4"), -1);
    // An apostrophe is escaped, so the literal closes after the whole path.
    EXPECT_EQ(DevicePreviewBody("C:\\\\out\\\\it's.mp4"), "app.emulate('C:\\\\out\\\\it\\'s.mp4');");
}

// The after-encode step: a failing hand-over of the files still completes
// once and marks the result; an aborted export that answers 0 runs no
// commands; the no-XMP switch keeps the commands; the post-encoder's
// progress reaches the encoder's listeners.
TEST_F(EncoderTest, AfterEncodeSteps)
{
    // The listener receives every kind of message the encoder sends. The cast is valid only after
    // Matches has confirmed the type.
    struct ProgressSeen : QDR::Listener {
        std::vector<std::tuple<UTF16String, float, bool>> seen;
        void HandleMessage(const QDR::Message& m) override
        {
            if (OperationProgressMessage::Matches(m)) {
                const auto& p = static_cast<const OperationProgressMessage&>(m);
                seen.emplace_back(p.GetDescription(), p.GetProgress(), p.GetFlag());
            }
        }
    };
    struct Case {
        const char* what;
        bool throwOnFiles;
        bool abort;
        bool noXMP;
        uint32_t executeResult;
        std::vector<std::string> calls;
        int xmp;
        QDR::Result result;
    };
    // When handing over the files throws, the commands still run, but the result is the failure
    // code. When only the commands fail, their own code 0x80000001 becomes the encoder's result,
    // as a negative number. An aborted job still hands over its files.
    const std::vector<Case> cases = {
        {"files throw", true, false, false, 0, {"files", "execute"}, 1, kResultPostEncodeFailed},
        {"aborted", false, true, false, 0, {"files"}, 0, 0},
        {"no XMP", false, false, true, 0, {"files", "execute"}, 0, 0},
        {"commands' result", false, false, false, 0x80000001u, {"files", "execute"}, 1, int32_t(0x80000001u)},
    };
    for (const auto& c : cases) {
        {
            // The log is shared by all rounds and may be used from another thread, so it is reset
            // under its lock. The block ends before Encode: holding the lock any longer would
            // block a post-encoder that has to take it.
            std::lock_guard<std::mutex> guard(ThePostLog().lock);
            ThePostLog().calls.clear();
            ThePostLog().throwOnFiles = c.throwOnFiles;
            ThePostLog().executeResult = c.executeResult;
        }
        // This switch is global to the process. It is removed right after the completion, before
        // the checks, so it cannot change the next round.
        if (c.noXMP)
            zereviz::debug::DebugDatabase::Instance().SetBool("QVT.TranscodeCore.NoXMP", true);
        int xmp = 0;
        Encoder::SetXMPStepHookForTesting([&] { ++xmp; });
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
        Recorder recorder;
        ProgressSeen progress;
        encoder->AddListener(&recorder);
        encoder->AddListener(&progress);
        TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
        ASSERT_EQ(encoder->Encode(U16(mDir.File("steps.wav")), in, out), 0) << c.what;
        if (c.abort)
            encoder->Abort();
        PumpUntilComplete(recorder);
        zereviz::debug::DebugDatabase::Instance().Remove("QVT.TranscodeCore.NoXMP");
        EXPECT_EQ(recorder.completions, 1) << c.what;
        EXPECT_EQ(ThePostLog().calls, c.calls) << c.what;
        EXPECT_EQ(xmp, c.xmp) << c.what;
        // The result after an abort is left open; for that case the calls, the XMP count and the
        // single completion are what matters.
        if (!c.abort) {
            EXPECT_EQ(encoder->GetResult(), c.result) << c.what;
        }
        // The step progress is sent by the post-encoder while it executes, so exactly one message
        // is expected when "execute" is among the calls and none otherwise.
        const bool ran = std::find(c.calls.begin(), c.calls.end(), "execute") != c.calls.end();
        EXPECT_EQ(progress.seen.size(), ran ? 1u : 0u) << c.what;
        // A failed EXPECT does not stop the test, so the vector is checked again before its first
        // element is read.
        if (ran && !progress.seen.empty()) {
            EXPECT_EQ(progress.seen[0], std::make_tuple(UTF16String(u"step"), 0.5f, false)) << c.what;
        }
        encoder->RemoveListener(&recorder);
        encoder->RemoveListener(&progress);
    }
}

// The output list and its side-car, and the device-preview request for the
// first mobile output only.
TEST_F(EncoderTest, OutputFilesAndDevicePreview)
{
    auto messaging = std::make_shared<ScriptedMessaging>();
    SetDevicePreviewMessagingForTesting(messaging);
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    encoder->SetXMPExportOptions(kXMPExportSidecar);
    encoder->SetDoEmulation(true);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    // The upper-case extension is deliberate: the check for a mobile output must not depend on
    // case.
    const std::string path = mDir.File("clip.MP4");
    ASSERT_EQ(encoder->Encode(U16(path), in, out), 0);
    PumpUntilComplete(recorder);
    encoder->RemoveListener(&recorder);
    std::vector<UTF16String> files;
    encoder->GetOutputFiles(files);
    // The side-car follows the media file and has its path with the extension replaced: clip.MP4
    // gives clip.xmp and not clip.MP4.xmp.
    EXPECT_EQ(files, (std::vector<UTF16String>{U16(path), U16(mDir.File("clip.xmp"))}));
    ASSERT_EQ(messaging->sent.size(), 1u);
    EXPECT_EQ(messaging->sent[0].body, "app.emulate('" + path + "');");
}

// An ".mp4" output reaches the device-preview application over the
// messaging library: the test peer, installed as "gadgetry-3.0", is started
// by the request and records the script it is sent.
TEST_F(EncoderTest, AnMp4OutputReachesTheDevicePreviewApplication)
{
    const char* runtime = std::getenv("QVT_RUNTIME_DIR");
    // The value is copied at once, because the pointer from getenv may no longer be valid after
    // the setenv below. Unset and empty both end up as an empty string, and the end of the test
    // then unsets the variable.
    const std::string before = runtime ? runtime : "";
    ::setenv("QVT_RUNTIME_DIR", mDir.File("run").c_str(), 1);
    const std::string record = mDir.File("shown.txt");
    ::setenv("RELAYTALKPEER_RECORD", record.c_str(), 1);
    // Streams and the user ID of an earlier test belong to its own folders.
    ZjqObjects::closeProcessStream();
    RelaytalkUtils::releaseIdentity();
    auto* connector = new RelaytalkTest::TestConnector;
    // Two applications are registered: the one named as this side of the connection points to a
    // harmless program, while "gadgetry-3.0" points to the test peer that will be started.
    for (const char* s : {"qvt-5.0", "gadgetry-3.0"}) {
        ZjqObjects::KQConnectorAppInfo r;
        r.specifier = s;
        r.path = std::string(s) == "qvt-5.0" ? "/bin/true" : QVT_RELAYTALK_PEER;
        connector->records.push_back(r);
    }
    ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
    ZjqObjects::RelaytalkConnector::setConnector(connector);
    // An empty messaging selects the library's own calls in place of a script. The old holder is
    // discarded with it, so that the next one is made for the real library.
    SetDevicePreviewMessagingForTesting({});
    DiscardDevicePreviewHolder();

    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    encoder->SetDoEmulation(true);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    const std::string path = mDir.File("phone.mp4");
    ASSERT_EQ(encoder->Encode(U16(path), in, out), 0);
    PumpUntilComplete(recorder);
    encoder->RemoveListener(&recorder);
    ::unsetenv("RELAYTALKPEER_RECORD");
    std::string shown;
    // The peer is a process of its own and writes its record in its own time, after the encoder
    // has already completed. The loop reads until something is there, for at most 2000 * 5 ms = 10
    // seconds.
    for (int i = 0; i < 2000 && shown.empty(); ++i) {
        const std::vector<uint8_t> bytes = ReadBytes(record);
        shown.assign(bytes.begin(), bytes.end());
        if (shown.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // The line break at the end comes from the peer's record; the script that was sent does not
    // contain one.
    EXPECT_EQ(shown, "app.emulate('" + path + "');\n");
    // The holder goes at module shut-down, and the library's context with it.
    EXPECT_TRUE(ZjqObjects::RelaytalkContext::mainContext());
    // The holder is dropped first because the library's context goes with it, as the next line
    // checks. Only then are the connector, the process stream and the user ID taken down, in that
    // order.
    DiscardDevicePreviewHolder();
    EXPECT_FALSE(ZjqObjects::RelaytalkContext::mainContext());
    ZjqObjects::RelaytalkConnector::destroyConnector();
    ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
    ZjqObjects::closeProcessStream();
    RelaytalkUtils::releaseIdentity();
    if (before.empty())
        ::unsetenv("QVT_RUNTIME_DIR");
    else
        ::setenv("QVT_RUNTIME_DIR", before.c_str(), 1);
}

// One job through the post-encode host's own post-encoder.
TEST_F(EncoderTest, WithThePostEncodeHost)
{
    // The fixture's fake post-encoder is removed first, which leaves the class ID free for the
    // host to register its own.
    QDR::ClassFactory::UnregisterQDRClass(kPostEncoderFactoryClassID);
    AfterJobHost::Initialize();
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    EXPECT_TRUE(encoder->GetPostProcParams());
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(U16(mDir.File("host.wav")), in, out), 0);
    PumpUntilComplete(recorder);
    EXPECT_EQ(recorder.completions, 1);
    // Success codes need not be 0, so any result that is not negative is accepted here.
    EXPECT_GE(encoder->GetResult(), 0);
    EXPECT_EQ(ReadBytes(mDir.File("host.wav")).size(), 4000u);
    encoder->RemoveListener(&recorder);
    // The encoder is released before the host shuts down, so it cannot outlive the host whose
    // post-encoder it uses.
    encoder = nullptr;
    AfterJobHost::Terminate();
}

} // namespace

namespace {

using namespace TranscodeCore;

// Builds a preset for one format with the wanted audio and video switches; the emulation switch is
// always on, so a test can see it arrive in the encoder. Without parameters of its own the preset
// gets a new empty container, so it is never without one.
IPresetRef PresetFor(uint32_t fileType, uint32_t classID, bool audio, bool video, const ContainerRef& params = {})
{
    IPresetRef preset = CreatePreset();
    // The setters belong to a second interface of the same object, so what is set through it is
    // also seen through the preset reference that is returned.
    auto setters = QDR::QueryInterfaceRef<IPresetClass>(preset.Get_NoThrow());
    setters->SetExporterFileType(fileType);
    setters->SetExporterClassID(classID);
    setters->SetExportParamContainer(
        params ? params : QDR::CreateClassInstanceRef<Kvx::IExporterParamContainer>(kExporterParamContainerClassID));
    setters->SetDoAudio(audio);
    setters->SetDoVideo(video);
    setters->SetDoEmulation(true);
    return preset;
}

// Presets: another format is refused and the earlier one kept; audio stays
// off for a module without audio; a new preset copies the crop and the
// three switches.
TEST_F(EncoderTest, PresetsOnTheEncoder)
{
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
    const uint32_t wave = FourCC("WAVE"), unknown = FourCC("????");
    IPresetRef first = PresetFor(wave, unknown, true, false, encoder->GetExportParams());
    // The fake's post-processing answer comes back as it is.
    const QDR::Result applied = impl->ApplyPresetChecked(first);
    // Only a refusal for the format is excluded here. Any other answer may pass, since it comes
    // from the fake and not from the rule under test.
    EXPECT_NE(applied, kResultPresetOfOtherFormat);
    EXPECT_TRUE(encoder->GetExportAudio());
    EXPECT_TRUE(encoder->GetDoEmulation());
    EXPECT_EQ(impl->ApplyPresetChecked(PresetFor(FourCC("MooV"), unknown, true, true)), kResultPresetOfOtherFormat);
    IPresetRef made;
    ASSERT_EQ(encoder->CreatePresetFromSettings(made), 0);
    // The new preset still describes the WAVE module, so the refused MooV preset has left no trace
    // in the settings.
    EXPECT_EQ(made->GetExporterFileType(), wave);
    EXPECT_EQ(made->GetExporterClassID(), unknown);

    auto stills = Zq::FindExporterModule(FourCC("STIL"), 0, false);
    IEncoderRef still = CreateEncoder(Source(), {}, stills, {}, flags);
    auto* stillImpl = static_cast<Encoder*>(still.Get_NoThrow());
    EXPECT_NE(stillImpl->ApplyPresetChecked(PresetFor(FourCC("STIL"), unknown, true, true, still->GetExportParams())),
              kResultPresetOfOtherFormat);
    // The preset asked for audio and video. The module has no audio, so that switch stays off,
    // while video is taken over.
    EXPECT_FALSE(still->GetExportAudio());
    EXPECT_TRUE(still->GetExportVideo());
    // This is the encoder's own filter object and not a copy: the crop set through it turns up in
    // the preset made below.
    auto filters = still->GetStandardFilters();
    filters->SetCropState(true);
    filters->SetCropType(1);
    filters->SetCropRect(FilterRect{10, 20, 630, 460});
    ASSERT_EQ(still->CreatePresetFromSettings(made), 0);
    EXPECT_TRUE(made->GetCropState());
    EXPECT_EQ(made->GetCropType(), 1);
    EXPECT_EQ(made->GetCropRect(), (FilterRect{10, 20, 630, 460}));
    // These three are compared with the encoder's present values and not with constants, because
    // the audio switch differs from what the preset had asked for.
    EXPECT_EQ(made->GetDoAudio(), still->GetExportAudio());
    EXPECT_EQ(made->GetDoVideo(), still->GetExportVideo());
    EXPECT_EQ(made->GetDoEmulation(), still->GetDoEmulation());
}

// Settings files: "vpr" is accepted without exporter extensions, a file
// without an extension is refused; the output name reaches the session's
// information text only; no "KSTVStillSequence" parameter means no still
// sequence.
TEST_F(EncoderTest, SettingsFilesNamesAndStillSequence)
{
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, mModule, {}, flags);
    LegacyParamsRecord record;
    // A marker value: that it is still there after the refusal shows that the record was not
    // touched.
    record.name = u"kept";
    EXPECT_EQ(encoder->LoadLegacyParamsFromFile(U16(mDir.File("settings")), record), kResultLegacyFileRefused);
    EXPECT_EQ(record.name, u"kept");
    {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before it is read below.
        std::ofstream(mDir.File("old.vpr")) << "<Header><Name>N</Name></Header>";
    }
    // The check is only that the name is not refused. How the short content is judged is left
    // open.
    EXPECT_NE(encoder->LoadLegacyParamsFromFile(U16(mDir.File("old.vpr")), record), kResultLegacyFileRefused);
    EXPECT_FALSE(encoder->IsStillSequence());

    encoder->SetOutputName(u"Shown name");
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    Recorder recorder;
    encoder->AddListener(&recorder);
    ASSERT_EQ(encoder->Encode(U16(mDir.File("named.wav")), in, out), 0);
    PumpUntilComplete(recorder);
    encoder->RemoveListener(&recorder);
    EXPECT_EQ(ReadBytes(mDir.File("named.wav")).size(), 4000u);
    // The output name must not be used as a file name: the export goes to the path given to
    // Encode, and nothing with the shown name appears in the folder.
    EXPECT_FALSE(std::filesystem::exists(mDir.File("Shown name")));
}

} // namespace

namespace {

using namespace TranscodeCore;

// Targets: the widest target's size builds the output, in either order;
// the reserved metadata space is the source packet plus 2048 bytes; the
// review-notes formats start without validation, the others only after it.
TEST_F(EncodeRulesTest, TargetsReservedSpaceAndValidation)
{
    // The targets and the validation answer go into the session script; the rest are expectations,
    // with the numbers of validations and starts counted separately.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> targets;
        uint32_t classID, fileType;
        bool validates;
        QDR::Result result;
        int validations;
        int starts;
        int32_t width;
    };
    const uint32_t qvt = 0x51565420;
    // Both orders of the two targets must give 1280, so the width decides and not the position.
    // For the review-notes row validation would say no, but it is never asked, and the export
    // starts. In the last row it is asked once, and there is no start.
    for (const Case& c :
         {Case{"640 then 1280", {{640, 360}, {1280, 720}}, 1, FourCC("MooV"), true, 0, 1, 1, 1280},
          Case{"1280 then 640", {{1280, 720}, {640, 360}}, 1, FourCC("MooV"), true, 0, 1, 1, 1280},
          Case{"no targets", {}, 1, FourCC("MooV"), true, 0, 1, 1, 64},
          Case{"review notes", {{640, 360}}, qvt, 0x54525651, false, 0, 0, 1, 640},
          Case{"invalid settings", {{640, 360}}, 1, FourCC("MooV"), false, kResultStartFailed, 1, 0, 640}}) {
        // The script is shared with the fake session and also holds its counters, so each round
        // begins with a new one and the counts start again at 0.
        TheScript() = SessionScript();
        TheScript().targets = c.targets;
        TheScript().validates = c.validates;
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(Source(), {}, Module(c.classID, c.fileType), u"/out/x.mov", flags);
        encoder->SetXMP(Kvx::BinaryData(std::vector<uint8_t>(10000, uint8_t('x'))));
        // With no export option set the space is still reserved: 10000 bytes of packet plus 2048
        // make the 12048 checked below. The value is the same in the row whose start is refused.
        encoder->SetXMPExportOptions(0);
        TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
        EXPECT_EQ(encoder->Encode(u"/out/x.mov", in, out), c.result) << c.what;
        EXPECT_EQ(TheScript().validations, c.validations) << c.what;
        EXPECT_EQ(TheScript().starts, c.starts) << c.what;
        EXPECT_EQ(TheScript().reserved, 12048u) << c.what;
        auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
        // The built sequence can be read after Encode in every row, including the refused one,
        // because it is made before the validation.
        const auto built = impl->GetFilteredSequence();
        ASSERT_TRUE(built) << c.what;
        const BE::FrameRect rect = built->GetFrameRect();
        EXPECT_EQ(rect.right - rect.left, c.width) << c.what;
        EXPECT_EQ(impl->GetState(), c.result == 0 ? 3 : 0) << c.what;
        // A failed list query with no files gives the output path; the
        // side-car follows for a module that writes side-cars only.
        std::vector<UTF16String> files;
        encoder->GetOutputFiles(files);
        EXPECT_EQ(files, std::vector<UTF16String>{u"/out/x.mov"}) << c.what;
    }
    TheScript().targets = {{640, 360}};
    uint32_t flags = 0;
    IEncoderRef sidecar = CreateEncoder(Source(), {}, Module(qvt, FourCC("mpg2")), u"/out/x.mov", flags);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    // Only the file list is of interest here, so the result of this call is not looked at.
    sidecar->Encode(u"/out/x.mov", in, out);
    std::vector<UTF16String> files;
    sidecar->GetOutputFiles(files);
    EXPECT_EQ(files, (std::vector<UTF16String>{u"/out/x.mov", u"/out/x.xmp"}));
}

} // namespace

namespace {

using namespace TranscodeCore;
using Info = qeltemporalxmp::XMPTemporalMetadataInfo;

// A module whose files end in "mov".
struct MovModule : tctest::TestModule {
    MovModule() : BlankExporterModule(1, FourCC("MooV")) {}
    UTF16String GetDefaultExtension() override { return u"mov"; }
};

// Two interface pointers to one object may differ, but asking for the base interface gives one
// fixed pointer per object, so these can be compared. The returned pointer owns nothing and is
// valid only while somebody else holds the sequence.
QDR::QDRUnknown* Identity(const BE::ISequenceRef& sequence)
{
    return QDR::QueryInterfaceRef<QDR::QDRUnknown>(sequence.Get_NoThrow()).Get_NoThrow();
}

// The output sequence and the range: without video, or at a zero frame
// rate, the source is the output (video off also switches crop and blur
// off); a zero out time is the output's end, an invalid in time is zero;
// an empty output path takes the module's extension in the temporary folder.
TEST_F(EncodeRulesTest, OutputSequenceAndRange)
{
    struct Case {
        const char* what;
        bool videoOff;
        bool zeroRate;
        bool outputIsSource;
    };
    // A source used as the output is not a reason in itself to drop the filters: at a zero rate
    // crop and blur stay on, and only switching video off clears them.
    for (const Case c : {Case{"video off", true, false, true}, Case{"zero rate", false, true, true},
                         Case{"filtered", false, false, false}}) {
        TheScript() = SessionScript();
        TheScript().targets = {{640, 360}};
        TheScript().zeroRate = c.zeroRate;
        uint32_t flags = 0;
        BE::ISequenceRef source = Source();
        const UTF16String callerPath;
        IEncoderRef encoder = CreateEncoder(source, {}, Zq::IExporterModuleRef(new MovModule), callerPath, flags);
        auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
        EXPECT_EQ(impl->GetOutputPath(), QDR::PathUtils::GetTempDirectory() + u"OutputFile.mov") << c.what;
        EXPECT_TRUE(callerPath.empty());
        auto filters = encoder->GetStandardFilters();
        // Crop and blur are switched on first, so that a later off state can only come from
        // switching video off.
        filters->SetCropState(true);
        impl->SetGaussianBlur(true, 3.0, 1);
        if (c.videoOff)
            encoder->SetExportVideo(false, false);
        TickTime in = qelmediatypes::kTime_Invalid, out = qelmediatypes::kTime_Zero;
        ASSERT_EQ(encoder->Encode(u"/out/x.mov", in, out), 0) << c.what;
        ASSERT_FALSE(TheScript().sequences.empty());
        // The last sequence in the list is the one the session got for this Encode. It is compared
        // by identity, since an equal copy would not count as the source.
        auto* used = TheScript().sequences.back().Get_NoThrow();
        EXPECT_EQ(used == Identity(source), c.outputIsSource) << c.what;
        EXPECT_EQ(filters->GetCropState(), !c.videoOff) << c.what;
        EXPECT_EQ(impl->GetGaussianBlurState(), !c.videoOff) << c.what;
        EXPECT_EQ(in, qelmediatypes::kTime_Zero) << c.what;
        EXPECT_EQ(out, source->GetEndTime()) << c.what;
        EXPECT_EQ(TheScript().beginIn, qelmediatypes::kTime_Zero) << c.what;
        EXPECT_EQ(TheScript().beginOut, source->GetEndTime()) << c.what;
    }
}

// A second Encode stops listening to the first export's station before it
// joins the new one.
TEST_F(EncodeRulesTest, SecondEncodeLeavesTheFirstStation)
{
    TheScript().targets = {{640, 360}};
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(u"/out/x.mov", in, out), 0);
    in = out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(u"/out/y.mov", in, out), 0);
    // The factory's session, then one per Encode.
    ASSERT_EQ(TheScript().sessions.size(), 3u);
    // All three stations are sent a different value: 0.1 to the factory's session, 0.2 to that of
    // the first Encode and 0.3 to that of the second. Only the last may arrive; a 0.2 would mean
    // that the first station is still being listened to.
    for (size_t i = 0; i < 3; ++i)
        QDR::StationUtils::BroadcastMessage(TheScript().sessions[i]->GetStationName(),
                                            QDR::UpdateOperationProgressMessage(0.1f * float(i + 1)));
    EXPECT_EQ(recorder.progress, std::vector<float>{0.3f});
    encoder->RemoveListener(&recorder);
}

// Builds a small packet with an instance ID and adds one "Markers" track of type "Cue" that counts
// in ticks. The document works on xmp through a pointer, so the markers end up in xmp and are part
// of the packet stored at the end.
Kvx::BinaryData MarkerPacket(const std::vector<Info>& markers)
{
    XMPMeta xmp = ParsePacket(mdtest::Packet(mdtest::Wrap("<xmpMM:InstanceID>xmp.iid:src</xmpMM:InstanceID>")));
    qeltemporalxmp::XMPDocOpsTemporal doc;
    doc.OpenXMP(&xmp, "");
    auto track = doc.AddTrack("Markers", qeltemporalxmp::XMPTrack(qeltemporalxmp::kTickRate, "Cue"));
    for (const Info& m : markers)
        track->AddMarker(m);
    Kvx::BinaryData packet;
    StorePacket(xmp, packet);
    return packet;
}

// Markers are added by running an action on the sequence and not by changing the list directly.
// The ASSERT leaves only this function when it fails; the test that called it goes on.
void AddMarker(const BE::ISequenceRef& sequence, const UTF16String& name, TickTime at)
{
    auto markers = QDR::InterfaceRef<BE::IMarkerOwner>(sequence)->GetMarkers();
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(sequence.Get_NoThrow());
    ASSERT_EQ(executor->ExecuteAction(markers->CreateAddMarkerAction(BE::MarkerFactory::CreateMarker(
                  name, at, qelmediatypes::kTime_Zero, 1.0, qelmediatypes::kTime_Zero, {}))),
              0);
}

std::vector<BE::IMarkerRef> MarkersOf(QDR::QDRUnknown* sequence)
{
    std::vector<BE::IMarkerRef> all;
    QDR::QueryInterfaceRef<BE::IMarkerOwner>(sequence)->GetMarkers()->GetMarkers(all);
    return all;
}

// With markers kept and XMP written (embedded or side-car), the output
// gets copies of the source's markers and the markers of the source's
// XMP; otherwise it gets none.
TEST_F(EncodeRulesTest, MarkersFromTheSourceAndItsXMP)
{
    struct Case {
        const char* what;
        uint32_t options;
        std::vector<UTF16String> names;
    };
    // The keep-markers bit works only together with embed or side-car. Either one alone gives an
    // output without markers, even though the source has two and its XMP a third.
    const Case cases[] = {
        {"embed and keep markers", kXMPExportEmbed | kXMPExportKeepMarkers, {u"a", u"from xmp", u"b"}},
        {"side-car and keep markers", kXMPExportSidecar | kXMPExportKeepMarkers, {u"a", u"from xmp", u"b"}},
        {"embed without markers", kXMPExportEmbed, {}},
        {"markers without XMP", kXMPExportKeepMarkers, {}},
    };
    // One frame at 30 per second, in ticks. The markers lie at frames 1, 3 and 5, so the expected
    // order "a", "from xmp", "b" is by time and shows that the two origins are merged and not just
    // appended.
    const int64_t frame = qelmediatypes::kTicksPerSecond / 30;
    for (const Case& c : cases) {
        TheScript() = SessionScript();
        TheScript().targets = {{640, 360}};
        BE::ISequenceRef source = Source();
        AddMarker(source, u"a", TickTime::TicksToTime(frame));
        AddMarker(source, u"b", TickTime::TicksToTime(5 * frame));
        uint32_t flags = 0;
        IEncoderRef encoder = CreateEncoder(source, {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
        encoder->SetXMP(MarkerPacket({Info("from xmp", "", 3 * frame, 0, "", "", "", "", {})}));
        encoder->SetXMPExportOptions(c.options);
        TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
        ASSERT_EQ(encoder->Encode(u"/out/x.mov", in, out), 0) << c.what;
        QDR::QDRUnknown* output = TheScript().sequences.back().Get_NoThrow();
        // The output must be a clone here. Were it the source itself, the markers could not be
        // told apart from the originals.
        ASSERT_NE(output, Identity(source)) << c.what;
        std::vector<UTF16String> names;
        for (const auto& m : MarkersOf(output))
            names.push_back(m->GetName());
        EXPECT_EQ(names, c.names) << c.what;
        // Copies: the source keeps its own two.
        const auto kept = MarkersOf(Identity(source));
        ASSERT_EQ(kept.size(), 2u) << c.what;
        for (const auto& m : MarkersOf(output))
            EXPECT_NE(m.Get_NoThrow(), kept[0].Get_NoThrow()) << c.what;
    }
}

// "DumpProject" (or application type 8) gives the encoder its debug
// project; each Encode saves both clones into a new file in the
// preferences folder.
TEST_F(EncodeRulesTest, DumpProjectSavesBothClones)
{
    TheScript().targets = {{640, 360}};
    uint32_t flags = 0;
    {
        IEncoderRef plain = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
        EXPECT_FALSE(static_cast<Encoder*>(plain.Get_NoThrow())->GetDebugProject());
        // The type is 8 only while the second encoder is created and is then set back. The project
        // is still there afterwards, so it is chosen at creation and not looked up later.
        KLX::SetApplicationType(8);
        IEncoderRef typed = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
        KLX::SetApplicationType(1);
        EXPECT_TRUE(static_cast<Encoder*>(typed.Get_NoThrow())->GetDebugProject());
    }
    // Both encoders have been destroyed at the end of the block, and the debug project went with
    // them.
    EXPECT_FALSE(BE::GetBackend()->GetProject(u"DummyProject"));

    // A build number of this test's own, so no other process names the same files.
    const UTF16String build =
        u"test" + zereviz::utility::NumberToString(uint32_t(std::hash<std::string>()(mDir.Path())));
    zereviz::config::SetClientBuildNumber(build);
    zereviz::debug::DebugDatabase::Instance().SetBool("DumpProject", true);
    const std::string folder = zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath());
    // The first dump takes the plain name. As that file then exists, the second Encode writes to
    // the name with "_1" and does not overwrite it.
    const std::string first = folder + "QVT_Build_" + zereviz::utility::UTF16to8(build) + ".cwlproj";
    const std::string second = folder + "QVT_Build_" + zereviz::utility::UTF16to8(build) + "_1.cwlproj";
    {
        BE::ISequenceRef source = Source();
        IEncoderRef encoder = CreateEncoder(source, {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
        TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
        ASSERT_EQ(encoder->Encode(u"/out/x.mov", in, out), 0);
        in = out = qelmediatypes::kTime_Zero;
        ASSERT_EQ(encoder->Encode(u"/out/x.mov", in, out), 0);
        // The dump contains items called "Source Sequence" and "Output Sequence", but those names
        // belong to the clones; the caller's sequence keeps its own.
        EXPECT_EQ(source->GetName(), u"Source");
    }
    zereviz::debug::DebugDatabase::Instance().Remove("DumpProject");
    zereviz::config::SetClientBuildNumber(u"0");
    for (const std::string& path : {first, second}) {
        // A file that does not exist simply gives an empty text, and the searches below then fail
        // with its path in the message.
        std::ifstream in(path);
        const std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("Project: DummyProject"), std::string::npos) << path;
        EXPECT_NE(text.find("Item: Source Sequence"), std::string::npos) << path;
        EXPECT_NE(text.find("Item: Output Sequence"), std::string::npos) << path;
        std::filesystem::remove(path);
    }
}

} // namespace

namespace {

using namespace TranscodeCore;

// Of the outputs a.MP4 and b.3gp only the first mobile file is shown on
// the device preview, and the post-encoder receives both.
TEST_F(EncodeRulesTest, DevicePreviewForTheFirstMobileOutput)
{
    auto messaging = std::make_shared<ScriptedMessaging>();
    SetDevicePreviewMessagingForTesting(messaging);
    TheScript().targets = {{640, 360}};
    TheScript().outputFiles = {u"/out/a.MP4", u"/out/b.3gp"};
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/a.MP4", flags);
    encoder->SetDoEmulation(true);
    Recorder recorder;
    encoder->AddListener(&recorder);
    TickTime in = qelmediatypes::kTime_Zero, out = qelmediatypes::kTime_Zero;
    ASSERT_EQ(encoder->Encode(u"/out/a.MP4", in, out), 0);
    // The fake session does not finish by itself, so the test sends the completion on the station
    // of the latest session, the one the encoder is listening to.
    QDR::StationUtils::BroadcastMessage(TheScript().sessions.back()->GetStationName(), QDR::OperationCompleteMessage());
    PumpUntilComplete(recorder);
    EXPECT_EQ(recorder.completions, 1);
    ASSERT_EQ(messaging->sent.size(), 1u);
    EXPECT_EQ(messaging->sent[0].body, "app.emulate('/out/a.MP4');");
    // The size is asserted first because the two lines below read the entries by index.
    ASSERT_GE(ThePostLog().files.size(), 2u);
    EXPECT_EQ(ThePostLog().files[0], u"/out/a.MP4");
    EXPECT_EQ(ThePostLog().files[1], u"/out/b.3gp");
    encoder->RemoveListener(&recorder);
}

// A preset of another format is refused and the earlier preset stays the
// job's: the end-of-job record still names it.
TEST_F(EncodeRulesTest, PresetOfAnotherFormatKeepsTheEarlier)
{
    TheScript().targets = {{640, 360}};
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
    auto* impl = static_cast<Encoder*>(encoder.Get_NoThrow());
    // The preset uses the encoder's own parameters, so it fits the module and must be accepted in
    // full, with result 0.
    IPresetRef first = PresetFor(FourCC("MooV"), 1, true, true, encoder->GetExportParams());
    first->SetPresetName(u"First");
    ASSERT_EQ(impl->ApplyPresetChecked(first), 0);
    IPresetRef other = PresetFor(FourCC("mpg2"), 1, true, true);
    other->SetPresetName(u"Other");
    EXPECT_EQ(impl->ApplyPresetChecked(other), kResultPresetOfOtherFormat);

    TheLog() = QDR::MakeObject<RecordingLog>();
    ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(kUsageLogClassID, "kUsageLogClassID", "UsageLog",
                                                  &CreateRecordingService, &NoCategories),
              0);
    encoder->WriteJobReport(u"QVT", u"tstclip");
    QDR::ClassFactory::UnregisterQDRClass(kUsageLogClassID);
    auto log = TheLog();
    TheLog() = nullptr;
    ASSERT_EQ(log->groups.size(), 1u);
    ASSERT_GT(log->groups[0].size(), 2u);
    // Index 2 is the third entry, the preset name. "Other" would mean the refused preset had
    // replaced the first one, and "Custom" that the refusal had cleared it.
    EXPECT_EQ(log->groups[0][2], std::make_pair(std::string("PresetName"), std::string("First")));
}

// Switching audio export on twice traces once.
TEST_F(EncodeRulesTest, AudioSwitchTracesOnce)
{
    std::vector<std::string> lines;
    std::mutex lock;
    zereviz::debug::SetTraceLevel("TranscodeCore", 6);
    // The sink gets only a view of the text, so each line is copied. It refers to the two locals
    // above and may be called from other threads, hence the lock, and it has to be removed before
    // they go out of scope.
    zereviz::debug::SetTraceSink([&](std::string_view line) {
        std::lock_guard<std::mutex> guard(lock);
        lines.emplace_back(line);
    });
    uint32_t flags = 0;
    IEncoderRef encoder = CreateEncoder(Source(), {}, Module(1, FourCC("MooV")), u"/out/x.mov", flags);
    // Switched off first, so that the next call is a real change whatever the initial setting was.
    // The one after it changes nothing and must not trace.
    encoder->SetExportAudio(false, false);
    encoder->SetExportAudio(true, false);
    encoder->SetExportAudio(true, false);
    zereviz::debug::SetTraceSink({});
    zereviz::debug::SetTraceLevel("TranscodeCore", 0);
    // The sink has been removed by now, so the lines can be counted without taking the lock.
    const auto on = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Audio export is set to 1") != std::string::npos;
    });
    EXPECT_EQ(on, 1);
    EXPECT_TRUE(encoder->GetExportAudio());
}

} // namespace
