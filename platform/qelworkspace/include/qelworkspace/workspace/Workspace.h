// The application workspace: it knows the host's main top-level window,
// the parent of the windows and dialogs the libraries open.
#pragma once

#include "qelui/ui/Window.h"

namespace qelworkspace::workspace {

class Workspace {
public:
    Workspace() = default;
    virtual ~Workspace();
    Workspace(const Workspace&) = delete;
    Workspace& operator=(const Workspace&) = delete;

    // The host's main window, or null before the host registered one.
    qelui::ui::OS_Window* GetMainTopLevelWindow() const { return mMainWindow.get(); }
    // The workspace holds a counted reference; null unregisters.
    void SetMainTopLevelWindow(qelui::ui::OS_Window* window);

private:
    qelui::ui::NodeRef<qelui::ui::OS_Window> mMainWindow;
};

} // namespace qelworkspace::workspace
