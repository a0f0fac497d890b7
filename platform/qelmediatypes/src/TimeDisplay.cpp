/*
 * Maps time displays to frame rates and back. The two directions are not full inverses: drop and
 * non-drop displays share one rate, so going back needs the dropFrame flag, and audio rates need
 * audioAsSamples. Rates match by exact equality, without tolerance.
 */
#include "qelmediatypes/MediaTypes.h"

namespace qelmediatypes {

FrameRate GetFrameRateForTimeDisplay(TimeDisplay display, const FrameRate& fallback)
{
    switch (display) {
    case kTimeDisplay_24Timecode: return kFrameRate_Film24;
    case kTimeDisplay_25Timecode: return kFrameRate_VideoPAL;
    case kTimeDisplay_2997DropTimecode:
    case kTimeDisplay_2997NonDropTimecode: return kFrameRate_VideoNTSC;
    case kTimeDisplay_30Timecode: return kFrameRate_Video30;
    case kTimeDisplay_50Timecode: return kFrameRate_VideoPAL_HD;
    case kTimeDisplay_5994DropTimecode:
    case kTimeDisplay_5994NonDropTimecode: return kFrameRate_VideoNTSC_HD;
    case kTimeDisplay_60Timecode: return kFrameRate_Video60;
    case kTimeDisplay_23976Timecode: return kFrameRate_23976;
    case kTimeDisplay_Milliseconds: return kFrameRate_Video1000;
    // Frame and sample counts have no rate of their own, so these and unknown displays take the
    // caller's.
    default: return fallback;
    }
}

TimeDisplay GetTimeDisplayForFrameRate(const FrameRate& rate, bool dropFrame, bool audioAsSamples)
{
    struct Entry {
        FrameRate rate;
        TimeDisplay display;
    };
    static constexpr Entry kVideo[] = {
        {kFrameRate_23976, kTimeDisplay_23976Timecode},    {kFrameRate_Film24, kTimeDisplay_24Timecode},
        {kFrameRate_VideoPAL, kTimeDisplay_25Timecode},    {kFrameRate_Video30, kTimeDisplay_30Timecode},
        {kFrameRate_VideoPAL_HD, kTimeDisplay_50Timecode}, {kFrameRate_Video60, kTimeDisplay_60Timecode},
    };
    // The two NTSC rates are tested ahead of the table because each has two displays, which a
    // single table row could not express.
    if (rate == kFrameRate_VideoNTSC)
        return dropFrame ? kTimeDisplay_2997DropTimecode : kTimeDisplay_2997NonDropTimecode;
    if (rate == kFrameRate_VideoNTSC_HD)
        return dropFrame ? kTimeDisplay_5994DropTimecode : kTimeDisplay_5994NonDropTimecode;
    for (const Entry& e : kVideo)
        if (e.rate == rate)
            return e.display;
    static constexpr FrameRate kAudio[] = {
        kFrameRate_Audio8000,  kFrameRate_Audio11025,  kFrameRate_Audio16000,  kFrameRate_Audio22050,
        kFrameRate_Audio32000, kFrameRate_Audio44100,  kFrameRate_Audio48000,  kFrameRate_Audio88200,
        kFrameRate_Audio96000, kFrameRate_Audio176400, kFrameRate_Audio192000,
    };
    for (const FrameRate& a : kAudio)
        if (a == rate)
            return audioAsSamples ? kTimeDisplay_AudioSamples : kTimeDisplay_Milliseconds;
    // A near miss ends here too: a rate built from 29.97 differs in ticks from 30000/1001 and gets
    // no display.
    return kTimeDisplay_Invalid;
}

} // namespace qelmediatypes
