/*
 * Expands the coded bytes of one strip into the caller's buffer and turns stored differences back
 * into sample values. The calls keep nothing from one to the next; what they share is a pair of
 * code trees, built from the bit strings below on first use and only read afterwards. The LZW
 * decoder uses its own output as the dictionary, so that buffer must stay untouched while it runs.
 * Differences are undone in place on bytes already expanded, so that step comes after a decoder
 * and once only, since a second pass would sum the sums.
 */
#include "TiffDecoders.h"

#include <algorithm>
#include <cstring>

namespace tiffin {

// ---- LZW ----------------------------------------------------------------

namespace {

// Every entry's string already stands in the output, where the code that
// made it was written: an entry is that place and a length, and a code is
// written by copying from earlier output.
struct LzwEntry {
    uint32_t at;
    uint32_t length;
};

// Copies `n` bytes that lie wholly before `to` (`from` + `n` <= `to`), so
// the two never overlap. Short strings, the usual ones, move as two
// overlapping loads and stores without a call.
inline void CopyEarlier(uint8_t* out, size_t from, size_t to, size_t n)
{
    const uint8_t* s = out + from;
    uint8_t* d = out + to;
    if (n >= 32) {
        std::memcpy(d, s, n);
    } else if (n >= 16) {
        // The head and the tail of the string are moved separately and may share bytes in the
        // middle: with n = 20, 16 bytes go from offset 0 and 16 from offset 4. Nothing outside the
        // n bytes is touched, so a string may end exactly where the buffer does. The shorter cases
        // below work the same way.
        uint8_t a[16], b[16];
        std::memcpy(a, s, 16);
        std::memcpy(b, s + n - 16, 16);
        std::memcpy(d, a, 16);
        std::memcpy(d + n - 16, b, 16);
    } else if (n >= 8) {
        uint64_t a, b;
        std::memcpy(&a, s, 8);
        std::memcpy(&b, s + n - 8, 8);
        std::memcpy(d, &a, 8);
        std::memcpy(d + n - 8, &b, 8);
    } else if (n >= 4) {
        uint32_t a, b;
        std::memcpy(&a, s, 4);
        std::memcpy(&b, s + n - 4, 4);
        std::memcpy(d, &a, 4);
        std::memcpy(d + n - 4, &b, 4);
    } else if (n >= 2) {
        uint16_t a, b;
        std::memcpy(&a, s, 2);
        std::memcpy(&b, s + n - 2, 2);
        std::memcpy(d, &a, 2);
        std::memcpy(d + n - 2, &b, 2);
    } else if (n == 1) {
        *d = *s;
    }
}

} // namespace

// Builds the table while decoding: until it is full, a code that has another before it since the
// last clear adds the previous string plus the first byte of its own. After an error the bytes
// written so far stay in `out`.
int32_t LzwDecode(const uint8_t* in, size_t inBytes, uint8_t* out, size_t wanted)
{
    // Makes `room` at least 1 throughout the loop, so a single-byte code is stored without a check
    // of its own.
    if (wanted == 0)
        return 1;
    // Left uninitialised: slots below 258 are not looked up, and the test against `next` keeps
    // lookups to slots filled since the last clear code.
    LzwEntry table[4096];
    const size_t inBits = inBytes * 8;
    size_t bit = 0;
    int width = 9;
    int next = 258;
    size_t pos = 0; // bytes written
    int old = -1;   // -1 right after a clear code
    size_t oldAt = 0, oldLength = 0;
    for (;;) {
        // The next code, most significant bit first; the input ends when
        // the code's last bit lies beyond it.
        if (bit + size_t(width) > inBits)
            return 0;
        const size_t k = bit >> 3;
        // Three bytes hold any code, as up to 7 bits before it and 12 of its own make 19. Bytes
        // beyond the input count as zero and are not part of the code, thanks to the check above.
        // With bit = 9 and width = 9, k is 1 and the shift is 24 - 1 - 9 = 14.
        uint32_t v = uint32_t(in[k]) << 16;
        if (k + 2 < inBytes)
            v |= uint32_t(in[k + 1]) << 8 | in[k + 2];
        else if (k + 1 < inBytes)
            v |= uint32_t(in[k + 1]) << 8;
        const int code = int((v >> (24 - int(bit & 7) - width)) & ((1u << width) - 1));
        bit += size_t(width);

        if (code == 256) {
            width = 9;
            next = 258;
            // The next code has no string before it, so it must add no entry.
            old = -1;
            continue;
        }
        if (code == 257)
            return 1;
        const size_t at = pos, room = wanted - pos;
        size_t length;
        if (code < 256) {
            out[pos] = uint8_t(code);
            length = 1;
        } else if (old < 0) {
            return 0; // the first code after a clear is a single byte
        } else if (code < next) {
            // An entry borrows at most the first byte of the string after its own, and that string
            // is already written, so the source ends at or before `pos` as CopyEarlier demands.
            const LzwEntry e = table[code];
            length = e.length;
            CopyEarlier(out, e.at, pos, std::min(length, room));
        } else if (code == next) {
            // The old string followed by its own first byte.
            length = oldLength + 1;
            // The old string ends exactly at `pos`, so the two ranges touch without overlapping.
            // After a lone A at 0, code 258 gives AA: one byte copied to 1, then the first byte
            // again at 2.
            CopyEarlier(out, oldAt, pos, std::min(oldLength, room));
            if (room > oldLength)
                out[pos + oldLength] = out[oldAt];
        } else {
            return 0;
        }
        // The output is full, perhaps with the last string cut short, and no end code is needed.
        // Past this line `pos` stays below `wanted`.
        if (length >= room)
            return 1;
        pos += length;
        if (old >= 0 && next < 4096) {
            // The old string and the first byte of this one, which follows
            // it in the output.
            table[next] = LzwEntry{uint32_t(oldAt), uint32_t(oldLength + 1)};
            // The width grows one code early: storing entry 510 switches to 10 bits, although 511
            // would still fit in 9. It stays at 12, and once `next` is 4096 the table is frozen
            // until a clear code.
            if ((1 << width) == next + 2 && width < 12)
                ++width;
            ++next;
        }
        old = code;
        oldAt = at;
        oldLength = length;
    }
}

// ---- PackBits -----------------------------------------------------------

void PackBitsDecode(const uint8_t* in, size_t inBytes, uint8_t* out, size_t wanted)
{
    size_t i = 0;
    // A header of 2 copies the next three bytes, 254 (-2) repeats the next byte three times, and
    // 128 (-128) does nothing.
    while (wanted > 0 && i < inBytes) {
        // The header byte is a signed count.
        const int n = in[i] < 128 ? int(in[i]) : int(in[i]) - 256;
        ++i;
        if (n >= 0) {
            const size_t k = std::min({size_t(n) + 1, wanted, inBytes - i});
            std::memcpy(out, in + i, k);
            out += k;
            wanted -= k;
            // Steps over the full count even when the copy was cut; an `i` beyond the input then
            // ends the loop.
            i += size_t(n) + 1;
        } else if (n != -128) {
            if (i >= inBytes)
                break;
            const size_t k = std::min(size_t(1 - n), wanted);
            std::memset(out, in[i++], k);
            out += k;
            wanted -= k;
        }
    }
}

// ---- modified Huffman ----------------------------------------------------

namespace {

// One code word, its bits spelled as '0' and '1' characters, first bit first. A run below 64
// completes a run of pixels; larger ones are multiples of 64 and must be followed by another code
// of the same colour.
struct Code {
    int16_t run;
    const char* bits;
};

// ITU-T T.4 run-length codes.
const Code kWhite[] = {
    {0, "00110101"},     {1, "000111"},       {2, "0111"},         {3, "1000"},         {4, "1011"},
    {5, "1100"},         {6, "1110"},         {7, "1111"},         {8, "10011"},        {9, "10100"},
    {10, "00111"},       {11, "01000"},       {12, "001000"},      {13, "000011"},      {14, "110100"},
    {15, "110101"},      {16, "101010"},      {17, "101011"},      {18, "0100111"},     {19, "0001100"},
    {20, "0001000"},     {21, "0010111"},     {22, "0000011"},     {23, "0000100"},     {24, "0101000"},
    {25, "0101011"},     {26, "0010011"},     {27, "0100100"},     {28, "0011000"},     {29, "00000010"},
    {30, "00000011"},    {31, "00011010"},    {32, "00011011"},    {33, "00010010"},    {34, "00010011"},
    {35, "00010100"},    {36, "00010101"},    {37, "00010110"},    {38, "00010111"},    {39, "00101000"},
    {40, "00101001"},    {41, "00101010"},    {42, "00101011"},    {43, "00101100"},    {44, "00101101"},
    {45, "00000100"},    {46, "00000101"},    {47, "00001010"},    {48, "00001011"},    {49, "01010010"},
    {50, "01010011"},    {51, "01010100"},    {52, "01010101"},    {53, "00100100"},    {54, "00100101"},
    {55, "01011000"},    {56, "01011001"},    {57, "01011010"},    {58, "01011011"},    {59, "01001010"},
    {60, "01001011"},    {61, "00110010"},    {62, "00110011"},    {63, "00110100"},    {64, "11011"},
    {128, "10010"},      {192, "010111"},     {256, "0110111"},    {320, "00110110"},   {384, "00110111"},
    {448, "01100100"},   {512, "01100101"},   {576, "01101000"},   {640, "01100111"},   {704, "011001100"},
    {768, "011001101"},  {832, "011010010"},  {896, "011010011"},  {960, "011010100"},  {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};
const Code kBlack[] = {
    {0, "0000110111"},
    {1, "010"},
    {2, "11"},
    {3, "10"},
    {4, "011"},
    {5, "0011"},
    {6, "0010"},
    {7, "00011"},
    {8, "000101"},
    {9, "000100"},
    {10, "0000100"},
    {11, "0000101"},
    {12, "0000111"},
    {13, "00000100"},
    {14, "00000111"},
    {15, "000011000"},
    {16, "0000010111"},
    {17, "0000011000"},
    {18, "0000001000"},
    {19, "00001100111"},
    {20, "00001101000"},
    {21, "00001101100"},
    {22, "00000110111"},
    {23, "00000101000"},
    {24, "00000010111"},
    {25, "00000011000"},
    {26, "000011001010"},
    {27, "000011001011"},
    {28, "000011001100"},
    {29, "000011001101"},
    {30, "000001101000"},
    {31, "000001101001"},
    {32, "000001101010"},
    {33, "000001101011"},
    {34, "000011010010"},
    {35, "000011010011"},
    {36, "000011010100"},
    {37, "000011010101"},
    {38, "000011010110"},
    {39, "000011010111"},
    {40, "000001101100"},
    {41, "000001101101"},
    {42, "000011011010"},
    {43, "000011011011"},
    {44, "000001010100"},
    {45, "000001010101"},
    {46, "000001010110"},
    {47, "000001010111"},
    {48, "000001100100"},
    {49, "000001100101"},
    {50, "000001010010"},
    {51, "000001010011"},
    {52, "000000100100"},
    {53, "000000110111"},
    {54, "000000111000"},
    {55, "000000100111"},
    {56, "000000101000"},
    {57, "000001011000"},
    {58, "000001011001"},
    {59, "000000101011"},
    {60, "000000101100"},
    {61, "000001011010"},
    {62, "000001100110"},
    {63, "000001100111"},
    {64, "0000001111"},
    {128, "000011001000"},
    {192, "000011001001"},
    {256, "000001011011"},
    {320, "000000110011"},
    {384, "000000110100"},
    {448, "000000110101"},
    {512, "0000001101100"},
    {576, "0000001101101"},
    {640, "0000001001010"},
    {704, "0000001001011"},
    {768, "0000001001100"},
    {832, "0000001001101"},
    {896, "0000001110010"},
    {960, "0000001110011"},
    {1024, "0000001110100"},
    {1088, "0000001110101"},
    {1152, "0000001110110"},
    {1216, "0000001110111"},
    {1280, "0000001010010"},
    {1344, "0000001010011"},
    {1408, "0000001010100"},
    {1472, "0000001010101"},
    {1536, "0000001011010"},
    {1600, "0000001011011"},
    {1664, "0000001100100"},
    {1728, "0000001100101"},
};
// Extended make-up codes, the same for both colours.
const Code kExtended[] = {
    {1792, "00000001000"},  {1856, "00000001100"},  {1920, "00000001101"},  {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

// A `run` of 0 or more marks the end of a code. The marker for "none" is -1 because 0 is a real
// run length. Children are indexes into Tree::nodes.
struct Node {
    int16_t run = -1;
    int16_t child[2] = {-1, -1};
};

struct Tree {
    Node nodes[208];
    // Node 0, the root, exists from the start.
    int16_t count = 1;
    bool valid = true;

    // Walks the code's bits from the root and makes the nodes that are missing. A clash or a full
    // array clears `valid` for good, which ModifiedHuffmanTreeSizes reports.
    void Add(const Code& c)
    {
        int16_t at = 0;
        for (const char* b = c.bits; *b; ++b) {
            const int bit = *b - '0';
            if (nodes[at].run >= 0) {
                valid = false; // a code is a prefix of another
                return;
            }
            if (nodes[at].child[bit] < 0) {
                if (count >= 208) {
                    valid = false;
                    return;
                }
                nodes[at].child[bit] = count++;
            }
            at = nodes[at].child[bit];
        }
        // Children here mean that this code begins a longer one; a run already set means the same
        // code was added twice.
        if (nodes[at].child[0] >= 0 || nodes[at].child[1] >= 0 || nodes[at].run >= 0)
            valid = false;
        nodes[at].run = c.run;
    }
};

struct Trees {
    Tree white, black;
    Trees()
    {
        for (const Code& c : kWhite)
            white.Add(c);
        for (const Code& c : kBlack)
            black.Add(c);
        for (const Code& c : kExtended) {
            white.Add(c);
            black.Add(c);
        }
    }
};

const Trees& GetTrees()
{
    // Built by the first call. C++ guards the initialisation of a local static, and the trees are
    // const, so concurrent calls can share them.
    static const Trees trees;
    return trees;
}

} // namespace

void ModifiedHuffmanTreeSizes(int32_t& white, int32_t& black)
{
    // A size of -1 stands for a tree whose codes clash or do not fit.
    const Trees& t = GetTrees();
    white = t.white.valid ? t.white.count : -1;
    black = t.black.valid ? t.black.count : -1;
}

// Takes `out` before `inBytes`, unlike the other two decoders. Rows finished before an error stay
// in `out`.
int32_t ModifiedHuffmanDecode(const uint8_t* in, uint8_t* out, size_t inBytes, int32_t rows, int32_t width)
{
    if (rows <= 0 || width <= 0)
        return 1;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    // White pixels are 0 bits, so after this only black runs need writing.
    std::memset(out, 0, rowBytes * size_t(rows));
    const Trees& trees = GetTrees();
    size_t bit = 0;
    const size_t inBits = inBytes * 8;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* line = out + rowBytes * size_t(row);
        // Rows open with a white run; one whose first pixel is black opens with a white run of 0
        // (00110101).
        bool black = false;
        int32_t x = 0;
        while (x < width) {
            const Tree& tree = black ? trees.black : trees.white;
            int32_t run = 0;
            // Adds up codes until one below 64 closes the run: 200 white pixels are 010111 (192)
            // and then 10011 (8).
            for (;;) {
                int16_t at = 0;
                while (tree.nodes[at].run < 0) {
                    if (bit >= inBits)
                        return 0;
                    const int b = (in[bit >> 3] >> (7 - (bit & 7))) & 1;
                    ++bit;
                    at = tree.nodes[at].child[b];
                    // No code begins with these bits. An end-of-line code, eleven zeros and a one,
                    // also stops here, since the tables do not hold it.
                    if (at < 0)
                        return 0;
                }
                run += tree.nodes[at].run;
                if (tree.nodes[at].run < 64)
                    break;
            }
            // Tested before drawing, so a black run cannot spill into the next row.
            if (x + run > width)
                return 0;
            if (black)
                for (int32_t i = x; i < x + run; ++i)
                    line[i >> 3] |= uint8_t(0x80 >> (i & 7));
            x += run;
            black = !black;
        }
        // Rows start on a byte boundary: bit 13 moves to 16, and 16 stays. Running out of input
        // here is an error only while more rows are due.
        bit = (bit + 7) & ~size_t(7);
        if (bit >= inBits && row + 1 < rows)
            return 0;
    }
    return 1;
}

// Works in place, one sample position at a time. The sum restarts on each row and wraps at 256:
// stored 250, 10 becomes 250, 4.
void UndoHorizontalDifferencing(uint8_t* rows, int32_t rowCount, int32_t width, int32_t samples)
{
    for (int32_t s = 0; s < samples; ++s)
        for (int32_t r = 0; r < rowCount; ++r) {
            uint8_t sum = 0;
            uint8_t* p = rows + size_t(r) * size_t(width) * size_t(samples) + size_t(s);
            for (int32_t x = 0; x < width; ++x, p += samples) {
                sum = uint8_t(sum + *p);
                *p = sum;
            }
        }
}

} // namespace tiffin
