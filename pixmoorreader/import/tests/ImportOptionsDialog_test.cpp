#include "PixmoorReader/ImportOptionsDialog.h"

#include "PixmoorReader/ImportActions.h"
#include "PixmoorReader/ImportOptions.h"
#include "PixmoorReader/PixmoorReader.h"
#include "PixmoorReader/StringTable.h"
#include "PmrFixtures.h"

#include <gtest/gtest.h>

using namespace PixmoorReader;
using pmrtest::Win32Path;

namespace {

using Key = ImportOptionsDialog::Key;

class DialogTest : public pmrtest::ImportTest {
protected:
    void SetUp() override
    {
        ImportTest::SetUp();
        // Merged bitmaps are numbered per process; each test names from the first.
        ResetMergedBitmapNames();
        ok = gxltest::HaveTool(gxltest::kConvert, "imagemagick") && gxltest::HaveTool(gxltest::kPython, "python3");
    }
    void TearDown() override
    {
        dialog.reset();
        list.Release();
        doc.Close();
        ImportTest::TearDown();
    }
    // bg, then the group "grp" holding a and b, then c (bottom first, as the list is).
    std::string Fixture(const std::string& name, const std::string& spec)
    {
        return pmrtest::FourLayers(dir, name, spec);
    }
    void Open(const std::string& name, const std::string& spec = kGroup)
    {
        ASSERT_TRUE(doc.Open(Win32Path(Fixture(name, spec))));
        ASSERT_TRUE(doc.ReadLayers());
        BuildActions(&list, &doc);
        dialog = std::make_unique<ImportOptionsDialog>(&doc, &list);
        dialog->Start();
    }
    TreeRow* Row(const char* name)
    {
        for (TreeRow* r : dialog->AllRows())
            if (QRI::ToUtf8(r->text) == name)
                return r;
        return nullptr;
    }
    std::vector<std::string> Texts(const std::vector<TreeRow*>& rows)
    {
        std::vector<std::string> out;
        out.reserve(rows.size());
        for (const TreeRow* r : rows)
            out.push_back(QRI::ToUtf8(r->text));
        return out;
    }
    std::vector<std::string> Checked()
    {
        std::vector<std::string> out;
        for (const TreeRow* r : dialog->AllRows())
            if (r->checked)
                out.push_back(QRI::ToUtf8(r->text));
        return out;
    }
    std::vector<std::string> Selected() { return Texts(dialog->Selection().rows); }
    const DialogControl& C(int32_t id) { return *dialog->Control(id); }
    std::string Text(int32_t id) { return QRI::ToUtf8(C(id).text); }

    static constexpr const char* kGroup = R"({"groups": [{"name": "grp", "first": 1, "last": 2, "open": true}]})";
    ImportDocument doc;
    ImportActionList list;
    std::unique_ptr<ImportOptionsDialog> dialog;
    bool ok = false;
};

// Start-up without layer comps: no comp list, everything moved up, OK and
// Cancel on the merge button's row, the window shorter by both moves; the
// title names the document; the panes follow the hint; nothing selected.
TEST_F(DialogTest, StartsWithoutLayerComps)
{
    if (!ok)
        return;
    Open("plain");
    EXPECT_FALSE(C(kCompList).shown);
    EXPECT_FALSE(C(kCompLabel).shown);
    EXPECT_EQ(C(kTreeLabel).place.y, 7);
    EXPECT_EQ(C(kLayerTree).place.y, 47 - 29);
    EXPECT_EQ(C(kOkButton).place.y, C(kMergeButton).place.y);
    EXPECT_EQ(C(kCancelButton).place.y, C(kMergeButton).place.y);
    EXPECT_EQ(C(kOkButton).place.x, 302);
    EXPECT_EQ(dialog->WindowPlace().h, 394 - 29 - 85);
    EXPECT_EQ(QRI::ToUtf8(dialog->Title()), "\"plain.psd\" をステージに読み込む");
    for (int32_t hidden : {1001, 1028, 1010, 1007})
        EXPECT_FALSE(C(hidden).shown) << hidden;

    const auto& z = dialog->ZOrder();
    auto hint = std::find(z.begin(), z.end(), kHint);
    ASSERT_NE(hint, z.end());
    EXPECT_EQ(std::vector<int32_t>(hint + 1, hint + 4), (std::vector<int32_t>{kTextPane, kImagePane, kEmptyPane}));

    EXPECT_EQ(Texts(dialog->VisibleRows()), (std::vector<std::string>{"bg", "grp", "a", "b", "c"}));
    EXPECT_GE(dialog->ThumbnailBoxWidth(), 16);
    EXPECT_EQ(dialog->ThumbnailBoxWidth(), 40); // a thumbnail never exceeds the 40 × 30 composite
    EXPECT_EQ(dialog->ThumbnailBoxHeight(), 30);
    EXPECT_EQ(dialog->RowHeight(), 37);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"bg", "grp", "a", "b", "c"}));
    EXPECT_TRUE(C(kOkButton).enabled);
    EXPECT_EQ(Text(kHeading), "レイヤーの読み込みオプション :");
    EXPECT_TRUE(C(kHint).shown);
    EXPECT_FALSE(C(kMergeButton).enabled);
    for (int32_t pane : {kTextPane, kImagePane, kEmptyPane})
        EXPECT_FALSE(dialog->PaneShown(pane));
}

// With comps the list shows "no comp" first; choosing a comp checks the rows
// whose layers it shows, and the library-only import has its own title.
TEST_F(DialogTest, LayerCompsDecideTheChecks)
{
    if (!ok)
        return;
    host.ImportInfo().libraryOnly = 1;
    LoadImportPreferences();
    Open("comps", R"({"comps": [{"name": "Day", "id": 7, "visible": [0, 1]},
                                {"name": "夜", "id": 9, "visible": [0, 3]}]})");
    EXPECT_TRUE(C(kCompList).shown);
    EXPECT_EQ(dialog->WindowPlace().h, 394 - 85);
    EXPECT_EQ(QRI::ToUtf8(dialog->Title()), "\"comps.psd\" をライブラリに読み込む");
    ASSERT_EQ(dialog->CompEntries().size(), 3u);
    EXPECT_EQ(QRI::ToUtf8(dialog->CompEntries()[0]), "最後のドキュメント状態");
    EXPECT_EQ(QRI::ToUtf8(dialog->CompEntries()[2]), "夜");
    EXPECT_EQ(dialog->SelectedComp(), 0);

    dialog->ChooseComp(2);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"bg", "c"}));
    dialog->ChooseComp(1);
    EXPECT_EQ(Checked(), (std::vector<std::string>{"bg", "a"}));
    EXPECT_TRUE(Row("a")->action->enabled);
    EXPECT_FALSE(Row("c")->action->enabled);
    dialog->ChooseComp(0); // back to the state saved at start-up
    EXPECT_EQ(Checked().size(), 4u);
}

// Checking: a row sets its subtree, checking checks its ancestors,
// unchecking a parent's last checked child unchecks it; Alt and Ctrl+Space
// set every row to the opposite; OK follows the top-level rows; the menu
// checks and unchecks everything; dragging paints one value.
TEST_F(DialogTest, CheckBoxes)
{
    if (!ok)
        return;
    Open("checks");
    dialog->ClickCheckBox(Row("grp"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"bg", "c"}));
    EXPECT_FALSE(Row("a")->action->enabled);
    dialog->ClickCheckBox(Row("b"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"bg", "grp", "b", "c"}));
    dialog->ClickCheckBox(Row("b"));
    EXPECT_EQ(Checked(), (std::vector<std::string>{"bg", "c"}));

    dialog->ClickCheckBox(Row("bg"), true); // Alt: everything to not-bg's state
    EXPECT_TRUE(Checked().empty());
    EXPECT_FALSE(C(kOkButton).enabled);
    EXPECT_EQ(dialog->PressButton(kOkButton), 0) << "a disabled OK does not close";
    dialog->RightClick(Row("a"));
    dialog->ChooseMenu(kMenuCheckAll);
    EXPECT_EQ(Checked().size(), 5u);
    EXPECT_TRUE(C(kOkButton).enabled);

    dialog->ClickRow(Row("c"));
    dialog->PressKey(Key::Space);
    EXPECT_FALSE(Row("c")->checked);
    dialog->PressKey(Key::Space, true); // Ctrl+Space: every row to the opposite of c
    EXPECT_EQ(Checked().size(), 5u);

    dialog->PressCheckBox(Row("bg"));
    dialog->DragOver(Row("grp"));
    dialog->DragOver(Row("c"));
    dialog->ReleaseButton();
    dialog->DragOver(Row("a")); // no longer painting
    EXPECT_TRUE(Checked().empty());
}

// Selection: click, Ctrl-click (the last row stays), Shift ranges both ways,
// Ctrl+Shift keeps the earlier rows, arrows move and extend, Left and Right
// fold, a folder icon toggles, empty space clears, focus picks the first.
TEST_F(DialogTest, Selection)
{
    if (!ok)
        return;
    Open("select");
    dialog->Focus();
    EXPECT_EQ(Selected(), (std::vector<std::string>{"bg"}));
    dialog->ClickRow(Row("a"));
    dialog->ClickRow(Row("c"), true);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"a", "c"}));
    dialog->ClickRow(Row("a"), true);
    dialog->ClickRow(Row("c"), true);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"c"})) << "the last selected row is never removed";

    dialog->ClickRow(Row("grp"), false, true); // anchor c, upwards
    EXPECT_EQ(Selected(), (std::vector<std::string>{"c", "b", "a", "grp"}));
    dialog->ClickRow(Row("bg"));
    dialog->ClickRow(Row("a"), false, true);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"bg", "grp", "a"}));
    dialog->ClickRow(Row("c"), true);
    dialog->ClickRow(Row("b"), true, true); // anchor c, keeping the rest
    EXPECT_EQ(Selected(), (std::vector<std::string>{"bg", "grp", "a", "c", "b"}));
    EXPECT_TRUE(Row("b")->selected);
    dialog->ClickEmpty();
    EXPECT_TRUE(Selected().empty());
    EXPECT_FALSE(Row("b")->selected);

    dialog->ClickRow(Row("bg"));
    dialog->PressKey(Key::Down);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"grp"}));
    dialog->PressKey(Key::Left); // collapses instead of moving
    EXPECT_FALSE(Row("grp")->expanded);
    EXPECT_FALSE(Row("grp")->action->expanded);
    dialog->PressKey(Key::Down);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"c"}));
    dialog->PressKey(Key::Up, false, true);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"c", "grp"}));
    dialog->ClickRow(Row("grp"));
    dialog->PressKey(Key::Right);
    EXPECT_TRUE(Row("grp")->action->expanded);
    dialog->ClickFolderIcon(Row("grp"));
    EXPECT_EQ(Texts(dialog->VisibleRows()), (std::vector<std::string>{"bg", "grp", "c"}));
}

// Renaming checks the name against the row's siblings; a clash shows the
// warning, restores the row and edits again; Escape restores.
TEST_F(DialogTest, Renaming)
{
    if (!ok)
        return;
    Open("rename");
    dialog->ClickRow(Row("a"));
    ASSERT_TRUE(dialog->BeginRename());
    EXPECT_EQ(dialog->EditRight(), dialog->TreeClientWidth() - 32);
    EXPECT_EQ(dialog->EditLeft(), 18 + 19 + 8 + 40 + 4);
    dialog->TypeName(u"B"); // b is a sibling, whatever the case
    dialog->PressKey(Key::Enter);
    ASSERT_EQ(dialog->Warnings().size(), 1u);
    EXPECT_EQ(QRI::ToUtf8(dialog->Warnings()[0].title), "警告");
    EXPECT_EQ(dialog->Warnings()[0].text, LoadString(122));
    EXPECT_TRUE(dialog->Renaming());
    EXPECT_EQ(QRI::ToUtf8(Row("a")->text), "a");
    dialog->TypeName(u"c"); // c is not a sibling of a
    dialog->PressKey(Key::Enter);
    EXPECT_FALSE(dialog->Renaming());
    EXPECT_EQ(QRI::ToUtf8(Row("grp")->children[0]->action->name), "c");

    dialog->ClickRow(Row("bg"));
    dialog->DoubleClickName(Row("bg"));
    dialog->TypeName(u"a/b");
    dialog->PressKey(Key::Escape);
    EXPECT_FALSE(dialog->Renaming());
    EXPECT_EQ(QRI::ToUtf8(Row("bg")->text), "bg");
    EXPECT_TRUE(dialog->Warnings().size() == 1u);

    dialog->ClickRow(Row("bg"));
    dialog->ClickRow(Row("grp"), true);
    EXPECT_FALSE(dialog->BeginRename()) << "only one row is renamed";
    EXPECT_FALSE(dialog->RightClick(nullptr)[3].enabled);
}

// Merge and split through the button and the menu, with the walk's rules.
TEST_F(DialogTest, MergeAndSplit)
{
    if (!ok)
        return;
    Open("merge");
    ResetMergedBitmapNames();
    dialog->ClickRow(Row("a"));
    dialog->ClickRow(Row("c"), true);
    EXPECT_FALSE(dialog->CanMerge()) << "different parents";
    dialog->ClickRow(Row("bg"));
    dialog->ClickRow(Row("c"), true);
    EXPECT_FALSE(dialog->CanMerge()) << "an unselected row between them";
    dialog->ClickRow(Row("a"));
    EXPECT_FALSE(dialog->CanMerge()) << "one row";

    dialog->ClickRow(Row("b"), true);
    ASSERT_TRUE(dialog->CanMerge());
    EXPECT_EQ(Text(kMergeButton), "レイヤーを結合");
    EXPECT_TRUE(C(kMergeButton).enabled);
    EXPECT_EQ(dialog->PressButton(kMergeButton), 0);
    TreeRow* merged = Row("結合ビットマップ");
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(Selected(), (std::vector<std::string>{"結合ビットマップ"}));
    EXPECT_EQ(Texts(dialog->VisibleRows()), (std::vector<std::string>{"bg", "grp", "結合ビットマップ", "a", "b", "c"}));
    ImportAction* grp = Row("grp")->action;
    ASSERT_EQ(grp->children.size(), 1u);
    EXPECT_EQ(grp->children[0]->GetKind(), 1);
    EXPECT_EQ(Text(kMergeButton), "分割(&S)");
    const auto& menu = dialog->RightClick(merged);
    EXPECT_FALSE(menu[5].enabled);
    EXPECT_TRUE(menu[6].enabled);
    EXPECT_TRUE(menu[3].enabled) << "a merged bitmap is renamed, a member is not";
    dialog->ClickRow(Row("a")); // a member now
    EXPECT_FALSE(dialog->RightClick(nullptr)[3].enabled);
    EXPECT_EQ(dialog->CommonKind(), 2);

    dialog->ClickRow(merged);
    dialog->ClickRow(Row("c"), true);
    EXPECT_FALSE(dialog->CanMerge()) << "a merged bitmap with other rows";

    dialog->ClickRow(merged);
    dialog->RightClick(merged);
    dialog->ChooseMenu(kMenuSplit);
    EXPECT_EQ(Texts(dialog->VisibleRows()), (std::vector<std::string>{"bg", "grp", "a", "b", "c"}));
    EXPECT_EQ(Selected(), (std::vector<std::string>{"a", "b"}));
    ASSERT_EQ(grp->children.size(), 2u);
    EXPECT_EQ(grp->children[0]->GetKind(), 3);
    EXPECT_EQ(grp->children[0]->parent, grp);

    // Top-level rows merge too; the bitmap lives on through the rebuilt list.
    dialog->ClickRow(Row("grp"));
    dialog->ClickRow(Row("c"), false, true);
    EXPECT_TRUE(dialog->CanMerge()) << "the group's children are selected with it";
    dialog->ClickRow(Row("b"), true);
    EXPECT_FALSE(dialog->CanMerge()) << "an unselected child lies between";
    dialog->ClickRow(Row("bg"));
    dialog->ClickRow(Row("grp"), false, true);
    dialog->ClickRow(Row("a"), true);
    dialog->ClickRow(Row("b"), true);
    dialog->ClickRow(Row("c"), true);
    ASSERT_TRUE(dialog->CanMerge());
    dialog->PressButton(kMergeButton);
    EXPECT_EQ(
        Texts(dialog->Rows().size() == 1 ? std::vector<TreeRow*>{dialog->Rows()[0].get()} : std::vector<TreeRow*>{}),
        (std::vector<std::string>{"結合ビットマップ 1"}));
    EXPECT_EQ(dialog->PressButton(kOkButton), kOkButton);
    ASSERT_EQ(list.actions.size(), 1u);
    EXPECT_EQ(list.actions[0]->GetKind(), 1);
    EXPECT_EQ(list.actions[0]->children.size(), 3u); // bg, grp with a and b, c
}

// The option panes follow the common kind; the heading names one row, or
// shortens a long name, or speaks of several; radio buttons set import-as.
TEST_F(DialogTest, OptionPanes)
{
    if (!ok)
        return;
    Open("panes", R"({"layers": {"3": {"vector_mask": {"points": [[30, 20, 30, 20, 30, 20],
        [34, 20, 34, 20, 34, 20], [34, 24, 34, 24, 34, 24]], "closed": true}},
        "1": {"name": "a layer whose name is far too long for the heading"}},
        "groups": [{"name": "grp", "first": 1, "last": 2, "open": true}]})");
    dialog->ClickRow(Row("b"));
    EXPECT_TRUE(dialog->PaneShown(kImagePane));
    EXPECT_FALSE(C(kHint).shown);
    EXPECT_EQ(Text(kImagePaneLabel), "このイメージレイヤーの読み込み形式 :");
    EXPECT_EQ(Text(1018), "編集可能なレイヤースタイル付きのビットマップイメージ");
    EXPECT_EQ(Text(kHeading), "\"b\" のオプション :");
    EXPECT_TRUE(C(1018).checked); // the default image option
    dialog->ChooseRadio(1019);
    EXPECT_EQ(Row("b")->action->GetImportAs(), 1);
    EXPECT_FALSE(Row("b")->action->asMovieClip);
    EXPECT_TRUE(C(1019).checked);
    dialog->ChooseRadio(1018);
    EXPECT_TRUE(Row("b")->action->asMovieClip);

    TreeRow* shape = dialog->AllRows().back();
    dialog->ClickRow(shape);
    EXPECT_TRUE(dialog->PaneShown(kImagePane));
    EXPECT_EQ(Text(kImagePaneLabel), "このシェイプレイヤーの読み込み形式 :");
    EXPECT_EQ(Text(1018), "編集可能なパスとレイヤースタイル");

    dialog->ClickRow(Row("b"), true);
    EXPECT_EQ(dialog->CommonKind(), 0);
    EXPECT_TRUE(dialog->PaneShown(kEmptyPane));
    EXPECT_EQ(Text(kHeading), "選択したレイヤーのオプション :");

    TreeRow* longRow = Row("grp")->children[0].get();
    dialog->ClickRow(longRow);
    const std::string heading = Text(kHeading);
    EXPECT_EQ(heading.rfind("\"a layer", 0), 0u) << heading;
    EXPECT_NE(heading.find("...\" のオプション :"), std::string::npos) << heading;
    EXPECT_LE(MeasureTextUnits(C(kHeading).text), C(kHeading).place.w);
    EXPECT_GT(MeasureTextUnits(FormatString(LoadString(116), longRow->text)), C(kHeading).place.w);

    dialog->ClickCheckBox(longRow); // not imported: the pane is disabled
    EXPECT_FALSE(C(kImagePaneLabel).enabled);
    EXPECT_FALSE(C(1018).enabled);
    dialog->ChooseRadio(1019);
    EXPECT_NE(longRow->action->GetImportAs(), 1) << "a disabled radio button does nothing";
}

// Text rows show the text pane; vector outlines make a movie clip and
// editable text clears it; a text row's box shows the "T".
TEST_F(DialogTest, TextPane)
{
    if (!ok)
        return;
    Open("text", R"({"layers": {"2": {"type": {"transform": [1, 0, 0, 1, 20, 12], "text": "Hi"}},
                                "3": {"type": {"transform": [1, 0, 0, 1, 30, 20], "text": "Ho"}}}})");
    TreeRow* b = Row("b");
    ASSERT_EQ(b->action->GetKind(), 5);
    dialog->ClickRow(b);
    EXPECT_TRUE(dialog->PaneShown(kTextPane));
    EXPECT_EQ(Text(kTextPaneLabel), "このレイヤーの読み込み形式 :");
    dialog->ChooseRadio(1015);
    EXPECT_EQ(b->action->GetImportAs(), 1);
    EXPECT_TRUE(b->action->asMovieClip);
    EXPECT_TRUE(C(1015).checked);
    dialog->ChooseRadio(1014);
    EXPECT_EQ(b->action->GetImportAs(), 0);
    EXPECT_FALSE(b->action->asMovieClip);
    dialog->ClickRow(Row("c"), true);
    EXPECT_EQ(Text(kTextPaneLabel), "これらのテキストレイヤーの読み込み形式 :");
    dialog->ClickRow(Row("a"), true);
    EXPECT_TRUE(dialog->PaneShown(kEmptyPane)) << "a text and an image row";

    bool glyph = false;
    for (const PaintOp& op : dialog->PaintRow(b))
        if (op.kind == PaintOp::Kind::Glyph) {
            glyph = true;
            EXPECT_EQ(QRI::ToUtf8(op.text), "T");
            EXPECT_EQ(op.colour, 0u);
            EXPECT_EQ(op.fontHeight, 16);
        }
    EXPECT_TRUE(glyph);
}

// Row painting: the separator, a flat check box (no theme library here),
// the thumbnail box with its premultiplied thumbnail, the folder icons of a
// group, a bold name when selected, the grey member with its veil.
TEST_F(DialogTest, RowPainting)
{
    if (!ok)
        return;
    Open("paint");
    using K = PaintOp::Kind;
    auto find = [](const std::vector<PaintOp>& ops, K kind) {
        std::vector<const PaintOp*> out;
        for (const PaintOp& op : ops)
            if (op.kind == kind)
                out.push_back(&op);
        return out;
    };
    const int32_t h = dialog->RowHeight();
    std::vector<PaintOp> bg = dialog->PaintRow(Row("bg"));
    auto line = find(bg, K::Line);
    ASSERT_EQ(line.size(), 1u);
    EXPECT_EQ(line[0]->colour, 0x999999u);
    EXPECT_EQ(line[0]->x, 0); // the next row, grp, is at depth 0
    EXPECT_EQ(line[0]->y, h - 1);
    auto box = find(bg, K::CheckBox);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_FALSE(box[0]->themed);
    EXPECT_EQ(box[0]->resource, 1);
    EXPECT_EQ(box[0]->x, 4);
    auto thumb = find(bg, K::Thumbnail);
    ASSERT_EQ(thumb.size(), 1u);
    EXPECT_EQ(thumb[0]->pixels.size(), size_t(thumb[0]->pixelHeight) * 48 * 4);
    ASSERT_FALSE(find(bg, K::Bitmap).empty());
    EXPECT_EQ(find(bg, K::Bitmap)[0]->resource, 106);
    auto name = find(bg, K::Text);
    ASSERT_EQ(name.size(), 1u);
    EXPECT_FALSE(name[0]->bold);
    EXPECT_EQ(name[0]->x, 18 + 8 + 40 + 4);
    EXPECT_EQ(name[0]->x + name[0]->w, dialog->TreeClientWidth() - 32);

    std::vector<PaintOp> grp = dialog->PaintRow(Row("grp"));
    auto icons = find(grp, K::Icon);
    ASSERT_GE(icons.size(), 2u);
    EXPECT_EQ(icons[0]->resource, 118);
    EXPECT_EQ(icons[1]->resource, 119);
    EXPECT_EQ(find(grp, K::Line)[0]->x, 19 + 26) << "indented by the next row's depth";

    dialog->ClickRow(Row("a"));
    dialog->ClickRow(Row("b"), true);
    dialog->PressButton(kMergeButton);
    std::vector<PaintOp> member = dialog->PaintRow(Row("a"));
    EXPECT_EQ(find(member, K::Text)[0]->colour, 0x999999u);
    ASSERT_EQ(find(member, K::Veil).size(), 1u);
    EXPECT_EQ(find(member, K::Veil)[0]->alpha, 128);
    ASSERT_NE(Row("結合ビットマップ"), nullptr);
    std::vector<PaintOp> selected = dialog->PaintRow(Row("結合ビットマップ"));
    ASSERT_FALSE(find(selected, K::Text).empty());
    EXPECT_TRUE(find(selected, K::Text)[0]->bold);
}

// The thumbnail as premultiplied blue, green, red, alpha rows of 48 pixels.
TEST_F(DialogTest, ThumbnailConversion)
{
    GXLColorSpace rgb = nullptr;
    ASSERT_EQ(GXLCreateColorSpace(&rgb, 3, 0, 0, 0), 0);
    GXLRect r{0, 0, 1, 2};
    GXLPixels px = nullptr;
    ASSERT_EQ(GXLCreatePixels(&px, rgb, &r, 8, 1), 0);
    GXLRelease(rgb);
    uint8_t red[2] = {200, 255}, green[2] = {100, 0}, blue[2] = {50, 10}, alpha[2] = {128, 0};
    const void* planes[4] = {red, green, blue, alpha};
    ASSERT_EQ(GXLSetPixels(px, &r, 2, planes), 0);
    ThumbnailImage image = ConvertThumbnail(px);
    GXLRelease(px);
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 1);
    ASSERT_EQ(image.bgra.size(), 48u * 4);
    auto pm = [](int c, int a) { return ((c * a + 128) + ((c * a + 128) >> 8)) >> 8; };
    EXPECT_EQ(image.bgra[0], pm(50, 128));
    EXPECT_EQ(image.bgra[1], pm(100, 128));
    EXPECT_EQ(image.bgra[2], pm(200, 128));
    EXPECT_EQ(image.bgra[3], 128);
    EXPECT_EQ(image.bgra[4 + 2], 0) << "a transparent pixel is black";
    EXPECT_EQ(image.bgra[8 + 3], 0) << "past the thumbnail's width";
}

// Through the importer: the host's runner plays the user's operations on
// the model; a merge then OK imports one merged bitmap for the two layers,
// Cancel abandons the import.
TEST_F(DialogTest, HostRunnerPlaysTheDialog)
{
    if (!ok)
        return;
    std::string file = Fixture("run", kGroup);
    QRIPlugInInterface_v3* reader = nullptr;
    QRIv3GetImporterInterface(&reader);
    reader->Initialize(&host);
    host.ImportInfo().showDialog = 1;
    host.SetDialogRunner([](QRI::QRIDialogModel* model) {
        auto* d = dynamic_cast<ImportOptionsDialog*>(model);
        if (!d)
            return 0;
        d->ClickRow(d->RowNamed(u"a"));
        d->ClickRow(d->RowNamed(u"b"), true);
        d->PressButton(kMergeButton);
        return d->PressButton(kOkButton);
    });
    EXPECT_EQ(reader->Import(Win32Path(file).c_str(), nullptr), 0);
    std::vector<std::string> bitmaps;
    for (auto* b : host.OfKind(QRI::ObjectKind::Bitmap))
        bitmaps.push_back(QRI::ToUtf8(b->name));
    EXPECT_NE(std::find(bitmaps.begin(), bitmaps.end(), "結合ビットマップ"), bitmaps.end());
    EXPECT_EQ(std::find(bitmaps.begin(), bitmaps.end(), "a"), bitmaps.end());

    host.SetDialogRunner([](QRI::QRIDialogModel* model) {
        auto* d = dynamic_cast<ImportOptionsDialog*>(model);
        return d ? d->PressButton(kCancelButton) : 0;
    });
    host.ClearTrace();
    EXPECT_EQ(reader->Import(Win32Path(file).c_str(), nullptr), 1);
    reader->Destroy();
}

} // namespace
