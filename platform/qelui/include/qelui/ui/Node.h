// The toolkit's node model: counted nodes in a tree, their geometry, state,
// drawing and event hooks. The model is the source of truth and runs
// without a display; a view of it (when there is one) only shows it.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "qelcore/Error.h"
#include "qelcore/RefCountedObject.h"
#include "qelcore/String.h"
#include "qelui/paintrig/Geometry.h"
#include "qelui/paintrig/Paintrig.h"
#include "qelui/ui/Events.h"

namespace qelui::ui {

using paintrig::Matrix;
using paintrig::Point;
using paintrig::Rect;

class UI_Node;
class UI_SubView;
class OS_Window;

// A counted reference to a node; converts to a reference to a base class.
template <class T>
class NodeRef {
public:
    NodeRef() = default;
    NodeRef(std::nullptr_t) {}
    explicit NodeRef(T* p) : mPtr(p)
    {
        if (mPtr)
            mPtr->AddRef();
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    NodeRef(const NodeRef& o) : NodeRef(o.mPtr) {}
    template <class U>
    requires std::is_convertible_v<U*, T*> NodeRef(const NodeRef<U>& o) : NodeRef(static_cast<T*>(o.get())) {}
    NodeRef(NodeRef&& o) noexcept : mPtr(std::exchange(o.mPtr, nullptr)) {}
    ~NodeRef()
    {
        if (mPtr)
            // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
            mPtr->Release();
    }
    NodeRef& operator=(NodeRef o) noexcept
    {
        // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
        std::swap(mPtr, o.mPtr);
        return *this;
    }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    T* get() const { return mPtr; }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    T* operator->() const { return mPtr; }
    // NOLINTNEXTLINE(clang-analyzer-cplusplus.NewDelete): a count the analyzer cannot follow keeps the object
    T& operator*() const { return *mPtr; }
    explicit operator bool() const { return mPtr != nullptr; }
    friend bool operator==(const NodeRef& a, const NodeRef& b) { return a.mPtr == b.mPtr; }

private:
    T* mPtr = nullptr;
};
using UI_NodeRef = NodeRef<UI_Node>;

struct Size {
    float width = 0, height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// Layout binding bits: how a child follows its parent's size changes.
inline constexpr uint32_t kBindKeepRight = 0x1;
inline constexpr uint32_t kBindKeepBottom = 0x2;
inline constexpr uint32_t kBindStretchWidth = 0x4;
inline constexpr uint32_t kBindStretchHeight = 0x8;
inline constexpr uint32_t kBindCentreHorizontally = 0x10;
inline constexpr uint32_t kBindCentreVertically = 0x20;

// Kinds given to UI_NodeChanged.
inline constexpr int32_t kNodeChangedShown = 3;
inline constexpr int32_t kNodeChangedHidden = 4;

// Flags of UI_Invalidate and UI_UpdateNow: none are needed headless.
inline constexpr int32_t kInvalidateDefault = 0;

class UI_Node : public zereviz::utility::RefCountedObject {
public:
    UI_Node();
    explicit UI_Node(std::string identifier);
    ~UI_Node() override;

    // Nodes alive now, for leak checks.
    static size_t LiveCount();
    virtual const char* UI_GetClassName() const { return "UI_Node"; }

    const std::string& UI_GetIdentifier() const { return mIdentifier; }
    void UI_SetIdentifier(std::string identifier) { mIdentifier = std::move(identifier); }

    // Tree. The container holds one reference per child.
    UI_Node* UI_GetParentNode() const { return mParent; }
    UI_Node* UI_GetRootNode();
    UI_SubView* UI_EnclosingSubView();
    // The top-level window holding the node, or null.
    OS_Window* UI_GetWindow();
    void ChildPushBack(const UI_NodeRef& child);
    void ChildInsert(size_t index, const UI_NodeRef& child);
    void ChildRemove(UI_Node* child);
    size_t UI_GetChildCount() const { return mChildren.size(); }
    UI_Node* UI_GetChild(size_t index) const { return index < mChildren.size() ? mChildren[index].get() : nullptr; }
    // The index in the parent, -1 while detached.
    int32_t UI_GetIndex() const;

    // The first node with the identifier in this subtree (this one included).
    UI_Node* UI_FindNode(std::string_view identifier);
    // The same, type-checked: null when none has the identifier; raises the
    // invalid-type-conversion error when it is of another class.
    template <class T>
    T* UI_FindNodeAs(std::string_view identifier)
    {
        UI_Node* n = UI_FindNode(identifier);
        if (n == nullptr)
            return nullptr;
        T* t = dynamic_cast<T*>(n);
        if (t == nullptr)
            RaiseInvalidTypeConversion();
        return t;
    }
    [[noreturn]] static void RaiseInvalidTypeConversion();

    // Geometry: the frame in the parent's coordinates (true) or the bounds
    // in the node's own (false, origin 0, 0).
    void UI_SetLocalRectF(const Rect& frame);
    Rect UI_GetLocalRectF(bool inParent = true) const;
    // Maps the node's coordinates to its parent's.
    virtual Matrix UI_GetLocalToParentMatrix() const;
    // Maps the node's coordinates to the ancestor's (null: the root's).
    Matrix UI_GetSelfToSpecificParentMatrix(const UI_Node* ancestor) const;
    Point UI_GlobalToLocalF(Point global) const;
    Point UI_LocalToGlobalF(Point local) const;
    virtual Size UI_GetRecommendedSize();
    virtual Size UI_GetBestSize() { return UI_GetRecommendedSize(); }

    // State.
    void UI_Show();
    void UI_Hide();
    // The callers' forms: shown or hidden by the flag; hidden (the flag, a
    // redraw request, changes nothing headless: hiding always redraws).
    void UI_Show(bool show) { show ? UI_Show() : UI_Hide(); }
    void UI_Hide(bool /*redraw*/) { UI_Hide(); }
    bool UI_IsShown() const { return mShown; }
    // Shown, with every ancestor shown.
    bool UI_IsVisible() const;
    void UI_SetEnabled(bool enabled = true) { UI_SetDisabled(!enabled); }
    virtual void UI_SetDisabled(bool disabled = true);
    // Disabled itself or through an ancestor.
    bool IsDisabled() const;
    void UI_SetToolTip(zereviz::UTF16String text, float width = 0);
    const zereviz::UTF16String& UI_GetToolTip() const { return mToolTip; }
    float UI_GetToolTipWidth() const { return mToolTipWidth; }
    static void UI_SuspendToolTips(bool suspend);
    static bool UI_ToolTipsSuspended();
    void SetWantsKeyboardFocus(bool wants) { mWantsFocus = wants; }
    virtual bool UI_WantsKeyboardFocus() const { return mWantsFocus; }
    // Makes this the focused node of its window; false when it does not
    // want the focus or has no window.
    bool UI_GainKeyboardFocus();
    bool UI_HasKeyboardFocus();
    void UI_SetFontSize(float size) { mFontSize = size; }
    // The node's own size, else text kind 0's.
    float UI_GetFontSize() const;

    // Repaint: marks (part of) the node dirty; draws the window's dirty part.
    void UI_Invalidate(const Rect* rect = nullptr, int32_t flags = kInvalidateDefault);
    void UI_UpdateNow(int32_t flags = kInvalidateDefault);

    // Drawing, in the node's own coordinates. The default draws the shown
    // children in order, each translated to its frame and clipped to it.
    virtual void UI_Draw(paintrig::Paintrig& draw);
    void UI_DispatchDrawToChild(paintrig::Paintrig& draw, UI_Node& child);
    static void UI_ClipToRect(paintrig::Paintrig& draw, const Rect& rect);
    virtual bool UI_SupportsPaintrig() const { return false; }
    // The node's own supplier, else its parent's, else the window's.
    paintrig::Supplier* UI_GetDrawSupplier() const;
    void UI_SetDrawSupplier(paintrig::Ref<paintrig::Supplier> supplier) { mSupplier = std::move(supplier); }

    // Hooks. Mouse events go to the deepest node under the point, then to
    // its parents until one answers true; keyboard events to the focused
    // node, then its parents.
    virtual bool UI_DoMouseEvent(UI_Node* target, const MouseEvent& event);
    virtual bool UI_DoKeyboardEvent(const KeyboardEvent& event);
    virtual bool UI_DoCursor(Point local);
    virtual void UI_SizeChanged(const Rect& bounds);
    virtual void UI_NodeChanged(int32_t kind);
    virtual bool UI_InvalidateOnMouseOverChange() const { return false; }
    virtual bool UI_HandleOSEvent(int32_t kind, const void* data);
    virtual bool UI_DoTimerNotify(int32_t timerID);

    // Layout: a node that lays out its children moves them by their
    // binding when its size changes.
    void UI_SetLayoutsChildren(bool lays) { mLaysOutChildren = lays; }
    bool UI_LaysOutChildren() const { return mLaysOutChildren; }
    void UI_SetLayoutBinding(uint32_t binding) { mBinding = binding; }
    uint32_t UI_GetLayoutBinding() const { return mBinding; }

    // Timers delivered to UI_DoTimerNotify; seconds between firings.
    int32_t UI_InstallTimer(double seconds, int32_t timerID = 0);
    void UI_RemoveTimer(int32_t timerID);

protected:
    virtual void LayoutChildren(const Rect& oldBounds, const Rect& newBounds);
    virtual void ChildrenChanged() {}

private:
    friend class OS_Window;
    void NotifyShownChange(bool shown);
    void DetachFromWindow(OS_Window* window);

    std::string mIdentifier;
    UI_Node* mParent = nullptr;
    // Set by the window on itself: finding a node's window is then no cast.
    OS_Window* mSelfAsWindow = nullptr;
    std::vector<UI_NodeRef> mChildren;
    Rect mFrame;
    bool mShown = true;
    bool mDisabled = false;
    bool mWantsFocus = false;
    bool mLaysOutChildren = false;
    uint32_t mBinding = 0;
    float mFontSize = 0;
    zereviz::UTF16String mToolTip;
    float mToolTipWidth = 0;
    paintrig::Ref<paintrig::Supplier> mSupplier;
};

// The container part of a node: every node holds ordered children.
using UI_Container = UI_Node;

// While one lives on this thread, nodes draw without their children: a
// view whose children are drawn elsewhere (each by a widget of its own)
// draws only the node's own part, so nothing shows twice.
class ScopedChildrenDrawnApart {
public:
    ScopedChildrenDrawnApart();
    ~ScopedChildrenDrawnApart();
    ScopedChildrenDrawnApart(const ScopedChildrenDrawnApart&) = delete;
    ScopedChildrenDrawnApart& operator=(const ScopedChildrenDrawnApart&) = delete;
    static bool Active();

private:
    bool mWas;
};

class UI_SubView : public UI_Node {
public:
    using UI_Node::UI_Node;
    const char* UI_GetClassName() const override { return "UI_SubView"; }

    // A function that draws the view in place of its own drawing (which
    // then does not run) when it answers true.
    using CustomDrawFunction = std::function<bool(UI_Node&, paintrig::Paintrig&)>;
    void SetCustomDrawFunction(CustomDrawFunction function) { mCustomDraw = std::move(function); }
    bool HasCustomDrawFunction() const { return bool(mCustomDraw); }
    void UI_Draw(paintrig::Paintrig& draw) override;

private:
    CustomDrawFunction mCustomDraw;
};

// A subview whose content is transformed (scaled, moved) inside its frame.
class UI_TransformSubView : public UI_SubView {
public:
    using UI_SubView::UI_SubView;
    const char* UI_GetClassName() const override { return "UI_TransformSubView"; }
    void SetTransform(const Matrix& m)
    {
        mTransform = m;
        UI_Invalidate();
    }
    const Matrix& GetTransform() const { return mTransform; }
    Matrix UI_GetLocalToParentMatrix() const override;

private:
    Matrix mTransform;
};

// A subview that lays its children out by their bindings.
class UI_LayoutView : public UI_SubView {
public:
    explicit UI_LayoutView(std::string identifier = {}) : UI_SubView(std::move(identifier))
    {
        UI_SetLayoutsChildren(true);
    }
    const char* UI_GetClassName() const override { return "UI_LayoutView"; }
};

// Lays out its shown children in a row (type 0) or a column (type 1).
class UI_ArrangementView : public UI_SubView {
public:
    static constexpr int32_t kRow = 0;
    static constexpr int32_t kColumn = 1;
    struct Insets {
        float left = 0, top = 0, right = 0, bottom = 0;
    };

    explicit UI_ArrangementView(std::string identifier = {}, int32_t type = kRow)
        : UI_SubView(std::move(identifier)), mType(type)
    {
    }
    const char* UI_GetClassName() const override { return "UI_ArrangementView"; }

    void SetArrangementType(int32_t type) { mType = type; }
    int32_t GetArrangementType() const { return mType; }
    void SetInsets(Insets insets) { mInsets = insets; }
    const Insets& GetInsets() const { return mInsets; }
    void SetSpacing(float spacing) { mSpacing = spacing; }
    float GetSpacing() const { return mSpacing; }

    // Insets plus the children's best sizes along the axis, the spacing
    // between them, and the largest across it.
    Size UI_GetBestSize() override;
    float GetContentHeight() { return UI_GetBestSize().height; }
    // Places the children in order from the top-left inset.
    void Arrange();

protected:
    void LayoutChildren(const Rect&, const Rect&) override { Arrange(); }

private:
    int32_t mType;
    Insets mInsets;
    float mSpacing = 0;
};

namespace DynamicGroup {
// Re-arranges every arrangement view under the node (deepest first).
void InvalidateAll(UI_Node& node);
Size BestSize(UI_Node& node);
} // namespace DynamicGroup

// A reference that keeps a counted node alive across a call that may drop
// its last other reference; empty for a node nobody counts (one on the
// stack), which must not be deleted through it. Out of line, so the path
// analyser does not take the keep's own release for the node's last one.
UI_NodeRef KeepAlive(UI_Node* node);

// Casts a counted node reference, raising the invalid-type-conversion error
// when the node is of another class (an empty reference stays empty).
template <class T>
NodeRef<T> NodeCast(const UI_NodeRef& node)
{
    if (!node)
        return {};
    T* t = dynamic_cast<T*>(node.get());
    if (t == nullptr)
        UI_Node::RaiseInvalidTypeConversion();
    return NodeRef<T>(t);
}

} // namespace qelui::ui
