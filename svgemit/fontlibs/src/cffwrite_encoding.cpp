// Encodings of a CFF font set, with supplements for further codes, reuse of
// an earlier encoding that begins with the same codes and the smaller of
// formats 0 and 1.
#include <algorithm>

#include "cffwrite_impl.h"
#include "cffwrite_tables.h"

namespace fontlibs::cffw {

namespace {

// Collects the codes of one font at a time into a working encoding, gives it an id in a list
// shared by the set, then sizes, places and writes the list. EncodingsReuse has to run first,
// because ids 0 and 1 belong to placeholders that are neither matched nor written. Each font goes
// through EncodingBegin, the adds and EncodingEnd. EncodingLayout must follow before
// EncodingOffset and EncodingWrite, which rely on the formats and offsets it stores.
size_t CountCodeRanges(const uint8_t* v, size_t n)
{
    size_t r = 0;
    for (size_t i = 0; i < n;) {
        size_t j = i + 1;
        while (j < n && j - i < 256 && v[j] == v[j - 1] + 1)
            ++j;
        ++r;
        i = j;
    }
    return r;
}

bool SuppLess(const EncSupplement& a, const EncSupplement& b)
{
    return a.code != b.code ? a.code < b.code : a.sid < b.sid;
}

} // namespace

void EncodingsReuse(Encodings& e)
{
    e.list.clear();
    e.list.emplace_back(e.mem); // 0 Standard
    e.list.emplace_back(e.mem); // 1 Expert
}

void EncodingBegin(Encodings& e)
{
    e.work.codes.clear();
    e.work.supps.clear();
}

void EncodingAdd(Encodings& e, uint8_t code) { e.work.codes.push_back(code); }

void EncodingAddSupplement(Encodings& e, uint8_t code, uint16_t sid)
{
    e.work.supps.push_back(EncSupplement{code, sid});
}

int EncodingEnd(Encodings& e)
{
    // Sorting lets the comparison below go position by position, whatever order the supplements
    // were added in.
    std::sort(e.work.supps.begin(), e.work.supps.end(), SuppLess);
    for (size_t i = 2; i < e.list.size(); ++i) {
        const Encoding& x = e.list[i];
        // At least as long with the same first codes: readers take one code
        // per glyph of the font. Supplements name glyphs by SID, so they
        // must agree in full.
        if (x.codes.size() < e.work.codes.size() || x.supps.size() != e.work.supps.size())
            continue;
        if (!std::equal(e.work.codes.begin(), e.work.codes.end(), x.codes.begin()))
            continue;
        bool same = true;
        for (size_t k = 0; k < x.supps.size() && same; ++k)
            same = x.supps[k].code == e.work.supps[k].code && x.supps[k].sid == e.work.supps[k].sid;
        if (same)
            return (int)i;
    }
    e.list.emplace_back(e.mem);
    Encoding& enc = e.list.back();
    // Both sides use the callbacks in e.mem, which swap needs because the allocator does not
    // propagate on swap.
    enc.codes.swap(e.work.codes);
    enc.supps.swap(e.work.supps);
    return (int)e.list.size() - 1;
}

uint32_t EncodingLayout(Encodings& e, uint32_t base)
{
    uint32_t total = 0;
    for (size_t i = 2; i < e.list.size(); ++i) {
        Encoding& enc = e.list[i];
        size_t n = enc.codes.size();
        // Either format takes a format byte and a count byte, then one byte per code or two per
        // range. Codes 65 to 90 cost 28 bytes in format 0 and 4 in format 1; a tie goes to format
        // 1.
        size_t f0 = n + 2;
        size_t f1 = 2 * CountCodeRanges(enc.codes.data(), n) + 2;
        enc.format = f0 < f1 ? 0 : 1;
        enc.size = (uint32_t)(enc.format == 0 ? f0 : f1);
        if (!enc.supps.empty())
            enc.size += (uint32_t)(3 * enc.supps.size() + 1);
        enc.offset = base + total;
        total += enc.size;
    }
    return total;
}

uint32_t EncodingOffset(const Encodings& e, int id)
{
    if (id < 2)
        return (uint32_t)id;
    return e.list[(size_t)id].offset;
}

void EncodingWrite(const Encodings& e, OutBuf& out)
{
    for (size_t i = 2; i < e.list.size(); ++i) {
        const Encoding& enc = e.list[i];
        out.Byte((uint8_t)(enc.format | (enc.supps.empty() ? 0 : 0x80)));
        size_t n = enc.codes.size();
        if (enc.format == 0) {
            out.Byte((uint8_t)n);
            out.Put(enc.codes.data(), n);
        } else {
            // The count must come from the same grouping as the loop below, or a reader would
            // expect a different number of ranges.
            out.Byte((uint8_t)CountCodeRanges(enc.codes.data(), n));
            for (size_t a = 0; a < n;) {
                size_t b = a + 1;
                while (b < n && b - a < 256 && enc.codes[b] == enc.codes[b - 1] + 1)
                    ++b;
                out.Byte(enc.codes[a]);
                // The byte counts the codes after the first, so a run of 256 still fits as 255.
                out.Byte((uint8_t)(b - a - 1));
                a = b;
            }
        }
        if (!enc.supps.empty()) {
            out.Byte((uint8_t)enc.supps.size());
            for (const EncSupplement& s : enc.supps) {
                out.Byte(s.code);
                out.U16(s.sid);
            }
        }
    }
}

} // namespace fontlibs::cffw
