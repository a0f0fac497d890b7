/*
 * Checks how BinaryData blocks are built, compared and carried through Base64 text. Encoding and
 * decoding report through result codes, and the decoded block arrives in an out parameter that one
 * test fills beforehand to see whether a failed decode touches it.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "Kvx/BinaryData.h"
#include "qelcore/Error.h"

using namespace Kvx;

// A null pointer gives an empty block whatever size comes with it, while a real pointer with size
// 0 throws.
TEST(BinaryData, ConstructionContract)
{
    const char bytes[] = "abc";
    BinaryData d(bytes, 3);
    EXPECT_EQ(d.GetSize(), 3u);
    EXPECT_EQ(d[2], 'c');
    EXPECT_TRUE(BinaryData(nullptr, 0).IsEmpty());
    EXPECT_TRUE(BinaryData(nullptr, 5).IsEmpty());
    EXPECT_THROW(BinaryData(bytes, 0), zereviz::config::Exception);
    EXPECT_EQ(BinaryData().GetData(), nullptr);
}

TEST(BinaryData, Base64RoundTrip)
{
    struct Case {
        const char* bytes;
        const char* text;
    };
    // Lengths 0 to 4 cover each padding: one leftover byte ends in "==", two in "=", three in
    // none.
    const Case cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"}, {"Many", "TWFueQ=="}};
    for (const Case& c : cases) {
        // The empty case must pass null, since a non-null pointer with size 0 throws.
        BinaryData d(std::strlen(c.bytes) ? c.bytes : nullptr, std::strlen(c.bytes));
        std::string text;
        EXPECT_EQ(EncodeBinaryDataToUTF8String(d, text), QDR::kSuccess);
        EXPECT_EQ(text, c.text);
        BinaryData back;
        EXPECT_EQ(DecodeBinaryDataFromUTF8String(text, back), QDR::kSuccess);
        EXPECT_EQ(back, d);
    }
    // Every byte value survives.
    BinaryData all;
    for (int i = 0; i < 256; ++i)
        all.push_back(uint8_t(i));
    std::string text;
    EncodeBinaryDataToUTF8String(all, text);
    BinaryData back;
    ASSERT_EQ(DecodeBinaryDataFromUTF8String(text, back), QDR::kSuccess);
    EXPECT_EQ(back, all);
    // Line breaks in stored text are skipped.
    ASSERT_EQ(DecodeBinaryDataFromUTF8String("TW\nFu\r\n", back), QDR::kSuccess);
    EXPECT_EQ(back.size(), 3u);
}

// Damaged text is refused and the block keeps what it had.
TEST(BinaryData, Base64RefusesDamagedText)
{
    // "TW==" has the right shape, but W is 22, binary 010110, and its four unused low bits are not
    // zero.
    for (const char* bad : {
             "TQ=",
             "TQ=A",
             "TWE",
             "T*Fu",
             "TW==",
             "TWFu=",
             "====",
             "TQ===",
         }) {
        BinaryData d(std::vector<uint8_t>{1, 2});
        EXPECT_LT(DecodeBinaryDataFromUTF8String(bad, d), 0) << bad;
        EXPECT_EQ(d.size(), 2u) << bad;
    }
}
