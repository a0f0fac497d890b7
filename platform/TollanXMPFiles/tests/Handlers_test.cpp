// Every handler over real media: a put and a close that exiftool reads, a
// larger and a smaller put after it, the media and the formats' own tags kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Fixtures.h"
#include "TollanXMPFiles/XMPFilesCore.h"

using namespace filestest;

namespace {

struct HandlerCase {
    const char* kind;
    XMP_FileFormat format;
    std::vector<std::string> keptTags; // the format's own tags, read by exiftool before and after
};

const HandlerCase kHandlerCases[] = {
    {"jpeg", kXMP_JPEGFile, {"File:ImageWidth"}},
    {"jpeg-exif", kXMP_JPEGFile, {"EXIF:Artist", "EXIF:Make"}},
    {"wav-sox", kXMP_WAVFile, {"RIFF:Title"}},
    {"wav-layout", kXMP_WAVFile, {"RIFF:SampleRate"}},
    {"wav-odd-nopad", kXMP_WAVFile, {"RIFF:SampleRate"}},
    {"avi", kXMP_AVIFile, {"RIFF:Title", "RIFF:Software"}},
    {"mp3-id3v24", kXMP_MP3File, {"ID3v2_4:Title", "ID3v2_4:Artist"}},
    {"mp3-notag", kXMP_MP3File, {"MPEG:AudioBitrate"}},
    {"mp3-id3v1", kXMP_MP3File, {"ID3v1:Title", "ID3v2_4:Artist"}},
};

void Put(const std::string& path, const Meta& meta)
{
    Files files;
    ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
    ASSERT_TRUE(files.CanPutXMP(meta));
    files.PutXMP(meta);
    files.CloseFile();
}

Meta Get(const std::string& path)
{
    Files files;
    Meta meta;
    EXPECT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead));
    EXPECT_TRUE(files.GetXMP(&meta));
    files.CloseFile();
    return meta;
}

size_t Count(const std::string& hay, const std::string& needle)
{
    size_t n = 0;
    for (size_t at = hay.find(needle); at != std::string::npos; at = hay.find(needle, at + 1))
        ++n;
    return n;
}

void PrintTo(const HandlerCase& c, std::ostream* out) { *out << c.kind; }

class HandlerTest : public ::testing::TestWithParam<HandlerCase> {};

// Put, close, read back with our reader and with exiftool; then a larger
// and a smaller packet; the decoded media and the format's own tags stay.
TEST_P(HandlerTest, PutsReadBackAndKeepTheRest)
{
    if (!HaveMediaTools())
        GTEST_SKIP() << "ffmpeg, sox or exiftool missing";
    const HandlerCase& c = GetParam();
    ScratchDir dir;
    const std::string path = MakeFixture(c.kind, dir);
    ASSERT_FALSE(path.empty()) << c.kind;
    ASSERT_EQ(Files::CheckFileFormat(path.c_str()), c.format);
    {
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead));
        EXPECT_FALSE(files.GetXMP(nullptr, nullptr, nullptr));
        files.CloseFile();
    }
    const std::string media = DecodedMD5(path);
    const std::string kept = ExifValues(path, c.keptTags);
    ASSERT_FALSE(kept.empty()) << c.kind << ": the fixture lacks its own tags";

    const struct {
        const char* title;
        size_t description;
    } puts[] = {{"First put", 0}, {"Larger put", 30000}, {"Smaller put", 0}};
    for (const auto& p : puts) {
        SCOPED_TRACE(std::string(c.kind) + " / " + p.title);
        Put(path, SampleMeta(p.title, p.description));
        const Meta back = Get(path);
        EXPECT_EQ(Title(back), p.title);
        EXPECT_EQ(ExifValues(path, {"XMP-dc:Title", "XMP-xmp:CreatorTool"}),
                  std::string(p.title) + "\nFile handler tests\n");
        if (p.description)
            EXPECT_TRUE(back.DoesPropertyExist(kXMP_NS_DC, "description"));
        else
            EXPECT_FALSE(back.DoesPropertyExist(kXMP_NS_DC, "description"));
        EXPECT_EQ(DecodedMD5(path), media);
        EXPECT_EQ(ExifValues(path, c.keptTags), kept);
        const std::string bytes = ReadFile(path);
        if (c.format == kXMP_WAVFile || c.format == kXMP_AVIFile) {
            EXPECT_EQ(Count(bytes, "_PMX"), 1u);
        }
        if (c.format == kXMP_MP3File) {
            EXPECT_EQ(Count(bytes, std::string("PRIV")), 1u);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(TollanXMPFiles, HandlerTest, ::testing::ValuesIn(kHandlerCases),
                         [](const ::testing::TestParamInfo<HandlerCase>& info) {
                             std::string name = info.param.kind;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The OpenDML layout: the packet goes into the space the header list's JUNK
// frees, no other chunk moves, the size stays and little is written.
TEST(TollanXMPFilesAVI, OpenDMLFileKeepsItsLayout)
{
    ScratchDir dir;
    const std::string path = dir.Path("big.avi");
    WriteOpenDMLAvi(path, (uint64_t(2) << 30) - 4096);
    const uint64_t size = std::filesystem::file_size(path);
    auto before = RiffChunks(path);
    const uint64_t written = TollanXMPFiles::testing::BytesWritten();
    Put(path, SampleMeta("Big"));
    EXPECT_LT(TollanXMPFiles::testing::BytesWritten() - written, 64u << 10);
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(Title(Get(path)), "Big");
    auto after = RiffChunks(path);
    // Every chunk that was there is where it was, but for the JUNK that
    // gave up the room; the packet is a top-level chunk of the first form.
    auto isJunk = [](const auto& c) { return c.first == "JUNK"; };
    auto moved = before;
    moved.erase(std::remove_if(moved.begin(), moved.end(), isJunk), moved.end());
    auto kept = after;
    kept.erase(std::remove_if(kept.begin(), kept.end(), [&](const auto& c) { return isJunk(c) || c.first == "_PMX"; }),
               kept.end());
    EXPECT_EQ(kept, moved);
    EXPECT_EQ(std::count_if(after.begin(), after.end(), [](const auto& c) { return c.first == "_PMX"; }), 1);
    // A second, larger put still fits the first form and moves nothing.
    Put(path, SampleMeta("Bigger", 1500));
    EXPECT_EQ(std::filesystem::file_size(path), size);
    EXPECT_EQ(Title(Get(path)), "Bigger");
    // One the first form has no room for is refused, and the file stays.
    const std::string head = ReadHead(path, 16384);
    Files files;
    ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
    try {
        files.PutXMP(SampleMeta("Too big", 40000));
        FAIL() << "no room expected";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_NoRoom);
    }
    files.CloseFile();
    EXPECT_EQ(ReadHead(path, 16384), head);
    EXPECT_EQ(Title(Get(path)), "Bigger");
}

// A packet of 200 KB takes the extended form; exiftool joins it, and so
// does GetXMP.
TEST(TollanXMPFilesJPEG, ExtendedPacketReadsWhole)
{
    if (!HaveMediaTools())
        GTEST_SKIP() << "ffmpeg, sox or exiftool missing";
    ScratchDir dir;
    const std::string path = MakeFixture("jpeg-exif", dir);
    ASSERT_FALSE(path.empty());
    const std::string media = DecodedMD5(path);
    const Meta meta = SampleMeta("Extended", 200000);
    std::string description;
    meta.GetProperty(kXMP_NS_DC, "description", &description, nullptr);
    Put(path, meta);
    const Meta back = Get(path);
    std::string read;
    EXPECT_TRUE(back.GetProperty(kXMP_NS_DC, "description", &read, nullptr));
    EXPECT_EQ(read, description);
    EXPECT_FALSE(back.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"));
    EXPECT_EQ(ExifValues(path, {"XMP-dc:Description"}), description + "\n");
    EXPECT_EQ(ExifValues(path, {"EXIF:Artist"}), "Exif Keeper\n");
    EXPECT_EQ(DecodedMD5(path), media);
    // Back to a small packet: the extended segments go.
    Put(path, SampleMeta("Small again"));
    EXPECT_EQ(Title(Get(path)), "Small again");
    EXPECT_EQ(ReadFile(path).find("http://ns.adobe.com/xmp/extension/"), std::string::npos);
}

// A WAV whose form would pass 4 GiB refuses the put and stays as it was.
TEST(TollanXMPFilesWAV, FormPast4GiBIsRefused)
{
    ScratchDir dir;
    const std::string path = dir.Path("huge.wav");
    const uint32_t dataBytes = 0xFFFFFFFFu - 36 - 1024;
    std::string head = "RIFF";
    auto le32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            head.push_back(char((v >> (8 * i)) & 0xFF));
    };
    le32(36 + dataBytes);
    head += "WAVEfmt ";
    le32(16);
    head += std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
    head += "data";
    le32(dataBytes);
    WriteFile(path, head);
    std::filesystem::resize_file(path, head.size() + dataBytes);
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): read after the caught error.
    const int64_t modified = ModifiedNs(path);
    Files files;
    ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
    try {
        files.PutXMP(SampleMeta("Too far"));
        FAIL() << "no room expected";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_NoRoom);
    }
    files.CloseFile();
    EXPECT_EQ(std::filesystem::file_size(path), head.size() + dataBytes);
    EXPECT_EQ(ModifiedNs(path), modified);
    EXPECT_EQ(ReadHead(path, head.size()), head);
}

} // namespace
