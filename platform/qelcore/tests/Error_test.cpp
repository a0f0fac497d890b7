#include "qelcore/Error.h"

#include <gtest/gtest.h>

#include <new>

#include "qelcore/Debug.h"

using namespace zereviz;
using namespace zereviz::config;

namespace {

struct QuietTrace {
    QuietTrace()
    {
        debug::SetTraceSink([](std::string_view) {});
    }
    ~QuietTrace() { debug::SetTraceSink(nullptr); }
};

// Without a manager, ThrowError raises the localised text with its numbers.
TEST(ErrorService, ThrowErrorRaisesException)
{
    try {
        ThrowError(kInvalidTypeConversion, 1, 105, 21, true, {}, {}, {}, {});
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Text(), u"Invalid type conversion.");
        EXPECT_STREQ(e.what(), "Invalid type conversion.");
        EXPECT_EQ(e.Level(), 1);
        EXPECT_EQ(e.Package(), 105);
        EXPECT_EQ(e.ID(), 21);
    }
    try {
        ThrowError("$$$/x/y=Bad @0 in @1 (@2)", 0, 1, 2, true, u"value", int32_t(7));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Text(), u"Bad value in 7 (@2)");
    }
    QuietTrace quiet;
    EXPECT_NO_THROW(ThrowError("$$$/x/y=z", 0, 1, 2, false));
}

// A contract violation shows the dialog and raises the contract error.
TEST(ErrorService, ContractViolationRaises)
{
    QuietTrace quiet;
    // NOLINTNEXTLINE(clang-analyzer-deadcode.DeadStores): read after the caught error.
    uint32_t shown = debug::AssertDisplayCount();
    try {
        CheckInputContract(false, "inAction != NULL", "Src/Executor", 10);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.Text(), u"An input contract violation has occurred!");
        EXPECT_EQ(e.Level(), 0);
        EXPECT_EQ(e.Package(), 105);
        EXPECT_EQ(e.ID(), 25);
    }
    EXPECT_EQ(debug::AssertDisplayCount(), shown + 1);
    EXPECT_NO_THROW(CheckInputContract(true, "x", "f", 1));
    EXPECT_THROW(CheckOutputContract(false, "x", "f", 1), Exception);
}

struct RecordingManager : ErrorManager {
    int runs = 0;
    std::string lastKey;
    int Run(const std::function<int()>& call) override
    {
        ++runs;
        try {
            return call();
        } catch (...) {
            return 0; // reported and swallowed
        }
    }
    void ReportError(std::string_view key, int, int, int, bool, const ReplacementValues&) override { lastKey = key; }
};

// An installed manager takes over reports and top-level calls.
TEST(ErrorService, ManagerTakesOver)
{
    RecordingManager manager;
    ErrorManager::Set(&manager);
    EXPECT_NO_THROW(ThrowError(kInputContractViolation, 0, 105, 25, true));
    EXPECT_EQ(manager.lastKey, kInputContractViolation);
    EXPECT_FALSE(ExecuteTopLevelFunction([] {}));
    EXPECT_TRUE(ExecuteTopLevelFunction([] { throw std::runtime_error("x"); })) << "swallowed yet counted";
    EXPECT_EQ(manager.runs, 2);
    ErrorManager::Set(nullptr);
    EXPECT_EQ(ErrorManager::Get(), nullptr);
}

// A manager that reports without raising still leaves a failed contract
// raised: the checking code never runs on past it (into a null item).
TEST(ErrorService, ContractViolationRaisesWhenTheManagerDoesNot)
{
    QuietTrace quiet;
    RecordingManager manager;
    ErrorManager::Set(&manager);
    struct Unset {
        ~Unset() { ErrorManager::Set(nullptr); }
    } unset;
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        manager.lastKey.clear();
        try {
            ContractViolation(input, "item != NULL", "Src/BatchEncoder", 199);
            FAIL() << "returned past the broken contract";
        } catch (const Exception& e) {
            EXPECT_EQ(e.ID(), input ? kInputContractViolationID : kOutputContractViolationID);
            EXPECT_EQ(e.Key(), input ? kInputContractViolation : kOutputContractViolation);
        }
        EXPECT_EQ(manager.lastKey, input ? kInputContractViolation : kOutputContractViolation) << "reported first";
    }
    EXPECT_THROW(CheckInputContract(false, "x", "f", 1), Exception);
}

// Without a manager, top-level calls run directly and errors are caught.
TEST(ErrorService, TopLevelCallWithoutManager)
{
    QuietTrace quiet;
    int result = -1;
    EXPECT_FALSE(ExecuteTopLevelFunction(std::function<int()>([] { return 5; }), result));
    EXPECT_EQ(result, 5);
    result = -1;
    EXPECT_TRUE(ExecuteTopLevelFunction(std::function<int()>([]() -> int { throw 3; }), result));
    EXPECT_EQ(result, -1);
    EXPECT_TRUE(ExecuteTopLevelFunction([] { ThrowError(kInputContractViolation, 0, 105, 25, true); }));
}

// Every failed allocation is counted, whether it throws or answers null,
// and the allocation still fails as it would without the count.
TEST(FailedAllocations, CountedAndStillFailing)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer ends the program at an allocation it cannot make instead of failing it";
#endif
    const uint64_t before = zereviz::memory::FailedAllocations();
    volatile size_t huge = size_t(1) << 62;
    char* none = new (std::nothrow) char[huge];
    EXPECT_EQ(none, nullptr);
    EXPECT_THROW(
        {
            char* volatile block = new char[huge];
            delete[] block;
        },
        std::bad_alloc);
    EXPECT_EQ(zereviz::memory::FailedAllocations(), before + 2);
    zereviz::memory::NoteFailedAllocation();
    EXPECT_EQ(zereviz::memory::FailedAllocations(), before + 3);
}

} // namespace
