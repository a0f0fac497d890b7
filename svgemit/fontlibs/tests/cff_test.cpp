// CFF reader and Type 2 charstrings: outlines, widths and stems against
// fontTools; the font record; lookups; every reader error from one input.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>

#include "fontlibs/cffread.h"
#include "fontlibs/t2cstr.h"
#include "glyph_recorder.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

// Owns one reader context together with the memory and stream callbacks it was created with. The
// destructor body runs before the members go away, so the context is freed while mem and streams
// still exist.
struct Reader {
    TestMemory mem;
    TestStreams streams;
    cffreadCtx ctx = nullptr;
    AbstractFontInfo* info = nullptr;
    explicit Reader(bool withMessages = true)
    {
        // Only the opening of the debug stream fails, and only during cffread_new, which leaves a
        // reader without a message stream. The failure is switched off again right after, so that
        // the source stream can open later.
        if (!withMessages)
            streams.failOp = TestStreams::Open, streams.failId = CFF_DBG_STREAM_ID;
        ctx = cffread_new(&mem.cb, &streams.cb, CFFREAD_VERSION, FONTLIB_CHECK_ARGS);
        streams.failOp = TestStreams::None;
    }
    ~Reader()
    {
        // Runs for each test, also after a failed Begin, so every error path is checked for leaked
        // memory as well.
        cffread_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
    // Installs data as the source stream and starts the font. Stream settings such as blockSize or
    // failOp must be in place before this call, and info is meant to be read only after a result
    // of 0.
    int Begin(const Bytes& data, long flags = CffReadExpandSeac, long origin = 0)
    {
        streams.Set(CFF_SRC_STREAM_ID, data);
        return cffread_begin_font(ctx, flags, origin, &info);
    }
    std::string Messages() { return streams.Text(CFF_DBG_STREAM_ID); }
};

// Returns the script's output even when it fails: EXPECT records the bad exit code but does not
// stop, and the callers' size checks then catch the short lists.
std::string Dump(const std::string& font)
{
    std::string out;
    int rc = RunCommand(std::string(FONTLIBS_PYTHON) + " " + FONTLIBS_SCRIPTS + "/dump_cff.py " + font, &out);
    EXPECT_EQ(rc, 0);
    return out;
}

// --- a small CFF builder for crafted fonts ---
void Put16(Bytes& b, int v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
// Lays out a CFF INDEX: a 2-byte count, the offset size, count + 1 offsets, then the data. An
// empty one is the count alone, 2 bytes. Two items of one byte each take 2 + 1 + 12 + 2 = 17
// bytes, a size the Encoding cases below rely on.
Bytes Index(const std::vector<Bytes>& items)
{
    Bytes b;
    Put16(b, (int)items.size());
    if (items.empty())
        return b;
    // Offsets always take 4 bytes, so the size depends only on the number of items and their
    // lengths, never on how large the offsets get.
    b.push_back(4);
    // INDEX offsets count from the byte before the data, so the first one is 1. Each later offset
    // marks the end of one item and the start of the next: items of 1 and 1 bytes give 1, 2, 3.
    uint32_t off = 1;
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((uint8_t)(v >> s));
    };
    put32(off);
    for (auto& it : items) {
        off += (uint32_t)it.size();
        put32(off);
    }
    for (auto& it : items)
        b.insert(b.end(), it.begin(), it.end());
    return b;
}
// A 5-byte integer operand, so offsets do not change the DICT's size.
Bytes I(int32_t v) { return Bytes{29, (uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v}; }
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes b;
    for (auto& p : parts)
        b.insert(b.end(), p.begin(), p.end());
    return b;
}
// Two-byte operators are written as 0x0Cxx and become the escape byte 12 and the low byte: 0x0C07
// gives 12, 7.
Bytes Op(int op) { return op >= 0x0C00 ? Bytes{12, (uint8_t)(op & 0xFF)} : Bytes{(uint8_t)op}; }

// Builds header, Name INDEX, Top DICT INDEX, String INDEX and an empty
// global subroutine INDEX, then `tail`. `top` receives the offset of the
// tail (relative to the CFF start) and returns the Top DICT bytes.
Bytes MiniCff(const std::function<Bytes(int32_t)>& top, const std::function<Bytes(int32_t)>& tail,
              const std::vector<Bytes>& strings = {}, int names = 1)
{
    // More than one name is how a test asks for a font set with several fonts; each entry is the
    // same "Test".
    std::vector<Bytes> nameItems(names, Bytes{'T', 'e', 's', 't'});
    // Major version 1, minor 0, a header of 4 bytes and an offset size of 4. The Name INDEX
    // therefore starts at byte 4, which the patched fonts in ErrorTable count on.
    Bytes head = {1, 0, 4, 4};
    Bytes nameIdx = Index(nameItems);
    Bytes strIdx = Index(strings);
    Bytes gsubrs = Index({});
    // top is called twice, first with 0 just to measure it. Its length must not depend on the
    // offset, which holds as long as offsets are written with I().
    size_t topLen = top(0).size();
    // 2 + 1 + 8 is the overhead of the Top DICT INDEX with its single item: count, offset size and
    // two offsets. For SimpleFont() the sum is 4 + 15 + 11 + 17 + 2 + 2 = 51.
    int32_t tailAt = (int32_t)(head.size() + nameIdx.size() + 2 + 1 + 8 + topLen + strIdx.size() + gsubrs.size());
    return Cat({head, nameIdx, Index({top(tailAt)}), strIdx, gsubrs, tail(tailAt)});
}

// A valid name-keyed font: Private (BlueValues) then one glyph "endchar".
const Bytes kPrivate = {139 - 15, 139, 6}; // BlueValues -15 0
// Private takes its size and offset, CharStrings the offset just behind it: the 3 is the length of
// kPrivate and must change with it. extra comes first, so a bad operator under test is met before
// the valid entries.
Bytes NameKeyedTop(int32_t at, const Bytes& extra = {})
{
    return Cat({extra, I((int32_t)kPrivate.size()), I(at), Op(18), I(at + 3), Op(17)});
}
// Glyph 0 is a plain endchar and glyph 1 is the one a test may replace. With the default glyph the
// tail is 3 + 17 = 20 bytes long.
Bytes NameKeyedTail(int32_t, const Bytes& glyph = {14}) { return Cat({kPrivate, Index({Bytes{14}, glyph})}); }
Bytes SimpleFont(Bytes extraTop = {})
{
    return MiniCff([&](int32_t at) { return NameKeyedTop(at, extraTop); },
                   [](int32_t at) { return NameKeyedTail(at); });
}

// A CID-keyed font with `nFd` font dictionaries and glyphs with the given
// CIDs (charset format 0) and FDSelect format 3 ranges {fd, first}.
Bytes CidFont(int nFd, std::vector<int> cids, std::vector<std::pair<int, int>> ranges)
{
    // The tail uses fixed slots: CharStrings at 0, charset at 100, FDArray at 200, FDSelect at
    // 300, Private at 400. Each resize pads to the next slot but would also cut longer content,
    // which limits the CharStrings (7 + 5 bytes per glyph) to 18 glyphs and the FDArray (7 + 15
    // per dictionary) to 6 dictionaries.
    return MiniCff(
        [&](int32_t at) {
            (void)at;
            // SIDs 0 to 390 are the standard strings, so 391 and 392 are the first two of the
            // font's own, "Adobe" and "Identity". The registry operator comes first in the DICT,
            // as a CID-keyed font requires.
            return Cat({I(391), I(392), I(0), Op(0x0C1E), I(at), Op(17), I(at + 100), Op(15), I(at + 200), Op(0x0C24),
                        I(at + 300), Op(0x0C25)});
        },
        [&](int32_t at) {
            Bytes t;
            std::vector<Bytes> glyphs(cids.size(), Bytes{14});
            t = Index(glyphs);
            t.resize(100, 0);
            t.push_back(0); // charset format 0
            // The charset leaves out glyph 0, whose CID is implied to be 0, so cids[0] is never
            // written and only counts as a glyph.
            for (size_t i = 1; i < cids.size(); ++i)
                Put16(t, cids[i]);
            t.resize(200, 0);
            // FDArray: each font DICT points at one shared Private DICT at +400.
            std::vector<Bytes> fds;
            fds.reserve(size_t(nFd));
            for (int i = 0; i < nFd; ++i)
                fds.push_back(Cat({I(3), I(at + 400), Op(18)}));
            Bytes fda = Index(fds);
            t.insert(t.end(), fda.begin(), fda.end());
            // FDSelect format 3: first glyph, then (fd, next first) per range.
            t.resize(300, 0);
            t.push_back(3);
            Put16(t, (int)ranges.size());
            // Only the first range writes its own start; each later start doubles as the end of
            // the range before it, and the glyph count closes the list. Ranges {0, 0}, {1, 2} over
            // 4 glyphs become: count 2, first 0, dictionary 0, next 2, dictionary 1, end 4.
            for (size_t i = 0; i < ranges.size(); ++i) {
                if (i == 0)
                    Put16(t, ranges[0].second);
                t.push_back((uint8_t)ranges[i].first);
                Put16(t, i + 1 < ranges.size() ? ranges[i + 1].second : (int)cids.size());
            }
            t.resize(400, 0);
            t.insert(t.end(), kPrivate.begin(), kPrivate.end());
            return t;
        },
        {Bytes{'A', 'd', 'o', 'b', 'e'}, Bytes{'I', 'd', 'e', 'n', 't', 'i', 't', 'y'}});
}

} // namespace

// Every glyph's width, outline and stems equal fontTools' decoding, for the
// OpenType font and for the bare CFF at a non-zero origin.
TEST(Cffread, GlyphsMatchFontTools)
{
    std::string path = Fixture("fixture-cff.otf");
    std::vector<std::string> wantWidths, wantPaths, wantStems;
    ParseDump(Dump(path), wantWidths, wantPaths, wantStems);
    // Stops here if the script failed or the fixture changed, so that two empty lists cannot pass
    // as equal.
    ASSERT_EQ(wantWidths.size(), 7u);
    // The accented glyph's stems come from its components here; fontTools
    // gives none for it, so it is left out of the stem comparison.
    auto noSeac = [](const std::vector<std::string>& v) { return WithoutGlyph(v, "Aacute"); };
    Bytes otf = ReadFile(path);
    // Five filler bytes move the CFF to origin 5. A reader that forgot to add the origin to one of
    // the font's offsets would read from the wrong place.
    Bytes bare(5, 0xAA);
    Bytes cff = ReadFile(Fixture("fixture-bare.cff"));
    bare.insert(bare.end(), cff.begin(), cff.end());
    struct Case {
        const char* what;
        Bytes data;
        long origin;
        // Blocks of 3 bytes make longer items, such as 5-byte numbers, run across a refill.
        size_t block;
    } cases[] = {{"otf", otf, 0, 0}, {"bare at 5", bare, 5, 0}, {"small blocks", otf, 0, 3}};
    for (auto& c : cases) {
        Reader r;
        // Set before Begin, which already reads through the stream.
        r.streams.blockSize = c.block;
        ASSERT_EQ(r.Begin(c.data, CffReadExpandSeac, c.origin), 0) << c.what << r.Messages();
        GlyphRecorder rec;
        ASSERT_EQ(cffread_iterate_glyphs(r.ctx, &rec.cb), 0) << c.what;
        EXPECT_EQ(rec.widths, wantWidths) << c.what;
        EXPECT_EQ(rec.paths, wantPaths) << c.what;
        // The comparison above prints whole lists, so this names just the first glyph that
        // differs. std::min keeps the index inside both lists when their lengths differ.
        for (size_t i = 0; i < std::min(rec.paths.size(), wantPaths.size()); ++i)
            if (rec.paths[i] != wantPaths[i]) {
                ADD_FAILURE() << rec.paths[i] << " != " << wantPaths[i];
                break;
            }
        EXPECT_EQ(noSeac(rec.stems), noSeac(wantStems)) << c.what;
        EXPECT_EQ(rec.begin, 7);
        EXPECT_EQ(rec.end, 7);
        EXPECT_EQ(cffread_end_font(r.ctx), 0);
    }
}

// The font record, lookups by name, index and standard code, seac left to
// the client, flex without addFlex, and the width-only and skip results.
TEST(Cffread, RecordLookupsAndResults)
{
    Reader r;
    // Flags of 0 leave out CffReadExpandSeac, so the accented glyph reaches the client as a seac
    // call instead of as outlines.
    ASSERT_EQ(r.Begin(ReadFile(Fixture("fixture-cff.otf")), 0), 0);
    EXPECT_EQ(r.info->FSType, 4); // from OS/2
    EXPECT_STREQ(r.info->FullName.text, "Fixture CFF");
    EXPECT_STREQ(r.info->FDArray.array[0].FontName.text, "FixtureCFF-Regular");
    EXPECT_EQ(r.info->SourceFontType, abfSrcCFF);
    EXPECT_EQ(r.info->GlyphCount, 7);
    EXPECT_EQ(r.info->FDArray.array[0].Private.StdVW, 50);
    EXPECT_EQ(r.info->FDArray.array[0].Private.BlueValues.count, 4);

    GlyphRecorder rec;
    EXPECT_EQ(cffread_get_glyph_by_name(r.ctx, "acute", &rec.cb), 0);
    EXPECT_EQ(cffread_get_glyph_by_name(r.ctx, "nosuch", &rec.cb), cffreadErrNoGlyph);
    // A name-keyed font has no CIDs, tag 7 is one past the last of the seven glyphs, and 300 lies
    // outside the 256 standard codes.
    EXPECT_EQ(cffread_get_glyph_by_cid(r.ctx, 1, &rec.cb), cffreadErrNoGlyph);
    EXPECT_EQ(cffread_get_glyph_by_tag(r.ctx, 7, &rec.cb), cffreadErrNoGlyph);
    EXPECT_EQ(cffread_get_glyph_by_std_code(r.ctx, 300, &rec.cb), cffreadErrNoGlyph);
    EXPECT_EQ(cffread_get_glyph_by_std_code(r.ctx, 65, &rec.cb), 0); // A
    EXPECT_EQ(cffread_get_glyph_by_tag(r.ctx, 6, &rec.cb), 0);       // seac not expanded
    // The accent's offset 150 80 comes first, then the standard codes of the base and the accent:
    // 65 is A and 194 is acute.
    EXPECT_EQ(rec.other, std::vector<std::string>{"Aacute seac 150 80 65 194"});
    // Three entries in call order: the failed lookups above must not have delivered a width.
    EXPECT_EQ(rec.widths, (std::vector<std::string>{"G acute 300", "G A 600", "G Aacute 600"}));

    GlyphRecorder noFlex; // B's flexes arrive as curve pairs
    ASSERT_EQ(cffread_get_glyph_by_name(r.ctx, "B", &noFlex.cb), 0);
    EXPECT_EQ(noFlex.paths.size(), 9u);

    GlyphRecorder widthOnly;
    // After the width the outline is left out, but the end call still comes, so a client can rely
    // on it for clean-up.
    widthOnly.result = GlyphWidthOnly;
    ASSERT_EQ(cffread_get_glyph_by_name(r.ctx, "C", &widthOnly.cb), 0);
    EXPECT_EQ(widthOnly.widths.size(), 1u);
    EXPECT_TRUE(widthOnly.paths.empty());
    EXPECT_EQ(widthOnly.end, 1);

    GlyphRecorder skip;
    // Skipping a glyph suppresses both its width and its end call, yet the iteration goes on
    // through all seven and succeeds.
    skip.result = GlyphSkip;
    ASSERT_EQ(cffread_iterate_glyphs(r.ctx, &skip.cb), 0);
    EXPECT_EQ(skip.begin, 7);
    EXPECT_EQ(skip.end, 0);
    EXPECT_TRUE(skip.widths.empty());
    EXPECT_EQ(cffread_reset_seen(r.ctx), 0);
    cffread_end_font(r.ctx);
}

// Each reader error code comes from one input: crafted fonts, failing
// callbacks and failing memory.
TEST(Cffread, ErrorTable)
{
    Bytes otf = ReadFile(Fixture("fixture-cff.otf"));
    Bytes trueSfnt = otf;
    // Replaces the OTTO tag with 0x00010000, the version of sfnt fonts with TrueType outlines.
    trueSfnt[0] = 0, trueSfnt[1] = 1, trueSfnt[2] = 0, trueSfnt[3] = 0;
    Bytes noCffTable = otf;
    // The sfnt table directory starts at byte 12 with 16 bytes per table, the tag first. Renaming
    // the tag hides the table while the rest of the file stays valid.
    for (size_t i = 12; i + 16 <= 12 + 16 * 10; i += 16)
        if (std::memcmp(&noCffTable[i], "CFF ", 4) == 0)
            std::memcpy(&noCffTable[i], "XFF ", 4);
    Bytes badMajor = ReadFile(Fixture("fixture-bare.cff"));
    badMajor[0] = 2;
    auto withTop = [](Bytes extra) { return SimpleFont(std::move(extra)); };
    auto tailOnly = [](const std::function<Bytes(int32_t)>& top) {
        return MiniCff(top, [](int32_t at) { return NameKeyedTail(at); });
    };
    Bytes badOffSize = SimpleFont();
    // 4 header bytes and the 2-byte count come before the offset size. 5 is just above the largest
    // allowed size, 4.
    badOffSize[4 + 2] = 5; // Name INDEX offSize
    Bytes badFirst = SimpleFont();
    // The first offset starts at 4 + 3; adding 3 reaches its low byte, which turns the required 1
    // into 2.
    badFirst[4 + 3 + 3] = 2; // Name INDEX first offset
    // Charstring byte 2 is no valid operator, but charstrings are parsed only when a glyph is
    // asked for. Opening this font therefore succeeds, and it is used with the glyph-time errors
    // below.
    Bytes badGlyph =
        MiniCff([](int32_t at) { return NameKeyedTop(at); }, [](int32_t at) { return NameKeyedTail(at, Bytes{2}); });
    Bytes emptyGlyph = MiniCff([](int32_t at) { return NameKeyedTop(at); },
                               [](int32_t) {
                                   // The second glyph has no bytes, so two neighbouring offsets
                                   // are equal. Unlike a bad operator, this is already found while
                                   // the font is opened.
                                   return Cat({kPrivate, Index({Bytes{14}, Bytes{}})});
                               });

    struct Case {
        const char* what;
        Bytes data;
        int want;
        bool messages = true;
        TestStreams::Op failOp = TestStreams::None;
        // Counted from the allocations the Reader's constructor has already made, so the failure
        // falls into Begin; -1 means that memory does not fail.
        long failMem = -1;
        int glyphResult = GlyphContinue;
    };
    // Byte 139 is the DICT operand 0, so Bytes(49, 139) pushes 49 zeros, one more than the 48 the
    // operand stack holds, and Bytes(6, 139) makes an all-zero matrix.
    std::vector<Case> cases = {
        {"major 2", badMajor, cffreadErrNotCFF},
        {"sfnt not OTTO", trueSfnt, cffreadErrNotCFF},
        {"no CFF table", noCffTable, cffreadErrNoCFFTable},
        {"two fonts",
         MiniCff([](int32_t at) { return NameKeyedTop(at); }, [](int32_t at) { return NameKeyedTail(at); }, {}, 2),
         cffreadErrMultipleFonts},
        {"offSize 5", badOffSize, cffreadErrBadIndexHeader},
        {"first offset 2", badFirst, cffreadErrBadOffsets},
        {"empty charstring", emptyGlyph, cffreadErrBadOffsets},
        {"truncated", Bytes(otf.begin(), otf.begin() + 300), cffreadErrSrcStream},
        {"open fails", otf, cffreadErrSrcStream, true, TestStreams::Open},
        {"read fails in the sfnt header", otf, cffreadErrSfnt, true, TestStreams::Read},
        {"memory", otf, cffreadErrNoMemory, true, TestStreams::None, 1},
        {"CharstringType 3", withTop(Cat({I(3), Op(0x0C06)})), cffreadErrCstrType},
        {"Chameleon", withTop(Op(0x0C14)), cffreadErrChameleon},
        {"lenIV 4", withTop(Cat({I(4), Op(0x0C10)})), cffreadErrDictOp},
        {"op 25 silent", withTop(Op(25)), cffreadErrDictOp, false},
        {"MultipleMaster", withTop(Op(0x0C18)), cffreadErrDictOp},
        {"49 operands", withTop(Cat({Bytes(49, 139), Op(13)})), cffreadErrStackOverflow},
        {"underflow", withTop(Op(13)), cffreadErrStackUnderflow},
        {"zero matrix", withTop(Cat({Bytes(6, 139), Op(0x0C07)})), cffreadErrFontMatrix},
        {"bad BCD", withTop(Cat({Bytes{30, 0x1D, 0xFF}, Op(0x0C02)})), cffreadErrBCD},
        {"SID 999", withTop(Cat({I(999), Op(2)})), cffreadErrSIDBounds},
        {"empty XUID array", withTop(Op(14)), cffreadErrDictArraySize},
        {"CIDFontType 1", withTop(Cat({I(1), Op(0x0C21)})), cffreadErrCIDFontType},
        {"no Private", tailOnly([](int32_t at) {
             return Cat({I(at + 3), Op(17)});
         }),
         cffreadErrNoPrivate},
        {"no CharStrings", tailOnly([](int32_t at) {
             return Cat({I(3), I(at), Op(18)});
         }),
         cffreadErrNoCharStrings},
        {"charset format 5", tailOnly([](int32_t at) {
             // The offset lands on the second byte of Private, 139, which is none of the charset
             // formats 0, 1 and 2.
             return Cat({NameKeyedTop(at), I(at + 1), Op(15)});
         }),
         cffreadErrCharsetFormat},
        {"Encoding format 3",
         MiniCff(
             [](int32_t at) {
                 // 3 bytes of Private and 17 of CharStrings INDEX come first, so the Encoding is
                 // the byte appended right after the normal tail.
                 return Cat({NameKeyedTop(at), I(at + 3 + 17), Op(16)});
             },
             [](int32_t at) {
                 return Cat({NameKeyedTail(at), Bytes{3}});
             }),
         cffreadErrEncodingFormat},
        {"supplement without glyph",
         MiniCff(
             [](int32_t at) {
                 return Cat({NameKeyedTop(at), I(at + 3 + 17), Op(16)});
             },
             [](int32_t at) {
                 // Format 0 with the supplement bit 0x80: no codes, then one supplement that maps
                 // code 65 to SID 99. Neither of the two glyphs has that name, so the supplement
                 // has no target.
                 return Cat({NameKeyedTail(at), Bytes{0x80, 0, 1, 65, 0, 99}});
             }),
         cffreadErrSupplement},
        {"CID without FDArray", tailOnly([](int32_t at) {
             return Cat({I(1), I(2), I(0), Op(0x0C1E), NameKeyedTop(at)});
         }),
         cffreadErrNoFDArray},
        {"FSType 70000",
         MiniCff(
             [](int32_t at) {
                 // SID 391 is the font's own first string, here the PostScript text. Its value
                 // 70000 does not fit in 16 bits.
                 return NameKeyedTop(at, Cat({I(391), Op(0x0C15)}));
             },
             [](int32_t at) { return NameKeyedTail(at); },
             {Bytes{'/', 'F', 'S', 'T', 'y', 'p', 'e', ' ', '7', '0', '0', '0', '0', ' ', 'd', 'e', 'f'}}),
         cffreadErrFSType},
        {"OrigFontType Type3",
         MiniCff(
             [](int32_t at) {
                 return NameKeyedTop(at, Cat({I(391), Op(0x0C15)}));
             },
             [](int32_t at) { return NameKeyedTail(at); }, {[] {
                 std::string s = "/OrigFontType /Type3 def";
                 return Bytes(s.begin(), s.end());
             }()}),
         cffreadErrOrigFontType},
    };
    for (auto& c : cases) {
        Reader r(c.messages);
        // Set after the constructor, which resets failOp to None on its way out.
        r.streams.failOp = c.failOp;
        r.streams.failId = CFF_SRC_STREAM_ID;
        if (c.failMem >= 0)
            r.mem.failAfter = r.mem.allocations + c.failMem;
        EXPECT_EQ(r.Begin(c.data), c.want) << c.what << ": " << r.Messages();
        // The limit is lifted before the font is ended. cffread_end_font is called even after a
        // failed Begin, and the Reader's destructor then checks that nothing is left allocated.
        r.mem.failAfter = -1;
        cffread_end_font(r.ctx);
    }
    // Glyph-time errors.
    struct GlyphCase {
        const char* what;
        Bytes data;
        int result, want;
    } glyphCases[] = {
        {"quit", otf, GlyphQuit, cffreadErrClientQuit},
        {"fail", otf, GlyphFail, cffreadErrClientFail},
        {"invalid op", badGlyph, GlyphContinue, cffreadErrCstrParse},
    };
    for (auto& c : glyphCases) {
        Reader r;
        // These fonts must open without error, so that the code checked below can only come from
        // delivering the glyphs.
        ASSERT_EQ(r.Begin(c.data), 0) << c.what;
        GlyphRecorder rec;
        rec.result = c.result;
        EXPECT_EQ(cffread_iterate_glyphs(r.ctx, &rec.cb), c.want) << c.what;
        cffread_end_font(r.ctx);
    }
    Reader r;
    ASSERT_EQ(r.Begin(otf), 0);
    r.streams.failOp = TestStreams::Close;
    r.streams.failId = CFF_SRC_STREAM_ID;
    // The failed close is reported, but the context survives it: once closing works again, a
    // second call returns 0 and the destructor finds no leak.
    EXPECT_EQ(cffread_end_font(r.ctx), cffreadErrSrcStream);
    r.streams.failOp = TestStreams::None;
    EXPECT_EQ(cffread_end_font(r.ctx), 0);
    EXPECT_STREQ(cffread_error_text(35), "invalid OrigFontType value");
    EXPECT_STREQ(cffread_error_text(36), "unknown error");
}

// DICT details: real operands, matrices and units per em, PostScript text
// editing with the OS/2 fsType kept, warnings for ignored operators.
TEST(Cffread, DictValues)
{
    {
        Reader r;
        // ItalicAngle from the nibbles 1 A 5 C 3 F (1.5E-3).
        Bytes f = SimpleFont(Cat({Bytes{30, 0x1A, 0x5C, 0x3F}, Op(0x0C02), Op(25), Bytes{139}, Op(0x0C0F)}));
        ASSERT_EQ(r.Begin(f), 0) << r.Messages();
        EXPECT_FLOAT_EQ(r.info->ItalicAngle, 0.0015f);
        // With a message stream, operator 25 costs only a warning. The "op 25 silent" case in
        // ErrorTable gives the same operator to a reader without one and gets cffreadErrDictOp.
        EXPECT_NE(r.Messages().find("Invalid DICT op 25 (ignored)"), std::string::npos);
        EXPECT_NE(r.Messages().find("defunct /ForceBoldThreshold operator (ignored)"), std::string::npos);
    }
    {
        Reader r; // 0.0005 0 0 0.0005 0 0 as reals
        // After the prefix 30 come the nibbles A 0 0 0 5 F, where A is the decimal point and F the
        // end: .0005. The units per em follow as 1 / 0.0005 = 2000.
        Bytes half = {30, 0xA0, 0x00, 0x5F};
        Bytes m = Cat({half, Bytes{139, 139}, half, Bytes{139, 139}, Op(0x0C07)});
        ASSERT_EQ(r.Begin(SimpleFont(m)), 0) << r.Messages();
        EXPECT_EQ(r.info->UnitsPerEm, 2000);
        EXPECT_EQ(r.info->FDArray.array[0].FontMatrix.count, 6);
    }
    {
        Reader r;
        std::string ps = "/OrigFontType /TrueType def";
        Bytes f = MiniCff(
            [](int32_t at) {
                return NameKeyedTop(at, Cat({I(391), Op(0x0C15)}));
            },
            [](int32_t at) { return NameKeyedTail(at); }, {Bytes(ps.begin(), ps.end())});
        ASSERT_EQ(r.Begin(f), 0) << r.Messages();
        EXPECT_EQ(r.info->OrigFontType, abfOrigTrueType);
        // The definition was the whole text, so nothing remains to be handed on once it is taken
        // out.
        EXPECT_EQ(r.info->PostScript.text, nullptr);
    }
    {
        Reader r;
        std::string ps = "/FSType 8 def /Other 1 def";
        Bytes f = MiniCff(
            [](int32_t at) {
                return NameKeyedTop(at, Cat({I(391), Op(0x0C15)}));
            },
            [](int32_t at) { return NameKeyedTail(at); }, {Bytes(ps.begin(), ps.end())});
        ASSERT_EQ(r.Begin(f), 0) << r.Messages();
        EXPECT_EQ(r.info->FSType, 8);
        // Just "/FSType 8 def" is cut out; the rest stays byte for byte, with its leading space.
        EXPECT_STREQ(r.info->PostScript.text, " /Other 1 def");
    }
}

// CID-keyed fonts: CIDs out of order are still found; FDSelect ranges and
// font-dictionary indexes stay within their arrays.
TEST(Cffread, CidLookupsAndBounds)
{
    {
        Reader r;
        // Last CID equals count - 1, but the directory is not in order.
        Bytes f = CidFont(2, {0, 3, 1, 2}, {{0, 0}, {1, 2}});
        ASSERT_EQ(r.Begin(f), 0) << r.Messages();
        EXPECT_TRUE(r.info->flags & FontInfoFlagCID);
        EXPECT_EQ(r.info->FDArray.count, 2);
        EXPECT_EQ(r.info->SourceFontType, abfSrcCIDCFF);
        // CID 1 sits at glyph index 2 and CID 3 at index 1, so a lookup that took the CID for an
        // index would succeed with the wrong glyph. Checking rec.current catches that where the
        // return code would not.
        for (int cid : {0, 1, 2, 3}) {
            GlyphRecorder rec;
            EXPECT_EQ(cffread_get_glyph_by_cid(r.ctx, (unsigned short)cid, &rec.cb), 0) << cid;
            EXPECT_EQ(rec.current, "cid" + std::to_string(cid));
        }
        GlyphRecorder rec;
        EXPECT_EQ(cffread_get_glyph_by_cid(r.ctx, 4, &rec.cb), cffreadErrNoGlyph);
        EXPECT_EQ(cffread_get_glyph_by_name(r.ctx, ".notdef", &rec.cb), cffreadErrNoGlyph);
    }
    {
        Reader r; // FDSelect names dictionary 7 of 1 and runs past the glyphs
        // Glyphs 0 and 1 select dictionary 7 although only dictionary 0 exists. The font must
        // still open and deliver all three glyphs.
        Bytes f = CidFont(1, {0, 1, 2}, {{7, 0}, {0, 2}});
        ASSERT_EQ(r.Begin(f), 0) << r.Messages();
        GlyphRecorder rec;
        EXPECT_EQ(cffread_iterate_glyphs(r.ctx, &rec.cb), 0);
        EXPECT_EQ(rec.end, 3);
    }
}

// Type 2 operators on their own: arithmetic, roll, put/get bounds, stack
// limits, subroutine nesting, stem and mask limits.
TEST(T2cstr, OperatorTable)
{
    struct Case {
        const char* what;
        // The raw charstring bytes. The paths beside them are compared only when want is 0, so the
        // failing cases leave them empty.
        Bytes cs;
        int want;
        std::vector<std::string> paths;
    };
    // The one-byte operand form, which covers -107 to 107: n(-107) is 32 and n(107) is 246. Larger
    // values would need another encoding.
    auto n = [](int v) { return (uint8_t)(v + 139); };
    // In "roll 3 -1" the operands 1 2 3 become 2 3 1, and the line uses the first pair, 2 3. In
    // "arith", 7 - 3 = 4 and 4 * 2 = 8 give a line to 8 0. In "roll 0 5" no operand takes part, so
    // 1 2 stays as it is.
    std::vector<Case> cases = {
        {"hmoveto default width", {n(100), 22, n(50), 6, 14}, 0, {"g M 100 0", "g L 150 0"}},
        {"roll 3 -1", {n(1), n(2), n(3), n(3), n(-1), 12, 30, 5, 14}, 0, {"g L 2 3"}},
        {"roll 0 5", {n(1), n(2), n(0), n(5), 12, 30, 5, 14}, 0, {"g L 1 2"}},
        {"arith", {n(7), n(3), 12, 11, n(2), 12, 24, n(0), 5, 14}, 0, {"g L 8 0"}},
        {"put 32", {n(1), n(32), 12, 20, 14}, t2cErrPutBounds, {}},
        {"get -1", {n(-1), 12, 21, 14}, t2cErrGetBounds, {}},
        {"sqrt -1", {n(-1), 12, 26, 14}, t2cErrSqrtDomain, {}},
        {"index past", {n(1), n(1), 12, 29, 14}, t2cErrIndexBounds, {}},
        {"roll n too big", {n(1), n(5), n(1), 12, 30, 14}, t2cErrRollBounds, {}},
        {"invalid op 2", {2}, t2cErrInvalidOp, {}},
        {"endchar two args", {n(1), n(2), 14}, t2cErrStackUnderflow, {}},
        {"rlineto one arg", {n(1), 5}, t2cErrStackUnderflow, {}},
        {"local subr out of range", {n(0), 10}, t2cErrInvalidSubr, {}},
        {"global subr recursion", {n(-107), 29}, t2cErrInvalidGSubr, {}},
        {"hintmask zero stems", {19, 0}, t2cErrHintMask, {}},
        {"truncated", {n(1)}, t2cErrSrcStream, {}},
    };
    // One operand more than the 48 that the stack holds; the overflow must be reported before
    // endchar is reached.
    Bytes many(49, n(1));
    many.push_back(14);
    cases.push_back({"49 operands", many, t2cErrStackOverflow, {}});
    Bytes stems;
    // Each round pushes 24 pairs, 48 operands, which just fills the stack without overflowing it.
    // Four rounds declare 96 stems, the limit, and the extra pair after the loop is the 97th.
    for (int op = 0; op < 4; ++op) {
        for (int i = 0; i < 24; ++i)
            stems.insert(stems.end(), {n(10), n(5)});
        stems.push_back(1);
    }
    stems.insert(stems.end(), {n(10), n(5), 1, 14});
    cases.push_back({"97 stems", stems, t2cErrStemOverflow, {}});

    for (auto& c : cases) {
        TestStreams streams;
        // The global subroutine 0 calls itself: nesting must stop it.
        Bytes data = {n(-107), 29, 11};
        // Subroutine 0 lies at the start of the stream, in front of the charstring. With so few
        // subroutines the bias is 107, so the operand -107 selects index 0.
        int32_t gsubr = 0;
        data.insert(data.end(), c.cs.begin(), c.cs.end());
        streams.Set(CFF_SRC_STREAM_ID, data);
        FontStream* s = streams.cb.open(&streams.cb, CFF_SRC_STREAM_ID, 0);
        // Zeroing the arguments leaves the local subroutine count at 0, so any local call is out
        // of range.
        T2ParseArgs a{};
        a.src = s;
        a.streams = &streams.cb;
        a.defaultWidthX = 500;
        a.gsubrs.count = 1;
        a.gsubrs.offsets = &gsubr;
        GlyphRecorder rec;
        // The parser is called directly here, without the reader that would begin the glyph, so
        // the label and the glyph info have to be set by hand.
        rec.current = "g";
        GlyphInfo gi;
        absfont_init_glyph_info(&gi);
        rec.cb.info = &gi;
        // Parsing starts at offset 3, just behind the three bytes of the subroutine.
        EXPECT_EQ(t2cstr_parse(3, &a, &rec.cb), c.want) << c.what;
        if (c.want == 0) {
            EXPECT_EQ(rec.paths, c.paths) << c.what;
        }
    }
    EXPECT_STREQ(t2cstr_error_text(14), "domain error (sqrt)");
    EXPECT_STREQ(t2cstr_error_text(15), "unknown error");
}

// A counter mask of three horizontal stems becomes a stem3 group; with
// LanguageGroup 1 it is delivered as a counter group instead.
TEST(T2cstr, CounterMaskStem3)
{
    auto n = [](int v) { return (uint8_t)(v + 139); };
    // The stem pairs are deltas: 0 10 gives 0..10, then 20 10 gives 30..40 and 60..70. Mask 0xE0
    // has its top three bits set and so names all three stems; three stems need just one mask
    // byte.
    Bytes cs = {n(0), n(10), n(20), n(10), n(20), n(10), 18, 20, 0xE0, n(0), n(0), 21, 14};
    for (bool lang1 : {false, true}) {
        TestStreams streams;
        streams.Set(CFF_SRC_STREAM_ID, cs);
        T2ParseArgs a{};
        a.src = streams.cb.open(&streams.cb, CFF_SRC_STREAM_ID, 0);
        a.streams = &streams.cb;
        GlyphRecorder rec;
        rec.current = "g";
        GlyphInfo gi;
        absfont_init_glyph_info(&gi);
        if (lang1)
            gi.flags |= GlyphFlagLangGroup1;
        rec.cb.info = &gi;
        ASSERT_EQ(t2cstr_parse(0, &a, &rec.cb), 0);
        if (!lang1) {
            EXPECT_EQ(rec.stems, (std::vector<std::string>{"g 4 0 10", "g 4 30 40", "g 4 60 70"}));
        } else {
            // Each stem now arrives twice: first in the counter group, whose opening entry has a
            // different flag value from the other two, then once more with flags 0.
            EXPECT_EQ(rec.stems, (std::vector<std::string>{"g 18 0 10", "g 2 30 40", "g 2 60 70", "g 0 0 10",
                                                           "g 0 30 40", "g 0 60 70"}));
        }
    }
}

// A large system font, when installed: every glyph's width and outline
// (with subroutines and seac) equal fontTools'.
TEST(Cffread, SystemFontMatchesFontTools)
{
    const std::string path = "/usr/share/fonts/opentype/urw-base35/P052-Roman.otf";
    Bytes data = ReadFile(path);
    if (data.empty())
        GTEST_SKIP() << "URW fonts not installed";
    std::vector<std::string> wantW, wantP, wantS;
    ParseDump(Dump(path), wantW, wantP, wantS);
    Reader r;
    ASSERT_EQ(r.Begin(data), 0) << r.Messages();
    GlyphRecorder rec;
    ASSERT_EQ(cffread_iterate_glyphs(r.ctx, &rec.cb), 0) << r.Messages();
    EXPECT_EQ(rec.widths, wantW);
    // An ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(rec.paths.size(), wantP.size());
    size_t bad = 0;
    // bad goes up for each mismatch, but only the first five are printed, which keeps the log
    // short when a large font goes wrong throughout.
    for (size_t i = 0; i < wantP.size(); ++i)
        if (rec.paths[i] != wantP[i] && bad++ < 5)
            ADD_FAILURE() << rec.paths[i] << " != " << wantP[i];
    EXPECT_EQ(bad, 0u);
}

// A standard-encoded glyph above index 255 keeps its index, and a charset
// range running past the last glyph is cut short.
TEST(Cffread, HighStdCodeGlyphAndLongCharsetRange)
{
    // Builds a name-keyed font with the charset behind Private (3 bytes) and the CharStrings INDEX
    // (3 + 4 * (glyphs + 1) + glyphs). With 3 glyphs the charset lies at 3 + 3 + 16 + 3 = 25 in
    // the tail.
    auto font = [](Bytes charset, int glyphs) {
        return MiniCff(
            [&](int32_t at) {
                return NameKeyedTop(at, Cat({I(at + 3 + 3 + 4 * (glyphs + 1) + glyphs), Op(15)}));
            },
            [&](int32_t) {
                std::vector<Bytes> cs(glyphs, Bytes{14});
                return Cat({kPrivate, Index(cs), charset});
            });
    };
    {
        Bytes charset = {0};
        // The filler SIDs run from 100 to 349 and repeat, but none of them is 34, so glyph 299 is
        // the only "A". Its index does not fit in 8 bits and would come back as 43 if it were cut
        // down.
        for (int g = 1; g < 300; ++g)
            Put16(charset, g == 299 ? 34 : 100 + g % 250); // SID 34 is "A"
        Reader r;
        ASSERT_EQ(r.Begin(font(charset, 300)), 0) << r.Messages();
        EXPECT_EQ(cffread_get_std_code_table(r.ctx)[65], 299);
        GlyphRecorder rec;
        ASSERT_EQ(cffread_get_glyph_by_std_code(r.ctx, 65, &rec.cb), 0);
        EXPECT_EQ(rec.current, "A");
    }
    {
        // Format 2 holds a first SID and a 2-byte count of those that follow, here 5 and 1000
        // more. Glyph 0 is implied, so only glyphs 1 and 2 take SIDs 5 and 6, and SID 7,
        // "ampersand", must not be found.
        Bytes charset = {2};
        Put16(charset, 5);
        Put16(charset, 1000);
        Reader r;
        ASSERT_EQ(r.Begin(font(charset, 3)), 0) << r.Messages();
        GlyphRecorder rec;
        EXPECT_EQ(cffread_get_glyph_by_name(r.ctx, "dollar", &rec.cb), 0);  // SID 5
        EXPECT_EQ(cffread_get_glyph_by_name(r.ctx, "percent", &rec.cb), 0); // SID 6
        EXPECT_EQ(cffread_get_glyph_by_name(r.ctx, "ampersand", &rec.cb), cffreadErrNoGlyph);
    }
}
