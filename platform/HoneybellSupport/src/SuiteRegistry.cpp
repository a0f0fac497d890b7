/*
 * Keeps suite tables in one locked map keyed by name and version, each with a count of open
 * acquisitions. RegisterSuite fills the map, while plug-ins reach it through the function table
 * sBasicSuite, whose AcquireSuite and ReleaseSuite move the count up and down. The same table
 * offers text comparison and memory blocks built on the C heap. Test switches, held apart from the
 * registry, can make RegisterSuite refuse a call before the map is touched.
 */
#include "HoneybellSupport/HoneybellSupport.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace Zq::HoneybellSupport {
namespace {

struct SuiteEntry {
    const void* table = nullptr;
    // One count for the name and version, shared by all callers; it does not record who acquired.
    int32_t acquired = 0;
};

struct Registry {
    std::mutex lock;
    std::map<std::pair<std::string, int>, SuiteEntry, std::less<>> suites;
};

// Never destroyed: plug-ins may still release suites while the process exits.
Registry& TheRegistry()
{
    static Registry* sRegistry = new Registry;
    return *sRegistry;
}

bool IsUsableName(const char* name) { return name != nullptr && *name != '\0'; }

HBErr AcquireSuite(const char* name, int32_t version, const void** outSuite) noexcept
{
    // The output is cleared before the name is looked at, so a refusal from here on leaves the
    // caller with null and not an old pointer.
    if (outSuite == nullptr)
        return kHBErrBadParameter;
    *outSuite = nullptr;
    if (!IsUsableName(name))
        return kHBErrBadParameter;
    // Building the key string and taking the lock can throw, and an exception leaving a noexcept
    // function would end the process; it becomes an error code instead.
    try {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        auto it = registry.suites.find(std::make_pair(std::string(name), int(version)));
        if (it == registry.suites.end())
            return kHBErrSuiteNotFound;
        ++it->second.acquired;
        *outSuite = it->second.table;
        return kHBNoError;
    } catch (...) {
        return kHBErrInternal;
    }
}

HBErr ReleaseSuite(const char* name, int32_t version) noexcept
{
    if (!IsUsableName(name))
        return kHBErrBadParameter;
    try {
        Registry& registry = TheRegistry();
        std::lock_guard guard(registry.lock);
        auto it = registry.suites.find(std::make_pair(std::string(name), int(version)));
        if (it == registry.suites.end())
            return kHBErrSuiteNotFound;
        // Stops the count at zero, so a surplus release cannot cancel an acquisition made later.
        if (it->second.acquired == 0)
            return kHBErrNotAcquired;
        --it->second.acquired;
        return kHBNoError;
    } catch (...) {
        return kHBErrInternal;
    }
}

int32_t IsEqual(const char* a, const char* b) noexcept
{
    // strcmp must not be given null, so here the pointers are compared: two nulls are equal, one
    // null and a text are not.
    if (a == nullptr || b == nullptr)
        return a == b;
    return std::strcmp(a, b) == 0;
}

HBErr AllocateBlock(size_t size, void** outBlock) noexcept
{
    if (outBlock == nullptr)
        return kHBErrBadParameter;
    // A zero-byte request still gets a block that FreeBlock accepts.
    *outBlock = std::malloc(size != 0 ? size : 1);
    return *outBlock != nullptr ? kHBNoError : kHBErrOutOfMemory;
}

HBErr FreeBlock(void* block) noexcept
{
    std::free(block);
    return kHBNoError;
}

HBErr ReallocateBlock(void* block, size_t newSize, void** outBlock) noexcept
{
    if (outBlock == nullptr)
        return kHBErrBadParameter;
    // Size 0 is raised to 1 because realloc with size 0 may free the block and return null, which
    // would look like a failure. A null block makes this a plain allocation.
    void* grown = std::realloc(block, newSize != 0 ? newSize : 1);
    if (grown == nullptr) {
        // The old block stays valid and stays the caller's.
        *outBlock = block;
        return kHBErrOutOfMemory;
    }
    *outBlock = grown;
    return kHBNoError;
}

HBErr Undefined() noexcept { return kHBNoError; }

// The entries are matched to the fields of HBBasicSuite by position, so their order must follow
// that struct.
HBBasicSuite sBasicSuite = {
    AcquireSuite, ReleaseSuite, IsEqual, AllocateBlock, FreeBlock, ReallocateBlock, Undefined,
};

// Tests only: the call number that is refused (0: none) and the count.
std::atomic<int32_t> sRefuseCall{0};
// Advances only while a refusal is set, since RegisterSuite tests sRefuseCall first.
std::atomic<int32_t> sCallCount{0};

// The test switches by name, under their own lock.
struct TestSwitches {
    std::mutex lock;
    std::string refusedName;
    int32_t refusedCode = 0;
    std::map<std::pair<std::string, int>, int32_t> counts;
};
TestSwitches& Switches()
{
    static TestSwitches switches;
    return switches;
}

} // namespace

void RefuseRegistrationForTest(int32_t k)
{
    sCallCount.store(0);
    sRefuseCall.store(k);
}

void RefuseSuiteForTest(const char* name, int32_t code)
{
    TestSwitches& t = Switches();
    std::lock_guard guard(t.lock);
    // Either a null name or a zero code switches the refusal off; RegisterSuite looks at the code
    // before it compares names.
    t.refusedName = name && code ? name : "";
    t.refusedCode = name ? code : 0;
}

int32_t GetRegistrationCountForTest(const char* name, int version)
{
    TestSwitches& t = Switches();
    std::lock_guard guard(t.lock);
    auto it = t.counts.find(std::make_pair(std::string(name ? name : ""), version));
    return it == t.counts.end() ? 0 : it->second;
}

void ResetRegistrationCountsForTest()
{
    TestSwitches& t = Switches();
    std::lock_guard guard(t.lock);
    t.counts.clear();
}

int RegisterSuite(const char* name, int version, const void* table)
{
    // With k = 2 the first call gets 0 + 1 and passes, the second gets 1 + 1 and is refused, and
    // the third gets 3 and passes. Calls with bad arguments are counted too, as this comes before
    // their check.
    if (const int32_t refuse = sRefuseCall.load(); refuse > 0 && sCallCount.fetch_add(1) + 1 == refuse)
        return kHBErrBadParameter;
    if (!IsUsableName(name) || table == nullptr)
        return kHBErrBadParameter;
    {
        // This lock is let go before the registry's is taken, so the two are never held together
        // and cannot deadlock.
        TestSwitches& t = Switches();
        std::lock_guard guard(t.lock);
        if (t.refusedCode != 0 && t.refusedName == name)
            return t.refusedCode;
        ++t.counts[std::make_pair(std::string(name), version)];
    }
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    // Finds the entry or creates one with a zero count. Only the table is replaced, so
    // acquisitions still open on an existing entry can be released as before.
    SuiteEntry& entry = registry.suites[std::make_pair(std::string(name), version)];
    entry.table = table;
    return kQJNoError;
}

HBBasicSuite* SDKCallback_GetHBBasicSuite() { return &sBasicSuite; }

HBBasicSuite* SDKCallback_GetSPBasicSuite() { return &sBasicSuite; }

int32_t GetSuiteAcquireCount(const char* name, int version)
{
    if (!IsUsableName(name))
        return 0;
    Registry& registry = TheRegistry();
    std::lock_guard guard(registry.lock);
    auto it = registry.suites.find(std::make_pair(std::string(name), version));
    return it == registry.suites.end() ? 0 : it->second.acquired;
}

} // namespace Zq::HoneybellSupport
