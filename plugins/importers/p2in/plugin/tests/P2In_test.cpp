// P2In through IngestHost's module and guarded entry, on card trees made at
// run time and compared with ffmpeg's own reading of the same files.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "P2InTestSupport.h"
#include "IngestHost/ImporterFactory.h"
#include "Memory/Memory.h"
#include "PixelRender/PixelRender.h"
#include "QDR/ClassFactory.h"
#include "qelcore/Debug.h"
#include "qelcore/SafeSave.h"

namespace {

using namespace p2intest;

const Environment sEnvironment;

// Low byte first, the way the pixel format codes are compared in these tests: 0x32707664 gives
// "dvp2". The braces list four characters, so a zero byte would stay in the string.
std::string Bytes4(uint32_t v) { return {char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// The importer takes the index as a value in the first pointer. The buffer starts zeroed, so when
// a call writes no format the answer is 0; callers that test for an error pass result as well.
uint32_t PixelFormatOf(ImporterFile& f, intptr_t index = 0, int32_t* result = nullptr)
{
    ImportPixelFormatBuffer buf{};
    buf.withPrivateData.privateData = f.access.privateData;
    const int32_t r = f.Call(kImportSelGetPixelFormat, reinterpret_cast<void*>(index), &buf);
    if (result)
        *result = r;
    return buf.withPrivateData.pixelFormat;
}

// Needs the record that Info fills, as a zero videoScale would divide by zero. Multiplying first
// keeps the result exact: 254016000000 * 1001 / 30000 = 8475667200, and the product is far inside
// 64 bits.
int64_t TicksPerFrame(const ImportFileInfoRecord& i) { return kTicksPerSecond * i.videoSampleSize / i.videoScale; }

// One frame through selector 47 (the caller disposes of it).
int32_t RequestFrame(ImporterFile& f, int64_t n, const ImportFrameFormat& wanted, CwlVOviHandle& handle)
{
    const int64_t tpf = TicksPerFrame(f.info);
    // Cleared first, so that after a failed request the caller does not hold an earlier frame's
    // handle.
    handle = nullptr;
    ImportGetFrameRequest req{};
    req.privateData = f.access.privateData;
    // The time is the middle of the frame, where rounding either way cannot reach a neighbour.
    // Frame 1 at 25 frames per second: 10160640000 + 5080320000 = 15240960000.
    req.time = n * tpf + tpf / 2;
    req.formats = &wanted;
    req.formatCount = 1;
    req.outFrame = &handle;
    return f.Call(kImportSelGetFrame, f.Slot(), &req);
}

std::vector<uint8_t> FrameBytes(CwlVOviHandle h, size_t bytes)
{
    char* pixels = nullptr;
    // Copies straight from the start of the buffer and takes no account of row bytes, which suits
    // coded DV frames; bytes must not exceed what the frame holds. Without a pixel pointer the
    // result is empty, and a comparison with real frames fails.
    IngestHost::GetVOviSuite()->GetPixels(h, kCwlVOviAccess_Read, &pixels);
    return pixels ? std::vector<uint8_t>(pixels, pixels + bytes) : std::vector<uint8_t>();
}

// ffmpeg's coded frames of a file, one after another.
std::vector<uint8_t> CodedFrames(const std::string& path)
{
    std::string bytes;
    // Stream copy decodes nothing, and DV frames of one kind have one size, so frame n starts at n
    // times that size. The tool's result is not looked at here; a failed run shows as a wrong
    // number of bytes.
    RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' -c:v copy -f rawvideo -", "ffmpeg", &bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ---- the selectors ----------------------------------------------------------

TEST_F(P2InTest, SelectorsAnswerAsOneTable)
{
    Card card(Folder("CARD"));
    ClipFacts facts{"0001AB", "GLOBAL-0001AB", 4};
    ASSERT_TRUE(card.AddClip(facts, "dv50_525", 1));

    // Start-up, as IngestHost made it at load.
    const ImportInitRecord& init = mModule->GetInitRecord();
    // Pairs of byte offset and expected value. Reading at offsets rather than through member names
    // checks the layout of the record along with its content.
    const std::pair<int, int32_t> words[] = {{12, 1}, {36, 0}, {48, 1}, {52, 15}, {56, 1},
                                             {68, 1}, {72, 1}, {84, 1}, {88, 1}};
    for (auto [offset, value] : words) {
        int32_t v;
        std::memcpy(&v, reinterpret_cast<const uint8_t*>(&init) + offset, 4);
        EXPECT_EQ(v, value) << "+" << offset;
    }

    // The format record.
    ImportFormatRecord format{};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(0), &format), 0);
    // The unary plus passes a copy of the field. EXPECT_EQ binds its arguments by reference, which
    // a member of a packed record would not allow.
    EXPECT_EQ(+format.fileType, IMPORT_FOURCC('M', 'X', 'F', ' '));
    EXPECT_EQ(+format.flags, 0xE608u);
    EXPECT_STREQ(format.name, "P2 Movie");
    EXPECT_STREQ(format.shortName, "P2");
    // Five bytes, so the two zeros after the extension are compared too; a string comparison would
    // stop at the first.
    EXPECT_EQ(std::memcmp(format.extensions, "mxf\0\0", 5), 0);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetFormat, reinterpret_cast<void*>(1), &format), kImportResultBadIndex);

    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0001AB")), 0);
    ASSERT_EQ(f.Info(), kImportResultMonoStream); // its channel file follows
    int32_t r = -1;
    // The code spells "dvn5" from the low byte up, the native format of this 525-line DV50 clip.
    // The subtype list below has the same letters from the high byte down, 0x64766E35.
    EXPECT_EQ(PixelFormatOf(f, 0, &r), 0x356E7664u);
    EXPECT_EQ(r, 0);
    PixelFormatOf(f, 1, &r);
    EXPECT_EQ(r, kImportResultBadIndex);
    ImportPixelFormatBuffer none{};
    EXPECT_EQ(f.Call(kImportSelGetPixelFormat, nullptr, &none), kImportResultNoSuite);

    ImportFrameSizeRecord size{};
    size.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), 0);
    EXPECT_EQ(+size.width, 720);
    EXPECT_EQ(+size.height, 480);

    struct Fixed {
        int32_t selector, result;
    } fixed[] = {{5, 3},  {38, 3}, {40, 3}, {48, 3}, {50, 3}, {2, 3},    {6, 3},
                 {42, 3}, {58, 3}, {13, 0}, {23, 0}, {24, 0}, {28, 100}, {36, 101}};
    for (const Fixed& c : fixed) {
        ImportMetadataRecord rec{};
        rec.privateData = f.access.privateData;
        EXPECT_EQ(f.Call(c.selector, nullptr, &rec), c.result) << "selector " << c.selector;
    }
    // Both calls leave the private data null and are refused;
    // CachedFrameIsServedAndCloseStillCloses passes it to the same close selector and gets 0.
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), nullptr), kImportResultUnsupported);
    EXPECT_EQ(f.Call(kImportSelDispose, f.Slot(), nullptr), kImportResultUnsupported);

    // The subtype list: 4128 bytes, the eight entries.
    void* block = nullptr;
    ASSERT_EQ(mModule->CallEntry(kImportSelGetSubtypes, reinterpret_cast<void*>(uintptr_t(0x4D584620)), &block), 0);
    ASSERT_NE(block, nullptr);
    const auto* entries = static_cast<const ImportSubtypeEntry*>(block);
    const std::pair<uint32_t, std::u16string> expected[] = {{0x64737664, u"P2 DV25"},
                                                            {0x64766E35, u"P2 NTSC DV50"},
                                                            {0x64767035, u"P2 PAL DV50"},
                                                            {0x64766E37, u"P2 NTSC DV100 720p"},
                                                            {0x64767037, u"P2 PAL DV100 720p"},
                                                            {0x64766E31, u"P2 NTSC DV100 1080i"},
                                                            {0x64767031, u"P2 PAL DV100 1080i"},
                                                            {0x41564369, u"P2 AVC Intra"}};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(+entries[i].subtype, expected[i].first);
        EXPECT_EQ(std::u16string(entries[i].name), expected[i].second);
    }
    // The caller owns the list.
    CwlDisposePtr(static_cast<CwlPtr>(block));
}

// ---- file information and frames ------------------------------------------------

struct VideoRow {
    // A key of VideoArgs. With frames it makes the clip; the members after those two are the
    // expected answers.
    const char* kind;
    int frames;
    int32_t width, height;
    uint32_t subtype;
    int fieldOrder;
    uint32_t scale, sampleSize;
    // Displayed width over stored width: 1440 stored samples shown as 1920 give 1920/1440.
    int32_t parNum, parDen;
    const char* pixelFormat;
    // Size of one coded frame. The 625-line DV25 frame is 12/10 of the 525-line one, 144000
    // against 120000 bytes, and DV50 doubles both.
    uint32_t frameBytes;
};

const VideoRow kDvRows[] = {
    {"dv25_525", 4, 720, 480, 0x64737664, 2, 30000, 1001, 648, 720, "dvn2", 120000},
    {"dv25_625", 4, 720, 576, 0x64737664, 2, 25, 1, 768, 720, "dvp2", 144000},
    {"dv50_525", 3, 720, 480, 0x64766E35, 2, 30000, 1001, 648, 720, "dvn5", 240000},
    {"dv50_625", 3, 720, 576, 0x64767035, 2, 25, 1, 768, 720, "dvp5", 288000},
    {"dv100_720p", 3, 960, 720, 0x64766E37, 0, 60000, 1001, 1280, 960, "dvn7", 240000},
    {"dv100_1080_2997", 2, 1280, 1080, 0x64766E31, 1, 30000, 1001, 1920, 1280, "dvn1", 480000},
    {"dv100_1080_25", 2, 1440, 1080, 0x64767031, 1, 25, 1, 1920, 1440, "dvp1", 576000},
};

// The file information of each DV kind, and its native frames byte for
// byte against ffmpeg's coded frames (a frame past the end reads the last).
TEST_F(P2InTest, DvClipsDescribeAndDeliverTheirCodedFrames)
{
    for (const VideoRow& row : kDvRows) {
        SCOPED_TRACE(row.kind);
        Card card(Folder(std::string("CARD_") + row.kind));
        ClipFacts facts{"0002CD", "GLOBAL-0002CD", row.frames};
        ASSERT_TRUE(card.AddClip(facts, row.kind, 0));
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0002CD")), 0);
        ASSERT_EQ(f.Info(), 0); // no audio file: the 18 becomes 0
        const ImportFileInfoRecord& i = f.info;
        EXPECT_EQ(+i.hasVideo, 1);
        EXPECT_EQ(+i.width, row.width);
        EXPECT_EQ(+i.height, row.height);
        EXPECT_EQ(+i.depth, 32);
        EXPECT_EQ(+i.subType, row.subtype);
        EXPECT_EQ(+i.fieldType, row.fieldOrder);
        EXPECT_EQ(+i.alphaType, 6);
        EXPECT_EQ(+i.videoScale, row.scale);
        EXPECT_EQ(+i.videoSampleSize, row.sampleSize);
        // The duration counts in units of 1/videoScale seconds, not frames: 4 frames at 30000/1001
        // are 4 * 1001 = 4004.
        EXPECT_EQ(+i.videoDuration, uint32_t(row.frames) * row.sampleSize);
        EXPECT_EQ(+i.pixelAspectNum, row.parNum);
        EXPECT_EQ(+i.pixelAspectDen, row.parDen);
        EXPECT_EQ(+i.reserved214, 1);
        EXPECT_EQ(std::u16string(i.filePath), U16(card.Video("0002CD")));
        EXPECT_EQ(std::u16string(i.displayName), u"User name");
        EXPECT_EQ(Bytes4(PixelFormatOf(f)), row.pixelFormat);

        const std::vector<uint8_t> coded = CodedFrames(card.Video("0002CD"));
        // The slices below index into coded, so its size has to be right before the loop runs.
        ASSERT_EQ(coded.size(), size_t(row.frames) * row.frameBytes);
        const uint32_t native = PixelFormatOf(f);
        // First, last, back to frame 1, then past the end, so the reads are not simply sequential.
        // For the 4 frames of dv25_525 the last request is frame 9, and its expected bytes start
        // at 3 * 120000 = 360000.
        for (int n : {0, row.frames - 1, 1, row.frames + 5}) {
            CwlVOviHandle h = nullptr;
            ASSERT_EQ(RequestFrame(f, n, ImportFrameFormat{row.width, row.height, native}, h), 0) << "frame " << n;
            ASSERT_NE(h, nullptr);
            const size_t at = size_t(std::min(n, row.frames - 1)) * row.frameBytes;
            EXPECT_TRUE(
                FrameBytes(h, row.frameBytes) ==
                std::vector<uint8_t>(coded.begin() + ptrdiff_t(at), coded.begin() + ptrdiff_t(at + row.frameBytes)))
                << "frame " << n;
            IngestHost::GetVOviSuite()->DisposeFrame(h);
        }
        // Another picture format is not one this importer makes.
        CwlVOviHandle h = nullptr;
        // The code spells "uyv7", which the AVC-Intra 100 clip answers with; a DV clip refuses it
        // with 3.
        EXPECT_EQ(RequestFrame(f, 0, ImportFrameFormat{row.width, row.height, 0x37767975}, h), 3);
    }
}

// A picture coding the table does not know: the DV25 subtype is written
// and, with neither stream byte set, the answer is 32. Frame requests are
// traced under "P2In" at level 7.
TEST_F(P2InTest, UnknownCodingAndFrameTrace)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0015AA", "GLOBAL-0015AA", 2}, "dv25_625", 0));
    ASSERT_TRUE(card.AddClip({"0015BB", "GLOBAL-0015BB", 2}, "dv25_625", 0));
    std::vector<uint8_t> bytes = ReadBytes(card.Video("0015BB"));
    const uint8_t label[] = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                             0x04, 0x01, 0x02, 0x02, 0x02, 0x01, 0x02, 0x00};
    // Only the first match is changed, and in place, so the length of the file and the offsets in
    // it stay as ffmpeg wrote them. Bytes 13 and 14, 0x01 and 0x02, are the ones turned into
    // values the importer's table lacks.
    auto at = std::search(bytes.begin(), bytes.end(), std::begin(label), std::end(label));
    ASSERT_NE(at, bytes.end());
    at[13] = 0x7f;
    at[14] = 0x7f;
    WriteBytes(card.Video("0015BB"), bytes);
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0015BB")), 0);
        EXPECT_EQ(f.Info(), kImportResultNoContent);
        EXPECT_EQ(+f.info.subType, 0x64737664u);
        EXPECT_EQ(+f.info.hasVideo, 0);
    }

    std::vector<std::string> lines;
    // Sink and level are not tied to this test's scope, and the sink writes into a local; both are
    // put back before lines goes out of scope.
    zereviz::debug::SetTraceSink([&](std::string_view text) { lines.emplace_back(text); });
    zereviz::debug::SetTraceLevel("P2In", 7);
    {
        ImporterFile f(mModule);
        ASSERT_EQ(f.Open(card.Video("0015AA")), 0);
        ASSERT_EQ(f.Info(), 0);
        CwlVOviHandle h = nullptr;
        // Zero width, height and format leave the choice to the importer, which then delivers its
        // native frame, as the spanned clip test checks byte for byte.
        ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{0, 0, 0}, h), 0);
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }
    zereviz::debug::SetTraceLevel("P2In", 0);
    zereviz::debug::SetTraceSink({});
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        zereviz::debug::FormatTraceLine("P2In", 7, "OnGetSourceVideo frameNum:1")),
              lines.end());
    // The closing line carries the measured time, which differs from run to run, so only its fixed
    // part is looked for.
    EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                           [](const std::string& l) {
                               return l.find("OnGetSourceVideo Complete timer.ElapsedMilliSeconds():") !=
                                      std::string::npos;
                           }),
              lines.end());
}

// A frame in the host's cache is handed out without reading, and a close
// afterwards still closes the clip (a new open reads again).
TEST_F(P2InTest, CachedFrameIsServedAndCloseStillCloses)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0003EF", "GLOBAL-0003EF", 3}, "dv25_625", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0003EF")), 0);
    ASSERT_EQ(f.Info(), 0);
    CwlVOviHandle first = nullptr, second = nullptr;
    ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{720, 576, 0x32707664}, first), 0);
    const std::vector<uint8_t> want = FrameBytes(first, 144000);
    // The file is gone from the card: only the cache can answer.
    fs::rename(card.Video("0003EF"), card.Video("0003EF") + ".away");
    ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{720, 576, 0x32707664}, second), 0);
    EXPECT_TRUE(FrameBytes(second, 144000) == want);
    IngestHost::GetVOviSuite()->DisposeFrame(first);
    IngestHost::GetVOviSuite()->DisposeFrame(second);
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), f.access.privateData), 0);
    // Dropping the cached frames under this file's key leaves nothing to answer from. With the
    // file still moved away the next open has to fail, which shows that no state of the closed
    // clip is used.
    IngestHost::FrameCache::Purge(f.access.fileKey);
    EXPECT_NE(f.Open(card.Video("0003EF")), 0);
    fs::rename(card.Video("0003EF") + ".away", card.Video("0003EF"));
}

// The packed frame's rows from its last memory row up (the picture's top
// line first).
std::vector<uint8_t> UprightPacked(CwlVOviHandle h, int32_t bytesPerRow)
{
    const CwlVOviSuite1* vovi = IngestHost::GetVOviSuite();
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    CwlVOviRect b{};
    vovi->GetPixels(h, kCwlVOviAccess_Read, &pixels);
    vovi->GetRowBytes(h, &rowBytes);
    vovi->GetBounds(h, &b);
    std::vector<uint8_t> out;
    // Memory holds the picture bottom row first, so the loop runs from the last row down to 0.
    // Only bytesPerRow bytes of each row are taken, as rowBytes may include padding: a 720 x 576
    // frame of 4-byte pixels gives 576 * 2880 = 1658880 bytes. A null pixel pointer gives an empty
    // result.
    for (int32_t y = b.bottom - 1; y >= 0 && pixels; --y)
        out.insert(out.end(), pixels + ptrdiff_t(y) * rowBytes, pixels + ptrdiff_t(y) * rowBytes + bytesPerRow);
    return out;
}

std::vector<uint8_t> FfmpegFrame(const std::string& path, int n, const std::string& pixelFormat)
{
    std::string bytes;
    // n counts from 0. The comma inside eq() is escaped, since a bare one would end the filter,
    // and passthrough hands the chosen frame on without repeating or dropping frames to fit a
    // rate.
    RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' -vf 'select=eq(n\\," + std::to_string(n) +
                ")' -fps_mode passthrough -frames:v 1 -pix_fmt " + pixelFormat + " -f rawvideo -",
            "ffmpeg", &bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

size_t CountFarApart(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int tolerance)
{
    size_t bad = 0;
    int most = 0;
    // Compares as far as the shorter buffer reaches, so callers check the sizes first.
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        bad += d > tolerance;
        most = std::max(most, d);
    }
    // The failure is added here because the largest difference is known only inside this function;
    // the count alone would not say how far off the picture is.
    if (bad)
        ADD_FAILURE() << bad << " bytes differ by more than " << tolerance << ", at most by " << most;
    return bad;
}

// An AVC-Intra 100 1080p clip: its sizes, and frames decoded at full size
// as ffmpeg decodes them and at half size as the 2:1 reduction of that.
TEST_F(P2InTest, AvcIntraFramesDecodeAtFullAndHalfSize)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0007AA", "GLOBAL-0007AA", 3}, "avci100_1080p", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0007AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.width, 1920);
    EXPECT_EQ(+f.info.height, 1080);
    EXPECT_EQ(+f.info.subType, 0x41564369u);
    EXPECT_EQ(+f.info.fieldType, 0);
    EXPECT_EQ(+f.info.pixelAspectNum, 1);
    EXPECT_EQ(+f.info.pixelAspectDen, 1);
    EXPECT_EQ(Bytes4(PixelFormatOf(f)), "uyv7");
    // Index 0 gives half size with 24, index 1 full size with 3, and index 2 also answers 3 but
    // writes nothing. The result alone does not tell the last size from none, so width and height
    // start at -1 to show whether they were written.
    const struct {
        int32_t index, result, width, height;
    } sizes[] = {{0, 24, 960, 540}, {1, 3, 1920, 1080}, {2, 3, -1, -1}};
    for (const auto& c : sizes) {
        ImportFrameSizeRecord size{};
        size.privateData = f.access.privateData;
        size.sizeIndex = c.index;
        size.width = size.height = -1;
        EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), c.result) << c.index;
        EXPECT_EQ(+size.width, c.width);
        EXPECT_EQ(+size.height, c.height);
    }
    for (int n : {0, 2}) {
        SCOPED_TRACE(n);
        CwlVOviHandle full = nullptr, half = nullptr;
        ASSERT_EQ(RequestFrame(f, n, ImportFrameFormat{1920, 1080, 0}, full), 0);
        // Two bytes a pixel: 1920 * 2 = 3840 for a full row, and 960 * 2 = 1920 for a row of the
        // half-size picture.
        const std::vector<uint8_t> got = UprightPacked(full, 3840);
        const std::vector<uint8_t> want = FfmpegFrame(card.Video("0007AA"), n, "uyvy422");
        ASSERT_EQ(got.size(), want.size());
        EXPECT_EQ(CountFarApart(got, want, 1), 0u);
        ASSERT_EQ(RequestFrame(f, n, ImportFrameFormat{960, 540, 0}, half), 0);
        const std::vector<uint8_t> small = UprightPacked(half, 1920);
        std::vector<uint8_t> reduced(size_t(1920) * 540);
        for (int y = 0; y < 540; ++y)
            for (int k = 0; k < 480; ++k) {
                // Bytes run U Y V Y. Eight of them, four pixels, from each of two rows make four
                // bytes, two pixels, of the small picture. Chroma averages bytes 0 and 4 (U) or 2
                // and 6 (V); luma averages neighbours 1 and 3, then 5 and 7.
                const uint8_t* p = got.data() + size_t(2 * y) * 3840 + 8 * size_t(k);
                const uint8_t* q = p + 3840;
                uint8_t* d = reduced.data() + size_t(y) * 1920 + 4 * size_t(k);
                // Adding 2 rounds to nearest: 10, 11, 11, 11 sum to 43, and 45 / 4 gives 11 where
                // 43 / 4 would give 10.
                d[0] = uint8_t((p[0] + p[4] + q[0] + q[4] + 2) / 4);
                d[1] = uint8_t((p[1] + p[3] + q[1] + q[3] + 2) / 4);
                d[2] = uint8_t((p[2] + p[6] + q[2] + q[6] + 2) / 4);
                d[3] = uint8_t((p[5] + p[7] + q[5] + q[7] + 2) / 4);
            }
        // Exact equality is fair here because reduced comes from the importer's own full-size
        // frame and not from ffmpeg's decode.
        EXPECT_TRUE(small == reduced);
        IngestHost::GetVOviSuite()->DisposeFrame(full);
        IngestHost::GetVOviSuite()->DisposeFrame(half);
    }
}

// An AVC-Intra 50 clip's 4:2:0 frames: each plane, top line first, as
// ffmpeg narrows the same 10-bit picture (within one step of rounding).
TEST_F(P2InTest, AvcIntra50FramesDecodeAsPlanarPictures)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0008AA", "GLOBAL-0008AA", 3}, "avci50_1080p", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0008AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    const int w = 1440, h = 1080;
    CwlVOviHandle frame = nullptr;
    ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{w, h, 0}, frame), 0);
    const CwlVOviSuite1* vovi = IngestHost::GetVOviSuite();
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    vovi->GetPixels(frame, kCwlVOviAccess_Read, &pixels);
    vovi->GetRowBytes(frame, &rowBytes);
    ASSERT_NE(pixels, nullptr);
    void* planes[3] = {};
    int32_t strides[3] = {};
    ASSERT_EQ(PXR_GetPlanarBuffers(pixels, rowBytes, h, kPXR_YV12_8u_709, planes, strides), 0);
    std::vector<uint8_t> got;
    for (int p = 0; p < 3; ++p) {
        // The luma plane is full size and both chroma planes are half in each direction, so got
        // holds 1440 * 1080 * 3 / 2 = 2332800 bytes, plane after plane as ffmpeg writes yuv420p.
        const int pw = p ? w / 2 : w, ph = p ? h / 2 : h;
        // The planes are stored bottom row first as well, so the order of rows is turned plane by
        // plane.
        for (int y = ph - 1; y >= 0; --y) {
            const uint8_t* row = static_cast<const uint8_t*>(planes[p]) + ptrdiff_t(y) * strides[p];
            got.insert(got.end(), row, row + pw);
        }
    }
    const std::vector<uint8_t> want = FfmpegFrame(card.Video("0008AA"), 1, "yuv420p");
    ASSERT_EQ(got.size(), want.size());
    EXPECT_EQ(CountFarApart(got, want, 1), 0u);
    vovi->DisposeFrame(frame);
}

double MeanDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b)
{
    double sum = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    // An empty frame yields a huge mean rather than 0, so that a check for a small difference
    // fails.
    return a.empty() ? 1e9 : sum / double(a.size());
}

// A DV PAL clip converted through PixelRender's DV conversion: 'bgra' at
// the native size and at half of it, 'vuya' against ffmpeg's 4:4:4 decode,
// and a size that is neither (720 x 500) scaled into the frame asked for.
TEST_F(P2InTest, DvFramesConvertToBgraAndVuya)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0008AA", "GLOBAL-0008AA", 3}, "dv25_625", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0008AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    ImportFrameSizeRecord size{};
    size.privateData = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelGetFrameSize, &size, nullptr), 0);
    EXPECT_EQ(+size.width, 720);
    EXPECT_EQ(+size.height, 576);
    const std::string path = card.Video("0008AA");
    auto ffmpegScaled = [&](int w, int h) {
        std::string bytes;
        // The escaped comma belongs to eq(); the plain one after it separates the select and scale
        // filters.
        RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' -vf 'select=eq(n\\,1),scale=" + std::to_string(w) +
                    ":" + std::to_string(h) + "' -frames:v 1 -pix_fmt bgra -f rawvideo -",
                "ffmpeg", &bytes);
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    CwlVOviHandle h = nullptr;
    ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{720, 576, kImportPixelFormat_BGRA}, h), 0);
    std::vector<uint8_t> got = UprightPacked(h, 720 * 4);
    std::vector<uint8_t> want = FfmpegFrame(path, 1, "bgra");
    ASSERT_EQ(got.size(), want.size());
    // The matrices round apart by at most 3 code values.
    EXPECT_EQ(CountFarApart(got, want, 3), 0u);
    IngestHost::GetVOviSuite()->DisposeFrame(h);

    // The second name is hh because h is the frame handle. 360 x 288 is exactly half the picture
    // in both directions; 720 x 500 changes the height alone.
    for (auto [w, hh] : {std::pair{360, 288}, std::pair{720, 500}}) {
        SCOPED_TRACE(w * 1000 + hh);
        ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{w, hh, kImportPixelFormat_BGRA}, h), 0);
        CwlVOviRect b{};
        IngestHost::GetVOviSuite()->GetBounds(h, &b);
        EXPECT_EQ(b.right - b.left, w);
        EXPECT_EQ(b.bottom - b.top, hh);
        got = UprightPacked(h, w * 4);
        want = ffmpegScaled(w, hh);
        ASSERT_EQ(got.size(), want.size());
        // Two scalers can weigh neighbouring lines differently and part widely at a sharp edge, so
        // the mean is held to a limit and not each byte.
        EXPECT_LT(MeanDifference(got, want), 2.0);
        IngestHost::GetVOviSuite()->DisposeFrame(h);
    }

    ASSERT_EQ(RequestFrame(f, 1, ImportFrameFormat{720, 576, kImportPixelFormat_VUYA}, h), 0);
    got = UprightPacked(h, 720 * 4);
    // Chroma of each pixel's own sample: ffmpeg's nearest-sample widening.
    std::string yuvBytes;
    RunTool("ffmpeg -nostdin -loglevel error -i '" + path +
                "' -vf 'select=eq(n\\,1)' -sws_flags neighbor "
                "-frames:v 1 -pix_fmt yuv444p -f rawvideo -",
            "ffmpeg", &yuvBytes);
    const std::vector<uint8_t> yuv(yuvBytes.begin(), yuvBytes.end());
    ASSERT_EQ(yuv.size(), size_t(720) * 576 * 3);
    size_t bad = 0;
    const size_t plane = size_t(720) * 576;
    // The frame holds V, U, Y and alpha for each pixel, while ffmpeg's planes come as Y, U, V;
    // hence byte 2 goes with the first plane, byte 1 with the second and byte 0 with the third.
    // Luma may differ by 1 and chroma by 3, and alpha has to be 255 throughout.
    for (size_t i = 0; i < plane; ++i) {
        bad += std::abs(int(got[4 * i + 2]) - int(yuv[i])) > 1;
        bad += std::abs(int(got[4 * i + 1]) - int(yuv[plane + i])) > 3;
        bad += std::abs(int(got[4 * i + 0]) - int(yuv[2 * plane + i])) > 3;
        bad += got[4 * i + 3] != 255;
    }
    EXPECT_EQ(bad, 0u);
    IngestHost::GetVOviSuite()->DisposeFrame(h);
}

// ---- audio ---------------------------------------------------------------------

// Streams 1 to 4 of a clip with four channels: one channel each, 18 while
// another follows, samples as ffmpeg decodes the channel file; a read past
// the clip's end and the sequential reads.
TEST_F(P2InTest, AudioStreamsReadTheirChannelFiles)
{
    for (int bits : {16, 24}) {
        SCOPED_TRACE(bits);
        Card card(Folder("CARD" + std::to_string(bits)));
        // The sound lasts 0.3 s and the 5 frames only 0.2 s, so a duration taken from the picture
        // would not match the channel file.
        ASSERT_TRUE(card.AddClip({"0004AA", "GLOBAL-0004AA", 5}, "dv25_625", 4, bits, 0.3));
        for (int stream = 1; stream <= 4; ++stream) {
            SCOPED_TRACE(stream);
            ImporterFile f(mModule);
            ASSERT_EQ(f.Open(card.Video("0004AA")), 0);
            ASSERT_EQ(f.Info(0), kImportResultMonoStream);
            // Stream 0 is the picture, so stream s belongs to channel file s - 1. Stream 4 has
            // none after it and answers 0.
            ASSERT_EQ(f.Info(stream), stream < 4 ? kImportResultMonoStream : 0);
            const ImportFileInfoRecord& i = f.info;
            EXPECT_EQ(+i.hasAudio, 1);
            EXPECT_EQ(+i.audioChannels, 1);
            EXPECT_EQ(+i.audioSampleRate, 48000.0f);
            EXPECT_EQ(+i.audioSampleType, bits == 16 ? 3 : 4);
            EXPECT_EQ(std::u16string(i.filePath), U16(card.Audio("0004AA", stream - 1)));
            const std::vector<float> ref = FfmpegFloats(card.Audio("0004AA", stream - 1));
            ASSERT_EQ(+i.audioDuration, int64_t(ref.size()));
            const uint32_t total = uint32_t(ref.size());

            // The whole clip: a block load stops one sample frame before the
            // end, which arrives as silence.
            std::vector<std::vector<float>> out;
            ASSERT_EQ(f.Read(0, total, out), 0);
            std::vector<float> head(ref.begin(), ref.end() - 1);
            head.push_back(0.0f);
            ExpectSamplesEqual(out, head, 1, 1e-6f, "whole clip");

            // 1000 frames from 10 before the end: 9 samples and 991 zeros.
            ASSERT_EQ(f.Read(total - 10, 1000, out), 0);
            for (size_t k = 0; k < 1000; ++k)
                ASSERT_EQ(out[0][k], k < 9 ? ref[total - 10 + k] : 0.0f) << k;
            // A start beyond the end is an error, unlike a read that begins inside the clip and
            // runs over its end.
            EXPECT_EQ(f.Read(total + 1, 10, out), kImportResultGeneric);

            // After selector 29, selector 30 reads from 0 and goes on.
            ImportAudioRequest reset{};
            reset.privateData = f.access.privateData;
            EXPECT_EQ(f.Call(kImportSelResetAudio, nullptr, &reset), 0);
            // The position given here is not used: 12345 and then 0 still yield samples 0 to 99
            // and 100 to 199, because the reset and the sequential read before set the place.
            ASSERT_EQ(f.Read(12345, 100, out, kImportSelReadNextAudio), 0);
            ExpectSamplesEqual(out, std::vector<float>(ref.begin(), ref.begin() + 100), 1, 1e-6f, "next 1");
            ASSERT_EQ(f.Read(0, 100, out, kImportSelReadNextAudio), 0);
            ExpectSamplesEqual(out, std::vector<float>(ref.begin() + 100, ref.begin() + 200), 1, 1e-6f, "next 2");
        }
    }
}

// A spanned shot of two clips of 13 frames at 25 frames per second (0.52 s
// each): the audio lasts their whole length, not whole seconds, and reads
// across the boundary with neither gap nor repeat; frames past the first
// clip come from the second.
TEST_F(P2InTest, SpannedClipReadsAcrossItsSegments)
{
    Card card(Folder("CARD"));
    // Both clips name the same Top, and the second's offset equals the first's 13 frames, which is
    // where it starts in the shot.
    ClipFacts a{"0005AA", "GLOBAL-A", 13, 0, "0005AA", "0005BB"};
    ClipFacts b{"0005BB", "GLOBAL-B", 13, 13, "0005AA", ""};
    ASSERT_TRUE(card.AddClip(a, "dv25_625", 1));
    ASSERT_TRUE(card.AddClip(b, "dv25_625", 1));
    ImporterFile f(mModule);
    // Opened through the second clip, the file still describes the whole shot: 13 + 13 = 26
    // frames.
    ASSERT_EQ(f.Open(card.Video("0005BB")), 0);
    ASSERT_EQ(f.Info(0), kImportResultMonoStream);
    EXPECT_EQ(+f.info.videoDuration, 26u);
    const std::vector<uint8_t> codedB = CodedFrames(card.Video("0005BB"));
    CwlVOviHandle h = nullptr;
    // Shot frame 15 is frame 2 of the second clip (15 - 13), so its bytes start at 2 * 144000.
    ASSERT_EQ(RequestFrame(f, 15, ImportFrameFormat{0, 0, 0}, h), 0);
    EXPECT_TRUE(FrameBytes(h, 144000) ==
                std::vector<uint8_t>(codedB.begin() + 2 * 144000, codedB.begin() + 3 * 144000));
    IngestHost::GetVOviSuite()->DisposeFrame(h);

    ASSERT_EQ(f.Info(1), 0);
    std::vector<float> ref = FfmpegFloats(card.Audio("0005AA", 0));
    const std::vector<float> second = FfmpegFloats(card.Audio("0005BB", 0));
    // 13 frames at 25 per second are 0.52 s, and 0.52 * 48000 = 24960 samples a clip.
    ASSERT_EQ(ref.size(), 24960u);
    ASSERT_EQ(second.size(), 24960u);
    ref.insert(ref.end(), second.begin(), second.end());
    EXPECT_EQ(+f.info.audioDuration, 49920);
    std::vector<std::vector<float>> out;
    // The read crosses sample 24960: 4960 samples come from the first file and 5040 from the
    // second.
    ASSERT_EQ(f.Read(20000, 10000, out), 0);
    ExpectSamplesEqual(out, std::vector<float>(ref.begin() + 20000, ref.begin() + 30000), 1, 1e-6f, "across");
}

// A file opened through IngestHost's media-info factory, as the queue opens
// it; the factory is kept for as long as the opened file is used.
struct HostOpened {
    // Members are destroyed in reverse order, so with the factory declared first the opened file
    // and its properties are released before it.
    QDR::InterfaceRef<Zq::IImporterFactory> factory;
    BE::Deprecated::IMediaInfoRef info;
    Zq::PropertyTextMap props;
};

// Returns nothing because gtest's fatal assertions need a void function; they leave only this
// function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE.
void OpenThroughHost(const std::string& path, HostOpened& out)
{
    out.factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(out.factory);
    bool pending = true;
    Kvx::BinaryData xmp;
    ASSERT_EQ(out.factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC,
                                    qelmediatypes::kFrameRate_Audio48000, BE::FrameRect(0, 0, 720, 480),
                                    qelmediatypes::kPixelAspectRatio_Square, false, pending, out.info, xmp, out.props,
                                    true),
              0);
}

// Through IngestHost, which switches one object from stream to stream:
// each stream reads its own channel file, for a clip with video and for a
// clip opened through its first audio file (no picture).
TEST_F(P2InTest, HostReadsEachStreamsOwnChannel)
{
    ASSERT_EQ(IngestHost::LoadImporter(U16(P2IN_PLUGIN)), QDR::kSuccess);
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0014AA", "GLOBAL-0014AA", 5}, "dv25_625", 3, 16, 0.2));
    struct Case {
        std::string path;
        int firstChannel; // the channel of the first audio stream
    } cases[] = {{card.Video("0014AA"), 0}, {card.Audio("0014AA", 0), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HostOpened opened;
        ASSERT_NO_FATAL_FAILURE(OpenThroughHost(c.path, opened));
        BE::IImporterInstanceRef inst = opened.info->GetImporterInstance();
        const bool video = c.path.find("/VIDEO/") != std::string::npos;
        // Three channels make three streams, and the picture, when there is one, comes before them
        // as stream 0.
        ASSERT_EQ(inst->GetStreamCount(), video ? 4u : 3u);
        // Backwards and forwards, so every switch is one to another stream.
        for (int channel : {2, 0, 1, 2}) {
            const std::vector<float> ref = FfmpegFloats(card.Audio("0014AA", channel));
            std::vector<float> got(1000);
            float* ch[] = {got.data()};
            // With a picture, audio starts at stream 1, so channel 2 is stream 3; without one the
            // two numbers agree.
            ASSERT_EQ(inst->GetAudioSamples(uint32_t(channel + (video ? 1 : 0)),
                                            qelmediatypes::TickTime::TicksToTime(0), 1000, ch),
                      0);
            EXPECT_TRUE(std::equal(got.begin(), got.end(), ref.begin())) << "channel " << channel;
        }
    }
}

#ifdef MPEGIN_PLUGIN
// Beside the MPEG importer, loaded first as in the default plug-in folder,
// a card clip's video and channel files open in the card importer with
// their audio streams; an XDCAM HD 422 file still opens in the MPEG one.
TEST_F(P2InTest, CardClipGoesToTheCardImporterBesideTheMpegImporter)
{
    ASSERT_EQ(IngestHost::LoadImporter(U16(MPEGIN_PLUGIN)), QDR::kSuccess);
    ASSERT_EQ(IngestHost::LoadImporter(U16(P2IN_PLUGIN)), QDR::kSuccess);
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0015AA", "GLOBAL-0015AA", 5}, "dv100_720p", 2, 16, 0.2));
    const std::string xdcam = Folder("xdcam.mxf");
    ASSERT_TRUE(Ffmpeg("-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 0.2 -c:v mpeg2video -pix_fmt yuv422p "
                       "-b:v 50M -f mxf",
                       xdcam));
    // The count takes in the picture: a card video file with two channels has 3 streams. Opening
    // the second channel's file gives 2, both audio channels and not just the one named.
    struct Case {
        std::string path;
        const char* importer;
        uint32_t streams;
    } cases[] = {
        {card.Video("0015AA"), "P2 Movie", 3},
        {card.Audio("0015AA", 1), "P2 Movie", 2},
        {xdcam, "MPEG Movie", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        HostOpened opened;
        ASSERT_NO_FATAL_FAILURE(OpenThroughHost(c.path, opened));
        EXPECT_EQ(zereviz::utility::UTF16to8(opened.props[u"ImporterName"]), c.importer);
        EXPECT_EQ(opened.info->GetImporterInstance()->GetStreamCount(), c.streams);
    }
}
#endif

// ---- clip XML --------------------------------------------------------------------

TEST_F(P2InTest, ClipXmlGivesNameCreationTimeAndInfoText)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0006AA", "GLOBAL-0006AA", 2}, "dv25_625", 0));
    ClipFacts sameName{"0006BB", "GLOBAL-0006BB", 2};
    // A user clip name that merely repeats the global clip ID is not shown; the clip name 0006BB
    // takes its place.
    sameName.userClipName = "GLOBAL-0006BB";
    ASSERT_TRUE(card.AddClip(sameName, "dv25_625", 0));
    ClipFacts shortDate{"0006CC", "GLOBAL-0006CC", 2};
    // Without seconds and zone the date is not taken, even though its other parts are complete.
    shortDate.creationDate = "2009-01-02T03:04";
    ASSERT_TRUE(card.AddClip(shortDate, "dv25_625", 0));
    ClipFacts longName{"0006DD", "GLOBAL-0006DD", 2};
    // A name of 255 characters does not come through cut short: the display name stays empty.
    longName.userClipName = std::string(255, 'n');
    ASSERT_TRUE(card.AddClip(longName, "dv25_625", 0));
    ASSERT_TRUE(card.AddClip({"0006EE", "GLOBAL-0006EE", 2}, "dv25_625", 0));
    fs::remove(card.Xml("0006EE"));

    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0006AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(std::u16string(f.info.displayName), u"User name");
    ImportCreationTimeRecord time{};
    ASSERT_EQ(f.Call(kImportSelGetCreationTime, &time, f.access.privateData), 0);
    EXPECT_EQ(+time.year, 2009);
    EXPECT_EQ(+time.month, 1);
    EXPECT_EQ(+time.day, 2);
    // The hour is the one written in the XML; the +09:00 behind it is not applied.
    EXPECT_EQ(+time.hour, 3);
    EXPECT_EQ(+time.minute, 4);
    EXPECT_EQ(double(time.seconds), 5.0);

    // Filled with 'x' so that the end of the text has to be a zero written by the importer.
    std::vector<char> text(kImportInfoTextBytes, 'x');
    ImportInfoTextRecord info{};
    info.privateData = f.access.privateData;
    info.text = text.data();
    ASSERT_EQ(f.Call(kImportSelGetInfoText, nullptr, &info), 0);
    // Shoot has no values of its own but keeps its heading, and the Location nested in it follows.
    EXPECT_EQ(std::string(text.data()), "\nMXF File details:\n"
                                        "UserClipName: User name\n"
                                        "\nAccess:\n"
                                        "    CreationDate: 2009-01-02T03:04:05+09:00\n"
                                        "    Creator: Cam\n"
                                        "\nShoot:\n"
                                        "\nLocation:\n"
                                        "        Place: Here\n");

    ImporterFile g(mModule);
    ASSERT_EQ(g.Open(card.Video("0006BB")), 0);
    ASSERT_EQ(g.Info(), 0);
    EXPECT_EQ(std::u16string(g.info.displayName), u"0006BB");

    // The first has the short date and the second no clip XML at all. Both still open and describe
    // themselves; the creation time is what is refused, with 16.
    for (const char* name : {"0006CC", "0006EE"}) {
        ImporterFile h(mModule);
        ASSERT_EQ(h.Open(card.Video(name)), 0);
        ASSERT_EQ(h.Info(), 0);
        ImportCreationTimeRecord none{};
        EXPECT_EQ(h.Call(kImportSelGetCreationTime, &none, h.access.privateData), 16) << name;
    }
    ImporterFile l(mModule);
    ASSERT_EQ(l.Open(card.Video("0006DD")), 0);
    ASSERT_EQ(l.Info(), 0);
    EXPECT_EQ(std::u16string(l.info.displayName), u"");
}

// Selector 52 from a clip XML with only "StartTimecode" and the MXF
// timecode; 53 writes the user area, which 52 then gives back; the clip XML
// keeps its other content and stays well formed; a save that fails leaves
// the old clip XML byte for byte.
TEST_F(P2InTest, TimecodeReadsAndWritesTheClipXml)
{
    Card card(Folder("CARD"));
    ASSERT_TRUE(card.AddClip({"0012AA", "GLOBAL-0012AA", 3}, "dv25_625", 0));
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(card.Video("0012AA")), 0);
    ASSERT_EQ(f.Info(), 0);
    ImportCardTimecodeRecord tc{};
    tc.privateData = f.access.privateData;
    ASSERT_EQ(f.Call(kImportSelGetTimecode, f.Slot(), &tc), 0);
    EXPECT_STREQ(tc.timecode, "00:00:00:00");
    // The clip XML has no user area yet, so the alternate timecode and its rate answer with the
    // clip's own: 00:00:00:00 at 25/1.
    EXPECT_STREQ(tc.altTimecode, "00:00:00:00");
    EXPECT_EQ(+tc.rateNumerator, 25);
    EXPECT_EQ(+tc.rateDenominator, 1);
    EXPECT_EQ(+tc.altScale, 25);
    EXPECT_EQ(+tc.altSampleSize, 1);

    ImportCardTimecodeRecord set{};
    set.privateData = f.access.privateData;
    std::strcpy(set.orgReel, "Reel 1");
    std::strcpy(set.altReel, "Reel 2");
    std::strcpy(set.altTimecode, "01:02:03:04");
    std::strcpy(set.logComment, "A comment");
    set.altScale = 30000;
    set.altSampleSize = 1001;
    ASSERT_EQ(f.Call(kImportSelSetTimecode, f.Slot(), &set), 0);
    std::string out;
    EXPECT_TRUE(RunTool("xmllint --noout '" + card.Xml("0012AA") + "' && echo ok", "libxml2-utils", &out));
    const std::vector<uint8_t> saved = ReadBytes(card.Xml("0012AA"));
    const std::string text(saved.begin(), saved.end());
    EXPECT_NE(text.find("<ClipName>0012AA</ClipName>"), std::string::npos);
    EXPECT_NE(text.find("<OrgReel>Reel 1</OrgReel>"), std::string::npos);

    // A fresh zeroed record, so what it holds afterwards has come from the importer and not from
    // set.
    ImportCardTimecodeRecord back{};
    back.privateData = f.access.privateData;
    ASSERT_EQ(f.Call(kImportSelGetTimecode, f.Slot(), &back), 0);
    EXPECT_STREQ(back.orgReel, "Reel 1");
    EXPECT_STREQ(back.altReel, "Reel 2");
    EXPECT_STREQ(back.altTimecode, "01:02:03:04");
    EXPECT_STREQ(back.logComment, "A comment");
    EXPECT_EQ(+back.altScale, 30000);
    EXPECT_EQ(+back.altSampleSize, 1001);
    EXPECT_STREQ(back.timecode, "00:00:00:00");

    std::strcpy(set.orgReel, "Reel 3");
    {
        // The failure is in force only while this object lives, hence the braces. The selector
        // answers 0 in spite of it, so the comparison of the file's bytes below is what shows the
        // outcome.
        zereviz::filesupport::testing::ScopedSafeSaveFailure fail(zereviz::filesupport::testing::SafeSaveStep::Rename);
        EXPECT_EQ(f.Call(kImportSelSetTimecode, f.Slot(), &set), 0);
    }
    EXPECT_TRUE(ReadBytes(card.Xml("0012AA")) == saved);
}

} // namespace
