// Key-length-value packets: 16-byte keys, BER lengths, and a reader that
// loads small values and reads large ones through the source by position.
#pragma once

#include <cstdint>
#include <vector>

#include "MXF_SDK/DataIO.h"
#include "MXF_SDK/Templates.h"
#include "MXF_SDK/Types.h"

namespace MXF::SDK::KLV {

using Key = Types::UniversalLabel;

// BER length: short form below 128, else 0x80 | n and n big-endian bytes
// (n up to 8). Answers the bytes written (at most 9).
size_t encodeBER(uint64_t length, uint8_t* out, size_t minimumBytes = 0);
// Decodes from `bytes`; answers the bytes used, 0 when they do not hold a
// whole BER length or it uses more than 8 bytes.
size_t decodeBER(const uint8_t* bytes, size_t available, uint64_t& length);

// A packet's value: loaded bytes, or a window of the source read by
// position. Offsets are counted from the value's first byte.
class Value {
public:
    Value() = default;
    uint64_t size() const { return mSize; }
    uint64_t position() const { return mPos; }
    // Moves to `offset`, clamped to the value's size.
    void seek(uint64_t offset) { mPos = offset < mSize ? offset : mSize; }
    bool atEnd() const { return mPos >= mSize; }
    // Reads up to `count` bytes at the position (fewer at the value's end
    // or where the source ends first).
    uint64_t read(void* buffer, uint64_t count);
    uint64_t skip(uint64_t count);
    // The loaded bytes (null for a value read through the source).
    const uint8_t* data() const { return mLoaded ? mBytes.data() : nullptr; }
    bool loaded() const { return mLoaded; }
    uint64_t absoluteOffset() const { return mStart; }

private:
    friend class Reader;
    std::vector<uint8_t> mBytes;
    bool mLoaded = false;
    Templates::SharedPtr<DataIO::DataSource> mSource;
    uint64_t mStart = 0;
    uint64_t mSize = 0;
    uint64_t mPos = 0;
};

class Packet {
public:
    const Key& key() const { return mKey; }
    Value& value() { return mValue; }
    const Value& value() const { return mValue; }
    uint64_t length() const { return mValue.size(); }
    // Bytes of the BER length field.
    size_t lengthFieldSize() const { return mLengthSize; }
    uint64_t absoluteOffset() const { return mOffset; }

private:
    friend class Reader;
    Key mKey;
    Value mValue;
    size_t mLengthSize = 0;
    uint64_t mOffset = 0;
};

// Reads packets one after another from a source's position.
class Reader {
public:
    explicit Reader(Templates::SharedPtr<DataIO::DataSource> source) : mSource(std::move(source)) {}
    // Reads the next packet into `out` and leaves the source after its
    // value. A value of at most `limit` bytes is loaded; a longer one is read
    // through the packet's value by position. `reserved` is not used.
    // False at the end of the source; NotEnoughData when the key, the
    // length or a loaded value is cut short (the source is then at its end).
    bool nextKLV(Packet& out, uint64_t& reserved, uint64_t limit);

private:
    Templates::SharedPtr<DataIO::DataSource> mSource;
};

bool isFill(const Key& key);
// Header-metadata sets (structural and descriptive) and the primer pack.
bool isMetadataSet(const Key& key);
// Generic-container essence elements.
bool isEssence(const Key& key);
bool isPartitionPack(const Key& key);
bool isIndexTableSegment(const Key& key);

} // namespace MXF::SDK::KLV
