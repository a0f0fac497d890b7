/*
 * Carries length-prefixed messages between processes over loopback TCP, after both ends have
 * proved by a keyed hash that they hold the same secret file. A connection starts as a plain
 * descriptor, goes through the exchange under one deadline, and only then becomes a session on the
 * transport's I/O. That I/O occupies a call on the executor given at creation, and transport and
 * sessions share its state through one reference-counted object, so open sessions can outlive the
 * transport. Reads, closing and queued writes run on the I/O thread, while sends may write
 * directly from the caller's thread under a lock.
 */
#include "qeltransport/SocketTransport.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <utility>

#include <boost/asio.hpp>
#include <fcntl.h>
#include <nettle/hmac.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Win32/Crypto.h"
#include "Win32/RuntimeFolder.h"

namespace qeltransport {

namespace asio = boost::asio;
using asio::ip::tcp;
using zereviz::threads::AsyncExecutorPtr;

Session::~Session() = default;
SocketTransport::~SocketTransport() = default;

namespace {

constexpr size_t kSecretSize = 32;
constexpr size_t kNonceSize = 32;
// The first 8 bytes of the client's hello. With the 32-byte nonce behind them the hello is 40
// bytes, and the server drops a peer whose first 8 bytes differ.
constexpr char kMagic[8] = {'Q', 'V', 'T', 'L', 'I', 'N', 'K', '1'};
// How long either end waits for the other's part of the exchange.
constexpr int kExchangeTimeoutMs = 5000;

// --- the secret exchange, on the blocking descriptor before any message ---

bool waitFor(int fd, short events, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        // Worked out afresh on each pass, so an interrupted poll cannot extend the deadline. The
        // cast cuts off fractions: with 0.7 ms left the count is 0 and the wait has failed.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{fd, events, 0};
        const int r = ::poll(&p, 1, int(left.count()));
        // A hang-up or socket error also counts as ready, so that the recv or send that follows
        // meets the condition and reports it. A poll that times out gives 0 and goes round once
        // more to the deadline check.
        if (r > 0)
            return (p.revents & (events | POLLHUP | POLLERR)) != 0;
        if (r < 0 && errno != EINTR)
            return false;
    }
}

// Succeeds only with all `size` bytes. The deadline covers the whole read, so a peer sending one
// byte at a time gains no extra time, and an end of stream before the last byte is a failure.
bool readFull(int fd, uint8_t* out, size_t size, std::chrono::steady_clock::time_point deadline)
{
    size_t got = 0;
    while (got < size) {
        if (!waitFor(fd, POLLIN, deadline))
            return false;
        // The descriptor is blocking, so without MSG_DONTWAIT a recv that finds nothing after a
        // wake-up would wait with no regard to the deadline. EAGAIN simply leads back to the poll.
        const ssize_t n = ::recv(fd, out + got, size - got, MSG_DONTWAIT);
        if (n == 0)
            return false;
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        got += size_t(n);
    }
    return true;
}

bool writeFull(int fd, const uint8_t* data, size_t size, std::chrono::steady_clock::time_point deadline)
{
    size_t sent = 0;
    while (sent < size) {
        if (!waitFor(fd, POLLOUT, deadline))
            return false;
        // MSG_NOSIGNAL turns a write to a peer that has gone into an EPIPE error. Without it
        // SIGPIPE would by default end the process.
        const ssize_t n = ::send(fd, data + sent, size - sent, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR)
                continue;
            return false;
        }
        sent += size_t(n);
    }
    return true;
}

// HMAC-SHA256 keyed with the secret over role, client nonce and server nonce. Both ends must feed
// them in this order or no proof matches. The role makes the two proofs of one exchange differ, so
// the server's proof sent back to it does not pass for the client's. `out` needs room for
// SHA256_DIGEST_SIZE bytes.
void proof(const std::string& secret, const char* role, const uint8_t* clientNonce, const uint8_t* serverNonce,
           uint8_t* out)
{
    hmac_sha256_ctx ctx;
    hmac_sha256_set_key(&ctx, secret.size(), reinterpret_cast<const uint8_t*>(secret.data()));
    hmac_sha256_update(&ctx, std::strlen(role), reinterpret_cast<const uint8_t*>(role));
    hmac_sha256_update(&ctx, kNonceSize, clientNonce);
    hmac_sha256_update(&ctx, kNonceSize, serverNonce);
    hmac_sha256_digest(&ctx, SHA256_DIGEST_SIZE, out);
}

// Collects the differences of all n bytes before answering, so the loop takes as many steps for a
// mismatch in the first byte as for one in the last.
bool sameBytes(const uint8_t* a, const uint8_t* b, size_t n)
{
    uint8_t diff = 0;
    for (size_t i = 0; i < n; ++i)
        diff |= uint8_t(a[i] ^ b[i]);
    return diff == 0;
}

// Client: magic + nonce; the server's nonce and proof; our proof; the server's 1.
bool clientExchange(int fd, const std::string& secret)
{
    // One deadline for all steps together: if the server's answer takes 3 s to come, 2 s remain
    // for sending the proof and reading the final byte.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExchangeTimeoutMs);
    uint8_t hello[sizeof kMagic + kNonceSize];
    std::memcpy(hello, kMagic, sizeof kMagic);
    uint8_t* clientNonce = hello + sizeof kMagic;
    if (!Win32::RandomBytes(clientNonce, kNonceSize) || !writeFull(fd, hello, sizeof hello, deadline))
        return false;
    // 64 bytes: the server's nonce in bytes 0 to 31, its proof in bytes 32 to 63. Passing `answer`
    // to proof() as the server nonce therefore uses just the first half.
    uint8_t answer[kNonceSize + SHA256_DIGEST_SIZE];
    if (!readFull(fd, answer, sizeof answer, deadline))
        return false;
    uint8_t expected[SHA256_DIGEST_SIZE];
    proof(secret, "server", clientNonce, answer, expected);
    // Checked before the client's own proof is computed or sent, so a listener that does not hold
    // the secret learns no proof from this side.
    if (!sameBytes(expected, answer + kNonceSize, SHA256_DIGEST_SIZE))
        return false;
    uint8_t mine[SHA256_DIGEST_SIZE];
    proof(secret, "client", clientNonce, answer, mine);
    if (!writeFull(fd, mine, sizeof mine, deadline))
        return false;
    // The server answers a wrong proof by closing, which shows here as a failed read. Waiting for
    // the byte means a true result tells the caller that both sides accepted.
    uint8_t ok = 0;
    return readFull(fd, &ok, 1, deadline) && ok == 1;
}

// The counterpart of clientExchange, with reads and writes in mirrored order; a change to the
// sequence or a size on one side has to be made on the other. The descriptor stays open on
// failure, and the caller closes it.
bool serverExchange(int fd, const std::string& secret)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kExchangeTimeoutMs);
    uint8_t hello[sizeof kMagic + kNonceSize];
    if (!readFull(fd, hello, sizeof hello, deadline) || std::memcmp(hello, kMagic, sizeof kMagic) != 0)
        return false;
    const uint8_t* clientNonce = hello + sizeof kMagic;
    uint8_t answer[kNonceSize + SHA256_DIGEST_SIZE];
    if (!Win32::RandomBytes(answer, kNonceSize))
        return false;
    // The proof is written straight behind the nonce it covers, so both leave in a single write.
    proof(secret, "server", clientNonce, answer, answer + kNonceSize);
    if (!writeFull(fd, answer, sizeof answer, deadline))
        return false;
    uint8_t theirs[SHA256_DIGEST_SIZE], expected[SHA256_DIGEST_SIZE];
    if (!readFull(fd, theirs, sizeof theirs, deadline))
        return false;
    proof(secret, "client", clientNonce, answer, expected);
    if (!sameBytes(theirs, expected, sizeof expected))
        return false;
    const uint8_t ok = 1;
    return writeFull(fd, &ok, 1, deadline);
}

// A blocking descriptor connected to a loopback `host`, or -1. The exchange
// runs on it before the transport's I/O ever holds it: a socket closed while
// registered there was seen to stay open in the kernel (its peer never
// reading the end) until the I/O itself went away.
int connectLoopback(const std::string& host, uint16_t port, tcp::endpoint& peer)
{
    boost::system::error_code ec;
    const auto address =
        host == "localhost" ? asio::ip::address(asio::ip::address_v4::loopback()) : asio::ip::make_address(host, ec);
    if (ec)
        return -1;
    peer = tcp::endpoint(address, port);
    const int fd = ::socket(peer.protocol().family(), SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0)
        return -1;
    if (::connect(fd, peer.data(), peer.size()) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// --- sessions ---

std::atomic<size_t> gSessionObjects{0};
std::atomic<size_t> gRunningTransports{0};

// What a transport and its sessions share. The transport's I/O runs on its
// executor's thread, so every handler runs there without a further hand-over.
struct Shared {
    asio::io_context io{1};
    // Keeps run() from returning while no session or accept is pending. Once it is reset, run()
    // ends as soon as the remaining work is done.
    std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
    AsyncExecutorPtr executor;
    std::mutex mutex;
    std::vector<std::pair<zereviz::utility::Guid, SocketTransport::SessionClosedHandler>> closedHandlers;
    // Sessions not yet closed. Each session adds one when constructed and takes it off once, in
    // markClosed() or, if it was never closed, in its destructor.
    std::atomic<size_t> open{0};

    // Runs `call` on the executor's thread: through the I/O while it runs,
    // straight on the executor once it has ended (a transport replaced while
    // its closed sessions are still held), so no handler is dropped.
    void Later(std::function<void()> call)
    {
        {
            // The lock is held across the post. `running` is cleared under the same lock, so a
            // call posted here is in the queue before the switch and is still reached by the poll
            // that follows it.
            std::lock_guard lock(runningMutex);
            if (running) {
                asio::post(io, std::move(call));
                return;
            }
        }
        if (executor)
            executor->CallAsync(std::move(call));
    }
    bool Running()
    {
        std::lock_guard lock(runningMutex);
        return running;
    }
    std::mutex runningMutex;
    bool running = true;
};

// Pending reads, writes and posted calls hold a shared pointer to the session, so it lives until
// they finish even if its users let go. For the same reason it must be owned by a shared_ptr
// before Start() or shutdown() is called.
class SessionImpl final : public Session, public std::enable_shared_from_this<SessionImpl> {
public:
    SessionImpl(std::shared_ptr<Shared> shared, tcp::socket socket)
        : mShared(std::move(shared)), mSocket(std::move(socket))
    {
        // Calls wait for their replies: nothing is gained by holding small writes back.
        boost::system::error_code ignored;
        mSocket.set_option(tcp::no_delay(true), ignored);
        ++mShared->open;
        ++gSessionObjects;
    }
    ~SessionImpl() override
    {
        --gSessionObjects;
        if (!mClosed.load())
            --mShared->open;
    }

    // Separate from the constructor because shared_from_this() works only once a shared_ptr owns
    // the object.
    void Start()
    {
        asio::post(mSocket.get_executor(), [self = shared_from_this()] { self->readHeader(); });
    }

    bool IsClosed() const override { return mClosed.load(); }

    // The later close() finds the session already marked and only shuts the socket. Frames still
    // queued at that point are discarded, so true from an earlier Send() does not promise
    // delivery.
    void shutdown() override
    {
        asio::post(mSocket.get_executor(), [self = shared_from_this()] { self->close(); });
        // The state answers at once; the socket closes on the I/O thread.
        markClosed();
    }

    // True means the message was taken, not that the peer received it: a socket error met here
    // still gives true and shows up as the session closing. False means the session is closed or
    // the message is too large.
    bool Send(std::string message) override
    {
        if (mClosed.load() || message.size() > kMaxMessageSize)
            return false;
        const uint32_t n = uint32_t(message.size());
        // The length goes first, high byte first: 300 is 0x0000012C and becomes 00 00 01 2C. An
        // empty message is a frame of just these four bytes.
        std::string frame(4, '\0');
        frame[0] = char(n >> 24);
        frame[1] = char(n >> 16);
        frame[2] = char(n >> 8);
        frame[3] = char(n);
        frame += message;
        // Keeps frames from several threads whole, and keeps close() from releasing the descriptor
        // while it is in use below.
        std::lock_guard lock(mWriteMutex);
        if (mSocketClosed)
            return false;
        // A direct write is allowed only with nothing queued; otherwise it would overtake the
        // queued frames or land in the middle of one partly written.
        if (mOutgoing.empty()) {
            // Written at once from the caller's thread when the socket takes
            // it; what it does not take goes to the I/O thread.
            const ssize_t sent =
                ::send(mSocket.native_handle(), frame.data(), frame.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (sent == ssize_t(frame.size()))
                return true;
            if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
                asio::post(mSocket.get_executor(), [self = shared_from_this()] { self->close(); });
                return true;
            }
            // Only the rest is queued: if 10 bytes of a 24-byte frame went out, the remaining 14
            // must be the next bytes on the stream.
            if (sent > 0)
                frame.erase(0, size_t(sent));
        }
        mOutgoing.push_back(std::move(frame));
        // Only the frame that ends an empty queue starts the writing. With more queued, a write is
        // already pending or under way and its completion carries on, so two writes never overlap.
        if (mOutgoing.size() == 1)
            asio::post(mSocket.get_executor(), [self = shared_from_this()] { self->writeNext(); });
        return true;
    }

    // Messages that came in before a receiver was set are handed to it through Later(), not called
    // on this thread. If the session has already ended, the new closed handler is queued here,
    // since markClosed() has run without it.
    void SetReceiver(MessageHandler onMessage, ClosedHandler onClosed) override
    {
        std::lock_guard lock(mMutex);
        mOnMessage = std::move(onMessage);
        mOnClosed = std::move(onClosed);
        for (std::string& m : mPending)
            mShared->Later([h = mOnMessage, m = std::move(m)]() mutable { h(std::move(m)); });
        mPending.clear();
        if (mClosedDelivered && mOnClosed)
            mShared->Later(mOnClosed);
    }

    void Post(std::function<void()> call) override { mShared->Later(std::move(call)); }

private:
    void readHeader()
    {
        asio::async_read(mSocket, asio::buffer(mHeader),
                         [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                             if (ec)
                                 return self->close();
                             // The reverse of Send(): bytes 00 00 01 2C give 300. The widening
                             // comes before the shift because a high byte shifted by 24 as a plain
                             // int could overflow.
                             const uint32_t n = uint32_t(self->mHeader[0]) << 24 | uint32_t(self->mHeader[1]) << 16 |
                                                uint32_t(self->mHeader[2]) << 8 | uint32_t(self->mHeader[3]);
                             // Checked before the body is allocated, so a peer's header cannot ask
                             // for more than kMaxMessageSize bytes. A length of 0 passes and
                             // delivers an empty message.
                             if (n > kMaxMessageSize)
                                 return self->close();
                             self->mBody.assign(n, '\0');
                             self->readBody();
                         });
    }

    void readBody()
    {
        asio::async_read(mSocket, asio::buffer(mBody),
                         [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                             if (ec)
                                 return self->close();
                             self->deliver(std::move(self->mBody));
                             self->mBody.clear();
                             // Started only after the handler has returned, so one read is pending
                             // at a time and a slow handler holds back this session's next
                             // message.
                             self->readHeader();
                         });
    }

    // On the I/O thread: the queue's front, while anything is queued.
    void writeNext()
    {
        std::lock_guard lock(mWriteMutex);
        if (mSocketClosed || mOutgoing.empty())
            return;
        // The front frame stays in the deque until the write completes because asio's buffer only
        // points at it. Appending to a deque leaves existing elements where they are, so Send()
        // may add frames meanwhile.
        asio::async_write(mSocket, asio::buffer(mOutgoing.front()),
                          [self = shared_from_this()](const boost::system::error_code& ec, size_t) {
                              if (ec)
                                  return self->close();
                              bool more = false;
                              {
                                  std::lock_guard lock(self->mWriteMutex);
                                  if (!self->mOutgoing.empty())
                                      self->mOutgoing.pop_front();
                                  more = !self->mOutgoing.empty();
                              }
                              if (more)
                                  self->writeNext();
                          });
    }

    void deliver(std::string&& message)
    {
        MessageHandler handler;
        {
            std::lock_guard lock(mMutex);
            if (mClosedDelivered)
                return;
            if (!mOnMessage) {
                mPending.push_back(std::move(message));
                return;
            }
            handler = mOnMessage;
        }
        // Already on the executor's thread; outside the lock, since the
        // handler may send or close.
        handler(std::move(message));
    }

    // On the I/O thread.
    void close()
    {
        {
            // Closing under the write lock matters because Send() uses the raw descriptor from
            // other threads; a number closed in the middle of a send could already belong to
            // another file. Repeated calls skip this block.
            std::lock_guard lock(mWriteMutex);
            if (!mSocketClosed) {
                mSocketClosed = true;
                boost::system::error_code ignored;
                mSocket.shutdown(tcp::socket::shutdown_both, ignored);
                mSocket.close(ignored);
                mOutgoing.clear();
            }
        }
        markClosed();
    }

    void markClosed()
    {
        // shutdown() and close() both come here, possibly on different threads; the exchange lets
        // just one of them lower the count and queue the handlers.
        if (mClosed.exchange(true))
            return;
        --mShared->open;
        ClosedHandler onClosed;
        {
            std::lock_guard lock(mMutex);
            mClosedDelivered = true;
            onClosed = mOnClosed;
        }
        if (onClosed)
            mShared->Later(onClosed);
        std::vector<SocketTransport::SessionClosedHandler> handlers;
        {
            // The list is copied and the lock released before anything is queued. The queued calls
            // hold the session, so it is still alive when the handlers see it.
            std::lock_guard h(mShared->mutex);
            for (auto& [id, handler] : mShared->closedHandlers)
                handlers.push_back(handler);
        }
        SessionPtr self = shared_from_this();
        for (auto& handler : handlers)
            mShared->Later([handler, self] { handler(self); });
    }

    std::shared_ptr<Shared> mShared;
    tcp::socket mSocket;
    std::atomic<bool> mClosed{false};
    std::mutex mWriteMutex; // guards the socket's closing, mSocketClosed and mOutgoing
    bool mSocketClosed = false;
    std::array<uint8_t, 4> mHeader{};
    std::string mBody;
    std::deque<std::string> mOutgoing;
    std::mutex mMutex;
    MessageHandler mOnMessage;
    ClosedHandler mOnClosed;
    std::vector<std::string> mPending;
    // Set under mMutex, unlike mClosed, so that markClosed() and SetReceiver() agree on which of
    // them queues the closed handler. It also makes deliver() drop messages after the end.
    bool mClosedDelivered = false;
};

class TransportImpl final : public SocketTransport, public std::enable_shared_from_this<TransportImpl> {
public:
    explicit TransportImpl(AsyncExecutorPtr executor) : mShared(std::make_shared<Shared>())
    {
        mShared->executor = std::move(executor);
        // Without an executor nothing would run the I/O, so ClientStart() and ServerStart() test
        // for it and refuse.
        if (!mShared->executor)
            return;
        // Must come before the call is queued: run() on an I/O without work returns at once, and
        // the transport would be over before its first session.
        mShared->work.emplace(asio::make_work_guard(mShared->io));
        ++gRunningTransports;
        // Runs for as long as the transport or a session has work; the call
        // keeps what it runs.
        const bool queued = mShared->executor->CallAsync([shared = mShared] {
            auto runGuarded = [&](bool poll) {
                for (;;) {
                    try {
                        // After an exception has left run() or poll(), it may be called again
                        // without restart(), so the loop just carries on. A normal return means no
                        // work is left, or for poll() that nothing is ready.
                        poll ? shared->io.poll() : shared->io.run();
                        return;
                    } catch (...) {
                        // A handler that throws does not end the others.
                    }
                }
            };
            runGuarded(false);
            {
                std::lock_guard lock(shared->runningMutex);
                shared->running = false;
            }
            --gRunningTransports;
            // What was handed over before the switch still runs.
            shared->io.restart();
            // The restart is needed because an I/O that ran out of work counts as stopped and
            // would run nothing more. poll() then takes what is ready and returns without waiting.
            runGuarded(true);
        });
        if (!queued) {
            --gRunningTransports;
            mShared->work.reset();
            mShared->executor.reset();
        }
    }
    ~TransportImpl() override
    {
        if (mAcceptor) {
            // The acceptor is closed on the I/O thread, where its accept handler runs. Closing it
            // cancels the pending accept, which would otherwise keep run() going.
            auto acceptor = mAcceptor;
            asio::post(mShared->io, [acceptor] {
                boost::system::error_code ignored;
                acceptor->close(ignored);
            });
        }
        // Sessions still open keep the I/O running until they close.
        mShared->work.reset();
    }

    // Blocks the caller for the connect and the exchange, the latter for up to 5 s. An empty
    // result covers every refusal, from a host that is not loopback to a failed proof.
    SessionPtr ClientStart(const std::string& host, uint16_t port) override
    {
        if (!IsLoopbackHost(host) || port == 0 || !mShared->executor)
            return {};
        std::string secret;
        if (!LoadLinkSecret(secret))
            return {};
        tcp::endpoint peer;
        const int fd = connectLoopback(host, port, peer);
        if (fd < 0)
            return {};
        if (!clientExchange(fd, secret)) {
            ::close(fd);
            return {};
        }
        boost::system::error_code ec;
        tcp::socket socket(mShared->io);
        // Until this succeeds the descriptor belongs to this method, which closes it on each
        // failure; afterwards the socket owns it and must be the one to close it.
        socket.assign(peer.protocol(), fd, ec);
        if (ec) {
            ::close(fd);
            return {};
        }
        auto session = std::make_shared<SessionImpl>(mShared, std::move(socket));
        session->Start();
        return session;
    }

    zereviz::utility::Guid RegisterSessionClosedHandler(SessionClosedHandler handler) override
    {
        const auto id = zereviz::utility::Guid::CreateUnique();
        std::lock_guard lock(mShared->mutex);
        mShared->closedHandlers.emplace_back(id, std::move(handler));
        return id;
    }

    uint16_t ServerStart(SessionOpenedHandler onOpened) override
    {
        if (mAcceptor || !mShared->executor)
            return 0;
        std::string secret;
        if (!LoadLinkSecret(secret))
            return 0;
        boost::system::error_code ec;
        auto acceptor = std::make_shared<tcp::acceptor>(mShared->io);
        acceptor->open(tcp::v4(), ec);
        if (!ec)
            acceptor->bind(tcp::endpoint(asio::ip::address_v4::loopback(), 0), ec);
        if (!ec)
            acceptor->listen(asio::socket_base::max_listen_connections, ec);
        if (ec)
            return 0;
        mAcceptor = acceptor;
        const uint16_t port = acceptor->local_endpoint(ec).port();
        accept(acceptor, mShared, secret, onOpened);
        return ec ? 0 : port;
    }

    size_t OpenSessionCount() const override { return mShared->open.load(); }

private:
    // Each accepted peer runs the exchange on a short-lived thread of its
    // own, so a silent peer cannot hold up the others.
    static void accept(const std::shared_ptr<tcp::acceptor>& acceptor, const std::shared_ptr<Shared>& shared,
                       const std::string& secret, const SessionOpenedHandler& onOpened)
    {
        // The handler captures the shared parts and not the transport itself; a reference to the
        // transport in a pending accept would keep its destructor from running.
        acceptor->async_accept(
            [acceptor, shared, secret, onOpened](const boost::system::error_code& ec, tcp::socket socket) mutable {
                if (ec == asio::error::operation_aborted || !acceptor->is_open())
                    return;
                if (!ec) {
                    // Later() takes a std::function, which needs a copyable callable. A socket can
                    // only be moved, so it travels in a shared_ptr.
                    auto peer = std::make_shared<tcp::socket>(std::move(socket));
                    std::thread([peer, shared, secret, onOpened] {
                        // Handed over as sessions hand theirs: a post into an I/O
                        // that has already stopped would never run and would keep
                        // the shared state alive through its own queue. A peer
                        // that failed, or whose exchange ends once the I/O has
                        // stopped, is closed, as nothing would run its session.
                        const bool proven = serverExchange(peer->native_handle(), secret);
                        shared->Later([peer, shared, onOpened, proven] {
                            if (!proven || !shared->Running()) {
                                boost::system::error_code ignored;
                                peer->close(ignored);
                                return;
                            }
                            auto session = std::make_shared<SessionImpl>(shared, std::move(*peer));
                            // Start() only posts the first read, and this already runs on the I/O
                            // thread, so a receiver set in onOpened is in place before any message
                            // is read.
                            session->Start();
                            if (onOpened)
                                onOpened(session);
                        });
                    }).detach();
                }
                accept(acceptor, shared, secret, onOpened);
            });
    }

    std::shared_ptr<Shared> mShared;
    std::shared_ptr<tcp::acceptor> mAcceptor;
};

} // namespace

std::shared_ptr<SocketTransport> SocketTransport::Create(const AsyncExecutorPtr& executor)
{
    return std::make_shared<TransportImpl>(executor);
}

bool IsLoopbackHost(const std::string& host) { return host == "127.0.0.1" || host == "::1" || host == "localhost"; }

// Runs the full exchange and then closes, so the listening transport briefly opens a session for
// each successful probe and calls its opened handler.
bool ProbePeer(const std::string& host, uint16_t port)
{
    if (!IsLoopbackHost(host) || port == 0)
        return false;
    std::string secret;
    if (!LoadLinkSecret(secret))
        return false;
    tcp::endpoint peer;
    const int fd = connectLoopback(host, port, peer);
    if (fd < 0)
        return false;
    const bool ok = clientExchange(fd, secret);
    ::close(fd);
    return ok;
}

namespace testing {
size_t SessionObjectCount() { return gSessionObjects.load(); }
size_t RunningTransportCount() { return gRunningTransports.load(); }
} // namespace testing

bool LoadLinkSecret(std::string& secret)
{
    const std::string folder = Win32::RuntimeFolder();
    if (folder.empty())
        return false;
    const std::string path = folder + "/link-secret";
    auto readSecret = [&]() -> int { // 1 read, 0 absent, -1 unusable
        // O_NOFOLLOW makes a symbolic link at this path fail with an error other than ENOENT. It
        // counts as unusable, not absent, and nothing is created in its place.
        const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            return errno == ENOENT ? 0 : -1;
        struct stat st {};
        // One byte longer than the secret, so an oversized file reads as 33 bytes and fails the
        // exact length test below.
        char buf[kSecretSize + 1];
        ssize_t n = -1;
        // Accepts only a regular file of the effective user with no rights for group or others:
        // mode 0600 & 077 is 0, while 0644 & 077 is 044 and is refused.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0)
            n = ::read(fd, buf, sizeof buf);
        ::close(fd);
        if (n != ssize_t(kSecretSize))
            return -1;
        secret.assign(buf, kSecretSize);
        return 1;
    };
    int state = readSecret();
    // Only an absent file leads on to creation. An unusable one gives false and is left as it is.
    if (state != 0)
        return state == 1;
    // Written whole under a name of our own, then linked into place: linking
    // never replaces, so of two first processes one secret wins and both read it.
    uint8_t bytes[kSecretSize];
    if (!Win32::RandomBytes(bytes, sizeof bytes))
        return false;
    const std::string temp = path + "." + std::to_string(::getpid()) + ".tmp";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes, sizeof bytes) == ssize_t(sizeof bytes) && ::fsync(fd) == 0;
    ::close(fd);
    // EEXIST means another process linked its secret first, which is fine. Removing the temporary
    // name does not touch the linked file, as both names refer to the same data.
    if (written && ::link(temp.c_str(), path.c_str()) != 0 && errno != EEXIST) {
        ::unlink(temp.c_str());
        return false;
    }
    ::unlink(temp.c_str());
    // Read back instead of returning `bytes`, so a process that lost the race returns the winner's
    // secret.
    return readSecret() == 1;
}

// Looks every 20 ms and returns once no session has been seen open for `idle`. With idle at 100 ms
// and a session last seen at 200 ms, it returns at the first look from 300 ms on. The time starts
// at the call, so a transport with no session yet also gets the full period.
void WaitUntilIdle(const SocketTransport& transport, std::chrono::milliseconds idle)
{
    auto idleSince = std::chrono::steady_clock::now();
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (transport.OpenSessionCount() > 0)
            idleSince = std::chrono::steady_clock::now();
        else if (std::chrono::steady_clock::now() - idleSince >= idle)
            return;
    }
}

} // namespace qeltransport
