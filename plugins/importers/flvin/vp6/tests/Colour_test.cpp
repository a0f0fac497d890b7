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

struct TableForm {
    explicit TableForm(bool on) { UseTableColourConversion(on); }
    ~TableForm() { UseTableColourConversion(false); }
};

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
        EXPECT_EQ(One(235, 128, 128, &half), (std::array<uint8_t, 4>{128, 128, 128, 128}));
        EXPECT_EQ(One(16, 128, 128, &half), (std::array<uint8_t, 4>{0, 0, 0, 128}));
    }
}

TEST(Vp6Colour, OddLastColumnAndRowUseTheirOwnChromaSample)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> byte(0, 255);
    const int w = 5, h = 3;
    std::vector<uint8_t> y(w * h), u(3 * 2), v(3 * 2);
    for (auto* p : {&y, &u, &v})
        for (auto& b : *p)
            b = static_cast<uint8_t>(byte(rng));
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

TEST(Vp6Colour, OnlyKindThreeIsWritten)
{
    ColourConverter cc;
    cc.Make(0, false);
    const uint8_t y[4] = {100, 100, 100, 100}, u[1] = {128}, v[1] = {128};
    std::vector<uint8_t> out(16, 0xAB);
    Vp6OutputTarget t{2, 2, 2, 0, 8, out.data()};
    EXPECT_EQ(Convert(cc, y, u, v, nullptr, 2, 1, 0, 2, 2, t), 50);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t b) { return b == 0xAB; }));
}

} // namespace
