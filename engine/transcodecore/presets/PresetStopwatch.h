// The timing of preset caching and searches: two monotonic readings, a
// fine one and a millisecond one; the fine figure unless the two differ by
// more than half a second, never negative.
#pragma once

#include <chrono>
#include <sstream>
#include <string>

namespace TranscodeCore::detail {

class PresetStopwatch {
public:
    using Fine = std::chrono::steady_clock;

    void Start()
    {
        mFineStart = Fine::now();
        mTickStart = Ticks();
    }
    void Stop()
    {
        mFineStop = Fine::now();
        mTickStop = Ticks();
    }
    double Seconds() const
    {
        const double fine = std::chrono::duration<double>(mFineStop - mFineStart).count();
        const double ticks = double(mTickStop - mTickStart) / 1000.0;
        double seconds = fine;
        if (fine - ticks > 0.5 || ticks - fine > 0.5)
            seconds = ticks;
        return seconds < 0 ? 0 : seconds;
    }
    // The stream's default form: six significant digits.
    std::string SecondsText() const
    {
        std::ostringstream out;
        out << Seconds();
        return out.str();
    }

private:
    static int64_t Ticks()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Fine::now().time_since_epoch()).count();
    }
    Fine::time_point mFineStart{}, mFineStop{};
    int64_t mTickStart = 0, mTickStop = 0;
};

} // namespace TranscodeCore::detail
