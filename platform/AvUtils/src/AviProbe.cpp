// Recognises DV AVI files whose video is a stream of its own ("type 2"), as
// opposed to interleaved DV ("type 1", one 'iavs' stream). Only the header
// list is read, and only within the sizes the file really has; the length
// the headers give is held to the video chunks the file holds.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

#include "FileIO.h"
#include "qelcore/String.h"

using namespace avutils;

namespace {

// The largest 'hdrl' list Probe will load, 16,777,216 bytes; it bounds the allocation whatever
// size the file claims.
constexpr uint32_t kMaxHeaderList = 1u << 24;
// Caps two walks: the chunks Probe passes while looking for 'hdrl', and the RIFF chunks
// CountChunks follows.
constexpr int kMaxTopLevelChunks = 64;

// Compares exactly four bytes without a terminator, so p must have four readable bytes.
bool Is(const uint8_t* p, const char* four) { return std::memcmp(p, four, 4) == 0; }

// Case is folded first, so "DVSD" and "dvsd" both match.
bool IsDVCode(const uint8_t* p)
{
    static const char* const kCodes[] = {"dvsd", "dvhd", "dvsl", "dv25", "dv50", "dvh1", "cdvc", "dvcp", "dvpp"};
    char lower[4];
    for (int i = 0; i < 4; ++i)
        lower[i] = char(std::tolower(p[i]));
    for (const char* code : kCodes)
        if (std::memcmp(lower, code, 4) == 0)
            return true;
    return false;
}

// One entry per 'strl' list, filled from its 'strh' and 'strf' chunks; its place in the vector is
// the stream number used in 'movi' chunk IDs.
struct Stream {
    bool video = false, interleavedDV = false, dv = false;
    uint32_t rate = 0, scale = 0, length = 0;
};

// Walks the chunks of [begin, end) of the header list.
void ParseList(const uint8_t* p, size_t size, std::vector<Stream>& streams, uint32_t& totalFrames, bool inStreamList)
{
    size_t pos = 0;
    while (pos + 8 <= size) {
        const uint8_t* header = p + pos;
        const uint32_t chunkSize = GetLE32(header + 4);
        // Compared by subtraction, which the loop condition keeps from wrapping, so a huge size
        // cannot overflow a sum. A chunk that overruns its list ends the walk, and the streams
        // found so far stay.
        if (chunkSize > size - pos - 8)
            return;
        const uint8_t* data = header + 8;
        if (Is(header, "LIST") && chunkSize >= 4) {
            if (Is(data, "strl")) {
                // Added before its header is seen: a 'strl' without a usable 'strh' still takes a
                // number, or later streams would be counted under the wrong chunk ID.
                streams.emplace_back();
                ParseList(data + 4, chunkSize - 4, streams, totalFrames, true);
            }
        } else if (Is(header, "avih") && chunkSize >= 20 && !inStreamList) {
            totalFrames = GetLE32(data + 16);
        } else if (Is(header, "strh") && inStreamList && chunkSize >= 36 && !streams.empty()) {
            Stream& s = streams.back();
            s.video = Is(data, "vids");
            s.interleavedDV = Is(data, "iavs");
            // Either the handler code here or the compression code in 'strf' can mark the stream
            // as DV, so neither chunk clears what the other found.
            s.dv = s.dv || IsDVCode(data + 4);
            s.scale = GetLE32(data + 20);
            s.rate = GetLE32(data + 24);
            s.length = GetLE32(data + 32);
        } else if (Is(header, "strf") && inStreamList && chunkSize >= 20 && !streams.empty()) {
            // The bitmap header's compression code.
            streams.back().dv = streams.back().dv || IsDVCode(data + 16);
        }
        // Chunks are padded to even length: a size of 5 advances 8 + 5 + 1 = 14 bytes.
        pos += 8 + size_t(chunkSize) + (chunkSize & 1);
    }
}

// The chunks of stream `stream` ("00dc", "01wb", ...) whose data the file
// holds whole, in every 'movi' list of the file's RIFF chunks ("AVI " and
// the "AVIX" ones that follow it).
uint64_t CountChunks(AvFileHandle file, int64_t fileSize, uint32_t stream)
{
    // Chunk IDs open with the stream number as two decimal digits; stream 12 gives '1' and '2'.
    const char tens = char('0' + stream / 10 % 10), ones = char('0' + stream % 10);
    uint64_t count = 0;
    int64_t riff = 0;
    for (int n = 0; n < kMaxTopLevelChunks && riff + 12 <= fileSize; ++n) {
        uint8_t head[12];
        if (!ReadExactly(file, head, sizeof head, riff) || !Is(head, "RIFF"))
            break;
        // Clipped to the real file size, so a file cut short is still counted up to where it ends.
        const int64_t riffEnd = std::min<int64_t>(fileSize, riff + 8 + int64_t(GetLE32(head + 4)));
        int64_t pos = riff + 12;
        while (pos + 12 <= riffEnd) {
            uint8_t chunk[12];
            // A failed read ends the count with what was found so far rather than failing the
            // probe.
            if (!ReadExactly(file, chunk, sizeof chunk, pos))
                return count;
            const uint32_t size = GetLE32(chunk + 4);
            if (Is(chunk, "LIST") && Is(chunk + 8, "movi") && size >= 4) {
                const int64_t end = std::min<int64_t>(riffEnd, pos + 8 + int64_t(size));
                int64_t at = pos + 12;
                while (at + 8 <= end) {
                    uint8_t c[8];
                    if (!ReadExactly(file, c, sizeof c, at))
                        return count;
                    const uint32_t csize = GetLE32(c + 4);
                    if (Is(c, "LIST")) { // a 'rec ' list: its chunks follow its type
                        // Stepping over just the 12-byte list header lets this same loop count the
                        // chunks inside, with no recursion.
                        at += 12;
                        continue;
                    }
                    // A chunk whose data runs past the end of the list is not whole and is not
                    // counted.
                    if (at + 8 + int64_t(csize) > end)
                        break;
                    // The last two ID characters are not compared, so "00dc" and "00db" count
                    // alike; chunks without data add nothing.
                    if (c[0] == uint8_t(tens) && c[1] == uint8_t(ones) && csize > 0)
                        ++count;
                    at += 8 + int64_t(csize) + (csize & 1);
                }
            }
            pos += 8 + int64_t(size) + (size & 1);
        }
        riff = riffEnd + (riffEnd & 1);
    }
    return count;
}

// Finds the header list, parses it in memory and picks the first DV video stream. info is written
// just before success, so a failure leaves it alone.
bool Probe(AvFileHandle file, AVIType2Info& info)
{
    int64_t fileSize = 0;
    uint8_t head[12];
    if (!FileSize(file, fileSize) || fileSize < 12 || !ReadExactly(file, head, sizeof head, 0))
        return false;
    if (!Is(head, "RIFF") || !Is(head + 8, "AVI "))
        return false;
    int64_t pos = 12;
    for (int n = 0; n < kMaxTopLevelChunks && pos + 12 <= fileSize; ++n) {
        uint8_t chunk[12];
        if (!ReadExactly(file, chunk, sizeof chunk, pos))
            return false;
        const uint32_t size = GetLE32(chunk + 4);
        if (Is(chunk, "LIST") && Is(chunk + 8, "hdrl")) {
            // Checked before allocating. The 4 taken off below is the list type, already read with
            // the chunk header.
            if (size < 4 || size > kMaxHeaderList || pos + 8 + int64_t(size) > fileSize)
                return false;
            std::vector<uint8_t> list(size - 4);
            if (!ReadExactly(file, list.data(), list.size(), pos + 12))
                return false;
            std::vector<Stream> streams;
            uint32_t totalFrames = 0;
            ParseList(list.data(), list.size(), streams, totalFrames, false);
            // An interleaved stream anywhere settles the answer, so all streams are checked before
            // one is chosen.
            for (const Stream& s : streams)
                if (s.interleavedDV)
                    return false;
            for (size_t k = 0; k < streams.size(); ++k) {
                const Stream& s = streams[k];
                if (s.video && s.dv) {
                    info.rate = s.rate;
                    info.scale = s.scale;
                    // The headers' length, held to the frames the file has.
                    const uint64_t declared = s.length != 0 ? s.length : totalFrames;
                    // A declared length of 300 with 250 whole chunks gives 250. The smaller value
                    // never exceeds the 32-bit declared one, so the cast loses nothing.
                    info.frameCount = uint32_t(std::min(declared, CountChunks(file, fileSize, uint32_t(k))));
                    return true;
                }
            }
            return false;
        }
        pos += 8 + int64_t(size) + (size & 1);
    }
    return false;
}

} // namespace

// Turns the path into UTF-8, opens the file read-only and leaves the decision to Probe; a file
// that cannot be opened answers 0.
extern "C" int32_t IsAVIType2File(const AvUTF16* path, AVIType2Info* info)
{
    AVIType2Info found{};
    bool yes = false;
    if (path != nullptr) {
        try {
            const std::string utf8 = zereviz::utility::UTF16to8(path);
            const int fd = ::open(utf8.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd >= 0) {
                yes = Probe(fd, found);
                ::close(fd);
            }
        } catch (...) {
            // Exceptions from the conversion or from allocation must not cross the C interface, so
            // they become the answer 0.
            yes = false;
        }
    }
    if (!yes)
        found = AVIType2Info{};
    // info may be null when the caller wants just the yes or no.
    if (info != nullptr)
        *info = found;
    return yes ? 1 : 0;
}
