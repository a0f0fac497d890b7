/*
 * Keeps the one current application and carries out its main menu's commands: constructing an
 * AppBase registers it, destroying it clears the slot, and a menu choice must pass the item's own
 * state before it reaches the command handler.
 */
#include "zeph/app/App.h"

#include <stdexcept>

namespace zeph::app {

AppBase*& App::Current()
{
    static AppBase* current = nullptr;
    return current;
}

AppBase* App::GetApp() { return Current(); }

AppBase::AppBase() : mMainMenu(qelui::utility::CreateOSMenu())
{
    if (App::Current() != nullptr)
        throw std::logic_error("an application exists already");
    App::Current() = this;
}

AppBase::~AppBase()
{
    if (App::Current() == this)
        App::Current() = nullptr;
}

zereviz::proplist::PropList* AppBase::GetAppSettings(std::string_view name) { return mSettings.CreateSubList(name); }

bool AppBase::DoMenuCommand(int32_t command)
{
    const qelui::utility::OS_MenuItem* item = mMainMenu ? mMainMenu->FindCommand(command) : nullptr;
    if (item == nullptr || !item->enabled || item->separator)
        return false;
    bool enabled = true;
    // Only an explicit ruling of disabled stops the command; when no attachment rules, `enabled`
    // stays true.
    if (GetCommandHandler().QueryCommandEnabled(command, enabled) && !enabled)
        return false;
    return GetCommandHandler().ExecuteCommand(command);
}

} // namespace zeph::app
