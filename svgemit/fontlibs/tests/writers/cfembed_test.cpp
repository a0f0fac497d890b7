// Embedding and subsetting: subsets of the reader fixtures read back by
// fontTools, accepted by ots-sanitize as they are written, rendered
// by FreeType against the source, and the subset specification's errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "fontlibs/cfembed.h"
#include "fontlibs/svgwrite.h"
#include "glyph_recorder.h"
#include "writer_support.h"

#ifdef FONTLIBS_HAVE_FREETYPE
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

using namespace fontlibs_wtest;
using fontlibs_test::Fixture;
using fontlibs_test::ReadFile;
using fontlibs_test::RunCommand;
using fontlibs_test::TempDir;
using fontlibs_test::WriteFile;

namespace {

struct Request {
    std::vector<SubsetGlyph> glyphs;
    std::vector<SubsetKernPair> kerns;
    std::vector<const char*> names; // null-terminated when used
    uint16_t flags = 0;
    int32_t reserved = 0;

    Request& G(uint16_t glyph, uint32_t code)
    {
        glyphs.push_back(SubsetGlyph{0, glyph, code});
        return *this;
    }
    Request& K(uint16_t a, uint16_t b, int16_t v)
    {
        kerns.push_back(SubsetKernPair{a, b, v});
        return *this;
    }
    SubsetSpec Spec()
    {
        SubsetSpec s{};
        s.flags = flags;
        s.reserved = reserved;
        s.glyph_count = (int32_t)glyphs.size();
        s.glyphs = glyphs.data();
        s.glyph_names = names.empty() ? nullptr : names.data();
        s.kern_count = (int32_t)kerns.size();
        s.kern_pairs = kerns.data();
        return s;
    }
};

struct Embedder {
    TestMemory mem;
    TestStreams streams;
    cfembedCtx e = nullptr;
    std::vector<std::pair<int, std::string>> mapped; // hook calls

    explicit Embedder(const Bytes& source)
    {
        streams.Set(CFEMBED_SRC_STREAM_ID, source);
        e = cfembed_new(&mem.cb, &streams.cb, CFEMBED_VERSION, FONTLIB_CHECK_ARGS);
    }
    ~Embedder() { cfembed_free(e); }
    int Subset(Request& r, bool hook = false)
    {
        SubsetSpec s = r.Spec();
        CfembedGlyphMapHook h{this, [](CfembedGlyphMapHook* h, unsigned short index, GlyphInfo* info) {
                                  static_cast<Embedder*>(h->ctx)->mapped.emplace_back(
                                      index, info->name.text ? info->name.text : "cid" + std::to_string(info->cid));
                              }};
        streams.Data(CFEMBED_DST_STREAM_ID).clear();
        return cfembed_make_subset(e, &s, hook ? &h : nullptr);
    }
    std::string Save(const std::string& dir, const std::string& name = "subset.otf")
    {
        std::string path = dir + "/" + name;
        WriteFile(path, streams.Data(CFEMBED_DST_STREAM_ID));
        return path;
    }
};

// Runs ots-sanitize on the subset as written. Returns what failed, or ""
// when the font passed; `checked` then names the font.
std::string SanitizeFailure(const std::string& subset, std::string* checked = nullptr)
{
    std::string log;
    if (RunCommand("ots-sanitize " + Shell(subset) + " " + Shell(subset + ".ots") + " 2>&1", &log) != 0)
        return "ots-sanitize: " + log;
    if (checked)
        *checked = subset;
    return "";
}

// A bare CFF font of `count` glyphs after .notdef ("g1" ...), each a small
// box, made by the library's own writer.
Bytes ManyGlyphCff(int count)
{
    CffBuilder b;
    b.Add(".notdef", -1, 500);
    for (int i = 1; i <= count; ++i)
        b.Add("g" + std::to_string(i), -1, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 100, 100); });
    EXPECT_EQ(b.Finish(), 0);
    return b.Output();
}

#ifdef FONTLIBS_HAVE_FREETYPE
struct Bitmap {
    int w = 0, h = 0, left = 0, top = 0;
    long advance = 0;
    std::vector<uint8_t> px;
};

bool Render(FT_Library lib, const std::string& path, uint32_t code, Bitmap* out)
{
    FT_Face face;
    if (FT_New_Face(lib, path.c_str(), 0, &face))
        return false;
    FT_Set_Pixel_Sizes(face, 0, 120);
    bool ok = FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) == 0 &&
              FT_Get_Char_Index(face, code) != 0;
    if (ok) {
        FT_Bitmap& b = face->glyph->bitmap;
        out->w = (int)b.width;
        out->h = (int)b.rows;
        out->left = face->glyph->bitmap_left;
        out->top = face->glyph->bitmap_top;
        out->advance = face->glyph->advance.x;
        out->px.clear();
        for (int y = 0; y < out->h; ++y)
            out->px.insert(out->px.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + out->w);
    }
    FT_Done_Face(face);
    return ok;
}

// Unhinted renderings of every requested code in the subset
// against the source: exact, or within `tolerance` (mean coverage
// difference over the glyph box, 0..1) for converted outlines.
void ExpectSameRenderings(const std::string& source, const std::string& subset, const std::vector<uint32_t>& codes,
                          double tolerance)
{
    FT_Library lib;
    ASSERT_EQ(FT_Init_FreeType(&lib), 0);
    for (uint32_t code : codes) {
        Bitmap a, b;
        ASSERT_TRUE(Render(lib, source, code, &a)) << std::hex << code;
        ASSERT_TRUE(Render(lib, subset, code, &b)) << std::hex << code;
        if (tolerance == 0) {
            EXPECT_EQ(a.w, b.w) << std::hex << code;
            EXPECT_EQ(a.h, b.h) << std::hex << code;
            EXPECT_EQ(a.left, b.left) << std::hex << code;
            EXPECT_EQ(a.top, b.top) << std::hex << code;
            EXPECT_TRUE(a.px == b.px) << "pixels differ for code " << std::hex << code;
            continue;
        }
        // Bitmap boxes follow the control points, which the cubic
        // conversion moves, so only the coverage is compared, on the union
        // of both boxes.
        int x0 = std::min(a.left, b.left), x1 = std::max(a.left + a.w, b.left + b.w);
        int y0 = std::min(a.top - a.h, b.top - b.h), y1 = std::max(a.top, b.top);
        auto at = [](const Bitmap& m, int x, int y) -> int {
            int cx = x - m.left, cy = m.top - 1 - y;
            if (cx < 0 || cy < 0 || cx >= m.w || cy >= m.h)
                return 0;
            return m.px[size_t(cy) * size_t(m.w) + size_t(cx)];
        };
        double diff = 0;
        long n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++n)
                diff += std::abs(at(a, x, y) - at(b, x, y)) / 255.0;
        EXPECT_LE(n ? diff / (double)n : 0, tolerance) << "code " << std::hex << code;
    }
    FT_Done_FreeType(lib);
}
#endif

const char* kCffFixture = "fixture-cff.otf";

// A subset of the OpenType CFF fixture holds exactly the requested glyphs
// plus .notdef, maps every requested code, and carries the requested pairs
// (coverage format 1 for two consecutive first glyphs).
TEST(CfEmbed, CffSubsetReadByFontTools)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    ASSERT_NE(em.e, nullptr);
    Request r;
    r.G(1, 0x41).G(3, 0x43).G(6, 0xC1).G(1, 0x61);
    r.K(1, 3, -50).K(3, 1, 20).K(1, 3, -40);
    ASSERT_EQ(em.Subset(r, true), 0);
    std::string path = em.Save(TempDir());
    Dump d = RunDump("otf_dump.py", path);
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(SanitizeFailure(path), "");
    EXPECT_EQ(d["glyphOrder"], ".notdef A C Aacute");
    EXPECT_EQ(d["cmap"], "41:A 43:C 61:A C1:Aacute");
    EXPECT_EQ(d["cmapTables"], "0/3/4");
    EXPECT_EQ(d["pairs"], "A,C,-40 C,A,20");
    EXPECT_EQ(d["coverageFormat"], "1");
    EXPECT_EQ(d["valueFormat"], "4 0");
    EXPECT_EQ(d["feature"], "kern");
    EXPECT_EQ(d["script"], "DFLT");
    EXPECT_EQ(d["directory"], "CFF  GPOS OS/2 cmap head hhea hmtx maxp name post");
    EXPECT_EQ(d["fileOrder"], "cmap CFF  GPOS head hhea hmtx maxp OS/2 post name");
    ASSERT_EQ(em.mapped.size(), 4u);
    for (size_t i = 0; i < em.mapped.size(); ++i)
        EXPECT_EQ(em.mapped[i].first, (int)i);
}

// The subset passes ots-sanitize and renders exactly like the
// source under FreeType without hinting.
TEST(CfEmbed, CffSubsetSanitizesAndRendersLikeTheSource)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    Request r;
    r.G(1, 0x41).G(2, 0x42).G(3, 0x43).G(4, 0x44).G(6, 0xC1);
    r.K(1, 2, -30);
    ASSERT_EQ(em.Subset(r), 0);
    std::string full;
    ASSERT_EQ(SanitizeFailure(em.Save(TempDir()), &full), "");
#ifdef FONTLIBS_HAVE_FREETYPE
    ExpectSameRenderings(Fixture(kCffFixture), full, {0x41, 0x42, 0x43, 0x44, 0xC1}, 0);
#endif
}

// Without kerning the font has two tables: 'CFF ' first in the directory,
// 'cmap' first in the file. Runs of codes and glyphs become segments.
TEST(CfEmbed, CmapSegmentsAndFormat12)
{
    {
        Embedder em(ReadFile(Fixture(kCffFixture)));
        Request r;
        r.G(1, 0x41).G(2, 0x42).G(4, 0x43).G(3, 0x50);
        ASSERT_EQ(em.Subset(r), 0);
        std::string path = em.Save(TempDir());
        Dump d = RunDump("otf_dump.py", path);
        EXPECT_EQ(SanitizeFailure(path), "");
        EXPECT_EQ(d["directory"], "CFF  OS/2 cmap head hhea hmtx maxp name post");
        EXPECT_EQ(d["fileOrder"], "cmap CFF  head hhea hmtx maxp OS/2 post name");
        EXPECT_EQ(d["cmap"], "41:A 42:B 43:D 50:C");
        EXPECT_EQ(d["segCount"], "4"); // 41-42, 43, 50 and the closing segment
    }
    {
        Embedder em(ReadFile(Fixture(kCffFixture)));
        Request r;
        r.G(1, 0x1F600);
        ASSERT_EQ(em.Subset(r), 0);
        std::string path = em.Save(TempDir());
        Dump d = RunDump("otf_dump.py", path);
        EXPECT_EQ(SanitizeFailure(path), "");
        EXPECT_EQ(d["cmapTables"], "0/4/12");
        EXPECT_EQ(d["cmap"], "1F600:A");
    }
}

// Four consecutive first glyphs take coverage format 2 (8 bytes of glyphs
// are not fewer than 6 of one range).
TEST(CfEmbed, CoverageFormatFollowsTheSizeRule)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    Request r;
    r.G(1, 0x41).G(2, 0x42).G(3, 0x43).G(4, 0x44);
    r.K(1, 2, -10).K(2, 3, -20).K(3, 4, -30).K(4, 1, 40);
    ASSERT_EQ(em.Subset(r), 0);
    std::string path = em.Save(TempDir());
    Dump d = RunDump("otf_dump.py", path);
    EXPECT_EQ(SanitizeFailure(path), "");
    EXPECT_EQ(d["coverageFormat"], "2");
    EXPECT_EQ(d["pairs"], "A,B,-10 B,C,-20 C,D,-30 D,A,40");
}

// Subset specifications and sources that are refused, with their codes.
TEST(CfEmbed, RefusedRequestsReportTheirCode)
{
    Bytes cff = ReadFile(Fixture(kCffFixture));
    Bytes ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 0};
    Bytes junk(64, 0x55);
    struct Case {
        const char* what;
        const Bytes* source;
        std::function<void(Request&)> build;
        int code;
    };
    const std::vector<Case> cases = {
        {"reserved set", &cff, [](Request& r) { r.G(1, 0x41).reserved = 1; }, cfembedErrUnimplemented},
        {"no glyphs", &cff, [](Request&) {}, cfembedErrBadSubset},
        {"language group and SVG mode", &cff,
         [](Request& r) { r.G(1, 0x41).flags = SubsetLanguageGroup1 | SubsetSvgMode; }, cfembedErrBadSubset},
        {"names without .notdef", &cff,
         [](Request& r) {
             r.names = {"A", "B", nullptr};
             r.G(0, 0x41);
         },
         cfembedErrBadSubset},
        {"name index past the list", &cff,
         [](Request& r) {
             r.names = {".notdef", "A", nullptr};
             r.G(5, 0x41);
         },
         cfembedErrBadSubset},
        {"one code for two glyphs", &cff, [](Request& r) { r.G(1, 0x41).G(2, 0x41); }, cfembedErrBadSubset},
        {"kerning a glyph not in the subset", &cff, [](Request& r) { r.G(1, 0x41).K(1, 2, -5); }, cfembedErrBadSubset},
        {"glyph not in the font", &cff, [](Request& r) { r.G(40, 0x41); }, cfembedErrNoGlyph},
        {"collection", &ttc, [](Request& r) { r.G(1, 0x41); }, cfembedErrTTCNotSupported},
        {"unknown data", &junk, [](Request& r) { r.G(1, 0x41); }, cfembedErrUnknownFontType},
    };
    for (const Case& c : cases) {
        Embedder em(*c.source);
        Request r;
        c.build(r);
        EXPECT_EQ(em.Subset(r), c.code) << c.what;
        if (c.code == cfembedErrUnimplemented) {
            EXPECT_FALSE(em.streams.Get(CFEMBED_SRC_STREAM_ID)->open) << "no stream opened";
        }
    }
}

// Glyph names select glyphs by name; .notdef comes from the list.
TEST(CfEmbed, GlyphNamesSelectByName)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    Request r;
    r.names = {"D", "B", "x", "y", "z", ".notdef", nullptr};
    r.G(0, 0x44).G(1, 0x42);
    ASSERT_EQ(em.Subset(r), 0);
    std::string path = em.Save(TempDir());
    Dump d = RunDump("otf_dump.py", path);
    EXPECT_EQ(SanitizeFailure(path), "");
    EXPECT_EQ(d["glyphOrder"], ".notdef B D");
    EXPECT_EQ(d["cmap"], "42:B 44:D");
}

// Failing client streams end the call with cfembed's codes.
TEST(CfEmbed, StreamFailuresReportTheirCode)
{
    struct Case {
        TestStreams::Op op;
        int id;
        int code;
    };
    for (const Case& c : std::vector<Case>{{TestStreams::Open, CFEMBED_SRC_STREAM_ID, cfembedErrSrcStream},
                                           {TestStreams::Read, CFEMBED_SRC_STREAM_ID, cfembedErrSrcStream},
                                           {TestStreams::Open, CFEMBED_DST_STREAM_ID, cfembedErrDstStream},
                                           {TestStreams::Write, CFEMBED_DST_STREAM_ID, cfembedErrSfntWrite},
                                           {TestStreams::Open, CFEMBED_TMP12_STREAM_ID, cfembedErrCffwriteInit},
                                           {TestStreams::Close, CFEMBED_DST_STREAM_ID, cfembedErrDstStream}}) {
        Embedder em(ReadFile(Fixture(kCffFixture)));
        em.streams.failOp = c.op;
        em.streams.failId = c.id;
        Request r;
        r.G(1, 0x41).K(1, 1, -5);
        EXPECT_EQ(em.Subset(r), c.code) << "op " << c.op << " id " << c.id;
    }
}

// The same context makes several subsets in turn.
TEST(CfEmbed, ContextServesSeveralSubsets)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    Request a, b;
    a.G(1, 0x41);
    b.G(2, 0x42).G(3, 0x43);
    ASSERT_EQ(em.Subset(a), 0);
    ASSERT_EQ(em.Subset(b), 0);
    std::string path = em.Save(TempDir());
    Dump d = RunDump("otf_dump.py", path);
    EXPECT_EQ(SanitizeFailure(path), "");
    EXPECT_EQ(d["glyphOrder"], ".notdef B C");
}

// SVG mode: the subset as an SVG font, well-formed for xmllint, with a
// missing-glyph for .notdef and the requested Unicode values.
TEST(CfEmbed, SvgModeWritesAWellFormedSvgFont)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    cfembed_set_option(em.e, SvgNewlineCRLF | SvgStandalone);
    cfembed_set_svg_year(em.e, 2024);
    Request r;
    r.flags = SubsetSvgMode;
    r.G(1, 0x41).G(6, 0xC1);
    ASSERT_EQ(em.Subset(r), 0);
    std::string svg = em.streams.Text(SVWRITE_DST_STREAM_ID);
    EXPECT_NE(svg.find("<missing-glyph horiz-adv-x="), std::string::npos) << svg;
    EXPECT_NE(svg.find("<glyph unicode=\"A\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("<glyph unicode=\"&#xC1;\""), std::string::npos) << svg;
    EXPECT_NE(svg.find("Copyright (c) 2024"), std::string::npos);
    std::string path = TempDir() + "/font.svg";
    WriteFile(path, Bytes(svg.begin(), svg.end()));
    std::string log;
    EXPECT_EQ(RunCommand("xmllint --noout " + Shell(path) + " 2>&1", &log), 0) << log;
}

// U+FFFF is the closing segment's code: a glyph requested with it keeps its
// place in the font but gets no cmap mapping, and the cmap stays valid.
TEST(CfEmbed, CodeFFFFIsLeftOutOfTheCmap)
{
    Embedder em(ReadFile(Fixture(kCffFixture)));
    Request r;
    r.G(1, 0x41).G(2, 0xFFFF).G(3, 0xFFFE);
    ASSERT_EQ(em.Subset(r), 0);
    std::string path = em.Save(TempDir());
    Dump d = RunDump("otf_dump.py", path);
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["glyphOrder"], ".notdef A B C");
    EXPECT_EQ(d["cmap"], "41:A FFFE:C");
    EXPECT_EQ(d["segCount"], "3");
    EXPECT_EQ(SanitizeFailure(path), "");
}

// A format 4 cmap or a GPOS subtable whose 16-bit lengths or offsets would
// wrap fails with "unimplemented feature"; one step below the limit the
// font is written and read back.
TEST(CfEmbed, SixteenBitOverflowIsRefused)
{
    // Codes two apart on one glyph: one segment each, 8 bytes a segment,
    // so 8188 segments and the closing one fill 16 + 8 * 8189 = 65528 bytes.
    for (auto [segments, code] : std::vector<std::pair<int, int>>{{8188, 0}, {8189, cfembedErrUnimplemented}}) {
        Embedder em(ReadFile(Fixture(kCffFixture)));
        Request r;
        for (int i = 0; i < segments; ++i)
            r.G(1, (uint32_t)(0x100 + 2 * i));
        ASSERT_EQ(em.Subset(r), code) << segments << " segments";
        if (code == 0) {
            Dump d = RunDump("otf_dump.py", em.Save(TempDir()));
            ASSERT_EQ(d.count("error"), 0u) << d["error"];
            EXPECT_EQ(d["segCount"], std::to_string(segments + 1));
        }
    }
    // n first glyphs kerned with n seconds each: the coverage offset is
    // 10 + 2n + n (2 + 4n), 65034 for 127 and 66058 for 128.
    Bytes source = ManyGlyphCff(130);
    for (auto [n, code] : std::vector<std::pair<int, int>>{{127, 0}, {128, cfembedErrUnimplemented}}) {
        Embedder em(source);
        Request r;
        for (int i = 1; i <= n; ++i)
            r.G((uint16_t)i, (uint32_t)(0x100 + i));
        for (int a = 1; a <= n; ++a)
            for (int b = 1; b <= n; ++b)
                r.K((uint16_t)a, (uint16_t)b, -1);
        ASSERT_EQ(em.Subset(r), code) << n << " first glyphs";
        if (code == 0) {
            std::string path = em.Save(TempDir());
            Dump d = RunDump("otf_dump.py", path);
            ASSERT_EQ(d.count("error"), 0u) << d["error"];
            EXPECT_EQ(d["coverageFormat"], "2");
        }
    }
}

#ifdef FONTLIBS_HAVE_TTREAD
const char* kTtFixture = "fixture-tt.ttf";

std::string WriterFixture(const std::string& name) { return std::string(FONTLIBS_WRITER_FIXTURES) + "/" + name; }

// A TrueType source becomes CFF outlines: fontTools reads the requested
// glyphs under the reader's names, with the requested pair.
TEST(CfEmbed, TrueTypeSubsetReadByFontTools)
{
    Embedder em(ReadFile(Fixture(kTtFixture)));
    Request r;
    r.G(1, 0x41).G(2, 0x42).G(4, 0x394);
    r.K(1, 2, -25);
    ASSERT_EQ(em.Subset(r), 0);
    std::string path = em.Save(TempDir());
    Dump d = RunDump("otf_dump.py", path);
    EXPECT_EQ(SanitizeFailure(path), "");
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["glyphOrder"], ".notdef A B Delta");
    EXPECT_EQ(d["cmap"], "41:A 42:B 394:Delta");
    EXPECT_EQ(d["pairs"], "A,B,-25");
}

// The subset of a quadratic font passes ots-sanitize, and its
// unhinted renderings stay within 1% mean coverage difference of the
// source's (the cubic conversion rounds control points to font units).
TEST(CfEmbed, TrueTypeSubsetSanitizesAndRendersCloseToTheSource)
{
    std::string source = WriterFixture("writer-tt.ttf");
    Embedder em(ReadFile(source));
    Request r;
    r.G(1, 0x20).G(2, 0x41).G(3, 0x4F).G(4, 0x53);
    r.K(2, 3, -40);
    ASSERT_EQ(em.Subset(r), 0);
    std::string dir = TempDir();
    std::string path = em.Save(dir);
    Dump d = RunDump("otf_dump.py", path);
    EXPECT_EQ(d["glyphOrder"], ".notdef space A O S");
    std::string full;
    ASSERT_EQ(SanitizeFailure(path, &full), "");
#ifdef FONTLIBS_HAVE_FREETYPE
    ExpectSameRenderings(source, full, {0x41, 0x4F, 0x53}, 0.01);
#endif
}

// A TrueType source refuses glyph names.
TEST(CfEmbed, TrueTypeRefusesGlyphNames)
{
    Embedder em(ReadFile(Fixture(kTtFixture)));
    Request r;
    r.names = {".notdef", "A", nullptr};
    r.G(1, 0x41);
    EXPECT_EQ(em.Subset(r), cfembedErrBadSubset);
}
#endif

} // namespace

#if defined(FONTLIBS_HAVE_T1READ)
// A Type 1 subset end to end, from the PFB (through the segment filter,
// which serves only the tokenizer's seek to the start) and from the PFA:
// fontTools reads exactly the requested glyphs and cmap, with widths and
// outlines equal to its own drawing of the source. A has two codes in the
// source (65 and 97): the CFF keeps one code per glyph, without an encoding
// supplement, so fontTools reads it and ots-sanitize accepts the library's
// own CFF bytes.
TEST(CfEmbed, Type1SubsetReadByFontTools)
{
    std::string want;
    ASSERT_EQ(RunCommand(Python() + " " + Shell(std::string(FONTLIBS_SCRIPTS) + "/dump_t1font.py") + " " +
                             Shell(Fixture("fixture-t1.pfa")),
                         &want),
              0);
    std::vector<std::string> wantW, wantP, wantS;
    fontlibs_test::ParseDump(want, wantW, wantP, wantS);
    auto only = [](const std::vector<std::string>& v) {
        std::vector<std::string> out;
        for (const std::string& s : v)
            for (const char* n :
                 {"G .notdef ", ".notdef ", "G A ", "A ", "G B ", "B ", "G C ", "C ", "G Aacute ", "Aacute "})
                if (s.rfind(n, 0) == 0)
                    out.push_back(s);
        std::sort(out.begin(), out.end());
        return out;
    };
    for (const char* source : {"fixture-t1.pfb", "fixture-t1.pfa"}) {
        Embedder em(ReadFile(Fixture(source)));
        Request r;
        r.names = {".notdef", "C", "Aacute", "B", "D", "A", nullptr};
        r.G(1, 0x43).G(2, 0xC1).G(3, 0x42).G(5, 0x41).G(5, 0x61);
        ASSERT_EQ(em.Subset(r), 0) << source;
        std::string path = em.Save(TempDir());
        Dump d = RunDump("otf_dump.py", path);
        ASSERT_EQ(d.count("error"), 0u) << d["error"];
        EXPECT_EQ(d["glyphOrder"], ".notdef A B C Aacute") << source; // by first code
        EXPECT_EQ(d["cmap"], "41:A 42:B 43:C 61:A C1:Aacute") << source;
        Dump cff = RunDump("cff_dump.py", path);
        ASSERT_EQ(cff.count("error"), 0u) << cff["error"];
        EXPECT_EQ(cff["encoding\t0"], "65:A 66:B 67:C 193:Aacute") << source; // one code each
        // Font-wide tables borrowed from the CFF fixture let fontTools draw it.
        std::string full;
        ASSERT_EQ(SanitizeFailure(path, &full), "") << source;
        std::string got;
        ASSERT_EQ(RunCommand(Python() + " " + Shell(std::string(FONTLIBS_SCRIPTS) + "/dump_cff.py") + " " + Shell(full),
                             &got),
                  0);
        std::vector<std::string> gotW, gotP, gotS;
        fontlibs_test::ParseDump(got, gotW, gotP, gotS);
        EXPECT_EQ(only(gotW), only(wantW)) << source;
        EXPECT_EQ(only(gotP), only(wantP)) << source;
    }
}
#endif
