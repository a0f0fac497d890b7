// Message queues (expiry, picking, time-out notices, events), the endpoint's
// handler registry and stream, and the process context's serial numbers,
// endpoints and merging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "RelaytalkTestSupport.h"
#include "TestConnector.h"
#include "Win32/Clock.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Specifier.h"

namespace RelaytalkTest {
namespace {

using ZjqObjects::Relaytalk;
using ZjqObjects::RelaytalkContext;
using ZjqObjects::SoString;
using RelaytalkData::MessageQueue;
using RelaytalkData::PrivateData;
using Message = Relaytalk::Message;

// The message is allocated with new because a queue takes ownership on add. Time-out, timestamp
// and version stay unset for the test or the queue to fill in.
Message* Make(const char* sender, const char* target, const char* type = "Quillscript", uint32_t serial = 1)
{
    auto* m = new Message;
    m->setSender(sender);
    m->setTarget(target);
    m->setType(type);
    m->setSerialNumber(serial);
    m->setBody("app.run();");
    return m;
}

// What the hooks saw: notices by target, type and serial number; events.
struct Seen {
    // One shared object, because the hooks are static functions with no state of their own. It
    // outlives a test, so the fixture empties it each time.
    static Seen& get()
    {
        static Seen seen;
        return seen;
    }
    std::vector<std::string> notices, events;
    // Keeps text instead of the message, which is only lent for the call. An entry reads "target
    // <- sender type serial".
    static bool notice(Message& m)
    {
        get().notices.push_back(std::string(m.target().text()) + " <- " + m.sender().text() + " " + m.type().text() +
                                " " + std::to_string(m.serialNumber()));
        return true;
    }
    static void event(const Message& m, const char* queue, const char* what)
    {
        get().events.push_back(std::string(queue) + " " + what + " " + m.type().text());
    }
};

// Routes the queues' notices and events into Seen for each test and takes the hooks out again
// afterwards.
class QueueTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ::setenv("QVT_RUNTIME_DIR", (home + "/run").c_str(), 1);
        // Must come before the hooks are set, or entries from an earlier test would show up in the
        // comparisons.
        Seen::get() = Seen();
        MessageQueue::setNoticeSender(&Seen::notice);
        MessageQueue::setEventSink(&Seen::event);
    }
    void TearDown() override
    {
        // The hooks go first, so what the queues of a destroyed main context send or report no
        // longer reaches Seen.
        MessageQueue::setNoticeSender(nullptr);
        MessageQueue::setEventSink(nullptr);
        RelaytalkContext::setMainContext(nullptr);
        ::unsetenv("QVT_RUNTIME_DIR");
        HomeFixture::TearDown();
    }
};

TEST_F(QueueTest, AddStoresDefaultsAndRefusesMessagesThatCannotBeAnswered)
{
    // The clock counts milliseconds and timestamps count seconds, so 1000000 here becomes the
    // timestamp 1000 below.
    Win32::FreezeClockForTesting(1000000);
    MessageQueue queue("/messages/q/q/in");
    Message* m = Make("qvt-5.0", "gadgetry-3.0");
    // The queue owns the message from here on; the pointer stays readable because the queue still
    // holds it.
    ASSERT_TRUE(queue.add(m));
    EXPECT_EQ(m->timeout(), 600);
    EXPECT_EQ(m->timestamp(), 1000);
    EXPECT_FALSE(queue.add(Make("", "gadgetry-3.0"))); // destroyed, not kept
    EXPECT_FALSE(queue.add(Make("qvt-5.0", "")));
    EXPECT_FALSE(queue.add(nullptr));
    EXPECT_EQ(queue.count(), 1);
    // The caller gets a copy and owns it, hence the unique_ptr.
    std::unique_ptr<Message> copy(queue.findByTarget("gadgetry-3.0"));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->body(), "app.run();");
    EXPECT_EQ(queue.count(), 1); // left in the queue
    EXPECT_EQ(queue.findByTarget("other-1.0"), nullptr);
    // One event only: the three refused additions report nothing.
    EXPECT_EQ(Seen::get().events, (std::vector<std::string>{"/messages/q/q/in added Quillscript"}));
}

TEST_F(QueueTest, PickPutsDetectorsAsideAndTimesOutExpiredMessages)
{
    MessageQueue queue("/messages/q/q/in");
    // A time-out detector: the endpoint addresses it to itself, and its serial number 7 is that of
    // the request it watches.
    Message* detector = Make("qvt-5.0", "qvt-5.0", "Ignore", 7);
    detector->setResponseRequest("Timeout");
    detector->setTimeout(61);
    queue.add(detector);
    Message* expired = Make("gadgetry-3.0", "qvt-5.0", "Quillscript", 3);
    expired->setResponseRequest("Result Timeout");
    expired->setVersion("2.0");
    // Sent 100 seconds ago with 10 seconds to live, so it has expired before it enters the queue.
    expired->setTimestamp(RelaytalkUtils::nowSeconds() - 100);
    expired->setTimeout(10);
    queue.add(expired);
    queue.add(Make("gadgetry-3.0", "qvt-5.0", "Quillscript", 8));

    // The queue holds 7, 3 and 8 in this order. The pick moves 7 to the end, times out 3 with a
    // notice and returns 8.
    std::unique_ptr<Message> picked(queue.pick());
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->serialNumber(), 8u);
    EXPECT_EQ(queue.count(), 1); // the detector, requeued at the end
    // The notice goes back to the sender of the expired message, so the two addresses change
    // places.
    EXPECT_EQ(Seen::get().notices, (std::vector<std::string>{"gadgetry-3.0 <- qvt-5.0 Timeout 3"}));
    // Alone in the queue, a detector is put aside again: nothing to pick.
    EXPECT_FALSE(queue.pickAndDelete());
    EXPECT_EQ(queue.count(), 1);
    // Removing the detectors of another serial number leaves it.
    EXPECT_FALSE(queue.removeDetector(8));
    EXPECT_EQ(queue.count(), 1);
    // The result is false although the detector is removed; only the empty queue shows that it
    // went.
    EXPECT_FALSE(queue.removeDetector(7));
    EXPECT_TRUE(queue.isEmpty());
    // Putting a detector aside and removing it report no event; adding, timing out and picking do.
    EXPECT_EQ(Seen::get().events,
              (std::vector<std::string>{"/messages/q/q/in added Ignore", "/messages/q/q/in added Quillscript",
                                        "/messages/q/q/in added Quillscript", "/messages/q/q/in timed out Quillscript",
                                        "/messages/q/q/in picked Quillscript"}));
}

// The notice a message gets when it expires or its queue goes.
TEST_F(QueueTest, TimeoutNotices)
{
    auto* main = new RelaytalkContext("qvt-5.0");
    RelaytalkContext::setMainContext(main);
    // The call uses up one number, so the next one handed out is one higher.
    const uint32_t next = main->nextSerial() + 1;
    struct Case {
        const char* name;
        const char* request;
        const char* version;
        const char* detectorHeader; // TIMEOUT_DETECTOR, or none
        std::string notice;         // empty: none
    };
    // The row order matters: the second and third rows each draw a number from the main context,
    // giving next and next + 1. The versioned rows keep the message's own number 9 and draw none.
    const Case cases[] = {
        {"a versioned message: Timeout with its serial number", "Result Timeout", "2.0", nullptr,
         "gadgetry-3.0 <- qvt-5.0 Timeout 9"},
        {"version 1.0: its own type and the main context's next number", "Timeout", "1.0", nullptr,
         "gadgetry-3.0 <- qvt-5.0 Quillscript " + std::to_string(next)},
        {"no version: the same", "Timeout", "", nullptr,
         "gadgetry-3.0 <- qvt-5.0 Quillscript " + std::to_string(next + 1)},
        {"watched by its sender", "Timeout", "2.0", "SENDER", ""},
        {"watched by its target", "Timeout", "2.0", "TARGET", "gadgetry-3.0 <- qvt-5.0 Timeout 9"},
        {"no time-out asked", "Result", "2.0", nullptr, ""},
    };
    for (const Case& c : cases) {
        Seen::get().notices.clear();
        {
            // The queue lives for this block only. Its destruction, not expiry, brings the notice
            // about, as the message is still fresh.
            MessageQueue queue;
            Message* m = Make("gadgetry-3.0", "qvt-5.0", "Quillscript", 9);
            m->setResponseRequest(c.request);
            m->setVersion(c.version);
            if (c.detectorHeader)
                m->setHeader("TIMEOUT_DETECTOR", c.detectorHeader);
            queue.add(m);
        }
        EXPECT_EQ(Seen::get().notices,
                  c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice})
            << c.name;
    }
    // Expiry from the end to the front, by the test clock.
    Seen::get().notices.clear();
    MessageQueue queue;
    for (uint32_t serial : {1u, 2u}) {
        Message* m = Make("gadgetry-3.0", "qvt-5.0", "Quillscript", serial);
        m->setResponseRequest("Timeout");
        m->setVersion("2.05");
        // The messages live 100 and 200 seconds, so the first expire finds neither due and a shift
        // of 250 seconds makes both due at once.
        m->setTimeout(serial * 100);
        queue.add(m);
    }
    queue.expire();
    EXPECT_TRUE(Seen::get().notices.empty());
    Win32::ShiftClockForTesting(250 * 1000);
    queue.expire();
    EXPECT_EQ(Seen::get().notices,
              (std::vector<std::string>{"gadgetry-3.0 <- qvt-5.0 Timeout 2", "gadgetry-3.0 <- qvt-5.0 Timeout 1"}));
    EXPECT_TRUE(queue.isEmpty());
}

// A handler of one type for one serial number (or any).
struct Handler : Relaytalk::MsgHandler {
    // The type is kept as a pointer, not copied, so it must outlive the handler; the tests pass
    // literals. The optional counter goes up when the handler is destroyed, which lets a test see
    // who deletes it.
    Handler(const char* type, uint32_t serial, std::atomic<int>* gone = nullptr)
        : mType(type), mSerial(serial), mGone(gone)
    {
    }
    ~Handler() override
    {
        if (mGone)
            ++*mGone;
    }
    int32_t handle(int32_t, Message&, SoString&) override { return 0; }
    void type(SoString& out) override { out = mType; }
    uint32_t serial() override { return mSerial; }
    const char* mType;
    uint32_t mSerial;
    std::atomic<int>* mGone;
};

// Follows handlers through registration, lookup, replacement and removal, including who owns them
// after each step.
TEST_F(QueueTest, HandlersByTypeAndSerialNumber)
{
    // An endpoint works without a context, and both its queues are named after it.
    PrivateData data(nullptr, "qvt-5.0");
    EXPECT_EQ(data.name(), "qvt-5.0");
    EXPECT_EQ(data.incoming().name(), "/messages/qvt-5.0/qvt-5.0/in");
    EXPECT_EQ(data.outgoing().name(), "/messages/qvt-5.0/qvt-5.0/out");
    auto* any1 = new Handler("Quillscript", Handler::kAnySerial);
    auto* bound = new Handler("Quillscript", 7);
    auto* any2 = new Handler("Quillscript", Handler::kAnySerial);
    auto* result = new Handler("Result", 7);
    // The fourth handler, any2, is held back for the replacement step. A null result means that
    // nothing was displaced.
    for (Handler* h : {any1, bound, result})
        EXPECT_EQ(data.addHandler(h), nullptr);
    EXPECT_EQ(data.addHandler(bound), nullptr); // the same object stays once
    EXPECT_EQ(data.handlerCount(), 3);
    struct Case {
        const char* type;
        uint32_t serial;
        Relaytalk::MsgHandler* expected;
    };
    // An exact serial number wins over a handler for any number, though any1 was registered first.
    // Number 8 falls back to any1, while Result has no such fallback and gives null.
    const Case cases[] = {
        {"Quillscript", 7, bound}, {"Quillscript", 8, any1}, {"Result", 7, result},
        {"Result", 8, nullptr},    {"", 7, result},          {"Error", 7, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(data.findHandler(c.type, c.serial), c.expected) << c.type << " " << c.serial;

    // The same type and serial number: the new one replaces the old.
    Relaytalk::MsgHandler* replaced = data.addHandler(any2);
    EXPECT_EQ(replaced, any1);
    // A displaced handler is handed back, and the caller has to delete it.
    delete replaced;
    EXPECT_EQ(data.findHandler("Quillscript", 8), any2);
    // Removal matches as lookup does: asking for 8 takes out the handler for any number and passes
    // it to the caller.
    EXPECT_EQ(data.removeHandler("Quillscript", 8), any2);
    delete any2;
    EXPECT_EQ(data.findHandler("Quillscript", 8), nullptr);

    // The handlers of a serial number go with its time-out detector.
    Message* detector = Make("qvt-5.0", "qvt-5.0", "Ignore", 7);
    detector->setResponseRequest("Timeout");
    detector->setTimeout(61);
    data.incoming().add(detector);
    // The value for any number is refused here, so bound and result are still registered for the
    // next call.
    EXPECT_FALSE(data.removeHandlersFor(Handler::kAnySerial));
    EXPECT_TRUE(data.removeHandlersFor(7));
    EXPECT_EQ(data.handlerCount(), 0);
    EXPECT_TRUE(data.incoming().isEmpty());
    EXPECT_FALSE(data.removeHandlersFor(7));
    std::atomic<int> gone{0};
    auto* last = new Handler("Quillscript", 3, &gone);
    data.addHandler(last);
    EXPECT_TRUE(data.deleteHandler(last));
    EXPECT_EQ(gone.load(), 1);
    // The object is already destroyed, so it has to be missed by its address alone.
    EXPECT_FALSE(data.deleteHandler(last));
}

TEST_F(QueueTest, StreamOfATakenNameTakesAnInstanceAndRegistersNothing)
{
    TestConnector::install({"gadgetry-3.0"});
    // The first endpoint must stay alive while the second is made, since its name has to be taken.
    // The instance number goes before the version: gadgetry_1-3.0.
    PrivateData first(nullptr, "gadgetry-3.0");
    PrivateData second(nullptr, "gadgetry-3.0");
    EXPECT_EQ(first.name(), "gadgetry-3.0");
    EXPECT_EQ(second.name(), "gadgetry_1-3.0");
    EXPECT_EQ(second.incoming().name(), "/messages/gadgetry_1-3.0/gadgetry_1-3.0/in");
    EXPECT_FALSE(second.registeredAsExtraInstance()); // the connector refuses every registration
    // A name set by hand is used as given, tag included, without a check for an instance number.
    second.setName("gadgetry-3.0#ping");
    EXPECT_EQ(second.name(), "gadgetry-3.0#ping");
    std::atomic<int> gone{0};
    {
        // Both handlers are left registered at the end of the block, so the count of 2 shows that
        // the endpoint destroys what it still holds.
        PrivateData owner(nullptr, "other-1.0");
        owner.addHandler(new Handler("Quillscript", 1, &gone));
        owner.addHandler(new Handler("Result", 1, &gone));
    }
    EXPECT_EQ(gone.load(), 2);
    // This fixture's TearDown does not remove the connector, so the test does it.
    ZjqObjects::RelaytalkConnector::destroyConnector();
}

TEST_F(QueueTest, ContextsContinueTheSerialNumbersAndMerge)
{
    auto* first = new RelaytalkContext("qvt-5.0");
    const uint32_t start = first->nextSerial(); // 1 in a fresh process
    // With the first call this makes five numbers, the last being start + 4.
    for (uint32_t expected = start + 1; expected <= start + 4; ++expected)
        EXPECT_EQ(first->nextSerial(), expected);
    auto* second = new RelaytalkContext("qvt-5.0");
    EXPECT_EQ(second->nextSerial(), start + 4); // from the last number handed out
    // Ten more numbers take the second context to start + 14, well ahead of the first one.
    for (int i = 0; i < 10; ++i)
        second->nextSerial();
    // Endpoints, found by name; the main endpoint's name without its tag.
    auto* a = new Relaytalk(new PrivateData(first, "qvt-5.0#main"));
    auto* b = new Relaytalk(new PrivateData(second, "gadgetry-3.0"));
    first->addEndpoint(a);
    first->setMainEndpoint(a);
    second->addEndpoint(b);
    // Adding the same endpoint twice keeps one entry, which matters because the context destroys
    // its endpoints.
    first->addEndpoint(a);
    EXPECT_EQ(first->endpointCount(), 1);
    EXPECT_EQ(first->findEndpoint("qvt-5.0#main"), a);
    EXPECT_EQ(first->endpointAt(1), nullptr);
    EXPECT_EQ(first->specifier(), "qvt-5.0");
    EXPECT_EQ(second->specifier(), "qvt-5.0"); // no main endpoint: the specifier it was made for

    RelaytalkContext::setMainContext(first);
    EXPECT_TRUE(RelaytalkData::mainContextPresent());
    // The new main context takes the old one's endpoints and its higher number.
    RelaytalkContext::setMainContext(second);
    EXPECT_EQ(RelaytalkContext::mainContext(), second);
    EXPECT_EQ(second->endpointCount(), 2);
    EXPECT_TRUE(second->hasEndpoint(a));
    // The main endpoint comes along too, as the second context had none, and the endpoint's link
    // to its context is moved with it.
    EXPECT_EQ(second->mainEndpoint(), a);
    EXPECT_EQ(a->privateData()->context(), second);
    // The second context had reached start + 14 and the first only start + 4, so counting goes on
    // from the higher.
    EXPECT_EQ(second->nextSerial(), start + 15);
    // Removal gives the endpoint back to the caller. It is deleted below, before the context
    // destroys the endpoints it still has.
    EXPECT_TRUE(second->removeEndpoint(b));
    EXPECT_EQ(second->findEndpoint("gadgetry-3.0"), nullptr);
    delete b;
    RelaytalkContext::setMainContext(nullptr); // destroys it with its endpoints
    EXPECT_FALSE(RelaytalkData::mainContextPresent());
    EXPECT_EQ(RelaytalkContext::mainContext(), nullptr);

    // Merged into a context whose next number is higher, the higher wins.
    auto* low = new RelaytalkContext("qvt-5.0");
    auto* high = new RelaytalkContext("qvt-5.0");
    const uint32_t from = low->nextSerial();
    for (int i = 0; i < 20; ++i)
        high->nextSerial();
    // Both contexts began at the same number: high has handed out up to from + 19, low only from.
    // The merge keeps high's place, and the opposite merge then lifts low to from + 21.
    high->merge(*low);
    EXPECT_EQ(high->nextSerial(), from + 20);
    low->merge(*high);
    EXPECT_EQ(low->nextSerial(), from + 21);
    // Unlike a replaced main context, a context merged by hand still belongs to the caller.
    delete low;
    delete high;
}

// Two queues whose expired messages' notices go to each other, expired from
// two threads: each sends its notices after leaving its lock, so neither
// waits for the other.
MessageQueue* gA = nullptr;
MessageQueue* gB = nullptr;
// Runs while one queue expires and enters the other through add. The notice is only lent, so the
// receiving queue gets a copy to own.
bool deliverLocally(Message& notice)
{
    MessageQueue* to = notice.target() == "a-1.0" ? gA : gB;
    return to->add(new Message(notice));
}

TEST_F(QueueTest, QueuesTimingOutTowardsEachOtherFromTwoThreadsFinish)
{
    MessageQueue a("/messages/a-1.0/a-1.0/in"), b("/messages/b-1.0/b-1.0/in");
    gA = &a;
    gB = &b;
    MessageQueue::setNoticeSender(&deliverLocally);
    // Seen's vectors have no lock, and two threads would append to them at once.
    MessageQueue::setEventSink(nullptr);
    constexpr int kRounds = 1000;
    // Each round adds a message that is already 99 seconds overdue and expires it. For queue a the
    // sender is b-1.0, so the notice lands in b, and the other way round.
    const auto expireInto = [](MessageQueue* queue, const char* from, const char* to) {
        for (int round = 0; round < kRounds; ++round) {
            Message* m = Make(from, to, "Quillscript", uint32_t(round + 1));
            m->setResponseRequest("Timeout");
            m->setVersion("2.0");
            m->setTimestamp(RelaytalkUtils::nowSeconds() - 100);
            m->setTimeout(1);
            queue->add(m);
            queue->expire();
            // The pick may find nothing, and deleting null does nothing.
            delete queue->pick(); // a notice that came in
        }
    };
    // The work runs apart from the test thread so that the test thread can watch it. It uses one
    // more thread itself and joins it before the local queues can go.
    auto work = std::async(std::launch::async, [&] {
        std::thread other(expireInto, &b, "a-1.0", "b-1.0");
        expireInto(&a, "b-1.0", "a-1.0");
        other.join();
    });
    // A watchdog, not a time limit: a deadlock would never end.
    if (work.wait_for(std::chrono::minutes(5)) != std::future_status::ready) {
        ADD_FAILURE() << "the two queues wait for each other";
        // Returning is no way out: the future's destructor would wait for the blocked work, so the
        // process ends at once.
        std::_Exit(1);
    }
    // Both threads have finished after this, so the hook and the globals can be cleared.
    work.get();
    // The sender goes before the pointers, so that nothing sent while the queues are destroyed
    // follows a null pointer.
    MessageQueue::setNoticeSender(nullptr);
    gA = gB = nullptr;
}

} // namespace
} // namespace RelaytalkTest
