// Trimmed copies through IngestHost's copy call: new OP-Atom files per
// segment and channel, read back by ffprobe, ffmpeg, mediainfo, xmllint,
// the kit and P2In itself.
#include <gtest/gtest.h>

#include <cstring>

#include "P2InTestSupport.h"
#include "IngestHost/ImportedFileServices.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "P2In/ClipXml.h"
#include "P2In/ClipXmlWriter.h"
#include "QDR/ClassFactory.h"

namespace {

using namespace p2intest;
using Services = Zq::IImportedFileServices;

// Nothing below names this object again, so whatever it does happens when it is constructed, ahead
// of the tests, and when it is destroyed.
const Environment sEnvironment;

std::string U8(const std::u16string& s) { return zereviz::utility::UTF16to8(s); }

// Time units in one frame. CopyRange takes its start and length in these units, so frame 2 is
// passed as 2002 and twelve frames as 12012.
constexpr int32_t kDivisor = 1001;
// Each coded frame has this same size, so frame n of a bare stream begins at n * 120000. The tests
// cut their expected bytes out of the source that way.
constexpr int kFrameBytes = 120000; // DV25 at 29.97

// Runs ffmpeg on one file and returns what it writes to standard output, which the closing dash
// selects. The path goes into single quotes, so it must not contain one itself.
std::string Bytes(const std::string& path, const std::string& args)
{
    std::string out;
    RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' " + args + " -", "ffmpeg", &out);
    return out;
}
// Copies the coded video without decoding it, so comparing two results shows that a trim kept the
// frames byte for byte.
std::string Coded(const std::string& path) { return Bytes(path, "-c:v copy -f rawvideo"); }
// Two bytes a sample for the single-channel files used here, which is why sample positions are
// doubled wherever this string is cut.
std::string Samples(const std::string& path) { return Bytes(path, "-f s16le"); }

// A segment's clip XML with its essence list and its place in the shot.
std::string SegmentXml(const std::string& name, int frames, int offset, const std::string& previous,
                       const std::string& next)
{
    // An empty name gives no element at all: the first segment carries no Previous and the last no
    // Next.
    auto clip = [](const std::string& tag, const std::string& n) {
        return n.empty()
                   ? std::string()
                   : "<" + tag + "><ClipName>" + n + "</ClipName><GlobalClipID>G" + n + "</GlobalClipID></" + tag + ">";
    };
    // Four entries, to agree with the four channels that MakeShot gives each clip.
    std::string audio;
    for (int k = 0; k < 4; ++k)
        audio += "<Audio><AudioIndex><StartByteOffset>0</StartByteOffset><DataSize>0</DataSize></AudioIndex></Audio>";
    // The byte offsets and sizes of the source are left at zero, so the real values found later in
    // a trimmed clip's XML cannot have been copied from here. All segments share the shot id SHOT
    // and name 0001AA as their Top.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<P2Main><ClipContent><ClipName>" + name +
           "</ClipName><GlobalClipID>G" + name + "</GlobalClipID><Duration>" + std::to_string(frames) +
           "</Duration><EssenceList><Video><StartTimecode>00:00:00:00</StartTimecode><VideoIndex>"
           "<StartByteOffset>0</StartByteOffset><DataSize>0</DataSize></VideoIndex></Video>" +
           audio + "</EssenceList><Relation><OffsetInShot>" + std::to_string(offset) +
           "</OffsetInShot><GlobalShotID>SHOT</GlobalShotID><Connection>" + clip("Top", "0001AA") +
           clip("Previous", previous) + clip("Next", next) +
           "</Connection></Relation><ClipMetadata><UserClipName>U</UserClipName></ClipMetadata></ClipContent></P2Main>\n";
}

// Gives each test a started kit, a running host with the P2In plugin loaded, and a temporary
// folder for its card and output.
class TrimTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitTest::StartKit();
        IngestHost::Initialize();
        // A failure here keeps the test body from running, but gtest still calls TearDown, so the
        // host is shut down either way.
        ASSERT_EQ(IngestHost::LoadImporter(U16(P2IN_PLUGIN)), QDR::kSuccess);
    }
    // Runs after the test body has returned, so the references it held in local variables are gone
    // before the host shuts down.
    void TearDown() override { IngestHost::Shutdown(); }

    // Three segments of six frames, four channels each, the segments'
    // timecodes ten seconds apart.
    void MakeShot(Card& card)
    {
        const char* names[] = {"0001AA", "0001AB", "0001AC"};
        for (int i = 0; i < 3; ++i) {
            // The extra zero pads the first segment's seconds: i = 0 gives 01:00:00:00, i = 1
            // gives 01:00:10:00 and i = 2 gives 01:00:20:00. The gaps make it visible which
            // segment a trimmed file took its timecode from.
            const std::string tc = "01:00:" + std::to_string(10 * i) + (i ? "" : "0") + ":00";
            ASSERT_TRUE(Ffmpeg(VideoArgs("dv25_525", 6) + " -timecode " + tc + " -f mxf_opatom", card.Video(names[i])));
            // Six frames last 6 * 1001 / 30000 = 0.2002 seconds, or 9609.6 samples at 48000 Hz.
            // That fraction is why the audio cuts do not fall exactly on the video cuts.
            ASSERT_TRUE(card.AddClip({names[i], "G", 6}, "", 4, 16, 6 * 1001.0 / 30000));
            WriteText(card.Xml(names[i]),
                      SegmentXml(names[i], 6, 6 * i, i ? names[i - 1] : "", i < 2 ? names[i + 1] : ""));
        }
    }

    // Opens a clip the way the host does and asks its importer instance for the copy services. The
    // media info goes back through the reference, so the caller holds it beside the services.
    QDR::InterfaceRef<Services> Open(const std::string& path, BE::Deprecated::IMediaInfoRef& info)
    {
        auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
        bool pending = true;
        Kvx::BinaryData xmp;
        Zq::PropertyTextMap props;
        EXPECT_EQ(factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC,
                                    qelmediatypes::kFrameRate_Audio48000, BE::FrameRect(0, 0, 720, 480),
                                    qelmediatypes::kPixelAspectRatio_Square, false, pending, info, xmp, props, true),
                  0);
        QDR::InterfaceRef<Services> services;
        // After a failed open there is no media info to ask, and the services stay null.
        if (info)
            info->GetImporterInstance()->QueryInterface(Services::kIID, reinterpret_cast<void**>(services.Receive()));
        // An ASSERT cannot be used in a function that returns a value, so each caller asserts on
        // the result before using it.
        EXPECT_TRUE(services);
        return services;
    }
    std::string Folder(const std::string& name) { return mTemp.File(name); }
    TempDir mTemp;
};

// The audio position of a frame, in single precision as the importer has it.
int64_t SampleOf(int64_t frame)
{
    // One frame is 1601.6 samples: frame 2 lies at 3203.2 and gives 3203, frame 14 at 22422.4 and
    // gives 22422. The cast drops the fraction. Where the product is nearly whole, as for frame 10
    // at 16016, single-precision rounding can decide between two neighbouring samples, so the
    // arithmetic must stay in float.
    const int64_t ticksPerFrame = kTicksPerSecond * 1001 / 30000;
    return int64_t(float(frame * ticksPerFrame) / float(kTicksPerSecond) * 48000.0f);
}

std::string XmlText(P2In::DOMElement* content, const std::u16string& path)
{
    // Splits at the last slash: Relation/OffsetInShot reads the child OffsetInShot of Relation,
    // while a plain name such as Duration is read from the content element itself.
    const size_t slash = path.rfind(u'/');
    P2In::DOMElement* parent = slash == std::u16string::npos ? content : P2In::FindPath(content, path.substr(0, slash));
    return U8(P2In::ReadChildText(parent, (slash == std::u16string::npos ? path : path.substr(slash + 1)).c_str()));
}

// Brings ffprobe's identifiers into the form of the clip XML: 0x06ab becomes 06AB.
std::string Upper(std::string s)
{
    // The cast matters because toupper is undefined for negative char values. Raising the case
    // first lets a single comparison below catch both 0x and 0X.
    for (auto& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    if (s.rfind("0X", 0) == 0)
        s.erase(0, 2);
    return s;
}

// A range from the first segment into the third: a file per segment and its
// channels, each with its share of the range.
TEST_F(TrimTest, SpannedRangeWritesAFileSetPerSegment)
{
    Card card(Folder("CARD"));
    // An ASSERT inside MakeShot leaves only MakeShot, so this wrapper is what ends the test when
    // the card could not be built.
    ASSERT_NO_FATAL_FAILURE(MakeShot(card));
    const std::string out = Folder("OUT") + "/CONTENTS/VIDEO/";
    fs::create_directories(out);
    BE::Deprecated::IMediaInfoRef info;
    auto services = Open(card.Video("0001AA"), info);
    ASSERT_TRUE(services);

    std::vector<std::pair<int32_t, int32_t>> calls;
    // Frames 2 to 13 of the 18-frame shot: the last four of the first segment, all six of the
    // second and the first two of the third.
    const Services::CopySpan range{2 * kDivisor, 12 * kDivisor, kDivisor};
    ASSERT_EQ(services->CopyRange(range, {}, U16(out + "NEW.MXF"),
                                  [&](int32_t done, int32_t total) {
                                      calls.emplace_back(done, total);
                                      return true;
                                  }),
              0);
    // The first creator writes a frame a pass: its four frames, then the total.
    ASSERT_FALSE(calls.empty());
    // Call i must report i + 1 of 12 frames, held at 12 for any call after that. The total is that
    // of the whole range, not of one segment.
    for (size_t i = 0; i < calls.size(); ++i)
        EXPECT_EQ(calls[i], std::make_pair(std::min<int32_t>(int32_t(i) + 1, 12), 12)) << i;

    // The expected split. The frame counts 4, 6 and 2 add up to 12, and each offset is the sum of
    // the counts before it: 0, 4, 10. Only the first file starts inside its segment, so only its
    // timecode moves, by two frames.
    struct Share {
        std::string file, source, timecode;
        int segmentIn, frames, offsetInShot;
    } shares[] = {
        {"NEW", "0001AA", "01:00:00:02", 2, 4, 0},
        {"NEW_1", "0001AB", "01:00:10:00", 0, 6, 4},
        {"NEW_2", "0001AC", "01:00:20:00", 0, 2, 10},
    };
    // Audio: the range in samples of the clip, cut at the segments' audio
    // lengths (the whole sample frames of their six frames).
    std::vector<std::string> sourceSamples[3];
    const int64_t lengths[3] = {9609, 9609, 9609};
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 4; ++k)
            sourceSamples[i].push_back(Samples(card.Audio(shares[i].source, k)));
    // The out point is exclusive: 2 + 12 = 14. The range therefore runs from sample 3203 up to
    // 22422, 19219 samples in each channel.
    const int64_t inSample = SampleOf(2), outSample = SampleOf(14);
    std::string shot;
    int64_t segmentStart = 0;
    for (int i = 0; i < 3; ++i) {
        const Share& s = shares[i];
        const std::string video = out + s.file + ".MXF";
        SCOPED_TRACE(video);
        EXPECT_EQ(MxfTest::Probe(video, "duration_ts"), std::to_string(s.frames));
        EXPECT_EQ(MxfTest::Probe(video, "TAG:timecode", true), s.timecode);
        // The strings are compared inside EXPECT_TRUE so that a mismatch does not print hundreds
        // of kilobytes of coded video.
        const std::string source = Coded(card.Video(s.source));
        const std::string coded = Coded(video);
        EXPECT_TRUE(coded == source.substr(size_t(s.segmentIn) * kFrameBytes, size_t(s.frames) * kFrameBytes));
        const std::string report = MxfTest::Run("mediainfo --Full '" + video + "'");
        EXPECT_NE(report.find("OP-Atom"), std::string::npos);
        KitTest::OpenFile opened = KitTest::Open(video);
        ASSERT_TRUE(opened.ok);
        // The two labels differ in a single byte: the first file of the set must carry 02 there
        // and the later ones 03.
        EXPECT_EQ(MXF::SDK::Metadata::Structural::findPreface(opened.metadata)->operationalPattern()->toString(),
                  i == 0 ? "06.0e.2b.34.04.01.01.02.0d.01.02.01.10.02.00.00"
                         : "06.0e.2b.34.04.01.01.02.0d.01.02.01.10.03.00.00");
        // The range is clipped to this segment and made relative to its start. The three segments
        // give 3203 to 9609, 0 to 9609 and 0 to 3204, that is 6406 + 9609 + 3204 = 19219 samples,
        // so none is lost or doubled at a seam.
        const int64_t from = std::max(inSample, segmentStart) - segmentStart;
        const int64_t to = std::min(outSample, segmentStart + lengths[i]) - segmentStart;
        for (int k = 0; k < 4; ++k) {
            // Twelve bytes hold any int with its terminator. The channel number follows the file
            // name directly, so channel 3 of NEW_1 is NEW_103.MXF.
            char two[12];
            std::snprintf(two, sizeof two, "%02d", k);
            const std::string channel = out + s.file + two + ".MXF";
            EXPECT_TRUE(Samples(channel) == sourceSamples[i][k].substr(size_t(from) * 2, size_t(to - from) * 2))
                << channel;
            // The first nine characters reach through the colon after the seconds, so 01:00:10:00
            // becomes 01:00:10:02. Channel files of the later segments are thus expected at frame
            // 02 although their video file says 00.
            EXPECT_EQ(MxfTest::Probe(channel, "TAG:timecode", true),
                      i ? shares[i].timecode.substr(0, 9) + "02" : "01:00:00:02");
        }
        segmentStart += lengths[i];

        // The new clip XML beside the file.
        const std::string xml = out + s.file + ".XML";
        int status = -1;
        MxfTest::Run("xmllint --noout '" + xml + "' 2>&1", &status);
        EXPECT_EQ(status, 0);
        P2In::ClipXmlParser parser;
        P2In::DOMDocument* doc = P2In::LoadClipXml(parser, U16(xml));
        ASSERT_NE(doc, nullptr);
        P2In::DOMElement* content = P2In::FindChildElement(doc->getDocumentElement(), u"ClipContent");
        EXPECT_EQ(XmlText(content, u"ClipName"), s.file);
        EXPECT_EQ(XmlText(content, u"Duration"), std::to_string(s.frames));
        // The clip's id has to be the material package's identifier in the new video file, which
        // ties the XML to that file.
        EXPECT_EQ(XmlText(content, u"GlobalClipID"), Upper(MxfTest::Probe(video, "TAG:material_package_umid", true)));
        EXPECT_EQ(XmlText(content, u"Relation/OffsetInShot"), std::to_string(s.offsetInShot));
        // The first file sets the shot id that the other two must repeat. After the loop it is
        // checked to be non-empty and different from the source's SHOT.
        if (i == 0)
            shot = XmlText(content, u"Relation/GlobalShotID");
        EXPECT_EQ(XmlText(content, u"Relation/GlobalShotID"), shot);
        EXPECT_EQ(XmlText(content, u"Relation/Connection/Top/ClipName"), "NEW");
        // The ends of the chain read as empty text: Previous for the first file, Next for the
        // last.
        EXPECT_EQ(XmlText(content, u"Relation/Connection/Previous/ClipName"), i ? shares[i - 1].file : "");
        EXPECT_EQ(XmlText(content, u"Relation/Connection/Next/ClipName"), i < 2 ? shares[i + 1].file : "");
        const int64_t offset = std::stoll(XmlText(content, u"EssenceList/Video/VideoIndex/StartByteOffset"));
        const int64_t size = std::stoll(XmlText(content, u"EssenceList/Video/VideoIndex/DataSize"));
        EXPECT_EQ(size, int64_t(s.frames) * kFrameBytes);
        const std::vector<uint8_t> file = MxfTest::ReadFile(video);
        // This has to stop the test, because the iterators below would otherwise run past the end
        // of the buffer.
        ASSERT_LE(size_t(offset + size), file.size());
        EXPECT_TRUE(std::string(file.begin() + offset, file.begin() + offset + size) == coded);
    }
    EXPECT_FALSE(shot.empty());
    EXPECT_NE(shot, "SHOT");

    // P2In opens the new clips as one shot, and its frames are the source's.
    auto modules = Ingest::GetLoadedImporters();
    ASSERT_FALSE(modules.empty());
    ImporterFile f(modules.front());
    // Opens the middle file on purpose: the duration of twelve frames shows that the whole shot is
    // found from any one of its members.
    ASSERT_EQ(f.Open(out + "NEW_1.MXF"), 0);
    ASSERT_EQ(f.Info(), kImportResultMonoStream);
    // The unary plus makes a plain value of the field, so the macro does not bind a reference to a
    // member of the record.
    EXPECT_EQ(+f.info.videoDuration, 12u * 1001);
    const std::string source = Coded(card.Video("0001AA")) + Coded(card.Video("0001AB")) + Coded(card.Video("0001AC"));
    const int64_t tpf = kTicksPerSecond * 1001 / 30000;
    // Frames 3 and 4 lie on either side of the seam between NEW and NEW_1. Frames 0 and 11 are the
    // ends of the shot.
    for (int n : {0, 3, 4, 11}) {
        CwlVOviHandle h = nullptr;
        ImportGetFrameRequest req{};
        req.privateData = f.access.privateData;
        // Half a frame is added so that the time falls in the middle of frame n and rounding
        // cannot move it to a neighbour.
        req.time = n * tpf + tpf / 2;
        const ImportFrameFormat any{0, 0, 0};
        req.formats = &any;
        req.formatCount = 1;
        req.outFrame = &h;
        ASSERT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 0) << n;
        char* pixels = nullptr;
        IngestHost::GetVOviSuite()->GetPixels(h, kCwlVOviAccess_Read, &pixels);
        ASSERT_NE(pixels, nullptr);
        // The buffer holds the coded DV frame, not decoded pixels. The trim began at source frame
        // 2, so new frame 11 must equal source frame 13.
        EXPECT_TRUE(std::string(pixels, kFrameBytes) == source.substr(size_t(n + 2) * kFrameBytes, kFrameBytes)) << n;
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
}

std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(folder))
        out.push_back(e.path().filename().string());
    // The directory is listed in no particular order, so the names are sorted before being
    // compared with a fixed list.
    std::sort(out.begin(), out.end());
    return out;
}

// A range inside one segment, keep-video 0, and a cancel at once.
TEST_F(TrimTest, RangesSwitchesAndCancel)
{
    Card card(Folder("CARD"));
    ASSERT_NO_FATAL_FAILURE(MakeShot(card));
    BE::Deprecated::IMediaInfoRef info;
    auto services = Open(card.Video("0001AB"), info);
    ASSERT_TRUE(services);

    // Frames 7 to 9 lie in the second segment only: its in point 1, its out point 4.
    const std::string one = Folder("ONE") + "/";
    fs::create_directories(one);
    ASSERT_EQ(services->CopyRange({7 * kDivisor, 3 * kDivisor, kDivisor}, {}, U16(one + "ONE.MXF"), nullptr), 0);
    EXPECT_EQ(Files(one),
              (std::vector<std::string>{"ONE.MXF", "ONE.XML", "ONE00.MXF", "ONE01.MXF", "ONE02.MXF", "ONE03.MXF"}));
    // Shot frame 7 is frame 1 of the second segment (7 - 6), so the copy starts one frame into
    // that file and its timecode ends in 01.
    EXPECT_TRUE(Coded(one + "ONE.MXF") == Coded(card.Video("0001AB")).substr(kFrameBytes, 3 * kFrameBytes));
    EXPECT_EQ(MxfTest::Probe(one + "ONE.MXF", "TAG:timecode", true), "01:00:10:01");
    P2In::ClipXmlParser parser;
    P2In::DOMDocument* doc = P2In::LoadClipXml(parser, U16(one + "ONE.XML"));
    ASSERT_NE(doc, nullptr);
    // A trim that stays within one segment yields a clip on its own, with no shot relation carried
    // over from the source.
    EXPECT_EQ(P2In::FindPath(P2In::FindChildElement(doc->getDocumentElement(), u"ClipContent"), u"Relation"), nullptr);

    // Keep-video 0: the channel files alone.
    const std::string sound = Folder("SOUND") + "/";
    fs::create_directories(sound);
    Services::CopySwitches noVideo;
    noVideo.keepVideo = false;
    ASSERT_EQ(services->CopyRange({7 * kDivisor, 3 * kDivisor, kDivisor}, noVideo, U16(sound + "S.MXF"), nullptr), 0);
    // No clip XML is written either when the video is left out.
    EXPECT_EQ(Files(sound), (std::vector<std::string>{"S00.MXF", "S01.MXF", "S02.MXF", "S03.MXF"}));

    // A callback that stops at once: the trim answers the aborted result
    // and removes every file it had begun, so none passes for a clip.
    const std::string stop = Folder("STOP") + "/";
    fs::create_directories(stop);
    int calls = 0;
    EXPECT_EQ(services->CopyRange({2 * kDivisor, 12 * kDivisor, kDivisor}, {}, U16(stop + "C.MXF"),
                                  [&](int32_t, int32_t) {
                                      ++calls;
                                      return false;
                                  }),
              int32_t(0xA00F0007));
    // Once the callback has returned false it must not be called again.
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(Files(stop).empty());
}

// A DV100 720p clip whose frames say 29.97: two edit units a frame, so the
// trim doubles the host's range.
TEST_F(P2InTest, FieldsDoubledClipTrimsTwoEditUnitsAFrame)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 64}, "dv100_720p", 1));
    const std::string video = card.Video("0001AA");
    // The first frame says 29.97.
    ASSERT_NO_FATAL_FAILURE(SetRatePack(video, 0x30));
    const std::string source = Coded(video);
    // Makes sure the source has all 64 edit units of 240000 bytes, so the cut further down
    // compares real data.
    ASSERT_EQ(source.size(), 64u * 240000);

    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(video), 0);
    ASSERT_EQ(f.Info(), kImportResultMonoStream); // its channel follows
    ASSERT_EQ(+f.info.videoScale, 30000u);        // fields doubled
    f.Info(1);                                    // the audio stream, as the host asks for it

    const std::string out = Folder("OUT") + "/";
    fs::create_directories(out);
    // The record keeps only a pointer to this text, so it needs a variable that lives until the
    // call has returned.
    const std::u16string destination = U16(out + "D.MXF");
    ImportCopyRecord rec{};
    rec.privateData = f.access.privateData;
    // Start and length count host frames. At two edit units each, host frames 10 to 29 become edit
    // units 20 to 59, hence the 40 units and the skip of 20 in the checks below.
    rec.firstFrame = 10 * kDivisor;
    rec.frameCount = 20 * kDivisor;
    rec.keepAudio = 1;
    rec.keepVideo = 1;
    rec.destinationPath = destination.c_str();
    rec.timeUnitsPerFrame = kDivisor;
    ASSERT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), 0);
    EXPECT_EQ(MxfTest::Probe(out + "D.MXF", "duration_ts"), "40");
    EXPECT_TRUE(Coded(out + "D.MXF") == source.substr(20 * 240000, 40 * 240000));
    // Its audio is the range's own: frames 10 to 30 at 29.97, not twice
    // that position.
    const std::string samples = Samples(card.Audio("0001AA", 0));
    const int64_t from = SampleOf(10), to = SampleOf(30);
    ASSERT_GE(samples.size(), size_t(to) * 2);
    EXPECT_TRUE(Samples(out + "D00.MXF") == samples.substr(size_t(from) * 2, size_t(to - from) * 2));

    // Without the private data there is nothing to trim.
    ImportCopyRecord none{};
    // A zeroed record has null private data, and the call must answer with a result code.
    EXPECT_EQ(f.Call(kImportSelCopyRange, &f.access, &none), kImportResultNoSuite);
}

} // namespace
