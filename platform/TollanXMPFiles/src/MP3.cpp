// MP3: the packet is an ID3v2 PRIV frame whose owner is "XMP" (ID3v2.3 and
// 2.4). Every other frame is kept as it is, and anything after the tag
// (the audio, an ID3v1 tag) is never touched.
#include <cstring>

#include "Handler.h"
#include "TollanXMP/XMPCore.h"

namespace TollanXMPFiles::detail {

namespace {

constexpr uint32_t kMaxSyncsafe = (1u << 28) - 1;
constexpr size_t kOwnerLen = sizeof kID3XMPOwner; // with its NUL

// Joins four seven-bit groups, high group first; a set top bit is an error. Example: 00 00 02 01
// gives 2 * 128 + 1 = 257.
uint32_t Syncsafe(const unsigned char* p, const char* what)
{
    if ((p[0] | p[1] | p[2] | p[3]) & 0x80)
        Damaged(std::string(what) + " is not a syncsafe integer");
    return uint32_t(p[0]) << 21 | uint32_t(p[1]) << 14 | uint32_t(p[2]) << 7 | p[3];
}

// The reverse of Syncsafe: 257 becomes 00 00 02 01. Bits above the 28th are lost, so v must not
// exceed kMaxSyncsafe.
void PutSyncsafe(std::string& out, uint32_t v)
{
    for (int shift = 21; shift >= 0; shift -= 7)
        out.push_back(char((v >> shift) & 0x7F));
}

// Undoes unsynchronisation: every FF 00 was an FF.
std::string Resync(const std::string& in)
{
    std::string out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        // One zero goes with each FF: FF 00 00 becomes FF 00.
        if (uint8_t(in[i]) == 0xFF && i + 1 < in.size() && in[i + 1] == 0)
            ++i;
    }
    return out;
}

// Puts a zero after each FF that is last or comes before 00 or a byte of E0 or more, so that no
// pair looks like an audio sync. FF 00 becomes FF 00 00, which Resync turns back into FF 00.
std::string Unsync(const std::string& in)
{
    std::string out;
    out.reserve(in.size() + in.size() / 64);
    for (size_t i = 0; i < in.size(); ++i) {
        out.push_back(in[i]);
        if (uint8_t(in[i]) == 0xFF && (i + 1 == in.size() || in[i + 1] == 0 || uint8_t(in[i + 1]) >= 0xE0))
            out.push_back('\0');
    }
    return out;
}

bool ValidFrameID(const char* id)
{
    for (int i = 0; i < 4; ++i)
        if (!((id[i] >= 'A' && id[i] <= 'Z') || (id[i] >= '0' && id[i] <= '9')))
            return false;
    return true;
}

// Parse keeps the frames other than the packet's in mFrames, and Plan builds the complete new tag
// from them, so Plan depends on the members Parse sets.
class MP3Handler final : public Handler {
public:
    HeldXMP Parse(Source& source) override
    {
        mFileSize = source.Size();
        HeldXMP held;
        unsigned char h[10] = {};
        // The comma makes the read happen only when the file has ten bytes to give. A file without
        // a tag is no error: the tag members keep their initial values, and Plan then puts a new
        // tag in front.
        if (mFileSize < 10 || (source.Read(0, h, 10, "ID3v2 header"), std::memcmp(h, "ID3", 3) != 0))
            return held; // no tag
        mMajor = h[3];
        if (mMajor != 3 && mMajor != 4)
            Damaged("ID3v2." + std::to_string(mMajor) + " tag: only 2.3 and 2.4 are read");
        mFlags = h[5];
        mTagSize = Syncsafe(h + 6, "ID3v2 tag size");
        mHasTag = true;
        // The ten footer bytes are not part of mTagSize: a size of 1000 with a footer ends the tag
        // at 1020.
        const bool footer = mMajor == 4 && (mFlags & 0x10);
        mTagEnd = 10 + uint64_t(mTagSize) + (footer ? 10 : 0);
        if (mTagEnd > mFileSize)
            Damaged("ID3v2 tag of " + std::to_string(mTagSize) + " bytes passes the end of the file");
        mFooter = footer;
        if (mTagSize > kMaxID3TagSize)
            Damaged("ID3v2 tag of " + std::to_string(mTagSize) + " bytes is above the bound of " +
                    std::to_string(kMaxID3TagSize));
        std::string body = source.ReadString(10, mTagSize, "ID3v2 tag");
        const bool tagUnsync = mFlags & 0x80;
        // In 2.3 the whole tag is unsynchronised, and this must be undone before any size in it is
        // read. In 2.4 the sizes count the stored bytes, so the body is left as it is.
        if (tagUnsync && mMajor == 3)
            body = Resync(body);
        size_t pos = 0;
        if (mFlags & 0x40) {
            if (body.size() < 4)
                Damaged("ID3v2 extended header passes the tag");
            const auto* p = reinterpret_cast<const unsigned char*>(body.data());
            // A 2.3 size leaves out its own four bytes, a 2.4 size includes them: 6 in the one and
            // 10 in the other both mean ten bytes.
            const uint64_t ext = mMajor == 3 ? 4 + uint64_t(BE32(p)) : Syncsafe(p, "ID3v2 extended header size");
            if (ext > body.size() || (mMajor == 4 && ext < 6))
                Damaged("ID3v2 extended header of " + std::to_string(ext) + " bytes passes the tag");
            pos = size_t(ext);
        }
        // A zero where an identifier should start means padding.
        while (pos + 10 <= body.size() && body[pos] != 0) {
            const auto* p = reinterpret_cast<const unsigned char*>(body.data() + pos);
            if (!ValidFrameID(body.data() + pos))
                Damaged("ID3v2 frame with a bad identifier at " + std::to_string(10 + pos));
            const uint32_t size = mMajor == 4 ? Syncsafe(p + 4, "ID3v2 frame size") : BE32(p + 4);
            const uint32_t frameFlags = BE16(p + 8);
            // Subtracting on the right avoids a sum that could wrap; the loop condition keeps it
            // from going below zero.
            if (size > body.size() - pos - 10)
                Damaged("ID3v2 frame of " + std::to_string(size) + " bytes passes the tag");
            const std::string raw = body.substr(pos, 10 + size_t(size));
            pos += 10 + size_t(size);
            if (std::memcmp(raw.data(), "PRIV", 4) == 0 && !held.found) {
                std::string data = raw.substr(10);
                bool readable = true;
                if (mMajor == 4) {
                    readable = !(frameFlags & 0x000C); // compressed or encrypted
                    if (frameFlags & 0x0001) {
                        if (data.size() < 4)
                            Damaged("ID3v2 frame data length passes the frame");
                        data.erase(0, 4);
                    }
                    if ((frameFlags & 0x0002) || tagUnsync)
                        data = Resync(data);
                } else {
                    readable = !(frameFlags & 0x00C0);
                }
                // The comparison includes the owner's NUL, so a longer owner that starts the same
                // is not taken. Such frames, and unreadable ones, fall through to mFrames.
                if (readable && data.size() >= kOwnerLen && std::memcmp(data.data(), kID3XMPOwner, kOwnerLen) == 0) {
                    CheckPacketSize(data.size() - kOwnerLen, "PRIV frame");
                    held.found = true;
                    held.packet = data.substr(kOwnerLen);
                    // The data may have been resynchronised, so no file offset is given.
                    held.info = InfoOf(held.packet, -1);
                    continue; // replaced on a put
                }
            }
            mFrames += raw;
        }
        return held;
    }

    WritePlan Plan(Source& source, XMPMetaRef object, HeldXMP& held) override
    {
        (void)source;
        const int major = mHasTag ? mMajor : 4;
        // The kept 2.4 frames are still in stored form and the tag's flag stays set, so the new
        // frame must be unsynchronised like them.
        const bool unsyncFrames = mHasTag && mMajor == 4 && (mFlags & 0x80);
        const std::string packet = SerializePacket(object, kPacketPadding);
        CheckPacketSize(packet.size(), "packet");
        std::string data = std::string(kID3XMPOwner, kOwnerLen) + packet;
        if (unsyncFrames)
            data = Unsync(data);
        std::string body = mFrames;
        body += "PRIV";
        if (major == 4)
            PutSyncsafe(body, uint32_t(data.size()));
        else
            PutBE32(body, uint32_t(data.size()));
        body += std::string(2, '\0');
        body += data;

        held = HeldXMP();
        held.found = true;
        held.packet = packet;
        held.info = InfoOf(packet, -1);
        WritePlan plan;
        // Unsynchronisation of a 2.3 tag is dropped (the frames were read
        // resynchronised), and so is an extended header, whose CRC would no
        // longer hold.
        const uint8_t flags = uint8_t(mFlags & ~(major == 3 ? 0xC0 : 0x40));
        // Zeros fill the tag to its old size, so the audio does not move: a 3000-byte body in a
        // 4096-byte tag gets 1096. A tag with a footer is rewritten instead, since ID3v2.4 allows
        // no padding beside a footer.
        if (mHasTag && !mFooter && body.size() <= mTagSize) {
            body.resize(mTagSize, '\0');
            plan.kind = WritePlan::Kind::InPlace;
            plan.regions.push_back({0, Header(major, flags, mTagSize) + body});
            return plan;
        }
        const uint64_t size = body.size() + kID3Padding;
        if (size > kMaxSyncsafe)
            throw XMP_Error(kXMPErr_NoRoom, "the ID3v2 tag would pass 256 MB");
        body.resize(size_t(size), '\0');
        plan.kind = WritePlan::Kind::Rewrite;
        // The footer flag is cleared because none is written.
        plan.pieces.push_back({false, 0, 0, Header(major, uint8_t(flags & ~0x10), uint32_t(size)) + body});
        // mTagEnd lies past an old footer, and is 0 without a tag, when the whole file is copied.
        if (mFileSize > mTagEnd)
            plan.pieces.push_back({true, mTagEnd, mFileSize - mTagEnd, {}});
        return plan;
    }

private:
    static std::string Header(int major, uint8_t flags, uint32_t size)
    {
        std::string h = "ID3";
        h.push_back(char(major));
        h.push_back('\0');
        h.push_back(char(flags));
        PutSyncsafe(h, size);
        return h;
    }

    uint64_t mFileSize = 0;
    bool mHasTag = false;
    bool mFooter = false;
    int mMajor = 0;
    uint8_t mFlags = 0;
    uint32_t mTagSize = 0;
    uint64_t mTagEnd = 0;
    std::string mFrames; // every frame but the XMP one, as the tag holds them
};

} // namespace

std::unique_ptr<Handler> MakeMP3Handler() { return std::make_unique<MP3Handler>(); }

} // namespace TollanXMPFiles::detail
