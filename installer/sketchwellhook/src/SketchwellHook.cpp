// The interaction-design product's install hook: a first installation is
// refused before any file is copied when the install folder or the folder
// the product keeps its projects in has a name the product cannot handle.
// Every other step only logs its own name.
#include <cstring>
#include <string>

#include "HookFrame/HookFrame.h"
#include "Win32/ShellFolders.h"
#include "Win32/TextConversion.h"

namespace HookFrame {

namespace {

// Conversion buffers, in units or bytes with the terminator; a longer path
// fails its conversion.
constexpr int kBufferLength = 1048;

const char kBadCharacters[] = "!#%;";
const char kUrlCharacters[] = "@;%{}#&'+";

bool convertUTF8ToUTF16(const char* text, char16_t* out)
{
    return Win32::MultiByteToWideChar(Win32::CP_UTF8, 0, text, -1, out, kBufferLength) != 0;
}

bool convertToNative(const char16_t* text, char* out)
{
    return Win32::WideCharToMultiByte(Win32::CP_ACP, 0, text, -1, out, kBufferLength, nullptr, nullptr) != 0;
}

bool convertNativeToUTF16(const char* text, char16_t* out)
{
    return Win32::MultiByteToWideChar(Win32::CP_ACP, 0, text, -1, out, kBufferLength) != 0;
}

bool ContainsBadCharacters(const CustomHookContext& context, const char* path, const char* bad, const char* url)
{
    for (const char* p = path; *p; ++p) {
        unsigned char b = static_cast<unsigned char>(*p);
        if ((b & 0xF8) == 0xF0) {
            LogMessage(context, "detected surrogate");
            return true;
        }
        if (std::strchr(bad, *p)) {
            LogMessage(context, "detected bad character");
            return true;
        }
        if (url && std::strchr(url, *p)) {
            LogMessage(context, "detected bad URL character");
            return true;
        }
    }
    return false;
}

bool shouldFailDueToCharactersOutsideLocale(const CustomHookContext& context, const char* path)
{
    char16_t wide[kBufferLength];
    char native[kBufferLength];
    char16_t back[kBufferLength];
    if (!convertUTF8ToUTF16(path, wide)) {
        LogMessage(context, "convertUTF8ToUTF16 failed");
        return false;
    }
    if (!convertToNative(wide, native)) {
        LogMessage(context, "convertToNative failed");
        return false;
    }
    if (!convertNativeToUTF16(native, back)) {
        LogMessage(context, "convertNativeToUTF16 failed");
        return false;
    }
    if (std::u16string_view(wide) != std::u16string_view(back)) {
        LogMessage(context, "shouldFailDueToCharactersOutsideLocale compare error");
        return true;
    }
    return false;
}

bool checkDirs(const CustomHookContext& context, const char* path, bool checkUrlCharacters)
{
    LogMessage(context, "hook checkDirs passed str: ");
    LogMessage(context, path);
    if (ContainsBadCharacters(context, path, kBadCharacters, checkUrlCharacters ? kUrlCharacters : nullptr))
        return false;
    return !shouldFailDueToCharactersOutsideLocale(context, path);
}

// The user's roaming application-data folder as UTF-8 in a buffer of the
// conversions' size; false when there is none or it does not fit.
bool GetProjectFolder(std::string* out)
{
    std::string folder = Win32::GetShellFolderPath(Win32::CSIDL_APPDATA);
    if (folder.empty())
        return false;
    char16_t wide[kBufferLength];
    char narrow[kBufferLength];
    if (!convertUTF8ToUTF16(folder.c_str(), wide) ||
        Win32::WideCharToMultiByte(Win32::CP_UTF8, 0, wide, -1, narrow, kBufferLength, nullptr, nullptr) == 0)
        return false;
    *out = narrow;
    return true;
}

int32_t LogName(const CustomHookContext& context, const char* name)
{
    LogMessage(context, std::string("In ") + name);
    return CHRC_SUCCESS;
}

} // namespace

int32_t PrePayloadInstallProc(const CustomHookContext& context)
{
    LogMessage(context, "In PrePayloadInstallProc");
    int32_t result = CHRC_SUCCESS;
    const char* installDir = nullptr;
    if (!GetProperty(context, "INSTALLDIR", &installDir) || !installDir)
        LogMessage(context, "Unable to find install dir");
    else if (!checkDirs(context, installDir, false))
        result = CHRC_NULL_POINTER_VALUE;
    if (result == CHRC_SUCCESS) {
        std::string projectFolder;
        if (!GetProjectFolder(&projectFolder))
            LogMessage(context, "unable to get project dir - skipping test");
        else if (!checkDirs(context, projectFolder.c_str(), true))
            result = CHRC_NULL_POINTER_VALUE;
    }
    LogMessage(context, result == CHRC_NULL_POINTER_VALUE ? "CHRC_NULL_POINTER_VALUE" : "CHRC_SUCCESS");
    return result;
}

int32_t InstallPreSystemCheckProc(const CustomHookContext& c) { return LogName(c, "InstallPreSystemCheckProc"); }
int32_t PostPayloadInstallProc(const CustomHookContext& c) { return LogName(c, "PostPayloadInstallProc"); }
int32_t InstallSessionOpenProc(const CustomHookContext& c) { return LogName(c, "InstallSessionOpenProc"); }
int32_t InstallSessionCloseProc(const CustomHookContext& c) { return LogName(c, "InstallSessionCloseProc"); }
int32_t ReinstallPreSystemCheckProc(const CustomHookContext& c) { return LogName(c, "ReinstallPreSystemCheckProc"); }
int32_t PrePayloadReinstallProc(const CustomHookContext& c) { return LogName(c, "PrePayloadReinstallProc"); }
int32_t PostPayloadReinstallProc(const CustomHookContext& c) { return LogName(c, "PostPayloadReinstallProc"); }
int32_t ReinstallSessionOpenProc(const CustomHookContext& c) { return LogName(c, "ReinstallSessionOpenProc"); }
int32_t ReinstallSessionCloseProc(const CustomHookContext& c) { return LogName(c, "ReinstallSessionCloseProc"); }
int32_t UninstallPreSystemCheckProc(const CustomHookContext& c) { return LogName(c, "UninstallPreSystemCheckProc"); }
int32_t PrePayloadUninstallProc(const CustomHookContext& c) { return LogName(c, "PrePayloadUninstallProc"); }
int32_t PostPayloadUninstallProc(const CustomHookContext& c) { return LogName(c, "PostPayloadUninstallProc"); }
int32_t UninstallSessionOpenProc(const CustomHookContext& c) { return LogName(c, "UninstallSessionOpenProc"); }
int32_t UninstallSessionCloseProc(const CustomHookContext& c) { return LogName(c, "UninstallSessionCloseProc"); }

} // namespace HookFrame
