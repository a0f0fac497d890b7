// The main window's test fixture: the queue view's fixture with a host view,
// an application whose first menu holds the Start Queue entry, a test clock
// for the front end's stopwatches, the encoding log in the test's folder
// and the window made by the entry point.
#pragma once

#include <fstream>
#include <sstream>

#include "FrontendConstants.h"
#include "QVTWindowImpl.h"
#include "QueueViewSupport.h"
#include "TestClock.h"
#include "UsageRecorder.h"
#include "appground/LogFile.h"
#include "qelcore/Clock.h"
#include "qelui/ui/NodeManager.h"
#include "zeph/app/App.h"
#include "zeph/testing/ZephDriver.h"
#include "zeph/uisupport/KeyCommands.h"

namespace qstest {

using QVT::Frontend::QVTWindowImpl;
using Access = QVT::Frontend::QVTWindowImpl::TestAccess;

// Tests call MakeWindow once SetUp has passed, then read the window through the helpers below.
// Rule, Control, Button and MessageLine dereference the window, so they need a live one.
class WindowTest : public QueueViewTest {
protected:
    void SetUp() override
    {
        QueueViewTest::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so this check keeps
        // the rest from running on a half-built fixture.
        if (HasFatalFailure())
            return;
        auto& prefs = QVT::foundation::CPreferences::GetInstance();
        // Every key the test does not set is missing.
        prefs.ClearPreferences();
        prefs.SetBoolValue("IncrementOutputFilePath", false);
        mQueueFile = mDir.File("queue.xml");
        mListFile = mDir.File("watch.xml");
        prefs.SetStringValue("Batch Save Location", U16(mQueueFile));
        prefs.SetStringValue("Watch Folder Info Save Location", U16(mListFile));
        prefs.SetBoolValue("StartWhenIdle", false);
        prefs.SetBoolValue("DisplayPreview", false);
        mLogFile = mDir.File("encoding.log");
        // The log object is a singleton that outlives the test, so the path is set before
        // ClearLog; in the other order the clearing would hit the previously set file.
        QVT::foundation::LogFile::GetInstance()->SetLogFilePath(U16(mLogFile));
        QVT::foundation::LogFile::GetInstance()->ClearLog();

        mApp = std::make_unique<zeph::app::AppBase>();
        auto file = qelui::utility::OS_MenuRef(new qelui::utility::OS_Menu());
        // FileMenu reports these entries with their ids, for example "Start Queue:50003".
        file->AppendItem(u"Add Source...", 50001);
        file->AppendItem(u"Start Queue", 50003);
        file->AppendItem(u"Stop Current File", 50004);
        auto main = qelui::utility::OS_MenuRef(new qelui::utility::OS_Menu());
        main->AppendSubMenu(u"File", file);
        mApp->SetMainMenu(main);

        // The key mappings are process-wide, so they are cleared here and again in TearDown to
        // keep tests independent of their order.
        zeph::uisupport::KeyCommandManager::GetInstance().RemoveAllKeyMappings();
        mHost = qelui::ui::NodeRef<qelui::ui::UI_SubView>(new qelui::ui::UI_SubView("host"));
        mHost->UI_SetLocalRectF({0, 0, 809, 635});
        mSlots->Window()->ChildPushBack(qelui::ui::UI_NodeRef(mHost));
        // These two flags are static and belong to no single window; without the reset a test
        // would start with what the last window left in them.
        QVTWindowImpl::FirstDrawPending() = true;
        QVTWindowImpl::IdleSuspendedByModal() = false;
        UsageRecorder::Pairs().clear();
    }
    // Teardown runs inward out: the window leaves the host, the host leaves the slots' window, and
    // then the base fixture ends. The application goes after them, so it still exists while the
    // window is being released.
    void TearDown() override
    {
        Release();
        // The host is still null when SetUp returned early.
        if (mHost)
            mSlots->Window()->ChildRemove(mHost.get());
        mHost = {};
        // This runs after each test, whether or not RegisterUsageService was called, so no
        // registration reaches the next test.
        QDR::ClassFactory::UnregisterQDRClass(QVT::Frontend::kUsageLoggingClassID);
        QueueViewTest::TearDown();
        mApp.reset();
        zeph::uisupport::KeyCommandManager::GetInstance().RemoveAllKeyMappings();
    }

    QVTWindowImpl& MakeWindow()
    {
        mWindow = QVT::CreateQueueShell(mHost.get());
        EXPECT_TRUE(mWindow);
        Deliver();
        return *Window();
    }
    // Null before MakeWindow and after Release, because dynamic_cast passes a null pointer
    // through.
    QVTWindowImpl* Window() { return dynamic_cast<QVTWindowImpl*>(mWindow.Get_NoThrow()); }
    void Release()
    {
        // The window is detached from the host before the fixture's own reference is dropped. A
        // second call, such as TearDown's after a test has released the window itself, finds no
        // window and skips this step.
        if (QVTWindowImpl* window = Window())
            mHost->ChildRemove(window);
        mWindow = nullptr;
        Deliver();
    }
    // What QueryCommandEnabled answers for the command: "-" when it does
    // not rule, else "1" or "0".
    std::string Rule(int32_t command)
    {
        // The return value says whether the window rules on the command, and the out parameter
        // holds the ruling, so a disabled command gives "0" and an unknown one "-".
        bool enabled = false;
        if (!Window()->QueryCommandEnabled(command, enabled))
            return "-";
        return enabled ? "1" : "0";
    }
    template <class T>
    T& Control(const char* id)
    {
        return UIDriver::FindAs<T>(*Window(), id);
    }
    qelui::controls::UI_TextButton& Button(const char* id) { return Control<qelui::controls::UI_TextButton>(id); }
    std::u16string MessageLine()
    {
        return Control<qelui::controls::UI_StaticText>("UI_StaticText_Message_Value").GetValue();
    }
    // The first menu's entries as "text:command".
    std::vector<std::string> FileMenu()
    {
        std::vector<std::string> items;
        // Index 0 is the File submenu that SetUp appended. The entries are read anew on each call,
        // so a test can compare the list before and after an action.
        for (const auto& item : mApp->GetMainMenu()->GetItem(0)->subMenu->GetItems())
            items.push_back(zereviz::utility::UTF16to8(item.text) + ":" + std::to_string(item.command));
        return items;
    }
    // The encoding log as text, read through iconv from UTF-16.
    std::string LogText()
    {
        const std::string out = mDir.File("log.txt");
        const std::string command = "iconv -f UTF-16LE -t UTF-8 '" + mLogFile + "' > '" + out + "' 2>/dev/null";
        // A failed conversion, for instance of a log that was never written, gives the same empty
        // text as an empty log.
        if (std::system(command.c_str()) != 0)
            return "";
        std::ifstream in(out, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    void RegisterUsageService()
    {
        // ASSERT_EQ leaves the function with a plain return, which is why this helper returns
        // void; the caller goes on after a failure unless it checks for one.
        ASSERT_EQ(QDR::ClassFactory::RegisterQDRClass(QVT::Frontend::kUsageLoggingClassID, "kUsageLogging",
                                                      "UsageRecorder", &UsageRecorder::Create,
                                                      QDR::QDRGetClassCategories),
                  QDR::kSuccess);
    }

    std::string mQueueFile, mListFile, mLogFile;
    std::unique_ptr<zeph::app::AppBase> mApp;
    qelui::ui::NodeRef<qelui::ui::UI_SubView> mHost;
    QVT::IQVTWindowRef mWindow;
};

} // namespace qstest
