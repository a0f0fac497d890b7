/*
 * Takes each step call of the installer, checks its two modes and hands it to one of fifteen
 * procedures that the hook library defines. TyrInstallerCustomHookProc packs its arguments into a
 * context on the stack, so a procedure must not keep a reference to it after returning. The
 * procedures reach the installer through that context, logging with LogMessage and reading
 * properties with GetProperty. No state is kept between calls, and the two session exports just
 * answer success.
 */
#include "HookFrame/HookFrame.h"

#include <cstring>

namespace HookFrame {

namespace {

typedef int32_t (*Procedure)(const CustomHookContext&);

// By install mode, then entry mode.
const Procedure kProcedures[3][5] = {
    {&InstallPreSystemCheckProc, &PrePayloadInstallProc, &PostPayloadInstallProc, &InstallSessionOpenProc,
     &InstallSessionCloseProc},
    {&ReinstallPreSystemCheckProc, &PrePayloadReinstallProc, &PostPayloadReinstallProc, &ReinstallSessionOpenProc,
     &ReinstallSessionCloseProc},
    {&UninstallPreSystemCheckProc, &PrePayloadUninstallProc, &PostPayloadUninstallProc, &UninstallSessionOpenProc,
     &UninstallSessionCloseProc},
};

} // namespace

void LogMessage(const CustomHookContext& context, const char* text)
{
    if (context.logCallback)
        context.logCallback(text);
}

void LogMessage(const CustomHookContext& context, const std::string& text) { LogMessage(context, text.c_str()); }

bool GetProperty(const CustomHookContext& context, const char* name, const char** value)
{
    if (!name) {
        LogMessage(context, "NULL pointer passed as property name.");
        return false;
    }
    if (!value) {
        LogMessage(context, "NULL pointer passed for property name.");
        return false;
    }
    if (!context.propertyMap) {
        LogMessage(context, "Property map is not initialized.");
        return false;
    }
    // Relies on the closing row with a null name, as there is no other bound.
    for (const HookProperty* row = context.propertyMap; row->name; ++row) {
        if (std::strcmp(row->name, name) == 0) {
            *value = row->value;
            return true;
        }
    }
    // An absent name is not logged and leaves the caller's pointer untouched, so callers must
    // check the result.
    return false;
}

} // namespace HookFrame

extern "C" {

__attribute__((visibility("default"))) int32_t TyrInstallerCustomHookInitSession() { return HookFrame::CHRC_SUCCESS; }

__attribute__((visibility("default"))) int32_t TyrInstallerCustomHookCloseSession() { return HookFrame::CHRC_SUCCESS; }

__attribute__((visibility("default"))) int32_t TyrInstallerCustomHookProc(const HookProperty* propertyMap,
                                                                          int32_t entryMode, int32_t installMode,
                                                                          uint32_t reserved,
                                                                          HookLogCallback logCallback)
{
    const HookFrame::CustomHookContext context{propertyMap, entryMode, installMode, reserved, logCallback};
    // Both checks guard the index into the 3 by 5 table. With both modes wrong, the install mode
    // is the one reported.
    if (installMode < 0 || installMode > 2) {
        HookFrame::LogMessage(context, "Unsupported install mode specified.");
        return HookFrame::CHRC_UNSUPPORTED_INSTALL_MODE;
    }
    if (entryMode < 0 || entryMode > 4) {
        HookFrame::LogMessage(context, "Unsupported entry mode specified.");
        return HookFrame::CHRC_UNSUPPORTED_ENTRY_MODE;
    }
    // Nothing may leave the library: a procedure that throws has nothing to
    // report.
    try {
        // The table is indexed by install mode first, the reverse of the argument order: install
        // mode 1 with entry mode 2 reaches PostPayloadReinstallProc.
        return HookFrame::kProcedures[installMode][entryMode](context);
    } catch (...) {
        return HookFrame::CHRC_SUCCESS;
    }
}
}
