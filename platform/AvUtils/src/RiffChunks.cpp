// Top-level chunks of a RIFF file, read and changed in place through the
// caller's handle. Sizes are checked against the file before anything is
// read, and a changed chunk never overwrites the chunks after it.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "FileIO.h"

using namespace avutils;

namespace {

// The first letter lands in the lowest byte, so a little-endian write puts the letters in the file
// in reading order. The casts through uint8_t stop a negative char from spreading its sign bits
// over the others.
constexpr uint32_t FourCC(char a, char b, char c, char d)
{
    return uint32_t(uint8_t(a)) | uint32_t(uint8_t(b)) << 8 | uint32_t(uint8_t(c)) << 16 | uint32_t(uint8_t(d)) << 24;
}

constexpr uint32_t kRIFF = FourCC('R', 'I', 'F', 'F');
constexpr uint32_t kJUNK = FourCC('J', 'U', 'N', 'K');
// Where the timecode block lives.
constexpr uint32_t kTimeCodeChunk = FourCC('t', 'c', 'd', 't');
// The furthest end a RIFF can have, since its 32-bit size field leaves out the first 8 bytes.
constexpr int64_t kMaxRiffEnd = 8 + int64_t(UINT32_MAX);

struct Chunk {
    uint32_t id = 0;
    uint32_t size = 0;
    int64_t offset = 0; // of the 8-byte header
    // Chunks start on even distances from each other, so an odd size is followed by a pad byte:
    // size 5 at offset 12 ends at 12 + 8 + 5 + 1 = 26.
    int64_t End() const { return offset + 8 + size + (size & 1); }
};

struct RiffFile {
    int64_t fileSize = 0;
    int64_t riffEnd = 0; // 8 + the RIFF size, cut to the file
    std::vector<Chunk> chunks;
};

// Walks the chunk headers without reading their data. Callers treat a nonzero result as failure
// and pass it on.
int32_t ReadRiff(AvFileHandle file, RiffFile& riff)
{
    if (!IsOpen(file))
        return kAvErrBadParameter;
    int64_t fileSize = 0;
    if (!FileSize(file, fileSize))
        return kAvErrIO;
    uint8_t head[12];
    if (fileSize < 12 || !ReadExactly(file, head, sizeof head, 0) || GetLE32(head) != kRIFF)
        return kAvErrBadFile;
    riff.fileSize = fileSize;
    riff.riffEnd = std::min<int64_t>(8 + int64_t(GetLE32(head + 4)), fileSize);
    int64_t pos = 12;
    while (pos + 8 <= riff.riffEnd) {
        uint8_t header[8];
        if (!ReadExactly(file, header, sizeof header, pos))
            return kAvErrIO;
        // The check below leaves out the pad byte, so an odd-sized last chunk whose padding is
        // absent still counts. Its End() then lies one byte past the file.
        Chunk chunk{GetLE32(header), GetLE32(header + 4), pos};
        // A chunk that runs past the file ends the walk; nothing after it is trusted.
        if (pos + 8 + int64_t(chunk.size) > riff.riffEnd)
            break;
        riff.chunks.push_back(chunk);
        // End() is at least 8 bytes further on, so even a chunk of size 0 moves the walk forward.
        pos = chunk.End();
    }
    return kAvNoError;
}

// With duplicate IDs the first one in the file is returned, as a copy that doesn't depend on riff.
std::optional<Chunk> FindChunk(const RiffFile& riff, uint32_t id)
{
    for (const Chunk& c : riff.chunks)
        if (c.id == id)
            return c;
    return std::nullopt;
}

// New chunks go after every byte of the file, so nothing there (a cut-off
// chunk, trailing data) is ever overwritten.
int64_t AppendPoint(const RiffFile& riff) { return riff.fileSize + (riff.fileSize & 1); }

bool WriteChunk(AvFileHandle file, int64_t offset, uint32_t id, const void* data, uint32_t size)
{
    // Header, data and pad byte go out in a single write, and the zero fill supplies the pad. With
    // size 0 the data pointer isn't touched.
    std::vector<uint8_t> bytes(8 + size_t(size) + (size & 1), 0);
    PutLE32(bytes.data(), id);
    PutLE32(bytes.data() + 4, size);
    if (size != 0)
        std::memcpy(bytes.data() + 8, data, size);
    return WriteAt(file, bytes.data(), bytes.size(), offset);
}

bool WriteRiffSize(AvFileHandle file, int64_t end)
{
    uint8_t size[4];
    PutLE32(size, uint32_t(end - 8));
    return WriteAt(file, size, sizeof size, 4);
}

// Turns a code with its first letter in the high byte into the stored order: 0x61626364 becomes
// 0x64636261. vfwGetMetaData takes the former, while vfwSetMetaData takes the stored ID as it is.
uint32_t CodeToID(uint32_t code) { return FourCC(char(code >> 24), char(code >> 16), char(code >> 8), char(code)); }

int32_t ReadChunkData(AvFileHandle file, const Chunk& chunk, void* buffer, uint32_t* ioSize)
{
    // A null buffer asks for the size alone, so a caller can query, allocate and call again. A
    // short buffer also gets the needed size back, along with the error.
    if (buffer == nullptr) {
        *ioSize = chunk.size;
        return kAvNoError;
    }
    if (*ioSize < chunk.size) {
        *ioSize = chunk.size;
        return kAvErrBufferTooSmall;
    }
    if (!ReadExactly(file, buffer, chunk.size, chunk.offset + 8))
        return kAvErrIO;
    *ioSize = chunk.size;
    return kAvNoError;
}

} // namespace

extern "C" int32_t vfwGetMetaData(AvFileHandle file, uint32_t chunkCode, void* buffer, uint32_t* ioSize)
{
    if (ioSize == nullptr)
        return kAvErrBadParameter;
    RiffFile riff;
    if (int32_t result = ReadRiff(file, riff))
        return result;
    std::optional<Chunk> chunk = FindChunk(riff, CodeToID(chunkCode));
    if (!chunk)
        return kAvErrNotFound;
    return ReadChunkData(file, *chunk, buffer, ioSize);
}

extern "C" int32_t vfwSetMetaData(AvFileHandle file, uint32_t chunkID, const void* data, uint32_t size)
{
    // Null data with size 0 means removal. A valid pointer with size 0 instead stores an empty
    // chunk.
    const bool remove = data == nullptr && size == 0;
    if (data == nullptr && !remove)
        return kAvErrBadParameter;
    // JUNK is refused because it marks the padding that replaced chunks leave behind.
    if (chunkID == kRIFF || chunkID == kJUNK)
        return kAvErrBadParameter;
    RiffFile riff;
    if (int32_t result = ReadRiff(file, riff))
        return result;
    std::optional<Chunk> old = FindChunk(riff, chunkID);
    int64_t appendAt = AppendPoint(riff);

    // The padded lengths are compared, not the sizes: 5 and 6 bytes of data both take 14 bytes, so
    // one can replace the other without touching the RIFF size.
    if (old && !remove && old->End() - old->offset == 8 + int64_t(size) + (size & 1)) {
        // Same room: rewrite in place.
        return WriteChunk(file, old->offset, chunkID, data, size) ? kAvNoError : kAvErrIO;
    }
    bool shrinkFile = false;
    if (old) {
        // Greater is possible as well as equal, when the last chunk's pad byte isn't in the file.
        if (old->End() >= riff.fileSize) {
            // Nothing follows it: its place becomes the end of the file.
            appendAt = old->offset;
            shrinkFile = true;
        } else {
            // Elsewhere: it becomes padding, so later chunks never move.
            uint8_t junk[4];
            PutLE32(junk, kJUNK);
            if (!WriteAt(file, junk, sizeof junk, old->offset))
                return kAvErrIO;
        }
    } else if (remove) {
        return kAvErrNotFound;
    }
    // For a removal this is already the new end: the old chunk's offset if it came last, otherwise
    // the end of the file rounded up to even.
    int64_t end = appendAt;
    if (!remove) {
        end = appendAt + 8 + int64_t(size) + (size & 1);
        if (end > kMaxRiffEnd)
            return kAvErrNoRoom;
        if (!WriteChunk(file, appendAt, chunkID, data, size))
            return kAvErrIO;
    }
    // Truncation matters when the last chunk gets smaller. At offset 100, going from 50 to 10
    // bytes of data makes the end 118, and the old bytes beyond it must go.
    if (!WriteRiffSize(file, end) || (shrinkFile && !Truncate(file, end)))
        return kAvErrIO;
    return kAvNoError;
}

// Replaces an existing timecode chunk or adds one. The block must hold kAvTimeDataSize bytes, as
// no length is passed in.
extern "C" int32_t vfwAddTimeData(AvFileHandle file, const void* block)
{
    if (block == nullptr)
        return kAvErrBadParameter;
    return vfwSetMetaData(file, kTimeCodeChunk, block, kAvTimeDataSize);
}

extern "C" int32_t vfwGetTimeCode(AvFileHandle file, AvTimeCodeTexts* outTexts)
{
    if (outTexts == nullptr)
        return kAvErrBadParameter;
    // Cleared before the file is looked at, so each text is an empty string if a later step fails.
    std::memset(outTexts, 0, sizeof *outTexts);
    RiffFile riff;
    if (int32_t result = ReadRiff(file, riff))
        return result;
    std::optional<Chunk> chunk = FindChunk(riff, kTimeCodeChunk);
    if (!chunk)
        return kAvErrNotFound;
    if (chunk->size != kAvTimeDataSize)
        return kAvErrBadFile;
    uint8_t block[kAvTimeDataSize];
    if (!ReadExactly(file, block, sizeof block, chunk->offset + 8))
        return kAvErrIO;
    // Each row pairs a text's offset in the block with its destination and that destination's
    // size.
    const struct {
        size_t offset;
        char* field;
        size_t room;
    } fields[] = {
        {0, outTexts->text0, sizeof outTexts->text0},   {28, outTexts->text1, sizeof outTexts->text1},
        {56, outTexts->text2, sizeof outTexts->text2},  {96, outTexts->text3, sizeof outTexts->text3},
        {136, outTexts->text4, sizeof outTexts->text4},
    };
    for (const auto& f : fields) {
        // Each text stops at its NUL, the field's room or the block's end.
        size_t n = 0;
        // Testing n + 1 keeps a byte for the NUL, so a field of 8 takes at most 7 characters.
        while (n + 1 < f.room && f.offset + n < sizeof block && block[f.offset + n] != 0)
            ++n;
        std::memcpy(f.field, block + f.offset, n);
        f.field[n] = '\0';
    }
    return kAvNoError;
}
