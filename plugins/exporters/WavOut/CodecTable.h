// WavOut's table of the audio compressors found at start-up, and the parsing
// of the configurable exclusion list.
#pragma once

#include <cstdint>
#include <vector>

#include "Memory/Memory.h"

namespace wavout {

inline constexpr int32_t kMaxCodecs = 32;
inline constexpr int32_t kMaxRates = 16;
inline constexpr int32_t kMonoFlag = 4;
inline constexpr int32_t kStereoFlag = 8;

struct CapabilityRecord {
    int32_t rateCount;
    int32_t rates[kMaxRates];
    int32_t channelFlags[kMaxRates];
};

// Little-endian integers, in this order.
struct CodecTable {
    int32_t count;
    int32_t formatTags[kMaxCodecs];
    int32_t driverIds[kMaxCodecs];
    char16_t names[kMaxCodecs][256];
    CapabilityRecord capabilities[kMaxCodecs];
};

// The tags in a comma-separated decimal list: each item is read as atoi
// reads it (0 never matches), the rest up to the next comma ignored, then
// any run of commas and any spaces skipped.
std::vector<int32_t> ParseExclusionList(const char* text);

// Builds the process-wide table (in a cleared memory handle); false when
// the handle cannot be had.
bool BuildCodecTable();
void DisposeCodecTable();
// A copy of the process-wide table (empty when none was built).
CodecTable CopyCodecTable();

} // namespace wavout
