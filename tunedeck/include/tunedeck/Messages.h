// The messages of the settings model and its views, broadcast on the
// transcoder's own station. Each class's type ID is the hash of its type
// name; receivers dispatch on it. Later parts of the library add theirs
// here, each class once.
#pragma once

#include <cstdint>

#include "Kvx/ExporterParam.h"
#include "QDR/Message.h"
#include "qelmediatypes/MediaTypes.h"
#include "qelmediatypes/TickTime.h"
#include "tunedeck/Preset.h"
#include "writerhost/ExporterModule.h"

namespace QVT {

#define QVT_TUNEDECK_EMPTY_MESSAGE(Name)         \
    class Name : public QDR::MessageImpl<Name> { \
    public:                                      \
        Name() = default;                        \
    };

// A target was selected (also again after a removal).
QVT_TUNEDECK_EMPTY_MESSAGE(TargetSelectionChanged)
// The set of targets changed.
QVT_TUNEDECK_EMPTY_MESSAGE(TargetSettingsChanged)
// Every call of SetExportRangeOption with a valid index.
QVT_TUNEDECK_EMPTY_MESSAGE(ExportRangeOptionChanged)
// The size estimate may have changed.
QVT_TUNEDECK_EMPTY_MESSAGE(DiskSpaceRequirementChanged)
// A range was stored for a media entry.
QVT_TUNEDECK_EMPTY_MESSAGE(ExportWorkAreaChanged)
// Every SetOutputFileName.
QVT_TUNEDECK_EMPTY_MESSAGE(OutputFileNameChanged)
// The parameter views must rebuild from the encoder's parameters.
QVT_TUNEDECK_EMPTY_MESSAGE(RefreshPropertyVault)
// The rebuild request has been delivered.
QVT_TUNEDECK_EMPTY_MESSAGE(PropertyVaultRefreshed)
// An export setting changed.
QVT_TUNEDECK_EMPTY_MESSAGE(SettingsChanged)
// A target became the selected one, or a view asks all views to reload.
QVT_TUNEDECK_EMPTY_MESSAGE(UpdateAllSettings)
// A new last event is stored (read it with Transcoder::GetLastEvent).
QVT_TUNEDECK_EMPTY_MESSAGE(NewEventGenerated)
// The preset lists changed.
QVT_TUNEDECK_EMPTY_MESSAGE(PresetListChanged)
// A new format is current.
QVT_TUNEDECK_EMPTY_MESSAGE(FormatChanged)

#undef QVT_TUNEDECK_EMPTY_MESSAGE

// A medium was switched on (MediaAdded) or off or refused (MediaRemoved):
// kind 0 audio, 1 video.
class MediaAdded : public QDR::MessageImpl<MediaAdded> {
public:
    explicit MediaAdded(uint32_t kind) : mKind(kind) {}
    uint32_t GetMediaKind() const { return mKind; }

private:
    uint32_t mKind;
};

class MediaRemoved : public QDR::MessageImpl<MediaRemoved> {
public:
    explicit MediaRemoved(uint32_t kind) : mKind(kind) {}
    uint32_t GetMediaKind() const { return mKind; }

private:
    uint32_t mKind;
};

// The settings side of the dialog was collapsed (true) or restored (false).
class PreviewSizeChanged : public QDR::MessageImpl<PreviewSizeChanged> {
public:
    explicit PreviewSizeChanged(bool collapsed) : mCollapsed(collapsed) {}
    bool IsCollapsed() const { return mCollapsed; }

private:
    bool mCollapsed;
};

// The whole new set of visible dialog elements.
class DialogElementsVisibleStatusChanged : public QDR::MessageImpl<DialogElementsVisibleStatusChanged> {
public:
    explicit DialogElementsVisibleStatusChanged(uint64_t visible) : mVisible(visible) {}
    uint64_t GetVisibleElements() const { return mVisible; }

private:
    uint64_t mVisible;
};

// The current preset became the custom one: a copy of the custom entry.
class SelectNewPreset : public QDR::MessageImpl<SelectNewPreset> {
public:
    explicit SelectNewPreset(const Preset& preset) : mPreset(preset) {}
    const Preset& GetPreset() const { return mPreset; }

private:
    Preset mPreset;
};

// The preview's current time changed (the shown time: media time plus the
// dialog time offset).
class PreviewTimeChanged : public QDR::MessageImpl<PreviewTimeChanged> {
public:
    explicit PreviewTimeChanged(qelmediatypes::TickTime time) : mTime(time) {}
    qelmediatypes::TickTime GetTime() const { return mTime; }

private:
    qelmediatypes::TickTime mTime;
};

// The preview's time display changed.
class PreviewTimeDisplayChanged : public QDR::MessageImpl<PreviewTimeDisplayChanged> {
public:
    PreviewTimeDisplayChanged(qelmediatypes::TimeDisplay display, qelmediatypes::FrameRate rate)
        : mDisplay(display), mRate(rate)
    {
    }
    qelmediatypes::TimeDisplay GetTimeDisplay() const { return mDisplay; }
    qelmediatypes::FrameRate GetFrameRate() const { return mRate; }

private:
    qelmediatypes::TimeDisplay mDisplay;
    qelmediatypes::FrameRate mRate;
};

// The cue-point view chose a cue time.
class CuePointTimeChanged : public QDR::MessageImpl<CuePointTimeChanged> {
public:
    explicit CuePointTimeChanged(qelmediatypes::TickTime time) : mTime(time) {}
    qelmediatypes::TickTime GetTime() const { return mTime; }

private:
    qelmediatypes::TickTime mTime;
};

// The preview's views: the match-sequence switch changed, a format was
// chosen in the format pop-up (with its module), the video codec changed
// (payload 1), and the work area set with the in and out buttons.
class MatchSequenceStatusChanged : public QDR::MessageImpl<MatchSequenceStatusChanged> {
public:
    MatchSequenceStatusChanged() = default;
};

class SelectedNewFormat : public QDR::MessageImpl<SelectedNewFormat> {
public:
    explicit SelectedNewFormat(Zq::IExporterModuleRef module) : mModule(std::move(module)) {}
    const Zq::IExporterModuleRef& GetModule() const { return mModule; }

private:
    Zq::IExporterModuleRef mModule;
};

// ---- the export-settings view's messages ----
// The summary or the whole "Export Settings" box was opened or closed.
class SummaryDisclosureStateChanged : public QDR::MessageImpl<SummaryDisclosureStateChanged> {
public:
    SummaryDisclosureStateChanged() = default;
};

class ExportSettingsDisclosureStateChanged : public QDR::MessageImpl<ExportSettingsDisclosureStateChanged> {
public:
    ExportSettingsDisclosureStateChanged() = default;
};

// ---- the parameter views' messages ----
// The row of the parameter with this unique identifier must be refreshed.
class PropertyChanged : public QDR::MessageImpl<PropertyChanged> {
public:
    explicit PropertyChanged(uint32_t paramID) : mParamID(paramID) {}
    uint32_t GetParamID() const { return mParamID; }

private:
    uint32_t mParamID;
};

// A reported parameter change may have changed the preview.
class PreviewSettingsUpdated : public QDR::MessageImpl<PreviewSettingsUpdated> {
public:
    PreviewSettingsUpdated() = default;
};

// The codec changed (payload 1).
class CodecChanged : public QDR::MessageImpl<CodecChanged> {
public:
    explicit CodecChanged(uint32_t value) : mValue(value) {}
    uint32_t GetValue() const { return mValue; }

private:
    uint32_t mValue;
};

class PreviewWorkAreaChanged : public QDR::MessageImpl<PreviewWorkAreaChanged> {
public:
    PreviewWorkAreaChanged(qelmediatypes::TickTime in, qelmediatypes::TickTime out) : mIn(in), mOut(out) {}
    qelmediatypes::TickTime GetInPoint() const { return mIn; }
    qelmediatypes::TickTime GetOutPoint() const { return mOut; }

private:
    qelmediatypes::TickTime mIn, mOut;
};

// The user toggled a group row's check box.
class GroupPropertyCheckedStateChanged : public QDR::MessageImpl<GroupPropertyCheckedStateChanged> {
public:
    GroupPropertyCheckedStateChanged(QDR::InterfaceRef<Kvx::IExporterParam> param, bool checked)
        : mParam(std::move(param)), mChecked(checked)
    {
    }
    const QDR::InterfaceRef<Kvx::IExporterParam>& GetParam() const { return mParam; }
    bool IsChecked() const { return mChecked; }

private:
    QDR::InterfaceRef<Kvx::IExporterParam> mParam;
    bool mChecked;
};

// The user expanded or collapsed a group row.
class DisclosureStateChanged : public QDR::MessageImpl<DisclosureStateChanged> {
public:
    DisclosureStateChanged() = default;
};

// The standard filters' crop settings changed.
class StandardFilterSettingsChanged : public QDR::MessageImpl<StandardFilterSettingsChanged> {
public:
    StandardFilterSettingsChanged() = default;
};

} // namespace QVT

// ---- the preview pane's own steps, accepted on either preview station ----
namespace QVTUI {

// Zoom the shown preview one step: 0 in, 1 out.
class ZoomPreviewChange : public QDR::MessageImpl<ZoomPreviewChange> {
public:
    explicit ZoomPreviewChange(uint32_t direction) : mDirection(direction) {}
    uint32_t GetDirection() const { return mDirection; }

private:
    uint32_t mDirection;
};

// Move the current position: 0 a frame back, 1 a frame forward, 2 to the
// start, 3 to the end.
class TimelineCurPosChange : public QDR::MessageImpl<TimelineCurPosChange> {
public:
    explicit TimelineCurPosChange(uint32_t step) : mStep(step) {}
    uint32_t GetStep() const { return mStep; }

private:
    uint32_t mStep;
};

} // namespace QVTUI
