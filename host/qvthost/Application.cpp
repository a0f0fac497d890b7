/*
 * Sets up the host's main window with its menus and content, and takes it down again. The
 * constructor restores the stored frame, corrected to fit a monitor, and registers the window and
 * the command handler; the destructor undoes those registrations before it closes the window. The
 * close box and the Quit command both end in Quit, which hands over to a run's own handler if one
 * is set and otherwise closes the window.
 */
#include "Application.h"

#include <algorithm>
#include <cmath>

#include "appground/Preferences.h"
#include "framewellui/HostDialogSuite.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/Monitors.h"

namespace qvthost {

namespace {

using zereviz::config::Localize;

struct Entry {
    const char* key; // empty: a separator
    int32_t command;
};

// Items appear in the order of the list. A separator's command is not used, and its empty key is
// not passed to Localize.
qelui::utility::OS_MenuRef MakeMenu(std::initializer_list<Entry> entries)
{
    auto menu = qelui::utility::CreateOSMenu();
    for (const Entry& e : entries) {
        if (*e.key == '\0')
            menu->AppendSeparator();
        else
            menu->AppendItem(Localize(e.key), e.command);
    }
    return menu;
}

// The host's menus: File first (the queue window switches its Start Queue
// and Stop Queue entries there), then Edit and Help.
qelui::utility::OS_MenuRef MainMenu()
{
    auto file = MakeMenu({
        {"$$$/QVTHost/Menu/Add=Add Source...", 50001},
        {"$$$/QVTHost/Menu/AddWatchFolder=Add Watch Folder...", 50008},
        {"", 0},
        {"$$$/QVTHost/Menu/SaveQueue=Save Queue", 50002},
        {"$$$/QVTHost/Menu/StartQueue=Start Queue", 50003},
        {"$$$/QVTHost/Menu/StopCurrentFile=Stop Current File", 50004},
        {"", 0},
        {"$$$/QVTHost/Menu/ShowLog=Show Log", 50005},
        {"$$$/QVTHost/Menu/ShowErrors=Show Errors", 50006},
        {"", 0},
        {"$$$/QVTHost/Menu/Preferences=Preferences...", 50052},
        {"", 0},
        {"$$$/QVTHost/Menu/Quit=Quit", 50007},
    });
    auto edit = MakeMenu({
        {"$$$/QVTHost/Menu/Undo=Undo", 50043},
        {"$$$/QVTHost/Menu/Redo=Redo", 50044},
        {"", 0},
        {"$$$/QVTHost/Menu/Duplicate=Duplicate", 50048},
        {"$$$/QVTHost/Menu/Remove=Remove", 50049},
        {"$$$/QVTHost/Menu/SelectAll=Select All", 50050},
        {"", 0},
        {"$$$/QVTHost/Menu/ExportSettings=Export Settings...", 50051},
        {"$$$/QVTHost/Menu/ResetStatus=Reset Status", 50046},
        {"$$$/QVTHost/Menu/Skip=Skip", 50047},
        {"$$$/QVTHost/Menu/InterpretFootage=Interpret Footage...", 50053},
        {"$$$/QVTHost/Menu/EditMetadata=Edit Metadata...", 50054},
        {"", 0},
        {"$$$/QVTHost/Menu/ImportProject=Import Project...", 50010},
        {"$$$/QVTHost/Menu/ImportSequence=Import Sequence...", 50011},
    });
    auto help = MakeMenu({{"$$$/QVTHost/Menu/Help=Help", 50085}});
    auto menu = qelui::utility::CreateOSMenu();
    menu->AppendSubMenu(Localize("$$$/QVTHost/Menu/File=File"), file);
    menu->AppendSubMenu(Localize("$$$/QVTHost/Menu/Edit=Edit"), edit);
    menu->AppendSubMenu(Localize("$$$/QVTHost/Menu/HelpMenu=Help"), help);
    return menu;
}

} // namespace

HostMainWindow::HostMainWindow() : OS_Window("QVTHostMainWindow") {}

void HostMainWindow::CloseBoxClicked()
{
    // A run ends and shuts the window down itself.
    if (onClose)
        onClose();
    else
        OS_Window::CloseBoxClicked();
}

// For example, with a monitor of 1920 x 1080 at 0, 0, a stored frame of 1500, 700, 1900, 1000 is
// 400 x 300. It grows to 809 x 635, and its corner moves to 1111, 445 so that it ends at the
// monitor's edges.
qelui::ui::Rect KeptOnScreen(int left, int top, int right, int bottom)
{
    // The queue window's layout is made for 809 x 635: a stored frame is
    // at least that large, at most the monitor it lies on, and on it.
    constexpr double kMinWidth = kMinWindowWidth, kMinHeight = kMinWindowHeight;
    // Converted before subtracting, so that extreme stored numbers cannot overflow an int. A right
    // edge left of the left one gives a negative width, which is raised to the minimum below.
    double width = double(right) - double(left), height = double(bottom) - double(top);
    const qelui::ui::Rect monitor =
        qelui::ui::GetMonitorRectAt({float(double(left) + width / 2), float(double(top) + height / 2)});
    // std::clamp needs a lower bound no greater than the upper. On a monitor smaller than the
    // layout the minimum wins and the frame sticks out.
    width = std::clamp(width, kMinWidth, std::max(kMinWidth, double(monitor.width)));
    height = std::clamp(height, kMinHeight, std::max(kMinHeight, double(monitor.height)));
    // For a frame wider than the monitor both bounds become the monitor's left edge, so the
    // window's left side stays visible.
    const double x = std::clamp(double(left), double(monitor.left),
                                std::max(double(monitor.left), double(monitor.left) + monitor.width - width));
    const double y = std::clamp(double(top), double(monitor.top),
                                std::max(double(monitor.top), double(monitor.top) + monitor.height - height));
    return {float(x), float(y), float(width), float(height)};
}

HostApplication::HostApplication()
    : mWindow(new HostMainWindow()), mContent(new qelui::ui::UI_SubView("QVTHostContent"))
{
    mWindow->UI_SetTitle(Localize("$$$/QVT/Frontend/TollanReelmill=Tollan Reelmill"));
    // The frame if GetWindowPos leaves these values as they are: 809 x 635 at 100, 100.
    int left = 100, top = 100, right = 909, bottom = 735;
    QVT::foundation::CPreferences::GetInstance().GetWindowPos(left, top, right, bottom);
    const qelui::ui::Rect frame = KeptOnScreen(left, top, right, bottom);
    mWindow->UI_SetLocalRectF(frame);
    // Relative to the window, so it starts at 0, 0 and has the window's size.
    mContent->UI_SetLocalRectF({0, 0, frame.width, frame.height});
    // The user may resize the window down to the layout's size; the
    // content, and the queue window in it, follow.
    mWindow->SetMinimumSize({float(kMinWindowWidth), float(kMinWindowHeight)});
    mWindow->UI_SetLayoutsChildren(true);
    mContent->UI_SetLayoutBinding(qelui::ui::kBindStretchWidth | qelui::ui::kBindStretchHeight);
    mContent->UI_SetLayoutsChildren(true);
    mWindow->ChildPushBack(qelui::ui::UI_NodeRef(mContent));
    // Holds this object's pointer, so the destructor has to clear it.
    mWindow->onClose = [this] { Quit(); };
    mApp.SetMainMenu(MainMenu());
    mApp.GetWorkspace()->SetMainTopLevelWindow(mWindow.get());
    mApp.GetCommandHandler().AddAttachment(this);
    // Plug-ins' settings dialogs open over the main window.
    Frw::HostDialogSuite::SetMainWindow(mWindow.get());
}

HostApplication::~HostApplication()
{
    // Comes first, so that closing the window below cannot call Quit on an object that is being
    // destroyed.
    mWindow->onClose = nullptr;
    mApp.GetCommandHandler().RemoveAttachment(this);
    Frw::HostDialogSuite::SetMainWindow(nullptr);
    mApp.GetWorkspace()->SetMainTopLevelWindow(nullptr);
    mWindow->ChildRemove(mContent.get());
    if (mWindow->IsOpen())
        mWindow->CloseWindow();
}

void HostApplication::SetQuitHandler(std::function<void()> quit) { mQuit = std::move(quit); }

// The handler is moved out before it is called, so it runs once. A second Quit while the run is
// still ending finds none and closes the window directly.
void HostApplication::Quit()
{
    // Without a run that ends itself, the window closes as any other.
    if (auto quit = std::exchange(mQuit, nullptr))
        quit();
    else if (mWindow->IsOpen())
        mWindow->CloseWindow();
}

void HostApplication::StoreWindowFrame()
{
    const qelui::ui::Rect r = mWindow->UI_GetLocalRectF(true);
    const int left = int(std::lround(r.left)), top = int(std::lround(r.top));
    // The right edge is the rounded left plus the rounded width, so the stored size does not
    // depend on the position. A left of 100.5 and a width of 809.25 give 101 and 910, again 809
    // wide.
    QVT::foundation::CPreferences::GetInstance().SetWindowPos(left, top, left + int(std::lround(r.width)),
                                                              top + int(std::lround(r.height)));
}

// True means that the command was handled here; any command but Quit is left to others.
bool HostApplication::ExecuteCommand(int32_t command)
{
    if (command != 50007)
        return false;
    Quit();
    return true;
}

// For other commands enabled is left untouched, and false says that there is no answer from here.
bool HostApplication::QueryCommandEnabled(int32_t command, bool& enabled)
{
    if (command != 50007)
        return false;
    enabled = true;
    return true;
}

} // namespace qvthost
