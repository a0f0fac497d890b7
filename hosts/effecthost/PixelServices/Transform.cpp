// The world transform: 3 x 3 matrices, the destination area, whole-pixel
// translations through the transfer, and the row samplers that feed the
// transfer-mode row compositor.
#include "effecthost/KFPixelServices.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "effecthost/CallGuard.h"

namespace Zq {
namespace {
// The result wherever a sample has no coverage: its zero colours keep stale levels out of the
// alpha-weighted sums.
constexpr PF_Pixel kClear{0, 0, 0, 0};

// Keeps the row order, element (r, c) at r * 3 + c. Points are row vectors, so the translation
// lands in m[6] and m[7].
KFMatrix3 FromFloat(const PF_FloatMatrix& f)
{
    KFMatrix3 m;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            m.m[r * 3 + c] = f.mat[r][c];
    return m;
}

// An exact comparison with no tolerance: TransformWorld treats the smallest difference between the
// first and last matrix as motion.
bool Equal(const KFMatrix3& a, const KFMatrix3& b)
{
    for (int i = 0; i < 9; ++i)
        if (a.m[i] != b.m[i])
            return false;
    return true;
}

void MapPoint(const KFMatrix3& m, double x, double y, double& ox, double& oy)
{
    ox = m.m[0] * x + m.m[3] * y + m.m[6];
    oy = m.m[1] * x + m.m[4] * y + m.m[7];
}

// To 16.16 fixed point, halves rounded away from zero: the half carries the sign of the value
// because the cast truncates. 1.5 gives 98304 and -1.5 gives -98304. The clamp comes before the
// cast, as converting a double outside the integer's range is undefined.
PF_Fixed ToFixed(double v)
{
    const double r = v * 65536.0;
    return PF_Fixed(std::clamp(r < 0 ? r - 0.5 : r + 0.5, -2147483648.0, 2147483647.0));
}

// The bounding box of the source rectangle mapped forward, grown by one
// pixel.
PF_Rect MappedBox(const KFMatrix3& forward, const PF_Rect& r)
{
    // All four corners are needed, since a rotation or shear can make any of them the extreme one.
    double xs[4], ys[4];
    MapPoint(forward, r.left, r.top, xs[0], ys[0]);
    MapPoint(forward, r.right, r.top, xs[1], ys[1]);
    MapPoint(forward, r.right, r.bottom, xs[2], ys[2]);
    MapPoint(forward, r.left, r.bottom, xs[3], ys[3]);
    // The limits leave room for the growth below: -32767 less one and 32766 plus one are the ends
    // of the signed 16-bit range.
    auto lim = [](double v) { return std::clamp(v, -32767.0, 32766.0); };
    const double l = lim(*std::min_element(xs, xs + 4)), t = lim(*std::min_element(ys, ys + 4));
    const double rr = lim(*std::max_element(xs, xs + 4)), b = lim(*std::max_element(ys, ys + 4));
    return {int32_t(std::floor(l)) - 1, int32_t(std::floor(t)) - 1, int32_t(std::ceil(rr)) + 1,
            int32_t(std::ceil(b)) + 1};
}

// Narrows a in place, even when the answer is false. Right and bottom are exclusive, so rectangles
// that merely touch have no overlap.
bool Intersect(PF_Rect& a, const PF_Rect& b)
{
    a.left = std::max(a.left, b.left);
    a.top = std::max(a.top, b.top);
    a.right = std::min(a.right, b.right);
    a.bottom = std::min(a.bottom, b.bottom);
    return a.right > a.left && a.bottom > a.top;
}

// Straight bilinear in single precision: within one level of the double
// form.
inline PF_Pixel BilinearStraightFast(const PF_LayerDef* w, PF_Fixed x, PF_Fixed y)
{
    // The arithmetic shift rounds down for negative positions too, so the fraction is always 0 to
    // 65535 to the right of or below ix, iy.
    const int32_t ix = x >> 16, iy = y >> 16;
    const uint32_t ufx = uint32_t(x) & 0xFFFF, ufy = uint32_t(y) & 0xFFFF;
    // The fast path reads a 2 x 2 block, so a block reaching over an edge goes to the general
    // sampler, as does a position exactly on a pixel. This test is what keeps the row pointers
    // below within the layer.
    if (ix < 0 || iy < 0 || ix + 1 >= w->width || iy + 1 >= w->height || (ufx == 0 && ufy == 0)) {
        PF_Pixel out;
        PF_SampPB pb{};
        pb.src = const_cast<PF_LayerDef*>(w);
        SampleBilinearStraight(nullptr, x, y, &pb, &out);
        return out;
    }
    const PF_Pixel* r0 = WorldRow(w, iy) + ix;
    const PF_Pixel* r1 = WorldRow(w, iy + 1) + ix;
    const float fx = float(ufx) * (1.0f / 65536.0f), fy = float(ufy) * (1.0f / 65536.0f);
    // The first weight is what the other three leave of 1, which equals (1 - fx)(1 - fy).
    const float w10 = (1 - fy) * fx, w01 = (1 - fx) * fy, w11 = fx * fy, w00 = 1 - w10 - w01 - w11;
    // Colours are straight, so each is weighted by its alpha and divided by the summed alpha.
    // Halfway between an opaque pixel of red 200 and a clear one, A is 127.5: alpha becomes 128
    // and red stays 200 instead of fading to 100.
    const float a0 = w00 * r0[0].alpha, a1 = w10 * r0[1].alpha, a2 = w01 * r1[0].alpha, a3 = w11 * r1[1].alpha;
    const float A = a0 + a1 + a2 + a3;
    // Sums of non-negative weights and levels: adding a half then truncating rounds.
    // NOLINTNEXTLINE(bugprone-incorrect-roundings)
    const uint8_t alpha = uint8_t(A + 0.5f);
    // Must come before the reciprocal: A can be 0 here, and past this point it is at least about a
    // half.
    if (alpha == 0)
        return kClear;
    const float inv = 1.0f / A;
    auto c = [&](uint8_t p0, uint8_t p1, uint8_t p2, uint8_t p3) {
        // NOLINTNEXTLINE(bugprone-incorrect-roundings): non-negative, as above
        return uint8_t((a0 * p0 + a1 * p1 + a2 * p2 + a3 * p3) * inv + 0.5f);
    };
    return {alpha, c(r0[0].red, r0[1].red, r1[0].red, r1[1].red), c(r0[0].green, r0[1].green, r1[0].green, r1[1].green),
            c(r0[0].blue, r0[1].blue, r1[0].blue, r1[1].blue)};
}

// Fills row with count samples, moving the points by step after each pixel; p is a copy, so the
// caller's start stays as it was. With footprint set, a pixel is the mean of 16 samples on the
// line from its near point towards its far point.
template <class Sample>
void SampleRow(int32_t count, PF_Pixel* row, SpanPoints p, const SpanPoints& step, bool footprint, Sample sample)
{
    for (int32_t i = 0; i < count; ++i) {
        if (!footprint) {
            row[i] = sample(p.x, p.y);
        } else {
            // A sixteenth of the way per sample, starting at the near point; the far point itself
            // is not sampled. It is worked out per pixel because the near and far points move by
            // different steps.
            const PF_Fixed dx = (p.farX - p.x) >> 4, dy = (p.farY - p.y) >> 4;
            uint32_t r = 0, g = 0, b = 0, total = 0;
            PF_Fixed sx = p.x, sy = p.y;
            for (int k = 0; k < 16; ++k, sx += dx, sy += dy) {
                const PF_Pixel s = sample(sx, sy);
                if (s.alpha > 0) {
                    r += uint32_t(s.alpha) * s.red;
                    g += uint32_t(s.alpha) * s.green;
                    b += uint32_t(s.alpha) * s.blue;
                    total += s.alpha;
                }
            }
            // Alpha is averaged over all 16 samples, colour over the covered ones by alpha. With 8
            // samples of opaque red 255, total is 2040, so alpha is 127 (truncated) and red is
            // 255. The largest colour sum, 16 * 255 * 255, fits easily in 32 bits.
            row[i] = total == 0
                         ? kClear
                         : PF_Pixel{uint8_t(total / 16), uint8_t(r / total), uint8_t(g / total), uint8_t(b / total)};
        }
        p.x += step.x;
        p.y += step.y;
        p.farX += step.farX;
        p.farY += step.farY;
    }
}

// Hands the sampled row to the compositor as its source. The seed and mask come from params, so
// TransformWorld has to set both before each row.
PF_Err CompositeSampled(PF_ProgPtr e, int32_t count, PF_Pixel* row, const PF_SampPB* params,
                        const TransferModeRecord& mode, TransferBuffers& buffers, PF_Pixel* dstRow)
{
    return CompositeTransferRow(&mode, e, count, buffers.alphaSave, &params->comp_mode, row, params->mask0, dstRow);
}
} // namespace

// Returns 0 for identity, 1 translation, 2 scale, 3 scale with translation, 4 rotation or shear, 5
// a third column other than 0, 0, 1. Tests run from the most general class down and are exact, so
// a tiny off-diagonal residue already gives 4.
int32_t ClassifyMatrix(const KFMatrix3& k)
{
    const double* m = k.m;
    if (m[2] != 0 || m[5] != 0 || m[8] != 1)
        return 5;
    if (m[1] != 0 || m[3] != 0)
        return 4;
    const bool scale = m[0] != 1 || m[4] != 1, translate = m[6] != 0 || m[7] != 0;
    if (scale && translate)
        return 3;
    if (scale)
        return 2;
    return translate ? 1 : 0;
}

// Gauss-Jordan elimination on the matrix with an identity beside it: once the left half is reduced
// to the identity, the right half is the inverse. Returns 6 for a singular matrix. out is written
// only at the end, so it is untouched on failure.
PF_Err InvertMatrix(const KFMatrix3& in, KFMatrix3& out)
{
    double a[3][6];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 6; ++c)
            a[r][c] = c < 3 ? in.m[r * 3 + c] : (c - 3 == r ? 1.0 : 0.0);
    for (int col = 0; col < 3; ++col) {
        // Taking the largest remaining entry as pivot avoids dividing by a zero or tiny diagonal
        // when another row can serve.
        int pivot = col;
        for (int r = col + 1; r < 3; ++r)
            if (std::fabs(a[r][col]) > std::fabs(a[pivot][col]))
                pivot = r;
        // NaN compares false with the threshold, so it needs a test of its own.
        if (std::fabs(a[pivot][col]) < 1e-20 || std::isnan(a[pivot][col]))
            return 6;
        if (pivot != col)
            for (int c = 0; c < 6; ++c)
                std::swap(a[pivot][c], a[col][c]);
        // A copy, as is f below: the loop overwrites the very element it was read from.
        const double p = a[col][col];
        for (int c = 0; c < 6; ++c)
            a[col][c] /= p;
        for (int r = 0; r < 3; ++r)
            if (r != col) {
                const double f = a[r][col];
                for (int c = 0; c < 6; ++c)
                    a[r][c] -= f * a[col][c];
            }
    }
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            out.m[r * 3 + c] = a[r][c + 3];
    return PF_Err_NONE;
}

PF_Err SampleSpanInterpolated(PF_ProgPtr e, int32_t count, PF_Pixel* row, const SpanPoints& start,
                              const SpanPoints& step, const PF_SampPB* params, const TransferModeRecord& mode,
                              TransferBuffers& buffers, PF_Pixel* dstRow)
{
    if (!params || !params->src)
        return 1;
    const PF_LayerDef* src = params->src;
    const bool footprint = params->motion_blur != 0;
    // One half is 32768 in fixed point, so steps of up to one source pixel, plus one unit of
    // rounding slack, stay bilinear. Shrinking to half size gives a step of 2 and a radius of
    // 65536, which takes the area sampler; one axis over the limit is enough.
    if (params->x_radius < 32769 && params->y_radius < 32769) {
        SampleRow(count, row, start, step, footprint,
                  [&](PF_Fixed x, PF_Fixed y) { return BilinearStraightFast(src, x, y); });
    } else {
        SampleRow(count, row, start, step, footprint, [&](PF_Fixed x, PF_Fixed y) {
            PF_Pixel out;
            SampleAreaStraight(e, x, y, params, &out);
            return out;
        });
    }
    return CompositeSampled(e, count, row, params, mode, buffers, dstRow);
}

// The same contract as SampleSpanInterpolated, but each point takes the single nearest source
// pixel, and points outside the source are clear.
PF_Err SampleSpanNearest(PF_ProgPtr e, int32_t count, PF_Pixel* row, const SpanPoints& start, const SpanPoints& step,
                         const PF_SampPB* params, const TransferModeRecord& mode, TransferBuffers& buffers,
                         PF_Pixel* dstRow)
{
    if (!params || !params->src)
        return 1;
    const PF_LayerDef* src = params->src;
    const int32_t w = int16_t(uint16_t(uint32_t(src->width) & 0xFFFF));
    const int32_t h = int16_t(uint16_t(uint32_t(src->height) & 0xFFFF));
    SampleRow(count, row, start, step, params->motion_blur != 0, [&](PF_Fixed x, PF_Fixed y) {
        // Adding a half before the shift rounds to nearest, halves upward: 1.5 goes to pixel 2 and
        // -0.5 to pixel 0.
        const int32_t ix = (x + 0x8000) >> 16, iy = (y + 0x8000) >> 16;
        if (ix < 0 || iy < 0 || ix >= w || iy >= h)
            return kClear;
        return WorldRow(src, iy)[ix];
    });
    return CompositeSampled(e, count, row, params, mode, buffers, dstRow);
}

// Draws src into dst through one matrix or a motion series. It settles the mapping directions,
// finds the area touched, then either passes a plain shift to TransferRect or samples and
// composites row by row. srcToDst tells which way the matrices map. With motion, sampling runs
// straight from the first matrix to the last; those between only widen the area.
PF_Err TransformWorld(PF_ProgPtr e, int32_t quality, int32_t modeFlags, int32_t field, const PF_LayerDef* src,
                      const PF_CompositeMode* mode, const PF_MaskWorld* mask, const PF_FloatMatrix* matrices,
                      int32_t count, uint8_t srcToDst, const PF_Rect* dstRect, PF_LayerDef* dst)
{
    return GuardCallback([&]() -> PF_Err {
        if (!src || !src->data || !mode || !matrices || count < 1 || !dstRect || !dst || !dst->data)
            return PF_Err_BAD_CALLBACK_PARAM;
        const KFMatrix3 first = FromFloat(matrices[0]);
        const KFMatrix3 last = FromFloat(matrices[count - 1]);
        KFMatrix3 firstInv, lastInv;
        if (PF_Err err = InvertMatrix(first, firstInv))
            return err;
        const bool motion = count > 1 && !Equal(first, last);
        if (motion)
            if (PF_Err err = InvertMatrix(last, lastInv))
                return err;
        // The sample matrices take destination points to the source, the forward ones the reverse.
        // lastInv is filled only with motion, so without it the last matrix is the first again.
        const KFMatrix3& sampleFirst = srcToDst ? firstInv : first;
        const KFMatrix3& forwardFirst = srcToDst ? first : firstInv;
        const KFMatrix3& sampleLast = motion ? (srcToDst ? lastInv : last) : sampleFirst;

        // The destination area: the union of the mapped source boxes.
        const PF_Rect srcBounds{0, 0, src->width, src->height};
        PF_Rect limit = *dstRect;
        // Nothing to draw is a success, here and after the boxes are joined.
        if (!Intersect(limit, {0, 0, dst->width, dst->height}))
            return PF_Err_NONE;
        PF_Rect area{0, 0, 0, 0};
        bool any = false;
        const int32_t boxes = motion ? count : 1;
        for (int32_t i = 0; i < boxes; ++i) {
            KFMatrix3 forward = forwardFirst;
            // The first box has its forward matrix already. A matrix in between that has no
            // inverse is left out of the area instead of failing the call.
            if (i > 0) {
                const KFMatrix3 m = FromFloat(matrices[i]);
                if (srcToDst)
                    forward = m;
                else if (InvertMatrix(m, forward) != PF_Err_NONE)
                    continue;
            }
            PF_Rect box = MappedBox(forward, srcBounds);
            if (!Intersect(box, limit))
                continue;
            if (!any) {
                area = box;
                any = true;
            } else {
                area = {std::min(area.left, box.left), std::min(area.top, box.top), std::max(area.right, box.right),
                        std::max(area.bottom, box.bottom)};
            }
        }
        if (!any)
            return PF_Err_NONE;

        // Radii: half the lengths of the mapped unit vectors, as the copy
        // uses half its steps, so an unscaled transform is sampled
        // bilinearly.
        const double* s = sampleFirst.m;
        // The first two rows of the sampling matrix are the source steps for one destination pixel
        // to the right and one down.
        const double lenX = std::hypot(s[0], s[1]), lenY = std::hypot(s[3], s[4]);
        PF_SampPB pb{};
        pb.x_radius = ToFixed(lenX / 2);
        pb.y_radius = ToFixed(lenY / 2);
        pb.area = ToFixed(lenX * lenY);
        pb.src = const_cast<PF_LayerDef*>(src);
        pb.samp_behave = 0;
        pb.allow_asynch = 1;
        pb.motion_blur = motion ? 1 : 0;
        pb.comp_mode = *mode;
        pb.comp_mode.rand_seed = mode->rand_seed + uint32_t(area.left);
        pb.pf_mul = gPixelMul;
        pb.pf_div = gPixelDiv;
        const int32_t cls = ClassifyMatrix(sampleFirst);
        const PF_Fixed tx = ToFixed(forwardFirst.m[6]), ty = ToFixed(forwardFirst.m[7]);
        // Quality 0 rounds a fractional shift to whole pixels, so an offset of 10.4 moves by 10;
        // at other qualities it goes on to the samplers.
        const bool whole =
            (cls == 0 || cls == 1) && !motion && (quality == 0 || ((tx & 0xFFFF) == 0 && (ty & 0xFFFF) == 0));
        OwnedTransferBuffers buffers;
        // Sized for the wider of the two layers, since the same buffers serve both the direct
        // transfer and the sampled rows.
        if (!buffers.Make(std::max({1, dst->width, src->width})))
            return PF_Err_OUT_OF_MEMORY;
        if (whole) {
            const int32_t dx = (tx + 0x8000) >> 16, dy = (ty + 0x8000) >> 16;
            // The caller's rectangle moved back into the source. Adding dx and dy again in the
            // call gives its original corner as the destination.
            const PF_Rect from{dstRect->left - dx, dstRect->top - dy, dstRect->right - dx, dstRect->bottom - dy};
            return TransferRect(e, quality, modeFlags, field, &from, src, mode, mask, from.left + dx, from.top + dy,
                                dst, buffers.view);
        }
        // Maps the centre of the area's first pixel, then returns to the samplers' coordinates,
        // where whole numbers are pixel centres. At half size, destination pixel 0 has centre 0.5,
        // which maps to 1.0 and becomes 0.5, midway between source pixels 0 and 1.
        auto startOf = [&](const KFMatrix3& m) {
            double x, y;
            MapPoint(m, area.left + 0.5, area.top + 0.5, x, y);
            return std::pair<PF_Fixed, PF_Fixed>(ToFixed(x - 0.5), ToFixed(y - 0.5));
        };
        const auto [x0, y0] = startOf(sampleFirst);
        const auto [lx0, ly0] = startOf(sampleLast);
        // Near steps come from the first matrix, far steps from the last. Each is rounded once and
        // then added repeatedly, so the position may drift by half a unit per step, under 0.008 of
        // a pixel after 1000.
        const SpanPoints pixelStep{ToFixed(s[0]), ToFixed(s[1]), ToFixed(sampleLast.m[0]), ToFixed(sampleLast.m[1])};
        const SpanPoints rowStep{ToFixed(s[3]), ToFixed(s[4]), ToFixed(sampleLast.m[3]), ToFixed(sampleLast.m[4])};
        TransferModeRecord record;
        if (PF_Err err = PrepareTransferMode(mode, &record))
            return err;
        const PF_Pixel* maskRow = nullptr;
        if (mask) {
            // The mask is addressed with destination coordinates, so it must match the
            // destination's size and have no offset.
            if (mask->offset.h != 0 || mask->offset.v != 0 || mask->mask.width != dst->width ||
                mask->mask.height != dst->height || !mask->mask.data)
                return 1;
            maskRow = WorldRow(&mask->mask, area.top) + area.left;
        }
        void* begin = nullptr;
        void* end = nullptr;
        // Both pointers start null and the lookup's result is not checked, so the null tests below
        // decide whether a call is made.
        FindCallback(e, quality, modeFlags, 1, &begin);
        FindCallback(e, quality, modeFlags, 5, &end);
        using SamplingCall = PF_Err (*)(PF_ProgPtr, ...);
        if (begin)
            if (PF_Err err = reinterpret_cast<SamplingCall>(begin)(e))
                return err;
        // The row loop touches only the area, so what these two modes do to the alpha around it
        // has to be done separately.
        if (mode->xfer == 17 || mode->xfer == 18)
            if (PF_Err err = ClearAlphaOutsideRect(e, &area, dst))
                return err;
        const auto rowSampler = quality == 0 ? &SampleSpanNearest : &SampleSpanInterpolated;
        const int32_t width = area.right - area.left;
        SpanPoints at{x0, y0, lx0, ly0};
        uint32_t seed = pb.comp_mode.rand_seed;
        PF_Err result = PF_Err_NONE;
        for (int32_t y = area.top; y < area.bottom && result == PF_Err_NONE; ++y) {
            pb.mask0 = maskRow;
            // The converted row goes to scratch while maskRow keeps pointing into the mask, so the
            // step to the next row stays valid.
            if (maskRow && mask->what_is_mask != 0) {
                MaskRowToAlpha(width, maskRow, mask->what_is_mask, buffers.view.maskRow);
                pb.mask0 = buffers.view.maskRow;
            }
            // Field 1 draws even rows and field 2 odd ones, counted from the top of the
            // destination, not of the area.
            const bool drawn = field == 1 ? (y & 1) == 0 : field == 2 ? (y & 1) == 1 : true;
            if (drawn) {
                pb.comp_mode.rand_seed = seed;
                result = rowSampler(e, width, buffers.view.sampledRow, at, pixelStep, &pb, record, buffers.view,
                                    WorldRow(dst, y) + area.left);
            }
            // Positions, seed and mask move on for skipped rows too, so a row gets the same
            // samples and seed whether one field or the full frame is drawn.
            at.x += rowStep.x;
            at.y += rowStep.y;
            at.farX += rowStep.farX;
            at.farY += rowStep.farY;
            // Unsigned, so the sum may wrap. Leaving row 2 adds 24562.
            seed += uint32_t(y) * 12281u;
            // Stepped in bytes, because rowbytes, not the pixel width, separates the rows.
            if (maskRow)
                maskRow =
                    reinterpret_cast<const PF_Pixel*>(reinterpret_cast<const uint8_t*>(maskRow) + mask->mask.rowbytes);
        }
        if (result != PF_Err_NONE)
            return result;
        // Reached only when every drawn row succeeded; the end call's own result becomes the
        // result of the transform.
        if (end)
            return reinterpret_cast<SamplingCall>(end)(e);
        return PF_Err_NONE;
    });
}

} // namespace Zq
