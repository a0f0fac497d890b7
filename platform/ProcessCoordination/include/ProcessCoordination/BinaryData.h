// Blocks of binary data handed between processes under a GUID: a publisher
// makes a named shared-memory block, a consumer maps it by the GUID.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "qelcore/Guid.h"

namespace processcoordination {

using Guid = zereviz::utility::Guid;

// What a block holds; the consumer checks it.
enum BinaryKind : uint32_t { kBinaryKind_Data = 0, kBinaryKind_VideoFrame = 1, kBinaryKind_Audio = 2 };

// Results.
inline constexpr int32_t kResultOK = 0;
inline constexpr int32_t kResultNotFound = -2; // no block under the GUID
inline constexpr int32_t kResultBadBlock = -3; // not this user's, open to others, or sizes that do not fit
inline constexpr int32_t kResultExists = -4;   // a block under the GUID already exists
inline constexpr int32_t kResultNoMemory = -5;
inline constexpr int32_t kResultBadArgument = -7;

// The publisher's hold on a block it made. The block's name goes when the
// last copy of the hold is dropped; a consumer that mapped it keeps its map.
class WritableBinaryReference {
public:
    WritableBinaryReference() = default;
    bool IsValid() const { return bool(mState); }
    void* GetData() const;
    uint64_t GetSize() const;
    const Guid& GetGuid() const;
    void Reset() { mState.reset(); }
    // Empties the hold and leaves the name to a consumer that was told of
    // the block, which takes it.
    void HandOver();

    struct State;

private:
    friend int32_t PublishBinaryData(const Guid&, uint32_t, uint64_t, WritableBinaryReference&);
    std::shared_ptr<State> mState;
};

// A consumer's map of a published block. Writing to the data changes only
// this map (copy on write), never the publisher's block.
class BinaryReference {
public:
    BinaryReference() = default;
    bool IsValid() const { return bool(mState); }
    uint64_t GetSize() const;
    void* GetData() const;
    uint32_t GetKind() const;
    // Gives the map back; copies still held keep it.
    void GiveBack() { mState.reset(); }

    struct State;

private:
    friend int32_t OpenBinaryData(const Guid&, BinaryReference&);
    std::shared_ptr<State> mState;
};

// Makes a block of `size` data bytes under the GUID (never over an existing
// one). 0, or a negative result.
int32_t PublishBinaryData(const Guid& guid, uint32_t kind, uint64_t size, WritableBinaryReference& out);
// Maps the block published under the GUID and takes it: its name goes, so
// no second consumer finds it. Its header's byte count is checked against
// the object's real size. 0, or a negative result.
int32_t OpenBinaryData(const Guid& guid, BinaryReference& out);

// The shared-memory object name of a GUID ("/qvt-<user ID>-<GUID>"), and
// the prefix of every name of this user (without the leading "/").
std::string SharedMemoryName(const Guid& guid);
std::string SharedMemoryPrefix();

namespace testing {
// Writes the byte count in the header of a block still published, so a
// consumer's check can be seen.
bool SetHeaderByteCount(const WritableBinaryReference& block, uint64_t bytes);
} // namespace testing

} // namespace processcoordination
