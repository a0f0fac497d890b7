// Variant trees, their JSON text, and calls over a real loopback session.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "qelmarshal/Marshal.h"

namespace {

using namespace qelmarshal;
using zereviz::UTF16String;
using zereviz::threads::CreateAsyncThreadedExecutor;

template <class T>
Variant V(T v)
{
    return Variant(new boost::any(std::move(v)));
}

template <class F>
bool Eventually(F done)
{
    for (int i = 0; i < 20000; ++i) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

// Tree operations: replace on a present key, empty pointers for absent
// members and for variants that hold no object.
TEST(MarshalTree, MembersAddedReplacedAndLookedUp)
{
    Variant obj = MakeObject();
    AddToObject(obj, "a", V(int64_t(1)));
    AddToObject(obj, "a", V(UTF16String(u"two")));
    const Object& map = boost::any_cast<const Object&>(*obj);
    EXPECT_EQ(map.size(), 1u);
    EXPECT_EQ(boost::any_cast<UTF16String>(*GetVariantInObject(map, "a")), u"two");
    EXPECT_TRUE(ObjectHasProperty(map, "a"));
    EXPECT_FALSE(ObjectHasProperty(map, "b"));
    EXPECT_FALSE(GetVariantInObject(map, "b"));
    EXPECT_TRUE(GetVariantInObject(obj, "a"));
    EXPECT_FALSE(GetVariantInObject(V(true), "a"));
    EXPECT_FALSE(GetVariantInObject(Variant(), "a"));
    Variant arr = MakeArray();
    AppendToArray(arr, V(1.5));
    AppendToArray(arr, V(false));
    EXPECT_EQ(boost::any_cast<const Array&>(*arr).size(), 2u);
    Variant call = BuildCall("Echo", arr);
    EXPECT_EQ(boost::any_cast<UTF16String>(*GetVariantInObject(call, "method")), u"Echo");
}

// Each kind keeps its kind through the wire text; integers read back signed
// only when negative; reals always as reals.
TEST(MarshalWire, KindsSurviveTheText)
{
    struct Case {
        Variant in;
        std::string text;
        const std::type_info& kind;
    };
    const Case cases[] = {
        {V(2.0), "2.0", typeid(double)},
        {V(-0.5), "-0.5", typeid(double)},
        {V(int64_t(-1)), "-1", typeid(int64_t)},
        {V(int64_t(5)), "5", typeid(uint64_t)},
        {V(uint64_t(18446744073709551615ull)), "18446744073709551615", typeid(uint64_t)},
        {V(true), "true", typeid(bool)},
        {V(UTF16String(u"a\"b\\c\u00e9\U0001F600")), "\"a\\\"b\\\\c\u00e9\U0001F600\"", typeid(UTF16String)},
        {MakeArray(), "[]", typeid(Array)},
        {MakeObject(), "{}", typeid(Object)},
    };
    for (const Case& c : cases) {
        std::string text;
        ASSERT_TRUE(ToJson(c.in, text)) << c.text;
        EXPECT_EQ(text, c.text);
        Variant back;
        ASSERT_TRUE(FromJson(text, back)) << c.text;
        EXPECT_EQ(back->type(), c.kind) << c.text;
    }
    std::string text;
    EXPECT_FALSE(ToJson(V(UTF16String(u"x\xD800y")), text)); // lone high surrogate
    EXPECT_FALSE(ToJson(V(UTF16String(u"\xDC00")), text));   // lone low surrogate
    EXPECT_FALSE(ToJson(V(int32_t(3)), text));               // not one of the seven kinds
    Variant back;
    EXPECT_FALSE(FromJson("{\"a\":", back));
    EXPECT_FALSE(FromJson("\"\xff\"", back));
    EXPECT_FALSE(FromJson(std::string(1000, '['), back));
}

class MarshalSession : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qelmarshal-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir = pattern;
        ::setenv("QVT_RUNTIME_DIR", (dir + "/run").c_str(), 1);
        serverTransport = qeltransport::SocketTransport::Create(CreateAsyncThreadedExecutor(u"server", 1, 0));
        server.BindMethod("Echo", [](const Variant& p, const Responder& r) { r.Reply(p); });
        server.BindMethod("Fail", [](const Variant&, const Responder& r) { r.Error(7, u"no"); });
        server.BindMethod("Hold", [this](const Variant&, const Responder& r) {
            std::lock_guard g(mutex);
            held = r;
        });
        server.BindNotification("Note", [this](const Variant&) { ++notes; });
        server.SetCallObserver([this](const std::string& m, const Variant&) {
            std::lock_guard g(mutex);
            seen.push_back(m);
        });
        port = serverTransport->ServerStart([this](const qeltransport::SessionPtr& s) {
            server.Serve(s);
            std::lock_guard g(mutex);
            serverSessions.push_back(s);
        });
        ASSERT_NE(port, 0);
        executor = CreateAsyncThreadedExecutor(u"client", 1, 0);
        std::promise<zereviz::threads::ThreadID> id;
        executor->CallAsync([&] { id.set_value(zereviz::threads::GetCurrentThreadID()); });
        executorThread = id.get_future().get();
        clientTransport = qeltransport::SocketTransport::Create(executor);
        session = clientTransport->ClientStart("127.0.0.1", port);
        ASSERT_TRUE(session);
        // The server keeps its side from its own thread, after the client
        // has its session: a test that ended before that would destroy the
        // list while the server thread adds to it.
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard g(mutex);
            return serverSessions.size() == 1;
        }));
    }
    void TearDown() override
    {
        ::unsetenv("QVT_RUNTIME_DIR");
        std::filesystem::remove_all(dir);
    }

    struct Outcome {
        std::promise<std::pair<bool, Variant>> done;
        bool onExecutor = false;
    };
    // Sends and waits for whichever handler runs.
    std::pair<bool, Variant> Call(RPCClient& client, const char* method, const Variant& params)
    {
        auto outcome = std::make_shared<Outcome>();
        auto future = outcome->done.get_future();
        client.SendRequest(
            BuildCall(method, params),
            [this, outcome](const Variant& v) {
                outcome->onExecutor = zereviz::threads::GetCurrentThreadID() == executorThread;
                outcome->done.set_value({true, v});
            },
            [this, outcome](int32_t code, const UTF16String&) {
                outcome->onExecutor = zereviz::threads::GetCurrentThreadID() == executorThread;
                outcome->done.set_value({false, V(int64_t(code))});
            });
        auto result = future.get();
        EXPECT_TRUE(outcome->onExecutor) << method;
        return result;
    }

    std::string dir;
    qeltransport::SocketTransportPtr serverTransport, clientTransport;
    zereviz::threads::AsyncExecutorPtr executor;
    zereviz::threads::ThreadID executorThread = 0;
    RPCServer server;
    uint16_t port = 0;
    qeltransport::SessionPtr session;
    std::mutex mutex;
    std::vector<std::string> seen;
    std::vector<qeltransport::SessionPtr> serverSessions;
    Responder held;
    std::atomic<int> notes{0};
};

// Exactly one handler per request, on the executor: the reply, or the error
// for an error answer, an unknown method, and a text UTF-8 cannot carry (not sent).
TEST_F(MarshalSession, EachRequestGetsOneHandlerOnTheExecutor)
{
    RPCClient client(session);
    Variant params = MakeArray();
    AppendToArray(params, V(UTF16String(u"x")));
    AppendToArray(params, V(int64_t(-3)));
    auto echo = Call(client, "Echo", params);
    ASSERT_TRUE(echo.first);
    const Array& back = boost::any_cast<const Array&>(*echo.second);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(boost::any_cast<int64_t>(*back[1]), -3);

    auto fail = Call(client, "Fail", MakeArray());
    EXPECT_FALSE(fail.first);
    EXPECT_EQ(boost::any_cast<int64_t>(*fail.second), 7);
    EXPECT_FALSE(Call(client, "Nobody", MakeArray()).first);

    Variant bad = MakeArray();
    AppendToArray(bad, V(UTF16String(u"\xD801")));
    auto unsent = Call(client, "Echo", bad);
    EXPECT_FALSE(unsent.first);
    EXPECT_EQ(boost::any_cast<int64_t>(*unsent.second), kErrorNotEncodable);

    EXPECT_TRUE(client.SendNotification(BuildCall("Note", MakeArray())));
    EXPECT_TRUE(Eventually([&] { return notes.load() == 1; }));
    std::lock_guard g(mutex);
    EXPECT_EQ(seen, (std::vector<std::string>{"Echo", "Fail", "Nobody", "Note"}));
}

// Requests outstanding when the session closes, or when the client goes,
// get their error handlers; a request on a closed session too.
TEST_F(MarshalSession, OutstandingRequestsFailWhenTheSessionCloses)
{
    RPCClient client(session);
    auto first = std::async(std::launch::async, [&] { return Call(client, "Hold", MakeArray()); });
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard g(mutex);
        return bool(held.GetSession());
    }));
    held.CloseSession();
    auto result = first.get();
    EXPECT_FALSE(result.first);
    EXPECT_EQ(boost::any_cast<int64_t>(*result.second), kErrorSessionClosed);
    EXPECT_TRUE(Eventually([&] { return session->IsClosed(); }));
    EXPECT_FALSE(Call(client, "Echo", MakeArray()).first);

    auto other = clientTransport->ClientStart("127.0.0.1", port);
    ASSERT_TRUE(other);
    auto outcome = std::make_shared<std::promise<bool>>();
    {
        std::lock_guard g(mutex);
        held = Responder();
    }
    {
        RPCClient shortLived(other);
        shortLived.SendRequest(
            BuildCall("Hold", MakeArray()), [outcome](const Variant&) { outcome->set_value(true); },
            [outcome](int32_t, const UTF16String&) { outcome->set_value(false); });
        ASSERT_TRUE(Eventually([&] {
            std::lock_guard g(mutex);
            return bool(held.GetSession());
        }));
    }
    EXPECT_FALSE(outcome->get_future().get());
    // The late answer finds nobody waiting.
    std::lock_guard g(mutex);
    held.Reply(MakeObject());
}

// A closed session whose transport is gone (and whose I/O has ended) still
// runs the error handler of a request sent on it.
TEST_F(MarshalSession, RequestAfterTheTransportEndedStillFails)
{
    RPCClient client(session);
    const size_t running = qeltransport::testing::RunningTransportCount();
    session->shutdown();
    clientTransport.reset();
    ASSERT_TRUE(Eventually([&] { return qeltransport::testing::RunningTransportCount() == running - 1; }));
    auto outcome = std::make_shared<std::promise<bool>>();
    client.SendRequest(
        BuildCall("Echo", MakeArray()), [outcome](const Variant&) { outcome->set_value(true); },
        [outcome](int32_t, const UTF16String&) { outcome->set_value(false); });
    auto future = outcome->get_future();
    // A watchdog, not a time limit: the handler runs at once or never.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    EXPECT_FALSE(future.get());
}

// A message that is not JSON ends the session, failing what is outstanding.
TEST_F(MarshalSession, MalformedMessageClosesTheSession)
{
    RPCClient client(session);
    server.BindMethod("Garbage", [](const Variant&, const Responder& r) { r.GetSession()->Send("{not json"); });
    auto result = Call(client, "Garbage", MakeArray());
    EXPECT_FALSE(result.first);
    EXPECT_TRUE(Eventually([&] { return session->IsClosed(); }));
}

} // namespace
