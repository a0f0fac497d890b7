/*
 * Builds summed-area tables from pixels and turns Haar features into weighted corner reads on
 * them. compileFeature rotates and scales a feature, merges the corners of its rectangles and
 * matches the weights of each corner row to a numbered pattern; mirrorFeature rewrites that result
 * for the flipped window. evaluateFeature and the run kernels look up a function by pattern
 * number, so the pattern tables and function tables must keep the same order. Sums are unsigned
 * 32-bit and may wrap, which leaves a difference right as long as the true result fits.
 */
#include "IntegralImage.h"
#include "ExceptionUtils.h"
#include "Pixels.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>

namespace FaceFinder {

using ExceptionUtils::reportCheckFailure;

void CTIntegralImage::reshape(std::int32_t width, std::int32_t height)
{
    // One extra row and column of zeros let a rectangle at the image edge use the same four reads
    // as any other.
    const std::size_t n = static_cast<std::size_t>(width + 1) * static_cast<std::size_t>(height + 1);
    if (sum.size() != n)
        sum.assign(n, 0);
    if (sumSq.size() != n)
        sumSq.assign(n, 0.0);
    _cols = width + 1;
    _rows = height + 1;
    // The storage can be reused under another shape: 4 x 2 and 2 x 4 pixels both need 15 elements.
    // Row 0 may then hold old sums and is cleared each time; buildWith clears column 0.
    std::fill(sum.begin(), sum.begin() + _cols, 0u);
    std::fill(sumSq.begin(), sumSq.begin() + _cols, 0.0);
}

void CTIntegralImage::build(const InputImageView& view)
{
    if (view.index() >= 8)
        raise("bad type");
    visitView(view, [this](const auto& v) {
        using View = std::decay_t<decltype(v)>;
        // The reader is made in two stages: the outer call finds the row once, and the inner one
        // converts a single pixel. The view is held by reference, which is enough because
        // buildWith finishes before this returns.
        buildWith(static_cast<std::int32_t>(v.width()), static_cast<std::int32_t>(v.height()), [&v](std::int32_t y) {
            auto it = v.row_begin(y);
            return [it](std::int32_t x) { return grayOf<View>(it[x]); };
        });
    });
}

void CTIntegralImage::buildFromChannel(std::int32_t width, std::int32_t height, std::ptrdiff_t rowStep,
                                       std::ptrdiff_t pixelStep, const std::uint8_t* first)
{
    // Both steps are in bytes. For the second channel of a packed 3-byte format, first points at
    // byte 1 and pixelStep is 3.
    buildWith(width, height, [=](std::int32_t y) {
        const std::uint8_t* row = first + y * rowStep;
        return [=](std::int32_t x) { return static_cast<std::uint32_t>(row[x * pixelStep]); };
    });
}

std::uint32_t CTIntegralImage::rectSum(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const
{
    // The rectangle must lie in the image, as nothing is checked here. The corner at (x, y) holds
    // the sum of the pixels above and to the left, so x + w and y + h may equal the image size.
    const std::uint32_t* tl = sum.data() + static_cast<std::ptrdiff_t>(y) * _cols + x;
    const std::uint32_t* bl = tl + static_cast<std::ptrdiff_t>(h) * _cols;
    return bl[w] + tl[0] - tl[w] - bl[0];
}

double CTIntegralImage::rectSumSq(std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) const
{
    const double* tl = sumSq.data() + static_cast<std::ptrdiff_t>(y) * _cols + x;
    const double* bl = tl + static_cast<std::ptrdiff_t>(h) * _cols;
    return bl[w] + tl[0] - tl[w] - bl[0];
}

std::ptrdiff_t viewWidth(const InputImageView& v)
{
    return visitView(v, [](const auto& x) { return static_cast<std::ptrdiff_t>(x.width()); });
}

std::ptrdiff_t viewHeight(const InputImageView& v)
{
    return visitView(v, [](const auto& x) { return static_cast<std::ptrdiff_t>(x.height()); });
}

// Number of corners in each pattern; the closing 0 ends the search in findRowPattern. The position
// in this table is the pattern number stored in compiled features.
const int kRowPatternN[kRowPatternCount + 1] = {2, 2, 2, 2, 3, 3, 4, 4, 2, 2, 6, 6, 4, 4, 5, 5, 3, 3, 4, 4, 5, 5, 0};
// Corner weights from left to right. Patterns come in pairs of opposite sign (2k and 2k + 1), and
// the weights of a pattern add up to zero. A new shape needs an entry in both tables, a higher
// kRowPatternCount and a longer FF_TABLE and patternSum list.
const int kRowPatternW[kRowPatternCount + 1][6] = {{-1, 1},
                                                   {1, -1},
                                                   {-2, 2},
                                                   {2, -2},
                                                   {-1, 2, -1},
                                                   {1, -2, 1},
                                                   {1, -1, -1, 1},
                                                   {-1, 1, 1, -1},
                                                   {-3, 3},
                                                   {3, -3},
                                                   {-1, 1, 2, -2, -1, 1},
                                                   {1, -1, -2, 2, 1, -1},
                                                   {-1, 3, -3, 1},
                                                   {1, -3, 3, -1},
                                                   {-1, 3, -2, -1, 1},
                                                   {1, -3, 2, 1, -1},
                                                   {-2, 4, -2},
                                                   {2, -4, 2},
                                                   {-2, 2, 2, -2},
                                                   {2, -2, -2, 2},
                                                   {1, -1, -2, 3, -1},
                                                   {-1, 1, 2, -3, 1},
                                                   {}};

int findRowPattern(int n, const int* weights)
{
    // The first match wins: three weights {-1, 2, -1} give 4. An unlisted row is reported and
    // yields -1, which must not be used as an index.
    for (int k = 0; kRowPatternN[k] != 0; ++k) {
        if (kRowPatternN[k] != n)
            continue;
        if (std::equal(weights, weights + n, kRowPatternW[k]))
            return k;
    }
    reportCheckFailure();
    return -1;
}

namespace {

// Ordered by y, then x.
using CornerMap = std::map<std::pair<std::int32_t, std::int32_t>, double>;

void addCorner(CornerMap& m, std::int32_t x, std::int32_t y, double v)
{
    if (std::fabs(v) < 1e-6)
        return;
    auto key = std::make_pair(y, x);
    // Corners that fall on the same point are added up, and one that cancels to zero is removed.
    // Without the removal it would count as an extra column and could break the grid test in
    // compileFeature.
    double& w = m[key];
    w += v;
    if (std::fabs(w) < 1e-6)
        m.erase(key);
}

void addRect(CornerMap& m, std::int32_t l, std::int32_t t, std::int32_t w, std::int32_t h, double v)
{
    if (w == 0 || h == 0 || std::fabs(v) < 2.220446049250313e-16)
        return;
    // The signs are those of rectSum: plus at top left and bottom right, minus at the other two.
    const std::int32_t r = l + w, b = t + h;
    addCorner(m, l, t, v);
    addCorner(m, r, b, v);
    addCorner(m, l, b, -v);
    addCorner(m, r, t, -v);
}

} // namespace

bool compileFeature(CompiledFeature& out, float alpha, float threshold, IntRect bounds, std::int32_t type,
                    std::int32_t parity, const CTRestrictedBounds& ctx, std::int32_t quarterTurns, IntPoint win)
{
    // Starts from a blank result, so a failed call does not leave parts of an earlier feature
    // behind.
    out = CompiledFeature{};
    std::int32_t x0 = bounds.xMin, y0 = bounds.yMin, x1 = bounds.xMax, y1 = bounds.yMax;
    std::int32_t p = parity;
    std::int32_t t = type;
    for (std::int32_t turn = 0; turn < quarterTurns; ++turn) {
        const std::int32_t w = x1 - x0, h = y1 - y0;
        // A quarter turn clockwise: the old bottom edge becomes the left one. With win.y = 24 the
        // rectangle (2, 4)-(10, 8) becomes (16, 2)-(20, 10).
        const std::int32_t nx0 = win.y - y1;
        const std::int32_t ny0 = x0;
        x0 = nx0;
        y0 = ny0;
        x1 = nx0 + h;
        y1 = ny0 + w;
        // Left/right halves (0) become top/bottom halves (1) with the same signs. Turning 1 back
        // into 0 puts the positive half on the right, so the parity flips; the checkerboard (3)
        // flips too. The threshold is negated along with the parity, so their product stays the
        // same.
        switch (t) {
        case 0: t = 1; break;
        case 1:
            t = 0;
            p = -p;
            threshold = -threshold;
            break;
        case 2: t = 4; break;
        case 4: t = 2; break;
        case 3:
            p = -p;
            threshold = -threshold;
            break;
        default: break;
        }
    }
    out.alpha = alpha;
    out.scaledThreshold = static_cast<float>(p) * threshold;

    bool ok = true;
    // Reports a failed condition and remembers it, so that several checks can run before the
    // function gives up.
    auto check = [&ok](bool cond) {
        if (!cond) {
            reportCheckFailure();
            ok = false;
        }
    };
    check(0 <= x0 && 0 <= y0 && x1 <= win.x && y1 <= win.y);
    if (!ok)
        return false;

    IntRect r = ctx.scaledRect({x0, y0, x1, y1});
    const std::int32_t w = r.xMax - r.xMin, h = r.yMax - r.yMin;
    const std::int32_t L = r.xMin, T = r.yMin;
    const double vp = p;
    // The parts are whole pixels wide and high: their sizes round down.
    const std::int32_t w2 = w / 2, h2 = h / 2, w3 = w / 3, h3 = h / 3;
    CornerMap m;
    double A = 0.0;
    switch (t) {
    case 0:
        addRect(m, L, T, w / 2, h, vp);
        // Starting at (w + 1) / 2 leaves out the middle column when w is odd: for w = 5 the halves
        // are columns 0-1 and 3-4. Equal areas make a flat image give 0.
        addRect(m, L + (w + 1) / 2, T, w / 2, h, -vp);
        A = 2.0 * h * w2;
        break;
    case 1:
        addRect(m, L, T, w, h / 2, vp);
        addRect(m, L, T + (h + 1) / 2, w, h / 2, -vp);
        A = 2.0 * w * h2;
        break;
    case 2:
        addRect(m, L, T, w / 3, h, vp);
        // The middle third weighs -2 to balance the two outer ones. For w = 7 the parts are two
        // columns wide and start at 0, 2 and 5.
        addRect(m, L + (w + 1) / 3, T, w / 3, h, -2.0 * vp);
        addRect(m, L + (2 * w + 2) / 3, T, w / 3, h, vp);
        A = 4.0 * h * w3;
        break;
    case 3:
        addRect(m, L, T, w / 2, h / 2, vp);
        addRect(m, L + (w + 1) / 2, T, w / 2, h / 2, -vp);
        addRect(m, L, T + (h + 1) / 2, w / 2, h / 2, -vp);
        addRect(m, L + (w + 1) / 2, T + (h + 1) / 2, w / 2, h / 2, vp);
        A = 4.0 * w2 * h2;
        break;
    case 4:
        addRect(m, L, T, w, h / 3, vp);
        addRect(m, L, T + (h + 1) / 3, w, h / 3, -2.0 * vp);
        addRect(m, L, T + (2 * h + 2) / 3, w, h / 3, vp);
        A = 4.0 * w * h3;
        break;
    default: break;
    }
    // A is the area of the parts, each counted by the size of its weight, and takes the threshold
    // from per-pixel units to a raw sum. Type 0 at 4 x 3 has A = 12, so a threshold of 1.5 becomes
    // 18 in size.
    out.scaledThreshold *= static_cast<float>(A);

    // The arrays below hold 16 entries, so this must be settled before they are filled.
    check(m.size() <= 16);
    if (!ok)
        return false;
    std::int32_t cx[16], cy[16], cw[16];
    int n = 0;
    for (const auto& [key, weight] : m) {
        // Coordinates are cut to 16 bits, so a scaled feature has to stay within 65535.
        cx[n] = static_cast<std::uint16_t>(key.second);
        cy[n] = static_cast<std::uint16_t>(key.first);
        const double rounded = std::round(weight);
        check(std::fabs(weight - rounded) <= 2.220446049250313e-16);
        cw[n] = static_cast<std::int32_t>(rounded);
        ++n;
    }
    // The map is ordered by y, so the corners of the first row come first and their run gives the
    // column count. An empty map, as from an unknown type or parts of zero size, gives 0 columns
    // and fails the next check.
    int cols = 0;
    while (cols < n && cy[cols] == cy[0])
        ++cols;
    const int rows = cols ? n / cols : 0;
    check(2 <= rows && rows <= 6 && 2 <= cols && cols <= 6);
    if (!ok)
        return false;
    // The corners must form a grid: every row at the columns of the first.
    check(rows * cols == n);
    // A type 0 feature of width 4 and parity 1 has rows {1, -2, 1} and {-1, 2, -1}, patterns 5 and
    // 4. At width 5 the halves no longer touch and the rows are {1, -1, -1, 1} and its negative,
    // patterns 6 and 7.
    for (int rr = 0; ok && rr < rows; ++rr)
        for (int c = 0; c < cols; ++c)
            if (cx[rr * cols + c] != cx[c] || cy[rr * cols + c] != cy[rr * cols]) {
                check(false);
                break;
            }
    if (!ok)
        return false;
    out.rows = rows;
    out.cols = cols;
    out.x0 = cx[0];
    // Offsets are relative to the first column, so they hold one entry fewer than there are
    // columns.
    for (int j = 0; j + 1 < cols; ++j)
        out.colOffset[j] = cx[j + 1] - out.x0;
    for (int rr = 0; rr < rows; ++rr) {
        out.rowY[rr] = cy[rr * cols];
        out.rowPattern[rr] = findRowPattern(cols, cw + rr * cols);
        if (out.rowPattern[rr] < 0)
            ok = false;
    }
    return ok;
}

bool mirrorFeature(CompiledFeature& f, std::int32_t width)
{
    if (f.cols < 2 || f.cols > 6 || f.rows < 2 || f.rows > 6) {
        reportCheckFailure();
        return false;
    }
    // Distance from the first to the last column. In a window of width 24, columns 3, 5, 9 (x0 3,
    // offsets 2 and 6) become 15, 19, 21 (x0 15, offsets 4 and 6). Rows keep their height.
    const std::int32_t last = f.colOffset[f.cols - 2];
    f.x0 = width - last - f.x0;
    std::int32_t next[5] = {};
    for (int j = 0; j < f.cols - 2; ++j)
        next[j] = last - f.colOffset[f.cols - 3 - j];
    next[f.cols - 2] = last;
    std::copy(next, next + 5, f.colOffset);
    bool ok = true;
    if (f.x0 < 0) {
        reportCheckFailure();
        ok = false;
    }
    for (int r = 0; r < f.rows; ++r) {
        const int k = f.rowPattern[r];
        if (k < 0 || k >= kRowPatternCount) {
            reportCheckFailure();
            ok = false;
            continue;
        }
        int w[6];
        const int n = kRowPatternN[k];
        for (int i = 0; i < n; ++i)
            w[i] = -kRowPatternW[k][n - 1 - i];
        f.rowPattern[r] = findRowPattern(n, w);
        if (f.rowPattern[r] < 0)
            ok = false;
    }
    return ok;
}

namespace {

template <int K>
inline std::uint32_t rowSum(const std::uint32_t* c, const std::int32_t* off)
{
    // The first corner is at c itself, so off[i - 1] belongs to weight i. Negative weights are
    // converted to unsigned and wrap, which still gives the right sum modulo 2^32.
    std::uint32_t acc = static_cast<std::uint32_t>(kRowPatternW[K][0]) * c[0];
    for (int i = 1; i < kRowPatternN[K]; ++i)
        acc += static_cast<std::uint32_t>(kRowPatternW[K][i]) * c[off[i - 1]];
    return acc;
}

template <int K>
std::int32_t patternSumK(const std::uint32_t* c, const std::int32_t* off)
{
    return static_cast<std::int32_t>(rowSum<K>(c, off));
}

template <int K, bool Add>
void patternSumRunK(const std::int32_t* links, std::int32_t count, std::int32_t step, const std::uint32_t* c,
                    std::int32_t* out, const std::int32_t* off)
{
    // links is a skip list over the windows still in play: links[0] - 1 is the first index and
    // links[k + 1] the distance from k to the next. With links[0] = 1 and links[1] = 3 it visits
    // 0, then 3. Distances must be at least 1, and links[0] = count + 1 visits none. Skipped
    // entries of out stay untouched.
    for (std::int32_t k = links[0] - 1; k < count; k += links[k + 1]) {
        const std::int32_t v = static_cast<std::int32_t>(rowSum<K>(c + static_cast<std::ptrdiff_t>(k) * step, off));
        if constexpr (Add)
            out[k] = static_cast<std::int32_t>(static_cast<std::uint32_t>(out[k]) + static_cast<std::uint32_t>(v));
        else
            out[k] = v;
    }
}

template <std::size_t... I>
constexpr auto makeSums(std::index_sequence<I...>)
{
    return std::array<PatternSumFn, sizeof...(I)>{&patternSumK<I>...};
}
template <bool Add, std::size_t... I>
constexpr auto makeRuns(std::index_sequence<I...>)
{
    return std::array<PatternSumRunFn, sizeof...(I)>{&patternSumRunK<I, Add>...};
}

constexpr auto kSums = makeSums(std::make_index_sequence<kRowPatternCount>());
constexpr auto kRuns = makeRuns<false>(std::make_index_sequence<kRowPatternCount>());
constexpr auto kRunsAdd = makeRuns<true>(std::make_index_sequence<kRowPatternCount>());

} // namespace

// A plain array cannot be initialised from a std::array, so the 22 entries are spelled out. If
// kRowPatternCount grew without this list, the added slots would be null pointers.
#define FF_TABLE(name, src)                                                                                \
    const PatternSumRunFn name[kRowPatternCount] = {                                                       \
        src[0],  src[1],  src[2],  src[3],  src[4],  src[5],  src[6],  src[7],  src[8],  src[9],  src[10], \
        src[11], src[12], src[13], src[14], src[15], src[16], src[17], src[18], src[19], src[20], src[21]};
const PatternSumFn patternSum[kRowPatternCount] = {kSums[0],  kSums[1],  kSums[2],  kSums[3],  kSums[4],  kSums[5],
                                                   kSums[6],  kSums[7],  kSums[8],  kSums[9],  kSums[10], kSums[11],
                                                   kSums[12], kSums[13], kSums[14], kSums[15], kSums[16], kSums[17],
                                                   kSums[18], kSums[19], kSums[20], kSums[21]};
FF_TABLE(patternSumRun, kRuns)
FF_TABLE(patternSumRunAdd, kRunsAdd)
#undef FF_TABLE

std::int32_t evaluateFeature(const CompiledFeature& f, const std::uint32_t* origin, std::int32_t stride)
{
    // origin is the table element at the window's top-left corner, and stride is the table width,
    // one more than the image width. The row results are added as unsigned for the same wrapping
    // reason as in rowSum.
    std::uint32_t acc = 0;
    for (int r = 0; r < f.rows; ++r)
        acc += static_cast<std::uint32_t>(
            patternSum[f.rowPattern[r]](origin + f.x0 + static_cast<std::ptrdiff_t>(stride) * f.rowY[r], f.colOffset));
    return static_cast<std::int32_t>(acc);
}

} // namespace FaceFinder
