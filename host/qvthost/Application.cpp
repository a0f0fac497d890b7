#include "Application.h"

#include "framewellui/HostDialogSuite.h"

namespace qvthost {

namespace {

// The host's menus: File first (the queue window switches its queue entries
// there), then Edit.
qelui::utility::OS_MenuRef MainMenu()
{
    auto file = qelui::utility::CreateOSMenu();
    file->AppendItem(u"Add Source...", 50001);
    file->AppendItem(u"Add Watch Folder...", 50008);
    file->AppendSeparator();
    file->AppendItem(u"Start Queue", 50003);
    file->AppendItem(u"Stop Current File", 50004);
    file->AppendItem(u"Save Queue", 50002);
    file->AppendSeparator();
    file->AppendItem(u"Exit", 50007);
    auto edit = qelui::utility::CreateOSMenu();
    edit->AppendItem(u"Undo", 50043);
    edit->AppendItem(u"Redo", 50044);
    edit->AppendSeparator();
    edit->AppendItem(u"Duplicate", 50048);
    edit->AppendItem(u"Remove", 50049);
    edit->AppendItem(u"Select All", 50050);
    auto menu = qelui::utility::CreateOSMenu();
    menu->AppendSubMenu(u"File", file);
    menu->AppendSubMenu(u"Edit", edit);
    return menu;
}

} // namespace

HostApplication::HostApplication() : mWindow(new qelui::ui::OS_Window("QVTHostMainWindow"))
{
    mWindow->UI_SetTitle(u"QVT");
    mWindow->UI_SetLocalRectF({0, 0, 1024, 700});
    mApp.SetMainMenu(MainMenu());
    mApp.GetWorkspace()->SetMainTopLevelWindow(mWindow.get());
    // Plug-ins' settings dialogs open over the main window.
    Frw::HostDialogSuite::SetMainWindow(mWindow.get());
}

HostApplication::~HostApplication()
{
    Frw::HostDialogSuite::SetMainWindow(nullptr);
    mApp.GetWorkspace()->SetMainTopLevelWindow(nullptr);
    if (mWindow->IsOpen())
        mWindow->CloseWindow();
}

} // namespace qvthost
