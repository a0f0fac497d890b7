/*
 * Ties two child rows together with a link button that switches the transcoder's width/height
 * constraint. Create builds the button, adds it to the parent view and records the current frame
 * size in the transcoder; each click writes the constraint and records the size again. Layout
 * places the rows and works out where the link lines run, and Draw uses those positions to place
 * the button and stroke the lines, so a layout has to come before drawing. The expanded flag
 * decides whether added children appear and whether the lines are drawn.
 */
#include "tunedeck/ConstrainedGroupPropertyItem.h"

#include <algorithm>

#include "Kvx/ParamValue.h"
#include "qelcore/Localizer.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/WidgetPropertyItem.h"

namespace QVT {

using qelui::ui::Rect;

ConstrainedLinkButton::~ConstrainedLinkButton() = default;

void ConstrainedGroupPropertyItem::Create(ConstrainedGroupPropertyItem** out, uint32_t id,
                                          qelui::ui::UI_Node* parentView, const Rect& bounds,
                                          const boost::shared_ptr<Transcoder>& transcoder)
{
    // Owns the item while the rest of the setup runs, so an exception on the way does not leak it.
    PropertyItemRef hold(new ConstrainedGroupPropertyItem());
    auto* pair = static_cast<ConstrainedGroupPropertyItem*>(hold.get());
    pair->mID = id;
    pair->mBounds[0] = bounds.left;
    pair->mBounds[1] = bounds.top;
    // The incoming rectangle has a width and height, the stored bounds are edges: left 10, top 20,
    // width 100, height 30 become 10, 20, 110, 50.
    pair->mBounds[2] = bounds.left + bounds.width;
    pair->mBounds[3] = bounds.top + bounds.height;
    pair->mStation = transcoder->GetStationID();
    pair->mTranscoder = transcoder;
    pair->mParentView = parentView;

    pair->mLinkButton = qelui::ui::NodeRef<ConstrainedLinkButton>(new ConstrainedLinkButton(transcoder));
    ConstrainedLinkButton* button = pair->mLinkButton.get();
    button->NotifyWhenChanged([pair](const qelui::controls::ChangedMessage&) { pair->OnLinkClicked(); });
    button->SetDisplayBorderAlways(true);
    // The button keeps its value after a click, which OnLinkClicked then reads as the new state.
    button->SetSpringBack(false);
    button->UI_SetEnabled(true);
    button->UI_SetToolTip(zereviz::config::Localize("$$$/QVTTuneDeck/WidthHeightConstrainedDesc=Select to maintain "
                                                    "the frame aspect ratio while resizing."),
                          400);
    button->SetValue(transcoder->GetWidthHeightConstraint() ? 1 : 0);
    button->SetWantsKeyboardFocus(true);
    parentView->ChildPushBack(qelui::ui::UI_NodeRef(button));
    pair->CaptureBaseFrame();

    // This reference belongs to the caller, who gets the item through out; hold drops its own at
    // the end of the scope.
    pair->AddRef();
    *out = pair;
}

ConstrainedGroupPropertyItem::~ConstrainedGroupPropertyItem()
{
    // The button is a child of the parent view and its handler holds a plain pointer to this item,
    // so it has to leave the view together with the item.
    if (mParentView && mLinkButton)
        mParentView->ChildRemove(mLinkButton.get());
}

// Reads the frame size from the selected target and stores it as the linked base size. Without a
// width parameter neither value changes; without a height parameter the width has already been
// stored and the old height stays.
void ConstrainedGroupPropertyItem::CaptureBaseFrame()
{
    ParamRef target = mTranscoder->GetSelectedTargetParams();
    ParamRef width;
    FindParamByIdentifier(target.Get_NoThrow(), u"KSTVVideoWidth", width);
    if (!width)
        return;
    Kvx::ParamValue<int32_t> value;
    width->GetValue(&value);
    mTranscoder->SetLinkedFrameWidth(uint32_t(value.GetValue()));
    ParamRef height;
    FindParamByIdentifier(target.Get_NoThrow(), u"KSTVVideoHeight", height);
    if (!height)
        return;
    height->GetValue(&value);
    mTranscoder->SetLinkedFrameHeight(uint32_t(value.GetValue()));
}

void ConstrainedGroupPropertyItem::OnLinkClicked()
{
    mTranscoder->SetWidthHeightConstraint(mLinkButton->GetValue() == 1);
    // Taken again on every click, on linking and unlinking alike, so the base is the frame size at
    // that moment.
    CaptureBaseFrame();
}

// The opposite direction to OnLinkClicked: it brings the button in line with a constraint changed
// elsewhere and leaves the base size alone.
void ConstrainedGroupPropertyItem::RefreshLink()
{
    mLinkButton->SetValue(mTranscoder->GetWidthHeightConstraint() ? 1 : 0);
}

float ConstrainedGroupPropertyItem::GetLabelWidth()
{
    float width = 0;
    for (PropertyItem* child : mChildren)
        width = std::max(width, child->GetLabelWidth());
    return width;
}

void ConstrainedGroupPropertyItem::SetLabelWidth(float width)
{
    // While collapsed the children keep the label width they had.
    if (!mExpanded)
        return;
    for (PropertyItem* child : mChildren)
        child->SetLabelWidth(width);
}

void ConstrainedGroupPropertyItem::InsertChild(PropertyItem* item, uint32_t afterID)
{
    // The base class files the child first; its visibility is then matched to the group's state,
    // so a row added to a collapsed group stays hidden.
    PropertyItem::InsertChild(item, afterID);
    if (mExpanded)
        item->Show();
    else
        item->Hide();
}

void ConstrainedGroupPropertyItem::Layout(uint32_t level, float top, float width)
{
    mLevel = level;
    // Ten units per level after a margin of 15, so level 2 starts at 35.
    const float indent = float(level) * 10.0f + 15.0f;
    float bottom = top;
    // Places the first two children, and only when both are shown. Otherwise the bounds shrink to
    // zero height at top and the link positions keep their last values.
    if (mChildren.size() >= 2 && mChildren[0]->IsShown() && mChildren[1]->IsShown()) {
        mChildren[0]->Layout(level + 1, top, width - 20.0f);
        mLinkTop = top + 10.0f;
        // With top 100 and two rows 20 high, the second row starts at 130. The link then runs from
        // 110 to 140, the middle of each row.
        const float y = top + mChildren[0]->GetHeight() + 10.0f;
        mLinkBottom = y + mChildren[1]->GetHeight() * 0.5f;
        mChildren[1]->Layout(level + 1, y, width - 20.0f);
        bottom = y;
    }
    mBounds[0] = indent;
    mBounds[1] = top;
    mBounds[2] = indent + width;
    mBounds[3] = bottom;
}

// Each child adds 10 units of spacing, the last one too: two rows of 20 give 60.
float ConstrainedGroupPropertyItem::GetHeight()
{
    float height = 0;
    for (PropertyItem* child : mChildren)
        height += child->GetHeight() + 10.0f;
    return height;
}

void ConstrainedGroupPropertyItem::Show()
{
    // An empty group stays as it is, and its expanded flag is not touched.
    if (mChildren.empty())
        return;
    PropertyItem::Show();
    mExpanded = true;
    mLinkButton->UI_Show();
    for (PropertyItem* child : mChildren)
        child->Show();
}

void ConstrainedGroupPropertyItem::Hide()
{
    PropertyItem::Hide();
    mExpanded = false;
    for (PropertyItem* child : mChildren)
        child->Hide();
    mLinkButton->UI_Hide();
}

void ConstrainedGroupPropertyItem::Enable() { mLinkButton->UI_SetEnabled(true); }
void ConstrainedGroupPropertyItem::Disable() { mLinkButton->UI_SetEnabled(false); }

void ConstrainedGroupPropertyItem::SetExpanded(bool expanded)
{
    mExpanded = expanded;
    for (PropertyItem* child : mChildren)
        child->Show();
    mLinkButton->UI_Show();
}

void ConstrainedGroupPropertyItem::Draw(paintrig::Paintrig& draw)
{
    if (mChildren.size() < 2)
        return;
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    (void)mChildren[0]->GetControlRight();
    const float x = mChildren[1]->GetControlRight();
    // Worked out anew at each draw: the button is usable while at least one of the two rows is.
    // This overrides whatever Enable or Disable set before.
    mLinkButton->UI_SetEnabled(!(mChildren[0]->IsDisabled() && mChildren[1]->IsDisabled()));
    mLinkButton->UI_SetLocalRectF({x + 20.0f, mLinkTop, 20.0f, 20.0f});
    if (!mExpanded)
        return;
    const paintrig::Ref<paintrig::Pen> pen = supplier.NewPen(paintrig::Color{0, 0, 0, 1.0f}, 2.0f);
    auto stroke = [&](paintrig::Point from, paintrig::Point to) {
        paintrig::Ref<paintrig::Path> path = supplier.NewPath();
        path->MoveTo(from);
        path->LineTo(to);
        draw.GetSurface()->StrokePath(*pen, *path);
    };
    // Three strokes form a bracket open to the left. With x 200 and a link from 110 to 140 it runs
    // from (200,110) by (210,110) and (210,140) to (200,140), with the button's left edge at 220.
    stroke({x, mLinkTop}, {x + 10.0f, mLinkTop});
    stroke({x + 10.0f, mLinkTop}, {x + 10.0f, mLinkBottom});
    stroke({x + 10.0f, mLinkBottom}, {x, mLinkBottom});
}

} // namespace QVT
