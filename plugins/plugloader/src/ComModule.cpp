#include "plugloader/ComModule.h"

#include <atomic>

#include "QDR/UnhandledException.h"
#include "qelcore/Debug.h"

namespace Zq {

namespace {

// Calls the server's registration export; its result is not looked at, and
// nothing it throws may cross it.
bool CallRegisterServer(IPlugin& plugin)
{
    PluginEntryPoint registerServer = plugin.GetEntryPoint(kComRegisterServerExport);
    if (!registerServer)
        return false;
    try {
        registerServer();
    } catch (...) {
    }
    return true;
}

IPlugin& Checked(const QDR::InterfaceRef<IPlugin>& plugin)
{
    if (!plugin)
        throw QDR::NullInterfaceException();
    return *plugin.Get_NoThrow();
}

// Path comparison without regard to case, as the file system of the
// original servers compares them.
bool SamePathIgnoringCase(const UTF16String& a, const UTF16String& b)
{
    return zereviz::utility::FoldCase(a) == zereviz::utility::FoldCase(b);
}

} // namespace

void* ComModuleFactory::QueryOtherInterface(const QDR::IID& iid)
{
    return iid == kIID_ComModuleFactory ? static_cast<IPluginModuleFactory*>(this) : nullptr;
}

void ComModuleFactory::CreateModule(QDR::InterfaceRef<IPluginModule>& outModule,
                                    const QDR::InterfaceRef<IPlugin>& plugin)
{
    outModule = QDR::InterfaceRef<IPluginModule>(QDR::MakeObject<ComModule>(plugin).Get());
}

void ComModuleFactory::LoadModule(QDR::InterfaceRef<IPluginModule>& outModule, const QDR::InterfaceRef<IPlugin>& plugin,
                                  uint32_t, uint32_t* loadResult)
{
    IPlugin& p = Checked(plugin);
    outModule = nullptr;
    if (CallRegisterServer(p)) {
        if (loadResult)
            *loadResult = kPluginRecognized;
        CreateModule(outModule, plugin);
    } else if (loadResult) {
        *loadResult = kPluginNotRecognized;
    }
}

void* ComModule::QueryOtherInterface(const QDR::IID& iid)
{
    return iid == kIID_ComModule ? static_cast<IPluginModule*>(this) : nullptr;
}

QDR::Result ComModule::WriteToCache(QDR::RegistryKey& key, bool* stored)
{
    IPlugin& plugin = Checked(mPlugin);
    QDR::Result result = key.SetValue(kComFullPathValue, plugin.GetFullPath());
    if (result < 0)
        return result;
    if (CallRegisterServer(plugin)) {
        result = key.SetValue(kComFullPathValue, plugin.GetFullPath());
        if (result < 0)
            return result;
    }
    if (stored)
        *stored = true;
    return result;
}

QDR::Result ComModule::ReadFromCache(QDR::RegistryKey& key)
{
    UTF16String storedPath;
    QDR::Result result = key.GetValue(kComFullPathValue, storedPath);
    if (result < 0)
        return result;
    IPlugin& plugin = Checked(mPlugin);
    if (SamePathIgnoringCase(storedPath, plugin.GetFullPath()))
        return result;
    if (CallRegisterServer(plugin))
        return key.SetValue(kComFullPathValue, plugin.GetFullPath());
    return result;
}

namespace {
// Set by an ignore answer, for the rest of the process.
std::atomic<bool> sSuppressExceptionReports{false};
} // namespace

int FilterWin32ExceptionThrownWhileCallingPlugin(unsigned int exceptionCode, const char* pluginType,
                                                 const UTF16String& pluginName)
{
    constexpr unsigned int kBreakpoint = 0x80000003u;
    if (exceptionCode == kBreakpoint)
        return 0;
    if (sSuppressExceptionReports.load())
        return 1;
    std::string text = "A Win32 exception was detected!\r\n\r\n";
    text +=
        "Win32 Exception: " + zereviz::utility::UTF16to8(QDR::Win32ExceptionCodeToString(exceptionCode)) + "\r\n\r\n";
    text += std::string("Plugin Type: ") + (pluginType ? pluginType : "") + "\r\n";
    text += "Plugin Name: " + zereviz::utility::UTF16to8(pluginName) + "\r\n";
    const int answer = zereviz::debug::DisplayAssert("Win32 Exception occured!", text);
    if (answer == zereviz::debug::kAssertAnswerIgnore || answer == zereviz::debug::kAssertAnswerIgnoreAll) {
        sSuppressExceptionReports = true;
        return 1;
    }
    return answer == zereviz::debug::kAssertAnswerDebug ? 0 : 1;
}

void testing::ShowPluginExceptionReportsAgain() { sSuppressExceptionReports = false; }

} // namespace Zq
