// Rendering 1920 x 1080 frames through the recording KF effect loaded from
// disk (its render writes 255 minus each input byte: one pass over the
// frame, as cheap as a copy): as an 8-bit ARGB effect (the host converts the
// frame into a world and back) and as a BGRA effect (the worlds wrap the
// frames), on one thread and on 8 (render clones). Beside them, in the same
// run: libswscale converting the frame to ARGB and back plus one memcpy (the
// anchor of the ARGB path), one memcpy of the frame, and the effect's own
// pass (its entry called directly with two worlds). The host's time per
// frame is the render less the effect's pass. Targets, printed at the end:
// ARGB render within 1.5 x the anchor; BGRA host time below one memcpy.
// Run with --benchmark_repetitions=N --benchmark_enable_random_interleaving
// to compare medians of interleaved runs.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "QDR/ClassFactory.h"
#include "QDR/Module.h"
extern "C" {
#include <libswscale/swscale.h>
}
#include "effecthost/Catalogue.h"
#include "effecthost/EffectHost.h"
#include "effecthost/KFVideoFilter.h"
#include "effecthost/VideoFilterFactories.h"
#include "plugloader/PlugLoader.h"
#include "qelcore/String.h"

extern "C" __attribute__((visibility("default"))) int KFEffectTestHook(int32_t, PF_InData*) { return 0; }

namespace {

constexpr int W = 1920, H = 1080;

// The host, started once for the run, with the effect file scanned.
BE::IVideoFilterRef MakeFilter()
{
    static std::once_flag once;
    std::call_once(once, [] {
        namespace fs = std::filesystem;
        const fs::path home = fs::temp_directory_path() / "effecthost-bench";
        fs::create_directories(home / "plugins");
        fs::copy_file(fs::path(KFEFFECT_FIXTURE_DIR) / "kfeffect_main.kfx", home / "plugins" / "kfeffect_main.kfx",
                      fs::copy_options::overwrite_existing);
        ::setenv("QVT_HOME", home.c_str(), 1);
        ::unsetenv("KFEFFECT_LOG");
        ::unsetenv("KFEFFECT_SCRIPT");
        Zq::PlugLoader::Initialize();
        Zq::EffectHost::Initialize();
        std::vector<zereviz::UTF16String> failed;
        Zq::LoadPlugins(failed, zereviz::utility::UTF8to16((home / "plugins").string()), {});
    });
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect, filter);
    if (!filter)
        return {};
    return filter;
}

// Both filters share the effect's one module: the path is set on it at the
// start of each run.
void SelectPath(const BE::IVideoFilterRef& filter, bool bgra)
{
    auto* kf = static_cast<Zq::KFVideoFilter*>(QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(filter).Get_NoThrow());
    Zq::KFVideoFilterModuleRef module = kf->EffectReference().GetEffectModule();
    module->ClearSupportedPixelFormats();
    if (bgra)
        module->AddSupportedPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    kf->DropRenderClones();
}

FK::VideoFrameRef MakeFrame()
{
    FK::VideoFrameRef frame;
    FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, W, H, qelmediatypes::kPixelAspectRatio_Square, false,
                         true);
    std::mt19937 rng(1);
    auto* p = static_cast<uint8_t*>(frame->GetPixels());
    for (uint64_t i = 0; i < frame->GetBufferSize(); ++i)
        p[i] = uint8_t(rng());
    return frame;
}

// One filter per path for all threads: each thread renders on its own
// clone. Released at the end of main, before the host's own statics go.
BE::IVideoFilterRef filters[2];

void Render(benchmark::State& st, bool bgra)
{
    static std::mutex lock;
    {
        std::lock_guard guard(lock);
        if (!filters[bgra])
            filters[bgra] = MakeFilter();
    }
    BE::IVideoFilterRef filter = filters[bgra];
    if (!filter) {
        st.SkipWithError("no effect");
        return;
    }
    // Before the loop's start barrier, so before any thread renders.
    if (st.thread_index() == 0)
        SelectPath(filter, bgra);
    FK::VideoFrameRef source = MakeFrame();
    BE::RenderParams params;
    params.right = W;
    params.bottom = H;
    params.quality = 1;
    params.pixelAspectRatio = qelmediatypes::kPixelAspectRatio_Square;
    const qelmediatypes::TickTime t(0.0);
    for ([[maybe_unused]] auto _ : st) {
        BE::VideoFrameRef out;
        if (filter->RenderFrame(t, t, qelmediatypes::kFrameRate_VideoPAL, 0, 25, source, {}, {}, &params, {}, out) !=
            Zq::kResultRenderDone) {
            st.SkipWithError("render failed");
            return;
        }
        benchmark::DoNotOptimize(out);
    }
    st.counters["fps"] = benchmark::Counter(double(st.iterations()), benchmark::Counter::kIsRate);
}

void RenderArgb(benchmark::State& st) { Render(st, false); }

void RenderBgra(benchmark::State& st) { Render(st, true); }

// The ARGB path's anchor: the frame to ARGB and back with libswscale, and
// one memcpy.
void SwsAnchor(benchmark::State& st)
{
    std::vector<uint8_t> src(size_t(W) * H * 4, 3), mid(src.size()), out(src.size()), copy(src.size());
    SwsContext* there =
        sws_getContext(W, H, AV_PIX_FMT_BGRA, W, H, AV_PIX_FMT_ARGB, SWS_POINT, nullptr, nullptr, nullptr);
    SwsContext* back =
        sws_getContext(W, H, AV_PIX_FMT_ARGB, W, H, AV_PIX_FMT_BGRA, SWS_POINT, nullptr, nullptr, nullptr);
    const uint8_t* sp[] = {src.data()};
    uint8_t* mp[] = {mid.data()};
    const uint8_t* cmp[] = {mid.data()};
    uint8_t* op[] = {out.data()};
    const int stride[] = {W * 4};
    for ([[maybe_unused]] auto _ : st) {
        benchmark::DoNotOptimize(sws_scale(there, sp, stride, 0, H, mp, stride));
        benchmark::DoNotOptimize(sws_scale(back, cmp, stride, 0, H, op, stride));
        std::memcpy(copy.data(), out.data(), out.size());
        benchmark::ClobberMemory();
    }
    sws_freeContext(there);
    sws_freeContext(back);
}

void FrameMemcpy(benchmark::State& st)
{
    std::vector<uint8_t> s(size_t(W) * H * 4, 7), d(s.size());
    for ([[maybe_unused]] auto _ : st) {
        std::memcpy(d.data(), s.data(), s.size());
        benchmark::ClobberMemory();
    }
}

// The effect's own render pass: its entry called with command 11 on a
// world over a source frame and one over an output frame, as the BGRA path
// hands them.
void EffectPass(benchmark::State& st)
{
    QDR::ModulePtr module;
    const std::string path = std::string(KFEFFECT_FIXTURE_DIR) + "/kfeffect_main.kfx";
    if (QDR::Module::Load(zereviz::utility::UTF8to16(path), module) != QDR::kSuccess || !module) {
        st.SkipWithError("no effect");
        return;
    }
    auto entry = reinterpret_cast<PF_EntryFunc>(module->GetProcAddress("main"));
    if (!entry) {
        st.SkipWithError("no entry");
        return;
    }
    FK::VideoFrameRef source = MakeFrame(), output = MakeFrame();
    PF_ParamDef input{};
    input.param_type = PF_Param_LAYER;
    FK::NewPF_WorldFromExistingFrameKit(source, &input.u.ld, false, qelmediatypes::kFieldType_Progressive, 0);
    PF_LayerDef world{};
    FK::NewPF_WorldFromExistingFrameKit(output, &world, false, qelmediatypes::kFieldType_Progressive, 0);
    PF_ParamDef* params[] = {&input};
    for ([[maybe_unused]] auto _ : st) {
        PF_InData in{};
        PF_OutData out{};
        in.num_params = 1;
        benchmark::DoNotOptimize(entry(PF_Cmd_RENDER, &in, &out, params, &world, nullptr));
        benchmark::ClobberMemory();
    }
    FK::DisposePF_WorldFromFrameKit(input.u.ld.data);
    FK::DisposePF_WorldFromFrameKit(world.data);
}

BENCHMARK(RenderArgb)->Name("EffectRender_1080/ARGB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderArgb)->Name("EffectRender_1080/ARGB")->Unit(benchmark::kMillisecond)->Threads(8)->UseRealTime();
BENCHMARK(SwsAnchor)->Name("EffectRender_1080/swscale+memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderBgra)->Name("EffectRender_1080/BGRA")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RenderBgra)->Name("EffectRender_1080/BGRA")->Unit(benchmark::kMillisecond)->Threads(8)->UseRealTime();
BENCHMARK(EffectPass)->Name("EffectRender_1080/effect pass")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(FrameMemcpy)->Name("EffectRender_1080/memcpy")->Unit(benchmark::kMillisecond)->UseRealTime();

// Prints the targets from the single-thread times of the run (medians when
// the run has repetitions).
class TargetReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
            if (r.iterations <= 0 || (r.run_type != Run::RT_Iteration && !median) || r.threads != 1)
                continue;
            const std::string name = r.run_name.function_name;
            // A median replaces the single runs it sums up.
            if (median || !mMedian.count(name)) {
                mTimes[name] = r.GetAdjustedRealTime();
                if (median)
                    mMedian[name] = true;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const double argb = Time("ARGB"), anchor = Time("swscale+memcpy"), bgra = Time("BGRA"),
                     pass = Time("effect pass"), copy = Time("memcpy");
        std::printf("\nTargets (one thread, ms per frame%s):\n", mMedian.empty() ? "" : ", medians");
        if (argb > 0 && anchor > 0)
            std::printf("  ARGB render %.3f / anchor %.3f = %.2f (target <= 1.50)\n", argb, anchor, argb / anchor);
        if (bgra > 0 && pass > 0 && copy > 0)
            std::printf("  BGRA host time %.3f (render %.3f less effect pass %.3f) / memcpy %.3f = %.2f (target < 1)\n",
                        bgra - pass, bgra, pass, copy, (bgra - pass) / copy);
        if (argb > 0 && pass > 0)
            std::printf("  ARGB host time %.3f (render less effect pass)\n", argb - pass);
    }

private:
    double Time(const std::string& leaf) const
    {
        auto it = mTimes.find("EffectRender_1080/" + leaf);
        return it == mTimes.end() ? 0.0 : it->second;
    }
    std::map<std::string, double> mTimes;
    std::map<std::string, bool> mMedian;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    TargetReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    for (auto& filter : filters)
        filter = nullptr;
    return 0;
}
