// Edge cases of opening and reading clips: the DV100 720p frame-rate packs,
// the AVC-Intra 50 and 1080i file information, a close while a read holds
// the clip, and the exception alerts of the entry.
#include <gtest/gtest.h>

#include <algorithm>

#include "P2InTestSupport.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/UnhandledException.h"

namespace {

using namespace p2intest;

const Environment sEnvironment;

// A 720p clip is fields-doubled when its frames say 23.976 or 29.97 at
// 60000/1001, or 25 at 50: two edit units a frame, the scale and the
// duration halved.
TEST_F(P2InTest, Dv100At720pFrameRatePacks)
{
    struct Row {
        const char* rate;
        uint8_t pack;
        uint32_t scale;
    } rows[] = {
        {"60000/1001", 0x24, 30000},
        {"60000/1001", 0x30, 30000},
        {"60000/1001", 0x25, 60000},
        {"50", 0x25, 25},
        {"50", 0x30, 50},
        {"50", 0x24, 50},
    };
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.rate) + " pack " + std::to_string(row.pack));
        Card card(Folder("CARD" + std::to_string(n++)));
        ASSERT_TRUE(Ffmpeg(std::string("-f lavfi -i testsrc=size=960x720:rate=") + row.rate +
                               " -c:v dvvideo -pix_fmt yuv422p -frames:v 4 -f mxf_opatom",
                           card.Video("0001AA")));
        ASSERT_TRUE(card.AddClip({"0001AA", "G1", 4}, "", 0));
        ASSERT_NO_FATAL_FAILURE(SetRatePack(card.Video("0001AA"), row.pack));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        ASSERT_EQ(f.Info(), 0);
        const bool doubled = row.scale == 30000 || row.scale == 25;
        const uint32_t denominator = std::string(row.rate) == "50" ? 1 : 1001;
        EXPECT_EQ(+f.info.videoScale, row.scale);
        EXPECT_EQ(+f.info.videoSampleSize, denominator);
        EXPECT_EQ(+f.info.videoDuration, (doubled ? 2u : 4u) * denominator);
    }
}

// A descriptor whose edit rate is damaged is refused as a bad file before
// its duration is worked out: 30000/0x00800000 would make four frames last
// a quarter of an hour; 0, 29.97 kHz and 2000 fps are no card rates either.
TEST_F(P2InTest, DamagedEditRateIsABadFile)
{
    const std::vector<std::pair<uint32_t, uint32_t>> rates = {
        {30000, 0x00800000}, {0, 1001}, {30000, 0}, {2000000, 1001}, {0x80000000u, 1001}, {30000000, 1001}};
    int n = 0;
    for (const auto& [num, den] : rates) {
        SCOPED_TRACE(std::to_string(num) + "/" + std::to_string(den));
        Card card(Folder("RATE" + std::to_string(n++)));
        ASSERT_TRUE(Ffmpeg(VideoArgs("dv25_525", 4) + " -f mxf_opatom", card.Video("0001AA")));
        ASSERT_TRUE(card.AddClip({"0001AA", "G1", 4}, "", 0));
        // The picture descriptor's sample rate (local tag 3001) holds 30000/1001.
        std::vector<uint8_t> b = ReadBytes(card.Video("0001AA"));
        const uint8_t wanted[] = {0x30, 0x01, 0x00, 0x08, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0x03, 0xE9};
        auto at = std::search(b.begin(), b.end(), std::begin(wanted), std::end(wanted));
        ASSERT_NE(at, b.end());
        const uint8_t put[] = {uint8_t(num >> 24), uint8_t(num >> 16), uint8_t(num >> 8), uint8_t(num),
                               uint8_t(den >> 24), uint8_t(den >> 16), uint8_t(den >> 8), uint8_t(den)};
        std::copy(std::begin(put), std::end(put), at + 4);
        WriteBytes(card.Video("0001AA"), b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        EXPECT_EQ(f.Info(), kImportResultBadFile);
    }
}

// A channel file whose sound descriptor gives more samples than the file
// has bytes for is refused as a bad file: 0x7FFFFFFF samples of 16 bits
// would be a 4 GB export of a 40 KB file.
TEST_F(P2InTest, ChannelLengthBeyondItsDataIsABadFile)
{
    Card card(Folder("LENGTH"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2}, "dv25_625", 2));
    const std::string channel = card.Audio("0001AA", 0);
    const std::vector<uint8_t> whole = ReadBytes(channel);
    // The descriptor's container duration (local tag 3002, 8 bytes): two
    // frames at 25 fps are 3840 samples.
    const uint8_t wanted[] = {0x30, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x0F, 0x00};
    ASSERT_NE(std::search(whole.begin(), whole.end(), std::begin(wanted), std::end(wanted)), whole.end());
    const uint64_t beyond = whole.size() / 2 + 1;
    for (uint64_t length : {beyond, uint64_t(0x7FFFFFFF), uint64_t(0x80000000u), uint64_t(1) << 63}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> b = whole;
        for (auto at = b.begin(); (at = std::search(at, b.end(), std::begin(wanted), std::end(wanted))) != b.end();) {
            for (int k = 0; k < 8; ++k)
                at[4 + k] = uint8_t(length >> (56 - 8 * k));
            at += sizeof wanted;
        }
        WriteBytes(channel, b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        ASSERT_EQ(f.Info(0), kImportResultMonoStream);
        EXPECT_EQ(f.Info(1), kImportResultBadFile);
    }
    WriteBytes(channel, whole);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
    ASSERT_EQ(f.Info(0), kImportResultMonoStream);
    EXPECT_EQ(f.Info(1), kImportResultMonoStream);
    EXPECT_EQ(+f.info.audioDuration, 3840);
}

// ffmpeg's OP-Atom audio (a WAVE audio descriptor, no card around it) is
// sound the importer does not take: refused as such, named as a P2
// channel file or not, rather than as a file that cannot be opened or has
// no streams.
TEST_F(P2InTest, OutsideOpAtomAudioIsRefusedAsItsAudio)
{
    const std::string dir = Folder("loose");
    std::filesystem::create_directories(dir);
    for (const char* name : {"tone.mxf", "tone00.mxf"}) {
        SCOPED_TRACE(name);
        const std::string path = dir + "/" + name;
        ASSERT_TRUE(RunTool("ffmpeg -nostdin -loglevel error -y -f lavfi -i sine=r=48000:d=0.5 -c:a pcm_s16le -ac 1 "
                            "-f mxf_opatom '" +
                                path + "'",
                            "ffmpeg"));
        ImporterFile f(mModule);
        const int32_t opened = f.Open(path);
        const int32_t result = opened != 0 ? opened : f.Info(0);
        EXPECT_EQ(result, kImportResultUnsupportedLayout);
    }
}

// A channel length within the file's bytes but past the samples its
// essence holds is held to those samples: no silence is made up.
TEST_F(P2InTest, ChannelLengthHeldToItsEssence)
{
    Card card(Folder("HELD"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2}, "dv25_625", 2));
    const std::string channel = card.Audio("0001AA", 0);
    const std::vector<uint8_t> whole = ReadBytes(channel);
    const uint8_t wanted[] = {0x30, 0x02, 0x00, 0x08, 0, 0, 0, 0, 0, 0, 0x0F, 0x00};
    ASSERT_NE(std::search(whole.begin(), whole.end(), std::begin(wanted), std::end(wanted)), whole.end());
    ASSERT_GT(whole.size() / 2, 3841u);
    for (uint64_t length : {uint64_t(3841), uint64_t(whole.size() / 2)}) {
        SCOPED_TRACE(length);
        std::vector<uint8_t> b = whole;
        for (auto at = b.begin(); (at = std::search(at, b.end(), std::begin(wanted), std::end(wanted))) != b.end();) {
            for (int k = 0; k < 8; ++k)
                at[4 + k] = uint8_t(length >> (56 - 8 * k));
            at += sizeof wanted;
        }
        WriteBytes(channel, b);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        ASSERT_EQ(f.Info(0), kImportResultMonoStream);
        ASSERT_EQ(f.Info(1), kImportResultMonoStream);
        EXPECT_EQ(+f.info.audioDuration, 3840);
    }
}

std::string Bytes4(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The file information of AVC-Intra 50 and of interlaced AVC-Intra clips.
TEST_F(P2InTest, AvcIntraFileInformationRows)
{
    struct Row {
        const char* name;
        std::string args;
        int32_t width;
        int fieldType;
        const char* pixelFormat;
        int32_t parNum, parDen;
    } rows[] = {
        {"avci50_1080p", VideoArgs("avci50_1080p", 2), 1440, 0, "yv17", 4, 3},
        {"avci100_1080i",
         "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 -c:v libx264 -avcintra-class 100 -pix_fmt yuv422p10le "
         "-flags +ildct+ilme -x264opts tff=1 -frames:v 2",
         1920, 1, "uyv7", 1, 1},
        {"avci50_1080i",
         "-f lavfi -i testsrc=size=1440x1080:rate=30000/1001 -c:v libx264 -avcintra-class 50 -pix_fmt yuv420p10le "
         "-flags +ildct+ilme -x264opts tff=1 -frames:v 2",
         1440, 1, "yvi7", 4, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Card card(Folder(std::string("CARD_") + row.name));
        ASSERT_TRUE(Ffmpeg(row.args + " -f mxf_opatom", card.Video("0001AA")));
        ASSERT_TRUE(card.AddClip({"0001AA", "G1", 2}, "", 0));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        ASSERT_EQ(f.Info(), 0);
        ImportPixelFormatBuffer buf{};
        buf.withPrivateData.privateData = f.access.privateData;
        ASSERT_EQ(f.Call(kImportSelGetPixelFormat, nullptr, &buf), 0);
        EXPECT_EQ(+f.info.width, row.width);
        EXPECT_EQ(+f.info.height, 1080);
        EXPECT_EQ(+f.info.subType, 0x41564369u);
        EXPECT_EQ(+f.info.fieldType, row.fieldType);
        EXPECT_EQ(+f.info.videoScale, 30000u);
        EXPECT_EQ(+f.info.videoDuration, 2u * 1001);
        EXPECT_EQ(+f.info.pixelAspectNum, row.parNum);
        EXPECT_EQ(+f.info.pixelAspectDen, row.parDen);
        EXPECT_EQ(Bytes4(buf.withPrivateData.pixelFormat), row.pixelFormat);
    }
}

// The suites an open clip holds and a close gives back.
int32_t HeldSuites()
{
    int32_t n = 0;
    for (auto [name, version] :
         {std::pair{kCwlVOviCreator2Suite, 3}, std::pair{kCwlVOviSuite, 1}, std::pair{kCwlVOviCacheSuite, 3},
          std::pair{kCwlTimeSuite, 1}, std::pair{kCwlLegacySuite, 1}})
        n += Zq::HoneybellSupport::GetSuiteAcquireCount(name, version);
    return n;
}

struct CloseDuringTrim {
    ImporterFile* file;
    int32_t heldBefore = -1, heldAfter = -1, closeResult = -1;
};

int32_t CloseFromProgress(int32_t, int32_t, void* user)
{
    auto* c = static_cast<CloseDuringTrim*>(user);
    if (c->heldBefore < 0) {
        c->heldBefore = HeldSuites();
        c->closeResult = c->file->Call(kImportSelCloseFile, c->file->Slot(), c->file->access.privateData);
        c->heldAfter = HeldSuites();
    }
    return 1;
}

// A close that arrives while a trim holds the clip does nothing; once the
// trim is done, and after a trim that threw, a close closes. The exception
// shows its alert once.
TEST_F(P2InTest, CloseDuringATrimAndAThrowingTrim)
{
    std::vector<std::string> alerts;
    QDR::SetUnhandledExceptionAlertHandler([&](const std::string& text) { alerts.push_back(text); });
    QDR::SetRethrowAfterUnhandledExceptionAlert(false);
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0001AA", "G1", 4}, "dv25_525", 1));
    const std::string out = Folder("OUT") + "/";
    fs::create_directories(out);
    const std::u16string destination = U16(out + "T.MXF");
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        f.Info();
        f.Info(1); // the audio stream, as the host asks for it
        CloseDuringTrim during{&f};
        ImportCopyRecord rec{};
        rec.privateData = f.access.privateData;
        rec.frameCount = 4;
        rec.keepAudio = rec.keepVideo = 1;
        rec.destinationPath = destination.c_str();
        rec.timeUnitsPerFrame = 1;
        rec.progress = &CloseFromProgress;
        rec.progressData = &during;
        ASSERT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), 0);
        EXPECT_EQ(during.closeResult, 0);
        EXPECT_EQ(during.heldAfter, during.heldBefore);
        EXPECT_EQ(MxfTest::Probe(out + "T.MXF", "duration_ts"), "4");
        const int32_t held = HeldSuites();
        EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), f.access.privateData), 0);
        EXPECT_EQ(HeldSuites(), held - 5);
    }
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0001AA")), 0);
        f.Info();
        // The file is no MXF file any more when the trim reads it.
        WriteText(card.Video("0001AA"), "not an MXF file");
        ImportCopyRecord rec{};
        rec.privateData = f.access.privateData;
        rec.frameCount = 4;
        rec.keepVideo = 1;
        rec.destinationPath = destination.c_str();
        rec.timeUnitsPerFrame = 1;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(f.Call(kImportSelCopyRange, &f.access, &rec), kImportResultUnsupported);
        ASSERT_EQ(alerts.size(), 1u);
        EXPECT_NE(alerts[0].find("selector:44"), std::string::npos) << alerts[0];
        EXPECT_NE(alerts[0].find("no header metadata"), std::string::npos) << alerts[0];
        const int32_t held = HeldSuites();
        EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), f.access.privateData), 0);
        EXPECT_EQ(HeldSuites(), held - 5);
    }
    QDR::SetUnhandledExceptionAlertHandler({});
}

} // namespace
