// The typed faces of the structural sets. Each reads its properties by the
// dictionary names "<defining set>.<property>".
#pragma once

#include "MXF_SDK/Metadata.h"

namespace MXF::SDK::Metadata::Structural {

// Named ahead because accessors below return pointers to sets that are defined later in the
// header. The faces in this namespace add no data members: an accessor decodes the stored bytes on
// each call, so a property changed through setRaw or a typed write shows up at the next read.
class GenericPackage;
class ContentStorage;
class EssenceContainerData;
class GenericTrack;
class Sequence;
class StructuralComponent;
class GenericDescriptor;
class Identification;

class Preface : public InterchangeObject {
public:
    // Only declared here: GenericPackage is still incomplete at this point, and following a
    // reference through strong or weak casts to the target type, which needs its full definition.
    SharedPtr<GenericPackage> primaryPackage() const;
    SharedPtr<ContentStorage> contentStorage() const;
    std::vector<SharedPtr<Identification>> identifications() const;
    std::optional<UniversalLabel> operationalPattern() const { return readLabel("Preface.OperationalPattern"); }
    // Changes the property in this set only. A PartitionPack carries its own operationalPattern
    // field, so code that changes the pattern has both to keep in step.
    void operationalPattern(const UniversalLabel& label) { writeLabel("Preface.OperationalPattern", label); }
    // An empty list can mean that the property is missing, holds no labels or does not fit its
    // batch; has() tells the first case from the others.
    std::vector<UniversalLabel> essenceContainers() const { return readLabels("Preface.EssenceContainers"); }
};

class Identification : public InterchangeObject {
public:
    // A missing name and a stored empty one both read as empty text; use has() where the
    // difference matters.
    std::u16string companyName() const { return readText("Identification.CompanyName").value_or(u""); }
    std::u16string productName() const { return readText("Identification.ProductName").value_or(u""); }
    std::u16string versionString() const { return readText("Identification.VersionString").value_or(u""); }
    std::optional<UUID> productUID() const { return readUUID("Identification.ProductUID"); }
    std::optional<Types::ProductVersion> productVersion() const
    {
        return readProductVersion("Identification.ProductVersion");
    }
    std::optional<Types::TimeStamp> modificationDate() const
    {
        return readTimeStamp("Identification.ModificationDate");
    }
};

class ContentStorage : public InterchangeObject {
public:
    std::vector<SharedPtr<GenericPackage>> packages() const;
    std::vector<SharedPtr<EssenceContainerData>> essenceContainerData() const;
};

class EssenceContainerData : public InterchangeObject {
public:
    std::optional<UMID32> linkedPackageUID() const { return readUMID("EssenceContainerData.LinkedPackageUID"); }
    uint32_t indexSID() const { return uint32_t(readUInt("EssenceContainerData.IndexSID").value_or(0)); }
    // 0 stands for a missing property, and a PartitionPack's bodySID also starts at 0, so check
    // for 0 before looking up partitions with it.
    uint32_t bodySID() const { return uint32_t(readUInt("EssenceContainerData.BodySID").value_or(0)); }
    // The package whose UID is the linked package UID.
    SharedPtr<GenericPackage> linkedPackage() const;
};

class GenericPackage : public InterchangeObject {
public:
    // This is the package's identity for linkedPackageUID and sourcePackageID. It is not the
    // instanceUID, which PartitionMetadata::find uses to resolve references between sets.
    std::optional<UMID32> packageUID() const { return readUMID("GenericPackage.PackageUID"); }
    std::vector<SharedPtr<GenericTrack>> tracks() const;
};
// Adds nothing but its type, which lets setsOf and dynamicCast pick out material packages; asking
// for GenericPackage matches source packages as well.
class MaterialPackage : public GenericPackage {};
class SourcePackage : public GenericPackage {
public:
    SharedPtr<GenericDescriptor> descriptor() const;
};

class GenericTrack : public InterchangeObject {
public:
    uint32_t trackID() const { return uint32_t(readUInt("GenericTrack.TrackID").value_or(0)); }
    uint32_t trackNumber() const { return uint32_t(readUInt("GenericTrack.TrackNumber").value_or(0)); }
    SharedPtr<Sequence> sequence() const;
    // The edit rate of a timeline or event track; 0/1 for a static one.
    virtual Rational editRate() const { return Rational(0, 1); }
    // Virtual, like editRate, because timeline and event tracks store the value under different
    // property names; callers can walk tracks through the base type.
    virtual int64_t origin() const { return 0; }
};
class TimelineTrack : public GenericTrack {
public:
    // A missing rate reads as 0/1, the same as a static track, so test the numerator before
    // dividing: 50 edit units at 25/1 last 2 seconds, but at 0/1 they have no length in time.
    Rational editRate() const override { return readRational("TimelineTrack.EditRate").value_or(Rational(0, 1)); }
    int64_t origin() const override { return readInt("TimelineTrack.Origin").value_or(0); }
};
class EventTrack : public GenericTrack {
public:
    // The property names differ from the timeline track's. A misspelt name would not fail here; it
    // would quietly give the default.
    Rational editRate() const override { return readRational("EventTrack.EventEditRate").value_or(Rational(0, 1)); }
    int64_t origin() const override { return readInt("EventTrack.EventOrigin").value_or(0); }
};
class StaticTrack : public GenericTrack {};

class StructuralComponent : public InterchangeObject {
public:
    std::optional<UniversalLabel> dataDefinition() const { return readLabel("StructuralComponent.DataDefinition"); }
    // None means the property is absent, which is different from a stored 0. The value is signed,
    // so a stored -1 comes back as -1; check the sign before using it as a length.
    std::optional<int64_t> duration() const { return readInt("StructuralComponent.Duration"); }
};
// A sequence is itself a component with its own data definition and duration, so a search for
// StructuralComponent also returns sequences.
class Sequence : public StructuralComponent {
public:
    std::vector<SharedPtr<StructuralComponent>> components() const;
};
class SourceClip : public StructuralComponent {
public:
    int64_t startPosition() const { return readInt("SourceClip.StartPosition").value_or(0); }
    std::optional<UMID32> sourcePackageID() const { return readUMID("SourceClip.SourcePackageID"); }
    uint32_t sourceTrackID() const { return uint32_t(readUInt("SourceClip.SourceTrackID").value_or(0)); }
};
class TimecodeComponent : public StructuralComponent {
public:
    // A frame count, not a packed time: without drop-frame, 90000 at a base of 25 is 3600 seconds,
    // or 01:00:00:00.
    int64_t startTimecode() const { return readInt("TimecodeComponent.StartTimecode").value_or(0); }
    uint16_t roundedTimecodeBase() const
    {
        // 0 when missing, so check it before dividing a frame count by it.
        return uint16_t(readUInt("TimecodeComponent.RoundedTimecodeBase").value_or(0));
    }
    bool dropFrame() const { return readUInt("TimecodeComponent.DropFrame").value_or(0) != 0; }
};

class GenericDescriptor : public InterchangeObject {};
class FileDescriptor : public GenericDescriptor {
public:
    std::optional<Rational> sampleRate() const { return readRational("FileDescriptor.SampleRate"); }
    std::optional<int64_t> containerDuration() const { return readInt("FileDescriptor.ContainerDuration"); }
    std::optional<UniversalLabel> essenceContainer() const { return readLabel("FileDescriptor.EssenceContainer"); }
    uint32_t linkedTrackID() const { return uint32_t(readUInt("FileDescriptor.LinkedTrackID").value_or(0)); }
};
class GenericPictureEssenceDescriptor : public FileDescriptor {
public:
    std::optional<UniversalLabel> pictureEssenceCoding() const
    {
        return readLabel("GenericPictureEssenceDescriptor.PictureEssenceCoding");
    }
    std::optional<Rational> aspectRatio() const { return readRational("GenericPictureEssenceDescriptor.AspectRatio"); }
    void aspectRatio(const Rational& ratio) { writeRational("GenericPictureEssenceDescriptor.AspectRatio", ratio); }
    std::optional<uint8_t> frameLayout() const
    {
        auto v = readUInt("GenericPictureEssenceDescriptor.FrameLayout");
        // Keeps an absent layout as none while narrowing the value, since 0 is a layout in its own
        // right.
        return v ? std::optional<uint8_t>(uint8_t(*v)) : std::nullopt;
    }
    uint32_t storedWidth() const
    {
        return uint32_t(readUInt("GenericPictureEssenceDescriptor.StoredWidth").value_or(0));
    }
    uint32_t storedHeight() const
    {
        return uint32_t(readUInt("GenericPictureEssenceDescriptor.StoredHeight").value_or(0));
    }
    uint32_t displayWidth() const
    {
        // Falls back to the stored width only when the property cannot be read; a stored 0 is
        // returned as 0.
        return uint32_t(readUInt("GenericPictureEssenceDescriptor.DisplayWidth").value_or(storedWidth()));
    }
    uint32_t displayHeight() const
    {
        // Falls back separately from the width. With a stored height of 1088, a display height of
        // 1080 gives 1080, and a missing one gives 1088.
        return uint32_t(readUInt("GenericPictureEssenceDescriptor.DisplayHeight").value_or(storedHeight()));
    }
};
class CDCIEssenceDescriptor : public GenericPictureEssenceDescriptor {
public:
    uint32_t componentDepth() const { return uint32_t(readUInt("CDCIEssenceDescriptor.ComponentDepth").value_or(0)); }
    uint32_t horizontalSubsampling() const
    {
        // The ratio of luma to chroma samples along a line: 2 turns 1920 luma samples into 960
        // chroma samples. A missing value reads as 0, so check before dividing.
        return uint32_t(readUInt("CDCIEssenceDescriptor.HorizontalSubsampling").value_or(0));
    }
    uint32_t verticalSubsampling() const
    {
        return uint32_t(readUInt("CDCIEssenceDescriptor.VerticalSubsampling").value_or(0));
    }
};
class RGBAEssenceDescriptor : public GenericPictureEssenceDescriptor {};
class GenericSoundEssenceDescriptor : public FileDescriptor {
public:
    std::optional<Rational> audioSamplingRate() const
    {
        // Separate from FileDescriptor's sampleRate, which may count edit units: 48000/1 here with
        // 25/1 there makes 1920 audio samples per unit.
        return readRational("GenericSoundEssenceDescriptor.AudioSamplingRate");
    }
    std::optional<uint32_t> channelCount() const
    {
        auto v = readUInt("GenericSoundEssenceDescriptor.ChannelCount");
        return v ? std::optional<uint32_t>(uint32_t(*v)) : std::nullopt;
    }
    std::optional<uint32_t> quantizationBits() const
    {
        auto v = readUInt("GenericSoundEssenceDescriptor.QuantizationBits");
        return v ? std::optional<uint32_t>(uint32_t(*v)) : std::nullopt;
    }
};
class WaveAudioDescriptor : public GenericSoundEssenceDescriptor {
public:
    // Bytes for one sample across the channels: 2 channels of 24 bits make 6, and at 48000 Hz that
    // is 288000 bytes per second.
    uint32_t blockAlign() const { return uint32_t(readUInt("WaveAudioDescriptor.BlockAlign").value_or(0)); }
    uint32_t avgBytesPerSecond() const { return uint32_t(readUInt("WaveAudioDescriptor.AvgBps").value_or(0)); }
};
// Also matches a cast to WaveAudioDescriptor, so test for this type first where the two are
// handled differently.
class AES3AudioDescriptor : public WaveAudioDescriptor {};
class MultipleDescriptor : public FileDescriptor {
public:
    // Returned as the base type; cast each one to reach its picture or sound properties, which a
    // MultipleDescriptor does not have itself.
    std::vector<SharedPtr<GenericDescriptor>> subDescriptors() const;
};

// The first preface of the metadata; none when there is none (as with an
// empty dictionary, where no set is known).
SharedPtr<Preface> findPreface(const PartitionMetadata& metadata);
SharedPtr<Preface> findPreface(const SharedPtr<PartitionMetadata>& metadata);

// The set keys the metadata walk compares.
struct StructuralMetadataKeys {
    // Some of these, such as dmSegment, networkLocator and ancPacketsDescriptor, have no class in
    // this header, so such sets are told apart by key or kind() and not by a cast.
    static const UniversalLabel preface, identification, contentStorage, essenceContainerData, materialPackage,
        sourcePackage, timelineTrack, eventTrack, staticTrack, sequence, sourceClip, timecodeComponent, dmSegment,
        dmSourceClip, fileDescriptor, genericPictureEssenceDescriptor, cdciEssenceDescriptor, rgbaEssenceDescriptor,
        genericSoundEssenceDescriptor, genericDataEssenceDescriptor, multipleDescriptor, networkLocator, textLocator,
        mpeg2VideoDescriptor, waveAudioDescriptor, aes3AudioDescriptor, waveAudioPhysicalDescriptor, unknownChunk,
        timeDateItemDescriptor, jpeg2000PictureSubDescriptor, ancPacketsDescriptor, vbiDataDescriptor;
};

// Data definitions of tracks and components.
struct DataDefinitionULs {
    // Values to compare with StructuralComponent::dataDefinition. Timecode has three separate
    // labels, so a comparison with one does not match the other two.
    static const UniversalLabel picture, audio, data, descriptiveMetadata, timecode12M, timecode12MActive, timecode309M;
};

} // namespace MXF::SDK::Metadata::Structural
