// The open/save dialog object and the folder chooser, answered from the
// driver's queue.
#include "WindowFixture.h"
#include "qelcore/FileSupport.h"
#include "qelui/ui/ViewHooks.h"
#include "tunedeck/QVTFileDialog.h"

namespace {

using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
using zereviz::UTF16String;

class FileDialogTest : public tdtest::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        QVT::CreateFileDialog(&mDialog);
        ASSERT_NE(mDialog, nullptr);
    }
    void TearDown() override
    {
        mDialog->Release();
        WindowTest::TearDown();
    }
    uint32_t RunSave(const char16_t* name = u"Untitled")
    {
        return mDialog->Run(false, u"epr", name, {u"Presets"}, {u"*.epr"}, &Root(), nullptr, nullptr);
    }
    std::vector<LogEntry> FileDialogs() const
    {
        std::vector<LogEntry> out;
        for (const LogEntry& e : UIDriver::GetLog())
            if (e.kind == LogEntry::Kind::FileDialog)
                out.push_back(e);
        return out;
    }
    UTF16String Path()
    {
        UTF16String p;
        mDialog->GetPath(p);
        return p;
    }
    QVT::QVTFileDialog* mDialog = nullptr;
};

// Records what a dialog was asked with, and leaves the answer headless.
struct RequestRecorder : qelui::ui::ViewHooks {
    std::vector<qelui::ui::FileDialogRequest> requests;
    bool FileDialog(const qelui::ui::FileDialogRequest& r, int32_t&, std::vector<UTF16String>&, int32_t&) override
    {
        requests.push_back(r);
        return false;
    }
};

// The filters come from the two lists, the last one preselected; with none
// the index one below zero goes with an empty list.
TEST_F(FileDialogTest, FiltersAndTheirPreselection)
{
    RequestRecorder recorder;
    qelui::ui::ViewHooks* previous = qelui::ui::SetViewHooks(&recorder);
    EXPECT_EQ(
        mDialog->Run(true, u"epr", nullptr, {u"A", u"B", u"C"}, {u"*.a", u"*.b", u"*.c"}, &Root(), nullptr, nullptr),
        1u);
    EXPECT_EQ(mDialog->Run(true, u"epr", nullptr, {}, {}, &Root(), nullptr, nullptr), 1u);
    qelui::ui::SetViewHooks(previous);
    ASSERT_EQ(recorder.requests.size(), 2u);
    EXPECT_EQ(recorder.requests[0].selectedFilter, 2);
    using Filter = qelui::dialogs::FileDialogFilterInfo;
    EXPECT_EQ(recorder.requests[0].filters,
              (std::vector<Filter>{{u"A", u"*.a", u"*.a"}, {u"B", u"*.b", u"*.b"}, {u"C", u"*.c", u"*.c"}}));
    EXPECT_EQ(static_cast<uint32_t>(recorder.requests[1].selectedFilter), 0xFFFFFFFFu);
    EXPECT_TRUE(recorder.requests[1].filters.empty());
}

// Open mode gives the first chosen file unchanged, with its flags, title and
// folder in the log.
TEST_F(FileDialogTest, OpenModeKeepsTheFirstFile)
{
    UIDriver::QueueFileDialogAnswer(1, {u"/tmp/presets/a.epr", u"/tmp/presets/b.epr"});
    EXPECT_EQ(
        mDialog->Run(true, u"epr", u"ignored", {u"Presets"}, {u"*.epr"}, &Root(), u"/tmp/presets", u"Import Preset"),
        0u);
    EXPECT_EQ(Path(), u"/tmp/presets/a.epr");
    const auto logged = FileDialogs();
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].identifier, "open");
    EXPECT_EQ(logged[0].flags, 4u);
    EXPECT_EQ(logged[0].title, u"Import Preset");
    EXPECT_EQ(logged[0].texts.at(1), u"/tmp/presets");
    EXPECT_EQ(logged[0].parent, &Root());
}

// Save mode ends the path with "." and the extension, once.
TEST_F(FileDialogTest, SaveModeEndsWithTheExtensionOnce)
{
    struct Row {
        const char16_t* chosen;
        const char16_t* stored;
    };
    for (Row row : {Row{u"/tmp/p/Mine", u"/tmp/p/Mine.epr"}, Row{u"/tmp/p/Mine.epr", u"/tmp/p/Mine.epr"},
                    Row{u"/tmp/p/Mine.EPR", u"/tmp/p/Mine.EPR.epr"}, Row{u"/tmp/p/a.epr.x", u"/tmp/p/a.epr.x.epr"}}) {
        UIDriver::QueueFileDialogAnswer(1, {row.chosen});
        EXPECT_EQ(RunSave(), 0u);
        EXPECT_EQ(Path(), row.stored);
    }
    const auto logged = FileDialogs();
    ASSERT_FALSE(logged.empty());
    EXPECT_EQ(logged[0].identifier, "save");
    EXPECT_EQ(logged[0].flags, 14u);
    EXPECT_EQ(logged[0].texts.at(0), u"Untitled");
    EXPECT_EQ(logged[0].title, u"");
}

// A cancelled run answers 1 and keeps the earlier path.
TEST_F(FileDialogTest, CancelKeepsTheEarlierPath)
{
    EXPECT_EQ(RunSave(), 1u);
    EXPECT_EQ(Path(), u"");
    UIDriver::QueueFileDialogAnswer(1, {u"/tmp/p/First"});
    EXPECT_EQ(RunSave(), 0u);
    UIDriver::QueueFileDialogAnswer(0);
    EXPECT_EQ(RunSave(), 1u);
    EXPECT_EQ(Path(), u"/tmp/p/First.epr");
}

// The preset extension and folder; no interface is offered; the count.
TEST_F(FileDialogTest, DefaultsAndCounting)
{
    UTF16String text;
    mDialog->GetDefaultExtension(text);
    EXPECT_EQ(text, u".epr");
    mDialog->GetDefaultFolder(text);
    const auto app = zereviz::filesupport::Dir::AppDir().FullPath();
    EXPECT_EQ(text, zereviz::filesupport::Dir(zereviz::filesupport::Dir::AppDir(), u"Presets").FullPath());
    EXPECT_EQ(text.substr(0, app.size()), app);
    EXPECT_NE(text.find(u"Presets"), UTF16String::npos);

    void* out = &text;
    EXPECT_EQ(mDialog->QueryInterface(QVT::IVUnknown::kIID, &out), QVT::kResultNotSupported);
    EXPECT_EQ(out, &text);
    mDialog->SetDialogOption(3);
    EXPECT_EQ(mDialog->AddRef(), 2u);
    EXPECT_EQ(mDialog->Release(), 1u);
}

// The folder chooser is parented on the caller's root node, opens in the
// default folder and answers the chosen folder, or nothing on a cancel.
TEST_F(FileDialogTest, ChooseFolderParentsOnTheRoot)
{
    auto* panel = new qelui::ui::UI_SubView();
    mWindow->Add(panel, {10, 10, 300, 100});
    QVT::QVTButtonWindow* browse = nullptr;
    QVT::CreateButtonWindow(&browse, 1, panel);

    UIDriver::QueueFileDialogAnswer(1, {u"/tmp/out"});
    UTF16String folder;
    QVT::ChooseFolder(folder, u"/tmp/start", browse);
    EXPECT_EQ(folder, zereviz::filesupport::Dir(u"/tmp/out").FullPath());
    UIDriver::QueueFileDialogAnswer(0);
    QVT::ChooseFolder(folder, u"/tmp/start", browse);
    EXPECT_EQ(folder, u"");

    const auto logged = FileDialogs();
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[0].identifier, "folder");
    EXPECT_EQ(logged[0].parent, &Root());
    EXPECT_NE(logged[0].parent, browse->GetOSWindow());
    EXPECT_EQ(logged[0].flags, 0u);
    EXPECT_EQ(logged[0].texts.at(1), u"/tmp/start");

    // The file chooser opens nothing.
    folder = u"left over";
    QVT::ChooseFile(folder, u"/tmp/start", browse);
    EXPECT_EQ(folder, u"");
    EXPECT_EQ(FileDialogs().size(), 2u);
}

} // namespace
