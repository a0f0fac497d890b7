// The link against the movie server's pipe front end, over a small movie
// that ffmpeg makes at test time: what ffprobe reports, a frame as ffmpeg
// decodes it, and an export that ffprobe reads back. Also where the
// server's program comes from.
#include "RunProgram.h"
#include "PipeFixture.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

#include "QDR/Directory.h"
#include "QDR/RegistryKey.h"
#include "Win32/Pipes.h"
#include "qtpipeshim/QTPipeShim.h"

extern char** environ;

namespace {

// Puts the first letter in the highest byte, so "alis" becomes 0x616C6973, or 1634494835. The
// array bound of 5 counts the closing zero, so a literal of another length does not compile.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

using qvttest::RunProgram;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// ffprobe's key=value lines for the first video stream and the format.
std::map<std::string, std::string> Probe(const std::string& file, const std::string& scratch)
{
    std::map<std::string, std::string> values;
    // The exit code is not looked at. If ffprobe writes nothing the map stays empty, and then at()
    // throws while [] gives an empty string.
    RunProgram({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                "stream=codec_name,width,height,time_base,duration_ts,r_frame_rate,nb_frames:format=nb_streams", "-of",
                "default=nw=1", file},
               scratch);
    std::istringstream in(ReadAll(scratch));
    std::string line;
    while (std::getline(in, line))
        if (const size_t eq = line.find('='); eq != std::string::npos)
            values[line.substr(0, eq)] = line.substr(eq + 1);
    return values;
}

class MovieServer : public PipeFixture {
protected:
    void SetUp() override
    {
        // The base runs first: it creates dir, and it sets the server variable to the scripted
        // server, which the setenv below must overwrite.
        PipeFixture::SetUp();
        // A skip here returns from SetUp before the clip is made; the test body does not run, but
        // TearDown still does.
        if (RunProgram({"ffmpeg", "-version"}) != 0)
            GTEST_SKIP() << "ffmpeg is not installed";
        ::setenv("QVT_QTPIPESHIM_SERVER", PIPE_MOVIE_SERVER, 1);
        movie = dir + "/clip.mov";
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
                              "1",
                              "-c:v",
                              "mjpeg",
                              "-q:v",
                              "3",
                              "-c:a",
                              "pcm_s16le",
                              "-y",
                              movie}),
                  0);
    }
    std::string movie;
};

std::u16string Utf16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

// A data reference to a path, through a string the server keeps.
void* DataRef(const std::string& path)
{
    const std::u16string units = Utf16(path);
    void* text = QTCFStringCreateWithCharacters(nullptr, units.data(), int32_t(units.size()));
    // EXPECT is used because the ASSERT macros return without a value, which does not compile in a
    // function returning a pointer.
    EXPECT_NE(text, nullptr);
    void* ref = nullptr;
    uint32_t type = 0;
    EXPECT_EQ(QTQTNewDataReferenceFromFullPathCFString(text, 0, 0, &ref, &type), 0);
    EXPECT_EQ(type, Code("alis"));
    // The string is released before the reference is used, so the reference has to stand without
    // it.
    QTCFRelease(text);
    return ref;
}

// Opened from its file and from a data reference, the movie reports what
// ffprobe does, and frame n drawn into a 32-bit world is ffmpeg's decode.
TEST_F(MovieServer, MovieAndFrameAsFfmpegSeesThem)
{
    const auto probe = Probe(movie, dir + "/probe.txt");
    const std::string timeBase = probe.at("time_base");
    const int32_t scale = std::stoi(timeBase.substr(timeBase.find('/') + 1));
    const int32_t width = std::stoi(probe.at("width")), height = std::stoi(probe.at("height"));

    int16_t file = 0;
    ASSERT_EQ(QTOpenMovieFile(movie.c_str(), &file, 1), 0);
    void* fromFile = nullptr;
    ASSERT_EQ(QTNewMovieFromFile(&fromFile, file, nullptr, nullptr, 0, nullptr), 0);
    void* ref = DataRef(movie);
    void* fromRef = nullptr;
    int16_t id = 0;
    ASSERT_EQ(QTNewMovieFromDataRef(&fromRef, 0, &id, ref, Code("alis")), 0);
    for (void* m : {fromFile, fromRef}) {
        ASSERT_NE(m, nullptr);
        // ffprobe counts duration_ts in the video stream's time base, so this holds only if the
        // movie's scale is the same, which the next line checks.
        EXPECT_EQ(QTGetMovieDuration(m), std::stoi(probe.at("duration_ts")));
        EXPECT_EQ(QTGetMovieTimeScale(m), scale);
        EXPECT_EQ(QTGetMovieTrackCount(m), std::stoi(probe.at("nb_streams")));
        // Starting at -1 shows that the zeros for top and left were really written.
        QTRect box{-1, -1, -1, -1};
        EXPECT_EQ(QTGetMovieBox(m, &box), 0);
        EXPECT_EQ(box.top, 0);
        EXPECT_EQ(box.left, 0);
        EXPECT_EQ(box.bottom, height);
        EXPECT_EQ(box.right, width);
    }

    const QTRect bounds{0, 0, int16_t(height), int16_t(width)};
    void* world = nullptr;
    ASSERT_EQ(QTQTNewGWorld(&world, 32, &bounds, nullptr, nullptr, 0), 0);
    QTSetMovieGWorld(fromFile, world, nullptr);
    const std::string rate = probe.at("r_frame_rate");
    // stoll stops at the slash, so 30000/1001 gives 30000 here, and the part after the slash gives
    // 1001.
    const int64_t rateNum = std::stoll(rate), rateDen = std::stoll(rate.substr(rate.find('/') + 1));
    constexpr int n = 17;
    // Start of frame n in movie time: with a scale of 30000 it is 17 * 30000 * 1001 / 30000 =
    // 17017. rateDen is 64 bits wide, so the full product does not overflow.
    QTSetMovieTimeValue(fromFile, int32_t(n * scale * rateDen / rateNum));
    // World, time and task come in this order before the pixels are read, so that what is copied
    // below is frame n.
    QTMoviesTask(fromFile, 0);
    void* pixMap = QTGetGWorldPixMap(world);
    ASSERT_NE(pixMap, nullptr);
    EXPECT_EQ(QTLockPixels(pixMap), 1);
    const int32_t rowBytes = QTQTGetPixMapHandleRowBytes(pixMap);
    // Rows must be packed, 320 * 4 = 1280 bytes, because ffmpeg's raw frame has no padding and the
    // two are compared byte by byte.
    ASSERT_EQ(rowBytes, width * 4);
    std::vector<uint8_t> pixels(size_t(rowBytes) * height);
    ASSERT_EQ(QTCopyPixMapPixels(pixMap, uint32_t(pixels.size()), pixels.data()), 1);

    const std::string raw = dir + "/frame.argb";
    // select counts frames from 0, so n matches the time set above. The backslash keeps the comma
    // inside eq() from ending the filter, and argb gives the bytes in the order the world holds
    // them.
    ASSERT_EQ(RunProgram({"ffmpeg", "-v", "error", "-i", movie, "-vf", "select=eq(n\\," + std::to_string(n) + ")",
                          "-frames:v", "1", "-pix_fmt", "argb", "-f", "rawvideo", "-y", raw}),
              0);
    const std::string expected = ReadAll(raw);
    ASSERT_EQ(expected.size(), pixels.size());
    int worst = 0;
    // The cast to uint8_t matters where char is signed: 0xF0 would otherwise count as -16.
    for (size_t i = 0; i < pixels.size(); ++i)
        worst = std::max(worst, std::abs(int(pixels[i]) - int(uint8_t(expected[i]))));
    EXPECT_LE(worst, 1);

    QTUnlockPixels(pixMap);
    QTDisposeGWorld(world);
    QTDisposeMovie(fromFile);
    QTDisposeMovie(fromRef);
    EXPECT_EQ(QTCloseMovieFile(file), 0);
}

struct Source {
    // One 320 by 240 frame at 4 bytes a pixel, 307200 bytes. GetData hands out a pointer into it,
    // so it is kept here and not on the callback's stack.
    std::vector<uint8_t> frame = std::vector<uint8_t>(320 * 240 * 4);
    std::vector<int32_t> fractions;
    std::vector<int32_t> times;
};

int16_t Progress(void*, int16_t, int16_t, int32_t fraction, intptr_t refcon)
{
    reinterpret_cast<Source*>(refcon)->fractions.push_back(fraction);
    return 0;
}

int16_t Property(void*, int32_t, uint32_t code, void* place)
{
    // place has no type, so each branch must write the type that belongs to the code: a 32-bit
    // number or one of the records. The duration is 60 * 1001 = 60060 units at 30000 a second,
    // which makes 60 frames. The frame rate is 16.16 fixed point, 29.97 * 65536 cut to 1964113.
    if (code == Code("wdth"))
        *static_cast<int32_t*>(place) = 320;
    else if (code == Code("hegt"))
        *static_cast<int32_t*>(place) = 240;
    else if (code == Code("tmsc"))
        *static_cast<int32_t*>(place) = 30000;
    else if (code == Code("dura"))
        *static_cast<QTTimeRecord*>(place) = QTTimeRecord{60 * 1001, 0, 30000, nullptr};
    else if (code == Code("sptl"))
        *static_cast<QTSpatialSettings*>(place) = QTSpatialSettings{Code("jpeg"), nullptr, 32, 1023};
    else if (code == Code("tprl"))
        *static_cast<QTTemporalSettings*>(place) = QTTemporalSettings{1023, int32_t(29.97 * 65536), 0};
    return 0;
}

int16_t GetData(void* refcon, QTGetDataParams* p)
{
    auto* source = static_cast<Source*>(refcon);
    // Recorded before the bar's place is worked out, so size() - 1 is the index of this frame. The
    // bar moves 5 pixels a frame: frame 3 starts at 15, and frame 59 at 295 still ends inside the
    // 320.
    source->times.push_back(p->requestedTime);
    // BGRA, first line first: a bar that moves with the frame.
    const int at = int(source->times.size() - 1) * 5 % 320;
    for (int y = 0; y < 240; ++y)
        for (int x = 0; x < 320; ++x) {
            uint8_t* px = &source->frame[size_t(y * 320 + x) * 4];
            const bool bar = x >= at && x < at + 20;
            px[0] = bar ? 255 : uint8_t(y);
            px[1] = uint8_t(x);
            px[2] = bar ? 0 : 128;
            px[3] = 255;
        }
    // The same buffer is filled again on each call, so the bytes handed out hold until the next
    // one.
    p->dataPtr = source->frame.data();
    p->dataSize = int32_t(source->frame.size());
    p->actualTime = p->requestedTime;
    p->durationPerSample = 1001;
    return 0;
}

// An export from procedures writes a Motion JPEG movie of the frames the
// callbacks give, while the progress rises; terminating ends the server.
TEST_F(MovieServer, ExportFromProcedures)
{
    Source source;
    void* exporter = QTOpenDefaultComponent(Code("spit"), Code("MooV"));
    ASSERT_NE(exporter, nullptr);
    uint32_t extension = 0;
    EXPECT_EQ(QTMovieExportGetFileNameExtension(exporter, &extension), 0);
    EXPECT_EQ(extension, Code("mov "));
    int32_t track = 0;
    EXPECT_EQ(QTMovieExportAddDataSource(exporter, Code("vide"), 30000, &track, Property, GetData, &source), 0);
    EXPECT_EQ(track, 1);
    EXPECT_EQ(QTMovieExportSetProgressProc(exporter, Progress, reinterpret_cast<intptr_t>(&source)), 0);
    const std::string out = dir + "/export.mov";
    EXPECT_EQ(QTMovieExportFromProceduresToDataRef(exporter, DataRef(out), Code("alis")), 0);
    EXPECT_EQ(QTCloseComponent(exporter), 0);

    // The duration from Property over the sample length from GetData: 60060 / 1001 = 60.
    ASSERT_EQ(source.times.size(), 60u);
    EXPECT_EQ(source.times[1], 1001);
    // Three entries make the indexes below valid. With exactly three, [1] and [size - 2] would be
    // the same entry and the strict comparison would fail, so a passing run has at least four.
    ASSERT_GE(source.fractions.size(), 3u);
    EXPECT_EQ(source.fractions.front(), 0);
    EXPECT_EQ(source.fractions.back(), 65536);
    for (size_t i = 1; i < source.fractions.size(); ++i)
        EXPECT_GE(source.fractions[i], source.fractions[i - 1]);
    EXPECT_LT(source.fractions[1], source.fractions[source.fractions.size() - 2]);

    auto probe = Probe(out, dir + "/probe.txt");
    EXPECT_EQ(probe["codec_name"], "mjpeg");
    EXPECT_EQ(probe["nb_frames"], "60");
    EXPECT_EQ(probe["width"], "320");
    EXPECT_EQ(probe["height"], "240");
    EXPECT_EQ(probe["r_frame_rate"], "30000/1001");

    const std::vector<uint32_t> started = Win32::testing::StartedProcessIds();
    ASSERT_FALSE(started.empty());
    QTTerminateQTML();
    EXPECT_TRUE(WaitForEnd(started.back()));
}

// The server's program: the variable, else the key store's value, else the
// movie server in the application folder.
TEST_F(MovieServer, ServerPathSetting)
{
    ::unsetenv("QVT_QTPIPESHIM_SERVER");
    ::setenv("QVT_REGISTRY_DIR", (dir + "/registry").c_str(), 1);
    const std::string app = std::filesystem::path(PIPE_MOVIE_SERVER).parent_path().string() + "/";
    QDR::DirectoryRegistry::RegisterDirectory(u"application", zereviz::utility::UTF8to16(app));
    Win32::testing::ResetProcessStarts();
    // This call starts the server. A result of 0 would also come from a failed start, so the
    // command line is what shows which program was chosen.
    EXPECT_EQ(QTGetMovieDuration(nullptr), 0);
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), "\"" + app + "Tollan QT32 Service.exe\" -qtserver");
    // The link has to end first; the next call then starts a server and looks up its path again.
    Finish();

    QDR::RegistryKey key;
    ASSERT_GE(key.Create(QDR::kRegistryRoot_User, u"Software\\QVT\\QTPipeShim"), 0);
    ASSERT_EQ(key.SetValue(u"ServerPath", zereviz::utility::UTF8to16(PIPE_TEST_SERVER)), QDR::kSuccess);
    Script("A 5\n");
    EXPECT_EQ(QTGetMovieDuration(nullptr), 5);
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), std::string("\"") + PIPE_TEST_SERVER + "\" -qtserver");
    Finish();

    ::setenv("QVT_QTPIPESHIM_SERVER", (dir + "/named").c_str(), 1);
    // No program lies at this path, so the call returns its start-failure value. The stored value
    // is still set, which shows that the variable goes first.
    EXPECT_EQ(QTGetMovieDuration(nullptr), 0);
    EXPECT_EQ(Win32::testing::LastStartCommandLine(), "\"" + dir + "/named\" -qtserver");
    // The directory table and the registry variable outlast the test, and TearDown clears neither,
    // so both are reset here.
    QDR::DirectoryRegistry::ResetDirectories();
    ::unsetenv("QVT_REGISTRY_DIR");
}

} // namespace
