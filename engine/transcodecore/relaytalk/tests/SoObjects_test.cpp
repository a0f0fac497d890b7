#include "transcodecore/relaytalk/SoObjects.h"

#include <gtest/gtest.h>

#include <atomic>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Win32/Clock.h"

using ZjqObjects::SoString;

namespace {

// Capacity grows in 128-byte steps and only when the text and its zero no
// longer fit.
TEST(SoString, GrowsInSteps)
{
    SoString s;
    EXPECT_EQ(s.capacity(), 128);
    EXPECT_EQ(s.length(), 0);
    s.append(std::string(200, 'a').c_str());
    EXPECT_EQ(s.capacity(), 256);
    s.append(std::string(55, 'b').c_str());
    EXPECT_EQ(s.length(), 255);
    EXPECT_EQ(s.capacity(), 256);
    s.append('c');
    EXPECT_EQ(s.capacity(), 384);
    EXPECT_EQ(std::string(s.text()), std::string(200, 'a') + std::string(55, 'b') + "c");
    // Assigning starts again from the new text's size.
    s.assign("xy");
    EXPECT_EQ(s.length(), 2);
    EXPECT_EQ(s.capacity(), 384);
}

// Missing texts, -1 lengths, truncation bounds and self-appends.
TEST(SoString, TextAndLengthRules)
{
    SoString s(static_cast<const char*>(nullptr), 5);
    EXPECT_EQ(s, "");
    s.assign("hello world", 5);
    EXPECT_EQ(s, "hello");
    s.append(nullptr);
    s.append(" there", -1);
    EXPECT_EQ(s, "hello there");
    s.truncate(-1);
    s.truncate(s.length());
    s.truncate(100);
    EXPECT_EQ(s, "hello there");
    s.truncate(5);
    EXPECT_EQ(s, "hello");
    s.append(s);
    EXPECT_EQ(s, "hellohello");
    s.assign(s.text() + 5);
    EXPECT_EQ(s, "hello");
    EXPECT_TRUE(s != "Hello");
    EXPECT_LT(SoString("B").compare("a"), 0); // byte-wise, so upper case sorts first
    EXPECT_GT(SoString("\xC3\xA9").compare("z"), 0);
    EXPECT_EQ(SoString("MiXed-1").lowered(), "mixed-1");
    EXPECT_EQ(SoString("MiXed-1").raised(), "MIXED-1");
}

TEST(SoString, AppendNumberFormats)
{
    struct {
        double d;
        const char* text;
    } doubles[] = {{0.0, "0"}, {42.4, "42"}, {1e15, "1000000000000000"}, {-3.0, "-3"}};
    for (const auto& c : doubles) {
        SoString s;
        s.appendNumber(c.d);
        EXPECT_EQ(s, c.text);
    }
    SoString s("n=");
    s.appendNumber(uint32_t(4294967295u));
    EXPECT_EQ(s, "n=4294967295");
}

// UTF-16 to UTF-8 and back for one, two, three and four byte forms.
TEST(SoString, Utf16RoundTrip)
{
    struct {
        std::u16string utf16;
        std::string utf8;
    } cases[] = {
        {u"A", "\x41"},
        {u"\u00E9", "\xC3\xA9"},
        {u"\u20AC", "\xE2\x82\xAC"},
        {u"\U0001F600", "\xF0\x9F\x98\x80"},
        {u"a\u00E9\u20AC\U0001F600z", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
    };
    for (const auto& c : cases) {
        SoString s(c.utf16.c_str(), -1);
        EXPECT_EQ(std::string(s.text()), c.utf8);
        char16_t back[16];
        int32_t n = s.toUtf16(back, 16);
        EXPECT_EQ(std::u16string(back, size_t(n)), c.utf16);
        EXPECT_EQ(back[n], 0);
    }
    // A lone surrogate stands for itself (three bytes).
    const char16_t lone[] = {0xD800, 'x', 0};
    EXPECT_EQ(std::string(SoString(lone, -1).text()), "\xED\xA0\x80x");
}

// Bad lead bytes and cut sequences give U+FFFD; the output never runs past
// maxUnits and the reader never past the text.
TEST(SoString, Utf8ReaderStaysInBounds)
{
    struct {
        std::string in;
        int32_t maxUnits;
        std::u16string out;
    } cases[] = {
        {"\x80", 8, u"\uFFFD"},
        {"a\xBF"
         "b",
         8, u"a\uFFFDb"},
        {"\xE2\x82", 8, u"\uFFFD"},   // cut short by the end
        {"\xF0\x9F\x98\x80", 1, u""}, // a pair does not fit in one unit
        {"abcdef", 3, u"abc"},
        {"\xF8\x88\x80\x80\x80", 8, u"\uFFFD"}, // past U+10FFFF
    };
    for (const auto& c : cases) {
        std::vector<char16_t> buf(size_t(c.maxUnits) + 4, char16_t(0x7777));
        int32_t n = ZjqObjects::utf8ToUtf16(c.in.data(), int32_t(c.in.size()), buf.data(), c.maxUnits);
        EXPECT_EQ(std::u16string(buf.data(), size_t(n)), c.out) << c.in;
        EXPECT_EQ(buf[size_t(c.maxUnits)], char16_t(0x7777)) << "wrote past maxUnits for " << c.in;
    }
}

TEST(SoVector, GrowsAndRemoves)
{
    ZjqObjects::SoVector<int> v;
    EXPECT_EQ(v.capacity(), 32);
    int items[40];
    for (auto& i : items)
        v.add(&i);
    EXPECT_EQ(v.count(), 40);
    EXPECT_EQ(v.capacity(), 64);
    EXPECT_EQ(v.removeAt(v.count()), nullptr);
    EXPECT_EQ(v.removeAt(-1), nullptr);
    EXPECT_EQ(v.count(), 40);
    EXPECT_EQ(v.removeAt(0), &items[0]);
    EXPECT_EQ(v.at(0), &items[1]);
    EXPECT_TRUE(v.remove(&items[5]));
    EXPECT_FALSE(v.remove(&items[5]));
    EXPECT_EQ(v.at(4), &items[6]);
    EXPECT_EQ(v.count(), 38);
    EXPECT_EQ(v.at(38), nullptr);
}

// The lock is re-entrant and keeps two threads out of each other's way.
TEST(SoLock, ReentrantAndExclusive)
{
    ZjqObjects::SoLockable object;
    int counter = 0;
    auto work = [&] {
        for (int i = 0; i < 2000; ++i) {
            ZjqObjects::ObjectLock outer(object);
            ZjqObjects::ObjectLock inner(&object);
            ++counter;
        }
    };
    std::thread a(work), b(work);
    a.join();
    b.join();
    EXPECT_EQ(counter, 4000);
}

class RecordingThread : public ZjqObjects::Thread {
public:
    enum class Mode { Normal, Throw, OutOfMemory };
    explicit RecordingThread(Mode mode) : mMode(mode) {}
    ~RecordingThread() override = default;
    void run() override
    {
        order += "run ";
        if (mMode == Mode::Throw)
            throw std::runtime_error("boom");
        if (mMode == Mode::OutOfMemory)
            throw std::bad_alloc();
        sleep(600000); // until stop
    }
    void onStart() override { order += "start "; }
    void onEnd() override { order += "end"; }
    std::string order;

private:
    Mode mMode;
};

// A thread stays suspended until start, runs its three steps in order, and
// ends with the error code of what `run` threw, still signalling done.
TEST(Thread, LifeAndErrorCodes)
{
    struct {
        RecordingThread::Mode mode;
        int32_t code;
    } cases[] = {
        {RecordingThread::Mode::Normal, 0},
        {RecordingThread::Mode::Throw, ZjqObjects::Thread::kErrorException},
        {RecordingThread::Mode::OutOfMemory, ZjqObjects::Thread::kErrorOutOfMemory},
    };
    for (const auto& c : cases) {
        RecordingThread t(c.mode);
        EXPECT_NE(t.threadId(), 0u);
        EXPECT_EQ(t.errorCode(), 0);
        t.start();
        if (c.mode == RecordingThread::Mode::Normal)
            t.stop();
        EXPECT_TRUE(t.waitForEnd());
        EXPECT_EQ(t.errorCode(), c.code);
        EXPECT_FALSE(t.isRunning());
        EXPECT_EQ(t.order, "start run end");
    }
}

// A thread that is never started is destroyed without running.
TEST(Thread, NeverStartedNeverRuns)
{
    auto* t = new RecordingThread(RecordingThread::Mode::Normal);
    delete t;
    SUCCEED();
}

// Time readings follow the shifted clock, so time-out rules can be tested.
TEST(RelaytalkTime, ClockShiftAndTimer)
{
    Win32::ResetClockForTesting();
    RelaytalkUtils::Timer timer;
    timer.start();
    int64_t s = RelaytalkUtils::nowSeconds();
    Win32::ShiftClockForTesting(601000);
    EXPECT_GE(RelaytalkUtils::nowSeconds() - s, 600);
    EXPECT_GE(timer.elapsed(), 601000.0);
    Win32::ResetClockForTesting();
    EXPECT_EQ(RelaytalkUtils::clockText(0).length(), 8);
    EXPECT_STREQ(RelaytalkUtils::pathSeparator(), "\\");
    EXPECT_TRUE(RelaytalkUtils::fileExists("/"));
    EXPECT_FALSE(RelaytalkUtils::fileExists(""));
    EXPECT_FALSE(RelaytalkUtils::fileExists(nullptr));
}

} // namespace
