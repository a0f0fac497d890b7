// The plug-in frame: entry, dispatch, suites and failure reports.
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "Plugin.h"
#include "ShapeMillsPlugin.h"
#include "Win32/Clock.h"

namespace shapemills {

// Comes with each message and is set by the entry point, so it isn't in the table below and
// outlasts the release of the other suites. The remaining pointers are null until a SuiteHolder
// fills them.
HBBasicSuite* sBasic = nullptr;
const LWAccessSuite* sAccess = nullptr;
const LWPluginsSuite* sPlugins = nullptr;
const LWNotifierSuite* sNotifier = nullptr;
const LWContextSuite* sContext = nullptr;
const LWDialogSuite* sDialog = nullptr;
const LWExpandSuite* sExpand = nullptr;
const LWFOConversionSuite* sFOConversion = nullptr;
const LWPathfinderSuite* sPathfinder = nullptr;
const LWArtSuite* sArt = nullptr;
const LWArtStyleSuite* sArtStyle = nullptr;
const LWGroupSuite* sGroup = nullptr;
const LWLegacyTextConversionSuite* sLegacyText = nullptr;
const LWLiveEffectSuite* sLiveEffect = nullptr;
const LWMaskSuite* sMask = nullptr;
const LWMeshSuite* sMesh = nullptr;
const LWMeshSegmentSuite* sMeshSegment = nullptr;
const LWMeshVertexSuite* sMeshVertex = nullptr;
const LWPathSuite* sPath = nullptr;
const LWPathStyleSuite* sPathStyle = nullptr;
const LWPlacedSuite* sPlaced = nullptr;
const LWPluginGroupSuite* sPluginGroup = nullptr;
const LWRasterSuite* sRaster = nullptr;
const LWRealMathSuite* sRealMath = nullptr;
const LWStyleConverterSuite* sStyleConverter = nullptr;
const LWSymbolSuite* sSymbol = nullptr;
const LWTextFrameSuite* sTextFrame = nullptr;
const LWRuntimeSuite* sRuntime = nullptr;
const LWSuitesSuite* sSuites = nullptr;

// Stores the address of a typed pointer as an untyped one, so that a single loop can fill or clear
// all suites.
#define SHAPEMILLS_SUITE(name, version, pointer)                \
    {                                                           \
        name, version, reinterpret_cast<const void**>(&pointer) \
    }
// Acquiring and releasing both go through this table with the same name and version. The version
// has to match the suite type behind the pointer, since the cast in the macro hides a mismatch
// from the compiler.
const SuiteEntry kSuiteTable[28] = {
    SHAPEMILLS_SUITE("HB Access Suite", 3, sAccess),
    SHAPEMILLS_SUITE("HB Plug-ins Suite", 4, sPlugins),
    SHAPEMILLS_SUITE("LW Notifier Suite", 2, sNotifier),
    SHAPEMILLS_SUITE("LW Context Suite", 5, sContext),
    SHAPEMILLS_SUITE("QXM Basic Suite", 11, sDialog),
    SHAPEMILLS_SUITE("LW Expand Suite", 2, sExpand),
    SHAPEMILLS_SUITE("LW FO Conversion Suite", 1, sFOConversion),
    SHAPEMILLS_SUITE("LW Pathfinder Suite", 4, sPathfinder),
    SHAPEMILLS_SUITE("LW Art Suite", 15, sArt),
    SHAPEMILLS_SUITE("LW Art Style Suite", 5, sArtStyle),
    SHAPEMILLS_SUITE("LW Group Suite", 3, sGroup),
    SHAPEMILLS_SUITE("LW Legacy Text Conversion Suite", 1, sLegacyText),
    SHAPEMILLS_SUITE("LW Live Effect Suite", 4, sLiveEffect),
    SHAPEMILLS_SUITE("LW Mask Suite", 3, sMask),
    SHAPEMILLS_SUITE("LW Mesh Suite", 4, sMesh),
    SHAPEMILLS_SUITE("LW Mesh Segment Suite", 1, sMeshSegment),
    SHAPEMILLS_SUITE("LW Mesh Vertex Suite", 2, sMeshVertex),
    SHAPEMILLS_SUITE("LW Path Suite", 9, sPath),
    SHAPEMILLS_SUITE("LW Path Style Suite", 11, sPathStyle),
    SHAPEMILLS_SUITE("LW Placed Suite", 6, sPlaced),
    SHAPEMILLS_SUITE("LW Plugin Group Suite", 4, sPluginGroup),
    SHAPEMILLS_SUITE("LW Raster Suite", 8, sRaster),
    SHAPEMILLS_SUITE("LW Real Math Suite", 1, sRealMath),
    SHAPEMILLS_SUITE("LW Style Converter Suite", 1, sStyleConverter),
    SHAPEMILLS_SUITE("LW Symbol Suite", 5, sSymbol),
    SHAPEMILLS_SUITE("LW Text Frame Suite", 2, sTextFrame),
    SHAPEMILLS_SUITE("LW Runtime Suite", 10, sRuntime),
    SHAPEMILLS_SUITE("HB Suites Suite", 2, sSuites),
};
#undef SHAPEMILLS_SUITE

namespace {

// However many holders there are, the suites are acquired once.
int16_t sAcquisitionCount = 0;

// Used for registering in Start and for recognising the notice in HandleMessage, so both sides
// must share this text.
const char kApplicationStartedNotifier[] = "LW Application Started Notifier";
constexpr int32_t kErrorStringList = 16050;
constexpr int32_t kAboutStringList = 16600;
constexpr int32_t kHostStringList = 257;

// Gives the suites back in table order and clears each pointer after its release. Entries that are
// null are skipped, which covers an acquisition that stopped halfway. The first failing release
// ends the loop and leaves the later pointers set.
LWErr ReleaseAllSuites()
{
    for (const SuiteEntry& entry : kSuiteTable) {
        if (!*entry.pointer)
            continue;
        LWErr err = sBasic ? sBasic->ReleaseSuite(entry.name, entry.version) : kLWNoErr;
        if (err)
            return err;
        *entry.pointer = nullptr;
    }
    return kLWNoErr;
}

// Whole seconds are enough, because ReportFailure only uses the difference of two calls.
int64_t NowSeconds()
{
    // File time: 100-ns units since 1601.
    return int64_t(Win32::GetSystemTimeAsFileTime() / 10000000ull);
}

// Null never matches, not even another null, so a message without caller or selector fits no
// comparison.
bool Equal(const char* a, const char* b) { return a && b && std::strcmp(a, b) == 0; }

std::u16string FourCharText(LWErr code)
{
    std::u16string text;
    // Takes the highest byte first: 0x53544F50 gives "STOP".
    for (int shift = 24; shift >= 0; shift -= 8)
        text += char16_t(uint8_t(uint32_t(code) >> shift));
    return text;
}

// A code entry of the error list: decimal when it begins with a digit or
// "-", else the four-character code of its first four characters.
bool ParseCodeEntry(const std::u16string& entry, LWErr& code)
{
    if (entry.empty())
        return false;
    if ((entry[0] >= u'0' && entry[0] <= u'9') || entry[0] == u'-') {
        bool negative = entry[0] == u'-';
        int64_t value = 0;
        // Stops at the first character that isn't a digit, so "12 x" reads as 12.
        for (size_t i = negative ? 1 : 0; i < entry.size() && entry[i] >= u'0' && entry[i] <= u'9'; ++i) {
            value = value * 10 + (entry[i] - u'0');
            // Tested after each digit, which also keeps the 64-bit value itself from overflowing
            // on a long run of digits.
            if (value > int64_t(UINT32_MAX))
                return false;
        }
        // Goes through 32 unsigned bits, so "-1" and "4294967295" give the same code.
        code = LWErr(uint32_t(negative ? -value : value));
        return true;
    }
    if (entry.size() < 4)
        return false;
    uint32_t v = 0;
    // The first character ends up in the highest byte, the reverse of FourCharText. Characters
    // after the fourth are ignored.
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | uint8_t(entry[size_t(i)]);
    code = LWErr(v);
    return true;
}

// Fills the first "%d" or "%s" of a format with the code; the format comes
// from a resource and is never handed to printf.
std::u16string FillFormat(const std::u16string& format, LWErr code)
{
    std::u16string value;
    // Codes above 0x4000 (16384) are shown as four characters, the others as a decimal number.
    if (code > 0x4000) {
        value = FourCharText(code);
    } else {
        for (char c : std::to_string(code))
            value += char16_t(c);
    }
    std::u16string out;
    // Only the first placeholder is filled and later ones are copied as they stand, while "%%"
    // becomes "%" throughout. With code 12, "Error %d at 5%%, %d" turns into "Error 12 at 5%, %d".
    bool filled = false;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == u'%' && i + 1 < format.size()) {
            char16_t next = format[i + 1];
            if (next == u'%') {
                out += u'%';
                ++i;
                continue;
            }
            if (!filled && (next == u'd' || next == u's')) {
                out += value;
                filled = true;
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

} // namespace

// Codes that end an operation without telling the user. Both ShowErrorAlert and ReportFailure ask
// here first.
bool IsSilentCode(LWErr code)
{
    static const char* const kSilent[] = {"FMT?", "RFSE", "AFTR", "VALD", "MOOT", "TRSH", "CHEK", "CHIT", "TLTK",
                                          "pFls", "S!Fd", "!Acq", "Bchn", "dsRP", "skpE", "DONE", "ASTR", "STOP"};
    if (code == 361)
        return true;
    for (const char* s : kSilent) {
        // Packs the characters highest byte first, like ParseCodeEntry. The step through uint8_t
        // keeps a negative char from spreading its sign into the other bytes.
        uint32_t v = (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
                     (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
        if (LWErr(v) == code)
            return true;
    }
    return false;
}

// Leaves a terminated string in `buffer` whatever happens, and an empty one when the suite is not
// there or the lookup fails. `size` must be at least 1, as the last element is written without a
// check.
void ReadString(LWPluginRef ref, int32_t list, int32_t index, char16_t* buffer, int32_t size)
{
    buffer[0] = 0;
    if (!sDialog || sDialog->GetIndexString(ref, list, index, buffer, size) != kLWNoErr)
        buffer[0] = 0;
    buffer[size - 1] = 0;
}

// Finds a text for the code in up to three places: the plug-in's own error list, the host's
// strings for codes 10 to 899, and last the closing entry of the list used as a format.
void ShowErrorAlert(LWPluginRef self, LWErr code)
{
    if (IsSilentCode(code) || !sBasic)
        return;
    bool ownDialog = false;
    // An alert may be due while no suites are held, such as after a failed start. The dialog suite
    // is then borrowed for this one alert and given back at the end.
    if (!sDialog) {
        const void* suite = nullptr;
        if (sBasic->AcquireSuite("QXM Basic Suite", 11, &suite) != kLWNoErr || !suite)
            return;
        sDialog = static_cast<const LWDialogSuite*>(suite);
        ownDialog = true;
    }

    std::u16string text;
    std::u16string lastEntry;
    bool isFormat = false;
    bool found = false;
    char16_t buffer[256];
    // The list holds pairs: codes at 1, 3, 5 and texts at 2, 4, 6. The first empty string ends it.
    for (int32_t index = 1;; index += 2) {
        ReadString(self, kErrorStringList, index, buffer, 256);
        if (!buffer[0])
            break;
        // Remembers the last entry that wasn't empty. In a list of five, entry 5 is read as a
        // code, entry 6 is empty, and entry 5 remains as the general format for codes the list
        // doesn't name.
        lastEntry = buffer;
        LWErr entryCode = 0;
        bool parsed = ParseCodeEntry(lastEntry, entryCode);
        ReadString(self, kErrorStringList, index + 1, buffer, 256);
        if (!buffer[0])
            break;
        lastEntry = buffer;
        if (parsed && entryCode == code) {
            text = lastEntry;
            found = true;
            break;
        }
    }
    if (!found && !lastEntry.empty()) {
        text = lastEntry;
        isFormat = true;
    }

    // A text matched in the list takes precedence; the host is asked only when there is none or
    // just the general format.
    if ((text.empty() || isFormat) && code >= 10 && code <= 899) {
        const void* suite = nullptr;
        if (sBasic->AcquireSuite("ZString Host Init Suite", 1, &suite) == kLWNoErr && suite) {
            auto* zstrings = static_cast<const LWZStringSuite*>(suite);
            char16_t hostText[256] = {};
            LWPluginRef hostRef = zstrings->HostStrings(kHostStringList, code, hostText, 256);
            ReadString(hostRef, kHostStringList, code, hostText, 256);
            if (hostText[0]) {
                text = hostText;
                // The host's text is final, so a percent sign in it must not be treated as a
                // placeholder.
                isFormat = false;
            }
            sBasic->ReleaseSuite("ZString Host Init Suite", 1);
        }
    }
    // A format of 120 characters or more is shown without the code filled in.
    if (isFormat && text.size() < 120)
        text = FillFormat(text, code);

    sDialog->ErrorAlert(text.c_str());
    // Cleared again, because SuiteHolder skips pointers that are already set and would otherwise
    // take this one for acquired.
    if (ownDialog) {
        sBasic->ReleaseSuite("QXM Basic Suite", 11);
        sDialog = nullptr;
    }
}

// ---- suite holder ----

SuiteHolder::SuiteHolder()
{
    // The count goes up even if the acquisition fails, as the destructor takes it down in either
    // case. Later holders rely on the pointers that the first one filled.
    if (sAcquisitionCount++ > 0)
        return;
    for (const SuiteEntry& entry : kSuiteTable) {
        if (*entry.pointer)
            continue;
        const void* suite = nullptr;
        mResult = sBasic ? sBasic->AcquireSuite(entry.name, entry.version, &suite) : kLWCantHappen;
        // Success without a suite counts as a failure, so that after a good result the table's
        // pointers can be used without null checks.
        if (mResult == kLWNoErr && !suite)
            mResult = kLWCantHappen;
        // Stops at the first suite that is missing. Those acquired before it stay in place until
        // the last holder is destroyed.
        if (mResult)
            return;
        *entry.pointer = suite;
        ++mAcquired;
    }
}

SuiteHolder::~SuiteHolder()
{
    // Only the last holder to go releases the suites, so one plug-in object can't take them from
    // another.
    if (--sAcquisitionCount == 0)
        ReleaseAllSuites();
}

// ---- Plugin ----

Plugin::Plugin(LWPluginRef self, const char* name) : mSelf(self)
{
    // Sets a default first, so the name is valid without an argument. A longer name is cut to fit
    // and still terminated.
    std::snprintf(mName, sizeof mName, "%s", "Plugin");
    if (name)
        std::snprintf(mName, sizeof mName, "%s", name);
}

Plugin::~Plugin() { ReleaseSuites(); }

// Plug-in objects live in memory from the host's allocator. A null return makes the `new
// (std::nothrow)` expression yield null without running the constructor, which the entry point
// tests. `sBasic` must be set before that.
void* Plugin::operator new(size_t size, const std::nothrow_t&) noexcept
{
    void* block = nullptr;
    if (!sBasic || sBasic->AllocateBlock(size, &block) != kLWNoErr)
        return nullptr;
    return block;
}

void Plugin::operator delete(void* block) noexcept
{
    // Still works after the destructor has released the suites, because `sBasic` is not one of
    // them.
    if (block && sBasic)
        sBasic->FreeBlock(block);
}

LWErr Plugin::AcquireSuites()
{
    // Makes repeated calls harmless: one object holds at most one SuiteHolder and so adds at most
    // one to the shared count.
    if (mSuites)
        return kLWNoErr;
    void* block = nullptr;
    if (!sBasic || sBasic->AllocateBlock(sizeof(SuiteHolder), &block) != kLWNoErr || !block)
        return kLWOutOfMemory;
    // Kept even when its result is an error, so that ReleaseSuites can give back what was acquired
    // before the failure.
    mSuites = new (block) SuiteHolder();
    return mSuites->Result();
}

void Plugin::ReleaseSuites()
{
    if (!mSuites)
        return;
    // The holder was built in a host block with placement new, so its destructor is called by hand
    // and the block is freed separately.
    mSuites->~SuiteHolder();
    if (sBasic)
        sBasic->FreeBlock(mSuites);
    // Lets Unload and the destructor both call this; the second call finds nothing to do.
    mSuites = nullptr;
}

void Plugin::ReportFailure(LWErr code)
{
    if (IsSilentCode(code))
        return;
    int64_t now = NowSeconds();
    // Holds back the same code while the interval is running. With an interval of 5, a repeat
    // after 4 seconds is silent and one after 5 is shown. A suppressed repeat doesn't renew the
    // time, so a steady failure still shows up now and then, and a different code is shown at
    // once.
    if (mThrottle && code == mLastError && now - mLastErrorTime < mErrorInterval)
        return;
    mLastError = code;
    mLastErrorTime = now;
    ShowErrorAlert(mSelf, code);
}

// Calls nest: only the first take acquires access and only the matching last release returns it.
void Plugin::HoldAccess(bool take)
{
    if (take) {
        if (mLockCount++ == 0 && sAccess)
            sAccess->AcquireAccess(mSelf, &mAccess);
        return;
    }
    if (--mLockCount == 0) {
        if (sAccess && mAccess)
            sAccess->ReleaseAccess(mAccess);
        mAccess = nullptr;
    } else if (mLockCount < 0) {
        // A release without a take would leave the count at -1 and spoil the next take, so it goes
        // back to 0.
        mLockCount = 0;
    }
}

// The order matters: the name and the notifier need the suites, and the exported suites are filled
// only after they were prepared. On an error the function just returns, and the entry point
// deletes the object, which releases the suites.
LWErr Plugin::Start(LWMessageData*)
{
    SetCurrentPlugin(this);
    if (LWErr err = AcquireSuites())
        return err;
    if (LWErr err = sPlugins->SetPluginName(mSelf, mName))
        return err;
    if (mAppStartedNotifier) {
        char notifierName[300];
        std::snprintf(notifierName, sizeof notifierName, "%s App Started Notifier", mName);
        if (LWErr err = sNotifier->AddNotifier(mSelf, notifierName, kApplicationStartedNotifier, nullptr))
            return err;
    }
    LWErr err = PrepareExportedSuites();
    if (err == kLWNoErr)
        err = FillExportedSuites();
    return err;
}

LWErr Plugin::AfterApplicationStarted() { return kLWNoErr; }
LWErr Plugin::Stop(LWMessageData*) { return kLWNoErr; }

// Withdraws the exported suites before giving up the host suites. The object itself survives in
// the message's globals, ready for Reload.
LWErr Plugin::Unload(LWMessageData*)
{
    ClearExportedSuites();
    SetCurrentPlugin(nullptr);
    ReleaseSuites();
    return kLWNoErr;
}

// Takes the suites again and refills the exported ones. Name and notifier were registered by Start
// and aren't registered a second time.
LWErr Plugin::Reload(LWMessageData*)
{
    SetCurrentPlugin(this);
    if (LWErr err = AcquireSuites())
        return err;
    return FillExportedSuites();
}

// The entry point turns this answer into success, so a property message without a handler is not
// an error for the host.
LWErr Plugin::AcquireProperty() { return kLWUnhandledMsg; }
LWErr Plugin::ReleaseProperty() { return kLWUnhandledMsg; }

void Plugin::CopyName(char* buffer, size_t length) const
{
    if (buffer && length)
        std::snprintf(buffer, length, "%s", mName);
}

// Needs the suites: `sDialog` is used without a check, and the entry point passes messages on only
// while the plug-in holds them.
LWErr Plugin::ShowAbout(LWMessageData*)
{
    char16_t first[256];
    char16_t second[256];
    ReadString(mSelf, kAboutStringList, 1, first, 256);
    ReadString(mSelf, kAboutStringList, 2, second, 256);
    return sDialog->AboutBox(mSelf, first, second);
}

bool Plugin::Purge() { return false; }
// Steps that Start, Reload, Unload and HandleMessage call at fixed points. Here they do nothing
// and report success, so the sequence runs through without them.
void Plugin::SetCurrentPlugin(Plugin*) {}
LWErr Plugin::PrepareExportedSuites() { return kLWNoErr; }
LWErr Plugin::FillExportedSuites() { return kLWNoErr; }
LWErr Plugin::ClearExportedSuites() { return kLWNoErr; }
LWErr Plugin::AcquireOptionalSuites() { return kLWNoErr; }

// Writes one method for each entry of SHAPEMILLS_PAIR_HOOKS, which supplies both the hook's name
// and the value it returns by default. A hook listed there needs no further definition in this
// place.
#define SHAPEMILLS_DEFINE_HOOK(hook, answer)   \
    LWErr Plugin::hook(LWMessageData* message) \
    {                                          \
        (void)message;                         \
        return answer;                         \
    }
SHAPEMILLS_PAIR_HOOKS(SHAPEMILLS_DEFINE_HOOK)
#undef SHAPEMILLS_DEFINE_HOOK

LWErr Plugin::Reserved1() { return kLWNoErr; }
LWErr Plugin::Reserved2() { return kLWNoErr; }
LWErr Plugin::Reserved3() { return kLWNoErr; }
LWErr Plugin::Reserved4() { return kLWNoErr; }
LWErr Plugin::Reserved5() { return kLWNoErr; }
LWErr Plugin::Reserved6() { return kLWNoErr; }
void Plugin::Reserved7() {}

namespace {

using Hook = LWErr (Plugin::*)(LWMessageData*);
// One route from a message to a method: both strings must match for `hook` to be called.
struct Pair {
    const char* caller;
    const char* selector;
    Hook hook;
};

// The strings are compared exactly with what the host sends, so their spelling must stay as it is;
// a changed letter would make the message count as unhandled. Notifier messages are missing
// because HandleMessage deals with them before it searches here.
const Pair kPairs[] = {
    {"HB Access", "Unload", &Plugin::AccessUnload},
    {"HB Access", "Reload", &Plugin::AccessReload},
    {"HB Interface", "About", &Plugin::InterfaceAbout},
    {"HB Cache", "Plug-in Purge", &Plugin::CachePurge},
    {"HB Properties", "Acquire", &Plugin::PropertiesAcquire},
    {"HB Properties", "Release", &Plugin::PropertiesRelease},
    {"Action Manager", "Do Action", &Plugin::ActionDo},
    {"LW Menu", "LW Go", &Plugin::MenuGo},
    {"LW Menu", "LW Update", &Plugin::MenuUpdate},
    {"LW Filter", "LW Get Parameters", &Plugin::FilterGetParameters},
    {"LW Filter", "LW Go", &Plugin::FilterGo},
    {"LW Plugin Group", "LW Notify Edits", &Plugin::PluginGroupNotifyEdits},
    {"LW Plugin Group", "LW Update", &Plugin::PluginGroupUpdate},
    {"LW File Format", "LW Get Parameters", &Plugin::FileFormatGetParameters},
    {"LW File Format", "LW Go", &Plugin::FileFormatGo},
    {"LW File Format", "LW Check", &Plugin::FileFormatCheck},
    {"LW File Format", "LW Update LW140", &Plugin::FileFormatUpdate},
    {"LW File Format", "Do Action", &Plugin::FileFormatDoAction},
    {"LW Tool", "LW Edit Options", &Plugin::ToolEditOptions},
    {"LW Tool", "LW Track Cursor", &Plugin::ToolTrackCursor},
    {"LW Tool", "LW Mouse Down", &Plugin::ToolMouseDown},
    {"LW Tool", "LW Mouse Drag", &Plugin::ToolMouseDrag},
    {"LW Tool", "LW Mouse Up", &Plugin::ToolMouseUp},
    {"LW Tool", "LW Select", &Plugin::ToolSelect},
    {"LW Tool", "LW Deselect", &Plugin::ToolDeselect},
    {"LW Tool", "LW Reselect", &Plugin::ToolReselect},
    {"LW Tool", "LW Decrease Diameter", &Plugin::ToolDecreaseDiameter},
    {"LW Tool", "LW Increase Diameter", &Plugin::ToolIncreaseDiameter},
    {"LW Live Effect", "LW Live Effect Edit Parameters", &Plugin::LiveEffectEditParameters},
    {"LW Live Effect", "LW Live Effect Go Live", &Plugin::LiveEffectGoLive},
    {"LW Live Effect", "LW Live Effect Interpolate Parameters", &Plugin::LiveEffectInterpolateParameters},
    {"LW Live Effect", "LW Live Effect Get Conversion Parameters", &Plugin::LiveEffectGetConversionParameters},
    {"LW Live Effect", "LW Live Effect Input Type", &Plugin::LiveEffectInputType},
    {"LW Live Effect", "LW Live Effect Convert Color Space", &Plugin::LiveEffectConvertColorSpace},
    {"LW Live Effect", "LW Live Effect Scale Parameters", &Plugin::LiveEffectScaleParameters},
    {"LW Live Effect", "LW Live Effect Adjust Colors", &Plugin::LiveEffectAdjustColors},
    {"LW Live Effect", "LW Live Effect Handle Merge", &Plugin::LiveEffectHandleMerge},
    {"LW Live Effect", "LW Live Effect Is Compatible", &Plugin::LiveEffectIsCompatible},
    {"LW Timer", "LW Go", &Plugin::TimerGo},
    {"LW Clipboard", "LW Go", &Plugin::ClipboardGo},
    {"LW Clipboard", "LW Can Copy", &Plugin::ClipboardCanCopy},
    {"LW Clipboard", "LW Clone", &Plugin::ClipboardClone},
    {"LW Clipboard", "LW Dispose", &Plugin::ClipboardDispose},
    {"Workspace Manager", "Write Woskspace", &Plugin::WorkspaceWrite},
    {"Workspace Manager", "Restore Woskspace", &Plugin::WorkspaceRestore},
    {"Workspace Manager", "Default Woskspace", &Plugin::WorkspaceDefault},
    {"Palette organizer caller", "Create palette selector", &Plugin::PaletteCreateSelector},
    {"Control Palette", "LW Control Palette Create ControlGroup", &Plugin::ControlPaletteCreateGroup},
    {"Control Palette", "LW Control Palette Group Visibility", &Plugin::ControlPaletteGroupVisibility},
    {"Control Palette", "LW Control Palette SubGroup Visibility", &Plugin::ControlPaletteSubGroupVisibility},
    {"Control Palette", "LW Control Palette Do Action", &Plugin::ControlPaletteDoAction},
};

} // namespace

// Finds the method for a message and turns exceptions into error codes. Doing that here rather
// than in the entry point lets such errors still reach ReportFailure.
LWErr Plugin::HandleMessage(const char* caller, const char* selector, LWMessageData* message)
{
    try {
        if (LWErr err = AcquireOptionalSuites())
            return err;
        if (Equal(caller, "HB Interface") && Equal(selector, "Startup"))
            return kLWNoErr;
        if (Equal(caller, "LW Notifier")) {
            LWContextHandle context = nullptr;
            if (LWErr err = sContext->PushAppContext(mSelf, &context))
                return err;
            // Pops the context on each way out of this block, including the early return below and
            // an exception from Notify.
            struct Closer {
                LWContextHandle context;
                ~Closer() { sContext->PopAppContext(context); }
            } closer{context};
            auto* notice = reinterpret_cast<LWNotifierMessage*>(message);
            LWErr result = kLWUnhandledMsg;
            if (Equal(notice->type, kApplicationStartedNotifier)) {
                LWErr err = AfterApplicationStarted();
                // A plug-in that doesn't handle the start notice is no failure; the message then
                // still goes on to Notify.
                if (err != kLWNoErr && err != kLWUnhandledMsg)
                    return err;
            }
            if (Equal(selector, "LW Notify"))
                result = Notify(message);
            return result;
        }
        for (const Pair& pair : kPairs) {
            if (Equal(caller, pair.caller) && Equal(selector, pair.selector))
                return (this->*pair.hook)(message);
        }
        // Not an error for the host: the entry point answers it with kLWNoErr.
        return kLWUnhandledMsg;
    } catch (const lw::Error& error) {
        return error.code;
    } catch (const std::bad_alloc&) {
        return kLWOutOfMemory;
    } catch (const std::exception&) {
        return kLWCantHappen;
    }
}

} // namespace shapemills

using namespace shapemills;

// The host looks the entry up as "main"; the C++ name keeps the compiler's
// rules for a program's main out of it.
extern "C" __attribute__((visibility("default"))) LWErr ShapeMillsMain(const char* caller, const char* selector,
                                                                       void* messageData) __asm__("main");

// The one function the host calls. The plug-in object is created at startup, kept in
// `message->globals` between calls and deleted at shutdown. No exception may leave this function,
// hence the final catch.
LWErr ShapeMillsMain(const char* caller, const char* selector, void* messageData)
{
    auto* message = static_cast<LWMessageData*>(messageData);
    if (!message)
        return kLWNoErr;
    try {
        auto* plugin = static_cast<Plugin*>(message->globals);
        // Refreshed with each message and before anything else, since allocation, suites and
        // alerts depend on it.
        sBasic = message->basic;

        if (Equal(caller, "HB Interface") && Equal(selector, "Startup")) {
            // Nothing is stored in the globals yet if this fails, so later messages find no
            // plug-in and are ignored.
            Plugin* made = new (std::nothrow) ShapeMillsPlugin(message->self);
            if (!made) {
                ShowErrorAlert(message->self, kLWOutOfMemory);
                return kLWOutOfMemory;
            }
            message->globals = made;
            // Suites acquired by a failed start are given back before the alert.
            LWErr err = made->Start(message);
            if (err) {
                delete made;
                // Cleared after the delete, so the following messages don't reach a destroyed
                // object.
                message->globals = nullptr;
                ShowErrorAlert(message->self, err);
            }
            return err;
        }
        if (Equal(caller, "HB Interface") && Equal(selector, "Shutdown") && plugin) {
            // The object is deleted even if Stop fails. The code is kept and shown afterwards,
            // when ShowErrorAlert may have to borrow the dialog suite.
            LWErr err = plugin->Stop(message);
            delete plugin;
            message->globals = nullptr;
            if (err)
                ShowErrorAlert(message->self, err);
            return err;
        }
        if (!plugin)
            return kLWNoErr;

        // Reload is tested before HoldsSuites because after an unload the suites are gone and
        // Reload is what brings them back. Other messages in that state are answered with kLWNoErr
        // and have no effect.
        LWErr result;
        // The object's class needs no re-establishing here: the code does not
        // move while the module stays loaded.
        if (Equal(caller, "HB Access") && Equal(selector, "Reload"))
            result = plugin->Reload(message);
        else if (!plugin->HoldsSuites())
            return kLWNoErr;
        else
            result = plugin->HandleMessage(caller, selector, message);
        if (result == kLWUnhandledMsg)
            return kLWNoErr;
        // Goes through the throttle, unlike the alerts at startup and shutdown, because a message
        // that keeps failing could otherwise bring up one alert after another. The host gets the
        // code even when no alert appears.
        if (result)
            plugin->ReportFailure(result);
        return result;
    } catch (...) {
        return kLWCantHappen;
    }
}
