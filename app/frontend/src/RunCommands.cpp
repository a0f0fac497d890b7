/*
 * Carries out the queue, log and help commands, each through an Execute that returns 0 whatever
 * happened. The queue commands ask for the batch or its encoder anew on each run and do nothing
 * when there is none, so they keep no reference between runs. Both log commands go through
 * OpenLog, which reports trouble in a message box; the help command does its own reporting the
 * same way.
 */
#include "Commands.h"
#include "CommandSupport.h"
#include "QDR/Language.h"
#include "QDR/StringUtils.h"
#include "QDR/UILoop.h"
#include "Win32/Process.h"
#include "appground/LogFile.h"
#include "queueshell/Dialogs.h"
#include "queueshell/Frontend.h"
#include "zhclient/HelpClient.h"

namespace QVT::Frontend {

int32_t SaveQueue::Execute()
{
    if (QVTBatch::IBatchRef batch = GetBatch())
        batch->Save(UTF16String(mPath));
    return 0;
}

int32_t StartQueue::Execute()
{
    if (QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder())
        encoder->Start();
    return 0;
}

int32_t PauseQueue::Execute()
{
    if (QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder())
        encoder->Pause();
    return 0;
}

int32_t StopQueue::Execute()
{
    if (QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder()) {
        // Made before the stop and ended by Done right after it, so the cursor spans just this one
        // call.
        BusyCursor cursor;
        encoder->Stop(true);
        cursor.Done();
    }
    return 0;
}

int32_t StopCurrentFile::Execute()
{
    if (QVTBatch::IBatchEncoderRef encoder = GetBatchEncoder()) {
        BusyCursor cursor;
        encoder->StopCurrentItem();
        cursor.Done();
    }
    return 0;
}

namespace {
// The path is the opener's one argument: no shell sees it. When no opener
// could start (none installed, or it cannot run), or the opener ends with a
// failure, the user is told where the log is instead of nothing happening.
void OpenLog(const UTF16String& path)
{
    // Can run long after OpenLog has returned, so the lambda holds its own copy of the path, and
    // so does the one it posts.
    auto failed = [path](int status) {
        // The opener is reaped on a thread of its own; the message is the UI's.
        QDR::UILoop::Post([path, status] {
            Dialogs::DisplayMessageBox(
                Localized("$$$/QVT/Frontend/OpenLogErrorTitle=Log"),
                Localized("$$$/QVT/Frontend/OpenLogFailedMessage=The program that opens the log failed with exit "
                          "status") +
                    u" " + zereviz::utility::UTF8to16(std::to_string(status)) + u": " + path,
                Dialogs::kMessageBoxOK, Dialogs::kIcon2);
        });
    };
    // True means an opener was started and a later failure comes through the callback; false means
    // the callback has nothing to report and the box below does it.
    if (Win32::OpenDocument(zereviz::utility::UTF16to8(path), failed))
        return;
    Dialogs::DisplayMessageBox(Localized("$$$/QVT/Frontend/OpenLogErrorTitle=Log"),
                               Localized("$$$/QVT/Frontend/OpenLogErrorMessage=No program could open the log:") + u" " +
                                   path,
                               Dialogs::kMessageBoxOK, Dialogs::kIcon2);
}
} // namespace

int32_t ShowLog::Execute()
{
    OpenLog(foundation::LogFile::GetInstance()->GetLogFilePath());
    return 0;
}

int32_t ShowErrors::Execute()
{
    OpenLog(foundation::LogFile::GetInstance()->GetErrorLogFilePath());
    return 0;
}

int32_t HelpUsingQVTCmd::Execute()
{
    const std::string language = QDR::MakeStdString(QDR::GetLanguageString());
    // Key of the first step that failed, null when both worked. The page is asked for only after
    // the initialization returned 0, so at most one message is shown.
    const char* failure = nullptr;
    if (InitializeTollanHelpClient("Reelmill_Tyr5", language, 0) != 0)
        failure = "$$$/QVT/Frontend/QVTHelpInitErrorMessage=Tollan Help initialization failed.";
    else if (DisplayTollanHelpClientPage("ZH_HOME") != 0)
        failure = "$$$/QVT/Frontend/QVTHelpLaunchErrorMessage=Tollan Help client failed to launch.";
    if (failure)
        Dialogs::DisplayMessageBox(Localized("$$$/QVT/Frontend/QVTHelpErrorTitle=Help Error"), Localized(failure),
                                   Dialogs::kMessageBoxOK, Dialogs::kIcon1);
    return 0;
}

} // namespace QVT::Frontend
