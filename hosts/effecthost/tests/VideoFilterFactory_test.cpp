// The video filter factory made by class ID and the intrinsic factory the
// host installs with the media model's component factory.
#include "BE/Component.h"
#include "QDR/ClassFactory.h"
#include "VisionRender/VisionRender.h"
#include "effecthost/EffectHost.h"
#include "effecthost/VideoFilterFactories.h"
#include "tests/TestSupport.h"

namespace {

using namespace fxtest;

class VideoFilterFactoryTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        AddFixture("kfeffect_main.kfx");
        StartHost();
        Scan();
    }
    Zq::IVideoFilterFactoryRef Factory()
    {
        return QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    }
};

TEST_F(VideoFilterFactoryTest, FindsModulesByKindAndMatchName)
{
    auto factory = Factory();
    ASSERT_TRUE(factory);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::VideoFilterFactoryIdentity>(factory));

    std::vector<Zq::IVideoFilterModuleRef> modules;
    factory->GetModules(Zq::kVideoFilterKind_Legacy, modules);
    EXPECT_TRUE(modules.empty());
    factory->GetModules(Zq::kVideoFilterKind_Effect, modules);
    ASSERT_EQ(modules.size(), 1u);
    // Appended, not cleared.
    factory->GetModules(Zq::kVideoFilterKind_All, modules);
    EXPECT_EQ(modules.size(), 2u);

    Zq::IVideoFilterModuleRef found;
    factory->FindModule(QDR::ImmutableString("KF.Fixture KF Main"), found);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetFilterKind(), Zq::kVideoFilterKind_Effect);
    factory->FindModule(QDR::ImmutableString("KF.Nobody"), found);
    EXPECT_FALSE(found);

    BE::IVideoFilterRef filter;
    EXPECT_NO_THROW(factory->CreateVideoFilter(QDR::ImmutableString("KF.Nobody"), filter));
    EXPECT_FALSE(filter);
    EXPECT_NO_THROW(
        factory->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Legacy, filter));
    EXPECT_FALSE(filter);
    EXPECT_THROW(factory->CreateVideoFilterFromModule({}, filter), QDR::NullInterfaceException);
}

TEST_F(VideoFilterFactoryTest, IntrinsicEffectsWithoutTheirFiltersArePlaceholders)
{
    auto intrinsic = BE::ComponentFactory::GetIntrinsicVideoFilterFactory();
    ASSERT_TRUE(intrinsic);
    const struct {
        bool motion;
        const char* matchName;
        std::vector<int32_t> kinds;
    } cases[] = {{true, Zq::kMatchnameMotion, {15, 9, 9, 12, 9, 15, 9}}, {false, Zq::kMatchnameOpacity, {9}}};
    for (const auto& c : cases) {
        BE::IComponentRef component;
        if (c.motion)
            intrinsic->CreateMotionComponent(component);
        else
            intrinsic->CreateOpacityComponent(component);
        ASSERT_TRUE(component) << c.matchName;
        EXPECT_TRUE(component->IsOffline()) << c.matchName;
        EXPECT_EQ(component->GetMatchName(), QDR::ImmutableString(c.matchName));
        EXPECT_TRUE(component->GetFlags() & 1) << c.matchName;
        std::vector<BE::IComponentParamRef> params;
        component->GetParams(params);
        std::vector<int32_t> kinds;
        for (auto& p : params)
            kinds.push_back(p->GetParameterKind());
        EXPECT_EQ(kinds, c.kinds) << c.matchName;
    }
}

TEST_F(VideoFilterFactoryTest, LastShutdownRemovesTheIntrinsicFactory)
{
    EXPECT_TRUE(BE::ComponentFactory::GetIntrinsicVideoFilterFactory());
    StopHost();
    EXPECT_FALSE(BE::ComponentFactory::GetIntrinsicVideoFilterFactory());
}

} // namespace
