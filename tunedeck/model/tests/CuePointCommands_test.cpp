// The cue-point commands and their deeds on the model's undo stack, over the
// engine's own cue-point editor.
#include "CuePointFixture.h"
#include "tunedeck/CuePointCommands.h"

namespace tdtest {
namespace {

using QVT::CommandRef;
using TranscodeCore::CuePoint;

class CuePointCommands : public CuePointTest {
protected:
    int32_t Post(QVT::Command* command) { return QVT::RunAndPost(CommandRef(command), mModel->GetUndoer()); }
    const CuePoint* Find(const zereviz::utility::Guid& id)
    {
        static CuePoint found;
        for (const auto& c : mEditor->GetCuePoints())
            if (c.id == id) {
                found = c;
                return &found;
            }
        return nullptr;
    }
};

TEST_F(CuePointCommands, AddUndoRedoKeepsTheFirstID)
{
    boost::intrusive_ptr<QVT::AddCuePointCommand> add(new QVT::AddCuePointCommand(mEditor, Cue(u"a", 1000)));
    EXPECT_TRUE(add->GetCuePointID().IsNull());
    EXPECT_EQ(Post(add.get()), 0);
    const auto id = add->GetCuePointID();
    ASSERT_FALSE(id.IsNull());
    ASSERT_TRUE(Find(id));
    auto undoer = mModel->GetUndoer();
    ASSERT_EQ(undoer->size(), 1u);
    ASSERT_TRUE(undoer->Undo());
    EXPECT_TRUE(mEditor->GetCuePoints().empty());
    ASSERT_TRUE(undoer->Redo());
    ASSERT_TRUE(Find(id));
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (std::vector<std::string>{"a@1000"}));
}

TEST_F(CuePointCommands, RemoveUndoRestoresEveryField)
{
    CuePoint original = Cue(u"nav", 2500, 1, {{u"k", u"v"}, {u"k2", u"w"}});
    ASSERT_EQ(mEditor->AddCuePoint(original), 0);
    Post(new QVT::RemoveCuePointCommand(mEditor, original));
    EXPECT_TRUE(mEditor->GetCuePoints().empty());
    ASSERT_TRUE(mModel->GetUndoer()->Undo());
    const CuePoint* back = Find(original.id);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->name, u"nav");
    EXPECT_EQ(back->time, Ms(2500));
    EXPECT_EQ(back->type, 1u);
    EXPECT_EQ(back->parameters, original.parameters);
}

TEST_F(CuePointCommands, UpdateUndoWritesTheOldRecord)
{
    CuePoint before = Cue(u"a", 1000);
    ASSERT_EQ(mEditor->AddCuePoint(before), 0);
    CuePoint after = before;
    after.time = Ms(4000);
    after.name = u"b";
    Post(new QVT::UpdateCuePointCommand(mEditor, before, after));
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (std::vector<std::string>{"b@4000"}));
    ASSERT_TRUE(mModel->GetUndoer()->Undo());
    ASSERT_TRUE(Find(before.id));
    EXPECT_EQ(Describe(mEditor->GetCuePoints()), (std::vector<std::string>{"a@1000"}));
}

// Loads over three cue points and undoes them, for a load that ran to its
// end, one that dropped cue points past the end, one the editor stopped
// part-way and a file that is no cue-point file.
TEST_F(CuePointCommands, LoadsUndoneRestoreTheEarlierSet)
{
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, std::string>> file;
        bool cueFile;
        int32_t result;
        std::vector<std::string> loaded;
    };
    const std::vector<Case> cases = {
        {"whole file", {{100, "x"}, {200, "y"}}, true, 0, {"x@100", "y@200"}},
        {"past the end", {{100, "x"}, {60000, "far"}}, true, TranscodeCore::kCuePointResultBeyondEnd, {"x@100"}},
        // The third cue point sits on the second's time: the editor refuses
        // it and stops, after replacing the earlier set with two of the file's.
        {"stopped part-way",
         {{500, "f1"}, {2000, "f2"}, {2000, "f3"}, {2500, "f4"}},
         true,
         TranscodeCore::kCuePointResultTimeTaken,
         {}},
        {"not a cue-point file", {}, false, TranscodeCore::kCuePointResultUnreadable, {"a@500", "b@2000", "c@3000"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(mEditor->RemoveAllCuePoints(), 0);
        std::vector<CuePoint> earlier = {Cue(u"a", 500), Cue(u"b", 2000), Cue(u"c", 3000)};
        Seed(earlier);
        const auto before = mEditor->GetCuePoints();
        const auto path = mHome / "load.xml";
        if (c.cueFile)
            WriteCueFile(path, c.file);
        else
            std::ofstream(path) << "this is not a cue-point file";
        auto undoer = mModel->GetUndoer();
        // The earlier case's deed is undone: nothing is left to undo.
        ASSERT_EQ(undoer->CouldUndoDeed(), nullptr);
        EXPECT_EQ(Post(new QVT::ReadCuePointsFromFileCommand(mEditor, PathOf("load.xml"), before)), c.result);
        EXPECT_NE(undoer->CouldUndoDeed(), nullptr);
        if (!c.loaded.empty()) {
            EXPECT_EQ(Describe(mEditor->GetCuePoints()), c.loaded);
        }
        ASSERT_TRUE(undoer->Undo());
        const auto after = mEditor->GetCuePoints();
        ASSERT_EQ(Describe(after), (std::vector<std::string>{"a@500", "b@2000", "c@3000"}));
        for (size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i].id, before[i].id);
    }
}

// The dialog's Cancel over the undo stack's size takes ten changes back.
TEST_F(CuePointCommands, CancelLoopLeavesTheOriginalCuePoints)
{
    std::vector<CuePoint> original = {Cue(u"a", 1000), Cue(u"b", 2000)};
    Seed(original);
    const auto opened = mEditor->GetCuePoints();
    std::vector<zereviz::utility::Guid> added;
    for (int i = 0; i < 4; ++i) {
        boost::intrusive_ptr<QVT::AddCuePointCommand> add(
            new QVT::AddCuePointCommand(mEditor, Cue(u"n", 3000 + i * 100)));
        Post(add.get());
        added.push_back(add->GetCuePointID());
    }
    CuePoint moved = original[0];
    moved.time = Ms(5000);
    Post(new QVT::UpdateCuePointCommand(mEditor, original[0], moved));
    Post(new QVT::RemoveCuePointCommand(mEditor, original[1]));
    for (int i = 0; i < 3; ++i) {
        CuePoint renamed = *Find(added[size_t(i)]);
        CuePoint changed = renamed;
        changed.name = u"r";
        Post(new QVT::UpdateCuePointCommand(mEditor, renamed, changed));
    }
    Post(new QVT::RemoveCuePointCommand(mEditor, *Find(added[3])));
    ASSERT_EQ(mModel->GetUndoer()->size(), 10u);
    CancelDialog();
    const auto now = mEditor->GetCuePoints();
    EXPECT_EQ(Describe(now), Describe(opened));
    ASSERT_EQ(now.size(), opened.size());
    for (size_t i = 0; i < now.size(); ++i)
        EXPECT_EQ(now[i].id, opened[i].id);
}

// Without an undo stack the command still runs once and leaves no deed; a
// failed run is posted like any other.
TEST_F(CuePointCommands, PostingRules)
{
    CuePoint first = Cue(u"a", 1000);
    EXPECT_EQ(QVT::RunAndPost(CommandRef(new QVT::AddCuePointCommand(mEditor, first)), nullptr), 0);
    EXPECT_EQ(mEditor->GetCuePoints().size(), 1u);
    EXPECT_EQ(mModel->GetUndoer()->size(), 0u);

    EXPECT_EQ(Post(new QVT::AddCuePointCommand(mEditor, Cue(u"same time", 1000))),
              TranscodeCore::kCuePointResultTimeTaken);
    EXPECT_EQ(mModel->GetUndoer()->size(), 1u);
    auto* deed = mModel->GetUndoer()->CouldUndoDeed();
    ASSERT_TRUE(deed);
    EXPECT_EQ(deed->GetActionString(), u" ");

    EXPECT_THROW(QVT::RunAndPost(CommandRef(new QVT::AddCuePointCommand({}, first)), nullptr),
                 QDR::NullInterfaceException);
}

} // namespace
} // namespace tdtest
