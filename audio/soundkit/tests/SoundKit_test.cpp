// Counted start-up: classes, station and suite registered once; the ASIO
// host brought up only in an interactive host.
#include "SoundKitFixture.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "QDR/ClassFactory.h"
#include "sdk/SequenceAudioSuite.h"
#include "soundkit/ChannelMap.h"
#include "soundkit/MonitorMixer.h"
#include "soundkit/PluginSoundRender.h"

namespace soundkit_test {
namespace {

class SoundKitStartupTest : public SoundKitTest {
protected:
    void TearDown() override
    {
        while (Zq::SoundKit::GetStartCount() > 0)
            Zq::SoundKit::Shutdown();
        SoundKitTest::TearDown();
    }
};

// Headless: everything registered, no ASIO host made until asked for.
TEST_F(SoundKitStartupTest, HeadlessStartRegistersButMakesNoHost)
{
    KLX::SetIsHeadless(true);
    InstallDefaultDriver();
    EXPECT_EQ(Zq::SoundKit::Initialize(), 0);
    EXPECT_EQ(testasio::ScriptFor(DefaultName()).createdObjects, 0);
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(Zq::kPlayerErrorStation));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<BE::IChannelMap>(Zq::kChannelMapInputClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<BE::IChannelMap>(Zq::kChannelMapOutputClassID));
    EXPECT_TRUE(QDR::CreateClassInstanceRef<Zq::IPluginSoundRender>(Zq::kPluginSoundRenderClassID));
    auto m1 = QDR::CreateClassInstanceRef<Zq::IMonitorMixer>(Zq::kMonitorMixerClassID);
    auto m2 = QDR::CreateClassInstanceRef<Zq::IMonitorMixer>(Zq::kMonitorMixerClassID);
    EXPECT_EQ(m1.Get(), m2.Get());

    HBBasicSuite* basic = Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite();
    const void* suite = nullptr;
    ASSERT_EQ(basic->AcquireSuite(kSequenceAudioSuiteName, 1, &suite), kHBNoError);
    EXPECT_NE(suite, nullptr);
    basic->ReleaseSuite(kSequenceAudioSuiteName, 1);

    // The first request through the class factory makes the host.
    auto host = QDR::CreateClassInstanceRef<Zq::IAsioHost>(Zq::kAsioHostClassID);
    ASSERT_TRUE(host);
    EXPECT_EQ(testasio::ScriptFor(DefaultName()).createdObjects, 1);
    EXPECT_TRUE(QDR::QueryInterfaceRef<Zq::IAudioDevice>(host));
}

// Interactive: the host is made at start-up and kept until the last
// shut-down; nested start-ups count.
TEST_F(SoundKitStartupTest, InteractiveStartKeepsTheHost)
{
    KLX::SetIsHeadless(false);
    KLX::SetApplicationType(3);
    InstallDefaultDriver();
    Zq::SoundKit::Initialize();
    EXPECT_EQ(testasio::ScriptFor(DefaultName()).createdObjects, 1);
    EXPECT_TRUE(Zq::detail::GetCurrentAsioHost());
    Zq::SoundKit::Initialize();
    EXPECT_EQ(testasio::ScriptFor(DefaultName()).createdObjects, 1);
    Zq::SoundKit::Shutdown();
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(Zq::kPlayerErrorStation));
    EXPECT_TRUE(Zq::detail::GetCurrentAsioHost());
    Zq::SoundKit::Shutdown();
    EXPECT_FALSE(Zq::detail::GetCurrentAsioHost());
    EXPECT_EQ(Zq::SoundKit::GetStartCount(), 0);

    // An extra stop leaves the count at zero: the next start registers again.
    Zq::SoundKit::Shutdown();
    EXPECT_EQ(Zq::SoundKit::GetStartCount(), 0);
    Zq::SoundKit::Initialize();
    EXPECT_EQ(Zq::SoundKit::GetStartCount(), 1);
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(Zq::kPlayerErrorStation));
    Zq::SoundKit::Shutdown();
}

// An interactive host without any driver that starts still starts up.
TEST_F(SoundKitStartupTest, InteractiveStartWithoutDrivers)
{
    KLX::SetIsHeadless(false);
    EXPECT_EQ(Zq::SoundKit::Initialize(), 0);
    EXPECT_EQ(Zq::SoundKit::GetStartCount(), 1);
    EXPECT_FALSE(Zq::detail::GetCurrentAsioHost());
}

// Application type 8 counts as headless for the host.
TEST_F(SoundKitStartupTest, ApplicationTypeEightMakesNoHost)
{
    KLX::SetIsHeadless(false);
    KLX::SetApplicationType(8);
    InstallDefaultDriver();
    Zq::SoundKit::Initialize();
    EXPECT_FALSE(Zq::detail::GetCurrentAsioHost());
    EXPECT_EQ(testasio::ScriptFor(DefaultName()).createdObjects, 0);
}

} // namespace
} // namespace soundkit_test
