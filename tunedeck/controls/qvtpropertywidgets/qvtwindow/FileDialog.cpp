// The reusable open/save dialog object and the folder chooser.
#include "tunedeck/QVTFileDialog.h"

#include <memory>
#include <new>

#include "qelcore/FileSupport.h"
#include "qelui/dialogs/Dialogs.h"
#include "tunedeck/QVTWindow.h"

namespace QVT {

namespace {

using zereviz::UTF16String;

// Shows the system's open, save and folder dialogs modally and hands back full paths.
// QVTFileDialogImpl is a counted object that can be run repeatedly: Run fills mPath when the user
// confirms, and GetPath reads it afterwards. ChooseFolder needs no such object and writes straight
// to its output. CreateFileDialog gives the caller the first reference, which Release must return.
constexpr uint32_t kOpenOptions = 4;
constexpr uint32_t kSaveOptions = 14;
constexpr uint32_t kFolderOptions = 0;

bool EndsWith(const UTF16String& text, const UTF16String& tail)
{
    // The size test comes first because the subtraction would wrap for a short text. "song.epr" is
    // compared from position 4 with ".epr"; "epr" fails at once. Case counts.
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Lives on the heap: the private destructor leaves Release as the way to end it. The count is a
// plain integer, so AddRef and Release must not run on several threads at once.
class QVTFileDialogImpl final : public QVTFileDialog {
public:
    uint32_t QueryInterface(const QDR::IID&, void**) override { return kResultNotSupported; }
    uint32_t AddRef() override { return ++mRefCount; }
    uint32_t Release() override
    {
        // Copied to a local because mRefCount is gone once the object has deleted itself.
        const uint32_t count = --mRefCount;
        if (count == 0)
            delete this;
        return count;
    }

    uint32_t Run(bool isOpen, const char16_t* extension, const char16_t* defaultName,
                 const std::vector<UTF16String>& descriptions, const std::vector<UTF16String>& patterns,
                 qelui::ui::UI_Node* parent, const char16_t* defaultFolder, const char16_t* title) override
    {
        std::vector<qelui::dialogs::FileDialogFilterInfo> filters;
        // Pairs the lists up to the shorter one: three descriptions with two patterns give two
        // filters.
        for (size_t i = 0; i < descriptions.size() && i < patterns.size(); ++i)
            filters.push_back({descriptions[i], patterns[i], patterns[i]});
        // The last filter is preselected; with none, the index below zero.
        const uint32_t selected = static_cast<uint32_t>(filters.size()) - 1u;
        std::unique_ptr<qelui::dialogs::OS_FileDialogBase> dialog;
        // Either branch moves filters away, which is why selected is computed beforehand. The
        // default name matters for saving only.
        if (isOpen)
            dialog =
                std::make_unique<qelui::dialogs::OS_FileOpenDialog>(parent, std::move(filters), selected, kOpenOptions);
        else
            dialog = std::make_unique<qelui::dialogs::OS_FileSaveAsDialog>(
                parent, std::move(filters), selected, defaultName != nullptr ? UTF16String(defaultName) : UTF16String(),
                kSaveOptions);
        if (defaultFolder != nullptr)
            dialog->SetDefaultDirectory(defaultFolder);
        if (title != nullptr)
            dialog->SetWindowTitle(title);
        dialog->RunModal();
        UTF16String candidate;
        // Both tests are needed, since front() on an empty list is undefined. The first file alone
        // is used.
        if (dialog->GetResponse() == qelui::dialogs::kFileDialogConfirmed && !dialog->GetFiles().empty())
            candidate = zereviz::filesupport::File(dialog->GetFiles().front()).FullPath();
        // A cancelled run returns 1 and leaves mPath with the last confirmed path.
        if (candidate.empty())
            return 1;
        if (!isOpen) {
            // The name the user typed may already carry the extension.
            const UTF16String tail = u"." + UTF16String(extension != nullptr ? extension : u"");
            // With extension "epr", "mix" becomes "mix.epr" and "mix.epr" stays as it is.
            if (!EndsWith(candidate, tail))
                candidate += tail;
        }
        mPath = std::move(candidate);
        return 0;
    }

    void SetDialogOption(int32_t option) override { mOption = option; }
    void GetPath(UTF16String& out) override { out = mPath; }
    // Includes the dot, whereas Run adds its own and expects the extension without one.
    void GetDefaultExtension(UTF16String& out) override { out = u".epr"; }
    void GetDefaultFolder(UTF16String& out) override
    {
        out = zereviz::filesupport::Dir(zereviz::filesupport::Dir::AppDir(), u"Presets").FullPath();
    }

private:
    ~QVTFileDialogImpl() override = default;

    UTF16String mPath;
    int32_t mOption = -1;
    uint32_t mRefCount = 0;
};

} // namespace

void CreateFileDialog(QVTFileDialog** out)
{
    // Besides this case, a failed allocation leaves *out null, as nothrow new reports it without
    // an exception.
    if (out == nullptr)
        return;
    *out = new (std::nothrow) QVTFileDialogImpl();
    // Raises the count from 0 to 1; that reference belongs to the caller.
    if (*out != nullptr)
        (*out)->AddRef();
}

void ChooseFolder(zereviz::UTF16String& out, const char16_t* defaultFolder, QVTWindow* caller)
{
    qelui::ui::UI_Node* root = caller != nullptr ? caller->GetOSWindow()->UI_GetRootNode() : nullptr;
    qelui::dialogs::OS_FolderChooserDialog dialog(root, kFolderOptions);
    dialog.SetDefaultDirectory(defaultFolder != nullptr ? UTF16String(defaultFolder) : UTF16String());
    dialog.RunModal();
    // Anything but a confirmation replaces the old content of out with an empty string, which
    // callers can take as no choice.
    out = dialog.GetResponse() == qelui::dialogs::kFileDialogConfirmed
              ? zereviz::filesupport::Dir(dialog.GetDirectory()).FullPath()
              : UTF16String();
}

void ChooseFile(zereviz::UTF16String& out, const char16_t*, QVTWindow*) { out.clear(); }

} // namespace QVT
