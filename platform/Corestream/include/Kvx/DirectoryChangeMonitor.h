// Watches folders and announces their changes on QDR::kStation_DirectoryChange.
//
// A burst of changes in one folder is announced once: the first change
// starts a quiet period (250 ms by default) and one DirectoryChangedMessage
// for the folder is posted to the UI thread when it ends, however many
// changes came in it. Only the folder itself is watched, not its sub-folders.
//
// A folder that is deleted or moved away is reported, and its watch waits
// for the path to exist again: it is watched again by the next
// MonitorDirectory or, on its own, at the next quiet period's end (and then
// reported, since what was made in it meanwhile went unseen). When the
// kernel's event queue overflows, every monitored folder is reported once.
#pragma once

#include <chrono>

#include "QDR/Message.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"

namespace Kvx {

class DirectoryChangedMessage : public QDR::MessageImpl<DirectoryChangedMessage> {
public:
    explicit DirectoryChangedMessage(zereviz::UTF16String path) : mPath(std::move(path)) {}
    // The folder exactly as it was handed to MonitorDirectory.
    const zereviz::UTF16String& GetDirectoryPath() const { return mPath; }

private:
    zereviz::UTF16String mPath;
};

inline constexpr QDR::Result kResultDirectoryNotWatchable = int32_t(0xA0100010);
inline constexpr QDR::Result kResultDirectoryNotMonitored = int32_t(0xA0100011);

class DirectoryChangeMonitor {
public:
    // Starts watching `path` (counted: each call needs its own Stop). A
    // missing or unreadable folder gives kResultDirectoryNotWatchable; a
    // folder whose watch was dropped is watched again.
    static QDR::Result MonitorDirectory(const zereviz::UTF16String& path);
    // Undoes one MonitorDirectory; kResultDirectoryNotMonitored when the
    // folder is not watched.
    static QDR::Result StopMonitoringDirectory(const zereviz::UTF16String& path);
    // The quiet period that groups a burst of changes into one message.
    static void SetCoalescingInterval(std::chrono::milliseconds interval);
    // Tests only: while held, the monitor reads no events, so the kernel's
    // queue fills and overflows as it would behind a stalled reader.
    static void HoldEventsForTesting(bool hold);
};

} // namespace Kvx
