// Commands reach the attachments in order until one handles them; key
// mappings route keys to commands; the menu helpers replace an entry in
// place.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "zeph/app/App.h"
#include "zeph/testing/ZephDriver.h"
#include "zeph/uisupport/Commands.h"
#include "zeph/uisupport/KeyCommands.h"
#include "zeph/uisupport/Menus.h"
#include "zeph/undo/Undo.h"
#include "qelui/ui/Window.h"

using namespace zeph;
using qelui::ui::KeyboardCode;
using zeph::testing::ZephDriver;

namespace {

// Handles the commands it is given and writes every call into a trace.
class RecordingAttachment : public uisupport::CommandAttachment {
public:
    RecordingAttachment(std::string name, std::vector<std::string>& trace, std::vector<int32_t> handles,
                        std::vector<int32_t> disabled = {})
        : mName(std::move(name)), mTrace(trace), mHandles(std::move(handles)), mDisabled(std::move(disabled))
    {
    }
    bool ExecuteCommand(int32_t command) override
    {
        mTrace.push_back(mName + ":" + std::to_string(command));
        return std::find(mHandles.begin(), mHandles.end(), command) != mHandles.end();
    }
    bool QueryCommandEnabled(int32_t command, bool& enabled) override
    {
        if (std::find(mDisabled.begin(), mDisabled.end(), command) == mDisabled.end())
            return false;
        enabled = false;
        return true;
    }
    void EndHold() override { mTrace.push_back(mName + ":end"); }

private:
    std::string mName;
    std::vector<std::string>& mTrace;
    std::vector<int32_t> mHandles, mDisabled;
};

class Commands : public ::testing::Test {
protected:
    void SetUp() override
    {
        qelui::testing::UIDriver::Reset();
        uisupport::KeyCommandManager::GetInstance().RemoveAllKeyMappings();
        mApp = std::make_unique<app::AppBase>();
        auto file = qelui::utility::CreateOSMenu();
        file->AppendItem(u"Add Source...", 50001);
        file->AppendItem(u"Start Queue", 50003);
        file->AppendItem(u"Stop Current File", 50004, false, false);
        file->AppendSeparator();
        file->AppendItem(u"Exit", 50007);
        mApp->GetMainMenu()->AppendSubMenu(u"File", file);
    }
    void TearDown() override { uisupport::KeyCommandManager::GetInstance().RemoveAllKeyMappings(); }

    std::unique_ptr<app::AppBase> mApp;
    std::vector<std::string> mTrace;
};

} // namespace

// A menu command goes to the attachments in the order added until one
// handles it; a destroyed or removed attachment hears nothing more.
TEST_F(Commands, MenuCommandReachesAttachmentsInOrder)
{
    auto& handler = mApp->GetCommandHandler();
    RecordingAttachment first("first", mTrace, {50003});
    auto second = std::make_unique<RecordingAttachment>("second", mTrace, std::vector<int32_t>{50001, 50003});
    handler.AddAttachment(&first);
    handler.AddAttachment(second.get());
    handler.AddAttachment(&first); // kept once, at its first place

    EXPECT_TRUE(ZephDriver::ChooseMenuCommand(50001));
    EXPECT_TRUE(ZephDriver::ChooseMenuCommand(50003));
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50007));
    EXPECT_EQ(mTrace,
              (std::vector<std::string>{"first:50001", "second:50001", "first:50003", "first:50007", "second:50007"}));

    mTrace.clear();
    second.reset();
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50001));
    EXPECT_EQ(mTrace, std::vector<std::string>{"first:50001"});

    mTrace.clear();
    handler.RemoveAttachment(&first);
    EXPECT_EQ(mTrace, std::vector<std::string>{"first:end"});
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50001));
    EXPECT_EQ(handler.CountAttachments(), 0u);
}

// Disabled entries, commands the menu does not hold and commands an
// attachment reports disabled do not run.
TEST_F(Commands, DisabledOrMissingMenuCommandsDoNotRun)
{
    RecordingAttachment rules("rules", mTrace, {}, {50001});
    RecordingAttachment runs("runs", mTrace, {50001, 50004, 60000});
    mApp->GetCommandHandler().AddAttachment(&rules);
    mApp->GetCommandHandler().AddAttachment(&runs);
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50004)); // greyed in the menu
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(60000)); // not in the menu
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50001)); // reported disabled
    EXPECT_TRUE(mTrace.empty());
    bool enabled = true;
    EXPECT_TRUE(mApp->GetCommandHandler().QueryCommandEnabled(50001, enabled));
    EXPECT_FALSE(enabled);
    enabled = true;
    EXPECT_FALSE(mApp->GetCommandHandler().QueryCommandEnabled(50003, enabled));
    EXPECT_TRUE(enabled);
}

// An attachment that destroys a later one while handling a command: the
// destroyed one is not asked.
TEST_F(Commands, AttachmentDestroyedDuringDispatchIsSkipped)
{
    auto victim = std::make_unique<RecordingAttachment>("victim", mTrace, std::vector<int32_t>{50001});
    struct Killer : uisupport::CommandAttachment {
        std::unique_ptr<RecordingAttachment>* target = nullptr;
        bool ExecuteCommand(int32_t) override
        {
            target->reset();
            return false;
        }
    } killer;
    killer.target = &victim;
    mApp->GetCommandHandler().AddAttachment(&killer);
    mApp->GetCommandHandler().AddAttachment(victim.get());
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50001));
    EXPECT_TRUE(mTrace.empty());
}

// Key mappings: the window's rows (a character key with the shortcut
// modifier 4, a toolkit key without one) route their key to the command;
// keys and modifiers without a mapping are not handled.
TEST_F(Commands, KeyMappingsRouteKeysToCommands)
{
    auto& keys = uisupport::KeyCommandManager::GetInstance();
    const auto code = [](uint32_t c) { return static_cast<KeyboardCode>(c); };
    keys.AddKeyMapping(50043, code(0x8000005A), 4, 1, nullptr, false, false); // Z
    keys.AddKeyMapping(50049, code(35), 0, 1, nullptr, false, false);
    keys.AddKeyMapping(60050, code(47), 4, 1, nullptr, true, false);
    RecordingAttachment window("window", mTrace, {50043, 50049});
    mApp->GetCommandHandler().AddAttachment(&window);

    struct Case {
        const char* what;
        KeyboardCode code;
        char16_t character;
        uint32_t modifiers;
        bool handled;
        const char* trace; // the command asked for, or ""
    };
    const Case cases[] = {
        {"Z with 4", KeyboardCode::Character, u'Z', 4, true, "window:50043"},
        {"z with 4", KeyboardCode::Character, u'z', 4, true, "window:50043"},
        {"Z alone", KeyboardCode::Character, u'Z', 0, false, ""},
        {"Z with shift and 4", KeyboardCode::Character, u'Z', 5, false, ""},
        {"Y with 4", KeyboardCode::Character, u'Y', 4, false, ""},
        {"key 35", code(35), 0, 0, true, "window:50049"},
        {"key 47 with 4, nobody handles it", code(47), 0, 4, false, "window:60050"},
        {"unmapped key", KeyboardCode::F2, 0, 0, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mTrace.clear();
        EXPECT_EQ(ZephDriver::PressKeyCommand(c.code, c.character, c.modifiers), c.handled);
        EXPECT_EQ(mTrace,
                  std::string(c.trace).empty() ? std::vector<std::string>{} : std::vector<std::string>{c.trace});
    }
    // A key-up is no key action 1.
    mTrace.clear();
    EXPECT_FALSE(keys.RouteKeyEvent({qelui::ui::kKeyUp, code(35), 0, 0}));
    EXPECT_TRUE(mTrace.empty());
    // The same key again replaces the mapping; the flags are kept.
    keys.AddKeyMapping(50048, code(35), 0, 1, nullptr, false, false);
    EXPECT_EQ(keys.GetKeyMappings().size(), 3u);
    EXPECT_EQ(keys.FindKeyMapping({1, code(35), 0, 0})->command, 50048);
    EXPECT_TRUE(keys.FindKeyMapping({1, code(47), 4, 0})->flag);
}

// The queue's menu switch: find the entry by command, remove it and insert
// the new entry at the same position; a missing command changes nothing.
TEST_F(Commands, MenuEntryReplacedAtItsPosition)
{
    qelui::utility::OS_MenuRef file = uisupport::GetSubMenu(mApp->GetMainMenu(), 0);
    ASSERT_TRUE(file);
    EXPECT_FALSE(uisupport::GetSubMenu(mApp->GetMainMenu(), 1));
    EXPECT_FALSE(uisupport::GetSubMenu(file, 0)); // an item without a sub-menu

    const int32_t at = uisupport::GetItemPosition(file, 50003);
    ASSERT_EQ(at, 1);
    EXPECT_TRUE(uisupport::RemoveItem(file, at));
    EXPECT_TRUE(uisupport::InsertItem(file, at, u"Stop Queue", 50127));
    ASSERT_EQ(file->CountItems(), 5u);
    EXPECT_EQ(file->GetItem(1)->text, u"Stop Queue");
    EXPECT_EQ(file->GetItem(1)->command, 50127);
    EXPECT_TRUE(file->GetItem(1)->enabled);
    EXPECT_EQ(file->GetItem(2)->command, 50004);

    EXPECT_EQ(uisupport::GetItemPosition(file, 50003), -1);
    EXPECT_EQ(uisupport::GetItemPosition(mApp->GetMainMenu(), 50127), -1); // own items only
    EXPECT_FALSE(uisupport::RemoveItem(file, 5));
    EXPECT_FALSE(uisupport::RemoveItem(file, -1));
    EXPECT_FALSE(uisupport::InsertItem(file, -1, u"x", 1));
    EXPECT_TRUE(uisupport::InsertItem(file, 99, u"Last", 50089));
    EXPECT_EQ(file->GetItem(5)->command, 50089);
}

namespace {

// A main window as the queue window is made: a view that routes the keys
// nobody took to the key mappings and carries out commands, posting each
// undoable change as a deed it has already carried out.
class QueueWindowLike : public qelui::ui::UI_LayoutView, public uisupport::CommandAttachment {
public:
    QueueWindowLike() : UI_LayoutView("queue"), undoer(new undo::MultiUndoer(1000))
    {
        uisupport::CommandHandler::GetInstance().AddAttachment(this);
    }
    bool UI_DoKeyboardEvent(const qelui::ui::KeyboardEvent& event) override
    {
        return uisupport::KeyCommandManager::GetInstance().RouteKeyEvent(event);
    }
    bool ExecuteCommand(int32_t command) override
    {
        switch (command) {
        case 50001: {
            class AddDeed : public undo::Deed {
            public:
                explicit AddDeed(std::vector<int>& rows) : Deed(true, true, u" "), mRows(rows) {}
                int32_t Perform() override
                {
                    mRows.push_back(1);
                    return 0;
                }
                int32_t Revert() override
                {
                    mRows.pop_back();
                    return 0;
                }
                bool IsUndoableNow() const override { return !mRows.empty(); }
                bool IsRedoableNow() const override { return true; }

            private:
                std::vector<int>& mRows;
            };
            auto deed = std::make_unique<AddDeed>(rows);
            deed->Perform(); // the creator carries it out, then posts it
            undoer->PostDeed(std::move(deed));
            return true;
        }
        case 50043:
            if (undo::Deed* d = undoer->CouldUndoDeed(); d != nullptr && d->IsUndoableNow())
                undoer->Undo();
            return true;
        case 50044:
            if (undo::Deed* d = undoer->CouldRedoDeed(); d != nullptr && d->IsRedoableNow())
                undoer->Redo();
            return true;
        }
        return false;
    }
    bool QueryCommandEnabled(int32_t command, bool& enabled) override
    {
        if (command == 50043) {
            enabled = undoer->CouldUndoDeed() != nullptr;
            return true;
        }
        return false;
    }
    std::vector<int> rows;
    undo::MultiUndoerRef undoer;
};

} // namespace

// Seam: a key pressed in the host's window reaches the window's view, its
// key mapping, the command handler and the window's command, which posts
// a deed; the menu's Undo and the key's Redo walk it back and forth, and
// the menu's Undo is refused while nothing is left to undo.
TEST_F(Commands, KeyInTheHostWindowPostsAndUndoesADeed)
{
    auto& keys = uisupport::KeyCommandManager::GetInstance();
    keys.AddKeyMapping(50044, static_cast<KeyboardCode>(0x80000059), 4, 1, nullptr, false, false); // Y
    keys.AddKeyMapping(50001, static_cast<KeyboardCode>(0x80000041), 4, 1, nullptr, false, false); // A
    auto edit = qelui::utility::CreateOSMenu();
    edit->AppendItem(u"Undo", 50043);
    mApp->GetMainMenu()->AppendSubMenu(u"Edit", edit);

    qelui::ui::NodeRef<qelui::ui::OS_Window> window(new qelui::ui::OS_Window("QVTHostMainWindow"));
    window->UI_SetLocalRectF({0, 0, 800, 600});
    mApp->GetWorkspace()->SetMainTopLevelWindow(window.get());
    qelui::ui::NodeRef<QueueWindowLike> queue(new QueueWindowLike);
    queue->UI_SetLocalRectF({0, 0, 800, 600});
    queue->SetWantsKeyboardFocus(true);
    app::App::GetApp()->GetWorkspace()->GetMainTopLevelWindow()->ChildPushBack(queue);
    window->Open();
    ASSERT_TRUE(queue->UI_GainKeyboardFocus());

    qelui::testing::UIDriver::PressKey(*window, KeyboardCode::Character, u'a', 4);
    EXPECT_EQ(queue->rows.size(), 1u);
    EXPECT_EQ(queue->undoer->size(), 1u);
    EXPECT_TRUE(ZephDriver::ChooseMenuCommand(50043));
    EXPECT_TRUE(queue->rows.empty());
    EXPECT_EQ(queue->undoer->size(), 1u);
    EXPECT_FALSE(ZephDriver::ChooseMenuCommand(50043)); // nothing left to undo
    qelui::testing::UIDriver::PressKey(*window, KeyboardCode::Character, u'y', 4);
    EXPECT_EQ(queue->rows.size(), 1u);
    window->CloseWindow();
}
