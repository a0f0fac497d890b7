// Header metadata: the sets of one partition, resolved by instance UID, and
// the typed faces of the sets the kit reads and writes. What a property
// means comes from the dictionary; sets it does not know are not kept.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "MXF_SDK/KLV.h"
#include "MXF_SDK/MetaMetadata.h"
#include "MXF_SDK/Packs.h"
#include "MXF_SDK/Templates.h"
#include "MXF_SDK/Types.h"

namespace MXF::SDK::Metadata {

using Templates::SharedPtr;
using Types::Rational;
using Types::UMID32;
using Types::UniversalLabel;
using Types::UUID;

// The kit's dictionary with one partition's primer.
class PartitionDictionary {
public:
    PartitionDictionary(SharedPtr<MetaMetadata::Dictionary> dictionary, const Packs::PrimerPack& primer)
        : mDictionary(std::move(dictionary)), mPrimer(primer)
    {
    }
    explicit PartitionDictionary(SharedPtr<MetaMetadata::Dictionary> dictionary) : mDictionary(std::move(dictionary)) {}
    const MetaMetadata::Dictionary* dictionary() const { return mDictionary.get(); }
    SharedPtr<MetaMetadata::Dictionary> dictionaryRef() const { return mDictionary; }
    Packs::PrimerPack& primer() { return mPrimer; }
    const Packs::PrimerPack& primer() const { return mPrimer; }

private:
    SharedPtr<MetaMetadata::Dictionary> mDictionary;
    Packs::PrimerPack mPrimer;
};

class PartitionMetadata;

// One set: its key, its kind (the dictionary's name) and its properties as
// stored (big-endian bytes).
class InterchangeObject {
public:
    struct Property {
        std::string name; // empty when the dictionary does not know the label
        UniversalLabel label;
        uint16_t tag = 0;
        std::vector<uint8_t> bytes;
    };

    virtual ~InterchangeObject() = default;
    const std::string& kind() const { return mKind; }
    const UniversalLabel& key() const { return mKey; }
    UUID instanceUID() const;
    PartitionMetadata* owner() const { return mOwner; }
    const std::vector<Property>& properties() const { return mProperties; }
    const std::vector<uint8_t>* raw(const std::string& name) const;
    bool has(const std::string& name) const { return raw(name) != nullptr; }
    void setRaw(const std::string& name, std::vector<uint8_t> bytes);

    // Typed reads; none when the property is missing or has the wrong size.
    std::optional<uint64_t> readUInt(const std::string& name) const;
    std::optional<int64_t> readInt(const std::string& name) const;
    std::optional<Rational> readRational(const std::string& name) const;
    std::optional<UniversalLabel> readLabel(const std::string& name) const;
    std::optional<UUID> readUUID(const std::string& name) const;
    std::optional<UMID32> readUMID(const std::string& name) const;
    std::optional<std::u16string> readText(const std::string& name) const;
    std::optional<Types::TimeStamp> readTimeStamp(const std::string& name) const;
    std::optional<Types::ProductVersion> readProductVersion(const std::string& name) const;
    // A batch or array of 16-byte items; empty when it does not fit.
    std::vector<UUID> readUUIDs(const std::string& name) const;
    std::vector<UniversalLabel> readLabels(const std::string& name) const;

    // Typed writes (the kinds the writer sets).
    void writeUInt(const std::string& name, uint64_t value, size_t bytes);
    void writeRational(const std::string& name, const Rational& value);
    void writeLabel(const std::string& name, const UniversalLabel& value);
    void writeUUID(const std::string& name, const UUID& value);
    void writeUMID(const std::string& name, const UMID32& value);
    void writeText(const std::string& name, const std::u16string& value);
    void writeTimeStamp(const std::string& name, const Types::TimeStamp& value);
    void writeProductVersion(const std::string& name, const Types::ProductVersion& value);
    void writeUUIDs(const std::string& name, const std::vector<UUID>& values);
    void writeLabels(const std::string& name, const std::vector<UniversalLabel>& values);

protected:
    // A strongly or weakly referenced set of kind T; none for a missing
    // set, a set of another kind, or a strong reference that would make a
    // cycle or a second owner.
    template <typename T>
    SharedPtr<T> strong(const std::string& name) const;
    template <typename T>
    std::vector<SharedPtr<T>> strongs(const std::string& name) const;
    template <typename T>
    SharedPtr<T> weak(const std::string& name) const;

private:
    friend class PartitionMetadata;
    std::string mKind;
    UniversalLabel mKey;
    std::vector<Property> mProperties;
    PartitionMetadata* mOwner = nullptr;
    const InterchangeObject* mParent = nullptr; // the one set whose strong reference owns this one
};

class PartitionMetadata {
public:
    explicit PartitionMetadata(SharedPtr<PartitionDictionary> dictionary);
    ~PartitionMetadata();
    PartitionMetadata(const PartitionMetadata&) = delete;
    PartitionMetadata& operator=(const PartitionMetadata&) = delete;

    // Loads one set from a packet whose value is loaded or readable; a set
    // of a kind the dictionary does not know is skipped. Throws
    // NotEnoughData for a local set cut short.
    void load(KLV::Packet& packet);
    // Loads one set from its value bytes.
    void loadSet(const KLV::Key& key, const uint8_t* bytes, size_t size);

    const PartitionDictionary& dictionary() const { return *mDictionary; }
    PartitionDictionary& dictionary() { return *mDictionary; }
    const std::vector<SharedPtr<InterchangeObject>>& sets() const { return mSets; }
    SharedPtr<InterchangeObject> find(const UUID& instanceUID) const;
    template <typename T>
    std::vector<SharedPtr<T>> setsOf() const
    {
        std::vector<SharedPtr<T>> out;
        for (const auto& s : mSets)
            if (auto t = Templates::dynamicCast<T>(s))
                out.push_back(t);
        return out;
    }

    // A new set of a dictionary kind with a fresh instance UID; BaseException
    // when the dictionary does not know the kind.
    SharedPtr<InterchangeObject> create(const std::string& kind);
    template <typename T>
    SharedPtr<T> create(const std::string& kind)
    {
        return Templates::dynamicCast<T>(create(kind));
    }
    // Every set as local-set packets, with the primer pack first.
    std::vector<uint8_t> encode();

    // The strong-reference tree, rebuilt after loads.
    bool ownsStrongly(const InterchangeObject* parent, const InterchangeObject* child) const;

private:
    SharedPtr<InterchangeObject> makeSet(const MetaMetadata::SetDefinition& definition);
    void buildTree() const;

    SharedPtr<PartitionDictionary> mDictionary;
    std::vector<SharedPtr<InterchangeObject>> mSets;
    std::map<UUID, size_t> mByUID;
    mutable bool mTreeBuilt = false;
};

template <typename T>
SharedPtr<T> InterchangeObject::strong(const std::string& name) const
{
    auto uid = readUUID(name);
    if (!uid || !mOwner)
        return {};
    auto set = mOwner->find(*uid);
    if (!set || !mOwner->ownsStrongly(this, set.get()))
        return {};
    return Templates::dynamicCast<T>(set);
}

template <typename T>
std::vector<SharedPtr<T>> InterchangeObject::strongs(const std::string& name) const
{
    std::vector<SharedPtr<T>> out;
    if (!mOwner)
        return out;
    for (const auto& uid : readUUIDs(name)) {
        auto set = mOwner->find(uid);
        if (!set || !mOwner->ownsStrongly(this, set.get()))
            continue;
        if (auto t = Templates::dynamicCast<T>(set))
            out.push_back(t);
    }
    return out;
}

template <typename T>
SharedPtr<T> InterchangeObject::weak(const std::string& name) const
{
    auto uid = readUUID(name);
    if (!uid || !mOwner)
        return {};
    return Templates::dynamicCast<T>(mOwner->find(*uid));
}

} // namespace MXF::SDK::Metadata

#include "MXF_SDK/Structural.h"
