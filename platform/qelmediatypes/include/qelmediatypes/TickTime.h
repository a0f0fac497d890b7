// Media time as a signed count of ticks. 254,016,000,000 ticks make a
// second: every common video and audio rate has a whole number of ticks per
// frame, so frame arithmetic is exact.
#pragma once

#include <compare>
#include <cstdint>
#include <limits>

namespace qelmediatypes {

inline constexpr int64_t kTicksPerSecond = 254016000000LL;

class FrameRate;

class TickTime {
public:
    constexpr TickTime() = default;
    // A time of so many seconds, rounded to the nearest tick.
    explicit TickTime(double seconds);
    // The start of frame `frame` at `rate`.
    TickTime(int64_t frame, const FrameRate& rate);

    static constexpr TickTime TicksToTime(int64_t ticks) { return TickTime(ticks, Raw{}); }
    static TickTime SecondsToTime(double seconds) { return TickTime(seconds); }

    constexpr int64_t GetTicks() const { return mTicks; }
    double GetSeconds() const { return double(mTicks) / double(kTicksPerSecond); }

    // The frame that holds this time (rounded towards minus infinity, so
    // a time on a frame boundary gives that frame). A zero rate gives 0.
    int64_t ToFrame64(const FrameRate& rate) const;
    // As ToFrame64, clamped to the 32-bit range.
    int32_t ToFrame32(const FrameRate& rate) const;
    // Moves by a whole number of frames at `rate`.
    TickTime& AddFrames(int64_t frames, const FrameRate& rate);
    // The start of the frame that holds this time.
    TickTime AlignToFrame(const FrameRate& rate) const;

    // Arithmetic saturates at the ends of the 64-bit range instead of
    // wrapping, so an overflow never turns a late time into an early one.
    TickTime& operator+=(TickTime other);
    TickTime& operator-=(TickTime other);
    friend TickTime operator+(TickTime a, TickTime b) { return a += b; }
    friend TickTime operator-(TickTime a, TickTime b) { return a -= b; }
    TickTime operator-() const;
    friend TickTime operator*(TickTime a, int64_t factor);
    friend TickTime operator*(int64_t factor, TickTime a) { return a * factor; }
    // Integer division of the tick count (towards zero); a zero divisor
    // gives the invalid time.
    friend TickTime operator/(TickTime a, int64_t divisor);
    // How many times `b` fits into `a` (towards zero); zero `b` gives 0.
    friend int64_t operator/(TickTime a, TickTime b);

    friend constexpr bool operator==(TickTime, TickTime) = default;
    friend constexpr auto operator<=>(TickTime, TickTime) = default;

private:
    struct Raw {};
    constexpr TickTime(int64_t ticks, Raw) : mTicks(ticks) {}

    int64_t mTicks = 0;
};

inline constexpr TickTime kTime_Zero = TickTime::TicksToTime(0);
inline constexpr TickTime kTime_Invalid = TickTime::TicksToTime(std::numeric_limits<int64_t>::min());
// Min sits one tick above Invalid so that the invalid time is never a
// legal start of a range.
inline constexpr TickTime kTime_Min = TickTime::TicksToTime(std::numeric_limits<int64_t>::min() + 1);
inline constexpr TickTime kTime_Max = TickTime::TicksToTime(std::numeric_limits<int64_t>::max());

} // namespace qelmediatypes
