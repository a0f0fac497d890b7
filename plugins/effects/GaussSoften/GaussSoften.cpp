// GaussSoften: a Gaussian blur along lines, columns or both, its standard
// deviations taken from "Blurriness" and corrected for downsampling and
// pixel aspect. Unless edge pixels repeat, the output grows by margins so
// that the blur spreads past the layer's edges.
#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "FrameKit/FrameKit.h"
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

// Whether every pixel is opaque. Eight pixels at a time: a frame-sized scan
// runs on every render.
bool AllOpaque(const PF_LayerDef& w)
{
    const uint64_t alphas = TwoAlphas();
    for (int32_t y = 0; y < w.height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(w.data) + ptrdiff_t(y) * w.rowbytes;
        int32_t x = 0;
        for (; x + 8 <= w.width; x += 8)
            if (!EightOpaque(row + 4 * x, alphas))
                return false;
        for (; x < w.width; ++x)
            if (row[4 * x + 3] != 255)
                return false;
    }
    return true;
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
    // Any other is weighed by its alpha as the blur reads it, without a
    // premultiplied copy of the layer.
    const bool opaque = straight && AllOpaque(input);
    const int32_t weigh = straight && !opaque ? kPXR_BlurStraightSource : 0;
    // The blur makes its result straight as it stores it, unless every
    // pixel stays opaque (an opaque layer with its edges repeated).
    const int32_t straighten = straight && (!repeat || !opaque) ? kPXR_BlurStraightResult : 0;
    PXR_GaussianBlur(input.data, input.rowbytes, input.width, input.height, format, output->data, output->rowbytes,
                     output->width, output->height, format, sx, sy, repeat ? 1 : 0, 0, flags | weigh | straighten, 4);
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
