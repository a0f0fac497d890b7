// PostScript tokenizer: token kinds, values, chunk joins and eexec
// decryption in binary and hex.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fontlibs/pstoken.h"
#include "test_support.h"

using namespace fontlibs_test;

namespace {

// Comparing type and text together lets a whole scan be checked with one EXPECT_EQ on vectors. The
// stream operator below is what a failed comparison prints, for example 3:/name for type 3.
struct Tok {
    int type;
    std::string text;
    bool operator==(const Tok& o) const { return type == o.type && text == o.text; }
};
std::ostream& operator<<(std::ostream& os, const Tok& t) { return os << t.type << ":" << t.text; }

// One tokenizer over text held in memory. The constructor already begins the scan at offset 0, so
// a test reads tokens straight away and must not call pstoken_begin again. The destructor ends the
// scan, frees the context and only then checks that no allocation is left, so each test that uses
// it is also a leak check.
struct Tokenizer {
    TestMemory mem;
    TestStreams streams;
    pstokenCtx ctx;
    Tokenizer(const std::string& text, size_t block = 0)
    {
        streams.Set(FONT_SRC_STREAM_ID, Bytes(text.begin(), text.end()));
        streams.blockSize = block;
        ctx = pstoken_new(&mem.cb, &streams.cb, FONT_SRC_STREAM_ID, PSTOKEN_VERSION, FONTLIB_CHECK_ARGS);
        // EXPECT is used because the fatal ASSERT macros return from the function and can't be
        // used in a constructor.
        EXPECT_EQ(pstoken_begin(ctx, 0), 0);
    }
    ~Tokenizer()
    {
        pstoken_end(ctx);
        pstoken_free(ctx);
        EXPECT_EQ(mem.live, 0);
    }
    std::vector<Tok> All(int* lastError = nullptr)
    {
        std::vector<Tok> out;
        PSToken t;
        int rc;
        // Copies each token into its own string before the next call and takes exactly t.length
        // characters, since value is not treated as null-terminated. The loop ends on the first
        // nonzero code, which is the end of data as well as a syntax error; lastError tells the
        // two apart.
        while ((rc = pstoken_next(ctx, &t)) == 0)
            out.push_back({t.type, std::string(t.value, (size_t)t.length)});
        if (lastError)
            *lastError = rc;
        return out;
    }
};

// The inverse of eexec decryption. Each key depends on the cipher byte just produced, so bytes
// must be handled in order from the first one. Four lead bytes go in front of the text for the
// decoder to drop. The first becomes 0x11 ^ 0xD9 = 0xC8, which is not an ASCII hex digit, so the
// section can be told from a hex one.
Bytes Encrypt(const std::string& plain)
{
    uint16_t r = 55665;
    Bytes out;
    std::string all = std::string("\x11\x22\x33\x44", 4) + plain;
    for (unsigned char p : all) {
        uint8_t c = (uint8_t)(p ^ (r >> 8));
        // The cast to 32 bits unsigned matters: (255 + 65535) * 52845 is about 3.5 billion, beyond
        // a signed int. The outer cast keeps the low 16 bits as the next key.
        r = (uint16_t)((uint32_t)(c + r) * 52845u + 22719u);
        out.push_back(c);
    }
    return out;
}

} // namespace

// Token kinds and their texts, including nesting, escapes and numbers.
TEST(Pstoken, TokenTable)
{
    const std::string text = "%!PS-AdobeFont-1.0: Test\n%!not a doctype\n"
                             "/FontName //imm (a\\)b) (a(b)c) <012> <~87cURD]i~> "
                             "<< /a (>>) /b <01> >> [1 [2] (]) ] {dup {pop} if} "
                             "1. .5 -2.5e-3 16#FF 1e5 + 42 -7 abc/def / \n";
    Tokenizer tz(text, 5); // small chunks: tokens cross boundaries
    int err = -1;
    std::vector<Tok> got = tz.All(&err);
    // Texts keep their delimiters. A dictionary, array or procedure is one token up to its
    // matching close, and the >> and ] inside strings do not close it. The second %! line gives no
    // token, 1e5 has no decimal point and counts as an operator, and abc/def splits at the slash.
    std::vector<Tok> want = {
        {PSTokenDocType, "%!PS-AdobeFont-1.0: Test"},
        {PSTokenLiteral, "/FontName"},
        {PSTokenImmediate, "//imm"},
        {PSTokenString, "(a\\)b)"},
        {PSTokenString, "(a(b)c)"},
        {PSTokenHexString, "<012>"},
        {PSTokenASCII85, "<~87cURD]i~>"},
        {PSTokenDictionary, "<< /a (>>) /b <01> >>"},
        {PSTokenArray, "[1 [2] (]) ]"},
        {PSTokenProcedure, "{dup {pop} if}"},
        {PSTokenReal, "1."},
        {PSTokenReal, ".5"},
        {PSTokenReal, "-2.5e-3"},
        {PSTokenInteger, "16#FF"},
        {PSTokenOperator, "1e5"},
        {PSTokenOperator, "+"},
        {PSTokenInteger, "42"},
        {PSTokenInteger, "-7"},
        {PSTokenOperator, "abc"},
        {PSTokenLiteral, "/def"},
        {PSTokenLiteral, "/"},
    };
    EXPECT_EQ(got, want);
    EXPECT_EQ(err, pstokenErrSrcStream); // the end of the data ends the scan
}

// Values extracted from tokens.
TEST(Pstoken, Values)
{
    Tokenizer tz("16#FF -12 3.25 (str) /name <012> <0A1B2C>");
    PSToken t;
    long len = 0;
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    EXPECT_EQ(pstoken_int_value(tz.ctx, &t), 255);
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    EXPECT_EQ(pstoken_int_value(tz.ctx, &t), -12);
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    EXPECT_DOUBLE_EQ(pstoken_real_value(tz.ctx, &t), 3.25);
    // Asking for the integer value of a real token gives 0, not a truncated 3.
    EXPECT_EQ(pstoken_int_value(tz.ctx, &t), 0);
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    char* text = pstoken_string_text(tz.ctx, &t, &len);
    EXPECT_EQ(std::string(text, (size_t)len), "str");
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    text = pstoken_name_text(tz.ctx, &t, &len);
    EXPECT_EQ(std::string(text, (size_t)len), "name");
    EXPECT_TRUE(pstoken_equals(tz.ctx, &t, "/name"));
    // The comparison covers the full token, so a prefix such as /nam does not match /name.
    EXPECT_FALSE(pstoken_equals(tz.ctx, &t, "/nam"));
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    // An odd number of hex digits is completed with a 0: <012> reads as the bytes 01 20, hence the
    // value 0x120 and the length (3 + 1) / 2 = 2.
    EXPECT_EQ(pstoken_hex_value(tz.ctx, &t), 0x120u);
    EXPECT_EQ(pstoken_hex_length(tz.ctx, &t), 2);
    ASSERT_EQ(pstoken_next(tz.ctx, &t), 0);
    EXPECT_EQ(pstoken_hex_value(tz.ctx, &t), 0x0A1B2Cu);
}

// Syntax errors and calls in the wrong state.
TEST(Pstoken, Errors)
{
    struct Case {
        const char* text;
        int want;
    } cases[] = {{"<>", pstokenErrHexString},
                 {"<0G>", pstokenErrHexString},
                 {"<~ab{~>", pstokenErrASCII85},
                 {"(unclosed", pstokenErrSrcStream}};
    for (auto& c : cases) {
        Tokenizer tz(c.text);
        PSToken t;
        EXPECT_EQ(pstoken_next(tz.ctx, &t), c.want) << c.text;
    }
    Tokenizer tz("x");
    // The constructor has begun the scan, so a second begin is refused, as is ending an eexec
    // section that was not started.
    EXPECT_EQ(pstoken_begin(tz.ctx, 0), pstokenErrBadCall);
    EXPECT_EQ(pstoken_end_eexec(tz.ctx), pstokenErrBadCall);
    EXPECT_STREQ(pstoken_error_text(4), "bad hex string");
    EXPECT_STREQ(pstoken_error_text(6), "unknown error");
}

// eexec sections decrypt in binary and in hex (with line breaks), give
// binary data of a length, and plain reading resumes after closefile.
TEST(Pstoken, EexecBinaryAndHex)
{
    const std::string secret = "dup /Private 8 dict dup begin /lenIV 4 def RD \x01\x02\x03 "
                               "currentfile closefile\n";
    Bytes enc = Encrypt(secret);
    std::string hexText;
    static const char* digits = "0123456789ABCDEF";
    for (size_t i = 0; i < enc.size(); ++i) {
        hexText += digits[enc[i] >> 4];
        hexText += digits[enc[i] & 15];
        // The break falls after bytes 32, 64 and so on, so it stands between two digit pairs and
        // the decoder has to skip it inside the section.
        if (i % 32 == 31)
            hexText += "\r\n"; // 64 digits a line
    }
    for (bool hex : {false, true}) {
        for (size_t block : {0, 7}) {
            std::string text = "/X 1 def currentfile eexec\r";
            text += hex ? hexText : std::string(enc.begin(), enc.end());
            text += "\n0000 cleartomark";
            Tokenizer tz(text, block);
            PSToken t;
            // The find leaves the scan just behind the eexec operator, which is where decryption
            // has to start. The carriage return after it is the separator, not cipher data.
            ASSERT_EQ(pstoken_find(tz.ctx, &t, "eexec"), 0);
            ASSERT_EQ(pstoken_begin_eexec(tz.ctx), 0);
            EXPECT_EQ(pstoken_begin_eexec(tz.ctx), pstokenErrBadCall);
            ASSERT_EQ(pstoken_find(tz.ctx, &t, "RD"), 0) << hex << block;
            char* bin = nullptr;
            ASSERT_EQ(pstoken_get_binary(tz.ctx, 4, &bin), 0); // the space and 3 bytes
            EXPECT_EQ(std::string(bin + 1, 3), "\x01\x02\x03");
            ASSERT_EQ(pstoken_find(tz.ctx, &t, "closefile"), 0);
            ASSERT_EQ(pstoken_end_eexec(tz.ctx), 0);
            // Exactly two tokens may remain. More would mean that cipher bytes leaked into plain
            // reading, fewer that the end of the section swallowed some of the trailer.
            std::vector<Tok> rest = tz.All();
            ASSERT_EQ(rest.size(), 2u) << hex << block;
            EXPECT_EQ(rest[0].text, "0000");
            EXPECT_EQ(rest[1].text, "cleartomark");
        }
    }
}
