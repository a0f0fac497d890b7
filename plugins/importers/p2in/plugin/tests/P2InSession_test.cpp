// The seam: a DV clip on a card tree, loaded from disk by IngestHost
// through P2In and exported through WriterHost's session with BmpOut.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "ImporterSession.h"
#include "P2InTestSupport.h"

namespace {

using namespace p2intest;

class BmpSeamTest : public whrest::ImporterSessionTest {
protected:
    std::string ExporterPath() const override { return BMPOUT_PLUGIN; }
    std::string ImporterPath() const override { return P2IN_PLUGIN; }
    void StartBeforeTheImporter() override { KitTest::StartKit(); }
};

// The BMP still of the clip (its first frame) is within 3 code values of
// ffmpeg's decode of that frame with nearest-sample chroma (as the DV
// conversion takes it); the matrices round apart by 3 in under 1% of bytes.
TEST_F(BmpSeamTest, ExportedStillEqualsFfmpeg)
{
    TempDir temp;
    Card card(temp.File("CARD"));
    ASSERT_TRUE(card.AddClip({"0013AA", "GLOBAL-0013AA", 12}, "dv25_525", 1));
    const std::string bmp = PathOf("still.bmp").string();
    const std::string printed = Run("Zq.ExportToBMP " + card.Video("0013AA") + " " + bmp);
    ASSERT_TRUE(std::filesystem::exists(bmp)) << printed.substr(0, 2000);
    std::string bytes, want;
    ASSERT_TRUE(
        RunTool("ffmpeg -nostdin -loglevel error -i '" + bmp + "' -pix_fmt bgr24 -f rawvideo -", "ffmpeg", &bytes));
    ASSERT_TRUE(RunTool("ffmpeg -nostdin -loglevel error -i '" + card.Video("0013AA") +
                            "' -frames:v 1 -sws_flags neighbor -pix_fmt bgr24 -f rawvideo -",
                        "ffmpeg", &want));
    ASSERT_EQ(bytes.size(), want.size());
    size_t beyond2 = 0;
    int most = 0;
    double sum = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        const int d = std::abs(int(uint8_t(bytes[i])) - int(uint8_t(want[i])));
        most = std::max(most, d);
        sum += d;
        beyond2 += d > 2;
    }
    EXPECT_LE(most, 3) << beyond2 << " bytes beyond 2, mean " << sum / double(want.size());
    EXPECT_LT(beyond2, want.size() / 100);
}

} // namespace
