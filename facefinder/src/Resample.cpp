#include "Resample.h"
#include "Pixels.h"

#include <cfloat>
#include <cmath>

namespace FaceFinder {

namespace {

struct BicubicCache {
    double entry[1000];
    double scale;
    BicubicCache() : scale(1000.0 / (4.0 + 0.000001))
    {
        auto cube = [](double u) { return u > 0.0 ? u * u * u : 0.0; };
        for (int k = 0; k < 1000; ++k) {
            const double t = -2.0 + k / scale;
            const double a = t + 2.0;
            entry[k] = (cube(a) - 4.0 * cube(a - 1.0) + 6.0 * cube(a - 2.0) - 4.0 * cube(a - 3.0)) / 6.0;
        }
    }
};

const BicubicCache& cache()
{
    static const BicubicCache c;
    return c;
}

template <class View>
struct Source {
    static constexpr int N = boost::gil::num_channels<View>::value;
    const View& v;
    int W, H;
    std::uint8_t at(int x, int y, int k) const { return channelAt<View>(v.row_begin(y)[x], k); }
};

template <class View>
void sample(const Source<View>& s, double x, double y, const std::uint8_t* fill, int method, std::uint8_t* out)
{
    constexpr int N = Source<View>::N;
    // Far outside (or not a number): no source pixel can contribute.
    if (!(x > -4.0 && y > -4.0 && x < s.W + 4.0 && y < s.H + 4.0)) {
        for (int k = 0; k < N; ++k)
            out[k] = fill[k];
        return;
    }
    if (method == kNearest) {
        const int i = roundHalfAway(x), j = roundHalfAway(y);
        if (i >= 0 && i < s.W && j >= 0 && j < s.H)
            for (int k = 0; k < N; ++k)
                out[k] = s.at(i, j, k);
        else
            for (int k = 0; k < N; ++k)
                out[k] = fill[k];
        return;
    }
    const int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    const double fx = x - i, fy = y - j;
    if (method == kBilinear) {
        if (i >= 0 && i + 1 < s.W && j >= 0 && j + 1 < s.H) {
            for (int k = 0; k < N; ++k) {
                const double v = s.at(i, j, k) * (1 - fx) * (1 - fy) + s.at(i + 1, j, k) * fx * (1 - fy) +
                                 s.at(i, j + 1, k) * (1 - fx) * fy + s.at(i + 1, j + 1, k) * fx * fy;
                out[k] = static_cast<std::uint8_t>(static_cast<int>(v));
            }
        } else {
            for (int k = 0; k < N; ++k)
                out[k] = fill[k];
        }
        return;
    }
    const int u0 = std::max(-1, -i), u1 = std::min(2, s.W - 1 - i);
    const int v0 = std::max(-1, -j), v1 = std::min(2, s.H - 1 - j);
    if (u0 > u1 || v0 > v1) {
        for (int k = 0; k < N; ++k)
            out[k] = fill[k];
        return;
    }
    double acc[4] = {0, 0, 0, 0};
    double weightSum = 0.0;
    for (int v = v0; v <= v1; ++v) {
        const double wy = bicubicKernel(fy - v);
        for (int u = u0; u <= u1; ++u) {
            const double w = bicubicKernel(u - fx) * wy;
            weightSum += w;
            for (int k = 0; k < N; ++k)
                acc[k] += w * s.at(i + u, j + v, k);
        }
    }
    const bool full = u0 == -1 && u1 == 2 && v0 == -1 && v1 == 2;
    if (full) {
        for (int k = 0; k < N; ++k)
            out[k] = static_cast<std::uint8_t>(static_cast<int>(acc[k]));
    } else if (weightSum < 2.220446049250313e-16) {
        for (int k = 0; k < N; ++k)
            out[k] = fill[k];
    } else {
        for (int k = 0; k < N; ++k)
            out[k] = static_cast<std::uint8_t>(static_cast<int>(acc[k] / weightSum));
    }
}

void fillAll(Image8& dst, std::uint8_t value) { std::fill(dst.data.begin(), dst.data.end(), value); }

} // namespace

double bicubicKernel(double t)
{
    const BicubicCache& c = cache();
    return c.entry[static_cast<int>((t + 2.0) * c.scale)];
}

int cropChannels(const InputImageView& view)
{
    return visitView(view, [](const auto& v) {
        return static_cast<int>(boost::gil::num_channels<std::decay_t<decltype(v)>>::value);
    });
}

bool invertAffine(const AffineMatrix& m, AffineMatrix& r)
{
    const double det = m.a * m.d - m.b * m.c;
    if (!(std::fabs(det) >= 1.0)) {
        const double lim = std::fabs(det) * DBL_MAX;
        if (std::fabs(m.a) >= lim || std::fabs(m.b) >= lim || std::fabs(m.c) >= lim || std::fabs(m.d) >= lim)
            return false;
    }
    const double q = 1.0 / det;
    r.a = q * m.d;
    r.b = -q * m.b;
    r.c = -q * m.c;
    r.d = q * m.a;
    r.e = -r.a * m.e - r.c * m.f;
    r.f = -r.b * m.e - r.d * m.f;
    return true;
}

void resampleAffine(const InputImageView& src, Image8& dst, const AffineMatrix& m, const std::uint8_t* fill, int method)
{
    AffineMatrix inv;
    if (!invertAffine(m, inv))
        raise("not invertible");
    const int W = dst.width, H = dst.height;
    const RealPoint p0 = inv.apply(0, 0);
    const RealPoint p1 = inv.apply(1, 0);
    const RealPoint pr = inv.apply(-W, 1);
    const RealPoint dx{p1.x - p0.x, p1.y - p0.y};
    const RealPoint dr{pr.x - p0.x, pr.y - p0.y};
    if (method < 0 || method > 2)
        raise("unsupported sampling method");
    visitView(src, [&](const auto& v) {
        using View = std::decay_t<decltype(v)>;
        Source<View> s{v, static_cast<int>(v.width()), static_cast<int>(v.height())};
        if (dst.channels != Source<View>::N)
            raise("bad type");
        RealPoint p = p0;
        for (int y = 0; y < H; ++y) {
            for (int x = 0; x < W; ++x) {
                sample(s, p.x, p.y, fill, method, dst.pixel(x, y));
                p.x += dx.x;
                p.y += dx.y;
            }
            p.x += dr.x;
            p.y += dr.y;
        }
    });
}

namespace {

void cropAround(const InputImageView& src, Image8& dst, double cx, double cy, double w, double h, double angle,
                int method)
{
    // An empty rectangle has no finite scale: the crop is all fill.
    if (w == 0.0 || h == 0.0) {
        fillAll(dst, 127);
        return;
    }
    const double sx = dst.width / w, sy = dst.height / h;
    const double hx = dst.width * 0.5, hy = dst.height * 0.5;
    const double cs = std::cos(angle), sn = std::sin(angle);
    AffineMatrix m;
    m.a = cs * sx;
    m.b = sn * sy;
    m.c = -sn * sx;
    m.d = cs * sy;
    m.e = sx * (-cx * cs + cy * sn) + hx;
    m.f = sy * (-cx * sn - cy * cs) + hy;
    const std::uint8_t fill[4] = {127, 127, 127, 127};
    resampleAffine(src, dst, m, fill, method);
}

} // namespace

void extractRotatedRegion(const InputImageView& src, Image8& dst, const RealRect& r, double angle, int method)
{
    cropAround(src, dst, (r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2, r.xMax - r.xMin, r.yMax - r.yMin, angle, method);
}

void extractRotatedRegion(const InputImageView& src, Image8& dst, const IntRect& r, double angle, int method)
{
    const float cx = static_cast<float>(r.xMin + r.xMax) / 2.0f;
    const float cy = static_cast<float>(r.yMin + r.yMax) / 2.0f;
    cropAround(src, dst, cx, cy, static_cast<double>(r.xMax - r.xMin), static_cast<double>(r.yMax - r.yMin), angle,
               method);
}

} // namespace FaceFinder
