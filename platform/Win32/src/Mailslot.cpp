#include "Win32/Mailslot.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include <fcntl.h>
#include <nettle/sha2.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace Win32 {

namespace {

const char kUserPrefix[] = "\\\\.\\mailslot\\tollan\\";
const char kAlternatePrefix[] = "\\\\.\\mailslot\\Kit_and_Ned_";

std::atomic<MailslotTraceFunction> gTrace{nullptr};

void trace(const std::string& text)
{
    if (MailslotTraceFunction f = gTrace.load())
        f(text.c_str());
}

std::string lowered(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string runtimeFolder()
{
    if (const char* v = std::getenv("QVT_RUNTIME_DIR"); v && *v)
        return v;
    if (const char* v = std::getenv("XDG_RUNTIME_DIR"); v && *v)
        return std::string(v) + "/qvt";
    if (const char* v = std::getenv("QVT_HOME"); v && *v)
        return std::string(v) + "/Run";
    if (const char* v = std::getenv("HOME"); v && *v)
        return std::string(v) + "/.qvt/Run";
    return std::string();
}

// Makes the folder (0700) when missing; refuses one owned by another user
// or open to group or others.
bool privateFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        trace("mailslot folder cannot be made: " + path);
        return false;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        trace("mailslot folder is not a folder: " + path);
        return false;
    }
    if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        trace("mailslot folder refused (not private to this user): " + path);
        return false;
    }
    return true;
}

bool plainName(const std::string& name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.' && c != '#')
            return false;
    return true;
}

std::string hashedName(const std::string& name)
{
    std::string low = lowered(name);
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, low.size(), reinterpret_cast<const uint8_t*>(low.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    std::string out = "~";
    char b[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", digest[i]);
        out += b;
    }
    return out;
}

// Folder and file name of a mailslot path; false when it is none.
bool splitPath(const std::string& mailslotPath, std::string& folder, std::string& file, bool makeFolders)
{
    std::string runtime = runtimeFolder();
    if (runtime.empty())
        return false;
    std::string name;
    std::vector<std::string> chain;
    auto starts = [&](const char* p) { return mailslotPath.compare(0, std::strlen(p), p) == 0; };
    if (starts(kUserPrefix)) {
        std::string rest = mailslotPath.substr(std::strlen(kUserPrefix));
        size_t sep = rest.find('\\');
        if (sep == std::string::npos)
            return false;
        std::string user = rest.substr(0, sep);
        name = rest.substr(sep + 1);
        if (!user.empty() && !plainName(user))
            user = hashedName(user);
        chain = {runtime, runtime + "/tollan"};
        if (!user.empty())
            chain.push_back(runtime + "/tollan/" + lowered(user));
    } else if (starts(kAlternatePrefix)) {
        name = "Kit_and_Ned_" + mailslotPath.substr(std::strlen(kAlternatePrefix));
        chain = {runtime};
    } else {
        return false;
    }
    if (name.empty())
        return false;
    folder = chain.back();
    file = plainName(name) ? lowered(name) : hashedName(name);
    if (folder.size() + 1 + file.size() >= sizeof(sockaddr_un{}.sun_path))
        file = hashedName(name);
    if (folder.size() + 1 + file.size() >= sizeof(sockaddr_un{}.sun_path))
        return false;
    if (makeFolders) {
        for (const auto& f : chain)
            if (!privateFolder(f))
                return false;
    }
    return true;
}

sockaddr_un addressOf(const std::string& path)
{
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::memcpy(a.sun_path, path.c_str(), path.size() + 1);
    return a;
}

struct Bound {
    int fd;
    std::string path;
    dev_t dev;
    ino_t ino;
};

std::mutex gBoundMutex;
std::vector<Bound>& boundList()
{
    static std::vector<Bound>* list = new std::vector<Bound>;
    return *list;
}

void unlinkIfOurs(const Bound& b)
{
    struct stat st {};
    if (::lstat(b.path.c_str(), &st) == 0 && st.st_dev == b.dev && st.st_ino == b.ino)
        ::unlink(b.path.c_str());
}

// Streams still open at a normal exit remove their files.
void removeAtExit()
{
    std::lock_guard<std::mutex> g(gBoundMutex);
    for (const auto& b : boundList())
        unlinkIfOurs(b);
    boundList().clear();
}

// Whether a live socket listens at the path.
bool someoneListens(const std::string& path)
{
    int probe = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (probe < 0)
        return true;
    sockaddr_un a = addressOf(path);
    int r = ::connect(probe, reinterpret_cast<sockaddr*>(&a), sizeof a);
    int err = errno;
    ::close(probe);
    return r == 0 || (err != ECONNREFUSED && err != ENOENT);
}

class FolderLock {
public:
    explicit FolderLock(const std::string& folder)
    {
        mFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (mFd >= 0)
            while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~FolderLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }
    bool held() const { return mFd >= 0; }

private:
    int mFd = -1;
};

// The peek/read of one datagram with its sender's credentials; datagrams of
// other users are consumed and dropped. The length, or -1 (errno set).
int64_t receive(int fd, void* buffer, size_t size, bool peek)
{
    for (;;) {
        char control[CMSG_SPACE(sizeof(ucred))];
        iovec io{buffer, size};
        msghdr msg{};
        msg.msg_iov = &io;
        msg.msg_iovlen = 1;
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        ssize_t n = ::recvmsg(fd, &msg, MSG_DONTWAIT | MSG_TRUNC | (peek ? MSG_PEEK : 0));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        bool sameUser = false;
        for (cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c)) {
            if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_CREDENTIALS) {
                ucred cred;
                std::memcpy(&cred, CMSG_DATA(c), sizeof cred);
                sameUser = cred.uid == ::geteuid();
            }
        }
        if (sameUser)
            return n;
        trace("mailslot datagram of another user dropped");
        if (peek) {
            char dummy;
            (void)::recv(fd, &dummy, 1, MSG_DONTWAIT | MSG_TRUNC);
        }
    }
}

} // namespace

void SetMailslotTrace(MailslotTraceFunction f) { gTrace.store(f); }

std::string MailslotSocketPath(const std::string& mailslotPath)
{
    std::string folder, file;
    if (!splitPath(mailslotPath, folder, file, false))
        return std::string();
    return folder + "/" + file;
}

int CreateMailslot(const std::string& mailslotPath)
{
    std::string folder, file;
    if (!splitPath(mailslotPath, folder, file, true))
        return kInvalidMailslot;
    std::string path = folder + "/" + file;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return kInvalidMailslot;
    int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_PASSCRED, &on, sizeof on);
    struct stat st {};
    {
        FolderLock lock(folder);
        if (!lock.held()) {
            ::close(fd);
            return kInvalidMailslot;
        }
        sockaddr_un a = addressOf(path);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (errno != EADDRINUSE || someoneListens(path)) {
                ::close(fd);
                return kInvalidMailslot;
            }
            // Left by a process that died: take it over.
            ::unlink(path.c_str());
            if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
                ::close(fd);
                return kInvalidMailslot;
            }
        }
        ::lstat(path.c_str(), &st);
    }
    static std::once_flag registered;
    std::call_once(registered, [] { std::atexit(removeAtExit); });
    std::lock_guard<std::mutex> g(gBoundMutex);
    boundList().push_back(Bound{fd, path, st.st_dev, st.st_ino});
    return fd;
}

void CloseMailslot(int handle)
{
    if (handle < 0)
        return;
    Bound gone{-1, std::string(), 0, 0};
    {
        std::lock_guard<std::mutex> g(gBoundMutex);
        auto& list = boundList();
        for (auto it = list.begin(); it != list.end(); ++it) {
            if (it->fd == handle) {
                gone = *it;
                list.erase(it);
                break;
            }
        }
    }
    if (gone.fd >= 0) {
        FolderLock lock(gone.path.substr(0, gone.path.rfind('/')));
        unlinkIfOurs(gone);
    }
    ::close(handle);
}

bool GetMailslotInfo(int handle, uint32_t* nextSize, uint32_t* messageCount)
{
    if (handle < 0)
        return false;
    char dummy;
    int64_t n = receive(handle, &dummy, 0, true);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        if (nextSize)
            *nextSize = 0;
        if (messageCount)
            *messageCount = 0;
        return true;
    }
    if (nextSize)
        *nextSize = uint32_t(n);
    if (messageCount)
        *messageCount = 1;
    return true;
}

int64_t ReadMailslot(int handle, void* buffer, size_t size)
{
    if (handle < 0)
        return -1;
    char dummy;
    int64_t n = receive(handle, buffer ? buffer : &dummy, buffer ? size : 0, false);
    if (n < 0 || uint64_t(n) > size)
        return -1;
    return n;
}

bool WriteMailslot(const std::string& mailslotPath, const void* data, size_t size)
{
    std::string folder, file;
    if (!splitPath(mailslotPath, folder, file, false))
        return false;
    std::string path = folder + "/" + file;
    int fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    sockaddr_un a = addressOf(path);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return false;
    }
    static const char empty = 0;
    const void* bytes = data ? data : &empty;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    bool ok = false;
    for (;;) {
        ssize_t n = ::send(fd, bytes, size, MSG_NOSIGNAL);
        if (n >= 0) {
            ok = size_t(n) == size;
            break;
        }
        if (errno == EINTR)
            continue;
        if (errno == EMSGSIZE) {
            trace("mailslot message too long: " + std::to_string(size) + " bytes");
            break;
        }
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            break;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, int(left.count()));
    }
    ::close(fd);
    return ok;
}

} // namespace Win32
