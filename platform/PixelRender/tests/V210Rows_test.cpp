// The v210 rows' vector forms against their plain forms, byte for byte, at
// widths that fill, split and pad the six-pixel groups and the vector
// steps, over noise and over the extreme codes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <random>
#include <span>
#include <vector>

#include "PixelRender/PixelRender.h"
#include "V210Rows.h"

#if defined(__unix__)
#include <sys/mman.h>
#include <unistd.h>
#endif

using namespace pxr;

namespace {

const int32_t kWidths[] = {1, 2, 3, 5, 6, 7, 8, 9, 11, 12, 13, 16, 17, 18, 23, 24, 25, 47, 48, 49, 95, 97, 1921};

// The plain rows' loops: each pairing of a row's last pixel, each loop's
// remainder and a whole line.
const int32_t kPlainWidths[] = {1, 2, 3, 4, 5, 6, 7, 11, 12, 13, 16, 17, 47, 48, 49, 97, 1921};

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

// The vector forms against the plain form's pixels on rows of each width
// and content, in every channel order, under both matrices, with chroma
// interpolated or repeated; `slack` bytes past each row stay untouched.
void ExpectVectorRgbRowsMatchPlain(std::span<const int32_t> widths, std::initializer_list<Content> contents,
                                   uint32_t seedStep, uint32_t seed, size_t slack)
{
    for (v210::Rows kind : VectorKinds())
        for (int32_t w : widths)
            for (Content content : contents)
                for (const RgbOrder& o : kOrders)
                    for (bool bt709 : {false, true})
                        for (bool interpolate : {false, true}) {
                            const std::vector<uint8_t> src = V210Row(w, content, uint32_t(w) * seedStep + seed);
                            std::vector<uint8_t> plain(size_t(w) * 4 + slack, 0xAB), vec = plain;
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

// v210 to 8-bit RGB: the same pixels with chroma interpolated or repeated,
// whatever the codes (out of range and spare bits included).
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlain)
{
    ExpectVectorRgbRowsMatchPlain(kWidths, {Content::Noise, Content::Extremes, Content::Flat}, 3, 1, 16);
}

// The same from RGB: the plain row's loops for BGRA, BGRX and ARGB against
// its pixel by pixel form (RGBA), the same words and padding from the same
// colours, with odd widths pairing the last pixel with itself.
TEST(PixelRenderV210Rows, PlainRgbToV210GivesEachChannelOrderTheSameWords)
{
    const RgbOrder rgba{0, 1, 2, 3};
    for (int32_t w : kPlainWidths)
        for (Content content : {Content::Noise, Content::Extremes, Content::Flat})
            for (const RgbOrder& o : kOrders)
                for (bool bt709 : {false, true}) {
                    const std::vector<uint8_t> ours = Row(size_t(w) * 4, content, uint32_t(w) * 11 + 3);
                    std::vector<uint8_t> other(ours.size());
                    for (int32_t x = 0; x < w; ++x) {
                        const uint8_t* p = &ours[size_t(x) * 4];
                        uint8_t* q = &other[size_t(x) * 4];
                        q[0] = p[o.r], q[1] = p[o.g], q[2] = p[o.b], q[3] = p[o.a >= 0 ? o.a : 3];
                    }
                    const int32_t total = PXR_GetRowBytes(kPXR_V210, w);
                    std::vector<uint8_t> a(size_t(total), 0xAB), b = a;
                    v210::Scratch t(w), u(w);
                    v210::FromRgb(v210::Rows::Plain, ours.data(), w, o, RgbToYuvFor(bt709), a.data(), total, t);
                    v210::FromRgb(v210::Rows::Plain, other.data(), w, rgba, RgbToYuvFor(bt709), b.data(), total, u);
                    ASSERT_EQ(a, b) << "width " << w << " content " << int(content) << " order " << o.r << " alpha "
                                    << o.a << " 709 " << bt709;
                }
}

// The plain row's own loops for BGRA, BGRX and ARGB against its pixel by
// pixel form, which serves the other channel places (RGBA here): the same
// channels, on any processor, and nothing written past the row.
TEST(PixelRenderV210Rows, PlainV210ToRgbGivesEachChannelOrderTheSameChannels)
{
    const RgbOrder rgba{0, 1, 2, 3};
    for (int32_t w : kPlainWidths)
        for (Content content : {Content::Noise, Content::Extremes, Content::Flat})
            for (const RgbOrder& o : kOrders)
                for (bool bt709 : {false, true})
                    for (bool interpolate : {false, true}) {
                        const std::vector<uint8_t> src = V210Row(w, content, uint32_t(w) * 7 + 5);
                        std::vector<uint8_t> ours(size_t(w) * 4 + 16, 0xAB), other = ours;
                        v210::Scratch t(w), u(w);
                        v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, YuvToRgbFor(bt709), o, ours.data(),
                                    t);
                        v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, YuvToRgbFor(bt709), rgba,
                                    other.data(), u);
                        for (int32_t x = 0; x < w; ++x) {
                            const uint8_t* p = &ours[size_t(x) * 4];
                            const uint8_t* q = &other[size_t(x) * 4];
                            ASSERT_TRUE(p[o.r] == q[0] && p[o.g] == q[1] && p[o.b] == q[2] &&
                                        p[o.a >= 0 ? o.a : 3] == 255)
                                << "width " << w << " pixel " << x << " content " << int(content) << " order " << o.r
                                << " alpha " << o.a << " 709 " << bt709 << " interpolate " << interpolate;
                        }
                        for (size_t i = size_t(w) * 4; i < ours.size(); ++i)
                            ASSERT_EQ(0xAB, ours[i]) << "past the row, width " << w;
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
    const Multipliers table[] = {{base.cy, base.cgu, 32769},
                                 {base.cy, base.cgu, 98304},
                                 {base.cy, 32768, base.cgv},
                                 {base.cy, -32767, base.cgv},
                                 {64, base.cgu, base.cgv},
                                 {base.cy, base.cgu, 32768},
                                 {base.cy, base.cgu, 98305},
                                 {base.cy, 32769, base.cgv},
                                 {base.cy, -32768, base.cgv},
                                 {63, base.cgu, base.cgv},
                                 {base.cy, base.cgu, 20000},
                                 {base.cy, base.cgu, 140000},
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

// One multiplier of the matrix changed.
struct Change {
    int32_t YuvToRgb::*field;
    int32_t value;
};

// The vector forms against the plain form's pixels under each change of the
// matrix, over noise and every extreme code, with and without interpolated
// chroma (each row's noise seeded from its width).
template <size_t N>
void ExpectVectorMatchesPlainUnder(const YuvToRgb& base, const Change (&table)[N], uint32_t seedStep, uint32_t seed)
{
    for (v210::Rows kind : VectorKinds())
        for (const Change& m : table)
            for (int32_t w : {17, 300, 1921})
                for (Content content : {Content::Noise, Content::Extremes})
                    for (bool interpolate : {false, true}) {
                        YuvToRgb c = base;
                        c.*m.field = m.value;
                        const std::vector<uint8_t> src = V210Row(w, content, uint32_t(w) * seedStep + seed);
                        std::vector<uint8_t> plain(size_t(w) * 4 + 16, 0xAB), vec = plain;
                        v210::Scratch t(w), u(w);
                        v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, c, kOrders[1], plain.data(), t);
                        v210::ToRgb(kind, src.data(), w, interpolate, c, kOrders[1], vec.data(), u);
                        ASSERT_EQ(plain, vec) << "kind " << int(kind) << " change " << &m - table << " width " << w
                                              << " content " << int(content) << " interpolate " << interpolate;
                    }
}

// Multipliers either side of where a 16-bit form summing at eight times the
// output step would stop (each chroma multiplier's step within 16 bits,
// luma's sum with the largest chroma term within a word), in either sign:
// the vector forms give the plain form's pixels on both sides, over noise
// with every extreme code.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainAtTheEdgesOfTheSixteenBitForm)
{
    const YuvToRgb base = YuvToRgbFor(true);
    // Pairs of values on either side of a limit at eight times the output
    // step, and no luma.
    const Change table[] = {{&YuvToRgb::cy, 921839},  {&YuvToRgb::cy, 921840},   {&YuvToRgb::crv, 131069},
                            {&YuvToRgb::crv, 131070}, {&YuvToRgb::crv, -131070}, {&YuvToRgb::crv, -131071},
                            {&YuvToRgb::cbu, 262139}, {&YuvToRgb::cbu, 262140},  {&YuvToRgb::cgu, 131069},
                            {&YuvToRgb::cgu, 131070}, {&YuvToRgb::cgv, -131069}, {&YuvToRgb::cgv, -131071},
                            {&YuvToRgb::cy, 0}};
    ExpectVectorMatchesPlainUnder(base, table, 5, 1);
}

// Other luma weights, fitted to the rows' luma form: with the same total
// (a small blue weight, a large green one), with no blue, with a negative
// red, and so large that codes could pass 10 bits, which the plain row
// clamps and the vector rows leave to it; the same words as the plain form
// in every channel order, around the 24-pixel steps.
TEST(PixelRenderV210Rows, VectorRgbToV210MatchesPlainUnderOtherLumaWeights)
{
    RgbToYuv wide = RgbToYuvFor(false), unsplit = RgbToYuvFor(false), noBlue = RgbToYuvFor(false);
    RgbToYuv negative = RgbToYuvFor(false), bright = RgbToYuvFor(false);
    wide.yr = 15784, wide.yg = 40000, wide.yb = 500;
    unsplit.yr = 1000, unsplit.yg = 55000, unsplit.yb = 284;
    noBlue.yr = 16829, noBlue.yg = 39455, noBlue.yb = 0;
    negative.yr = -2000, negative.yg = 50000, negative.yb = 8284;
    bright.yr = 40000, bright.yg = 40000, bright.yb = 40000;
    const struct {
        const char* name;
        RgbToYuv matrix;
    } matrices[] = {{"601", RgbToYuvFor(false)}, {"709", RgbToYuvFor(true)}, {"wide", wide},    {"unsplit", unsplit},
                    {"no blue", noBlue},         {"negative", negative},     {"bright", bright}};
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
                    ASSERT_EQ(plain, vec)
                        << "kind " << int(kind) << " order " << o.r << " row " << r << " 709 " << bt709;
                }
            }
}

namespace {

// The 10-bit samples of a v210 row's groups in pixel order: luma of pixel
// x at y[x], Cb and Cr of pair k at cb[k] and cr[k].
void Samples(const uint8_t* row, int32_t groups, std::vector<int32_t>& y, std::vector<int32_t>& cb,
             std::vector<int32_t>& cr)
{
    y.resize(size_t(groups) * 6), cb.resize(size_t(groups) * 3), cr.resize(size_t(groups) * 3);
    for (int32_t g = 0; g < groups; ++g) {
        uint32_t w[4];
        std::memcpy(w, row + 16 * g, 16);
        auto f = [&](int i, int sh) { return int32_t((w[i] >> sh) & 0x3FF); };
        int32_t* yy = &y[size_t(g) * 6];
        int32_t* u = &cb[size_t(g) * 3];
        int32_t* v = &cr[size_t(g) * 3];
        u[0] = f(0, 0), yy[0] = f(0, 10), v[0] = f(0, 20);
        yy[1] = f(1, 0), u[1] = f(1, 10), yy[2] = f(1, 20);
        v[1] = f(2, 0), yy[3] = f(2, 10), u[2] = f(2, 20);
        yy[4] = f(3, 0), v[2] = f(3, 10), yy[5] = f(3, 20);
    }
}

} // namespace

// Every 8-bit colour under both matrices, through the plain row and the
// fast path, against the float path: each luma code within one of the
// float path's (chroma here is of neighbouring colours; every pair sum is
// below).
TEST(PixelRenderV210Rows, RgbToV210LumaIsWithinOneOfTheFloatPathForEveryColour)
{
    const int32_t w = 4096, band = 256;
    const int32_t groups = (w + 5) / 6, total = PXR_GetRowBytes(kPXR_V210, w);
    std::vector<uint8_t> src(size_t(w) * band * 4), fast(size_t(total) * band), slow(fast.size()), plain(fast.size());
    std::vector<float> f32(size_t(w) * band * 4);
    std::vector<int32_t> y0, y1, y2, u, v;
    for (const PixelRenderPixelFormat f : {kPXR_V210, kPXR_V210_709}) {
        int worst = 0;
        v210::Scratch t(w);
        for (int32_t b = 0; b < (1 << 24) / (w * band); ++b) {
            for (size_t i = 0; i < size_t(w) * band; ++i) {
                const uint32_t colour = uint32_t(b) * uint32_t(w * band) + uint32_t(i);
                src[4 * i] = uint8_t(colour), src[4 * i + 1] = uint8_t(colour >> 8);
                src[4 * i + 2] = uint8_t(colour >> 16), src[4 * i + 3] = uint8_t(colour * 37u);
            }
            ASSERT_EQ(0, PXR_Convert(src.data(), w * 4, kPXR_BGRA_8u, fast.data(), total, f, w, band, 4));
            ASSERT_EQ(0, PXR_Convert(src.data(), w * 4, kPXR_BGRA_8u, f32.data(), w * 16, kPXR_BGRA_32f, w, band, 4));
            ASSERT_EQ(0, PXR_Convert(f32.data(), w * 16, kPXR_BGRA_32f, slow.data(), total, f, w, band, 4));
            v210::FromRgbRows(v210::Rows::Plain, src.data(), w * 4, w, {2, 1, 0, 3}, RgbToYuvFor(f == kPXR_V210_709),
                              plain.data(), total, total, band, t);
            ASSERT_EQ(plain, fast) << "band " << b;
            for (int32_t r = 0; r < band; ++r) {
                Samples(fast.data() + size_t(r) * total, groups, y0, u, v);
                Samples(slow.data() + size_t(r) * total, groups, y1, u, v);
                for (int32_t x = 0; x < w; ++x) {
                    const int d = std::abs(y0[size_t(x)] - y1[size_t(x)]);
                    worst = std::max(worst, d);
                    ASSERT_LE(d, 1) << "format " << f << " colour " << std::hex << (b * w * band + r * w + x);
                }
            }
        }
        EXPECT_LE(worst, 1);
    }
}

// Chroma is formed from the pair's sums of each channel (0 to 510). The
// matrices' Cb weights sum to zero, as do their Cr weights, and so do the
// exact values' (kr + kg + kb = 1): Cb depends only on the sums of G and
// R less that of B, Cr on those of G and B less that of R. So one pair for
// each such difference the sums can make covers every pair the row can
// see. The float path's code is its value rounded, and its value is
// within 0.01 of the exact one, 512 + 896 Cb (or Cr) of the pair's
// average; so a code within 1.49 of the exact value is within one of the
// float path's. Plain and vector rows alike, under both matrices.
TEST(PixelRenderV210Rows, RgbToV210ChromaIsWithinOneOfTheFloatPathForEveryPairSum)
{
    // Sums (first, second, third) with the second and third less the first
    // taking every value they can, the first the least that allows it.
    std::vector<std::array<int32_t, 3>> sums;
    for (int32_t d1 = -510; d1 <= 510; ++d1)
        for (int32_t d2 = -510; d2 <= 510; ++d2) {
            const int32_t first = std::max({0, -d1, -d2});
            if (first + d1 <= 510 && first + d2 <= 510)
                sums.push_back({first, first + d1, first + d2});
        }
    const int32_t w = int32_t(2 * sums.size()), groups = (w + 5) / 6, total = PXR_GetRowBytes(kPXR_V210, w);
    std::vector<uint8_t> src(size_t(w) * 4), plain(static_cast<size_t>(total)), vec(plain.size());
    std::vector<int32_t> y, u, v;
    for (const bool bt709 : {false, true}) {
        const RgbToYuv& m = RgbToYuvFor(bt709);
        ASSERT_EQ(0, m.ub + m.ug + m.ur);
        ASSERT_EQ(0, m.vb + m.vg + m.vr);
        const double kr = bt709 ? 0.2126 : 0.299, kb = bt709 ? 0.0722 : 0.114, kg = 1 - kr - kb;
        const double su = 0.5 / (1 - kb), sv = 0.5 / (1 - kr);
        for (const bool cr : {false, true}) {
            // The first sum is B's for Cb, R's for Cr; then G's and the other's.
            const int place[3] = {cr ? 2 : 0, 1, cr ? 0 : 2};
            for (size_t k = 0; k < sums.size(); ++k)
                for (int c = 0; c < 3; ++c) {
                    const int32_t sum = sums[k][size_t(c)];
                    src[8 * k + size_t(place[c])] = uint8_t(std::min(sum, 255));
                    src[8 * k + 4 + size_t(place[c])] = uint8_t(sum - std::min(sum, 255));
                    src[8 * k + 3] = uint8_t(k), src[8 * k + 7] = uint8_t(~k);
                }
            v210::Scratch t(w), tv(w);
            v210::FromRgb(v210::Rows::Plain, src.data(), w, {2, 1, 0, 3}, m, plain.data(), total, t);
            for (v210::Rows kind : VectorKinds()) {
                v210::FromRgb(kind, src.data(), w, {2, 1, 0, 3}, m, vec.data(), total, tv);
                ASSERT_EQ(plain, vec) << "kind " << int(kind) << " 709 " << bt709 << " Cr " << cr;
            }
            Samples(plain.data(), groups, y, u, v);
            for (size_t k = 0; k < sums.size(); ++k) {
                const uint8_t* p = &src[8 * k];
                const double sb = p[0] + p[4], sg = p[1] + p[5], sr = p[2] + p[6];
                const double ys = kr * sr + kg * sg + kb * sb;
                const double exact =
                    cr ? 512 + 896 * 0.5 * sv * (sr - ys) / 255 : 512 + 896 * 0.5 * su * (sb - ys) / 255;
                ASSERT_LT(std::fabs((cr ? v : u)[k] - exact), 1.49)
                    << "709 " << bt709 << " Cr " << cr << " sums B " << sb << " G " << sg << " R " << sr;
            }
        }
    }
}

// A picture's rows at once, with padded and negative steps, give each
// row's bytes; widths with and without a part after the last 24 pixels,
// and tight rows of whole steps that follow on from each other (48, 1920).
TEST(PixelRenderV210Rows, FromRgbRowsMatchesRowByRow)
{
    for (v210::Rows kind : {v210::Rows::Plain, v210::Rows::Avx2, v210::Rows::Avx512})
        for (int32_t w : {7, 24, 47, 48, 1920, 1921})
            for (const RgbOrder& o : kOrders)
                for (int32_t pad : {0, 12}) {
                    const int32_t rows = 5, sRow = 4 * w + pad, total = PXR_GetRowBytes(kPXR_V210, w),
                                  dRow = total + pad;
                    const std::vector<uint8_t> src = Row(size_t(sRow) * rows, Content::Noise, uint32_t(w + pad));
                    std::vector<uint8_t> one(size_t(dRow) * rows, 0xAB), all = one, back = one;
                    v210::Scratch t(w), u(w), b(w);
                    for (int32_t i = 0; i < rows; ++i)
                        v210::FromRgb(kind, src.data() + i * sRow, w, o, RgbToYuvFor(false), one.data() + i * dRow,
                                      total, t);
                    v210::FromRgbRows(kind, src.data(), sRow, w, o, RgbToYuvFor(false), all.data(), dRow, total, rows,
                                      u);
                    ASSERT_EQ(one, all) << "kind " << int(kind) << " width " << w << " pad " << pad;
                    v210::FromRgbRows(kind, src.data() + (rows - 1) * sRow, -sRow, w, o, RgbToYuvFor(false),
                                      back.data() + (rows - 1) * dRow, -dRow, total, rows, b);
                    ASSERT_EQ(one, back) << "kind " << int(kind) << " width " << w << " pad " << pad;
                }
}

// The fitted luma form keeps its byte sums within 16 bits and its
// multipliers within 16 bits, whatever the weights, so that the vector
// rows' byte multiply-adds never saturate; the library's two matrices'
// forms stay within 0.03 of a code of the matrix over every colour.
TEST(PixelRenderV210Rows, LumaFormsStayWithinTheirSums)
{
    const int32_t weights[][3] = {{16829, 33039, 6416},
                                  {11966, 40254, 4064},
                                  {15784, 40000, 500},
                                  {1000, 55000, 284},
                                  {0, 0, 0},
                                  {-2000, 50000, 8284},
                                  {40000, 40000, 40000},
                                  {32767, -32768, 65535},
                                  {1, 1, 1},
                                  {300000, 300000, 300000}};
    for (const auto& wt : weights) {
        RgbToYuv c = RgbToYuvFor(false);
        c.yr = wt[0], c.yg = wt[1], c.yb = wt[2];
        const v210::LumaForm f = v210::LumaFormFor(c);
        EXPECT_TRUE(f.cb >= 0 && f.cg >= 1 && f.cr >= 1 && f.cf >= 0) << wt[0] << " " << wt[1] << " " << wt[2];
        EXPECT_LE(f.cb + f.cg, 128) << wt[0] << " " << wt[1] << " " << wt[2];
        EXPECT_LE(255 * f.cr + v210::kLumaFill * f.cf, 32767) << wt[0] << " " << wt[1] << " " << wt[2];
        EXPECT_TRUE(f.k1 >= 1 && f.k1 <= 32767 && f.k2 >= 1 && f.k2 <= 32767) << wt[0] << " " << wt[1] << " " << wt[2];
    }
    for (const bool bt709 : {false, true}) {
        const RgbToYuv& c = RgbToYuvFor(bt709);
        const v210::LumaForm f = v210::LumaFormFor(c);
        // The form's sum less the matrix's, at 2^20 per code: linear in the
        // channels, so largest at a corner of the colour cube.
        const double scale = double(1 << v210::kLumaShift);
        const double eb = (double(f.k1) * f.cb - 64.0 * c.yb) / scale, eg = (double(f.k1) * f.cg - 64.0 * c.yg) / scale;
        const double er = (double(f.k2) * f.cr - 64.0 * c.yr) / scale;
        const double e0 = (double(f.k2) * f.cf * v210::kLumaFill) / scale - 64.5;
        for (int corner = 0; corner < 8; ++corner) {
            const double e = e0 + 255 * ((corner & 1 ? eb : 0) + (corner & 2 ? eg : 0) + (corner & 4 ? er : 0));
            EXPECT_LT(std::fabs(e), 0.03) << "709 " << bt709 << " corner " << corner;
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
                ASSERT_EQ(0,
                          PXR_Convert(src.data(), v210Bytes, f, fast.data(), rgbBytes, kPXR_BGRA_8u, w, band, quality));
                ASSERT_EQ(0,
                          PXR_Convert(src.data(), v210Bytes, f, f32.data(), w * 16, kPXR_BGRA_32f, w, band, quality));
                ASSERT_EQ(
                    0, PXR_Convert(f32.data(), w * 16, kPXR_BGRA_32f, slow.data(), rgbBytes, kPXR_BGRA_8u, w, band, 4));
                for (size_t i = 0; i < fast.size(); ++i) {
                    if (std::abs(int(fast[i]) - int(slow[i])) <= 1)
                        continue;
                    FAIL() << "709 " << bt709 << " interpolate " << interpolate << " row "
                           << r0 + int32_t(i / size_t(rgbBytes)) << " pixel " << i % size_t(rgbBytes) / 4 << " byte "
                           << i % 4 << ": " << int(fast[i]) << " against " << int(slow[i]);
                }
            }
        }
    }
}

// Large blue multipliers (around those that would push a form with a
// fixed luma multiplier to coarser steps, and past them), in either sign:
// the plain and vector rows give the same pixels, each within one of the
// matrix's exact sums.
TEST(PixelRenderV210Rows, V210ToRgbAtTheCoarserStepsOfLargeBlueMultipliersStaysWithinOneOfTheExactSums)
{
    const YuvToRgb base = YuvToRgbFor(true);
    const int32_t blues[] = {131068, 131069, 138438, 149787, 149788, -131069, -149787, -149788};
    for (int32_t cbu : blues)
        for (int32_t w : {17, 300, 1921})
            for (Content content : {Content::Noise, Content::Extremes})
                for (bool interpolate : {false, true}) {
                    YuvToRgb c = base;
                    c.cbu = cbu;
                    const std::vector<uint8_t> src = V210Row(w, content, uint32_t(w) * 11 + 5);
                    std::vector<uint8_t> plain(size_t(w) * 4, 0), vec = plain;
                    v210::Scratch t(w), u(w);
                    v210::ToRgb(v210::Rows::Plain, src.data(), w, interpolate, c, kOrders[0], plain.data(), t);
                    for (v210::Rows kind : VectorKinds()) {
                        v210::ToRgb(kind, src.data(), w, interpolate, c, kOrders[0], vec.data(), u);
                        ASSERT_EQ(plain, vec) << "kind " << int(kind) << " cbu " << cbu << " width " << w;
                    }
                    v210::Unpack(v210::Rows::Plain, src.data(), w, t);
                    const int32_t n = (w + 1) / 2;
                    const uint16_t* cb = t.b.data() + 1;
                    const uint16_t* cr = t.c.data() + 1;
                    for (int32_t x = 0; x < w; ++x) {
                        const int32_t k = std::min(x / 2, n - 1);
                        const int32_t nb = !interpolate ? k : (x & 1) ? std::min(k + 1, n - 1) : std::max(k - 1, 0);
                        const double y = 4.0 * c.cy * (t.a[size_t(x)] - 64);
                        const double uu = 3.0 * cb[k] + cb[nb] - 2048, vv = 3.0 * cr[k] + cr[nb] - 2048;
                        const double exact[3] = {y + c.cbu * uu, y - c.cgu * uu - c.cgv * vv, y + c.crv * vv};
                        for (int ch = 0; ch < 3; ++ch) {
                            const double want = std::clamp(std::floor(exact[ch] / 1048576.0 + 0.5), 0.0, 255.0);
                            ASSERT_LE(std::abs(plain[size_t(x) * 4 + size_t(ch)] - want), 1.0)
                                << "cbu " << cbu << " width " << w << " pixel " << x << " channel " << ch
                                << " interpolate " << interpolate;
                        }
                    }
                }
}

// As at the edges above, at the coarser step BT.709's blue would take in a
// form with a fixed luma multiplier: each multiplier either side of what
// such a form takes.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainAtTheEdgesOfTheSixteenBitFormAtItsCoarserStep)
{
    const YuvToRgb base = YuvToRgbFor(true);
    const Change table[] = {{&YuvToRgb::cy, 977400},  {&YuvToRgb::cy, 977401},   {&YuvToRgb::crv, 138445},
                            {&YuvToRgb::crv, 138446}, {&YuvToRgb::crv, -138445}, {&YuvToRgb::crv, -138446},
                            {&YuvToRgb::cgu, 138445}, {&YuvToRgb::cgu, 138446},  {&YuvToRgb::cgv, -138445},
                            {&YuvToRgb::cgv, -138446}};
    ExpectVectorMatchesPlainUnder(base, table, 13, 7);
}

// v210 to 8-bit RGB on rows long enough for the vector row's main loop:
// rows whose last eight groups end a step of it (48 and 320 groups), rows
// one group either side of that, and the shortest such row; the source is
// exactly the row's groups, so that a read past them shows under the
// sanitizers, and nothing is written past the pixels.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainWhereTheLoopMeetsTheRowsEnd)
{
    const int32_t widths[] = {246, 283, 288, 289, 294, 1915, 1920, 1926};
    ExpectVectorRgbRowsMatchPlain(widths, {Content::Noise, Content::Extremes}, 5, 3, 64);
}

// Luma taken at sixteen times its code with m as its weight, green from
// blue's and red's terms: each multiplier just inside and just past what
// the form takes (the step's coarsest m, the largest term beside the
// brightest luma within a word, green's weights under blue's and red's, in
// either sign), and no blue or red, the vector rows against the plain row.
TEST(PixelRenderV210Rows, VectorV210ToRgbMatchesPlainAtTheEdgesOfTheSixteenBitFormWithLumaUnscaled)
{
    const YuvToRgb base = YuvToRgbFor(true);
    const Change table[] = {
        {&YuvToRgb::cy, 599199},  {&YuvToRgb::cy, 599200},  {&YuvToRgb::cy, 65248},    {&YuvToRgb::cy, 65247},
        {&YuvToRgb::crv, 161986}, {&YuvToRgb::crv, 161987}, {&YuvToRgb::crv, -161986}, {&YuvToRgb::crv, -161987},
        {&YuvToRgb::cbu, 161986}, {&YuvToRgb::cbu, 161987}, {&YuvToRgb::cbu, -161986}, {&YuvToRgb::cbu, -161987},
        {&YuvToRgb::cgu, 127045}, {&YuvToRgb::cgu, 127046}, {&YuvToRgb::cgu, -127045}, {&YuvToRgb::cgu, -127046},
        {&YuvToRgb::cgv, 117487}, {&YuvToRgb::cgv, 117488}, {&YuvToRgb::cgv, -117487}, {&YuvToRgb::cgv, -117488},
        {&YuvToRgb::crv, 0},      {&YuvToRgb::cbu, 0}};
    ExpectVectorMatchesPlainUnder(base, table, 17, 9);
}

// Every luma code beside every chroma sum in Cb and in Cr, under both
// matrices: each byte of the plain and vector rows is the exact matrix's,
// rounded, wherever that lies more than a tenth of a code value from a half
// step (the 16-bit sums stay that close to the exact ones; with m's
// rounding error left uncentred they would not).
TEST(PixelRenderV210Rows, V210ToRgbRoundsTheExactMatrixAwayFromHalfSteps)
{
    // Pairs (c, s - 3c) make every sum s at the odd pixel of the first.
    std::vector<uint16_t> seq;
    for (int32_t s = 0; s < 4093; ++s) {
        const int32_t c = std::min(s / 3, 1023);
        seq.push_back(uint16_t(c));
        seq.push_back(uint16_t(s - 3 * c));
    }
    const int32_t pairs = int32_t(seq.size()), w = 2 * pairs, groups = (w + 5) / 6, shift = pairs / 3 & ~1;
    std::vector<uint16_t> y(size_t(groups) * 6), cb(size_t(groups) * 3), cr(size_t(groups) * 3);
    for (int32_t k = 0; k < groups * 3; ++k) {
        cb[size_t(k)] = seq[size_t(std::min(k, pairs - 1))];
        cr[size_t(k)] = seq[size_t((std::min(k, pairs - 1) + shift) % pairs)];
    }
    std::vector<uint8_t> src(size_t(groups) * 16), out(size_t(w) * 4), vec(out.size());
    v210::Scratch t(w);
    for (bool bt709 : {false, true}) {
        const YuvToRgb& c = YuvToRgbFor(bt709);
        for (int32_t r = 0; r < 1024; ++r) {
            for (int32_t x = 0; x < groups * 6; ++x)
                y[size_t(x)] = uint16_t((r + 7 * x) % 1024);
            v210::Pack(v210::Rows::Plain, y.data(), cb.data(), cr.data(), groups, src.data(), t);
            v210::ToRgb(v210::Rows::Plain, src.data(), w, true, c, kOrders[0], out.data(), t);
            for (v210::Rows kind : VectorKinds()) {
                v210::ToRgb(kind, src.data(), w, true, c, kOrders[0], vec.data(), t);
                ASSERT_EQ(out, vec) << "709 " << bt709 << " kind " << int(kind) << " row " << r;
            }
            for (int32_t x = 0; x < w; ++x) {
                const int32_t k = x / 2, nb = (x & 1) ? std::min(k + 1, pairs - 1) : std::max(k - 1, 0);
                const double yy = 4.0 * c.cy * (y[size_t(x)] - 64);
                const double u = 3.0 * cb[size_t(k)] + cb[size_t(nb)] - 2048;
                const double v = 3.0 * cr[size_t(k)] + cr[size_t(nb)] - 2048;
                const double exact[3] = {yy + c.cbu * u, yy - c.cgu * u - c.cgv * v, yy + c.crv * v};
                for (int ch = 0; ch < 3; ++ch) {
                    const double e = exact[ch] / 1048576.0 + 0.5;
                    if (std::abs(e - std::floor(e) - 0.5) > 0.4)
                        continue;
                    const double want = std::clamp(std::floor(e), 0.0, 255.0);
                    ASSERT_EQ(want, out[size_t(x) * 4 + size_t(ch)])
                        << "709 " << bt709 << " luma " << y[size_t(x)] << " pixel " << x << " channel " << ch;
                }
            }
        }
    }
}

#if defined(__unix__)
namespace {

// n bytes that end where an unreadable, unwritable page begins, so that
// any access past them faults.
class GuardedBytes {
public:
    explicit GuardedBytes(size_t n)
        : mPage(size_t(sysconf(_SC_PAGESIZE))), mSize((n + mPage - 1) / mPage * mPage + mPage)
    {
        void* m = mmap(nullptr, mSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (m == MAP_FAILED)
            return;
        mBase = static_cast<uint8_t*>(m);
        if (mprotect(mBase + mSize - mPage, mPage, PROT_NONE) != 0)
            return;
        mData = mBase + mSize - mPage - n;
    }
    ~GuardedBytes()
    {
        if (mBase)
            munmap(mBase, mSize);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;
    uint8_t* data() const { return mData; }

private:
    size_t mPage, mSize;
    uint8_t* mBase = nullptr;
    uint8_t* mData = nullptr;
};

} // namespace

// v210 to 8-bit RGB with the source's last group and the last pixel each
// against a page that faults when touched: the vector rows read nothing
// past the row's groups and write nothing past its pixels, at every width
// through the first few steps of their loops and around 1920, in every
// channel order, with chroma interpolated and repeated.
TEST(PixelRenderV210Rows, VectorV210ToRgbStaysWithinTheRowsAtEveryWidth)
{
    std::vector<int32_t> widths;
    for (int32_t w = 1; w <= 400; ++w)
        widths.push_back(w);
    for (int32_t w = 1900; w <= 1940; ++w)
        widths.push_back(w);
    for (v210::Rows kind : VectorKinds())
        for (int32_t w : widths) {
            const std::vector<uint8_t> row = V210Row(w, Content::Noise, uint32_t(w) * 11 + 5);
            GuardedBytes src(row.size()), out(size_t(w) * 4);
            ASSERT_NE(nullptr, src.data());
            ASSERT_NE(nullptr, out.data());
            std::memcpy(src.data(), row.data(), row.size());
            for (const RgbOrder& o : kOrders)
                for (bool interpolate : {false, true}) {
                    std::vector<uint8_t> plain(size_t(w) * 4);
                    v210::Scratch t(w), u(w);
                    v210::ToRgb(v210::Rows::Plain, row.data(), w, interpolate, YuvToRgbFor(true), o, plain.data(), t);
                    v210::ToRgb(kind, src.data(), w, interpolate, YuvToRgbFor(true), o, out.data(), u);
                    ASSERT_EQ(0, std::memcmp(plain.data(), out.data(), plain.size()))
                        << "kind " << int(kind) << " width " << w << " order " << o.r << " alpha " << o.a
                        << " interpolate " << interpolate;
                }
        }
}
#endif
