// The import options dialog as a model: its controls with their texts,
// states and places, the layer tree with check, selection and expanded
// states, and every user action as an operation. A view (or a test) plays
// the operations and draws the rows from their display lists; the library
// itself links no window toolkit.
#pragma once

#include "PixmoorReader/GXLUtils.h"
#include "QRILoaderLibrary_v3/QRIModules.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace PixmoorReader {

class ImportAction;
class ImportActionList;
class ImportDocument;

// Windows of the dialog: the main window and its three option panes.
constexpr int32_t kMainDialog = 5;
constexpr int32_t kTextPane = 140;
constexpr int32_t kImagePane = 141;
constexpr int32_t kEmptyPane = 142;

// Controls and commands.
constexpr int32_t kOkButton = 1036;
constexpr int32_t kCancelButton = 1037;
constexpr int32_t kCloseCommand = 2;
constexpr int32_t kMergeButton = 1026;
constexpr int32_t kCompLabel = 1023;
constexpr int32_t kCompList = 1006;
constexpr int32_t kTreeLabel = 1027;
constexpr int32_t kLayerTree = 1002;
constexpr int32_t kHeading = 1013;
constexpr int32_t kHint = 1044;
constexpr int32_t kTextPaneLabel = 1052;
constexpr int32_t kImagePaneLabel = 1053;
constexpr int32_t kMenuCheckAll = 40001;
constexpr int32_t kMenuUncheckAll = 40002;
constexpr int32_t kMenuRename = 40003;
constexpr int32_t kMenuMerge = 40004;
constexpr int32_t kMenuSplit = 40005;

enum class ControlKind {
    Label,
    CentredLabel,
    DropDown,
    Tree,
    Button,
    DefaultButton,
    GroupBox,
    Radio,
    ListBox,
    CheckBox
};

// A place in dialog units.
struct DialogRect {
    int32_t x = 0, y = 0, w = 0, h = 0;
};

struct DialogControl {
    DialogControl() = default;
    DialogControl(int32_t i, int32_t win, ControlKind k, std::u16string t, DialogRect r, bool show = true)
        : id(i), window(win), kind(k), text(std::move(t)), place(r), shown(show)
    {
    }
    int32_t id = 0;
    int32_t window = kMainDialog;
    ControlKind kind = ControlKind::Label;
    std::u16string text;
    DialogRect place;
    bool shown = true;
    bool enabled = true;
    bool checked = false;
};

struct MenuItem {
    MenuItem(int32_t i, std::u16string t) : id(i), text(std::move(t)) {}
    int32_t id = 0; // 0: a separator
    std::u16string text;
    bool enabled = true;
};

// One row of the layer tree; its data is its action.
struct TreeRow {
    ImportAction* action = nullptr;
    TreeRow* parent = nullptr;
    std::vector<std::unique_ptr<TreeRow>> children;
    std::u16string text;
    bool checked = false;
    bool selected = false;
    bool expanded = true;
    int32_t Depth() const;
};

// The selected rows in the order they were selected, and the anchor of
// range selection (the last row clicked).
struct LayerTreeSelection {
    std::vector<TreeRow*> rows;
    TreeRow* anchor = nullptr;
    size_t Count() const { return rows.size(); }
};

// One drawing step of a row, in pixels of the tree's client area; colours
// are 0xRRGGBB.
struct PaintOp {
    enum class Kind {
        Fill,      // a rectangle in `colour`
        Line,      // a one-pixel horizontal line from x to x + w
        CheckBox,  // `resource` 1 checked, 0 not; `themed` for the theme's part
        Icon,      // a 16 × 16 icon with alpha, bitmap `resource`
        Bitmap,    // bitmap `resource` stretched into the rectangle
        Thumbnail, // `pixels`: premultiplied blue, green, red, alpha rows of 48 pixels
        Glyph,     // `text` in `font`, bold, centred, `fontHeight` pixels high
        Veil,      // `colour` at `alpha` over the rectangle
        Text,      // `text` on one line, vertically centred; `bold`
    };
    PaintOp() = default;
    PaintOp(Kind k, int32_t left, int32_t top, int32_t width, int32_t height, uint32_t rgb = 0)
        : kind(k), x(left), y(top), w(width), h(height), colour(rgb)
    {
    }
    Kind kind = Kind::Fill;
    int32_t x = 0, y = 0, w = 0, h = 0;
    uint32_t colour = 0;
    int32_t resource = 0;
    bool themed = false;
    bool bold = false;
    uint8_t alpha = 255;
    int32_t fontHeight = 0;
    std::u16string text;
    std::u16string font;
    int32_t pixelWidth = 0, pixelHeight = 0; // of the thumbnail
    std::vector<uint8_t> pixels;
};

// A thumbnail as 32-bit premultiplied pixels in a 48-pixel-wide top-down image.
struct ThumbnailImage {
    int32_t width = 0, height = 0;
    std::vector<uint8_t> bgra; // height rows of 48 × 4 bytes
};
ThumbnailImage ConvertThumbnail(GXLPixels pixels);

// The one text measure of the dialog: a fixed advance per character.
constexpr int32_t kCharAdvanceUnits = 4; // dialog units
int32_t MeasureTextUnits(const std::u16string& text);
int32_t MeasureTextPixels(const std::u16string& text);
// Dialog units to pixels for the dialog's font (base units 6 × 13).
int32_t UnitsToPixelsX(int32_t units);
int32_t UnitsToPixelsY(int32_t units);

// A warning box the dialog showed (the platform has no window system, so
// the model records it).
struct WarningBox {
    std::u16string title;
    std::u16string text;
};

class ImportOptionsDialog final : public QRI::QRIDialogModel {
public:
    ImportOptionsDialog(ImportDocument* document, ImportActionList* list);
    ~ImportOptionsDialog() override;
    ImportOptionsDialog(const ImportOptionsDialog&) = delete;
    ImportOptionsDialog& operator=(const ImportOptionsDialog&) = delete;

    // Start-up: comp list or the shorter window, the tree, OK and Cancel
    // moved up, the title, the chosen comp applied.
    void Start();

    // ---- what is shown
    const DialogControl* Control(int32_t id) const;
    const std::vector<DialogControl>& Controls() const { return controls_; }
    // The main window's children in z-order (the panes follow the hint).
    const std::vector<int32_t>& ZOrder() const { return zOrder_; }
    bool PaneShown(int32_t pane) const;
    const std::u16string& Title() const { return title_; }
    DialogRect WindowPlace() const { return window_; } // dialog units
    // The window's top-left corner on the screen, in pixels.
    int32_t ScreenX() const { return screenX_; }
    int32_t ScreenY() const { return screenY_; }
    const std::vector<std::u16string>& CompEntries() const { return compEntries_; }
    int32_t SelectedComp() const { return selectedComp_; }
    const std::vector<MenuItem>& Menu() const { return menu_; }
    const std::vector<WarningBox>& Warnings() const { return warnings_; }
    int32_t ThumbnailBoxWidth() const { return boxWidth_; }
    int32_t ThumbnailBoxHeight() const { return boxHeight_; }
    int32_t RowHeight() const { return boxHeight_ + 7; }

    // ---- the tree
    const std::vector<std::unique_ptr<TreeRow>>& Rows() const { return rows_; }
    std::vector<TreeRow*> VisibleRows() const;
    std::vector<TreeRow*> AllRows() const; // depth first, collapsed or not
    const LayerTreeSelection& Selection() const { return selection_; }
    TreeRow* RowNamed(const std::u16string& text) const;
    // 3 image, 4 shape, 5 text, 1 merged bitmap, 2 member, 6 group; 0 when
    // the kinds of the selected rows differ or nothing is selected.
    int32_t CommonKind() const;
    bool CanMerge() const;

    // ---- user input
    void ClickCheckBox(TreeRow* row, bool alt = false);
    void PressCheckBox(TreeRow* row); // starts painting the toggled value
    void DragOver(TreeRow* row);
    void ReleaseButton();
    enum class Key { Space, Enter, Escape, Up, Down, Left, Right };
    void PressKey(Key key, bool ctrl = false, bool shift = false);
    void ClickRow(TreeRow* row, bool ctrl = false, bool shift = false);
    void ClickEmpty();
    void ClickFolderIcon(TreeRow* row);
    void DoubleClickName(TreeRow* row);
    void Focus();
    // Renaming: begin (Enter, double click, menu), type, end or cancel.
    bool BeginRename();
    void TypeName(const std::u16string& text);
    bool Renaming() const { return editing_ != nullptr; }
    const std::u16string& EditText() const { return editText_; }
    // The edit box's left and right edges in pixels of the tree.
    int32_t EditLeft() const { return editLeft_; }
    int32_t EditRight() const { return editRight_; }
    // The menu with its enabling for the row under the mouse.
    const std::vector<MenuItem>& RightClick(TreeRow* row);
    void ChooseMenu(int32_t id);
    // A button or command: merge or split, or one that closes (OK, Cancel,
    // close). Answers the closing ID, 0 when the dialog stays open.
    int32_t PressButton(int32_t id);
    void ChooseRadio(int32_t id);
    void ChooseComp(int32_t index);
    bool Closed() const { return closedBy_ != 0; }
    int32_t ClosedBy() const { return closedBy_; }

    // ---- painting
    std::vector<PaintOp> PaintRow(const TreeRow* row);
    int32_t TreeClientWidth() const; // pixels

private:
    DialogControl* Find(int32_t id);
    void AddRows(TreeRow* parent, ImportAction* action, std::vector<std::unique_ptr<TreeRow>>& into);
    std::vector<std::unique_ptr<TreeRow>>& SiblingsOf(TreeRow* row);
    void SetChecked(TreeRow* row, bool value); // the subtree, then ancestors
    void SetSubtree(TreeRow* row, bool value);
    void SetEveryRow(bool value);
    void UpdateOk();
    void SetSelection(std::vector<TreeRow*> rows);
    void SelectRange(TreeRow* from, TreeRow* to, bool keep);
    void UpdatePanes();
    void ShowPane(int32_t pane);
    void RefreshCheckFromLayers();
    void ApplySelectedComp();
    void MergeOrSplit();
    void Merge();
    void Split();
    void EndRename();
    void CancelRename();
    void PlaceEditBox();
    int32_t NameLeft(const TreeRow* row) const;
    void Close(int32_t id);
    void RebuildList();
    void Forget(TreeRow* row); // drops a row about to be deleted from the selection

    ImportDocument* document_;
    ImportActionList* list_;
    std::vector<DialogControl> controls_;
    std::vector<int32_t> zOrder_;
    std::vector<MenuItem> menu_;
    std::vector<WarningBox> warnings_;
    std::vector<std::unique_ptr<TreeRow>> rows_;
    LayerTreeSelection selection_;
    GXLHandle savedState_;
    int32_t boxWidth_ = 16, boxHeight_ = 16;
    void* themeLibrary_ = nullptr;
    void* themeFunctions_[4] = {};
    bool dragChecking_ = false;
    bool dragValue_ = false;
    TreeRow* editing_ = nullptr;
    std::u16string editText_;
    int32_t editLeft_ = 0, editRight_ = 0;
    std::u16string title_;
    DialogRect window_;
    int32_t screenX_ = 0, screenY_ = 0;
    std::vector<std::u16string> compEntries_;
    int32_t selectedComp_ = 0;
    int32_t closedBy_ = 0;
    std::vector<ImportAction*> held_; // merged bitmaps made here, each with a reference
};

} // namespace PixmoorReader
