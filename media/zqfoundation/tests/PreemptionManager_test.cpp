/*
 * Checks how devices compete for a single active place: who is told to step down, in which order,
 * and when a takeover is silent. Fake devices append their calls to the shared gCalls list, so a
 * test compares one ordered transcript for all devices. The fixture clears that list and takes a
 * manager reference before each test, then drops it afterwards; since the manager lives only while
 * referenced, this keeps an active device from reaching the next test.
 */
#include "QDR/ObjectImpl.h"
#include "ZqTestHome.h"
#include "qelcore/Error.h"
#include "zq/PreemptionManager.h"

namespace zqtest {
namespace {

using Zq::IPreemptableProxy;
using Zq::IPreemptableProxyRef;

std::vector<std::string> gCalls;

class Device : public QDR::ObjectImpl<Device, IPreemptableProxy> {
public:
    Device(std::string name, int32_t priority) : mName(std::move(name)), mPriority(priority) {}
    // Leaves no line in gCalls, so the transcripts don't depend on how often the manager asks for
    // the priority.
    int32_t GetPriority() override { return mPriority; }
    void Activate() override { gCalls.push_back(mName + ".Activate"); }
    void Deactivate(IPreemptableProxyRef successor, Zq::DeactivateMode mode) override
    {
        // The cast holds because the proxies in these tests come from Make, which creates nothing
        // but Device objects. A null successor is written as "none".
        const std::string next = successor ? static_cast<Device*>(successor.Get())->mName : "none";
        gCalls.push_back(mName + ".Deactivate(" + next + "," + std::to_string(mode) + ")");
    }
    std::string mName;
    int32_t mPriority;
};

IPreemptableProxyRef Make(const char* name, int32_t priority)
{
    return IPreemptableProxyRef(new Device(name, priority));
}

using Calls = std::vector<std::string>;

class PreemptionTest : public testing::Test {
protected:
    void SetUp() override
    {
        gCalls.clear();
        mManager = Zq::CreatePreemptionManager();
    }
    void TearDown() override { mManager = nullptr; }
    QDR::InterfaceRef<Zq::PreemptionManager> mManager;
};

// A newcomer whose number is not greater makes the active device step down
// first; a greater number takes over without telling it.
TEST_F(PreemptionTest, PriorityDecidesWhoIsTold)
{
    auto player = Make("player", IPreemptableProxy::kPriorityPlayer);
    auto recorder = Make("recorder", IPreemptableProxy::kPriorityRecorderRecording);
    EXPECT_TRUE(mManager->ActivateDevice(player));
    EXPECT_TRUE(mManager->ActivateDevice(recorder));
    // The player's number is greater than the recorder's, so the recorder loses its place without
    // a Deactivate line.
    EXPECT_TRUE(mManager->ActivateDevice(player));
    EXPECT_EQ(gCalls,
              (Calls{"player.Activate", "player.Deactivate(recorder,0)", "recorder.Activate", "player.Activate"}));
    EXPECT_TRUE(mManager->IsActiveDevice(player));
    EXPECT_FALSE(mManager->IsActiveDevice(recorder));

    gCalls.clear();
    auto other = Make("other", IPreemptableProxy::kPriorityPlayer);
    EXPECT_TRUE(mManager->ActivateDevice(other));
    // Equal numbers count as not greater, so "player" was told to step down for "other".
    // Activating the device that is already active just calls its Activate again, with no
    // Deactivate.
    EXPECT_TRUE(mManager->ActivateDevice(other));
    EXPECT_EQ(gCalls, (Calls{"player.Deactivate(other,0)", "other.Activate", "other.Activate"}));
}

// Deactivating the active device passes no successor and the mode; Reset
// uses mode 0; Shutdown forgets without a call.
TEST_F(PreemptionTest, DeactivateResetShutdown)
{
    auto a = Make("a", 5), b = Make("b", 5);
    mManager->ActivateDevice(a);
    // Here b is not the active device, so this call must leave no line and a stays active.
    mManager->DeactivateDevice(b, Zq::DeactivateMode(3));
    mManager->DeactivateDevice(a, Zq::DeactivateMode(3));
    EXPECT_FALSE(mManager->IsActiveDevice(a));
    mManager->ActivateDevice(b);
    mManager->Reset();
    mManager->ActivateDevice(a);
    mManager->Shutdown();
    EXPECT_FALSE(mManager->IsActiveDevice(a));
    EXPECT_EQ(gCalls,
              (Calls{"a.Activate", "a.Deactivate(none,3)", "b.Activate", "b.Deactivate(none,0)", "a.Activate"}));
    EXPECT_THROW(mManager->ActivateDevice(IPreemptableProxyRef()), zereviz::config::Exception);
}

// One instance while referenced; after the last release a fresh one.
TEST_F(PreemptionTest, SingleInstanceLifetime)
{
    auto again = Zq::CreatePreemptionManager();
    EXPECT_EQ(again.Get(), mManager.Get());
    auto a = Make("a", 5);
    mManager->ActivateDevice(a);
    // Both references must go, as they point to the same instance and either one would keep it
    // alive with a still active.
    again = nullptr;
    mManager = nullptr;
    mManager = Zq::CreatePreemptionManager();
    // The fresh instance is recognised by having no active device, not by its address, which the
    // allocator may hand out again.
    EXPECT_FALSE(mManager->IsActiveDevice(a));
    EXPECT_TRUE(QDR::QueryInterfaceRef<QDR::QDRUnknown>(mManager.Get()));
}

} // namespace
} // namespace zqtest
