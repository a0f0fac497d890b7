// String table of a CFF font set: standard strings keep their SIDs; custom
// strings get a provisional SID (391 + position) when entered and their
// final SID on first use, so the String INDEX holds only used strings.
#include <algorithm>
#include <cstddef>
#include <cstring>

#include "cffwrite_impl.h"
#include "cffwrite_tables.h"

namespace fontlibs::cffw {

namespace {

// Standard strings sorted by text, built once.
struct StdSorted {
    uint16_t sids[kStdStringCount];
    StdSorted()
    {
        for (int i = 0; i < kStdStringCount; ++i)
            sids[i] = (uint16_t)i;
        // FindStd searches by the same strcmp order; with another order its binary search would
        // miss entries.
        std::sort(sids, sids + kStdStringCount,
                  [](uint16_t a, uint16_t b) { return std::strcmp(StdStringText(a), StdStringText(b)) < 0; });
    }
};

const StdSorted& StdIndex()
{
    static const StdSorted s;
    return s;
}

int FindStd(const char* text)
{
    const StdSorted& s = StdIndex();
    int lo = 0, hi = kStdStringCount - 1;
    while (lo <= hi) {
        int mid = (lo + hi) / 2;
        int c = std::strcmp(text, StdStringText(s.sids[mid]));
        if (c == 0)
            return s.sids[mid];
        if (c > 0)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    return -1;
}

// The pointer leads into chars, so it holds only until StringSid next appends text.
const char* CustomText(const Strings& s, uint32_t i) { return s.chars.data() + s.list[i].textOff; }

} // namespace

void StringsReuse(Strings& s)
{
    s.list.clear();
    s.chars.clear();
    s.sorted.clear();
    s.nextFinal = kStdStringCount;
    s.usedCount = 0;
}

uint16_t StringSid(Strings& s, const char* text)
{
    if (!text || !*text)
        return kNoSid;
    int std = FindStd(text);
    if (std >= 0)
        return (uint16_t)std;
    // Finds either the equal string or the place where the new one keeps sorted in text order.
    auto it = std::lower_bound(s.sorted.begin(), s.sorted.end(), text,
                               [&](uint32_t i, const char* t) { return std::strcmp(CustomText(s, i), t) < 0; });
    if (it != s.sorted.end() && std::strcmp(CustomText(s, *it), text) == 0)
        return (uint16_t)(kStdStringCount + *it);
    // SIDs are 16-bit and 0xFFFF means none.
    if (s.list.size() >= 0xFFFF - kStdStringCount)
        Fail(cffwErrBadDict);
    size_t pos = it - s.sorted.begin();
    size_t len = std::strlen(text);
    uint32_t off = (uint32_t)s.chars.size();
    // The terminator is copied too, so CustomText can return a C string. The entry keeps an offset
    // because chars may move as it grows.
    s.chars.insert(s.chars.end(), text, text + len + 1);
    s.list.push_back(CustomString{off, -1});
    s.sorted.insert(s.sorted.begin() + (std::ptrdiff_t)pos, (uint32_t)(s.list.size() - 1));
    // The first new string gets 391, the third 393. The limit above caps the result at 391 + 65143
    // = 65534, clear of kNoSid.
    return (uint16_t)(kStdStringCount + s.list.size() - 1);
}

const char* StringText(const Strings& s, uint16_t sid)
{
    if (sid < kStdStringCount)
        return StdStringText(sid);
    // Expects a provisional SID, not one from StringUse; kNoSid lands past the end of list and
    // gives nullptr.
    uint32_t i = sid - kStdStringCount;
    if (i >= s.list.size())
        return nullptr;
    return CustomText(s, i);
}

// Final SIDs follow the order of first use: if provisional 392 is used before 391, it becomes 391
// and the other 392. Repeating a call gives the same answer, but a custom result must not be
// passed in again, as it would be read as provisional.
uint16_t StringUse(Strings& s, uint16_t sid)
{
    if (sid < kStdStringCount || sid == kNoSid)
        return sid;
    CustomString& c = s.list[sid - kStdStringCount];
    if (c.finalSid < 0) {
        c.finalSid = s.nextFinal++;
        ++s.usedCount;
    }
    return (uint16_t)c.finalSid;
}

namespace {
template <class F>
void ForUsedInOrder(const Strings& s, F&& f)
{
    // Final SIDs are dense from 391, so a direct slot table orders them.
    Vec<int32_t> order((size_t)s.usedCount, -1, CAlloc<int32_t>(s.list.get_allocator()));
    // Used strings hold the final SIDs 391 to 390 + usedCount, one each, so no slot keeps its -1.
    for (size_t i = 0; i < s.list.size(); ++i)
        if (s.list[i].finalSid >= 0)
            order[(size_t)(s.list[i].finalSid - kStdStringCount)] = (int32_t)i;
    for (int32_t i : order)
        f((uint32_t)i);
}
} // namespace

uint32_t StringIndexSize(const Strings& s)
{
    if (s.usedCount == 0)
        return 2;
    uint32_t data = 0;
    for (size_t i = 0; i < s.list.size(); ++i)
        if (s.list[i].finalSid >= 0)
            data += (uint32_t)std::strlen(CustomText(s, (uint32_t)i));
    int offSize = OffSizeFor(data + 1);
    // Count and offset size take 3 bytes, followed by one more offset than there are strings, then
    // the text. Two strings of 3 and 4 bytes with one-byte offsets give 3 + 3 + 7 = 13. The first
    // use of another string changes the size.
    return 3 + (uint32_t)(s.usedCount + 1) * offSize + data;
}

void StringIndexWrite(const Strings& s, OutBuf& out)
{
    out.U16((uint32_t)s.usedCount);
    if (s.usedCount == 0)
        return;
    uint32_t data = 0;
    for (size_t i = 0; i < s.list.size(); ++i)
        if (s.list[i].finalSid >= 0)
            data += (uint32_t)std::strlen(CustomText(s, (uint32_t)i));
    int offSize = OffSizeFor(data + 1);
    out.Byte((uint8_t)offSize);
    // Offsets count from 1, and each further one marks the end of a string: lengths 3 and 4 give
    // 1, 4, 8. The last equals data + 1, the value offSize is chosen for.
    uint32_t off = 1;
    out.UN(off, offSize);
    ForUsedInOrder(s, [&](uint32_t i) {
        off += (uint32_t)std::strlen(CustomText(s, i));
        out.UN(off, offSize);
    });
    ForUsedInOrder(s, [&](uint32_t i) {
        const char* t = CustomText(s, i);
        out.Put(t, std::strlen(t));
    });
}

} // namespace fontlibs::cffw
