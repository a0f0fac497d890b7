// ffmpeg's OP-Atom files read through the kit, checked against ffprobe and
// ffmpeg's own essence.
#include "KitTestSupport.h"

using namespace KitTest;
using namespace MXF::SDK::Metadata::Structural;

namespace {

// One fixture and what must be read back from it. The table fills the fields by position, so a new
// or moved field means changing the rows too.
struct Row {
    const char* name;
    const char* args;
    // Also null in the AVC-Intra rows, whose label AvcCoding() builds from the name. Whether a row
    // is sound is decided by soundBits, not by this field.
    const char* coding;   // the tail after the picture-coding prefix; null for sound
    const char* timecode; // -timecode
    // The frame count behind the timecode text. For 00:59:59;28 it is 3599 * 30 + 28 = 107998,
    // less 2 dropped numbers in 54 of the 59 minutes (the tens drop none): 107890.
    int64_t tcStart;
    // The track's rate rounded to whole frames: 30000/1001 gives 30, 60000/1001 gives 60.
    uint16_t tcBase;
    // Must agree with the text above: a semicolon before the frames means drop-frame.
    bool tcDrop;
    uint32_t soundBits;    // 0 for picture
    uint32_t displayWidth; // ffmpeg's descriptor: the display raster
    uint32_t codedWidth;   // ffprobe: the coded picture
};

// Thirteen bytes of a 16-byte label, so a row's tail adds three. kAVC has fourteen and takes two
// more.
const char* const kDV = "06.0e.2b.34.04.01.01.01.04.01.02.02.02.";
const char* const kAVC = "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.";

// The name is the fixture's file name and, up to the dot, the test's name, so it must be unique.
// Keep at least three frames in a picture row, since the essence test reads frame 2 counted from
// 0.
const Row kRows[] = {
    {"dv25_525.mxf", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 5 -c:v dvvideo -pix_fmt yuv411p",
     "02.01.00", "00:59:59;28", 107890, 30, true, 0, 720, 720},
    {"dv25_625.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 5 -c:v dvvideo -pix_fmt yuv420p", "01.02.00",
     "01:00:00:00", 90000, 25, false, 0, 720, 720},
    {"dv50_525.mxf", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 4 -c:v dvvideo -pix_fmt yuv422p",
     "02.03.00", "00:00:10:00", 300, 30, false, 0, 720, 720},
    {"dv50_625.mxf", "-f lavfi -i testsrc=size=720x576:rate=25 -frames:v 4 -c:v dvvideo -pix_fmt yuv422p", "02.04.00",
     "10:00:00:00", 900000, 25, false, 0, 720, 720},
    {"dv100_720p5994.mxf", "-f lavfi -i testsrc=size=960x720:rate=60000/1001 -frames:v 4 -c:v dvvideo -pix_fmt yuv422p",
     "02.07.00", "00:00:01:00", 60, 60, false, 0, 1280, 960},
    {"dv100_1080_2997.mxf",
     "-f lavfi -i testsrc=size=1280x1080:rate=30000/1001 -frames:v 3 -c:v dvvideo -pix_fmt yuv422p", "02.05.00",
     "00:01:00;02", 1800, 30, true, 0, 1920, 1280},
    {"dv100_1080_25.mxf", "-f lavfi -i testsrc=size=1440x1080:rate=25 -frames:v 3 -c:v dvvideo -pix_fmt yuv422p",
     "02.06.00", "00:00:00:10", 10, 25, false, 0, 1920, 1440},
    {"avci100_1080p.mxf",
     "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 -frames:v 3 -c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le",
     nullptr, "01:00:00:00", 108000, 30, false, 0, 1920, 1920},
    {"avci50_1080.mxf",
     "-f lavfi -i testsrc=size=1440x1080:rate=30000/1001 -frames:v 3 -c:v libx264 -avcintra-class 50 -pix_fmt yuv420p10le",
     nullptr, "02:00:00:00", 216000, 30, false, 0, 1440, 1440},
    {"pcm16.mxf",
     "-f lavfi -i sine=frequency=1000:sample_rate=48000 -t 0.4 -c:a pcm_s16le -ac 1 -mxf_audio_edit_rate 25", nullptr,
     "01:00:00:00", 90000, 25, false, 16, 0, 0},
    {"pcm24.mxf",
     "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.3 -c:a pcm_s24le -ac 1 -mxf_audio_edit_rate 30000/1001",
     nullptr, "00:00:01:00", 30, 30, false, 24, 0, 0},
};

// Goes by the start of the row's name: "avci100" gives 31.03 and anything else 21.03, so a row for
// a further class needs its own branch here.
std::string AvcCoding(const Row& row)
{
    return std::string(kAVC) + (std::string(row.name).find("avci100") == 0 ? "31.03" : "21.03");
}

std::string FixtureOf(const Row& row)
{
    // The single quotes keep the semicolon of a drop-frame timecode from ending the shell command.
    return MxfTest::Fixture(row.name, std::string(row.args) + " -timecode '" + row.timecode + "' -f mxf_opatom");
}

class MxfReading : public ::testing::TestWithParam<Row> {
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp makes GoogleTest skip the test body, so a missing tool is
        // reported once and not as a string of failed reads.
        if (!MxfTest::HaveTool("ffmpeg") || !MxfTest::HaveTool("ffprobe"))
            GTEST_FAIL() << "ffmpeg and ffprobe (package ffmpeg) are needed";
        StartKit();
    }
};

} // namespace

// Each file: the preface, the linked source package and its track, the
// descriptor against ffprobe, the timecode, the container status and the
// edit-unit byte count.
TEST_P(MxfReading, HeaderMetadataMatchesFfprobe)
{
    const Row& row = GetParam();
    std::string path = FixtureOf(row);
    ASSERT_FALSE(path.empty()) << "ffmpeg could not make " << row.name;
    OpenFile f = Open(path);
    ASSERT_TRUE(f.ok);
    auto preface = findPreface(f.metadata);
    ASSERT_TRUE(preface);
    auto data = FirstContainerData(f.metadata);
    ASSERT_TRUE(data);
    auto package = Templates::dynamicCast<SourcePackage>(data->linkedPackage());
    ASSERT_TRUE(package) << "the linked package is a source package";
    // Chooses the branch below and the track kind expected: a file must have exactly one of
    // picture and sound.
    bool picture = row.soundBits == 0;
    EXPECT_EQ(P2In::HasPictureTrack(package, 3), picture);
    EXPECT_EQ(P2In::HasSoundTrack(package, 3), !picture);

    auto containers = preface->essenceContainers();
    ASSERT_FALSE(containers.empty());
    EXPECT_EQ(GenericContainer::RP224UniversalLabels::essenceContainerInfo(containers.front()).status, 1);

    auto file = Templates::dynamicCast<FileDescriptor>(package->descriptor());
    ASSERT_TRUE(file);
    Types::Rational rate = file->sampleRate().value_or(Types::Rational());
    if (picture) {
        auto cdci = P2In::FindCdciDescriptor(f.metadata);
        ASSERT_TRUE(cdci);
        std::string coding = row.coding ? std::string(kDV) + row.coding : AvcCoding(row);
        EXPECT_EQ(cdci->pictureEssenceCoding().value_or(Types::UniversalLabel()).toString(), coding);
        // The fallback 99 is neither 0 nor 1, so a missing layout counts as not progressive and
        // does not double the height.
        uint8_t layout = cdci->frameLayout().value_or(99);
        std::string fieldOrder = MxfTest::Probe(path, "field_order");
        // Compares two truth values: layout 0 must go with a progressive or unknown field order,
        // and another layout with neither.
        EXPECT_EQ(layout == 0, fieldOrder == "progressive" || fieldOrder == "unknown") << fieldOrder;
        // With layout 1 the fields are stored separately and the descriptor gives the height of
        // one, so 540 stands for a picture of 1080 lines.
        uint32_t height = cdci->displayHeight() * (layout == 1 ? 2 : 1);
        // The two widths are checked against different sources because they can differ: the 720p
        // DV100 row has 1280 in the descriptor, but ffprobe reports the 960 coded samples.
        EXPECT_EQ(cdci->displayWidth(), row.displayWidth);
        EXPECT_EQ(std::to_string(row.codedWidth), MxfTest::Probe(path, "width"));
        EXPECT_EQ(std::to_string(height), MxfTest::Probe(path, "height"));
        Types::Rational aspect = cdci->aspectRatio().value_or(Types::Rational());
        EXPECT_EQ(std::to_string(aspect.numerator) + ":" + std::to_string(aspect.denominator),
                  MxfTest::Probe(path, "display_aspect_ratio"));
        EXPECT_EQ(std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator),
                  MxfTest::Probe(path, "r_frame_rate"));
        // ffmpeg's OP-Atom descriptor has no container duration; the track's is the same.
        int64_t duration =
            file->containerDuration().value_or(P2In::FindFirstTrack(package, 3)->sequence()->duration().value_or(-1));
        EXPECT_EQ(std::to_string(duration), MxfTest::Probe(path, "duration_ts"));
    } else {
        auto sound = Templates::dynamicCast<GenericSoundEssenceDescriptor>(file);
        ASSERT_TRUE(sound);
        EXPECT_EQ(sound->audioSamplingRate().value_or(Types::Rational()), Types::Rational(48000, 1));
        EXPECT_EQ(std::to_string(sound->audioSamplingRate()->numerator), MxfTest::Probe(path, "sample_rate"));
        EXPECT_EQ(sound->channelCount().value_or(0), 1u);
        EXPECT_EQ(sound->quantizationBits().value_or(0), row.soundBits);
        EXPECT_EQ(std::to_string(*sound->quantizationBits()), MxfTest::Probe(path, "bits_per_sample"));
        EXPECT_FALSE(P2In::FindAes3Descriptor(f.metadata)) << "ffmpeg writes a wave descriptor";
    }

    // Starts as 0/0, so the later check for a non-zero denominator proves that the lookup filled
    // in the rate.
    Types::Rational tcRate(0, 0);
    auto timecode = P2In::FindTimecodeComponent(f.metadata, tcRate);
    ASSERT_TRUE(timecode);
    EXPECT_EQ(timecode->startTimecode(), row.tcStart);
    EXPECT_EQ(timecode->roundedTimecodeBase(), row.tcBase);
    EXPECT_EQ(timecode->dropFrame(), row.tcDrop);
    EXPECT_NE(tcRate.denominator, 0);
    // Goes back from count, base and drop flag to text, which must equal what was given to ffmpeg,
    // separator included.
    EXPECT_EQ(Utils::TimeCode(timecode->roundedTimecodeBase(), timecode->startTimecode(), timecode->dropFrame())
                  .toString(false, true),
              row.timecode);
}

// The essence through the element reader equals ffmpeg's own; frame n lies
// at n times the edit-unit byte count.
TEST_P(MxfReading, EssenceEqualsFfmpegsStream)
{
    const Row& row = GetParam();
    std::string path = FixtureOf(row);
    ASSERT_FALSE(path.empty());
    OpenFile f = Open(path);
    ASSERT_TRUE(f.ok);
    uint32_t unit = 0;
    std::vector<uint8_t> essence = ReadEssence(f, &unit);
    ASSERT_FALSE(essence.empty());

    bool picture = row.soundBits == 0;
    std::string raw = MxfTest::ScratchFolder() + "raw.bin";
    int status = 0;
    // Picture is copied without decoding, so the bytes can be compared as they are. Sound is
    // written in the row's own sample size, 16 or 24 bits.
    MxfTest::Run("ffmpeg -v error -nostdin -y -i '" + path + "' " +
                     (picture ? std::string("-c:v copy -f rawvideo")
                              : "-f " + std::string(row.soundBits == 16 ? "s16le" : "s24le")) +
                     " '" + raw + "'",
                 &status);
    ASSERT_EQ(status, 0);
    std::vector<uint8_t> expected = MxfTest::ReadFile(raw);
    if (picture) {
        EXPECT_EQ(essence, expected);
        // Must stop the test here, as the next line divides by the unit.
        ASSERT_GT(unit, 0u);
        // Integer division drops a remainder, so multiplying back gives the full size only when
        // the essence is a whole number of units.
        size_t frames = essence.size() / unit;
        EXPECT_EQ(frames * unit, essence.size()) << "constant bytes per edit unit";
        if (row.coding) {
            static const std::map<std::string, uint32_t> sizes = {
                {"02.01.00", 120000}, {"01.02.00", 144000}, {"02.03.00", 240000}, {"02.04.00", 288000},
                {"02.07.00", 240000}, {"02.05.00", 480000}, {"02.06.00", 576000}};
            // at() throws for an unlisted coding, so a new DV row also needs its bytes per frame
            // in this map.
            EXPECT_EQ(unit, sizes.at(row.coding));
        }
        // Frame 2 by position, as the importer reads it.
        auto data = FirstContainerData(f.metadata);
        MXFIO::ContentStorageReader csr(f.reader, data, true, true, {});
        auto track = P2In::FindFirstTrack(data->linkedPackage(), 3);
        ASSERT_TRUE(track);
        auto er = csr.elementReader(track->trackID(), 0, 0, track->editRate());
        KLV::Packet packet;
        ASSERT_TRUE(er->nextElement(packet, 0));
        // The seek counts from the start of the element's value, which holds the frames one after
        // another. With 144000 bytes per frame, frame 2 starts at 288000.
        packet.value().seek(uint64_t(2) * unit);
        std::vector<uint8_t> frame(unit);
        ASSERT_EQ(packet.value().read(frame.data(), unit), unit);
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), expected.begin() + 2 * unit));
    } else {
        // ffmpeg reads whole edit units of its index; the stream is a prefix.
        ASSERT_LE(expected.size(), essence.size());
        EXPECT_TRUE(std::equal(expected.begin(), expected.end(), essence.begin()));
        // For sound the unit is one mono sample, not one edit unit of the track: 16 / 8 = 2 bytes,
        // 24 / 8 = 3.
        EXPECT_EQ(unit, row.soundBits / 8);
    }
}

// GoogleTest allows only letters, digits and underscores in these names, so the extension is cut
// off: dv25_525.mxf becomes dv25_525.
INSTANTIATE_TEST_SUITE_P(FfmpegOpAtom, MxfReading, ::testing::ValuesIn(kRows), [](const auto& info) {
    std::string n = info.param.name;
    return n.substr(0, n.find('.'));
});
