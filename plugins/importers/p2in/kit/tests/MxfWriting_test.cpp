// OP-Atom files written through the kit as the trim writes them, read back
// by ffprobe, mediainfo, ffmpeg and the kit.
#include "KitTestSupport.h"

#include <filesystem>

#include "QDR/File.h"

using namespace KitTest;
using namespace MXF::SDK::Metadata::Structural;

namespace {

// These names serve as keys into the argument table, as file names in the scratch folder and, up
// to the dot, as the names of the table's tests, so they have to stay distinct.
const char* const kDV25Pal = "dv25_625_w.mxf";
const char* const kDV50Ntsc = "dv50_525_w.mxf";
const char* const kPcm24 = "pcm24_w.mxf";

std::string Input(const char* name)
{
    // An unknown name makes args.at throw std::out_of_range instead of starting ffmpeg with no
    // input. The drop-frame timecode is quoted because a bare semicolon would end the shell
    // command.
    static const std::map<std::string, std::string> args = {
        {kDV25Pal,
         "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 6 -c:v dvvideo -pix_fmt yuv420p -timecode 01:00:00:00"},
        {kDV50Ntsc,
         "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 6 -c:v dvvideo -pix_fmt yuv422p -timecode '00:59:59;28'"},
        {kPcm24,
         "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1.5 -c:a pcm_s24le -ac 1 -mxf_audio_edit_rate 25 -timecode 00:00:10:00"},
    };
    return MxfTest::Fixture(name, args.at(name) + " -f mxf_opatom");
}

class MxfWriting : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!MxfTest::HaveTool("ffmpeg") || !MxfTest::HaveTool("ffprobe"))
            GTEST_FAIL() << "ffmpeg and ffprobe (package ffmpeg) are needed";
        StartKit();
    }
    static std::string Out(const std::string& name) { return MxfTest::ScratchFolder() + name; }
};

// TestClock takes no arguments, so the time it returns has to sit in a global that the test sets
// before installing the hook.
Types::TimeStamp gClock;
Types::TimeStamp TestClock() { return gClock; }

} // namespace

// One row of the table. The expected values are strings because they are compared with ffprobe's
// text output as it stands.
struct WriteCase {
    const char* input;
    bool audio;
    bool multiFile;
    const char* codec;
    const char* size;     // "WxH" for picture
    const char* timecode; // ffprobe's start timecode
    // This counts the stream's own units: 6 frames for picture, samples for sound. The sound row
    // expects 72960, not 1.5 s * 48000 = 72000, because at an edit rate of 25 a unit holds 1920
    // samples and 37.5 units are filled up to 38.
    const char* frames;   // ffprobe's duration_ts
};

// Inheriting from the plain fixture and the parameter interface lets the table share SetUp and Out
// with the single tests below.
class MxfWritingTable : public MxfWriting, public ::testing::WithParamInterface<WriteCase> {};

// What outside readers and the kit find in a written file.
TEST_P(MxfWritingTable, OutsideReadersAndTheKitReadTheFile)
{
    const WriteCase& c = GetParam();
    std::string in = Input(c.input);
    ASSERT_FALSE(in.empty());
    std::string out = Out(std::string("out_") + c.input);
    WriteAtom({in, out, c.audio, c.multiFile});

    EXPECT_EQ(MxfTest::Probe(out, "codec_name"), c.codec);
    if (!c.audio)
        EXPECT_EQ(MxfTest::Probe(out, "width") + "x" + MxfTest::Probe(out, "height"), c.size);
    else
        EXPECT_EQ(MxfTest::Probe(out, "sample_rate"), "48000");
    EXPECT_EQ(MxfTest::Probe(out, "duration_ts"), c.frames);
    EXPECT_EQ(MxfTest::Probe(out, "TAG:timecode", true), c.timecode);

    // The kit opens it without a random index pack; the preface carries the pattern.
    OpenFile f = Open(out);
    ASSERT_TRUE(f.ok);
    EXPECT_FALSE(f.reader->hasRIP());
    auto preface = findPreface(f.metadata);
    ASSERT_TRUE(preface);
    // The two labels differ only in their fourteenth byte: 03 for a file that belongs to a set of
    // several, 02 for one that stands alone.
    EXPECT_EQ(preface->operationalPattern()->toString(), c.multiFile
                                                             ? "06.0e.2b.34.04.01.01.02.0d.01.02.01.10.03.00.00"
                                                             : "06.0e.2b.34.04.01.01.02.0d.01.02.01.10.02.00.00");
    auto header = f.reader->headerPartition();
    ASSERT_TRUE(header);
    EXPECT_TRUE(header->pack().closed && header->pack().complete);
    auto footer = f.reader->partitions().back();
    EXPECT_EQ(footer->pack().kind, Packs::PartitionKind::Footer);
    // With no metadata repeated in the footer, a reader depends on the header alone, which is why
    // the header is checked for being both closed and complete.
    EXPECT_EQ(footer->pack().headerByteCount, 0u);

    // The essence read back by the kit and by ffmpeg is what went in.
    ValueSliceSource original(in);
    // ReadEssence fills this with the size of an edit unit in bytes, which the checks at the end
    // compare with the essence type.
    uint32_t unit = 0;
    std::vector<uint8_t> essence = ReadEssence(f, &unit);
    EXPECT_EQ(essence, original.bytes());
    std::string raw = MxfTest::ScratchFolder() + "raw_" + c.input;
    int status = 0;
    // Picture is copied without decoding and sound is written as raw 24-bit samples, so the output
    // can be compared byte for byte with the input essence. The -y option overwrites a file from
    // an earlier run and -nostdin stops ffmpeg from waiting for input.
    MxfTest::Run("ffmpeg -v error -nostdin -y -i '" + out + "' " + (c.audio ? "-f s24le" : "-c:v copy -f rawvideo") +
                     " '" + raw + "'",
                 &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(MxfTest::ReadFile(raw), original.bytes());
    if (c.audio) {
        // One edit unit is a single mono sample of 24 bits, so the duration in the descriptor must
        // equal the byte count divided by 3: 218880 bytes for 72960 samples.
        EXPECT_EQ(unit, 3u);
        auto aes3 = P2In::FindAes3Descriptor(f.metadata);
        ASSERT_TRUE(aes3);
        EXPECT_EQ(aes3->quantizationBits().value_or(0), 24u);
        EXPECT_EQ(aes3->containerDuration().value_or(0), int64_t(original.bytes().size() / 3));
    } else {
        auto cdci = P2In::FindCdciDescriptor(f.metadata);
        ASSERT_TRUE(cdci);
        EXPECT_EQ(cdci->containerDuration().value_or(0), 6);
        // The frame size has to agree with the coding label found in the file. The label compared
        // here demands 144000 bytes a frame, and whatever else is found demands 240000.
        EXPECT_EQ(unit, cdci->pictureEssenceCoding()->toString() == "06.0e.2b.34.04.01.01.01.04.01.02.02.02.01.02.00"
                            ? 144000u
                            : 240000u);
    }
}

INSTANTIATE_TEST_SUITE_P(Atoms, MxfWritingTable,
                         ::testing::Values(WriteCase{kDV25Pal, false, false, "dvvideo", "720x576", "01:00:00:00", "6"},
                                           WriteCase{kDV50Ntsc, false, true, "dvvideo", "720x480", "00:59:59;28", "6"},
                                           WriteCase{kPcm24, true, false, "pcm_s24le", "", "00:00:10:00", "72960"}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so the extension is cut: "dv25_625_w.mxf" becomes
                             // "dv25_625_w".
                             std::string n = info.param.input;
                             return n.substr(0, n.find('.'));
                         });

// mediainfo sees OP-Atom, clip wrapping, a closed complete header and the identification.
TEST_F(MxfWriting, MediainfoReportsTheStructureAndTheIdentification)
{
    if (!MxfTest::HaveTool("mediainfo"))
        GTEST_FAIL() << "mediainfo (package mediainfo) is needed";
    std::string in = Input(kDV25Pal);
    std::string out = Out("mediainfo.mxf");
    WriteAtom({in, out, false, false});
    std::string report = MxfTest::Run("mediainfo --Full '" + out + "'");
    EXPECT_NE(report.find("OP-Atom"), std::string::npos) << report;
    EXPECT_NE(report.find("Clip"), std::string::npos) << report;
    EXPECT_NE(report.find("Closed / Complete"), std::string::npos) << report;
    EXPECT_NE(report.find("Tollan"), std::string::npos) << report;
    EXPECT_NE(report.find("Tollan Cutwell Pro"), std::string::npos) << report;
    // The version string shows in the parse trace (the report gives the product version's numbers).
    std::string details = MxfTest::Run("mediainfo --Details=1 '" + out + "'");
    auto at = details.find("VersionString");
    // The check has to stop the test here, because substr with npos as its start would throw. The
    // value is then looked for in the 200 characters after the field name, so that a "4.0.0"
    // elsewhere in the trace does not count.
    ASSERT_NE(at, std::string::npos) << details.substr(0, 4000);
    EXPECT_NE(details.substr(at, 200).find("4.0.0"), std::string::npos) << details.substr(at, 200);
}

// Two files a second apart: other dates and identifiers, the same identification.
TEST_F(MxfWriting, TwoFilesASecondApartShareTheIdentificationOnly)
{
    std::string in = Input(kDV25Pal);
    Types::TimeStamp first;
    first.year = 2026;
    first.month = 3;
    first.day = 4;
    first.hour = 5;
    first.minute = 6;
    first.second = 7;
    Types::TimeStamp second = first;
    second.second = 8;
    std::vector<SharedPtr<Identification>> ids;
    std::vector<OpenFile> files;
    for (auto stamp : {first, second}) {
        gClock = stamp;
        // The clock is replaced only around the write and restored before the first assertion, so
        // an early return from a failed assertion cannot leave later tests with a frozen clock.
        Types::Factories::TimeStamp::setClockForTesting(&TestClock);
        std::string out = Out("ident" + std::to_string(stamp.second) + ".mxf");
        WriteAtom({in, out, false, false});
        Types::Factories::TimeStamp::setClockForTesting(nullptr);
        // Both files are kept open after the loop, because the package identifiers are compared
        // once both exist.
        files.push_back(Open(out));
        ASSERT_TRUE(files.back().ok);
        auto list = findPreface(files.back().metadata)->identifications();
        ASSERT_EQ(list.size(), 1u);
        ids.push_back(list.front());
    }
    // The dates must match the test clock exactly, which shows that the writer takes its time from
    // the replaceable clock and not straight from the system.
    EXPECT_EQ(ids[0]->modificationDate(), first);
    EXPECT_EQ(ids[1]->modificationDate(), second);
    EXPECT_NE(ids[0]->readUUID("Identification.ThisGenerationUID"),
              ids[1]->readUUID("Identification.ThisGenerationUID"));
    EXPECT_NE(P2In::FindMaterialPackage(files[0].metadata)->packageUID(),
              P2In::FindMaterialPackage(files[1].metadata)->packageUID());
    for (const auto& id : ids) {
        EXPECT_EQ(id->companyName(), u"Tollan");
        EXPECT_EQ(id->productName(), u"Tollan Cutwell Pro");
        EXPECT_EQ(id->versionString(), u"4.0.0");
        ASSERT_TRUE(id->productUID());
        EXPECT_EQ(id->productUID()->toString(), "10.ab.07.a9.e8.9e.75.10.a9.23.ea.92.20.52.41.53");
        EXPECT_EQ(id->productVersion(), Types::ProductVersion(5, 0, 0, 0, Types::kReleased));
    }
}

// The company name is a setting.
TEST_F(MxfWriting, CompanyNameComesFromTheSetting)
{
    P2In::SetMxfCompanyName(u"Another Maker");
    std::string out = Out("company.mxf");
    WriteAtom({Input(kDV25Pal), out, false, false});
    // The setting outlives this test's write, so the usual name is put back before any assertion
    // can return early. The identification tests above expect "Tollan".
    P2In::SetMxfCompanyName(u"Tollan");
    OpenFile f = Open(out);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(findPreface(f.metadata)->identifications().front()->companyName(), u"Another Maker");
}

// The start timecode adds the in point to the component's start.
TEST_F(MxfWriting, StartTimecodeAddsTheInPoint)
{
    std::string out = Out("inpoint.mxf");
    // The last two values ask for a wide picture and an in point of 30 frames. At 25 frames a
    // second that is one second and five frames, so 01:00:00:00 becomes 01:00:01:05.
    WriteAtom({Input(kDV25Pal), out, false, false, true, 30});
    EXPECT_EQ(MxfTest::Probe(out, "TAG:timecode", true), "01:00:01:05");
    OpenFile f = Open(out);
    ASSERT_TRUE(f.ok);
    EXPECT_EQ(P2In::FindCdciDescriptor(f.metadata)->aspectRatio(), Types::Rational(16, 9));
    EXPECT_EQ(MxfTest::Probe(out, "display_aspect_ratio"), "16:9");
}

// A failure of any write of the file layer reaches the caller as BaseException and leaves no file.
TEST_F(MxfWriting, FailedWritesThrowAndLeaveNoFile)
{
    std::string in = Input(kDV25Pal);
    std::string out = Out("failing.mxf");
    // Each round makes a later write fail, until n exceeds the number of writes WriteAtom performs
    // and the round succeeds. If it made nine writes, rounds 1 to 9 would throw and round 10 would
    // end the loop. Should all 64 rounds throw, the existence check after the loop fails.
    for (uint32_t n = 1; n <= 64; ++n) {
        QDR::FileTestHook::Reset();
        QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Write, n, QDR::kResultFileFailed);
        bool threw = false;
        try {
            WriteAtom({in, out, false, false});
        } catch (const Exceptions::BaseException&) {
            threw = true;
        }
        QDR::FileTestHook::Reset();
        if (!threw) {
            // At the first success n is one more than the number of writes made, so this demands
            // at least three.
            EXPECT_GT(n, 3u) << "the header, the essence and the footer are written";
            break;
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << "write " << n;
    }
    EXPECT_TRUE(std::filesystem::exists(out)) << "without a failure the file is written";
}

// A failed read of the file layer, anywhere in the reading path, reaches the caller as the kit's exception or a false
// answer.
TEST_F(MxfWriting, FailedReadsGiveKitExceptionsOrFalse)
{
    std::string in = Input(kDV25Pal);
    // The reference bytes are read before any failure is armed.
    ValueSliceSource whole(in);
    size_t failures = 0;
    for (uint32_t n = 1; n <= 40; ++n) {
        QDR::FileTestHook::Reset();
        QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Read, n, QDR::kResultFileFailed);
        bool failed = false;
        try {
            OpenFile f = Open(in);
            // An essence that comes back short or altered counts as a failure as well, so a read
            // error that was swallowed without a trace still shows up as a difference from the
            // reference.
            failed = !f.ok || ReadEssence(f) != whole.bytes();
        } catch (const Exceptions::BaseException&) {
            failed = true;
        }
        QDR::FileTestHook::Reset();
        // Rounds whose n lies beyond the last read succeed and add 0. The total therefore only has
        // to reach three, not forty.
        failures += failed;
    }
    EXPECT_GT(failures, 2u);
    EXPECT_EQ(ReadEssence(*std::make_unique<OpenFile>(Open(in))), whole.bytes()) << "without a failure";
}
