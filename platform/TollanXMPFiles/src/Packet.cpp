/*
 * Builds and resizes XMP packets, describes them, and computes the MD5 digest of a byte string.
 * The resizing rests on one split: the text up to the closing x:xmpmeta tag, the padding after it,
 * and the end instruction. The first and last parts are kept and new padding is made between them,
 * so a caller can ask for the shortest length first and then for an exact one. The functions share
 * no mutable state, and the digest code stands apart from the packet code.
 */
#include <cstring>

#include "Handler.h"
#include "TollanXMP/XMPCore.h"

namespace TollanXMPFiles::detail {

namespace {
constexpr char kEndPI[] = "<?xpacket end=";
constexpr char kMetaClose[] = "</x:xmpmeta>";

// Splits a packet into what comes before its padding and its end instruction.
bool SplitPadding(const std::string& packet, size_t& bodyEnd, size_t& endPI)
{
    // Both searches run from the back, so earlier text that resembles these markers does not win
    // over the closing ones.
    endPI = packet.rfind(kEndPI);
    if (endPI == std::string::npos)
        return false;
    const size_t close = packet.rfind(kMetaClose, endPI);
    if (close == std::string::npos)
        return false;
    bodyEnd = close + sizeof kMetaClose - 1;
    return true;
}

std::string Padding(uint64_t bytes)
{
    // Lines of spaces ending in a line feed, as the serialiser pads.
    std::string out;
    out.reserve(size_t(bytes));
    while (out.size() < bytes) {
        // The last line takes whatever is left; with one byte left it is just the line feed.
        const size_t line = std::min<uint64_t>(kXMP_PaddingLineLength, bytes - out.size());
        out.append(line - 1, ' ');
        out.push_back('\n');
    }
    return out;
}
} // namespace

// Serialises once and then lets FitPacket replace the padding; kXMP_DefaultPadding returns the
// serialiser's text unchanged.
std::string SerializePacket(XMPMetaRef object, uint32_t padding)
{
    const std::string full = TollanXMP::core::SerializeToBuffer(object, 0, 0, "", "", 0);
    return padding == kXMP_DefaultPadding ? full : FitPacket(full, MinimalLength(full) + padding);
}

// A packet that cannot be split has no padding to give up, so its own size is the minimum.
uint64_t MinimalLength(const std::string& packet)
{
    size_t bodyEnd = 0, endPI = 0;
    if (!SplitPadding(packet, bodyEnd, endPI))
        return packet.size();
    return bodyEnd + (packet.size() - endPI);
}

// Example: a body of 900 bytes and an end instruction of 19 give a minimum of 919; a length of
// 1000 then gets 81 bytes of padding, and 918 gives an empty string.
std::string FitPacket(const std::string& packet, uint64_t length)
{
    size_t bodyEnd = 0, endPI = 0;
    if (!SplitPadding(packet, bodyEnd, endPI))
        return length == packet.size() ? packet : std::string();
    const uint64_t minimal = bodyEnd + (packet.size() - endPI);
    if (length < minimal)
        return {};
    std::string out = packet.substr(0, bodyEnd);
    out += Padding(length - minimal);
    out.append(packet, endPI, std::string::npos);
    return out;
}

XMP_PacketInfo InfoOf(const std::string& packet, int64_t offset)
{
    XMP_PacketInfo info;
    info.offset = offset;
    info.length = XMP_Int32(packet.size());
    size_t bodyEnd = 0, endPI = 0;
    if (SplitPadding(packet, bodyEnd, endPI)) {
        info.padSize = XMP_Int32(endPI - bodyEnd);
        // The end instruction must be the very last text: bytes after it, or a mode other than w,
        // make this false.
        info.writeable = packet.compare(endPI, std::string::npos, "<?xpacket end=\"w\"?>") == 0 ||
                         packet.compare(endPI, std::string::npos, "<?xpacket end='w'?>") == 0;
    }
    info.hasWrapper = packet.find("<?xpacket begin=") != std::string::npos;
    return info;
}

void CheckPacketSize(uint64_t length, const char* what)
{
    if (length > kMaxPacketSize)
        Damaged(std::string(what) + " of " + std::to_string(length) + " bytes is above the bound of " +
                std::to_string(kMaxPacketSize));
}

// ---- MD5 (RFC 1321), for the digest that names a JPEG's extended part -------
namespace {
constexpr uint32_t kS[64] = {7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 7,  12, 17, 22, 5,  9,  14, 20, 5,  9,
                             14, 20, 5,  9,  14, 20, 5,  9,  14, 20, 4,  11, 16, 23, 4,  11, 16, 23, 4,  11, 16, 23,
                             4,  11, 16, 23, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21, 6,  10, 15, 21};
constexpr uint32_t kK[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// A shift by 32 is undefined, so c must be 1 to 31; kS holds 4 to 23.
inline uint32_t Rotl(uint32_t x, uint32_t c) { return (x << c) | (x >> (32 - c)); }
} // namespace

std::string MD5Hex(const std::string& bytes)
{
    uint32_t a0 = 0x67452301, b0 = 0xefcdab89, c0 = 0x98badcfe, d0 = 0x10325476;
    std::string msg = bytes;
    const uint64_t bits = uint64_t(bytes.size()) * 8;
    // A one bit, zeros up to 56 modulo 64, then the bit length in eight little-endian bytes fill
    // whole blocks. 3 bytes become 64; 56 bytes no longer fit one block and become 128.
    msg.push_back(char(0x80));
    while (msg.size() % 64 != 56)
        msg.push_back('\0');
    for (int i = 0; i < 8; ++i)
        msg.push_back(char((bits >> (8 * i)) & 0xFF));
    for (size_t off = 0; off < msg.size(); off += 64) {
        uint32_t m[16];
        for (int i = 0; i < 16; ++i)
            m[i] = LE32(reinterpret_cast<const unsigned char*>(msg.data() + off + 4 * i));
        uint32_t a = a0, b = b0, c = c0, d = d0;
        for (uint32_t i = 0; i < 64; ++i) {
            uint32_t f, g;
            // Each group of 16 rounds has its own mixing function and visits the 16 words in its
            // own order: round 16 takes word 1, round 17 word 6.
            if (i < 16) {
                f = (b & c) | (~b & d);
                g = i;
            } else if (i < 32) {
                f = (d & b) | (~d & c);
                g = (5 * i + 1) % 16;
            } else if (i < 48) {
                f = b ^ c ^ d;
                g = (3 * i + 5) % 16;
            } else {
                f = c ^ (b | ~d);
                g = (7 * i) % 16;
            }
            f = f + a + kK[i] + m[g];
            a = d;
            d = c;
            c = b;
            b = b + Rotl(f, kS[i]);
        }
        a0 += a;
        b0 += b;
        c0 += c;
        d0 += d;
    }
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    // Bytes go out lowest first: a word of 0x67452301 prints as 01234567.
    for (uint32_t v : {a0, b0, c0, d0})
        for (int i = 0; i < 4; ++i) {
            const unsigned byte = (v >> (8 * i)) & 0xFF;
            out.push_back(hex[byte >> 4]);
            out.push_back(hex[byte & 15]);
        }
    return out;
}

} // namespace TollanXMPFiles::detail
