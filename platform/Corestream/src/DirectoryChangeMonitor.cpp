// inotify form of the folder monitor: one thread reads the events of every
// watched folder and posts one message per folder after each quiet period.
#include "Kvx/DirectoryChangeMonitor.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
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
        auto it = mByPath.find(path);
        if (it != mByPath.end() && it->second.wd >= 0) {
            ++it->second.count;
            return QDR::kSuccess;
        }
        if (!StartLocked())
            return kResultDirectoryNotWatchable;
        const int wd = AddWatchLocked(path);
        if (wd < 0)
            return kResultDirectoryNotWatchable;
        if (it != mByPath.end())
            ++it->second.count;
        else
            mByPath[path] = Watch{wd, 1};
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
        if (wd < 0) {
            mPending.erase(path);
            return QDR::kSuccess;
        }
        const zereviz::UTF16String* other = nullptr;
        for (const auto& [p, w] : mByPath)
            if (w.wd == wd && !other)
                other = &p;
        if (!other) {
            inotify_rm_watch(mInotify, wd);
            mByWatch.erase(wd);
            mPending.erase(path);
        } else if (mByWatch[wd] == path) {
            // The next spelling names the folder from now on, pending report included.
            mByWatch[wd] = *other;
            if (auto pending = mPending.find(path); pending != mPending.end()) {
                mPending.emplace(*other, pending->second);
                mPending.erase(pending);
            }
        }
        return QDR::kSuccess;
    }

    void SetInterval(std::chrono::milliseconds interval) { mInterval.store(interval.count()); }

    // Returns once the reader has seen the change, so that no event made
    // after a hold is read before it.
    void HoldEvents(bool hold)
    {
        {
            std::lock_guard lock(mMutex);
            mHold = hold;
        }
        Wake();
        std::unique_lock lock(mMutex);
        if (mThread.joinable())
            mHoldChanged.wait(lock, [&] { return mStop || mHoldSeen == hold; });
    }

    ~Monitor() { Stop(); }

private:
    // wd is -1 while the kernel has dropped the folder's watch (the folder
    // was deleted or moved away); the count of MonitorDirectory calls stays.
    struct Watch {
        int wd;
        int count;
    };

    // Adds the kernel watch for `path` and files it; -1 when the folder
    // cannot be watched. Two spellings of one folder share the kernel's
    // watch descriptor; the first spelling names it in messages.
    int AddWatchLocked(const zereviz::UTF16String& path)
    {
        const std::string native = zereviz::utility::UTF16to8(path);
        const int wd = inotify_add_watch(mInotify, native.c_str(), kWatchMask);
        if (wd < 0)
            return -1;
        mByWatch.emplace(wd, path);
        return wd;
    }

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

    void Wake()
    {
        std::lock_guard lock(mMutex);
        if (mWake < 0)
            return;
        const uint64_t one = 1;
        (void)!write(mWake, &one, sizeof one);
    }

    void Stop()
    {
        {
            std::lock_guard lock(mMutex);
            if (mInotify < 0)
                return;
            mStop = true;
        }
        mHoldChanged.notify_all();
        Wake();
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
            bool hold = false;
            {
                std::lock_guard lock(mMutex);
                if (mStop)
                    return;
                hold = mHold;
                if (mHoldSeen != hold) {
                    mHoldSeen = hold;
                    mHoldChanged.notify_all();
                }
                std::optional<Clock::time_point> first;
                for (const auto& [path, due] : mPending)
                    first = first ? std::min(*first, due) : due;
                if (HasDroppedLocked()) {
                    const auto retry = mLastRetry + std::chrono::milliseconds(mInterval.load());
                    first = first ? std::min(*first, retry) : retry;
                }
                if (first) {
                    const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(*first - Clock::now());
                    timeout = int(std::max<int64_t>(0, wait.count() + 1));
                }
            }
            // While events are held only the wake-up is polled, so the
            // kernel's queue fills as it would behind a busy reader.
            pollfd fds[2] = {{mWake, POLLIN, 0}, {mInotify, POLLIN, 0}};
            const int n = poll(fds, hold ? 1 : 2, timeout);
            if (n < 0 && errno != EINTR) {
                // The reader is gone: nobody waits for it any more.
                {
                    std::lock_guard lock(mMutex);
                    mStop = true;
                }
                mHoldChanged.notify_all();
                return;
            }
            if (n > 0 && (fds[0].revents & POLLIN)) {
                uint64_t count = 0;
                (void)!read(mWake, &count, sizeof count);
            }
            if (!hold && n > 0 && (fds[1].revents & POLLIN))
                ReadEvents(buffer, sizeof buffer);
            RetryDropped();
            PostDue();
        }
    }

    bool HasDroppedLocked() const
    {
        for (const auto& [path, w] : mByPath)
            if (w.wd < 0)
                return true;
        return false;
    }

    // The kernel no longer reports this watch: every spelling of it waits
    // for its folder to exist again.
    void DropLocked(int wd)
    {
        if (mByWatch.erase(wd) == 0)
            return;
        for (auto& [path, w] : mByPath)
            if (w.wd == wd)
                w.wd = -1;
        mLastRetry = Clock::now();
    }

    void MarkChangedLocked(const zereviz::UTF16String& path, Clock::time_point due)
    {
        // The first change of a burst fixes when it is announced, so a
        // folder that keeps changing is still reported regularly.
        mPending.emplace(path, due);
    }

    // After an overflow nothing tells which folders changed or which watches
    // the kernel dropped meanwhile: every folder is reported once, and each
    // watch is checked against what its path names now.
    void OverflowLocked(Clock::time_point due)
    {
        std::map<int, zereviz::UTF16String> byWatch;
        for (auto& [path, w] : mByPath) {
            const std::string native = zereviz::utility::UTF16to8(path);
            const int wd = inotify_add_watch(mInotify, native.c_str(), kWatchMask);
            w.wd = wd < 0 ? -1 : wd;
            if (wd >= 0)
                byWatch.emplace(wd, path);
            MarkChangedLocked(NamingPathLocked(path, byWatch, wd), due);
        }
        for (const auto& [wd, path] : mByWatch)
            if (!byWatch.count(wd))
                inotify_rm_watch(mInotify, wd);
        mByWatch = std::move(byWatch);
        mLastRetry = Clock::now();
    }

    static const zereviz::UTF16String& NamingPathLocked(const zereviz::UTF16String& path,
                                                        const std::map<int, zereviz::UTF16String>& byWatch, int wd)
    {
        if (wd >= 0)
            if (auto it = byWatch.find(wd); it != byWatch.end())
                return it->second;
        return path;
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
                if (ev->mask & IN_Q_OVERFLOW) {
                    OverflowLocked(due);
                    continue;
                }
                auto w = mByWatch.find(ev->wd);
                if (w == mByWatch.end())
                    continue;
                if (ev->mask & IN_IGNORED) {
                    // Dropped by the kernel: the folder went away.
                    MarkChangedLocked(w->second, due);
                    DropLocked(ev->wd);
                    continue;
                }
                MarkChangedLocked(w->second, due);
                if (ev->mask & IN_MOVE_SELF) {
                    // The watch would follow the folder to its new name;
                    // the path it was asked for no longer names it.
                    inotify_rm_watch(mInotify, ev->wd);
                    DropLocked(ev->wd);
                }
            }
        }
    }

    // Once per quiet period, a dropped folder whose path exists again is
    // watched again and reported: what was made in it meanwhile was not seen.
    void RetryDropped()
    {
        std::lock_guard lock(mMutex);
        const auto now = Clock::now();
        if (!HasDroppedLocked() || now < mLastRetry + std::chrono::milliseconds(mInterval.load()))
            return;
        mLastRetry = now;
        const auto due = now + std::chrono::milliseconds(mInterval.load());
        for (auto& [path, w] : mByPath) {
            if (w.wd >= 0)
                continue;
            const std::string native = zereviz::utility::UTF16to8(path);
            const int wd = inotify_add_watch(mInotify, native.c_str(), kWatchMask);
            if (wd < 0)
                continue;
            w.wd = wd;
            auto [named, added] = mByWatch.emplace(wd, path);
            MarkChangedLocked(named->second, due);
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
                    if (mByPath.count(it->first))
                        due.push_back(it->first);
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
    bool mHold = false;
    bool mHoldSeen = false; // what the reader last acted on
    std::condition_variable mHoldChanged;
    std::thread mThread;
    std::atomic<int64_t> mInterval{250};
    std::map<zereviz::UTF16String, Watch> mByPath;
    std::map<int, zereviz::UTF16String> mByWatch;
    // Folders to announce, by the spelling that names them, and when.
    std::map<zereviz::UTF16String, Clock::time_point> mPending;
    Clock::time_point mLastRetry{};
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

void DirectoryChangeMonitor::HoldEventsForTesting(bool hold) { Monitor::Instance().HoldEvents(hold); }

} // namespace Kvx
