// The legacy bitmap routines: scaled copies, quadrilateral mapping, index
// maps and convolution over 8-bit four-channel pixels.
#include <algorithm>
#include <cmath>
#include <vector>

#include "FrameKit/Vovi.h"
#include "PixelRender/PixelRender.h"

namespace {

// Copies, warps, remaps and filters four-byte pixels, with rectangles and points given in the
// coordinates of each bitmap's bounds, which need not start at zero. The entry points return -1
// when an argument check fails, before any pixel is written. The calls that take quadrilaterals
// turn them into corner arrays of doubles and meet in MapQuads, which walks the destination
// pixels, takes each back through the unit square to a source position and samples there. Nothing
// is kept between calls.
bool Inside(const FK_Bitmap* b, const FK_Rect& r)
{
    return b && b->pixels && r.left >= b->bounds.left && r.top >= b->bounds.top && r.right <= b->bounds.right &&
           r.bottom <= b->bounds.bottom && r.right > r.left && r.bottom > r.top;
}

// With bounds starting at left 10, top 5, pixel (12, 6) lies at rowBytes + 8. No range is checked
// here, so callers clamp the position or pass the rectangle through Inside first.
uint8_t* At(const FK_Bitmap* b, int32_t x, int32_t y)
{
    return static_cast<uint8_t*>(b->pixels) + ptrdiff_t(y - b->bounds.top) * b->rowBytes +
           ptrdiff_t(x - b->bounds.left) * 4;
}

// The projective map of the unit square onto a quadrilateral (corners in
// order top-left, top-right, bottom-right, bottom-left).
struct Projective {
    // A point maps to x = (a*u + b*v + c) / w and y = (d*u + e*v + f) / w, where w = g*u + h*v +
    // 1. With g and h zero, w stays 1 and the map is affine.
    double a, b, c, d, e, f, g, h;
    static Projective SquareTo(const double q[4][2])
    {
        const double x0 = q[0][0], y0 = q[0][1], x1 = q[1][0], y1 = q[1][1], x2 = q[2][0], y2 = q[2][1], x3 = q[3][0],
                     y3 = q[3][1];
        // The amount by which the corners miss a parallelogram: both sums are zero when opposite
        // edges are equal vectors, and no perspective terms are needed then.
        const double sx = x0 - x1 + x2 - x3, sy = y0 - y1 + y2 - y3;
        Projective p{};
        if (std::fabs(sx) < 1e-12 && std::fabs(sy) < 1e-12) {
            p = {x1 - x0, x2 - x1, x0, y1 - y0, y2 - y1, y0, 0, 0};
        } else {
            const double dx1 = x1 - x2, dx2 = x3 - x2, dy1 = y1 - y2, dy2 = y3 - y2;
            const double den = dx1 * dy2 - dx2 * dy1;
            // Corners (0,0), (4,0), (2,2), (0,2) give sx = -2, sy = 0, den = -4, so g = 0 and h =
            // 1. Then a = 4 and e = 4, and (1,1) maps to (4/2, 4/2) = (2,2), the third corner.
            const double g = (sx * dy2 - dx2 * sy) / den, h = (dx1 * sy - sx * dy1) / den;
            p = {x1 - x0 + g * x1, x3 - x0 + h * x3, x0, y1 - y0 + g * y1, y3 - y0 + h * y3, y0, g, h};
            return p;
        }
        // Affine case: u along the top edge, v down the left edge.
        p = {x1 - x0, x3 - x0, x0, y1 - y0, y3 - y0, y0, 0, 0};
        return p;
    }
    void Map(double u, double v, double& x, double& y) const
    {
        const double w = g * u + h * v + 1;
        x = (a * u + b * v + c) / w;
        y = (d * u + e * v + f) / w;
    }
    // The adjugate is the inverse up to a common factor, the determinant, and that factor cancels
    // in the division by w, so it is not computed. On false the point has no finite counterpart,
    // and u and v are left unset.
    bool Inverse(double x, double y, double& u, double& v) const
    {
        // Adjugate of [[a b c][d e f][g h 1]].
        const double A = e - f * h, B = c * h - b, C = b * f - c * e;
        const double D = f * g - d, E = a - c * g, F = c * d - a * f;
        const double G = d * h - e * g, H = b * g - a * h, I = a * e - b * d;
        const double w = G * x + H * y + I;
        if (std::fabs(w) < 1e-12)
            return false;
        u = (A * x + B * y + C) / w;
        v = (D * x + E * y + F) / w;
        return true;
    }
};

void SampleBilinear(const FK_Bitmap* s, const FK_Rect& r, double x, double y, uint8_t* out)
{
    // Pixel centres lie at half coordinates, so the shift makes whole numbers mean centres: x =
    // 2.5 reads pixel 2 alone, x = 3.0 reads pixels 2 and 3 in equal parts.
    x -= 0.5, y -= 0.5;
    const double fx0 = std::floor(x), fy0 = std::floor(y);
    const double fx = x - fx0, fy = y - fy0;
    // Neighbours are held inside r, not the whole bitmap, so pixels beyond the source rectangle do
    // not bleed in. At its border both neighbours become the same pixel and the edge colour
    // repeats.
    const int32_t x0 = std::clamp(int32_t(fx0), r.left, r.right - 1),
                  x1 = std::clamp(int32_t(fx0) + 1, r.left, r.right - 1);
    const int32_t y0 = std::clamp(int32_t(fy0), r.top, r.bottom - 1),
                  y1 = std::clamp(int32_t(fy0) + 1, r.top, r.bottom - 1);
    const uint8_t *p00 = At(s, x0, y0), *p10 = At(s, x1, y0), *p01 = At(s, x0, y1), *p11 = At(s, x1, y1);
    for (int c = 0; c < 4; ++c) {
        const double v = (p00[c] * (1 - fx) + p10[c] * fx) * (1 - fy) + (p01[c] * (1 - fx) + p11[c] * fx) * fy;
        // Adding 0.5 before the truncating cast rounds to nearest; the upper clamp is needed
        // because 255 + 0.5 has to come back to 255.
        out[c] = uint8_t(std::clamp(v + 0.5, 0.0, 255.0));
    }
}

// Going from destination to source gives each covered pixel one value, with no holes when the
// picture is enlarged. Pixels are written while the source is still being read, so the two bitmaps
// should not share pixels.
int32_t MapQuads(const FK_Bitmap* src, const double sq[4][2], const FK_Rect& srcClip, FK_Bitmap* dst,
                 const double dq[4][2])
{
    if (!dst || !dst->pixels || !src || !src->pixels)
        return -1;
    const Projective ps = Projective::SquareTo(sq), pd = Projective::SquareTo(dq);
    double minx = dq[0][0], maxx = minx, miny = dq[0][1], maxy = miny;
    for (int i = 1; i < 4; ++i) {
        minx = std::min(minx, dq[i][0]), maxx = std::max(maxx, dq[i][0]);
        miny = std::min(miny, dq[i][1]), maxy = std::max(maxy, dq[i][1]);
    }
    // Floor and ceil take in partly covered pixels, and the bitmap's bounds cut the range. A
    // quadrilateral wholly outside leaves an empty loop, and the call still returns 0.
    const int32_t x0 = std::max(dst->bounds.left, int32_t(std::floor(minx)));
    const int32_t x1 = std::min(dst->bounds.right, int32_t(std::ceil(maxx)));
    const int32_t y0 = std::max(dst->bounds.top, int32_t(std::floor(miny)));
    const int32_t y1 = std::min(dst->bounds.bottom, int32_t(std::ceil(maxy)));
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            double u, v, sx, sy;
            // The pixel's centre decides coverage: outside the unit square it is skipped and keeps
            // its old colour. Both ends count as inside, so a centre on an edge shared by two
            // quadrilaterals is written by both.
            if (!pd.Inverse(x + 0.5, y + 0.5, u, v) || u < 0 || v < 0 || u > 1 || v > 1)
                continue;
            ps.Map(u, v, sx, sy);
            SampleBilinear(src, srcClip, sx, sy, At(dst, x, y));
        }
    return 0;
}

void RectQuad(const FK_Rect& r, double q[4][2])
{
    const double v[4][2] = {{double(r.left), double(r.top)},
                            {double(r.right), double(r.top)},
                            {double(r.right), double(r.bottom)},
                            {double(r.left), double(r.bottom)}};
    std::copy(&v[0][0], &v[0][0] + 8, &q[0][0]);
}

// Scale is 1 for whole-pixel points and 65536 for 16.16 fixed point, where 98304 becomes 1.5. The
// division is done in double, so the fraction survives.
void PointQuad(const FK_Point p[4], double scale, double q[4][2])
{
    for (int i = 0; i < 4; ++i)
        q[i][0] = p[i].x / scale, q[i][1] = p[i].y / scale;
}

// The whole-pixel box around the quadrilateral, cut to clip. When the two do not meet, the result
// has right <= left or bottom <= top, which Inside rejects.
FK_Rect QuadBounds(const double q[4][2], const FK_Rect& clip)
{
    double minx = q[0][0], maxx = minx, miny = q[0][1], maxy = miny;
    for (int i = 1; i < 4; ++i) {
        minx = std::min(minx, q[i][0]), maxx = std::max(maxx, q[i][0]);
        miny = std::min(miny, q[i][1]), maxy = std::max(maxy, q[i][1]);
    }
    return FK_Rect{std::max(clip.left, int32_t(std::floor(minx))), std::max(clip.top, int32_t(std::floor(miny))),
                   std::min(clip.right, int32_t(std::ceil(maxx))), std::min(clip.bottom, int32_t(std::ceil(maxy)))};
}

} // namespace

extern "C" {

int32_t bn_StretchBits(const FK_Bitmap* src, const FK_Rect* srcRect, FK_Bitmap* dst, const FK_Rect* dstRect,
                       int32_t mode)
{
    if (!srcRect || !dstRect || !Inside(src, *srcRect) || !Inside(dst, *dstRect))
        return -1;
    // Both pointers already address the first pixel of their rectangles, so only sizes are passed
    // on, and any nonzero result becomes -1.
    return PXR_ScaleConvert(At(src, srcRect->left, srcRect->top), src->rowBytes, srcRect->right - srcRect->left,
                            srcRect->bottom - srcRect->top, kPXR_BGRA_8u, 0, At(dst, dstRect->left, dstRect->top),
                            dst->rowBytes, dstRect->right - dstRect->left, dstRect->bottom - dstRect->top, kPXR_BGRA_8u,
                            0, mode ? 4 : 0)
               ? -1
               : 0;
}

int32_t bn_DistortPolygon(const FK_Bitmap* src, const FK_Rect* srcRect, FK_Bitmap* dst, const FK_Point quad[4])
{
    // The destination is not tested here, as MapQuads refuses a null one; its quadrilateral may
    // reach outside the bitmap.
    if (!srcRect || !quad || !Inside(src, *srcRect))
        return -1;
    double sq[4][2], dq[4][2];
    RectQuad(*srcRect, sq);
    PointQuad(quad, 1.0, dq);
    return MapQuads(src, sq, *srcRect, dst, dq);
}

int32_t bn_DistortFixed(const FK_Bitmap* src, const FK_Rect* srcRect, FK_Bitmap* dst, const FK_Point quadFixed[4])
{
    if (!srcRect || !quadFixed || !Inside(src, *srcRect))
        return -1;
    double sq[4][2], dq[4][2];
    RectQuad(*srcRect, sq);
    PointQuad(quadFixed, 65536.0, dq);
    return MapQuads(src, sq, *srcRect, dst, dq);
}

int32_t bn_MapPolygon(const FK_Bitmap* src, const FK_Point srcQuad[4], FK_Bitmap* dst, const FK_Point dstQuad[4])
{
    if (!src || !srcQuad || !dstQuad)
        return -1;
    double sq[4][2], dq[4][2];
    PointQuad(srcQuad, 1.0, sq);
    PointQuad(dstQuad, 1.0, dq);
    // Sampling is confined to the box around the source quadrilateral, not its slanted edges, so
    // blending along them can take in pixels just outside it.
    const FK_Rect clip = QuadBounds(sq, src->bounds);
    if (!Inside(src, clip))
        return -1;
    return MapQuads(src, sq, clip, dst, dq);
}

int32_t bn_FixedToFixed(const FK_Bitmap* src, const FK_Point srcQuadFixed[4], FK_Bitmap* dst,
                        const FK_Point dstQuadFixed[4])
{
    if (!src || !srcQuadFixed || !dstQuadFixed)
        return -1;
    double sq[4][2], dq[4][2];
    PointQuad(srcQuadFixed, 65536.0, sq);
    PointQuad(dstQuadFixed, 65536.0, dq);
    const FK_Rect clip = QuadBounds(sq, src->bounds);
    if (!Inside(src, clip))
        return -1;
    return MapQuads(src, sq, clip, dst, dq);
}

// The tables lie one after another, 256 bytes for each channel in memory order: value 10 of
// channel 2 is replaced by tables[522]. Each byte depends only on the same byte of the source, so
// source and destination may be the same bitmap.
int32_t bn_DoIndexMap(const FK_Bitmap* src, FK_Bitmap* dst, const FK_Rect* rect, const uint8_t* tables)
{
    if (!rect || !tables || !Inside(src, *rect) || !Inside(dst, *rect))
        return -1;
    for (int32_t y = rect->top; y < rect->bottom; ++y)
        for (int32_t x = rect->left; x < rect->right; ++x) {
            const uint8_t* s = At(src, x, y);
            uint8_t* d = At(dst, x, y);
            for (int c = 0; c < 4; ++c)
                d[c] = tables[c * 256 + s[c]];
        }
    return 0;
}

int32_t DoConvolve(const FK_Bitmap* src, FK_Bitmap* dst, const FK_Rect* rect, const int32_t* kernel, int32_t size,
                   int32_t divisor, int32_t offset)
{
    // The kernel is square with an odd side, so that it has a centre element; size 3 gives r = 1
    // and reads nine weights, row by row.
    if (!rect || !kernel || size < 1 || !(size & 1) || divisor == 0 || !Inside(src, *rect) || !Inside(dst, *rect))
        return -1;
    const int32_t r = size / 2, w = rect->right - rect->left, h = rect->bottom - rect->top;
    // Results are gathered here and copied out at the end, because later windows still read source
    // pixels that an in-place run would have overwritten.
    std::vector<uint8_t> out(size_t(w) * h * 4);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c) {
                int64_t acc = 0;
                for (int32_t j = -r; j <= r; ++j)
                    for (int32_t i = -r; i <= r; ++i) {
                        // The clamp is to the bitmap, not to rect: pixels around the rectangle
                        // take part in the sums, and only at the bitmap's border is the edge pixel
                        // repeated.
                        const int32_t sx = std::clamp(rect->left + x + i, src->bounds.left, src->bounds.right - 1);
                        const int32_t sy = std::clamp(rect->top + y + j, src->bounds.top, src->bounds.bottom - 1);
                        acc += int64_t(kernel[(j + r) * size + (i + r)]) * At(src, sx, sy)[c];
                    }
                // The integer division drops the fraction toward zero before the offset is added:
                // a sum of -5 with divisor 2 and offset 128 gives -2 + 128 = 126. The clamp then
                // keeps the result within a byte.
                out[(size_t(y) * w + x) * 4 + c] = uint8_t(std::clamp<int64_t>(acc / divisor + offset, 0, 255));
            }
    for (int32_t y = 0; y < h; ++y)
        std::copy_n(&out[size_t(y) * w * 4], size_t(w) * 4, At(dst, rect->left, rect->top + y));
    return 0;
}

} // extern "C"
