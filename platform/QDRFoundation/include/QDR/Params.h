// Plain geometric and colour values passed between libraries and plug-ins.
// The tag argument names the platform type a value stands for; it changes
// nothing in the layout.
#pragma once

#include <cstdint>

struct CRect;
struct CPoint;
struct CSize;

namespace QDR {

template <class Tag = CRect>
struct ParamRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;

    constexpr ParamRect() = default;
    constexpr ParamRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}
    constexpr int32_t Width() const { return right - left; }
    constexpr int32_t Height() const { return bottom - top; }
    friend constexpr bool operator==(const ParamRect&, const ParamRect&) = default;
};
static_assert(sizeof(ParamRect<>) == 16);

template <class Tag = CPoint>
struct ParamPoint {
    int32_t x = 0;
    int32_t y = 0;

    constexpr ParamPoint() = default;
    constexpr ParamPoint(int32_t px, int32_t py) : x(px), y(py) {}
    friend constexpr bool operator==(const ParamPoint&, const ParamPoint&) = default;
};
static_assert(sizeof(ParamPoint<>) == 8);

template <class Tag = CSize>
struct ParamDimension {
    int32_t width = 0;
    int32_t height = 0;

    constexpr ParamDimension() = default;
    constexpr ParamDimension(int32_t w, int32_t h) : width(w), height(h) {}
    friend constexpr bool operator==(const ParamDimension&, const ParamDimension&) = default;
};
static_assert(sizeof(ParamDimension<>) == 8);

// A colour of four components of type T, in the order alpha, red, green,
// blue.
template <class T>
struct ParamColor {
    T alpha{};
    T red{};
    T green{};
    T blue{};

    constexpr ParamColor() = default;
    constexpr ParamColor(T a, T r, T g, T b) : alpha(a), red(r), green(g), blue(b) {}
    friend constexpr bool operator==(const ParamColor&, const ParamColor&) = default;
};

} // namespace QDR
