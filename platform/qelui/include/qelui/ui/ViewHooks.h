// What a windowed view does for the model. Headless nothing is installed and
// every call keeps its headless answer; the GTK view installs one set.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/String.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/utility/Menu.h"

namespace qelui::ui {

class OS_Window;
class OS_Dialog;
class UI_Node;

struct FileDialogRequest {
    qelui::dialogs::OS_FileDialogBase::Kind kind = qelui::dialogs::OS_FileDialogBase::Kind::Open;
    zereviz::UTF16String title, defaultName, directory;
    std::vector<qelui::dialogs::FileDialogFilterInfo> filters;
    int32_t selectedFilter = 0;
    uint32_t options = 0;
    UI_Node* parent = nullptr;
};

class ViewHooks {
public:
    virtual ~ViewHooks() = default;
    // Draws what the window has invalidated before returning.
    virtual void UpdateNow(OS_Window&) {}
    // A caller-driven modal dialog's turn: shown, and its events delivered.
    virtual void ModalTurn(OS_Dialog&) {}
    // The small dialogs and menus with nothing queued for them. Each answers
    // false to keep the headless answer.
    virtual bool MessageBox(const zereviz::UTF16String& /*title*/, const zereviz::UTF16String& /*text*/,
                            uint32_t /*buttons*/, uint32_t /*defaultButton*/, int32_t /*icon*/, UI_Node* /*parent*/,
                            uint32_t& /*answer*/)
    {
        return false;
    }
    // `confirmed` false leaves the text as it was.
    virtual bool InputBox(const zereviz::UTF16String& /*title*/, const zereviz::UTF16String& /*label*/,
                          UI_Node* /*parent*/, bool& /*confirmed*/, zereviz::UTF16String& /*text*/)
    {
        return false;
    }
    virtual bool FileDialog(const FileDialogRequest&, int32_t& /*response*/,
                            std::vector<zereviz::UTF16String>& /*paths*/, int32_t& /*filter*/)
    {
        return false;
    }
    // `at` in window coordinates of `node`'s window; the chosen command or 0.
    virtual bool Menu(const qelui::utility::OS_Menu&, UI_Node* /*node*/, const Rect& /*at*/, bool /*popup*/,
                      int32_t& /*command*/)
    {
        return false;
    }
};

// Installs the view's hooks (null: none); answers the ones replaced.
ViewHooks* SetViewHooks(ViewHooks* hooks);
ViewHooks* GetViewHooks();

} // namespace qelui::ui
