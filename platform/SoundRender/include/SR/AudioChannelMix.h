// Channel mix functions: fold a buffer of one channel layout into a buffer
// of another. The rules are written out in this library's README.
#pragma once

#include <cstdint>

#include "SR/AudioBuffer.h"

namespace SR {

class AudioChannelMix {
public:
    // Mixes the source's channels into the destination, overwriting it, over
    // the smaller of the two frame counts. A channel that one of the buffers
    // lacks counts as silence (source) or is skipped (destination).
    using MixFunction = void (*)(const AudioBuffer& inSource, AudioBuffer& ioDestination);

    // The function for a source of inSourceChannels into a destination of
    // inDestinationChannels; never null.
    static MixFunction GetMixFunctionByChannels(uint32_t inSourceChannels, uint32_t inDestinationChannels);
};

// Channel order of 5.1 buffers: left, right, left surround, right surround,
// centre, low-frequency effects.
namespace Channel51 {
inline constexpr uint32_t kLeft = 0, kRight = 1, kLeftSurround = 2, kRightSurround = 3, kCenter = 4, kLFE = 5;
}

} // namespace SR
