// The endpoint (sending with its failures and answers, the response request
// on the wire, a request answered across two contexts, the outgoing queue's
// 600-second rule), the messaging thread (its table, pump timing and the
// requests it answers), launching by specifier, the set-up and diagnostics.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "RelaytalkTestSupport.h"
#include "TestConnector.h"
#include "Win32/Clock.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Diagnostics.h"
#include "transcodecore/relaytalk/Identity.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Specifier.h"
#include "transcodecore/relaytalk/Stream.h"
#include "transcodecore/relaytalk/Thread.h"

namespace RelaytalkTest {
namespace {

using ZjqObjects::Relaytalk;
using ZjqObjects::RelaytalkContext;
using ZjqObjects::RelaytalkThread;
using ZjqObjects::SoString;
using Message = Relaytalk::Message;

// Waits for a condition that another thread or process brings about; the
// bound only keeps a broken build from hanging.
template <typename Condition>
bool Eventually(Condition condition)
{
    for (int i = 0; i < 2000; ++i) {
        if (condition())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return condition();
}

// Records what it handles; answers `code` with `text`.
struct Recorder : Relaytalk::MsgHandler {
    explicit Recorder(std::vector<std::string>* seen, int32_t code = 0, const char* text = "ok",
                      uint32_t bound = kAnySerial, const char* kind = "Quillscript")
        : seen(seen), code(code), text(text), bound(bound), kind(kind)
    {
    }
    void type(SoString& out) override { out = kind.c_str(); }
    int32_t handle(int32_t state, Message& message, SoString& resultText) override
    {
        seen->push_back(std::to_string(state) + " " + message.type().text() + " " + message.body().text());
        resultText = text.c_str();
        return code;
    }
    uint32_t serial() override { return bound; }
    std::vector<std::string>* seen;
    int32_t code;
    std::string text;
    uint32_t bound;
    std::string kind;
};

// A connector that records the parameters it launches with.
struct LaunchConnector : TestConnector {
    std::vector<std::string> launched;
    bool startsPrograms = false;
    bool launch(const Specifier& specifier, const char* parameters, bool show,
                ZjqObjects::RelaytalkContext* context) override
    {
        launched.push_back(std::string(specifier.text()) + "|" + parameters);
        return !startsPrograms || TestConnector::launch(specifier, parameters, show, context);
    }
};

class EndpointTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ::setenv("QVT_RUNTIME_DIR", (home + "/run").c_str(), 1);
        ZjqObjects::closeProcessStream();
        connector = new LaunchConnector;
        for (const char* s : {"qvt-5.0", "gadgetry-3.0", "pagewell-8.0"}) {
            ZjqObjects::KQConnectorAppInfo r;
            r.specifier = s;
            r.path = "/bin/true";
            connector->records.push_back(r);
        }
        ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
        ZjqObjects::RelaytalkConnector::setConnector(connector);
    }
    void TearDown() override
    {
        Relaytalk::shutdown();
        ZjqObjects::RelaytalkContext::setMainContext(nullptr);
        ZjqObjects::RelaytalkConnector::destroyConnector();
        ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
        ZjqObjects::closeProcessStream();
        RelaytalkUtils::resetSetup();
        // The next test's key store holds another user ID.
        RelaytalkUtils::releaseIdentity();
        ::unsetenv("QVT_RUNTIME_DIR");
        HomeFixture::TearDown();
    }
    // The main endpoint "qvt-5.0", which starts the library.
    Relaytalk* Main(Relaytalk::MsgHandler* handler = nullptr)
    {
        auto* main = new Relaytalk("qvt-5.0", handler, true);
        EXPECT_EQ(main->name(), "qvt-5.0");
        EXPECT_EQ(Relaytalk::mainEndpoint(), main);
        return main;
    }
    // Every message waiting in the endpoint's incoming queue, in order.
    static std::vector<std::unique_ptr<Message>> Incoming(Relaytalk& endpoint)
    {
        std::vector<std::unique_ptr<Message>> out;
        while (Message* m = endpoint.privateData()->incoming().pick())
            out.emplace_back(m);
        return out;
    }
    // The message a raw stream received, or none.
    static std::unique_ptr<Message> Read(ZjqObjects::InterAppStream& stream)
    {
        if (!Eventually([&] { return stream.hasPending(); }) || !stream.readOne())
            return nullptr;
        auto m = std::make_unique<Message>();
        Message::fromText(*m, stream.takeText());
        return m;
    }
    LaunchConnector* connector = nullptr;
};

TEST_F(EndpointTest, SendFailuresAnswerTheSenderWithAnError)
{
    Relaytalk* main = Main();
    struct Case {
        std::string target;
        bool launch;
        const char* body;
    };
    const Case cases[] = {
        {"nosuchapp-1.0", true, "ERROR: TARGET COULD NOT BE LAUNCHED"},
        {std::string(256, 'a'), true, "ERROR: INVALID SPECIFIER"},
        {"gadgetry-3.0", false, "ERROR: LAUNCHING IS SUPPRESSED"},
    };
    for (const Case& c : cases) {
        Message m;
        m.setTarget(c.target.c_str());
        m.setBody("app.run();");
        m.setResponseRequest("Error");
        m.setSerialNumber(77);
        EXPECT_FALSE(main->send(m, c.launch, 0)) << c.body;
        auto in = Incoming(*main);
        ASSERT_EQ(in.size(), 1u) << c.body;
        EXPECT_EQ(in[0]->type(), "Error") << c.body;
        EXPECT_EQ(in[0]->body(), c.body);
        EXPECT_EQ(in[0]->header("Error-Code"), "59") << c.body;
        EXPECT_EQ(in[0]->error(), 77u) << c.body;
        EXPECT_EQ(in[0]->target(), "qvt-5.0") << c.body;
    }
    // An empty script message is not sent and answers nothing.
    Message empty;
    empty.setTarget("gadgetry-3.0");
    empty.setResponseRequest("Error");
    EXPECT_FALSE(main->send(empty, true, 0));
    EXPECT_TRUE(Incoming(*main).empty());
    // Without "Error" in the response request nobody is told.
    Message quiet;
    quiet.setTarget("gadgetry-3.0");
    quiet.setBody("x");
    EXPECT_FALSE(main->send(quiet, false, 0));
    EXPECT_TRUE(Incoming(*main).empty());
}

TEST_F(EndpointTest, ResponseRequestOnTheWire)
{
    Relaytalk* main = Main();
    std::vector<std::string> seen;
    main->addHandler(new Recorder(&seen, 0, "", 41));
    std::unique_ptr<ZjqObjects::InterAppStream> target(ZjqObjects::openStream("gadgetry-3.0"));
    ASSERT_TRUE(target && target->isOpen());
    struct Case {
        const char* request;
        uint32_t serial;
        const char* wire;
    };
    const Case cases[] = {
        {"Result", 40, "Result Processed"},
        {"", 40, ""},           // no handler waits for 40
        {"", 41, " Processed"}, // one does for 41
        {"Result Processed", 40, "Result Processed"},
        {"Timeout", 42, "Timeout Processed"},
    };
    for (const Case& c : cases) {
        Message m;
        m.setTarget("gadgetry-3.0");
        m.setBody("app.run();");
        m.setResponseRequest(c.request);
        m.setSerialNumber(c.serial);
        ASSERT_TRUE(main->send(m, false, 0)) << c.request;
        auto received = Read(*target);
        ASSERT_TRUE(received) << c.request;
        EXPECT_EQ(received->responseRequest(), c.wire) << "'" << c.request << "' " << c.serial;
        EXPECT_EQ(received->sender(), "qvt-5.0");
        EXPECT_EQ(received->serialNumber(), c.serial);
    }
    // Only the message that asked for "Timeout" left a detector of its own.
    EXPECT_EQ(main->privateData()->incoming().count(), 1);
    EXPECT_TRUE(Incoming(*main).empty()); // a detector is never picked
}

TEST_F(EndpointTest, ARequestIsAcknowledgedAnsweredAndProcessedAcrossContexts)
{
    std::vector<std::string> mainSeen, peerSeen;
    Relaytalk* main = Main(new Recorder(&mainSeen));
    // The peer lives in a context of its own, so messages cross the mailslots.
    auto* peerContext = new RelaytalkContext("gadgetry-3.0");
    auto* peer = new Relaytalk("gadgetry-3.0", new Recorder(&peerSeen, 0, "ok"), false, peerContext);
    ASSERT_EQ(peer->name(), "gadgetry-3.0");
    ASSERT_EQ(peer->context(), peerContext);

    Message m;
    m.setTarget("gadgetry-3.0");
    m.setBody("app.run();");
    m.setResponseRequest("Received Result");
    ASSERT_TRUE(main->send(m, false, 0));
    const uint32_t serial = m.serialNumber();
    EXPECT_NE(serial, 0u);
    ASSERT_TRUE(Eventually([&] {
        Relaytalk::pump(Relaytalk::kIncoming | Relaytalk::kOutgoing, peerContext);
        return !peerSeen.empty();
    }));
    EXPECT_EQ(peerSeen, std::vector<std::string>{"1 Quillscript app.run();"});
    ASSERT_TRUE(Eventually([&] {
        Relaytalk::pump(Relaytalk::kIncoming | Relaytalk::kOutgoing);
        return mainSeen.size() >= 3;
    }));
    // Received at once, then the result with the handler's text, then Processed.
    ASSERT_EQ(mainSeen.size(), 3u);
    EXPECT_EQ(mainSeen[0].substr(0, 2), "2 ") << mainSeen[0];
    EXPECT_EQ(mainSeen[1], "3 Quillscript ok");
    EXPECT_NE(mainSeen[2].find("Processed"), std::string::npos) << mainSeen[2];
    delete peerContext;
}

TEST_F(EndpointTest, AHandlerThatThrowsOrFailsAnswersWithAnError)
{
    struct Thrower : Relaytalk::MsgHandler {
        int32_t handle(int32_t, Message&, SoString&) override { throw 1; }
    };
    Relaytalk* main = Main();
    struct Case {
        Relaytalk::MsgHandler* handler;
        const char* body;
        const char* code;
    };
    std::vector<std::string> seen;
    const Case cases[] = {{new Thrower, "Exception", "-29"},
                          {new Recorder(&seen, 7, "no such file"), "no such file", "7"}};
    for (const Case& c : cases) {
        // The context owns the endpoint made in it and ends it with itself.
        auto other = std::make_unique<RelaytalkContext>("gadgetry-3.0");
        new Relaytalk("gadgetry-3.0", c.handler, false, other.get());
        Message m;
        m.setTarget("gadgetry-3.0");
        m.setBody("app.run();");
        m.setResponseRequest("Error");
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDeleteLeaks): the context owns the endpoint.
        ASSERT_TRUE(main->send(m, false, 0));
        ASSERT_TRUE(Eventually([&] { return Relaytalk::pump(Relaytalk::kIncoming, other.get()); })) << c.body;
        std::unique_ptr<Message> error;
        ASSERT_TRUE(Eventually([&] {
            main->processIncoming(Relaytalk::kAny, false);
            for (auto& in : Incoming(*main))
                if (in->type() == "Error")
                    error = std::move(in);
            return error != nullptr;
        })) << c.body;
        EXPECT_EQ(error->body(), c.body);
        EXPECT_EQ(error->header("Error-Code"), c.code);
        EXPECT_EQ(error->serialNumber(), m.serialNumber());
    }
}

TEST_F(EndpointTest, AQueuedMessageIsRetriedAndExpiresAfterSixHundredSeconds)
{
    // A main context without messaging thread, so only this test's passes
    // run over the outgoing queue.
    RelaytalkContext::setMainContext(new RelaytalkContext("qvt-5.0"));
    auto* main = new Relaytalk("qvt-5.0", nullptr, true);
    ASSERT_EQ(Relaytalk::mainEndpoint(), main);
    const int64_t start = 1'800'000'000'000;
    Win32::FreezeClockForTesting(start);
    Message m;
    m.setTarget("gadgetry-3.0");
    m.setBody("app.run();");
    m.setTimeout(600);
    m.setResponseRequest("Timeout");
    m.setHeader("TIMEOUT_DETECTOR", "TARGET"); // no detector of our own
    // The target is launched (a program that never listens) and the message queued.
    EXPECT_FALSE(main->send(m, true, 0));
    ASSERT_EQ(connector->launched.size(), 1u);
    ASSERT_TRUE(main->hasOutgoing());
    main->sendQueued();
    ASSERT_TRUE(main->hasOutgoing());
    std::unique_ptr<Message> queued(main->privateData()->outgoing().findByTarget("gadgetry-3.0"));
    ASSERT_TRUE(queued);
    EXPECT_EQ(std::string(queued->header("QUEUESTAMP").text()), std::to_string(start / 1000));

    Win32::FreezeClockForTesting(start + 599'000);
    main->sendQueued();
    queued.reset(main->privateData()->outgoing().findByTarget("gadgetry-3.0"));
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->timeout(), 600);
    EXPECT_EQ(queued->timestamp(), start / 1000 + 599);

    Win32::FreezeClockForTesting(start + 600'000);
    main->sendQueued();
    queued.reset(main->privateData()->outgoing().findByTarget("gadgetry-3.0"));
    ASSERT_TRUE(queued);
    EXPECT_EQ(queued->timeout(), 599);
    EXPECT_EQ(queued->timestamp(), start / 1000);
    EXPECT_TRUE(Incoming(*main).empty());

    // The next pass removes it and tells the sender.
    Win32::FreezeClockForTesting(start + 601'000);
    main->sendQueued();
    EXPECT_FALSE(main->hasOutgoing());
    auto in = Incoming(*main);
    ASSERT_EQ(in.size(), 1u);
    EXPECT_EQ(in[0]->type(), "Timeout");
    EXPECT_EQ(in[0]->target(), "qvt-5.0");
}

TEST_F(EndpointTest, TheLastEndpointOfTheConstructorsContextEndsIt)
{
    Relaytalk* main = Main();
    RelaytalkContext* context = Relaytalk::mainContext();
    ASSERT_TRUE(context);
    ASSERT_TRUE(context->thread());
    EXPECT_EQ(RelaytalkContext::startedByConstructor(), context);
    auto* second = new Relaytalk("qvt-5.0#view", nullptr, false);
    EXPECT_EQ(second->context(), context);
    EXPECT_EQ(context->endpointCount(), 2);
    delete main;
    EXPECT_EQ(Relaytalk::mainContext(), context);
    delete second;
    EXPECT_EQ(RelaytalkContext::mainContext(), nullptr);
    EXPECT_FALSE(Relaytalk::shutdown());
}

TEST_F(EndpointTest, IdleChecksDroppingAndRenaming)
{
    Relaytalk* main = Main();
    RelaytalkThread* thread = ZjqObjects::thread();
    thread->setValue("STATUS", "PUMPING");
    EXPECT_FALSE(main->hasIncoming());
    EXPECT_FALSE(main->checkIdle());
    EXPECT_EQ(thread->value("STATUS"), "IDLE");
    Message m;
    m.setTarget("qvt-5.0");
    m.setBody("app.run();");
    m.setSerialNumber(61);
    ASSERT_TRUE(main->send(m, false, 0));
    EXPECT_TRUE(main->checkIdle());
    main->dropIncoming(61);
    EXPECT_FALSE(main->hasIncoming());

    main->setName("qvt-5.0#second");
    EXPECT_EQ(main->name(), "qvt-5.0#second");
    EXPECT_EQ(Relaytalk::findEndpoint("qvt-5.0#second"), main);
    EXPECT_EQ(main->privateData()->incoming().name(), "/messages/qvt-5.0/qvt-5.0#second/in");
}

// The test peer is installed as "gadgetry-3.0": the first message starts
// it, waits until it runs and for its result; the next goes straight to it.
TEST_F(EndpointTest, TwoProcessesFindStartAndMessageEachOther)
{
    connector->records[1].path = QVT_RELAYTALK_PEER;
    connector->startsPrograms = true;
    const std::string record = home + "/shown.txt";
    ::setenv("RELAYTALKPEER_RECORD", record.c_str(), 1);
    ::setenv("RELAYTALKPEER_COUNT", "2", 1);
    std::vector<std::string> results;
    Relaytalk* main = Main(new Recorder(&results));
    main->addHandler(new Recorder(&results, 0, "", 500, "Result"));
    ASSERT_FALSE(Relaytalk::isRunning("gadgetry-3.0"));

    Message first;
    first.setTarget("gadgetry-3.0");
    first.setBody("app.emulate('/out/a.mp4');");
    first.setResponseRequest("Result");
    first.setSerialNumber(500);
    EXPECT_TRUE(main->send(first, true, 60));
    ::unsetenv("RELAYTALKPEER_RECORD");
    ::unsetenv("RELAYTALKPEER_COUNT");
    ASSERT_EQ(connector->launched, std::vector<std::string>{"gadgetry-3.0|-specifier gadgetry-3.0 -nostartupscreen"});
    ASSERT_FALSE(results.empty());
    EXPECT_EQ(results[0], "3 Quillscript shown:app.emulate('/out/a.mp4');");
    EXPECT_FALSE(main->findHandler("Result", 500)); // served and gone

    EXPECT_TRUE(Relaytalk::isRunning("gadgetry-3.0"));
    const std::string status = Relaytalk::status("gadgetry-3.0").text();
    EXPECT_TRUE(status == "IDLE" || status == "PUMPING") << status;
    // Its set-up read the launch parameters from its command line.
    EXPECT_EQ(Relaytalk::syncRequest("gadgetry-3.0", "LAUNCHPARAMS", 5, nullptr),
              "-specifier gadgetry-3.0 -nostartupscreen");
    const std::string timing = Relaytalk::syncRequest("gadgetry-3.0", "SETUPTIME", 5, nullptr).text();
    EXPECT_EQ(timing.rfind("thread=", 0), 0u) << timing;
    // The connector's lines take the running peer's own context lines.
    SoString lines;
    connector->dump(lines, "/qvt-5.0");
    const std::string text = lines.text();
    for (const char* expected : {"/qvt-5.0/targets/running/gadgetry-3.0;1;gadgetry-3.0;",
                                 "/qvt-5.0/targets/running/gadgetry-3.0/context/version;0;Version;2.0;\n",
                                 "/qvt-5.0/targets/running/gadgetry-3.0/thread;1;Thread;gadgetry-3.0#thread;\n",
                                 "/qvt-5.0/targets/running;1;Running;2;\n"})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    EXPECT_EQ(text.find("/qvt-5.0/targets/running/gadgetry-3.0/context/name;"), std::string::npos) << text;
    Message second;
    second.setTarget("gadgetry-3.0");
    second.setBody("app.emulate('/out/b.mp4');");
    EXPECT_TRUE(main->send(second, false, 0));
    auto read = [&] {
        std::ifstream in(record);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    };
    ASSERT_TRUE(Eventually([&] { return read().size() > 27; })) << read();
    EXPECT_EQ(read(), "app.emulate('/out/a.mp4');\napp.emulate('/out/b.mp4');\n");
    // Its second message handled, the peer ends and stops listening.
    EXPECT_TRUE(Eventually([] { return !Relaytalk::isRunning("gadgetry-3.0"); }));
}

// The engine's module may stop and start again in one process.
TEST_F(EndpointTest, TheLibraryStartsAgainAfterShutdown)
{
    Main();
    ASSERT_TRUE(Relaytalk::shutdown());
    EXPECT_FALSE(RelaytalkContext::mainContext());
    ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
    Main();
    RelaytalkContext* again = RelaytalkContext::mainContext();
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->thread());
    EXPECT_EQ(RelaytalkContext::startedByConstructor(), again);
}

// ---- the messaging thread ------------------------------------------------------------

TEST(MessagingThreadTable, ValuesHandlersAndExpiry)
{
    const int64_t t = 1'800'000'000'000;
    Win32::FreezeClockForTesting(t);
    RelaytalkThread thread(nullptr, "qvt-5.0");
    EXPECT_EQ(thread.value("STATUS"), "IDLE");
    EXPECT_EQ(thread.value("ECHO_REQUEST"), "ECHO_RESPONSE");
    for (const char* key : {"MAIN", "LAUNCHED", "DIAGNOSTICS", "INFO"}) {
        EXPECT_EQ(thread.value(key), key);
        EXPECT_TRUE(thread.handlerFor(key)) << key;
    }
    EXPECT_FALSE(thread.setValue("", "x"));
    EXPECT_TRUE(thread.setValue("missing", ""));
    EXPECT_TRUE(thread.value("missing").isEmpty());
    EXPECT_FALSE(thread.setExpiry("missing", 10));
    std::vector<std::string> idle;
    EXPECT_TRUE(thread.setHandler("Idle", new Recorder(&idle)));
    EXPECT_EQ(thread.value("Idle"), "Idle");

    // Pump timing: intervals of 1,000 ms, a 5 ms gap not counted, a long
    // gap leaving the average.
    struct Step {
        int64_t at;
        const char* value;
        double average;
    };
    const Step steps[] = {{0, "IDLE", 0}, {1000, "PUMPING", 1000}, {2000, "PUMPING", 1000}, {2005, "PUMPING", 1000}};
    for (const Step& s : steps) {
        Win32::FreezeClockForTesting(t + s.at);
        thread.setValue("STATUS", s.value);
        EXPECT_EQ(thread.averagePumpInterval(), s.average) << s.at;
    }
    Win32::FreezeClockForTesting(t + 2005 + 9999);
    EXPECT_EQ(thread.value("STATUS"), "PUMPING");
    Win32::FreezeClockForTesting(t + 2005 + 10001);
    EXPECT_EQ(thread.value("STATUS"), "BUSY");
    EXPECT_FALSE(thread.isIdle());
    Win32::FreezeClockForTesting(t + 2005 + 20001);
    thread.setValue("STATUS", "PUMPING"); // 20 s: more than ten averages
    EXPECT_EQ(thread.averagePumpInterval(), 1000);

    thread.setValue("LAUNCHPARAMS:gadgetry-3.0", "-specifier gadgetry-3.0");
    EXPECT_TRUE(thread.setExpiry("LAUNCHPARAMS:gadgetry-3.0", 300));
    Win32::FreezeClockForTesting(t + 2005 + 20001 + 299'000);
    thread.pumpOnce();
    EXPECT_EQ(thread.value("LAUNCHPARAMS:gadgetry-3.0"), "-specifier gadgetry-3.0");
    Win32::FreezeClockForTesting(t + 2005 + 20001 + 300'000);
    thread.pumpOnce();
    EXPECT_TRUE(thread.value("LAUNCHPARAMS:gadgetry-3.0").isEmpty());
    EXPECT_TRUE(idle.empty()); // never idle while pumping
    thread.setValue("STATUS", "IDLE");
    thread.pumpOnce();
    EXPECT_EQ(idle, std::vector<std::string>{"7 Idle "});
    Win32::ResetClockForTesting();

    EXPECT_EQ(RelaytalkThread::threadAddress("gadgetry_2-3.0-en_us#view"), "gadgetry_2-3.0-en_us#thread");
    EXPECT_TRUE(RelaytalkThread::threadAddress("").isEmpty());
}

TEST_F(EndpointTest, TheThreadAnswersRequestsAtItsAddress)
{
    Main();
    RelaytalkThread* thread = ZjqObjects::thread();
    ASSERT_TRUE(thread);
    ASSERT_TRUE(Eventually([&] { return thread->streamName() == "qvt-5.0#thread"; }));
    struct Case {
        const char* command;
        int64_t timeout;
        const char* answer;
    };
    const Case cases[] = {
        {"STATUS", 5, "IDLE"},      {"ECHO_REQUEST", 5, "ECHO_RESPONSE"},
        {"", 5, "ECHO_RESPONSE"},   {"NOSUCHKEY", 5, "UNDEFINED"},
        {"MAIN", 5, "UNDEFINED"},   {"FWDLOGS=gadgetry-3.0", 5, "gadgetry-3.0"},
        {"OTHER=x", 1, "Timeout"},  // key and value: no answer
        {"FWDLOGS=", 1, "Timeout"}, // removes the forwarding, answers nothing
    };
    for (const Case& c : cases) {
        if (std::string(c.command) == "FWDLOGS=") {
            ASSERT_TRUE(Relaytalk::mainEndpoint()->findHandler("FWDLOGS", Relaytalk::kAny));
            EXPECT_EQ(thread->value("FWDLOGS"), "gadgetry-3.0");
        }
        EXPECT_EQ(Relaytalk::requestToTargets("qvt-5.0", c.command, 9, c.timeout, nullptr), c.answer) << c.command;
    }
    EXPECT_FALSE(Relaytalk::mainEndpoint()->findHandler("FWDLOGS", Relaytalk::kAny));
    EXPECT_TRUE(thread->value("FWDLOGS").isEmpty());
    EXPECT_TRUE(thread->value("OTHER").isEmpty());

    // Installed but not running, and not installed: answered at once.
    EXPECT_EQ(Relaytalk::syncRequest("gadgetry-3.0", "STATUS", 5, nullptr), "ISNOTRUNNING");
    EXPECT_EQ(Relaytalk::requestToTargets("nosuchapp-1.0", "STATUS", 9, 5, nullptr), "ISNOTINSTALLED");
    EXPECT_EQ(Relaytalk::status("qvt-5.0"), "IDLE");
    EXPECT_FALSE(Relaytalk::isBusy("qvt-5.0"));
    int32_t answered = -1;
    EXPECT_EQ(Relaytalk::requestToTargets("allRunningApps", "STATUS", 9, 1, nullptr, &answered), "ISNOTRUNNING");
    EXPECT_EQ(answered, 1); // of the three installed, only this one runs

    // Information by section words, found as substrings.
    const SoString threads = Relaytalk::requestToTargets("qvt-5.0", "INFO", 9, 5, "threads");
    EXPECT_NE(std::string(threads.text()).find("/qvt-5.0/thread;1;Thread;qvt-5.0#thread;\n"), std::string::npos)
        << threads.text();
    EXPECT_EQ(std::string(threads.text()).find("/context"), std::string::npos) << threads.text();
    const SoString report = Relaytalk::requestToTargets("qvt-5.0", "DIAGNOSTICS", 9, 5, nullptr);
    EXPECT_EQ(std::string(report.text()).rfind("Relaytalk Diagnostics\n", 0), 0u) << report.text();
    // Written on the messaging thread, which answers for itself.
    EXPECT_NE(std::string(report.text()).find("Status = IDLE\n"), std::string::npos) << report.text();
    EXPECT_EQ(std::string(report.text()).find("Status = Timeout"), std::string::npos) << report.text();

    // A pump that stalls while not idle turns the application busy.
    const int64_t t = 1'800'000'000'000;
    for (int64_t at : {0, 1000, 2000}) {
        Win32::FreezeClockForTesting(t + at);
        thread->setValue("STATUS", at == 0 ? "IDLE" : "PUMPING");
    }
    Win32::FreezeClockForTesting(t + 2000 + 10001);
    EXPECT_TRUE(Relaytalk::isBusy("qvt-5.0"));
    Win32::ResetClockForTesting();
    thread->setValue("STATUS", "IDLE");
    EXPECT_FALSE(Relaytalk::isBusy("qvt-5.0"));

    // Without a timeout only the write is told; the answer that comes later
    // is not taken for the next request's.
    EXPECT_EQ(Relaytalk::requestToTargets("qvt-5.0", "STATUS", 9, 0, nullptr), "NOERROR");
    ZjqObjects::InterAppStream* own = ZjqObjects::processStream();
    ASSERT_TRUE(Eventually([&] { return own->hasPending(); }));
    EXPECT_STREQ(Relaytalk::requestToTargets("qvt-5.0", "ECHO_REQUEST", 9, 5, nullptr).text(), "ECHO_RESPONSE");
}

// A forwarding request puts a handler on the main endpoint that sends each
// queue event, as a "Debug" message, to the application named in it.
TEST_F(EndpointTest, QueueEventsAreForwardedToTheRequestingApplication)
{
    Relaytalk* main = Main();
    std::unique_ptr<ZjqObjects::InterAppStream> tool(ZjqObjects::openStream("pagewell-8.0"));
    ASSERT_TRUE(tool && tool->isOpen());
    ASSERT_TRUE(Eventually([] { return ZjqObjects::thread()->streamName() == "qvt-5.0#thread"; }));
    ASSERT_EQ(Relaytalk::requestToTargets("qvt-5.0", "FWDMESSAGES=pagewell-8.0", 9, 5, nullptr), "pagewell-8.0");
    ASSERT_TRUE(main->findHandler("FWDMESSAGES", Relaytalk::kAny));

    Message m;
    m.setTarget("qvt-5.0");
    m.setBody("app.run();");
    ASSERT_TRUE(main->send(m, false, 0));
    Relaytalk::pump(Relaytalk::kIncoming);
    std::vector<std::string> events;
    while (auto received = Read(*tool))
        if (received->type() == "Debug") {
            EXPECT_EQ(received->header("Command"), "FWDMESSAGES");
            EXPECT_EQ(received->sender(), "qvt-5.0");
            events.push_back(received->body().text());
            if (events.back().find("processed") != std::string::npos)
                break;
        }
    ASSERT_FALSE(events.empty());
    EXPECT_NE(events.back().find(";processed;"), std::string::npos) << events.back();
    EXPECT_NE(events.back().find("/messages/qvt-5.0/qvt-5.0/in/msg"), std::string::npos) << events.back();
}

// ---- launching, the set-up and diagnostics ---------------------------------------

TEST_F(EndpointTest, LaunchParametersAndTheLaunchRecord)
{
    Main();
    RelaytalkThread* thread = ZjqObjects::thread();
    ASSERT_TRUE(thread);
    struct Case {
        const char* specifier;
        const char* extra;
        const char* handed; // to the connector
        const char* record;
    };
    const Case cases[] = {
        {"gadgetry-3.0", "-x", "-specifier gadgetry-3.0 -nostartupscreen -x",
         "-specifier gadgetry-3.0 -nostartupscreen -x"},
        {"gadgetry-3.0", "-noparam -x", "", "-specifier gadgetry-3.0 -nostartupscreen -noparam -x"},
        {"pagewell-8.0", "", "", "-specifier pagewell-8.0 -nostartupscreen"},
        {"gadgetry_2-3.0", "", "-specifier gadgetry_2-3.0 -nostartupscreen -instance 2",
         "-specifier gadgetry_2-3.0 -nostartupscreen -instance 2"},
    };
    for (const Case& c : cases) {
        connector->launched.clear();
        ASSERT_TRUE(Relaytalk::launch(c.specifier, c.extra, false, nullptr)) << c.specifier;
        ASSERT_EQ(connector->launched.size(), 1u);
        EXPECT_EQ(connector->launched[0], std::string(c.specifier) + "|" + c.handed);
        Relaytalk::Specifier bare(c.specifier);
        bare.setInstance("");
        EXPECT_EQ(thread->value((std::string("LAUNCHPARAMS:") + bare.text()).c_str()), c.record) << c.specifier;
    }
    // The launched application's "LAUNCHED" removes its record.
    Message launched;
    launched.setSender("gadgetry_2-3.0#ping");
    launched.setType("LAUNCHED");
    SoString answer;
    ASSERT_EQ(thread->handlerFor("LAUNCHED")->handle(1, launched, answer), 0);
    EXPECT_EQ(answer, "LAUNCHED");
    EXPECT_TRUE(thread->value("LAUNCHPARAMS:gadgetry-3.0").isEmpty());

    // A running application is not launched again and gets no record.
    connector->launched.clear();
    std::unique_ptr<ZjqObjects::InterAppStream> running(ZjqObjects::openStream("pagewell-8.0#thread"));
    thread->setValue("LAUNCHPARAMS:pagewell-8.0", "");
    EXPECT_TRUE(Relaytalk::launch("pagewell-8.0", "", false, nullptr));
    EXPECT_TRUE(Relaytalk::isRunning("pagewell-8.0"));
    EXPECT_TRUE(connector->launched.empty());
    EXPECT_TRUE(thread->value("LAUNCHPARAMS:pagewell-8.0").isEmpty());
    // Refused: too long, an endpoint of this context, no context.
    EXPECT_FALSE(Relaytalk::launch(std::string(257, 'a').c_str(), "", false, nullptr));
    EXPECT_FALSE(Relaytalk::launch("qvt-5.0", "", false, nullptr));
    EXPECT_TRUE(connector->launched.empty());
}

TEST(RelaytalkSetup, CommandLineScan)
{
    struct Case {
        const char* line;
        const char* expected;
    };
    const Case cases[] = {
        {"-instance 2 -specifier gadgetry-3.0", "qvt_2-5.0"},
        {"-specifier Gadgetry-3.0 -instance 2", "gadgetry-3.0"},
        {"-x=1;-specifier=\"pagewell-8.0\"", "pagewell-8.0"},
        {"-nostartupscreen", "qvt-5.0"},
        {"-specifier", "qvt-5.0"},
    };
    for (const Case& c : cases) {
        SoString specifier("qvt-5.0");
        EXPECT_STREQ(RelaytalkUtils::scanCommandLine(c.line, specifier).text(), c.expected) << c.line;
    }
}

TEST_F(EndpointTest, SetUpOnItsThreadAndItsTiming)
{
    EXPECT_FALSE(RelaytalkUtils::runSetup(""));
    EXPECT_EQ(RelaytalkUtils::setupError(), "INVALIDSPEC");
    EXPECT_FALSE(RelaytalkContext::mainContext());
    RelaytalkUtils::resetSetup();

    ASSERT_TRUE(Relaytalk::init("qvt-5.0", false));
    RelaytalkContext* main = Relaytalk::mainContext(); // waits for the set-up thread
    ASSERT_TRUE(main);
    EXPECT_FALSE(RelaytalkUtils::setupBusy());
    EXPECT_FALSE(Relaytalk::init("qvt-5.0", false)); // done once
    const std::string timing = main->thread()->value("SETUPTIME").text();
    EXPECT_EQ(timing.rfind("thread=", 0), 0u) << timing;
    EXPECT_TRUE(timing.find(", left=") != std::string::npos || timing.find(", lost=") != std::string::npos) << timing;
    EXPECT_EQ(RelaytalkUtils::ownSpecifier(), "qvt-5.0");
    EXPECT_FALSE(RelaytalkUtils::noStartupScreen());
    // The endpoint joins the context the set-up made.
    auto* endpoint = new Relaytalk("qvt-5.0", nullptr, true);
    EXPECT_EQ(endpoint->context(), main);
    EXPECT_EQ(RelaytalkContext::startedByConstructor(), nullptr);
}

TEST_F(EndpointTest, DiagnosticsOfTheWholeState)
{
    Relaytalk* main = Main();
    std::vector<std::string> seen;
    main->addHandler(new Recorder(&seen, 0, "", 12));
    ASSERT_TRUE(Eventually([] { return ZjqObjects::thread()->streamName() == "qvt-5.0#thread"; }));
    SoString lines;
    RelaytalkData::diagnostics(lines, false);
    const std::string text = lines.text();
    for (const char* expected : {
             "/qvt-5.0/context;1;Info;;\n",
             "/qvt-5.0/context/name;0;Name;qvt-5.0;\n",
             "/qvt-5.0/context/status;0;Status;IDLE;\n",
             "/qvt-5.0/context/path;0;Path;/bin/true;\n",
             "/qvt-5.0/context/messages/version;0;Message Version;2.05;\n",
             "/qvt-5.0/thread;1;Thread;qvt-5.0#thread;\n",
             "/qvt-5.0/instances;1;Instances;1;\n",
             "/qvt-5.0/instances/qvt-5.0;1;qvt-5.0;(main, init() hasn't been called);\n",
             "/qvt-5.0/instances/qvt-5.0/handler/Quillscript;0;Quillscript;for only msg #12;\n",
             "/qvt-5.0/targets;1;Targets;3;\n",
             "/qvt-5.0/targets/running/qvt-5.0;1;qvt-5.0;IDLE;\n",
             "/qvt-5.0/targets/installed/gadgetry-3.0/status;0;Status;(not running);\n",
             "/qvt-5.0/targets/installed;1;Installed;2;\n",
             "/qvt-5.0/targets/running;1;Running;1;\n",
             "/qvt-5.0/targets/groups;0;Groups;(no groups defined);\n",
         })
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
    // Every line is a tree line, so the report renders them all.
    const char* at = lines.text();
    int count = 0;
    for (SoString path, label, value; at && *at; ++count) {
        bool node = false;
        at = RelaytalkData::parseDiagnosticsLine(at, path, label, value, node);
        ASSERT_TRUE(at) << "line " << count;
    }
    SoString report;
    RelaytalkData::diagnostics(report, true);
    EXPECT_EQ(std::string(report.text()).rfind("Relaytalk Diagnostics\n", 0), 0u);
    EXPECT_NE(std::string(report.text()).find("Targets: 3"), std::string::npos);
}

} // namespace
} // namespace RelaytalkTest
