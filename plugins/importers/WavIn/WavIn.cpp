// The RIFF WAVE importer: PCM, float and extensible files read through the
// block reader from WavIn's cached file reader, compressed formats decoded
// to 16-bit PCM through the audio compression manager, range copies, and
// the metadata and timecode selectors through the media utilities.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "AudioCompression/AudioCompression.h"
#include "AvUtils/AvUtils.h"
#include "QDR/File.h"
#include "QDR/ModuleResources.h"
#include "QDR/StringUtils.h"
#include "WavFileReader.h"
#include "importers/AudioBlockReader.h"
#include "importers/ImporterCommon.h"
#include "sdk/HostMediaSuites.h"
#include "qelcore/SafeSave.h"
#include "sdk/Importer.h"

// Turns selector calls from the host into work on one clip. Opening a file puts a WavFileReader in
// the host's slot, and the file-info call then walks the chunks and builds an AudioBlockReader
// inside a WavPrivate, which the host keeps as private data. Audio reads go to that block reader,
// which calls back into ReadFrames for uncompressed sound or FillDecoded for compressed sound.
// Closing ends the file but keeps the private data, so a later open can attach a new file to it;
// disposing frees both. Audio reads and range copies need a file-info call first, because only
// that call makes the block reader.
QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 0x45, 0x56, 0x41, 0x57);
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49);
QDR_MODULE_TEXT_RESOURCE(gExtensions, "TEXT", 10000, "wav\0\0");

namespace {

using importers::AudioBlockReader;
using importers::LE16;
using importers::LE32;
using wavin::WavFileReader;

// Chunk IDs as they read little-endian from the file.
constexpr uint32_t Id(const char (&s)[5])
{
    // Each character goes through uint8_t first, so one above 0x7F cannot sign-extend into the
    // bytes above it. "RIFF" gives 0x46464952, the same value LE32 returns for those four bytes in
    // a file.
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}
constexpr uint32_t kRIFF = Id("RIFF"), kLIST = Id("LIST"), kMovi = Id("movi"), kFmt = Id("fmt "), kData = Id("data"),
                   kKzMk = Id("KzMk"), kFact = Id("fact");
// Size of the format buffer in WavPrivate. Longer format chunks are cut to this, so a check on an
// offset in the format has to use sourceFormatSize and not the size in the chunk header.
constexpr uint32_t kFormatChunkKept = 1024;
// Entries the block table starts with and grows by when FillDecoded runs off its end.
constexpr uint32_t kBlockTableStep = 60;
// Bounds the recursion of ChunkWalk::Children, so a file of lists nested in lists cannot exhaust
// the stack. A list at this depth is recorded as a plain chunk and stepped over by its size.
constexpr int kMaxListDepth = 64;

// One chunk of the walk, in file order. The parent is an index into the same vector, -1 for a
// top-level RIFF, and stays valid when the vector grows, as a pointer would not. For lists the
// size leaves out the 4 bytes of the list type, and listType is the type of the enclosing list,
// not the chunk's own.
struct Chunk {
    int64_t offset; // of the data
    uint32_t id;
    uint32_t size;
    int32_t parent;
    uint32_t listType;
};

// Bytes one block took from the file and bytes it gave as 16-bit PCM. A compressed count of 0
// marks a block not decoded yet, which is where FillDecoded's search stops.
struct BlockEntry {
    uint32_t compressed;
    uint32_t decoded;
};

// The state of one clip, held by the host as private data from the first file-info call until
// Dispose. It owns the block reader and the codec stream. It does not own the file: that belongs
// to the host's slot, and CloseReader sets the pointer here to null when it deletes it.
struct WavPrivate {
    AudioBlockReader* reader = nullptr;
    // Where the next sequential read starts. The reset selector sets it to 0, and each sequential
    // read moves it to the block reader's lastPosition.
    int64_t nextPosition = 0;
    uint32_t compressedBlock = 0, decodedBlock = 0;
    AcmWaveFormat decodedFormat{};
    AcmStreamHandle stream = nullptr;
    bool streamOpen = false;
    // The start of the format chunk as stored in the file. It is passed to the codec as an
    // AcmWaveFormat and copied into the header of range copies, so it must stay byte for byte what
    // the file holds.
    uint8_t sourceFormat[kFormatChunkKept] = {};
    uint32_t sourceFormatSize = 0;
    // Filled in block order as decoding proceeds. The sums of the earlier entries give a block's
    // place in both the file and the decoded sound, so an entry must not change size once later
    // ones build on it.
    std::vector<BlockEntry> blocks;
    bool monoMessage = false;
    int32_t monoChannels = 0;
    // Where the audio lives, for reads and copies.
    WavFileReader* file = nullptr;
    // Bytes of sound the file really holds, after the header's size has been cut to the end of the
    // file.
    uint64_t dataSize = 0;
    bool extensible = false;
    std::vector<uint8_t> compressedBuffer, decodedBuffer;
    // Seconds of audio the header gives past the end of the file (the clip
    // ends with the file), told to the host in the info text.
    double missingSeconds = 0;
};

// The reader stored in a host slot. An untouched slot (0) and one marked closed both give null, so
// callers need a single test.
WavFileReader* ReaderOf(const void* slot)
{
    const int64_t v = importers::LoadSlot(slot);
    if (v == 0 || v == kImportClosedFileRef)
        return nullptr;
    return reinterpret_cast<WavFileReader*>(intptr_t(v));
}

// ---- chunk walk -------------------------------------------------------

class ChunkWalk {
public:
    ChunkWalk(QDR::File& f, std::vector<Chunk>& out) : mFile(f), mOut(out) {}

    // Walks the RIFF lists that stand one after another at the top of the file. It ends at the
    // first place where 12 bytes cannot be read or no RIFF stands. Each round moves on by at least
    // 12 bytes, so damaged sizes cannot make it loop.
    void Run(uint64_t fileSize)
    {
        mOut.clear();
        int64_t at = 0;
        bool first = true;
        for (;;) {
            uint8_t head[12];
            if (!ReadAt(at, head, 12))
                return;
            if (LE32(head) != kRIFF)
                return;
            // The size counts the 4-byte list type already read here, so 4 comes off, and sizes
            // below 4 become 0. The first list is also held to the file: in a file of 1000 bytes a
            // size of 0xFFFFFFFF becomes 0xFFFFFFFB and then 988. Testing fileSize >= 12 first
            // keeps the subtraction from wrapping.
            uint32_t size = LE32(head + 4);
            // A streamed file's sizes were never written (0 or 0xFFFFFFFF):
            // the first list runs to the end of the file.
            const bool streamed = first && size == 0;
            size = size >= 4 ? size - 4 : 0;
            if (first && fileSize >= 12 && (streamed || size > fileSize - 12))
                size = uint32_t(std::min<uint64_t>(fileSize - 12, UINT32_MAX));
            first = false;
            const int32_t index = int32_t(mOut.size());
            mOut.push_back({at + 12, kRIFF, size, -1, 0});
            const uint64_t children = Children(index, LE32(head + 8), at + 12, size, 1);
            // Moves on by what the children really took, not by the declared size, so pad bytes
            // and a last child that runs over the list's end are counted.
            at += 12 + int64_t(children);
        }
    }

private:
    // A short read counts as a failure, so a header cut by the end of the file ends the walk
    // instead of being parsed from stale bytes. It moves the position of the ordinary handle,
    // which is why other users of that handle seek before they read.
    bool ReadAt(int64_t at, uint8_t* buf, uint32_t n)
    {
        uint32_t got = 0;
        return mFile.SetFilePointer(at) >= 0 && mFile.Read(buf, n, &got) >= 0 && got == n;
    }

    // The bytes the children of a list of `size` bytes took.
    uint64_t Children(int32_t listIndex, uint32_t listType, int64_t at, uint32_t size, int depth)
    {
        // Kept in 64 bits: a child's size can be near 4 GiB, and a 32-bit sum could wrap and walk
        // the same bytes again. Each child adds at least 8, so the loop ends.
        uint64_t total = 0;
        while (total < size) {
            uint8_t head[12];
            const int64_t pos = at + int64_t(total);
            if (!ReadAt(pos, head, 8))
                return total;
            const uint32_t id = LE32(head);
            uint32_t csize = LE32(head + 4);
            // The list type is read only for RIFF and LIST. When its 4 bytes cannot be read, or
            // the depth limit is reached, the chunk falls through to the plain case below.
            if ((id == kRIFF || id == kLIST) && depth < kMaxListDepth && ReadAt(pos + 8, head + 8, 4)) {
                csize = csize >= 4 ? csize - 4 : 0;
                const uint32_t type = LE32(head + 8);
                const uint64_t padded = uint64_t(csize) + (csize & 1);
                // A movi list is recorded under its type and stepped over whole, without walking
                // its children. An odd size takes one more byte, since chunks start at even
                // offsets.
                if (type == kMovi) {
                    mOut.push_back({pos + 12, kMovi, csize, listIndex, listType});
                    total += 12 + padded;
                } else {
                    // The index is taken before the push, so it is the list's own place in the
                    // vector and its children can name it as their parent.
                    const int32_t index = int32_t(mOut.size());
                    mOut.push_back({pos + 12, id, csize, listIndex, listType});
                    total += 12 + Children(index, type, pos + 12, csize, depth + 1);
                }
            } else {
                // The data starts after the 8 header bytes. A chunk of 18 bytes moves the total on
                // by 26, and one of 3 bytes by 12, pad byte included.
                mOut.push_back({pos + 8, id, csize, listIndex, listType});
                total += 8 + uint64_t(csize) + (csize & 1);
            }
        }
        return total;
    }

    QDR::File& mFile;
    std::vector<Chunk>& mOut;
};

// Whether a chunk header (a printable ID and a size within the file) stands
// at `at`, where a "data" chunk of size 0 ends.
bool ChunkFollows(WavFileReader& file, int64_t at, uint64_t held)
{
    // With nothing held after the header the answer is true, so an empty chunk at the end of the
    // file stays empty. With 1 to 7 bytes, or a failed read, it is false and those bytes count as
    // sound.
    uint8_t head[8];
    uint32_t got = 0;
    if (held < 8 || file.Ordinary().SetFilePointer(at) < 0 || file.Ordinary().Read(head, 8, &got) < 0 || got < 8)
        return held == 0;
    for (int i = 0; i < 4; ++i)
        if (head[i] < 0x20 || head[i] > 0x7E)
            return false;
    // The subtraction cannot wrap, as fewer than 8 held bytes returned above. With 34 bytes held,
    // a following chunk may claim at most 26. Sound that starts with zero bytes has already failed
    // the printable test.
    return LE32(head + 4) <= held - 8;
}

// The last match in file order wins when a chunk occurs more than once; null when there is none.
// The pointer goes into the vector, so it holds only while nothing is added to it.
const Chunk* FindLast(const std::vector<Chunk>& chunks, uint32_t id)
{
    const Chunk* found = nullptr;
    for (const Chunk& c : chunks)
        if (c.id == id)
            found = &c;
    return found;
}

// ---- reading ----------------------------------------------------------

int32_t ReadFrames(void* context, AudioBlockReader& reader, int64_t first, uint32_t wanted, uint8_t* raw,
                   uint32_t* framesRead)
{
    // The block reader's source for uncompressed sound. The frame number becomes a byte offset
    // from the data chunk, and ReadBytes either fills the whole request, with zeros past the end
    // of the file, or fails. That is why a success can report every wanted frame as read.
    auto* p = static_cast<WavPrivate*>(context);
    *framesRead = 0;
    // The file is null once CloseReader has run, while the private data and its block reader live
    // on.
    if (!p->file)
        return kImportResultGeneric;
    const uint32_t frameBytes = reader.FrameBytes();
    if (const int32_t r = p->file->ReadBytes(int64_t(reader.dataOffset) + first * frameBytes, wanted * frameBytes, raw))
        return r;
    *framesRead = wanted;
    return 0;
}

int32_t OpenStream(WavPrivate* p)
{
    // Opened on first need and kept for later fills, so a running pass does not pay for an open
    // per block. Both sourceFormat and decodedFormat must be set before the first call.
    if (p->streamOpen)
        return 0;
    const int32_t r = acmStreamOpen(&p->stream, nullptr, reinterpret_cast<const AcmWaveFormat*>(p->sourceFormat),
                                    &p->decodedFormat, nullptr, 0, 0, kAcmStreamOpenNonRealTime);
    if (r != 0)
        return r;
    p->streamOpen = true;
    return 0;
}

void CloseStream(WavPrivate* p)
{
    // May be called again on a closed stream; Dispose and the error paths rely on that.
    if (p->streamOpen) {
        acmStreamClose(p->stream, 0);
        p->streamOpen = false;
        p->stream = nullptr;
    }
}

// Decodes the compressed block that holds `position` (refills start at
// block boundaries, the table records what each block used and gave).
int32_t FillDecoded(void* context, AudioBlockReader& reader, int64_t position, uint32_t* framesHeld)
{
    auto* p = static_cast<WavPrivate*>(context);
    *framesHeld = 0;
    if (const int32_t r = OpenStream(p))
        return r;
    // Positions in the table are bytes of 16-bit PCM: frame 1000 of a stereo clip is byte 4000.
    const uint32_t channels = reader.sourceChannels;
    const uint64_t target = uint64_t(channels) * uint64_t(position) * 2;
    uint64_t decodedEnd = 0, compressedOffset = 0;
    size_t index = 0;
    // Looks for the block that covers the target, adding up the known ones before it. With blocks
    // of 4096 decoded bytes and a target of 10000, two are passed (8192) and the third stops the
    // search, as 12288 is past the target. An entry not decoded yet stops it too.
    for (;; ++index) {
        if (index == p->blocks.size()) {
            try {
                // Growing moves the entries, so references into the table are taken only after
                // this point. The new entries are zero and so end the search.
                p->blocks.resize(p->blocks.size() + kBlockTableStep, BlockEntry{0, 0});
            } catch (const std::bad_alloc&) {
                return kImportResultMemory;
            }
        }
        const BlockEntry& e = p->blocks[index];
        if (e.compressed == 0 || decodedEnd + e.decoded > target)
            break;
        decodedEnd += e.decoded;
        compressedOffset += e.compressed;
    }
    BlockEntry& entry = p->blocks[index];
    // A block decoded before is read with the size it used then, so its entry and the offsets of
    // later blocks stay right. A new one gets the usual block size, cut to what is left.
    uint32_t want = entry.compressed ? entry.compressed : p->compressedBlock;
    // The audio ends with the "data" chunk.
    const uint64_t left = compressedOffset < p->dataSize ? p->dataSize - compressedOffset : 0;
    if (want > left)
        want = uint32_t(left);
    // Holds the read to the file as it is open now. With no file the size is 0, so the request
    // drops to 0 and the read below is not reached with a null pointer.
    const uint64_t fileSize = p->file ? p->file->FileSize() : 0;
    const uint64_t at = reader.dataOffset + compressedOffset;
    if (at >= fileSize)
        want = 0;
    else if (want > fileSize - at)
        want = uint32_t(fileSize - at);
    // The end of the sound: the clip's length is set to the position reached, and 0 frames go back
    // without an error. This corrects a length that was only an estimate.
    if (want == 0) {
        reader.totalFrames = uint64_t(position);
        return 0;
    }
    try {
        // At least a whole block, filled with zeros, even when fewer bytes are left. With a block
        // of 2048 and 700 bytes left, the codec can still be offered 2048, the rest being silence.
        p->compressedBuffer.assign(p->compressedBlock > want ? p->compressedBlock : want, 0);
    } catch (const std::bad_alloc&) {
        return kImportResultMemory;
    }
    // A failed read ends the clip at this position instead of returning an error.
    if (p->file->ReadBytes(int64_t(at), want, p->compressedBuffer.data()) != 0) {
        reader.totalFrames = uint64_t(position);
        return 0;
    }
    // The stream is asked for the room the whole buffer needs, not just the bytes read, because
    // the retry below may pass the whole buffer. The larger of its answer and the usual decoded
    // size is used.
    uint32_t decodedRoom = 0;
    if (acmStreamSize(p->stream, uint32_t(p->compressedBuffer.size()), &decodedRoom, kAcmStreamSizeSource) != 0 ||
        decodedRoom == 0)
        decodedRoom = p->decodedBlock;
    try {
        p->decodedBuffer.assign(std::max(decodedRoom, p->decodedBlock), 0);
    } catch (const std::bad_alloc&) {
        return kImportResultMemory;
    }
    AcmStreamHeader h{};
    h.size = sizeof h;
    h.source = p->compressedBuffer.data();
    h.sourceLength = want;
    h.destination = p->decodedBuffer.data();
    h.destinationLength = uint32_t(p->decodedBuffer.size());
    // A codec may refuse a source that is not a whole block. The second try then offers the
    // zero-padded buffer at its full length.
    if (acmStreamPrepareHeader(p->stream, &h, 0) != 0) {
        h.sourceLength = uint32_t(p->compressedBuffer.size());
        if (acmStreamPrepareHeader(p->stream, &h, 0) != 0)
            return kImportResultAudioCompression;
    }
    // Each block is decoded whole and on its own: refills start at blocks.
    const int32_t cr = acmStreamConvert(p->stream, &h, kAcmConvertBlockAlign | kAcmConvertStart | kAcmConvertEnd);
    // Done before the result is looked at, so a failed conversion does not leave the header
    // prepared on a stream that is used again.
    acmStreamUnprepareHeader(p->stream, &h, 0);
    if (cr != 0)
        return kImportResultAudioCompression;
    // When the codec reports no bytes used, the bytes offered are taken instead. A 0 in the table
    // would mark the block as not decoded, and the search would stop there.
    uint32_t used = h.sourceLengthUsed ? h.sourceLengthUsed : want;
    entry.compressed = used;
    entry.decoded = h.destinationLengthUsed;
    if (h.destinationLengthUsed == 0) {
        reader.totalFrames = uint64_t(position);
        return 0;
    }
    // Drops the part of the block before the target. With the target at 10000 and the block
    // starting at 8192, 1808 bytes are skipped; of 4096 decoded bytes 2288 remain, which is 572
    // stereo frames.
    const uint64_t skip = target > decodedEnd ? target - decodedEnd : 0;
    const uint64_t bytes = h.destinationLengthUsed > skip ? h.destinationLengthUsed - skip : 0;
    const uint32_t frames = uint32_t(bytes / (2 * channels));
    if (!reader.EnsureFloatBlock(size_t(frames) * channels))
        return kImportResultMemory;
    float* out = reader.FloatBlock();
    const uint8_t* in = p->decodedBuffer.data() + skip;
    // Puts each little-endian pair together as a signed 16-bit sample. Dividing by 32768 maps
    // -32768 to -1.0 and keeps 32767 just below 1.0.
    for (size_t i = 0; i < size_t(frames) * channels; ++i)
        out[i] = float(int16_t(uint16_t(in[2 * i] | in[2 * i + 1] << 8))) / 32768.0f;
    if (frames == 0) {
        reader.totalFrames = uint64_t(position);
        return 0;
    }
    *framesHeld = frames;
    return 0;
}

// ---- description ------------------------------------------------------

const uint8_t kGuidTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

void SetUpUncompressed(AudioBlockReader& r, ImportFileInfoRecord* info, uint16_t tag, uint64_t dataSize)
{
    // Bytes of a cut last frame are left out: 1001 bytes of 4-byte frames give 250. The caller
    // must have set the sample size and channels first, or the frame size would not be right, and
    // a frame size of 0 would divide by zero.
    r.totalFrames = dataSize / r.FrameBytes();
    info->audioAccess = 4;
    r.accessKind = 4;
    int32_t type = kImportSample_Other;
    if (tag == kAcmFormatTagPCM) {
        // Both tables are indexed by bytes per sample, so entry 0 only fills the place. A size
        // outside 1 to 4 sets no converter here and is reported as the type Other.
        static const int32_t kConv[] = {0, importers::kConvertUnsigned8, importers::kConvert16LE,
                                        importers::kConvert24LE, importers::kConvert32LE};
        static const int32_t kType[] = {0, kImportSample_Unsigned8, kImportSample_16LE, kImportSample_24LE,
                                        kImportSample_32LE};
        if (r.bytesPerSample >= 1 && r.bytesPerSample <= 4) {
            r.converter = kConv[r.bytesPerSample];
            type = kType[r.bytesPerSample];
        }
    } else if (r.bytesPerSample == 4) {
        r.converter = importers::kConvertFloatLE;
        type = kImportSample_Float;
    } else if (r.bytesPerSample == 8) {
        // Doubles get a converter of their own, while the host is told the sample type is Other.
        r.converter = importers::kConvertDoubleLE;
    }
    info->audioSampleType = type;
}

// The outputs of a channel mask: 0 left, 1 right, 2 back left, 3 back
// right, 4 centre, 5 LFE; -1 silence.
std::vector<int32_t> MaskMap(uint32_t mask, uint32_t channels)
{
    // Gives, for each of the six outputs, the source channel that feeds it. Source channels are
    // stored in the order of the mask's bits from the lowest, so a counter hands them out as the
    // bits are met.
    std::vector<int32_t> map(6, -1);
    int32_t counter = 0;
    if (mask & 0x1)
        map[0] = counter++;
    // Pairs of mask bit and output, in bit order; changing the order would give channels to the
    // wrong speakers. A mask of 0x3F with 6 channels yields {0, 1, 4, 5, 2, 3}. Bits beyond the
    // channel count leave their output silent.
    const std::pair<uint32_t, int> order[] = {{0x2, 1}, {0x4, 4}, {0x8, 5}, {0x10, 2}, {0x20, 3}};
    for (const auto& [bit, out] : order)
        if ((mask & bit) && uint32_t(counter) < channels)
            map[size_t(out)] = counter++;
    return map;
}

// A 16-bit PCM format for the source from the first driver that suggests
// one; false when no driver decodes the tag.
bool SuggestDecodedFormat(const AcmWaveFormat* source, AcmWaveFormat& out)
{
    struct Search {
        const AcmWaveFormat* source;
        AcmWaveFormat* out;
        bool found = false;
    } search{source, &out};
    // The callback returns 1 to go on to the next driver and 0 to stop. The lambda captures
    // nothing, as a plain function pointer is needed, so the search goes through the context
    // pointer. A driver that cannot be opened is passed over.
    acmDriverEnum(
        [](AcmDriverId id, void* context, uint32_t) -> int32_t {
            auto* s = static_cast<Search*>(context);
            AcmDriverHandle driver = nullptr;
            if (acmDriverOpen(&driver, id, 0) != 0)
                return 1;
            AcmWaveFormat suggested{};
            // Only the tag and the sample size are fixed by the flags; the rate and channel count
            // are the driver's choice.
            suggested.formatTag = kAcmFormatTagPCM;
            suggested.bitsPerSample = 16;
            if (acmFormatSuggest(driver, s->source, &suggested, sizeof suggested,
                                 kAcmSuggestFormatTag | kAcmSuggestBitsPerSample) == 0) {
                *s->out = suggested;
                s->found = true;
            }
            // The driver is closed whether or not it had a suggestion.
            acmDriverClose(driver, 0);
            return s->found ? 0 : 1;
        },
        &search, 0);
    return search.found;
}

// factFrames: the sample count of the file's 'fact' chunk, -1 without one.
int32_t SetUpCompressed(WavPrivate* p, AudioBlockReader& r, ImportFileInfoRecord* info, uint16_t channels,
                        uint32_t rate, uint32_t avgBytes, uint16_t blockAlign, uint16_t tag, int64_t factFrames)
{
    r.SetUpChannels(channels, channels);
    const uint32_t size = p->sourceFormatSize;
    // The count of extra format bytes stands at offset 16, so a format shorter than 18 bytes has
    // none. The codec reads that many bytes after the first 18, so with 32 extra bytes at least 50
    // must have been kept.
    const uint16_t extra = size >= 18 ? LE16(p->sourceFormat + 16) : 0;
    if (size < 18 || uint32_t(extra) + 18 > size)
        return kImportResultUnsupportedCompression;
    AcmWaveFormat suggested{};
    if (!SuggestDecodedFormat(reinterpret_cast<const AcmWaveFormat*>(p->sourceFormat), suggested))
        return kImportResultUnsupportedCompression;
    p->decodedFormat = suggested;
    // The length comes from the first source that has one: a count stored behind the format's
    // extra bytes, then the 'fact' chunk, then the byte rate.
    bool counted = false;
    // The tag and its count take 8 bytes after the extra ones, hence extra + 26. A count of -1 is
    // passed over and leaves the choice to the next source.
    if (size >= uint32_t(extra) + 26 && LE32(p->sourceFormat + 18 + extra) == kKzMk) {
        const int32_t n = int32_t(LE32(p->sourceFormat + 22 + extra));
        if (n != -1) {
            r.totalFrames = uint64_t(uint32_t(n));
            counted = true;
        }
    }
    // The byte rate of compressed data is only an estimate; the 'fact'
    // chunk holds the true length.
    if (!counted && factFrames >= 0) {
        r.totalFrames = uint64_t(factFrames);
        counted = true;
    }
    if (!counted) {
        // 80000 bytes at 16000 bytes a second are 5 seconds, or 220500 frames at 44100. A byte
        // rate of 0 gives a length of 0 instead of a division by zero.
        const double ratio = avgBytes ? double(p->dataSize) / double(avgBytes) : 0.0;
        r.totalFrames = uint64_t(std::trunc(double(rate) * ratio + 0.5));
    }
    // From here the sample size and rate are those of the decoded sound, replacing what Describe
    // took from the file's format.
    r.bytesPerSample = suggested.bitsPerSample / 8;
    info->audioSampleRate = float(suggested.samplesPerSec);
    // The stream is opened here to ask it for block sizes and closed again before returning; the
    // first FillDecoded opens it anew.
    if (const int32_t e = OpenStream(p))
        return e == kAcmErrNoMem ? kImportResultMemory : kImportResultUnsupportedCompression;
    uint32_t out = 0;
    bool sized = false;
    // These two formats have blocks of a fixed size, so the stream is asked what one block decodes
    // to. For other formats it is asked the other way round: how much source fills a chosen
    // decoded size, which is kept between 1 and 2097152.
    if (tag == kAcmFormatTagADPCM || tag == kAcmFormatTagIMAADPCM) {
        p->compressedBlock = blockAlign;
        sized = blockAlign && acmStreamSize(p->stream, blockAlign, &out, kAcmStreamSizeSource) == 0 && out;
        p->decodedBlock = out;
    } else {
        p->decodedBlock = uint32_t(std::clamp<uint64_t>(r.totalFrames, 1, 2097152));
        sized = acmStreamSize(p->stream, p->decodedBlock, &out, kAcmStreamSizeDestination) == 0 && out;
        p->compressedBlock = out;
    }
    if (!sized) {
        // Falls back on one second of decoded sound: 2 bytes, 2 channels and 44100 frames make
        // 176400 bytes.
        p->decodedBlock = r.bytesPerSample * suggested.channels * suggested.samplesPerSec;
        out = 0;
        if (acmStreamSize(p->stream, p->decodedBlock, &out, kAcmStreamSizeDestination) != 0 || out == 0) {
            CloseStream(p);
            return kImportResultAudioCompression;
        }
        p->compressedBlock = out;
    }
    // A count (or a byte rate) past what the data's blocks decode to is
    // damage: the clip is never longer than the blocks the file holds.
    if (p->compressedBlock && p->decodedBlock && suggested.channels) {
        // Rounded up so a last partial block counts. 10000 bytes in blocks of 1024 are 10 blocks;
        // at 4096 decoded bytes each, in stereo, they bound the clip to 10240 frames.
        const uint64_t blocks = (p->dataSize + p->compressedBlock - 1) / p->compressedBlock;
        const uint64_t frames = blocks * p->decodedBlock / (2u * suggested.channels);
        r.totalFrames = std::min(r.totalFrames, frames);
    }
    try {
        // Starts the table afresh, since entries from an earlier description may belong to other
        // block sizes.
        p->blocks.assign(kBlockTableStep, BlockEntry{0, 0});
    } catch (const std::bad_alloc&) {
        CloseStream(p);
        return kImportResultMemory;
    }
    CloseStream(p);
    r.accessKind = 5;
    info->audioAccess = 5;
    r.converter = importers::kConvertDecoded;
    info->audioSampleType = kImportSample_Compressed;
    // The private data is the fill function's context. It owns the block reader, so it outlives
    // the calls made through it.
    r.SetBlockFillFunction(&FillDecoded, p);
    return 0;
}

// What a refusal of Describe's is about: a format or data chunk missing or
// cut is the header's damage; a format the importer does not take is named
// by its tag.
void NoteRefusal(const WavPrivate* p, int32_t result)
{
    // These two results are about the file's structure, so no format is named for them.
    if (result == kImportResultChunkMissing || result == kImportResultBadFormatChunk) {
        importers::NoteDamage(kImportDamageHeader);
        return;
    }
    // Other results are left without a note, and so is a format of which not even the 2 tag bytes
    // were kept.
    if ((result != kImportResultUnsupportedCompression && result != kImportResultAudioCompression) ||
        p->sourceFormatSize < 2)
        return;
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    const uint16_t tag = LE16(p->sourceFormat);
    std::u16string what = u"the WAVE format tag 0x";
    // Highest four bits first, so a tag of 0x0161 is written with its leading zero as 0161.
    for (int shift = 12; shift >= 0; shift -= 4)
        what.push_back(kHex[(tag >> shift) & 0xF]);
    importers::NoteNotTaken(what, u"PCM, IEEE float, their extensible forms and the formats of the installed audio "
                                  u"codecs");
}

// Reads the file's structure into the private data and the host's record. The format and data
// chunks must both be found before the old block reader is replaced, so a file refused for lacking
// one leaves that reader in place. A result for a mono stream is not a failure: the record is
// filled in then too.
int32_t Describe(WavPrivate* p, ImportFileInfoRecord* info)
{
    WavFileReader* file = p->file;
    if (!file || !file->Ordinary().IsOpen())
        return kImportResultBadFormatChunk;
    std::vector<Chunk> chunks;
    ChunkWalk(file->Ordinary(), chunks).Run(file->FileSize());
    const Chunk* fmt = FindLast(chunks, kFmt);
    if (!fmt)
        return kImportResultChunkMissing;
    // At most the first 1024 bytes of the format are kept.
    const uint32_t keep = std::min(fmt->size, kFormatChunkKept);
    // Cleared first, because the private data may hold the format of an earlier description.
    std::memset(p->sourceFormat, 0, sizeof p->sourceFormat);
    uint32_t got = 0;
    // 16 bytes are the shortest format the fields below can be read from. A short read is refused
    // too.
    if (keep < 16 || file->Ordinary().SetFilePointer(fmt->offset) < 0 ||
        file->Ordinary().Read(p->sourceFormat, keep, &got) < 0 || got < keep)
        return kImportResultBadFormatChunk;
    p->sourceFormatSize = keep;
    const Chunk* data = FindLast(chunks, kData);
    if (!data)
        return kImportResultChunkMissing;
    const uint8_t* f = p->sourceFormat;
    const uint16_t tag = LE16(f), channels = LE16(f + 2), blockAlign = LE16(f + 12), bits = LE16(f + 14);
    const uint32_t rate = LE32(f + 4), avgBytes = LE32(f + 8);
    if (rate == 0 || channels == 0)
        return kImportResultUnsupportedLayout;
    // A file-info call can come again for the same private data, for example with another stream
    // index, and gets a new block reader each time.
    delete p->reader;
    p->reader = new AudioBlockReader();
    AudioBlockReader& r = *p->reader;
    r.bytesPerSample = bits / 8;
    info->audioSampleRate = float(rate);
    r.SetReadFunction(&ReadFrames, p);
    r.dataOffset = uint32_t(data->offset);
    const uint64_t fileSize = file->FileSize();
    // Bytes from the start of the sound to the end of the file; 0 when the chunk starts at or past
    // the end, where a plain subtraction would wrap.
    const uint64_t held = fileSize > uint64_t(data->offset) ? fileSize - uint64_t(data->offset) : 0;
    // A streamed file never went back to write its sizes (0xFFFFFFFF, or 0
    // with sound after it): its audio runs to the end of the file. Any other
    // size is held to the bytes the file has, so no damaged or cut-short
    // size reads past them.
    const bool streamed = data->size == 0xFFFFFFFFu || (data->size == 0 && !ChunkFollows(*file, data->offset, held));
    p->dataSize = streamed ? held : std::min<uint64_t>(data->size, held);
    p->extensible = tag == 0xFFFE;
    bool masked = false;
    if (tag == kAcmFormatTagPCM || tag == kAcmFormatTagIEEEFloat || tag == 0xFFFE) {
        // The container size, so 12- and 20-bit samples read right.
        r.bytesPerSample = blockAlign / channels;
        // Fewer bytes in a frame than channels gives 0 here, and a frame size of 0 could not be
        // divided by. A stereo frame of 6 bytes gives 3, also when the header says 20 bits.
        if (r.bytesPerSample == 0)
            return kImportResultUnsupportedLayout;
        r.SetUpChannels(channels, channels);
        uint16_t kind = tag;
        if (tag == 0xFFFE) {
            // The extensible form is read up to byte 40: the channel mask at 20, the real tag at
            // 24 and the fixed rest of the GUID at 26.
            if (keep < 40 || std::memcmp(f + 26, kGuidTail, sizeof kGuidTail) != 0)
                return kImportResultUnsupportedCompression;
            kind = LE16(f + 24);
            if (kind != kAcmFormatTagPCM && kind != kAcmFormatTagIEEEFloat)
                return kImportResultUnsupportedCompression;
            // The mask of a mono file is ignored, so its one channel is not moved to a speaker
            // position.
            const uint32_t mask = channels == 1 ? 0 : LE32(f + 20);
            if (mask) {
                masked = true;
                std::vector<int32_t> map = MaskMap(mask, channels);
                // With only front left and right named, the outputs follow the channel count
                // instead of being widened to six. A stereo file with mask 0x3 thus gets {0, 1}.
                if (!(mask & ~0x3u))
                    map.resize(std::min<size_t>(channels, 6));
                bool identity = true;
                for (size_t i = 0; i < map.size(); ++i)
                    identity = identity && map[i] == int32_t(i);
                // A map that sends each channel to itself at the same width changes nothing, so it
                // is not set.
                if (!identity || map.size() != r.outputChannels)
                    r.SetChannelMap(map);
            }
        }
        SetUpUncompressed(r, info, kind, p->dataSize);
    } else {
        // Held in 64 bits so that -1 for no count stays apart from a stored 0xFFFFFFFF.
        int64_t factFrames = -1;
        if (const Chunk* fact = FindLast(chunks, kFact); fact && fact->size >= 4) {
            uint8_t count[4];
            uint32_t read = 0;
            if (file->Ordinary().SetFilePointer(fact->offset) >= 0 && file->Ordinary().Read(count, 4, &read) >= 0 &&
                read == 4)
                factFrames = LE32(count);
        }
        if (const int32_t e = SetUpCompressed(p, r, info, channels, rate, avgBytes, blockAlign, tag, factFrames))
            return e;
    }
    if (!r.SetUpBlocks(importers::kAudioBlockBytes))
        return kImportResultUnsupportedLayout;
    int32_t result = 0;
    p->monoMessage = false;
    // Each channel can be offered to the host as a stream of its own, unless a mask has given the
    // channels speaker positions. The stream index is held to the channels: with 4 of them, 0 to 2
    // return that more streams follow and 3 returns that it is the last.
    if (!masked && importers::MonoStreamsWanted(channels)) {
        const int32_t asked = info->audioStreamIndex; // a packed field, by value
        const int32_t index = std::clamp<int32_t>(asked, 0, channels - 1);
        r.SetUpMonoStream(uint32_t(index));
        if (index < channels - 1) {
            result = kImportResultMonoStream;
            p->monoMessage = true;
            p->monoChannels = channels;
        } else {
            result = kImportResultLastMonoStream;
        }
    }
    // Read after the mono set-up, which may change the number of outputs.
    info->audioChannels = int32_t(r.outputChannels);
    info->hasVideo = 0;
    info->hasAudio = 1;
    info->audioDuration = int64_t(r.totalFrames);
    // A streamed file declares no real length, so nothing counts as missing from it.
    const uint64_t declared = streamed ? p->dataSize : data->size;
    const double bytesPerSecond =
        r.converter == importers::kConvertDecoded ? double(avgBytes) : double(rate) * double(blockAlign);
    // With 1764000 bytes declared and 882000 held, at 44100 frames of 4 bytes, 5 seconds are
    // missing. For compressed sound the header's average byte rate is used, so the figure is only
    // as good as that rate.
    p->missingSeconds =
        declared > p->dataSize && bytesPerSecond > 0 ? double(declared - p->dataSize) / bytesPerSecond : 0.0;
    return result;
}

// ---- selectors --------------------------------------------------------

struct Suites {
    const CwlVOviCreator2Suite3* creator = nullptr;
    const CwlVOviSuite1* vovi = nullptr;
    const CwlVOvi2Suite3* vovi2 = nullptr;
    const CwlVOviCacheSuite3* cache = nullptr;
};

// Opens the file and puts its reader in the slot without parsing anything; the chunks are read at
// the file-info call. The reader stays in a unique_ptr until then, so each failing return frees it
// and leaves the slot untouched.
int32_t OpenFile(importStdParms* stdParms, void* slot, ImportFileAccessRecord* access)
{
    if (!access || !access->path)
        return kImportResultCannotOpen;
    HBBasicSuite* basic = importers::GetBasicSuite(stdParms);
    Suites s;
    s.creator = static_cast<const CwlVOviCreator2Suite3*>(
        importers::AcquireSuite(basic, kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion));
    s.vovi = static_cast<const CwlVOviSuite1*>(importers::AcquireSuite(basic, kCwlVOviSuite, kCwlVOviSuiteVersion));
    s.vovi2 = static_cast<const CwlVOvi2Suite3*>(importers::AcquireSuite(basic, kCwlVOvi2Suite, kCwlVOvi2SuiteVersion));
    s.cache = static_cast<const CwlVOviCacheSuite3*>(
        importers::AcquireSuite(basic, kCwlVOviCacheSuite, kCwlVOviCacheSuiteVersion));
    if (!s.creator || !s.vovi || !s.vovi2 || !s.cache)
        return kImportResultNoSuite;
    auto reader = std::make_unique<WavFileReader>();
    reader->Init(access->path, access->fileKey, s.cache, s.creator, s.vovi, s.vovi2, 1u << 20);
    // Mode 1 opens the ordinary handle for writing as well, which the metadata and timecode
    // setters work through. The block reads use handles of their own that are opened for reading
    // only.
    const bool write = access->openMode == 1;
    const uint32_t mode = write ? QDR::File::kAccessReadWrite : QDR::File::kAccessRead;
    const uint32_t share = write ? (QDR::File::kShareRead | QDR::File::kShareWrite) : QDR::File::kShareRead;
    if (reader->Open(mode, share) != 0)
        return kImportResultCannotOpen;
    // A private data kept from an earlier open reads from the new reader.
    if (auto* p = static_cast<WavPrivate*>(access->privateData))
        p->file = reader.get();
    // From here the slot owns the reader, and CloseReader deletes it.
    importers::StoreSlot(slot, int64_t(reinterpret_cast<intptr_t>(reader.release())));
    return 0;
}

int32_t GetFileInfo(ImportFileAccessRecord* access, ImportFileInfoRecord* info)
{
    if (!access || !info)
        return kImportResultGeneric;
    // Private data in the info record comes first, then that of the access record; only when both
    // are empty is a new one made.
    auto* p = static_cast<WavPrivate*>(info->privateData);
    if (!p)
        p = static_cast<WavPrivate*>(access->privateData);
    if (!p) {
        p = new (std::nothrow) WavPrivate();
        if (!p)
            return kImportResultMemory;
    }
    // Handed to the host before the file is described, so it is not lost when the description
    // fails; Dispose frees it.
    info->privateData = p;
    p->file = ReaderOf(reinterpret_cast<uint8_t*>(access) + offsetof(ImportFileAccessRecord, fileRef));
    const int32_t result = Describe(p, info);
    NoteRefusal(p, result);
    return result;
}

int32_t ReadAudio(ImportAudioRequest* req)
{
    if (!req)
        return kImportResultGeneric;
    auto* p = static_cast<WavPrivate*>(req->privateData);
    if (!p || !p->reader || !req->buffers)
        return kImportResultGeneric;
    // The block reader fetches what it needs through ReadFrames or FillDecoded, whichever Describe
    // set up.
    return p->reader->Read(req->position, req->frameCount, req->buffers);
}

void CloseReader(void* slot, WavPrivate* p)
{
    // A slot marked closed makes a second call return at once, so the reader is not deleted twice.
    if (importers::LoadSlot(slot) == kImportClosedFileRef)
        return;
    if (p)
        CloseStream(p);
    if (WavFileReader* r = ReaderOf(slot)) {
        r->Close();
        delete r;
    }
    // The private data stays with the host after a close. Without this its block reader would go
    // on using a deleted file.
    if (p)
        p->file = nullptr;
    importers::StoreSlot(slot, kImportClosedFileRef);
}

int32_t Dispose(void* slot, WavPrivate* p)
{
    CloseReader(slot, p);
    if (p) {
        // CloseReader returns early on a slot already closed, and FillDecoded can have opened the
        // stream again since then, as it does so before it looks at the file.
        CloseStream(p);
        delete p->reader;
        delete p;
    }
    return 0;
}

int32_t InfoText(ImportInfoTextRecord* rec)
{
    if (!rec)
        return 0;
    auto* p = static_cast<WavPrivate*>(rec->privateData);
    char* text = rec->text;
    // The channel message is written from the start of the text; the message about missing sound
    // is added after whatever the text holds.
    if (p && p->monoMessage && text) {
        std::string s = importers::LocalizedNarrow(
            "$$$/Framewell/Importers/WavIn/NumChannels=Source image contains %1 channels of audio.");
        const size_t at = s.find("%1");
        if (at != std::string::npos)
            s.replace(at, 2, std::to_string(p->monoChannels));
        std::memcpy(text, s.c_str(), s.size() + 1);
    }
    if (p && p->missingSeconds > 0 && text) {
        char seconds[32];
        std::snprintf(seconds, sizeof seconds, "%.3f", p->missingSeconds);
        std::string s = importers::LocalizedNarrow(
            "$$$/Framewell/Importers/WavIn/Truncated=The file ends %1 seconds before the length its header gives; "
            "the clip ends where the file does.");
        const size_t at = s.find("%1");
        if (at != std::string::npos)
            s.replace(at, 2, seconds);
        const size_t used = std::strlen(text);
        // Counts the blank between the messages and leaves a byte for the terminator. A message
        // that does not fit is left out whole, not cut.
        if (used + 1 + s.size() < kImportInfoTextBytes)
            std::snprintf(text + used, kImportInfoTextBytes - used, "%s%s", used ? " " : "", s.c_str());
    }
    return 0;
}

bool Write(QDR::File& f, const void* data, uint32_t n) { return f.Write(data, n) >= 0; }

// A new WAV file of `count` frames from `first`: the format (the whole
// chunk for an extensible source, so the copy stays a valid file), then the
// samples and a pad byte.
int32_t CopyRange(ImportFileAccessRecord* access, ImportCopyRecord* rec)
{
    if (!rec || !rec->privateData)
        return 0;
    auto* p = static_cast<WavPrivate*>(rec->privateData);
    if (!p->reader || !access || !access->path)
        return kImportResultCannotOpen;
    // The source is opened again for the copy, so the position of the reader's shared ordinary
    // handle is not moved.
    QDR::File src;
    if (src.Create(access->path, QDR::File::kAccessRead, QDR::File::kShareRead, QDR::File::kOpenExisting, 1) < 0)
        return kImportResultCannotOpen;
    const char16_t* destination = rec->destinationPath;
    if (!destination)
        return kImportResultCopyFailed;
    // Written beside the destination and renamed over it when complete (a
    // copy stopped by its progress function is complete).
    zereviz::filesupport::SafeSave save{zereviz::UTF16String(destination)};
    QDR::File dst;
    if (dst.Create(save.GetTempFile(), QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways, 1) < 0)
        return kImportResultCopyFailed;
    // An extensible format needs 40 bytes, as its real tag lies past the first 16. The header then
    // comes to 68 bytes, the size of the array below, against 44 for the short form.
    const uint32_t fmtBytes = p->extensible ? std::min<uint32_t>(40, p->sourceFormatSize) : 16;
    uint8_t head[12 + 8 + 40 + 8] = {};
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): binary chunk tags, not text
    std::memcpy(head, "RIFF\0\0\0\0WAVEfmt ", 16);
    importers::PutLE32(head + 16, fmtBytes);
    std::memcpy(head + 20, p->sourceFormat, fmtBytes);
    // NOLINTNEXTLINE(bugprone-not-null-terminated-result): binary chunk tags, not text
    std::memcpy(head + 20 + fmtBytes, "data", 4);
    const uint32_t headBytes = 28 + fmtBytes;
    // Both sizes in this header are still 0. They are filled in after the copy, since it may end
    // early.
    if (!Write(dst, head, headBytes))
        return kImportResultCopyFailed;
    AudioBlockReader& r = *p->reader;
    const uint32_t frameBytes = r.FrameBytes();
    std::vector<uint8_t> buffer;
    try {
        // Room for 2^20 whole frames, so a full buffer does not split one; frames of 4 bytes take
        // 4 MiB.
        buffer.resize(size_t(frameBytes) << 20);
    } catch (const std::bad_alloc&) {
        return kImportResultMemory;
    }
    const int32_t firstField = rec->firstFrame, countField = rec->frameCount; // packed fields, by value
    // A negative start or count is taken as 0, and a count of 0 still makes a valid file without
    // sound.
    const int64_t first = std::max<int32_t>(firstField, 0);
    const int32_t total = std::max<int32_t>(countField, 0);
    int64_t remaining = total;
    int32_t result = 0;
    uint64_t dataLength = 0;
    if (src.SetFilePointer(int64_t(r.dataOffset) + first * frameBytes) < 0)
        result = kImportResultCopyFailed;
    const ImportCopyProgressFunc progress = rec->progress;
    void* user = rec->progressData;
    while (result == 0 && remaining > 0) {
        const uint32_t want = uint32_t(std::min<uint64_t>(buffer.size(), uint64_t(remaining) * frameBytes));
        uint32_t got = 0;
        if (src.Read(buffer.data(), want, &got) < 0 || (got && !Write(dst, buffer.data(), got))) {
            result = kImportResultCopyFailed;
            break;
        }
        if (got == 0)
            break; // the source ends here
        dataLength += got;
        // Only whole frames are counted off, while dataLength takes the bytes as written, even
        // when the source ends inside a frame.
        remaining -= got / frameBytes;
        // Called only when both the function and its data are given. A return of 0 ends the loop
        // without an error, so the shorter file is finished and kept.
        if (progress && user && progress(int32_t(total - remaining), total, user) == 0)
            break;
    }
    // The pad byte counts in the RIFF size but not in the data size. For 1001 bytes of sound after
    // a 44-byte header the data size is 1001 and the RIFF size 1038.
    const uint32_t pad = dataLength & 1;
    if (pad) {
        const uint8_t zero = 0;
        if (!Write(dst, &zero, 1))
            result = kImportResultCopyFailed;
    }
    uint8_t word[4];
    importers::PutLE32(word, uint32_t(dataLength));
    // The data size is the last field of the header, right before the samples.
    if (dst.SetFilePointer(headBytes - 4) < 0 || !Write(dst, word, 4))
        result = kImportResultCopyFailed;
    importers::PutLE32(word, uint32_t(dataLength + pad + headBytes - 8));
    if (dst.SetFilePointer(4) < 0 || !Write(dst, word, 4))
        result = kImportResultCopyFailed;
    src.Close();
    // Closed before the commit, so the file is complete when it is renamed. An error that only
    // shows at the close also counts as a failed copy.
    if (dst.Close() < 0)
        result = kImportResultCopyFailed;
    // After a failure there is no commit, and whatever stood at the destination stays.
    if (result == 0) {
        try {
            save.Commit();
        } catch (...) {
            result = kImportResultCopyFailed;
        }
    }
    return result;
}

int32_t GetMetadata(void* slot, ImportMetadataRecord* rec)
{
    if (!rec || !rec->privateData)
        return kImportResultNoSuite;
    WavFileReader* r = ReaderOf(slot);
    if (!r)
        return kImportResultBadFormatChunk;
    // Goes in as the room in the buffer and comes back as the size the call reports. It is stored
    // even when the call fails.
    uint32_t size = rec->byteCount;
    const int32_t result = vfwGetMetaData(r->Ordinary().GetNativeHandle(), rec->chunkCode, rec->buffer, &size);
    rec->byteCount = size;
    return result;
}

int32_t SetMetadata(void* slot, ImportMetadataRecord* rec)
{
    if (!rec || !rec->privateData)
        return kImportResultNoSuite;
    WavFileReader* r = ReaderOf(slot);
    if (!r)
        return kImportResultBadFormatChunk;
    const uint32_t code = rec->chunkCode;
    // Turns the code's bytes round for the setter: 0x01020304 becomes 0x04030201.
    const uint32_t reversed = (code >> 24) | ((code >> 8) & 0xFF00) | ((code << 8) & 0xFF0000) | (code << 24);
    return vfwSetMetaData(r->Ordinary().GetNativeHandle(), reversed, rec->buffer, rec->byteCount);
}

// Stops at the end of the array when a field is full and has no terminator. The view points into
// the record, so it is valid only as long as that is.
std::string_view Field(const char* s, size_t capacity) { return std::string_view(s, strnlen(s, capacity)); }

int32_t GetTimecode(void* slot, ImportTimecodeRecord* rec)
{
    WavFileReader* r = slot ? ReaderOf(slot) : nullptr;
    if (!r || !r->Ordinary().IsOpen() || !rec)
        return kImportResultBadFormatChunk;
    // Zeroed first and the call's result not looked at, so a file without timecode gives empty
    // fields and still returns 0.
    AvTimeCodeTexts t{};
    vfwGetTimeCode(r->Ordinary().GetNativeHandle(), &t);
    importers::CopyNarrowText(rec->reelName, sizeof rec->reelName, Field(t.text0, sizeof t.text0));
    importers::CopyNarrowText(rec->timecode, sizeof rec->timecode, Field(t.text1, sizeof t.text1));
    importers::CopyNarrowText(rec->scale, sizeof rec->scale, Field(t.text2, sizeof t.text2));
    importers::CopyNarrowText(rec->description, sizeof rec->description, Field(t.text3, sizeof t.text3));
    importers::CopyNarrowText(rec->comment, sizeof rec->comment, Field(t.text4, sizeof t.text4));
    return 0;
}

int32_t SetTimecode(void* slot, ImportTimecodeRecord* rec)
{
    if (!rec || !rec->privateData)
        return kImportResultGeneric;
    WavFileReader* r = ReaderOf(slot);
    if (!r)
        return kImportResultGeneric;
    // The block has fixed places for its fields and they do not touch: the first takes bytes 0 to
    // 17 and the next starts at 28. Zeroing it first keeps stray stack bytes in the gaps from
    // reaching the file.
    char block[kAvTimeDataSize] = {};
    importers::CopyNarrowText(block + 0, 18, Field(rec->reelName, sizeof rec->reelName));
    importers::CopyNarrowText(block + 28, 18, Field(rec->timecode, sizeof rec->timecode));
    importers::CopyNarrowText(block + 56, 40, Field(rec->scale, sizeof rec->scale));
    importers::CopyNarrowText(block + 96, 40, Field(rec->description, sizeof rec->description));
    importers::CopyNarrowText(block + 136, 256, Field(rec->comment, sizeof rec->comment));
    vfwAddTimeData(r->Ordinary().GetNativeHandle(), block);
    return 0;
}

// What param1 and param2 point to depends on the selector: the slot for one call, a record or the
// private data for another. The casts here are the only place that says so, and they must match
// what the host passes.
int32_t Entry(int32_t selector, importStdParms* stdParms, void* param1, void* param2)
{
    switch (selector) {
    case kImportSelStartup:
        if (auto* init = static_cast<ImportInitRecord*>(param1)) {
            // The expressions turn byte offsets in the record into array indexes: 68 gives entry
            // 16 and 72 gives entry 17.
            init->capability[(68 - 4) / 4] = 1;
            init->capability[(72 - 4) / 4] = 1;
        }
        return kImportResultStartup;
    case kImportSelShutdown:
        // Joins the read-ahead thread while the module's code is still loaded. A later read-ahead
        // would start a new one.
        wavin::WavFileReader::StopWorker();
        importers::ReleaseModuleObject();
        return kImportResultConstant28;
    case kImportSelGetFormat: {
        // There is one format, at index 0; other indexes are refused.
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        auto* rec = static_cast<ImportFormatRecord*>(param2);
        if (!rec)
            return kImportResultGeneric;
        importers::FillFormatRecord(rec, IMPORT_FOURCC('W', 'A', 'V', 'E'), 0xE604,
                                    "$$$/Framewell/Importers/WavIn/Name=Windows WAVE audio file",
                                    "$$$/Framewell/Importers/WavIn/ShortName=Windows Waveform");
        return 0;
    }
    case kImportSelOpenFile: return OpenFile(stdParms, param1, static_cast<ImportFileAccessRecord*>(param2));
    case kImportSelGetFileInfo:
        return GetFileInfo(static_cast<ImportFileAccessRecord*>(param1), static_cast<ImportFileInfoRecord*>(param2));
    case kImportSelReadAudio: return ReadAudio(static_cast<ImportAudioRequest*>(param2));
    case kImportSelResetAudio:
        if (auto* req = static_cast<ImportAudioRequest*>(param2))
            if (auto* p = static_cast<WavPrivate*>(req->privateData))
                p->nextPosition = 0;
        return 0;
    case kImportSelReadNextAudio: {
        auto* req = static_cast<ImportAudioRequest*>(param2);
        auto* p = req ? static_cast<WavPrivate*>(req->privateData) : nullptr;
        if (!p || !p->reader)
            return kImportResultGeneric;
        // A sequential read is an ordinary read at the remembered position. The position is then
        // taken from the block reader, whatever the read returned.
        req->position = p->nextPosition;
        const int32_t r = ReadAudio(req);
        p->nextPosition = p->reader->lastPosition;
        return r;
    }
    case kImportSelGetInfoText: return InfoText(static_cast<ImportInfoTextRecord*>(param2));
    case kImportSelCanCopyRange: {
        auto* q = static_cast<ImportCopyQueryRecord*>(param1);
        auto* p = q ? static_cast<WavPrivate*>(q->privateData) : nullptr;
        // CopyRange finds frames by multiplying with a fixed frame size and copies the bytes as
        // they are, which does not work for compressed sound.
        if (p && p->reader && p->reader->converter != importers::kConvertDecoded &&
            !(p->reader->accessKind & importers::kAudioAccessSequential))
            return 0;
        return kImportResultCannotCopy;
    }
    case kImportSelCopyRange:
        return CopyRange(static_cast<ImportFileAccessRecord*>(param1), static_cast<ImportCopyRecord*>(param2));
    case kImportSelGetMetadata: return GetMetadata(param1, static_cast<ImportMetadataRecord*>(param2));
    case kImportSelSetMetadata: return SetMetadata(param1, static_cast<ImportMetadataRecord*>(param2));
    case kImportSelGetTimecode: return GetTimecode(param1, static_cast<ImportTimecodeRecord*>(param2));
    case kImportSelSetTimecode: return SetTimecode(param1, static_cast<ImportTimecodeRecord*>(param2));
    // Closing frees the file but not the private data, so the host can open the file again and go
    // on with the same clip.
    case kImportSelCloseFile: CloseReader(param1, static_cast<WavPrivate*>(param2)); return 0;
    case kImportSelDispose: return Dispose(param1, static_cast<WavPrivate*>(param2));
    case kImportSelConstant28: return kImportResultConstant28;
    case kImportSelConstant36: return kImportResultConstant36;
    default: return kImportResultUnsupported;
    }
}

} // namespace

// C linkage and default visibility let the host find this entry by its plain name.
extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    return importers::ForwardFailure(stdParms,
                                     importers::Guarded([&] { return Entry(selector, stdParms, param1, param2); }));
}
