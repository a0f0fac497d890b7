// Type 1 charstrings: a system Type 1 font's glyphs (flex, hint
// replacement, seac) against fontTools, operator rules and decryption.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <sstream>
#include <string>

#include "fontlibs/t1cstr.h"
#include "fonttables.h"
#include "glyph_recorder.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

// Where each subroutine and glyph starts in the dumped charstring file. The vector keeps the
// glyphs in dump order, which the comparison relies on; the map serves seac, which names its two
// components by standard encoding code.
struct Charstrings {
    std::vector<int32_t> subrs;
    std::vector<std::pair<std::string, int32_t>> glyphs;
    std::map<std::string, int32_t> byName;
    // Static so that it can be passed as a plain function pointer, with the object coming back
    // through ctx. The code must be a valid index into the name table. A name the font lacks gives
    // -1, the answer for no such glyph.
    static long Lookup(void* ctx, int code)
    {
        auto* self = static_cast<Charstrings*>(ctx);
        auto it = self->byName.find(fontlibs::kStdEncodingNames[code]);
        return it == self->byName.end() ? -1 : it->second;
    }
};

// Holds the stream and the arguments for a parse together. args points into streams, so the object
// must stay in place while parsing; the remaining arguments are zero until a test sets them.
struct Parse {
    TestStreams streams;
    T1ParseArgs args{};
    explicit Parse(const Bytes& data)
    {
        streams.Set(FONT_TMP_STREAM_ID, data);
        args.src = streams.cb.open(&streams.cb, FONT_TMP_STREAM_ID, 0);
        args.streams = &streams.cb;
    }
};

} // namespace

// Every glyph of a Type 1 system font, with seac expanded, equals
// fontTools' outline and width.
TEST(T1cstr, SystemFontMatchesFontTools)
{
    const std::string font = "/usr/share/fonts/X11/Type1/NimbusRoman-Regular.pfb";
    if (ReadFile(font).empty())
        GTEST_SKIP() << "URW Type 1 fonts not installed";
    std::string dir = TempDir();
    std::string index;
    ASSERT_EQ(RunCommand(std::string(FONTLIBS_PYTHON) + " " + FONTLIBS_SCRIPTS + "/dump_t1.py " + font + " " + dir +
                             "/cs.bin",
                         &index),
              0);
    Charstrings cs;
    std::vector<std::string> wantW, wantP, wantS;
    std::istringstream in(index);
    std::string line, dump;
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string tag, name;
        ls >> tag;
        // R lines give subroutine offsets, and their order is the subroutine number. X lines give
        // a glyph's name and offset. What remains is the expected outline dump, kept for
        // ParseDump.
        if (tag == "R") {
            int32_t off;
            ls >> off;
            cs.subrs.push_back(off);
        } else if (tag == "X") {
            int32_t off;
            ls >> name >> off;
            cs.glyphs.push_back({name, off});
            cs.byName[name] = off;
        } else {
            dump += line + "\n";
        }
    }
    ParseDump(dump, wantW, wantP, wantS);
    Parse p(ReadFile(dir + "/cs.bin"));
    p.args.flags = T1C_EXPAND_SEAC;
    p.args.subrs.count = (int32_t)cs.subrs.size();
    p.args.subrs.offsets = cs.subrs.data();
    p.args.lookupCtx = &cs;
    p.args.getStdEncGlyphOffset = &Charstrings::Lookup;
    GlyphRecorder rec;
    // Glyphs are parsed in dump order because the recorder's lists are compared with the expected
    // ones by position. The name is set first, since the parser knows just an offset and the
    // recorder labels its lines with it.
    for (auto& g : cs.glyphs) {
        rec.current = g.first;
        ASSERT_EQ(t1cstr_parse(g.second, &p.args, &rec.cb), 0) << g.first;
    }
    EXPECT_EQ(rec.widths, wantW);
    ASSERT_EQ(rec.paths.size(), wantP.size());
    size_t bad = 0;
    // The increment stands behind the comparison, so bad counts the mismatches and not the paths.
    // Five are printed; the total is still checked below.
    for (size_t i = 0; i < wantP.size(); ++i)
        if (rec.paths[i] != wantP[i] && bad++ < 5)
            ADD_FAILURE() << rec.paths[i] << " != " << wantP[i];
    EXPECT_EQ(bad, 0u);
}

// Operator rules: widths, due movetos, hint replacement, flex checks,
// blends and bounds.
TEST(T1cstr, OperatorTable)
{
    // One-byte charstring operands cover -107 to 107, stored as v + 139: 0 is 139 and 100 is 239.
    auto n = [](int v) { return (uint8_t)(v + 139); };
    struct Case {
        const char* what;
        Bytes cs;
        int want;
        std::vector<std::string> paths, widths, stems;
        int16_t masters = 0;
    };
    // 500 x 65536 as a 32-bit integer operand.
    Bytes wide = {n(50), 255, 0x01, 0xF4, 0x00, 0x00, 13, 14};
    // The two-byte width 248, 136 is (248 - 247) * 256 + 136 + 108 = 500. After closepath the
    // curve starts with a repeated moveto. Hint replacement calls subroutine 1, whose stem 5 10
    // arrives as 5 to 15 with the mark 8. The flex case supplies three of the seven movetos. The
    // blend gives 10 + 0.5 * 4 = 12, and its line gets the moveto still due.
    std::vector<Case> cases = {
        {"hsbw then rmoveto", {n(50), 248, 136, 13, n(0), n(100), 21, 14}, 0, {"g M 50 100"}, {"G g 500"}, {}},
        {"16.16 width", wide, 0, {}, {"G g 500"}, {}},
        {"curve after closepath",
         {n(0), n(100), 13, n(10), n(0), 21, 9, n(1), n(2), n(3), n(4), n(5), n(6), 8, 14},
         0,
         {"g M 10 0", "g M 10 0", "g C 11 2 14 6 19 12"},
         {"G g 100"},
         {}},
        {"hint replacement",
         {n(0), n(100), 13, n(10), n(20), 1, n(0), n(0), 21, n(1), n(1), n(3), 12, 16, 12, 17, 10, 14},
         0,
         {"g M 0 0"},
         {"G g 100"},
         {"g 0 10 30", "g 8 5 15"}},
        {"flex with six points",
         {n(0), n(100), 13,   n(0), n(1),  12,   16,   n(1), n(1), 21, n(1), n(1),
          21,   n(1),   n(1), 21,   n(50), n(0), n(0), n(3), n(0), 12, 16,   14},
         t1cErrFlex,
         {},
         {},
         {}},
        {"blend with one master", {n(1), n(1), n(14), 12, 16, 14}, t1cErrInvalidWV, {}, {}, {}, 1},
        {"blend of two masters",
         {n(0), n(100), 13, n(10), n(4), n(1), n(14), 12, 16, n(0), 5, 14},
         0,
         {"g M 0 0", "g L 12 0"},
         {"G g 100"},
         {},
         2},
        {"callsubr out of range", {n(5), 10}, t1cErrCallsubrBounds, {}, {}, {}},
        {"subr recursion", {n(0), 10}, t1cErrCallsubrBounds, {}, {}, {}},
        {"25 operands", Bytes(25, n(1)), t1cErrStackOverflow, {}, {}, {}},
        {"byte 28", {28}, t1cErrInvalidOp, {}, {}, {}},
        {"put 32", {n(1), n(32), 12, 20}, t1cErrPutBounds, {}, {}, {}},
        {"rlineto one arg", {n(1), 5}, t1cErrStackUnderflow, {}, {}, {}},
    };
    for (auto& c : cases) {
        // Subroutine 0 calls itself; subroutine 1 is a stem then return.
        Bytes data = {n(0), 10, 11, n(5), n(10), 1, 11};
        std::vector<int32_t> subrs = {0, 3};
        // The two subroutines take 3 and 4 bytes, so the tested charstring starts at 7. Both are
        // present in each case, which makes subroutine 5 out of range and leaves 0 to recurse
        // until the call depth runs out.
        int32_t at = (int32_t)data.size();
        data.insert(data.end(), c.cs.begin(), c.cs.end());
        Parse p(data);
        p.args.subrs.count = 2;
        p.args.subrs.offsets = subrs.data();
        p.args.nMasters = c.masters;
        p.args.WV[0] = 0.5f;
        p.args.WV[1] = 0.5f;
        GlyphRecorder rec;
        rec.current = "g";
        EXPECT_EQ(t1cstr_parse(at, &p.args, &rec.cb), c.want) << c.what;
        // A failed parse may have delivered part of a glyph before the error, so output is
        // compared for successful cases alone.
        if (c.want == 0) {
            EXPECT_EQ(rec.paths, c.paths) << c.what;
            EXPECT_EQ(rec.widths, c.widths) << c.what;
            EXPECT_EQ(rec.stems, c.stems) << c.what;
        }
    }
}

// Charstring decryption drops lenIV bytes and refuses a lenIV longer than
// the charstring.
TEST(T1cstr, Decrypt)
{
    // Encrypt "abc" behind 4 bytes with the charstring key.
    const char plain[] = "\0\0\0\0abc";
    char cipher[7];
    // Same cipher as eexec with a different starting key. The four zero bytes in front are the
    // ones lenIV stands for.
    uint16_t r = 4330;
    for (int i = 0; i < 7; ++i) {
        uint8_t c = (uint8_t)((uint8_t)plain[i] ^ (r >> 8));
        r = (uint16_t)((uint32_t)(c + r) * 52845u + 22719u);
        cipher[i] = (char)c;
    }
    char out[8] = {0};
    // The length goes in as the cipher length and comes back as the plain length: 7 - 4 = 3. It is
    // set again before each call for that reason.
    long len = 7;
    EXPECT_EQ(t1cstr_decrypt(4, &len, cipher, out), 0);
    EXPECT_EQ(len, 3);
    EXPECT_EQ(std::string(out, 3), "abc");
    len = 3;
    EXPECT_EQ(t1cstr_decrypt(4, &len, cipher, out), t1cErrLenIV);
    len = 3;
    EXPECT_EQ(t1cstr_decrypt(-1, &len, cipher, out), t1cErrLenIV);
    EXPECT_STREQ(t1cstr_error_text(18), "invalid flex operator");
    EXPECT_STREQ(t1cstr_error_text(19), "unknown error");
}
