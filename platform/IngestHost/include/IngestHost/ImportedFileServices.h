// The services an importer may offer on an open file beyond frames and
// samples: range copies, metadata chunks, timecode texts, the info text and
// the clip-file operations (copy, delete, destination path, content state).
// Each is one guarded call of the importer with the records of
// sdk/Importer.h, serialised with the file's other calls; the answers are
// the importer's own result codes (3 when it does not handle the call).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IngestHost/Catalogue.h"
#include "QDR/QDRUnknown.h"
#include "qelcore/String.h"
#include "sdk/Importer.h"

namespace Zq {

class IImportedFileServices : public QDR::QDRUnknown {
public:
    static constexpr QDR::IID kIID = kIID_IImportedFileServices;
    // Frames done, frames in total; false asks the copy to stop.
    using CopyProgress = std::function<bool(int32_t done, int32_t total)>;

    // Thousandths of the copy done, the scale (1000); false asks the copy to stop.
    using FileCopyProgress = std::function<bool(int32_t value, int32_t scale)>;

    // The range a range copy asks for, in host time units, and the time
    // units of one frame.
    struct CopySpan {
        int32_t inPoint = 0;
        int32_t duration = 0;
        int32_t timeUnitsPerFrame = 1;
    };
    // What a range copy keeps.
    struct CopySwitches {
        bool keepAudio = true;
        bool keepVideo = true;
        int32_t scale = 0;
    };

    // Selector 43: 0 when the importer can copy the range; `adjusted` is the
    // range the importer moved it to (the range itself when it left it).
    virtual int32_t CanCopyRange(const CopySpan& range, CopySpan& adjusted) = 0; // 4
    // Selector 44: the range [in point, in point + duration) into a new file.
    virtual int32_t CopyRange(const CopySpan& range, const CopySwitches& switches,
                              const zereviz::UTF16String& destination, const CopyProgress& progress) = 0; // 5
    // Selector 23: the chunk's bytes (its size asked first).
    virtual int32_t GetMetadata(uint32_t chunkCode, std::vector<uint8_t>& outBytes) = 0; // 6
    // Selector 24.
    virtual int32_t SetMetadata(uint32_t chunkCode, const std::vector<uint8_t>& bytes) = 0; // 7
    // Selectors 52 and 53: the five texts of the timecode record.
    virtual int32_t GetTimecodeRecord(ImportTimecodeRecord& out) = 0;          // 8
    virtual int32_t SetTimecodeRecord(const ImportTimecodeRecord& record) = 0; // 9
    // Selector 12: the importer's info text (empty when it writes none).
    virtual int32_t GetInfoText(std::string& outText) = 0; // 10
    // Selector 51: every file of the clip into a card layout at the destination.
    virtual int32_t CopyFile(const zereviz::UTF16String& source, const zereviz::UTF16String& destination,
                             const FileCopyProgress& progress) = 0; // 11
    // Selector 41: the files of the clip that `path` belongs to.
    virtual int32_t DeleteFile(const zereviz::UTF16String& path) = 0; // 12
    // Selector 56: where the copy of `source` goes when `proposed` is asked
    // for; empty when the importer gave no path.
    virtual int32_t GetDestinationPath(const zereviz::UTF16String& source, const zereviz::UTF16String& proposed,
                                       zereviz::UTF16String& outPath) = 0; // 13
    // Selector 57: a text that changes when the clip's files change.
    virtual int32_t GetContentState(const zereviz::UTF16String& path, std::string& outText) = 0; // 14
};

} // namespace Zq
