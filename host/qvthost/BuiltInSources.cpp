/*
 * Writes a test tone and a colour-bar picture as complete file images in memory, a WAV and an
 * uncompressed TIFF. Both go through the same two helpers, which put the low byte first, as RIFF
 * and the TIFF's II mark demand. Header sizes and offsets are computed up front, so they and the
 * order of the appends must change together.
 */
#include "BuiltInSources.h"

#include <cmath>

namespace qvthost {

namespace {

void Put16(std::string& b, uint16_t v)
{
    b.push_back(char(v & 0xFF));
    b.push_back(char(v >> 8));
}
void Put32(std::string& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(char((v >> (8 * i)) & 0xFF));
}

} // namespace

std::string MakeToneWav(double seconds, uint32_t rate, uint32_t channels, double level)
{
    const uint32_t frames = uint32_t(seconds * rate);
    const uint32_t dataBytes = frames * channels * 2;
    std::string b = "RIFF";
    // The size counts what follows this field, 36 header bytes and the samples: two seconds of
    // mono at 44100 give 176400 data bytes and 176436 here.
    Put32(b, 36 + dataBytes);
    b += "WAVEfmt ";
    Put32(b, 16);
    Put16(b, 1); // PCM
    Put16(b, uint16_t(channels));
    Put32(b, rate);
    Put32(b, rate * channels * 2);
    Put16(b, uint16_t(channels * 2));
    Put16(b, 16);
    b += "data";
    Put32(b, dataBytes);
    for (uint32_t i = 0; i < frames; ++i) {
        const auto sample = int16_t(std::lround(32767.0 * level * std::sin(2.0 * M_PI * 1000.0 * double(i) / rate)));
        for (uint32_t c = 0; c < channels; ++c)
            Put16(b, uint16_t(sample));
    }
    return b;
}

std::string MakeBarsTiff(int width, int height)
{
    static const uint8_t kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                        {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
    std::string pixels;
    pixels.reserve(size_t(width) * size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Integer division picks the bar: at width 720, column 89 gives 0 and column 90 gives
            // 1.
            const uint8_t* c = kBars[x * 8 / width];
            pixels.append({char(c[0]), char(c[1]), char(c[2])});
        }
    // The directory starts behind the 8-byte header; its ten entries put the bit depths at 134 and
    // the pixels at 140, so a new entry must raise the count.
    const uint32_t entries = 10, ifd = 8, bits = ifd + 2 + entries * 12 + 4, data = bits + 6;
    std::string b = "II";
    Put16(b, 42);
    Put32(b, ifd);
    Put16(b, uint16_t(entries));
    auto entry = [&b](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
        Put16(b, tag);
        Put16(b, type);
        Put32(b, count);
        // A lone 16-bit value fills the first half of the four-byte field; three of them do not
        // fit, so that entry holds their offset.
        if (type == 3 && count == 1) {
            Put16(b, uint16_t(value));
            Put16(b, 0);
        } else {
            Put32(b, value);
        }
    };
    entry(256, 4, 1, uint32_t(width));         // ImageWidth
    entry(257, 4, 1, uint32_t(height));        // ImageLength
    entry(258, 3, 3, bits);                    // BitsPerSample 8, 8, 8
    entry(259, 3, 1, 1);                       // no compression
    entry(262, 3, 1, 2);                       // RGB
    entry(273, 4, 1, data);                    // StripOffsets
    entry(277, 3, 1, 3);                       // SamplesPerPixel
    entry(278, 4, 1, uint32_t(height));        // RowsPerStrip
    entry(279, 4, 1, uint32_t(pixels.size())); // StripByteCounts
    entry(284, 3, 1, 1);                       // chunky
    Put32(b, 0);
    Put16(b, 8);
    Put16(b, 8);
    Put16(b, 8);
    b += pixels;
    return b;
}

} // namespace qvthost
