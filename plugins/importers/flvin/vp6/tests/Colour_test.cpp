// 4:2:0 to BGRA in both forms, with the alpha rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

#include "vp6/Vp6Testing.h"
#include "Vp6Internal.h"

using namespace vp6;

namespace {

// Checks the conversion of planar 4:2:0 samples to four-byte pixels, in both the packed and the
// table form, against fixed values and against formulas written out in the tests. Each test builds
// a converter with Make(0, false), runs Convert into its own buffer and compares pixels in the
// order blue, green, red, alpha. The choice of form is process-wide, so a scope guard turns the
// table form on and its destructor returns to the packed form, even when a test leaves early.
struct TableForm {
    explicit TableForm(bool on) { UseTableColourConversion(on); }
    ~TableForm() { UseTableColourConversion(false); }
};

// Converts a 2 by 2 picture of a single colour and returns its first pixel. A null `alpha` means
// no alpha plane; otherwise the value is spread over all four pixels.
std::array<uint8_t, 4> One(int Y, int U, int V, const uint8_t* alpha = nullptr)
{
    ColourConverter cc;
    cc.Make(0, false);
    const uint8_t y[4] = {uint8_t(Y), uint8_t(Y), uint8_t(Y), uint8_t(Y)};
    const uint8_t u[1] = {uint8_t(U)}, v[1] = {uint8_t(V)};
    uint8_t alphas[4] = {};
    if (alpha)
        std::fill(alphas, alphas + 4, *alpha);
    std::array<uint8_t, 16> out{};
    Vp6OutputTarget t{3, 2, 2, 0, 8, out.data()};
    EXPECT_EQ(Convert(cc, y, u, v, alpha ? alphas : nullptr, 2, 1, 2, 2, 2, t), 0);
    return {out[0], out[1], out[2], out[3]};
}

TEST(Vp6Colour, ConstantsOfMatrixZeroInStudioRange)
{
    ColourConverter cc;
    cc.Make(0, false);
    EXPECT_EQ(cc.offset, 16);
    EXPECT_EQ(cc.gain, 149);
    EXPECT_EQ(cc.vr, 102);
    EXPECT_EQ(cc.ub, 129);
    EXPECT_EQ(cc.vg, 52);
    EXPECT_EQ(cc.uu, 25);
}

TEST(Vp6Colour, GreysInBothForms)
{
    struct Case {
        int y;
        int packed, table;
    };
    // Luma 235 gives 219 * 149 / 2 = 16315, and a 64th of that is 254 in the packed form, while
    // the table form reaches 255. Luma 236 gives 256, which is clamped to 255, and luma 0 goes
    // negative and is clamped to 0.
    for (const Case& c : {Case{16, 0, 0}, Case{235, 254, 255}, Case{236, 255, 255}, Case{0, 0, 0}}) {
        for (bool tables : {false, true}) {
            TableForm form(tables);
            const auto px = One(c.y, 128, 128);
            const int expected = tables ? c.table : c.packed;
            EXPECT_EQ(px[0], expected) << c.y << " tables " << tables;
            EXPECT_EQ(px[1], expected);
            EXPECT_EQ(px[2], expected);
            EXPECT_EQ(px[3], 255);
        }
    }
}

TEST(Vp6Colour, AlphaZeroClearsAndAlphaLimitsTheChannels)
{
    for (bool tables : {false, true}) {
        TableForm form(tables);
        const uint8_t zero = 0, half = 128;
        EXPECT_EQ(One(235, 128, 128, &zero), (std::array<uint8_t, 4>{0, 0, 0, 0}));
        // Each channel is limited to the alpha value, not scaled by it: white at alpha 128 becomes
        // 128, and black stays 0.
        EXPECT_EQ(One(235, 128, 128, &half), (std::array<uint8_t, 4>{128, 128, 128, 128}));
        EXPECT_EQ(One(16, 128, 128, &half), (std::array<uint8_t, 4>{0, 0, 0, 128}));
    }
}

TEST(Vp6Colour, OddLastColumnAndRowUseTheirOwnChromaSample)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    // Odd in both directions, so chroma is 3 by 2: column 4 uses chroma column 2 alone, and row 2
    // uses chroma row 1 alone.
    const int w = 5, h = 3;
    std::vector<uint8_t> y(w * h), u(3 * 2), v(3 * 2);
    for (auto* p : {&y, &u, &v})
        for (auto& b : *p)
            b = static_cast<uint8_t>(byte(rng));
    // The filler makes an unwritten pixel show up, since its alpha would be 238 and not 255.
    std::vector<uint8_t> out(4 * w * h, 0xEE);
    // Bottom-up, as the importer asks: picture row 0 in the last memory row.
    Vp6OutputTarget t{3, w, h, 0, -4 * w, out.data() + 4 * w * (h - 1)};
    ColourConverter cc;
    cc.Make(0, false);
    ASSERT_EQ(Convert(cc, y.data(), u.data(), v.data(), nullptr, w, 3, 0, w, h, t), 0);
    auto clamp = [](int x) { return std::clamp(x, 0, 255); };
    for (int row = 0; row < h; ++row)
        for (int x = 0; x < w; ++x) {
            const int Y = y[row * w + x], U = u[(row / 2) * 3 + x / 2] - 128, V = v[(row / 2) * 3 + x / 2] - 128;
            const int f = (Y - 16) * 149 / 2;
            const uint8_t* px = out.data() + 4 * w * (h - 1 - row) + 4 * x;
            ASSERT_EQ(px[0], clamp((f + U * 129) / 64)) << x << "," << row;
            ASSERT_EQ(px[1], clamp((f - U * 25 - V * 52) / 64)) << x << "," << row;
            ASSERT_EQ(px[2], clamp((f + V * 102) / 64)) << x << "," << row;
            ASSERT_EQ(px[3], 255);
        }
}

// The packed form at sizes around its 16-pixel steps, with and without an
// alpha plane (zeros included), strides wider than the picture and a
// bottom-up target: every pixel equals the per-pixel formulas.
TEST(Vp6Colour, PackedFormEqualsThePerPixelFormulasAtEverySize)
{
    // The widths fall just below, on and just above multiples of 16, so full steps, partial steps
    // and the odd last column are all reached.
    const struct {
        int w, h;
    } sizes[] = {{1, 1}, {2, 2}, {15, 3}, {16, 2}, {17, 5}, {32, 4}, {33, 7}, {47, 1}, {64, 6}, {81, 3}};
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> byte(0, 255);
    // Models 16-bit saturating arithmetic, which the packed form uses in place of plain int.
    auto sat = [](int x) { return std::clamp(x, -32768, 32767); };
    auto clamp = [](int x) { return std::clamp(x, 0, 255); };
    for (const auto& size : sizes)
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(std::to_string(size.w) + " x " + std::to_string(size.h) + (withAlpha ? " alpha" : ""));
            // Each stride has its own padding, so mixing up two strides reads the wrong samples.
            const int w = size.w, h = size.h, ys = w + 7, cs = (w + 1) / 2 + 5, as = w + 3;
            std::vector<uint8_t> y(size_t(ys * h)), u(size_t(cs * ((h + 1) / 2))), v(u.size()), a(size_t(as * h));
            for (auto* plane : {&y, &u, &v, &a})
                for (auto& b : *plane)
                    b = static_cast<uint8_t>(byte(rng));
            // Random bytes are seldom zero, so every fifth is forced to zero to exercise cleared
            // pixels.
            for (size_t i = 0; i < a.size(); i += 5)
                a[i] = 0;
            std::vector<uint8_t> out(size_t(4 * w * h), 0xEE);
            Vp6OutputTarget t{3, w, h, 0, -4 * w, out.data() + 4 * w * (h - 1)};
            ColourConverter cc;
            cc.Make(0, false);
            ASSERT_EQ(Convert(cc, y.data(), u.data(), v.data(), withAlpha ? a.data() : nullptr, ys, cs, as, w, h, t),
                      0);
            int wrong = 0;
            for (int row = 0; row < h; ++row)
                for (int x = 0; x < w; ++x) {
                    const int Y = y[size_t(row) * size_t(ys) + size_t(x)];
                    const int U = u[size_t(row / 2) * size_t(cs) + size_t(x / 2)] - 128,
                              V = v[size_t(row / 2) * size_t(cs) + size_t(x / 2)] - 128;
                    int B, G, R;
                    // The last column of an odd width and the last row of an odd height follow the
                    // plain integer formula. It can differ by one from the packed one below black:
                    // luma 15 with a U sample of 138 gives blue 19 here and 18 in the other
                    // branch.
                    if (x >= (w & ~1) || row >= (h & ~1)) {
                        const int f = (Y - 16) * 149 / 2;
                        B = clamp((f + U * 129) / 64), G = clamp((f - U * 25 - V * 52) / 64),
                        R = clamp((f + V * 102) / 64);
                    } else {
                        // The halved gain of 74.5 is split into 74 times the value plus half of
                        // it, because the product with 149 would not fit in 16 bits.
                        const int yy = sat(Y - 16), tt = sat(int16_t(yy * 74) + (yy >> 1));
                        B = clamp(sat(U * 129 + tt) >> 6), G = clamp(sat(tt - sat(U * 25 + V * 52)) >> 6),
                        R = clamp(sat(V * 102 + tt) >> 6);
                    }
                    int A = 255;
                    if (withAlpha) {
                        A = a[size_t(row) * size_t(as) + size_t(x)];
                        B = std::min(B, A), G = std::min(G, A), R = std::min(R, A);
                    }
                    const uint8_t* px = out.data() + 4 * w * (h - 1 - row) + 4 * x;
                    if (px[0] != B || px[1] != G || px[2] != R || px[3] != A)
                        ADD_FAILURE() << "at " << x << "," << row, ++wrong;
                    // Ends the whole test after six wrong pixels, so one broken size does not
                    // flood the log.
                    if (wrong > 5)
                        return;
                }
        }
}

TEST(Vp6Colour, OnlyKindThreeIsWritten)
{
    ColourConverter cc;
    cc.Make(0, false);
    const uint8_t y[4] = {100, 100, 100, 100}, u[1] = {128}, v[1] = {128};
    std::vector<uint8_t> out(16, 0xAB);
    // Kind 2 must be refused with code 50, and the buffer must keep its filler in every byte.
    Vp6OutputTarget t{2, 2, 2, 0, 8, out.data()};
    EXPECT_EQ(Convert(cc, y, u, v, nullptr, 2, 1, 0, 2, 2, t), 50);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; }));
}

} // namespace
