// The MP3 decoder the FLV importer drives: open, initialise with the first
// bytes of a stream, read the stream's format, decode into interleaved
// 32-bit floats, close.
#pragma once

#include <cstdint>

namespace mp3 {

struct Decoder;

inline constexpr int32_t kDecOk = 0;
inline constexpr int32_t kDecBadParameter = 1;
inline constexpr int32_t kDecRefused = 2;
inline constexpr int32_t kDecNeedMore = 4;
// A decode that used all its input: success, more input wanted.
inline constexpr int32_t kDecInputUsed = 12;

int32_t OpenDecoder(Decoder** outDecoder);
// Looks at the first `count` bytes of the stream: 0 once its format is
// known, 4 when more bytes are needed, 2 for data the decoder refuses. The
// bytes only tell the format; decoding starts from what Decode is given.
int32_t InitDecoder(Decoder* decoder, const uint8_t* bytes, int32_t count);
// Channel count and sample rate of the stream (after a successful init).
int32_t GetStreamInfo(const Decoder* decoder, int32_t* outChannels, int32_t* outRate);
// Takes all `pending` input bytes (*outConsumed = pending) and writes up to
// `capacity` interleaved float samples (*outProduced). Samples beyond the
// capacity stay for the next call. 0: the capacity was filled; 12: the input
// is used up; any other value is a decode error.
int32_t Decode(Decoder* decoder, const uint8_t* input, int32_t pending, int32_t* outConsumed, float* output,
               int32_t capacity, int32_t* outProduced);
void CloseDecoder(Decoder* decoder);

} // namespace mp3
