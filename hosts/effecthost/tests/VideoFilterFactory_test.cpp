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

// Checks module lookup, filter creation and the intrinsic factory's lifetime against a running
// host. The first fixture class scans one effect file in SetUp, so its tests begin with modules
// loaded; the second leaves that to each test, which picks its own file. Both reach the video
// filter factory through its class ID, while the intrinsic one comes from the component factory.
class VideoFilterFactoryTest : public HostTest {
protected:
    void SetUp() override
    {
        HostTest::SetUp();
        // The file has to be in place and the host running before Scan, which is what makes its
        // modules known to the factory.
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

    // The fixture file exports both entries: one legacy module and one KF
    // module of the same match name, the legacy one listed first.
    std::vector<Zq::IVideoFilterModuleRef> modules;
    factory->GetModules(Zq::kVideoFilterKind_Legacy, modules);
    ASSERT_EQ(modules.size(), 1u);
    EXPECT_EQ(modules[0]->GetFilterKind(), Zq::kVideoFilterKind_Legacy);
    factory->GetModules(Zq::kVideoFilterKind_Effect, modules);
    // The vector still holds the legacy module from the call before, so 1 + 1 = 2 and the new one
    // sits at index 1.
    ASSERT_EQ(modules.size(), 2u);
    EXPECT_EQ(modules[1]->GetFilterKind(), Zq::kVideoFilterKind_Effect);
    // Appended, not cleared.
    std::vector<Zq::IVideoFilterModuleRef> all;
    factory->GetModules(Zq::kVideoFilterKind_All, all);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->GetFilterKind(), Zq::kVideoFilterKind_Legacy);

    const QDR::ImmutableString shared("KF.Fixture KF Main");
    Zq::IVideoFilterModuleRef found;
    // Both modules share this name; the lookup without a kind gives the first listed, the legacy
    // one.
    factory->FindModule(shared, found);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->GetFilterKind(), Zq::kVideoFilterKind_Legacy);
    // found still holds the legacy module here, so the check below also proves that a miss empties
    // the output.
    factory->FindModule(QDR::ImmutableString("KF.Nobody"), found);
    EXPECT_FALSE(found);

    BE::IVideoFilterRef filter;
    // An unknown name is an ordinary miss: no exception, and an empty filter.
    EXPECT_NO_THROW(factory->CreateVideoFilter(QDR::ImmutableString("KF.Nobody"), filter));
    EXPECT_FALSE(filter);
    factory->CreateVideoFilter(shared, filter);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetFilterKind(), Zq::kVideoFilterKind_Legacy);
    // Naming the kind reaches the second module, which the name alone does not. The filter from
    // the call before is replaced.
    factory->CreateVideoFilterOfKind(shared, Zq::kVideoFilterKind_Effect, filter);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetFilterKind(), Zq::kVideoFilterKind_Effect);
    // Unlike an unknown name, an empty module reference is a caller's error and throws.
    EXPECT_THROW(factory->CreateVideoFilterFromModule({}, filter), QDR::NullInterfaceException);
}

TEST_F(VideoFilterFactoryTest, IntrinsicEffectsWithoutTheirFiltersArePlaceholders)
{
    auto intrinsic = BE::ComponentFactory::GetIntrinsicVideoFilterFactory();
    ASSERT_TRUE(intrinsic);
    // Expected parameter kinds in order: seven for motion, one for opacity.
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
        // The scanned file supplies neither intrinsic effect, so the component is made all the
        // same but reports itself offline.
        EXPECT_TRUE(component->IsOffline()) << c.matchName;
        EXPECT_EQ(component->GetMatchName(), QDR::ImmutableString(c.matchName));
        EXPECT_TRUE(component->GetFlags() & 1) << c.matchName;
        std::vector<BE::IComponentParamRef> params;
        component->GetParams(params);
        std::vector<int32_t> kinds;
        kinds.reserve(params.size());
        for (auto& p : params)
            kinds.push_back(p->GetParameterKind());
        // Comparing whole vectors checks count and order together; a missing, extra or swapped
        // parameter fails.
        EXPECT_EQ(kinds, c.kinds) << c.matchName;
    }
}

TEST_F(VideoFilterFactoryTest, LastShutdownRemovesTheIntrinsicFactory)
{
    // Shows that SetUp's StartHost installed the factory, so the empty result after StopHost means
    // it was removed.
    EXPECT_TRUE(BE::ComponentFactory::GetIntrinsicVideoFilterFactory());
    StopHost();
    EXPECT_FALSE(BE::ComponentFactory::GetIntrinsicVideoFilterFactory());
}

} // namespace

namespace {

using namespace fxtest;

// Has no SetUp of its own: each test adds its effect file, then starts the host and scans.
class VideoFilterFactoryEffectsTest : public HostTest {
protected:
    Zq::IVideoFilterFactoryRef Factory()
    {
        return QDR::CreateClassInstanceRef<Zq::IVideoFilterFactory>(Zq::kVideoFilterFactoryClassID);
    }
    // Reads the instance counter by making a filter, so every successful call uses up one number
    // itself. Gives -1 if no filter was made.
    int32_t NextFilterNumber()
    {
        BE::IVideoFilterRef filter;
        Factory()->CreateVideoFilter(QDR::ImmutableString("KF.Fixture KF Main"), filter);
        EXPECT_TRUE(filter);
        return filter ? filter->GetInstanceNumber() : -1;
    }
};

TEST_F(VideoFilterFactoryEffectsTest, KindTwoFindsTheEffectAndMakesItsFilter)
{
    AddFixture("kfeffect_main.kfx");
    StartHost();
    Scan();
    BE::IVideoFilterRef filter;
    Factory()->CreateVideoFilterOfKind(QDR::ImmutableString("KF.Fixture KF Main"), Zq::kVideoFilterKind_Effect, filter);
    ASSERT_TRUE(filter);
    EXPECT_EQ(filter->GetMatchName(), QDR::ImmutableString("KF.Fixture KF Main"));
    EXPECT_EQ(filter->GetFilterKind(), Zq::kVideoFilterKind_Effect);
}

// A miss makes one filter of the module and caches its types; a hit makes
// none.
TEST_F(VideoFilterFactoryEffectsTest, EffectTypesMissCreatesOneFilterAndCachesTheTypes)
{
    AddFixture("kfeffect_main.kfx");
    StartHost();
    Scan();
    const QDR::ImmutableString name("KF.Fixture KF Main");
    Zq::IVideoFilterModuleRef module;
    Factory()->FindModule(name, module);
    ASSERT_TRUE(module);

    // Must run before GetEffectTypes, as the test compares the counter on both sides of it.
    const int32_t before = NextFilterNumber();
    module->GetEffectTypes();
    const int32_t after = NextFilterNumber();
    // If before is 5, the filter made for the types takes 6 and this probe takes 7, hence + 2.
    EXPECT_EQ(after, before + 2);
    Zq::EffectTypeList cached;
    // The types are stored under the match name, so they can be read back without the module.
    EXPECT_TRUE(Zq::ReadFromRegistry(name, cached));

    module->GetEffectTypes();
    // Only the probe's own filter adds to the counter now: the types came from the cache.
    EXPECT_EQ(NextFilterNumber(), after + 1);
}

TEST_F(VideoFilterFactoryEffectsTest, MotionEffectFileMakesARealMotionComponent)
{
    AddFixture("kfeffect_motion.kfx");
    StartHost();
    Scan();
    auto intrinsic = BE::ComponentFactory::GetIntrinsicVideoFilterFactory();
    ASSERT_TRUE(intrinsic);
    BE::IComponentRef motion, opacity;
    intrinsic->CreateMotionComponent(motion);
    intrinsic->CreateOpacityComponent(opacity);
    ASSERT_TRUE(motion && opacity);
    // With the motion effect's file scanned the component is online, where the test without that
    // file gets a placeholder.
    EXPECT_FALSE(motion->IsOffline());
    EXPECT_EQ(motion->GetMatchName(), QDR::ImmutableString(Zq::kMatchnameMotion));
    EXPECT_TRUE(motion->GetFlags() & 1);
    // Opacity has no effect file here: still a placeholder.
    EXPECT_TRUE(opacity->IsOffline());
    // The flag bit is set on the real component and the placeholder alike, so it does not tell
    // them apart; IsOffline does.
    EXPECT_TRUE(opacity->GetFlags() & 1);
}

} // namespace
