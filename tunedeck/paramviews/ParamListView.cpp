/*
 * Holds the root rows of a scrolling settings list, places them one below the other and paints
 * them. mItems owns one reference to each root, while mRowIndex is a shortcut from ID to row that
 * owns nothing and must be emptied before rows can go away. AddItem and RemoveItem change the tree
 * without laying it out, so LayoutItems has to follow. Messages from the list's own station and,
 * after Initialize, from the transcoder's station arrive in HandleMessage, which lays the list out
 * again or reports a changed group to the exporter.
 */
#include "tunedeck/ParamListView.h"

#include <algorithm>
#include <cmath>

#include "QDR/Exceptions.h"
#include "qelcore/Error.h"
#include "qelcore/Localizer.h"
#include "qelui/controls/Controls.h"
#include "tunedeck/GroupPropertyItem.h"
#include "tunedeck/Messages.h"
#include "tunedeck/Transcoder.h"
#include "tunedeck/WidgetPropertyItem.h"

namespace QVTUI {

namespace {

constexpr uint32_t kScrollViewFlags = 10;
constexpr int32_t kTextColour = 282;
constexpr int32_t kAlignCentre = 1;

using qelui::ui::Rect;

} // namespace

ParamListView::ParamListView(boost::shared_ptr<QVT::Transcoder> transcoder)
    : UI_ScrollView(kScrollViewFlags), mTranscoder(std::move(transcoder))
{
    mOwnStation = QDR::StationRegistry::RegisterUniqueStation();
    QDR::StationUtils::AddListener(mOwnStation, static_cast<QDR::Listener*>(this));
}

ParamListView::~ParamListView()
{
    // The transcoder's station is left only if it was joined. This needs the transcoder's ID,
    // which is why mTranscoder is released last.
    if (mListening && mTranscoder)
        QDR::StationUtils::RemoveListener(mTranscoder->GetStationID(), static_cast<QDR::Listener*>(this));
    QDR::StationUtils::RemoveListener(mOwnStation, static_cast<QDR::Listener*>(this));
    QDR::StationRegistry::DisposeStation(mOwnStation);
    DropItems();
    mTranscoder.reset();
}

void ParamListView::DropItems()
{
    // The rows are moved to a local list first, so code that runs during a release finds the view
    // empty and not half released.
    std::vector<QVT::PropertyItem*> items;
    items.swap(mItems);
    // The index holds plain pointers, which must not outlive the references given up below.
    mRowIndex.clear();
    // Last row first, so each row's widgets leave the end of the content
    // view's children and the toolkit moves none of the others.
    for (auto it = items.rbegin(); it != items.rend(); ++it)
        (*it)->Release();
}

bool ParamListView::Build() { return true; }

void ParamListView::Initialize()
{
    Build();
    LayoutItems();
    ListenOnTranscoder();
}

// May be called repeatedly: mListening keeps the list from being registered twice and so from
// handling each message twice.
void ParamListView::ListenOnTranscoder()
{
    if (mListening || !mTranscoder)
        return;
    QDR::StationUtils::AddListener(mTranscoder->GetStationID(), static_cast<QDR::Listener*>(this));
    mListening = true;
}

void ParamListView::Clear()
{
    DropItems();
    // AddItem only ever raises this width, so it has to start again from 0 for the next set of
    // rows.
    mMaxLabelWidth = 0;
    SetContentRectF(UI_GetLocalRectF(false));
    UpdateScrollView();
    UI_Invalidate();
}

// Adds a row below parentID, or as a root when parentID is 0. Returns 0 on success and 1 when the
// parent is not found; in that case hold releases the row.
uint32_t ParamListView::AddItem(uint32_t parentID, QVT::PropertyItem* item, uint32_t afterID)
{
    zereviz::config::CheckInputContract(item != nullptr, "inItem!=NULL", "src/ParamListView", __LINE__);
    // The caller's reference is consumed whatever happens.
    QVT::PropertyItemRef hold(item, false);
    // A new optional group takes over the list's present expansion state before it is inserted.
    if (item->IsGroup() && item->IsOptionalGroup())
        if (auto* group = dynamic_cast<QVT::GroupPropertyItem*>(item))
            group->SetExpanded(mAllExpanded);
    if (parentID != 0) {
        QVT::PropertyItem* parent = FindParentRow(parentID);
        if (!parent)
            return 1;
        parent->InsertChild(item, afterID);
    } else {
        // hold drops the caller's reference at the end, so mItems needs one of its own.
        item->AddRef();
        // With roots 4, 7 and 9, an afterID of 4 inserts between 4 and 7, while an ID that no root
        // has, such as 5, inserts at the front. kNoItemID appends.
        if (afterID < QVT::kNoItemID) {
            auto it = std::find_if(mItems.begin(), mItems.end(),
                                   [afterID](QVT::PropertyItem* root) { return root->GetID() == afterID; });
            mItems.insert(it == mItems.end() ? mItems.begin() : it + 1, item);
        } else {
            mItems.push_back(item);
        }
    }
    // emplace keeps an entry that is already there, so for a repeated ID the row indexed first
    // remains the one found.
    mRowIndex.emplace(item->GetID(), item);
    mMaxLabelWidth = std::max(mMaxLabelWidth, item->GetLabelWidth());
    return 0;
}

// The pointer returned is borrowed: the caller must not release it, and it is valid only as long
// as the row stays in the tree. Null means that no row has the ID.
QVT::PropertyItem* ParamListView::FindParentRow(uint32_t id)
{
    // The index holds rows added here since the last removal; a row put
    // into a parent by other code is found by walking the roots.
    auto known = mRowIndex.find(id);
    if (known != mRowIndex.end())
        return known->second;
    for (QVT::PropertyItem* root : mItems) {
        QVT::PropertyItem* found = nullptr;
        if (root->FindItem(id, &found) != 0)
            continue;
        // The tree holds the row; the index needs no reference of its own.
        QVT::PropertyItemRef drop(found, false);
        // Remembered, so further children of the same parent need no walk through the roots.
        mRowIndex.emplace(id, found);
        return found;
    }
    return nullptr;
}

// Looks among the roots first and then inside each of them. Returns 0 once a row is removed and 1
// if none has the ID; the emptied index then merely costs FindParentRow a new walk.
uint32_t ParamListView::RemoveItem(uint32_t id)
{
    // A removed row takes its descendants with it: the index starts again.
    mRowIndex.clear();
    for (auto it = mItems.begin(); it != mItems.end(); ++it) {
        if ((*it)->GetID() == id) {
            QVT::PropertyItem* item = *it;
            // Erased before the release, so mItems at no time holds a pointer to a row that may be
            // gone.
            mItems.erase(it);
            item->Release();
            return 0;
        }
    }
    for (QVT::PropertyItem* root : mItems)
        if (root->RemoveItem(id) == 0)
            return 0;
    return 1;
}

// The row in *out carries a reference that the caller has to release, as FindParentRow does
// through its drop variable.
uint32_t ParamListView::FindItem(uint32_t id, QVT::PropertyItem** out)
{
    for (QVT::PropertyItem* root : mItems)
        if (root->FindItem(id, out) == 0)
            return 0;
    return 1;
}

uint32_t ParamListView::FindPreviousItem(uint32_t id, uint32_t* previousID)
{
    *previousID = QVT::kNoItemID;
    // If the first root holds the row and sets no anchor, the k > 0 test fails and the call
    // returns 0 with kNoItemID: the row exists but has nothing before it. A result of 1 means that
    // no root knows the ID.
    for (size_t k = 0; k < mItems.size(); ++k) {
        if (mItems[k]->GetAnchorID(id, previousID) != 0)
            continue;
        // Found in root k: an anchor set inside stands; otherwise the root
        // before it.
        if (*previousID == QVT::kNoItemID && k > 0)
            *previousID = mItems[k - 1]->GetID();
        return 0;
    }
    return 1;
}

// The right edge of the viewed part, not just its width: left 20 and width 300 give 320.
float ParamListView::GetViewedContentWidth() const
{
    const Rect viewed = GetViewedContentRectF();
    return viewed.left + viewed.width;
}

// Stacks the root rows, sizes the content to fit them and renews the tab order. It has to run
// after each change to the rows, their expansion or the view's size.
void ParamListView::LayoutItems()
{
    float y = 15.0f;
    const float viewed = GetViewedContentWidth();
    const float width = viewed - 30.0f > 0.0f ? viewed - 30.0f : 0.0f;
    // Labels get their widest need, but at most 40 percent of the view. For a viewed width of 401
    // the limit is 161, so a widest label of 140 stays at 140 and one of 200 is cut to 161. The
    // rows themselves are 371 wide.
    const float labelWidth = std::min(std::ceil(viewed * 0.4f), mMaxLabelWidth);
    for (QVT::PropertyItem* item : mItems) {
        item->Layout(0, y, width);
        item->SetLabelWidth(labelWidth);
        const float height = item->GetHeight();
        // An empty group reports height 0 and adds no gap, so it leaves no hole in the list.
        if (height > 0.0f)
            y += height + 10.0f;
    }
    // The content is made at least as tall as the list, even with few rows or none.
    const float ownHeight = UI_GetLocalRectF(false).height;
    if (ownHeight > y)
        y = ownHeight;

    // Tab order: by the centres of the controls, top to bottom, then left
    // to right.
    qelui::ui::UI_TransformSubView* content = GetContentView();
    // Counted references keep the controls alive while they are out of the content view below.
    std::vector<qelui::ui::UI_NodeRef> children;
    for (size_t i = 0; i < content->UI_GetChildCount(); ++i)
        children.emplace_back(content->UI_GetChild(i));
    // The vertical centre comes first in the pair, so it decides before the horizontal one. A box
    // at top 3 with height 14 and a field at top 0 with height 20 both have their centre at 10;
    // they count as one line and are ordered from left to right.
    auto centre = [](const qelui::ui::UI_NodeRef& node) {
        const Rect r = node->UI_GetLocalRectF(true);
        return std::pair<float, float>(r.top + r.height * 0.5f, r.left + r.width * 0.5f);
    };
    // Stable, so controls with the same centre keep their order from one layout to the next.
    std::stable_sort(
        children.begin(), children.end(),
        [&](const qelui::ui::UI_NodeRef& a, const qelui::ui::UI_NodeRef& b) { return centre(a) < centre(b); });
    // When the order already matches, as after a plain resize, the children are not taken out at
    // all.
    bool ordered = true;
    for (size_t i = 0; i < children.size(); ++i)
        ordered = ordered && content->UI_GetChild(i) == children[i].get();
    if (!ordered) {
        // Taken out last first: the toolkit then moves no other child.
        for (size_t i = content->UI_GetChildCount(); i-- > 0;)
            content->ChildRemove(content->UI_GetChild(i));
        for (const auto& child : children)
            content->ChildPushBack(child);
    }

    SetContentRectF({0, 0, width, std::ceil(y)});
    UpdateScrollView();
}

// Paints the rows in the content's coordinates, clipped to the list, then the notice for an empty
// list in the list's own coordinates.
void ParamListView::UI_Draw(paintrig::Paintrig& draw)
{
    paintrig::SurfaceInterface* surface = draw.GetSurface();
    const paintrig::Supplier& supplier = *draw.GetSupplier();
    const Rect local = UI_GetLocalRectF(false);
    surface->PushState();
    paintrig::Ref<paintrig::Path> clip = supplier.NewPath();
    clip->AddRect(local);
    surface->ClipPath(*clip, 0);
    qelui::ui::UI_TransformSubView* content = GetContentView();
    const paintrig::Matrix m = content->UI_GetLocalToParentMatrix();
    // With a scale near zero on either axis the content would shrink to nothing, so no row is
    // drawn.
    if (std::fabs(m.a) > 1e-6f && std::fabs(m.d) > 1e-6f) {
        surface->Transform(m);
        const Rect c = content->UI_GetLocalRectF(false);
        // Rounded outwards to whole units, so that partly covered edges count: a span from 0.5 to
        // 100.2 becomes 0 to 101.
        const paintrig::IntRect whole{int32_t(std::floor(c.left)), int32_t(std::floor(c.top)),
                                      int32_t(std::ceil(c.left + c.width) - std::floor(c.left)),
                                      int32_t(std::ceil(c.top + c.height) - std::floor(c.top))};
        // Any part of the content in the clip is drawn (a window draws only
        // what it shows, seldom the whole content at once).
        const paintrig::IntRect clipped = surface->GetClipBounds();
        // Both areas must have a size and truly overlap. If the content ends at 100 and the clip
        // begins at 100, 100 < 100 fails and nothing is drawn.
        const bool visible = whole.width > 0 && whole.height > 0 && clipped.width > 0 && clipped.height > 0 &&
                             whole.left < clipped.left + clipped.width && clipped.left < whole.left + whole.width &&
                             whole.top < clipped.top + clipped.height && clipped.top < whole.top + whole.height;
        if (visible) {
            for (QVT::PropertyItem* item : mItems)
                item->Draw(draw);
        }
    }
    // Restored before the notice is drawn, which would otherwise be moved and scaled along with
    // the content.
    surface->PopState();
    if (mItems.empty())
        qelui::controls::UI_StaticText::Draw(
            draw, zereviz::config::Localize("$$$/QVTTuneDeck/NoApplicableProperties=No applicable properties"), local,
            kAlignCentre, -1, 11.0f, kTextColour);
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): the list draws its own, without the scroll bars
    qelui::ui::UI_Node::UI_Draw(draw);
}

bool ParamListView::UI_DoMouseEvent(qelui::ui::UI_Node* target, const qelui::ui::MouseEvent& event)
{
    // A press on the empty background gives the list the keyboard focus, taking it from a field
    // being edited. A press on a control has another target and goes to the scroll view.
    if (event.IsAction(qelui::ui::MouseAction::Press) && event.GetButton() == 1 &&
        (target == this || target == GetContentView() || target == UI_GetChild(0))) {
        UI_GainKeyboardFocus();
        return true;
    }
    return UI_ScrollView::UI_DoMouseEvent(target, event);
}

void ParamListView::UI_SizeChanged(const Rect& bounds)
{
    // The base class handles the new size first, because LayoutItems reads the viewed area from
    // it.
    UI_ScrollView::UI_SizeChanged(bounds);
    LayoutItems();
}

// Reports a group's parameter to the exporter under its enclosing multi-group. SettingsChanged
// goes out after the report, whatever the encoder answers. A null parameter, group, transcoder or
// encoder throws before anything is sent.
void ParamListView::OnParamChanged(Kvx::IExporterParam* param)
{
    if (!param)
        throw QDR::NullInterfaceException();
    QVT::ParamRef group = QVT::GetEnclosingMultiGroup(param);
    if (!group || !mTranscoder)
        throw QDR::NullInterfaceException();
    TranscodeCore::IEncoderRef encoder = mTranscoder->GetEncoder();
    if (!encoder)
        throw QDR::NullInterfaceException();
    bool changed = false, refreshAll = false;
    encoder->ExportParamChanged(group->GetIdentifier(), param->GetIdentifier(), changed, refreshAll);
    QDR::StationUtils::BroadcastMessage(mTranscoder->GetStationID(), QVT::SettingsChanged());
}

// The cast is valid only after Matches has confirmed the message type, so the order of test and
// cast must stay.
void ParamListView::HandleMessage(const QDR::Message& message)
{
    if (QVT::DisclosureStateChanged::Matches(message))
        UpdateAllExpanded();
    else if (QVT::GroupPropertyCheckedStateChanged::Matches(message))
        OnParamChanged(static_cast<const QVT::GroupPropertyCheckedStateChanged&>(message).GetParam().Get_NoThrow());
}

// Acts on optional groups among the roots; nested ones are not visited. As SetExpanded does no
// layout, a single LayoutItems after the loop serves all of them, and none runs if nothing was
// set.
void ParamListView::SetAllExpanded(bool expanded)
{
    bool any = false;
    for (QVT::PropertyItem* item : mItems) {
        if (!item->IsGroup() || !item->IsOptionalGroup())
            continue;
        if (auto* group = dynamic_cast<QVT::GroupPropertyItem*>(item)) {
            group->SetExpanded(expanded);
            any = true;
        }
    }
    if (any)
        LayoutItems();
}

void ParamListView::UpdateAllExpanded()
{
    // One open optional root is enough for true: with one of three open, the next optional group
    // added starts open as well. The layout after it gives the clicked group its new height.
    mAllExpanded = HasExpandedOptionalGroups();
    LayoutItems();
}

bool ParamListView::HasOptionalGroups()
{
    return std::any_of(mItems.begin(), mItems.end(), [](QVT::PropertyItem* item) { return item->IsOptionalGroup(); });
}

// Looks at the roots only, and gives false for an empty list.
bool ParamListView::HasExpandedOptionalGroups()
{
    return std::any_of(mItems.begin(), mItems.end(),
                       [](QVT::PropertyItem* item) { return item->IsOptionalGroup() && item->IsExpanded(); });
}

} // namespace QVTUI
