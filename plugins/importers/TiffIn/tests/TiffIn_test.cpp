// TiffIn through IngestHost's module and guarded entry: files made by
// ImageMagick at test time and hand-built ones, frames compared with
// `convert x.tif rgba:-` read from the frame's last memory row up.
#include <gtest/gtest.h>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "FrameKit/Vovi.h"
#include "IngestHost/HostSuites.h"

namespace {

using namespace importertest;

const Environment sEnvironment;

struct Image {
    int32_t result = -1;
    int32_t width = 0, height = 0;
    std::vector<uint8_t> rgba; // top line first, as the tools list it
    ImportFileInfoRecord info{};
};

class TiffInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        IngestHost::Initialize();
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(TIFFIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        mModule.reset();
        IngestHost::Shutdown();
    }
    // Opens, describes and decodes the file; the frame as RGBA, top first.
    Image Decode(const std::string& path)
    {
        Image img;
        ImporterFile f(mModule);
        img.result = f.Open(path);
        if (img.result != 0)
            return img;
        EXPECT_EQ(f.Info(), 0);
        img.info = f.info;
        ImportGetFrameRequest req{};
        req.privateData = f.access.privateData;
        void* frame = nullptr;
        req.outFrame = &frame;
        img.result = f.Call(kImportSelGetFrame, f.Slot(), &req);
        if (img.result != 0 || !frame)
            return img;
        auto h = static_cast<VOviHandle>(frame);
        FK_Rect b;
        voviGetBounds(h, &b);
        img.width = b.right - b.left;
        img.height = b.bottom - b.top;
        const auto* px = static_cast<const uint8_t*>(voviGetPixels(h));
        const int32_t rb = voviGetRowbytes(h);
        for (int32_t y = img.height - 1; y >= 0; --y)
            for (int32_t x = 0; x < img.width; ++x) {
                const uint8_t* p = px + ptrdiff_t(y) * rb + x * 4;
                img.rgba.insert(img.rgba.end(), {p[2], p[1], p[0], p[3]});
            }
        voviDispose(h);
        return img;
    }
    // A plasma picture of 8-bit colours (quantised by `pre`), written by a
    // second convert with `options`.
    std::string Convert(const std::string& name, const std::string& options, int w = 7, int h = 17,
                        const std::string& pre = "")
    {
        std::string path = mDir.File(name);
        RunTool("convert -seed 7 -size " + std::to_string(w) + "x" + std::to_string(h) + " plasma:fractal -depth 8 " +
                    pre + " ppm:- | convert - -depth 8 " + options + " '" + path + "'",
                "imagemagick");
        return path;
    }
    std::vector<uint8_t> Reference(const std::string& path)
    {
        std::string out;
        RunTool("convert '" + path + "' -depth 8 rgba:-", "imagemagick", &out);
        return std::vector<uint8_t>(out.begin(), out.end());
    }
    Ingest::ImporterModule::Ptr mModule;
    TempDir mDir;
};

TEST_F(TiffInTest, FramesEqualImageMagick)
{
    struct Case {
        std::string name, options;
        int w, h;
        int16_t depth;
        std::string pre = "";
    };
    const Case cases[] = {
        {"rgb.tif", "-compress None", 7, 17, 24},
        {"rgb1.tif", "-compress None", 9, 1, 24},
        {"lzw.tif", "-compress LZW", 7, 16, 24},
        {"lzw100.tif", "-compress LZW -define tiff:rows-per-strip=7", 13, 100, 24},
        {"packbits.tif", "-compress RLE", 7, 17, 24},
        {"pred.tif", "-compress LZW -define tiff:predictor=2", 11, 17, 24},
        {"rgba.tif", "-alpha set -channel A -evaluate set 50% +channel -compress LZW", 5, 17, 32},
        {"palette.tif", "-type Palette -compress None", 13, 17, 8, "-colors 100"},
        {"palette4.tif", "-type Palette -depth 4 -compress None", 7, 17, 4, "-colors 8"},
        {"grey.tif", "-colorspace Gray -type Grayscale -compress LZW", 7, 17, 8},
        {"bilevel.tif", "-type Bilevel -depth 1 -compress None", 13, 17, 1},
        {"be.tif", "-endian MSB -compress LZW", 7, 17, 24},
    };
    for (const Case& c : cases) {
        const std::string path = Convert(c.name, c.options, c.w, c.h, c.pre);
        const Image img = Decode(path);
        ASSERT_EQ(img.result, 0) << c.name;
        EXPECT_EQ(+img.info.depth, c.depth) << c.name;
        EXPECT_EQ(+img.info.hasVideo, 1);
        EXPECT_EQ(+img.info.isStill, 1);
        EXPECT_EQ(+img.info.alphaType, c.depth == 32 ? 1 : 5) << c.name;
        ASSERT_EQ(img.width, c.w) << c.name;
        ASSERT_EQ(img.height, c.h) << c.name;
        const std::vector<uint8_t> want = Reference(path);
        ASSERT_EQ(img.rgba.size(), want.size()) << c.name;
        size_t bad = 0;
        for (size_t i = 0; i < want.size() && bad < 5; ++i)
            if (img.rgba[i] != want[i]) {
                ++bad;
                ADD_FAILURE() << c.name << ": byte " << i << " (pixel " << i / 4 << ") " << int(img.rgba[i]) << " vs "
                              << int(want[i]);
            }
    }
}

TEST_F(TiffInTest, TwinsAndInvertedGreys)
{
    const Image le = Decode(Convert("le.tif", "-endian LSB -compress LZW"));
    const Image be = Decode(Convert("be.tif", "-endian MSB -compress LZW"));
    ASSERT_EQ(le.result, 0);
    ASSERT_EQ(be.result, 0);
    EXPECT_EQ(le.rgba, be.rgba);
    const Image black = Decode(Convert("minblack.tif", "-colorspace Gray -define tiff:photometric=min-is-black"));
    const Image white = Decode(Convert("minwhite.tif", "-colorspace Gray -define tiff:photometric=min-is-white"));
    ASSERT_EQ(black.result, 0);
    ASSERT_EQ(white.result, 0);
    ASSERT_EQ(black.rgba.size(), white.rgba.size());
    for (size_t i = 0; i < black.rgba.size(); i += 4)
        ASSERT_EQ(black.rgba[i], white.rgba[i]) << i; // same picture both ways
}

// What ImageMagick writes by default for deep and CMYK pictures is refused
// for what it is: 16-bit samples and a colour model the importer does not
// take, neither of them a damaged file or a compression.
// Each refusal tells the host what the file holds that is not taken.
TEST_F(TiffInTest, DeepAndCmykFilesRefusedForWhatTheyAre)
{
    struct Case {
        const char* name;
        const char* options;
        int32_t result;
        const char16_t* what;
    } cases[] = {
        {"deep.tif", "-depth 16", kImportResultUnsupportedSamples, u"16-bit samples, 3 per pixel"},
        {"deepgrey.tif", "-colorspace Gray -depth 16", kImportResultUnsupportedSamples, u"16-bit samples, 1 per pixel"},
        {"cmyk.tif", "-colorspace CMYK -compress none", kImportResultUnsupportedColour, u"the CMYK colour model"},
        {"cmyklzw.tif", "-colorspace CMYK -compress LZW", kImportResultUnsupportedColour, u"the CMYK colour model"},
        {"lab.tif", "-colorspace Lab -compress none", kImportResultUnsupportedColour, u"the Lab colour model"},
    };
    for (const Case& c : cases) {
        IngestHost::TakePendingImportFailure();
        EXPECT_EQ(Decode(Convert(c.name, c.options)).result, c.result) << c.name;
        const IngestHost::ImportFailureDetail told = IngestHost::TakePendingImportFailure();
        EXPECT_EQ(told.what, c.what) << c.name;
        EXPECT_FALSE(told.taken.empty()) << c.name;
    }
}

// A hand-built little-endian TIFF: 8-bit samples, one strip per `rows`
// rows, entries given as (tag, type, count, value) with arrays placed
// after the pixels.
struct Tiff {
    struct Field {
        uint16_t tag, type;
        std::vector<uint32_t> values;
    };
    std::vector<Field> fields;
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> Build(bool stripOffsetsFromPixels = true) const
    {
        std::vector<uint8_t> b(8 + pixels.size(), 0);
        b[0] = 'I', b[1] = 'I', b[2] = 42;
        std::copy(pixels.begin(), pixels.end(), b.begin() + 8);
        auto put16 = [&](uint16_t v) { b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)}); };
        auto put32 = [&](uint32_t v) {
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)});
        };
        (void)stripOffsetsFromPixels;
        if (b.size() & 1)
            b.push_back(0);
        // Arrays first, then the directory.
        std::vector<uint32_t> where(fields.size(), 0);
        for (size_t i = 0; i < fields.size(); ++i) {
            const size_t size = fields[i].type == 3 ? 2 : 4;
            if (fields[i].values.size() * size > 4) {
                where[i] = uint32_t(b.size());
                for (uint32_t v : fields[i].values)
                    size == 2 ? put16(uint16_t(v)) : put32(v);
            }
        }
        const uint32_t ifd = uint32_t(b.size());
        b[4] = uint8_t(ifd), b[5] = uint8_t(ifd >> 8), b[6] = uint8_t(ifd >> 16), b[7] = uint8_t(ifd >> 24);
        put16(uint16_t(fields.size()));
        for (size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            put16(f.tag);
            put16(f.type);
            put32(uint32_t(f.values.size()));
            const size_t size = f.type == 3 ? 2 : 4;
            if (f.values.size() * size > 4) {
                put32(where[i]);
            } else {
                std::vector<uint8_t> v(4, 0);
                for (size_t k = 0; k < f.values.size(); ++k)
                    for (size_t j = 0; j < size; ++j)
                        v[k * size + j] = uint8_t(f.values[k] >> (8 * j));
                b.insert(b.end(), v.begin(), v.end());
            }
        }
        put32(0);
        return b;
    }
};

// A 4 x 3 greyscale image, one strip at offset 8.
Tiff Grey()
{
    Tiff t;
    for (int i = 0; i < 12; ++i)
        t.pixels.push_back(uint8_t(i * 20));
    t.fields = {{256, 3, {4}}, {257, 3, {3}}, {258, 3, {8}}, {259, 3, {1}}, {262, 3, {1}},
                {273, 4, {8}}, {277, 3, {1}}, {278, 4, {3}}, {279, 4, {12}}};
    return t;
}

Tiff::Field* FieldOf(Tiff& t, uint16_t tag)
{
    for (auto& f : t.fields)
        if (f.tag == tag)
            return &f;
    return nullptr;
}

TEST_F(TiffInTest, HandBuiltFiles)
{
    const std::string path = mDir.File("hand.tif");
    auto decode = [&](const Tiff& t) {
        WriteBytes(path, t.Build());
        return Decode(path);
    };
    auto greyAt = [](const Image& img, int i) { return img.rgba.empty() ? -1 : int(img.rgba[size_t(i) * 4]); };

    Image img = decode(Grey());
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(greyAt(img, 5), 100);

    // Without StripByteCounts the count comes from the file size.
    Tiff t = Grey();
    t.fields.erase(t.fields.end() - 1);
    img = decode(t);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(greyAt(img, 11), 220);

    // RowsPerStrip 2^32 - 1: one strip, no large allocation.
    t = Grey();
    FieldOf(t, 278)->values = {0xFFFFFFFF};
    img = decode(t);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(greyAt(img, 11), 220);

    // A colour map of 100,000 entries per colour: the first 256 are kept.
    t = Grey();
    FieldOf(t, 262)->values = {3};
    std::vector<uint32_t> map(300000, 0);
    for (uint32_t i = 0; i < 256; ++i)
        map[i] = 0xFF00 - i * 0x100, map[100000 + i] = i << 8, map[200000 + i] = 0x8000;
    t.fields.push_back({320, 3, map});
    img = decode(t);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(img.rgba[5 * 4 + 0], 0xFF - 100); // high bytes: every low byte is 0
    EXPECT_EQ(img.rgba[5 * 4 + 1], 100);
    EXPECT_EQ(img.rgba[5 * 4 + 2], 0x80);
    for (uint32_t i = 0; i < 256; ++i)
        map[i] = i * 0x101, map[100000 + i] = 0xFFFF - i * 0x101, map[200000 + i] = 0;
    t.fields.back().values = map;
    img = decode(t);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(img.rgba[5 * 4 + 0], 100); // low bytes
    EXPECT_EQ(img.rgba[5 * 4 + 1], 255 - 100);

    // 65536 strip offsets (and byte counts): kept in 32 bits, no overrun.
    t = Grey();
    std::vector<uint32_t> offsets(65536, 8), counts(65536, 4);
    FieldOf(t, 273)->values = offsets;
    FieldOf(t, 279)->values = counts;
    FieldOf(t, 278)->values = {1};
    img = decode(t);
    ASSERT_EQ(img.result, 0);
    EXPECT_EQ(greyAt(img, 4), 0); // every row is the first strip
    // A count whose values would reach past the end of the file: 33.
    t = Grey();
    FieldOf(t, 273)->values = {8, 8};
    FieldOf(t, 279)->values = {4, 4};
    std::vector<uint8_t> b = t.Build();
    // Point StripOffsets' value array far past the end of the file.
    for (size_t at = 8; at + 12 <= b.size(); ++at)
        if (b[at] == 0x11 && b[at + 1] == 0x01 && b[at + 2] == 4 && b[at + 4] == 2) {
            b[at + 4] = 0xFF, b[at + 5] = 0xFF, b[at + 6] = 0x0F;
            break;
        }
    WriteBytes(path, b);
    EXPECT_EQ(Decode(path).result, 33); // a failed read, before anything is allocated
    const std::vector<std::pair<std::pair<uint16_t, uint32_t>, int32_t>> refused = {
        {{258, 16}, 35}, {{262, 5}, 36}, {{262, 6}, 36}, {{284, 2}, 30}, {{259, 7}, 30}, {{317, 3}, 30}};
    for (const auto& [field, result] : refused) {
        t = Grey();
        if (Tiff::Field* f = FieldOf(t, field.first))
            f->values = {field.second};
        else
            t.fields.push_back({field.first, 3, {field.second}});
        EXPECT_EQ(decode(t).result, result) << field.first;
    }
    // A header claiming more rows than the file can hold, plain or at the
    // best ratio of its coding, is a damaged file: 2 before any frame is made.
    for (const uint32_t compression : {1u, 32773u, 5u}) {
        t = Grey();
        FieldOf(t, 256)->values = {32767};
        FieldOf(t, 257)->values = {32767};
        FieldOf(t, 259)->values = {compression};
        EXPECT_EQ(decode(t).result, 2) << compression;
    }
    // Wider than 32767 pixels: the 32-bit width decodes (32768, the host's
    // largest frame), or fails cleanly at frame creation (40000: 5).
    for (const uint32_t width : {32768u, 40000u}) {
        t = Grey();
        t.pixels.assign(size_t(width) * 3, 0);
        t.pixels[width - 1] = 77;
        FieldOf(t, 256)->values = {width};
        FieldOf(t, 256)->type = 4;
        FieldOf(t, 279)->values = {width * 3};
        img = decode(t);
        EXPECT_EQ(+img.info.width, int32_t(width));
        if (width == 32768) {
            ASSERT_EQ(img.result, 0);
            ASSERT_EQ(img.width, 32768);
            EXPECT_EQ(greyAt(img, 32767), 77);
        } else {
            EXPECT_EQ(img.result, 5);
        }
    }

    // 1-bit images with three samples per pixel: 35.
    t = Grey();
    FieldOf(t, 258)->values = {1, 1, 1};
    FieldOf(t, 277)->values = {3};
    EXPECT_EQ(decode(t).result, 35);
}

TEST_F(TiffInTest, SelectorsAndInfoText)
{
    EXPECT_EQ(mModule->GetImporterCode(), IMPORT_FOURCC('T', 'I', 'F', 'F'));
    ImportFormatRecord rec{};
    ASSERT_EQ(mModule->CallEntry(kImportSelGetFormat, nullptr, &rec), 0);
    EXPECT_EQ(+rec.fileType, IMPORT_FOURCC('T', 'I', 'F', 'F'));
    EXPECT_EQ(+rec.flags, 0x6010u);
    EXPECT_STREQ(rec.name, "TIFF image file");
    EXPECT_STREQ(rec.shortName, "TIFF");
    EXPECT_EQ(std::memcmp(rec.extensions, "tif\0tiff\0\0", 10), 0);
    ImportPixelFormatBuffer pf{};
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, nullptr, &pf), 0);
    EXPECT_EQ(+pf.at0.pixelFormat, kImportPixelFormat_BGRA);
    EXPECT_EQ(mModule->CallEntry(kImportSelGetPixelFormat, reinterpret_cast<void*>(1), &pf), 301);

    const std::string path = Convert("info.tif", "-endian LSB -compress LZW");
    ImporterFile f(mModule);
    ASSERT_EQ(f.Open(path), 0);
    ASSERT_EQ(f.Info(), 0);
    EXPECT_EQ(+f.info.reserved54, 1);
    char text[256] = {};
    ImportInfoTextRecord it{};
    it.privateData = f.access.privateData;
    it.text = text;
    ASSERT_EQ(f.Call(kImportSelGetInfoText, nullptr, &it), 0);
    EXPECT_STREQ(text, "Compression = LZW\nByte Ordering = Intel\n");
    ImportFrameSizeRecord fs{};
    fs.privateData = f.access.privateData;
    ASSERT_EQ(f.Call(kImportSelGetFrameSize, &fs, nullptr), 0);
    const int32_t width = fs.width, height = fs.height; // packed fields, by value
    EXPECT_EQ(width, 7);
    EXPECT_EQ(height, 17);
    // A second open keeps the description.
    void* priv = f.access.privateData;
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), priv), 0);
    EXPECT_EQ(f.SlotValue(), -1);
    EXPECT_EQ(f.Call(kImportSelCloseFile, f.Slot(), priv), 0);
    ASSERT_EQ(f.Open(path), 0);
    EXPECT_EQ(+f.access.privateData, priv);
    ImportGetFrameRequest req{};
    EXPECT_EQ(f.Call(kImportSelGetFrame, f.Slot(), &req), 5); // no private data
}

} // namespace
