#include "hotlink/Hotlink.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <nettle/sha2.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Win32/Process.h"
#include "Win32/RuntimeFolder.h"
#include "qelcore/SafeSave.h"
#include "qeltransport/SocketTransport.h"

namespace hotlink {

using zereviz::UTF16String;

namespace {

std::atomic<size_t> gRequests{0};
std::atomic<int64_t> gStartTimeoutMs{-1};

std::chrono::milliseconds startTimeout()
{
    const int64_t set = gStartTimeoutMs.load();
    if (set >= 0)
        return std::chrono::milliseconds(set);
    if (const char* v = std::getenv("QVT_HOTLINK_START_TIMEOUT_MS"); v && *v)
        return std::chrono::milliseconds(std::strtoll(v, nullptr, 10));
    return std::chrono::seconds(30);
}

std::string hotlinkFolder()
{
    const std::string runtime = Win32::RuntimeFolder();
    if (runtime.empty())
        return {};
    const std::string folder = runtime + "/hotlink";
    return Win32::MakePrivateFolder(folder) ? folder : std::string();
}

std::string sha256Hex(const std::string& text)
{
    sha256_ctx ctx;
    sha256_init(&ctx);
    sha256_update(&ctx, text.size(), reinterpret_cast<const uint8_t*>(text.data()));
    uint8_t digest[SHA256_DIGEST_SIZE];
    sha256_digest(&ctx, sizeof digest, digest);
    std::string out;
    char b[3];
    for (uint8_t d : digest) {
        std::snprintf(b, sizeof b, "%02x", d);
        out += b;
    }
    return out;
}

bool runnable(const std::string& path)
{
    struct stat st {};
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Holds the registration's lock file while the service looks for or starts its server.
class RecordLock {
public:
    explicit RecordLock(const std::string& recordPath)
    {
        mFd = ::open((recordPath + ".lock").c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (mFd >= 0)
            while (::flock(mFd, LOCK_EX) != 0 && errno == EINTR) {
            }
    }
    ~RecordLock()
    {
        if (mFd >= 0)
            ::close(mFd);
    }

private:
    int mFd = -1;
};

ServerConnection findOrStart(const std::string& name, const std::string& executable, const std::string& recordPath)
{
    RecordLock lock(recordPath);
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    if (ReadServerRecord(recordPath, pid, port, host) && Win32::IsProcessAlive(pid) &&
        qeltransport::ProbePeer(host, port))
        return {host, port};
    ::unlink(recordPath.c_str());

    uint32_t child = 0;
    if (!Win32::StartProcessWithArguments({executable, "--hotlink-name", name, "--hotlink-record", recordPath}, child))
        return {};
    const auto deadline = std::chrono::steady_clock::now() + startTimeout();
    for (;;) {
        if (ReadServerRecord(recordPath, pid, port, host) && pid == child)
            return {host, port};
        if (!Win32::IsProcessAlive(child))
            return {};
        if (std::chrono::steady_clock::now() >= deadline) {
            Win32::EndProcess(child);
            return {};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace

void LaunchHotlinkrunManager()
{
    if (hotlinkFolder().empty())
        throw LinkError("the linking service's runtime folder is not usable");
}

bool CreateNamedServerConnection(const UTF16String& name, const UTF16String& executable, const UTF16String&,
                                 const ServerConnectionCallback& callback)
{
    ++gRequests;
    const std::string exe = zereviz::utility::UTF16to8(executable);
    if (!runnable(exe) || !callback)
        return false;
    const std::string recordPath = RecordPathForName(name);
    if (recordPath.empty())
        return false;
    const std::string nameText = zereviz::utility::UTF16to8(name);
    std::thread([nameText, exe, recordPath, callback] {
        ServerConnection c = findOrStart(nameText, exe, recordPath);
        if (c.port == 0)
            c.host.clear();
        callback(c);
    }).detach();
    return true;
}

void SetServerStartTimeout(std::chrono::milliseconds timeout) { gStartTimeoutMs = timeout.count(); }

std::string RecordPathForName(const UTF16String& name)
{
    const std::string folder = hotlinkFolder();
    if (folder.empty())
        return {};
    return folder + "/" + sha256Hex(zereviz::utility::UTF16to8(name)).substr(0, 32) + ".record";
}

bool ParseRegistrationArguments(int argc, char** argv, Registration& out)
{
    out = {};
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--hotlink-name") == 0)
            out.name = argv[++i];
        else if (std::strcmp(argv[i], "--hotlink-record") == 0)
            out.recordPath = argv[++i];
    }
    if (out.name.empty() || out.recordPath.empty())
        return false;
    // A record lies only in this user's hotlink folder, under the name's own file.
    return out.recordPath == RecordPathForName(zereviz::utility::UTF8to16(out.name));
}

bool WriteServerRecord(const std::string& recordPath, uint16_t port, const std::string& host)
{
    std::ostringstream text;
    text << ::getpid() << ' ' << port << ' ' << host << '\n';
    try {
        zereviz::filesupport::SafeSaveBytes(zereviz::utility::UTF8to16(recordPath), text.str());
    } catch (...) {
        return false;
    }
    return true;
}

void RemoveServerRecord(const std::string& recordPath)
{
    uint32_t pid = 0;
    uint16_t port = 0;
    std::string host;
    if (ReadServerRecord(recordPath, pid, port, host) && pid == uint32_t(::getpid()))
        ::unlink(recordPath.c_str());
}

bool ReadServerRecord(const std::string& recordPath, uint32_t& processId, uint16_t& port, std::string& host)
{
    std::ifstream in(recordPath);
    if (!in)
        return false;
    uint64_t pid = 0, p = 0;
    std::string h;
    if (!(in >> pid >> p >> h) || pid == 0 || pid > 0x7FFFFFFF || p == 0 || p > 0xFFFF || h.size() > 255)
        return false;
    processId = uint32_t(pid);
    port = uint16_t(p);
    host = h;
    return true;
}

namespace testing {
size_t ConnectionRequests() { return gRequests.load(); }
} // namespace testing

} // namespace hotlink
