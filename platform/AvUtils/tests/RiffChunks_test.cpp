#include "AvUtils/AvUtils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <unistd.h>

#include "TestFiles.h"

using namespace avtest;

namespace {

constexpr uint32_t Code(const char (&s)[5]) // 'bext' as a character constant
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 | uint8_t(s[3]);
}
constexpr uint32_t ID(const char (&s)[5]) // the same code in file order
{
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A tiny WAV: 16-byte format, three sample bytes (so a pad byte follows).
Bytes SmallWav()
{
    Bytes fmt;
    AppendLE16(fmt, 1);
    AppendLE16(fmt, 1);
    AppendLE32(fmt, 8000);
    AppendLE32(fmt, 8000);
    AppendLE16(fmt, 1);
    AppendLE16(fmt, 8);
    return Riff("WAVE", Concat({Chunk("fmt ", fmt), Chunk("data", Bytes{10, 20, 30})}));
}

class RiffTest : public ::testing::Test {
protected:
    void Open(const Bytes& content)
    {
        WriteFile(Path(), content);
        mFile = OpenReadWrite(Path());
        ASSERT_GE(mFile, 0);
    }
    void TearDown() override
    {
        if (mFile >= 0)
            ::close(int(mFile));
    }
    std::string Path() const { return mDir.File("clip.wav"); }
    Bytes Get(const char (&code)[5])
    {
        uint32_t size = 0;
        if (vfwGetMetaData(mFile, Code(code), nullptr, &size) != kAvNoError)
            return Bytes{0xEE};
        Bytes data(size);
        EXPECT_EQ(vfwGetMetaData(mFile, Code(code), data.data(), &size), kAvNoError);
        return data;
    }
    // The RIFF size covers the file exactly and the samples are untouched.
    void ExpectSound()
    {
        const Bytes file = ReadFile(Path());
        ASSERT_GE(file.size(), 48u);
        EXPECT_EQ(LE32At(file, 4), file.size() - 8);
        EXPECT_EQ(file[44], 10);
        EXPECT_EQ(file[46], 30);
        EXPECT_EQ(Get("data"), (Bytes{10, 20, 30}));
    }

    TempDir mDir;
    AvFileHandle mFile = kAvInvalidFileHandle;
};

} // namespace

// A chunk added by set comes back by get (set takes the file-order ID, get
// the character constant); the sound stays where it was.
TEST_F(RiffTest, SetThenGetRoundTrips)
{
    Open(SmallWav());
    EXPECT_EQ(Get("bext"), (Bytes{0xEE})) << "absent before";
    ASSERT_EQ(vfwSetMetaData(mFile, ID("bext"), "hello", 5), kAvNoError);
    EXPECT_EQ(Get("bext"), Text("hello"));
    ExpectSound();
    const Bytes file = ReadFile(Path());
    EXPECT_EQ(file.size(), 48u + 14u) << "header, pad and padded chunk";
}

// Replacing keeps later chunks in place: the same room is rewritten, the last
// chunk is rewritten at its place, any other becomes padding and the new one
// goes to the end.
TEST_F(RiffTest, ReplaceRules)
{
    Open(SmallWav());
    ASSERT_EQ(vfwSetMetaData(mFile, ID("LIST"), "abcd", 4), kAvNoError);
    ASSERT_EQ(vfwSetMetaData(mFile, ID("cart"), "xyz", 3), kAvNoError);
    const size_t sizeBefore = ReadFile(Path()).size();

    ASSERT_EQ(vfwSetMetaData(mFile, ID("cart"), "XYZW", 4), kAvNoError) << "same padded room";
    EXPECT_EQ(ReadFile(Path()).size(), sizeBefore);
    EXPECT_EQ(Get("cart"), Text("XYZW"));

    ASSERT_EQ(vfwSetMetaData(mFile, ID("cart"), "a longer text", 13), kAvNoError) << "the last chunk grows in place";
    EXPECT_EQ(ReadFile(Path()).size(), sizeBefore - 12 + 22);

    ASSERT_EQ(vfwSetMetaData(mFile, ID("LIST"), "0123456789", 10), kAvNoError) << "not last: moved to the end";
    EXPECT_EQ(Get("LIST"), Text("0123456789"));
    EXPECT_EQ(Get("cart"), Text("a longer text"));
    const Bytes file = ReadFile(Path());
    EXPECT_EQ(std::memcmp(file.data() + 48, "JUNK", 4), 0) << "the old chunk became padding";
    ExpectSound();

    ASSERT_EQ(vfwSetMetaData(mFile, ID("LIST"), nullptr, 0), kAvNoError) << "removing the last chunk";
    EXPECT_EQ(Get("LIST"), (Bytes{0xEE}));
    EXPECT_EQ(vfwSetMetaData(mFile, ID("LIST"), nullptr, 0), kAvErrNotFound);
    ExpectSound();
}

// Sizes: a null buffer asks for the size; a small buffer is refused with the
// size needed and is not written past.
TEST_F(RiffTest, BufferSizes)
{
    Open(SmallWav());
    ASSERT_EQ(vfwSetMetaData(mFile, ID("bext"), "0123456789", 10), kAvNoError);
    uint32_t size = 0;
    EXPECT_EQ(vfwGetMetaData(mFile, Code("bext"), nullptr, &size), kAvNoError);
    EXPECT_EQ(size, 10u);
    char small[4] = {'-', '-', '-', '-'};
    size = 3;
    EXPECT_EQ(vfwGetMetaData(mFile, Code("bext"), small, &size), kAvErrBufferTooSmall);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(small[3], '-');
    EXPECT_EQ(vfwGetMetaData(mFile, Code("bext"), small, nullptr), kAvErrBadParameter);
    EXPECT_EQ(vfwSetMetaData(mFile, ID("bext"), nullptr, 4), kAvErrBadParameter);
}

// Files that are not RIFF, or whose last chunk is cut off, are refused or
// extended without touching the bytes that are there.
TEST_F(RiffTest, DamagedFiles)
{
    Open(Text("this is not a riff file at all"));
    uint32_t size = 0;
    EXPECT_EQ(vfwGetMetaData(mFile, Code("bext"), nullptr, &size), kAvErrBadFile);
    EXPECT_EQ(vfwSetMetaData(mFile, ID("bext"), "x", 1), kAvErrBadFile);
    ::close(int(mFile));

    Bytes cut = SmallWav();
    cut[40] = 200; // data claims 200 bytes, the file has 3
    Open(cut);
    ASSERT_EQ(vfwSetMetaData(mFile, ID("bext"), "ab", 2), kAvNoError);
    const Bytes file = ReadFile(Path());
    EXPECT_EQ(std::memcmp(file.data() + 8, cut.data() + 8, cut.size() - 8), 0) << "nothing overwritten";
    EXPECT_EQ(LE32At(file, 4), file.size() - 8);
    EXPECT_EQ(vfwGetMetaData(kAvInvalidFileHandle, Code("bext"), nullptr, &size), kAvErrBadParameter);
}

// Timecode texts round-trip through the 400-byte block, each cut to its field.
TEST_F(RiffTest, TimeCodeRoundTrip)
{
    Open(SmallWav());
    AvTimeCodeTexts texts;
    EXPECT_EQ(vfwGetTimeCode(mFile, &texts), kAvErrNotFound);
    uint8_t block[kAvTimeDataSize] = {};
    const auto put = [&block](size_t at, const char* text) { std::memcpy(block + at, text, std::strlen(text) + 1); };
    put(0, "01:00:00:00");
    put(28, "01:00:10:00");
    put(56, "30000/1001");
    std::memset(block + 96, 'x', 40); // no terminator inside its field
    put(136, "reel 7");
    ASSERT_EQ(vfwAddTimeData(mFile, block), kAvNoError);
    ASSERT_EQ(vfwGetTimeCode(mFile, &texts), kAvNoError);
    EXPECT_STREQ(texts.text0, "01:00:00:00");
    EXPECT_STREQ(texts.text1, "01:00:10:00");
    EXPECT_STREQ(texts.text2, "30000/1001");
    EXPECT_EQ(std::string(texts.text3), std::string(39, 'x'));
    EXPECT_STREQ(texts.text4, "reel 7");
    ExpectSound();
    EXPECT_EQ(vfwAddTimeData(mFile, nullptr), kAvErrBadParameter);
}
