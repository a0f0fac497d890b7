// The importer's audio helpers: the eleven sample conversions to float and
// the audio length of a segment whose own file is video.
#pragma once

#include <cstddef>
#include <cstdint>

namespace P2In {

// Converts `count` samples of the sample-type code (1 signed 8-bit, 2
// unsigned 8-bit, 3/4/5 signed 16/24/32-bit little-endian, 6 32-bit float,
// 7 64-bit float, 8/9/10 signed 16/24/32-bit big-endian, 11 32-bit float
// big-endian) into floats; false for another code.
bool ConvertSamples(int code, const uint8_t* in, size_t count, float* out);
// Bytes per sample of a code (0 for another code).
size_t SampleBytes(int code);

// The sample frames of a video segment's audio: its frames at the edit rate
// times the sample rate, (denominator x frames x rate) / numerator in 64-bit
// integers, truncated once (0 for a zero numerator).
uint64_t SegmentAudioLimit(uint32_t rateNumerator, uint32_t rateDenominator, uint64_t frames, uint32_t sampleRate);

} // namespace P2In
