// Both ends of the render server's channel: the importer's side, which
// creates the events and the request mapping, starts the server and
// exchanges one request at a time, and the server's side, which opens them
// and makes and grows the reply mapping.
#pragma once

#include <cstdint>
#include <string>

#include "QDR/CriticalSection.h"
#include "pixmoor/PixmoorProtocol.h"

namespace Win32 {
struct SharedEvent;
struct SharedMapping;
struct ProcessWatch;
} // namespace Win32

namespace pixmoor {

class PixmoorClientChannel {
public:
    PixmoorClientChannel() = default;
    ~PixmoorClientChannel();
    PixmoorClientChannel(const PixmoorClientChannel&) = delete;
    PixmoorClientChannel& operator=(const PixmoorClientChannel&) = delete;

    // Creates the objects, starts "PixmoorServer.exe" from the "application"
    // folder and connects.
    bool StartPixmoorServer();
    // The same with a server program of the caller's choice (tests).
    bool StartPixmoorServerAt(const std::string& serverPath);
    // True when a server was started and has since ended (or could not be
    // started again): the next open starts it again.
    bool ServerHasEnded();
    // Stops what is left of the server and starts the same program again.
    bool RestartPixmoorServer();
    // How long a request waits for the server's reply; a server that does
    // not answer in that time is ended and the request fails.
    void SetReplyTimeLimit(int64_t milliseconds) { mReplyTimeLimit = milliseconds; }
    // Removes the objects of this user's clients that were killed before
    // they could remove them.
    static int RemoveStalePixmoorObjects();
    void SendPixmoorServerRequest();
    // 0 and a read-only view of `size` bytes of the reply, or -1.
    int MapPixmoorServerReply(uint64_t size, const void*& view);
    void ReleasePixmoorServerReply();
    void StopPixmoorServer();

    // The channel lock: held by a command from writing its request until it
    // has released its reply.
    QDR::CriticalSection& Lock() { return mLock; }
    bool IsStarted() const { return mRequestView != nullptr; }
    unsigned char* RequestBlock() { return mRequestView; }
    // Writes the path and its zero; false (nothing written) when it has more
    // than 32,767 units.
    bool WriteRequestPath(const std::u16string& path);

    int32_t ApplicationType() const { return mType; }
    uint32_t ServerProcessId() const;
    // Waits for the server's end and gives its exit code (tests).
    int WaitForServerExit();

    // The objects alone, without a server (tests of the server's side in
    // one process). False leaves nothing open.
    bool CreatePixmoorObjects(int32_t applicationType, uint32_t clientProcessId);
    void ClosePixmoorObjects();

private:
    QDR::CriticalSection mLock;
    int32_t mType = 0;
    uint32_t mClientId = 0;
    Win32::SharedEvent* mRequestEvent = nullptr;
    Win32::SharedEvent* mReplyEvent = nullptr;
    Win32::SharedMapping* mRequestMapping = nullptr;
    unsigned char* mRequestView = nullptr;
    Win32::ProcessWatch* mServer = nullptr;
    Win32::SharedMapping* mReplyMapping = nullptr;
    const void* mReplyView = nullptr;
    uint64_t mReplyViewSize = 0;
    std::string mServerPath;
    // A render of a large document takes minutes at most.
    int64_t mReplyTimeLimit = 10 * 60 * 1000;
};

class PixmoorServerChannel {
public:
    PixmoorServerChannel() = default;
    ~PixmoorServerChannel();
    PixmoorServerChannel(const PixmoorServerChannel&) = delete;
    PixmoorServerChannel& operator=(const PixmoorServerChannel&) = delete;

    bool OpenPixmoorChannel(int32_t applicationType, uint32_t clientProcessId);
    // Connect: watches the client and makes the reply mapping with its
    // default payload. False when the client cannot be watched.
    bool ConnectClient();
    // 0 or 0xA00F0006; `view` follows the mapping.
    uint32_t EnsurePixmoorReplyCapacity(uint64_t size, unsigned char*& view);
    void ClosePixmoorChannel();

    // 0 request, 1 client ended, -1 failure. Before Connect only the request
    // event is watched.
    int WaitForRequest();
    void ResetRequest();
    void SetReply();

    const unsigned char* RequestView() const { return mRequestView; }
    unsigned char*& ReplyView() { return mReplyView; }
    uint64_t RecordedReplySize() const { return mRecordedSize; }
    bool IsConnected() const { return mClient != nullptr; }

private:
    std::string mReplyName;
    Win32::SharedEvent* mRequestEvent = nullptr;
    Win32::SharedEvent* mReplyEvent = nullptr;
    Win32::SharedMapping* mRequestMapping = nullptr;
    const unsigned char* mRequestView = nullptr;
    Win32::SharedMapping* mReplyMapping = nullptr;
    unsigned char* mReplyView = nullptr;
    uint64_t mRecordedSize = 0;
    uint64_t mMappedSize = 0;
    uint32_t mClientId = 0;
    Win32::ProcessWatch* mClient = nullptr;
};

} // namespace pixmoor
