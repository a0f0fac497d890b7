// The host's application object for the UI framework: the main window the
// libraries parent their dialogs on (and the queue window lives in) and the
// main menu, set up after the libraries started and torn down before they
// stop.
#pragma once

#include <functional>

#include "qelui/ui/Window.h"
#include "zeph/app/App.h"
#include "zeph/uisupport/Commands.h"

namespace qvthost {

// The queue window's layout size: the main window's smallest frame.
inline constexpr int kMinWindowWidth = 809, kMinWindowHeight = 635;

// The main window's frame from the stored left, top, right and bottom:
// at least the queue window's 809 x 635, at most the monitor it lies on
// (the monitor holding its centre, else the main one), and on it.
qelui::ui::Rect KeptOnScreen(int left, int top, int right, int bottom);

// The main top-level window: its close box asks the host to end the run.
class HostMainWindow : public qelui::ui::OS_Window {
public:
    HostMainWindow();
    void CloseBoxClicked() override;
    std::function<void()> onClose;
};

class HostApplication : public zeph::uisupport::CommandAttachment {
public:
    // Becomes zeph's current application with the main window registered
    // in its workspace, its frame from the preferences, and the host's
    // menus; the host handles Quit (50007).
    HostApplication();
    ~HostApplication() override;
    HostApplication(const HostApplication&) = delete;
    HostApplication& operator=(const HostApplication&) = delete;

    zeph::app::AppBase& GetApp() { return mApp; }
    qelui::ui::OS_Window& GetMainWindow() { return *mWindow; }
    // The parent of the queue window: it fills the main window.
    qelui::ui::UI_SubView& GetContentView() { return *mContent; }

    // Called once for the close box or Quit; a run sets it while it lasts.
    void SetQuitHandler(std::function<void()> quit);
    // The main window's frame into the preferences (`SetWindowPos`).
    void StoreWindowFrame();

    bool ExecuteCommand(int32_t command) override;
    bool QueryCommandEnabled(int32_t command, bool& enabled) override;

private:
    void Quit();

    zeph::app::AppBase mApp;
    qelui::ui::NodeRef<HostMainWindow> mWindow;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mContent;
    std::function<void()> mQuit;
};

} // namespace qvthost
