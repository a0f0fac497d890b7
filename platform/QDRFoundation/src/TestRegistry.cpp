/*
 * Runs suites of tests and keeps a registry that maps names to functions creating tests. A suite
 * appends failures and exception texts to the caller's log. The registry is guarded by one mutex,
 * while running a suite takes no lock here.
 */
#include "QDR/TestRegistry.h"

#include <exception>
#include <map>
#include <mutex>

namespace QDR {

using zereviz::UTF16String;

Test::~Test() = default;
TestSuite::~TestSuite() = default;

void TestSuite::AddTest(Test* test)
{
    if (test)
        mTests.emplace_back(test);
}

// Every test runs, even after a failure. An exception leaves ok false, so it is logged twice: once
// with its text and once as failed.
bool TestSuite::Run(UTF16String& log)
{
    bool passed = true;
    for (const auto& test : mTests) {
        bool ok = false;
        try {
            ok = test->Run(log);
        } catch (const std::exception& e) {
            log += test->GetName() + u": exception: " + zereviz::utility::UTF8to16(e.what()) + u"\n";
        } catch (...) {
            log += test->GetName() + u": unknown exception\n";
        }
        if (!ok)
            log += GetName() + u"/" + test->GetName() + u" failed\n";
        passed = passed && ok;
    }
    return passed;
}

namespace TestRegistry {

namespace {
std::mutex& Mutex()
{
    static std::mutex m;
    return m;
}
std::map<UTF16String, TestCreator>& Creators()
{
    static std::map<UTF16String, TestCreator> m;
    return m;
}
} // namespace

bool RegisterTest(const UTF16String& name, TestCreator creator)
{
    if (!creator || name.empty())
        return false;
    std::lock_guard lock(Mutex());
    // emplace does not overwrite, so a duplicate name keeps its first creator and answers false.
    return Creators().emplace(name, creator).second;
}

bool UnregisterTest(const UTF16String& name)
{
    std::lock_guard lock(Mutex());
    return Creators().erase(name) > 0;
}

std::vector<UTF16String> GetRegisteredNames()
{
    std::lock_guard lock(Mutex());
    std::vector<UTF16String> out;
    for (const auto& [name, creator] : Creators())
        out.push_back(name);
    return out;
}

// The creator is copied under the lock but called after it is released, so it can use the registry
// itself without deadlocking. An unknown name gives null.
Test* GetTest(const UTF16String& name)
{
    TestCreator creator = nullptr;
    {
        std::lock_guard lock(Mutex());
        auto it = Creators().find(name);
        if (it == Creators().end())
            return nullptr;
        creator = it->second;
    }
    return creator();
}

} // namespace TestRegistry
} // namespace QDR
