#include "transcodecore/relaytalk/Message.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

#include "QDR/RegistryKey.h"
#include "RelaytalkTestSupport.h"
#include "Win32/Clock.h"
#include "Win32/Crypto.h"
#include "transcodecore/relaytalk/Identity.h"

using Message = ZjqObjects::Relaytalk::Message;
using ZjqObjects::SoString;

namespace {

class MessageTest : public RelaytalkTest::HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        RelaytalkData::MessageGlobals::create();
    }
    void TearDown() override
    {
        RelaytalkData::MessageGlobals::destroy();
        RelaytalkUtils::releaseIdentity();
        Win32::SetCryptoProviderFailsForTesting(false);
        HomeFixture::TearDown();
    }
    void useDigestKey(const char16_t* key)
    {
        QDR::RegistryKey k;
        k.Create(QDR::kRegistryRoot_User, RelaytalkUtils::kIdentityKey);
        k.SetValue(u"MD5ID", key);
        RelaytalkUtils::releaseIdentity();
        RelaytalkUtils::loadIdentity();
    }
    static Message sample()
    {
        Message m;
        m.setTarget("gadgetry-3.0");
        m.setSender("qvt-5.0");
        m.setResponseRequest("Result");
        m.setSerialNumber(7);
        m.setHeader("X-Custom", "v");
        m.setBody("app.emulate('x');");
        return m;
    }
};

std::string str(const SoString& s) { return std::string(s.text(), size_t(s.length())); }

// The whole wire text, line by line, under a stopped clock.
TEST_F(MessageTest, GoldenWireText)
{
    Win32::FreezeClockForTesting(1700000000000LL);
    SoString out;
    ASSERT_TRUE(sample().toText(out));
    std::string expected = "@KQ>Version:2.05\n"
                           "Target:gadgetry-3.0\n"
                           "Sender:qvt-5.0\n"
                           "Sender-ID:localhost:win" +
                           std::to_string(::getpid()) +
                           "\n"
                           "Type:Quillscript\n"
                           "Response-Request:Result\n"
                           "X-Custom:v\n"
                           "Timestamp: 1700000000\n"
                           "Serial-Number:7\n"
                           "Content-Length:17\n"
                           "\n"
                           "app.emulate('x');";
    EXPECT_EQ(str(out), expected);

    SoString wire;
    ASSERT_TRUE(sample().toWireText(wire));
    EXPECT_EQ(str(wire), "@KQ>MD5:" + str(RelaytalkData::digestOf(out.text(), out.length())) + "\n" + expected);
    RelaytalkData::MessageGlobals::instance()->setDigest(false);
    ASSERT_TRUE(sample().toWireText(wire));
    EXPECT_EQ(str(wire), expected);
}

TEST_F(MessageTest, DefaultsAndEmptyEnds)
{
    Message m;
    EXPECT_EQ(m.type(), "Quillscript");
    EXPECT_EQ(m.version(), "2.05");
    EXPECT_EQ(m.received(), Message::kUnset);
    EXPECT_EQ(m.state(), 1);
    EXPECT_FALSE(m.isExpired());
    SoString out;
    EXPECT_FALSE(m.toText(out)); // no target
    m.setTarget("gadgetry-3.0");
    EXPECT_FALSE(m.toWireText(out)); // no sender
    EXPECT_EQ(str(out), "@KQ>Version:2.05\nTarget:gadgetry-3.0\nSender:");
}

// Reserved custom names are escaped past version 2.0 and read back as custom.
TEST_F(MessageTest, ReservedCustomHeaderByVersion)
{
    struct {
        const char* version;
        bool escaped;
    } cases[] = {{"2.05", true}, {"2.0", false}, {"1.0", false}};
    for (const auto& c : cases) {
        Message m = sample();
        m.setVersion(c.version);
        m.setHeader("Type", "Fake");
        SoString out;
        ASSERT_TRUE(m.toText(out));
        EXPECT_EQ(str(out).find("\n@HDR>Type:Fake\n") != std::string::npos, c.escaped) << c.version;
        Message back;
        Message::fromText(back, out);
        if (c.escaped) {
            EXPECT_EQ(back.type(), "Quillscript");
            EXPECT_EQ(back.header("Type"), "Fake");
        } else {
            EXPECT_EQ(back.type(), "Fake") << c.version;
            EXPECT_TRUE(back.header("Type").isEmpty());
        }
    }
}

// Two messages with blank lines between them read back one after the other.
TEST_F(MessageTest, SeveralMessagesInOneBuffer)
{
    Message a = sample();
    Message b = sample();
    b.setBody("second");
    b.setSerialNumber(8);
    SoString ta, tb;
    ASSERT_TRUE(a.toWireText(ta));
    ASSERT_TRUE(b.toWireText(tb));
    SoString buffer(ta);
    buffer.append("\n\n\n");
    buffer.append(tb);
    Message r1, r2;
    int32_t next = Message::fromText(r1, buffer);
    EXPECT_EQ(next, ta.length() + 3);
    EXPECT_EQ(Message::fromText(r2, buffer, next), buffer.length());
    EXPECT_EQ(r1.body(), "app.emulate('x');");
    EXPECT_EQ(r1.serialNumber(), 7u);
    EXPECT_EQ(r2.body(), "second");
    EXPECT_EQ(r2.serialNumber(), 8u);
    EXPECT_EQ(r2.sender(), "qvt-5.0");
    EXPECT_EQ(r2.header("X-Custom"), "v");
    EXPECT_TRUE(r1.digestStatus().isEmpty());
    EXPECT_TRUE(r2.digestStatus().isEmpty());
}

// The digest check: a changed body, a missing or empty digest, a digest
// after "@KQ>Digest", and with authentication off.
TEST_F(MessageTest, DigestStatusTable)
{
    useDigestKey(u"SECRETKEY");
    SoString wire;
    ASSERT_TRUE(sample().toWireText(wire));
    std::string good = str(wire);
    std::string changed = good;
    changed[changed.size() - 2] = 'y';
    std::string removed = good.substr(good.find('\n') + 1);
    std::string emptied = "@KQ>MD5:\n" + removed;
    std::string afterDigest = "@KQ>Digest:abc\n" + good;
    struct {
        std::string text;
        bool auth;
        const char* status;
        bool rejected;
    } cases[] = {
        {good, true, "", false},           {changed, true, "REJECTED", true},     {removed, true, "NODIGEST", true},
        {emptied, true, "NODIGEST", true}, {afterDigest, true, "NODIGEST", true}, {changed, false, "NODIGEST", true},
    };
    for (const auto& c : cases) {
        RelaytalkData::MessageGlobals::instance()->setAuthentication(c.auth);
        Message m;
        Message::fromText(m, c.text.data(), int32_t(c.text.size()));
        EXPECT_EQ(str(m.digestStatus()), c.status) << c.text;
        EXPECT_EQ(m.isRejected(), c.rejected);
    }
}

// The digest line is the "%X" form of md5sum's answer, bytes 0x0A and
// below 0x10 included.
TEST_F(MessageTest, DigestMatchesMd5sum)
{
    useDigestKey(u"K3Y");
    std::string text = "body30";
    SoString digest = RelaytalkData::digestOf(text.data(), int32_t(text.size()));
    EXPECT_EQ(str(digest), "6AF886EFC45BCC2DFAA63A922176DA");

    std::string file = home + "/digest.txt";
    std::ofstream(file, std::ios::binary) << "K3Y+" << text << "+K3Y";
    FILE* p = ::popen(("md5sum '" + file + "'").c_str(), "r");
    ASSERT_NE(p, nullptr);
    char hex[33] = {};
    ASSERT_EQ(std::fread(hex, 1, 32, p), 32u);
    ::pclose(p);
    std::string percentX;
    for (int i = 0; i < 32; i += 2) {
        char b[4];
        std::snprintf(b, sizeof b, "%X", unsigned(std::stoul(std::string(hex + i, 2), nullptr, 16)));
        percentX += b;
    }
    EXPECT_EQ(str(digest), percentX);

    Win32::SetCryptoProviderFailsForTesting(true);
    RelaytalkUtils::releaseIdentity();
    RelaytalkUtils::loadIdentity();
    EXPECT_TRUE(RelaytalkData::digestOf(text.data(), int32_t(text.size())).isEmpty());
    SoString wire;
    EXPECT_TRUE(sample().toWireText(wire));
    EXPECT_EQ(str(wire).substr(0, 9), "@KQ>MD5:\n");
}

// Numbers, the answer fields folded into serial number and type, and the
// time stamp of a message with a time-out.
TEST_F(MessageTest, ReaderFieldsTable)
{
    Win32::FreezeClockForTesting(5000000);
    struct {
        std::string headers;
        uint32_t serial;
        const char* type;
        int64_t timestamp;
    } cases[] = {
        {"Timestamp: 42\n", 0, "Quillscript", 42},         {"Type:Quillscript\nReceived:5\n", 5, "Received", 0},
        {"Type:Foo\nReceived:5\n", 5, "ReceivedFoo", 0},   {"Type:Quillscript\nResult:17\n", 17, "Result", 0},
        {"Type:debug\nResult:17\n", 0, "debug", 0},        {"Type:Received\nReceived:3\nError:9\n", 9, "Error", 0},
        {"Serial-Number:  12abc\n", 12, "Quillscript", 0}, {"Serial-Number:x\n", 0, "Quillscript", 0},
        {"Timeout:30\n", 0, "Quillscript", 5000},
    };
    for (const auto& c : cases) {
        std::string text =
            "@KQ>Version:2.05\nTarget:a\nSender:b\nType:Quillscript\n" + c.headers + "Content-Length:0\n\n";
        Message m;
        m.setTimestamp(0);
        Message::fromText(m, text.data(), int32_t(text.size()));
        EXPECT_EQ(m.serialNumber(), c.serial) << c.headers;
        EXPECT_EQ(str(m.type()), c.type) << c.headers;
        EXPECT_EQ(m.received(), Message::kUnset);
        EXPECT_EQ(m.result(), c.type == std::string("debug") ? 17u : Message::kUnset);
        if (c.timestamp) {
            EXPECT_EQ(m.timestamp(), c.timestamp) << c.headers;
        }
    }
}

// A header line or a body running past the end stops at the end.
TEST_F(MessageTest, ReaderStopsAtEnd)
{
    struct {
        std::string text;
        const char* body;
    } cases[] = {
        {"Target:a\nSender:b\nContent-Length:100\n\nshort", "short"},
        {"Target:a\nSender", ""},
        {"Target:a\nSender:b", ""},
        {"", ""},
        {"\n", ""},
    };
    for (const auto& c : cases) {
        Message m;
        EXPECT_EQ(Message::fromText(m, c.text.data(), int32_t(c.text.size())), int32_t(c.text.size()));
        EXPECT_EQ(str(m.body()), c.body);
    }
    Message m;
    EXPECT_EQ(Message::fromText(m, "abc", 3, 10), 3);
}

TEST_F(MessageTest, HeadersStateExpiryAndCopy)
{
    Message m;
    m.setHeader("", "x");
    m.setHeader(nullptr, "x");
    EXPECT_EQ(m.firstHeader(), nullptr);
    m.setHeader("A", "1");
    m.setHeader("B", int64_t(-5));
    m.setHeader("C", uint32_t(4000000000u));
    m.setHeader("A", "2");
    EXPECT_EQ(m.header("A"), "2");
    EXPECT_EQ(m.header("B"), "-5");
    EXPECT_EQ(m.header("C"), "4000000000");
    Message copy(m);
    std::string order;
    for (auto* h = copy.firstHeader(); h; h = h->next)
        order += h->name.text();
    EXPECT_EQ(order, "ABC"); // source runs C B A
    m.removeHeader("B");
    EXPECT_TRUE(m.header("B").isEmpty());
    EXPECT_EQ(copy.header("B"), "-5");

    struct {
        const char* type;
        uint32_t received;
        int32_t state;
    } states[] = {
        {"Quillscript", Message::kUnset, 1}, {"Quillscript", 3, 2},          {"Debug", 3, 2},
        {"Received", Message::kUnset, 2},    {"Result", Message::kUnset, 3}, {"Error", Message::kUnset, 4},
        {"Timeout", Message::kUnset, 5},     {"Log", Message::kUnset, 6},    {"Idle", Message::kUnset, 7},
        {"Launched", Message::kUnset, 0},
    };
    for (const auto& s : states) {
        Message x;
        x.setType(s.type);
        x.setReceived(s.received);
        EXPECT_EQ(x.state(), s.state) << s.type;
    }

    Win32::FreezeClockForTesting(1000000);
    Message e;
    e.setTimeout(600);
    EXPECT_FALSE(e.isExpired());
    Win32::ShiftClockForTesting(600000);
    EXPECT_TRUE(e.isExpired());
    e.setTimestamp(0);
    EXPECT_FALSE(e.isExpired());
    e.setTimeout(0);
    EXPECT_FALSE(e.isExpired());
    e.setType("Ignore");
    EXPECT_TRUE(e.isExpired());
    Message empty;
    empty.setType("");
    EXPECT_EQ(Message(empty).type(), "Quillscript");
}

} // namespace
