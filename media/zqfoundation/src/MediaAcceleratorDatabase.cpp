/*
 * Keeps, for each document, the paths of accelerator files made from its media, and offers them
 * only while the content state still matches. Find and Add load the document's entry file through
 * MediaAcceleratorDatabaseEntries and Add writes it back, so no entry stays in memory between
 * calls. Copy duplicates accelerators for a new original and depends on handlers registered by
 * item key in a static map behind a lock. Clean starts a background run that walks the entry
 * files, purges stale ones and reports on the object's station; Abort waits for that run to end.
 */
#include "zq/MediaAcceleratorDatabase.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "MediaCacheFolders.h"
#include "QDR/CriticalSection.h"
#include "QDR/Directory.h"
#include "QDR/File.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "qelcore/Error.h"
#include "qelcore/FileSupport.h"
#include "qelcore/Localizer.h"
#include "zq/Executor.h"
#include "zq/MediaAcceleratorDatabaseEntry.h"

namespace Zq {

namespace {

using zereviz::UTF16String;
using zereviz::utility::Guid;
namespace QP = QDR::PathUtils;
namespace Entries = MediaAcceleratorDatabaseEntries;

QDR::CriticalSection& HandlerLock()
{
    static QDR::CriticalSection sLock;
    return sLock;
}

std::map<UTF16String, QDR::InterfaceRef<IMediaAcceleratorCopy>>& Handlers()
{
    static std::map<UTF16String, QDR::InterfaceRef<IMediaAcceleratorCopy>> sHandlers;
    return sHandlers;
}

// Gives a numbered stream the text form that the string overloads use as key, so an item added by
// number is found by either kind of call.
UTF16String StreamText(uint64_t number) { return zereviz::utility::NumberToString(number); }

} // namespace

MediaAcceleratorDatabase::MediaAcceleratorDatabase() : mStationID(QDR::StationRegistry::RegisterUniqueStation()) {}

MediaAcceleratorDatabase::~MediaAcceleratorDatabase() { QDR::StationRegistry::DisposeStation(mStationID); }

int32_t MediaAcceleratorDatabase::Find(const Guid& documentID, const Guid& contentState, const String& streamID,
                                       const String& itemKey, String& outPath)
{
    auto entry = Entries::LoadEntry(documentID, contentState);
    if (!entry)
        return -1;
    // The path of an entry for other content is not offered: its
    // accelerators were made for media that is no longer there.
    if (!entry->IsValid())
        return -1;
    auto path = entry->FindItem(streamID, itemKey);
    if (!path)
        return -1;
    outPath = *path;
    return 0;
}

int32_t MediaAcceleratorDatabase::Find(const Guid& documentID, const Guid& contentState, uint64_t streamNumber,
                                       const String& itemKey, String& outPath)
{
    return Find(documentID, contentState, StreamText(streamNumber), itemKey, outPath);
}

int32_t MediaAcceleratorDatabase::Add(const Guid& documentID, const Guid& contentState, const String& originalPath,
                                      const String& streamID, const String& itemKey, const String& acceleratorPath,
                                      bool canBeCopied)
{
    auto entry = Entries::LoadEntry(documentID, contentState);
    if (!entry || !entry->IsValid()) {
        // A stale entry is not reused. The fresh one is saved to the same file, since the file
        // name depends on the document ID alone, and so replaces it.
        entry = Entries::NewEntry(contentState);
        entry->SetOriginalPath(originalPath);
    }
    // AddItem refuses only a new key in a full stream; returning here leaves the entry file as it
    // was.
    if (!entry->AddItem(streamID, AcceleratorItem{acceleratorPath, itemKey, canBeCopied}, true))
        return kResultStreamFull;
    return Entries::SaveEntry(entry, documentID, originalPath);
}

int32_t MediaAcceleratorDatabase::Add(const Guid& documentID, const Guid& contentState, const String& originalPath,
                                      uint64_t streamNumber, const String& itemKey, const String& acceleratorPath,
                                      bool canBeCopied)
{
    return Add(documentID, contentState, originalPath, StreamText(streamNumber), itemKey, acceleratorPath, canBeCopied);
}

void MediaAcceleratorDatabase::Copy(const Guid& documentID, const Guid& contentState, const String& newOriginalPath,
                                    const String& destinationFolder)
{
    auto entry = Entries::LoadEntry(documentID, contentState);
    if (!entry)
        return;
    // The loop works on its own loaded entry. Add below loads and saves the file separately, so
    // these lists do not change underway. A stale entry gives no items, so nothing is copied.
    for (const UTF16String& streamID : entry->GetStreamIDs()) {
        for (const AcceleratorItem& item : entry->GetItems(streamID)) {
            if (!item.canBeCopied)
                continue;
            // Held through the file copy and the callback, so that Shutdown cannot clear the map
            // while the iterator is in use.
            std::lock_guard lock(HandlerLock());
            auto it = Handlers().find(item.key);
            if (it == Handlers().end())
                continue;
            const UTF16String destination = QP::AddTrailingSlash(destinationFolder) + QP::GetFullFilePart(item.path);
            QDR::Directory::CreateOnDisk(QP::GetFullDirectoryPart(destination), true);
            // A failed copy skips the item, so neither the handler nor the entry learns of a file
            // that was not made.
            if (QDR::File::Copy(item.path, destination) < 0)
                continue;
            it->second->UpdateCopiedAccelerator(newOriginalPath, destination);
            Add(documentID, contentState, newOriginalPath, streamID, item.key, destination, true);
        }
    }
}

void MediaAcceleratorDatabase::Clean() { Start(); }

UTF16String MediaAcceleratorDatabase::GetDescription()
{
    return zereviz::config::Localizer::Get().Localize(kDescription);
}

bool MediaAcceleratorDatabase::Start()
{
    // One object serves one run: neither Run nor Abort clears the queue made here, so a second
    // Start breaks this contract.
    zereviz::config::CheckInputContract(mThreadedWorkQueue == nullptr, "mThreadedWorkQueue == NULL",
                                        "Src/Media/MediaAcceleratorDatabase", 0);
    mThreadedWorkQueue = zereviz::threads::CreateCPUBoundExecutor();
    if (!mThreadedWorkQueue)
        return false;
    // The reference keeps the object alive until the run ends.
    QDR::InterfaceRef<QDR::IThreadedQueueRequest> self(static_cast<QDR::IThreadedQueueRequest*>(this));
    // Set before the hand-over, since Run may already be working on another thread when CallAsync
    // returns.
    mStarted = true;
    const bool queued = mThreadedWorkQueue->CallAsync([self] { self->Run(); }, 0);
    if (!queued)
        mStarted = false;
    return queued;
}

// Blocks until Run has set the done flag, looking every 20 ms. Run sees the request between files,
// so the file in hand is still finished.
void MediaAcceleratorDatabase::Abort()
{
    mAbort.exchange(1);
    // A run that was never handed over would never set the done flag.
    if (!mStarted)
        return;
    while (mDone.load() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

void MediaAcceleratorDatabase::Run()
{
    try {
        const UTF16String folder =
            QP::AddTrailingSlash(QP::ToNormalizedPath(QP::AddTrailingSlash(detail::GetMediaCacheDatabaseFolder())));
        // The paths are gathered first, so that deleting entry files does not disturb the
        // directory walk and the total for the progress is known.
        std::vector<UTF16String> files;
        const zereviz::filesupport::Dir dir(folder);
        if (dir.Exists())
            for (auto it = dir.BeginFiles(true); it != dir.EndFiles(); ++it)
                if (QP::GetExtensionPart(it->FullPath()) == Entries::kEntryExtension)
                    files.push_back(it->FullPath());

        const size_t n = files.size();
        for (size_t k = 0; k < n; ++k) {
            if (auto entry = Entries::ReadEntryFile(files[k])) {
                Guid documentID, contentState;
                // Media that yields no content state gets a unique one, which cannot match the
                // stored state: the entry turns stale and is purged. Otherwise it is stale only if
                // the media's state differs from the stored one.
                if (ZqFoundation::GetDocumentIDAndContentStateFromPath(entry->GetOriginalPath(), false, documentID,
                                                                       contentState) < 0)
                    entry->SetContentState(Guid::CreateUnique());
                else
                    entry->SetContentState(contentState);
                entry->PurgeIfStale();
                // True after a purge, and also for a valid entry whose items were all dropped on
                // reading because their files were gone or changed.
                if (entry->CountItems() == 0)
                    QDR::File::Delete(files[k]);
            }
            int32_t one = 1;
            // Swaps the 1 back to 0, so the request is used up by the run it stops.
            if (mAbort.compare_exchange_strong(one, 0))
                break;
            const float p = float(k) / float(n);
            // Posts only after a gain of more than 0.05. With 50 files and a last progress of 0, k
            // = 3 gives 0.06 and posts; the next post is at k = 6 with 0.12. The value stays below
            // 1, so the completion message marks the end.
            if (p - mLastProgress > 0.05f) {
                mLastProgress = p;
                QDR::StationUtils::PostMessageToUIThread(mStationID, QDR::UpdateOperationProgressMessage(p), false);
            }
        }
    } catch (const std::exception&) {
        // The listeners still learn that the run is over.
    }
    QDR::StationUtils::PostMessageToUIThread(mStationID, QDR::OperationCompleteMessage(), false);
    // Set last, because Abort may return as soon as it sees this; the completion message must be
    // posted by then.
    mDone.exchange(1);
}

void MediaAcceleratorDatabase::RegisterAcceleratorHandler(const String& itemKey,
                                                          QDR::InterfaceRef<IMediaAcceleratorCopy> handler)
{
    std::lock_guard lock(HandlerLock());
    // emplace keeps an existing handler, so a second one for the same key is ignored.
    Handlers().emplace(itemKey, std::move(handler));
}

void MediaAcceleratorDatabase::Startup() {}

// Releases the handlers now instead of at static destruction. Copy then skips items until handlers
// are registered again.
void MediaAcceleratorDatabase::Shutdown()
{
    std::lock_guard lock(HandlerLock());
    Handlers().clear();
}

} // namespace Zq
