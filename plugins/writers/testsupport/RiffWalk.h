// A test-side RIFF reader: lists every chunk of a file (lists and RIFFs
// with their form type, nested chunks with their depth) from the headers
// alone, so files of gigabytes are walked without reading their data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace riffwalk {

struct Chunk {
    std::string id;      // "RIFF", "LIST", "00db", ...
    std::string type;    // form or list type, empty for plain chunks
    uint64_t offset = 0; // of the chunk's header
    uint32_t size = 0;
    int depth = 0;
};

// Empty when the file cannot be read; a chunk running past the end of its
// parent ends the walk of that parent (a "truncated" entry is added).
std::vector<Chunk> Walk(const std::string& path);
// The chunks with this id (and, when given, list type), in file order.
std::vector<Chunk> Find(const std::vector<Chunk>& chunks, const std::string& id, const std::string& type = {});
// Bytes of a file region.
std::vector<uint8_t> ReadAt(const std::string& path, uint64_t offset, size_t count);
uint32_t Le32(const uint8_t* p);
uint16_t Le16(const uint8_t* p);
uint64_t Le64(const uint8_t* p);

} // namespace riffwalk
