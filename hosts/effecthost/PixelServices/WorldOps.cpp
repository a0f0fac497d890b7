// Matte rows, premultiplication, fill, blend, the iteration family,
// convolution and the host query.
#include "effecthost/KFPixelServices.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "FrameKit/FrameKit.h"
#include "Memory/Memory.h"
#include "PixelRender/PixelRender.h"
#include "effecthost/CallGuard.h"

namespace Zq {
namespace {

bool HasData(const PF_LayerDef* w) { return w && w->data; }

// The progress answer after a row: 517 stops, others are ignored.
bool Cancelled(PF_InData* in, int32_t base, int32_t done, int32_t total)
{
    // A total of 0 switches progress reports off, as does a missing host callback. base shifts the
    // count, so that a plug-in can spread one total over several passes.
    if (total == 0 || !in || !in->inter.reserved4)
        return false;
    return in->inter.reserved4(in->effect_ref, base + done, total) == PF_Interrupt_CANCEL;
}

// The area of the iteration, clipped; false when nothing is to be done.
bool ClipIterationArea(const PF_LayerDef* src, const PF_LayerDef* dst, const PF_Rect* area, bool againstSource,
                       PF_Rect& out)
{
    // Without an area the whole destination is visited. Edges are then cut to the destination and,
    // when asked, to the source at the same coordinates: destination 100 x 100, source 60 x 80 and
    // area -10, 20, 90, 120 leave 0, 20, 60, 80.
    if (!area) {
        out = {0, 0, dst->width, dst->height};
    } else {
        out = *area;
        if (out.right < 1 || out.left > dst->width || out.bottom < 1 || out.top > dst->height)
            return false;
        if (src && againstSource && (out.left > src->width || out.top > src->height))
            return false;
    }
    out.left = std::max(out.left, 0);
    out.top = std::max(out.top, 0);
    out.right = std::min(out.right, dst->width);
    out.bottom = std::min(out.bottom, dst->height);
    if (src && againstSource) {
        out.right = std::min(out.right, src->width);
        out.bottom = std::min(out.bottom, src->height);
    }
    return out.right > out.left && out.bottom > out.top;
}

PF_Err IterateOrigin(PF_InData* in, int32_t base, int32_t total, PF_LayerDef* src, const PF_Rect* area,
                     const PF_Point* origin, void* refcon, PF_IteratePixel8Func func, PF_LayerDef* dst, bool clip)
{
    if ((src && !src->data) || !HasData(dst) || !func || !origin)
        return 3;
    PF_Rect r;
    if (!ClipIterationArea(src, dst, area, clip, r))
        return PF_Err_NONE;
    const PF_Pixel kClear{0, 0, 0, 0};
    for (int32_t y = r.top; y < r.bottom; ++y) {
        PF_Pixel* out = WorldRow(dst, y);
        // The origin is where the source's corner lies in the destination: with origin h = 10, x =
        // 12 reads source column 2 and x = 5 lies outside.
        const int32_t sy = y - origin->v;
        const bool rowInside = src && sy >= 0 && sy < src->height;
        const PF_Pixel* srow = rowInside ? WorldRow(src, sy) : nullptr;
        for (int32_t x = r.left; x < r.right; ++x) {
            // The callback gets a local copy, so what it writes to its input does not reach the
            // source. Positions outside the source read as transparent black; without a source the
            // input pointer is null.
            PF_Pixel input = kClear;
            PF_Pixel* inP = nullptr;
            if (src) {
                const int32_t sx = x - origin->h;
                if (srow && sx >= 0 && sx < src->width)
                    input = srow[sx];
                inP = &input;
            }
            if (PF_Err e = func(refcon, x, y, inP, out + x))
                return e;
        }
        if (Cancelled(in, base, y - r.top + 1, total))
            return PF_Interrupt_CANCEL;
    }
    return PF_Err_NONE;
}

// Keeps the sign of the low half: 65546 becomes 10 and 40000 becomes -25536.
int16_t Low16(int32_t v) { return int16_t(uint16_t(uint32_t(v) & 0xFFFF)); }

} // namespace

// ---- Matte rows.
namespace {

// Each colour through the table row of its pixel's alpha; in place, opaque
// pixels stay and transparent ones become transparent black.
PF_Err MatteRow(const uint8_t* table, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    if (!dst)
        return 1;
    if (!src || src == dst) {
        for (int32_t i = 0; i < count; ++i) {
            PF_Pixel& p = dst[i];
            if (p.alpha == 255)
                continue;
            if (p.alpha == 0) {
                p = {0, 0, 0, 0};
                continue;
            }
            const uint8_t* m = table + (uint32_t(p.alpha) << 8);
            p.red = m[p.red];
            p.green = m[p.green];
            p.blue = m[p.blue];
        }
        return PF_Err_NONE;
    }
    // With separate buffers there are no shortcuts, so the table's rows for alpha 0 and 255 decide
    // those pixels too.
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        const uint8_t* m = table + (uint32_t(s.alpha) << 8);
        dst[i] = {s.alpha, m[s.red], m[s.green], m[s.blue]};
    }
    return PF_Err_NONE;
}

} // namespace

PF_Err PremultiplyBlackRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    // gPixelMul must have been built by now, as must gPixelDiv for the row function below.
    return MatteRow(gPixelMul, count, src, dst);
}

PF_Err UnpremultiplyBlackRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    return MatteRow(gPixelDiv, count, src, dst);
}

namespace {
template <class F>
PF_Err MatteRow(int32_t count, const PF_Pixel* src, PF_Pixel* dst, F f)
{
    if (!dst)
        return 1;
    if (!src)
        src = dst;
    for (int32_t i = 0; i < count; ++i) {
        const PF_Pixel s = src[i];
        dst[i] = {s.alpha, f(s.alpha, s.red), f(s.alpha, s.green), f(s.alpha, s.blue)};
    }
    return PF_Err_NONE;
}
} // namespace

PF_Err PremultiplyWhiteRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    // The distance from white is what alpha scales, so colours move towards white as alpha falls.
    return MatteRow(count, src, dst, [](uint8_t a, uint8_t c) { return uint8_t(255 - Mul(a, 255 - c)); });
}

PF_Err UnpremultiplyWhiteRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    return MatteRow(count, src, dst, [](uint8_t a, uint8_t c) { return uint8_t(255 - Div(a, 255 - c)); });
}

PF_Err PremultiplyGreyRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    return MatteRow(count, src, dst, [](uint8_t a, uint8_t c) {
        // Level 128 is the fixed point. Above it the distance is scaled by alpha; below it the
        // colour moves up by the part of the distance that alpha leaves out, which has the same
        // effect and keeps the intermediate values unsigned.
        return c > 127 ? uint8_t(Mul(a, c - 128) + 128) : uint8_t(Mul(255 - a, 128 - c) + c);
    });
}

PF_Err UnpremultiplyGreyRow(PF_ProgPtr, int32_t count, const PF_Pixel* src, PF_Pixel* dst)
{
    return MatteRow(count, src, dst, [](uint8_t a, uint8_t c) {
        if (c >= 128) {
            const uint8_t v = Div(a, c - 128);
            // Dividing by a small alpha can overshoot the byte range, so the distance is limited
            // on both sides: 127 or more above the middle gives 255, 128 or more below gives 0.
            return v < 127 ? uint8_t(v + 128) : uint8_t(255);
        }
        const uint8_t v = Div(a, 128 - c);
        return v < 128 ? uint8_t(128 - v) : uint8_t(0);
    });
}

// ---- World operations.
PF_Err Premultiply(PF_ProgPtr effectRef, int32_t forward, PF_LayerDef* world)
{
    if (!HasData(world))
        return PF_Err_BAD_CALLBACK_PARAM;
    // Any non-zero forward multiplies by alpha and zero divides; the null source makes the row
    // functions work in place.
    const MatteRowFunc f = forward ? &PremultiplyBlackRow : &UnpremultiplyBlackRow;
    for (int32_t y = 0; y < world->height; ++y)
        if (PF_Err e = f(effectRef, world->width, nullptr, WorldRow(world, y)))
            return e;
    return PF_Err_NONE;
}

namespace {
PF_Err ColourForward(void* refcon, int32_t, int32_t, PF_Pixel* in, PF_Pixel* out)
{
    // The colour travels in the pointer value itself, four bytes packed by PremultiplyWithColour,
    // so refcon must not be dereferenced.
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(refcon));
    PF_Pixel k;
    std::memcpy(&k, &word, 4);
    const PF_Pixel s = *in;
    if (s.alpha == 0) {
        *out = {0, k.red, k.green, k.blue};
    } else if (s.alpha == 255) {
        *out = s;
    } else {
        // A mix of pixel and matte by alpha: alpha 51, pixel 200 and matte 100 give (100 * 204 +
        // 200 * 51) / 255 = 120.
        const uint32_t a = s.alpha, ia = 255 - a;
        *out = {s.alpha, uint8_t((k.red * ia + s.red * a) / 255), uint8_t((k.green * ia + s.green * a) / 255),
                uint8_t((k.blue * ia + s.blue * a) / 255)};
    }
    return PF_Err_NONE;
}

PF_Err ColourBackward(void* refcon, int32_t, int32_t, PF_Pixel* in, PF_Pixel* out)
{
    const uint32_t word = uint32_t(reinterpret_cast<uintptr_t>(refcon));
    PF_Pixel k;
    std::memcpy(&k, &word, 4);
    const PF_Pixel s = *in;
    // At alpha 0 there is nothing to divide by, and at 255 the matte has no share, so both pass
    // unchanged.
    if (s.alpha == 0 || s.alpha == 255) {
        *out = s;
        return PF_Err_NONE;
    }
    const int32_t a = s.alpha, ia = 255 - a;
    // Undoes the forward mix: 120 at alpha 51 over matte 100 gives (30600 - 20400) / 51 = 200. A
    // colour darker than the matte's share, such as 70, would give -50 and is clamped to 0.
    auto c = [&](int32_t sc, int32_t kc) { return uint8_t(std::clamp((sc * 255 - kc * ia) / a, 0, 255)); };
    *out = {s.alpha, c(s.red, k.red), c(s.green, k.green), c(s.blue, k.blue)};
    return PF_Err_NONE;
}
} // namespace

PF_Err PremultiplyWithColour(PF_ProgPtr effectRef, PF_LayerDef* src, const PF_Pixel* colour, int32_t forward,
                             PF_LayerDef* dst)
{
    if (!src || !dst)
        return 1;
    const PF_Pixel k = colour ? *colour : PF_Pixel{0, 0, 0, 0};
    if (src == dst && k.red == 0 && k.green == 0 && k.blue == 0)
        return Premultiply(effectRef, forward, dst);
    uint32_t word;
    std::memcpy(&word, &k, 4);
    // A null first argument and a total of 0 mean no progress calls and no cancelling. Iterate
    // clips to both worlds, so destination pixels beyond the source keep their values.
    return Iterate(nullptr, 0, 0, src, nullptr, reinterpret_cast<void*>(uintptr_t(word)),
                   forward ? &ColourForward : &ColourBackward, dst);
}

PF_Err Fill(PF_ProgPtr, const PF_Pixel* colour, const PF_Rect* rect, PF_LayerDef* world)
{
    if (!HasData(world))
        return PF_Err_BAD_CALLBACK_PARAM;
    const PF_Pixel c = colour ? *colour : PF_Pixel{0, 0, 0, 0};
    PF_Rect r = rect ? *rect : PF_Rect{0, 0, world->width, world->height};
    if (r.left > r.right)
        std::swap(r.left, r.right);
    if (r.top > r.bottom)
        std::swap(r.top, r.bottom);
    // Only the part inside the world is filled.
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min(r.right, world->width);
    r.bottom = std::min(r.bottom, world->height);
    if (r.right <= r.left || r.bottom <= r.top)
        return PF_Err_NONE;
    // Format 4 is assumed unless the data pointer maps to a known video frame, whose own format
    // then wins.
    PixelRenderPixelFormat format = 4;
    if (FK::VideoFrameRef frame = FK::GetPFWorldFrameMapping(world->data))
        format = FK::BEToPXRPixelFormat(frame->GetPixelFormat());
    const int32_t kind =
        (format == -2 || format == 4 || format == 132 || format == 260 || format == 4100 || format == 4356) ? 4 : 5;
    const uint8_t reversed[4] = {c.blue, c.green, c.red, c.alpha};
    void* first = nullptr;
    if (PXR_ClipBufferToRect(world->data, world->rowbytes, 0, 0, format, r.left, r.top, &first) != 0 || !first)
        return PF_Err_NONE;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    if (PXR_GetBytesPerPixel(format) != 4) {
        (void)PXR_FillWithColor(first, world->rowbytes, w, h, format, reversed, kind);
        return PF_Err_NONE;
    }
    // Four-byte formats: PixelRender makes one pixel, which is repeated
    // along the first row and that row copied down.
    uint32_t pixel = 0;
    if (PXR_FillWithColor(&pixel, 4, 1, 1, format, reversed, kind) != 0)
        return PF_Err_NONE;
    auto* row0 = static_cast<uint32_t*>(first);
    for (int32_t x = 0; x < w; ++x)
        row0[x] = pixel;
    // The offset is signed and pointer-wide, so a negative row stride works. The copy covers the
    // rectangle's width alone; pixels beside it stay.
    for (int32_t y = 1; y < h; ++y)
        std::memcpy(static_cast<uint8_t*>(first) + ptrdiff_t(y) * world->rowbytes, row0, size_t(w) * 4);
    return PF_Err_NONE;
}

namespace {
// The stride has to agree too, because BlendWorlds walks padding and pixels as one run.
bool SameShape(const PF_LayerDef* a, const PF_LayerDef* b)
{
    return a->width == b->width && a->height == b->height && a->rowbytes == b->rowbytes;
}

template <class PixelBlend>
PF_Err BlendWorlds(const PF_LayerDef* first, const PF_LayerDef* second, PF_Fixed ratio, PF_LayerDef* dst,
                   PixelBlend blendRow)
{
    if (!HasData(first) || !HasData(second) || !HasData(dst))
        return PF_Err_BAD_CALLBACK_PARAM;
    // The buffers are read as one block of the destination's size.
    if (!SameShape(first, dst) || !SameShape(second, dst))
        return PF_Err_BAD_CALLBACK_PARAM;
    ratio = std::clamp<PF_Fixed>(ratio, 0, 0x10000);
    const size_t bytes = size_t(std::abs(int64_t(dst->height) * dst->rowbytes));
    // A negative row stride addresses the block from its last row.
    auto base = [&](const PF_LayerDef* w) {
        auto* p = static_cast<uint8_t*>(w->data);
        // With a negative stride, data points at the highest row in memory: height 100 and stride
        // -400 put the block's start 39600 bytes lower.
        return w->rowbytes < 0 ? p + ptrdiff_t(w->height - 1) * w->rowbytes : p;
    };
    // The two ends are plain copies, so the blend functions see ratios from 1 to 65535 and both
    // weights are non-zero.
    if (ratio == 0) {
        CwlBlockMove(base(first), base(dst), bytes);
        return PF_Err_NONE;
    }
    if (ratio == 0x10000) {
        CwlBlockMove(base(second), base(dst), bytes);
        return PF_Err_NONE;
    }
    blendRow(reinterpret_cast<const PF_Pixel*>(base(first)), reinterpret_cast<const PF_Pixel*>(base(second)),
             reinterpret_cast<PF_Pixel*>(base(dst)), (bytes + 3) / 4, uint32_t(ratio));
    return PF_Err_NONE;
}
} // namespace

PF_Err BlendPremultiplied(PF_ProgPtr, const PF_LayerDef* first, const PF_LayerDef* second, PF_Fixed ratio,
                          PF_LayerDef* dst)
{
    return BlendWorlds(first, second, ratio, dst,
                       [](const PF_Pixel* a, const PF_Pixel* b, PF_Pixel* d, size_t n, uint32_t r) {
                           const uint32_t q = 0x10000 - r;
                           auto* pa = reinterpret_cast<const uint8_t*>(a);
                           auto* pb = reinterpret_cast<const uint8_t*>(b);
                           auto* pd = reinterpret_cast<uint8_t*>(d);
                           // Alpha and colours are mixed alike, which is right for premultiplied
                           // data. The two weights add up to 65536, so the sum with rounding fits
                           // 32 bits: 100 and 200 at ratio 16384 give 125.
                           for (size_t i = 0; i < n * 4; ++i)
                               pd[i] = uint8_t((pb[i] * r + pa[i] * q + 32768) >> 16);
                       });
}

PF_Err BlendStraight(PF_ProgPtr, const PF_LayerDef* first, const PF_LayerDef* second, PF_Fixed ratio, PF_LayerDef* dst)
{
    return BlendWorlds(first, second, ratio, dst,
                       [](const PF_Pixel* a, const PF_Pixel* b, PF_Pixel* d, size_t n, uint32_t r) {
                           const uint64_t q = 0x10000 - r;
                           for (size_t i = 0; i < n; ++i) {
                               const PF_Pixel s1 = a[i], s2 = b[i];
                               PF_Pixel o;
                               o.alpha = uint8_t((s2.alpha * uint64_t(r) + s1.alpha * q + 32768) >> 16);
                               // Colours are weighted by alpha times ratio, so a nearly
                               // transparent pixel adds little. At an even ratio, alpha 255 with
                               // red 0 and alpha 85 with red 200 weigh 3 to 1 and give red 50.
                               const uint64_t w1 = s1.alpha * q, w2 = s2.alpha * uint64_t(r);
                               // A transparent side contributes no colour and the other side's is
                               // taken unchanged; this also keeps the divisor t from being zero
                               // when both are transparent.
                               if (w1 == 0) {
                                   o.red = s2.red, o.green = s2.green, o.blue = s2.blue;
                               } else if (w2 == 0) {
                                   o.red = s1.red, o.green = s1.green, o.blue = s1.blue;
                               } else {
                                   const uint64_t t = w1 + w2, h = t / 2;
                                   o.red = uint8_t((s2.red * w2 + s1.red * w1 + h) / t);
                                   o.green = uint8_t((s2.green * w2 + s1.green * w1 + h) / t);
                                   o.blue = uint8_t((s2.blue * w2 + s1.blue * w1 + h) / t);
                               }
                               d[i] = o;
                           }
                       });
}

PF_Err Iterate(PF_InData* in, int32_t base, int32_t total, PF_LayerDef* src, const PF_Rect* area, void* refcon,
               PF_IteratePixel8Func func, PF_LayerDef* dst)
{
    if ((src && !src->data) || !HasData(dst) || !func)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_Rect r;
    if (!ClipIterationArea(src, dst, area, true, r))
        return PF_Err_NONE;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        PF_Pixel* out = WorldRow(dst, y);
        PF_Pixel* inRow = src ? WorldRow(src, y) : nullptr;
        // Unlike IterateOrigin this passes pointers into the source itself. With src equal to dst,
        // input and output are the same pixel, so the callback has to read before it writes.
        for (int32_t x = r.left; x < r.right; ++x)
            if (PF_Err e = func(refcon, x, y, inRow ? inRow + x : nullptr, out + x))
                return e;
        // Progress is asked once per row, so a cancel leaves the rows done so far in the
        // destination.
        if (Cancelled(in, base, y - r.top + 1, total))
            return PF_Interrupt_CANCEL;
    }
    return PF_Err_NONE;
}

PF_Err IterateWithOrigin(PF_InData* in, int32_t base, int32_t total, PF_LayerDef* src, const PF_Rect* area,
                         const PF_Point* origin, void* refcon, PF_IteratePixel8Func func, PF_LayerDef* dst)
{
    return IterateOrigin(in, base, total, src, area, origin, refcon, func, dst, true);
}

PF_Err IterateWithOriginUnclipped(PF_InData* in, int32_t base, int32_t total, PF_LayerDef* src, const PF_Rect* area,
                                  const PF_Point* origin, void* refcon, PF_IteratePixel8Func func, PF_LayerDef* dst)
{
    // The area is cut to the destination alone, so the callback also runs where the source has no
    // pixels and then gets transparent black.
    return IterateOrigin(in, base, total, src, area, origin, refcon, func, dst, false);
}

PF_Err IterateWithTables(PF_InData* in, int32_t base, int32_t total, PF_LayerDef* src, const PF_Rect* area,
                         const uint8_t* at, const uint8_t* rt, const uint8_t* gt, const uint8_t* bt, PF_LayerDef* dst)
{
    if ((src && !src->data) || !HasData(dst))
        return PF_Err_BAD_CALLBACK_PARAM;
    // Sizes and edges count by their low 16 bits.
    PF_LayerDef d16 = *dst;
    d16.width = Low16(dst->width);
    d16.height = Low16(dst->height);
    PF_LayerDef s16;
    if (src) {
        s16 = *src;
        s16.width = Low16(src->width);
        s16.height = Low16(src->height);
    }
    PF_Rect a16;
    if (area)
        a16 = {Low16(area->left), Low16(area->top), Low16(area->right), Low16(area->bottom)};
    PF_Rect r;
    // The shortened copies serve the clipping alone; rows are still addressed through the real
    // worlds.
    if (!ClipIterationArea(src ? &s16 : nullptr, &d16, area ? &a16 : nullptr, true, r))
        return PF_Err_NONE;
    // A null table stands for the identity, so the inner loop needs no test per channel.
    uint8_t identity[256];
    for (int i = 0; i < 256; ++i)
        identity[i] = uint8_t(i);
    if (!at)
        at = identity;
    if (!rt)
        rt = identity;
    if (!gt)
        gt = identity;
    if (!bt)
        bt = identity;
    for (int32_t y = r.top; y < r.bottom; ++y) {
        PF_Pixel* out = WorldRow(dst, y);
        // Without a source the destination is mapped in place.
        const PF_Pixel* inRow = src ? WorldRow(src, y) : out;
        for (int32_t x = r.left; x < r.right; ++x) {
            const PF_Pixel s = inRow[x];
            out[x] = {at[s.alpha], rt[s.red], gt[s.green], bt[s.blue]};
        }
        if (Cancelled(in, base, y - r.top + 1, total))
            return PF_Interrupt_CANCEL;
    }
    return PF_Err_NONE;
}

PF_Err IterateIndexed(int32_t count, void* refcon, PF_IterateIndexFunc func)
{
    if (!func)
        return PF_Err_BAD_CALLBACK_PARAM;
    // A count of -1 means one call with index 0 and count 1; zero and other negative counts make
    // no call and succeed.
    if (count == -1)
        return func(refcon, 0, 0, 1);
    for (int32_t i = 0; i < count; ++i)
        if (PF_Err e = func(refcon, 0, i, count))
            return e;
    return PF_Err_NONE;
}

PF_Err Convolve(PF_ProgPtr, const PF_LayerDef* src, const PF_Rect*, int32_t flags, int32_t size, const int32_t* ka,
                const int32_t* kr, const int32_t* kg, const int32_t* kb, PF_LayerDef* dst)
{
    // An even size has no centre tap and is refused; size 0 fails the same test.
    if (!HasData(src) || !HasData(dst) || !ka || !kr || !kg || !kb || size < 0 || size % 2 == 0)
        return PF_Err_BAD_CALLBACK_PARAM;
    const int32_t half = (size - 1) / 2;
    int32_t rh = half, rv = half;
    // Bit 0 asks for a one-dimensional kernel, and bit 5 then makes it vertical instead of
    // horizontal. Size 5 means 25 weights per channel without bit 0 and 5 with it, and the kernel
    // arrays must be that long.
    if (flags & 1) {
        if (flags & 32)
            rh = 0;
        else
            rv = 0;
    }
    const int32_t cols = 2 * rh + 1, rows = 2 * rv + 1, taps = cols * rows;
    const int32_t* kernels[4] = {ka, kr, kg, kb};
    int64_t divisor[4];
    for (int c = 0; c < 4; ++c) {
        if (flags & 2) {
            int64_t sum = 0;
            for (int32_t i = 0; i < taps; ++i)
                sum += kernels[c][i];
            // A kernel whose weights cancel out would divide by zero, so its result is left
            // undivided.
            divisor[c] = sum == 0 ? 1 : sum;
        } else {
            // Here a weight of 255 counts as one full share: nine weights of 255 have the divisor
            // 2295 and yield the mean of the nine pixels.
            divisor[c] = int64_t(taps) * 255;
        }
    }
    const bool clamp = !(flags & 4);
    // Taps count only where both the source and the destination have
    // pixels: the source is read at destination coordinates.
    const int32_t w = std::min(src->width, dst->width), h = std::min(src->height, dst->height);
    // A convolution in place reads a copy of the source.
    std::vector<PF_Pixel> copy;
    const PF_LayerDef* from = src;
    PF_LayerDef srcCopy;
    // Output rows overwrite pixels that later rows still need, hence the copy. It is packed
    // without padding, so its stride becomes width * 4, and the vector has to live as long as from
    // is read.
    if (src->data == dst->data) {
        copy.resize(size_t(src->width) * size_t(std::max(src->height, 0)));
        for (int32_t y = 0; y < src->height; ++y)
            std::memcpy(&copy[size_t(y) * size_t(src->width)], WorldRow(src, y), size_t(src->width) * 4);
        srcCopy = *src;
        srcCopy.data = copy.data();
        srcCopy.rowbytes = src->width * 4;
        from = &srcCopy;
    }
    // The four kernels are interleaved in PF_Pixel's byte order, alpha first, so one pointer k
    // walks the weights alongside the pixel bytes.
    std::vector<int32_t> flat(size_t(taps) * 4);
    for (int32_t i = 0; i < taps; ++i)
        for (int c = 0; c < 4; ++c)
            flat[size_t(i) * 4 + c] = kernels[c][i];
    auto store = [&](int64_t v, int c) -> uint8_t {
        // Without clamping the low eight bits are kept, so 260 is stored as 4 and not as 255.
        const int64_t q = v / divisor[c];
        return clamp ? uint8_t(std::clamp<int64_t>(q, 0, 255)) : uint8_t(q & 0xFF);
    };
    for (int32_t y = 0; y < dst->height; ++y) {
        PF_Pixel* out = WorldRow(dst, y);
        for (int32_t x = 0; x < dst->width; ++x) {
            int64_t sum[4] = {0, 0, 0, 0};
            // Where the whole kernel lies inside both worlds, the bounds tests for single taps are
            // skipped.
            const bool interior = x >= rh && x + rh < w && y >= rv && y + rv < h;
            const int32_t* k = flat.data();
            for (int32_t j = -rv; j <= rv; ++j) {
                const int32_t sy = y + j;
                if (!interior && (sy < 0 || sy >= h)) {
                    // k must move past the weights of a skipped row, or the later rows would use
                    // the wrong ones; for skipped columns the loop header does this.
                    k += cols * 4;
                    continue;
                }
                const auto* row = reinterpret_cast<const uint8_t*>(WorldRow(from, sy));
                for (int32_t i = -rh; i <= rh; ++i, k += 4) {
                    const int32_t sx = x + i;
                    if (!interior && (sx < 0 || sx >= w))
                        continue;
                    const uint8_t* p = row + size_t(sx) * 4;
                    sum[0] += int64_t(p[0]) * k[0];
                    sum[1] += int64_t(p[1]) * k[1];
                    sum[2] += int64_t(p[2]) * k[2];
                    sum[3] += int64_t(p[3]) * k[3];
                }
            }
            // The divisor does not shrink at the edges, so borders darken: a corner under the
            // nine-weight mean has four taps, and 255 becomes 113.
            out[x] = {store(sum[0], 0), store(sum[1], 1), store(sum[2], 2), store(sum[3], 3)};
        }
    }
    return PF_Err_NONE;
}

PF_Err HostQuery(PF_ProgPtr, int32_t selector, void* out)
{
    if (selector < 1 || selector > 5)
        return PF_Err_NONE;
    if (!out)
        return PF_Err_BAD_CALLBACK_PARAM;
    if (selector == 1) {
        const uint32_t id = kHostQueryIdentity;
        std::memcpy(out, &id, 4);
        return PF_Err_NONE;
    }
    // Until the tables exist no address is handed out; out then holds the selector's number, and
    // the error tells the caller not to use it as a pointer.
    if (!PixelTablesBuilt()) {
        const intptr_t value = selector;
        std::memcpy(out, &value, sizeof(value));
        return PF_Err_OUT_OF_MEMORY;
    }
    // Selectors 4 and 5 both give the sine table. The address is written as a full pointer, while
    // the identity of selector 1 takes four bytes.
    const void* address = selector == 2   ? static_cast<const void*>(gPixelMul)
                          : selector == 3 ? static_cast<const void*>(gPixelDiv)
                                          : static_cast<const void*>(gPixelSine);
    std::memcpy(out, &address, sizeof(address));
    return PF_Err_NONE;
}

} // namespace Zq
