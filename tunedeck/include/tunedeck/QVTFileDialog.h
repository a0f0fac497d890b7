// Open and save dialogs from caller-given filters that remember the chosen
// path, the library's preset extension and folder, and the folder chooser
// of the file-or-folder widget's browse button. UI thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "qelcore/String.h"
#include "qelui/ui/Node.h"
#include "tunedeck/IVUnknown.h"

namespace QVT {

class QVTWindow;

class QVTFileDialog : public IVUnknown {
public:
    // 0 when a path was chosen and stored; 1 when the user cancelled (the
    // stored path stays). A save dialog's path ends with "." and the
    // extension.
    virtual uint32_t Run(bool isOpen, const char16_t* extension, const char16_t* defaultName,
                         const std::vector<zereviz::UTF16String>& descriptions,
                         const std::vector<zereviz::UTF16String>& patterns, qelui::ui::UI_Node* parent,
                         const char16_t* defaultFolder, const char16_t* title) = 0;
    // Kept; no dialog reads it.
    virtual void SetDialogOption(int32_t option) = 0;
    virtual void GetPath(zereviz::UTF16String& out) = 0;
    // ".epr".
    virtual void GetDefaultExtension(zereviz::UTF16String& out) = 0;
    // The application folder's "Presets" (which need not exist).
    virtual void GetDefaultFolder(zereviz::UTF16String& out) = 0;

protected:
    ~QVTFileDialog() override = default;
};

// A new dialog object with one reference; null when memory runs out.
void CreateFileDialog(QVTFileDialog** out);

// The chosen folder's full path, or an empty text when the user cancelled.
// The dialog is parented on the root node of the caller's node.
void ChooseFolder(zereviz::UTF16String& out, const char16_t* defaultFolder, QVTWindow* caller);
// Opens nothing and answers an empty text.
void ChooseFile(zereviz::UTF16String& out, const char16_t* defaultFolder, QVTWindow* caller);

} // namespace QVT
