// A runtime folder and an application folder of its own for each test,
// holding "Tollan QT32 Service.exe" as a link to the program under test,
// the scripted server's script and log, and child processes for the
// cases that need a fresh process.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

class LinkFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Points the application folder's server at `program` (empty: no server there).
    void UseServer(const std::string& program);
    // The scripted server's answers: method -> JSON text of its entry.
    void Script(const std::map<std::string, std::string>& entries);
    // The calls the scripted server logged: (method, parameters' JSON).
    std::vector<std::pair<std::string, std::string>> Calls() const;
    std::vector<std::string> Methods() const;
    // The process ID in the server record, 0 when none.
    uint32_t RecordedServer() const;
    // Runs this test program's LinkChild.Run with the scenario; its exit
    // code, with what it wrote to `output`.
    int RunChild(const std::string& scenario, std::string& output);

    std::string dir;
    std::vector<uint32_t> servers; // ended at tear-down
};

// In a child: the scenario, or empty when not a child.
std::string ChildScenario();
// In a child: a line of output for the parent.
void ChildWrite(const std::string& line);

// Scenarios of other test files, run by LinkChild.Run when its own do not
// name them; register with a static ChildScenarios entry.
struct ChildScenarios {
    ChildScenarios(const std::string& name, void (*run)());
    // False when no scenario has the name.
    static bool Run(const std::string& name);
};
