// The host's windowed run: the queue window in the main window, shown by the
// GTK view, with the saved queue restored and the encoder driven from the
// loop's idle passes until the window is closed, Quit is chosen or the pump
// time is up.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Application.h"
#include "WindowedRun.h"
#include "qelcore/String.h"
#include "queueshell/QVTWindow.h"

namespace qvthost {

// The queue file of the windowed run: `chosen` (stored under "Batch Save
// Location") when given, else the stored one, else "Queue.xml" in the
// preferences folder's client-version folder, which is then stored.
zereviz::UTF16String ChooseQueueFile(const std::optional<std::string>& chosen);

// One windowed run in three steps, so a test can act between them.
class QueueWindowRun {
public:
    QueueWindowRun(HostApplication& application, WindowedRun run, std::ostream& report);
    ~QueueWindowRun();
    QueueWindowRun(const QueueWindowRun&) = delete;
    QueueWindowRun& operator=(const QueueWindowRun&) = delete;

    // Makes the queue window in the application's content view, restores
    // the queue, shows the main window with its menu bar and joins the
    // loop's idle passes (the encoder's next-item callback and the window's
    // OnIdle). False when the queue window could not be made.
    bool Open();
    // Runs GLib's loop until the window is closed, Quit is chosen or the
    // pump time is up.
    void Run();
    // Stores the window's frame, hides it and releases the queue window
    // (which saves the queue). Also run by the destructor.
    void Close();

    const QVT::IQVTWindowRef& GetWindow() const { return mWindow; }
    const zereviz::UTF16String& GetQueueFile() const { return mQueueFile; }

private:
    HostApplication& mApplication;
    WindowedRun mRun;
    std::ostream& mReport;
    zereviz::UTF16String mQueueFile;
    QVT::IQVTWindowRef mWindow;
    std::function<void()> mNext;
    uint64_t mIdle = 0;
    bool mQuit = false, mTimeUp = false;
    std::chrono::steady_clock::time_point mDeadline;
};

// Open, Run and Close; false when the queue window could not be made.
bool RunQueueWindow(HostApplication& application, const WindowedRun& run, std::ostream& report);

} // namespace qvthost
