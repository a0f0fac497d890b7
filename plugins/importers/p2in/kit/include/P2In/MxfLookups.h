// Lookups in a file's header metadata, in the order the importer searches.
#pragma once

#include "MXF_SDK/MXF_SDK.h"

namespace P2In {

namespace Mxf = MXF::SDK;
using Mxf::Templates::SharedPtr;
using MetadataRef = SharedPtr<Mxf::Metadata::PartitionMetadata>;
using PackageRef = SharedPtr<Mxf::Metadata::Structural::GenericPackage>;
using TrackRef = SharedPtr<Mxf::Metadata::Structural::GenericTrack>;

// The alternative data definitions, built once at load.
const Mxf::Types::UniversalLabel& AlternativePictureDefinition();
const Mxf::Types::UniversalLabel& AlternativeSoundDefinition();

// The metadata walk over the reader's first partition with final metadata:
// the primer makes the partition metadata, the listed sets are loaded, a
// packet cut short is passed over. Empty without a reader, such a
// partition or a primer.
MetadataRef BuildPartitionMetadata(const SharedPtr<Mxf::MXFIO::Reader>& reader,
                                   const SharedPtr<Mxf::DataIO::DataSource>& source);

// Loads the random index pack and the header metadata of the first
// partition with final metadata (process-wide dictionary) into `out`;
// false when there is none or the kit throws.
bool ReadHeaderMetadata(const SharedPtr<Mxf::MXFIO::Reader>& reader, MetadataRef& out);

SharedPtr<Mxf::Metadata::Structural::MaterialPackage> FindMaterialPackage(const MetadataRef& metadata);
// Writes the component's track edit rate to `rate` when found.
SharedPtr<Mxf::Metadata::Structural::TimecodeComponent> FindTimecodeComponent(const MetadataRef& metadata,
                                                                              Mxf::Types::Rational& rate);
SharedPtr<Mxf::Metadata::Structural::AES3AudioDescriptor> FindAes3Descriptor(const MetadataRef& metadata);
SharedPtr<Mxf::Metadata::Structural::CDCIEssenceDescriptor> FindCdciDescriptor(const MetadataRef& metadata);

TrackRef FindEssenceTrack(const PackageRef& package);
// Kinds: 0 picture or the alternative picture; 1 any but data, descriptive
// metadata and timecode; 3 picture.
TrackRef FindFirstTrack(const PackageRef& package, int kind);
// Kinds: 0 sound, the alternative sound or an edit rate of at least 12000/1;
// 2 as kind 1 of FindFirstTrack; 3 sound.
TrackRef FindFirstSoundTrack(const PackageRef& package, int kind);
TrackRef FindNthSoundTrack(const PackageRef& package, int n, int kind);
bool HasSoundTrack(const PackageRef& package, int kind);
bool HasPictureTrack(const PackageRef& package, int kind);

} // namespace P2In
