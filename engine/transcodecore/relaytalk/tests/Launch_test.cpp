// Starting an installed application's program through the connector (its
// arguments, folder, process ID and the developer's shortcut), web
// addresses, and bringing a window to the front over a table of windows.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "RelaytalkTestSupport.h"
#include "TestConnector.h"
#include "Win32/Process.h"
#include "Win32/Window.h"
#include "transcodecore/relaytalk/Context.h"
#include "transcodecore/relaytalk/Launch.h"
#include "transcodecore/relaytalk/Message.h"
#include "transcodecore/relaytalk/Stream.h"

namespace RelaytalkTest {
namespace {

using ZjqObjects::Relaytalk;

class LaunchTest : public HomeFixture {
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        ::setenv("QVT_RUNTIME_DIR", (home + "/run").c_str(), 1);
        // The process stream of an earlier test lives in that test's folder.
        ZjqObjects::closeProcessStream();
    }
    void TearDown() override
    {
        Win32::SetUrlOpenerForTesting("");
        ZjqObjects::RelaytalkContext::setMainContext(nullptr);
        ZjqObjects::RelaytalkConnector::destroyConnector();
        ZjqObjects::RelaytalkConnector::resetDestroyedForTesting();
        ZjqObjects::closeProcessStream();
        ::unsetenv("QVT_RUNTIME_DIR");
        HomeFixture::TearDown();
    }
    // A program that writes its arguments and folder to `record`.
    std::string Recorder(const std::string& path, const std::string& record)
    {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path) << "#!/bin/sh\n"
                               "{ for a in \"$@\"; do echo \"arg:$a\"; done; echo \"cwd:$(pwd)\"; } > \""
                            << record << ".tmp\"\nmv \"" << record << ".tmp\" \"" << record << "\"\n";
        ::chmod(path.c_str(), 0755);
        return path;
    }
    static std::string Wait(const std::string& record)
    {
        for (int i = 0; i < 30000 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        std::ifstream in(record);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    }
};

TEST_F(LaunchTest, TheConnectorStartsTheInstalledProgram)
{
    const std::string folder = home + "/apps/gadgetry";
    const std::string program = Recorder(folder + "/gadgetry", home + "/started.txt");
    auto* connector = TestConnector::install({});
    ZjqObjects::KQConnectorAppInfo record;
    record.specifier = "gadgetry-3.0";
    record.path = program.c_str();
    connector->records.push_back(record);
    record.specifier = "nopath-1.0";
    record.path = "";
    connector->records.push_back(record);

    EXPECT_FALSE(connector->launch(Relaytalk::Specifier("unknown-1.0"), "", true, nullptr));
    EXPECT_FALSE(connector->launch(Relaytalk::Specifier("nopath-1.0"), "", true, nullptr));
    ASSERT_TRUE(connector->launch(Relaytalk::Specifier("gadgetry-3.0"), "-specifier gadgetry-3.0 -nostartupscreen -x",
                                  true, nullptr));
    const uint32_t pid = connector->processIdOf(Relaytalk::Specifier("gadgetry-3.0"));
    EXPECT_NE(pid, 0u);
    EXPECT_EQ(Wait(home + "/started.txt"), "arg:-specifier\narg:gadgetry-3.0\narg:-nostartupscreen\narg:-x\ncwd:" +
                                               std::filesystem::canonical(folder).string() + "\n");
    for (int i = 0; i < 30000 && RelaytalkUtils::isProcessAlive(pid); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(RelaytalkUtils::isProcessAlive(pid)); // ended and reaped

    // An instance gets a record of its own with its process ID.
    std::filesystem::remove(home + "/started.txt");
    ASSERT_TRUE(connector->launch(Relaytalk::Specifier("gadgetry_2-3.0"), "", false, nullptr));
    EXPECT_EQ(Wait(home + "/started.txt"), "cwd:" + std::filesystem::canonical(folder).string() + "\n");
    EXPECT_NE(connector->processIdOf(Relaytalk::Specifier("gadgetry_2-3.0")), 0u);
    EXPECT_NE(connector->processIdOf(Relaytalk::Specifier("gadgetry_2-3.0")), pid);
    EXPECT_TRUE(Win32::LastStartWasMinimized());

    // A developer's shortcut beside the installed program starts its target.
    const std::string developer = Recorder(home + "/build/gadgetry-dev", home + "/developer.txt");
    ASSERT_EQ(::symlink(developer.c_str(), (folder + "/DeveloperApp.lnk").c_str()), 0);
    ASSERT_TRUE(connector->launch(Relaytalk::Specifier("gadgetry-3.0"), "-y", true, nullptr));
    EXPECT_EQ(Wait(home + "/developer.txt"),
              "arg:-y\ncwd:" + std::filesystem::canonical(home + "/build").string() + "\n");
}

TEST_F(LaunchTest, WebAddressesGoToTheOpenerWithTheSender)
{
    const std::string opener = Recorder(home + "/opener", home + "/opened.txt");
    Win32::SetUrlOpenerForTesting(opener);
    auto* context = new ZjqObjects::RelaytalkContext("qvt-5.0");
    auto* endpoint = new Relaytalk(new RelaytalkData::PrivateData(context, "qvt-5.0"));
    context->addEndpoint(endpoint);
    context->setMainEndpoint(endpoint);
    ZjqObjects::RelaytalkContext::setMainContext(context);
    uint32_t pid = 7;
    ASSERT_TRUE(RelaytalkUtils::startProgram("https://apps.example.test/viewer", nullptr, false, pid));
    EXPECT_EQ(pid, 0u);
    EXPECT_EQ(Wait(home + "/opened.txt").substr(0, 52), "arg:https://apps.example.test/viewer?sender=qvt-5.0\n");
    EXPECT_FALSE(RelaytalkUtils::startProgram("", nullptr, false, pid));
}

// What a stream received last, read as a message.
std::string Received(ZjqObjects::InterAppStream& stream)
{
    if (!stream.readOne())
        return "nothing";
    const ZjqObjects::SoString text = stream.takeText();
    Relaytalk::Message m;
    Relaytalk::Message::fromText(m, text);
    return std::string(m.type().text()) + " from " + m.sender().text();
}

TEST_F(LaunchTest, RunningMeansSomeoneListens)
{
    TestConnector::install({"gadgetry-3.0"});
    const Relaytalk::Specifier gadgetry("gadgetry-3.0");
    EXPECT_FALSE(gadgetry.isRunning());
    EXPECT_FALSE(Relaytalk::Specifier().isRunning());

    // Its messaging thread listens under the thread address and is pinged.
    std::unique_ptr<ZjqObjects::InterAppStream> thread(ZjqObjects::openStream("gadgetry-3.0#thread"));
    ASSERT_TRUE(thread && thread->isOpen());
    EXPECT_TRUE(gadgetry.isRunning());
    const std::string ping = Received(*thread);
    EXPECT_EQ(ping.substr(0, 17), "ping from Unknown") << ping; // no main context: an unknown sender
    EXPECT_EQ(ping.substr(ping.size() - 5), "#ping") << ping;
    thread.reset();
    EXPECT_FALSE(gadgetry.isRunning());

    // A tagged specifier is asked at itself, with a script message.
    std::unique_ptr<ZjqObjects::InterAppStream> view(ZjqObjects::openStream("gadgetry-3.0#view"));
    ASSERT_TRUE(view && view->isOpen());
    auto* context = new ZjqObjects::RelaytalkContext("qvt-5.0");
    auto* endpoint = new Relaytalk(new RelaytalkData::PrivateData(context, "qvt-5.0"));
    context->addEndpoint(endpoint);
    context->setMainEndpoint(endpoint);
    ZjqObjects::RelaytalkContext::setMainContext(context);
    EXPECT_TRUE(Relaytalk::Specifier("gadgetry-3.0#view").isRunning());
    EXPECT_EQ(Received(*view), "Quillscript from qvt-5.0#Quillscript");
    // The own name runs without a message.
    EXPECT_TRUE(Relaytalk::Specifier("qvt-5.0").isRunning());
    EXPECT_TRUE(RelaytalkUtils::ping("qvt-5.0", "qvt-5.0", "ping", 1));
    EXPECT_FALSE(RelaytalkUtils::ping("qvt-5.0", "", "ping", 1));
}

// Windows by handle: class, thread, flags and owner.
struct FakeWindows : Win32::WindowFace {
    struct Window {
        const char* windowClass;
        uint32_t thread;
        bool enabled, child, menu;
        Win32::WindowHandle owner;
    };
    std::map<Win32::WindowHandle, Window> windows;
    std::vector<std::string> calls;
    uint32_t timeout = 200000;

    Win32::WindowHandle findWindow(const char* c) override
    {
        for (const auto& [h, w] : windows)
            if (std::string(w.windowClass) == c)
                return h;
        return 0;
    }
    std::vector<Win32::WindowHandle> threadWindows(Win32::WindowHandle h) override
    {
        std::vector<Win32::WindowHandle> out;
        for (const auto& [k, w] : windows)
            if (w.thread == windows.at(h).thread)
                out.push_back(k);
        return out;
    }
    bool isEnabled(Win32::WindowHandle h) override { return windows.at(h).enabled; }
    bool hasChildWindow(Win32::WindowHandle h) override { return windows.at(h).child; }
    bool hasSystemMenu(Win32::WindowHandle h) override { return windows.at(h).menu; }
    Win32::WindowHandle owner(Win32::WindowHandle h) override { return windows.at(h).owner; }
    bool belongsToThisProcess(Win32::WindowHandle) override { return false; }
    bool hasWindowProcedure(Win32::WindowHandle) override { return true; }
    uint32_t threadOf(Win32::WindowHandle h) override { return windows.at(h).thread; }
    uint32_t foregroundThread() override { return 99; }
    bool attachInput(uint32_t, uint32_t, bool) override { return true; }
    bool isMinimized(Win32::WindowHandle) override { return false; }
    void show(Win32::WindowHandle h, bool) override { calls.push_back("show " + std::to_string(h)); }
    bool setForeground(Win32::WindowHandle h) override
    {
        calls.push_back("front " + std::to_string(h));
        return true;
    }
    void repaint(Win32::WindowHandle) override {}
    uint32_t foregroundLockTimeout() override { return timeout; }
    void setForegroundLockTimeout(uint32_t ms) override { timeout = ms; }
};

TEST_F(LaunchTest, BringingAWindowToTheFront)
{
    FakeWindows face;
    face.windows = {
        {1, {"other", 5, true, true, true, 0}},
        {2, {"gadgetry", 7, true, false, true, 0}}, // the class's first window: no child window
        {3, {"gadgetry", 7, false, true, true, 0}}, // disabled
        {4, {"dialog", 7, true, true, true, 0}},    // the first usable one of the thread
        {5, {"gadgetry2", 8, true, true, true, 6}}, // usable, with an owner
        {6, {"owner", 8, true, false, false, 0}},
    };
    Win32::SetWindowFaceForTesting(&face);
    struct Case {
        const char* windowClass;
        int32_t mode;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {"gadgetry", 0, {"front 2"}}, {"gadgetry", 1, {"front 4"}},
        {"gadgetry", 2, {"front 4"}}, {"gadgetry2", 1, {"front 6"}},
        {"gadgetry", 3, {}},          {"", 0, {}},
        {"missing", 0, {}},
    };
    for (const Case& c : cases) {
        face.calls.clear();
        RelaytalkUtils::bringWindowToFront(c.windowClass, c.mode);
        EXPECT_EQ(face.calls, c.calls) << c.windowClass << " " << c.mode;
        EXPECT_EQ(face.timeout, 200000u) << "the lock time-out is put back";
    }
    // Through the connector: the record's window class, mode 0.
    auto* connector = TestConnector::install({"gadgetry-3.0"});
    connector->records[0].windowClass = "gadgetry";
    face.calls.clear();
    connector->bringToFront(Relaytalk::Specifier("gadgetry-3.0"), nullptr);
    EXPECT_EQ(face.calls, (std::vector<std::string>{"front 2"}));
    Win32::SetWindowFaceForTesting(nullptr);
}

} // namespace
} // namespace RelaytalkTest
