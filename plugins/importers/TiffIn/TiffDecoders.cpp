#include "TiffDecoders.h"

#include <algorithm>
#include <cstring>
#include <memory>

namespace tiffin {

// ---- LZW ----------------------------------------------------------------

namespace {

struct LzwEntry {
    int16_t prefix, character, child, sibling;
};

struct LzwState {
    const uint8_t* in;
    size_t inBytes;
    size_t bit = 0;
    int width = 9;
    int next = 258;
    uint8_t* out;
    size_t wanted;
    LzwEntry table[4096];
    uint8_t stack[4096];

    void Reset()
    {
        for (int i = 0; i < 4096; ++i)
            table[i] = LzwEntry{-1, int16_t(i < 256 ? i : 0), -1, -1};
        next = 258;
        width = 9;
    }
    // -1 when the code's last bit lies beyond the input.
    int Read()
    {
        if (bit + size_t(width) > inBytes * 8)
            return -1;
        uint32_t v = 0;
        for (int i = 0; i < width; ++i, ++bit)
            v = (v << 1) | ((in[bit >> 3] >> (7 - (bit & 7))) & 1);
        return int(v);
    }
    // Writes the code's string; false when all wanted bytes are out.
    bool Emit(int code, int extra)
    {
        int n = 0;
        if (extra >= 0)
            stack[n++] = uint8_t(extra);
        for (int c = code; c >= 0 && n < 4096; c = table[c].prefix)
            stack[n++] = uint8_t(table[c].character);
        while (n > 0) {
            *out++ = stack[--n];
            if (--wanted == 0)
                return false;
        }
        return true;
    }
    uint8_t First(int code) const
    {
        int c = code;
        for (int guard = 0; table[c].prefix >= 0 && guard < 4096; ++guard)
            c = table[c].prefix;
        return uint8_t(table[c].character);
    }
};

} // namespace

int32_t LzwDecode(const uint8_t* in, size_t inBytes, uint8_t* out, size_t wanted)
{
    if (wanted == 0)
        return 1;
    auto s = std::make_unique_for_overwrite<LzwState>();
    s->in = in;
    s->inBytes = inBytes;
    s->bit = 0;
    s->out = out;
    s->wanted = wanted;
    int old = -1;
    uint8_t firstChar = 0;
    bool restart = true;
    for (;;) {
        if (restart) {
            s->Reset();
            int code;
            do {
                code = s->Read();
                if (code < 0)
                    return 0;
            } while (code == 256);
            if (code == 257)
                return 1;
            if (code > 257)
                return 0;
            *s->out++ = uint8_t(code);
            if (--s->wanted == 0)
                return 1;
            old = code;
            firstChar = uint8_t(code);
            restart = false;
            continue;
        }
        const int code = s->Read();
        if (code < 0)
            return 0;
        if (code == 256) {
            restart = true;
            continue;
        }
        if (code == 257)
            return 1;
        if (code > s->next)
            return 0;
        uint8_t first;
        if (code == s->next) {
            first = firstChar;
            // The old string followed by its own first character.
            int n = 0;
            for (int c = old; c >= 0 && n < 4095; c = s->table[c].prefix)
                s->stack[n++] = uint8_t(s->table[c].character);
            std::reverse(s->stack, s->stack + n);
            s->stack[n++] = firstChar;
            for (int i = 0; i < n; ++i) {
                *s->out++ = s->stack[i];
                if (--s->wanted == 0)
                    return 1;
            }
        } else {
            first = s->First(code);
            if (!s->Emit(code, -1))
                return 1;
        }
        if (s->next < 4096) {
            LzwEntry& e = s->table[s->next];
            e.prefix = int16_t(old);
            e.character = first;
            e.sibling = s->table[old].child;
            e.child = -1;
            s->table[old].child = int16_t(s->next);
            if ((1 << s->width) == s->next + 2 && s->width < 12)
                ++s->width;
            ++s->next;
        }
        old = code;
        firstChar = first;
    }
}

// ---- PackBits -----------------------------------------------------------

void PackBitsDecode(const uint8_t* in, size_t inBytes, uint8_t* out, size_t wanted)
{
    size_t i = 0;
    while (wanted > 0 && i < inBytes) {
        const int n = int8_t(in[i++]);
        if (n >= 0) {
            const size_t k = std::min({size_t(n) + 1, wanted, inBytes - i});
            std::memcpy(out, in + i, k);
            out += k;
            wanted -= k;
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

struct Code {
    int16_t run;
    const char* bits;
};

// ITU-T T.4 run-length codes.
const Code kWhite[] = {
    {0, "00110101"}, {1, "000111"}, {2, "0111"}, {3, "1000"}, {4, "1011"}, {5, "1100"}, {6, "1110"},
    {7, "1111"}, {8, "10011"}, {9, "10100"}, {10, "00111"}, {11, "01000"}, {12, "001000"}, {13, "000011"},
    {14, "110100"}, {15, "110101"}, {16, "101010"}, {17, "101011"}, {18, "0100111"}, {19, "0001100"},
    {20, "0001000"}, {21, "0010111"}, {22, "0000011"}, {23, "0000100"}, {24, "0101000"}, {25, "0101011"},
    {26, "0010011"}, {27, "0100100"}, {28, "0011000"}, {29, "00000010"}, {30, "00000011"}, {31, "00011010"},
    {32, "00011011"}, {33, "00010010"}, {34, "00010011"}, {35, "00010100"}, {36, "00010101"}, {37, "00010110"},
    {38, "00010111"}, {39, "00101000"}, {40, "00101001"}, {41, "00101010"}, {42, "00101011"}, {43, "00101100"},
    {44, "00101101"}, {45, "00000100"}, {46, "00000101"}, {47, "00001010"}, {48, "00001011"}, {49, "01010010"},
    {50, "01010011"}, {51, "01010100"}, {52, "01010101"}, {53, "00100100"}, {54, "00100101"}, {55, "01011000"},
    {56, "01011001"}, {57, "01011010"}, {58, "01011011"}, {59, "01001010"}, {60, "01001011"}, {61, "00110010"},
    {62, "00110011"}, {63, "00110100"},
    {64, "11011"}, {128, "10010"}, {192, "010111"}, {256, "0110111"}, {320, "00110110"}, {384, "00110111"},
    {448, "01100100"}, {512, "01100101"}, {576, "01101000"}, {640, "01100111"}, {704, "011001100"},
    {768, "011001101"}, {832, "011010010"}, {896, "011010011"}, {960, "011010100"}, {1024, "011010101"},
    {1088, "011010110"}, {1152, "011010111"}, {1216, "011011000"}, {1280, "011011001"}, {1344, "011011010"},
    {1408, "011011011"}, {1472, "010011000"}, {1536, "010011001"}, {1600, "010011010"}, {1664, "011000"},
    {1728, "010011011"},
};
const Code kBlack[] = {
    {0, "0000110111"}, {1, "010"}, {2, "11"}, {3, "10"}, {4, "011"}, {5, "0011"}, {6, "0010"}, {7, "00011"},
    {8, "000101"}, {9, "000100"}, {10, "0000100"}, {11, "0000101"}, {12, "0000111"}, {13, "00000100"},
    {14, "00000111"}, {15, "000011000"}, {16, "0000010111"}, {17, "0000011000"}, {18, "0000001000"},
    {19, "00001100111"}, {20, "00001101000"}, {21, "00001101100"}, {22, "00000110111"}, {23, "00000101000"},
    {24, "00000010111"}, {25, "00000011000"}, {26, "000011001010"}, {27, "000011001011"}, {28, "000011001100"},
    {29, "000011001101"}, {30, "000001101000"}, {31, "000001101001"}, {32, "000001101010"},
    {33, "000001101011"}, {34, "000011010010"}, {35, "000011010011"}, {36, "000011010100"},
    {37, "000011010101"}, {38, "000011010110"}, {39, "000011010111"}, {40, "000001101100"},
    {41, "000001101101"}, {42, "000011011010"}, {43, "000011011011"}, {44, "000001010100"},
    {45, "000001010101"}, {46, "000001010110"}, {47, "000001010111"}, {48, "000001100100"},
    {49, "000001100101"}, {50, "000001010010"}, {51, "000001010011"}, {52, "000000100100"},
    {53, "000000110111"}, {54, "000000111000"}, {55, "000000100111"}, {56, "000000101000"},
    {57, "000001011000"}, {58, "000001011001"}, {59, "000000101011"}, {60, "000000101100"},
    {61, "000001011010"}, {62, "000001100110"}, {63, "000001100111"},
    {64, "0000001111"}, {128, "000011001000"}, {192, "000011001001"}, {256, "000001011011"},
    {320, "000000110011"}, {384, "000000110100"}, {448, "000000110101"}, {512, "0000001101100"},
    {576, "0000001101101"}, {640, "0000001001010"}, {704, "0000001001011"}, {768, "0000001001100"},
    {832, "0000001001101"}, {896, "0000001110010"}, {960, "0000001110011"}, {1024, "0000001110100"},
    {1088, "0000001110101"}, {1152, "0000001110110"}, {1216, "0000001110111"}, {1280, "0000001010010"},
    {1344, "0000001010011"}, {1408, "0000001010100"}, {1472, "0000001010101"}, {1536, "0000001011010"},
    {1600, "0000001011011"}, {1664, "0000001100100"}, {1728, "0000001100101"},
};
// Extended make-up codes, the same for both colours.
const Code kExtended[] = {
    {1792, "00000001000"}, {1856, "00000001100"}, {1920, "00000001101"}, {1984, "000000010010"},
    {2048, "000000010011"}, {2112, "000000010100"}, {2176, "000000010101"}, {2240, "000000010110"},
    {2304, "000000010111"}, {2368, "000000011100"}, {2432, "000000011101"}, {2496, "000000011110"},
    {2560, "000000011111"},
};

struct Node {
    int16_t run = -1;
    int16_t child[2] = {-1, -1};
};

struct Tree {
    Node nodes[208];
    int16_t count = 1;
    bool valid = true;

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
    static const Trees trees;
    return trees;
}

} // namespace

void ModifiedHuffmanTreeSizes(int32_t& white, int32_t& black)
{
    const Trees& t = GetTrees();
    white = t.white.valid ? t.white.count : -1;
    black = t.black.valid ? t.black.count : -1;
}

int32_t ModifiedHuffmanDecode(const uint8_t* in, uint8_t* out, size_t inBytes, int32_t rows, int32_t width)
{
    if (rows <= 0 || width <= 0)
        return 1;
    const size_t rowBytes = (size_t(width) + 7) / 8;
    std::memset(out, 0, rowBytes * size_t(rows));
    const Trees& trees = GetTrees();
    size_t bit = 0;
    const size_t inBits = inBytes * 8;
    for (int32_t row = 0; row < rows; ++row) {
        uint8_t* line = out + rowBytes * size_t(row);
        bool black = false;
        int32_t x = 0;
        while (x < width) {
            const Tree& tree = black ? trees.black : trees.white;
            int32_t run = 0;
            for (;;) {
                int16_t at = 0;
                while (tree.nodes[at].run < 0) {
                    if (bit >= inBits)
                        return 0;
                    const int b = (in[bit >> 3] >> (7 - (bit & 7))) & 1;
                    ++bit;
                    at = tree.nodes[at].child[b];
                    if (at < 0)
                        return 0;
                }
                run += tree.nodes[at].run;
                if (tree.nodes[at].run < 64)
                    break;
            }
            if (x + run > width)
                return 0;
            if (black)
                for (int32_t i = x; i < x + run; ++i)
                    line[i >> 3] |= uint8_t(0x80 >> (i & 7));
            x += run;
            black = !black;
        }
        bit = (bit + 7) & ~size_t(7);
        if (bit >= inBits && row + 1 < rows)
            return 0;
    }
    return 1;
}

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
