// The coders live in a module of their own beside the library, opened at
// the first stream: libavcodec and the codec libraries it brings in cost
// every process that loads them tens of milliseconds, and most processes
// that list the drivers never open a stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "AudioCompression/AudioCompression.h"

extern "C" {

struct AcmCodecSetup {
    int32_t encode;
    AcmWaveFormat coded;      // the coded side's head
    const uint8_t* extra;     // the coded format's cbSize bytes after the head
    uint32_t samplesPerBlock; // ADPCM: per channel; the encoder must code blocks of this size
};

// A coder for the setup in *out; an Acm result (kAcmErrNoDriver: no coder
// for the tag, kAcmErrNotPossible: the coder refuses the format).
using AcmCodecOpenFunc = int32_t (*)(const AcmCodecSetup* setup, void** out);
using AcmCodecCloseFunc = void (*)(void* coder);
// One block of interleaved samples ('count' a channel, padded with silence
// to 'frameSamples'), coded bytes appended to 'output'.
using AcmCodecEncodeFunc = bool (*)(void* coder, const int16_t* samples, uint32_t count, uint32_t frameSamples,
                                    std::vector<uint8_t>* output);
// One block of coded bytes, interleaved 16-bit little-endian samples
// appended to 'output'.
using AcmCodecDecodeFunc = bool (*)(void* coder, const uint8_t* bytes, uint32_t count, std::vector<uint8_t>* output);
}

namespace acm::codec {

inline constexpr const char* kModuleFileName = "libAudioCompressionCodec.so";

struct Entries {
    AcmCodecOpenFunc open = nullptr;
    AcmCodecCloseFunc close = nullptr;
    AcmCodecEncodeFunc encode = nullptr;
    AcmCodecDecodeFunc decode = nullptr;
};

// Opens the module at 'path' and finds its entries; false with the reason,
// naming the module, in 'error'.
bool OpenModule(const std::string& path, Entries& out, std::string& error);

// The module beside this library, opened once; null (with the reason
// written to standard error once) when it cannot be.
const Entries* Module();

} // namespace acm::codec
