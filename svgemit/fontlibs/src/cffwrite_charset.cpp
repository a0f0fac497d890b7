// Charsets of a CFF font set: a predefined or earlier one that begins with
// the same names is reused; each custom one takes its smallest format.
#include <algorithm>

#include "cffwrite_impl.h"
#include "cffwrite_tables.h"

namespace fontlibs::cffw {

namespace {

// Ranges of consecutive values, each at most maxRun long.
size_t CountRanges(const uint16_t* v, size_t n, size_t maxRun)
{
    size_t r = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && j - i < maxRun && v[j] == v[j - 1] + 1)
            ++j;
        ++r;
        i = j;
    }
    return r;
}

void WriteRanges(OutBuf& out, const uint16_t* v, size_t n, size_t maxRun, int leftSize)
{
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && j - i < maxRun && v[j] == v[j - 1] + 1)
            ++j;
        out.U16(v[i]);
        out.UN((uint32_t)(j - i - 1), leftSize);
        i = j;
    }
}

// An earlier charset at least as long whose first entries are the new
// one's serves it: readers take only as many entries as the font has glyphs.
bool Reusable(const Charset& earlier, const Charset& now)
{
    if (earlier.ids.size() < now.ids.size())
        return false;
    return std::equal(now.ids.begin(), now.ids.end(), earlier.ids.begin());
}

} // namespace

int CharsetFormatCost(const uint16_t* ids, size_t n, int* format)
{
    size_t f0 = 1 + 2 * n;
    size_t f1 = 1 + 3 * CountRanges(ids, n, 256);
    size_t f2 = 1 + 4 * CountRanges(ids, n, 65536);
    if (f0 < f1 && f0 < f2) {
        *format = 0;
        return (int)f0;
    }
    if (f1 < f2) {
        *format = 1;
        return (int)f1;
    }
    *format = 2;
    return (int)f2;
}

void CharsetsReuse(Charsets& c)
{
    c.list.clear();
    // Predefined: 0 ISOAdobe (SIDs 1-228), 1 Expert, 2 ExpertSubset.
    for (int id = 0; id < 3; ++id) {
        c.list.emplace_back(c.mem);
        Charset& cs = c.list.back();
        if (id == 0) {
            for (uint16_t sid = 1; sid <= 228; ++sid)
                cs.ids.push_back(sid);
        } else {
            int n = 0;
            const uint16_t* sids = PredefinedCharset(id, &n);
            cs.ids.assign(sids, sids + n);
        }
    }
}

void CharsetBegin(Charsets& c, bool cid)
{
    c.work.ids.clear();
    c.work.cid = cid;
}

void CharsetAdd(Charsets& c, uint16_t id) { c.work.ids.push_back(id); }

int CharsetEnd(Charsets& c)
{
    for (size_t i = 0; i < c.list.size(); ++i) {
        const Charset& e = c.list[i];
        bool predefined = i < 3;
        if (predefined ? c.work.cid : e.cid != c.work.cid)
            continue;
        if (Reusable(e, c.work))
            return (int)i;
    }
    c.list.emplace_back(c.mem);
    Charset& cs = c.list.back();
    cs.ids.swap(c.work.ids);
    cs.cid = c.work.cid;
    return (int)c.list.size() - 1;
}

uint32_t CharsetLayout(Charsets& c, uint32_t base)
{
    uint32_t total = 0;
    for (size_t i = 3; i < c.list.size(); ++i) {
        Charset& cs = c.list[i];
        cs.size = (uint32_t)CharsetFormatCost(cs.ids.data(), cs.ids.size(), &cs.format);
        cs.offset = base + total;
        total += cs.size;
    }
    return total;
}

uint32_t CharsetOffset(const Charsets& c, int id)
{
    if (id < 3)
        return (uint32_t)id;
    return c.list[(size_t)id].offset;
}

void CharsetWrite(const Charsets& c, OutBuf& out)
{
    for (size_t i = 3; i < c.list.size(); ++i) {
        const Charset& cs = c.list[i];
        out.Byte((uint8_t)cs.format);
        if (cs.format == 0) {
            for (uint16_t v : cs.ids)
                out.U16(v);
        } else if (cs.format == 1) {
            WriteRanges(out, cs.ids.data(), cs.ids.size(), 256, 1);
        } else {
            WriteRanges(out, cs.ids.data(), cs.ids.size(), 65536, 2);
        }
    }
}

} // namespace fontlibs::cffw
