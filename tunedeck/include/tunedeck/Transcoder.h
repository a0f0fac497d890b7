// The settings model behind one export-settings dialog: the formats and the
// encoder of the current one, the preset lists and the current preset, the
// media entries with their export ranges, the targets, the output name and
// switches, and the XMP choices. It lives on the UI thread and tells its
// views by messages on its own station (tunedeck/Messages.h).
//
// Other parts of the library call some operations by other names; these are
// the same operations (no alias functions exist):
//
// | Name elsewhere                                         | Operation here                                  |
// |--------------------------------------------------------|-------------------------------------------------|
// | SetSource                                              | InitializeFormats                               |
// | SetStartTimeOffset / GetStartTimeOffset                | SetCurrentTime / GetCurrentTime                 |
// | SetEventReporting                                      | SetRecordExporterEvents                         |
// | ExportPreset                                           | ExportPresetToFile                              |
// | IsFilterGroup; IsPostProcessGroup, IsPostEncodeGroup   | HasFilterGroup; HasPostProcessingGroup          |
// | IsParamGroupExported, IsGroupExported                  | IsTabGroupActive                                |
// | Get/SetBaseFrameWidth/Height, GetFrameWidth/Height     | Get/SetLinkedFrameWidth/Height                  |
// | SetAuxValue / GetAuxValue                              | SetUserValue / GetUserValue                     |
// | SetIncludeXMP / GetIncludeXMP                          | SetOptionAvailable / IsOptionAvailable          |
// | SetSourceFileName                                      | SetSourceFilePath                               |
// | CancelChanges                                          | PushSettingsToHost                              |
// | SelectTarget (on the transcoder)                       | SetSelectedTarget                               |
// | SetSaveAsAccepted                                      | SetOutputNameChosen                             |
// | kNonePreset, kNoPreset                                 | Preset::NoneEntry()                             |
// | kEmptyCustomPreset, "the empty custom entry"           | Preset(-1, Preset::kKindCustom, {}), made where |
// |                                                        |   used (not Preset::CustomConstant())           |
// | Targets::SetTargetName, GetSystemTargetCount,          | Targets::RenameTarget, GetPredefinedTargetCount,|
// |   GetSystemTarget, GetTargetInfo (target reference)    |   GetPredefinedTarget, DescribeTarget           |
// | the targets' "has targets", "shows bit rate" flags     | Targets::HasMultiplexer, ShowsBitRates          |
// | the "options word", bit 0x10 turns the previews off    | GetDialogMode, bit 0x10 the compact dialog      |
// | ResultToErrorString "one fixed text"                   | ResultToErrorString, the engine's text per code |
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>
#include <boost/intrusive_ptr.hpp>

#include "Kvx/BinaryData.h"
#include "QDR/CriticalSection.h"
#include "QDR/Listener.h"
#include "QDR/Station.h"
#include "qelmediatypes/TickTime.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/PresetManager.h"
#include "tunedeck/MediaEntry.h"
#include "tunedeck/Preset.h"
#include "tunedeck/ResultCodes.h"
#include "tunedeck/Targets.h"
#include "tunedeck/TuneDeck.h"
#include "tunedeck/TuneDeckCallbacks.h"
#include "tunedeck/UIPreferences.h"
#include "writerhost/Exporter.h"
#include "zeph/undo/Undo.h"

namespace QVT {

// The decimal text of a value ("%i").
TUNEDECK_EXPORT zereviz::UTF16String IntToUTF16String(int32_t value);

// What a host object (an export session handed to InitializeWithHostObjects)
// answers besides its session face: its intermediary, and the hand-back of
// the host reference and the two switches when the dialog ends.
class IHostIntermediary : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x7C1E5A30, 0x52B4, 0x4D0E, {0x9A, 0x61, 0x3E, 0x0B, 0x8F, 0x22, 0xC4, 0x71}};
    // Fills the host reference; value is set to 0 before the call.
    virtual void FillHostReference(QDR::InterfaceRef<QDR::QDRUnknown>& reference, uint32_t& value) = 0; // 4
};

class IHostObjectLink : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID{0x7C1E5A31, 0x52B4, 0x4D0E, {0x9A, 0x61, 0x3E, 0x0B, 0x8F, 0x22, 0xC4, 0x71}};
    virtual QDR::InterfaceRef<IHostIntermediary> GetIntermediary() = 0;               // 4
    virtual void TakeHostReference(QDR::InterfaceRef<QDR::QDRUnknown> reference) = 0; // 5
    virtual void TakeExportSwitches(bool exportVideo, bool exportAudio) = 0;          // 6
};

class TUNEDECK_EXPORT Transcoder : public QDR::Listener {
public:
    // Asked by a save or an import; owned by the transcoder for that one
    // operation.
    class SavePresetCallbacks {
    public:
        // False when the user cancels.
        virtual bool AskPresetName(zereviz::UTF16String& name, bool& saveFilters, bool& saveOther) = 0;
        virtual bool ConfirmOverwrite(const zereviz::UTF16String& name) = 0;
        virtual ~SavePresetCallbacks() = default;
    };

    // The last exporter or post-encoder event.
    struct LastEvent {
        uint32_t kind = 0;
        zereviz::UTF16String title;
        zereviz::UTF16String description;
        bool flag = false;
    };

    // Dialog mode bits.
    static constexpr uint32_t kModeAllowCustomAtOK = 0x01;
    static constexpr uint32_t kModeCompact = 0x10;
    static constexpr uint32_t kModeNoCustomPreset = 0x20;

    // Both pointers are emptied: the transcoder owns what they held.
    // Raises QDR::NullInterfaceException when no encoder factory can be made.
    static boost::shared_ptr<Transcoder> Create(uint32_t dialogMode,
                                                std::unique_ptr<TranscodeCore::AbstractHostConfig>& hostConfig,
                                                std::unique_ptr<AbstractTuneDeckCallbacks>& callbacks);

    // ---- virtual slots, in order ----
    ~Transcoder() override; // 1
    // 2: QDR::Listener::DispatchMessage, inherited
    void HandleMessage(const QDR::Message& message) override; // 3
    virtual int32_t SetUserValue(uint32_t value);             // 4
    virtual int32_t GetUserValue(uint32_t* out);              // 5
    // Takes the bytes over; the argument is emptied.
    virtual int32_t SetSourceXMP(std::vector<uint8_t>& bytes); // 6
    virtual std::vector<uint8_t> GetSourceXMP();               // 7
    virtual int32_t SetMatchSequenceSettings(bool on);         // 8
    virtual bool GetMatchSequenceSettings();                   // 9

    // ---- accessors ----
    TranscodeCore::IEncoderRef GetEncoder() const { return mEncoder; }
    Zq::IExporterModuleRef GetExporterModule() const { return mExporterModule; }
    Zq::ExporterModuleList GetExporterModules() const { return mExporterModules; }
    boost::shared_ptr<Targets> GetTargets() const { return mTargets; }
    boost::shared_ptr<AbstractTuneDeckCallbacks> GetCallbacks() const { return mCallbacks; }
    QDR::StationID GetStationID() const { return mStationID; }
    boost::intrusive_ptr<zeph::undo::MultiUndoer> GetUndoer() const { return mUndoer; }
    UIPreferences& GetUIPreferences() { return mUIPreferences; }
    Preset GetCurrentPreset() const { return mCurrentPreset; }
    Preset GetInitialPreset() const { return mInitialPreset; }
    // The sequence preset of match-sequence settings.
    Preset GetSequencePreset() const { return mInitialPreset; }
    Preset GetCustomPreset() const { return mCustomPreset; }
    zereviz::UTF16String GetBasePresetName() const { return mBasePreset.GetName(); }
    std::vector<Preset> GetUserPresets() const { return mUserPresets; }
    std::vector<Preset> GetSystemPresets() const { return mSystemPresets; }
    // Raises QDR::NullInterfaceException without an encoder.
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetExportParams();
    QDR::InterfaceRef<Zq::IExporter> GetHostObject() const { return mHostObject; }
    uint64_t GetVisibleElements() const { return mVisibleElements; }
    uint64_t GetEnabledElements() const { return mEnabledElements; }
    bool GetSaveFilters() const { return mSaveFilters; }
    bool GetSaveOther() const { return mSaveOther; }

    // ---- dialog state ----
    void SetDialogElementsEnabled(uint64_t mask, bool on);
    uint32_t GetDialogMode() const { return mDialogMode; }
    void SetDialogMode(uint32_t mode) { mDialogMode = mode; }
    zereviz::UTF16String GetDialogTitle() const { return mDialogTitle; }
    void SetDialogTitle(const zereviz::UTF16String& title) { mDialogTitle = title; }
    uint32_t GetSourceType() const { return mSourceType; }
    void SetSourceType(uint32_t type) { mSourceType = type; }
    uint32_t GetExitState() const { return mExitState; }
    void SetExitState(uint32_t state) { mExitState = state; }
    bool GetOutputNameChosen() const { return mOutputNameChosen; }
    void SetOutputNameChosen(bool chosen) { mOutputNameChosen = chosen; }
    bool GetFrameSizeSync() const { return mFrameSizeSync; }
    void SetFrameSizeSync(bool sync) { mFrameSizeSync = sync; }
    uint32_t GetPreviewMediaIndex() const { return mPreviewMediaIndex; }
    void SetPreviewMediaIndex(uint32_t index) { mPreviewMediaIndex = index; }

    // ---- preset entries ----
    int32_t SetInitialPreset(TranscodeCore::IPresetRef preset);
    int32_t RefreshCustomPresetEntry();
    // Exact, case-sensitive, in the system or the user list.
    bool PresetNameExists(const char16_t* inPresetName, bool system);
    int32_t ExportPresetToFile(const zereviz::UTF16String& path, const zereviz::UTF16String& userComments);

    // ---- messages ----
    LastEvent GetLastEvent();
    void SetRecordExporterEvents(bool on);
    void OnPostEncoderEvent(uint32_t kind, const zereviz::UTF16String& title, const zereviz::UTF16String& description,
                            bool flag);
    void RefreshAfterTargetChange();
    void RefreshPropertyViews();

    // ---- formats ----
    void InitializeFormats(Zq::IExporterModuleRef module);
    int32_t SelectExporter(Zq::IExporterModuleRef& module);
    void SetCurrentMedia(uint32_t index);
    int32_t AddMedia(QDR::InterfaceRef<QDR::QDRUnknown> item, BE::ISequenceRef sequence,
                     qelmediatypes::TimeDisplay timeDisplay);
    void RefreshOutputFileExtension();

    // ---- presets ----
    int32_t SelectPreset(uint32_t kind, const TranscodeCore::IPresetRef& preset);
    int32_t ApplyPreset(const Preset& entry, bool refreshDependents, bool force);
    void SwitchToCustomPreset();
    void SetPresetUserComments(const zereviz::UTF16String& comments);
    Preset FindPreset(uint32_t kind, const zereviz::UTF16String& name);
    int32_t RefreshPresetLists(bool broadcast);
    int32_t RefreshUserPresetList();
    int32_t RefreshSystemPresetList();
    void DeleteUserPresetAt(uint32_t index);
    int32_t DeletePreset(const Preset& entry);
    int32_t SavePreset(const TranscodeCore::IPresetRef& preset, std::unique_ptr<SavePresetCallbacks> callbacks,
                       const zereviz::UTF16String& defaultName);
    int32_t SaveCurrentAsNewPreset(std::unique_ptr<SavePresetCallbacks> callbacks);
    int32_t ImportPreset(const zereviz::UTF16String& path, std::unique_ptr<SavePresetCallbacks> callbacks);
    uint32_t ValidateForOK(uint32_t value);
    bool GetSaveFiltersDefault();

    // ---- parameter groups ----
    TargetRef GetSelectedTargetParams();
    bool HasPostProcessingGroup(const zereviz::UTF16String& identifier);
    bool HasFilterGroup(const zereviz::UTF16String& identifier);
    TargetRef GetParamGroup(uint32_t number);
    TargetRef FindParamGroup(const zereviz::UTF16String& identifier);
    void SetSelectedTarget(uint32_t index);
    uint32_t GetSelectedTarget() const { return mSelectedTarget; }

    // ---- media entries and ranges ----
    // A default entry while none is current.
    MediaEntry GetCurrentMedia() const;
    int32_t GetCurrentMediaIndex() const { return mCurrentMediaIndex; }
    std::vector<MediaEntry> GetMediaEntries() const { return mMediaEntries; }
    uint32_t GetExportRangeOption(uint32_t index, uint32_t& option);
    uint32_t SetExportRangeOption(uint32_t index, uint32_t option);
    uint32_t GetExportRange(uint32_t index, uint32_t& option, qelmediatypes::TickTime& in,
                            qelmediatypes::TickTime& out);
    uint32_t SetExportRange(uint32_t index, uint32_t option, qelmediatypes::TickTime in, qelmediatypes::TickTime out);
    uint32_t GetCustomRange(uint32_t index, qelmediatypes::TickTime& in, qelmediatypes::TickTime& out);
    uint32_t SetMediaCurrentTime(uint32_t index, qelmediatypes::TickTime time);
    uint32_t GetMediaCurrentTime(uint32_t index, qelmediatypes::TickTime& time);
    // The dialog time offset: a shown time is a source time plus this.
    void SetCurrentTime(qelmediatypes::TickTime time) { mCurrentTime = time; }
    qelmediatypes::TickTime GetCurrentTime() const { return mCurrentTime; }
    void InitializeWithHostObjects(const QDR::InterfaceRef<Zq::IExporter>& hostObject,
                                   const Zq::IExporterModuleRef& module, bool exportVideo, bool exportAudio);
    void PushSettingsToHost();
    int32_t PushExtraSettingsToEncoder();

    // ---- output name, switches and XMP ----
    void SetOutputFileName(const zereviz::UTF16String& path, bool makeUnique);
    zereviz::UTF16String GetOutputFileName() const { return mOutputFileName; }
    uint32_t SetExportVideo(bool on);
    uint32_t SetExportAudio(bool on);
    bool GetExportVideo() const { return mExportVideo; }
    bool GetExportAudio() const { return mExportAudio; }
    int32_t SetDoEmulation(bool on);
    bool GetDoEmulation() const { return mDoEmulation; }
    void SetUsePreviews(bool on) { mUsePreviews = on; }
    bool GetUsePreviews() const { return mUsePreviews; }
    void SetMaxRenderQuality(bool on) { mMaxRenderQuality = on; }
    bool GetMaxRenderQuality() const { return mMaxRenderQuality; }
    void SetFrameBlending(bool on) { mFrameBlending = on; }
    bool GetFrameBlending() const { return mFrameBlending; }
    void SetOptionAvailable(bool on) { mOptionAvailable = on; }
    // Always true: the dialog's own export always carries the source's XMP.
    bool IsOptionAvailable() const { return true; }
    void SetWidthHeightConstraint(bool on);
    bool GetWidthHeightConstraint() const { return mWidthHeightConstraint; }
    void SetLinkedFrameWidth(uint32_t width) { mFrameWidth = width; }
    void SetLinkedFrameHeight(uint32_t height) { mFrameHeight = height; }
    uint32_t GetLinkedFrameWidth() const { return mFrameWidth; }
    uint32_t GetLinkedFrameHeight() const { return mFrameHeight; }
    void SetPresetSaveOptions(bool saveFilters, bool saveOther);
    int32_t SetXMPData(const uint8_t* bytes, uint32_t size);
    const uint8_t* GetXMPData() const { return mXMPData.get(); }
    uint32_t GetXMPDataSize() const { return mXMPDataSize; }
    void SetXMPExportOptions(uint32_t options) { mXMPExportOptions = options; }
    uint32_t GetXMPExportOptions() const { return mXMPExportOptions; }
    void SetXMPTemplateName(const zereviz::UTF16String& name) { mXMPTemplateName = name; }
    zereviz::UTF16String GetXMPTemplateName() const { return mXMPTemplateName; }
    void SetXMPThinningTemplateName(const zereviz::UTF16String& name) { mXMPThinningTemplateName = name; }
    zereviz::UTF16String GetXMPThinningTemplateName() const { return mXMPThinningTemplateName; }
    void SetDialogElementsVisible(uint64_t mask, bool on);
    void SetSourceFilePath(const zereviz::UTF16String& path) { mSourceFilePath = path; }
    zereviz::UTF16String GetSourceFilePath() const { return mSourceFilePath; }
    zereviz::UTF16String ResultToErrorString(uint32_t result);
    zereviz::UTF16String GetMessageText(const char* key);
    bool IsTabGroupActive(const zereviz::UTF16String& identifier) const;

private:
    Transcoder(uint32_t dialogMode, std::unique_ptr<TranscodeCore::AbstractHostConfig>& hostConfig,
               std::unique_ptr<AbstractTuneDeckCallbacks>& callbacks);

    void OnSDKEventBufferChanged();
    void Broadcast(const QDR::Message& message);
    TranscodeCore::IEncoder& Encoder();
    TranscodeCore::IPresetManager& PresetManager();
    TranscodeCore::IEncoderFactory& EncoderFactory();
    const MediaEntry& CurrentMedia() const;
    // Export switches and device preview taken from the encoder.
    void TakeEncoderStates();
    void SaveWorkingPresetAsPlaceholder(const Preset& entry);
    bool IsUIThread() const;

    TranscodeCore::IPresetManagerRef mPresetManager;
    Preset mInitialPreset;
    TranscodeCore::PresetList mFetchedPresets;
    TranscodeCore::IEncoderFactoryRef mEncoderFactory;
    TranscodeCore::IEncoderRef mEncoder;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> mPostProcParams;
    QDR::InterfaceRef<Kvx::IExporterParamContainer> mFilterParams;
    Zq::ExporterModuleList mExporterModules;
    std::unique_ptr<TranscodeCore::AbstractHostConfig> mHostConfig;
    boost::intrusive_ptr<zeph::undo::MultiUndoer> mUndoer;
    uint32_t mSelectedTarget = 0;
    QDR::StationID mStationID;
    uint32_t mDialogMode = 0;
    zereviz::UTF16String mDialogTitle;
    uint64_t mVisibleElements = 0xFFFFFF7FFFFFFFFFull;
    uint64_t mEnabledElements = 0xFFFFFFFFFFFFFFFFull;
    std::vector<MediaEntry> mMediaEntries;
    uint32_t mUserValue = 0;
    int32_t mCurrentMediaIndex = -1;
    Preset mCurrentPreset;
    TranscodeCore::IPresetRef mWorkingPreset;
    Zq::IExporterModuleRef mExporterModule;
    QDR::InterfaceRef<Zq::IExporter> mHostObject;
    Preset mCustomPreset;
    Preset mBasePreset;
    std::vector<Preset> mUserPresets;
    std::vector<Preset> mSystemPresets;
    UIPreferences mUIPreferences;
    boost::shared_ptr<Targets> mTargets;
    boost::shared_ptr<AbstractTuneDeckCallbacks> mCallbacks;
    std::unique_ptr<uint8_t[]> mXMPData;
    uint32_t mXMPDataSize = 0;
    std::vector<uint8_t> mSourceXMP;
    bool mWidthHeightConstraint = true;
    bool mExportAudio = false;
    bool mExportVideo = false;
    bool mDoEmulation = false;
    zereviz::UTF16String mOutputFileName;
    zereviz::UTF16String mSourceFilePath;
    LastEvent mLastEvent;
    // Read on the thread that reports exporter events.
    std::atomic<bool> mRecordExporterEvents{true};
    QDR::CriticalSection mEventLock;
    bool mUsePreviews = false;
    bool mMaxRenderQuality = false;
    bool mFrameBlending = false;
    bool mOptionAvailable = false;
    uint32_t mXMPExportOptions = 0;
    zereviz::UTF16String mXMPTemplateName;
    zereviz::UTF16String mXMPThinningTemplateName;
    bool mSaveFilters = true;
    bool mSaveOther = true;
    bool mRestoreLastPreset = true;
    bool mMatchSequence = false;
    qelmediatypes::TickTime mCurrentTime;
    uint32_t mFrameWidth = 720;
    uint32_t mFrameHeight = 480;
    uint32_t mSourceType = 0;
    qelmediatypes::TickTime mInPoint;
    qelmediatypes::TickTime mOutPoint;
    QDR::InterfaceRef<QDR::QDRUnknown> mHostReference;
    uint32_t mExtraSettings = 0;
    uint32_t mExitState = 1;
    bool mOutputNameChosen = false;
    bool mFrameSizeSync = true;
    uint32_t mPreviewMediaIndex = 0;
    // The thread the model was made on: its UI thread.
    uint32_t mUIThread = 0;
    // Set once the transcoder joined its stations (construction finished).
    bool mListening = false;
};

} // namespace QVT
