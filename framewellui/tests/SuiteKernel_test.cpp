/*
 * Runs the kernel inside the test process on a set of scripted host callbacks, and checks its
 * error codes, suites, plug-ins, messages, property blocks and tracked memory. The fixture starts
 * a fresh kernel before a test and shuts it down after. What the host callbacks see lands in gLog,
 * and what a plug-in answers comes from gEntry, so a test sets up both worlds by changing these
 * two globals. Plug-ins are in-process functions, apart from one test that loads real modules.
 * Property blocks are built byte by byte, so that damaged ones can be made from good ones.
 */
#include "Kernel/SuiteKernel.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "qelcore/String.h"

using namespace Frw::Kernel;

namespace {

// What the host callbacks have seen, plus the one switch they obey. SetUp replaces the whole
// object, so nothing carries over from one test to the next.
struct HostLog {
    std::vector<HBErr> reported;
    std::vector<int32_t> notified;
    // Read at each allocation, so a test can turn it on around a single call. Freeing ignores it.
    bool failAllocations = false;
};
HostLog gLog;

// malloc(0) may return null, which would look like a failed allocation, so a size of zero asks for
// one byte.
void* TestAllocate(size_t size, void*) { return gLog.failAllocations ? nullptr : std::malloc(size ? size : 1); }
void TestFree(void* p, void*) { std::free(p); }
// When told to fail it does not call realloc at all, so the old block stays valid and still has to
// be freed.
void* TestReallocate(void* p, size_t size, void*) { return gLog.failAllocations ? nullptr : std::realloc(p, size); }
void TestReport(HBErr code, void*) { gLog.reported.push_back(code); }
void TestNotify(int32_t kind, const void*, void*) { gLog.notified.push_back(kind); }

// A PiPL block: the unread word, the count, then the properties.
struct PiplBuilder {
    // The eight zero bytes already form a complete block with a count of 0, which is what
    // HostPlugin passes by default.
    std::vector<uint8_t> bytes = std::vector<uint8_t>(8, 0);
    int32_t count = 0;
    void Word(uint32_t v)
    {
        bytes.insert(bytes.end(), reinterpret_cast<uint8_t*>(&v), reinterpret_cast<uint8_t*>(&v) + 4);
    }
    // Appends a 16-byte head (vendor, key, id, length) and then the data. The length is that of
    // the data without its padding: 13 bytes of data are stored with length 13 but take up 16.
    PiplBuilder& Add(uint32_t key, const std::vector<uint8_t>& data, uint32_t id = 0)
    {
        Word(kVendor);
        Word(key);
        Word(id);
        Word(uint32_t(data.size()));
        bytes.insert(bytes.end(), data.begin(), data.end());
        // The block starts at 8 bytes and a head is 16, so padding the total size to a multiple of
        // 4 also aligns the next head.
        while (bytes.size() % 4)
            bytes.push_back(0);
        ++count;
        // The count is written again after each property, so the block is complete after any Add.
        // The pointer is fetched here because the inserts above may have moved the bytes.
        std::memcpy(bytes.data() + 4, &count, 4);
        return *this;
    }
    // The terminating zero belongs to the data: "Cut" is stored with length 4.
    PiplBuilder& Text(uint32_t key, const std::string& text)
    {
        std::vector<uint8_t> d(text.begin(), text.end());
        d.push_back(0);
        return Add(key, d);
    }
};

// Builds the data of one exports property: a word of 1, a size word, the name with its zero padded
// to 4 bytes, then the version. For "Wanted Suite" the name takes 13 bytes, padded to 16, so the
// size word is 20 and the whole is 28 bytes.
std::vector<uint8_t> Exports(const std::string& name, int32_t version)
{
    std::vector<uint8_t> d(4, 0);
    uint32_t one = 1;
    std::memcpy(d.data(), &one, 4);
    std::vector<uint8_t> entry(name.begin(), name.end());
    entry.push_back(0);
    while (entry.size() % 4)
        entry.push_back(0);
    // The size covers the padded name and the version, but neither itself nor the leading word.
    uint32_t rest = uint32_t(entry.size() + 4);
    d.insert(d.end(), reinterpret_cast<uint8_t*>(&rest), reinterpret_cast<uint8_t*>(&rest) + 4);
    d.insert(d.end(), entry.begin(), entry.end());
    d.insert(d.end(), reinterpret_cast<uint8_t*>(&version), reinterpret_cast<uint8_t*>(&version) + 4);
    return d;
}

// In-process plug-ins: a host entry that a test scripts.
std::function<HBErr(const char*, const char*, void*)> gEntry;
// A plain function that forwards to gEntry, because a lambda with captures cannot be passed as a
// function pointer. Calling an empty std::function would throw, so without a script the plug-in
// answers 0.
HBErr ScriptedEntry(const char* caller, const char* selector, void* message)
{
    return gEntry ? gEntry(caller, selector, message) : 0;
}

// Stand for suite function tables. The tests compare their addresses and do not read the contents,
// so the two must be separate objects.
const int kDummyTable[4] = {1, 2, 3, 4};
const int kOtherTable[4] = {5, 6, 7, 8};

class SuiteKernel : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Cleared before Startup, so that whatever the kernel reports while starting is already in
        // this test's log.
        gLog = HostLog{};
        gEntry = nullptr;
        HBHostProcs host{};
        host.allocateBlock = host.allocateRecord = TestAllocate;
        host.freeBlock = host.freeRecord = TestFree;
        host.reallocateBlock = host.reallocateRecord = TestReallocate;
        host.reportError = TestReport;
        host.notify = TestNotify;
        // The name given here is an adapter's name from then on: the table of error codes expects
        // adding a second "Native" adapter to fail.
        ASSERT_EQ(Startup(&host, "Native", nullptr), 0);
    }
    void TearDown() override
    {
        // Shutdown runs with working allocations even if a test ended early and left the switch
        // on.
        gLog.failAllocations = false;
        // The scripts capture locals of the test body by reference, and those are gone by now. A
        // message sent during Shutdown must not reach them.
        gEntry = nullptr;
        Shutdown();
    }

public:
    // Adds a plug-in to the default list and gives it ScriptedEntry as its entry. The path names
    // no real file, and adding still succeeds. The check is an EXPECT because ASSERT macros need a
    // function that returns void.
    HBPlugin* HostPlugin(const PiplBuilder& pipl = PiplBuilder())
    {
        HBPlugin* p = nullptr;
        EXPECT_EQ(AddPlugin(nullptr, "/nowhere/plugin.so", pipl.bytes.data(), pipl.bytes.size(), nullptr, nullptr, &p),
                  0);
        SetPluginHostEntry(p, ScriptedEntry, nullptr);
        return p;
    }
    // The scripts compare callers and selectors with ==, by address, so they rely on the kernel
    // sending the same pointers that MessageName returns.
    static Atom Name(int index) { return MessageName(index); }
};

// Tells whether the code reached the host at least once; repeats make no difference.
bool Reported(HBErr code)
{
    for (HBErr c : gLog.reported)
        if (c == code)
            return true;
    return false;
}

} // namespace

// One table row for each code. A row states the call that must return the code and whether the
// host's report callback must have seen it too.
TEST_F(SuiteKernel, EveryErrorCodeComesFromItsCallAndReportedOnesReachTheHost)
{
    struct Case {
        const char* what;
        HBErr code;
        // Checked both ways: a code that should stay silent fails the row if it was reported.
        bool reported;
        std::function<HBErr(SuiteKernel&)> call;
    };
    const std::vector<Case> cases = {
        {"SExi", kErrSuiteExists, false,
         [](SuiteKernel&) {
             // The name and both versions match, so the second add is refused although its table
             // differs.
             AddSuite(nullptr, nullptr, "S", 1, 1, kDummyTable, nullptr);
             return AddSuite(nullptr, nullptr, "S", 1, 1, kOtherTable, nullptr);
         }},
        {"SIVs", kErrInternalVersionZero, true,
         [](SuiteKernel&) { return AddSuite(nullptr, nullptr, "S", 1, 0, kDummyTable, nullptr); }},
        {"S!Fd", kErrSuiteNotFound, true,
         [](SuiteKernel&) {
             const void* f = nullptr;
             return AcquireSuite(nullptr, "Missing", 1, 0, &f);
         }},
        {"SRel", kErrSuiteReleased, true,
         [](SuiteKernel&) {
             // The suite exists but was not acquired, so there is no use to give back.
             AddSuite(nullptr, nullptr, "S", 1, 1, kDummyTable, nullptr);
             return ReleaseSuite(nullptr, "S", 1, 1);
         }},
        {"SLIt", kErrSuiteListChanged, true,
         [](SuiteKernel&) {
             HBSuiteListIterator* it = nullptr;
             // The iterator is made before the add. The change to the list then makes the next
             // step fail, and the iterator must still be deleted.
             NewSuiteListIterator(nullptr, &it);
             AddSuite(nullptr, nullptr, "S", 1, 1, kDummyTable, nullptr);
             HBSuite* s = nullptr;
             HBErr e = NextSuite(it, &s);
             DeleteSuiteListIterator(it);
             return e;
         }},
        {"PiH0", kErrPluginHasNoFunctions, false,
         [](SuiteKernel& t) {
             HBPlugin* p = t.HostPlugin();
             // A null table announces the suite without supplying its functions.
             AddSuite(nullptr, p, "Late", 1, 1, nullptr, nullptr);
             // Acquiring an announced suite would start the plug-in to get the table. With the
             // flags set by hand the startup counts as done, and the suite is still without
             // functions.
             p->flags |= kStarted | kStartupFinished;
             const void* f = nullptr;
             return AcquireSuite(nullptr, "Late", 1, 1, &f);
         }},
        {"PiLI", kErrPluginListChanged, true,
         [](SuiteKernel& t) {
             HBPluginListIterator* it = nullptr;
             NewPluginListIterator(nullptr, &it);
             // Adds to the list that the iterator above was made for.
             t.HostPlugin();
             HBPlugin* p = nullptr;
             HBErr e = NextPlugin(it, &p);
             DeletePluginListIterator(it);
             return e;
         }},
        {"P!Fd", kErrPluginNotFound, false,
         [](SuiteKernel&) {
             HBPlugin* p = nullptr;
             return GetNamedPlugin(nullptr, "nobody", &p);
         }},
        {"BdAL", kErrAdapterListChanged, true,
         [](SuiteKernel&) {
             HBAdapterListIterator* it = nullptr;
             NewAdapterListIterator(nullptr, &it);
             AddAdapter(nullptr, nullptr, "Other", 1, nullptr);
             HBAdapter* a = nullptr;
             HBErr e = NextAdapter(it, &a);
             DeleteAdapterListIterator(it);
             return e;
         }},
        {"AdEx", kErrAdapterExists, true,
         [](SuiteKernel&) { return AddAdapter(nullptr, nullptr, "Native", 1, nullptr); }},
        {"?Adp", kErrNoAdapter, true,
         [](SuiteKernel&) {
             HBPlugin* p = nullptr;
             return AddPlugin(nullptr, "/x.so", nullptr, 0, "No Such Adapter", nullptr, &p);
         }},
        {"BPrI", kErrPropertyListChanged, true,
         [](SuiteKernel&) {
             HBPropertyList* l = nullptr;
             AllocatePropertyList(&l);
             HBPropertyListIterator* it = nullptr;
             NewPropertyListIterator(l, &it);
             // The property is added behind the iterator's back. Its length of 2 is "x" with its
             // zero.
             AddProperty(l, kVendor, kPropName, 0, "x", 2, 0, 0, nullptr);
             HBProperty* p = nullptr;
             HBErr e = NextProperty(it, &p);
             DeletePropertyListIterator(it);
             FreePropertyList(l);
             return e;
         }},
        {"NHBP", kErrForeignPlugin, true,
         [](SuiteKernel& t) {
             HBPlugin* adapterPlugin = t.HostPlugin();
             AddAdapter(nullptr, adapterPlugin, "Foreign", 1, nullptr);
             HBPlugin* p = nullptr;
             // This plug-in belongs to the "Foreign" adapter instead of "Native", and acquiring it
             // is therefore refused.
             AddPlugin(nullptr, "/x.so", nullptr, 0, "Foreign", nullptr, &p);
             HBAccess* a = nullptr;
             return AcquirePlugin(p, &a);
         }},
        {"AISC", kErrPluginBusy, false,
         [](SuiteKernel& t) {
             HBPlugin* p = t.HostPlugin();
             // Puts the plug-in by hand into the state in which a message is refused as busy.
             p->flags |= kAccessNotifying;
             HBErr r = 0;
             return SendMessage(p, Name(0), Name(1), nullptr, &r);
         }},
        {"!Acq", kErrCannotAcquire, true,
         [](SuiteKernel&) {
             HBPlugin* p = nullptr;
             // Adding does not need the file to exist. The failure comes with the acquire, which
             // also marks the plug-in as failed.
             AddPlugin(nullptr, "/nowhere/missing.so", nullptr, 0, nullptr, nullptr, &p);
             HBAccess* a = nullptr;
             HBErr e = AcquirePlugin(p, &a);
             EXPECT_TRUE(p->flags & kFailed);
             return e;
         }},
        {"AlRl", kErrAccessReleased, true,
         [](SuiteKernel& t) {
             HBPlugin* p = t.HostPlugin();
             HBAccess* a = nullptr;
             AcquirePlugin(p, &a);
             ReleasePlugin(a);
             // One acquire allows one release, so this second one is refused.
             return ReleasePlugin(a);
         }},
        {"!Now", kErrBlocksOutstanding, true,
         [](SuiteKernel&) {
             void* b = nullptr;
             // A single live block is enough to refuse the switch. It is freed before returning so
             // that the row leaves nothing behind.
             AllocateBlock(4, "held", &b);
             HBErr e = SetBlockDebug(1);
             FreeBlock(b);
             return e;
         }},
        {"!Nbl", kErrNoBlockDebug, true,
         [](SuiteKernel&) {
             void* b = nullptr;
             return GetFirstBlock(&b);
         }},
        {"Parm", kErrParameter, false, [](SuiteKernel&) { return BasicSuite()->AcquireSuite(nullptr, 1, nullptr); }},
        {"-148", kErrOutOfMemory, true,
         [](SuiteKernel&) {
             // On just for this call, since Startup needed working allocations.
             gLog.failAllocations = true;
             HBErr e = AddSuite(nullptr, nullptr, "New", 1, 1, kDummyTable, nullptr);
             gLog.failAllocations = false;
             return e;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each row gets a new kernel and an empty log, so a suite or report of an earlier row
        // cannot affect it. The framework has run SetUp once before the loop and runs TearDown
        // once after it, so the calls stay paired.
        TearDown();
        SetUp();
        HBErr got = c.call(*this);
        EXPECT_EQ(got, c.code);
        EXPECT_EQ(Reported(c.code), c.reported);
    }
}

TEST_F(SuiteKernel, InternalVersionZeroFindsTheHighestAndAFailedAddChangesNothing)
{
    ASSERT_EQ(AddSuite(nullptr, nullptr, "S", 1, 2, kDummyTable, nullptr), 0);
    ASSERT_EQ(AddSuite(nullptr, nullptr, "S", 1, 5, kOtherTable, nullptr), 0);
    // Added last but not the highest: of 2, 5 and 3, version 0 must find 5 and not the latest
    // addition.
    ASSERT_EQ(AddSuite(nullptr, nullptr, "S", 1, 3, kDummyTable, nullptr), 0);
    const void* f = nullptr;
    ASSERT_EQ(AcquireSuite(nullptr, "S", 1, 0, &f), 0);
    EXPECT_EQ(f, kOtherTable);
    int32_t before = DefaultSuiteList()->number;
    EXPECT_EQ(AddSuite(nullptr, nullptr, "S", 1, 5, kDummyTable, nullptr), kErrSuiteExists);
    EXPECT_EQ(DefaultSuiteList()->number, before);
    // Still the first table: the refused add did not replace it.
    ASSERT_EQ(AcquireSuite(nullptr, "S", 1, 5, &f), 0);
    EXPECT_EQ(f, kOtherTable);
    // A different API version is another suite.
    EXPECT_EQ(AcquireSuite(nullptr, "S", 2, 0, &f), kErrSuiteNotFound);
}

// A search that finds nothing returns 0 with a null suite and leaves a record. The same search
// repeated leaves no second record, and adding the suite removes the record and raises the flag.
TEST_F(SuiteKernel, AMissedSearchIsRecordedOnceAndAnAddSetsTheNeededSuiteFlag)
{
    HBSuite* s = nullptr;
    EXPECT_EQ(FindSuite(nullptr, "Later", 1, 0, &s), 0);
    EXPECT_EQ(FindSuite(nullptr, "Later", 1, 0, &s), 0);
    EXPECT_EQ(s, nullptr);
    EXPECT_EQ(MissedSearchCount(nullptr), 1u);
    EXPECT_EQ(GetPluginListNeededSuiteAvailable(nullptr), 0);
    ASSERT_EQ(AddSuite(nullptr, nullptr, "Later", 1, 1, kDummyTable, nullptr), 0);
    EXPECT_EQ(MissedSearchCount(nullptr), 0u);
    // Asking also clears the flag, so the second call gets 0.
    EXPECT_EQ(GetPluginListNeededSuiteAvailable(nullptr), 1);
    EXPECT_EQ(GetPluginListNeededSuiteAvailable(nullptr), 0);
}

// The plug-in's first startup answers that the suite was not found, the second supplies the table.
// The first must leave the plug-in unstarted, or the second would not take place.
TEST_F(SuiteKernel, AnAnnouncedSuiteStartsItsPluginOnceAndANotFoundStartLeavesItStartable)
{
    HBPlugin* p = HostPlugin();
    ASSERT_EQ(AddSuite(nullptr, p, "Late", 1, 1, nullptr, nullptr), 0);
    int startups = 0;
    HBErr answer = kErrSuiteNotFound;
    gEntry = [&](const char* caller, const char* selector, void*) -> HBErr {
        if (caller == Name(0) && selector == Name(1)) {
            ++startups;
            if (answer == 0)
                AddSuite(nullptr, p, "Late", 1, 1, kDummyTable, nullptr);
            return answer;
        }
        return 0;
    };
    const void* f = nullptr;
    EXPECT_EQ(AcquireSuite(nullptr, "Late", 1, 1, &f), kErrSuiteNotFound);
    EXPECT_EQ(f, nullptr);
    EXPECT_EQ(startups, 1);
    // Without the flag the next acquire sends the startup message again.
    EXPECT_FALSE(p->flags & kStarted);
    answer = 0;
    ASSERT_EQ(AcquireSuite(nullptr, "Late", 1, 1, &f), 0);
    EXPECT_EQ(f, kDummyTable);
    EXPECT_EQ(startups, 2);
    EXPECT_TRUE(p->flags & kStartupFinished);
    EXPECT_TRUE(p->flags & kProvidesSuites);
    // The second successful acquire, without another startup. The failed one above takes no use,
    // so two releases are due below.
    ASSERT_EQ(AcquireSuite(nullptr, "Late", 1, 1, &f), 0);
    EXPECT_EQ(startups, 2);
    // Released as often as acquired, then one more is refused.
    EXPECT_EQ(ReleaseSuite(nullptr, "Late", 1, 1), 0);
    EXPECT_EQ(ReleaseSuite(nullptr, "Late", 1, 1), 0);
    EXPECT_EQ(ReleaseSuite(nullptr, "Late", 1, 1), kErrSuiteReleased);
}

TEST_F(SuiteKernel, ASecondMessageDuringStartupIsBusyAndAnExceptionIsCaught)
{
    HBPlugin* p = HostPlugin();
    HBErr inner = 0;
    gEntry = [&](const char* caller, const char* selector, void*) -> HBErr {
        if (caller == Name(0) && selector == Name(1)) {
            HBErr r = 0;
            // Sent from inside the plug-in's own startup, so it is refused as busy and does not
            // reach the script a second time.
            inner = SendMessage(p, Name(5), Name(6), nullptr, &r);
        }
        return 0;
    };
    EXPECT_EQ(StartupPlugin(p), 0);
    EXPECT_EQ(inner, kErrPluginBusy);
    // The refused message must not leave its mark on the plug-in once the startup is over.
    EXPECT_FALSE(p->flags & kMarkedMessage);
    EXPECT_EQ(gLog.notified, std::vector<int32_t>{kNotifyStarting});

    // The exception must end inside SendMessage, which turns it into an error code and reports it
    // to the host.
    gEntry = [](const char*, const char*, void*) -> HBErr { throw std::runtime_error("inside the plug-in"); };
    HBErr r = 0;
    EXPECT_EQ(SendMessage(p, Name(5), Name(6), nullptr, &r), kErrNoAdapter);
    EXPECT_TRUE(Reported(kErrNoAdapter));
}

TEST_F(SuiteKernel, MessageDataCarriesTheCheckWordAndGlobalsComeBack)
{
    HBPlugin* p = HostPlugin();
    // Static, so that the lambda can use it without a capture.
    static int globals = 0;
    gEntry = [](const char*, const char*, void* message) -> HBErr {
        auto* d = static_cast<HBMessageData*>(message);
        // Returning here leaves globals unset, so a wrong check word or a missing basic suite
        // makes the comparison below fail.
        if (d->check != HB_MESSAGE_CHECK || !d->basic)
            return -1;
        d->globals = &globals;
        return 0;
    };
    HBErr r = 0;
    EXPECT_EQ(SendMessage(p, Name(5), Name(6), nullptr, &r), 0);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(p->globals, &globals);
    HBAccess* a = nullptr;
    ASSERT_EQ(GetPluginAccess(p, &a), 0);
    ASSERT_NE(a, nullptr);
    // The access made for the message is still there, but its use has been given back.
    EXPECT_EQ(a->useCount, 0);
}

TEST_F(SuiteKernel, StartupExportStartsEveryPluginExportingTheSuite)
{
    PiplBuilder exporting;
    exporting.Add(kPropExports, Exports("Wanted Suite", 2));
    int starts = 0;
    gEntry = [&](const char* caller, const char* selector, void*) -> HBErr {
        if (caller == Name(0) && selector == Name(1))
            ++starts;
        return 0;
    };
    HostPlugin(exporting);
    HostPlugin(exporting);
    // The same suite in version 3, which the search for version 2 must leave alone.
    PiplBuilder otherVersion;
    otherVersion.Add(kPropExports, Exports("Wanted Suite", 3));
    HostPlugin(otherVersion);
    int32_t started = 0;
    EXPECT_EQ(StartupExport(nullptr, "Wanted Suite", 2, &started), 0);
    // Comes back as 1 although two plug-ins were started; the script's own counter shows the two.
    EXPECT_EQ(started, 1);
    EXPECT_EQ(starts, 2);
}

TEST_F(SuiteKernel, ModulesAreEnteredByTheirNamedEntryElseThroughPluginMain)
{
    struct Case {
        const char* file;
        bool named;
    };
    for (const Case& c : {Case{"kernelplugin_named.so", true}, Case{"kernelplugin_main.so", false}}) {
        SCOPED_TRACE(c.file);
        std::string path = std::string(FRAMEWELLUI_FIXTURE_DIR) + "/" + c.file;
        PiplBuilder pipl;
        // Both files are given the same entry name, and the file decides whether it is found. The
        // name property is what GetNamedPlugin searches for.
        pipl.Text(kPropName, c.file).Text(kPropEntryName, "FixtureEntry");
        HBPlugin* p = nullptr;
        ASSERT_EQ(AddPlugin(nullptr, path.c_str(), pipl.bytes.data(), pipl.bytes.size(), nullptr, nullptr, &p), 0);
        HBPlugin* byName = nullptr;
        EXPECT_EQ(GetNamedPlugin(nullptr, c.file, &byName), 0);
        EXPECT_EQ(byName, p);
        // Starts at -1, so the 0 below shows that the result was written.
        HBErr r = -1;
        ASSERT_EQ(SendMessage(p, Name(5), Name(6), nullptr, &r), 0);
        EXPECT_EQ(r, 0);

        QDR::ObjectPtr<QDR::Module> module;
        // The counters show the kernel's calls because the platform's loader gives back a library
        // that is already in the process instead of a second copy.
        ASSERT_EQ(QDR::Module::Load(zereviz::utility::UTF8to16(path), module), QDR::kSuccess);
        auto* named = static_cast<int32_t*>(module->GetProcAddress("gFixtureNamedCalls"));
        auto* main = static_cast<int32_t*>(module->GetProcAddress("gFixtureMainCalls"));
        auto* check = static_cast<uint32_t*>(module->GetProcAddress("gFixtureLastCheck"));
        // The pointers are read below, and FAIL returns from the test before that.
        if (!named || !main || !check) {
            FAIL() << "the fixture's counters are missing";
        }
        // The load notification, then the message.
        EXPECT_EQ(c.named ? *named : *main, 2);
        // When the named entry exists, the main one must not have been called at all.
        if (c.named) {
            EXPECT_EQ(*main, 0);
        }
        EXPECT_EQ(*check, HB_MESSAGE_CHECK);
    }
}

// A count or length in the block may claim more than there is. The walk keeps the properties that
// lie wholly inside and still returns 0. The good block has 60 bytes: 8 of header, 20 for "Cut"
// and 32 for "FixtureEntry".
TEST_F(SuiteKernel, PiplBlocksAreWalkedOnlyAsFarAsTheyHold)
{
    PiplBuilder whole;
    whole.Text(kPropName, "Cut").Text(kPropEntryName, "FixtureEntry");
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        int expected;
    };
    std::vector<Case> cases;
    auto claimMore = whole.bytes;
    int32_t many = 1000000;
    std::memcpy(claimMore.data() + 4, &many, 4);
    cases.push_back({"count past the end", claimMore, 2});
    auto longLength = whole.bytes;
    // Large enough to wrap in 32 bits: added to the data's offset of 24 it gives 8, which would
    // look as if it fitted.
    uint32_t huge = 0xFFFFFFF0u;
    std::memcpy(longLength.data() + 8 + 12, &huge, 4); // the first property's length
    cases.push_back({"length past the end", longLength, 0});
    auto cutHead = whole.bytes;
    // Leaves 50 bytes. The second property's data starts at 44 and needs 13 bytes, so just the
    // first property counts.
    cutHead.resize(cutHead.size() - 10);
    cases.push_back({"second property cut", cutHead, 1});
    // The count occupies bytes 4 to 7, so five bytes end inside it.
    cases.push_back({"too short for a count", std::vector<uint8_t>(5, 0xFF), 0});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A heap copy of exactly the block's size, so the sanitizer sees any
        // read past it.
        std::unique_ptr<uint8_t[]> exact(new uint8_t[c.bytes.size()]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        HBPropertyList* list = nullptr;
        ASSERT_EQ(AllocatePropertyList(&list), 0);
        EXPECT_EQ(AddPIPLProperties(list, exact.get(), c.bytes.size(), 0, 1), 0);
        EXPECT_EQ(list->number, c.expected);
        FreePropertyList(list);
    }
    // An 'expt' entry whose size runs past the property starts nothing.
    auto ex = Exports("Wanted Suite", 2);
    uint32_t bad = 4000;
    // Overwrites the size word, which was 20, in a property of 28 bytes.
    std::memcpy(ex.data() + 4, &bad, 4);
    PiplBuilder exporting;
    exporting.Add(kPropExports, ex);
    int starts = 0;
    // Counts any message, not just startups, so the 0 below means that the plug-in was not called
    // at all.
    gEntry = [&](const char*, const char*, void*) -> HBErr { return ++starts, 0; };
    HostPlugin(exporting);
    int32_t started = 0;
    EXPECT_EQ(StartupExport(nullptr, "Wanted Suite", 2, &started), 0);
    EXPECT_EQ(started, 0);
    EXPECT_EQ(starts, 0);
}

TEST_F(SuiteKernel, AFileSpecificationThatDoesNotFitIsRefusedNotCut)
{
    // One less than the buffer, which leaves room for the terminating zero.
    std::string longest(kFileSpecSize - 1, 'a');
    longest[0] = '/';
    HBPlugin* p = nullptr;
    EXPECT_EQ(AddPlugin(nullptr, longest.c_str(), nullptr, 0, nullptr, nullptr, &p), 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(std::string(p->fileSpec), longest);
    std::string tooLong = longest + "b";
    int32_t before = DefaultPluginList()->number;
    EXPECT_EQ(AddPlugin(nullptr, tooLong.c_str(), nullptr, 0, nullptr, nullptr, &p), kErrParameter);
    // The pointer still held the plug-in from the add above, so null here shows that a refused add
    // clears it.
    EXPECT_EQ(p, nullptr);
    EXPECT_EQ(DefaultPluginList()->number, before);
    // Without a specification the running program's own path.
    ASSERT_EQ(AddPlugin(nullptr, nullptr, nullptr, 0, nullptr, nullptr, &p), 0);
    // Just the program's name is checked, since its folder depends on where the tests are built.
    EXPECT_NE(std::string(p->fileSpec).find("FramewellUI_tests"), std::string::npos);
}

TEST_F(SuiteKernel, TheBasicSuiteAcquiresAndItsIsEqualTreatsNullsAsDifferent)
{
    HBBasicSuite* basic = BasicSuite();
    // Two nulls are not equal either.
    EXPECT_EQ(basic->IsEqual(nullptr, nullptr), 0);
    EXPECT_EQ(basic->IsEqual("a", nullptr), 0);
    EXPECT_EQ(basic->IsEqual("a", "a"), 1);
    EXPECT_EQ(basic->IsEqual("a", "b"), 0);
    ASSERT_EQ(AddSuite(nullptr, nullptr, "Draw", 1, 1, kDummyTable, nullptr), 0);
    const void* f = nullptr;
    EXPECT_EQ(basic->AcquireSuite("Draw", 1, &f), 0);
    EXPECT_EQ(f, kDummyTable);
    EXPECT_EQ(basic->ReleaseSuite("Draw", 1), 0);
    // One acquire through the basic suite allows one release, as with the kernel's own calls.
    EXPECT_EQ(basic->ReleaseSuite("Draw", 1), kErrSuiteReleased);
    EXPECT_EQ(basic->Undefined(), 0);
}

TEST_F(SuiteKernel, DebugBlocksAreChainedWithTheirDescriptions)
{
    void* early = nullptr;
    ASSERT_EQ(BasicSuite()->AllocateBlock(8, &early), 0);
    // A block from the basic suite counts as outstanding as well, so it has to be freed before the
    // switch is accepted.
    EXPECT_EQ(SetBlockDebug(1), kErrBlocksOutstanding);
    BasicSuite()->FreeBlock(early);
    ASSERT_EQ(SetBlockDebug(1), 0);
    void* a = nullptr;
    void* b = nullptr;
    ASSERT_EQ(AllocateBlock(10, "ten", &a), 0);
    ASSERT_EQ(AllocateBlock(20, "twenty", &b), 0);
    void* grown = nullptr;
    // From here on the block is known by grown, and a must not be used or freed again.
    ASSERT_EQ(ReallocateBlock(a, 4000, "grown", &grown), 0);
    std::vector<std::string> seen;
    void* walk = nullptr;
    ASSERT_EQ(GetFirstBlock(&walk), 0);
    while (walk) {
        const char* text = nullptr;
        ASSERT_EQ(GetBlockDescription(walk, &text), 0);
        seen.push_back(text);
        // The block is passed by value and the next one is written over it; null ends the chain.
        ASSERT_EQ(GetNextBlock(walk, &walk), 0);
    }
    // The reallocated block keeps its place before "twenty" and carries its new description.
    EXPECT_EQ(seen, (std::vector<std::string>{"grown", "twenty"}));
    FreeBlock(grown);
    FreeBlock(b);
    EXPECT_EQ(OutstandingBlocks(), 0);
    // Kernel records made now are tracked with their texts.
    HBPlugin* p = HostPlugin();
    bool found = false;
    for (GetFirstBlock(&walk); walk; GetNextBlock(walk, &walk)) {
        const char* text = nullptr;
        ASSERT_EQ(GetBlockDescription(walk, &text), 0);
        // The tracked address is that of the record itself, so the plug-in's pointer can be
        // compared with it.
        if (walk == static_cast<void*>(p)) {
            EXPECT_STREQ(text, "an HBPlugin");
            found = true;
        }
    }
    EXPECT_TRUE(found);
    // Switching off is accepted although the plug-in's record is still alive, unlike switching on.
    ASSERT_EQ(SetBlockDebug(0), 0);
}
