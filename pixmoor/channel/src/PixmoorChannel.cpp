/*
 * Carries requests from a client process to a server process through named shared memory, one at a
 * time. The client writes into the request view, sets the request event and blocks until the reply
 * event, the server's end or the time limit; it then opens the reply mapping by name and reads it.
 * The server replaces that mapping under the same name when a payload does not fit, so the client
 * opens it afresh for each reply. Client methods call one another while holding mLock, which must
 * therefore be re-entrant; the server's side takes no lock.
 */
#include "pixmoor/PixmoorChannel.h"

#include <cstring>
#include <mutex>
#include <vector>

#include "KLX/KLX.h"
#include "QDR/Directory.h"
#include "QDR/PathUtils.h"
#include "QDR/StringUtils.h"
#include "Win32/ModuleFiles.h"
#include "Win32/SharedObjects.h"

namespace pixmoor {

// ---- the importer's side ----

PixmoorClientChannel::~PixmoorClientChannel() { StopPixmoorServer(); }

// Each step runs only when the one before it succeeded, so a null mRequestView at the end stands
// for a failure anywhere in the chain.
bool PixmoorClientChannel::CreatePixmoorObjects(int32_t applicationType, uint32_t clientProcessId)
{
    std::lock_guard guard(mLock);
    if (mRequestView)
        return false;
    mType = applicationType;
    mClientId = clientProcessId;
    mRequestEvent = Win32::CreateSharedEvent(PixmoorObjectName(kRequestEventPrefix, mType, mClientId));
    mReplyEvent =
        mRequestEvent ? Win32::CreateSharedEvent(PixmoorObjectName(kReplyEventPrefix, mType, mClientId)) : nullptr;
    if (mReplyEvent)
        mRequestMapping =
            Win32::CreateSharedMapping(PixmoorObjectName(kRequestMappingPrefix, mType, mClientId), kRequestSize);
    if (mRequestMapping)
        mRequestView = static_cast<unsigned char*>(Win32::MapSharedView(mRequestMapping, kRequestSize, true));
    if (!mRequestView) {
        ClosePixmoorObjects();
        return false;
    }
    return true;
}

void PixmoorClientChannel::ClosePixmoorObjects()
{
    std::lock_guard guard(mLock);
    ReleasePixmoorServerReply();
    Win32::CloseSharedEvent(mRequestEvent);
    Win32::CloseSharedEvent(mReplyEvent);
    mRequestEvent = mReplyEvent = nullptr;
    Win32::UnmapSharedView(mRequestView, kRequestSize);
    mRequestView = nullptr;
    Win32::CloseSharedMapping(mRequestMapping);
    mRequestMapping = nullptr;
    if (mServer) {
        if (Win32::WatchedProcessHasEnded(mServer)) {
            // A server that did not end in order leaves its reply behind.
            Win32::RemoveSharedObject(PixmoorObjectName(kReplyMappingPrefix, mType, mClientId));
        }
        Win32::CloseProcessWatch(mServer);
        mServer = nullptr;
    }
}

bool PixmoorClientChannel::StartPixmoorServer()
{
    zereviz::UTF16String folder =
        QDR::PathUtils::AddTrailingSlash(QDR::DirectoryRegistry::FindDirectory(u"application"));
    return StartPixmoorServerAt(Win32::PathToUtf8(folder + u"PixmoorServer.exe"));
}

bool PixmoorClientChannel::StartPixmoorServerAt(const std::string& serverPath)
{
    std::lock_guard guard(mLock);
    // Stored before anything can fail: after a failed start ServerHasEnded then gives true and
    // RestartPixmoorServer knows what to start.
    mServerPath = serverPath;
    if (!CreatePixmoorObjects(KLX::GetApplicationType(), Win32::CurrentProcessId()))
        return false;
    // The argument vector stands for the command line "type pid".
    mServer = Win32::SpawnWatchedProcess(serverPath, {std::to_string(mType), std::to_string(mClientId)});
    if (!mServer) {
        ClosePixmoorObjects();
        return false;
    }
    WriteField<uint64_t>(mRequestView, kRequestCommand, kPixmoorConnect);
    WriteField<uint32_t>(mRequestView, kRequestPath, mClientId);
    SendPixmoorServerRequest();
    const void* view = nullptr;
    // The exchange returns no result, so success is judged by the reply mapping, which the
    // server's side makes in ConnectClient: if its header can be mapped, the server got that far.
    if (MapPixmoorServerReply(kReplyHeaderSize, view) == 0) {
        ReleasePixmoorServerReply();
        return true;
    }
    if (mServer) {
        WriteField<uint64_t>(mRequestView, kRequestCommand, kPixmoorQuit);
        SendPixmoorServerRequest();
        if (mServer)
            Win32::WaitForWatchedProcessExit(mServer);
    }
    ClosePixmoorObjects();
    return false;
}

bool PixmoorClientChannel::ServerHasEnded()
{
    std::lock_guard guard(mLock);
    if (mServerPath.empty())
        return false;
    // Also true after a failed start or StopPixmoorServer, since both leave no request view but
    // keep the path.
    return !mRequestView || !mServer || Win32::WatchedProcessHasEnded(mServer);
}

bool PixmoorClientChannel::RestartPixmoorServer()
{
    std::lock_guard guard(mLock);
    if (mServerPath.empty())
        return false;
    const std::string path = mServerPath;
    StopPixmoorServer();
    return StartPixmoorServerAt(path);
}

int PixmoorClientChannel::RemoveStalePixmoorObjects()
{
    return Win32::RemoveStaleSharedObjects(
        {kRequestEventPrefix, kReplyEventPrefix, kRequestMappingPrefix, kReplyMappingPrefix});
}

void PixmoorClientChannel::SendPixmoorServerRequest()
{
    std::lock_guard guard(mLock);
    if (!mRequestEvent)
        return;
    Win32::SetSharedEvent(mRequestEvent);
    // With objects made by CreatePixmoorObjects alone there is no process to watch, and -1 is
    // passed instead of the limit. The result is 0 for the reply, 1 for the server's end and 2 for
    // the time limit.
    const int woke = Win32::WaitForEventOrProcess(mReplyEvent, mServer, mServer ? mReplyTimeLimit : -1);
    if (woke == 2 && mServer) {
        // A server that does not answer is ended: a reply it wrote later
        // would be read as the answer to another request.
        Win32::TerminateWatchedProcess(mServer);
        Win32::WaitForWatchedProcessExit(mServer);
    }
    // Reset only after a late server has been ended, so that a reply event set just past the limit
    // is cleared too. Left set, it would end the next request's wait before its answer was
    // written.
    Win32::ResetSharedEvent(mReplyEvent);
    // With the name gone, MapPixmoorServerReply finds nothing to open and gives -1, which is how
    // the caller learns of the failed exchange.
    if ((woke == 1 || woke == 2) && mServer) {
        // A server that ended out of order leaves its last reply behind; it
        // must not be read as the answer to this request.
        Win32::RemoveSharedObject(PixmoorObjectName(kReplyMappingPrefix, mType, mClientId));
    }
}

// `size` counts the reply header as well as the payload. One reply is mapped at a time: a valid
// new call first releases the previous view, so pointers into that view must not be used
// afterwards.
int PixmoorClientChannel::MapPixmoorServerReply(uint64_t size, const void*& view)
{
    std::lock_guard guard(mLock);
    view = nullptr;
    if (size >= kReplyMapLimit || size == 0 || !mRequestView)
        return -1;
    ReleasePixmoorServerReply();
    // A mapping smaller than expected is refused, not mapped: reading past
    // its end would fault.
    mReplyMapping = Win32::OpenSharedMapping(PixmoorObjectName(kReplyMappingPrefix, mType, mClientId), size);
    if (!mReplyMapping)
        return -1;
    mReplyView = Win32::MapSharedView(mReplyMapping, size, false);
    if (!mReplyView) {
        Win32::CloseSharedMapping(mReplyMapping);
        mReplyMapping = nullptr;
        return -1;
    }
    mReplyViewSize = size;
    view = mReplyView;
    return 0;
}

void PixmoorClientChannel::ReleasePixmoorServerReply()
{
    std::lock_guard guard(mLock);
    if (mReplyView)
        Win32::UnmapSharedView(const_cast<void*>(mReplyView), mReplyViewSize);
    mReplyView = nullptr;
    mReplyViewSize = 0;
    if (mReplyMapping)
        Win32::CloseSharedMapping(mReplyMapping);
    mReplyMapping = nullptr;
}

void PixmoorClientChannel::StopPixmoorServer()
{
    std::lock_guard guard(mLock);
    // Nothing is open after a stop or a failed start, so the destructor and a restart can call
    // this in either state.
    if (!mRequestView)
        return;
    if (mServer) {
        WriteField<uint64_t>(mRequestView, kRequestCommand, kPixmoorQuit);
        SendPixmoorServerRequest();
        // Quit sets no reply: the exchange returned because the server ended.
        Win32::WaitForWatchedProcessExit(mServer);
    }
    ClosePixmoorObjects();
}

bool PixmoorClientChannel::WriteRequestPath(const std::u16string& path)
{
    std::lock_guard guard(mLock);
    if (!mRequestView || path.size() > kMaxPathUnits)
        return false;
    std::memcpy(mRequestView + kRequestPath, path.data(), path.size() * 2);
    // The zero follows the last unit: a path of 3 units takes 6 bytes and its zero goes to
    // kRequestPath + 6. The longest path, 32,767 units, puts it at kRequestPath + 65,534.
    WriteField<uint16_t>(mRequestView, kRequestPath + path.size() * 2, 0);
    return true;
}

uint32_t PixmoorClientChannel::ServerProcessId() const { return Win32::WatchedProcessId(mServer); }

int PixmoorClientChannel::WaitForServerExit() { return Win32::WaitForWatchedProcessExit(mServer); }

// ---- the server's side ----

PixmoorServerChannel::~PixmoorServerChannel() { ClosePixmoorChannel(); }

bool PixmoorServerChannel::OpenPixmoorChannel(int32_t applicationType, uint32_t clientProcessId)
{
    if (mRequestEvent)
        return false;
    mClientId = clientProcessId;
    // Kept because the reply mapping is created later, from ConnectClient, and made again under
    // this name when it grows.
    mReplyName = PixmoorObjectName(kReplyMappingPrefix, applicationType, clientProcessId);
    mRequestEvent = Win32::OpenSharedEvent(PixmoorObjectName(kRequestEventPrefix, applicationType, clientProcessId));
    if (mRequestEvent)
        mReplyEvent = Win32::OpenSharedEvent(PixmoorObjectName(kReplyEventPrefix, applicationType, clientProcessId));
    if (mReplyEvent)
        mRequestMapping = Win32::OpenSharedMapping(
            PixmoorObjectName(kRequestMappingPrefix, applicationType, clientProcessId), kRequestSize);
    if (mRequestMapping)
        mRequestView = static_cast<const unsigned char*>(Win32::MapSharedView(mRequestMapping, kRequestSize, false));
    if (!mRequestView) {
        ClosePixmoorChannel();
        return false;
    }
    return true;
}

bool PixmoorServerChannel::ConnectClient()
{
    if (!mRequestView)
        return false;
    if (!mClient) {
        mClient = Win32::WatchProcess(mClientId);
        if (!mClient)
            return false;
    }
    EnsurePixmoorReplyCapacity(kDefaultPayload, mReplyView);
    return true;
}

// `size` is the payload without the header. mRecordedSize is what later calls are measured
// against, mMappedSize the length really mapped, which unmapping needs. `view` may be mReplyView
// itself, as in ConnectClient.
uint32_t PixmoorServerChannel::EnsurePixmoorReplyCapacity(uint64_t size, unsigned char*& view)
{
    if (size == 0) {
        mRecordedSize = kDefaultPayload + kReplyHeaderSize;
        size = kDefaultPayload;
    }
    // Before the first mapping the record is 0, and 0 - kReplyHeaderSize would wrap to a huge
    // unsigned number; the first test rules that out.
    if (mRecordedSize >= kReplyHeaderSize && size <= mRecordedSize - kReplyHeaderSize)
        return 0;
    // Checked before anything is torn down, so a refused size leaves the old mapping and view in
    // use.
    if (size > kMaximumPayload)
        return kReplyGrowthFailed;
    // Only the header moves to the new mapping, by way of this copy; payload bytes are not carried
    // over. With no earlier view the copy stays zero.
    std::vector<unsigned char> header(kReplyHeaderSize, 0);
    if (mReplyView) {
        std::memcpy(header.data(), mReplyView, kReplyHeaderSize);
        Win32::UnmapSharedView(mReplyView, mMappedSize);
    }
    mReplyView = nullptr;
    view = nullptr;
    mMappedSize = 0;
    if (mReplyMapping)
        Win32::CloseSharedMapping(mReplyMapping);
    mReplyMapping = Win32::CreateSharedMapping(mReplyName, size + kReplyHeaderSize);
    uint32_t result = 0;
    // When the full size cannot be had, a mapping for the header alone still gives the client a
    // header to read. The view is then valid although the result is kReplyGrowthFailed, so callers
    // must check the result before writing a payload.
    if (!mReplyMapping) {
        mReplyMapping = Win32::CreateSharedMapping(mReplyName, kReplyHeaderSize);
        result = kReplyGrowthFailed;
        size = 0;
    }
    if (!mReplyMapping) {
        mRecordedSize = 0;
        return kReplyGrowthFailed;
    }
    mRecordedSize = size + kReplyHeaderSize;
    mReplyView = static_cast<unsigned char*>(Win32::MapSharedView(mReplyMapping, mRecordedSize, true));
    if (!mReplyView) {
        Win32::CloseSharedMapping(mReplyMapping);
        mReplyMapping = nullptr;
        mRecordedSize = 0;
        return kReplyGrowthFailed;
    }
    mMappedSize = mRecordedSize;
    std::memcpy(mReplyView, header.data(), kReplyHeaderSize);
    view = mReplyView;
    return result;
}

// Members are cleared as they are closed, so this can run after a half-finished open and again
// from the destructor.
void PixmoorServerChannel::ClosePixmoorChannel()
{
    if (mReplyView)
        Win32::UnmapSharedView(mReplyView, mMappedSize);
    mReplyView = nullptr;
    mMappedSize = 0;
    mRecordedSize = 0;
    if (mRequestView)
        Win32::UnmapSharedView(const_cast<unsigned char*>(mRequestView), kRequestSize);
    mRequestView = nullptr;
    Win32::CloseSharedMapping(mReplyMapping);
    Win32::CloseSharedMapping(mRequestMapping);
    mReplyMapping = mRequestMapping = nullptr;
    Win32::CloseSharedEvent(mRequestEvent);
    Win32::CloseSharedEvent(mReplyEvent);
    mRequestEvent = mReplyEvent = nullptr;
    Win32::CloseProcessWatch(mClient);
    mClient = nullptr;
}

int PixmoorServerChannel::WaitForRequest() { return Win32::WaitForEventOrProcess(mRequestEvent, mClient); }

void PixmoorServerChannel::ResetRequest() { Win32::ResetSharedEvent(mRequestEvent); }

// The reply must be complete before this call: it wakes the client, which may map the reply at
// once.
void PixmoorServerChannel::SetReply() { Win32::SetSharedEvent(mReplyEvent); }

} // namespace pixmoor
