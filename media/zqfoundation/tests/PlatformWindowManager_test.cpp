#include "QDR/UILoop.h"
#include "ZqTestHome.h"
#include "qelcore/Error.h"
#include "zq/PlatformWindowManager.h"

namespace zqtest {
namespace {

namespace PWM = Zq::PlatformWindowManager;
using namespace Zq::PlatformWindowManager;

class WindowManagerTest : public ZqTest {
protected:
    std::vector<uint32_t> Delivered(Recorder& r)
    {
        QDR::UILoop::DeliverPosted();
        auto ids = r.IDs();
        r.mMessages.clear();
        return ids;
    }
};

using Ids = std::vector<uint32_t>;

// Dependencies announce their first arrival and last departure; a deferred
// unregister (and destroy) happens with the last one.
TEST_F(WindowManagerTest, DeferredUnregisterAndDestroy)
{
    for (bool destroy : {false, true}) {
        SCOPED_TRACE(destroy);
        Recorder r(PWM::GetStationID());
        HWND w = Zq::PlatformWindow::CreateStandInWindow();
        PWM::Register(w);
        PWM::AddDependency(w);
        PWM::AddDependency(w);
        EXPECT_EQ(PWM::GetDependencyCount(w), 2);
        EXPECT_EQ(Delivered(r),
                  (Ids{WindowIsRegisteredMessage::MessageID(), WindowHasDependenciesMessage::MessageID()}));

        // False means the request is only remembered, because two dependencies are still held. It
        // takes effect when the count has gone from 2 through 1 to 0.
        EXPECT_FALSE(destroy ? PWM::UnregisterAndDestroyAfterLastDependency(w) : PWM::UnregisterAfterLastDependency(w));
        PWM::RemoveDependency(w);
        EXPECT_EQ(Delivered(r), Ids{});
        EXPECT_EQ(PWM::GetDependencyCount(w), 1);
        PWM::RemoveDependency(w);
        // The order counts: the last departure is announced first, then the unregistering, and the
        // destruction only after both.
        Ids expected{WindowHasNoDependenciesMessage::MessageID(), WindowIsUnregisteredMessage::MessageID()};
        if (destroy)
            expected.push_back(WindowWillNowBeDestroyedMessage::MessageID());
        EXPECT_EQ(Delivered(r), expected);
        EXPECT_EQ(Zq::PlatformWindow::IsWindow(w), !destroy);
        ASSERT_EQ(r.mMessages.size(), 0u);
    }
}

// Without dependencies an unregister happens at once; the handle can be
// registered again.
TEST_F(WindowManagerTest, ImmediateUnregister)
{
    Recorder r(PWM::GetStationID());
    HWND w = Zq::PlatformWindow::CreateStandInWindow();
    PWM::Register(w);
    EXPECT_TRUE(PWM::UnregisterAfterLastDependency(w));
    PWM::Register(w);
    PWM::UnregisterImmediately(w);
    EXPECT_EQ(Delivered(r), (Ids{WindowIsRegisteredMessage::MessageID(), WindowIsUnregisteredMessage::MessageID(),
                                 WindowIsRegisteredMessage::MessageID(), WindowIsUnregisteredMessage::MessageID()}));
    EXPECT_TRUE(Zq::PlatformWindow::IsWindow(w));
    // The comma expression registers w again before passing it on, since the round above left it
    // unregistered. With no dependency held, the window is already gone when the call returns.
    EXPECT_TRUE(PWM::UnregisterAndDestroyAfterLastDependency((PWM::Register(w), w)));
    EXPECT_FALSE(Zq::PlatformWindow::IsWindow(w));
}

// Dependencies sent as messages to the dependency station count the same.
TEST_F(WindowManagerTest, DependencyMessages)
{
    HWND w = Zq::PlatformWindow::CreateStandInWindow();
    PWM::Register(w);
    // The count is read below without pumping the loop, so a broadcast has to act before it
    // returns.
    QDR::StationUtils::BroadcastMessage(PWM::GetStationIDForDependencyMessages(), AddWindowDependencyMessage(w));
    QDR::StationUtils::BroadcastMessage(PWM::GetStationIDForDependencyMessages(), AddWindowDependencyMessage(w));
    EXPECT_EQ(PWM::GetDependencyCount(w), 2);
    QDR::StationUtils::BroadcastMessage(PWM::GetStationIDForDependencyMessages(), RemoveWindowDependencyMessage(w));
    EXPECT_EQ(PWM::GetDependencyCount(w), 1);
}

// Contracts: a handle that is no window, a second registration, an
// immediate unregister with a dependency, a removal below zero.
TEST_F(WindowManagerTest, Contracts)
{
    using zereviz::config::Exception;
    HWND w = Zq::PlatformWindow::CreateStandInWindow();
    EXPECT_THROW(PWM::Register(reinterpret_cast<HWND>(0x7)), Exception);
    PWM::Register(w);
    EXPECT_THROW(PWM::Register(w), Exception);
    // The count is 0 here. The refused removal must leave it there, or the next AddDependency
    // would not bring it to exactly 1.
    EXPECT_THROW(PWM::RemoveDependency(w), Exception);
    PWM::AddDependency(w);
    EXPECT_THROW(PWM::UnregisterImmediately(w), Exception);
    EXPECT_TRUE(PWM::GetDependencyCount(w) == 1) << "a failed check changes nothing";
    EXPECT_THROW(PWM::Startup(), Exception);
}

} // namespace
} // namespace zqtest
