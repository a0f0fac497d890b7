// The debug-console export commands: each exports one source file through
// one exporter, without the queue or any dialog, prints its progress on the
// console stream and files its outcome with the automation collector.
#pragma once

#include <cstdint>

#include "qelcore/Console.h"
#include "writerhost/Exporter.h"

namespace Zq {

using zereviz::UTF16OutputStream;

// Tags of the automation reports.
inline constexpr char16_t kResultsTag[] = u"Results";
inline constexpr char16_t kSuccessTag[] = u"Success";
inline constexpr char16_t kErrorTag[] = u"Error";

// Registers the twelve commands with the console, in their fixed order.
void RegisterExportCommands();

// Splits the argument text at any of the delimiter characters. With the
// collapse flag, runs of a one-character delimiter after a token are
// skipped (a delimiter set of several characters skips nothing).
class ArgumentTokenizer {
public:
    ArgumentTokenizer(const UTF16String& text, const UTF16String& delimiters, bool collapse = true)
        : mText(text), mDelimiters(delimiters), mCollapse(collapse)
    {
    }
    // The next token; empty once the text is used up.
    UTF16String Next();

private:
    const UTF16String& mText;
    UTF16String mDelimiters;
    size_t mPosition = 0;
    bool mCollapse;
};

void ReportAutomationSuccess(bool success);
void ReportAutomationValue(const UTF16String& tag, const UTF16String& key, double value);
void ReportAutomationValue(const UTF16String& key, double value);

// The runs behind the commands.
void RunSequenceExport(const UTF16String& arguments, UTF16OutputStream& out, uint32_t fileType, uint32_t classID);
void RunMP3Sweep(const UTF16String& arguments, UTF16OutputStream& out, uint32_t fileType, uint32_t classID);
void RunWaveSweep(const UTF16String& arguments, UTF16OutputStream& out, uint32_t fileType, uint32_t classID);
void RunNullExport(const UTF16String& arguments, UTF16OutputStream& out);

// Starts the session and waits for it. False (after "Export refused") when
// the session refused to start: it would never complete.
bool WaitForExport(const IExporterRef& session, bool exportVideo, bool exportAudio, UTF16OutputStream& out);

namespace WriterHost {

#define WRITERHOST_EXPORT_COMMAND(Class)                                             \
    class Class : public zereviz::console::Command {                                 \
    public:                                                                          \
        using Command::Command;                                                      \
        void Execute(const UTF16String& arguments, UTF16OutputStream& out) override; \
    };
WRITERHOST_EXPORT_COMMAND(ExportToMPEG)
WRITERHOST_EXPORT_COMMAND(ExportToFLV)
WRITERHOST_EXPORT_COMMAND(ExportToTarga)
WRITERHOST_EXPORT_COMMAND(ExportToTIFF)
WRITERHOST_EXPORT_COMMAND(ExportToMP3)
WRITERHOST_EXPORT_COMMAND(ExportToCoreAudio)
WRITERHOST_EXPORT_COMMAND(ExportToBMP)
WRITERHOST_EXPORT_COMMAND(ExportToAVI)
WRITERHOST_EXPORT_COMMAND(ExportToAIFF)
WRITERHOST_EXPORT_COMMAND(ExportToWMV)
WRITERHOST_EXPORT_COMMAND(ExportToMov)
WRITERHOST_EXPORT_COMMAND(ExportToNULL)
#undef WRITERHOST_EXPORT_COMMAND

} // namespace WriterHost
} // namespace Zq
