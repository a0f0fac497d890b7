// In-process unit tests that libraries register with the host: a test has
// a name and runs to pass or fail; a suite groups tests; the registry keeps
// a creator per registered name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qelcore/String.h"

namespace QDR {

class Test {
public:
    explicit Test(zereviz::UTF16String name) : mName(std::move(name)) {}
    virtual ~Test();
    const zereviz::UTF16String& GetName() const { return mName; }
    // True when the test passed; failures are described in `log`. An
    // exception from a test counts as a failure.
    virtual bool Run(zereviz::UTF16String& log) = 0;

private:
    zereviz::UTF16String mName;
};

class TestSuite : public Test {
public:
    explicit TestSuite(zereviz::UTF16String name) : Test(std::move(name)) {}
    ~TestSuite() override;
    // The suite owns the tests added to it.
    void AddTest(Test* test);
    size_t GetTestCount() const { return mTests.size(); }
    Test* GetTest(size_t index) const { return index < mTests.size() ? mTests[index].get() : nullptr; }
    // Runs every test, each guarded; passes when all pass.
    bool Run(zereviz::UTF16String& log) override;

private:
    std::vector<std::unique_ptr<Test>> mTests;
};

namespace TestRegistry {
// Answers the test (the caller does not own it: creators return objects
// that live as long as the process).
using TestCreator = Test* (*)();

// False when the name is taken (the first creator stays) or the creator is null.
bool RegisterTest(const zereviz::UTF16String& name, TestCreator creator);
bool UnregisterTest(const zereviz::UTF16String& name);
std::vector<zereviz::UTF16String> GetRegisteredNames();
// The registered test, or null.
Test* GetTest(const zereviz::UTF16String& name);
} // namespace TestRegistry

} // namespace QDR
