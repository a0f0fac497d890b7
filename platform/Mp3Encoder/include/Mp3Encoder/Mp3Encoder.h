// The MP3 encoder the MP3 exporter drives: four operations over an MPEG
// audio layer III encoder (constant bit rate, no ID3 tag). The stream's
// first frame is an information tag frame (encoder delay and padding, so
// gapless decoders return exactly the input's samples): the encoder emits
// a placeholder, and once the stream is flushed TagFrame gives the frame
// that replaces it at the stream's start.
#pragma once

#include <cstdint>

namespace mp3 {

struct Encoder;

inline constexpr int32_t kOk = 0;
inline constexpr int32_t kErrBadParameter = -1;
inline constexpr int32_t kErrEncoder = -2;

// Opens an encoder for `rate` Hz, `bitRate` bits per second, 1 or 2
// channels, quality 0 (fast) or 1 (high); mode must be 0.
int32_t Open(Encoder** outEncoder, int32_t rate, int32_t bitRate, int32_t channels, int32_t quality, int32_t mode);
// The block size in interleaved float samples (all channels) one encode
// call takes: one frame's worth. On failure the encoder is released.
int32_t Prepare(Encoder* encoder, int32_t* outBlockSize);
// Consumes *samplesLeft interleaved floats (at most one block; *samplesLeft
// becomes what was not consumed) and answers the samples wanted next. With
// no input it flushes what it holds once, then produces nothing.
int32_t Encode(Encoder* encoder, const float* input, int32_t* samplesLeft, int32_t* nextRequest, int32_t capacity,
               uint8_t* output, int32_t* outBytes);
void Close(Encoder* encoder);
// After the flush: the final tag frame, to be written over the stream's
// first frame (as many bytes as that frame has).
int32_t TagFrame(Encoder* encoder, uint8_t* output, int32_t capacity, int32_t* outBytes);

// What is written: the output rate in Hz and the bit rate in kbps (after
// Prepare).
int32_t GetOutputFormat(const Encoder* encoder, int32_t* outRate, int32_t* outKbps);
// The layer III bit rate the encoder uses for an asked one (kbps).
int32_t NearestBitRate(int32_t kbps);

} // namespace mp3
