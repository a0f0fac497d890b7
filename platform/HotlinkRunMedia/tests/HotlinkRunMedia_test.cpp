// The media-link layer's counted start and its progress station.
#include <gtest/gtest.h>

#include "HotlinkRunMedia/HotlinkRunMedia.h"

namespace {

struct ProgressListener : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override
    {
        if (HotlinkRunMedia::HotlinkRunProgress::Matches(m))
            last = static_cast<const HotlinkRunMedia::HotlinkRunProgress&>(m).GetValue();
    }
    float last = -1;
};

// The station exists from the first start to the last stop and carries the
// progress message to its listeners.
TEST(HotlinkRunMediaTest, ProgressStationLivesWithTheStart)
{
    const QDR::StationID station = HotlinkRunMedia::GetProgressStation();
    EXPECT_FALSE(QDR::StationRegistry::IsRegistered(station));
    EXPECT_EQ(HotlinkRunMedia::Initialize(), 0);
    HotlinkRunMedia::Initialize();
    ASSERT_TRUE(QDR::StationRegistry::IsRegistered(station));
    ProgressListener listener;
    QDR::StationUtils::AddListener(station, &listener);
    QDR::StationUtils::BroadcastMessage(
        station, HotlinkRunMedia::HotlinkRunProgress("$$$/k=K", {u"a"}, u"/m.mov", zereviz::utility::Guid(), 0.5f));
    EXPECT_FLOAT_EQ(listener.last, 0.5f);
    QDR::StationUtils::RemoveListener(station, &listener);
    HotlinkRunMedia::Shutdown();
    EXPECT_TRUE(QDR::StationRegistry::IsRegistered(station));
    HotlinkRunMedia::Shutdown();
    EXPECT_FALSE(QDR::StationRegistry::IsRegistered(station));
    EXPECT_EQ(HotlinkRunMedia::GetStartCount(), 0);
}

} // namespace
