#include "FrontendConstants.h"
#include "QDR/PathUtils.h"
#include "appground/Preferences.h"
#include "qelcore/Localizer.h"
#include "qelui/dialogs/Dialogs.h"
#include "queueshell/Dialogs.h"

namespace QVT::Frontend::Dialogs {

namespace {
using qelui::dialogs::FileDialogFilterInfo;
using zereviz::UTF16String;

UTF16String AsciiLower(UTF16String text)
{
    for (char16_t& c : text)
        if (c >= u'A' && c <= u'Z')
            c = char16_t(c - u'A' + u'a');
    return text;
}

UTF16String RememberedFolder(const UTF8String& key)
{
    UTF16String folder;
    if (!foundation::CPreferences::GetInstance().GetStringValue(key.c_str(), folder))
        folder = GetUserDocumentsFolder();
    return folder;
}
} // namespace

std::vector<FileDialogFilterInfo> BuildFileOpenFilters(const TranscodeCore::FileTypeList& types)
{
    std::vector<FileDialogFilterInfo> filters;
    FileDialogFilterInfo all;
    all.description = zereviz::config::Localize("$$$/QVT/Frontend/Dialog/FileOpenAllVideoFiles=Video Files") + u" (";
    for (const TranscodeCore::FileType& type : types)
        for (const UTF16String& extension : type.mExtensions) {
            all.description += u"*." + AsciiLower(extension) + u";";
            all.extensions += extension + u";";
        }
    all.description += u")";
    filters.push_back(std::move(all));
    for (const TranscodeCore::FileType& type : types) {
        FileDialogFilterInfo entry;
        entry.description = type.mName;
        for (const UTF16String& extension : type.mExtensions)
            entry.extensions += extension + u";";
        filters.push_back(std::move(entry));
    }
    filters.push_back({zereviz::config::Localize("$$$/QVT/Frontend/Dialogs/AllFiles=All Files") + u"(*.*)", u"*", {}});
    return filters;
}

void DisplayFileOpenDialog(qelui::ui::UI_Node* parent, std::vector<zereviz::filesupport::File>& files)
{
    const UTF16String folder = RememberedFolder(kPrefAddFileDirectory);
    TranscodeCore::FileTypeList types;
    TranscodeCore::GetSupportedImportFileTypes(types);
    qelui::dialogs::OS_FileOpenDialog dialog(parent, BuildFileOpenFilters(types), 0, 5);
    dialog.SetWindowTitle(zereviz::config::Localize("$$$/QVT/Frontend/Dialogs/OpenDialogTitle=Open"));
    dialog.SetDefaultDirectory(folder);
    if (dialog.RunModal() != qelui::dialogs::kFileDialogConfirmed)
        return;
    files.clear();
    for (const UTF16String& path : dialog.GetFiles())
        files.emplace_back(path);
    if (!files.empty())
        foundation::CPreferences::GetInstance().SetStringValue(kPrefAddFileDirectory.c_str(),
                                                               files.front().Parent().FullPath());
}

void DisplayPresetSelectDialog(qelui::ui::UI_Node* parent, zereviz::UTF16String& path)
{
    std::vector<FileDialogFilterInfo> filters{
        {zereviz::config::Localize("$$$/QVT/Frontend/Dialogs/PresetFiles=Preset Files") + u"(*.xml)", u"xml", u"xml"}};
    const UTF16String folder = RememberedFolder(kPrefPresetSelectDirectory);
    qelui::dialogs::OS_FileOpenDialog dialog(parent, std::move(filters), 1, 4);
    dialog.SetWindowTitle(zereviz::config::Localize(
        "$$$/QVT/Frontend/Dialogs/PresetSelectDialogTitle=Glimmer Standalone Preset Select Dialog"));
    dialog.SetDefaultDirectory(folder);
    if (dialog.RunModal() != qelui::dialogs::kFileDialogConfirmed)
        return;
    path = zereviz::filesupport::File(dialog.GetFile()).FullPath();
    if (!path.empty())
        foundation::CPreferences::GetInstance().SetStringValue(kPrefPresetSelectDirectory.c_str(),
                                                               QDR::PathUtils::GetFullDirectoryPart(path));
}

} // namespace QVT::Frontend::Dialogs
