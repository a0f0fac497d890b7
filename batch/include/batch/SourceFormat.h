// The format a new source's output gets: the one the user used last when it
// fits the source, else the one nearest the source's kind.
#pragma once

#include <cstdint>

#include "batch/BatchConstants.h"
#include "batch/BatchModel.h"
#include "transcodecore/Preset.h"
#include "writerhost/ExporterModule.h"

namespace QVTBatch {

enum class SourceKind { Unknown, Sound, Still, Movie };

// What the group's source holds, from its importer's streams; Unknown while
// the importer has not opened it (or has no streams).
QVTBATCH_EXPORT SourceKind GetSourceKind(const IBatchItemGroupRef& group);

// Whether the format writes what the source holds: sound to a sound-only
// format, a still to a picture or movie format, a movie to a movie format.
// Every visible format fits an Unknown source.
QVTBATCH_EXPORT bool FormatFitsSource(const Zq::IExporterModuleRef& module, SourceKind kind);

struct SourceFormat {
    Zq::IExporterModuleRef module;
    // The preset chosen with the format (null: the caller's rule for the
    // preset holds).
    TranscodeCore::IPresetRef preset;
    // The format is the preferred (last used) one.
    bool preferred = false;
};

// Walks the visible formats in order: the one with the preferred class ID
// and file type wins when it fits the source; else the fallback format
// (`fallbackClassID`, `fallbackFileType`) when it fits; else the nearest
// fitting one: sound gets the first sound format and its first system
// preset, a still the first picture format, a movie the first movie format
// (one with sound before one without, for a movie with sound). With no
// fitting format the rule ignores the source: preferred, fallback, first.
QVTBATCH_EXPORT SourceFormat ChooseFormatForSource(const Zq::ExporterModuleList& modules, SourceKind kind,
                                                   uint32_t preferredClassID, uint32_t preferredFileType,
                                                   uint32_t fallbackClassID, uint32_t fallbackFileType);

} // namespace QVTBatch
