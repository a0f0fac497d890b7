#include "ZjqCore/ZjqCore.h"

#include <cstdlib>

namespace ZjqCore {

namespace {
std::mutex sStartLock;
int sStartCount = 0;
std::atomic<size_t> sLiveBlocks{0};
} // namespace

void Initialize()
{
    std::lock_guard<std::mutex> guard(sStartLock);
    ++sStartCount;
}

void Terminate()
{
    std::lock_guard<std::mutex> guard(sStartLock);
    if (sStartCount > 0)
        --sStartCount;
}

int GetStartCount()
{
    std::lock_guard<std::mutex> guard(sStartLock);
    return sStartCount;
}

void* Heap::Allocate(size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    sLiveBlocks.fetch_add(1, std::memory_order_relaxed);
    return block;
}

void Heap::Free(void* block) noexcept
{
    if (!block)
        return;
    sLiveBlocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

size_t Heap::LiveBlocks() { return sLiveBlocks.load(std::memory_order_relaxed); }

uint32_t LiveObject::Release()
{
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

int32_t LiveObject::createIDForName(const String& name, int32_t& outID, int32_t kind)
{
    std::lock_guard<std::mutex> guard(mMembersLock);
    auto [it, inserted] = mMembers.try_emplace(name.Text(), Member{mNextID, kind});
    if (inserted)
        ++mNextID;
    outID = it->second.id;
    return it->second.kind == kind ? kNoError : kErrorKindMismatch;
}

int32_t LiveObject::getIDForName(const String& name, int32_t& outID, int32_t* outKind) const
{
    std::lock_guard<std::mutex> guard(mMembersLock);
    auto it = mMembers.find(name.Text());
    if (it == mMembers.end())
        return kErrorNoSuchMember;
    outID = it->second.id;
    if (outKind)
        *outKind = it->second.kind;
    return kNoError;
}

int32_t LiveObject::call(int32_t, Array&, Variant&, ErrorRecord* error)
{
    if (error)
        *error = ErrorRecord{kErrorNoSuchMember, "no such member"};
    return kErrorNoSuchMember;
}

int32_t LiveObject::callByName(const String& name, Array& arguments, Variant& result, ErrorRecord* error)
{
    int32_t id = 0;
    if (getIDForName(name, id) != kNoError) {
        if (error)
            *error = ErrorRecord{kErrorNoSuchMember, "no such member: " + name.Text()};
        return kErrorNoSuchMember;
    }
    return call(id, arguments, result, error);
}

} // namespace ZjqCore
