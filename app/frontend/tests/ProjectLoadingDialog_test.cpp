// The linked-project loading dialog: its progress handling, and a load run
// under it that ends at once, fails, or outlives a close by the user.
#include "FrontendTestSupport.h"

#include <atomic>
#include <future>
#include <thread>

#include "HotlinkRunMedia/HotlinkRunMedia.h"
#include "HotlinkRunMedia/LinkedMediaCreator.h"
#include "ProjectLoadingDialog.h"
#include "QDR/Station.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
using zereviz::utility::Guid;

// A creator of linked media (kind 1) with a project file.
class LinkedCreator
    : public QDR::ObjectImpl<LinkedCreator, QVTBatch::IMediaCreator, HotlinkRunMedia::ILinkedMediaCreator> {
public:
    explicit LinkedCreator(std::u16string project) : mProject(std::move(project)) {}
    QDR::Result GetMedia(bool, BE::Deprecated::IMediaInfoRef&, Kvx::BinaryData&, BE::ISequenceRef&) override
    {
        return QVTBatch::kBatchNoMediaInfo;
    }
    Kvx::BinaryData GetSourceXMP() override { return {}; }
    uint32_t GetCreatorType() override { return 1; }
    zereviz::UTF16String GetSourceName() override { return mProject; }
    void SetEncodeMedia(const TranscodeCore::SourceMedia&, bool) override {}
    QDR::InterfaceRef<QDR::QDRUnknown> GetFootageOverrideSettings() override { return {}; }
    void SetFootageOverrideSettings(QDR::InterfaceRef<QDR::QDRUnknown>) override {}
    QDR::Result Clone(QDR::InterfaceRef<IMediaCreator>&) override { return QVTBatch::kBatchNoMedia; }
    QDR::InterfaceRef<IMediaCreator> GetSelf() override { return QDR::InterfaceRef<IMediaCreator>(this); }
    QDR::Result CreateMediaInfo() override { return 0; }
    void ReleaseMedia() override {}
    void GetSummaries(zereviz::UTF16String&, zereviz::UTF16String&) override {}
    void AddListener(QDR::Listener*) override {}
    void RemoveListener(QDR::Listener*) override {}
    const std::vector<zereviz::UTF16String>& GetSourceFiles() override { return mFiles; }
    zereviz::filesupport::File GetProjectFile() override { return zereviz::filesupport::File(mProject); }
    zereviz::UTF16String GetProjectItemName() override { return u"item"; }
    HotlinkRunMedia::MediaSummary GetMediaSummary() override { return {}; }

private:
    std::u16string mProject;
    std::vector<zereviz::UTF16String> mFiles;
};

class ProjectLoadingTest : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        HotlinkRunMedia::Initialize();
    }
    void TearDown() override
    {
        UIDriver::Reset();
        HotlinkRunMedia::Shutdown();
        FrontendTest::TearDown();
    }
    static void Send(const std::string& key, std::vector<std::u16string> args, const std::u16string& path,
                     const Guid& id, float value)
    {
        QDR::StationUtils::BroadcastMessage(HotlinkRunMedia::GetProgressStation(),
                                            HotlinkRunMedia::HotlinkRunProgress(key, std::move(args), path, id, value));
    }
    // Delivers posted calls until `done` holds (a watchdog, not a time limit).
    static bool DeliverUntil(const std::function<bool()>& done)
    {
        for (int round = 0; round < 30000; ++round) {
            QDR::UILoop::DeliverPosted();
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return false;
    }
    QDR::InterfaceRef<QDR::QDRUnknown> Creator()
    {
        return QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QVTBatch::IMediaCreator*>(new LinkedCreator(mProject)));
    }
    const std::u16string mProject = u"/projects/edit.cwlproj";
};

// Progress of another project changes nothing; a step back above 0.1 of
// the same operation is dropped and one below shown; -1 is unknown progress
// and still sets the text.
TEST_F(ProjectLoadingTest, ProgressHandling)
{
    qelui::ui::NodeRef<FE::ProjectLoadingDialog> dialog(new FE::ProjectLoadingDialog(mProject));
    EXPECT_EQ(dialog->UI_GetTitle(), u"Hotlink Connection");
    EXPECT_EQ(dialog->GetText(), u"Loading Project. This may take a few minutes.");
    const Guid id = Guid::CreateUnique();
    const std::string key = "$$$/QVT/Test/Reading=Reading @0 of @1";
    Send(key, {u"a", u"b"}, u"/projects/other.cwlproj", id, 0.3f);
    EXPECT_EQ(dialog->GetUpdateCount(), 0u);
    EXPECT_EQ(dialog->GetExtraText(), u"");

    struct Step {
        float value;
        bool shown;
        int32_t bar;
    };
    const Step steps[] = {{0.6f, true, 600}, {0.5f, false, 600}, {0.05f, true, 50}};
    size_t updates = 0;
    for (const Step& step : steps) {
        Send(key, {u"clip", std::u16string(u"step")}, mProject, id, step.value);
        updates += step.shown;
        EXPECT_EQ(dialog->GetUpdateCount(), updates) << step.value;
        EXPECT_EQ(dialog->GetProgressBar()->GetValue(), step.bar) << step.value;
    }
    EXPECT_EQ(dialog->GetExtraText(), u"Reading clip of step");
    Send("$$$/QVT/Test/Wait=Waiting", {}, mProject, id, -1.0f);
    EXPECT_EQ(dialog->GetUpdateCount(), updates + 1);
    EXPECT_TRUE(dialog->GetProgressBar()->IsValueUnknown());
    EXPECT_EQ(dialog->GetExtraText(), u"Waiting");
}

// A load that ends at once closes the dialog with its own result, a
// failing one included; the dialog runs modally over no parent here.
TEST_F(ProjectLoadingTest, LoadResults)
{
    for (const int32_t expected : {5, int32_t(0xA0070064)}) {
        UIDriver::Reset();
        // Played only when the close call had not arrived yet.
        UIDriver::QueueModalScript(
            [](qelui::ui::OS_Dialog& dialog) { DeliverUntil([&dialog] { return dialog.IsClosed(); }); },
            "ProjectLoadingDialog");
        EXPECT_EQ(FE::RunProjectLoadWithProgress(Creator(), [expected] { return expected; }), expected);
        EXPECT_EQ(UIDriver::UnscriptedCount(), 0u);
    }
}

// A close by the user while the load runs answers 0xA00F0007 at once; the
// load then completes in the background into live memory, and its late
// close call reaches a dialog nobody shows.
TEST_F(ProjectLoadingTest, UserCloseWhileLoading)
{
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    const size_t nodes = qelui::ui::UI_Node::LiveCount();
    UIDriver::QueueModalScript([](qelui::ui::OS_Dialog& dialog) { UIDriver::CloseDialog(dialog, 0); },
                               "ProjectLoadingDialog");
    const int32_t result = FE::RunProjectLoadWithProgress(Creator(), [released, finished] {
        released.wait();
        finished->store(true);
        return 0;
    });
    EXPECT_EQ(result, FE::kResultProjectLoadClosed);
    // The late close call still holds the dialog.
    EXPECT_GT(qelui::ui::UI_Node::LiveCount(), nodes);
    release.set_value();
    EXPECT_TRUE(DeliverUntil([&] { return finished->load() && qelui::ui::UI_Node::LiveCount() == nodes; }))
        << finished->load() << " " << qelui::ui::UI_Node::LiveCount() << " " << nodes;
}

// A creator without the linked-media interface raises before any dialog.
TEST_F(ProjectLoadingTest, CreatorWithoutProjectInterface)
{
    auto plain = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QVTBatch::IMediaCreator*>(new RecordingCreator));
    bool ran = false;
    EXPECT_THROW(FE::RunProjectLoadWithProgress(plain, [&ran] { return ran = true, 0; }), QDR::NullInterfaceException);
    EXPECT_FALSE(ran);
    for (const LogEntry& e : UIDriver::GetLog())
        EXPECT_NE(e.kind, LogEntry::Kind::ModalRun);
}

} // namespace
} // namespace qstest
