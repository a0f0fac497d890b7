/*
 * Tests the GIF writer by reading its output back with a separate decoder. WriteGIF joins a
 * header, one encoded block per image and the trailer; Decode takes that apart again through
 * SubBlocks and DecodeLZW, and the tests compare the indices with the pixels that went in. The
 * rest checks refused calls, the conversion of 32-bit pixels to indices, and the offscreen
 * helpers.
 */
#include "AvUtils/GIF.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Owns the pixels that newOffscreen allocates and frees them at the end of its scope. It must not
// be copied, since both copies would free the same memory, so WriteGIF takes pointers.
struct Offscreen {
    explicit Offscreen(int w, int h)
    {
        const AvRect r{0, 0, w, h};
        // An ASSERT can't be used in a constructor because it returns a value-less failure from
        // the function, so a failed allocation is recorded but doesn't stop the test.
        EXPECT_EQ(newOffscreen(&o, &r), kAvNoError);
    }
    ~Offscreen() { std::free(o.pixels); }
    uint8_t& At(int x, int y) { return o.pixels[y * o.stride + x]; }
    AvOffscreen o{};
};

struct DecodedImage {
    int left = 0, top = 0, width = 0, height = 0, delay = 0, disposal = 0;
    Bytes indices;
};

struct DecodedGIF {
    int width = 0, height = 0;
    // Colours have red in the low byte, in the order the file stores them.
    std::vector<uint32_t> palette;
    std::vector<DecodedImage> images;
    int loopCount = -1; // -1: no looping extension
    bool trailer = false;
};

// An independent reader of the pieces written here (global table, graphic
// control extensions, images, trailer), with a plain LZW decoder.
Bytes DecodeLZW(int minCodeSize, const Bytes& data, size_t expected)
{
    // With 8-bit pixels, 256 clears the table, 257 ends the data and 258 is the first free code,
    // all read as 9 bits at first.
    const int clear = 1 << minCodeSize, end = clear + 1;
    int codeSize = minCodeSize + 1, next = clear + 2, previous = -1;
    std::vector<Bytes> table(4096);
    // Older strings stay in the table after a reset. The test against next keeps them from being
    // used before they are overwritten.
    auto reset = [&] {
        for (int i = 0; i < clear; ++i)
            table[i] = Bytes{uint8_t(i)};
        codeSize = minCodeSize + 1;
        next = clear + 2;
        previous = -1;
    };
    reset();
    Bytes out;
    size_t bitPos = 0;
    // Also ends the loop when the data runs out without an end code. The size check at the bottom
    // then shows what is lacking.
    while (bitPos + codeSize <= data.size() * 8) {
        int code = 0;
        // Codes are packed from the lowest bit up and may straddle bytes, so they are gathered one
        // bit at a time.
        for (int i = 0; i < codeSize; ++i, ++bitPos)
            code |= ((data[bitPos / 8] >> (bitPos % 8)) & 1) << i;
        if (code == clear) {
            reset();
            continue;
        }
        if (code == end)
            break;
        Bytes entry;
        if (code < next && !table[code].empty())
            entry = table[code];
        else if (code == next && previous >= 0) {
            // The encoder can use a code one step before the decoder has stored it. That string is
            // the previous one plus its own first byte: for a run of 17, the codes 17 and 258
            // decode to 17 and then 17 17.
            entry = table[previous];
            entry.push_back(table[previous][0]);
        } else {
            ADD_FAILURE() << "bad code " << code;
            return out;
        }
        out.insert(out.end(), entry.begin(), entry.end());
        // The first code after a reset has no predecessor and adds nothing. At 4096 entries the
        // table is full and stays as it is until the next clear code.
        if (previous >= 0 && next < 4096) {
            Bytes added = table[previous];
            added.push_back(entry[0]);
            table[next++] = added;
            // The width grows once the next free code no longer fits: at 512 it goes from 9 to 10
            // bits. It stops at 12.
            if (next == (1 << codeSize) && codeSize < 12)
                ++codeSize;
        }
        previous = code;
    }
    EXPECT_EQ(out.size(), expected);
    return out;
}

// Joins a chain of sub-blocks, each a length byte followed by that many bytes, up to the zero
// length that closes it. It leaves pos just after that zero, where the next block starts.
Bytes SubBlocks(const Bytes& gif, size_t& pos)
{
    Bytes data;
    while (pos < gif.size() && gif[pos] != 0) {
        const size_t n = gif[pos++];
        data.insert(data.end(), gif.begin() + long(pos), gif.begin() + long(pos + n));
        pos += n;
    }
    ++pos;
    return data;
}

DecodedGIF Decode(const Bytes& gif)
{
    DecodedGIF g;
    EXPECT_EQ(std::string(gif.begin(), gif.begin() + 6), "GIF89a");
    g.width = gif[6] | gif[7] << 8;
    g.height = gif[8] | gif[9] << 8;
    // The low three bits hold the table size as a power of two less one, so 7 means 256 colours.
    const int tableSize = 1 << ((gif[10] & 7) + 1);
    // The palette follows 6 bytes of signature and 7 of screen description.
    size_t pos = 13;
    for (int i = 0; i < tableSize; ++i, pos += 3)
        g.palette.push_back(gif[pos] | gif[pos + 1] << 8 | gif[pos + 2] << 16);
    // A graphic control extension comes before the image it applies to, so its values wait here
    // until that image is read.
    DecodedImage pending;
    while (pos < gif.size()) {
        const uint8_t kind = gif[pos++];
        if (kind == 0x3B) {
            g.trailer = true;
            break;
        }
        if (kind == 0x21) {
            const uint8_t label = gif[pos++];
            Bytes ext = SubBlocks(gif, pos);
            // The looping extension: an 11-byte identifier, then a 3-byte
            // sub-block of 1 and the 16-bit loop count.
            if (label == 0xFF && ext.size() == 14 && std::string(ext.begin(), ext.begin() + 11) == "NETSCAPE2.0" &&
                ext[11] == 1)
                g.loopCount = ext[12] | ext[13] << 8;
            if (label == 0xF9 && ext.size() == 4) {
                // Disposal takes bits 2 to 4 of the flags, so a flags byte of 4 gives 1.
                pending.disposal = (ext[0] >> 2) & 7;
                pending.delay = ext[1] | ext[2] << 8;
            }
            continue;
        }
        EXPECT_EQ(kind, 0x2C);
        DecodedImage image = pending;
        image.left = gif[pos] | gif[pos + 1] << 8;
        image.top = gif[pos + 2] | gif[pos + 3] << 8;
        image.width = gif[pos + 4] | gif[pos + 5] << 8;
        image.height = gif[pos + 6] | gif[pos + 7] << 8;
        // Skips the rectangle's 8 bytes and the flags byte, which isn't looked at, so the image is
        // taken to have no colour table of its own.
        pos += 9;
        const int minCodeSize = gif[pos++];
        image.indices = DecodeLZW(minCodeSize, SubBlocks(gif, pos), size_t(image.width) * size_t(image.height));
        g.images.push_back(image);
    }
    return g;
}

// Writes a header and the images the way the exporter sizes its blocks.
Bytes WriteGIF(int w, int h, const std::vector<std::pair<const Offscreen*, const AvRect*>>& images, int delay)
{
    Bytes gif(1024);
    uint8_t* cursor = gif.data();
    uint32_t colours[256];
    // Equal bytes make greys, which read the same whichever end red is at. Index 255 becomes
    // 0xFFFFFF.
    for (int i = 0; i < 256; ++i)
        colours[i] = uint32_t(i) * 0x010101u;
    EXPECT_EQ(AddGIFHeader(&cursor, gif.data() + gif.size(), w, h, 8, 0, 0, 0, colours, 256), kAvNoError);
    // The call moves the cursor past what it wrote, so the distance from the start is the header's
    // length.
    gif.resize(size_t(cursor - gif.data()));
    for (size_t i = 0; i < images.size(); ++i) {
        // A code has at most 12 bits and covers at least one pixel, so 1.5 bytes a pixel is the
        // most the codes need: 1800 bytes for 40 by 30, before the fixed extra.
        Bytes block(size_t(w) * size_t(h) * 3 / 2 + 2049);
        uint8_t* c = block.data();
        const AvOffscreen& o = images[i].first->o;
        EXPECT_EQ(EncodeGIF(&c, block.data() + block.size(), w, h, 8, 0, -1, 1, delay, 0, 0, images[i].second, o.pixels,
                            o.stride),
                  kAvNoError);
        uint32_t length = uint32_t(c - block.data());
        if (i + 1 == images.size()) {
            // The trailer goes right after the given length, and its one byte has to be counted
            // here by hand.
            EXPECT_EQ(AddGIF89aTrailer(block.data(), length), kAvNoError);
            ++length;
        }
        gif.insert(gif.end(), block.begin(), block.begin() + length);
    }
    return gif;
}

} // namespace

// A whole file reads back: the palette, each image's rectangle, delay and
// pixels, and the trailer.
TEST(GIF, FileRoundTrips)
{
    const int w = 40, h = 30;
    Offscreen first(w, h), second(w, h);
    // The pattern stays within 0 to 6, so the 200 and 201 set below are sure to differ from it.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            first.At(x, y) = second.At(x, y) = uint8_t((x / 4 + y / 3) % 7);
    second.At(12, 5) = 200;
    second.At(20, 9) = 201;
    AvRect diff{};
    ASSERT_EQ(SmallestDifferentRect(&second.o, &first.o, &diff), 1);
    EXPECT_EQ(diff.left, 12);
    EXPECT_EQ(diff.top, 5);
    // The right and bottom edges are exclusive: the last changed pixel is at x = 20 and y = 9.
    EXPECT_EQ(diff.right, 21);
    EXPECT_EQ(diff.bottom, 10);

    // The second image is written as just the changed rectangle, 9 by 5 pixels instead of 40 by
    // 30.
    const DecodedGIF g = Decode(WriteGIF(w, h, {{&first, nullptr}, {&second, &diff}}, 3));
    EXPECT_EQ(g.width, w);
    EXPECT_EQ(g.height, h);
    EXPECT_EQ(g.palette[255], 0xFFFFFFu);
    EXPECT_EQ(g.loopCount, 0) << "loops forever";
    ASSERT_EQ(g.images.size(), 2u);
    EXPECT_TRUE(g.trailer);
    EXPECT_EQ(g.images[0].delay, 3);
    EXPECT_EQ(g.images[0].disposal, 1);
    // Takes the pixels as one run, which holds only while the stride equals the width.
    EXPECT_EQ(g.images[0].indices, Bytes(first.o.pixels, first.o.pixels + w * h));
    const DecodedImage& patch = g.images[1];
    EXPECT_EQ(patch.left, 12);
    EXPECT_EQ(patch.top, 5);
    EXPECT_EQ(patch.width, 9);
    EXPECT_EQ(patch.height, 5);
    EXPECT_EQ(patch.indices.front(), 200);
    // The pixel at (20, 9) is at (8, 4) within the patch, index 4 * 9 + 8 = 44, the last of 45.
    EXPECT_EQ(patch.indices[4 * 9 + 8], 201);
}

// Noise drives the codes to 12 bits and through table resets; runs make long
// strings. Both decode exactly and fit the block size the exporter allots.
TEST(GIF, LZWStressPatterns)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 random(1234);
    struct Pattern {
        const char* name;
        int w, h;
        int kind;
    } patterns[] = {{"noise", 256, 256, 0}, {"flat", 300, 200, 1}, {"stripes", 1, 5000, 2}, {"single", 1, 1, 1}};
    // The shapes matter too: "stripes" is one pixel wide, so each row holds a single pixel, and
    // "single" is the smallest image there is.
    for (const Pattern& p : patterns) {
        Offscreen image(p.w, p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                image.At(x, y) = p.kind == 0 ? uint8_t(random()) : p.kind == 1 ? 17 : uint8_t(y % 3);
        const DecodedGIF g = Decode(WriteGIF(p.w, p.h, {{&image, nullptr}}, 0));
        ASSERT_EQ(g.images.size(), 1u) << p.name;
        EXPECT_EQ(g.images[0].indices, Bytes(image.o.pixels, image.o.pixels + p.w * p.h)) << p.name;
    }
}

// A block too small is refused whole: nothing written, the cursor unmoved.
TEST(GIF, BlockTooSmallIsRefused)
{
    Offscreen image(16, 16);
    // The fill value makes a stray write visible in the check of the first byte.
    Bytes block(20, 0xAB);
    uint8_t* cursor = block.data();
    EXPECT_EQ(EncodeGIF(&cursor, block.data() + block.size(), 16, 16, 8, 0, -1, 1, 4, 0, 0, nullptr, image.o.pixels,
                        image.o.stride),
              kAvErrNoRoom);
    EXPECT_EQ(cursor, block.data());
    EXPECT_EQ(block[0], 0xAB);
    uint32_t colours[2] = {};
    EXPECT_EQ(AddGIFHeader(&cursor, block.data() + block.size(), 16, 16, 8, 0, 0, 0, colours, 2), kAvErrNoRoom);
    // The rectangle lies wholly outside the 16 by 16 picture. The buffer is roomy this time, so
    // the refusal can't come from lack of space.
    const AvRect outside{20, 20, 30, 30};
    Bytes big(4096);
    cursor = big.data();
    EXPECT_EQ(EncodeGIF(&cursor, big.data() + big.size(), 16, 16, 8, 0, -1, 1, 4, 0, 0, &outside, image.o.pixels,
                        image.o.stride),
              kAvErrBadParameter);
}

// 32-bit pixels become indices through the inverse table; 1 reads the
// source from its last row up (host frames), 0 from its first row;
// transparent pixels take the transparent index.
TEST(GIF, CopyThroughInverseTable)
{
    std::vector<uint8_t> inverse(kAvInverseTableSize);
    // The table is indexed by 5 bits per colour with red on top, so a red of 8 gives 1, 16 gives
    // 2, 40 gives 5 and 248 gives 31.
    for (uint32_t i = 0; i < kAvInverseTableSize; ++i)
        inverse[i] = uint8_t(i >> 10); // the red level
    // Two rows of two pixels, B G R A.
    const uint8_t pixels[] = {0, 0, 8, 255, 0, 0, 16, 255, 0, 0, 248, 255, 0, 0, 40, 0};
    Offscreen out(2, 2);
    ASSERT_EQ(gifCopy(pixels, 8, &out.o, nullptr, 0, nullptr, 0, -1, inverse.data(), 0), kAvNoError);
    // With -1 there is no transparent index, so the last pixel is mapped by its colour to 5
    // although its alpha is 0.
    EXPECT_EQ(Bytes(out.o.pixels, out.o.pixels + 4), (Bytes{1, 2, 31, 5}));
    ASSERT_EQ(gifCopy(pixels, 8, &out.o, nullptr, 0, nullptr, 0, 9, inverse.data(), 1), kAvNoError);
    // The rows come out swapped, and the pixel with alpha 0 now takes index 9 in place of 5.
    EXPECT_EQ(Bytes(out.o.pixels, out.o.pixels + 4), (Bytes{31, 9, 1, 2}));
    EXPECT_EQ(gifCopy(pixels, 4, &out.o, nullptr, 0, nullptr, 0, -1, inverse.data(), 1), kAvErrBadParameter)
        << "stride shorter than a row";
    EXPECT_EQ(gifCopy(pixels, 8, &out.o, nullptr, 0, nullptr, 0, -1, nullptr, 1), kAvErrBadParameter);
}

// Offscreens: cleared, copied, compared.
TEST(GIF, OffscreenHelpers)
{
    Offscreen a(5, 4), b(5, 4);
    EXPECT_EQ(a.o.width, 5);
    EXPECT_EQ(a.o.height, 4);
    // The bottom right corner is the pixel a loop that stops one short would miss.
    a.At(4, 3) = 7;
    AvRect r{};
    EXPECT_EQ(SmallestDifferentRect(&a.o, &b.o, &r), 1);
    // A left edge of 4 also means the other pixels match, so two new offscreens must start out
    // alike.
    EXPECT_EQ(r.left, 4);
    EXPECT_EQ(r.bottom, 4);
    ASSERT_EQ(CopyOffscreens(&b.o, &a.o), kAvNoError);
    EXPECT_EQ(SmallestDifferentRect(&a.o, &b.o, &r), 0);
    compZeroPixels(&a.o);
    EXPECT_EQ(a.At(4, 3), 0);
    AvOffscreen bad{};
    const AvRect empty{0, 0, 0, 4};
    EXPECT_EQ(newOffscreen(&bad, &empty), kAvErrBadParameter);
    // A refused call leaves the pointer null, so there is nothing to free.
    EXPECT_EQ(bad.pixels, nullptr);
}
