/*
 * Checks the link between broadcasters and receivers from both ends: attaching, detaching,
 * copying, destroying either side, and changing the list while a broadcast runs. The first tests
 * send notifications and list changes to one global log, so their exact interleaving can be
 * compared as a single string; clearing it after setup limits the comparison to the step under
 * test. Write tickets are judged by the pointers their receiver records. The final test covers the
 * second set of method names, with a log kept inside the broadcaster.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "TXKBroadcaster.h"

namespace {

std::vector<std::string> gLog;

// A space goes in only once something has been written, so "added 0" and "removed 1" give "added 0
// removed 1", and an empty log gives "".
std::string Joined() {
  std::string out;
  for (const std::string& s : gLog) out += (out.empty() ? "" : " ") + s;
  return out;
}

struct Listener : virtual TXK::MReceiver {
  virtual void Hear(int value) = 0;
};

// A typed receiver whose notification runs a scripted action.
struct Named : Listener {
  explicit Named(std::string n) : name(std::move(n)) {}
  void Hear(int) override {
    gLog.push_back("hear " + name);
    if (action) {
      // Runs a copy because the action may delete this receiver or reset the member, and either
      // would destroy the function object while it executes. Nothing after the call may touch a
      // member.
      auto run = action;
      run();  // may destroy this receiver
    }
  }
  std::string name;
  std::function<void()> action;
};

struct Logged : TXK::BroadcasterTemplate<Listener> {
  void ReceiverAdded(TXK::MReceiver* r, std::int32_t index) override {
    gLog.push_back("added " + std::to_string(index));
    BroadcasterTemplate::ReceiverAdded(r, index);
  }
  void ReceiverRemoved(std::int32_t index) override {
    gLog.push_back("removed " + std::to_string(index));
    BroadcasterTemplate::ReceiverRemoved(index);
  }
  // Names come in list order, which shows where a removal moved entries. Every attached receiver
  // must be a Named, since the cast gives null for other types.
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    out.reserve(size_t(ReceiverCount()));
    for (std::int32_t i = 0; i < ReceiverCount(); ++i) out.push_back(dynamic_cast<Named*>(ReceiverAt(i))->name);
    return out;
  }
};

class BroadcasterTest : public ::testing::Test {
protected:
  void SetUp() override { gLog.clear(); }
};

TEST_F(BroadcasterTest, AttachAndDetachScripts) {
  Logged b;
  Named a("A"), bb("B"), c("C");
  b.Attach(&a);
  b.Attach(&a);
  EXPECT_EQ(Joined(), "added 0");
  EXPECT_EQ(b.ReceiverCount(), 1);
  EXPECT_EQ(a.BroadcasterCount(), 1);

  gLog.clear();
  b.Detach(&c);
  EXPECT_EQ(Joined(), "");

  b.Attach(&bb);
  b.Attach(&c);
  gLog.clear();
  // The last entry fills the gap: removing index 0 from A, B, C moves C there and leaves C, B. The
  // hook reports the vacated index.
  b.Detach(&a);
  EXPECT_EQ(Joined(), "removed 0");
  EXPECT_EQ(b.Names(), (std::vector<std::string>{"C", "B"}));
  EXPECT_FALSE(a.IsAttachedTo(&b));
  EXPECT_TRUE(b.IsAttached(&c));

  // Skipping the search attaches twice; the receiver lists the broadcaster once.
  b.Attach(&c, true);
  EXPECT_EQ(b.Names(), (std::vector<std::string>{"C", "B", "C"}));
  EXPECT_EQ(c.BroadcasterCount(), 1);

  // The rendering code's names reach the same lists.
  b.RemoveReceiver(&bb);
  EXPECT_FALSE(bb.IsAttachedTo(&b));
}

// A receiver attached twice leaves no entry behind when it is destroyed.
TEST_F(BroadcasterTest, ReceiverAttachedTwiceLeavesNoEntryWhenDestroyed) {
  Logged b;
  Named keep("K");
  {
    // The block ends this receiver's life while b still exists. The entries at 0 and 2 must both
    // go, although the receiver lists b once.
    Named twice("T");
    b.Attach(&twice);
    b.Attach(&keep);
    b.Attach(&twice, true);
    EXPECT_EQ(b.Names(), (std::vector<std::string>{"T", "K", "T"}));
  }
  EXPECT_EQ(b.Names(), (std::vector<std::string>{"K"}));
}

// Either side's destruction detaches it everywhere and empties the caches.
TEST_F(BroadcasterTest, DestroyingEitherSide) {
  Logged first, second;
  Named keep("K");
  auto* gone = new Named("G");
  for (Logged* b : {&first, &second}) {
    b->Attach(&keep);
    b->Attach(gone);
    b->Broadcast(&Listener::Hear, 1);
    EXPECT_EQ(b->CacheLength(), 2);
  }
  delete gone;
  for (Logged* b : {&first, &second}) {
    EXPECT_EQ(b->Names(), (std::vector<std::string>{"K"}));
    // The cache held two receivers after the broadcast and is now 0, not 1: losing one receiver
    // discards the whole cache.
    EXPECT_EQ(b->CacheLength(), 0);
  }
  {
    Logged temporary;
    temporary.Attach(&keep);
    EXPECT_EQ(keep.BroadcasterCount(), 3);
  }
  EXPECT_EQ(keep.BroadcasterCount(), 2);
  EXPECT_EQ(keep.BroadcasterAt(0), &first);
}

// One table row. Receivers named A, B, C and so on are attached in that order, and the one at
// index actor performs act when notified. The expected log in heard includes list changes.
struct Scenario {
  const char* what;
  int actor;        // receiver index whose notification acts
  const char* act;  // "destroy", "detach", "attach"
  int receivers;
  const char* heard;
};

// What the rest of a broadcast reaches when a receiver acts during it.
TEST_F(BroadcasterTest, ChangesDuringABroadcast) {
  // In the second row B leaves index 1, D moves into it and the broadcast goes on at index 2, so C
  // is notified and D is not. In the third row C was last, nothing fills its place, and A and B
  // are notified again.
  const Scenario scenarios[] = {
      {"a receiver destroyed while notified ends the broadcast", 1, "destroy", 3, "hear A hear B"},
      {"one that detaches is replaced by the last, which is skipped", 1, "detach", 4, "hear A hear B removed 1 hear C"},
      {"the last cached receiver detaching restarts from index 0", 2, "detach", 3,
       "hear A hear B hear C removed 2 hear A hear B"},
      {"a receiver attached during the broadcast is notified in it", 0, "attach", 2, "hear A added 2 hear B hear N"},
  };
  for (const Scenario& s : scenarios) {
    gLog.clear();
    Logged b;
    std::vector<Named*> receivers;
    receivers.reserve(size_t(s.receivers));
    for (int i = 0; i < s.receivers; ++i) receivers.push_back(new Named(std::string(1, static_cast<char>('A' + i))));
    Named late("N");
    for (Named* r : receivers) b.Attach(r);
    Named* actor = receivers[s.actor];
    const std::string act = s.act;
    if (act == "destroy") {
      actor->action = [&receivers, actor, &s] {
        // Emptying the slot first keeps the cleanup loop from deleting the receiver a second time;
        // deleting null does nothing.
        receivers[s.actor] = nullptr;
        delete actor;
      };
    } else if (act == "detach") {
      actor->action = [&b, actor] {
        b.Detach(actor);
        actor->action = nullptr;
      };
    } else {
      actor->action = [&b, &late, actor] {
        b.Attach(&late);
        actor->action = nullptr;
      };
    }
    gLog.clear();
    b.Broadcast(&Listener::Hear, 1);
    EXPECT_EQ(Joined(), s.heard) << s.what;
    for (Named* r : receivers) delete r;
  }
}

// Receivers of another interface are never typed into the cache.
TEST_F(BroadcasterTest, OnlyTypedReceiversAreBroadcastTo) {
  // Not a Listener, so it takes a place in the receiver list but none in the cache: the counts are
  // 2 and 1.
  struct Plain : TXK::MReceiver {};
  Logged b;
  Plain plain;
  Named a("A");
  b.Attach(&plain);
  b.Attach(&a);
  gLog.clear();
  b.Broadcast(&Listener::Hear, 1);
  EXPECT_EQ(Joined(), "hear A");
  EXPECT_EQ(b.CacheLength(), 1);
  EXPECT_EQ(b.ReceiverCount(), 2);
}

TEST_F(BroadcasterTest, CopyAttachesTheSameReceivers) {
  Logged b;
  Named a("A"), c("C");
  b.Attach(&a);
  b.Attach(&c);
  // Copying has to register the new broadcaster with each receiver too, so the link is checked
  // from both sides.
  TXK::Broadcaster copy(b);
  EXPECT_EQ(copy.ReceiverCount(), 2);
  EXPECT_TRUE(copy.IsAttached(&c));
  EXPECT_TRUE(a.IsAttachedTo(&copy));
}

struct WriteReceiver : TXK::MNotifyOnWriteReceiver<int> {
  void NotifyWrite(int* resource) override {
    written.push_back(resource);
    if (fail) throw std::runtime_error("write");
  }
  std::vector<int*> written;
  bool fail = false;
};

// A ticket copied once notifies once, when the second copy goes.
TEST_F(BroadcasterTest, WriteTicketNotifiesAtTheLastHolder) {
  WriteReceiver receiver;
  int resource = 0;
  {
    TXK::NotifyOnWrite<int> ticket(&resource, &receiver);
    {
      // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
      TXK::NotifyOnWrite<int> copy(ticket);
    }
    EXPECT_TRUE(receiver.written.empty());
  }
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the cell's pool-counted last holder frees it
  ASSERT_EQ(receiver.written.size(), 1u);
  EXPECT_EQ(receiver.written[0], &resource);

  { TXK::NotifyOnWrite<int> none; }
  { TXK::NotifyOnWrite<int> noReceiver(&resource, nullptr); }
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the cell's pool-counted last holder frees it
  EXPECT_EQ(receiver.written.size(), 1u);

  // A failing notice still releases the ticket's cell.
  const std::int32_t live = TXK::CounterPool::Instance().LiveCount();
  receiver.fail = true;
  // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the cell's pool-counted last holder frees it
  EXPECT_THROW({ TXK::NotifyOnWrite<int> failing(&resource, &receiver); }, std::runtime_error);
  EXPECT_EQ(TXK::CounterPool::Instance().LiveCount(), live);
}

}  // namespace

namespace {

// The rendering side's names for the same link, with its edge cases.
class CountingBroadcaster : public TXK::Broadcaster {
public:
  // These hooks replace the base versions without calling them. Entries end with a space, which
  // the expected strings include.
  void ReceiverAdded(TXK::MReceiver*, std::int32_t index) override { log += "added" + std::to_string(index) + " "; }
  void ReceiverRemoved(std::int32_t index) override { log += "removed" + std::to_string(index) + " "; }
  void ReceiversChanged() override { log += "changed "; }
  std::string log;
};

class PlainReceiver : public TXK::MReceiver {};

TEST(BroadcasterRendering, EdgeCases) {
  CountingBroadcaster b;
  PlainReceiver r1, r2, r3;
  b.AddReceiver(&r1);
  b.AddReceiver(&r1);
  EXPECT_EQ(b.ReceiverCount(), 1);
  EXPECT_EQ(r1.BroadcasterCount(), 1);
  EXPECT_EQ(b.log, "added0 ");

  b.log.clear();
  b.RemoveReceiver(&r2);
  EXPECT_EQ(b.log, "");

  b.AddReceiver(&r2);
  b.AddReceiver(&r3);
  b.log.clear();
  b.RemoveReceiver(&r1);
  EXPECT_EQ(b.log, "removed0 ");
  ASSERT_EQ(b.ReceiverCount(), 2);
  EXPECT_EQ(b.ReceiverAt(0), &r3);
  EXPECT_EQ(b.ReceiverAt(1), &r2);
  EXPECT_FALSE(r1.IsAttachedTo(&b));

  b.log.clear();
  {
    PlainReceiver gone;
    b.AddReceiver(&gone);
    // Drops "added2 ", leaving what destruction alone reports: one "changed " and no removed
    // entry.
    b.log.clear();
  }
  EXPECT_EQ(b.ReceiverCount(), 2);
  EXPECT_EQ(b.log, "changed ");

  PlainReceiver left;
  {
    TXK::Broadcaster shortLived;
    shortLived.AddReceiver(&left);
    shortLived.AddReceiver(&r2);
    EXPECT_TRUE(left.IsAttachedTo(&shortLived));
  }
  EXPECT_EQ(left.BroadcasterCount(), 0);
  EXPECT_EQ(r2.BroadcasterCount(), 1);
  EXPECT_TRUE(r2.IsAttachedTo(&b));
}

}  // namespace
