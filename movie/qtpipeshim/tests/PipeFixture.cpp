/*
 * Gives each test a temporary folder of its own, points the library at the scripted server through
 * environment variables, and checks afterwards that the servers have ended. startedBefore marks
 * the process ids already waited for, and Finish moves it on. Log, and Requests through it, parse
 * what the servers wrote.
 */
#include "PipeFixture.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <signal.h>
#include <sstream>
#include <thread>

#include "Win32/Pipes.h"
#include "Win32/Process.h"
#include "qtpipeshim/QTPipeShim.h"

void PipeFixture::SetUp()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "qtpipeshim-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's in pattern itself, so dir is taken from it
    // afterwards.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    ::setenv("QVT_QTPIPESHIM_SERVER", PIPE_TEST_SERVER, 1);
    ::setenv("QVT_PIPETEST_LOG", (dir + "/server.log").c_str(), 1);
    ::setenv("QVT_PIPETEST_SCRIPT", "", 1);
    startedBefore = Win32::testing::StartedProcessIds().size();
}

void PipeFixture::TearDown()
{
    // The servers have to be gone before the folder that holds their log is removed.
    Finish();
    for (const char* v : {"QVT_QTPIPESHIM_SERVER", "QVT_PIPETEST_LOG", "QVT_PIPETEST_SCRIPT"})
        ::unsetenv(v);
    std::filesystem::remove_all(dir);
}

void PipeFixture::Script(const std::string& steps) { ::setenv("QVT_PIPETEST_SCRIPT", steps.c_str(), 1); }

void PipeFixture::Finish()
{
    QTTerminateQTML();
    const std::vector<uint32_t> started = Win32::testing::StartedProcessIds();
    for (size_t i = startedBefore; i < started.size(); ++i)
        EXPECT_TRUE(WaitForEnd(started[i])) << "server " << started[i] << " is still there";
    // Lets TearDown call Finish again after a test did, without waiting twice for the same
    // servers.
    startedBefore = started.size();
}

std::vector<std::pair<std::string, std::string>> PipeFixture::Log() const
{
    std::vector<std::pair<std::string, std::string>> out;
    std::ifstream in(dir + "/server.log", std::ios::binary);
    std::string tag;
    size_t length = 0;
    // An entry is a tag, a length, one separator byte, the bytes and one closing byte, as in "req
    // 4", a line end, "quit" and a line end. Reading by length lets the bytes hold line ends and
    // zeros.
    while (in >> tag >> length) {
        in.get();
        std::string bytes(length, '\0');
        in.read(bytes.data(), std::streamsize(length));
        in.get();
        out.emplace_back(tag, bytes);
    }
    return out;
}

void PipeFixture::ClearLog() { std::filesystem::remove(dir + "/server.log"); }

std::vector<std::string> PipeFixture::Requests() const
{
    std::vector<std::string> out;
    for (const auto& [tag, bytes] : Log())
        if (tag == "req")
            out.push_back(bytes);
    return out;
}

std::string ScriptText(const std::string& bytes)
{
    std::string out;
    char hex[8];
    for (unsigned char c : bytes) {
        if (c < 0x20 || c >= 0x7F || c == '\\') {
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else {
            out += char(c);
        }
    }
    return out;
}

bool WaitForEnd(uint32_t pid)
{
    // Reaped by the process layer: afterwards not even a zombie answers.
    for (int i = 0; i < 60000; ++i) {
        // Signal 0 delivers nothing and just asks whether the process exists. With 1 ms between
        // tries it takes at least a minute to give up.
        if (::kill(pid_t(pid), 0) != 0)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}
