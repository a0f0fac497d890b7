/*
 * Keeps a tab strip and a content node in step: the tab at a position belongs to the content child
 * at the same position, and selecting it hides the previous child and shows the new one. Callers
 * name tabs by identifier, which the map turns into a position. A click travels from the strip's
 * callback to OnTabItemAction, which switches the tab and then calls OnTabSelected, where a
 * subclass can react. Selection by identifier from code does not go through that hook. Layout puts
 * the content below the strip and gives its children the full content area.
 */
#include "tunedeck/TabView.h"

#include <cmath>

namespace QVTUI {

using qelui::controls::TabItemAction;
using qelui::controls::UI_TabWell;
using qelui::ui::MouseAction;
using qelui::ui::NodeRef;
using qelui::ui::Point;
using qelui::ui::Rect;
using qelui::ui::UI_NodeRef;

QVTTabView::QVTTabView(bool style) : mStyle(style)
{
    // Through the virtual table, so a subclass's OnTabItemAction hears the
    // strip.
    auto callback =
        std::make_shared<UI_TabWell::Callback>([this](TabItemAction action, int32_t position, const TabRect* rect) {
            OnTabItemAction(action, position, rect);
        });
    // The strip is added before the content, and UI_Draw paints them in that order as well.
    mTabWell = NodeRef<UI_TabWell>(new UI_TabWell(std::move(callback), mStyle));
    mTabWell->UI_Show(true);
    ChildPushBack(UI_NodeRef(mTabWell.get()));
    mContent = NodeRef<qelui::ui::UI_SubView>(new qelui::ui::UI_SubView());
    mContent->UI_Show(true);
    ChildPushBack(UI_NodeRef(mContent.get()));
    if (auto* flyout = mTabWell->GetFlyout())
        if (auto* gripper = flyout->GetTabWellGripper())
            gripper->UI_Hide(true);
}

QVTTabView::~QVTTabView()
{
    mTabMap.clear();
    // The strip may outlive this view in someone's hands: it must not call
    // back into it.
    mTabWell->SetCallback(std::shared_ptr<UI_TabWell::Callback>());
    mContent = nullptr;
    mTabWell = nullptr;
}

void QVTTabView::AddTab(const UI_NodeRef& view, const zereviz::UTF16String& title, int32_t identifier, int32_t position)
{
    const auto count = static_cast<int32_t>(mContent->UI_GetChildCount());
    // A negative or too large position appends: with two tabs, both -1 and 5 become 2.
    if (position < 0 || position > count)
        position = count;
    // Tested before the strip or the content is touched, so a repeated identifier leaves no
    // half-added tab behind. The caller is not told.
    if (mTabMap.count(identifier) != 0)
        return;
    mTabWell->AddTab(position, title, false, true);
    // Hides the first child of the tab item; SelectTabAt does the same again after bringing a tab
    // to the front.
    if (auto* item = mTabWell->GetTabItem(static_cast<size_t>(position)))
        if (auto* first = item->UI_GetChild(0))
            first->UI_Hide(true);
    mTabWell->SetLocked(static_cast<size_t>(position), true);
    qelui::ui::UI_Node* node = view.get();
    // Must use the same position as the strip's AddTab above, since selection uses one number for
    // both.
    mContent->ChildInsert(static_cast<size_t>(position), view);
    if (node != nullptr)
        node->UI_Show(false);
    // The first tab added becomes the selected one, so the view does not stay blank. Views added
    // later remain hidden until they are chosen.
    if (mSelected == -1) {
        mSelected = position;
        SelectTabAt(position);
    }
    mTabMap[identifier] = position;
    UI_Invalidate(nullptr, qelui::ui::kInvalidateDefault);
}

// An unknown identifier is ignored and the present tab stays.
void QVTTabView::SelectTabById(int32_t identifier)
{
    const auto it = mTabMap.find(identifier);
    if (it != mTabMap.end())
        SelectTabAt(it->second);
}

void QVTTabView::SetTabTitle(int32_t identifier, const zereviz::UTF16String& title)
{
    const auto it = mTabMap.find(identifier);
    if (it != mTabMap.end())
        mTabWell->UpdateTabName(static_cast<size_t>(it->second), title);
}

void QVTTabView::SelectTabAt(int32_t position)
{
    const auto count = static_cast<int32_t>(mContent->UI_GetChildCount());
    // Hiding comes before showing, so selecting the current tab again ends with its view visible.
    if (mSelected >= 0 && mSelected < count)
        mContent->UI_GetChild(static_cast<size_t>(mSelected))->UI_Show(false);
    if (position >= 0 && position < count) {
        mSelected = position;
        mTabWell->SetFrontmost(position);
        if (auto* item = mTabWell->GetTabItem(static_cast<size_t>(position)))
            if (auto* first = item->UI_GetChild(0))
                first->UI_Hide(true);
        mContent->UI_GetChild(static_cast<size_t>(position))->UI_Show(true);
    }
}

Rect QVTTabView::GlobalTabRectToLocal(const TabRect& rect) const
{
    // Converts two opposite corners and takes the size from their difference, so the size is in
    // local units too. With a plain offset of 40 and 30, a tab at 100, 50 sized 80 by 20 becomes
    // 60, 20 with the same size.
    const Point topLeft = UI_GlobalToLocalF({static_cast<float>(rect.x), static_cast<float>(rect.y)});
    const Point bottomRight =
        UI_GlobalToLocalF({static_cast<float>(rect.x + rect.width), static_cast<float>(rect.y + rect.height)});
    return Rect{topLeft.x, topLeft.y, bottomRight.x - topLeft.x, bottomRight.y - topLeft.y};
}

void QVTTabView::OnTabItemAction(TabItemAction action, int32_t position, const TabRect* rect)
{
    // Held to the end of the method, because the hooks called below can run subclass code that
    // lets go of this view.
    const auto keep = qelui::ui::KeepAlive(this);
    if (action == TabItemAction::TabClicked) {
        SelectTabAt(position);
        int32_t identifier = -1;
        // The map goes from identifier to position, so the way back is a search; -1 is reported
        // when no tab matches.
        for (const auto& [id, pos] : mTabMap)
            if (pos == position) {
                identifier = id;
                break;
            }
        UI_Invalidate(nullptr, qelui::ui::kInvalidateDefault);
        UI_GainKeyboardFocus();
        OnTabSelected(identifier);
    } else if (action == TabItemAction::ContextMenu && rect != nullptr) {
        // The menu point is the tab's lower right corner: a local rectangle at 60, 20 sized 80 by
        // 20 gives 140, 40.
        const Rect r = GlobalTabRectToLocal(*rect);
        OnTabContextMenu(Point{r.left + r.width, r.top + r.height});
    }
}

bool QVTTabView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    if (event.IsAction(MouseAction::Press) && event.GetButton() == 1 && target == this) {
        UI_GainKeyboardFocus();
        return true;
    }
    return false;
}

void QVTTabView::UI_Draw(paintrig::Paintrig& draw)
{
    for (qelui::ui::UI_Node* child :
         {static_cast<qelui::ui::UI_Node*>(mTabWell.get()), static_cast<qelui::ui::UI_Node*>(mContent.get())}) {
        if (!child->UI_IsShown())
            continue;
        // Saving and restoring the state around each child keeps the strip's clip from also
        // cutting off the content.
        draw.GetSurface()->PushState();
        UI_ClipToRect(draw, child->UI_GetLocalRectF());
        UI_DispatchDrawToChild(draw, *child);
        draw.GetSurface()->PopState();
    }
}

void QVTTabView::UI_SizeChanged(const Rect& bounds)
{
    // The strip's height depends on the width available, so it is asked for first and the content
    // gets what remains.
    const auto tabHeight =
        static_cast<float>(mTabWell->GetTabWellHeight(static_cast<int32_t>(std::lround(bounds.width))));
    mTabWell->UI_SetLocalRectF(Rect{1, 0, bounds.width - 1, tabHeight});
    // Leaves a gap of 3 under the strip. For bounds at top 0 with height 200 and a strip of 24,
    // the content starts at 27 and is 173 high.
    const float top = tabHeight + 3;
    mContent->UI_SetLocalRectF(Rect{0, top, bounds.width, bounds.top + bounds.height - top});
    const Rect content = mContent->UI_GetLocalRectF(false);
    // Hidden views are sized as well, so switching tabs needs no new layout.
    for (size_t i = 0; i < mContent->UI_GetChildCount(); ++i)
        mContent->UI_GetChild(i)->UI_SetLocalRectF(Rect{0, 0, content.width, content.height});
}

} // namespace QVTUI
