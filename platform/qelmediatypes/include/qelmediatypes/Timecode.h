// A time shown in a time display: SMPTE timecode (drop-frame included),
// frame counts, audio samples or milliseconds, and the parsing of typed text.
#pragma once

#include "qelcore/String.h"
#include "qelmediatypes/MediaTypes.h"

namespace QDR {

class Timecode {
public:
    Timecode() = default;
    Timecode(qelmediatypes::TickTime time, const qelmediatypes::FrameRate& rate, qelmediatypes::TimeDisplay display)
        : mTime(time), mRate(rate), mDisplay(display)
    {
    }

    qelmediatypes::TickTime GetTime() const { return mTime; }
    void SetTime(qelmediatypes::TickTime time) { mTime = time; }
    // Parses `text` in the current format; unreadable text sets the invalid
    // time. Returns whether the text was read.
    bool SetTime(const zereviz::UTF16String& text);
    void SetFormat(qelmediatypes::TimeDisplay display, const qelmediatypes::FrameRate& rate)
    {
        mDisplay = display;
        mRate = rate;
    }
    qelmediatypes::TimeDisplay GetTimeDisplay() const { return mDisplay; }
    const qelmediatypes::FrameRate& GetFrameRate() const { return mRate; }

    // "01:00:00:00"; drop-frame displays use ';' between the fields
    // ("00;01;00;02"); milliseconds show as "00:00:01.250"; frame-count and
    // sample displays show the count. Displays without a timecode of their
    // own count non-drop at the rate's nearest whole rate. Negative times
    // lead with '-'; the invalid time and a zero rate give an empty text.
    zereviz::UTF16String GetString() const;

    // Reads timecode text in `display` at `rate`. Fields are separated by
    // ':', ';' or '.', the last one counting frames; fewer fields are read
    // from the right ("5:10" is five seconds and ten frames). A leading '+'
    // or '-' sets the sign. With `strict`, a field past its range (frames at
    // or above the timecode rate, seconds or minutes at or above 60) is
    // refused; otherwise it carries into the next field. The millisecond
    // display reads "HH:MM:SS.mmm" the same way; frame-count and sample
    // displays read one number. Unreadable text gives kTime_Invalid.
    static qelmediatypes::TickTime StringToTime(const zereviz::UTF16String& text, const qelmediatypes::FrameRate& rate,
                                                qelmediatypes::TimeDisplay display, bool strict);
    // Text for a time, as GetString of a timecode holding it.
    static zereviz::UTF16String TimeToString(qelmediatypes::TickTime time, const qelmediatypes::FrameRate& rate,
                                             qelmediatypes::TimeDisplay display);

private:
    qelmediatypes::TickTime mTime;
    qelmediatypes::FrameRate mRate = qelmediatypes::kFrameRate_VideoNTSC;
    qelmediatypes::TimeDisplay mDisplay = qelmediatypes::kTimeDisplay_2997DropTimecode;
};

} // namespace QDR
