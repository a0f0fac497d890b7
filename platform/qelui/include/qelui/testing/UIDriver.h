// Drives the toolkit as the user would, without a display: finds controls,
// changes them, clicks, types, presses keys, closes dialogs; plays scripts
// for modal runs and answers for the small dialogs; keeps a log of every
// window, run and dialog shown; and owns the virtual clock timers run on.
// After each action the UI loop runs until idle and due timers fire.
#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/datatransfer/DataTransfer.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/dialogs/Dialogs.h"
#include "qelui/ui/Dialog.h"

namespace qelui::testing {

using zereviz::UTF16String;

struct LogEntry {
    enum class Kind { Window, ModalRun, MessageBox, InputBox, FileDialog, Menu, Image, Cursor };
    Kind kind = Kind::Window;
    std::string identifier;
    UTF16String title;
    std::vector<UTF16String> texts;
    uint32_t buttons = 0, defaultButton = 0;
    int32_t icon = 0;
    const qelui::ui::UI_Node* parent = nullptr;
    std::vector<qelui::dialogs::FileDialogFilterInfo> filters;
    uint32_t flags = 0;
    // File dialogs: the filter index the dialog opened with.
    int32_t selectedFilter = -1;
    int32_t answer = 0;
    std::vector<UTF16String> paths;
    // The answer came from a queued script or answer, not the default.
    bool fromQueue = false;
    bool unscripted = false;
    // Menus: per item of `texts`, its command and state flags; the
    // rectangle (a context menu's point) in global coordinates; `icon` is 1
    // for a pop-up menu.
    std::vector<int32_t> itemCommands;
    std::vector<uint32_t> itemStates;
    qelui::ui::Rect menuRect;
};

inline constexpr uint32_t kMenuItemChecked = 0x1;
inline constexpr uint32_t kMenuItemDisabled = 0x2;

// A queued menu choice: by command, or by the item's text.
struct MenuAnswer {
    bool byText = false;
    int32_t command = 0;
    UTF16String text;
};

using ModalScript = std::function<void(qelui::ui::OS_Dialog&)>;

class UIDriver {
public:
    // Clears queues and log and installs a fresh virtual clock.
    static void Reset();

    // The clock timers run on, advanced by the test; due timers fire.
    static void AdvanceClock(double seconds);

    // Lookup under a window; FindAs fails the action (throws) when missing.
    static qelui::ui::UI_Node* Find(qelui::ui::UI_Node& root, std::string_view identifier);
    template <class T>
    static T& FindAs(qelui::ui::UI_Node& root, std::string_view identifier)
    {
        T* t = root.UI_FindNodeAs<T>(identifier);
        if (t == nullptr)
            throw std::runtime_error("no node named " + std::string(identifier));
        return *t;
    }

    // Actions as the user.
    static void Click(qelui::ui::UI_Node& root, std::string_view identifier, uint32_t modifiers = 0);
    static void SetCheck(qelui::ui::UI_Node& root, std::string_view identifier, bool on);
    static void SelectItem(qelui::ui::UI_Node& root, std::string_view identifier, size_t index);
    static void TypeAndCommit(qelui::ui::UI_Node& root, std::string_view identifier, const UTF16String& text);
    static void SetNumber(qelui::ui::UI_Node& root, std::string_view identifier, const std::vector<double>& steps);
    static void DragSlider(qelui::ui::UI_Node& root, std::string_view identifier, const std::vector<double>& values,
                           bool cancel = false);
    static void PressKey(qelui::ui::OS_Window& window, qelui::ui::KeyboardCode code, char16_t character = 0,
                         uint32_t modifiers = 0);
    static void SendMouse(qelui::ui::OS_Window& window, const qelui::ui::MouseEvent& event);
    // A press and a release at a point in the node's coordinates (button 2
    // is the context-menu button), through its window when it has one.
    static void ClickAt(qelui::ui::UI_Node& node, qelui::ui::Point local, uint32_t modifiers = 0, int32_t button = 1);
    // A click, then a second press (click count 2) and its release.
    static void DoubleClickAt(qelui::ui::UI_Node& node, qelui::ui::Point local, uint32_t modifiers = 0);
    // Turns the wheel over the node's centre by whole lines (positive up).
    static void Wheel(qelui::ui::UI_Node& node, float lines);
    // Trees: scroll by rows, click a row (by display index; scrolled into
    // view first, as a user would), click below the last row, open a
    // row's context menu.
    static void ScrollRows(controls::UI_MultiColumnTree& tree, float rows);
    static void ClickRow(controls::UI_MultiColumnTree& tree, size_t index, uint32_t modifiers = 0);
    static void ClickEmptySpace(controls::UI_MultiColumnTree& tree);
    // Drags a hot-text number by whole increments (positive right).
    static void DragHotText(controls::UI_HotTextNumber& number, int32_t steps);
    // Presses on a splitter's bar (in its window) and drags it through the
    // offsets from the press along the split axis, then releases, or
    // presses Escape when `cancel`.
    static void DragSplitter(controls::UI_SplitterView& splitter, std::vector<float> offsets, bool cancel = false);
    // Moves the pointer onto or off a node (rollover).
    static void Hover(qelui::ui::UI_Node& node, bool inside);
    static void OpenRowContextMenu(controls::UI_MultiColumnTree& tree, size_t index);
    // 1 clicks the OK button (or closes with 1), 0 the close box, any other
    // value is set as the response and the dialog closes.
    static void CloseDialog(qelui::ui::OS_Dialog& dialog, int32_t response);
    static void Settle();

    // Queues a script for the next modal run (or for the next run of the
    // dialog with that identifier).
    static void QueueModalScript(ModalScript script, std::string viewName = {});
    static void QueueMessageBoxAnswer(uint32_t button);
    static void QueueInputBoxAnswer(bool confirmed, UTF16String text = {});
    static void QueueFileDialogAnswer(int32_t response, std::vector<UTF16String> paths = {}, int32_t filter = -1);

    // The next menu shown chooses this command (or the item with this text);
    // a disabled item or a missing one answers 0.
    static void QueueMenuAnswer(int32_t command);
    static void QueueMenuAnswer(UTF16String itemText);

    // Drags: the next DoDragAndDrop runs this session. DragRows presses on
    // a selected row of the tree and drags it (the tree's rows-dragged
    // callback then starts the drag); DragFilesIn brings files from outside.
    static void QueueDragSession(datatransfer::DragSession session);
    static void DragRows(controls::UI_MultiColumnTree& tree, size_t index);
    static uint32_t DragFilesIn(qelui::ui::UI_Node& target, std::vector<UTF16String> files,
                                std::vector<qelui::ui::Point> positions, bool drop = true,
                                uint32_t allowedEffects = datatransfer::kDropEffectCopy);

    // The next progress dialog's cancel button is pressed at its Nth
    // progress update (counted from 1).
    static void QueueProgressCancel(size_t atUpdate);

    static const std::vector<LogEntry>& GetLog();
    // Modal runs without a script, or still open after it ended.
    static size_t UnscriptedCount();
    static size_t PendingScriptCount();

    // Used by the toolkit.
    struct Hooks {
        static ModalScript TakeModalScript(const std::string& identifier);
        static void Log(LogEntry entry);
        static bool TakeMessageBoxAnswer(uint32_t& button);
        static bool TakeInputBoxAnswer(bool& confirmed, UTF16String& text);
        static bool TakeMenuAnswer(MenuAnswer& answer);
        static bool TakeProgressCancel(size_t update);
        static bool TakeDragSession(datatransfer::DragSession& session);
        static bool TakeFileDialogAnswer(int32_t& response, std::vector<UTF16String>& paths, int32_t& filter);
    };
};

} // namespace qelui::testing
