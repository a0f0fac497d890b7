// Matrix and rectangle arithmetic of the drawing layer.
#pragma once

#include <algorithm>
#include <optional>

#include "qelui/paintrig/Paintrig.h"

namespace paintrig {

// The matrix that applies `first`, then `second`.
inline Matrix Multiply(const Matrix& first, const Matrix& second)
{
    Matrix m;
    m.a = first.a * second.a + first.b * second.c;
    m.b = first.a * second.b + first.b * second.d;
    m.c = first.c * second.a + first.d * second.c;
    m.d = first.c * second.b + first.d * second.d;
    m.tx = first.tx * second.a + first.ty * second.c + second.tx;
    m.ty = first.tx * second.b + first.ty * second.d + second.ty;
    return m;
}
inline Matrix Translation(float dx, float dy) { return Matrix{1, 0, 0, 1, dx, dy}; }
// Scales by sx, sy keeping the point `about` in place.
inline Matrix ScaleAbout(float sx, float sy, Point about)
{
    return Matrix{sx, 0, 0, sy, about.x - sx * about.x, about.y - sy * about.y};
}
// Empty for a matrix that cannot be inverted.
inline std::optional<Matrix> Inverse(const Matrix& m)
{
    const float det = m.a * m.d - m.b * m.c;
    if (det == 0)
        return std::nullopt;
    Matrix r;
    r.a = m.d / det;
    r.b = -m.b / det;
    r.c = -m.c / det;
    r.d = m.a / det;
    r.tx = -(m.tx * r.a + m.ty * r.c);
    r.ty = -(m.tx * r.b + m.ty * r.d);
    return r;
}
inline Point Apply(const Matrix& m, Point p)
{
    return Point{m.a * p.x + m.c * p.y + m.tx, m.b * p.x + m.d * p.y + m.ty};
}

inline bool Contains(const Rect& r, Point p)
{
    return p.x >= r.left && p.y >= r.top && p.x < r.left + r.width && p.y < r.top + r.height;
}
inline bool IsEmpty(const Rect& r) { return r.width <= 0 || r.height <= 0; }
inline Rect Union(const Rect& a, const Rect& b)
{
    if (IsEmpty(a))
        return b;
    if (IsEmpty(b))
        return a;
    const float l = std::min(a.left, b.left), t = std::min(a.top, b.top);
    const float r = std::max(a.left + a.width, b.left + b.width), bo = std::max(a.top + a.height, b.top + b.height);
    return Rect{l, t, r - l, bo - t};
}
inline Rect Intersect(const Rect& a, const Rect& b)
{
    const float l = std::max(a.left, b.left), t = std::max(a.top, b.top);
    const float r = std::min(a.left + a.width, b.left + b.width), bo = std::min(a.top + a.height, b.top + b.height);
    if (r <= l || bo <= t)
        return Rect{};
    return Rect{l, t, r - l, bo - t};
}
// The bounds of a rectangle mapped by a matrix.
inline Rect MapRect(const Matrix& m, const Rect& r)
{
    const Point p[4] = {Apply(m, {r.left, r.top}), Apply(m, {r.left + r.width, r.top}),
                        Apply(m, {r.left, r.top + r.height}), Apply(m, {r.left + r.width, r.top + r.height})};
    float l = p[0].x, t = p[0].y, rr = p[0].x, b = p[0].y;
    for (const Point& q : p) {
        l = std::min(l, q.x);
        t = std::min(t, q.y);
        rr = std::max(rr, q.x);
        b = std::max(b, q.y);
    }
    return Rect{l, t, rr - l, b - t};
}

} // namespace paintrig
