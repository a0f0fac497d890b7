// Shared basics of the detector: the counted base, geometry records and the
// rounding rules every size and position follows.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cmath>
#include <cstdint>
#include <limits>

namespace FaceFinder {

// Counts change only on the detection thread or while a model loads, so the
// count is a plain integer.
class AFRefCounted {
public:
    AFRefCounted() = default;
    AFRefCounted(const AFRefCounted&) : refCount(0) {}
    AFRefCounted& operator=(const AFRefCounted&) { return *this; }
    virtual ~AFRefCounted() = default;
    std::int32_t refCount = 0;
};

inline void intrusive_ptr_add_ref(AFRefCounted* p) { ++p->refCount; }
inline void intrusive_ptr_release(AFRefCounted* p)
{
    if (--p->refCount == 0)
        delete p;
}

template <class T>
using Ref = boost::intrusive_ptr<T>;

// Internal errors carry only a constant text.
[[noreturn]] inline void raise(const char* text) { throw text; }

template <class T>
T& deref(const Ref<T>& p)
{
    if (!p)
        raise("Dereferencing NULL");
    return *p;
}

struct IntPoint {
    std::int32_t x = 0;
    std::int32_t y = 0;
    bool operator==(const IntPoint&) const = default;
};

struct RealPoint {
    double x = 0.0;
    double y = 0.0;
    bool operator==(const RealPoint&) const = default;
};

// left, top, right, bottom; right and bottom are exclusive.
struct IntRect {
    std::int32_t xMin = 0;
    std::int32_t yMin = 0;
    std::int32_t xMax = 0;
    std::int32_t yMax = 0;
    std::int32_t width() const { return xMax - xMin; }
    std::int32_t height() const { return yMax - yMin; }
    bool operator==(const IntRect&) const = default;
};

// Half away from zero; values past the int range saturate instead of being
// undefined (a model is outside input).
inline std::int32_t roundHalfAway(double v)
{
    if (!(v == v))
        return 0;
    double r = v >= 0.0 ? v + 0.5 : v - 0.5;
    if (r >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

inline std::int32_t roundUp(double v)
{
    if (!(v == v))
        return 0;
    double r = std::ceil(v);
    if (r >= 2147483647.0)
        return std::numeric_limits<std::int32_t>::max();
    if (r <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(r);
}

} // namespace FaceFinder
