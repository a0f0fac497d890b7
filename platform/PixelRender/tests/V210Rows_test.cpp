// The v210 rows' vector forms against their plain forms, byte for byte, at
// widths that fill, split and pad the six-pixel groups and the vector
// steps, over noise and over the extreme codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "PixelRender/PixelRender.h"
#include "V210Rows.h"

using namespace pxr;

namespace {

const int32_t kWidths[] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 18, 23, 24, 25, 47, 48, 49, 95, 97, 1921};

const RgbOrder kOrders[] = {{2, 1, 0, 3}, {1, 2, 3, 0}, {2, 1, 0, -1}}; // BGRA, ARGB, BGRX

// The vector forms this processor runs.
std::vector<v210::Rows> VectorKinds()
{
    std::vector<v210::Rows> k;
    for (v210::Rows r : {v210::Rows::Avx2, v210::Rows::Avx512})
        if (v210::Supported(r))
            k.push_back(r);
    return k;
}

enum class Content { Noise, Extremes, Flat };

// Bytes of a row: noise, only 0 and 255 (the clamps' edges), or one value.
std::vector<uint8_t> Row(size_t n, Content c, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(n);
    for (auto& b : v)
        b = c == Content::Noise ? uint8_t(rng()) : c == Content::Extremes ? uint8_t(rng() & 1 ? 255 : 0) : 77;
    return v;
}

// v210 words: noise in every bit (the two spare bits too, and codes
// outside video range), or samples only of the edge codes.
std::vector<uint8_t> V210Row(int32_t w, Content c, uint32_t seed)
{
    const int32_t groups = (w + 5) / 6;
    std::mt19937 rng(seed);
    std::vector<uint8_t> v(size_t(groups) * 16);
    const uint32_t edges[] = {0, 1023, 64, 940, 960, 512};
    for (size_t i = 0; i < v.size(); i += 4) {
        uint32_t word = 0;
        if (c == Content::Noise)
            word = rng();
        else
            for (int k = 0; k < 3; ++k)
                word |= (c == Content::Flat ? 300u : edges[rng() % 6]) << (10 * k);
        std::memcpy(v.data() + i, &word, 4);
    }
    return v;
}

} // namespace

// 8-bit RGB to v210: the same words and the same zeroed padding, in every
// channel order and matrix; nothing written past the row.
TEST(PixelRenderV210Rows, VectorRgbToV210MatchesPlain)
{
    for (v210::Rows kind : VectorKinds())
        for (int32_t w : kWidths)
            for (Content content : {Content::Noise, Content::Extremes, Content::Flat})
                for (const RgbOrder& o : kOrders)
                    for (bool bt709 : {false, true}) {
                        const std::vector<uint8_t> src = Row(size_t(w) * 4, content, uint32_t(w));
                        const int32_t total = PXR_GetRowBytes(kPXR_V210, w);
                        std::vector<uint8_t> plain(size_t(total) + 16, 0xAB), vec = plain;
                        v210::Scratch t(w);
                        v210::FromRgb(v210::Rows::Plain, src.data(), w, o, RgbToYuvFor(bt709), plain.data(), total, t);
                        v210::Scratch u(w);
                        v210::FromRgb(kind, src.data(), w, o, RgbToYuvFor(bt709), vec.data(), total, u);
                        ASSERT_EQ(plain, vec) << "kind " << int(kind) << " width " << w << " content " << int(content)
                                              << " order " << o.r << " alpha " << o.a << " 709 " << bt709;
                        for (int32_t i = total; i < total + 16; ++i)
                            ASSERT_EQ(0xAB, vec[size_t(i)]) << "past the row, width " << w;
                    }
}

// v210 to 8-bit RGB: the same pixels with chroma interpolated or repeated,
// whatever the codes (out of range and spare bits included).
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlain)
{
    for (v210::Rows kind : VectorKinds())
        for (int32_t w : kWidths)
            for (Content content : {Content::Noise, Content::Extremes, Content::Flat})
                for (const RgbOrder& o : kOrders)
                    for (bool bt709 : {false, true})
                        for (bool interpolate : {false, true}) {
                            const std::vector<uint8_t> src = V210Row(w, content, uint32_t(w) * 3 + 1);
                            std::vector<uint8_t> plain(size_t(w) * 4 + 16, 0xAB), vec = plain;
                            v210::Scratch t(w), u(w);
                            v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, YuvToRgbFor(bt709), o,
                                        plain.data(), t);
                            v210::ToRgb(kind, src.data(), w, interpolate, YuvToRgbFor(bt709), o, vec.data(), u);
                            ASSERT_EQ(plain, vec)
                                << "kind " << int(kind) << " width " << w << " content " << int(content) << " order "
                                << o.r << " alpha " << o.a << " 709 " << bt709 << " interpolate " << interpolate;
                            for (size_t i = size_t(w) * 4; i < vec.size(); ++i)
                                ASSERT_EQ(0xAB, vec[i]) << "past the row, width " << w;
                        }
}

// Rows of codes to groups: the same words for every group count.
TEST(PixelRenderV210Rows, VectorPackMatchesPlain)
{
    for (v210::Rows kind : VectorKinds())
        for (int32_t groups : {1, 2, 3, 4, 5, 7, 8, 9, 16, 17, 320}) {
            std::mt19937 rng{uint32_t(groups)};
            std::vector<uint16_t> y(size_t(groups) * 6), cb(size_t(groups) * 3), cr(size_t(groups) * 3);
            for (auto* v : {&y, &cb, &cr})
                for (auto& c : *v)
                    c = uint16_t(rng() % 1024);
            std::vector<uint8_t> plain(size_t(groups) * 16 + 16, 0xAB), vec = plain;
            v210::Scratch t(groups * 6);
            v210::Pack(v210::Rows::Plain, y.data(), cb.data(), cr.data(), groups, plain.data(), t);
            v210::Pack(kind, y.data(), cb.data(), cr.data(), groups, vec.data(), t);
            ASSERT_EQ(plain, vec) << "kind " << int(kind) << ", " << groups << " groups";
        }
}

// A v210 row's codes: the same luma and chroma rows from every form.
TEST(PixelRenderV210Rows, VectorUnpackMatchesPlain)
{
    for (v210::Rows kind : VectorKinds())
        for (int32_t w : kWidths) {
            const std::vector<uint8_t> src = V210Row(w, Content::Noise, uint32_t(w) * 5 + 2);
            const size_t groups = size_t(w + 5) / 6;
            v210::Scratch t(w), u(w);
            v210::Unpack(v210::Rows::Plain, src.data(), w, t);
            v210::Unpack(kind, src.data(), w, u);
            for (size_t i = 0; i < groups * 6; ++i)
                ASSERT_EQ(t.a[i], u.a[i]) << "kind " << int(kind) << " width " << w << " luma " << i;
            for (size_t i = 1; i <= groups * 3; ++i) {
                ASSERT_EQ(t.b[i], u.b[i]) << "kind " << int(kind) << " width " << w << " Cb " << i;
                ASSERT_EQ(t.c[i], u.c[i]) << "kind " << int(kind) << " width " << w << " Cr " << i;
            }
        }
}

// Every 8-bit colour (each pixel's luma, and the chroma of pairs of
// neighbouring colours) to v210: the vector forms' multiply-adds give the
// plain form's codes for all of them, under both matrices.
TEST(PixelRenderV210Rows, VectorRgbToV210MatchesPlainForEveryColour)
{
    const int32_t w = 4096, rows = (1 << 24) / w;
    const int32_t total = PXR_GetRowBytes(kPXR_V210, w);
    std::vector<uint8_t> src(size_t(w) * 4), plain(static_cast<size_t>(total)), vec(static_cast<size_t>(total));
    for (v210::Rows kind : VectorKinds())
        for (bool bt709 : {false, true}) {
            v210::Scratch t(w), u(w);
            for (int32_t r = 0; r < rows; ++r) {
                for (int32_t x = 0; x < w; ++x) {
                    const uint32_t colour = uint32_t(r) * uint32_t(w) + uint32_t(x);
                    src[size_t(x) * 4] = uint8_t(colour), src[size_t(x) * 4 + 1] = uint8_t(colour >> 8);
                    src[size_t(x) * 4 + 2] = uint8_t(colour >> 16), src[size_t(x) * 4 + 3] = 255;
                }
                v210::FromRgb(v210::Rows::Plain, src.data(), w, kOrders[0], RgbToYuvFor(bt709), plain.data(), total, t);
                v210::FromRgb(kind, src.data(), w, kOrders[0], RgbToYuvFor(bt709), vec.data(), total, u);
                ASSERT_EQ(plain, vec) << "kind " << int(kind) << " row " << r << " 709 " << bt709;
            }
        }
}

// Every 10-bit luma code beside every 10-bit code of one chroma channel
// (the other varying), repeated and interpolated: the vector forms'
// 16-bit multiply-adds give the plain form's pixels for all of them. Six
// pixels past the 2048 take the rest of the row.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainForEveryCode)
{
    const int32_t w = 2054, groups = (w + 5) / 6;
    std::vector<uint16_t> y(size_t(groups) * 6), cb(size_t(groups) * 3), cr(size_t(groups) * 3);
    std::vector<uint8_t> src(size_t(groups) * 16), plain(size_t(w) * 4), vec(size_t(w) * 4);
    for (v210::Rows kind : VectorKinds())
        for (bool swap : {false, true})
            for (int32_t r = 0; r < 1024; ++r) {
                for (size_t k = 0; k < cb.size(); ++k) {
                    (swap ? cr : cb)[k] = uint16_t(k % 1024);
                    (swap ? cb : cr)[k] = uint16_t((k * 37 + size_t(r) * 11) % 1024);
                    y[2 * k] = uint16_t(r), y[2 * k + 1] = uint16_t((r + 512) % 1024);
                }
                v210::Scratch p(w);
                v210::Pack(v210::Rows::Plain, y.data(), cb.data(), cr.data(), groups, src.data(), p);
                for (bool bt709 : {false, true})
                    for (bool interpolate : {false, true}) {
                        v210::Scratch t(w), u(w);
                        v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, YuvToRgbFor(bt709), kOrders[0],
                                    plain.data(), t);
                        v210::ToRgb(kind, src.data(), w, interpolate, YuvToRgbFor(bt709), kOrders[0], vec.data(), u);
                        ASSERT_EQ(plain, vec) << "kind " << int(kind) << " luma " << r << " swap " << swap << " 709 "
                                              << bt709 << " interpolate " << interpolate;
                    }
            }
}

// Multipliers at or past the ends of what the vector row's 16-bit
// multiply-adds (green) and its packed alpha (luma) can take: the vector
// forms still give the plain form's pixels.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainAtTheEdgesOfItsMultipliers)
{
    const YuvToRgb base = YuvToRgbFor(false);
    struct Multipliers {
        int32_t cy, cgu, cgv;
    };
    const Multipliers table[] = {
        {base.cy, base.cgu, 32769}, {base.cy, base.cgu, 98304},  {base.cy, 32768, base.cgv}, {base.cy, -32767, base.cgv},
        {64, base.cgu, base.cgv},   {base.cy, base.cgu, 32768},  {base.cy, base.cgu, 98305}, {base.cy, 32769, base.cgv},
        {base.cy, -32768, base.cgv}, {63, base.cgu, base.cgv},   {base.cy, base.cgu, 20000}, {base.cy, base.cgu, 140000},
        {base.cy, 0, 0}};
    for (v210::Rows kind : VectorKinds())
        for (const Multipliers& m : table)
            for (int32_t w : {17, 48, 97, 1921})
                for (bool interpolate : {false, true}) {
                    YuvToRgb c = base;
                    c.cy = m.cy, c.cgu = m.cgu, c.cgv = m.cgv;
                    const std::vector<uint8_t> src = V210Row(w, Content::Noise, uint32_t(w) * 7 + 3);
                    std::vector<uint8_t> plain(size_t(w) * 4 + 16, 0xAB), vec = plain;
                    v210::Scratch t(w), u(w);
                    v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, c, kOrders[0], plain.data(), t);
                    v210::ToRgb(kind, src.data(), w, interpolate, c, kOrders[0], vec.data(), u);
                    ASSERT_EQ(plain, vec) << "kind " << int(kind) << " cy " << m.cy << " cgu " << m.cgu << " cgv "
                                          << m.cgv << " width " << w << " interpolate " << interpolate;
                }
}

// Multipliers at and just past what the 16-bit form takes (each chroma
// multiplier's step within 16 bits, luma's sum with the largest chroma term
// within a word), in either sign: the vector forms give the plain form's
// pixels on both sides of each limit, over noise with every extreme code.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainAtTheEdgesOfTheSixteenBitForm)
{
    const YuvToRgb base = YuvToRgbFor(true);
    struct Change {
        int32_t YuvToRgb::*field;
        int32_t value;
    };
    // Pairs of values on either side of a limit (under BT.709), and no luma.
    const Change table[] = {{&YuvToRgb::cy, 921839},   {&YuvToRgb::cy, 921840},   {&YuvToRgb::crv, 131069},
                            {&YuvToRgb::crv, 131070},  {&YuvToRgb::crv, -131070}, {&YuvToRgb::crv, -131071},
                            {&YuvToRgb::cbu, 262139},  {&YuvToRgb::cbu, 262140},  {&YuvToRgb::cgu, 131069},
                            {&YuvToRgb::cgu, 131070},  {&YuvToRgb::cgv, -131069}, {&YuvToRgb::cgv, -131071},
                            {&YuvToRgb::cy, 0}};
    for (v210::Rows kind : VectorKinds())
        for (const Change& m : table)
            for (int32_t w : {17, 300, 1921})
                for (Content content : {Content::Noise, Content::Extremes})
                    for (bool interpolate : {false, true}) {
                        YuvToRgb c = base;
                        c.*m.field = m.value;
                        const std::vector<uint8_t> src = V210Row(w, content, uint32_t(w) * 5 + 1);
                        std::vector<uint8_t> plain(size_t(w) * 4 + 16, 0xAB), vec = plain;
                        v210::Scratch t(w), u(w);
                        v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, c, kOrders[1], plain.data(), t);
                        v210::ToRgb(kind, src.data(), w, interpolate, c, kOrders[1], vec.data(), u);
                        ASSERT_EQ(plain, vec) << "kind " << int(kind) << " change " << &m - table << " width " << w
                                              << " content " << int(content) << " interpolate " << interpolate;
                    }
}

// Other luma weights with the same total: green's weight split over two
// 16-bit parts with a large share for its byte partner, and one too large
// to split, which takes the other rows; the same words as the plain form
// in every channel order, around the 24-pixel steps.
TEST(PixelRenderV210Rows, VectorRgbToV210MatchesPlainUnderOtherLumaWeights)
{
    RgbToYuv wide = RgbToYuvFor(false), unsplit = RgbToYuvFor(false);
    wide.yr = 15784, wide.yg = 40000, wide.yb = 500;
    unsplit.yr = 1000, unsplit.yg = 55000, unsplit.yb = 284;
    const struct {
        const char* name;
        RgbToYuv matrix;
    } matrices[] = {{"601", RgbToYuvFor(false)}, {"709", RgbToYuvFor(true)}, {"wide", wide}, {"unsplit", unsplit}};
    for (v210::Rows kind : VectorKinds())
        for (const auto& m : matrices)
            for (int32_t w : {24, 47, 48, 49, 71, 72, 73, 1921})
                for (Content content : {Content::Noise, Content::Extremes})
                    for (const RgbOrder& o : kOrders) {
                        const std::vector<uint8_t> src = Row(size_t(w) * 4, content, uint32_t(w) * 7 + 3);
                        const int32_t total = PXR_GetRowBytes(kPXR_V210, w);
                        std::vector<uint8_t> plain(size_t(total) + 16, 0xAB), vec = plain;
                        v210::Scratch t(w), u(w);
                        v210::FromRgb(v210::Rows::Plain, src.data(), w, o, m.matrix, plain.data(), total, t);
                        v210::FromRgb(kind, src.data(), w, o, m.matrix, vec.data(), total, u);
                        ASSERT_EQ(plain, vec) << "kind " << int(kind) << " weights " << m.name << " width " << w
                                              << " content " << int(content) << " order " << o.r << " alpha " << o.a;
                    }
}

// Every 8-bit colour in the ARGB and BGRX places (BGRA is above), each
// pixel's luma and the chroma of neighbouring colours, under both
// matrices.
TEST(PixelRenderV210Rows, VectorRgbToV210MatchesPlainForEveryColourInTheOtherOrders)
{
    const int32_t w = 4096, rows = (1 << 24) / w;
    const int32_t total = PXR_GetRowBytes(kPXR_V210, w);
    std::vector<uint8_t> src(size_t(w) * 4), plain(static_cast<size_t>(total)), vec(static_cast<size_t>(total));
    for (v210::Rows kind : VectorKinds())
        for (const RgbOrder& o : {kOrders[1], kOrders[2]})
            for (bool bt709 : {false, true}) {
                v210::Scratch t(w), u(w);
                for (int32_t r = 0; r < rows; ++r) {
                    for (int32_t x = 0; x < w; ++x) {
                        const uint32_t colour = uint32_t(r) * uint32_t(w) + uint32_t(x);
                        uint8_t* p = &src[size_t(x) * 4];
                        p[o.b] = uint8_t(colour), p[o.g] = uint8_t(colour >> 8), p[o.r] = uint8_t(colour >> 16);
                        p[o.a >= 0 ? o.a : 3] = uint8_t(colour * 37u); // alpha, or the unused byte, carries noise
                    }
                    v210::FromRgb(v210::Rows::Plain, src.data(), w, o, RgbToYuvFor(bt709), plain.data(), total, t);
                    v210::FromRgb(kind, src.data(), w, o, RgbToYuvFor(bt709), vec.data(), total, u);
                    ASSERT_EQ(plain, vec) << "kind " << int(kind) << " order " << o.r << " row " << r << " 709 "
                                          << bt709;
                }
            }
}

// Every 10-bit luma code beside every chroma sum a v210 row can form (the
// repeated 4 c below quality 3, the 3 c + neighbour of quality 3 and up),
// in Cb and in Cr, under both matrices: every channel within one code
// value of the float path for the same codes. Each row pairs each sum's
// code with the neighbour that forms it at an odd pixel; the rows step the
// luma through every code at each pixel, and Cr takes the same pairs a
// third of the row along, so that green meets many (Cb, Cr) pairs.
TEST(PixelRenderV210Rows, V210ToRgbIsWithinOneOfTheFloatPathForEveryCodeAndChromaSum)
{
    for (bool interpolate : {false, true}) {
        std::vector<uint16_t> seq; // pair codes
        const int32_t sums = interpolate ? 4093 : 1024;
        for (int32_t s = 0; s < sums; ++s) {
            if (!interpolate) {
                seq.push_back(uint16_t(s));
                continue;
            }
            const int32_t c = std::min(s / 3, 1023);
            seq.push_back(uint16_t(c));
            seq.push_back(uint16_t(s - 3 * c));
        }
        const int32_t pairs = int32_t(seq.size()), w = 2 * pairs, groups = (w + 5) / 6;
        const int32_t shift = pairs / 3 & ~1, band = 32;
        const int32_t rgbBytes = w * 4, v210Bytes = PXR_GetRowBytes(kPXR_V210, w);
        std::vector<uint16_t> y(size_t(groups) * 6), cb(size_t(groups) * 3), cr(size_t(groups) * 3);
        for (int32_t k = 0; k < groups * 3; ++k) {
            cb[size_t(k)] = seq[size_t(std::min(k, pairs - 1))];
            cr[size_t(k)] = seq[size_t((std::min(k, pairs - 1) + shift) % pairs)];
        }
        // Each channel's sums as the row forms them, once each.
        std::vector<bool> seenCb(4093), seenCr(4093);
        for (int32_t x = 0; x < w; ++x) {
            const int32_t k = x / 2, nb = !interpolate ? k : (x & 1) ? std::min(k + 1, pairs - 1) : std::max(k - 1, 0);
            seenCb[size_t(3 * cb[size_t(k)] + cb[size_t(nb)])] = true;
            seenCr[size_t(3 * cr[size_t(k)] + cr[size_t(nb)])] = true;
        }
        for (int32_t s = 0; s < 4093; s += interpolate ? 1 : 4)
            ASSERT_TRUE(seenCb[size_t(s)] && seenCr[size_t(s)]) << "sum " << s;
        std::vector<uint8_t> src(size_t(v210Bytes) * band), fast(size_t(rgbBytes) * band), slow(fast.size());
        std::vector<uint8_t> f32(size_t(w) * 16 * band);
        v210::Scratch p(w);
        for (bool bt709 : {false, true}) {
            const PixelRenderPixelFormat f = bt709 ? kPXR_V210_709 : kPXR_V210;
            const int32_t quality = interpolate ? 4 : 2;
            for (int32_t r0 = 0; r0 < 1024; r0 += band) {
                for (int32_t r = 0; r < band; ++r) {
                    for (int32_t x = 0; x < groups * 6; ++x)
                        y[size_t(x)] = uint16_t((r0 + r + 7 * x) % 1024);
                    v210::Pack(v210::Rows::Plain, y.data(), cb.data(), cr.data(), groups,
                               src.data() + size_t(r) * size_t(v210Bytes), p);
                }
                ASSERT_EQ(0, PXR_Convert(src.data(), v210Bytes, f, fast.data(), rgbBytes, kPXR_BGRA_8u, w, band, quality));
                ASSERT_EQ(0, PXR_Convert(src.data(), v210Bytes, f, f32.data(), w * 16, kPXR_BGRA_32f, w, band, quality));
                ASSERT_EQ(0, PXR_Convert(f32.data(), w * 16, kPXR_BGRA_32f, slow.data(), rgbBytes, kPXR_BGRA_8u, w,
                                         band, 4));
                for (size_t i = 0; i < fast.size(); ++i) {
                    if (std::abs(int(fast[i]) - int(slow[i])) <= 1)
                        continue;
                    FAIL() << "709 " << bt709 << " interpolate " << interpolate << " row "
                           << r0 + int32_t(i / size_t(rgbBytes)) << " pixel " << i % size_t(rgbBytes) / 4
                           << " byte " << i % 4 << ": " << int(fast[i]) << " against " << int(slow[i]);
                }
            }
        }
    }
}
