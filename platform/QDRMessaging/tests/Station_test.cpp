/*
 * Checks how messages reach listeners through stations, either at once by a broadcast on the
 * calling thread or as a queued clone when the UI loop runs. The fixture registers a fresh station
 * for each test and disposes of it before the base fixture drains the loop. The station registry,
 * the UI queue and the live message count are shared by the process, so tests give up the stations
 * they register. Further cases change the listener list in the middle of a delivery, throw from a
 * listener, remove one from another thread, and compare the two ways a safe listener is held.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <thread>

#include "QDR/ObjectImpl.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "QDR/WeakReference.h"
#include "TestSupport.h"

namespace {

using namespace QDR;
using qdrtest::NumberMessage;
using qdrtest::RecordingListener;

class StationTest : public qdrtest::MessagingTest {
protected:
    void SetUp() override
    {
        // The base class empties the UI loop first, so nothing left over from an earlier test is
        // delivered once this test's station exists.
        MessagingTest::SetUp();
        station = StationRegistry::RegisterUniqueStation();
    }
    void TearDown() override
    {
        // Disposing comes before the base TearDown runs the loop, so messages still queued for
        // this station are dropped there and not delivered.
        StationRegistry::DisposeStation(station);
        MessagingTest::TearDown();
    }
    // TearDown disposes of whatever ID is stored here at the end, so a test may dispose of its
    // station and store a new one.
    StationID station;
};

// A broadcast reaches every listener, in the order they were added, once
// each, on the broadcasting thread, before it returns.
TEST_F(StationTest, BroadcastIsSynchronousInOrderOnTheCallersThread)
{
    RecordingListener a, b;
    std::vector<char> order;
    // Both listeners append to the same vector, which shows their order relative to each other.
    // Separate recorders could not show that.
    struct Tagged : Listener {
        Tagged(std::vector<char>& o, char t) : order(o), tag(t) {}
        void HandleMessage(const Message&) override { order.push_back(tag); }
        std::vector<char>& order;
        char tag;
    } first(order, '1'), second(order, '2');
    ASSERT_TRUE(StationUtils::AddListener(station, &first));
    ASSERT_TRUE(StationUtils::AddListener(station, &second));
    ASSERT_TRUE(StationUtils::AddListener(station, &a));
    // A repeated add also returns true, so the result does not tell the caller whether a new entry
    // was made.
    ASSERT_TRUE(StationUtils::AddListener(station, &a)); // twice: still one entry

    std::thread::id broadcaster;
    std::thread worker([&] {
        broadcaster = std::this_thread::get_id();
        EXPECT_TRUE(StationUtils::BroadcastMessage(station, NumberMessage(5)));
        // Delivered before the call returned.
        EXPECT_EQ(a.Values(), std::vector<int>{5});
    });
    // The join orders the worker's writes before the reads below, so broadcaster, order and
    // a.threads can be read without a lock.
    worker.join();
    EXPECT_EQ(order, (std::vector<char>{'1', '2'}));
    ASSERT_EQ(a.threads.size(), 1u);
    EXPECT_EQ(a.threads[0], broadcaster);
    EXPECT_TRUE(b.Values().empty()); // not on the station
    // A broadcast bypasses the UI loop and leaves nothing queued.
    EXPECT_EQ(UILoop::PendingCount(), 0u);
}

TEST_F(StationTest, UnknownOrEmptyStationIsRefused)
{
    RecordingListener a;
    EXPECT_FALSE(StationUtils::BroadcastMessage(StationID("no.such.station"), NumberMessage(1)));
    EXPECT_FALSE(StationUtils::PostMessageToUIThread(StationID("no.such.station"), NumberMessage(1), false));
    // A refused post leaves neither a queue entry nor a clone. The temporary message is gone by
    // now, so a live count above 0 would mean a leaked clone.
    EXPECT_EQ(UILoop::PendingCount(), 0u);
    EXPECT_EQ(NumberMessage::sLive.load(), 0);
    EXPECT_FALSE(StationUtils::BroadcastMessage(StationID(), NumberMessage(1)));
    // Registering the empty ID is quietly ignored, as the next check shows. AddListener refuses it
    // too, although it accepts a non-empty name that is not registered yet.
    StationRegistry::RegisterStation(StationID());
    EXPECT_FALSE(StationRegistry::IsRegistered(StationID()));
    EXPECT_FALSE(StationUtils::AddListener(StationID(), &a));
    // AddListener also takes ISafeListener pointers, so the cast selects the plain Listener form.
    EXPECT_FALSE(StationUtils::AddListener(station, static_cast<Listener*>(nullptr)));
    EXPECT_FALSE(StationUtils::RemoveListener(station, &a));
}

// A posted message is a clone, delivered only when the UI loop runs, on the
// thread that runs it.
TEST_F(StationTest, PostedMessageWaitsForTheUILoop)
{
    RecordingListener a;
    StationUtils::AddListener(station, &a);
    // The temporary message dies inside the poster thread, so a delivery that still referred to it
    // would read a dead object.
    std::thread poster([&] { EXPECT_TRUE(StationUtils::PostMessageToUIThread(station, NumberMessage(9), false)); });
    poster.join();

    EXPECT_TRUE(a.Values().empty());
    EXPECT_EQ(UILoop::PendingCount(), 1u);
    EXPECT_EQ(NumberMessage::sLive.load(), 1); // the sender's copy is gone, the clone waits

    // PumpOnce returns true when it ran an item and false when the queue was empty, as the last
    // check of this test relies on.
    EXPECT_TRUE(UILoop::PumpOnce());
    EXPECT_EQ(a.Values(), std::vector<int>{9});
    EXPECT_EQ(a.threads[0], std::this_thread::get_id());
    EXPECT_EQ(NumberMessage::sLive.load(), 0);
    EXPECT_FALSE(UILoop::PumpOnce());
}

TEST_F(StationTest, PostedMessagesKeepTheirOrder)
{
    RecordingListener a;
    StationUtils::AddListener(station, &a);
    for (int i = 0; i < 5; ++i)
        StationUtils::PostMessageToUIThread(station, NumberMessage(i), false);
    // The result is the number of items run, here one for each of the five posts.
    EXPECT_EQ(UILoop::RunUntilIdle(), 5u);
    EXPECT_EQ(a.Values(), (std::vector<int>{0, 1, 2, 3, 4}));
}

// A message posted for a station that is disposed before the loop runs is
// dropped and freed, and a new station of the same name does not get it.
TEST_F(StationTest, PostToADisposedStationIsDropped)
{
    StationID name("test.disposed.station");
    StationRegistry::RegisterStation(name);
    RecordingListener before, after;
    StationUtils::AddListener(name, &before);
    StationUtils::PostMessageToUIThread(name, NumberMessage(1), false);
    EXPECT_TRUE(StationRegistry::DisposeStation(name));

    // The message is still queued when the name is registered again. A lookup by name alone at
    // delivery time would find this new registration and hand the message to the wrong listener.
    StationRegistry::RegisterStation(name);
    StationUtils::AddListener(name, &after);
    UILoop::RunUntilIdle();
    EXPECT_TRUE(before.Values().empty());
    EXPECT_TRUE(after.Values().empty());
    EXPECT_EQ(NumberMessage::sLive.load(), 0);
    StationRegistry::DisposeStation(name);
}

// What a listener does to the station while a broadcast is delivered.
TEST_F(StationTest, ChangesDuringDelivery)
{
    enum class Action { RemoveSelf, RemoveNext, AddNew, DisposeStation };
    struct Case {
        Action action;
        std::vector<int> nextGetsFirst; // what the next listener receives of the first broadcast
        std::vector<int> actorAfterTwo; // what the acting listener has after two broadcasts
        std::vector<int> addedAfterTwo; // what a listener added by the actor has after two
    };
    // With AddNew, the added listener joins during message 1 and gets only message 2, hence {2}.
    // With RemoveNext, the next listener misses message 1 although it was on the station when the
    // broadcast began. With DisposeStation, the rest of the first delivery is cut off and the
    // second broadcast reaches nobody, so the actor keeps {1}.
    const Case cases[] = {
        {Action::RemoveSelf, {1}, {1}, {}},
        {Action::RemoveNext, {}, {1, 2}, {}},
        {Action::AddNew, {1}, {1, 2}, {2}},
        {Action::DisposeStation, {}, {1}, {}},
    };
    for (const Case& c : cases) {
        StationID name = StationRegistry::RegisterUniqueStation();
        RecordingListener next, added;
        struct Actor : RecordingListener {
            std::function<void()> act;
            void HandleMessage(const Message& m) override
            {
                RecordingListener::HandleMessage(m);
                if (act)
                    std::exchange(act, nullptr)();
            }
        } actor;
        switch (c.action) {
        case Action::RemoveSelf: actor.act = [&] { StationUtils::RemoveListener(name, &actor); }; break;
        case Action::RemoveNext: actor.act = [&] { StationUtils::RemoveListener(name, &next); }; break;
        case Action::AddNew: actor.act = [&] { StationUtils::AddListener(name, &added); }; break;
        case Action::DisposeStation: actor.act = [&] { StationRegistry::DisposeStation(name); }; break;
        }
        // The actor must join before next. Deliveries follow the order of joining, so its action
        // takes effect before next has its turn.
        StationUtils::AddListener(name, &actor);
        StationUtils::AddListener(name, &next);

        StationUtils::BroadcastMessage(name, NumberMessage(1));
        EXPECT_EQ(next.Values(), c.nextGetsFirst) << int(c.action);
        StationUtils::BroadcastMessage(name, NumberMessage(2));
        EXPECT_EQ(actor.Values(), c.actorAfterTwo) << int(c.action);
        EXPECT_EQ(added.Values(), c.addedAfterTwo) << int(c.action);
        StationRegistry::DisposeStation(name);
    }
}

// Removal during a posted delivery works the same way.
TEST_F(StationTest, RemovalDuringPostedDelivery)
{
    RecordingListener second;
    // A local class cannot use the test's local variables, so the station and the victim are
    // handed over as members before the post.
    struct Remover : Listener {
        StationID station;
        Listener* victim = nullptr;
        void HandleMessage(const Message&) override { StationUtils::RemoveListener(station, victim); }
    } remover;
    remover.station = station;
    remover.victim = &second;
    // The remover joins first, so second is already off the station when its turn would come.
    StationUtils::AddListener(station, &remover);
    StationUtils::AddListener(station, &second);
    StationUtils::PostMessageToUIThread(station, NumberMessage(3), false);
    UILoop::RunUntilIdle();
    EXPECT_TRUE(second.Values().empty());
}

TEST_F(StationTest, RegistrationIsCounted)
{
    StationID name("test.counted.station");
    EXPECT_FALSE(StationRegistry::IsRegistered(name));
    EXPECT_FALSE(StationRegistry::DisposeStation(name));
    StationRegistry::RegisterStation(name, nullptr);
    StationRegistry::RegisterStation(name);
    // Two registrations need two disposals. This call returns true while the station stays
    // registered, so true means that one registration was given up, not that the station is gone.
    EXPECT_TRUE(StationRegistry::DisposeStation(name));
    EXPECT_TRUE(StationRegistry::IsRegistered(name));
    EXPECT_TRUE(StationRegistry::DisposeStation(name));
    EXPECT_FALSE(StationRegistry::IsRegistered(name));
    EXPECT_FALSE(StationUtils::BroadcastMessage(name, NumberMessage(1)));
}

TEST_F(StationTest, UniqueStationsAndPredefinedStations)
{
    StationID a = StationRegistry::RegisterUniqueStation();
    StationID b = StationRegistry::RegisterUniqueStation();
    // UniqueStationID only makes an ID and registers nothing, so c needs no disposal.
    StationID c = StationRegistry::UniqueStationID();
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_TRUE(StationRegistry::IsRegistered(a));
    EXPECT_FALSE(StationRegistry::IsRegistered(c));
    StationRegistry::DisposeStation(a);
    StationRegistry::DisposeStation(b);

    for (const StationID* predefined :
         {&kStation_DirectoryChange, &kStation_AboutDialog, &kStation_AppSuspend, &kStation_AppResume}) {
        EXPECT_FALSE(predefined->IsEmpty());
        EXPECT_TRUE(StationRegistry::IsRegistered(*predefined));
        StationRegistry::DisposeStation(*predefined); // has no effect
        EXPECT_TRUE(StationRegistry::IsRegistered(*predefined));
        // Predefined stations outlive the test. Declaring the listener inside the loop makes it
        // leave its station at the end of each pass.
        RecordingListener l;
        StationUtils::AddListener(*predefined, &l);
        StationUtils::PostMessageToUIThread(*predefined, NumberMessage(4), false);
        UILoop::RunUntilIdle();
        EXPECT_EQ(l.Values(), std::vector<int>{4});
    }
    EXPECT_NE(kStation_AppSuspend, kStation_AppResume);
}

// A listener may join a name before its station is registered; it is
// dropped with the station.
TEST_F(StationTest, ListenerWaitsForRegistration)
{
    StationID name("test.later.station");
    RecordingListener l;
    ASSERT_TRUE(StationUtils::AddListener(name, &l));
    EXPECT_FALSE(StationRegistry::IsRegistered(name));
    StationRegistry::RegisterStation(name);
    StationUtils::BroadcastMessage(name, NumberMessage(1));
    EXPECT_EQ(l.Values(), std::vector<int>{1});
    StationRegistry::DisposeStation(name);
    // False shows that disposing of the station already removed the listener's entry.
    EXPECT_FALSE(StationUtils::RemoveListener(name, &l));
}

// A listener destroyed while still on stations leaves them.
TEST_F(StationTest, DestroyedListenerLeavesItsStations)
{
    StationID other = StationRegistry::RegisterUniqueStation();
    {
        RecordingListener l;
        StationUtils::AddListener(station, &l);
        StationUtils::AddListener(other, &l);
        // This is posted while the listener is on the station but runs after its destruction, so
        // the loop must not reach the dead object.
        StationUtils::PostMessageToUIThread(station, NumberMessage(1), false);
    }
    // True means that the station is registered, not that anyone received the message. No listener
    // is left on it here.
    EXPECT_TRUE(StationUtils::BroadcastMessage(station, NumberMessage(2)));
    EXPECT_TRUE(StationUtils::BroadcastMessage(other, NumberMessage(3)));
    UILoop::RunUntilIdle();
    StationRegistry::DisposeStation(other);
}

// An exception from a listener ends the broadcast and reaches the caller;
// the station stays usable and the listener can still be removed from
// another thread.
TEST_F(StationTest, ListenerExceptionReachesTheBroadcaster)
{
    struct Thrower : Listener {
        void HandleMessage(const Message&) override { throw std::runtime_error("listener failed"); }
    } thrower;
    RecordingListener after;
    StationUtils::AddListener(station, &thrower);
    StationUtils::AddListener(station, &after);
    EXPECT_THROW(StationUtils::BroadcastMessage(station, NumberMessage(1)), std::runtime_error);
    // The thrower joined first, so the listener behind it misses message 1 and does not get it
    // later either.
    EXPECT_TRUE(after.Values().empty());
    // Removal from another thread waits for a delivery in progress. If the exception left the
    // thrower marked as busy, this join would never return.
    std::thread([&] { EXPECT_TRUE(StationUtils::RemoveListener(station, &thrower)); }).join();
    StationUtils::BroadcastMessage(station, NumberMessage(2));
    EXPECT_EQ(after.Values(), std::vector<int>{2});
}

// Removing a listener from another thread waits for a delivery to it that
// is in progress, so the caller may destroy it right after.
TEST_F(StationTest, RemovalWaitsForADeliveryOnAnotherThread)
{
    std::promise<void> entered;
    std::promise<void> release;
    std::atomic<bool> finished{false};
    struct Blocking : Listener {
        std::promise<void>* entered;
        std::shared_future<void> release;
        std::atomic<bool>* finished;
        void HandleMessage(const Message&) override
        {
            // A promise can be set only once, and a second set_value would throw, so this listener
            // must receive just one message.
            entered->set_value();
            release.wait();
            // The pause keeps the delivery open after the release, so a removal that did not wait
            // would very likely see finished still false.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            finished->store(true);
        }
    } blocking;
    blocking.entered = &entered;
    blocking.release = release.get_future().share();
    blocking.finished = &finished;
    StationUtils::AddListener(station, &blocking);

    std::thread broadcaster([&] { StationUtils::BroadcastMessage(station, NumberMessage(1)); });
    // The handler must be running before the remover starts. Otherwise the removal could come
    // first and there would be no delivery to wait for.
    entered.get_future().wait();
    std::atomic<bool> finishedWhenRemoved{false};
    std::thread remover([&] {
        EXPECT_TRUE(StationUtils::RemoveListener(station, &blocking));
        // The flag is sampled as soon as RemoveListener returns. After the joins finished is true
        // either way and would prove nothing.
        finishedWhenRemoved = finished.load();
    });
    // The release must come before the joins, since the remover waits for the handler and the
    // handler waits for this release.
    release.set_value();
    remover.join();
    broadcaster.join();
    EXPECT_TRUE(finishedWhenRemoved.load());
}

// A safe listener that is weak-reference capable is not kept alive by its
// stations and is skipped once it is gone.
class SafeRecorder : public ObjectImpl<SafeRecorder, ISafeListener, IWeakReferenceCapable> {
public:
    void HandleMessage(const Message&) override { ++sCalls; }
    // The counter is static so that it can still be read after the object is gone. The test resets
    // it because it outlives a single run.
    static inline int sCalls = 0;
};

// Not weak-reference capable: the station holds a counted reference.
class CountedSafeRecorder : public ObjectImpl<CountedSafeRecorder, ISafeListener> {
public:
    void HandleMessage(const Message&) override { ++sCalls; }
    static inline int sCalls = 0;
};

TEST_F(StationTest, SafeListenerHeldWeakly)
{
    SafeRecorder::sCalls = 0;
    InterfaceRef<SafeRecorder> recorder = MakeObject<SafeRecorder>();
    ASSERT_TRUE(StationUtils::AddListener(station, static_cast<ISafeListener*>(recorder.Get())));
    // Only the recorder variable holds a counted reference, so joining the station added none.
    EXPECT_EQ(recorder->GetRefCount(), 1u);
    StationUtils::BroadcastMessage(station, NumberMessage(1));
    EXPECT_EQ(SafeRecorder::sCalls, 1);
    StationUtils::PostMessageToUIThread(station, NumberMessage(2), false);
    recorder.Reset(); // the last counted reference: the object goes
    UILoop::RunUntilIdle();
    StationUtils::BroadcastMessage(station, NumberMessage(3));
    // Messages 2 and 3 both come to delivery after the object is gone, so the count stays at the 1
    // from the first broadcast.
    EXPECT_EQ(SafeRecorder::sCalls, 1);
}

TEST_F(StationTest, SafeListenerWithoutWeakReferenceIsCounted)
{
    CountedSafeRecorder::sCalls = 0;
    InterfaceRef<CountedSafeRecorder> recorder = MakeObject<CountedSafeRecorder>();
    ISafeListener* face = recorder.Get();
    StationUtils::AddListener(station, face);
    StationUtils::AddListener(station, face);
    // One reference belongs to the recorder variable and one to the station, 1 + 1 = 2. The
    // repeated add takes no further reference and causes no second delivery.
    EXPECT_EQ(recorder->GetRefCount(), 2u);
    StationUtils::BroadcastMessage(station, NumberMessage(1));
    EXPECT_EQ(CountedSafeRecorder::sCalls, 1);
    EXPECT_TRUE(StationUtils::RemoveListener(station, face));
    EXPECT_EQ(recorder->GetRefCount(), 1u);
    StationUtils::AddListener(station, face);
    StationRegistry::DisposeStation(station); // disposing lets go as well
    EXPECT_EQ(recorder->GetRefCount(), 1u);
    // The fixture's station was disposed of above, so a new one is stored for TearDown to dispose
    // of.
    station = StationRegistry::RegisterUniqueStation();
}

} // namespace
