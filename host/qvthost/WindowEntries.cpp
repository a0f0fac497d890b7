// The window module's entry points (see WindowModule.h).
#include "WindowModule.h"
#include "Windowed.h"

#include "qelui/gtk/View.h"

// C linkage leaves the entry names unmangled and default visibility exports them, so the string
// lookups in WindowModule.cpp find them.
#define QVT_WINDOW_EXPORT extern "C" __attribute__((visibility("default")))

QVT_WINDOW_EXPORT bool QvtWindowStart(bool headlessApplication, std::string* why)
{
    // A view of another kind than GTK counts as a failure.
    return qelui::view::Start(qelui::view::ViewKind::Gtk, headlessApplication, why) == qelui::view::ViewKind::Gtk;
}

QVT_WINDOW_EXPORT void QvtWindowRunLoop() { qelui::view::RunLoop(); }

QVT_WINDOW_EXPORT void QvtWindowQuitLoop() { qelui::view::QuitLoop(); }

// Both pointers and the report are dereferenced unchecked; pass none as null.
QVT_WINDOW_EXPORT bool QvtWindowRunQueue(qvthost::HostApplication* application, const qvthost::WindowedRun* run,
                                         std::ostream* report)
{
    return qvthost::RunQueueWindow(*application, *run, *report);
}
