#include "Windowed.h"

#include <chrono>
#include <clocale>
#include <exception>
#include <functional>

#include "QDR/UILoop.h"
#include "appground/DamagedFile.h"
#include "appground/Preferences.h"
#include "batch/BatchFactory.h"
#include "QDR/ClassFactory.h"
#include "batch/BatchConstants.h"
#include "qelcore/Config.h"
#include "qelcore/FileSupport.h"
#include "qelui/gtk/View.h"
#include "queueshell/Language.h"
#include "queueshell/QVTWindow.h"
#include "zeph/uisupport/Commands.h"
#include "zeph/uisupport/KeyCommands.h"

namespace qvthost {

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

constexpr const char* kBatchSaveLocation = "Batch Save Location";
constexpr uint16_t kEnglishLanguageID = 0x0409;

// The window's texts are English, the only language whose texts are
// installed, whatever the preference or the desktop's language asks; the
// toolkit's own texts (the file chooser's) follow them, not the locale.
void ApplyLanguage(std::ostream& report)
{
    const uint16_t chosen = QVT::Frontend::GetLanguageIDFromPref();
    if (chosen != 0 && chosen != kEnglishLanguageID)
        report << "qvthost: the language chosen in the preferences has no texts installed; the window is in English\n";
    std::setlocale(LC_MESSAGES, "C");
}

} // namespace

UTF16String ChooseQueueFile(const std::optional<std::string>& chosen)
{
    auto& prefs = QVT::foundation::CPreferences::GetInstance();
    UTF16String path;
    if (chosen) {
        path = zereviz::filesupport::File(UTF8to16(*chosen)).FullPath();
        prefs.SetStringValue(kBatchSaveLocation, path);
        return path;
    }
    if (prefs.GetStringValue(kBatchSaveLocation, path) && !path.empty())
        return path;
    // Nothing else writes the key: the queue goes beside the watch-folder list.
    const zereviz::filesupport::Dir folder(zereviz::filesupport::Dir::PrefDir(), zereviz::config::GetClientVersion());
    path = zereviz::filesupport::File(folder, u"Queue.xml").FullPath();
    prefs.SetStringValue(kBatchSaveLocation, path);
    return path;
}

QueueWindowRun::QueueWindowRun(HostApplication& application, WindowedRun run, std::ostream& report)
    : mApplication(application), mRun(std::move(run)), mReport(report)
{
}

QueueWindowRun::~QueueWindowRun() { Close(); }

bool QueueWindowRun::Open()
{
    ApplyLanguage(mReport);
    mQueueFile = ChooseQueueFile(mRun.queueFile);
    try {
        zereviz::filesupport::File(mQueueFile).Parent().Create();
    } catch (const std::exception& e) {
        mReport << "qvthost: the queue file's folder cannot be made: " << e.what() << "\n";
    }

    // The saved queue first: the window makes its rows from what the queue
    // holds when it is made. The load's own announcements go out before
    // anyone listens, so the restored groups are not taken as new ones.
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    QVTBatch::IBatchRef queue = factory ? factory->LoadBatch(mQueueFile) : QVTBatch::IBatchRef();
    // The window saves its queue at the end: a file that was not read is
    // kept aside first, never replaced.
    if (auto* impl = dynamic_cast<QVTBatch::BatchFactory*>(factory.Get()); impl && impl->GetLoadResult() < 0) {
        const UTF16String kept = QVT::foundation::KeepDamagedFile(mQueueFile, impl->GetLoadFailure());
        mReport << "qvthost: the queue file " << UTF16to8(mQueueFile)
                << " cannot be restored: " << UTF16to8(impl->GetLoadFailure()) << "; "
                << (kept.empty() ? "it could not be kept aside" : "kept as " + UTF16to8(kept)) << "\n";
    }
    QDR::UILoop::DeliverPosted();
    mReport << "qvthost: queue " << UTF16to8(mQueueFile) << " restored (" << (queue ? queue->GetBatchItemGrCount() : 0)
            << " groups)\n";

    qelui::ui::UI_SubView& content = mApplication.GetContentView();
    try {
        mWindow = QVT::CreateQueueShell(&content);
    } catch (const std::exception& e) {
        mReport << "qvthost: the queue window could not be made: " << e.what() << "\n";
        return false;
    }
    if (!mWindow) {
        mReport << "qvthost: the queue window could not be made\n";
        return false;
    }
    // The queue window fills the content as the window is resized.
    for (size_t i = 0; i < content.UI_GetChildCount(); ++i)
        content.UI_GetChild(i)->UI_SetLayoutBinding(qelui::ui::kBindStretchWidth | qelui::ui::kBindStretchHeight);
    // The main menu as the window's menu bar: its items reach the command
    // handler, enabled as its attachments rule when a menu opens.
    qelui::gtk::SetMenuBar(
        mApplication.GetMainWindow(), mApplication.GetApp().GetMainMenu(),
        [this](int32_t command) { mApplication.GetApp().DoMenuCommand(command); },
        [](int32_t command, bool& enabled) {
            return zeph::uisupport::CommandHandler::GetInstance().QueryCommandEnabled(command, enabled);
        },
        [](int32_t command, uint32_t& code, uint32_t& modifiers) {
            for (const auto& mapping : zeph::uisupport::KeyCommandManager::GetInstance().GetKeyMappings())
                if (mapping.command == command && mapping.keyAction == qelui::ui::kKeyDown) {
                    code = uint32_t(mapping.code);
                    modifiers = mapping.modifiers;
                    return true;
                }
            return false;
        });
    qelui::gtk::Show(mApplication.GetMainWindow());
    mReport << "qvthost: queue window shown\n";

    mApplication.SetQuitHandler([this] {
        mQuit = true;
        qelui::view::QuitLoop();
    });
    if (factory && queue)
        if (QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(queue))
            mNext = encoder->GetProgressCallback();
    mDeadline = mRun.pumpMs ? std::chrono::steady_clock::now() + std::chrono::milliseconds(*mRun.pumpMs)
                            : std::chrono::steady_clock::time_point::max();
    mIdle = QDR::UILoop::AddIdleCallback([this] {
        if (mNext)
            mNext();
        if (mWindow)
            mWindow->OnIdle();
        if (!mTimeUp && !mQuit && std::chrono::steady_clock::now() >= mDeadline) {
            mTimeUp = true;
            qelui::view::QuitLoop();
        }
        return false;
    });
    return true;
}

void QueueWindowRun::Run()
{
    if (!mWindow)
        return;
    qelui::view::RunLoop();
    if (mTimeUp)
        mReport << "qvthost: UI loop ran for " << *mRun.pumpMs << " ms\n";
    else
        mReport << "qvthost: the window was closed\n";
}

void QueueWindowRun::Close()
{
    if (!mWindow)
        return;
    QDR::UILoop::RemoveIdleCallback(mIdle);
    mApplication.SetQuitHandler(nullptr);
    mApplication.StoreWindowFrame();
    qelui::gtk::Hide(mApplication.GetMainWindow());
    // The window goes out of the host's view, then its last reference:
    // its destructor stops the encoder and saves the queue.
    qelui::ui::UI_SubView& content = mApplication.GetContentView();
    for (size_t i = content.UI_GetChildCount(); i-- > 0;)
        content.ChildRemove(content.UI_GetChild(i));
    mWindow = nullptr;
    mNext = nullptr;
    QDR::UILoop::RunUntilIdle();
    mReport << "qvthost: queue window released\n";
}

bool RunQueueWindow(HostApplication& application, const WindowedRun& run, std::ostream& report)
{
    QueueWindowRun windowed(application, run, report);
    if (!windowed.Open())
        return false;
    windowed.Run();
    windowed.Close();
    return true;
}

} // namespace qvthost
