// Message sessions over loopback TCP. Each message is a 32-bit big-endian
// length and that many bytes. Before any message both ends prove that they
// hold the per-user link secret, so a process of another user, or one that
// merely took the port, is never connected.
#pragma once

#include <chrono>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "qelcore/Guid.h"
#include "qelcore/Threads.h"

namespace qeltransport {

// The largest message either end sends or accepts; a larger one closes the session.
inline constexpr size_t kMaxMessageSize = 64u << 20;

class Session {
public:
    using MessageHandler = std::function<void(std::string&& message)>;
    using ClosedHandler = std::function<void()>;

    virtual ~Session();
    // True once the session is closed (by either end or by a fault).
    virtual bool IsClosed() const = 0;
    // Closes the session; pending receives end and the closed handlers run.
    virtual void shutdown() = 0;
    // Queues one message; false when closed or over kMaxMessageSize.
    virtual bool Send(std::string message) = 0;
    // The one receiver of this session's messages and of its end; both run
    // on the transport's executor, in order. A receiver set after messages
    // arrived gets those first.
    virtual void SetReceiver(MessageHandler onMessage, ClosedHandler onClosed) = 0;
    // Runs `call` on the transport's executor, after what is already queued there.
    virtual void Post(std::function<void()> call) = 0;
};
using SessionPtr = std::shared_ptr<Session>;

class SocketTransport {
public:
    using SessionClosedHandler = std::function<int32_t(const SessionPtr& session)>;
    using SessionOpenedHandler = std::function<void(const SessionPtr& session)>;

    // A transport whose handlers run on `executor` (it keeps the executor):
    // its I/O runs there, as one long call, for as long as the transport or
    // an open session has work, so give it an executor of its own.
    static std::shared_ptr<SocketTransport> Create(const zereviz::threads::AsyncExecutorPtr& executor);
    virtual ~SocketTransport();

    // Connects to a loopback host ("127.0.0.1", "::1", "localhost") and runs
    // the secret exchange; empty for any other host (nothing is attempted),
    // when nobody listens or when the peer does not prove the secret.
    virtual SessionPtr ClientStart(const std::string& host, uint16_t port) = 0;
    // Runs `handler` on the executor whenever a session of this transport closes.
    virtual zereviz::utility::Guid RegisterSessionClosedHandler(SessionClosedHandler handler) = 0;

    // Server side: listens on 127.0.0.1 at an ephemeral port; each peer that
    // proves the secret becomes a session handed to `onOpened` on the
    // executor. The port, or 0 when it cannot listen.
    virtual uint16_t ServerStart(SessionOpenedHandler onOpened) = 0;
    // Sessions not yet closed.
    virtual size_t OpenSessionCount() const = 0;
};
using SocketTransportPtr = std::shared_ptr<SocketTransport>;

// A server's life: returns once no session has been open for `idle`
// (checked every 20 ms).
void WaitUntilIdle(const SocketTransport& transport, std::chrono::milliseconds idle);

// The hosts that are connected at all.
bool IsLoopbackHost(const std::string& host);
// Connects, runs the secret exchange and closes: whether a process holding
// this user's link secret listens there.
bool ProbePeer(const std::string& host, uint16_t port);
// The 32 bytes of this user's link secret, made in the runtime folder
// ("link-secret", mode 0600) by the first process that needs it; false when
// the folder or the file is unusable (another owner, open to others, wrong size).
bool LoadLinkSecret(std::string& secret);

namespace testing {
// Session objects of this process not yet destroyed; a closed session goes
// once its closed handlers have run and nothing else holds it.
size_t SessionObjectCount();
// Transports whose I/O still runs (their own, or that of a session left open).
size_t RunningTransportCount();
} // namespace testing

} // namespace qeltransport
