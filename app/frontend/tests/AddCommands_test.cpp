// Add and Duplicate over the real queue: format and preset choice, import
// failures, linked project files, copies and their undo; and the seam from
// an added WAV source to a WAV file written by the WAV exporter.
#include "FrontendTestSupport.h"

#include <filesystem>
#include <fstream>

#include "CommandDeed.h"
#include "ExporterPlugin.h"
#include "FrontendConstants.h"
#include "QVTHotlinkRunClient/QVTHotlinkRunManager.h"
#include "batch/HostConfig.h"
#include "hotlinkui/SourcePickers.h"
#include "plugloader/Plugin.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/MediaHelpers.h"
#include "writerhost/testing/BlankExporterModule.h"
#include "zeph/app/App.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
namespace fs = std::filesystem;
using namespace QVTBatch;

class Module : public Zq::testing::BlankExporterModule {
public:
    Module(uint32_t classID, uint32_t fileType, bool hidden) : BlankExporterModule(classID, fileType), mHidden(hidden)
    {
    }
    bool HideInUI() override { return mHidden; }

private:
    bool mHidden;
};
Zq::IExporterModuleRef M(uint32_t classID, uint32_t fileType, bool hidden = false)
{
    return Zq::IExporterModuleRef(new Module(classID, fileType, hidden));
}

// The preferred visible module; else the last 'QVT '/'FLVN' one; else the
// first visible one; none without a visible module.
TEST(AddFormat, ChoiceTable)
{
    const uint32_t kQVT = 0x51565420, kFLV = 0x464C564E;
    auto preferred = M(1, 2), preferredHidden = M(1, 2, true), fallback = M(kQVT, kFLV), fallback2 = M(kQVT, kFLV);
    auto first = M(7, 8), hidden = M(9, 9, true);
    struct Row {
        const char* name;
        Zq::ExporterModuleList modules;
        Zq::IExporterModuleRef expected;
    };
    const Row rows[] = {
        {"preferred installed and visible", {hidden, first, fallback, preferred}, preferred},
        {"preferred hidden, fallback visible", {first, preferredHidden, fallback, fallback2}, fallback2},
        {"neither: the first visible", {hidden, first, preferredHidden}, first},
        {"nothing visible", {hidden, preferredHidden}, {}},
    };
    for (const Row& row : rows)
        EXPECT_EQ(FE::ChooseAddFormat(row.modules, 1, 2).Get_NoThrow(), row.expected.Get_NoThrow()) << row.name;
}

class AddCommandsTest : public FrontendTest {
protected:
    // Executes once and posts, as the main window does; the queue's
    // messages are handled before the next action, as the UI loop would.
    void ExecuteAndPost(FE::Command* command)
    {
        command->Execute();
        mUndoer->PostDeed(std::make_unique<FE::CommandDeed>(true, true, u" ", FE::CommandRef(command)));
        Deliver();
    }
    std::string Wav(const std::string& name)
    {
        std::string path = mDir.File(name);
        WriteToneWav(path, 0.5);
        return path;
    }
    void PreferWave()
    {
        auto& prefs = QVT::foundation::CPreferences::GetInstance();
        prefs.SetULongValue("LastFormatClassID", mWave->GetClassID());
        prefs.SetULongValue("LastFormatFileType", mWave->GetFileType());
    }
    zeph::undo::MultiUndoerRef mUndoer{new zeph::undo::MultiUndoer(20)};
};

// A path that is not there: the box says so and names the file; nothing
// is added.
TEST_F(AddCommandsTest, ImportErrorsNameTheFile)
{
    PreferWave();
    const std::string missing = mDir.File("gone.wav");
    ExecuteAndPost(new FE::Add({U16(missing)}));
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_EQ(boxes[0].texts.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"File Import Error");
    EXPECT_NE(boxes[0].texts[0].find(u"does not exist"), std::u16string::npos);
    EXPECT_NE(boxes[0].texts[0].find(U16(missing)), std::u16string::npos);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
}

// Three files of which the second cannot be imported: one stop box with the
// importer's text, two groups, and undo removes exactly those two.
TEST_F(AddCommandsTest, AddWithAnImportFailure)
{
    PreferWave();
    const ItemIDVector kept = AddGroup(1);
    const std::string bad = mDir.File("bad.xyz");
    std::ofstream(bad) << "not media";
    auto* add = new FE::Add({U16(Wav("one.wav")), U16(bad), U16(Wav("three.wav"))});
    ExecuteAndPost(add);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"File Import Error");
    EXPECT_EQ(boxes[0].icon, 1);
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 3u);
    EXPECT_EQ(add->GetStored().size(), 2u);
    for (uint64_t g = 1; g < 3; ++g) {
        auto group = mQueue->GetBatchItemGr(g);
        ASSERT_EQ(group->GetBatchItemCount(), 1u);
        EXPECT_EQ(group->GetBatchItem(0u)->GetExporterModule()->GetFileType(), Code("WAVE"));
    }
    const auto added = GroupIDs();
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(GroupIDs(), std::vector<zereviz::utility::Guid>{kept[0].groupID});
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(GroupIDs(), added);
}

// "Preset Preference" matching a user and a system preset of one ID: the
// system one, found later, wins. Without a preference the output gets the
// format's default preset.
TEST_F(AddCommandsTest, PresetPreference)
{
    PreferWave();
    auto preset = MakePreset(u"User", Code("????"), Code("WAVE"));
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, MakeUserPresetFolder() + u"/u.epr"), 0);
    const std::u16string systemFolder = GetHostConfig()->GetSystemPresetFolder(mWave);
    fs::create_directories(fs::path(zereviz::utility::UTF16to8(systemFolder)));
    preset->SetPresetName(u"System");
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(preset, systemFolder + u"/s.epr"), 0);
    QVT::foundation::CPreferences::GetInstance().SetStringValue("Preset Preference", preset->GetPresetID().AsString());
    zereviz::utility::RefPtr<FE::Add> add(new FE::Add({U16(Wav("p.wav"))}));
    add->Execute();
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    auto item = mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u);
    EXPECT_EQ(item->GetPreset()->GetPresetID(), preset->GetPresetID());
    EXPECT_EQ(item->GetPreset()->GetPresetName(), u"System");
    fs::remove_all(fs::path(zereviz::utility::UTF16to8(systemFolder)));
    fs::remove(fs::path(zereviz::utility::UTF16to8(MakeUserPresetFolder() + u"/u.epr")));
}

// Without a preference the output gets its format's default preset, named
// "Custom".
TEST_F(AddCommandsTest, EmptyPreferenceGivesTheDefaultPreset)
{
    PreferWave();
    zereviz::utility::RefPtr<FE::Add> plain(new FE::Add({U16(Wav("q.wav"))}));
    plain->Execute();
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    auto item = mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u);
    ASSERT_TRUE(item->GetPreset());
    EXPECT_EQ(item->GetPreset()->GetPresetName(), u"Custom");
}

// Project files go to the linked-project import with their application
// type; the groups it makes are stored for undo.
TEST_F(AddCommandsTest, LinkedProjectFile)
{
    zeph::app::AppBase app;
    QVTHLClient::testing::Reset();
    hotlinkui::testing::Reset();
    QVTHLClient::testing::InstallServer(5);
    hotlinkui::testing::SetPickedSources({{zereviz::utility::Guid::CreateUnique(), u"A", U16(Wav("a.wav"))},
                                          {zereviz::utility::Guid::CreateUnique(), u"B", U16(Wav("b.wav"))}});
    const std::string project = mDir.File("edit.cwlproj");
    std::ofstream(project) << "project";
    auto* add = new FE::Add({U16(project)});
    ExecuteAndPost(add);
    const auto pick = hotlinkui::testing::GetLastPick();
    EXPECT_EQ(pick.applicationType, 5);
    EXPECT_EQ(pick.projectFile, U16(project));
    EXPECT_EQ(pick.settings, app.GetAppSettings()->FindSubList(QVT::Frontend::kHotlinkRunSourceUISettings));
    EXPECT_EQ(add->GetStored().size(), 2u);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetClientApp(), 1u);
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
    EXPECT_TRUE(FE::IsStagehandProjectFile(zereviz::filesupport::File(u"/p/comp.kfp")));
    EXPECT_FALSE(FE::IsCutwellProjectFile(zereviz::filesupport::File(u"/p/edit.CWLPROJ")));
    QVTHLClient::testing::Reset();
    hotlinkui::testing::Reset();
}

// With no visible exporter at all a media file is left out with a trace
// line, and no group stays behind.
TEST_F(AddCommandsTest, NoVisibleExporter)
{
    mWave = nullptr;
    mMp3 = nullptr;
    Zq::ClearExporterModuleList();
    std::string trace;
    zereviz::debug::SetTraceSink([&trace](std::string_view line) { trace += line; });
    zereviz::utility::RefPtr<FE::Add> add(new FE::Add({U16(Wav("alone.wav"))}));
    EXPECT_EQ(add->Execute(), 0);
    zereviz::debug::SetTraceSink({});
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
    EXPECT_TRUE(add->GetStored().empty());
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_NE(trace.find("<QueueShell> <1> Add -- no visible exporter for " + mDir.File("alone.wav")),
              std::string::npos)
        << trace;
}

// The second output of a group gives a copy of the first; copies go to the
// end, one new group per pair, each path new on disk and among the names
// given out; undo removes the copies, redo brings them back.
TEST_F(AddCommandsTest, Duplicate)
{
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", true);
    const ItemIDVector a = AddGroup(2);
    const ItemIDVector b = AddGroup(1);
    Item(a[0])->SetEditable(false);
    std::ofstream(zereviz::utility::UTF16to8(Item(a[0])->GetOutputFileName())) << "on disk";
    auto* duplicate = new FE::Duplicate({a[1], b[0]});
    duplicate->Execute();
    mUndoer->PostDeed(std::make_unique<FE::CommandDeed>(true, true, u" ", FE::CommandRef(duplicate)));
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 4u);
    auto copyA = mQueue->GetBatchItemGr(uint64_t(2));
    auto copyB = mQueue->GetBatchItemGr(uint64_t(3));
    ASSERT_EQ(copyA->GetBatchItemCount(), 1u);
    auto copied = copyA->GetBatchItem(0u);
    EXPECT_FALSE(copied->GetEditable()); // the first output's, not the second's
    std::set<std::u16string> paths{Item(a[0])->GetOutputFileName(), Item(a[1])->GetOutputFileName(),
                                   Item(b[0])->GetOutputFileName()};
    for (const auto& group : {copyA, copyB}) {
        const std::u16string path = group->GetBatchItem(0u)->GetOutputFileName();
        EXPECT_TRUE(paths.insert(path).second) << zereviz::utility::UTF16to8(path);
        EXPECT_FALSE(fs::exists(zereviz::utility::UTF16to8(path)));
    }
    // The undo test reads the stored copy, not the queue's output.
    copied->SetStatus(kStatusEncoding);
    EXPECT_TRUE(duplicate->IsCurrentlyUndoable());
    copied->SetStatus(kStatusWaiting);
    const auto ids = GroupIDs();
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(GroupIDs(), (std::vector<zereviz::utility::Guid>{a[0].groupID, b[0].groupID}));
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(GroupIDs(), ids);
}

// A creator that cannot copy itself.
class NoCopyCreator : public RecordingCreator {
public:
    explicit NoCopyCreator(IMediaCreatorRef media) : mMedia(std::move(media)) {}
    QDR::Result GetMedia(bool flag, BE::Deprecated::IMediaInfoRef& info, Kvx::BinaryData& data,
                         BE::ISequenceRef& sequence) override
    {
        return mMedia->GetMedia(flag, info, data, sequence);
    }
    QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>&) override { return kBatchNoMedia; }

private:
    IMediaCreatorRef mMedia;
};

// Nothing copyable: one stop box, 0xA00F0001, and the deed still posts.
TEST_F(AddCommandsTest, NothingToDuplicate)
{
    IBatchItemGroupRef media, group;
    ASSERT_GE(mSlots->Factory()->CreateBatchItemGroup(U16(mWav), media), 0);
    ASSERT_GE(mSlots->Factory()->CreateBatchItemGroupForCreator(
                  IMediaCreatorRef(new NoCopyCreator(media->GetMediaCreator())), group),
              0);
    ASSERT_GE(mQueue->Add(group), 0);
    auto item = mSlots->Factory()->CreateBatchItem(group, mWave, U16(mDir.File("x.wav")),
                                                   MakePreset(u"P", Code("????"), Code("WAVE")), {}, 0, {}, {});
    ASSERT_GE(group->Add(item), 0);
    auto* duplicate = new FE::Duplicate({{group->GetBatchItemGrId(), item->GetBatchItemId()}});
    EXPECT_EQ(duplicate->Execute(), FE::kResultNothingDuplicated);
    EXPECT_EQ(MessageBoxes().size(), 1u);
    mUndoer->PostDeed(std::make_unique<FE::CommandDeed>(true, true, u" ", FE::CommandRef(duplicate)));
    EXPECT_EQ(mUndoer->size(), 1u);
    EXPECT_TRUE(mUndoer->Undo());
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 1u);
}

// The seam: a WAV added through the command becomes a WAV file written by
// the WAV exporter plug-in when the queue runs.
TEST_F(AddCommandsTest, AddedSourceEncodesThroughTheWavExporter)
{
    mWave = nullptr;
    mMp3 = nullptr;
    Zq::ClearExporterModuleList();
    mExporters = Zq::CreateExporterModuleFactory();
    ASSERT_EQ(LoadExporterPlugin(*mExporters, QVT_WAVOUT_PATH), 1);

    const std::string source = Wav("seam.wav");
    zereviz::utility::RefPtr<FE::Add> add(new FE::Add({U16(source)}));
    add->Execute();
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 1u);
    auto item = mQueue->GetBatchItemGr(uint64_t(0))->GetBatchItem(0u);
    const std::string output = mDir.File("seam-out.wav");
    item->SetOutputFileName(U16(output), true);
    ASSERT_TRUE(RunQueueToTheEnd(mSlots->Encoder(), mQueue));
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    ASSERT_TRUE(fs::exists(output));
    std::ifstream in(output, std::ios::binary);
    char riff[4] = {};
    in.read(riff, 4);
    EXPECT_EQ(std::string(riff, 4), "RIFF");
    EXPECT_GT(fs::file_size(output), 44u);
}

} // namespace
} // namespace qstest
