// The test image face and the choice of decoder by content.
#include <cstring>
#include <fstream>

#include "Decoders.h"

namespace Gdiplus {

namespace {
// Exactly 16 characters with no terminating zero, so it must be compared and copied by length,
// never as a string.
constexpr char kTestMagic[16] = {'Q', 'V', 'T', '-', 'T', 'E', 'S', 'T', '-', 'I', 'M', 'A', 'G', 'E', '\r', '\n'};
// Magic, 32-bit width and height, 16-bit orientation: 26 bytes.
constexpr size_t kTestImageBytes = 16 + 4 + 4 + 2;
} // namespace

namespace detail {

// Fills in only sizes, orientation and the testImage mark; no frame is added, since the file
// carries no pixels.
Status DecodeTestImage(const uint8_t* data, size_t size, Decoded& out)
{
    if (size < kTestImageBytes || std::memcmp(data, kTestMagic, 16) != 0)
        return InvalidParameter;
    const uint32_t w = Le32(data + 16), h = Le32(data + 20);
    const uint16_t orientation = Le16(data + 24);
    // Zero sizes pass. The bound also keeps the casts to int32_t lossless.
    if (w > 65535 || h > 65535)
        return InvalidParameter;
    out.width = int32_t(w);
    out.height = int32_t(h);
    out.orientation = orientation;
    out.testImage = true;
    return Ok;
}

// Paints a gradient that makes positions recognisable: blue grows with x, green with y. At width 3
// the blues are 0, 127 and 255.
void MakeTestPicture(int32_t width, int32_t height, Picture& out)
{
    if (AllocatePicture(out, width, height) != Ok)
        return;
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* p = &out.bgra[(size_t(y) * width + x) * 4];
            // A single column would divide by zero, so it gets 0.
            p[0] = uint8_t(width > 1 ? x * 255 / (width - 1) : 0);
            p[1] = uint8_t(height > 1 ? y * 255 / (height - 1) : 0);
            p[2] = 0x40;
            p[3] = 255;
        }
}

// The leading bytes differ between the formats, so at most one branch can match. The chosen
// decoder's status is final: a damaged GIF is not offered to the others.
Status DecodeAny(const uint8_t* data, size_t size, Decoded& out)
{
    if (size >= 6 && std::memcmp(data, "GIF8", 4) == 0)
        return DecodeGif(data, size, out);
    if (size >= 2 && data[0] == 'B' && data[1] == 'M')
        return DecodeBmpFile(data, size, out);
    if (size >= 6 && Le16(data) == 0 && (Le16(data + 2) == 1 || Le16(data + 2) == 2))
        return DecodeIco(data, size, out);
    if (size >= 16 && std::memcmp(data, kTestMagic, 16) == 0)
        return DecodeTestImage(data, size, out);
    return UnknownImageFormat;
}

} // namespace detail

namespace Testing {

bool WriteTestImage(const std::string& path, uint32_t width, uint32_t height, uint16_t orientation)
{
    uint8_t b[kTestImageBytes];
    std::memcpy(b, kTestMagic, 16);
    for (int i = 0; i < 4; ++i) {
        // Bytes are written lowest first whatever the host's order, matching Le32 in
        // DecodeTestImage: width 258 becomes 2, 1, 0, 0.
        b[16 + i] = uint8_t(width >> (8 * i));
        b[20 + i] = uint8_t(height >> (8 * i));
    }
    b[24] = uint8_t(orientation);
    b[25] = uint8_t(orientation >> 8);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(b), sizeof b);
    // A path that could not be opened ends up here as false, because writing to a failed stream
    // leaves it failed.
    return bool(f);
}

} // namespace Testing

} // namespace Gdiplus
