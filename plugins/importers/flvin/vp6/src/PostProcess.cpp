// Post-processing: the strip deblocker with its activity sums, block
// smoothing, the level-1 loop filter, film noise and the driver.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "Vp6Internal.h"

namespace vp6 {

using namespace tables;

namespace {
// Filters a decoded frame for display, writes the result to ctx.post and hands finished rows to a
// callback. At level 1 PostProcessFrame filters block edges over the whole frame; otherwise it
// works strip by strip, deblocking and, from level 3 on, smoothing blocks. Deblocking leaves
// per-block sums of sample differences in pp.activity, which choose each block's smoothing. Both
// paths add random noise to luma. Deblocking plane 0, strip 0 resets the sums and the correction
// table, so it must come first in a frame; the noise table and random states are process-wide.
inline uint8_t Clamp255(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// One stride serves both pointers, so the decoded and post planes must share a layout.
struct PlaneView {
    const uint8_t* decoded;
    uint8_t* post;
    int stride;
    int blocksAcross;
    int blocksDown;
    int activityBase;
};

// The activity sums lie in one array: luma, then u, then v. With 40 by 30 luma blocks, luma takes
// entries 0 to 1199, u starts at 1200 and v at 1500.
PlaneView View(const Context& ctx, const FrameBuffer& decoded, FrameBuffer& post, int plane)
{
    const int m = ctx.blockCols, rows = ctx.blockRows;
    const int n = m * rows;
    if (plane == 0)
        return {decoded.y, post.y, decoded.yStride, m, rows, 0};
    const int chroma = (m / 2) * (rows / 2);
    return {plane == 1 ? decoded.u : decoded.v, plane == 1 ? post.u : post.v, decoded.cStride, m / 2, rows / 2,
            n + (plane == 1 ? 0 : chroma)};
}

// One line of ten samples across an edge; `x` points at x0, `step` apart.
// Returns whether the smoothing case applied; writes into `out` (same
// layout) all eight or only x4, x5 when `changedOnly`.
template <bool kSaturate>
void EdgeSums(const uint8_t* x, int step, int& s1, int& s2)
{
    // With kSaturate the sum is held at 255 after each addition, so one line adds at most 255 to a
    // block's activity.
    auto add = [](int s, int d) { return kSaturate ? std::min(s + d, 255) : s + d; };
    s1 = 0;
    s2 = 0;
    // The edge lies between x4 and x5. The step across it belongs to neither sum, so a block edge
    // alone does not count as detail.
    for (int i = 0; i < 4; ++i)
        s1 = add(s1, std::abs(x[(i + 1) * step] - x[i * step]));
    for (int i = 5; i < 9; ++i)
        s2 = add(s2, std::abs(x[i * step] - x[(i + 1) * step]));
}

// Filters one line across an edge. Where both sides are calm and the step is below `flat`, x1 to
// x8 are all smoothed; elsewhere only x4 and x5 move, by a bounded amount. x0 and x9 are read but
// never written.
void FilterLine(const PostProcessor& pp, const uint8_t* in, int inStep, uint8_t* out, int outStep, int flat, int s1,
                int s2, int threshold, bool changedOnly)
{
    // All ten samples are copied first, so `in` and `out` may be the same line.
    int x[10];
    for (int i = 0; i < 10; ++i)
        x[i] = in[i * inStep];
    if (s1 < threshold && s2 < threshold && std::abs(x[5] - x[4]) < flat) {
        int y[9];
        // Each row of weights adds up to 8, with the end samples x0 and x9 standing in for those
        // beyond the line. Five samples of 10 followed by five of 18 become 10, 11, 12, 13, 15,
        // 16, 17, 18 at x1 to x8.
        y[1] = (3 * x[0] + 2 * x[1] + x[2] + x[3] + x[4] + 4) >> 3;
        y[2] = (2 * x[0] + x[1] + 2 * x[2] + x[3] + x[4] + x[5] + 4) >> 3;
        y[3] = (x[0] + x[1] + x[2] + 2 * x[3] + x[4] + x[5] + x[6] + 4) >> 3;
        y[4] = (x[1] + x[2] + x[3] + 2 * x[4] + x[5] + x[6] + x[7] + 4) >> 3;
        y[5] = (x[2] + x[3] + x[4] + 2 * x[5] + x[6] + x[7] + x[8] + 4) >> 3;
        y[6] = (x[3] + x[4] + x[5] + 2 * x[6] + x[7] + x[8] + x[9] + 4) >> 3;
        y[7] = (x[4] + x[5] + x[6] + 2 * x[7] + x[8] + 2 * x[9] + 4) >> 3;
        y[8] = (x[5] + x[6] + x[7] + 2 * x[8] + 3 * x[9] + 4) >> 3;
        for (int i = 1; i <= 8; ++i)
            out[i * outStep] = static_cast<uint8_t>(y[i]);
        return;
    }
    // For a step from 10 to 18 with flat sides this gives (24 - 8 + 4) >> 3 = 2, so x4 becomes 12
    // and x5 becomes 16 if the limit is above 2. The result lies within -127 to 128, well inside
    // the table.
    const int w = (3 * (x[5] - x[4]) + x[3] - x[6] + 4) >> 3;
    const int b = pp.bound[std::clamp(w, -256, 255)];
    // When `out` is another plane it may not hold this line yet, so the unchanged samples have to
    // be copied too. With `changedOnly` the caller vouches for what is already there.
    if (!changedOnly)
        for (int i = 1; i <= 8; ++i)
            out[i * outStep] = static_cast<uint8_t>(x[i]);
    out[4 * outStep] = Clamp255(x[4] + b);
    out[5 * outStep] = Clamp255(x[5] - b);
}
} // namespace

// Builds the correction curve: a value passes unchanged below `limit`, then shrinks to 0 at twice
// the limit, so a large step, more likely a real picture edge, is left alone. With limit 10, 6
// gives 6, 14 gives 6 and 20 gives 0. The returned pointer is at the entry for 0, so negative
// indexes work.
const int32_t* Vp6BuildBoundingTable(PostProcessor& pp, int limit)
{
    std::memset(pp.bounding, 0, sizeof pp.bounding);
    for (int x = -256; x < 256; ++x) {
        const int a = std::abs(x);
        int v = 0;
        if (a < limit)
            v = x;
        else if (a < 2 * limit)
            v = (x < 0 ? -1 : 1) * (2 * limit - a);
        pp.bounding[x + 256] = v;
    }
    return pp.bounding + 256;
}

// Has to run again when pp.q changes, since FilterLine sees only the finished table.
void Vp6PrepareBoundingTable(PostProcessor& pp) { pp.bound = Vp6BuildBoundingTable(pp, kPostLimit[pp.q & 63]); }

// Works half a block behind: the horizontal pass fills post rows -4 to 3 around the strip's top
// edge, and rows 4 to 7 wait for the next strip. It reads decoded rows -5 to 4, so even the first
// strip needs readable rows above it.
void Vp6DeblockStripEdges(PostProcessor& pp, const uint8_t* decoded, uint8_t* post, int stride, int blocksAcross,
                          int32_t* upperActivity, int32_t* lowerActivity, int flat)
{
    const int threshold = (3 * flat) >> 2;
    // The horizontal edge at the top of the strip.
    for (int x = 0; x < 8 * blocksAcross; ++x) {
        const uint8_t* in = decoded + x - 5 * stride;
        uint8_t* out = post + x - 5 * stride;
        int s1, s2;
        EdgeSums<true>(in, stride, s1, s2);
        FilterLine(pp, in, stride, out, stride, flat, s1, s2, threshold, false);
        if (upperActivity)
            upperActivity[x / 8] += s1;
        if (lowerActivity)
            lowerActivity[x / 8] += s2;
    }
    // The vertical edges of the eight rows above it, in place.
    for (int j = 1; j < blocksAcross; ++j) {
        // Only now are all eight rows ready: the previous strip wrote rows -8 to -5 and the pass
        // above wrote -4 to -1. Running this pass first would filter rows that are then
        // overwritten.
        for (int row = -8; row < 0; ++row) {
            uint8_t* line = post + static_cast<ptrdiff_t>(row) * stride + 8 * j - 5;
            int s1, s2;
            EdgeSums<true>(line, 1, s1, s2);
            FilterLine(pp, line, 1, line, 1, flat, s1, s2, threshold, false);
            if (upperActivity) {
                // Both blocks beside a vertical edge lie in the row above the strip, so both sums
                // go to upperActivity.
                upperActivity[j - 1] += s1;
                upperActivity[j] += s2;
            }
        }
    }
}

// Handles the vertical edges of the bottom block row, which has no following strip to do it. It
// reads decoded samples, not post, and adds nothing to the activity sums.
void Vp6DeblockLastRows(PostProcessor& pp, const uint8_t* decoded, uint8_t* post, int stride, int blocksAcross,
                        int flat)
{
    // Grows with the square of `flat`: 16 gives 24, and from 53 on it passes 255. A sum capped at
    // 255 would then always count as calm, so the sums here are uncapped.
    const int threshold = (3 * flat * flat) >> 5;
    for (int j = 1; j < blocksAcross; ++j) {
        for (int row = 0; row < 8; ++row) {
            const ptrdiff_t at = static_cast<ptrdiff_t>(row) * stride + 8 * j - 5;
            int s1, s2;
            EdgeSums<false>(decoded + at, 1, s1, s2);
            // Away from the smoothing case only the two samples at the edge are written, so the
            // other samples keep what the horizontal pass or the row copy left in post.
            FilterLine(pp, decoded + at, 1, post + at, 1, flat, s1, s2, threshold, true);
        }
    }
}

void Vp6DeblockStrip(Context& ctx, const FrameBuffer& decoded, FrameBuffer& post, int plane, int strip)
{
    PostProcessor& pp = ctx.pp;
    // Clears the sums of all three planes at once, which is why chroma strips must not be
    // processed before the first luma strip. The array only grows, so a smaller picture reuses it.
    if (plane == 0 && strip == 0) {
        const size_t n = static_cast<size_t>(ctx.blockCols) * ctx.blockRows;
        const size_t entries = n + 2 * (n >> 2);
        if (pp.activity.size() < entries)
            pp.activity.resize(entries);
        std::fill(pp.activity.begin(), pp.activity.end(), 0);
        Vp6PrepareBoundingTable(pp);
    }
    const PlaneView view = View(ctx, decoded, post, plane);
    if (!view.decoded || !view.post || strip < 0 || strip >= view.blocksDown)
        return;
    const int flat = kFlatLimit[pp.q & 63];
    const ptrdiff_t offset = static_cast<ptrdiff_t>(8 * strip) * view.stride;
    const uint8_t* dec = view.decoded + offset;
    uint8_t* out = view.post + offset;
    // The top four rows have no strip above that would have filled them.
    if (strip == 0)
        for (int row = 0; row < 4; ++row)
            std::memcpy(out + row * view.stride, dec + row * view.stride, view.stride);
    // Sums above the edge belong to the block row above, those below to the
    // strip's own block row.
    int32_t* base = pp.activity.data() + view.activityBase;
    // The first strip has no block row above it, so its upper sums are dropped.
    int32_t* upper = strip > 0 ? base + static_cast<ptrdiff_t>(strip - 1) * view.blocksAcross : nullptr;
    int32_t* lower = base + static_cast<ptrdiff_t>(strip) * view.blocksAcross;
    Vp6DeblockStripEdges(pp, dec, out, view.stride, view.blocksAcross, upper, lower, flat);
    // Rows 4 to 7 are normally written by the next strip. Here they are copied first, because the
    // last-rows filter may write only two samples per edge.
    if (strip == view.blocksDown - 1) {
        for (int row = 4; row < 8; ++row)
            std::memcpy(out + row * view.stride, dec + row * view.stride, view.stride);
        Vp6DeblockLastRows(pp, dec, out, view.stride, view.blocksAcross, flat);
    }
}

namespace {
// Weight, in 128ths, of a neighbour that differs by `d`. With t1 = 10 the strong form gives 30 at
// d = 5, 22 at d = 20, 0 at d = 50 and t2 from d = 107 on. The weak form doubles `d` first, so it
// fades out twice as fast.
template <bool kStrong>
int Weight(int d, int t1, int t2)
{
    if (!kStrong)
        d = std::min(2 * d, 255);
    const int cap = std::min(3 * t1, kStrong ? 32 : 24);
    if (d > t1 + 96)
        return t2;
    return std::min(std::max(t1 + 32 - d, 0), cap);
}

// The weight of every difference 0 to 255 at one q, so a block looks its
// 256 weights up instead of working each out.
struct Weights {
    int16_t strong[256], weak[256];
    // Filling this costs 512 weights, so Vp6SmoothStrip builds it once for a whole strip.
    explicit Weights(int q)
    {
        const int t1 = kSmoothStrength[q & 63], t2 = kSharpenWeight[q & 63];
        for (int d = 0; d < 256; ++d) {
            strong[d] = static_cast<int16_t>(Weight<true>(d, t1, t2));
            weak[d] = static_cast<int16_t>(Weight<false>(d, t1, t2));
        }
    }
};

// Replaces each sample by a weighted mean of itself and its four neighbours. It reads one sample
// beyond the block on every side, so blocks at the picture's edge need a border.
void SmoothBlock(const int16_t* weight, const uint8_t* src, uint8_t* dst, int stride)
{
    // All weights are taken before anything is written, so an in-place call still weighs by the
    // original differences.
    int wu[8][8], wd[8][8], wl[8][8], wr[8][8];
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            const uint8_t* s = src + static_cast<ptrdiff_t>(y) * stride + x;
            wu[y][x] = weight[std::abs(s[0] - s[-stride])];
            wd[y][x] = weight[std::abs(s[0] - s[stride])];
            wl[y][x] = weight[std::abs(s[0] - s[-1])];
            wr[y][x] = weight[std::abs(s[0] - s[1])];
        }
    for (int y = 0; y < 8; ++y) {
        uint8_t row[8];
        const uint8_t* s = src + static_cast<ptrdiff_t>(y) * stride;
        // In an in-place call this is the row the loop has just smoothed, so the result differs
        // from that of a call with separate planes.
        const uint8_t* up = (src == dst ? dst : src) + static_cast<ptrdiff_t>(y - 1) * stride;
        for (int x = 0; x < 8; ++x) {
            // The centre takes what the neighbours leave of 128. With four weights of 24, a centre
            // of 100 and neighbours of 108, the sum is 13568 and the result 106.
            const int sum = wu[y][x] * up[x] + wd[y][x] * s[x + stride] + wl[y][x] * s[x - 1] + wr[y][x] * s[x + 1] +
                            (128 - wu[y][x] - wd[y][x] - wl[y][x] - wr[y][x]) * s[x];
            // Adding 64 rounds to nearest. A negative weight can take the sum below zero, which is
            // caught before the shift.
            const int v = sum + 64;
            row[x] = v < 0 ? 0 : Clamp255(v >> 7);
        }
        std::memcpy(dst + static_cast<ptrdiff_t>(y) * stride, row, 8);
    }
}
} // namespace

int SmoothWeight(bool strong, int difference, int q)
{
    const int t1 = kSmoothStrength[q & 63], t2 = kSharpenWeight[q & 63];
    return strong ? Weight<true>(difference, t1, t2) : Weight<false>(difference, t1, t2);
}

void Vp6SmoothBlockStrong(const uint8_t* src, uint8_t* dst, int stride, int q)
{
    SmoothBlock(Weights(q).strong, src, dst, stride);
}
void Vp6SmoothBlockWeak(const uint8_t* src, uint8_t* dst, int stride, int q)
{
    SmoothBlock(Weights(q).weak, src, dst, stride);
}

// Picks a filter for each block from its activity. The limits are strict, so a sum of exactly 384
// still leaves the block unsmoothed.
void Vp6SmoothStrip(Context& ctx, FrameBuffer& src, FrameBuffer& dst, int plane, int blockRow)
{
    const PostProcessor& pp = ctx.pp;
    const PlaneView sv = View(ctx, src, dst, plane);
    const uint8_t* s0 = plane == 0 ? src.y : plane == 1 ? src.u : src.v;
    if (!s0 || !sv.post || blockRow < 0 || blockRow >= sv.blocksDown)
        return;
    const int m = sv.blocksAcross;
    const int32_t* act = pp.activity.data() + sv.activityBase;
    auto activity = [&](int b, int i) { return act[static_cast<ptrdiff_t>(b) * m + i]; };
    const Weights weights(pp.q);
    auto strong = [&](const uint8_t* from, uint8_t* to) { SmoothBlock(weights.strong, from, to, sv.stride); };
    for (int i = 0; i < m; ++i) {
        const ptrdiff_t at = static_cast<ptrdiff_t>(8 * blockRow) * sv.stride + 8 * i;
        const uint8_t* s = s0 + at;
        uint8_t* d = sv.post + at;
        const int a = activity(blockRow, i);
        if (plane == 0 && pp.level > 3 && a > 2880) {
            strong(s, d);
            // Looks at the four direct neighbours, not at the block itself; outside the picture
            // counts as calm. The extra passes run in place because the first has already put its
            // result in `d`.
            const bool busy = (i > 0 && activity(blockRow, i - 1) > 5760) ||
                              (i + 1 < m && activity(blockRow, i + 1) > 5760) ||
                              (blockRow + 1 < sv.blocksDown && activity(blockRow + 1, i) > 5760) ||
                              (blockRow > 0 && activity(blockRow - 1, i) > 5760);
            if (busy) {
                strong(d, d);
                strong(d, d);
            }
        } else if (plane != 0 && pp.level > 3 && a > 5760) {
            strong(s, d);
            strong(d, d);
            strong(d, d);
        } else if (a > 2304) {
            strong(s, d);
        } else if (a > 384) {
            SmoothBlock(weights.weak, s, d, sv.stride);
        } else if (s != d) {
            // Only needed between separate planes; in place the block already holds the right
            // samples.
            Vp6CopyBlock(s, d, sv.stride);
        }
    }
}

namespace {
void PostEdgeLine(int t, uint8_t& p1, uint8_t& p0, uint8_t& q0, uint8_t& q1)
{
    // The difference wrapped to a signed byte's range.
    auto signed8 = [](int d) {
        // The wrap makes a difference of 200 count as -56, and one of 255 count as -1.
        const int low = d & 0xFF;
        return low < 128 ? low : low - 256;
    };
    const int a = signed8(p1 - p0), b = signed8(q0 - q1);
    const bool rough = a < -1 || a > 1 || b < -1 || b > 1;
    const int v = ((rough ? p1 - q1 : 0) + 3 * (q0 - p0) + 4) >> 3;
    // The same curve as the bounding table, worked out directly: it rises to t, then falls to 0 at
    // 2t. Level 1 never builds that table.
    const int mag = std::max(0, t - std::abs(std::abs(v) - t));
    const int f = v < 0 ? -mag : mag;
    p0 = Clamp255(p0 + f);
    q0 = Clamp255(q0 - f);
    if (!rough) {
        // On smooth lines the outer samples move half as far. For 50, 50, 58, 58 and t of at least
        // 3, f is 3 and the line becomes 51, 53, 55, 57.
        p1 = Clamp255(p1 + (f >> 1));
        q1 = Clamp255(q1 - (f >> 1));
    }
}
} // namespace

// `p` points two samples left of the edge.
void Vp6PostEdgeFilterVertical(const PostProcessor& pp, uint8_t* p, int stride)
{
    const int t = kPostLimit[pp.q & 63];
    for (int i = 0; i < 8; ++i, p += stride)
        PostEdgeLine(t, p[0], p[1], p[2], p[3]);
}

// `p` points at the first sample below the edge, so two rows above it must exist.
void Vp6PostEdgeFilterHorizontal(const PostProcessor& pp, uint8_t* p, int stride)
{
    const int t = kPostLimit[pp.q & 63];
    for (int i = 0; i < 8; ++i, ++p)
        PostEdgeLine(t, p[-2 * stride], p[-stride], p[0], p[stride]);
}

void Vp6PostLoopFilterFrame(Context& ctx, const FrameBuffer& decoded, FrameBuffer& post)
{
    for (int plane = 0; plane < 3; ++plane) {
        const PlaneView v = View(ctx, decoded, post, plane);
        if (!v.decoded || !v.post)
            continue;
        const int bw = v.blocksAcross, bh = v.blocksDown;
        const size_t rowBytes = static_cast<size_t>(8) * v.stride;
        for (int r = 0; r < bh; ++r) {
            const ptrdiff_t rowAt = static_cast<ptrdiff_t>(8 * r) * v.stride;
            // The whole row is copied before its edges are filtered. The filter at its top also
            // changes the last two rows of the block row above, which were copied a step earlier
            // and are not copied again.
            std::memcpy(v.post + rowAt, v.decoded + rowAt, rowBytes);
            if (r > 0)
                Vp6PostEdgeFilterHorizontal(ctx.pp, v.post + rowAt, v.stride);
            // The filters overlap at block corners, so the order affects the output: each block's
            // left edge comes before its top edge.
            for (int k = 1; k < bw; ++k) {
                Vp6PostEdgeFilterVertical(ctx.pp, v.post + rowAt + 8 * k - 2, v.stride);
                if (r > 0)
                    Vp6PostEdgeFilterHorizontal(ctx.pp, v.post + rowAt + 8 * k, v.stride);
            }
        }
    }
}

// ---- noise (process-wide, as the importer calls one instance at a time) ----
namespace {
// Room for a row of 4096 samples plus a start offset of up to 255.
int16_t gNoise[4352];
int32_t gTableState = 6636643;
int32_t gRowState = 6636643;

int32_t Step(int32_t& state)
{
    // The product needs 64 bits. From the starting state the first draw is 2020392904, whose low
    // eight bits are 200.
    state = static_cast<int32_t>((16807LL * state) % 2147483647LL);
    return state;
}
} // namespace

int32_t Vp6RandomForTable() { return Step(gTableState); }
int32_t Vp6RandomForRows() { return Step(gRowState); }
void ResetRandomForTesting() { gTableState = gRowState = 6636643; }

double Vp6GaussianDensity(double sigma, double mu, double x)
{
    return std::exp(-(x - mu) * (x - mu) / (2 * sigma * sigma)) / (sigma * std::sqrt(6.2831853));
}

std::vector<int8_t> NoisePool(int q)
{
    const double sigma = (63 - q) * 0.8 / 63 + 1.0;
    std::vector<int8_t> pool;
    for (int i = -32; i < 32; ++i) {
        const int n = static_cast<int>(std::trunc(256 * Vp6GaussianDensity(sigma, 0, i) + 0.5));
        for (int k = 0; k < n; ++k)
            pool.push_back(static_cast<int8_t>(i));
    }
    // The table builder indexes with a mask of 255, so the pool must hold at least 256 values.
    while (pool.size() < 256)
        pool.push_back(0);
    return pool;
}

void Vp6BuildNoiseTable(int width, int q)
{
    const std::vector<int8_t> pool = NoisePool(q & 63);
    const int n = std::min(width + 256, static_cast<int>(sizeof gNoise / sizeof gNoise[0]));
    for (int i = 0; i < n; ++i)
        // NOLINTNEXTLINE(bugprone-signed-char-misuse): the pool holds signed noise values, not text
        gNoise[i] = pool[Vp6RandomForTable() & 255];
}

const int16_t* NoiseTable() { return gNoise; }

void Vp6AddNoiseRows(uint8_t* p, int width, int rows, int stride)
{
    width = std::min(width, 4096);
    for (int r = 0; r < rows; ++r, p += stride) {
        // A random start per row keeps the same noise from lining up in columns, though all rows
        // share one table.
        const int o = Vp6RandomForRows() & 255;
        for (int x = 0; x < width; ++x)
            p[x] = Clamp255(p[x] + gNoise[o + x]);
    }
}

// Does nothing, and makes no report, if post has no luma plane. Without a callback the frame is
// still filtered.
void PostProcessFrame(Context& ctx, const FrameBuffer& decoded, void* arg, Vp6RowCallback rows, const uint8_t* alpha)
{
    FrameBuffer& post = ctx.post;
    if (!post.y)
        return;
    const int width = decoded.yWidth, height = decoded.yHeight;
    Vp6BuildNoiseTable(width, ctx.pp.q);
    auto report = [&](int first, int count) {
        if (rows && count > 0)
            rows(arg, first, count, post.y, post.u, post.v, alpha, post.yStride, post.cStride);
    };
    const bool chroma = !ctx.lumaOnly && post.u && decoded.u;
    if (ctx.pp.level == 1) {
        Vp6PostLoopFilterFrame(ctx, decoded, post);
        Vp6AddNoiseRows(post.y, width, height, post.yStride);
        report(0, height);
        return;
    }
    const int bands = height / 16;
    for (int i = 0; i < bands; ++i) {
        for (int strip = 2 * i; strip <= 2 * i + 1; ++strip) {
            Vp6DeblockStrip(ctx, decoded, post, 0, strip);
            if (ctx.pp.level >= 3)
                Vp6SmoothStrip(ctx, post, post, 0, strip);
        }
        // Noise and report lag one band behind, because the next band's first strip still rewrites
        // the last eight rows of this one.
        if (i > 0)
            Vp6AddNoiseRows(post.y + static_cast<ptrdiff_t>(16 * (i - 1)) * post.yStride, width, 16, post.yStride);
        if (chroma)
            for (int plane = 1; plane <= 2; ++plane) {
                Vp6DeblockStrip(ctx, decoded, post, plane, i);
                if (ctx.pp.level >= 3)
                    Vp6SmoothStrip(ctx, post, post, plane, i);
            }
        if (i > 0)
            report(16 * (i - 1), 16);
    }
    // The last band has no successor to trigger it. For a height of 48 the loop reports rows 0 and
    // 16, and this reports 16 rows from 32.
    if (bands > 0) {
        const int first = 16 * (bands - 1);
        Vp6AddNoiseRows(post.y + static_cast<ptrdiff_t>(first) * post.yStride, width, height - first, post.yStride);
        report(first, height - first);
    }
}

} // namespace vp6
