#include "hotlink/BinaryDataNotification.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "Win32/RuntimeFolder.h"

namespace hotlink {

namespace {

constexpr uint32_t kMessageMagic = 0x4E545651; // "QVTN" in memory

struct Message {
    uint32_t magic;
    int32_t status;
};

std::string DataFolder()
{
    const std::string runtime = Win32::RuntimeFolder();
    if (runtime.empty() || !Win32::MakePrivateFolder(runtime + "/hotlink") ||
        !Win32::MakePrivateFolder(runtime + "/hotlink/data"))
        return {};
    return runtime + "/hotlink/data";
}

bool MakeAddress(const std::string& path, sockaddr_un& address)
{
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

// One message, read with its sender's credentials; false when none waits.
// A message of another user, or one that is not ours, reads as `foreign`.
bool Receive(int fd, Message& message, bool& foreign)
{
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(ucred))];
    iovec io{&message, sizeof message};
    msghdr header{};
    header.msg_iov = &io;
    header.msg_iovlen = 1;
    header.msg_control = control;
    header.msg_controllen = sizeof control;
    const ssize_t n = ::recvmsg(fd, &header, MSG_DONTWAIT);
    if (n < 0)
        return false;
    bool ownUser = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&header); c; c = CMSG_NXTHDR(&header, c)) {
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
            ucred credentials;
            std::memcpy(&credentials, CMSG_DATA(c), sizeof credentials);
            ownUser = credentials.uid == ::geteuid();
        }
    }
    foreign =
        !ownUser || n != ssize_t(sizeof message) || (header.msg_flags & MSG_TRUNC) || message.magic != kMessageMagic;
    return true;
}

struct Registration {
    int fd = -1;
    std::string path;
    BinaryDataHandler handler;
};

// The service: registrations and the one thread that waits on them.
class Service {
public:
    static Service& Instance()
    {
        // Never destroyed: handlers may run while the process ends.
        static Service* service = new Service;
        return *service;
    }

    int32_t Register(const Guid& guid, BinaryDataHandler handler)
    {
        const std::string folder = DataFolder();
        sockaddr_un address;
        const std::string path = folder + "/" + guid.AsStdString();
        if (folder.empty() || !MakeAddress(path, address))
            return -1;
        std::lock_guard lock(mMutex);
        if (mRegistrations.count(guid))
            return -2;
        const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            return -3;
        const int on = 1;
        // Binding never replaces a file: a name in use fails.
        if (::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on) != 0 ||
            ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return -3;
        }
        mRegistrations[guid] = Registration{fd, path, std::move(handler)};
        startLocked();
        wake();
        return 0;
    }

    void Cancel(const Guid& guid)
    {
        Registration r;
        {
            std::lock_guard lock(mMutex);
            auto it = mRegistrations.find(guid);
            if (it == mRegistrations.end())
                return;
            r = std::move(it->second);
            mRegistrations.erase(it);
            // The name goes first, so no later message can arrive.
            ::unlink(r.path.c_str());
            wake();
        }
        drain(guid, r.fd);
        ::close(r.fd);
    }

    size_t Count()
    {
        std::lock_guard lock(mMutex);
        return mRegistrations.size();
    }

private:
    Service() : mWake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

    void wake()
    {
        const uint64_t one = 1;
        (void)!::write(mWake, &one, sizeof one);
    }

    void startLocked()
    {
        if (mStarted)
            return;
        mStarted = true;
        std::thread([this] { run(); }).detach();
    }

    // Blocks announced to a registration that is going are taken and dropped.
    static void drain(const Guid& guid, int fd)
    {
        Message m;
        bool foreign = false;
        while (Receive(fd, m, foreign)) {
            if (!foreign && m.status == 0) {
                processcoordination::BinaryReference block;
                processcoordination::OpenBinaryData(guid, block);
            }
        }
    }

    void run()
    {
        std::vector<pollfd> fds;
        std::vector<Guid> guids;
        for (;;) {
            fds.assign(1, pollfd{mWake, POLLIN, 0});
            guids.clear();
            {
                std::lock_guard lock(mMutex);
                for (const auto& [guid, r] : mRegistrations) {
                    fds.push_back(pollfd{r.fd, POLLIN, 0});
                    guids.push_back(guid);
                }
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                continue;
            if (fds[0].revents) {
                uint64_t count;
                (void)!::read(mWake, &count, sizeof count);
            }
            for (size_t i = 1; i < fds.size(); ++i)
                if (fds[i].revents)
                    deliver(guids[i - 1], fds[i].fd);
        }
    }

    void deliver(const Guid& guid, int fd)
    {
        Registration r;
        Message m{};
        {
            std::lock_guard lock(mMutex);
            auto it = mRegistrations.find(guid);
            // Cancelled (and perhaps registered again) since the wait began.
            if (it == mRegistrations.end() || it->second.fd != fd)
                return;
            bool foreign = false;
            for (;;) {
                if (!Receive(fd, m, foreign))
                    return;
                if (!foreign)
                    break;
            }
            r = std::move(it->second);
            mRegistrations.erase(it);
            ::unlink(r.path.c_str());
        }
        std::shared_ptr<processcoordination::BinaryReference> block;
        int32_t status = m.status;
        if (status == 0) {
            block = std::make_shared<processcoordination::BinaryReference>();
            if (processcoordination::OpenBinaryData(guid, *block) != 0) {
                block.reset();
                status = -1;
            }
        }
        drain(guid, fd);
        ::close(fd);
        try {
            r.handler(guid, std::move(block), status);
        } catch (const std::exception&) {
            // A handler's failure stays with it; the service goes on.
        }
    }

    std::mutex mMutex;
    std::map<Guid, Registration> mRegistrations;
    const int mWake;
    bool mStarted = false;
};

int32_t Send(const Guid& guid, int32_t status)
{
    sockaddr_un address;
    if (!MakeAddress(testing::NotificationSocketPath(guid), address))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -3;
    const Message m{kMessageMagic, status};
    const ssize_t sent =
        ::sendto(fd, &m, sizeof m, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::close(fd);
    return sent == ssize_t(sizeof m) ? 0 : -2;
}

} // namespace

int32_t GetBinaryDataWithAsyncNotification(const Guid& guid, BinaryDataHandler handler)
{
    return Service::Instance().Register(guid, std::move(handler));
}

void CancelAllOutstandingNotifications(const Guid& guid) { Service::Instance().Cancel(guid); }

int32_t PublishAndNotify(const Guid& guid, processcoordination::WritableBinaryReference& block)
{
    if (!block.IsValid() || block.GetGuid() != guid)
        return -1;
    const int32_t sent = Send(guid, 0);
    if (sent == 0)
        block.HandOver();
    else
        block.Reset();
    return sent;
}

int32_t NotifyWithoutData(const Guid& guid, int32_t status) { return Send(guid, status == 0 ? -1 : status); }

size_t testing::OpenNotificationCount() { return Service::Instance().Count(); }

std::string testing::NotificationSocketPath(const Guid& guid)
{
    const std::string folder = DataFolder();
    return folder.empty() ? std::string() : folder + "/" + guid.AsStdString();
}

} // namespace hotlink
