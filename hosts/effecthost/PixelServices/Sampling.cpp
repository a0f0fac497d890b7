// Point and area samplers at 16.16 positions, the copy between worlds with
// its scaling forms, and the compositing of a rectangle behind a world.
#include "effecthost/KFPixelServices.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FrameKit/FrameKit.h"
#include "Kvx/MediaTypes.h"
#include "Memory/Memory.h"
#include "PixelRender/PixelRender.h"

namespace Zq {
namespace {
constexpr PF_Pixel kClear{0, 0, 0, 0};

inline PF_Pixel At(const PF_LayerDef* w, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= w->width || y >= w->height)
        return kClear;
    return WorldRow(w, y)[x];
}

bool BadSample(const PF_SampPB* params, const PF_Pixel* out)
{
    return !params || !params->src || !params->src->data || !out;
}

// The four neighbours of a bilinear sample; true when the fractions are
// both 0 or all four are equal (the result is then `*out`).
bool Neighbours(const PF_LayerDef* w, PF_Fixed x, PF_Fixed y, PF_Pixel n[4], uint32_t& fx, uint32_t& fy, PF_Pixel* out)
{
    const int32_t ix = x >> 16, iy = y >> 16;
    fx = uint32_t(x) & 0xFFFF;
    fy = uint32_t(y) & 0xFFFF;
    if (fx == 0 && fy == 0) {
        *out = At(w, ix, iy);
        return true;
    }
    if (ix >= 0 && iy >= 0 && ix + 1 < w->width && iy + 1 < w->height) {
        const PF_Pixel* r0 = WorldRow(w, iy) + ix;
        const PF_Pixel* r1 = WorldRow(w, iy + 1) + ix;
        n[0] = r0[0], n[1] = r0[1], n[2] = r1[0], n[3] = r1[1];
    } else {
        n[0] = At(w, ix, iy), n[1] = At(w, ix + 1, iy), n[2] = At(w, ix, iy + 1), n[3] = At(w, ix + 1, iy + 1);
    }
    uint32_t a, b, c, d;
    std::memcpy(&a, &n[0], 4), std::memcpy(&b, &n[1], 4), std::memcpy(&c, &n[2], 4), std::memcpy(&d, &n[3], 4);
    if (a == b && a == c && a == d) {
        *out = n[0];
        return true;
    }
    return false;
}

// Weights of one axis of an area sample: linear between two pixels for a
// radius of half a pixel or less, else the box's coverage of each pixel.
struct AxisWeights {
    int32_t first = 0, count = 0;
    float w[66];
    std::vector<float> big;
    float* data() { return big.empty() ? w : big.data(); }
    float extent = 1.0f; // unclipped sum, the normaliser
};

void MakeAxis(PF_Fixed pos, PF_Fixed radius, int32_t size, AxisWeights& a)
{
    if (radius <= 32768) {
        const int32_t i = pos >> 16;
        const float f = float(uint32_t(pos) & 0xFFFF) / 65536.0f;
        a.first = i;
        a.count = 2;
        a.w[0] = 1.0f - f;
        a.w[1] = f;
        a.extent = 1.0f;
        return;
    }
    const int64_t lo = int64_t(pos) - radius + 32768, hi = int64_t(pos) + radius + 32768;
    a.extent = float(hi - lo) * (1.0f / 65536.0f);
    const int64_t clo = std::max<int64_t>(lo, 0), chi = std::min<int64_t>(hi, int64_t(size) << 16);
    if (chi <= clo) {
        a.count = 0;
        return;
    }
    const int32_t i0 = int32_t(clo >> 16), i1 = int32_t((chi + 65535) >> 16);
    a.first = i0;
    a.count = i1 - i0;
    if (a.count > 66)
        a.big.resize(size_t(a.count));
    float* w = a.data();
    for (int32_t i = i0; i < i1; ++i)
        w[i - i0] = float(std::min<int64_t>(chi, int64_t(i + 1) << 16) - std::max<int64_t>(clo, int64_t(i) << 16)) *
                    (1.0f / 65536.0f);
}

template <bool kStraight>
PF_Pixel AreaSampleWith(const PF_LayerDef* src, AxisWeights& ax, AxisWeights& ay)
{
    const float* wx = ax.data();
    const float* wy = ay.data();
    float A = 0, R = 0, G = 0, B = 0;
    for (int32_t j = 0; j < ay.count; ++j) {
        const int32_t sy = ay.first + j;
        if (sy < 0 || sy >= src->height || wy[j] == 0.0f)
            continue;
        const PF_Pixel* row = WorldRow(src, sy);
        float rA = 0, rR = 0, rG = 0, rB = 0;
        for (int32_t i = 0; i < ax.count; ++i) {
            const int32_t sx = ax.first + i;
            if (sx < 0 || sx >= src->width)
                continue;
            const PF_Pixel p = row[sx];
            const float w = wx[i];
            const float a = kLevelToFloat[p.alpha] * w;
            rA += a;
            if (kStraight) {
                rR += a * kLevelToFloat[p.red];
                rG += a * kLevelToFloat[p.green];
                rB += a * kLevelToFloat[p.blue];
            } else {
                rR += w * kLevelToFloat[p.red];
                rG += w * kLevelToFloat[p.green];
                rB += w * kLevelToFloat[p.blue];
            }
        }
        A += rA * wy[j];
        R += rR * wy[j];
        G += rG * wy[j];
        B += rB * wy[j];
    }
    const float area = ax.extent * ay.extent;
    if (area <= 0.0f)
        return kClear;
    auto byte = [](float v) { return uint8_t(std::min(255.0f, v + 0.5f)); };
    const uint8_t alpha = byte(A / area);
    if (alpha == 0)
        return kClear;
    if (kStraight)
        return {alpha, byte(R / A), byte(G / A), byte(B / A)};
    return {alpha, byte(R / area), byte(G / area), byte(B / area)};
}

template <bool kStraight>
PF_Pixel AreaSample(const PF_LayerDef* src, PF_Fixed x, PF_Fixed y, PF_Fixed rx, PF_Fixed ry)
{
    AxisWeights ax, ay;
    MakeAxis(x, rx, src->width, ax);
    MakeAxis(y, ry, src->height, ay);
    return AreaSampleWith<kStraight>(src, ax, ay);
}
} // namespace

PF_Err SampleNearest(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out)
{
    if (BadSample(params, out))
        return PF_Err_BAD_CALLBACK_PARAM;
    *out = At(params->src, (x + 0x8000) >> 16, (y + 0x8000) >> 16);
    return PF_Err_NONE;
}

PF_Err SampleBilinearPremultiplied(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out)
{
    if (BadSample(params, out))
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Pixel n[4];
    uint32_t fx, fy;
    if (Neighbours(params->src, x, y, n, fx, fy, out))
        return PF_Err_NONE;
    const uint32_t w11 = fx * fy / 65536, w10 = uint32_t(uint64_t(fx) * (65536 - fy) / 65536),
                   w01 = uint32_t(uint64_t(fy) * (65536 - fx) / 65536), w00 = 65536 - w10 - w01 - w11;
    auto mix = [&](int c) {
        const auto* b0 = reinterpret_cast<const uint8_t*>(&n[0]);
        const auto* b1 = reinterpret_cast<const uint8_t*>(&n[1]);
        const auto* b2 = reinterpret_cast<const uint8_t*>(&n[2]);
        const auto* b3 = reinterpret_cast<const uint8_t*>(&n[3]);
        return uint8_t((w00 * b0[c] + w10 * b1[c] + w01 * b2[c] + w11 * b3[c] + 0x8000) >> 16);
    };
    *out = {mix(0), mix(1), mix(2), mix(3)};
    return PF_Err_NONE;
}

PF_Err SampleBilinearStraight(PF_ProgPtr, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out)
{
    if (BadSample(params, out))
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Pixel n[4];
    uint32_t ufx, ufy;
    if (Neighbours(params->src, x, y, n, ufx, ufy, out))
        return PF_Err_NONE;
    const double fx = ufx / 65536.0, fy = ufy / 65536.0;
    const double w10 = (1 - fy) * fx, w01 = (1 - fx) * fy, w11 = fx * fy, w00 = 1 - w10 - w01 - w11;
    const double w[4] = {w00, w10, w01, w11};
    double A = 0, R = 0, G = 0, B = 0;
    for (int i = 0; i < 4; ++i) {
        const double a = w[i] * kLevelToFloat[n[i].alpha];
        A += a;
        R += a * kLevelToFloat[n[i].red];
        G += a * kLevelToFloat[n[i].green];
        B += a * kLevelToFloat[n[i].blue];
    }
    // Sums of non-negative weights and levels: adding a half then truncating rounds.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    const uint8_t alpha = uint8_t(A + 0.5);
    if (alpha == 0) {
        *out = kClear;
        return PF_Err_NONE;
    }
    // NOLINTNEXTLINE(bugprone-incorrect-roundings): non-negative, as above
    *out = {alpha, uint8_t(R / A + 0.5), uint8_t(G / A + 0.5), uint8_t(B / A + 0.5)};
    return PF_Err_NONE;
}

PF_Err SampleAreaPremultiplied(PF_ProgPtr e, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out)
{
    if (BadSample(params, out))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (params->x_radius <= 32768 && params->y_radius <= 32768)
        return SampleBilinearPremultiplied(e, x, y, params, out);
    *out = AreaSample<false>(params->src, x, y, params->x_radius, params->y_radius);
    return PF_Err_NONE;
}

PF_Err SampleAreaStraight(PF_ProgPtr e, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* out)
{
    if (BadSample(params, out))
        return PF_Err_BAD_CALLBACK_PARAM;
    if (params->x_radius <= 32768 && params->y_radius <= 32768)
        return SampleBilinearStraight(e, x, y, params, out);
    *out = AreaSample<true>(params->src, x, y, params->x_radius, params->y_radius);
    return PF_Err_NONE;
}

namespace {
template <class PixelOp>
PF_Err CompositeRect(const PF_Rect* srcRect, int32_t opacity, const PF_LayerDef* src, int32_t dstX, int32_t dstY,
                     int32_t field, PF_LayerDef* dst, PixelOp op)
{
    if (!srcRect || !src || !src->data || !dst || !dst->data)
        return PF_Err_BAD_CALLBACK_PARAM;
    if ((opacity & 0xFF) == 0)
        return PF_Err_NONE;
    // Clipped to both worlds as the transfer does.
    PF_Rect d, s;
    if (!ClipTransferRects(src, dst, *srcRect, dstX, dstY, &d, &s))
        return PF_Err_NONE;
    const uint32_t op8 = uint32_t(opacity) & 0xFF;
    for (int32_t y = d.top; y < d.bottom; ++y) {
        if ((field == 1 && (y & 1)) || (field != 0 && field != 1 && !(y & 1)))
            continue;
        const PF_Pixel* in = WorldRow(src, s.top + (y - d.top)) + s.left;
        PF_Pixel* o = WorldRow(dst, y) + d.left;
        for (int32_t x = 0; x < d.right - d.left; ++x)
            op(in[x], o[x], op8);
    }
    return PF_Err_NONE;
}
} // namespace

PF_Err CompositeRectStraight(PF_ProgPtr, const PF_Rect* srcRect, int32_t opacity, const PF_LayerDef* src, int32_t dstX,
                             int32_t dstY, int32_t field, int32_t, PF_LayerDef* dst)
{
    return CompositeRect(srcRect, opacity, src, dstX, dstY, field, dst,
                         [](const PF_Pixel& s, PF_Pixel& d, uint32_t op) {
                             if (d.alpha == 255)
                                 return;
                             if (d.alpha == 0) {
                                 d = {Mul(op, s.alpha), s.red, s.green, s.blue};
                                 return;
                             }
                             const uint32_t w1 = d.alpha * 65025u, w2 = (255u - d.alpha) * s.alpha * op;
                             const uint32_t t = w1 + w2;
                             d.red = uint8_t((uint64_t(d.red) * w1 + uint64_t(s.red) * w2) / t);
                             d.green = uint8_t((uint64_t(d.green) * w1 + uint64_t(s.green) * w2) / t);
                             d.blue = uint8_t((uint64_t(d.blue) * w1 + uint64_t(s.blue) * w2) / t);
                             d.alpha = uint8_t(t / 65025u);
                         });
}

PF_Err CompositeRectPremultiplied(PF_ProgPtr, const PF_Rect* srcRect, int32_t opacity, const PF_LayerDef* src,
                                  int32_t dstX, int32_t dstY, int32_t field, int32_t, PF_LayerDef* dst)
{
    return CompositeRect(
        srcRect, opacity, src, dstX, dstY, field, dst, [](const PF_Pixel& s0, PF_Pixel& d, uint32_t op) {
            if (d.alpha == 255)
                return;
            const PF_Pixel s =
                op == 255 ? s0 : PF_Pixel{Mul(op, s0.alpha), Mul(op, s0.red), Mul(op, s0.green), Mul(op, s0.blue)};
            if (d.alpha == 0) {
                d = s;
                return;
            }
            const uint32_t t = 255u - d.alpha;
            d = {uint8_t(d.alpha + Mul(t, s.alpha)), uint8_t(d.red + Mul(t, s.red)), uint8_t(d.green + Mul(t, s.green)),
                 uint8_t(d.blue + Mul(t, s.blue))};
        });
}

// ---- Copy.
namespace {
enum class CopyForm { Low, HighPremultiplied, HighStraight };

PixelRenderPixelFormat WorldFormat(const PF_LayerDef* w, bool& known)
{
    FK::VideoFrameRef frame = FK::GetPFWorldFrameMapping(w->data);
    known = bool(frame);
    return known ? FK::BEToPXRPixelFormat(frame->GetPixelFormat()) : 0;
}

int32_t BytesPerPixel(PixelRenderPixelFormat f)
{
    switch (f & 0x1C0) {
    case 0: return (f & 0x30) ? 2 : 4;
    case 0x80: return 8;
    case 0x100: return (f & 0x30) ? 8 : 16;
    default: return 4;
    }
}

bool Clip(PF_Rect& r, const PF_LayerDef* w)
{
    const PF_Rect before = r;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, w->width);
    r.bottom = std::min(r.bottom, w->height);
    return !(r.left == before.left && r.top == before.top && r.right == before.right && r.bottom == before.bottom);
}

bool Unusable(const PF_Rect& r, const PF_LayerDef* w)
{
    return r.right <= r.left || r.bottom <= r.top || r.left >= w->width || r.top >= w->height || r.right <= 0 ||
           r.bottom <= 0;
}

// Nearest pixel with 16.16 error stepping; destination pixels whose source
// lies outside the source world are left alone.
void ScaleNearest(const PF_LayerDef* src, const PF_Rect& sr, PF_LayerDef* dst, const PF_Rect& dr)
{
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const int64_t stepX = (int64_t(sr.right - sr.left) << 16) / dw;
    const int64_t stepY = (int64_t(sr.bottom - sr.top) << 16) / dh;
    const int32_t y0 = std::max(dr.top, 0), y1 = std::min(dr.bottom, dst->height);
    const int32_t x0 = std::max(dr.left, 0), x1 = std::min(dr.right, dst->width);
    for (int32_t y = y0; y < y1; ++y) {
        const int32_t sy = sr.top + int32_t(((y - dr.top) * stepY + stepY / 2) >> 16);
        if (sy < 0 || sy >= src->height)
            continue;
        const PF_Pixel* in = WorldRow(src, sy);
        PF_Pixel* out = WorldRow(dst, y);
        int64_t pos = (x0 - dr.left) * stepX + stepX / 2;
        for (int32_t x = x0; x < x1; ++x, pos += stepX) {
            const int32_t sx = sr.left + int32_t(pos >> 16);
            if (sx >= 0 && sx < src->width)
                out[x] = in[sx];
        }
    }
}

#if defined(__SSE2__)
// The area sampler over whole output rows, a pixel's four channels in one
// register: each source row's sums across a column's taps, then that row's
// share added to the column's totals. These are AreaSampleWith's float
// operations in its order (the rows it skips are skipped, the taps it skips
// weigh 0), so the bytes are the sampler's.
class AreaRows {
public:
    AreaRows(const PF_LayerDef* src, int64_t x, PF_Fixed stepX, PF_Fixed radius, int32_t count)
        : src_(src), columns_(size_t(count)), totals_(size_t(count) * 4)
    {
        // Every column takes as many taps as the widest: a tap of weight 0
        // adds +0 to a sum of non-negative terms, which leaves it as it
        // is, and a fixed count keeps the loop's branches predictable.
        auto axis = [&](int32_t c, AxisWeights& a, int32_t& lo, int32_t& hi) {
            MakeAxis(PF_Fixed(x + int64_t(c) * stepX), radius, src->width, a);
            lo = std::max(a.first, 0);
            hi = std::min(a.first + a.count, src->width);
        };
        for (int32_t c = 0; c < count; ++c) {
            AxisWeights a;
            int32_t lo, hi;
            axis(c, a, lo, hi);
            taps_ = std::max(taps_, hi - lo);
        }
        weights_.assign(size_t(count) * size_t(taps_), 0.0f);
        for (int32_t c = 0; c < count; ++c) {
            AxisWeights a;
            int32_t lo, hi;
            axis(c, a, lo, hi);
            Column& col = columns_[size_t(c)];
            col.extent = a.extent;
            if (hi <= lo)
                continue;
            col.first = std::min(lo, src->width - taps_);
            float* w = &weights_[size_t(c) * size_t(taps_)];
            for (int32_t sx = lo; sx < hi; ++sx)
                w[sx - col.first] = a.data()[sx - a.first];
        }
    }

    void Row(AxisWeights& ay, bool straight, PF_Pixel* out)
    {
        const size_t n = columns_.size();
        std::fill(totals_.begin(), totals_.end(), 0.0f);
        const float* wy = ay.data();
        for (int32_t j = 0; j < ay.count; ++j) {
            const int32_t sy = ay.first + j;
            if (sy < 0 || sy >= src_->height || wy[j] == 0.0f)
                continue;
            const auto* line = reinterpret_cast<const uint8_t*>(WorldRow(src_, sy));
            if (straight)
                AddRow<true>(line, _mm_set1_ps(wy[j]));
            else
                AddRow<false>(line, _mm_set1_ps(wy[j]));
        }
        const __m128 half = _mm_set1_ps(0.5f), top = _mm_set1_ps(255.0f);
        for (size_t c = 0; c < n; ++c) {
            const float area = columns_[c].extent * ay.extent;
            const __m128 sum = _mm_loadu_ps(&totals_[4 * c]);
            uint32_t word = 0;
            if (area > 0.0f) {
                // Alpha over the area; the colours over the area, or over
                // the alpha sum when straight.
                const __m128 by =
                    straight ? _mm_move_ss(_mm_shuffle_ps(sum, sum, 0), _mm_set_ss(area)) : _mm_set1_ps(area);
                const __m128i v = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_div_ps(sum, by), half), top));
                const __m128i w16 = _mm_packs_epi32(v, v);
                word = uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(w16, w16)));
                if ((word & 0xFF) == 0)
                    word = 0;
            }
            std::memcpy(out + c, &word, 4);
        }
    }

private:
    struct Column {
        int32_t first = 0;
        float extent = 1.0f;
    };

    static __m128 Pixel(const uint8_t* p)
    {
        int32_t v;
        std::memcpy(&v, p, 4);
        const __m128i z = _mm_setzero_si128();
        return _mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(v), z), z));
    }

    template <bool kStraight, int kTaps>
    void AddRowOf(const uint8_t* line, __m128 wy, int32_t taps)
    {
        const int32_t n = kTaps > 0 ? kTaps : taps;
        const float* w = weights_.data();
        float* totals = totals_.data();
        for (const Column& col : columns_) {
            const uint8_t* p = line + 4 * ptrdiff_t(col.first);
            __m128 r = _mm_setzero_ps();
#pragma GCC unroll 8
            for (int32_t i = 0; i < n; ++i) {
                const __m128 v = Pixel(p + 4 * i);
                if (kStraight) {
                    // alpha times the weight, then each colour times that.
                    const __m128 a = _mm_mul_ps(_mm_shuffle_ps(v, v, 0), _mm_set1_ps(w[i]));
                    r = _mm_add_ps(r, _mm_mul_ps(a, _mm_move_ss(v, _mm_set_ss(1.0f))));
                } else {
                    r = _mm_add_ps(r, _mm_mul_ps(v, _mm_set1_ps(w[i])));
                }
            }
            _mm_storeu_ps(totals, _mm_add_ps(_mm_loadu_ps(totals), _mm_mul_ps(r, wy)));
            totals += 4;
            w += n;
        }
    }

    template <bool kStraight>
    void AddRow(const uint8_t* line, __m128 wy)
    {
        switch (taps_) {
        case 2: AddRowOf<kStraight, 2>(line, wy, taps_); break;
        case 3: AddRowOf<kStraight, 3>(line, wy, taps_); break;
        case 4: AddRowOf<kStraight, 4>(line, wy, taps_); break;
        case 5: AddRowOf<kStraight, 5>(line, wy, taps_); break;
        default: AddRowOf<kStraight, 0>(line, wy, taps_); break;
        }
    }

    const PF_LayerDef* src_;
    std::vector<Column> columns_;
    int32_t taps_ = 0;
    std::vector<float> weights_; // taps_ a column
    std::vector<float> totals_;
};
#endif

void ScaleFiltered(const PF_LayerDef* src, const PF_Rect& sr, PF_LayerDef* dst, const PF_Rect& dr, bool straight)
{
    const int32_t dw = dr.right - dr.left, dh = dr.bottom - dr.top;
    const PF_Fixed stepX = PF_Fixed((int64_t(sr.right - sr.left) << 16) / dw);
    const PF_Fixed stepY = PF_Fixed((int64_t(sr.bottom - sr.top) << 16) / dh);
    PF_SampPB pb{};
    pb.src = const_cast<PF_LayerDef*>(src);
    pb.x_radius = stepX / 2;
    pb.y_radius = stepY / 2;
    pb.area = PF_Fixed(int64_t(stepX) * stepY / 65536);
    pb.allow_asynch = 1;
    const bool bilinear = stepX <= 65536 && stepY <= 65536;
    using Sampler = PF_Err (*)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*);
    const Sampler sample = bilinear ? (straight ? &SampleBilinearStraight : &SampleBilinearPremultiplied)
                                    : (straight ? &SampleAreaStraight : &SampleAreaPremultiplied);
    const PF_Fixed startX = PF_Fixed(int64_t(sr.left) * 65536 + stepX / 2 - 32768);
    const PF_Fixed startY = PF_Fixed(int64_t(sr.top) * 65536 + stepY / 2 - 32768);
    const int32_t y0 = std::max(dr.top, 0), y1 = std::min(dr.bottom, dst->height);
    const int32_t x0 = std::max(dr.left, 0), x1 = std::min(dr.right, dst->width);
    if (!bilinear && x1 > x0) {
#if defined(__SSE2__)
        AreaRows rows(src, startX + int64_t(x0 - dr.left) * stepX, stepX, pb.x_radius, x1 - x0);
        AxisWeights row;
        for (int32_t y = y0; y < y1; ++y) {
            MakeAxis(PF_Fixed(startY + int64_t(y - dr.top) * stepY), pb.y_radius, src->height, row);
            rows.Row(row, straight, WorldRow(dst, y) + x0);
        }
#else
        // The area sampler's weights, each column's worked out once.
        std::vector<AxisWeights> columns(size_t(x1 - x0));
        for (int32_t x = x0; x < x1; ++x)
            MakeAxis(PF_Fixed(startX + int64_t(x - dr.left) * stepX), pb.x_radius, src->width, columns[size_t(x - x0)]);
        AxisWeights row;
        for (int32_t y = y0; y < y1; ++y) {
            MakeAxis(PF_Fixed(startY + int64_t(y - dr.top) * stepY), pb.y_radius, src->height, row);
            PF_Pixel* out = WorldRow(dst, y);
            for (int32_t x = x0; x < x1; ++x)
                out[x] = straight ? AreaSampleWith<true>(src, columns[size_t(x - x0)], row)
                                  : AreaSampleWith<false>(src, columns[size_t(x - x0)], row);
        }
#endif
        return;
    }
    for (int32_t y = y0; y < y1; ++y) {
        const PF_Fixed sy = PF_Fixed(startY + int64_t(y - dr.top) * stepY);
        PF_Pixel* out = WorldRow(dst, y);
        PF_Fixed sx = PF_Fixed(startX + int64_t(x0 - dr.left) * stepX);
        const int32_t iy = sy >> 16;
        const uint32_t fy = uint32_t(sy) & 0xFFFF;
        if (bilinear && !straight && iy >= 0 && iy + 1 < src->height) {
            // The premultiplied sampler's sums in place, without a call per
            // pixel, where all four neighbours lie inside the source (its
            // shortcuts for a whole pixel or four equal ones give the same
            // bytes as the sums); the sampler itself at the edges.
            const auto* r0 = reinterpret_cast<const uint8_t*>(WorldRow(src, iy));
            const auto* r1 = reinterpret_cast<const uint8_t*>(WorldRow(src, iy + 1));
            for (int32_t x = x0; x < x1; ++x, sx += stepX) {
                const int32_t ix = sx >> 16;
                if (ix < 0 || ix + 1 >= src->width) {
                    sample(nullptr, sx, sy, &pb, out + x);
                    continue;
                }
                const uint32_t fx = uint32_t(sx) & 0xFFFF;
                const uint32_t w11 = fx * fy / 65536, w10 = uint32_t(uint64_t(fx) * (65536 - fy) / 65536),
                               w01 = uint32_t(uint64_t(fy) * (65536 - fx) / 65536), w00 = 65536 - w10 - w01 - w11;
                const uint8_t* a = r0 + 4 * ptrdiff_t(ix);
                const uint8_t* b = r1 + 4 * ptrdiff_t(ix);
                auto* d = reinterpret_cast<uint8_t*>(out + x);
                for (int c = 0; c < 4; ++c)
                    d[c] = uint8_t((w00 * a[c] + w10 * a[4 + c] + w01 * b[c] + w11 * b[4 + c] + 0x8000) >> 16);
            }
            continue;
        }
        for (int32_t x = x0; x < x1; ++x, sx += stepX)
            sample(nullptr, sx, sy, &pb, out + x);
    }
}

PF_Err CopyWorld(const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* srcRect, const PF_Rect* dstRect,
                 CopyForm form, bool hostOnly)
{
    if (!src || !src->data || !dst || !dst->data)
        return form == CopyForm::Low ? PF_Err_BAD_CALLBACK_PARAM : 3;
    PF_Rect sr = srcRect ? *srcRect : PF_Rect{0, 0, src->width, src->height};
    PF_Rect dr = dstRect ? *dstRect : PF_Rect{0, 0, dst->width, dst->height};
    if (Unusable(sr, src) || Unusable(dr, dst))
        return PF_Err_NONE;
    bool srcKnown, dstKnown;
    PixelRenderPixelFormat sf = WorldFormat(src, srcKnown), df = WorldFormat(dst, dstKnown);
    if (srcKnown != dstKnown)
        (srcKnown ? df : sf) = srcKnown ? sf : df;
    if (!srcKnown && !dstKnown)
        sf = df = FK::BEToPXRPixelFormat(Kvx::kPixelFormat_BGRA_4444_8u);
    const PF_Rect srOrig = sr, drOrig = dr;
    // Both rectangles are clipped, whatever the first one gives.
    const bool srcClipped = Clip(sr, src);
    const bool dstClipped = Clip(dr, dst);
    const bool clipped = srcClipped || dstClipped;
    // PixelRender converts whole worlds; parts of worlds go through the
    // host's own scaler.
    const bool whole = !clipped && sr.left == 0 && sr.top == 0 && dr.left == 0 && dr.top == 0 &&
                       sr.right == src->width && sr.bottom == src->height && dr.right == dst->width &&
                       dr.bottom == dst->height;
    if (!hostOnly && whole && (src->rowbytes < 0) == (dst->rowbytes < 0)) {
        const int32_t sb = BytesPerPixel(sf), db = BytesPerPixel(df);
        auto first = [](const PF_LayerDef* w, const PF_Rect& r, int32_t bpp, int32_t& rb) {
            auto* p = static_cast<uint8_t*>(w->data) + ptrdiff_t(r.top) * w->rowbytes + ptrdiff_t(r.left) * bpp;
            rb = w->rowbytes;
            if (rb < 0) {
                p += ptrdiff_t(r.bottom - r.top - 1) * rb;
                rb = -rb;
            }
            return p;
        };
        int32_t srb, drb;
        const uint8_t* sp = first(src, sr, sb, srb);
        uint8_t* dp = first(dst, dr, db, drb);
        (void)PXR_ScaleConvert(sp, srb, sr.right - sr.left, sr.bottom - sr.top, sf, 0, dp, drb, dr.right - dr.left,
                               dr.bottom - dr.top, df, 0, 3);
        return PF_Err_NONE;
    }
    if (whole && sr.right == dr.right && sr.bottom == dr.bottom) {
        size_t rowBytes = size_t(dr.right) * 4;
        if (form == CopyForm::Low && hostOnly)
            rowBytes = size_t(std::min(std::abs(src->rowbytes), std::abs(dst->rowbytes)));
        for (int32_t y = 0; y < dr.bottom; ++y)
            CwlBlockMove(WorldRow(src, y), WorldRow(dst, y), rowBytes);
        return PF_Err_NONE;
    }
    if (form == CopyForm::Low)
        ScaleNearest(src, srOrig, dst, drOrig);
    else
        ScaleFiltered(src, srOrig, dst, drOrig, form == CopyForm::HighStraight);
    return PF_Err_NONE;
}
} // namespace

PF_Err CopyLow(PF_ProgPtr, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* sr, const PF_Rect* dr)
{
    return CopyWorld(src, dst, sr, dr, CopyForm::Low, false);
}
PF_Err CopyHighPremultiplied(PF_ProgPtr, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* sr, const PF_Rect* dr)
{
    return CopyWorld(src, dst, sr, dr, CopyForm::HighPremultiplied, false);
}
PF_Err CopyHighStraight(PF_ProgPtr, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* sr, const PF_Rect* dr)
{
    return CopyWorld(src, dst, sr, dr, CopyForm::HighStraight, false);
}
PF_Err CopyHostLow(PF_ProgPtr, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* sr, const PF_Rect* dr)
{
    return CopyWorld(src, dst, sr, dr, CopyForm::Low, true);
}
PF_Err CopyHostHighStraight(PF_ProgPtr, const PF_LayerDef* src, PF_LayerDef* dst, const PF_Rect* sr, const PF_Rect* dr)
{
    return CopyWorld(src, dst, sr, dr, CopyForm::HighStraight, true);
}

} // namespace Zq
