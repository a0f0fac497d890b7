// The batch item: statuses and their messages, the group's media made and
// dropped, output-name reservation, preset-list messages, a gone group,
// priority, and the presets and output names it keeps consistent.
#include "BatchModelSupport.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "QDR/Exceptions.h"
#include "QDR/PathUtils.h"
#include "batch/HostConfig.h"
#include "transcodecore/FileBasedPresetHandler.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/RecommendedPreset.h"
#include "transcodecore/PresetDb.h"
#include "transcodecore/PresetManager.h"

namespace batchtest {
namespace {

using namespace QVTBatch;
using UniqueName = QVT::foundation::AppUtils::PathUtils::UniqueName;
namespace fs = std::filesystem;

class BatchItemTest : public BatchModelTest {};

// Whether a path is in the set of names in use: an automatic name for it
// then gets a number.
bool InUse(const std::u16string& folder, const std::u16string& title)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("IncrementOutputFilePath", true);
    const std::u16string name = UniqueName::GenerateAutomaticFileName(title, u".wav", {}, folder);
    prefs.SetBoolValue("IncrementOutputFilePath", false);
    return name != folder + u"/" + title + u".wav";
}

// Status changes: nothing for the current status or Done to Paused; one
// message per change with both positions; reset leaves Encoding alone and
// makes a Failed item Waiting, clearing preparing, with one message.
TEST_F(BatchItemTest, StatusChangesAndTheirMessages)
{
    auto creator = QDR::InterfaceRef<RecordingCreator>(new RecordingCreator);
    auto group = NewGroup(IMediaCreatorRef(creator.Get()));
    group->SetIndex(2);
    auto item = NewItem(group);
    group->Add(item->GetSelf());
    Deliver();
    Recorder recorder;
    item->AddListener(&recorder);

    item->SetStatus(kStatusWaiting);
    Deliver();
    EXPECT_TRUE(recorder.entries.empty());

    item->SetStatus(kStatusDone);
    item->SetStatus(kStatusPaused);
    Deliver();
    EXPECT_EQ(item->GetStatus(), kStatusDone);
    ASSERT_EQ(recorder.Count<BatchItemStatusMessage>(), 1u);
    EXPECT_EQ(recorder.entries[0].group, 2u);
    EXPECT_EQ(recorder.entries[0].item, 0u);
    EXPECT_EQ(recorder.entries[0].value, uint64_t(kStatusDone));

    recorder.entries.clear();
    item->SetStatus(kStatusEncoding);
    item->SetPreparing(true);
    item->ResetStatus();
    Deliver();
    EXPECT_EQ(item->GetStatus(), kStatusEncoding);
    EXPECT_TRUE(item->GetPreparing());
    EXPECT_EQ(recorder.Count<BatchItemStatusMessage>(), 1u); // the Encoding change alone

    recorder.entries.clear();
    item->SetStatus(kStatusFailed);
    Deliver();
    recorder.entries.clear();
    item->ResetStatus();
    Deliver();
    EXPECT_EQ(item->GetStatus(), kStatusWaiting);
    EXPECT_FALSE(item->GetPreparing());
    ASSERT_EQ(recorder.entries.size(), 1u);
    EXPECT_EQ(recorder.entries[0].value, uint64_t(kStatusWaiting));
    item->RemoveListener(&recorder);
}

// An output being encoded cannot be skipped: it keeps Encoding, posts
// nothing and keeps its media; every other status may still be skipped.
TEST_F(BatchItemTest, SkipLeavesAnEncodingOutputAlone)
{
    struct Case {
        int32_t from;
        int32_t after;
    };
    const Case cases[] = {
        {kStatusEncoding, kStatusEncoding}, {kStatusWaiting, kStatusSkip}, {kStatusPaused, kStatusSkip},
        {kStatusDone, kStatusSkip},         {kStatusFailed, kStatusSkip},  {kStatusStopped, kStatusSkip},
    };
    for (const Case& c : cases) {
        auto creator = QDR::InterfaceRef<RecordingCreator>(new RecordingCreator);
        auto group = NewGroup(IMediaCreatorRef(creator.Get()));
        auto item = NewItem(group);
        group->Add(item->GetSelf());
        item->SetStatus(c.from);
        Deliver();
        const int drops = creator->drops;
        Recorder recorder;
        item->AddListener(&recorder);
        item->SetStatus(kStatusSkip);
        Deliver();
        EXPECT_EQ(item->GetStatus(), c.after) << c.from;
        EXPECT_EQ(recorder.Count<BatchItemStatusMessage>(), c.after == c.from ? 0u : 1u) << c.from;
        if (c.from == kStatusEncoding) {
            EXPECT_EQ(creator->drops, drops);
        }
        item->RemoveListener(&recorder);
    }
}

// The group's media is dropped once when an item stops being active; moves
// among the active statuses and among the others do not drop it, and
// becoming active again does not open the source (its start does).
TEST_F(BatchItemTest, LeavingTheActiveStatusesDropsTheMedia)
{
    auto creator = QDR::InterfaceRef<RecordingCreator>(new RecordingCreator);
    auto group = NewGroup(IMediaCreatorRef(creator.Get()));
    auto item = NewItem(group);
    group->Add(item->GetSelf());
    const int made = creator->makes;
    item->SetStatus(kStatusEncoding);
    item->SetStatus(kStatusPaused);
    EXPECT_EQ(creator->makes, made);
    EXPECT_EQ(creator->drops, 0);
    item->SetStatus(kStatusDone);
    EXPECT_EQ(creator->drops, 1);
    item->SetStatus(kStatusFailed);
    EXPECT_EQ(creator->drops, 1);
    item->SetStatus(kStatusWaiting);
    EXPECT_EQ(creator->makes, made);
    EXPECT_EQ(creator->drops, 1);
}

// Reserving twice adds the path once; releasing without a reservation does
// nothing; destroying a reserved item frees its path.
TEST_F(BatchItemTest, OutputNameReservation)
{
    const std::u16string folder = U16(mDir.Path());
    const std::u16string path = folder + u"/out.wav";
    auto group = NewGroup();
    {
        auto item = NewItem(group);
        item->SetOutputFileName(path, false);
        EXPECT_TRUE(item->IsOutputNameReserved());
        item->ReserveOutputName();
        item->ReleaseOutputName();
        EXPECT_FALSE(InUse(folder, u"out"));
        item->ReleaseOutputName();
        UniqueName::AddName(path); // someone else's
        item->ReleaseOutputName();
        EXPECT_TRUE(InUse(folder, u"out"));
        UniqueName::DeleteName(path);
        item->ReserveOutputName();
        EXPECT_TRUE(InUse(folder, u"out"));
    }
    EXPECT_FALSE(InUse(folder, u"out"));
}

// A preset-list change of another exporter posts nothing, of its own
// exporter one update; a modified list posts only for editable items; the
// update carries no payload.
TEST_F(BatchItemTest, PresetListMessages)
{
    auto group = NewGroup();
    auto item = NewItem(group);
    ASSERT_EQ(item->AssignExporterModule(mWave, false), 0);
    Deliver();
    Recorder recorder;
    item->AddListener(&recorder);
    QDR::Listener& listener = *item;
    listener.HandleMessage(TranscodeCore::PresetListChangedMessage(Code("FAKE"), Code("MP3 ")));
    Deliver();
    EXPECT_TRUE(recorder.entries.empty());
    listener.HandleMessage(TranscodeCore::PresetListChangedMessage(Code("????"), Code("WAVE")));
    Deliver();
    EXPECT_EQ(recorder.Count<PresetListUpdateMessage>(), 1u);
    item->SetEditable(false);
    listener.HandleMessage(TranscodeCore::PresetListModified());
    Deliver();
    EXPECT_EQ(recorder.Count<PresetListUpdateMessage>(), 1u);
    item->SetEditable(true);
    listener.HandleMessage(TranscodeCore::PresetListModified());
    Deliver();
    EXPECT_EQ(recorder.Count<PresetListUpdateMessage>(), 2u);
    EXPECT_EQ(sizeof(PresetListUpdateMessage), sizeof(QDR::Message));
    item->RemoveListener(&recorder);
}

// The item's user lists are read anew at each ask: a preset saved after the
// first ask is in the next, one deleted is gone; after a change of format
// or of configuration they are the new one's.
TEST_F(BatchItemTest, UserListsFollowTheFolderAndTheFormat)
{
    auto group = NewGroup();
    auto item = NewItem(group);
    ASSERT_EQ(item->AssignExporterModule(mWave, false), 0);
    // The names of both user lists, which must agree.
    auto names = [&] {
        TranscodeCore::PresetList full;
        TranscodeCore::ProxyPresetList proxies;
        item->GetUserPresets(full);
        item->GetUserProxyPresets(proxies);
        std::set<std::u16string> fromFull, fromProxies;
        for (const auto& preset : full)
            fromFull.insert(preset->GetPresetName());
        for (const auto& proxy : proxies)
            fromProxies.insert(proxy.GetPresetName());
        EXPECT_EQ(fromFull, fromProxies);
        return fromFull;
    };
    EXPECT_EQ(names().count(u"Saved later"), 0u);
    auto waveManager = TranscodeCore::InstantiatePresetManager(mWave, GetHostConfig());
    auto saved = MakePreset(u"Saved later", mWave->GetClassID(), mWave->GetFileType());
    ASSERT_GE(waveManager->SaveAsUserPreset(saved, u"Saved later", u"", true), 0);
    EXPECT_EQ(names().count(u"Saved later"), 1u);

    ASSERT_EQ(item->AssignExporterModule(mMp3, false), 0);
    EXPECT_EQ(names().count(u"Saved later"), 0u);
    auto mp3Manager = TranscodeCore::InstantiatePresetManager(mMp3, GetHostConfig());
    auto loud = MakePreset(u"Loud later", mMp3->GetClassID(), mMp3->GetFileType());
    ASSERT_GE(mp3Manager->SaveAsUserPreset(loud, u"Loud later", u"", true), 0);
    EXPECT_EQ(names().count(u"Loud later"), 1u);

    ASSERT_EQ(item->AssignExporterModule(mWave, false), 0);
    auto wave = names();
    EXPECT_EQ(wave.count(u"Saved later"), 1u);
    EXPECT_EQ(wave.count(u"Loud later"), 0u);

    // Under another configuration, with a user folder of its own, the lists
    // are that folder's; back under the usual one, they are its again.
    struct OtherFolder : HostConfig {
        explicit OtherFolder(std::u16string folder) : mFolder(std::move(folder)) {}
        std::unique_ptr<TranscodeCore::PresetHandlerFactory> CreatePresetHandlerFactory() override
        {
            return std::make_unique<TranscodeCore::FileBasedPresetHandlerFactory>(mFolder);
        }
        std::u16string mFolder;
    };
    TempDir other;
    SetHostConfig(new OtherFolder(U16(other.Path())));
    EXPECT_EQ(names().count(u"Saved later"), 0u);
    SetHostConfig(CreateHostConfig().release());
    EXPECT_EQ(names().count(u"Saved later"), 1u);
    for (const auto& preset : waveManager->GetUserPresets()) {
        if (preset->GetPresetName() == u"Saved later") {
            ASSERT_GE(waveManager->DeleteUserPreset(preset), 0);
        }
    }
    EXPECT_EQ(names().count(u"Saved later"), 0u);
    for (const auto& preset : mp3Manager->GetUserPresets()) {
        if (preset->GetPresetName() == u"Loud later") {
            ASSERT_GE(mp3Manager->DeleteUserPreset(preset), 0);
        }
    }
}

// The outputs of one format share one preset manager, another format has
// its own, and another configuration gets new ones; through the shared one
// a preset saved after the outputs were made is in each one's next list.
TEST_F(BatchItemTest, OutputsOfAFormatShareItsPresetManager)
{
    auto group = NewGroup();
    auto first = NewItem(group);
    auto second = NewItem(group);
    auto other = NewItem(group);
    ASSERT_EQ(first->AssignExporterModule(mWave, false), 0);
    ASSERT_EQ(second->AssignExporterModule(mWave, false), 0);
    ASSERT_EQ(other->AssignExporterModule(mMp3, false), 0);
    const auto lists = [](const QDR::InterfaceRef<BatchItem>& item, const std::u16string& name) {
        TranscodeCore::ProxyPresetList proxies;
        item->GetUserProxyPresets(proxies);
        return std::count_if(proxies.begin(), proxies.end(),
                             [&](const TranscodeCore::ProxyPreset& p) { return p.GetPresetName() == name; });
    };
    const TranscodeCore::IPresetManagerRef wave = SharedPresetManager(mWave);
    EXPECT_EQ(SharedPresetManager(mWave).Get(), wave.Get());
    EXPECT_NE(SharedPresetManager(mMp3).Get(), wave.Get());
    EXPECT_THROW(SharedPresetManager(nullptr), QDR::NullInterfaceException);

    auto saved = MakePreset(u"Shared later", mWave->GetClassID(), mWave->GetFileType());
    ASSERT_GE(wave->SaveAsUserPreset(saved, u"Shared later", u"", true), 0);
    EXPECT_EQ(lists(first, u"Shared later"), 1);
    EXPECT_EQ(lists(second, u"Shared later"), 1);
    EXPECT_EQ(lists(other, u"Shared later"), 0);
    // A format change takes the new format's manager.
    ASSERT_EQ(second->AssignExporterModule(mMp3, false), 0);
    EXPECT_EQ(lists(second, u"Shared later"), 0);

    struct OtherFolder : HostConfig {
        explicit OtherFolder(std::u16string folder) : mFolder(std::move(folder)) {}
        std::unique_ptr<TranscodeCore::PresetHandlerFactory> CreatePresetHandlerFactory() override
        {
            return std::make_unique<TranscodeCore::FileBasedPresetHandlerFactory>(mFolder);
        }
        std::u16string mFolder;
    };
    TempDir folder;
    SetHostConfig(new OtherFolder(U16(folder.Path())));
    EXPECT_NE(SharedPresetManager(mWave).Get(), wave.Get());
    EXPECT_EQ(lists(first, u"Shared later"), 0);
    SetHostConfig(CreateHostConfig().release());
    EXPECT_EQ(lists(first, u"Shared later"), 1);
    for (const auto& preset : SharedPresetManager(mWave)->GetUserPresets())
        if (preset->GetPresetName() == u"Shared later") {
            ASSERT_GE(SharedPresetManager(mWave)->DeleteUserPreset(preset), 0);
        }
    EXPECT_EQ(lists(first, u"Shared later"), 0);
}

// An item whose group is gone answers with an empty group and raises when
// a status message is due; the status itself is already changed.
TEST_F(BatchItemTest, GroupGone)
{
    QDR::InterfaceRef<BatchItem> item;
    {
        auto group = NewGroup(IMediaCreatorRef(new RecordingCreator));
        item = NewItem(group);
        EXPECT_TRUE(item->GetBatchItemGroup());
    }
    EXPECT_FALSE(item->GetBatchItemGroup());
    // Between two active statuses only the message needs the group.
    EXPECT_THROW(item->SetStatus(kStatusEncoding), QDR::NullInterfaceException);
    EXPECT_EQ(item->GetStatus(), kStatusEncoding);
    item->SetStatus(kStatusEncoding);
    EXPECT_THROW(item->SetStatus(kStatusFailed), QDR::NullInterfaceException);
    EXPECT_EQ(item->GetStatus(), kStatusEncoding);
    EXPECT_THROW(item->SetPresetName(u"p"), QDR::NullInterfaceException);
}

TEST_F(BatchItemTest, PriorityIsStoredAndDefaultsHold)
{
    auto item = NewItem(NewGroup());
    EXPECT_EQ(item->GetPriority(), 0);
    item->SetPriority(1);
    EXPECT_EQ(item->GetPriority(), 1);
    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    EXPECT_EQ(info.mStartTimeCode, qelmediatypes::kTime_Invalid);
    EXPECT_TRUE(item->GetEditable());
    EXPECT_TRUE(item->GetIncludeSourceXMP());
    EXPECT_THROW(NewItem(QDR::InterfaceRef<BatchItemGroup>())->GetStatus(), QDR::NullInterfaceException);
}

// Initialize takes the stored preferences of "QVT" and keeps the defaults
// of the others.
TEST_F(BatchItemTest, InitializeReadsThePreferences)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("IncludeSourceXMP", false);
    prefs.SetStringValue("PantryThinningTemplateFilePath", u"/t/pantry.xmp");
    prefs.SetBoolValue("FrameBlending", true);
    auto item = NewItem(NewGroup());
    prefs.ClearPreferences();
    EXPECT_FALSE(item->GetIncludeSourceXMP());
    EXPECT_EQ(item->GetPantryTemplateFilePath(), u"/t/pantry.xmp");
    EXPECT_EQ(item->GetTopLevelTemplateFilePath(), u"");
    BatchItemInfo info;
    item->GetBatchItemInfo(info);
    EXPECT_TRUE(info.mFrameBlending);
    EXPECT_FALSE(info.mUseMaximumRenderQuality);
}

// ---- presets and output names ------------------------------------------------------------

// The same preset without force returns 0 and posts nothing; with force it
// is applied again and posted.
TEST_F(BatchItemTest, SamePresetOnlyWithForce)
{
    auto group = NewGroup();
    auto item = AddItem(group);
    TranscodeCore::IPresetRef preset = item->GetPreset();
    ASSERT_TRUE(preset);
    Deliver();
    Recorder recorder;
    item->AddListener(&recorder);
    EXPECT_EQ(item->SetPreset(preset, false), 0);
    Deliver();
    EXPECT_TRUE(recorder.entries.empty());
    EXPECT_EQ(item->SetPreset(preset, true), 0);
    Deliver();
    EXPECT_EQ(recorder.Count<PresetMessage>(), 1u);
    item->RemoveListener(&recorder);
}

// Without system or user presets the item gets "Custom" from the encoder's
// settings, an output path beside the source, the summaries after three
// empty texts and the output properties.
TEST_F(BatchItemTest, CustomPresetOutputNameAndSummaries)
{
    auto group = NewGroup();
    auto item = NewItem(group);
    std::u16string s[6];
    item->GetSummaries(s[0], s[1], s[2], s[3], s[4], s[5]);
    for (const auto& text : s)
        EXPECT_TRUE(text.empty());
    ASSERT_EQ(item->AssignExporterModule(mWave, true), 0);
    ASSERT_TRUE(item->GetPreset());
    EXPECT_EQ(item->GetPreset()->GetPresetName(), u"Custom");
    // Beside the source, numbered because the source itself has that name.
    EXPECT_EQ(item->GetOutputFileName(), U16(mDir.File("tone_1.wav")));
    item->GetSummaries(s[0], s[1], s[2], s[3], s[4], s[5]);
    // The engine fills only the second texts (the fake exporter gives no
    // summary text of its own; the queue-file test reads them back).
    EXPECT_TRUE(s[0].empty() && s[1].empty() && s[2].empty());
    const auto properties = item->GetInternalXMPProperties();
    EXPECT_EQ(properties.mFormat, mWave->GetName());
    EXPECT_EQ(properties.mAudioSampleRate, 44100.0);
    EXPECT_EQ(properties.mOutputValue, 128000u);
}

// With "UseOutputFilePath" the automatic name lies in "OutputFilePath".
TEST_F(BatchItemTest, OutputFolderPreference)
{
    const std::string folder = mDir.File("outputs");
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    prefs.SetBoolValue("UseOutputFilePath", true);
    prefs.SetStringValue("OutputFilePath", U16(folder));
    auto group = NewGroup();
    auto item = NewItem(group);
    const QDR::Result result = item->AssignExporterModule(mWave, true);
    prefs.ClearPreferences();
    ASSERT_EQ(result, 0);
    EXPECT_EQ(item->GetOutputFileName(), U16(folder + "/tone.wav"));
}

// SetOutputFileName: the current path posts nothing; a folder gets an
// automatic name while the message carries the folder; a wrong extension
// takes the exporter's.
TEST_F(BatchItemTest, SetOutputFileNameCases)
{
    auto group = NewGroup();
    auto item = AddItem(group);
    Deliver();
    Recorder recorder;
    item->AddListener(&recorder);
    item->SetOutputFileName(item->GetOutputFileName(), true);
    Deliver();
    EXPECT_TRUE(recorder.entries.empty());

    const std::string folder = mDir.File("sub");
    fs::create_directories(folder);
    item->SetOutputFileName(U16(folder), true);
    Deliver();
    EXPECT_EQ(item->GetOutputFileName(), U16(folder + "/tone.wav"));
    ASSERT_EQ(recorder.Count<OutputFileNameMessage>(), 1u);
    EXPECT_EQ(recorder.entries.back().text, U16(folder));

    item->SetOutputFileName(U16(folder + "/renamed.mov"), false);
    EXPECT_EQ(item->GetOutputFileName(), U16(folder + "/renamed.wav"));
    item->RemoveListener(&recorder);
}

// Base names: a move to another folder with the same title keeps the base
// name's own title there; a new title makes the base name the new path
// without its extension.
TEST_F(BatchItemTest, BaseNameFollowsTheOutput)
{
    auto group = NewGroup();
    auto item = AddItem(group);
    item->SetOutputFileName(u"/a/clip_1.wav", false);
    item->SetOutputBaseName(u"/a/clip");
    item->SetOutputFileName(u"/b/clip_1.wav", true);
    EXPECT_EQ(item->GetOutputBaseName(), u"/b/clip");
    item->SetOutputFileName(u"/b/other.wav", true);
    EXPECT_EQ(item->GetOutputBaseName(), u"/b/other");
}

// A synthetic source gets its output in the user's documents folder, named
// from the base name.
TEST_F(BatchItemTest, SyntheticSourceInTheDocumentsFolder)
{
    auto creator = QDR::InterfaceRef<RecordingCreator>(new RecordingCreator);
    creator->source = TranscodeCore::kSyntheticImporterPrefix + u"Bars";
    creator->real = QDR::InterfaceRef<FileMediaCreator>(new FileMediaCreator);
    ASSERT_GE(creator->real->SetSourceFilePath(U16(mWav)), 0);
    ASSERT_TRUE(TranscodeCore::IsSyntheticFileName(creator->source));
    auto group = NewGroup(IMediaCreatorRef(creator.Get()));
    auto item = NewItem(group);
    item->SetOutputBaseName(u"bars");
    ASSERT_EQ(item->AssignExporterModule(mWave, true), 0);
    EXPECT_EQ(item->GetOutputFileName(),
              QDR::PathUtils::AddTrailingSlash(zereviz::filesupport::Dir::UserDocsDir().FullPath()) + u"bars.wav");
}

// A system preset listed as a proxy that can no longer be loaded (its file
// is gone): the full list is empty beside a non-empty proxy list, the item
// is given an empty preset, which the engine refuses with its contract
// error, and nothing is read past the list.
TEST_F(BatchItemTest, EmptyFullSystemListRaisesTheContractError)
{
    auto factory = QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    Zq::IExporterModuleRef null = factory->FindExporterModule(Code("NULL"), Code("????"));
    ASSERT_TRUE(null);
    ASSERT_TRUE(TranscodeCore::AllowSmartSelection(null));
    const std::u16string folder = GetHostConfig()->GetSystemPresetFolder(null);
    fs::create_directories(fs::path(zereviz::utility::UTF16to8(folder)));
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(
                  MakePreset(u"System", Code("????"), Code("NULL")), folder + u"/system.epr"),
              0);
    auto group = NewGroup();
    auto item = NewItem(group);
    ASSERT_EQ(item->AssignExporterModule(null, false), 0);
    TranscodeCore::ProxyPresetList proxies;
    item->GetSystemProxyPresets(proxies);
    ASSERT_EQ(proxies.size(), 1u);
    fs::remove_all(fs::path(zereviz::utility::UTF16to8(folder)));
    TranscodeCore::PresetList full;
    item->GetSystemPresets(full);
    ASSERT_TRUE(full.empty());
    proxies.clear();
    item->GetSystemProxyPresets(proxies);
    ASSERT_EQ(proxies.size(), 1u);
    EXPECT_ANY_THROW(item->AssignExporterModule(null, true));
    EXPECT_FALSE(item->GetPreset());
}

// The fake's second exporter posing as one that writes its XMP beside the
// output, so each output is two files.
class SidecarItemTest : public BatchModelTest {
protected:
    void SetUp() override
    {
        setenv("FAKEEXPORTER_CLASS", "QVT ", 1);
        setenv("FAKEEXPORTER_FILETYPE", "mpg2", 1);
        BatchModelTest::SetUp();
        auto factory =
            QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
        mSidecar = factory->FindExporterModule(Code("mpg2"), Code("QVT "));
        ASSERT_TRUE(mSidecar);
    }
    void TearDown() override
    {
        mSidecar = nullptr;
        BatchModelTest::TearDown();
        unsetenv("FAKEEXPORTER_CLASS");
        unsetenv("FAKEEXPORTER_FILETYPE");
    }
    Zq::IExporterModuleRef mSidecar;
};

// An exporter writing two files gives two extensions, and automatic names
// avoid a name that either file would take.
TEST_F(SidecarItemTest, TwoFilesTwoExtensions)
{
    QVT::foundation::CPreferences::GetInstance().SetBoolValue("IncrementOutputFilePath", true);
    auto group = NewGroup();
    auto item = NewItem(group);
    ASSERT_EQ(item->AssignExporterModule(mSidecar, true), 0);
    ASSERT_EQ(item->SetPreset(item->GetPreset(), true), 0); // now with its output path
    EXPECT_EQ(item->GetOutputExtensions(), (std::vector<std::u16string>{u".wav", u".xmp"}));
    group->Add(item->GetSelf());

    const std::string folder = mDir.File("sidecar");
    fs::create_directories(folder);
    std::ofstream(folder + "/tone.xmp") << "taken";
    item->SetOutputFileName(U16(folder), false);
    EXPECT_EQ(item->GetOutputFileName(), U16(folder + "/tone_1.wav"));
    QVT::foundation::CPreferences::GetInstance().ClearPreferences();
}

// An item's SetXMP with a packet of three cue points raises nothing, marks
// the group's cue points loaded, and a second packet reads nothing more.
TEST_F(BatchItemTest, SetXMPTellsTheGroupOnce)
{
    auto group = NewGroup();
    auto item = AddItem(group);
    std::vector<TranscodeCore::CuePoint> cues(3);
    for (size_t i = 0; i < cues.size(); ++i) {
        cues[i].name = u"cue" + std::u16string(1, char16_t(u'0' + i));
        cues[i].time = qelmediatypes::TickTime::TicksToTime(int64_t(i) * 254016000000);
    }
    Kvx::BinaryData packet;
    TranscodeCore::SetCuePoints(cues, packet);
    ASSERT_EQ(TranscodeCore::GetCuePoints(packet).size(), 3u);
    EXPECT_NO_THROW(item->SetXMP(packet, true));
    EXPECT_TRUE(group->GetCuePointsLoaded());
    EXPECT_NO_THROW(item->SetXMP(packet, true));
    Kvx::BinaryData back;
    item->GetXMP(back);
    EXPECT_EQ(back, packet);
}

} // namespace
} // namespace batchtest
