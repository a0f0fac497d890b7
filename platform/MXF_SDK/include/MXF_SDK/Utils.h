// Timecode values of the kit: a rounded base, a start counted in frames and
// a drop-frame flag, with the text form files and clip documents use.
#pragma once

#include <cstdint>
#include <string>

namespace MXF::SDK::Utils {

class TimeCode {
public:
    TimeCode() = default;
    TimeCode(uint16_t roundedBase, int64_t startFrames, bool dropFrame)
        : mBase(roundedBase), mStart(startFrames), mDrop(dropFrame)
    {
    }
    uint16_t roundedBase() const { return mBase; }
    int64_t start() const { return mStart; }
    bool dropFrame() const { return mDrop; }

    // "HH:MM:SS:FF". `withBase` appends "@<base>"; `markDropFrame` writes ";"
    // before the frames of a drop-frame timecode. Drop-frame counting
    // (two numbers per minute skipped but every tenth, four at base 60)
    // applies to bases 30 and 60.
    std::string toString(bool withBase, bool markDropFrame) const;

private:
    uint16_t mBase = 25;
    int64_t mStart = 0;
    bool mDrop = false;
};

} // namespace MXF::SDK::Utils
