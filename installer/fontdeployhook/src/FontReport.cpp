/*
 * Builds the HTML page listing the archived fonts whose version differs from the version list,
 * then tidies the archive folder. WriteFontReport finds SavedFonts/current, makes the guard, asks
 * FolderHoldsFonts whether there is anything to report, gets rows from CompareWithVersionList and
 * lets MakePage fill the template. Once the guard and the template path are set, success and
 * ordinary failure both end in RemoveReportInputs. Deletions follow a guard check, and a refused
 * check ends the step through a StepEnd exception.
 */
#include <cstdio>
#include <memory>

#include "FontDeploy.h"

namespace FontDeploy {

namespace {

// A missing marker is no error here, since a template may leave out the count or a folder.
// ReplaceFirstIn is the variant whose caller must know.
void ReplaceFirst(std::string& text, const std::string& marker, const std::string& value)
{
    size_t at = text.find(marker);
    if (at != std::string::npos)
        text.replace(at, marker.size(), value);
}

bool ReplaceFirstIn(std::string& text, const std::string& marker, const std::string& value)
{
    size_t at = text.find(marker);
    if (at == std::string::npos)
        return false;
    text.replace(at, marker.size(), value);
    return true;
}

// Deletes the two inputs and removes the folders they leave empty.
void RemoveReportInputs(const SavedFontsGuard* guard, const Path& templatePath, const Path& listPath)
{
    // With no guard or no template path the step ended before its inputs were located, so there is
    // nothing to delete.
    if (!guard || templatePath.empty())
        return;
    for (const Path& input : {templatePath, listPath}) {
        // The list path can be empty while the template path is set: with a 246-unit folder
        // "ReadMe.html" joins (257), but "fontVersions.txt" gives 262, over the limit of 260, and
        // Join throws.
        if (!input.empty() && FileExists(input)) {
            guard->CheckEntry(input);
            DeleteFileForced(input);
        }
    }
    // A folder already gone has nothing left to remove.
    Path folder = ParentPath(templatePath);
    if (!PathExists(folder))
        return;
    guard->CheckFolder(folder);
    // After a successful report the fonts and the page still fill the folder, so its removal fails
    // and the parent is left alone.
    if (RemoveFolder(folder)) {
        Path parent = ParentPath(folder);
        guard->CheckFolder(parent);
        RemoveFolder(parent);
    }
}

// True when the folder holds a font; a folder of three or more entries
// without one is cleared out with the archive root around it.
bool FolderHoldsFonts(const Path& folder, const SavedFontsGuard& guard, const CustomHookContext& context)
{
    std::vector<Path> entries;
    // ListFolder has already dropped "." and "..", so these are real entries. Three is the least
    // that can hold the template, the version list and a font; a smaller folder is not cleared
    // here but left to RemoveReportInputs.
    if (!ListFolder(folder, &entries) || entries.size() <= 2)
        return false;
    for (const Path& entry : entries) {
        std::string name = ToUtf8(entry);
        if (name.size() >= 4) {
            std::string end = name.substr(name.size() - 4);
            if (end == ".otf" || end == ".ttf")
                return true;
        }
    }
    guard.CheckFolder(folder);
    for (const Path& entry : entries) {
        guard.CheckEntry(entry);
        DeleteFileForced(entry);
    }
    Log(context,
        (RemoveFolder(folder) ? "Deleted empty directory: " : "Failed to delete empty directory: ") + ToUtf8(folder));
    Path parent = ParentPath(folder);
    guard.CheckFolder(parent);
    Path readMe = Join(context, parent, "ReadMe.html");
    if (FileExists(readMe)) {
        guard.CheckEntry(readMe);
        DeleteFileForced(readMe);
    }
    // Earlier archives such as "current000001" lie beside the folder and keep the parent from
    // being empty; then the removal fails and is merely logged.
    Log(context, (RemoveFolder(parent) ? "Deleted directory: " : "Failed to delete directory: ") + ToUtf8(parent));
    return false;
}

// The page for the rows: the language's text of the template with its
// markers filled; false with the failure text.
bool MakePage(const std::string& templateText, const std::string& language, const std::vector<std::string>& rows,
              const std::string& fontsFolder, const std::string& currentFolder, const std::string& templateName,
              std::string* page, std::string* failure)
{
    // The template holds one text per language, each introduced by its code. A language without a
    // text falls back to "en_US"; the page runs from just after the code through the next
    // "</html>", whose 7 characters are included.
    size_t at = templateText.find(language);
    std::string code = language;
    if (at == std::string::npos) {
        code = "en_US";
        at = templateText.find(code);
    }
    if (at == std::string::npos) {
        *failure = "Failed to find read-me text in  file: " + templateName;
        return false;
    }
    size_t end = templateText.find("</html>", at);
    if (end == std::string::npos) {
        *failure = "Failed to find end of read-me text in  file: " + templateName;
        return false;
    }
    size_t start = at + code.size();
    std::string text = templateText.substr(start, end + 7 - start);
    // Four strings make one row, so 8 strings give the count 2.
    ReplaceFirst(text, "NUMBER", std::to_string(rows.size() / 4));
    ReplaceFirst(text, "INSTALL_DIR", fontsFolder);
    // The second call reaches the second marker, because the first one has been replaced by then.
    ReplaceFirst(text, "INSTALL_DIR", fontsFolder);
    ReplaceFirst(text, "ARCHIVE_DIRECTORY", currentFolder);
    size_t blockStart = text.find("START_LINE");
    size_t blockEnd = text.find("END_LINE");
    // An end marker before the start marker makes no block.
    if (blockStart != std::string::npos && blockEnd != std::string::npos && blockEnd > blockStart) {
        // START_LINE has 10 characters and END_LINE 8. With the markers at 100 and 150, the row
        // pattern is the 40 characters from 110, and 58 characters are erased from 100.
        std::string line = text.substr(blockStart + 10, blockEnd - blockStart - 10);
        text.erase(blockStart, blockEnd + 8 - blockStart);
        size_t insertAt = blockStart;
        for (size_t row = 0; row + 4 <= rows.size(); row += 4) {
            std::string filled = line;
            // A pattern lacking one of the four markers stops the loop, so the page then shows no
            // half-filled row. The markers may stand in any order, as each search starts at the
            // front.
            if (!ReplaceFirstIn(filled, "FONT_INDEX", rows[row]) ||
                !ReplaceFirstIn(filled, "FONT_NAME", rows[row + 1]) ||
                !ReplaceFirstIn(filled, "OLD_VERSION", rows[row + 2]) ||
                !ReplaceFirstIn(filled, "NEW_VERSION", rows[row + 3]))
                break;
            filled += '\n';
            text.insert(insertAt, filled);
            // Moving past the inserted text keeps the rows in list order.
            insertAt += filled.size();
        }
    }
    *page = text;
    return true;
}

} // namespace

void WriteFontReport(const CustomHookContext& context)
{
    Path templatePath, listPath;
    std::unique_ptr<SavedFontsGuard> guard;
    // Shared exit for failures. It reads the guard and both paths by reference, so it removes just
    // what had been located when the failure came.
    auto fail = [&](const std::string& message) {
        if (!message.empty())
            Log(context, message);
        RemoveReportInputs(guard.get(), templatePath, listPath);
    };
    try {
        try {
            Path common;
            if (!ResolveCommonFolder(context, &common))
                return fail("Failed to get TollanCommon dir.");
            Path savedFonts = Join(context, common, "SavedFonts");
            Path fonts;
            if (!ResolveFolderToken("[FontsFolder]", &fonts))
                return fail("Failed to get font install path from Fonts Folder proprerty.");
            if (!PathExists(savedFonts))
                return fail("Failed to find the SavedFonts directory path: " + ToUtf8(savedFonts));
            guard = std::make_unique<SavedFontsGuard>(context, savedFonts);
            Path current = Join(context, savedFonts, "current");
            if (!PathExists(current))
                return fail("Failed to find the SavedFonts/current directory path: " + ToUtf8(current));
            // Must run before the inputs are removed, because it counts them among the entries. If
            // it clears the folder, the later removal finds the folder gone and returns.
            bool holdsFonts = FolderHoldsFonts(current, *guard, context);
            templatePath = Join(context, current, "ReadMe.html");
            listPath = Join(context, current, "fontVersions.txt");
            if (!holdsFonts)
                return fail("Did not find any font files under:" + ToUtf8(current));
            std::vector<std::string> rows;
            if (!CompareWithVersionList(current, listPath, &rows, context))
                return fail("Did not find any older fonts in dir:" + ToUtf8(current));
            const char* language = nullptr;
            // The property may be absent or null; the default also keeps a null pointer out of the
            // std::string that MakePage takes.
            if (!HookFrame::GetProperty(context, "installLanguage", &language) || !language)
                language = "en_US";
            if (!FileExists(templatePath))
                return fail("Failed to find read me template file: " + ToUtf8(templatePath));
            Log(context, "Found read-me template file: " + ToUtf8(templatePath));
            Bytes templateBytes;
            if (!ReadWholeFile(templatePath, &templateBytes))
                return fail("Failed to read file: " + ToUtf8(templatePath));
            std::string page, failure;
            if (!MakePage(std::string(templateBytes.begin(), templateBytes.end()), language, rows, ToUtf8(fonts),
                          ToUtf8(current), ToUtf8(templatePath), &page, &failure))
                return fail(failure);
            // The space in the name sets the page apart from the template "ReadMe.html", so
            // removing the inputs leaves the page in place.
            Path pagePath = Join(context, current, "Read Me.html");
            if (!WriteWholeFile(pagePath, Bytes(page.begin(), page.end())))
                return fail("Failed to write file: " + ToUtf8(pagePath));
            RemoveReportInputs(guard.get(), templatePath, listPath);
        } catch (const StepEnd& end) {
            // Join ends with removeInputs set, so cleanup still runs. A guard refusal clears it,
            // so no further deletion is tried after a path was found outside the archive.
            if (end.removeInputs)
                fail(end.message);
        }
    } catch (const StepEnd&) {
        // A refusal while removing the inputs: already logged.
    }
}

} // namespace FontDeploy
