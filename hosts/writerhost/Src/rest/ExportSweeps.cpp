// The MP3 and WAVE sweeps: one export per combination of a fixed set of
// audio settings, each preceded by the parameter dump and the summaries.
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "writerhost/ParamDump.h"

#include "CommandSupport.h"

namespace Zq {
namespace {

using namespace commands;
using QDR::InterfaceRef;

// One step of a sweep table: the tag becomes part of the output file name and the value goes to
// the exporter parameter. Tags within a table must differ, since two equal ones would give two
// combinations the same path and the later export would delete the earlier file.
struct Setting {
    const char16_t* tag;
    int32_t value;
};

const Setting kChannels[] = {{u"M", 1}, {u"S", 2}};
const Setting kQualities[] = {{u"fast", 0}, {u"Slow", 1}};
const Setting kBitRates[] = {{u"112k", 112}, {u"128k", 128}, {u"160k", 160}, {u"192k", 192},
                             {u"224k", 224}, {u"256k", 256}, {u"320k", 320}};
// Tags drop the fraction of a kilohertz, so 11025 is written as 11k and 22050 as 22k; the exporter
// still gets the exact rate.
const Setting kSampleRates[] = {{u"8k", 8000},   {u"11k", 11025}, {u"16k", 16000}, {u"22k", 22050}, {u"32k", 32000},
                                {u"44k", 44100}, {u"48k", 48000}, {u"88k", 88200}, {u"96k", 96000}};
// These values are codes from 0 to 4, not bit counts: the 16t entry sends 1, not 16.
const Setting kSampleTypes[] = {{u"8t", 0}, {u"16t", 1}, {u"24t", 2}, {u"32t", 3}, {u"32f", 4}};

// A parameter identifier with the value to store under it. ExportOne applies a list of these in
// the order given.
struct Assignment {
    const char16_t* identifier;
    int32_t value;
};

// The shared start of both sweeps; false when it ended the command.
struct SweepSource {
    UTF16String basePath;
    ImportedSource imported;
    std::unique_ptr<ProjectScope> project;
};
// Checks run from cheap to costly: both arguments, then opening the source, then the project and
// the import. Each failure has already been reported through Fail, so the caller only has to
// return.
bool StartSweep(const UTF16String& arguments, UTF16OutputStream& out, SweepSource& s)
{
    ArgumentTokenizer tokens(arguments, u" ", true);
    const UTF16String source = tokens.Next();
    if (source.empty()) {
        Fail(out, u"too few parameters - first argument is a source file path.");
        return false;
    }
    const UTF16String destination = tokens.Next();
    if (destination.empty()) {
        Fail(out, u"too few parameters - second argument is a destination file path.");
        return false;
    }
    if (!CanOpenForReading(source)) {
        Fail(out, OpenInputFailure(source));
        return false;
    }
    // The project has to exist before the import, because its video settings supply the frame
    // rate, frame rectangle and pixel aspect ratio that Import takes.
    s.project =
        std::make_unique<ProjectScope>(qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480), nullptr);
    const auto& video = s.project->video;
    QDR::Result importResult = 0;
    if (!Import(source, video->GetFrameRate(), video->GetFrameRect(), video->GetPixelAspectRatio(), s.imported,
                &importResult)) {
        Fail(out, ImportFailure(source, importResult));
        return false;
    }
    // Every export of a sweep is of audio.
    if (!s.imported.audio) {
        Fail(out, kNoAudioMessage);
        return false;
    }
    // Only the stem is kept here; each sweep appends its tags and its own extension.
    s.basePath = QDR::PathUtils::GetDrivePart(destination) + QDR::PathUtils::GetDirectoryPart(destination) +
                 QDR::PathUtils::GetFilePart(destination);
    return true;
}

// One combination. Answers whether an export ran and how it went.
enum class Outcome { Skipped, Succeeded, Failed };
Outcome ExportOne(UTF16OutputStream& out, const SweepSource& s, const UTF16String& path, uint32_t fileType,
                  uint32_t classID, const std::vector<Assignment>& assignments)
{
    // Deleting comes before the session is created, so a combination that ends up skipped does not
    // leave an earlier run's file looking like its result. The outcome of the deletion is not
    // examined.
    QDR::File::Delete(path);
    const qelmediatypes::TickTime end = s.imported.duration;
    IExporterRef session = CreateSession(s.imported.video, s.imported.audio, {}, fileType, classID);
    // No session for this combination counts as neither success nor failure, and the sweep goes
    // on.
    if (!session)
        return Outcome::Skipped;
    session->SetSourceHasVideo(bool(s.imported.video));
    session->SetSourceHasAudio(bool(s.imported.audio));
    // The range runs from zero to the imported duration, so each export covers the whole source.
    session->BeginInstance(path, qelmediatypes::kTime_Zero, end,
                           QDR::QueryInterfaceRef<QDR::QDRUnknown>(s.project->settings));
    InterfaceRef<Kvx::IExporterParamContainer> container;
    // Defaults fill the container first; the assignments then overwrite only the parameters the
    // sweep varies.
    session->GenerateDefaultParams(container);
    std::vector<InterfaceRef<Kvx::IExporterParamEditor>> editors;
    // All editors are fetched before the first value is set, and editors[i] belongs to
    // assignments[i].
    editors.reserve(assignments.size());
    for (const Assignment& a : assignments)
        editors.push_back(EditorOf(container, a.identifier));
    for (size_t i = 0; i < assignments.size(); ++i) {
        Kvx::ParamValue<int32_t> value(assignments[i].value);
        editors[i]->SetValue(&value);
    }
    // The container is handed over after the edits, so the dump and the summaries below describe
    // this combination and not the defaults.
    session->SetParamContainer(container);
    LogExporterParamContainer(container, out, 0);
    UTF16String summary1, summary2, summary3;
    session->GenerateSummary(true, true, summary1, summary2, summary3);
    out << u"ParamSummary:" << u'\n';
    out << u"Summaryl = " << summary1 << u'\n';
    out << u"Summary2 = " << summary2 << u'\n';
    Line(out, u"Summary3 = " + summary3);
    const bool ran = WaitForExport(session, bool(s.imported.video), bool(s.imported.audio), out);
    // Success needs both a true answer from WaitForExport and a result that is not negative. The
    // result is read only if the wait succeeded; a false wait is Failed, never Skipped.
    return ran && session->GetResult() >= 0 ? Outcome::Succeeded : Outcome::Failed;
}

// True when at least one export ran and none failed.
struct SweepResult {
    bool ran = false;
    bool failed = false;
    // A failed export sets both flags, a successful one only ran, and a skipped one leaves both
    // alone.
    void Add(Outcome o)
    {
        ran |= o != Outcome::Skipped;
        failed |= o == Outcome::Failed;
    }
    // One failure outweighs any number of successes. If every combination was skipped, ran is
    // still false and that is what gets reported.
    void Report() const
    {
        if (failed)
            ReportFailure(u"An export of the sweep failed");
        else
            ReportAutomationSuccess(ran);
    }
};

} // namespace

// Tries 2 x 2 x 7 x 9 = 252 combinations over a single import. The first file name ends in
// Mfast112k8k.mp3. A failed export does not stop the loops; it only decides the final report.
void RunMP3Sweep(const UTF16String& arguments, UTF16OutputStream& out, uint32_t fileType, uint32_t classID)
{
    SweepSource s;
    if (!StartSweep(arguments, out, s))
        return;
    SweepResult result;
    for (const Setting& channels : kChannels)
        for (const Setting& quality : kQualities)
            for (const Setting& bitRate : kBitRates)
                for (const Setting& rate : kSampleRates) {
                    const UTF16String path = s.basePath + channels.tag + quality.tag + bitRate.tag + rate.tag + u".mp3";
                    result.Add(ExportOne(out, s, path, fileType, classID,
                                         {{u"KSTVAudioNumChannels", channels.value},
                                          {u"CodecQuality", quality.value},
                                          {u"KSTVAudioRatePerSecond", rate.value},
                                          {u"BitRate", bitRate.value}}));
                }
    result.Report();
}

// Tries 2 x 9 x 5 = 90 combinations, from M8k8t.wav to S96k32f.wav after the base path.
void RunWaveSweep(const UTF16String& arguments, UTF16OutputStream& out, uint32_t fileType, uint32_t classID)
{
    SweepSource s;
    if (!StartSweep(arguments, out, s))
        return;
    SweepResult result;
    for (const Setting& channels : kChannels)
        for (const Setting& rate : kSampleRates)
            for (const Setting& type : kSampleTypes) {
                const UTF16String path = s.basePath + channels.tag + rate.tag + type.tag + u".wav";
                result.Add(ExportOne(out, s, path, fileType, classID,
                                     {{u"KSTVAudioNumChannels", channels.value},
                                      {u"KSTVAudioRatePerSecond", rate.value},
                                      {u"KSTVAudioSampleType", type.value}}));
            }
    result.Report();
}

} // namespace Zq
