// Recognising a format from its content, and the handler of each format.
#include <cstring>

#include "Handler.h"
#include "TollanXMP/XMPCore.h"
#include "TollanXMPFiles/XMPFilesCore.h"

namespace TollanXMPFiles::detail {

// Chooses a format from the first 12 bytes of the content and makes the handler for it.
// DetectFormat checks how many bytes were read before each signature, so a short source falls
// through to kXMP_UnknownFile. ReadFromBuffer joins both steps over memory and parses the packet
// found.
XMP_FileFormat DetectFormat(Source& source)
{
    unsigned char h[12] = {};
    const size_t n = source.ReadSome(0, h, sizeof h);
    if (n >= 3 && h[0] == 0xFF && h[1] == 0xD8 && h[2] == 0xFF)
        return kXMP_JPEGFile;
    // The form type sits at bytes 8 to 11, so all 12 bytes are needed; a RIFF file of another type
    // is unknown.
    if (n >= 12 && std::memcmp(h, "RIFF", 4) == 0) {
        if (std::memcmp(h + 8, "WAVE", 4) == 0)
            return kXMP_WAVFile;
        if (std::memcmp(h + 8, "AVI ", 4) == 0)
            return kXMP_AVIFile;
        return kXMP_UnknownFile;
    }
    if (n >= 4 && (std::memcmp(h, "II*\0", 4) == 0 || std::memcmp(h, "MM\0*", 4) == 0))
        return kXMP_TIFFFile;
    if (n >= 10 && std::memcmp(h, "ID3", 3) == 0 && h[3] < 0xFF && h[4] < 0xFF)
        return kXMP_MP3File;
    // An MPEG audio frame header: sync, a version, a layer, a bit rate and a
    // sampling rate that are not reserved.
    if (n >= 4 && h[0] == 0xFF && (h[1] & 0xE0) == 0xE0 && ((h[1] >> 3) & 3) != 1 && ((h[1] >> 1) & 3) != 0 &&
        (h[2] >> 4) != 15 && ((h[2] >> 2) & 3) != 3)
        return kXMP_MP3File;
    return kXMP_UnknownFile;
}

std::unique_ptr<Handler> MakeHandler(XMP_FileFormat format)
{
    // TIFF is detected above but lands in the default case, so OpenFile returns false for it.
    switch (format) {
    case kXMP_JPEGFile: return MakeJPEGHandler();
    case kXMP_WAVFile:
    case kXMP_AVIFile: return MakeRIFFHandler(format);
    case kXMP_MP3File: return MakeMP3Handler();
    default: return nullptr;
    }
}

} // namespace TollanXMPFiles::detail

namespace TollanXMPFiles::testing {

using namespace TollanXMPFiles::detail;

void ReadFromBuffer(XMP_FileFormat format, const void* data, size_t size)
{
    MemorySource source(std::string_view(static_cast<const char*>(data), size));
    std::unique_ptr<Handler> handler = MakeHandler(format);
    // Bytes that do not show the requested format are dropped before Parse, just as OpenFile does.
    if (!handler || DetectFormat(source) != format)
        return;
    const HeldXMP held = handler->Parse(source);
    if (!held.found)
        return;
    XMPMetaRef object = TollanXMP::core::NewObject();
    try {
        TollanXMP::core::ParseFromBuffer(object, held.packet.data(), XMP_StringLen(held.packet.size()), 0);
        if (!held.extended.empty())
            TollanXMP::core::ParseFromBuffer(object, held.extended.data(), XMP_StringLen(held.extended.size()), 0);
    } catch (...) {
        // The object is released on this path as well as on the normal one, so repeated runs over
        // damaged packets do not pile up objects.
        XMPMeta_DecrementRefCount(object);
        throw;
    }
    XMPMeta_DecrementRefCount(object);
}

} // namespace TollanXMPFiles::testing
