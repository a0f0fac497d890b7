// The plug-in frame: the object the host's messages reach through `main`,
// its dispatch of (caller, selector) pairs, suite acquisition and failure
// reports.
#pragma once

#include <new>

#include "Suites.h"

namespace lw {
// A host or plug-in failure carried out of a handler; its code is answered.
struct Error {
    LWErr code;
};
} // namespace lw

namespace shapemills {

// Pair hooks in the dispatch table's order: (hook, frame's answer).
// Laid out by hand: the formatter packs the pairs differently on each pass.
// clang-format off
#define SHAPEMILLS_PAIR_HOOKS(X)                                                                                     \
    X(AccessUnload, Unload(message)) X(AccessReload, Reload(message)) X(InterfaceAbout, ShowAbout(message))           \
    X(CachePurge, Purge() ? kLWPurgeFlush : kLWNoErr) X(PropertiesAcquire, kLWUnhandledMsg)                          \
    X(PropertiesRelease, kLWUnhandledMsg) X(Notify, kLWNoErr) X(ActionDo, kLWNoErr) X(MenuGo, kLWUnhandledMsg)     \
    X(MenuUpdate, kLWUnhandledMsg) X(FilterGetParameters, kLWUnhandledMsg) X(FilterGo, kLWUnhandledMsg)            \
    X(PluginGroupNotifyEdits, kLWUnhandledMsg) X(PluginGroupUpdate, kLWUnhandledMsg)                               \
    X(FileFormatGetParameters, kLWUnhandledMsg) X(FileFormatGo, kLWUnhandledMsg)                                   \
    X(FileFormatCheck, kLWUnhandledMsg) X(FileFormatUpdate, kLWUnhandledMsg) X(FileFormatDoAction, kLWUnhandledMsg) \
    X(ToolEditOptions, kLWUnhandledMsg) X(ToolTrackCursor, kLWUnhandledMsg) X(ToolMouseDown, kLWUnhandledMsg)       \
    X(ToolMouseDrag, kLWUnhandledMsg) X(ToolMouseUp, kLWUnhandledMsg) X(ToolSelect, kLWUnhandledMsg)               \
    X(ToolDeselect, kLWUnhandledMsg) X(ToolReselect, kLWNoErr) X(ToolDecreaseDiameter, kLWNoErr)                   \
    X(ToolIncreaseDiameter, kLWNoErr) X(LiveEffectEditParameters, kLWUnhandledMsg)                                 \
    X(LiveEffectGoLive, kLWUnhandledMsg) X(LiveEffectInterpolateParameters, kLWUnhandledMsg)                       \
    X(LiveEffectGetConversionParameters, kLWUnhandledMsg) X(LiveEffectInputType, kLWUnhandledMsg)                  \
    X(LiveEffectConvertColorSpace, kLWUnhandledMsg) X(LiveEffectScaleParameters, kLWUnhandledMsg)                  \
    X(LiveEffectAdjustColors, kLWUnhandledMsg) X(LiveEffectHandleMerge, kLWUnhandledMsg)                           \
    X(LiveEffectIsCompatible, kLWUnhandledMsg) X(TimerGo, kLWUnhandledMsg) X(ClipboardGo, kLWUnhandledMsg)         \
    X(ClipboardCanCopy, kLWUnhandledMsg) X(ClipboardClone, kLWUnhandledMsg) X(ClipboardDispose, kLWUnhandledMsg)   \
    X(WorkspaceWrite, kLWUnhandledMsg) X(WorkspaceRestore, kLWUnhandledMsg) X(WorkspaceDefault, kLWUnhandledMsg)   \
    X(PaletteCreateSelector, kLWUnhandledMsg) X(ControlPaletteCreateGroup, kLWUnhandledMsg)                        \
    X(ControlPaletteGroupVisibility, kLWUnhandledMsg) X(ControlPaletteSubGroupVisibility, kLWUnhandledMsg)         \
    X(ControlPaletteDoAction, kLWUnhandledMsg)
// clang-format on

class Plugin {
public:
    Plugin(LWPluginRef self, const char* name);
    virtual ~Plugin();

    virtual void ReportFailure(LWErr code);
    virtual void HoldAccess(bool take);
    virtual LWErr Start(LWMessageData* message);
    virtual LWErr AfterApplicationStarted();
    virtual LWErr Stop(LWMessageData* message);
    virtual LWErr Unload(LWMessageData* message);
    virtual LWErr Reload(LWMessageData* message);
    virtual LWErr AcquireProperty();
    virtual LWErr ReleaseProperty();
    virtual void CopyName(char* buffer, size_t length) const;
    virtual LWErr ShowAbout(LWMessageData* message);
    virtual bool Purge();
    virtual LWErr HandleMessage(const char* caller, const char* selector, LWMessageData* message);
    virtual void SetCurrentPlugin(Plugin* plugin);
    virtual LWErr PrepareExportedSuites();
    virtual LWErr FillExportedSuites();
    virtual LWErr ClearExportedSuites();
    virtual LWErr AcquireOptionalSuites();

#define SHAPEMILLS_DECLARE_HOOK(hook, answer) virtual LWErr hook(LWMessageData* message);
    SHAPEMILLS_PAIR_HOOKS(SHAPEMILLS_DECLARE_HOOK)
#undef SHAPEMILLS_DECLARE_HOOK

    // No message reaches these.
    virtual LWErr Reserved1();
    virtual LWErr Reserved2();
    virtual LWErr Reserved3();
    virtual LWErr Reserved4();
    virtual LWErr Reserved5();
    virtual LWErr Reserved6();
    virtual void Reserved7();

    LWPluginRef Self() const { return mSelf; }
    const char* Name() const { return mName; }
    bool HoldsSuites() const { return mSuites != nullptr; }

    // Objects of the frame live in blocks of the host's basic suite.
    static void* operator new(size_t size, const std::nothrow_t&) noexcept;
    static void operator delete(void* block) noexcept;

protected:
    // Makes the suite holder when there is none and acquires the suites.
    LWErr AcquireSuites();
    void ReleaseSuites();

private:
    LWPluginRef mSelf;
    char mName[256];
    SuiteHolder* mSuites = nullptr;
    int32_t mLockCount = 0;
    LWAccessRef mAccess = nullptr;
    LWErr mLastError = 0;
    int32_t mErrorInterval = 5;
    int32_t mAppStartedNotifier = 1;
    int32_t mThrottle = 1;
    int64_t mLastErrorTime = 0;
};

// The alert for a failure code (silent codes show nothing).
void ShowErrorAlert(LWPluginRef self, LWErr code);
bool IsSilentCode(LWErr code);
// A string of one of the plug-in's lists through the dialog suite; empty
// when the read fails.
void ReadString(LWPluginRef ref, int32_t list, int32_t index, char16_t* buffer, int32_t size);

} // namespace shapemills
