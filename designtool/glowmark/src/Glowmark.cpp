// The usage-analytics wrapper: decides whether the opt-in library is
// started and hands every usage event to the usage-logging library with
// the opt-in library's log handle. The state is process-wide; the Java host
// calls from one thread at a time, so nothing here is locked.
#include <jni.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "QDR/Module.h"
#include "QDR/RegistryKey.h"
#include "TollanOptin/TollanOptin.h"
#include "Texts.h"
#include "UsageSession/UsageSession.h"
#include "Win32/Executable.h"
#include "Win32/ModuleFiles.h"
#include "qelcore/String.h"

namespace Glowmark {
namespace {

// The kind in force while there is no name: at the start, after the host passes 5, and after a
// name that could not be converted. It goes with an empty name list.
constexpr int32_t kNoNames = 5;
// Stands in for a mode outside 0 to 3, so 4 and -1 both reach the opt-in library as 0x7FFFFFFF.
constexpr int32_t kNoMode = 0x7FFFFFFF;

// The arguments of an initialize call that was held back, copied because the Java strings are gone
// by the time the dialog needs them. The owner is not among them: the dialog call brings its own.
struct KeptStart {
    std::optional<std::string> texts[5];
    int32_t mode = kNoMode;
};

// Entry points into the module in State::optin, valid only while that module is held. LoadOptin
// stores a complete set or nothing, so one non-null pointer means the others are set too.
struct OptinProcs {
    TollanOptinInitializeWProc initialize = nullptr;
    TollanOptinSetProductDisplayNameWProc setNames = nullptr;
    TollanOptinTerminateProc terminate = nullptr;
    TollanOptinGetLogHandleProc getLogHandle = nullptr;
    TollanOptinDisplayOptInOutDialogProc dialog = nullptr;
    TollanOptinEnableCrashDetectionProc crashDetection = nullptr;
};

struct State {
    int32_t kind = kNoNames;
    std::vector<std::u16string> names;
    std::u16string folder;
    std::string keyName;
    int32_t mode = kNoMode;
    // Set when initialize holds the start back; emptied once the dialog has started the library,
    // and by terminate.
    std::optional<KeptStart> kept;
    QDR::ObjectPtr<QDR::Module> optin;
    OptinProcs procs;
    uint8_t crashDetection = 0;

    // Loaded apart from the opt-in library and left alone by terminate, so events can still be
    // logged after it, with log handle 0.
    QDR::ObjectPtr<QDR::Module> usage;
    UTLogEventProc logEvent = nullptr;
    UTNewDataGroupProc newGroup = nullptr;
    UTAddToGroupProc addToGroup = nullptr;
};

// The state is created on first use and never deleted, so no destructor releases the modules while
// the process is exiting.
State& S()
{
    static State* state = new State;
    return *state;
}

// Keeps a missing text (null) distinct from an empty one. The pointer lasts only as long as the
// optional it was taken from.
const char* Ptr(const std::optional<std::string>& text) { return text ? text->c_str() : nullptr; }

// Callers append "/TollanOptin.dll" to the result: "/opt/app//" becomes "/opt/app". A path made of
// separators alone becomes empty.
void StripTrailingSeparators(std::u16string& path)
{
    while (!path.empty() && (path.back() == u'/' || path.back() == u'\\'))
        path.pop_back();
}

// The executable's folder without trailing separators; false when there is
// none.
bool ExecutableFolder(std::u16string* out)
{
    std::string path = Win32::GetExecutablePath();
    size_t slash = path.find_last_of('/');
    if (path.empty() || slash == std::string::npos)
        return false;
    // The cut keeps the slash and the strip then removes it: "/opt/app/tool" gives "/opt/app/" and
    // then "/opt/app".
    std::u16string folder = Win32::PathFromUtf8(path.substr(0, slash + 1));
    StripTrailingSeparators(folder);
    *out = folder;
    return true;
}

// A 32-bit value of the key store; -1 when the key or value is missing or
// cannot be read.
int32_t ReadValue(int32_t root, const std::u16string& path, const std::u16string& name)
{
    QDR::RegistryKey key;
    if (key.Open(root, path) != QDR::kSuccess)
        return -1;
    uint32_t value = 0;
    if (key.GetValue(name, value) != QDR::kSuccess)
        return -1;
    // A stored 0xFFFFFFFF also comes out as -1 and so counts as missing.
    return int32_t(value);
}

// Every slot is written even when a lookup fails, so after false the set may be partly filled and
// must be dropped. LoadOptin therefore binds into a local.
bool Bind(QDR::Module& module, OptinProcs* procs)
{
    procs->initialize = reinterpret_cast<TollanOptinInitializeWProc>(module.GetProcAddress("TollanOptinInitializeW"));
    procs->setNames = reinterpret_cast<TollanOptinSetProductDisplayNameWProc>(
        module.GetProcAddress("TollanOptinSetProductDisplayNameW"));
    procs->terminate = reinterpret_cast<TollanOptinTerminateProc>(module.GetProcAddress("TollanOptinTerminate"));
    procs->getLogHandle =
        reinterpret_cast<TollanOptinGetLogHandleProc>(module.GetProcAddress("TollanOptinGetLogHandle"));
    procs->dialog = reinterpret_cast<TollanOptinDisplayOptInOutDialogProc>(
        module.GetProcAddress("TollanOptinDisplayOptInOutDialog"));
    procs->crashDetection =
        reinterpret_cast<TollanOptinEnableCrashDetectionProc>(module.GetProcAddress("TollanOptinEnableCrashDetection"));
    return procs->initialize && procs->setNames && procs->terminate && procs->getLogHandle && procs->dialog &&
           procs->crashDetection;
}

// Loads the opt-in library from the opt-in folder, else from the
// executable's folder, by full path; false unless all six procedures bind.
bool LoadOptin()
{
    State& s = S();
    QDR::ObjectPtr<QDR::Module> module;
    // The executable's folder is tried only when loading fails here. A library that loads but
    // lacks a procedure ends the search.
    if (QDR::Module::Load(s.folder + u"/TollanOptin.dll", module) != QDR::kSuccess) {
        std::u16string folder;
        if (!ExecutableFolder(&folder) || QDR::Module::Load(folder + u"/TollanOptin.dll", module) != QDR::kSuccess)
            return false;
    }
    OptinProcs procs;
    if (!Bind(*module, &procs))
        return false;
    // The state changes only after all the procedures are found, so a failed load leaves it as it
    // was.
    s.optin = std::move(module);
    s.procs = procs;
    return true;
}

// Gives the stored kind and names to the opt-in library; does nothing while that library is not
// loaded.
void HandOverNames()
{
    State& s = S();
    if (!s.procs.setNames)
        return;
    if (s.names.empty()) {
        s.procs.setNames(s.kind, nullptr);
        return;
    }
    // Copies for the call, ended by a null entry.
    std::vector<std::u16string> copies = s.names;
    // The entries point into the strings of copies, which must stay alive and unchanged until the
    // call returns. One name gives two entries, the name and the null.
    std::vector<const char16_t*> array;
    array.reserve(copies.size() + 1);
    for (const std::u16string& name : copies)
        array.push_back(name.c_str());
    array.push_back(nullptr);
    s.procs.setNames(s.kind, array.data());
}

// Needs a successful LoadOptin first, since the procedures are called without a null check. Names
// and crash detection are handed over before initialize. The folder and key name come from the
// state, so they must be stored before this runs.
void Start(const std::optional<std::string> (&texts)[5], int32_t mode, int32_t owner)
{
    State& s = S();
    HandOverNames();
    s.procs.crashDetection(s.crashDetection);
    s.procs.initialize(Ptr(texts[0]), Ptr(texts[1]), Ptr(texts[2]), Ptr(texts[3]), Ptr(texts[4]), mode, owner,
                       s.folder.c_str(), s.keyName.c_str());
}

// Binds the usage-logging library beside this one on its first use; false
// while it cannot be bound.
bool BindUsage()
{
    State& s = S();
    // The module is stored only once all three procedures are found, so a held module means they
    // can be called. After a failure the next event tries again.
    if (s.usage)
        return true;
    std::u16string self;
    // The address of a function in this library identifies the file it was loaded from, which may
    // lie in another folder than the executable.
    if (!Win32::GetModulePathOf(reinterpret_cast<const void*>(&BindUsage), &self))
        return false;
    size_t slash = self.find_last_of(u'/');
    if (slash == std::u16string::npos)
        return false;
    QDR::ObjectPtr<QDR::Module> module;
    if (QDR::Module::Load(self.substr(0, slash) + u"/libUsageSession.so", module) != QDR::kSuccess)
        return false;
    auto logEvent = reinterpret_cast<UTLogEventProc>(module->GetProcAddress("UTLogEvent"));
    auto newGroup = reinterpret_cast<UTNewDataGroupProc>(module->GetProcAddress("UTNewDataGroup"));
    auto addToGroup = reinterpret_cast<UTAddToGroupProc>(module->GetProcAddress("UTAddToGroup"));
    if (!logEvent || !newGroup || !addToGroup)
        return false;
    s.usage = std::move(module);
    s.logEvent = logEvent;
    s.newGroup = newGroup;
    s.addToGroup = addToGroup;
    return true;
}

// Gives 0 while the opt-in library is not loaded, which includes a held-back start; events are
// still passed on with that handle.
int32_t LogHandle()
{
    State& s = S();
    return s.procs.getLogHandle ? s.procs.getLogHandle() : 0;
}

} // namespace
} // namespace Glowmark

using namespace Glowmark;

extern "C" {

// Only stores the name. It reaches the opt-in library in Start, so it has to be set before
// initialize, or before the dialog call that carries out a held-back start.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinSetProductDisplayName(JNIEnv* env, jclass,
                                                                                                    jint kind,
                                                                                                    jstring name)
{
    try {
        State& s = S();
        // A kind such as 9 or -1 becomes 0 and still needs a name. Kind 5 takes none: it is stored
        // with an empty list, and the answer is -1.
        if (kind < 1 || kind > 5)
            kind = 0;
        s.kind = kind;
        s.names.clear();
        if (kind == 5)
            return -1;
        // The Java method passes one name; the kinds that take two or three
        // keep it as their first, and the opt-in library is told the kind.
        std::optional<std::string> text = Utf8Of(env, name);
        std::u16string wide;
        // A null name, or one with a lone surrogate, ends here. The kind goes back to kNoNames so
        // that it agrees with the list just cleared.
        if (!text || !Utf16FromUtf8(*text, &wide)) {
            s.kind = kNoNames;
            return -2;
        }
        s.names.push_back(wide);
        return 0;
    } catch (...) {
        return -2;
    }
}

// Starts the opt-in library or keeps the arguments for the dialog, and answers 0 either way.
// Otherwise -4 or -5 means the first or second text is null, -3 a folder that cannot be converted,
// -2 no executable folder, and -1 a failed load or an exception.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinInitialize(
    JNIEnv* env, jclass, jstring text1, jstring text2, jstring text3, jstring text4, jstring text5, jint mode,
    jint owner, jstring folder, jstring key)
{
    try {
        State& s = S();
        if (mode < 0 || mode > 3)
            mode = kNoMode;
        const std::optional<std::string> texts[5] = {Utf8Of(env, text1), Utf8Of(env, text2), Utf8Of(env, text3),
                                                     Utf8Of(env, text4), Utf8Of(env, text5)};
        std::optional<std::string> folderText = Utf8Of(env, folder);
        std::optional<std::string> keyText = Utf8Of(env, key);
        if (!texts[0])
            return -4;
        if (!texts[1])
            return -5;
        std::u16string optinFolder;
        if (folderText) {
            if (!Utf16FromUtf8(*folderText, &optinFolder))
                return -3;
        } else if (!ExecutableFolder(&optinFolder)) {
            return -2;
        }
        StripTrailingSeparators(optinFolder);
        // Stored before the decision below, because a held-back start later takes its folder and
        // key name from here.
        s.folder = optinFolder;
        // Without a key the first text serves, both for the registry path below and in the call to
        // initialize.
        s.keyName = keyText ? *keyText : *texts[0];
        s.mode = mode;

        int32_t optIn =
            ReadValue(QDR::kRegistryRoot_User,
                      u"Software\\Tollan\\CommonFiles\\Usage\\" + zereviz::utility::UTF8to16(s.keyName), u"OptIn");
        int32_t enabled = ReadValue(QDR::kRegistryRoot_Machine, u"SOFTWARE\\Policies\\Tollan\\QOPT", u"enabled");
        // A missing value reads as -1 and does not block: with both missing, mode 0 starts the
        // library. Mode 1 needs a stored OptIn of 1, so the same case is held back. A 0 in either
        // value holds the start back in every mode.
        if (optIn != 0 && enabled != 0 && (mode != 1 || optIn == 1)) {
            if (!LoadOptin())
                return -1;
            Start(texts, mode, owner);
            return 0;
        }
        KeptStart kept;
        for (int i = 0; i < 5; ++i)
            kept.texts[i] = texts[i];
        kept.mode = mode;
        s.kept = kept;
        return 0;
    } catch (...) {
        return -1;
    }
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinDisplayOptInOutDialog(JNIEnv*, jclass,
                                                                                                    jint owner)
{
    try {
        State& s = S();
        // Carries out a held-back start, since the dialog procedure lives in the opt-in library.
        // If loading fails, the kept arguments remain and the next call can try again.
        if (!s.procs.dialog && s.kept) {
            if (!LoadOptin())
                return -1;
            Start(s.kept->texts, s.kept->mode, owner);
            // Cleared only after Start, which reads the texts out of it.
            s.kept.reset();
        }
        // With no library loaded and no kept start, nothing is shown and the answer is still 0.
        if (s.procs.dialog)
            s.procs.dialog(owner);
        return 0;
    } catch (...) {
        return -1;
    }
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinGetLogHandle(JNIEnv*, jclass)
{
    return LogHandle();
}

JNIEXPORT void JNICALL Java_tollanware_arboide_nativelibs_Glowmark_TollanOptinTerminate(JNIEnv*, jclass)
{
    State& s = S();
    // The library's own terminate runs while its module is still held. The pointers are cleared
    // before the module is released, so none is left pointing into it. Kind, names and folder stay
    // for a later start.
    if (s.procs.terminate)
        s.procs.terminate();
    s.kept.reset();
    s.procs = OptinProcs();
    s.optin.Reset();
}

// Answers what the usage library returns, or -1 when it cannot be bound or something throws. The
// last two Java arguments are not read; zeros go in their place.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_UTLogEvent(JNIEnv* env, jclass, jstring category,
                                                                              jstring name, jstring detail, jint, jint)
{
    try {
        std::optional<std::string> a = Utf8Of(env, category), b = Utf8Of(env, name), c = Utf8Of(env, detail);
        int32_t log = LogHandle();
        if (!BindUsage())
            return -1;
        return S().logEvent(log, Ptr(a), Ptr(b), Ptr(c), 0, 0);
    } catch (...) {
        return -1;
    }
}

JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_UTNewDataGroup(JNIEnv* env, jclass, jstring category,
                                                                                  jstring name, jstring detail, jint,
                                                                                  jint)
{
    try {
        std::optional<std::string> a = Utf8Of(env, category), b = Utf8Of(env, name), c = Utf8Of(env, detail);
        int32_t log = LogHandle();
        if (!BindUsage())
            return -1;
        // The group number comes back through the pointer; if the library writes none, the host
        // gets -1, as for a failed bind.
        int32_t group = -1;
        S().newGroup(log, Ptr(a), Ptr(b), Ptr(c), &group, 0, 0);
        return group;
    } catch (...) {
        return -1;
    }
}

// The group is the number UTNewDataGroup gave and is handed on as it came. A null key or value
// reaches the library as a null pointer.
JNIEXPORT jint JNICALL Java_tollanware_arboide_nativelibs_Glowmark_UTAddToGroup(JNIEnv* env, jclass, jint group,
                                                                                jstring key, jstring value)
{
    try {
        std::optional<std::string> k = Utf8Of(env, key), v = Utf8Of(env, value);
        int32_t log = LogHandle();
        if (!BindUsage())
            return -1;
        return S().addToGroup(log, group, Ptr(k), Ptr(v));
    } catch (...) {
        return -1;
    }
}
}
