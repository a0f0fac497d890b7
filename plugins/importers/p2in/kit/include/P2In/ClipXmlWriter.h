// Clip XML for copies and trimmed clips: saving documents, the facts of a
// newly written MXF file, and the two edits (trim and spanned copy).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MXF_SDK/MXF_SDK.h"
#include "P2In/ClipXml.h"
#include "P2In/MxfLookups.h"

namespace P2In {

// One new clip of a copy or trim.
struct NewClipRecord {
    std::u16string sourcePath;
    std::u16string destinationPath;
    MXF::SDK::Utils::TimeCode startTimecode{0, 0, false};
    uint32_t duration = 0;
    int64_t essenceOffset = 0;
    int64_t essenceSize = 0;
    std::u16string fileName;
    std::u16string umidText;
};

// The trim request (the trim selector's record) as the clip XML edits see
// it, with what the trim knew when it wrote the files.
struct TrimRequest {
    int32_t inPoint = 0;
    int32_t duration = 0;
    int32_t keepAudio = 0;
    int32_t keepVideo = 0;
    std::u16string destinationPath;
    int32_t divisor = 1;
    // The trim's state: the clip's audio-only flag and the number of audio
    // preparations made for its last segment (the channels found and the
    // call that found none, at most 16; 0 without audio).
    int audioOnly = 0;
    int audioCallsOfLastSegment = 0;
};

// Writes the document through the atomic-save helper ("LS" serializer, "\n"
// line ends, UTF-8, pretty print): a failure leaves the old file whole and
// answers false; an existing file is replaced. An empty path writes to
// standard output.
bool SaveClipXml(DOMDocument* document, const std::u16string& path);

// The UMID text of clip XML: the kit's dotted text without the dots, upper case.
std::u16string UmidText(const MXF::SDK::Types::UMID32& umid);
// Byte offset and length of the essence value; offset 0 (size unchanged)
// when the header cannot be read or the linked package is no source package.
void GetEssenceExtent(const std::u16string& path, int64_t& offset, int64_t& size);
// The material package's UID, or a new basic UMID.
MXF::SDK::Types::UMID32 GetMaterialPackageUmid(const MetadataRef& metadata);
// File name, essence extent, UMID text, start timecode and duration of a new file.
void CollectNewFileFacts(const std::u16string& path, NewClipRecord& record);

void WriteTrimmedClipXml(std::vector<NewClipRecord>& records, const TrimRequest& request);
void FixSpannedCopyXml(const std::vector<NewClipRecord>& records);

} // namespace P2In
