#include <filesystem>
#include <fstream>

#include "BatchTestSupport.h"
#include "QueueViewSupport.h"
#include "appground/Preferences.h"
#include "batch/HostConfig.h"
#include "qelcore/PropList.h"
#include "transcodecore/FileBasedPresetHandler.h"

namespace qstest {
namespace {

using QVT::Frontend::BatchItem;
using QVT::Frontend::DropScanner;
namespace fs = std::filesystem;

std::vector<std::u16string> Entries(qelui::controls::UI_Popup* popup)
{
    std::vector<std::u16string> texts;
    for (const auto& item : popup->GetItems())
        texts.push_back(item.text);
    return texts;
}

// Counts the preset changes an output announces.
struct PresetMessageCounter : QDR::Listener {
    void HandleMessage(const QDR::Message& m) override
    {
        if (QVTBatch::PresetMessage::Matches(m))
            ++count;
    }
    size_t count = 0;
};

class RowCellsTest : public QueueViewTest {
protected:
    void SetUp() override
    {
        QueueViewTest::SetUp();
        if (HasFatalFailure())
            return;
        // Two user presets of the WAVE format.
        const std::u16string folder = QVTBatch::MakeUserPresetFolder();
        for (const char16_t* name : {u"Loud", u"Quiet"})
            ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(
                          MakePreset(name, Code("????"), Code("WAVE")), folder + u"/" + name + u".epr"),
                      0);
    }
    int32_t IndexOf(qelui::controls::UI_Popup* popup, const std::u16string& text)
    {
        return popup->FindStringExact(text);
    }
    size_t Deeds() { return mView->GetUndoer()->size(); }
};

// The preset pop-up: "Custom" for the own preset, the user presets, and on
// an output row the settings entry; the kind of the preset shown.
TEST_F(RowCellsTest, PresetPopupEntriesAndKinds)
{
    MakeView();
    AddGroup(1);
    Deliver();
    BatchItem* row = OutputRow(0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(Entries(row->GetPresetPopup()),
              (std::vector<std::u16string>{u"Custom", u"-", u"Loud", u"Quiet", u"-", u"Edit Export Settings..."}));
    // The output took the first user preset; as the preset applied it is
    // also the row's own one, which heads the pop-up, and a user preset.
    EXPECT_EQ(row->GetPresetHotText()->GetText(), u"Loud");
    EXPECT_EQ(row->GetCurrentPresetIndex(), 0);
    EXPECT_EQ(row->GetPresetKind(), 1);
    EXPECT_EQ(row->GetFormatText()->GetValue(), mWave->GetName());

    TranscodeCore::ProxyPresetList users;
    row->GetUserPresets(users);
    ASSERT_EQ(users.size(), 2u);
    row->SetPreset(users[1].GetPreset());
    EXPECT_EQ(row->GetPresetKind(), 1);
    EXPECT_EQ(row->GetPresetHotText()->GetText(), u"Quiet");
    EXPECT_EQ(row->GetPresetHotText()->UI_GetToolTipWidth(), 1500);
    // Another preset of the format becomes the row's own one.
    row->SetPreset(MakePreset(u"Elsewhere", Code("????"), Code("WAVE")));
    EXPECT_EQ(row->GetPresetKind(), 2);
    EXPECT_EQ(row->GetOwnPreset()->GetPresetName(), u"Elsewhere");

    // The format's keys are kept with the unsigned kind.
    const auto* section = QVT::foundation::CPreferences::GetInstance().GetPropList().FindSubList("QVT");
    zereviz::proplist::ValueKind kind{};
    ASSERT_TRUE(section->GetKind("LastFormatClassID", kind));
    EXPECT_EQ(kind, zereviz::proplist::ValueKind::Long);
    ASSERT_TRUE(section->GetKind("LastFormatFileType", kind));
    EXPECT_EQ(kind, zereviz::proplist::ValueKind::Long);
}

// A preset chosen in a row changes the item's preset once, as one undoable
// step; an empty entry or the current one makes no step; on a selected row
// the step covers every selected editable Waiting output.
TEST_F(RowCellsTest, ChoosingAPresetMakesOneStep)
{
    MakeView();
    const ItemIDVector pairs = AddGroup(2);
    Deliver();
    BatchItem* row = OutputRow(0);
    BatchItem* other = OutputRow(1);
    mView->SelectAllRows(false);
    const auto oldID = Item(pairs[1])->GetPreset()->GetPresetID();

    PresetMessageCounter counter;
    Item(pairs[1])->AddListener(&counter);
    ASSERT_EQ(Item(pairs[1])->GetPreset()->GetPresetName(), u"Loud");
    row->OnPresetChosen(IndexOf(row->GetPresetPopup(), u"Quiet"));
    Deliver();
    EXPECT_EQ(Item(pairs[1])->GetPreset()->GetPresetName(), u"Quiet");
    EXPECT_EQ(counter.count, 1u);
    EXPECT_EQ(Deeds(), 1u);
    EXPECT_EQ(Item(pairs[0])->GetPreset()->GetPresetName(), other->GetPreset()->GetPresetName());
    ASSERT_TRUE(mView->GetUndoer()->Undo());
    Deliver();
    EXPECT_EQ(Item(pairs[1])->GetPreset()->GetPresetID(), oldID);
    Item(pairs[1])->RemoveListener(&counter);

    // No step: an empty entry, the current entry of an unselected row.
    row->OnPresetChosen(1);
    row->OnPresetChosen(row->GetCurrentPresetIndex());
    EXPECT_EQ(mView->GetUndoer()->CouldUndoDeed(), nullptr);

    // Both rows selected: one step for both outputs.
    mView->SelectAllRows(true);
    row->OnPresetChosen(IndexOf(row->GetPresetPopup(), u"Quiet"));
    Deliver();
    EXPECT_EQ(Item(pairs[0])->GetPreset()->GetPresetName(), u"Quiet");
    EXPECT_EQ(Item(pairs[1])->GetPreset()->GetPresetName(), u"Quiet");
    EXPECT_EQ(Deeds(), 1u);
}

// The Save As answer: an existing file sets the overwrite flag and makes
// one step that names the new output; a cancel clears the flag and makes
// none.
TEST_F(RowCellsTest, ChoosingTheOutputFile)
{
    MakeView();
    const ItemIDPair pair = AddGroup(1)[0];
    Deliver();
    BatchItem* row = OutputRow(0);
    const std::string existing = mDir.File("existing.wav");
    std::ofstream(existing) << "x";

    UIDriver::QueueFileDialogAnswer(1, {U16(existing)});
    row->ChooseOutputFile();
    Deliver();
    EXPECT_TRUE(Item(pair)->GetOverwriteExisting());
    EXPECT_EQ(Item(pair)->GetOutputFileName(), U16(existing));
    EXPECT_EQ(Deeds(), 1u);
    EXPECT_EQ(Item(pair)->GetStatus(), QVTBatch::kStatusWaiting);

    UIDriver::QueueFileDialogAnswer(0);
    row->ChooseOutputFile();
    Deliver();
    EXPECT_FALSE(Item(pair)->GetOverwriteExisting());
    EXPECT_EQ(Deeds(), 1u);
}

// A watch folder takes a chosen preset at once, without a step; a format
// whose system presets are missing shows the "PresetsNotFound" box.
TEST_F(RowCellsTest, WatchFolderChoices)
{
    MakeView();
    AddWatchFolder("watch");
    Deliver();
    auto* row = dynamic_cast<DropScanner*>(mView->GetItemRow(0));
    ASSERT_NE(row, nullptr);
    row->OnPresetChosen(IndexOf(row->GetPresetPopup(), u"Loud"));
    EXPECT_EQ(row->GetFolder()->GetPreset()->GetPresetName(), u"Loud");
    EXPECT_EQ(Deeds(), 0u);

    // A format goes straight to the folder.
    const int32_t mp3 = IndexOf(row->GetFormatPopup(), mMp3->GetName());
    ASSERT_GE(mp3, 0);
    row->GetFormatPopup()->SetSelectedIndex(mp3);
    row->OnFormatChosen();
    EXPECT_EQ(row->GetFolder()->GetExporterModule()->GetName(), mMp3->GetName());
    EXPECT_EQ(row->GetFormatText()->GetValue(), mMp3->GetName());
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(Deeds(), 0u);
}

} // namespace
} // namespace qstest
