// The font hook's steps: font versions and the version list, the folder
// tokens and the font archive, the report page.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "HookFrame/HookFrame.h"
#include "PathLayer.h"

namespace FontDeploy {

using HookFrame::CustomHookContext;

// Logs the text after the hook's prefix "Font Installer: ".
void Log(const CustomHookContext& context, const std::string& text);

struct FontVersion {
    int32_t major = 0;
    int32_t minor = 0; // thousandths
};
// " %d.%03d ".
std::string VersionText(const FontVersion& version);

bool ReadFontVersion(const Path& fontPath, FontVersion* version, const CustomHookContext& context);
// Appends four texts per row (number "%4d", name, old version text, new
// version text); true when at least one row was made.
bool CompareWithVersionList(const Path& folder, const Path& listPath, std::vector<std::string>* rows,
                            const CustomHookContext& context);

bool ResolveFolderToken(const std::string& text, Path* out);
bool ResolveCommonFolder(const CustomHookContext& context, Path* out);
void PrepareSavedFonts(const CustomHookContext& context);
void BroadcastFontChange();

void WriteFontReport(const CustomHookContext& context);

// The step ends: a JoinPath failure, or a path outside the font archive
// that the step was about to change (both already logged).
struct StepEnd {
    std::string message; // for the report's removal of its inputs; may be empty
    bool removeInputs = true;
};

// Every folder the archive steps empty, move or remove, and every file they
// delete, lies in the "SavedFonts" folder or is that folder, by real path;
// an entry that is a link is judged by where it lies, not where it leads.
class SavedFontsGuard {
public:
    SavedFontsGuard(const CustomHookContext& context, const Path& savedFonts);
    // Throws StepEnd (after logging) when the folder or file is outside.
    void CheckFolder(const Path& folder) const;
    void CheckEntry(const Path& entry) const;

private:
    void Refuse(const Path& path) const;
    bool Inside(const Path& real, bool rootAllowed) const;
    const CustomHookContext& mContext;
    Path mRoot;
};

// JoinPath that ends the step (after logging its text) when it fails.
Path Join(const CustomHookContext& context, const Path& base, const std::string& part);

} // namespace FontDeploy
