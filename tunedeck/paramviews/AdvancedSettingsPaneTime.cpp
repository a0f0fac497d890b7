// The preview pane's export range and current position: the range row,
// the in and out keys, stepping, and the time views kept in step.
#include <algorithm>

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/Messages.h"
#include "tunedeck/ScopedCursor.h"
#include "tunedeck/UIPreferences.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using zereviz::config::Localize;

namespace {

constexpr uint32_t kWindowStateEnabled = QVT::kWindowStateShown;
// Disabled is combined with shown, so a range popup that may not be used stays visible.
constexpr uint32_t kWindowStateDisabled = QVT::kWindowStateShown | QVT::kWindowStateDisabled;
constexpr int32_t kCursorWait = 2, kCursorArrow = 0;

// Source kinds of the transcoder.
constexpr uint32_t kSourceSequence = 1, kSourceComposition = 3;

// Has internal linkage, so it can stand beside the function of the same name for the preview code.
TranscodeCore::IEncoderRef RequireEncoder(const boost::shared_ptr<QVT::Transcoder>& transcoder)
{
    TranscodeCore::IEncoderRef encoder = transcoder->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    return encoder;
}

} // namespace

// BuildChildren calls this only when the range element is visible; otherwise label and popup stay
// null, which is why the methods using them test for it.
void AdvancedSettingsPaneView::BuildRangeRow()
{
    mRangeLabel = qelui::ui::NodeRef<qelui::controls::UI_StaticText>(
        new qelui::controls::UI_StaticText({}, Localize("$$$/QVTTuneDeck/Range=Source Range:")));
    mRangeLabel->SetAlignment(qelui::controls::kAlignRight);
    // Has to match kTextSize, with which Layout measures this text.
    mRangeLabel->UI_SetFontSize(11.0f);
    mRangeLabel->UI_Show(true);
    ChildPushBack(qelui::ui::UI_NodeRef(mRangeLabel.get()));

    QVT::QVTPopUpWindow* popup = nullptr;
    QVT::CreatePopUpWindow(&popup, kRangePopUpID, this);
    if (popup == nullptr)
        throw std::bad_alloc();
    // The pane keeps this raw pointer until its destructor releases it.
    mRangePopup = popup;
    const zereviz::UTF16String tip = Localize("$$$/QVTTuneDeck/RangeToolTip=Specify the range to export");
    mRangePopup->SetToolTip(tip.c_str());
    mRangePopup->SetSelectionChangedCallback(
        [](QVT::QVTWindow*, void* context) { static_cast<AdvancedSettingsPaneView*>(context)->OnRangeChanged(); },
        this);
    // Visible and enabled are separate element masks: the row can be on show and still not be
    // usable.
    mRangePopup->SetState((mTranscoder->GetEnabledElements() & kElementExportRange) ? kWindowStateEnabled
                                                                                    : kWindowStateDisabled);

    struct Entry {
        const char* key;
        uint32_t id;
    };
    const Entry custom{"$$$/QVTTuneDeck/ExportSequenceCustom=Custom", QVT::kExportRangeCustom};
    const Entry workArea{"$$$/QVTTuneDeck/ExportWorkArea=Work Area", QVT::kExportRangeWorkArea};
    std::vector<Entry> entries;
    // Sequences and compositions offer a work area between the whole source and the custom range.
    // Every other source kind gets two entries, without the work area.
    switch (mTranscoder->GetSourceType()) {
    case kSourceSequence:
        entries = {{"$$$/QVTTuneDeck/ExportEntireSequence=Entire Sequence", QVT::kExportRangeEntire}, workArea, custom};
        break;
    case kSourceComposition:
        entries = {
            {"$$$/QVTTuneDeck/ExportEntireComposition=Entire Composition", QVT::kExportRangeEntire}, workArea, custom};
        break;
    default: entries = {{"$$$/QVTTuneDeck/ExportEntireClip=Entire Clip", QVT::kExportRangeEntire}, custom}; break;
    }
    // The item ID is the export range option itself, which lets OnRangeChanged store the selected
    // ID without a lookup.
    for (const Entry& entry : entries)
        mRangePopup->AddItem(Localize(entry.key).c_str(), entry.id, false);

    // The whole source is selected first as the fallback for the stored option tried below.
    mRangePopup->SelectItemByID(QVT::kExportRangeEntire);
    uint32_t option = 0;
    if (mTranscoder->GetCurrentMediaIndex() >= 0)
        (void)mTranscoder->GetExportRangeOption(uint32_t(mTranscoder->GetCurrentMediaIndex()), option);
    // An option without an entry leaves the selection on the whole source.
    (void)mRangePopup->SelectItemByID(option);
}

// Runs when the user picks an entry. Without a selected item or a current media entry there is
// nothing to store.
void AdvancedSettingsPaneView::OnRangeChanged()
{
    if (!(mTranscoder->GetVisibleElements() & kElementExportRange) || mRangePopup == nullptr)
        return;
    const QVT::PopUpItem* item = mRangePopup->GetSelectedItem();
    if (item == nullptr || mTranscoder->GetCurrentMediaIndex() < 0)
        return;
    const auto index = uint32_t(mTranscoder->GetCurrentMediaIndex());
    mTranscoder->SetExportRangeOption(index, uint32_t(item->id));
    uint32_t option = 0;
    TickTime in, out;
    // The range is read back after the option is set, because in and out depend on it; the
    // duration shown is their difference.
    mTranscoder->GetExportRange(index, option, in, out);
    mTimeCodeBar->SetDurationText(out - in);
}

// The reverse of OnRangeChanged: the popup follows the option held by the transcoder. The disk
// space message goes out even when there is no current entry to select for.
void AdvancedSettingsPaneView::OnExportWorkAreaChanged()
{
    if (!(mTranscoder->GetVisibleElements() & kElementExportRange))
        return;
    if (mRangePopup != nullptr && mTranscoder->GetCurrentMediaIndex() >= 0) {
        uint32_t option = 0;
        (void)mTranscoder->GetExportRangeOption(uint32_t(mTranscoder->GetCurrentMediaIndex()), option);
        (void)mRangePopup->SelectItemByID(option);
    }
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::DiskSpaceRequirementChanged());
}

// Frame conversions use the rate the bar itself holds, so SetTimeDisplay must have run for the
// current entry first.
qelmediatypes::FrameRate AdvancedSettingsPaneView::TimecodeRate() const
{
    return mTimeCodeBar->GetTimecode().GetFrameRate();
}

// The bar's timecode includes the start offset, while mCurrentTime and the timeline count from
// zero. With an offset of 10 s, a bar at 12 s means position 2 s.
TickTime AdvancedSettingsPaneView::BarTime() const
{
    return mTimeCodeBar->GetTimecode().GetTime() - mTranscoder->GetCurrentTime();
}

// Expects a time counted from zero, without the start offset. At 25 frames per second, 2 s becomes
// frame 50.
void AdvancedSettingsPaneView::ShowFrameInBar(TickTime time)
{
    mTimeCodeBar->SetCurrentFrame(time.ToFrame64(TimecodeRate()));
}

// Stores under mMediaIndex, the entry SelectMedia last accepted, so that BuildChildren can return
// to this position.
void AdvancedSettingsPaneView::StoreCurrentTime() { (void)mTranscoder->SetMediaCurrentTime(mMediaIndex, mCurrentTime); }

void AdvancedSettingsPaneView::SetTimelineWorkAreaFromModel()
{
    if (mTranscoder->GetCurrentMediaIndex() < 0)
        return;
    uint32_t option = 0;
    TickTime in, out;
    mTranscoder->GetExportRange(uint32_t(mTranscoder->GetCurrentMediaIndex()), option, in, out);
    mTimeline->SetWorkArea(in, out);
}

// The later answer wins: the video rate, the audio rate if the video rate is zero, and over both
// the source preview's rate when a preview is available. The result is then fitted to the entry's
// time display.
qelmediatypes::FrameRate AdvancedSettingsPaneView::EntryFrameRate(const QVT::MediaEntry& entry)
{
    qelmediatypes::FrameRate rate = qelmediatypes::kFrameRate_Zero;
    if (entry.mSource) {
        rate = entry.mSource->GetVideoFrameRate();
        if (rate == qelmediatypes::kFrameRate_Zero)
            rate = entry.mSource->GetAudioFrameRate();
    }
    if (IsPreviewAvailable())
        if (TranscodeCore::IEncoderPreviewRef source = RequireEncoder(mTranscoder)->GetSourcePreview())
            rate = source->GetFrameRate();
    return qelmediatypes::GetFrameRateForTimeDisplay(entry.mTimeDisplay, rate);
}

// Moves one end of the range to the bar's position and stores it as a custom range. The comparison
// is strict, so an empty or reversed range is refused: with 2 s to 5 s, the in point can go to 4 s
// but not to 5 s.
void AdvancedSettingsPaneView::MoveWorkAreaPoint(bool inPoint)
{
    const TickTime t = BarTime();
    TickTime in, out;
    mTimeline->GetWorkArea(in, out);
    if (inPoint ? !(t < out) : !(t > in))
        return;
    if (inPoint)
        in = t;
    else
        out = t;
    mTimeline->SetCurrentTime(t);
    mTimeline->SetWorkArea(in, out);
    if (mTranscoder->GetCurrentMediaIndex() >= 0)
        mTranscoder->SetExportRange(uint32_t(mTranscoder->GetCurrentMediaIndex()), QVT::kExportRangeCustom, in, out);
    mTimeCodeBar->SetDurationText(out - in);
}

// Reads the range from the timeline, not from the transcoder. The new time must be in mCurrentTime
// before the frames are requested, because the request reads it there.
void AdvancedSettingsPaneView::GoToWorkAreaPoint(bool inPoint)
{
    TickTime in, out;
    mTimeline->GetWorkArea(in, out);
    const TickTime p = inPoint ? in : out;
    ShowFrameInBar(p);
    mTimeline->SetCurrentTime(p);
    mCurrentTime = p;
    RequestPreviewFrames(true);
}

// Serves both the arrow, Home and End keys and the TimelineCurPosChange message. It needs a source
// preview to act and throws if the current entry has no source.
void AdvancedSettingsPaneView::StepCurrentTime(uint32_t code)
{
    TranscodeCore::IEncoderPreviewRef source = RequireEncoder(mTranscoder)->GetSourcePreview();
    if (!source)
        return;
    const qelmediatypes::FrameRate rate = TimecodeRate();
    // The preview answers no duration of its own: it shows the entry's source.
    const std::vector<QVT::MediaEntry> entries = mTranscoder->GetMediaEntries();
    if (mMediaIndex >= entries.size() || !entries[mMediaIndex].mSource)
        throw QDR::NullInterfaceException();
    // Aligned to the frame rate so that End and the upper limit fall on a frame.
    const TickTime end = entries[mMediaIndex].mSource->GetEndTime().AlignToFrame(rate);
    const TickTime start = qelmediatypes::kTime_Zero;
    TickTime t = BarTime();
    switch (code) {
    case 0: t.AddFrames(-1, rate); break;
    case 1: t.AddFrames(1, rate); break;
    case 2: t = start; break;
    case 3: t = end; break;
    // An unknown code leaves before any state or view has changed.
    default: return;
    }
    // One frame back from zero is negative and comes back as zero; one frame past the end comes
    // back as the end.
    t = std::max(std::min(t, end), start);
    mCurrentTime = t;
    mTimeline->SetCurrentTime(t);
    ShowFrameInBar(mCurrentTime);
    StoreCurrentTime();
    RequestPreviewFrames(true);
    // Listeners get the time with the start offset added: position 2 s with an offset of 10 s is
    // sent as 12 s.
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(),
                                        QVT::PreviewTimeChanged(t + mTranscoder->GetCurrentTime()));
    UI_Invalidate();
    UI_UpdateNow();
}

// Equal times return at once, which ends the round trip if a view reports a position it was just
// given. The work area and duration are read again from the transcoder, and then the bar follows.
void AdvancedSettingsPaneView::OnTimelineTimeChanged(TickTime time)
{
    if (time == mCurrentTime)
        return;
    mCurrentTime = time;
    StoreCurrentTime();
    if (mTranscoder->GetCurrentMediaIndex() >= 0) {
        uint32_t option = 0;
        TickTime in, out;
        mTranscoder->GetExportRange(uint32_t(mTranscoder->GetCurrentMediaIndex()), option, in, out);
        mTimeline->SetWorkArea(in, out);
        mTimeCodeBar->SetDurationText(out - in);
    }
    RequestPreviewFrames(true);
    ShowFrameInBar(mCurrentTime);
}

// Counterpart of OnTimelineTimeChanged: here the timeline is moved and the bar, where the time
// came from, is left alone.
void AdvancedSettingsPaneView::OnTimeCodeTimeChanged(TickTime time)
{
    if (time == mCurrentTime)
        return;
    mCurrentTime = time;
    StoreCurrentTime();
    SetTimelineWorkAreaFromModel();
    RequestPreviewFrames(true);
    mTimeline->SetCurrentTime(mCurrentTime);
}

// This time comes from a message and not from a view, so both the bar and the timeline are set.
// The equality test also stops a repeated message from being broadcast again as a new preview
// time.
void AdvancedSettingsPaneView::OnCuePointTimeChanged(TickTime time)
{
    if (!RequireEncoder(mTranscoder)->GetSourcePreview() || time == mCurrentTime)
        return;
    mCurrentTime = time;
    RequestPreviewFrames(true);
    ShowFrameInBar(mCurrentTime);
    mTimeline->SetCurrentTime(mCurrentTime);
    StoreCurrentTime();
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(),
                                        QVT::PreviewTimeChanged(time + mTranscoder->GetCurrentTime()));
}

// Changes only what the timeline shows; the range held by the transcoder is not written.
void AdvancedSettingsPaneView::OnPreviewWorkAreaChanged(TickTime in, TickTime out)
{
    mTimeline->SetWorkArea(in, out);
    mTimeline->UI_Invalidate();
    mTimeline->UI_UpdateNow();
}

// Makes an entry current and brings every view in line with it. It clears the crop and
// deinterlacing and does not load the preset, so a caller wanting the preset's values calls
// OnPropertyVaultRefreshed afterwards, as BuildChildren does.
void AdvancedSettingsPaneView::SelectMedia(uint32_t index)
{
    const bool available = IsPreviewAvailable();
    mPreviewTab->UI_Show(available);
    const std::vector<QVT::MediaEntry> entries = mTranscoder->GetMediaEntries();
    // An index out of range changes nothing but the tab's visibility; mMediaIndex keeps the last
    // accepted entry.
    if (index >= entries.size())
        return;
    mMediaIndex = index;
    // Comes before the reads of start offset, encoder and export range below, which are meant for
    // the new entry.
    mTranscoder->SetCurrentMedia(index);
    const QVT::MediaEntry& entry = entries[index];

    const qelmediatypes::FrameRate rate = EntryFrameRate(entry);
    // The bar needs its rate now, since SetRange and ShowFrameInBar below convert times to frames
    // with it.
    mTimeCodeBar->SetTimeDisplay(entry.mTimeDisplay, rate);
    mTimeline->SetTimeDisplay(entry.mTimeDisplay, rate);
    mTimeCodeBar->SetStartOffset(mTranscoder->GetCurrentTime());

    TranscodeCore::IEncoderRef encoder = RequireEncoder(mTranscoder);
    TranscodeCore::IEncoderPreviewRef sourcePreview = encoder->GetSourcePreview();
    TranscodeCore::IEncoderPreviewRef outputPreview = encoder->GetOutputPreview();
    QVTSourceWindow* source = mPreviewTab->GetSourceWindow();
    QVTOutputWindow* output = mPreviewTab->GetOutputWindow();
    if (available && sourcePreview && outputPreview && source != nullptr && output != nullptr) {
        const BE::FrameRect sourceBounds = sourcePreview->GetFrameRect();
        const BE::FrameRect outputBounds = outputPreview->GetFrameRect();
        const auto sourcePar = sourcePreview->GetPixelAspectRatio();
        const auto outputPar = outputPreview->GetPixelAspectRatio();
        source->SetPixelAspectRatio(sourcePar.GetNumerator(), sourcePar.GetDenominator());
        source->SetFrameSize(float(sourceBounds.Width()), float(sourceBounds.Height()));
        output->SetPixelAspectRatio(outputPar.GetNumerator(), outputPar.GetDenominator());
        output->SetFrameSize(float(outputBounds.Width()), float(outputBounds.Height()));
        source->SetBitsPerPixel(32);
        output->SetBitsPerPixel(32);
        // The crop starts again as the whole frame and switched off, because a rectangle from the
        // previous entry need not fit this frame size.
        source->SetCropRect(CropRect{0, 0, float(sourceBounds.Width()), float(sourceBounds.Height())});
        source->SetCropEnabled(false, false);
    }

    if (!entry.mSource)
        throw QDR::NullInterfaceException();
    const TickTime start = qelmediatypes::kTime_Zero;
    const TickTime end = entry.mSource->GetEndTime();
    mTimeCodeBar->SetRange(start.ToFrame64(TimecodeRate()), end.ToFrame64(TimecodeRate()));
    // The position carries over from the previous entry and is limited to this one: 8 s in a
    // source of 5 s becomes 5 s.
    mCurrentTime = std::max(std::min(mCurrentTime, end), start);
    ShowFrameInBar(mCurrentTime);
    if (output != nullptr)
        output->SetDeinterlace(false);
    mTimeline->SetRange(start, end);
    SetTimelineWorkAreaFromModel();
    mTimeline->SetCurrentTime(mCurrentTime);
    // Remembers this entry as the one previewed; BuildChildren asks for that index to reopen on
    // it.
    mTranscoder->SetPreviewMediaIndex(mMediaIndex);
    StoreCurrentTime();
    RequestPreviewFrames(true);
}

// Only kind 1 matters here. The current entry is selected again, which reads its ranges, sizes and
// rate afresh; without a current entry nothing happens.
void AdvancedSettingsPaneView::OnMediaAdded(uint32_t kind)
{
    if (kind == 1 && mTranscoder->GetCurrentMediaIndex() >= 0)
        SelectMedia(uint32_t(mTranscoder->GetCurrentMediaIndex()));
}

void AdvancedSettingsPaneView::OnMediaRemoved(uint32_t kind) { OnMediaAdded(kind); }

// A negative index turns into a very large unsigned one, which SelectMedia rejects as out of
// range.
void AdvancedSettingsPaneView::OnMediaChosen(int32_t index)
{
    ScopedCursor cursor(kCursorWait, kCursorArrow);
    SelectMedia(uint32_t(index));
    // The preference keeps the source's name rather than its index. Both indexes are checked
    // against mMedia, the pane's own copy, because SelectMedia works on a fresh list from the
    // transcoder.
    if (index >= 0 && size_t(index) < mMedia.size() && mMediaIndex < mMedia.size() && mMedia[mMediaIndex].mSource)
        QVT::UIPreferences().SetSource(mMedia[mMediaIndex].mSource->GetName());
}

} // namespace QVTUI
