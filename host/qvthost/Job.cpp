/*
 * Runs batch queues without a window and reports on them as text. The default job writes two
 * sources and hands them on to be queued, saved and loaded again, so it ends on the same path as a
 * queue file given by the user. RunQueue does the encoding for every path: an idle callback drives
 * the encoder while a loop compares each item's status with the one it saw last and prints the
 * difference. That loop also decides on interrupts, stalls and the end of the run; saving and the
 * summary follow after it. RunQueue leaves the items in the queue, and its callers report the
 * failures and empty it.
 */
#include "Job.h"

#include "BuiltInSources.h"
#include "Interrupt.h"
#include "QueueKeeping.h"
#include "Streams.h"
#include "Summary.h"

#include <chrono>
#include <csignal>
#include <iostream>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>
#include <cstdint>
#include <exception>
#include <vector>

#include "QDR/PathUtils.h"
#include "QDR/UILoop.h"
#include "appground/LogFile.h"
#include "batch/BatchFactory.h"
#include "batch/BatchItem.h"
#include "batch/FileMediaCreator.h"
#include "QDR/ClassFactory.h"
#include "qelcore/FileSupport.h"
#include "qelcore/SafeSave.h"
#include "qelcore/String.h"
#include "transcodecore/FileTypes.h"
#include "writerhost/ExporterModule.h"

namespace qvthost {

namespace {

using zereviz::utility::UTF16to8;
using zereviz::utility::UTF8to16;
namespace fs = zereviz::filesupport;

// A four-character code as text where it is printable, else in hex.
std::string FourCC(uint32_t code)
{
    // One unprintable byte sends the whole code to hex: 0x57415645 gives 'WAVE', while a code with
    // a zero byte is never shown as text.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = char((code >> shift) & 0xFF);
        if (c < 0x20 || c > 0x7E)
            return UTF16to8(zereviz::utility::NumberToHexString(code));
        text.push_back(c);
    }
    return "'" + text + "'";
}

// "Job 1", "Job 2", ...: the first that does not exist yet.
fs::Dir NewJobFolder()
{
    // Takes the lowest free number, not the one after the highest: with Job 1 and Job 3 present,
    // the new folder is Job 2.
    const fs::Dir jobs = fs::Dir::UserDocsDir().Child(u"QVT Jobs");
    for (uint32_t n = 1;; ++n) {
        fs::Dir folder = jobs.Child(u"Job " + UTF8to16(std::to_string(n)));
        if (!folder.Exists()) {
            folder.Create();
            return folder;
        }
    }
}

// Opens the source just to describe it, independent of any queue. False means that it could not be
// opened, and the reason is already in the report.
bool ReportSource(const zereviz::UTF16String& path, std::ostream& report)
{
    auto made = QDR::CreateClassInstanceRef<QVTBatch::IMediaCreator>(QVTBatch::kFileMediaCreatorClassID);
    auto creator = QDR::QueryInterfaceRef<QVTBatch::IMediaCreator>(made.Get_NoThrow());
    void* impl = nullptr;
    if (!creator || creator->QueryInterface(QVTBatch::kIID_FileMediaCreatorImpl, &impl) != QDR::kSuccess) {
        report << "qvthost: source " << UTF16to8(path) << ": no file media creator\n";
        return false;
    }
    // The implementation ID answers the creator itself.
    auto* file = static_cast<QVTBatch::FileMediaCreator*>(static_cast<QVTBatch::IMediaCreator*>(impl));
    const QDR::Result result = file->SetSourceFilePath(path);
    // QueryInterface handed out a reference of its own, which is given back here on success and
    // failure alike; creator still holds the object for the calls below.
    file->Release();
    if (result < 0) {
        report << "qvthost: source " << UTF16to8(path) << ": not opened ("
               << UTF16to8(zereviz::utility::NumberToHexString(uint32_t(result))) << ")\n";
        return false;
    }
    zereviz::UTF16String summary1, summary2;
    creator->GetSummaries(summary1, summary2);
    report << "qvthost: source " << UTF16to8(path) << "\n"
           << "qvthost:   " << UTF16to8(summary1) << "\n"
           << "qvthost:   " << UTF16to8(summary2) << "\n";
    creator->ReleaseMedia();
    return true;
}

// Every item of the queue, in queue order.
std::vector<QVTBatch::IBatchItemRef> Items(const QVTBatch::IBatchRef& queue)
{
    // A new list for each call, so a caller sees the queue as it is at that moment. The list holds
    // references, which keeps the items alive while it is walked. Missing groups and items are
    // left out.
    std::vector<QVTBatch::IBatchItemRef> items;
    for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g)
        if (auto group = queue->GetBatchItemGr(g))
            for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
                if (auto item = group->GetBatchItem(i))
                    items.push_back(item);
    return items;
}

// The numbers are positions in the queue and in the group, so an entry that is missing leaves a
// gap instead of moving the others up.
void PrintQueue(const QVTBatch::IBatchRef& queue, std::ostream& report)
{
    for (uint64_t g = 0; g < queue->GetBatchItemGrCount(); ++g) {
        auto group = queue->GetBatchItemGr(g);
        if (!group)
            continue;
        report << "qvthost: group " << g << ": " << UTF16to8(group->GetSourceName()) << "\n";
        for (uint32_t i = 0; i < group->GetBatchItemCount(); ++i)
            if (auto item = group->GetBatchItem(i))
                report << "qvthost:   item " << i << ": "
                       << (item->GetExporterModule() ? UTF16to8(item->GetExporterModule()->GetName()) : "?") << " -> "
                       << UTF16to8(item->GetOutputFileName()) << " [" << StatusName(item->GetStatus()) << "]\n";
    }
}

std::string Seconds(double s)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

} // namespace

// True needs every item Done at the end and a queue file, if there is one, that was saved. An item
// restored as Done counts, one left Stopped does not, and an empty queue passes.
bool RunQueue(const QVTBatch::IBatchRef& queue, const zereviz::UTF16String& queueFile, std::ostream& report)
{
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory)
        return false;
    QVTBatch::IBatchEncoderRef encoder = factory->GetBatchEncoder(queue);
    // This callback moves the encoder on. It is called from the idle pass below and not registered
    // by itself, so that the save comes before it.
    std::function<void()> next = encoder->GetProgressCallback();
    // Before anything encodes: what earlier runs left half-written goes.
    RemoveLeftPartialOutputs(queue, report);
    QueueKeeper keeper(queue, queueFile, report);
    const InterruptGuard interrupts;
    // The loop below looks at the items every 20 ms; once the queue is done
    // the idle pass ends that wait, so a short queue is not held for it.
    // The queue file is saved before the next item is picked.
    const auto idle = QDR::UILoop::AddIdleCallback([next, &encoder, &queue, &keeper] {
        // Before next(), because that call may pick the next item; an item that has ended is then
        // on disk before another one starts.
        keeper.SaveIfAnItemEnded();
        next();
        // Ends the wait early only when nothing is left to do. A stopped encoder with items still
        // waiting goes through the normal 20 ms look instead.
        if (encoder->GetState() == QVTBatch::BatchEncoder::kStopped) {
            bool pending = false;
            for (const auto& item : Items(queue)) {
                const int32_t status = item->GetStatus();
                pending |= status == QVTBatch::kStatusWaiting || status == QVTBatch::kStatusPaused ||
                           status == QVTBatch::kStatusEncoding;
            }
            if (!pending)
                QDR::UILoop::Quit();
        }
        return false;
    });
    // What was last reported about an item. A lastTenth of -1 means that no progress line was
    // printed yet, so the first look at an encoding item prints one even at 0 %.
    struct Seen {
        int32_t status = -1;
        int lastTenth = -1;
        double took = 0.0;
        bool ran = false; // ended in this run after it started
        std::chrono::steady_clock::time_point started, lastLine;
    };
    // The key is the item's address, which is the same object that the lists from Items() refer
    // to. The queue must therefore keep its items until the summary has read this map.
    std::map<void*, Seen> seen;
    // Only what changes is reported: an item restored Done was not encoded.
    for (const auto& item : Items(queue))
        seen[item.Get_NoThrow()].status = item->GetStatus();
    const auto begin = std::chrono::steady_clock::now();
    // No limit on the queue's time; an item fails when it makes no
    // progress for the stall time.
    const std::chrono::seconds stallLimit = StallTimeout();
    QVTBatch::IBatchItemRef watched, stalled, interrupted;
    float watchedProgress = -1.0f;
    int32_t watchedStatus = -1;
    auto lastProgress = begin;
    bool stopping = false;
    auto stopAsked = begin;
    // The loop's next look reports the change; after the loop, this does.
    const auto failStalled = [&](bool reportHere) {
        // Only an item that really came to Stopped is turned into Failed. One that reached another
        // end before the stop took hold keeps that status.
        if (!stalled || stalled->GetStatus() != QVTBatch::kStatusStopped)
            return;
        const std::string why = "The export made no progress for " + std::to_string(stallLimit.count()) +
                                " seconds (the preference QueueStallSeconds).";
        // The reason goes in before the status: the loop prints the last event as soon as it sees
        // Failed.
        if (auto* item = dynamic_cast<QVTBatch::BatchItem*>(stalled.Get_NoThrow()))
            item->SetLastEvent({3, u"Export Error", UTF8to16(why), false});
        stalled->SetStatus(QVTBatch::kStatusFailed);
        Seen& s = seen[stalled.Get_NoThrow()];
        // Inside the loop the status kept in the map is still the old one, so the next look finds
        // a change and prints the line. After the loop no look follows, so it is printed and
        // marked here.
        if (reportHere) {
            s.took = std::chrono::duration<double>(std::chrono::steady_clock::now() - s.started).count();
            report << "qvthost: ended " << UTF16to8(stalled->GetOutputFileName()) << ": Failed after "
                   << Seconds(s.took) << ": " << why << "\n";
            s.status = QVTBatch::kStatusFailed;
        }
        stalled.Reset();
    };
    // The signal may have come since the guard was set up, or be left from an earlier run, as
    // nothing resets it. Nothing is started then, and the loop leaves once it finds the encoder
    // stopped.
    if (InterruptSignal() == 0)
        encoder->Start();
    else
        stopping = true;
    for (;;) {
        // The idle callback runs inside this call, so the encoder moves on here and the code below
        // sees the items between two of its steps.
        QDR::UILoop::RunFor(std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        bool pending = false;
        for (const auto& item : Items(queue)) {
            const int32_t status = item->GetStatus();
            pending |= status == QVTBatch::kStatusWaiting || status == QVTBatch::kStatusPaused ||
                       status == QVTBatch::kStatusEncoding;
            Seen& s = seen[item.Get_NoThrow()];
            const std::string name = UTF16to8(item->GetOutputFileName());
            const std::string format = item->GetExporterModule() ? UTF16to8(item->GetExporterModule()->GetName()) : "?";
            // A stalled item ends Failed, not Stopped.
            const bool stalledStop = status == QVTBatch::kStatusStopped && stalled.Get_NoThrow() == item.Get_NoThrow();
            // For a stalled item the kept status is not updated either, so its move from Encoding
            // to Failed shows later as a single end.
            if (status != s.status && !stalledStop) {
                // The second half catches an item that was never seen encoding. If it goes from
                // Waiting to Done between two looks, it gets its started and its ended line in the
                // same look, with a time of 0.00 s.
                if (status == QVTBatch::kStatusEncoding ||
                    (s.status <= QVTBatch::kStatusWaiting && status != QVTBatch::kStatusWaiting)) {
                    s.started = s.lastLine = now;
                    report << "qvthost: started " << name << " (" << format << ")\n";
                }
                if (status != QVTBatch::kStatusEncoding && status != QVTBatch::kStatusWaiting) {
                    s.took = std::chrono::duration<double>(now - s.started).count();
                    s.ran = true;
                    // An item done between two looks still shows its progress once.
                    if (status == QVTBatch::kStatusDone && s.lastTenth < 0)
                        report << "qvthost: progress " << name << " (" << format << ") 100 %, " << Seconds(s.took)
                               << " elapsed, about " << Seconds(0.0) << " left\n";
                    report << "qvthost: ended " << name << ": " << StatusName(status) << " after " << Seconds(s.took);
                    if (status == QVTBatch::kStatusFailed) {
                        const auto event = item->GetLastEvent();
                        report << ": " << UTF16to8(event.description.empty() ? event.title : event.description);
                    }
                    report << "\n";
                }
                s.status = status;
            }
            // The encoder has one progress value, and it belongs to its current item; without the
            // comparison another item could be given that value.
            if (status == QVTBatch::kStatusEncoding && encoder->GetCurrentItem().Get_NoThrow() == item.Get_NoThrow()) {
                const float progress = encoder->GetProgress();
                const int tenth = int(progress * 10.0f);
                // A line for every new tenth, and at least one a second for slow items: a move
                // from 0.39 to 0.40 prints at once, one from 0.31 to 0.32 waits for the second.
                if (tenth != s.lastTenth || now - s.lastLine >= std::chrono::seconds(1)) {
                    const double elapsed = std::chrono::duration<double>(now - s.started).count();
                    // Assumes that the rest goes as fast as the part done: 6 s at 0.25 leave 6 *
                    // 0.75 / 0.25 = 18 s. Without progress there is nothing to divide by, and 0 is
                    // shown.
                    const double left = progress > 0.0f ? elapsed * (1.0 - progress) / progress : 0.0;
                    report << "qvthost: progress " << name << " (" << format << ") " << int(progress * 100.0f) << " %, "
                           << Seconds(elapsed) << " elapsed, about " << Seconds(left) << " left\n";
                    s.lastTenth = tenth;
                    s.lastLine = now;
                }
            }
        }
        // Each look's lines go out now: a reader sees them as they come, and
        // a closed standard output shows as a failed write.
        report.flush();
        // Taken once per look and held by reference, so the interrupt, stall and progress checks
        // below all speak of the same item.
        const QVTBatch::IBatchItemRef current = encoder->GetCurrentItem();
        // Encoding, or preparing its source; a waiting item picked after a
        // stop starts nothing.
        const bool busy = current && (current->GetStatus() == QVTBatch::kStatusEncoding ||
                                      (current->GetStatus() == QVTBatch::kStatusWaiting && current->GetPreparing()));
        // Standard output is line-buffered: a write that failed there
        // shows on the stream itself, not on the report's state.
        const bool closed = report.bad() || std::ferror(stdout) != 0;
        // Taken once per run. The flag also keeps a closed output, which stays closed, from moving
        // the time of the stop request forward at each look.
        if (!stopping && (InterruptSignal() != 0 || closed)) {
            // A closed standard output ends the run as a signal would.
            if (closed)
                NoteInterrupt(SIGPIPE);
            stopping = true;
            stopAsked = now;
            // Remembered only while the item is at work, since its status may be corrected after
            // the loop; an item that had not begun is left alone.
            if (busy)
                interrupted = current;
            encoder->Stop(true);
        }
        // Both are asked, because the encoder's state alone does not tell whether the current item
        // has let go.
        if (stopping && encoder->GetState() == QVTBatch::BatchEncoder::kStopped && !busy)
            break;
        // The limit keeps an item that ignores the stop from holding the process. The encoder may
        // still be running after this break, which the end of the function takes into account.
        if (stopping && now - stopAsked > std::chrono::minutes(1)) {
            std::cerr << "qvthost: the current item did not stop within a minute\n";
            break;
        }
        // The regular end: nobody asked for a stop, the encoder has nothing in hand and no item is
        // waiting, paused or encoding.
        if (!stopping && encoder->GetState() == QVTBatch::BatchEncoder::kStopped && !pending)
            break;
        // Progress: another item, another state, or its progress moved.
        const float progress = encoder->GetProgress();
        const int32_t status = current ? current->GetStatus() : -1;
        // Any difference restarts the clock, however small: a step from 0.500 to 0.501 is
        // progress. The clock is compared only while an item is busy, so an idle encoder never
        // counts as stalled.
        if (current.Get_NoThrow() != watched.Get_NoThrow() || status != watchedStatus || progress != watchedProgress) {
            watched = current;
            watchedStatus = status;
            watchedProgress = progress;
            lastProgress = now;
        } else if (busy && now - lastProgress > stallLimit) {
            // The first time only the item is stopped, so the rest of the queue can go on. The
            // clock restarts to give it one more full limit to let go: with a limit of 300 s the
            // stop comes after 300 s without progress, and the queue is given up after another 300
            // s.
            if (!stalled) {
                stalled = current;
                report << "qvthost: " << UTF16to8(current->GetOutputFileName()) << " made no progress for "
                       << stallLimit.count() << " s; it is stopped\n";
                encoder->StopCurrentItem();
                lastProgress = now;
            } else {
                report << "qvthost: " << UTF16to8(current->GetOutputFileName())
                       << " did not stop after it stalled; the queue ends here\n";
                break;
            }
        }
        // The stalled item failed, naming why, once the encoder let it go.
        if (stalled &&
            (current.Get_NoThrow() != stalled.Get_NoThrow() || encoder->GetState() == QVTBatch::BatchEncoder::kStopped))
            failStalled(false);
    }
    // Covers the ways out of the loop that come before its own call, such as the one after an
    // interrupt.
    failStalled(true);
    // The item a signal stopped is Stopped, so the next run encodes it,
    // even when it failed on the way (a Ctrl-C reaches the render server
    // too).
    if (interrupted && interrupted->GetStatus() == QVTBatch::kStatusFailed)
        interrupted->SetStatus(QVTBatch::kStatusStopped);
    // Taken before the flush, so the time reported for the queue does not include the last save.
    const double ran = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    // The callback refers to the encoder, the queue and the keeper by reference, so it must be
    // gone before these locals are. What is still pending in the UI loop then runs without it.
    QDR::UILoop::RemoveIdleCallback(idle);
    QDR::UILoop::RunUntilIdle();
    // Saved, and every finished output in place, before the summary. No
    // file: the caller keeps no queue file (a command-line queue).
    const int32_t saved = keeper.Flush();
    char timing[96];
    std::snprintf(timing, sizeof timing, "qvthost: queue ran %zu items in %.4f s\n", Items(queue).size(), ran);
    report << timing;

    // An item that did not end in this run gets no time at all instead of 0.00 s; this is how an
    // item restored as Done differs from one that was encoded very fast.
    PrintSummaryTable(SummaryRows(queue,
                                  [&seen](void* item) -> std::optional<double> {
                                      const auto it = seen.find(item);
                                      if (it == seen.end() || !it->second.ran)
                                          return std::nullopt;
                                      return it->second.took;
                                  }),
                      SummaryStream(report));
    // Asked of the items again and not of the map, because statuses were still changed after the
    // last look, by the stall and interrupt corrections.
    bool allDone = true;
    for (const auto& item : Items(queue))
        allDone &= item->GetStatus() == QVTBatch::kStatusDone;
    // Goes to standard error and not to the report, as a closed standard output may be the very
    // reason for the stop.
    if (const int signal = InterruptSignal())
        std::cerr << "qvthost: stopped by " << SignalName(signal) << ": the current item was stopped"
                  << (queueFile.empty() ? std::string() : ", the queue saved to " + UTF16to8(queueFile)) << "\n";
    auto* log = QVT::foundation::LogFile::GetInstance();
    if (!queueFile.empty())
        report << "qvthost: queue file " << UTF16to8(queueFile) << (saved < 0 ? " (not saved)" : "") << "\n";
    report << "qvthost: encoding log " << UTF16to8(log->GetLogFilePath()) << "\n"
           << "qvthost: error log " << UTF16to8(log->GetErrorLogFilePath()) << "\n";
    // Reached with a running encoder when the loop gave up on an item that did not stop.
    if (encoder->GetState() != QVTBatch::BatchEncoder::kStopped)
        encoder->Stop(false);
    // A save that failed makes the run fail even with every item Done, since the file then does
    // not show what was encoded.
    return allDone && saved >= 0;
}

bool RunSavedQueue(const zereviz::UTF16String& queueFile, std::ostream& report)
{
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory)
        return false;
    // A queue that is not read is never run and saved back: that would put
    // an empty queue over the user's file.
    if (!QDR::PathUtils::ExistsOnDisk(queueFile)) {
        ErrorStream(report) << "qvthost: the queue file " << UTF16to8(queueFile)
                            << " cannot be restored: no such file\n";
        return false;
    }
    QVTBatch::IBatchRef queue = factory->LoadBatch(queueFile);
    // The load result is kept by the concrete class and not by the interface, hence the cast;
    // another implementation would skip this check.
    if (auto* impl = dynamic_cast<QVTBatch::BatchFactory*>(factory.Get()); impl && impl->GetLoadResult() < 0) {
        ErrorStream(report) << "qvthost: the queue file " << UTF16to8(queueFile)
                            << " cannot be restored: " << UTF16to8(impl->GetLoadFailure()) << " ("
                            << UTF16to8(zereviz::utility::NumberToHexString(uint32_t(impl->GetLoadResult())))
                            << "); it is left as it was\n";
        return false;
    }
    report << "qvthost: restored " << UTF16to8(queueFile) << "\n";
    // Before the listing, so that the statuses printed are the ones the run starts from.
    ResumeQueue(queue, report);
    PrintQueue(queue, report);
    const bool ok = RunQueue(queue, queueFile, report);
    // After a signal its one line says what happened.
    if (InterruptSignal() == 0)
        ReportFailedItems(queue, ErrorStream(report));
    // Removing the front entry until none is left avoids indices that shift. The queue file is not
    // affected: RunQueue has returned by now, and its keeper is gone.
    while (queue->GetBatchItemGrCount() > 0)
        queue->RemoveAt(0);
    return ok;
}

// Needs at least one source, as the queue file goes into the folder of the first. The first source
// is paired with the WAV exporter and the second with the JPEG one; further sources are not used.
bool RunQueueJob(const std::vector<zereviz::UTF16String>& sources, std::ostream& report)
{
    auto factory = QDR::CreateClassInstanceRef<QVTBatch::IBatchFactory>(QVTBatch::kBatchFactoryClassID);
    if (!factory) {
        ErrorStream(report) << "qvthost: no batch factory\n";
        return false;
    }
    Zq::IExporterModuleRef wav, jpeg;
    for (const auto& module : Zq::GetExporterModuleList()) {
        if (!module)
            continue;
        // Matches on a part of the folded name, so "jp" accepts both JPG and JPEG. The first match
        // of each kind is kept, which makes the order of the module list count.
        const std::string name = UTF16to8(zereviz::utility::FoldCase(module->GetName()));
        if (!wav && name.find("wav") != std::string::npos)
            wav = module;
        if (!jpeg && name.find("jp") != std::string::npos)
            jpeg = module;
    }
    if (!wav || !jpeg) {
        // A plug-in folder without them (a test's own) runs no queue.
        report << "qvthost: no queue run: the WAV or JPEG exporter is missing\n";
        return true;
    }
    QVTBatch::IBatchRef queue = factory->GetBatch();
    const Zq::IExporterModuleRef modules[] = {wav, jpeg};
    for (size_t n = 0; n < sources.size() && n < 2; ++n) {
        QVTBatch::IBatchItemGroupRef group;
        const QDR::Result made = factory->CreateBatchItemGroup(sources[n], group);
        if (made < 0 || !group) {
            ErrorStream(report) << "qvthost: no group for " << UTF16to8(sources[n]) << "\n";
            return false;
        }
        auto item = factory->CreateBatchItem(group, modules[n], {}, {}, TranscodeCore::SkyloomProject(), 0,
                                             zereviz::utility::Guid(), {});
        group->Add(item);
        queue->Add(group);
    }
    const zereviz::UTF16String folder = fs::File(sources.front()).Parent().FullPath();
    const zereviz::UTF16String queueFile = fs::Dir(folder).ChildFile(u"queue.xml").FullPath();
    if (queue->Save(queueFile) < 0) {
        ErrorStream(report) << "qvthost: the queue could not be saved\n";
        return false;
    }
    // Emptied so that what runs is what was read back from the file, not the groups built here.
    while (queue->GetBatchItemGrCount() > 0)
        queue->RemoveAt(0);
    return RunSavedQueue(queueFile, report);
}

bool RunDefaultJob(std::ostream& report)
{
    std::vector<zereviz::UTF16String> sources;
    // One handler for the folder and both files: any of the three steps may throw, and a job
    // without both sources is not continued.
    try {
        const fs::Dir folder = NewJobFolder();
        const zereviz::UTF16String wav = folder.ChildFile(u"tone.wav").FullPath();
        const zereviz::UTF16String tiff = folder.ChildFile(u"bars.tif").FullPath();
        fs::SafeSaveBytes(wav, MakeToneWav(2.0));
        fs::SafeSaveBytes(tiff, MakeBarsTiff(720, 480));
        // The order matters: RunQueueJob gives the first source to the WAV exporter and the second
        // to the JPEG one.
        sources = {wav, tiff};
        report << "qvthost: job folder " << UTF16to8(folder.FullPath()) << "\n";
    } catch (const std::exception& e) {
        ErrorStream(report) << "qvthost: the job's sources could not be written: " << e.what() << "\n";
        return false;
    }

    for (const auto& module : Zq::GetExporterModuleList())
        if (module)
            report << "qvthost: exporter " << UTF16to8(module->GetName()) << ", class " << FourCC(module->GetClassID())
                   << ", file type " << FourCC(module->GetFileType()) << "\n";

    for (const auto& [name, extensions] : ImportableTypes())
        report << "qvthost: importable " << name << " (" << extensions << ")\n";

    bool opened = true;
    // With &= each source is still opened and reported after an earlier one failed; a
    // short-circuiting && would skip the rest.
    for (const auto& path : sources)
        opened &= ReportSource(path, report);
    // Answers true, as RunQueueJob does when an exporter is missing: a job without a queue run is
    // not a failed one, and only the report tells the two apart.
    if (!opened) {
        report << "qvthost: no queue run: the sources cannot be opened\n";
        return true;
    }
    return RunQueueJob(sources, report);
}

// Pairs of a type's name and its extensions in one text, so that "tif" and "tiff" become "tif
// tiff". The order is the one the library gives, and a type without extensions keeps its entry
// with an empty text.
std::vector<std::pair<std::string, std::string>> ImportableTypes()
{
    TranscodeCore::FileTypeList types;
    TranscodeCore::GetSupportedImportFileTypes(types);
    std::vector<std::pair<std::string, std::string>> named;
    for (const auto& type : types) {
        std::string extensions;
        for (const auto& ext : type.mExtensions)
            extensions += (extensions.empty() ? "" : " ") + UTF16to8(ext);
        named.emplace_back(UTF16to8(type.mName), std::move(extensions));
    }
    return named;
}

} // namespace qvthost
