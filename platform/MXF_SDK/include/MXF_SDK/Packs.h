// The fixed packs of a file: partition packs and the primer pack that maps
// a partition's local tags to property labels.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "MXF_SDK/KLV.h"
#include "MXF_SDK/Types.h"

namespace MXF::SDK::Packs {

bool isPrimerPack(const KLV::Key& key);

class PrimerPack {
public:
    PrimerPack() = default;
    // Throws BaseException for a batch that does not fit the value.
    explicit PrimerPack(KLV::Packet& packet);
    const Types::UniversalLabel* find(uint16_t tag) const;
    // The tag of a label, given a new dynamic tag (from 0xffff down) when
    // it has none yet; a static tag given is recorded as it is.
    uint16_t tagFor(const Types::UniversalLabel& label, uint16_t staticTag);
    const std::map<uint16_t, Types::UniversalLabel>& entries() const { return mEntries; }
    // The whole packet, key included.
    std::vector<uint8_t> encode() const;

private:
    std::map<uint16_t, Types::UniversalLabel> mEntries;
    std::map<Types::UniversalLabel, uint16_t> mTags;
    uint16_t mNextDynamic = 0xffff;
};

enum class PartitionKind : uint8_t { Header = 2, Body = 3, Footer = 4 };

struct PartitionPack {
    PartitionKind kind = PartitionKind::Header;
    bool closed = false;
    bool complete = false;
    uint16_t majorVersion = 1, minorVersion = 3;
    uint32_t kagSize = 1;
    uint64_t thisPartition = 0, previousPartition = 0, footerPartition = 0;
    uint64_t headerByteCount = 0, indexByteCount = 0;
    uint32_t indexSID = 0;
    uint64_t bodyOffset = 0;
    uint32_t bodySID = 0;
    Types::UniversalLabel operationalPattern;
    std::vector<Types::UniversalLabel> essenceContainers;

    // From a partition pack packet; BaseException when the value is short
    // or its batch does not fit.
    static PartitionPack decode(const KLV::Packet& packet);
    std::vector<uint8_t> encode() const;
};

} // namespace MXF::SDK::Packs
