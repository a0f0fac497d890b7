// Pictures and sound through the host against the outside tools: sources
// made at test time by ffmpeg and sox, encoded by qvthost scripts with the
// plug-ins loaded from disk, and each output compared with ffmpeg's or
// sox's own rendering of the same operation (PSNR per frame, SNR, exact
// sizes and lengths). Each case prints its figures when it fails.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A shell-free run of a program; its standard output comes back.
int RunTool(const std::vector<std::string>& args, std::string* out = nullptr, bool quiet = true)
{
    // Made before the fork, and the pipe closed on exec, since cases are
    // checked from several threads at once.
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        return -1;
    }
    if (pid == 0) {
        ::dup2(pipeFds[1], 1);
        if (quiet) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 2);
        } else {
            ::dup2(pipeFds[1], 2);
        }
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        text.append(buffer, size_t(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (out)
        *out = std::move(text);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> Split(const std::string& command)
{
    std::istringstream in(command);
    std::vector<std::string> words;
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// ffmpeg's decoding of a file (after a filter chain) as frames of a raw
// pixel format.
struct Frames {
    int width = 0, height = 0;
    std::vector<std::vector<uint8_t>> pictures;
};

bool Decode(const std::string& path, const std::string& filter, const std::string& pixelFormat, int bytesPerPixel,
            Frames& f, const std::string& inputOptions = "")
{
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin"};
    for (const auto& w : Split(inputOptions))
        args.push_back(w);
    args.insert(args.end(), {"-i", path});
    if (!filter.empty())
        args.insert(args.end(), {"-vf", filter});
    args.insert(args.end(), {"-f", "rawvideo", "-pix_fmt", pixelFormat, "-"});
    // The size after the filter: the first frame through ffprobe's view.
    std::string sizeText;
    std::vector<std::string> probe = {"ffprobe",
                                      "-v",
                                      "error",
                                      "-f",
                                      "lavfi",
                                      "-i",
                                      "movie=" + path + (filter.empty() ? "" : "," + filter),
                                      "-show_entries",
                                      "stream=width,height",
                                      "-of",
                                      "csv=p=0:s=x"};
    if (RunTool(probe, &sizeText) != 0 || std::sscanf(sizeText.c_str(), "%dx%d", &f.width, &f.height) != 2)
        return false;
    std::string bytes;
    if (RunTool(args, &bytes) != 0)
        return false;
    const size_t frame = size_t(f.width) * size_t(f.height) * size_t(bytesPerPixel);
    for (size_t at = 0; frame && at + frame <= bytes.size(); at += frame)
        f.pictures.emplace_back(bytes.begin() + ptrdiff_t(at), bytes.begin() + ptrdiff_t(at + frame));
    return !f.pictures.empty();
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        const double d = double(a[i]) - double(b[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.size());
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

class MatrixTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::random_device random;
        mHome = fs::temp_directory_path() / ("qvtmatrix-" + std::to_string(random()));
        fs::create_directories(mHome / "work");
        ::setenv("QVT_HOME", mHome.c_str(), 1);
        ::setenv("QVT_HEADLESS", "1", 1);
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        for (const char* name : {"QVT_PLUGINS_DIR", "QVT_PREFS_DIR", "QVT_USER_PLUGINS_DIR", "QVT_REGISTRY_DIR",
                                 "QVT_USER_DOCS_DIR", "QVT_LANGUAGE"})
            ::unsetenv(name);
        // The hosts run here check memory but not leaks in the sanitizer
        // build: at their exit the leak checker's own thread can crash on a
        // stale dynamic-TLS range of a pool thread that ran an unloaded
        // plug-in. This program's own leak check is read at its start.
        static const std::string options = [] {
            const char* before = std::getenv("ASAN_OPTIONS");
            return (before && *before ? std::string(before) + ":" : std::string()) + "detect_leaks=0";
        }();
        ::setenv("ASAN_OPTIONS", options.c_str(), 1);
    }
    void TearDown() override
    {
        if (!HasFailure()) {
            std::error_code ec;
            fs::remove_all(mHome, ec);
        }
    }
    std::string Work(const std::string& name) const { return (mHome / "work" / name).string(); }
    // Runs a script through the host; its report.
    std::string RunScript(const std::string& script)
    {
        const std::string path = Work("run.js");
        std::ofstream(path) << script;
        std::string report;
        const int code = RunTool({QVTHOST_PATH, "--headless", "--script", path}, &report, false);
        EXPECT_EQ(code, 0) << report;
        return report;
    }
    void Make(const std::string& command) { ASSERT_EQ(RunTool(Split(command)), 0) << command; }
    fs::path mHome;
};

// One video case: a source, the settings of the encode, and ffmpeg's
// filter chain for the same operation on the source.
struct Stored;
struct VideoCase {
    std::string name;
    std::string source;
    const Stored& output;
    int outWidth, outHeight;
    int cropType;          // -1: crop off
    int crop[4];           // left, top, right, bottom
    std::string reference; // ffmpeg filter chain on the source
    double minPsnr;
    // The output's frame rate as the script sets it: a decimal number, so
    // the NTSC rates are written out to the tick.
    std::string rate = "25";
    int frames = 0; // the output's frame count when it is not the reference's
    // Gaussian blur through the exporter's system preset with its blur
    // filter on at this blurriness (sigma = blurriness / 3.5), and
    // ImageMagick's operations on the source for the reference (then
    // `reference` on that picture). A movie's frames are handed to
    // ImageMagick as RGB pictures through ffmpeg's `toRgb` chain.
    double blurriness = 0;
    std::string magick = "";
    std::string toRgb = "";
    // Both pictures taken into these 4:2:2 pixels through this chain
    // before they are compared: an RGB output of a 4:2:0 source is
    // compared where the two chroma upsamplers do not differ.
    std::string compareChain = "";
};

// The sources: clips whose pictures differ up and down and left and right.
const std::map<std::string, std::string> kSources = {
    {"still320.tif", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 -pix_fmt rgb24 "},
    {"still720.tif", "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=25 -frames:v 1 -pix_fmt rgb24 "},
    {"h264_sd601.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 "
                       "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -colorspace smpte170m "
                       "-color_primaries smpte170m -color_trc smpte170m -c:v libx264 -preset ultrafast -qp 0 "},
    {"mpeg2_pal.mpg", "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.4 "
                      "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -colorspace bt470bg "
                      "-c:v mpeg2video -q:v 2 -f vob "},
    // HD in BT.709, tagged so.
    {"h264_720.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.4 "
                     "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
                     "-color_primaries bt709 -color_trc bt709 -c:v libx264 -preset ultrafast -qp 0 "},
    {"h264_1080.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25:duration=0.4 "
                      "-vf scale=out_color_matrix=bt709:out_range=tv,format=yuv420p -colorspace bt709 "
                      "-color_primaries bt709 -color_trc bt709 -c:v libx264 -preset ultrafast -qp 0 "},
    {"still1080.tif", "ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 1 -pix_fmt rgb24 "},
    {"still720p.tif", "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25 -frames:v 1 -pix_fmt rgb24 "},
    {"bgr24_720.avi", "ffmpeg -v error -y -f lavfi -i testsrc2=size=1280x720:rate=25:duration=0.2 -c:v rawvideo "
                      "-pix_fmt bgr24 "},
    {"still320.bmp", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 -pix_fmt bgr24 "},
    // Few flat colours, so a 256-colour palette holds them all.
    {"bars320.tif", "ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=25 -frames:v 1 -pix_fmt rgb24 "},
    {"bars320.gif", "ffmpeg -v error -y -f lavfi -i smptebars=size=320x240:rate=25 -frames:v 1 "},
    {"mjpeg.avi", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -c:v mjpeg -q:v 1 "
                  "-pix_fmt yuvj422p "},
    {"bgr24.avi", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -c:v rawvideo "
                  "-pix_fmt bgr24 "},
    {"uyvy.avi", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25:duration=0.4 -c:v rawvideo "
                 "-pix_fmt uyvy422 "},
    {"dv_ntsc.avi", "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=0.4 "
                    "-vf scale=out_color_matrix=bt601:out_range=tv -c:v dvvideo -pix_fmt yuv411p "},
    {"dv_pal.avi", "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x576:rate=25:duration=0.4 "
                   "-vf scale=out_color_matrix=bt601:out_range=tv -c:v dvvideo -pix_fmt yuv420p "},
    // Interlaced, top field first, coded as fields.
    {"mpeg2_interlaced.mpg", "ffmpeg -v error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001:duration=0.4 "
                             "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p,setfield=tff "
                             "-flags +ilme+ildct -top 1 -c:v mpeg2video -q:v 2 -f vob "},
    {"h264_23976.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=24000/1001:duration=0.5 "
                       "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -c:v libx264 -preset ultrafast "
                       "-qp 0 "},
    {"h264_2997.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=30000/1001:duration=0.5 "
                      "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -c:v libx264 -preset ultrafast "
                      "-qp 0 "},
    {"h264_50.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=50:duration=0.3 "
                    "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -c:v libx264 -preset ultrafast "
                    "-qp 0 "},
    {"h264_5994.mp4", "ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=60000/1001:duration=0.3 "
                      "-vf scale=out_color_matrix=bt601:out_range=tv,format=yuv420p -c:v libx264 -preset ultrafast "
                      "-qp 0 "},
};

constexpr int kOff = -1, kScaleToFit = 0, kBlackBorders = 1, kChangeOutputSize = 2;

// What each exporter stores, and so the form both pictures are compared in:
// the AVI exporter 4:2:2 (BT.601 up to 576 lines), the stills RGB.
struct Stored {
    const char* format;
    const char* extension;
    const char* pixels;
    int bytesPerPixel;
    bool oneFrame;      // a still of the first frame
    const char* preset; // a system preset of the exporter, for the blur
};
const Stored kAvi{"Uncompressed Microsoft AVI",
                  ".avi",
                  "uyvy422",
                  2,
                  false,
                  "55636D70_41564956/01 Uncompressed AVI 720 x 480 29.97 fps.epr"};
const Stored kBmp{"Windows Bitmap", ".bmp", "rgb24", 3, true, "3F3F3F3F_44494242/01 BMP 720 x 480.epr"};
const Stored kTga{"Targa", ".tga", "rgb24", 3, true, "3F3F3F3F_54504943/01 Targa 720 x 480.epr"};
const Stored kJpeg{"JPEG", ".jpg", "rgb24", 3, true, "3F3F3F3F_4A504547/01 JPEG 720 x 480.epr"};
const Stored kGif{"Animated GIF", ".gif", "rgb24", 3, false, "47494666_47494666/01 Animated GIF 320 x 240 10 fps.epr"};

const VideoCase kVideoCases[] = {
    {"tiff 320 none", "still320.tif", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 45},
    {"tiff 720 black borders",
     "still720.tif",
     kAvi,
     720,
     480,
     kBlackBorders,
     {100, 50, 60, 30},
     "crop=560:400:100:50,pad=720:480:100:50:black",
     35},
    {"tiff 720 black borders to BMP",
     "still720.tif",
     kBmp,
     720,
     480,
     kBlackBorders,
     {100, 50, 60, 30},
     "crop=560:400:100:50,pad=720:480:100:50:black",
     45},
    {"tiff 720 black borders to Targa",
     "still720.tif",
     kTga,
     720,
     480,
     kBlackBorders,
     {100, 50, 60, 30},
     "crop=560:400:100:50,pad=720:480:100:50:black",
     45},
    {"tiff 720 scale to fit",
     "still720.tif",
     kAvi,
     720,
     480,
     kScaleToFit,
     {100, 40, 100, 40},
     "crop=520:400:100:40,scale=624:480:flags=bilinear,pad=720:480:48:0:black",
     35},
    // Off centre: the motion moves the kept part to the middle as it scales.
    {"tiff 720 scale to fit off centre",
     "still720.tif",
     kAvi,
     720,
     480,
     kScaleToFit,
     {100, 50, 60, 30},
     "crop=560:400:100:50,scale=672:480:flags=bilinear,pad=720:480:24:0:black",
     35},
    // A scale that a float holds exactly, so the motion's position, which
    // is truncated to whole pixels, is exact too.
    {"h264 720p scale to fit into 480x270",
     "h264_720.mp4",
     kAvi,
     480,
     270,
     kScaleToFit,
     {100, 60, 220, 120},
     "crop=960:540:100:60,scale=480:270:flags=bilinear:in_color_matrix=bt709:out_color_matrix=bt601",
     35},
    // Only the FLV exporters change their size to the crop; for any other
    // the script drops the crop.
    {"tiff 720 change output size is dropped",
     "still720.tif",
     kAvi,
     720,
     480,
     kChangeOutputSize,
     {100, 50, 60, 30},
     "",
     35},
    {"tiff 720 into 360x240", "still720.tif", kBmp, 360, 240, kOff, {0, 0, 0, 0}, "scale=360:240:flags=bilinear", 35},
    {"h264 SD BT.601", "h264_sd601.mp4", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 60},
    {"mpeg-2 PS 720x576 into 360x288",
     "mpeg2_pal.mpg",
     kAvi,
     360,
     288,
     kOff,
     {0, 0, 0, 0},
     "scale=360:288:flags=bilinear",
     35},
    {"h264 720p into 640x360",
     "h264_720.mp4",
     kAvi,
     640,
     360,
     kOff,
     {0, 0, 0, 0},
     "scale=640:360:flags=bilinear:in_color_matrix=bt709:out_color_matrix=bt601",
     35},
    {"h264 1080p into 640x360",
     "h264_1080.mp4",
     kAvi,
     640,
     360,
     kOff,
     {0, 0, 0, 0},
     "scale=640:360:flags=bilinear:in_color_matrix=bt709:out_color_matrix=bt601",
     35},
    {"bmp 320 to Targa", "still320.bmp", kTga, 320, 240, kOff, {0, 0, 0, 0}, "", 45},
    {"gif 320 to BMP", "bars320.gif", kBmp, 320, 240, kOff, {0, 0, 0, 0}, "", 45},
    {"bmp 320 black borders to Targa",
     "still320.bmp",
     kTga,
     320,
     240,
     kBlackBorders,
     {20, 10, 40, 30},
     "crop=260:200:20:10,pad=320:240:20:10:black",
     45},
    {"tiff 320 into 640x480", "still320.tif", kBmp, 640, 480, kOff, {0, 0, 0, 0}, "scale=640:480:flags=bilinear", 35},
    // Another shape: the picture is fitted and centred between black bars.
    {"tiff 320 into 640x360",
     "still320.tif",
     kBmp,
     640,
     360,
     kOff,
     {0, 0, 0, 0},
     "scale=480:360:flags=bilinear,pad=640:360:80:0:black",
     35},
    {"tiff 320 to JPEG", "still320.tif", kJpeg, 320, 240, kOff, {0, 0, 0, 0}, "", 35},
    {"tiff 720 into 360x240 JPEG",
     "still720.tif",
     kJpeg,
     360,
     240,
     kOff,
     {0, 0, 0, 0},
     "scale=360:240:flags=bilinear",
     35},
    {"bars to GIF", "bars320.tif", kGif, 320, 240, kOff, {0, 0, 0, 0}, "", 45},
    {"bars into 640x480 GIF", "bars320.tif", kGif, 640, 480, kOff, {0, 0, 0, 0}, "scale=640:480:flags=bilinear", 35},
    {"mjpeg avi", "mjpeg.avi", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35},
    {"bgr24 avi to BMP", "bgr24.avi", kBmp, 320, 240, kOff, {0, 0, 0, 0}, "", 45},
    {"bgr24 avi", "bgr24.avi", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35},
    {"uyvy avi", "uyvy.avi", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35},
    {"uyvy avi black borders",
     "uyvy.avi",
     kAvi,
     320,
     240,
     kBlackBorders,
     {20, 10, 40, 30},
     "crop=260:200:20:10,pad=320:240:20:10:black",
     35},
    {"dv pal", "dv_pal.avi", kAvi, 720, 576, kOff, {0, 0, 0, 0}, "", 35},
    {"dv ntsc", "dv_ntsc.avi", kAvi, 720, 480, kOff, {0, 0, 0, 0}, "", 35, "29.97002997"},
    {"mjpeg avi into 640x480", "mjpeg.avi", kAvi, 640, 480, kOff, {0, 0, 0, 0}, "scale=640:480:flags=bilinear", 35},
    {"mpeg-2 interlaced 29.97", "mpeg2_interlaced.mpg", kAvi, 720, 480, kOff, {0, 0, 0, 0}, "", 35, "29.97002997"},
    {"mpeg-2 interlaced into 360x240",
     "mpeg2_interlaced.mpg",
     kAvi,
     360,
     240,
     kOff,
     {0, 0, 0, 0},
     "scale=360:240:flags=bilinear",
     35,
     "29.97002997"},
    {"h264 23.976", "h264_23976.mp4", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35, "23.976023976"},
    {"h264 29.97", "h264_2997.mp4", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35, "29.97002997"},
    {"h264 50", "h264_50.mp4", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35, "50"},
    {"h264 59.94", "h264_5994.mp4", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "", 35, "59.94005994"},
    // Each output frame shows the source frame under its start time; the
    // 0.5005 s clip holds 12 whole frames at 25.
    {"h264 29.97 into 25", "h264_2997.mp4", kAvi, 320, 240, kOff, {0, 0, 0, 0}, "fps=25:round=up", 35, "25", 12},
    {"h264 25 into 29.97",
     "h264_sd601.mp4",
     kAvi,
     320,
     240,
     kOff,
     {0, 0, 0, 0},
     "fps=30000/1001:round=up",
     35,
     "29.97002997",
     11},
    // The blur spreads into a transparent outside, laid over black: a black
    // border as wide as the blur's reach, blurred, then shaved off.
    {"tiff 720 blur sigma 1 to JPEG",
     "still720.tif",
     kJpeg,
     720,
     480,
     kOff,
     {0, 0, 0, 0},
     "",
     35,
     "25",
     0,
     3.5,
     "-bordercolor black -border 12 -gaussian-blur 0x1 -shave 12x12"},
    {"tiff 720 blur sigma 4 to JPEG",
     "still720.tif",
     kJpeg,
     720,
     480,
     kOff,
     {0, 0, 0, 0},
     "",
     35,
     "25",
     0,
     14,
     "-bordercolor black -border 24 -gaussian-blur 0x4 -shave 24x24"},
    {"tiff 720 blur sigma 4 into 360x240 JPEG",
     "still720.tif",
     kJpeg,
     360,
     240,
     kOff,
     {0, 0, 0, 0},
     "scale=360:240:flags=bilinear",
     35,
     "25",
     0,
     14,
     "-bordercolor black -border 24 -gaussian-blur 0x4 -shave 24x24"},
    {"tiff 320 blur sigma 2 to BMP",
     "still320.tif",
     kBmp,
     320,
     240,
     kOff,
     {0, 0, 0, 0},
     "",
     35,
     "25",
     0,
     7,
     "-bordercolor black -border 16 -gaussian-blur 0x2 -shave 16x16"},
    {"tiff 320 blur sigma 2 to AVI",
     "still320.tif",
     kAvi,
     320,
     240,
     kOff,
     {0, 0, 0, 0},
     "",
     35,
     "25",
     0,
     7,
     "-bordercolor black -border 16 -gaussian-blur 0x2 -shave 16x16"},
    // Each still exporter and the AVI one at a smaller and a larger frame.
    {"uyvy avi into 640x480", "uyvy.avi", kAvi, 640, 480, kOff, {0, 0, 0, 0}, "scale=640:480:flags=bilinear", 35},
    {"tiff 720 into 360x240 Targa",
     "still720.tif",
     kTga,
     360,
     240,
     kOff,
     {0, 0, 0, 0},
     "scale=360:240:flags=bilinear",
     35},
    {"bmp 320 into 640x480 Targa",
     "still320.bmp",
     kTga,
     640,
     480,
     kOff,
     {0, 0, 0, 0},
     "scale=640:480:flags=bilinear",
     35},
    {"tiff 320 into 640x480 JPEG",
     "still320.tif",
     kJpeg,
     640,
     480,
     kOff,
     {0, 0, 0, 0},
     "scale=640:480:flags=bilinear",
     35},
    {"bars into 160x120 GIF", "bars320.tif", kGif, 160, 120, kOff, {0, 0, 0, 0}, "scale=160:120:flags=bilinear", 35},
    {"tiff 1080 none", "still1080.tif", kTga, 1920, 1080, kOff, {0, 0, 0, 0}, "", 45},
    // The MPEG importer's 4:2:2 at the source's size goes into the AVI's
    // 4:2:2 as it is, not through RGB (which cost 20 dB here and in "h264
    // SD BT.601").
    {"mpeg-2 PS 576 none", "mpeg2_pal.mpg", kAvi, 720, 576, kOff, {0, 0, 0, 0}, "", 60},
};

// Every kind of source through every operation at its own size, into one
// of the exporters: the operations' geometry follows the frame's size.
struct SourceKind {
    const char* name;
    const char* source;
    const Stored& output;
    int width, height;
    double exact;            // the PSNR bound where nothing is scaled
    const char* rate;        // the output's rate: the source's
    const char* toRgb;       // ffmpeg's chain from the source to RGB
    const char* fromRgb;     // and from RGB into the output's pixels
    const char* before = ""; // ffmpeg's chain before the operation's
    const char* compareChain = "";
    const char* after = ""; // and after it
};
constexpr const char* kHdChroma = "scale=in_v_chr_pos=128:flags=bilinear+accurate_rnd+full_chroma_int,format=yuv444p";
const SourceKind kKinds[] = {
    {"tiff 720", "still720.tif", kAvi, 720, 480, 35, "25", "", ""},
    {"tiff 1080", "still1080.tif", kTga, 1920, 1080, 45, "25", "", ""},
    {"bmp 320", "still320.bmp", kTga, 320, 240, 45, "25", "", ""},
    {"gif 320", "bars320.gif", kBmp, 320, 240, 45, "25", "", ""},
    {"tiff 320 JPEG", "still320.tif", kJpeg, 320, 240, 35, "25", "", ""},
    {"tiff 720p JPEG", "still720p.tif", kJpeg, 1280, 720, 35, "25", "", ""},
    // RGB into the AVI exporter's HD frame, in BT.709.
    {"bgr24 avi 720p", "bgr24_720.avi", kAvi, 1280, 720, 35, "25", "", "scale=out_color_matrix=bt709", "", "",
     "scale=out_color_matrix=bt709"},
    // HD 4:2:0 cut and padded in 4:4:4, its chroma taken up as the host
    // does (bilinear, centred), and so at any line.
    {"h264 720p", "h264_720.mp4", kAvi, 1280, 720, 35, "25", "scale=in_color_matrix=bt709",
     "scale=out_color_matrix=bt709", kHdChroma},
    {"h264 1080p", "h264_1080.mp4", kBmp, 1920, 1080, 35, "25", "scale=in_color_matrix=bt709", "", kHdChroma,
     "scale=out_color_matrix=bt709"},
    {"mpeg-2 PS 576", "mpeg2_pal.mpg", kAvi, 720, 576, 35, "25", "", ""},
    {"mpeg-2 interlaced", "mpeg2_interlaced.mpg", kAvi, 720, 480, 35, "29.97002997", "", ""},
    {"mjpeg avi", "mjpeg.avi", kAvi, 320, 240, 35, "25", "", ""},
    {"bgr24 avi", "bgr24.avi", kBmp, 320, 240, 45, "25", "", ""},
    {"uyvy avi", "uyvy.avi", kAvi, 320, 240, 35, "25", "", ""},
    {"dv pal", "dv_pal.avi", kAvi, 720, 576, 35, "25", "", ""},
    // ffmpeg's crop keeps 4:1:1 chroma whole, so margins that are not a
    // multiple of 4 are cut in 4:2:2.
    {"dv ntsc", "dv_ntsc.avi", kAvi, 720, 480, 35, "29.97002997", "", "", "format=yuv422p"},
};

std::vector<VideoCase> VideoCases()
{
    std::vector<VideoCase> cases(std::begin(kVideoCases), std::end(kVideoCases));
    auto even = [](int v) { return v & ~1; };
    for (const SourceKind& k : kKinds) {
        const int w = k.width, h = k.height;
        const std::string kind = k.name, size = std::to_string(w) + ":" + std::to_string(h);
        const std::string before = *k.before ? std::string(k.before) + "," : "";
        // An RGB output is compared with the source's own conversion to RGB.
        const std::string rgb = (k.output.bytesPerPixel == 3 && *k.toRgb ? std::string(",") + k.toRgb : "") +
                                (*k.after ? std::string(",") + k.after : "");
        // Black borders: every margin its own, none mirrored.
        const int l = even(w / 8), t = even(h / 8), r = even(w / 20), b = even(h / 24);
        cases.push_back({kind + " black borders",
                         k.source,
                         k.output,
                         w,
                         h,
                         kBlackBorders,
                         {l, t, r, b},
                         before + "crop=" + std::to_string(w - l - r) + ":" + std::to_string(h - t - b) + ":" +
                             std::to_string(l) + ":" + std::to_string(t) + ",pad=" + size + ":" + std::to_string(l) +
                             ":" + std::to_string(t) + ":black" + rgb,
                         k.exact,
                         k.rate,
                         0,
                         0,
                         "",
                         "",
                         k.compareChain});
        // Scale to fit: three quarters of the width and five sixths of the
        // height kept, grown by 6/5 to the full height, centred.
        cases.push_back({kind + " scale to fit",
                         k.source,
                         k.output,
                         w,
                         h,
                         kScaleToFit,
                         {w / 8, h / 12, w / 8, h / 12},
                         before + "crop=" + std::to_string(w * 3 / 4) + ":" + std::to_string(h * 5 / 6) + ":" +
                             std::to_string(w / 8) + ":" + std::to_string(h / 12) +
                             ",scale=" + std::to_string(w * 9 / 10) + ":" + std::to_string(h) +
                             ":flags=bilinear,pad=" + size + ":" + std::to_string(w / 20) + ":0:black" + rgb,
                         35,
                         k.rate,
                         0,
                         0,
                         "",
                         "",
                         k.compareChain});
        // The motion alone: a crop of the left tenth, scaled to fit, is a
        // move of the picture by half of it to the left at 100 %.
        cases.push_back({kind + " motion moves left",
                         k.source,
                         k.output,
                         w,
                         h,
                         kScaleToFit,
                         {w / 10, 0, 0, 0},
                         before + "crop=" + std::to_string(w - w / 10) + ":" + std::to_string(h) + ":" +
                             std::to_string(w / 10) + ":0,pad=" + size + ":" + std::to_string(w / 20) + ":0:black" +
                             rgb,
                         k.exact,
                         k.rate,
                         0,
                         0,
                         "",
                         "",
                         k.compareChain});
        // And up: a crop of the top twelfth.
        cases.push_back({kind + " motion moves up",
                         k.source,
                         k.output,
                         w,
                         h,
                         kScaleToFit,
                         {0, h / 12, 0, 0},
                         before + "crop=" + std::to_string(w) + ":" + std::to_string(h - h / 12) + ":0:" +
                             std::to_string(h / 12) + ",pad=" + size + ":0:" + std::to_string(h / 24) + ":black" + rgb,
                         k.exact,
                         k.rate,
                         0,
                         0,
                         "",
                         "",
                         k.compareChain});
        // Gaussian blur at two strengths, against ImageMagick's (its
        // separable one) on RGB.
        for (const double sigma : {1.0, 3.0}) {
            const int border = sigma > 1 ? 24 : 12;
            std::ostringstream magick;
            magick << "-bordercolor black -border " << border << " -blur 0x" << sigma << " -shave " << border << "x"
                   << border;
            cases.push_back({kind + " blur sigma " + std::to_string(int(sigma)),
                             k.source,
                             k.output,
                             w,
                             h,
                             kOff,
                             {0, 0, 0, 0},
                             k.fromRgb,
                             35,
                             k.rate,
                             0,
                             sigma * 3.5,
                             magick.str(),
                             k.toRgb,
                             k.compareChain});
        }
    }
    return cases;
}

// An exporter's system preset with its Gaussian blur filter switched on at
// a blurriness; empty when the preset has no such filter.
std::string BlurPreset(const char* preset, double blurriness)
{
    std::ifstream in(std::string(QVT_SYSTEM_PRESETS_DIR) + "/" + preset);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string group = "<Value key=\"ParamIdentifier\" type=\"11\">GuasianBlurFilterGroup</Value>";
    const std::string amount = "<Value key=\"ParamIdentifier\" type=\"11\">GuasianBlurFilterGroup_Blurriness</Value>";
    const std::string disabled = "<Value key=\"ParamIsDisabled\" type=\"12\">";
    const std::string value = "<Value key=\"ParamValue\" type=\"10\">";
    // The group's switch and the blurriness's value come before their
    // identifiers.
    const size_t g = text.find(group);
    const size_t d = g == std::string::npos ? g : text.rfind(disabled, g);
    if (d == std::string::npos)
        return {};
    const size_t flagEnd = text.find("</Value>", d);
    text.replace(d, flagEnd - d, disabled + "false");
    const size_t a = text.find(amount);
    const size_t v = a == std::string::npos ? a : text.rfind(value, a);
    if (v == std::string::npos)
        return {};
    std::ostringstream number;
    number << blurriness;
    const size_t valueEnd = text.find("</Value>", v);
    return text.replace(v, valueEnd - v, value + number.str());
}

TEST_F(MatrixTest, Video)
{
    const std::vector<VideoCase> cases = VideoCases();
    std::map<std::string, bool> made;
    std::ostringstream script;
    script << "var tc = app.getTranscodeCore();\n";
    int index = 0;
    for (const VideoCase& c : cases) {
        if (!made[c.source]) {
            Make(kSources.at(c.source) + Work(c.source));
            made[c.source] = true;
        }
        script << "var e" << index << " = tc.createEncoderForFormat(\"" << c.output.format << "\");\n";
        if (c.blurriness > 0) {
            const std::string preset = Work("blur" + std::to_string(index) + ".epr");
            const std::string text = BlurPreset(c.output.preset, c.blurriness);
            ASSERT_FALSE(text.empty()) << "the preset's blur filter";
            std::ofstream(preset) << text;
            script << "print(\"preset " << index << " \" + e" << index << ".loadPreset(\"" << preset << "\"));\n";
        }
        script << "e" << index << ".setOutputFrameSize(" << c.outWidth << ", " << c.outHeight << ");\n";
        // The nearest system preset may run at another rate, and the
        // comparison is frame for frame.
        script << "e" << index << ".setFrameRate(\"" << c.rate << "\");\n";
        if (c.cropType >= 0)
            script << "e" << index << ".setCropState(true);\ne" << index << ".setCropType(" << c.cropType << ");\ne"
                   << index << ".setCropOffsets(" << c.crop[0] << ", " << c.crop[1] << ", " << c.crop[2] << ", "
                   << c.crop[3] << ");\n";
        script << "print(\"queued " << index << " \" + e" << index << ".encode(\"" << Work(c.source) << "\", \""
               << Work("out" + std::to_string(index) + c.output.extension) << "\"));\n";
        ++index;
    }
    script << "tc.runBatch();\n";
    const std::string report = RunScript(script.str());

    // The outside tools' side of each case, four cases at a time.
    auto check = [&](size_t index) {
        const VideoCase& c = cases[index];
        SCOPED_TRACE(c.name);
        const std::string out = Work("out" + std::to_string(index) + c.output.extension);
        [&] {
            // Compared as the exporter stores them.
            Frames got, want;
            const bool recast = !c.compareChain.empty();
            const std::string pixels = recast ? "uyvy422" : c.output.pixels;
            const int bytesPerPixel = recast ? 2 : c.output.bytesPerPixel;
            ASSERT_TRUE(Decode(out, c.compareChain, pixels, bytesPerPixel, got)) << "no readable output\n" << report;
            std::string reference = Work(c.source);
            if (!c.magick.empty()) {
                const std::string ext = fs::path(c.source).extension().string();
                const bool movie = ext == ".mp4" || ext == ".mpg" || ext == ".avi";
                std::vector<std::string> args = {"convert", Work(c.source)};
                if (movie) {
                    // ImageMagick takes each frame as ffmpeg makes it RGB.
                    const std::string frames = Work("frame" + std::to_string(index) + "_");
                    std::vector<std::string> dump = {"ffmpeg", "-v", "error", "-nostdin", "-i", Work(c.source)};
                    if (!c.toRgb.empty())
                        dump.insert(dump.end(), {"-vf", c.toRgb});
                    if (c.output.oneFrame)
                        dump.insert(dump.end(), {"-frames:v", "1"});
                    dump.insert(dump.end(), {"-pix_fmt", "rgb24", frames + "%03d.png"});
                    ASSERT_EQ(RunTool(dump), 0) << c.toRgb;
                    args[1] = frames + "*.png";
                    reference = Work("reference" + std::to_string(index) + "_%03d.png");
                } else {
                    reference = Work("reference" + std::to_string(index) + ".png");
                }
                for (const auto& w : Split(c.magick))
                    args.push_back(w);
                args.push_back(reference);
                ASSERT_EQ(RunTool(args), 0) << c.magick;
            }
            const std::string chain = c.reference + (!c.reference.empty() && recast ? "," : "") + c.compareChain;
            ASSERT_TRUE(Decode(reference, chain, pixels, bytesPerPixel, want));
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            // A still source lasts as many frames as the host gives it.
            const bool still = want.pictures.size() == 1;
            if (c.output.oneFrame) {
                EXPECT_EQ(got.pictures.size(), 1u);
                want.pictures.resize(1);
            } else if (!still) {
                const size_t frames = c.frames ? size_t(c.frames) : want.pictures.size();
                EXPECT_EQ(got.pictures.size(), frames);
                want.pictures.resize(std::min(want.pictures.size(), frames));
            }
            const size_t n = still ? got.pictures.size() : std::min(got.pictures.size(), want.pictures.size());
            double worst = 99;
            for (size_t i = 0; i < n; ++i)
                worst = std::min(worst, Psnr(got.pictures[i], want.pictures[still ? 0 : i]));
            EXPECT_GE(worst, c.minPsnr) << "lowest PSNR over " << n << " frames: " << worst << " dB";
        }();
    };
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    workers.reserve(4);
    for (int w = 0; w < 4; ++w)
        workers.emplace_back([&] {
            for (size_t i; (i = next++) < cases.size();)
                check(i);
        });
    for (auto& w : workers)
        w.join();
}

// The console's sequence exports, each found by its file type with class
// "????": the output is written and the outside tools read it.
TEST_F(MatrixTest, ConsoleExports)
{
    Make("ffmpeg -v error -y -f lavfi -i testsrc2=size=320x240:rate=25 -frames:v 1 -pix_fmt rgb24 " + Work("s.tif"));
    Make("sox -n -r 48000 -c 2 -b 16 " + Work("s.wav") + " synth 0.5 sine 440 gain -3");
    // HD AVC fitted into the commands' smaller frame.
    Make("ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 5 -c:v libx264 -preset ultrafast "
         "-pix_fmt yuv420p " +
         Work("hd.mp4"));
    struct Case {
        const char* command;
        const char* source;
        const char* output;
        bool video;
    };
    const Case cases[] = {
        {"Zq.ExportToAVI", "s.tif", "o.avi", true},   {"Zq.ExportToBMP", "s.tif", "o.bmp", true},
        {"Zq.ExportToTarga", "s.tif", "o.tga", true}, {"Zq.ExportToAIFF", "s.wav", "o.aif", false},
        {"Zq.ExportToAVI", "hd.mp4", "hd.avi", true}, {"Zq.ExportToBMP", "hd.mp4", "hd.bmp", true},
    };
    std::vector<std::string> args = {QVTHOST_PATH, "--headless"};
    for (const Case& c : cases)
        args.insert(args.end(), {"--console", std::string(c.command) + " " + Work(c.source) + " " + Work(c.output)});
    std::string report;
    ASSERT_EQ(RunTool(args, &report, false), 0) << report;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        const std::string line = "qvthost: console> " + std::string(c.command) + " " + Work(c.source) + " " +
                                 Work(c.output) + "\nExport started...\nExport complete\n";
        EXPECT_NE(report.find(line), std::string::npos) << report;
        std::string out;
        if (c.video) {
            EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width",
                               "-of", "csv=p=0", Work(c.output)},
                              &out),
                      0);
            EXPECT_GT(std::atoi(out.c_str()), 0) << out;
        } else {
            EXPECT_EQ(RunTool({"sox", "--i", "-s", Work(c.output)}, &out), 0);
            EXPECT_EQ(std::atoi(out.c_str()), 24000) << out;
        }
    }
}

// The samples of a file as ffmpeg (or, for MP3, mpg123 as well) decodes
// them: interleaved floats at the file's own rate and channels.
struct Sound {
    int rate = 0, channels = 0;
    std::vector<float> samples;
    size_t Frames() const { return channels ? samples.size() / size_t(channels) : 0; }
};

bool DecodeSound(const std::string& path, Sound& s, const std::string& filter = "")
{
    std::string info;
    if (RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_entries", "stream=sample_rate,channels",
                 "-of", "csv=p=0", path},
                &info) != 0 ||
        std::sscanf(info.c_str(), "%d,%d", &s.rate, &s.channels) != 2)
        return false;
    std::string bytes;
    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-i", path};
    if (!filter.empty()) {
        args.insert(args.end(), {"-af", filter});
        if (filter.rfind("pan=stereo", 0) == 0)
            s.channels = 2;
    }
    args.insert(args.end(), {"-f", "f32le", "-"});
    if (RunTool(args, &bytes) != 0)
        return false;
    s.samples.resize(bytes.size() / 4);
    std::memcpy(s.samples.data(), bytes.data(), s.samples.size() * 4);
    return true;
}

double Snr(const std::vector<float>& got, const std::vector<float>& want)
{
    double signal = 0, noise = 0;
    for (size_t i = 0; i < std::min(got.size(), want.size()); ++i) {
        signal += double(want[i]) * want[i];
        noise += (double(got[i]) - want[i]) * (double(got[i]) - want[i]);
    }
    return noise == 0 ? 200.0 : 10.0 * std::log10(signal / noise);
}

// Sources of several layouts and codings into the WAV, AIFF and MP3
// exporters' own settings (48 kHz stereo 16-bit; 44.1 kHz stereo): the
// output lasts as long as the source (an MP3 after the gapless trim of
// ffprobe's and mpg123's decoders), and its samples are the source's, or at
// another rate sox's conversion of them.
TEST_F(MatrixTest, Audio)
{
    struct Source {
        const char* name;
        const char* command; // the path follows
        // ffmpeg's filter for what the exporters' stereo makes of the source
        const char* reference = "";
        // sox's effects on both sides before a comparison at another rate:
        // the band where two resamplers' filters agree.
        const char* band = "";
    };
    const Source sources[] = {
        {"s16_48k.wav", "sox -n -r 48000 -c 2 -b 16 -e signed-integer"},
        {"f32_48k.wav", "sox -n -r 48000 -c 2 -b 32 -e floating-point"},
        {"s24_96k.wav", "sox -n -r 96000 -c 2 -b 24 -e signed-integer"},
        {"mono_8k.wav", "sox -n -r 8000 -c 1 -b 16 -e signed-integer", "pan=stereo|FL=c0|FR=c0"},
        // Mono into stereo: the one channel in both.
        {"mono_48k.wav", "sox -n -r 48000 -c 1 -b 16 -e signed-integer", "pan=stereo|FL=c0|FR=c0"},
        {"s16_44k.aif", "sox -n -r 44100 -c 2 -b 16 -e signed-integer"},
        {"ima_44k.wav", "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=44100:duration=2 -ac 2 -c:a "
                        "adpcm_ima_wav"},
        {"msadpcm_22k.wav",
         "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=22050:duration=2.036 -ac 1 "
         "-c:a adpcm_ms",
         "pan=stereo|FL=c0|FR=c0",
         // The coding's noise reaches the source's Nyquist limit.
         "sinc -9000"},
        {"f32_44k.aif", "sox -n -r 44100 -c 2 -b 32 -e floating-point -t aifc"},
        // A tone of its own in each channel; down-mixed with the front
        // channels whole and the centre and the surrounds at -3 dB, the
        // LFE left out.
        {"s16_48k_51.wav",
         "ffmpeg -v error -y -f lavfi -i sine=frequency=300:sample_rate=48000:duration=1.5 -f lavfi -i "
         "sine=frequency=500:sample_rate=48000:duration=1.5 -f lavfi -i sine=frequency=700:sample_rate=48000:duration=1.5 "
         "-f lavfi -i sine=frequency=90:sample_rate=48000:duration=1.5 -f lavfi -i "
         "sine=frequency=1100:sample_rate=48000:duration=1.5 -f lavfi -i sine=frequency=1300:sample_rate=48000:duration=1.5 "
         "-filter_complex [0][1][2][3][4][5]join=inputs=6:channel_layout=5.1,volume=0.25 -c:a pcm_s16le",
         "pan=stereo|FL=FL+0.70710678*FC+0.70710678*BL|FR=FR+0.70710678*FC+0.70710678*BR"},
        {"layer2_48k.mp2", "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 -ac 2 "
                           "-c:a mp2 -b:a 384k"},
        // An MP3 stream: MPEG audio, under the extension the importers list.
        {"layer3_48k.mpa", "ffmpeg -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000:duration=1.5 -ac 2 "
                           "-c:a libmp3lame -b:a 320k -f mp3"},
    };
    struct Output {
        const char* format;
        const char* extension;
        int rate;
    };
    const Output outputs[] = {
        {"Windows Waveform", ".wav", 48000}, {"Audio Interchange File Format", ".aif", 48000}, {"MP3", ".mp3", 44100}};
    std::ostringstream script;
    script << "var tc = app.getTranscodeCore();\n";
    for (const Source& src : sources) {
        const std::string command = src.command;
        if (command.rfind("sox", 0) == 0)
            Make(command + " " + Work(src.name) + " synth 1.5 sine 440 sine 660 gain -6");
        else
            Make(command + " " + Work(src.name));
        for (const Output& o : outputs)
            script << "print(\"queued \" + tc.createEncoderForFormat(\"" << o.format << "\").encode(\""
                   << Work(src.name) << "\", \"" << Work(std::string(src.name) + o.extension) << "\"));\n";
    }
    script << "tc.runBatch();\n";
    const std::string report = RunScript(script.str());
    for (const Source& src : sources) {
        Sound in;
        ASSERT_TRUE(DecodeSound(Work(src.name), in, src.reference)) << src.name;
        const double seconds = double(in.Frames()) / in.rate;
        for (const Output& o : outputs) {
            const std::string out = Work(std::string(src.name) + o.extension);
            SCOPED_TRACE(out);
            Sound got;
            ASSERT_TRUE(DecodeSound(out, got)) << report;
            ASSERT_EQ(got.rate, o.rate);
            // The length, after the decoder's gapless trim for MP3.
            EXPECT_NEAR(double(got.Frames()), seconds * o.rate, 1.0)
                << got.Frames() << " frames for " << seconds << " s";
            if (std::string(o.extension) == ".mp3") {
                std::string pcm;
                EXPECT_EQ(RunTool({"mpg123", "-q", "-s", out}, &pcm), 0);
                const size_t pcmFrames = pcm.size() / 4; // 16-bit stereo, whole frames
                EXPECT_NEAR(double(pcmFrames), seconds * o.rate, 1.0) << "mpg123";
                // ffprobe's decoded frames, trimmed as its decoder trims.
                std::string counts;
                EXPECT_EQ(RunTool({"ffprobe", "-v", "error", "-select_streams", "a:0", "-show_frames", "-show_entries",
                                   "frame=nb_samples", "-of", "csv=p=0", out},
                                  &counts),
                          0);
                std::istringstream lines(counts);
                double probed = 0;
                for (double n; lines >> n;)
                    probed += n;
                EXPECT_NEAR(probed, seconds * o.rate, 1.0) << "ffprobe";
            } else if (in.channels == got.channels) {
                // At another rate, against sox's conversion of the source.
                Sound want = in;
                if (in.rate != o.rate) {
                    const std::string atSource = out + ".source.wav", converted = out + ".sox.wav";
                    std::vector<std::string> args = {"ffmpeg", "-v", "error", "-nostdin", "-y", "-i", Work(src.name)};
                    if (*src.reference)
                        args.insert(args.end(), {"-af", src.reference});
                    args.insert(args.end(), {"-c:a", "pcm_f32le", atSource});
                    ASSERT_EQ(RunTool(args), 0);
                    std::vector<std::string> convert = {"sox", atSource, converted, "rate", std::to_string(o.rate)};
                    for (const auto& w : Split(src.band))
                        convert.push_back(w);
                    ASSERT_EQ(RunTool(convert), 0);
                    ASSERT_TRUE(DecodeSound(converted, want));
                    if (*src.band) {
                        const std::string banded = out + ".band.wav";
                        std::vector<std::string> band = {"sox", out, "-e", "floating-point", banded};
                        for (const auto& w : Split(src.band))
                            band.push_back(w);
                        ASSERT_EQ(RunTool(band), 0);
                        ASSERT_TRUE(DecodeSound(banded, got));
                    }
                }
                const double snr = Snr(got.samples, want.samples);
                EXPECT_GE(snr, 60.0) << "SNR " << snr << " dB against " << (in.rate != o.rate ? "sox" : "the source");
            }
        }
    }
}

// A source whose XMP exiftool wrote: its fields reach the output's XMP
// exactly when the include-source-XMP switch is on, in every exporter that
// takes XMP; the others (BMP, Targa, GIF, AIFF) get none either way.
TEST_F(MatrixTest, SourceXMPSwitch)
{
    // A still with the fields in the file; a sound whose fields exiftool
    // writes into a side-car beside it (it cannot write WAV files).
    Make("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 1 -pix_fmt rgb24 " + Work("xmp.tif"));
    Make("exiftool -q -overwrite_original -XMP-dc:Title=MatrixTitle -XMP-dc:Creator=MatrixCreator " + Work("xmp.tif"));
    Make("sox -n -r 48000 -c 2 -b 16 " + Work("xmp.wav") + " synth 0.5 sine 440 gain -3");
    Make("exiftool -q -o " + Work("xmp.xmp") + " -XMP-dc:Title=MatrixTitle -XMP-dc:Creator=MatrixCreator " +
         Work("xmp.wav"));
    struct Output {
        const char* format;
        const char* source;
        const char* extension;
        bool takesXMP;
    };
    const Output outputs[] = {{"JPEG", "xmp.tif", ".jpg", true},
                              {"Uncompressed Microsoft AVI", "xmp.tif", ".avi", true},
                              {"Animated GIF", "xmp.tif", ".gif", false},
                              {"Targa", "xmp.tif", ".tga", false},
                              {"Windows Bitmap", "xmp.tif", ".bmp", false},
                              {"Windows Waveform", "xmp.wav", ".wav", true},
                              {"MP3", "xmp.wav", ".mp3", true},
                              {"Audio Interchange File Format", "xmp.wav", ".aif", false}};
    std::ostringstream script;
    script << "var tc = app.getTranscodeCore();\n";
    for (const Output& o : outputs)
        for (bool on : {true, false})
            script << "var e = tc.createEncoderForFormat(\"" << o.format << "\");\ne.setIncludeSourceXMP(" << on
                   << ");\nprint(\"queued \" + e.encode(\"" << Work(o.source) << "\", \""
                   << Work(std::string(on ? "on" : "off") + o.extension) << "\"));\n";
    script << "tc.runBatch();\n";
    const std::string report = RunScript(script.str());
    for (const Output& o : outputs)
        for (bool on : {true, false}) {
            const std::string out = Work(std::string(on ? "on" : "off") + o.extension);
            SCOPED_TRACE(out);
            ASSERT_TRUE(fs::exists(out)) << report;
            std::string fields;
            EXPECT_EQ(RunTool({"exiftool", "-s", "-s", "-s", "-XMP-dc:Title", "-XMP-dc:Creator", out}, &fields), 0);
            EXPECT_EQ(fields, on && o.takesXMP ? "MatrixTitle\nMatrixCreator\n" : "");
            if (!o.takesXMP) {
                EXPECT_FALSE(fs::exists(fs::path(out).replace_extension(".xmp"))) << "a side-car";
            }
        }
}

// The output's start timecode in its XMP is given at the output's own
// rate; an audio-only output, whose sample rate is no video rate, at 29.97
// drop-frame.
TEST_F(MatrixTest, StartTimecodeAtTheOutputRate)
{
    Make("ffmpeg -v error -y -f lavfi -i testsrc2=size=160x120:rate=25:duration=0.4 -c:v libx264 -preset ultrafast "
         "-pix_fmt yuv420p " +
         Work("clip.mp4"));
    Make("sox -n -r 48000 -c 2 -b 16 " + Work("tone.wav") + " synth 2 sine 440 gain -3");
    struct Case {
        const char* format;
        const char* source;
        const char* rate; // "" for an audio output
        const char* output;
        const char* want; // time format, then value
    };
    const Case cases[] = {
        {"Uncompressed Microsoft AVI", "clip.mp4", "25", "tc25.avi", "25 fps\n00:00:00:00\n"},
        {"Uncompressed Microsoft AVI", "clip.mp4", "29.97002997", "tc2997.avi", "29.97 fps (drop)\n00;00;00;00\n"},
        {"Uncompressed Microsoft AVI", "clip.mp4", "23.976023976", "tc23976.avi", "23.976 fps\n00:00:00:00\n"},
        {"Uncompressed Microsoft AVI", "clip.mp4", "50", "tc50.avi", "50 fps\n00:00:00:00\n"},
        {"Windows Waveform", "tone.wav", "", "tc.wav", "29.97 fps (drop)\n00;00;00;00\n"},
    };
    std::ostringstream script;
    script << "var tc = app.getTranscodeCore();\n";
    for (const Case& c : cases) {
        script << "var e = tc.createEncoderForFormat(\"" << c.format << "\");\n";
        if (*c.rate)
            script << "e.setOutputFrameSize(160, 120);\ne.setFrameRate(\"" << c.rate << "\");\n";
        script << "print(\"queued \" + e.encode(\"" << Work(c.source) << "\", \"" << Work(c.output) << "\"));\n";
    }
    script << "tc.runBatch();\n";
    const std::string report = RunScript(script.str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        std::string fields;
        EXPECT_EQ(RunTool({"exiftool", "-s", "-s", "-s", "-XMP-xmpDM:StartTimecodeTimeFormat",
                           "-XMP-xmpDM:StartTimecodeTimeValue", Work(c.output)},
                          &fields),
                  0)
            << report;
        EXPECT_EQ(fields, c.want);
    }
}

// A cue-point file of three markers: the output's XMP holds the three
// with their times and names.
TEST_F(MatrixTest, CuePointsReachTheOutputXMP)
{
    std::ofstream(Work("cues.xml"))
        << "\xEF\xBB\xBF<?xml version='1.0' encoding='UTF-8' ?><FLVCoreCuePoints>"
           "<CuePoint><Time>250</Time><Type>event</Type><Name>first</Name></CuePoint>"
           "<CuePoint><Time>500</Time><Type>navigation</Type><Name>second</Name></CuePoint>"
           "<CuePoint><Time>1000</Time><Type>event</Type><Name>third</Name></CuePoint></FLVCoreCuePoints>";
    Make("sox -n -r 48000 -c 2 -b 16 " + Work("tone.wav") + " synth 2 sine 440 gain -3");
    std::ostringstream script;
    script << "var tc = app.getTranscodeCore();\nvar e = tc.createEncoderForFormat(\"Windows Waveform\");\n"
           << "e.setCuePointData(\"" << Work("cues.xml") << "\");\nprint(\"queued \" + e.encode(\"" << Work("tone.wav")
           << "\", \"" << Work("cued.wav") << "\"));\ntc.runBatch();\n";
    const std::string report = RunScript(script.str());
    std::string fields;
    ASSERT_EQ(RunTool({"exiftool", "-s", "-s", "-s", "-XMP-xmpDM:TracksMarkersName",
                       "-XMP-xmpDM:TracksMarkersStartTime", "-XMP-xmpDM:TracksFrameRate", Work("cued.wav")},
                      &fields),
              0)
        << report;
    // Times in ticks of 1/254016000000 s.
    EXPECT_EQ(fields, "first, second, third\n63504000000, 127008000000, 254016000000\nf254016000000\n") << report;
}

} // namespace
