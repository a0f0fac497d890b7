#include "Windowed.h"

#include <chrono>
#include <exception>
#include <functional>

#include "QDR/UILoop.h"
#include "appground/Preferences.h"
#include "batch/BatchFactory.h"
#include "QDR/ClassFactory.h"
#include "batch/BatchConstants.h"
#include "qelcore/Config.h"
#include "qelcore/FileSupport.h"
#include "qelui/gtk/View.h"
#include "queueshell/QVTWindow.h"
#include "zeph/uisupport/Commands.h"

namespace qvthost {

namespace {

using zereviz::UTF16String;
using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;

constexpr const char* kBatchSaveLocation = "Batch Save Location";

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

bool RunQueueWindow(HostApplication& application, const WindowedRun& run, std::ostream& report)
{
    const UTF16String queueFile = ChooseQueueFile(run.queueFile);
    try {
        zereviz::filesupport::File(queueFile).Parent().Create();
    } catch (const std::exception& e) {
        report << "qvthost: the queue file's folder cannot be made: " << e.what() << "\n";
    }

    qelui::ui::UI_SubView& content = application.GetContentView();
    QVT::IQVTWindowRef window;
    try {
        window = QVT::CreateQueueShell(&content);
    } catch (const std::exception& e) {
        report << "qvthost: the queue window could not be made: " << e.what() << "\n";
        return false;
    }
    if (!window) {
        report << "qvthost: the queue window could not be made\n";
        return false;
    }
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    QVTBatch::IBatchRef queue = factory ? factory->LoadBatch(queueFile) : QVTBatch::IBatchRef();
    // The queue view makes its rows from the queue's messages.
    QDR::UILoop::DeliverPosted();
    report << "qvthost: queue " << UTF16to8(queueFile) << " restored ("
           << (queue ? queue->GetBatchItemGrCount() : 0) << " groups)\n";

    // The main menu as the window's menu bar: its items reach the command
    // handler, enabled as its attachments rule when a menu opens.
    qelui::gtk::SetMenuBar(
        application.GetMainWindow(), application.GetApp().GetMainMenu(),
        [&application](int32_t command) { application.GetApp().DoMenuCommand(command); },
        [](int32_t command, bool& enabled) {
            return zeph::uisupport::CommandHandler::GetInstance().QueryCommandEnabled(command, enabled);
        });
    qelui::gtk::Show(application.GetMainWindow());
    report << "qvthost: queue window shown\n";

    bool quit = false;
    application.SetQuitHandler([&quit] {
        quit = true;
        qelui::view::QuitLoop();
    });
    std::function<void()> next;
    if (factory && queue)
        if (QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(queue))
            next = encoder->GetProgressCallback();
    const auto deadline = run.pumpMs ? std::chrono::steady_clock::now() + std::chrono::milliseconds(*run.pumpMs)
                                     : std::chrono::steady_clock::time_point::max();
    bool timeUp = false;
    const auto idle = QDR::UILoop::AddIdleCallback([&] {
        if (next)
            next();
        window->OnIdle();
        if (!timeUp && !quit && std::chrono::steady_clock::now() >= deadline) {
            timeUp = true;
            qelui::view::QuitLoop();
        }
        return false;
    });
    qelui::view::RunLoop();
    QDR::UILoop::RemoveIdleCallback(idle);
    application.SetQuitHandler(nullptr);
    if (timeUp)
        report << "qvthost: UI loop ran for " << *run.pumpMs << " ms\n";
    else
        report << "qvthost: the window was closed\n";

    application.StoreWindowFrame();
    qelui::gtk::Hide(application.GetMainWindow());
    // The window goes out of the host's view, then its last reference:
    // its destructor stops the encoder and saves the queue.
    for (size_t i = content.UI_GetChildCount(); i-- > 0;)
        content.ChildRemove(content.UI_GetChild(i));
    window = nullptr;
    QDR::UILoop::RunUntilIdle();
    report << "qvthost: queue window released\n";
    return true;
}

} // namespace qvthost
