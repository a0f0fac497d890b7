// Gaussian kernels, the in-place Gaussian blur of a world (integer kernel
// with lookup tables, or PixelRender's box blur), and the blur suite.
#include "effecthost/KFPixelServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "PixelRender/PixelRender.h"
#include "effecthost/CallGuard.h"
#include "effecthost/KFEffectReference.h"

namespace Zq {
namespace {
PF_Err Fail(PF_InData* in, PF_OutData* out, const char* text)
{
    if (out) {
        if (in && in->utils && in->utils->sprintf)
            in->utils->sprintf(out->return_msg, "%s", text);
        else
            std::snprintf(out->return_msg, sizeof(out->return_msg), "%s", text);
        out->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
    }
    return PF_Err_OUT_OF_MEMORY;
}

struct Handle {
    CwlHandle h = nullptr;
    explicit Handle(uint32_t size, bool clear = false) : h(clear ? CwlNewHandleClear(size) : CwlNewHandle(size))
    {
        if (h)
            CwlHLock(h);
    }
    ~Handle()
    {
        if (h) {
            CwlHUnlock(h);
            CwlDisposeHandle(h);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    template <class T>
    T* As() const
    {
        return reinterpret_cast<T*>(*h);
    }
};

struct Progress {
    int32_t* record;
    PF_InData* in;
    int32_t base;
    int32_t total;
    PF_Err Step(int32_t done)
    {
        if (!record || !in || !in->inter.reserved4)
            return PF_Err_NONE;
        return in->inter.reserved4(in->effect_ref, base + done, total);
    }
};

// One pass along lines (or columns) of `count` pixels spaced `step` bytes.
template <bool kColumns>
PF_Err KernelPass(PF_LayerDef* w, int32_t n, const int32_t* weights, uint16_t* const* lut, uint32_t channels,
                  PF_Pixel* scratch, Progress& progress)
{
    const int32_t lines = kColumns ? w->width : w->height;
    const int32_t len = kColumns ? w->height : w->width;
    for (int32_t line = 0; line < lines; ++line) {
        for (int32_t i = 0; i < len; ++i)
            scratch[i] = kColumns ? WorldRow(w, i)[line] : WorldRow(w, line)[i];
        for (int32_t x = 0; x < len; ++x) {
            uint32_t sum[4] = {lut[0][scratch[x].alpha], lut[0][scratch[x].red], lut[0][scratch[x].green],
                               lut[0][scratch[x].blue]};
            uint32_t div = uint32_t(weights[0]);
            for (int32_t i = 1; i <= n; ++i) {
                const uint16_t* t = lut[i];
                if (x + i < len) {
                    const PF_Pixel p = scratch[x + i];
                    sum[0] += t[p.alpha], sum[1] += t[p.red], sum[2] += t[p.green], sum[3] += t[p.blue];
                    div += uint32_t(weights[i]);
                }
                if (x - i >= 0) {
                    const PF_Pixel p = scratch[x - i];
                    sum[0] += t[p.alpha], sum[1] += t[p.red], sum[2] += t[p.green], sum[3] += t[p.blue];
                    div += uint32_t(weights[i]);
                }
            }
            PF_Pixel o = scratch[x];
            if (channels & 1)
                o.alpha = uint8_t(sum[0] / div);
            if (channels & 2)
                o.red = uint8_t(sum[1] / div);
            if (channels & 4)
                o.green = uint8_t(sum[2] / div);
            if (channels & 8)
                o.blue = uint8_t(sum[3] / div);
            (kColumns ? WorldRow(w, x)[line] : WorldRow(w, line)[x]) = o;
        }
        if (PF_Err e = progress.Step(line + 1))
            return e;
    }
    progress.base += kColumns ? w->width : w->height;
    return PF_Err_NONE;
}

PF_Err KernelBlur(PF_InData* in, PF_OutData* out, double radius, int32_t* record, int32_t flags, PF_LayerDef* world)
{
    const double up = in->utils && in->utils->ceil ? in->utils->ceil(radius) : std::ceil(radius);
    const int32_t n = std::max<int32_t>(0, int16_t(int32_t(up)));
    Handle kernel(uint32_t(n + 1) * 4), tables(uint32_t(n + 1) * sizeof(uint16_t*));
    if (!kernel.h || !tables.h)
        return Fail(in, out, "Couldn't allocate Gaussian kernel");
    void* falloffAddress = nullptr;
    if (PF_Err e = FindCallback(in->effect_ref, 1, 0, -5, &falloffAddress))
        return e;
    const auto falloff = reinterpret_cast<double (*)(double)>(falloffAddress);
    int32_t* weights = kernel.As<int32_t>();
    weights[0] = 255;
    for (int32_t i = 1; i <= n; ++i)
        weights[i] = int32_t(255.0 * falloff(i / (radius + 1.0)));
    Handle lutBlock(uint32_t(n + 1) * 512);
    if (!lutBlock.h)
        return Fail(in, out, "Couldn't allocate Gaussian lookup table");
    uint16_t** lut = tables.As<uint16_t*>();
    for (int32_t i = 0; i <= n; ++i) {
        lut[i] = lutBlock.As<uint16_t>() + size_t(i) * 256;
        for (uint32_t v = 0; v < 256; ++v)
            lut[i][v] = uint16_t(v * uint32_t(weights[i]));
    }
    Handle scratch(uint32_t(4 * std::max(world->width, world->height)));
    if (!scratch.h)
        return Fail(in, out, "Couldn't allocate scratch scanline");
    Progress progress{record, in, record ? record[0] : 0, record ? record[2] : 0};
    PF_Err result = PF_Err_NONE;
    if (flags & 0x40)
        result = KernelPass<false>(world, n, weights, lut, uint32_t(flags), scratch.As<PF_Pixel>(), progress);
    if (result == PF_Err_NONE && (flags & 0x20))
        result = KernelPass<true>(world, n, weights, lut, uint32_t(flags), scratch.As<PF_Pixel>(), progress);
    return result;
}
} // namespace

PF_Err MakeGaussianKernel(PF_ProgPtr, double radius, int32_t flags, double multiplier, int32_t* diameter,
                          int32_t* kernel)
{
    if (!(radius >= 0) || !diameter || !kernel)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int32_t r = int32_t(std::ceil(radius));
    const int32_t cols = 2 * r + 1, rows = (flags & 1) ? 1 : cols;
    double sum = 0;
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t j = (flags & 1) ? 0 : row - r;
        int32_t* line = kernel + size_t(row) * size_t(cols);
        for (int32_t i = r; i >= 0; --i) {
            const double d = j == 0 ? double(i) : std::sqrt(double(i) * i + double(j) * j);
            double v = 255.0 * KernelFalloff(d / (radius + 1.0));
            if (multiplier != 1.0)
                v *= multiplier;
            sum += i == 0 ? v : 2 * v;
            const int32_t e = std::clamp(int32_t(std::lround(v)), 0, 255);
            line[r - i] = e;
            line[r + i] = e;
        }
    }
    if ((flags & 2) && sum > 0) {
        const double f = 255.0 * rows * cols / sum;
        for (int32_t i = 0; i < rows * cols; ++i)
            kernel[i] = int32_t(kernel[i] * f);
    }
    *diameter = cols;
    return PF_Err_NONE;
}

PF_Err BlurGaussianPremultiplied(PF_InData* in, PF_OutData* out, double radius, void* progress, int32_t flags,
                                 PF_LayerDef* world)
{
    return GuardCallback([&]() -> PF_Err {
        if (!in || !world || !world->data || !(radius >= 0))
            return PF_Err_BAD_CALLBACK_PARAM;
        const double sigma = (in->quality ? 1.0 : 1.4) * radius / 2.71;
        flags |= 0x10;
        if (sigma <= 1.0)
            return KernelBlur(in, out, radius, static_cast<int32_t*>(progress), flags, world);
        Handle scratch(uint32_t(12 * std::max(world->width, world->height)), true);
        if (!scratch.h)
            return PF_Err_OUT_OF_MEMORY;
        const int32_t passes = in->quality ? 3 : 1;
        if (flags & 0x20)
            (void)PXR_BoxBlur(passes, sigma, sigma, sigma, flags | 0x80, *scratch.h, world->data, world->rowbytes,
                              world->width, world->height);
        if (flags & 0x40)
            (void)PXR_BoxBlur(passes, sigma, sigma, sigma, flags & ~0x80, *scratch.h, world->data, world->rowbytes,
                              world->width, world->height);
        return PF_Err_NONE;
    });
}

PF_Err BlurGaussianStraight(PF_InData* in, PF_OutData* out, double radius, void* progress, int32_t flags,
                            PF_LayerDef* world)
{
    if (!in || !world || !(radius >= 0))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (PF_Err e = Premultiply(in->effect_ref, 1, world))
        return e;
    if (PF_Err e = BlurGaussianPremultiplied(in, out, radius, progress, flags, world))
        return e;
    return Premultiply(in->effect_ref, 0, world);
}

// ---- The blur suite.
PF_Err BlurSuiteGaussian(PF_ProgPtr, const PF_LayerDef* src, float radiusX, float radiusY, int32_t, int32_t, int32_t,
                         int32_t, PF_LayerDef* dst)
{
    if (!src || !src->data || !dst || !dst->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    FK::VideoFrameRef frame = FK::GetPFWorldFrameMapping(dst->data);
    const PixelRenderPixelFormat f = frame ? FK::BEToPXRPixelFormat(frame->GetPixelFormat()) : 0;
    if (f != 4 && f != 5 && f != 0x84 && f != 0x104 && f != 0x105 && f != -3)
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    const int32_t axes = (radiusX > 0 ? 1 : 0) + (radiusY > 0 ? 2 : 0);
    (void)PXR_GaussianBlur(src->data, src->rowbytes, src->width, src->height, f, dst->data, dst->rowbytes, dst->width,
                           dst->height, f, radiusX, radiusY, 1, 0, axes, 4);
    return PF_Err_NONE;
}

PF_Err BlurSuiteExtent(double fx, double fy, double angle, double length, int32_t* ex, int32_t* ey)
{
    const double a = angle * M_PI / 180.0;
    if (ex)
        *ex = int32_t(std::ceil(std::fabs(std::sin(a)) * fx * length));
    if (ey)
        *ey = int32_t(std::ceil(std::fabs(std::cos(a)) * fy * length));
    return PF_Err_NONE;
}

namespace {
struct WorkWorld {
    PF_LayerDef w{};
    bool made = false;
    bool Make(int32_t width, int32_t height)
    {
        made = FK::NewPF_WorldWithNewFrameKit(width, height, Kvx::kPixelFormat_ARGB_4444_8u,
                                              qelmediatypes::kPixelAspectRatio_Unknown, &w);
        if (made) {
            w.world_flags |= 2;
            for (int32_t y = 0; y < height; ++y)
                std::memset(WorldRow(&w, y), 0, size_t(width) * 4);
        }
        return made;
    }
    ~WorkWorld()
    {
        if (made)
            FK::DisposePF_WorldFromFrameKit(w.data);
    }
};

// Shifts one line by a 16.16 offset through the first line of the scratch.
void ShiftLine(PF_Pixel* first, ptrdiff_t stride, int32_t len, PF_Fixed o, std::vector<PF_Pixel>& scratch)
{
    if (int32_t(scratch.size()) < len)
        return;
    for (int32_t i = 0; i < len; ++i)
        scratch[size_t(i)] = *reinterpret_cast<PF_Pixel*>(reinterpret_cast<uint8_t*>(first) + i * stride);
    const int32_t n = o >> 16;
    const uint32_t f = uint32_t(o) & 0xFFFF, g = 65536 - f;
    auto px = [&](int32_t i) -> const uint8_t* {
        static const uint8_t kZero[4] = {0, 0, 0, 0};
        return i >= 0 && i < len ? reinterpret_cast<const uint8_t*>(&scratch[size_t(i)]) : kZero;
    };
    for (int32_t x = 0; x < len; ++x) {
        const uint8_t* a = px(x - n - 1);
        const uint8_t* b = px(x - n);
        auto* out = reinterpret_cast<uint8_t*>(first) + x * stride;
        for (int c = 0; c < 4; ++c)
            out[c] = uint8_t((a[c] * f + b[c] * g + 32768) >> 16);
    }
}
} // namespace

PF_Err BlurSuiteDirectional(PF_ProgPtr e, int32_t, double fx, double fy, double length, double angle,
                            const PF_LayerDef* src, PF_LayerDef* dst)
{
    return GuardCallback([&]() -> PF_Err {
        if (!(length > 0))
            return PF_Err_NONE;
        if (!src || !src->data || !dst || !dst->data)
            return PF_Err_BAD_CALLBACK_PARAM;
        while (angle > 90)
            angle -= 180;
        while (angle < -90)
            angle += 180;
        const double theta = angle * M_PI / 180.0;
        double phi = theta == M_PI / 2 ? theta : std::atan(std::tan(theta) * fx / fy);
        if (phi > M_PI / 2)
            phi -= M_PI;
        if (phi < -M_PI / 2)
            phi += M_PI;
        const bool swap = phi > M_PI / 4 || phi < -M_PI / 4;
        if (swap)
            phi = M_PI / 2 - phi;
        const double R = std::fabs(std::cos(phi)) * length *
                         std::sqrt((fx * std::sin(theta)) * (fx * std::sin(theta)) +
                                   (fy * std::cos(theta)) * (fy * std::cos(theta)));
        const double t = std::tan(phi) * 65536.0;
        const PF_Fixed s = PF_Fixed(t < 0 ? t - 0.5 : t + 0.5);
        const int32_t axes = swap ? 1 : 2;
        KFEffectReference* ref =
            e && KFEffectReference::ValidateEffectReference(e) ? KFEffectReference::FromProgPtr(e) : nullptr;
        auto progress = [&] {
            if (ref && ref->GetProgressCallback())
                reinterpret_cast<PF_Err (*)(int32_t)>(reinterpret_cast<void (*)()>(ref->GetProgressCallback()))(
                    ref->GetCallbackRefcon());
        };
        WorkWorld work;
        if (s == 0) {
            if (!work.Make(src->width, src->height))
                return PF_Err_OUT_OF_MEMORY;
            (void)PXR_GaussianBlur(src->data, src->rowbytes, src->width, src->height, 0x1004, work.w.data,
                                   work.w.rowbytes, work.w.width, work.w.height, 0x1004, R, R, 1, 0, axes, 4);
            const int32_t ox = src->origin_x - dst->origin_x, oy = src->origin_y - dst->origin_y;
            const PF_Rect at{ox, oy, ox + src->width, oy + src->height};
            return CopyLow(e, &work.w, dst, nullptr, &at);
        }
        const int32_t N = swap ? src->width : src->height;
        const int64_t total = int64_t(std::abs(s)) * N;
        const int64_t start = std::tan(phi) < 0 ? total : 0;
        int32_t ex = 0, ey = 0;
        BlurSuiteExtent(fx, fy, angle, length, &ex, &ey);
        int32_t padX = ex + 4, padY = ey + 4;
        const int32_t k = int16_t(uint16_t(uint64_t(total / 65536) & 0xFFFF));
        (swap ? padY : padX) += 2 * (k + 1);
        if (!work.Make(src->width + 2 * padX, src->height + 2 * padY))
            return PF_Err_OUT_OF_MEMORY;
        const PF_Rect into{padX, padY, padX + src->width, padY + src->height};
        if (PF_Err err = CopyLow(e, src, &work.w, nullptr, &into))
            return err;
        PF_LayerDef& T = work.w;
        const int32_t lineLen = swap ? T.height : T.width;
        const int32_t lines = swap ? T.width : T.height;
        std::vector<PF_Pixel> scratch(size_t(lineLen) * 16);
        auto pass = [&](int sign) {
            for (int32_t i = 0; i < lines; ++i) {
                const int64_t o = start + int64_t(i + 1) * s;
                PF_Pixel* first = swap ? WorldRow(&T, 0) + i : WorldRow(&T, i);
                const ptrdiff_t stride = swap ? T.rowbytes : 4;
                ShiftLine(first, stride, lineLen, PF_Fixed(sign * o), scratch);
                progress();
            }
        };
        pass(1);
        (void)PXR_GaussianBlur(T.data, T.rowbytes, T.width, T.height, 0x1004, T.data, T.rowbytes, T.width, T.height,
                               0x1004, R, R, 1, 0, axes, 4);
        pass(-1);
        const int32_t ox = src->origin_x - dst->origin_x - padX, oy = src->origin_y - dst->origin_y - padY;
        const PF_Rect at{ox, oy, ox + T.width, oy + T.height};
        return CopyLow(e, &T, dst, nullptr, &at);
    });
}

} // namespace Zq
