/*
 * Scores how well the colours under a hit fit the stored skin samples. The hit is cropped, turned
 * upright and resampled to the classifier window, so sample points index the crop directly. Each
 * usable sample yields one table value, and the lowest values are dropped before the rest are
 * summed.
 */
#include "SkinTone.h"
#include "Pixels.h"
#include "Resample.h"

#include <algorithm>

namespace FaceFinder {

float CSkinToneSample::logLikelihoodAt(std::uint32_t r, std::uint32_t g, std::uint32_t b) const
{
    const std::uint32_t c = r + g + b;
    if (c == 0)
        return -1000.0f;
    if (logLikelihood.empty())
        return 0.0f;
    const double cr = static_cast<double>(r) / c, cg = static_cast<double>(g) / c;
    const double dr = (cr - mean.x) / std.x, dg = (cg - mean.y) / std.y;
    const double t = (dr * dr + dg * dg) * static_cast<double>(1.0f / step);
    const std::size_t last = logLikelihood.size() - 1;
    std::size_t i;
    // The range is tested before the cast, because converting an out-of-range double to an integer
    // is undefined.
    if (t >= 0.0 && t < static_cast<double>(last))
        i = static_cast<std::size_t>(t);
    else if (t < 0.0)
        i = 0;
    else
        i = last; // beyond the table, infinite or not a number
    return logLikelihood[i];
}

float CSkinToneAnalyzer::skinScore(const InputImageView& view, const Hit& hit) const
{
    if (skinSamples.empty() || weight == 0.0)
        return 0.0f;
    const int type = viewType(view);
    if (type == 0 || winSize.x <= 0 || winSize.y <= 0)
        return 0.0f;
    Image8 skin(winSize.x, winSize.y, cropChannels(view));
    extractRotatedRegion(view, skin, hit.box, hit.angle, kBicubic);
    std::vector<float> values;
    values.reserve(skinSamples.size());
    for (const CSkinToneSample& s : skinSamples) {
        // A point outside the crop adds no value, so it does not count towards numToDiscard
        // either.
        if (s.p.x < 0 || s.p.y < 0 || s.p.x >= winSize.x || s.p.y >= winSize.y)
            continue;
        const std::uint8_t* px = skin.pixel(s.p.x, s.p.y);
        std::uint32_t r, g, b;
        switch (type) {
        case 2: r = px[2], g = px[1], b = px[0]; break;
        case 3:
        case 6: r = mul8(px[0], px[3]), g = mul8(px[1], px[3]), b = mul8(px[2], px[3]); break;
        case 4:
        case 7: {
            const std::uint32_t k = px[3];
            // The 8-bit product rounds; the sum wraps as an 8-bit channel.
            auto conv = [k](std::uint32_t x) { return 255 - ((mul8(x, 255 - k) + k) % 256); };
            r = conv(px[0]), g = conv(px[1]), b = conv(px[2]);
            break;
        }
        default: r = px[0], g = px[1], b = px[2]; break;
        }
        values.push_back(s.logLikelihoodAt(r, g, b));
    }
    // Ascending order puts the worst matches first. Values -1000, 1 and 2 with one discarded,
    // offset 0.5 and weight 3 give 10.5.
    std::sort(values.begin(), values.end());
    float sum = 0.0f;
    for (std::size_t i = static_cast<std::size_t>(std::max(numToDiscard, 0)); i < values.size(); ++i)
        sum += values[i];
    return static_cast<float>((static_cast<double>(sum) + offset) * weight);
}

} // namespace FaceFinder
