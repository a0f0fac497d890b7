// The callback lookup, the colour functions in 16.16, the Gaussian falloff,
// platform data and the string lists of a plug-in's "LSTR" resource.
#include "effecthost/KFPixelServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "Memory/Memory.h"
#include "QDR/Foundation.h"
#include "QDR/Module.h"
#include "effecthost/CallGuard.h"
#include "effecthost/KFEffectReference.h"
#include "effecthost/KFInData.h"
#include "effecthost/KFSuites.h"
#include "effecthost/KFVideoFilterModule.h"
#include "effecthost/KFWorlds.h"
#include "effecthost/ResourceModule.h"
#include "zq/ZqFoundation.h"

namespace Zq {
namespace {
constexpr int32_t kDeg = 65536;
constexpr int32_t kFixedInvalid = int32_t(0x80000000u);

// Maps 0 .. 255 onto 0 .. 65536, so that a full byte is exactly 1.0. The division truncates: 128
// becomes 32896, which ChannelByte turns back into 128.
int32_t Frac(uint8_t c) { return int32_t(c) * 65536 / 255; }

struct MaxMin {
    int32_t r, g, b, max, min;
};
MaxMin Fractions(const PF_Pixel& p)
{
    MaxMin m{Frac(p.red), Frac(p.green), Frac(p.blue), 0, 0};
    m.max = std::max({m.r, m.g, m.b});
    m.min = std::min({m.r, m.g, m.b});
    return m;
}

// The hue in 16.16 degrees, 0 .. 360.
int32_t HueOf(const MaxMin& m)
{
    // The caller must have ruled out max == min, because FixedDivide would then return
    // kFixedInvalid and the hue would be meaningless.
    int32_t base, d;
    // Red is tested first and so wins ties; a maximum that is neither red nor green must be blue.
    // base is the sector's centre in units of 60 degrees: 0 for red, 2 for green, 4 for blue.
    if (m.r == m.max) {
        base = 0;
        d = m.g - m.b;
    } else if (m.g != m.max) {
        base = 4 * 65536;
        d = m.r - m.g;
    } else {
        base = 2 * 65536;
        d = m.b - m.r;
    }
    // The quotient lies in -1.0 .. 1.0, so a hue just below red comes out negative and is wrapped
    // next. Bytes 255, 0, 128 give -32896 * 60 = -1973760, which becomes 21619200, about 329.9
    // degrees.
    int32_t h = int32_t((int64_t(FixedDivide(d, m.max - m.min)) + base) * 60);
    if (h < 0)
        h += 360 * kDeg;
    return h;
}

// One trapezoid serves the three channels: it climbs from m1 to m2 over 60 degrees, stays there
// until 180, falls back until 240 and rests at m1. Note that m2 is passed before m1.
int32_t HueToChannel(int32_t m2, int32_t m1, int32_t h)
{
    if (h < 0)
        h += 360 * kDeg;
    else if (h > 360 * kDeg)
        h -= 360 * kDeg;
    auto ramp = [&](int32_t t) { return m1 + int32_t((int64_t(m2 - m1) * t / 65536) / 60); };
    if (h < 60 * kDeg)
        return ramp(h);
    if (h < 180 * kDeg)
        return m2;
    if (h < 240 * kDeg)
        return ramp(240 * kDeg - h);
    return m1;
}

uint8_t ChannelByte(int32_t v) { return uint8_t((int64_t(v) * 255 + 32768) >> 16); }

PF_Pixel Unpremultiplied(const PF_Pixel& p)
{
    return {p.alpha, Div(p.alpha, p.red), Div(p.alpha, p.green), Div(p.alpha, p.blue)};
}

void PremultiplyOwnAlpha(PF_Pixel* p)
{
    p->red = Mul(p->alpha, p->red);
    p->green = Mul(p->alpha, p->green);
    p->blue = Mul(p->alpha, p->blue);
}

template <class F>
void* Fn(F f)
{
    return reinterpret_cast<void*>(f);
}

template <class F>
PF_UtilFunc U(F f)
{
    return reinterpret_cast<PF_UtilFunc>(reinterpret_cast<void (*)()>(f));
}

PF_Err TransferRectangleEntry(PF_ProgPtr e, int32_t q, int32_t f, int32_t field, const PF_Rect* r, const PF_LayerDef* s,
                              const PF_CompositeMode* m, const PF_MaskWorld* mask, int32_t x, int32_t y, PF_LayerDef* d)
{
    return GuardCallback([&] { return TransferRectangle(e, q, f, field, r, s, m, mask, x, y, d); });
}
} // namespace

int32_t FixedDivide(int32_t a, int32_t b)
{
    if (b == 0)
        return kFixedInvalid;
    const bool negative = (a < 0) != (b < 0);
    // Magnitudes are taken in unsigned arithmetic, since negating the smallest int32_t as a signed
    // value would overflow.
    const uint32_t ua = a < 0 ? uint32_t(0) - uint32_t(a) : uint32_t(a);
    uint32_t ub = b < 0 ? uint32_t(0) - uint32_t(b) : uint32_t(b);
    // With 16 or more leading zeros the dividend can be shifted up by the full 16 bits. Otherwise
    // it moves up by k and the divisor down by the rest, which costs the divisor's low bits. For
    // 2.0 / 1.0, k is 14: 0x80000000 / 16384 = 131072, again 2.0.
    const int32_t k = CountLeadingZeros(ua);
    uint32_t q;
    if (k >= 16) {
        q = (ua << 16) / ub;
    } else {
        ub >>= (16 - k);
        if (ub == 0)
            return kFixedInvalid;
        q = (ua << k) / ub;
    }
    if (negative) {
        // The negative side reaches one further than the positive one. An exact -32768.0 has the
        // same bits as kFixedInvalid, so a caller cannot tell the two apart.
        if (q > 0x80000000u)
            return kFixedInvalid;
        return int32_t(uint32_t(0) - q);
    }
    if (q > 0x7FFFFFFFu)
        return kFixedInvalid;
    return int32_t(q);
}

PF_Err RgbToHls(PF_ProgPtr, const PF_Pixel* pixel, PF_HLS_Pixel* out)
{
    const MaxMin m = Fractions(*pixel);
    int32_t* hls = *out;
    const int32_t l = (m.max + m.min) >> 1;
    // Grey has no hue, and leaving here keeps a zero divisor away from HueOf and from the
    // saturation below.
    if (m.max == m.min) {
        hls[0] = 0;
        hls[1] = l;
        hls[2] = 0;
        return PF_Err_NONE;
    }
    // Saturation is the spread divided by the largest spread possible at this lightness: max + min
    // in the dark half, 2.0 - max - min in the light half. Pure red has lightness 32768, takes the
    // dark branch and gets 65536 / 65536 = 1.0.
    hls[2] = FixedDivide(m.max - m.min, l > 32768 ? 131072 - m.max - m.min : m.max + m.min);
    hls[1] = l;
    hls[0] = HueOf(m);
    return PF_Err_NONE;
}

PF_Err HlsToRgb(PF_ProgPtr, const PF_HLS_Pixel* hlsIn, PF_Pixel* out)
{
    const int32_t* hls = *hlsIn;
    const int32_t h = hls[0], l = hls[1], s = hls[2];
    if (s == 0) {
        out->red = out->green = out->blue = ChannelByte(l);
        return PF_Err_NONE;
    }
    // m2 and m1 are the highest and lowest channel levels, placed so that their mean is the
    // lightness. Hue 0, lightness 32768 and saturation 65536 give 65536 and 0; red is then read at
    // 120 degrees, green at 0 and blue at 240, which makes 255, 0, 0.
    const int32_t m2 = l > 32768 ? l - int32_t(int64_t(l) * s / 65536) + s : int32_t(int64_t(s + 65536) * l / 65536);
    const int32_t m1 = 2 * l - m2;
    out->red = ChannelByte(HueToChannel(m2, m1, h + 120 * kDeg));
    out->green = ChannelByte(HueToChannel(m2, m1, h));
    out->blue = ChannelByte(HueToChannel(m2, m1, h - 120 * kDeg));
    return PF_Err_NONE;
}

PF_Err RgbToYiq(PF_ProgPtr, const PF_Pixel* pixel, PF_YIQ_Pixel* out)
{
    static constexpr int32_t kM[3][3] = {{19589, 38443, 7497}, {39053, -17963, -21089}, {13848, -34256, 20401}};
    const int32_t c[3] = {Frac(pixel->red), Frac(pixel->green), Frac(pixel->blue)};
    for (int i = 0; i < 3; ++i) {
        int32_t v = 0;
        for (int j = 0; j < 3; ++j)
            v += int32_t(int64_t(kM[i][j]) * c[j] / 65536);
        (*out)[i] = v;
    }
    return PF_Err_NONE;
}

PF_Err YiqToRgb(PF_ProgPtr, const PF_YIQ_Pixel* yiq, PF_Pixel* out)
{
    static constexpr int32_t kN[3][3] = {{65536, 62666, 40698}, {65536, -17806, -42500}, {65536, -72437, 111542}};
    uint8_t bytes[3];
    for (int i = 0; i < 3; ++i) {
        int32_t v = 0;
        for (int j = 0; j < 3; ++j)
            v += int32_t(int64_t(kN[i][j]) * (*yiq)[j] / 65536);
        // Shifting by 8 scales 1.0 to 256, which the clamp brings down to 255; a half, 32768,
        // gives 128. The cut to a signed 16 bits comes before the clamp.
        const int16_t b = int16_t(uint16_t(uint32_t((v + 127) >> 8) & 0xFFFF));
        bytes[i] = uint8_t(std::clamp<int32_t>(b, 0, 255));
    }
    out->red = bytes[0];
    out->green = bytes[1];
    out->blue = bytes[2];
    return PF_Err_NONE;
}

// The weights add up to 100 and are not divided out, so the result runs from 0 to 25500 for white.
PF_Err Luminance(PF_ProgPtr, const PF_Pixel* p, int32_t* out)
{
    *out = 30 * p->red + 59 * p->green + 11 * p->blue;
    return PF_Err_NONE;
}

PF_Err Hue(PF_ProgPtr, const PF_Pixel* p, int32_t* out)
{
    // Grey reports 0. Otherwise the full circle is scaled to 256 steps with rounding, and a hue
    // just short of 360 degrees can reach 256: bytes 255, 0, 1 do so. The result therefore does
    // not always fit a byte.
    const MaxMin m = Fractions(*p);
    *out = m.max == m.min ? 0 : (HueOf(m) / 360 + 127) >> 8;
    return PF_Err_NONE;
}

PF_Err Lightness(PF_ProgPtr, const PF_Pixel* p, int32_t* out)
{
    *out = (std::max({p->red, p->green, p->blue}) + std::min({p->red, p->green, p->blue})) >> 1;
    return PF_Err_NONE;
}

PF_Err Saturation(PF_ProgPtr, const PF_Pixel* p, int32_t* out)
{
    const int32_t mx = std::max({p->red, p->green, p->blue}), mn = std::min({p->red, p->green, p->blue});
    if (mx == mn) {
        *out = 0;
        return PF_Err_NONE;
    }
    const int32_t l = (mn + mx) >> 1;
    const int32_t k = l > 127 ? 510 - mn - mx : mn + mx;
    *out = int32_t((uint32_t((mx - mn) * k) % 65536u) / 255u);
    return PF_Err_NONE;
}

PF_Err RgbToHlsPremultiplied(PF_ProgPtr e, const PF_Pixel* p, PF_HLS_Pixel* out)
{
    // The colours are divided by alpha before the conversion, because the straight form expects
    // them unscaled. The signatures match, so FindCallback can exchange the two forms.
    const PF_Pixel s = Unpremultiplied(*p);
    return RgbToHls(e, &s, out);
}
PF_Err HlsToRgbPremultiplied(PF_ProgPtr e, const PF_HLS_Pixel* hls, PF_Pixel* out)
{
    // The out pixel's own alpha, which the straight form leaves alone.
    HlsToRgb(e, hls, out);
    // This has to come after the conversion, which overwrites the colours. The alpha the caller
    // left in the out pixel decides the result.
    PremultiplyOwnAlpha(out);
    return PF_Err_NONE;
}
PF_Err RgbToYiqPremultiplied(PF_ProgPtr e, const PF_Pixel* p, PF_YIQ_Pixel* out)
{
    const PF_Pixel s = Unpremultiplied(*p);
    return RgbToYiq(e, &s, out);
}
PF_Err YiqToRgbPremultiplied(PF_ProgPtr e, const PF_YIQ_Pixel* yiq, PF_Pixel* out)
{
    YiqToRgb(e, yiq, out);
    PremultiplyOwnAlpha(out);
    return PF_Err_NONE;
}
PF_Err LuminancePremultiplied(PF_ProgPtr e, const PF_Pixel* p, int32_t* out)
{
    const PF_Pixel s = Unpremultiplied(*p);
    return Luminance(e, &s, out);
}
PF_Err HuePremultiplied(PF_ProgPtr e, const PF_Pixel* p, int32_t* out)
{
    const PF_Pixel s = Unpremultiplied(*p);
    return Hue(e, &s, out);
}
PF_Err LightnessPremultiplied(PF_ProgPtr e, const PF_Pixel* p, int32_t* out)
{
    const PF_Pixel s = Unpremultiplied(*p);
    return Lightness(e, &s, out);
}
PF_Err SaturationPremultiplied(PF_ProgPtr e, const PF_Pixel* p, int32_t* out)
{
    const PF_Pixel s = Unpremultiplied(*p);
    return Saturation(e, &s, out);
}

double KernelFalloff(double x)
{
    // x should not be negative, since the cut-off tests the upper side alone. The curve is 1.0 at
    // 0, about 0.506 at 0.5 and about 0.0002 at 1.0, so the cut leaves almost no step.
    if (x > 1.0)
        return 0.0;
    return 1.0 - (1.0 - std::exp(-2.378 * x * x)) * 1.102;
}

PF_Err PlatformData(PF_ProgPtr e, int32_t selector, void* out)
{
    return GuardCallback([&]() -> PF_Err {
        if (selector == 0) {
            if (!out)
                return PF_Err_BAD_CALLBACK_PARAM;
            if (!QDR::Foundation::IsInitialized())
                return PF_Err_INTERNAL_STRUCT_DAMAGED;
            const HWND window = Zq::GetMainWindow();
            // The handle's own value is what the caller asked for.
            // NOLINTNEXTLINE(bugprone-sizeof-expression)
            std::memcpy(out, &window, sizeof(window));
            return PF_Err_NONE;
        }
        if (selector != 1 && selector != 2 && selector != 4)
            return PF_Err_BAD_CALLBACK_PARAM;
        // An effect that cannot be resolved is reported as success with the buffer untouched, so a
        // caller has to preset the buffer to notice it. This also precedes the null test on out.
        if (!e || !KFEffectReference::ValidateEffectReference(e))
            return PF_Err_NONE;
        KFVideoFilterModuleRef module = KFEffectReference::FromProgPtr(e)->GetEffectModule();
        if (!module)
            return PF_Err_NONE;
        if (!out)
            return PF_Err_BAD_CALLBACK_PARAM;
        if (selector == 4) {
            void* handle = module->GetPluginInstanceHandle();
            std::memcpy(out, &handle, sizeof(handle));
            return PF_Err_NONE;
        }
        const std::string path = zereviz::utility::UTF16to8(module->GetPluginPath());
        // The documented buffer: a longer path is refused, nothing written.
        if (path.size() + 1 > kPlatformDataPathBytes)
            return PF_Err_BAD_CALLBACK_PARAM;
        std::memcpy(out, path.c_str(), path.size() + 1);
        return PF_Err_NONE;
    });
}

PF_Err LoadStringList(const char* const* defaults, int32_t id, int32_t, int32_t, PF_Handle* out)
{
    return GuardCallback([&]() -> PF_Err {
        if (!out)
            return PF_Err_BAD_CALLBACK_PARAM;
        *out = nullptr;
        size_t n = 0;
        if (defaults)
            while (defaults[n] != PF_STRING_LIST_END)
                ++n;
        // Cleared memory matters: if a later allocation fails, the remaining entries are null and
        // DisposeStringList skips them.
        CwlHandle h = CwlNewHandleClear(uint32_t(n * sizeof(char*)));
        if (!h)
            return PF_Err_OUT_OF_MEMORY;
        // The resource's strings start three bytes in; only its own bytes
        // are read.
        const char* next = nullptr;
        const char* end = nullptr;
        const QDR::ResourceCollection* resources = id != 0 ? GetThreadResourceCollection() : nullptr;
        if (resources) {
            uint32_t size = 0;
            const void* bytes = resources->LoadResource(uint32_t(id), u"LSTR", size);
            if (bytes && size > 3) {
                next = static_cast<const char*>(bytes) + 3;
                end = static_cast<const char*>(bytes) + size;
            }
        }
        // The handle stays locked after this function returns: the entries are filled between
        // allocations, and GetListString later reads through it without locking. DisposeStringList
        // undoes the lock.
        CwlHLock(h);
        auto** entries = reinterpret_cast<char**>(*h);
        PF_Err result = PF_Err_NONE;
        for (size_t i = 0; i < n; ++i) {
            std::string text;
            // The search is bounded by the end of the resource, so a last string without a
            // terminator is not taken. With two strings in the resource and three defaults, the
            // third entry comes from defaults[2].
            const void* zero = next ? std::memchr(next, 0, size_t(end - next)) : nullptr;
            if (zero) {
                text.assign(next, static_cast<const char*>(zero));
                next = static_cast<const char*>(zero) + 1;
                if (next >= end)
                    next = nullptr;
            } else {
                next = nullptr;
                text = defaults[i] ? defaults[i] : "";
            }
            char* copy = CwlNewPtr(uint32_t(text.size() + 2));
            if (!copy) {
                // The partly filled list is still handed to the caller, who must dispose of it in
                // spite of the error.
                result = PF_Err_OUT_OF_MEMORY;
                break;
            }
            std::memcpy(copy, text.c_str(), text.size() + 1);
            entries[i] = copy;
        }
        *out = reinterpret_cast<PF_Handle>(h);
        return result;
    });
}

// The index counts from zero. The returned text belongs to the list and is gone after
// DisposeStringList; a null list or an index out of range gives a static placeholder.
const char* GetListString(PF_Handle list, int32_t index)
{
    static const char kUnknown[] = "[?]";
    if (!list || index < 0)
        return kUnknown;
    const uint32_t count = CwlGetHandleSize(reinterpret_cast<CwlHandle>(list)) / sizeof(char*);
    if (uint32_t(index) >= count)
        return kUnknown;
    return reinterpret_cast<char**>(*list)[index];
}

PF_Err DisposeStringList(PF_Handle list)
{
    if (!list)
        return PF_Err_NONE;
    auto h = reinterpret_cast<CwlHandle>(list);
    const uint32_t count = CwlGetHandleSize(h) / sizeof(char*);
    auto** entries = reinterpret_cast<char**>(*h);
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i])
            CwlDisposePtr(entries[i]);
    CwlHUnlock(h);
    CwlDisposeHandle(h);
    return PF_Err_NONE;
}

PF_Err SamplingNoOp(PF_ProgPtr, ...) { return PF_Err_NONE; }

PF_Err FindCallback(PF_ProgPtr e, int32_t quality, int32_t flags, int32_t number, void** out)
{
    return GuardCallback([&]() -> PF_Err {
        if (!out)
            return PF_Err_BAD_CALLBACK_PARAM;
        // Bit 0 of the flags picks the straight-alpha form; quality 0 picks the low one. Entries
        // with a single function ignore both.
        const bool straight = (flags & 1) != 0;
        const bool low = quality == 0;
        void* f = nullptr;
        switch (number) {
        case -999: f = Fn(&HostQuery); break;
        case -5: f = Fn(&KernelFalloff); break;
        case -4: f = Fn(&UnpackChannels); break;
        case -3: f = Fn(&PackChannels); break;
        case -2: f = straight ? Fn(&BlurGaussianStraight) : Fn(&BlurGaussianPremultiplied); break;
        case -1: f = Fn(&KernelStamp); break;
        case 1:
        case 5: f = Fn(&SamplingNoOp); break;
        case 2:
            f = low ? Fn(&SampleNearest) : straight ? Fn(&SampleBilinearStraight) : Fn(&SampleBilinearPremultiplied);
            break;
        case 3: f = low ? Fn(&SampleNearest) : straight ? Fn(&SampleAreaStraight) : Fn(&SampleAreaPremultiplied); break;
        case 6: f = straight ? Fn(&CompositeRectStraight) : Fn(&CompositeRectPremultiplied); break;
        case 7: f = straight ? Fn(&BlendStraight) : Fn(&BlendPremultiplied); break;
        case 8: f = Fn(&Convolve); break;
        case 9:
            // High quality with premultiplied alpha is decided first, without asking about the
            // effect. In the other cases a valid mosaic effect gets the host copies and any other
            // caller the plain ones.
            if (!low && !straight)
                f = Fn(&CopyHighPremultiplied);
            else if (e && KFEffectReference::ValidateEffectReference(e) &&
                     KFEffectReference::FromProgPtr(e)->IsMosaicEffect())
                f = low ? Fn(&CopyHostLow) : Fn(&CopyHostHighStraight);
            else
                f = low ? Fn(&CopyLow) : Fn(&CopyHighStraight);
            break;
        case 10: f = Fn(&Fill); break;
        case 11: f = Fn(&MakeGaussianKernel); break;
        case 12: f = Fn(&Iterate); break;
        case 13: f = Fn(&Premultiply); break;
        case 14: f = Fn(&PremultiplyWithColour); break;
        case 15: f = straight ? Fn(&RgbToHls) : Fn(&RgbToHlsPremultiplied); break;
        case 16: f = straight ? Fn(&HlsToRgb) : Fn(&HlsToRgbPremultiplied); break;
        case 17: f = straight ? Fn(&RgbToYiq) : Fn(&RgbToYiqPremultiplied); break;
        case 18: f = straight ? Fn(&YiqToRgb) : Fn(&YiqToRgbPremultiplied); break;
        case 19: f = straight ? Fn(&Luminance) : Fn(&LuminancePremultiplied); break;
        case 20: f = straight ? Fn(&Hue) : Fn(&HuePremultiplied); break;
        case 21: f = straight ? Fn(&Lightness) : Fn(&LightnessPremultiplied); break;
        case 22: f = straight ? Fn(&Saturation) : Fn(&SaturationPremultiplied); break;
        case 23: f = Fn(&NewWorldCallback); break;
        case 24: f = Fn(&DisposeWorldCallback); break;
        case 25: f = Fn(&IterateWithOrigin); break;
        case 26: f = Fn(&IterateWithTables); break;
        case 27: f = Fn(&TransferRectangleEntry); break;
        case 28: f = Fn(&TransformWorld); break;
        case 29: f = Fn(&IterateWithOriginUnclipped); break;
        default: break;
        }
        *out = f;
        // A number without a case, such as 4, leaves a null pointer in out as well as the error.
        return f ? PF_Err_NONE : PF_Err_NOT_IMPLEMENTED;
    });
}

void InstallPixelServiceSlots(PF_UtilityCallbacks& u)
{
    // The table has one slot per function, so the straight-alpha forms go in here; the
    // premultiplied ones are reached through get_callback_addr. iterate_generic is the reverse:
    // FindCallback has no number for IterateIndexed.
    u.blend = U(&BlendStraight);
    u.convolve = U(&Convolve);
    u.fill = U(&Fill);
    u.gaussian_kernel = U(&MakeGaussianKernel);
    u.iterate = U(&Iterate);
    u.premultiply = U(&Premultiply);
    u.premultiply_color = U(&PremultiplyWithColour);
    u.iterate_origin = U(&IterateWithOrigin);
    u.iterate_lut = U(&IterateWithTables);
    u.transfer_rect = U(&TransferRectangleEntry);
    u.transform_world = U(&TransformWorld);
    u.get_callback_addr = U(&FindCallback);
    u.app = U(&HostQuery);
    u.rgb_to_hls = U(&RgbToHls);
    u.hls_to_rgb = U(&HlsToRgb);
    u.rgb_to_yiq = U(&RgbToYiq);
    u.yiq_to_rgb = U(&YiqToRgb);
    u.luminance = U(&Luminance);
    u.hue = U(&Hue);
    u.lightness = U(&Lightness);
    u.saturation = U(&Saturation);
    u.get_platform_data = U(&PlatformData);
    u.iterate_origin_non_clip_src = U(&IterateWithOriginUnclipped);
    u.iterate_generic = U(&IterateIndexed);
}

} // namespace Zq
