// Accelerator files: results an importer learnt about a source file, kept
// in the host's media cache and registered with the host's Media
// Accelerator Suite under identifiers of the source, with a key that
// changes whenever the source is moved or modified.
//
// File layout (little-endian): the layout version (4 bytes), the key as a
// 36-character GUID text and a NUL (37 bytes), then the payload.
#pragma once

#include <cstdint>
#include <vector>

#include "QDR/ImmutableString.h"
#include "qelcore/Guid.h"
#include "qelcore/String.h"
#include "sdk/HostMediaSuites.h"

namespace MpegIn {

template <int Version>
class ImportAccelerator {
public:
    ImportAccelerator(const CwlMediaAcceleratorSuite3* suite, QDR::ImmutableString extension,
                      const zereviz::UTF16String& mediaPath);
    virtual ~ImportAccelerator() = default;

    // The source's path; an empty one is a contract violation.
    virtual const zereviz::UTF16String& GetPath() const;
    // Turns the suite's media identifier into the registry identifier and
    // makes the key from the extension, the path and the source's time of
    // change. 0, or the failure of reading that time.
    virtual int32_t ComputeKeys(zereviz::utility::Guid& mediaIdentifier, zereviz::utility::Guid& key) const;

    // A new accelerator file holding the payload, registered for the
    // source: the last write's result (>= 0), -1 when a suite call fails,
    // else the failing file result.
    int32_t Write(const void* payload, uint32_t size) const;
    // The payload of the registered file whose key still matches: >= 0, or
    // -1 / a negative file result when there is none.
    int32_t Read(std::vector<uint8_t>& out) const;

    // Payloads above this are not read (a damaged or foreign file).
    static constexpr uint64_t kMaxPayload = 64u << 20;
    static constexpr uint32_t kHeaderSize = 41;

private:
    // The suite's identifier of the media at `path`, then `ComputeKeys`:
    // -1 when the suite fails or the identifier is no GUID.
    int32_t KeysOfMedia(const zereviz::UTF16String& path, zereviz::utility::Guid& mediaKey,
                        zereviz::utility::Guid& key) const;

    const CwlMediaAcceleratorSuite3* mSuite;
    QDR::ImmutableString mExtension;
    zereviz::UTF16String mPath;
};

extern template class ImportAccelerator<4>;

} // namespace MpegIn
