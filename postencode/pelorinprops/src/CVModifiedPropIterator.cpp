/*
 * Collects property pairs, each with a number, in two separate containers. mSequence is walked in
 * the order of adding through a cursor that GetFirstModifiedProperty sets and
 * GetNextModifiedProperty advances; mTable is read by position and can be sorted by index. Every
 * entry holds a reference on its non-null properties until the destructor drops it.
 */
#include "pelorinprops/CVModifiedPropIterator.h"

#include <algorithm>
#include <mutex>

namespace Pelorin {

namespace {
void Hold(IVProperty* p)
{
    if (p)
        p->AddRef();
}
void Drop(IVProperty* p)
{
    if (p)
        p->Release();
}
} // namespace

CVModifiedPropIterator::CVModifiedPropIterator() : mCursor(mSequence.end()) {}

CVModifiedPropIterator::~CVModifiedPropIterator()
{
    std::lock_guard lock(mLock);
    for (const Entry& e : mSequence) {
        Drop(e.first);
        Drop(e.second);
    }
    for (const Entry& e : mTable) {
        Drop(e.first);
        Drop(e.second);
    }
    mSequence.clear();
    mTable.clear();
}

// Each property handed out carries a new reference that the caller must release. Null outputs are
// skipped and gain no reference.
void CVModifiedPropIterator::Give(const Entry& entry, IVProperty** first, IVProperty** second, VUInt32* value)
{
    if (first) {
        Hold(entry.first);
        *first = entry.first;
    }
    if (second) {
        Hold(entry.second);
        *second = entry.second;
    }
    if (value)
        *value = entry.value;
}

VResult CVModifiedPropIterator::AddToList(IVProperty* first, IVProperty* second, VUInt32 value)
{
    std::lock_guard lock(mLock);
    // The references are taken after the entry is in place, so if push_back throws, none is left
    // behind.
    mSequence.push_back({first, second, value, 0});
    Hold(first);
    Hold(second);
    return kVOK;
}

VResult CVModifiedPropIterator::GetFirstModifiedProperty(IVProperty** first, IVProperty** second, VUInt32* value)
{
    if (!first || !value)
        return kVInvalidArgumentPointerNULL;
    if (mSequence.empty())
        return kVPropertyNotFound;
    Give(mSequence.front(), first, second, value);
    // The cursor points at the entry to be given next. With entries A and B, this call gives A,
    // the next one B, and the one after that kVPropertyNotFound.
    mCursor = std::next(mSequence.begin());
    mStarted = true;
    return kVOK;
}

VResult CVModifiedPropIterator::GetNextModifiedProperty(IVProperty** first, IVProperty** second, VUInt32* value)
{
    if (!first || !value)
        return kVInvalidArgumentPointerNULL;
    // Walking on requires a successful GetFirstModifiedProperty before it.
    if (!mStarted || mCursor == mSequence.end())
        return kVPropertyNotFound;
    Give(*mCursor, first, second, value);
    ++mCursor;
    return kVOK;
}

VResult CVModifiedPropIterator::AddToListWithIndex(VUInt32 index, IVProperty* first, IVProperty* second, VUInt32 value)
{
    std::lock_guard lock(mLock);
    mTable.push_back({first, second, value, index});
    Hold(first);
    Hold(second);
    return kVOK;
}

VResult CVModifiedPropIterator::SortIterator()
{
    std::lock_guard lock(mLock);
    // A stable sort keeps entries with equal indexes in the order they were added.
    std::stable_sort(mTable.begin(), mTable.end(), [](const Entry& a, const Entry& b) { return a.index < b.index; });
    return kVOK;
}

// Here n is a position in the table, not the index given when adding. After adding indexes 7 and
// 3, position 0 is the entry with 7 until SortIterator runs, then the one with 3.
VResult CVModifiedPropIterator::GetNtheProperty(VUInt32 n, IVProperty** first, IVProperty** second, VUInt32* value)
{
    if (n >= mTable.size())
        return kVInvalidArgumentIndex;
    Give(mTable[n], first, second, value);
    return kVOK;
}

} // namespace Pelorin
