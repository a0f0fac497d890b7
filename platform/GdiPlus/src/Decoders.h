// The picture decoders behind Image: bytes in, 8-bit BGRA pictures out
// (top row first). Every size and offset read from the file is checked
// against the bytes there are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "GdiPlus/GdiPlus.h"

namespace Gdiplus::detail {

// Larger pictures are refused as out of memory, as the library does when
// it cannot hold them.
inline constexpr uint64_t kMaxPictureBytes = uint64_t(256) << 20;
inline constexpr uint64_t kMaxFramesBytes = uint64_t(512) << 20;

struct Picture {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgra; // width * height * 4, top row first
};

struct Decoded {
    int32_t width = 0, height = 0;
    std::vector<Picture> frames;  // GIF frames composed on the logical screen
    std::vector<uint32_t> delays; // GIF only: hundredths of a second per frame
    bool isGif = false;
    uint16_t orientation = 0; // property 274 when not 0
    bool testImage = false;   // pixels made on demand
};

// Allocates a picture, or OutOfMemory when it is too large.
Status AllocatePicture(Picture& p, int64_t width, int64_t height);

Status DecodeBmpFile(const uint8_t* data, size_t size, Decoded& out);
// A device-independent bitmap: its header at `dib` (`size` bytes to the end
// of what may be read). With `bits` null the pixels follow the header and
// palette. An icon's bitmap has twice its height and an AND mask after the
// pixels, which becomes the alpha unless 32-bit pixels carry alpha.
Status DecodeDib(const uint8_t* dib, size_t size, const uint8_t* bits, size_t bitsSize, bool icon, Picture& out);
Status DecodeIco(const uint8_t* data, size_t size, Decoded& out);
Status DecodePng(const uint8_t* data, size_t size, Picture& out);
Status DecodeGif(const uint8_t* data, size_t size, Decoded& out);
Status DecodeTestImage(const uint8_t* data, size_t size, Decoded& out);
void MakeTestPicture(int32_t width, int32_t height, Picture& out);

// By content: GIF, BMP, ICO/CUR or the test image.
Status DecodeAny(const uint8_t* data, size_t size, Decoded& out);

inline uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

} // namespace Gdiplus::detail
