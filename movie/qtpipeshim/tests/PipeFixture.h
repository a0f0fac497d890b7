// A folder of its own per test, the scripted pipe server as the library's
// server, and its log read back: the server's command line, its standard
// handles and the exact bytes of every request.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

class PipeFixture : public ::testing::Test {
protected:
    void SetUp() override;
    // Ends the link, waits for every server to end, and checks none is left.
    void TearDown() override;

    // The scripted server's steps, one a line (see its main.cpp).
    void Script(const std::string& steps);
    // Ends the link and waits until the server has gone, so its log is whole.
    void Finish();
    // The log's entries (tag, bytes), and the bytes of the requests only.
    std::vector<std::pair<std::string, std::string>> Log() const;
    std::vector<std::string> Requests() const;
    // Forgets what the servers so far logged.
    void ClearLog();

    std::string dir;
    size_t startedBefore = 0; // servers started before this test's
};

// Escapes bytes for a script line.
std::string ScriptText(const std::string& bytes);
// Waits until the process has ended and been reaped.
bool WaitForEnd(uint32_t pid);
