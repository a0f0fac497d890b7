// The renderer objects as their callers use them: the export video
// renderer made by class ID, the Sequence Render Suite of exporters, and
// the preview frame renderer answering at once or through its client.
#include <condition_variable>
#include <mutex>

#include "HoneybellSupport/HoneybellSupport.h"
#include "IngestHost/HostSuites.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"
#include "RenderSupport.h"
#include "sdk/Importer.h"

#include <algorithm>
#include <thread>

namespace rendertest {
namespace {

using qelmediatypes::TickTime;
namespace mt = qelmediatypes;

// The export renderer renders the session's sequence, hands each frame to
// the session's callback, and answers the renderer query.
TEST_F(RenderTest, ExportVideoRenderer)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=32\nheight=32\nrate=25/1\nframes=20\n")), 32, 32, mt::kFrameRate_VideoPAL);
    auto r = QDR::CreateClassInstanceRef<Zq::IExportVideoRenderer>(Zq::kVideoRendererClassID);
    ASSERT_TRUE(r);
    std::vector<TickTime> delivered;
    // The callback appends to a plain vector without a lock, and the check below reads it right
    // after RenderFrame returns, so delivery has to happen inside that call.
    r->SetSequence(seq, mt::kFrameRate_VideoPAL, [&](const FK::VideoFrameRef& f, TickTime t) {
        EXPECT_TRUE(f);
        delivered.push_back(t);
    });
    r->BeginRendererQuery();
    EXPECT_FALSE(r->HasRendererQueryAnswer());
    Zq::RenderRequest req;
    FK::VideoFrameRef f;
    // 0.2 s at 25 frames per second is frame 5, and the test clip carries its frame number in
    // blue, so the pixel check expects 5.
    ASSERT_EQ(r->RenderFrame(TickTime(0.2), req, f), 0);
    EXPECT_EQ(PixelOf(f, 16, 20).b, 5);
    EXPECT_EQ(delivered, std::vector<TickTime>{TickTime(0.2)});
    EXPECT_TRUE(r->HasRendererQueryAnswer());
    EXPECT_EQ(r->GetRendererQueryAnswer(), 1);

    // From the video segments of the track group, the same picture.
    auto segments = QDR::QueryInterfaceRef<QDR::QDRUnknown>(seq->GetTrackGroup(BE::kMediaType_Video));
    // An empty callback is passed here, so this picture comes back through the output reference
    // alone and `delivered` stays as it was.
    r->SetVideoSegments(segments, mt::kFrameRate_VideoPAL, {});
    FK::VideoFrameRef g;
    ASSERT_EQ(r->RenderFrame(TickTime(0.2), req, g), 0);
    EXPECT_EQ(PixelOf(g, 16, 20).b, 5);
    // An empty segment reference replaces the earlier source, and the render then reports its own
    // result code instead of repeating the last picture as a success.
    r->SetVideoSegments({}, mt::kFrameRate_VideoPAL, {});
    EXPECT_EQ(r->RenderFrame(TickTime(0.2), req, g), Zq::kResultNothingToRender);
}

// Collects the answers to queued renders. `m` guards both vectors while callbacks can still
// arrive, and the handles in `frames` belong to the test, which must dispose of them.
struct AsyncResults {
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::pair<int64_t, int32_t>> got; // time, status
    std::vector<CwlVOviHandle> frames;
};

void OnAsyncFrame(void* data, void* request, int64_t time, CwlVOviHandle frame, uint32_t format, int32_t status)
{
    auto* r = static_cast<AsyncResults*>(data);
    std::lock_guard<std::mutex> g(r->m);
    // The test registers and queues with the same address, so the callback's data and the
    // request's own pointer must match.
    EXPECT_EQ(request, data);
    EXPECT_EQ(format, status == 0 ? kImportPixelFormat_BGRA : 0u);
    r->got.emplace_back(time, status);
    r->frames.push_back(frame);
    // Notifying with the mutex still held keeps the waiting test from going on, and this struct
    // from leaving scope, before notify_all has returned.
    r->cv.notify_all();
}

// Exporters render by renderer ID: at once (slot 2) and queued (slots 3
// and 4); bad records are refused before anything is rendered.
TEST_F(RenderTest, SequenceRenderSuite)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=48\nheight=32\nrate=25/1\nframes=20\n")), 48, 32, mt::kFrameRate_VideoPAL);
    Zq::VisionRender::SetExporterResolver([&](int32_t id) {
        // Exporter 7 is the one known ID; any other gets a null object, which is how the calls
        // with 8 below exercise an unknown exporter.
        return id == 7 ? Zq::ObjectRef(static_cast<QDR::QDRUnknown*>(seq.Get())) : Zq::ObjectRef();
    });
    const void* table = nullptr;
    Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite()->AcquireSuite(kFwlSequenceRenderSuite, 3, &table);
    auto* suite = static_cast<const SequenceRenderSuite3*>(table);
    ASSERT_TRUE(suite);
    const CwlVOviSuite1* vovi = IngestHost::GetVOviSuite();
    const int64_t tpf = mt::kFrameRate_VideoPAL.GetTicksPerFrame();

    // Starting at -1 shows that the refused call really writes 0 to the ID, the value that a
    // successful call must not give.
    int32_t id = -1;
    EXPECT_LT(suite->MakeVideoRenderer(8, &id, tpf), 0);
    EXPECT_EQ(id, 0);
    ASSERT_EQ(suite->MakeVideoRenderer(7, &id, tpf), 0);
    ASSERT_NE(id, 0);

    const uint32_t bgra = kImportPixelFormat_BGRA;
    // Asks for 24x16, half the sequence's 48x32 in both directions, so the bounds check below
    // proves that the frame follows the request and not the source. The record points at `bgra`,
    // which lives as long as the test.
    SequenceRender_ParamsRec params{&bgra, 1, 24, 16, 1, 1, 3, 0, 0, 3, 1};
    SequenceRender_GetFrameReturnRec result{};
    ASSERT_EQ(suite->RenderVideoFrame(id, 3 * tpf, &params, 6, &result), 0);
    ASSERT_TRUE(result.outFrame != nullptr); // a value: the packed field is unaligned
    CwlVOviRect bounds{};
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    vovi->GetBounds(result.outFrame, &bounds);
    vovi->GetPixels(result.outFrame, 0, &pixels);
    vovi->GetRowBytes(result.outFrame, &rowBytes);
    EXPECT_EQ(bounds.right, 24);
    EXPECT_EQ(bounds.bottom, 16);
    // Row 10, column 12 at four bytes a pixel. The row step is the one the frame reports, since it
    // may exceed 24 * 4, and the cast avoids a negative value where char is signed.
    EXPECT_EQ(uint8_t(pixels[10 * rowBytes + 12 * 4]), 3); // blue holds the frame number
    EXPECT_EQ(vovi->DisposeFrame(result.outFrame), 0);

    SequenceRender_ParamsRec bad = params;
    // The pointer still leads to a single format, so code that trusted this count would read far
    // past it.
    bad.pixelFormatCount = 100;
    EXPECT_LT(suite->RenderVideoFrame(id, 0, &bad, 6, &result), 0);
    bad = params;
    bad.pixelFormats = nullptr;
    EXPECT_LT(suite->RenderVideoFrame(id, 0, &bad, 6, &result), 0);
    // This ID was never handed out, so the lookup itself has to fail although the record is good.
    EXPECT_LT(suite->RenderVideoFrame(id + 100, 0, &params, 6, &result), 0);

    AsyncResults async;
    EXPECT_LT(suite->QueueAsyncVideoFrameRender(id, 0, &params, 6, &async), 0); // no callback yet
    ASSERT_EQ(suite->SetAsyncRenderCallback(id, &async, &OnAsyncFrame), 0);
    for (int64_t n = 0; n < 4; ++n)
        ASSERT_EQ(suite->QueueAsyncVideoFrameRender(id, n * tpf, &params, 6, &async), 0);
    {
        std::unique_lock<std::mutex> l(async.m);
        // The predicate is tested under the lock, so answers that came before the wait are counted
        // too. The 20-second limit turns a lost answer into a failed test instead of a hang.
        ASSERT_TRUE(async.cv.wait_for(l, std::chrono::seconds(20), [&] { return async.got.size() == 4; }));
    }
    // Queued frames may finish in any order. Pairs sort by time first, which lines entry n up with
    // the request for n * tpf.
    std::sort(async.got.begin(), async.got.end());
    for (int64_t n = 0; n < 4; ++n) {
        EXPECT_EQ(async.got[n].first, n * tpf);
        EXPECT_EQ(async.got[n].second, 0);
    }
    // `frames` was not sorted along with `got`, so the two no longer match by index; disposal does
    // not depend on that.
    for (CwlVOviHandle h : async.frames)
        EXPECT_EQ(vovi->DisposeFrame(h), 0);

    // Another exporter may not release the renderer. The refusal must leave it registered, as the
    // release by its owner succeeds next, and after that the ID no longer renders.
    EXPECT_LT(suite->ReleaseVideoRenderer(8, id), 0);
    EXPECT_EQ(suite->ReleaseVideoRenderer(7, id), 0);
    EXPECT_LT(suite->RenderVideoFrame(id, 0, &params, 6, &result), 0);
    // The resolver refers to the local `seq`, so it is cleared before that goes out of scope.
    Zq::VisionRender::SetExporterResolver({});
}

} // namespace

// An export session's render container as the exporter host has it: it
// makes the renderer by class ID, gives it the sequence and registers it.
class FakeSession : public QDR::ObjectImpl<FakeSession, Zq::IVideoRenderContainer> {
public:
    explicit FakeSession(BE::ISequenceRef s) : mSequence(std::move(s)) {}
    void CreateFrameRenderer(Zq::ObjectRef& out, const mt::FrameRate& rate) override
    {
        out = QDR::CreateClassInstanceRef(Zq::kVideoRendererClassID);
        // The renderer needs its sequence before it is handed back. With no frame callback given,
        // results reach the caller through the render call alone.
        QDR::QueryInterfaceRef<Zq::IExportVideoRenderer>(out)->SetSequence(mSequence, rate, {});
        ++mMade;
    }
    // A null renderer is not counted, so a count of 1 also shows that the suite passed a real
    // object back.
    void ReleaseFrameRenderer(Zq::ObjectRef renderer) override { mReleased += renderer ? 1 : 0; }
    BE::ISequenceRef mSequence;
    int mMade = 0, mReleased = 0;
};

namespace {

// Renderers of an export are made and released through its session.
TEST_F(RenderTest, SequenceRenderSuiteThroughSession)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=16\nheight=16\nrate=25/1\nframes=5\n")), 16, 16, mt::kFrameRate_VideoPAL);
    QDR::InterfaceRef<FakeSession> session(new FakeSession(seq));
    Zq::VisionRender::SetExporterResolver([&](int32_t) { return Zq::ObjectRef(session->PrimaryUnknown()); });
    const SequenceRenderSuite3* suite = Zq::VisionRender::GetSequenceRenderSuite();
    int32_t id = 0;
    ASSERT_EQ(suite->MakeVideoRenderer(3, &id, mt::kFrameRate_VideoPAL.GetTicksPerFrame()), 0);
    EXPECT_EQ(session->mMade, 1);
    const uint32_t bgra = kImportPixelFormat_BGRA;
    SequenceRender_ParamsRec params{&bgra, 1, 16, 16, 1, 1, 3, 0, 0, 3, 0};
    SequenceRender_GetFrameReturnRec result{};
    ASSERT_EQ(suite->RenderVideoFrame(id, mt::kFrameRate_VideoPAL.GetTicksPerFrame() * 2, &params, 6, &result), 0);
    char* pixels = nullptr;
    IngestHost::GetVOviSuite()->GetPixels(result.outFrame, 0, &pixels);
    // With rows of 16 * 4 = 64 bytes, offset 512 is the first pixel of row 8; the time of two
    // frames makes its blue 2.
    EXPECT_EQ(uint8_t(pixels[0 + 16 * 4 * 8]), 2);
    IngestHost::GetVOviSuite()->DisposeFrame(result.outFrame);
    ASSERT_EQ(suite->ReleaseVideoRenderer(3, id), 0);
    EXPECT_EQ(session->mReleased, 1);
    Zq::VisionRender::SetExporterResolver({});
}

// Records what the frame renderer sends back later. Callbacks store the request's context under
// `mLock` and wake WaitForAnswers; abandoned and failed requests share one list, so either kind
// shows up as a failure.
class Client : public QDR::ObjectImpl<Client, Zq::IRenderFrameClient> {
public:
    void FrameReady(void* context, Zq::ObjectRef, TickTime time, FK::VideoFrameRef frame) override
    {
        std::lock_guard<std::mutex> g(mLock);
        mContexts.push_back(context);
        mTime = time;
        mFrame = frame;
        mCv.notify_all();
    }
    void RequestAbandoned(void* context) override { Failed(context); }
    void RequestFailed(void* context) override { Failed(context); }
    void Failed(void* context)
    {
        std::lock_guard<std::mutex> g(mLock);
        mFailed.push_back(context);
        mCv.notify_all();
    }
    bool WaitForAnswers(size_t n)
    {
        std::unique_lock<std::mutex> l(mLock);
        // Failures count as answers, so a failed request ends the wait early and is then reported
        // by the check on `mFailed`. With `n` of 0 it returns at once.
        return mCv.wait_for(l, std::chrono::seconds(20), [&] { return mContexts.size() + mFailed.size() >= n; });
    }
    std::mutex mLock;
    std::condition_variable mCv;
    std::vector<void*> mContexts, mFailed;
    TickTime mTime;
    FK::VideoFrameRef mFrame;
};

// A preview request is answered exactly once: at once within its wait, or
// later through the client.
TEST_F(RenderTest, FrameRendererAnswersOnce)
{
    auto seq =
        SequenceOf(OpenClip(Clip("width=64\nheight=48\nrate=25/1\nframes=20\n")), 64, 48, mt::kFrameRate_VideoPAL);
    auto renderer = QDR::CreateClassInstanceRef<Zq::IFrameRenderer>(Zq::kFrameRendererClassID);
    ASSERT_TRUE(renderer);
    QDR::InterfaceRef<Client> client(new Client);
    renderer->BeginRequest();
    renderer->SetFrameRect(BE::FrameRect(0, 0, 32, 24), mt::kPixelAspectRatio_Square);
    renderer->SetRenderQuality(1);
    renderer->SetFieldType(0);
    renderer->SetFieldProcessing(2);
    renderer->SetClient(Zq::IRenderFrameClientRef(client.Get()));
    const std::vector<mt::PixelFormat> formats{Kvx::kPixelFormat_BGRA_4444_8u};
    const Zq::ObjectRef source(static_cast<QDR::QDRUnknown*>(seq.Get()));

    FK::VideoFrameRef now;
    // Set to true beforehand, so the check for false proves that the call wrote it.
    bool deferred = true;
    ASSERT_EQ(
        renderer->RequestFrame(TickTime(0.4), mt::kFrameRate_VideoPAL, source, formats, 0, 20000, &now, now, deferred),
        0);
    ASSERT_TRUE(now);
    EXPECT_FALSE(deferred);
    EXPECT_EQ(now->GetBounds().Width(), 32);
    EXPECT_EQ(PixelOf(now, 16, 16).b, 10);

    // Only the addresses matter, as five distinct request contexts; the values are never set or
    // read.
    int contexts[5];
    size_t atOnce = 0;
    for (int i = 0; i < 5; ++i) {
        FK::VideoFrameRef f;
        // With a wait of 0, each of frames 0 to 4 may come back directly or be deferred, depending
        // on timing. The test accepts both but requires exactly one of the two per call.
        ASSERT_EQ(renderer->RequestFrame(TickTime(0.04 * i), mt::kFrameRate_VideoPAL, source, formats, 0, 0,
                                         &contexts[i], f, deferred),
                  0);
        EXPECT_NE(bool(f), deferred);
        atOnce += f ? 1 : 0;
    }
    ASSERT_TRUE(client->WaitForAnswers(5 - atOnce));
    // Leaves time for a surplus answer to arrive, which would push the sum below past 5; the wait
    // above stops as soon as enough have come.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::lock_guard<std::mutex> g(client->mLock);
    EXPECT_EQ(client->mContexts.size() + atOnce, 5u);
    EXPECT_TRUE(client->mFailed.empty());

    FK::VideoFrameRef none;
    // A request without a source is refused by its status.
    EXPECT_LT(renderer->RequestFrame(TickTime(0.0), mt::kFrameRate_VideoPAL, Zq::ObjectRef(), formats, 0, 10, nullptr,
                                     none, deferred),
              0);
}

} // namespace
} // namespace rendertest
