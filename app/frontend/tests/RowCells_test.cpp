#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

#include "BatchTestSupport.h"
#include "ForwardingBatchModel.h"
#include "QueueViewSupport.h"
#include "QDR/ObjectImpl.h"
#include "appground/Preferences.h"
#include "dropscanner/DropScanner.h"
#include "batch/HostConfig.h"
#include "qelcore/PropList.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "writerhost/ExporterModule.h"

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

// An exporter that forwards to a real one under another name and keeps
// itself out of the format list, as a format no longer offered does.
class RetiredExporter : public QDR::ObjectImpl<RetiredExporter, Zq::IExporterModule> {
public:
    explicit RetiredExporter(Zq::IExporterModuleRef inner) : mInner(std::move(inner)) {}
    bool IsAvailable() override { return mInner->IsAvailable(); }
    uint32_t GetClassID() override { return mInner->GetClassID(); }
    uint32_t GetFileType() override { return mInner->GetFileType(); }
    zereviz::UTF16String GetName() override { return u"Retired Format"; }
    bool DoesVideo() override { return mInner->DoesVideo(); }
    bool DoesAudio() override { return mInner->DoesAudio(); }
    bool SingleFrame() override { return mInner->SingleFrame(); }
    bool WantsNoProgressBar() override { return mInner->WantsNoProgressBar(); }
    bool GetReservedFlag() override { return mInner->GetReservedFlag(); }
    bool HideInUI() override { return true; }
    bool DoesNotSupportAudioOnly() override { return mInner->DoesNotSupportAudioOnly(); }
    uint32_t MaxAudiences() override { return mInner->MaxAudiences(); }
    bool HasImporterForFileType() override { return mInner->HasImporterForFileType(); }
    zereviz::UTF16String GetDefaultExtension() override { return mInner->GetDefaultExtension(); }
    Zq::IExporterModuleRef GetSelfReference() override { return mInner->GetSelfReference(); }
    void SetPlugin(QDR::InterfaceRef<QDR::QDRUnknown> plugin) override { mInner->SetPlugin(std::move(plugin)); }
    QDR::InterfaceRef<Kvx::IExporterParamContainer> GetSystemPresetParams(uint32_t id, int32_t fileType) override
    {
        return mInner->GetSystemPresetParams(id, fileType);
    }
    int32_t CallEntry(int32_t selector, void* a, void* b) override { return mInner->CallEntry(selector, a, b); }
    int32_t Startup(uint32_t index, bool restart) override { return mInner->Startup(index, restart); }

private:
    Zq::IExporterModuleRef mInner;
};

// An output whose exporter is given, or whose user presets are listed as
// its format's system presets.
class AlteredItem : public ForwardingBatchItem {
public:
    AlteredItem(QVTBatch::IBatchItemRef inner, Zq::IExporterModuleRef exporter, bool usersAsSystem)
        : ForwardingBatchItem(std::move(inner)), mExporter(std::move(exporter)), mUsersAsSystem(usersAsSystem)
    {
    }
    Zq::IExporterModuleRef GetExporterModule() override
    {
        return mExporter ? mExporter : ForwardingBatchItem::GetExporterModule();
    }
    void GetUserProxyPresets(TranscodeCore::ProxyPresetList& out) override
    {
        if (mUsersAsSystem)
            out.clear();
        else
            ForwardingBatchItem::GetUserProxyPresets(out);
    }
    void GetSystemProxyPresets(TranscodeCore::ProxyPresetList& out) override
    {
        if (mUsersAsSystem)
            ForwardingBatchItem::GetUserProxyPresets(out);
        else
            ForwardingBatchItem::GetSystemProxyPresets(out);
    }

private:
    Zq::IExporterModuleRef mExporter;
    bool mUsersAsSystem = false;
};

// An output that counts the asks for its lists; its user list is empty
// until `withUsers`.
class CountingItem : public ForwardingBatchItem {
public:
    using ForwardingBatchItem::ForwardingBatchItem;
    void GetUserProxyPresets(TranscodeCore::ProxyPresetList& out) override
    {
        ++userAsks;
        out.clear();
        if (withUsers)
            ForwardingBatchItem::GetUserProxyPresets(out);
    }
    void GetSystemProxyPresets(TranscodeCore::ProxyPresetList& out) override
    {
        ++systemAsks;
        ForwardingBatchItem::GetSystemProxyPresets(out);
    }
    int userAsks = 0;
    int systemAsks = 0;
    bool withUsers = false;
};

// A watch folder that forwards to a real one but refuses every format.
class RefusingFolder : public QDR::ObjectImpl<RefusingFolder, QVT::QVTDropScanner::IDropScanner> {
public:
    explicit RefusingFolder(QVT::QVTDropScanner::IDropScannerRef inner) : mInner(std::move(inner)) {}
    void Initialize(const std::u16string& path, Zq::IExporterModuleRef module,
                    TranscodeCore::IPresetRef preset) override
    {
        mInner->Initialize(path, std::move(module), std::move(preset));
    }
    void StopMonitoring() override { mInner->StopMonitoring(); }
    Zq::IExporterModuleRef GetExporterModule() override { return mInner->GetExporterModule(); }
    QDR::Result SetExporterModule(Zq::IExporterModuleRef) override
    {
        ++refused;
        return -1;
    }
    std::u16string GetDropScannerName() override { return mInner->GetDropScannerName(); }
    void SetDropScannerID(const zereviz::utility::Guid& id) override { mInner->SetDropScannerID(id); }
    zereviz::utility::Guid GetDropScannerID() override { return mInner->GetDropScannerID(); }
    const std::u16string& GetPresetName() override { return mInner->GetPresetName(); }
    void SetPresetName(const std::u16string& name) override { mInner->SetPresetName(name); }
    TranscodeCore::IPresetRef GetPreset() override { return mInner->GetPreset(); }
    void SetPreset(TranscodeCore::IPresetRef preset) override { mInner->SetPreset(std::move(preset)); }
    void PostSkyloomProject() override { mInner->PostSkyloomProject(); }
    TranscodeCore::SkyloomProject& GetSkyloomProject() override { return mInner->GetSkyloomProject(); }
    int32_t GetStatus() override { return mInner->GetStatus(); }
    void SetStatus(int32_t status) override { mInner->SetStatus(status); }
    TranscodeCore::PresetList GetSystemPresets() override { return mInner->GetSystemPresets(); }
    TranscodeCore::ProxyPresetList GetUserProxyPresets() override { return mInner->GetUserProxyPresets(); }
    TranscodeCore::ProxyPresetList GetSystemProxyPresets() override { return mInner->GetSystemProxyPresets(); }
    TranscodeCore::PresetList GetUserPresets() override { return mInner->GetUserPresets(); }
    void AddListener(QDR::Listener* listener) override { mInner->AddListener(listener); }
    void RemoveListener(QDR::Listener* listener) override { mInner->RemoveListener(listener); }

    int refused = 0;

private:
    QVT::QVTDropScanner::IDropScannerRef mInner;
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
    // A row of the view over an output of a group outside the queue, seen
    // through the given double.
    qelui::ui::NodeRef<BatchItem>
    DetachedRow(const std::function<QVTBatch::IBatchItemRef(QVTBatch::IBatchItemRef)>& wrap)
    {
        QVTBatch::IBatchItemGroupRef group;
        EXPECT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), group), 0);
        auto item = mSlots->Factory()->CreateBatchItem(group, mWave, U16(mDir.File("detached.wav")), {}, {}, 0, {}, {});
        EXPECT_GE(group->Add(item), 0);
        mDetachedGroup = group;
        return qelui::ui::NodeRef<BatchItem>(new BatchItem(mView.get(), wrap(item)));
    }
    static std::vector<bool> Disabled(BatchItem& row)
    {
        std::vector<bool> out;
        for (qelui::ui::UI_Node* c : std::initializer_list<qelui::ui::UI_Node*>{
                 row.GetFormatPopup(), row.GetPresetHotText(), row.GetProjectHotText(), row.GetProjectPopup(),
                 row.GetPresetPopup(), row.GetOutputHotText()})
            out.push_back(c->IsDisabled());
        return out;
    }
    QVTBatch::IBatchItemGroupRef mDetachedGroup;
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

// An output whose format is not offered any more: its six controls are
// disabled, and "Custom" heads the pop-up; the same output seen as it is
// keeps them enabled.
TEST_F(RowCellsTest, FormatNoLongerOfferedDisablesTheControls)
{
    MakeView();
    auto retired = DetachedRow([this](QVTBatch::IBatchItemRef item) {
        return QVTBatch::IBatchItemRef(
            new AlteredItem(std::move(item), QDR::MakeObject<RetiredExporter>(mWave), false));
    });
    EXPECT_EQ(retired->GetFormatText()->GetValue(), u"Retired Format");
    EXPECT_EQ(retired->GetFormatPopup()->FindStringExact(u"Retired Format"), -1);
    EXPECT_EQ(Disabled(*retired), std::vector<bool>(6, true));
    ASSERT_GT(retired->GetPresetPopup()->Size(), 0u);
    EXPECT_EQ(Entries(retired->GetPresetPopup()).front(), u"Custom");

    auto offered = DetachedRow([](QVTBatch::IBatchItemRef item) {
        return QVTBatch::IBatchItemRef(new AlteredItem(std::move(item), {}, false));
    });
    EXPECT_EQ(Disabled(*offered), std::vector<bool>(6, false));
}

// A format with system presets only: the pop-up lists them after "Custom"
// with the settings entry behind a separator, and a system preset applied
// is of the system kind while "Custom" (entry 0) shows it.
TEST_F(RowCellsTest, PresetPopupWithSystemPresetsOnly)
{
    MakeView();
    auto row = DetachedRow([](QVTBatch::IBatchItemRef item) {
        return QVTBatch::IBatchItemRef(new AlteredItem(std::move(item), {}, true));
    });
    TranscodeCore::ProxyPresetList users, systems;
    row->GetUserPresets(users);
    row->GetSystemPresets(systems);
    EXPECT_TRUE(users.empty());
    ASSERT_EQ(systems.size(), 2u);
    EXPECT_EQ(Entries(row->GetPresetPopup()),
              (std::vector<std::u16string>{u"Custom", u"-", u"Loud", u"Quiet", u"-", u"Edit Export Settings..."}));
    row->SetPreset(systems[1].GetPreset());
    EXPECT_EQ(row->GetPresetKind(), 0);
    EXPECT_EQ(row->GetPresetHotText()->GetText(), u"Quiet");
    EXPECT_EQ(row->GetCurrentPresetIndex(), 0);
}

// A row reads each list of its output once, an empty one too, until the
// lists change (or the format): then once more, and it shows the new ones.
TEST_F(RowCellsTest, PresetListsAreReadOnceUntilTheyChange)
{
    MakeView();
    CountingItem* counting = nullptr;
    auto row = DetachedRow([&](QVTBatch::IBatchItemRef item) {
        counting = new CountingItem(std::move(item));
        return QVTBatch::IBatchItemRef(counting);
    });
    ASSERT_NE(counting, nullptr);
    EXPECT_EQ(counting->userAsks, 1);
    EXPECT_EQ(counting->systemAsks, 1);
    TranscodeCore::ProxyPresetList users, systems;
    row->GetUserPresets(users);
    row->GetSystemPresets(systems);
    row->SetPreset(row->GetPreset());
    EXPECT_TRUE(users.empty());
    EXPECT_EQ(counting->userAsks, 1);
    EXPECT_EQ(counting->systemAsks, 1);

    counting->withUsers = true;
    row->ReloadPresetLists();
    EXPECT_EQ(counting->userAsks, 2);
    EXPECT_EQ(counting->systemAsks, 2);
    row->GetUserPresets(users);
    EXPECT_EQ(users.size(), 2u);
    EXPECT_NE(IndexOf(row->GetPresetPopup(), u"Quiet"), -1);
    EXPECT_EQ(counting->userAsks, 2);

    row->SetFormatName(mWave->GetName());
    row->GetUserPresets(users);
    row->GetSystemPresets(systems);
    EXPECT_EQ(counting->userAsks, 3);
    EXPECT_EQ(counting->systemAsks, 3);
}

// A watch folder that refuses the chosen format shows the "PresetsNotFound"
// box (type 0: one OK button; icon 1) and keeps its format.
TEST_F(RowCellsTest, RefusedFormatShowsPresetsNotFound)
{
    MakeView();
    AddWatchFolder("refusing");
    Deliver();
    auto folder = QDR::MakeObject<RefusingFolder>(mManager->GetDropScanner(0));
    qelui::ui::NodeRef<DropScanner> row(new DropScanner(mView.get(), QVT::QVTDropScanner::IDropScannerRef(folder)));
    const std::u16string before = row->GetFormatText()->GetValue();
    const int32_t mp3 = row->GetFormatPopup()->FindStringExact(mMp3->GetName());
    ASSERT_GE(mp3, 0);
    row->GetFormatPopup()->SetSelectedIndex(mp3);
    row->OnFormatChosen();
    Deliver();
    EXPECT_EQ(folder->refused, 1);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"Tollan Reelmill");
    ASSERT_FALSE(boxes[0].texts.empty());
    EXPECT_EQ(boxes[0].texts[0],
              u"System presets for the chosen format not found. Please re-install the application to fix the problem.");
    EXPECT_EQ(boxes[0].icon, 1);
    EXPECT_EQ(row->GetFormatPopup()->GetSelectedIndex(), row->GetCurrentFormatIndex());
    EXPECT_EQ(row->GetFormatText()->GetValue(), before);
    EXPECT_EQ(Deeds(), 0u);
}

} // namespace
} // namespace qstest
