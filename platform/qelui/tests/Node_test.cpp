/*
 * Exercises the node tree and what it rests on: ownership, coordinates, event routing, drawing,
 * layout, timers, cursors, text measuring and the drawing primitives. Many tests build a small
 * window tree, push synthetic input through UIDriver, and then read back what the probe nodes, the
 * window's counters or the recording surface took down. The node manager and the driver are
 * reached through static calls, so state could pass from one test to the next; the fixture resets
 * the driver before each node test. Expected values are exact numbers, so changing a frame in the
 * shared tree means working out again the points and rectangles of the tests that use it.
 */
#include <gtest/gtest.h>

#include "qelui/controls/Controls.h"
#include "qelui/testing/UIDriver.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Window.h"

using namespace qelui::ui;
using qelui::testing::UIDriver;

namespace {

// Records the hooks it receives.
class ProbeNode : public UI_SubView {
public:
    // The flag is the return value of the mouse and keyboard hooks: false lets an event bubble on
    // to the parent, true stops it here. The timer hook returns true whatever the flag is.
    explicit ProbeNode(std::string id, bool answers = false) : UI_SubView(std::move(id)), mAnswers(answers) {}
    bool UI_DoMouseEvent(UI_Node* target, const MouseEvent& e) override
    {
        // The event is copied, so its position stays as this node saw it; the target is a bare
        // pointer that keeps no node alive and may be compared only while the tree still stands.
        events.push_back({target, e});
        return mAnswers;
    }
    bool UI_DoKeyboardEvent(const KeyboardEvent& e) override
    {
        keys.push_back(e.code);
        return mAnswers;
    }
    bool UI_DoTimerNotify(int32_t id) override
    {
        timers.push_back(id);
        return true;
    }
    void UI_SizeChanged(const Rect& r) override { sizes.push_back(r); }
    void UI_NodeChanged(int32_t kind) override { changes.push_back(kind); }
    void UI_Draw(paintrig::Paintrig& draw) override
    {
        // Painting its own rectangle before calling the base class puts the parent's PaintRect
        // ahead of its children's in the recorded calls, an order the drawing test compares
        // exactly.
        draw.GetSurface()->PaintRect(paintrig::Color{1, 0, 0, 1}, UI_GetLocalRectF(false));
        UI_SubView::UI_Draw(draw);
    }
    struct Got {
        UI_Node* target;
        MouseEvent event;
    };
    std::vector<Got> events;
    std::vector<KeyboardCode> keys;
    std::vector<int32_t> timers;
    std::vector<Rect> sizes;
    std::vector<int32_t> changes;

private:
    bool mAnswers;
};

// Wraps a fresh node in its first reference. Further references are made from the bare pointer, as
// in UI_NodeRef(child.get()), which works because the count belongs to the node and not to the
// handle.
template <class T, class... A>
NodeRef<T> New(A&&... a)
{
    return NodeRef<T>(new T(std::forward<A>(a)...));
}

// A window 200 x 100 with a panel at (10, 20) holding a leaf at (5, 5).
struct Tree {
    NodeRef<OS_Window> window = New<OS_Window>("win");
    NodeRef<ProbeNode> panel = New<ProbeNode>("panel", true);
    NodeRef<ProbeNode> leaf = New<ProbeNode>("leaf");
    Tree()
    {
        // Each frame is in its parent's coordinates, so the leaf's corner is at (10 + 5, 20 + 5) =
        // (15, 25) in the window and it covers x 15 to 35, y 25 to 35. The panel covers x 10 to
        // 110, y 20 to 70. Test points are chosen from these ranges.
        window->UI_SetLocalRectF({0, 0, 200, 100});
        panel->UI_SetLocalRectF({10, 20, 100, 50});
        leaf->UI_SetLocalRectF({5, 5, 20, 10});
        window->ChildPushBack(UI_NodeRef(panel.get()));
        panel->ChildPushBack(UI_NodeRef(leaf.get()));
        window->Open();
    }
    ~Tree() = default;
};

// Tests that use the node manager, the virtual clock or the driver belong on this fixture. The
// reset runs before the body and not after it, so a test must not count on the previous one having
// tidied up.
class NodeTest : public ::testing::Test {
protected:
    void SetUp() override { UIDriver::Reset(); }
};

} // namespace

// The container's references are the only ones: dropping the root frees all.
TEST_F(NodeTest, DroppingTheLastReferenceDestroysTheSubtree)
{
    // Counts are compared with this starting value rather than with zero, so nodes that are alive
    // for other reasons do not upset the test.
    const size_t before = UI_Node::LiveCount();
    {
        auto root = New<UI_SubView>("root");
        auto child = New<UI_SubView>("child");
        root->ChildPushBack(UI_NodeRef(child.get()));
        child->ChildPushBack(New<UI_SubView>("grandchild"));
        // Inserting at 0 moves the grandchild to index 1, so the three checks on UI_GetChild(1)
        // below are about the grandchild.
        child->ChildInsert(0, New<UI_SubView>("first"));
        EXPECT_EQ(child->UI_GetChild(0)->UI_GetIdentifier(), "first");
        EXPECT_EQ(child->UI_GetChild(1)->UI_GetIndex(), 1);
        EXPECT_EQ(child->UI_GetChild(1)->UI_GetRootNode(), root.get());
        EXPECT_EQ(child->UI_GetChild(1)->UI_EnclosingSubView(), child.get());
        // Gives up the local handle, leaving root's reference as the one that holds the child.
        // Nothing dies yet: root, child, first and grandchild make the four.
        child = {};
        EXPECT_EQ(UI_Node::LiveCount(), before + 4);
        // A bare pointer, so that the lookup adds no reference. It dangles once ChildRemove has
        // run and must not be used after that.
        UI_Node* c = root->UI_FindNode("child");
        ASSERT_NE(c, nullptr);
        root->ChildRemove(c); // the last reference: child and its two go
        EXPECT_EQ(UI_Node::LiveCount(), before + 1);
        root->ChildPushBack(New<UI_SubView>("again"));
        EXPECT_EQ(root->UI_GetChild(0)->UI_GetParentNode(), root.get());
    }
    EXPECT_EQ(UI_Node::LiveCount(), before);
    auto detached = New<UI_SubView>("alone");
    EXPECT_EQ(detached->UI_GetParentNode(), nullptr);
    EXPECT_EQ(detached->UI_GetIndex(), -1);
}

// A node of another class is a toolkit error, not a null answer.
TEST_F(NodeTest, TypeCheckedLookupRaisesTheInvalidConversionError)
{
    auto root = New<UI_SubView>("root");
    root->ChildPushBack(New<qelui::controls::UI_Checkbox>("box"));
    EXPECT_NE(root->UI_FindNodeAs<qelui::controls::UI_Checkbox>("box"), nullptr);
    // An unknown identifier gives null, while a known one of the wrong class throws, so callers
    // can tell the two cases apart.
    EXPECT_EQ(root->UI_FindNodeAs<qelui::controls::UI_Checkbox>("missing"), nullptr);
    try {
        root->UI_FindNodeAs<qelui::controls::UI_Popup>("box");
        // Reached only if the lookup did not throw. FAIL records the failure and returns from the
        // test, so the checks below the handler are then skipped.
        FAIL() << "no error";
    } catch (const zereviz::config::Exception& e) {
        EXPECT_EQ(e.Level(), 1);
        EXPECT_EQ(e.Package(), 105);
        EXPECT_EQ(e.ID(), 21);
        EXPECT_EQ(e.Text(), u"Invalid type conversion.");
    }
    EXPECT_THROW(NodeCast<qelui::controls::UI_Popup>(UI_NodeRef(root->UI_FindNode("box"))), zereviz::config::Exception);
    // An empty reference has no class to mismatch, so it converts to another empty reference
    // instead of raising the error.
    EXPECT_FALSE(NodeCast<qelui::controls::UI_Popup>(UI_NodeRef()));
}

TEST_F(NodeTest, FrameBoundsAndCoordinateMapping)
{
    Tree t;
    // With true the rectangle is the frame in the parent's coordinates; with false it has the same
    // size but its origin at (0, 0).
    EXPECT_EQ(t.leaf->UI_GetLocalRectF(true), (Rect{5, 5, 20, 10}));
    EXPECT_EQ(t.leaf->UI_GetLocalRectF(false), (Rect{0, 0, 20, 10}));
    // The leaf's corner is at (15, 25) in the window, so (16, 26) maps to (1, 1). The matrix on
    // the next line stops at the panel and so holds the leaf's own offset of (5, 5) alone.
    EXPECT_EQ(t.leaf->UI_GlobalToLocalF({16, 26}), (Point{1, 1}));
    EXPECT_EQ(t.leaf->UI_GetSelfToSpecificParentMatrix(t.panel.get()), paintrig::Translation(5, 5));
    ASSERT_FALSE(t.leaf->sizes.empty());
    // The size hook reports the rectangle with its origin at zero, although the frame was set at
    // (5, 5).
    EXPECT_EQ(t.leaf->sizes.back(), (Rect{0, 0, 20, 10}));

    // Two transformed parents: scale 2 about the origin, then a move of 10, 0.
    auto outer = New<UI_TransformSubView>("outer");
    auto inner = New<UI_TransformSubView>("inner");
    auto node = New<UI_SubView>("node");
    outer->UI_SetLocalRectF({100, 0, 50, 50});
    outer->SetTransform(paintrig::ScaleAbout(2, 2, {0, 0}));
    inner->UI_SetLocalRectF({5, 5, 20, 20});
    inner->SetTransform(paintrig::Translation(10, 0));
    node->UI_SetLocalRectF({1, 1, 4, 4});
    auto root = New<UI_SubView>("root"); // global means the root's coordinates
    root->ChildPushBack(UI_NodeRef(outer.get()));
    outer->ChildPushBack(UI_NodeRef(inner.get()));
    inner->ChildPushBack(UI_NodeRef(node.get()));
    // local (0,0) -> inner (1,1) -> translated (11,1) -> +frame (16,6) -> scaled (32,12) -> +frame (132,12)
    EXPECT_EQ(node->UI_LocalToGlobalF({0, 0}), (Point{132, 12}));
    // The same path backwards, undoing each step in turn: (134, 14) less the outer frame is (34,
    // 14), halved (17, 7), less the inner frame (12, 2), less the move (2, 2), less the node's
    // frame (1, 1).
    EXPECT_EQ(node->UI_GlobalToLocalF({134, 14}), (Point{1, 1}));
}

// The deepest node under the point sees the event first, then its parents
// until one answers true; positions are each node's own.
TEST_F(NodeTest, MouseEventsGoToTheDeepestNodeAndBubble)
{
    Tree t;
    // The point (17, 27) is (2, 2) from the leaf's corner at (15, 25) and (7, 7) from the panel's
    // at (10, 20). A press brings no Enter with it, which is why exactly one event is expected.
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Press, {17, 27}));
    ASSERT_EQ(t.leaf->events.size(), 1u);
    EXPECT_EQ(t.leaf->events[0].target, t.leaf.get());
    EXPECT_EQ(t.leaf->events[0].event.GetPosition(), (Point{2, 2}));
    ASSERT_EQ(t.panel->events.size(), 1u);
    // The panel is asked because the leaf answered false. The target still names the node that was
    // hit, while the position has been converted for the node now receiving the event.
    EXPECT_EQ(t.panel->events[0].target, t.leaf.get());
    EXPECT_EQ(t.panel->events[0].event.GetPosition(), (Point{7, 7}));

    // Outside the leaf only the panel is asked; a hidden leaf is passed over.
    t.leaf->UI_Hide();
    EXPECT_EQ(t.leaf->changes.back(), kNodeChangedHidden);
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Press, {17, 27}));
    // The leaf's count stays at one while the panel's rises to two: the same point now finds the
    // panel as the deepest visible node.
    EXPECT_EQ(t.leaf->events.size(), 1u);
    EXPECT_EQ(t.panel->events.size(), 2u);
    t.leaf->UI_Show();
    EXPECT_EQ(t.leaf->changes.back(), kNodeChangedShown);
}

TEST_F(NodeTest, PointerCrossingAnEdgeGivesEnterThenLeave)
{
    Tree t;
    // In the panel's coordinates this is (2, 2), short of the leaf, which starts at (5, 5).
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {12, 22})); // panel only
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {17, 27})); // into the leaf
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {18, 28}));
    // In the panel's coordinates this is (40, 20), past the leaf's far corner at (25, 15) but
    // still inside the panel, so the leaf alone is left.
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {50, 40})); // out of the leaf
    std::vector<MouseAction> got;
    for (const auto& e : t.leaf->events)
        got.push_back(e.event.GetAction());
    // Crossing into the leaf yields two events from one pointer move, first Enter and then the
    // Move itself. The last move yields just Leave, since its Move goes to the panel.
    EXPECT_EQ(got,
              (std::vector<MouseAction>{MouseAction::Enter, MouseAction::Move, MouseAction::Move, MouseAction::Leave}));
    EXPECT_EQ(t.panel->events.front().event.GetAction(), MouseAction::Enter);
}

namespace {
// Writes into the test's own variables through references, so the log and the flag must outlive
// the capture, which the node manager owns once it has begun.
struct LoggingCapture : InputCapture {
    LoggingCapture(UI_NodeRef node, const MouseEvent& e, std::vector<MouseAction>& log, bool& cancelled)
        : InputCapture(std::move(node), e), log(log), cancelled(cancelled)
    {
    }
    bool HandleMouseEvent(const MouseEvent& e) override
    {
        // Logged before the end check, so the event that finishes the drag is in the log as well.
        log.push_back(e.GetAction());
        // Compares the event with the press the capture began with. EndInputCapture comes last
        // because the manager owns this object; nothing of it is touched after that call.
        if (e.IsEndDragEvent(GetInitialMouseEvent()))
            UI_NodeManager::Get(false)->EndInputCapture(false);
        return true;
    }
    void CaptureEnded(bool c) override { cancelled = c; }
    std::vector<MouseAction>& log;
    bool& cancelled;
};
} // namespace

// While a capture is active every mouse event goes to it, wherever it is.
TEST_F(NodeTest, InputCaptureTakesEveryMouseEventUntilItEnds)
{
    Tree t;
    std::vector<MouseAction> log;
    // Starts as true so that the later check for false can pass only if CaptureEnded was really
    // called with false.
    bool cancelled = true;
    // This press only seeds the capture and is never sent through the driver, so the leaf's event
    // list is still empty when the capture ends.
    const MouseEvent press(MouseAction::Press, {17, 27});
    UI_NodeManager* m = UI_NodeManager::Get(false);
    m->BeginInputCapture(std::make_unique<LoggingCapture>(UI_NodeRef(t.leaf.get()), press, log, cancelled));
    // (150, 90) is right of and below the panel, so ordinary routing would have reached neither
    // probe node.
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Drag, {150, 90}));
    // Must be logged without ending the capture. If it did end it, the release of button 1 would
    // go to the tree and the log would hold one Release instead of two.
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Release, {150, 90}, 2)); // another button
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Release, {150, 90}, 1));
    EXPECT_EQ(log, (std::vector<MouseAction>{MouseAction::Drag, MouseAction::Release, MouseAction::Release}));
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(m->GetInputCapture(), nullptr);
    EXPECT_TRUE(t.leaf->events.empty());
    // With the capture gone, the same kind of press goes by position again and reaches the leaf.
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Press, {17, 27}));
    EXPECT_EQ(t.leaf->events.size(), 1u);

    // The second capture is ended from outside with true. The flag was false after the first one,
    // so its change shows that the argument is handed on to CaptureEnded, and the manager
    // remembers it too.
    m->BeginInputCapture(std::make_unique<LoggingCapture>(UI_NodeRef(t.leaf.get()), press, log, cancelled));
    m->EndInputCapture(true);
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(m->LastCaptureCancelled());
}

TEST_F(NodeTest, KeyboardFocusIsOnePerWindowAndKeysBubble)
{
    Tree t;
    auto other = New<ProbeNode>("other");
    t.panel->ChildPushBack(UI_NodeRef(other.get()));
    EXPECT_FALSE(t.leaf->UI_GainKeyboardFocus()); // it does not want the focus
    t.leaf->SetWantsKeyboardFocus(true);
    other->SetWantsKeyboardFocus(true);
    EXPECT_TRUE(t.leaf->UI_GainKeyboardFocus());
    EXPECT_TRUE(t.leaf->UI_HasKeyboardFocus());
    // The key goes to the focused leaf, not to whatever is under the pointer. The leaf answers
    // false, so the panel gets it next, though it never held the focus itself.
    UIDriver::PressKey(*t.window, KeyboardCode::Home);
    EXPECT_EQ(t.leaf->keys, (std::vector<KeyboardCode>{KeyboardCode::Home}));
    EXPECT_EQ(t.panel->keys, (std::vector<KeyboardCode>{KeyboardCode::Home})); // bubbled
    // Taking the focus needs no release by the old holder: the window keeps a single focused node,
    // so the leaf loses it here.
    EXPECT_TRUE(other->UI_GainKeyboardFocus());
    EXPECT_FALSE(t.leaf->UI_HasKeyboardFocus());
    EXPECT_EQ(t.window->GetFocusedNode(), other.get());
    // The local handle still keeps the node alive, so the focus is cleared by the removal from the
    // tree and not by the node's destruction.
    t.panel->ChildRemove(other.get()); // a detached node loses the focus
    EXPECT_EQ(t.window->GetFocusedNode(), nullptr);
}

// Invalidations gather into the window's dirty rectangle; an update draws
// the tree once, each child translated and clipped to its frame.
TEST_F(NodeTest, InvalidateAndUpdateNowDrawIntoTheWindowSurface)
{
    Tree t;
    // Uses up the dirt left from building and opening the tree. Without this and ClearCalls, the
    // counts and the recorded calls below would include that first drawing.
    t.window->UpdateNow();
    auto& surface = t.window->GetSurface();
    surface.ClearCalls();
    const size_t updates = t.window->GetUpdateCount(), invalidates = t.window->GetInvalidateCount();
    t.window->UpdateNow(); // clean: nothing drawn
    EXPECT_EQ(t.window->GetUpdateCount(), updates);
    t.leaf->UI_Invalidate();
    EXPECT_EQ(t.window->GetInvalidateCount(), invalidates + 1);
    // The dirty rectangle is in window coordinates: the leaf's corner is 10 + 5 across and 20 + 5
    // down, and its size is unchanged.
    EXPECT_EQ(t.window->GetDirtyRect(), (Rect{15, 25, 20, 10}));
    // Called on the leaf, yet it is the window that updates: its count goes up by one and its
    // dirty rectangle is emptied.
    t.leaf->UI_UpdateNow();
    EXPECT_EQ(t.window->GetUpdateCount(), updates + 1);
    EXPECT_TRUE(paintrig::IsEmpty(t.window->GetDirtyRect()));
    std::vector<paintrig::Rect> painted;
    std::vector<paintrig::Matrix> transforms;
    for (const auto& c : surface.GetCalls()) {
        if (c.kind == paintrig::DrawCall::Kind::PaintRect)
            painted.push_back(c.rect);
        if (c.kind == paintrig::DrawCall::Kind::Transform)
            transforms.push_back(c.matrix);
    }
    // Rectangles are recorded in each node's own coordinates, parent first. The panel is drawn
    // too, although only the leaf was marked.
    EXPECT_EQ(painted, (std::vector<Rect>{{0, 0, 100, 50}, {0, 0, 20, 10}}));
    // Each matrix is relative to the parent, so the leaf's is (5, 5) and not its window offset of
    // (15, 25). The state depth of zero afterwards shows that what was saved for a child was also
    // restored.
    EXPECT_EQ(transforms, (std::vector<Matrix>{paintrig::Translation(10, 20), paintrig::Translation(5, 5)}));
    EXPECT_EQ(surface.GetStateDepth(), 0u);
    t.leaf->UI_Hide();
    surface.ClearCalls();
    t.window->UpdateNow();
    for (const auto& c : surface.GetCalls())
        EXPECT_FALSE(c.kind == paintrig::DrawCall::Kind::PaintRect && c.rect == (Rect{0, 0, 20, 10}));
}

// A window dirty all over stays so whatever is invalidated inside it, and
// each invalidation is counted; a node under a hidden ancestor, or outside
// any window, marks nothing. A window made of a subclass is found too.
TEST_F(NodeTest, InvalidationCountsOnlyVisibleNodesOfAWindow)
{
    Tree t;
    t.window->UpdateNow();
    t.window->UI_Invalidate();
    ASSERT_EQ(t.window->GetDirtyRect(), (Rect{0, 0, 200, 100}));
    size_t count = t.window->GetInvalidateCount();
    t.leaf->UI_Invalidate();
    // Lies wholly outside the panel and the window. The call still counts as an invalidation, but
    // it must not make the dirty rectangle grow past the window.
    const Rect beyond{500, 500, 10, 10};
    t.panel->UI_Invalidate(&beyond);
    EXPECT_EQ(t.window->GetInvalidateCount(), count + 2);
    EXPECT_EQ(t.window->GetDirtyRect(), (Rect{0, 0, 200, 100}));

    t.panel->UI_Hide();
    // Hiding the panel may itself mark the window, so the window is brought up to date before the
    // new starting count is read.
    t.window->UpdateNow();
    count = t.window->GetInvalidateCount();
    // The leaf itself is still shown; it is the hidden panel above it that makes this call count
    // for nothing.
    t.leaf->UI_Invalidate();
    EXPECT_EQ(t.window->GetInvalidateCount(), count);
    EXPECT_TRUE(paintrig::IsEmpty(t.window->GetDirtyRect()));
    t.panel->UI_Show();
    t.window->UpdateNow();
    t.leaf->UI_Invalidate();
    EXPECT_EQ(t.window->GetDirtyRect(), (Rect{15, 25, 20, 10}));

    auto loose = New<ProbeNode>("loose");
    auto child = New<ProbeNode>("child");
    loose->ChildPushBack(UI_NodeRef(child.get()));
    EXPECT_EQ(child->UI_GetWindow(), nullptr);
    child->UI_Invalidate(); // nowhere to mark: no effect, no failure

    // Looking up the window must accept a class derived from OS_Window, not just OS_Window itself.
    struct Framed : OS_Window {
        using OS_Window::OS_Window;
    };
    auto framed = New<Framed>("framed");
    framed->UI_SetLocalRectF({0, 0, 50, 50});
    framed->ChildPushBack(UI_NodeRef(loose.get()));
    EXPECT_EQ(child->UI_GetWindow(), framed.get());
    framed->UpdateNow();
    // Setting a frame marks the window without an explicit invalidation. The node in between was
    // given no frame and adds no offset, so the child's frame appears unchanged in window
    // coordinates.
    child->UI_SetLocalRectF({1, 2, 3, 4});
    EXPECT_EQ(framed->GetDirtyRect(), (Rect{1, 2, 3, 4}));
}

TEST_F(NodeTest, ArrangementBestSizeForARowAndAColumn)
{
    for (int32_t type : {UI_ArrangementView::kRow, UI_ArrangementView::kColumn}) {
        auto view = New<UI_ArrangementView>("group", type);
        // The sums below show the order of the insets: left 1, top 2, right 3, bottom 4.
        view->SetInsets({1, 2, 3, 4});
        view->SetSpacing(5);
        // The third child is larger than the others on purpose: it is hidden below, and any room
        // given to it, or a second spacing of 5, would show in the totals.
        for (Rect r : {Rect{0, 0, 10, 20}, Rect{0, 0, 30, 8}, Rect{0, 0, 99, 99}}) {
            auto c = New<UI_SubView>();
            c->UI_SetLocalRectF(r);
            view->ChildPushBack(UI_NodeRef(c.get()));
        }
        view->UI_GetChild(2)->UI_Hide(); // hidden children take no room
        const Size best = DynamicGroup::BestSize(*view);
        DynamicGroup::InvalidateAll(*view);
        if (type == UI_ArrangementView::kRow) {
            // A row adds widths and takes the greatest height: 49 x 26. The second child starts at
            // 1 + 10 + 5 = 16, just below the top inset.
            EXPECT_EQ(best, (Size{1 + 10 + 5 + 30 + 3, 2 + 20 + 4}));
            EXPECT_EQ(view->UI_GetChild(1)->UI_GetLocalRectF(), (Rect{16, 2, 30, 8}));
        } else {
            // A column adds heights and takes the greatest width: 34 x 39. The second child starts
            // at 2 + 20 + 5 = 27 down.
            EXPECT_EQ(best, (Size{1 + 30 + 3, 2 + 20 + 5 + 8 + 4}));
            EXPECT_EQ(view->UI_GetChild(1)->UI_GetLocalRectF(), (Rect{1, 27, 30, 8}));
            EXPECT_EQ(view->GetContentHeight(), 39);
        }
    }
}

// A parent that lays out its children grows by 40 x 20; each binding moves
// or stretches the child of (10, 10, 20, 20) in a 100 x 100 parent.
TEST_F(NodeTest, LayoutBindingsFollowTheParentsSize)
{
    // Keeping an edge adds the growth to the position, 10 + 40 = 50 across or 10 + 20 = 30 down;
    // stretching adds it to the size, 60 x 40. When keeping the bottom and stretching the height
    // are both set, stretching wins and y stays at 10. Centring ignores the old position: (140 -
    // 20) / 2 = 60 across, and the row with 0x30 also has (120 - 20) / 2 = 50 down.
    struct Case {
        uint32_t binding;
        Rect expected;
    } cases[] = {
        {0, {10, 10, 20, 20}},
        {kBindKeepRight, {50, 10, 20, 20}},
        {kBindKeepBottom, {10, 30, 20, 20}},
        {kBindStretchWidth | kBindStretchHeight, {10, 10, 60, 40}},
        {kBindKeepBottom | kBindStretchWidth | kBindStretchHeight, {10, 10, 60, 40}},
        {0x30, {60, 50, 20, 20}},
        {kBindCentreHorizontally | kBindKeepBottom, {60, 30, 20, 20}},
    };
    for (const Case& c : cases) {
        auto parent = New<UI_LayoutView>("p");
        // The parent gets its first size before the child is attached, so the later step to 140 x
        // 120 is the one change the binding has to answer.
        parent->UI_SetLocalRectF({0, 0, 100, 100});
        auto child = New<UI_SubView>();
        child->UI_SetLocalRectF({10, 10, 20, 20});
        child->UI_SetLayoutBinding(c.binding);
        parent->ChildPushBack(UI_NodeRef(child.get()));
        parent->UI_SetLocalRectF({0, 0, 140, 120});
        EXPECT_EQ(child->UI_GetLocalRectF(), c.expected) << "binding " << c.binding;
    }
}

// Timers run against the driver's virtual clock.
TEST_F(NodeTest, TimerFiresWhenTheVirtualClockPassesIt)
{
    Tree t;
    const int32_t id = UI_NodeManager::Get(false)->GetUniqueTimerID();
    EXPECT_NE(UI_NodeManager::Get(false)->GetUniqueTimerID(), id);
    t.leaf->UI_InstallTimer(1.0, id);
    UIDriver::AdvanceClock(0.999);
    EXPECT_TRUE(t.leaf->timers.empty());
    // The clock now stands at 1.001, just past the interval of 1.0, and the timer has fired once.
    UIDriver::AdvanceClock(0.002);
    EXPECT_EQ(t.leaf->timers, (std::vector<int32_t>{id}));
    // The timer repeats until it is removed: one more second brings a second notice, while the
    // five seconds after UI_RemoveTimer bring none.
    UIDriver::AdvanceClock(1.0);
    EXPECT_EQ(t.leaf->timers.size(), 2u);
    t.leaf->UI_RemoveTimer(id);
    UIDriver::AdvanceClock(5.0);
    EXPECT_EQ(t.leaf->timers.size(), 2u);
}

TEST_F(NodeTest, CursorIsRecordedWithItsResourceManager)
{
    struct CursorNode : UI_SubView {
        bool UI_DoCursor(Point) override
        {
            UI_NodeManager::Get(false)->GetResourceManager()->DisplayCursor(kCursorIBeam);
            return true;
        }
    };
    Tree t;
    auto field = NodeRef<CursorNode>(new CursorNode());
    // Placed to the right of the panel, which ends at x = 110, so the move to (160, 10) lands on
    // this node and runs its cursor hook.
    field->UI_SetLocalRectF({150, 0, 40, 40});
    t.window->ChildPushBack(field);
    UI_NodeManager* m = UI_NodeManager::Get(false);
    UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {160, 10}));
    EXPECT_EQ(m->GetCurrentCursor(), kCursorIBeam);
    m->GetResourceManager()->SetResourceMode(2);
    EXPECT_EQ(m->GetResourceManager()->GetResourceMode(), 2);
    m->GetResourceManager()->SetResourceMode(0);
    m->GetResourceManager()->DisplayCursor(kCursorWait);
    EXPECT_EQ(m->GetCurrentCursor(), kCursorWait);
    EXPECT_EQ(m->GetCursorSource(), m->GetResourceManager());
    m->GetResourceManager()->DisplayCursor(kCursorArrow);
    EXPECT_EQ(m->GetCurrentCursor(), kCursorArrow);
}

// The default measurer is a rule of the size; a scope sets given strings.
TEST(TextMetricsTest, DeterministicMeasurerAndScopedOverride)
{
    // The rule is half the font size per character: OK at 12 gives 2 x 6 = 12, Cancel at 11 gives
    // 6 x 5.5 = 33. An accented letter counts as one character, so the last text gives 3 x 5 = 15.
    struct Case {
        const char16_t* text;
        float size, width;
    } cases[] = {{u"", 12, 0}, {u"OK", 12, 12}, {u"Cancel", 11, 33}, {u"\u00e9t\u00e9", 10, 15}};
    for (const Case& c : cases) {
        const TextExtents e = MeasureText(c.text, c.size);
        EXPECT_FLOAT_EQ(e.width, c.width);
        EXPECT_FLOAT_EQ(e.ascent, 0.8f * c.size);
        EXPECT_FLOAT_EQ(e.descent, 0.2f * c.size);
    }
    {
        ScopedTextMetrics scope;
        // The rule would give 33 for this text at size 11, so a width of 37.2 can come only from
        // the scope.
        scope.SetWidth(u"Enable", 37.2f).SetExtents(10.6f, 2.9f);
        auto label = NodeRef<qelui::controls::UI_StaticText>(new qelui::controls::UI_StaticText("l", u"Enable"));
        label->UI_SetFontSize(11);
        EXPECT_FLOAT_EQ(label->GetTextWidth(), 37.2f);
        // The recommended size is rounded up to whole units: 37.2 becomes 38, and 10.6 + 2.9 =
        // 13.5 becomes 14.
        EXPECT_EQ(label->UI_GetRecommendedSize(), (Size{38, 14}));
        ScopedTextMetrics inner;
        inner.SetWidth(u"Other", 3);
        EXPECT_FLOAT_EQ(MeasureText(u"Enable", 11).width, 37.2f); // the outer scope still holds
        // The inner scope sets a width but no extents, so the ascent is taken from the outer one.
        EXPECT_FLOAT_EQ(MeasureText(u"Other", 11).ascent, 10.6f);
    }
    // Both scopes have ended, so the rule is back: 6 x 5 = 30.
    EXPECT_FLOAT_EQ(MeasureText(u"Enable", 10).width, 30);
    EXPECT_EQ(GetFontName(0), paintrig::Make<paintrig::Supplier>()->NewDefaultFont(1)->GetName());
    EXPECT_EQ(GetFontSize(0), paintrig::Supplier::GetDefaultFontSize());
}

TEST(GeometryTest, MatrixProductAndInverse)
{
    // The left matrix is applied first. (11, 11) is scaled about (10, 10) to (12, 13) and then
    // moved to (17, 12); in the other order (10, 10) would end at (20, 7) instead of (15, 9).
    const Matrix m = paintrig::Multiply(paintrig::ScaleAbout(2, 3, {10, 10}), paintrig::Translation(5, -1));
    EXPECT_EQ(paintrig::Apply(m, {10, 10}), (Point{15, 9}));
    EXPECT_EQ(paintrig::Apply(m, {11, 11}), (Point{17, 12}));
    auto inv = paintrig::Inverse(m);
    ASSERT_TRUE(inv);
    const Point back = paintrig::Apply(*inv, {17, 12});
    EXPECT_FLOAT_EQ(back.x, 11);
    EXPECT_FLOAT_EQ(back.y, 11);
    // The scaling part is all zeros, so the determinant is 0 and the result is empty. Callers have
    // to test the result before using it, as is done above.
    EXPECT_FALSE(paintrig::Inverse(Matrix{0, 0, 0, 0, 1, 1}));
}

// Each truncation mode for texts that fit and texts that do not.
TEST(TextMetricsTest, TruncateStringPerMode)
{
    const auto font = qelui::paintrig::NewOSSupplier()->NewFont(u"Sans", u"Bold", 10); // 5 per character
    EXPECT_FLOAT_EQ(font->GetAscent(), 8);
    EXPECT_FLOAT_EQ(font->GetDescent(), 2);
    // The whole text is 10 x 5 = 50 wide, so a width of exactly 50 leaves it uncut. The dots take
    // 15: at 30 there is room for 3 more letters, at 44 for (44 - 15) / 5 = 5 whole ones, and in
    // the middle mode the odd letter goes to the front. At 16 only the dots fit; at 10 not even
    // they do, and the result is empty.
    struct Case {
        int32_t mode;
        float width;
        const char16_t* expected;
    } cases[] = {
        {paintrig::kTruncateEnd, 60, u"abcdefghij"},
        {paintrig::kTruncateEndEllipsis, 50, u"abcdefghij"},
        {paintrig::kTruncateEnd, 30, u"abcdef"},
        {paintrig::kTruncateEndEllipsis, 30, u"abc..."},
        {paintrig::kTruncateMiddleEllipsis, 30, u"ab...j"},
        {paintrig::kTruncateMiddleEllipsis, 44, u"abc...ij"},
        {paintrig::kTruncateEndEllipsis, 16, u"..."},
        {paintrig::kTruncateEndEllipsis, 10, u""},
        {paintrig::kTruncateEnd, 9, u"a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(paintrig::TruncateString(*font, u"abcdefghij", c.width, c.mode), c.expected)
            << "mode " << c.mode << " width " << c.width;
}

// Hover, focus and a press on the window itself hold no reference to it, so
// dropping the window frees the whole tree even while it is open.
TEST_F(NodeTest, WindowHoldsNoReferenceToItself)
{
    const size_t before = UI_Node::LiveCount();
    {
        Tree t;
        t.leaf->SetWantsKeyboardFocus(true);
        t.window->SetWantsKeyboardFocus(true);
        t.window->UI_GainKeyboardFocus();
        UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {17, 27}));
        // (190, 90) is outside the panel, so the press lands on the window itself, which also has
        // the focus at this point; both would keep it alive if they were held as counted
        // references.
        UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Press, {190, 90}));
        t.leaf->UI_GainKeyboardFocus();
        t.window->CloseWindow();
        t.window->Open(); // open again: nothing of the old state keeps it alive
        // Leaves the pointer over the reopened window when the tree goes out of scope, so it is
        // dropped while still open and hovered.
        UIDriver::SendMouse(*t.window, MouseEvent(MouseAction::Move, {190, 90}));
    }
    EXPECT_EQ(UI_Node::LiveCount(), before);
}

// Rounded rectangles, gradients and scaled images are recorded; rows of a
// bottom-up buffer are walked with negative row bytes.
TEST(PaintrigGrowthTest, ShapesGradientsImagesAndBottomUpRows)
{
    paintrig::RecordingSurface* surface = nullptr;
    auto draw = paintrig::MakeRecordingPaintrig(&surface);
    auto path = draw->GetSupplier()->NewPath();
    // The shorter side is 8, so the radius of 9 is cut down to 4.
    path->AddRoundedRect({10, 10, 20, 8}, 9); // at most half the shorter side
    EXPECT_EQ(path->GetElements()[0].radius, 4);
    EXPECT_EQ(path->GetBounds(), (Rect{10, 10, 20, 8}));
    surface->FillLinearGradient(*path, {1, 0, 0, 1}, {0, 0, 1, 1}, {10, 10}, {10, 18});
    const uint32_t pixels[3][2] = {{1, 2}, {3, 4}, {5, 6}}; // memory rows 0..2; the picture's top is the last
    // A row is 2 pixels of 4 bytes, and -8 steps back through memory. The pointer therefore has to
    // be the start of the last memory row: row 0 is {5, 6}, row 1 {3, 4} and row 2 {1, 2}.
    auto image = draw->GetSupplier()->NewImage(2, 3, -8, paintrig::kPixelLayoutBGRA32, &pixels[2][0]);
    surface->DrawImageInRect(*image, {0, 0, 40, 60}, 0.5f);
    // Building the path and the image records nothing; the fill and the image drawing are the two
    // calls. The assertion also guards the indexing below.
    ASSERT_EQ(surface->GetCalls().size(), 2u);
    const auto& g = surface->GetCalls()[0];
    EXPECT_EQ(g.kind, paintrig::DrawCall::Kind::FillLinearGradient);
    EXPECT_EQ(g.endColor, (paintrig::Color{0, 0, 1, 1}));
    EXPECT_EQ(g.endPoint, (Point{10, 18}));
    const auto& i = surface->GetCalls()[1];
    EXPECT_EQ(i.rect, (Rect{0, 0, 40, 60}));
    EXPECT_EQ(i.alpha, 0.5f);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(image->GetRow(0)), 5u);
    EXPECT_EQ(*reinterpret_cast<const uint32_t*>(image->GetRow(2)), 1u);
    // Rows run from 0 to 2; an index beyond either end gives null instead of an address outside
    // the buffer.
    EXPECT_EQ(image->GetRow(3), nullptr);
    EXPECT_EQ(image->GetRow(-1), nullptr);
    for (int32_t layout : {2, 3, 6, 7})
        EXPECT_EQ(paintrig::BytesPerPixel(layout), 4);
    EXPECT_EQ(paintrig::BytesPerPixel(99), 0);
}

// The flag forms of show and hide that the callers use.
TEST_F(NodeTest, ShowAndHideByFlag)
{
    auto node = New<UI_SubView>("n");
    // The flag turns the call round: UI_Show(false) hides, while UI_Hide(true) hides as its name
    // says. The node needs no window or parent for this.
    node->UI_Show(false);
    EXPECT_FALSE(node->UI_IsShown());
    node->UI_Show(true);
    EXPECT_TRUE(node->UI_IsShown());
    node->UI_Hide(true);
    EXPECT_FALSE(node->UI_IsShown());
}
