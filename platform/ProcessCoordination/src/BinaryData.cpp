#include "ProcessCoordination/BinaryData.h"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace processcoordination {

namespace {

constexpr uint32_t kMagic = 0x42545651; // "QVTB" in memory
constexpr uint64_t kMaxSize = uint64_t(1) << 34;

struct Header {
    uint32_t magic;
    uint32_t kind;
    uint64_t bytes;
};
// Keeps the data 16-byte aligned (the map is page aligned).
constexpr size_t kHeaderSize = 16;
static_assert(sizeof(Header) == kHeaderSize);

// Large blocks (frames) cost more in fresh pages than in their writing.
// The publisher makes the next one ahead, on a thread of its own, as an
// unnamed object of the last large size published, its pages in place; the
// next publication of that size names it under its GUID. Unnamed, it
// leaves nothing behind when the process ends in any way.
constexpr size_t kAheadMinBytes = size_t(1) << 20;

struct Unnamed {
    int fd = -1;
    void* map = MAP_FAILED;
    size_t mapSize = 0;
};

void Discard(Unnamed& u)
{
    if (u.map != MAP_FAILED)
        ::munmap(u.map, u.mapSize);
    if (u.fd >= 0)
        ::close(u.fd);
    u = Unnamed{};
}

bool MakeUnnamed(size_t mapSize, Unnamed& out)
{
    out = Unnamed{};
    out.fd = ::open("/dev/shm", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (out.fd < 0)
        return false;
    out.mapSize = mapSize;
    if (::fchmod(out.fd, 0600) != 0 || ::ftruncate(out.fd, off_t(mapSize)) != 0) {
        Discard(out);
        return false;
    }
    out.map = ::mmap(nullptr, mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, out.fd, 0);
    if (out.map == MAP_FAILED) {
        Discard(out);
        return false;
    }
    ::madvise(out.map, mapSize, MADV_POPULATE_WRITE);
    return true;
}

class Ahead {
public:
    // The block made ahead for `mapSize`, waiting for one being made; false
    // when there is none of that size.
    bool Take(size_t mapSize, Unnamed& out)
    {
        std::unique_lock g(mLock);
        mDone.wait(g, [&] { return !mMaking || (mMakingSize != mapSize && mWanted != mapSize); });
        if (mReady.fd < 0 || mReady.mapSize != mapSize)
            return false;
        out = mReady;
        mReady = Unnamed{};
        return true;
    }
    // Gives back a block taken but not named.
    void Keep(Unnamed& u)
    {
        std::lock_guard g(mLock);
        if (mReady.fd < 0 && !mMaking)
            std::swap(mReady, u);
        Discard(u);
    }
    // Has the next block of `mapSize` made.
    void Ask(size_t mapSize)
    {
        std::lock_guard g(mLock);
        if ((mReady.fd >= 0 && mReady.mapSize == mapSize) || (mMaking && mWanted == 0 && mMakingSize == mapSize))
            return;
        Discard(mReady);
        mWanted = mapSize;
        mMaking = true;
        if (!mStarted) {
            try {
                std::thread([this] { Run(); }).detach();
                mStarted = true;
            } catch (const std::system_error&) {
                // No thread: blocks are made on the spot.
                mWanted = 0;
                mMaking = false;
                return;
            }
        }
        mAsk.notify_one();
    }
    // Lives as long as the process, as its thread does.
    static Ahead& Get()
    {
        static auto* ahead = new Ahead;
        return *ahead;
    }

private:
    void Run()
    {
        std::unique_lock g(mLock);
        for (;;) {
            mAsk.wait(g, [&] { return mWanted != 0; });
            const size_t size = mMakingSize = mWanted;
            mWanted = 0;
            g.unlock();
            Unnamed made;
            MakeUnnamed(size, made);
            g.lock();
            Discard(mReady);
            mReady = made;
            if (mWanted == 0) {
                mMaking = false;
                mDone.notify_all();
            }
        }
    }
    std::mutex mLock;
    std::condition_variable mAsk, mDone;
    Unnamed mReady;
    size_t mWanted = 0, mMakingSize = 0;
    bool mMaking = false, mStarted = false;
};

// Names a block made ahead: 0, or errno (EEXIST when the name is taken).
int NameUnnamed(const Unnamed& u, const std::string& name)
{
    const std::string self = "/proc/self/fd/" + std::to_string(u.fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, ("/dev/shm" + name).c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
}

} // namespace

struct WritableBinaryReference::State {
    Guid guid;
    std::string name;
    void* map = MAP_FAILED;
    size_t mapSize = 0;
    std::atomic<bool> handedOver{false};
    ~State()
    {
        if (map != MAP_FAILED)
            ::munmap(map, mapSize);
        if (!handedOver.load())
            ::shm_unlink(name.c_str());
    }
};

struct BinaryReference::State {
    void* map = MAP_FAILED;
    size_t mapSize = 0;
    ~State()
    {
        if (map != MAP_FAILED)
            ::munmap(map, mapSize);
    }
};

std::string SharedMemoryPrefix() { return "qvt-" + std::to_string(::geteuid()) + "-"; }

std::string SharedMemoryName(const Guid& guid)
{
    std::string name = "/";
    name += SharedMemoryPrefix();
    name += guid.AsStdString();
    return name;
}

void* WritableBinaryReference::GetData() const
{
    return mState ? static_cast<uint8_t*>(mState->map) + kHeaderSize : nullptr;
}
uint64_t WritableBinaryReference::GetSize() const
{
    return mState ? static_cast<const Header*>(mState->map)->bytes : 0;
}
const Guid& WritableBinaryReference::GetGuid() const
{
    static const Guid none;
    return mState ? mState->guid : none;
}

void WritableBinaryReference::HandOver()
{
    if (mState)
        mState->handedOver = true;
    mState.reset();
}

uint64_t BinaryReference::GetSize() const { return mState ? static_cast<const Header*>(mState->map)->bytes : 0; }
void* BinaryReference::GetData() const { return mState ? static_cast<uint8_t*>(mState->map) + kHeaderSize : nullptr; }
uint32_t BinaryReference::GetKind() const { return mState ? static_cast<const Header*>(mState->map)->kind : 0; }

int32_t PublishBinaryData(const Guid& guid, uint32_t kind, uint64_t size, WritableBinaryReference& out)
{
    out.Reset();
    if (size > kMaxSize)
        return kResultBadArgument;
    const std::string name = SharedMemoryName(guid);
    const size_t mapSize = kHeaderSize + size_t(size);
    const bool large = size >= kAheadMinBytes;
    Unnamed made;
    if (large && Ahead::Get().Take(mapSize, made)) {
        const int named = NameUnnamed(made, name);
        if (named == 0) {
            auto state = std::make_shared<WritableBinaryReference::State>();
            state->guid = guid;
            state->name = name;
            state->mapSize = mapSize;
            state->map = made.map;
            ::close(made.fd);
            Ahead::Get().Ask(mapSize);
            Header header{kMagic, kind, size};
            std::memcpy(state->map, &header, sizeof header);
            out.mState = std::move(state);
            return kResultOK;
        }
        Ahead::Get().Keep(made);
        if (named == EEXIST)
            return kResultExists;
    }
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? kResultExists : kResultNoMemory;
    auto state = std::make_shared<WritableBinaryReference::State>();
    state->guid = guid;
    state->name = name;
    state->mapSize = mapSize;
    // The mode asked may be narrowed by the umask, never widened; fchmod
    // makes it exactly 0600.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, off_t(state->mapSize)) != 0) {
        ::close(fd);
        return kResultNoMemory;
    }
    state->map = ::mmap(nullptr, state->mapSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    if (state->map == MAP_FAILED)
        return kResultNoMemory;
    Header header{kMagic, kind, size};
    std::memcpy(state->map, &header, sizeof header);
    out.mState = std::move(state);
    if (large)
        Ahead::Get().Ask(mapSize);
    return kResultOK;
}

int32_t OpenBinaryData(const Guid& guid, BinaryReference& out)
{
    out.GiveBack();
    const std::string name = SharedMemoryName(guid);
    const int fd = ::shm_open(name.c_str(), O_RDONLY | O_CLOEXEC, 0);
    if (fd < 0)
        return kResultNotFound;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        return kResultBadBlock;
    }
    if (uint64_t(st.st_size) < kHeaderSize) {
        ::close(fd);
        ::shm_unlink(name.c_str());
        return kResultBadBlock;
    }
    auto state = std::make_shared<BinaryReference::State>();
    state->mapSize = size_t(st.st_size);
    // A private map: the consumer may write into it without touching the block.
    state->map = ::mmap(nullptr, state->mapSize, PROT_READ | PROT_WRITE, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (state->map == MAP_FAILED)
        return kResultNoMemory;
    Header header;
    std::memcpy(&header, state->map, sizeof header);
    // Taken either way: a block of this user's under the GUID was meant for
    // this consumer, and a refused one would otherwise stay behind.
    ::shm_unlink(name.c_str());
    if (header.magic != kMagic || header.bytes > state->mapSize - kHeaderSize)
        return kResultBadBlock;
    out.mState = std::move(state);
    return kResultOK;
}

bool testing::SetHeaderByteCount(const WritableBinaryReference& block, uint64_t bytes)
{
    if (!block.IsValid())
        return false;
    // The header sits just before the data.
    auto* header = reinterpret_cast<Header*>(static_cast<uint8_t*>(block.GetData()) - kHeaderSize);
    header->bytes = bytes;
    return true;
}

} // namespace processcoordination
