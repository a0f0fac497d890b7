// Byte-exact conversions between every driver sample format and float, in
// both directions, full scale included.
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "SampleConvert.h"

namespace soundkit_test {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes the low `width` bytes of each value, lowest first. Negative values keep their
// two's-complement form: -8388608 in three bytes becomes 00 00 80. The caller must pick a width
// that holds the value, since higher bytes are dropped.
Bytes LE(std::initializer_list<int64_t> values, int width)
{
    Bytes b;
    for (int64_t v : values)
        for (int i = 0; i < width; ++i)
            b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    return b;
}

// Copies the floats as they lie in memory, so the result matches the LSB formats only on a
// little-endian host.
Bytes Floats(std::initializer_list<float> values)
{
    Bytes b(values.size() * 4);
    std::memcpy(b.data(), std::data(values), b.size());
    return b;
}

Bytes Doubles(std::initializer_list<double> values)
{
    Bytes b(values.size() * 8);
    std::memcpy(b.data(), std::data(values), b.size());
    return b;
}

// Used in both directions: one side is the input and the other the expected result. Both must
// describe the same number of samples, as the counts come from `floats` and the output size from
// `driverBytes`.
struct Case {
    const char* name;
    ASIOSampleType type;
    std::vector<float> floats; // what the host plays
    Bytes driverBytes;         // what the driver receives
};

// Output: float samples to the driver's bytes.
TEST(SampleConvert, OutputEveryType)
{
    // Not exact in binary, so it shows that the 64-bit format receives the float widened to double
    // and not a more precise third.
    const float third = 1.0f / 3.0f;
    // Full scale is uneven: -1.0 becomes -32768, but 1.0 would be 32768 and is held at 32767.
    // Values beyond full scale stop at the same ends, as 2.0 and -3.0 show. 0.000015 times 32768
    // is about 0.49 and gives 0.
    const Case cases[] = {
        {"Int16", ASIOSTInt16LSB, {0.0f, 0.5f, -1.0f, 1.0f, -0.5f}, LE({0, 16384, -32768, 32767, -16384}, 2)},
        {"Int24", ASIOSTInt24LSB, {0.0f, -1.0f, 1.0f, 0.5f, 2.0f}, LE({0, -8388608, 8388607, 4194304, 8388607}, 3)},
        {"Int32", ASIOSTInt32LSB, {0.0f, -1.0f, 0.5f, 1.0f}, LE({0, -2147483648LL, 1073741824, 2147483647}, 4)},
        {"Float32", ASIOSTFloat32LSB, {0.25f, -third}, Floats({0.25f, -third})},
        {"Float64", ASIOSTFloat64LSB, {0.25f, -third}, Doubles({0.25, double(-third)})},
        {"Int32LSB16",
         ASIOSTInt32LSB16,
         {0.0f, 1.0f, -1.0f, 0.5f, -3.0f, 0.000015f},
         LE({0, 32767, -32768, 16384, -32768, 0}, 4)},
        {"Int32LSB18", ASIOSTInt32LSB18, {1.0f, -1.0f, 0.5f}, LE({131071, -131072, 65536}, 4)},
        {"Int32LSB20", ASIOSTInt32LSB20, {1.0f, -1.0f, 0.25f}, LE({524287, -524288, 131072}, 4)},
        {"Int32LSB24", ASIOSTInt32LSB24, {1.0f, -1.0f, -0.5f}, LE({8388607, -8388608, -4194304}, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A copy, so the case's own floats stay as they are whatever the converter does with its
        // input array.
        std::vector<float> scratch = c.floats;
        Bytes out(c.driverBytes.size() + 4, 0xAB);
        ASSERT_TRUE(Zq::ConvertFromFloat(c.type, scratch.data(), out.data(), uint32_t(scratch.size())));
        EXPECT_EQ(Bytes(out.begin(), out.begin() + long(c.driverBytes.size())), c.driverBytes);
        // Nothing past the samples is touched.
        EXPECT_EQ(out[c.driverBytes.size()], 0xAB);
    }
}

// Input: the driver's bytes to float.
TEST(SampleConvert, InputEveryType)
{
    // Integers are divided by the full negative scale, so the largest 16-bit value gives
    // 32767/32768 and not 1.0. For 32 bits the quotient is too close to 1 for a float and rounds
    // to 1.0.
    const Case cases[] = {
        {"Int16", ASIOSTInt16LSB, {0.0f, 0.5f, -1.0f, 32767.0f / 32768.0f}, LE({0, 16384, -32768, 32767}, 2)},
        {"Int24",
         ASIOSTInt24LSB,
         {-1.0f, float(8388607.0 / 8388608.0), 0.5f},
         Bytes{0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x40}},
        {"Int32",
         ASIOSTInt32LSB,
         {-1.0f, 0.5f, float(2147483647.0 / 2147483648.0)},
         LE({-2147483648LL, 1073741824, 2147483647}, 4)},
        {"Float32", ASIOSTFloat32LSB, {0.25f, -2.5f}, Floats({0.25f, -2.5f})},
        {"Float64", ASIOSTFloat64LSB, {0.25f, float(1.0 / 3.0)}, Doubles({0.25, 1.0 / 3.0})},
        {"Int32LSB16", ASIOSTInt32LSB16, {0.5f, -1.0f}, LE({16384, -32768}, 4)},
        {"Int32LSB18", ASIOSTInt32LSB18, {0.5f, -1.0f}, LE({65536, -131072}, 4)},
        {"Int32LSB20", ASIOSTInt32LSB20, {0.5f, -1.0f}, LE({262144, -524288}, 4)},
        {"Int32LSB24", ASIOSTInt32LSB24, {0.5f, -1.0f}, LE({4194304, -8388608}, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The extra element holds 9.0 and shows whether the converter writes past its count.
        std::vector<float> out(c.floats.size() + 1, 9.0f);
        ASSERT_TRUE(Zq::ConvertToFloat(c.type, c.driverBytes.data(), out.data(), uint32_t(c.floats.size())));
        for (size_t i = 0; i < c.floats.size(); ++i)
            EXPECT_EQ(out[i], c.floats[i]) << i;
        EXPECT_EQ(out.back(), 9.0f);
    }
}

// Unknown formats write nothing; byte widths silence whole buffers.
TEST(SampleConvert, UnknownTypesAndWidths)
{
    float f[2] = {0.5f, 0.5f};
    uint8_t bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_FALSE(Zq::ConvertFromFloat(21, f, bytes, 2));
    EXPECT_FALSE(Zq::ConvertToFloat(-1, bytes, f, 2));
    EXPECT_EQ(bytes[0], 1);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(Zq::SampleTypeByteWidth(ASIOSTInt16LSB), 2u);
    EXPECT_EQ(Zq::SampleTypeByteWidth(ASIOSTInt24LSB), 3u);
    EXPECT_EQ(Zq::SampleTypeByteWidth(ASIOSTFloat64LSB), 8u);
    // The 20 bits sit in a four-byte container, so the width is that of the container. An unknown
    // type also counts as four bytes.
    EXPECT_EQ(Zq::SampleTypeByteWidth(ASIOSTInt32LSB20), 4u);
    EXPECT_EQ(Zq::SampleTypeByteWidth(99), 4u);
}

// A long block of 24-bit output (past the converter's stack block) keeps
// every sample.
TEST(SampleConvert, LongInt24Block)
{
    std::vector<float> in(1000);
    // Runs from -1.0 to 0.998. It stops short of 1.0, which would be clipped.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = float(int(i) - 500) / 500.0f;
    std::vector<float> scratch = in;
    std::vector<uint8_t> out(3000);
    ASSERT_TRUE(Zq::ConvertFromFloat(ASIOSTInt24LSB, scratch.data(), out.data(), 1000));
    std::vector<float> back(1000);
    ASSERT_TRUE(Zq::ConvertToFloat(ASIOSTInt24LSB, out.data(), back.data(), 1000));
    // The tolerance is one 24-bit step, enough for the rounding on the way out but not for a lost
    // or shifted sample, as neighbours differ by 0.002.
    for (size_t i = 0; i < in.size(); ++i)
        EXPECT_NEAR(back[i], in[i], 1.0 / 8388608.0) << i;
}

} // namespace
} // namespace soundkit_test
