// The asynchronous parse through the host's asynchronous file reader, with
// a recording suite in front of it.
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "IngestHost/HostSuites.h"
#include "TestMovies.h"

namespace {

using namespace qtw;

struct ReadCall {
    int64_t position;
    uint32_t bytes;
};

// A reader suite that logs each read and forwards it to the host's reader,
// or refuses it, or ends it with an error.
struct Recorder {
    // Guards the log, since Read may run on the host reader's thread as well as on the test's own.
    static inline std::mutex lock;
    static inline std::vector<ReadCall> reads;
    // Both codes must be set after SetUp has called Reset and before Run starts the parse; 0
    // switches them off, and refuseWith wins if both are set.
    static inline int32_t refuseWith = 0;
    static inline int32_t failWith = 0;

    static void Reset()
    {
        std::lock_guard<std::mutex> g(lock);
        reads.clear();
        refuseWith = failWith = 0;
    }
    static std::vector<ReadCall> Reads()
    {
        std::lock_guard<std::mutex> g(lock);
        return reads;
    }
    static HostSuiteErr Read(int64_t reader, int64_t position, uint32_t bytes, void* buffer,
                             FwlAsyncReadCallback callback, void* context)
    {
        {
            // The lock covers just the log entry: the callback or the host's reader may lead to
            // another Read on the same thread, and a mutex still held would then deadlock.
            std::lock_guard<std::mutex> g(lock);
            reads.push_back({position, bytes});
        }
        if (refuseWith)
            return refuseWith;
        // The read counts as accepted, so the error comes through the callback, on the calling
        // thread and before Read returns.
        if (failWith) {
            callback(reader, failWith, position, buffer, 0, bytes, context);
            return 0;
        }
        return IngestHost::GetAsyncFileReaderSuite()->Read(reader, position, bytes, buffer, callback, context);
    }
    static const FwlAsyncFileReaderSuite1* Suite()
    {
        // Static, because the parse may use the pointer after Suite has returned. Open and Close
        // are the host's own, so a handle opened through the host's suite fits this one too.
        static const FwlAsyncFileReaderSuite1 suite = {IngestHost::GetAsyncFileReaderSuite()->Open,
                                                       IngestHost::GetAsyncFileReaderSuite()->Close, &Read};
        return &suite;
    }
};

// What the completion delivered.
struct Outcome {
    std::mutex lock;
    std::condition_variable changed;
    int calls = 0;
    int32_t code = 0;
    QDR::InterfaceRef<QT::IQTMovie> movie;
    std::thread::id thread;

    QT::QTParseAsyncCompletionFunction Function()
    {
        // Captures this, so the Outcome must outlive the parse; Run sees to it by waiting for the
        // completion.
        return [this](int32_t c, QDR::InterfaceRef<QT::IQTMovie> m) {
            std::lock_guard<std::mutex> g(lock);
            ++calls;
            code = c;
            movie = std::move(m);
            thread = std::this_thread::get_id();
            changed.notify_all();
        };
    }
    void Wait()
    {
        std::unique_lock<std::mutex> l(lock);
        // The condition is tested before sleeping, so a completion that came earlier is not
        // missed. A count left from an earlier run would end the wait at once, hence the reset to
        // 0 before a second Run.
        changed.wait(l, [&] { return calls > 0; });
    }
};

class AsyncParse : public ::testing::Test {
protected:
    void SetUp() override { Recorder::Reset(); }
    void TearDown() override
    {
        if (mReader)
            IngestHost::GetAsyncFileReaderSuite()->Close(mReader);
    }

    // Opens the file through the host's reader and runs the parse to its end.
    void Run(const Bytes& file, const FwlAsyncFileReaderSuite1* suite = Recorder::Suite())
    {
        mPath = QDR::MakeString(WriteTemp("async.mov", file));
        CwlSDKString name{};
        ASSERT_EQ(IngestHost::GetStringSuite()->AllocateFromUTF16(mPath.c_str(), &name), 0);
        ASSERT_EQ(IngestHost::GetAsyncFileReaderSuite()->Open(&name, 0, &mReader), 0);
        IngestHost::GetStringSuite()->DisposeString(&name);
        // Returns 0 even for a bad file or a refused read; the result of the parse comes through
        // the completion.
        EXPECT_EQ(mParser->ParseFileAsync(mPath, mReader, IngestHost::GetThreadedWorkSuite(), suite,
                                          IngestHost::GetStringSuite(), mOutcome.Function()),
                  0);
        mOutcome.Wait();
        // Closed only after the completion, since the parse reads through this handle until then.
        IngestHost::GetAsyncFileReaderSuite()->Close(mReader);
        mReader = 0;
        std::lock_guard<std::mutex> g(mOutcome.lock);
        EXPECT_EQ(mOutcome.calls, 1);
    }

    QDR::InterfaceRef<QT::IQTAtomReader> mParser = QT::MakeParser();
    Outcome mOutcome;
    zereviz::UTF16String mPath;
    int64_t mReader = 0;
};

// 16 bytes, an 8-byte header and two 4-byte fields, so the atom behind it starts at position 16.
Bytes Ftyp() { return Atom("ftyp", {Str("qt  "), U32(0)}); }
Bytes MoovBody() { return Cat({Mvhd(600, 60), VideoTrack().Build(), SoundTrack().Build()}); }

// Answers of a movie, for comparing the two parses.
std::string Summary(const QDR::InterfaceRef<QT::IQTMovie>& movie)
{
    // Needs video as track 0 and sound as track 1, as MoovBody builds them.
    std::string s = std::to_string(movie->GetTrackCount()) + "/" + std::to_string(movie->GetTimeScale()) + "/" +
                    std::to_string(movie->GetHeaderDataSize());
    auto video = TrackOf(movie, 0);
    QT::QTVideoSampleMap map;
    QT::QTVideoSampleList list;
    video->GetVideoSamples(false, true, map, list);
    for (const auto& v : list)
        s += "/" + std::to_string(v.offset) + ":" + std::to_string(v.size);
    auto sound = TrackOf(movie, 1);
    s += "/" + std::to_string(sound->GetAudioSampleRate(0));
    return s;
}

TEST_F(AsyncParse, HeaderReadsThenOneMoovReadThenTheMovie)
{
    // 'mdat' takes 8 + 5,000 bytes, so 'moov' starts at 16 + 5,008 = 5,024.
    const Bytes ftyp = Ftyp(), mdat = Atom("mdat", Zeros(5000)), moov = Atom("moov", MoovBody());
    const Bytes file = Cat({ftyp, mdat, moov});
    Run(file);
    EXPECT_EQ(mOutcome.code, 0);
    auto reads = Recorder::Reads();
    ASSERT_EQ(reads.size(), 4u);
    const int64_t atMoov = int64_t(ftyp.size() + mdat.size());
    EXPECT_EQ(reads[0].position, 0);
    EXPECT_EQ(reads[1].position, int64_t(ftyp.size()));
    EXPECT_EQ(reads[2].position, atMoov);
    // 16 bytes hold the 8-byte header and a 64-bit length behind it, so one read per atom is
    // enough in either case.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(reads[i].bytes, 16u);
    EXPECT_EQ(reads[3].position, atMoov);
    EXPECT_EQ(reads[3].bytes, uint32_t(moov.size()));
    ASSERT_TRUE(mOutcome.movie);
    EXPECT_EQ(Summary(mOutcome.movie), Summary(Parse(file)));
}

TEST_F(AsyncParse, OutcomesByFile)
{
    const Bytes ftyp = Ftyp();
    // Size field 1 announces a 64-bit length. The resize makes the atom really 5,000 bytes long,
    // so the length is true and the file is refused only after the whole atom was read.
    Bytes wideMoov = Cat({U32(1), Str("moov"), U64(5000), MoovBody()});
    wideMoov.resize(5000);
    struct Row {
        const char* name;
        Bytes file;
        int32_t code;
        std::vector<ReadCall> reads;
    };
    const uint32_t moovSize = uint32_t(MoovBody().size() + 8);
    // Rows without a third read are decided by the headers alone. The 200,000,000 bytes also reach
    // past the end of the file, yet the code is kResultMoovTooLarge, so the limit is checked
    // first. The 6-byte tail starts at 16 + 28 = 44 and is too short for a header, so nothing is
    // read there. A 64-bit length of 12 cannot cover its own 16 header bytes, nor a size of 3 its
    // 8.
    const Row rows[] = {
        {"64-bit moov of 5,000 bytes", Cat({ftyp, wideMoov}), QT::kResultBadFile, {{0, 16}, {16, 16}, {16, 5000}}},
        {"last moov with size 0", Cat({ftyp, U32(0), Str("moov"), MoovBody()}), 0, {{0, 16}, {16, 16}, {16, moovSize}}},
        {"moov of 200,000,000 bytes",
         Cat({ftyp, U32(200000000), Str("moov"), MoovBody()}),
         QT::kResultMoovTooLarge,
         {{0, 16}, {16, 16}}},
        {"moov past the end",
         Cat({ftyp, U32(moovSize + 1), Str("moov"), MoovBody()}),
         QT::kResultBadFile,
         {{0, 16}, {16, 16}}},
        {"6-byte tail, no moov",
         Cat({ftyp, Atom("free", Zeros(20)), Zeros(6)}),
         QT::kResultBadFile,
         {{0, 16}, {16, 16}}},
        {"64-bit length below its header",
         Cat({ftyp, U32(1), Str("free"), U64(12), Atom("moov", MoovBody())}),
         QT::kResultBadFile,
         {{0, 16}, {16, 16}}},
        {"size field 3", Cat({ftyp, U32(3), Str("free"), Zeros(30)}), QT::kResultBadFile, {{0, 16}, {16, 16}}},
        {"no trak", Cat({ftyp, Atom("moov", Mvhd(600, 60))}), QT::kResultBadFile, {{0, 16}, {16, 16}, {16, 116}}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Recorder::Reset();
        mOutcome.calls = 0;
        mOutcome.movie = nullptr;
        Run(r.file);
        EXPECT_EQ(mOutcome.code, r.code);
        EXPECT_TRUE(mOutcome.movie); // a movie comes also with a failure, unusable
        auto reads = Recorder::Reads();
        ASSERT_EQ(reads.size(), r.reads.size());
        for (size_t i = 0; i < reads.size(); ++i) {
            EXPECT_EQ(reads[i].position, r.reads[i].position) << i;
            EXPECT_EQ(reads[i].bytes, r.reads[i].bytes) << i;
        }
        if (r.code == 0) {
            // Summary includes the header data size, so both parses must have worked out the same
            // length for the 'moov' with size 0.
            EXPECT_EQ(Summary(mOutcome.movie), Summary(Parse(r.file)));
        }
    }
}

TEST_F(AsyncParse, RefusedFirstReadCompletesBeforeTheCallReturns)
{
    Recorder::refuseWith = kHostSuiteErrUnsupported;
    Run(Cat({Ftyp(), Atom("moov", MoovBody())}));
    EXPECT_EQ(mOutcome.code, kHostSuiteErrUnsupported);
    // Once ParseFileAsync has returned, the test's thread merely waits, so it can have run the
    // completion only inside the call.
    EXPECT_EQ(mOutcome.thread, std::this_thread::get_id());
}

TEST_F(AsyncParse, ReadErrorIsPassedOn)
{
    Recorder::failWith = kHostSuiteErrIO;
    Run(Cat({Ftyp(), Atom("moov", MoovBody())}));
    // The host's code arrives unchanged and is not turned into kResultBadFile.
    EXPECT_EQ(mOutcome.code, kHostSuiteErrIO);
}

TEST_F(AsyncParse, MissingSuiteIsAContractViolationAndNothingCompletes)
{
    bool called = false;
    // The first call lacks the string suite, the second has an empty completion function; one
    // condition covers both. Reader 1 was never opened, which does not matter because the check
    // comes before any read.
    ExpectContract(
        [&] {
            mParser->ParseFileAsync(u"/none.mov", 1, IngestHost::GetThreadedWorkSuite(), Recorder::Suite(), nullptr,
                                    [&](int32_t, const QDR::InterfaceRef<QT::IQTMovie>&) { called = true; });
        },
        "inThreadedWorkSuite != NULL && inAsyncFileReaderSuite != NULL && inStringSuite != NULL && "
        "inQTParseAsyncCompletionFunction != NULL",
        "QTAtomReader");
    ExpectContract(
        [&] {
            mParser->ParseFileAsync(u"/none.mov", 1, IngestHost::GetThreadedWorkSuite(), Recorder::Suite(),
                                    IngestHost::GetStringSuite(), {});
        },
        "inThreadedWorkSuite != NULL && inAsyncFileReaderSuite != NULL && inStringSuite != NULL && "
        "inQTParseAsyncCompletionFunction != NULL",
        "QTAtomReader");
    EXPECT_FALSE(called);
    EXPECT_TRUE(Recorder::Reads().empty());
}

TEST_F(AsyncParse, HostReaderCompletesOnceOnItsOwnThread)
{
    Run(Cat({Ftyp(), Atom("mdat", Zeros(64)), Atom("moov", MoovBody())}), IngestHost::GetAsyncFileReaderSuite());
    EXPECT_EQ(mOutcome.code, 0);
    EXPECT_NE(mOutcome.thread, std::this_thread::get_id());
    // The parser is free for another parse.
    mOutcome.calls = 0;
    Run(Cat({Ftyp(), Atom("moov", MoovBody())}), IngestHost::GetAsyncFileReaderSuite());
    EXPECT_EQ(mOutcome.code, 0);
    EXPECT_EQ(mOutcome.movie->GetTrackCount(), 2u);
}

} // namespace
