// CFF DICT writer: Top DICT, FDArray font dictionaries and Private DICTs
// from the font-wide record, with defaults left out; in embedding mode the
// font's embedding permissions travel in the PostScript entry.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "cffwrite_impl.h"
#include "fontlibs/ctutil.h"

namespace fontlibs::cffw {

// Fewest bytes that can hold v, so v should be the largest offset to be stored: 255 needs one
// byte, 256 needs two.
int OffSizeFor(uint32_t v)
{
    if (v < 0x100)
        return 1;
    if (v < 0x10000)
        return 2;
    if (v < 0x1000000)
        return 3;
    return 4;
}

// Picks the shortest DICT integer form for v; the first byte tells a reader which form follows.
void PutInt(Bytes& b, long v)
{
    if (v >= -107 && v <= 107) {
        b.push_back((uint8_t)(v + 139));
    } else if (v >= 108 && v <= 1131) {
        // The first byte carries the high part of v - 108: 1000 leaves 892 = 3 * 256 + 124 and is
        // written as 250, 124. The negative branch mirrors this from 251, so -1000 becomes 254,
        // 124.
        v -= 108;
        b.push_back((uint8_t)((v >> 8) + 247));
        b.push_back((uint8_t)v);
    } else if (v >= -1131 && v <= -108) {
        v = -v - 108;
        b.push_back((uint8_t)((v >> 8) + 251));
        b.push_back((uint8_t)v);
    } else if (v >= -32768 && v <= 32767) {
        b.push_back(28);
        b.push_back((uint8_t)(v >> 8));
        b.push_back((uint8_t)v);
    } else {
        // Five-byte form, high byte first. It holds the low 32 bits of v, so callers must stay
        // within that range.
        b.push_back(29);
        for (int s = 24; s >= 0; s -= 8)
            b.push_back((uint8_t)(v >> s));
    }
}

// The range test keeps the later cast to long defined and turns infinities away; NaN already fails
// the comparison with its floor.
static bool IsIntegral(double v) { return v == std::floor(v) && v >= -2147483648.0 && v <= 2147483647.0; }

// Writes a real as decimal text with 8 significant digits, one nibble per character and two
// nibbles per byte, after the prefix 30. For 0.5 the text becomes .5, the nibbles A and 5, and the
// bytes 30, 0xA5, 0xFF.
void PutDictReal(Bytes& b, double v)
{
    char text[64];
    ctutil_double_to_text(text, v, 0, 8);
    const char* p = text;
    if (*p == '0' && p[1] != '\0')
        ++p; // 0.5 is written as .5
    uint8_t nib[64];
    int n = 0;
    for (; *p && n < 60; ++p) {
        char c = *p;
        if (c >= '0' && c <= '9')
            nib[n++] = (uint8_t)(c - '0');
        else if (c == '.')
            nib[n++] = 0xA;
        else if (c == 'e' || c == 'E') {
            // An exponent's minus sign shares one nibble with the e, so it is skipped here; left
            // in place it would be written again as a sign. 1e-05 gives the nibbles 1, C, 0, 5.
            if (p[1] == '-') {
                nib[n++] = 0xC;
                ++p;
            } else
                nib[n++] = 0xB;
        } else if (c == '-')
            nib[n++] = 0xE;
        // '+' and anything else are skipped
    }
    b.push_back(30);
    for (int i = 0; i < n; i += 2) {
        if (i + 1 < n)
            b.push_back((uint8_t)(nib[i] << 4 | nib[i + 1]));
        else
            b.push_back((uint8_t)(nib[i] << 4 | 0xF));
    }
    // The number must end in an F nibble. An odd count got it as the low half of its last byte; an
    // even count needs a byte of its own, or a reader would run on into the operator.
    if (n % 2 == 0)
        b.push_back(0xFF);
}

void PutDictNumber(Bytes& b, double v)
{
    if (IsIntegral(v))
        PutInt(b, (long)v);
    else
        PutDictReal(b, v);
}

// Two-byte operators are passed as 0x0C00 plus their second byte, so 0x0C07 is written as 12, 7.
void PutOp(Bytes& b, int op)
{
    if (op >= 0x0C00) {
        b.push_back(12);
        b.push_back((uint8_t)(op & 0xFF));
    } else {
        b.push_back((uint8_t)op);
    }
}

int IntCost(double v)
{
    if (!IsIntegral(v))
        return 5;
    if (v >= -107 && v <= 107)
        return 1;
    if (v >= -1131 && v <= 1131)
        return 2;
    return 3;
}

void DictReuse(DictState& d) { d.ps.clear(); }

namespace {

// Whatever needs the text itself must run before this; afterwards Set and PutSidOp work from the
// index alone.
void RegisterString(Ctx& ctx, FontString& s)
{
    s.index = StringSid(ctx.strings, s.text);
    s.text = nullptr; // the reader owns the text; the SID is what we keep
}

bool Contains(const char* text, const char* key) { return text && std::strstr(text, key) != nullptr; }

// Appends "/Key value def" to the PostScript text of `dst` (kept in the
// module's buffer) unless the key is already there.
void ExtendPostScript(Ctx& ctx, AbstractFontInfo& dst, const char* key, const char* addition)
{
    const char* old = dst.PostScript.text;
    if (Contains(old, key))
        return;
    Vec<char>& ps = ctx.dict.ps;
    // The merged text is built apart from ps, so old stays readable while it is copied even if it
    // points into that buffer.
    Vec<char> merged(ps.get_allocator());
    if (old)
        merged.insert(merged.end(), old, old + std::strlen(old));
    merged.insert(merged.end(), addition, addition + std::strlen(addition));
    merged.push_back('\0');
    ps.swap(merged);
    // This pointer holds only until ps changes. DictCopyTop registers the string right after,
    // which ends the need for it.
    dst.PostScript.text = ps.data();
}

// Names the font's original type, or returns null when there is nothing to record. An explicit
// OrigFontType from 0 to 3 wins; -1 means unset, and the answer then comes from the source type.
// Type 1 and CFF sources are named only if the output changes between CID and non-CID: a CID
// source written as CID gives null, written without CID it gives "CID".
const char* OrigTypeName(const AbstractFontInfo& info)
{
    static const char* const names[] = {"Type1", "CID", "TrueType", "OCF"};
    if (info.OrigFontType >= 0 && info.OrigFontType <= 3)
        return names[info.OrigFontType];
    if (info.OrigFontType != -1)
        return nullptr;
    bool writtenCid = (info.flags & FontInfoFlagCID) != 0;
    switch (info.SourceFontType) {
    case abfSrcCIDType1:
    case abfSrcCIDCFF: return writtenCid ? nullptr : "CID";
    case abfSrcTrueType: return "TrueType";
    case abfSrcType1:
    case abfSrcCFF: return writtenCid ? "Type1" : nullptr;
    default: return nullptr;
    }
}

// With delta set, each value is written as its difference from the one before, the first as it is:
// -15 0 700 715 becomes -15 15 700 15.
template <class A>
void PutArray(Bytes& b, const A& a, bool delta)
{
    double prev = 0;
    for (int32_t i = 0; i < a.count; ++i) {
        double v = a.values[i];
        PutDictNumber(b, delta ? v - prev : v);
        prev = v;
    }
}

bool IsIdentity(const FontMatrixArray& m)
{
    return m.count == 6 && m.values[0] == 1 && m.values[1] == 0 && m.values[2] == 0 && m.values[3] == 1 &&
           m.values[4] == 0 && m.values[5] == 0;
}

void PutSidOp(Ctx& ctx, Bytes& b, const FontString& s, int op)
{
    PutInt(b, StringUse(ctx.strings, (uint16_t)s.index));
    PutOp(b, op);
}

// A negative index and kNoSid both mean that the font has no such string.
bool Set(const FontString& s) { return s.index >= 0 && (uint16_t)s.index != kNoSid; }

// True when each pair of a, starting at from, also occurs somewhere in b, in whatever order. It
// does not compare lengths, so the caller has to check that the counts match.
template <class A, class B>
bool PairsAmong(const A& a, int32_t from, const B& b, int32_t bfrom)
{
    for (int32_t i = from; i + 1 < a.count; i += 2) {
        bool found = false;
        for (int32_t j = bfrom; j + 1 < b.count && !found; j += 2)
            found = a.values[i] == b.values[j] && a.values[i + 1] == b.values[j + 1];
        if (!found)
            return false;
    }
    return true;
}

} // namespace

void DictCopyTop(Ctx& ctx, AbstractFontInfo& dst, const AbstractFontInfo& src)
{
    dst = src;
    // The struct copy also took the source's array pointer; clearing it keeps the copy from
    // referring to the source's font dictionaries.
    dst.FDArray.array = nullptr;
    if (ctx.flags & CFW_EMBED_OPT) {
        char add[64];
        // An FSType of -1 means that none was given. The original type is recorded only in that
        // case, so at most one of the two entries is added.
        if (src.FSType != -1) {
            std::snprintf(add, sizeof add, "/FSType %ld def", (long)src.FSType);
            ExtendPostScript(ctx, dst, "/FSType", add);
        } else if (const char* name = OrigTypeName(src)) {
            std::snprintf(add, sizeof add, "/OrigFontType /%s def", name);
            ExtendPostScript(ctx, dst, "/OrigFontType", add);
        }
    }
    // Registration comes after the PostScript change, so that the SID stands for the extended text
    // and not for the old one.
    FontString* fields[] = {&dst.version,     &dst.Notice,       &dst.Copyright,
                            &dst.FullName,    &dst.FamilyName,   &dst.Weight,
                            &dst.PostScript,  &dst.BaseFontName, &dst.SyntheticBaseFontName,
                            &dst.CIDFontName, &dst.Registry,     &dst.Ordering};
    for (FontString* f : fields)
        RegisterString(ctx, *f);
}

void DictCopyFontDict(Ctx& ctx, FontDictInfo& dst, const FontDictInfo& src)
{
    dst = src;
    RegisterString(ctx, dst.FontName);
}

// Rebuilds b from nothing. The strings must already have their SIDs from DictCopyTop. For a font
// that is not CID, PaintType and FontMatrix come from fd0. A synthBase of 0 or more selects the
// short synthetic form, which starts with the index of its base font and returns early.
void DictTop(Ctx& ctx, Bytes& b, const AbstractFontInfo& t, const FontDictInfo& fd0, int synthBase)
{
    b.clear();
    bool cid = (t.flags & FontInfoFlagCID) != 0;
    if (synthBase >= 0) {
        PutInt(b, synthBase);
        PutOp(b, 0x0C14);
        if (Set(t.FullName))
            PutSidOp(ctx, b, t.FullName, 2);
        if (t.ItalicAngle != 0) {
            PutDictNumber(b, t.ItalicAngle);
            PutOp(b, 0x0C02);
        }
        if (!absfont_is_default_matrix(&fd0.FontMatrix)) {
            PutArray(b, fd0.FontMatrix, false);
            PutOp(b, 0x0C07);
        }
        return;
    }
    bool reduced = (ctx.flags & (CFW_EMBED_OPT | CFW_NO_DEP_OPS)) != 0;
    // Registry, Ordering and Supplement have to be the first entry, since a reader recognises a
    // CID font by them. Both strings are written without a Set test, so a CID font must have them.
    if (cid) {
        PutInt(b, StringUse(ctx.strings, (uint16_t)t.Registry.index));
        PutInt(b, StringUse(ctx.strings, (uint16_t)t.Ordering.index));
        PutInt(b, t.Supplement);
        PutOp(b, 0x0C1E);
    }
    if (Set(t.version) && !reduced)
        PutSidOp(ctx, b, t.version, 0);
    if (Set(t.Notice))
        PutSidOp(ctx, b, t.Notice, 1);
    if (Set(t.Copyright) && (!reduced || !Set(t.Notice)))
        PutSidOp(ctx, b, t.Copyright, 0x0C00);
    if (Set(t.FullName) && !reduced)
        PutSidOp(ctx, b, t.FullName, 2);
    if (Set(t.FamilyName) && !reduced)
        PutSidOp(ctx, b, t.FamilyName, 3);
    if (Set(t.Weight))
        PutSidOp(ctx, b, t.Weight, 4);
    if (t.isFixedPitch != 0 && !reduced) {
        PutInt(b, t.isFixedPitch);
        PutOp(b, 0x0C01);
    }
    if (t.ItalicAngle != 0) {
        PutDictNumber(b, t.ItalicAngle);
        PutOp(b, 0x0C02);
    }
    // Here and below, a value equal to the format's default is left out, because a reader fills in
    // the same number.
    if (t.UnderlinePosition != -100 && !reduced) {
        PutDictNumber(b, t.UnderlinePosition);
        PutOp(b, 0x0C03);
    }
    if (t.UnderlineThickness != 50 && !reduced) {
        PutDictNumber(b, t.UnderlineThickness);
        PutOp(b, 0x0C04);
    }
    if (Set(t.PostScript))
        PutSidOp(ctx, b, t.PostScript, 0x0C15);
    if (Set(t.BaseFontName))
        PutSidOp(ctx, b, t.BaseFontName, 0x0C16);
    if (t.BaseFontBlend.count != 0) {
        PutArray(b, t.BaseFontBlend, true);
        PutOp(b, 0x0C17);
    }
    if (t.FontBBox[0] != 0 || t.FontBBox[1] != 0 || t.FontBBox[2] != 0 || t.FontBBox[3] != 0) {
        for (float v : t.FontBBox)
            PutDictNumber(b, v);
        PutOp(b, 5);
    }
    if (!cid) {
        if (fd0.PaintType != 0) {
            PutInt(b, fd0.PaintType);
            PutOp(b, 0x0C05);
        }
        if (!absfont_is_default_matrix(&fd0.FontMatrix)) {
            PutArray(b, fd0.FontMatrix, false);
            PutOp(b, 0x0C07);
        }
    } else if (t.CIDFontMatrix.count != 0 && !IsIdentity(t.CIDFontMatrix)) {
        PutArray(b, t.CIDFontMatrix, false);
        PutOp(b, 0x0C07);
    }
    if (t.UniqueID != -1) {
        PutInt(b, t.UniqueID);
        PutOp(b, 13);
    }
    if (t.StrokeWidth != 0) {
        PutDictNumber(b, t.StrokeWidth);
        PutOp(b, 0x0C08);
    }
    if (cid) {
        if (t.CIDFontVersion != 0) {
            PutDictNumber(b, t.CIDFontVersion);
            PutOp(b, 0x0C1F);
        }
        if (t.CIDFontRevision != 0) {
            PutInt(b, t.CIDFontRevision);
            PutOp(b, 0x0C20);
        }
        if (t.CIDCount != 8720) {
            PutInt(b, t.CIDCount);
            PutOp(b, 0x0C22);
        }
        if (t.UIDBase != -1) {
            PutInt(b, t.UIDBase);
            PutOp(b, 0x0C23);
        }
    }
    if (t.XUID.count != 0) {
        PutArray(b, t.XUID, false);
        PutOp(b, 14);
    }
}

// Writes one FDArray entry. PaintType and FontMatrix, which DictTop takes from fd0 for other
// fonts, belong here for a CID font.
void DictFontDict(Ctx& ctx, Bytes& b, const FontDictInfo& fd)
{
    b.clear();
    if (Set(fd.FontName))
        PutSidOp(ctx, b, fd.FontName, 0x0C26);
    if (fd.PaintType != 0) {
        PutInt(b, fd.PaintType);
        PutOp(b, 0x0C05);
    }
    if (!absfont_is_default_matrix(&fd.FontMatrix)) {
        PutArray(b, fd.FontMatrix, false);
        PutOp(b, 0x0C07);
    }
}

void DictPrivate(uint32_t options, Bytes& b, const PrivateDictInfo& in)
{
    b.clear();
    // Work on a copy: the steps below drop redundant arrays by zeroing their counts, and the
    // caller's record must not change.
    PrivateDictInfo p = in;
    if (!(options & CFW_KEEP_FAMILY_BLUES)) {
        // Family zones that repeat the font's own zones add nothing. The first pair must match in
        // place, while the later pairs may stand in a different order.
        if (p.FamilyBlues.count != 0 && p.FamilyBlues.count == p.BlueValues.count && p.FamilyBlues.count >= 2 &&
            p.FamilyBlues.values[0] == p.BlueValues.values[0] && p.FamilyBlues.values[1] == p.BlueValues.values[1] &&
            PairsAmong(p.FamilyBlues, 2, p.BlueValues, 2))
            p.FamilyBlues.count = 0;
        if (p.FamilyOtherBlues.count != 0 && p.FamilyOtherBlues.count == p.OtherBlues.count &&
            PairsAmong(p.FamilyOtherBlues, 0, p.OtherBlues, 0))
            p.FamilyOtherBlues.count = 0;
    }
    // A single snap width equal to the standard width says nothing new.
    if (p.StemSnapH.count == 1 && p.StemSnapH.values[0] == p.StdHW)
        p.StemSnapH.count = 0;
    if (p.StemSnapV.count == 1 && p.StemSnapV.values[0] == p.StdVW)
        p.StemSnapV.count = 0;

    auto blue = [&](const auto& a, int op) {
        if (a.count != 0) {
            PutArray(b, a, true);
            PutOp(b, op);
        }
    };
    blue(p.BlueValues, 6);
    blue(p.OtherBlues, 7);
    blue(p.FamilyBlues, 8);
    blue(p.FamilyOtherBlues, 9);
    // The comparison is exact and both sides are float, so 0.039625f matches a default that was
    // stored as float. For StdHW and StdVW, -1 marks a missing value.
    auto num = [&](float v, float def, int op) {
        if (v != def) {
            PutDictNumber(b, v);
            PutOp(b, op);
        }
    };
    num(p.BlueScale, 0.039625f, 0x0C09);
    num(p.BlueShift, 7, 0x0C0A);
    num(p.BlueFuzz, 1, 0x0C0B);
    num(p.StdHW, -1, 10);
    num(p.StdVW, -1, 11);
    blue(p.StemSnapH, 0x0C0C);
    blue(p.StemSnapV, 0x0C0D);
    if (p.ForceBold != 0) {
        PutInt(b, p.ForceBold);
        PutOp(b, 0x0C0E);
    }
    if (p.LanguageGroup != 0) {
        PutInt(b, p.LanguageGroup);
        PutOp(b, 0x0C11);
    }
    num(p.ExpansionFactor, 0.06f, 0x0C12);
    num(p.initialRandomSeed, 0, 0x0C13);
}

} // namespace fontlibs::cffw
