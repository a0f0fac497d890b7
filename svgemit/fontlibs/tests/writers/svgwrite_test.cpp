// SVG-font writer: exact output for a small font, the glyph rules, errors,
// comment escaping, a fixed year, and well-formedness for xmllint.
#include <gtest/gtest.h>

#include <deque>
#include <string>

#include "fontlibs/svgwrite.h"
#include "writer_support.h"

using namespace fontlibs_wtest;

namespace {

struct SvgFont {
    TestMemory mem;
    TestStreams streams;
    svwCtx w = nullptr;
    GlyphCallbacks cb{};
    AbstractFontInfo info{};
    FontDictInfo fd{};
    // Deques, because push_back leaves references to earlier elements valid. The pointers T
    // returns, and those stored in each GlyphInfo, must survive later additions; a vector could
    // move its strings and leave them dangling.
    std::deque<GlyphInfo> glyphs;
    std::deque<std::string> texts;

    // The result of svwrite_begin_font is kept in begin rather than checked, so that a test can
    // look at a refused option set.
    explicit SvgFont(long options = 0)
    {
        w = svwrite_new(&mem.cb, &streams.cb, SVWRITE_VERSION, FONTLIB_CHECK_ARGS);
        svwrite_set_year(w, 2024);
        cb = svwrite_glyph_callbacks;
        cb.ctx = w;
        info.FDArray.count = 1;
        info.FDArray.array = &fd;
        absfont_init_all(&info);
        // Set after absfont_init_all so that initialisation cannot overwrite the name.
        fd.FontName.text = T("Test&Font");
        begin = svwrite_begin_font(w, options);
    }
    ~SvgFont() { svwrite_free(w); }
    char* T(const std::string& s)
    {
        texts.push_back(s);
        return texts.back().data();
    }
    // Returns what beginGlyph answered. On anything but GlyphContinue the glyph ends there, with
    // no width, no drawing and no endGlyph call. Passing unicode as false leaves the code without
    // its Unicode flag, which the writer refuses.
    int Glyph(long code, float width, const Draw& draw = {}, const char* name = "g", bool unicode = true)
    {
        glyphs.emplace_back();
        GlyphInfo& g = glyphs.back();
        absfont_init_glyph_info(&g);
        g.name.text = T(name);
        g.encoding.code = (int32_t)code;
        if (unicode)
            g.flags |= GlyphFlagUnicode;
        int r = cb.beginGlyph(&cb, &g);
        if (r != GlyphContinue)
            return r;
        cb.setWidth(&cb, width);
        if (draw)
            draw(&cb);
        cb.endGlyph(&cb);
        return r;
    }
    int End() { return svwrite_end_font(w, &info); }
    std::string Out() { return streams.Text(SVWRITE_DST_STREAM_ID); }
    int begin = 0;
};

// The whole document of a small font, byte for byte.
TEST(SvgWrite, SmallFontExactOutput)
{
    SvgFont f;
    // Covers two conversions at once: the double hyphen, illegal inside an XML comment, is split
    // by a space, and the byte A9 becomes a numeric character reference.
    f.info.Notice.text = f.T("Notice -- with (C) \xA9 sign");
    // Code 0xFFFF comes out as the missing-glyph element, with no unicode attribute.
    f.Glyph(0xFFFF, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
    // Lines are written relative and curves absolute: from 10,20 to 40,20 gives l30,0, while the
    // curve keeps its coordinates as C1,2 3,4 5,6.
    f.Glyph(0x41, 600.5f, [](GlyphCallbacks* cb) {
        cb->moveTo(cb, 10, 20);
        cb->lineTo(cb, 40, 20);
        cb->curveTo(cb, 1, 2, 3, 4, 5, 6);
    });
    f.Glyph(0x20, 250);
    // The width shows the limit of six significant digits: 1234567.5 is written as 1.23457e+06.
    f.Glyph(0x3C, 1234567.5f);
    // The name Euro does not appear in the output, since no glyph-name option is set.
    f.Glyph(0x20AC, 500, {}, "Euro");
    ASSERT_EQ(f.End(), 0);
    EXPECT_EQ(f.Out(), "<font horiz-adv-x=\"1000\">\n"
                       "<!-- Notice - - with (C) &#xA9; sign -->\n"
                       "<!-- Copyright (c) 2024 Tollan. All rights reserved. -->\n"
                       "<font-face font-family=\"Test&amp;Font\" units-per-em=\"1000\" underline-position=\"-100\" "
                       "underline-thickness=\"50\">\n"
                       "<font-face-src><font-face-name name=\"Test&amp;Font\"/></font-face-src>\n"
                       "</font-face>\n"
                       "<missing-glyph horiz-adv-x=\"500\" d=\"M0,0l10,0l0,10l-10,0z\"/>\n"
                       "<glyph unicode=\"A\" horiz-adv-x=\"600.5\" d=\"M10,20l30,0C1,2 3,4 5,6z\"/>\n"
                       "<glyph unicode=\" \" horiz-adv-x=\"250\"/>\n"
                       "<glyph unicode=\"&lt;\" horiz-adv-x=\"1.23457e+06\"/>\n"
                       "<glyph unicode=\"&#x20AC;\" horiz-adv-x=\"500\"/>\n"
                       "</font>\n");
}

// Which codes are written, skipped or refused.
TEST(SvgWrite, GlyphCodesAndNames)
{
    struct Case {
        long code;
        int result;
        const char* text; // expected in the output, or null
    };
    // Tab and newline are the control codes here that get written, as raw characters. With
    // SvgGlyphNameNonAscii, 0xE9 carries a glyph-name; for 0x65 the expected text runs straight
    // from the code to horiz, which proves that no name was put between them.
    const std::vector<Case> cases = {
        {9, GlyphContinue, "<glyph unicode=\"\t\""},
        {10, GlyphContinue, "<glyph unicode=\"\n\""},
        {0, GlyphSkip, nullptr},
        {11, GlyphSkip, nullptr},
        {31, GlyphSkip, nullptr},
        {0xFFFE, GlyphSkip, nullptr},
        {0xE9, GlyphContinue, "<glyph unicode=\"&#xE9;\" glyph-name=\"eacute\""},
        {0x65, GlyphContinue, "<glyph unicode=\"e\" horiz"},
    };
    SvgFont f(SvgGlyphNameNonAscii | SvgNewlineCRLF);
    for (const Case& c : cases)
        EXPECT_EQ(f.Glyph(c.code, 500, {}, c.code == 0xE9 ? "eacute" : "e"), c.result) << c.code;
    // Skipped glyphs are not errors: the font still ends with 0.
    ASSERT_EQ(f.End(), 0);
    std::string out = f.Out();
    for (const Case& c : cases) {
        if (c.text) {
            EXPECT_NE(out.find(c.text), std::string::npos) << c.code << "\n" << out;
        }
    }
    EXPECT_NE(out.find("/>\r\n"), std::string::npos) << "CR LF line ends";
}

// Refused calls and the errors that stop a font.
TEST(SvgWrite, ErrorsStopTheFont)
{
    {
        // The two glyph-name options exclude each other, so the font is refused at its beginning.
        SvgFont f(SvgGlyphNameAlways | SvgGlyphNameNonAscii);
        EXPECT_EQ(f.begin, svwErrBadCall);
    }
    {
        SvgFont f;
        // The failure is remembered: beginGlyph answers GlyphFail, and End then gives the specific
        // code.
        EXPECT_EQ(f.Glyph(0x41, 500, {}, "A", false), GlyphFail);
        EXPECT_EQ(f.End(), svwErrNoUnicode);
        EXPECT_STREQ(svwrite_error_text(svwErrNoUnicode), "glyph Unicode value not provided");
    }
    {
        SvgFont f;
        f.Glyph(0x41, 500, [](GlyphCallbacks* cb) { cb->seac(cb, 0, 0, 65, 194); });
        EXPECT_EQ(f.End(), svwErrBadCall);
    }
    {
        SvgFont f;
        // Set after the constructor has begun the font, so the failing open of the destination is
        // one that comes later.
        f.streams.failOp = TestStreams::Open;
        f.streams.failId = SVWRITE_DST_STREAM_ID;
        f.Glyph(0x41, 500);
        EXPECT_EQ(f.End(), svwErrDstStream);
    }
    {
        SvgFont f;
        f.streams.failOp = TestStreams::Write;
        f.streams.failId = SVWRITE_TMP_STREAM_ID;
        f.Glyph(0x41, 500);
        EXPECT_EQ(f.End(), svwErrTmpStream);
    }
}

// A notice naming the maker suppresses the generated copyright; without a
// fixed year the current one is used.
TEST(SvgWrite, CopyrightComment)
{
    SvgFont f;
    f.info.Notice.text = f.T("Copyright Tollan");
    f.Glyph(0x41, 500);
    ASSERT_EQ(f.End(), 0);
    // The notice itself lacks this phrase, so finding it would mean the generated line was
    // written.
    EXPECT_EQ(f.Out().find("All rights reserved"), std::string::npos);
}

// Standalone documents and fragments are well-formed XML.
TEST(SvgWrite, OutputIsWellFormedForXmllint)
{
    for (long options : {0L, (long)SvgStandalone}) {
        SvgFont f(options);
        // Holds what could break a comment: double hyphens, markup characters, and a final hyphen
        // that would run into the closing delimiter.
        f.info.Copyright.text = f.T("a--b-- <odd> & \"quoted\" -");
        // The ampersand here and the double quote below must be escaped inside the unicode
        // attribute.
        f.Glyph(0x26, 500, [](GlyphCallbacks* cb) { Box(cb, 0, 0, 10, 10); });
        f.Glyph(0x22, 500);
        ASSERT_EQ(f.End(), 0);
        std::string path = fontlibs_test::TempDir() + "/font.svg";
        std::string out = f.Out();
        fontlibs_test::WriteFile(path, Bytes(out.begin(), out.end()));
        std::string log;
        EXPECT_EQ(fontlibs_test::RunCommand("xmllint --noout " + Shell(path) + " 2>&1", &log), 0) << log << out;
    }
}

} // namespace
