// StillsIn through IngestHost's module and guarded entry: GIF, icon and BMP
// files made by ImageMagick at test time (hand-edited where no tool writes
// the case), frames read from their last memory row up and compared with
// `convert ... rgba:-`; timing of animated GIF, orientation through the
// image library's test image, thumbnails, the cache and the failures.
#include <gtest/gtest.h>

#include <sstream>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "FrameKit/Vovi.h"
#include "GdiPlus/GdiPlus.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "QDR/ClassFactory.h"
#include "importers/ImporterCommon.h"

namespace {

using namespace importertest;
using importers::LE32;
using importers::PutLE32;

const Environment sEnvironment;

struct Frame {
    int32_t result = -1;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // top line first
};

class StillsInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(STILLSIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        mModule.reset();
        IngestHost::Shutdown();
    }
    // Asks one frame of an open file: its own size when w is 0.
    Frame Get(ImporterFile& f, int32_t w = 0, int32_t h = 0, int64_t ticks = 0)
    {
        Frame out;
        ImportGetFrameRequest req{};
        req.privateData = f.access.privateData;
        req.time = ticks;
        ImportFrameFormat size{w, h, kImportPixelFormat_BGRA};
        if (w > 0) {
            req.formats = &size;
            req.formatCount = 1;
        }
        void* frame = nullptr;
        req.outFrame = &frame;
        out.result = f.Call(kImportSelGetFrame, f.Slot(), &req);
        if (out.result != 0 || !frame)
            return out;
        auto hnd = static_cast<VOviHandle>(frame);
        FK_Rect b;
        voviGetBounds(hnd, &b);
        out.width = b.right - b.left;
        out.height = b.bottom - b.top;
        const auto* px = static_cast<const uint8_t*>(voviGetPixels(hnd));
        const int32_t rb = voviGetRowbytes(hnd);
        for (int32_t y = out.height - 1; y >= 0; --y)
            for (int32_t x = 0; x < out.width; ++x) {
                const uint8_t* p = px + ptrdiff_t(y) * rb + x * 4;
                out.rgba.insert(out.rgba.end(), {p[2], p[1], p[0], p[3]});
            }
        IngestHost::GetVOviSuite()->DisposeFrame(frame);
        return out;
    }
    std::string Make(const std::string& name, const std::string& command)
    {
        std::string path = mDir.File(name);
        RunTool(command + "'" + path + "'", "imagemagick");
        return path;
    }
    // Plasma of w x h, written by a second convert with `options`.
    std::string Plasma(const std::string& name, const std::string& options, int w, int h)
    {
        return Make(name, "convert -seed 3 -size " + std::to_string(w) + "x" + std::to_string(h) +
                              " plasma:fractal -depth 8 ppm:- | convert - " + options);
    }
    std::vector<uint8_t> Reference(const std::string& what)
    {
        std::string out;
        RunTool("convert " + what + " -depth 8 rgba:-", "imagemagick", &out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    // Equal where the reference is not fully transparent, alpha everywhere.
    void ExpectPixels(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want, const std::string& what)
    {
        ASSERT_EQ(got.size(), want.size()) << what;
        size_t bad = 0;
        for (size_t i = 0; i < want.size(); i += 4) {
            const bool same =
                got[i + 3] == want[i + 3] &&
                (want[i + 3] == 0 ||
                 std::equal(want.begin() + ptrdiff_t(i), want.begin() + ptrdiff_t(i) + 3, got.begin() + ptrdiff_t(i)));
            if (!same && bad++ < 4)
                ADD_FAILURE() << what << ": pixel " << i / 4 << " " << int(got[i]) << "," << int(got[i + 1]) << ","
                              << int(got[i + 2]) << "," << int(got[i + 3]) << " vs " << int(want[i]) << ","
                              << int(want[i + 1]) << "," << int(want[i + 2]) << "," << int(want[i + 3]);
        }
    }
    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
};

// The file information as the host asks it, with the file's key (the key
// of its cached frames).
int32_t Describe(ImporterFile& f)
{
    f.info = ImportFileInfoRecord{};
    f.info.fileKey = f.access.fileKey;
    const int32_t r = f.Call(kImportSelGetFileInfo, &f.access, &f.info);
    if (!f.access.privateData)
        f.access.privateData = f.info.privateData;
    return r;
}

// The three formats, the pixel format, start-up and shut-down answers.
TEST_F(StillsInTest, FormatsAndConstantAnswers)
{
    struct Want {
        uint32_t type;
        std::string name;
        std::vector<char> extensions;
    };
    const Want want[] = {
        {IMPORT_FOURCC('G', 'I', 'F', 'f'), "CompuServe GIF", {'g', 'i', 'f', 0, 0}},
        {IMPORT_FOURCC('I', 'C', 'O', 'N'), "Icon file", {'i', 'c', 'o', 0, 0}},
        {IMPORT_FOURCC('D', 'I', 'B', 'B'), "Bitmap", {'b', 'm', 'p', 0, 'd', 'i', 'b', 0, 'r', 'l', 'e', 0, 0}},
    };
    for (intptr_t i = 0; i < 3; ++i) {
        ImportFormatRecord rec{};
        ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(i), &rec), 0);
        EXPECT_EQ(rec.fileType, want[i].type);
        EXPECT_EQ(rec.flags, 0x10u);
        EXPECT_EQ(std::string(rec.name), want[i].name);
        EXPECT_EQ(std::string(rec.shortName), want[i].name);
        EXPECT_EQ(std::vector<char>(rec.extensions, rec.extensions + want[i].extensions.size()), want[i].extensions);
    }
    ImportFormatRecord rec{};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(intptr_t(3)), &rec),
              kImportResultBadIndex);
    EXPECT_EQ(mModule->GetInitRecord().importerType, IMPORT_FOURCC('S', 'T', 'I', 'L'));
    EXPECT_GE(Gdiplus::Testing::ActiveStartups(), 1);
    EXPECT_TRUE(mModule->HandlesExtension(u"GIF"));
    // JPEG and PNG keep their resources but are not offered, so the host
    // neither lists them nor sends them here.
    for (const char16_t* ext : {u"ico", u"bmp", u"dib", u"rle"})
        EXPECT_TRUE(mModule->HandlesExtension(ext)) << zereviz::utility::UTF16to8(ext);
    for (const char16_t* ext : {u"jpg", u"jpe", u"jpeg", u"jfif", u"png"})
        EXPECT_FALSE(mModule->HandlesExtension(ext)) << zereviz::utility::UTF16to8(ext);
    ImportPixelFormatBuffer b{};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, nullptr, &b), 0);
    EXPECT_EQ(b.at0.pixelFormat, kImportPixelFormat_BGRA);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, reinterpret_cast<void*>(intptr_t(1)), &b),
              kImportResultBadIndex);
    EXPECT_EQ(mModule->CallEntry(kImportSelConstant28, nullptr, nullptr), 100);
    EXPECT_EQ(mModule->CallEntry(kImportSelConstant36, nullptr, nullptr), 101);
    for (int32_t s : {2, 5, 6, 25, 56})
        EXPECT_EQ(mModule->CallEntry(s, nullptr, nullptr), kImportResultUnsupported) << s;
    ImportGetFrameRequest req{};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFrame, nullptr, &req), kImportResultNoFramePrivate);
}

// Stills, icons and bitmaps of every kind at 1:1 equal ImageMagick's pixels.
TEST_F(StillsInTest, StillsEqualImageMagick)
{
    struct Case {
        std::string name, options, reference; // reference: the convert input ("" = the file)
        int16_t depth = 32;
    };
    const Case cases[] = {
        {"still.gif", "", ""},
        {"interlaced.gif", "-interlace GIF", ""},
        {"bits1.bmp", "-colors 2 -type Palette BMP3:", ""},
        {"bits4.bmp", "-colors 12 -type Palette BMP3:", ""},
        {"bits8.bmp", "-colors 200 -type Palette BMP3:", ""},
        {"rle8.bmp", "-colors 200 -type Palette -compress RLE BMP3:", ""},
        {"rgb565.bmp", "-define bmp:subtype=RGB565 BMP:", ""},
        {"bits24.bmp", "-type TrueColor BMP3:", ""},
        {"alpha32.bmp", "-alpha set -channel A -fx 'i/w' +channel -type TrueColorAlpha BMP:", ""},
        {"alpha32v4.bmp",
         "-alpha set -channel A -fx 'j/h' +channel -type TrueColorAlpha -define bmp:format=bmp4 BMP:", ""},
        {"core.bmp", "-type TrueColor BMP2:", ""},
        {"small.ico", "-alpha set -channel A -fx 'i/w' +channel -define icon:auto-resize=48,32,16 ICO:", "[0]"},
        {"large.ico", "-define icon:auto-resize=256,48,32,16 ICO:", "[0]"},
    };
    for (const Case& c : cases) {
        const int size = c.name == "large.ico" ? 300 : 13;
        std::string opts = c.options;
        const size_t colon = opts.rfind(' ');
        const std::string prefix = colon == std::string::npos ? opts : opts.substr(colon + 1);
        const std::string head = colon == std::string::npos ? "" : opts.substr(0, colon);
        const std::string path = mDir.File(c.name);
        RunTool("convert -seed 3 -size " + std::to_string(size) + "x" + std::to_string(size * 2 / 3) +
                    " plasma:fractal -depth 8 ppm:- | convert - " +
                    (prefix.find(':') != std::string::npos ? head : opts) + " " +
                    (prefix.find(':') != std::string::npos ? prefix : "") + "'" + path + "'",
                "imagemagick");
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0) << c.name;
        ASSERT_EQ(Describe(f), 0) << c.name;
        EXPECT_EQ(+f.info.hasVideo, 1);
        EXPECT_EQ(+f.info.isStill, 1);
        EXPECT_EQ(+f.info.stillKind, 1);
        EXPECT_EQ(+f.info.depth, 32);
        EXPECT_EQ(+f.info.alphaType, 1);
        EXPECT_EQ(+f.info.subType, IMPORT_FOURCC('R', 'A', 'W', ' '));
        EXPECT_EQ(+f.info.reserved54, 1);
        const Frame fr = Get(f);
        ASSERT_EQ(fr.result, 0) << c.name;
        std::string info;
        RunTool("identify -format '%w %h\\n' '" + path + c.reference + "'", "imagemagick", &info);
        int w = 0, h = 0;
        std::istringstream(info) >> w >> h;
        ASSERT_EQ(fr.width, w) << c.name;
        ASSERT_EQ(fr.height, h) << c.name;
        ASSERT_EQ(+f.info.width, w);
        ExpectPixels(fr.rgba, Reference("'" + path + c.reference + "'"), c.name);
    }
}

// Rows stored top first (a negative height), which no tool here writes:
// the 24-bit file with its rows reversed and its height negated.
TEST_F(StillsInTest, TopDownBitmap)
{
    const std::string up = Plasma("up.bmp", "-type TrueColor BMP3:", 7, 5);
    std::vector<uint8_t> b = ReadBytes(mDir.File("up.bmp"));
    ASSERT_GE(b.size(), 54u);
    const uint32_t off = LE32(b.data() + 10);
    const int32_t w = int32_t(LE32(b.data() + 18)), h = int32_t(LE32(b.data() + 22));
    const size_t stride = size_t((w * 3 + 3) & ~3);
    std::vector<uint8_t> flipped = b;
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&flipped[off + size_t(y) * stride], &b[off + size_t(h - 1 - y) * stride], stride);
    PutLE32(flipped.data() + 22, uint32_t(-h));
    const std::string down = mDir.File("down.bmp");
    WriteBytes(down, flipped);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(down), 0);
    ASSERT_EQ(Describe(f), 0);
    const Frame fr = Get(f);
    ASSERT_EQ(fr.result, 0);
    ExpectPixels(fr.rgba, Reference("'" + mDir.File("up.bmp") + "'"), "top-down");
}

// An animated GIF: time scale 100, frame duration the average delay,
// duration the sum; the frame chosen by time, frame 0 past the end; every
// frame equals ImageMagick's coalesced frame.
TEST_F(StillsInTest, AnimatedGifTimingAndFrames)
{
    std::string frames;
    for (int i = 0; i < 10; ++i)
        frames += " \\( -seed " + std::to_string(i + 1) + " plasma:fractal \\)";
    const std::string path = mDir.File("anim.gif");
    RunTool("convert -size 12x8" + frames + " -delay 10 -loop 0 -layers Optimize '" + path + "'", "imagemagick");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(Describe(f), 0);
    EXPECT_EQ(+f.info.videoScale, 100u);
    EXPECT_EQ(+f.info.videoSampleSize, 10u);
    EXPECT_EQ(+f.info.videoDuration, 100u);
    EXPECT_EQ(+f.info.isStill, 0);
    EXPECT_EQ(+f.info.stillKind, 0);
    const std::vector<uint8_t> all = Reference("'" + path + "' -coalesce");
    const size_t frameBytes = 12 * 8 * 4;
    ASSERT_EQ(all.size(), frameBytes * 10);
    int64_t ticks = 0;
    IngestHost::GetTimeSuite()->GetTicksPerSecond(&ticks);
    for (int i = 0; i < 10; ++i) {
        const Frame fr = Get(f, 0, 0, ticks * i / 10);
        ASSERT_EQ(fr.result, 0);
        ExpectPixels(fr.rgba,
                     std::vector<uint8_t>(all.begin() + ptrdiff_t(frameBytes * i),
                                          all.begin() + ptrdiff_t(frameBytes * (i + 1))),
                     "frame " + std::to_string(i));
    }
    const Frame half = Get(f, 0, 0, ticks / 2);
    const Frame five = Get(f, 0, 0, ticks * 5 / 10);
    EXPECT_EQ(half.rgba, five.rgba);
    const Frame late = Get(f, 0, 0, ticks * 2);
    const Frame first = Get(f, 0, 0, 0);
    EXPECT_EQ(late.rgba, first.rgba);
    EXPECT_NE(late.rgba, five.rgba);
}

// Delays of 0 (all, or an average below one hundredth) count as 10 each,
// so the clip has a length and the frame index a divisor.
TEST_F(StillsInTest, ZeroDelaysCountAsTen)
{
    for (const std::string& delays : {std::string("-delay 0"), std::string("-delay 1 -delay 0")}) {
        const std::string path = mDir.File("zero.gif");
        std::string command = "convert -size 6x4 -delay 0 xc:red xc:lime xc:blue xc:white '" + path + "'";
        if (delays != "-delay 0")
            command = "convert -size 6x4 -delay 1 xc:red -delay 0 xc:lime xc:blue xc:white '" + path + "'";
        RunTool(command, "imagemagick");
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(Describe(f), 0) << delays;
        EXPECT_EQ(+f.info.videoScale, 100u);
        EXPECT_EQ(+f.info.videoSampleSize, 10u) << delays;
        EXPECT_EQ(+f.info.videoDuration, 40u) << delays;
        int64_t ticks = 0;
        IngestHost::GetTimeSuite()->GetTicksPerSecond(&ticks);
        const Frame third = Get(f, 0, 0, ticks * 2 / 10);
        ASSERT_EQ(third.result, 0);
        EXPECT_EQ(third.rgba[0], 0);
        EXPECT_EQ(third.rgba[2], 255) << "blue is the third frame";
    }
}

// The orientation table through the test image: sizes swapped for the
// quarter turns, and the picture upright when read from the last memory
// row up; 4000 x 3000 with orientation 6 reports 3000 x 4000.
TEST_F(StillsInTest, OrientationTable)
{
    const int W = 4, H = 3;
    for (uint16_t o = 0; o <= 8; ++o) {
        const std::string path = mDir.File("o" + std::to_string(o) + ".bmp");
        ASSERT_TRUE(Gdiplus::Testing::WriteTestImage(path, W, H, o));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(path), 0);
        ASSERT_EQ(Describe(f), 0);
        const bool turned = o >= 5;
        ASSERT_EQ(+f.info.width, turned ? H : W) << o;
        ASSERT_EQ(+f.info.height, turned ? W : H) << o;
        const Frame fr = Get(f);
        ASSERT_EQ(fr.result, 0);
        // The displayed pixel (x, y) shows source pixel (sx, sy).
        for (int y = 0; y < fr.height; ++y)
            for (int x = 0; x < fr.width; ++x) {
                int sx = x, sy = y;
                switch (o) {
                case 2: sx = W - 1 - x; break;
                case 3: sx = W - 1 - x, sy = H - 1 - y; break;
                case 4: sy = H - 1 - y; break;
                case 5: sx = y, sy = x; break;
                case 6: sx = y, sy = H - 1 - x; break;
                case 7: sx = W - 1 - y, sy = H - 1 - x; break;
                case 8: sx = W - 1 - y, sy = x; break;
                default: break;
                }
                const uint8_t* p = &fr.rgba[size_t(y * fr.width + x) * 4];
                ASSERT_EQ(p[2], sx * 255 / (W - 1)) << "orientation " << o << " at " << x << "," << y;
                ASSERT_EQ(p[1], sy * 255 / (H - 1)) << "orientation " << o << " at " << x << "," << y;
            }
    }
    const std::string big = mDir.File("big.bmp");
    ASSERT_TRUE(Gdiplus::Testing::WriteTestImage(big, 4000, 3000, 6));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(big), 0);
    ASSERT_EQ(Describe(f), 0);
    EXPECT_EQ(+f.info.width, 3000);
    EXPECT_EQ(+f.info.height, 4000);
    ImportFrameSizeRecord size{};
    size.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), 0);
    EXPECT_EQ(size.width, 3000);
    EXPECT_EQ(size.height, 4000);
}

// Small requests are drawn from a thumbnail, larger ones from the image;
// a still's second request comes from the host's cache.
TEST_F(StillsInTest, ThumbnailsAndTheCache)
{
    const std::string path = Plasma("t.bmp", "-type TrueColor BMP3:", 200, 160);
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(Describe(f), 0);
    Gdiplus::Testing::ResetLastDrawSource();
    const Frame small = Get(f, 64, 64);
    ASSERT_EQ(small.result, 0);
    EXPECT_EQ(small.width, 64);
    EXPECT_EQ(Gdiplus::Testing::LastDrawSource(), Gdiplus::Testing::DrawSource::Thumbnail);
    const Frame wide = Get(f, 100, 64);
    ASSERT_EQ(wide.result, 0);
    EXPECT_EQ(wide.width, 100);
    EXPECT_EQ(Gdiplus::Testing::LastDrawSource(), Gdiplus::Testing::DrawSource::Image);
    // The own size, twice: the second is not drawn.
    const Frame first = Get(f);
    ASSERT_EQ(first.result, 0);
    EXPECT_EQ(first.width, 200);
    Gdiplus::Testing::ResetLastDrawSource();
    const Frame second = Get(f);
    ASSERT_EQ(second.result, 0);
    EXPECT_EQ(Gdiplus::Testing::LastDrawSource(), Gdiplus::Testing::DrawSource::None);
    EXPECT_EQ(second.rgba, first.rgba);
    EXPECT_EQ(second.width, 200);
}

// Files that cannot be opened or decoded, and zero-sized images (6), also
// after an icon that loads as out of memory.
TEST_F(StillsInTest, FailuresAndZeroSizes)
{
    ImporterFile missing(mModule);
    EXPECT_EQ(missing.Open(mDir.File("none.gif")), kImportResultCannotOpen);

    const std::string text = mDir.File("text.gif");
    WriteBytes(text, {'n', 'o', 't', ' ', 'a', ' ', 'g', 'i', 'f'});
    ImporterFile bad(mModule);
    ASSERT_EQ(bad.Open(text), 0);
    EXPECT_EQ(Describe(bad), kImportResultCannotOpen);

    // A 24-bit BMP claiming 40000 x 40000: out of memory.
    std::vector<uint8_t> bmp(54 + 16, 0);
    bmp[0] = 'B', bmp[1] = 'M';
    PutLE32(&bmp[10], 54);
    PutLE32(&bmp[14], 40);
    PutLE32(&bmp[18], 40000);
    PutLE32(&bmp[22], 40000);
    bmp[26] = 1, bmp[28] = 24;
    WriteBytes(mDir.File("huge.bmp"), bmp);
    ImporterFile huge(mModule);
    ASSERT_EQ(huge.Open(mDir.File("huge.bmp")), 0);
    EXPECT_EQ(Describe(huge), kImportResultMemory);

    // The same picture inside an icon goes on to the size query: 6.
    std::vector<uint8_t> ico = {0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 1, 0, 24, 0};
    ico.resize(22, 0);
    PutLE32(&ico[14], uint32_t(bmp.size() - 14));
    PutLE32(&ico[18], 22);
    std::vector<uint8_t> dib(bmp.begin() + 14, bmp.end());
    PutLE32(&dib[8], 80000);
    ico.insert(ico.end(), dib.begin(), dib.end());
    for (const char* name : {"huge.ico", "HUGE.ICO"}) {
        WriteBytes(mDir.File(name), ico);
        ImporterFile icon(mModule);
        ASSERT_EQ(icon.Open(mDir.File(name)), 0);
        EXPECT_EQ(Describe(icon), kImportResultZeroSize) << name;
    }

    // A zero-width bitmap loads and reports 0: 6.
    std::vector<uint8_t> empty = bmp;
    PutLE32(&empty[18], 0);
    PutLE32(&empty[22], 4);
    WriteBytes(mDir.File("empty.bmp"), empty);
    ImporterFile e(mModule);
    ASSERT_EQ(e.Open(mDir.File("empty.bmp")), 0);
    EXPECT_EQ(Describe(e), kImportResultZeroSize);

    // Closing twice leaves the slot closed.
    ImporterFile c(mModule);
    ASSERT_EQ(c.Open(mDir.File("empty.bmp")), 0);
    EXPECT_EQ(c.Call(kImportSelCloseFile, c.Slot(), nullptr), 0);
    EXPECT_EQ(c.SlotValue(), -1);
    EXPECT_EQ(c.Call(kImportSelCloseFile, c.Slot(), nullptr), 0);
    EXPECT_EQ(c.SlotValue(), -1);
}

// Through the host: an animated GIF opened by the factory delivers the
// frame of its time.
TEST_F(StillsInTest, AnimatedGifThroughTheHost)
{
    mModule.reset();
    ASSERT_EQ(IngestHost::LoadImporter(U16(STILLSIN_PLUGIN)), QDR::kSuccess);
    const std::string path = mDir.File("host.gif");
    RunTool("convert -size 6x4 -delay 20 xc:red xc:lime xc:blue '" + path + "'", "imagemagick");
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(factory);
    bool pending = false;
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    ASSERT_EQ(factory->OpenFile(U16(path), {}, {}, {}, {}, false, pending, info, xmp, props, false), 0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    BE::VideoStreamInfo v;
    ASSERT_EQ(inst->GetVideoInfo(0, v), 0);
    EXPECT_FALSE(v.isStill);
    EXPECT_EQ(v.duration, qelmediatypes::TickTime(0.6));
    BE::VideoFrameRef fr;
    ASSERT_EQ(inst->GetVideoFrame(0, qelmediatypes::TickTime(0.45), fr), 0);
    const auto* px = static_cast<const uint8_t*>(fr->GetPixels());
    EXPECT_EQ(px[0], 255); // blue
    EXPECT_EQ(px[2], 0);
}

} // namespace
