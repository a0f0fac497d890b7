// GaussSoften: a Gaussian blur along lines, columns or both, its standard
// deviations taken from "Blurriness" and corrected for downsampling and
// pixel aspect. Unless edge pixels repeat, the output grows by margins so
// that the blur spreads past the layer's edges.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "FrameKit/FrameKit.h"
#include "PixelRender/CpuCap.h"
#include "PixelRender/PixelRender.h"
#include "QDR/SystemInfo.h"
#include "effects/EffectGlue.h"
#include "effects/EffectPiPL.h"
#include "sdk/KFSuites.h"

namespace {

constexpr fxglue::PiPLValues kPiPLValues{
    "$$$/Framewell/KFFilters/KFGaussianBlur/Name=Gaussian Blur",
    "$$$/Framewell/FiltersAndEffects/Category/BlurAndSharpen=Blur & Sharpen",
    0x00080602,
    0x00000040,
    false,
    0,
    "KSTV Gaussian Blur 2",
};

const char* const kTexts[] = {
    "$$$/Framewell/KFFilters/KFGaussianBlur/0000=Gaussian Blur, a standard effect.",
    "$$$/Framewell/KFFilters/KFGaussianBlur/kStrBlurriness=Blurriness",
    "$$$/Framewell/KFFilters/KFGaussianBlur/kStrBlurOptions=Blur Dimensions",
    "$$$/Framewell/KFFilters/KFGaussianBlur/kStrPulldownMenu=Horizontal and Vertical|Horizontal|Vertical",
    "$$$/Framewell/KFFilters/KFGaussianBlur/kStrRepeatEdgePixelsCheckbox=Repeat Edge Pixels",
    "$$$/Framewell/KFFilters/KFGaussianBlur/kStrSpaceLabelText= ",
};
const fxglue::TextTable<6> kTextTable(kTexts);

enum { kBlurriness = 1, kDimensions = 2, kRepeatEdges = 3, kParamCount = 4 };
enum { kBoth = 1, kHorizontal = 2, kVertical = 3 };
// The sides of a frame the host can take.
constexpr int64_t kMaxSide = 32767;

const uint32_t kFormatsSSE2[] = {
    fxglue::PixelFormat("VUya"), fxglue::PixelFormat("Vuya"), fxglue::PixelFormat("vuya"),
    fxglue::PixelFormat("BGra"), fxglue::PixelFormat("Bgra"), fxglue::PixelFormat("bgra"),
};
const uint32_t kFormatsPlain[] = {fxglue::PixelFormat("vuya"), fxglue::PixelFormat("bgra")};

PF_Err GlobalSetup(PF_InData* in, PF_OutData* out)
{
    static const bool sse2 = QDR::SystemInfo::ProcessorSupportsSSE2();
    const fxglue::EffectInfo info{
        &kTextTable.table, "GaussianBlur could not be initialized.", 0x240,          0,
        0x80602,           sse2 ? kFormatsSSE2 : kFormatsPlain,      sse2 ? 6u : 2u, nullptr,
    };
    return fxglue::GlobalSetup(info, in, out);
}

PF_Err ParamsSetup(PF_InData* in, PF_OutData* out)
{
    PF_ParamDef def;
    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_FLOAT_SLIDER;
    fxglue::SetName(in, def, 1);
    def.u.fs_d.valid_max = 30000.0f;
    def.u.fs_d.slider_max = 50.0f;
    def.u.fs_d.precision = 1;
    if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def))
        return err;

    std::memset(&def, 0, sizeof def);
    def.param_type = PF_Param_POPUP;
    fxglue::SetName(in, def, 2);
    def.u.pd.value = def.u.pd.dephault = kBoth;
    def.u.pd.num_choices = 3;
    def.u.pd.names = fxglue::Text(in, 3);
    if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def))
        return err;

    std::memset(&def, 0, sizeof def);
    def.id = 1;
    def.param_type = PF_Param_CHECKBOX;
    fxglue::SetName(in, def, 4);
    def.u.bd.label = fxglue::Text(in, 5);
    if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &def))
        return err;
    out->num_params = kParamCount;
    return PF_Err_NONE;
}

double Ratio(const PF_RationalScale& r) { return r.den ? double(r.num) / double(r.den) : 1.0; }

double Blurriness(PF_ParamDef** params)
{
    return params && params[kBlurriness] ? params[kBlurriness]->u.fs_d.value : 0.0;
}

int32_t Dimensions(PF_ParamDef** params)
{
    return params && params[kDimensions] ? params[kDimensions]->u.pd.value : kBoth;
}

bool RepeatsEdges(PF_ParamDef** params)
{
    return params && params[kRepeatEdges] && params[kRepeatEdges]->u.bd.value != 0;
}

void Sigmas(const PF_InData* in, PF_ParamDef** params, double& sx, double& sy)
{
    const double blur = Blurriness(params), par = Ratio(in->pixel_aspect_ratio);
    sx = blur * Ratio(in->downsample_x) / (par != 0 ? par : 1.0) / 3.5;
    sy = blur * Ratio(in->downsample_y) / 3.5;
}

// ceil(3.5 sigma) + 3, kept within what a frame side holds.
int64_t Margin(double sigma)
{
    const double m = std::ceil(3.5 * sigma) + 3;
    return m > double(kMaxSide) ? kMaxSide : int64_t(m);
}

PF_Err FrameSetup(PF_InData* in, PF_OutData* out, PF_ParamDef** params)
{
    if (RepeatsEdges(params))
        return PF_Err_NONE;
    double sx = 0, sy = 0;
    Sigmas(in, params, sx, sy);
    int64_t mx = Margin(sx), my = Margin(sy);
    my += my & 1;
    const int32_t dims = Dimensions(params);
    if (dims == kHorizontal)
        my = 0;
    else if (dims == kVertical)
        mx = 0;
    // Sides beyond what a frame holds shrink the margins, not wrap.
    const int64_t w = std::max(in->width, 0), h = std::max(in->height, 0);
    if (w + 2 * mx > kMaxSide)
        mx = std::max<int64_t>(0, (kMaxSide - w) / 2);
    if (h + 2 * my > kMaxSide)
        my = std::max<int64_t>(0, (kMaxSide - h) / 2) & ~int64_t(1);
    out->width = int32_t(w + 2 * mx);
    out->height = int32_t(h + 2 * my);
    out->origin.h = int32_t(mx);
    out->origin.v = int32_t(my);
    return PF_Err_NONE;
}

bool Supported(uint32_t code)
{
    for (const char* name : {"bgra", "Bgra", "BGra", "vuya", "Vuya", "VUya"}) {
        char four[5] = {name[0], name[1], name[2], name[3], 0};
        if (code == fxglue::PixelFormat(four))
            return true;
    }
    return false;
}

// 8-bit BGRA worlds hold straight colour. The blur weighs each pixel's
// colour by its alpha, the transparent outside included, so it runs on
// premultiplied colour and the result is made straight again: an edge
// fades in alpha only, and is not darkened a second time when it is laid
// over a background.
// The alpha bytes of two pixels read as one word, whatever the byte order.
uint64_t TwoAlphas()
{
    const uint8_t bytes[8] = {0, 0, 0, 0xFF, 0, 0, 0, 0xFF};
    uint64_t m;
    std::memcpy(&m, bytes, 8);
    return m;
}

// Whether the eight pixels from p are all opaque.
inline bool EightOpaque(const uint8_t* p, uint64_t alphas)
{
#if defined(__SSE2__)
    (void)alphas;
    const __m128i both = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16)));
    return (_mm_movemask_epi8(_mm_cmpeq_epi8(both, _mm_set1_epi8(-1))) & 0x8888) == 0x8888;
#else
    uint64_t w0, w1, w2, w3;
    std::memcpy(&w0, p, 8);
    std::memcpy(&w1, p + 8, 8);
    std::memcpy(&w2, p + 16, 8);
    std::memcpy(&w3, p + 24, 8);
    return ((w0 & w1) & (w2 & w3) & alphas) == alphas;
#endif
}

// Whether a pixel of straight colour is its own premultiplied form:
// opaque, or no colour at all (transparent black, a cropped border).
inline bool OwnPremultiplied(const uint8_t* px) { return px[3] == 255 || (px[0] | px[1] | px[2]) == 0; }

// Whether every pixel is opaque, or, with `own`, its own premultiplied
// form. Eight pixels at a time: a frame-sized scan runs on every render.
bool AllPixels(const PF_LayerDef& w, bool own)
{
    const uint64_t alphas = TwoAlphas();
    for (int32_t y = 0; y < w.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(w.data) + ptrdiff_t(y) * w.rowbytes;
        int32_t x = 0;
        for (; x + 8 <= w.width; x += 8) {
            if (EightOpaque(row + 4 * x, alphas))
                continue;
            if (!own)
                return false;
            for (int32_t i = 0; i < 8; ++i)
                if (!OwnPremultiplied(row + 4 * (x + i)))
                    return false;
        }
        for (; x < w.width; ++x)
            if (own ? !OwnPremultiplied(row + 4 * x) : row[4 * x + 3] != 255)
                return false;
    }
    return true;
}

// Whether the eight pixels from p are all fully transparent.
inline bool EightClear(const uint8_t* p, uint64_t alphas)
{
    uint64_t w0, w1, w2, w3;
    std::memcpy(&w0, p, 8);
    std::memcpy(&w1, p + 8, 8);
    std::memcpy(&w2, p + 16, 8);
    std::memcpy(&w3, p + 24, 8);
    return ((w0 | w1 | w2 | w3) & alphas) == 0;
}

// Premultiplied copies kept for the next renders, one for each render that
// ran at once (frames in flight blur side by side): a fresh frame-sized copy
// costs its page faults and clearing on every frame.
class CopyPool {
public:
    std::vector<uint8_t> Take(size_t bytes)
    {
        std::lock_guard<std::mutex> g(mLock);
        for (auto it = mKept.begin(); it != mKept.end(); ++it)
            if (it->capacity() >= bytes) {
                std::vector<uint8_t> v = std::move(*it);
                mBytes -= v.capacity();
                mKept.erase(it);
                return v;
            }
        return {};
    }
    void Give(std::vector<uint8_t>&& v)
    {
        std::lock_guard<std::mutex> g(mLock);
        if (v.capacity() == 0 || mBytes + v.capacity() > kKeptBytes)
            return;
        mBytes += v.capacity();
        mKept.push_back(std::move(v));
    }

private:
    static constexpr size_t kKeptBytes = size_t(256) << 20;
    std::mutex mLock;
    std::vector<std::vector<uint8_t>> mKept;
    size_t mBytes = 0;
};

CopyPool& Copies()
{
    static CopyPool pool;
    return pool;
}

// A copy from the pool, given back when it goes.
struct PooledCopy {
    std::vector<uint8_t> bytes;
    PooledCopy() = default;
    PooledCopy(const PooledCopy&) = delete;
    PooledCopy& operator=(const PooledCopy&) = delete;
    ~PooledCopy() { Copies().Give(std::move(bytes)); }
};

// Every byte of `out` is written.
void Premultiplied(const PF_LayerDef& w, std::vector<uint8_t>& out)
{
    const size_t bytes = size_t(w.width) * size_t(w.height) * 4;
    if (out.capacity() < bytes)
        out = Copies().Take(bytes);
    out.resize(bytes);
    const uint64_t alphas = TwoAlphas();
    for (int32_t y = 0; y < w.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(w.data) + ptrdiff_t(y) * w.rowbytes;
        uint8_t* to = out.data() + size_t(y) * size_t(w.width) * 4;
        for (int32_t x = 0; x < w.width; ++x) {
            // Runs of opaque pixels are their own premultiplied form, runs
            // of clear ones all zeros: only the pixels between are weighed.
            if (x + 8 <= w.width && (x & 7) == 0) {
                if (EightOpaque(row + 4 * x, alphas)) {
                    std::memcpy(to + 4 * x, row + 4 * x, 32);
                    x += 7;
                    continue;
                }
                if (EightClear(row + 4 * x, alphas)) {
                    std::memset(to + 4 * x, 0, 32);
                    x += 7;
                    continue;
                }
            }
            const uint32_t a = row[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                to[4 * x + c] = uint8_t((row[4 * x + c] * a + 127) / 255);
            to[4 * x + 3] = uint8_t(a);
        }
    }
}

// ceil(2^32 / a): (n * it) >> 32 is n / a rounded down for every n below
// 2^16 and a below 256, the division without its cost.
struct Reciprocals {
    uint64_t of[256] = {};
    Reciprocals()
    {
        for (uint64_t a = 1; a < 256; ++a)
            of[a] = ((uint64_t(1) << 32) + a - 1) / a;
    }
};

#if defined(__SSE2__)
// Straight colour in place, the same bytes as below, with no division per
// value: floor(n / a) is the truncation of (2n + 1) / 2a, which lies at
// least 1/2a from an integer, while a product with the rounded 1 / 2a (n
// below 2^16) is off by under 1/100a. Alpha 0 gives an infinite quotient,
// which the packs turn into colour 0; past 255 they saturate as the integer
// form clamps. Each channel is worked out in a plane of its own and the
// planes interleaved again.
// Four pixels.
inline void StraightFour(uint8_t* px)
{
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(px));
    const __m128i a = _mm_srli_epi32(v, 24);
    const __m128 half = _mm_div_ps(_mm_set1_ps(0.5f), _mm_cvtepi32_ps(a));
    const __m128i odd = _mm_or_si128(a, _mm_set1_epi32(1)); // 2 (a / 2) + 1
    auto quotient = [&](int shift) {
        const __m128i c = _mm_and_si128(_mm_srli_epi32(v, shift), _mm_set1_epi32(0xFF));
        const __m128i n = _mm_add_epi32(_mm_sub_epi32(_mm_slli_epi32(c, 9), _mm_slli_epi32(c, 1)), odd);
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_cvtepi32_ps(n), half));
    };
    // Blue, red, green, alpha planes of four bytes, then back to pixels.
    const __m128i planes =
        _mm_packus_epi16(_mm_packs_epi32(quotient(0), quotient(16)), _mm_packs_epi32(quotient(8), a));
    const __m128i pairs = _mm_unpacklo_epi8(planes, _mm_srli_si128(planes, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(px), _mm_unpacklo_epi16(pairs, _mm_srli_si128(pairs, 8)));
}

// The same for eight pixels (each half of the register as above).
__attribute__((target("avx2"), always_inline)) inline __m256i QuotientEight(__m256i v, int shift, __m256 half,
                                                                            __m256i odd)
{
    const __m256i c = _mm256_and_si256(_mm256_srli_epi32(v, shift), _mm256_set1_epi32(0xFF));
    const __m256i n = _mm256_add_epi32(_mm256_sub_epi32(_mm256_slli_epi32(c, 9), _mm256_slli_epi32(c, 1)), odd);
    return _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(n), half));
}

// The whole groups of eight pixels of a row; answers where they end.
__attribute__((target("avx2"))) int32_t StraightRowAvx2(uint8_t* row, int32_t width)
{
    const __m256i ones = _mm256_set1_epi8(-1);
    int32_t x = 0;
    for (; x + 8 <= width; x += 8) {
        uint8_t* px = row + 4 * x;
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(px));
        if ((uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, ones))) & 0x88888888u) == 0x88888888u)
            continue; // opaque pixels are their own straight form
        const uint32_t clear = uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_setzero_si256())));
        if ((clear & 0x88888888u) == 0x88888888u) {
            // Alpha 0 has colour 0, as below, without the quotients.
            if (clear != 0xFFFFFFFFu)
                _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_setzero_si256());
            continue;
        }
        const __m256i a = _mm256_srli_epi32(v, 24);
        const __m256 half = _mm256_div_ps(_mm256_set1_ps(0.5f), _mm256_cvtepi32_ps(a));
        const __m256i odd = _mm256_or_si256(a, _mm256_set1_epi32(1));
        const __m256i planes =
            _mm256_packus_epi16(_mm256_packs_epi32(QuotientEight(v, 0, half, odd), QuotientEight(v, 16, half, odd)),
                                _mm256_packs_epi32(QuotientEight(v, 8, half, odd), a));
        const __m256i pairs = _mm256_unpacklo_epi8(planes, _mm256_srli_si256(planes, 8));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(px), _mm256_unpacklo_epi16(pairs, _mm256_srli_si256(pairs, 8)));
    }
    return x;
}

bool StraightAvx2()
{
    static const bool on = qvt::CpuAllows(qvt::CpuLevel::Avx2) && [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return on;
}
#endif

void MakeStraight(PF_LayerDef& w)
{
    static const Reciprocals reciprocals;
    const uint64_t alphas = TwoAlphas();
    for (int32_t y = 0; y < w.height; ++y) {
        uint8_t* row = static_cast<uint8_t*>(w.data) + ptrdiff_t(y) * w.rowbytes;
        int32_t x = 0;
#if defined(__SSE2__)
        if (StraightAvx2())
            x = StraightRowAvx2(row, w.width);
        for (; x + 8 <= w.width; x += 8) {
            uint8_t* px = row + 4 * x;
            if (!EightOpaque(px, alphas)) {
                StraightFour(px);
                StraightFour(px + 16);
            }
        }
#endif
        for (; x < w.width; ++x) {
            uint8_t* px = row + 4 * x;
            // Opaque pixels are their own straight form.
            if (x + 8 <= w.width && EightOpaque(px, alphas)) {
                x += 7;
                continue;
            }
            const uint32_t a = px[3];
            if (a == 255)
                continue;
            const uint64_t r = reciprocals.of[a];
            for (int c = 0; c < 3; ++c)
                px[c] = a == 0 ? 0 : uint8_t(std::min<uint64_t>(255, ((px[c] * 255u + a / 2) * r) >> 32));
        }
    }
}

PF_Err Render(PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output)
{
    if (!params || !params[0] || !output)
        return PF_Err_BAD_CALLBACK_PARAM;
    uint32_t code = fxglue::PixelFormat("bgra");
    const void* table = nullptr;
    const PF_Err acquired = fxglue::AcquireSuite(in, out, kPFPixelFormatSuite, 1, &table);
    if (acquired == PF_Err_NONE) {
        if (auto get = reinterpret_cast<const PF_GetPixelFormatFunc*>(table)[4])
            get(output, &code);
        if (!Supported(code)) {
            fxglue::ReleaseSuite(in, out, kPFPixelFormatSuite, 1);
            return PF_Err_UNRECOGNIZED_PARAM_TYPE;
        }
    }
    double sx = 0, sy = 0;
    Sigmas(in, params, sx, sy);
    int32_t flags = 0;
    switch (Dimensions(params)) {
    case kHorizontal: flags = sx > 0 ? 1 : 0; break;
    case kVertical: flags = sy > 0 ? 2 : 0; break;
    default: flags = sx > 0 || sy > 0 ? 3 : 0; break;
    }
    const PixelRenderPixelFormat format = FK::BEToPXRPixelFormat(FK::SDKToBEPixelFormat(code));
    const PF_LayerDef& input = params[0]->u.ld;
    const bool repeat = RepeatsEdges(params);
    // Straight 8-bit colour: premultiplied while it blurs (see above). An
    // opaque layer is its own premultiplied form.
    const bool straight = flags != 0 && format == kPXR_BGRA_8u && input.data && output->data;
    // So is one whose other pixels have no colour (a crop's transparent
    // black border): only a layer with colour under alpha below 255 is
    // premultiplied into a copy.
    PooledCopy copy;
    std::vector<uint8_t>& premultiplied = copy.bytes;
    const void* from = input.data;
    int32_t fromRowBytes = input.rowbytes;
    const bool opaque = straight && AllPixels(input, false);
    if (straight && !opaque && !AllPixels(input, true)) {
        Premultiplied(input, premultiplied);
        from = premultiplied.data();
        fromRowBytes = input.width * 4;
    }
    PXR_GaussianBlur(from, fromRowBytes, input.width, input.height, format, output->data, output->rowbytes,
                     output->width, output->height, format, sx, sy, repeat ? 1 : 0, 0, flags, 4);
    if (straight && (!repeat || !opaque))
        MakeStraight(*output);
    if (acquired == PF_Err_NONE)
        fxglue::ReleaseSuite(in, out, kPFPixelFormatSuite, 1);
    return acquired;
}

PF_Err Dispatch(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params, PF_LayerDef* output, void*)
{
    if (!in || !out)
        return PF_Err_NONE;
    switch (command) {
    case PF_Cmd_GLOBAL_SETUP: return GlobalSetup(in, out);
    case PF_Cmd_GLOBAL_SETDOWN: return fxglue::GlobalSetdown(in, out);
    case PF_Cmd_PARAMS_SETUP: return ParamsSetup(in, out);
    case PF_Cmd_FRAME_SETUP: return FrameSetup(in, out, params);
    case PF_Cmd_RENDER: return Render(in, out, params, output);
    default: return PF_Err_NONE;
    }
}

} // namespace

FXGLUE_PIPL_RESOURCE(gPiPL, kPiPLValues);
FXGLUE_ENTRY(Dispatch)
