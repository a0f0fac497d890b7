/*
 * Does the arithmetic on times held as signed 64-bit ticks and converts between ticks, seconds and
 * frame numbers. Intermediate results are computed in 128 bits and narrowed by Saturate, so an
 * overflow stops at the nearer end instead of wrapping. The lowest end equals kTime_Invalid, so a
 * negative overflow reads as invalid. Frame numbers round down, also below zero.
 */
#include "qelmediatypes/TickTime.h"

#include <cmath>

#include "qelmediatypes/FrameRate.h"

namespace qelmediatypes {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

int64_t Saturate(__int128 v)
{
    if (v > kMax)
        return kMax;
    if (v < kMin)
        return kMin;
    return int64_t(v);
}

// C++ division truncates toward zero, so a negative inexact quotient is lowered by one: -1 tick at
// 25 fps gives frame -1, not 0.
int64_t FloorDiv(int64_t a, int64_t b)
{
    int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

} // namespace

TickTime::TickTime(double seconds)
{
    const double ticks = std::round(seconds * double(kTicksPerSecond));
    // NaN and out-of-range values are sorted out first because casting them to int64_t is
    // undefined; the bound is 2^63, which a double holds exactly while kMax it cannot.
    if (std::isnan(ticks))
        mTicks = kTime_Invalid.GetTicks();
    else if (ticks >= 9.2233720368547758e18)
        mTicks = kMax;
    else if (ticks <= -9.2233720368547758e18)
        mTicks = kMin;
    else
        mTicks = int64_t(ticks);
}

TickTime::TickTime(int64_t frame, const FrameRate& rate) : mTicks(Saturate(__int128(frame) * rate.GetTicksPerFrame()))
{
}

int64_t TickTime::ToFrame64(const FrameRate& rate) const
{
    if (rate.IsZero())
        return 0;
    return FloorDiv(mTicks, rate.GetTicksPerFrame());
}

int32_t TickTime::ToFrame32(const FrameRate& rate) const
{
    const int64_t f = ToFrame64(rate);
    if (f > std::numeric_limits<int32_t>::max())
        return std::numeric_limits<int32_t>::max();
    if (f < std::numeric_limits<int32_t>::min())
        return std::numeric_limits<int32_t>::min();
    return int32_t(f);
}

TickTime& TickTime::AddFrames(int64_t frames, const FrameRate& rate)
{
    mTicks = Saturate(__int128(mTicks) + __int128(frames) * rate.GetTicksPerFrame());
    return *this;
}

TickTime TickTime::AlignToFrame(const FrameRate& rate) const
{
    if (rate.IsZero())
        return *this;
    return TickTime(ToFrame64(rate), rate);
}

TickTime& TickTime::operator+=(TickTime other)
{
    mTicks = Saturate(__int128(mTicks) + other.mTicks);
    return *this;
}

TickTime& TickTime::operator-=(TickTime other)
{
    mTicks = Saturate(__int128(mTicks) - other.mTicks);
    return *this;
}

// Widening first matters: negating the lowest value does not fit 64 bits and saturates to the
// highest.
TickTime TickTime::operator-() const { return TicksToTime(Saturate(-__int128(mTicks))); }

TickTime operator*(TickTime a, int64_t factor) { return TickTime::TicksToTime(Saturate(__int128(a.mTicks) * factor)); }

TickTime operator/(TickTime a, int64_t divisor)
{
    if (divisor == 0)
        return kTime_Invalid;
    return TickTime::TicksToTime(Saturate(__int128(a.mTicks) / divisor));
}

int64_t operator/(TickTime a, TickTime b)
{
    if (b.mTicks == 0)
        return 0;
    return Saturate(__int128(a.mTicks) / b.mTicks);
}

} // namespace qelmediatypes
