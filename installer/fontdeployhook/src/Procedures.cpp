// The font hook's fifteen procedures: the archive before the payload, the
// report after it and the font-change announcement at the session's close.
// Every procedure answers 0: the installer only sees the log lines.
#include "FontDeploy.h"

namespace HookFrame {

namespace {

// Writes the prefix out itself, since it calls LogMessage directly and not FontDeploy::Log.
int32_t Banner(const CustomHookContext& context)
{
    LogMessage(context, "Font Installer: Font Deploy Hook 1.6 Release");
    return CHRC_SUCCESS;
}

// Has to run before the payload, because it moves aside or empties SavedFonts/current. The step
// catches its own StepEnd and returns nothing, so an early end also answers success.
int32_t Prepare(const CustomHookContext& context)
{
    FontDeploy::PrepareSavedFonts(context);
    return CHRC_SUCCESS;
}

// Relies on the folder that Prepare left behind: without SavedFonts/current the report logs a line
// and ends.
int32_t Report(const CustomHookContext& context)
{
    FontDeploy::WriteFontReport(context);
    return CHRC_SUCCESS;
}

int32_t Broadcast(const CustomHookContext&)
{
    FontDeploy::BroadcastFontChange();
    return CHRC_SUCCESS;
}

int32_t Nothing(const CustomHookContext&) { return CHRC_SUCCESS; }

} // namespace

// Install and reinstall use the same five steps: banner, archive, report, nothing at session open,
// broadcast at session close. A change to one group usually belongs in the other too.
int32_t InstallPreSystemCheckProc(const CustomHookContext& c) { return Banner(c); }
int32_t PrePayloadInstallProc(const CustomHookContext& c) { return Prepare(c); }
int32_t PostPayloadInstallProc(const CustomHookContext& c) { return Report(c); }
int32_t InstallSessionOpenProc(const CustomHookContext& c) { return Nothing(c); }
int32_t InstallSessionCloseProc(const CustomHookContext& c) { return Broadcast(c); }
int32_t ReinstallPreSystemCheckProc(const CustomHookContext& c) { return Banner(c); }
int32_t PrePayloadReinstallProc(const CustomHookContext& c) { return Prepare(c); }
int32_t PostPayloadReinstallProc(const CustomHookContext& c) { return Report(c); }
int32_t ReinstallSessionOpenProc(const CustomHookContext& c) { return Nothing(c); }
int32_t ReinstallSessionCloseProc(const CustomHookContext& c) { return Broadcast(c); }
// Uninstall shares just the banner; it leaves the font archive untouched and announces no font
// change.
int32_t UninstallPreSystemCheckProc(const CustomHookContext& c) { return Banner(c); }
int32_t PrePayloadUninstallProc(const CustomHookContext& c) { return Nothing(c); }
int32_t PostPayloadUninstallProc(const CustomHookContext& c) { return Nothing(c); }
int32_t UninstallSessionOpenProc(const CustomHookContext& c)
{
    LogMessage(c, "In UninstallSessionOpenProc");
    return CHRC_SUCCESS;
}
int32_t UninstallSessionCloseProc(const CustomHookContext& c)
{
    LogMessage(c, "In UninstallSessionCloseProc");
    return CHRC_SUCCESS;
}

} // namespace HookFrame
