// The installer's custom-hook protocol: three plain exports, the per-step
// context, the property lookup, the log call and the fifteen procedures
// each hook library defines. One frame source is compiled into every hook.
#pragma once

#include <cstdint>
#include <string>

extern "C" {

// The installer's log function: one NUL-terminated text; its result is
// ignored.
typedef int (*HookLogCallback)(const char* text);

// One row of the installer's property table; the table ends with a row
// whose name is null. Values are UTF-8.
struct HookProperty {
    const char* name;
    const char* value;
};

int32_t TyrInstallerCustomHookInitSession();
int32_t TyrInstallerCustomHookCloseSession();
int32_t TyrInstallerCustomHookProc(const HookProperty* propertyMap, int32_t entryMode, int32_t installMode,
                                   uint32_t reserved, HookLogCallback logCallback);
}

namespace HookFrame {

enum InstallMode : int32_t { Install = 0, Reinstall = 1, Uninstall = 2 };
enum EntryMode : int32_t { PreSystemCheck = 0, PrePayload = 1, PostPayload = 2, SessionOpen = 3, SessionClose = 4 };

constexpr int32_t CHRC_SUCCESS = 0;
constexpr int32_t CHRC_NULL_POINTER_VALUE = 1;
constexpr int32_t CHRC_UNSUPPORTED_INSTALL_MODE = 3;
constexpr int32_t CHRC_UNSUPPORTED_ENTRY_MODE = 4;

// The five arguments of one step, for the length of one call.
struct CustomHookContext {
    const HookProperty* propertyMap;
    int32_t entryMode;
    int32_t installMode;
    uint32_t reserved;
    HookLogCallback logCallback;
};

// Hands the text to the installer's log function, when there is one.
void LogMessage(const CustomHookContext& context, const char* text);
void LogMessage(const CustomHookContext& context, const std::string& text);

// The value of the first row named exactly `name` (it points into the
// installer's table); false when there is none.
bool GetProperty(const CustomHookContext& context, const char* name, const char** value);

// The procedures, by install mode and entry mode; each hook library defines
// all fifteen.
int32_t InstallPreSystemCheckProc(const CustomHookContext& context);
int32_t PrePayloadInstallProc(const CustomHookContext& context);
int32_t PostPayloadInstallProc(const CustomHookContext& context);
int32_t InstallSessionOpenProc(const CustomHookContext& context);
int32_t InstallSessionCloseProc(const CustomHookContext& context);
int32_t ReinstallPreSystemCheckProc(const CustomHookContext& context);
int32_t PrePayloadReinstallProc(const CustomHookContext& context);
int32_t PostPayloadReinstallProc(const CustomHookContext& context);
int32_t ReinstallSessionOpenProc(const CustomHookContext& context);
int32_t ReinstallSessionCloseProc(const CustomHookContext& context);
int32_t UninstallPreSystemCheckProc(const CustomHookContext& context);
int32_t PrePayloadUninstallProc(const CustomHookContext& context);
int32_t PostPayloadUninstallProc(const CustomHookContext& context);
int32_t UninstallSessionOpenProc(const CustomHookContext& context);
int32_t UninstallSessionCloseProc(const CustomHookContext& context);

} // namespace HookFrame
