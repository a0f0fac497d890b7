#include "plugloader/PluginScanner.h"

#include <algorithm>

#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"

namespace Zq {

using zereviz::utility::FoldCase;

void PluginFileScanner::AddExtension(const UTF16String& extension)
{
    if (std::find(mExtensions.begin(), mExtensions.end(), extension) == mExtensions.end())
        mExtensions.push_back(extension);
}

void PluginFileScanner::Scan(const UTF16String& folder, bool recursive)
{
    if (!QDR::PathUtils::IsDirectory(folder))
        return;
    QDR::Directory directory(folder);
    const std::vector<UTF16String> files = directory.GetContainedFilePaths(false);
    std::vector<UTF16String> foldedExtensions;
    foldedExtensions.reserve(files.size());
    for (const UTF16String& file : files)
        foldedExtensions.push_back(FoldCase(QDR::PathUtils::GetExtensionPart(file)));
    for (const UTF16String& filter : mExtensions) {
        const UTF16String foldedFilter = FoldCase(filter);
        for (size_t i = 0; i < files.size(); ++i) {
            if (foldedExtensions[i] != foldedFilter)
                continue;
            int64_t time = 0;
            QDR::File::GetLastModificationTime(files[i], time);
            mEntries.push_back({files[i], uint64_t(time)});
        }
    }
    if (!recursive)
        return;
    for (const UTF16String& sub : directory.GetContainedDirectoryPaths()) {
        UTF16String path = QDR::PathUtils::RemoveTrailingSlash(sub);
        UTF16String name = QDR::PathUtils::GetFullFilePart(path);
        if (!name.empty() && name.front() == u'.')
            continue;
        Scan(path, true);
    }
}

} // namespace Zq
