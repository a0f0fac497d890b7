// The standard effects loaded from disk by the plug-in loader and the effect
// host: each registers under its match name and the names the encoding
// engine asks for find it.
#include <gtest/gtest.h>

#include <filesystem>

#include "QDR/ClassFactory.h"
#include "effecthost/Catalogue.h"
#include "effecthost/VideoFilterFactories.h"
#include "effecthost/VideoFilterFactory.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;

class StandardEffectsInHost : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        for (const char* file : {"EdgeTrim.kfx", "Motion.kfx", "GaussSoften.kfx"})
            fs::copy_file(fs::path(QVT_EFFECTS_DIR) / file, PluginRoot() / file);
        StartHost();
        Scan();
    }
};

TEST_F(StandardEffectsInHost, RegisterUnderTheirMatchNames)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    ASSERT_TRUE(factory);
    struct Case {
        const char* match;
        const char16_t* name;
        const char16_t* category;
        size_t formats;
    };
    for (const Case& c : {Case{"KF.KSTV KFCrop", u"Crop", u"Transform", 2},
                          Case{"KF.KSTV Motion", u"Motion", u"Obsolete", 7},
                          Case{"KF.KSTV Gaussian Blur 2", u"Gaussian Blur", u"Blur & Sharpen", 6}}) {
        SCOPED_TRACE(c.match);
        Zq::IVideoFilterModuleRef module;
        factory->FindModule(QDR::ImmutableString(c.match), module);
        ASSERT_TRUE(module);
        EXPECT_EQ(module->GetFilterKind(), Zq::kVideoFilterKind_Effect);
        auto named = QDR::QueryInterfaceRef<Zq::IFilterModule>(module);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->GetName(), c.name);
        EXPECT_EQ(module->GetCategory(), c.category);
        BE::IVideoFilterRef filter;
        factory->CreateVideoFilter(QDR::ImmutableString(c.match), filter);
        ASSERT_TRUE(filter);
        // The formats global set-up declared through the pixel-format suite.
        std::vector<qelmediatypes::PixelFormat> formats;
        filter->GetPixelFormats(formats);
        EXPECT_EQ(formats.size(), c.formats);
    }
    std::vector<Zq::IVideoFilterModuleRef> modules;
    factory->GetModules(Zq::kVideoFilterKind_Effect, modules);
    EXPECT_EQ(modules.size(), 3u);
}

} // namespace
