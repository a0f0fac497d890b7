// The toolkit's small dialogs: message boxes, the input box and the native
// file and folder dialogs. Headless they answer from the test driver's
// queue, and every one shown is logged.
#pragma once

#include <vector>

#include "qelcore/String.h"
#include "qelui/ui/Node.h"

namespace qelui::dialogs {

using zereviz::UTF16String;

// Message box buttons, summed into sets.
inline constexpr uint32_t kButtonOK = 0x1;
inline constexpr uint32_t kButtonYes = 0x10;
inline constexpr uint32_t kButtonNo = 0x40;
inline constexpr uint32_t kButtonCancel = 0x800;
// Icons 0 to 3.
inline constexpr int32_t kIconNone = 0;
inline constexpr int32_t kIconQuestion = 1;
inline constexpr int32_t kIconWarning = 2;
inline constexpr int32_t kIconStop = 3;

namespace messagebox {
// Shows a message box and answers the button pressed.
uint32_t Messagebox(const paintrig::Supplier* supplier, const UTF16String& title, const UTF16String& text,
                    uint32_t buttons, uint32_t defaultButton, int32_t icon, qelui::ui::UI_Node* parent);
// A stop message with an OK button.
void ShowStop(const paintrig::Supplier* supplier, const UTF16String& title, const UTF16String& text,
              qelui::ui::UI_Node* parent);
} // namespace messagebox

class UI_MessageBox {
public:
    UI_MessageBox(const paintrig::Supplier* supplier, UTF16String title, UTF16String text, uint32_t buttons,
                  uint32_t defaultButton, int32_t icon, qelui::ui::UI_NodeRef parent, int32_t width = 0, float x = 0,
                  float y = 0);
    // Answers the button pressed.
    uint32_t RunModal();
    uint32_t GetResponse() const { return mResponse; }

private:
    const paintrig::Supplier* mSupplier;
    UTF16String mTitle, mText;
    uint32_t mButtons, mDefault;
    int32_t mIcon;
    qelui::ui::UI_NodeRef mParent;
    uint32_t mResponse = 0;
};

// Asks for one line of text; answers whether the user confirmed, with the
// text written back only then.
bool SimpleInputBox(const paintrig::Supplier* supplier, const UTF16String& title, const UTF16String& label,
                    UTF16String& text, uint32_t flags, qelui::ui::UI_Node* parent, int32_t maxLength = 0,
                    float width = 0, float height = 0);

// A filter: the text shown, the extensions admitted, a default extension.
struct FileDialogFilterInfo {
    UTF16String description, extensions, defaultExtension;
    friend bool operator==(const FileDialogFilterInfo&, const FileDialogFilterInfo&) = default;
};

inline constexpr int32_t kFileDialogConfirmed = 1;
// Option flag of the open dialog: several files may be chosen. Without it
// only the first file answered is kept.
inline constexpr uint32_t kFileDialogAllowMultiple = 0x1;

class OS_FileDialogBase {
public:
    enum class Kind { Open, SaveAs, Folder };
    OS_FileDialogBase(Kind kind, qelui::ui::UI_Node* parent) : mKind(kind), mParent(parent) {}
    virtual ~OS_FileDialogBase() = default;

    void SetFilters(std::vector<FileDialogFilterInfo> filters) { mFilters = std::move(filters); }
    const std::vector<FileDialogFilterInfo>& GetFilters() const { return mFilters; }
    void SetSelectedFilter(int32_t index) { mFilter = index; }
    int32_t GetSelectedFilter() const { return mFilter; }
    void SetDefaultName(UTF16String name) { mDefaultName = std::move(name); }
    void SetOptions(uint32_t flags) { mOptions = flags; }
    uint32_t GetOptions() const { return mOptions; }
    void SetDefaultDirectory(UTF16String dir) { mDirectory = std::move(dir); }
    void SetWindowTitle(UTF16String title) { mTitle = std::move(title); }
    // 1 when the user confirmed.
    int32_t RunModal();
    int32_t GetResponse() const { return mResponse; }
    // The chosen files (at least one after a confirmation).
    const std::vector<UTF16String>& GetFiles() const { return mFiles; }
    UTF16String GetFile() const { return mFiles.empty() ? UTF16String() : mFiles.front(); }
    UTF16String GetDirectory() const { return mKind == Kind::Folder ? GetFile() : mDirectory; }

private:
    Kind mKind;
    qelui::ui::UI_Node* mParent;
    std::vector<FileDialogFilterInfo> mFilters;
    int32_t mFilter = 0;
    UTF16String mDefaultName, mDirectory, mTitle;
    uint32_t mOptions = 0;
    int32_t mResponse = 0;
    std::vector<UTF16String> mFiles;
};

// The shared operations, under the names the callers use.
using OS_NavigationDialog = OS_FileDialogBase;
using OS_FileDialog = OS_FileDialogBase;

class OS_FileOpenDialog : public OS_FileDialogBase {
public:
    explicit OS_FileOpenDialog(qelui::ui::UI_Node* parent = nullptr) : OS_FileDialogBase(Kind::Open, parent) {}
    OS_FileOpenDialog(qelui::ui::UI_Node* parent, std::vector<FileDialogFilterInfo> filters, uint32_t selectedFilter,
                      uint32_t options)
        : OS_FileDialogBase(Kind::Open, parent)
    {
        SetFilters(std::move(filters));
        SetSelectedFilter(static_cast<int32_t>(selectedFilter));
        SetOptions(options);
    }
};
class OS_FileSaveAsDialog : public OS_FileDialogBase {
public:
    explicit OS_FileSaveAsDialog(qelui::ui::UI_Node* parent = nullptr) : OS_FileDialogBase(Kind::SaveAs, parent) {}
    OS_FileSaveAsDialog(qelui::ui::UI_Node* parent, std::vector<FileDialogFilterInfo> filters, uint32_t selectedFilter,
                        UTF16String defaultName, uint32_t options)
        : OS_FileDialogBase(Kind::SaveAs, parent)
    {
        SetFilters(std::move(filters));
        SetSelectedFilter(static_cast<int32_t>(selectedFilter));
        SetDefaultName(std::move(defaultName));
        SetOptions(options);
    }
};
// A confirmation without a chosen folder chooses the default directory.
class OS_FolderChooserDialog : public OS_FileDialogBase {
public:
    explicit OS_FolderChooserDialog(qelui::ui::UI_Node* parent = nullptr, uint32_t options = 0)
        : OS_FileDialogBase(Kind::Folder, parent)
    {
        SetOptions(options);
    }
};

} // namespace qelui::dialogs
