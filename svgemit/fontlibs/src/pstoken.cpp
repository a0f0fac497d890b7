// pstoken: PostScript tokenizer with eexec decryption.
#include "fontlibs/pstoken.h"

#include <cstdio>
#include <cstring>

#include "fontlibs/ctutil.h"
#include "fontlibs/dynarr.h"
#include "modcore.h"

using namespace fontlibs;

namespace {

// Cuts a PostScript stream into typed tokens, with an optional mode that decrypts an eexec section
// as it is read. The stream arrives in chunks, and the scanners take bytes from one window, cur
// and left, which Fill replaces when it runs dry. In eexec mode that window lies in a buffer of
// decrypted bytes, so the scanners are the same in both modes. A token's text points into the
// window, or into tokBuf if the token crossed a chunk border, so use it before reading on. Calls
// go between pstoken_begin and pstoken_end, with the eexec pair nested inside.
const char* const kErrors[] = {"no error",           "no memory",      "can't read source stream",
                               "bad ASCII85 string", "bad hex string", "inappropriate function call or arguments"};
// Texts are looked up by error code, so a code added without its text stops the build.
static_assert(sizeof kErrors / sizeof kErrors[0] == pstokenErrCount);

// Indexed by token type in Print, so the order must follow the token type values.
const char* const kTypeNames[] = {"integer", "real",       "literal", "immediate", "string",   "hexstring",
                                  "ASCII85", "dictionary", "array",   "procedure", "operator", "doctype"};

// A NUL byte counts as white space, as PostScript defines it. End of data is -1 and matches
// neither this nor IsDelim.
bool IsSpace(int c) { return c == 0 || c == '\t' || c == '\f' || c == ' ' || c == '\n' || c == '\r'; }
bool IsDelim(int c)
{
    return c == '%' || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
           c == '}';
}
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
int DigitValue(int c)
{
    if (IsDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    // 99 is above every radix in use here, so the tests against 16 and 36 reject it without a
    // separate check.
    return 99;
}
int HexValue(int c)
{
    int v = DigitValue(c);
    return v < 16 ? v : -1;
}

constexpr uint16_t kEexecKey = 55665;
constexpr uint16_t kC1 = 52845;
constexpr uint16_t kC2 = 22719;

} // namespace

// Holds the whole state of one tokenizer. dnaMem keeps a pointer to mem in the same object, so the
// object must not be copied or moved.
struct pstokenCtx_ {
    FontMemoryCallbacks mem;
    FontStreamCallbacks streams;
    RaisingMemory dnaMem;
    dynarrCtx dna = nullptr;
    int streamId;
    FontStream* stream = nullptr;
    // The next unread byte, with left bytes available from here on. It points into the stream's
    // own block in plain mode and into dec in eexec mode.
    char* cur = nullptr;
    long left = 0;
    // Set only while a token is being scanned. Fill takes a non-null value as the order to save
    // the token's bytes before the chunk goes away.
    char* tokStart = nullptr;
    // True once part of the current token has been moved to tokBuf.
    bool joined = false;
    long blockOffset = 0; // source offset of the current plain block
    long blockLen = 0;
    bool eexec = false;
    bool hex = false;
    uint16_t key = kEexecKey;
    // The first digit of a hex pair whose second digit has not come yet, or -1. It outlives a
    // block, so a pair may be split between two blocks.
    int pendingHex = -1;
    long pendingPos = 0;
    // Decrypted bytes still to be dropped. An eexec section starts with four random bytes that
    // carry no text.
    int discard = 0;
    DArray<char> dec;    // decrypted bytes of the current chunk
    DArray<long> decPos; // their source offsets
    long rawEnd = 0;     // source offset after the raw bytes decrypted so far
    DArray<char> tokBuf;
    bool firstComment = true;
    bool debug = false;
    int error = 0;

    pstokenCtx_(FontMemoryCallbacks* m, FontStreamCallbacks* s, int id)
        : mem(*m), streams(*s), dnaMem(&mem, pstokenErrNoMemory), streamId(id)
    {
    }

    // Reads the next raw block of the stream; false at the end.
    bool ReadRaw(char** p, long* n)
    {
        size_t got = streams.read(&streams, stream, p);
        if (got == 0 || !*p)
            return false;
        // Advances by the length of the previous block. After a begin at 100, a first block of
        // 1024 bytes sits at 100 and the next at 1124. Code that seeks must set blockOffset to the
        // target and blockLen to 0 to keep this sum right.
        blockOffset += blockLen;
        blockLen = (long)got;
        *n = (long)got;
        return true;
    }

    // One step of the Type 1 cipher. The key depends on every cipher byte before this one, so
    // bytes must pass through once each and in order, including those that are later discarded.
    uint8_t Decrypt(uint8_t c)
    {
        uint8_t plain = (uint8_t)(c ^ (key >> 8));
        // The cast keeps the product unsigned: (255 + 65535) * 52845 is about 3.48 billion, too
        // much for a 32-bit int but within uint32_t.
        key = (uint16_t)((uint32_t)(c + key) * kC1 + kC2);
        return plain;
    }
    // Decrypts raw bytes at source offset `at` onto the decrypted buffer.
    void DecryptInto(const char* raw, long n, long at)
    {
        for (long i = 0; i < n; ++i) {
            int c = (unsigned char)raw[i];
            if (hex) {
                int v = HexValue(c);
                // White space and other characters that are not hex digits are skipped without
                // disturbing a pending digit.
                if (v < 0)
                    continue;
                if (pendingHex < 0) {
                    pendingHex = v;
                    pendingPos = at + i;
                    continue;
                }
                c = (pendingHex << 4) | v;
                pendingHex = -1;
            }
            uint8_t p = Decrypt((uint8_t)c);
            // Tested after Decrypt, because the dropped bytes must still advance the key.
            if (discard > 0) {
                --discard;
                continue;
            }
            dec.Next() = (char)p;
            // Where this byte's encoding starts in the source.
            decPos.Next() = hex ? pendingPos : at + i;
        }
        rawEnd = at + n;
    }

    // Replaces the used-up window with the next chunk and returns false at the end of the data. An
    // open token is first copied to tokBuf, since its bytes are about to be overwritten or
    // released.
    bool Fill()
    {
        if (tokStart) {
            long n = (long)(cur - tokStart);
            char* d = tokBuf.Extend((int32_t)n);
            std::memcpy(d, tokStart, (size_t)n);
            joined = true;
            // If the read below fails, EndToken then adds zero further bytes instead of copying
            // the same ones twice.
            tokStart = cur; // what is left of this chunk is now in the buffer
        }
        char* p;
        long n;
        if (!eexec) {
            if (!ReadRaw(&p, &n))
                return false;
            cur = p;
            left = n;
        } else {
            dec.Clear();
            decPos.Clear();
            // A block can yield no output, for instance when it holds only line breaks of hex data
            // or only the four leading bytes, so reading goes on until something comes out.
            while (dec.Count() == 0) {
                if (!ReadRaw(&p, &n)) {
                    // cur and tokStart must move together, so that their difference is zero for a
                    // token ending here; its bytes are already in tokBuf.
                    cur = dec.Data();
                    if (tokStart)
                        tokStart = cur;
                    return false;
                }
                DecryptInto(p, n, blockOffset);
            }
            cur = dec.Data();
            left = dec.Count();
        }
        if (tokStart)
            tokStart = cur;
        return true;
    }
    // For places where a byte must follow, such as inside a string; the end of the data is an
    // error here. The lines after Fail count on it not returning.
    int Get()
    {
        if (left == 0 && !Fill())
            Fail(pstokenErrSrcStream);
        --left;
        return (unsigned char)*cur++;
    }
    // For places where the end of the data may end a token, so a name or number at the very end
    // still comes out. Bytes are returned as 0 to 255, so -1 is unambiguous.
    int TryGet()
    {
        if (left == 0 && !Fill())
            return -1;
        --left;
        return (unsigned char)*cur++;
    }
    // Steps back one byte within the current chunk. Call it only after a read that delivered a
    // byte, never after TryGet gave -1.
    void Unget()
    {
        --cur;
        ++left;
    }

    void BeginToken()
    {
        // The caller has already read the first character, so the token starts one byte back. The
        // Get at the end rereads it from the same chunk and cannot trigger Fill.
        Unget();
        tokStart = cur;
        joined = false;
        // This drops the text of an earlier joined token, which is why a token's value does not
        // survive the next one.
        tokBuf.Clear();
        Get();
    }
    void EndToken(PSToken* t, int type)
    {
        t->type = type;
        if (joined) {
            // Only the part since the last Fill is missing. A name split as "Font" and "Name" has
            // "Font" in tokBuf, and "Name" is appended here.
            long n = (long)(cur - tokStart);
            char* d = tokBuf.Extend((int32_t)n);
            std::memcpy(d, tokStart, (size_t)n);
            t->value = tokBuf.Data();
            t->length = tokBuf.Count();
        } else {
            t->value = tokStart;
            t->length = (long)(cur - tokStart);
        }
        // Without this reset the next Fill would treat the finished token as open and copy it into
        // tokBuf.
        tokStart = nullptr;
        if (debug)
            Print(t);
    }
    void Print(const PSToken* t)
    {
        if (t->type < 0 || t->type > 47) {
            std::printf("{INVALID   ,-    ,-}\n");
            return;
        }
        const char* name = t->type < 12 ? kTypeNames[t->type] : "?";
        // Token text has no terminating NUL, so both formats limit the length. A token of 60 bytes
        // prints bytes 0 to 25 and 34 to 59.
        if (t->length > 52)
            std::printf("{%-10s,%4ld,%.26s ... %.26s}\n", name, t->length, t->value, t->value + t->length - 26);
        else
            std::printf("{%-10s,%4ld,%.*s}\n", name, t->length, (int)t->length, t->value);
    }

    // Reads to the next white space or delimiter (left unread).
    void RestOfName()
    {
        for (;;) {
            int c = TryGet();
            if (c < 0)
                return;
            if (IsSpace(c) || IsDelim(c)) {
                Unget();
                return;
            }
        }
    }
    void SkipString()
    {
        // Starts at 1 for the parenthesis already read. In "(a(b)c)" depth goes 1, 2, 1, 0, so the
        // string ends at the last one.
        int depth = 1;
        while (depth > 0) {
            int c = Get();
            // The escaped character is swallowed unseen, so "\)" does not close the string. For an
            // octal escape the remaining digits pass as plain text.
            if (c == '\\')
                Get();
            else if (c == '(')
                ++depth;
            else if (c == ')')
                --depth;
        }
    }
    void SkipComment()
    {
        for (;;) {
            int c = TryGet();
            if (c < 0)
                return;
            // The line end stays unread, so it is not part of a doctype token.
            if (c == '\n' || c == '\r') {
                Unget();
                return;
            }
        }
    }
    void SkipHex()
    {
        int digits = 0;
        for (;;) {
            int c = Get();
            if (c == '>')
                break;
            if (HexValue(c) >= 0)
                ++digits;
            else if (!IsSpace(c))
                Fail(pstokenErrHexString);
        }
        // An empty "<>" is rejected as a bad hex string, and so is one with only white space.
        if (digits == 0)
            Fail(pstokenErrHexString);
    }
    void SkipA85()
    {
        for (;;) {
            int c = Get();
            // "~" is outside the ASCII85 alphabet, so it can only start the closing "~>".
            if (c == '~') {
                if (Get() != '>')
                    Fail(pstokenErrASCII85);
                return;
            }
            if (!((c >= '!' && c <= 'u') || c == 'z' || IsSpace(c)))
                Fail(pstokenErrASCII85);
        }
    }
    // Skips a nested object up to the matching close character.
    void SkipComposite(int open, int close)
    {
        // Only the object's own kind of bracket is counted. Comments and strings are skipped
        // whole, because brackets inside them do not nest.
        int depth = 1;
        while (depth > 0) {
            int c = Get();
            if (c == '%')
                SkipComment();
            else if (c == '(')
                SkipString();
            else if (open == '<') {
                // Dictionary marks are two characters wide, so a second one decides. In "<< /a
                // <41> >>" the "<" before 41 goes to SkipHex, which eats its ">", and only the
                // final ">>" lowers depth.
                if (c == '<') {
                    int d = Get();
                    if (d == '<')
                        ++depth;
                    else if (d == '~')
                        SkipA85();
                    else {
                        Unget();
                        SkipHex();
                    }
                } else if (c == '>') {
                    // A single ">" is no closing mark; the character after it is put back because
                    // it may open something itself.
                    if (Get() == '>')
                        --depth;
                    else
                        Unget();
                }
            } else if (c == open) {
                ++depth;
            } else if (c == close) {
                --depth;
            }
        }
    }
    // Runs a state machine over the characters and falls back to an operator when they don't form
    // a number. "16#FF" passes states 1, 1, 5, 9, 9 and is an integer; "-.5e3" passes 2, 3, 7, 8,
    // 10 and is a real; "-" alone stays in 2 and is an operator.
    int Number(int c)
    {
        int state = IsDigit(c) ? 1 : (c == '+' || c == '-') ? 2 : 3;
        for (;;) {
            int d = TryGet();
            if (d < 0)
                break;
            if (IsSpace(d) || IsDelim(d)) {
                Unget();
                break;
            }
            int next = 0;
            bool digit = IsDigit(d);
            switch (state) {
            case 1: next = digit ? 1 : d == '.' ? 4 : d == '#' ? 5 : 0; break;
            case 2: next = digit ? 6 : d == '.' ? 3 : 0; break;
            case 3: next = digit ? 7 : 0; break;
            case 4: next = digit ? 7 : (d == 'E' || d == 'e') ? 8 : 0; break;
            case 5: next = DigitValue(d) < 36 ? 9 : 0; break;
            case 6: next = digit ? 6 : d == '.' ? 7 : 0; break;
            case 7: next = digit ? 7 : (d == 'E' || d == 'e') ? 8 : 0; break;
            case 8: next = digit ? 10 : (d == '+' || d == '-') ? 11 : 0; break;
            case 9: next = DigitValue(d) < 36 ? 9 : 0; break;
            case 10: next = digit ? 10 : 0; break;
            case 11: next = digit ? 10 : 0; break;
            }
            if (next == 0) {
                // The characters read so far stay part of the token, so "12ab" becomes one
                // operator, not a number and a name.
                RestOfName();
                return PSTokenOperator;
            }
            state = next;
        }
        // Only states with a complete number are accepted. "8#" stops in 5 and "1.5e" in 8, so
        // both end up as operators.
        if (state == 1 || state == 6 || state == 9)
            return PSTokenInteger;
        if (state == 4 || state == 7 || state == 10)
            return PSTokenReal;
        return PSTokenOperator;
    }

    void Next(PSToken* t)
    {
        // Loops over white space and comments until a token is complete. Running out of data
        // before a token starts raises the stream error from Get, which is how callers notice the
        // end.
        for (;;) {
            int c = Get();
            if (IsSpace(c))
                continue;
            if (c == '%') {
                BeginToken(); // a doctype token starts at the "%"
                int d = TryGet();
                // Only the first comment since pstoken_begin can be a doctype; a later "%!" line
                // is skipped like other comments.
                if (d == '!' && firstComment) {
                    firstComment = false;
                    SkipComment();
                    EndToken(t, PSTokenDocType);
                    return;
                }
                // A plain comment is no token, so Fill need not save its text while it is skipped.
                tokStart = nullptr;
                firstComment = false;
                if (d >= 0 && d != '\n' && d != '\r')
                    SkipComment();
                else if (d >= 0)
                    Unget();
                continue;
            }
            BeginToken();
            int type;
            switch (c) {
            case '(':
                SkipString();
                type = PSTokenString;
                break;
            case '/': {
                int d = TryGet();
                if (d == '/') {
                    RestOfName();
                    type = PSTokenImmediate;
                } else {
                    // The character may be a delimiter, as in "/[", which gives a literal with an
                    // empty name and leaves the bracket for the next token.
                    if (d >= 0)
                        Unget();
                    RestOfName();
                    type = PSTokenLiteral;
                }
                break;
            }
            case '<': {
                int d = Get();
                if (d == '<') {
                    SkipComposite('<', '>');
                    type = PSTokenDictionary;
                } else if (d == '~') {
                    SkipA85();
                    type = PSTokenASCII85;
                } else {
                    // The first digit goes back so that SkipHex counts it.
                    Unget();
                    SkipHex();
                    type = PSTokenHexString;
                }
                break;
            }
            case '[':
                SkipComposite('[', ']');
                type = PSTokenArray;
                break;
            case '{':
                SkipComposite('{', '}');
                type = PSTokenProcedure;
                break;
            default:
                if (IsDigit(c) || c == '+' || c == '-' || c == '.') {
                    type = Number(c);
                } else {
                    RestOfName();
                    type = PSTokenOperator;
                }
            }
            EndToken(t, type);
            return;
        }
    }

    // Switches the window to decrypted data. The rest of the current chunk was read as plain text
    // but is cipher text, so it is copied out and decrypted here; later chunks are decrypted by
    // Fill.
    void BeginEexec()
    {
        Get(); // the character after the eexec operator
        // Everything not yet read of this chunk is raw eexec data.
        long at = blockOffset + blockLen - left;
        tokBuf.Clear();
        char* raw = tokBuf.Extend((int32_t)left);
        std::memcpy(raw, cur, (size_t)left);
        int32_t have = tokBuf.Count();
        // The test for hex looks at four bytes, so short remainders are topped up. The blocks
        // follow each other in the source, so offsets counted from at stay right.
        while (have < 4) {
            char* p;
            long n;
            if (!ReadRaw(&p, &n))
                break;
            char* d = tokBuf.Extend((int32_t)n);
            std::memcpy(d, p, (size_t)n);
            have = tokBuf.Count();
        }
        // By the Type 1 rules, binary data has at least one non-hex character among its first
        // four, so four hex digits or spaces mean hex.
        hex = true;
        for (int i = 0; i < 4 && i < have; ++i) {
            int c = (unsigned char)tokBuf[i];
            if (HexValue(c) < 0 && !IsSpace(c))
                hex = false;
        }
        key = kEexecKey;
        pendingHex = -1;
        discard = 4;
        eexec = true;
        dec.Clear();
        decPos.Clear();
        DecryptInto(tokBuf.Data(), have, at);
        tokBuf.Clear();
        cur = dec.Data();
        left = dec.Count();
    }

    // Returns to plain reading. Blocks were decrypted ahead, past the end of the section, so the
    // stream is moved back to the source offset of the first unused byte and read again as it is.
    void EndEexec()
    {
        if (left > 0) { // skip the current decrypted byte
            ++cur;
            --left;
        }
        // With no decrypted byte left, the next source byte is the unpaired hex digit if there is
        // one, otherwise the one after the last block.
        long pos = left > 0 ? decPos[(int32_t)(cur - dec.Data())] : (pendingHex >= 0 ? pendingPos : rawEnd);
        eexec = false;
        if (streams.seek(&streams, stream, pos) != 0)
            Fail(pstokenErrSrcStream);
        // With a length of 0, the next ReadRaw puts its block exactly at pos.
        blockOffset = pos;
        blockLen = 0;
        cur = nullptr;
        left = 0;
    }
};

extern "C" {

pstokenCtx pstoken_new(FontMemoryCallbacks* memory, FontStreamCallbacks* streams, int stream_id, int version, int s1,
                       int s2, int s3, int s4, int s5, int s6)
{
    if (!memory || !memory->manage || !streams || !CheckCreateArgs(version, PSTOKEN_VERSION, s1, s2, s3, s4, s5, s6))
        return nullptr;
    auto* ctx = NewModuleCtx<pstokenCtx_>(memory, memory, streams, stream_id);
    if (!ctx)
        return nullptr;
    // The arrays take their memory from ctx->dna, so they can be set up only once the context
    // exists, and pstoken_free releases them before the context.
    ctx->dec.Init(ctx->dna, 500, 1000);
    ctx->decPos.Init(ctx->dna, 500, 1000);
    ctx->tokBuf.Init(ctx->dna, 500, 1000);
    return ctx;
}

void pstoken_free(pstokenCtx ctx)
{
    if (!ctx)
        return;
    ctx->dec.Free();
    ctx->decPos.Free();
    ctx->tokBuf.Free();
    DeleteModuleCtx(ctx);
}

int pstoken_begin(pstokenCtx ctx, long offset)
{
    // One stream at a time: a second begin without pstoken_end is refused.
    if (ctx->stream)
        return ctx->error = pstokenErrBadCall;
    ctx->stream = ctx->streams.open(&ctx->streams, ctx->streamId, 0);
    if (!ctx->stream || ctx->streams.seek(&ctx->streams, ctx->stream, offset) != 0)
        return ctx->error = pstokenErrSrcStream;
    ctx->cur = nullptr;
    ctx->left = 0;
    ctx->blockOffset = offset;
    ctx->blockLen = 0;
    ctx->eexec = false;
    ctx->tokStart = nullptr;
    ctx->firstComment = true;
    return ctx->error = 0;
}

int pstoken_end(pstokenCtx ctx)
{
    if (!ctx->stream)
        return ctx->error = pstokenErrBadCall;
    ctx->streams.close(&ctx->streams, ctx->stream); // reported as success either way
    ctx->stream = nullptr;
    ctx->cur = nullptr;
    ctx->left = 0;
    return ctx->error = 0;
}

int pstoken_next(pstokenCtx ctx, PSToken* token)
{
    if (!ctx->stream)
        return ctx->error = pstokenErrBadCall;
    ctx->error = Guard(pstokenErrSrcStream, [&] { ctx->Next(token); });
    // After a failure in mid-token the pointer would still mark an open token, and the next Fill
    // would copy from it.
    if (ctx->error)
        ctx->tokStart = nullptr;
    return ctx->error;
}

int pstoken_equals(pstokenCtx, const PSToken* t, const char* text)
{
    size_t n = std::strlen(text);
    // The lengths are compared first, so memcmp stays inside the token. The text must include
    // marks such as the slash: a literal matches "/Name", not "Name".
    return t->length == (long)n && std::memcmp(t->value, text, n) == 0;
}

// Reads on until the token matches. If the text never comes, the loop ends with the error of
// pstoken_next at the end of the data.
int pstoken_find(pstokenCtx ctx, PSToken* token, const char* text)
{
    for (;;) {
        if (int rc = pstoken_next(ctx, token))
            return rc;
        if (pstoken_equals(ctx, token, text))
            return 0;
    }
}

long pstoken_int_value(pstokenCtx, const PSToken* t)
{
    if (t->type != PSTokenInteger)
        return 0;
    // Unsigned arithmetic: absurdly long numbers wrap instead of overflowing.
    unsigned long v = 0, base = 10;
    bool neg = false;
    long i = 0;
    if (i < t->length && (t->value[i] == '+' || t->value[i] == '-'))
        neg = t->value[i++] == '-';
    for (; i < t->length; ++i) {
        char c = t->value[i];
        // What was read so far is the radix. "16#FF" gives v = 16, which becomes the base, then
        // 15, then 15 * 16 + 15 = 255.
        if (c == '#') {
            base = v;
            v = 0;
            continue;
        }
        v = v * base + (unsigned long)DigitValue(c);
    }
    return (long)(neg ? 0 - v : v);
}

double pstoken_real_value(pstokenCtx ctx, const PSToken* t)
{
    if (t->type != PSTokenReal)
        return 0;
    double value = 0;
    Guard(pstokenErrNoMemory, [&] {
        DArray<char>& b = ctx->tokBuf;
        const char* text;
        if (b.Data() && t->value >= b.Data() && t->value < b.Data() + b.Count()) {
            // A joined token already lives in the buffer: terminate it there.
            long at = (long)(t->value - b.Data());
            // Cuts the buffer right after the token so that the NUL lands there. The token is kept
            // as an index, and its address is taken from Data() again after the append.
            b.SetCount((int32_t)(at + t->length));
            b.Next() = '\0';
            text = b.Data() + at;
        } else {
            // The token lies in the chunk, outside tokBuf, so clearing the buffer does not touch
            // it.
            b.Clear();
            char* d = b.Extend((int32_t)t->length + 1);
            std::memcpy(d, t->value, (size_t)t->length);
            d[t->length] = '\0';
            text = d;
        }
        value = ctutil_text_to_double(text, nullptr);
    });
    return value;
}

char* pstoken_string_text(pstokenCtx, const PSToken* t, long* length)
{
    // The result points into the token without its parentheses: "(ab)" gives length 2. Escapes are
    // left undecoded, and there is no NUL at the end.
    if (t->type != PSTokenString)
        return nullptr;
    *length = t->length - 2;
    return t->value + 1;
}

char* pstoken_name_text(pstokenCtx, const PSToken* t, long* length)
{
    if (t->type != PSTokenLiteral)
        return nullptr;
    *length = t->length - 1;
    return t->value + 1;
}

unsigned long pstoken_hex_value(pstokenCtx, const PSToken* t)
{
    if (t->type != PSTokenHexString)
        return 0;
    unsigned long v = 0;
    int digits = 0;
    // The bounds leave out the angle brackets; white space between digits is skipped.
    for (long i = 1; i < t->length - 1; ++i) {
        int h = HexValue((unsigned char)t->value[i]);
        if (h < 0)
            continue;
        v = (v << 4) | (unsigned long)h;
        ++digits;
    }
    // An odd last digit is taken as if a 0 followed, as PostScript does: "<901>" gives 0x9010, and
    // pstoken_hex_length rounds up to 2 bytes to match.
    if (digits % 2)
        v <<= 4;
    return v;
}

long pstoken_hex_length(pstokenCtx, const PSToken* t)
{
    if (t->type != PSTokenHexString)
        return 0;
    long digits = 0;
    for (long i = 1; i < t->length - 1; ++i)
        if (HexValue((unsigned char)t->value[i]) >= 0)
            ++digits;
    return (digits + 1) / 2;
}

int pstoken_get_binary(pstokenCtx ctx, long count, char** data)
{
    if (!ctx->stream || count < 0)
        return ctx->error = pstokenErrBadCall;
    ctx->error = Guard(pstokenErrSrcStream, [&] {
        // If the window holds enough, the caller gets a pointer straight into it. Otherwise the
        // bytes are gathered in tokBuf across chunks, and *data is set only when all have arrived.
        // Either way the next read may overwrite them.
        if (ctx->left >= count) {
            *data = ctx->cur;
            ctx->cur += count;
            ctx->left -= count;
            return;
        }
        ctx->tokBuf.Clear();
        for (long i = 0; i < count; ++i)
            ctx->tokBuf.Next() = (char)ctx->Get();
        *data = ctx->tokBuf.Data();
    });
    return ctx->error;
}

int pstoken_position(pstokenCtx ctx, long* offset)
{
    // The stream is ahead by the unread part of the window: at 1024 with 24 left, the position is
    // 1000. In eexec mode left counts decrypted bytes, which don't map directly to source bytes,
    // so the raw stream position is given.
    long t = ctx->stream ? ctx->streams.tell(&ctx->streams, ctx->stream) : -1;
    *offset = t < 0 ? 0 : t - (ctx->eexec ? 0 : ctx->left);
    return 0;
}

FontStream* pstoken_stream(pstokenCtx ctx) { return ctx->stream; }

int pstoken_begin_eexec(pstokenCtx ctx)
{
    // Sections do not nest. Call this right after the eexec operator token, since BeginEexec drops
    // exactly one separator before the cipher text.
    if (ctx->eexec || !ctx->stream)
        return ctx->error = pstokenErrBadCall;
    return ctx->error = Guard(pstokenErrSrcStream, [&] { ctx->BeginEexec(); });
}

int pstoken_end_eexec(pstokenCtx ctx)
{
    if (!ctx->eexec)
        return ctx->error = pstokenErrBadCall;
    return ctx->error = Guard(pstokenErrSrcStream, [&] { ctx->EndEexec(); });
}

void pstoken_set_debug(pstokenCtx ctx, int flag) { ctx->debug = flag != 0; }

const char* pstoken_error_text(int code) { return ErrorText(kErrors, pstokenErrCount, code); }

void pstoken_get_version(FontVersionCallbacks* cb)
{
    dynarr_get_version(cb);
    ReportVersion(cb, PSTOKEN_VERSION_BIT, PSTOKEN_VERSION, "pstoken");
}

} // extern "C"
