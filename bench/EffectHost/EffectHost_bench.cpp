// Frames into KF worlds and back (1920 x 1080, whole frames and one field
// with deinterlacing) beside libswscale converting BGRA to ARGB into a
// bottom-up destination (negative stride, single thread) and beside a
// memcpy of the frame. Target: no slower than 1.2 x libswscale.
#include <cstring>
#include <random>
#include <vector>

#include "SwsCompare.h"
#include "effecthost/KFWorlds.h"

namespace {

// Compares round trips of one picture between two pixel layouts. A Fixture holds a BGRA frame and
// an ARGB world of the same size; WholeFrame and OneFieldDeinterlaced copy the frame into the
// world and back, with a render state that selects the field handling. Sws makes the same two
// layout changes with libswscale, and Memcpy gives the cost of merely moving the bytes. Buffers,
// contexts and states are made before each timed loop, so only the conversions are measured.
constexpr int W = 1920, H = 1080;

struct Fixture {
    Fixture(qelmediatypes::FieldType fieldType)
    {
        FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, W, H, {}, false, true);
        frame->SetFieldType(fieldType);
        // A fixed seed gives the same bytes in every run, so timings stay comparable.
        std::mt19937 rng(1);
        auto* p = static_cast<uint8_t*>(frame->GetPixels());
        for (uint64_t i = 0; i < frame->GetBufferSize(); ++i)
            p[i] = uint8_t(rng());
        // Cleared first, so that no field of the plain struct is left indeterminate before the
        // call below fills it in.
        std::memset(&world, 0, sizeof(world));
        FK::NewPF_WorldWithNewFrameKit(W, H, Kvx::kPixelFormat_ARGB_4444_8u, {}, &world);
    }
    ~Fixture() { FK::DisposePF_WorldFromFrameKit(world.data); }
    FK::VideoFrameRef frame;
    PF_LayerDef world;
};

void WholeFrame(benchmark::State& st)
{
    Fixture f(qelmediatypes::kFieldType_Progressive);
    Zq::KFRenderState s;
    s.SetFieldType(qelmediatypes::kFieldType_Progressive);
    for ([[maybe_unused]] auto _ : st) {
        Zq::CopyFrameToWorld(f.frame, &f.world, s);
        Zq::CopyWorldToFrame(&f.world, f.frame, 2);
        benchmark::ClobberMemory();
    }
}

void OneFieldDeinterlaced(benchmark::State& st)
{
    Fixture f(qelmediatypes::kFieldType_UpperFirst);
    Zq::KFRenderState s;
    // The state must name the same field order as the frame, which the Fixture set to upper first.
    s.SetFieldType(qelmediatypes::kFieldType_UpperFirst);
    s.SetRenderedField(1);
    for ([[maybe_unused]] auto _ : st) {
        Zq::CopyFrameToWorld(f.frame, &f.world, s);
        Zq::CopyWorldToFrame(&f.world, f.frame, 1);
        benchmark::ClobberMemory();
    }
}

// Two conversions, as the world round trip makes.
void Sws(benchmark::State& st)
{
    // Source and destination sizes are equal, so only the pixel layout changes.
    SwsContext* there =
        sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_ARGB, SWS_POINT, nullptr, nullptr, nullptr);
    SwsContext* back =
        sws_getContext(W, H, AV_PIX_FMT_ARGB, W, H, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    std::vector<uint8_t> s(size_t(W) * H * 4, 7), d(size_t(W) * H * 4);
    const uint8_t* sp[4] = {s.data(), nullptr, nullptr, nullptr};
    // Starts at the last row, byte 1079 * 7680 = 8,286,720; the stride of -7680 then puts source
    // row 1 at byte 8,279,040, and so on up to byte 0.
    uint8_t* dp[4] = {d.data() + size_t(H - 1) * W * 4, nullptr, nullptr, nullptr};
    const int ss[4] = {W * 4, 0, 0, 0}, ds[4] = {-W * 4, 0, 0, 0};
    // Reads the bottom-up image from its last row again, so the way back restores the upright
    // picture in s.
    const uint8_t* bp[4] = {d.data() + size_t(H - 1) * W * 4, nullptr, nullptr, nullptr};
    uint8_t* op[4] = {s.data(), nullptr, nullptr, nullptr};
    for ([[maybe_unused]] auto _ : st) {
        benchmark::DoNotOptimize(sws_scale(there, sp, ss, 0, H, dp, ds));
        benchmark::DoNotOptimize(sws_scale(back, bp, ds, 0, H, op, ss));
    }
    sws_freeContext(there);
    sws_freeContext(back);
}

void Memcpy(benchmark::State& st)
{
    std::vector<uint8_t> s(size_t(W) * H * 4, 7), d(size_t(W) * H * 4);
    for ([[maybe_unused]] auto _ : st) {
        // Two copies of 8,294,400 bytes, one for each direction of the round trip.
        std::memcpy(d.data(), s.data(), s.size());
        std::memcpy(s.data(), d.data(), s.size());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(WholeFrame)->Name("WorldRoundTrip_1080/PixelRender")->Unit(benchmark::kMillisecond);
BENCHMARK(Sws)->Name("WorldRoundTrip_1080/swscale")->Unit(benchmark::kMillisecond);
BENCHMARK(OneFieldDeinterlaced)->Name("WorldFieldDeinterlaced_1080/PixelRender")->Unit(benchmark::kMillisecond);
// Sws is registered again so that the field case has a row with the same name before the slash; it
// still converts whole frames.
BENCHMARK(Sws)->Name("WorldFieldDeinterlaced_1080/swscale")->Unit(benchmark::kMillisecond);
BENCHMARK(Memcpy)->Name("WorldRoundTrip_1080/memcpy")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return benchcmp::Main(argc, argv); }
