/*
 * Finds the partitions of an MXF file and reads index segments and essence elements through them.
 * Reader::loadRIP() must run first, as it fills the partition list that the lookups search, sorted
 * by offset. ContentStorageReader takes the stream IDs from the container data, looks for the edit
 * unit size in the index tables and hands out ElementReaders, which step through the partitions of
 * one body stream. All of them share a single data source and its position, so code that seeks or
 * reads cannot count on the position left by another.
 */
#include <algorithm>
#include <cstring>

#include "Bytes.h"
#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"
#include "MXF_SDK/MXFIO.h"

namespace MXF::SDK::MXFIO {

using detail::Cursor;
using detail::getBE;
using detail::putBE;
using detail::putBytes;
using Exceptions::BaseException;

Reader::Reader(SharedPtr<DataIO::DataSource> source, SharedPtr<MetaMetadata::Dictionary> dictionary, uint32_t)
    : mSource(std::move(source)), mDictionary(std::move(dictionary))
{
    if (!mSource)
        throw BaseException("a reader without a source");
}

// Returns null, rather than throwing a BaseException, when there is no readable partition pack at
// the offset, so callers can probe doubtful offsets. It moves the shared source's position.
SharedPtr<Partition> Reader::readPartition(uint64_t offset) const
{
    DataIO::DataSource& src = *mSource;
    if (offset >= src.size())
        return {};
    try {
        src.seek(offset);
        KLV::Reader reader(mSource);
        KLV::Packet packet;
        uint64_t reserved = 0;
        if (!reader.nextKLV(packet, reserved, 4096) || !KLV::isPartitionPack(packet.key()) || !packet.value().loaded())
            return {};
        Packs::PartitionPack pack = Packs::PartitionPack::decode(packet);
        uint64_t headerStart = src.absoluteOffset();
        // The header metadata begins after the fill that follows the pack.
        try {
            // Steps over up to 16 fill packets. If the pack ends at 124 and one fill runs to 512,
            // headerStart becomes 512. When the data ends inside a packet, the position after the
            // last whole fill stands.
            for (int i = 0; i < 16 && !src.endOfStream(); ++i) {
                uint64_t at = src.absoluteOffset();
                KLV::Packet next;
                if (!reader.nextKLV(next, reserved, 0) || !KLV::isFill(next.key())) {
                    headerStart = at;
                    break;
                }
                headerStart = src.absoluteOffset();
            }
        } catch (const Exceptions::NotEnoughData&) {
        }
        return SharedPtr<Partition>(new Partition(pack, offset, headerStart));
    } catch (const Exceptions::BaseException&) {
        return {};
    }
}

// Tries three ways in turn: the random index pack, the chain of previous-partition offsets back
// from the footer, and a packet-by-packet scan from the header. Throws if it finds no header
// partition on the fallback path.
void Reader::loadRIP()
{
    mPartitions.clear();
    mHasRIP = false;
    DataIO::DataSource& src = *mSource;
    const uint64_t size = src.size();
    std::vector<uint64_t> offsets;

    // The random index pack: its overall length ends the file.
    if (size >= 4 + 17 + 4) {
        uint8_t tail[4];
        src.seek(size - 4);
        if (src.read(tail, 4) == 4) {
            uint64_t length = getBE(tail, 4);
            // The smallest pack is a 16-byte key, a 1-byte length and the 4-byte overall length,
            // 21 bytes in all. The upper bound keeps size - length from wrapping around.
            if (length >= 21 && length <= size) {
                src.seek(size - length);
                std::vector<uint8_t> rip(size_t(std::min<uint64_t>(length, 1u << 24)));
                if (length <= (1u << 24) && src.read(rip.data(), rip.size()) == rip.size() &&
                    KLV::Key(rip.data()).matches(KLV::Key(Catalogue::kRandomIndexPack.data()))) {
                    uint64_t valueLength = 0;
                    size_t n = KLV::decodeBER(rip.data() + 16, rip.size() - 16, valueLength);
                    // The BER length must agree with the overall length at the end of the file, or
                    // the pack is ignored.
                    if (n && 16 + n + valueLength == rip.size() && valueLength >= 4) {
                        const uint8_t* entries = rip.data() + 16 + n;
                        // An entry is a 4-byte stream ID followed by an 8-byte offset, and the
                        // last 4 bytes of the value are the overall length. A value of 28 bytes
                        // thus holds two entries, at 0 and 12.
                        for (uint64_t i = 0; i + 12 <= valueLength - 4; i += 12)
                            offsets.push_back(getBE(entries + i + 4, 8));
                    }
                }
            }
        }
    }
    // Offsets that lead to no readable partition are dropped. If none is left, the file is treated
    // as having no random index pack.
    for (uint64_t offset : offsets)
        if (auto p = readPartition(offset))
            mPartitions.push_back(p);
    mHasRIP = !mPartitions.empty();

    if (!mHasRIP) {
        SharedPtr<Partition> header = readPartition(0);
        if (!header) {
            // A run-in: look for the header partition key in the first 64 KiB.
            std::vector<uint8_t> head(size_t(std::min<uint64_t>(size, 65536)));
            src.seek(0);
            head.resize(size_t(src.read(head.data(), head.size())));
            // Offset 0 has already been tried. Partition keys share their first 13 bytes with the
            // primer pack key, and 0x02 in the next byte marks a header. A chance match that
            // readPartition() rejects does not stop the search.
            for (size_t i = 1; i + 16 <= head.size() && !header; ++i)
                if (std::memcmp(head.data() + i, Catalogue::kPrimerPack.data(), 13) == 0 && head[i + 13] == 0x02)
                    header = readPartition(i);
        }
        if (!header)
            throw BaseException("no header partition");
        mPartitions.push_back(header);
        // Back from the footer through the previous-partition chain.
        uint64_t at = header->pack().footerPartition;
        bool reached = false;
        // A footer offset of 0 skips the loop and leaves the work to the scan below.
        for (int guard = 0; guard < 1 << 20 && at > header->partitionAbsoluteOffset() && at < size; ++guard) {
            SharedPtr<Partition> p = readPartition(at);
            if (!p)
                break;
            mPartitions.push_back(p);
            uint64_t previous = p->pack().previousPartition;
            if (previous == header->partitionAbsoluteOffset()) {
                reached = true;
                break;
            }
            // Each step must go backwards, or offsets that point at each other would keep the loop
            // running.
            if (previous >= at)
                break;
            at = previous;
        }
        if (!reached) {
            // Partition by partition from the header on.
            mPartitions.resize(1);
            src.seek(header->partitionAbsoluteOffset());
            KLV::Reader reader(mSource);
            try {
                while (!src.endOfStream()) {
                    uint64_t keyAt = src.absoluteOffset();
                    KLV::Packet packet;
                    uint64_t reserved = 0;
                    if (!reader.nextKLV(packet, reserved, 0))
                        break;
                    if (KLV::isPartitionPack(packet.key()) && keyAt != header->partitionAbsoluteOffset()) {
                        // readPartition() moves the source, so the scan's place is saved and
                        // restored around it.
                        uint64_t resume = src.absoluteOffset();
                        if (auto p = readPartition(keyAt))
                            mPartitions.push_back(p);
                        src.seek(resume);
                    }
                }
            } catch (const Exceptions::NotEnoughData&) {
            }
        }
    }
    // The lookups below rely on ascending offsets, and std::unique removes only neighbouring
    // duplicates, so the sort has to come first.
    std::sort(mPartitions.begin(), mPartitions.end(),
              [](const auto& a, const auto& b) { return a->partitionAbsoluteOffset() < b->partitionAbsoluteOffset(); });
    mPartitions.erase(std::unique(mPartitions.begin(), mPartitions.end(),
                                  [](const auto& a, const auto& b) {
                                      return a->partitionAbsoluteOffset() == b->partitionAbsoluteOffset();
                                  }),
                      mPartitions.end());
}

SharedPtr<Partition> Reader::headerPartition() const
{
    for (const auto& p : mPartitions)
        if (p->pack().kind == Packs::PartitionKind::Header)
            return p;
    return {};
}

// Takes the first match in file order: with an open header and a closed footer that both carry
// metadata, this is the footer. Returns null if no partition qualifies.
SharedPtr<Partition> Reader::firstPartitionWithFinalMetadata() const
{
    for (const auto& p : mPartitions)
        if (p->isClosed() && p->hasHeaderMetadata())
            return p;
    return {};
}

// A null after starts from the beginning of the file. Otherwise the search begins strictly behind
// that partition, so feeding each result back in visits every partition of the stream once.
SharedPtr<Partition> Reader::nextPartition(uint32_t bodySID, const SharedPtr<Partition>& after) const
{
    for (const auto& p : mPartitions) {
        if (after && p->partitionAbsoluteOffset() <= after->partitionAbsoluteOffset())
            continue;
        if (p->bodyStreamID() == bodySID)
            return p;
    }
    return {};
}

// ---- index table segments

IndexTableSegment IndexTableSegment::decode(const uint8_t* bytes, size_t size)
{
    IndexTableSegment s;
    Cursor c{bytes, size, 0, "an index table segment"};
    while (c.left()) {
        uint16_t tag = uint16_t(c.u(2));
        uint16_t length = uint16_t(c.u(2));
        const uint8_t* v = c.bytes(length);
        // A value whose length is not the expected one reads as 0. Unknown tags need no handling,
        // because their bytes have already been consumed.
        auto u = [&](size_t n) { return length == n ? getBE(v, n) : 0; };
        switch (tag) {
        case 0x3f0b:
            if (length == 8)
                s.editRate = Types::Rational(int32_t(getBE(v, 4)), int32_t(getBE(v + 4, 4)));
            break;
        case 0x3f0c: s.startPosition = int64_t(u(8)); break;
        case 0x3f0d: s.duration = int64_t(u(8)); break;
        case 0x3f05: s.editUnitByteCount = uint32_t(u(4)); break;
        case 0x3f06: s.indexSID = uint32_t(u(4)); break;
        case 0x3f07: s.bodySID = uint32_t(u(4)); break;
        default: break;
        }
    }
    return s;
}

// Writes tag, length and value for each item, 85 bytes in all before the key and length are added.
// The instance UID is new on each call, so encoding the same segment twice gives different bytes.
std::vector<uint8_t> IndexTableSegment::encode() const
{
    std::vector<uint8_t> v;
    auto item = [&](uint16_t tag, uint64_t value, size_t n) {
        putBE(v, tag, 2);
        putBE(v, n, 2);
        putBE(v, value, n);
    };
    Types::UUID uid = Types::UUID::random();
    putBE(v, 0x3c0a, 2);
    putBE(v, 16, 2);
    putBytes(v, uid.data(), 16);
    putBE(v, 0x3f0b, 2);
    putBE(v, 8, 2);
    putBE(v, uint32_t(editRate.numerator), 4);
    putBE(v, uint32_t(editRate.denominator), 4);
    item(0x3f0c, uint64_t(startPosition), 8);
    item(0x3f0d, uint64_t(duration), 8);
    item(0x3f05, editUnitByteCount, 4);
    item(0x3f06, indexSID, 4);
    item(0x3f07, bodySID, 4);
    item(0x3f08, 0, 1);
    std::vector<uint8_t> out;
    putBytes(out, Catalogue::kIndexTableSegment.data(), 16);
    uint8_t ber[9];
    size_t n = KLV::encodeBER(v.size(), ber, 4);
    putBytes(out, ber, n);
    out.insert(out.end(), v.begin(), v.end());
    return out;
}

// ---- essence

ContentStorageReader::ContentStorageReader(SharedPtr<Reader> reader,
                                           const SharedPtr<Metadata::Structural::EssenceContainerData>& data, bool,
                                           bool, const std::string&)
    : mReader(std::move(reader))
{
    if (!mReader || !data)
        throw BaseException("a content storage reader without a reader or essence container data");
    mBodySID = data->bodySID();
    mIndexSID = data->indexSID();
    if (!mIndexSID)
        return;
    DataIO::DataSource& src = *mReader->source();
    for (const auto& p : mReader->partitions()) {
        if (p->indexStreamID() != mIndexSID || p->pack().indexByteCount == 0)
            continue;
        // The index tables lie between the header metadata and the body, so the search stops where
        // the body starts.
        uint64_t end = p->bodyAbsoluteOffset();
        try {
            src.seek(p->indexTableAbsoluteOffset());
            KLV::Reader klv(mReader->source());
            while (!src.endOfStream() && src.absoluteOffset() < end) {
                KLV::Packet packet;
                uint64_t reserved = 0;
                if (!klv.nextKLV(packet, reserved, 65536))
                    break;
                if (!KLV::isIndexTableSegment(packet.key()) || !packet.value().loaded())
                    continue;
                IndexTableSegment s = IndexTableSegment::decode(packet.value().data(), size_t(packet.value().size()));
                if (s.indexSID == mIndexSID && s.editUnitByteCount) {
                    mEditUnitByteCount = s.editUnitByteCount;
                    return;
                }
            }
        } catch (const Exceptions::BaseException&) {
        }
    }
}

// The arguments have no effect: the new reader starts at the first element of the body stream.
SharedPtr<ElementReader> ContentStorageReader::elementReader(uint32_t, int64_t, int64_t, const Types::Rational&)
{
    return SharedPtr<ElementReader>(new ElementReader(mReader, mBodySID, mEditUnitByteCount));
}

// Delivers the next packet that is neither fill nor a partition pack, and returns false at the end
// of the stream. The out packet may have been overwritten by then.
bool ElementReader::nextElement(KLV::Packet& out, int)
{
    if (!mStarted) {
        mStarted = true;
        // Partitions without essence carry body stream ID 0, so looking for 0 would match them.
        if (!mBodySID)
            return false;
        mPartition = mReader->nextPartition(mBodySID);
        if (mPartition)
            mNext = mPartition->bodyAbsoluteOffset();
    }
    DataIO::DataSource& src = *mReader->source();
    KLV::Reader klv(mReader->source());
    for (int guard = 0; guard < 1 << 20 && mPartition; ++guard) {
        // The caller may have read the last element's value or used another reader on the same
        // source, so the position is set again from mNext.
        src.seek(mNext);
        if (src.endOfStream())
            return false;
        uint64_t reserved = 0;
        if (!klv.nextKLV(out, reserved, 0))
            return false;
        mNext = src.absoluteOffset();
        if (KLV::isFill(out.key()))
            continue;
        if (KLV::isPartitionPack(out.key())) {
            // This partition's essence ended; go on in the next of the stream.
            mPartition = mReader->nextPartition(mBodySID, mPartition);
            if (mPartition)
                mNext = mPartition->bodyAbsoluteOffset();
            continue;
        }
        return true;
    }
    return false;
}

} // namespace MXF::SDK::MXFIO
