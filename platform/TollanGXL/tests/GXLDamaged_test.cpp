// Damaged and unsupported files, built byte by byte: each answers its code
// and leaves no handle behind.
#include "GXLTestSupport.h"

#include <cstring>

using namespace gxltest;

namespace {

// Keeps the low 16 bits of v and writes the high byte first, the byte order of the format; the
// casts drop whatever lies above. 1005, which is 0x03ED, becomes the bytes 03 ED.
void Put16(std::string& s, uint32_t v)
{
    s += char(v >> 8);
    s += char(v);
}
void Put32(std::string& s, uint32_t v)
{
    Put16(s, v >> 16);
    Put16(s, v & 0xFFFF);
}
// Overwrites four bytes in place, so the string keeps its length and the offsets in Built stay
// right. At least four bytes must follow at; with a shorter tail, replace would lengthen the
// string.
void Patch32(std::string& s, size_t at, uint32_t v)
{
    std::string b;
    Put32(b, v);
    s.replace(at, 4, b);
}

// Recurses once per level, each outer level wrapping the next as its single item. An outer level
// adds 30 bytes and the innermost takes 34, so Descriptor(10) is 9 x 30 + 34 = 304 bytes and
// Descriptor(100) is 3004. A depth below 1 gives the innermost form too.
std::string Descriptor(int depth)
{
    // class name "", class ID 'null', one item: 'Objc' nested, or a long.
    std::string d;
    Put32(d, 1);
    Put16(d, 0);
    Put32(d, 0);
    d += "null";
    Put32(d, 1);
    Put32(d, 0);
    d += "item";
    if (depth > 1) {
        d += "Objc";
        d += Descriptor(depth - 1);
    } else {
        d += "long";
        Put32(d, 5);
    }
    return d;
}

// Offsets of the sections of a built file, for cutting.
struct Built {
    std::string bytes;
    // colourMode, resources and layerInfo point at the length field of their section, records at
    // the first layer record, channelData and merged at the compression word that opens the
    // samples. For the default Spec they are 26, 30, 62, 72, 212 and 280, in a file of 354 bytes.
    size_t colourMode, resources, layerInfo, records, channelData, merged;
    size_t layerCountAt, firstChannelAt;
};

// The defaults describe a readable 6 x 4 RGB file, so a test sets just the fields it is about.
// Build writes the values unchecked, which lets a header claim a depth of 7 or no channels.
struct Spec {
    uint32_t width = 6, height = 4;
    uint32_t channels = 3;
    uint32_t depth = 8;
    uint32_t mode = 3;
    uint16_t version = 1;
    int layers = 2;
    bool rle = false;
    std::string layerBlocks;
    std::string mergedFill; // one byte per channel; empty: 0x7f everywhere
    double aspect = 0;      // pixel aspect ratio resource when not 0
};

Built Build(const Spec& s)
{
    // The sections are appended in file order and o.size() is noted before each, so the offsets
    // hold for the finished string. A section with a length ahead of it is first assembled in a
    // string of its own, because that length must be known before the contents are appended.
    Built b;
    std::string& o = b.bytes;
    o += "8BPS";
    Put16(o, s.version);
    o += std::string(6, '\0');
    Put16(o, s.channels);
    Put32(o, s.height);
    Put32(o, s.width);
    Put16(o, s.depth);
    Put16(o, s.mode);
    b.colourMode = o.size();
    if (s.mode == 2) {
        // Entry i is (i, 255 - i, 7).
        Put32(o, 768);
        for (int ch = 0; ch < 3; ++ch)
            for (int i = 0; i < 256; ++i)
                o += char(ch == 0 ? i : ch == 1 ? 255 - i : 7);
    } else {
        Put32(o, 0);
    }
    b.resources = o.size();
    std::string res = "8BIM";
    Put16(res, 1005);
    Put16(res, 0);
    Put32(res, 16);
    res += std::string(16, '\1');
    if (s.aspect != 0) {
        res += "8BIM";
        Put16(res, 1064);
        Put16(res, 0);
        Put32(res, 12);
        Put32(res, 2);
        uint64_t bits;
        // Takes the bit pattern of the double, which then goes out high word first: 2.0 is
        // 0x4000000000000000, so the file gets 40 and seven zero bytes.
        std::memcpy(&bits, &s.aspect, 8);
        Put32(res, uint32_t(bits >> 32));
        Put32(res, uint32_t(bits));
    }
    Put32(o, uint32_t(res.size()));
    o += res;
    b.layerInfo = o.size();
    uint32_t w = 3, h = 2;
    std::string recs, data;
    for (int i = 0; i < s.layers; ++i) {
        Put32(recs, 0);
        Put32(recs, uint32_t(i));
        Put32(recs, h);
        Put32(recs, uint32_t(i) + w);
        Put16(recs, 4);
        // The ids run from -1, the transparency, stored as 0xFFFF, to 2, the blue. The length
        // counts the compression word and must match what the data loop writes: raw 2 + 3 x 2 = 8
        // bytes, packed 2 + 4 for two row counts + 4 for two runs = 10.
        for (int c = -1; c < 3; ++c) {
            Put16(recs, uint16_t(int16_t(c)));
            Put32(recs, s.rle ? 2 + 2 * h + 2 * h : 2 + w * h);
        }
        recs += "8BIMnorm";
        recs += char(255);
        recs += std::string(3, '\0');
        std::string extra;
        Put32(extra, 0);
        Put32(extra, 0);
        // The name is a length byte and three characters, four bytes together, the multiple the
        // format asks for. Taking i modulo 10 keeps the number to one digit, so no padding is
        // needed with more layers.
        extra += char(3);
        extra += "L" + std::to_string(i % 10) + "x";
        extra += s.layerBlocks;
        Put32(recs, uint32_t(extra.size()));
        recs += extra;
        // The samples follow in the order in which the ids were listed, so c = 0 is the
        // transparency. The values are 1, 41, 81 and 121, which tells the channels apart.
        for (int c = 0; c < 4; ++c) {
            if (s.rle) {
                Put16(data, 1);
                for (uint32_t y = 0; y < h; ++y)
                    Put16(data, 2);
                for (uint32_t y = 0; y < h; ++y) {
                    data += char(-2); // a run of three
                    data += char(40 * c + 1);
                }
            } else {
                Put16(data, 0);
                data += std::string(w * h, char(40 * c + 1));
            }
        }
    }
    std::string info;
    // The section length is not yet in o, so the count lies behind two length words, hence 8.
    // records and channelData are computed after that length is appended and add 4 for the inner
    // one alone.
    b.layerCountAt = o.size() + 8;
    Put16(info, uint16_t(s.layers));
    info += recs;
    size_t channelDataInInfo = info.size();
    info += data;
    if (info.size() % 2)
        info += '\0';
    std::string lm;
    Put32(lm, uint32_t(info.size()));
    lm += info;
    Put32(lm, 0);
    Put32(o, uint32_t(lm.size()));
    b.records = o.size() + 4 + 2;
    b.channelData = o.size() + 4 + channelDataInInfo;
    b.firstChannelAt = b.channelData + 2;
    o += lm;
    b.merged = o.size();
    Put16(o, 0);
    // One-bit rows are rounded up to whole bytes: 8 pixels take 1 byte, 9 take 2. A depth of 7
    // divides to 0 bytes per sample, so that file carries no merged samples.
    uint32_t rowBytes = s.depth == 1 ? (s.width + 7) / 8 : s.width * (s.depth / 8);
    for (uint32_t c = 0; c < std::min<uint32_t>(s.channels, 56); ++c)
        o += std::string(size_t(rowBytes) * s.height, c < s.mergedFill.size() ? s.mergedFill[c] : '\x7f');
    return b;
}

class Damaged : public GXLTest {
protected:
    GXLErr OpenBytes(const std::string& bytes, GXLImage* out)
    {
        std::string path = dir + "/f" + std::to_string(counter++) + ".psd";
        WriteBytes(path, bytes);
        GXLErr e = GXL_OK;
        *out = Open(path, &e);
        return e;
    }
    // Opens and decodes every layer and the composite; the first failing code.
    GXLErr OpenAndDecode(const std::string& bytes)
    {
        // A failed open must give a null image, so nothing is left to release. After that the
        // layer, its pixels and the image are released on the failing path as well, because the
        // damage test counts live handles right after this returns.
        GXLImage image = nullptr;
        GXLErr e = OpenBytes(bytes, &image);
        if (e) {
            EXPECT_EQ(image, nullptr);
            return e;
        }
        int64_t n = 0;
        GXLGetImageLayerCount(image, &n);
        for (int64_t i = 0; i < n && !e; ++i) {
            GXLLayer layer = nullptr;
            GXLGetImageLayer(image, i, &layer);
            GXLPixels px = nullptr;
            e = GXLGetLayerComposite(layer, 0, &px);
            if (px)
                GXLRelease(px);
            GXLRelease(layer);
        }
        if (!e) {
            GXLPixels px = nullptr;
            e = GXLGetImageComposite(image, &px);
            if (px)
                GXLRelease(px);
        }
        GXLRelease(image);
        return e;
    }
    int counter = 0;
};

// The built file itself reads, in both channel codings, and its pixels are
// the bytes written.
TEST_F(Damaged, BuiltFilesRead)
{
    for (bool rle : {false, true}) {
        Spec s;
        s.rle = rle;
        // The block is its signature and key, the payload length and the payload: two words and a
        // descriptor, 8 + 304 = 312 bytes. Ten levels must be read, while the next test expects
        // 100 levels to be refused.
        s.layerBlocks = "8BIMlfx2";
        std::string fx;
        Put32(fx, 0);
        Put32(fx, 16);
        fx += Descriptor(10);
        Put32(s.layerBlocks, uint32_t(fx.size()));
        s.layerBlocks += fx;
        EXPECT_EQ(OpenAndDecode(Build(s).bytes), GXL_OK) << (rle ? "rle" : "raw");
    }
}

// Cuts at every section boundary and inside the data, lengths past the end,
// overrunning runs, too many records, bad header values and deep
// descriptors each answer their code.
TEST_F(Damaged, EachDamageAnswersItsCode)
{
    Spec base;
    Built b = Build(base);
    struct Case {
        std::string label;
        std::string bytes;
        GXLErr expect;
    };
    std::vector<Case> cases;
    // The offsets run from 0 to 287 in a file of 354 bytes. The last cut leaves the merged
    // compression word and 5 of its 72 sample bytes.
    for (size_t cut :
         {size_t(0), size_t(10), size_t(26), b.colourMode + 2, b.resources + 4, b.resources + 10, b.layerInfo,
          b.layerInfo + 6, b.records + 20, b.channelData, b.firstChannelAt + 3, b.merged, b.merged + 1, b.merged + 7})
        cases.push_back({"cut at " + std::to_string(cut), b.bytes.substr(0, cut), GXL_DAMAGED_FILE});
    {
        std::string s = b.bytes;
        Patch32(s, b.layerInfo, 0x7FFFFFF0u);
        cases.push_back({"section length past the end", s, GXL_DAMAGED_FILE});
    }
    {
        std::string s = b.bytes;
        s[b.layerCountAt] = char(0x03);
        s[b.layerCountAt + 1] = char(0xE8);
        cases.push_back({"1000 layer records", s, GXL_DAMAGED_FILE});
    }
    {
        Spec r = base;
        r.rle = true;
        Built rb = Build(r);
        // The first run of the first channel claims 128 literal bytes in a
        // row of 3.
        size_t at = rb.channelData + 2 + 2 * 2;
        rb.bytes[at] = char(127);
        cases.push_back({"run overruns its row", rb.bytes, GXL_DAMAGED_FILE});
    }
    // Changes a copy of base, so a case differs from the readable file by one header field and the
    // data Build sizes from it. Width 30001 comes with complete merged rows, which leaves the
    // header value as the reason to refuse.
    auto header = [&](auto change) {
        Spec s = base;
        change(s);
        return Build(s).bytes;
    };
    cases.push_back({"width 0", header([](Spec& s) { s.width = 0; }), GXL_DAMAGED_FILE});
    cases.push_back({"width 30001", header([](Spec& s) { s.width = 30001; }), GXL_DAMAGED_FILE});
    cases.push_back({"depth 7", header([](Spec& s) { s.depth = 7; }), GXL_DAMAGED_FILE});
    cases.push_back({"0 channels", header([](Spec& s) { s.channels = 0; }), GXL_DAMAGED_FILE});
    cases.push_back({"57 channels", header([](Spec& s) { s.channels = 57; }), GXL_DAMAGED_FILE});
    cases.push_back({"mode 5", header([](Spec& s) { s.mode = 5; }), GXL_UNSUPPORTED_FILE});
    cases.push_back({"version 2", header([](Spec& s) { s.version = 2; }), GXL_UNSUPPORTED_FILE});
    {
        Spec s = base;
        s.layerBlocks = "8BIMlfx2";
        std::string fx;
        Put32(fx, 0);
        Put32(fx, 16);
        fx += Descriptor(100);
        Put32(s.layerBlocks, uint32_t(fx.size()));
        s.layerBlocks += fx;
        cases.push_back({"descriptor nested 100 deep", Build(s).bytes, GXL_DAMAGED_FILE});
    }
    for (auto& c : cases) {
        EXPECT_EQ(OpenAndDecode(c.bytes), c.expect) << c.label;
        EXPECT_EQ(GXLTestLiveHandles(GXL_KIND_ANY), 0) << c.label;
    }
}

// Bitmap, indexed and Lab files convert to RGB by the documented formulas.
TEST_F(Damaged, BitmapAndLabConvertToRgb)
{
    struct Conv {
        const char* label;
        uint32_t mode, depth, channels;
        std::string fill;
        std::vector<int> rgb0, rgb1; // first and second pixel
    };
    // 0x7f is 01111111, and a 0 bit is white in a bitmap, so white comes first and black second.
    // Index 0x10 picks palette entry 16, (16, 239, 7). In Lab, 0x80 is neutral for a and b; 8a d1
    // c6 is about L 54, a 81, b 70. The fill that starts with a zero byte needs its length, since
    // a plain literal would end there.
    for (const Conv& c : {Conv{"bitmap", 0, 1, 1, "\x7f", {255, 255, 255}, {0, 0, 0}},
                          Conv{"indexed", 2, 8, 1, "\x10", {16, 239, 7}, {16, 239, 7}},
                          Conv{"lab white", 9, 8, 3, "\xff\x80\x80", {255, 255, 255}, {255, 255, 255}},
                          Conv{"lab black", 9, 8, 3, std::string("\0\x80\x80", 3), {0, 0, 0}, {0, 0, 0}},
                          Conv{"lab red", 9, 8, 3, std::string("\x8a\xd1\xc6", 3), {255, 0, 0}, {255, 0, 0}}}) {
        SCOPED_TRACE(c.label);
        Spec s;
        s.mode = c.mode;
        s.depth = c.depth;
        s.channels = c.channels;
        // Without layers the colours have to come from the merged samples. A width of 8 makes a
        // bitmap row exactly one byte.
        s.layers = 0;
        s.width = 8;
        s.mergedFill = c.fill;
        GXLImage image = nullptr;
        ASSERT_EQ(OpenBytes(Build(s).bytes, &image), GXL_OK);
        GXLPixels px = nullptr;
        ASSERT_EQ(GXLGetImageComposite(image, &px), GXL_OK);
        std::string rgba = Rgba8(px);
        for (int k = 0; k < 3; ++k) {
            // Lab bytes are coarse: a step of a or b moves sRGB by about 2.
            EXPECT_NEAR(uint8_t(rgba[size_t(k)]), c.rgb0[size_t(k)], 3) << k;
            EXPECT_NEAR(uint8_t(rgba[size_t(4 + k)]), c.rgb1[size_t(k)], 3) << k;
        }
        GXLRelease(px);
        GXLRelease(image);
    }
}

// The pixel aspect ratio reaches the composite's "pixelScaleFactor".
TEST_F(Damaged, PixelAspectRatio)
{
    for (double aspect : {0.0, 2.0}) {
        Spec s;
        s.aspect = aspect;
        GXLImage image = nullptr;
        ASSERT_EQ(OpenBytes(Build(s).bytes, &image), GXL_OK);
        GXLPixels px = nullptr;
        ASSERT_EQ(GXLGetImageComposite(image, &px), GXL_OK);
        GXLDict attrs = nullptr;
        ASSERT_EQ(GXLGetPixelsAttributes(px, &attrs), GXL_OK);
        double v = 0;
        EXPECT_EQ(GXLGetDictReal(attrs, "pixelScaleFactor", &v), aspect ? GXL_OK : GXL_KEY_MISSING);
        if (aspect != 0) {
            EXPECT_EQ(v, aspect);
        }
        GXLRelease(attrs);
        GXLRelease(px);
        GXLRelease(image);
    }
}

// A version-2 file is not supported; a missing file answers its code.
TEST_F(Damaged, SupportAndMissingFiles)
{
    Spec v2;
    v2.version = 2;
    std::string path = dir + "/large.psd";
    WriteBytes(path, Build(v2).bytes);
    GXLString s = Str(path);
    // 9 is neither answer, so a call that leaves ok untouched fails the check. An unsupported file
    // still answers GXL_OK, with the verdict in ok.
    uint8_t ok = 9;
    ASSERT_EQ(GXLImageIsSupported(s, &ok), GXL_OK);
    EXPECT_EQ(ok, 0);
    GXLRelease(s);
    std::string good = dir + "/good.psd";
    WriteBytes(good, Build(Spec{}).bytes);
    s = Str(good);
    ASSERT_EQ(GXLImageIsSupported(s, &ok), GXL_OK);
    EXPECT_EQ(ok, 1);
    GXLRelease(s);
    GXLErr e = GXL_OK;
    GXLImage image = Open(dir + "/missing.psd", &e);
    EXPECT_EQ(e, GXL_FILE_NOT_FOUND);
    EXPECT_EQ(image, nullptr);
}

} // namespace
