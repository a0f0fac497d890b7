// The exporter factory: module lists and export sessions made from clips,
// sequences or ready-made sources.
#include "BE/Backend.h"
#include "QDR/ObjectImpl.h"
#include "qelcore/Error.h"

#include "ExporterImpl.h"

namespace Zq {
namespace {

using QDR::InterfaceRef;

// Hands the tested condition and its text to CheckInputContract under one fixed name. The final
// number is a literal at each call, so it stays the same when code around the call moves.
void Contract(bool ok, const char* condition, int line)
{
    zereviz::config::CheckInputContract(ok, condition, "ExporterFactory", line);
}

// Both paths that can produce a session end in CreateExporter, which builds the Exporter and calls
// InitFromSources: a child clip gets there through CreateExporterForSources, a sequence directly.
// The class keeps no fields of its own, and a null out is how it says that no session was made.
class ExporterFactory final : public QDR::ObjectImpl<ExporterFactory, IExporterFactory> {
public:
    // Appends to the list without clearing it, so entries the caller already had stay in front.
    void GetExporterModules(ExporterModuleList& out, bool includeHidden) override
    {
        for (const auto& m : GetExporterModuleList())
            if (includeHidden || !m->HideInUI())
                out.push_back(m);
    }
    // The integer argument is ignored. A module that does audio is still left out when it cannot
    // export audio alone.
    void GetAudioExporterModules(int32_t, ExporterModuleList& out, bool includeHidden) override
    {
        for (const auto& m : GetExporterModuleList())
            if ((includeHidden || !m->HideInUI()) && m->DoesAudio() && !m->DoesNotSupportAudioOnly())
                out.push_back(m);
    }
    void GetStillExporterModules(ExporterModuleList& out, bool includeHidden) override
    {
        for (const auto& m : GetExporterModuleList())
            if ((includeHidden || !m->HideInUI()) && m->SingleFrame())
                out.push_back(m);
    }

    void CreateExporterForChildClip(IExporterRef& out, InterfaceRef<BE::IChildClip> childClip,
                                    InterfaceRef<IExportSettings> settings) override
    {
        Contract(bool(childClip), "inChildClip != NULL", 589);
        Contract(bool(settings), "inExportSettings != NULL", 590);
        out = nullptr;
        auto clip = childClip->GetClip();
        auto video = QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(clip);
        auto audio = QDR::QueryInterfaceRef<BE::IAudioGenerator>(clip);
        const bool wantVideo = settings->GetExportVideo(), wantAudio = settings->GetExportAudio();
        // A wanted stream the clip lacks fails the whole request: with both wanted and no audio
        // generator, no video-only session is made. Passing this test also means at least one
        // stream is both wanted and present, which the contracts in CreateExporterForSources
        // demand.
        if ((wantVideo && !video) || (wantAudio && !audio) || (!wantVideo && !wantAudio))
            return;
        CreateExporterForSources(out, video, audio, QDR::QueryInterfaceRef<QDR::QDRUnknown>(clip), settings, true,
                                 qelmediatypes::kTime_Invalid, qelmediatypes::kTime_Invalid);
        if (out) {
            // These describe the clip, not the export: a clip with picture and sound exported as
            // audio only still reports video.
            out->SetSourceHasVideo(bool(video));
            out->SetSourceHasAudio(bool(audio));
        }
    }

    void CreateExporterForMasterClip(IExporterRef& out, InterfaceRef<QDR::QDRUnknown> masterClip,
                                     InterfaceRef<IExportSettings> settings) override
    {
        Contract(bool(masterClip), "inMasterClip != NULL", 502);
        Contract(bool(settings), "inExportSettings != NULL", 503);
        // The master clip's per-media-type clips are not in this data model.
        out = nullptr;
    }

    void CreateExporterForSequence(IExporterRef& out, InterfaceRef<BE::ISequence> sequence,
                                   InterfaceRef<IExportSettings> settings) override
    {
        Contract(bool(sequence), "inSequence != NULL", 409);
        Contract(bool(settings), "inExportSettings != NULL", 410);
        out = nullptr;
        auto videoGroup = sequence->GetTrackGroup(Kvx::kMediaType_Video);
        auto audioGroup = sequence->GetTrackGroup(Kvx::kMediaType_Audio);
        if (!videoGroup && !audioGroup)
            return;
        // Here a missing group only switches its stream off, unlike the child clip case: with both
        // wanted and no audio group, the export goes on with video alone.
        const bool exportVideo = settings->GetExportVideo() && videoGroup;
        const bool exportAudio = settings->GetExportAudio() && audioGroup;
        if (!exportVideo && !exportAudio)
            return;
        auto video = exportVideo ? QDR::QueryInterfaceRef<BE::IVideoSegmentProvider>(videoGroup) : nullptr;
        auto audio = exportAudio ? QDR::QueryInterfaceRef<BE::IAudioGenerator>(audioGroup) : nullptr;
        // Only the presence of the property map matters; the reference is dropped at once. A
        // sequence without one throws instead of just leaving out null.
        if (!QDR::QueryInterfaceRef<BE::IPropertyMap>(sequence))
            throw QDR::NullInterfaceException();
        CreateExporter(out, video, audio, QDR::QueryInterfaceRef<QDR::QDRUnknown>(sequence), settings->GetFileType(),
                       settings->GetClassID(), settings->GetParamContainer(), false, false);
        if (out) {
            // A track group that exists but has zero duration counts as no source, even if it was
            // handed to CreateExporter above.
            out->SetSourceHasVideo(videoGroup && videoGroup->GetDuration() != qelmediatypes::kTime_Zero);
            out->SetSourceHasAudio(audioGroup && audioGroup->GetDuration() != qelmediatypes::kTime_Zero);
        }
    }

    void CreateExporterForSources(IExporterRef& out, InterfaceRef<BE::IVideoSegmentProvider> video,
                                  InterfaceRef<BE::IAudioGenerator> audio, InterfaceRef<QDR::QDRUnknown> markerOwner,
                                  InterfaceRef<IExportSettings> settings, bool clipSource, TickTime, TickTime) override
    {
        Contract(bool(settings), "inExportSettings != NULL", 279);
        Contract(video || audio, "(inVideoSegments != NULL) || (inAudioGenerator != NULL)", 280);
        const bool exportVideo = settings->GetExportVideo() && video;
        const bool exportAudio = settings->GetExportAudio() && audio;
        // The earlier contract can hold while this one fails, as when only audio is supplied and
        // the settings ask only for video.
        Contract(exportVideo || exportAudio, "exportVideo || exportAudio", 295);
        CreateExporter(out, exportVideo ? video : nullptr, exportAudio ? audio : nullptr, markerOwner,
                       settings->GetFileType(), settings->GetClassID(), settings->GetParamContainer(), clipSource,
                       false);
    }

    void CreateExporter(IExporterRef& out, InterfaceRef<BE::IVideoSegmentProvider> video,
                        InterfaceRef<BE::IAudioGenerator> audio, InterfaceRef<QDR::QDRUnknown> markerOwner,
                        uint32_t fileType, uint32_t classID, InterfaceRef<Kvx::IExporterParamContainer> params,
                        bool clipSource, bool) override
    {
        // Cleared first so that a failed InitFromSources leaves null and not the caller's former
        // session.
        out = nullptr;
        auto session = QDR::MakeObject<Exporter>();
        if (session->InitFromSources(video, audio, markerOwner, fileType, classID, params, clipSource))
            out = IExporterRef(static_cast<IExporter*>(session.Get()));
    }

    void FindModule(IExporterModuleRef& out, uint32_t fileType, uint32_t classID, bool exactOnly) override
    {
        out = FindExporterModule(fileType, classID, exactOnly);
    }

    InterfaceRef<IExporterFactory> GetSelfReference() override { return InterfaceRef<IExporterFactory>(this); }
};

} // namespace

// The class is local to this source, so callers obtain it here; each call makes a new factory, not
// a shared one.
InterfaceRef<IExporterFactory> CreateExporterFactory() { return QDR::MakeObject<ExporterFactory>(); }

} // namespace Zq
