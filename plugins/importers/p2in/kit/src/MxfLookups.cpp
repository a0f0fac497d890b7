/*
 * Loads an MXF file's header metadata and searches it for packages, tracks and descriptors.
 * ReadHeaderMetadata finds the partition with final metadata and has BuildPartitionMetadata walk
 * its KLV packets into one metadata object; the searches then start from that object's preface or
 * from a package taken out of it. Track searches go through TimelineTracks and compare the data
 * definition of each track's sequence. A search that finds nothing returns an empty reference, so
 * callers have to test the result before using it.
 */
#include "P2In/MxfLookups.h"

#include "P2In/MxfKit.h"

namespace P2In {

using namespace MXF::SDK::Metadata::Structural;
using Mxf::Types::Rational;
using Mxf::Types::UniversalLabel;

namespace {
const UniversalLabel kAltPicture("80.7d.00.60.08.14.3e.6f.6f.3c.8c.e1.6c.ef.11.d2");
const UniversalLabel kAltSound("80.7d.00.60.08.14.3e.6f.78.e1.eb.e1.6c.ef.11.d2");

// The sets the metadata walk loads.
bool IsListedSet(const Mxf::KLV::Key& key)
{
    using K = StructuralMetadataKeys;
    static const UniversalLabel* const listed[] = {
        &K::preface,
        &K::identification,
        &K::contentStorage,
        &K::essenceContainerData,
        &K::materialPackage,
        &K::sourcePackage,
        &K::timelineTrack,
        &K::eventTrack,
        &K::staticTrack,
        &K::sequence,
        &K::sourceClip,
        &K::timecodeComponent,
        &K::dmSegment,
        &K::dmSourceClip,
        &K::fileDescriptor,
        &K::genericPictureEssenceDescriptor,
        &K::cdciEssenceDescriptor,
        &K::rgbaEssenceDescriptor,
        &K::genericSoundEssenceDescriptor,
        &K::genericDataEssenceDescriptor,
        &K::multipleDescriptor,
        &K::networkLocator,
        &K::textLocator,
        &K::mpeg2VideoDescriptor,
        &K::waveAudioDescriptor,
        &K::aes3AudioDescriptor,
        &K::waveAudioPhysicalDescriptor,
        &K::unknownChunk,
        &K::timeDateItemDescriptor,
        &K::jpeg2000PictureSubDescriptor,
        &K::ancPacketsDescriptor,
        &K::vbiDataDescriptor,
    };
    for (const UniversalLabel* k : listed)
        if (key.matches(*k))
            return true;
    return false;
}

// A track without a sequence has no definition; Is then answers false for any label, while IsOther
// answers true.
std::optional<UniversalLabel> DataDefinition(const TrackRef& track)
{
    auto sequence = track->sequence();
    return sequence ? sequence->dataDefinition() : std::nullopt;
}

bool Is(const std::optional<UniversalLabel>& definition, const UniversalLabel& wanted)
{
    return definition && definition->matches(wanted);
}

// A missing definition counts as other, and so do the picture and audio labels, since just the
// five labels below are excluded.
bool IsOther(const std::optional<UniversalLabel>& definition)
{
    // Anything but data, descriptive metadata and the three timecodes.
    return !(Is(definition, DataDefinitionULs::data) || Is(definition, DataDefinitionULs::descriptiveMetadata) ||
             Is(definition, DataDefinitionULs::timecode309M) || Is(definition, DataDefinitionULs::timecode12M) ||
             Is(definition, DataDefinitionULs::timecode12MActive));
}

// A null package gives an empty list, so the searches built on this need no null check of their
// own. The package's track order is kept, and it decides which track is first or nth.
std::vector<TrackRef> TimelineTracks(const PackageRef& package)
{
    std::vector<TrackRef> out;
    if (!package)
        return out;
    for (const auto& track : package->tracks())
        if (Mxf::Templates::dynamicCast<TimelineTrack>(track))
            out.push_back(track);
    return out;
}

// Kind 0 takes the standard picture label or kAltPicture, kind 3 the standard label alone, and
// kind 1 whatever IsOther accepts. Further values match no track. SoundOfKind numbers its IsOther
// case 2 instead of 1, so the two kinds are not interchangeable.
bool PictureOfKind(const TrackRef& track, int kind)
{
    auto definition = DataDefinition(track);
    switch (kind) {
    case 0: return Is(definition, DataDefinitionULs::picture) || Is(definition, kAltPicture);
    case 1: return IsOther(definition);
    case 3: return Is(definition, DataDefinitionULs::picture);
    default: return false;
    }
}

bool SoundOfKind(const TrackRef& track, int kind)
{
    auto definition = DataDefinition(track);
    switch (kind) {
    case 0: {
        // A high whole-number edit rate marks sound even when the label is unknown: 48000/1
        // passes, 25/1 is too low, and 30000/1001 fails on its denominator although its numerator
        // is large enough.
        Rational rate = track->editRate();
        return Is(definition, DataDefinitionULs::audio) || Is(definition, kAltSound) ||
               (rate.numerator > 11999 && rate.denominator == 1);
    }
    case 2: return IsOther(definition);
    case 3: return Is(definition, DataDefinitionULs::audio);
    default: return false;
    }
}

// Follows the first essence container data set only. The result is also empty when the linked
// package is not a source package.
SharedPtr<SourcePackage> LinkedSourcePackage(const MetadataRef& metadata)
{
    auto preface = findPreface(metadata);
    auto storage = preface ? preface->contentStorage() : SharedPtr<ContentStorage>();
    if (!storage)
        return {};
    auto data = storage->essenceContainerData();
    if (data.empty())
        return {};
    return Mxf::Templates::dynamicCast<SourcePackage>(data.front()->linkedPackage());
}
} // namespace

const UniversalLabel& AlternativePictureDefinition() { return kAltPicture; }

const UniversalLabel& AlternativeSoundDefinition() { return kAltSound; }

MetadataRef BuildPartitionMetadata(const SharedPtr<Mxf::MXFIO::Reader>& reader,
                                   const SharedPtr<Mxf::DataIO::DataSource>& source)
{
    MetadataRef metadata;
    if (!reader || !source)
        return metadata;
    auto partition = reader->firstPartitionWithFinalMetadata();
    if (!partition)
        return metadata;
    // The KLV reader starts wherever the source stands, so the seek has to come before the first
    // nextKLV call. The walk stops at the offset of the index table.
    source->seek(partition->partitionAbsoluteOffset());
    const uint64_t end = partition->indexTableAbsoluteOffset();
    Mxf::KLV::Reader klv(source);
    // On the first pass there is no earlier offset to compare with. Without this flag a partition
    // at offset 0 would equal the initial value of previous and end the walk before it read
    // anything.
    bool first = true;
    uint64_t previous = 0;
    while (!source->endOfStream() && source->absoluteOffset() < end) {
        if (!first && source->absoluteOffset() == previous)
            break;
        first = false;
        previous = source->absoluteOffset();
        try {
            Mxf::KLV::Packet packet;
            uint64_t reserved = 0;
            if (!klv.nextKLV(packet, reserved, 16384))
                break;
            if (!Mxf::KLV::isMetadataSet(packet.key()))
                continue;
            // The primer pack creates the metadata object, with the kit's dictionary behind it, so
            // the kit must be started by then. Listed sets met before a primer are dropped because
            // there is nothing to load them into, and a further primer would start over with an
            // empty object.
            if (Mxf::Packs::isPrimerPack(packet.key())) {
                Mxf::Packs::PrimerPack primer(packet);
                SharedPtr<Mxf::Metadata::PartitionDictionary> dictionary(
                    new Mxf::Metadata::PartitionDictionary(AcquireMxfDictionary(), primer));
                metadata = MetadataRef(new Mxf::Metadata::PartitionMetadata(dictionary));
            } else if (metadata && IsListedSet(packet.key())) {
                metadata->load(packet);
            }
        } catch (const Mxf::Exceptions::NotEnoughData&) {
            // The packet is passed over; the walk ends when nothing moved.
        }
    }
    return metadata;
}

// The random index pack is loaded before the reader is asked for a partition. SDK exceptions
// become false and leave out unchanged; if the walk meets no primer pack, out is set to empty and
// the answer is also false.
bool ReadHeaderMetadata(const SharedPtr<Mxf::MXFIO::Reader>& reader, MetadataRef& out)
{
    if (!reader)
        return false;
    try {
        reader->loadRIP();
        if (!reader->firstPartitionWithFinalMetadata())
            return false;
        out = BuildPartitionMetadata(reader, reader->source());
        return bool(out);
    } catch (const Mxf::Exceptions::BaseException&) {
        return false;
    }
}

SharedPtr<MaterialPackage> FindMaterialPackage(const MetadataRef& metadata)
{
    auto preface = findPreface(metadata);
    if (!preface)
        return {};
    // The primary package wins if it is a material package. Otherwise the first material package
    // in the content storage is taken.
    if (auto primary = Mxf::Templates::dynamicCast<MaterialPackage>(preface->primaryPackage()))
        return primary;
    auto storage = preface->contentStorage();
    if (!storage)
        return {};
    for (const auto& package : storage->packages())
        if (auto material = Mxf::Templates::dynamicCast<MaterialPackage>(package))
            return material;
    return {};
}

// The first timecode component in track order wins, and rate receives the edit rate of its track.
// When none is found rate is not touched, so a caller can preset a default.
SharedPtr<TimecodeComponent> FindTimecodeComponent(const MetadataRef& metadata, Rational& rate)
{
    auto package = FindMaterialPackage(metadata);
    if (!package)
        return {};
    for (const auto& track : package->tracks()) {
        auto sequence = track->sequence();
        if (!sequence)
            continue;
        for (const auto& component : sequence->components())
            if (auto timecode = Mxf::Templates::dynamicCast<TimecodeComponent>(component)) {
                rate = track->editRate();
                return timecode;
            }
    }
    return {};
}

// The descriptor belongs to the package, not to the track; the audio track only proves that the
// package carries sound. The result is empty if that descriptor is of another type.
SharedPtr<AES3AudioDescriptor> FindAes3Descriptor(const MetadataRef& metadata)
{
    auto package = LinkedSourcePackage(metadata);
    if (!package)
        return {};
    for (const auto& track : TimelineTracks(package))
        if (Is(DataDefinition(track), DataDefinitionULs::audio))
            return Mxf::Templates::dynamicCast<AES3AudioDescriptor>(package->descriptor());
    return {};
}

SharedPtr<CDCIEssenceDescriptor> FindCdciDescriptor(const MetadataRef& metadata)
{
    auto preface = findPreface(metadata);
    auto storage = preface ? preface->contentStorage() : SharedPtr<ContentStorage>();
    if (!storage)
        return {};
    // The first source package decides: if its descriptor is not a CDCI one the result is empty,
    // and later packages are not tried.
    for (const auto& package : storage->packages())
        if (auto source = Mxf::Templates::dynamicCast<SourcePackage>(package))
            return Mxf::Templates::dynamicCast<CDCIEssenceDescriptor>(source->descriptor());
    return {};
}

// Accepts the standard labels only, so a track labelled with kAltPicture or kAltSound is not found
// here.
TrackRef FindEssenceTrack(const PackageRef& package)
{
    for (const auto& track : TimelineTracks(package)) {
        auto definition = DataDefinition(track);
        if (Is(definition, DataDefinitionULs::picture) || Is(definition, DataDefinitionULs::audio))
            return track;
    }
    return {};
}

TrackRef FindFirstTrack(const PackageRef& package, int kind)
{
    for (const auto& track : TimelineTracks(package))
        if (PictureOfKind(track, kind))
            return track;
    return {};
}

TrackRef FindFirstSoundTrack(const PackageRef& package, int kind)
{
    for (const auto& track : TimelineTracks(package))
        if (SoundOfKind(track, kind))
            return track;
    return {};
}

TrackRef FindNthSoundTrack(const PackageRef& package, int n, int kind)
{
    switch (kind) {
    case 0: {
        int seen = 0;
        // n counts from zero. The kind test comes first, so tracks that fail it do not advance
        // seen: with tracks picture, sound, sound and n = 1, seen is 0 at the first sound track
        // and 1 at the second, which is returned.
        for (const auto& track : TimelineTracks(package))
            if (SoundOfKind(track, 0) && seen++ == n)
                return track;
        return {};
    }
    case 2: return n == 0 ? FindFirstSoundTrack(package, 2) : TrackRef();
    case 3: return FindFirstSoundTrack(package, 3);
    default: return {};
    }
}

bool HasSoundTrack(const PackageRef& package, int kind) { return bool(FindFirstSoundTrack(package, kind)); }

bool HasPictureTrack(const PackageRef& package, int kind) { return bool(FindFirstTrack(package, kind)); }

} // namespace P2In
