// Whole packets: reading a file's XMP, recording a source, merging.
#include <gtest/gtest.h>

#include <fstream>

#include "MetadataTestSupport.h"
#include "TollanXMPFiles/TollanXMPFiles.h"
#include "transcodecore/XMPHelpers.h"

namespace {

using namespace TranscodeCore;
using mdtest::Packet;
using mdtest::Property;

void Write(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Least significant byte first, as RIFF sizes are stored: 8000 is 0x1F40 and becomes 40 1F 00 00.
std::string LE32(uint32_t v)
{
    return {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char((v >> 24) & 0xFF)};
}

// A mono 8 kHz 16-bit WAV of a few silent samples.
std::string MinimalWav()
{
    // Literals holding zero bytes are passed with their length; without it the string would stop
    // at the first zero. 16000 is the byte rate, 8000 samples of 2 bytes.
    const std::string fmt = std::string("fmt ") + LE32(16) + std::string("\x01\x00\x01\x00", 4) + LE32(8000) +
                            LE32(16000) + std::string("\x02\x00\x10\x00", 4);
    const std::string data = std::string("data") + LE32(8) + std::string(8, '\0');
    // body is 44 bytes: 4 for WAVE, 24 for the format chunk, 16 for the data chunk. The RIFF size
    // leaves out its own 8-byte header, so the whole file has 52.
    const std::string body = "WAVE" + fmt + data;
    return "RIFF" + LE32(uint32_t(body.size())) + body;
}

// A baseline JPEG header sequence with an empty scan.
std::string MinimalJpeg()
{
    std::string jfif = std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    jfif += std::string("\xFF\xDA\x00\x08\x01\x01\x00\x00\x3F\x00", 10);
    jfif += std::string("\x00\x00\xFF\xD9", 4);
    return jfif;
}

// Returns false when the file does not open or cannot take the packet. PutXMP hands the packet
// over and CloseFile is what updates the file, so leaving it out would lose the title.
bool PutTitle(const std::string& path, const std::string& title)
{
    TXMPFiles<std::string> file;
    if (!file.OpenFile(path, kXMP_UnknownFile, kXMPFiles_OpenForUpdate | kXMPFiles_OptimizeFileLayout))
        return false;
    XMPMeta xmp;
    xmp.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", title);
    if (!file.CanPutXMP(xmp))
        return false;
    file.PutXMP(xmp);
    file.CloseFile(0);
    return true;
}

std::string Title(const Kvx::BinaryData& packet)
{
    std::string title;
    std::string lang;
    mdtest::Parse(packet).GetLocalizedText(kXMP_NS_DC, "title", "", "x-default", &lang, &title, nullptr);
    return title;
}

// The packet is refilled with old text before the cases that expect nothing, so an empty result
// shows that ReadXMPData clears its output for an empty path, a missing file, the TIFF and the
// truncated WAV. A readable WAV without XMP gives a well-formed packet with no title instead.
TEST(ReadXMPData, FilesWithAndWithoutXMP)
{
    tctest::TempDir dir;
    Kvx::BinaryData packet = Packet("old");
    ReadXMPData(u"", packet);
    EXPECT_TRUE(packet.empty());

    packet = Packet("old");
    ReadXMPData(tctest::U16(dir.File("missing.wav")), packet);
    EXPECT_TRUE(packet.empty());

    const std::string bare = dir.File("bare.wav");
    Write(bare, MinimalWav());
    ReadXMPData(tctest::U16(bare), packet);
    ASSERT_TRUE(mdtest::IsWellFormed(packet));
    EXPECT_EQ(mdtest::Parse(packet).CountArrayItems(kXMP_NS_DC, "title"), 0);

    for (const auto& [name, bytes] : {std::pair{"tagged.wav", MinimalWav()}, std::pair{"tagged.jpg", MinimalJpeg()}}) {
        const std::string path = dir.File(name);
        Write(path, bytes);
        ASSERT_TRUE(PutTitle(path, std::string("Title of ") + name)) << name;
        ReadXMPData(tctest::U16(path), packet);
        EXPECT_EQ(Title(packet), std::string("Title of ") + name);
    }

    const std::string tiff = dir.File("picture.tif");
    Write(tiff, std::string("II*\0\x08\0\0\0\0\0\0\0", 12));
    packet = Packet("old");
    ReadXMPData(tctest::U16(tiff), packet);
    EXPECT_TRUE(packet.empty());

    const std::string damaged = dir.File("damaged.wav");
    std::string bytes = MinimalWav();
    // Keeps 20 of the 52 bytes: the 12-byte RIFF header and the format chunk's name and size,
    // without its content.
    bytes.resize(20);
    Write(damaged, bytes);
    packet = Packet("old");
    ReadXMPData(tctest::U16(damaged), packet);
    EXPECT_TRUE(packet.empty());
}

// format is in both packets and takes the second value; scene is in the first alone and survives.
// Two empty inputs still give a well-formed packet.
TEST(MergeXMPData, TheSecondPacketWinsAndOnlyMissingPropertiesAreAdded)
{
    Kvx::BinaryData a = Packet(mdtest::Wrap("<dc:format>first</dc:format><xmpDM:scene>only first</xmpDM:scene>"));
    Kvx::BinaryData b = Packet(mdtest::Wrap("<dc:format>second</dc:format>"));
    Kvx::BinaryData result;
    MergeXMPData(a, b, result);
    ASSERT_TRUE(mdtest::IsWellFormed(result));
    const XMPMeta merged = mdtest::Parse(result);
    EXPECT_EQ(Property(merged, kXMP_NS_DC, "format"), "second");
    EXPECT_EQ(Property(merged, kXMP_NS_DM, "scene"), "only first");

    Kvx::BinaryData e1, e2, empty;
    MergeXMPData(e1, e2, empty);
    EXPECT_FALSE(empty.empty());
    EXPECT_TRUE(mdtest::IsWellFormed(empty));

    // The same blob as input and result.
    MergeXMPData(a, b, a);
    // The result shares storage with the first input, so the merge must finish reading a before it
    // writes.
    EXPECT_EQ(Property(mdtest::Parse(a), kXMP_NS_DC, "format"), "second");
    EXPECT_EQ(Property(mdtest::Parse(a), kXMP_NS_DM, "scene"), "only first");

    Kvx::BinaryData bad = Packet("<broken");
    // A packet that does not parse throws before the result is touched.
    const Kvx::BinaryData before = result;
    EXPECT_THROW(MergeXMPData(bad, b, result), XMP_Error);
    EXPECT_EQ(result, before);
}

TEST(InjectSrcXMP, TheSourceBecomesTheOnlyIngredient)
{
    Kvx::BinaryData source = Packet(mdtest::Wrap("<dc:format>video/source</dc:format>"));
    Kvx::BinaryData target;
    InjectSrcXMP(source, target);
    ASSERT_TRUE(mdtest::IsWellFormed(target));
    const XMPMeta xmp = mdtest::Parse(target);
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Ingredients"), 1);
    ASSERT_EQ(xmp.CountArrayItems(kXMP_NS_XMP_MM, "Pantry"), 1);
    // The identifier ties the two arrays together: the ingredient names the source, and the pantry
    // item with the same InstanceID carries its metadata, here the format.
    const std::string ingredientID = Property(xmp, kXMP_NS_XMP_MM, "xmpMM:Ingredients[1]/stRef:instanceID");
    EXPECT_FALSE(ingredientID.empty());
    EXPECT_EQ(Property(xmp, kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/xmpMM:InstanceID"), ingredientID);
    EXPECT_EQ(Property(xmp, kXMP_NS_XMP_MM, "xmpMM:Pantry[1]/dc:format"), "video/source");

    tctest::TempDir dir;
    const std::string listing = mdtest::ExifToolStruct(dir, target);
    if (std::string(QVT_EXIFTOOL).empty())
        GTEST_SKIP() << "exiftool not found";
    EXPECT_NE(listing.find("\"Ingredients\""), std::string::npos) << listing;
    EXPECT_NE(listing.find("\"Pantry\""), std::string::npos) << listing;
    EXPECT_NE(listing.find(ingredientID), std::string::npos) << listing;

    // An unparseable target throws and keeps its bytes.
    Kvx::BinaryData bad = Packet("<broken");
    const Kvx::BinaryData before = target;
    EXPECT_THROW(InjectSrcXMP(source, bad), XMP_Error);
    EXPECT_EQ(bad, Packet("<broken"));
    (void)before;
}

} // namespace
