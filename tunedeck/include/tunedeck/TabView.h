// A view with a tab strip above a content area: every tab carries a
// caller's identifier and one content view, and only the selected tab's
// view shows. Subclasses hear of a user's click on a tab and of a
// context-menu request on one.
#pragma once

#include <map>
#include <memory>

#include "qelcore/Geometry.h"
#include "qelui/controls/Views.h"

namespace QVTUI {

class QVTTabView : public qelui::ui::UI_SubView {
public:
    using TabRect = zereviz::geom::RectT<long>;

    explicit QVTTabView(bool style);
    ~QVTTabView() override;
    const char* UI_GetClassName() const override { return "QVTTabView"; }

    void UI_Draw(paintrig::Paintrig& draw) override;
    bool UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event) override;
    bool UI_WantsKeyboardFocus() const override { return true; }
    void UI_SizeChanged(const qelui::ui::Rect& bounds) override;

    // The view's own operations, in this order.
    // A negative position, or one past the end, appends. A repeated
    // identifier adds nothing: the view and the title are dropped.
    virtual void AddTab(const qelui::ui::UI_NodeRef& view, const zereviz::UTF16String& title, int32_t identifier,
                        int32_t position);
    // Identifiers without a tab change nothing.
    virtual void SelectTabById(int32_t identifier);
    virtual void SetTabTitle(int32_t identifier, const zereviz::UTF16String& title);
    // -1 before any tab.
    virtual int32_t GetSelectedIndex() const { return mSelected; }
    virtual void SelectTabAt(int32_t position);
    // After a user's click on a tab; -1 for a position no identifier maps to.
    virtual void OnTabSelected(int32_t identifier) = 0;
    // A point in the view's coordinates: the tab's bottom-right corner.
    virtual void OnTabContextMenu(qelui::ui::Point point) = 0;
    // The tab strip's callback; the rectangle is in global coordinates.
    virtual void OnTabItemAction(qelui::controls::TabItemAction action, int32_t position, const TabRect* rect);

    qelui::controls::UI_TabWell* GetTabWell() const { return mTabWell.get(); }
    qelui::ui::UI_SubView* GetContentView() const { return mContent.get(); }

protected:
    // The tab's global rectangle in this view's coordinates.
    qelui::ui::Rect GlobalTabRectToLocal(const TabRect& rect) const;

private:
    qelui::ui::NodeRef<qelui::controls::UI_TabWell> mTabWell;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mContent;
    bool mStyle;
    int32_t mSelected = -1;
    std::map<int32_t, int32_t> mTabMap;
};

} // namespace QVTUI
