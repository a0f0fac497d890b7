/*
 * Exercises the foundation services one by one: strings and conversions, languages, hashing,
 * locks, counted pointers, pooled memory, the test registry, alerts, result collection and
 * start-up. Each test drives its service directly and compares the answer with fixed values,
 * mostly in a single thread; the lock and the meeting point get real threads. Several services
 * keep process-wide state, such as the language, the alert handler, the registry, the collector
 * and the TZ variable. Tests that change such state put it back, clear it or replace it at their
 * end, so that they don't depend on the order they run in.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <thread>
#include <unordered_set>
#include <vector>

#include "QDR/AutomationDataCollector.h"
#include "QDR/CriticalSection.h"
#include "QDR/Foundation.h"
#include "QDR/ImmutableString.h"
#include "QDR/Language.h"
#include "QDR/Memory.h"
#include "QDR/MixHash.h"
#include "QDR/ObjectPtr.h"
#include "QDR/Params.h"
#include "QDR/StringUtils.h"
#include "QDR/SyncPoint.h"
#include "QDR/SystemInfo.h"
#include "QDR/TestRegistry.h"
#include "QDR/UnhandledException.h"

namespace {

using zereviz::UTF16String;

// Immutable strings are equal exactly when their texts are, whichever form
// they were made from.
TEST(ImmutableStringTest, EqualityByText)
{
    QDR::ImmutableString a = QDR::ImmutableString::CreateStatic("Zq.Player.Error");
    QDR::ImmutableString b = QDR::ImmutableString::CreateDynamic(u"Zq.Player.Error");
    QDR::ImmutableString c = QDR::ImmutableString::CreateDynamic(std::string_view("Zq.Player.Errors"));
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    // Equal texts must hash equally, or the unordered_set below would keep a and b as two elements
    // instead of one.
    EXPECT_EQ(a.Hash(), b.Hash());
    EXPECT_EQ(a, "Zq.Player.Error");
    EXPECT_STREQ(b.c_str(), "Zq.Player.Error");
    EXPECT_EQ(a.ToUTF16String(), u"Zq.Player.Error");
    EXPECT_TRUE(QDR::ImmutableString().IsEmpty());
    EXPECT_EQ(QDR::ImmutableString(), QDR::ImmutableString(""));
    EXPECT_STREQ(QDR::ImmutableString().c_str(), "");
    QDR::ImmutableString accent(u"caf\u00e9");
    EXPECT_EQ(accent.ToStdString(), "caf\xc3\xa9");
    std::unordered_set<QDR::ImmutableString> set{a, b, c};
    EXPECT_EQ(set.size(), 2u);
    // c is a's text plus one more letter, so this pins that a prefix sorts before the longer text.
    EXPECT_LT(a, c);
}

// "%1".."%9" take their arguments once, without rescanning inserted text.
TEST(StringUtilsTest, ParseString)
{
    struct Case {
        UTF16String format;
        std::vector<UTF16String> args;
        UTF16String expected;
    };
    // The argument "%1" in the "100%% of %1" case shows the single pass: a second scan would find
    // the inserted "%1" and replace it again. A number without an argument, such as %3 with one
    // argument given, stays in the text as written, and so does a lone % at the end.
    const Case cases[] = {
        {u"Encode failed because the file %1 already exists.",
         {u"/a.mov"},
         u"Encode failed because the file /a.mov already exists."},
        {u"%2 before %1", {u"one", u"two"}, u"two before one"},
        {u"%1 and %1", {u"x"}, u"x and x"},
        {u"no %3 argument", {u"a"}, u"no %3 argument"},
        {u"100%% of %1", {u"%1"}, u"100% of %1"},
        {u"trailing %", {}, u"trailing %"},
        {u"Other Aspect Ratio (%1)", {u"1.200"}, u"Other Aspect Ratio (1.200)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QDR::ParseString(c.format, c.args), c.expected) << zereviz::utility::UTF16to8(c.format);
    EXPECT_EQ(QDR::ParseStdString("%1-%2", {"a", "b"}), "a-b");
    EXPECT_EQ(QDR::MakeString("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(QDR::MakeStdString(u"caf\u00e9"), "caf\xc3\xa9");
    EXPECT_EQ(UTF16String(QDR_STR(".klxp")), u".klxp");
}

// Code-page conversions: the system page is UTF-8; single-byte pages map
// what they can and mark the rest.
TEST(StringUtilsTest, CodePages)
{
    namespace SU = QDR::StringUtils;
    EXPECT_EQ(SU::CodePageMultiByteToUnicode16("caf\xc3\xa9"), u"caf\u00e9");
    EXPECT_EQ(SU::CodePageMultiByteToUnicode16("caf\xe9", SU::kCodePage_Latin1), u"caf\u00e9");
    // Byte 0x80 is the euro sign in page 1252, while 0x81 has no character there and becomes
    // U+FFFD.
    EXPECT_EQ(SU::CodePageMultiByteToUnicode16("\x80\x81", SU::kCodePage_1252), u"\u20ac\ufffd");
    EXPECT_EQ(SU::CodePageMultiByteToUnicode16("a\xff", SU::kCodePage_ASCII), u"a\ufffd");
    // The other direction marks loss with a question mark: the euro sign and the accented e each
    // fit in one byte, but U+4E00 has no place in page 1252.
    EXPECT_EQ(SU::Unicode16ToCodePageMultiByte(u"\u20ac\u00e9\u4e00", SU::kCodePage_1252), "\x80\xe9?");
    EXPECT_EQ(SU::Unicode16ToCodePageMultiByte(u"\u00e9", SU::kCodePage_ASCII), "?");
    EXPECT_EQ(SU::ToMultiByte(u"DllRegisterServer"), "DllRegisterServer");
    EXPECT_EQ(SU::FromMultiByte("\xe6\x97\xa5"), u"\u65e5");
}

// The language text decides the identifier; unknown regions fall back to
// the language's default, unknown languages to US English.
TEST(LanguageTest, Identifiers)
{
    struct Case {
        const char16_t* language;
        uint16_t id;
    };
    // The low ten bits of an identifier are the primary language and the bits above them the
    // sublanguage, so 0x0409 & 0x3FF gives 9. fr_CA shows the region fallback: it gets the same
    // 0x040C as fr_FR, though GetLanguageString still answers the text that was set.
    const Case cases[] = {{u"en_US", 0x0409}, {u"cs_CZ", 0x0405}, {u"de_DE", 0x0407},
                          {u"es_ES", 0x040A}, {u"fr_FR", 0x040C}, {u"it_IT", 0x0410},
                          {u"ja_JP", 0x0411}, {u"fr_CA", 0x040C}, {u"xx_YY", 0x0409}};
    for (const Case& c : cases) {
        QDR::SetLanguageString(c.language);
        EXPECT_EQ(QDR::GetLanguageString(), c.language);
        EXPECT_EQ(QDR::GetLanguageID(), c.id) << zereviz::utility::UTF16to8(c.language);
        EXPECT_EQ(QDR::GetPrimaryLanguageID(), c.id & 0x3FF);
    }
    QDR::SetLanguageString(u"");
    // With no language set explicitly, the answer comes from QVT_LANGUAGE, and the encoding after
    // the dot is dropped. The variable is read when the language is asked for, so setting it this
    // late still counts.
    setenv("QVT_LANGUAGE", "de_DE.UTF-8", 1);
    EXPECT_EQ(QDR::GetLanguageString(), u"de_DE");
    EXPECT_EQ(QDR::GetPrimaryLanguageID(), QDR::kLanguage_German);
    unsetenv("QVT_LANGUAGE");
    // The sublanguage goes in above bit 9: US English is 1, so 1 * 0x400 + 9 makes 0x0409.
    EXPECT_EQ(QDR::MakeLanguageID(QDR::kLanguage_English, QDR::kSubLanguage_English_US), 0x0409);
}

// The mix is deterministic, order-sensitive, and leaves the caller's count alone.
TEST(MixHashTest, Deterministic)
{
    // The caller keeps the running byte count in words[3] and raises it before each call that
    // mixes in a piece; MixInData only reads it. Both pieces go into the same HashValue, so the
    // second continues from the state the first one left.
    auto mix = [](std::string_view a, std::string_view b) {
        QDR::HashValue h;
        h.words[3] = uint32_t(a.size());
        QDR::MixHash::MixInData(h, a.data(), a.size());
        h.words[3] += uint32_t(b.size());
        QDR::MixHash::MixInData(h, b.data(), b.size());
        return h;
    };
    QDR::HashValue x = mix("Zq.ChannelMapBase.DriverNameBaseHash", "driver.1");
    QDR::HashValue y = mix("Zq.ChannelMapBase.DriverNameBaseHash", "driver.1");
    QDR::HashValue z = mix("Zq.ChannelMapBase.DriverNameBaseHash", "driver.2");
    // The same two pieces swapped give the same total count, so a difference from x can come only
    // from the order of mixing.
    QDR::HashValue w = mix("driver.1", "Zq.ChannelMapBase.DriverNameBaseHash");
    EXPECT_EQ(std::memcmp(&x, &y, 16), 0);
    EXPECT_NE(std::memcmp(&x, &z, 16), 0);
    EXPECT_NE(std::memcmp(&x, &w, 16), 0);
    // 36 bytes of the first text plus 8 of the second; a mix that wrote to the count would break
    // this sum.
    EXPECT_EQ(x.words[3], 44u);
    // Pinned, so keys stored with it stay valid from build to build.
    QDR::HashValue seed;
    seed.words[3] = 36;
    QDR::MixHash::MixInData(seed, "Zq.ChannelMapBase.DriverNameBaseHash", 36);
    EXPECT_EQ(seed.words[0], 0xF88CDB11u);
    EXPECT_EQ(seed.words[1], 0x606DD093u);
    EXPECT_EQ(seed.words[2], 0x9BE2A076u);
    QDR::HashValue empty;
    QDR::MixHash::MixInData(empty, "", 0);
    EXPECT_EQ(empty.words[0] | empty.words[1] | empty.words[2], 0u);
}

// The section is re-entrant for its holder and exclusive for others.
TEST(CriticalSectionTest, ReentrantAndExclusive)
{
    QDR::CriticalSection section;
    {
        QDR::CriticalSectionLock outer(section);
        QDR::CriticalSectionLock inner(section);
        // Starts as true, so the check below passes only if the other thread really ran and was
        // refused. The attempt needs its own thread, because the holder would be let in again.
        std::atomic<bool> got{true};
        std::thread other([&] { got = section.TryEnter(); });
        other.join();
        EXPECT_FALSE(got);
    }
    // Both locks are gone by now. If leaving the inner scope and the outer one did not undo both
    // entries, the section would still be held and TryEnter would fail. The thread that entered
    // also leaves, so the section is free for the counting below.
    std::thread other([&] {
        EXPECT_TRUE(section.TryEnter());
        section.Leave();
    });
    other.join();

    // A plain int on purpose: only the section keeps the 4 * 10000 increments from overwriting one
    // another.
    int counter = 0;
    std::vector<std::thread> threads;
    threads.reserve(4);
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                QDR::CriticalSectionLock lock(section);
                ++counter;
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(counter, 40000);
}

TEST(SyncPointTest, AllPartiesMeet)
{
    // Three parties: the two threads below and the test's own thread, whose Wait comes last and
    // releases them.
    QDR::SyncPoint point(3);
    std::atomic<int> arrived{0}, passed{0};
    std::vector<std::thread> threads;
    threads.reserve(2);
    for (int i = 0; i < 2; ++i)
        threads.emplace_back([&] {
            // Counted before Wait, so the test's thread can tell that both workers have started.
            // They may not have reached Wait yet, but neither can pass it before the third party
            // arrives, so the zero check below cannot fail by timing.
            ++arrived;
            point.Wait();
            ++passed;
        });
    while (arrived < 2)
        std::this_thread::yield();
    EXPECT_EQ(passed.load(), 0);
    point.Wait();
    for (auto& t : threads)
        t.join();
    EXPECT_EQ(passed.load(), 2);
}

// Counts its living instances, so a test can see when the pointee is really deleted. The count is
// not atomic, so instances must be made and destroyed on one thread.
struct Tracked {
    static inline int live = 0;
    Tracked() { ++live; }
    ~Tracked() { --live; }
    int value = 5;
};

// The counted pointer deletes on its last copy and refuses an empty dereference.
TEST(ObjectPtrTest, SharedCount)
{
    {
        QDR::ObjectPtr<Tracked, QDR::AtomicValue> a(new Tracked);
        QDR::ObjectPtr<Tracked> b = a;
        EXPECT_EQ(a.UseCount(), 2);
        // The move hands b's share to c without adding one. After a.Reset() c is the sole owner,
        // so the object lives until the scope ends.
        QDR::ObjectPtr<Tracked> c = std::move(b);
        // NOLINTNEXTLINE(bugprone-use-after-move): a moved-from pointer is empty, which is tested.
        EXPECT_FALSE(b);
        EXPECT_EQ(c->value, 5);
        a.Reset();
        EXPECT_EQ(Tracked::live, 1);
    }
    EXPECT_EQ(Tracked::live, 0);
    QDR::ObjectPtr<Tracked> empty;
    EXPECT_THROW(empty->value, QDR::NullInterfaceException);
    QDR::AtomicValue v(3);
    EXPECT_EQ(v.Increment(), 4);
    EXPECT_TRUE(v.CompareAndSet(4, 9));
    // The value is 9 by now, not the expected 4, so nothing is stored and the 9 stays.
    EXPECT_FALSE(v.CompareAndSet(4, 1));
    EXPECT_EQ(v.Get(), 9);
}

// Buffers given back are reused for a request of a similar size.
TEST(MemoryRecyclerTest, ReusesBuffers)
{
    auto recycler = std::make_shared<QDR::MemoryRecycler>();
    void* first;
    {
        // The inner scope matters: the buffer goes back to the pool only when b is destroyed, and
        // the pooled size is checked after that.
        QDR::MemoryBuffer b = recycler->Allocate(1 << 16);
        ASSERT_TRUE(b);
        EXPECT_EQ(b.GetSize(), size_t(1) << 16);
        first = b.GetData();
    }
    EXPECT_EQ(recycler->GetPooledBytes(), size_t(1) << 16);
    // 65436 bytes are asked for and the pooled 65536-byte block serves them, so the address is the
    // same and the pool is empty again.
    QDR::MemoryBuffer again = recycler->Allocate((1 << 16) - 100);
    EXPECT_EQ(again.GetData(), first);
    EXPECT_EQ(recycler->GetPooledBytes(), 0u);
    QDR::MemoryBuffer bigger = recycler->Allocate(1 << 20);
    EXPECT_NE(bigger.GetData(), first);
    recycler->SetPoolLimit(0);
    // Assigning an empty buffer lets go of the block that was held; with a limit of 0 it is freed
    // instead of pooled.
    again = QDR::MemoryBuffer();
    EXPECT_EQ(recycler->GetPooledBytes(), 0u) << "over the limit, buffers are freed";
    EXPECT_EQ(QDR::MemoryRecycler::Instance(), QDR::MemoryRecycler::Instance());

    void* block = QDR::Allocator::Allocate(24);
    ASSERT_NE(block, nullptr);
    // Dispose is told the same size that was allocated.
    QDR::Allocator::Dispose(block, 24);
}

class PassingTest : public QDR::Test {
public:
    PassingTest() : Test(u"passes") {}
    bool Run(UTF16String&) override { return true; }
};
// Lets an exception escape from Run, so the suite itself has to catch it and turn it into a
// failure.
class ThrowingTest : public QDR::Test {
public:
    ThrowingTest() : Test(u"throws") {}
    bool Run(UTF16String&) override { throw std::runtime_error("boom"); }
};

// Factory handed to the registry. The suite is built on the first call and kept for the life of
// the process, so repeated calls return the same object and don't add the tests twice.
QDR::Test* CreateSuite()
{
    static QDR::TestSuite* suite = [] {
        auto* s = new QDR::TestSuite(u"zq");
        s->AddTest(new PassingTest);
        s->AddTest(new ThrowingTest);
        return s;
    }();
    return suite;
}

// A suite runs every test, a throwing test fails it, and names register once.
TEST(TestRegistryTest, SuitesRunGuarded)
{
    EXPECT_TRUE(QDR::TestRegistry::RegisterTest(u"zq", CreateSuite));
    // A taken name is refused even with the same factory, and a null factory is refused as well.
    EXPECT_FALSE(QDR::TestRegistry::RegisterTest(u"zq", CreateSuite));
    EXPECT_FALSE(QDR::TestRegistry::RegisterTest(u"null", nullptr));
    QDR::Test* test = QDR::TestRegistry::GetTest(u"zq");
    ASSERT_NE(test, nullptr);
    UTF16String log;
    EXPECT_FALSE(test->Run(log));
    // The log carries both the exception's text and the failing test as suite/test, while the test
    // that passed is not reported as failed.
    EXPECT_NE(log.find(u"boom"), UTF16String::npos);
    EXPECT_NE(log.find(u"zq/throws failed"), UTF16String::npos);
    EXPECT_EQ(log.find(u"passes failed"), UTF16String::npos);
    EXPECT_EQ(QDR::TestRegistry::GetTest(u"unknown"), nullptr);
    // The registry outlives this test, so the name is released; otherwise the first registration
    // would fail when the tests are repeated in one process.
    EXPECT_TRUE(QDR::TestRegistry::UnregisterTest(u"zq"));
}

// The alert shows once per flag, never as a dialog, and answers the configured choice.
TEST(UnhandledExceptionTest, OncePerFlag)
{
    std::vector<std::string> shown;
    QDR::SetUnhandledExceptionAlertHandler([&](const std::string& text) { shown.push_back(text); });
    bool flag = false;
    EXPECT_FALSE(QDR::ThrowAfterUnhandledExceptionAlert(flag, std::string("first")));
    EXPECT_TRUE(flag);
    // The flag is already set, so no alert is shown, yet the call still answers the configured
    // choice.
    EXPECT_FALSE(QDR::ThrowAfterUnhandledExceptionAlert(flag, std::string("second")));
    QDR::SetRethrowAfterUnhandledExceptionAlert(true);
    // A fresh flag, since the used one would suppress the third alert.
    bool other = false;
    EXPECT_TRUE(QDR::ThrowAfterUnhandledExceptionAlert(other, UTF16String(u"third")));
    QDR::SetRethrowAfterUnhandledExceptionAlert(false);
    // The handler holds a reference to the local vector, so it must be removed before the test
    // returns.
    QDR::SetUnhandledExceptionAlertHandler(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"first", "third"}));
    EXPECT_EQ(QDR::Win32ExceptionCodeToString(0xC0000005), u"EXCEPTION_ACCESS_VIOLATION");
    EXPECT_EQ(QDR::Win32ExceptionCodeToString(0x12345678), u"Unknown exception 0x12345678");
}

TEST(AutomationDataCollectorTest, ResultsByTag)
{
    auto& c = QDR::AutomationDataCollector::Instance();
    // The collector is shared by the whole process, so whatever was recorded before is dropped
    // first.
    c.Clear();
    c.AddResult(u"Results", {u"Success", u"true"});
    c.AddResult(u"Other", {u"k", u"v"});
    c.AddResult(u"Results", {u"Value", u"1.5"});
    EXPECT_EQ(c.GetResults(u"Results"),
              (std::vector<QDR::AutomationDataCollector::Entry>{{u"Success", u"true"}, {u"Value", u"1.5"}}));
    // Tags come in the order of their first use, not sorted, and the second "Results" entry adds
    // no second tag.
    EXPECT_EQ(c.GetTags(), (std::vector<UTF16String>{u"Results", u"Other"}));
    c.Clear();
    EXPECT_TRUE(c.GetResults(u"Results").empty());
}

// The process id is this process's; local time splits a moment with the
// zone of TZ (UTC here, and a fixed offset zone).
TEST(FoundationTest, ProcessIdAndLocalTime)
{
    EXPECT_EQ(QDR::SystemInfo::GetCurrentProcessId(), uint32_t(::getpid()));
    const char* old = std::getenv("TZ");
    // Copied at once, because the setenv calls below may invalidate the pointer from getenv.
    // Afterwards old only tells whether TZ was set at all, which decides between restoring and
    // unsetting it.
    const std::string saved = old ? old : "";
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
    QDR::SystemInfo::LocalTime t;
    ASSERT_TRUE(QDR::SystemInfo::ToLocalTime(1700000000, t)); // 2023-11-14 22:13:20 UTC
    EXPECT_EQ(t.year, 2023);
    EXPECT_EQ(t.month, 11);
    EXPECT_EQ(t.day, 14);
    EXPECT_EQ(t.hour, 22);
    EXPECT_EQ(t.minute, 13);
    EXPECT_EQ(t.second, 20);
    ::setenv("TZ", "XYZ-2", 1);
    ::tzset();
    // In a TZ text the offset counts westward, so XYZ-2 lies two hours ahead of UTC: 22:13:20 on
    // the 14th becomes 00:13:20 on the 15th.
    ASSERT_TRUE(QDR::SystemInfo::ToLocalTime(1700000000, t));
    EXPECT_EQ(t.day, 15);
    EXPECT_EQ(t.hour, 0);
    if (old)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

TEST(FoundationTest, CountedStartAndParams)
{
    EXPECT_EQ(QDR::Foundation::Initialize(), QDR::kSuccess);
    EXPECT_EQ(QDR::Foundation::Initialize(), QDR::kSuccess);
    EXPECT_EQ(QDR::Foundation::Terminate(), QDR::kSuccess);
    // Two starts and one shut-down leave a count of one, so the foundation stays up until the
    // second Terminate.
    EXPECT_TRUE(QDR::Foundation::IsInitialized());
    EXPECT_EQ(QDR::Foundation::Terminate(), QDR::kSuccess);
    EXPECT_FALSE(QDR::Foundation::IsInitialized());
    EXPECT_EQ(QDR::Foundation::Terminate(), QDR::kSuccess) << "an extra shut-down is harmless";
    EXPECT_GE(QDR::SystemInfo::GetCPUCount(), 1u);
#if defined(__x86_64__)
    // SSE2 is part of the x86-64 baseline, so the answer is certain there; other processors are
    // not asked.
    EXPECT_TRUE(QDR::SystemInfo::ProcessorSupportsSSE2());
#endif
    QDR::ParamRect<CRect> r(10, 20, 110, 70);
    // The arguments are left, top, right and bottom: 110 - 10 is 100 wide and 70 - 20 is 50 high.
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_NE(r, (QDR::ParamRect<CRect>(10, 20, 110, 71)));
    EXPECT_EQ((QDR::ParamPoint<CPoint>(3, -4)), (QDR::ParamPoint<CPoint>(3, -4)));
}

} // namespace
