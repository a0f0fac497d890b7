/*
 * Scales a rectangle's edges in place from one coordinate frame to another, each axis on its own,
 * with 64-bit steps and a result clamped to 32 bits.
 */
#include "AvUtils/AvUtils.h"

#include <cstdint>

namespace {

int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    // Division truncates toward zero, so an inexact result below zero is lowered by one: -10 / 4
    // gives -2, then -3.
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

int32_t Clamp32(int64_t v)
{
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return int32_t(v);
}

int32_t MapValue(int32_t v, int32_t srcStart, int32_t srcEnd, int32_t dstStart, int32_t dstEnd)
{
    const int64_t srcSpan = int64_t(srcEnd) - srcStart;
    const int64_t dstSpan = int64_t(dstEnd) - dstStart;
    // With source 0 to 4 and target 0 to 10, v = 3 gives 30 / 4, rounded down to 7.
    return Clamp32(dstStart + FloorDiv((int64_t(v) - srcStart) * dstSpan, srcSpan));
}

} // namespace

extern "C" void MapRect(AvRect* rect, const AvRect* srcRect, const AvRect* dstRect)
{
    if (rect == nullptr || srcRect == nullptr || dstRect == nullptr)
        return;
    // An empty source axis would mean dividing by zero, so its edges stay as they are.
    if (srcRect->right != srcRect->left) {
        rect->left = MapValue(rect->left, srcRect->left, srcRect->right, dstRect->left, dstRect->right);
        rect->right = MapValue(rect->right, srcRect->left, srcRect->right, dstRect->left, dstRect->right);
    }
    if (srcRect->bottom != srcRect->top) {
        rect->top = MapValue(rect->top, srcRect->top, srcRect->bottom, dstRect->top, dstRect->bottom);
        rect->bottom = MapValue(rect->bottom, srcRect->top, srcRect->bottom, dstRect->top, dstRect->bottom);
    }
}
