// Whole imports of the text-layer fixtures through the importer's entry:
// the fixture fonts found through QVT_FONT_DIRS, the font engine (and, when
// asked, the graphics manager whose shared paths carry glyph outlines)
// started, the library ended after each test with nothing of the host or
// the font engine left behind.
#pragma once

#include "Kux/Kux.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PmrFixtures.h"
#include "Typewell/Typewell.h"
#include "Typewell/TypewellTesting.h"
#include "Zplg/Zplg.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace pmrtest {

class TextImportFixture : public ImportTest {
protected:
    explicit TextImportFixture(bool graphicsManager) : graphicsManager_(graphicsManager) {}
    void SetUp() override
    {
        ImportTest::SetUp();
        ok = gxltest::HaveTool(gxltest::kConvert, "imagemagick") && gxltest::HaveTool(gxltest::kPython, "python3");
        setenv("QVT_FONT_DIRS", PMR_FIXTURE_FONTS, 1);
        liveFonts = Typewell::testing::LiveObjects();
        const auto lookup = Kux::Start();
        ASSERT_TRUE(Typewell::Start(lookup));
        if (graphicsManager_) {
            ASSERT_EQ(Zplg::Start(reinterpret_cast<Zplg::LookupProc>(lookup)), 1);
        }
        QRIv3GetImporterInterface(&reader);
        reader->Initialize(&host);
        host.ClearTrace();
    }
    void TearDown() override
    {
        reader->Destroy();
        PixmoorReader::ShutdownLibrary();
        if (graphicsManager_)
            Zplg::Stop();
        EXPECT_EQ(host.LiveHelpers(), 0);
        EXPECT_EQ(Typewell::testing::LiveObjects(), liveFonts);
        ImportTest::TearDown();
    }
    bool ok = false;
    PixmoorReader::QRIPlugInInterface_v3* reader = nullptr;
    int32_t liveFonts = 0;

private:
    bool graphicsManager_;
};

} // namespace pmrtest
