// The standard effects loaded from disk by the plug-in loader and the effect
// host: each registers under its match name and the names the encoding
// engine asks for find it.
#include <gtest/gtest.h>

#include <filesystem>

#include "QDR/ClassFactory.h"
#include "effecthost/Catalogue.h"
#include "effecthost/KFVideoFilter.h"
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
    for (const Case& c :
         {Case{"KF.KSTV KFCrop", u"Crop", u"Transform", 2}, Case{"KF.KSTV Motion", u"Motion", u"Obsolete", 7},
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

// Motion asks for flattening but answers the flatten command by leaving the
// record alone: its two bytes survive the flatten and come back.
TEST_F(StandardEffectsInHost, MotionKeepsItsSequenceDataThroughAFlatten)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    ASSERT_TRUE(factory);
    BE::IVideoFilterRef filter;
    factory->CreateVideoFilter(QDR::ImmutableString("KF.KSTV Motion"), filter);
    ASSERT_TRUE(filter);
    auto* kf = static_cast<Zq::KFVideoFilter*>(QDR::QueryInterfaceRef<Zq::IKFVideoFilter>(filter).Get_NoThrow());
    ASSERT_NE(kf, nullptr);
    kf->SetUpSequence(qelmediatypes::TickTime(0.0), 25);
    ASSERT_TRUE(kf->GetSequenceHandle());
    std::vector<uint8_t> bytes;
    ASSERT_EQ(filter->GetSequenceData(bytes), 0);
    ASSERT_EQ(bytes.size(), 2u);
    EXPECT_EQ(bytes[0], 1);
    ASSERT_TRUE(kf->GetSequenceHandle());
    // Handed back, the data is set up again from the same bytes.
    ASSERT_EQ(filter->SetSequenceData(bytes), 0);
    EXPECT_FALSE(kf->IsSequenceDataFlat());
    ASSERT_TRUE(kf->GetSequenceHandle());
    std::vector<uint8_t> again;
    ASSERT_EQ(filter->GetSequenceData(again), 0);
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], 1);
}

} // namespace
