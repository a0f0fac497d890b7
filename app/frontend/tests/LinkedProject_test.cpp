// The linked-project import over the media-link stand-ins: connection
// messages, sources added in order, the link's mark cleared, the trace.
#include "FrontendTestSupport.h"

#include "FrontendConstants.h"
#include "LinkedProject.h"
#include "QVTHotlinkRunClient/QVTHotlinkRunManager.h"
#include "hotlinkui/SourcePickers.h"
#include "zeph/app/App.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using zereviz::utility::Guid;

class LinkedProjectTest : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        QVTHLClient::testing::Reset();
        hotlinkui::testing::Reset();
    }
    void TearDown() override
    {
        QVTHLClient::testing::Reset();
        hotlinkui::testing::Reset();
        // Trace levels outlive a test's locals, and CancelAndTrace leaves its last row's level
        // set.
        zereviz::debug::ClearTraceLevels();
        FrontendTest::TearDown();
    }
    // Describes a source the picker can hand out: a new ID, the name, and the path of a real
    // quarter-second WAV. Names must differ within a test, since the file is called after the name
    // and a repeated one would be written over.
    hotlink::SourceInfo Source(const std::string& name)
    {
        const std::string path = mDir.File(name + ".wav");
        WriteToneWav(path, 0.25);
        return {Guid::CreateUnique(), U16(name), U16(path)};
    }
    zeph::app::AppBase mApp;
};

// Without a server the message names the application in both places, or
// is the generic one for a type without a name; the negative code returns.
TEST_F(LinkedProjectTest, NoServer)
{
    struct Row {
        int32_t type;
        std::u16string text;
    };
    const Row rows[] = {
        {5, u"Could not connect to Tollan Cutwell Pro. Please verify that Tollan Cutwell Pro and Tollan Hotlink "
            u"components are installed."},
        {1, u"Could not connect to Tollan Stagehand. Please verify that Tollan Stagehand and Tollan Hotlink "
            u"components are installed."},
        {3, u"Could not connect to the selected application."},
    };
    for (const Row& row : rows) {
        // Drops the boxes of the row before, so the count of two below belongs to this row alone.
        UIDriver::Reset();
        EXPECT_LT(FE::ImportFromLinkedApplication(mSlots->Window(), row.type), 0);
        FE::AddedPairs added;
        EXPECT_LT(FE::AddLinkedProjectFile(mSlots->Window(), row.type, zereviz::filesupport::File(u"/p/x.kfp"), added),
                  0);
        EXPECT_TRUE(added.empty());
        const auto boxes = MessageBoxes();
        // One box from each of the two calls above: both ways in report the failed connection
        // themselves.
        ASSERT_EQ(boxes.size(), 2u);
        for (const auto& box : boxes) {
            EXPECT_EQ(box.title, u"Hotlink Error");
            EXPECT_EQ(box.texts, std::vector<std::u16string>{row.text});
            EXPECT_EQ(box.icon, 3);
        }
    }
    // The connection is tried before the picker opens, so after all the rows no pick has been
    // counted.
    EXPECT_EQ(hotlinkui::testing::GetLastPick().count, 0);
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
}

// Three sources of which the second fails: the first and the third are
// added in that order, one message, two pairs, every output's mark cleared.
TEST_F(LinkedProjectTest, SourcesAddedInOrder)
{
    QVTHLClient::testing::InstallServer(1);
    const auto a = Source("a"), b = Source("b"), c = Source("c");
    // The failure is tied to the ID, not to a position, so it strikes b between two sources that
    // succeed.
    QVTHLClient::testing::FailAddProject(b.id);
    hotlinkui::testing::SetPickedSources({a, b, c});
    FE::AddedPairs added;
    const zereviz::filesupport::File project(U16(mDir.File("comp.kfp")));
    // One failing source does not fail the call: it is told by the message, and the result is
    // still 0.
    EXPECT_EQ(FE::AddLinkedProjectFile(mSlots->Window(), 1, project, added), 0);
    ASSERT_EQ(added.size(), 2u);
    EXPECT_EQ(MessageBoxes().size(), 1u);
    EXPECT_EQ(MessageBoxes()[0].texts[0], u"An error occurred while trying to add the selected project to the batch.");
    ASSERT_EQ(mQueue->GetBatchItemGrCount(), 2u);
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetSourceName(), U16(mDir.File("a.wav")));
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(1))->GetSourceName(), U16(mDir.File("c.wav")));
    for (const auto& [group, item] : added) {
        // The client application is not the type number itself: type 1 gives 2 here, and type 5
        // gives 1 in the test below.
        EXPECT_EQ(group->GetClientApp(), 2u);
        QVTBatch::BatchItemInfo info;
        item->GetBatchItemInfo(info);
        EXPECT_FALSE(info.mFrameBlending);
    }
    const auto pick = hotlinkui::testing::GetLastPick();
    EXPECT_EQ(pick.projectFile, project.FullPath());
    EXPECT_EQ(pick.root, mSlots->Window());
    // A given project file uses a settings list of its own; the import without a file uses
    // kHotlinkRunUISettings.
    EXPECT_EQ(pick.settings, mApp.GetAppSettings()->FindSubList(FE::kHotlinkRunSourceUISettings));
}

// A cancelled picker adds and shows nothing and answers 0; the import's
// trace line is written only for "QueueShell" at level 1.
TEST_F(LinkedProjectTest, CancelAndTrace)
{
    QVTHLClient::testing::InstallServer(5);
    EXPECT_EQ(FE::ImportFromLinkedApplication(mSlots->Window(), 5), 0);
    EXPECT_TRUE(MessageBoxes().empty());
    EXPECT_EQ(mQueue->GetBatchItemGrCount(), 0u);
    EXPECT_EQ(hotlinkui::testing::GetLastPick().settings,
              mApp.GetAppSettings()->FindSubList(FE::kHotlinkRunUISettings));

    struct Row {
        const char* category;
        int level;
        bool traced;
    };
    // The second row has the right category at too low a level, the third a sufficient level for
    // another category.
    const Row rows[] = {{"QueueShell", 1, true}, {"QueueShell", 0, false}, {"Batch", 1, false}};
    for (const Row& row : rows) {
        zereviz::debug::ClearTraceLevels();
        zereviz::debug::SetTraceLevel(row.category, row.level);
        const auto source = Source(std::string("t") + row.category + std::to_string(row.level));
        hotlinkui::testing::SetPickedSources({source});
        std::string trace;
        zereviz::debug::SetTraceSink([&trace](std::string_view line) { trace += line; });
        EXPECT_EQ(FE::ImportFromLinkedApplication(mSlots->Window(), 5), 0);
        // The sink holds a reference to this round's string, so it must be taken out before the
        // string goes.
        zereviz::debug::SetTraceSink({});
        const std::string expected =
            "<QueueShell> <1> " + source.id.AsStdString() + " " + zereviz::utility::UTF16to8(source.name) + "\r\n";
        // The line is searched for, not compared with the whole trace, so other output does not
        // matter.
        EXPECT_EQ(trace.find(expected) != std::string::npos, row.traced) << row.category << " " << trace;
    }
    EXPECT_EQ(mQueue->GetBatchItemGr(uint64_t(0))->GetClientApp(), 1u);
}

} // namespace
} // namespace qstest
