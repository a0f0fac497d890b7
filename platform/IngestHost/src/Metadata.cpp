#include "Metadata.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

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
    const size_t cut =
        (dot == zereviz::UTF16String::npos || (slash != zereviz::UTF16String::npos && dot < slash)) ? path.size() : dot;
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
// beginLimit it reads only to finish a marker or a packet already begun, and
// never more than kMaxPacket of a packet; it keeps only what may still be part
// of the packet. Reads go straight onto the window's end, into memory that is
// neither cleared nor searched twice.
bool FindPacket(std::ifstream& in, uint64_t from, uint64_t beginLimit, Kvx::BinaryData& outPacket, bool& outWritable)
{
    in.clear();
    in.seekg(std::streamoff(from));
    if (!in)
        return false;
    constexpr size_t kChunk = size_t(1) << 20;
    constexpr size_t kBeginLength = sizeof kBegin - 1;
    constexpr size_t kEndLength = sizeof kEnd - 1;
    std::unique_ptr<char[]> window;
    size_t capacity = 0;
    size_t length = 0;
    uint64_t windowAt = from; // the file offset of window[0]
    size_t searchFrom = 0;    // where the end marker's search resumes
    bool inside = false;
    const auto reserve = [&](size_t need) {
        if (need <= capacity)
            return;
        const size_t grown = std::max(need, capacity * 2);
        std::unique_ptr<char[]> bigger(new char[grown]);
        if (length > 0)
            std::memcpy(bigger.get(), window.get(), length);
        window = std::move(bigger);
        capacity = grown;
    };
    for (;;) {
        size_t want = kChunk;
        if (!inside) {
            // A marker that begins just before the limit ends past it.
            const uint64_t stop = beginLimit + kBeginLength - 1;
            const uint64_t at = windowAt + length;
            if (at >= stop)
                return false;
            want = size_t(std::min<uint64_t>(want, stop - at));
        }
        reserve(length + want);
        in.read(window.get() + length, std::streamsize(want));
        const size_t got = size_t(in.gcount());
        if (got == 0)
            return false;
        length += got;
        if (!inside) {
            const char* data = window.get();
            const void* b = ::memmem(data, length, kBegin, kBeginLength);
            if (!b) {
                // Keep a tail that may hold the start of the marker.
                const size_t keep = std::min(length, kBeginLength - 1);
                std::memmove(window.get(), data + length - keep, keep);
                windowAt += length - keep;
                length = keep;
                continue;
            }
            const size_t offset = size_t(static_cast<const char*>(b) - data);
            if (windowAt + offset >= beginLimit)
                return false;
            std::memmove(window.get(), data + offset, length - offset);
            windowAt += offset;
            length -= offset;
            inside = true;
            searchFrom = kBeginLength;
        }
        const std::string_view text(window.get(), length);
        const size_t e = text.find(std::string_view(kEnd, kEndLength), searchFrom);
        if (e == std::string_view::npos) {
            searchFrom = length >= kEndLength ? length - kEndLength + 1 : 0;
        } else {
            const size_t close = text.find("?>", e);
            if (close != std::string_view::npos) {
                const std::string_view endTag = text.substr(e, close + 2 - e);
                outWritable =
                    endTag.find("'w'") != std::string_view::npos || endTag.find("\"w\"") != std::string_view::npos;
                outPacket.Assign(window.get(), close + 2);
                return true;
            }
            searchFrom = e;
        }
        if (length > kMaxPacket)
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
