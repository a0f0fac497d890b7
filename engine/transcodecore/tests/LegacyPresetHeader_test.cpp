// Header elements of old preset files, read as UTF-16 in 2048-byte chunks.
#include <gtest/gtest.h>

#include <fstream>

#include "TestSupport.h"
#include "transcodecore/MediaHelpers.h"

namespace {

using namespace TranscodeCore;

// The text as UTF-16 little-endian bytes, with `extra` raw bytes after it.
std::string Utf16Le(const std::u16string& text, const std::string& extra = {})
{
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes + extra;
}

class LegacyHeader : public ::testing::Test {
protected:
    std::string Write(const std::string& bytes)
    {
        std::string path = mDir.File("legacy" + std::to_string(++mCount) + ".epr");
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    bool Read(const std::string& bytes, LegacyPresetHeader& header)
    {
        return ReadLegacyPresetHeader(header, tctest::U16(Write(bytes)));
    }
    tctest::TempDir mDir;
    int mCount = 0;
};

TEST_F(LegacyHeader, Headers)
{
    struct Case {
        std::u16string text;
        bool found;
        const char16_t* format;
        const char16_t* name;
        const char16_t* comments;
    };
    const Case cases[] = {
        {u"<?xml version=\"1.0\"?><Preset><PresetHeader WriterFormatName=\"MPEG2\" Name=\"DVD\" "
         u"Header Comments=\"For discs\"></PresetHeader></Preset>",
         true, u"MPEG2", u"DVD", u"For discs"},
        // "Name" never matches inside "WriterFormatName", whichever comes first.
        {u"<Header Name=\"First\" WriterFormatName=\"Fmt\">", true, u"Fmt", u"First", u""},
        {u"<Header WriterFormatName=\"Fmt\">", true, u"Fmt", u"", u""},
        {u"<Header Name=oops>", true, u"", u"", u""},
        {u"<Preset><Body Name=\"x\"/></Preset>", false, u"", u"", u""},
        {u"", false, u"", u"", u""},
    };
    for (const Case& c : cases) {
        LegacyPresetHeader header{u"keep", u"keep", u"keep"};
        EXPECT_EQ(Read(Utf16Le(c.text), header), c.found);
        if (c.found) {
            EXPECT_EQ(header.mWriterFormatName, c.format);
            EXPECT_EQ(header.mName, c.name);
            EXPECT_EQ(header.mComments, c.comments);
        } else {
            EXPECT_EQ(header.mName, u"keep"); // untouched
        }
    }
}

TEST_F(LegacyHeader, TagSplitAcrossTheChunkBoundary)
{
    // The tag starts a few units before byte 2048 and ends after it.
    std::u16string text(1020, u' ');
    text += u"<PresetHeader WriterFormatName=\"Split\" Name=\"Across\">";
    ASSERT_LT(1020 * 2, 2048);
    ASSERT_GT(text.size() * 2, 2048u);
    LegacyPresetHeader header;
    ASSERT_TRUE(Read(Utf16Le(text), header));
    EXPECT_EQ(header.mWriterFormatName, u"Split");
    EXPECT_EQ(header.mName, u"Across");

    // A tag that starts in one chunk and ends three chunks later.
    std::u16string longTag = u"<Header Name=\"Long\" Pad=\"" + std::u16string(3000, u'x') + u"\">";
    ASSERT_TRUE(Read(Utf16Le(longTag), header));
    EXPECT_EQ(header.mName, u"Long");
}

TEST_F(LegacyHeader, TrailingOddByteIgnored)
{
    LegacyPresetHeader header;
    ASSERT_TRUE(Read(Utf16Le(u"<Header Name=\"Odd\">", "\x41"), header));
    EXPECT_EQ(header.mName, u"Odd");
    EXPECT_FALSE(Read(Utf16Le(u"<Head", "\x41"), header));
}

TEST_F(LegacyHeader, OpenTagWithoutEndIsNotHeldWithoutBound)
{
    // 3 MiB after one "<" with no ">": refused once the open tag passes
    // 1 MiB, not held whole.
    std::string bytes = Utf16Le(u"<Header Name=\"never closed\"");
    bytes.append(3u << 20, 'a');
    LegacyPresetHeader header{u"keep", u"keep", u"keep"};
    EXPECT_FALSE(Read(bytes, header));
    EXPECT_EQ(header.mName, u"keep");

    // The search stops at the bound: a "tag" that only closes after 2 MiB
    // is never taken.
    std::string huge = Utf16Le(u"<Header Name=\"huge\" Pad=\"");
    huge += Utf16Le(std::u16string(1u << 20, u'x'));
    huge += Utf16Le(u"\">");
    EXPECT_FALSE(Read(huge, header));

    // Text before the first "<" is dropped, so a long run of it does not
    // count against the bound.
    std::string prefixed(4u << 20, 'a');
    prefixed += Utf16Le(u"<Header Name=\"After\">");
    ASSERT_TRUE(Read(prefixed, header));
    EXPECT_EQ(header.mName, u"After");
}

TEST_F(LegacyHeader, MissingFile)
{
    LegacyPresetHeader header{u"keep", u"keep", u"keep"};
    EXPECT_FALSE(ReadLegacyPresetHeader(header, tctest::U16(mDir.File("none.epr"))));
    EXPECT_EQ(header.mWriterFormatName, u"keep");
}

} // namespace
