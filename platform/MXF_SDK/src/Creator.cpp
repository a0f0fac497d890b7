/*
 * Writes an MXF file with one essence container: a header partition with metadata and fill, a body
 * partition with a single essence element, and a footer with the index and an optional random
 * index pack. The first writeUnit() writes the header, and each call then pulls from the essence
 * source into a write buffer. The final call drains the source, writes the footer and goes back to
 * patch the essence length and the body partition pack. updatePartition() can rewrite the header
 * in place once it has been written, and finishWork() commits the sink after the footer. Since
 * parts are rewritten in place, their encoded sizes must stay the same.
 */
#include <algorithm>

#include "Bytes.h"
#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"
#include "MXF_SDK/MXFIO.h"

namespace MXF::SDK::MXFIO {

using detail::putBE;
using detail::putBytes;
using Exceptions::BaseException;
using Metadata::Structural::EssenceContainerData;
using Metadata::Structural::Preface;

namespace {
constexpr size_t kFillHead = 20; // key and a four-byte BER length

// A total of 100 gives 16 key bytes, a four-byte length saying 80, and 80 zeros. A total below
// kFillHead would wrap the unsigned subtraction.
void appendFill(std::vector<uint8_t>& out, uint64_t total)
{
    // `total` bytes of fill, key and length included (at least kFillHead).
    putBytes(out, Catalogue::kFill.data(), 16);
    uint8_t ber[9];
    size_t n = KLV::encodeBER(total - kFillHead, ber, 4);
    putBytes(out, ber, n);
    out.insert(out.end(), size_t(total - kFillHead), 0);
}

// Empty when the metadata has no such set; the callers then fall back to body SID 1 and index SID
// 2.
SharedPtr<EssenceContainerData> firstContainerData(const Metadata::PartitionMetadata& metadata)
{
    auto data = metadata.setsOf<EssenceContainerData>();
    return data.empty() ? SharedPtr<EssenceContainerData>() : data.front();
}
} // namespace

Creator::Creator(SharedPtr<Metadata::PartitionMetadata> metadata, SharedPtr<DataIO::File::FileDataSink> sink,
                 uint64_t headerReserve, uint64_t writeBuffer)
    : mMetadata(std::move(metadata)), mSink(std::move(sink)), mHeaderReserve(headerReserve), mWriteBuffer(writeBuffer)
{
    if (!mMetadata || !mSink)
        throw BaseException("a creator without metadata or a sink");
}

Creator::~Creator() = default;

void Creator::addEssenceContainer(SharedPtr<GenericContainer::EssenceSource> source, int indexGeneration,
                                  int footerIndexGeneration, bool indexInBody, int segmentType)
{
    if (mSource)
        throw BaseException("an OP-Atom file holds one essence container");
    if (!source)
        throw BaseException("an essence container without a source");
    if (indexGeneration != 1 || footerIndexGeneration != 1 || indexInBody || segmentType != 5)
        throw BaseException("only a constant-bytes-per-edit-unit index in the footer and the essence in a body "
                            "partition of its own (1, 1, false, 5) are written");
    mSource = std::move(source);
}

void Creator::headerPartitionHasEssence(bool yes)
{
    if (yes)
        throw BaseException("essence in the header partition is not written");
}

void Creator::footerHasMetadata(bool yes)
{
    if (yes)
        throw BaseException("header metadata in the footer is not written");
}

void Creator::writeBytes(const void* bytes, uint64_t count)
{
    auto* p = static_cast<const uint8_t*>(bytes);
    // Flushing before the append keeps the buffer within mWriteBuffer. A block as large as the
    // buffer goes straight to the sink, but after the flush, so the bytes keep their order.
    if (mBuffer.size() + count > mWriteBuffer) {
        flushBuffer();
        if (count >= mWriteBuffer) {
            mSink->write(p, count);
            return;
        }
    }
    mBuffer.insert(mBuffer.end(), p, p + count);
}

void Creator::flushBuffer()
{
    if (!mBuffer.empty()) {
        mSink->write(mBuffer.data(), mBuffer.size());
        mBuffer.clear();
    }
}

// The common base of every partition pack here: callers change the kind, the offsets and the byte
// counts for body and footer. It takes mFooterOffset and mHeaderByteCount as they stand, so both
// must be set before a pack that relies on them is made.
Packs::PartitionPack Creator::headerPack(bool closed) const
{
    Packs::PartitionPack pack;
    pack.kind = Packs::PartitionKind::Header;
    pack.closed = closed;
    pack.complete = closed;
    pack.footerPartition = mFooterOffset;
    pack.headerByteCount = mHeaderByteCount;
    if (auto preface = Metadata::Structural::findPreface(*mMetadata)) {
        pack.operationalPattern = preface->operationalPattern().value_or(Types::UniversalLabel());
        pack.essenceContainers = preface->essenceContainers();
    }
    return pack;
}

void Creator::writeHeader()
{
    if (!mSource)
        throw BaseException("a creator without an essence container");
    std::vector<uint8_t> metadata = mMetadata->encode();
    // At least an empty fill item always follows the metadata. With a reserve of 65536 and 5000
    // bytes of metadata the fill takes 60536 bytes; with a reserve of 0 the count is 5020 and the
    // fill is its 20-byte head.
    mHeaderByteCount = std::max<uint64_t>(mHeaderReserve, metadata.size() + kFillHead);
    mSink->seek(0);
    std::vector<uint8_t> out = headerPack(false).encode();
    out.insert(out.end(), metadata.begin(), metadata.end());
    appendFill(out, mHeaderByteCount - metadata.size());
    // `out` begins at file offset 0, so its size at each step is also the file offset of what
    // comes next.
    mBodyOffset = out.size();

    auto data = firstContainerData(*mMetadata);
    Packs::PartitionPack body = headerPack(false);
    body.kind = Packs::PartitionKind::Body;
    body.closed = body.complete = true;
    body.thisPartition = mBodyOffset;
    body.headerByteCount = 0;
    body.bodySID = data ? data->bodySID() : 1;
    std::vector<uint8_t> bodyPack = body.encode();
    out.insert(out.end(), bodyPack.begin(), bodyPack.end());

    Types::UniversalLabel key = mSource->analyzer().elementKey();
    putBytes(out, key.data(), 16);
    mEssenceLengthOffset = out.size();
    uint8_t ber[9];
    // The nine-byte form leaves room for any later length, so writeFooter() can overwrite it
    // without moving the essence.
    size_t n = KLV::encodeBER(0, ber, 9); // patched when the essence is written
    putBytes(out, ber, n);
    mEssenceStart = out.size();
    writeBytes(out.data(), out.size());
    mStatus = kHeaderWritten;
}

// Pulls one unit from the source, or with `final` all that remain, and then writes the footer.
// Calls after the footer do nothing, and a source that has already ended is not read again.
void Creator::writeUnit(bool final)
{
    if (mFooterWritten)
        return;
    if (mStatus == kNotStarted)
        writeHeader();
    do {
        if (mStatus != kEssenceWritten) {
            std::vector<uint8_t> unit = mSource->nextUnit();
            if (!unit.empty())
                writeBytes(unit.data(), unit.size());
            mStatus = mSource->atEnd() ? kEssenceWritten : kWritingEssence;
        }
    } while (final && mStatus != kEssenceWritten);
    if (final)
        writeFooter();
}

void Creator::writeFooter()
{
    // What follows writes to the sink directly and seeks, so the buffered essence has to reach its
    // place first.
    flushBuffer();
    uint64_t essenceLength = mSource->bytesRead();
    // bytesRead() counts the bytes nextUnit() handed out, which are the ones written. An essence
    // starting at 70000 with 240000 bytes puts the footer at 310000.
    mFooterOffset = mEssenceStart + essenceLength;

    auto data = firstContainerData(*mMetadata);
    IndexTableSegment index;
    index.editRate = mSource->editRate();
    index.duration = mSource->editUnitsRead();
    index.editUnitByteCount = mSource->analyzer().editUnitBytes();
    index.indexSID = data ? data->indexSID() : 2;
    index.bodySID = data ? data->bodySID() : 1;
    std::vector<uint8_t> indexBytes = index.encode();

    // Made after mFooterOffset is set, so this pack and the rewritten body pack both carry the
    // real footer offset.
    Packs::PartitionPack footer = headerPack(true);
    footer.kind = Packs::PartitionKind::Footer;
    footer.thisPartition = mFooterOffset;
    footer.previousPartition = mBodyOffset;
    footer.headerByteCount = 0;
    footer.indexByteCount = indexBytes.size();
    footer.indexSID = index.indexSID;
    std::vector<uint8_t> out = footer.encode();
    out.insert(out.end(), indexBytes.begin(), indexBytes.end());
    if (mWriteRIP) {
        std::vector<uint8_t> value;
        // One 12-byte entry per partition in file order, a four-byte SID and an eight-byte offset.
        // Header and footer hold no essence and get SID 0.
        for (auto [sid, offset] :
             {std::pair<uint32_t, uint64_t>{0, 0}, {index.bodySID, mBodyOffset}, {0, mFooterOffset}}) {
            putBE(value, sid, 4);
            putBE(value, offset, 8);
        }
        uint8_t ber[9];
        size_t n = KLV::encodeBER(value.size() + 4, ber, 4);
        // The pack ends with its own overall length, which lets a reader find it from the end of
        // the file: 16 key bytes, 4 length bytes, 36 bytes of entries and these 4 make 60.
        putBE(value, 16 + n + value.size() + 4, 4);
        putBytes(out, Catalogue::kRandomIndexPack.data(), 16);
        putBytes(out, ber, n);
        out.insert(out.end(), value.begin(), value.end());
    }
    mSink->seek(mFooterOffset);
    mSink->write(out.data(), out.size());

    // The essence's length and the body partition's footer offset.
    uint8_t ber[9];
    size_t n = KLV::encodeBER(essenceLength, ber, 9);
    mSink->seek(mEssenceLengthOffset);
    mSink->write(ber, n);
    // Replaces the pack written by writeHeader(), which did not know the footer offset yet. It
    // must encode to the same size, because the essence key follows directly.
    Packs::PartitionPack body = headerPack(true);
    body.kind = Packs::PartitionKind::Body;
    body.thisPartition = mBodyOffset;
    body.headerByteCount = 0;
    body.bodySID = index.bodySID;
    std::vector<uint8_t> bodyPack = body.encode();
    mSink->seek(mBodyOffset);
    mSink->write(bodyPack.data(), bodyPack.size());
    // Back to the end of the file, so that updatePartition() finds the end as the position to
    // return to.
    mSink->seek(mFooterOffset + out.size());
    mFooterWritten = true;
}

void Creator::updatePartition(uint64_t offset, bool close)
{
    if (offset != 0)
        throw BaseException("only the header partition is updated");
    if (mStatus == kNotStarted)
        throw BaseException("the header partition is not written yet");
    flushBuffer();
    std::vector<uint8_t> metadata = mMetadata->encode();
    // The same bound as in writeHeader(): a header byte count of 65536 takes at most 65516 bytes
    // of metadata, since the fill needs its 20-byte head.
    if (metadata.size() + kFillHead > mHeaderByteCount)
        throw BaseException("the header metadata no longer fits its reserved room (" + std::to_string(metadata.size()) +
                            " bytes)");
    std::vector<uint8_t> out = headerPack(close).encode();
    out.insert(out.end(), metadata.begin(), metadata.end());
    appendFill(out, mHeaderByteCount - metadata.size());
    // The pack itself can change size, for instance with a longer list of essence containers.
    // Checking before the write keeps the header from running into the body partition.
    if (out.size() != mBodyOffset)
        throw BaseException("the header partition changed its size");
    uint64_t resume = mSink->position();
    mSink->seek(0);
    mSink->write(out.data(), out.size());
    // Later essence continues where it left off, and in no case inside the header.
    mSink->seek(std::max(resume, uint64_t(out.size())));
}

// A null `sink` commits the one given to the constructor. writeUnit(true) must have run before, as
// it is what writes the footer.
void Creator::finishWork(const SharedPtr<DataIO::File::FileDataSink>& sink)
{
    flushBuffer();
    if (!mFooterWritten)
        throw BaseException("the file is finished before its final unit");
    (sink ? sink : mSink)->commit();
}

} // namespace MXF::SDK::MXFIO
