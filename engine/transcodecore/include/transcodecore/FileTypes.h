// The importable file types: one entry per type the loaded importers
// offer, with its name and its extensions.
#pragma once

#include <set>
#include <vector>

#include "IngestHost/ImporterFactory.h"
#include "transcodecore/EngineConstants.h"

namespace TranscodeCore {

struct FileType {
    zereviz::UTF16String mName;
    // Upper case, without "*.", ordered by UTF-16 code unit.
    std::set<zereviz::UTF16String> mExtensions;
};
using FileTypeList = std::vector<FileType>;

// Appends the types of the importers, in order; a record without
// extensions, or whose name was taken before in this call, is skipped. An
// empty reference throws QDR::NullInterfaceException.
TRANSCODECORE_EXPORT void AppendImporterFileTypes(const std::vector<Zq::IImporterInfoRef>& importers,
                                                  FileTypeList& types);

// The process-wide list, filled from the importer host on the first call
// that finds it empty.
TRANSCODECORE_EXPORT void GetSupportedImportFileTypes(FileTypeList& types);

} // namespace TranscodeCore
