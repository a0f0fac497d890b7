// The front end's exported dialogs: its two message boxes over the main
// window, the file-open dialog for sources and the preset-file picker.
#pragma once

#include <vector>

#include "qelcore/FileSupport.h"
#include "qelcore/String.h"
#include "qelui/ui/Node.h"
#include "queueshell/QueueShellExport.h"
#include "transcodecore/FileTypes.h"

namespace qelui::dialogs {
struct FileDialogFilterInfo;
}

namespace QVT::Frontend::Dialogs {

enum MessageBoxType : int32_t {
    kMessageBoxOK = 0,
    kMessageBoxOKCancel = 1,
    kMessageBoxYesNo = 2,
    kMessageBoxYesNoCancel = 3,
};

// Passed to the toolkit's icon unchanged.
enum Icon : int32_t { kIcon0 = 0, kIcon1 = 1, kIcon2 = 2, kIcon3 = 3 };

enum Response : int32_t {
    kResponseYes = 0,
    kResponseNo = 1,
    kResponseCancel = 2,
    kResponseOK = 3,
};

// A modal box over the main-window parent; the texts come localised.
// Without a main-window parent the box has no parent and draws with the
// toolkit's own supplier.
QUEUESHELL_EXPORT Response DisplayMessageBox(const zereviz::UTF16String& title, const zereviz::UTF16String& text,
                                             MessageBoxType type, Icon icon);
// An OK box with icon 1; shows nothing without a main-window parent.
QUEUESHELL_EXPORT void DisplayStopMessageBox(const zereviz::UTF16String& title, const zereviz::UTF16String& text);

// Lets the user pick source files; on OK `files` becomes the choice and the
// first file's folder is remembered, otherwise nothing changes.
QUEUESHELL_EXPORT void DisplayFileOpenDialog(qelui::ui::UI_Node* parent,
                                             std::vector<zereviz::filesupport::File>& files);
// Lets the user pick one ".xml" preset file; on OK `path` becomes its full
// path and its folder is remembered, otherwise nothing changes.
QUEUESHELL_EXPORT void DisplayPresetSelectDialog(qelui::ui::UI_Node* parent, zereviz::UTF16String& path);

// The file-open dialog's filters for these importable types: all media
// first, one entry per type, then all files.
QUEUESHELL_EXPORT std::vector<qelui::dialogs::FileDialogFilterInfo>
BuildFileOpenFilters(const TranscodeCore::FileTypeList& types);

} // namespace QVT::Frontend::Dialogs
