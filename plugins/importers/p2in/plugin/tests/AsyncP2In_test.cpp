// P2In's asynchronous importer through its entry, on IngestHost's frame
// suites and a threaded-work suite of the test's own whose runs the test
// starts, each on a thread of its own.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "FrameKit/FrameKit.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "QDR/File.h"
#include "qelmediatypes/PixelAspectRatio.h"
#include "P2InTestSupport.h"

namespace {

using namespace p2intest;

const Environment sEnvironment;

// The test's threaded-work suite: runs wait until the test starts them.
struct Work {
    std::mutex lock;
    std::map<int32_t, std::pair<CwlThreadedWorkCallback, void*>> registered;
    std::deque<int32_t> runs;
    int32_t next = 0;
    std::set<std::thread::id> threads;
    int ran = 0;
};
Work& TheWork()
{
    static Work w;
    return w;
}
HostSuiteErr Register(CwlThreadedWorkCallback callback, void* data, int32_t* out)
{
    std::lock_guard<std::mutex> g(TheWork().lock);
    *out = ++TheWork().next;
    TheWork().registered[*out] = {callback, data};
    return 0;
}
HostSuiteErr Queue(int32_t registration)
{
    std::lock_guard<std::mutex> g(TheWork().lock);
    TheWork().runs.push_back(registration);
    return 0;
}
HostSuiteErr Unregister(int32_t registration)
{
    std::lock_guard<std::mutex> g(TheWork().lock);
    TheWork().registered.erase(registration);
    return 0;
}
HostSuiteErr Reserved() { return 0; }
const CwlThreadedWorkSuite2 kWorkSuite = {&Reserved, &Queue, &Unregister, &Register};

// Runs every posted run, each on a new thread, one after another.
void RunPostedWork()
{
    for (;;) {
        std::pair<CwlThreadedWorkCallback, void*> run{};
        {
            std::lock_guard<std::mutex> g(TheWork().lock);
            if (TheWork().runs.empty())
                return;
            const int32_t r = TheWork().runs.front();
            TheWork().runs.pop_front();
            run = TheWork().registered.at(r);
        }
        std::thread t([&] {
            run.first(run.second);
            std::lock_guard<std::mutex> g(TheWork().lock);
            TheWork().threads.insert(std::this_thread::get_id());
            ++TheWork().ran;
        });
        t.join();
    }
}

class AsyncP2InTest : public P2InTest {
protected:
    void SetUp() override
    {
        P2InTest::SetUp();
        Zq::HoneybellSupport::RegisterSuite(kCwlThreadedWorkSuite, 2, &kWorkSuite);
        TheWork().ran = 0;
        TheWork().threads.clear();
    }
};

struct Async {
    ImportAsyncEntryFunc entry = nullptr;
    ImportAsyncImporter* importer = nullptr;
    int64_t ticksPerFrame = 0;
    void* privateData = nullptr;

    int32_t Request(int32_t operation, int64_t frame, const ImportFrameFormat* formats, int32_t count)
    {
        ImportAsyncRequestRecord r{};
        r.importer = importer;
        r.request.privateData = privateData;
        r.request.time = frame * ticksPerFrame + ticksPerFrame / 2;
        r.request.formats = formats;
        r.request.formatCount = count;
        return entry(operation, &r);
    }
    int32_t Lookup(int64_t frame, const ImportFrameFormat* formats, int32_t count, CwlVOviHandle* out)
    {
        ImportAsyncOperationRecord r{};
        r.importer = importer;
        r.time = frame * ticksPerFrame + ticksPerFrame / 2;
        r.formats = formats;
        r.formatCount = count;
        r.outFrame = out;
        return entry(kImportAsyncGetCachedFrame, &r);
    }
};

Async MakeAsync(ImporterFile& f)
{
    ImportAsyncImporterRecord rec{};
    rec.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelCreateAsyncImporter, &rec, nullptr), 0);
    Async a;
    a.entry = rec.entry;
    a.importer = rec.importer;
    a.ticksPerFrame = kTicksPerSecond * f.info.videoSampleSize / f.info.videoScale;
    a.privateData = f.access.privateData;
    return a;
}

CwlVOviHandle Cached(int32_t fileKey, int64_t frame, const CwlVOviCacheFormat& format)
{
    CwlVOviHandle h = nullptr;
    if (IngestHost::GetVOviCacheSuite()->FindFrame(fileKey, 0, frame, 1, &format, &h, 0, 0) < 0)
        return nullptr;
    return h;
}

std::vector<uint8_t> Bytes(CwlVOviHandle h, size_t n)
{
    char* p = nullptr;
    IngestHost::GetVOviSuite()->GetPixels(h, kCwlVOviAccess_Read, &p);
    return p ? std::vector<uint8_t>(p, p + n) : std::vector<uint8_t>();
}

int32_t Acquired()
{
    int32_t n = 0;
    for (auto [name, version] : {std::pair{kCwlVOviCacheSuite, 3}, std::pair{kCwlVOviCreator2Suite, 3},
                                 std::pair{kCwlVOviSuite, 1}, std::pair{kCwlThreadedWorkSuite, 2}})
        n += Zq::HoneybellSupport::GetSuiteAcquireCount(name, version);
    return n;
}

// A DV clip's asynchronous importer puts the coded frames into the host's
// cache; a request cancelled before the workers run is not decoded, a frame
// queued twice and cancelled once still arrives, the cache lookup refuses a
// format the clip cannot give, and disposal gives back every suite.
TEST_F(AsyncP2InTest, DvRequestsFillTheFrameCache)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0009AA", "GLOBAL-0009AA", 4}, "dv25_525", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0009AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    const int32_t before = Acquired();
    Async a = MakeAsync(f);
    ASSERT_NE(a.entry, nullptr);
    ASSERT_NE(a.importer, nullptr);
    EXPECT_EQ(Acquired(), before + 4);

    const ImportFrameFormat bgra{0, 0, kImportPixelFormat_BGRA}, any{0, 0, 0};
    CwlVOviHandle h = nullptr;
    EXPECT_EQ(a.Lookup(0, &bgra, 1, &h), kImportResultUnsupported);
    EXPECT_EQ(a.Lookup(0, &any, 1, &h), kImportResultUnsupported); // asked, not there yet

    // As the host does around its requests: each frame asked for stays in
    // the cache until it is taken or the wait for it ends.
    for (int n : {0, 1, 2, 3, 3}) {
        IngestHost::FrameCache::ExpectFrame(f.access.fileKey, 0, n);
        EXPECT_EQ(a.Request(kImportAsyncRequestFrame, n, &any, 1), 0);
    }
    for (int n : {1, 3}) {
        EXPECT_EQ(a.Request(kImportAsyncCancel, n, &any, 1), 0);
        IngestHost::FrameCache::CancelExpectedFrame(f.access.fileKey, 0, n);
    }
    RunPostedWork();
    EXPECT_EQ(TheWork().ran, 5);

    const std::vector<uint8_t> coded = [&] {
        std::string bytes;
        RunTool("ffmpeg -nostdin -loglevel error -i '" + card.Video("0009AA") + "' -c:v copy -f rawvideo -", "ffmpeg",
                &bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    }();
    ASSERT_EQ(coded.size(), 4u * 120000);
    const CwlVOviCacheFormat native{720, 480, 0x326E7664};
    for (int n : {0, 2, 3}) {
        CwlVOviHandle c = Cached(f.access.fileKey, n, native);
        ASSERT_NE(c, nullptr) << n;
        EXPECT_TRUE(Bytes(c, 120000) ==
                    std::vector<uint8_t>(coded.begin() + n * 120000, coded.begin() + (n + 1) * 120000));
        IngestHost::GetVOviSuite()->DisposeFrame(c);
    }
    EXPECT_EQ(Cached(f.access.fileKey, 1, native), nullptr);
    EXPECT_EQ(a.Lookup(2, &any, 1, &h), 0);
    ASSERT_NE(h, nullptr);
    IngestHost::GetVOviSuite()->DisposeFrame(h);
    for (int n : {0, 2, 3})
        IngestHost::FrameCache::CancelExpectedFrame(f.access.fileKey, 0, n);

    // Nothing runs: the flush returns at once.
    EXPECT_EQ(a.entry(kImportAsyncFlush, a.importer), 0);
    EXPECT_EQ(a.entry(kImportAsyncDispose, a.importer), 0);
    EXPECT_EQ(Acquired(), before);
}

// An AVC-Intra clip renders the same frames through the asynchronous
// importer as through selector 47, decoded on the workers' threads, at full
// size and at half size.
TEST_F(AsyncP2InTest, AvcIntraDecodesOnTheWorkers)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0010AA", "GLOBAL-0010AA", 3}, "avci100_1080p", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0010AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    Async a = MakeAsync(f);
    const ImportFrameFormat full{1920, 1080, 0}, half{960, 540, 0};
    EXPECT_EQ(a.Request(kImportAsyncRequestFrame, 1, &full, 1), 0);
    EXPECT_EQ(a.Request(kImportAsyncRequestFrame, 2, &half, 1), 0);
    RunPostedWork();
    EXPECT_EQ(TheWork().ran, 2);
    EXPECT_EQ(TheWork().threads.count(std::this_thread::get_id()), 0u);

    CwlVOviHandle fromQueue = Cached(f.access.fileKey, 1, CwlVOviCacheFormat{1920, 1080, 0x37767975});
    ASSERT_NE(fromQueue, nullptr);
    const std::vector<uint8_t> queued = Bytes(fromQueue, size_t(1920) * 2 * 1080);
    CwlVOviHandle small = Cached(f.access.fileKey, 2, CwlVOviCacheFormat{960, 540, 0x37767975});
    ASSERT_NE(small, nullptr);
    IngestHost::GetVOviSuite()->DisposeFrame(fromQueue);
    IngestHost::GetVOviSuite()->DisposeFrame(small);
    IngestHost::FrameCache::Purge(f.access.fileKey);

    const int64_t tpf = a.ticksPerFrame;
    CwlVOviHandle direct = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    req.time = tpf + tpf / 2;
    req.formats = &full;
    req.formatCount = 1;
    req.outFrame = &direct;
    ASSERT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 0);
    EXPECT_TRUE(Bytes(direct, queued.size()) == queued);
    IngestHost::GetVOviSuite()->DisposeFrame(direct);
    EXPECT_EQ(a.entry(kImportAsyncFlush, a.importer), 0);
    EXPECT_EQ(a.entry(kImportAsyncDispose, a.importer), 0);
}

// Runs posted work on other threads until stopped.
class Workers {
public:
    Workers()
        : mThread([this] {
              while (!mStop.load()) {
                  RunPostedWork();
                  std::this_thread::yield();
              }
              RunPostedWork(); // what was posted before the stop
          })
    {
    }
    ~Workers()
    {
        mStop.store(true);
        mThread.join();
    }

private:
    std::atomic<bool> mStop{false};
    std::thread mThread;
};

BE::IImporterInstanceRef OpenThroughHost(const std::string& path)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    EXPECT_TRUE(factory);
    if (!factory)
        return {};
    BE::Deprecated::IMediaInfoRef info;
    bool pending = true;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    EXPECT_EQ(factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio48000,
                                BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                                info, xmp, props, true),
              0);
    return info ? info->GetImporterInstance() : BE::IImporterInstanceRef();
}

// Through IngestHost: an AVC-Intra clip's frames come through selector
// 46's importer, decoded on the workers, equal to selector 47's; a DV
// clip's frames are asked for as 'bgra'.
TEST_F(AsyncP2InTest, IngestHostReadsFramesThroughTheAsynchronousImporter)
{
    ASSERT_EQ(IngestHost::LoadImporter(U16(P2IN_PLUGIN)), QDR::kSuccess);
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0011AA", "GLOBAL-0011AA", 3}, "avci100_1080p", 0));
    ASSERT_TRUE(card.AddClip({"0011BB", "GLOBAL-0011BB", 3}, "dv25_625", 0));

    std::vector<uint8_t> viaHost;
    {
        BE::IImporterInstanceRef inst = OpenThroughHost(card.Video("0011AA"));
        ASSERT_TRUE(inst);
        Workers workers;
        BE::VideoFrameRef frame;
        const qelmediatypes::TickTime t = qelmediatypes::TickTime::TicksToTime(8475667200LL + 100);
        ASSERT_EQ(inst->GetVideoFrame(0, t, frame), QDR::kSuccess);
        ASSERT_TRUE(frame);
        EXPECT_EQ(FK::BEToSDKPixelFormat(frame->GetPixelFormat()), 0x37767975u);
        const auto* p = static_cast<const uint8_t*>(frame->GetPixels());
        viaHost.assign(p, p + size_t(1920) * 2 * 1080);
    }
    EXPECT_GT(TheWork().ran, 0);
    EXPECT_EQ(TheWork().threads.count(std::this_thread::get_id()), 0u);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0011AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    const ImportFrameFormat full{1920, 1080, 0};
    CwlVOviHandle direct = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    req.time = 8475667200LL + 100;
    req.formats = &full;
    req.formatCount = 1;
    req.outFrame = &direct;
    ASSERT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 0);
    EXPECT_TRUE(Bytes(direct, viaHost.size()) == viaHost);
    IngestHost::GetVOviSuite()->DisposeFrame(direct);

    BE::IImporterInstanceRef dv = OpenThroughHost(card.Video("0011BB"));
    ASSERT_TRUE(dv);
    BE::VideoFrameRef frame;
    ASSERT_EQ(dv->GetVideoFrame(0, qelmediatypes::TickTime::TicksToTime(0), frame), QDR::kSuccess);
    ASSERT_TRUE(frame);
    EXPECT_EQ(FK::BEToSDKPixelFormat(frame->GetPixelFormat()), kImportPixelFormat_BGRA);
    EXPECT_EQ(frame->GetBounds().Width(), 720);
    EXPECT_EQ(frame->GetBounds().Height(), 576);
}

} // namespace

namespace {

// A frame already in the host's cache is not read or decoded again by the
// queue; a frame that is not there is.
TEST_F(AsyncP2InTest, CachedFrameIsNotDecodedAgain)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0011AA", "GLOBAL-0011AA", 4}, "dv25_525", 0));
    const std::u16string path = U16(card.Video("0011AA"));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0011AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    Async a = MakeAsync(f);
    const ImportFrameFormat any{0, 0, 0};
    const CwlVOviCacheFormat native{720, 480, 0x326E7664};
    QDR::FileTestHook::StartCounting();
    ASSERT_EQ(a.Request(kImportAsyncRequestFrame, 1, &any, 1), 0);
    RunPostedWork();
    CwlVOviHandle c = Cached(f.access.fileKey, 1, native);
    ASSERT_NE(c, nullptr);
    IngestHost::GetVOviSuite()->DisposeFrame(c);
    const uint64_t afterFirst = QDR::FileTestHook::ReadCount(path);
    EXPECT_GT(afterFirst, 0u);

    ASSERT_EQ(a.Request(kImportAsyncRequestFrame, 1, &any, 1), 0);
    RunPostedWork();
    EXPECT_EQ(QDR::FileTestHook::ReadCount(path), afterFirst);
    ASSERT_EQ(a.Request(kImportAsyncRequestFrame, 3, &any, 1), 0);
    RunPostedWork();
    EXPECT_GT(QDR::FileTestHook::ReadCount(path), afterFirst);
    EXPECT_EQ(TheWork().ran, 3);
    QDR::FileTestHook::Reset();
    EXPECT_EQ(a.entry(kImportAsyncDispose, a.importer), 0);
}

// A frame cache whose look-ups wait while the test holds its latch, so a
// decode can be kept running; it counts the frames added.
struct LatchedCache {
    std::mutex lock;
    std::condition_variable changed;
    bool held = false;
    bool waiting = false;
    int added = 0;
};
LatchedCache& TheLatch()
{
    static LatchedCache c;
    return c;
}
HostSuiteErr LatchedFind(int32_t fileKey, int32_t stream, int64_t frame, int32_t count,
                         const CwlVOviCacheFormat* formats, CwlVOviHandle* out, int32_t r1, int32_t r2)
{
    {
        std::unique_lock<std::mutex> g(TheLatch().lock);
        TheLatch().waiting = true;
        TheLatch().changed.notify_all();
        TheLatch().changed.wait(g, [] { return !TheLatch().held; });
        TheLatch().waiting = false;
    }
    return IngestHost::GetVOviCacheSuite()->FindFrame(fileKey, stream, frame, count, formats, out, r1, r2);
}
HostSuiteErr LatchedAdd(int32_t fileKey, int32_t stream, CwlVOviHandle frame, int64_t n, int32_t prefs,
                        int32_t reserved)
{
    {
        std::lock_guard<std::mutex> g(TheLatch().lock);
        ++TheLatch().added;
    }
    return IngestHost::GetVOviCacheSuite()->AddFrame(fileKey, stream, frame, n, prefs, reserved);
}
HostSuiteErr LatchedAddMemory(int32_t fileKey, int64_t key, CwlVOviHandle frame)
{
    return IngestHost::GetVOviCacheSuite()->AddMemoryFrame(fileKey, key, frame);
}
HostSuiteErr LatchedFindMemory(int32_t fileKey, int64_t key, CwlVOviHandle* out)
{
    return IngestHost::GetVOviCacheSuite()->FindMemoryFrame(fileKey, key, out);
}
const CwlVOviCacheSuite3 kLatchedCache = {&LatchedAdd, &LatchedFind, &LatchedAddMemory, &LatchedFindMemory};

// A flush while a decode runs on a worker waits until that decode has
// ended (its frame is in the cache when the flush returns), and a flush
// with nothing running returns at once.
TEST_F(AsyncP2InTest, FlushWaitsForTheRunningDecode)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0012AA", "GLOBAL-0012AA", 4}, "dv25_525", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0012AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    Zq::HoneybellSupport::RegisterSuite(kCwlVOviCacheSuite, 3, &kLatchedCache);
    Async a = MakeAsync(f);
    TheLatch().held = true;
    TheLatch().added = 0;

    const ImportFrameFormat any{0, 0, 0};
    ASSERT_EQ(a.Request(kImportAsyncRequestFrame, 2, &any, 1), 0);
    std::thread worker(RunPostedWork);
    {
        std::unique_lock<std::mutex> g(TheLatch().lock);
        TheLatch().changed.wait(g, [] { return TheLatch().waiting; });
    }
    // The decode is now held inside the worker.
    std::future<int> flushed = std::async(std::launch::async, [&] {
        const int32_t r = a.entry(kImportAsyncFlush, a.importer);
        std::lock_guard<std::mutex> g(TheLatch().lock);
        return r == 0 ? TheLatch().added : -1;
    });
    // However long it is given, the flush cannot end while the decode is held.
    EXPECT_EQ(flushed.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> g(TheLatch().lock);
        TheLatch().held = false;
    }
    TheLatch().changed.notify_all();
    EXPECT_EQ(flushed.get(), 1);
    worker.join();

    EXPECT_EQ(a.entry(kImportAsyncFlush, a.importer), 0);
    EXPECT_EQ(a.entry(kImportAsyncDispose, a.importer), 0);
    Zq::HoneybellSupport::RegisterSuite(kCwlVOviCacheSuite, 3, IngestHost::GetVOviCacheSuite());
}

// Withdrawing one queued request, on the latched cache that counts the
// frames added (its latch open): of three requests with the second
// cancelled before the workers run, three callbacks run and two frames are
// decoded; of one frame queued twice, at full and at half size, the
// cancel takes the older request only, so the half-size frame is decoded.
TEST_F(AsyncP2InTest, CancelWithdrawsTheOldestMatchingQueuedRequest)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0013AA", "GLOBAL-0013AA", 3}, "avci100_1080p", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0013AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    Zq::HoneybellSupport::RegisterSuite(kCwlVOviCacheSuite, 3, &kLatchedCache);
    TheLatch().held = false;
    TheLatch().added = 0;
    Async a = MakeAsync(f);
    const ImportFrameFormat full{1920, 1080, 0}, half{960, 540, 0};
    const CwlVOviCacheFormat fullFormat{1920, 1080, 0x37767975}, halfFormat{960, 540, 0x37767975};

    for (int n : {0, 1, 2})
        ASSERT_EQ(a.Request(kImportAsyncRequestFrame, n, &full, 1), 0);
    ASSERT_EQ(a.Request(kImportAsyncCancel, 1, &full, 1), 0);
    RunPostedWork();
    EXPECT_EQ(TheWork().ran, 3);
    EXPECT_EQ(TheLatch().added, 2);
    for (int n : {0, 2}) {
        CwlVOviHandle c = Cached(f.access.fileKey, n, fullFormat);
        EXPECT_NE(c, nullptr) << n;
        if (c)
            IngestHost::GetVOviSuite()->DisposeFrame(c);
    }
    EXPECT_EQ(Cached(f.access.fileKey, 1, fullFormat), nullptr);
    IngestHost::FrameCache::Purge(f.access.fileKey);

    TheWork().ran = 0;
    TheLatch().added = 0;
    ASSERT_EQ(a.Request(kImportAsyncRequestFrame, 1, &full, 1), 0);
    ASSERT_EQ(a.Request(kImportAsyncRequestFrame, 1, &half, 1), 0);
    // The cancel's own format does not matter: the source and frame do.
    ASSERT_EQ(a.Request(kImportAsyncCancel, 1, &half, 1), 0);
    RunPostedWork();
    EXPECT_EQ(TheWork().ran, 2);
    EXPECT_EQ(TheLatch().added, 1);
    EXPECT_EQ(Cached(f.access.fileKey, 1, fullFormat), nullptr);
    CwlVOviHandle small = Cached(f.access.fileKey, 1, halfFormat);
    EXPECT_NE(small, nullptr);
    if (small)
        IngestHost::GetVOviSuite()->DisposeFrame(small);
    IngestHost::FrameCache::Purge(f.access.fileKey);

    EXPECT_EQ(a.entry(kImportAsyncFlush, a.importer), 0);
    EXPECT_EQ(a.entry(kImportAsyncDispose, a.importer), 0);
    Zq::HoneybellSupport::RegisterSuite(kCwlVOviCacheSuite, 3, IngestHost::GetVOviCacheSuite());
}

} // namespace
