// The export from the settings dialog: a fresh encoder with the dialog's
// settings, the questions before it starts, the encode on a CPU-bound
// executor under a progress dialog, and how it ends.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>

#include "HoneybellSupport/SDKErrors.h"
#include "QDR/ClassFactory.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/OperationMessages.h"
#include "QDR/UILoop.h"
#include "appground/AppUtils.h"
#include "qelcore/Localizer.h"
#include "qelcore/String.h"
#include "qelcore/Threads.h"
#include "qelui/ui/NodeManager.h"
#include "transcodecore/EncoderFactory.h"
#include "transcodecore/EngineConstants.h"
#include "transcodecore/MediaHelpers.h"
#include "transcodecore/XMPHelpers.h"
#include "tunedeck/MessageBox.h"
#include "tunedeck/Messages.h"
#include "tunedeck/SettingsDialogViews.h"
#include "tunedeck/Transcoder.h"

namespace QVTUI {

using zereviz::UTF16String;
using zereviz::config::Localize;

namespace {

// Where an export's progress reports go; the view is cleared when the
// export ends.
struct ProgressSink {
    // Held by the progress callback for as long as it uses the view, and by ExportNow when it
    // clears the view.
    std::mutex lock;
    SuperSettingsView* view = nullptr;
};
constexpr char kGeneralCaption[] = "$$$/QVTTuneDeck/GeneralCaption=Tollan Reelmill";
constexpr char kQuestionTitle[] = "$$$/QVT/libraries/tunedeck/TollanReelmill=Tollan Reelmill";
// Marks mProgress as already displayed. It lies outside both the 0 to 1000 scale and
// kUnknownProgress.
constexpr int32_t kNoNews = -1000;
constexpr int32_t kUnknownProgress = -1;
// Negative like a failure, yet FinishExport closes the dialog for it without a message.
constexpr int32_t kResultClosesLikeSuccess = int32_t(0xA00F0007);
// Caps one wait, so the loop returns to the progress dialog, and notices a cancel, even when the
// encoder reports nothing.
constexpr std::chrono::milliseconds kLongestWait{100};

UTF16String Joined(const std::vector<UTF16String>& paths)
{
    UTF16String text;
    for (const UTF16String& path : paths)
        text += (text.empty() ? u"" : u", ") + path;
    return text;
}

// Any answer other than Yes counts as No.
bool AskYes(const paintrig::Supplier* supplier, qelui::ui::UI_Node* parent, const UTF16String& text)
{
    return QVTMessageBox(supplier, parent, Localize(kQuestionTitle), text, kMessageBoxType_YesNo, kIcon_Warning) ==
           kResponse_Yes;
}

// Picks the results whose message FinishExport takes from the event buffer; other failures are
// translated by ExportResultToErrorString.
bool UsesEventBuffer(int32_t result)
{
    return result == int32_t(0xA0070213) || result == int32_t(0x20070214) || result == int32_t(0x20070215) ||
           result == int32_t(0xA0140259);
}

// A bare file name gives an empty folder, and ExportNow then skips its free-space question.
UTF16String FolderOf(const UTF16String& path)
{
    return zereviz::utility::UTF8to16(std::filesystem::path(zereviz::utility::UTF16to8(path)).parent_path().string());
}
} // namespace

paintrig::Ref<paintrig::Supplier> SuperSettingsView::OwnSupplier() const
{
    paintrig::Supplier* supplier = UI_GetDrawSupplier();
    if (supplier == nullptr)
        return {};
    // The Retain adds the count that the adopting Ref will later release; without it the Ref would
    // give up a count it never took.
    supplier->Retain();
    return paintrig::Ref<paintrig::Supplier>::Adopt(supplier);
}

// ---- reports of the encoder ---------------------------------------------------

void SuperSettingsView::SetExportProgress(float fraction)
{
    // Stores thousandths rounded to the nearest: 0.4567 becomes 457. The value is written before
    // mNews is raised, so a loop woken by the news finds it.
    mProgress = int32_t(std::floor(double(fraction) * 1000 + 0.5));
    // Allows ExportNow to show the time estimate in place of the description.
    mDescriptionShown = false;
    {
        std::lock_guard<std::mutex> lock(mProgressLock);
        mNews = true;
    }
    mProgressNews.notify_all();
}

// Only stores the text. The loop reads it together with the next progress value, so a description
// alone does not wake the loop.
void SuperSettingsView::SetOperationDescription(const UTF16String& text)
{
    std::lock_guard<std::mutex> lock(mProgressLock);
    mProgressText = text;
    mDescriptionShown = true;
}

void SuperSettingsView::SetOperationProgress(const UTF16String& text, float fraction, bool hasFraction)
{
    SetOperationDescription(text);
    if (hasFraction) {
        // Comes after the description on purpose: it marks the description as replaceable and
        // wakes the loop.
        SetExportProgress(fraction);
    } else {
        // Raises no news, so the loop picks this up after its wait runs out, at most about
        // kLongestWait later.
        mProgress = kUnknownProgress;
    }
}

// Ends the loop in ExportNow. The flag is set under the lock that WaitForNews holds while testing
// it, so the wake-up cannot fall between test and wait. ExportNow also calls this when the encode
// does not start.
void SuperSettingsView::SetExportComplete()
{
    {
        std::lock_guard<std::mutex> lock(mProgressLock);
        mExportDone = true;
        mNews = true;
    }
    mProgressNews.notify_all();
}

bool SuperSettingsView::ExportDone()
{
    std::lock_guard<std::mutex> lock(mProgressLock);
    return mExportDone;
}

void SuperSettingsView::WaitForNews()
{
    ++mExportWaits;
    std::unique_lock<std::mutex> lock(mProgressLock);
    // Calls waiting for the UI thread must not be held up, so the loop goes straight back to the
    // dialog.
    if (QDR::UILoop::PendingCount() > 0)
        return;
    // The condition covers news that arrived before the wait began, as well as spurious wake-ups.
    // Consuming mNews afterwards makes the next call wait for something new.
    mProgressNews.wait_for(lock, kLongestWait, [this] { return mNews || mExportDone; });
    mNews = false;
}

// ---- the export -------------------------------------------------------------------

void SuperSettingsView::ExportNow()
{
    // 1. The range of the current entry.
    const uint32_t index = uint32_t(std::max(mTranscoder->GetCurrentMediaIndex(), 0));
    uint32_t option = 0;
    qelmediatypes::TickTime in, out;
    mTranscoder->GetExportRange(index, option, in, out);

    // 2, 3. A fresh encoder for the current entry.
    const auto factory =
        QDR::CreateClassInstanceRef<TranscodeCore::IEncoderFactory>(TranscodeCore::kEncoderFactoryClassID);
    if (!factory)
        throw QDR::NullInterfaceException();
    const QVT::MediaEntry media = mTranscoder->GetCurrentMedia();
    const Zq::IExporterModuleRef module = mTranscoder->GetExporterModule();
    TranscodeCore::IEncoderRef encoder;
    try {
        uint32_t flags = 0;
        encoder = factory->CreateEncoder(media.mSource, media.mItem, module, UTF16String(), flags);
    } catch (const QDR::NullInterfaceException&) {
        encoder = nullptr;
    }
    if (!encoder) {
        QVTMessageBox(UI_GetDrawSupplier(), UI_GetRootNode(), Localize(kGeneralCaption),
                      Localize("$$$/QVTTuneDeck/WriterLoadErrorCaption=Writer Error"), kMessageBoxType_OK,
                      kIcon_Question);
        return;
    }

    // 4. The dialog's settings.
    const TranscodeCore::IEncoderRef dialogEncoder = mTranscoder->GetEncoder();
    if (!dialogEncoder || !module)
        throw QDR::NullInterfaceException();
    TranscodeCore::IPresetRef settings;
    // The settings cross over as a preset: the dialog's encoder writes it and the fresh one
    // applies it, so the dialog's encoder is not the one that exports.
    dialogEncoder->CreatePresetFromSettings(settings);
    encoder->ApplyPreset(settings);
    // A module without XMP support gets the default options instead of the dialog's choice.
    encoder->SetXMPExportOptions(SupportsXMP(module) ? mTranscoder->GetXMPExportOptions()
                                                     : uint32_t(TranscodeCore::GetDefaultXMPExportOptions()));

    // 5, 6. Files the export would replace.
    const UTF16String outputName = mTranscoder->GetOutputFileName();
    std::vector<UTF16String> extensions;
    // One export can write several files, so the encoder lists the extensions, and each is
    // combined with the output name and looked up on disk.
    encoder->GetOutputFiles(extensions);
    std::vector<UTF16String> present;
    TranscodeCore::AnyFilePresentOnDisk(TranscodeCore::GetOutputFilesFromBaseNameAndExtensions(outputName, extensions),
                                        present);
    if (!present.empty()) {
        const UTF16String text =
            present.size() == 1
                ? Localize("$$$/QVT/libraries/tunedeck/OutputFileAlreadyExists=File @0 already exists. Do you want "
                           "to replace it?",
                           {Joined(present)})
                : Localize("$$$/QVT/libraries/tunedeck/OutputFilesAlreadyExists=Files @0 already exist. Do you want "
                           "to replace them?",
                           {Joined(present)});
        // Declining here leaves the disk as it was, because the files are deleted only just before
        // the encode.
        if (!AskYes(UI_GetDrawSupplier(), UI_GetRootNode(), text))
            return;
    }

    // 7. Room for the estimate.
    const UTF16String folder = FolderOf(outputName);
    uint64_t freeBytes = 0;
    // The question is skipped when the folder is empty or missing, or when the free space cannot
    // be read. An estimate equal to the free space also passes without a question.
    if (!folder.empty() && std::filesystem::is_directory(zereviz::utility::UTF16to8(folder)) &&
        QDR::DiskUtils::GetFreeSpaceFromPath(folder, freeBytes) >= 0 && mEstimatedFileSize > freeBytes) {
        const UTF16String text = Localize("$$$/QVT/libraries/tunedeck/NotEnoughSpace=Encode requires at least @0 "
                                          "space in @1 to finish successfully. Do you still want to start the encode?",
                                          {QDR::DiskUtils::MakeDiskSpaceString(mEstimatedFileSize), folder});
        if (!AskYes(UI_GetDrawSupplier(), UI_GetRootNode(), text))
            return;
    }

    // 8, 9. The reports and the progress dialog.
    encoder->AddListener(this);
    const UTF16String sourceName = media.mSource ? media.mSource->GetName() : UTF16String();
    mProgressDialog = qelui::ui::NodeRef<qelui::dialogs::UI_ProgressDialog>(new qelui::dialogs::UI_ProgressDialog(
        OwnSupplier(), Localize("$$$/QVT/TuneDeck/EncodingTitle=Encoding @0", {sourceName}), UTF16String(),
        UI_GetRootNode(), false, true));
    mProgressDialog->UI_Show();
    mProgressDialog->Center();

    // 10. A still of a single-frame format is the current frame.
    if (module->SingleFrame() && !encoder->IsStillSequence())
        mTranscoder->GetMediaCurrentTime(index, in);

    // 11. The packet with the source's merged in.
    const uint8_t* bytes = mTranscoder->GetXMPData();
    const uint32_t size = mTranscoder->GetXMPDataSize();
    // A null pointer or a zero size gives an empty packet.
    Kvx::BinaryData ours = bytes != nullptr && size > 0 ? Kvx::BinaryData(bytes, size) : Kvx::BinaryData();
    Kvx::BinaryData merged(ours);
    Kvx::BinaryData source(mTranscoder->GetSourceXMP());
    // Without source metadata of its own, the transcoder's callbacks are asked for it, with the
    // range as step 10 left it.
    if (source.empty()) {
        if (const auto callbacks = mTranscoder->GetCallbacks())
            source = callbacks->OnGetSourceXMP(in, out);
    }
    TranscodeCore::MergeXMPData(source, ours, merged);
    encoder->SetXMP(merged);

    // 12. The rest of the settings.
    encoder->SetOutputName(outputName);
    encoder->SetTopLevelTemplateFilePath(mTranscoder->GetXMPTemplateName());
    encoder->SetPantryTemplateFilePath(mTranscoder->GetXMPThinningTemplateName());
    encoder->SetTimecodeBase(mTranscoder->GetCurrentTime());
    encoder->SetUsePreviews(mTranscoder->GetUsePreviews());
    encoder->SetMaxRenderQuality(mTranscoder->GetMaxRenderQuality());
    encoder->SetFrameBlending(mTranscoder->GetFrameBlending());
    encoder->SetCompletionExecutor(zereviz::threads::CreateCPUBoundExecutor());
    // The encoder may report progress from its own thread after the export
    // has ended and this view is gone: the callback reaches the view only
    // while the export runs, and an ending export waits for a report in
    // flight.
    auto sink = std::make_shared<ProgressSink>();
    sink->view = this;
    encoder->SetProgressCallback([sink](float fraction) {
        std::lock_guard<std::mutex> lock(sink->lock);
        if (sink->view)
            sink->view->SetExportProgress(fraction);
    });

    // 13, 14. The replaced files go only now, when the encode starts.
    {
        // Reset before Encode, since reports may arrive as soon as it starts; a completion flag
        // left from an earlier export would end the loop at once.
        std::lock_guard<std::mutex> lock(mProgressLock);
        mExportDone = false;
        mNews = false;
        mProgressText.clear();
    }
    mProgress = kNoNews;
    // Holds back the time estimate until the first progress report.
    mDescriptionShown = true;
    mProgressDialog->BeginModal();
    for (const UTF16String& path : present) {
        const std::filesystem::path file(zereviz::utility::UTF16to8(path));
        // Only names with both a stem and an extension are deleted. A path ending in ".mp4" alone
        // has that as its stem and no extension, so it is left in place.
        if (!file.stem().empty() && !file.extension().empty())
            QDR::File::Delete(path);
    }
    const int32_t started = encoder->Encode(outputName, in, out);
    // An encode that failed to start will not report its end, so the end is set here and the loop
    // does not run.
    if (started < 0)
        SetExportComplete();

    // 15. The loop.
    auto* manager = qelui::ui::UI_NodeManager::Get(false);
    bool timing = false;
    std::chrono::steady_clock::time_point start;
    bool cancelled = false;
    while (!ExportDone()) {
        if (mProgressDialog->WasCancelled())
            break; // read again below
        // Takes the latest value and marks it as shown. The exchange succeeds only if the value is
        // still the one read, so a newer report survives for the next turn.
        int32_t p = mProgress;
        if (p != kNoNews) {
            mProgress.compare_exchange_strong(p, kNoNews);
            UTF16String text;
            {
                std::lock_guard<std::mutex> lock(mProgressLock);
                text = mProgressText;
            }
            if (p == kUnknownProgress) {
                mProgressDialog->SetProgress(1000, 1000, text);
                mProgressDialog->SetUnknownProgress();
            } else {
                // A value above 0 also keeps the division below defined.
                if (p > 0 && !mDescriptionShown) {
                    const auto now = manager->Now();
                    // The clock starts at the first positive report, not at the encode, so that
                    // report shows no estimate yet.
                    if (!timing) {
                        timing = true;
                        start = now;
                    }
                    const double elapsed = std::chrono::duration<double>(now - start).count();
                    if (elapsed > 0.000001) {
                        // Scales the elapsed time to the full 1000 and subtracts what has passed:
                        // at 250 after 30 seconds, 120 - 30 + 0.5 gives 90.5 seconds left.
                        double remaining = 1000.0 / p * elapsed - elapsed + 0.5, hours = 0, minutes = 0, seconds = 0;
                        text = Localize("$$$/TuneDeck/ETA=Estimated Time Remaining: ") +
                               QVT::foundation::AppUtils::SecondsToHHMMSSString(remaining, hours, minutes, seconds);
                    }
                }
                mProgressDialog->SetProgress(p, 1000, text);
            }
        }
        // Lets the dialog handle its input. Cancelling is read right after, so a cancel skips the
        // wait.
        mProgressDialog->ModalTurn();
        cancelled = mProgressDialog->WasCancelled();
        if (!ExportDone() && !cancelled)
            WaitForNews();
    }

    // 16, 17, 18.
    const bool aborted = !ExportDone();
    if (aborted)
        encoder->Abort();
    mProgressDialog->EndModal();
    encoder->RemoveListener(this);
    {
        std::lock_guard<std::mutex> lock(sink->lock);
        // From here a late report finds no view and does nothing.
        sink->view = nullptr;
    }
    // The encoder is still held here, so its result can be read; the job report follows for every
    // outcome.
    FinishExport(aborted, *encoder, started);
    const uint32_t sourceType = mTranscoder->GetSourceType();
    UTF16String client = u"QVT", inputType = u"HL Item";
    if (sourceType == 1 || sourceType == 2)
        client = u"CutwellPro";
    else if (sourceType == 3)
        client = u"StagehandFX";
    if (sourceType == 0) {
        // File sources are reported by extension without the dot: "clip.mov" gives "mov".
        const std::filesystem::path file(zereviz::utility::UTF16to8(mTranscoder->GetSourceFilePath()));
        inputType = zereviz::utility::UTF8to16(file.extension().string());
        if (!inputType.empty() && inputType.front() == u'.')
            inputType.erase(0, 1);
    }
    encoder->WriteJobReport(client, inputType);
}

void SuperSettingsView::FinishExport(bool aborted, TranscodeCore::IEncoder& encoder, int32_t result)
{
    // A failed start keeps its own code; otherwise the encoder's final result replaces it.
    if (result >= 0)
        result = encoder.GetResult();
    UTF16String title = Localize(kGeneralCaption), text;
    // Cancelling takes precedence over the result. A failure that was not cancelled sets no exit
    // state here.
    if (aborted) {
        mTranscoder->SetExitState(4);
        QDR::StationUtils::PostMessageToUIThread(mTranscoder->GetStationID(), QVT::UpdateAllSettings());
    } else if (result >= 0) {
        mTranscoder->SetExitState(3);
    }
    if (result >= 0 || result == kResultClosesLikeSuccess) {
        if (!aborted && mDialog != nullptr) {
            mDialog->SetResponse(0);
            mClosingAfterExport = true;
            // The posted call holds its own reference, so the dialog still exists when the close
            // is finally posted.
            qelui::ui::NodeRef<qelui::ui::UI_Dialog> dialog(mDialog);
            QDR::AsyncCallFromMainThread([dialog] { dialog->PostClose(); });
        }
        return;
    }
    // A cancelled export ends without an error message, whatever code the encoder gave.
    if (aborted)
        return;
    if (UsesEventBuffer(result)) {
        const Zq::SDKErrors::EventBuffer events = Zq::SDKErrors::GetEventBuffer();
        if (!events.empty()) {
            // With several events buffered, the last one supplies the message.
            title = events.back().title;
            text = events.back().description;
        }
    } else {
        TranscodeCore::ExportResultToErrorString(result, text);
    }
    // With no description, the title becomes the message and the general title goes above it, so
    // the box is not left blank.
    if (text.empty()) {
        text = title;
        title = Localize(kQuestionTitle);
    }
    QVTMessageBox(UI_GetDrawSupplier(), UI_GetRootNode(), title, text, kMessageBoxType_OK, kIcon_Question);
    QDR::StationUtils::PostMessageToUIThread(mTranscoder->GetStationID(), QVT::UpdateAllSettings());
}

} // namespace QVTUI
