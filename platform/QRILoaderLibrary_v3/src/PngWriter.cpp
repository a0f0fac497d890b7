/*
 * Builds a complete PNG file in memory from BGRA pixels, with zlib supplying both the compression
 * and the chunk checksums.
 */
#include "PngWriter.h"

#include <zlib.h>

#include <stdexcept>

namespace QRI {

namespace {
// PNG numbers are big-endian, so the high byte goes first: 800, or 0x320, becomes 00 00 03 20.
void Put32(std::string& out, uint32_t v)
{
    out += char(v >> 24);
    out += char(v >> 16);
    out += char(v >> 8);
    out += char(v);
}

// The length counts the data alone, but the checksum covers the four type letters as well, which
// is why both are joined in body first.
void Chunk(std::string& out, const char* type, const std::string& data)
{
    Put32(out, uint32_t(data.size()));
    std::string body(type, 4);
    body += data;
    out += body;
    Put32(out, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}
} // namespace

std::string EncodePng(int32_t width, int32_t height, const std::vector<uint8_t>& bgra)
{
    // Widening each factor before multiplying keeps the product out of 32-bit arithmetic. A 2 by 3
    // bitmap must bring exactly 24 bytes.
    if (width <= 0 || height <= 0 || bgra.size() != size_t(width) * size_t(height) * 4)
        throw std::invalid_argument("bitmap size does not match its pixels");
    std::string raw;
    raw.reserve(size_t(height) * (size_t(width) * 4 + 1));
    for (int32_t y = 0; y < height; ++y) {
        raw += char(0); // no filter
        const uint8_t* row = bgra.data() + size_t(y) * size_t(width) * 4;
        for (int32_t x = 0; x < width; ++x) {
            // Swaps blue and red, since PNG stores red first.
            raw += char(row[x * 4 + 2]);
            raw += char(row[x * 4 + 1]);
            raw += char(row[x * 4 + 0]);
            raw += char(row[x * 4 + 3]);
        }
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::string packed(packedSize, '\0');
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize, reinterpret_cast<const Bytef*>(raw.data()),
                  uLong(raw.size()), 6) != Z_OK)
        throw std::runtime_error("compression failed");
    // The buffer was sized for the worst case; compress2 has put the real length in packedSize.
    packed.resize(packedSize);

    std::string out("\x89PNG\r\n\x1a\n", 8);
    std::string header;
    Put32(header, uint32_t(width));
    Put32(header, uint32_t(height));
    header += char(8); // bit depth
    header += char(6); // RGBA
    header += char(0);
    header += char(0);
    header += char(0);
    Chunk(out, "IHDR", header);
    Chunk(out, "IDAT", packed);
    Chunk(out, "IEND", "");
    return out;
}

} // namespace QRI
