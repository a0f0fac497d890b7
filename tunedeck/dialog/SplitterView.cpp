// The split view between the preview side and the settings side.
#include <algorithm>

#include "qelui/ui/Theme.h"
#include "qelui/utility/ImageCache.h"
#include "qelui/utility/ResourceManager.h"
#include "tunedeck/AdvancedSettingsPaneView.h"
#include "tunedeck/Messages.h"
#include "tunedeck/SettingsDialogViews.h"

namespace QVTUI {

using qelui::ui::MouseAction;
using qelui::ui::Rect;

namespace {
// Divides the dialog into two sides with a bar that can be dragged, collapsed and restored.
// UI_DoMouseEvent sorts presses: a toggle flips mCollapsed, changes the split fraction and
// broadcasts the new state to the station, while another press may start a SplitViewCapture. The
// capture turns each drag position into a fraction through Limit, the same clamp that resizing
// uses. A fraction set while both children exist is followed by LayoutViews, so keep the two
// together.
constexpr int32_t kBarLeftColor = 30;
constexpr int32_t kBarRightColor = 29;
constexpr int32_t kCursorResize = 10;
constexpr int32_t kCursorArrow = 0;
constexpr float kSplitDirection = 1;
// A starting value only: unless the view is collapsed, UI_SizeChanged replaces it once a positive
// width arrives.
constexpr float kInitialFraction = 0.6f;
} // namespace

QVTSplitterView::QVTSplitterView(QDR::StationID station)
    : UI_SplitterView(int32_t(kSplitDirection), kInitialFraction, kBar), mStation(std::move(station))
{
}

QVTSplitterView::~QVTSplitterView() = default;

// Returns 0 when a view on the way down is absent or of another type, which leaves Limit with just
// its margin of 4.
float QVTSplitterView::PaneMinimumWidth() const
{
    // The preview side holds the cue splitter, whose top-left view is the pane.
    qelui::ui::UI_Node* side = GetTopLeftView();
    auto* splitter = side ? dynamic_cast<qelui::controls::UI_SplitterView*>(side->UI_GetChild(0)) : nullptr;
    auto* pane = splitter ? dynamic_cast<AdvancedSettingsPaneView*>(splitter->GetTopLeftView()) : nullptr;
    return pane ? pane->GetMinimumWidth() : 0;
}

// Reads the bar's left edge from the top-left view's rectangle, not from the fraction, so that hit
// tests and drawing agree on where the bar is.
float QVTSplitterView::SplitEdge() const
{
    const qelui::ui::UI_Node* side = GetTopLeftView();
    if (side == nullptr)
        return 0;
    const Rect r = side->UI_GetLocalRectF();
    return r.left + r.width;
}

// The width must be above 0, since both bounds divide by it. With a pane minimum of 396 and a
// width of 1000, low is 0.4, so a fraction of 0.3 comes back as 0.4.
float QVTSplitterView::Limit(float fraction, float width) const
{
    const float high = (width - kSettingsRoom) / width;
    const float low = (PaneMinimumWidth() + 4) / width;
    // The preview side's minimum wins over the settings side's room.
    return std::max(low, std::min(fraction, high));
}

void QVTSplitterView::UI_SizeChanged(const Rect& bounds)
{
    const float w = bounds.width;
    // With a child still absent there is no settings width to preserve, so the split just reserves
    // kSettingsRoom for that side.
    if (UI_GetChildCount() < 2) {
        if (w > 0)
            SetSplitFraction((w - kSettingsRoom) / w);
        return;
    }
    if (mCollapsed) {
        LayoutViews();
        UI_Invalidate();
    } else if (w > 0) {
        const qelui::ui::UI_Node* settings = GetBottomRightView();
        // Keeps the settings side at its present width, so the preview side takes up the change. A
        // settings width of 296 gives 0.7 at a width of 1000 and 0.75 at 1200. The width has to be
        // read before LayoutViews changes it.
        const float keep = 1 - ((settings ? settings->UI_GetLocalRectF().width : 0) + 4) / w;
        SetSplitFraction(Limit(keep, w));
        LayoutViews();
    }
    UI_UpdateNow();
}

bool QVTSplitterView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    if (target != this)
        return false;
    if (!event.IsAction(MouseAction::Press))
        return UI_SplitterView::UI_DoMouseEvent(target, event);
    const Rect bounds = UI_GetLocalRectF(false);
    const float w = bounds.width, h = bounds.height;
    const float x = event.GetPosition().x, y = event.GetPosition().y;
    const float b = SplitEdge();
    const bool onBar = b <= x && x < b + kBar;
    // While collapsed, the full height of the bar restores the split; while open, only the grip in
    // the middle collapses it.
    if (mCollapsed && onBar && 0 <= y && y < h) {
        SetSplitFraction(mSavedFraction);
        if (qelui::ui::UI_Node* settings = GetBottomRightView())
            settings->UI_Show();
        mCollapsed = false;
        LayoutViews();
        QDR::StationUtils::BroadcastMessage(mStation, QVT::PreviewSizeChanged(false));
        return true;
    }
    const float grip = (h - kGripHeight) / 2;
    if (!mCollapsed && onBar && grip <= y && y < grip + kGripHeight) {
        // Save before setting the collapsed fraction, or restoring would bring back the collapsed
        // position.
        mSavedFraction = GetSplitFraction();
        // Leaves 4 units at the right edge: a width of 1000 gives 0.996.
        SetSplitFraction((w - 4) / w);
        if (qelui::ui::UI_Node* settings = GetBottomRightView())
            settings->UI_Hide();
        mCollapsed = true;
        LayoutViews();
        QDR::StationUtils::BroadcastMessage(mStation, QVT::PreviewSizeChanged(true));
        return true;
    }
    // A press that toggled nothing becomes a drag, but only with two children to divide and a node
    // manager to hold the capture. Otherwise the base class handles it.
    if (UI_GetChildCount() >= 2) {
        if (auto* manager = qelui::ui::UI_NodeManager::Get(false)) {
            manager->BeginInputCapture(std::make_unique<SplitViewCapture>(this, event));
            return true;
        }
    }
    return UI_SplitterView::UI_DoMouseEvent(target, event);
}

void QVTSplitterView::UI_Draw(paintrig::Paintrig& draw)
{
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the bar below takes the place of the splitter's own
    UI_Node::UI_Draw(draw);
    paintrig::SurfaceInterface* surface = draw.GetSurface();
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const Rect bounds = UI_GetLocalRectF(false);
    const float b = SplitEdge();
    const Rect bar{b, 0, kBar, bounds.height};
    const paintrig::Ref<paintrig::Path> path = supplier.NewPath();
    path->AddRect(bar);
    // Both gradient points share the same y, so the colour runs across the bar, not down it.
    surface->FillLinearGradient(*path, qelui::ui::GetColor(kBarLeftColor), qelui::ui::GetColor(kBarRightColor),
                                paintrig::Point{bar.left, bar.top}, paintrig::Point{bar.left + bar.width, bar.top});
    auto* cache = GetModuleImageCache();
    if (cache == nullptr)
        return;
    const paintrig::Ref<paintrig::Image> grip =
        cache->GetImage(&supplier, GetModuleResourceManager(), mCollapsed ? "Gripper02" : "Gripper01");
    if (!grip)
        return;
    const float gw = float(grip->GetWidth()), gh = float(grip->GetHeight());
    // Centres the image on the bar in both directions. An image wider than the bar gives a
    // negative offset and overhangs equally on both sides.
    surface->DrawImage(*grip, paintrig::Point{b + (kBar - gw) / 2 - 0.5f, (bounds.height - gh) / 2 - 0.5f}, 1.0f);
}

// ---- the drag ---------------------------------------------------------------

SplitViewCapture::SplitViewCapture(QVTSplitterView* splitter, const qelui::ui::MouseEvent& press)
    : InputCapture(qelui::ui::KeepAlive(splitter), press), mSplitter(splitter),
      mPress(splitter->UI_LocalToGlobalF(press.GetPosition())), mFraction(splitter->GetSplitFraction())
{
}

bool SplitViewCapture::HandleMouseEvent(const qelui::ui::MouseEvent& event)
{
    if (event.IsAction(MouseAction::Drag)) {
        const float w = mSplitter->UI_GetLocalRectF(false).width;
        // The fraction below divides by this width, so a view without width ignores the drag.
        if (w > 0) {
            const float dx = event.GetPosition().x - mPress.x;
            // Works from the fraction and position at the press, not from the previous event, so
            // clamped moves don't add up. At a width of 1000, a start of 0.6 and a move of 50 ask
            // for 0.65 before Limit.
            mSplitter->SetSplitFraction(mSplitter->Limit((w * mFraction + dx) / w, w));
            mSplitter->LayoutViews();
            mSplitter->UI_UpdateNow();
        }
    } else if (event.IsEndDragEvent(GetInitialMouseEvent())) {
        if (auto* manager = qelui::ui::UI_NodeManager::Get(false))
            manager->EndInputCapture(false);
    }
    return false;
}

// A cancelled drag returns to the fraction it started from; a normal end keeps the last one set.
void SplitViewCapture::CaptureEnded(bool cancelled)
{
    // HandleCursor reads this to choose between the resize cursor and the arrow.
    mCancelled = cancelled;
    if (cancelled) {
        mSplitter->SetSplitFraction(mFraction);
        mSplitter->LayoutViews();
    }
}

bool SplitViewCapture::HandleCursor(qelui::ui::Point)
{
    if (auto* resources = qelui::ui::UI_NodeManager::Get(false)->GetResourceManager())
        resources->DisplayCursor(mCancelled ? kCursorArrow : kCursorResize);
    return true;
}

} // namespace QVTUI
