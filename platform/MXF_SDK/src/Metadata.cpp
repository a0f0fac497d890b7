#include "MXF_SDK/Metadata.h"

#include <functional>
#include <mutex>

#include "Bytes.h"
#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::Metadata {

using detail::Cursor;
using detail::getBE;
using detail::putBE;
using detail::putBytes;
using MetaMetadata::PropertyType;

namespace {
const std::string kInstanceUID = "InterchangeObject.InstanceUID";

std::mutex& treeMutex()
{
    static std::mutex m;
    return m;
}
} // namespace

// ---- properties

UUID InterchangeObject::instanceUID() const { return readUUID(kInstanceUID).value_or(UUID()); }

const std::vector<uint8_t>* InterchangeObject::raw(const std::string& name) const
{
    for (const auto& p : mProperties)
        if (!p.name.empty() && p.name == name)
            return &p.bytes;
    return nullptr;
}

void InterchangeObject::setRaw(const std::string& name, std::vector<uint8_t> bytes)
{
    for (auto& p : mProperties)
        if (p.name == name) {
            p.bytes = std::move(bytes);
            return;
        }
    Property p;
    p.name = name;
    if (mOwner && mOwner->dictionary().dictionary())
        if (const auto* def = mOwner->dictionary().dictionary()->findPropertyByName(name)) {
            p.label = def->label;
            p.tag = def->localTag;
        }
    p.bytes = std::move(bytes);
    mProperties.push_back(std::move(p));
}

std::optional<uint64_t> InterchangeObject::readUInt(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || (b->size() != 1 && b->size() != 2 && b->size() != 4 && b->size() != 8))
        return std::nullopt;
    return getBE(b->data(), b->size());
}

std::optional<int64_t> InterchangeObject::readInt(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || (b->size() != 1 && b->size() != 2 && b->size() != 4 && b->size() != 8))
        return std::nullopt;
    uint64_t v = getBE(b->data(), b->size());
    size_t bits = b->size() * 8;
    if (bits < 64 && (v >> (bits - 1)) & 1)
        v |= ~uint64_t(0) << bits;
    return int64_t(v);
}

std::optional<Rational> InterchangeObject::readRational(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() != 8)
        return std::nullopt;
    return Rational(int32_t(getBE(b->data(), 4)), int32_t(getBE(b->data() + 4, 4)));
}

std::optional<UniversalLabel> InterchangeObject::readLabel(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() != 16)
        return std::nullopt;
    return UniversalLabel(b->data());
}

std::optional<UUID> InterchangeObject::readUUID(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() != 16)
        return std::nullopt;
    return UUID(b->data());
}

std::optional<UMID32> InterchangeObject::readUMID(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() != 32)
        return std::nullopt;
    return UMID32(b->data());
}

std::optional<std::u16string> InterchangeObject::readText(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() % 2)
        return std::nullopt;
    std::u16string s;
    for (size_t i = 0; i + 1 < b->size(); i += 2) {
        char16_t c = char16_t(((*b)[i] << 8) | (*b)[i + 1]);
        if (!c)
            break;
        s += c;
    }
    return s;
}

std::optional<Types::TimeStamp> InterchangeObject::readTimeStamp(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() != 8)
        return std::nullopt;
    Types::TimeStamp t;
    t.year = int16_t(getBE(b->data(), 2));
    t.month = (*b)[2];
    t.day = (*b)[3];
    t.hour = (*b)[4];
    t.minute = (*b)[5];
    t.second = (*b)[6];
    t.quarterMilliseconds = (*b)[7];
    return t;
}

std::optional<Types::ProductVersion> InterchangeObject::readProductVersion(const std::string& name) const
{
    const auto* b = raw(name);
    if (!b || b->size() != 10)
        return std::nullopt;
    const uint8_t* p = b->data();
    return Types::ProductVersion(uint16_t(getBE(p, 2)), uint16_t(getBE(p + 2, 2)), uint16_t(getBE(p + 4, 2)),
                                 uint16_t(getBE(p + 6, 2)), uint16_t(getBE(p + 8, 2)));
}

namespace {
template <typename T>
std::vector<T> readBatch16(const std::vector<uint8_t>* b)
{
    std::vector<T> out;
    if (!b || b->size() < 8)
        return out;
    uint64_t count = getBE(b->data(), 4), item = getBE(b->data() + 4, 4);
    if (count == 0)
        return out;
    if (item != 16 || count > (b->size() - 8) / 16)
        return out;
    for (uint64_t i = 0; i < count; ++i)
        out.emplace_back(b->data() + 8 + i * 16);
    return out;
}

template <typename T>
std::vector<uint8_t> writeBatch16(const std::vector<T>& values)
{
    std::vector<uint8_t> out;
    putBE(out, values.size(), 4);
    putBE(out, 16, 4);
    for (const auto& v : values)
        putBytes(out, v.data(), 16);
    return out;
}
} // namespace

std::vector<UUID> InterchangeObject::readUUIDs(const std::string& name) const { return readBatch16<UUID>(raw(name)); }

std::vector<UniversalLabel> InterchangeObject::readLabels(const std::string& name) const
{
    return readBatch16<UniversalLabel>(raw(name));
}

void InterchangeObject::writeUInt(const std::string& name, uint64_t value, size_t bytes)
{
    std::vector<uint8_t> b;
    putBE(b, value, bytes);
    setRaw(name, std::move(b));
}

void InterchangeObject::writeRational(const std::string& name, const Rational& value)
{
    std::vector<uint8_t> b;
    putBE(b, uint32_t(value.numerator), 4);
    putBE(b, uint32_t(value.denominator), 4);
    setRaw(name, std::move(b));
}

void InterchangeObject::writeLabel(const std::string& name, const UniversalLabel& value)
{
    setRaw(name, std::vector<uint8_t>(value.data(), value.data() + 16));
}

void InterchangeObject::writeUUID(const std::string& name, const UUID& value)
{
    setRaw(name, std::vector<uint8_t>(value.data(), value.data() + 16));
}

void InterchangeObject::writeUMID(const std::string& name, const UMID32& value)
{
    setRaw(name, std::vector<uint8_t>(value.data(), value.data() + 32));
}

void InterchangeObject::writeText(const std::string& name, const std::u16string& value)
{
    std::vector<uint8_t> b;
    for (char16_t c : value)
        putBE(b, c, 2);
    putBE(b, 0, 2);
    setRaw(name, std::move(b));
}

void InterchangeObject::writeTimeStamp(const std::string& name, const Types::TimeStamp& t)
{
    std::vector<uint8_t> b;
    putBE(b, uint16_t(t.year), 2);
    b.insert(b.end(), {t.month, t.day, t.hour, t.minute, t.second, t.quarterMilliseconds});
    setRaw(name, std::move(b));
}

void InterchangeObject::writeProductVersion(const std::string& name, const Types::ProductVersion& v)
{
    std::vector<uint8_t> b;
    for (uint16_t x : {v.major, v.minor, v.tertiary, v.patch, v.release})
        putBE(b, x, 2);
    setRaw(name, std::move(b));
}

void InterchangeObject::writeUUIDs(const std::string& name, const std::vector<UUID>& values)
{
    setRaw(name, writeBatch16(values));
}

void InterchangeObject::writeLabels(const std::string& name, const std::vector<UniversalLabel>& values)
{
    setRaw(name, writeBatch16(values));
}

// ---- the sets of a partition

PartitionMetadata::PartitionMetadata(SharedPtr<PartitionDictionary> dictionary) : mDictionary(std::move(dictionary))
{
    if (!mDictionary)
        throw Exceptions::BaseException("partition metadata without a dictionary");
}

PartitionMetadata::~PartitionMetadata()
{
    // Sets still held elsewhere resolve nothing from now on.
    for (auto& s : mSets) {
        s->mOwner = nullptr;
        s->mParent = nullptr;
    }
}

SharedPtr<InterchangeObject> PartitionMetadata::makeSet(const MetaMetadata::SetDefinition& definition)
{
    using namespace Structural;
    using Factory = std::function<InterchangeObject*()>;
    static const std::map<std::string, Factory> factories = {
        {"Preface", [] { return new Preface; }},
        {"Identification", [] { return new Identification; }},
        {"ContentStorage", [] { return new ContentStorage; }},
        {"EssenceContainerData", [] { return new EssenceContainerData; }},
        {"GenericPackage", [] { return new GenericPackage; }},
        {"MaterialPackage", [] { return new MaterialPackage; }},
        {"SourcePackage", [] { return new SourcePackage; }},
        {"GenericTrack", [] { return new GenericTrack; }},
        {"TimelineTrack", [] { return new TimelineTrack; }},
        {"EventTrack", [] { return new EventTrack; }},
        {"StaticTrack", [] { return new StaticTrack; }},
        {"StructuralComponent", [] { return new StructuralComponent; }},
        {"Sequence", [] { return new Sequence; }},
        {"SourceClip", [] { return new SourceClip; }},
        {"TimecodeComponent", [] { return new TimecodeComponent; }},
        {"GenericDescriptor", [] { return new GenericDescriptor; }},
        {"FileDescriptor", [] { return new FileDescriptor; }},
        {"GenericPictureEssenceDescriptor", [] { return new GenericPictureEssenceDescriptor; }},
        {"CDCIEssenceDescriptor", [] { return new CDCIEssenceDescriptor; }},
        {"RGBAEssenceDescriptor", [] { return new RGBAEssenceDescriptor; }},
        {"GenericSoundEssenceDescriptor", [] { return new GenericSoundEssenceDescriptor; }},
        {"WaveAudioDescriptor", [] { return new WaveAudioDescriptor; }},
        {"AES3AudioDescriptor", [] { return new AES3AudioDescriptor; }},
        {"MultipleDescriptor", [] { return new MultipleDescriptor; }},
    };
    const MetaMetadata::Dictionary* dict = mDictionary->dictionary();
    std::string at = definition.name;
    InterchangeObject* object = nullptr;
    for (int depth = 0; depth < 32 && !at.empty() && !object; ++depth) {
        auto it = factories.find(at);
        if (it != factories.end()) {
            object = it->second();
            break;
        }
        const auto* def = dict->findSetByName(at);
        at = def ? def->parent : std::string();
    }
    if (!object)
        object = new InterchangeObject;
    object->mKind = definition.name;
    object->mKey = definition.key;
    object->mOwner = this;
    return SharedPtr<InterchangeObject>(object);
}

void PartitionMetadata::load(KLV::Packet& packet)
{
    KLV::Value& v = packet.value();
    if (v.loaded()) {
        loadSet(packet.key(), v.data(), size_t(v.size()));
        return;
    }
    if (v.size() > (16u << 20))
        throw Exceptions::BaseException("a metadata set is too large");
    std::vector<uint8_t> bytes(size_t(v.size()));
    v.seek(0);
    if (v.read(bytes.data(), bytes.size()) != bytes.size())
        throw Exceptions::NotEnoughData("a metadata set is cut short");
    loadSet(packet.key(), bytes.data(), bytes.size());
}

void PartitionMetadata::loadSet(const KLV::Key& key, const uint8_t* bytes, size_t size)
{
    const MetaMetadata::Dictionary* dict = mDictionary->dictionary();
    if (!dict)
        return;
    const MetaMetadata::SetDefinition* def = dict->findSet(key);
    if (!def)
        return;
    SharedPtr<InterchangeObject> set = makeSet(*def);
    Cursor c{bytes, size, 0, "a metadata set"};
    while (c.left()) {
        uint16_t tag = uint16_t(c.u(2));
        uint16_t length = uint16_t(c.u(2));
        const uint8_t* value = c.bytes(length);
        InterchangeObject::Property p;
        p.tag = tag;
        const MetaMetadata::PropertyDefinition* pd = nullptr;
        if (const UniversalLabel* label = mDictionary->primer().find(tag)) {
            p.label = *label;
            pd = dict->findProperty(*label);
        }
        if (!pd && tag < 0x8000)
            pd = dict->findStaticTag(def->name, tag);
        if (pd && dict->derivesFrom(def->name, pd->set)) {
            p.name = pd->name;
            p.label = pd->label;
        }
        if (!p.name.empty() && set->raw(p.name))
            continue; // a property given twice: the first holds
        p.bytes.assign(value, value + length);
        set->mProperties.push_back(std::move(p));
    }
    size_t index = mSets.size();
    mSets.push_back(set);
    if (auto uid = set->readUUID(kInstanceUID))
        mByUID.emplace(*uid, index);
    std::lock_guard lock(treeMutex());
    mTreeBuilt = false;
}

SharedPtr<InterchangeObject> PartitionMetadata::find(const UUID& instanceUID) const
{
    auto it = mByUID.find(instanceUID);
    return it == mByUID.end() ? SharedPtr<InterchangeObject>() : mSets[it->second];
}

SharedPtr<InterchangeObject> PartitionMetadata::create(const std::string& kind)
{
    const MetaMetadata::Dictionary* dict = mDictionary->dictionary();
    const MetaMetadata::SetDefinition* def = dict ? dict->findSetByName(kind) : nullptr;
    if (!def)
        throw Exceptions::BaseException("the dictionary has no set \"" + kind + "\"");
    SharedPtr<InterchangeObject> set = makeSet(*def);
    UUID uid = UUID::random();
    set->writeUUID(kInstanceUID, uid);
    mByUID.emplace(uid, mSets.size());
    mSets.push_back(set);
    std::lock_guard lock(treeMutex());
    mTreeBuilt = false;
    return set;
}

std::vector<uint8_t> PartitionMetadata::encode()
{
    const MetaMetadata::Dictionary* dict = mDictionary->dictionary();
    Packs::PrimerPack primer;
    std::vector<uint8_t> sets;
    for (const auto& set : mSets) {
        std::vector<uint8_t> value;
        for (const auto& p : set->mProperties) {
            const MetaMetadata::PropertyDefinition* pd = p.name.empty() ? nullptr : dict->findPropertyByName(p.name);
            if (p.bytes.size() > 0xffff)
                throw Exceptions::BaseException("a property of more than 65535 bytes: " + p.name);
            uint16_t tag =
                pd ? primer.tagFor(pd->label, pd->localTag) : primer.tagFor(p.label, p.tag < 0x8000 ? p.tag : 0);
            putBE(value, tag, 2);
            putBE(value, p.bytes.size(), 2);
            putBytes(value, p.bytes.data(), p.bytes.size());
        }
        putBytes(sets, set->mKey.data(), 16);
        uint8_t ber[9];
        size_t n = KLV::encodeBER(value.size(), ber, 4);
        putBytes(sets, ber, n);
        putBytes(sets, value.data(), value.size());
    }
    std::vector<uint8_t> out = primer.encode();
    out.insert(out.end(), sets.begin(), sets.end());
    mDictionary->primer() = primer;
    return out;
}

void PartitionMetadata::buildTree() const
{
    const MetaMetadata::Dictionary* dict = mDictionary->dictionary();
    std::map<const InterchangeObject*, std::vector<const InterchangeObject*>> children;
    std::map<const InterchangeObject*, bool> referenced;
    for (const auto& set : mSets) {
        set->mParent = nullptr;
        for (const auto& p : set->mProperties) {
            const auto* pd = p.name.empty() ? nullptr : dict->findPropertyByName(p.name);
            if (!pd)
                continue;
            std::vector<UUID> uids;
            if (pd->type == PropertyType::StrongRef && p.bytes.size() == 16)
                uids.emplace_back(p.bytes.data());
            else if (pd->type == PropertyType::StrongRefArray || pd->type == PropertyType::StrongRefBatch)
                uids = readBatch16<UUID>(&p.bytes);
            for (const auto& uid : uids)
                if (auto target = find(uid)) {
                    children[set.get()].push_back(target.get());
                    referenced[target.get()] = true;
                }
        }
    }
    // Depth first from the sets nobody references, then from any left (the
    // sets of a cycle): a set's first referrer on that walk owns it, and
    // every other strong reference to it (a cycle or a second owner) is
    // not followed.
    std::map<const InterchangeObject*, bool> visited;
    auto walk = [&](const InterchangeObject* root) {
        if (visited[root])
            return;
        visited[root] = true;
        std::vector<const InterchangeObject*> stack{root};
        while (!stack.empty()) {
            const InterchangeObject* at = stack.back();
            stack.pop_back();
            for (const InterchangeObject* child : children[at]) {
                if (visited[child])
                    continue;
                visited[child] = true;
                const_cast<InterchangeObject*>(child)->mParent = at;
                stack.push_back(child);
            }
        }
    };
    for (const auto& set : mSets)
        if (!referenced[set.get()])
            walk(set.get());
    for (const auto& set : mSets)
        walk(set.get());
    mTreeBuilt = true;
}

bool PartitionMetadata::ownsStrongly(const InterchangeObject* parent, const InterchangeObject* child) const
{
    std::lock_guard lock(treeMutex());
    if (!mTreeBuilt)
        buildTree();
    return child->mParent == parent;
}

// ---- structural faces

namespace Structural {

SharedPtr<GenericPackage> Preface::primaryPackage() const { return weak<GenericPackage>("Preface.PrimaryPackage"); }
SharedPtr<ContentStorage> Preface::contentStorage() const { return strong<ContentStorage>("Preface.ContentStorage"); }
std::vector<SharedPtr<Identification>> Preface::identifications() const
{
    return strongs<Identification>("Preface.Identifications");
}
std::vector<SharedPtr<GenericPackage>> ContentStorage::packages() const
{
    return strongs<GenericPackage>("ContentStorage.Packages");
}
std::vector<SharedPtr<EssenceContainerData>> ContentStorage::essenceContainerData() const
{
    return strongs<EssenceContainerData>("ContentStorage.EssenceContainerData");
}
SharedPtr<GenericPackage> EssenceContainerData::linkedPackage() const
{
    auto uid = linkedPackageUID();
    if (!uid || !owner())
        return {};
    for (const auto& package : owner()->setsOf<GenericPackage>())
        if (package->packageUID() == uid)
            return package;
    return {};
}
std::vector<SharedPtr<GenericTrack>> GenericPackage::tracks() const
{
    return strongs<GenericTrack>("GenericPackage.Tracks");
}
SharedPtr<GenericDescriptor> SourcePackage::descriptor() const
{
    return strong<GenericDescriptor>("SourcePackage.Descriptor");
}
SharedPtr<Sequence> GenericTrack::sequence() const { return strong<Sequence>("GenericTrack.Sequence"); }
std::vector<SharedPtr<StructuralComponent>> Sequence::components() const
{
    return strongs<StructuralComponent>("Sequence.StructuralComponents");
}
std::vector<SharedPtr<GenericDescriptor>> MultipleDescriptor::subDescriptors() const
{
    return strongs<GenericDescriptor>("MultipleDescriptor.SubDescriptorUIDs");
}

SharedPtr<Preface> findPreface(const PartitionMetadata& metadata)
{
    for (const auto& set : metadata.sets())
        if (auto p = Templates::dynamicCast<Preface>(set))
            return p;
    return {};
}

SharedPtr<Preface> findPreface(const SharedPtr<PartitionMetadata>& metadata)
{
    return metadata ? findPreface(*metadata) : SharedPtr<Preface>();
}

#define MXF_KEY(name, bytes) const UniversalLabel StructuralMetadataKeys::name(Catalogue::bytes.data());
MXF_KEY(preface, kPreface)
MXF_KEY(identification, kIdentification)
MXF_KEY(contentStorage, kContentStorage)
MXF_KEY(essenceContainerData, kEssenceContainerData)
MXF_KEY(materialPackage, kMaterialPackage)
MXF_KEY(sourcePackage, kSourcePackage)
MXF_KEY(timelineTrack, kTimelineTrack)
MXF_KEY(eventTrack, kEventTrack)
MXF_KEY(staticTrack, kStaticTrack)
MXF_KEY(sequence, kSequence)
MXF_KEY(sourceClip, kSourceClip)
MXF_KEY(timecodeComponent, kTimecodeComponent)
MXF_KEY(dmSegment, kDMSegment)
MXF_KEY(dmSourceClip, kDMSourceClip)
MXF_KEY(fileDescriptor, kFileDescriptor)
MXF_KEY(genericPictureEssenceDescriptor, kGenericPictureEssenceDescriptor)
MXF_KEY(cdciEssenceDescriptor, kCDCIEssenceDescriptor)
MXF_KEY(rgbaEssenceDescriptor, kRGBAEssenceDescriptor)
MXF_KEY(genericSoundEssenceDescriptor, kGenericSoundEssenceDescriptor)
MXF_KEY(genericDataEssenceDescriptor, kGenericDataEssenceDescriptor)
MXF_KEY(multipleDescriptor, kMultipleDescriptor)
MXF_KEY(networkLocator, kNetworkLocator)
MXF_KEY(textLocator, kTextLocator)
MXF_KEY(mpeg2VideoDescriptor, kMPEG2VideoDescriptor)
MXF_KEY(waveAudioDescriptor, kWaveAudioDescriptor)
MXF_KEY(aes3AudioDescriptor, kAES3AudioDescriptor)
MXF_KEY(waveAudioPhysicalDescriptor, kWaveAudioPhysicalDescriptor)
MXF_KEY(unknownChunk, kUnknownChunk)
MXF_KEY(timeDateItemDescriptor, kTimeDateItemDescriptor)
MXF_KEY(jpeg2000PictureSubDescriptor, kJPEG2000PictureSubDescriptor)
MXF_KEY(ancPacketsDescriptor, kANCPacketsDescriptor)
MXF_KEY(vbiDataDescriptor, kVBIDataDescriptor)
#undef MXF_KEY

const UniversalLabel DataDefinitionULs::picture(Catalogue::kDataDefPicture.data());
const UniversalLabel DataDefinitionULs::audio(Catalogue::kDataDefSound.data());
const UniversalLabel DataDefinitionULs::data(Catalogue::kDataDefData.data());
const UniversalLabel DataDefinitionULs::descriptiveMetadata(Catalogue::kDataDefDescriptiveMetadata.data());
const UniversalLabel DataDefinitionULs::timecode12M(Catalogue::kDataDefTimecode12M.data());
const UniversalLabel DataDefinitionULs::timecode12MActive(Catalogue::kDataDefTimecode12MActive.data());
const UniversalLabel DataDefinitionULs::timecode309M(Catalogue::kDataDefTimecode309M.data());

} // namespace Structural

} // namespace MXF::SDK::Metadata
