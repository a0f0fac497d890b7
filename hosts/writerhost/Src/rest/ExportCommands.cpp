// The export console commands: the twelve command classes, the shared
// argument tokenizer, source checks, import and the start-and-wait loop,
// and the sequence export run.
#include "writerhost/rest/ExportCommands.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "BE/Backend.h"
#include "BE/XMLFile.h"
#include "QDR/AutomationDataCollector.h"
#include "QDR/ClassFactory.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "writerhost/ExporterParams.h"

#include "CommandSupport.h"

#if WRITERHOST_HAVE_VISIONRENDER
#include "VisionRender/VisionRender.h"
#endif

#if WRITERHOST_HAVE_INGESTHOST
#include "IngestHost/IngestHost.h"
#endif

namespace Zq {

using QDR::InterfaceRef;

// An empty token is the end signal, and further calls keep returning it. With a space as
// delimiter, "a b" gives "a" and moves to 2, then gives "b" and sets the position to npos, then
// gives an empty token. There is no quoting: a delimiter always ends the token.
UTF16String ArgumentTokenizer::Next()
{
    UTF16String token;
    if (mPosition == UTF16String::npos)
        return token;
    size_t end = mText.find_first_of(mDelimiters, mPosition);
    if (end == UTF16String::npos)
        end = mText.size();
    token = mText.substr(mPosition, end - mPosition);
    mPosition = end + 1;
    // Skips the rest of a run of delimiters, so that "a  b" with two spaces gives "a" and then "b"
    // instead of an empty token between them, which callers would take for the end.
    if (mCollapse)
        while (mPosition < mText.size() && mDelimiters == mText.substr(mPosition, 1))
            ++mPosition;
    // After the last token, end + 1 lies beyond the text: for "a" it is 2 with a size of 1.
    // Turning that into npos keeps the next call from taking a substring that starts past the end.
    if (mPosition >= mText.size())
        mPosition = UTF16String::npos;
    return token;
}

// The value is stored as the text "true" or "false", not as a number.
void ReportAutomationSuccess(bool success)
{
    QDR::AutomationDataCollector::Instance().AddResult(kResultsTag, {kSuccessTag, success ? u"true" : u"false"});
}

// Formats with 24 decimals, so 0.5 becomes "0.5" followed by 23 zeros. The buffer has room for
// about a hundred digits before the point; snprintf cuts anything longer and still terminates the
// text.
void ReportAutomationValue(const UTF16String& tag, const UTF16String& key, double value)
{
    char text[128];
    std::snprintf(text, sizeof text, "%.*f", 24, value);
    QDR::AutomationDataCollector::Instance().AddResult(tag, {key, zereviz::utility::AsciiToUTF16(text)});
}

void ReportAutomationValue(const UTF16String& key, double value) { ReportAutomationValue(kResultsTag, key, value); }

// The answer says whether the export ran to its end, not whether it succeeded. Success lies in the
// session's result, which ReportOutcome reads together with this answer.
bool WaitForExport(const IExporterRef& session, bool exportVideo, bool exportAudio, UTF16OutputStream& out)
{
    // The choice of streams is made before Start, so the run begins with it.
    session->SetExportVideo(exportVideo);
    session->SetExportAudio(exportAudio);
    const bool started = session->Start();
    commands::Line(out, u"Export started...");
    if (!started) {
        // A refused start never completes; waiting for it would never end.
        commands::Line(out, u"Export could not be started");
        return false;
    }
    // Wakes at completion, at the latest every 100 ms.
    while (!session->IsComplete())
        session->WaitForCompletion(100);
    // Complete here means ended: a failed export prints this line too, and its failure is reported
    // afterwards by ReportOutcome.
    commands::Line(out, u"Export complete");
    return true;
}

namespace commands {

// The flush lets "Export started..." show while WaitForExport is still blocking.
void Line(UTF16OutputStream& out, const UTF16String& text)
{
    out << text << u'\n';
    out.flush();
}

// An empty message leaves out the error pair, so the report then holds the success flag alone.
void ReportFailure(const UTF16String& message)
{
    ReportAutomationSuccess(false);
    if (!message.empty())
        QDR::AutomationDataCollector::Instance().AddResult(kResultsTag, {kErrorTag, message});
}

// There are three outcomes: a run with a result of zero or more is a success, an export that did
// not run is a failure without text, and a run with a negative result is a failure with its code
// and, where known, the cause.
bool ReportOutcome(bool ran, const IExporterRef& session, const UTF16String& destination)
{
    // A missing session reads as result 0, which counts as success if `ran` is true. A caller
    // without a session therefore has to pass false for `ran`.
    const int32_t result = session ? session->GetResult() : 0;
    if (ran && result >= 0) {
        ReportAutomationSuccess(true);
        return true;
    }
    // WaitForExport has already printed the refusal on the console, so the automation report gets
    // no message of its own.
    if (!ran) {
        ReportFailure(UTF16String());
        return false;
    }
    // The cast turns the negative result into its unsigned bit pattern before it is written in
    // hex: -1 becomes 4294967295, eight hex digits of F.
    UTF16String message = u"Export failed: 0x" + zereviz::utility::NumberToHexString(uint32_t(result));
    // The write failure is looked up by destination path, and without a path there is nothing to
    // look up. A full disk or a refused write takes precedence over a render failure, which is
    // asked for only when neither applies.
    const QDR::Result cause = destination.empty() ? 0 : QDR::File::LastWriteFailure(destination);
    if (cause == QDR::kResultFileDiskFull) {
        message += u": out of disk space writing " + destination;
    } else if (cause == QDR::kResultFileAccessDenied) {
        message += u": permission refused writing " + destination;
    } else {
#if WRITERHOST_HAVE_VISIONRENDER
        // This is the last failure the renderer recorded. It belongs to this export because
        // RunSequenceExport clears the record just before starting; without that, the failure of
        // an earlier export could be named here. The file part is added only when the failure
        // names a file.
        Zq::RenderFailure render;
        if (Zq::GetLastRenderFailure(render))
            message += u": the render failed at " + zereviz::utility::UTF8to16(render.step) +
                       (render.file.empty() ? UTF16String() : u" (" + render.file + u")");
#endif
    }
    ReportFailure(message);
    return false;
}

// Tells only whether the file could be opened at this moment. The file object ends with the call,
// and Import later opens the source again by its path.
bool CanOpenForReading(const UTF16String& path)
{
    QDR::File file;
    return file.Create(path, 1, 1, 8, 0, false) >= 0;
}

// Looks at the path afresh to find the reason, since CanOpenForReading answers only yes or no. The
// checks go from existence to folder to read permission, and a path that passes all three gets the
// general text.
UTF16String OpenInputFailure(const UTF16String& path)
{
    struct stat st {};
    // Converted before the stat call, so that nothing comes between a failing stat and the reading
    // of errno. ENOTDIR counts as missing too: it means that a part of the path used as a folder
    // is a plain file.
    const std::string name = zereviz::utility::UTF16to8(path);
    std::string why;
    if (::stat(name.c_str(), &st) != 0)
        why = errno == ENOENT || errno == ENOTDIR ? "the file does not exist"
              : errno == EACCES                   ? "permission refused"
                                                  : std::strerror(errno);
    else if (S_ISDIR(st.st_mode))
        why = "it is a folder";
    else if (::access(name.c_str(), R_OK) != 0)
        why = errno == EACCES ? "permission refused" : std::strerror(errno);
    else
        why = "the file cannot be read";
    return u"Can't open input file " + path + u": " + zereviz::utility::UTF8to16(why);
}

// Known importer results become a sentence; anything else leaves `why` empty and goes to the
// fallback at the end. Without the importer host the fallback is the only source of text.
UTF16String ImportFailure(const UTF16String& path, QDR::Result result)
{
    UTF16String why;
#if WRITERHOST_HAVE_INGESTHOST
    switch (result) {
    // The braces give `extension` its own scope, since C++ does not let a switch jump past an
    // initialized variable into a later case.
    case IngestHost::kResultImporterNotFound: {
        const UTF16String extension = QDR::PathUtils::GetExtensionPart(path);
        why = extension.empty() ? UTF16String(u"no importer reads files without an extension")
                                : u"no importer reads " + extension + u" files";
        break;
    }
    case IngestHost::kResultBadFile:
    case IngestHost::kResultBadHeader: why = u"the file is damaged or is not a media file of its kind"; break;
    case IngestHost::kResultBadCompression:
    case IngestHost::kResultBadCodec: why = u"its compression is not supported"; break;
    case IngestHost::kResultUnsupportedCompression:
        // The importer's "decoder refused the source": either is possible.
        why = u"the decoder refused it (an unsupported compression, or not a media file)";
        break;
    case IngestHost::kResultUnsupportedAudioFormat: why = u"its audio format is not supported"; break;
    case IngestHost::kResultUnsupportedBitDepth: why = u"its bit depth is not supported"; break;
    case IngestHost::kResultNoContent:
    case IngestHost::kResultNoImportableStreams: why = u"it has no video or audio that can be imported"; break;
    case IngestHost::kResultFileOpenFailed:
    case IngestHost::kResultFileReadFailed: why = u"the file cannot be read"; break;
    case IngestHost::kResultDecompressionError: why = u"its data cannot be decoded (damaged)"; break;
    case IngestHost::kResultInsufficientMemory: why = u"not enough memory"; break;
    default: break;
    }
#endif
    // Import can also fail after the file was opened successfully, for example when no stream gave
    // media. The result is then not negative, so a code would tell nothing and the text says that
    // no media came. A negative result without a sentence is shown as hex, ten characters that fit
    // the buffer with room to spare.
    if (why.empty()) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08X", uint32_t(result));
        why = result < 0 ? u"import result " + zereviz::utility::UTF8to16(code) : UTF16String(u"it gave no media");
    }
    return u"Couldn't import the input file " + path + u": " + why;
}

// `out` has to come in empty, because its video and audio slots decide which streams are still
// wanted. It is filled stream by stream, so after a false answer it may hold part of the source.
bool Import(const UTF16String& path, const qelmediatypes::FrameRate& videoRate, const BE::FrameRect& rect,
            const qelmediatypes::PixelAspectRatio& par, ImportedSource& out, QDR::Result* outResult)
{
    // Set first, so that a return before the file is opened leaves a 0, which ImportFailure words
    // as "it gave no media".
    if (outResult)
        *outResult = 0;
#if WRITERHOST_HAVE_INGESTHOST
    auto service = QDR::CreateClassInstanceRef<IImporterFactory>(kMediaInfoFactoryClassID);
    if (!service)
        return false;
    bool pending = false;
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData xmp;
    PropertyTextMap properties;
    const QDR::Result opened = service->OpenFile(path, videoRate, qelmediatypes::kFrameRate_Audio48000, rect, par,
                                                 false, pending, info, xmp, properties, true);
    if (outResult)
        *outResult = opened;
    if (opened < 0 || !info)
        return false;
    // A clip with video and audio has a stream of each: take the first of
    // each type, so the audio commands get the sound and not stream 0.
    for (uint32_t stream = 0, count = info->GetStreamCount(); stream < count; ++stream) {
        // With the streams video, audio, audio, the first two are taken and the third is passed
        // over, as is a stream of any other type. A slot stays null when the media's source lacks
        // the wanted interface; a later stream of the same type is then tried as well.
        const BE::MediaType type = info->GetStreamMediaType(stream);
        const bool wanted =
            (type == BE::kMediaType_Video && !out.video) || (type == BE::kMediaType_Audio && !out.audio);
        if (!wanted)
            continue;
        // One wanted stream that gives no media fails the whole import, even when the other type
        // has already been stored.
        BE::IMediaRef media;
        if (BE::Deprecated::MediaFactory::CreateFileMedia(info, xmp, properties, videoRate, false, false, -1,
                                                          int32_t(stream), media) < 0 ||
            !media)
            return false;
        if (type == BE::kMediaType_Video)
            out.video = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(media->GetSource(BE::kMediaType_Video));
        else
            out.audio = QDR::QueryInterfaceRef<BE::IAudioGenerator>(media->GetSource(BE::kMediaType_Audio));
        // Video of 10 seconds with audio of 12 gives 12, so the export range covers the longer
        // stream.
        out.duration = std::max(out.duration, media->GetDuration());
        out.media.push_back(media);
    }
    return !out.media.empty();
#else
    (void)path, (void)videoRate, (void)rect, (void)par, (void)out;
    return false;
#endif
}

// A missing factory throws, while a lack of a matching exporter shows as a null session, which the
// caller has to check. The parameter container handed over is new and empty; parameters are
// generated or loaded later.
IExporterRef CreateSession(const InterfaceRef<BE::IVideoSegmentProvider>& video,
                           const InterfaceRef<BE::IAudioGenerator>& audio, const InterfaceRef<QDR::QDRUnknown>& markers,
                           uint32_t fileType, uint32_t classID)
{
    auto factory = QDR::CreateClassInstanceRef<IExporterFactory>(kExporterFactoryClassID);
    auto containers =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(Kvx::kExporterParamContainerFactoryClassID);
    if (!factory || !containers)
        throw QDR::NullInterfaceException();
    InterfaceRef<Kvx::IExporterParamContainer> container;
    containers->CreateContainer(container);
    IExporterRef session;
    factory->CreateExporter(session, video, audio, markers, fileType, classID, container, true, false);
    return session;
}

// The container factory is one of the classes that WriterHost::Initialize registers.
InterfaceRef<Kvx::IExporterParamContainer> NewContainer()
{
    auto containers =
        QDR::CreateClassInstanceRef<Kvx::IExporterParamContainerFactory>(Kvx::kExporterParamContainerFactoryClassID);
    if (!containers)
        throw QDR::NullInterfaceException();
    InterfaceRef<Kvx::IExporterParamContainer> container;
    containers->CreateContainer(container);
    return container;
}

InterfaceRef<Kvx::IExporterParamEditor> EditorOf(const InterfaceRef<Kvx::IExporterParamContainer>& container,
                                                 const UTF16String& identifier)
{
    if (!container)
        throw QDR::NullInterfaceException();
    InterfaceRef<Kvx::IExporterParam> param;
    // The parameter starts out null and the search result is not examined; the editor check below
    // covers both a parameter that was not found and one that has no editor.
    container->FindParam(param, identifier, true);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(param);
    if (!editor)
        throw QDR::NullInterfaceException();
    return editor;
}

// A null `par` leaves the pixel aspect ratio as the new settings have it. Missing settings throw,
// but a missing backend or a refused project does not: `mCreated` then stays false and the
// settings can still be used.
ProjectScope::ProjectScope(const qelmediatypes::FrameRate& rate, const BE::FrameRect& rect,
                           const qelmediatypes::PixelAspectRatio* par)
{
    settings = QDR::CreateClassInstanceRef<BE::IProjectSettings>(BE::kProjectSettingsClassID);
    if (!settings)
        throw QDR::NullInterfaceException();
    video = settings->GetVideoSettings();
    if (!video)
        throw QDR::NullInterfaceException();
    video->SetFrameRate(rate);
    video->SetFrameRect(rect);
    if (par)
        video->SetPixelAspectRatio(*par);
    // Handing the edited video settings back and fetching them again avoids relying on
    // GetVideoSettings to give out the live object, and leaves the member with what the project
    // settings really hold.
    settings->SetVideoSettings(video);
    video = settings->GetVideoSettings();
    if (auto backend = BE::GetBackend())
        mCreated = backend->CreateProject(project, u"Untitled", settings) >= 0;
}

// The project is closed by name, so this happens only when this scope created it; otherwise
// another project called "Untitled" could be closed.
ProjectScope::~ProjectScope()
{
    if (mCreated)
        if (auto backend = BE::GetBackend())
            backend->CloseProject(u"Untitled");
}

} // namespace commands

namespace {

using namespace commands;

// Builds a sequence with one video and one audio track and places the clip at time zero. The track
// additions and the insertion are gathered in one compound action, which is executed once on the
// sequence.
InterfaceRef<BE::ISequence> BuildExportTestSequence(const BE::IMasterClipRef& masterClip)
{
    auto sequence = BE::SequenceFactory::CreateSequence(
        u"WriterHost_ExportTestSequence", qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
        qelmediatypes::kPixelAspectRatio_DVNTSC, qelmediatypes::FieldType(2), qelmediatypes::kFrameRate_Audio48000,
        Kvx::AudioChannelType(1), {}, {}, true);
    auto editing = QDR::QueryInterfaceRef<BE::ISequenceEditing>(sequence);
    auto compound = QDR::CreateClassInstanceRef<BE::ICompoundAction>(BE::kCompoundActionClassID);
    if (!editing || !compound)
        throw QDR::NullInterfaceException();
    // The tracks are added to the compound ahead of the insertion, so that the clip has tracks to
    // go to when the actions run in order.
    compound->AddAction(
        editing->CreateAddTrackAction(BE::TrackFactory::CreateVideoClipTrack(sequence->GetVideoFrameRate())));
    compound->AddAction(editing->CreateAddTrackAction(
        BE::TrackFactory::CreateAudioClipTrack(sequence->GetAudioChannelType(), sequence->GetAudioFrameRate(), {})));
    auto selection =
        BE::TrackItemSelectionFactory::CreateSelection(masterClip, sequence->GetVideoFrameRate(), {}, false);
    // Time zero matters to the caller: RunSequenceExport exports from zero to the imported
    // duration, which fits only a clip that starts there.
    compound->AddAction(editing->CreateInsertSelectionAction(selection, qelmediatypes::kTime_Zero, {}, {}, false, false,
                                                             false, BE::kMediaType_Video));
    auto executor = QDR::QueryInterfaceRef<BE::IActionExecutor>(sequence);
    if (!executor)
        throw QDR::NullInterfaceException();
    executor->ExecuteAction(QDR::QueryInterfaceRef<BE::IAction>(compound), false, false);
    return sequence;
}

// Works in two steps: the container writes itself into the writer's data, and the writer then puts
// that data into the file.
void SaveContainer(const InterfaceRef<Kvx::IExporterParamContainer>& container, const UTF16String& path)
{
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    auto serializeable = QDR::QueryInterfaceRef<BE::ISerializeable>(container);
    if (!writer || !serializeable)
        throw QDR::NullInterfaceException();
    serializeable->Write(*writer->GetDataWriter());
    writer->WriteToFile(path);
}

// The QuickTime command's second target: a copy of the first multi-group,
// identified "1", at 240 x 180.
void AddSecondTarget(const InterfaceRef<Kvx::IExporterParamContainer>& container)
{
    // The container must already hold its default parameters, because a container without a
    // multi-group throws below.
    if (!container)
        throw QDR::NullInterfaceException();
    InterfaceRef<Kvx::IExporterParam> first, copy;
    container->GetMultiGroup(first, 0);
    if (!first)
        throw QDR::NullInterfaceException();
    first->Clone(copy, QDR::QueryInterfaceRef<Kvx::IExporterParam>(container), container);
    auto editor = QDR::QueryInterfaceRef<Kvx::IExporterParamEditor>(copy);
    if (!editor)
        throw QDR::NullInterfaceException();
    // The clone begins with the identifier of its original; the new one lets the two groups be
    // told apart.
    editor->SetIdentifier(u"1");
    // The search starts at the copy's children and not at the container. EditorOf looks through
    // everything below its starting point, and the container holds the same two identifiers in the
    // first group as well, whose size must not change.
    const auto children = copy->GetChildParams();
    Kvx::ParamValue<int32_t> width(240), height(180);
    EditorOf(children, u"KSTVVideoWidth")->SetValue(&width);
    EditorOf(children, u"KSTVVideoHeight")->SetValue(&height);
}

// The same code that ExportToMov passes. Case counts: the four characters give 0x4D6F6F56, and
// "moov" would be a different number.
constexpr uint32_t kMooV = FourCC("MooV");

} // namespace

// The arguments are source, destination, an optional operation and the operation's file, as in
// "in.avi out.mov -loadpreset my.xml". Nothing is returned: each way out through Fail,
// ReportFailure or ReportOutcome records the result for automation, while a missing service
// throws.
void RunSequenceExport(const UTF16String& arguments, UTF16OutputStream& out, uint32_t fileType, uint32_t classID)
{
    ArgumentTokenizer tokens(arguments, u" ", true);
    const UTF16String source = tokens.Next();
    if (source.empty())
        return Fail(out, u"too few parameters - first argument is a source file path.");
    const UTF16String destination = tokens.Next();
    if (destination.empty())
        return Fail(out, u"too few parameters - second argument is a destination file path.");
    // Checked before the destination is touched, so a wrong source path does not cost the user an
    // existing output file.
    if (!CanOpenForReading(source))
        return Fail(out, OpenInputFailure(source));
    // Deletes, creates and deletes again. The trial file shows that the destination can be written
    // before the time is spent on the import.
    QDR::File::Delete(destination);
    {
        // The block ends the probe's life before the second Delete.
        QDR::File probe;
        if (probe.Create(destination, 2, 0, 1, 1, false) < 0)
            return Fail(out, u"Can't open output file");
    }
    // Removes the empty trial file, so that the export starts without a file at its destination.
    QDR::File::Delete(destination);

    ImportedSource imported;
    QDR::Result importResult = 0;
    // Rate, frame and pixel aspect ratio are those BuildExportTestSequence gives the sequence;
    // change them in both places together.
    if (!Import(source, qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
                qelmediatypes::kPixelAspectRatio_DVNTSC, imported, &importResult))
        return Fail(out, ImportFailure(source, importResult));
    // Every imported stream goes into the clip, so the sequence gets the
    // source's audio as well as its video.
    auto masterClip = BE::MasterClipFactory::CreateMasterClip(imported.media, 109);
    auto sequence = BuildExportTestSequence(masterClip);
    // The session takes its picture and sound from the sequence's track groups, so the export goes
    // through the sequence. Of the import, only the media and the duration are used from here on.
    auto video = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(sequence->GetTrackGroup(BE::kMediaType_Video));
    auto audio = QDR::QueryInterfaceRef<BE::IAudioGenerator>(sequence->GetTrackGroup(BE::kMediaType_Audio));
    const qelmediatypes::TickTime end = imported.duration;

    IExporterRef session = CreateSession(
        video, audio, QDR::QueryInterfaceRef<QDR::QDRUnknown>(QDR::QueryInterfaceRef<BE::IMarkerOwner>(sequence)),
        fileType, classID);
    // No exporter matched the file type and class. The report gets the failure without a text.
    if (!session)
        return ReportFailure(u"");
    session->SetSourceHasVideo(bool(video));
    session->SetSourceHasAudio(bool(audio));
    session->BeginInstance(destination, qelmediatypes::kTime_Zero, end, {});

    // Chooses where the parameters come from. The recognized operations all go on to the export
    // below, so -savepreset writes the preset and also exports.
    const UTF16String operation = tokens.Next();
    InterfaceRef<Kvx::IExporterParamContainer> container;
    if (operation.empty()) {
        session->GenerateDefaultParams(container);
        // The second target is added before the container is handed to the session, which thus
        // receives both groups at once.
        if (fileType == kMooV)
            AddSecondTarget(container);
        session->SetParamContainer(container);
    } else if (operation == u"-loadpreset") {
        const UTF16String path = tokens.Next();
        if (!path.empty()) {
            container = NewContainer();
            auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
            auto serializeable = QDR::QueryInterfaceRef<BE::ISerializeable>(container);
            if (!reader || !serializeable)
                throw QDR::NullInterfaceException();
            // A preset names classes; only parameter classes may be made.
            reader->SetAllowedClasses(GetExporterParamClassIDs());
            // The new container reaches the session only after the file was read.
            // PostProcessParams comes last because it works on the parameters the session now has,
            // and it is told which streams there are.
            if (reader->ReadFromFile(path) >= 0) {
                serializeable->Read(serializeable->GetVersion(), *reader->GetDataReader());
                Line(out, u"Reading preset from file: " + path);
                session->SetParamContainer(container);
                session->PostProcessParams(bool(video), bool(audio));
            }
        }
    } else if (operation == u"-savepreset") {
        const UTF16String path = tokens.Next();
        if (!path.empty()) {
            // The session exports with the same container that is saved, so the preset describes
            // this very export.
            session->GenerateDefaultParams(container);
            session->SetParamContainer(container);
            SaveContainer(container, path);
            Line(out, u"Writing preset to file: " + path);
        }
    } else if (operation == u"-loadleg") {
        const UTF16String path = tokens.Next();
        if (!path.empty()) {
            bool legacyVideo = false, legacyAudio = false;
            // This goes the other way round from a preset: the session loads the old parameters
            // itself, and the container is then fetched from it to be saved in the current form.
            session->LoadLegacyParamsFromFile(path, legacyVideo, legacyAudio);
            session->GetParamContainer(container);
            // Saved beside the destination, never at a fixed place.
            const UTF16String saved = QDR::PathUtils::GetFullDirectoryPart(destination) + u"wmv6.preset";
            // The file name was joined on directly, which relies on the directory part keeping its
            // final separator: "/out/" gives "/out/wmv6.preset".
            SaveContainer(container, saved);
            Line(out, u"Writing preset to file: " + saved);
        }
    } else if (operation != u"-dumpparams") {
        // An unknown word ends the command before the export starts.
        return Fail(out, u"Unrecognized preset operation type.");
    }
#if WRITERHOST_HAVE_VISIONRENDER
    // Has to come before the start, so that ReportOutcome finds only a failure of this run.
    Zq::ClearLastRenderFailure();
#endif
    const bool ran = WaitForExport(session, bool(video), bool(audio), out);
    ReportOutcome(ran, session, destination);
}

namespace WriterHost {

// FourCC puts the first character in the highest byte, so "MPEG" is 0x4D504547. It accepts exactly
// four characters, which is why shorter codes such as "MP3 " and "QVT " carry a space; without it
// they would not compile.
void ExportToMPEG::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("MPEG"), FourCC("MPGI"));
}
void ExportToFLV::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("FLVN"), FourCC("QVT "));
}
void ExportToTarga::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("TPIC"), FourCC("????"));
}
void ExportToTIFF::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("TIFF"), FourCC("????"));
}
// MP3 and WAVE have run functions of their own, so the argument handling of RunSequenceExport does
// not apply to them.
void ExportToMP3::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunMP3Sweep(a, o, FourCC("MP3 "), FourCC("????"));
}
// The class name and the command name differ: this one is registered as Zq.ExportToWave.
void ExportToCoreAudio::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunWaveSweep(a, o, FourCC("WAVE"), FourCC("????"));
}
void ExportToBMP::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("DIBB"), FourCC("????"));
}
void ExportToAVI::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("AVIV"), FourCC("????"));
}
void ExportToAIFF::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("AIFF"), FourCC("????"));
}
void ExportToWMV::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("wmv "), FourCC("QVT "));
}
// This file type equals kMooV, so without an operation argument the export gets the second, 240 x
// 180 target.
void ExportToMov::Execute(const UTF16String& a, UTF16OutputStream& o)
{
    RunSequenceExport(a, o, FourCC("MooV"), FourCC("????"));
}
void ExportToNULL::Execute(const UTF16String& a, UTF16OutputStream& o) { RunNullExport(a, o); }

} // namespace WriterHost

namespace {
// The class has to be constructible from name and help. The lambda captures nothing and takes both
// as arguments when a command is made; it returns a new object to which this code keeps no
// pointer.
template <class C>
void Register(const char16_t* name, const char16_t* help)
{
    zereviz::console::CommandRegistry::RegisterCommand(
        name, help,
        [](const UTF16String& n, const UTF16String& h) -> zereviz::console::Command* { return new C(n, h); });
}
} // namespace

// WriterHost::Initialize calls this under its module lock when the start count is zero. Shutdown
// leaves the registrations in place, so a start after a complete stop registers the same names
// again.
void RegisterExportCommands()
{
    using namespace WriterHost;
    Register<ExportToMPEG>(u"Zq.ExportToMPEG", u"Zq.ExportToMPEG - output a given source file to an MPEG movie");
    Register<ExportToFLV>(u"Zq.ExportToFLV", u"Zq.ExportToFLV - output a given source file to an Glimmer movie");
    Register<ExportToTarga>(u"Zq.ExportToTarga", u"Zq.ExportToTarga - output a given source file to a Targa still");
    Register<ExportToTIFF>(u"Zq.ExportToTIFF", u"Zq.ExportToTIFF - output a given source file to a TIFF still");
    Register<ExportToMP3>(u"Zq.ExportToMP3", u"Zq.ExportToMP3 - output a given source file to a MP3");
    Register<ExportToCoreAudio>(u"Zq.ExportToWave",
                                u"Zq.ExportToWave - output a given source file to a WAVE audio file");
    Register<ExportToBMP>(u"Zq.ExportToBMP", u"Zq.ExportToBMP - output a given source file to a BMP still");
    Register<ExportToAVI>(u"Zq.ExportToAVI", u"Zq.ExportToAVI - output a given source file to an AVI");
    Register<ExportToAIFF>(u"Zq.ExportToAIFF", u"Zq.ExportToAIFF - output a given source file to an aiff file.");
    Register<ExportToWMV>(u"Zq.ExportToWMV", u"Zq.ExportToWMV - output a given source file to a WMV");
    Register<ExportToMov>(u"Zq.ExportToMov", u"Zq.ExportToMov - output a given source file to QuickTime");
    Register<ExportToNULL>(u"Zq.ExportToNULL", u"Zq.ExportToNULL - output a given source file to NULL");
}

} // namespace Zq
