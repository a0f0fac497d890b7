#include "qelui/gtk/View.h"
#include "qelui/gtk/Testing.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "NativeDialogs.h"
#include "WindowFrame.h"
#include "QDR/UILoop.h"
#include "qelui/controls/Controls.h"
#include "qelui/controls/HotText.h"
#include "qelui/controls/MultiColumnTree.h"
#include "qelui/controls/Views.h"
#include "qelui/datatransfer/DataTransfer.h"
#include "qelui/paintrig/CairoSurface.h"
#include "qelui/paintrig/Geometry.h"
#include "qelui/paintrig/PangoText.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Dialog.h"
#include "qelui/ui/Monitors.h"
#include "qelui/ui/NodeManager.h"
#include "qelui/ui/TextMetrics.h"
#include "qelui/ui/Theme.h"
#include "qelui/utility/Menu.h"

namespace qelui::gtk {
namespace {

using qelui::ui::OS_Dialog;
using qelui::ui::OS_Window;
using qelui::ui::UI_Node;
using qelui::ui::UI_NodeRef;
namespace controls = qelui::controls;

struct Handler {
    gpointer instance;
    gulong id;
};

struct Entry {
    Entry() = default;
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    // The view holds its own reference: a widget whose container went first
    // stays valid until its entry goes.
    ~Entry()
    {
        if (colourCss != nullptr)
            g_object_unref(colourCss);
        if (widget != nullptr)
            g_object_unref(widget);
    }
    UI_NodeRef node;
    // The widget made for the node, and the one that runs its drawing.
    GtkWidget* widget = nullptr;
    GtkWidget* area = nullptr;
    // Where the widget sits: a fixed whose coordinates are `origin`'s
    // (null: packed by its container, as list rows are).
    GtkWidget* parentFixed = nullptr;
    const UI_Node* origin = nullptr;
    // Where the node's children go, when not beside it.
    GtkWidget* inner = nullptr;
    const UI_Node* innerOrigin = nullptr;
    std::vector<Handler> handlers;
    // A tree's rows' controls lie in this layer over its rows' area, which
    // clips them (a row half scrolled away stays off the header).
    GtkWidget* clip = nullptr;
    float clipTop = -1;
    // The tree whose rows' area the widget lies in (its layer starts at the
    // area's top, not the tree's).
    const controls::UI_MultiColumnTree* clipOf = nullptr;
    paintrig::Rect placed{-1, -1, -1, -1};
    qelui::ui::Size innerSize{-1, -1};
    // Tabs shown by a notebook: their titles at the last catch-up.
    std::vector<std::string> tabs;
    // The node's children get no widgets (the widget shows them itself).
    bool leaf = false;
    // A list row that is a static text shows it in this label.
    GtkWidget* rowLabel = nullptr;
    // The user is typing into the entry: the model hears each edit, and
    // the catch-up leaves the text alone until it is committed.
    bool editing = false;
    // The pop-up's items at the last catch-up.
    std::string items;
    // A label's colour rule (the model's text colour) and its provider.
    std::string colour;
    GtkCssProvider* colourCss = nullptr;
    // What the look's catch-up last gave the widget: its tooltip, whether a
    // pop-up shows its text, a label's ellipsis.
    std::string tooltip;
    int popupText = -1;
    int ellipsis = -1;
};

// Children go into `fixed`, placed in `origin`'s coordinates (less the top
// of `clipOf`'s rows' area when they lie in a tree's clipping layer).
struct Place {
    GtkWidget* fixed;
    const UI_Node* origin;
    const controls::UI_MultiColumnTree* clipOf = nullptr;
};

struct MenuBar {
    qelui::utility::OS_MenuRef menu;
    MenuCommand execute;
    MenuQuery query;
    MenuShortcut shortcut;
};

std::map<const OS_Window*, MenuBar>& MenuBars()
{
    static auto* bars = new std::map<const OS_Window*, MenuBar>;
    return *bars;
}

struct Shown {
    qelui::ui::NodeRef<OS_Window> window;
    GtkWidget* toplevel = nullptr;
    GtkWidget* fixed = nullptr;
    // A resizable window's content area: its allocation is the model
    // window's size (the fixed inside may be larger while the model lays
    // out its children anew).
    GtkWidget* holder = nullptr;
    // A dialog's scrolled window around its fixed: the content scrolls when
    // the dialog is larger than the work area.
    GtkWidget* scroller = nullptr;
    // The window manager's borders around the dialog, once it is on screen.
    int borderWidth = 0, borderHeight = 0;
    // The menu bar above the content, and the model menus it shows.
    GtkWidget* menuBar = nullptr;
    std::string menuShown;
    std::vector<std::unique_ptr<Entry>> entries;
    // The model window's invalidation and tree-change counts at the last
    // catch-up, and when the last full catch-up ran.
    size_t invalidates = 0;
    size_t treeChanges = size_t(-1);
    gint64 lastFullSync = 0;
    size_t cursorChanges = 0;
    std::string cursorName;
    // The model's focused node when the widgets last followed it (held, so
    // a new node at a freed one's address is not taken for it).
    UI_NodeRef focus;
};

std::vector<std::unique_ptr<Shown>>& Windows()
{
    static auto* windows = new std::vector<std::unique_ptr<Shown>>;
    return *windows;
}

std::string Utf8(const zereviz::UTF16String& text) { return zereviz::utility::UTF16to8(text); }

// Containers place their children; they need no widget of their own.
bool IsContainer(const UI_Node& node)
{
    if (node.UI_SupportsPaintrig())
        return false;
    // A view drawn by a function of the caller's draws itself.
    if (auto* view = dynamic_cast<const qelui::ui::UI_SubView*>(&node);
        view != nullptr && view->HasCustomDrawFunction())
        return false;
    const std::string kind = node.UI_GetClassName();
    return kind == "UI_SubView" || kind == "UI_LayoutView" || kind == "UI_ArrangementView" ||
           kind == "UI_TransformSubView" || kind == "OS_Window" || kind == "OS_Dialog" || kind == "UI_TabItem" ||
           kind == "UI_TabWellFlyout";
}

paintrig::Rect FrameIn(const UI_Node& node, const UI_Node* origin)
{
    return paintrig::MapRect(node.UI_GetSelfToSpecificParentMatrix(origin), node.UI_GetLocalRectF(false));
}

// Runs a user action, then the model's settling and the widgets' catch-up.
template <class F>
void AsUser(F&& action)
{
    action();
    if (auto* m = qelui::ui::UI_NodeManager::Get(false))
        m->RunUntilIdle();
    Sync();
}

// A press and release at a point of the node, as the user's click.
void ClickNodeAt(UI_Node& node, qelui::ui::Point local)
{
    OS_Window* window = node.UI_GetWindow();
    if (window == nullptr)
        return;
    const qelui::ui::UI_NodeRef keepWindow(window);
    const qelui::ui::Point global = node.UI_LocalToGlobalF(local);
    using qelui::ui::MouseAction;
    window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Press, global, 1, 0));
    window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Release, global, 1, 0));
}

void OnClicked(GtkButton*, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    AsUser([&] { static_cast<controls::UI_Button&>(*keep).UserClick(); });
}

gboolean OnActivateLink(GtkLinkButton*, gpointer data)
{
    OnClicked(nullptr, data);
    return TRUE; // the model answers; nothing is opened
}

void OnToggled(GtkToggleButton* button, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& box = static_cast<controls::UI_Checkbox&>(*keep);
    const bool active = gtk_toggle_button_get_active(button);
    // A radio button switched off by its group is the model's business.
    if (dynamic_cast<controls::UI_RadioButton*>(&box) != nullptr && !active)
        return;
    if ((box.GetValue() != 0) != active)
        AsUser([&] { box.UserClick(); });
}

// A pop-up's GTK rows: text, id, can be chosen, separator.
constexpr int kPopupSensitive = 2, kPopupSeparator = 3, kPopupColumns = 4;

gboolean IsSeparatorRow(GtkTreeModel* model, GtkTreeIter* iter, gpointer)
{
    gboolean separator = FALSE;
    gtk_tree_model_get(model, iter, kPopupSeparator, &separator, -1);
    return separator;
}

// What the model's items show, to see when the rows must follow them.
std::string PopupItemsText(const controls::UI_Popup& popup)
{
    std::string text;
    for (const auto& item : popup.GetItems())
        text += (item.separator ? "-" : item.disabled ? "~" : "+") + Utf8(item.text) + '\n';
    return text;
}

void FillPopup(GtkComboBox* combo, const controls::UI_Popup& popup)
{
    GtkListStore* store = GTK_LIST_STORE(gtk_combo_box_get_model(combo));
    gtk_list_store_clear(store);
    for (const auto& item : popup.GetItems()) {
        GtkTreeIter row;
        gtk_list_store_append(store, &row);
        gtk_list_store_set(store, &row, 0, item.separator ? "" : Utf8(item.text).c_str(), 1, nullptr, kPopupSensitive,
                           gboolean(!item.separator && !item.disabled), kPopupSeparator, gboolean(item.separator), -1);
    }
}

void OnComboChanged(GtkComboBox* combo, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    const int index = gtk_combo_box_get_active(combo);
    if (index >= 0)
        AsUser([&] { static_cast<controls::UI_Popup&>(*keep).UserSelect(size_t(index)); });
}

void OnRangeChanged(GtkRange* range, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    const double value = gtk_range_get_value(range);
    AsUser([&] { static_cast<controls::UI_Slider&>(*keep).UserDrag({value}); });
}

void TypeInto(controls::UI_TextEdit& edit, GtkEntry* entry, bool commit)
{
    const zereviz::UTF16String text = zereviz::utility::UTF8to16(gtk_entry_get_text(entry));
    AsUser([&] {
        edit.SelectAll();
        edit.UserType(text);
        if (commit)
            edit.UserCommit();
    });
}

void OnEntryActivate(GtkEntry* entry, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    e->editing = false;
    TypeInto(static_cast<controls::UI_TextEdit&>(*keep), entry, true);
}

// Each edit the user makes reaches the model as typing (kind 0, then 1
// per edit); the entry keeps what was typed until it is committed.
void OnEntryChanged(GtkEditable* editable, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& edit = static_cast<controls::UI_TextEdit&>(*keep);
    const std::string typed = gtk_entry_get_text(GTK_ENTRY(editable));
    if (Utf8(edit.GetValue()) == typed)
        return;
    TypeInto(edit, GTK_ENTRY(editable), false);
    // A read-only or disabled edit keeps its text, and so does the entry.
    e->editing = Utf8(edit.GetValue()) == typed;
}

// Leaving the entry commits what was typed, as the model's loss of focus does.
gboolean OnEntryFocusOut(GtkWidget* widget, GdkEvent*, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    if (!e->editing)
        return FALSE;
    const UI_NodeRef keep = e->node;
    e->editing = false;
    TypeInto(static_cast<controls::UI_TextEdit&>(*keep), GTK_ENTRY(widget), true);
    return FALSE;
}

// A number edit's arrows change the value as the user's typed number.
void OnSpinValueChanged(GtkSpinButton* spin, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& number = static_cast<controls::UI_NumberEdit&>(*keep);
    if (gtk_spin_button_get_value(spin) == number.GetValue())
        return;
    e->editing = false;
    TypeInto(number, GTK_ENTRY(spin), true);
}

// A search box searches as the user types.
void OnSearchChanged(GtkSearchEntry* entry, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& edit = static_cast<controls::UI_TextEdit&>(*keep);
    if (Utf8(edit.GetValue()) != gtk_entry_get_text(GTK_ENTRY(entry)))
        TypeInto(edit, GTK_ENTRY(entry), false);
}

// A tab chosen in the notebook is a click on the model's tab.
void OnSwitchPage(GtkNotebook*, GtkWidget*, guint page, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    controls::UI_TabWell* well = dynamic_cast<controls::UI_TabWell*>(keep.get());
    if (auto* container = dynamic_cast<controls::UI_TabContainer*>(keep.get()))
        well = container->GetTabWell();
    if (well == nullptr || page >= well->CountTabs() || int32_t(page) == well->GetFrontmost())
        return;
    const paintrig::Rect r = well->GetTabRect(page);
    AsUser([&] { ClickNodeAt(*well, {r.left + r.width / 2, r.top + r.height / 2}); });
}

// The user moved the paned's handle: the model's bar is dragged as far.
void OnPanedMoved(GObject* paned, GParamSpec*, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& split = static_cast<controls::UI_SplitterView&>(*keep);
    OS_Window* window = split.UI_GetWindow();
    if (window == nullptr || !split.GetAllowDrag())
        return;
    const qelui::ui::UI_NodeRef keepWindow(window);
    const paintrig::Rect bar = split.GetBarRect();
    const bool across = split.GetDirection() == controls::kSplitSideBySide;
    const float from = across ? bar.left : bar.top;
    const float to = float(gtk_paned_get_position(GTK_PANED(paned)));
    if (std::fabs(to - from) < 0.5f)
        return;
    const qelui::ui::Point start{bar.left + bar.width / 2, bar.top + bar.height / 2};
    const qelui::ui::Point end =
        across ? qelui::ui::Point{start.x + to - from, start.y} : qelui::ui::Point{start.x, start.y + to - from};
    using qelui::ui::MouseAction;
    AsUser([&] {
        window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Press, split.UI_LocalToGlobalF(start), 1, 0));
        window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Drag, split.UI_LocalToGlobalF(end), 1, 0));
        window->DispatchMouseEvent(qelui::ui::MouseEvent(MouseAction::Release, split.UI_LocalToGlobalF(end), 1, 0));
    });
}

void OnScrollAdjusted(GtkAdjustment*, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(e->widget);
    const qelui::ui::Point to{float(gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(scrolled))),
                              float(gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(scrolled)))};
    auto& scroll = static_cast<controls::UI_ScrollView&>(*keep);
    if (!(to == scroll.GetScrollPosition()))
        AsUser([&] { scroll.ScrollTo(to); });
}

void OnListRowSelected(GtkListBox*, GtkListBoxRow* row, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    auto& list = static_cast<controls::UI_ListBox&>(*keep);
    if (row == nullptr)
        return;
    const int index = gtk_list_box_row_get_index(row);
    const controls::UI_ListBoxItem* item = list.GetItem(size_t(std::max(0, index)));
    if (index < 0 || index == list.GetSelectedIndex() || item == nullptr || item->GetRow() == nullptr)
        return;
    const paintrig::Rect r = item->GetRow()->UI_GetLocalRectF();
    AsUser([&] { ClickNodeAt(list, {r.left + r.width / 2, r.top + r.height / 2}); });
}

// Where a scroll view that draws itself puts its drawing: the area lies in
// the scrolled content, which GTK moves by the scroll position, while the
// view draws in its own coordinates.
qelui::ui::Point AreaShift(const Entry& e)
{
    if (e.area != nullptr && e.area != e.widget)
        if (auto* scroll = dynamic_cast<const controls::UI_ScrollView*>(e.node.get()))
            return scroll->GetScrollPosition();
    return {};
}

gboolean OnDraw(GtkWidget* widget, cairo_t* cr, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    cairo_save(cr);
    const qelui::ui::Point shift = AreaShift(*e);
    cairo_translate(cr, shift.x, shift.y);
    // Children with widgets of their own draw there, not here as well.
    std::optional<qelui::ui::ScopedChildrenDrawnApart> apart;
    if (!e->leaf)
        apart.emplace();
    auto surface = paintrig::Make<paintrig::CairoSurface>(cr);
    auto draw = paintrig::Make<paintrig::Paintrig>(paintrig::Make<paintrig::Supplier>(),
                                                   paintrig::Ref<paintrig::SurfaceInterface>(surface));
    keep->UI_Draw(*draw);
    surface->TrailingCall();
    cairo_restore(cr);
    // The focus ring over the model's drawing, while the keyboard is here.
    if (gtk_widget_has_visible_focus(widget))
        gtk_render_focus(gtk_widget_get_style_context(widget), cr, 0, 0, gtk_widget_get_allocated_width(widget),
                         gtk_widget_get_allocated_height(widget));
    return TRUE;
}

// GDK's modifier state as the toolkit's flags: 0x1 shift, 0x4 the shortcut
// modifier, 0x10 the alternative modifier.
uint32_t ModifiersOf(guint state)
{
    uint32_t modifiers = 0;
    if (state & GDK_SHIFT_MASK)
        modifiers |= 0x1;
    if (state & GDK_CONTROL_MASK)
        modifiers |= 0x4;
    if (state & GDK_MOD1_MASK)
        modifiers |= 0x10;
    if (state & (GDK_SUPER_MASK | GDK_MOD4_MASK))
        modifiers |= 0x2;
    return modifiers;
}

// GDK's buttons (1 left, 2 middle, 3 right) as the model counts them: 1
// the primary, 2 the secondary that asks for a context menu, 3 the middle.
int32_t ModelButton(guint button) { return button == 3 ? 2 : button == 2 ? 3 : int32_t(button); }

gboolean OnPointer(GtkWidget* widget, GdkEvent* event, gpointer data)
{
    auto* e = static_cast<Entry*>(data);
    const UI_NodeRef keep = e->node;
    OS_Window* window = keep->UI_GetWindow();
    if (window == nullptr)
        return FALSE;
    // A press on a node that takes the keyboard gives it the keyboard on
    // screen too (a click on a row puts the arrows in the list).
    if (event->type == GDK_BUTTON_PRESS && gtk_widget_get_can_focus(widget) && !gtk_widget_has_focus(widget))
        gtk_widget_grab_focus(widget);
    const qelui::ui::UI_NodeRef keepWindow(window);
    double x = 0, y = 0;
    gdk_event_get_coords(event, &x, &y);
    const qelui::ui::Point shift = AreaShift(*e);
    const qelui::ui::Point global = keep->UI_LocalToGlobalF({float(x) - shift.x, float(y) - shift.y});
    using qelui::ui::MouseAction;
    MouseAction action = MouseAction::Move;
    int32_t button = 1;
    float wheel = 0;
    switch (event->type) {
    case GDK_BUTTON_PRESS: action = MouseAction::Press, button = ModelButton(event->button.button); break;
    case GDK_BUTTON_RELEASE: action = MouseAction::Release, button = ModelButton(event->button.button); break;
    case GDK_MOTION_NOTIFY:
        action = (event->motion.state & GDK_BUTTON1_MASK) ? MouseAction::Drag : MouseAction::Move;
        break;
    case GDK_ENTER_NOTIFY: action = MouseAction::Enter; break;
    case GDK_LEAVE_NOTIFY: action = MouseAction::Leave; break;
    case GDK_SCROLL: {
        // One notch a line, up positive, as the model counts it.
        action = MouseAction::Wheel;
        double dx = 0, dy = 0;
        if (event->scroll.direction == GDK_SCROLL_UP)
            wheel = 1;
        else if (event->scroll.direction == GDK_SCROLL_DOWN)
            wheel = -1;
        else if (gdk_event_get_scroll_deltas(event, &dx, &dy))
            wheel = float(-dy);
        break;
    }
    default: return FALSE;
    }
    // The modifiers held go with the event (a modifier click means more).
    GdkModifierType state = GdkModifierType(0);
    gdk_event_get_state(event, &state);
    qelui::ui::MouseEvent m(action, global, button, ModifiersOf(state));
    m.SetWheelDelta(wheel);
    AsUser([&] { window->DispatchMouseEvent(m); });
    return TRUE;
}

// GDK key values to the toolkit's key codes.
struct KeyMapping {
    guint gdk;
    qelui::ui::KeyboardCode code;
};
constexpr KeyMapping kKeys[] = {
    {GDK_KEY_space, qelui::ui::KeyboardCode::Space},
    {GDK_KEY_Return, qelui::ui::KeyboardCode::Return},
    {GDK_KEY_KP_Enter, qelui::ui::KeyboardCode::Return},
    {GDK_KEY_Escape, qelui::ui::KeyboardCode::Escape},
    {GDK_KEY_Tab, qelui::ui::KeyboardCode::Tab},
    {GDK_KEY_BackSpace, qelui::ui::KeyboardCode::Backspace},
    {GDK_KEY_Delete, qelui::ui::KeyboardCode::Delete},
    {GDK_KEY_F2, qelui::ui::KeyboardCode::F2},
    {GDK_KEY_F1, qelui::ui::KeyboardCode::F1},
    {GDK_KEY_Insert, qelui::ui::KeyboardCode::Insert},
    {GDK_KEY_Home, qelui::ui::KeyboardCode::Home},
    {GDK_KEY_End, qelui::ui::KeyboardCode::End},
    {GDK_KEY_Left, qelui::ui::KeyboardCode::Left},
    {GDK_KEY_Right, qelui::ui::KeyboardCode::Right},
    {GDK_KEY_Up, qelui::ui::KeyboardCode::Up},
    {GDK_KEY_Down, qelui::ui::KeyboardCode::Down},
    {GDK_KEY_KP_Delete, qelui::ui::KeyboardCode::Delete},
    {GDK_KEY_ISO_Left_Tab, qelui::ui::KeyboardCode::Tab},
};

constexpr uint32_t kCharacterKeyBit = 0x80000000u;

// The toolkit's modifier flags as GDK's.
GdkModifierType GdkModifiersOf(uint32_t modifiers)
{
    guint state = 0;
    if (modifiers & 0x1)
        state |= GDK_SHIFT_MASK;
    if (modifiers & 0x4)
        state |= GDK_CONTROL_MASK;
    if (modifiers & 0x10)
        state |= GDK_MOD1_MASK;
    if (modifiers & 0x2)
        state |= GDK_SUPER_MASK;
    return GdkModifierType(state);
}

// The GDK key of a toolkit key code (a character or a named key); 0 for
// one GDK has no key for.
guint GdkKeyOf(uint32_t code)
{
    if (code & kCharacterKeyBit) {
        gunichar ch = code & ~kCharacterKeyBit;
        return gdk_unicode_to_keyval(g_unichar_tolower(ch));
    }
    for (const KeyMapping& k : kKeys)
        if (uint32_t(k.code) == code)
            return k.gdk;
    return 0;
}

// A node that draws itself and takes the keyboard (a hot text, the list):
// its drawing area is a Tab stop of its own.
bool TakesTheKeyboard(const UI_Node& node)
{
    return node.UI_WantsKeyboardFocus() && (dynamic_cast<const controls::UI_HotText*>(&node) != nullptr ||
                                            dynamic_cast<const controls::UI_MultiColumnTree*>(&node) != nullptr);
}

// The keys that move within a control (a list's row, a pop-up's item).
bool IsArrowKey(guint keyval)
{
    switch (keyval) {
    case GDK_KEY_Up:
    case GDK_KEY_Down:
    case GDK_KEY_Left:
    case GDK_KEY_Right:
    case GDK_KEY_Home:
    case GDK_KEY_End: return true;
    default: return false;
    }
}

// The keys the model's node answers while its drawing area has the
// keyboard (the model heard them from the window first): GTK would move
// the focus with the arrows.
gboolean OnAreaKey(GtkWidget*, GdkEventKey* event, gpointer)
{
    if (IsArrowKey(event->keyval))
        return TRUE;
    switch (event->keyval) {
    case GDK_KEY_Page_Up:
    case GDK_KEY_Page_Down:
    case GDK_KEY_space:
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter: return TRUE;
    default: return FALSE;
    }
}

GtkWidget* NewDrawingArea(Entry& e)
{
    GtkWidget* area = gtk_drawing_area_new();
    gtk_widget_add_events(area, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK | GDK_POINTER_MOTION_MASK |
                                    GDK_ENTER_NOTIFY_MASK | GDK_LEAVE_NOTIFY_MASK | GDK_SCROLL_MASK);
    for (const char* signal : {"button-press-event", "button-release-event", "motion-notify-event",
                               "enter-notify-event", "leave-notify-event", "scroll-event"})
        e.handlers.push_back({area, g_signal_connect(area, signal, G_CALLBACK(OnPointer), &e)});
    e.handlers.push_back({area, g_signal_connect(area, "draw", G_CALLBACK(OnDraw), &e)});
    if (TakesTheKeyboard(*e.node)) {
        gtk_widget_set_can_focus(area, TRUE);
        gtk_widget_add_events(area, GDK_KEY_PRESS_MASK | GDK_FOCUS_CHANGE_MASK);
        gtk_style_context_add_class(gtk_widget_get_style_context(area), "takes-keys");
        e.handlers.push_back({area, g_signal_connect(area, "key-press-event", G_CALLBACK(OnAreaKey), &e)});
        // The ring comes and goes with the keyboard.
        for (const char* signal : {"focus-in-event", "focus-out-event"})
            e.handlers.push_back(
                {area, g_signal_connect(area, signal, G_CALLBACK(+[](GtkWidget* w, GdkEvent*, gpointer) {
                                            gtk_widget_queue_draw(w);
                                            return FALSE;
                                        }),
                                        &e)});
    }
    e.area = area;
    return area;
}

// Tab and Shift+Tab walk a layer's controls in reading order: by their top
// edge, then from the left. (GTK's own order goes by their middles, which
// puts a tall list after the buttons that stand beside its top.)
gboolean FocusInReadingOrder(GtkWidget* layer, GtkDirectionType direction, gpointer)
{
    if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
        return FALSE;
    std::vector<GtkWidget*> children;
    GList* all = gtk_container_get_children(GTK_CONTAINER(layer));
    for (GList* c = all; c != nullptr; c = c->next)
        if (gtk_widget_get_visible(GTK_WIDGET(c->data)) && gtk_widget_get_child_visible(GTK_WIDGET(c->data)))
            children.push_back(GTK_WIDGET(c->data));
    g_list_free(all);
    auto box = [](GtkWidget* w) {
        GtkAllocation a;
        gtk_widget_get_allocation(w, &a);
        return a;
    };
    std::stable_sort(children.begin(), children.end(), [&](GtkWidget* a, GtkWidget* b) {
        return std::make_pair(box(a).y, box(a).x) < std::make_pair(box(b).y, box(b).x);
    });
    // Controls of one line (a row's pop-ups and texts, taller or shorter
    // than one another) go from the left: a control is on the line when its
    // top is within half of the shorter one's height of the line's top.
    for (size_t first = 0; first < children.size();) {
        const GtkAllocation top = box(children[first]);
        size_t end = first + 1;
        while (end < children.size()) {
            const GtkAllocation next = box(children[end]);
            if (next.y - top.y > std::min(top.height, next.height) / 2)
                break;
            ++end;
        }
        std::stable_sort(children.begin() + std::ptrdiff_t(first), children.begin() + std::ptrdiff_t(end),
                         [&](GtkWidget* a, GtkWidget* b) { return box(a).x < box(b).x; });
        first = end;
    }
    if (direction == GTK_DIR_TAB_BACKWARD)
        std::reverse(children.begin(), children.end());
    // From the child that holds the focus; one hidden since starts afresh.
    GtkWidget* current = gtk_container_get_focus_child(GTK_CONTAINER(layer));
    bool passed = current == nullptr || std::find(children.begin(), children.end(), current) == children.end();
    for (GtkWidget* child : children) {
        if (!passed && child != current)
            continue;
        passed = true;
        if (gtk_widget_child_focus(child, direction))
            return TRUE;
    }
    // Out of this layer: the one around it goes on, not GTK's own order.
    g_signal_stop_emission_by_name(layer, "focus");
    return FALSE;
}

GtkWidget* NewLayer()
{
    GtkWidget* layer = gtk_fixed_new();
    g_signal_connect(layer, "focus", G_CALLBACK(FocusInReadingOrder), nullptr);
    return layer;
}

// A scrolled window over a fixed that holds the children.
GtkWidget* NewScrolled(Entry& e, GtkPolicyType h, GtkPolicyType v)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), h, v);
    // Tab goes to the controls inside, never to the scroller itself.
    gtk_widget_set_can_focus(scrolled, FALSE);
    gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(scrolled), FALSE);
    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    e.inner = NewLayer();
    gtk_container_add(GTK_CONTAINER(viewport), e.inner);
    gtk_container_add(GTK_CONTAINER(scrolled), viewport);
    return scrolled;
}

// The picture a picture button shows, drawn by the model.
void SetPicture(GtkWidget* button, UI_Node& node)
{
    const paintrig::Rect b = node.UI_GetLocalRectF(false);
    if (b.width < 1 || b.height < 1)
        return;
    qelui::render::RenderedImage image = qelui::render::RenderToImage(node);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, image.width, image.height);
    const int stride = cairo_image_surface_get_stride(surface);
    cairo_surface_flush(surface);
    for (int y = 0; y < image.height; ++y)
        std::memcpy(cairo_image_surface_get_data(surface) + ptrdiff_t(y) * stride, image.At(0, y),
                    size_t(image.width) * 4);
    cairo_surface_mark_dirty(surface);
    gtk_button_set_image(GTK_BUTTON(button), gtk_image_new_from_surface(surface));
    gtk_button_set_always_show_image(GTK_BUTTON(button), TRUE);
    cairo_surface_destroy(surface);
}

// A button's label gives way to its frame: the model's width holds, as the
// model draws a text too long for it cut.
void EllipsizeLabel(GtkWidget* button)
{
    if (GtkWidget* child = gtk_bin_get_child(GTK_BIN(button)); child != nullptr && GTK_IS_LABEL(child))
        gtk_label_set_ellipsize(GTK_LABEL(child), PANGO_ELLIPSIZE_END);
}

std::string DisclosureText(const controls::UI_DisclosureTriangleButton& d)
{
    const std::string arrow = d.IsOpen() ? "\u25BE" : "\u25B8";
    return d.GetText().empty() ? arrow : arrow + " " + Utf8(d.GetText());
}

// The files another program dropped: a URI list, else plain text with
// one absolute path (or file URI) a line. Other URIs are passed over.
std::vector<zereviz::UTF16String> DroppedFiles(GtkSelectionData* data)
{
    std::vector<zereviz::UTF16String> files;
    auto add = [&files](const std::string& item) {
        if (item.empty())
            return;
        if (item.front() == '/') {
            files.push_back(zereviz::utility::UTF8to16(item));
        } else if (gchar* path = g_filename_from_uri(item.c_str(), nullptr, nullptr)) {
            files.push_back(zereviz::utility::UTF8to16(path));
            g_free(path);
        }
    };
    if (gchar** uris = gtk_selection_data_get_uris(data)) {
        for (gchar** uri = uris; *uri != nullptr; ++uri)
            add(*uri);
        g_strfreev(uris);
        return files;
    }
    if (guchar* text = gtk_selection_data_get_text(data)) {
        std::string all(reinterpret_cast<const char*>(text));
        g_free(text);
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            if (end == std::string::npos)
                end = all.size();
            std::string line = all.substr(start, end - start);
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
                line.pop_back();
            add(line);
            start = end + 1;
        }
    }
    return files;
}

// A drop from another program: the node gets the files as the model's
// drag session delivers them (enter, over and drop at the drop point).
void OnDragDataReceived(GtkWidget*, GdkDragContext*, gint x, gint y, GtkSelectionData* data, guint, guint,
                        gpointer user)
{
    auto* e = static_cast<Entry*>(user);
    const UI_NodeRef keep = e->node;
    std::vector<zereviz::UTF16String> files = DroppedFiles(data);
    if (files.empty() || keep->UI_GetWindow() == nullptr)
        return;
    qelui::datatransfer::OS_ReceiveData received;
    received.PutFiles(std::move(files));
    qelui::datatransfer::DragSession session;
    session.target = keep.get();
    // The point is in the node's widget, which lies at the node's frame.
    session.positions = {{float(x), float(y)}};
    AsUser([&] { qelui::datatransfer::RunDragSession(session, received, qelui::datatransfer::kDropEffectCopy); });
}

void AcceptDrops(Entry& e)
{
    gtk_drag_dest_set(e.widget, GTK_DEST_DEFAULT_ALL, nullptr, 0, GDK_ACTION_COPY);
    gtk_drag_dest_add_uri_targets(e.widget);
    GtkTargetList* targets = gtk_drag_dest_get_target_list(e.widget);
    gtk_target_list_add_text_targets(targets, 1);
    e.handlers.push_back(
        {e.widget, g_signal_connect(e.widget, "drag-data-received", G_CALLBACK(OnDragDataReceived), &e)});
}

std::string CssColour(paintrig::Color c)
{
    auto channel = [](float v) { return std::to_string(int(std::lround(std::clamp(v, 0.0f, 1.0f) * 255))); };
    // The opacity in hundredths, written without the locale's decimal mark.
    const int hundredths = int(std::lround(std::clamp(c.alpha, 0.0f, 1.0f) * 100));
    const std::string alpha =
        hundredths == 100 ? "1" : "0." + std::string(hundredths < 10 ? "0" : "") + std::to_string(hundredths);
    return "rgba(" + channel(c.red) + "," + channel(c.green) + "," + channel(c.blue) + "," + alpha + ")";
}

// Where the children of an entry made at `at` go.
Place ChildPlace(const Entry& e, Place at)
{
    if (e.clip != nullptr)
        return Place{e.clip, e.innerOrigin, dynamic_cast<const controls::UI_MultiColumnTree*>(e.node.get())};
    if (e.inner != nullptr)
        return Place{e.inner, e.innerOrigin};
    return at;
}

// The narrowest number field that shows its text beside its two arrows.
constexpr float kSpinButtonWidth = 64;

// Makes the node's widget at `at`; answers where its children go, and
// whether they get widgets at all.
Place MakeWidget(Shown& shown, UI_Node& node, Place at, bool& descend)
{
    auto e = std::make_unique<Entry>();
    e->node = UI_NodeRef(&node);
    e->parentFixed = at.fixed;
    e->origin = at.origin;
    e->clipOf = at.clipOf;
    Entry* raw = e.get();
    GtkWidget* w = nullptr;
    auto connect = [&](gpointer instance, const char* signal, GCallback callback) {
        raw->handlers.push_back({instance, g_signal_connect(instance, signal, callback, raw)});
    };
    // A list box's item rows are the list's rows.
    if (auto* list = dynamic_cast<controls::UI_ListBox*>(node.UI_GetParentNode())) {
        GtkWidget* listWidget = GetWidget(*list);
        if (listWidget != nullptr && GTK_IS_LIST_BOX(listWidget)) {
            w = gtk_list_box_row_new();
            e->inner = NewLayer();
            e->innerOrigin = &node;
            gtk_container_add(GTK_CONTAINER(w), e->inner);
            gtk_list_box_insert(GTK_LIST_BOX(listWidget), w, -1);
            e->parentFixed = nullptr;
            // A row that is a text itself (a paged dialog's page titles).
            if (auto* title = dynamic_cast<controls::UI_StaticText*>(&node)) {
                e->rowLabel = gtk_label_new(Utf8(title->GetValue()).c_str());
                gtk_label_set_ellipsize(GTK_LABEL(e->rowLabel), PANGO_ELLIPSIZE_END);
                gtk_label_set_xalign(GTK_LABEL(e->rowLabel), 0);
                gtk_fixed_put(GTK_FIXED(e->inner), e->rowLabel, 0, 0);
            }
        }
    }
    if (w != nullptr) {
    } else if (auto* disclosure = dynamic_cast<controls::UI_DisclosureTriangleButton*>(&node)) {
        w = gtk_toggle_button_new_with_label(DisclosureText(*disclosure).c_str());
        gtk_button_set_relief(GTK_BUTTON(w), GTK_RELIEF_NONE);
        gtk_style_context_add_class(gtk_widget_get_style_context(w), "disclosure");
        connect(w, "toggled", G_CALLBACK(OnToggled));
    } else if (auto* radio = dynamic_cast<controls::UI_RadioButton*>(&node)) {
        // Buttons of one model group share a GTK group.
        GtkRadioButton* sibling = nullptr;
        for (auto& other : shown.entries)
            if (auto* r = dynamic_cast<controls::UI_RadioButton*>(other->node.get()))
                if (r->GetGroup() != nullptr && r->GetGroup() == radio->GetGroup())
                    sibling = GTK_RADIO_BUTTON(other->widget);
        w = gtk_radio_button_new_with_label_from_widget(sibling, Utf8(radio->GetText()).c_str());
        connect(w, "toggled", G_CALLBACK(OnToggled));
    } else if (auto* check = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        w = gtk_check_button_new_with_label(Utf8(check->GetText()).c_str());
        connect(w, "toggled", G_CALLBACK(OnToggled));
    } else if (auto* text = dynamic_cast<controls::UI_TextButton*>(&node)) {
        w = gtk_button_new_with_label(Utf8(text->GetText()).c_str());
        EllipsizeLabel(w);
        connect(w, "clicked", G_CALLBACK(OnClicked));
    } else if (dynamic_cast<controls::UI_LinkButton*>(&node) != nullptr) {
        w = gtk_link_button_new_with_label("", "");
        SetPicture(w, node);
        connect(w, "activate-link", G_CALLBACK(OnActivateLink));
        descend = false;
    } else if (dynamic_cast<controls::UI_PictureButton*>(&node) != nullptr) {
        w = gtk_button_new();
        gtk_button_set_relief(GTK_BUTTON(w), GTK_RELIEF_NONE);
        SetPicture(w, node);
        connect(w, "clicked", G_CALLBACK(OnClicked));
        descend = false;
    } else if (auto* popup = dynamic_cast<controls::UI_Popup*>(&node)) {
        w = gtk_combo_box_text_new();
        // A narrow pop-up (a row's format and preset arrows) shows its text cut.
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
        for (GList* c = cells; c != nullptr; c = c->next)
            if (GTK_IS_CELL_RENDERER_TEXT(c->data))
                g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, "width-chars", 0, nullptr);
        g_list_free(cells);
        // Beside the text and id columns: whether the item can be chosen and
        // whether it is a separator. The catch-up fills it from the model.
        GtkListStore* store =
            gtk_list_store_new(kPopupColumns, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_BOOLEAN, G_TYPE_BOOLEAN);
        gtk_combo_box_set_model(GTK_COMBO_BOX(w), GTK_TREE_MODEL(store));
        g_object_unref(store);
        cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(w));
        for (GList* c = cells; c != nullptr; c = c->next)
            gtk_cell_layout_add_attribute(GTK_CELL_LAYOUT(w), GTK_CELL_RENDERER(c->data), "sensitive", kPopupSensitive);
        g_list_free(cells);
        gtk_combo_box_set_row_separator_func(GTK_COMBO_BOX(w), IsSeparatorRow, nullptr, nullptr);
        (void)popup;
        connect(w, "changed", G_CALLBACK(OnComboChanged));
    } else if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node)) {
        // An outline box's caption is its frame's label; its other texts
        // are labels of their own.
        if (auto* box = dynamic_cast<controls::UI_OutlineBox*>(node.UI_GetParentNode());
            box != nullptr && box->GetCaption() == label)
            return at;
        w = gtk_label_new(Utf8(label->GetValue()).c_str());
        // The frame holds, as the model cuts a text too long for it.
        gtk_label_set_ellipsize(GTK_LABEL(w), PANGO_ELLIPSIZE_END);
        gtk_label_set_xalign(GTK_LABEL(w), label->GetAlignment() == 1 ? 0.5f : label->GetAlignment() == 2 ? 1 : 0);
    } else if (auto* number = dynamic_cast<controls::UI_NumberEdit*>(&node);
               number != nullptr && node.UI_GetLocalRectF(false).width < kSpinButtonWidth) {
        // Too narrow for its text beside two arrows: a plain field, whose
        // arrows would push it over what stands after it.
        w = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
        connect(w, "changed", G_CALLBACK(OnEntryChanged));
        connect(w, "activate", G_CALLBACK(OnEntryActivate));
        connect(w, "focus-out-event", G_CALLBACK(OnEntryFocusOut));
    } else if (number != nullptr) {
        w = gtk_spin_button_new_with_range(number->GetMinimum(), number->GetMaximum(), 1);
        // As wide as the model's frame, not as the range's longest number.
        gtk_entry_set_width_chars(GTK_ENTRY(w), 1);
        // The model reads and formats what is typed; GTK only passes it on.
        gtk_spin_button_set_numeric(GTK_SPIN_BUTTON(w), FALSE);
        connect(w, "changed", G_CALLBACK(OnEntryChanged));
        connect(w, "activate", G_CALLBACK(OnEntryActivate));
        connect(w, "focus-out-event", G_CALLBACK(OnEntryFocusOut));
        connect(w, "value-changed", G_CALLBACK(OnSpinValueChanged));
    } else if (dynamic_cast<controls::UI_SearchBox*>(&node) != nullptr) {
        w = gtk_search_entry_new();
        connect(w, "changed", G_CALLBACK(OnEntryChanged));
        connect(w, "activate", G_CALLBACK(OnEntryActivate));
        connect(w, "focus-out-event", G_CALLBACK(OnEntryFocusOut));
        connect(w, "search-changed", G_CALLBACK(OnSearchChanged));
    } else if (auto* edit = dynamic_cast<controls::UI_TextEdit*>(&node)) {
        w = gtk_entry_new();
        gtk_entry_set_visibility(GTK_ENTRY(w), (edit->GetOptions() & 0x20) == 0);
        connect(w, "changed", G_CALLBACK(OnEntryChanged));
        connect(w, "activate", G_CALLBACK(OnEntryActivate));
        connect(w, "focus-out-event", G_CALLBACK(OnEntryFocusOut));
    } else if (auto* slider = dynamic_cast<controls::UI_Slider*>(&node)) {
        const auto [low, high] = slider->GetExtent();
        w = gtk_scale_new_with_range(GTK_ORIENTATION_HORIZONTAL, low, high, std::max(1e-6, (high - low) / 100));
        gtk_scale_set_draw_value(GTK_SCALE(w), FALSE);
        connect(w, "value-changed", G_CALLBACK(OnRangeChanged));
    } else if (dynamic_cast<controls::UI_ProgressBar*>(&node) != nullptr) {
        w = gtk_progress_bar_new();
    } else if (auto* box = dynamic_cast<controls::UI_OutlineBox*>(&node)) {
        const controls::UI_StaticText* caption = box->GetCaption();
        w = gtk_frame_new(caption != nullptr ? Utf8(caption->GetValue()).c_str() : nullptr);
    } else if (dynamic_cast<controls::UI_Divider*>(&node) != nullptr) {
        const paintrig::Rect b = node.UI_GetLocalRectF(false);
        w = gtk_separator_new(b.width >= b.height ? GTK_ORIENTATION_HORIZONTAL : GTK_ORIENTATION_VERTICAL);
    } else if (dynamic_cast<controls::UI_TabWell*>(&node) != nullptr ||
               dynamic_cast<controls::UI_TabContainer*>(&node) != nullptr) {
        // The notebook shows the tabs; a container's views lie over it.
        w = gtk_notebook_new();
        gtk_notebook_set_scrollable(GTK_NOTEBOOK(w), TRUE);
        const bool container = dynamic_cast<controls::UI_TabContainer*>(&node) != nullptr;
        gtk_notebook_set_show_border(GTK_NOTEBOOK(w), container);
        connect(w, "switch-page", G_CALLBACK(OnSwitchPage));
        descend = container;
    } else if (auto* split = dynamic_cast<controls::UI_SplitterView*>(&node)) {
        w = gtk_paned_new(split->GetDirection() == controls::kSplitSideBySide ? GTK_ORIENTATION_HORIZONTAL
                                                                              : GTK_ORIENTATION_VERTICAL);
        gtk_paned_pack1(GTK_PANED(w), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), TRUE, TRUE);
        gtk_paned_pack2(GTK_PANED(w), gtk_box_new(GTK_ORIENTATION_VERTICAL, 0), TRUE, TRUE);
        connect(w, "notify::position", G_CALLBACK(OnPanedMoved));
    } else if (auto* scroll = dynamic_cast<controls::UI_ScrollView*>(&node)) {
        const uint32_t style = scroll->GetStyle();
        w = NewScrolled(*raw, style & controls::kScrollHorizontal ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                        style & controls::kScrollVertical ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER);
        raw->innerOrigin = scroll->GetContentView();
        GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(w);
        connect(gtk_scrolled_window_get_hadjustment(sw), "value-changed", G_CALLBACK(OnScrollAdjusted));
        connect(gtk_scrolled_window_get_vadjustment(sw), "value-changed", G_CALLBACK(OnScrollAdjusted));
        // A scroll view that draws itself: its drawing under the content's
        // widgets, over the content's whole extent.
        if (node.UI_SupportsPaintrig())
            gtk_fixed_put(GTK_FIXED(raw->inner), NewDrawingArea(*raw), 0, 0);
    } else if (dynamic_cast<controls::UI_MultiColumnTree*>(&node) != nullptr) {
        // The tree draws and scrolls its rows; the window clips the cells'
        // controls to it.
        w = NewScrolled(*raw, GTK_POLICY_NEVER, GTK_POLICY_NEVER);
        raw->innerOrigin = &node;
        gtk_fixed_put(GTK_FIXED(raw->inner), NewDrawingArea(*raw), 0, 0);
        // The cells' controls in a layer of their own over the rows' area,
        // which clips their drawing to itself (a fixed's drawing otherwise
        // spans whatever its children cover).
        raw->clip = NewLayer();
        g_signal_connect_after(
            raw->clip, "size-allocate",
            G_CALLBACK(+[](GtkWidget* layer, GdkRectangle* at, gpointer) { gtk_widget_set_clip(layer, at); }), nullptr);
        gtk_fixed_put(GTK_FIXED(raw->inner), raw->clip, 0, 0);
    } else if (dynamic_cast<controls::UI_ListBox*>(&node) != nullptr) {
        w = gtk_list_box_new();
        gtk_list_box_set_selection_mode(GTK_LIST_BOX(w), GTK_SELECTION_SINGLE);
        // One stop for Tab, at the chosen row; the arrows move in the list
        // (Tab would otherwise walk its rows, choosing each on the way).
        g_signal_connect(w, "focus", G_CALLBACK(+[](GtkWidget* list, GtkDirectionType direction, gpointer) -> gboolean {
                             if (direction != GTK_DIR_TAB_FORWARD && direction != GTK_DIR_TAB_BACKWARD)
                                 return FALSE;
                             g_signal_stop_emission_by_name(list, "focus");
                             if (gtk_container_get_focus_child(GTK_CONTAINER(list)) != nullptr)
                                 return FALSE;
                             GtkListBoxRow* row = gtk_list_box_get_selected_row(GTK_LIST_BOX(list));
                             if (row == nullptr)
                                 row = gtk_list_box_get_row_at_index(GTK_LIST_BOX(list), 0);
                             if (row == nullptr)
                                 return FALSE;
                             gtk_widget_grab_focus(GTK_WIDGET(row));
                             return TRUE;
                         }),
                         nullptr);
        connect(w, "row-selected", G_CALLBACK(OnListRowSelected));
    } else if (!IsContainer(node)) {
        // A node that draws itself: its own drawing on a Cairo surface.
        w = NewDrawingArea(*raw);
    }
    if (w == nullptr)
        return at;
    // A node with a font size of its own draws (and measures) in it.
    if (const float size = node.UI_GetFontSize(); size > 0 && size != qelui::ui::GetFontSize(0)) {
        GtkCssProvider* css = gtk_css_provider_new();
        const std::string rule = "* { font-size: " + std::to_string(size) + "px; }";
        gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
        gtk_style_context_add_provider(gtk_widget_get_style_context(w), GTK_STYLE_PROVIDER(css),
                                       GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        g_object_unref(css);
    }
    raw->widget = w;
    raw->leaf = !descend;
    // Files from other programs drop onto a node that takes drops.
    if (dynamic_cast<qelui::datatransfer::DropTarget*>(&node) != nullptr)
        AcceptDrops(*raw);
    if (raw->parentFixed != nullptr)
        gtk_fixed_put(GTK_FIXED(raw->parentFixed), w, 0, 0);
    g_object_ref(w);
    shown.entries.push_back(std::move(e));
    return ChildPlace(*raw, at);
}

using KnownNodes = std::unordered_map<const UI_Node*, Entry*>;

// Makes the widgets of the node and its children, passing over the nodes
// in `known` (their widgets exist) to their children; widgets made while
// the window is shown (`known` given) are shown at once.
void AddEntry(Shown& shown, UI_Node& node, Place at, const KnownNodes* known = nullptr)
{
    Place inside = at;
    bool descend = true;
    if (&node != shown.window.get()) {
        // A tab container's notebook shows its well's tabs.
        if (dynamic_cast<controls::UI_TabWell*>(&node) != nullptr &&
            dynamic_cast<controls::UI_TabContainer*>(node.UI_GetParentNode()) != nullptr)
            return;
        if (auto it = known != nullptr ? known->find(&node) : KnownNodes::const_iterator();
            known != nullptr && it != known->end()) {
            const Entry& e = *it->second;
            descend = !e.leaf;
            inside = ChildPlace(e, at);
        } else {
            const size_t before = shown.entries.size();
            inside = MakeWidget(shown, node, at, descend);
            // A new widget shows with its children; the catch-up then hides
            // what the model hides.
            if (shown.entries.size() > before && known != nullptr)
                gtk_widget_show_all(shown.entries.back()->widget);
        }
    }
    if (!descend)
        return;
    for (size_t i = 0; i < node.UI_GetChildCount(); ++i)
        AddEntry(shown, *node.UI_GetChild(i), inside, known);
}

// Nodes come and go with the model (rows and their cells): widgets of the
// nodes that left the window go, the new ones get theirs.
void Reconcile(Shown& shown)
{
    std::vector<std::unique_ptr<Entry>> gone;
    for (auto it = shown.entries.begin(); it != shown.entries.end();) {
        if ((*it)->node->UI_GetWindow() != shown.window.get()) {
            gone.push_back(std::move(*it));
            it = shown.entries.erase(it);
        } else {
            ++it;
        }
    }
    // Children before their containers; a widget its container took along
    // has no parent left.
    for (auto it = gone.rbegin(); it != gone.rend(); ++it)
        if (gtk_widget_get_parent((*it)->widget) != nullptr)
            gtk_widget_destroy((*it)->widget);
    gone.clear();
    KnownNodes known;
    for (auto& e : shown.entries)
        known.emplace(e->node.get(), e.get());
    AddEntry(shown, *shown.window, Place{shown.fixed, shown.window.get()}, &known);
}

void Block(Entry& e, bool block)
{
    for (const Handler& h : e.handlers)
        block ? g_signal_handler_block(h.instance, h.id) : g_signal_handler_unblock(h.instance, h.id);
}

void SyncTabs(Entry& e)
{
    controls::UI_TabWell* well = dynamic_cast<controls::UI_TabWell*>(e.node.get());
    int32_t selected = -1;
    if (auto* container = dynamic_cast<controls::UI_TabContainer*>(e.node.get())) {
        well = container->GetTabWell();
        selected = container->GetSelectedTab();
    }
    if (well == nullptr)
        return;
    if (selected < 0)
        selected = well->GetFrontmost();
    std::vector<std::string> titles;
    for (size_t i = 0; i < well->CountTabs(); ++i) {
        const controls::UI_TabItem* item = well->GetTabItem(i);
        const controls::UI_StaticText* title = item != nullptr ? item->GetTitle() : nullptr;
        titles.push_back(title != nullptr ? Utf8(title->GetValue()) : std::string());
    }
    GtkNotebook* notebook = GTK_NOTEBOOK(e.widget);
    if (titles != e.tabs) {
        while (gtk_notebook_get_n_pages(notebook) > 0)
            gtk_notebook_remove_page(notebook, -1);
        for (const std::string& t : titles) {
            GtkWidget* page = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
            gtk_widget_show(page);
            gtk_notebook_append_page(notebook, page, gtk_label_new(t.c_str()));
        }
        e.tabs = titles;
    }
    if (selected >= 0 && selected < gtk_notebook_get_n_pages(notebook) &&
        gtk_notebook_get_current_page(notebook) != selected)
        gtk_notebook_set_current_page(notebook, selected);
}

// The narrowest pop-up that shows its text beside its arrow: a narrower
// one (a row's format and preset arrows, their text beside them) is its
// arrow alone, so no cut text stands between the arrow and the text.
constexpr int kPopupTextWidth = 48;

// What the model gives a widget beyond its value: its tooltip, a label's
// ellipsis where the model shortens its text (the middle keeps both ends
// of a long path), a narrow pop-up's arrow alone.
void SyncLook(Entry& e)
{
    UI_Node& node = *e.node;
    GtkWidget* w = e.widget;
    if (std::string tip = Utf8(node.UI_GetToolTip()); tip != e.tooltip) {
        e.tooltip = std::move(tip);
        gtk_widget_set_tooltip_text(w, e.tooltip.empty() ? nullptr : e.tooltip.c_str());
    }
    if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node); label != nullptr && GTK_IS_LABEL(w)) {
        const int mode =
            label->GetTruncation() == paintrig::kTruncateMiddleEllipsis ? PANGO_ELLIPSIZE_MIDDLE : PANGO_ELLIPSIZE_END;
        if (mode != e.ellipsis) {
            e.ellipsis = mode;
            gtk_label_set_ellipsize(GTK_LABEL(w), PangoEllipsizeMode(mode));
        }
    }
    // An outline box's title follows its caption (set after the box was made).
    if (auto* box = dynamic_cast<controls::UI_OutlineBox*>(&node); box != nullptr && GTK_IS_FRAME(w)) {
        const std::string title = box->GetCaption() != nullptr ? Utf8(box->GetCaption()->GetValue()) : std::string();
        const gchar* shown = gtk_frame_get_label(GTK_FRAME(w));
        if (title != (shown != nullptr ? shown : ""))
            gtk_frame_set_label(GTK_FRAME(w), title.empty() ? nullptr : title.c_str());
    }
    if (dynamic_cast<controls::UI_Popup*>(&node) != nullptr && GTK_IS_COMBO_BOX(w)) {
        const int text = e.placed.width >= kPopupTextWidth ? 1 : 0;
        // (The pop-up's own cell view only: its list still shows every item.)
        GtkWidget* shown = gtk_bin_get_child(GTK_BIN(w));
        if (text != e.popupText && shown != nullptr) {
            e.popupText = text;
            gtk_widget_set_visible(shown, text != 0);
        }
    }
}

void SyncEntry(Entry& e, bool redraw)
{
    UI_Node& node = *e.node;
    GtkWidget* w = e.widget;
    const bool visible = node.UI_IsVisible();
    if (visible && !gtk_widget_get_visible(w)) {
        gtk_widget_set_visible(w, true);
        // A size asked for while the widget was hidden is taken now.
        gtk_widget_queue_resize(w);
    } else if (!visible && gtk_widget_get_visible(w)) {
        gtk_widget_set_visible(w, false);
    }
    paintrig::Rect f = FrameIn(node, e.origin);
    if (e.clipOf != nullptr)
        f.top -= e.clipOf->GetViewportRect().top;
    if (!(f == e.placed)) {
        e.placed = f;
        const int width = std::max(1, int(std::lround(f.width))), height = std::max(1, int(std::lround(f.height)));
        if (e.parentFixed != nullptr)
            gtk_fixed_move(GTK_FIXED(e.parentFixed), w, int(std::lround(f.left)), int(std::lround(f.top)));
        gtk_widget_set_size_request(w, e.parentFixed != nullptr ? width : -1, height);
        if (e.area != nullptr && e.area != w && dynamic_cast<controls::UI_ScrollView*>(&node) == nullptr)
            gtk_widget_set_size_request(e.area, width, height);
        if (e.rowLabel != nullptr)
            gtk_widget_set_size_request(e.rowLabel, width, height);
    }
    if (e.inner != nullptr) {
        // A row or a tree spans its node; a scroll view's content its extent.
        qelui::ui::Size size{f.width, f.height};
        if (auto* scroll = dynamic_cast<controls::UI_ScrollView*>(&node)) {
            const paintrig::Rect c = scroll->GetContentRectF();
            size = {std::max(f.width, c.left + c.width), std::max(f.height, c.top + c.height)};
        }
        if (!(size == e.innerSize)) {
            e.innerSize = size;
            gtk_widget_set_size_request(e.inner, std::max(1, int(std::lround(size.width))),
                                        std::max(1, int(std::lround(size.height))));
            if (e.area != nullptr && e.area != w && dynamic_cast<controls::UI_ScrollView*>(&node) != nullptr)
                gtk_widget_set_size_request(e.area, std::max(1, int(std::lround(size.width))),
                                            std::max(1, int(std::lround(size.height))));
        }
    }
    if (e.clip != nullptr) {
        // The layer spans the rows' area below the header.
        const paintrig::Rect rows = static_cast<controls::UI_MultiColumnTree&>(node).GetViewportRect();
        if (rows.top != e.clipTop) {
            e.clipTop = rows.top;
            gtk_fixed_move(GTK_FIXED(e.inner), e.clip, int(std::lround(rows.left)), int(std::lround(rows.top)));
        }
        gtk_widget_set_size_request(e.clip, std::max(1, int(std::lround(rows.width))),
                                    std::max(1, int(std::lround(rows.height))));
    }
    if (gtk_widget_get_sensitive(w) == node.IsDisabled())
        gtk_widget_set_sensitive(w, !node.IsDisabled());
    Block(e, true);
    if (auto* disclosure = dynamic_cast<controls::UI_DisclosureTriangleButton*>(&node)) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != disclosure->IsOpen())
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), disclosure->IsOpen());
        const std::string label = DisclosureText(*disclosure);
        if (label != gtk_button_get_label(GTK_BUTTON(w)))
            gtk_button_set_label(GTK_BUTTON(w), label.c_str());
    } else if (auto* check = dynamic_cast<controls::UI_Checkbox*>(&node)) {
        if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w)) != (check->GetValue() != 0))
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), check->GetValue() != 0);
    } else if (auto* popup = dynamic_cast<controls::UI_Popup*>(&node)) {
        // The rows follow the model's items whenever they change.
        if (std::string items = PopupItemsText(*popup); items != e.items) {
            e.items = std::move(items);
            FillPopup(GTK_COMBO_BOX(w), *popup);
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), popup->GetSelectedIndex());
        }
        if (gtk_combo_box_get_active(GTK_COMBO_BOX(w)) != popup->GetSelectedIndex())
            gtk_combo_box_set_active(GTK_COMBO_BOX(w), popup->GetSelectedIndex());
    } else if (auto* slider = dynamic_cast<controls::UI_Slider*>(&node)) {
        if (gtk_range_get_value(GTK_RANGE(w)) != slider->GetValue())
            gtk_range_set_value(GTK_RANGE(w), slider->GetValue());
    } else if (auto* edit = dynamic_cast<controls::UI_TextEdit*>(&node)) {
        // A number edit shows the model's own text (its format and decimals);
        // text the user is typing stays as typed.
        const std::string text = Utf8(edit->GetValue());
        if (!e.editing && text != gtk_entry_get_text(GTK_ENTRY(w))) {
            if (auto* number = dynamic_cast<controls::UI_NumberEdit*>(&node);
                number != nullptr && GTK_IS_SPIN_BUTTON(w))
                gtk_spin_button_set_value(GTK_SPIN_BUTTON(w), number->GetValue());
            gtk_entry_set_text(GTK_ENTRY(w), text.c_str());
        }
    } else if (auto* button = dynamic_cast<controls::UI_TextButton*>(&node); button != nullptr && GTK_IS_BUTTON(w)) {
        // The queue's Start and Stop button says what it does next.
        const std::string text = Utf8(button->GetText());
        const gchar* shown = gtk_button_get_label(GTK_BUTTON(w));
        if (shown == nullptr || text != shown) {
            gtk_button_set_label(GTK_BUTTON(w), text.c_str());
            EllipsizeLabel(w);
        }
    } else if (auto* label = dynamic_cast<controls::UI_StaticText*>(&node)) {
        // A text that is a list's row shows in the row's label.
        GtkWidget* shows = GTK_IS_LABEL(w) ? w : e.rowLabel;
        const std::string text = Utf8(label->GetValue());
        if (shows != nullptr && text != gtk_label_get_text(GTK_LABEL(shows)))
            gtk_label_set_text(GTK_LABEL(shows), text.c_str());
        // The label draws in the model's colour: its own, the theme's, or
        // the disabled one.
        if (shows != nullptr) {
            const paintrig::Color c = label->GetTextColor(node.IsDisabled());
            // A text shortened in its middle ends flush with its box, and a
            // last letter that reaches past its advance ("f") would draw past
            // it: a pixel of room keeps the ink inside.
            const bool middle = label->GetTruncation() == paintrig::kTruncateMiddleEllipsis;
            const std::string rule =
                "label { color: " + CssColour(c) + ";" + (middle ? " padding-right: 1px;" : "") + " }";
            if (rule != e.colour) {
                e.colour = rule;
                if (e.colourCss == nullptr) {
                    e.colourCss = gtk_css_provider_new();
                    gtk_style_context_add_provider(gtk_widget_get_style_context(shows), GTK_STYLE_PROVIDER(e.colourCss),
                                                   GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 2);
                }
                gtk_css_provider_load_from_data(e.colourCss, rule.c_str(), -1, nullptr);
            }
        }
    } else if (auto* progress = dynamic_cast<controls::UI_ProgressBar*>(&node)) {
        gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(w), std::clamp(progress->GetFraction(), 0.0, 1.0));
    } else if (GTK_IS_NOTEBOOK(w)) {
        SyncTabs(e);
    } else if (auto* split = dynamic_cast<controls::UI_SplitterView*>(&node)) {
        const paintrig::Rect bar = split->GetBarRect();
        const int at = int(std::lround(split->GetDirection() == controls::kSplitSideBySide ? bar.left : bar.top));
        if (gtk_paned_get_position(GTK_PANED(w)) != at)
            gtk_paned_set_position(GTK_PANED(w), at);
    } else if (auto* scroll = dynamic_cast<controls::UI_ScrollView*>(&node)) {
        GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(w);
        const qelui::ui::Point at = scroll->GetScrollPosition();
        if (gtk_adjustment_get_value(gtk_scrolled_window_get_hadjustment(sw)) != at.x)
            gtk_adjustment_set_value(gtk_scrolled_window_get_hadjustment(sw), at.x);
        if (gtk_adjustment_get_value(gtk_scrolled_window_get_vadjustment(sw)) != at.y)
            gtk_adjustment_set_value(gtk_scrolled_window_get_vadjustment(sw), at.y);
    } else if (auto* list = dynamic_cast<controls::UI_ListBox*>(&node)) {
        GtkListBoxRow* row = list->GetSelectedIndex() >= 0
                                 ? gtk_list_box_get_row_at_index(GTK_LIST_BOX(w), list->GetSelectedIndex())
                                 : nullptr;
        if (gtk_list_box_get_selected_row(GTK_LIST_BOX(w)) != row) {
            if (row != nullptr)
                gtk_list_box_select_row(GTK_LIST_BOX(w), row);
            else
                gtk_list_box_unselect_all(GTK_LIST_BOX(w));
        }
    } else if (GTK_IS_BUTTON(w) && redraw && dynamic_cast<controls::UI_PictureButton*>(&node) != nullptr) {
        SetPicture(w, node);
    }
    if (e.area != nullptr && redraw)
        gtk_widget_queue_draw(e.area);
    SyncLook(e);
    Block(e, false);
}

Shown* Find(const OS_Window& window)
{
    for (auto& s : Windows())
        if (s->window.get() == &window)
            return s.get();
    return nullptr;
}

// Whether the widget is the drawing area of a node that takes the keyboard.
bool IsKeyArea(const Shown& shown, const GtkWidget* widget)
{
    if (widget == nullptr || !GTK_IS_DRAWING_AREA(widget) || !gtk_widget_get_can_focus(const_cast<GtkWidget*>(widget)))
        return false;
    return std::any_of(shown.entries.begin(), shown.entries.end(),
                       [&](const std::unique_ptr<Entry>& e) { return e->area == widget; });
}

gboolean OnKey(GtkWidget*, GdkEventKey* event, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    const auto keep = shown->window;
    // An entry edits its own text: the keys that edit it are GTK's, and the
    // model hears the text it makes; the model still answers Return,
    // Escape and Tab.
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(shown->toplevel));
    const bool inEntry = focus != nullptr && GTK_IS_ENTRY(focus);
    if (inEntry && event->keyval != GDK_KEY_Return && event->keyval != GDK_KEY_KP_Enter &&
        event->keyval != GDK_KEY_Escape && event->keyval != GDK_KEY_Tab)
        return FALSE;
    if (inEntry && event->keyval == GDK_KEY_Escape)
        for (auto& e : shown->entries)
            if (e->widget == focus)
                e->editing = false; // the model puts the text back
    // The arrows belong to the widget that has the keyboard: a pop-up or a
    // button answers them itself, so the model's focused node (the list a
    // click left it in) must not move as well.
    if (IsArrowKey(event->keyval) && focus != nullptr && !IsKeyArea(*shown, focus))
        return FALSE;
    const uint32_t modifiers = ModifiersOf(event->state);
    const int32_t kind = event->type == GDK_KEY_PRESS ? qelui::ui::kKeyDown : qelui::ui::kKeyUp;
    for (const KeyMapping& k : kKeys)
        if (k.gdk == event->keyval) {
            AsUser([&] { keep->DispatchKeyboardEvent(qelui::ui::KeyboardEvent{kind, k.code, modifiers, 0}); });
            return FALSE;
        }
    // A letter or digit with Ctrl or Alt is a command key (Ctrl+Z): the
    // model hears the character; plain typing stays the widgets'.
    if (inEntry || (modifiers & (0x4 | 0x10 | 0x2)) == 0)
        return FALSE;
    const gunichar ch = gdk_keyval_to_unicode(gdk_keyval_to_upper(event->keyval));
    if (ch == 0 || ch > 0xFFFF || !g_unichar_isgraph(ch))
        return FALSE;
    AsUser([&] {
        keep->DispatchKeyboardEvent(
            qelui::ui::KeyboardEvent{kind, qelui::ui::KeyboardCode::Character, modifiers, char16_t(ch)});
    });
    return FALSE;
}

// The keyboard moved on screen to a node that draws itself and takes the
// keyboard: the model gives that node its focus too.
void OnSetFocus(GtkWindow*, GtkWidget* widget, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    const auto keep = shown->window;
    for (auto& e : shown->entries)
        if (e->area != nullptr && e->area == widget && gtk_widget_get_can_focus(widget)) {
            // (The loop's next catch-up follows; a catch-up now, inside
            // GTK's own focus change, would re-enter it.)
            if (keep->GetFocusedNode() != e->node.get())
                e->node->UI_GainKeyboardFocus();
            return;
        }
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    const auto keep = shown->window;
    AsUser([&] { keep->CloseBoxClicked(); });
    return TRUE; // the model decides whether the window goes
}

// The toolkit's cursor numbers to the names of the standard cursors.
struct CursorName {
    int32_t cursor;
    const char* name;
};
constexpr CursorName kCursors[] = {
    {qelui::ui::kCursorArrow, "default"}, {qelui::ui::kCursorIBeam, "text"},    {qelui::ui::kCursorWait, "wait"},
    {qelui::ui::kCursorHand, "grab"},     {qelui::ui::kCursorGrip, "grabbing"},
};

// Shows the model's cursor on every shown window: a library cursor from
// its picture, a standard one by name.
void SyncCursor(Shown& s)
{
    auto* m = qelui::ui::UI_NodeManager::Get(false);
    GdkWindow* gdkWindow = gtk_widget_get_window(s.toplevel);
    if (m == nullptr || gdkWindow == nullptr || m->GetCursorChangeCount() == s.cursorChanges)
        return;
    s.cursorChanges = m->GetCursorChangeCount();
    GdkDisplay* display = gdk_window_get_display(gdkWindow);
    const qelui::ui::CursorImage& image = m->GetCursorImage();
    const std::vector<uint8_t>& bgra = m->GetCursorPixels();
    GdkCursor* cursor = nullptr;
    if (image.width > 0 && image.height > 0 && bgra.size() == size_t(image.width) * size_t(image.height) * 4) {
        GdkPixbuf* pixbuf = gdk_pixbuf_new(GDK_COLORSPACE_RGB, TRUE, 8, image.width, image.height);
        for (int y = 0; y < image.height; ++y)
            for (int x = 0; x < image.width; ++x) {
                guchar* o = gdk_pixbuf_get_pixels(pixbuf) + y * gdk_pixbuf_get_rowstride(pixbuf) + x * 4;
                const uint8_t* i = &bgra[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
                o[0] = i[2], o[1] = i[1], o[2] = i[0], o[3] = i[3];
            }
        cursor = gdk_cursor_new_from_pixbuf(display, pixbuf, int(image.hotSpot.x), int(image.hotSpot.y));
        g_object_unref(pixbuf);
        s.cursorName = "picture";
    } else {
        const char* name = "default";
        for (const CursorName& c : kCursors)
            if (c.cursor == m->GetCurrentCursor())
                name = c.name;
        cursor = gdk_cursor_new_from_name(display, name);
        if (cursor == nullptr)
            cursor = gdk_cursor_new_for_display(display, GDK_LEFT_PTR);
        s.cursorName = name;
    }
    gdk_window_set_cursor(gdkWindow, cursor);
    if (cursor != nullptr)
        g_object_unref(cursor);
}

// An entry the model gives the focus (a hot text's in-place editor) takes
// the keyboard on screen, so the user types into it at once.
void SyncFocus(Shown& s)
{
    UI_Node* focus = s.window->GetFocusedNode();
    if (focus == s.focus.get())
        return;
    s.focus = UI_NodeRef(focus);
    for (auto& e : s.entries)
        if (e->node.get() == focus && GTK_IS_ENTRY(e->widget) && !gtk_widget_has_focus(e->widget))
            gtk_widget_grab_focus(e->widget);
}

// A model input capture holds the pointer, as a pointer grab on the
// window the capturing node is in.
GdkSeat* gGrab = nullptr;

void SyncGrab()
{
    auto* m = qelui::ui::UI_NodeManager::Get(false);
    qelui::ui::InputCapture* capture = m != nullptr ? m->GetInputCapture() : nullptr;
    if (capture == nullptr) {
        if (gGrab != nullptr)
            gdk_seat_ungrab(std::exchange(gGrab, nullptr));
        return;
    }
    if (gGrab != nullptr || capture->GetNode() == nullptr)
        return;
    OS_Window* window = capture->GetNode()->UI_GetWindow();
    Shown* s = window != nullptr ? Find(*window) : nullptr;
    GdkWindow* gdkWindow = s != nullptr ? gtk_widget_get_window(s->toplevel) : nullptr;
    if (gdkWindow == nullptr || !gdk_window_is_viewable(gdkWindow))
        return;
    GdkSeat* seat = gdk_display_get_default_seat(gdk_window_get_display(gdkWindow));
    if (gdk_seat_grab(seat, gdkWindow, GDK_SEAT_CAPABILITY_ALL_POINTING, TRUE, nullptr, nullptr, nullptr, nullptr) ==
        GDK_GRAB_SUCCESS)
        gGrab = seat;
}

// What the model's menus hold, to see when the bar must follow them.
std::string MenuText(const qelui::utility::OS_Menu& menu)
{
    std::string text = "[";
    for (const auto& item : menu.GetItems()) {
        text += item.separator ? "-" : Utf8(item.text) + "#" + std::to_string(item.command);
        if (item.subMenu)
            text += MenuText(*item.subMenu);
        text += ";";
    }
    return text + "]";
}

constexpr const char* kCommandKey = "qvt-menu-command";

void OnMenuItemActivate(GtkMenuItem* item, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    auto bar = MenuBars().find(shown->window.get());
    if (bar == MenuBars().end() || !bar->second.execute)
        return;
    const int32_t command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
    const MenuCommand execute = bar->second.execute;
    AsUser([&] { execute(command); });
}

// A menu that opens asks for its items' states.
void OnMenuShow(GtkWidget* menu, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    auto bar = MenuBars().find(shown->window.get());
    if (bar == MenuBars().end() || !bar->second.menu)
        return;
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    for (GList* i = items; i != nullptr; i = i->next) {
        GtkWidget* item = GTK_WIDGET(i->data);
        const int32_t command = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(item), kCommandKey));
        if (command == 0)
            continue;
        const qelui::utility::OS_MenuItem* model = bar->second.menu->FindCommand(command);
        bool enabled = model == nullptr || model->enabled;
        if (bar->second.query) {
            bool ruled = enabled;
            if (bar->second.query(command, ruled))
                enabled = enabled && ruled;
        }
        gtk_widget_set_sensitive(item, enabled);
    }
    g_list_free(items);
}

void FillMenu(Shown& shown, GtkMenuShell* shell, const qelui::utility::OS_Menu& menu)
{
    for (const auto& item : menu.GetItems()) {
        GtkWidget* widget = nullptr;
        if (item.separator) {
            widget = gtk_separator_menu_item_new();
        } else {
            widget = gtk_menu_item_new_with_label(Utf8(item.text).c_str());
            gtk_widget_set_sensitive(widget, item.enabled);
            // The item shows its key; the key itself goes the model's way.
            auto bar = MenuBars().find(shown.window.get());
            uint32_t code = 0, modifiers = 0;
            if (!item.subMenu && bar != MenuBars().end() && bar->second.shortcut &&
                bar->second.shortcut(item.command, code, modifiers))
                if (const guint key = GdkKeyOf(code); key != 0)
                    if (GtkWidget* label = gtk_bin_get_child(GTK_BIN(widget)); label && GTK_IS_ACCEL_LABEL(label))
                        gtk_accel_label_set_accel(GTK_ACCEL_LABEL(label), key, GdkModifiersOf(modifiers));
            if (item.subMenu) {
                GtkWidget* sub = gtk_menu_new();
                g_signal_connect(sub, "show", G_CALLBACK(OnMenuShow), &shown);
                FillMenu(shown, GTK_MENU_SHELL(sub), *item.subMenu);
                gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), sub);
            } else {
                g_object_set_data(G_OBJECT(widget), kCommandKey, GINT_TO_POINTER(item.command));
                g_signal_connect(widget, "activate", G_CALLBACK(OnMenuItemActivate), &shown);
            }
        }
        gtk_menu_shell_append(shell, widget);
    }
}

// The bar follows the model's menus (the queue's Start and Stop entries
// swap places while it runs).
void SyncMenuBar(Shown& shown)
{
    if (shown.menuBar == nullptr)
        return;
    auto bar = MenuBars().find(shown.window.get());
    const std::string text = bar != MenuBars().end() && bar->second.menu ? MenuText(*bar->second.menu) : "";
    if (text == shown.menuShown)
        return;
    shown.menuShown = text;
    GList* old = gtk_container_get_children(GTK_CONTAINER(shown.menuBar));
    for (GList* i = old; i != nullptr; i = i->next)
        gtk_widget_destroy(GTK_WIDGET(i->data));
    g_list_free(old);
    if (bar != MenuBars().end() && bar->second.menu)
        FillMenu(shown, GTK_MENU_SHELL(shown.menuBar), *bar->second.menu);
    gtk_widget_show_all(shown.menuBar);
}

// A window the user resized: the model's frame takes the content's new
// size (its position stays), and its layout follows.
void SyncSize(Shown& shown)
{
    if (shown.holder == nullptr || !gtk_widget_get_mapped(shown.holder))
        return;
    // Without a window manager nothing holds the window to its minimum
    // size; the model never goes below it.
    const qelui::ui::Size minimum = shown.window->GetMinimumSize();
    const int width = std::max(gtk_widget_get_allocated_width(shown.holder), int(std::ceil(minimum.width)));
    const int height = std::max(gtk_widget_get_allocated_height(shown.holder), int(std::ceil(minimum.height)));
    const paintrig::Rect frame = shown.window->UI_GetLocalRectF(true);
    if (width <= 1 || height <= 1 ||
        (int(std::lround(frame.width)) == width && int(std::lround(frame.height)) == height))
        return;
    const qelui::ui::UI_NodeRef keep(shown.window.get());
    shown.window->UI_SetLocalRectF({frame.left, frame.top, float(width), float(height)});
    if (auto* m = qelui::ui::UI_NodeManager::Get(false))
        m->RunUntilIdle();
}

// The work area of the monitor at a point of the screen (the whole
// monitor where the desktop names none).
GdkRectangle WorkAreaAt(int x, int y)
{
    GdkRectangle area{0, 0, 1 << 15, 1 << 15};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_monitor_at_point(display, x, y) : nullptr;
    if (monitor != nullptr)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// The work area of the main monitor, where dialogs open.
GdkRectangle MainWorkArea()
{
    GdkRectangle area{0, 0, 1 << 15, 1 << 15};
    GdkDisplay* display = gdk_display_get_default();
    GdkMonitor* monitor = display != nullptr ? gdk_display_get_primary_monitor(display) : nullptr;
    if (monitor == nullptr && display != nullptr && gdk_display_get_n_monitors(display) > 0)
        monitor = gdk_display_get_monitor(display, 0);
    if (monitor != nullptr)
        gdk_monitor_get_workarea(monitor, &area);
    return area;
}

// A dialog's content in a scrolled window (FitDialog sizes it).
GtkWidget* NewDialogScroller(Shown& shown)
{
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(scrolled);
    gtk_widget_set_can_focus(scrolled, FALSE);
    gtk_scrolled_window_set_overlay_scrolling(sw, FALSE);
    gtk_scrolled_window_set_shadow_type(sw, GTK_SHADOW_NONE);
    gtk_scrolled_window_set_policy(sw, GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
    gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
    gtk_container_add(GTK_CONTAINER(viewport), shown.fixed);
    gtk_container_add(GTK_CONTAINER(scrolled), viewport);
    // Tab scrolls the control it reaches into view.
    gtk_container_set_focus_hadjustment(GTK_CONTAINER(shown.fixed), gtk_scrolled_window_get_hadjustment(sw));
    gtk_container_set_focus_vadjustment(GTK_CONTAINER(shown.fixed), gtk_scrolled_window_get_vadjustment(sw));
    shown.scroller = scrolled;
    return scrolled;
}

// A dialog is as large as its content, or as the work area (less the window
// manager's borders) where that is smaller (GDK_SCALE=2 on a small screen):
// its content then scrolls, so every part of it, its buttons too, can be
// seen and reached.
void FitDialog(Shown& shown)
{
    if (shown.scroller == nullptr)
        return;
    GtkRequisition content;
    gtk_widget_get_preferred_size(shown.fixed, &content, nullptr);
    GdkRectangle area = MainWorkArea();
    if (GdkWindow* w = gtk_widget_get_window(shown.toplevel); w != nullptr && gtk_widget_get_mapped(shown.toplevel)) {
        GdkRectangle outer;
        gdk_window_get_frame_extents(w, &outer);
        area = WorkAreaAt(outer.x + outer.width / 2, outer.y + outer.height / 2);
    }
    area.width = std::max(1, area.width - shown.borderWidth);
    area.height = std::max(1, area.height - shown.borderHeight);
    // A bar takes room of its own, so a bar one way may need the other too.
    GtkScrolledWindow* sw = GTK_SCROLLED_WINDOW(shown.scroller);
    int across = 0, down = 0;
    gtk_widget_get_preferred_width(gtk_scrolled_window_get_vscrollbar(sw), nullptr, &across);
    gtk_widget_get_preferred_height(gtk_scrolled_window_get_hscrollbar(sw), nullptr, &down);
    bool wide = content.width > area.width, tall = content.height > area.height;
    wide = wide || (tall && content.width + across > area.width);
    tall = tall || (wide && content.height + down > area.height);
    wide = wide || (tall && content.width + across > area.width);
    const int width = std::min(area.width, content.width + (tall ? across : 0));
    const int height = std::min(area.height, content.height + (wide ? down : 0));
    int was = -1, wasHeight = -1;
    gtk_widget_get_size_request(shown.scroller, &was, &wasHeight);
    if (was != width || wasHeight != height)
        gtk_widget_set_size_request(shown.scroller, width, height);
}

// A window whose frame (the window manager's borders included) reaches past
// its monitor's work area is made smaller and moved into it.
gboolean KeepInWorkArea(GtkWidget* toplevel, GdkEventConfigure*, gpointer data)
{
    auto* shown = static_cast<Shown*>(data);
    GdkWindow* gdkWindow = gtk_widget_get_window(toplevel);
    if (gdkWindow == nullptr || !gtk_widget_get_mapped(toplevel))
        return FALSE;
    const GdkRectangle outer = FrameOnScreen(gdkWindow);
    const GdkRectangle area = WorkAreaAt(outer.x + outer.width / 2, outer.y + outer.height / 2);
    const int extraWidth = std::max(0, outer.width - area.width), extraHeight = std::max(0, outer.height - area.height);
    int width = 0, height = 0;
    gtk_window_get_size(GTK_WINDOW(toplevel), &width, &height);
    if (shown->scroller != nullptr) {
        // A dialog fits inside the work area with the borders it now has.
        const int borderWidth = std::max(0, outer.width - width), borderHeight = std::max(0, outer.height - height);
        if (borderWidth != shown->borderWidth || borderHeight != shown->borderHeight) {
            shown->borderWidth = borderWidth;
            shown->borderHeight = borderHeight;
            FitDialog(*shown);
        }
    } else if (extraWidth > 0 || extraHeight > 0) {
        // Its least size gives way too: the content scrolls inside it.
        int leastWidth = -1, leastHeight = -1;
        gtk_widget_get_size_request(shown->holder, &leastWidth, &leastHeight);
        gtk_widget_set_size_request(shown->holder, std::max(1, leastWidth - extraWidth),
                                    std::max(1, leastHeight - extraHeight));
        gtk_window_resize(GTK_WINDOW(toplevel), std::max(1, width - extraWidth), std::max(1, height - extraHeight));
    }
    const int x = std::clamp(outer.x, area.x, std::max(area.x, area.x + area.width - outer.width + extraWidth));
    const int y = std::clamp(outer.y, area.y, std::max(area.y, area.y + area.height - outer.height + extraHeight));
    if (x != outer.x || y != outer.y) {
        int rootX = 0, rootY = 0;
        gtk_window_get_position(GTK_WINDOW(toplevel), &rootX, &rootY);
        gtk_window_move(GTK_WINDOW(toplevel), rootX + x - outer.x, rootY + y - outer.y);
    }
    return FALSE;
}

} // namespace

GtkWidget* Show(OS_Window& window)
{
    if (Shown* s = Find(window))
        return s->toplevel;
    // A window on screen is an open window of the model.
    if (!window.IsOpen())
        window.Open();
    auto shown = std::make_unique<Shown>();
    shown->window = qelui::ui::NodeRef<OS_Window>(&window);
    const bool dialog = dynamic_cast<OS_Dialog*>(&window) != nullptr;
    shown->toplevel = dialog ? gtk_dialog_new() : gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(shown->toplevel), Utf8(window.UI_GetTitle()).c_str());
    // A main window with a minimum size is resizable down to it; others
    // keep the model's frame.
    const qelui::ui::Size minimum = window.GetMinimumSize();
    const bool resizable = !dialog && minimum.width > 0 && minimum.height > 0;
    gtk_window_set_resizable(GTK_WINDOW(shown->toplevel), resizable);
    // A main window opens where its frame says (dialogs are placed by GTK).
    if (!dialog) {
        const paintrig::Rect at = window.UI_GetLocalRectF(true);
        if (at.left != 0 || at.top != 0)
            gtk_window_move(GTK_WINDOW(shown->toplevel), int(std::lround(at.left)), int(std::lround(at.top)));
    }
    shown->fixed = NewLayer();
    const paintrig::Rect b = window.UI_GetLocalRectF(false);
    const int frameWidth = std::max(1, int(std::lround(b.width))),
              frameHeight = std::max(1, int(std::lround(b.height)));
    GtkWidget* content = shown->fixed;
    if (resizable) {
        // The fixed asks for its children's extent; in a viewport that
        // does not pass it on, the window can shrink to its minimum while
        // the model still has the larger layout.
        shown->holder = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_widget_set_can_focus(shown->holder, FALSE);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(shown->holder), GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL);
        gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(shown->holder), GTK_SHADOW_NONE);
        GtkWidget* viewport = gtk_viewport_new(nullptr, nullptr);
        gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
        gtk_container_add(GTK_CONTAINER(viewport), shown->fixed);
        gtk_container_add(GTK_CONTAINER(shown->holder), viewport);
        // On a screen smaller than the layout the window still fits: the
        // content scrolls inside it.
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(shown->holder), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
        // Bars of their own, which a pointer finds without first moving over them.
        gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(shown->holder), FALSE);
        const GdkRectangle area = WorkAreaAt(int(std::lround(b.left)), int(std::lround(b.top)));
        gtk_widget_set_size_request(shown->holder, std::min(int(std::ceil(minimum.width)), area.width),
                                    std::min(int(std::ceil(minimum.height)), area.height));
        content = shown->holder;
    } else {
        gtk_widget_set_size_request(shown->fixed, frameWidth, frameHeight);
        if (dialog)
            content = NewDialogScroller(*shown);
    }
    if (dialog) {
        GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(shown->toplevel));
        gtk_container_set_border_width(GTK_CONTAINER(shown->toplevel), 0);
        gtk_container_set_border_width(GTK_CONTAINER(area), 0);
        gtk_box_set_spacing(GTK_BOX(area), 0);
        gtk_box_pack_start(GTK_BOX(area), content, TRUE, TRUE, 0);
    } else if (MenuBars().count(&window) != 0) {
        // The menu bar above the content; the content keeps the model's frame.
        GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
        shown->menuBar = gtk_menu_bar_new();
        gtk_box_pack_start(GTK_BOX(box), shown->menuBar, FALSE, FALSE, 0);
        gtk_box_pack_start(GTK_BOX(box), content, TRUE, TRUE, 0);
        gtk_container_add(GTK_CONTAINER(shown->toplevel), box);
    } else {
        gtk_container_add(GTK_CONTAINER(shown->toplevel), content);
    }
    Shown* raw = shown.get();
    g_signal_connect(shown->toplevel, "key-press-event", G_CALLBACK(OnKey), raw);
    g_signal_connect(shown->toplevel, "key-release-event", G_CALLBACK(OnKey), raw);
    g_signal_connect(shown->toplevel, "delete-event", G_CALLBACK(OnDelete), raw);
    g_signal_connect_after(shown->toplevel, "set-focus", G_CALLBACK(OnSetFocus), raw);
    Windows().push_back(std::move(shown));
    SyncMenuBar(*raw);
    AddEntry(*raw, window, Place{raw->fixed, &window});
    if (resizable) {
        // It opens at the model's frame, the menu bar above it.
        int bar = 0;
        if (raw->menuBar != nullptr) {
            gtk_widget_show_all(raw->menuBar);
            gtk_widget_get_preferred_height(raw->menuBar, nullptr, &bar);
        }
        const GdkRectangle area = WorkAreaAt(int(std::lround(b.left)), int(std::lround(b.top)));
        // The menu bar takes its part of the work area's height.
        gtk_widget_set_size_request(raw->holder, std::min(int(std::ceil(minimum.width)), area.width),
                                    std::max(1, std::min(int(std::ceil(minimum.height)), area.height - bar)));
        gtk_window_set_default_size(
            GTK_WINDOW(raw->toplevel), std::min(area.width, std::max(frameWidth, int(std::ceil(minimum.width)))),
            std::min(area.height - bar, std::max(frameHeight, int(std::ceil(minimum.height)))) + bar);
        g_signal_connect(raw->toplevel, "configure-event", G_CALLBACK(KeepInWorkArea), raw);
    } else if (dialog) {
        // Its content is shown before it is measured (a hidden widget asks
        // for no room) and before the dialog maps, so the dialog comes on
        // screen at its laid-out size, not first at an empty one.
        gtk_widget_show_all(gtk_bin_get_child(GTK_BIN(raw->toplevel)));
        // The model's own buttons answer; GTK's empty action area would
        // only take room under the content.
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gtk_widget_hide(gtk_dialog_get_action_area(GTK_DIALOG(raw->toplevel)));
        G_GNUC_END_IGNORE_DEPRECATIONS
        FitDialog(*raw);
        g_signal_connect(raw->toplevel, "configure-event", G_CALLBACK(KeepInWorkArea), raw);
    }
    if (dialog)
        gtk_widget_show(raw->toplevel);
    else
        gtk_widget_show_all(raw->toplevel);
    Sync();
    return raw->toplevel;
}

void Hide(OS_Window& window)
{
    auto& all = Windows();
    for (auto it = all.begin(); it != all.end(); ++it)
        if ((*it)->window.get() == &window) {
            std::unique_ptr<Shown> gone = std::move(*it);
            all.erase(it);
            gtk_widget_destroy(gone->toplevel);
            // The window leaves the screen now, not at the loop's next turn:
            // the last one hidden may be followed by a long shut-down.
            gdk_display_flush(gdk_display_get_default());
            MenuBars().erase(&window);
            return;
        }
}

void SetMenuBar(OS_Window& window, qelui::utility::OS_MenuRef menu, MenuCommand execute, MenuQuery query,
                MenuShortcut shortcut)
{
    MenuBars()[&window] = MenuBar{std::move(menu), std::move(execute), std::move(query), std::move(shortcut)};
}

GtkWidget* ContentOf(const OS_Window& window)
{
    Shown* s = Find(window);
    return s != nullptr ? s->fixed : nullptr;
}

GtkWidget* MenuBarOf(const OS_Window& window)
{
    Shown* s = Find(window);
    return s != nullptr ? s->menuBar : nullptr;
}

GtkWidget* GetWidget(const UI_Node& node)
{
    for (auto& s : Windows()) {
        if (s->window.get() == &node)
            return s->toplevel;
        for (auto& e : s->entries)
            if (e->node.get() == &node)
                return e->widget;
    }
    return nullptr;
}

void Sync()
{
    // A window the model closed goes away on screen.
    std::vector<OS_Window*> closed;
    for (auto& s : Windows())
        if (!s->window->IsOpen())
            closed.push_back(s->window.get());
    for (OS_Window* w : closed)
        Hide(*w);
    for (auto& s : Windows()) {
        SyncSize(*s);
        // Nothing changed in the model: the widgets stay as they are. A
        // catch-up every half second still follows changes that neither
        // invalidate nor add or remove nodes.
        const bool changed =
            s->window->GetInvalidateCount() != s->invalidates || s->window->GetTreeChangeCount() != s->treeChanges;
        const gint64 now = g_get_monotonic_time();
        if (changed || now - s->lastFullSync >= 500'000) {
            s->lastFullSync = now;
            if (s->window->GetTreeChangeCount() != s->treeChanges) {
                s->treeChanges = s->window->GetTreeChangeCount();
                Reconcile(*s);
            }
            // Drawing areas redraw when the model invalidated something; the
            // screen is where it is drawn, so the model records nothing.
            const bool redraw = s->window->GetInvalidateCount() != s->invalidates;
            s->invalidates = s->window->GetInvalidateCount();
            s->window->TakeDirtyRect();
            for (auto& e : s->entries)
                SyncEntry(*e, redraw);
        }
        FitDialog(*s);
        SyncFocus(*s);
        SyncMenuBar(*s);
        SyncCursor(*s);
    }
    SyncGrab();
}

void UpdateNow(OS_Window& window)
{
    Shown* s = Find(window);
    if (s == nullptr)
        return;
    // Calls still wait in the UI loop (a burst of a thousand added rows):
    // the loop's turn that delivers them brings the window up to date once
    // they have run, so the widgets of rows that only scroll through on the
    // way are never made.
    // The screen is where the window is drawn: the model draws nothing.
    if (QDR::UILoop::PendingCount() > 0) {
        s->window->TakeDirtyRect();
        return;
    }
    Sync();
    if (GdkWindow* gdkWindow = gtk_widget_get_window(s->toplevel)) {
        G_GNUC_BEGIN_IGNORE_DEPRECATIONS
        gdk_window_process_updates(gdkWindow, TRUE);
        G_GNUC_END_IGNORE_DEPRECATIONS
    }
}

namespace testing {

std::string CursorName(const OS_Window& window)
{
    Shown* s = Find(window);
    return s != nullptr ? s->cursorName : std::string();
}

bool PointerGrabbed() { return gGrab != nullptr; }

std::vector<OS_Window*> ShownWindows()
{
    std::vector<OS_Window*> shown;
    for (auto& s : Windows())
        shown.push_back(s->window.get());
    return shown;
}

} // namespace testing

} // namespace qelui::gtk

namespace qelui::view {
namespace {

ViewKind gCurrent = ViewKind::Headless;
bool gStarted = false;
GMainLoop* gLoop = nullptr;
std::shared_ptr<paintrig::ScopedPangoTextMetrics> gMetrics;

// Delivers the UI loop's posted calls, its idle passes and the model's
// timers from GLib's loop; Post wakes the loop through the wake hook.
struct LoopSource {
    GSource source;
    gint64 lastIdle;
};

constexpr gint64 kPassMicroseconds = 10'000;

gboolean Prepare(GSource* source, gint* timeout)
{
    auto* s = reinterpret_cast<LoopSource*>(source);
    const gint64 wait = kPassMicroseconds - (g_get_monotonic_time() - s->lastIdle);
    *timeout = int(std::max<gint64>(0, wait / 1000));
    return QDR::UILoop::PendingCount() > 0 || wait <= 0;
}

gboolean Check(GSource* source)
{
    auto* s = reinterpret_cast<LoopSource*>(source);
    return QDR::UILoop::PendingCount() > 0 || g_get_monotonic_time() - s->lastIdle >= kPassMicroseconds;
}

gboolean Dispatch(GSource* source, GSourceFunc, gpointer)
{
    auto* s = reinterpret_cast<LoopSource*>(source);
    QDR::UILoop::DeliverPosted();
    // What the libraries hand the main thread (a watch folder's news) runs
    // now, not only when the user next gives the window some input.
    QDR::UILoop::RunMainThreadCalls();
    if (g_get_monotonic_time() - s->lastIdle >= kPassMicroseconds) {
        s->lastIdle = g_get_monotonic_time();
        QDR::UILoop::RunIdlePass();
        if (auto* m = qelui::ui::UI_NodeManager::Get(false))
            m->FireDueTimers();
    }
    qelui::gtk::Sync();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs kLoopFuncs = {Prepare, Check, Dispatch, nullptr, nullptr, nullptr};

void RunModalInGtk(qelui::ui::OS_Dialog& dialog)
{
    const qelui::ui::UI_NodeRef keep(&dialog);
    qelui::gtk::Show(dialog);
    // A nested loop: posted calls and timers keep running while it waits.
    while (!dialog.IsClosed())
        g_main_context_iteration(nullptr, TRUE);
    qelui::gtk::Hide(dialog);
}

} // namespace

ViewKind Start(ViewKind wanted, bool headlessApplication, std::string* why)
{
    if (gStarted)
        return gCurrent;
    gStarted = true;
    if (wanted == ViewKind::Headless)
        return gCurrent;
    if (headlessApplication) {
        if (why)
            *why = "the application is headless: running the headless UI model";
        return gCurrent;
    }
    if (!gtk_init_check(nullptr, nullptr)) {
        if (why)
            *why = "no display: running the headless UI model";
        return gCurrent;
    }
    gCurrent = ViewKind::Gtk;
    // Dialogs and stored frames keep to the display's monitors' work areas,
    // the main one first.
    if (GdkDisplay* display = gdk_display_get_default()) {
        std::vector<paintrig::Rect> monitors;
        GdkMonitor* primary = gdk_display_get_primary_monitor(display);
        for (int i = 0; i < gdk_display_get_n_monitors(display); ++i) {
            GdkMonitor* monitor = gdk_display_get_monitor(display, i);
            // The work area: panels and docks stay uncovered.
            GdkRectangle g;
            gdk_monitor_get_workarea(monitor, &g);
            const paintrig::Rect r{float(g.x), float(g.y), float(g.width), float(g.height)};
            if (monitor == primary)
                monitors.insert(monitors.begin(), r);
            else
                monitors.push_back(r);
        }
        if (!monitors.empty())
            qelui::ui::SetMonitorRects(std::move(monitors));
    }
    // Texts measure in the font the windows draw.
    gMetrics = std::make_shared<paintrig::ScopedPangoTextMetrics>();
    // The model's frames hold: widgets may be smaller than the theme's
    // minimums, so that each one's allocation is its frame.
    // The window background is the model's, as the snapshots draw it.
    // On screen texts and the selection read at 4.5:1 or more on their grounds.
    qelui::ui::Theme::Get().SetReadableColors(true);
    const paintrig::Color back = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
    const paintrig::Color ink = qelui::ui::GetColor(qelui::ui::kColorText);
    const paintrig::Color dim = qelui::ui::GetColor(qelui::ui::kColorDisabledText);
    const paintrig::Color selection = qelui::ui::GetColor(qelui::ui::kColorListSelection);
    const paintrig::Color listGround = qelui::ui::GetColor(qelui::ui::kColorListBackground);
    const paintrig::Color listInk = qelui::ui::GetColor(qelui::ui::kColorListText);
    auto rgb = [](paintrig::Color c) {
        return "rgb(" + std::to_string(int(std::lround(c.red * 255))) + "," +
               std::to_string(int(std::lround(c.green * 255))) + "," + std::to_string(int(std::lround(c.blue * 255))) +
               ")";
    };
    const std::string rules =
        "* { min-height: 0; min-width: 0; }"
        " button, entry, spinbutton, combobox button { padding-top: 0; padding-bottom: 0; }"
        // Pictures and pop-up arrows fill their frames, as the model draws them.
        " button.image-button { padding: 0; border-width: 0; }"
        // A triangle's frame is its arrow alone: the heading beside it starts at its edge.
        " button.disclosure { padding: 0; border-width: 0; }"
        " combobox button { padding-left: 0; padding-right: 0; }"
        // A pop-up's arrow keeps a size of its own (a row's narrow pop-up is its arrow alone).
        " combobox arrow { min-width: 10px; min-height: 10px; }"
        " checkbutton, radiobutton { padding: 0; margin: 0; }"
        // The theme's room beside a check box's text would take it past its frame.
        " checkbutton label, radiobutton label { padding: 0; margin: 0; }"
        // A number field's arrows leave its text room inside the model's frame.
        " spinbutton button { padding-left: 2px; padding-right: 2px; }"
        " scale { padding-top: 0; padding-bottom: 0; margin: 0; }"
        " window, dialog, .background { background-color: " +
        rgb(back) +
        "; background-image: none; }"
        " label { color: " +
        rgb(ink) +
        "; }"
        // The widgets draw in the very font the model measures with (every
        // widget inherits it from its window; a node's own size is its widget's).
        " window, dialog { font-family: \"" +
        std::string(paintrig::kTextFamily) + "\"; font-size: " + std::to_string(qelui::ui::GetFontSize(0)) +
        "px; font-style: normal; font-weight: normal; }"
        // Buttons take the model's flat face, so both renderings agree, and
        // the model's room around a text: 10 px a side, border included.
        " button { background-color: rgb(204,204,204); background-image: none; box-shadow: none;"
        " border-color: " +
        rgb(qelui::ui::GetColor(qelui::ui::kColorControlFrame)) +
        ";"
        " padding-left: 9px; padding-right: 9px; }"
        // A check box's or radio button's mark is the model's: 12 px, 4 px
        // before the text.
        " checkbutton check, radiobutton radio { min-width: 10px; min-height: 10px; border-width: 1px;"
        " margin: 0 4px 0 0; padding: 0; }"
        " button label { color: rgb(0,0,0); }"
        // A disabled button is paler with a grey text that still reads (4.8:1).
        " button:disabled { background-color: rgb(224,224,224); }"
        " button:disabled label { color: rgb(96,96,96); }"
        " checkbutton:disabled label, radiobutton:disabled label { color: " +
        rgb(dim) +
        "; }"
        // Menus and pop-up lists: black on white, disabled items grey at 5:1,
        // the item under the pointer in the selection colour.
        " menu, .menu, .context-menu { background-color: rgb(255,255,255); }"
        // (Child steps only: a submenu's items sit under the item that opened it.)
        " menu > menuitem, menu > menuitem > label { color: rgb(0,0,0); }"
        " menu > menuitem > label > accelerator { color: rgb(80,80,80); }"
        " menu > menuitem:disabled, menu > menuitem:disabled > label,"
        " menu > menuitem:disabled > label > accelerator { color: rgb(110,110,110); }"
        " menu > menuitem:hover { background-color: " +
        rgb(selection) +
        "; }"
        " menu > menuitem:hover, menu > menuitem:hover > label,"
        " menu > menuitem:hover > label > accelerator { color: rgb(255,255,255); }"
        " menubar > menuitem:hover { background-color: " +
        rgb(selection) +
        "; box-shadow: none; }"
        " menubar > menuitem:hover > label { color: rgb(255,255,255); }"
        // Lists take the model's list ground and selection, which the texts read on.
        " list, list > row { background-color: " +
        rgb(listGround) +
        "; }"
        " list > row:selected, list > row:selected:hover { background-color: " +
        rgb(selection) +
        "; }"
        " list > row:selected label { color: " +
        rgb(listInk) +
        "; }"
        // A focus ring plainly seen: amber on the window, dark blue on a
        // button's light face, inside its frame.
        " *:focus { outline-color: rgb(255,200,40); outline-style: solid; outline-width: 2px;"
        " outline-offset: -2px; }"
        " button:focus, combobox button:focus { outline-color: rgb(0,60,160); outline-offset: -3px; }"
        // A hot text's or the list's ring, dark blue on their light grounds.
        " .takes-keys:focus { outline-color: rgb(0,60,160); outline-offset: -2px; }"
        " entry:focus, spinbutton:focus { border-color: rgb(0,60,160); box-shadow: inset 0 0 0 1px rgb(0,60,160); }";
    GtkCssProvider* css = gtk_css_provider_new();
    gtk_css_provider_load_from_data(css, rules.c_str(), -1, nullptr);
    gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                              GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
    g_object_unref(css);
    GtkSettings* settings = gtk_settings_get_default();
    if (settings != nullptr) {
        g_object_set(settings, "gtk-enable-animations", FALSE, nullptr);
        // The model's text rendering: grey-scale anti-aliasing, no hinting.
        g_object_set(settings, "gtk-xft-antialias", 1, "gtk-xft-hinting", 0, "gtk-xft-hintstyle", "hintnone",
                     "gtk-xft-rgba", "none", nullptr);
    }
    // GTK rounds glyph advances to whole pixels unless told not to; the
    // model measures unrounded, so the screen's options are the model's,
    // also after the desktop's settings change them.
    auto modelOptions = +[](GdkScreen* screen, GParamSpec*, gpointer) {
        const cairo_font_options_t* now = gdk_screen_get_font_options(screen);
        if (now != nullptr && cairo_font_options_get_hint_metrics(now) == CAIRO_HINT_METRICS_OFF &&
            cairo_font_options_get_hint_style(now) == CAIRO_HINT_STYLE_NONE &&
            cairo_font_options_get_antialias(now) == CAIRO_ANTIALIAS_GRAY)
            return;
        cairo_font_options_t* options = now != nullptr ? cairo_font_options_copy(now) : cairo_font_options_create();
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        gdk_screen_set_font_options(screen, options);
        cairo_font_options_destroy(options);
    };
    modelOptions(gdk_screen_get_default(), nullptr, nullptr);
    g_signal_connect(gdk_screen_get_default(), "notify::font-options", G_CALLBACK(modelOptions), nullptr);
    GSource* source = g_source_new(&kLoopFuncs, sizeof(LoopSource));
    reinterpret_cast<LoopSource*>(source)->lastIdle = g_get_monotonic_time();
    // A modal run started from a posted call keeps delivering the others.
    g_source_set_can_recurse(source, TRUE);
    g_source_attach(source, nullptr);
    g_source_unref(source);
    QDR::UILoop::SetWakeHook([] { g_main_context_wakeup(nullptr); });
    qelui::ui::OS_Dialog::SetModalRunner(RunModalInGtk);
    qelui::ui::SetViewHooks(&qelui::gtk::ViewHooksForGtk());
    return gCurrent;
}

ViewKind Current() { return gCurrent; }

void RunLoop()
{
    if (gCurrent != ViewKind::Gtk) {
        QDR::UILoop::Run();
        return;
    }
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    GMainLoop* outer = std::exchange(gLoop, loop);
    g_main_loop_run(loop);
    gLoop = outer;
    g_main_loop_unref(loop);
}

void QuitLoop()
{
    if (gCurrent != ViewKind::Gtk) {
        QDR::UILoop::Quit();
        return;
    }
    // Any thread may ask; the loop itself stops on its own thread. Ahead of
    // everything else: a toolkit that always has a frame to draw (a big
    // window on a busy machine) would keep a default idle from ever running.
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer) -> gboolean {
            if (gLoop != nullptr)
                g_main_loop_quit(gLoop);
            return G_SOURCE_REMOVE;
        },
        nullptr, nullptr);
}

} // namespace qelui::view
