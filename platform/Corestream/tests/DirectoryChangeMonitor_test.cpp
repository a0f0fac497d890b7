#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Kvx/DirectoryChangeMonitor.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"

using namespace Kvx;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

class Recorder : public QDR::Listener {
public:
    void HandleMessage(const QDR::Message& m) override
    {
        if (DirectoryChangedMessage::Matches(m))
            paths.push_back(static_cast<const DirectoryChangedMessage&>(m).GetDirectoryPath());
    }
    std::vector<zereviz::UTF16String> paths;
};

class DirectoryChangeMonitorTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A parameterised test's name holds a '/': one folder level, so TearDown removes all of it.
        std::string name = testing::UnitTest::GetInstance()->current_test_info()->name();
        std::replace(name.begin(), name.end(), '/', '_');
        dir = fs::temp_directory_path() / ("dcm-" + std::to_string(::getpid()) + "-" + name);
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = zereviz::utility::UTF8to16(dir.string());
        QDR::StationUtils::AddListener(QDR::kStation_DirectoryChange, &recorder);
        DirectoryChangeMonitor::SetCoalescingInterval(400ms);
    }
    void TearDown() override
    {
        QDR::StationUtils::RemoveListener(QDR::kStation_DirectoryChange, &recorder);
        QDR::UILoop::DeliverPosted();
        fs::remove_all(dir);
    }
    // Pumps the UI loop until `count` messages came or the time is up.
    void PumpFor(std::chrono::milliseconds total, size_t count = SIZE_MAX)
    {
        const auto end = std::chrono::steady_clock::now() + total;
        while (std::chrono::steady_clock::now() < end && recorder.paths.size() < count) {
            QDR::UILoop::DeliverPosted();
            std::this_thread::sleep_for(10ms);
        }
    }
    void Touch(const std::string& name) { std::ofstream(dir / name) << "x"; }

    fs::path dir;
    zereviz::UTF16String path;
    Recorder recorder;
};

} // namespace

// A burst of changes gives one message naming the folder as it was given.
TEST_F(DirectoryChangeMonitorTest, BurstIsReportedOnce)
{
    ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(path), QDR::kSuccess);
    for (int i = 0; i < 20; ++i)
        Touch("f" + std::to_string(i));
    PumpFor(5s, 1);
    ASSERT_EQ(recorder.paths.size(), 1u);
    EXPECT_EQ(recorder.paths[0], path);
    PumpFor(800ms);
    EXPECT_EQ(recorder.paths.size(), 1u);

    // A later change is a new burst.
    fs::remove(dir / "f3");
    PumpFor(5s, 2);
    EXPECT_EQ(recorder.paths.size(), 2u);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path), QDR::kSuccess);
}

// Watches are counted, and a stopped folder is silent.
TEST_F(DirectoryChangeMonitorTest, StopIsCountedAndSilences)
{
    ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(path), QDR::kSuccess);
    ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(path), QDR::kSuccess);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path), QDR::kSuccess);
    Touch("a");
    PumpFor(5s, 1);
    EXPECT_EQ(recorder.paths.size(), 1u);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path), QDR::kSuccess);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path), kResultDirectoryNotMonitored);
    PumpFor(100ms);
    recorder.paths.clear();
    Touch("b");
    PumpFor(800ms);
    EXPECT_TRUE(recorder.paths.empty());
}

TEST_F(DirectoryChangeMonitorTest, MissingFolderIsRefused)
{
    EXPECT_EQ(DirectoryChangeMonitor::MonitorDirectory(path + u"/missing"), kResultDirectoryNotWatchable);
    std::ofstream(dir / "plain") << "x";
    EXPECT_EQ(DirectoryChangeMonitor::MonitorDirectory(path + u"/plain"), kResultDirectoryNotWatchable);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path + u"/missing"), kResultDirectoryNotMonitored);
}

namespace {

enum class Loss { Deleted, MovedAway };
enum class Return { OnItsOwn, ByMonitorDirectory };

struct LostFolderCase {
    const char* name;
    Loss loss;
    Return back;
    friend void PrintTo(const LostFolderCase& c, std::ostream* os) { *os << c.name; }
};

class LostFolderTest : public DirectoryChangeMonitorTest, public testing::WithParamInterface<LostFolderCase> {};

} // namespace

// A folder that goes away is reported, and once its path exists again its
// changes are reported again, whether it came back by itself or through a
// new MonitorDirectory; a folder moved away is not reported under its old name.
TEST_P(LostFolderTest, FolderThatComesBackIsReportedAgain)
{
    const auto& c = GetParam();
    DirectoryChangeMonitor::SetCoalescingInterval(150ms);
    ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(path), QDR::kSuccess);
    Touch("before");
    PumpFor(5s, 1);
    ASSERT_EQ(recorder.paths.size(), 1u);

    const fs::path moved = dir.string() + "-moved";
    fs::remove_all(moved);
    if (c.loss == Loss::Deleted)
        fs::remove_all(dir);
    else
        fs::rename(dir, moved);
    PumpFor(5s, 2);
    ASSERT_EQ(recorder.paths.size(), 2u) << "the folder's loss is a change";
    EXPECT_EQ(recorder.paths[1], path);

    if (c.loss == Loss::MovedAway) {
        std::ofstream(moved / "elsewhere") << "x";
        PumpFor(600ms);
        EXPECT_EQ(recorder.paths.size(), 2u) << "the moved folder is no longer the watched path";
        fs::remove_all(moved);
    }

    recorder.paths.clear();
    fs::create_directories(dir);
    if (c.back == Return::ByMonitorDirectory) {
        ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(path), QDR::kSuccess);
    } else {
        // Watched again at the next quiet period's end, and reported, since
        // what was made meanwhile was not seen.
        PumpFor(5s, 1);
        ASSERT_EQ(recorder.paths.size(), 1u);
        QDR::UILoop::DeliverPosted();
        recorder.paths.clear();
    }
    Touch("after");
    PumpFor(5s, 1);
    ASSERT_GE(recorder.paths.size(), 1u) << "changes of the folder made again are reported";
    EXPECT_EQ(recorder.paths.back(), path);

    // The watch count is kept across the loss.
    const int calls = c.back == Return::ByMonitorDirectory ? 2 : 1;
    for (int i = 0; i < calls; ++i)
        EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path), QDR::kSuccess);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(path), kResultDirectoryNotMonitored);
}

INSTANTIATE_TEST_SUITE_P(
    Losses, LostFolderTest,
    testing::Values(LostFolderCase{"DeletedComesBackOnItsOwn", Loss::Deleted, Return::OnItsOwn},
                    LostFolderCase{"DeletedMonitoredAgain", Loss::Deleted, Return::ByMonitorDirectory},
                    LostFolderCase{"MovedComesBackOnItsOwn", Loss::MovedAway, Return::OnItsOwn},
                    LostFolderCase{"MovedMonitoredAgain", Loss::MovedAway, Return::ByMonitorDirectory}),
    [](const auto& info) { return std::string(info.param.name); });

// When the kernel's queue overflows, which folders changed is unknown:
// every monitored folder is reported once, the quiet one included.
TEST_F(DirectoryChangeMonitorTest, OverflowReportsEveryFolderOnce)
{
    size_t limit = 0;
    std::ifstream("/proc/sys/fs/inotify/max_queued_events") >> limit;
    if (limit == 0 || limit > 200000)
        GTEST_SKIP() << "kernel queue limit " << limit << " is unknown or too large to fill here";

    const fs::path busy = dir / "busy", quiet = dir / "quiet";
    fs::create_directories(busy);
    fs::create_directories(quiet);
    const auto busyPath = zereviz::utility::UTF8to16(busy.string());
    const auto quietPath = zereviz::utility::UTF8to16(quiet.string());
    DirectoryChangeMonitor::SetCoalescingInterval(150ms);
    ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(busyPath), QDR::kSuccess);
    ASSERT_EQ(DirectoryChangeMonitor::MonitorDirectory(quietPath), QDR::kSuccess);

    // Each new file queues a creation, a write and a close.
    DirectoryChangeMonitor::HoldEventsForTesting(true);
    for (size_t i = 0; i < limit / 3 + 100; ++i)
        std::ofstream(busy / std::to_string(i)) << "x";
    DirectoryChangeMonitor::HoldEventsForTesting(false);

    PumpFor(10s, 2);
    PumpFor(500ms);
    std::sort(recorder.paths.begin(), recorder.paths.end());
    EXPECT_EQ(recorder.paths, (std::vector<zereviz::UTF16String>{busyPath, quietPath}));
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(busyPath), QDR::kSuccess);
    EXPECT_EQ(DirectoryChangeMonitor::StopMonitoringDirectory(quietPath), QDR::kSuccess);
}
