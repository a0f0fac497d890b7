// Histograms of 5-5-5 colours and palettes chosen from them by median cut.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "FrameKit/Vovi.h"

// Reduces 32-bit pixels to palette indices in three steps that share one 15-bit colour key.
// Histogram32Hist counts pixels per key, HistogramToPalette turns the counts into a palette and a
// table from key to nearest entry, and ReducePixelsHist looks each pixel up in that table. The
// caller provides the histogram (32768 32-bit counts) and the table (32768 bytes), and frees the
// palette with FK_DisposePalette. Inside HistogramToPalette, median cut over Box objects gives the
// first entries and Refine then moves them to lower the error.
struct FK_Palette {
    std::vector<FK_PaletteEntry> entries;
};

namespace {

// Keeps the top five bits of each channel and ignores alpha. Blue 10, green 130, red 255 become 1,
// 16 and 31, so the key is 31 * 1024 + 16 * 32 + 1 = 32257.
inline uint32_t Key(const uint8_t* bgra)
{
    return uint32_t(bgra[2] >> 3) << 10 | uint32_t(bgra[1] >> 3) << 5 | (bgra[0] >> 3);
}
inline int Channel(uint32_t key, int c) { return int((key >> (10 - 5 * c)) & 31); } // 0 red, 1 green, 2 blue

struct Box {
    std::vector<uint32_t> keys;
    uint64_t count = 0;
    double variance[3] = {0, 0, 0}; // weighted squared error per channel
    // Must be called again whenever keys changes, because Error and Longest read the stored
    // result. The error is the sum of squares minus the squared sum over the count: one pixel each
    // at 10 and 20 gives 500 - 900 / 2 = 50.
    void Measure(const uint32_t* hist)
    {
        count = 0;
        double sum[3] = {0, 0, 0}, squares[3] = {0, 0, 0};
        for (uint32_t k : keys) {
            const double w = hist[k];
            count += hist[k];
            for (int c = 0; c < 3; ++c) {
                const double v = Channel(k, c);
                sum[c] += w * v;
                squares[c] += w * v * v;
            }
        }
        // The box of an empty histogram has a count of 0, and the test keeps that from dividing by
        // zero.
        for (int c = 0; c < 3; ++c)
            variance[c] = count ? squares[c] - sum[c] * sum[c] / double(count) : 0.0;
    }
    double Error() const { return variance[0] + variance[1] + variance[2]; }
    // Judges by weighted squared error, not by the range of values, and a tie goes to the earlier
    // channel, red first.
    int Longest() const
    {
        int best = 0;
        for (int c = 1; c < 3; ++c)
            if (variance[c] > variance[best])
                best = c;
        return best;
    }
};

// Palette centres by channel, padded to a multiple of four with centres no
// colour is near, for a nearest search four at a time.
struct Centres {
    size_t n;
    std::vector<float> channel[3];
    explicit Centres(size_t count) : n(count)
    {
        // Real squared distances are at most 3 * 255 * 255 = 195075, while a padding centre is
        // about 3e30 away, so padding cannot win the search.
        for (auto& c : channel)
            c.assign((count + 3) / 4 * 4, 1e15f);
    }
    void Set(size_t i, float r, float g, float b) { channel[0][i] = r, channel[1][i] = g, channel[2][i] = b; }
    // The first centre at the least squared distance (the order of the
    // plain search's strict comparisons).
    size_t Nearest(const float* c) const
    {
#if defined(__SSE2__)
        const __m128 r = _mm_set1_ps(c[0]), g = _mm_set1_ps(c[1]), b = _mm_set1_ps(c[2]);
        __m128 best = _mm_set1_ps(3e30f);
        __m128i bestIndex = _mm_setzero_si128(), index = _mm_setr_epi32(0, 1, 2, 3);
        const __m128i four = _mm_set1_epi32(4);
        // Each of the four lanes tracks its own best centre: lane 0 sees centres 0, 4, 8 and so
        // on. The strict comparison keeps the earliest of equals within a lane.
        for (size_t i = 0; i < channel[0].size(); i += 4) {
            const __m128 dr = _mm_sub_ps(r, _mm_loadu_ps(&channel[0][i]));
            const __m128 dg = _mm_sub_ps(g, _mm_loadu_ps(&channel[1][i]));
            const __m128 db = _mm_sub_ps(b, _mm_loadu_ps(&channel[2][i]));
            const __m128 d = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dr, dr), _mm_mul_ps(dg, dg)), _mm_mul_ps(db, db));
            const __m128 less = _mm_cmplt_ps(d, best);
            best = _mm_or_ps(_mm_and_ps(less, d), _mm_andnot_ps(less, best));
            const __m128i lessI = _mm_castps_si128(less);
            bestIndex = _mm_or_si128(_mm_and_si128(lessI, index), _mm_andnot_si128(lessI, bestIndex));
            index = _mm_add_epi32(index, four);
        }
        alignas(16) float d[4];
        alignas(16) int32_t at[4];
        _mm_store_ps(d, best);
        _mm_store_si128(reinterpret_cast<__m128i*>(at), bestIndex);
        // Equal distances in different lanes are settled by the lower index. If centres 5 and 2
        // tie, lane 2 wins with index 2, just as a search in order would find.
        int lane = 0;
        for (int k = 1; k < 4; ++k)
            if (d[k] < d[lane] || (d[k] == d[lane] && at[k] < at[lane]))
                lane = k;
        return size_t(at[lane]);
#else
        size_t best = 0;
        float bestD = 1e30f;
        for (size_t i = 0; i < n; ++i) {
            const float dr = c[0] - channel[0][i], dg = c[1] - channel[1][i], db = c[2] - channel[2][i];
            const float d = dr * dr + dg * dg + db * db;
            if (d < bestD)
                bestD = d, best = i;
        }
        return best;
#endif
    }
};

// Lloyd iterations from the median-cut palette: each used colour goes to
// its nearest entry, each entry moves to the weighted mean of its colours.
// Median cut splits by count alone; this lowers the squared error that the
// cut leaves, most where a box holds colours far apart.
void Refine(const uint32_t* hist, std::vector<FK_PaletteEntry>& entries)
{
    struct Bin {
        float c[3];
        double w;
    };
    std::vector<Bin> bins;
    // Five bits to eight, rounding down.
    auto eight = [](auto v) { return v * 255 / 31; };
    for (uint32_t k = 0; k < 32768; ++k)
        if (hist[k])
            bins.push_back({{float(eight(Channel(k, 0))), float(eight(Channel(k, 1))), float(eight(Channel(k, 2)))},
                            double(hist[k])});
    const size_t n = entries.size();
    // With no more used colours than entries, median cut has already given each colour its own
    // entry, so there is no error left to lower.
    if (bins.size() <= n)
        return;
    Centres centre(n);
    for (size_t i = 0; i < n; ++i)
        centre.Set(i, entries[i].red, entries[i].green, entries[i].blue);
    std::vector<double> sum(n * 3), weight(n);
    for (int pass = 0; pass < 24; ++pass) {
        std::fill(sum.begin(), sum.end(), 0.0);
        std::fill(weight.begin(), weight.end(), 0.0);
        for (const Bin& b : bins) {
            const size_t best = centre.Nearest(b.c);
            for (int c = 0; c < 3; ++c)
                sum[3 * best + c] += b.w * b.c[c];
            weight[best] += b.w;
        }
        // An entry that attracted no colour keeps its place, which also avoids a division by zero.
        for (size_t i = 0; i < n; ++i)
            if (weight[i] > 0)
                for (int c = 0; c < 3; ++c)
                    centre.channel[c][i] = float(sum[3 * i + c] / weight[i]);
    }
    for (size_t i = 0; i < n; ++i)
        entries[i] = {uint8_t(std::lround(centre.channel[0][i])), uint8_t(std::lround(centre.channel[1][i])),
                      uint8_t(std::lround(centre.channel[2][i])), 0}; // centres lie in 0 to 255
}

} // namespace

extern "C" {

// Adds to the counts already there, so the caller zeroes the histogram before the first image and
// may gather several images in one. Negative row bytes are accepted, with pixels pointing at the
// first row to be read.
int32_t Histogram32Hist(const void* pixels, int32_t width, int32_t height, int32_t rowBytes, void* histogram)
{
    if (!pixels || !histogram || width <= 0 || height <= 0 || (rowBytes < 0 ? -rowBytes : rowBytes) < width * 4)
        return -1;
    auto* hist = static_cast<uint32_t*>(histogram);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * rowBytes;
        for (int32_t x = 0; x < width; ++x) {
            uint32_t& n = hist[Key(row + x * 4)];
            // A full counter stays at its maximum; wrapping to 0 would make a very common colour
            // look absent.
            if (n != UINT32_MAX)
                ++n;
        }
    }
    return 0;
}

FK_PaletteHandle HistogramToPalette(void* histogram, void* inverseTable, intptr_t colorCount, intptr_t)
{
    // The table stores each index in one byte, hence the limit of 256 colours.
    if (!histogram || !inverseTable || colorCount < 1 || colorCount > 256)
        return nullptr;
    const auto* hist = static_cast<const uint32_t*>(histogram);
    std::vector<Box> boxes(1);
    for (uint32_t k = 0; k < 32768; ++k)
        if (hist[k])
            boxes[0].keys.push_back(k);
    auto* pal = new FK_Palette;
    if (boxes[0].keys.empty())
        boxes[0].keys.push_back(0);
    boxes[0].Measure(hist);
    // Split the box with the largest squared error that can still be split,
    // at its median along the channel that varies most.
    while (boxes.size() < size_t(colorCount)) {
        int pick = -1;
        // A box with a single colour cannot be split. When no other kind is left the loop ends, so
        // the palette may have fewer entries than asked for.
        for (size_t i = 0; i < boxes.size(); ++i)
            if (boxes[i].keys.size() > 1 && (pick < 0 || boxes[i].Error() > boxes[size_t(pick)].Error()))
                pick = int(i);
        if (pick < 0)
            break;
        Box& b = boxes[size_t(pick)];
        const int c = b.Longest();
        std::sort(b.keys.begin(), b.keys.end(), [c](uint32_t x, uint32_t y) { return Channel(x, c) < Channel(y, c); });
        uint64_t half = 0, seen = 0;
        for (uint32_t k : b.keys)
            half += hist[k];
        half /= 2;
        size_t cut = 1;
        // The loop stops before the last key, so both halves get at least one. Counts 1, 1, 1, 5
        // have half = 4; three keys add up to only 3, and the cut falls at 3, leaving the heavy
        // colour alone.
        for (size_t i = 0; i < b.keys.size() - 1; ++i) {
            seen += hist[b.keys[i]];
            cut = i + 1;
            if (seen >= half)
                break;
        }
        Box other;
        other.keys.assign(b.keys.begin() + ptrdiff_t(cut), b.keys.end());
        b.keys.resize(cut);
        b.Measure(hist);
        other.Measure(hist);
        // This comes last because growing the vector may move its boxes and leave the reference b
        // dangling.
        boxes.push_back(std::move(other));
    }
    for (const Box& b : boxes) {
        uint64_t s[3] = {0, 0, 0}, n = 0;
        for (uint32_t k : b.keys) {
            const uint64_t w = std::max<uint32_t>(hist[k], 1);
            for (int c = 0; c < 3; ++c)
                s[c] += w * uint64_t(Channel(k, c) * 255 / 31);
            n += w;
        }
        pal->entries.push_back({uint8_t(s[0] / n), uint8_t(s[1] / n), uint8_t(s[2] / n), 0});
    }
    Refine(hist, pal->entries);
    auto* inv = static_cast<uint8_t*>(inverseTable);
    // Runs after Refine because it needs the final entries. Keys absent from the histogram are
    // filled too, so the table can map pixels that were not counted. Ties go to the lower index.
    for (uint32_t k = 0; k < 32768; ++k) {
        const int r = Channel(k, 0) * 255 / 31, g = Channel(k, 1) * 255 / 31, b = Channel(k, 2) * 255 / 31;
        int best = 0, bestD = 1 << 30;
        for (size_t i = 0; i < pal->entries.size(); ++i) {
            const auto& e = pal->entries[i];
            const int d = (r - e.red) * (r - e.red) + (g - e.green) * (g - e.green) + (b - e.blue) * (b - e.blue);
            if (d < bestD)
                bestD = d, best = int(i);
        }
        inv[k] = uint8_t(best);
    }
    return pal;
}

int32_t FK_GetPaletteEntryCount(FK_PaletteHandle palette) { return palette ? int32_t(palette->entries.size()) : 0; }

int32_t FK_GetPaletteEntries(FK_PaletteHandle palette, int32_t first, int32_t count, FK_PaletteEntry* out)
{
    if (!palette || !out || first < 0 || count < 0)
        return 0;
    // Returns how many entries were copied. With 16 entries, first 10 and count 20 give 6; a first
    // past the end makes n negative, so nothing is copied and the result is 0.
    const int32_t n = std::min<int32_t>(count, int32_t(palette->entries.size()) - first);
    for (int32_t i = 0; i < n; ++i)
        out[i] = palette->entries[size_t(first) + size_t(i)];
    return std::max(n, 0);
}

void FK_DisposePalette(FK_PaletteHandle palette) { delete palette; }

// Writes one index byte per pixel. Pixels and indices have separate row steps, so the two images
// may differ in padding or direction. The table must come from HistogramToPalette, as it is
// indexed by the same key.
void ReducePixelsHist(const void* pixels, void* indices, const void* inverseTable, FK_PaletteHandle,
                      intptr_t pixelRowBytes, intptr_t indexRowBytes, uint32_t width, uint32_t height)
{
    if (!pixels || !indices || !inverseTable)
        return;
    const auto* inv = static_cast<const uint8_t*>(inverseTable);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = static_cast<const uint8_t*>(pixels) + ptrdiff_t(y) * pixelRowBytes;
        uint8_t* out = static_cast<uint8_t*>(indices) + ptrdiff_t(y) * indexRowBytes;
        for (uint32_t x = 0; x < width; ++x)
            out[x] = inv[Key(row + x * 4)];
    }
}

} // extern "C"
