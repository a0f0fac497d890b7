#include "ProcessCoordination/BinaryData.h"

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace processcoordination {

namespace {

constexpr uint32_t kMagic = 0x42545651;  // "QVTB" in memory
constexpr uint64_t kMaxSize = uint64_t(1) << 34;

struct Header {
    uint32_t magic;
    uint32_t kind;
    uint64_t bytes;
};
// Keeps the data 16-byte aligned (the map is page aligned).
constexpr size_t kHeaderSize = 16;
static_assert(sizeof(Header) == kHeaderSize);

}  // namespace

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

std::string SharedMemoryName(const Guid& guid) { return "/" + SharedMemoryPrefix() + guid.AsStdString(); }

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
void* BinaryReference::GetData() const
{
    return mState ? static_cast<uint8_t*>(mState->map) + kHeaderSize : nullptr;
}
uint32_t BinaryReference::GetKind() const { return mState ? static_cast<const Header*>(mState->map)->kind : 0; }

int32_t PublishBinaryData(const Guid& guid, uint32_t kind, uint64_t size, WritableBinaryReference& out)
{
    out.Reset();
    if (size > kMaxSize)
        return kResultBadArgument;
    const std::string name = SharedMemoryName(guid);
    const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno == EEXIST ? kResultExists : kResultNoMemory;
    auto state = std::make_shared<WritableBinaryReference::State>();
    state->guid = guid;
    state->name = name;
    state->mapSize = kHeaderSize + size_t(size);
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

}  // namespace processcoordination
