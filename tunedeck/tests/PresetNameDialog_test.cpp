// The preset-name dialog, driven by modal scripts: its layout, the
// validation of each close and the save options handed to the model.
#include <cstdlib>

#include "support/ModelDoubles.h"
#include "tunedeck/QVTDialog.h"
#include "tunedeck/QVTPresetNameDialog.h"
#include "tunedeck/TuneDeck.h"

namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using qelui::ui::OS_Dialog;
using qelui::ui::Rect;

constexpr char16_t kInvalidCaption[] = u"Invalid preset name";
constexpr char16_t kRequired[] = u"You must type a name for the preset.";
constexpr char16_t kTooLong[] = u"The preset name should not be more than 100 characters long.";
constexpr char16_t kForbidden[] = u"A preset name cannot contain any of the following characters: \\ / : * ? ^Q < > |";

class PresetNameDialogTest : public tdtest::ModelTest {
protected:
    void SetUp() override
    {
        ModelTest::SetUp();
        QVTUI::AcquireModuleResources();
        mWindow = std::make_unique<tdtest::Window>();
    }
    void TearDown() override
    {
        QVT::QVTDialog::DropWindowRegistration(this);
        mWindow.reset();
        QVTUI::ReleaseModuleResources();
        ModelTest::TearDown();
    }
    boost::shared_ptr<QVT::Transcoder> Register()
    {
        auto model = Make();
        QVT::QVTDialog::RegisterWindow(this, model, mWindow->window.get());
        return model;
    }
    static std::vector<LogEntry> MessageBoxes()
    {
        std::vector<LogEntry> out;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::MessageBox)
                out.push_back(e);
        return out;
    }
    std::unique_ptr<tdtest::Window> mWindow;
};

// The layout passes the toolkit's schema and builds the six controls at
// their bounds in a 369 x 151 root; its name is found in any letter case.
TEST_F(PresetNameDialogTest, LayoutResource)
{
    const std::string command = std::string(QVT_XMLLINT) + " --noout --relaxng '" + QVT_LAYOUT_SCHEMA + "' '" +
                                QVT_SAVE_PRESET_LAYOUT + "' 2>/dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);

    for (const char* name : {"SavePresetDialog", "SAVEPRESETDIALOG", "savepresetdialog"}) {
        qelui::ui::NodeRef<QVTUI::CartwellPresetNameDialog> dialog(new QVTUI::CartwellPresetNameDialog(
            {}, QVTUI::GetModuleResourceManager(), name, u"", mWindow->window.get()));
        EXPECT_EQ(dialog->UI_GetLocalRectF().width, 369.0f);
        EXPECT_EQ(dialog->UI_GetLocalRectF().height, 151.0f);
        struct Row {
            const char* id;
            const char* className;
            Rect frame;
        };
        for (Row row : {Row{"PresetPrompt", "UI_StaticText", {15, 9, 339, 19}},
                        Row{"PresetEdit", "UI_TextEdit", {15, 34, 339, 19}},
                        Row{"ChkSaveFilters", "UI_Checkbox", {15, 65, 339, 18}},
                        Row{"ChkSaveOthers", "UI_Checkbox", {15, 89, 339, 18}},
                        Row{"ButtonOK", "UI_TextButton", {164, 118, 90, 22}},
                        Row{"ButtonCancel", "UI_TextButton", {264, 118, 90, 22}}}) {
            const auto& named = dialog->GetNamedNodes();
            ASSERT_EQ(named.count(row.id), 1u) << row.id;
            const auto& node = named.at(row.id);
            EXPECT_STREQ(node->UI_GetClassName(), row.className);
            EXPECT_EQ(node->UI_GetLocalRectF(), row.frame) << row.id;
        }
        auto* box = dynamic_cast<qelui::controls::UI_Checkbox*>(dialog->GetNamedNodes().at("ChkSaveFilters").get());
        EXPECT_EQ(box->GetValue(), 0);
        EXPECT_EQ(box->GetMarkSize(), 12.0f);
        EXPECT_EQ(dialog->GetOkButton(), dialog->GetNamedNodes().at("ButtonOK").get());
    }
}

// Every close but Cancel is validated; the first failing rule is shown
// once and the dialog stays open with the text selected; only OK returns
// 0, with the name as typed.
TEST_F(PresetNameDialogTest, ClosesValidated)
{
    const std::u16string hundred(100, u'x');
    struct Row {
        std::u16string typed;
        int32_t close; // 1 OK, 0 Cancel, another response
        uint32_t result;
        const char16_t* refusal;
    };
    std::vector<Row> rows = {
        {u"   ", 1, 1, kRequired},        {u"", 1, 1, kRequired},
        {u"\t", 1, 0, nullptr},           {hundred, 1, 0, nullptr},
        {hundred + u":", 1, 1, kTooLong}, {u" a ", 1, 0, nullptr},
        {u"^Q", 1, 0, nullptr},           {u"say \"hi\"", 1, 1, kForbidden},
        {u"   ", 0, 1, nullptr},          {u"Valid", 5, 1, nullptr},
    };
    for (char16_t c : std::u16string_view(u"\\/:*?\"<>|"))
        rows.push_back({std::u16string(u"a") + c + u"b", 1, 1, kForbidden});

    for (const Row& row : rows) {
        SCOPED_TRACE(tdtest::Narrow(row.typed) + " closed with " + std::to_string(row.close));
        UIDriver::Reset();
        bool openAfterRefusal = false, selectedAfterRefusal = false;
        UIDriver::QueueModalScript([&](OS_Dialog& dlg) {
            EXPECT_EQ(dlg.UI_GetTitle(), u"Choose Name");
            auto& edit = UIDriver::FindAs<qelui::controls::UI_TextEdit>(dlg, "PresetEdit");
            EXPECT_EQ(edit.GetValue(), u"Start");
            EXPECT_TRUE(edit.IsAllSelected());
            EXPECT_TRUE(edit.UI_HasKeyboardFocus());
            UIDriver::TypeAndCommit(dlg, "PresetEdit", row.typed);
            if (row.close == 1)
                UIDriver::Click(dlg, "ButtonOK");
            else if (row.close == 0)
                UIDriver::Click(dlg, "ButtonCancel");
            else
                UIDriver::CloseDialog(dlg, row.close);
            if (row.refusal) {
                openAfterRefusal = dlg.IsOpen();
                selectedAfterRefusal = edit.IsAllSelected() && edit.UI_HasKeyboardFocus();
                UIDriver::Click(dlg, "ButtonCancel");
            }
        });
        std::u16string name = u"Start";
        const bool filters = true, others = true;
        const uint32_t result = QVT::DisplayPresetNameDialog(mWindow->window.get(), name, &filters, &others);
        EXPECT_EQ(result, row.result);
        EXPECT_EQ(name, result == 0 ? row.typed : u"Start");
        const auto boxes = MessageBoxes();
        if (row.refusal) {
            EXPECT_TRUE(openAfterRefusal);
            EXPECT_TRUE(selectedAfterRefusal);
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0].title, kInvalidCaption);
            EXPECT_EQ(boxes[0].texts, std::vector<std::u16string>{row.refusal});
            EXPECT_EQ(boxes[0].icon, 1);
            EXPECT_EQ(boxes[0].buttons, 0x1u);
        } else {
            EXPECT_TRUE(boxes.empty());
        }
        EXPECT_EQ(UIDriver::UnscriptedCount(), 0u);
    }
}

// Bits 36 and 37 decide the two boxes; a hidden box hands its first state
// unchanged to the model, a shown one its tick.
TEST_F(PresetNameDialogTest, SaveOptionsReachTheModel)
{
    auto model = Register();
    struct Row {
        bool visible;
        bool firstFilters, firstOthers;
        bool tickFilters, tickOthers;
        bool savedFilters, savedOthers;
    };
    for (Row row :
         {Row{false, false, true, true, false, false, true}, Row{false, true, false, false, true, true, false},
          Row{true, false, false, true, true, true, true}, Row{true, true, true, false, true, false, true}}) {
        model->SetDialogElementsVisible((1ull << 36) | (1ull << 37), row.visible);
        model->SetPresetSaveOptions(!row.savedFilters, !row.savedOthers);
        UIDriver::QueueModalScript([&](OS_Dialog& dlg) {
            auto& filters = UIDriver::FindAs<qelui::controls::UI_Checkbox>(dlg, "ChkSaveFilters");
            auto& others = UIDriver::FindAs<qelui::controls::UI_Checkbox>(dlg, "ChkSaveOthers");
            EXPECT_EQ(filters.UI_IsShown(), row.visible);
            EXPECT_EQ(others.UI_IsShown(), row.visible);
            if (row.visible) {
                EXPECT_EQ(filters.GetText(), u"Save Filter Settings");
                EXPECT_EQ(others.GetText(), u"Save FTP Settings");
                EXPECT_EQ(filters.IsChecked(), row.firstFilters);
                EXPECT_EQ(others.IsChecked(), row.firstOthers);
                UIDriver::SetCheck(dlg, "ChkSaveFilters", row.tickFilters);
                UIDriver::SetCheck(dlg, "ChkSaveOthers", row.tickOthers);
            }
            EXPECT_EQ(UIDriver::FindAs<qelui::controls::UI_StaticText>(dlg, "PresetPrompt").GetValue(),
                      u"Please name this preset:");
            UIDriver::Click(dlg, "ButtonOK");
        });
        std::u16string name = u"Mine";
        ASSERT_EQ(QVT::DisplayPresetNameDialog(mWindow->window.get(), name, &row.firstFilters, &row.firstOthers), 0u);
        EXPECT_EQ(model->GetSaveFilters(), row.savedFilters);
        EXPECT_EQ(model->GetSaveOther(), row.savedOthers);
    }
}

// The dialog object offers no interface and counts from 0.
TEST_F(PresetNameDialogTest, DialogObject)
{
    auto* dialog = new QVT::QVTPresetNameDialogImpl(mWindow->window.get(), true, false);
    EXPECT_EQ(dialog->AddRef(), 1u);
    void* out = nullptr;
    EXPECT_EQ(dialog->QueryInterface(QVT::IVUnknown::kIID, &out), QVT::kResultNotSupported);
    EXPECT_TRUE(dialog->GetSaveFilters());
    EXPECT_TRUE(dialog->GetSaveOthers());
    UIDriver::QueueModalScript([](OS_Dialog& dlg) {
        UIDriver::TypeAndCommit(dlg, "PresetEdit", u"Named");
        UIDriver::Click(dlg, "ButtonOK");
    });
    EXPECT_EQ(dialog->DoModal(u"Title", u"ignored prompt", nullptr, 3, false, true), 0u);
    std::u16string name;
    EXPECT_EQ(dialog->GetPresetName(name), u"Named");
    EXPECT_FALSE(dialog->GetSaveFilters());
    EXPECT_TRUE(dialog->GetSaveOthers());
    EXPECT_EQ(dialog->Release(), 0u);
}

// A name typed and one Return: the dialog closes with OK and the name, as
// a person expects of a name field; the typing is not left waiting for a
// second Return.
TEST_F(PresetNameDialogTest, TheFirstReturnAfterTypingIsTheOk)
{
    int returns = 0;
    UIDriver::QueueModalScript([&](OS_Dialog& dlg) {
        for (const char16_t c : std::u16string_view(u"Mine"))
            UIDriver::PressKey(dlg, qelui::ui::KeyboardCode::Character, c);
        UIDriver::PressKey(dlg, qelui::ui::KeyboardCode::Return);
        ++returns;
        if (dlg.IsOpen())
            UIDriver::Click(dlg, "ButtonCancel");
    });
    std::u16string name = u"Start";
    const bool filters = true, others = true;
    EXPECT_EQ(QVT::DisplayPresetNameDialog(mWindow->window.get(), name, &filters, &others), 0u);
    EXPECT_EQ(name, u"Mine");
    EXPECT_EQ(returns, 1);
}

} // namespace
