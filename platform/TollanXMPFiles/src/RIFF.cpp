// WAV and AVI: the packet is a top-level "_PMX" chunk of the first RIFF form.
// No chunk other than the packet's and the JUNK it takes ever moves, because
// OpenDML indexes hold absolute file positions.
#include <cstring>
#include <optional>

#include "Handler.h"
#include "TollanXMP/XMPCore.h"

namespace TollanXMPFiles::detail {

namespace {

struct Chunk {
    char id[5] = {};
    uint64_t offset = 0; // of the header
    uint32_t size = 0;   // of the data
    // Set by ReadChunk when an odd-sized chunk ends flush with its container.
    bool padMissing = false;
    // Bytes the chunk takes in the file: size 5 gives 14, or 13 when its pad byte is missing.
    uint64_t Region() const { return 8 + uint64_t(size) + ((size & 1) && !padMissing ? 1 : 0); }
    bool Is(const char* name) const { return std::memcmp(id, name, 4) == 0; }
};

// A LIST whose last child is JUNK. That room can go to the packet by shortening the list.
struct ListTail {
    Chunk list;
    Chunk junk; // the list's last child
};

// Parse records the chunks of the first form, and Plan decides from that record where the packet
// goes. Parse adds to the lists without clearing them, so it should run once, before Plan.
class RIFFHandler final : public Handler {
public:
    explicit RIFFHandler(XMP_FileFormat format) : mFormat(format) {}

    HeldXMP Parse(Source& source) override
    {
        mFileSize = source.Size();
        unsigned char head[12];
        source.Read(0, head, sizeof head, "RIFF header");
        if (std::memcmp(head, "RIFF", 4) != 0)
            Damaged("not a RIFF file");
        mFormSize = LE32(head + 4);
        // Widened before the addition, as a size near 4 GiB would wrap in 32 bits.
        mFormEnd = 8 + uint64_t(mFormSize);
        if (mFormSize < 4 || mFormEnd > mFileSize)
            Damaged("RIFF form of " + std::to_string(mFormSize) + " bytes passes the end of the file");
        uint64_t pos = 12;
        while (pos < mFormEnd) {
            const Chunk c = ReadChunk(source, pos, mFormEnd, "chunk");
            mChunks.push_back(c);
            // Room inside lists is used for AVI alone; the size check ensures there is a list type
            // to read.
            if (mFormat == kXMP_AVIFile && c.Is("LIST") && c.size >= 4)
                ReadListTail(source, c);
            pos += c.Region();
        }
        HeldXMP held;
        for (const Chunk& c : mChunks) {
            if (!c.Is(kRIFFXMPChunk))
                continue;
            // The bound is checked before the packet is read into memory. The first such chunk
            // ends the search.
            CheckPacketSize(c.size, "_PMX chunk");
            mPacketChunk = c;
            held.found = true;
            held.packet = source.ReadString(c.offset + 8, c.size, "_PMX chunk");
            held.info = InfoOf(held.packet, int64_t(c.offset + 8));
            break;
        }
        return held;
    }

    // Tries the old chunk first. After that an AVI looks for JUNK and then appends, while another
    // format is rewritten when it has an old chunk or data after the form, and otherwise appended
    // to.
    WritePlan Plan(Source& source, XMPMetaRef object, HeldXMP& held) override
    {
        (void)source;
        std::string packet = SerializePacket(object, kPacketPadding);
        // An even packet needs no pad byte, and what it leaves of an even JUNK stays even.
        if (packet.size() & 1)
            packet = FitPacket(packet, packet.size() + 1);
        CheckPacketSize(packet.size(), "packet");
        const uint64_t minimal = MinimalLength(packet);
        WritePlan plan;
        held = HeldXMP();
        held.found = true;

        // The old chunk, when the packet fits it.
        if (mPacketChunk && minimal <= mPacketChunk->size) {
            held.packet = FitPacket(packet, mPacketChunk->size);
            held.info = InfoOf(held.packet, int64_t(mPacketChunk->offset + 8));
            plan.kind = WritePlan::Kind::InPlace;
            plan.regions.push_back({mPacketChunk->offset + 8, held.packet});
            return plan;
        }
        if (mFormat == kXMP_AVIFile) {
            if (PlanIntoJunk(packet, minimal, plan, held))
                return plan;
        } else if (mPacketChunk) {
            return PlanRewrite(packet, plan, held);
        }
        // Bytes follow the first form, such as the further RIFF forms of OpenDML. A chunk put
        // before them would shift them, which a rewrite does for other formats but is refused for
        // AVI.
        if (mFormEnd < mFileSize) {
            if (mFormat == kXMP_AVIFile)
                throw XMP_Error(kXMPErr_NoRoom,
                                "no room for the packet in the first RIFF form and it does not end the file");
            return PlanRewrite(packet, plan, held);
        }
        // Appended after the last chunk, then the form's size patched.
        std::string tail;
        // The missing pad byte is supplied first, so the new chunk starts on an even position.
        // Example: form size 1001 and file size 1009 with a 500-byte packet give a tail of 509,
        // the packet's data at 1018 and a new form size of 1510.
        if (LastPadMissing())
            tail.push_back('\0');
        const uint64_t at = mFileSize + tail.size();
        AppendChunk(tail, packet);
        // Checked in 64 bits before the value is narrowed for the size field.
        CheckFormSize(uint64_t(mFormSize) + tail.size());
        plan.kind = WritePlan::Kind::Append;
        plan.tail = tail;
        // The old chunk is renamed, not removed, so nothing after it moves.
        if (mPacketChunk)
            plan.regions.push_back({mPacketChunk->offset, "JUNK"});
        plan.regions.push_back({4, LE(uint32_t(mFormSize + tail.size()))});
        held.packet = packet;
        held.info = InfoOf(packet, int64_t(at + 8));
        return plan;
    }

private:
    static std::string LE(uint32_t v)
    {
        std::string s;
        PutLE32(s, v);
        return s;
    }
    static void AppendChunk(std::string& out, const std::string& packet)
    {
        out += kRIFFXMPChunk;
        PutLE32(out, uint32_t(packet.size()));
        out += packet;
    }
    void CheckFormSize(uint64_t size) const
    {
        if (size > kMaxRIFFSize)
            throw XMP_Error(kXMPErr_NoRoom, "the RIFF form would pass 4 GiB (" + std::to_string(size) + " bytes)");
    }
    bool LastPadMissing() const { return !mChunks.empty() && mChunks.back().padMissing; }

    static Chunk ReadChunk(Source& source, uint64_t pos, uint64_t end, const char* what)
    {
        // Both callers loop while pos is below end, so the subtraction cannot wrap.
        if (end - pos < 8)
            Damaged(std::string(what) + " header at " + std::to_string(pos) + " passes its container");
        unsigned char h[8];
        source.Read(pos, h, 8, what);
        Chunk c;
        std::memcpy(c.id, h, 4);
        c.offset = pos;
        c.size = LE32(h + 4);
        const uint64_t dataEnd = pos + 8 + uint64_t(c.size);
        if (dataEnd > end)
            Damaged(std::string(what) + " '" + c.id + "' of " + std::to_string(c.size) + " bytes at " +
                    std::to_string(pos) + " passes its container");
        // Writers that end with an odd-sized chunk may leave out its pad byte.
        if ((c.size & 1) && dataEnd == end)
            c.padMissing = true;
        return c;
    }

    void ReadListTail(Source& source, const Chunk& list)
    {
        char type[4];
        source.Read(list.offset + 8, type, 4, "list type");
        if (std::memcmp(type, "movi", 4) == 0 || (list.size & 1))
            return; // media data is never walked, and an odd list cannot shrink evenly
        const uint64_t end = list.offset + 8 + list.size;
        uint64_t pos = list.offset + 12;
        std::optional<Chunk> last;
        while (pos < end) {
            const Chunk c = ReadChunk(source, pos, end, "list child");
            last = c;
            pos += c.Region();
        }
        // The JUNK has to be the last child, because the list is shortened from its end.
        if (last && last->Is("JUNK") && !last->padMissing)
            mListTails.push_back({list, *last});
    }

    // The packet as a chunk in region bytes: its length, and what is left for a JUNK.
    static std::optional<uint64_t> LengthFor(uint64_t region, uint64_t preferred, uint64_t minimal)
    {
        // The packet keeps its preferred length only if at least a chunk header is left over for a
        // JUNK; otherwise it is padded to fill the region. With a preferred 500, a region of 1000
        // gives 500, while 512 leaves too little and gives 504.
        if (region >= 8 + preferred + 8)
            return preferred;
        if (region >= 8 + minimal && region >= 8)
            return region - 8;
        return std::nullopt;
    }

    bool PlanIntoJunk(const std::string& packet, uint64_t minimal, WritePlan& plan, HeldXMP& held)
    {
        plan.kind = WritePlan::Kind::InPlace;
        if (mPacketChunk)
            plan.regions.push_back({mPacketChunk->offset, "JUNK"});
        for (const Chunk& c : mChunks) {
            if (!c.Is("JUNK") || c.padMissing)
                continue;
            const uint64_t region = c.Region();
            const auto length = LengthFor(region, packet.size(), minimal);
            if (!length)
                continue;
            std::string bytes;
            held.packet = FitPacket(packet, *length);
            AppendChunk(bytes, held.packet);
            // LengthFor leaves either nothing or at least eight bytes, so a JUNK header fits here.
            const uint64_t left = region - bytes.size();
            if (left) {
                bytes += "JUNK";
                PutLE32(bytes, uint32_t(left - 8));
            }
            held.info = InfoOf(held.packet, int64_t(c.offset + 8));
            plan.regions.push_back({c.offset, bytes});
            return true;
        }
        // The list gives up its last bytes and the packet becomes the top-level chunk right after
        // it. Example: a list at 1000 of size 2000 ends at 3008, with its JUNK at 2008 taking 1000
        // bytes. A 500-byte packet frees 508: the list size becomes 1492, a JUNK of 492 bytes
        // stays, and the new chunk starts at 2500, where the list now ends.
        for (const ListTail& t : mListTails) {
            const uint64_t region = t.junk.Region();
            const auto length = LengthFor(region, packet.size(), minimal);
            if (!length)
                continue;
            const uint64_t freed = 8 + *length;
            const uint64_t left = region - freed;
            plan.regions.push_back({t.list.offset + 4, LE(uint32_t(t.list.size - freed))});
            if (left) {
                std::string junk = "JUNK";
                PutLE32(junk, uint32_t(left - 8));
                plan.regions.push_back({t.junk.offset, junk});
            }
            std::string bytes;
            held.packet = FitPacket(packet, *length);
            AppendChunk(bytes, held.packet);
            held.info = InfoOf(held.packet, int64_t(t.junk.offset + left + 8));
            plan.regions.push_back({t.junk.offset + left, bytes});
            return true;
        }
        // Takes back the renaming of the old chunk, as no JUNK had room; Plan goes on to append or
        // refuse.
        plan.regions.clear();
        return false;
    }

    // A copy of the file without the old chunk and with the new one at the
    // form's end.
    WritePlan PlanRewrite(const std::string& packet, WritePlan& plan, HeldXMP& held)
    {
        const uint64_t removed = mPacketChunk ? mPacketChunk->Region() : 0;
        std::string chunk;
        // A missing pad byte is supplied only if the last chunk stays in the file.
        if (LastPadMissing() && !(mPacketChunk && mChunks.back().offset == mPacketChunk->offset))
            chunk.push_back('\0');
        const uint64_t padBytes = chunk.size();
        AppendChunk(chunk, packet);
        const uint64_t newSize = uint64_t(mFormSize) - removed + chunk.size();
        CheckFormSize(newSize);
        plan.kind = WritePlan::Kind::Rewrite;
        plan.pieces.push_back({true, 0, 4, {}});
        plan.pieces.push_back({false, 0, 0, LE(uint32_t(newSize))});
        uint64_t at = 8;
        if (mPacketChunk) {
            plan.pieces.push_back({true, 8, mPacketChunk->offset - 8, {}});
            at = mPacketChunk->offset + removed;
        }
        // The rest of the form after the old chunk, or from offset 8 when there was none; the
        // length is 0 when the old chunk was the last.
        plan.pieces.push_back({true, at, mFormEnd - at, {}});
        const uint64_t chunkAt = mFormEnd - removed + padBytes;
        plan.pieces.push_back({false, 0, 0, chunk});
        if (mFileSize > mFormEnd)
            plan.pieces.push_back({true, mFormEnd, mFileSize - mFormEnd, {}});
        held.packet = packet;
        held.info = InfoOf(packet, int64_t(chunkAt + 8));
        return plan;
    }

    XMP_FileFormat mFormat;
    uint64_t mFileSize = 0;
    uint32_t mFormSize = 0;
    uint64_t mFormEnd = 0;
    std::vector<Chunk> mChunks;
    std::vector<ListTail> mListTails;
    // Empty when the file held no packet; otherwise Plan reuses it, renames it to JUNK or leaves
    // it out of the copy.
    std::optional<Chunk> mPacketChunk;
};

} // namespace

std::unique_ptr<Handler> MakeRIFFHandler(XMP_FileFormat format) { return std::make_unique<RIFFHandler>(format); }

} // namespace TollanXMPFiles::detail
