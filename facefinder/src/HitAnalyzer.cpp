#include "HitAnalyzer.h"
#include "ExceptionUtils.h"
#include "Resample.h"

#include <cmath>

namespace FaceFinder {

std::vector<std::pair<double, double>> CHitAnalyzer::viewOrder() const
{
    std::vector<std::pair<double, double>> order;
    const double d = numRotSteps != 0 ? rotAngle / numRotSteps : 0.0;
    for (std::int32_t i = -numRotSteps; i <= numRotSteps; ++i)
        for (std::int32_t j = -numScaleSteps; j <= numScaleSteps; ++j)
            if (i != 0 || j != 0)
                order.emplace_back(i * d, j * scaleStep + 1.0);
    return order;
}

void CHitAnalyzer::refineHit(const InputImageView& view, const CTIntegralImage& image, Hit& hit, IntPoint step) const
{
    if (!active)
        return;
    const CTIntegralClassifier& c = deref(classifier);
    const CScaleDomain& d = deref(c.scaleDomain);
    const std::size_t i = d.nearestScaleIndex(static_cast<double>(hit.box.xMax - hit.box.xMin) / c.winSize.x);
    refinePosition(image, hit, CTRestrictedBounds(d, i), step);
    for (const auto& [angle, zoom] : viewOrder())
        searchRotatedZoomed(view, angle, zoom, hit);
}

std::vector<IntPoint> CHitAnalyzer::positionOffsets(IntPoint step)
{
    std::vector<IntPoint> offsets;
    for (;;) {
        const IntPoint s{roundHalfAway(step.x / 4.0), roundHalfAway(step.y / 4.0)};
        if (s.x == 0 || s.y == 0)
            return offsets;
        offsets.push_back(s);
        // Half of this round's step, not of its offset.
        step = {roundHalfAway(step.x / 2.0), roundHalfAway(step.y / 2.0)};
    }
}

void CHitAnalyzer::refinePosition(const CTIntegralImage& image, Hit& hit, const CTRestrictedBounds& window,
                                  IntPoint step) const
{
    const CTIntegralClassifier& c = deref(classifier);
    const std::int32_t W = image.size().x - 1, H = image.size().y - 1;
    CTRestrictedBounds win = window;
    win.winSize = c.winSize;
    for (const IntPoint s : positionOffsets(step)) {
        const IntPoint b{hit.box.xMin, hit.box.yMin};
        for (std::int32_t dy : {-s.y, 0, s.y}) {
            for (std::int32_t dx : {-s.x, 0, s.x}) {
                if (dx == 0 && dy == 0)
                    continue;
                win.position = {b.x + dx, b.y + dy};
                const IntRect r = win.windowRect();
                if (r.xMin < 0 || r.yMin < 0 || r.xMax > W || r.yMax > H)
                    continue;
                float score = 0.0f;
                c.evaluateWindow(image, win, score);
                if (score > hit.score) {
                    hit.score = score;
                    hit.box = r;
                }
            }
        }
    }
}

bool CHitAnalyzer::searchRotatedZoomed(const InputImageView& view, double angle, double zoom, Hit& hit) const
{
    const CTIntegralClassifier& c = deref(classifier);
    const std::int32_t w = c.winSize.x, h = c.winSize.y;
    const IntRect box = hit.box;
    const std::int32_t mx = rotContext.x, my = rotContext.y;
    if (box.width() <= 0 || box.height() <= 0)
        return hit.angle != 0.0;
    const double l = (static_cast<double>(h) / box.height() + static_cast<double>(w) / box.width()) * 0.5;
    const IntPoint R{w + 2 * mx, h + 2 * my};
    const double gx = l != 0.0 ? mx / l : 0.0, gy = l != 0.0 ? my / l : 0.0;
    const double ex0 = box.xMin - gx, ey0 = box.yMin - gy, ex1 = box.xMax + gx, ey1 = box.yMax + gy;
    const double cx = (ex0 + ex1) / 2, cy = (ey0 + ey1) / 2;
    const double k = l * zoom;
    const double cs = std::cos(angle), sn = std::sin(angle);
    AffineMatrix m;
    m.a = k * cs;
    m.b = k * sn;
    m.c = -k * sn;
    m.d = k * cs;
    m.e = k * (-cx * cs + cy * sn) + R.x * 0.5;
    m.f = k * (-cx * sn - cy * cs) + R.y * 0.5;
    AffineMatrix inv;
    if (!invertAffine(m, inv)) {
        ExceptionUtils::reportCheckFailure();
        inv = AffineMatrix{};
    }
    const int ch = cropChannels(view);
    Image8 crop(R.x, R.y, ch);
    const std::uint8_t fill[4] = {127, 127, 127, 127};
    resampleAffine(view, crop, m, fill, kBicubic);
    CTIntegralImage gray;
    gray.buildFromChannel(R.x, R.y, static_cast<std::ptrdiff_t>(R.x) * ch, ch, crop.data.data());
    CTRestrictedBounds win(deref(c.scaleDomain), 0, c.winSize);
    const IntPoint t{box.xMin, box.yMin};
    const IntPoint size{box.width(), box.height()};
    const RealPoint origin = inv.apply(0, 0);
    for (std::int32_t y = 0; y <= 2 * my; ++y) {
        for (std::int32_t x = 0; x <= 2 * mx; ++x) {
            win.position = {x, y};
            float score = 0.0f;
            c.evaluateWindow(gray, win, score);
            if (score > hit.score) {
                hit.score = score;
                hit.angle = angle;
                const RealPoint p = inv.apply(x - mx, y - my);
                hit.box.xMin = t.x + roundHalfAway(p.x - origin.x);
                hit.box.yMin = t.y + roundHalfAway(p.y - origin.y);
                hit.box.xMax = hit.box.xMin + size.x;
                hit.box.yMax = hit.box.yMin + size.y;
            }
        }
    }
    return hit.angle != 0.0;
}

} // namespace FaceFinder
