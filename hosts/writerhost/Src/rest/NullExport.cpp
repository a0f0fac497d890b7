// The timed null export: video and audio settings from a comma-separated
// argument list, one export through the 'NULL' exporter, and its time.
#include <chrono>
#include <cmath>
#include <cstdlib>

#include "writerhost/ExporterParams.h"

#include "CommandSupport.h"

namespace Zq {
namespace {

using namespace commands;
using QDR::InterfaceRef;

// Two clocks, the fine one trusted unless it strays from the coarse one by
// more than half a second.
class ElapsedTimer {
public:
    // Start and Stop read the counter first and the ticks second, so both spans cover the same
    // work. A new Start clears the stopped state, and ElapsedSeconds gives 0.0 until Stop is
    // called.
    void Start()
    {
        mStart = Counter();
        mStartTicks = Ticks();
        mStopped = false;
    }
    void Stop()
    {
        mEnd = Counter();
        mEndTicks = Ticks();
        mStopped = true;
    }
    double ElapsedSeconds()
    {
        if (!mStopped)
            return 0.0;
        // The frequency is filled in on first use; Counter gives nanoseconds, hence 1e9 counts to
        // the second.
        if (mFrequency == 0.0) {
            mFrequency = 1e9;
            mCounterAvailable = true;
        }
        const double counter = double(mEnd - mStart) / (mFrequency > 0.0 ? mFrequency : 1.0);
        // The subtraction is done in 32 bits before widening, so one wrap of the tick count
        // between Start and Stop does no harm: from 4294967000 to 704 gives 1000, which is 1.0
        // second.
        const double ticks = double(uint32_t(mEndTicks - mStartTicks)) / 1000.0;
        // With a counter span of 12.3 s and ticks of 12.2 s the counter wins; with ticks of 11.0 s
        // the gap is 1.3 s and the ticks are taken.
        double seconds = !mCounterAvailable || std::fabs(counter - ticks) > 0.5 ? ticks : counter;
        return seconds < 0.0 ? 0.0 : seconds;
    }

private:
    static int64_t Counter()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static uint32_t Ticks()
    {
        return uint32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
                .count());
    }

    int64_t mStart = 0, mEnd = 0;
    // True from the start, so a timer that was not started compares zero with zero and answers
    // 0.0.
    bool mStopped = true;
    double mFrequency = 0.0;
    uint32_t mStartTicks = 0, mEndTicks = 0;
    bool mCounterAvailable = true;
};

UTF16String Trim(const UTF16String& text)
{
    const size_t first = text.find_first_not_of(u" \t");
    // Blank text has to leave here, since substr throws when its start is npos.
    if (first == UTF16String::npos)
        return {};
    // For a tab, a blank, "720" and a blank, first is 2 and the last kept index is 4, so 3 units
    // are taken.
    return text.substr(first, text.find_last_not_of(u" \t") - first + 1);
}

// As a stream's unsigned extraction reads it: leading blanks, digits up to
// the first other character; 0 when no digit comes.
uint32_t ReadUnsigned(const UTF16String& text)
{
    // The C parsers need narrow text; the string must stay alive because end points into it.
    const std::string narrow = zereviz::utility::UTF16to8(text);
    char* end = nullptr;
    const unsigned long long v = std::strtoull(narrow.c_str(), &end, 10);
    if (end == narrow.c_str())
        return 0;
    // Larger values are clamped, not cut to 32 bits, so 4294968016 does not turn into 720. "-1"
    // comes back from strtoull as a huge number and ends at the same upper limit, beyond the
    // ranges used here.
    return v > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(v);
}
float ReadFloat(const UTF16String& text)
{
    const std::string narrow = zereviz::utility::UTF16to8(text);
    char* end = nullptr;
    const float v = std::strtof(narrow.c_str(), &end);
    // Text without a number gives 0.0, which the frame rate's lower bound of 1.0 turns away.
    return end == narrow.c_str() ? 0.0f : v;
}

// Argument messages end no line; each early end is also filed with the
// automation collector.
void Refuse(UTF16OutputStream& out, const UTF16String& message)
{
    out << message;
    // With no line end written, the flush is what pushes the message out.
    out.flush();
    ReportFailure(message);
}

// Takes one token from the list, whether or not it is usable, and a token of blanks counts as
// missing. On false the refusal has already been reported, so the caller just returns.
bool ReadRequiredArgument(ArgumentTokenizer& tokens, UTF16OutputStream& out, const UTF16String& missing,
                          UTF16String& text)
{
    text = Trim(tokens.Next());
    if (!text.empty())
        return true;
    Refuse(out, missing);
    return false;
}

// Both bounds are inclusive. Missing and out-of-range arguments have separate messages; "abc"
// reads as 0 and so gets the second one where the minimum is 1. On false, value may already hold
// the rejected number.
bool ReadRangedIntArgument(ArgumentTokenizer& tokens, UTF16OutputStream& out, const UTF16String& missing,
                           const UTF16String& bad, uint32_t minimum, uint32_t maximum, uint32_t& value)
{
    UTF16String text;
    if (!ReadRequiredArgument(tokens, out, missing, text))
        return false;
    value = ReadUnsigned(text);
    if (value >= minimum && value <= maximum)
        return true;
    Refuse(out, bad);
    return false;
}

// 1 for "true", 0 for "false", -1 for anything else.
int ReadFlag(const UTF16String& text)
{
    // Lowering the case first lets "TRUE" and "False" through; "1" and "yes" still give -1. Blanks
    // are not removed here, so callers pass trimmed text.
    const UTF16String t = zereviz::utility::ToLowerCase(text);
    return t == u"true" ? 1 : t == u"false" ? 0 : -1;
}

// Indexed by the sample type argument. Its accepted range, 0 to 10, has to match the eleven
// entries; argument 1 selects code 2.
constexpr int32_t kSampleTypeCodes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

} // namespace

// The argument order depends on the flags: the seven video settings follow DoVideo only when it is
// true, and the three audio settings follow DoAudio likewise. "clip.mov,false,true,48000,1,2" is
// thus an audio export at 48000 with sample type argument 1 and 2 channels. Arguments are checked
// first, then the source is opened and imported, the session's default parameters are overwritten,
// and the export is run and timed.
void RunNullExport(const UTF16String& arguments, UTF16OutputStream& out)
{
    ArgumentTokenizer tokens(arguments, u",", true);
    const UTF16String source = Trim(tokens.Next());
    if (source.empty())
        return Fail(out, u"too few parameters - first argument is a source file path.");
    const int doVideo = ReadFlag(Trim(tokens.Next()));
    if (doVideo < 0)
        return Refuse(out, u"Bad or missing DoVideo parameter");

    // These defaults matter even without video, because the project below is built from a frame
    // size, rate and aspect in both cases.
    uint32_t width = 720, height = 480, aspectNum = 1, aspectDen = 1, pixelFormat = 0, fieldType = 0;
    qelmediatypes::FrameRate rate = qelmediatypes::kFrameRate_VideoNTSC;
    if (doVideo) {
        if (!ReadRangedIntArgument(tokens, out, u"missing outputWidth parameter", u"Bad outputWidth parameter", 1, 4000,
                                   width) ||
            !ReadRangedIntArgument(tokens, out, u"missing outputHeight parameter", u"Bad outputHeight parameter", 1,
                                   4000, height))
            return;
        UTF16String rateText;
        if (!ReadRequiredArgument(tokens, out, u"missing outputFrameRate parameter", rateText))
            return;
        const float fps = ReadFloat(rateText);
        if (double(fps) < 1.0 || double(fps) > 60.0)
            return Refuse(out, u"Bad outputFrameRate parameter");
        rate = qelmediatypes::FrameRate(double(fps));
        // A typed decimal only approximates the NTSC-family rates, so a value near one is replaced
        // by the exact constant: "29.97" becomes kFrameRate_VideoNTSC, while "30" stays outside
        // the open interval and is kept as typed.
        if (fps > 29.9f && fps < 30.0f)
            rate = qelmediatypes::kFrameRate_VideoNTSC;
        else if (fps > 59.9f && fps < 60.0f)
            rate = qelmediatypes::kFrameRate_VideoNTSC_HD;
        else if (fps > 23.9f && fps < 24.0f)
            rate = qelmediatypes::kFrameRate_23976;
        // The || chain reads the tokens strictly in order and stops at the first refusal, so one
        // message comes out. The 999 for pixelFormat is a rough bound; the real one is the codec's
        // list, known only once the session exists.
        if (!ReadRangedIntArgument(tokens, out, u"missing aspect numerator parameter",
                                   u"bad aspect numerator parameter value", 1, 100, aspectNum) ||
            !ReadRangedIntArgument(tokens, out, u"missing aspect demoninator parameter",
                                   u"bad aspect demoninator parameter value", 1, 100, aspectDen) ||
            !ReadRangedIntArgument(tokens, out, u"missing pixelFormat parameter", u"bad pixelFormat parameter value", 0,
                                   999, pixelFormat) ||
            !ReadRangedIntArgument(tokens, out, u"missing field type parameter", u"bad field type parameter value", 0,
                                   2, fieldType))
            return;
    }
    UTF16String audioText;
    if (!ReadRequiredArgument(tokens, out, u"Bad or missing DoAudio parameter", audioText))
        return;
    const int doAudio = ReadFlag(audioText);
    if (doAudio < 0)
        return Refuse(out, u"Bad doAudio parameter");
    if (!doVideo && !doAudio)
        return Refuse(out, u"DoVideo and DoAudio are both false -- there's nothing to do!");
    uint32_t audioRate = 0, sampleType = 0, channels = 0;
    if (doAudio && (!ReadRangedIntArgument(tokens, out, u"missing audioRate parameter",
                                           u"bad audioRate parameter value", 8000, 192000, audioRate) ||
                    !ReadRangedIntArgument(tokens, out, u"missing sample type parameter",
                                           u"bad sample type parameter value", 0, 10, sampleType) ||
                    !ReadRangedIntArgument(tokens, out, u"missing channels parameter", u"bad channels parameter value",
                                           1, 3, channels)))
        return;
    // Tested ahead of the import so that an unreadable path gets its own message, not an import
    // failure.
    if (!CanOpenForReading(source))
        return Fail(out, OpenInputFailure(source));

    const qelmediatypes::PixelAspectRatio par(aspectNum, aspectDen);
    // The project comes before the import, which conforms to its frame rate, frame size and pixel
    // aspect. It is handed the address of par, which is declared earlier and so outlives it.
    ProjectScope project(rate, BE::FrameRect(0, 0, int32_t(width), int32_t(height)), &par);
    ImportedSource imported;
    QDR::Result importResult = 0;
    if (!Import(source, project.video->GetFrameRate(), project.video->GetFrameRect(),
                project.video->GetPixelAspectRatio(), imported, &importResult))
        return Fail(out, ImportFailure(source, importResult));
    // Missing audio ends the command only when audio was asked for.
    if (doAudio && !imported.audio)
        return Fail(out, kNoAudioMessage);
    const qelmediatypes::TickTime end = imported.duration;
    const uint32_t kNull = FourCC("NULL");
    IExporterRef session = CreateSession(imported.video, imported.audio, {}, kNull, kNull);
    if (!session)
        return ReportFailure(u"");
    // These two describe what the import found, not what the arguments asked for; the wishes enter
    // through ParamChanged and WaitForExport.
    session->SetSourceHasVideo(bool(imported.video));
    session->SetSourceHasAudio(bool(imported.audio));
    session->BeginInstance(u"", qelmediatypes::kTime_Zero, end,
                           QDR::QueryInterfaceRef<QDR::QDRUnknown>(project.settings));
    InterfaceRef<Kvx::IExporterParamContainer> container;
    // The exporter's defaults are the starting point, so parameters not named below keep them.
    session->GenerateDefaultParams(container);

    // Tells the session about an edit that is already in place. The two answers it gives back are
    // dropped.
    auto changed = [&](const UTF16String& identifier) {
        bool c = false, rebuild = false;
        session->ParamChanged(doVideo != 0, doAudio != 0, u"0", identifier, c, rebuild);
    };
    auto setInt = [&](const UTF16String& identifier, int32_t v) {
        Kvx::ParamValue<int32_t> value(v);
        EditorOf(container, identifier)->SetValue(&value);
        changed(identifier);
    };
    if (doVideo) {
        InterfaceRef<Kvx::IExporterParam> codec;
        if (container)
            container->FindParam(codec, u"KSTVVideoCodec", true);
        // A missing container and a missing codec parameter both end here, before codec is used.
        if (!codec)
            throw QDR::NullInterfaceException();
        // pixelFormat is a position in the codec parameter's list: with three entries 0 to 2 pass
        // and 3 is refused, and an empty list refuses even 0.
        if (pixelFormat >= codec->GetConstrainedValueCount())
            return Refuse(out, u"bad pixelFormat parameter");
        Kvx::ParamValue<int32_t> choice;
        codec->GetConstrainedValue(pixelFormat, &choice);
        // What is stored is the value found at that position, not the position itself.
        setInt(u"KSTVVideoCodec", choice.GetValue());
        setInt(u"KSTVVideoWidth", int32_t(width));
        setInt(u"KSTVVideoHeight", int32_t(height));
        // The frame rate parameter holds ticks per frame as 64 bits, so setInt cannot be used for
        // it.
        Kvx::ParamValue<int64_t> ticks(rate.GetTicksPerFrame());
        EditorOf(container, u"KSTVVideoFPS")->SetValue(&ticks);
        changed(u"KSTVVideoFPS");
        Kvx::ParamValue<ParamPoint> aspect(ParamPoint(int32_t(par.GetNumerator()), int32_t(par.GetDenominator())));
        EditorOf(container, u"KSTVVideoAspect")->SetValue(&aspect);
        changed(u"KSTVVideoAspect");
        setInt(u"KSTVVideoFieldType", int32_t(fieldType));
    }
    if (doAudio) {
        setInt(u"KSTVAudioRatePerSecond", int32_t(audioRate));
        setInt(u"KSTVAudioSampleType", kSampleTypeCodes[sampleType]);
        setInt(u"KSTVAudioNumChannels", int32_t(channels));
    }
    // Handed over after the last edit, so the session gets the finished settings.
    session->SetParamContainer(container);

    ElapsedTimer timer;
    // The clock starts after import and setup, so the reported time covers the wait for the export
    // alone.
    timer.Start();
    const bool ran = WaitForExport(session, doVideo && imported.video, doAudio && imported.audio, out);
    timer.Stop();
    // A failed or unfinished export files no time. 12.5 seconds are filed as 12500.
    if (ran && session->GetResult() >= 0)
        ReportAutomationValue(u"ElapsedMilliseconds", timer.ElapsedSeconds() * 1000.0);
    ReportOutcome(ran, session);
}

} // namespace Zq
