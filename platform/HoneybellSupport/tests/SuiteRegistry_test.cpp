/*
 * Drives the registry as a plug-in would, registering tables directly and then acquiring and
 * releasing them through the basic suite. The registry lasts for the whole process and offers no
 * way to remove a suite, so each test that registers uses suite names of its own. Acquisitions are
 * released again within the test that made them.
 */
#include "HoneybellSupport/HoneybellSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace Zq::HoneybellSupport;

struct TwoSlots {
    int (*first)();
    int (*second)();
};
int One() { return 1; }
int Two() { return 2; }
// The two tables hold the same functions in swapped order, so calling first() tells them apart: 1
// from kTableV1, 2 from kTableV2.
const TwoSlots kTableV1{One, Two};
const TwoSlots kTableV2{Two, One};

} // namespace

// A suite is found only by its exact name and version; anything else is refused
// with a null table.
TEST(SuiteRegistry, AcquiresByNameAndVersion)
{
    ASSERT_EQ(RegisterSuite("Test Acquire Suite", 1, &kTableV1), Zq::kQJNoError);
    ASSERT_EQ(RegisterSuite("Test Acquire Suite", 2, &kTableV2), Zq::kQJNoError);
    HBBasicSuite* basic = SDKCallback_GetHBBasicSuite();
    ASSERT_NE(basic, nullptr);

    // Besides the two hits, the rows try versions on both sides of the registered ones, a name in
    // other letter case, one with a trailing space, and an empty and a null name. The last two are
    // bad parameters, not unknown suites.
    struct Case {
        const char* name;
        int32_t version;
        HBErr result;
        const void* table;
    } cases[] = {
        {"Test Acquire Suite", 1, kHBNoError, &kTableV1},
        {"Test Acquire Suite", 2, kHBNoError, &kTableV2},
        {"Test Acquire Suite", 3, kHBErrSuiteNotFound, nullptr},
        {"Test Acquire Suite", 0, kHBErrSuiteNotFound, nullptr},
        {"test acquire suite", 1, kHBErrSuiteNotFound, nullptr},
        {"Test Acquire Suite ", 1, kHBErrSuiteNotFound, nullptr},
        {"", 1, kHBErrBadParameter, nullptr},
        {nullptr, 1, kHBErrBadParameter, nullptr},
    };
    for (const Case& c : cases) {
        const void* table = &kTableV1; // must be overwritten
        EXPECT_EQ(basic->AcquireSuite(c.name, c.version, &table), c.result)
            << (c.name ? c.name : "null") << " v" << c.version;
        EXPECT_EQ(table, c.table) << (c.name ? c.name : "null") << " v" << c.version;
    }
    // A null output is refused before anything is counted, so only the two successful rows above
    // need a release.
    EXPECT_EQ(basic->AcquireSuite("Test Acquire Suite", 1, nullptr), kHBErrBadParameter);
    EXPECT_EQ(basic->ReleaseSuite("Test Acquire Suite", 1), kHBNoError);
    EXPECT_EQ(basic->ReleaseSuite("Test Acquire Suite", 2), kHBNoError);
}

// Both callback names hand out the same basic suite.
TEST(SuiteRegistry, BothCallbacksGiveOneBasicSuite)
{
    EXPECT_EQ(SDKCallback_GetHBBasicSuite(), SDKCallback_GetSPBasicSuite());
    // The assignment compiles only while the function's signature fits the callback type that
    // plug-ins are given.
    HBGetBasicSuiteFunc callback = &SDKCallback_GetSPBasicSuite;
    EXPECT_EQ(callback(), SDKCallback_GetHBBasicSuite());
}

// Acquisitions are counted; a release without an acquisition is refused and
// does not drive the count below zero.
TEST(SuiteRegistry, ReleaseBalancesAcquire)
{
    ASSERT_EQ(RegisterSuite("Test Count Suite", 1, &kTableV1), Zq::kQJNoError);
    HBBasicSuite* basic = SDKCallback_GetSPBasicSuite();
    const void* table = nullptr;
    ASSERT_EQ(basic->AcquireSuite("Test Count Suite", 1, &table), kHBNoError);
    ASSERT_EQ(basic->AcquireSuite("Test Count Suite", 1, &table), kHBNoError);
    // Both acquisitions came through the same name and version, so they add up in one entry.
    EXPECT_EQ(GetSuiteAcquireCount("Test Count Suite", 1), 2);
    EXPECT_EQ(basic->ReleaseSuite("Test Count Suite", 1), kHBNoError);
    EXPECT_EQ(basic->ReleaseSuite("Test Count Suite", 1), kHBNoError);
    // The third release meets a count of 0 and is refused; the next line checks that the count did
    // not become -1.
    EXPECT_EQ(basic->ReleaseSuite("Test Count Suite", 1), kHBErrNotAcquired);
    EXPECT_EQ(GetSuiteAcquireCount("Test Count Suite", 1), 0);
    // Version 2 of this name was never registered, so the answer is "not found" and not "not
    // acquired".
    EXPECT_EQ(basic->ReleaseSuite("Test Count Suite", 2), kHBErrSuiteNotFound);
    EXPECT_EQ(basic->ReleaseSuite(nullptr, 1), kHBErrBadParameter);
}

// Registering again replaces the table; bad registrations are refused.
TEST(SuiteRegistry, RegistrationRules)
{
    ASSERT_EQ(RegisterSuite("Test Replace Suite", 1, &kTableV1), Zq::kQJNoError);
    ASSERT_EQ(RegisterSuite("Test Replace Suite", 1, &kTableV2), Zq::kQJNoError);
    HBBasicSuite* basic = SDKCallback_GetHBBasicSuite();
    const void* table = nullptr;
    ASSERT_EQ(basic->AcquireSuite("Test Replace Suite", 1, &table), kHBNoError);
    EXPECT_EQ(table, &kTableV2);
    // The swapped table answers 2 from its first slot; the replaced one would have answered 1.
    EXPECT_EQ(static_cast<const TwoSlots*>(table)->first(), 2);
    basic->ReleaseSuite("Test Replace Suite", 1);

    EXPECT_NE(RegisterSuite(nullptr, 1, &kTableV1), Zq::kQJNoError);
    EXPECT_NE(RegisterSuite("", 1, &kTableV1), Zq::kQJNoError);
    EXPECT_NE(RegisterSuite("Test Null Table Suite", 1, nullptr), Zq::kQJNoError);
    // The null table is refused before the map is touched, so no entry is left behind for a later
    // acquire to find.
    EXPECT_EQ(basic->AcquireSuite("Test Null Table Suite", 1, &table), kHBErrSuiteNotFound);
}

// The basic suite's helpers: text equality and memory blocks.
TEST(SuiteRegistry, BasicSuiteHelpers)
{
    HBBasicSuite* basic = SDKCallback_GetHBBasicSuite();
    EXPECT_TRUE(basic->IsEqual("abc", "abc"));
    EXPECT_FALSE(basic->IsEqual("abc", "abd"));
    EXPECT_FALSE(basic->IsEqual("abc", nullptr));
    EXPECT_TRUE(basic->IsEqual(nullptr, nullptr));

    void* block = nullptr;
    ASSERT_EQ(basic->AllocateBlock(16, &block), kHBNoError);
    ASSERT_NE(block, nullptr);
    static_cast<char*>(block)[0] = 'x';
    void* grown = nullptr;
    // Growing from 16 bytes to 1,048,576 may move the block, so the old pointer is not used again
    // and only the new one is freed. The first byte must survive the move.
    ASSERT_EQ(basic->ReallocateBlock(block, 1 << 20, &grown), kHBNoError);
    EXPECT_EQ(static_cast<char*>(grown)[0], 'x');
    EXPECT_EQ(basic->FreeBlock(grown), kHBNoError);
    // Freeing null does nothing and still reports success, as with the C library's free.
    EXPECT_EQ(basic->FreeBlock(nullptr), kHBNoError);
    EXPECT_EQ(basic->AllocateBlock(8, nullptr), kHBErrBadParameter);
    EXPECT_EQ(basic->Undefined(), kHBNoError);
}
