// A frame rate, kept as the duration of one frame in ticks; audio sample
// rates are frame rates of one sample per frame.
#pragma once

#include <compare>
#include <cstdint>

#include "qelmediatypes/TickTime.h"

namespace qelmediatypes {

class FrameRate {
public:
    constexpr FrameRate() = default;
    // A rate of so many frames per second; the frame duration is rounded to
    // the nearest tick. Zero, negative or non-finite rates give the zero rate.
    explicit FrameRate(double framesPerSecond);

    // The rate whose frames last `ticksPerFrame` ticks; 0 or less is the
    // zero rate.
    static constexpr FrameRate Create(int64_t ticksPerFrame)
    {
        FrameRate r;
        r.mTicksPerFrame = ticksPerFrame > 0 ? ticksPerFrame : 0;
        return r;
    }

    constexpr int64_t GetTicksPerFrame() const { return mTicksPerFrame; }
    // Frames per second; 0.0 for the zero rate.
    double GetValue() const;
    constexpr bool IsZero() const { return mTicksPerFrame == 0; }
    // The duration of one frame.
    constexpr TickTime GetFrameDuration() const { return TickTime::TicksToTime(mTicksPerFrame); }

    friend constexpr bool operator==(FrameRate, FrameRate) = default;
    // Ordered by speed: more frames per second is greater; the zero rate
    // is below every other.
    friend constexpr std::strong_ordering operator<=>(FrameRate a, FrameRate b)
    {
        if (a.mTicksPerFrame == b.mTicksPerFrame)
            return std::strong_ordering::equal;
        if (a.mTicksPerFrame == 0)
            return std::strong_ordering::less;
        if (b.mTicksPerFrame == 0)
            return std::strong_ordering::greater;
        return b.mTicksPerFrame <=> a.mTicksPerFrame;
    }

private:
    int64_t mTicksPerFrame = 0;
};

namespace detail {
// Ticks per frame of num/den frames per second (exact for every named rate).
constexpr int64_t TicksPerFrame(int64_t num, int64_t den) { return kTicksPerSecond * den / num; }
} // namespace detail

inline constexpr FrameRate kFrameRate_Zero = FrameRate::Create(0);

inline constexpr FrameRate kFrameRate_Video1 = FrameRate::Create(detail::TicksPerFrame(1, 1));
inline constexpr FrameRate kFrameRate_Video5 = FrameRate::Create(detail::TicksPerFrame(5, 1));
inline constexpr FrameRate kFrameRate_Video6 = FrameRate::Create(detail::TicksPerFrame(6, 1));
inline constexpr FrameRate kFrameRate_Video7_5 = FrameRate::Create(detail::TicksPerFrame(15, 2));
inline constexpr FrameRate kFrameRate_Video8 = FrameRate::Create(detail::TicksPerFrame(8, 1));
inline constexpr FrameRate kFrameRate_Video9 = FrameRate::Create(detail::TicksPerFrame(9, 1));
inline constexpr FrameRate kFrameRate_Video10 = FrameRate::Create(detail::TicksPerFrame(10, 1));
inline constexpr FrameRate kFrameRate_Video12 = FrameRate::Create(detail::TicksPerFrame(12, 1));
inline constexpr FrameRate kFrameRate_Video12_5 = FrameRate::Create(detail::TicksPerFrame(25, 2));
inline constexpr FrameRate kFrameRate_Video15 = FrameRate::Create(detail::TicksPerFrame(15, 1));
inline constexpr FrameRate kFrameRate_23976 = FrameRate::Create(detail::TicksPerFrame(24000, 1001));
inline constexpr FrameRate kFrameRate_Film24 = FrameRate::Create(detail::TicksPerFrame(24, 1));
inline constexpr FrameRate kFrameRate_VideoPAL = FrameRate::Create(detail::TicksPerFrame(25, 1));
inline constexpr FrameRate kFrameRate_VideoNTSC = FrameRate::Create(detail::TicksPerFrame(30000, 1001));
inline constexpr FrameRate kFrameRate_Video30 = FrameRate::Create(detail::TicksPerFrame(30, 1));
inline constexpr FrameRate kFrameRate_VideoPAL_HD = FrameRate::Create(detail::TicksPerFrame(50, 1));
inline constexpr FrameRate kFrameRate_VideoNTSC_HD = FrameRate::Create(detail::TicksPerFrame(60000, 1001));
inline constexpr FrameRate kFrameRate_Video60 = FrameRate::Create(detail::TicksPerFrame(60, 1));
inline constexpr FrameRate kFrameRate_Video100 = FrameRate::Create(detail::TicksPerFrame(100, 1));
inline constexpr FrameRate kFrameRate_Video1000 = FrameRate::Create(detail::TicksPerFrame(1000, 1));

inline constexpr FrameRate kFrameRate_Audio8000 = FrameRate::Create(detail::TicksPerFrame(8000, 1));
inline constexpr FrameRate kFrameRate_Audio11025 = FrameRate::Create(detail::TicksPerFrame(11025, 1));
inline constexpr FrameRate kFrameRate_Audio16000 = FrameRate::Create(detail::TicksPerFrame(16000, 1));
inline constexpr FrameRate kFrameRate_Audio22050 = FrameRate::Create(detail::TicksPerFrame(22050, 1));
inline constexpr FrameRate kFrameRate_Audio32000 = FrameRate::Create(detail::TicksPerFrame(32000, 1));
inline constexpr FrameRate kFrameRate_Audio44100 = FrameRate::Create(detail::TicksPerFrame(44100, 1));
inline constexpr FrameRate kFrameRate_Audio48000 = FrameRate::Create(detail::TicksPerFrame(48000, 1));
inline constexpr FrameRate kFrameRate_Audio88200 = FrameRate::Create(detail::TicksPerFrame(88200, 1));
inline constexpr FrameRate kFrameRate_Audio96000 = FrameRate::Create(detail::TicksPerFrame(96000, 1));
inline constexpr FrameRate kFrameRate_Audio176400 = FrameRate::Create(detail::TicksPerFrame(176400, 1));
inline constexpr FrameRate kFrameRate_Audio192000 = FrameRate::Create(detail::TicksPerFrame(192000, 1));

static_assert(kTicksPerSecond % 192000 == 0 && kTicksPerSecond % 176400 == 0 && kTicksPerSecond % 11025 == 0);
static_assert(kTicksPerSecond * 1001 % 60000 == 0 && kTicksPerSecond * 1001 % 24000 == 0);

} // namespace qelmediatypes
