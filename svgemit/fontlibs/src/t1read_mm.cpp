// t1read: multiple-master fonts. The reader picks one instance (the
// client's design vector or the font's own weight vector), reduces every
// blended value to it, and names the instance.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "fontlibs/ctutil.h"
#include "t1read_impl.h"

using namespace fontlibs;
using namespace fontlibs::t1;

namespace {

bool IsSep(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }

} // namespace

// Fills the parse arguments of dictionary 0 with the weights and with normalized (NDV) and design
// (UDV) coordinates. Without a design vector the coordinates follow from the font's weights; with
// one, the weights follow from the coordinates. kMMSetup makes later calls return at once.
void t1readCtx_::BlendSetup()
{
    if (flags & kMMSetup)
        return;
    if (designPositions.count == 0)
        Error(t1readErrNoBlendPositions);
    if (designMap.count == 0)
        Error(t1readErrNoBlendMap);
    if (weightVector.count == 0)
        Error(t1readErrNoWeightVector);
    int masters = weightVector.count;
    // Positions are stored master by master, so 8 numbers for 4 masters mean 2 axes. A remainder
    // is an error.
    int axes = designPositions.count / masters;
    if (axes < 1 || axes > 4 || designPositions.count % masters != 0)
        Error(t1readErrMMGeometry);
    // Each axis: pairs from normalized 0, strictly rising, up to normalized 1.
    int first[4], last[4]; // pair indices into designMap
    const float* map = designMap.v;
    int pairs = designMap.count / 2, p = 0;
    if (designMap.count % 2)
        Error(t1readErrMMGeometry);
    // The map joins the pairs of all axes without counts, each pair being a design value and its
    // normalized value. A normalized 1 ends an axis: 200 0 800 1 300 0 500 0.4 700 1 gives pairs 0
    // to 1 to the first axis and 2 to 4 to the second.
    for (int a = 0; a < axes; ++a) {
        if (p >= pairs || map[2 * p + 1] != 0)
            Error(t1readErrMMGeometry);
        first[a] = p;
        for (;;) {
            if (map[2 * p + 1] == 1)
                break;
            ++p;
            // The comparisons are negated so that a NaN fails as well.
            if (p >= pairs || !(map[2 * p] > map[2 * p - 2]) || !(map[2 * p + 1] > map[2 * p - 1]))
                Error(t1readErrMMGeometry);
        }
        last[a] = p++;
    }
    // Pairs left over after the last axis are an error.
    if (p != pairs)
        Error(t1readErrMMGeometry);

    T1ParseArgs& args = fdRecords[0].args;
    args.nMasters = (int16_t)masters;
    std::memcpy(args.WV, weightVector.v, sizeof(float) * (size_t)masters);
    const float* pos = designPositions.v;
    if (!designVector) {
        // The instance the font's own weight vector describes.
        for (int a = 0; a < axes; ++a) {
            double y = 0;
            // The normalized coordinate is the weighted mean of the master positions. Weights 0.25
            // and 0.75 on masters at 0 and 1 give 0.75.
            for (int m = 0; m < masters; ++m)
                y += args.WV[m] * pos[m * axes + a];
            args.NDV[a] = (float)y;
            for (int i = first[a] + 1; i <= last[a]; ++i) {
                double d0 = map[2 * i - 2], n0 = map[2 * i - 1], d1 = map[2 * i], n1 = map[2 * i + 1];
                // Maps y back to design units within its segment and rounds to a whole number. For
                // the pairs 200 0 and 800 1, y = 0.75 gives 600 * 0.75 + 200 = 650.
                if (n0 <= y && y <= n1)
                    args.UDV[a] = (float)std::floor((d1 - d0) * (y - n0) / (n1 - n0) + d0 + 0.5);
            }
        }
        flags |= kMMSetup;
        return;
    }
    for (int a = 0; a < axes; ++a) {
        float x = designVector[a];
        float lo = map[2 * first[a]], hi = map[2 * last[a]];
        if (!(x >= lo)) // NaN clamps low too
            x = lo;
        if (x > hi)
            x = hi;
        args.UDV[a] = x;
        double v = 0;
        // The top end takes 1 directly. At the low end no segment matches, because d0 < x is
        // strict, and v keeps its 0.
        if (x >= hi) {
            v = 1;
        } else {
            for (int i = first[a] + 1; i <= last[a]; ++i) {
                double d0 = map[2 * i - 2], n0 = map[2 * i - 1], d1 = map[2 * i], n1 = map[2 * i + 1];
                if (d0 < x && x <= d1) {
                    // The opposite interpolation: 350 between 200 and 800 gives 0.25.
                    v = n0 + (x - d0) * (n1 - n0) / (d1 - d0);
                    break;
                }
            }
        }
        args.NDV[a] = (float)v;
    }
    // Masters on distinct corners of the design space, one per corner.
    if (masters != 1 << axes)
        Error(t1readErrMMGeometry);
    // One bit per corner taken. As there are exactly as many masters as corners, refusing
    // duplicates also proves that no corner is left empty.
    unsigned seen = 0;
    for (int m = 0; m < masters; ++m) {
        unsigned corner = 0;
        for (int a = 0; a < axes; ++a) {
            float c = pos[m * axes + a];
            if (c == 1)
                corner |= 1u << a;
            else if (c != 0)
                Error(t1readErrMMGeometry);
        }
        if (seen & (1u << corner))
            Error(t1readErrMMGeometry);
        seen |= 1u << corner;
        // A master's weight is the product over the axes of the coordinate, or of 1 minus it where
        // the master sits at 0. With NDV 0.25 and 0.5, the master high on axis 0 only gets 0.25 *
        // 0.5 = 0.125.
        double w = 1;
        for (int a = 0; a < axes; ++a)
            w *= (corner & (1u << a)) ? args.NDV[a] : 1 - args.NDV[a];
        args.WV[m] = (float)w;
    }
    flags |= kMMSetup;
}

// Sums each master's number times its weight, and needs exactly one number per master. With
// weights 0.25 and 0.75, "[100 200]" gives 175 and returns 9, the closing bracket included.
// BlendSetup must have filled the weights first.
long t1readCtx_::BlendNumber(int key, const char* text, long n, double* value)
{
    int masters = fdRecords[0].args.nMasters;
    const float* wv = fdRecords[0].args.WV;
    if (n < 1 || (text[0] != '[' && text[0] != '{'))
        BadValue(key);
    char close = text[0] == '[' ? ']' : '}';
    double sum = 0;
    int count = 0;
    char word[64];
    for (long i = 1; i < n;) {
        char c = text[i];
        if (IsSep(c)) {
            ++i;
            continue;
        }
        if (c == close) {
            if (count != masters)
                BadValue(key);
            *value = sum;
            return i + 1;
        }
        long j = i;
        // Any bracket ends a word, so a nested one leaves a length of 0 and fails. strchr also
        // matches a zero byte, which therefore ends the word too.
        while (j < n && !IsSep(text[j]) && std::strchr("[]{}", text[j]) == nullptr)
            ++j;
        long len = j - i;
        if (len == 0 || len >= (long)sizeof word || count >= masters)
            BadValue(key);
        std::memcpy(word, text + i, (size_t)len);
        word[len] = '\0';
        char* end = nullptr;
        double v = ctutil_text_to_double(word, &end);
        if (end != word + len)
            BadValue(key);
        sum += v * wv[count++];
        i = j;
    }
    // The text ran out before the closing bracket.
    BadValue(key);
}

// Adds up the weights of the masters that say true and compares the sum with the threshold. With
// weights 0.4 and 0.6, "[true false]" sums to 0.4 and is false at a threshold of 0.5.
bool t1readCtx_::BlendBoolean(int key, float threshold)
{
    int masters = fdRecords[0].args.nMasters;
    const float* wv = fdRecords[0].args.WV;
    const char* t = tok.value;
    long n = tok.length;
    double sum = 0;
    int count = 0;
    for (long i = 1; i < n;) {
        if (IsSep(t[i])) {
            ++i;
            continue;
        }
        if (t[i] == ']') {
            // The bracket must also be the token's last character.
            if (count != masters || i + 1 != n)
                BadValue(key);
            return sum >= threshold;
        }
        if (count >= masters)
            BadValue(key);
        // The character after the word is checked so that a longer word starting with "true" is
        // refused.
        if (n - i >= 4 && std::memcmp(t + i, "true", 4) == 0 && (i + 4 == n || IsSep(t[i + 4]) || t[i + 4] == ']')) {
            sum += wv[count++];
            i += 4;
        } else if (n - i >= 5 && std::memcmp(t + i, "false", 5) == 0 &&
                   (i + 5 == n || IsSep(t[i + 5]) || t[i + 5] == ']')) {
            ++count;
            i += 5;
        } else {
            BadValue(key);
        }
    }
    BadValue(key);
}

// Appends the rounded design coordinates to the font name, so that MyFont at 650 and 300 becomes
// MyFont_650_300_, and drops the names and unique ID that do not describe the instance.
void t1readCtx_::NameInstance()
{
    const T1ParseArgs& args = fdRecords[0].args;
    int masters = args.nMasters > 0 ? args.nMasters : 1;
    int axes = designPositions.count / masters;
    if (axes > 4)
        axes = 4;
    info.Weight.index = AddString("SnapShotMM", 10);
    info.FullName.index = -1;
    info.FamilyName.index = -1;
    info.UniqueID = -1;

    // Four axes need at most 1 + 4 * 12 = 49 characters with 32-bit integers, so the suffix fits.
    char suffix[64];
    int len = std::snprintf(suffix, sizeof suffix, "_");
    for (int a = 0; a < axes; ++a)
        len += std::snprintf(suffix + len, sizeof suffix - (size_t)len, "%d_",
                             TruncInt(std::floor((double)args.UDV[a] + 0.5)));
    FontString& fn = fdDicts[0].FontName;
    const char* old = fn.index >= 0 ? Str(fn.index) : "";
    // The old name is cut, never the suffix, to keep the whole within 63 characters. A suffix of 9
    // leaves 54.
    size_t keep = std::strlen(old);
    if (keep + (size_t)len >= 64)
        keep = 63 - (size_t)len;
    char name[64];
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): AddString takes the name by its length
    std::memcpy(name, old, keep);
    std::memcpy(name + keep, suffix, (size_t)len);
    fn.index = AddString(name, (long)(keep + (size_t)len));

    if (info.XUID.count == 0) {
        Message("no XUID in MM font");
        return;
    }
    // The XUID holds 16 numbers. If the coordinates do not fit behind the old ones, they replace
    // the last of them: 15 numbers and 2 axes put the coordinates at indices 14 and 15.
    int at = info.XUID.count;
    if (at + axes > 16) {
        at = 16 - axes;
        info.XUID.count = 16;
    } else {
        info.XUID.count = at + axes;
    }
    for (int a = 0; a < axes; ++a)
        info.XUID.values[at + a] = TruncInt(args.UDV[a]);
}
