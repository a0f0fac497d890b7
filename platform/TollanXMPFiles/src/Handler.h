// What every format handler offers the file object: the packet the file
// holds, and a plan for writing a new one. A plan is made whole, with every
// check, before the first byte is written.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Source.h"
#include "TollanXMP/Catalogue.h"
#include "TollanXMPFiles/Catalogue.h"

namespace TollanXMPFiles::detail {

struct HeldXMP {
    bool found = false;
    std::string packet;   // the (standard) packet as the file holds it
    std::string extended; // a JPEG's joined extended part, else empty
    XMP_PacketInfo info;
};

// Bytes at a position of the existing file.
struct Region {
    uint64_t offset = 0;
    std::string bytes;
};

// One stretch of a rewritten file: bytes copied from the old file, or new ones.
struct Piece {
    bool copy = false;
    uint64_t from = 0;
    uint64_t length = 0;
    std::string bytes;
};

struct WritePlan {
    enum class Kind { InPlace, Append, Rewrite } kind = Kind::InPlace;
    // InPlace: written in order. Append: the size patches written after the tail.
    std::vector<Region> regions;
    // Append: the bytes written after the file's old end.
    std::string tail;
    // Rewrite: the new file, in order.
    std::vector<Piece> pieces;
};

class Handler {
public:
    virtual ~Handler() = default;
    // Reads the layout and the packet; a damaged file raises kXMPErr_BadFileFormat.
    virtual HeldXMP Parse(Source& source) = 0;
    // Plans writing the object; sets held to what the file will hold.
    // Raises kXMPErr_NoRoom when the layout cannot take it.
    virtual WritePlan Plan(Source& source, XMPMetaRef object, HeldXMP& held) = 0;
};

// The format the content shows; kXMP_UnknownFile when none is recognised.
XMP_FileFormat DetectFormat(Source& source);
// A handler for the format, or null when it has none.
std::unique_ptr<Handler> MakeHandler(XMP_FileFormat format);

std::unique_ptr<Handler> MakeJPEGHandler();
std::unique_ptr<Handler> MakeRIFFHandler(XMP_FileFormat format);
std::unique_ptr<Handler> MakeMP3Handler();

// ---- packets ----------------------------------------------------------------
// The object serialised with the given padding (0: none at all).
std::string SerializePacket(XMPMetaRef object, uint32_t padding);
// The packet with its padding changed to give exactly length bytes; empty
// when it cannot be made that short.
std::string FitPacket(const std::string& packet, uint64_t length);
// The smallest length FitPacket can reach.
uint64_t MinimalLength(const std::string& packet);
// Packet information of a packet held at offset.
XMP_PacketInfo InfoOf(const std::string& packet, int64_t offset);
// Raises kXMPErr_BadFileFormat for a declared packet above the bound.
void CheckPacketSize(uint64_t length, const char* what);

std::string MD5Hex(const std::string& bytes); // 32 upper-case hex digits

} // namespace TollanXMPFiles::detail
