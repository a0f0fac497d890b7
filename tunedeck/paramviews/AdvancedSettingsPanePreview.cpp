// The preview pane's frames, crop and zoom: requests to the encoder's two
// previews, frames handed to the panes, the crop carried between the source
// pane, the output pane, the preset and the standard filters, and the zoom
// of the shown pane.
#include <cmath>

#include "QDR/Exceptions.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/Messages.h"
#include "tunedeck/UIPreferences.h"

namespace QVTUI {

using qelmediatypes::TickTime;

namespace {

// Valid levels run from 0 to 9. NextZoomLevel returns anything beyond unchanged.
constexpr uint32_t kZoomLevelCount = 10;
constexpr uint32_t kZoomFit = 0, kZoom100 = 5;

// Throws on a missing encoder, so callers can use the result unchecked. UI_Draw asks the
// transcoder directly instead, because drawing without an encoder is a normal case there.
TranscodeCore::IEncoderRef RequireEncoder(const boost::shared_ptr<QVT::Transcoder>& transcoder)
{
    TranscodeCore::IEncoderRef encoder = transcoder->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    return encoder;
}

} // namespace

// More than a plain question, since it throws without an exporter module and, for a video module,
// without an encoder. DoesVideo is asked first, so an exporter without video gets false and needs
// no encoder.
bool AdvancedSettingsPaneView::IsPreviewAvailable()
{
    Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
    if (!module)
        throw QDR::NullInterfaceException();
    if (!module->DoesVideo())
        return false;
    TranscodeCore::IEncoderRef encoder = RequireEncoder(mTranscoder);
    if (!encoder->GetExportVideo() || !encoder->GetOutputPreview())
        return false;
    return !(mTranscoder->GetDialogMode() & kDialogModeNoPreviews);
}

// The pane holds the lasting strong reference; the wrapper given to the encoder locks its weak one
// for the length of a call. Resetting the member, as the destructor does, therefore turns later
// deliveries into no-ops.
AdvancedSettingsPaneView::FrameCallback
AdvancedSettingsPaneView::Forwarder(const std::shared_ptr<FrameCallback>& callback)
{
    // Only a weak reference: a frame arriving after the pane is gone is dropped.
    std::weak_ptr<FrameCallback> weak = callback;
    return [weak](TickTime time, FK::VideoFrameRef frame) {
        if (std::shared_ptr<FrameCallback> alive = weak.lock())
            (*alive)(time, std::move(frame));
    };
}

// Fetches the frame at mCurrentTime, so callers set that member first. With false only the output
// frame is requested, which is what OnSettingsChanged uses after a crop change. Without an
// available preview it returns quietly.
void AdvancedSettingsPaneView::RequestPreviewFrames(bool bothPreviews)
{
    if (!IsPreviewAvailable())
        return;
    TranscodeCore::IEncoderRef encoder = RequireEncoder(mTranscoder);
    TranscodeCore::IEncoderPreviewRef source = encoder->GetSourcePreview();
    if (!source || !mPreviewTab)
        return;
    // A tab that has a size but is hidden was switched off while no preview was available.
    // SelectMedia shows it again, refreshes sizes and ranges, and ends with its own call to this
    // method.
    const qelui::ui::Rect tab = mPreviewTab->UI_GetLocalRectF(false);
    if (!mPreviewTab->UI_IsShown() && tab.width > 0 && tab.height > 0 && mTranscoder->GetCurrentMediaIndex() >= 0)
        SelectMedia(uint32_t(mTranscoder->GetCurrentMediaIndex()));
    // Copied only now, because SelectMedia may have clamped mCurrentTime. Both previews then get
    // the same time.
    const TickTime time = mCurrentTime;
    if (bothPreviews) {
        // Made once and kept. A new object for each request would expire the weak references of
        // requests still on their way, and their frames would be dropped.
        if (!mSourceFrameCallback)
            mSourceFrameCallback = std::make_shared<FrameCallback>(
                [this](TickTime t, const FK::VideoFrameRef& frame) { OnPreviewFrame(true, t, frame); });
        source->RequestFrame(time, Forwarder(mSourceFrameCallback));
        // Opens a request for this time; OnPreviewFrame closes it with the time that comes back
        // with the frame.
        if (QVTSourceWindow* pane = mPreviewTab->GetSourceWindow())
            pane->GetPreviewWindow()->BeginFrameRequest(time);
    }
    TranscodeCore::IEncoderPreviewRef output = encoder->GetOutputPreview();
    if (!output)
        throw QDR::NullInterfaceException();
    QVTOutputWindow* outputPane = mPreviewTab->GetOutputWindow();
    // SetFrameData later passes only row bytes, buffer size and pixel format, so the pane must
    // learn the frame's dimensions here, before the frame arrives.
    if (outputPane != nullptr) {
        const auto par = output->GetPixelAspectRatio();
        const BE::FrameRect bounds = output->GetFrameRect();
        outputPane->SetPixelAspectRatio(par.GetNumerator(), par.GetDenominator());
        outputPane->SetFrameSize(float(bounds.Width()), float(bounds.Height()));
    }
    if (!mOutputFrameCallback)
        mOutputFrameCallback = std::make_shared<FrameCallback>(
            [this](TickTime t, const FK::VideoFrameRef& frame) { OnPreviewFrame(false, t, frame); });
    output->RequestFrame(time, Forwarder(mOutputFrameCallback));
    if (outputPane != nullptr)
        outputPane->GetPreviewWindow()->BeginFrameRequest(time);
    UI_Invalidate();
}

// Both forwarded callbacks end here and isSource picks the pane. An empty frame, or one without a
// buffer, is dropped; a buffer without a frame layout throws.
void AdvancedSettingsPaneView::OnPreviewFrame(bool isSource, TickTime time, const FK::VideoFrameRef& frame)
{
    if (!frame || !mPreviewTab)
        return;
    QDR::InterfaceRef<Kvx::IFrameBuffer> buffer(frame);
    if (!buffer)
        return;
    const QDR::InterfaceRef<Kvx::IVideoFrame>& layout = frame;
    if (!layout)
        throw QDR::NullInterfaceException();
    if (isSource) {
        if (QVTSourceWindow* pane = mPreviewTab->GetSourceWindow()) {
            // The data goes in before the request is closed and the window invalidated, so the
            // repaint finds the new picture.
            pane->SetFrameData(buffer->GetData(), layout->GetRowBytes(), buffer->GetSize(), layout->GetPixelFormat());
            pane->GetPreviewWindow()->EndFrameRequest(time);
            pane->GetPreviewWindow()->UI_Invalidate();
        }
    } else if (QVTOutputWindow* pane = mPreviewTab->GetOutputWindow()) {
        pane->SetFrameData(buffer->GetData(), layout->GetRowBytes(), buffer->GetSize(), layout->GetPixelFormat());
        pane->GetPreviewWindow()->EndFrameRequest(time);
        pane->GetPreviewWindow()->UI_Invalidate();
    }
}

// Carries the crop from the source pane to the filters and the output pane;
// OnPropertyVaultRefreshed goes the opposite way, from preset to panes.
void AdvancedSettingsPaneView::OnSettingsChanged()
{
    TranscodeCore::IEncoderRef encoder = RequireEncoder(mTranscoder);
    TranscodeCore::IEncoderPreviewRef sourcePreview = encoder->GetSourcePreview();
    if (!sourcePreview || !encoder->GetOutputPreview() || !mPreviewTab)
        return;
    QDR::InterfaceRef<TranscodeCore::IStandardFilters> filters = encoder->GetStandardFilters();
    if (!filters)
        throw QDR::NullInterfaceException();
    QVTSourceWindow* source = mPreviewTab->GetSourceWindow();
    QVTOutputWindow* output = mPreviewTab->GetOutputWindow();
    if (source == nullptr || output == nullptr)
        throw QDR::NullInterfaceException();
    const bool crop = source->IsCropEnabled();
    filters->SetCropState(crop);
    output->SetCropEnabled(crop);
    // With the crop off, the filters keep their last rectangle and type, and only the state
    // changes.
    if (crop) {
        const BE::FrameRect bounds = sourcePreview->GetFrameRect();
        const CropRect rect = source->GetCropRect();
        // The rectangle is rounded outwards and turned into amounts cut from each edge. In a 1920
        // x 1080 frame, x 100.5 and width 800.2 give left 100, right edge 901, width 801, so 1920
        // - 801 - 100 = 1019 is cut on the right. With y 50 and height 600, 50 is cut at the top
        // and 430 at the bottom.
        const auto left = int32_t(std::floor(rect.x));
        const auto top = int32_t(std::floor(rect.y));
        const int32_t width = int32_t(std::ceil(rect.x + rect.width)) - left;
        const int32_t height = int32_t(std::ceil(rect.y + rect.height)) - top;
        filters->SetCropRect(TranscodeCore::FilterRect{left, top, (bounds.right - bounds.left) - width - left,
                                                       (bounds.bottom - bounds.top) - height - top});
        filters->SetCropType(output->GetCropType());
    }
    // A different message from the one handled here. HandleMessage has no branch for it, so the
    // pane does not trigger itself again.
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::StandardFilterSettingsChanged());
    RequestPreviewFrames(false);
}

// Loads crop, crop type and deinterlacing from the current preset into the panes, then fetches
// both frames. Without an available preview or exported video nothing is touched.
void AdvancedSettingsPaneView::OnPropertyVaultRefreshed()
{
    if (!IsPreviewAvailable() || !mTranscoder->GetExportVideo() || !mPreviewTab)
        return;
    TranscodeCore::IPresetRef preset = mTranscoder->GetCurrentPreset().GetPreset();
    if (!preset)
        throw QDR::NullInterfaceException();
    QVTSourceWindow* source = mPreviewTab->GetSourceWindow();
    QVTOutputWindow* output = mPreviewTab->GetOutputWindow();
    TranscodeCore::IEncoderPreviewRef sourcePreview = RequireEncoder(mTranscoder)->GetSourcePreview();
    if (source == nullptr || output == nullptr || !sourcePreview)
        throw QDR::NullInterfaceException();
    const bool crop = preset->GetCropState();
    source->SetCropEnabled(crop, false);
    output->SetCropEnabled(crop);
    const BE::FrameRect bounds = sourcePreview->GetFrameRect();
    const TranscodeCore::FilterRect amounts = preset->GetCropRect();
    // Turns edge amounts back into position and size. In a 1920 wide frame starting at 0, left 100
    // and right 1019 give a width of 1920 - 1019 - 100 = 801. The rectangle is loaded even when
    // the crop is off.
    source->SetCropRect(CropRect{float(amounts.left), float(amounts.top),
                                 float(bounds.right - amounts.right - amounts.left - bounds.left),
                                 float(bounds.bottom - amounts.bottom - amounts.top - bounds.top)});
    output->SetDeinterlace(preset->GetDeinterlaceState());
    output->SetCropType(preset->GetCropType());
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::StandardFilterSettingsChanged());
    RequestPreviewFrames(true);
}

// Fetches new frames only; crop and filters stay as they are.
void AdvancedSettingsPaneView::OnPreviewSettingsUpdated()
{
    if (IsPreviewAvailable() && mTranscoder->GetExportVideo())
        RequestPreviewFrames(true);
}

// The output pane follows the switch in either case. Only with notify set does the broadcast lead
// on to OnSettingsChanged, which updates the filters and requests the output frame.
void AdvancedSettingsPaneView::OnCropSwitched(bool enabled, bool notify)
{
    if (mPreviewTab)
        if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow())
            output->SetCropEnabled(enabled);
    if (notify)
        QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::SettingsChanged());
}

// Returning the same level means there is no step to make, which StepZoom relies on. Direction 0
// from 5 runs 4, 3, 2, 1 and stops; direction 1 stops at 9. Fit counts as 100 percent, so from 0
// the steps lead to 4 or 6, and stepping never arrives at fit.
uint32_t AdvancedSettingsPaneView::NextZoomLevel(uint32_t level, uint32_t direction)
{
    if (level >= kZoomLevelCount)
        return level;
    if (level == kZoomFit || level == kZoom100)
        return direction == 0 ? 4 : 6;
    if (direction == 0)
        return level == 1 ? level : level - 1;
    return level == 9 ? level : level + 1;
}

// Also false without a tab or source window, so callers then fall into their output branch.
bool AdvancedSettingsPaneView::SourceTabShown() const
{
    if (!mPreviewTab)
        return false;
    QVTSourceWindow* source = mPreviewTab->GetSourceWindow();
    return source != nullptr && mPreviewTab->GetSelectedIndex() == source->UI_GetIndex();
}

// Each pane has its own zoom and its own preference. What is stored is the level number, such as
// 5, not a percentage, and RestoreZoom reads it back as a level.
void AdvancedSettingsPaneView::SetZoomOfShownPane(uint32_t level)
{
    if (!mPreviewTab)
        return;
    QVT::UIPreferences preferences;
    if (SourceTabShown()) {
        if (QVTSourceWindow* source = mPreviewTab->GetSourceWindow())
            source->SetZoomLevel(level);
        preferences.SetSourceViewPercent(int32_t(level));
    } else {
        if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow())
            output->SetZoomLevel(level);
        preferences.SetOutputViewPercent(int32_t(level));
    }
}

// Starts from the level the bar shows, so the bar must match the shown pane; the tab handlers see
// to that. At either end it returns before anything is written.
void AdvancedSettingsPaneView::StepZoom(uint32_t direction)
{
    if (!mTimeCodeBar)
        return;
    const uint32_t level = mTimeCodeBar->GetZoomLevel();
    const uint32_t next = NextZoomLevel(level, direction);
    if (next == level)
        return;
    mTimeCodeBar->SetZoomLevel(next);
    SetZoomOfShownPane(next);
}

// The level comes from the bar itself, so it is not written back there.
void AdvancedSettingsPaneView::ApplyZoomLevel(uint32_t level) { SetZoomOfShownPane(level); }

// Any identifier other than the output tab's selects the source tab. The bar then takes over the
// zoom of the pane now shown, or level 0, which is fit, if that window is missing.
void AdvancedSettingsPaneView::OnTabChanged(int32_t identifier)
{
    if (!mPreviewTab)
        return;
    uint32_t level = 0;
    if (identifier == kPreviewTabOutput) {
        mPreviewTab->SelectTabById(kPreviewTabOutput);
        if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow())
            level = output->GetZoomLevel();
    } else {
        mPreviewTab->SelectTabById(kPreviewTabSource);
        if (QVTSourceWindow* source = mPreviewTab->GetSourceWindow())
            level = source->GetZoomLevel();
    }
    if (mTimeCodeBar)
        mTimeCodeBar->SetZoomLevel(level);
}

void AdvancedSettingsPaneView::ShowSourceTab()
{
    if (!mPreviewTab)
        return;
    mPreviewTab->SelectTabById(kPreviewTabSource);
    // Unlike OnTabChanged, a missing window leaves the bar's level as it was.
    if (QVTSourceWindow* source = mPreviewTab->GetSourceWindow(); source != nullptr && mTimeCodeBar)
        mTimeCodeBar->SetZoomLevel(source->GetZoomLevel());
}

void AdvancedSettingsPaneView::ShowOutputTab()
{
    if (!mPreviewTab)
        return;
    mPreviewTab->SelectTabById(kPreviewTabOutput);
    if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow(); output != nullptr && mTimeCodeBar)
        mTimeCodeBar->SetZoomLevel(output->GetZoomLevel());
}

// Needs the tab and the bar to exist. Both panes get their stored level, while the bar can show
// only that of the selected one.
void AdvancedSettingsPaneView::RestoreZoom()
{
    QVT::UIPreferences preferences;
    int32_t sourceLevel = 0, outputLevel = 0;
    preferences.GetSourceViewPercent(sourceLevel);
    preferences.GetOutputViewPercent(outputLevel);
    if (QVTSourceWindow* source = mPreviewTab->GetSourceWindow())
        source->SetZoomLevel(uint32_t(sourceLevel));
    if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow())
        output->SetZoomLevel(uint32_t(outputLevel));
    mTimeCodeBar->SetZoomLevel(uint32_t(SourceTabShown() ? sourceLevel : outputLevel));
}

// The function holds a plain pointer to the pane. The identifier comes by reference but is handed
// on by value, so the tab's variable is never changed.
PreviewTab::TabSelectedFunction AdvancedSettingsPaneView::TabFunction()
{
    return [this](int& identifier) { OnTabChanged(identifier); };
}

} // namespace QVTUI
