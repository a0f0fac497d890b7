// The host's windowed run: the queue window in the main window, shown by the
// GTK view, with the saved queue restored and the encoder driven from the
// loop's idle passes until the window is closed, Quit is chosen or the pump
// time is up.
#pragma once

#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "Application.h"
#include "qelcore/String.h"

namespace qvthost {

// The queue file of the windowed run: `chosen` (stored under "Batch Save
// Location") when given, else the stored one, else "Queue.xml" in the
// preferences folder's client-version folder, which is then stored.
zereviz::UTF16String ChooseQueueFile(const std::optional<std::string>& chosen);

struct WindowedRun {
    std::optional<std::string> queueFile;
    // Ends the run after this many milliseconds of the loop.
    std::optional<long> pumpMs;
    std::vector<std::string> consoleLines;
};

// Makes the queue window in the application's content view, restores the
// queue, shows the main window and runs GLib's loop; then stores the
// window's frame and releases the queue window (which saves the queue).
// False when the queue window could not be made.
bool RunQueueWindow(HostApplication& application, const WindowedRun& run, std::ostream& report);

} // namespace qvthost
