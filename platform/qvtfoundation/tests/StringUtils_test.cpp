/*
 * Checks the string helpers: length, copy and comparison of wide strings, conversions between
 * UTF-8 and UTF-16, the hexadecimal byte coding and GUID generation. The conversion and coding
 * tests run both directions, so each side checks the other, and fixed expected values catch an
 * error that both sides would share. Malformed input gets its own cases, since the helpers must
 * give an empty result and not a partial one.
 */
#include "qvtfoundation/StringUtils.h"

#include <random>

#include <gtest/gtest.h>

using namespace Pelorin;
using namespace Pelorin::StringUtils;

namespace {

// Length, copy and the case-sensitive comparison of flag 0.
TEST(QvtStringUtils, LengthCopyAndEquality)
{
    EXPECT_EQ(VWLen(nullptr), 0u);
    EXPECT_EQ(VWLen(u""), 0u);
    EXPECT_EQ(VWLen(u"Test"), 4u);

    // Filling the buffer with x means that the copy must write its own terminator for the next
    // check to pass.
    VUnicode buffer[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    EXPECT_EQ(VWCopy(buffer, u"abc"), buffer);
    EXPECT_EQ(VWString(buffer), u"abc");
    VWCopy(buffer, nullptr);
    EXPECT_EQ(buffer[0], 0);

    struct Case {
        const VUnicode* a;
        const VUnicode* b;
        bool equal;
    };
    // Null equals null but not the empty string, so the two stay distinct here.
    const Case cases[] = {
        {u"TRUE", u"TRUE", true}, {u"TRUE", u"true", false}, {u"TRUE", u"TRUEX", false},
        {u"", u"", true},         {nullptr, nullptr, true},  {u"", nullptr, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(VWIsEqual(c.a, c.b, 0), c.equal);
}

// Valid UTF-8 converts both ways; malformed UTF-8 fails and gives no text.
TEST(QvtStringUtils, StrictUtf8Conversions)
{
    VWString wide;
    ASSERT_EQ(VUTF8ToUTF16("A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC", wide), 0u);
    // The last character, U+1F3AC, needs a surrogate pair: less 0x10000 it is 0xF3AC, whose upper
    // bits 0x3C give 0xD83C and lower ten bits 0x3AC give 0xDFAC.
    EXPECT_EQ(wide, (VWString{u'A', 0xE9, 0x20AC, 0xD83C, 0xDFAC}));
    std::string narrow;
    ASSERT_EQ(VUTF16ToUTF8(wide.c_str(), narrow), 0u);
    EXPECT_EQ(narrow, "A\xC3\xA9\xE2\x82\xAC\xF0\x9F\x8E\xAC");

    // In order: a lead byte alone, a stray continuation byte, an overlong slash, an encoded
    // surrogate, a value above U+10FFFF and a three-byte sequence cut short.
    const char* bad[] = {"\xC3", "a\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF5\x80\x80\x80", "\xE2\x82"};
    for (const char* text : bad) {
        // Refilled on each pass, so the empty result proves that the failing call cleared it.
        wide = u"kept?";
        EXPECT_EQ(VUTF8ToUTF16(text, wide), kVErrInvalidArgument) << text;
        EXPECT_TRUE(wide.empty());
    }
    const VUnicode lone[] = {u'a', 0xD800, 0};
    EXPECT_EQ(VUTF16ToUTF8(lone, narrow), kVErrInvalidArgument);
    EXPECT_EQ(VUTF8ToUTF16(nullptr, wide), kVErrNullPointer);

    // Each byte becomes the unit of the same value, so 0xE9 passes here although alone it is
    // malformed UTF-8.
    ASSERT_EQ(VAsciiToUTF16("ab\xE9", wide), 0u);
    EXPECT_EQ(wide, (VWString{u'a', u'b', 0xE9}));
}

// Encode and Decode are inverse for random blocks and the empty block.
TEST(QvtStringUtils, EncodeDecodeRoundTrip)
{
    // The fixed seed makes a failing round repeat on the next run.
    std::mt19937 random(29);
    for (int round = 0; round < 200; ++round) {
        // Lengths run from 0 to 39, so empty blocks can come up too.
        VByteVector bytes(random() % 40);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(random());
        VWString text = Encode(bytes);
        ASSERT_EQ(text.size(), bytes.size() * 2);
        ASSERT_EQ(Decode(text), bytes) << "round " << round;
    }
    EXPECT_EQ(Encode({}), u"");
    EXPECT_TRUE(Decode(u"").empty());
    EXPECT_EQ(Encode({0x03, 0x00, 0xAB, 0xFF}), u"0300ABFF");
    // Encode writes capitals, but Decode takes small letters as well.
    EXPECT_EQ(Decode(u"0300abff"), (VByteVector{0x03, 0x00, 0xAB, 0xFF}));
}

// A text that is not whole hexadecimal pairs decodes to nothing.
TEST(QvtStringUtils, MalformedTextDecodesToNothing)
{
    // Covers odd lengths, a letter past F, a space between pairs, a sign and a plain word.
    for (const VUnicode* text : {u"0", u"030", u"0G", u"03 00", u"-1", u"TRUE"})
        EXPECT_TRUE(Decode(text).empty());
}

TEST(QvtStringUtils, GeneratedIdsDiffer)
{
    _VGUID a{}, b{};
    ASSERT_EQ(VGenerateGUID(&a), 0u);
    ASSERT_EQ(VGenerateGUID(&b), 0u);
    EXPECT_FALSE(a == b);
    // Both start zeroed, so this catches a call that answers success but writes nothing.
    EXPECT_FALSE(a == _VGUID{});
    EXPECT_EQ(VGenerateGUID(nullptr), kVErrNullPointer);
}

} // namespace
