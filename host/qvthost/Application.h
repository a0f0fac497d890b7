// The host's application object for the UI framework: the main window the
// libraries parent their dialogs on and the main menu, set up after the
// libraries started and torn down before they stop.
#pragma once

#include "qelui/ui/Window.h"
#include "zeph/app/App.h"

namespace qvthost {

class HostApplication {
public:
    // Becomes zeph's current application with the main window registered
    // in its workspace and the host's menus.
    HostApplication();
    ~HostApplication();
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    zeph::app::AppBase& GetApp() { return mApp; }
    qelui::ui::OS_Window& GetMainWindow() { return *mWindow; }

private:
    zeph::app::AppBase mApp;
    qelui::ui::NodeRef<qelui::ui::OS_Window> mWindow;
};

} // namespace qvthost
