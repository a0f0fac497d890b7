// The strip decoders as tables of small hand-made strips.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "TiffDecoders.h"

namespace {

// Packs codes of the given widths, most significant bit first.
std::vector<uint8_t> Codes(const std::vector<std::pair<int, int>>& codes)
{
    std::vector<uint8_t> out;
    uint32_t acc = 0;
    int bits = 0;
    for (const auto& [code, width] : codes) {
        acc = (acc << width) | uint32_t(code);
        bits += width;
        while (bits >= 8) {
            out.push_back(uint8_t(acc >> (bits - 8)));
            bits -= 8;
        }
    }
    if (bits)
        out.push_back(uint8_t(acc << (8 - bits)));
    return out;
}

std::vector<uint8_t> Bits(const std::string& s)
{
    std::vector<std::pair<int, int>> codes;
    for (char c : s)
        if (c == '0' || c == '1')
            codes.push_back({c - '0', 1});
    return Codes(codes);
}

TEST(TiffDecoders, Lzw)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int, int>> codes;
        size_t wanted;
        int32_t result;
        std::vector<uint8_t> out;
    };
    const Case cases[] = {
        {"no clear code first", {{65, 9}, {257, 9}}, 10, 1, {65}},
        {"clear, 65, next free code", {{256, 9}, {65, 9}, {258, 9}, {257, 9}}, 10, 1, {65, 65, 65}},
        {"strings from the table", {{256, 9}, {65, 9}, {66, 9}, {258, 9}, {257, 9}}, 10, 1, {65, 66, 65, 66}},
        {"ends without an end code", {{256, 9}, {65, 9}, {66, 9}}, 10, 0, {65, 66}},
        {"a code past the next free one", {{256, 9}, {65, 9}, {300, 9}}, 10, 0, {65}},
        {"stops at the wanted count", {{256, 9}, {65, 9}, {258, 9}}, 2, 1, {65, 65}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = Codes(c.codes);
        std::vector<uint8_t> out(c.wanted + 4, 0xEE);
        EXPECT_EQ(tiffin::LzwDecode(in.data(), in.size(), out.data(), c.wanted), c.result) << c.what;
        for (size_t i = 0; i < c.out.size(); ++i)
            EXPECT_EQ(out[i], c.out[i]) << c.what << " " << i;
        EXPECT_EQ(out[c.out.size()], 0xEE) << c.what;
    }
}

// Codes are read with 10 bits once entry 510 has been added.
TEST(TiffDecoders, LzwWidensItsCodes)
{
    // Clear, then 253 single bytes: each code after the first adds an
    // entry (258 ... 510), so the code after byte 253 is 10 bits wide.
    std::vector<std::pair<int, int>> codes = {{256, 9}};
    for (int i = 0; i < 254; ++i)
        codes.push_back({i % 200, 9});
    codes.push_back({7, 10});
    codes.push_back({257, 10});
    const std::vector<uint8_t> in = Codes(codes);
    std::vector<uint8_t> out(300, 0);
    EXPECT_EQ(tiffin::LzwDecode(in.data(), in.size(), out.data(), out.size()), 1);
    EXPECT_EQ(out[253], 253 % 200);
    EXPECT_EQ(out[254], 7);
}

// A TIFF LZW encoder for round trips: codes widen the way the decoder
// reads them, and with `clear` a clear code comes before the table fills.
std::vector<uint8_t> LzwEncode(const std::vector<uint8_t>& data, bool clear)
{
    std::vector<std::pair<int, int>> codes;
    std::map<std::pair<int, int>, int> table;
    int width = 9, next = 258, decoderNext = 258;
    bool first = true;
    auto emit = [&](int code) {
        codes.push_back({code, width});
        if (code == 256) {
            width = 9, next = 258, decoderNext = 258, first = true;
            table.clear();
            return;
        }
        // The decoder adds an entry for every code but the first after a clear.
        if (!first && decoderNext < 4096) {
            if ((1 << width) == decoderNext + 2 && width < 12)
                ++width;
            ++decoderNext;
        }
        first = false;
    };
    emit(256);
    int w = -1;
    for (const uint8_t c : data) {
        if (w < 0) {
            w = c;
            continue;
        }
        if (const auto it = table.find({w, c}); it != table.end()) {
            w = it->second;
            continue;
        }
        emit(w);
        if (next < 4096)
            table[{w, c}] = next++;
        if (clear && next == 4093)
            emit(256);
        w = c;
    }
    if (w >= 0)
        emit(w);
    emit(257);
    return Codes(codes);
}

std::vector<uint8_t> MixedData()
{
    std::vector<uint8_t> d;
    d.reserve(30000 + 20000 + 60000 + 40 * 1500);
    uint32_t r = 12345;
    for (int i = 0; i < 30000; ++i) // noise
        d.push_back(uint8_t((r = r * 1103515245 + 12345) >> 16));
    d.insert(d.end(), 20000, 0x7F); // one long run
    for (int i = 0; i < 60000; ++i) // a short repeating pattern
        d.push_back(uint8_t("ABCABD"[i % 6]));
    for (int y = 0; y < 40; ++y) // a smooth picture's rows
        for (int x = 0; x < 1500; ++x)
            d.push_back(uint8_t((x / 7 + y) & 0xFF));
    return d;
}

// Whole strips and strips cut anywhere come back byte for byte, the bytes
// past the output untouched, with and without clear codes (without, the
// table stays full at 12-bit codes).
TEST(TiffDecoders, LzwRoundTrips)
{
    const std::vector<uint8_t> data = MixedData();
    for (const bool clear : {true, false}) {
        const std::vector<uint8_t> in = LzwEncode(data, clear);
        for (const size_t wanted : {size_t(1), size_t(2), size_t(17), size_t(29999), size_t(40001), size_t(100003),
                                    data.size() - 1, data.size(), data.size() + 10}) {
            std::vector<uint8_t> out(wanted + 64, 0xEE);
            EXPECT_EQ(tiffin::LzwDecode(in.data(), in.size(), out.data(), wanted), 1) << clear << " " << wanted;
            const size_t n = std::min(wanted, data.size());
            EXPECT_TRUE(std::equal(data.begin(), data.begin() + ptrdiff_t(n), out.begin())) << clear << " " << wanted;
            EXPECT_TRUE(std::all_of(out.begin() + ptrdiff_t(n), out.end(), [](uint8_t b) { return b == 0xEE; }))
                << clear << " " << wanted;
        }
        // Input cut short: 0, with what was decoded so far in place.
        std::vector<uint8_t> out(data.size() + 64, 0xEE);
        EXPECT_EQ(tiffin::LzwDecode(in.data(), in.size() / 2, out.data(), data.size()), 0);
        EXPECT_EQ(out[0], data[0]);
    }
}

TEST(TiffDecoders, PackBits)
{
    const std::vector<uint8_t> in = {0xFE, 0xAA, 0x02, 0x80, 0x00, 0x2A};
    std::vector<uint8_t> out(6);
    tiffin::PackBitsDecode(in.data(), in.size(), out.data(), out.size());
    EXPECT_EQ(out, (std::vector<uint8_t>{0xAA, 0xAA, 0xAA, 0x80, 0x00, 0x2A}));
    // Runs are cut where the output ends, and where the input ends.
    std::vector<uint8_t> shortOut(2, 0xEE);
    shortOut.push_back(0xEE);
    tiffin::PackBitsDecode(in.data(), in.size(), shortOut.data(), 2);
    EXPECT_EQ(shortOut, (std::vector<uint8_t>{0xAA, 0xAA, 0xEE}));
    const std::vector<uint8_t> cut = {0x05, 0x01, 0x02};
    std::vector<uint8_t> o(6, 0xEE);
    tiffin::PackBitsDecode(cut.data(), cut.size(), o.data(), 6);
    EXPECT_EQ(o, (std::vector<uint8_t>{0x01, 0x02, 0xEE, 0xEE, 0xEE, 0xEE}));
}

TEST(TiffDecoders, ModifiedHuffman)
{
    int32_t white = 0, black = 0;
    tiffin::ModifiedHuffmanTreeSizes(white, black);
    EXPECT_EQ(white, 208); // 104 prefix-free codes fill the 208 node places
    EXPECT_EQ(black, 208);

    struct Case {
        const char* what;
        std::string bits;
        int32_t width;
        int32_t result;
        std::vector<uint8_t> out;
    };
    std::vector<uint8_t> wide(2600 / 8, 0);
    for (int x = 2560 + 3; x < 2560 + 3 + 37; ++x)
        wide[size_t(x) / 8] |= uint8_t(0x80 >> (x % 8));
    const Case cases[] = {
        {"white 2, black 3, white 3", "0111 10 1000", 8, 1, {0x38}},
        {"all white", "10011", 8, 1, {0x00}},
        {"a run past the width", "0111 0011", 4, 0, {0x00}},
        // White 2560 (extended make-up) + white 3 continue one white run.
        {"make-up codes continue the colour", "000000011111 1000 000011010101", 2600, 1, wide},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> in = Bits(c.bits);
        std::vector<uint8_t> out((size_t(c.width) + 7) / 8, 0xEE);
        EXPECT_EQ(tiffin::ModifiedHuffmanDecode(in.data(), out.data(), in.size(), 1, c.width), c.result) << c.what;
        if (c.out.size() == out.size()) {
            EXPECT_EQ(out, c.out) << c.what;
        }
    }
}

TEST(TiffDecoders, HorizontalPredictor)
{
    std::vector<uint8_t> rows = {0x10, 0x20, 0x30, 0x01, 0x02, 0x03, 0xFF, 0x01, 0x00, 0x02, 0x00, 0x00};
    tiffin::UndoHorizontalDifferencing(rows.data(), 2, 2, 3);
    EXPECT_EQ(rows, (std::vector<uint8_t>{0x10, 0x20, 0x30, 0x11, 0x22, 0x33, 0xFF, 0x01, 0x00, 0x01, 0x01, 0x00}));
}

} // namespace
