// The services an importer may offer on an open file beyond frames and
// samples: range copies, metadata chunks, timecode texts and the info text.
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

    // Selector 43: 0 when the importer can copy a frame range.
    virtual int32_t CanCopyRange() = 0;                                                   // 4
    // Selector 44: frames [first, first + count) into a new file.
    virtual int32_t CopyRange(int32_t firstFrame, int32_t frameCount, const zereviz::UTF16String& destination,
                              const CopyProgress& progress) = 0;                         // 5
    // Selector 23: the chunk's bytes (its size asked first).
    virtual int32_t GetMetadata(uint32_t chunkCode, std::vector<uint8_t>& outBytes) = 0; // 6
    // Selector 24.
    virtual int32_t SetMetadata(uint32_t chunkCode, const std::vector<uint8_t>& bytes) = 0; // 7
    // Selectors 52 and 53: the five texts of the timecode record.
    virtual int32_t GetTimecodeRecord(ImportTimecodeRecord& out) = 0;                   // 8
    virtual int32_t SetTimecodeRecord(const ImportTimecodeRecord& record) = 0;          // 9
    // Selector 12: the importer's info text (empty when it writes none).
    virtual int32_t GetInfoText(std::string& outText) = 0;                              // 10
};

} // namespace Zq
