// The run commands against the real encoder, the queue's save, the two log
// commands through the desktop opener and the help command's messages.
#include "FrontendTestSupport.h"

#include <filesystem>
#include <fstream>
#include <thread>

#include "BE/Catalogue.h"
#include "BE/XMLFile.h"
#include "QDR/Language.h"
#include "QDR/StringUtils.h"
#include "Win32/Process.h"
#include "batch/BatchQueue.h"
#include "appground/LogFile.h"
#include "qelui/ui/NodeManager.h"
#include "zhclient/HelpClient.h"

namespace qstest {
namespace {

namespace FE = QVT::Frontend;
namespace fs = std::filesystem;

template <class C, class... A>
int32_t RunCommand(A&&... args)
{
    zereviz::utility::RefPtr<C> command(new C(std::forward<A>(args)...));
    return command->Execute();
}

// Holds each export after its first chunk while the hold file exists.
class RunCommandsTest : public FrontendTest {
protected:
    void SetUp() override
    {
        FrontendTest::SetUp();
        mHold = mDir.File("hold");
        std::ofstream(mHold).put('1');
        setenv("FAKEEXPORTER_HOLD", mHold.c_str(), 1);
    }
    void TearDown() override
    {
        fs::remove(mHold);
        unsetenv("FAKEEXPORTER_HOLD");
        FrontendTest::TearDown();
    }
    bool WaitUntilHeld()
    {
        auto next = mSlots->Encoder()->GetProgressCallback();
        for (int round = 0; round < 20000; ++round) {
            if (fs::exists(mHold + ".waiting"))
                return true;
            QDR::UILoop::RunFor(std::chrono::milliseconds(2));
            next();
        }
        return false;
    }
    std::string mHold;
};

// Each run command's effect on the encoder's state, and the busy cursor of
// the two stop commands shown and taken back.
TEST_F(RunCommandsTest, EncoderStates)
{
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    const ItemIDVector pairs = AddGroup(1);
    const auto encoder = mSlots->Encoder();
    EXPECT_EQ(RunCommand<FE::StartQueue>(), 0);
    EXPECT_EQ(encoder->GetState(), 2);
    ASSERT_TRUE(WaitUntilHeld()) << Item(pairs[0])->GetStatus();
    EXPECT_EQ(RunCommand<FE::PauseQueue>(), 0);
    EXPECT_EQ(encoder->GetState(), 1);
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusPaused);
    EXPECT_EQ(RunCommand<FE::StartQueue>(), 0);
    EXPECT_EQ(encoder->GetState(), 2);

    size_t changes = nodes->GetCursorChangeCount();
    EXPECT_EQ(RunCommand<FE::StopCurrentFile>(), 0);
    EXPECT_EQ(Item(pairs[0])->GetStatus(), QVTBatch::kStatusStopped);
    EXPECT_EQ(nodes->GetCursorChangeCount(), changes + 2);
    EXPECT_EQ(nodes->GetCurrentCursor(), 0);

    changes = nodes->GetCursorChangeCount();
    EXPECT_EQ(RunCommand<FE::StopQueue>(), 0);
    // Stopping until the aborted export has ended.
    EXPECT_EQ(encoder->GetState(), 3);
    fs::remove(mHold);
    auto next = encoder->GetProgressCallback();
    for (int round = 0; round < 20000 && encoder->GetState() != 0; ++round) {
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
        next();
    }
    EXPECT_EQ(encoder->GetState(), 0);
    EXPECT_EQ(nodes->GetCursorChangeCount(), changes + 2);
    EXPECT_EQ(nodes->GetCurrentCursor(), 0);

    // Nothing encodes: stopping leaves the encoder stopped and still takes
    // the busy cursor back.
    changes = nodes->GetCursorChangeCount();
    EXPECT_EQ(RunCommand<FE::StopQueue>(), 0);
    EXPECT_EQ(encoder->GetState(), 0);
    EXPECT_EQ(nodes->GetCursorChangeCount(), changes + 2);
    EXPECT_EQ(nodes->GetCurrentCursor(), 0);
}

// Without a queue and encoder every run command does nothing and answers 0.
TEST_F(FrontendTest, RunCommandsWithoutQueue)
{
    mSlots.reset();
    auto* nodes = qelui::ui::UI_NodeManager::Get(false);
    const size_t changes = nodes->GetCursorChangeCount();
    EXPECT_EQ(RunCommand<FE::SaveQueue>(U16(mDir.File("none.xml"))), 0);
    EXPECT_EQ(RunCommand<FE::StartQueue>(), 0);
    EXPECT_EQ(RunCommand<FE::PauseQueue>(), 0);
    EXPECT_EQ(RunCommand<FE::StopQueue>(), 0);
    EXPECT_EQ(RunCommand<FE::StopCurrentFile>(), 0);
    EXPECT_EQ(nodes->GetCursorChangeCount(), changes);
    EXPECT_FALSE(fs::exists(mDir.File("none.xml")));
    mSlots = std::make_unique<FE::testing::FrontendSlots>();
}

// The saved queue file loads back with the same groups.
TEST_F(FrontendTest, SaveQueueWritesAFileThatReloads)
{
    const ItemIDVector a = AddGroup(1);
    const ItemIDVector b = AddGroup(2);
    const std::string path = mDir.File("saved queue.xml");
    EXPECT_EQ(RunCommand<FE::SaveQueue>(U16(path)), 0);
    ASSERT_TRUE(fs::exists(path));
    auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
    ASSERT_TRUE(reader);
    reader->SetAllowedClasses(QVTBatch::Batch::AllowedClasses());
    EXPECT_GE(reader->ReadFromFile(U16(path)), 0);
    std::ifstream in(path);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    for (const auto& id : {a[0].groupID, b[0].groupID, b[1].itemID})
        EXPECT_NE(text.find(id.AsStdString()), std::string::npos);
}

// A program that writes each argument it gets on a line of its record.
std::string Recorder(const std::string& dir)
{
    std::string path = dir + "/opener.sh";
    std::ofstream(path) << "#!/bin/sh\n"
                           "out=\"$(dirname \"$0\")/opened.txt\"\n"
                           "{ for a in \"$@\"; do echo \"$a\"; done; } > \"$out.tmp\"\n"
                           "mv \"$out.tmp\" \"$out\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}
std::vector<std::string> Opened(const std::string& dir)
{
    const std::string path = dir + "/opened.txt";
    // A watchdog for the child, not a time limit on the test.
    for (int i = 0; i < 30000 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    fs::remove(path);
    return lines;
}

// The logs reach the opener as one argument each, however odd the folder's
// name, without a shell; a fresh tree opens a log that does not exist yet.
TEST_F(FrontendTest, LogsOpenAsOneArgument)
{
    const std::string prefs = mDir.File("prefs a\"b;c");
    fs::create_directories(prefs);
    const char* before = std::getenv("QVT_PREFS_DIR");
    const std::string saved = before ? before : "";
    setenv("QVT_PREFS_DIR", prefs.c_str(), 1);
    QVT::foundation::LogFile::Terminate();
    setenv("QVT_OPEN_COMMAND", Recorder(mDir.Path()).c_str(), 1);

    auto* log = QVT::foundation::LogFile::GetInstance();
    const std::string logPath = zereviz::utility::UTF16to8(log->GetLogFilePath());
    const std::string errorPath = zereviz::utility::UTF16to8(log->GetErrorLogFilePath());
    ASSERT_EQ(logPath.rfind(prefs, 0), 0u) << logPath;
    fs::remove(logPath);
    EXPECT_EQ(RunCommand<FE::ShowLog>(), 0);
    EXPECT_EQ(Opened(mDir.Path()), std::vector<std::string>{logPath});
    EXPECT_EQ(RunCommand<FE::ShowErrors>(), 0);
    EXPECT_EQ(Opened(mDir.Path()), std::vector<std::string>{errorPath});
    EXPECT_TRUE(MessageBoxes().empty());

    // No opener that can start: the user is told where the log is.
    setenv("QVT_OPEN_COMMAND", (mDir.Path() + "/no such opener").c_str(), 1);
    EXPECT_EQ(RunCommand<FE::ShowErrors>(), 0);
    const auto boxes = MessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    ASSERT_FALSE(boxes[0].texts.empty());
    EXPECT_NE(zereviz::utility::UTF16to8(boxes[0].texts.back()).find(errorPath), std::string::npos)
        << zereviz::utility::UTF16to8(boxes[0].texts.back());

    // An opener that starts but fails: the user is told, with its status.
    const std::string failing = mDir.File("failing opener.sh");
    std::ofstream(failing) << "#!/bin/sh\nexit 3\n";
    fs::permissions(failing, fs::perms::owner_all);
    setenv("QVT_OPEN_COMMAND", failing.c_str(), 1);
    EXPECT_EQ(RunCommand<FE::ShowLog>(), 0);
    // A watchdog for the child, not a time limit on the test.
    for (int i = 0; i < 30000 && MessageBoxes().size() < 2; ++i)
        QDR::UILoop::RunFor(std::chrono::milliseconds(2));
    const auto failed = MessageBoxes();
    ASSERT_EQ(failed.size(), 2u);
    ASSERT_FALSE(failed[1].texts.empty());
    const std::string said = zereviz::utility::UTF16to8(failed[1].texts.back());
    EXPECT_NE(said.find(logPath), std::string::npos) << said;
    EXPECT_NE(said.find("status 3"), std::string::npos) << said;

    unsetenv("QVT_OPEN_COMMAND");
    QVT::foundation::LogFile::Terminate();
    setenv("QVT_PREFS_DIR", saved.c_str(), 1);
}

// The help command shows exactly one of its two messages for each answer
// of the client, and none when both calls succeed.
TEST_F(FrontendTest, HelpMessages)
{
    struct Row {
        int32_t initialize, page;
        const char16_t* text;
        int pageRequests;
    };
    const Row rows[] = {
        {1, 0, u"Tollan Help initialization failed.", 0},
        {0, 1, u"Tollan Help client failed to launch.", 1},
        {0, 0, nullptr, 1},
    };
    for (const Row& row : rows) {
        UIDriver::Reset();
        zhclient::testing::ResetAnswers();
        zhclient::testing::SetAnswers(row.initialize, row.page);
        EXPECT_EQ(RunCommand<FE::HelpUsingQVTCmd>(), 0);
        const auto boxes = MessageBoxes();
        const auto calls = zhclient::testing::GetCalls();
        EXPECT_EQ(calls.productID, "Reelmill_Tyr5");
        EXPECT_EQ(calls.language, QDR::MakeStdString(QDR::GetLanguageString()));
        EXPECT_EQ(calls.flags, 0);
        EXPECT_EQ(calls.displayCount, row.pageRequests);
        if (row.pageRequests) {
            EXPECT_EQ(calls.pageKey, "ZH_HOME");
        }
        if (!row.text) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].title, u"Help Error");
        ASSERT_FALSE(boxes[0].texts.empty());
        EXPECT_EQ(boxes[0].texts[0], row.text);
        EXPECT_EQ(boxes[0].buttons, qelui::dialogs::kButtonOK);
        EXPECT_EQ(boxes[0].icon, 1);
    }
    zhclient::testing::ResetAnswers();
}

} // namespace
} // namespace qstest
