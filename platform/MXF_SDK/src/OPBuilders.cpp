/*
 * Builds the metadata sets of an MXF OP-Atom file: a material package with a timecode track, plus
 * one essence source described by a file package. The constructor creates the preface and content
 * storage, createMaterialPackage() hangs a package on them, and addEssenceSource() on that package
 * leads back into addEssence(). Sets refer to one another by instance UID, so a set has to exist
 * before a reference to it can be written. Durations start at 0 and are filled in by update(),
 * which works on the sets remembered in mTimecodeSets and in the essence's durationSets.
 */
#include "MXF_SDK/OPBuilders.h"

#include "MXF_SDK/Catalogue.h"
#include "MXF_SDK/Exceptions.h"

namespace MXF::SDK::OPBuilders {

using Exceptions::BaseException;
using Metadata::InterchangeObject;
using Metadata::PartitionDictionary;
using Metadata::PartitionMetadata;
using Metadata::Structural::DataDefinitionULs;
using Types::Rational;
using Types::UniversalLabel;

namespace {
const std::string kUID = "InterchangeObject.InstanceUID";

Types::UMID32 newUMID() { return Types::Factories::UID::generateBasicUMID(13, 16, 2, 1, 0); }

// Reads the whole reference list, adds the child at the end and writes the list back, since
// writeUUIDs() takes a full list. References therefore stand in the order of the calls.
void appendRef(InterchangeObject& set, const std::string& name, const SharedPtr<InterchangeObject>& child)
{
    auto refs = set.readUUIDs(name);
    refs.push_back(child->instanceUID());
    set.writeUUIDs(name, refs);
}

// A sequence of one component, both with the data definition.
SharedPtr<InterchangeObject> makeSequence(PartitionMetadata& m, const UniversalLabel& definition,
                                          const SharedPtr<InterchangeObject>& component)
{
    // Both durations are placeholders of 0. Callers keep the sequence and its component so that
    // update() can write one and the same value to the two of them.
    auto sequence = m.create("Sequence");
    sequence->writeLabel("StructuralComponent.DataDefinition", definition);
    sequence->writeUInt("StructuralComponent.Duration", 0, 8);
    sequence->writeUUIDs("Sequence.StructuralComponents", {component->instanceUID()});
    component->writeLabel("StructuralComponent.DataDefinition", definition);
    component->writeUInt("StructuralComponent.Duration", 0, 8);
    return sequence;
}

// The origin is fixed at 0, so an offset into the source has to be given in a clip's StartPosition
// instead.
SharedPtr<InterchangeObject> makeTrack(PartitionMetadata& m, uint32_t id, uint32_t number, const Rational& rate,
                                       const SharedPtr<InterchangeObject>& sequence)
{
    auto track = m.create("TimelineTrack");
    track->writeUInt("GenericTrack.TrackID", id, 4);
    track->writeUInt("GenericTrack.TrackNumber", number, 4);
    track->writeRational("TimelineTrack.EditRate", rate);
    track->writeUInt("TimelineTrack.Origin", 0, 8);
    track->writeUUID("GenericTrack.Sequence", sequence->instanceUID());
    return track;
}
} // namespace

// A null name or version string becomes an empty text, while a null or empty dictionary throws
// before any set is made. The date is kept in mDate because packages created later are stamped
// with it too.
OPAtomBuilder::OPAtomBuilder(const SharedPtr<MetaMetadata::Dictionary>& dictionary, const char16_t* companyName,
                             const char16_t* productName, const char16_t* versionString, const Types::UUID& productUID,
                             const Types::ProductVersion& productVersion, const Types::TimeStamp& date)
    : mDate(date)
{
    if (!dictionary || dictionary->empty())
        throw BaseException("an OP-Atom builder needs a loaded dictionary");
    mMetadata = SharedPtr<PartitionMetadata>(
        new PartitionMetadata(SharedPtr<PartitionDictionary>(new PartitionDictionary(dictionary))));
    PartitionMetadata& m = *mMetadata;
    mPreface = m.create("Preface");
    auto identification = m.create("Identification");
    mContentStorage = m.create("ContentStorage");

    identification->writeUUID("Identification.ThisGenerationUID", Types::UUID::random());
    identification->writeText("Identification.CompanyName", companyName ? companyName : u"");
    identification->writeText("Identification.ProductName", productName ? productName : u"");
    identification->writeProductVersion("Identification.ProductVersion", productVersion);
    identification->writeText("Identification.VersionString", versionString ? versionString : u"");
    identification->writeUUID("Identification.ProductUID", productUID);
    identification->writeTimeStamp("Identification.ModificationDate", date);
    identification->writeProductVersion("Identification.ToolkitVersion",
                                        Types::ProductVersion(1, 0, 0, 0, Types::kReleased));
    identification->writeText("Identification.Platform", u"MXF_SDK");

    mPreface->writeTimeStamp("Preface.LastModifiedDate", date);
    mPreface->writeUInt("Preface.Version", 0x0103, 2);
    mPreface->writeUInt("Preface.ObjectModelVersion", 1, 4);
    mPreface->writeUUIDs("Preface.Identifications", {identification->instanceUID()});
    mPreface->writeUUID("Preface.ContentStorage", mContentStorage->instanceUID());
    // This is a copy, so changing byte 13 leaves the catalogue's constant as it is.
    Catalogue::Bytes16 op = Catalogue::kOPAtom;
    op[13] = 0x02;
    mPreface->writeLabel("Preface.OperationalPattern", UniversalLabel(op.data()));
    // These lists begin empty. addEssence() later replaces the essence container labels, and
    // appendRef() extends the two lists of the content storage.
    mPreface->writeLabels("Preface.EssenceContainers", {});
    mPreface->writeLabels("Preface.DMSchemes", {});
    mContentStorage->writeUUIDs("ContentStorage.Packages", {});
    mContentStorage->writeUUIDs("ContentStorage.EssenceContainerData", {});
}

// Creates the package with its timecode track as track 1. The package rate, the primary package
// reference and the timecode sets are held once per builder, so they describe the package created
// last.
SharedPtr<MaterialPackageBuilder> OPAtomBuilder::createMaterialPackage(const Utils::TimeCode& start,
                                                                       const Rational& packageRate)
{
    PartitionMetadata& m = *mMetadata;
    mPackageRate = packageRate.normalised();
    auto package = m.create("MaterialPackage");
    package->writeUMID("GenericPackage.PackageUID", newUMID());
    package->writeTimeStamp("GenericPackage.PackageCreationDate", mDate);
    package->writeTimeStamp("GenericPackage.PackageModifiedDate", mDate);

    auto timecode = m.create("TimecodeComponent");
    timecode->writeUInt("TimecodeComponent.StartTimecode", uint64_t(start.start()), 8);
    timecode->writeUInt("TimecodeComponent.RoundedTimecodeBase", start.roundedBase(), 2);
    timecode->writeUInt("TimecodeComponent.DropFrame", start.dropFrame() ? 1 : 0, 1);
    auto sequence = makeSequence(m, DataDefinitionULs::timecode12M, timecode);
    auto track = makeTrack(m, 1, 0, mPackageRate, sequence);
    package->writeUUIDs("GenericPackage.Tracks", {track->instanceUID()});
    // Kept apart from the essence's durationSets because timecode is counted in the package rate,
    // and its duration may be a different number.
    mTimecodeSets = {sequence, timecode};

    appendRef(*mContentStorage, "ContentStorage.Packages", package);
    mPreface->writeUUID("Preface.PrimaryPackage", package->instanceUID());

    auto builder = SharedPtr<MaterialPackageBuilder>(new MaterialPackageBuilder);
    // The package builder keeps a pointer to this object, which must still exist when
    // addEssenceSource() is called.
    builder->mBuilder = this;
    builder->mPackage = Templates::dynamicCast<Metadata::Structural::MaterialPackage>(package);
    return builder;
}

// Position and length count edit units of the source; a negative length stands for everything the
// source delivers after the position.
void MaterialPackageBuilder::addEssenceSource(const SharedPtr<GenericContainer::EssenceSource>& source,
                                              int64_t position, int64_t length)
{
    if (!mBuilder)
        throw BaseException("a material package without its builder");
    mBuilder->addEssence(*this, source, position, length);
}

// Describes the source twice: as a track of a new file package, and as a track of the material
// package whose clip points at that file package. Both checks come before the first create(), so a
// refused call leaves the metadata unchanged.
void OPAtomBuilder::addEssence(MaterialPackageBuilder& package,
                               const SharedPtr<GenericContainer::EssenceSource>& source, int64_t position,
                               int64_t length)
{
    if (!source)
        throw BaseException("an essence source is missing");
    if (!mEssences.empty())
        throw BaseException("an OP-Atom file holds one essence source");
    PartitionMetadata& m = *mMetadata;
    // The analyzer's type picks the data definition: a DV analyzer gives picture, any other gives
    // audio.
    const bool picture = dynamic_cast<const GenericContainer::DV::DVEssenceAnalyzer*>(&source->analyzer()) != nullptr;
    const UniversalLabel& definition = picture ? DataDefinitionULs::picture : DataDefinitionULs::audio;
    const Rational rate = source->editRate();
    // Track 1 of the material package is the timecode, so essence gets 2. The file package uses
    // the same number, and the descriptor and the material clip must both name it.
    const uint32_t trackID = 2;
    Essence essence;
    essence.source = source;
    essence.position = position;
    essence.length = length;

    // The file package and its essence track.
    auto filePackage = m.create("SourcePackage");
    // Held in a variable because the material clip and the container data must repeat exactly this
    // UID to find the file package.
    Types::UMID32 fileUID = newUMID();
    filePackage->writeUMID("GenericPackage.PackageUID", fileUID);
    filePackage->writeTimeStamp("GenericPackage.PackageCreationDate", mDate);
    filePackage->writeTimeStamp("GenericPackage.PackageModifiedDate", mDate);
    auto fileClip = m.create("SourceClip");
    fileClip->writeUInt("SourceClip.StartPosition", 0, 8);
    // The file package ends the chain of sources, so its clip names no package made here and uses
    // track 0.
    fileClip->writeUMID("SourceClip.SourcePackageID", Types::UMID32());
    fileClip->writeUInt("SourceClip.SourceTrackID", 0, 4);
    auto fileSequence = makeSequence(m, definition, fileClip);
    UniversalLabel key = source->analyzer().elementKey();
    // The track number is the last four bytes of the element key, most significant first, which
    // links the track to its elements. Key bytes 18 01 01 00 (hex) give 0x18010100.
    uint32_t number = uint32_t(key[12]) << 24 | uint32_t(key[13]) << 16 | uint32_t(key[14]) << 8 | key[15];
    auto fileTrack = makeTrack(m, trackID, number, rate, fileSequence);
    filePackage->writeUUIDs("GenericPackage.Tracks", {fileTrack->instanceUID()});
    auto descriptor = source->analyzer().makeDescriptor(m);
    descriptor->writeUInt("FileDescriptor.LinkedTrackID", trackID, 4);
    filePackage->writeUUID("SourcePackage.Descriptor", descriptor->instanceUID());
    essence.descriptor = descriptor;

    // The material package's essence track, clipped from the file package.
    auto clip = m.create("SourceClip");
    // The requested position goes into this clip; the file package's own clip starts at 0.
    clip->writeUInt("SourceClip.StartPosition", uint64_t(position), 8);
    clip->writeUMID("SourceClip.SourcePackageID", fileUID);
    clip->writeUInt("SourceClip.SourceTrackID", trackID, 4);
    auto sequence = makeSequence(m, definition, clip);
    auto track = makeTrack(m, trackID, 0, rate, sequence);
    appendRef(*package.package(), "GenericPackage.Tracks", track);

    auto data = m.create("EssenceContainerData");
    data->writeUMID("EssenceContainerData.LinkedPackageUID", fileUID);
    data->writeUInt("EssenceContainerData.IndexSID", 2, 4);
    data->writeUInt("EssenceContainerData.BodySID", 1, 4);

    appendRef(*mContentStorage, "ContentStorage.Packages", filePackage);
    appendRef(*mContentStorage, "ContentStorage.EssenceContainerData", data);
    mPreface->writeLabels("Preface.EssenceContainers", {source->label()});
    // These four sets share the essence's edit rate and get the same duration on each update().
    essence.durationSets = {fileSequence, fileClip, sequence, clip};
    mEssences.push_back(essence);
    update();
}

// Recomputes the durations from what the source has delivered so far. Old values are overwritten,
// so it can be run again as reading goes on.
void OPAtomBuilder::update()
{
    for (auto& e : mEssences) {
        // Units before the position do not count. With position 10 and 50 units read, 40 are
        // available; with only 4 read the result is -6, which is raised to 0 below.
        int64_t available = e.source->editUnitsRead() - e.position;
        int64_t duration = e.length >= 0 ? std::min(e.length, available) : available;
        // Until the source ends, a requested length is taken at its word. For a length of 100 with
        // 40 units available, the duration is 100 while reading continues and 40 once the source
        // is at its end.
        if (e.length >= 0 && !e.source->atEnd())
            duration = e.length;
        if (duration < 0)
            duration = 0;
        for (auto& set : e.durationSets)
            set->writeUInt("StructuralComponent.Duration", uint64_t(duration), 8);
        e.descriptor->writeUInt("FileDescriptor.ContainerDuration", uint64_t(duration), 8);
        // The timecode track counts in the package's rate.
        Rational rate = e.source->editRate();
        int64_t tc = duration;
        // Converts to the package rate and rounds up, so a partly filled frame still counts. 96001
        // units at 48000/1 in a 25/1 package give (2400025 + 47999) / 48000 = 51. The 128-bit
        // products keep long durations from overflowing, and the tests for positive values keep
        // the divisor from being 0.
        if (rate.numerator > 0 && mPackageRate.denominator > 0 && !(rate == mPackageRate))
            tc = int64_t((__int128(duration) * rate.denominator * mPackageRate.numerator +
                          __int128(rate.numerator) * mPackageRate.denominator - 1) /
                         (__int128(rate.numerator) * mPackageRate.denominator));
        for (auto& set : mTimecodeSets)
            set->writeUInt("StructuralComponent.Duration", uint64_t(tc), 8);
    }
}

} // namespace MXF::SDK::OPBuilders
