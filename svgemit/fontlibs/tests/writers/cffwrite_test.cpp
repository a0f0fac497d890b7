// CFF writer, charstring writer, DICT writer and the shared tables, read
// back by fontTools (cff_dump.py) and, where bytes are the point, directly.
#include <gtest/gtest.h>

#include <string>

#include "fontlibs/ctutil.h"
#include "writer_support.h"

using namespace fontlibs_wtest;

namespace fontlibs {
extern const char* const kCffStdStrings[391];
}

namespace {

const char* StdName(int sid) { return fontlibs::kCffStdStrings[sid]; }

struct CsCase {
    const char* name;
    Draw draw;
    const char* program; // fontTools' decompiled program
    const char* warning; // expected message, or null
};

// Operator choice, stems and masks, flex: each glyph's charstring as
// fontTools decompiles it, and the warning the writer reports.
TEST(CffCharstrings, OperatorsHintsAndFlexMatchFontTools)
{
    const std::vector<CsCase> cases = {
        {"lineNoMove", [](GlyphCallbacks* cb) { cb->lineTo(cb, 10, 0); }, "0 vmoveto 10 hlineto endchar",
         "no initial moveto (inserted) <lineNoMove>"},
        {"twoMoves",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 10, 10);
             cb->moveTo(cb, 20, 30);
             cb->lineTo(cb, 30, 30);
         },
         "20 30 rmoveto 10 hlineto endchar", "moveto sequence (collapsed) <twoMoves>"},
        {"hvLines",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             cb->lineTo(cb, 10, 0);
             cb->lineTo(cb, 10, 10);
             cb->lineTo(cb, 20, 10);
             cb->lineTo(cb, 20, 20);
         },
         "0 vmoveto 10 10 10 10 hlineto endchar", nullptr},
        {"lineCurve",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             cb->lineTo(cb, 10, 10);
             cb->curveTo(cb, 20, 30, 40, 50, 60, 70);
         },
         "0 vmoveto 10 10 10 20 20 20 20 20 rlinecurve endchar", nullptr},
        {"curveLine",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             cb->curveTo(cb, 10, 20, 30, 40, 50, 60);
             cb->lineTo(cb, 70, 90);
         },
         "0 vmoveto 10 20 20 20 20 20 20 30 rcurveline endchar", nullptr},
        {"vhRun",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             cb->curveTo(cb, 0, 10, 10, 20, 20, 20);
             cb->curveTo(cb, 30, 20, 40, 10, 40, 0);
         },
         "0 vmoveto 10 10 10 10 10 10 -10 -10 vhcurveto endchar", nullptr},
        {"hhLeadingDy",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             cb->curveTo(cb, 10, 5, 20, 10, 30, 10);
         },
         "0 vmoveto 5 10 10 5 10 hhcurveto endchar", nullptr},
        {"vvCurve",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             cb->curveTo(cb, 0, 10, 10, 20, 10, 30);
         },
         "0 vmoveto 10 10 10 10 vvcurveto endchar", nullptr},
        {"sharedStem",
         [](GlyphCallbacks* cb) {
             cb->addStem(cb, 0, 100, 150);
             cb->addStem(cb, 0, 100, 150);
             cb->addStem(cb, 0, 150, 100);
             Box(cb, 0, 0, 10, 10);
         },
         "100 50 hstem 0 vmoveto 10 10 -10 hlineto endchar", "negative hint (reversed) <sharedStem>"},
        {"hflex",
         [](GlyphCallbacks* cb) {
             cb->moveTo(cb, 0, 0);
             const float p[12] = {10, 0, 20, 0, 30, 0, 40, 0, 50, 0, 60, 0};
             cb->addFlex(cb, 50, p);
         },
         "0 vmoveto 10 10 0 10 10 10 10 hflex endchar", nullptr},
        {"plainStems",
         [](GlyphCallbacks* cb) {
             cb->addStem(cb, 0, 100, 150);
             cb->addStem(cb, StemVertical, 50, 80);
             cb->moveTo(cb, 0, 0);
             cb->lineTo(cb, 10, 0);
         },
         "100 50 hstem 50 30 vstem 0 vmoveto 10 hlineto endchar", nullptr},
        {"hintSubst",
         [](GlyphCallbacks* cb) {
             cb->addStem(cb, 0, 100, 150);
             cb->addStem(cb, StemVertical, 50, 80);
             cb->moveTo(cb, 0, 0);
             cb->lineTo(cb, 10, 0);
             cb->addStem(cb, StemNewHintSet, 200, 250);
             cb->lineTo(cb, 10, 10);
         },
         "100 50 50 50 hstemhm 50 30 hintmask 0xa0 0 vmoveto 10 hlineto hintmask 0x40 10 vlineto endchar", nullptr},
    };
    CffBuilder b;
    ASSERT_NE(b.w, nullptr);
    b.Add(".notdef", -1, 500);
    for (const CsCase& c : cases)
        ASSERT_EQ(b.Add(c.name, -1, 500, c.draw), GlyphContinue) << c.name;
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    std::string msgs = b.Messages();
    for (const CsCase& c : cases) {
        EXPECT_EQ(d[std::string("glyph\t0\t") + c.name], c.program) << c.name;
        if (c.warning) {
            EXPECT_NE(msgs.find(c.warning), std::string::npos) << c.name << ": " << msgs;
        }
    }
}

// A 97th distinct stem is dropped with a warning; the 96 kept come out in
// chunks that fontTools reads back as 96 stems.
TEST(CffCharstrings, StemListOverflowDropsTheExtraStem)
{
    CffBuilder b;
    b.Add(".notdef", -1, 500);
    b.Add("many", -1, 500, [](GlyphCallbacks* cb) {
        for (int i = 0; i < 97; ++i)
            cb->addStem(cb, 0, (float)(i * 10), (float)(i * 10 + 5));
        Box(cb, 0, 0, 10, 10);
    });
    ASSERT_EQ(b.Finish(), 0);
    EXPECT_NE(b.Messages().find("stem list overflow (discarded) <many>"), std::string::npos);
    Dump d = b.DumpOutput();
    std::string p = d["glyph\t0\tmany"];
    int hstems = 0;
    for (size_t pos = 0; (pos = p.find("hstem", pos)) != std::string::npos; ++pos)
        ++hstems;
    EXPECT_EQ(hstems, 5);                             // 23 + 23 + 23 + 23 + 4
    EXPECT_EQ(p.find("955"), std::string::npos) << p; // the 97th stem's offset never appears
}

// Charstring numbers beyond 16 bits are written as 16.16 fixed, saturated
// at its range (operator 29 would be a subroutine call in a charstring);
// widths follow the same rule.
TEST(CffCharstrings, NumbersBeyondSixteenBitsAreFixed)
{
    struct Case {
        const char* name;
        float dx;
        float width;
        const char* program;
    };
    const std::vector<Case> cases = {
        {"edge", 32767, 500, "0 vmoveto 32767 hlineto endchar"},
        {"negEdge", -32768, 500, "0 vmoveto -32768 hlineto endchar"},
        {"half", 0.5f, 500, "0 vmoveto 0.5 hlineto endchar"},
        {"far", 40000, 500, "0 vmoveto 32767.99998474121 hlineto endchar"},
        {"negFar", -40000, 500, "0 vmoveto -32768 hlineto endchar"},
        // nominalWidthX becomes 50107: 100000 is 49893 past it.
        {"wide", 10, 50000, "-107 0 vmoveto 10 hlineto endchar"},
        {"wider", 10, 100000, "32767.99998474121 0 vmoveto 10 hlineto endchar"},
    };
    CffBuilder b;
    b.Add(".notdef", -1, 500);
    for (const Case& c : cases)
        b.Add(c.name, -1, c.width, [&c](GlyphCallbacks* cb) {
            cb->moveTo(cb, 0, 0);
            cb->lineTo(cb, c.dx, 0);
        });
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["private\t0\t0\tnominalWidthX"], "50107");
    for (const Case& c : cases)
        EXPECT_EQ(d[std::string("glyph\t0\t") + c.name], c.program) << c.name;
}

struct WidthCase {
    const char* what;
    std::vector<std::pair<float, int>> widths; // width, glyph count
    const char* defaultWidth;                  // private DICT value, "" when absent
    const char* nominalWidth;
};

// defaultWidthX and nominalWidthX minimise the bytes the widths cost.
TEST(CffWidths, DefaultAndNominalWidthChoice)
{
    const std::vector<WidthCase> cases = {
        {"all 500", {{500, 5}}, "500", ""},
        {"500 x100, 600 x1", {{500, 100}, {600, 1}}, "500", "607"},
        {"two far widths once each", {{0, 1}, {3000, 1}}, "", ""},
    };
    for (const WidthCase& c : cases) {
        CffBuilder b;
        bool first = true;
        int n = 0;
        for (auto [w, count] : c.widths)
            for (int i = 0; i < count; ++i, ++n)
                b.Add(first ? ".notdef" : "g" + std::to_string(n), -1, w,
                      [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); }),
                    first = false;
        ASSERT_EQ(b.Finish(), 0) << c.what;
        Dump d = b.DumpOutput();
        ASSERT_EQ(d.count("error"), 0u) << d["error"];
        EXPECT_EQ(d["private\t0\t0\tdefaultWidthX"], c.defaultWidth) << c.what;
        EXPECT_EQ(d["private\t0\t0\tnominalWidthX"], c.nominalWidth) << c.what;
        if (std::string(c.what) == "all 500") {
            EXPECT_EQ(d["glyph\t0\tg1"].rfind("0 vmoveto", 0), 0u) << "no width operand";
        }
        if (std::string(c.what) == "500 x100, 600 x1") {
            EXPECT_EQ(d["glyph\t0\tg100"].rfind("-7 0 vmoveto", 0), 0u) << d["glyph\t0\tg100"];
        }
    }
}

// Encoded glyphs in code order, unencoded ones after them; the encoding
// written keeps the codes.
TEST(CffFont, GlyphOrderAndEncoding)
{
    CffBuilder b;
    b.Add(".notdef", -1, 500);
    b.Add("C", 67, 500);
    b.Add("A", 65, 500);
    b.Add("zzz", -1, 500);
    b.Add("B", 98, 500); // not where the Standard encoding puts it
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["order\t0"], ".notdef A C B zzz");
    EXPECT_EQ(d["encoding\t0"], "65:A 67:C 98:B");
}

// A font whose glyphs carry their Standard encoding codes writes no
// Encoding, and one using the first names of the ISOAdobe charset writes
// no charset.
TEST(CffFont, PredefinedCharsetAndEncodingWriteNothing)
{
    CffBuilder b;
    b.Add(".notdef", -1, 500);
    b.Add("space", 32, 250);
    b.Add("exclam", 33, 300);
    b.Add("quotedbl", 34, 300);
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d.count("top\t0\tcharset"), 0u);
    EXPECT_EQ(d.count("top\t0\tEncoding"), 0u);
    EXPECT_EQ(d["order\t0"], ".notdef space exclam quotedbl");
}

// 296 consecutive SIDs cost 593 bytes in format 0, 7 in format 1 and 5 in
// format 2: format 2 is written.
TEST(CffFont, CharsetTakesTheSmallestFormat)
{
    CffBuilder b;
    b.Add(".notdef", -1, 500);
    for (int sid = 5; sid <= 300; ++sid)
        b.Add(StdName(sid), -1, 500);
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["charsetFormat\t0"], "2");
}

// A CID font: glyphs 0-99 in one dictionary and 100-199 in another give an
// FDSelect in format 3; CIDCount follows the last CID.
TEST(CffFont, CidFontWithTwoDictionaries)
{
    CffBuilder b(0, 2, true);
    for (int cid = 0; cid < 200; ++cid)
        ASSERT_EQ(b.AddCid(cid, cid < 100 ? 0 : 1, 1000, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); }),
                  GlyphContinue);
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["fdselectFormat\t0"], "3");
    EXPECT_EQ(d["top\t0\tROS"], "Tollan Identity 0");
    EXPECT_EQ(d["top\t0\tCIDCount"], "200");
    EXPECT_EQ(d["fdNames\t0"], "TestCID-FD0 TestCID-FD1");
    EXPECT_EQ(d["fonts"], "TestCID");
}

// A glyph with a second code gets an encoding supplement from the bare
// writer; a plain encoding keeps only each glyph's first code, and a font
// whose first codes are the Standard ones then writes no encoding at all.
TEST(CffFont, EncodingSupplementsUnlessPlain)
{
    // Format 0, one code (200), then one supplement: code 201 for SID 34 (A).
    const Bytes withSupplement = {0x80, 1, 200, 1, 201, 0, 34};
    {
        CffBuilder b;
        b.Add(".notdef", -1, 500);
        b.AddCodes("A", {200, 201}, 500);
        ASSERT_EQ(b.Finish(), 0);
        EXPECT_TRUE(Contains(b.Output(), withSupplement));
    }
    struct Case {
        int first, second;
        const char* encoding; // fontTools' reading, "" when none is written
    };
    for (const Case& c : std::vector<Case>{{200, 201, "66:B 200:A"}, {65, 97, ""}}) {
        CffBuilder b(CFW_PLAIN_ENCODING);
        b.Add(".notdef", -1, 500);
        b.AddCodes("A", {c.first, c.second}, 500);
        b.Add("B", 66, 500);
        ASSERT_EQ(b.Finish(), 0);
        EXPECT_FALSE(Contains(b.Output(), withSupplement));
        Dump d = b.DumpOutput();
        ASSERT_EQ(d.count("error"), 0u) << d["error"];
        if (*c.encoding) {
            EXPECT_EQ(d["encoding\t0"], c.encoding);
        } else {
            EXPECT_EQ(d.count("top\t0\tEncoding"), 0u) << d["top\t0\tEncoding"];
        }
    }
}

// Charsets and encodings are shared across a font set whenever an earlier
// one is at least as long and begins with the new one's entries: a shorter
// font reads only its own glyphs' names and codes from the longer table.
// A longer new one gets its own.
TEST(CffFontSet, NameKeyedTablesAreReusedWhenAnEarlierOneBeginsTheSame)
{
    CffBuilder b;
    auto glyphs = [&b](int n) {
        b.Add(".notdef", -1, 500);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < n; ++i)
            b.Add(names[i], 200 + i, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
    };
    glyphs(3);
    ASSERT_EQ(b.NextFont("Second"), 0);
    glyphs(2);
    ASSERT_EQ(b.NextFont("Third"), 0);
    glyphs(2);
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["fonts"], "TestFont Second Third");
    EXPECT_EQ(d["order\t0"], ".notdef A B C");
    EXPECT_EQ(d["encoding\t0"], "200:A 201:B 202:C");
    for (const char* f : {"1", "2"}) {
        EXPECT_EQ(d[std::string("order\t") + f], ".notdef A B") << f;
        EXPECT_EQ(d[std::string("encoding\t") + f], "200:A 201:B") << f;
        EXPECT_EQ(d[std::string("top\t") + f + "\tcharset"], d["top\t0\tcharset"]) << f;
        EXPECT_EQ(d[std::string("top\t") + f + "\tEncoding"], d["top\t0\tEncoding"]) << f;
    }

    // The shorter font first: the longer one cannot take its tables.
    CffBuilder c;
    auto more = [&c](int n) {
        c.Add(".notdef", -1, 500);
        const char* names[] = {"A", "B", "C"};
        for (int i = 0; i < n; ++i)
            c.Add(names[i], 200 + i, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
    };
    more(2);
    ASSERT_EQ(c.NextFont("Second"), 0);
    more(3);
    ASSERT_EQ(c.Finish(), 0);
    Dump e = c.DumpOutput();
    ASSERT_EQ(e.count("error"), 0u) << e["error"];
    EXPECT_EQ(e["order\t1"], ".notdef A B C");
    EXPECT_NE(e["top\t1\tcharset"], e["top\t0\tcharset"]);
    EXPECT_NE(e["top\t1\tEncoding"], e["top\t0\tEncoding"]);
}

// The same rule for FDSelects: a shorter CID font whose glyphs use the
// dictionaries the longer one's first glyphs use shares its FDSelect.
TEST(CffFontSet, CidFontsShareAnFdSelectThatBeginsTheSame)
{
    CffBuilder b(0, 2, true);
    auto glyphs = [&b](int n) {
        for (int cid = 0; cid < n; ++cid)
            b.AddCid(cid, cid < 100 ? 0 : 1, 1000, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
    };
    glyphs(200);
    ASSERT_EQ(b.NextFont("SecondCID"), 0);
    glyphs(150);
    ASSERT_EQ(b.NextFont("ThirdCID"), 0);
    glyphs(250);
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["fonts"], "TestCID SecondCID ThirdCID");
    auto fds = [](int zeros, int ones) {
        std::string s;
        for (int i = 0; i < zeros + ones; ++i)
            s += std::string(i ? " " : "") + (i < zeros ? "0" : "1");
        return s;
    };
    EXPECT_EQ(d["fdselect\t0"], fds(100, 100));
    EXPECT_EQ(d["fdselect\t1"], fds(100, 50));
    EXPECT_EQ(d["fdselect\t2"], fds(100, 150));
    EXPECT_EQ(d["top\t1\tCIDCount"], "150");
    EXPECT_EQ(d["top\t1\tFDSelect"], d["top\t0\tFDSelect"]);
    EXPECT_NE(d["top\t2\tFDSelect"], d["top\t0\tFDSelect"]);
}

// Every way a font can be refused, with its code.
TEST(CffFont, RefusedFontsReportTheirCode)
{
    struct Case {
        const char* what;
        std::function<void(CffBuilder&)> build;
        int fdCount;
        bool cid;
        int code;
    };
    const std::vector<Case> cases = {
        {"name-keyed without .notdef", [](CffBuilder& b) { b.Add("A", 65, 500); }, 1, false, cffwErrNoNotdef},
        {"CID font without CID 0", [](CffBuilder& b) { b.AddCid(5, 0, 500); }, 1, true, cffwErrNoCID0},
        {"CID font with 257 dictionaries", [](CffBuilder& b) { b.AddCid(0, 0, 500); }, 257, true, cffwErrBadFDArray},
        {"name-keyed with two dictionaries", [](CffBuilder& b) { b.Add(".notdef", -1, 500); }, 2, false,
         cffwErrBadFDArray},
        {"CID glyph in a name-keyed font", [](CffBuilder& b) { b.AddCid(0, 0, 500); }, 1, false, cffwErrMixedGlyphs},
        {"CID font without Registry",
         [](CffBuilder& b) {
             b.AddCid(0, 0, 500);
             b.info.Registry.text = nullptr;
         },
         1, true, cffwErrBadDict},
    };
    for (const Case& c : cases) {
        CffBuilder b(0, c.fdCount, c.cid);
        c.build(b);
        EXPECT_EQ(b.EndFont(), c.code) << c.what;
        EXPECT_NE(b.Messages().find(cffwrite_error_text(c.code)), std::string::npos) << c.what;
    }
}

// DICT operands: reals as nibbles, defaults left out, family zones that
// repeat the regular ones dropped, embedding permissions in PostScript.
TEST(CffDict, OperandsDefaultsAndEmbeddingEntries)
{
    {
        CffBuilder b;
        b.info.ItalicAngle = -12.5f;
        b.info.UnderlineThickness = 0.5f;
        b.fds[0].Private.StdVW = 88;
        b.fds[0].Private.StemSnapV.count = 1;
        b.fds[0].Private.StemSnapV.values[0] = 88;
        auto& p = b.fds[0].Private;
        p.BlueValues.count = 4;
        p.FamilyBlues.count = 4;
        const float blues[4] = {-10, 0, 700, 710};
        for (int i = 0; i < 4; ++i)
            p.BlueValues.values[i] = p.FamilyBlues.values[i] = blues[i];
        b.Add(".notdef", -1, 500);
        ASSERT_EQ(b.Finish(), 0);
        EXPECT_TRUE(Contains(b.Output(), {30, 0xE1, 0x2A, 0x5F, 12, 2})) << "ItalicAngle -12.5";
        EXPECT_TRUE(Contains(b.Output(), {30, 0xA5, 0xFF, 12, 4})) << "UnderlineThickness 0.5";
        Dump d = b.DumpOutput();
        ASSERT_EQ(d.count("error"), 0u) << d["error"];
        EXPECT_EQ(d["private\t0\t0\tStdVW"], "88");
        EXPECT_EQ(d.count("private\t0\t0\tStemSnapV"), 0u);
        EXPECT_EQ(d["private\t0\t0\tBlueValues"], "-10 0 700 710");
        EXPECT_EQ(d.count("private\t0\t0\tFamilyBlues"), 0u);
        EXPECT_EQ(d.count("top\t0\tUnderlinePosition"), 0u) << "default -100 is not written";
    }
    {
        CffBuilder b(CFW_KEEP_FAMILY_BLUES);
        auto& p = b.fds[0].Private;
        p.BlueValues.count = p.FamilyBlues.count = 2;
        p.BlueValues.values[0] = p.FamilyBlues.values[0] = -10;
        p.BlueValues.values[1] = p.FamilyBlues.values[1] = 0;
        b.Add(".notdef", -1, 500);
        ASSERT_EQ(b.Finish(), 0);
        EXPECT_EQ(b.DumpOutput()["private\t0\t0\tFamilyBlues"], "-10 0");
    }
    struct Embed {
        int fsType;
        int sourceType;
        const char* postscript;
    };
    for (const Embed& e :
         std::vector<Embed>{{8, abfSrcCFF, "/FSType 8 def"}, {-1, abfSrcTrueType, "/OrigFontType /TrueType def"}}) {
        CffBuilder b(CFW_EMBED_OPT);
        b.info.FSType = e.fsType;
        b.info.SourceFontType = e.sourceType;
        b.info.version.text = b.Text("1.0");
        b.info.FullName.text = b.Text("Test Full");
        b.Add(".notdef", -1, 500);
        ASSERT_EQ(b.Finish(), 0);
        Dump d = b.DumpOutput();
        EXPECT_EQ(d["top\t0\tPostScript"], e.postscript);
        EXPECT_EQ(d.count("top\t0\tversion"), 0u) << "reduced Top DICT";
        EXPECT_EQ(d.count("top\t0\tFullName"), 0u) << "reduced Top DICT";
    }
}

// A long Notice pushes every offset past the one- and two-byte operand
// ranges; the layout settles and fontTools reads the font.
TEST(CffFont, LayoutConvergesWhenOffsetsGrow)
{
    CffBuilder b;
    b.info.Notice.text = b.Text(std::string(3000, 'n'));
    b.Add(".notdef", -1, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 100, 100); });
    b.Add("A", 65, 600, [](GlyphCallbacks* cb) { Box(cb, 10, 10, 50, 50); });
    ASSERT_EQ(b.Finish(), 0);
    Dump d = b.DumpOutput();
    ASSERT_EQ(d.count("error"), 0u) << d["error"];
    EXPECT_EQ(d["glyph\t0\tA"],
              "600 10 10 rmoveto 40 40 -40 hlineto endchar"); // two widths once each: no default or nominal pays
    EXPECT_EQ(d["top\t0\tNotice"], std::string(3000, 'n'));
}

// With the duplicate check a second glyph of the same name is not added.
TEST(CffFont, DuplicateGlyphIsSkipped)
{
    CffBuilder b(CFW_CHECK_DUPLICATES | CFW_TOLERATE_DUPLICATES);
    b.Add(".notdef", -1, 500);
    b.Add("A", 65, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
    b.Add("A", 65, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 20, 20); });
    b.Add("B", 66, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 30, 30); });
    ASSERT_EQ(b.Finish(), 0);
    EXPECT_NE(b.Messages().find("glyph skipped - same name, different charstring as glyph in font <A>"),
              std::string::npos);
    Dump d = b.DumpOutput();
    EXPECT_EQ(d["order\t0"], ".notdef A B");
    EXPECT_EQ(d["glyph\t0\tA"], "0 vmoveto 10 10 -10 hlineto endchar");
    EXPECT_EQ(d["glyph\t0\tB"], "0 vmoveto 30 30 -30 hlineto endchar");
}

// Failing client streams end the operation with the writer's codes.
TEST(CffFont, StreamFailuresReportTheirCode)
{
    struct Case {
        TestStreams::Op op;
        int id;
        int code;
    };
    for (const Case& c : std::vector<Case>{{TestStreams::Write, CFFWRITE_TMP_STREAM_ID, cffwErrTmpStream},
                                           {TestStreams::Open, CFFWRITE_DST_STREAM_ID, cffwErrDstStream},
                                           {TestStreams::Write, CFFWRITE_DST_STREAM_ID, cffwErrDstStream},
                                           {TestStreams::Read, CFFWRITE_TMP_STREAM_ID, cffwErrTmpStream}}) {
        CffBuilder b;
        b.streams.failOp = c.op;
        b.streams.failId = c.id;
        b.Add(".notdef", -1, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
        EXPECT_EQ(b.Finish(), c.code) << "op " << c.op << " id " << c.id;
    }
}

// Creation checks the version and the six size values.
TEST(CffFont, CreationChecksVersionAndSizes)
{
    TestMemory mem;
    TestStreams streams;
    EXPECT_EQ(cffwrite_new(&mem.cb, &streams.cb, CFFWRITE_VERSION + 1, FONTLIB_CHECK_ARGS), nullptr);
    EXPECT_EQ(cffwrite_new(&mem.cb, &streams.cb, CFFWRITE_VERSION, 2, 4, 8, 4, 8, 24), nullptr);
    EXPECT_EQ(mem.live, 0);
    EXPECT_STREQ(cffwrite_error_text(cffwErrCount), "unknown error");
    EXPECT_STREQ(cffwrite_error_text(-1), "unknown error");
}

} // namespace
