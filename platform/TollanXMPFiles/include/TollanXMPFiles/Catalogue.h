// Every constant of the file-handler stand-in in one place: file formats,
// open and close flags, packet information and the bounds it enforces.
#pragma once

#include <cstdint>

#include "TollanXMP/Catalogue.h"

typedef XMP_Uns32 XMP_FileFormat;

// ---- file formats (four characters, big-endian) -----------------------------
enum : XMP_FileFormat {
    kXMP_UnknownFile = 0x20202020UL, // "    ": find the format from the content
    kXMP_JPEGFile = 0x4A504547UL,    // "JPEG"
    kXMP_WAVFile = 0x57415620UL,     // "WAV "
    kXMP_AVIFile = 0x41564920UL,     // "AVI "
    kXMP_MP3File = 0x4D503320UL,     // "MP3 "
    kXMP_TIFFFile = 0x54494646UL,    // "TIFF": recognised, no handler
};

// ---- open flags -------------------------------------------------------------
enum : XMP_OptionBits {
    kXMPFiles_OpenForRead = 0x00000001,
    kXMPFiles_OpenForUpdate = 0x00000002,
    kXMPFiles_OpenUseSmartHandler = 0x00000020,
    // Without it a put that only a rewrite of the whole file can take is
    // refused (see the README).
    kXMPFiles_OptimizeFileLayout = 0x00000200,
};

// ---- close flags ------------------------------------------------------------
enum : XMP_OptionBits {
    kXMPFiles_NoCloseOptions = 0,
};

// ---- packet information -----------------------------------------------------
enum : XMP_Uns8 { kXMP_CharUTF8 = 0 };

struct XMP_PacketInfo {
    XMP_Int64 offset = -1; // of the packet in the file; -1 when not (yet) in it
    XMP_Int32 length = 0;  // bytes, padding included
    XMP_Int32 padSize = 0; // bytes of padding before the end instruction
    XMP_Uns8 charForm = kXMP_CharUTF8;
    XMP_Bool writeable = false;
    XMP_Bool hasWrapper = true;
};

// ---- error codes beyond the metadata core's ---------------------------------
// (kXMPErr_BadFileFormat 108 is a damaged file of a known format.)
enum : XMP_Int32 {
    kXMPErr_NoFile = 111,         // missing or unreadable
    kXMPErr_FilePermission = 112, // update asked of a file that cannot be written
    kXMPErr_WriteFailed = 113,    // writing the file failed; see the README for what it leaves
    kXMPErr_NoRoom = 114,         // the layout cannot take the packet; the file is unchanged
    kXMPErr_NotOpen = 115,        // get, put or close on an object that is not open (for it)
};

// ---- bounds -----------------------------------------------------------------
namespace TollanXMPFiles {
// A packet (all parts of a JPEG's extended form joined) above this is refused.
inline constexpr uint64_t kMaxPacketSize = uint64_t(64) << 20;
// Padding of a packet written into new space.
inline constexpr uint32_t kPacketPadding = 2048;
// Padding of an ID3v2 tag made or grown to take a packet.
inline constexpr uint32_t kID3Padding = 2048;
// An ID3v2 tag is read whole (for its unsynchronisation); a larger one is refused.
inline constexpr uint64_t kMaxID3TagSize = uint64_t(96) << 20;
// A RIFF form's size field is 32 bits.
inline constexpr uint64_t kMaxRIFFSize = 0xFFFFFFFFULL;
// JPEG segment payload: 65535 minus the two length bytes.
inline constexpr uint32_t kJPEGMaxSegmentData = 65533;
inline constexpr char kJPEGStandardSignature[] = "http://ns.adobe.com/xap/1.0/";       // then a NUL
inline constexpr char kJPEGExtendedSignature[] = "http://ns.adobe.com/xmp/extension/"; // then a NUL
inline constexpr char kID3XMPOwner[] = "XMP";                                          // PRIV owner, then a NUL
inline constexpr char kRIFFXMPChunk[] = "_PMX";
} // namespace TollanXMPFiles
