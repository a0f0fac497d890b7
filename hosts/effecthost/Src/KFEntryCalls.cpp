// The entry calls of a KF effect module: the test hook, the module lock,
// the guard, the handle locking around data calls, the message report, and
// the module-level commands.
#include <atomic>
#include <cstring>
#include <string_view>

#include "HoneybellSupport/SDKErrors.h"
#include "Memory/Memory.h"
#include "effecthost/CallGuard.h"
#include "effecthost/FilterModules.h"
#include "effecthost/KFVideoFilterModule.h"
#include "effecthost/ResourceModule.h"
#include "plugloader/ComModule.h"
#include "plugloader/MetaPlugin.h"
#include "qelcore/Error.h"

namespace Zq {
namespace {
// Carries host commands into a KF effect's entry function and turns what comes back into error
// codes, messages and module state. Calls pass from CallEntryWithHandles or RunSetupCommand to
// CallEntry, which applies the stress hook and the optional module lock, and then to
// CallEntryProtected, which deals with exceptions. EnsureSetUp drives the module's life:
// GlobalSetup, then ParamsSetup, with GlobalSetdown to undo a setup that failed halfway. The
// stress settings are shared by all modules of the process.
constexpr char kPluginKind[] = "KFVideoFilter";
constexpr int32_t kMinimumSpecVersion = 13;
constexpr char kFineSamplingMatchName[] = "KF.KSTV Emboss";

std::atomic<int32_t> sStressType{ModuleStressTester::kStress_None};
std::atomic<int32_t> sStressArgument{0};

bool FilterRunsHandler(const UTF16String& name)
{
    // The answer 1 means that the exception is to be handled here; with any other answer the
    // callers let it travel on.
    return FilterWin32ExceptionThrownWhileCallingPlugin(kKFCppExceptionCode, kPluginKind, name) == 1;
}

// The plug-in's message, read at most to the end of its field.
UTF16String ReturnMessage(const PF_OutData& out)
{
    // The view is given the field's full size, so a message without a terminator still ends at the
    // field's edge.
    std::string_view field(out.return_msg, sizeof(out.return_msg));
    size_t end = field.find('\0');
    field = field.substr(0, end == std::string_view::npos ? field.size() : end);
    UTF16String text;
    text.reserve(field.size());
    for (char c : field)
        text.push_back(char16_t(static_cast<unsigned char>(c)));
    return text;
}

CwlHandle AsCwl(PF_Handle h) { return reinterpret_cast<CwlHandle>(h); }
} // namespace

PF_Err CallEntryProtected(PF_EntryFunc entry, int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                          PF_LayerDef* output, void* extra, const UTF16String& pluginName)
{
    // Must exist before the entry runs, because it gathers exceptions caught in callbacks that the
    // plug-in makes during the call.
    EntryCallScope scope;
    PF_Err code;
    try {
        code = entry(command, in, out, params, output, extra);
    } catch (...) {
        if (FilterRunsHandler(pluginName))
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        throw;
    }
    // A callback that failed on an exception fails the whole call.
    if (std::exception_ptr caught = scope.TakeCaught()) {
        if (FilterRunsHandler(pluginName))
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        std::rethrow_exception(caught);
    }
    return code;
}

void KFVideoFilterModule::SetStressTest(int32_t type, int32_t argument)
{
    sStressType.store(type);
    sStressArgument.store(argument);
}

PF_Err KFVideoFilterModule::CallEntry(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                      PF_LayerDef* output, void* extra, bool takeLock)
{
    // A non-zero stress result stands in for the plug-in's own answer, and the entry is not called
    // at all.
    if (int stress = ModuleStressTester::DoStressTest(command, ModuleStressTester::StressType(sStressType.load()),
                                                      sStressArgument.load()))
        return stress;
    PF_EntryFunc entry = GetEntryFunction();
    if (!entry)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;
    // The lock lives only inside this branch and is held through the whole plug-in call, then
    // released on return or exception.
    if (takeLock) {
        QDR::CriticalSectionLock lock(mLock);
        return CallEntryProtected(entry, command, in, out, params, output, extra, GetPluginName());
    }
    return CallEntryProtected(entry, command, in, out, params, output, extra, GetPluginName());
}

PF_Err KFVideoFilterModule::CallEntryWithHandles(int32_t command, PF_InData* in, PF_OutData* out, PF_ParamDef** params,
                                                 PF_LayerDef* output, void* extra, bool takeLock)
{
    zereviz::config::CheckInputContract(in != nullptr, "in_data != NULL", "KFVideoFilterModule", 10);
    zereviz::config::CheckInputContract(out != nullptr, "out_data != NULL", "KFVideoFilterModule", 11);
    in->version_major = PF_HOST_VERSION_MAJOR;
    in->version_minor = PF_HOST_VERSION_MINOR;
    in->serial_number = 0;
    in->appl_id = PF_HOST_APPLICATION_ID;
    out->out_flags = 0;
    out->return_msg[0] = 0;
    // The output starts with the input's handles, so a plug-in that leaves these fields alone
    // hands back the same data rather than null.
    out->global_data = in->global_data;
    out->sequence_data = in->sequence_data;
    out->frame_data = in->frame_data;

    auto lockIf = [](PF_Handle h, bool skip) {
        if (!h || skip)
            return PF_Handle(nullptr);
        CwlHLock(AsCwl(h));
        return h;
    };
    // A handle is locked around the call except for the commands that set up, resize or dispose of
    // that same data, where the plug-in works on the handle itself. The sequence test relies on
    // the commands from RESETUP to SETDOWN having consecutive values.
    PF_Handle global = lockIf(in->global_data, command == PF_Cmd_GLOBAL_SETDOWN);
    PF_Handle sequence =
        lockIf(in->sequence_data, command >= PF_Cmd_SEQUENCE_RESETUP && command <= PF_Cmd_SEQUENCE_SETDOWN);
    PF_Handle frame = lockIf(in->frame_data, command == PF_Cmd_FRAME_SETUP || command == PF_Cmd_FRAME_SETDOWN);
    // Unlocks the handles that were locked, taken from before the call, since the plug-in may have
    // put others in out. Being a destructor, it also runs when the call throws; null marks a
    // handle that was skipped.
    struct Unlock {
        PF_Handle frame, sequence, global;
        ~Unlock()
        {
            if (frame)
                CwlHUnlock(AsCwl(frame));
            if (sequence)
                CwlHUnlock(AsCwl(sequence));
            if (global)
                CwlHUnlock(AsCwl(global));
        }
    };
    PF_Err code;
    {
        Unlock unlock{frame, sequence, global};
        code = CallEntry(command, in, out, params, output, extra, takeLock);
    }
    // The message is looked at whatever code came back, and only the display flag decides whether
    // it counts as an error or as information.
    if (out->return_msg[0] != 0) {
        UTF16String message = ReturnMessage(*out);
        if (out->out_flags & PF_OutFlag_DISPLAY_ERROR_MESSAGE)
            SDKErrors::SetSDKErrorString(message);
        else
            SDKErrors::SetSDKInfoString(message);
    }
    return code;
}

// Runs a setup command with the library loaded and its resources selected for this thread. Locals
// are destroyed in reverse order: the library is given back first, then the resource scope ends,
// then the resource module is released.
PF_Err KFVideoFilterModule::RunSetupCommand(int32_t command, PF_OutData& out)
{
    QDR::ModulePtr library = LoadPluginLibrary();
    // The string lists read the plug-in's resource module (its language
    // twin when there is one).
    QDR::InterfaceRef<PluginImpl> plugin;
    // Only a plug-in module has a record to ask for resources; for other modules the reference
    // stays empty and the later steps skip it.
    if (auto* face = dynamic_cast<PluginVideoFilterModule*>(this); face && library)
        plugin = face->GetPlugin();
    QDR::ModulePtr resourceModule = plugin ? plugin->GetResModule() : QDR::ModulePtr();
    struct ReleaseResources {
        QDR::InterfaceRef<PluginImpl>& plugin;
        ~ReleaseResources()
        {
            if (plugin)
                plugin->ReleaseResModule();
        }
    } releaseResources{plugin};
    ThreadResourceModuleScope resources(library ? library->GetNativeModule() : nullptr, resourceModule.Get());
    struct Free {
        KFVideoFilterModule& module;
        bool held;
        // Gives back only a load that succeeded, so the load and free calls stay paired.
        ~Free()
        {
            if (held)
                module.FreePluginLibrary();
        }
    } release{*this, bool(library)};
    return CallEntry(command, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true);
}

PF_Err KFVideoFilterModule::GlobalSetup()
{
    // Built-in effects answer 0 to both versions and are not tested.
    if (!IsBuiltIn()) {
        // Only the low 16 bits are compared: 0x0002000D gives 13 and passes, 0x0002000C gives 12
        // and is refused.
        if ((GetSpecVersion() & 0xFFFF) < kMinimumSpecVersion)
            return PF_Err_SPEC_VERSION_REFUSED;
        if (GetPiPLVersion() < 0)
            return PF_Err_SPEC_VERSION_REFUSED;
        (void)GetReservedInfo();
    }
    mEffectRef.SetModuleID(mModuleID);
    mInData.SetEffectReference(mEffectRef);
    mInData.SetGlobalData(mGlobalData);
    mInData.SetFineSampling(GetMatchName() == QDR::ImmutableString(kFineSamplingMatchName) ? 1 : 0);
    PF_OutData out{};
    PF_Err code = RunSetupCommand(PF_Cmd_GLOBAL_SETUP, out);
    if (code != PF_Err_NONE)
        return code;
    // Checked before any state is stored, so a refused effect keeps mSetUp false.
    if (out.out_flags & PF_OutFlags_REFUSED_MASK)
        return PF_Err_FLAGS_REFUSED;
    mFlags = out.out_flags;
    mFlags2 = out.out_flags2;
    mGlobalData = out.global_data;
    mSetUp = true;
    // The plug-in may have allocated its global data during the command, so later calls must be
    // given the new handle.
    mInData.SetGlobalData(mGlobalData);
    return PF_Err_NONE;
}

PF_Err KFVideoFilterModule::ParamsSetup()
{
    // The input layer has to be entry 0, ahead of what the plug-in adds during the command; the
    // plug-in's own parameters then start at 1.
    mParams->AddInputLayer();
    PF_OutData out{};
    out.global_data = mGlobalData;
    PF_Err code = RunSetupCommand(PF_Cmd_PARAMS_SETUP, out);
    mFlags |= mParams->GetAccumulatedFlags();
    // An unsupported parameter outweighs the plug-in's own result, even when that reports success.
    if (mParams->HasUnsupportedParam())
        return PF_Err_UNRECOGNIZED_PARAM_TYPE;
    return code;
}

PF_Err KFVideoFilterModule::GlobalSetdown()
{
    // Makes repeated calls harmless, as well as the call from EnsureSetUp after a GlobalSetup that
    // failed.
    if (!mSetUp)
        return PF_Err_NONE;
    PF_OutData out{};
    out.global_data = mGlobalData;
    PF_Err code = CallEntry(PF_Cmd_GLOBAL_SETDOWN, mInData.GetInData(), &out, nullptr, nullptr, nullptr, true);
    // The module counts as down whatever the plug-in answered, and the list is emptied so that the
    // next ParamsSetup starts from nothing.
    mSetUp = false;
    mParams->Clear();
    return code;
}

bool KFVideoFilterModule::EnsureSetUp()
{
    if (mSetUp)
        return true;
    PF_Err code = GlobalSetup();
    if (code == PF_Err_NONE)
        code = ParamsSetup();
    if (code != PF_Err_NONE) {
        // If GlobalSetup failed this does nothing; if ParamsSetup failed it sends the plug-in the
        // setdown that matches its successful setup.
        GlobalSetdown();
        return false;
    }
    return true;
}

PF_Err KFVideoFilterModule::ArbitraryCallback(void* extra)
{
    mEffectRef.SetModuleID(mModuleID);
    mInData.SetEffectReference(mEffectRef);
    PF_OutData out{};
    // Called without the module lock, so this command does not wait for another call on the
    // module. The handles are still locked around it.
    return CallEntryWithHandles(PF_Cmd_ARBITRARY_CALLBACK, mInData.GetInData(), &out, nullptr, nullptr, extra, false);
}

} // namespace Zq
