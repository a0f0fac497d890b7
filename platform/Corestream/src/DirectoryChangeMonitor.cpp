// inotify form of the folder monitor: one thread reads the events of every
// watched folder and posts one message per folder after each quiet period.
#include "Kvx/DirectoryChangeMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "QDR/Station.h"

namespace Kvx {
namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_FROM | IN_MOVED_TO |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

class Monitor {
public:
    static Monitor& Instance()
    {
        static Monitor sMonitor;
        return sMonitor;
    }

    QDR::Result Add(const zereviz::UTF16String& path)
    {
        std::lock_guard lock(mMutex);
        if (auto it = mByPath.find(path); it != mByPath.end()) {
            ++it->second.count;
            return QDR::kSuccess;
        }
        if (!StartLocked())
            return kResultDirectoryNotWatchable;
        const std::string native = zereviz::utility::UTF16to8(path);
        const int wd = inotify_add_watch(mInotify, native.c_str(), kWatchMask);
        if (wd < 0)
            return kResultDirectoryNotWatchable;
        // Two spellings of one folder share the kernel's watch descriptor;
        // the first spelling names it in messages.
        if (mByWatch.count(wd)) {
            mByPath[path] = Watch{wd, 1};
            return QDR::kSuccess;
        }
        mByPath[path] = Watch{wd, 1};
        mByWatch[wd] = path;
        return QDR::kSuccess;
    }

    QDR::Result Remove(const zereviz::UTF16String& path)
    {
        std::lock_guard lock(mMutex);
        auto it = mByPath.find(path);
        if (it == mByPath.end())
            return kResultDirectoryNotMonitored;
        if (--it->second.count > 0)
            return QDR::kSuccess;
        const int wd = it->second.wd;
        mByPath.erase(it);
        bool shared = false;
        for (const auto& [p, w] : mByPath)
            shared = shared || w.wd == wd;
        if (!shared) {
            inotify_rm_watch(mInotify, wd);
            mByWatch.erase(wd);
            mPending.erase(wd);
        } else if (mByWatch[wd] == path) {
            for (const auto& [p, w] : mByPath)
                if (w.wd == wd)
                    mByWatch[wd] = p;
        }
        return QDR::kSuccess;
    }

    void SetInterval(std::chrono::milliseconds interval) { mInterval.store(interval.count()); }

    ~Monitor() { Stop(); }

private:
    struct Watch {
        int wd;
        int count;
    };

    bool StartLocked()
    {
        if (mInotify >= 0)
            return true;
        mInotify = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        mWake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (mInotify < 0 || mWake < 0) {
            CloseFds();
            return false;
        }
        mStop = false;
        mThread = std::thread([this] { Run(); });
        return true;
    }

    void Stop()
    {
        {
            std::lock_guard lock(mMutex);
            if (mInotify < 0)
                return;
            mStop = true;
        }
        const uint64_t one = 1;
        (void)!write(mWake, &one, sizeof one);
        if (mThread.joinable())
            mThread.join();
        CloseFds();
    }

    void CloseFds()
    {
        if (mInotify >= 0)
            close(mInotify);
        if (mWake >= 0)
            close(mWake);
        mInotify = mWake = -1;
    }

    void Run()
    {
        alignas(inotify_event) char buffer[16384];
        for (;;) {
            int timeout = -1;
            {
                std::lock_guard lock(mMutex);
                if (mStop)
                    return;
                if (!mPending.empty()) {
                    auto first = mPending.begin()->second;
                    for (const auto& [wd, due] : mPending)
                        first = std::min(first, due);
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(first - Clock::now());
                    timeout = int(std::max<int64_t>(0, wait.count() + 1));
                }
            }
            pollfd fds[2] = {{mInotify, POLLIN, 0}, {mWake, POLLIN, 0}};
            const int n = poll(fds, 2, timeout);
            if (n < 0 && errno != EINTR)
                return;
            if (n > 0 && (fds[0].revents & POLLIN))
                ReadEvents(buffer, sizeof buffer);
            PostDue();
        }
    }

    void ReadEvents(char* buffer, size_t size)
    {
        for (;;) {
            const ssize_t len = read(mInotify, buffer, size);
            if (len <= 0)
                return;
            std::lock_guard lock(mMutex);
            const auto due = Clock::now() + std::chrono::milliseconds(mInterval.load());
            for (ssize_t at = 0; at + ssize_t(sizeof(inotify_event)) <= len;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(buffer + at);
                at += ssize_t(sizeof(inotify_event) + ev->len);
                if (ev->mask & IN_IGNORED)
                    continue;
                // The first change of a burst fixes when it is announced, so
                // a folder that keeps changing is still reported regularly.
                if (mByWatch.count(ev->wd))
                    mPending.emplace(ev->wd, due);
            }
        }
    }

    void PostDue()
    {
        std::vector<zereviz::UTF16String> due;
        {
            std::lock_guard lock(mMutex);
            const auto now = Clock::now();
            for (auto it = mPending.begin(); it != mPending.end();) {
                if (it->second <= now) {
                    if (auto w = mByWatch.find(it->first); w != mByWatch.end())
                        due.push_back(w->second);
                    it = mPending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& path : due)
            QDR::StationUtils::PostMessageToUIThread(QDR::kStation_DirectoryChange, DirectoryChangedMessage(path));
    }

    std::mutex mMutex;
    int mInotify = -1;
    int mWake = -1;
    bool mStop = false;
    std::thread mThread;
    std::atomic<int64_t> mInterval{250};
    std::map<zereviz::UTF16String, Watch> mByPath;
    std::map<int, zereviz::UTF16String> mByWatch;
    std::map<int, Clock::time_point> mPending;
};

} // namespace

QDR::Result DirectoryChangeMonitor::MonitorDirectory(const zereviz::UTF16String& path)
{
    return Monitor::Instance().Add(path);
}

QDR::Result DirectoryChangeMonitor::StopMonitoringDirectory(const zereviz::UTF16String& path)
{
    return Monitor::Instance().Remove(path);
}

void DirectoryChangeMonitor::SetCoalescingInterval(std::chrono::milliseconds interval)
{
    Monitor::Instance().SetInterval(interval);
}

} // namespace Kvx
