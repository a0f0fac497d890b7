// The settings dialog window: its content, the cue-point bar and the
// reports of the model's events.
#include <algorithm>
#include <cmath>

#include "QDR/Exceptions.h"
#include "appground/Preferences.h"
#include "qelui/ui/Monitors.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/CuePointsView.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Transcoder.h"

namespace QVT {

using qelui::ui::NodeRef;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;

namespace {
constexpr uint32_t kCueClass = 0x51565420;    // 'QVT '
constexpr uint32_t kCueFileType = 0x464C564E; // 'FLVN'
// Bit of the visible-elements mask that decides whether InitContent builds the cue point pane.
constexpr uint64_t kCuePointPaneBit = 1ull << 30;
constexpr int32_t kCueBarTopColor = 30;
constexpr int32_t kCueBarBottomColor = 29;
// Matches the bar size of 4 that InitContent gives the splitter; the painted band and the bar
// would drift apart if only one changed.
constexpr float kCueBarHeight = 4;
constexpr uint32_t kCueBinding = 12;
constexpr int32_t kSwallowedOSEvent = 1024;

// Expects the pane's first child to be an arrangement view. A missing child and one of another
// type both end in the type conversion error, so callers use the result without a null test.
qelui::ui::UI_ArrangementView* FirstArrangement(qelui::ui::UI_Node& pane)
{
    auto* arrangement = dynamic_cast<qelui::ui::UI_ArrangementView*>(pane.UI_GetChild(0));
    if (arrangement == nullptr)
        qelui::ui::UI_Node::RaiseInvalidTypeConversion();
    return arrangement;
}
} // namespace

// ---- the cue-point bar ------------------------------------------------------

PreviewCuePointsSplitter::PreviewCuePointsSplitter(int32_t direction, float fraction, float bar)
    : UI_SplitterView(direction, fraction, bar)
{
}

PreviewCuePointsSplitter::~PreviewCuePointsSplitter() = default;

void PreviewCuePointsSplitter::UI_Draw(paintrig::Paintrig& draw)
{
    // The base draws first, so the gradient covers its bar. The band starts where the upper view
    // ends: a view 300 high from 0 gives a band from 300 to 304.
    UI_SplitterView::UI_Draw(draw);
    const qelui::ui::UI_Node* top = GetTopLeftView();
    if (top == nullptr)
        return;
    const Rect r = top->UI_GetLocalRectF();
    const Rect band{0, r.top + r.height, r.width, kCueBarHeight};
    const paintrig::Ref<paintrig::Path> path = draw.GetSupplier()->NewPath();
    path->AddRect(band);
    draw.GetSurface()->FillLinearGradient(*path, qelui::ui::GetColor(kCueBarTopColor),
                                          qelui::ui::GetColor(kCueBarBottomColor), paintrig::Point{0, band.top},
                                          paintrig::Point{0, band.top + band.height});
}

// ---- the window -------------------------------------------------------------

QVTDialog::QVTDialog(paintrig::Ref<paintrig::Supplier> supplier, qelui::ui::UI_Node* parent,
                     boost::shared_ptr<Transcoder> transcoder)
    : UI_Dialog(std::move(supplier), transcoder ? transcoder->GetDialogTitle() : zereviz::UTF16String(), parent, 0),
      mTranscoder(std::move(transcoder))
{
    // The base initialiser has read the title from the parameter and the pointer has since been
    // moved into the member, so the body must use mTranscoder. It may be null here, but
    // InitContent needs it.
    UI_SetIdentifier("QVTSettingsDialog");
    UI_SetLocalRectF(Rect{0, 0, kWindowWidth, kWindowHeight});
    if (mTranscoder)
        QDR::StationUtils::AddListener(mTranscoder->GetStationID(), this);
    QVTUI::AcquireModuleResources();
    RegisterWindow(this, mTranscoder, parent != nullptr ? parent->UI_GetRootNode() : nullptr);
    if (paintrig::Supplier* own = UI_GetDrawSupplier())
        QVTUI::AcquireDefaultFont(own->NewFont(qelui::ui::GetFontName(0), u"", 11.0f));
    else
        QVTUI::AcquireDefaultFont({});
    mHoldsResources = true;
}

QVTDialog::~QVTDialog()
{
    if (mHoldsResources) {
        QVTUI::ReleaseModuleResources();
        QVTUI::ReleaseDefaultFont();
    }
    if (mTranscoder) {
        // Unsubscribes before the views are dropped, so no message is handled by a half-dismantled
        // dialog.
        QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), this);
        const Rect frame = UI_GetLocalRectF(true);
        // Stored as left, top, right and bottom, the form InitContent reads back: left 100 and
        // width 800 are saved as 100 and 900.
        mTranscoder->GetUIPreferences().SetSettingsWindowPos(int32_t(frame.left), int32_t(frame.top),
                                                             int32_t(frame.left + frame.width),
                                                             int32_t(frame.top + frame.height));
    }
    DropWindowRegistration(this);
    mCueSplitter = nullptr;
    mAdvancedPane = nullptr;
    mCuePointsView = nullptr;
    mContent = nullptr;
    mSettingsView = nullptr;
    // The model goes last, after the references to the views that were built on it.
    mTranscoder.reset();
}

int32_t QVTDialog::RunModal()
{
    // The content is built here and not in the constructor, so the dialog mode and visible
    // elements must be set on the model before this call.
    InitContent();
    return OS_Dialog::RunModal();
}

NodeRef<QVTUI::CuePointsView> QVTDialog::GetCuePointsView() const { return mCuePointsView; }

// Places the window, builds either the settings alone or the wide layout with preview side and cue
// points, then sets minimum size, split and focus. Sizes flow from the outside in, so the order of
// the steps matters.
void QVTDialog::InitContent()
{
    const bool compact = (mTranscoder->GetDialogMode() & Transcoder::kModeCompact) != 0;
    // 1. Position: the saved rectangle only when it lies inside one monitor.
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool placed = false;
    if (mTranscoder->GetUIPreferences().GetSettingsWindowPos(left, top, right, bottom) == 0) {
        for (const paintrig::Rect& m : qelui::ui::GetMonitorRects()) {
            // The right and bottom edges must lie strictly inside: on a monitor from 0 to 1920 a
            // saved right edge of 1919 is accepted, while 1920 falls back to the centred default
            // size.
            if (left >= m.left && top >= m.top && right < m.left + m.width && bottom < m.top + m.height) {
                UI_SetLocalRectF(Rect{float(left), float(top), float(right - left), float(bottom - top)});
                placed = true;
                break;
            }
        }
    }
    if (!placed) {
        UI_SetLocalRectF(Rect{0, 0, compact ? kCompactWidth : kContentWidth, kContentHeight});
        Center();
    }
    GetContentView()->UI_SetLocalRectF(UI_GetLocalRectF(false));
    qelui::ui::Size minimum{kCompactWidth, kContentHeight};

    // 3. The settings side.
    mSettingsView = NodeRef<QVTUI::SuperSettingsView>(new QVTUI::SuperSettingsView(this, mTranscoder));
    mSettingsView->UI_Show();
    // Compact mode creates no splitter, advanced pane or cue point view, which is why later code
    // tests these members for null.
    if (compact) {
        // The view finds its dialog through its parent while it builds.
        GetContentView()->ChildPushBack(mSettingsView);
        mSettingsView->InitUI();
        mContent = mSettingsView;
    } else {
        auto split = NodeRef<QVTUI::QVTSplitterView>(new QVTUI::QVTSplitterView(mTranscoder->GetStationID()));
        split->UI_Show();
        GetContentView()->ChildPushBack(split);
        // As in the compact branch, the settings view needs its place in the tree before InitUI
        // runs.
        split->SetBottomRightView(mSettingsView);
        mSettingsView->InitUI();
        auto side = NodeRef<qelui::ui::UI_LayoutView>(new qelui::ui::UI_LayoutView("PreviewSide"));
        side->UI_Show();
        side->UI_SetLayoutsChildren(true);
        split->SetTopLeftView(side);
        mCueSplitter = NodeRef<PreviewCuePointsSplitter>(new PreviewCuePointsSplitter(0, 0.5f, 4.0f));
        mCueSplitter->UI_SetIdentifier("CueSplitter");
        mCueSplitter->UI_Show();
        mCueSplitter->UI_SetLayoutsChildren(true);
        mCueSplitter->UI_SetLayoutBinding(kCueBinding);
        // The callback holds a plain pointer to this dialog, so the splitter must not ask for
        // validation after the dialog is gone.
        mCueSplitter->SetSplitValidation([this](float p) { return ValidateCueSplit(p); });
        side->ChildPushBack(mCueSplitter);
        mAdvancedPane =
            NodeRef<QVTUI::AdvancedSettingsPaneView>(new QVTUI::AdvancedSettingsPaneView(this, mTranscoder));
        mAdvancedPane->UI_Show();
        mAdvancedPane->BuildChildren();
        if ((mTranscoder->GetVisibleElements() & kCuePointPaneBit) != 0) {
            mCuePointsView = NodeRef<QVTUI::CuePointsView>(new QVTUI::CuePointsView(UI_GetDrawSupplier(), mTranscoder));
            mCuePointsView->UI_Show();
        }
        mCueSplitter->SetTopLeftView(mAdvancedPane);
        if (mCuePointsView)
            mCueSplitter->SetBottomRightView(mCuePointsView);
        // Whichever root was built, so that UI_SizeChanged can resize it without knowing the mode.
        mContent = split;
        // Room for the advanced pane, 8 for the gap between the sides, and the settings at their
        // compact width.
        minimum.width = mAdvancedPane->GetMinimumWidth() + 8 + kCompactWidth;
    }
    mContent->UI_SetLocalRectF(UI_GetLocalRectF(false));
    if (mCueSplitter) {
        // 11. The initial split, once the side has its size.
        mCueSplitter->UI_SetLocalRectF(mCueSplitter->UI_GetParentNode()->UI_GetLocalRectF(false));
        // Without a cue point pane the minimum height is 0, so the fraction is 1 and the advanced
        // pane takes the whole side.
        mCueSplitter->SetSplitFraction(LowestCueSplit());
    }
    SetMinimumSize(minimum);
    if (mCuePointsView)
        ApplyCuePointsLayout(mSettingsCollapsed);
    if (qelui::ui::UI_Node* first = GetContentView()->UI_GetChild(0))
        first->UI_GainKeyboardFocus();
}

// Height the cue point pane needs below the bar. With a top section of 30 and arranged content of
// 200, it is 53 when collapsed and 200 + 60 + 23 = 283 otherwise; without a pane it is 0.
float QVTDialog::MinimumCuePaneHeight(bool settingsCollapsed)
{
    if (!mCuePointsView)
        return 0;
    qelui::ui::UI_ArrangementView* arrangement = FirstArrangement(*mCuePointsView);
    const float h = mCuePointsView->GetTopSectionHeight();
    if (settingsCollapsed)
        return h + 15 + 8;
    return arrangement->GetContentHeight() + 2 * h + 15 + 8;
}

// The largest split fraction that still leaves the cue point pane its minimum height, so the
// lowest place for the bar. With 600 in height and a minimum of 283 it is 317 / 600, about 0.53;
// with a minimum of 53 it is about 0.91.
float QVTDialog::LowestCueSplit()
{
    const Rect r = GetContentView()->UI_GetLocalRectF(true);
    const float b = r.top + r.height;
    if (b <= 0)
        return 1.0f;
    return (b - MinimumCuePaneHeight(mSettingsCollapsed)) / b;
}

// Both the class and the file type of the exporter must match. A model without an exporter module
// raises an exception, which passes through the layout and validation calls that ask here.
bool QVTDialog::FormatTakesCuePoints() const
{
    const Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
    if (!module)
        throw QDR::NullInterfaceException();
    return module->GetClassID() == kCueClass && module->GetFileType() == kCueFileType;
}

void QVTDialog::ApplyCuePointsLayout(bool settingsCollapsed)
{
    // An empty pane is left alone, since FirstArrangement would raise an error on it. The
    // collapsed state is not recorded in that case either.
    if (!mCuePointsView || mCuePointsView->UI_GetChildCount() == 0 || !mCueSplitter)
        return;
    // Has to be stored before LowestCueSplit is called below, which reads it to choose the minimum
    // height.
    mSettingsCollapsed = settingsCollapsed;
    qelui::ui::UI_ArrangementView* arrangement = FirstArrangement(*mCuePointsView);
    if (FormatTakesCuePoints()) {
        double stored = 0.0;
        auto& prefs = foundation::CPreferences::GetInstance();
        float fraction = 0.0f;
        // A stored position comes back into the range a drag keeps (at
        // least half); one that is no number counts as none.
        if (prefs.GetFloatValue(kCueSplitKey, fraction) && std::isfinite(fraction))
            stored = std::max(fraction, 0.5f);
        mCueSplitter->SetAllowDrag(true);
        arrangement->SetArrangementType(settingsCollapsed ? qelui::ui::UI_ArrangementView::kRow
                                                          : qelui::ui::UI_ArrangementView::kColumn);
        // The content height depends on the arrangement, so it is arranged before the limit is
        // worked out. A stored 0.95 with a limit of 0.53 then gives 0.53.
        arrangement->Arrange();
        mCueSplitter->SetSplitFraction(std::min(float(stored), LowestCueSplit()));
    } else {
        // A fraction of 1 leaves the cue points no room, and locking the bar keeps the user from
        // pulling the pane back for a format that does not take them.
        mCueSplitter->SetSplitFraction(1.0f);
        mCueSplitter->SetAllowDrag(false);
    }
    UI_Invalidate();
    UI_UpdateNow();
}

float QVTDialog::ValidateCueSplit(float p)
{
    // 1 is the value that hides the pane. It returns before the preference is written, so hiding
    // does not overwrite the position the user chose.
    if (p == 1.0f)
        return p;
    float result = p;
    // With a limit of 0.53, a drag to 0.3 gives 0.5 and one to 0.8 gives 0.53. The result, not the
    // raw position, is stored for ApplyCuePointsLayout to read.
    if (mCuePointsView && FormatTakesCuePoints())
        result = p < 0.5f ? 0.5f : std::min(p, LowestCueSplit());
    foundation::CPreferences::GetInstance().SetFloatValue(kCueSplitKey, result);
    return result;
}

void QVTDialog::UI_SizeChanged(const Rect& bounds)
{
    if (mCuePointsView)
        ApplyCuePointsLayout(mSettingsCollapsed);
    GetContentView()->UI_SetLocalRectF(bounds);
    // Null until InitContent has built the content; a size change before that only resizes the
    // content view.
    if (mContent)
        mContent->UI_SetLocalRectF(bounds);
}

bool QVTDialog::UI_HandleOSEvent(int32_t kind, const void* data)
{
    // Reported as handled, so the base class does not see this event.
    if (kind == kSwallowedOSEvent)
        return true;
    return UI_Dialog::UI_HandleOSEvent(kind, data);
}

// PreviewSizeChanged brings a new collapsed state. A new format or refreshed properties keep the
// state but may change the answer of FormatTakesCuePoints, so the layout is applied again with the
// stored one.
void QVTDialog::HandleMessage(const QDR::Message& message)
{
    if (const auto* size = dynamic_cast<const PreviewSizeChanged*>(&message)) {
        if (mCuePointsView)
            ApplyCuePointsLayout(size->IsCollapsed());
    } else if (SelectedNewFormat::Matches(message) || PropertyVaultRefreshed::Matches(message)) {
        if (mCuePointsView)
            ApplyCuePointsLayout(mSettingsCollapsed);
    } else if (NewEventGenerated::Matches(message)) {
        ReportEvent();
    }
}

void QVTDialog::ReportEvent()
{
    qelui::ui::UI_Node* root = UI_GetRootNode();
    auto* manager = qelui::ui::UI_NodeManager::Get(false);
    // An event is shown only while this dialog's own root is the modal window. With another modal
    // window in front, or none, it is passed over and not kept here for later.
    if (manager == nullptr || manager->GetModalWindow() == nullptr ||
        static_cast<qelui::ui::UI_Node*>(manager->GetModalWindow()) != root)
        return;
    const Transcoder::LastEvent event = mTranscoder->GetLastEvent();
    // Both texts are needed; an event lacking either opens no box.
    if (event.title.empty() || event.description.empty())
        return;
    QVTUI::QVTMessageBox(UI_GetDrawSupplier(), root, event.title, event.description, QVTUI::kMessageBoxType_OK,
                         event.kind == 1 ? QVTUI::kIcon_Stop : QVTUI::kIcon_Question);
}

} // namespace QVT
