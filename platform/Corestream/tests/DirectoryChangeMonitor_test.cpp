#include <gtest/gtest.h>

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
        dir = fs::temp_directory_path() / ("dcm-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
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
