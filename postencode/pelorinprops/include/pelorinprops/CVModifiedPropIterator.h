// The modified-property list of one change: a sequence read from the first
// entry on, and a separate table that can be sorted by index. Every stored
// property holds one reference, released when the list goes.
#pragma once

#include <list>
#include <vector>

#include "QDR/CriticalSection.h"
#include "pelorinprops/Interfaces.h"

namespace Pelorin {

class CVModifiedPropIterator final : public CModifiedPropIterator {
public:
    CVModifiedPropIterator();
    ~CVModifiedPropIterator();
    CVModifiedPropIterator(const CVModifiedPropIterator&) = delete;
    CVModifiedPropIterator& operator=(const CVModifiedPropIterator&) = delete;

    // The sequence. GetNextModifiedProperty before any
    // GetFirstModifiedProperty answers 0x400E0005; a null `second` is
    // skipped.
    VResult GetFirstModifiedProperty(IVProperty** first, IVProperty** second, VUInt32* value) override;
    VResult GetNextModifiedProperty(IVProperty** first, IVProperty** second, VUInt32* value) override;
    VResult AddToList(IVProperty* first, IVProperty* second, VUInt32 value) override;

    // The indexed table.
    virtual VResult SortIterator();
    virtual VResult AddToListWithIndex(VUInt32 index, IVProperty* first, IVProperty* second, VUInt32 value);
    virtual VResult GetNtheProperty(VUInt32 n, IVProperty** first, IVProperty** second, VUInt32* value);

private:
    struct Entry {
        IVProperty* first;
        IVProperty* second;
        VUInt32 value;
        VUInt32 index;
    };
    static void Give(const Entry& entry, IVProperty** first, IVProperty** second, VUInt32* value);

    std::vector<Entry> mTable;
    std::list<Entry> mSequence;
    std::list<Entry>::iterator mCursor;
    bool mStarted = false;
    mutable QDR::CriticalSection mLock;
};

} // namespace Pelorin
