// Tree lines of messages, queues, handlers and endpoints, their parsing and
// report, and queue events forwarded to the main endpoint's handler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RelaytalkTestSupport.h"
#include "transcodecore/relaytalk/Diagnostics.h"
#include "transcodecore/relaytalk/Identity.h"

namespace RelaytalkTest {
namespace {

using ZjqObjects::Relaytalk;
using ZjqObjects::RelaytalkContext;
using ZjqObjects::SoString;
using Message = Relaytalk::Message;

// Points the runtime directory below the fixture's home and afterwards resets the main context,
// which is shared by the whole process and would otherwise carry over into the next test.
class DiagnosticsTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ::setenv("QVT_RUNTIME_DIR", (home + "/run").c_str(), 1);
    }
    void TearDown() override
    {
        RelaytalkContext::setMainContext(nullptr);
        ::unsetenv("QVT_RUNTIME_DIR");
        HomeFixture::TearDown();
    }
};

TEST_F(DiagnosticsTest, ParsingAndTheReport)
{
    struct Case {
        const char* text;
        bool line;
        const char* path;
        const char* label;
        const char* value;
        bool node;
    };
    // A line needs a non-empty path, kind 0 or 1, and a non-empty label. The value may be empty
    // and may lack its closing semicolon, but the semicolon before it is required, which is why
    // "/a;0;Label" is refused.
    const Case cases[] = {
        {"/a/b;0;Label;v;\n", true, "/a/b", "Label", "v", false},
        {"/a;1;Node;;\n", true, "/a", "Node", "", true},
        {"/a;0;Body;text without its last field end\n", true, "/a", "Body", "text without its last field end", false},
        {"/a;2;Kind;v;\n", false, "", "", "", false},
        {"/a;0;;v;\n", false, "", "", "", false},
        {";0;Label;v;\n", false, "", "", "", false},
        {"/a;0;Label\n", false, "", "", "", false},
        {"no fields", false, "", "", "", false},
    };
    for (const Case& c : cases) {
        SoString path, label, value;
        bool node = false;
        const char* next = RelaytalkData::parseDiagnosticsLine(c.text, path, label, value, node);
        EXPECT_EQ(next != nullptr, c.line) << c.text;
        if (!next)
            continue;
        // The parser returns the place after the line, here the end of the text, so the newline
        // has been consumed too.
        EXPECT_EQ(std::string(next), "") << c.text;
        EXPECT_EQ(path, c.path) << c.text;
        EXPECT_EQ(label, c.label) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        EXPECT_EQ(node, c.node) << c.text;
    }
    // A node prints as "label: value", a leaf as an indented "label = value", or as its bare label
    // when the value is empty. Kind 2 makes the "/x" line unreadable and ends the report, so
    // "Never" does not appear.
    EXPECT_EQ(std::string(RelaytalkData::renderReport(
                              "/a;1;Node;;\n/a/b;0;Label;v;\n/a/c;0;Empty;;\n/x;2;Bad;;\n/y;0;Never;;\n")
                              .text()),
              "Relaytalk Diagnostics\n----------------------\n\nNode: \n\tLabel = v\n\tEmpty\n"
              "----------------------\n");
}

TEST_F(DiagnosticsTest, MessageQueueHandlerAndEndpointLines)
{
    Message m;
    m.setSerialNumber(42);
    m.setTarget("gadgetry-3.0");
    m.setSender("qvt-5.0");
    m.setTimestamp(1000);
    m.setBody("app.emulate('a');\nmore");
    m.setHeader("X-One", "1");
    SoString out;
    RelaytalkData::messageLines(out, m, "/q");
    const std::string lines(out.text());
    // The serial 42 appears as it is in the path and padded to eight digits in the value; the
    // label carries the timestamp as clock text.
    const std::string first = "/q/msg42;1;msg[" + std::string(RelaytalkUtils::clockText(1000).text()) + "];00000042;\n";
    EXPECT_EQ(lines.substr(0, first.size()), first) << lines;
    // Checked by search, so other lines may stand between these. The body is 17 + 1 + 4 = 22
    // bytes, and its text line stops at the first line break, without "more".
    for (const std::string& expected : std::vector<std::string>{
             "/q/msg42/target;0;Target;gadgetry-3.0;\n",
             "/q/msg42/senderid;0;Sender-ID;" + std::string(RelaytalkUtils::senderId().text()) + ";\n",
             "/q/msg42/timeout;0;Timeout;undefined;\n", "/q/msg42/request;0;Response-Request;undefined\n",
             "/q/msg42/headers;1;Headers;;\n", "/q/msg42/headers/X-One;0;X-One;1;\n",
             "/q/msg42/received;0;Received;undefined;\n", "/q/msg42/body;1;Body;22 bytes;\n",
             "/q/msg42/body/text;0;Text;app.emulate('a');\n"})
        EXPECT_NE(lines.find(expected), std::string::npos) << expected << "\n" << lines;

    // An endpoint without messages: both queues with 0, then its handlers.
    auto* context = new RelaytalkContext("qvt-5.0");
    auto* endpoint = new Relaytalk(new RelaytalkData::PrivateData(context, "qvt-5.0"));
    context->addEndpoint(endpoint);
    SoString endpointText;
    RelaytalkData::endpointLines(endpointText, *endpoint, "/qvt-5.0/instances", true, false);
    EXPECT_EQ(std::string(endpointText.text()), "/qvt-5.0/instances/qvt-5.0;1;qvt-5.0;(main);\n"
                                                "/qvt-5.0/instances/qvt-5.0/in;1;Incoming;0;\n"
                                                "/qvt-5.0/instances/qvt-5.0/out;1;Outgoing;0;\n"
                                                "/qvt-5.0/instances/qvt-5.0/handler;1;Handler;0;\n");
    // Log messages only under "/log" paths.
    RelaytalkData::MessageQueue queue;
    // One message of type Log and one without it: each path root counts just its own kind, so both
    // dumps return 1.
    auto* log = new Message(m);
    log->setType("Log");
    queue.add(log);
    queue.add(new Message(m));
    SoString dumped;
    EXPECT_EQ(RelaytalkData::dumpQueue(dumped, queue, "/log/x"), 1);
    EXPECT_EQ(RelaytalkData::dumpQueue(dumped, queue, "/messages/x"), 1);
    SoString none;
    EXPECT_EQ(RelaytalkData::dumpQueue(none, RelaytalkData::MessageQueue(), "/messages/x"), 0);
    EXPECT_TRUE(none.isEmpty());
    delete context;
}

// Records every forwarded event.
struct Forwarded : Relaytalk::MsgHandler {
    // Keeps a reference, so the vector must outlive the handler.
    explicit Forwarded(std::vector<std::string>& seen) : seen(seen) {}
    int32_t handle(int32_t, Message& m, SoString&) override
    {
        seen.push_back(std::string(m.header("MsgRoot").text()) + "|" + m.body().text());
        return 0;
    }
    // This type is what makes the handler count as a forwarding one.
    void type(SoString& out) override { out = RelaytalkData::kForwardMessages; }
    std::vector<std::string>& seen;
};

// Follows one handler from its adding to its deletion: queue events reach it in between, and
// neither before nor after.
TEST_F(DiagnosticsTest, QueueEventsReachAForwardingHandlerOnly)
{
    EXPECT_TRUE(RelaytalkData::isPlainType("Quillscript"));
    EXPECT_FALSE(RelaytalkData::isPlainType("FWDLOGS"));
    auto* context = new RelaytalkContext("qvt-5.0");
    auto* data = new RelaytalkData::PrivateData(context, "qvt-5.0");
    auto* endpoint = new Relaytalk(data);
    context->addEndpoint(endpoint);
    context->setMainEndpoint(endpoint);
    RelaytalkContext::setMainContext(context);
    // Returns a raw message that the queue takes over; one taken out by pick belongs to the caller
    // again, hence the delete further down.
    const auto make = [](const char* type, const char* body) {
        auto* m = new Message;
        m->setSender("gadgetry-3.0");
        m->setTarget("qvt-5.0");
        m->setType(type);
        m->setSerialNumber(7);
        m->setBody(body);
        return m;
    };
    // Without a forwarding handler nothing is forwarded.
    EXPECT_EQ(RelaytalkData::forwardHandlerCount(), 0);
    // Added before there is a handler, so this event is not recorded.
    data->incoming().add(make("Quillscript", "app.run();"));
    std::vector<std::string> seen;
    data->addHandler(new Forwarded(seen));
    EXPECT_EQ(RelaytalkData::forwardHandlerCount(), 1);
    // Of these three, the first is forwarded; the Debug message and the one with an empty body are
    // not, which leaves one event.
    data->incoming().add(make("Quillscript", "app.run();"));
    data->incoming().add(make("Debug", "x"));
    data->incoming().add(make("Quillscript", ""));
    ASSERT_EQ(seen.size(), 1u);
    const std::string root = "/messages/qvt-5.0/qvt-5.0/in";
    EXPECT_EQ(seen[0].substr(0, root.size() + 1), root + "|");
    // The event is the message's node line with the action, here "added", in place of the serial.
    EXPECT_NE(seen[0].find(root + "/msg7;1;msg["), std::string::npos);
    EXPECT_NE(seen[0].find("];added;\n"), std::string::npos) << seen[0];
    delete data->incoming().pick(); // "picked"
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_NE(seen[1].find("];picked;\n"), std::string::npos) << seen[1];
    // No handler was added under this number, so nothing is removed and the lookup below still
    // finds the forwarding one.
    EXPECT_TRUE(data->removeHandlersFor(0xFFFFFFFEu) == false);
    Relaytalk::MsgHandler* handler = data->findHandler(RelaytalkData::kForwardMessages, 0xFFFFFFFFu);
    ASSERT_NE(handler, nullptr);
    EXPECT_TRUE(data->deleteHandler(handler));
    EXPECT_EQ(RelaytalkData::forwardHandlerCount(), 0);
    // The count of events stays at 2: the queue still takes the message but has no handler to
    // tell.
    data->incoming().add(make("Quillscript", "app.run();"));
    EXPECT_EQ(seen.size(), 2u);
}

} // namespace
} // namespace RelaytalkTest
