/*
 * Lists a file's chunks by reading only their headers, in file order with each parent ahead of its
 * children. Walk supplies the file's whole range to WalkRange, which recurses into RIFF and LIST
 * bodies; Find then filters that flat list, and ReadAt reopens the file to fetch bytes at a listed
 * offset.
 */
#include "RiffWalk.h"

#include <fstream>

namespace riffwalk {
namespace {

void WalkRange(std::ifstream& in, uint64_t begin, uint64_t end, int depth, std::vector<Chunk>& out)
{
    uint64_t at = begin;
    while (at + 8 <= end) {
        uint8_t h[12] = {};
        // A 12-byte read over a final 8-byte header sets failbit, which would make the next seek
        // fail.
        in.clear();
        in.seekg(std::streamoff(at));
        in.read(reinterpret_cast<char*>(h), 12);
        if (in.gcount() < 8)
            return;
        Chunk c;
        c.id.assign(reinterpret_cast<char*>(h), 4);
        c.size = Le32(h + 4);
        c.offset = at;
        c.depth = depth;
        const uint64_t bodyEnd = at + 8 + c.size;
        if (bodyEnd > end) {
            // Here the type field carries the chunk's real id, since id holds the marker.
            out.push_back({"truncated", c.id, at, c.size, depth});
            return;
        }
        if ((c.id == "RIFF" || c.id == "LIST") && c.size >= 4) {
            c.type.assign(reinterpret_cast<char*>(h + 8), 4);
            out.push_back(c);
            WalkRange(in, at + 12, bodyEnd, depth + 1, out);
        } else {
            out.push_back(c);
        }
        // Odd bodies are followed by a pad byte outside the size: size 5 at 100 ends at 113, next
        // header at 114.
        at = bodyEnd + (c.size & 1);
    }
}

} // namespace

std::vector<Chunk> Walk(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<Chunk> out;
    if (!in)
        return out;
    in.seekg(0, std::ios::end);
    const uint64_t size = uint64_t(in.tellg());
    WalkRange(in, 0, size, 0, out);
    return out;
}

std::vector<Chunk> Find(const std::vector<Chunk>& chunks, const std::string& id, const std::string& type)
{
    std::vector<Chunk> out;
    for (const Chunk& c : chunks)
        if (c.id == id && (type.empty() || c.type == type))
            out.push_back(c);
    return out;
}

std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t count)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> out(count);
    in.seekg(std::streamoff(offset));
    in.read(reinterpret_cast<char*>(out.data()), std::streamsize(count));
    // Shrinks to what was read, so an unreadable file gives an empty vector.
    out.resize(size_t(in.gcount()));
    return out;
}

uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint64_t Le64(const uint8_t* p) { return uint64_t(Le32(p)) | uint64_t(Le32(p + 4)) << 32; }

} // namespace riffwalk
