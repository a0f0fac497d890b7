// The application object of the UI framework: its workspace, its main menu,
// its settings and its command handler. The host makes one at start-up and
// destroys it at the end; a test makes one of its own. There is at most one
// at a time, and none exists unless somebody made it.
#pragma once

#include <string_view>

#include "qelcore/PropList.h"
#include "qelui/utility/Menu.h"
#include "qelworkspace/workspace/Workspace.h"
#include "zeph/uisupport/Commands.h"

namespace zeph::app {

class AppBase {
public:
    // Becomes the current application; a second one while another lives
    // raises std::logic_error. The main menu starts empty.
    AppBase();
    virtual ~AppBase();
    AppBase(const AppBase&) = delete;
    AppBase& operator=(const AppBase&) = delete;

    qelworkspace::workspace::Workspace* GetWorkspace() { return &mWorkspace; }
    qelui::utility::OS_MenuRef GetMainMenu() const { return mMainMenu; }
    void SetMainMenu(qelui::utility::OS_MenuRef menu) { mMainMenu = std::move(menu); }
    // The application's own settings: named child lists, each created empty
    // the first time it is asked for.
    zereviz::proplist::PropList* GetAppSettings() { return &mSettings; }
    zereviz::proplist::PropList* GetAppSettings(std::string_view name);
    uisupport::CommandHandler& GetCommandHandler() { return uisupport::CommandHandler::GetInstance(); }

    // A command chosen from the main menu: it runs through the command
    // handler when the menu (or one of its sub-menus) holds it enabled and
    // no attachment reports it disabled. True when an attachment handled it.
    bool DoMenuCommand(int32_t command);

private:
    qelworkspace::workspace::Workspace mWorkspace;
    qelui::utility::OS_MenuRef mMainMenu;
    zereviz::proplist::PropList mSettings;
};

class App {
public:
    // The current application, or null when none was made.
    static AppBase* GetApp();

private:
    friend class AppBase;
    static AppBase*& Current();
};

} // namespace zeph::app
