/*
 * Paints a three-letter badge icon pixel by pixel in memory, as dark grey with light letters or
 * the reverse. Both getters ignore their argument and build a new image on each call.
 */
#include "qelmetadataui/Utility.h"

#include <cstdint>
#include <vector>

namespace qelmetadataui::utility {
namespace {

constexpr int kWidth = 40;
constexpr int kHeight = 16;

// 3 x 5 cells of each letter, drawn at twice the size.
const char* const kLetters[3][5] = {
    {"X.X", "X.X", ".X.", "X.X", "X.X"},
    {"X.X", "XXX", "XXX", "X.X", "X.X"},
    {"XX.", "X.X", "XX.", "X..", "X.."},
};

paintrig::Ref<paintrig::Image> MakeIcon(uint8_t badge, uint8_t letter)
{
    // Starts all zero, so the one-pixel border and the four corners that are skipped below stay
    // fully transparent.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 4, 0);
    auto put = [&](int x, int y, uint8_t grey) {
        uint8_t* p = &pixels[(size_t(y) * kWidth + x) * 4];
        p[0] = p[1] = p[2] = grey;
        p[3] = 255;
    };
    for (int y = 1; y < kHeight - 1; ++y)
        for (int x = 1; x < kWidth - 1; ++x)
            if (!((y == 1 || y == kHeight - 2) && (x == 1 || x == kWidth - 2))) // rounded corners
                put(x, y, badge);
    // Runs after the badge fill, because put overwrites. Letters start 10 pixels apart; the last
    // cell (l 2, row 4, col 2) covers x 30-31 and y 11-12, inside the badge. put checks no bounds,
    // so larger letters need a larger icon.
    for (int l = 0; l < 3; ++l)
        for (int row = 0; row < 5; ++row)
            for (int col = 0; col < 3; ++col)
                if (kLetters[l][row][col] == 'X')
                    for (int dy = 0; dy < 2; ++dy)
                        for (int dx = 0; dx < 2; ++dx)
                            put(6 + l * 10 + col * 2 + dx, 3 + row * 2 + dy, letter);
    return paintrig::Make<paintrig::Image>(kWidth, kHeight, 3, std::move(pixels));
}

} // namespace

paintrig::Ref<paintrig::Image> GetXMPIconLight(const paintrig::SupplierInterface*) { return MakeIcon(0x40, 0xF0); }
paintrig::Ref<paintrig::Image> GetXMPIconDark(const paintrig::SupplierInterface*) { return MakeIcon(0xD0, 0x20); }

} // namespace qelmetadataui::utility
