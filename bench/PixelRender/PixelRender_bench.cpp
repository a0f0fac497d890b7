// PixelRender's conversions and scaled copy on 1920 x 1080 frames, each beside
// an anchor timed in the same stretch of the run:
// - libswscale (SWS_BILINEAR for conversions, SWS_AREA for the reduction,
//   video range, the same matrix) where it has the formats;
// - libavcodec's v210 codec with libswscale between v210's 4:2:2 and BGRA;
// - a plain memcpy moving as many bytes as the conversion reads and writes
//   together, for the v210 and float formats;
// - our own conversion on one thread, for the banded conversions on all
//   processors.
// Each case runs its two sides interleaved (ours, anchor, anchor, ours, ...)
// over several repetitions, each timed burst after an untimed one of the
// same side, on buffers allocated (on 64-byte boundaries, as frames are)
// and written before timing, and reports the median ratio (anchor time /
// ours; above 1 ours is faster) with its spread. The process is pinned to
// one processor when the machine allows it. QVT_BENCH_REPETITIONS sets the
// repetitions (default 7). Under a QVT_CPU cap libswscale gets the same
// processor features as our paths.
// Ours converts at quality 4 unless its row says otherwise.
#include <benchmark/benchmark.h>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LibavCpuCap.h"
#include "PixelRender/CpuCap.h"
#include "PixelRender/PixelRender.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/cpu.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr int W = 1920, H = 1080;

// Bytes on 64-byte boundaries, as frames are allocated.
struct Bytes {
    struct Free {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, Free> p;
    size_t n = 0;
    explicit Bytes(size_t size) : p(static_cast<uint8_t*>(std::aligned_alloc(64, (size + 63) / 64 * 64))), n(size) {}
    uint8_t* data() const { return p.get(); }
    size_t size() const { return n; }
};

Bytes Noise(size_t n)
{
    Bytes v(n);
    uint64_t x = 0x9E3779B97F4A7C15ull; // xorshift: quick, and noise is all it needs to be
    for (size_t i = 0; i < n; i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(v.data() + i, &x, std::min<size_t>(8, n - i));
    }
    return v;
}

// A picture in one of our formats, with real content: noise for RGB,
// legal YUV and in-range floats made from noise for the others.
Bytes Picture(PixelRenderPixelFormat f, int w, int h)
{
    Bytes rgb = Noise(size_t(w) * h * 4);
    if (f == kPXR_BGRA_8u)
        return rgb;
    Bytes out(size_t(PXR_GetBufferSize(f, w, h)));
    PXR_Convert(rgb.data(), w * 4, kPXR_BGRA_8u, out.data(), PXR_GetRowBytes(f, w), f, w, h, 4);
    return out;
}

struct Side {
    std::function<void()> run;
};

// Sides are made when their case runs, so a filtered run makes no buffers
// for the cases it leaves out.
using MakeSide = std::function<Side()>;
struct Case {
    std::string name, anchor;
    MakeSide ours, other;
};

// libswscale's planes of one picture in a tight buffer.
struct SwsPicture {
    Bytes bytes{0};
    uint8_t* planes[4] = {};
    int strides[4] = {};
    SwsPicture(AVPixelFormat f, int w, int h)
    {
        if (f == AV_PIX_FMT_YUV420P) {
            bytes = Noise(size_t(w) * h * 3 / 2);
            planes[0] = bytes.data(), planes[1] = bytes.data() + w * h, planes[2] = planes[1] + w * h / 4;
            strides[0] = w, strides[1] = strides[2] = w / 2;
        } else {
            const int bpp = f == AV_PIX_FMT_UYVY422 ? 2 : 4;
            bytes = Noise(size_t(w) * h * bpp);
            planes[0] = bytes.data();
            strides[0] = w * bpp;
        }
    }
};

Side OursSide(PixelRenderPixelFormat from, PixelRenderPixelFormat to, int dw, int dh, int32_t quality = 4)
{
    auto src = std::make_shared<Bytes>(Picture(from, W, H));
    auto dst = std::make_shared<Bytes>(Noise(size_t(PXR_GetBufferSize(to, dw, dh))));
    return {[=] {
        const int32_t r = PXR_ScaleConvert(src->data(), PXR_GetRowBytes(from, W), W, H, from, 0, dst->data(),
                                           PXR_GetRowBytes(to, dw), dw, dh, to, 0, quality);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }};
}

Side SwsSide(AVPixelFormat from, AVPixelFormat to, int dw, int dh, int flags, bool bt709)
{
    SwsContext* ctx = sws_getContext(W, H, from, dw, dh, to, flags, nullptr, nullptr, nullptr);
    if (!ctx)
        return {};
    if (bt709) {
        int* inv;
        int* table;
        int srcRange, dstRange, brightness, contrast, saturation;
        sws_getColorspaceDetails(ctx, &inv, &srcRange, &table, &dstRange, &brightness, &contrast, &saturation);
        const int* m = sws_getCoefficients(SWS_CS_ITU709);
        sws_setColorspaceDetails(ctx, m, srcRange, m, dstRange, brightness, contrast, saturation);
    }
    auto src = std::make_shared<SwsPicture>(from, W, H);
    auto dst = std::make_shared<SwsPicture>(to, dw, dh);
    auto owner = std::shared_ptr<SwsContext>(ctx, sws_freeContext);
    return {[=] {
        const int r = sws_scale(owner.get(), src->planes, src->strides, 0, H, dst->planes, dst->strides);
        benchmark::DoNotOptimize(r);
        benchmark::ClobberMemory();
    }};
}

// v210 through libavcodec's v210 codec on one thread and libswscale to or
// from its 10-bit 4:2:2 planes (SWS_BILINEAR, video range, BT.601): a
// frame decoded and converted to BGRA, or converted and encoded.
Side V210CodecSide(bool toV210)
{
    const AVCodec* codec = toV210 ? avcodec_find_encoder(AV_CODEC_ID_V210) : avcodec_find_decoder(AV_CODEC_ID_V210);
    if (!codec)
        return {};
    auto ctx = std::shared_ptr<AVCodecContext>(avcodec_alloc_context3(codec),
                                               [](AVCodecContext* c) { avcodec_free_context(&c); });
    ctx->width = W, ctx->height = H, ctx->thread_count = 1, ctx->time_base = {1, 25};
    ctx->pix_fmt = AV_PIX_FMT_YUV422P10;
    const auto sws =
        std::shared_ptr<SwsContext>(toV210 ? sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_YUV422P10,
                                                            SWS_BILINEAR, nullptr, nullptr, nullptr)
                                           : sws_getContext(W, H, AV_PIX_FMT_YUV422P10, W, H, AV_PIX_FMT_BGRA,
                                                            SWS_BILINEAR, nullptr, nullptr, nullptr),
                                    sws_freeContext);
    if (!sws || avcodec_open2(ctx.get(), codec, nullptr) < 0)
        return {};
    const auto freeFrame = [](AVFrame* f) { av_frame_free(&f); };
    const auto freePacket = [](AVPacket* p) { av_packet_free(&p); };
    auto planes = std::shared_ptr<AVFrame>(av_frame_alloc(), freeFrame);
    auto packet = std::shared_ptr<AVPacket>(av_packet_alloc(), freePacket);
    auto rgb = std::make_shared<Bytes>(Noise(size_t(W) * H * 4));
    if (toV210) {
        planes->format = AV_PIX_FMT_YUV422P10, planes->width = W, planes->height = H;
        if (av_frame_get_buffer(planes.get(), 64) < 0)
            return {};
        return {[=] {
            const uint8_t* src[4] = {rgb->data()};
            const int stride[4] = {W * 4};
            sws_scale(sws.get(), src, stride, 0, H, planes->data, planes->linesize);
            if (avcodec_send_frame(ctx.get(), planes.get()) == 0 &&
                avcodec_receive_packet(ctx.get(), packet.get()) == 0)
                av_packet_unref(packet.get());
            benchmark::ClobberMemory();
        }};
    }
    const int rowBytes = PXR_GetRowBytes(kPXR_V210, W);
    auto v210 = std::make_shared<Bytes>(Picture(kPXR_V210, W, H));
    return {[=] {
        packet->data = v210->data(), packet->size = rowBytes * H;
        if (avcodec_send_packet(ctx.get(), packet.get()) == 0 && avcodec_receive_frame(ctx.get(), planes.get()) == 0) {
            uint8_t* dst[4] = {rgb->data()};
            const int stride[4] = {W * 4};
            sws_scale(sws.get(), planes->data, planes->linesize, 0, H, dst, stride);
            av_frame_unref(planes.get());
        }
        benchmark::ClobberMemory();
    }};
}

// memcpy of the bytes a conversion moves: it reads the source and writes
// the destination, so (source + destination) / 2 copied.
Side MemcpySide(PixelRenderPixelFormat from, PixelRenderPixelFormat to)
{
    const size_t n = size_t(PXR_GetBufferSize(from, W, H) + PXR_GetBufferSize(to, W, H)) / 2;
    auto a = std::make_shared<Bytes>(Noise(n));
    auto b = std::make_shared<Bytes>(Noise(n));
    return {[=] {
        std::memcpy(b->data(), a->data(), n);
        benchmark::ClobberMemory();
    }};
}

// A pool of threads for PXR_SetExecutor: tasks are taken in turn from one
// counter by the pool and the calling thread.
class Pool {
public:
    explicit Pool(unsigned threads)
    {
        for (unsigned i = 0; i < threads; ++i)
            mThreads.emplace_back([this] { Work(); });
    }
    ~Pool()
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStop = true;
        }
        mWake.notify_all();
        for (auto& t : mThreads)
            t.join();
    }
    static void Run(void* self, int32_t count, PXR_Task task, void* context)
    {
        static_cast<Pool*>(self)->RunAll(count, task, context);
    }
    size_t Size() const { return mThreads.size() + 1; }

private:
    void RunAll(int32_t count, PXR_Task task, void* context)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mTask = task, mContext = context, mCount = count;
            mNext = 0, mDone = 0;
            ++mGeneration;
        }
        mWake.notify_all();
        Take();
        std::unique_lock<std::mutex> lock(mMutex);
        mFinished.wait(lock, [&] { return mDone == mCount; });
    }
    void Take()
    {
        for (;;) {
            const int32_t i = mNext.fetch_add(1);
            if (i >= mCount)
                return;
            mTask(mContext, i);
            std::lock_guard<std::mutex> lock(mMutex);
            if (++mDone == mCount)
                mFinished.notify_all();
        }
    }
    void Work()
    {
        uint64_t seen = 0;
        for (;;) {
            {
                std::unique_lock<std::mutex> lock(mMutex);
                mWake.wait(lock, [&] { return mStop || mGeneration != seen; });
                if (mStop)
                    return;
                seen = mGeneration;
            }
            Take();
        }
    }

    std::vector<std::thread> mThreads;
    std::mutex mMutex;
    std::condition_variable mWake, mFinished;
    bool mStop = false;
    uint64_t mGeneration = 0;
    PXR_Task mTask = nullptr;
    void* mContext = nullptr;
    int32_t mCount = 0;
    std::atomic<int32_t> mNext{0};
    int32_t mDone = 0;
};

Pool& ThePool()
{
    static Pool pool(std::max(1u, std::thread::hardware_concurrency()) - 1);
    return pool;
}

// Our conversion on all processors (the executor set around each call).
Side BandedSide(PixelRenderPixelFormat from, PixelRenderPixelFormat to)
{
    Side one = OursSide(from, to, W, H);
    return {[one] {
        PXR_SetExecutor(&Pool::Run, &ThePool());
        one.run();
        PXR_SetExecutor(nullptr, nullptr);
    }};
}

int Repetitions()
{
    const char* s = std::getenv("QVT_BENCH_REPETITIONS");
    return s && *s ? std::max(5, std::atoi(s)) : 7;
}

double Seconds(const Side& s, int calls)
{
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i)
        s.run();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / calls;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
}

struct Result {
    double ratio, low, high, oursMs, otherMs;
};

// The two sides in turn, each repetition a burst of about 20 ms a side;
// which side goes first alternates. Each timed burst follows an untimed
// one of the same side: for tens of milliseconds after the other side's
// burst a side runs slower on this class of machine (identical work timed
// against itself too), and the median of an odd count of repetitions took
// the order that favoured one side.
Result Measure(const Side& ours, const Side& other)
{
    for (int i = 0; i < 2; ++i)
        ours.run(), other.run();
    const double guess = std::max(Seconds(ours, 1), Seconds(other, 1));
    const int calls = std::max(1, int(0.02 / std::max(guess, 1e-6)));
    auto settled = [calls](const Side& s) {
        Seconds(s, calls);
        return Seconds(s, calls);
    };
    std::vector<double> ratios, oursTimes, otherTimes;
    for (int r = 0; r < Repetitions(); ++r) {
        double a, b;
        if (r % 2 == 0) {
            a = settled(ours);
            b = settled(other);
        } else {
            b = settled(other);
            a = settled(ours);
        }
        oursTimes.push_back(a), otherTimes.push_back(b), ratios.push_back(b / a);
    }
    return {Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
            *std::max_element(ratios.begin(), ratios.end()), Median(oursTimes) * 1e3, Median(otherTimes) * 1e3};
}

std::vector<std::pair<std::string, Result>>& Results()
{
    static std::vector<std::pair<std::string, Result>> r;
    return r;
}

void Register(const Case& c)
{
    benchmark::RegisterBenchmark(c.name.c_str(),
                                 [c](benchmark::State& st) {
                                     const Side ours = c.ours(), other = c.other();
                                     if (!other.run) {
                                         st.SkipWithError("no anchor (libswscale or libavcodec refused the formats)");
                                         return;
                                     }
                                     Result r{};
                                     for ([[maybe_unused]] auto _ : st) {
                                         r = Measure(ours, other);
                                         st.SetIterationTime(r.oursMs / 1e3);
                                     }
                                     st.counters["ratio"] = r.ratio;
                                     st.counters["ratio_low"] = r.low;
                                     st.counters["ratio_high"] = r.high;
                                     st.counters[c.anchor + "_ms"] = r.otherMs;
                                     Results().emplace_back(c.name + " (" + c.anchor + ")", r);
                                 })
        ->Iterations(1)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
}

void RegisterAll()
{
    struct SwsPair {
        const char* name;
        PixelRenderPixelFormat from, to;
        AVPixelFormat af, at;
        int dw, dh, flags;
        bool bt709;
        int32_t quality = 4;
    };
    const SwsPair sws[] = {
        {"BGRA_to_UYVY", kPXR_BGRA_8u, kPXR_UYVY_8u, AV_PIX_FMT_BGRA, AV_PIX_FMT_UYVY422, W, H, SWS_BILINEAR, false},
        {"UYVY_to_BGRA", kPXR_UYVY_8u, kPXR_BGRA_8u, AV_PIX_FMT_UYVY422, AV_PIX_FMT_BGRA, W, H, SWS_BILINEAR, false},
        {"BGRA_to_YUV420P", kPXR_BGRA_8u, kPXR_YV12_8u, AV_PIX_FMT_BGRA, AV_PIX_FMT_YUV420P, W, H, SWS_BILINEAR, false},
        {"YUV420P_to_BGRA", kPXR_YV12_8u, kPXR_BGRA_8u, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, W, H, SWS_BILINEAR, false},
        {"YUV420P_709_to_BGRA", kPXR_YV12_8u_709, kPXR_BGRA_8u, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, W, H, SWS_BILINEAR,
         true},
        // Chroma per field: libswscale has no such siting, so its
        // progressive conversion is the anchor.
        {"YUV420P_fields_to_BGRA", kPXR_YVI2_8u, kPXR_BGRA_8u, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, W, H, SWS_BILINEAR,
         false},
        {"YUV420P_709_fields_to_BGRA", kPXR_YVI7_8u, kPXR_BGRA_8u, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, W, H,
         SWS_BILINEAR, true},
        {"Scale_BGRA_1080_to_720", kPXR_BGRA_8u, kPXR_BGRA_8u, AV_PIX_FMT_BGRA, AV_PIX_FMT_BGRA, 1280, 720, SWS_AREA,
         false},
        // libswscale's 4:2:0 to BGRA repeats each chroma sample over its
        // 2 x 2 pixels (its output is within two code values of ours at
        // quality 2), while the rows above interpolate chroma both ways at
        // quality 4: this row does the anchor's work.
        {"YUV420P_repeated_chroma_to_BGRA", kPXR_YV12_8u, kPXR_BGRA_8u, AV_PIX_FMT_YUV420P, AV_PIX_FMT_BGRA, W, H,
         SWS_BILINEAR, false, 2},
    };
    for (const SwsPair& p : sws)
        Register({p.name, "swscale", [p] { return OursSide(p.from, p.to, p.dw, p.dh, p.quality); },
                  [p] { return SwsSide(p.af, p.at, p.dw, p.dh, p.flags, p.bt709); }});

    struct Pair {
        const char* name;
        PixelRenderPixelFormat from, to;
    };
    const Pair copies[] = {
        {"BGRA_to_V210", kPXR_BGRA_8u, kPXR_V210},           {"V210_to_BGRA", kPXR_V210, kPXR_BGRA_8u},
        {"BGRA_to_BGRA32f", kPXR_BGRA_8u, kPXR_BGRA_32f},    {"BGRA32f_to_BGRA", kPXR_BGRA_32f, kPXR_BGRA_8u},
        {"BGRA_to_VUYA32f", kPXR_BGRA_8u, kPXR_VUYA_32f},    {"VUYA32f_to_BGRA", kPXR_VUYA_32f, kPXR_BGRA_8u},
        {"UYVY_to_BGRA32f", kPXR_UYVY_8u, kPXR_BGRA_32f},    {"BGRA32f_to_UYVY", kPXR_BGRA_32f, kPXR_UYVY_8u},
        {"YUV420P_to_BGRA32f", kPXR_YV12_8u, kPXR_BGRA_32f}, {"BGRA32f_to_YUV420P", kPXR_BGRA_32f, kPXR_YV12_8u},
    };
    for (const Pair& p : copies)
        Register(
            {p.name, "memcpy", [p] { return OursSide(p.from, p.to, W, H); }, [p] { return MemcpySide(p.from, p.to); }});
    // The same copy on both sides, each with buffers of its own: how far
    // one run's ratios stray with nothing to tell the sides apart.
    Register({"Control/memcpy_against_memcpy", "memcpy", [] { return MemcpySide(kPXR_YV12_8u, kPXR_BGRA_32f); },
              [] { return MemcpySide(kPXR_YV12_8u, kPXR_BGRA_32f); }});

    for (bool toV210 : {false, true})
        Register({toV210 ? "Codec/BGRA_to_V210" : "Codec/V210_to_BGRA", "v210codec_swscale",
                  [toV210] {
                      return toV210 ? OursSide(kPXR_BGRA_8u, kPXR_V210, W, H) : OursSide(kPXR_V210, kPXR_BGRA_8u, W, H);
                  },
                  [toV210] { return V210CodecSide(toV210); }});

    const Pair banded[] = {
        {"Banded/YUV420P_to_BGRA", kPXR_YV12_8u, kPXR_BGRA_8u},
        {"Banded/BGRA_to_UYVY", kPXR_BGRA_8u, kPXR_UYVY_8u},
        {"Banded/V210_to_BGRA", kPXR_V210, kPXR_BGRA_8u},
        {"Banded/BGRA_to_BGRA32f", kPXR_BGRA_8u, kPXR_BGRA_32f},
    };
    for (const Pair& p : banded)
        Register({p.name, "one_thread", [p] { return BandedSide(p.from, p.to); },
                  [p] { return OursSide(p.from, p.to, W, H); }});
}

// One processor for the whole run, the one the process starts on, so that
// neither side moves between processors of different speed or cache.
void Pin()
{
    const int cpu = sched_getcpu();
    cpu_set_t set;
    CPU_ZERO(&set);
    if (cpu >= 0)
        CPU_SET(cpu, &set);
    if (cpu < 0 || sched_setaffinity(0, sizeof set, &set) != 0)
        std::printf("Not pinned: the machine did not allow pinning to one processor\n");
    else
        std::printf("Pinned to processor %d\n", cpu);
}

} // namespace

// libswscale held to the processor features QVT_CPU leaves our paths.
void CapTheAnchor()
{
    const auto [keep, all] = qvtbench::CapLibavToOurCpu();
    std::printf("Processor cap %s; libswscale flags %#x of %#x\n",
                qvt::CpuCap() == qvt::CpuLevel::Baseline ? "baseline"
                : qvt::CpuCap() == qvt::CpuLevel::Avx2   ? "avx2"
                                                         : "none",
                keep, all);
}

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    CapTheAnchor();
    // The pool's threads start before pinning, so they may use every
    // processor while the timed thread stays on one.
    ThePool();
    Pin();
    RegisterAll();
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\nMedian ratio (anchor time / ours; above 1 ours is faster) over %d repetitions, "
                "with the lowest and highest:\n",
                Repetitions());
    for (const auto& [name, r] : Results())
        std::printf("  %-48s %6.2f  (%.2f .. %.2f)  ours %.3f ms, anchor %.3f ms\n", name.c_str(), r.ratio, r.low,
                    r.high, r.oursMs, r.otherMs);
    benchmark::Shutdown();
    return 0;
}
