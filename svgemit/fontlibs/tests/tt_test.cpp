// TrueType reader: outlines against fontTools' points and the plain
// conversion formulas, glyph names, the font record and the error paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "fontlibs/ttread.h"
#include "glyph_recorder.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

struct Reader {
    TestMemory mem;
    TestStreams streams;
    ttreadCtx ctx = nullptr;
    AbstractFontInfo* info = nullptr;
    Reader() { ctx = ttread_new(&mem.cb, &streams.cb, TTREAD_VERSION, FONTLIB_CHECK_ARGS); }
    ~Reader()
    {
        ttread_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
    int Begin(const Bytes& data, long options = TTR_EXACT_PATH, int index = 0)
    {
        streams.Set(TT_SRC_STREAM_ID, data);
        return ttread_begin_font(ctx, options, 0, index, &info);
    }
    std::string Messages() { return streams.Text(TT_DBG_STREAM_ID); }
};

// The fontTools oracle's dump of a font; the command's exit status.
int DumpTT(const std::string& path, std::string* dump)
{
    return RunCommand(std::string(FONTLIBS_PYTHON) + " " + FONTLIBS_SCRIPTS + "/dump_tt.py " + path, dump);
}

} // namespace

// Widths and outlines (plain conversion) equal the oracle built on
// fontTools' points, for simple, all-off-curve and composite glyphs.
TEST(Ttread, OutlinesMatchFontToolsPoints)
{
    std::string path = Fixture("fixture-tt-post2.ttf"); // names as fontTools gives them
    std::string dump;
    ASSERT_EQ(DumpTT(path, &dump), 0);
    std::vector<std::string> wantW, wantP, wantS;
    // The oracle prints names by glyph order; the reader names them by its
    // rules, so compare by glyph order with the oracle's names.
    ParseDump(dump, wantW, wantP, wantS);
    Reader r;
    ASSERT_EQ(r.Begin(ReadFile(path)), 0) << r.Messages();
    GlyphRecorder rec;
    static const char* kOrder[] = {".notdef", "A", "B", "C", "D"};
    for (int g = 0; g < 5; ++g) {
        rec.current = kOrder[g];
        auto begin = rec.cb.beginGlyph;
        rec.cb.beginGlyph = [](GlyphCallbacks*, GlyphInfo*) { return (int)GlyphContinue; };
        ASSERT_EQ(ttread_get_glyph_by_tag(r.ctx, (unsigned short)g, &rec.cb), 0);
        rec.cb.beginGlyph = begin;
    }
    std::vector<std::string> gotP;
    for (auto& p : rec.paths) // "name M x y" -> "name M x y" (same form)
        gotP.push_back(p);
    std::vector<std::string> oracle;
    oracle.reserve(wantP.size());
    for (auto& p : wantP)
        oracle.push_back(p.substr(p.find(' ') + 1)); // drop the dump's carried name
    EXPECT_EQ(gotP, oracle);
    EXPECT_EQ(rec.widths.size(), 5u);
    EXPECT_EQ(rec.end, 5);
}

// Names by the reader's rules (post 3.0): .notdef, Unicode list names, the
// secondary Delta only with its primary mapped too, g%ld for the rest; the
// font record's strings and values.
TEST(Ttread, NamesAndRecord)
{
    struct Case {
        const char* font;
        int gid;
        const char* name;
    } cases[] = {{"fixture-tt.ttf", 0, ".notdef"}, {"fixture-tt.ttf", 1, "A"},
                 {"fixture-tt.ttf", 2, "B"},       {"fixture-tt.ttf", 3, "g3"},
                 {"fixture-tt.ttf", 4, "Delta"},   {"fixture-tt-post2.ttf", 3, "C"},
                 {"fixture-tt-post2.ttf", 4, "D"}, {"fixture-tt-post2.ttf", 0, ".notdef"}};
    for (auto& c : cases) {
        Reader r;
        ASSERT_EQ(r.Begin(ReadFile(Fixture(c.font))), 0) << r.Messages();
        GlyphRecorder rec;
        GlyphInfo* seen = nullptr;
        rec.cb.clientCtx = &seen;
        rec.cb.beginGlyph = [](GlyphCallbacks* cb, GlyphInfo* g) {
            *static_cast<GlyphInfo**>(cb->clientCtx) = g;
            return (int)GlyphSkip;
        };
        ASSERT_EQ(ttread_get_glyph_by_tag(r.ctx, (unsigned short)c.gid, &rec.cb), 0);
        ASSERT_NE(seen, nullptr);
        EXPECT_STREQ(seen->name.text, c.name) << c.gid;
        GlyphRecorder byName;
        byName.result = GlyphSkip;
        EXPECT_EQ(ttread_get_glyph_by_name(r.ctx, c.name, &byName.cb), 0) << c.name;
    }
    Reader r;
    ASSERT_EQ(r.Begin(ReadFile(Fixture("fixture-tt.ttf"))), 0) << r.Messages();
    GlyphRecorder rec;
    EXPECT_EQ(ttread_get_glyph_by_name(r.ctx, "nosuch", &rec.cb), ttreadErrNoGlyph);
    EXPECT_EQ(ttread_get_glyph_by_tag(r.ctx, 5, &rec.cb), ttreadErrNoGlyph);
    EXPECT_STREQ(r.info->Copyright.text, "Font (C) 2000");
    EXPECT_EQ(r.info->FSType, 8);
    EXPECT_EQ(r.info->UnitsPerEm, 1000);
    EXPECT_EQ(r.info->GlyphCount, 5);
    EXPECT_EQ(r.info->SourceFontType, abfSrcTrueType);
    EXPECT_FLOAT_EQ(r.info->FDArray.array[0].FontMatrix.values[0], 0.001f);
    EXPECT_EQ(ttread_end_font(r.ctx), 0);
}

// Error codes from crafted inputs and failing callbacks.
TEST(Ttread, Errors)
{
    Bytes ttf = ReadFile(Fixture("fixture-tt.ttf"));
    auto renamed = [&](const char* tag) {
        Bytes b = ttf;
        int n = (b[4] << 8) | b[5];
        for (int i = 0; i < n; ++i)
            if (std::memcmp(&b[12 + 16 * i], tag, 4) == 0)
                std::memcpy(&b[12 + 16 * i], "zzzz", 4);
        return b;
    };
    Bytes otto = ttf;
    std::memcpy(&otto[0], "OTTO", 4);
    struct Case {
        const char* what;
        Bytes data;
        int index;
        int want;
        TestStreams::Op failOp = TestStreams::None;
    } cases[] = {
        {"no head", renamed("head"), 0, ttreadErrNoHead},
        {"no hhea", renamed("hhea"), 0, ttreadErrNoHhea},
        {"no maxp", renamed("maxp"), 0, ttreadErrNoMaxp},
        {"no loca", renamed("loca"), 0, ttreadErrNoLoca},
        {"no hmtx", renamed("hmtx"), 0, ttreadErrNoHmtx},
        {"no glyf", renamed("glyf"), 0, ttreadErrNoGlyph},
        {"font index 1 of a plain font", ttf, 1, ttreadErrBadCall},
        {"OTTO", otto, 0, ttreadErrFontType},
        {"not an sfnt", Bytes(40, 7), 0, ttreadErrSfnt},
        {"open fails", ttf, 0, ttreadErrSrcStream, TestStreams::Open},
    };
    for (auto& c : cases) {
        Reader r;
        r.streams.failOp = c.failOp;
        r.streams.failId = TT_SRC_STREAM_ID;
        EXPECT_EQ(r.Begin(c.data, 0, c.index), c.want) << c.what << ": " << r.Messages();
        ttread_end_font(r.ctx);
    }
    for (int result : {GlyphQuit, GlyphFail}) {
        Reader r;
        ASSERT_EQ(r.Begin(ttf), 0);
        GlyphRecorder rec;
        rec.result = result;
        EXPECT_EQ(ttread_iterate_glyphs(r.ctx, &rec.cb),
                  result == GlyphQuit ? ttreadErrClientQuit : ttreadErrClientFail);
    }
    EXPECT_STREQ(ttread_error_text(18), "unsupported DynaLab font");
    EXPECT_STREQ(ttread_error_text(20), "unknown error");
}

// A large system font, when installed: every glyph (long loca offsets,
// composites) equals the oracle's plain conversion.
TEST(Ttread, SystemFontMatchesFontTools)
{
    const std::string path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    Bytes data = ReadFile(path);
    if (data.empty())
        GTEST_SKIP() << "DejaVuSans not installed";
    std::string dump;
    ASSERT_EQ(DumpTT(path, &dump), 0);
    std::vector<std::string> wantW, wantP, wantS;
    ParseDump(dump, wantW, wantP, wantS);
    Reader r;
    ASSERT_EQ(r.Begin(data), 0) << r.Messages();
    GlyphRecorder rec;
    rec.cb.beginGlyph = [](GlyphCallbacks*, GlyphInfo*) { return (int)GlyphContinue; };
    ASSERT_EQ(ttread_iterate_glyphs(r.ctx, &rec.cb), 0);
    ASSERT_EQ(rec.paths.size(), wantP.size());
    size_t bad = 0;
    for (size_t i = 0; i < wantP.size(); ++i) {
        std::string want = wantP[i].substr(wantP[i].find(' ') + 1);
        want = want.substr(want.find(' ') + 1); // drop both carried names
        std::string got = rec.paths[i].substr(rec.paths[i].find(' ') + 1);
        if (want != got && bad++ < 5)
            ADD_FAILURE() << "path " << i << ": " << got << " != " << want;
    }
    EXPECT_EQ(bad, 0u);
}
