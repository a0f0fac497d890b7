// JPEG: the packet is an APP1 segment with the standard signature, placed
// after the JFIF APP0 and any Exif APP1. A packet larger than one segment is
// written in the extended form: a standard part naming the extended part by
// its MD5 digest (xmpNote:HasExtendedXMP), and the extended part split over
// APP1 segments that each give the full length and their offset.
#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

#include "Handler.h"
#include "TollanXMP/XMPCore.h"

namespace TollanXMPFiles::detail {

namespace {

constexpr size_t kStdSigLen = sizeof kJPEGStandardSignature; // with its NUL
constexpr size_t kExtSigLen = sizeof kJPEGExtendedSignature; // with its NUL
constexpr size_t kExtHeadLen = kExtSigLen + 32 + 4 + 4;
constexpr size_t kMaxStandardPacket = kJPEGMaxSegmentData - kStdSigLen;
constexpr size_t kMaxExtendedChunk = kJPEGMaxSegmentData - kExtHeadLen;

// Position and size of a whole segment in the old file; a rewrite cuts out exactly these ranges.
struct Segment {
    uint64_t offset = 0; // of the marker
    uint64_t length = 0; // marker, length bytes and payload
};

// One APP1 segment of an extended packet. Just the position of its data is kept, so the data stays
// unread until JoinExtended knows which digest is wanted.
struct ExtendedChunk {
    uint32_t fullLength = 0;
    uint32_t offset = 0;
    uint64_t dataAt = 0;
    uint32_t dataLength = 0;
};

// Parse fills the members with the layout and Plan works from them alone, so one object serves one
// file and Parse comes first.
class JPEGHandler final : public Handler {
public:
    // Walks the marker segments up to the image data, noting the XMP segments and the insertion
    // point. Extended chunks are joined after the walk, since a chunk may come before the standard
    // part that names it.
    HeldXMP Parse(Source& source) override
    {
        mFileSize = source.Size();
        unsigned char soi[2];
        source.Read(0, soi, 2, "JPEG start");
        if (soi[0] != 0xFF || soi[1] != 0xD8)
            Damaged("not a JPEG file");
        uint64_t pos = 2;
        mInsertAt = 2;
        bool leading = true;
        std::multimap<std::string, ExtendedChunk> extended;
        for (;;) {
            unsigned char b = 0;
            source.Read(pos, &b, 1, "JPEG marker");
            if (b != 0xFF)
                Damaged("no JPEG marker at " + std::to_string(pos));
            // A marker may be preceded by fill bytes of FF. markerAt stays on the first one, so
            // they go with the segment when it is removed.
            uint64_t markerAt = pos;
            do {
                source.Read(++pos, &b, 1, "JPEG marker");
            } while (b == 0xFF);
            ++pos;
            if (b == 0xDA || b == 0xD9)
                break; // image data: no metadata segment follows that a reader looks for
            // Restart markers and TEM stand alone, without a length field.
            if ((b >= 0xD0 && b <= 0xD7) || b == 0x01)
                continue;
            unsigned char lenBytes[2];
            source.Read(pos, lenBytes, 2, "JPEG segment length");
            const uint32_t len = BE16(lenBytes);
            // The length counts its own two bytes, so a smaller value would make payloadLen wrap.
            if (len < 2)
                Damaged("JPEG segment length " + std::to_string(len) + " at " + std::to_string(pos));
            if (pos + len > mFileSize)
                Damaged("JPEG segment of " + std::to_string(len) + " bytes at " + std::to_string(markerAt) +
                        " passes the end of the file");
            const uint64_t payload = pos + 2;
            const uint32_t payloadLen = len - 2;
            // Example: a marker at 20 and a length of 100 give pos 22 and a segment of 102 bytes,
            // ending at 122.
            const Segment seg{markerAt, pos + len - markerAt};
            pos += len;
            bool isXMP = false, keepsLeading = false;
            if (b == 0xE0) {
                keepsLeading = true;
            } else if (b == 0xE1) {
                char sig[kExtSigLen] = {};
                const size_t n = std::min<size_t>(payloadLen, kExtSigLen);
                source.Read(payload, sig, n, "APP1 signature");
                if (n >= kStdSigLen && std::memcmp(sig, kJPEGStandardSignature, kStdSigLen) == 0) {
                    isXMP = true;
                    // The first standard packet wins. Later ones are still listed in mXMPSegments,
                    // so a rewrite drops them.
                    if (!mStandard) {
                        mStandard = seg;
                        mStandardPacketAt = payload + kStdSigLen;
                        mStandardPacket = source.ReadString(mStandardPacketAt, payloadLen - kStdSigLen, "XMP segment");
                    }
                } else if (n == kExtSigLen && std::memcmp(sig, kJPEGExtendedSignature, kExtSigLen) == 0) {
                    isXMP = true;
                    if (payloadLen < kExtHeadLen)
                        Damaged("extended XMP segment too short at " + std::to_string(markerAt));
                    unsigned char head[40];
                    source.Read(payload + kExtSigLen, head, sizeof head, "extended XMP segment");
                    ExtendedChunk c;
                    c.fullLength = BE32(head + 32);
                    c.offset = BE32(head + 36);
                    c.dataAt = payload + kExtHeadLen;
                    c.dataLength = payloadLen - uint32_t(kExtHeadLen);
                    extended.emplace(std::string(reinterpret_cast<char*>(head), 32), c);
                } else if (n >= 6 && std::memcmp(sig, "Exif\0\0", 6) == 0) {
                    keepsLeading = true;
                }
            }
            if (isXMP)
                mXMPSegments.push_back(seg);
            // The insertion point moves on only while the run of APP0, Exif and XMP segments from
            // the start is unbroken. With an APP0 ending at 20 and a quantisation table next, it
            // stays at 20 even if an XMP segment follows later.
            if (leading && (isXMP || keepsLeading))
                mInsertAt = pos;
            else
                leading = false;
        }
        HeldXMP held;
        // Extended chunks without a standard part count as no packet, yet they stay in
        // mXMPSegments and are removed by a rewrite.
        if (!mStandard)
            return held;
        held.found = true;
        held.packet = mStandardPacket;
        held.info = InfoOf(held.packet, int64_t(mStandardPacketAt));
        held.extended = JoinExtended(source, extended);
        return held;
    }

    // Chooses between three layouts: over the old packet in place, as one new standard segment, or
    // as a standard part with extended segments. The last two rewrite the file.
    WritePlan Plan(Source& source, XMPMetaRef object, HeldXMP& held) override
    {
        (void)source;
        WritePlan plan;
        held = HeldXMP();
        held.found = true;
        const std::string packet = SerializePacket(object, kPacketPadding);
        std::string segments;
        // The choice rests on the length without padding: a packet too long only through its
        // padding is trimmed, not split.
        if (MinimalLength(packet) <= kMaxStandardPacket) {
            const std::string fitted =
                packet.size() <= kMaxStandardPacket ? packet : FitPacket(packet, kMaxStandardPacket);
            // In place needs exactly one XMP segment; with more, stale ones would remain. The
            // packet is padded to the old length so that no byte after it moves: 3000 minimal
            // bytes in place of a 5000-byte packet get 2000 of padding.
            if (mStandard && mXMPSegments.size() == 1 && MinimalLength(fitted) <= mStandardPacket.size()) {
                held.packet = FitPacket(fitted, mStandardPacket.size());
                held.info = InfoOf(held.packet, int64_t(mStandardPacketAt));
                plan.kind = WritePlan::Kind::InPlace;
                plan.regions.push_back({mStandardPacketAt, held.packet});
                return plan;
            }
            held.packet = fitted;
            AppendSegment(segments, std::string(kJPEGStandardSignature, kStdSigLen) + fitted);
        } else {
            // The extended part carries the whole object; the standard part names it.
            std::string full = TollanXMP::core::SerializeToBuffer(object, 0, 0, "", "", 0);
            // The extended part is the x:xmpmeta element without packet wrapper and padding; 12 is
            // the length of the closing tag.
            const size_t open = full.find("<x:xmpmeta");
            const size_t close = full.rfind("</x:xmpmeta>");
            if (open == std::string::npos || close == std::string::npos)
                throw XMP_Error(kXMPErr_InternalFailure, "serialised packet without x:xmpmeta");
            held.extended = full.substr(open, close + 12 - open);
            CheckPacketSize(held.extended.size(), "extended packet");
            // Taken over exactly the bytes that are split below, and written both in the standard
            // part and in every chunk; JoinExtended finds the chunks by this match.
            const std::string digest = MD5Hex(held.extended);
            XMPMetaRef standard = TollanXMP::core::NewObject();
            try {
                TollanXMP::core::SetProperty(standard, kXMP_NS_XMP_Note, "xmpNote:HasExtendedXMP", digest.c_str(), 0);
                held.packet = SerializePacket(standard, kPacketPadding);
            } catch (...) {
                // The new object's reference has to be released on this path as well as on the
                // normal one.
                XMPMeta_DecrementRefCount(standard);
                throw;
            }
            XMPMeta_DecrementRefCount(standard);
            AppendSegment(segments, std::string(kJPEGStandardSignature, kStdSigLen) + held.packet);
            // The append clips the last chunk to what is left: with chunks of 100 bytes, 250 bytes
            // would give offsets 0, 100 and 200, the last holding 50.
            for (size_t off = 0; off < held.extended.size(); off += kMaxExtendedChunk) {
                std::string payload(kJPEGExtendedSignature, kExtSigLen);
                payload += digest;
                PutBE32(payload, uint32_t(held.extended.size()));
                PutBE32(payload, uint32_t(off));
                payload.append(held.extended, off, kMaxExtendedChunk);
                AppendSegment(segments, payload);
            }
        }
        // A copy of the file without the old XMP segments, the new ones at the
        // insertion point.
        plan.kind = WritePlan::Kind::Rewrite;
        // The first old byte not yet dealt with. The segments are listed in file order, so one
        // pass copies the gaps between them. Example: a leading XMP segment from 20 to 100 in a
        // 1000-byte file sets mInsertAt to 100; the pieces are 0 to 20, the new segments, then 100
        // to 1000, and newPos is 20.
        uint64_t at = 0;
        auto copyTo = [&](uint64_t end) {
            if (end > at)
                plan.pieces.push_back({true, at, end - at, {}});
            at = std::max(at, end);
        };
        bool inserted = false;
        uint64_t newPos = 0;
        for (const Segment& s : mXMPSegments) {
            if (!inserted && s.offset >= mInsertAt) {
                copyTo(mInsertAt);
                newPos = NewOffset(mInsertAt);
                plan.pieces.push_back({false, 0, 0, segments});
                inserted = true;
            }
            copyTo(s.offset);
            at = s.offset + s.length;
        }
        if (!inserted) {
            copyTo(mInsertAt);
            newPos = NewOffset(mInsertAt);
            plan.pieces.push_back({false, 0, 0, segments});
        }
        copyTo(mFileSize);
        held.info = InfoOf(held.packet, int64_t(newPos + 4 + kStdSigLen));
        return plan;
    }

private:
    // The offset in the new file of a position of the old one (at a segment
    // boundary), with the old XMP segments before it removed.
    uint64_t NewOffset(uint64_t old) const
    {
        // Segments that end at or before the position shift it; one that starts there does not.
        uint64_t out = old;
        for (const Segment& s : mXMPSegments)
            if (s.offset + s.length <= old)
                out -= s.length;
        return out;
    }

    static void AppendSegment(std::string& out, const std::string& payload)
    {
        // The length field covers itself and the payload but not the marker, matching the step
        // Parse takes.
        out.push_back(char(0xFF));
        out.push_back(char(0xE1));
        PutBE16(out, uint32_t(payload.size() + 2));
        out += payload;
    }

    // The extended part the standard packet names, joined; empty when it is
    // not named or not complete (the standard part is then all there is).
    std::string JoinExtended(Source& source, const std::multimap<std::string, ExtendedChunk>& chunks)
    {
        if (chunks.empty())
            return {};
        std::string digest;
        XMPMetaRef probe = TollanXMP::core::NewObject();
        try {
            TollanXMP::core::ParseFromBuffer(probe, mStandardPacket.data(), XMP_StringLen(mStandardPacket.size()), 0);
            TollanXMP::core::GetProperty(probe, kXMP_NS_XMP_Note, "xmpNote:HasExtendedXMP", &digest, nullptr);
        } catch (const XMP_Error&) {
            digest.clear(); // GetXMP reports the damaged packet
        }
        XMPMeta_DecrementRefCount(probe);
        auto [first, last] = chunks.equal_range(digest);
        if (digest.size() != 32 || first == last)
            return {};
        std::vector<ExtendedChunk> parts;
        uint64_t available = 0;
        for (auto it = first; it != last; ++it) {
            parts.push_back(it->second);
            available += it->second.dataLength;
        }
        const uint32_t full = parts.front().fullLength;
        CheckPacketSize(full, "extended packet");
        // Nothing is allocated for a length the segments cannot fill.
        if (full > available)
            return {};
        // Chunks may be stored in any order; the offset decides.
        std::sort(parts.begin(), parts.end(),
                  [](const ExtendedChunk& a, const ExtendedChunk& b) { return a.offset < b.offset; });
        std::string out;
        out.reserve(full);
        for (const ExtendedChunk& c : parts) {
            // Each chunk must start where the text so far ends, so a gap, an overlap or a repeated
            // chunk with data yields no extended part. The sum is made in 64 bits because two
            // 32-bit values could wrap.
            if (c.fullLength != full || c.offset != out.size() || uint64_t(c.offset) + c.dataLength > full)
                return {};
            out += source.ReadString(c.dataAt, c.dataLength, "extended XMP segment");
        }
        if (out.size() != full)
            return {};
        return out;
    }

    uint64_t mFileSize = 0;
    uint64_t mInsertAt = 2;
    std::optional<Segment> mStandard;
    uint64_t mStandardPacketAt = 0;
    std::string mStandardPacket;
    std::vector<Segment> mXMPSegments;
};

} // namespace

std::unique_ptr<Handler> MakeJPEGHandler() { return std::make_unique<JPEGHandler>(); }

} // namespace TollanXMPFiles::detail
