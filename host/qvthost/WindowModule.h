// The windowed run (the GTK view and the queue window) lives in a module of
// its own beside the program, opened only when a run is to show a window:
// GTK with the X, Wayland and accessibility libraries it brings in costs
// every process that loads it about 20 ms, and a headless run shows none.
#pragma once

#include <ostream>
#include <string>

#include "Application.h"
#include "WindowedRun.h"

extern "C" {
using QvtWindowStartFunc = bool (*)(bool headlessApplication, std::string* why);
using QvtWindowLoopFunc = void (*)();
using QvtWindowRunQueueFunc = bool (*)(qvthost::HostApplication* application, const qvthost::WindowedRun* run,
                                       std::ostream* report);
}

namespace qvthost::window {

inline constexpr const char* kModuleFileName = "libQvtHostWindow.so";

struct Entries {
    // Starts the GTK view (see qelui::view::Start): true when it runs, else
    // the reason in `why`.
    QvtWindowStartFunc start = nullptr;
    QvtWindowLoopFunc runLoop = nullptr;
    QvtWindowLoopFunc quitLoop = nullptr;
    QvtWindowRunQueueFunc runQueueWindow = nullptr;
};

// The module beside the program, opened once; null with the reason (the
// module's path and the loader's own reason) in `error`.
const Entries* Module(std::string& error);

} // namespace qvthost::window
