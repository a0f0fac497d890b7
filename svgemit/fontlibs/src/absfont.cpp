// absfont: defaults and the dictionary check of the abstract font record.
#include "fontlibs/absfont.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "modcore.h"

using namespace fontlibs;

namespace {

// Indexed by the absfontErr codes, so the order here must follow the enum; a message inserted in
// the middle shifts the text of each later code.
const char* const kErrors[] = {
    "no error",
    "out of memory",
    "unsupported seac op in glyph callback",
    "unsupported generic op in glyph callback",
    "invalid path callback sequence",
    "client quit glyph parse",
    "client failed glyph parse",
    "internal inconsistency detected",
    "reserved /FSType bit(s) set",
    "/StdHW missing",
    "/StdVW missing",
    "/StdHW invalid",
    "/StdVW invalid",
    "/StemSnapH invalid",
    "/StemSnapV invalid",
    "/BlueValues invalid",
    "/OtherBlues invalid",
    "/FamilyBlues invalid",
    "/FamilyOtherBlues invalid",
    "/BlueScale too large/small",
    "regular zone overlap",
    "family zone overlap",
    "/BlueScale useless",
    "/BlueShift useless",
    "/BlueFuzz useless",
    "/UniqueID out of range",
    "/UIDBase out of range",
    "/BlueValues value too large?",
    "/OtherBlues value too large?",
    "/FamilyBlues value too large?",
    "/FamilyOtherBlues value too large?",
    "/UnderlinePosition positive",
    "/UnderlineThickness invalid",
    "/isFixedPitch invalid",
    "/ForceBold invalid",
    "/LanguageGroup invalid",
};
// Catches a code added without its message, or the reverse, at compile time. It compares counts
// only, so two swapped entries still pass.
static_assert(sizeof kErrors / sizeof kErrors[0] == absfontErrCount);

// Marks a string as absent with a null text and index -1. Zero fill alone would leave index 0,
// which could not be told from a real index.
void Unset(FontString& s)
{
    s.text = nullptr;
    s.index = -1;
}

// Carries the client's callback through the checks. A null cb or a null report member makes Report
// do nothing, so callers need not test before reporting.
struct Checker {
    DictCheckCallbacks* cb;
    void Report(int code, int fd)
    {
        if (cb && cb->report)
            cb->report(cb, code, fd);
    }
};

// A view of one blue or snap array as count + values.
struct FloatArray {
    // Points at the count inside the dictionary itself, so writing 0 through it empties the real
    // array.
    int32_t* count;
    float* values;
};
// A template because the arrays may be distinct struct types; only a count and a values member are
// needed. The view is valid as long as the dictionary it points into.
template <class A>
FloatArray View(A& a)
{
    return FloatArray{&a.count, a.values};
}

// Checks one direction's standard width against its snap array and repairs both in place. The snap
// array is validated first because the later steps take its first value as the replacement width.
void CheckStems(Checker& c, int fd, float& stdWidth, FloatArray snap, int missing, int invalid, int snapInvalid,
                int unitsPerEm)
{
    if (*snap.count > 1) {
        for (int i = 1; i < *snap.count; ++i) {
            // Values must rise strictly, so a duplicate also counts as invalid. Emptying the array
            // makes the steps below treat it as absent.
            if (snap.values[i] <= snap.values[i - 1]) {
                c.Report(snapInvalid, fd);
                *snap.count = 0;
                break;
            }
        }
    }
    // -1 is the unset value from absfont_init_private. It is reported only when snap widths exist;
    // with neither present the dictionary simply has no stem data.
    if (stdWidth == -1.0f) {
        if (*snap.count > 0) {
            c.Report(missing, fd);
            stdWidth = snap.values[0];
        }
        return;
    }
    // A width may be at most half the em: with 1000 units, 500 passes and 501 is replaced. The
    // replacement is the first snap value, so the membership test below then succeeds and the
    // fault is reported once.
    if (stdWidth < 0 || stdWidth > 0.5f * (float)unitsPerEm) {
        c.Report(invalid, fd);
        stdWidth = *snap.count > 0 ? snap.values[0] : 0.0f;
    }
    // The standard width must be one of the snap values. With 80 and snaps 70 and 90, it is
    // reported and becomes 70.
    if (*snap.count > 0) {
        bool found = false;
        for (int i = 0; i < *snap.count; ++i)
            if (snap.values[i] == stdWidth)
                found = true;
        if (!found) {
            stdWidth = snap.values[0];
            c.Report(invalid, fd);
        }
    }
}

// One alignment zone, built from a bottom/top pair of consecutive array values.
struct Zone {
    float bottom, top;
    bool topZone;
};

// Checks one family of zones, regular or FamilyBlues, for height against BlueScale and for
// spacing. It only reports; the values are left unchanged.
void CheckZones(Checker& c, int fd, FloatArray blues, FloatArray others, float blueScale, float blueFuzz,
                int overlapCode)
{
    Zone zones[(14 + 10) / 2];
    int n = 0;
    // The first BlueValues pair is the baseline zone, aligned at its bottom, hence i > 0 for top
    // zones. All pairs of the other array are bottom zones. A leftover odd value is ignored.
    for (int i = 0; i + 1 < *blues.count && n < 12; i += 2)
        zones[n++] = Zone{blues.values[i], blues.values[i + 1], i > 0};
    for (int i = 0; i + 1 < *others.count && n < 12; i += 2)
        zones[n++] = Zone{others.values[i], others.values[i + 1], false};
    std::sort(zones, zones + n, [](const Zone& a, const Zone& b) { return a.bottom < b.bottom; });
    float maxHeight = 0;
    for (int i = 0; i < n; ++i)
        maxHeight = std::max(maxHeight, zones[i].top - zones[i].bottom);
    // Skipped when there are no zones or all have zero height. The tallest zone times BlueScale
    // should lie in 0.5 to 1: at 0.039625 a height of 20 gives about 0.79 and passes, while 12
    // gives about 0.48 and is reported.
    if (maxHeight > 0) {
        float s = maxHeight * blueScale;
        if (s > 1 || s < 0.5f)
            c.Report(absfontErrBlueScaleRange, fd);
    }
    for (int i = 1; i < n; ++i) {
        // Relies on the sort above, since only neighbours are compared, and only when both are of
        // the same kind. With BlueFuzz 1 the gap must be at least 3: a zone ending at 0 and one
        // starting at 2 are reported. One report per family is enough.
        if (zones[i].topZone == zones[i - 1].topZone && zones[i].bottom < zones[i - 1].top + 2 * blueFuzz + 1) {
            c.Report(overlapCode, fd);
            break;
        }
    }
}

// The three flag repairs run even without a callback; the remaining checks, with their repairs,
// need one.
void CheckDict(Checker& c, int fd, AbstractFontInfo* info, FontDictInfo* dict)
{
    PrivateDictInfo& p = dict->Private;
    // This value belongs to the whole font, so after the first dictionary resets it, later ones
    // find it valid and it is reported once.
    if (info->isFixedPitch != 0 && info->isFixedPitch != 1) {
        info->isFixedPitch = 0;
        c.Report(absfontErrIsFixedPitch, fd);
    }
    if (p.ForceBold != 0 && p.ForceBold != 1) {
        p.ForceBold = 0;
        c.Report(absfontErrForceBold, fd);
    }
    if (p.LanguageGroup != 0 && p.LanguageGroup != 1) {
        p.LanguageGroup = 0;
        c.Report(absfontErrLanguageGroup, fd);
    }
    if (!c.cb)
        return;
    CheckStems(c, fd, p.StdHW, View(p.StemSnapH), absfontErrStdHWMissing, absfontErrStdHWInvalid,
               absfontErrStemSnapHInvalid, info->UnitsPerEm);
    CheckStems(c, fd, p.StdVW, View(p.StemSnapV), absfontErrStdVWMissing, absfontErrStdVWInvalid,
               absfontErrStemSnapVInvalid, info->UnitsPerEm);

    FloatArray arrays[4] = {View(p.BlueValues), View(p.OtherBlues), View(p.FamilyBlues), View(p.FamilyOtherBlues)};
    const int invalidCodes[4] = {absfontErrBlueValuesInvalid, absfontErrOtherBluesInvalid, absfontErrFamilyBluesInvalid,
                                 absfontErrFamilyOtherBluesInvalid};
    const int largeCodes[4] = {absfontErrBlueValuesLarge, absfontErrOtherBluesLarge, absfontErrFamilyBluesLarge,
                               absfontErrFamilyOtherBluesLarge};
    bool any = false;
    for (auto& a : arrays)
        any = any || *a.count > 0;
    if (any) {
        for (int k = 0; k < 4; ++k) {
            FloatArray a = arrays[k];
            // Values form bottom/top pairs, so an odd count or a pair whose top is below its
            // bottom is invalid.
            bool invalid = (*a.count % 2) != 0;
            for (int i = 0; i + 1 < *a.count && !invalid; i += 2)
                if (a.values[i + 1] < a.values[i])
                    invalid = true;
            if (invalid) {
                c.Report(invalidCodes[k], fd);
                // Emptied arrays drop out of the zone checks below; BlueValues is reported but
                // keeps its values.
                if (k > 0)
                    *a.count = 0;
                continue;
            }
            // Each value beyond four ems (4000 at 1000 units) gives its own report and is kept.
            for (int i = 0; i < *a.count; ++i)
                if (std::fabs(a.values[i]) > 4.0f * (float)info->UnitsPerEm)
                    c.Report(largeCodes[k], fd);
        }
        CheckZones(c, fd, arrays[0], arrays[1], p.BlueScale, p.BlueFuzz, absfontErrRegularZoneOverlap);
        CheckZones(c, fd, arrays[2], arrays[3], p.BlueScale, p.BlueFuzz, absfontErrFamilyZoneOverlap);
    } else {
        // Without any zones these three settings have no effect, so a non-default value is
        // pointless. The constants must match absfont_init_private exactly, or untouched
        // dictionaries would be reported.
        if (p.BlueScale != 0.039625f)
            c.Report(absfontErrBlueScaleUseless, fd);
        if (p.BlueShift != 7)
            c.Report(absfontErrBlueShiftUseless, fd);
        if (p.BlueFuzz != 1)
            c.Report(absfontErrBlueFuzzUseless, fd);
    }
}

} // namespace

extern "C" {

void absfont_init_font_info(AbstractFontInfo* info)
{
    // The caller owns the dictionary array, so its pointer and count are carried across the
    // memset. Both must therefore be set before the call, even if only to null and 0.
    FontDictInfo* fdArray = info->FDArray.array;
    int32_t fdCount = info->FDArray.count;
    std::memset(info, 0, sizeof *info);
    info->FDArray.array = fdArray;
    info->FDArray.count = fdCount;
    Unset(info->version);
    Unset(info->Notice);
    Unset(info->Copyright);
    Unset(info->FullName);
    Unset(info->FamilyName);
    Unset(info->Weight);
    info->UnderlinePosition = -100;
    info->UnderlineThickness = 50;
    // From here, -1 means "not given" for the numeric fields; the range checks in
    // absfont_check_font_info skip it.
    info->UniqueID = -1;
    Unset(info->PostScript);
    Unset(info->BaseFontName);
    info->FSType = -1;
    info->OrigFontType = -1;
    Unset(info->SyntheticBaseFontName);
    Unset(info->CIDFontName);
    Unset(info->Registry);
    Unset(info->Ordering);
    info->Supplement = -1;
    info->CIDCount = 8720;
    info->UIDBase = -1;
    info->SourceFontType = -1;
    info->UnitsPerEm = 1000;
    info->GlyphCount = -1;
}

void absfont_init_private(PrivateDictInfo* p)
{
    std::memset(p, 0, sizeof *p);
    p->BlueScale = 0.039625f;
    p->BlueShift = 7;
    p->BlueFuzz = 1;
    p->StdHW = -1;
    p->StdVW = -1;
    p->ExpansionFactor = 0.06f;
}

void absfont_init_font_dict(FontDictInfo* fd)
{
    Unset(fd->FontName);
    fd->PaintType = 0;
    // A count of 0 means no matrix was given, which absfont_is_default_matrix treats as the
    // default.
    std::memset(&fd->FontMatrix, 0, sizeof fd->FontMatrix);
    absfont_init_private(&fd->Private);
}

// Needs FDArray filled in first; the dictionaries themselves may be uninitialised.
void absfont_init_all(AbstractFontInfo* info)
{
    absfont_init_font_info(info);
    for (int32_t i = 0; i < info->FDArray.count; ++i)
        absfont_init_font_dict(&info->FDArray.array[i]);
}

void absfont_init_glyph_info(GlyphInfo* g)
{
    g->flags = 0;
    g->glyphIndex = 0;
    Unset(g->name);
    g->encoding.next = nullptr;
    g->encoding.code = -1;
    g->cid = 0;
    g->fdIndex = 0;
    g->charstringBegin = -1;
    g->charstringEnd = -1;
}

void absfont_check_font_info(DictCheckCallbacks* cb, AbstractFontInfo* info)
{
    Checker c{cb};
    if (cb) {
        // The mask covers the bits outside 0x030E: a value of 8 passes, 1 is reported.
        if (info->FSType != -1 && (info->FSType & 0xFCF1) != 0)
            c.Report(absfontErrFSTypeReserved, -1);
        if (info->UniqueID != -1 && (info->UniqueID < 0 || info->UniqueID > 16777215))
            c.Report(absfontErrUniqueIDRange, -1);
        if ((info->flags & FontInfoFlagCID) && info->UIDBase != -1 && (info->UIDBase < 0 || info->UIDBase > 16777215))
            c.Report(absfontErrUIDBaseRange, -1);
        if (info->UnderlinePosition > 0)
            c.Report(absfontErrUnderlinePosition, -1);
        if (info->UnderlineThickness <= 0)
            c.Report(absfontErrUnderlineThickness, -1);
    }
    if (!info->FDArray.array)
        return;
    // A single dictionary is reported with index -1, like font-wide faults; otherwise the index
    // names the dictionary.
    if (info->FDArray.count == 1) {
        CheckDict(c, -1, info, &info->FDArray.array[0]);
    } else {
        for (int32_t i = 0; i < info->FDArray.count; ++i)
            CheckDict(c, i, info, &info->FDArray.array[i]);
    }
}

int absfont_is_default_matrix(const FontMatrixArray* m)
{
    if (m->count == 0)
        return 1;
    // Compares exactly, without tolerance, so a matrix scaled for another em size, such as 1/2048,
    // is not the default.
    return m->count == 6 && m->values[0] == 0.001f && m->values[1] == 0 && m->values[2] == 0 &&
           m->values[3] == 0.001f && m->values[4] == 0 && m->values[5] == 0;
}

const char* absfont_error_text(int code) { return ErrorText(kErrors, absfontErrCount, code); }

void absfont_get_version(FontVersionCallbacks* cb)
{
    ReportVersion(cb, ABSFONT_VERSION_BIT, ABSFONT_VERSION, "absfont");
}

} // extern "C"
