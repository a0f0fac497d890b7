// A growable block of bytes: XMP packets, importer data, sequence data and
// the opaque parameter blocks that travel between libraries.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "QDR/QDRUnknown.h"

namespace Kvx {

class BinaryData : public std::vector<uint8_t> {
public:
    BinaryData() = default;
    // A copy of `size` bytes at `data`; a null `data` gives an empty block.
    // A non-null `data` with size 0 breaks the input contract
    // "(inData == NULL) || (inSize > 0)" (the core library's contract error).
    BinaryData(const void* data, size_t size);
    explicit BinaryData(std::vector<uint8_t> bytes) : std::vector<uint8_t>(std::move(bytes)) {}

    const uint8_t* GetData() const { return empty() ? nullptr : data(); }
    size_t GetSize() const { return size(); }
    bool IsEmpty() const { return empty(); }
    // Replaces the bytes; the same contract as the constructor.
    void Assign(const void* data, size_t size);
};

// Base64 text of the bytes (standard alphabet, padded, no line breaks),
// as UTF-8.
QDR::Result EncodeBinaryDataToUTF8String(const BinaryData& data, std::string& outText);
// The bytes of base64 text; white space is skipped. A negative result, and
// `outData` untouched, for text that is not base64.
QDR::Result DecodeBinaryDataFromUTF8String(const std::string& text, BinaryData& outData);

inline constexpr QDR::Result kResultBadEncoding = int32_t(0xA0100001);

} // namespace Kvx
