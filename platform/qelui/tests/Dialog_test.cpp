#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "QDR/UILoop.h"
#include "qelui/testing/StrictUIFixture.h"
#include "qelui/ui/Monitors.h"
#include "qelui/ui/NodeManager.h"

using namespace qelui::ui;
using namespace qelui::controls;
using qelui::testing::LogEntry;
using qelui::testing::UIDriver;
namespace dialogs = qelui::dialogs;

namespace {

template <class T, class... A>
NodeRef<T> New(A&&... a)
{
    return NodeRef<T>(new T(std::forward<A>(a)...));
}

// A dialog with OK and Cancel buttons; the OK handler counts its runs.
struct OkCancelDialog {
    NodeRef<UI_Dialog> dialog = New<UI_Dialog>(paintrig::Ref<paintrig::Supplier>(), u"Settings");
    int okHandlerRuns = 0;
    OkCancelDialog()
    {
        dialog->UI_SetIdentifier("settings");
        dialog->UI_SetLocalRectF({0, 0, 300, 200});
        auto ok = New<UI_TextButton>("ok", u"OK");
        auto cancel = New<UI_TextButton>("cancel", u"Cancel");
        ok->NotifyWhenChanged([this](const ChangedMessage&) { ++okHandlerRuns; });
        dialog->GetContentView()->ChildPushBack(ok);
        dialog->GetContentView()->ChildPushBack(cancel);
        dialog->SetButtons(ok.get(), cancel.get());
    }
};

using DialogTest = qelui::testing::StrictUIFixture;

} // namespace

// How each way of closing answers.
TEST_F(DialogTest, ResponseTable)
{
    struct Case {
        const char* name;
        std::function<void(OS_Dialog&)> close;
        int32_t response;
    } cases[] = {
        {"OK button", [](OS_Dialog& d) { UIDriver::Click(d, "ok"); }, 1},
        {"cancel button", [](OS_Dialog& d) { UIDriver::Click(d, "cancel"); }, 0},
        {"Escape", [](OS_Dialog& d) { UIDriver::PressKey(d, KeyboardCode::Escape); }, 0},
        {"Return", [](OS_Dialog& d) { UIDriver::PressKey(d, KeyboardCode::Return); }, 1},
        {"close box", [](OS_Dialog& d) { UIDriver::CloseDialog(d, 0); }, 0},
        {"PostClose", [](OS_Dialog& d) { d.PostClose(); }, 2},
        {"PostClose after SetResponse",
         [](OS_Dialog& d) {
             d.SetResponse(7);
             d.PostClose();
         },
         7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OkCancelDialog d;
        UIDriver::QueueModalScript([&](OS_Dialog& dlg) { c.close(dlg); });
        EXPECT_EQ(d.dialog->RunModal(), c.response);
        EXPECT_FALSE(d.dialog->IsOpen());
        EXPECT_EQ(d.okHandlerRuns, c.response == 1 ? 1 : 0);
    }
    EXPECT_FALSE(UI_NodeManager::Get(false)->HasModalWindow());
}

// The OK handler that writes its flag and closes leaves the response at 2;
// the close box still gives 0.
TEST_F(DialogTest, OkHandlerThatClosesItselfGivesTheCloseResponse)
{
    OkCancelDialog d;
    auto* ok = d.dialog->UI_FindNodeAs<UI_TextButton>("ok");
    ok->NotifyWhenChanged([&](const ChangedMessage&) { d.dialog->PostClose(); });
    std::vector<int32_t> asked;
    d.dialog->SetPostCloseCallback([&](int32_t r) {
        asked.push_back(r);
        return false;
    });
    UIDriver::QueueModalScript([](OS_Dialog& dlg) { UIDriver::Click(dlg, "ok"); });
    EXPECT_EQ(d.dialog->RunModal(), 2);
    EXPECT_EQ(asked, (std::vector<int32_t>{2}));
}

// A post-close callback answering true keeps the dialog open.
TEST_F(DialogTest, PostCloseCallbackCanKeepTheDialogOpen)
{
    OkCancelDialog d;
    int asks = 0;
    d.dialog->SetPostCloseCallback([&](int32_t) { return ++asks < 3; });
    UIDriver::QueueModalScript([&](OS_Dialog& dlg) {
        UIDriver::Click(dlg, "ok");
        EXPECT_TRUE(dlg.IsOpen());
        UIDriver::Click(dlg, "ok");
        EXPECT_TRUE(dlg.IsOpen());
        UIDriver::Click(dlg, "ok");
        EXPECT_FALSE(dlg.IsOpen());
    });
    EXPECT_EQ(d.dialog->RunModal(), 1);
    EXPECT_EQ(asks, 3);
    EXPECT_EQ(d.okHandlerRuns, 3);
}

// A message box from the OK handler answers from the queue inside the run,
// and a nested dialog plays the next script.
TEST_F(DialogTest, NestedRunsInsideAnOkHandler)
{
    OkCancelDialog d;
    uint32_t answer = 0;
    int32_t inner = -1;
    auto* ok = d.dialog->UI_FindNodeAs<UI_TextButton>("ok");
    ok->NotifyWhenChanged([&](const ChangedMessage&) {
        answer = dialogs::messagebox::Messagebox(ok->UI_GetDrawSupplier(), u"Save Preset", u"Overwrite?",
                                                 dialogs::kButtonYes | dialogs::kButtonNo, dialogs::kButtonNo, 1,
                                                 d.dialog.get());
        OkCancelDialog nested;
        nested.dialog->UI_SetIdentifier("nested");
        inner = nested.dialog->RunModal();
        EXPECT_EQ(UI_NodeManager::Get(false)->GetModalWindow(), d.dialog.get());
    });
    UIDriver::QueueMessageBoxAnswer(dialogs::kButtonYes);
    UIDriver::QueueModalScript([](OS_Dialog& dlg) { UIDriver::Click(dlg, "ok"); });
    UIDriver::QueueModalScript([](OS_Dialog& dlg) { UIDriver::CloseDialog(dlg, 5); }, "nested");
    EXPECT_EQ(d.dialog->RunModal(), 1);
    EXPECT_EQ(answer, dialogs::kButtonYes);
    EXPECT_EQ(inner, 5);
    const auto& log = UIDriver::GetLog();
    auto box =
        std::find_if(log.begin(), log.end(), [](const LogEntry& e) { return e.kind == LogEntry::Kind::MessageBox; });
    ASSERT_NE(box, log.end());
    EXPECT_EQ(box->buttons, 0x50u);
    EXPECT_EQ(box->defaultButton, 0x40u);
    EXPECT_EQ(box->icon, 1);
    EXPECT_EQ(box->parent, d.dialog.get());
    EXPECT_EQ(box->title, u"Save Preset");
    EXPECT_TRUE(box->fromQueue);
}

// A listener closing the dialog from a call posted to the UI thread ends the
// run; a timer fires inside a modal run on the virtual clock.
TEST_F(DialogTest, PostedCallsAndTimersRunInsideAModalRun)
{
    OkCancelDialog d;
    UIDriver::QueueModalScript([](OS_Dialog& dlg) {
        QDR::UILoop::Post([&dlg] {
            dlg.SetResponse(1);
            dlg.PostClose();
        });
    });
    EXPECT_EQ(d.dialog->RunModal(), 1);

    struct TimerNode : UI_SubView {
        OS_Dialog* dialog = nullptr;
        bool UI_DoTimerNotify(int32_t) override
        {
            dialog->PostClose();
            return true;
        }
    };
    OkCancelDialog e;
    auto timer = New<TimerNode>();
    timer->dialog = e.dialog.get();
    e.dialog->GetContentView()->ChildPushBack(timer);
    timer->UI_InstallTimer(1.0);
    UIDriver::QueueModalScript([](OS_Dialog& dlg) {
        UIDriver::AdvanceClock(0.5);
        EXPECT_TRUE(dlg.IsOpen());
        UIDriver::AdvanceClock(0.5);
        EXPECT_FALSE(dlg.IsOpen());
    });
    EXPECT_EQ(e.dialog->RunModal(), 2);
}

// Without a script the run ends at once with 0 and is logged as unscripted.
TEST(DialogUnscriptedTest, UnscriptedRunClosesWithZeroAndIsLogged)
{
    UIDriver::Reset();
    OkCancelDialog d;
    EXPECT_EQ(d.dialog->RunModal(), 0);
    UIDriver::QueueModalScript([](OS_Dialog&) {}); // does nothing: still open after it
    EXPECT_EQ(d.dialog->RunModal(), 0);
    EXPECT_EQ(UIDriver::UnscriptedCount(), 2u);
    EXPECT_EQ(d.okHandlerRuns, 0);
    UIDriver::Reset();
}

TEST_F(DialogTest, SmallDialogsAnswerFromTheQueueAndLogTheirArguments)
{
    UIDriver::QueueInputBoxAnswer(true, u"My preset");
    dialogs::UTF16String text = u"Untitled";
    EXPECT_TRUE(dialogs::SimpleInputBox(nullptr, u"Name", u"Preset name:", text, 0, nullptr));
    EXPECT_EQ(text, u"My preset");

    dialogs::OS_FileSaveAsDialog save;
    save.SetFilters({{u"Preset(*.epr)", u"epr;", u"epr"}, {u"All(*.*)", u"*", u""}});
    save.SetOptions(6);
    save.SetDefaultName(u"a.epr");
    save.SetWindowTitle(u"Export");
    UIDriver::QueueFileDialogAnswer(1, {u"/tmp/a.epr"}, 1);
    EXPECT_EQ(save.RunModal(), 1);
    EXPECT_EQ(save.GetFile(), u"/tmp/a.epr");
    EXPECT_EQ(save.GetSelectedFilter(), 1);

    dialogs::OS_FolderChooserDialog folder;
    UIDriver::QueueFileDialogAnswer(1, {u"/media/in"});
    EXPECT_EQ(folder.RunModal(), 1);
    EXPECT_EQ(folder.GetDirectory(), u"/media/in");

    const LogEntry& e = UIDriver::GetLog()[1];
    EXPECT_EQ(e.kind, LogEntry::Kind::FileDialog);
    EXPECT_EQ(e.identifier, "save");
    EXPECT_EQ(e.filters.size(), 2u);
    EXPECT_EQ(e.flags, 6u);
    EXPECT_EQ(e.title, u"Export");
    EXPECT_EQ(e.texts.front(), u"a.epr");
}

// Without answers: the default button, not confirmed, cancelled; each logged.
TEST_F(DialogTest, SmallDialogsWithoutAnswersGiveTheirDefaults)
{
    EXPECT_EQ(dialogs::messagebox::Messagebox(nullptr, u"T", u"M", 0x850, 0x40, 2, nullptr), 0x40u);
    dialogs::UI_MessageBox box(nullptr, u"T", u"M", dialogs::kButtonOK | dialogs::kButtonCancel, 0x10, 0, UI_NodeRef());
    EXPECT_EQ(box.RunModal(), dialogs::kButtonOK); // a default outside the set falls back to the first
    EXPECT_EQ(box.GetResponse(), dialogs::kButtonOK);
    dialogs::messagebox::ShowStop(nullptr, u"Error", u"Failed", nullptr);
    dialogs::UTF16String text = u"keep";
    EXPECT_FALSE(dialogs::SimpleInputBox(nullptr, u"T", u"L", text, 0, nullptr));
    EXPECT_EQ(text, u"keep");
    dialogs::OS_FileOpenDialog open;
    EXPECT_EQ(open.RunModal(), 0);
    EXPECT_TRUE(open.GetFiles().empty());
    const auto& log = UIDriver::GetLog();
    ASSERT_EQ(log.size(), 5u);
    for (const auto& e : log)
        EXPECT_FALSE(e.fromQueue);
    EXPECT_EQ(log[2].icon, dialogs::kIconStop);
    EXPECT_EQ(log[2].buttons, dialogs::kButtonOK);
}

// A dialog nobody counts (made on the stack) runs and is not deleted by the
// references the run takes on the way.
TEST_F(DialogTest, UncountedDialogRunsWithoutBeingDeleted)
{
    UI_Dialog dialog(paintrig::Make<paintrig::Supplier>(), u"On the stack");
    auto ok = New<UI_TextButton>("ok", u"OK");
    dialog.GetContentView()->ChildPushBack(ok);
    dialog.SetOkButton(ok.get());
    UIDriver::QueueModalScript([](OS_Dialog& d) { UIDriver::PressKey(d, KeyboardCode::Return); });
    EXPECT_EQ(dialog.RunModal(), 1);
    EXPECT_EQ(dialog.GetRefCount(), 0);
}

// Centred on its parent's window (or the screen without one); the content
// view follows the dialog's size.
TEST_F(DialogTest, CenterAndContentSize)
{
    auto main = New<OS_Window>("main");
    main->UI_SetLocalRectF({100, 50, 800, 600});
    auto anchor = New<UI_SubView>("anchor");
    main->ChildPushBack(anchor);
    OkCancelDialog d;
    auto child = New<UI_Dialog>(paintrig::Ref<paintrig::Supplier>(), u"Child", anchor.get());
    child->UI_SetLocalRectF({0, 0, 200, 100});
    child->Center();
    EXPECT_EQ(child->UI_GetLocalRectF(), (Rect{400, 300, 200, 100}));
    EXPECT_EQ(child->GetContentView()->UI_GetLocalRectF(), (Rect{0, 0, 200, 100}));
    d.dialog->Center();
    EXPECT_EQ(d.dialog->UI_GetLocalRectF(), (Rect{810, 440, 300, 200}));
    d.dialog->SetMinimumSize({150, 80});
    EXPECT_EQ(d.dialog->GetMinimumSize(), (Size{150, 80}));
}

// The callers' constructor forms; several files only where the open dialog
// allows them; a folder chooser confirmed on its default folder answers it;
// a confirmation naming nothing is a cancel.
TEST_F(DialogTest, FileDialogsWithSeveralFilesAndDefaultFolders)
{
    const std::vector<dialogs::FileDialogFilterInfo> filters = {{u"Media", u"mov;mp4", u"mov"}, {u"All", u"*", u""}};
    struct Case {
        const char* name;
        std::function<std::unique_ptr<dialogs::OS_FileDialogBase>()> make;
        int32_t response;
        std::vector<std::u16string> answer, files;
    } cases[] = {
        {"open, several allowed",
         [&] { return std::make_unique<dialogs::OS_FileOpenDialog>(nullptr, filters, 0, 5); },
         1,
         {u"/in/a.mov", u"/in/b.mov"},
         {u"/in/a.mov", u"/in/b.mov"}},
        {"open, one allowed",
         [&] { return std::make_unique<dialogs::OS_FileOpenDialog>(nullptr, filters, 1, 4); },
         1,
         {u"/in/a.mov", u"/in/b.mov"},
         {u"/in/a.mov"}},
        {"save as",
         [&] { return std::make_unique<dialogs::OS_FileSaveAsDialog>(nullptr, filters, 1, u"out.mov", 14); },
         1,
         {u"/out/x.mov", u"/out/y.mov"},
         {u"/out/x.mov"}},
        {"folder on its default",
         [&] {
             auto d = std::make_unique<dialogs::OS_FolderChooserDialog>(nullptr, 4);
             d->SetDefaultDirectory(u"/home/me/Videos");
             return d;
         },
         1,
         {},
         {u"/home/me/Videos"}},
        {"folder chosen",
         [&] {
             auto d = std::make_unique<dialogs::OS_FolderChooserDialog>(nullptr, 4);
             d->SetDefaultDirectory(u"/home/me/Videos");
             return d;
         },
         1,
         {u"/media/out"},
         {u"/media/out"}},
        {"open confirmed on nothing",
         [&] { return std::make_unique<dialogs::OS_FileOpenDialog>(nullptr, filters, 0, 5); },
         0,
         {},
         {}},
        {"folder without default confirmed on nothing",
         [&] { return std::make_unique<dialogs::OS_FolderChooserDialog>(nullptr, 0); },
         0,
         {},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto dialog = c.make();
        UIDriver::QueueFileDialogAnswer(1, c.answer);
        EXPECT_EQ(dialog->RunModal(), c.response);
        EXPECT_EQ(dialog->GetResponse(), c.response);
        EXPECT_EQ(dialog->GetFiles(), c.files);
        EXPECT_EQ(UIDriver::GetLog().back().paths, c.files);
    }
    dialogs::OS_FolderChooserDialog folder(nullptr, 4);
    folder.SetDefaultDirectory(u"/home/me/Videos");
    folder.SetWindowTitle(u"Choose a Folder");
    UIDriver::QueueFileDialogAnswer(1);
    folder.RunModal();
    EXPECT_EQ(folder.GetDirectory(), u"/home/me/Videos");
    const LogEntry& e = UIDriver::GetLog().back();
    EXPECT_EQ(e.identifier, "folder");
    EXPECT_EQ(e.flags, 4u);
    EXPECT_EQ(e.texts[1], u"/home/me/Videos");
    dialogs::OS_FileOpenDialog open(nullptr, filters, 1, 5);
    EXPECT_EQ(open.GetSelectedFilter(), 1);
    EXPECT_EQ(open.GetFilters(), filters);
}

// Dialogs centre on the configured main monitor without a parent and stay
// on the monitor of their parent's window.
TEST_F(DialogTest, CentringFollowsTheMonitors)
{
    SetMonitorRects({{0, 0, 1280, 1024}, {1280, 0, 1920, 1080}});
    EXPECT_EQ(GetMonitorRects().size(), 2u);
    EXPECT_EQ(GetMonitorRectAt({1500, 10}), (Rect{1280, 0, 1920, 1080}));
    EXPECT_EQ(GetMonitorRectAt({-5, 10}), (Rect{0, 0, 1280, 1024}));
    auto lone = New<UI_Dialog>(paintrig::Ref<paintrig::Supplier>(), u"Lone");
    lone->UI_SetLocalRectF({0, 0, 280, 24});
    lone->Center();
    EXPECT_EQ(lone->UI_GetLocalRectF(), (Rect{500, 500, 280, 24}));

    // A parent window hanging off the right monitor's right edge: the
    // centred dialog is pulled back onto that monitor.
    auto main = New<OS_Window>("main");
    main->UI_SetLocalRectF({2800, 100, 600, 400});
    auto child = New<UI_Dialog>(paintrig::Ref<paintrig::Supplier>(), u"Child", main.get());
    child->UI_SetLocalRectF({0, 0, 500, 200});
    child->Center();
    EXPECT_EQ(child->UI_GetLocalRectF(), (Rect{2700, 200, 500, 200}));
    SetMonitorRects({});
    EXPECT_EQ(GetMonitorRects(), (std::vector<Rect>{{0, 0, 1920, 1080}}));
}

namespace {
struct ExposedFixture : qelui::testing::StrictUIFixture {
    void TestBody() override {}
    using StrictUIFixture::SetUp;
    using StrictUIFixture::TearDown;
};
ExposedFixture* gFixture = nullptr;
} // namespace

// The strict fixture turns an unscripted run into a failure of the test.
TEST(StrictFixtureTest, UnscriptedRunFailsTheTest)
{
    ExposedFixture fixture;
    gFixture = &fixture;
    fixture.SetUp();
    {
        OkCancelDialog d;
        d.dialog->RunModal();
    }
    EXPECT_NONFATAL_FAILURE(gFixture->TearDown(), "a modal run was not scripted");
    UIDriver::Reset();
    gFixture = nullptr;
}

// A name typed into a field and Return: a field that keeps Return takes the
// first press as the end of the typing (the dialog stays open); one whose
// Return presses the default button closes the dialog with OK at once,
// with the typed text committed.
TEST_F(DialogTest, TheFirstReturnAfterTypingPressesOkWhenTheFieldSaysSo)
{
    for (const bool pressesDefault : {false, true}) {
        OkCancelDialog d;
        auto name = New<UI_TextEdit>("name");
        name->SetReturnPressesDefault(pressesDefault);
        d.dialog->GetContentView()->ChildPushBack(name);
        int presses = 0;
        UIDriver::QueueModalScript([&](OS_Dialog& dialog) {
            ASSERT_TRUE(name->UI_GainKeyboardFocus());
            UIDriver::PressKey(dialog, KeyboardCode::Character, u'x');
            UIDriver::PressKey(dialog, KeyboardCode::Return);
            ++presses;
            if (!dialog.IsClosed()) {
                UIDriver::PressKey(dialog, KeyboardCode::Return);
                ++presses;
            }
        });
        EXPECT_EQ(d.dialog->RunModal(), 1) << pressesDefault;
        EXPECT_EQ(presses, pressesDefault ? 1 : 2) << pressesDefault;
        EXPECT_EQ(name->GetValue(), u"x");
        EXPECT_EQ(d.okHandlerRuns, 1);
    }
}
