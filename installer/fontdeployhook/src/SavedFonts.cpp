/*
 * Finds the folders the hook works in and readies SavedFonts/current before the payload.
 * PrepareSavedFonts resolves the fonts and common folders, moves a filled "current" to a numbered
 * sibling, and leaves an emptied or newly made "current" for the report step to find.
 * SavedFontsGuard is asked before a move or deletion and throws StepEnd when the real path lies
 * elsewhere. ResolveCommonFolder also serves the report step, so both arrive at the same archive.
 */
#include <cstdio>

#include "FontDeploy.h"
#include "Win32/ShellFiles.h"
#include "Win32/ShellFolders.h"

namespace FontDeploy {

namespace {

// One row per token: the text to find, the shell folder that replaces it, and a subfolder to
// append, empty for none.
struct FolderToken {
    const char16_t* token;
    int csidl;
    const char16_t* subFolder;
};
const FolderToken kTokens[] = {
    {u"[TollanCommon]", Win32::CSIDL_PROGRAM_FILES_COMMON, u"Tollan"},
    {u"[FontsFolder]", Win32::CSIDL_FONTS, u""},
};

} // namespace

bool ResolveFolderToken(const std::string& text, Path* out)
{
    Path result = FromUtf8(text);
    for (const FolderToken& row : kTokens) {
        if (result.empty())
            break;
        // Replaces the first occurrence of each token. With a common files folder of "/pf/Common",
        // "[TollanCommon]/x" becomes "/pf/Common/Tollan/x"; text without a token passes unchanged.
        size_t at = result.find(row.token);
        if (at == Path::npos)
            continue;
        Path folder = StripTrailingSeparator(FromUtf8(Win32::GetShellFolderPath(row.csidl)));
        // One unknown shell folder empties the whole result, so the caller gets false and not a
        // half-resolved path.
        if (folder.empty()) {
            result.clear();
            break;
        }
        if (*row.subFolder)
            folder += Path(u"/") + row.subFolder;
        result = result.substr(0, at) + folder + result.substr(at + std::char_traits<char16_t>::length(row.token));
    }
    *out = result;
    return !result.empty();
}

bool ResolveCommonFolder(const CustomHookContext& context, Path* out)
{
    Path path;
    if (!ResolveFolderToken("[TollanCommon]", &path)) {
        Log(context, "Failed to get Tollan Common path from TollanCommon proprerty.");
        return false;
    }
    const char* productName = nullptr;
    bool x64 = false;
    if (HookFrame::GetProperty(context, "ProductName", &productName) && productName) {
        Log(context, std::string("productName is ") + productName);
        // A missing product name leaves this false, and the path is used as the shell gave it.
        x64 = std::string(productName).find("x64") != std::string::npos;
    } else {
        Log(context, "Failed to get value for ProductName ");
    }
    if (x64) {
        size_t at = path.find(u" (x86)");
        if (at == Path::npos) {
            Log(context, "Failed to find and remove the string 0x86 from the [TollanCommon] path.");
        } else {
            // Erases the 6 characters of " (x86)", so "/Program Files (x86)/Common Files/Tollan"
            // becomes "/Program Files/Common Files/Tollan". The last folder is made if its parent
            // exists; the result is true even when that fails, so callers test the path
            // themselves.
            path = StripTrailingSeparator(path.erase(at, 6));
            Log(context, "Removed the string 0x86 from the [TollanCommon] path.");
            if (!PathExists(path) && PathExists(ParentPath(path)))
                CreateFolder(path);
        }
    }
    *out = path;
    return true;
}

// The root is resolved once, here, so the folder should exist by now; both callers check that
// first. The context is held by reference and must outlive the guard.
SavedFontsGuard::SavedFontsGuard(const CustomHookContext& context, const Path& savedFonts)
    : mContext(context), mRoot(Win32::RealPath(savedFonts))
{
}

bool SavedFontsGuard::Inside(const Path& real, bool rootAllowed) const
{
    // An unresolved root or path counts as outside, so a failed lookup leads to a refusal.
    if (mRoot.empty() || real.empty())
        return false;
    if (real == mRoot)
        return rootAllowed;
    // The added separator keeps "/x/SavedFonts2" from matching the root "/x/SavedFonts".
    Path prefix = mRoot == u"/" ? mRoot : mRoot + u"/";
    return real.compare(0, prefix.size(), prefix) == 0;
}

void SavedFontsGuard::Refuse(const Path& path) const
{
    Log(mContext, "Refused to change a path outside SavedFonts: " + ToUtf8(path));
    // The false flag tells the report step to skip removing its inputs after a refusal.
    throw StepEnd{"", false};
}

void SavedFontsGuard::CheckFolder(const Path& folder) const
{
    // Resolves the folder itself, so a "current" that is a link to another place is refused. The
    // root is allowed because the report step may remove it when empty.
    if (!Inside(Win32::RealPath(folder), true))
        Refuse(folder);
}

void SavedFontsGuard::CheckEntry(const Path& entry) const
{
    Path parent = Win32::RealPath(ParentPath(entry));
    Path name = FileNamePart(entry);
    // The parent alone is resolved and the name is added back as text, so a link lying in the
    // archive can itself be deleted. The names "." and ".." would point to the folder or its
    // parent and are refused.
    if (name.empty() || name == u"." || name == u".." || !Inside(parent + (parent == u"/" ? u"" : u"/") + name, false))
        Refuse(entry);
}

void PrepareSavedFonts(const CustomHookContext& context)
{
    try {
        Path fonts;
        if (!ResolveFolderToken("[FontsFolder]", &fonts)) {
            Log(context, "Failed to get font install path from Fonts Folder property.");
            return;
        }
        if (!PathExists(fonts)) {
            Log(context, "Failed to find font install directory path: " + ToUtf8(fonts));
            return;
        }
        Path common;
        if (!ResolveCommonFolder(context, &common))
            return;
        Log(context, "Using [TollanCommon] path: " + ToUtf8(common));
        if (!PathExists(common)) {
            Log(context, "Failed to find the Tollan Common directory path: " + ToUtf8(common));
            return;
        }
        Path savedFonts = Join(context, common, "SavedFonts");
        Path current = Join(context, savedFonts, "current");
        if (PathExists(savedFonts)) {
            SavedFontsGuard guard(context, savedFonts);
            std::vector<Path> entries;
            // Fewer than two entries are not archived; the folder is then emptied in place further
            // down.
            if (PathExists(current) && ListFolder(current, &entries) && entries.size() >= 2) {
                for (int n = 1; n <= 999; ++n) {
                    char number[16];
                    std::snprintf(number, sizeof number, "%06d", n);
                    // The number is appended without a separator, so the archive is a sibling:
                    // "current000001" next to "current". The first free number is used, and a
                    // failed move is logged without trying the next.
                    Path candidate = current + FromUtf8(number);
                    if (PathExists(candidate))
                        continue;
                    guard.CheckFolder(current);
                    if (MoveFolder(current, candidate))
                        Log(context, "Moving [TollanCommon]/SavedFont/current to: " + ToUtf8(candidate));
                    else
                        Log(context, "Failed to move directory SavedFont/current to: " + ToUtf8(candidate));
                    break;
                }
            }
            // After a successful move "current" is gone and is made anew in the else branch; a
            // folder still here is emptied.
            if (PathExists(current)) {
                guard.CheckFolder(current);
                if (ListFolder(current, &entries)) {
                    for (const Path& entry : entries) {
                        guard.CheckEntry(entry);
                        DeleteFileForced(entry);
                    }
                }
            } else {
                CreateFolderTree(current);
            }
        } else {
            CreateFolderTree(savedFonts);
            CreateFolderTree(current);
        }
        // The results of the creation calls are not looked at, so this final test is what reports
        // a failure.
        if (!PathExists(current))
            Log(context, "Failed to create the Tollan/SavedFonts directory path: " + ToUtf8(current));
    } catch (const StepEnd&) {
    }
}

// Through this wrapper Procedures.cpp reaches the platform call without including a Win32 header
// itself.
void BroadcastFontChange() { Win32::BroadcastFontChange(); }

} // namespace FontDeploy
