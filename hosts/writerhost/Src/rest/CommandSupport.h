// What the export command runs share: printing, automation reports, the
// source import and session creation.
#pragma once

#include "BE/Media.h"
#include "BE/Project.h"
#include "writerhost/rest/ExportCommands.h"

#if WRITERHOST_HAVE_INGESTHOST
#include "IngestHost/ImporterFactory.h"
#endif

namespace Zq::commands {

constexpr uint32_t FourCC(const char (&s)[5])
{
    return uint32_t(uint8_t(s[0])) << 24 | uint32_t(uint8_t(s[1])) << 16 | uint32_t(uint8_t(s[2])) << 8 |
           uint32_t(uint8_t(s[3]));
}

// The text, the stream's newline and a flush.
void Line(UTF16OutputStream& out, const UTF16String& text);
// Success false, and the message as an error pair when there is one.
void ReportFailure(const UTF16String& message);
inline void Fail(UTF16OutputStream& out, const UTF16String& message)
{
    Line(out, message);
    ReportFailure(message);
}
// A command that exports audio ends here when the source has none, instead
// of exporting silence as a success.
inline constexpr const char16_t* kNoAudioMessage = u"The input file has no audio";

// After an export ran (or was refused): success true only when it ran and
// the session's result is not a failure. Answers the same. A failure's
// message adds what is known of its cause: the output file's full disk or
// refusal, or the failing render step and its source.
bool ReportOutcome(bool ran, const IExporterRef& session, const UTF16String& destination = {});

bool CanOpenForReading(const UTF16String& path);
// "Can't open input file PATH: why" (missing, permission refused, a folder,
// or the system's text), for a source CanOpenForReading refused.
UTF16String OpenInputFailure(const UTF16String& path);
// "Couldn't import the input file PATH: why", the why from the importer
// host's result (unsupported format naming the extension, damaged or not a
// media file of its kind, unreadable, no streams, ...).
UTF16String ImportFailure(const UTF16String& path, QDR::Result result);

struct ImportedSource {
    // The media of the source's first video stream and of its first audio
    // stream, in stream order; a source may lack either.
    std::vector<BE::IMediaRef> media;
    QDR::InterfaceRef<BE::IVideoSegmentProvider> video;
    QDR::InterfaceRef<BE::IAudioGenerator> audio;
    // The longest of the media: the end time of the export.
    qelmediatypes::TickTime duration = qelmediatypes::kTime_Zero;
};
// The source through the importer service and the media of its first
// stream of each type; false when the import fails or gives no media, with
// the importer host's result in `outResult` when given.
bool Import(const UTF16String& path, const qelmediatypes::FrameRate& videoRate, const BE::FrameRect& rect,
            const qelmediatypes::PixelAspectRatio& par, ImportedSource& out, QDR::Result* outResult = nullptr);

// A session from a new empty container, or null when no exporter matches.
IExporterRef CreateSession(const QDR::InterfaceRef<BE::IVideoSegmentProvider>& video,
                           const QDR::InterfaceRef<BE::IAudioGenerator>& audio,
                           const QDR::InterfaceRef<QDR::QDRUnknown>& markers, uint32_t fileType, uint32_t classID);
QDR::InterfaceRef<Kvx::IExporterParamContainer> NewContainer();
// The editor of the parameter found anywhere in the container; throws
// QDR::NullInterfaceException when there is none.
QDR::InterfaceRef<Kvx::IExporterParamEditor> EditorOf(const QDR::InterfaceRef<Kvx::IExporterParamContainer>& container,
                                                      const UTF16String& identifier);

// Project settings with the video settings given and the project
// "Untitled", closed again when the command ends.
struct ProjectScope {
    ProjectScope(const qelmediatypes::FrameRate& rate, const BE::FrameRect& rect,
                 const qelmediatypes::PixelAspectRatio* par);
    ~ProjectScope();
    BE::IProjectSettingsRef settings;
    BE::IVideoSettingsRef video;
    BE::IProjectRef project;

private:
    bool mCreated = false;
};

} // namespace Zq::commands
