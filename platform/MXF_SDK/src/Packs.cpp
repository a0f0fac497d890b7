/*
 * Converts primer packs and partition packs between their KLV bytes and objects. Decoding checks
 * each batch's count against the bytes that remain before looping over it, and encoding builds the
 * value first because its length precedes it in the output. A PrimerPack maps tags to labels and
 * labels back to tags; tagFor() adds missing pairs, so it has to be called for every label in use
 * before encode().
 */
#include "MXF_SDK/Packs.h"

#include "Bytes.h"
#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::Packs {

using detail::Cursor;
using detail::putBE;
using detail::putBytes;

bool isPrimerPack(const KLV::Key& key) { return key.matches(KLV::Key(Catalogue::kPrimerPack.data())); }

namespace {
std::vector<uint8_t> packetBytes(KLV::Packet& packet, const char* what)
{
    KLV::Value& v = packet.value();
    // The size is tested before the allocation, so a huge length in a damaged file throws instead
    // of claiming memory. Exactly 64 MiB is still accepted.
    if (v.size() > (64u << 20))
        throw Exceptions::BaseException(std::string(what) + " is too large");
    std::vector<uint8_t> bytes(size_t(v.size()));
    v.seek(0);
    if (v.read(bytes.data(), bytes.size()) != bytes.size())
        throw Exceptions::NotEnoughData(std::string(what) + " is cut short");
    return bytes;
}

void appendKLV(std::vector<uint8_t>& out, const uint8_t* key, const std::vector<uint8_t>& value)
{
    putBytes(out, key, 16);
    // Nine bytes hold the longest length form: one lead byte and eight length bytes.
    uint8_t ber[9];
    size_t n = KLV::encodeBER(value.size(), ber, 4);
    putBytes(out, ber, n);
    out.insert(out.end(), value.begin(), value.end());
}
} // namespace

PrimerPack::PrimerPack(KLV::Packet& packet)
{
    auto bytes = packetBytes(packet, "the primer pack");
    Cursor c{bytes.data(), bytes.size(), 0, "the primer pack"};
    uint64_t count = c.u(4), item = c.u(4);
    // An entry is a 2-byte tag and a 16-byte label. Dividing the remaining bytes, rather than
    // multiplying the count, cannot overflow.
    if (item != 18 || count > c.left() / 18)
        throw Exceptions::BaseException("the primer pack's batch does not fit its value");
    for (uint64_t i = 0; i < count; ++i) {
        uint16_t tag = uint16_t(c.u(2));
        Types::UniversalLabel label(c.bytes(16));
        // For a repeated tag the last label wins, whereas emplace() keeps the first tag of a
        // repeated label.
        mEntries[tag] = label;
        mTags.emplace(label, tag);
    }
}

// Returns null for an undeclared tag; otherwise the pointer refers into this pack's own map.
const Types::UniversalLabel* PrimerPack::find(uint16_t tag) const
{
    auto it = mEntries.find(tag);
    return it == mEntries.end() ? nullptr : &it->second;
}

// A label that already has a tag keeps it, whatever staticTag says. A staticTag of 0 asks for a
// dynamic tag, searched downwards from mNextDynamic: if that is 0x9000 and taken, 0x8fff is tried
// next.
uint16_t PrimerPack::tagFor(const Types::UniversalLabel& label, uint16_t staticTag)
{
    auto it = mTags.find(label);
    if (it != mTags.end())
        return it->second;
    uint16_t tag = staticTag;
    if (!tag) {
        while (mEntries.count(mNextDynamic))
            --mNextDynamic;
        tag = mNextDynamic--;
    }
    mEntries[tag] = label;
    mTags[label] = tag;
    return tag;
}

std::vector<uint8_t> PrimerPack::encode() const
{
    std::vector<uint8_t> value;
    putBE(value, mEntries.size(), 4);
    putBE(value, 18, 4);
    for (const auto& [tag, label] : mEntries) {
        putBE(value, tag, 2);
        putBytes(value, label.data(), 16);
    }
    std::vector<uint8_t> out;
    appendKLV(out, Catalogue::kPrimerPack.data(), value);
    return out;
}

PartitionPack PartitionPack::decode(const KLV::Packet& packet)
{
    const KLV::Value& v = packet.value();
    if (!v.loaded())
        throw Exceptions::BaseException("a partition pack is too large");
    Cursor c{v.data(), size_t(v.size()), 0, "a partition pack"};
    PartitionPack p;
    p.kind = PartitionKind(packet.key()[13]);
    uint8_t status = packet.key()[14];
    // The status byte packs two flags: 1 is open and incomplete, 2 closed and incomplete, 3 open
    // and complete, 4 closed and complete. encode() applies the same table in reverse.
    p.closed = status == 2 || status == 4;
    p.complete = status == 3 || status == 4;
    // The reads follow the byte layout, so their order and widths must stay in step with encode().
    p.majorVersion = uint16_t(c.u(2));
    p.minorVersion = uint16_t(c.u(2));
    p.kagSize = uint32_t(c.u(4));
    p.thisPartition = c.u(8);
    p.previousPartition = c.u(8);
    p.footerPartition = c.u(8);
    p.headerByteCount = c.u(8);
    p.indexByteCount = c.u(8);
    p.indexSID = uint32_t(c.u(4));
    p.bodyOffset = c.u(8);
    p.bodySID = uint32_t(c.u(4));
    p.operationalPattern = Types::UniversalLabel(c.bytes(16));
    uint64_t count = c.u(4), item = c.u(4);
    // An empty batch passes with any item size.
    if (count && (item != 16 || count > c.left() / 16))
        throw Exceptions::BaseException("a partition pack's essence container batch does not fit");
    for (uint64_t i = 0; i < count; ++i)
        p.essenceContainers.emplace_back(c.bytes(16));
    return p;
}

std::vector<uint8_t> PartitionPack::encode() const
{
    // The fixed fields and the batch header take 88 bytes and each label 16 more, so one essence
    // container makes a value of 104 bytes.
    std::vector<uint8_t> value;
    putBE(value, majorVersion, 2);
    putBE(value, minorVersion, 2);
    putBE(value, kagSize, 4);
    putBE(value, thisPartition, 8);
    putBE(value, previousPartition, 8);
    putBE(value, footerPartition, 8);
    putBE(value, headerByteCount, 8);
    putBE(value, indexByteCount, 8);
    putBE(value, indexSID, 4);
    putBE(value, bodyOffset, 8);
    putBE(value, bodySID, 4);
    putBytes(value, operationalPattern.data(), 16);
    putBE(value, essenceContainers.size(), 4);
    putBE(value, 16, 4);
    for (const auto& l : essenceContainers)
        putBytes(value, l.data(), 16);
    Catalogue::Bytes16 key = Catalogue::packKey(uint8_t(kind), 0);
    key[14] = uint8_t(closed ? (complete ? 4 : 2) : (complete ? 3 : 1));
    std::vector<uint8_t> out;
    appendKLV(out, key.data(), value);
    return out;
}

} // namespace MXF::SDK::Packs
