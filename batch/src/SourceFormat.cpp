/*
 * Works out whether a source is a movie, a still or sound, and picks the exporter module to offer
 * for it. GetSourceKind reads the streams, and its result feeds FormatFitsSource, which rules
 * modules in or out. ChooseFormatForSource walks the module list once to collect candidates, then
 * takes the preferred, the fallback or the nearest one that fits, in that order.
 */
#include "batch/SourceFormat.h"

#include "BE/Media.h"
#include "batch/HostConfig.h"

namespace QVTBatch {

SourceKind GetSourceKind(const IBatchItemGroupRef& group)
{
    if (!group)
        return SourceKind::Unknown;
    IMediaCreatorRef creator = group->GetMediaCreator();
    if (!creator)
        return SourceKind::Unknown;
    BE::Deprecated::IMediaInfoRef info;
    Kvx::BinaryData data;
    BE::ISequenceRef sequence;
    if (creator->GetMedia(true, info, data, sequence) < 0 || !info)
        return SourceKind::Unknown;
    BE::IImporterInstanceRef instance = info->GetImporterInstance();
    if (!instance)
        return SourceKind::Unknown;
    bool sound = false, still = false, movie = false;
    for (uint32_t s = 0; s < instance->GetStreamCount(); ++s) {
        const BE::MediaType type = instance->GetStreamMediaType(s);
        if (type == BE::kMediaType_Audio) {
            sound = true;
        } else if (type == BE::kMediaType_Video) {
            BE::VideoStreamInfo video;
            // A video stream whose info cannot be read counts as a movie, as does a numbered
            // sequence of stills.
            if (instance->GetVideoInfo(s, video) >= 0 && video.isStill && !video.isStillSequence)
                still = true;
            else
                movie = true;
        }
    }
    // The richest content wins: a sound stream beside a single still gives Still, and one moving
    // stream makes the whole source a Movie.
    return movie ? SourceKind::Movie : still ? SourceKind::Still : sound ? SourceKind::Sound : SourceKind::Unknown;
}

// Sound accepts only formats without video, while Still also accepts formats for moving pictures,
// which Distance then ranks lower. An Unknown kind fits every module that is not null.
bool FormatFitsSource(const Zq::IExporterModuleRef& module, SourceKind kind)
{
    if (!module)
        return false;
    switch (kind) {
    case SourceKind::Sound: return module->DoesAudio() && !module->DoesVideo();
    case SourceKind::Still: return module->DoesVideo();
    case SourceKind::Movie: return module->DoesVideo() && !module->SingleFrame();
    case SourceKind::Unknown: break;
    }
    return true;
}

namespace {

// How near a fitting format is to the source: lower is nearer.
int Distance(const Zq::IExporterModuleRef& module, SourceKind kind, bool movieHasSound)
{
    switch (kind) {
    case SourceKind::Still: return module->SingleFrame() ? 0 : 1;
    case SourceKind::Movie: return module->DoesAudio() == movieHasSound ? 0 : 1;
    default: return 0;
    }
}

} // namespace

SourceFormat ChooseFormatForSource(const Zq::ExporterModuleList& modules, SourceKind kind, uint32_t preferredClassID,
                                   uint32_t preferredFileType, uint32_t fallbackClassID, uint32_t fallbackFileType)
{
    Zq::IExporterModuleRef first, preferred, fallback, nearest;
    int nearestDistance = 0;
    for (const Zq::IExporterModuleRef& module : modules) {
        // Hidden modules are skipped before the ID checks, so even the preferred format is not
        // chosen while it is hidden.
        if (!module || module->HideInUI())
            continue;
        if (!first)
            first = module;
        if (!preferred && module->GetClassID() == preferredClassID && module->GetFileType() == preferredFileType)
            preferred = module;
        if (module->GetClassID() == fallbackClassID && module->GetFileType() == fallbackFileType)
            fallback = module;
        if (FormatFitsSource(module, kind)) {
            // A movie is taken to carry sound: a format that writes both
            // keeps whatever the source has.
            const int distance = Distance(module, kind, true);
            // The strict comparison keeps the earlier module on a tie: for a still, distances 1,
            // 0, 0 choose the second module.
            if (!nearest || distance < nearestDistance) {
                nearest = module;
                nearestDistance = distance;
            }
        }
    }
    SourceFormat chosen;
    if (preferred && FormatFitsSource(preferred, kind)) {
        chosen.module = preferred;
        chosen.preferred = true;
    } else if (fallback && FormatFitsSource(fallback, kind)) {
        chosen.module = fallback;
    } else if (nearest) {
        chosen.module = nearest;
        // Only a sound format found by nearness brings a preset, the first system one that is not
        // null; without one the preset stays unset. The lookup makes a preset manager and throws
        // QDR::NullInterfaceException when it gets none.
        if (kind == SourceKind::Sound)
            for (const TranscodeCore::IPresetRef& preset : GetSystemPresets(nearest))
                if (preset) {
                    chosen.preset = preset;
                    break;
                }
    } else {
        // Nothing writes what the source holds: the rule for any source.
        chosen.module = preferred ? preferred : fallback ? fallback : first;
        // Here the flag says that the user's format was taken, not that it fits. With no visible
        // module at all, the chosen module is null.
        chosen.preferred = bool(preferred);
    }
    return chosen;
}

} // namespace QVTBatch
