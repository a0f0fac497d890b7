// The audience dialogs over a model of the multiplexer exporter with real
// multi-group targets: building from the layouts, columns and rows,
// renaming in place, duplicating, removing, adding system targets, the
// check boxes and the limit.
#include <fstream>

#include "../../../paramviews/tests/ExportSettingsFixture.h"
#include "qelui/render/Render.h"
#include "qelui/ui/Theme.h"
#include "tunedeck/AudienceDialogs.h"
#include "zeph/testing/ZephDriver.h"

namespace tdtest {
namespace {

using QVTUI::AudienceListData;
using QVTUI::SysAudienceListData;
using zeph::testing::ZephDriver;
namespace dlg = qelui::dialogs;

class AudienceDialogsTest : public ExportSettingsTest {
protected:
    // A multiplexer model whose targets are `names` (bit rates 400, 500,
    // ...) and whose system targets are `system`.
    void StartTargets(const std::vector<UTF16String>& names,
                      const std::vector<UTF16String>& system = {u"Modem", u"DSL", u"LAN"}, uint32_t maximum = 10)
    {
        mMP4->name = u"Windows Media";
        mMP4->maxAudiences = maximum;
        mViewFactory->configure = [names, system](ViewEncoder& encoder) {
            encoder.exportParams->Clear();
            for (size_t i = 0; i < names.size(); ++i)
                AddTarget(encoder.exportParams, names[i], uint32_t(i), zereviz::utility::NumberToString(uint32_t(i)),
                          uint32_t(400 + 100 * i));
            encoder.predefinedTargets = Zq::CreateExporterParamContainer();
            for (size_t i = 0; i < system.size(); ++i)
                AddTarget(encoder.predefinedTargets, system[i], uint32_t(40 + i),
                          u"s" + zereviz::utility::NumberToString(uint32_t(i)), uint32_t(28 + i));
        };
        StartModel({});
        mWindow = std::make_unique<Window>(1000, 700);
    }
    QVTUI::QVTAudienceDialogImpl& Open()
    {
        mNode = QVTUI::CreateAudienceDialog(mModel, mWindow->window.get());
        auto* dialog = dynamic_cast<QVTUI::QVTAudienceDialogImpl*>(mNode.get());
        return *dialog;
    }
    void TearDown() override
    {
        mNode = {};
        mWindow.reset();
        ExportSettingsTest::TearDown();
    }
    std::vector<UTF16String> Rows(zeph::UIMultiTreeList& list, size_t column = 0)
    {
        std::vector<UTF16String> rows;
        zeph::UIMultiTreeListNode* root = list.GetView()->GetRootEntry();
        for (size_t i = 0; i < root->CountChildEntries(); ++i)
            rows.push_back(list.GetView()->GetItemText(*root->GetChildEntry(i), column));
        return rows;
    }
    std::vector<UTF16String> TargetNames()
    {
        std::vector<UTF16String> names;
        auto targets = mModel->GetTargets();
        for (int32_t i = 0; i < targets->GetTargetCount(); ++i) {
            UTF16String name;
            uint32_t id = 0, rate = 0;
            targets->GetTargetInfo(i, name, id, rate);
            names.push_back(name);
        }
        return names;
    }
    int32_t SelectedRow(zeph::UIMultiTreeList& list)
    {
        auto selected = list.GetTreeControl()->GetSelectedEntries();
        return selected.empty() ? -1 : selected.front()->GetIndexInParent();
    }
    bool Enabled(QVTUI::QVTAudienceDialogImpl& d, const char* id) { return !d.UI_FindNode(id)->IsDisabled(); }
    // Renames row `index` in place to `name` and commits.
    void Rename(QVTUI::QVTAudienceDialogImpl& dialog, size_t index, const UTF16String& name)
    {
        ZephDriver::DoubleClickListRow(*dialog.GetList(), index);
        auto* editor = QVTUI::testing::GetNameEditor();
        ASSERT_NE(editor, nullptr);
        editor->SelectAll();
        editor->UserType(name);
        editor->UserCommit();
        UIDriver::Settle();
    }

    qelui::ui::UI_NodeRef mNode;
};

// The layouts pass the toolkit's layout schema.
TEST_F(AudienceDialogsTest, LayoutsPassTheSchema)
{
    for (const char* name : {"AddRemoveAudience.xml", "SystemAudiences.xml"}) {
        const std::string cmd = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                                QVT_AUDIENCE_LAYOUTS + "/" + name + "' > /dev/null 2>&1";
        EXPECT_EQ(std::system(cmd.c_str()), 0) << name;
    }
}

// Built from "AddRemoveAudience": the title and texts with the noun, 60 %
// and 40 % columns, "400 Kbps", the first row selected and OK focused.
TEST_F(AudienceDialogsTest, OpensWithColumnsAndRows)
{
    StartTargets({u"High", u"Medium", u"Low"});
    auto& dialog = Open();
    EXPECT_EQ(dialog.UI_GetTitle(), u"Select Audiences");
    EXPECT_EQ(dialog.UI_GetLocalRectF(false), (qelui::ui::Rect{0, 0, 600, 333}));
    auto& list = *dialog.GetList();
    EXPECT_EQ(list.UI_GetLocalRectF(), (qelui::ui::Rect{15, 15, 570, 270}));
    EXPECT_FLOAT_EQ(list.GetView()->GetColumnWidth(0), 342);
    EXPECT_FLOAT_EQ(list.GetView()->GetColumnWidth(1), 228);
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"High", u"Medium", u"Low"}));
    EXPECT_EQ(Rows(list, 1), (std::vector<UTF16String>{u"400 Kbps", u"500 Kbps", u"600 Kbps"}));
    EXPECT_EQ(SelectedRow(list), 0);
    EXPECT_TRUE(dialog.UI_FindNode("OK")->UI_HasKeyboardFocus());
    EXPECT_EQ(UIDriver::FindAs<qelui::controls::UI_TextButton>(dialog, "Add").GetText(), u"Add...");
    EXPECT_TRUE(Enabled(dialog, "Remove"));
    EXPECT_TRUE(Enabled(dialog, "Duplicate"));
}

// Rendered by the toolkit's Cairo back end with three targets: every control
// stands at its archived bounds, its corner in the toolkit's look and the
// background just outside it.
TEST_F(AudienceDialogsTest, RenderedAtTheArchivedBounds)
{
    StartTargets({u"High", u"Medium", u"Low"});
    auto& dialog = Open();
    const auto image = qelui::render::RenderToImage(dialog);
    ASSERT_EQ(image.width, 600);
    ASSERT_EQ(image.height, 333);
    const paintrig::Color bg = qelui::ui::GetColor(qelui::ui::kColorWindowBackground);
    auto isBackground = [&](int x, int y) {
        const uint8_t* p = image.At(x, y);
        return std::abs(p[2] - int(std::lround(bg.red * 255))) <= 2 &&
               std::abs(p[1] - int(std::lround(bg.green * 255))) <= 2 &&
               std::abs(p[0] - int(std::lround(bg.blue * 255))) <= 2;
    };
    struct Box {
        const char* id;
        qelui::ui::Rect frame;
    };
    EXPECT_EQ(dialog.UI_FindNode("AudienceListView")->UI_GetLocalRectF(), (qelui::ui::Rect{15, 15, 570, 270}));
    // The list's rows draw their names under the header.
    int inked = 0;
    for (int y = 15 + 20; y < 15 + 20 + 3 * 19; ++y)
        for (int x = 15; x < 15 + 342; ++x)
            inked += !isBackground(x, y);
    EXPECT_GT(inked, 20);
    for (const Box& box : {Box{"Add", {15, 296, 90, 22}}, Box{"Duplicate", {115, 296, 90, 22}},
                           Box{"Remove", {215, 296, 90, 22}}, Box{"OK", {495, 296, 90, 22}}}) {
        SCOPED_TRACE(box.id);
        EXPECT_EQ(dialog.UI_FindNode(box.id)->UI_GetLocalRectF(), box.frame);
        const int l = int(box.frame.left), t = int(box.frame.top);
        const int r = int(box.frame.left + box.frame.width) - 1, b = int(box.frame.top + box.frame.height) - 1;
        EXPECT_FALSE(isBackground(l + 1, t + 1) && isBackground(r - 1, b - 1));
        EXPECT_TRUE(isBackground(l - 3, t - 3));
        EXPECT_TRUE(isBackground(r + 3, b + 3));
    }
}

// A localised text wider than its button widens it to a whole unit and
// moves the later buttons; OK stays.
TEST_F(AudienceDialogsTest, WideTextShiftsLaterButtons)
{
    qelui::ui::ScopedTextMetrics metrics;
    metrics.SetWidth(u"Add...", 120.4f);
    StartTargets({u"High"});
    auto& dialog = Open();
    const auto frame = [&](const char* id) { return dialog.UI_FindNode(id)->UI_GetLocalRectF(); };
    const float addWidth = frame("Add").width;
    EXPECT_GE(addWidth, 121);
    EXPECT_FLOAT_EQ(addWidth, std::ceil(addWidth));
    EXPECT_FLOAT_EQ(frame("Duplicate").left, 115 + addWidth - 90);
    EXPECT_FLOAT_EQ(frame("Remove").left, 215 + addWidth - 90);
    EXPECT_FLOAT_EQ(frame("OK").left, 495);
}

// Without targets the buttons are disabled; without a multiplexer the
// list stays empty and the buttons keep their archived state.
TEST_F(AudienceDialogsTest, NoTargets)
{
    StartTargets({});
    auto& empty = Open();
    EXPECT_TRUE(Rows(*empty.GetList()).empty());
    EXPECT_FALSE(Enabled(empty, "Remove"));
    EXPECT_FALSE(Enabled(empty, "Duplicate"));
    mNode = {};
    DropView();
    mMP4->name = u"MP4";
    StartModel({});
    auto& plain = Open();
    EXPECT_TRUE(Rows(*plain.GetList()).empty());
    EXPECT_EQ(plain.GetList()->GetView()->CountListColumns(), 0u);
    EXPECT_TRUE(Enabled(plain, "Remove"));
    UIDriver::Click(plain, "Remove");
    UIDriver::Click(plain, "Duplicate");
    EXPECT_TRUE(TakeBoxes().empty());
}

// The editor only from the name column, over the row from 17 units right
// of its left edge to the visible right edge; F2 opens it on the selected
// row, and is passed on without a selection.
TEST_F(AudienceDialogsTest, EditorPlacement)
{
    StartTargets({u"High", u"Medium"});
    auto& dialog = Open();
    auto& list = *dialog.GetList();
    ZephDriver::DoubleClickListRow(list, 1, 0, 400);
    EXPECT_EQ(QVTUI::testing::GetNameEditor(), nullptr);
    ZephDriver::DoubleClickListRow(list, 1);
    auto* editor = QVTUI::testing::GetNameEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->UI_GetParentNode(), &list);
    EXPECT_EQ(editor->GetValue(), u"Medium");
    const auto frame = editor->UI_GetLocalRectF();
    const auto viewed = list.GetScrollView()->GetViewedContentRectF();
    const auto origin = list.UI_GlobalToLocalF(list.GetContentView()->UI_LocalToGlobalF({17, 19}));
    EXPECT_FLOAT_EQ(frame.left, origin.x);
    EXPECT_FLOAT_EQ(frame.top, origin.y);
    EXPECT_FLOAT_EQ(frame.width, viewed.left + viewed.width - 17);
    EXPECT_FLOAT_EQ(frame.height, 19);
    EXPECT_TRUE(list.GetScrollView()->IsDisabled());
    UIDriver::Settle();
    EXPECT_TRUE(editor->UI_HasKeyboardFocus());
    // A wheel turn over the dialog closes it without renaming.
    qelui::ui::MouseEvent wheel(qelui::ui::MouseAction::Wheel, {400, 310});
    wheel.SetWheelDelta(1);
    UIDriver::SendMouse(dialog, wheel);
    EXPECT_EQ(editor->UI_GetParentNode(), nullptr);
    EXPECT_FALSE(list.GetScrollView()->IsDisabled());
    EXPECT_EQ(TargetNames(), (std::vector<UTF16String>{u"High", u"Medium"}));

    auto& controller = QVTUI::AudienceListController::GetInstance();
    EXPECT_TRUE(controller.OnKeyEvent({qelui::ui::kKeyDown, qelui::ui::KeyboardCode::F2, 0, 0}));
    ASSERT_NE(QVTUI::testing::GetNameEditor(), nullptr);
    EXPECT_EQ(QVTUI::testing::GetNameEditor()->GetValue(), u"Medium");
    list.GetTreeControl()->DeselectAll();
    EXPECT_FALSE(controller.OnKeyEvent({qelui::ui::kKeyDown, qelui::ui::KeyboardCode::F2, 0, 0}));
}

// Renaming: an unchanged name does not ask the model; 255 units pass, 256
// are refused with the message; another target's name is refused by the
// model and the row keeps its name.
TEST_F(AudienceDialogsTest, RenameInPlace)
{
    struct Row {
        const char* what;
        UTF16String typed;
        UTF16String box;
        UTF16String after;
    };
    const Row rows[] = {
        {"unchanged", u"High", u"", u"High"},
        {"255 units", UTF16String(255, u'n'), u"", UTF16String(255, u'n')},
        {"256 units", UTF16String(256, u'n'), u"The given Audiences name is too long.", u"High"},
        {"another target's name", u"Low", u"A target with the same name exists. Please choose a different name.",
         u"High"},
        {"a new name", u"Top", u"", u"Top"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        mNode = {};
        DropView();
        StartTargets({u"High", u"Low"});
        auto& dialog = Open();
        mRecorder.Take();
        ForgetLog();
        Rename(dialog, 0, row.typed);
        const auto boxes = TakeBoxes();
        if (row.box.empty())
            EXPECT_TRUE(boxes.empty());
        else
            EXPECT_EQ(boxes, (std::vector<std::pair<UTF16String, UTF16String>>{{u"Tollan Reelmill", row.box}}));
        EXPECT_EQ(Rows(*dialog.GetList())[0], row.after);
        EXPECT_EQ(TargetNames()[0], row.after);
        EXPECT_EQ(QVTUI::testing::GetNameEditor()->UI_GetParentNode(), nullptr);
    }
}

// Duplicate appends "Copy of N", then "Copy of Copy of N", selected; at the
// maximum the model's message and no row; a copy name past 255 units is
// refused before the model is asked.
TEST_F(AudienceDialogsTest, Duplicate)
{
    StartTargets({u"High", u"Low"}, {}, 4);
    auto& dialog = Open();
    auto& list = *dialog.GetList();
    UIDriver::Click(dialog, "Duplicate");
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"High", u"Low", u"Copy of High"}));
    EXPECT_EQ(SelectedRow(list), 2);
    ZephDriver::ClickListRow(list, 0);
    UIDriver::Click(dialog, "Duplicate");
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"High", u"Low", u"Copy of High", u"Copy of Copy of High"}));
    EXPECT_EQ(SelectedRow(list), 3);
    ForgetLog();
    UIDriver::Click(dialog, "Duplicate");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::pair<UTF16String, UTF16String>>{
                               {u"Tollan Reelmill", u"You cannot add more than 4 Audiences."}}));
    EXPECT_EQ(Rows(list).size(), 4u);
    EXPECT_EQ(TargetNames().size(), 4u);

    mNode = {};
    DropView();
    StartTargets({UTF16String(250, u'x')});
    auto& longer = Open();
    ForgetLog();
    UIDriver::Click(longer, "Duplicate");
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::pair<UTF16String, UTF16String>>{
                  {u"Tollan Reelmill", u"Duplicate failed because the current Audiences name is too long."}}));
    EXPECT_EQ(TargetNames().size(), 1u);
}

// Remove asks first; No keeps everything; Yes removes the row's target and
// moves the selection; the last target stays with the model's message; with
// nothing selected afterwards both buttons go off.
TEST_F(AudienceDialogsTest, Remove)
{
    StartTargets({u"A", u"B", u"C"});
    auto& dialog = Open();
    auto& list = *dialog.GetList();
    ZephDriver::ClickListRow(list, 1);
    UIDriver::QueueMessageBoxAnswer(dlg::kButtonNo);
    ForgetLog();
    UIDriver::Click(dialog, "Remove");
    EXPECT_EQ(TakeBoxes(),
              (std::vector<std::pair<UTF16String, UTF16String>>{
                  {u"Tollan Reelmill", u"Are you sure you want to remove this Audiences? This cannot be undone."}}));
    EXPECT_EQ(TargetNames(), (std::vector<UTF16String>{u"A", u"B", u"C"}));
    UIDriver::QueueMessageBoxAnswer(dlg::kButtonYes);
    UIDriver::Click(dialog, "Remove");
    EXPECT_EQ(TargetNames(), (std::vector<UTF16String>{u"A", u"C"}));
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"A", u"C"}));
    EXPECT_EQ(Rows(*dialog.GetList())[SelectedRow(list)], u"C");
    // The last row: the next selection is none.
    UIDriver::QueueMessageBoxAnswer(dlg::kButtonYes);
    UIDriver::Click(dialog, "Remove");
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"A"}));
    EXPECT_EQ(SelectedRow(list), -1);
    EXPECT_FALSE(Enabled(dialog, "Remove"));
    EXPECT_FALSE(Enabled(dialog, "Duplicate"));
    // The last remaining target stays.
    ZephDriver::ClickListRow(list, 0);
    UIDriver::QueueMessageBoxAnswer(dlg::kButtonYes);
    ForgetLog();
    UIDriver::Click(dialog, "Remove");
    const auto boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[1].second, u"You must have at least one Audiences selected.");
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"A"}));
}

// Add runs the system dialog: ticked rows are added in list order and the
// list refreshed (first row selected); OK with nothing ticked keeps the
// list; Cancel changes nothing.
TEST_F(AudienceDialogsTest, AddFromSystemTargets)
{
    StartTargets({u"Own"});
    auto& dialog = Open();
    auto& list = *dialog.GetList();
    ZephDriver::ClickListRow(list, 0);
    UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& system) {
        auto& sys = dynamic_cast<QVTUI::QVTSystemAudienceDialogImpl&>(system);
        EXPECT_EQ(sys.UI_GetTitle(), u"System Audiences");
        EXPECT_EQ(Rows(*sys.GetList()), (std::vector<UTF16String>{u"Modem", u"DSL", u"LAN"}));
        EXPECT_EQ(Rows(*sys.GetList(), 1), (std::vector<UTF16String>{u"28 Kbps", u"29 Kbps", u"30 Kbps"}));
        auto* root = sys.GetList()->GetView()->GetRootEntry();
        UIDriver::ClickAt(*dynamic_cast<SysAudienceListData*>(root->GetChildEntry(2))->mCheckbox, {8, 8});
        UIDriver::ClickAt(*dynamic_cast<SysAudienceListData*>(root->GetChildEntry(0))->mCheckbox, {8, 8});
        UIDriver::Click(system, "OK");
    });
    UIDriver::Click(dialog, "Add");
    EXPECT_EQ(UIDriver::PendingScriptCount(), 0u);
    EXPECT_EQ(Rows(list), (std::vector<UTF16String>{u"Own", u"Copy of Modem", u"Copy of LAN"}));
    EXPECT_EQ(SelectedRow(list), 0);

    for (const char* close : {"OK", "Cancel"}) {
        SCOPED_TRACE(close);
        ZephDriver::ClickListRow(list, 2);
        UIDriver::QueueModalScript([&](qelui::ui::OS_Dialog& system) {
            auto& sys = dynamic_cast<QVTUI::QVTSystemAudienceDialogImpl&>(system);
            if (std::string(close) == "Cancel")
                UIDriver::ClickAt(
                    *dynamic_cast<SysAudienceListData*>(sys.GetList()->GetView()->GetRootEntry()->GetChildEntry(1))
                         ->mCheckbox,
                    {8, 8});
            UIDriver::Click(system, close);
        });
        UIDriver::Click(dialog, "Add");
        EXPECT_EQ(TargetNames().size(), 3u);
        // No refresh: the selection stays.
        EXPECT_EQ(SelectedRow(list), 2);
    }
}

// With a maximum of 10, 9 targets and two ticked rows OK shows the limit,
// adds nothing and stays open; a maximum of -1 adds every ticked row.
TEST_F(AudienceDialogsTest, SystemLimit)
{
    struct Row {
        uint32_t maximum;
        bool refused;
    };
    for (const Row& row : {Row{10, true}, Row{0xFFFFFFFFu, false}}) {
        SCOPED_TRACE(row.maximum);
        mNode = {};
        DropView();
        std::vector<UTF16String> nine;
        nine.reserve(9);
        for (int i = 0; i < 9; ++i)
            nine.push_back(u"T" + zereviz::utility::NumberToString(int32_t(i)));
        StartTargets(nine, {u"Modem", u"DSL", u"LAN"}, row.maximum);
        auto node = QVTUI::CreateSystemAudienceDialog(mModel, mWindow->window.get());
        auto& sys = dynamic_cast<QVTUI::QVTSystemAudienceDialogImpl&>(*node);
        auto* root = sys.GetList()->GetView()->GetRootEntry();
        for (size_t i : {0u, 1u})
            UIDriver::ClickAt(*dynamic_cast<SysAudienceListData*>(root->GetChildEntry(i))->mCheckbox, {8, 8});
        ForgetLog();
        const bool stays = sys.OnClosing(1);
        EXPECT_EQ(stays, row.refused);
        const auto boxes = TakeBoxes();
        if (row.refused) {
            EXPECT_EQ(boxes, (std::vector<std::pair<UTF16String, UTF16String>>{
                                 {u"Tollan Reelmill", u"You cannot add more than 10 Audiences."}}));
            EXPECT_EQ(TargetNames().size(), 9u);
            EXPECT_TRUE(dynamic_cast<SysAudienceListData*>(root->GetChildEntry(0))->mTicked);
        } else {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(TargetNames().size(), 11u);
            EXPECT_EQ(TargetNames()[9], u"Copy of Modem");
            EXPECT_EQ(TargetNames()[10], u"Copy of DSL");
        }
    }
}

// The key code 1 flips the selected row's tick twice; after a column
// change of kind 4 the boxes stand at y 4, 23, 42.
TEST_F(AudienceDialogsTest, SystemKeysAndCheckboxes)
{
    StartTargets({u"Own"});
    auto node = QVTUI::CreateSystemAudienceDialog(mModel, mWindow->window.get());
    auto& sys = dynamic_cast<QVTUI::QVTSystemAudienceDialogImpl&>(*node);
    auto& list = *sys.GetList();
    EXPECT_FLOAT_EQ(list.GetView()->GetColumnWidth(0), 0.6f * 568);
    auto* root = list.GetView()->GetRootEntry();
    auto* first = dynamic_cast<SysAudienceListData*>(root->GetChildEntry(1));
    list.GetTreeControl()->SelectEntry(first, false);
    auto& controller = QVTUI::SysAudienceController::GetInstance();
    const qelui::ui::KeyboardEvent space{qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Space, 0, 0};
    EXPECT_TRUE(controller.OnKeyEvent(space));
    EXPECT_TRUE(first->mTicked);
    EXPECT_TRUE(first->mCheckbox->IsChecked());
    EXPECT_TRUE(controller.OnKeyEvent(space));
    EXPECT_FALSE(first->mTicked);
    EXPECT_FALSE(first->mCheckbox->IsChecked());
    EXPECT_FALSE(controller.OnKeyEvent({qelui::ui::kKeyDown, qelui::ui::KeyboardCode::Return, 0, 0}));
    for (size_t i = 0; i < 3; ++i)
        dynamic_cast<SysAudienceListData*>(root->GetChildEntry(i))->mCheckbox->UI_SetLocalRectF({0, 0, 1, 1});
    list.GetView()->UpdateLayout();
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(dynamic_cast<SysAudienceListData*>(root->GetChildEntry(i))->mCheckbox->UI_GetLocalRectF(),
                  (qelui::ui::Rect{2, 4 + 19.0f * float(i), 17, 17}))
            << i;
}

// An error while the system dialog is made is shown by Add and the list
// stays as it was.
TEST_F(AudienceDialogsTest, AddKeepsItsErrors)
{
    StartTargets({u"Own", u"Other"});
    auto& dialog = Open();
    ZephDriver::ClickListRow(*dialog.GetList(), 1);
    QVTUI::testing::FailNextSystemAudienceDialog();
    ForgetLog();
    UIDriver::Click(dialog, "Add");
    EXPECT_EQ(TakeBoxes(), (std::vector<std::pair<UTF16String, UTF16String>>{{u"Tollan Reelmill", u"Unknown Error"}}));
    EXPECT_EQ(Rows(*dialog.GetList()), (std::vector<UTF16String>{u"Own", u"Other"}));
    EXPECT_EQ(SelectedRow(*dialog.GetList()), 1);
}

} // namespace
} // namespace tdtest
