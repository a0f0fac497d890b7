/*
 * Runs a collapsible row of the settings list: a header with a triangle, a label and an optional
 * check box, and child rows beneath it. Create puts the controls straight into the parent view and
 * the destructor takes them out again. Layout stores the bounds from which Draw later paints, so a
 * change of expansion needs a new layout before it looks right. A click first changes the group's
 * own state and children and is then broadcast, which lets the list lay itself out or inform the
 * exporter. A group without children has no height and hides its controls.
 */
#include "tunedeck/GroupPropertyItem.h"

#include <cmath>

#include "QDR/Exceptions.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "tunedeck/Messages.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/WidgetPropertyItem.h"

namespace QVT {

namespace {

constexpr float kControlSize = 14.0f;
constexpr float kHeaderHeight = 17.0f;
constexpr float kGap = 10.0f;
constexpr int32_t kLabelColour = 282;

using qelui::ui::Rect;

} // namespace

// Hands back a new group in *out with one reference that belongs to the caller. parentView must
// not be null, as the controls are added to it at once; a null label becomes an empty one.
void GroupPropertyItem::Create(GroupPropertyItem** out, uint32_t id, qelui::ui::UI_Node* parentView,
                               const char16_t* label, const Rect& bounds, const QDR::StationID& station,
                               bool optionalGroup, bool hasCheckBox, bool checked,
                               QDR::InterfaceRef<Kvx::IExporterParam> param)
{
    PropertyItemRef hold(new GroupPropertyItem());
    auto* group = static_cast<GroupPropertyItem*>(hold.get());
    group->mID = id;
    group->mHasCheckBox = hasCheckBox;
    group->mOptionalGroup = optionalGroup;
    group->mChecked = checked;
    // Kept as edges (left, top, right, bottom), not as a position with a size.
    group->mBounds[0] = bounds.left;
    group->mBounds[1] = bounds.top;
    group->mBounds[2] = bounds.left + bounds.width;
    group->mBounds[3] = bounds.top + bounds.height;
    group->mLabel = label ? label : u"";
    group->mStation = station;
    group->mParam = std::move(param);
    group->mParentView = parentView;

    float x = bounds.left;
    const float top = bounds.top;
    if (hasCheckBox) {
        x = bounds.left + 10.0f;
        group->mCheckBox = qelui::ui::NodeRef<qelui::controls::UI_Checkbox>(new qelui::controls::UI_Checkbox());
        qelui::controls::UI_Checkbox* box = group->mCheckBox.get();
        box->UI_SetLocalRectF({x, top, kControlSize, kControlSize});
        box->UI_Show();
        box->SetValue(checked ? 1 : 0);
        box->SetWantsKeyboardFocus(true);
        parentView->ChildPushBack(qelui::ui::UI_NodeRef(box));
        const boost::shared_ptr<Transcoder> transcoder = QVTDialog::GetTranscoder();
        // While the sequence settings are matched, the box can be used only if the transcoder has
        // a post-processing group for the enclosing multi-group. Without a transcoder, or with
        // matching off, it stays usable.
        if (transcoder && transcoder->GetMatchSequenceSettings()) {
            ParamRef multiGroup = GetEnclosingMultiGroup(group->mParam.Get_NoThrow());
            if (!multiGroup)
                throw QDR::NullInterfaceException();
            if (!transcoder->HasPostProcessingGroup(multiGroup->GetIdentifier()))
                box->UI_SetDisabled(true);
        }
        // Attached after SetValue, so that setting the initial state cannot run OnCheckChanged and
        // reach the exporter. The callback holds a plain pointer; a counted one would form a cycle
        // through the group's own box.
        box->NotifyWhenChanged([group](const qelui::controls::ChangedMessage&) { group->OnCheckChanged(); });
        x = x + kControlSize + 10.0f;
    }
    // These positions last until the first Layout, which puts the triangle to the left of the box.
    // For bounds.left = 100 the triangle starts at 139 with a box and at 105 without one.
    x = x + 5.0f;
    group->mTriangle = qelui::ui::NodeRef<qelui::controls::UI_DisclosureTriangleButton>(
        new qelui::controls::UI_DisclosureTriangleButton());
    qelui::controls::UI_DisclosureTriangleButton* triangle = group->mTriangle.get();
    group->mTriangleBox = {x, top, kControlSize, kControlSize};
    triangle->UI_SetLocalRectF(group->mTriangleBox);
    triangle->UI_Show();
    parentView->ChildPushBack(qelui::ui::UI_NodeRef(triangle));
    triangle->SetValue(group->mExpanded ? 1 : 0);
    group->SetExpanded(group->mExpanded);
    triangle->NotifyWhenChanged([group](const qelui::controls::ChangedMessage&) { group->OnDisclosureChanged(); });

    // hold gives up its reference on return; this one is the caller's.
    group->AddRef();
    *out = group;
}

GroupPropertyItem::~GroupPropertyItem()
{
    if (mParentView) {
        if (mTriangle)
            mParentView->ChildRemove(mTriangle.get());
        if (mCheckBox)
            mParentView->ChildRemove(mCheckBox.get());
    }
}

// The widest label among the children, counted even while the group is collapsed; 0 without
// children. The group's own label is left out, since it sits in the header and not in the label
// column.
float GroupPropertyItem::GetLabelWidth()
{
    float width = 0;
    for (PropertyItem* child : mChildren)
        width = std::max(width, child->GetLabelWidth());
    return width;
}

// Collapsed children keep their old width. Opening the group by its triangle leads to a new list
// layout, which calls this again.
void GroupPropertyItem::SetLabelWidth(float width)
{
    if (!mExpanded)
        return;
    for (PropertyItem* child : mChildren)
        child->SetLabelWidth(width);
}

// Brings a new child into line with the group: disabled when the box is unchecked, hidden when the
// group is collapsed.
void GroupPropertyItem::InsertChild(PropertyItem* item, uint32_t afterID)
{
    // Must be read before the base call, after which the group has a child in any case.
    const bool hadChildren = HasChildren();
    PropertyItem::InsertChild(item, afterID);
    if (mHasCheckBox) {
        if (mChecked)
            item->Enable();
        else
            item->Disable();
    }
    if (!hadChildren && mTriangle)
        mTriangle->UI_Invalidate();
    if (mExpanded)
        item->Show();
    else
        item->Hide();
}

// Places the header at top and the shown children below it, each 20 narrower than its parent. With
// top = 100 and two shown children of height 20, the header ends at 117, the children take 127 to
// 147 and 157 to 177, and the bottom is 187. GetHeight gives the matching 87, so the two have to
// use the same gaps.
void GroupPropertyItem::Layout(uint32_t level, float top, float width)
{
    mLevel = level;
    const float indent = float(level) * 10.0f + 15.0f;
    float y = top + kHeaderHeight;
    if (mExpanded) {
        for (PropertyItem* child : mChildren) {
            if (!child->IsShown())
                continue;
            y += kGap;
            child->Layout(level + 1, y, width - 20.0f);
            y += child->GetHeight();
        }
        y += kGap;
    }
    mBounds[0] = indent;
    mBounds[1] = top;
    mBounds[2] = indent + width;
    mBounds[3] = y;
    // Centres the 14 high triangle in the 17 high header, 1.5 below its top.
    mTriangleBox = {mBounds[0] + 5.0f, mBounds[1] + (kHeaderHeight - kControlSize) * 0.5f, kControlSize, kControlSize};
    mTriangle->UI_SetLocalRectF(mTriangleBox);
    if (mCheckBox)
        mCheckBox->UI_SetLocalRectF({mTriangleBox.left + kControlSize + 5.0f,
                                     mTriangleBox.top + (kHeaderHeight - kControlSize) * 0.5f, kControlSize,
                                     kControlSize});
}

float GroupPropertyItem::GetHeight()
{
    // A height of 0 tells ParamListView::LayoutItems to leave out the gap after this row too.
    if (mChildren.empty())
        return 0.0f;
    float height = kHeaderHeight;
    if (mExpanded) {
        for (PropertyItem* child : mChildren)
            height += child->GetHeight() + kGap;
        height += kGap;
    }
    return height;
}

void GroupPropertyItem::Show()
{
    // Returns before the base Show, so an empty group does not become shown through this call.
    if (mChildren.empty()) {
        mTriangle->UI_Hide();
        if (mCheckBox)
            mCheckBox->UI_Hide();
        return;
    }
    PropertyItem::Show();
    mTriangle->UI_Show();
    if (mCheckBox)
        mCheckBox->UI_Show();
    // The children follow the check box again each time the group is shown.
    if (mHasCheckBox)
        EnableChildren(mChecked);
    if (mExpanded)
        for (PropertyItem* child : mChildren)
            child->Show();
}

// Hides the children in either state but leaves mExpanded alone, so a later Show brings back the
// same view.
void GroupPropertyItem::Hide()
{
    PropertyItem::Hide();
    mTriangle->UI_Hide();
    if (mCheckBox)
        mCheckBox->UI_Hide();
    for (PropertyItem* child : mChildren)
        child->Hide();
}

void GroupPropertyItem::EnableChildren(bool enable)
{
    for (PropertyItem* child : mChildren) {
        if (enable)
            child->Enable();
        else
            child->Disable();
    }
}

// Enabling and disabling act on the children only; the triangle stays usable, so a disabled group
// can still be opened and closed.
void GroupPropertyItem::Enable() { EnableChildren(true); }
void GroupPropertyItem::Disable() { EnableChildren(false); }

// Changes the state and the children's visibility but lays nothing out; the caller has to do that
// afterwards.
void GroupPropertyItem::SetExpanded(bool expanded)
{
    mExpanded = expanded;
    mTriangle->SetValue(expanded ? 1 : 0);
    for (PropertyItem* child : mChildren) {
        if (expanded)
            child->Show();
        else
            child->Hide();
    }
}

void GroupPropertyItem::Draw(paintrig::Paintrig& draw)
{
    if (mChildren.empty()) {
        mTriangle->UI_Hide();
        return;
    }
    mTriangle->UI_Show();
    const float left = mBounds[0], top = mBounds[1], right = mBounds[2], bottom = mBounds[3];
    // The middle of the header, 8.5 below its top, rounded to a whole unit to keep the line sharp:
    // top = 100 gives 109.
    const float lineY = std::floor(top + 8.5f + 0.5f);
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const paintrig::FontP font = supplier.NewFont(qelui::ui::GetFontName(1), u"Bold", 11.0f);
    const float ascent = font->GetAscent(), descent = font->GetDescent();
    const float textWidth = font->GetTextWidth(mLabel);
    const float checkShift = mHasCheckBox ? kControlSize + 5.0f : 0.0f;
    const float labelX = left + 10.0f + kControlSize + checkShift;
    // Centres the text on the line. With ascent 9 and descent 3 the baseline lies 3 below lineY,
    // and the text reaches from 6 above it to 6 below.
    const float baseline = lineY + (ascent - descent) * 0.5f;
    if (!mExpanded) {
        // The divider starts 5 after the label. With left = 15, text 60 wide and no box, the label
        // runs from 39 to 99 and the divider begins at 104; a box moves both by 19.
        const float x = left + textWidth + 24.0f + 5.0f + checkShift;
        qelui::controls::UI_Divider::Draw(draw, Rect{x, lineY, right - x, 2.0f});
    } else {
        // The frame's top edge runs through the middle of the header, and this opening keeps it
        // clear of the controls and label. It ends at left + textWidth + 29, where the collapsed
        // divider would begin.
        const Rect gap{left + 2.0f, lineY, textWidth + 27.0f + (mHasCheckBox ? 19.0f : 0.0f), kHeaderHeight};
        qelui::controls::UI_OutlineBox::Draw(draw, Rect{left, lineY, right - left, bottom - top}, 0, 0, 0, 0, 0, &gap);
    }
    // The toolkit's text origin is the top of the line.
    draw.GetSurface()->DrawString(*supplier.NewBrush(qelui::ui::GetColor(kLabelColour)), *font, mLabel,
                                  paintrig::Point{labelX, baseline - ascent}, qelui::controls::kAlignLeft, -1, 0);
    for (PropertyItem* child : mChildren)
        if (child->GetKind() == 3)
            child->Draw(draw);
}

// The editor's disabled state is set before the broadcast, because ParamListView answers the
// message by reporting the parameter to the exporter, which should find the new state.
void GroupPropertyItem::OnCheckChanged()
{
    mChecked = mCheckBox->GetValue() == 1;
    EnableChildren(mChecked);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(mParam);
    if (!editor)
        throw QDR::NullInterfaceException();
    editor->SetIsDisabled(!mChecked);
    QDR::StationUtils::BroadcastMessage(mStation, GroupPropertyCheckedStateChanged(mParam, mChecked));
}

// Expansion changes before the message goes out, since the list reads IsExpanded and the row
// heights while handling it.
void GroupPropertyItem::OnDisclosureChanged()
{
    SetExpanded(mTriangle->GetValue() == 1);
    QDR::StationUtils::BroadcastMessage(mStation, DisclosureStateChanged());
}

} // namespace QVT
