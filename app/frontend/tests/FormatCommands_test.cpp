// The format, preset and project change commands over the real queue.
#include "FrontendTestSupport.h"

#include "CommandDeed.h"
#include "batch/HostConfig.h"
#include "transcodecore/FileBasedPresetHandler.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using namespace QVTBatch;

// A source without media: an item of it refuses a format that needs the
// source to choose its preset.
class NoMediaCreator : public RecordingCreator {
public:
    QDR::Result GetMedia(bool, BE::Deprecated::IMediaInfoRef&, Kvx::BinaryData&, BE::ISequenceRef&) override
    {
        return kBatchNoMediaInfo;
    }
};

class FormatCommandsTest : public FrontendTest {
protected:
    void ExecuteAndPost(FE::Command* command)
    {
        command->Execute();
        mUndoer->PostDeed(std::make_unique<FE::CommandDeed>(true, true, u" ", FE::CommandRef(command)));
    }
    // A group whose output refuses new formats, with a preset of its own.
    ItemIDPair AddRefusingGroup()
    {
        IBatchItemGroupRef group;
        EXPECT_GE(mSlots->Factory()->CreateBatchItemGroupForCreator(IMediaCreatorRef(new NoMediaCreator), group), 0);
        EXPECT_GE(mQueue->Add(group), 0);
        auto preset = MakePreset(u"Own", Code("????"), Code("WAVE"));
        auto item =
            mSlots->Factory()->CreateBatchItem(group, mWave, U16(mDir.File("refusing.wav")), preset, {}, 0, {}, {});
        EXPECT_GE(group->Add(item), 0);
        return {group->GetBatchItemGrId(), item->GetBatchItemId()};
    }
    struct State {
        uint32_t fileType;
        zereviz::utility::Guid presetID;
        std::u16string path;
        friend bool operator==(const State&, const State&) = default;
    };
    State StateOf(const ItemIDPair& pair)
    {
        auto item = Item(pair);
        auto preset = item->GetPreset();
        return {item->GetExporterModule()->GetFileType(), preset ? preset->GetPresetID() : zereviz::utility::Guid(),
                item->GetOutputFileName()};
    }
    zeph::undo::MultiUndoerRef mUndoer{new zeph::undo::MultiUndoer(20)};
};

// Three outputs of which the second refuses the new format: one message,
// the other two change; undo gives each output its own module, preset and
// path back; redo repeats the first execution without a contract error.
TEST_F(FormatCommandsTest, RefusedPairKeepsItsPlace)
{
    const ItemIDPair first = AddGroup(1)[0];
    const ItemIDPair refusing = AddRefusingGroup();
    const ItemIDPair third = AddGroup(1)[0];
    const std::vector<ItemIDPair> pairs{first, refusing, third};
    std::vector<State> before;
    before.reserve(pairs.size());
    for (const auto& p : pairs)
        before.push_back(StateOf(p));

    ExecuteAndPost(new FE::FormatChangeCmd(pairs, mMp3, {}));
    auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].title, u"File Import Error");
    std::vector<State> after;
    after.reserve(pairs.size());
    for (const auto& p : pairs)
        after.push_back(StateOf(p));
    EXPECT_EQ(after[0].fileType, Code("MP3 "));
    EXPECT_EQ(after[2].fileType, Code("MP3 "));
    EXPECT_EQ(after[1].fileType, Code("WAVE"));
    EXPECT_EQ(after[1].presetID, before[1].presetID);

    ASSERT_TRUE(mUndoer->Undo());
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(StateOf(pairs[i]), before[i]) << i;

    UIDriver::Reset();
    ASSERT_EQ(ContractCondition([&] { ASSERT_TRUE(mUndoer->Redo()); }), "");
    for (size_t i = 0; i < pairs.size(); ++i)
        EXPECT_EQ(StateOf(pairs[i]), after[i]) << i;
    EXPECT_TRUE(MessageBoxes().empty());
}

// The format an output already has, without a preset, keeps its preset
// and path; a change to another format and back through undo and redo
// gives the path and preset of the first execution.
TEST_F(FormatCommandsTest, SameFormatAndRedo)
{
    const ItemIDPair pair = AddGroup(1)[0];
    const State before = StateOf(pair);
    zereviz::utility::RefPtr<FE::FormatChangeCmd> same(new FE::FormatChangeCmd({pair}, mWave, {}));
    same->Execute();
    EXPECT_EQ(StateOf(pair), before);

    ExecuteAndPost(new FE::FormatChangeCmd({pair}, mMp3, {}));
    const State changed = StateOf(pair);
    EXPECT_EQ(changed.fileType, Code("MP3 "));
    EXPECT_NE(changed.path, before.path);
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(StateOf(pair), before);
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(StateOf(pair), changed);
    EXPECT_EQ(Item(pair)->GetPreset()->GetPresetName(), u"Custom");
}

// A nameless default preset of the new format is named "Custom".
TEST_F(FormatCommandsTest, NamelessDefaultPresetBecomesCustom)
{
    const std::u16string folder = QVTBatch::MakeUserPresetFolder();
    ASSERT_GE(TranscodeCore::FileBasedPresetHandler::WritePresetToFile(MakePreset(u"", Code("FAKE"), Code("MP3 ")),
                                                                       folder + u"/nameless.epr"),
              0);
    const ItemIDPair pair = AddGroup(1)[0];
    zereviz::utility::RefPtr<FE::FormatChangeCmd> change(new FE::FormatChangeCmd({pair}, mMp3, {}));
    change->Execute();
    ASSERT_EQ(change->GetItemInfos().size(), 1u);
    EXPECT_EQ(change->GetItemInfos()[0].newPreset->GetPresetName(), u"Custom");
    EXPECT_EQ(Item(pair)->GetPreset()->GetPresetName(), u"Custom");
}

// A preset change runs one inner format change, made once, for undo and
// redo; its constructor conditions hold the file types together.
TEST_F(FormatCommandsTest, PresetChange)
{
    const ItemIDPair pair = AddGroup(1)[0];
    const State before = StateOf(pair);
    auto preset = MakePreset(u"Loud", Code("FAKE"), Code("MP3 "));
    auto* command = new FE::PresetChangeCmd({pair}, preset, mMp3);
    ExecuteAndPost(command);
    const FE::FormatChangeCmd* inner = command->GetInner();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(StateOf(pair).presetID, preset->GetPresetID());
    ASSERT_TRUE(mUndoer->Undo());
    EXPECT_EQ(StateOf(pair), before);
    ASSERT_TRUE(mUndoer->Redo());
    EXPECT_EQ(command->GetInner(), inner);
    EXPECT_EQ(StateOf(pair).presetID, preset->GetPresetID());
    EXPECT_EQ(ContractCondition([&] { FE::PresetChangeCmd({pair}, preset, mWave); }),
              "inNewPreset->GetExporterFileType() == inFormat->GetFileType()|Command");
    EXPECT_EQ(ContractCondition([&] { FE::FormatChangeCmd({pair}, {}, {}); }), "inNewFormat|Command");
}

// Each output hears its project message on the change and again on undo.
TEST_F(FormatCommandsTest, ProjectChange)
{
    const ItemIDVector pairs = AddGroup(2);
    Recorder recorder;
    for (const auto& p : pairs)
        Item(p)->AddListener(&recorder);
    Deliver();
    recorder.entries.clear();
    ExecuteAndPost(new FE::ProjectChangeCmd(pairs, TranscodeCore::SkyloomProject(u"id", u"name")));
    Deliver();
    EXPECT_EQ(recorder.Count<SkyloomprojectMessage>(), 2u);
    ASSERT_TRUE(mUndoer->Undo());
    Deliver();
    EXPECT_EQ(recorder.Count<SkyloomprojectMessage>(), 4u);
    for (const auto& p : pairs)
        Item(p)->RemoveListener(&recorder);
}

} // namespace
} // namespace qstest
