// The seam: a PSD file brought in by IngestHost through PixmoorProxyIn, as
// a clip of a sequence rendered by VisionRender and exported as a BMP still
// through WriterHost's export session.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../../../plugins/importers/AudioBlockReader/tests/ImporterTestSupport.h"
#include "IngestHost/IngestHost.h"
#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "RestSupport.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Console.h"

namespace {

using namespace importertest;

class PixmoorSeamTest : public whrest::RestTest {
protected:
    std::string ExporterPath() const override { return BMPOUT_PLUGIN; }
    void SetUp() override
    {
        RestTest::SetUp();
        Zq::VisionRender::Initialize();
        IngestHost::Initialize();
        QDR::DirectoryRegistry::RegisterDirectory(u"application", U16(PIXMOOR_SERVER_DIR));
        // The server takes the identity of a host it knows (type 1 would be
        // named as 5 by the server and never meet the importer's objects).
        KLX::SetApplicationType(5);
        ASSERT_EQ(IngestHost::LoadImporter(U16(PIXMOOR_PROXYIN)), QDR::kSuccess);
        KLX::SetApplicationType(1);
    }
    void TearDown() override
    {
        IngestHost::Shutdown();
        Zq::VisionRender::Shutdown();
        QDR::DirectoryRegistry::ResetDirectories();
        RestTest::TearDown();
    }
    std::string Run(const std::string& command)
    {
        zereviz::oUTF16StringStream out;
        EXPECT_TRUE(zereviz::console::CommandRegistry::Execute(zereviz::utility::UTF8to16(command), out));
        return zereviz::utility::UTF16to8(out.str());
    }
};

// The still of the sequence at time 0 is ImageMagick's decode of the file's
// merged image.
TEST_F(PixmoorSeamTest, ExportedStillEqualsTheComposite)
{
    TempDir dir;
    const std::string psd = dir.File("layers.psd");
    // The export's frame size, so nothing is scaled.
    ASSERT_TRUE(RunTool("/usr/bin/convert '(' -size 720x480 gradient:red-blue -repage 720x480+0+0 -set label bg ')' "
                        "'(' -size 100x100 xc:lime -repage 720x480+50+60 -set label a ')' "
                        "'(' -clone 0--1 -background none -flatten ')' -insert 0 -depth 8 -compress RLE '" +
                            psd + "'",
                        "imagemagick"));
    const std::string bmp = PathOf("still.bmp").string();
    const std::string printed = Run("Zq.ExportToBMP " + psd + " " + bmp);
    ASSERT_TRUE(std::filesystem::exists(bmp)) << printed.substr(0, 2000);
    std::string got, want;
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + bmp + "' -depth 8 rgb:-", "imagemagick", &got));
    ASSERT_TRUE(RunTool("/usr/bin/convert '" + psd + "[0]' -depth 8 rgb:-", "imagemagick", &want));
    ASSERT_EQ(got.size(), want.size());
    int worst = 0;
    for (size_t i = 0; i < want.size(); ++i)
        worst = std::max(worst, std::abs(int(uint8_t(got[i])) - int(uint8_t(want[i]))));
    EXPECT_LE(worst, 1);
}

} // namespace
