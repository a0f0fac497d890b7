/*
 * Converts times to display text and back. Both directions take a Layout from LayoutFor, which
 * fixes the kind of text and the labels per second, and a rate from CountingRate; sharing these is
 * what makes text read back as the frame it came from. Formatting goes from time to frame to label
 * to fields, with FrameToLabel adding the skipped drop-frame labels; parsing runs the other way,
 * with LabelToFrame taking them out. Signs are handled outside this path, on the magnitude.
 */
#include "qelmediatypes/Timecode.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace QDR {
namespace {

using namespace qelmediatypes;
using zereviz::UTF16String;

enum class Kind { Timecode, Count, Milliseconds };

// The nominal rate is a whole number even for NTSC: 29.97 is labelled with 30 per second, and drop
// keeps those labels near clock time.
struct Layout {
    Kind kind = Kind::Timecode;
    int64_t nominal = 30; // labels per second
    int64_t drop = 0;     // labels dropped per minute, except every tenth
};

Layout LayoutFor(TimeDisplay display, const FrameRate& rate)
{
    switch (display) {
    case kTimeDisplay_24Timecode:
    case kTimeDisplay_23976Timecode: return {Kind::Timecode, 24, 0};
    case kTimeDisplay_25Timecode: return {Kind::Timecode, 25, 0};
    case kTimeDisplay_2997DropTimecode: return {Kind::Timecode, 30, 2};
    case kTimeDisplay_2997NonDropTimecode:
    case kTimeDisplay_30Timecode: return {Kind::Timecode, 30, 0};
    case kTimeDisplay_50Timecode: return {Kind::Timecode, 50, 0};
    case kTimeDisplay_5994DropTimecode: return {Kind::Timecode, 60, 4};
    case kTimeDisplay_5994NonDropTimecode:
    case kTimeDisplay_60Timecode: return {Kind::Timecode, 60, 0};
    case kTimeDisplay_Frames:
    case kTimeDisplay_AudioSamples: return {Kind::Count, 1, 0};
    case kTimeDisplay_Milliseconds: return {Kind::Milliseconds, 1000, 0};
    default: {
        const int64_t n = std::llround(rate.GetValue());
        // A zero or very low rate rounds to 0; at least 1 is kept because labels are later divided
        // by this value.
        return {Kind::Timecode, n < 1 ? 1 : n, 0};
    }
    }
}

// Label number (frames counted as if none were dropped) of a frame number.
int64_t FrameToLabel(int64_t frame, const Layout& l)
{
    if (l.drop == 0)
        return frame;
    // At 29.97 drop-frame, ten minutes hold 30 * 600 - 9 * 2 = 17982 frames, and a minute that
    // drops labels holds 1798.
    const int64_t per10Min = l.nominal * 600 - 9 * l.drop;
    const int64_t perMin = l.nominal * 60 - l.drop;
    const int64_t d = frame / per10Min;
    const int64_t m = frame % per10Min;
    int64_t label = frame + 9 * l.drop * d;
    // The first minute of each ten drops nothing, so it is two frames longer; subtracting drop
    // allows for that. Frame 1799 gives 1797 / 1798 = 0 and stays 1799 (00;00;59;29); frame 1800
    // gives 1 and becomes label 1802 (00;01;00;02).
    if (m > l.drop)
        label += l.drop * ((m - l.drop) / perMin);
    return label;
}

int64_t LabelToFrame(int64_t h, int64_t m, int64_t s, int64_t f, const Layout& l)
{
    const int64_t totalMinutes = h * 60 + m;
    int64_t frame = ((h * 3600) + m * 60 + s) * l.nominal + f;
    // Every minute passed has dropped labels except each tenth: 00;10;00;00 is label 18000 minus 2
    // * (10 - 1), frame 17982.
    if (l.drop != 0)
        frame -= l.drop * (totalMinutes - totalMinutes / 10);
    return frame;
}

void AppendTwo(UTF16String& out, int64_t v)
{
    if (v < 10)
        out += u'0';
    out += zereviz::utility::NumberToString(v);
}

// A timecode display counts frames at its own rate: a time measured in
// another rate's frames (an audio rate, most of all) is counted in the
// display's, so a two-second sound reads two seconds.
FrameRate CountingRate(TimeDisplay display, const FrameRate& rate, const Layout& l)
{
    // The range test depends on the numeric order of the display constants; 23.976 lies outside
    // that range and is named separately.
    const bool fixed = (display >= kTimeDisplay_24Timecode && display <= kTimeDisplay_60Timecode) ||
                       display == kTimeDisplay_23976Timecode;
    // A rate that rounds to the nominal one is kept, so 23.976 stays under a 24 display, while
    // 48000 under a 29.97 display is replaced.
    if (!fixed || rate.IsZero() || std::llround(rate.GetValue()) == l.nominal)
        return rate;
    return GetFrameRateForTimeDisplay(display, rate);
}

bool IsSeparator(char16_t c) { return c == u':' || c == u';' || c == u'.' || c == u','; }

} // namespace

UTF16String Timecode::TimeToString(TickTime time, const FrameRate& rate, TimeDisplay display)
{
    if (time == kTime_Invalid)
        return {};
    const Layout l = LayoutFor(display, rate);
    const bool negative = time < kTime_Zero;
    // Fields are worked out from the magnitude so that none comes out negative: -26 frames at 25
    // fps becomes 26, shown as -00:00:01:01.
    const TickTime t = negative ? -time : time;
    UTF16String out;
    if (negative)
        out += u'-';
    if (l.kind == Kind::Milliseconds) {
        const int64_t ms = t.GetTicks() / (kTicksPerSecond / 1000);
        const int64_t s = ms / 1000;
        AppendTwo(out, s / 3600);
        out += u':';
        AppendTwo(out, s / 60 % 60);
        out += u':';
        AppendTwo(out, s % 60);
        out += u'.';
        const int64_t frac = ms % 1000;
        // AppendTwo pads to two digits, so this adds the third: 5 becomes "005", and 250 passes
        // unchanged.
        if (frac < 100)
            out += u'0';
        AppendTwo(out, frac);
        return out;
    }
    // Tested after the milliseconds branch, which works from ticks alone and needs no rate.
    if (rate.IsZero())
        return {};
    const int64_t frame = t.ToFrame64(CountingRate(display, rate, l));
    if (l.kind == Kind::Count)
        return out + zereviz::utility::NumberToString(frame);
    const int64_t label = FrameToLabel(frame, l);
    const char16_t sep = l.drop ? u';' : u':';
    // Non-drop label 107892 at 30 per second is 3596 seconds and 12 frames, or 00:59:56:12.
    const int64_t secs = label / l.nominal;
    AppendTwo(out, secs / 3600);
    out += sep;
    AppendTwo(out, secs / 60 % 60);
    out += sep;
    AppendTwo(out, secs % 60);
    out += sep;
    AppendTwo(out, label % l.nominal);
    return out;
}

UTF16String Timecode::GetString() const { return TimeToString(mTime, mRate, mDisplay); }

bool Timecode::SetTime(const UTF16String& text)
{
    // Parses leniently, and overwrites the old time even when the text cannot be read.
    mTime = StringToTime(text, mRate, mDisplay, false);
    return mTime != kTime_Invalid;
}

TickTime Timecode::StringToTime(const UTF16String& text, const FrameRate& rate, TimeDisplay display, bool strict)
{
    const Layout l = LayoutFor(display, rate);
    size_t b = 0, e = text.size();
    // Blanks are trimmed ahead of the sign, so one between the sign and the digits is refused as a
    // non-digit.
    while (b < e && (text[b] == u' ' || text[b] == u'\t'))
        ++b;
    while (e > b && (text[e - 1] == u' ' || text[e - 1] == u'\t'))
        --e;
    bool negative = false;
    if (b < e && (text[b] == u'-' || text[b] == u'+')) {
        negative = text[b] == u'-';
        ++b;
    }
    if (b == e)
        return kTime_Invalid;

    // Fields, left to right; each at most nine digits so nothing overflows.
    std::vector<int64_t> fields;
    int64_t value = 0;
    int digits = 0;
    // Runs one step past the last character so that the end of the text closes the final field; i
    // == e is tested before text[i] is read.
    for (size_t i = b; i <= e; ++i) {
        if (i == e || IsSeparator(text[i])) {
            // An empty field is refused, as in "00::01" or "12:".
            if (digits == 0)
                return kTime_Invalid;
            fields.push_back(value);
            value = 0;
            digits = 0;
            continue;
        }
        const char16_t c = text[i];
        if (c < u'0' || c > u'9' || ++digits > 9)
            return kTime_Invalid;
        value = value * 10 + (c - u'0');
    }
    if (fields.size() > 4 || (l.kind == Kind::Count && fields.size() != 1))
        return kTime_Invalid;

    // Right-aligned: frames (or milliseconds), seconds, minutes, hours.
    int64_t f = 0, s = 0, m = 0, h = 0;
    const size_t n = fields.size();
    f = fields[n - 1];
    if (n > 1)
        s = fields[n - 2];
    if (n > 2)
        m = fields[n - 3];
    if (n > 3)
        h = fields[n - 4];
    // A lone number is exempt, so a strict "30" at 25 fps is read as 30 frames; hours have no
    // upper limit.
    if (strict && n > 1 && (f >= l.nominal || s >= 60 || (n > 2 && m >= 60)))
        return kTime_Invalid;

    // Labels ;00 and ;01 (;00 to ;03 at 59.94) do not exist at the start of
    // a minute that is not a tenth: such a label means the first one that does.
    if (l.drop && l.kind == Kind::Timecode && s == 0 && f < l.drop && m % 10 != 0) {
        if (strict)
            return kTime_Invalid;
        // 00;01;00;00 is read as 00;01;00;02, which is frame 1800.
        f = l.drop;
    }

    TickTime t;
    if (l.kind == Kind::Milliseconds) {
        const int64_t ms = ((h * 60 + m) * 60 + s) * 1000 + f;
        t = TickTime::TicksToTime(ms * (kTicksPerSecond / 1000));
    } else {
        if (rate.IsZero())
            return kTime_Invalid;
        const int64_t frame = l.kind == Kind::Count ? f : LabelToFrame(h, m, s, f, l);
        t = TickTime(frame, CountingRate(display, rate, l));
    }
    return negative ? -t : t;
}

} // namespace QDR
