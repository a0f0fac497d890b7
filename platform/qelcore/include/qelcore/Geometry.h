// Points and rectangles of the UI toolkit's coordinates. A rectangle is its
// origin and its size.
#pragma once

namespace zereviz::geom {

template <class T>
struct PointT {
    T x{};
    T y{};
    friend constexpr bool operator==(const PointT&, const PointT&) = default;
};

template <class T>
struct RectT {
    T x{};
    T y{};
    T width{};
    T height{};

    constexpr T Left() const { return x; }
    constexpr T Top() const { return y; }
    constexpr T Right() const { return x + width; }
    constexpr T Bottom() const { return y + height; }
    constexpr bool IsEmpty() const { return !(width > T{}) || !(height > T{}); }
    // Right and bottom edges are outside.
    constexpr bool Contains(const PointT<T>& p) const
    {
        return p.x >= x && p.y >= y && p.x < Right() && p.y < Bottom();
    }
    friend constexpr bool operator==(const RectT&, const RectT&) = default;
};

} // namespace zereviz::geom
