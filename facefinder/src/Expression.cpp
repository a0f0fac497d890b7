#include "Expression.h"
#include "Resample.h"

namespace FaceFinder {

double CExpressionAnalyzer::eyesOpenScore(const InputImageView& view, const Hit& hit) const
{
    if (!eyesOpenClassifier)
        return 0.0;
    const CTIntegralClassifier& e = *eyesOpenClassifier;
    const std::int32_t w = hit.box.xMax - hit.box.xMin, h = hit.box.yMax - hit.box.yMin;
    const std::int32_t W = e.winSize.x, H = e.winSize.y;
    if (W <= 0 || H <= 0)
        return 0.0;
    const double left = static_cast<double>(0.07f), top = static_cast<double>(0.04f),
                 right = static_cast<double>(0.082f);
    const double k = w * (1.0 - right - left) / W;
    const double ox = hit.box.xMin + left * w, oy = hit.box.yMin + top * h;
    const double qx = ox + W * k, qy = oy + H * k;
    const RealRect band{ox - 2 * k, oy - k, qx + 2 * k, qy + k};
    const int workW = W + 4, workH = H + 2;
    if (!(band.xMax - band.xMin >= workW && band.yMax - band.yMin >= workH))
        return 0.0;
    const int ch = cropChannels(view);
    Image8 work(workW, workH, ch);
    extractRotatedRegion(view, work, band, hit.angle, kBicubic);
    CTIntegralImage image;
    image.buildFromChannel(workW, workH, static_cast<std::ptrdiff_t>(workW) * ch, ch, work.data.data());
    CTRestrictedBounds win(CScaleDomain(), 0, {W, H});
    double s = 0.0;
    for (std::int32_t y = 0; y <= 2; ++y)
        for (std::int32_t x = 0; x <= 4; ++x) {
            win.position = {x, y};
            float r = 0.0f;
            e.evaluateWindow(image, win, r);
            if (r > 0.0f)
                s += r;
        }
    return s * 0.06666666666666667 - 0.015;
}

} // namespace FaceFinder
