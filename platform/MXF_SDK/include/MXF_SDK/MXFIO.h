// Files as partitions: the reader that finds them (through the random index
// pack or the partition chain), the content-storage and element readers
// that reach a track's essence, and the creator that writes a file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "MXF_SDK/DataIO.h"
#include "MXF_SDK/GenericContainer.h"
#include "MXF_SDK/KLV.h"
#include "MXF_SDK/Metadata.h"
#include "MXF_SDK/MetaMetadata.h"
#include "MXF_SDK/Packs.h"
#include "MXF_SDK/Templates.h"

namespace MXF::SDK::MXFIO {

using Templates::SharedPtr;

class Partition {
public:
    Partition(const Packs::PartitionPack& pack, uint64_t offset, uint64_t headerStart)
        : mPack(pack), mOffset(offset), mHeaderStart(headerStart)
    {
    }
    const Packs::PartitionPack& pack() const { return mPack; }
    uint64_t partitionAbsoluteOffset() const { return mOffset; }
    // Where the header metadata begins (after the pack and its fill).
    uint64_t headerMetadataAbsoluteOffset() const { return mHeaderStart; }
    // Where the header metadata ends and the index table begins.
    uint64_t indexTableAbsoluteOffset() const { return mHeaderStart + mPack.headerByteCount; }
    // Where the partition's essence begins.
    uint64_t bodyAbsoluteOffset() const { return indexTableAbsoluteOffset() + mPack.indexByteCount; }
    uint32_t bodyStreamID() const { return mPack.bodySID; }
    uint32_t indexStreamID() const { return mPack.indexSID; }
    bool hasHeaderMetadata() const { return mPack.headerByteCount > 0; }
    bool isClosed() const { return mPack.closed; }

private:
    Packs::PartitionPack mPack;
    uint64_t mOffset;
    uint64_t mHeaderStart;
};

class Reader {
public:
    Reader(SharedPtr<DataIO::DataSource> source, SharedPtr<MetaMetadata::Dictionary> dictionary, uint32_t bufferSize);
    virtual ~Reader() = default;
    // Finds the partitions: from the random index pack at the end, else
    // from the header partition's footer offset back through each
    // partition's previous one, else partition by partition from the
    // start. BaseException when there is no header partition.
    void loadRIP();
    const std::vector<SharedPtr<Partition>>& partitions() const { return mPartitions; }
    SharedPtr<Partition> headerPartition() const;
    // The first closed partition that carries header metadata.
    SharedPtr<Partition> firstPartitionWithFinalMetadata() const;
    // The first partition after `after` (null: from the start) with that
    // body stream ID.
    SharedPtr<Partition> nextPartition(uint32_t bodySID, const SharedPtr<Partition>& after = {}) const;
    SharedPtr<KLV::Reader> klvReader() const { return SharedPtr<KLV::Reader>(new KLV::Reader(mSource)); }
    const SharedPtr<DataIO::DataSource>& source() const { return mSource; }
    const SharedPtr<MetaMetadata::Dictionary>& dictionary() const { return mDictionary; }
    bool hasRIP() const { return mHasRIP; }

private:
    SharedPtr<Partition> readPartition(uint64_t offset) const;
    SharedPtr<DataIO::DataSource> mSource;
    SharedPtr<MetaMetadata::Dictionary> mDictionary;
    std::vector<SharedPtr<Partition>> mPartitions;
    bool mHasRIP = false;
};

class Reader2 : public Reader {
public:
    using Reader::Reader;
};

// Index table segments the readers use.
struct IndexTableSegment {
    Types::Rational editRate;
    int64_t startPosition = 0, duration = 0;
    uint32_t editUnitByteCount = 0, indexSID = 0, bodySID = 0;
    static IndexTableSegment decode(const uint8_t* bytes, size_t size);
    std::vector<uint8_t> encode() const; // the whole packet
};

// Reads one track's essence as elements.
class ElementReader {
public:
    ElementReader(SharedPtr<Reader> reader, uint32_t bodySID, uint32_t editUnitByteCount)
        : mReader(std::move(reader)), mBodySID(bodySID), mEditUnitByteCount(editUnitByteCount)
    {
    }
    // The next element of the track's essence container; false when there
    // is none. The value is read through the packet by position.
    bool nextElement(KLV::Packet& out, int flags = 0);
    // The index table's constant bytes per edit unit, 0 without one.
    uint32_t editUnitByteCount() const { return mEditUnitByteCount; }

private:
    SharedPtr<Reader> mReader;
    uint32_t mBodySID;
    uint32_t mEditUnitByteCount;
    SharedPtr<Partition> mPartition;
    uint64_t mNext = 0;
    bool mStarted = false;
};

class ContentStorageReader {
public:
    // (reader, essence container data, true, true, profile): the flags and
    // the profile are accepted; the essence is found by the container
    // data's body stream ID and its index table by its index stream ID.
    ContentStorageReader(SharedPtr<Reader> reader, const SharedPtr<Metadata::Structural::EssenceContainerData>& data,
                         bool useIndex = true, bool useBody = true, const std::string& profile = {});
    SharedPtr<ElementReader> elementReader(uint32_t trackID, int64_t start, int64_t duration,
                                           const Types::Rational& editRate);
    uint32_t editUnitByteCount() const { return mEditUnitByteCount; }

private:
    SharedPtr<Reader> mReader;
    uint32_t mBodySID = 0;
    uint32_t mIndexSID = 0;
    uint32_t mEditUnitByteCount = 0;
};

// Writes one file: the header partition with the header metadata (room
// reserved for its final form), one body partition with the clip-wrapped
// essence, the footer with a constant-bytes-per-edit-unit index table and,
// when asked, a random index pack. The numbers are explained in the README.
class Creator {
public:
    enum Status { kNotStarted = 0, kHeaderWritten = 1, kWritingEssence = 2, kEssenceWritten = 3 };
    Creator(SharedPtr<Metadata::PartitionMetadata> metadata, SharedPtr<DataIO::File::FileDataSink> sink,
            uint64_t headerReserve, uint64_t writeBuffer);
    ~Creator();
    void addEssenceContainer(SharedPtr<GenericContainer::EssenceSource> source, int indexGeneration,
                             int footerIndexGeneration, bool indexInBody, int segmentType);
    void headerPartitionHasEssence(bool yes);
    void footerHasMetadata(bool yes);
    void writeRIP(bool yes) { mWriteRIP = yes; }
    // One write unit of essence (the header first); `final` writes what
    // is left and the footer.
    void writeUnit(bool final);
    int status() const { return mStatus; }
    // Rewrites the partition at `offset` (the header) with the current
    // metadata; `close` marks it closed and complete.
    void updatePartition(uint64_t offset, bool close);
    // Flushes and commits the sink.
    void finishWork(const SharedPtr<DataIO::File::FileDataSink>& sink);

private:
    void writeBytes(const void* bytes, uint64_t count);
    void flushBuffer();
    void writeHeader();
    void writeFooter();
    Packs::PartitionPack headerPack(bool closed) const;

    SharedPtr<Metadata::PartitionMetadata> mMetadata;
    SharedPtr<DataIO::File::FileDataSink> mSink;
    uint64_t mHeaderReserve;
    uint64_t mWriteBuffer;
    SharedPtr<GenericContainer::EssenceSource> mSource;
    std::vector<uint8_t> mBuffer;
    int mStatus = kNotStarted;
    bool mWriteRIP = true;
    bool mFooterWritten = false;
    uint64_t mHeaderByteCount = 0;
    uint64_t mBodyOffset = 0, mEssenceLengthOffset = 0, mEssenceStart = 0, mFooterOffset = 0;
};

} // namespace MXF::SDK::MXFIO
