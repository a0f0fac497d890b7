// The summary a queue run prints: the table as printed for a queue with a
// failed item and names too long for the width, and the cells' texts.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "Summary.h"

namespace {

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Three outputs, the second failed with no file and long names on both
// sides: every row fits 100 columns, the names keep their ends, the
// columns line up, the sizes and times read as a person would write them.
TEST(SummaryTest, ThreeOutputsOneFailed)
{
    const std::vector<qvthost::SummaryRow> rows = {
        {"tone.wav", "out/tone.wav", "Windows Waveform", "48000 Hz, Stereo, 16 bit", "Done", 288'044, 0.4213},
        {"/srv/media/incoming/2026/interviews/camera-b/interview-with-the-director-take-12.wav",
         "/srv/media/outgoing/2026/interviews/camera-b/interview-with-the-director-take-12.mp3", "MP3",
         "44100 Hz, Stereo, 192 kbps", "Failed", std::nullopt, 1.3},
        {"bars.tif", "out/bars.jpg", "JPEG", "720x480, Quality 90", "Done", 1'234'567, 75.2},
    };
    std::ostringstream out;
    qvthost::PrintSummaryTable(rows, out);
    const std::string expected =
        "qvthost: summary: 3 outputs: 2 Done, 1 Failed\n"
        "source           output           format            settings              status      size      time\n"
        "tone.wav         out/tone.wav     Windows Waveform  48000 Hz, Stereo,...  Done    288.0 kB    0.42 s\n"
        "/srv...e-12.wav  /srv...e-12.mp3  MP3               44100 Hz, Stereo,...  Failed         -    1.30 s\n"
        "bars.tif         out/bars.jpg     JPEG              720x480, Quality 90   Done      1.2 MB  1 m 15 s\n";
    EXPECT_EQ(out.str(), expected);
    const auto lines = Lines(out.str());
    ASSERT_EQ(lines.size(), 5u);
    for (const auto& line : lines)
        EXPECT_LE(line.size(), qvthost::kSummaryColumns) << line;
}

TEST(SummaryTest, Cells)
{
    EXPECT_EQ(qvthost::ShortenMiddle("abcdefghijklmnopqrstuvwxyz", 12), "abc...uvwxyz");
    EXPECT_EQ(qvthost::ShortenMiddle("short", 12), "short");
    // Code points, not bytes: a name in another script is not cut inside a character.
    EXPECT_EQ(qvthost::ShortenMiddle("\xc3\xa9t\xc3\xa9-\xc3\xa0-la-plage.wav", 12), "\xc3\xa9t\xc3\xa9...ge.wav");
    EXPECT_EQ(qvthost::ShortenEnd("Uncompressed Microsoft AVI", 12), "Uncompres...");

    EXPECT_EQ(qvthost::SizeText(std::nullopt), "-");
    EXPECT_EQ(qvthost::SizeText(0), "0 B");
    EXPECT_EQ(qvthost::SizeText(999), "999 B");
    EXPECT_EQ(qvthost::SizeText(1000), "1.0 kB");
    EXPECT_EQ(qvthost::SizeText(288'044), "288.0 kB");
    EXPECT_EQ(qvthost::SizeText(999'999), "1.0 MB");
    EXPECT_EQ(qvthost::SizeText(1'234'567), "1.2 MB");
    EXPECT_EQ(qvthost::SizeText(3'000'000'000ull), "3.00 GB");

    EXPECT_EQ(qvthost::TimeText(std::nullopt), "-");
    EXPECT_EQ(qvthost::TimeText(0.0), "0.00 s");
    EXPECT_EQ(qvthost::TimeText(0.4213), "0.42 s");
    EXPECT_EQ(qvthost::TimeText(12.34), "12.3 s");
    EXPECT_EQ(qvthost::TimeText(75.2), "1 m 15 s");
    EXPECT_EQ(qvthost::TimeText(3725.0), "1 h 02 m");

    // No stray separators whichever side is missing.
    EXPECT_EQ(qvthost::SettingsText("720x480, Quality 90", ""), "720x480, Quality 90");
    EXPECT_EQ(qvthost::SettingsText("", "48000 Hz, Stereo, 16 bit"), "48000 Hz, Stereo, 16 bit");
    EXPECT_EQ(qvthost::SettingsText("720x480, ", " ; 48000 Hz"), "720x480; 48000 Hz");
    EXPECT_EQ(qvthost::SettingsText("", ""), "");
}

} // namespace
