// Start and exit order of the counter pool, checked in child processes that
// really exit.
#include <gtest/gtest.h>

#include <cstdlib>

#include "TXKAutoPtr.h"
#include "TXKBroadcaster.h"

namespace {

struct Tracked : TXKAlloc::Object {
  static inline int destroyed = 0;
  virtual ~Tracked() { ++destroyed; }
};

enum class ExitCheck { kOff, kOrder, kSuspended };
ExitCheck gCheck = ExitCheck::kOff;
std::int32_t gNullAtArm = 0;
bool gPoolConstructedFirst = false;
bool gSuspendedAtRelease = true;

// Defined before the handle below, so destroyed after it; ends the process
// with the verdict.
struct ExitChecker {
  ExitChecker() { gPoolConstructedFirst = TXK::CounterPool::Constructed(); }
  ~ExitChecker() {
    switch (gCheck) {
      case ExitCheck::kOff: return;
      case ExitCheck::kOrder:
        // The pool is still pooled after this translation unit's statics.
        std::_Exit(gPoolConstructedFirst && !gSuspendedAtRelease && !TXK::CountingSuspended() && Tracked::destroyed == 1
                       ? 0
                       : 3);
      case ExitCheck::kSuspended: std::_Exit(Tracked::destroyed == 0 && TXK::gNullCounter == gNullAtArm - 1 ? 0 : 3);
    }
  }
} gChecker;

struct StaticHandle {
  ~StaticHandle() { gSuspendedAtRelease = TXK::CountingSuspended(); }
  TXK::AutoPtr<Tracked> handle;
} gStaticHandle;

class StaticExitTest : public ::testing::Test {
protected:
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

// A static handle of another translation unit is released while the pool
// still counts: the pool was constructed first and is destroyed last.
TEST_F(StaticExitTest, PoolOutlivesTheStaticsOfOtherUnits) {
  EXPECT_EXIT(
      {
        gStaticHandle.handle = TXK::AutoPtr<Tracked>(new Tracked);
        gCheck = ExitCheck::kOrder;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

// From the pool's destruction on: adopting takes a heap counter, releasing
// destroys nothing, freeing does nothing, and a static handle released at
// exit changes only the null counter.
TEST_F(StaticExitTest, AfterThePoolIsDestroyedNothingIsDestroyed) {
  EXPECT_EXIT(
      {
        gStaticHandle.handle = TXK::AutoPtr<Tracked>(new Tracked);
        TXK::BlockAllocator& pool = TXK::CounterPool::Instance();
        pool.Shutdown();
        if (!TXK::CountingSuspended()) std::_Exit(4);
        const std::int32_t live = pool.LiveCount();
        {
          TXK::AutoPtr<Tracked> late(new Tracked);
          if (late.HasNullCounter() || pool.InFirstBlock(late.OwnCounter()) || pool.LiveCount() != live) std::_Exit(5);
          // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
          TXK::AutoPtr<Tracked> copy(late);
        }
        if (Tracked::destroyed != 0 || pool.LiveCount() != live) std::_Exit(6);
        gNullAtArm = TXK::gNullCounter;
        gCheck = ExitCheck::kSuspended;
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

struct WriteLog : TXK::MNotifyOnWriteReceiver<int> {
  void NotifyWrite(int*) override { ++writes; }
  int writes = 0;
};

// No write ticket notifies while counting is suspended.
TEST_F(StaticExitTest, WriteTicketsAreSilentWhileCountingIsSuspended) {
  EXPECT_EXIT(
      {
        WriteLog log;
        int resource = 0;
        {
          TXK::NotifyOnWrite<int> ticket(&resource, &log);
          TXK::CounterPool::Instance().Shutdown();
          // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
          TXK::NotifyOnWrite<int> copy(ticket);
        }
        std::_Exit(log.writes == 0 ? 0 : 3);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
