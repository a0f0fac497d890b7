// Every label and key the kit's code uses: packs, sets, essence elements,
// essence containers, picture codings, data definitions and operational
// patterns. The dictionary's text table lists the set keys again, with the
// properties; a test keeps the two in step.
#pragma once

#include <array>
#include <cstdint>

namespace MXF::SDK::Catalogue {

using Bytes16 = std::array<uint8_t, 16>;

constexpr Bytes16 setKey(uint8_t b13, uint8_t b14)
{
    return {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01, 0x0d, 0x01, 0x01, 0x01, 0x01, b13, b14, 0x00};
}
constexpr Bytes16 packKey(uint8_t b13, uint8_t b14)
{
    return {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x05, 0x01, 0x01, 0x0d, 0x01, 0x02, 0x01, 0x01, b13, b14, 0x00};
}

// Packs. Partition packs: byte 13 the kind (2 header, 3 body, 4 footer),
// byte 14 the status (1 open incomplete, 2 closed incomplete, 3 open
// complete, 4 closed complete).
inline constexpr Bytes16 kPrimerPack = packKey(0x05, 0x01);
inline constexpr Bytes16 kRandomIndexPack = packKey(0x11, 0x01);
inline constexpr Bytes16 kIndexTableSegment = {0x06, 0x0e, 0x2b, 0x34, 0x02, 0x53, 0x01, 0x01,
                                               0x0d, 0x01, 0x02, 0x01, 0x01, 0x10, 0x01, 0x00};
inline constexpr Bytes16 kFill = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x02,
                                  0x03, 0x01, 0x02, 0x10, 0x01, 0x00, 0x00, 0x00};

// Structural sets (bytes 13 and 14).
inline constexpr Bytes16 kPreface = setKey(0x01, 0x2f);
inline constexpr Bytes16 kIdentification = setKey(0x01, 0x30);
inline constexpr Bytes16 kContentStorage = setKey(0x01, 0x18);
inline constexpr Bytes16 kEssenceContainerData = setKey(0x01, 0x23);
inline constexpr Bytes16 kMaterialPackage = setKey(0x01, 0x36);
inline constexpr Bytes16 kSourcePackage = setKey(0x01, 0x37);
inline constexpr Bytes16 kTimelineTrack = setKey(0x01, 0x3b);
inline constexpr Bytes16 kEventTrack = setKey(0x01, 0x39);
inline constexpr Bytes16 kStaticTrack = setKey(0x01, 0x3a);
inline constexpr Bytes16 kSequence = setKey(0x01, 0x0f);
inline constexpr Bytes16 kSourceClip = setKey(0x01, 0x11);
inline constexpr Bytes16 kTimecodeComponent = setKey(0x01, 0x14);
inline constexpr Bytes16 kDMSegment = setKey(0x01, 0x41);
inline constexpr Bytes16 kDMSourceClip = setKey(0x01, 0x45);
inline constexpr Bytes16 kFileDescriptor = setKey(0x01, 0x25);
inline constexpr Bytes16 kGenericPictureEssenceDescriptor = setKey(0x01, 0x27);
inline constexpr Bytes16 kCDCIEssenceDescriptor = setKey(0x01, 0x28);
inline constexpr Bytes16 kRGBAEssenceDescriptor = setKey(0x01, 0x29);
inline constexpr Bytes16 kGenericSoundEssenceDescriptor = setKey(0x01, 0x42);
inline constexpr Bytes16 kGenericDataEssenceDescriptor = setKey(0x01, 0x43);
inline constexpr Bytes16 kMultipleDescriptor = setKey(0x01, 0x44);
inline constexpr Bytes16 kNetworkLocator = setKey(0x01, 0x32);
inline constexpr Bytes16 kTextLocator = setKey(0x01, 0x33);
inline constexpr Bytes16 kMPEG2VideoDescriptor = setKey(0x01, 0x51);
inline constexpr Bytes16 kWaveAudioDescriptor = setKey(0x01, 0x48);
inline constexpr Bytes16 kAES3AudioDescriptor = setKey(0x01, 0x47);
inline constexpr Bytes16 kWaveAudioPhysicalDescriptor = setKey(0x01, 0x4c);
inline constexpr Bytes16 kUnknownChunk = setKey(0x01, 0x4f);
inline constexpr Bytes16 kTimeDateItemDescriptor = setKey(0x01, 0x4e);
inline constexpr Bytes16 kJPEG2000PictureSubDescriptor = setKey(0x01, 0x5a);
inline constexpr Bytes16 kANCPacketsDescriptor = setKey(0x01, 0x5c);
inline constexpr Bytes16 kVBIDataDescriptor = setKey(0x01, 0x5b);

// Essence elements: bytes 12 to 15 are the item type, the element count,
// the element type and the element number.
inline constexpr Bytes16 kEssenceElementPrefix = {0x06, 0x0e, 0x2b, 0x34, 0x01, 0x02, 0x01, 0x01,
                                                  0x0d, 0x01, 0x03, 0x01, 0x00, 0x00, 0x00, 0x00};
inline constexpr uint8_t kItemDV = 0x18;
inline constexpr uint8_t kItemPicture = 0x15;
inline constexpr uint8_t kItemSound = 0x16;
inline constexpr uint8_t kElementDVClip = 0x02;
inline constexpr uint8_t kElementBWFClip = 0x02;
inline constexpr uint8_t kElementAES3Clip = 0x04;

// Generic-container essence container labels: bytes 13 and 14 name the
// mapping and the kind, byte 15 the wrapping.
inline constexpr Bytes16 kContainerPrefix = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                             0x0d, 0x01, 0x03, 0x01, 0x02, 0x00, 0x00, 0x00};
inline constexpr uint8_t kMappingDV = 0x02;
inline constexpr uint8_t kMappingBWF = 0x06;
inline constexpr uint8_t kMappingAVC = 0x10;
inline constexpr uint8_t kDVIEC525 = 0x01, kDVIEC625 = 0x02, kDVIECUndefined = 0x7f;
inline constexpr uint8_t kDV25_525 = 0x40, kDV25_625 = 0x41, kDV50_525 = 0x50, kDV50_625 = 0x51;
inline constexpr uint8_t kDV100_1080_525 = 0x60, kDV100_1080_625 = 0x61, kDV100_720_525 = 0x62, kDV100_720_625 = 0x63,
                         kDVBasedUndefined = 0x3f;
inline constexpr uint8_t kBWFFrame = 0x01, kBWFClip = 0x02, kAES3Frame = 0x03, kAES3Clip = 0x04;
inline constexpr uint8_t kAVCByteStream = 0x60;
inline constexpr uint8_t kFrameWrapping = 0x01, kClipWrapping = 0x02;

// Picture essence codings of DV: bytes 13 and 14 (prefix 04.01.02.02.02).
inline constexpr Bytes16 kDVCodingPrefix = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01,
                                            0x04, 0x01, 0x02, 0x02, 0x02, 0x00, 0x00, 0x00};

// Data definitions.
inline constexpr Bytes16 dataDefinition(uint8_t b11, uint8_t b12)
{
    return {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x01, 0x01, 0x03, 0x02, b11, b12, 0x00, 0x00, 0x00};
}
inline constexpr Bytes16 kDataDefPicture = dataDefinition(0x02, 0x01);
inline constexpr Bytes16 kDataDefSound = dataDefinition(0x02, 0x02);
inline constexpr Bytes16 kDataDefData = dataDefinition(0x02, 0x03);
inline constexpr Bytes16 kDataDefDescriptiveMetadata = dataDefinition(0x01, 0x10);
inline constexpr Bytes16 kDataDefTimecode12M = dataDefinition(0x01, 0x01);
inline constexpr Bytes16 kDataDefTimecode12MActive = dataDefinition(0x01, 0x02);
inline constexpr Bytes16 kDataDefTimecode309M = dataDefinition(0x01, 0x03);

// Operational patterns: OP-Atom with byte 14 the qualifier.
inline constexpr Bytes16 kOPAtom = {0x06, 0x0e, 0x2b, 0x34, 0x04, 0x01, 0x01, 0x02,
                                    0x0d, 0x01, 0x02, 0x01, 0x10, 0x00, 0x00, 0x00};

// The basic UMID's universal label (bytes 0 to 9).
inline constexpr uint8_t kUMIDLabel[10] = {0x06, 0x0a, 0x2b, 0x34, 0x01, 0x01, 0x01, 0x05, 0x01, 0x01};

} // namespace MXF::SDK::Catalogue
