// The Gaussian blur effect (GaussSoften.kfx) at Blurriness 35 (sigma 10) on
// 1920 x 1080 'bgra' frames beside libavfilter's gblur=sigma=10 on the same
// frames (as planar GBRA, its own layout), both with the same thread count
// (QVT_BENCH_THREADS, default 8). Prints both times and the ratio (target at
// most 1.0).
#include <benchmark/benchmark.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/frame.h>
#include <libavutil/opt.h>
}

#include "BenchSupport.h"
#include "PixelRender/PixelRender.h"
#include "QDR/Module.h"
#include "qelcore/String.h"
#include "sdk/HBBasicSuite.h"
#include "sdk/KFEffect.h"
#include "sdk/KFSuites.h"

namespace {

// Both sides take their frame size from here: the card, the effect's input layer and in-data, and
// the text that sets up gblur's buffer source.
constexpr int32_t W = 1920, H = 1080;

// An unset or empty variable gives 8. Text that is no number reads as 0 in atoi and is raised to
// 1, so the result is at least 1.
int Threads()
{
    const char* v = std::getenv("QVT_BENCH_THREADS");
    return v && *v ? std::max(1, std::atoi(v)) : 8;
}

// A test card: gradients and stripes, opaque.
std::vector<uint8_t> Card()
{
    std::vector<uint8_t> b(size_t(W) * H * 4);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint8_t* p = &b[(size_t(y) * W + x) * 4];
            // The bytes go in as B, G, R, A. The ramp stops just short of full: at x = 1919 it
            // gives 1919 * 255 / 1920 = 254.
            p[0] = uint8_t(x * 255 / W);
            // Squares of 16 pixels: x = 16, y = 0 sums to 1 and gives 220, x = 16, y = 16 sums to
            // 2 and gives 30.
            p[1] = uint8_t(((x / 16 + y / 16) & 1) ? 220 : 30);
            p[2] = uint8_t(y * 255 / H);
            p[3] = 255;
        }
    return b;
}

// The least host the effect needs: handles, texts, parameters and the
// pixel-format suite answering 'bgra'.
struct Block {
    // A handle is the address of this member, so following the handle once gives the start of the
    // bytes.
    void* data;
    std::vector<uint8_t> bytes;
};
// Owns every block until the program ends. The unique_ptr keeps a Block at one address while the
// vector grows; blocks held by value would move and leave earlier handles dangling.
std::vector<std::unique_ptr<Block>> gHandles;
// Resizing the vector zero-fills the new memory. The address of data is taken after the block is
// on the heap, so moving the unique_ptr into gHandles does not change it.
PF_Handle NewHandle(uint64_t size)
{
    auto b = std::make_unique<Block>();
    b->bytes.resize(size_t(size));
    b->data = b->bytes.data();
    PF_Handle h = &b->data;
    gHandles.push_back(std::move(b));
    return h;
}
// Does nothing, as gHandles keeps the memory; a handle stays readable after its disposal.
void DisposeHandle(PF_Handle) {}
// The callback passes no buffer size, so 256 bytes is taken as the room at b. Longer text is cut
// there.
int32_t Sprintf(char* b, const char* f, ...)
{
    va_list a;
    va_start(a, f);
    const int n = std::vsnprintf(b, 256, f, a);
    va_end(a);
    return n;
}
// The callback's contract gives no length: the whole text and its end.
char* Strcpy(char* d, const char* s) { return static_cast<char*>(std::memcpy(d, s, std::strlen(s) + 1)); }
PF_Err TextObject(void*, int32_t) { return 0; }
// Entries have the form key=text, and the result points into the entry behind its first '=':
// "A=Blur" gives "Blur". A null table, an index out of range, a null entry or one without '='
// gives null.
const char* Localized(const PF_TextTable* t, int32_t i, intptr_t, intptr_t)
{
    const char* eq = t && i >= 0 && i < t->count && t->entries[i].text ? std::strchr(t->entries[i].text, '=') : nullptr;
    return eq ? eq + 1 : nullptr;
}
// Copies of the parameters in the order the effect adds them. Load places them behind the input
// layer, so the first one here gets index 1.
std::vector<PF_ParamDef> gAdded;
PF_Err AddParam(PF_ProgPtr, int32_t, PF_ParamDef* d)
{
    gAdded.push_back(*d);
    return 0;
}
PF_Err AddFormat(PF_ProgPtr, uint32_t) { return 0; }
PF_Err ClearFormats(PF_ProgPtr) { return 0; }
// Answers the same for any layer, in agreement with the byte order Card writes. 'b' takes the
// lowest byte of the code, 'a' the highest.
PF_Err GetFormat(const PF_LayerDef*, uint32_t* f)
{
    *f = uint32_t('b') | uint32_t('g') << 8 | uint32_t('r') << 16 | uint32_t('a') << 24;
    return 0;
}
// The effect reaches these functions by their position in the struct, so the order of the members
// matters. The two null slots keep get in fifth place.
struct {
    PF_AddSupportedPixelFormatFunc add = &AddFormat;
    PF_ClearSupportedPixelFormatsFunc clear = &ClearFormats;
    void* s2 = nullptr;
    void* s3 = nullptr;
    PF_GetPixelFormatFunc get = &GetFormat;
} const gPixelFormatSuite;
// Only the name is compared; the version is ignored. Any other suite gives a null pointer and the
// not-found error.
HBErr Acquire(const char* name, int32_t, const void** out)
{
    *out = std::strcmp(name, kPFPixelFormatSuite) == 0 ? &gPixelFormatSuite : nullptr;
    return *out ? 0 : kHBErrSuiteNotFound;
}
HBErr Release(const char*, int32_t) { return 0; }

// The loaded effect with the host tables it is called with. After Load, in points at utils and
// basic inside this same object, and array points into params, so the object must stay where it
// is; OurBlur keeps it static.
struct Effect {
    QDR::ModulePtr module;
    PF_EntryFunc entry = nullptr;
    PF_InData in{};
    PF_OutData out{};
    PF_UtilityCallbacks utils{};
    HBBasicSuite basic{};
    std::vector<PF_ParamDef> params;
    std::vector<PF_ParamDef*> array;

    // Fills the host tables first, because the set-up commands already call back into them, then
    // runs global set-up and parameter set-up in that order. It is meant to run once: a second run
    // would append to gAdded and array again.
    bool Load()
    {
        const std::string path = std::string(QVT_EFFECTS_DIR) + "/GaussSoften.kfx";
        if (QDR::Module::Load(zereviz::utility::UTF8to16(path), module) != QDR::kSuccess || !module)
            return false;
        entry = reinterpret_cast<PF_EntryFunc>(module->GetProcAddress("main"));
        utils.host_new_handle = &NewHandle;
        utils.host_dispose_handle = &DisposeHandle;
        utils.sprintf = &Sprintf;
        utils.strcpy = &Strcpy;
        basic.AcquireSuite = &Acquire;
        basic.ReleaseSuite = &Release;
        in.utils = &utils;
        in.inter.add_param = &AddParam;
        in.inter.create_text_object = &TextObject;
        in.inter.release_text_object = &TextObject;
        in.inter.get_localized_string = &Localized;
        in.pica_basicP = &basic;
        in.width = W;
        in.height = H;
        in.downsample_x = in.downsample_y = in.pixel_aspect_ratio = PF_RationalScale{1, 1};
        if (!entry || Call(PF_Cmd_GLOBAL_SETUP) != 0)
            return false;
        // Call clears out before every command, so the effect's global data has to move to in
        // before the next one.
        in.global_data = out.global_data;
        if (Call(PF_Cmd_PARAMS_SETUP) != 0)
            return false;
        // Index 0 is the input layer, which the effect does not add itself. It starts zeroed, and
        // OurBlur fills in its picture.
        params.resize(1);
        std::memset(&params[0], 0, sizeof(PF_ParamDef));
        params.insert(params.end(), gAdded.begin(), gAdded.end());
        // The pointers are taken only now that params has its final size; a later insertion could
        // move the elements.
        for (auto& p : params)
            array.push_back(&p);
        params[1].u.fs_d.value = 35;
        return true;
    }
    // Clears out first, so whatever it holds afterwards comes from this command alone. During the
    // two set-up commands array is still empty and the effect gets a null parameter list.
    PF_Err Call(int32_t command, PF_LayerDef* output = nullptr)
    {
        std::memset(&out, 0, sizeof out);
        return entry(command, &in, &out, array.empty() ? nullptr : array.data(), output, nullptr);
    }
};

void OurBlur(benchmark::State& state)
{
    static Effect effect;
    // The library may enter this function several times. The static result means one load for all
    // of them, and a failed load is not tried again.
    static const bool loaded = effect.Load();
    if (!loaded) {
        state.SkipWithError("GaussSoften.kfx did not load");
        return;
    }
    PXR_SetThreadCount(Threads());
    std::vector<uint8_t> card = Card();
    // A reference into params, which the effect sees through array. The pixels belong to this
    // call's card, so the pointer is set anew on each entry.
    PF_LayerDef& input = effect.params[0].u.ld;
    input.data = card.data();
    input.width = W;
    input.height = H;
    input.rowbytes = W * 4;
    effect.Call(PF_Cmd_FRAME_SETUP);
    // The effect chooses its output size during frame set-up. It is copied here because the render
    // call clears out.
    const int32_t ow = effect.out.width, oh = effect.out.height;
    std::vector<uint8_t> bytes(size_t(ow) * oh * 4);
    PF_LayerDef output{};
    output.data = bytes.data();
    output.width = ow;
    output.height = oh;
    output.rowbytes = ow * 4;
    for ([[maybe_unused]] auto _ : state) {
        if (effect.Call(PF_Cmd_RENDER, &output) != 0) {
            state.SkipWithError("render failed");
            // SkipWithError does not leave the loop by itself.
            break;
        }
        benchmark::DoNotOptimize(bytes.data());
    }
    state.counters["output_w"] = ow;
    state.counters["output_h"] = oh;
}

void TheirBlur(benchmark::State& state)
{
    AVFilterGraph* graph = avfilter_graph_alloc();
    // libavfilter expects the thread count before any filter is added to the graph.
    graph->nb_threads = Threads();
    AVFilterContext *src = nullptr, *sink = nullptr;
    char args[256];
    std::snprintf(args, sizeof args, "video_size=%dx%d:pix_fmt=%d:time_base=1/25:pixel_aspect=1/1", W, H,
                  int(AV_PIX_FMT_GBRAP));
    bool ok =
        avfilter_graph_create_filter(&src, avfilter_get_by_name("buffer"), "in", args, nullptr, graph) >= 0 &&
        avfilter_graph_create_filter(&sink, avfilter_get_by_name("buffersink"), "out", nullptr, nullptr, graph) >= 0;
    // The names are seen from outside the parsed text: outputs is the open end of the source,
    // which feeds the text's "in", and inputs is the open end of the sink, which takes its "out".
    AVFilterInOut* outputs = avfilter_inout_alloc();
    AVFilterInOut* inputs = avfilter_inout_alloc();
    outputs->name = av_strdup("in");
    outputs->filter_ctx = src;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = sink;
    ok = ok && avfilter_graph_parse_ptr(graph, "gblur=sigma=10", &inputs, &outputs, nullptr) >= 0 &&
         avfilter_graph_config(graph, nullptr) >= 0;
    // Parsing updates both pointers to what is left unlinked, so they are freed after it, whether
    // or not it succeeded.
    avfilter_inout_free(&inputs);
    avfilter_inout_free(&outputs);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_GBRAP;
    frame->width = W;
    frame->height = H;
    // The buffer is sized from the format, width and height set above. Rows may be padded, which
    // is why the copy below steps by linesize and not by W.
    ok = ok && av_frame_get_buffer(frame, 32) >= 0;
    if (!ok) {
        state.SkipWithError("gblur graph not made");
    } else {
        // The same card in gbrap planes (G, B, R, A).
        const std::vector<uint8_t> card = Card();
        for (int32_t y = 0; y < H; ++y)
            for (int32_t x = 0; x < W; ++x) {
                const uint8_t* p = &card[(size_t(y) * W + x) * 4];
                frame->data[0][y * frame->linesize[0] + x] = p[1];
                frame->data[1][y * frame->linesize[1] + x] = p[0];
                frame->data[2][y * frame->linesize[2] + x] = p[2];
                frame->data[3][y * frame->linesize[3] + x] = p[3];
            }
        AVFrame* result = av_frame_alloc();
        int64_t pts = 0;
        for ([[maybe_unused]] auto _ : state) {
            frame->pts = pts++;
            // KEEP_REF leaves frame with its buffers for the next iteration; without it the source
            // would take them over and leave frame empty.
            if (av_buffersrc_add_frame_flags(src, frame, AV_BUFFERSRC_FLAG_KEEP_REF) < 0 ||
                av_buffersink_get_frame(sink, result) < 0) {
                state.SkipWithError("gblur failed");
                break;
            }
            benchmark::DoNotOptimize(result->data[0]);
            // Drops the output's buffers before the next frame is fetched into result.
            av_frame_unref(result);
        }
        av_frame_free(&result);
    }
    av_frame_free(&frame);
    avfilter_graph_free(&graph);
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
BENCHMARK(OurBlur)->Name("GaussSoften/35")->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is used because the work is spread over threads. The name and the suffix /real_time
// that UseRealTime adds form the key main looks up.
BENCHMARK(TheirBlur)->Name("gblur/sigma10")->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Repetitions in random order, so that both are timed over the same
    // stretch of machine load; each keeps its fastest.
    std::vector<char*> cli = qvtbench::WithRepetitions(argc, argv, 9);
    // Initialize takes the count by pointer, as it removes the options it recognises.
    int count = int(cli.size());
    benchmark::Initialize(&count, cli.data());
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const double ours = reporter.times["GaussSoften/35/real_time"], theirs = reporter.times["gblur/sigma10/real_time"];
    std::printf("GaussSoften 1920x1080 Blurriness 35: %.2f ms; gblur sigma=10: %.2f ms; %d threads\n", ours, theirs,
                Threads());
    std::printf("ratio GaussSoften / gblur: %.2f (target <= 1.0)\n",
                reporter.Ratio("GaussSoften/35/real_time", "gblur/sigma10/real_time"));
    return 0;
}
