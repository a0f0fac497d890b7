#include "Metadata.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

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

// What identifies a file's state: another file at the path, another size or
// a write (mtime) or any change of its inode (ctime) gives another stamp.
struct Stamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const Stamp& o) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return exists == o.exists && (!exists || (device == o.device && inode == o.inode && size == o.size &&
                                                  same(modified, o.modified) && same(changed, o.changed)));
    }
};

Stamp StampOf(const std::string& path)
{
    Stamp stamp;
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

// File times are coarse (a clock tick; two seconds on FAT volumes): a file
// written within that span of the scan may be written again with the same
// times. Such a file is scanned again each time rather than kept.
constexpr time_t kSettledSeconds = 2;

bool Settled(const Stamp& stamp, const timespec& scanStart)
{
    const auto before = [&](const timespec& t) { return t.tv_sec + kSettledSeconds < scanStart.tv_sec; };
    return !stamp.exists || (before(stamp.modified) && before(stamp.changed));
}

struct Kept {
    Stamp file;
    Stamp sidecar;
    Kvx::BinaryData packet;
    bool found = false;
    bool writable = false;
};

// Bounded: a long run forgets all at once, as the failure notes do.
constexpr size_t kMaxKept = 4096;
constexpr size_t kMaxKeptBytes = size_t(32) << 20;
constexpr size_t kMaxKeptPacket = size_t(1) << 20;

std::mutex gKeptLock;
std::map<std::pair<std::string, bool>, Kept> gKept;
size_t gKeptBytes = 0;
std::atomic<uint64_t> gSourceScans{0};
std::atomic<int64_t> gClockAhead{0};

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

QDR::Result ScanSourceXMP(const zereviz::UTF16String& path, bool sidecarFirst, Kvx::BinaryData& outPacket,
                          bool& outFound, bool& outWritable)
{
    timespec start{};
    ::clock_gettime(CLOCK_REALTIME, &start);
    start.tv_sec += time_t(gClockAhead.load());
    const std::string narrow = Narrow(path);
    const std::string sidecarPath = sidecarFirst ? Narrow(SidecarOf(path)) : std::string();
    const Stamp file = StampOf(narrow);
    const Stamp sidecar = sidecarFirst ? StampOf(sidecarPath) : Stamp();
    const std::pair<std::string, bool> key(narrow, sidecarFirst);
    if (file.exists) {
        std::lock_guard<std::mutex> lock(gKeptLock);
        if (auto it = gKept.find(key); it != gKept.end()) {
            if (it->second.file == file && it->second.sidecar == sidecar) {
                outPacket = it->second.packet;
                outFound = it->second.found;
                outWritable = it->second.writable;
                return QDR::kSuccess;
            }
            gKeptBytes -= it->second.packet.size();
            gKept.erase(it);
        }
    }
    gSourceScans.fetch_add(1);
    const QDR::Result result = ScanXMP(path, sidecarFirst, outPacket, outFound, outWritable);
    // Kept only when nothing changed while it was read.
    if (result < 0 || !file.exists || !Settled(file, start) || !Settled(sidecar, start) ||
        outPacket.size() > kMaxKeptPacket || !(StampOf(narrow) == file) ||
        (sidecarFirst && !(StampOf(sidecarPath) == sidecar)))
        return result;
    std::lock_guard<std::mutex> lock(gKeptLock);
    if (gKept.size() >= kMaxKept || gKeptBytes + outPacket.size() > kMaxKeptBytes) {
        gKept.clear();
        gKeptBytes = 0;
    }
    Kept& kept = gKept[key];
    gKeptBytes = gKeptBytes - kept.packet.size() + outPacket.size();
    kept = Kept{file, sidecar, outPacket, outFound, outWritable};
    return result;
}

uint64_t SourceXMPScans() { return gSourceScans.load(); }

void SetSourceXMPClockAheadForTesting(int64_t seconds) { gClockAhead.store(seconds); }

} // namespace Ingest

namespace IngestHost {

QDR::Result ReadMetadataFromPath(const zereviz::UTF16String& path, bool inSidecarFirst, Kvx::BinaryData& outPacket,
                                 bool& outFound, bool& outWritable)
{
    return Ingest::ScanXMP(path, inSidecarFirst, outPacket, outFound, outWritable);
}

void FlushPendingMetadataWrites(const std::function<void()>& continuation)
{
    if (continuation)
        continuation();
}

} // namespace IngestHost
