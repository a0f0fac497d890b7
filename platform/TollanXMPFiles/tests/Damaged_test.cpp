// Damaged files: every bad length or size is an XMP_Error (or no handler),
// never a read past the end or an allocation of a declared size.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "Fixtures.h"

using namespace filestest;
using namespace std::string_literals;

namespace {

std::string LE(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}
std::string BE(uint32_t v)
{
    std::string s;
    for (int i = 3; i >= 0; --i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}
std::string Syncsafe(uint32_t v)
{
    std::string s;
    for (int shift = 21; shift >= 0; shift -= 7)
        s.push_back(char((v >> shift) & 0x7F));
    return s;
}

const std::string kTruncatedPacket =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Desc";

std::string Riff(const std::string& form, const std::string& chunks)
{
    return "RIFF" + LE(uint32_t(4 + chunks.size())) + form + chunks;
}
std::string Chunk(const std::string& id, const std::string& data)
{
    return id + LE(uint32_t(data.size())) + data + (data.size() & 1 ? std::string(1, '\0') : "");
}
const std::string kFmt =
    Chunk("fmt ", std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 16));

std::string Jpeg(const std::string& segments) { return "\xFF\xD8" + segments + "\xFF\xDA\x00\x02\xFF\xD9"s; }
std::string App1(const std::string& payload)
{
    return "\xFF\xE1" + std::string(1, char((payload.size() + 2) >> 8)) + char((payload.size() + 2) & 0xFF) + payload;
}
const std::string kStdSig("http://ns.adobe.com/xap/1.0/\0", 29);
const std::string kExtSig("http://ns.adobe.com/xmp/extension/\0", 35);

std::string Id3(int major, uint8_t flags, const std::string& body)
{
    return "ID3" + std::string(1, char(major)) + '\0' + char(flags) + Syncsafe(uint32_t(body.size())) + body;
}
std::string Frame24(const std::string& id, const std::string& data)
{
    return id + Syncsafe(uint32_t(data.size())) + std::string(2, '\0') + data;
}
const std::string kMpegFrame = std::string("\xFF\xFB\x10\x00", 4) + std::string(100, '\0');

struct DamagedCase {
    const char* name;
    std::string bytes;
    bool opens; // the handler takes the file; GetXMP then raises
};

std::vector<DamagedCase> Cases()
{
    std::vector<DamagedCase> c;
    c.push_back({"empty file", "", false});
    // RIFF (WAV and AVI share the reader).
    c.push_back({"riff header only", "RIFF", false});
    c.push_back({"riff form past the end", "RIFF" + LE(1000) + "WAVE" + kFmt, false});
    c.push_back({"chunk past the form", Riff("WAVE", kFmt + "data" + LE(500) + "abcd"), false});
    c.push_back({"chunk header cut", Riff("WAVE", kFmt + "da"), false});
    c.push_back({"odd chunk inside the form", Riff("WAVE", "fmt " + LE(3) + "abc" + kFmt), false});
    c.push_back({"riff packet truncated", Riff("WAVE", kFmt + Chunk("_PMX", kTruncatedPacket)), true});
    c.push_back({"avi list past its end", Riff("AVI ", "LIST" + LE(40) + "hdrl" + Chunk("avih", std::string(56, '\0'))),
                 false});
    c.push_back({"avi list child past the list",
                 Riff("AVI ", Chunk("LIST", "hdrl" + std::string("avih") + LE(90) + std::string(8, '\0'))), false});
    c.push_back({"avi packet truncated", Riff("AVI ", Chunk("_PMX", kTruncatedPacket)), true});
    // JPEG.
    c.push_back({"jpeg start only", "\xFF\xD8\xFF", false});
    c.push_back({"jpeg segment past the end", "\xFF\xD8\xFF\xE1\x40\x00"s + kStdSig, false});
    c.push_back({"jpeg segment length below 2", "\xFF\xD8\xFF\xE0\x00\x01\xFF\xDA"s, false});
    c.push_back({"jpeg without a marker", "\xFF\xD8\xFF\xE0\x00\x02\x12\x34"s, false});
    c.push_back({"jpeg packet truncated", Jpeg(App1(kStdSig + kTruncatedPacket)), true});
    c.push_back({"jpeg extended segment too short", Jpeg(App1(kExtSig + "ABCD")), false});
    // An extended part that declares 1 GiB in a segment of a few bytes.
    const std::string digest(32, 'A');
    c.push_back(
        {"jpeg extended declares 1 GiB",
         Jpeg(
             App1(
                 kStdSig +
                 "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
                 "<rdf:Description xmlns:xmpNote=\"http://ns.adobe.com/xmp/note/\" xmpNote:HasExtendedXMP=\"" +
                 digest + "\"/></rdf:RDF></x:xmpmeta>") +
             App1(kExtSig + digest + BE(1u << 30) + BE(0) + "tiny")),
         false});
    // MP3.
    c.push_back({"id3 header cut", "ID3\x04\x00"s, false});
    c.push_back({"id3 tag past the end", Id3(4, 0, "").substr(0, 6) + Syncsafe(5000) + kMpegFrame, false});
    c.push_back({"id3 size not syncsafe", "ID3\x04\x00\x00\x00\x00\x80\x00"s + kMpegFrame, false});
    c.push_back({"id3 frame past the tag", Id3(4, 0, "PRIV" + Syncsafe(900) + std::string(2, '\0') + "XMP"), false});
    c.push_back({"id3 version 2.2", Id3(2, 0, std::string(20, '\0')), false});
    c.push_back({"id3 extended header past the tag", Id3(3, 0x40, BE(5000) + std::string(6, '\0')), false});
    c.push_back({"id3 packet truncated",
                 Id3(4, 0, Frame24("PRIV", std::string("XMP\0", 4) + kTruncatedPacket)) + kMpegFrame, true});
    c.push_back({"id3 tag above the bound", Id3(4, 0, "").substr(0, 6) + Syncsafe((1u << 28) - 1), false});
    return c;
}

// Every damaged file gives an XMP_Error or false, and a handler that takes
// it reports the bad packet through GetXMP.
TEST(TollanXMPFilesDamaged, EveryHandlerRefusesDamagedFiles)
{
    ScratchDir dir;
    for (const DamagedCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.Path("damaged");
        WriteFile(path, c.bytes);
        Files files;
        bool opened = false;
        try {
            opened = files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead);
        } catch (const XMP_Error& e) {
            EXPECT_TRUE(e.GetID() == kXMPErr_BadFileFormat) << e.GetErrMsg();
        }
        EXPECT_EQ(opened, c.opens);
        if (opened) {
            Meta meta;
            EXPECT_THROW(files.GetXMP(&meta), XMP_Error);
        }
    }
}

// A RIFF packet chunk that declares 1 GiB, in a sparse file that holds it,
// is refused by its bound before anything of that size is read.
TEST(TollanXMPFilesDamaged, DeclaredGigabytePacketIsRefused)
{
    ScratchDir dir;
    const std::string path = dir.Path("sparse.wav");
    const uint32_t declared = 1u << 30;
    const std::string head =
        "RIFF" + LE(4 + uint32_t(kFmt.size()) + 8 + declared) + "WAVE" + kFmt + "_PMX" + LE(declared);
    WriteFile(path, head);
    std::filesystem::resize_file(path, head.size() + declared);
    Files files;
    try {
        files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead);
        ADD_FAILURE() << "a 1 GiB packet was taken";
    } catch (const XMP_Error& e) {
        EXPECT_EQ(e.GetID(), kXMPErr_BadFileFormat);
        EXPECT_NE(std::string(e.GetErrMsg()).find("bound"), std::string::npos) << e.GetErrMsg();
    }
}

} // namespace

namespace {

// The less common forms each reader takes, from the fuzz seeds: a JPEG's
// extended part in segments out of order; ID3v2.3 with unsynchronisation
// and an extended header; ID3v2.4 with a footer and a data length
// indicator; a WAV whose odd last chunk lacks its pad byte; an AVI with a
// continuation form.
TEST(TollanXMPFilesForms, ReadsEachFormOfTheFormats)
{
    const struct {
        const char* file;
        bool found;
        const char* format; // dc:format
    } cases[] = {
        {"jpeg/standard.jpg", true, "x"},
        {"jpeg/extended.jpg", true, "extended"},
        {"mp3/v24.mp3", true, "x"},
        {"mp3/v23-unsync-ext.mp3", true, "x"},
        {"mp3/v24-footer-dli.mp3", true, "x"},
        {"mp3/notag.mp3", false, ""},
        {"riff/packet.wav", true, "x"},
        {"riff/packet.avi", true, "x"},
        {"riff/odd-nopad.wav", false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = std::string(TOLLANXMPFILES_CORPUS) + "/" + c.file;
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead));
        Meta meta;
        ASSERT_EQ(files.GetXMP(&meta), c.found);
        if (!c.found)
            continue;
        std::string format;
        EXPECT_TRUE(meta.GetProperty(kXMP_NS_DC, "format", &format, nullptr));
        EXPECT_EQ(format, c.format);
        EXPECT_FALSE(meta.DoesPropertyExist(kXMP_NS_XMP_Note, "HasExtendedXMP"));
    }
}

// A put into each of those forms reads back and keeps the other frames:
// the unsynchronised ID3v2.3 tag is written resynchronised.
TEST(TollanXMPFilesForms, PutsIntoEachForm)
{
    ScratchDir dir;
    for (const char* file :
         {"jpeg/standard.jpg", "jpeg/extended.jpg", "mp3/v24.mp3", "mp3/v23-unsync-ext.mp3", "mp3/v24-footer-dli.mp3",
          "mp3/notag.mp3", "riff/packet.wav", "riff/packet.avi", "riff/odd-nopad.wav"}) {
        SCOPED_TRACE(file);
        const std::string path = dir.Path(std::filesystem::path(file).filename().string());
        std::filesystem::copy_file(std::string(TOLLANXMPFILES_CORPUS) + "/" + file, path);
        {
            Files files;
            ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kUpdate));
            if (std::string(file) == "riff/packet.avi") {
                // Its JUNK chunks are small and a continuation form follows.
                EXPECT_THROW(files.PutXMP(SampleMeta("Put into the form")), XMP_Error);
                continue;
            }
            files.PutXMP(SampleMeta("Put into the form"));
            files.CloseFile();
        }
        Files files;
        ASSERT_TRUE(files.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForRead));
        Meta meta;
        ASSERT_TRUE(files.GetXMP(&meta));
        EXPECT_EQ(Title(meta), "Put into the form");
        const std::string bytes = ReadFile(path);
        if (std::string(file) == "mp3/v23-unsync-ext.mp3") {
            EXPECT_NE(bytes.find(std::string("image/jpeg\0\x03\0\xFF\xD8\xFF\xE0\xFF\0\xFF", 19)), std::string::npos);
            EXPECT_EQ(uint8_t(bytes[5]) & 0xC0, 0) << "unsynchronisation and extended header dropped";
            EXPECT_EQ(bytes.substr(bytes.size() - 128, 3), "TAG");
        }
        if (std::string(file) == "riff/odd-nopad.wav") {
            EXPECT_EQ(bytes[8 + 4 + 24 + 8 + 33], '\0') << "the missing pad byte was written first";
            EXPECT_EQ(bytes.substr(8 + 4 + 24 + 8 + 34, 4), "_PMX");
        }
    }
}

} // namespace
