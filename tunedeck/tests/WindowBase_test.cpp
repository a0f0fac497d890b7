// The shared contract of every window wrapper: bounds, state, tooltip,
// ids, null checks, the press and release rule, the lifecycle and the
// exported plain wrapper.
#include <cstdio>
#include <functional>
#include <string>

#include "WindowFixture.h"
#include "tunedeck/Exceptions.h"

namespace {

using qelui::ui::MouseAction;
using qelui::ui::MouseEvent;
using qelui::ui::Rect;
using QVT::QVTRect;
using QVT::QVTWindow;
using tdtest::Calls;
using tdtest::Frame;

struct Kind {
    const char* name;
    std::function<QVTWindow*(uint32_t id, qelui::ui::UI_Node* parent)> make;
    uint32_t newState;
    QVTRect newBounds;
    // The toolkit gets the rectangle as asked (no kind rule of its own).
    bool plainBounds;
    // SetState reaches the node as the base rule says.
    bool plainState;
};

template <class I>
QVTWindow* Made(uint32_t (*factory)(I**, uint32_t, qelui::ui::UI_Node*), uint32_t id, qelui::ui::UI_Node* parent)
{
    I* w = nullptr;
    EXPECT_EQ(factory(&w, id, parent), 0u);
    return w;
}

std::vector<Kind> Kinds()
{
    return {
        {"button", [](uint32_t id, auto* p) { return Made(&QVT::CreateButtonWindow, id, p); }, 1, {}, true, true},
        {"checkbox", [](uint32_t id, auto* p) { return Made(&QVT::CreateCheckBoxWindow, id, p); }, 1, {}, false, true},
        {"static", [](uint32_t id, auto* p) { return Made(&QVT::CreateStaticTextWindow, id, p); }, 1, {}, true, false},
        {"edit",
         [](uint32_t id, auto* p) {
             QVT::QVTEditWindow* w = nullptr;
             EXPECT_EQ(QVT::CreateEditWindow(&w, id, p, true, false), 0u);
             return static_cast<QVTWindow*>(w);
         },
         1,
         {},
         true,
         true},
        {"number", [](uint32_t id, auto* p) { return Made(&QVT::CreateFloatEditWindow, id, p); }, 1, {}, false, true},
        {"popup", [](uint32_t id, auto* p) { return Made(&QVT::CreatePopUpWindow, id, p); }, 1, {}, true, true},
        {"radio",
         [](uint32_t id, auto* p) { return Made(&QVT::CreateRadioButtonGroupWindow, id, p); },
         0,
         {0, 0, 100, 18},
         true,
         true},
        {"slider", [](uint32_t id, auto* p) { return Made(&QVT::CreateSliderWindow, id, p); }, 1, {}, false, true},
    };
}

class WindowBaseTest : public tdtest::WindowTest {};

// A new wrapper of every kind: its state, bounds, id, empty tooltip, no
// parent handle, attached to the parent it was made under.
TEST_F(WindowBaseTest, NewWrapperOfEveryKind)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        QVTWindow* w = k.make(77, &Root());
        ASSERT_NE(w, nullptr);
        EXPECT_EQ(w->GetState(), k.newState);
        EXPECT_EQ(w->GetBounds(), k.newBounds);
        EXPECT_EQ(w->GetID(), 77u);
        EXPECT_EQ(std::u16string(w->GetToolTip()), u"");
        EXPECT_EQ(w->GetParent(), nullptr);
        EXPECT_EQ(w->GetOSWindow()->UI_GetParentNode(), &Root());
        EXPECT_TRUE(w->GetOSWindow()->UI_IsShown());
        EXPECT_EQ(w->ReservedA(5), 0u);
        EXPECT_EQ(w->ReservedC(1, 2), 0u);
        EXPECT_EQ(w->ReservedD(), 0u);
        EXPECT_EQ(w->Release(), 0u);
    }
}

// Bounds, state, tooltip and the null checks, for every kind the base rule
// applies to.
TEST_F(WindowBaseTest, BoundsStateToolTipAndNullArguments)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        QVTWindow* w = k.make(1, &Root());
        qelui::ui::UI_Node* node = w->GetOSWindow();
        if (k.plainBounds) {
            const QVTRect r{10, 20, 110, 40};
            EXPECT_EQ(w->SetBounds(&r), 0u);
            EXPECT_EQ(Frame(w), (Rect{10, 20, 100, 20}));
            EXPECT_EQ(w->GetBounds(), r);
        }
        if (k.plainState) {
            struct Row {
                uint32_t state;
                bool shown, disabled;
            };
            for (Row row : {Row{3, true, true}, Row{0, false, false}, Row{5, true, false}}) {
                SCOPED_TRACE(row.state);
                EXPECT_EQ(w->SetState(row.state), 0u);
                EXPECT_EQ(node->UI_IsShown(), row.shown);
                EXPECT_EQ(node->IsDisabled(), row.disabled);
                EXPECT_EQ(w->GetState(), row.state);
            }
        }
        EXPECT_EQ(w->SetToolTip(u"Explains the value."), 0u);
        EXPECT_EQ(node->UI_GetToolTip(), u"Explains the value.");
        EXPECT_EQ(node->UI_GetToolTipWidth(), 400.0f);
        EXPECT_EQ(std::u16string(w->GetToolTip()), u"Explains the value.");

        const QVTRect before = w->GetBounds();
        EXPECT_EQ(w->SetBounds(nullptr), QVT::kResultNullArgument);
        EXPECT_EQ(w->GetBounds(), before);
        EXPECT_EQ(w->SetParent(nullptr), QVT::kResultNullArgument);
        int handle = 0;
        EXPECT_EQ(w->SetParent(&handle), 0u);
        EXPECT_EQ(w->GetParent(), &handle);
        w->Release();
    }
}

// Every factory refuses a null out pointer.
TEST_F(WindowBaseTest, FactoriesRefuseANullOutPointer)
{
    EXPECT_EQ(QVT::CreateButtonWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreateCheckBoxWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreateStaticTextWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreateEditWindow(nullptr, 1, &Root(), true, true), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreateFloatEditWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreatePopUpWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreateRadioButtonGroupWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(QVT::CreateSliderWindow(nullptr, 1, &Root()), QVT::kResultNullArgument);
    EXPECT_EQ(Root().UI_GetChildCount(), 0u);
}

// A failed construction: the plain kinds answer 0 with a null wrapper, the
// others throw their exception (a QDR::Exception with its text) and leave
// the out pointer null; nothing is left in the parent.
TEST_F(WindowBaseTest, FailedConstructionLeavesANullWrapper)
{
    QVT::QVTButtonWindow* button = reinterpret_cast<QVT::QVTButtonWindow*>(1);
    QVT::testing::FailNextWindowConstruction();
    EXPECT_EQ(QVT::CreateButtonWindow(&button, 1, &Root()), 0u);
    EXPECT_EQ(button, nullptr);

    QVT::QVTEditWindow* edit = reinterpret_cast<QVT::QVTEditWindow*>(1);
    QVT::testing::FailNextWindowConstruction();
    EXPECT_EQ(QVT::CreateEditWindow(&edit, 1, &Root(), false, false), 0u);
    EXPECT_EQ(edit, nullptr);

    struct Row {
        std::function<void(QVTWindow**)> make;
        std::u16string text;
    };
    const Row rows[] = {
        {[&](QVTWindow** out) {
             QVT::QVTPopUpWindow* w = reinterpret_cast<QVT::QVTPopUpWindow*>(1);
             try {
                 QVT::CreatePopUpWindow(&w, 1, &Root());
             } catch (...) {
                 *out = w;
                 throw;
             }
         },
         u"Error in UI. Unable to create popup"},
        {[&](QVTWindow** out) {
             QVT::QVTRadioButtonGroupWindow* w = reinterpret_cast<QVT::QVTRadioButtonGroupWindow*>(1);
             try {
                 QVT::CreateRadioButtonGroupWindow(&w, 1, &Root());
             } catch (...) {
                 *out = w;
                 throw;
             }
         },
         u"Error in UI. Unable to create Radio button group"},
        {[&](QVTWindow** out) {
             QVT::QVTSliderWindow* w = reinterpret_cast<QVT::QVTSliderWindow*>(1);
             try {
                 QVT::CreateSliderWindow(&w, 1, &Root());
             } catch (...) {
                 *out = w;
                 throw;
             }
         },
         u"Error in UI. Unable to create slider"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(tdtest::Narrow(row.text));
        QVTWindow* out = reinterpret_cast<QVTWindow*>(1);
        QVT::testing::FailNextWindowConstruction();
        try {
            row.make(&out);
            ADD_FAILURE() << "no exception";
        } catch (const QDR::Exception& e) {
            EXPECT_EQ(e.GetMessage(), row.text);
        }
        EXPECT_EQ(out, nullptr);
    }
    EXPECT_EQ(Root().UI_GetChildCount(), 0u);
}

// Two presses without a release report one press; a release without a
// press is still reported; the window given is the wrapper.
TEST_F(WindowBaseTest, PressReportedOnceUntilTheRelease)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        QVTWindow* w = k.make(1, &Root());
        Calls calls;
        w->SetMouseCallback(&Calls::OnMouse, &calls);
        qelui::ui::UI_Node* node = w->GetOSWindow();
        node->UI_DoMouseEvent(node, MouseEvent(MouseAction::Press, {1, 1}));
        node->UI_DoMouseEvent(node, MouseEvent(MouseAction::Press, {1, 1}));
        ASSERT_EQ(calls.mouse.size(), 1u);
        EXPECT_EQ(calls.mouse[0].action, QVT::kMousePressed);
        EXPECT_EQ(calls.mouse[0].window, w);
        node->UI_DoMouseEvent(node, MouseEvent(MouseAction::Release, {1, 1}));
        node->UI_DoMouseEvent(node, MouseEvent(MouseAction::Release, {1, 1}));
        ASSERT_EQ(calls.mouse.size(), 3u);
        EXPECT_EQ(calls.mouse[1].action, QVT::kMouseReleased);
        EXPECT_EQ(calls.mouse[2].action, QVT::kMouseReleased);
        // Moves are no presses.
        node->UI_DoMouseEvent(node, MouseEvent(MouseAction::Move, {1, 1}));
        EXPECT_EQ(calls.mouse.size(), 3u);
        w->Release();
    }
}

// The last Release takes the node out of its parent; events that still
// reach it are handled and call nothing; only the last reference counts.
TEST_F(WindowBaseTest, LastReleaseDetachesTheNode)
{
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.name);
        QVTWindow* w = k.make(1, &Root());
        Calls calls;
        w->SetMouseCallback(&Calls::OnMouse, &calls);
        qelui::ui::UI_NodeRef node(w->GetOSWindow());
        EXPECT_EQ(w->AddRef(), 2u);
        EXPECT_EQ(w->Release(), 1u);
        EXPECT_EQ(node->UI_GetParentNode(), &Root());
        EXPECT_EQ(w->Release(), 0u);
        EXPECT_EQ(node->UI_GetParentNode(), nullptr);
        EXPECT_EQ(Root().UI_GetChildCount(), 0u);
        EXPECT_TRUE(node->UI_DoMouseEvent(node.get(), MouseEvent(MouseAction::Press, {1, 1})));
        EXPECT_TRUE(node->UI_DoMouseEvent(node.get(), MouseEvent(MouseAction::Release, {1, 1})));
        EXPECT_TRUE(node->UI_DoKeyboardEvent({qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Space}));
        EXPECT_TRUE(calls.mouse.empty());
    }
}

// Every node a window's wrappers made is gone once the window is.
TEST_F(WindowBaseTest, WrappersGoWithTheirWindow)
{
    const size_t before = qelui::ui::UI_Node::LiveCount();
    {
        tdtest::Window window;
        for (const Kind& k : Kinds())
            k.make(1, window.window.get());
        QVT::QVTRadioButtonGroupWindow* group = nullptr;
        QVT::CreateRadioButtonGroupWindow(&group, 2, window.window.get());
        group->AddItem(u"One", 1);
        group->AddItem(u"Two", 2);
        QVT::QVTPopUpWindow* popup = nullptr;
        QVT::CreatePopUpWindow(&popup, 3, window.window.get());
        popup->AddItem(u"One", 1, false);
        EXPECT_GT(qelui::ui::UI_Node::LiveCount(), before);
    }
    EXPECT_EQ(qelui::ui::UI_Node::LiveCount(), before);
}

// The exported plain wrapper: hidden, over a new sub-view attached
// nowhere, with the parent handle given; a null out pointer is refused.
TEST_F(WindowBaseTest, CreateWindowMakesAHiddenPlainWrapper)
{
    EXPECT_EQ(QVTCreateWindow(nullptr, this, 4), QVT::kResultNullArgument);
    QVTWindow* w = nullptr;
    ASSERT_EQ(QVTCreateWindow(&w, this, 4), 0u);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetState(), 0u);
    EXPECT_EQ(w->GetParent(), this);
    EXPECT_EQ(w->GetID(), 4u);
    EXPECT_EQ(w->GetBounds(), QVTRect{});
    qelui::ui::UI_Node* node = w->GetOSWindow();
    ASSERT_NE(node, nullptr);
    EXPECT_STREQ(node->UI_GetClassName(), "UI_SubView");
    EXPECT_EQ(node->UI_GetParentNode(), nullptr);
    EXPECT_FALSE(node->UI_IsShown());
    EXPECT_EQ(node->UI_GetLocalRectF(), Rect{});
    EXPECT_EQ(w->ReservedB(), nullptr);

    // The caller attaches the node; it stays there after the wrapper goes.
    Root().ChildPushBack(qelui::ui::UI_NodeRef(node));
    const QVTRect r{10, 20, 110, 40};
    w->SetBounds(&r);
    EXPECT_EQ(node->UI_GetLocalRectF(), (Rect{10, 20, 100, 20}));
    EXPECT_EQ(w->Release(), 0u);
    EXPECT_EQ(Root().UI_GetChildCount(), 1u);
    EXPECT_EQ(Root().UI_GetChild(0), node);
}

// The plain wrapper's factory is exported by its plain name.
TEST(WindowExportTest, CreateWindowIsExportedUnmangled)
{
    const std::string command = std::string(QVT_NM) + " -D --defined-only '" + QVT_TUNEDECK_LIBRARY + "'";
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    ::pclose(pipe);
    EXPECT_NE(out.find(" T QVTCreateWindow\n"), std::string::npos);
}

} // namespace
