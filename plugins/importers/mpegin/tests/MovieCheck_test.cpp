// The movie-file check on QuickTime movies made by ffmpeg at test time
// (some with track headers edited where no tool writes the case), on its
// own and through MpegIn's open, with its verdicts kept in accelerator
// files of IngestHost's media cache.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "../MP4QuickTimeHelper.h"
#include "BE/Backend.h"
#include "BE/Project.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "MpegInTestSupport.h"
#include "qtatomreader/QTAtomReader.h"
#include "zq/Executor.h"
#include "zq/ZqFoundation.h"

namespace {

using namespace mpegintest;
namespace fs = std::filesystem;

const Environment sEnvironment;

std::string ReadAll(const std::string& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}
void WriteAll(const std::string& p, const std::string& bytes) { std::ofstream(p, std::ios::binary) << bytes; }

uint32_t Be32(const std::string& b, size_t at)
{
    return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 | uint32_t(uint8_t(b[at + 2])) << 8 |
           uint8_t(b[at + 3]);
}
void PutBe32(std::string& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + size_t(i)] = char(v >> (24 - 8 * i));
}

// The 'tkhd' atoms of a movie, in track order.
std::vector<size_t> TrackHeaders(const std::string& b)
{
    std::vector<size_t> out;
    for (size_t at = b.find("tkhd"); at != std::string::npos; at = b.find("tkhd", at + 4))
        out.push_back(at - 4);
    return out;
}
// Track flags (enabled: bit 0) and the track size of a version-0 'tkhd'.
void SetTrackEnabled(std::string& b, size_t tkhd, bool enabled)
{
    b[tkhd + 11] = char(enabled ? (uint8_t(b[tkhd + 11]) | 1) : (uint8_t(b[tkhd + 11]) & ~1));
}
void SetTrackSize(std::string& b, size_t tkhd, uint32_t width, uint32_t height)
{
    const size_t end = tkhd + Be32(b, tkhd);
    PutBe32(b, end - 8, width << 16);
    PutBe32(b, end - 4, height << 16);
}

struct Movie {
    std::string ffmpegArgs;
    // Edits of the written file: enable (1) or disable (0) track i, or
    // give it a size; -1 leaves it.
    int enableTrack = -1;
    int disableTrack = -1;
    int sizeTrack = -1;
    bool zeroDurations = false; // every sample of the first track lasts 0
};

void ZeroSampleDurations(std::string& b)
{
    const size_t at = b.find("stts");
    if (at == std::string::npos)
        return;
    const uint32_t entries = Be32(b, at + 8);
    for (uint32_t i = 0; i < entries && at + 16 + 8 * i <= b.size(); ++i)
        PutBe32(b, at + 16 + 8 * i, 0);
}

const std::string kAvc = " -c:v libx264 -preset ultrafast -pix_fmt yuv420p";
const std::string kVideo2997 = "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 ";
const std::string kVideo25 = "-f lavfi -i testsrc2=size=1280x720:rate=25 ";
const std::string kSine = "-f lavfi -i sine=f=440:r=48000 ";

const std::map<std::string, Movie>& MovieRecipes()
{
    static const std::map<std::string, Movie> recipes = {
        {"avc-aac-2997.mov", {kVideo2997 + kSine + "-t 0.5" + kAvc + " -c:a aac -ac 2"}},
        {"avc-aac-25.mov", {kVideo25 + kSine + "-t 1" + kAvc + " -c:a aac -ac 2"}},
        {"avc-pcm.mov", {kVideo25 + kSine + "-t 1" + kAvc + " -c:a pcm_s16le -ac 2"}},
        {"avc-timecode.mov", {kVideo25 + "-t 1" + kAvc + " -timecode 01:00:00:00"}},
        {"two-audio.mov", {kVideo25 + kSine + kSine + "-t 1 -map 0:v -map 1:a -map 2:a" + kAvc + " -c:a aac -ac 2"}},
        {"mpeg4.mov", {kVideo25 + "-t 1 -c:v mpeg4 -q:v 4"}},
        {"second-video-enabled.mov", {kVideo25 + kVideo25 + "-t 1 -map 0:v -map 1:v" + kAvc, 1}},
        {"text-enabled.mov", {kVideo25 + "-i @SRT -t 1 -map 0:v -map 1:s" + kAvc + " -c:s mov_text", 1, -1, 1}},
        {"video-disabled.mov", {kVideo25 + "-t 1" + kAvc, -1, 0}},
        {"text-disabled.mov", {kVideo25 + "-i @SRT -t 1 -map 0:v -map 1:s" + kAvc + " -c:s mov_text", -1, 1, 1}},
        {"zero-durations.mov", {kVideo25 + "-t 1" + kAvc, -1, -1, -1, true}},
    };
    return recipes;
}

// The movie, made once per test process.
std::string MakeMovie(const std::string& name)
{
    static std::map<std::string, std::string> made;
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const Movie& m = MovieRecipes().at(name);
    std::string path = ClipDir().File(name);
    const std::string srt = ClipDir().File("subtitles.srt");
    WriteAll(srt, "1\n00:00:00,000 --> 00:00:00,400\nhello\n\n");
    std::string args = m.ffmpegArgs;
    for (size_t at; (at = args.find("@SRT")) != std::string::npos;)
        args.replace(at, 4, "'" + srt + "'");
    if (!RunTool("ffmpeg -nostdin -loglevel error -y " + args + " -f mov '" + path + "'", "ffmpeg"))
        return {};
    {
        std::string bytes = ReadAll(path);
        const auto headers = TrackHeaders(bytes);
        if (m.enableTrack >= 0)
            SetTrackEnabled(bytes, headers.at(size_t(m.enableTrack)), true);
        if (m.disableTrack >= 0)
            SetTrackEnabled(bytes, headers.at(size_t(m.disableTrack)), false);
        if (m.sizeTrack >= 0)
            SetTrackSize(bytes, headers.at(size_t(m.sizeTrack)), 320, 40);
        if (m.zeroDurations)
            ZeroSampleDurations(bytes);
        WriteAll(path, bytes);
    }
    made[name] = path;
    return path;
}

class MovieCheckTest : public MpegInTest {
protected:
    void SetUp() override
    {
        MpegInTest::SetUp();
        ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
        Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
    }
    void TearDown() override
    {
        IngestHost::SetAcceleratorSuiteFails(false);
        Zq::ZqFoundation::Shutdown();
        MpegInTest::TearDown();
    }
    struct Verdict {
        int32_t result = 0;
        bool valid = false;
        int32_t height = -1;
        uint32_t rate = 0;
    };
    Verdict Examine(const std::string& path)
    {
        Verdict v;
        MpegIn::MP4QuickTimeHelper check;
        v.result =
            check.Examine(Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite(), U16(path), v.valid, v.height, v.rate);
        return v;
    }
    // A copy of a movie under a name of its own, so no earlier test's
    // accelerator file answers for it.
    std::string Fresh(const std::string& path)
    {
        std::string copy = mDir.File(fs::path(path).filename().string());
        fs::copy_file(path, copy, fs::copy_options::overwrite_existing);
        return copy;
    }
    TempDir mDir;
};

// Verdict, display height, rate × 1000 and MpegIn's open result per movie.
TEST_F(MovieCheckTest, VerdictsOfMovies)
{
    struct Case {
        const char* movie;
        bool valid;
        int32_t height;
        uint32_t rate;
        int32_t open;
    } cases[] = {
        {"avc-aac-2997.mov", true, 1080, 29970, 0},
        {"avc-aac-25.mov", true, 720, 25000, 0},
        {"avc-pcm.mov", true, 720, 25000, 0},
        {"avc-timecode.mov", true, 720, 25000, 0},
        {"two-audio.mov", false, -1, 0, kImportResultCannotOpen},
        // ffmpeg's default codec for a movie: a codec not taken, not a file
        // that cannot be opened.
        {"mpeg4.mov", false, -1, 0, kImportResultUnsupportedCompression},
        {"second-video-enabled.mov", false, -1, 0, kImportResultCannotOpen},
        {"text-enabled.mov", false, -1, 0, kImportResultCannotOpen},
        {"video-disabled.mov", false, -1, 0, kImportResultCannotOpen},
        // A text track counts only when it is enabled and has a size.
        {"text-disabled.mov", true, 720, 25000, 0},
        // No rate from the movie: the kit's stands.
        {"zero-durations.mov", true, 720, 0, 0},
    };
    for (const auto& c : cases) {
        const std::string made = MakeMovie(c.movie);
        ASSERT_FALSE(made.empty()) << c.movie;
        const std::string path = Fresh(made);
        const Verdict v = Examine(path);
        EXPECT_EQ(v.result, 0) << c.movie;
        EXPECT_EQ(v.valid, c.valid) << c.movie;
        EXPECT_EQ(v.height, c.height) << c.movie;
        EXPECT_EQ(v.rate, c.rate) << c.movie;
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(path), c.open) << c.movie;
    }
}

// The second look at a valid movie takes the verdict from the accelerator
// without reading the movie; a hand-written block of version 1 is ignored
// and the movie parsed again, and so is a modified movie.
TEST_F(MovieCheckTest, VerdictsComeFromTheAccelerator)
{
    const std::string made = MakeMovie("avc-aac-25.mov");
    ASSERT_FALSE(made.empty());
    const std::string path = Fresh(made);

    uint64_t reads = IngestHost::GetAsyncReadCount();
    ASSERT_TRUE(Examine(path).valid);
    EXPECT_GT(IngestHost::GetAsyncReadCount(), reads);
    reads = IngestHost::GetAsyncReadCount();
    const Verdict cached = Examine(path);
    EXPECT_EQ(IngestHost::GetAsyncReadCount(), reads);
    EXPECT_TRUE(cached.valid);
    EXPECT_EQ(cached.height, 720);
    EXPECT_EQ(cached.rate, 25000u);
    {
        ImporterFile f(mModule);
        EXPECT_EQ(f.Open(path), 0);
        EXPECT_EQ(IngestHost::GetAsyncReadCount(), reads);
    }

    // An old block in place of the accelerator's payload: parsed again.
    {
        const fs::path cache(
            zereviz::utility::UTF16to8(BE::GetBackend()->GetMediaCacheSettings()->GetMediaCacheFolder()));
        const std::string stem = fs::path(path).stem().string();
        const fs::path file = cache / (stem + ".qtindex");
        ASSERT_TRUE(fs::exists(file));
        std::string bytes = ReadAll(file.string());
        ASSERT_EQ(bytes.size(), 41u + 16u);
        bytes[41] = 1; // the block's version word
        const auto time = fs::last_write_time(file);
        WriteAll(file.string(), bytes);
        fs::last_write_time(file, time); // the registry drops a file whose time moved
        const Verdict again = Examine(path);
        EXPECT_GT(IngestHost::GetAsyncReadCount(), reads);
        EXPECT_TRUE(again.valid);
        EXPECT_EQ(again.rate, 25000u);
    }

    // A modified movie is parsed again.
    reads = IngestHost::GetAsyncReadCount();
    fs::last_write_time(path, fs::last_write_time(path) + std::chrono::seconds(5));
    EXPECT_TRUE(Examine(path).valid);
    EXPECT_GT(IngestHost::GetAsyncReadCount(), reads);
}

// A negative verdict is not kept: such a movie is parsed at every look.
// Without the accelerator the verdict is the same.
TEST_F(MovieCheckTest, NegativeVerdictsAreNotKept)
{
    const std::string made = MakeMovie("mpeg4.mov");
    ASSERT_FALSE(made.empty());
    const std::string path = Fresh(made);
    for (int i = 0; i < 2; ++i) {
        const uint64_t reads = IngestHost::GetAsyncReadCount();
        EXPECT_FALSE(Examine(path).valid);
        EXPECT_GT(IngestHost::GetAsyncReadCount(), reads);
    }
    IngestHost::SetAcceleratorSuiteFails(true);
    const std::string valid = Fresh(MakeMovie("avc-aac-25.mov"));
    EXPECT_TRUE(Examine(valid).valid);
}

// The kit's rate against the movie's: more than 999 apart answers 31, less
// and the movie's rate is the one reported.
TEST_F(MovieCheckTest, KitRateAgainstTheMovies)
{
    const std::string made = MakeMovie("avc-aac-25.mov");
    ASSERT_FALSE(made.empty());
    const std::string path = Fresh(made);
    struct Case {
        double kitRate;
        int32_t open;
    } cases[] = {{26.5, kImportResultCannotOpen}, {24.0, kImportResultCannotOpen}, {24.1, 0}, {25.9, 0}};
    for (const auto& c : cases) {
        MkTestSwitches sw{};
        sw.frameRate = c.kitRate;
        MkSetTestSwitches(sw);
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), c.open) << c.kitRate;
        if (c.open == 0) {
            ASSERT_EQ(f.Info(), 0);
            EXPECT_EQ(+f.info.videoScale, 25u) << c.kitRate;
            EXPECT_EQ(+f.info.videoSampleSize, 1u) << c.kitRate;
        }
    }
}

} // namespace
