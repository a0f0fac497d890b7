/*
 * Maps the text of a video label to a VideoKind, and a kind number to its frame size, by searching
 * one fixed table. Both lookups scan the rows in order and take the first match, and both have a
 * fallback for input that no row fits.
 */
#include "P2In/VideoKinds.h"

#include <array>

namespace P2In {

namespace {
constexpr uint32_t kDvn2 = 0x326E7664, kDvp2 = 0x32707664, kDvn5 = 0x356E7664, kDvp5 = 0x35707664, kDvn7 = 0x376E7664,
                   kDvp7 = 0x37707664, kDvn1 = 0x316E7664, kDvp1 = 0x31707664, kUyv7 = 0x37767975, kYv17 = 0x37317679,
                   kYvi7 = 0x37697679;

// A row matches either of its two tails, so two labels can share one kind. A null tail means there
// is no second label.
struct Row {
    const char* tails[2]; // after the DV or AVC prefix
    bool avc;
    VideoKind kind;
};

const char* const kDVPrefix = "06.0e.2b.34.04.01.01.01.04.01.02.02.02.";
const char* const kAVCPrefix = "06.0e.2b.34.04.01.01.0a.04.01.02.02.01.32.";

// The row count is part of the type, so adding a row means raising 20 as well. Kind numbers must
// stay unique, or FrameBytesOfKind would find only the first.
const std::array<Row, 20> kRows = {{
    {{"01.01.00", "02.01.00"}, false, {1, 0x64737664, 720, 480, 2, 120000, kDvn2, 0}},
    {{"01.02.00", "02.02.00"}, false, {2, 0x64737664, 720, 576, 2, 144000, kDvp2, 0}},
    {{"02.03.00", nullptr}, false, {3, 0x64766E35, 720, 480, 2, 240000, kDvn5, 0}},
    {{"02.04.00", nullptr}, false, {4, 0x64767035, 720, 576, 2, 288000, kDvp5, 0}},
    {{"02.07.00", nullptr}, false, {5, 0x64766E37, 960, 720, 0, 240000, kDvn7, 0}},
    {{"02.08.00", nullptr}, false, {6, 0x64767037, 960, 720, 0, 288000, kDvp7, 0}},
    {{"02.05.00", nullptr}, false, {7, 0x64766E31, 1280, 1080, 1, 480000, kDvn1, 0}},
    {{"02.06.00", nullptr}, false, {8, 0x64767031, 1440, 1080, 1, 576000, kDvp1, 0}},
    {{"31.03", nullptr}, true, {9, 0x41564369, 1920, 1080, 0, 472064, kUyv7, 2}},
    {{"21.03", nullptr}, true, {10, 0x41564369, 1440, 1080, 0, 232448, kYv17, 1}},
    {{"31.02", nullptr}, true, {11, 0x41564369, 1920, 1080, 1, 568320, kUyv7, 2}},
    {{"21.02", nullptr}, true, {12, 0x41564369, 1440, 1080, 1, 280576, kYvi7, 1}},
    {{"31.04", nullptr}, true, {13, 0x41564369, 1920, 1080, 0, 568320, kUyv7, 2}},
    {{"21.04", nullptr}, true, {14, 0x41564369, 1440, 1080, 0, 280576, kYv17, 1}},
    {{"31.08", nullptr}, true, {15, 0x41564369, 1280, 720, 0, 236032, kUyv7, 2}},
    {{"21.08", nullptr}, true, {16, 0x41564369, 960, 720, 0, 116224, kYv17, 1}},
    {{"31.09", nullptr}, true, {17, 0x41564369, 1280, 720, 0, 284160, kUyv7, 2}},
    {{"21.09", nullptr}, true, {18, 0x41564369, 960, 720, 0, 140288, kYv17, 1}},
    {{"31.01", nullptr}, true, {19, 0x41564369, 1920, 1080, 1, 472064, kUyv7, 2}},
    {{"21.01", nullptr}, true, {20, 0x41564369, 1440, 1080, 1, 232448, kYvi7, 1}},
}};
} // namespace

VideoKind VideoKindOfLabel(const std::string& labelText)
{
    for (const Row& row : kRows)
        for (const char* tail : row.tails)
            if (tail && labelText == std::string(row.avc ? kAVCPrefix : kDVPrefix) + tail)
                return row.kind;
    return VideoKind{};
}

uint32_t FrameBytesOfKind(int kind)
{
    for (const Row& row : kRows)
        if (row.kind.kind == kind)
            return row.kind.frameBytes;
    // An unknown kind gets the same size as kind 1, so callers cannot tell the two apart by the
    // result.
    return 120000;
}

} // namespace P2In
