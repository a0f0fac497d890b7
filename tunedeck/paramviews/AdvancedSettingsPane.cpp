// The preview pane itself: its children, layout, drawing, messages, keys
// and life.
#include "tunedeck/AdvancedSettingsPaneView.h"

#include <algorithm>
#include <cmath>

#include "QDR/Exceptions.h"
#include "qelcore/Localizer.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "tunedeck/Messages.h"

namespace QVTUI {

using qelmediatypes::TickTime;
using qelui::ui::KeyboardCode;
using qelui::ui::Rect;

namespace {

// One pair of stations serves the whole process. Both hold the default ID until the first pane is
// constructed, so the getters answer a default ID before that.
QDR::StationID gPreviewStationA, gPreviewStationB;

// The toolkit colours of the drawing.
constexpr int32_t kNoPreviewTextColor = 282;
constexpr int32_t kBandTopColor = 30, kBandBottomColor = 29;
// Layout leaves 9 units between the preview tab and the time-code bar; the band drawn in UI_Draw
// has to fit into that gap.
constexpr float kBandHeight = 4;
// Layout measures the range label with this size, so it must equal the font size BuildRangeRow
// gives the label, or the row is placed off centre.
constexpr float kTextSize = 11.0f;
// The shortcut modifier of the zoom keys.
constexpr uint32_t kShortcutModifier = 0x4;

// Registers only while the ID is still the default one, so later panes join the stations the first
// pane made instead of replacing them under its listeners.
void RegisterPreviewStation(QDR::StationID& station)
{
    if (station == QDR::StationID())
        station = QDR::StationRegistry::RegisterUniqueStation();
}

// Pass letters in upper case: only A to Z match both cases. For u'I' (73) the second test is 73 -
// 65 + 97 = 105, which is u'i'. Other characters must match exactly.
bool IsCharacter(const qelui::ui::KeyboardEvent& event, char16_t character)
{
    if (event.code != KeyboardCode::Character)
        return false;
    const char16_t c = event.character;
    if (character >= u'A' && character <= u'Z')
        return c == character || c == char16_t(character - u'A' + u'a');
    return c == character;
}

} // namespace

QDR::StationID AdvancedSettingsPaneView::GetPreviewStationA() { return gPreviewStationA; }
QDR::StationID AdvancedSettingsPaneView::GetPreviewStationB() { return gPreviewStationB; }

// The dialog may be null, which leaves the draw supplier null, but the transcoder may not. No
// child exists yet after construction; BuildChildren makes them.
AdvancedSettingsPaneView::AdvancedSettingsPaneView(qelui::ui::UI_Node* dialog,
                                                   boost::shared_ptr<QVT::Transcoder> transcoder)
    : mTranscoder(std::move(transcoder)), mDrawSupplier(dialog != nullptr ? dialog->UI_GetDrawSupplier() : nullptr),
      mCurrentTime(qelmediatypes::kTime_Zero)
{
    // Checked before the first AddListener, so a throwing constructor leaves no listener behind
    // for an object that never came to life.
    if (!mTranscoder)
        throw QDR::NullInterfaceException();
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
    RegisterPreviewStation(gPreviewStationA);
    RegisterPreviewStation(gPreviewStationB);
    QDR::StationUtils::AddListener(gPreviewStationA, this);
    QDR::StationUtils::AddListener(gPreviewStationB, this);
}

AdvancedSettingsPaneView::~AdvancedSettingsPaneView()
{
    // Listening ends first, so no message reaches handlers whose children are being let go. This
    // also needs the transcoder's station ID, which is why mTranscoder is reset last.
    QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this);
    QDR::StationUtils::RemoveListener(gPreviewStationA, this);
    QDR::StationUtils::RemoveListener(gPreviewStationB, this);
    // The popup is a raw pointer rather than a NodeRef, so the pane has to release it by hand.
    if (mRangePopup != nullptr) {
        mRangePopup->Release();
        mRangePopup = nullptr;
    }
    // Frames still on their way find their callbacks gone.
    mOutputFrameCallback.reset();
    mSourceFrameCallback.reset();
    mMedia.clear();
    mRangeLabel = nullptr;
    mTimeCodeBar = nullptr;
    mTimeline = nullptr;
    mPreviewTab = nullptr;
    mTranscoder.reset();
}

// The three views must exist before step 7, because SelectMedia and RestoreZoom use them without
// null checks. The last steps are ordered too: SelectMedia resets the crop, and only then does the
// preset's crop go in.
void AdvancedSettingsPaneView::BuildChildren()
{
    // 1. The preview tab with its panes.
    mPreviewTab = qelui::ui::NodeRef<PreviewTab>(new PreviewTab(mDrawSupplier, mTranscoder));
    mPreviewTab->CreatePanes();
    mPreviewTab->UI_Show(true);
    mPreviewTab->SetTabSelectedCallback(
        boost::shared_ptr<PreviewTab::TabSelectedFunction>(new PreviewTab::TabSelectedFunction(TabFunction())));
    ChildPushBack(qelui::ui::UI_NodeRef(mPreviewTab.get()));

    // 2. The time-code bar, at 29.97 fps non-drop-frame timecode.
    const qelmediatypes::FrameRate rate = qelmediatypes::GetFrameRateForTimeDisplay(
        qelmediatypes::kTimeDisplay_2997NonDropTimecode, qelmediatypes::kFrameRate_VideoNTSC);
    mTimeCodeBar = qelui::ui::NodeRef<QVTTimeCodeBar>(
        new QVTTimeCodeBar(mTranscoder, qelmediatypes::kTimeDisplay_2997NonDropTimecode, 29.97));
    mTimeCodeBar->InitUI();
    mTimeCodeBar->UI_Show(true);
    ChildPushBack(qelui::ui::UI_NodeRef(mTimeCodeBar.get()));
    mTimeCodeBar->SetTimeDisplay(qelmediatypes::kTimeDisplay_2997NonDropTimecode, rate);
    mTimeCodeBar->SetStartOffset(mTranscoder->GetCurrentTime());

    // 3. The timeline.
    mTimeline = qelui::ui::NodeRef<QVTTimeline>(new QVTTimeline(mTranscoder));
    mTimeline->UI_Show(true);
    ChildPushBack(qelui::ui::UI_NodeRef(mTimeline.get()));
    mTimeline->SetTimeDisplay(qelmediatypes::kTimeDisplay_2997NonDropTimecode, rate);

    // 4. The range row.
    if (mTranscoder->GetVisibleElements() & kElementExportRange)
        BuildRangeRow();

    // 5. The pane's own copy of the media entries.
    mMedia = mTranscoder->GetMediaEntries();
    // The item ID is the index into mMedia, the same number SelectSource gets below. Entries
    // without a source are skipped but keep their number: with entry 1 empty, the items are 0 and
    // 2.
    for (size_t i = 0; i < mMedia.size(); ++i)
        if (mMedia[i].mSource)
            mTimeCodeBar->AddSourceItem(int32_t(i), mMedia[i].mSource->GetName());

    // 6. The handlers.
    mTimeCodeBar->SetZoomCallback(
        [](uint32_t level, void* context) { static_cast<AdvancedSettingsPaneView*>(context)->ApplyZoomLevel(level); },
        this);
    // The bar and the timeline report to separate handlers, because each handler updates the
    // opposite view and leaves the reporting one alone.
    mTimeCodeBar->SetTimeCallback(
        [](TickTime time, void* context) {
            static_cast<AdvancedSettingsPaneView*>(context)->OnTimeCodeTimeChanged(time);
        },
        this);
    mTimeline->SetTimeCallback(
        [](TickTime time, void* context) {
            static_cast<AdvancedSettingsPaneView*>(context)->OnTimelineTimeChanged(time);
        },
        this);
    mPreviewTab->SetSourceChangedCallback(
        [](int32_t index, void* context) { static_cast<AdvancedSettingsPaneView*>(context)->OnMediaChosen(index); },
        this);
    // The callbacks are captureless lambdas that get the pane back through the context pointer.
    // The crop rectangle is ignored here, since OnSettingsChanged reads it from the source window
    // itself.
    if (QVTSourceWindow* source = mPreviewTab->GetSourceWindow()) {
        source->SetCropChangedCallback(
            [](bool enabled, const CropRect*, void* context, bool notify) {
                static_cast<AdvancedSettingsPaneView*>(context)->OnCropSwitched(enabled, notify);
            },
            this);
        source->SetSwitchToOutputCallback(
            [](void* context) -> int32_t {
                static_cast<AdvancedSettingsPaneView*>(context)->ShowOutputTab();
                return 0;
            },
            this);
    }
    if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow())
        output->SetSwitchToSourceCallback(
            [](void* context) { static_cast<AdvancedSettingsPaneView*>(context)->ShowSourceTab(); }, this);

    // 7. The position the previews showed last.
    mCurrentTime = qelmediatypes::kTime_Zero;
    // The remembered position has to be read before SelectMedia runs. That method stores
    // mCurrentTime back for the entry, so with the zero set above it would overwrite the
    // remembered time.
    const uint32_t index = mTranscoder->GetPreviewMediaIndex();
    (void)mTranscoder->GetMediaCurrentTime(index, mCurrentTime);
    if (index < mMedia.size())
        (void)EntryFrameRate(mMedia[index]);
    mTimeline->SetCurrentTime(mCurrentTime);
    ShowFrameInBar(mCurrentTime);

    // 8. That entry.
    SelectMedia(index);
    mTimeCodeBar->SelectSource(int32_t(index));

    // 9. and 10.
    RestoreZoom();
    // Comes last because SelectMedia has just set the crop to the whole frame, switched it off and
    // cleared deinterlacing; this loads the preset's values over that.
    OnPropertyVaultRefreshed();
}

// Answers the widest of the fixed minimum and the two windows' own minimums. Before BuildChildren
// has run, that is just the fixed minimum.
float AdvancedSettingsPaneView::GetMinimumWidth() const
{
    float width = kPaneMinimumWidth;
    if (mPreviewTab) {
        if (QVTSourceWindow* source = mPreviewTab->GetSourceWindow())
            width = std::max(width, source->GetMinimumWidth());
        if (QVTOutputWindow* output = mPreviewTab->GetOutputWindow())
            width = std::max(width, output->GetMinimumWidth());
    }
    return width;
}

// While the pane is hidden the new bounds are not kept, only the fact that they changed.
// UI_NodeChanged then lays out from the current local rectangle, so several hidden resizes cost
// one layout.
void AdvancedSettingsPaneView::UI_SizeChanged(const Rect& bounds)
{
    if (!UI_IsShown()) {
        mLayoutPending = true;
        return;
    }
    Layout(bounds);
}

// Stacks the children from the top. With h = 400 the preview takes 0 to 308, the bar 317 to 339,
// the timeline 342 to 373 and the range row 373 to 393, which leaves 7 units below. The 92 is the
// sum of all that lies under the preview, so changing a height or gap means changing it as well.
void AdvancedSettingsPaneView::Layout(const Rect& bounds)
{
    const float w = bounds.width, h = bounds.height;
    if (mPreviewTab && mTimeCodeBar && mTimeline) {
        const Rect preview{0, 0, w - 5, h - 92};
        mPreviewTab->UI_SetLocalRectF(preview);
        const Rect bar{0, preview.top + preview.height + 9, w - 5, 22};
        mTimeCodeBar->UI_SetLocalRectF(bar);
        const Rect timeline{4, bar.top + bar.height + 3, w - 13, 31};
        mTimeline->UI_SetLocalRectF(timeline);
        // The row exists only if the flag was set when BuildChildren ran, so the flag alone is not
        // enough and both controls are tested too.
        if ((mTranscoder->GetVisibleElements() & kElementExportRange) && mRangeLabel && mRangePopup != nullptr) {
            const float textWidth = std::ceil(qelui::ui::MeasureText(mRangeLabel->GetValue(), kTextSize).width);
            // Centres label text and popup as one group. With w = 605 and text 80 wide, p = 300 -
            // 90 + 40 = 250. The right-aligned label ends at 240 and its text starts at 160, then
            // come a gap of 10 and the popup from 250 to 430.
            const float p = (w - 5) * 0.5f - 90 + textWidth * 0.5f;
            const float top = timeline.top + timeline.height;
            mRangeLabel->UI_SetLocalRectF(Rect{4, top, p - 14, 20});
            // This rectangle is filled with right and bottom edges, unlike Rect, which takes width
            // and height.
            const QVT::QVTRect placed{p, top, p + 180, top + 20};
            mRangePopup->SetBounds(&placed);
        }
    }
    // The base class hears of the size after the children are placed, and also when they have not
    // been built yet.
    UI_SubView::UI_SizeChanged(bounds);
}

void AdvancedSettingsPaneView::UI_NodeChanged(int32_t kind)
{
    UI_SubView::UI_NodeChanged(kind);
    // The flag is cleared before the layout, and being shown without a pending resize does no
    // work.
    if (kind == qelui::ui::kNodeChangedShown && mLayoutPending) {
        mLayoutPending = false;
        Layout(UI_GetLocalRectF(false));
    }
}

void AdvancedSettingsPaneView::UI_Draw(paintrig::Paintrig& draw)
{
    // The base draws first, so the message or the band lands on top of it.
    UI_SubView::UI_Draw(draw);
    TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    if (!encoder)
        return;
    paintrig::SurfaceInterface* surface = draw.GetSurface();
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const Rect bounds = UI_GetLocalRectF(false);
    if (!encoder->GetOutputPreview()) {
        const paintrig::FontP font = supplier.NewDefaultFont(kTextSize);
        const zereviz::UTF16String text =
            zereviz::config::Localize("$$$/QVTTuneDeck/NoPreviewAvailable=No Preview Available");
        // Half of the spare height goes above the line: bounds 300 high and a line of 13 put the
        // text 143.5 below the top.
        const float height = font->GetAscent() + font->GetDescent();
        // The toolkit's text origin is the top of the line.
        surface->DrawString(*supplier.NewBrush(qelui::ui::GetColor(kNoPreviewTextColor)), *font, text,
                            paintrig::Point{bounds.left + bounds.width / 2, bounds.top + (bounds.height - height) / 2},
                            qelui::controls::kAlignCentre, -1, 0);
        return;
    }
    if (!mPreviewTab)
        return;
    const Rect tab = mPreviewTab->UI_GetLocalRectF();
    const Rect band{bounds.left, tab.top + tab.height, bounds.width, kBandHeight};
    const paintrig::Ref<paintrig::Path> path = supplier.NewPath();
    path->AddRect(band);
    surface->FillLinearGradient(*path, qelui::ui::GetColor(kBandTopColor), qelui::ui::GetColor(kBandBottomColor),
                                paintrig::Point{band.left, band.top},
                                paintrig::Point{band.left, band.top + band.height});
}

// Messages of all three stations arrive here and the sender is not looked at. Each cast relies on
// the Matches test before it, so a new branch needs its own test. Types without a branch are
// ignored.
void AdvancedSettingsPaneView::HandleMessage(const QDR::Message& message)
{
    if (QVT::PropertyVaultRefreshed::Matches(message)) {
        OnPropertyVaultRefreshed();
    } else if (QVT::SettingsChanged::Matches(message)) {
        // The pane also hears itself here: OnCropSwitched broadcasts this message on the
        // transcoder's station, and that is how a crop switch reaches the filters.
        OnSettingsChanged();
    } else if (QVT::MediaRemoved::Matches(message)) {
        OnMediaRemoved(static_cast<const QVT::MediaRemoved&>(message).GetMediaKind());
    } else if (QVT::MediaAdded::Matches(message)) {
        OnMediaAdded(static_cast<const QVT::MediaAdded&>(message).GetMediaKind());
    } else if (ZoomPreviewChange::Matches(message)) {
        StepZoom(static_cast<const ZoomPreviewChange&>(message).GetDirection());
    } else if (TimelineCurPosChange::Matches(message)) {
        StepCurrentTime(static_cast<const TimelineCurPosChange&>(message).GetStep());
    } else if (QVT::CuePointTimeChanged::Matches(message)) {
        OnCuePointTimeChanged(static_cast<const QVT::CuePointTimeChanged&>(message).GetTime());
    } else if (QVT::PreviewWorkAreaChanged::Matches(message)) {
        const auto& changed = static_cast<const QVT::PreviewWorkAreaChanged&>(message);
        OnPreviewWorkAreaChanged(changed.GetInPoint(), changed.GetOutPoint());
    } else if (QVT::PreviewSettingsUpdated::Matches(message)) {
        OnPreviewSettingsUpdated();
    } else if (QVT::ExportWorkAreaChanged::Matches(message)) {
        OnExportWorkAreaChanged();
    }
}

bool AdvancedSettingsPaneView::UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event)
{
    if (mTimeCodeBar && mTimeCodeBar->GetTimecodeCtrl() != nullptr &&
        mTimeCodeBar->GetTimecodeCtrl()->IsEditingInPlace())
        return false;
    if (event.kind != qelui::ui::kKeyDown)
        return false;
    // Both tests are exact, so an additional modifier bit fails them: 0x5 is neither plain nor the
    // shortcut.
    const bool plain = event.modifiers == 0;
    const bool shortcut = event.modifiers == kShortcutModifier;
    if (plain && event.code == KeyboardCode::Left) {
        // The argument is a step code, not a distance: 0 is one frame back, 1 one frame forward, 2
        // the start and 3 the end.
        StepCurrentTime(0);
        return true;
    }
    if (plain && event.code == KeyboardCode::Right) {
        StepCurrentTime(1);
        return true;
    }
    if (plain && event.code == KeyboardCode::Home) {
        StepCurrentTime(2);
        return true;
    }
    if (plain && event.code == KeyboardCode::End) {
        StepCurrentTime(3);
        return true;
    }
    // These act and still let the parent see the key.
    if (plain && IsCharacter(event, u'I')) {
        MoveWorkAreaPoint(true);
        return false;
    }
    if (plain && IsCharacter(event, u'O')) {
        MoveWorkAreaPoint(false);
        return false;
    }
    if (plain && IsCharacter(event, u'Q')) {
        GoToWorkAreaPoint(true);
        return false;
    }
    if (plain && IsCharacter(event, u'W')) {
        GoToWorkAreaPoint(false);
        return false;
    }
    if (shortcut && (IsCharacter(event, u'=') || IsCharacter(event, u'^'))) {
        // Direction 0 goes to a lower level number and 1 to a higher one; see NextZoomLevel for
        // where it stops.
        StepZoom(0);
        return true;
    }
    if (shortcut && IsCharacter(event, u'-')) {
        StepZoom(1);
        return true;
    }
    return false;
}

} // namespace QVTUI
