// The import and trim exports against the movie server itself, on files
// that ffmpeg makes at test time: properties as ffprobe reports them,
// frames and audio as ffmpeg decodes them, and trimmed copies.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>

#include "RunProgram.h"
#include "FrameKit/FrameKit.h"
#include "LinkFixture.h"
#include "Win32/Process.h"
#include "hotlink/BinaryDataNotification.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32Link.h"

extern char** environ;

namespace {

using namespace QT32Link;

using qvttest::RunProgram;

// A file that cannot be opened reads as an empty string instead of raising an error, so the
// comparisons below that could pass on two empty results also check that there is data.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Empty when the test run names no folder (a test then fails on its paths).
std::string Dir()
{
    const char* dir = std::getenv("QT32LINK_TEST_DIR");
    return dir ? dir : "";
}

// ffprobe's value of `key` in the first stream of `type`.
std::string Probe(const std::string& file, const std::string& type, const std::string& key)
{
    // The same probe.txt is rewritten by every call, so two calls must not overlap in one test
    // folder.
    const std::string out = Dir() + "/probe.txt";
    // The stream specifier is the type with ":0" added, so "v" becomes "v:0", the first video
    // stream. The report goes to the file that is then read back line by line.
    RunProgram({"ffprobe", "-v", "error", "-select_streams", type + ":0", "-show_streams", file}, out);
    std::istringstream in(ReadFile(out));
    std::string line;
    // The key must start the line and be followed at once by "=". Asking for "width" therefore
    // passes over "coded_width=320" and takes "width=320", giving "320". The first matching line
    // wins.
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    // A key that ffprobe does not print gives an empty string, which the caller has to expect, as
    // the pixel aspect check below does.
    return "";
}

// ffmpeg's bgra decode of frame n, at the size given (0: the movie's own).
std::string Decoded(const std::string& file, int n, int w = 0, int h = 0)
{
    // The backslash keeps the comma inside the expression; a bare comma would end the filter and
    // start the next one. For n = 5 ffmpeg receives select=eq(n\,5), which passes the sixth frame,
    // since n counts from 0.
    std::string filter = "select=eq(n\\," + std::to_string(n) + ")";
    if (w)
        filter += ",scale=" + std::to_string(w) + ":" + std::to_string(h);
    const std::string out = Dir() + "/frame.raw";
    // The output is bare pixels without a header, four bytes each, so a 320x240 frame is 320 * 240
    // * 4 = 307200 bytes. That is the layout TopDown builds from the importer's frame, which lets
    // Compare work byte by byte.
    RunProgram({"ffmpeg", "-v", "error", "-i", file, "-vf", filter, "-frames:v", "1", "-pix_fmt", "bgra", "-f",
                "rawvideo", "-y", out});
    return ReadFile(out);
}

// The frame's rows from its last memory row up (the picture's top line first).
std::string TopDown(const QDR::InterfaceRef<QDR::QDRUnknown>& frame)
{
    // A missing frame ends here as an empty string, which Compare counts as a mismatch, so a
    // failed GetFrame cannot pass for a picture.
    QDR::InterfaceRef<Kvx::IVideoFrame> video(frame);
    if (!video)
        return "";
    const Kvx::FrameRect b = video->GetBounds();
    const auto* p = static_cast<const char*>(video->GetPixels());
    std::string rows;
    // Rows are found by the frame's own row stride, but just width * 4 bytes of each are copied,
    // so padding at the end of a row does not enter the comparison. Memory holds the bottom line
    // first while ffmpeg writes the top line first, hence the walk from Height() - 1 down to 0.
    for (int y = b.Height() - 1; y >= 0; --y)
        rows.append(p + size_t(y) * video->GetRowBytes(), size_t(b.Width()) * 4);
    return rows;
}

// Gives the largest and the mean difference per byte, alpha bytes included. Buffers of different
// size, or empty ones, give 999 for both, which is above the limits the callers set (1 for the
// largest, 2.0 for the mean).
void Compare(const std::string& a, const std::string& b, int& maxDiff, double& meanDiff)
{
    maxDiff = a.size() == b.size() && !a.empty() ? 0 : 999;
    meanDiff = maxDiff;
    if (maxDiff)
        return;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        // The bytes go through uint8_t because char may be signed. Values 0x80 and 0x7F differ by
        // 1, but as signed chars they would be -128 and 127 and differ by 255.
        const int d = std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i])));
        maxDiff = std::max(maxDiff, d);
        sum += d;
    }
    meanDiff = sum / double(a.size());
}

// Builds the input files anew for each test and points the link at the real movie server. The base
// SetUp runs before dir is used, and a skip in SetUp leaves out the test body but still runs
// TearDown.
class MovieServerImport : public LinkFixture {
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        if (RunProgram({"ffmpeg", "-version"}) != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
        UseServer(QT32_MOVIE_SERVER);
        // Two seconds at 30000/1001 frames a second come to 60 frames, numbered 0 to 59. The -g 12
        // option puts key frames at most 12 frames apart, so the frames asked for later include
        // ones that depend on earlier frames in their group.
        ASSERT_EQ(RunProgram({"ffmpeg",
                              "-v",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=size=320x240:rate=30000/1001",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:sample_rate=48000",
                              "-t",
                              "2",
                              "-c:v",
                              "libx264",
                              "-pix_fmt",
                              "yuv420p",
                              "-g",
                              "12",
                              "-c:a",
                              "aac",
                              "-ac",
                              "2",
                              "-y",
                              dir + "/h264.mov"}),
                  0);
        // Two seconds at 25 frames a second give 50 frames. Motion JPEG codes every frame by
        // itself, so a cut can begin at any frame, and the start timecode gives the timecode check
        // something to read.
        ASSERT_EQ(RunProgram({"ffmpeg",
                              "-v",
                              "error",
                              "-f",
                              "lavfi",
                              "-i",
                              "testsrc=size=320x240:rate=25",
                              "-f",
                              "lavfi",
                              "-i",
                              "sine=frequency=440:sample_rate=48000",
                              "-t",
                              "2",
                              "-c:v",
                              "mjpeg",
                              "-q:v",
                              "3",
                              "-c:a",
                              "pcm_s16le",
                              "-timecode",
                              "01:00:00:00",
                              "-y",
                              dir + "/mjpeg.mov"}),
                  0);
        // A plain text file with a movie's extension, so that the refusal has to come from the
        // content and not from the name.
        std::ofstream(dir + "/not-a-movie.mov") << "this is text, not a movie\n";
    }
    void TearDown() override
    {
        // The pid has to be in the list before the base TearDown runs, as nothing added later
        // could be seen by it. Zero means that no server was recorded.
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
        LinkFixture::TearDown();
    }
};

// The calls are made in a child process by the scenario below, which prints one line per check.
// This side compares the whole text, so a missing, extra or reordered line fails as well.
TEST_F(MovieServerImport, ImportAndTrimAgreeWithFfmpeg)
{
    std::string out;
    ASSERT_EQ(RunChild("server-import", out), 0) << out;
    EXPECT_EQ(
        out,
        "h264 0\nsize 1\nrate 1\npar 1\nchannels 1\nrate 1\nlength 1\n"
        "frame 0 1\nframe 5 1\nframe 3 1\nframe 29 1\nframe 59 1\nhalf 1\npast-end 1 empty 1\ncancelled-uncalled 1\n"
        "audio-equal 1\nrestart-first-equal 1\n"
        "mjpeg 0\ntimecode 01:00:00:00 25 1\nframes 50\n"
        "not-a-movie 2 empty 1\ntrim 0\ntrimmed-equal 1\nextensions mov\n");
    // No notification socket and no block of this test is left.
    if (std::filesystem::exists(dir + "/run/hotlink/data")) {
        // is_empty throws for a path that does not exist, so the folder's existence is checked
        // first.
        EXPECT_TRUE(std::filesystem::is_empty(dir + "/run/hotlink/data"));
    }
}

// The child's side of the test. A failed ASSERT returns from this lambda at once, so the steps
// after it can rely on the importer being there.
const ChildScenarios serverImport("server-import", [] {
    const std::string h264 = Dir() + "/h264.mov", mjpeg = Dir() + "/mjpeg.mov";
    QDR::InterfaceRef<IQT32Importer> a;
    ChildWrite("h264 " + std::to_string(ImportFile(zereviz::utility::UTF8to16(h264), false, false, false, a)));
    ASSERT_TRUE(a);
    const auto& v = a->GetVideoProperties();
    const auto& au = a->GetAudioProperties();
    ChildWrite("size " + std::to_string(std::to_string(v.Width) == Probe(h264, "v", "width") &&
                                        std::to_string(v.Height) == Probe(h264, "v", "height")));
    // The two numbers are compared as text, so the importer has to report the same terms as
    // ffprobe, 30000/1001, and not just an equal ratio.
    ChildWrite("rate " + std::to_string(std::to_string(v.Scale) + "/" + std::to_string(v.SampleSize) ==
                                        Probe(h264, "v", "r_frame_rate")));
    // ffprobe writes the ratio as "1:1". Where it gives no ratio, a numerator of 1 is accepted
    // instead.
    const std::string sar = Probe(h264, "v", "sample_aspect_ratio");
    ChildWrite("par " + std::to_string(sar == std::to_string(v.PAR.GetNumerator()) + ":" +
                                                  std::to_string(v.PAR.GetDenominator()) ||
                                       (sar.empty() && v.PAR.GetNumerator() == 1)));
    ChildWrite("channels " + std::to_string(std::to_string(au.ChannelCount) == Probe(h264, "a", "channels")));
    ChildWrite("rate " + std::to_string(std::to_string(int(au.SampleRate)) == Probe(h264, "a", "sample_rate")));
    // The duration is compared in ticks of the stream's time base, not in seconds, so no rounding
    // can hide a difference.
    ChildWrite("length " + std::to_string(std::to_string(au.Duration) == Probe(h264, "a", "duration_ts")));
    const int frames = std::atoi(Probe(h264, "v", "nb_frames").c_str());
    // 5 is decoded on from 0 within its group, 3 comes from the frames
    // kept, the others after seeks.
    for (int n : {0, 5, 3, frames / 2 - 1, frames - 1}) {
        QDR::InterfaceRef<QDR::QDRUnknown> frame;
        // Width and height of 0 ask for the movie's own size, matching the unscaled decode that
        // the frame is compared with.
        const int32_t r = a->GetFrame(n, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0, frame);
        int maxDiff = 0;
        double mean = 0;
        Compare(TopDown(frame), Decoded(h264, n), maxDiff, mean);
        ChildWrite("frame " + std::to_string(n) + " " + std::to_string(r == 0 && maxDiff <= 1));
        if (maxDiff > 1)
            ChildWrite("  max " + std::to_string(maxDiff));
    }
    {
        QDR::InterfaceRef<QDR::QDRUnknown> frame;
        // At a quarter of the area two scalers may weigh edge pixels differently, so this check
        // limits the mean difference and not the largest one. With 60 frames it reads frame 30.
        const int32_t r = a->GetFrame(frames / 2, Kvx::kPixelFormat_BGRA_4444_8u, 160, 120, frame);
        int maxDiff = 0;
        double mean = 0;
        Compare(TopDown(frame), Decoded(h264, frames / 2, 160, 120), maxDiff, mean);
        ChildWrite("half " + std::to_string(r == 0 && mean <= 2.0));
        if (mean > 2.0)
            ChildWrite("  mean " + std::to_string(mean));
        // Frames count from 0, so the frame count is the first number past the end. The reference
        // still holds the picture from the request above, so finding it empty shows that the
        // failed call cleared it.
        const int32_t past = a->GetFrame(frames, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0, frame);
        ChildWrite("past-end " + std::to_string(past != 0) + " empty " + std::to_string(!frame));
    }
    // A frame request cancelled before its frame is published calls nothing.
    {
        bool cancelled = false;
        // The callback holds its own share of the counter, so a late call still has a live object
        // to count in. It is atomic because the callback may run on another thread.
        auto calls = std::make_shared<std::atomic<int>>(0);
        // Cancelling races with the server, so up to 20 attempts are made, on frames 10 to 29,
        // until one cancel comes in time.
        for (int attempt = 0; attempt < 20 && !cancelled; ++attempt) {
            const zereviz::utility::Guid request = zereviz::utility::Guid::CreateUnique();
            ASSERT_TRUE(a->GetFrameAsync(
                10 + attempt, Kvx::kPixelFormat_BGRA_4444_8u, 0, 0,
                [calls](const QDR::InterfaceRef<QDR::QDRUnknown>&, int32_t) { ++*calls; }, request));
            cancelled = a->CancelFrame(request);
            // Its registration ends, with the frame or quietly.
            while (hotlink::testing::OpenNotificationCount() != 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // When the frame won the race its callback was entitled to run, so the count goes back
            // to 0. This has to follow the wait above: with no registration left, no call of this
            // attempt can arrive after the reset.
            if (!cancelled)
                *calls = 0;
        }
        ChildWrite("cancelled-uncalled " + std::to_string(cancelled && calls->load() == 0));
    }
    // Audio blocks joined equal ffmpeg's float decode; after a restart the first comes again.
    std::string joined, first;
    // An empty block marks the end of the audio. The first block is kept apart for the restart
    // check.
    for (;;) {
        std::vector<float> block;
        a->GetAudio(block);
        if (block.empty())
            break;
        const std::string bytes(reinterpret_cast<const char*>(block.data()), block.size() * 4);
        if (first.empty())
            first = bytes;
        joined += bytes;
    }
    const std::string raw = Dir() + "/audio.raw";
    RunProgram({"ffmpeg", "-v", "error", "-i", h264, "-vn", "-f", "f32le", "-y", raw});
    // The comparison is exact, byte for byte, with no tolerance. The check for data keeps two
    // empty results from counting as equal.
    ChildWrite("audio-equal " + std::to_string(!joined.empty() && joined == ReadFile(raw)));
    a->RestartAudio();
    std::vector<float> again;
    a->GetAudio(again);
    ChildWrite("restart-first-equal " +
               std::to_string(!first.empty() &&
                              std::string(reinterpret_cast<const char*>(again.data()), again.size() * 4) == first));
    // Lets go of the first importer before the second file is opened. The property references v
    // and au belong to it and are not used after this line.
    a = QDR::InterfaceRef<IQT32Importer>();

    QDR::InterfaceRef<IQT32Importer> b;
    ChildWrite("mjpeg " + std::to_string(ImportFile(zereviz::utility::UTF8to16(mjpeg), false, false, false, b)));
    ASSERT_TRUE(b);
    const auto& tc = b->GetTimecodeProperties();
    ChildWrite("timecode " + tc.OriginalTime + " " + std::to_string(tc.OriginalScale) + " " +
               std::to_string(tc.OriginalSampleSize));
    // The duration is in units of the scale, and one frame lasts SampleSize units, so the division
    // gives frames: 50 for this file.
    ChildWrite("frames " + std::to_string(b->GetVideoProperties().Duration / b->GetVideoProperties().SampleSize));

    QDR::InterfaceRef<IQT32Importer> none;
    const int32_t refused =
        ImportFile(zereviz::utility::UTF8to16(Dir() + "/not-a-movie.mov"), false, false, false, none);
    ChildWrite("not-a-movie " + std::to_string(refused) + " empty " + std::to_string(!none));

    // Frames 10 to 39 of the Motion JPEG file.
    QT32Service::TrimMovieParams t;
    // Start and length are in units of 1/25 second, one frame each here. The copy runs from frame
    // 10 to frame 10 + 30 - 1 = 39, or from 0.4 to 1.6 seconds.
    t.TrimIn = 10;
    t.Duration = 30;
    t.Scale = 25;
    t.SampleSize = 1;
    t.Source = zereviz::utility::UTF8to16(mjpeg);
    t.Destination = zereviz::utility::UTF8to16(Dir() + "/trimmed.mov");
    ChildWrite("trim " + std::to_string(TrimFile(t)));
    const std::string want = Dir() + "/want.md5", got = Dir() + "/got.md5";
    // between() includes both ends, so 10 and 39 give 30 frames. With -vsync 0 the frames pass
    // through as they are; otherwise ffmpeg could repeat or drop some to even out the timestamps.
    RunProgram({"ffmpeg", "-v", "error", "-i", mjpeg, "-an", "-vf", "select=between(n\\,10\\,39)", "-vsync", "0", "-f",
                "framemd5", "-y", want});
    RunProgram({"ffmpeg", "-v", "error", "-i", Dir() + "/trimmed.mov", "-an", "-f", "framemd5", "-y", got});
    // Keeps the last comma-separated field of each line, the hash, and skips the "#" header lines.
    // The other fields hold timestamps, which differ between the source and a copy that starts at
    // its own beginning.
    auto hashes = [](const std::string& text) {
        std::vector<std::string> list;
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line))
            if (!line.empty() && line[0] != '#')
                list.push_back(line.substr(line.rfind(',') + 1));
        return list;
    };
    const auto w = hashes(ReadFile(want)), g = hashes(ReadFile(got));
    // The count of 30 is checked too, since two empty lists would also be equal.
    ChildWrite("trimmed-equal " + std::to_string(w.size() == 30 && w == g));
    if (w != g)
        ChildWrite("  " + std::to_string(w.size()) + " " + std::to_string(g.size()));

    std::vector<QT32Service::QTImportableFileExtensionItem> items;
    Create()->QTGetImportableFileExtensions(items);
    ChildWrite("extensions " + (items.empty() ? std::string() : zereviz::utility::UTF16to8(items[0].extension)));
});

} // namespace
