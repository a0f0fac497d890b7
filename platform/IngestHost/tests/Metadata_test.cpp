// Reading a file's XMP by path: handler formats through the XMP toolkit,
// the side-car only when asked for, and sources through the factory with
// their side-car first.
#include <fstream>

#include "TestSupport.h"
#include "TollanXMPFiles/TollanXMPFiles.h"

namespace ingesttest {
namespace {

using Meta = TXMPMeta<std::string>;
using Files = TXMPFiles<std::string>;

const std::string kWrapped =
    "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\">"
    "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\"><rdf:Description "
    "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" dc:format=\"@FORMAT@\"/></rdf:RDF></x:xmpmeta>"
    "<?xpacket end=\"w\"?>";

std::string Packet(const std::string& format)
{
    std::string p = kWrapped;
    p.replace(p.find("@FORMAT@"), 8, format);
    return p;
}

void Write(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

std::string LE(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

// A small PCM WAV whose audio bytes are given.
std::string Wav(const std::string& audio)
{
    std::string body = "WAVEfmt " + LE(16) +
                       std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x40\x1f\x00\x00\x01\x00\x08\x00", 16) + "data" +
                       LE(uint32_t(audio.size())) + audio + (audio.size() & 1 ? std::string(1, '\0') : "");
    return "RIFF" + LE(uint32_t(body.size())) + body;
}

std::string Jpeg()
{
    return "\xFF\xD8\xFF\xE0" + std::string("\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 16) +
           std::string("\xFF\xDA\x00\x02", 4) + "scan\xFF\xD9";
}

void Put(const std::string& path, const Meta& meta)
{
    Files files;
    ASSERT_TRUE(files.OpenFile(path.c_str(), kXMP_UnknownFile, 0x222));
    files.PutXMP(meta);
    files.CloseFile();
}

Meta Read(const std::string& path, bool sidecarFirst, bool& found, bool& writable)
{
    Kvx::BinaryData packet;
    found = false;
    writable = false;
    EXPECT_EQ(IngestHost::ReadMetadataFromPath(U16(path), sidecarFirst, packet, found, writable), 0);
    Meta meta;
    if (found)
        meta.ParseFromBuffer(reinterpret_cast<const char*>(packet.data()), XMP_StringLen(packet.size()), 0);
    return meta;
}

std::string Format(const Meta& meta)
{
    std::string v;
    meta.GetProperty(kXMP_NS_DC, "format", &v, nullptr);
    return v;
}

// A WAV and a JPEG carrying XMP give it with the side-car flag false; the
// JPEG's extended part is joined in.
TEST(IngestHostMetadata, HandlerFormatsGiveTheirOwnPacket)
{
    TempDir dir;
    const std::string wav = dir.File("a.wav"), jpeg = dir.File("a.jpg");
    Write(wav, Wav(std::string(100, '\x80')));
    Write(jpeg, Jpeg());
    Meta small;
    small.SetProperty(kXMP_NS_DC, "format", "audio/wav", 0);
    Put(wav, small);
    Meta large;
    large.SetProperty(kXMP_NS_DC, "format", "image/jpeg", 0);
    const std::string description(150000, 'd');
    large.SetProperty(kXMP_NS_DC, "description", description.c_str(), 0);
    Put(jpeg, large);
    // A side-car beside each, which false must not read.
    Write(dir.File("a.xmp"), Packet("side-car"));

    bool found = false, writable = false;
    EXPECT_EQ(Format(Read(wav, false, found, writable)), "audio/wav");
    EXPECT_TRUE(found);
    EXPECT_TRUE(writable);
    const Meta fromJpeg = Read(jpeg, false, found, writable);
    EXPECT_EQ(Format(fromJpeg), "image/jpeg");
    std::string read;
    EXPECT_TRUE(fromJpeg.GetProperty(kXMP_NS_DC, "description", &read, nullptr));
    EXPECT_EQ(read, description);
}

// The side-car is read only when asked for; false gives the file's own,
// here nothing. Audio bytes that look like a packet are no XMP.
TEST(IngestHostMetadata, SidecarOnlyWhenAskedAndNoScanOfHandlerFormats)
{
    TempDir dir;
    const std::string wav = dir.File("clip.wav");
    Write(wav, Wav(std::string(64, '\x80')));
    Write(dir.File("clip.xmp"), Packet("side-car"));
    bool found = true, writable = true;
    Read(wav, false, found, writable);
    EXPECT_FALSE(found);
    EXPECT_EQ(Format(Read(wav, true, found, writable)), "side-car");
    EXPECT_TRUE(found);

    const std::string posing = dir.File("posing.wav");
    Write(posing, Wav(Packet("in the audio")));
    Read(posing, false, found, writable);
    EXPECT_FALSE(found);

    Kvx::BinaryData packet;
    EXPECT_EQ(IngestHost::ReadMetadataFromPath(U16(dir.File("missing.wav")), false, packet, found, writable),
              IngestHost::kResultFileOpenFailed);
}

class IngestHostSourceXMP : public HostTest {};

// Through the factory a source's side-car comes first.
TEST_F(IngestHostSourceXMP, FactoryReadsTheSourcesSidecarFirst)
{
    const std::string embedded = Packet("embedded");
    const std::string path = WriteClip(mDir, "x.tstclip", "width=8\n# " + embedded + "\n");
    const std::string sidecar = Packet("side-car");
    Write(mDir.File("x.xmp"), sidecar);
    auto factory = Factory();
    bool pending = false;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(factory->OpenFile(U16(path), {}, {}, {}, {}, false, pending, info, xmp, props, true), 0);
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), sidecar);
    auto xmpFace = QDR::QueryInterfaceRef<BE::IMediaInfoXMP>(info);
    ASSERT_TRUE(xmpFace);
    Kvx::BinaryData again;
    ASSERT_EQ(xmpFace->GetXMP(Kvx::BinaryData(), 0, 0, again), 0);
    EXPECT_EQ(std::string(again.begin(), again.end()), sidecar);
    // The file's own packet when asked without the side-car.
    Kvx::BinaryData own;
    bool found = false, writable = false;
    ASSERT_EQ(IngestHost::ReadMetadataFromPath(U16(path), false, own, found, writable), 0);
    EXPECT_EQ(std::string(own.begin(), own.end()), embedded);
}

} // namespace
} // namespace ingesttest
