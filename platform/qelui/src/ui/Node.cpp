/*
 * Implements a tree of nodes in which parents hold counted references to their children and
 * children point back with a plain pointer. The window is found by walking up to the root, so a
 * detached subtree simply has none. Changes to frame, visibility or children travel up as dirty
 * rectangles in root coordinates, while drawing travels down, each child clipped to its frame and
 * moved to its own origin. Frames are kept in the parent's coordinates, and resizing a node can
 * lay out its children through their binding flags.
 */
#include "qelui/ui/Node.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <iterator>
#include <utility>

#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Window.h"

namespace qelui::ui {

namespace {
std::atomic<size_t> gLiveNodes{0};
bool gToolTipsSuspended = false;
} // namespace

// Gives an empty reference for a node that nobody counts, since releasing a first and only
// reference would destroy it.
UI_NodeRef KeepAlive(UI_Node* node)
{
    return node != nullptr && node->GetRefCount() > 0 ? UI_NodeRef(node) : UI_NodeRef();
}

UI_Node::UI_Node() { ++gLiveNodes; }
UI_Node::UI_Node(std::string identifier) : mIdentifier(std::move(identifier)) { ++gLiveNodes; }

UI_Node::~UI_Node()
{
    // Timers store a plain node pointer and must go before the node does. Children may outlive it
    // through other references, so their back pointers are cleared too.
    UI_NodeManager::Get(false)->RemoveTimers(*this);
    for (auto& child : mChildren)
        child->mParent = nullptr;
    --gLiveNodes;
}

size_t UI_Node::LiveCount() { return gLiveNodes.load(); }

void UI_Node::RaiseInvalidTypeConversion()
{
    zereviz::config::ThrowError(zereviz::config::kInvalidTypeConversion, 1, zereviz::config::kUtilityErrorPackage,
                                zereviz::config::kInvalidTypeConversionID);
    // Thrown even if ThrowError returns, so control never comes back to the caller.
    throw std::logic_error("invalid type conversion");
}

UI_Node* UI_Node::UI_GetRootNode()
{
    UI_Node* n = this;
    while (n->mParent != nullptr)
        n = n->mParent;
    return n;
}

// The search starts at the parent, so a subview asking for its enclosing one never gets itself.
UI_SubView* UI_Node::UI_EnclosingSubView()
{
    for (UI_Node* n = mParent; n != nullptr; n = n->mParent)
        if (auto* s = dynamic_cast<UI_SubView*>(n))
            return s;
    return nullptr;
}

OS_Window* UI_Node::UI_GetWindow() { return UI_GetRootNode()->mSelfAsWindow; }

void UI_Node::ChildPushBack(const UI_NodeRef& child) { ChildInsert(mChildren.size(), child); }

void UI_Node::ChildInsert(size_t index, const UI_NodeRef& child)
{
    zereviz::config::CheckInputContract(child && child.get() != this, "child", __FILE__, __LINE__);
    // Checks this node and its ancestors, because a cycle would make the walks to the root
    // endless.
    for (UI_Node* n = this; n != nullptr; n = n->mParent)
        zereviz::config::CheckInputContract(n != child.get(), "child is not an ancestor", __FILE__, __LINE__);
    if (child->mParent != nullptr)
        child->mParent->ChildRemove(child.get());
    child->mParent = this;
    // Clamped after the removal above, which may have shortened this very list. With children A,
    // B, C, inserting A at 3 first leaves B, C, then clamps to 2 and gives B, C, A.
    index = std::min(index, mChildren.size());
    mChildren.insert(mChildren.begin() + static_cast<ptrdiff_t>(index), child);
    if (OS_Window* w = UI_GetWindow())
        w->CountTreeChange();
    ChildrenChanged();
    UI_Invalidate();
}

void UI_Node::ChildRemove(UI_Node* child)
{
    // Searched from the end: a container emptied last child first then
    // finds each child at once and moves nothing behind it.
    auto rit =
        std::find_if(mChildren.rbegin(), mChildren.rend(), [&](const UI_NodeRef& r) { return r.get() == child; });
    if (rit == mChildren.rend())
        return;
    // The base of a reverse iterator lies one past its element, hence the step back.
    auto it = std::prev(rit.base());
    UI_Invalidate();
    // The window is told while the child is still linked, and the whole removed subtree is
    // detached so that the window hears of each node in it.
    if (OS_Window* w = UI_GetWindow()) {
        w->CountTreeChange();
        child->DetachFromWindow(w);
    }
    UI_NodeRef keep = *it; // the child may die with this reference
    mChildren.erase(it);
    child->mParent = nullptr;
    ChildrenChanged();
}

void UI_Node::DetachFromWindow(OS_Window* window)
{
    window->NodeDetached(this);
    for (auto& c : mChildren)
        c->DetachFromWindow(window);
}

int32_t UI_Node::UI_GetIndex() const
{
    if (mParent == nullptr)
        return -1;
    for (size_t i = 0; i < mParent->mChildren.size(); ++i)
        if (mParent->mChildren[i].get() == this)
            return static_cast<int32_t>(i);
    return -1;
}

// Searches depth first with the node itself before its children, so among duplicate identifiers
// the first in that order wins.
UI_Node* UI_Node::UI_FindNode(std::string_view identifier)
{
    if (mIdentifier == identifier)
        return this;
    for (auto& c : mChildren)
        if (UI_Node* found = c->UI_FindNode(identifier))
            return found;
    return nullptr;
}

void UI_Node::UI_SetLocalRectF(const Rect& frame)
{
    const Rect oldBounds{0, 0, mFrame.width, mFrame.height};
    // The old frame is invalidated in the parent before it is overwritten, otherwise the area the
    // node leaves would not be redrawn. The call at the end covers the new place.
    if (mParent != nullptr)
        mParent->UI_Invalidate(&mFrame);
    mFrame = frame;
    const Rect newBounds{0, 0, frame.width, frame.height};
    // A pure move leaves the children alone, since their frames are relative to this node.
    // UI_SizeChanged is still called for a move, and after the children have been placed.
    if (mLaysOutChildren && !(oldBounds == newBounds))
        LayoutChildren(oldBounds, newBounds);
    UI_SizeChanged(newBounds);
    UI_Invalidate();
}

Rect UI_Node::UI_GetLocalRectF(bool inParent) const
{
    return inParent ? mFrame : Rect{0, 0, mFrame.width, mFrame.height};
}

Matrix UI_Node::UI_GetLocalToParentMatrix() const { return paintrig::Translation(mFrame.left, mFrame.top); }

// Multiplies from the node upwards, its own matrix first. A plain node at (10, 5) in a parent at
// (100, 20) below the root maps its origin to (110, 25). The root's own matrix is not included, so
// "global" means the root's local coordinates. Passing null, or a node that is not an ancestor,
// goes all the way to the root.
Matrix UI_Node::UI_GetSelfToSpecificParentMatrix(const UI_Node* ancestor) const
{
    Matrix m;
    for (const UI_Node* n = this; n != ancestor && n->mParent != nullptr; n = n->mParent)
        m = paintrig::Multiply(m, n->UI_GetLocalToParentMatrix());
    return m;
}

Point UI_Node::UI_GlobalToLocalF(Point global) const
{
    auto inv = paintrig::Inverse(UI_GetSelfToSpecificParentMatrix(nullptr));
    // A matrix without an inverse, such as a scale by zero, leaves the point unchanged.
    return inv ? paintrig::Apply(*inv, global) : global;
}

Point UI_Node::UI_LocalToGlobalF(Point local) const
{
    return paintrig::Apply(UI_GetSelfToSpecificParentMatrix(nullptr), local);
}

Size UI_Node::UI_GetRecommendedSize() { return Size{mFrame.width, mFrame.height}; }

void UI_Node::UI_Show()
{
    if (mShown)
        return;
    // Set before invalidating, because UI_Invalidate ignores hidden nodes. UI_Hide invalidates
    // first for the same reason.
    mShown = true;
    NotifyShownChange(true);
    UI_Invalidate();
}

void UI_Node::UI_Hide()
{
    if (!mShown)
        return;
    UI_Invalidate();
    mShown = false;
    NotifyShownChange(false);
}

void UI_Node::NotifyShownChange(bool shown)
{
    // Only this node gets the notification, while the detaching below covers its descendants as
    // well.
    UI_NodeChanged(shown ? kNodeChangedShown : kNodeChangedHidden);
    if (!shown)
        if (OS_Window* w = UI_GetWindow())
            DetachFromWindow(w); // the focus and the hover leave a hidden node
}

// A node counts as visible only if it and its ancestors are all shown; UI_IsShown is not a
// substitute for this walk.
bool UI_Node::UI_IsVisible() const
{
    for (const UI_Node* n = this; n != nullptr; n = n->mParent)
        if (!n->mShown)
            return false;
    return true;
}

void UI_Node::UI_SetDisabled(bool disabled)
{
    if (mDisabled == disabled)
        return;
    mDisabled = disabled;
    UI_Invalidate();
}

// Disabling a node disables its whole subtree without touching the flags of the descendants, so
// their own settings return when it is enabled again.
bool UI_Node::IsDisabled() const
{
    for (const UI_Node* n = this; n != nullptr; n = n->mParent)
        if (n->mDisabled)
            return true;
    return false;
}

void UI_Node::UI_SetToolTip(zereviz::UTF16String text, float width)
{
    mToolTip = std::move(text);
    mToolTipWidth = width;
}
void UI_Node::UI_SuspendToolTips(bool suspend) { gToolTipsSuspended = suspend; }
bool UI_Node::UI_ToolTipsSuspended() { return gToolTipsSuspended; }

bool UI_Node::UI_GainKeyboardFocus()
{
    OS_Window* w = UI_GetWindow();
    if (w == nullptr || !UI_WantsKeyboardFocus() || !UI_IsVisible())
        return false;
    w->SetFocusedNode(this);
    return true;
}

bool UI_Node::UI_HasKeyboardFocus()
{
    OS_Window* w = UI_GetWindow();
    return w != nullptr && w->GetFocusedNode() == this;
}

// A size of zero or less means none was set on this node.
float UI_Node::UI_GetFontSize() const { return mFontSize > 0 ? mFontSize : GetFontSize(0); }

void UI_Node::UI_Invalidate(const Rect* rect, int32_t)
{
    // Rows of a list invalidate often while it is built: one walk up finds
    // both the visibility and the window, and a window already dirty all
    // over needs no rectangle mapped.
    const UI_Node* root = this;
    for (; root->mParent != nullptr; root = root->mParent)
        if (!root->mShown)
            return;
    // The loop stops at the root without testing it, so its own flag is checked here.
    OS_Window* w = root->mShown ? root->mSelfAsWindow : nullptr;
    if (w == nullptr)
        return;
    if (w->IsDirtyAllOver()) {
        w->CountInvalidate();
        return;
    }
    // The rectangle is in this node's coordinates; null means its full bounds.
    const Rect local = rect ? *rect : UI_GetLocalRectF(false);
    w->AddDirty(paintrig::MapRect(UI_GetSelfToSpecificParentMatrix(nullptr), local));
}

void UI_Node::UI_UpdateNow(int32_t)
{
    if (OS_Window* w = UI_GetWindow())
        w->UpdateNow();
}

// A custom draw that returns true replaces the drawing of the children; on false they are drawn as
// usual.
void UI_SubView::UI_Draw(paintrig::Paintrig& draw)
{
    if (mCustomDraw && mCustomDraw(*this, draw))
        return;
    UI_Node::UI_Draw(draw);
}

void UI_Node::UI_Draw(paintrig::Paintrig& draw)
{
    // List order is drawing order, so later children cover earlier ones.
    for (auto& c : mChildren)
        if (c->mShown)
            UI_DispatchDrawToChild(draw, *c);
}

namespace {
thread_local bool gChildrenDrawnApart = false;
}

// Scopes may nest because each restores the value it found: leaving an inner scope keeps the flag
// true, and leaving the outermost sets it back to false. While it is set, UI_DispatchDrawToChild
// does nothing, on this thread only.
ScopedChildrenDrawnApart::ScopedChildrenDrawnApart() : mWas(std::exchange(gChildrenDrawnApart, true)) {}
ScopedChildrenDrawnApart::~ScopedChildrenDrawnApart() { gChildrenDrawnApart = mWas; }
bool ScopedChildrenDrawnApart::Active() { return gChildrenDrawnApart; }

void UI_Node::UI_DispatchDrawToChild(paintrig::Paintrig& draw, UI_Node& child)
{
    if (gChildrenDrawnApart)
        return;
    paintrig::SurfaceInterface* s = draw.GetSurface();
    s->PushState();
    // The clip must come before the transform, as the child's frame is in parent coordinates. For
    // a UI_TransformSubView this means the clip is the untransformed frame. Push and pop keep both
    // changes from reaching the next sibling.
    UI_ClipToRect(draw, child.mFrame);
    s->Transform(child.UI_GetLocalToParentMatrix());
    child.UI_Draw(draw);
    s->PopState();
}

void UI_Node::UI_ClipToRect(paintrig::Paintrig& draw, const Rect& rect)
{
    paintrig::Path p;
    p.AddRect(rect);
    draw.GetSurface()->ClipPath(p, 0);
}

// The nearest supplier on the way up wins, so a node overrides what it would inherit; null if
// there is none.
paintrig::Supplier* UI_Node::UI_GetDrawSupplier() const
{
    for (const UI_Node* n = this; n != nullptr; n = n->mParent)
        if (n->mSupplier)
            return n->mSupplier.Get();
    return nullptr;
}

bool UI_Node::UI_DoMouseEvent(UI_Node*, const MouseEvent&) { return false; }
bool UI_Node::UI_DoKeyboardEvent(const KeyboardEvent&) { return false; }
bool UI_Node::UI_DoCursor(Point) { return false; }
void UI_Node::UI_SizeChanged(const Rect&) {}
void UI_Node::UI_NodeChanged(int32_t) {}
bool UI_Node::UI_HandleOSEvent(int32_t, const void*) { return false; }
bool UI_Node::UI_DoTimerNotify(int32_t) { return false; }

// An ID of 0 asks for a fresh one, so callers need the returned value to remove the timer. Another
// ID already in use on this node replaces that timer.
int32_t UI_Node::UI_InstallTimer(double seconds, int32_t timerID)
{
    UI_NodeManager* m = UI_NodeManager::Get(false);
    if (timerID == 0)
        timerID = m->GetUniqueTimerID();
    m->InstallTimer(*this, timerID, seconds);
    return timerID;
}

void UI_Node::UI_RemoveTimer(int32_t timerID) { UI_NodeManager::Get(false)->RemoveTimer(*this, timerID); }

// On each axis the first matching flag wins: stretch, then keep to the far edge, then centre. If
// the parent grows from 200 to 260, a child at 10 with width 50 becomes 110 wide, moves to 70, or
// is centred at 105. Without a flag it stays where it is.
void UI_Node::LayoutChildren(const Rect& oldBounds, const Rect& newBounds)
{
    const float dw = newBounds.width - oldBounds.width, dh = newBounds.height - oldBounds.height;
    for (auto& c : mChildren) {
        Rect f = c->mFrame;
        const uint32_t b = c->mBinding;
        if (b & kBindStretchWidth)
            f.width = std::max(0.f, f.width + dw);
        else if (b & kBindKeepRight)
            f.left += dw;
        else if (b & kBindCentreHorizontally)
            f.left = std::floor((newBounds.width - f.width) / 2);
        if (b & kBindStretchHeight)
            f.height = std::max(0.f, f.height + dh);
        else if (b & kBindKeepBottom)
            f.top += dh;
        else if (b & kBindCentreVertically)
            f.top = std::floor((newBounds.height - f.height) / 2);
        // Goes through the setter so that the child lays out its own children in turn; unchanged
        // frames end the recursion.
        if (!(f == c->mFrame))
            c->UI_SetLocalRectF(f);
    }
}

Matrix UI_TransformSubView::UI_GetLocalToParentMatrix() const
{
    // The transform is applied before the frame offset, so it acts around the view's own origin.
    return paintrig::Multiply(mTransform, UI_Node::UI_GetLocalToParentMatrix());
}

// Adds sizes along the main axis and takes the largest across it. A row of 40x20 and 60x30 with
// spacing 8 and insets of 5 gives 40 + 60 + 8 + 10 = 118 by 30 + 10 = 40. Hidden children add
// neither size nor spacing.
Size UI_ArrangementView::UI_GetBestSize()
{
    float along = 0, across = 0;
    size_t n = 0;
    for (size_t i = 0; i < UI_GetChildCount(); ++i) {
        UI_Node* c = UI_GetChild(i);
        if (!c->UI_IsShown())
            continue;
        const Size s = c->UI_GetBestSize();
        along += mType == kRow ? s.width : s.height;
        across = std::max(across, mType == kRow ? s.height : s.width);
        ++n;
    }
    // The test also keeps n - 1 from wrapping around when no child is shown.
    if (n > 1)
        along += mSpacing * static_cast<float>(n - 1);
    const float h = mInsets.left + mInsets.right, v = mInsets.top + mInsets.bottom;
    return mType == kRow ? Size{along + h, across + v} : Size{across + h, along + v};
}

// Gives each shown child its best size, with no stretching across. In the row measured above the
// children start at 5 and 53. Hidden children keep their old frames, and the view's own frame is
// not adapted.
void UI_ArrangementView::Arrange()
{
    float pos = mType == kRow ? mInsets.left : mInsets.top;
    for (size_t i = 0; i < UI_GetChildCount(); ++i) {
        UI_Node* c = UI_GetChild(i);
        if (!c->UI_IsShown())
            continue;
        const Size s = c->UI_GetBestSize();
        if (mType == kRow) {
            c->UI_SetLocalRectF(Rect{pos, mInsets.top, s.width, s.height});
            pos += s.width + mSpacing;
        } else {
            c->UI_SetLocalRectF(Rect{mInsets.left, pos, s.width, s.height});
            pos += s.height + mSpacing;
        }
    }
}

namespace DynamicGroup {
void InvalidateAll(UI_Node& node)
{
    // Works from the bottom up, so nested arrangements are placed before the one that holds them.
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        InvalidateAll(*node.UI_GetChild(i));
    if (auto* a = dynamic_cast<UI_ArrangementView*>(&node)) {
        a->Arrange();
        a->UI_Invalidate();
    }
}
Size BestSize(UI_Node& node) { return node.UI_GetBestSize(); }
} // namespace DynamicGroup

} // namespace qelui::ui
