// Exports through the movie server itself: frames published through
// FrameKit and audio through shared memory, the file checked with ffprobe
// and ffmpeg's decode.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <spawn.h>
#include <sys/wait.h>

#include "RunProgram.h"
#include "FrameKit/SharedFrame.h"
#include "LinkFixture.h"
#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "hotlink/Hotlink.h"
#include "qt32link/QT32LinkTesting.h"
#include "qt32link/QT32Link.h"

extern char** environ;

namespace {

using namespace QT32Link;
using namespace QT32Service;
namespace pc = processcoordination;
using zereviz::utility::Guid;

using qvttest::RunProgram;

// A file that cannot be opened gives an empty string, so callers notice it by a wrong size or a
// missing key.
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

// Runs ffprobe on the first stream of the type ("v" becomes "v:0") and returns the value of one
// key. From "r_frame_rate=30000/1001" it gives "30000/1001". The exit code is not looked at: a
// failed run or an absent key shows as an empty string in the compared output. Every call uses the
// same probe.txt, so calls must not overlap.
std::string Probe(const std::string& file, const std::string& type, const std::string& key,
                  const std::vector<std::string>& extra = {})
{
    const std::string out = Dir() + "/probe.txt";
    std::vector<std::string> args = {"ffprobe", "-v", "error"};
    args.insert(args.end(), extra.begin(), extra.end());
    for (const std::string& a : {std::string("-select_streams"), type + ":0", std::string("-show_streams"), file})
        args.push_back(a);
    RunProgram(args, out);
    std::istringstream in(ReadFile(out));
    std::string line;
    // The "=" is part of the pattern, so a key does not match a longer key that merely begins with
    // it.
    while (std::getline(in, line))
        if (line.rfind(key + "=", 0) == 0)
            return line.substr(key.size() + 1);
    return "";
}

constexpr int kWidth = 640, kHeight = 360;
constexpr int64_t kTicksPerSecond = 254016000000;

// A smooth picture that differs from frame to frame, as bgra with the top
// line first.
std::vector<uint8_t> Picture(int n)
{
    std::vector<uint8_t> p(size_t(kWidth) * kHeight * 4);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* px = &p[(size_t(y) * kWidth + x) * 4];
            // Blue rises with x and green with y, both from 40 to 199: at x = 639, 639 * 160 / 640
            // is 159. Red depends on the frame alone, 150 for frame 30, and stays below 178, so
            // nothing overflows a byte.
            px[0] = uint8_t(40 + x * 160 / kWidth);
            px[1] = uint8_t(40 + y * 160 / kHeight);
            px[2] = uint8_t(60 + (n * 3) % 120);
            px[3] = 255;
        }
    return p;
}

// Builds the frame to publish from Picture(n), turned upside down into host order.
QDR::InterfaceRef<QDR::QDRUnknown> Frame(int n)
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, kWidth, kHeight,
                                   qelmediatypes::PixelAspectRatio(1, 1), false, true),
              0);
    const std::vector<uint8_t> picture = Picture(n);
    // Host frames are bottom-up: the top line goes to the last memory row.
    auto* rows = static_cast<uint8_t*>(frame->GetPixels());
    for (int y = 0; y < kHeight; ++y)
        std::memcpy(rows + size_t(kHeight - 1 - y) * frame->GetRowBytes(), &picture[size_t(y) * kWidth * 4],
                    kWidth * 4);
    return QDR::InterfaceRef<QDR::QDRUnknown>(frame.Get());
}

class MovieServerExport : public LinkFixture {
protected:
    void SetUp() override
    {
        // Comes first, since it makes the folders that UseServer then works in. When ffmpeg cannot
        // be run, the skip returns before a server is set.
        LinkFixture::SetUp();
        if (RunProgram({"ffmpeg", "-version"}) != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
        UseServer(QT32_MOVIE_SERVER);
    }
    void TearDown() override
    {
        // Must come before the base tear-down, which ends the servers on the list and would not
        // know of this one.
        if (const uint32_t pid = RecordedServer())
            servers.push_back(pid);
        LinkFixture::TearDown();
    }
};

// The child does the exports and runs the probes; this side compares its report. "frames 60 0"
// means 60 written and none cancelled, while the first "audio 0" counts blocks that failed.
TEST_F(MovieServerExport, ExportsAgreeWithFfprobeAndFfmpeg)
{
    std::string out;
    ASSERT_EQ(RunChild("server-export", out), 0) << out;
    EXPECT_EQ(out, "start 0\nframes 60 0\naudio 0\nrising 1\ncompleted 0\n"
                   "video mjpeg 640 360 30000/1001 60\naudio pcm_s16le 48000 2\nframe30 1\n"
                   "avc1 0 60 decodes 1\n"
                   "cancel frames 20 later 40 completed 1\n");
}

// The codec calls: a name the server lacks, its windowless dialog (accepted,
// or cancelled by its setting; while the server holds its answer back the
// client shows the dialog) and the settings conversion.
TEST_F(MovieServerExport, CodecCallsThroughTheServer)
{
    // The two settings reach the child, and the server it starts, through the environment. A delay
    // also makes the scenario print the extra "waiting" line.
    struct Case {
        const char* dialogSetting;
        const char* delay;
        std::string expected;
    };
    const Case cases[] = {
        {"", "", "name '' cached 1\ndialog 6a706567 0 2 showing 0\nconvert 0 3 convert 2 0\n"},
        {"cancel", "", "name '' cached 1\ndialog 6a706567 1 2 showing 0\nconvert 0 3 convert 2 0\n"},
        {"", "1500", "name '' cached 1\nwaiting showing 1\ndialog 6a706567 0 2 showing 0\nconvert 0 3 convert 2 0\n"},
    };
    for (const Case& c : cases) {
        ::setenv("QVT_MOVIE_SERVER_DIALOG", c.dialogSetting, 1);
        ::setenv("QVT_MOVIE_SERVER_DIALOG_DELAY_MS", c.delay, 1);
        std::string out;
        ASSERT_EQ(RunChild("server-codecs", out), 0) << out;
        ::unsetenv("QVT_MOVIE_SERVER_DIALOG");
        ::unsetenv("QVT_MOVIE_SERVER_DIALOG_DELAY_MS");
        EXPECT_EQ(out, c.expected) << c.dialogSetting;
        // The next case starts a server of its own, with its own setting.
        if (const uint32_t pid = RecordedServer()) {
            servers.push_back(pid);
            Win32::EndProcess(pid);
            // The record would still name the ended process, so it goes too, and the next child
            // finds no server to join.
            std::filesystem::remove(hotlink::RecordPathForName(u"Tollan Reelmill Tyr5 QT32Service"));
        }
    }
}

const ChildScenarios serverCodecs("server-codecs", [] {
    auto c = Create();
    zereviz::UTF16String name;
    // The name stays empty for a codec the server does not know, and the miss is not cached:
    // "cached 1" in the output means that the cache entry is empty.
    c->GetQuicktimeCodecName(0x12345678, name);
    ChildWrite("name '" + zereviz::utility::UTF16to8(name) + "' cached " +
               std::to_string(QT32Link::testing::CachedCodecName(c.Get(), 0x12345678).empty()));
    std::promise<QT32VideoCodecDialogData> answered;
    c->DisplayVideoCodecPrefsDialog(
        QT32VideoCodecDialogData{0x6A706567, true, Kvx::BinaryData(std::vector<uint8_t>{4, 5})},
        [&](const QT32VideoCodecDialogData& d) { answered.set_value(d); });
    // With the answer held back by the server, the dialog is still showing.
    if (const char* delay = std::getenv("QVT_MOVIE_SERVER_DIALOG_DELAY_MS"); delay && *delay)
        ChildWrite("waiting showing " + std::to_string(QT32Link::testing::CodecDialogShowing(c.Get())));
    // Blocks until the dialog's answer has come. The two bytes of private data sent along come
    // back in every case, also when the dialog was cancelled.
    const QT32VideoCodecDialogData d = answered.get_future().get();
    // The flag clears once the completion has returned, on the communication thread.
    QT32Link::testing::SynchronousCall(c.Get(), "GetQTServerProcessID", qelmarshal::MakeArray());
    char code[16];
    std::snprintf(code, sizeof code, "%08x", uint32_t(d.mVideoCodecFourCC));
    ChildWrite("dialog " + std::string(code) + " " + std::to_string(d.mWasCancelled) + " " +
               std::to_string(d.mVideoCodecPrivateData.size()) + " showing " +
               std::to_string(QT32Link::testing::CodecDialogShowing(c.Get())));
    std::string line;
    // The container that starts with Q, V, T, A converts to the three bytes after these letters,
    // with code 0. The other is refused with code 2 and no settings.
    for (const std::vector<uint8_t>& container :
         {std::vector<uint8_t>{'Q', 'V', 'T', 'A', 1, 2, 3}, std::vector<uint8_t>{9}}) {
        // The 7 at the end equals neither expected code, so a structure left untouched could not
        // pass for an answer.
        QT32ConvertCodecSettingsData s{true, 0x6A706567, Kvx::BinaryData(container), Kvx::BinaryData(), 7};
        c->ConvertQTAtomContainerSettingsToCodecSettings(s);
        line += (line.empty() ? "convert " : " convert ") + std::to_string(s.mOutConvertSettingsResultCode) + " " +
                std::to_string(s.mOutCodecSettings.size());
    }
    ChildWrite(line);
});

// The -99 marks a step that was not reached, so it cannot be mistaken for a result code such as 0
// or 1.
struct Outcome {
    int32_t start = -99;
    int frameOk = 0, framesCancelled = 0, audioOk = 0;
    std::vector<uint32_t> pulses;
    int32_t completed = -99;
};

// Runs one whole export: start, 60 frames, audio if wanted, completion. Each request is answered
// before the next is sent, so the promises may live on the stack. `cancelAfter` is the index of
// the first frame sent after the cancel; -1 matches no frame and so never cancels.
Outcome RunExport(IQT32Link* c, const std::string& path, uint32_t video, bool withAudio, int cancelAfter)
{
    Outcome o;
    const Guid exporter = Guid::CreateUnique();
    StartExportData s;
    s.mFilePath = zereviz::utility::UTF8to16(path);
    s.mExportVideo = true;
    s.mExportAudio = withAudio;
    s.mTicksPerSecond = kTicksPerSecond;
    s.mVideoCodecFourCC = int32_t(video);
    s.mFrameKitWidth = kWidth;
    s.mFrameKitHeight = kHeight;
    // The length of one frame in ticks. Dividing first leaves no remainder: 254016000000 / 30000
    // is 8467200, times 1001 gives 8475667200, which is 30000/1001 frames per second.
    s.mFrameKitRate = uint64_t(kTicksPerSecond / 30000 * 1001);
    s.mPixelAspectNum = 1;
    s.mPixelAspectDen = 1;
    s.mAudioCodecFourCC = 0x736F7774; // 'sowt'
    s.mAudioFrameRate = 48000;
    s.mAudioNumChannels = 2;
    s.mAudioSampleType = 6;
    o.start = c->StartExport(exporter, s);
    // A refused start ends here, with no frames counted and `completed` still at -99.
    if (o.start != 0)
        return o;
    for (int n = 0; n < 60; ++n) {
        if (n == cancelAfter)
            c->ExportServerShouldCancel(exporter);
        const Guid id = Guid::CreateUnique();
        // Stays in scope until the answer has come, so this side keeps its hold on the shared
        // block while the server reads it.
        pc::WritableBinaryReference block;
        EXPECT_EQ(FK::PublishFrame(Frame(n), id, block), 0);
        std::promise<int32_t> done;
        c->CompressAndWriteFrame(exporter, id, uint32_t(n), 0, false,
                                 [&](ExportFrameReceivedData d) { done.set_value(d.mExporterResultCode); });
        const int32_t code = done.get_future().get();
        // Code 0 counts as written and 1 as cancelled; other codes raise neither count and so show
        // as a sum below 60. With a cancel before frame 20, frames 0 to 19 give 20 and the rest
        // 40.
        o.frameOk += code == 0;
        o.framesCancelled += code == 1;
        // True for n = 19, 39 and 59, so a full run asks for progress three times.
        if (n % 20 == 19) {
            std::promise<uint32_t> pulse;
            c->ExportServerProgressPulse(exporter, [&](int32_t, uint32_t v) { pulse.set_value(v); });
            o.pulses.push_back(pulse.get_future().get());
        }
    }
    if (withAudio) {
        // Two seconds of a 440 Hz tone in blocks of 4800 sample frames.
        for (int b = 0; b < 20; ++b) {
            const Guid id = Guid::CreateUnique();
            pc::WritableBinaryReference block;
            // 4800 sample frames of two channels at four bytes each, 38400 bytes. The channels
            // alternate and both carry the same tone.
            EXPECT_EQ(pc::PublishBinaryData(id, pc::kBinaryKind_Audio, 4800 * 2 * 4, block), 0);
            auto* f = static_cast<float*>(block.GetData());
            for (int i = 0; i < 4800; ++i)
                f[2 * i] = f[2 * i + 1] = float(0.5 * std::sin(2 * M_PI * 440 * (b * 4800 + i) / 48000.0));
            std::promise<int32_t> done;
            // The position counts sample frames, not bytes or single samples: block 1 starts at
            // 4800. Twenty blocks make 96000, two seconds at 48000.
            c->CompressAndWriteAudio(exporter, id, uint64_t(b) * 4800, 4800,
                                     [&](ExportAudioDataReceived d) { done.set_value(d.mExporterResultCode); });
            o.audioOk += done.get_future().get() == 0;
        }
    }
    std::promise<int32_t> completed;
    // Sent after a cancel as well; the server then answers with 1 where a finished export gives 0.
    c->ExportCompleted(exporter, 0, [&](ExportCompletedData d) { completed.set_value(d.mServerResultCode); });
    o.completed = completed.get_future().get();
    return o;
}

const ChildScenarios serverExport("server-export", [] {
    auto c = Create();
    const std::string jpeg = Dir() + "/jpeg.mov";
    const Outcome o = RunExport(c.Get(), jpeg, 0x6A706567, true, -1);
    ChildWrite("start " + std::to_string(o.start));
    ChildWrite("frames " + std::to_string(o.frameOk) + " " + std::to_string(o.framesCancelled));
    ChildWrite("audio " + std::to_string(20 - o.audioOk));
    // The size is checked first, so a run with fewer pulses prints 0 and does not read past the
    // end.
    ChildWrite("rising " +
               std::to_string(o.pulses.size() == 3 && o.pulses[0] < o.pulses[1] && o.pulses[1] < o.pulses[2]));
    ChildWrite("completed " + std::to_string(o.completed));
    // Probed only after the completion was answered, when the server has finished the file.
    // nb_read_frames is filled in because -count_frames makes ffprobe read the whole stream.
    ChildWrite("video " + Probe(jpeg, "v", "codec_name") + " " + Probe(jpeg, "v", "width") + " " +
               Probe(jpeg, "v", "height") + " " + Probe(jpeg, "v", "r_frame_rate") + " " +
               Probe(jpeg, "v", "nb_read_frames", {"-count_frames"}));
    ChildWrite("audio " + Probe(jpeg, "a", "codec_name") + " " + Probe(jpeg, "a", "sample_rate") + " " +
               Probe(jpeg, "a", "channels"));
    // Frame 30 decodes close to what was published.
    const std::string raw = Dir() + "/f30.raw";
    // Picks the frame with index 30, counted from 0. The backslash keeps the comma inside eq(), as
    // a bare comma would separate two filters. The output is raw bgra, the same layout as
    // Picture().
    RunProgram({"ffmpeg", "-v", "error", "-i", jpeg, "-vf", "select=eq(n\\,30)", "-frames:v", "1", "-pix_fmt", "bgra",
                "-f", "rawvideo", "-y", raw});
    const std::string decoded = ReadFile(raw);
    const std::vector<uint8_t> want = Picture(30);
    // A missing or cut-off frame has the wrong size and starts at 999, far above the tolerance of
    // 3.
    int maxDiff = decoded.size() == want.size() ? 0 : 999;
    for (size_t i = 0; !maxDiff && i < want.size(); i += 4)
        for (size_t k = 0; k < 3; ++k)
            maxDiff = std::max(maxDiff, std::abs(int(uint8_t(decoded[i + k])) - int(want[i + k])));
    ChildWrite("frame30 " + std::to_string(maxDiff <= 3));
    if (maxDiff > 3)
        ChildWrite("  max " + std::to_string(maxDiff));

    const std::string avc = Dir() + "/avc1.mov";
    // The second codec is run without audio, which also covers an export with video alone.
    const Outcome a = RunExport(c.Get(), avc, 0x61766331, false, -1);
    ChildWrite("avc1 " + std::to_string(a.completed) + " " + Probe(avc, "v", "nb_read_frames", {"-count_frames"}) +
               " decodes " + std::to_string(RunProgram({"ffmpeg", "-v", "error", "-i", avc, "-f", "null", "-"}) == 0));

    // The cancel goes out before frame 20, so the report expects 20 frames written, 40 cancelled
    // and 1 from the completion.
    const Outcome cancelled = RunExport(c.Get(), Dir() + "/cancelled.mov", 0x6A706567, false, 20);
    ChildWrite("cancel frames " + std::to_string(cancelled.frameOk) + " later " +
               std::to_string(cancelled.framesCancelled) + " completed " + std::to_string(cancelled.completed));
});

} // namespace
