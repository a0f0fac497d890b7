// FDSelects of the CID-keyed fonts of a set (format 0 or 3), and the
// comparisons of font-dictionary values the core uses.
#include <algorithm>
#include <cstring>

#include "cffwrite_impl.h"

namespace fontlibs::cffw {

namespace {
// Gathers the font-dictionary index of each glyph into a working table, reuses an earlier table
// that begins with the same entries, and writes the kept ones as plain bytes or as ranges,
// whichever is smaller. FdSelectBegin, the adds and FdSelectEnd give a font its id; FdSelectLayout
// must come after the last of these and before FdSelectOffset and FdSelectWrite. The comparisons
// at the end keep no state and answer 0 for a match and 1 for a difference.
size_t CountFdRanges(const Vec<uint8_t>& v)
{
    size_t r = 0;
    for (size_t i = 0; i < v.size(); ++i)
        if (i == 0 || v[i] != v[i - 1])
            ++r;
    return r;
}
} // namespace

void FdSelectsReuse(FdSelects& f) { f.list.clear(); }
void FdSelectBegin(FdSelects& f) { f.work.fds.clear(); }
void FdSelectAdd(FdSelects& f, uint8_t fd) { f.work.fds.push_back(fd); }

int FdSelectEnd(FdSelects& f)
{
    for (size_t i = 0; i < f.list.size(); ++i) {
        const FdSelect& x = f.list[i];
        // At least as long with the same first entries: a reader looks up
        // only the glyphs its font has.
        if (x.fds.size() >= f.work.fds.size() && std::equal(f.work.fds.begin(), f.work.fds.end(), x.fds.begin()))
            return (int)i;
    }
    f.list.emplace_back(f.mem);
    f.list.back().fds.swap(f.work.fds);
    return (int)f.list.size() - 1;
}

uint32_t FdSelectLayout(FdSelects& f, uint32_t base)
{
    uint32_t total = 0;
    for (FdSelect& s : f.list) {
        // Format 3 needs a format byte, a two-byte range count, three bytes per range and a
        // two-byte end marker. Ten glyphs under one dictionary take 8 bytes against 11; with seven
        // glyphs both take 8 and format 0 wins the tie.
        size_t f3 = 3 * CountFdRanges(s.fds) + 5;
        size_t f0 = s.fds.size() + 1;
        s.format = f3 < f0 ? 3 : 0;
        s.size = (uint32_t)(s.format == 3 ? f3 : f0);
        s.offset = base + total;
        total += s.size;
    }
    return total;
}

uint32_t FdSelectOffset(const FdSelects& f, int id) { return f.list[(size_t)id].offset; }

void FdSelectWrite(const FdSelects& f, OutBuf& out)
{
    for (const FdSelect& s : f.list) {
        out.Byte((uint8_t)s.format);
        if (s.format == 0) {
            out.Put(s.fds.data(), s.fds.size());
            continue;
        }
        out.U16((uint32_t)CountFdRanges(s.fds));
        for (size_t i = 0; i < s.fds.size(); ++i)
            if (i == 0 || s.fds[i] != s.fds[i - 1]) {
                out.U16((uint32_t)i);
                out.Byte(s.fds[i]);
            }
        // A range ends where the next one starts, so the glyph count is written to close the last.
        out.U16((uint32_t)s.fds.size());
    }
}

namespace {
template <class A>
bool ArrEq(const A& a, const A& b)
{
    if (a.count != b.count)
        return false;
    // The counts are equal here, and two empty arrays match.
    for (int32_t i = 0; i < a.count; ++i)
        if (a.values[i] != b.values[i])
            return false;
    return true;
}
// The relation is not transitive: "A" and "B" both match an absent text yet differ from each
// other.
bool TextEq(const FontString& a, const FontString& b)
{
    if (!a.text || !b.text)
        return true; // absent on either side: not compared
    return std::strcmp(a.text, b.text) == 0;
}
} // namespace

int PrivateDiffers(const PrivateDictInfo& a, const PrivateDictInfo& b)
{
    bool eq = ArrEq(a.BlueValues, b.BlueValues) && ArrEq(a.OtherBlues, b.OtherBlues) &&
              ArrEq(a.FamilyBlues, b.FamilyBlues) && ArrEq(a.FamilyOtherBlues, b.FamilyOtherBlues) &&
              ArrEq(a.StemSnapH, b.StemSnapH) && ArrEq(a.StemSnapV, b.StemSnapV) && a.BlueScale == b.BlueScale &&
              a.BlueShift == b.BlueShift && a.BlueFuzz == b.BlueFuzz && a.StdHW == b.StdHW && a.StdVW == b.StdVW &&
              a.ForceBold == b.ForceBold && a.LanguageGroup == b.LanguageGroup &&
              a.ExpansionFactor == b.ExpansionFactor;
    return eq ? 0 : 1;
}

int FontDictDiffers(const FontDictInfo& a, const FontDictInfo& b)
{
    bool eq = a.PaintType == b.PaintType && !PrivateDiffers(a.Private, b.Private) && ArrEq(a.FontMatrix, b.FontMatrix);
    return eq ? 0 : 1;
}

int FontInfoDiffers(const AbstractFontInfo& a, const AbstractFontInfo& b)
{
    bool acid = (a.flags & FontInfoFlagCID) != 0, bcid = (b.flags & FontInfoFlagCID) != 0;
    if (acid != bcid || a.isFixedPitch != b.isFixedPitch || a.ItalicAngle != b.ItalicAngle ||
        a.StrokeWidth != b.StrokeWidth)
        return 1;
    // Outside CID fonts only the first dictionary is compared. If either array is empty there is
    // no such entry to read, so the counts decide: 0 and 0 match, 0 and 1 differ.
    if (!acid) {
        if (a.FDArray.count < 1 || b.FDArray.count < 1)
            return a.FDArray.count != b.FDArray.count;
        return FontDictDiffers(a.FDArray.array[0], b.FDArray.array[0]);
    }
    // For CID fonts the dictionaries in FDArray play no part in the result.
    bool eq =
        TextEq(a.Registry, b.Registry) && TextEq(a.Ordering, b.Ordering) && ArrEq(a.CIDFontMatrix, b.CIDFontMatrix);
    return eq ? 0 : 1;
}

} // namespace fontlibs::cffw
