// Type 1 reader: outlines, widths and stems against fontTools; the font
// record, codes and lookups; CID-keyed and multiple-master fonts; every
// reader error code from one input; the warnings of malformed values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "fontlibs/t1read.h"
#include "glyph_recorder.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

// A reader with its memory and streams, freed and checked for leaks at the end of each test. info
// is filled by Begin and refers to the font opened last. Begin may be called again on the same
// object to read another font.
struct Reader {
    TestMemory mem;
    TestStreams streams;
    t1readCtx ctx = nullptr;
    AbstractFontInfo* info = nullptr;
    Reader() { ctx = t1read_new(&mem.cb, &streams.cb, T1READ_VERSION, FONTLIB_CHECK_ARGS); }
    ~Reader()
    {
        t1read_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
    int Begin(const Bytes& data, long flags = T1ReadExpandSeac, float* dv = nullptr)
    {
        streams.Set(FONT_SRC_STREAM_ID, data);
        // Clears the messages of an earlier font, so that Said and Messages answer for the latest
        // Begin. Without it, a second font could pass on a warning written by the first.
        streams.Data(FONT_DBG_STREAM_ID).clear();
        return t1read_begin_font(ctx, flags, 0, &info, dv);
    }
    int Begin(const std::string& text, long flags = T1ReadExpandSeac, float* dv = nullptr)
    {
        // Converts through the iterators, so zero bytes inside charstring data survive.
        return Begin(Bytes(text.begin(), text.end()), flags, dv);
    }
    std::string Messages() { return streams.Text(FONT_DBG_STREAM_ID); }
    bool Said(const std::string& m) { return Messages().find(m) != std::string::npos; }
};

// The font bytes of a PFB file (what the embedding layer hands on).
Bytes UnwrapPfb(const Bytes& pfb)
{
    Bytes out;
    size_t at = 0;
    // A PFB is a chain of segments: the byte 0x80, a type, a length in four bytes with the lowest
    // first, then the data. Type 3 marks the end and has no length. The header 80 01 05 00 00 00
    // copies five bytes and moves on by 11. The input is expected to be a complete PFB, as the
    // lengths are used as they stand.
    while (at + 2 <= pfb.size() && pfb[at] == 0x80 && pfb[at + 1] != 3) {
        // The top byte alone needs the cast: shifted by 24, it could reach the sign bit of an int.
        uint32_t n = pfb[at + 2] | pfb[at + 3] << 8 | pfb[at + 4] << 16 | (uint32_t)pfb[at + 5] << 24;
        out.insert(out.end(), pfb.begin() + (long)at + 6, pfb.begin() + (long)(at + 6 + n));
        at += 6 + n;
    }
    return out;
}

std::string Str(const Bytes& b) { return std::string(b.begin(), b.end()); }

// A charstring number operand of one byte.
uint8_t N(int v) { return (uint8_t)(v + 139); }
// "n RD <bytes>" in the clear (fonts below use lenIV -1 unless they say).
std::string Rd(const Bytes& b) { return std::to_string(b.size()) + " RD " + Str(b); }

// Widths from 108 up take two bytes: 247, 142 is 142 + 108 = 250.
const Bytes kNotdef = {N(0), 247, 142, 13, 14}; // 0 250 hsbw endchar
// Side bearing 0 and width 148 + 108 = 256, then a move to 10 0, a line up by 50, closepath and
// endchar. The outline tests below expect this as M 10 0 and L 10 50.
const Bytes kGlyphA = {N(0), 247, 148, 13, N(10), N(0), 21, N(0), N(50), 5, 9, 14};

// A clear-text name-keyed font with lenIV -1; the parts replace the
// defaults.
struct FontText {
    // Each part can be replaced on its own, so a test spells out just what it wants to be wrong.
    // The defaults must stay valid together: the error table uses the unchanged text as its good
    // font.
    std::string top = "/FontName /T def /FontType 1 def /FontMatrix [0.001 0 0 0.001 0 0] def\n"
                      "/Encoding StandardEncoding def\n";
    // A lenIV of -1 means the charstrings are not encrypted, which is what allows the tests to put
    // plain charstring bytes into the text. A test that replaces this part without setting lenIV
    // again gets the default of 4 and encrypted charstrings.
    std::string priv = "/BlueValues [-10 0] def /lenIV -1 def\n";
    std::string subrs = "/Subrs 1 array dup 0 " + Rd({11}) + " NP\nND\n";
    std::string glyphs = "/.notdef " + Rd(kNotdef) + " ND\n/A " + Rd(kGlyphA) + " ND\n";
    std::string Text() const
    {
        // The private values stand ahead of the subroutines and glyphs because lenIV has to be
        // known before charstring data is read. The font has no eexec section; the private part
        // follows in plain text.
        return "%!FontType1-1.0: T\n" + top + "/Private 8 dict dup begin\n" + priv + subrs +
               "/CharStrings 4 dict dup begin\n" + glyphs + "end\nend\n";
    }
};

// Glyph names in dump order, taken from the width lines: G A 256 gives A. A match counts at the
// start of a line alone, so a G before a space elsewhere, such as the end of another glyph's name,
// is passed over.
std::vector<std::string> Names(const std::string& dump)
{
    std::vector<std::string> names;
    size_t pos = 0;
    while ((pos = dump.find("G ", pos)) != std::string::npos) {
        if (pos == 0 || dump[pos - 1] == '\n') {
            size_t end = dump.find(' ', pos + 2);
            names.push_back(dump.substr(pos + 2, end - pos - 2));
        }
        pos += 2;
    }
    return names;
}

} // namespace

// Every glyph's width, outline and stems (with the hint-replacement mark)
// equal fontTools' decoding of the charstrings, for the hex PFA, the
// binary PFB's font bytes and small source blocks.
TEST(T1read, GlyphsMatchFontTools)
{
    std::string dump;
    ASSERT_EQ(RunCommand(std::string(FONTLIBS_PYTHON) + " " + FONTLIBS_SCRIPTS + "/dump_t1font.py " +
                             Fixture("fixture-t1.pfa"),
                         &dump),
              0);
    std::vector<std::string> wantW, wantP, wantS;
    ParseDump(dump, wantW, wantP, wantS);
    std::vector<std::string> names = Names(dump);
    // Guards the comparisons below: an empty dump and an empty recording would otherwise agree.
    ASSERT_EQ(names.size(), 7u);
    // fontTools gives no stems for an accented glyph; its components' come here.
    auto noSeac = [](const std::vector<std::string>& v) { return WithoutGlyph(v, "Aacute"); };
    struct Case {
        const char* what;
        Bytes data;
        size_t block;
    } cases[] = {{"pfa", ReadFile(Fixture("fixture-t1.pfa")), 0},
                 {"pfb", UnwrapPfb(ReadFile(Fixture("fixture-t1.pfb"))), 0},
                 {"pfa in 7-byte blocks", ReadFile(Fixture("fixture-t1.pfa")), 7}};
    for (auto& c : cases) {
        Reader r;
        // Set before Begin, which already reads the source. Seven-byte blocks split tokens and hex
        // pairs, so the reader has to join them without changing the result.
        r.streams.blockSize = c.block;
        ASSERT_EQ(r.Begin(c.data), 0) << c.what << r.Messages();
        GlyphRecorder rec;
        // Glyphs are requested in the order of the dump, since the recorder's lists are compared
        // with the dump's by position.
        for (const std::string& n : names)
            ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, n.c_str(), &rec.cb), 0) << n;
        EXPECT_EQ(rec.widths, wantW) << c.what;
        EXPECT_EQ(rec.paths, wantP) << c.what;
        EXPECT_EQ(noSeac(rec.stems), noSeac(wantS)) << c.what;
        EXPECT_EQ(t1read_end_font(r.ctx), 0);
    }
}

// The font record, codes (one glyph with two), the standard-code table,
// lookups, seac left to the client, and the width-only and skip results.
TEST(T1read, RecordCodesAndLookups)
{
    Reader r;
    // Flags of 0 leave out seac expansion, so the accented glyph reaches the client as a seac
    // call, which is checked further down.
    ASSERT_EQ(r.Begin(ReadFile(Fixture("fixture-t1.pfa")), 0), 0) << r.Messages();
    const AbstractFontInfo& i = *r.info;
    EXPECT_STREQ(i.FDArray.array[0].FontName.text, "FixtureT1-Regular");
    EXPECT_STREQ(i.FullName.text, "Fixture T1 Regular");
    EXPECT_STREQ(i.Notice.text, "Fixture font for tests");
    EXPECT_STREQ(i.version.text, "001.000");
    EXPECT_EQ(i.UniqueID, 4123456);
    EXPECT_EQ(i.SourceFontType, abfSrcType1);
    EXPECT_EQ(i.GlyphCount, 7);
    EXPECT_EQ(i.FDArray.count, 1);
    EXPECT_EQ(i.FDArray.array[0].FontMatrix.count, 0);
    EXPECT_EQ(i.FontBBox[2], 900);
    const PrivateDictInfo& p = i.FDArray.array[0].Private;
    EXPECT_EQ(p.BlueValues.count, 4);
    EXPECT_EQ(p.OtherBlues.count, 2);
    EXPECT_EQ(p.StdVW, 50);
    EXPECT_EQ(p.StemSnapH.count, 2);
    const T1ReadRange* range = nullptr;
    const T1SubrTable* subrs = t1read_get_fd_subrs(r.ctx, 0, &range);
    ASSERT_NE(subrs, nullptr);
    EXPECT_EQ(subrs->count, 7);
    EXPECT_LT(range->begin, range->end);
    // A font dictionary index past the last gives null, and the range pointer is set to null too,
    // not left at its earlier value.
    EXPECT_EQ(t1read_get_fd_subrs(r.ctx, 1, &range), nullptr);
    EXPECT_EQ(range, nullptr);
    // Starts at -1 so that the 0 below can come from the call alone: a font without masters has no
    // weight vector and reports a count of zero.
    int count = -1;
    EXPECT_EQ(t1read_get_weight_vector(r.ctx, &count), nullptr);
    EXPECT_EQ(count, 0);

    GlyphRecorder all;
    ASSERT_EQ(t1read_iterate_glyphs(r.ctx, &all.cb), 0);
    EXPECT_EQ(all.begin, 7);
    EXPECT_EQ(all.widths.front(), "G .notdef 250"); // definition order
    // Codes: A has 65 and 97 (newest first after the first), .notdef none.
    auto codes = [&](const char* name) {
        std::string s;
        GlyphRecorder one;
        // The callback has no captures, so the address of this pointer travels through clientCtx
        // and the glyph record comes back in it. GlyphSkip then ends the delivery, as the record
        // is the one thing wanted. It is used after the call returns, while the font is still
        // open.
        GlyphInfo* seen = nullptr;
        one.cb.clientCtx = &seen;
        one.cb.beginGlyph = [](GlyphCallbacks* c, GlyphInfo* g) {
            *static_cast<GlyphInfo**>(c->clientCtx) = g;
            return (int)GlyphSkip;
        };
        EXPECT_EQ(t1read_get_glyph_by_name(r.ctx, name, &one.cb), 0);
        // The first code is stored in the glyph record itself and further codes are chained behind
        // it. A glyph without a code still has that first entry, holding -1.
        for (GlyphEncoding* e = seen ? &seen->encoding : nullptr; e; e = e->next)
            s += std::to_string(e->code) + " ";
        return s;
    };
    EXPECT_EQ(codes("A"), "65 97 ");
    EXPECT_EQ(codes("Aacute"), "193 ");
    EXPECT_EQ(codes(".notdef"), "-1 ");

    GlyphRecorder rec;
    EXPECT_EQ(t1read_get_glyph_by_std_code(r.ctx, 194, &rec.cb), 0); // acute
    // Standard code 193 is a different character from the font's own code 193, which the check
    // above found on Aacute. This lookup goes through the standard encoding, and the font has no
    // glyph for that name. Code 256 is outside the table.
    EXPECT_EQ(t1read_get_glyph_by_std_code(r.ctx, 193, &rec.cb), t1readErrNoGlyph);
    EXPECT_EQ(t1read_get_glyph_by_std_code(r.ctx, 256, &rec.cb), t1readErrNoGlyph);
    EXPECT_EQ(t1read_get_glyph_by_name(r.ctx, "nosuch", &rec.cb), t1readErrNoGlyph);
    EXPECT_EQ(t1read_get_glyph_by_cid(r.ctx, 0, &rec.cb), t1readErrNoGlyph);
    // Tags count from 0 in definition order, so seven glyphs end at tag 6 and tag 7 is the first
    // one missing.
    EXPECT_EQ(t1read_get_glyph_by_tag(r.ctx, 7, &rec.cb), t1readErrNoGlyph);
    EXPECT_EQ(t1read_get_glyph_by_tag(r.ctx, 6, &rec.cb), 0); // Aacute, not expanded
    // The last two numbers are standard encoding codes: 65 for the base A and 194 for the accent.
    EXPECT_EQ(rec.other, std::vector<std::string>{"Aacute seac 120 80 65 194"});

    GlyphRecorder widthOnly;
    // With this result the width is delivered and the outline is not. GlyphSkip below goes further
    // and leaves out the end callback as well.
    widthOnly.result = GlyphWidthOnly;
    ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, "C", &widthOnly.cb), 0);
    EXPECT_EQ(widthOnly.widths, std::vector<std::string>{"G C 500"});
    EXPECT_TRUE(widthOnly.paths.empty());
    GlyphRecorder skip;
    skip.result = GlyphSkip;
    ASSERT_EQ(t1read_iterate_glyphs(r.ctx, &skip.cb), 0);
    EXPECT_EQ(skip.end, 0);
    EXPECT_EQ(t1read_reset_seen(r.ctx), 0);
    EXPECT_EQ(t1read_end_font(r.ctx), 0);

    // The same reader serves a second font.
    ASSERT_EQ(r.Begin(FontText().Text()), 0) << r.Messages();
    EXPECT_EQ(r.info->GlyphCount, 2);
}

// Each reader error code comes from one input: crafted fonts, failing
// streams and memory, client results and a bad charstring.
TEST(T1read, ErrorTable)
{
    // Applies an edit to a fresh default font and returns the text, so that one case can't affect
    // another.
    auto with = [](auto edit) {
        FontText f;
        edit(f);
        return f.Text();
    };
    std::string good = FontText().Text();
    // The common start of the small CID fonts. Two CIDs need three map entries, the last one
    // closing the second glyph. With no font dictionary byte and one offset byte, an entry is a
    // single byte, which keeps the binary data short enough to write out.
    std::string cid = "/CIDInit /CIDFontType 0 def /CIDCount 2 def /FDArray 1 def /FontName /F def\n"
                      "/FDBytes 0 def /GDBytes 1 def\n";
    // The stream and memory settings default to no failure, so most cases give just a text and a
    // code. failMem counts allocations after the reader was created.
    struct Case {
        const char* what;
        std::string text;
        int want;
        TestStreams::Op failOp = TestStreams::None;
        int failId = FONT_SRC_STREAM_ID;
        long failMem = -1;
    };
    // Map bytes are offsets into the binary data. In 3, 3, 5 CID 0 runs from 3 to 3 and does not
    // exist; in 3, 2, 3 its length would be -1. Map bytes 1, 4 name font dictionary 1 where 0 is
    // the last. The subroutine map 5, 5 makes a subroutine of no bytes. Ten position values can't
    // be shared among four masters. Leaving out lenIV makes a one-byte subroutine shorter than the
    // default 4.
    std::vector<Case> cases = {
        {"memory", good, t1readErrNoMemory, TestStreams::None, 0, 3},
        {"tmp write fails", good, t1readErrTmpStream, TestStreams::Write, FONT_TMP_STREAM_ID},
        {"source open fails", good, t1readErrPostScript, TestStreams::Open},
        {"truncated", good.substr(0, good.size() - 30), t1readErrPostScript},
        {"encrypted shorter than lenIV", with([](FontText& f) { f.priv = "/BlueValues [] def\n"; }), t1readErrDecrypt},
        {"glyph ends in return", with([](FontText& f) {
             f.glyphs = "/A " + Rd({N(0), N(100), 13, 11}) + " ND\n";
         }),
         t1readErrUnterminated},
        {"Subrs count 65536", with([](FontText& f) { f.subrs = "/Subrs 65536 array\n"; }), t1readErrSubrsCount},
        {"subr index past count", with([](FontText& f) { f.subrs = "/Subrs 1 array dup 1 " + Rd({11}) + " NP ND\n"; }),
         t1readErrSubrEntry},
        {"glyph name not literal", with([](FontText& f) { f.glyphs = "(A) " + Rd(kGlyphA) + " ND\n"; }),
         t1readErrCharName},
        {"glyph without data", with([](FontText& f) { f.glyphs = "/A ND\n"; }), t1readErrCharEntry},
        {"lenIV -2", with([](FontText& f) { f.priv = "/lenIV -2 def\n"; }), t1readErrKeyValue},
        {"FontType 3", with([](FontText& f) { f.top += "/FontType 3 def\n"; }), t1readErrFontType},
        {"third FD of two", "/CIDInit /FDArray 2 def /FontName /A def /FontName /B def /FontName /C def\n",
         t1readErrFDArray},
        {"CIDFontType 2", "/CIDInit /CIDFontType 2 def\n", t1readErrCIDFontType},
        {"Chameleon", with([](FontText& f) { f.top += "/Chameleon true def\n"; }), t1readErrChameleon},
        {"hires", with([](FontText& f) { f.top += "/hires true def\n"; }), t1readErrHybrid},
        {"no CIDMapOffset", cid + "(Binary) 4 StartData 0000", t1readErrNoCIDMapOffset},
        {"no SubrMapOffset",
         cid + "/CIDMapOffset 0 def /SubrCount 1 def /SDBytes 1 def (Binary) 8 StartData " +
             Str({3, 3 + 5, 8, 0, N(0), N(0), 13, 14, 11, 0}),
         t1readErrNoSubrMapOffset},
        {"no CID 0",
         cid + "/CIDMapOffset 0 def /lenIV -1 def (Binary) 7 StartData " + Str({3, 3, 5, 0, N(0), N(0), 13, 14}),
         t1readErrNoCID0},
        {"Hex StartData", cid + "/CIDMapOffset 0 def (Hex) 4 StartData 00", t1readErrStartDataType},
        {"zero FontMatrix", with([](FontText& f) { f.top += "/FontMatrix [0 0 0 0 0 0] def\n"; }), t1readErrFontMatrix},
        {"Blend without positions", "/WeightVector [0.5 0.5] def /BlendDesignMap [0 0 1 1] def /Blend",
         t1readErrNoBlendPositions},
        {"Blend without map", "/WeightVector [0.5 0.5] def /BlendDesignPositions [0 1] def /Blend",
         t1readErrNoBlendMap},
        {"Blend without weights", "/BlendDesignPositions [0 1] def /BlendDesignMap [0 0 1 1] def /Blend",
         t1readErrNoWeightVector},
        {"positions 10 for 4 masters",
         "/WeightVector [.25 .25 .25 .25] def /BlendDesignMap [0 0 1 1 0 0 1 1] def\n"
         "/BlendDesignPositions [0 0 0 1 0 0 0 1 0 1] def /Blend",
         t1readErrMMGeometry},
        {"GlyphDirectory CID = CIDCount", cid + "/GlyphDirectory 2 5 : " + Str(kNotdef) + " |\n", t1readErrGlyphDirCID},
        {"GlyphDirectory entry without |",
         cid + "/lenIV -1 def /GlyphDirectory 0 5 : " + Str(kNotdef) + " 1 5 : " + Str(kNotdef), t1readErrCharEntry},
        {"CIDMap FD 1 of 1",
         "/CIDInit /CIDCount 1 def /FDArray 1 def /FontName /F def /FDBytes 1 def /GDBytes 1 def\n"
         "/CIDMapOffset 0 def (Binary) 9 StartData " +
             Str({1, 4, 0, 9, N(0), N(0), 13, 14, 0}),
         t1readErrFDIndex},
        {"subr of length 0",
         cid +
             "/CIDMapOffset 0 def /SubrMapOffset 3 def /SDBytes 1 def /SubrCount 1 def\n"
             "(Binary) 9 StartData " +
             Str({5, 9, 9, 5, 5, N(0), N(0), 13, 14}),
         t1readErrSubrLength},
        {"CIDMap offsets falling", cid + "/CIDMapOffset 0 def (Binary) 3 StartData " + Str({3, 2, 3}),
         t1readErrCstrLength},
    };
    for (auto& c : cases) {
        Reader r;
        r.streams.failOp = c.failOp;
        r.streams.failId = c.failId;
        // The limit is counted from the allocations already made, so creating the reader has
        // succeeded and the failure falls inside Begin.
        if (c.failMem >= 0)
            r.mem.failAfter = r.mem.allocations + c.failMem;
        EXPECT_EQ(r.Begin(c.text), c.want) << c.what << ": " << r.Messages();
        // Failures are switched off before the font is ended. Cleanup then runs normally, and the
        // leak check in the destructor covers what Begin left behind after its error.
        r.mem.failAfter = -1;
        r.streams.failOp = TestStreams::None;
        t1read_end_font(r.ctx);
    }
    // Glyph-time errors.
    struct GlyphCase {
        const char* what;
        std::string text;
        // result is what the client's begin callback returns; want is the code that iterating then
        // gives. These fonts open without error: the operators of a charstring are first run when
        // the glyph is delivered.
        int result, want;
    } glyphCases[] = {
        {"quit", good, GlyphQuit, t1readErrClientQuit},
        {"fail", good, GlyphFail, t1readErrClientFail},
        {"invalid op", with([](FontText& f) {
             f.glyphs = "/A " + Rd({N(0), N(0), 13, 0, 14}) + " ND\n";
         }),
         GlyphContinue, t1readErrCstrParse},
        {"undefined subr", with([](FontText& f) {
             // The array has two entries and sets just number 1, so number 0 lies within the count
             // and is still undefined when the glyph calls it.
             f.subrs = "/Subrs 2 array dup 1 " + Rd({11}) + " NP ND\n";
             f.glyphs = "/A " + Rd({N(0), N(0), 13, N(0), 10, 14}) + " ND\n";
         }),
         GlyphContinue, t1readErrCstrParse},
    };
    for (auto& c : glyphCases) {
        Reader r;
        ASSERT_EQ(r.Begin(c.text), 0) << c.what << r.Messages();
        GlyphRecorder rec;
        rec.result = c.result;
        EXPECT_EQ(t1read_iterate_glyphs(r.ctx, &rec.cb), c.want) << c.what;
        t1read_end_font(r.ctx);
    }
    // Creation with memory running out at each step: none or a reader,
    // never an escaping failure or a leak.
    for (long fail = 0; fail < 8; ++fail) {
        TestMemory mem;
        TestStreams streams;
        // The limit moves up by one allocation per round, so creation is cut short at a different
        // point each time. The free below is called whether or not a reader came back, and nothing
        // may stay allocated in either case.
        mem.failAfter = fail;
        t1readCtx ctx = t1read_new(&mem.cb, &streams.cb, T1READ_VERSION, FONTLIB_CHECK_ARGS);
        t1read_free(ctx);
        EXPECT_EQ(mem.live, 0) << fail;
    }
    EXPECT_STREQ(t1read_error_text(30), "inconsitent MM geometry");
    EXPECT_STREQ(t1read_error_text(35), "unknown error");
    EXPECT_STREQ(t1read_error_text(-1), "unknown error");
    Reader r;
    ASSERT_EQ(r.Begin(good), 0);
    EXPECT_EQ(t1read_end_font(r.ctx), 0);
    EXPECT_EQ(t1read_end_font(r.ctx), t1readErrPostScript); // nothing open
}

// Malformed values: what is kept, what is repaired and the warning each
// writes.
TEST(T1read, ValueWarningsAndRepairs)
{
    // The four strings replace the parts of a FontText. message must appear among the warnings,
    // and check looks at what the reader kept, while the font is still open.
    struct Case {
        const char* what;
        std::string top, priv, subrs, glyphs;
        const char* message;
        std::function<void(Reader&)> check;
    };
    const FontText d;
    std::vector<Case> cases = {
        {"no .notdef", d.top, d.priv, d.subrs, "/A " + Rd(kGlyphA) + " ND\n", "missing .notdef glyph (inserted)",
         [](Reader& r) {
             GlyphRecorder rec;
             // The inserted .notdef goes behind the glyphs of the font: A keeps tag 0 and .notdef
             // becomes tag 1, with a width of 250.
             ASSERT_EQ(t1read_get_glyph_by_tag(r.ctx, 1, &rec.cb), 0);
             EXPECT_EQ(rec.widths, std::vector<std::string>{"G .notdef 250"});
         }},
        {"duplicate glyph", d.top, d.priv, d.subrs,
         d.glyphs + "/A " + Rd({N(0), N(99), 13, 14}) + " ND\n/B " + Rd(kNotdef) + " ND\n",
         "duplicate charstring <A> (discarded)",
         [](Reader& r) {
             // The discarded second A takes no tag, so .notdef, A and B are numbered 0, 1 and 2. A
             // keeps its first width of 256 and not the later 99.
             EXPECT_EQ(r.info->GlyphCount, 3);
             GlyphRecorder rec;
             ASSERT_EQ(t1read_get_glyph_by_tag(r.ctx, 2, &rec.cb), 0);
             EXPECT_EQ(rec.widths, std::vector<std::string>{"G B 250"});
             ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, "A", &rec.cb), 0);
             EXPECT_EQ(rec.widths.back(), "G A 256"); // the first A
         }},
        {"sparse subrs", d.top, d.priv,
         "/Subrs 5 array dup 0 " + Rd({11}) + " NP dup 1 " + Rd({11}) + " NP dup 3 " + Rd({11}) + " NP ND\n", d.glyphs,
         "sparse /Subr array (invalidating unset entries)",
         [](Reader& r) {
             const T1ReadRange* range;
             const T1SubrTable* s = t1read_get_fd_subrs(r.ctx, 0, &range);
             // The declared count is kept and the two unset entries hold offset 0. The value 1 is
             // a marker as well, used for an invalidated subroutine in the next case, so a usable
             // offset is greater than 1.
             ASSERT_EQ(s->count, 5);
             EXPECT_EQ(s->offsets[2], 0);
             EXPECT_EQ(s->offsets[4], 0);
             EXPECT_GT(s->offsets[3], 1);
         }},
        {"subr ending in rlineto", d.top, d.priv, "/Subrs 1 array dup 0 " + Rd({N(1), N(1), 5}) + " NP ND\n", d.glyphs,
         "unterminated charstring subr[0] (invalidating)",
         [](Reader& r) {
             const T1ReadRange* range;
             EXPECT_EQ(t1read_get_fd_subrs(r.ctx, 0, &range)->offsets[0], 1);
         }},
        {"encoding code 300", "/FontName /T def /Encoding 256 array dup 300 /A put dup 66 /A put readonly def\n",
         d.priv, d.subrs, d.glyphs, "Invalid codepoint in encoding vector 300",
         [](Reader& r) {
             GlyphInfo* g = nullptr;
             GlyphRecorder rec;
             rec.cb.clientCtx = &g;
             rec.cb.beginGlyph = [](GlyphCallbacks* c, GlyphInfo* gi) {
                 *static_cast<GlyphInfo**>(c->clientCtx) = gi;
                 return (int)GlyphSkip;
             };
             ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, "A", &rec.cb), 0);
             // Code 300 is dropped with a warning and reading goes on. Code 66 becomes the glyph's
             // first code, not one chained behind a bad entry.
             EXPECT_EQ(g->encoding.code, 66);
         }},
        {"FSType 8, StdVW empty, StemSnapH 13", d.top + "/FSType 8 def\n",
         d.priv + "/StdVW [] def /StemSnapH [1 2 3 4 5 6 7 8 9 10 11 12 13] def\n", d.subrs, d.glyphs,
         "/StemSnapH array too big (truncated)",
         [](Reader& r) {
             EXPECT_TRUE(r.Said("/StdVW array empty (discarded)"));
             EXPECT_EQ(r.info->FSType, 8);
             // The empty array leaves StdVW at -1, its value for not set. StemSnapH is cut from 13
             // to its first 12 values.
             EXPECT_EQ(r.info->FDArray.array[0].Private.StdVW, -1);
             EXPECT_EQ(r.info->FDArray.array[0].Private.StemSnapH.count, 12);
         }},
        {"XUID across lines, default matrix, empty Notice",
         d.top + "/XUID [1\r2\r3] def /FontMatrix [0.001 0 0 0.001 0 0] def /Notice () def\n", d.priv, d.subrs,
         d.glyphs, "null charstring name",
         [](Reader& r) {
             // A bare carriage return separates numbers like a space, so 1, 2 and 3 do not run
             // together.
             EXPECT_EQ(r.info->XUID.count, 3);
             EXPECT_EQ(r.info->XUID.values[2], 3);
             // A matrix equal to the default of 0.001 is not recorded, hence a count of 0 although
             // the font sets it twice.
             EXPECT_EQ(r.info->FDArray.array[0].FontMatrix.count, 0);
             EXPECT_STREQ(r.info->Notice.text, "_null_name_substitute_");
         }},
        {"second FamilyBlues", d.top, d.priv + "/FamilyBlues [-10 0] def /FamilyBlues [-20 0 5 6] def\n", d.subrs,
         d.glyphs, "duplicate /FamilyBlues (ignored)",
         [](Reader& r) { EXPECT_EQ(r.info->FDArray.array[0].Private.FamilyBlues.count, 2); }},
        {"FontMatrix with div", d.top + "/FontMatrix [1 2048 div 0 0 1 2048 div 0 0] def\n", d.priv, d.subrs, d.glyphs,
         "", [](Reader& r) { EXPECT_EQ(r.info->UnitsPerEm, 2048); }},
        {"no BlueValues", d.top, "/lenIV -1 def\n", d.subrs, d.glyphs, "/BlueValues missing: FD[0]", [](Reader&) {}},
    };
    for (auto& c : cases) {
        FontText f;
        f.top = c.top;
        f.priv = c.priv;
        f.subrs = c.subrs;
        f.glyphs = c.glyphs;
        Reader r;
        ASSERT_EQ(r.Begin(f.Text()), 0) << c.what << ": " << r.Messages();
        EXPECT_TRUE(r.Said(c.message)) << c.what << ": " << r.Messages();
        // Runs before t1read_end_font because the checks read the font record and deliver glyphs.
        c.check(r);
        t1read_end_font(r.ctx);
    }
    // Bad values end the reading with 15.
    for (const char* top :
         {"/FSType 65536 def", "/ItalicAngle (x) def", "/FontBBox [1 2 3] def", "/OrigFontType /Type3 def",
          "/RunInt /Other def", "/FontBBox [{1 2} 0 0 0] def", "/isFixedPitch 1 def"}) {
        FontText f;
        // The bad entry is added without a line break and runs into the /Private that follows. The
        // slash starts a new token, so the two stay apart.
        f.top += top;
        Reader r;
        EXPECT_EQ(r.Begin(f.Text()), t1readErrKeyValue) << top;
        EXPECT_TRUE(r.Said("bad value")) << top << r.Messages();
    }
}

// Charstring data as hex string, ASCII85 string, and hex-encoded RD data
// (after a -| procedure with readhexstring) all decode to the same glyph.
TEST(T1read, CharstringDataForms)
{
    // The separator matters: a hex string may contain spaces, while the RD form follows a byte
    // count and is written without them.
    auto hex = [](const Bytes& b, const char* sep = " ") {
        static const char* d = "0123456789ABCDEF";
        std::string s;
        for (uint8_t c : b)
            s += std::string(1, d[c >> 4]) + d[c & 15] + sep;
        return s;
    };
    // Packs four bytes into five digits of base 85 starting at !. A short last group is filled
    // with zeros, and just its first n - i + 1 digits are written: with five bytes the second
    // group holds one byte and gives two digits. The 12 bytes used here make three full groups, 15
    // digits.
    auto a85 = [](Bytes b) {
        // Taken before the padding, as the true length decides how many digits of the last group
        // are written.
        size_t n = b.size();
        while (b.size() % 4)
            b.push_back(0);
        std::string s;
        for (size_t i = 0; i < b.size(); i += 4) {
            uint32_t v = (uint32_t)b[i] << 24 | b[i + 1] << 16 | b[i + 2] << 8 | b[i + 3];
            // Remainders come lowest digit first, so the group is filled from its end.
            char g[5];
            for (int k = 4; k >= 0; --k, v /= 85)
                g[k] = (char)('!' + v % 85);
            s.append(g, i + 4 <= n ? 5 : n - i + 1);
        }
        return s;
    };
    struct Case {
        const char* what;
        std::string glyph;
        std::string dashBar;
    } cases[] = {
        {"hex string", "/A <" + hex(kGlyphA) + "> ND\n", ""},
        {"ASCII85", "/A <~" + a85(kGlyphA) + "~> ND\n", ""},
        {"hex RD data", "/A " + std::to_string(kGlyphA.size()) + " -| " + hex(kGlyphA, "") + " |-\n",
         "/-| {string currentfile exch readhexstring pop} def\n"},
    };
    for (auto& c : cases) {
        FontText f;
        // The definition has to come before the charstrings, since it tells the reader that data
        // after -| is hex. The count in front stays in decoded bytes: 12 for 24 digits.
        f.priv = c.dashBar + f.priv;
        // The default subroutine and .notdef are written as binary RD data. One is dropped and the
        // other given as a hex string, so just the form under test decides the result.
        f.subrs = "";
        f.glyphs = "/.notdef <" + hex(kNotdef) + "> ND\n" + c.glyph;
        Reader r;
        ASSERT_EQ(r.Begin(f.Text()), 0) << c.what << ": " << r.Messages();
        GlyphRecorder rec;
        ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, "A", &rec.cb), 0) << c.what;
        EXPECT_EQ(rec.paths, (std::vector<std::string>{"A M 10 0", "A L 10 50"})) << c.what;
        EXPECT_EQ(rec.widths, std::vector<std::string>{"G A 256"}) << c.what;
    }
}

// A synthetic (oblique) font reports its own names, angle, UniqueID and
// matrix, the base font's name as SyntheticBaseFontName and the base's
// charstrings.
TEST(T1read, SyntheticFont)
{
    FontText base;
    base.top = "/FontName /Base def /FullName (Base Font) def /ItalicAngle 0 def /UniqueID 5 def\n"
               "/FontMatrix [0.001 0 0 0.001 0 0] def /Encoding StandardEncoding def\n";
    // The oblique font's entries and a small private dictionary come first, then the lookup of its
    // base in FontDirectory, then the complete base font. Many keys thus appear twice with
    // different values, and the reader must keep the first set for the record and take the glyphs
    // from the second.
    std::string text = "/FontName /Oblique def /FullName (Oblique Font) def /ItalicAngle -12 def\n"
                       "/UniqueID 7 def /FontMatrix [0.001 0 0.0002 0.001 0 0] def\n"
                       "/Private 2 dict dup begin /BlueValues [] def end\n"
                       "FontDirectory /Base known pop\n" +
                       base.Text();
    Reader r;
    ASSERT_EQ(r.Begin(text), 0) << r.Messages();
    EXPECT_STREQ(r.info->FDArray.array[0].FontName.text, "Oblique");
    EXPECT_STREQ(r.info->SyntheticBaseFontName.text, "Base");
    EXPECT_STREQ(r.info->FullName.text, "Oblique Font");
    EXPECT_EQ(r.info->ItalicAngle, -12);
    EXPECT_EQ(r.info->UniqueID, 7);
    // The slant of 0.0002 makes the matrix differ from the default, so its six values are
    // recorded.
    EXPECT_EQ(r.info->FDArray.array[0].FontMatrix.count, 6);
    EXPECT_TRUE(r.info->flags & FontInfoFlagSynthetic);
    GlyphRecorder rec;
    ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, "A", &rec.cb), 0);
    EXPECT_EQ(rec.paths, (std::vector<std::string>{"A M 10 0", "A L 10 50"}));
}

// A CID-keyed font with StartData: glyphs only for CIDs 0, 1 and 5 of 10,
// two font dictionaries with their own subroutines, lenIV and matrix,
// lookup by CID, and the charstrings read from the source on delivery
// (with and without keeping them).
TEST(T1read, CidStartData)
{
    Bytes font = ReadFile(Fixture("fixture-cid.ps"));
    // Runs once without and once with the flag that keeps the charstrings; the expected results
    // are the same for both.
    for (long keep : {0L, (long)T1ReadKeepCidCharstrings}) {
        Reader r;
        r.streams.blockSize = 64;
        ASSERT_EQ(r.Begin(font, T1ReadExpandSeac | keep), 0) << r.Messages();
        EXPECT_TRUE(r.Said("/CIDCount too big (ignored)"));
        const AbstractFontInfo& i = *r.info;
        EXPECT_TRUE(i.flags & FontInfoFlagCID);
        EXPECT_EQ(i.SourceFontType, abfSrcCIDType1);
        EXPECT_STREQ(i.CIDFontName.text, "FixtureCID");
        EXPECT_STREQ(i.Registry.text, "Fixture");
        EXPECT_STREQ(i.Ordering.text, "Tests");
        EXPECT_EQ(i.Supplement, 3);
        // CIDCount is the range of CIDs, not the number of glyphs. Seven of the ten have no
        // charstring, and asking for one of them, such as CID 4 below, finds no glyph.
        EXPECT_EQ(i.CIDCount, 10);
        EXPECT_EQ(i.GlyphCount, 3);
        ASSERT_EQ(i.FDArray.count, 2);
        EXPECT_STREQ(i.FDArray.array[1].FontName.text, "FixtureCID-Beta");
        EXPECT_EQ(i.FDArray.array[1].FontMatrix.count, 6);
        EXPECT_EQ(i.FDArray.array[1].Private.StdVW, 60);
        EXPECT_EQ(i.FDArray.array[0].Private.StdVW, 50);
        for (int pass = 0; pass < 2; ++pass) { // a second delivery reads the same
            GlyphRecorder rec;
            EXPECT_EQ(t1read_get_glyph_by_cid(r.ctx, 5, &rec.cb), 0) << r.Messages();
            EXPECT_EQ(t1read_get_glyph_by_cid(r.ctx, 1, &rec.cb), 0) << r.Messages();
            EXPECT_EQ(t1read_get_glyph_by_cid(r.ctx, 4, &rec.cb), t1readErrNoGlyph);
            EXPECT_EQ(t1read_get_glyph_by_name(r.ctx, "A", &rec.cb), t1readErrNoGlyph);
            // Two lines although four lookups were made: the two that found no glyph recorded
            // nothing. The order is that of the requests, not of the CIDs.
            EXPECT_EQ(rec.widths, (std::vector<std::string>{"G cid5 700", "G cid1 600"}));
            EXPECT_EQ(rec.paths, (std::vector<std::string>{"cid5 M 20 10", "cid5 L 20 310", "cid5 L 220 310",
                                                           "cid1 M 60 0", "cid1 L 60 50", "cid1 L 160 50"}));
            EXPECT_EQ(rec.stems, (std::vector<std::string>{"cid5 1 20 40", "cid1 0 0 20"}));
        }
        GlyphRecorder all;
        ASSERT_EQ(t1read_iterate_glyphs(r.ctx, &all.cb), 0);
        EXPECT_EQ(all.begin, 3);
        EXPECT_EQ(t1read_end_font(r.ctx), 0);
    }
    // The declared length against what the maps use.
    std::string text = Str(font);
    size_t at = text.find("(Binary) ");
    // The search marker is nine characters long, so at + 9 is the first digit of the length and
    // the next space ends it. The length alone is raised by 10 while the data stays, which gives a
    // warning and no error.
    size_t sp = text.find(' ', at + 9);
    long len = std::stol(text.substr(at + 9, sp - at - 9));
    std::string longer = text.substr(0, at + 9) + std::to_string(len + 10) + text.substr(sp);
    Reader r;
    ASSERT_EQ(r.Begin(longer), 0);
    EXPECT_TRUE(r.Said("StartData length is 10 bytes too long (ignored)")) << r.Messages();
    std::string twoBytes = text;
    // Both strings are ten characters long, so the rest of the font keeps its position. Two bytes
    // for the font dictionary index are refused as a bad value.
    twoBytes.replace(twoBytes.find("/FDBytes 1"), 10, "/FDBytes 2");
    // The reader still has the previous font open here; Begin is called without ending it first.
    EXPECT_EQ(r.Begin(twoBytes), t1readErrKeyValue);
}

// A GlyphDirectory out of CID order: glyphs numbered in directory order,
// every CID still found, and the five standard subroutines present.
TEST(T1read, CidGlyphDirectoryOutOfOrder)
{
    Reader r;
    ASSERT_EQ(r.Begin(ReadFile(Fixture("fixture-cid-gd.ps"))), 0) << r.Messages();
    EXPECT_EQ(r.info->GlyphCount, 3);
    const T1ReadRange* range;
    EXPECT_EQ(t1read_get_fd_subrs(r.ctx, 0, &range)->count, 5);
    struct {
        // Listed in directory order. CID 7 comes first and therefore has tag 0, as the last check
        // shows, so the lookup by CID can't count on rising CIDs.
        unsigned cid;
        const char* width;
    } want[] = {{7, "G cid7 700"}, {0, "G cid0 500"}, {3, "G cid3 300"}};
    for (auto& w : want) {
        GlyphRecorder rec;
        ASSERT_EQ(t1read_get_glyph_by_cid(r.ctx, (unsigned short)w.cid, &rec.cb), 0) << w.cid;
        EXPECT_EQ(rec.widths, std::vector<std::string>{w.width});
    }
    GlyphRecorder rec;
    EXPECT_EQ(t1read_get_glyph_by_cid(r.ctx, 1, &rec.cb), t1readErrNoGlyph);
    ASSERT_EQ(t1read_get_glyph_by_tag(r.ctx, 0, &rec.cb), 0);
    EXPECT_EQ(rec.widths, std::vector<std::string>{"G cid7 700"});
}

// A two-axis multiple-master font: the default instance and chosen ones,
// blended values, the instance name, the XUID and the weight vector the
// charstrings blend with.
TEST(T1read, MultipleMasterInstances)
{
    Bytes font = ReadFile(Fixture("fixture-mm.pfa"));
    // The weights multiply the position on both axes: halfway on each gives 0.5 * 0.5 = 0.25 for
    // the four masters, and a corner gives 1 to a single master. In the clamped case 100 is below
    // the first axis and is raised to 200, which the instance name shows as well.
    struct Case {
        const char* what;
        std::vector<float> dv;
        const char* name;
        const char* move;
        std::vector<float> wv;
    } cases[] = {
        {"default", {}, "FixtureMM_550_500_", "a M 130 0", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"550 500", {550, 500}, "FixtureMM_550_500_", "a M 130 0", {0.25f, 0.25f, 0.25f, 0.25f}},
        {"corner 3", {900, 700}, "FixtureMM_900_700_", "a M 160 0", {0, 0, 0, 1}},
        {"clamped", {100, 700}, "FixtureMM_200_700_", "a M 120 0", {0, 0, 1, 0}},
    };
    for (auto& c : cases) {
        Reader r;
        std::vector<float> dv = c.dv;
        // Without a design vector the pointer is null and the font's default instance is read. Its
        // expected results are those of 550 500.
        ASSERT_EQ(r.Begin(font, T1ReadExpandSeac, dv.empty() ? nullptr : dv.data()), 0) << c.what << r.Messages();
        const AbstractFontInfo& i = *r.info;
        EXPECT_STREQ(i.FDArray.array[0].FontName.text, c.name) << c.what;
        EXPECT_STREQ(i.Weight.text, "SnapShotMM");
        // Full name, family name and UniqueID belong to the master font and are not passed on for
        // an instance: the names are null and the number is -1.
        EXPECT_EQ(i.FullName.text, nullptr);
        EXPECT_EQ(i.FamilyName.text, nullptr);
        EXPECT_EQ(i.UniqueID, -1);
        ASSERT_EQ(i.XUID.count, 5);
        int count = 0;
        float* wv = t1read_get_weight_vector(r.ctx, &count);
        ASSERT_EQ(count, 4);
        // The floats can be compared exactly because 0, 0.25 and 1 have exact binary forms.
        EXPECT_EQ(std::vector<float>(wv, wv + 4), c.wv) << c.what;
        GlyphRecorder rec;
        ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, "a", &rec.cb), 0) << r.Messages();
        ASSERT_FALSE(rec.paths.empty());
        EXPECT_EQ(rec.paths[0], c.move) << c.what;
        // The blended numbers below hold for equal weights, so the corner cases skip them. The
        // last two XUID values are the design coordinates of the instance.
        if (c.wv[0] == 0.25f) {
            EXPECT_EQ(i.FontBBox[0], -66);
            EXPECT_EQ(i.FontBBox[1], -25);
            EXPECT_EQ(i.FontBBox[2], 916);
            EXPECT_EQ(i.FontBBox[3], 815);
            EXPECT_EQ(i.XUID.values[3], 550);
            EXPECT_EQ(i.XUID.values[4], 500);
            EXPECT_EQ(i.FDArray.array[0].Private.ForceBold, 1);
        }
    }
    // A master off the corners fails once a design vector asks for weights.
    std::string text = Str(font);
    // Moves the second master from 1 to .5 on the first axis. Without a design vector the font's
    // own weights are used and the positions are not needed for them, so the first Begin succeeds
    // and the second fails.
    text.replace(text.find("[[0 0][1 0]"), 11, "[[0 0][.5 0]");
    float dv[2] = {500, 500};
    Reader r;
    EXPECT_EQ(r.Begin(text), 0) << r.Messages();
    EXPECT_EQ(r.Begin(text, T1ReadExpandSeac, dv), t1readErrMMGeometry);
}

// Name, XUID and blend details of the instance naming.
TEST(T1read, MultipleMasterNamingAndBlends)
{
    // Two axes running from 200 to 900 and from 300 to 700, with a master on each corner. Equal
    // weights mean the middle of both: (200 + 900) / 2 = 550 and (300 + 700) / 2 = 500.
    std::string geometry = "/WeightVector [0.25 0.25 0.25 0.25] def\n"
                           "/BlendDesignPositions [[0 0][1 0][0 1][1 1]] def\n"
                           "/BlendDesignMap [[[200 0][900 1]][[300 0][700 1]]] def /Blend\n";
    struct Case {
        const char* what;
        std::string top;
        int want;
        std::function<void(Reader&)> check;
    } cases[] = {
        {"long name cut", "/FontName /" + std::string(60, 'N') + " def\n" + geometry, 0,
         [](Reader& r) {
             std::string n = r.info->FDArray.array[0].FontName.text;
             // The name is cut to make room for the coordinates: 54 letters and the nine
             // characters of _550_500_ make 63.
             EXPECT_EQ(n, std::string(54, 'N') + "_550_500_");
         }},
        {"XUID of 15", "/FontName /F def /XUID [1 2 3 4 5 6 7 8 9 10 11 12 13 14 15] def\n" + geometry, 0,
         [](Reader& r) {
             // Fifteen values and two coordinates would make 17, one more than the 16 kept. The
             // last original value gives way, so the coordinates stay complete in the final two
             // places.
             ASSERT_EQ(r.info->XUID.count, 16);
             EXPECT_EQ(r.info->XUID.values[13], 14);
             EXPECT_EQ(r.info->XUID.values[14], 550);
             EXPECT_EQ(r.info->XUID.values[15], 500);
         }},
        {"no XUID", "/FontName /F def\n" + geometry, 0, [](Reader& r) { EXPECT_TRUE(r.Said("no XUID in MM font")); }},
        {"blended numbers",
         "/FontName /F def\n" + geometry +
             "/UnderlinePosition {-100 -120 -100 -120} def /ItalicAngle [0 -10 0 -10] def\n",
         0,
         [](Reader& r) {
             // Equal weights give the mean of the four values: (-100 - 120 - 100 - 120) / 4 =
             // -110, and the angle is -20 / 4 = -5. Braces and brackets are both accepted around
             // the values.
             EXPECT_EQ(r.info->UnderlinePosition, -110);
             EXPECT_EQ(r.info->ItalicAngle, -5);
         }},
        {"blend before Blend", "/UnderlinePosition {-100 -120 -100 -120} def\n" + geometry, t1readErrKeyValue,
         [](Reader&) {}},
        {"blend with 3 values", "/FontName /F def\n" + geometry + "/ItalicAngle [0 -10 0] def\n", t1readErrKeyValue,
         [](Reader&) {}},
    };
    for (auto& c : cases) {
        FontText f;
        // Replacing top also removes the default encoding, so it is put back for each case. The
        // font matrix stays out.
        f.top = c.top + "/Encoding StandardEncoding def\n";
        Reader r;
        EXPECT_EQ(r.Begin(f.Text()), c.want) << c.what << ": " << r.Messages();
        // After a failed Begin the font record can't be relied on, so check is run for successful
        // cases alone.
        if (c.want == 0)
            c.check(r);
        t1read_end_font(r.ctx);
    }
}

// A system Type 1 font (when installed) reads with every outline and width
// equal to fontTools' drawing.
TEST(T1read, SystemFontMatchesFontTools)
{
    const std::string font = "/usr/share/fonts/X11/Type1/NimbusSans-Regular.pfb";
    Bytes pfb = ReadFile(font);
    if (pfb.empty())
        GTEST_SKIP() << "URW Type 1 fonts not installed";
    std::string dump;
    ASSERT_EQ(RunCommand(std::string(FONTLIBS_PYTHON) + " " + FONTLIBS_SCRIPTS + "/dump_t1font.py " + font, &dump), 0);
    std::vector<std::string> wantW, wantP, wantS;
    ParseDump(dump, wantW, wantP, wantS);
    Reader r;
    // The reader is given the font bytes without the PFB segment headers, while the script reads
    // the file itself.
    ASSERT_EQ(r.Begin(UnwrapPfb(pfb)), 0) << r.Messages();
    EXPECT_EQ(r.info->GlyphCount, (int32_t)wantW.size());
    GlyphRecorder rec;
    // Dump order again keeps widths and paths in step with the expected lists. The size check
    // below must hold before paths are compared by index.
    for (const std::string& n : Names(dump))
        ASSERT_EQ(t1read_get_glyph_by_name(r.ctx, n.c_str(), &rec.cb), 0) << n;
    EXPECT_EQ(rec.widths, wantW);
    ASSERT_EQ(rec.paths.size(), wantP.size());
    size_t bad = 0;
    for (size_t i = 0; i < wantP.size(); ++i)
        if (rec.paths[i] != wantP[i] && bad++ < 5)
            ADD_FAILURE() << rec.paths[i] << " != " << wantP[i];
    EXPECT_EQ(bad, 0u);
}
