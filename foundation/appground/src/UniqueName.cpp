/*
 * Builds output file paths and, if the preferences ask for it, numbers them until they clash with
 * nothing. A path is taken when it or one of its companion files is on disk, or when it is in a
 * process-wide set of names. That set is filled and emptied through AddName and DeleteName, and a
 * mutex guards each access. Generate picks folder, title and extension, then hands the path to
 * MakeNumberedFileName, which does not add its result to the set.
 */
#include "appground/UniqueName.h"

#include <mutex>
#include <set>

#include "QDR/PathUtils.h"
#include "appground/Preferences.h"
#include "qelcore/FileSupport.h"

namespace QVT::foundation::AppUtils::PathUtils {

namespace {

using zereviz::UTF16String;
namespace QP = QDR::PathUtils;

// Exact code-unit comparison: no case folding, no normalisation.
std::multiset<UTF16String>& NamesSet()
{
    static std::multiset<UTF16String> sNamesSet;
    return sNamesSet;
}

// The set is shared by the queue and the watch folders, which may run on
// different threads.
std::mutex& NamesMutex()
{
    static std::mutex sMutex;
    return sMutex;
}

bool IsTaken(const UTF16String& path, const std::vector<UTF16String>& companions)
{
    // Companions are looked for on disk only; the set of names is asked about the main path alone.
    for (const UTF16String& companion : companions)
        if (QP::ExistsOnDisk(companion))
            return true;
    if (QP::ExistsOnDisk(path))
        return true;
    std::lock_guard lock(NamesMutex());
    return NamesSet().count(path) > 0;
}

// With first set, "/out/clip.mp4" and 1 give "/out/clip_1.mp4". Later calls cut back to the last
// underscore, so 2 gives "/out/clip_2.mp4" and not "/out/clip_1_2.mp4". An underscore in the
// name's own title survives, since the added one comes after it.
UTF16String Renumbered(const UTF16String& path, uint64_t n, bool first)
{
    UTF16String stem = QP::GetFullDirectoryPart(path) + QP::GetFilePart(path);
    if (first) {
        stem += u'_';
    } else {
        // Only the number this function added is replaced: back to its "_".
        while (!stem.empty() && stem.back() != u'_')
            stem.pop_back();
    }
    return stem + zereviz::utility::NumberToString(n) + QP::GetExtensionPart(path);
}

} // namespace

void UniqueName::AddName(const UTF16String& path)
{
    if (path.empty())
        return;
    std::lock_guard lock(NamesMutex());
    NamesSet().insert(path);
}

void UniqueName::DeleteName(const UTF16String& path)
{
    std::lock_guard lock(NamesMutex());
    auto& names = NamesSet();
    // Removes one entry, not all equal ones: a path added twice stays taken until it is deleted
    // twice. Erasing by value would drop both.
    if (auto it = names.find(path); it != names.end())
        names.erase(it);
}

void UniqueName::ClearNamesSet()
{
    std::lock_guard lock(NamesMutex());
    NamesSet().clear();
}

UTF16String UniqueName::MakeNumberedFileName(UTF16String path, std::vector<UTF16String> companions)
{
    uint64_t n = 1;
    if (!IsTaken(path, companions))
        return path;
    path = Renumbered(path, n, true);
    for (UTF16String& companion : companions)
        companion = Renumbered(companion, n, true);
    // The number under test is one behind n: the first pass checks "_1" and prepares "_2". Path
    // and companions are always renumbered together, so a whole group shares one number.
    for (n = 2;; ++n) {
        if (!IsTaken(path, companions))
            return path;
        path = Renumbered(path, n, false);
        for (UTF16String& companion : companions)
            companion = Renumbered(companion, n, false);
    }
}

UTF16String UniqueName::GenerateAutomaticFileName(const UTF16String& sourcePath, const UTF16String& extension,
                                                  const std::vector<UTF16String>& extraExtensions,
                                                  const UTF16String& outputFolder)
{
    return Generate(sourcePath, extension, extraExtensions, outputFolder, false);
}

UTF16String UniqueName::GenerateAutomaticFileNameFromBaseName(const UTF16String& baseName, const UTF16String& extension,
                                                              const std::vector<UTF16String>& extraExtensions,
                                                              const UTF16String& outputFolder)
{
    return Generate(baseName, extension, extraExtensions, outputFolder, true);
}

UTF16String UniqueName::Generate(const UTF16String& sourcePath, const UTF16String& extension,
                                 const std::vector<UTF16String>& extraExtensions, const UTF16String& outputFolder,
                                 bool isBaseName)
{
    using zereviz::filesupport::Dir;
    using zereviz::filesupport::File;

    UTF16String ext = extension;
    if (!ext.empty() && ext.front() != u'.')
        ext.insert(ext.begin(), u'.');

    // A base name has no extension: a dot in it ("mix 5.1 final") is the
    // name's own.
    UTF16String source = sourcePath;
    // Gives the source an extension where it has none of its own, and always for a base name,
    // whose dots do not count as one.
    if (isBaseName || File(source).GetExtension(true).empty())
        source += ext;
    const File sourceFile(source);

    CPreferences& preferences = CPreferences::GetInstance();
    UTF16String folder;
    // The caller's folder comes first, then the preferred output folder if it is switched on and
    // not empty, then the source's own folder.
    if (!outputFolder.empty()) {
        folder = outputFolder;
    } else {
        folder = sourceFile.Parent().FullPath();
        bool useOutputPath = false;
        UTF16String outputPath;
        preferences.GetBoolValue(prefs::kUseOutputFilePath, useOutputPath);
        if (useOutputPath && preferences.GetStringValue(prefs::kOutputFilePath, outputPath) && !outputPath.empty()) {
            folder = outputPath;
            try {
                const Dir dir(outputPath);
                if (!dir.Exists())
                    dir.Create();
            } catch (const zereviz::filesupport::file_exception&) {
                // Used all the same; the encode reports a folder it cannot write.
            }
        }
    }

    const UTF16String full = Dir(folder).FullPath();
    const UTF16String drive = QP::GetDrivePart(full);
    const UTF16String directory = QP::GetDirectoryPart(full);
    // GetTitle would cut a base name at its last dot, so the whole name is taken there.
    const UTF16String title = isBaseName ? zereviz::filesupport::File(sourcePath).GetName() : sourceFile.GetTitle();
    UTF16String base = QP::MakeFullPath(drive, directory, title, ext);

    std::vector<UTF16String> companions;
    for (const UTF16String& extra : extraExtensions)
        if (extra != ext)
            companions.push_back(QP::MakeFullPath(drive, directory, title, extra));

    bool increment = false;
    preferences.GetBoolValue(prefs::kIncrementOutputFilePath, increment);
    // Without numbering the path is returned even if a file of that name exists.
    if (!increment)
        return base;
    return MakeNumberedFileName(base, std::move(companions));
}

} // namespace QVT::foundation::AppUtils::PathUtils
