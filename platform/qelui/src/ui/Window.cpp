/*
 * Routes input to the nodes of a window and gathers its invalidated area for drawing. A mouse
 * event goes to the input capture if there is one, else to the node that took the press, else to
 * the deepest node under the pointer and up through its parents until one claims it. Keys take a
 * similar path from the focused node. Focus, hover chain and grab hold references to nodes, so
 * NodeDetached has to clear them when a node leaves the tree.
 */
#include "qelui/ui/Window.h"

#include <algorithm>

#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/ViewHooks.h"

namespace qelui::ui {

OS_Window::OS_Window(std::string identifier, paintrig::Ref<paintrig::Supplier> supplier)
    : UI_SubView(std::move(identifier))
{
    mSelfAsWindow = this;
    if (!supplier)
        supplier = paintrig::Make<paintrig::Supplier>();
    UI_SetDrawSupplier(supplier);
    auto surface = paintrig::Make<paintrig::RecordingSurface>();
    mSurface = surface.Get();
    mPaintrig = paintrig::Make<paintrig::Paintrig>(supplier, paintrig::Ref<paintrig::SurfaceInterface>(surface));
}

OS_Window::~OS_Window()
{
    // A window destroyed while open still has to be taken off the manager's books; CloseWindow has
    // already done so otherwise.
    if (mOpen)
        UI_NodeManager::Get(false)->WindowClosed(this);
}

void OS_Window::Open()
{
    if (mOpen)
        return;
    // Set before the manager is told, so a nested Open call returns at once.
    mOpen = true;
    UI_NodeManager::Get(false)->WindowOpened(this);
    testing::LogEntry e;
    e.kind = testing::LogEntry::Kind::Window;
    e.identifier = UI_GetIdentifier();
    e.title = mTitle;
    testing::UIDriver::Hooks::Log(std::move(e));
    UI_NodeChanged(kNodeChangedShown);
    UI_Invalidate();
}

void OS_Window::CloseWindow()
{
    if (!mOpen)
        return;
    mOpen = false;
    // Focus, hover and grab are dropped directly: the nodes get no Leave event and no focus notice
    // on closing.
    mFocus = UI_NodeRef();
    mHoverChain.clear();
    mGrab = UI_NodeRef();
    UI_NodeManager* m = UI_NodeManager::Get(false);
    // Only a capture whose node belongs to this window is ended; one held in another window goes
    // on.
    if (m->GetInputCapture() != nullptr && m->GetInputCapture()->GetNode() != nullptr &&
        m->GetInputCapture()->GetNode()->UI_GetWindow() == this)
        m->EndInputCapture(true);
    m->WindowClosed(this);
}

// Walks down from the window, turning the point into each child's own coordinates, and returns the
// deepest shown node that contains it. It never returns null, since the window itself is the last
// resort.
UI_Node* OS_Window::HitTest(Point windowPoint)
{
    UI_Node* n = this;
    Point p = windowPoint;
    if (!paintrig::Contains(UI_GetLocalRectF(false), p))
        return this; // the window still takes events outside its bounds
    for (;;) {
        UI_Node* hit = nullptr;
        Point inChild;
        // Children are tried from last to first, so the later one wins where siblings overlap.
        for (size_t i = n->UI_GetChildCount(); i-- > 0;) {
            UI_Node* c = n->UI_GetChild(i);
            if (!c->UI_IsShown())
                continue;
            // A matrix without an inverse, such as a scale of zero, cannot map the point back, so
            // the child is passed over.
            auto inv = paintrig::Inverse(c->UI_GetLocalToParentMatrix());
            if (!inv)
                continue;
            Point q = paintrig::Apply(*inv, p);
            if (paintrig::Contains(c->UI_GetLocalRectF(false), q)) {
                hit = c;
                inChild = q;
                break;
            }
        }
        if (hit == nullptr)
            return n;
        n = hit;
        p = inChild;
    }
}

// Compares the new chain of hovered nodes, outermost first, with the previous one and tells only
// the nodes that differ. Moving from A > B to A > C sends Leave to B and Enter to C, while A hears
// nothing.
void OS_Window::SendHover(UI_Node* newTarget, const MouseEvent& event)
{
    std::vector<UI_NodeRef> chain;
    // The window itself is not in the chain: it would hold itself.
    for (UI_Node* n = newTarget; n != nullptr && n != this; n = n->UI_GetParentNode())
        chain.insert(chain.begin(), UI_NodeRef(n));
    auto inChain = [](const std::vector<UI_NodeRef>& c, UI_Node* n) {
        return std::any_of(c.begin(), c.end(), [&](const UI_NodeRef& r) { return r.get() == n; });
    };
    // The member is replaced before any event goes out, so handlers that detach nodes change the
    // new state, while the two local lists keep the nodes alive and the loops steady.
    const std::vector<UI_NodeRef> old = std::move(mHoverChain);
    mHoverChain = chain;
    // Leave runs from the deepest node outward, Enter below from the outermost inward.
    for (auto it = old.rbegin(); it != old.rend(); ++it)
        if (!inChain(chain, it->get())) {
            MouseEvent e(MouseAction::Leave, (*it)->UI_GlobalToLocalF(event.GetPosition()), event.GetButton(),
                         event.GetModifiers());
            (*it)->UI_DoMouseEvent(it->get(), e);
            if ((*it)->UI_InvalidateOnMouseOverChange())
                (*it)->UI_Invalidate();
        }
    for (auto& n : chain)
        if (!inChain(old, n.get())) {
            MouseEvent e(MouseAction::Enter, n->UI_GlobalToLocalF(event.GetPosition()), event.GetButton(),
                         event.GetModifiers());
            n->UI_DoMouseEvent(n.get(), e);
            if (n->UI_InvalidateOnMouseOverChange())
                n->UI_Invalidate();
        }
}

void OS_Window::DispatchMouseEvent(const MouseEvent& event)
{
    UI_NodeManager* m = UI_NodeManager::Get(false);
    // A capture takes every mouse event in window coordinates; hover, focus and grab stay as they
    // are.
    if (InputCapture* c = m->GetInputCapture()) {
        if (event.IsAction(MouseAction::Move) || event.IsAction(MouseAction::Drag))
            c->HandleCursor(event.GetPosition());
        c->HandleMouseEvent(event);
        return;
    }
    const UI_NodeRef keep = KeepAlive(this);
    // The node that took a press gets the drags and the release after it,
    // wherever the pointer is.
    if (mGrab && (event.IsAction(MouseAction::Drag) || event.IsAction(MouseAction::Release))) {
        // The local reference keeps the node alive after mGrab is cleared, which happens before
        // the handler runs so that a press made inside it can set a new grab.
        UI_NodeRef grab = mGrab;
        if (event.IsAction(MouseAction::Release))
            mGrab = UI_NodeRef();
        MouseEvent local = event;
        local.SetPosition(grab->UI_GlobalToLocalF(event.GetPosition()));
        // The grabbed node gets the drag, but hover still follows the pointer.
        if (event.IsAction(MouseAction::Drag))
            SendHover(HitTest(event.GetPosition()), event);
        grab->UI_DoMouseEvent(grab.get(), local);
        return;
    }
    UI_Node* const target = HitTest(event.GetPosition());
    // Hover, cursor and focus handlers run before the event is delivered and may take the target
    // out of the tree.
    const UI_NodeRef holdTarget = KeepAlive(target);
    if (event.IsAction(MouseAction::Move) || event.IsAction(MouseAction::Drag)) {
        SendHover(target, event);
        // The cursor is the deepest node's that sets one.
        for (UI_Node* n = target; n != nullptr; n = n->UI_GetParentNode())
            if (n->UI_DoCursor(n->UI_GlobalToLocalF(event.GetPosition())))
                break;
    }
    // Focus moves before the press is delivered, so the press handler already sees the new focus.
    if (event.IsAction(MouseAction::Press) && target->UI_WantsKeyboardFocus())
        target->UI_GainKeyboardFocus();
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the node
    for (UI_Node* n = target; n != nullptr; n = n->UI_GetParentNode()) {
        const UI_NodeRef hold = KeepAlive(n);
        MouseEvent local = event;
        local.SetPosition(n->UI_GlobalToLocalF(event.GetPosition()));
        // Each node gets the position in its own coordinates, but the target stays the deepest
        // node hit. The window is not stored as the grab, since it would hold itself.
        if (n->UI_DoMouseEvent(target, local)) {
            if (event.IsAction(MouseAction::Press) && n != this)
                mGrab = hold;
            break;
        }
    }
}

void OS_Window::DispatchKeyboardEvent(const KeyboardEvent& event)
{
    const UI_NodeRef keep = KeepAlive(this);
    UI_NodeManager* m = UI_NodeManager::Get(false);
    // Unlike with the mouse, a capture may decline a key, which then goes on to the focused node.
    if (InputCapture* c = m->GetInputCapture())
        if (c->HandleKeyboardEvent(event))
            return;
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the node
    for (UI_Node* n = mFocus ? mFocus.get() : this; n != nullptr; n = n->UI_GetParentNode()) {
        const UI_NodeRef hold = KeepAlive(n);
        if (n->UI_DoKeyboardEvent(event))
            return;
    }
    HandleUnclaimedKey(event);
}

void OS_Window::SetFocusedNode(UI_Node* node)
{
    if (mFocus.get() == node)
        return;
    // The old node is told only after mFocus has changed, so its callbacks already see the new
    // focus. Null and the window itself both end up as no focus.
    UI_NodeRef old = mFocus;
    // The window's own focus is kept as none: it would hold itself.
    mFocus = node == this ? UI_NodeRef() : UI_NodeRef(node);
    if (old)
        old->UI_NodeChanged(0);
    if (auto* edit = dynamic_cast<controls::UI_TextEdit*>(old.get()))
        edit->FocusLost();
}

void OS_Window::NodeDetached(UI_Node* node)
{
    if (mFocus.get() == node)
        SetFocusedNode(nullptr);
    // A detached node leaves the chain without a Leave event.
    std::erase_if(mHoverChain, [&](const UI_NodeRef& r) { return r.get() == node; });
    if (mGrab.get() == node)
        mGrab = UI_NodeRef();
}

void OS_Window::AddDirty(const Rect& windowRect)
{
    ++mInvalidates;
    // Clipped to the window first, so areas outside it do not enlarge what is drawn. The counter
    // above rises even when nothing remains.
    mDirty = paintrig::Union(mDirty, paintrig::Intersect(windowRect, UI_GetLocalRectF(false)));
}

void OS_Window::UpdateNow()
{
    // On screen the view draws what was invalidated, now.
    if (auto* view = GetViewHooks(); view != nullptr && !paintrig::IsEmpty(mDirty))
        view->UpdateNow(*this);
    // Tested again because the view hook ran in between and can have changed the area.
    if (paintrig::IsEmpty(mDirty))
        return;
    ++mUpdates;
    // Taken and cleared before drawing, so whatever is invalidated while drawing is kept for the
    // next update.
    const Rect dirty = mDirty;
    mDirty = Rect{};
    // Saving the surface state keeps this clip from narrowing later updates.
    mSurface->PushState();
    UI_ClipToRect(*mPaintrig, dirty);
    UI_Draw(*mPaintrig);
    mSurface->PopState();
}

} // namespace qelui::ui
