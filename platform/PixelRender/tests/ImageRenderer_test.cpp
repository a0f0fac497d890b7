// The image renderer's row copies: 8- and 16-bit rows with padding that
// must stay untouched.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "PixelRender/ImageRenderer.h"

namespace {

// The code handed to the renderer, the bytes in one four-channel pixel, and the alpha sample that
// means opaque. For the 8-byte formats opaque is 32768, not 65535.
struct Format {
    int32_t code;
    int bytes;
    uint32_t full;
};

// Takes the size of the whole pixel, not of the sample: 4 means 8-bit samples, anything else
// 16-bit. The 16-bit read goes through memcpy because the odd row padding puts some samples on odd
// addresses.
uint32_t Sample(const std::vector<uint8_t>& buffer, size_t offset, int bytes)
{
    if (bytes == 4)
        return buffer[offset];
    uint16_t v;
    std::memcpy(&v, &buffer[offset], 2);
    return v;
}

TEST(ImageRenderer, CopyAndSetAlphaKeepsColourAndPadding)
{
    for (const Format f : {Format{4, 4, 255}, Format{132, 8, 32768}}) {
        SCOPED_TRACE(f.code);
        // Source and destination padding differ, so using one stride for both rows would show: 17
        // and 19 bytes for the 4-byte format, 29 and 31 for the 8-byte one.
        const int64_t w = 3, h = 2, srcRow = w * f.bytes + 5, dstRow = w * f.bytes + 7;
        std::vector<uint8_t> src(size_t(srcRow * h)), dst(size_t(dstRow * h), 0xEE);
        for (size_t i = 0; i < src.size(); ++i)
            src[i] = uint8_t(i * 3 + 1);
        for (float alpha : {0.0f, 0.5f, 1.0f}) {
            ASSERT_EQ(IR_CopyAndSetAlpha(src.data(), srcRow, dst.data(), dstRow, f.code, w, h, alpha), 0);
            // Half alpha is 127.5 in 8 bits, which lround takes up to 128; in 16 bits it is
            // exactly 16384.
            const uint32_t want = uint32_t(std::lround(alpha * f.full));
            const int sample = f.bytes / 4;
            for (int64_t y = 0; y < h; ++y) {
                for (int64_t x = 0; x < w; ++x) {
                    const size_t d = size_t(y * dstRow + x * f.bytes), s = size_t(y * srcRow + x * f.bytes);
                    EXPECT_EQ(std::memcmp(&dst[d], &src[s], size_t(3 * sample)), 0);
                    EXPECT_EQ(Sample(dst, d + 3 * sample, f.bytes), want);
                }
                for (int64_t p = w * f.bytes; p < dstRow; ++p)
                    EXPECT_EQ(dst[size_t(y * dstRow + p)], 0xEE) << "padding";
            }
        }
        // In place: colour kept, alpha set.
        std::vector<uint8_t> same = src;
        ASSERT_EQ(IR_CopyAndSetAlpha(same.data(), srcRow, same.data(), srcRow, f.code, w, h, 0.0f), 0);
        EXPECT_EQ(same[0], src[0]);
        EXPECT_EQ(Sample(same, size_t(3 * (f.bytes / 4)), f.bytes), 0u);
    }
}

TEST(ImageRenderer, FillWithOpaqueBlack)
{
    for (const Format f : {Format{4, 4, 255}, Format{-7, 8, 32768}, Format{132, 8, 32768}}) {
        SCOPED_TRACE(f.code);
        const int64_t w = 2, h = 3, row = w * f.bytes + 4;
        std::vector<uint8_t> dst(size_t(row * h), 0x77);
        ASSERT_EQ(IR_FillWithOpaqueBlack(dst.data(), row, w, h, f.code), 0);
        const int sample = f.bytes / 4;
        for (int64_t y = 0; y < h; ++y) {
            for (int64_t x = 0; x < w; ++x) {
                const size_t d = size_t(y * row + x * f.bytes);
                for (int c = 0; c < 3; ++c)
                    EXPECT_EQ(Sample(dst, d + c * sample, f.bytes), 0u);
                EXPECT_EQ(Sample(dst, d + 3 * sample, f.bytes), f.full);
            }
            for (int64_t p = w * f.bytes; p < row; ++p)
                EXPECT_EQ(dst[size_t(y * row + p)], 0x77) << "padding";
        }
    }
}

TEST(ImageRenderer, RefusesUnknownFormatsAndShortRows)
{
    std::vector<uint8_t> dst(64, 0x11);
    // A 16-byte row does hold four 4-byte pixels, so only the unknown code 5 can cause this
    // refusal. The next call is one byte short, and the last needs 32 bytes for four 8-byte
    // pixels.
    EXPECT_EQ(IR_FillWithOpaqueBlack(dst.data(), 16, 4, 1, 5), -1);
    EXPECT_EQ(IR_FillWithOpaqueBlack(dst.data(), 15, 4, 1, 4), -1);
    EXPECT_EQ(IR_CopyAndSetAlpha(dst.data(), 16, dst.data(), 16, 132, 4, 1, 1.0f), -1);
    // A refused call must leave the destination as it was.
    EXPECT_EQ(dst, std::vector<uint8_t>(64, 0x11));
}

TEST(ImageRenderer, CopyMemoryHandlesOverlap)
{
    std::vector<uint8_t> b = {1, 2, 3, 4, 5, 6};
    // The destination starts one byte into the source, so a plain forward byte copy would smear
    // the first value and give 1, 1, 1, 1, 1, 6.
    IR_CopyMemory(b.data() + 1, b.data(), 4);
    EXPECT_EQ(b, (std::vector<uint8_t>{1, 1, 2, 3, 4, 6}));
}

} // namespace
