// sfnt directories: writing with checksums (checked by fontTools), reading
// directories and collections, and the error paths.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fontlibs/sfntread.h"
#include "fontlibs/sfntwrite.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

// Reads four bytes, most significant first. The casts come before the shifts because a byte
// promotes to a signed int, where 0x80 << 24 would not fit. The index is not checked, so at + 3
// must lie inside the data; the layout test asserts the size first.
uint32_t Be32(const Bytes& b, size_t at)
{
    return ((uint32_t)b[at] << 24) | ((uint32_t)b[at + 1] << 16) | ((uint32_t)b[at + 2] << 8) | b[at + 3];
}
uint16_t Be16(const Bytes& b, size_t at) { return (uint16_t)((b[at] << 8) | b[at + 1]); }

// A table whose bytes are given; optionally omitted or failing.
struct Table {
    SfntTableSpec spec{};
    Bytes bytes;
    bool omit = false;
    bool failWrite = false;
    Table(const char* tag, Bytes data, int writeOrder) : bytes(std::move(data))
    {
        // The callbacks are captureless lambdas, as plain function pointers require, and find
        // their table through this pointer. A copy or move would leave it aimed at the old object.
        spec.ctx = this;
        spec.tag = SFNT_TAG(tag[0], tag[1], tag[2], tag[3]);
        spec.fill = [](SfntTableSpec* s, int* omit) {
            *omit = static_cast<Table*>(s->ctx)->omit;
            return 0;
        };
        // The last two parameters stay unnamed and unset, so the table supplies bytes and no
        // checksum of its own. A short write counts as failure just like failWrite; either makes
        // the callback return 1.
        spec.write = [](SfntTableSpec* s, FontStreamCallbacks* cb, FontStream* st, int*, uint32_t*) {
            auto* t = static_cast<Table*>(s->ctx);
            if (t->failWrite)
                return 1;
            size_t n = t->bytes.size();
            return cb->write(cb, st, n, reinterpret_cast<const char*>(t->bytes.data())) == n ? 0 : 1;
        };
        spec.write_order = writeOrder;
    }
};

// A head table of 54 bytes, which is not a multiple of four and so also exercises padding. Bytes 8
// to 11, the checksum adjustment, stay zero here and are patched in the finished font. 0x03E8 is
// 1000.
Bytes HeadTable()
{
    Bytes h(54, 0);
    h[1] = 1;                                               // version 1.0
    h[12] = 0x5F, h[13] = 0x0F, h[14] = 0x3C, h[15] = 0xF5; // magic
    h[18] = 0x03, h[19] = 0xE8;                             // unitsPerEm 1000
    return h;
}

struct Writer {
    TestMemory mem;
    TestStreams streams;
    sfntwriteCtx ctx;
    Writer() { ctx = sfntwrite_new(&mem.cb, &streams.cb, SFNTWRITE_VERSION, FONTLIB_CHECK_ARGS); }
    ~Writer()
    {
        sfntwrite_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
    // Runs the writer's steps in the one order it accepts: register, init, fill, write. The first
    // failing step ends the run and its code is returned, so a test can expect an error from any
    // step. The tables are registered in the order given, which need not be the write order or the
    // tag order.
    int Write(const std::vector<Table*>& tables)
    {
        for (Table* t : tables)
            if (int rc = sfntwrite_register_table(ctx, &t->spec))
                return rc;
        if (int rc = sfntwrite_init_tables(ctx))
            return rc;
        if (int rc = sfntwrite_fill_tables(ctx))
            return rc;
        return sfntwrite_write_font(ctx, nullptr, 0x4F54544F);
    }
};

} // namespace

// Tables come out in write order with padding; the directory is sorted by
// tag; fontTools accepts every checksum and the checksum adjustment.
TEST(Sfntwrite, LayoutAndChecksumsCheckedByFontTools)
{
    Writer w;
    Table cmap("cmap", Bytes{1, 2, 3, 4, 5}, 10);
    Table cff("CFF ", Bytes{9, 8, 7, 6, 5, 4, 3}, 20);
    Table gpos("GPOS", Bytes(8, 0x11), 30);
    Table head("head", HeadTable(), 5);
    Table gone("zzzz", Bytes(3, 1), 1);
    gone.omit = true;
    // Registration order, write order and tag order all differ here, so a mix-up of any two shows.
    // The omitted table has the lowest write order; had it been written, the other data would have
    // shifted.
    ASSERT_EQ(w.Write({&gpos, &cff, &cmap, &head, &gone}), 0);
    Bytes out = w.streams.Data(SFNTWRITE_DST_STREAM_ID);
    EXPECT_FALSE(w.streams.Get(SFNTWRITE_DST_STREAM_ID)->open);
    ASSERT_GE(out.size(), 12u + 4 * 16);
    EXPECT_EQ(Be32(out, 0), 0x4F54544Fu);
    EXPECT_EQ(Be16(out, 4), 4);  // omitted table not counted
    // With four tables the largest power of two is 4, so searchRange is 16 * 4 = 64, entrySelector
    // is log2 of 4 = 2 and rangeShift is 4 * 16 - 64 = 0.
    EXPECT_EQ(Be16(out, 6), 64); // searchRange
    EXPECT_EQ(Be16(out, 8), 2);
    EXPECT_EQ(Be16(out, 10), 0);
    // Tags sort by byte value, so capitals come before small letters: CFF and GPOS stand ahead of
    // cmap and head.
    const char* dirOrder[] = {"CFF ", "GPOS", "cmap", "head"};
    uint32_t offsets[4];
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(std::string((const char*)&out[12 + 16 * i], 4), dirOrder[i]);
        // A directory entry is 16 bytes behind the 12-byte header: tag at 0, checksum at 4, offset
        // at 8, length at 12. The checks below index it the same way.
        offsets[i] = Be32(out, 12 + 16 * i + 8);
    }
    // Data order head, cmap, CFF, GPOS; the 5-byte cmap is padded to 8.
    EXPECT_EQ(offsets[3], 12u + 64);
    // The 54 bytes of head take 56 with padding. Starting from 76, the tables lie at 76 (head),
    // 132 (cmap), 140 (CFF) and 148 (GPOS), and the file ends at 156.
    EXPECT_EQ(offsets[2], offsets[3] + 56);
    // The directory keeps the true length of 5, not the padded 8. The checksum below does run over
    // the padding, as if the last word were 05 00 00 00.
    EXPECT_EQ(Be32(out, 12 + 16 * 2 + 12), 5u);
    EXPECT_EQ(offsets[0], offsets[2] + 8);
    EXPECT_EQ(Be32(out, 12 + 16 * 2 + 4), 0x01020304u + 0x05000000u);
    EXPECT_EQ(out.size(), offsets[1] + 8);

    std::string dir = TempDir();
    WriteFile(dir + "/t.otf", out);
    std::string tags;
    int rc =
        RunCommand(std::string(FONTLIBS_PYTHON) + " " + FONTLIBS_SCRIPTS + "/check_sfnt.py " + dir + "/t.otf", &tags);
    EXPECT_EQ(rc, 0) << tags;
    EXPECT_NE(tags.find("head"), std::string::npos);
}

// searchRange, entrySelector and rangeShift for one and three tables; no
// head table means no adjustment patch.
TEST(Sfntwrite, SearchFieldsAndNoHead)
{
    struct Case {
        int n;
        // One table gives 16, 0 and 0. For three tables the largest power of two is 2, so the
        // range is 32, the selector 1 and the shift 3 * 16 - 32 = 16.
        uint16_t range, selector, shift;
    } cases[] = {{1, 16, 0, 0}, {3, 32, 1, 16}};
    for (auto& c : cases) {
        Writer w;
        std::vector<Table> tables;
        // Reserving for the largest case keeps emplace_back from reallocating. A move of the
        // elements would break both the pointers collected in ptrs and the spec.ctx pointer inside
        // each table.
        tables.reserve(3);
        const char* tags[] = {"aaaa", "bbbb", "cccc"};
        std::vector<Table*> ptrs;
        for (int i = 0; i < c.n; ++i) {
            tables.emplace_back(tags[i], Bytes(4, (uint8_t)i), i);
            ptrs.push_back(&tables.back());
        }
        ASSERT_EQ(w.Write(ptrs), 0);
        Bytes out = w.streams.Data(SFNTWRITE_DST_STREAM_ID);
        EXPECT_EQ(Be16(out, 6), c.range);
        EXPECT_EQ(Be16(out, 8), c.selector);
        EXPECT_EQ(Be16(out, 10), c.shift);
        // Header, 16 bytes of directory and 4 bytes of data per table: 32 bytes for one table and
        // 72 for three, with nothing added at the end.
        EXPECT_EQ(out.size(), 12u + 16u * c.n + 4u * c.n);
    }
}

// Wrong states, duplicates, failing tables and failing streams.
TEST(Sfntwrite, Errors)
{
    {
        Writer w;
        EXPECT_EQ(sfntwrite_fill_tables(w.ctx), sfntwriteErrBadCall);
        Table a("aaaa", Bytes(4), 0), b("aaaa", Bytes(4), 0);
        EXPECT_EQ(sfntwrite_register_table(w.ctx, &a.spec), 0);
        EXPECT_EQ(sfntwrite_register_table(w.ctx, &b.spec), sfntwriteErrDuplicateTable);
        // The copy gets a tag of its own so that the refusal comes from the null fill callback and
        // not from the duplicate check.
        SfntTableSpec noFill = a.spec;
        noFill.tag = 1;
        noFill.fill = nullptr;
        EXPECT_EQ(sfntwrite_register_table(w.ctx, &noFill), sfntwriteErrBadCall);
        // Writing is refused before the tables are initialized and filled. After init the set of
        // tables is closed, so a further registration and a second init are refused too.
        EXPECT_EQ(sfntwrite_write_font(w.ctx, nullptr, 1), sfntwriteErrBadCall);
        EXPECT_EQ(sfntwrite_init_tables(w.ctx), 0);
        EXPECT_EQ(sfntwrite_register_table(w.ctx, &b.spec), sfntwriteErrBadCall);
        EXPECT_EQ(sfntwrite_init_tables(w.ctx), sfntwriteErrBadCall);
    }
    {
        Writer w;
        Table a("aaaa", Bytes(4), 0);
        a.failWrite = true;
        EXPECT_EQ(w.Write({&a}), sfntwriteErrClientAbort);
        a.failWrite = false;
        // After a table aborted the write, the same call can be repeated without registering,
        // initializing or filling again.
        EXPECT_EQ(sfntwrite_write_font(w.ctx, nullptr, 1), 0); // state stayed 3
    }
    // One fresh writer per failing operation, as each failure has to be the first thing that goes
    // wrong. A head table is needed here: patching its checksum adjustment makes the writer go
    // back over data it has written, which a plain forward write would not do.
    for (auto op : {TestStreams::Open, TestStreams::Write, TestStreams::Tell, TestStreams::Seek, TestStreams::Read,
                    TestStreams::Close}) {
        Writer w;
        w.streams.failOp = op;
        w.streams.failId = -1;
        Table head("head", HeadTable(), 0);
        EXPECT_EQ(w.Write({&head}), sfntwriteErrDstStream) << op;
    }
    EXPECT_STREQ(sfntwrite_error_text(4), "duplicate tables registered");
    EXPECT_STREQ(sfntwrite_error_text(6), "unknown error");
}

namespace {

// Builds just an sfnt header and directory, 12 + 16 * n bytes, with no table data behind it. The
// pairs give tag and offset in the order they are to appear; checksum is 0xABCD and length 4 for
// each, and the three search fields are zero. Each tag needs four characters. With two tables the
// result is 44 bytes.
Bytes SfntWithTables(uint32_t version, std::vector<std::pair<std::string, uint32_t>> tables)
{
    Bytes b;
    auto put32 = [&](uint32_t v) {
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((uint8_t)(v >> s));
    };
    auto put16 = [&](uint16_t v) {
        b.push_back((uint8_t)(v >> 8));
        b.push_back((uint8_t)v);
    };
    put32(version);
    put16((uint16_t)tables.size());
    put16(0), put16(0), put16(0);
    for (auto& t : tables) {
        put32(SFNT_TAG(t.first[0], t.first[1], t.first[2], t.first[3]));
        put32(0xABCD);
        put32(t.second);
        put32(4);
    }
    return b;
}

struct Reader {
    TestMemory mem;
    TestStreams streams;
    sfntreadCtx ctx;
    Reader() { ctx = sfntread_new(&mem.cb, &streams.cb, SFNTREAD_VERSION, FONTLIB_CHECK_ARGS); }
    ~Reader()
    {
        sfntread_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
};

} // namespace

// A directory is read, iterated, searched; a collection yields its fonts'
// absolute offsets and the fonts' table offsets are made absolute too.
TEST(Sfntread, DirectoryAndCollection)
{
    Reader r;
    Bytes font = SfntWithTables(0x00010000, {{"cmap", 100}, {"head", 200}});
    // The collection header takes 20 bytes and lists two fonts at 20 and 60, counted from its own
    // start. Placed at stream offset 10, these become 30 and 70.
    Bytes ttc = {'t', 't', 'c', 'f', 0, 1, 0, 0, 0, 0, 0, 2, 0, 0, 0, 20, 0, 0, 0, 60};
    Bytes data(10, 0xEE); // the collection starts 10 bytes into the stream
    data.insert(data.end(), ttc.begin(), ttc.end());
    data.resize(30, 0);
    data.insert(data.end(), font.begin(), font.end());
    data.resize(70, 0);
    Bytes font2 = SfntWithTables(0x4F54544F, {{"CFF ", 300}});
    data.insert(data.end(), font2.begin(), font2.end());
    r.streams.Set(SFNTREAD_SRC_STREAM_ID, data);
    r.streams.blockSize = 7; // blocks end in the middle of fields

    uint32_t version = 0;
    ASSERT_EQ(sfntread_read(r.ctx, nullptr, 10, &version), 0);
    EXPECT_EQ(version, SFNT_TAG('t', 't', 'c', 'f'));
    // A collection has fonts and no tables of its own, so the table iterator is empty until one of
    // its fonts is read. The font iterator ends with 0.
    EXPECT_EQ(sfntread_next_table(r.ctx), nullptr);
    EXPECT_EQ(sfntread_next_font(r.ctx), 30);
    EXPECT_EQ(sfntread_next_font(r.ctx), 70);
    EXPECT_EQ(sfntread_next_font(r.ctx), 0);
    // The reader keeps the collection's origin across this call. Offsets in a member font count
    // from the collection, so head lands at 10 + 200 = 210 and not at 30 + 200.
    ASSERT_EQ(sfntread_read(r.ctx, nullptr, 30, &version), 0);
    EXPECT_EQ(version, 0x00010000u);
    SfntTableEntry* e = sfntread_find_table(r.ctx, SFNT_TAG('h', 'e', 'a', 'd'));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->offset, 210u); // relative to the collection
    EXPECT_EQ(e->checksum, 0xABCDu);
    // Iteration starts at the first entry although head was looked up just before: a lookup does
    // not move the iterator.
    EXPECT_EQ(sfntread_next_table(r.ctx)->tag, SFNT_TAG('c', 'm', 'a', 'p'));
    EXPECT_EQ(sfntread_next_table(r.ctx)->tag, SFNT_TAG('h', 'e', 'a', 'd'));
    EXPECT_EQ(sfntread_next_table(r.ctx), nullptr);
    EXPECT_EQ(sfntread_find_table(r.ctx, SFNT_TAG('C', 'F', 'F', ' ')), nullptr);
    ASSERT_EQ(sfntread_read(r.ctx, nullptr, 70, &version), 0);
    EXPECT_EQ(sfntread_find_table(r.ctx, SFNT_TAG('C', 'F', 'F', ' '))->offset, 310u);
    EXPECT_EQ(sfntread_done(r.ctx), 0);
    EXPECT_FALSE(r.streams.Get(SFNTREAD_SRC_STREAM_ID)->open);
}

// Bad versions, truncated directories, failing open and close.
TEST(Sfntread, Errors)
{
    // The truncated directory announces nine tables and ends after eight bytes. The huge count has
    // a valid collection header with no offsets behind it, so reading must stop at the end of the
    // source whatever the count says.
    struct Case {
        const char* what;
        Bytes data;
        TestStreams::Op failOp;
        int want;
    } cases[] = {
        {"version 2.0", SfntWithTables(0x00020000, {}), TestStreams::None, sfntreadErrBadVersion},
        {"truncated", Bytes{0, 1, 0, 0, 0, 9, 0, 0}, TestStreams::None, sfntreadErrSrcStream},
        {"open fails", SfntWithTables(0x00010000, {}), TestStreams::Open, sfntreadErrSrcStream},
        {"read fails", SfntWithTables(0x00010000, {}), TestStreams::Read, sfntreadErrSrcStream},
        {"huge ttc count", Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0, 0x7F, 0xFF, 0xFF, 0xFF}, TestStreams::None,
         sfntreadErrSrcStream},
    };
    for (auto& c : cases) {
        Reader r;
        r.streams.Set(SFNTREAD_SRC_STREAM_ID, c.data);
        r.streams.failOp = c.failOp;
        r.streams.failId = -1;
        uint32_t v;
        EXPECT_EQ(sfntread_read(r.ctx, nullptr, 0, &v), c.want) << c.what;
        // Called after failures too, including those where the stream did not open, so that the
        // reader is done with its source before the destructor frees it.
        sfntread_done(r.ctx);
    }
    Reader r;
    r.streams.Set(SFNTREAD_SRC_STREAM_ID, SfntWithTables(0x00010000, {}));
    uint32_t v;
    ASSERT_EQ(sfntread_read(r.ctx, nullptr, 0, &v), 0);
    // The failure is switched on after the read, so open and read succeed and closing is the one
    // step that can fail. Calling done again once closing works returns 0.
    r.streams.failOp = TestStreams::Close;
    r.streams.failId = -1;
    EXPECT_EQ(sfntread_done(r.ctx), sfntreadErrSrcStream);
    r.streams.failOp = TestStreams::None;
    EXPECT_EQ(sfntread_done(r.ctx), 0);
    EXPECT_STREQ(sfntread_error_text(3), "unrecognized sfnt version");
    EXPECT_STREQ(sfntread_error_text(-1), "unknown error");
}
