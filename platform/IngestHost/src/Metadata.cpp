#include "Metadata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "IngestHost/IngestHost.h"
#include "TollanXMPFiles/TollanXMPFiles.h"

namespace Ingest {

namespace {

constexpr size_t kMaxPacket = size_t(16) << 20;
constexpr uint64_t kScanWindow = uint64_t(4) << 20;
constexpr char kBegin[] = "<?xpacket begin=";
constexpr char kEnd[] = "<?xpacket end=";

std::string Narrow(const zereviz::UTF16String& path) { return zereviz::utility::UTF16to8(path); }

zereviz::UTF16String SidecarOf(const zereviz::UTF16String& path)
{
    const size_t slash = path.find_last_of(u"/\\");
    const size_t dot = path.find_last_of(u'.');
    const size_t cut = (dot == zereviz::UTF16String::npos || (slash != zereviz::UTF16String::npos && dot < slash))
                           ? path.size()
                           : dot;
    return path.substr(0, cut) + u".xmp";
}

bool ReadSidecar(const zereviz::UTF16String& path, Kvx::BinaryData& out)
{
    std::ifstream in(Narrow(SidecarOf(path)), std::ios::binary);
    if (!in)
        return false;
    std::string bytes;
    char buf[65536];
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        bytes.append(buf, size_t(in.gcount()));
        if (bytes.size() > kMaxPacket)
            return false;
    }
    if (bytes.empty())
        return false;
    out.Assign(bytes.data(), bytes.size());
    return true;
}

// Looks for a packet whose wrapper begins in [from, beginLimit). Past
// beginLimit it reads only to finish a packet already begun, and never more
// than kMaxPacket of it; it keeps only what may still be part of the packet.
bool FindPacket(std::ifstream& in, uint64_t from, uint64_t beginLimit, Kvx::BinaryData& outPacket, bool& outWritable)
{
    in.clear();
    in.seekg(std::streamoff(from));
    if (!in)
        return false;
    // Read straight onto the window's end; the window's memory is reused
    // from read to read. Media bytes hold the marker's first character every
    // few hundred bytes, so the marker is looked for whole (memmem).
    constexpr size_t kChunk = size_t(1) << 20;
    std::string window;
    bool inside = false;
    uint64_t pos = from;
    for (;;) {
        size_t want = kChunk;
        if (!inside) {
            if (pos >= beginLimit)
                return false;
            want = size_t(std::min<uint64_t>(want, beginLimit - pos));
        }
        const size_t had = window.size();
        window.resize(had + want);
        in.read(window.data() + had, std::streamsize(want));
        const size_t got = size_t(in.gcount());
        window.resize(had + got);
        if (got == 0)
            return false;
        pos += got;
        if (!inside) {
            const void* b = ::memmem(window.data(), window.size(), kBegin, sizeof kBegin - 1);
            if (!b) {
                // Keep a tail that may hold the start of the marker.
                if (window.size() > sizeof kBegin)
                    window.erase(0, window.size() - sizeof kBegin);
                continue;
            }
            window.erase(0, size_t(static_cast<const char*>(b) - window.data()));
            inside = true;
        }
        const size_t e = window.find(kEnd);
        if (e != std::string::npos) {
            const size_t close = window.find("?>", e);
            if (close != std::string::npos) {
                const std::string endTag = window.substr(e, close + 2 - e);
                outWritable = endTag.find("'w'") != std::string::npos || endTag.find("\"w\"") != std::string::npos;
                outPacket.Assign(window.data(), close + 2);
                return true;
            }
        }
        if (window.size() > kMaxPacket)
            return false; // an unterminated packet is no packet
    }
}

// A file whose format has a handler of the XMP toolkit: its packet as the
// toolkit reads it (a JPEG's extended part joined in), serialised as the
// engine's round trip does. Media bytes that merely look like a packet are
// never taken.
QDR::Result ReadThroughHandler(const std::string& path, Kvx::BinaryData& outPacket, bool& outFound, bool& outWritable)
{
    using Files = TXMPFiles<std::string>;
    using Meta = TXMPMeta<std::string>;
    Meta meta;
    try {
        Files files;
        if (!files.OpenFile(path.c_str(), kXMP_UnknownFile, kXMPFiles_OpenForRead))
            return QDR::kSuccess;
        const bool found = files.GetXMP(&meta);
        files.CloseFile();
        if (!found)
            return QDR::kSuccess;
    } catch (const XMP_Error& e) {
        // A damaged file (or damaged XMP in it) has no packet to give.
        return e.GetID() == kXMPErr_NoFile ? IngestHost::kResultFileOpenFailed : QDR::kSuccess;
    }
    std::string packet;
    meta.SerializeToBuffer(&packet, 0, 0, "", "", 0);
    outPacket.Assign(packet.data(), packet.size());
    outFound = true;
    try {
        Files update;
        outWritable = update.OpenFile(path.c_str(), kXMP_UnknownFile, kXMPFiles_OpenForUpdate);
    } catch (const XMP_Error&) {
        outWritable = false;
    }
    return QDR::kSuccess;
}

} // namespace

// Formats with a handler are read through the XMP toolkit. For others, until
// they get one, a packet is looked for only where files keep it: in the
// first and the last kScanWindow bytes, so the cost of a look is bounded
// whatever the size of the file. The side-car is read only when asked for,
// and then first.
QDR::Result ScanXMP(const zereviz::UTF16String& path, bool sidecarFirst, Kvx::BinaryData& outPacket, bool& outFound,
                    bool& outWritable)
{
    outFound = false;
    outWritable = false;
    if (sidecarFirst && ReadSidecar(path, outPacket)) {
        outFound = true;
        outWritable = true;
        return QDR::kSuccess;
    }
    const std::string narrow = Narrow(path);
    std::ifstream in(narrow, std::ios::binary);
    if (!in)
        return IngestHost::kResultFileOpenFailed;
    if (TollanXMPFiles::core::HasHandler(TXMPFiles<std::string>::CheckFileFormat(narrow.c_str()))) {
        in.close();
        return ReadThroughHandler(narrow, outPacket, outFound, outWritable);
    }
    in.seekg(0, std::ios::end);
    const std::streamoff end = in.tellg();
    if (end < 0)
        return IngestHost::kResultFileReadFailed;
    const uint64_t size = uint64_t(end);
    const uint64_t head = std::min(size, kScanWindow);
    if (FindPacket(in, 0, head, outPacket, outWritable) ||
        (size > head && FindPacket(in, std::max(head, size - kScanWindow), size, outPacket, outWritable)))
        outFound = true;
    return QDR::kSuccess;
}

} // namespace Ingest

namespace IngestHost {

QDR::Result ReadMetadataFromPath(const zereviz::UTF16String& path, bool inSidecarFirst, Kvx::BinaryData& outPacket,
                                 bool& outFound, bool& outWritable)
{
    return Ingest::ScanXMP(path, inSidecarFirst, outPacket, outFound, outWritable);
}

void FlushPendingMetadataWrites(std::function<void()> continuation)
{
    if (continuation)
        continuation();
}

} // namespace IngestHost
