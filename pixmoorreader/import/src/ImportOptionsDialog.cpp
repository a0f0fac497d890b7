/*
 * Runs the import options dialog as a model that a host runner drives. RunImportOptionsDialog
 * builds it, calls Start and hands it to the host; clicks and keys then change a tree of TreeRow
 * objects, each pointing at an ImportAction. Check marks, names, import-as choices and folder
 * state go straight into the actions, while the order of the top-level actions reaches the list
 * when Close calls RebuildList. The selection is shared state: SetSelection replaces it and calls
 * UpdatePanes, which derives headings, radios and buttons from it. Start has to run once, before
 * any input.
 */
#include "PixmoorReader/ImportOptionsDialog.h"

#include "PixmoorReader/HostModules.h"
#include "PixmoorReader/ImportActions.h"
#include "PixmoorReader/ImportDocument.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PixmoorReader/StringTable.h"
#include "Win32/ModuleFiles.h"

#include <algorithm>

namespace PixmoorReader {

namespace {

// The screen the window is centred on, in pixels.
constexpr int32_t kScreenWidth = 1280;
constexpr int32_t kScreenHeight = 800;
// The tree's indent per level, in pixels.
constexpr int32_t kTreeIndent = 19;
constexpr uint32_t kSeparatorGrey = 0x999999;
constexpr uint32_t kTextBackground = 0xFFFFFF;
constexpr uint32_t kTextColour = 0x000000;
constexpr uint32_t kGlyphGrey = 0x808080;

// The dialog template. Places the Part leaves open are this table's own.
std::vector<DialogControl> TemplateControls()
{
    using K = ControlKind;
    // Places are in dialog units, not pixels. The second value names the owner: a control owned by
    // a pane is placed relative to that pane and so moves with it. Radio 1018 and the pane labels
    // start without text, as UpdatePanes fills them in for the selected kind.
    return {
        {1023, kMainDialog, K::Label, u"Pixmoor レイヤーカンプを選択(&P) :", {7, 7, 200, 8}},
        {1006, kMainDialog, K::DropDown, u"", {7, 18, 200, 100}},
        {1027, kMainDialog, K::Label, u"読み込む Pixmoor レイヤーのチェック(&C) :", {7, 36, 200, 8}},
        {1002, kMainDialog, K::Tree, u"", {7, 47, 200, 235}},
        {1026, kMainDialog, K::Button, LoadString(121), {7, 288, 80, 14}},
        {1013, kMainDialog, K::Label, u"レイヤー名", {214, 36, 188, 8}},
        {-1, kMainDialog, K::GroupBox, u"", {210, 47, 196, 235}},
        {1044,
         kMainDialog,
         K::CentredLabel,
         u"読み込みオプションを設定するには、左側にあるレイヤーを選択します。",
         {220, 140, 176, 24}},
        {1028, kMainDialog, K::Label, u"", {7, 308, 200, 8}, false},
        {1001, kMainDialog, K::ListBox, u"", {7, 319, 200, 40}, false},
        {1010, kMainDialog, K::CheckBox, u"", {7, 362, 200, 10}, false},
        {1007, kMainDialog, K::CheckBox, u"", {214, 362, 180, 10}, false},
        {1036, kMainDialog, K::DefaultButton, u"OK", {302, 373, 50, 14}},
        {1037, kMainDialog, K::Button, u"キャンセル", {356, 373, 50, 14}},
        // The panes, each 188 × 231 at (214, 51) of the main window.
        {kTextPane, kMainDialog, K::GroupBox, u"", {214, 51, 188, 231}, false},
        {kImagePane, kMainDialog, K::GroupBox, u"", {214, 51, 188, 231}, false},
        {kEmptyPane, kMainDialog, K::GroupBox, u"", {214, 51, 188, 231}, false},
        {1052, kTextPane, K::Label, u"", {6, 6, 176, 8}},
        {1014, kTextPane, K::Radio, u"編集可能なテキスト(&X)", {12, 20, 170, 10}},
        {1015, kTextPane, K::Radio, u"ベクターアウトライン(&V)", {12, 34, 170, 10}},
        {1016, kTextPane, K::Radio, u"統合されたビットマップイメージ(&F)", {12, 48, 170, 10}},
        {1053, kImagePane, K::Label, u"", {6, 6, 176, 8}},
        {1018, kImagePane, K::Radio, u"", {12, 20, 170, 10}},
        {1019, kImagePane, K::Radio, u"統合されたビットマップイメージ(&F)", {12, 34, 170, 10}},
    };
}

bool IsPane(int32_t id) { return id == kTextPane || id == kImagePane || id == kEmptyPane; }

} // namespace

// ------------------------------------------------------------ measures

int32_t MeasureTextUnits(const std::u16string& text) { return int32_t(text.size()) * kCharAdvanceUnits; }
int32_t UnitsToPixelsX(int32_t units) { return units * 6 / 4; }
int32_t UnitsToPixelsY(int32_t units) { return units * 13 / 8; }
int32_t MeasureTextPixels(const std::u16string& text) { return UnitsToPixelsX(MeasureTextUnits(text)); }

int32_t TreeRow::Depth() const
{
    int32_t d = 0;
    for (const TreeRow* p = parent; p; p = p->parent)
        ++d;
    return d;
}

// Turns the pixels into 8-bit premultiplied BGRA with a fixed row length of 48 pixels, 192 bytes,
// whatever the image's width. Size and buffer are set after the last channel read has succeeded,
// so each failing return gives back a default-constructed image.
ThumbnailImage ConvertThumbnail(GXLPixels pixels)
{
    ThumbnailImage out;
    int32_t depth = 0, mode = 0;
    GXLColorSpace space = nullptr;
    if (!pixels || GXLGetPixelsDepth(pixels, &depth) != 0 || GXLGetPixelsColorSpace(pixels, &space) != 0)
        return out;
    bool rgb = GXLGetColorSpaceImageMode(space, &mode) == 0 && mode == 3;
    GXLRelease(space);
    if (depth != 8 || !rgb) {
        GXLColorSpace target = nullptr;
        if (GXLCreateColorSpace(&target, 3, 0, 0, 0) != 0)
            return out;
        GXLErr err = GXLConvertPixels(pixels, target, 8);
        GXLRelease(target);
        if (err != 0)
            return out;
    }
    // Read after the conversion, so that bounds and planes describe the converted pixels. An empty
    // or inverted rectangle is refused, which keeps the sizes below positive.
    GXLRect r{};
    if (GXLGetPixelsBounds(pixels, &r) != 0 || r.right <= r.left || r.bottom <= r.top)
        return out;
    // Rows in out.bgra are 48 pixels long, so a wider image would spill into the next row. The
    // height has no such limit, as the buffer is sized by it.
    const int64_t width = std::min<int64_t>(r.right - r.left, 48);
    const int64_t height = r.bottom - r.top;
    const GXLRect read{r.top, r.left, r.bottom, r.left + width};
    int32_t alphaIndex = -1;
    if (GXLGetPixelsTransparencyIndex(pixels, &alphaIndex) != 0)
        alphaIndex = -1;
    std::vector<uint8_t> planes[4];
    const int32_t channels[4] = {0, 1, 2, alphaIndex};
    for (int c = 0; c < 4; ++c) {
        if (channels[c] < 0)
            continue;
        planes[c].resize(size_t(width * height));
        if (GXLGetPixelsByChannel(pixels, channels[c], &read, width, planes[c].data()) != 0)
            return out;
    }
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.bgra.assign(size_t(height) * 48 * 4, 0);
    const bool hasAlpha = alphaIndex >= 0;
    auto premultiply = [](uint32_t c, uint32_t a) {
        // Divides c * a by 255, rounded, without a division: for c 200 and a 128, t is 25728, t >>
        // 8 is 100, and 25828 >> 8 gives 100, where the exact quotient is about 100.4.
        const uint32_t t = c * a + 128;
        return uint8_t((t + (t >> 8)) >> 8);
    };
    for (int64_t y = 0; y < height; ++y)
        for (int64_t x = 0; x < width; ++x) {
            const size_t s = size_t(y * width + x);
            // The source planes are packed at width bytes a row, the target at 48 pixels: pixel
            // (2, 1) starts at byte (48 + 2) * 4 = 200. The colour planes are written in reverse,
            // blue first.
            uint8_t* d = &out.bgra[size_t(y * 48 + x) * 4];
            const uint8_t a = hasAlpha ? planes[3][s] : 255;
            d[0] = hasAlpha ? premultiply(planes[2][s], a) : planes[2][s];
            d[1] = hasAlpha ? premultiply(planes[1][s], a) : planes[1][s];
            d[2] = hasAlpha ? premultiply(planes[0][s], a) : planes[0][s];
            d[3] = a;
        }
    return out;
}

// ------------------------------------------------------------ life

ImportOptionsDialog::ImportOptionsDialog(ImportDocument* document, ImportActionList* list)
    : document_(document), list_(list), controls_(TemplateControls())
{
    for (const DialogControl& c : controls_)
        if (c.window == kMainDialog && !IsPane(c.id))
            zOrder_.push_back(c.id);
    menu_ = {{kMenuCheckAll, u"すべてをチェック"},
             {kMenuUncheckAll, u"すべてをチェック解除"},
             {0, u""},
             {kMenuRename, u"名前を変更"},
             {0, u""},
             {kMenuMerge, u"レイヤーを結合"},
             {kMenuSplit, u"分割"}};
    window_ = {0, 0, 416, 394};
    if (document_)
        savedState_ = document_->GetState();
    // The theme library belongs to the other platform's window system;
    // without it the check boxes are flat frame controls.
    themeLibrary_ = Win32::LoadSystemLibrary("UxTheme.dll");
    if (themeLibrary_) {
        const char* names[4] = {"OpenThemeData", "CloseThemeData", "DrawThemeBackground", "IsAppThemed"};
        for (int i = 0; i < 4; ++i)
            themeFunctions_[i] = Win32::GetLibraryFunction(themeLibrary_, names[i]);
    }
}

ImportOptionsDialog::~ImportOptionsDialog()
{
    // Rows hold plain pointers to actions, so they go before held_ gives up references that may be
    // keeping a merged bitmap alive.
    rows_.clear();
    for (ImportAction* a : held_)
        a->Release();
    Win32::FreeSystemLibrary(themeLibrary_);
}

// Returns the first match or null. Many callers use the result untested for ids listed in
// TemplateControls, so taking a control out of the template breaks the methods that name it.
DialogControl* ImportOptionsDialog::Find(int32_t id)
{
    for (DialogControl& c : controls_)
        if (c.id == id)
            return &c;
    return nullptr;
}

const DialogControl* ImportOptionsDialog::Control(int32_t id) const
{
    return const_cast<ImportOptionsDialog*>(this)->Find(id);
}

bool ImportOptionsDialog::PaneShown(int32_t pane) const
{
    const DialogControl* c = Control(pane);
    return c && c->shown;
}

void ImportOptionsDialog::Start()
{
    // 1. Centred on the screen, clamped to it.
    const int32_t wpx = UnitsToPixelsX(window_.w), hpx = UnitsToPixelsY(window_.h);
    // Uses the template's full size, before the steps below shorten the window: 416 by 394 units
    // are 624 by 640 pixels, which puts the corner at (328, 80).
    screenX_ = std::max(0, (kScreenWidth - wpx) / 2);
    screenY_ = std::max(0, (kScreenHeight - hpx) / 2);

    // 2. The panes, hidden, right after the hint in the z-order.
    auto hint = std::find(zOrder_.begin(), zOrder_.end(), kHint);
    zOrder_.insert(hint + 1, {kTextPane, kImagePane, kEmptyPane});

    // 3. Layer comps, or the shorter window without them.
    const auto& comps = document_->LayerComps();
    if (!comps.empty()) {
        compEntries_.push_back(LoadString(111));
        for (const ImportLayerComp* comp : comps) {
            std::u16string name;
            comp->GetName(&name);
            compEntries_.push_back(name);
        }
        // Entry 0 stands for no comp and entry n for comps[n - 1]. An applied number beyond the
        // list is cut to the last comp: 7 with three comps gives 3.
        selectedComp_ = int32_t(std::min<int64_t>(document_->GetAppliedCompNumber(), int64_t(comps.size())));
    } else {
        Find(kCompList)->shown = false;
        Find(kCompLabel)->shown = false;
        // Measured before the loop, which moves both labels: 36 - 7 = 29 units.
        const int32_t up = Find(kTreeLabel)->place.y - Find(kCompLabel)->place.y;
        for (DialogControl& c : controls_)
            if (c.window == kMainDialog)
                c.place.y -= up;
        window_.h -= up;
    }

    // 4. The tree: a thumbnail box from the composite's 48-pixel thumbnail,
    // rows in list order with their children.
    GXLHandle composite = document_->GetComposite();
    GXLHandle thumb;
    if (composite && GXLGetPixelsThumbnail(composite.Get(), 48, 0, -1, thumb.Out()) == 0 && thumb) {
        GXLRect b{};
        if (GXLGetPixelsBounds(thumb.Get(), &b) == 0) {
            boxWidth_ = std::max<int32_t>(16, int32_t(b.right - b.left));
            boxHeight_ = std::max<int32_t>(16, int32_t(b.bottom - b.top));
        }
    }
    for (ImportAction* a : list_->actions)
        AddRows(nullptr, a, rows_);
    selection_ = {};

    // 5. OK and Cancel up to the merge button's row; the window shorter by as much.
    DialogControl* ok = Find(kOkButton);
    // Taken before OK moves, so that Cancel and the window shift by the same amount: 373 - 288 =
    // 85 units. The shift for missing comps lifts both buttons alike and leaves this difference as
    // it is.
    const int32_t moved = ok->place.y - Find(kMergeButton)->place.y;
    ok->place.y -= moved;
    Find(kCancelButton)->place.y -= moved;
    window_.h -= moved;

    // 6. The title.
    title_ = FormatString(LoadString(CurrentImportInfo().libraryOnly ? 106 : 105), document_->GetBaseName(256));

    // 7. The chosen comp, then the panes.
    ApplySelectedComp();
}

// Appends a row for the action, then rows for its children beneath it. Rows live behind
// unique_ptr, so their addresses survive the move into a vector and its later growth; parent
// pointers, selection and anchor can therefore be plain pointers.
void ImportOptionsDialog::AddRows(TreeRow* parent, ImportAction* action, std::vector<std::unique_ptr<TreeRow>>& into)
{
    auto row = std::make_unique<TreeRow>();
    row->action = action;
    row->parent = parent;
    row->text = action->GetName();
    // A first value: Start ends in ApplySelectedComp, whose refresh sets the check marks again
    // from the layers.
    row->checked = action->enabled;
    row->expanded = action->IsExpanded();
    TreeRow* raw = row.get();
    into.push_back(std::move(row));
    for (ImportAction* c : action->children)
        AddRows(raw, c, raw->children);
}

// ------------------------------------------------------------ tree walks

std::vector<TreeRow*> ImportOptionsDialog::AllRows() const
{
    // Lists parents before their children, collapsed or not. RefreshCheckFromLayers needs that
    // order, and Merge and CanMerge use it to find the first selected row.
    std::vector<TreeRow*> out;
    auto walk = [&](auto& self, const std::vector<std::unique_ptr<TreeRow>>& rows) -> void {
        for (const auto& r : rows) {
            out.push_back(r.get());
            self(self, r->children);
        }
    };
    walk(walk, rows_);
    return out;
}

std::vector<TreeRow*> ImportOptionsDialog::VisibleRows() const
{
    // Leaves out children of collapsed rows, so a position in this list times RowHeight is where
    // PaintRow puts the row. Key moves and ranges go by it too.
    std::vector<TreeRow*> out;
    auto walk = [&](auto& self, const std::vector<std::unique_ptr<TreeRow>>& rows) -> void {
        for (const auto& r : rows) {
            out.push_back(r.get());
            if (r->expanded)
                self(self, r->children);
        }
    };
    walk(walk, rows_);
    return out;
}

TreeRow* ImportOptionsDialog::RowNamed(const std::u16string& text) const
{
    for (TreeRow* r : AllRows())
        if (r->text == text)
            return r;
    return nullptr;
}

std::vector<std::unique_ptr<TreeRow>>& ImportOptionsDialog::SiblingsOf(TreeRow* row)
{
    return row->parent ? row->parent->children : rows_;
}

int32_t ImportOptionsDialog::CommonKind() const
{
    if (selection_.rows.empty())
        return 0;
    const int32_t kind = selection_.rows.front()->action->GetKind();
    for (const TreeRow* r : selection_.rows)
        if (r->action->GetKind() != kind)
            return 0;
    return kind;
}

bool ImportOptionsDialog::CanMerge() const
{
    if (selection_.rows.empty())
        return false;
    // Answers for splitting as well: a selection made up of kind 1 rows passes at any count, even
    // one. MergeOrSplit and RightClick then use CommonKind to tell the two cases apart.
    if (CommonKind() == 1)
        return true;
    if (selection_.Count() < 2)
        return false;
    // The selected rows must form one unbroken run in tree order, collapsed children included.
    // With groups A and B and a child a1 under A, selecting A and B alone fails at a1; selecting
    // A, a1 and B can pass, as A and B are the two rows that share the first one's parent.
    const TreeRow* first = nullptr;
    size_t met = 0, withFirstParent = 0;
    for (const TreeRow* r : AllRows()) {
        if (met == selection_.Count())
            break;
        if (!r->selected) {
            if (first)
                return false; // an unselected row after the first selected one
            continue;
        }
        if (!first)
            first = r;
        ++met;
        const int32_t kind = r->action->GetKind();
        if (kind == 1 || kind == 2)
            return false;
        if (r->parent != first->parent) {
            // The run has left the first row's level. Reaching the top level from a nested start
            // fails; otherwise the rows after this one under its parent must be selected too.
            if (!r->parent)
                return false;
            const auto& siblings = r->parent->children;
            auto it = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == r; });
            for (++it; it != siblings.end(); ++it)
                if (!(*it)->selected)
                    return false;
        } else {
            ++withFirstParent;
        }
    }
    return withFirstParent >= 2;
}

// ------------------------------------------------------------ checking

void ImportOptionsDialog::SetSubtree(TreeRow* row, bool value)
{
    row->checked = value;
    row->action->SetEnabled(value);
    for (auto& c : row->children)
        SetSubtree(c.get(), value);
}

void ImportOptionsDialog::SetChecked(TreeRow* row, bool value)
{
    SetSubtree(row, value);
    // Runs after the subtree is set, since any_of has to see the new value. Checking a row checks
    // its ancestors; unchecking clears a parent once its last checked child goes. The walk stops
    // at the first ancestor that already has the right value, as that one passes no change upward.
    for (TreeRow* p = row->parent; p; p = p->parent) {
        bool next = value;
        if (!value)
            next = std::any_of(p->children.begin(), p->children.end(), [](const auto& c) { return c->checked; });
        if (p->checked == next)
            break;
        p->checked = next;
        p->action->SetEnabled(next);
    }
    UpdateOk();
}

void ImportOptionsDialog::SetEveryRow(bool value)
{
    for (auto& r : rows_)
        SetSubtree(r.get(), value);
    UpdateOk();
}

void ImportOptionsDialog::UpdateOk()
{
    Find(kOkButton)->enabled = std::any_of(rows_.begin(), rows_.end(), [](const auto& r) { return r->checked; });
}

void ImportOptionsDialog::ClickCheckBox(TreeRow* row, bool alt)
{
    if (!row)
        return;
    // With alt, all rows take the opposite of the clicked row's state; they are not toggled one by
    // one.
    if (alt)
        SetEveryRow(!row->checked);
    else
        SetChecked(row, !row->checked);
    UpdatePanes();
}

void ImportOptionsDialog::PressCheckBox(TreeRow* row)
{
    if (!row)
        return;
    // The value is fixed at the press and DragOver gives it to each row passed, so a drag spreads
    // one state instead of toggling. ReleaseButton ends it.
    dragValue_ = !row->checked;
    dragChecking_ = true;
    SetChecked(row, dragValue_);
    UpdatePanes();
}

void ImportOptionsDialog::DragOver(TreeRow* row)
{
    if (!dragChecking_ || !row || row->checked == dragValue_)
        return;
    SetChecked(row, dragValue_);
    UpdatePanes();
}

void ImportOptionsDialog::ReleaseButton() { dragChecking_ = false; }

// Layer visibility after a comp: a row with a layer is checked when the
// layer is importable with importable content under a checked parent; a
// row without one when any of its children's layers is importable.
void ImportOptionsDialog::RefreshCheckFromLayers()
{
    // The layers are refreshed first, so the tests below see the comp just applied. Parents come
    // before children in AllRows, so r->parent->checked already holds the new value; the
    // children's marks are still the old ones, and the second branch asks their layers instead.
    document_->RefreshLayers();
    for (TreeRow* r : AllRows()) {
        bool value;
        if (ImportLayer* layer = r->action->GetLayer()) {
            value = layer->IsImportable() && layer->HasImportableContent() && (!r->parent || r->parent->checked);
        } else {
            value = std::any_of(r->children.begin(), r->children.end(), [](const auto& c) {
                ImportLayer* l = c->action->GetLayer();
                return l && l->IsImportable();
            });
        }
        r->checked = value;
        r->action->SetEnabled(value);
    }
    UpdateOk();
}

void ImportOptionsDialog::ApplySelectedComp()
{
    // Goes back to the state saved at construction first, so that one comp's changes do not pile
    // up on another's and entry 0 shows that state again. Check marks set by hand are replaced by
    // the refresh.
    if (savedState_)
        document_->SetState(savedState_.Get());
    const auto& comps = document_->LayerComps();
    if (selectedComp_ > 0 && size_t(selectedComp_) <= comps.size())
        document_->ApplyComp(comps[size_t(selectedComp_ - 1)]->comp.Get());
    RefreshCheckFromLayers();
    UpdatePanes();
}

void ImportOptionsDialog::ChooseComp(int32_t index)
{
    if (index < 0 || size_t(index) >= compEntries_.size())
        return;
    selectedComp_ = index;
    ApplySelectedComp();
}

// ------------------------------------------------------------ selection

void ImportOptionsDialog::SetSelection(std::vector<TreeRow*> rows)
{
    // The selected flags mirror selection_.rows. Old rows are cleared through their pointers, so a
    // row must go through Forget before it is destroyed. The order matters as well: PressKey takes
    // the last row as the current one.
    for (TreeRow* r : selection_.rows)
        r->selected = false;
    selection_.rows = std::move(rows);
    for (TreeRow* r : selection_.rows)
        r->selected = true;
    UpdatePanes();
}

void ImportOptionsDialog::SelectRange(TreeRow* from, TreeRow* to, bool keep)
{
    const std::vector<TreeRow*> visible = VisibleRows();
    auto a = std::find(visible.begin(), visible.end(), from);
    auto b = std::find(visible.begin(), visible.end(), to);
    if (b == visible.end())
        return;
    if (a == visible.end())
        a = b;
    std::vector<TreeRow*> range;
    // The range runs from the start row to the target, also when going up, so the target comes
    // last. With A, B, C and D visible, going from C to A gives C, B, A, and A becomes the current
    // row.
    if (a <= b)
        range.assign(a, b + 1);
    else
        for (auto it = a;; --it) {
            range.push_back(*it);
            if (it == b)
                break;
        }
    std::vector<TreeRow*> rows = keep ? selection_.rows : std::vector<TreeRow*>{};
    for (TreeRow* r : range)
        if (std::find(rows.begin(), rows.end(), r) == rows.end())
            rows.push_back(r);
    SetSelection(std::move(rows));
}

void ImportOptionsDialog::ClickRow(TreeRow* row, bool ctrl, bool shift)
{
    if (!row)
        return;
    if (shift) {
        // The anchor stays put, so the next shift click measures from the same row again. With no
        // anchor the range is the clicked row alone, which then becomes the anchor.
        SelectRange(selection_.anchor ? selection_.anchor : row, row, ctrl);
        if (!selection_.anchor)
            selection_.anchor = row;
        return;
    }
    if (ctrl) {
        std::vector<TreeRow*> rows = selection_.rows;
        auto it = std::find(rows.begin(), rows.end(), row);
        if (it == rows.end())
            rows.push_back(row);
        else if (rows.size() > 1)
            rows.erase(it); // the last selected row stays
        selection_.anchor = row;
        SetSelection(std::move(rows));
        return;
    }
    selection_.anchor = row;
    SetSelection({row});
}

void ImportOptionsDialog::ClickEmpty()
{
    selection_.anchor = nullptr;
    SetSelection({});
}

void ImportOptionsDialog::ClickFolderIcon(TreeRow* row)
{
    // The new state is also written to the action, where AddRows reads it when it builds rows
    // again. Selected rows inside a collapsed group stay selected.
    if (!row || row->children.empty())
        return;
    row->expanded = !row->expanded;
    row->action->SetExpanded(row->expanded);
}

void ImportOptionsDialog::DoubleClickName(TreeRow* row)
{
    ClickRow(row);
    BeginRename();
}

void ImportOptionsDialog::Focus()
{
    if (selection_.rows.empty() && !rows_.empty()) {
        selection_.anchor = rows_.front().get();
        SetSelection({rows_.front().get()});
    }
}

void ImportOptionsDialog::PressKey(Key key, bool ctrl, bool shift)
{
    // While a name is being edited, Enter and Escape end the edit and other keys are swallowed, so
    // none of them reaches the tree or closes the dialog.
    if (editing_) {
        if (key == Key::Enter)
            EndRename();
        else if (key == Key::Escape)
            CancelRename();
        return;
    }
    TreeRow* current = selection_.rows.empty() ? nullptr : selection_.rows.back();
    switch (key) {
    case Key::Space:
        if (current && selection_.Count() == 1) {
            if (ctrl)
                SetEveryRow(!current->checked);
            else
                SetChecked(current, !current->checked);
            UpdatePanes();
        }
        return;
    case Key::Enter: BeginRename(); return;
    case Key::Escape: Close(kCancelButton); return;
    // Left folds an open group and Right opens a folded one; with nothing to fold or open they
    // carry on below and move like Up and Down.
    case Key::Left:
        if (current && current->expanded && !current->children.empty()) {
            ClickFolderIcon(current);
            return;
        }
        break;
    case Key::Right:
        if (current && !current->expanded && !current->children.empty()) {
            ClickFolderIcon(current);
            return;
        }
        break;
    default: break;
    }
    if (!current)
        return;
    const std::vector<TreeRow*> visible = VisibleRows();
    auto it = std::find(visible.begin(), visible.end(), current);
    if (it == visible.end())
        return;
    const bool back = key == Key::Up || key == Key::Left;
    if (back ? it == visible.begin() : it + 1 == visible.end())
        return;
    TreeRow* next = back ? *(it - 1) : *(it + 1);
    if (shift) {
        // The next row is added, or moved to the end when already selected, and the anchor is left
        // alone. With A and B selected and B current, Up gives B, A.
        std::vector<TreeRow*> rows = selection_.rows;
        rows.erase(std::remove(rows.begin(), rows.end(), next), rows.end());
        rows.push_back(next); // the moved-to row is the current one
        SetSelection(std::move(rows));
    } else {
        selection_.anchor = next;
        SetSelection({next});
    }
}

// ------------------------------------------------------------ names

int32_t ImportOptionsDialog::NameLeft(const TreeRow* row) const
{
    // Repeats the horizontal steps of PaintRow, so the two have to change together. A group at
    // depth 1 gives 18 + 19 + 8 + 40 + 4 = 89, the 40 being two icon columns; an unclipped layer
    // there with a 48-pixel box gives 45 + 48 + 4 = 97.
    int32_t x = 18 + kTreeIndent * row->Depth() + 8;
    if (!row->children.empty())
        return x + 40 + 4;
    ImportLayer* layer = row->action->GetLayer();
    if (layer && layer->IsClipped())
        x += 20;
    return x + boxWidth_ + 4;
}

void ImportOptionsDialog::PlaceEditBox()
{
    editLeft_ = NameLeft(editing_);
    editRight_ = TreeClientWidth() - 32;
}

bool ImportOptionsDialog::BeginRename()
{
    if (selection_.Count() != 1 || !selection_.rows.front()->action->CanRename())
        return false;
    editing_ = selection_.rows.front();
    editText_ = editing_->text;
    PlaceEditBox();
    return true;
}

void ImportOptionsDialog::TypeName(const std::u16string& text)
{
    if (editing_)
        editText_ = text;
}

void ImportOptionsDialog::EndRename()
{
    // Needs a rename in progress, as editing_ is used untested. MakeUniqueName gets the name by
    // pointer and may alter it, so the result, not the typed text, goes to row and action. When it
    // fails, a warning is recorded, the old name comes back and editing_ stays set.
    TreeRow* row = editing_;
    std::vector<ImportAction*> siblings;
    for (const auto& s : SiblingsOf(row))
        siblings.push_back(s->action);
    std::u16string name = editText_;
    if (MakeUniqueName(siblings, row->action, &name, false)) {
        row->text = name;
        row->action->name = name;
        editing_ = nullptr;
        UpdatePanes();
        return;
    }
    warnings_.push_back({LoadString(123), LoadString(122)});
    row->text = row->action->GetName();
    editText_ = row->text; // editing starts again
    PlaceEditBox();
}

void ImportOptionsDialog::CancelRename()
{
    editing_->text = editing_->action->GetName();
    editing_ = nullptr;
}

// ------------------------------------------------------------ menu

const std::vector<MenuItem>& ImportOptionsDialog::RightClick(TreeRow* row)
{
    if (row && !row->selected)
        ClickRow(row);
    // CanMerge covers both directions and the kind decides between them, so merge and split are
    // not enabled together.
    const bool merge = CanMerge();
    const bool mergedSelected = CommonKind() == 1;
    for (MenuItem& m : menu_) {
        if (m.id == kMenuRename)
            m.enabled = selection_.Count() == 1 && selection_.rows.front()->action->CanRename();
        else if (m.id == kMenuMerge)
            m.enabled = merge && !mergedSelected;
        else if (m.id == kMenuSplit)
            m.enabled = merge && mergedSelected;
    }
    return menu_;
}

void ImportOptionsDialog::ChooseMenu(int32_t id)
{
    auto it = std::find_if(menu_.begin(), menu_.end(), [&](const MenuItem& m) { return m.id == id; });
    if (it == menu_.end() || id == 0 || !it->enabled)
        return;
    switch (id) {
    case kMenuCheckAll:
        SetEveryRow(true);
        UpdatePanes();
        break;
    case kMenuUncheckAll:
        SetEveryRow(false);
        UpdatePanes();
        break;
    case kMenuRename: BeginRename(); break;
    default: MergeOrSplit(); break;
    }
}

// ------------------------------------------------------------ merge and split

void ImportOptionsDialog::MergeOrSplit()
{
    if (!CanMerge())
        return;
    if (CommonKind() == 1)
        Split();
    else
        Merge();
}

void ImportOptionsDialog::Forget(TreeRow* row)
{
    // Removes the row and its descendants from selection, anchor and rename, and must run before
    // the row is destroyed. The selected flag is left as it is, since the erase loop in Merge
    // still reads it.
    auto& rows = selection_.rows;
    auto walk = [&](auto& self, TreeRow* r) -> void {
        rows.erase(std::remove(rows.begin(), rows.end(), r), rows.end());
        if (selection_.anchor == r)
            selection_.anchor = nullptr;
        if (editing_ == r)
            editing_ = nullptr;
        for (auto& c : r->children)
            self(self, c.get());
    };
    walk(walk, row);
}

void ImportOptionsDialog::Merge()
{
    // CanMerge has passed, so a selected row exists. The first one fixes the place: selected
    // siblings from there on become members, while selected rows deeper in a group go along with
    // that group.
    TreeRow* first = nullptr;
    for (TreeRow* r : AllRows())
        if (r->selected) {
            first = r;
            break;
        }
    auto& siblings = SiblingsOf(first);
    auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == first; });
    std::vector<ImportAction*> members;
    for (auto it = at; it != siblings.end(); ++it)
        if ((*it)->selected)
            members.push_back((*it)->action);
    TreeRow* parentRow = first->parent;
    ImportAction* parentAction = parentRow ? parentRow->action : nullptr;
    ImportActionFlatBitmap* merged = MakeMergedBitmap(members, parentAction);
    if (!parentAction) {
        merged->AddRef(); // the tree holds a top-level merged bitmap until the list is rebuilt
        held_.push_back(merged);
    }
    if (parentAction)
        for (ImportAction* m : members)
            parentAction->RemoveChild(m); // the mirrors keep them alive

    // The first erase invalidates at, so the position is kept as a number. It stays right because
    // at is the first selected sibling and nothing before it is erased.
    const size_t index = size_t(at - siblings.begin());
    for (TreeRow* r : std::vector<TreeRow*>(selection_.rows))
        Forget(r);
    for (auto it = siblings.begin(); it != siblings.end();)
        if ((*it)->selected) {
            Forget(it->get());
            it = siblings.erase(it);
        } else {
            ++it;
        }
    std::vector<std::unique_ptr<TreeRow>> made;
    AddRows(parentRow, merged, made);
    TreeRow* mergedRow = made.front().get();
    siblings.insert(siblings.begin() + std::ptrdiff_t(index), std::move(made.front()));
    selection_.anchor = mergedRow;
    SetSelection({mergedRow});
}

void ImportOptionsDialog::Split()
{
    std::vector<TreeRow*> restored;
    // A copy, as Forget shortens the selection during the loop.
    for (TreeRow* mergedRow : std::vector<TreeRow*>(selection_.rows)) {
        ImportAction* merged = mergedRow->action;
        TreeRow* parentRow = mergedRow->parent;
        ImportAction* parentAction = parentRow ? parentRow->action : nullptr;
        std::vector<ImportAction*> originals;
        for (ImportAction* member : std::vector<ImportAction*>(merged->children)) {
            auto* flat = static_cast<ImportActionFlatLayer*>(member);
            ImportAction* original = flat->mirrored;
            if (!original)
                continue;
            original->AddRef(); // kept while its mirror lets go of it
            flat->ReleaseMirrored();
            if (parentAction)
                parentAction->InsertChild(original, merged);
            originals.push_back(original);
        }
        auto& siblings = SiblingsOf(mergedRow);
        auto at = std::find_if(siblings.begin(), siblings.end(), [&](const auto& s) { return s.get() == mergedRow; });
        size_t index = size_t(at - siblings.begin());
        // index moves on with each insert, so the originals keep their order and index ends on the
        // merged row. With the merged row at 2 and three originals, they land at 2, 3 and 4, and
        // the erase below takes 5.
        for (ImportAction* original : originals) {
            std::vector<std::unique_ptr<TreeRow>> made;
            AddRows(parentRow, original, made);
            restored.push_back(made.front().get());
            siblings.insert(siblings.begin() + std::ptrdiff_t(index++), std::move(made.front()));
        }
        Forget(mergedRow);
        siblings.erase(siblings.begin() + std::ptrdiff_t(index));
        if (parentAction) {
            parentAction->RemoveChild(merged);
        } else {
            // A top-level merged bitmap made by Merge has a reference in held_, which is given up
            // here; one that is not found there is left alone.
            auto h = std::find(held_.begin(), held_.end(), merged);
            if (h != held_.end()) {
                held_.erase(h);
                merged->Release();
            }
        }
        for (ImportAction* original : originals)
            original->Release();
    }
    selection_.anchor = restored.empty() ? nullptr : restored.front();
    SetSelection(std::move(restored));
}

// ------------------------------------------------------------ panes

void ImportOptionsDialog::ShowPane(int32_t pane)
{
    for (int32_t p : {kTextPane, kImagePane, kEmptyPane})
        Find(p)->shown = p == pane;
}

void ImportOptionsDialog::UpdatePanes()
{
    // Works from the present selection and check marks, not from what changed, so it can be called
    // after any edit. With nothing selected, the hint takes the place of the panes.
    DialogControl* heading = Find(kHeading);
    DialogControl* merge = Find(kMergeButton);
    if (selection_.rows.empty()) {
        heading->text = LoadString(125);
        Find(kHint)->shown = true;
        ShowPane(0);
        merge->enabled = false;
        return;
    }
    const int32_t kind = CommonKind();
    const bool several = selection_.Count() > 1;
    merge->text = LoadString(kind == 1 ? 120 : 121);
    merge->enabled = CanMerge();
    Find(kHint)->shown = false;

    int32_t labelId = 0;
    switch (kind) {
    case 5:
        ShowPane(kTextPane);
        labelId = kTextPaneLabel;
        Find(labelId)->text = LoadString(several ? 131 : 130);
        break;
    case 3:
    case 4:
        ShowPane(kImagePane);
        labelId = kImagePaneLabel;
        Find(labelId)->text = LoadString(kind == 3 ? (several ? 135 : 134) : (several ? 133 : 132));
        Find(1018)->text = LoadString(kind == 3 ? 115 : 114);
        break;
    // Pane 0 matches none of the three and hides them all. Kind 1 and mixed selections, for which
    // kind is 0, get the empty pane instead.
    case 2: ShowPane(0); break;
    default: ShowPane(kEmptyPane); break;
    }

    if (several) {
        heading->text = LoadString(119);
    } else {
        // A copy, so that shortening the heading does not cut the row's text. If no length fits,
        // the heading ends up with an empty name.
        std::u16string name = selection_.rows.front()->text;
        heading->text = FormatString(LoadString(116), name);
        // Too wide: the shortened form, one character less at a time.
        if (MeasureTextUnits(heading->text) > heading->place.w)
            while (!name.empty()) {
                name.pop_back();
                heading->text = FormatString(LoadString(141), name);
                if (MeasureTextUnits(heading->text) <= heading->place.w)
                    break;
            }
    }

    // The common import-as; none checked when it differs.
    int32_t common = selection_.rows.front()->action->GetImportAs();
    // No radio has index -2, so a selection with differing values leaves them all unchecked.
    for (const TreeRow* r : selection_.rows)
        if (r->action->GetImportAs() != common)
            common = -2;
    const bool anyChecked =
        std::any_of(selection_.rows.begin(), selection_.rows.end(), [](const TreeRow* r) { return r->checked; });
    const std::vector<int32_t> radios =
        kind == 5 ? std::vector<int32_t>{1014, 1015, 1016} : std::vector<int32_t>{1018, 1019};
    if (labelId) {
        // The position in radios is the import-as value: 1015 stands for 1 in the text pane, 1019
        // for 1 in the image pane.
        for (size_t i = 0; i < radios.size(); ++i) {
            DialogControl* radio = Find(radios[i]);
            radio->checked = common == int32_t(i);
            radio->enabled = anyChecked;
        }
        Find(labelId)->enabled = anyChecked;
    }
}

void ImportOptionsDialog::ChooseRadio(int32_t id)
{
    // An id counts for its own kind; a mixed selection has kind 0, so value stays -1 and nothing
    // changes. Choosing 1015 for text asks for import-as 1 and a movie clip, 1019 for an image
    // asks for 1 and no movie clip.
    const int32_t kind = CommonKind();
    int32_t value = -1;
    if (kind == 5 && id >= 1014 && id <= 1016)
        value = id - 1014;
    else if ((kind == 3 || kind == 4) && (id == 1018 || id == 1019))
        value = id - 1018;
    const DialogControl* radio = Control(id);
    if (value < 0 || !radio || !radio->enabled)
        return;
    for (TreeRow* r : selection_.rows) {
        r->action->SetImportAs(value);
        // Vector outlines of text and the editable kind of images and shapes
        // are movie clips; the action keeps the flag where its kind forces it.
        r->action->SetAsMovieClip(kind == 5 ? value == 1 : value == 0);
    }
    UpdatePanes();
}

// ------------------------------------------------------------ closing

int32_t ImportOptionsDialog::PressButton(int32_t id)
{
    // Returns the id the dialog closed with, or 0 while it stays open. Once closed, further
    // presses change nothing and return the first answer.
    if (closedBy_)
        return closedBy_;
    if (id == kMergeButton) {
        if (Find(kMergeButton)->enabled)
            MergeOrSplit();
        return 0;
    }
    if (id == kOkButton && !Find(kOkButton)->enabled)
        return 0;
    if (id == kOkButton || id == kCancelButton || id == kCloseCommand)
        Close(id);
    return closedBy_;
}

void ImportOptionsDialog::Close(int32_t id)
{
    if (editing_)
        CancelRename();
    if (id == kOkButton && GetImportType() != 0 && GetImportType() != 1)
        SetImportType(-1);
    // Runs for every way of closing, Cancel included, since merges and splits have already changed
    // the actions and the list has to match them.
    RebuildList();
    closedBy_ = id;
}

// The list and every action's children follow the tree.
void ImportOptionsDialog::RebuildList()
{
    // These references keep the top-level actions alive while list_->Release() empties the list;
    // Append and the matching Release then hand them back in tree order.
    std::vector<ImportAction*> top;
    for (const auto& r : rows_) {
        r->action->AddRef();
        top.push_back(r->action);
    }
    list_->Release();
    for (ImportAction* a : top) {
        list_->Append(a);
        a->Release();
    }
    for (TreeRow* row : AllRows()) {
        ImportAction* parent = row->action;
        for (const auto& c : row->children) {
            ImportAction* child = c->action;
            // Held across the removal, as the parent's reference may be the last one. Taking each
            // child out and adding it again in row order gives the children the order of the tree.
            child->AddRef();
            parent->RemoveChild(child);
            parent->AddChild(child);
            child->Release();
        }
    }
}

// ------------------------------------------------------------ painting

int32_t ImportOptionsDialog::TreeClientWidth() const
{
    return UnitsToPixelsX(Control(kLayerTree)->place.w) - 2; // less the border
}

std::vector<PaintOp> ImportOptionsDialog::PaintRow(const TreeRow* row)
{
    using K = PaintOp::Kind;
    // Holds the drawing steps in order, later ones covering earlier ones. A row under a collapsed
    // group is not in the visible list and yields no steps.
    std::vector<PaintOp> ops;
    const std::vector<TreeRow*> visible = VisibleRows();
    auto it = std::find(visible.begin(), visible.end(), row);
    if (it == visible.end())
        return ops;
    const int32_t h = RowHeight();
    const int32_t top = int32_t(it - visible.begin()) * h;
    const int32_t left = 0, right = TreeClientWidth();
    const int32_t depth = row->Depth();
    ImportAction* action = row->action;
    const bool member = action->GetKind() == 2;

    // 1. The separator, indented by the next visible row's depth.
    const int32_t nextDepth = it + 1 != visible.end() ? (*(it + 1))->Depth() : 0;
    // Lines up with the next row's first icon: depth 1 gives 19 + 26 = 45, the same as x below at
    // that depth. Before a top-level row, or after the last row, the line spans the full width.
    const int32_t lineLeft = left + (nextDepth > 0 ? kTreeIndent * nextDepth + 26 : 0);
    ops.push_back({K::Fill, left, top, right - left, h - 1, kTextBackground});
    ops.push_back({K::Line, lineLeft, top + h - 1, right - lineLeft, 1, kSeparatorGrey});

    // 2. The check box.
    PaintOp box{K::CheckBox, left + 4, top + (h - 14) / 2, 14, 14};
    box.resource = row->checked ? 1 : 0;
    box.themed = themeFunctions_[0] && themeFunctions_[2] && themeFunctions_[3] &&
                 reinterpret_cast<int (*)()>(themeFunctions_[3])() != 0;
    ops.push_back(box);

    // 3. Icons, or the clipping mark and the thumbnail box.
    int32_t x = left + 18 + kTreeIndent * depth + 8;
    auto icon = [&](int32_t id) {
        PaintOp op{K::Icon, x, top + (h - 16) / 2, 16, 16};
        op.resource = id;
        ops.push_back(op);
        x += 20;
    };
    if (!row->children.empty()) {
        icon(row->expanded ? 118 : 117);
        // A group without an icon of its own still uses up the column, so names line up and
        // NameLeft agrees.
        if (action->GetIcon() >= 0)
            icon(action->GetIcon());
        else
            x += 20;
    } else {
        ImportLayer* layer = action->GetLayer();
        if (layer && layer->IsClipped())
            icon(139);
        const int32_t by = top + 3, bh = h - 6;
        ops.push_back({K::Fill, x, by, boxWidth_, bh, kSeparatorGrey});
        GXLHandle thumb = action->GetThumbnail(46, 0);
        if (thumb) {
            PaintOp back{K::Bitmap, x + 1, by + 1, boxWidth_ - 2, bh - 2};
            back.resource = 106;
            ops.push_back(back);
            ThumbnailImage image = ConvertThumbnail(thumb.Get());
            // Centred in the box: an image 30 pixels wide in a 48-pixel box starts 9 pixels in.
            // The rows in t.pixels are 48 pixels long, whatever pixelWidth says.
            PaintOp t{K::Thumbnail, x + (boxWidth_ - image.width) / 2, by + (bh - image.height) / 2, image.width,
                      image.height};
            t.pixelWidth = image.width;
            t.pixelHeight = image.height;
            t.pixels = std::move(image.bgra);
            ops.push_back(std::move(t));
        } else if (layer && layer->IsText()) {
            ops.push_back({K::Fill, x + 1, by + 1, boxWidth_ - 2, bh - 2, 0xFFFFFF});
            PaintOp glyph{K::Glyph, x + 1, by + 1, boxWidth_ - 2, bh - 2, member ? kGlyphGrey : 0x000000};
            glyph.text = u"T";
            glyph.font = u"Times New Roman";
            glyph.bold = true;
            glyph.fontHeight = std::min(16, std::min(boxWidth_, bh) - 4);
            ops.push_back(glyph);
        }
        // Drawn over the box's content in half-transparent white, so that members of a merged
        // bitmap look faded.
        if (member) {
            PaintOp veil{K::Veil, x, by, boxWidth_, bh, 0xFFFFFF};
            veil.alpha = 128;
            ops.push_back(veil);
        }
        x += boxWidth_;
    }

    // 4. The name, with an ellipsis when it is too long.
    const int32_t nameLeft = x + 4, nameRight = right - 32;
    std::u16string name = row->text;
    // The dots count towards the width, so the cut name fits together with them; if no letter
    // fits, the dots alone remain.
    if (MeasureTextPixels(name) > nameRight - nameLeft) {
        const std::u16string dots = u"...";
        while (!name.empty() && MeasureTextPixels(name + dots) > nameRight - nameLeft)
            name.pop_back();
        name += dots;
    }
    PaintOp text{K::Text, nameLeft, top, std::max(0, nameRight - nameLeft), h, member ? kSeparatorGrey : kTextColour};
    text.text = name;
    text.bold = row->selected;
    ops.push_back(text);

    // 5. The state icon after the name's limit.
    if (action->GetStateIcon() >= 0) {
        PaintOp state{K::Icon, nameRight + 8, top + (h - 16) / 2, 16, 16};
        state.resource = action->GetStateIcon();
        ops.push_back(state);
    }
    return ops;
}

// ------------------------------------------------------------ the run

bool RunImportOptionsDialog(ImportDocument* document, ImportActionList* list)
{
    // Returns false when the dialog was closed with OK and true otherwise, so a caller must read
    // true as not confirmed. Preferences are saved on OK alone.
    QRI::Handle parent = 0;
    Host().dialog->GetParentWindow(&parent);
    ImportOptionsDialog dialog(document, list);
    dialog.Start();
    Run().dialogShown = true;
    int32_t closedBy = Host().dialog->RunDialog(&dialog, parent);
    // The host's runner ends the run with a button; the model closes as that
    // button says when the runner did not press it.
    if (!dialog.Closed())
        dialog.PressButton(closedBy == kOkButton || closedBy == kCancelButton ? closedBy : kCloseCommand);
    if (dialog.ClosedBy() != kOkButton)
        return true;
    SaveImportPreferences();
    return false;
}

} // namespace PixmoorReader
