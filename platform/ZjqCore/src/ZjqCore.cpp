/*
 * Keeps a start count under a lock, hands out heap blocks with a count of those alive, and gives
 * LiveObject its reference counting and members. A name first gets an ID and a kind from
 * createIDForName; createProperty then accepts only that name with that ID and the property kind,
 * and put accepts only a name already in mProperties. Values are stored there and passed on to the
 * detail functions, which get asks first. mMembersLock guards the tables and is let go before a
 * detail function sets a property or declares a method.
 */
#include "ZjqCore/ZjqCore.h"

#include <algorithm>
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
    // An extra Terminate leaves the count at 0, so the next Initialize still brings it to 1.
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
    // malloc(0) may answer null, which the check below would take for lack of memory, so an empty
    // request asks for one byte.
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
    // fetch_sub answers the count before the decrement: from 2, left is 1; from 1, left is 0 and
    // this call deletes. Acquire-release order lets the deleting thread see what other threads
    // wrote before their own release.
    const uint32_t left = mRefCount.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (left == 0)
        delete this;
    return left;
}

namespace detail {
void MethodDeclared(LiveObject& object, const std::string& name, int32_t member);
int32_t PropertySet(LiveObject& object, const std::string& name, const Variant& value);
bool PropertyGet(LiveObject& object, const std::string& name, Variant& out);
int32_t Invoke(LiveObject& object, const std::string& name, Array& arguments, ErrorRecord* error);
} // namespace detail

int32_t LiveObject::createIDForName(const String& name, int32_t& outID, int32_t kind)
{
    bool declared = false;
    int32_t result;
    {
        std::lock_guard<std::mutex> guard(mMembersLock);
        // A name already there keeps its ID and kind. Asking again with another kind still fills
        // outID but answers kErrorKindMismatch, and mNextID does not move.
        auto [it, inserted] = mMembers.try_emplace(name.Text(), Member{mNextID, kind});
        if (inserted) {
            ++mNextID;
            mOrder.push_back(name.Text());
            declared = kind == kMemberKindMethod;
        }
        outID = it->second.id;
        result = it->second.kind == kind ? kNoError : kErrorKindMismatch;
    }
    // A script that already sees the object sees the new method too.
    if (declared)
        detail::MethodDeclared(*this, name.Text(), outID);
    return result;
}

int32_t LiveObject::createProperty(const String& name, int32_t memberID, int32_t kind)
{
    {
        std::lock_guard<std::mutex> guard(mMembersLock);
        auto it = mMembers.find(name.Text());
        if (it == mMembers.end() || it->second.id != memberID || it->second.kind != kind || kind != kMemberKindProperty)
            return kErrorNoSuchMember;
        for (const auto& [key, value] : mProperties)
            if (key == name.Text())
                return kNoError;
        mProperties.emplace_back(name.Text(), Variant());
    }
    // The lock's scope has ended, so code reached from here may call methods that take
    // mMembersLock.
    return detail::PropertySet(*this, name.Text(), Variant());
}

int32_t LiveObject::put(const String& name, const Variant& value, int32_t, ErrorRecord* error)
{
    {
        std::lock_guard<std::mutex> guard(mMembersLock);
        auto it =
            std::find_if(mProperties.begin(), mProperties.end(), [&](const auto& p) { return p.first == name.Text(); });
        if (it == mProperties.end()) {
            if (error)
                *error = ErrorRecord{kErrorNoSuchMember, "no such property: " + name.Text()};
            return kErrorNoSuchMember;
        }
        it->second = value;
    }
    return detail::PropertySet(*this, name.Text(), value);
}

int32_t LiveObject::get(const String& name, Variant& out)
{
    // The stored copy is read only when PropertyGet answers false.
    if (detail::PropertyGet(*this, name.Text(), out))
        return kNoError;
    std::lock_guard<std::mutex> guard(mMembersLock);
    for (const auto& [key, value] : mProperties)
        if (key == name.Text()) {
            out = value;
            return kNoError;
        }
    return kErrorNoSuchMember;
}

int32_t LiveObject::invoke(const String& name, Array& arguments, ErrorRecord* error)
{
    return detail::Invoke(*this, name.Text(), arguments, error);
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
    // The name becomes an ID first, then the virtual call dispatches on it; a subclass handles its
    // own IDs there and leaves the rest to the base.
    if (getIDForName(name, id) != kNoError) {
        if (error)
            *error = ErrorRecord{kErrorNoSuchMember, "no such member: " + name.Text()};
        return kErrorNoSuchMember;
    }
    return call(id, arguments, result, error);
}

} // namespace ZjqCore
