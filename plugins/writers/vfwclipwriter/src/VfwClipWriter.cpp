/*
 * Writes AVI files front to back, with room for the headers left at the start and filled in on
 * closing. Callers open the file, add streams and markers, write chunks, then close with the final
 * counts. The first write fixes the size of the header area, and a note of each stored chunk
 * collects in mItems. When the byte budget mBytesLeft is too small for a chunk, the notes become
 * indexes, the RIFF is closed and, on volumes that take large files, an "AVIX" RIFF follows. Chunk
 * lengths are patched by seeking back, so the helpers must leave the file position at the chunk's
 * end.
 */
#include "VfwClipWriter/VfwClipWriter.h"

#include <algorithm>
#include <cstring>

#include "AvUtils/AvUtils.h"
#include "QDR/Directory.h"
#include "qelcore/String.h"

namespace VfwClipWriter {
namespace {

// The array of 5 takes four characters and the terminating zero, so a literal of another length
// does not compile. The first character goes to the low byte: "LIST" gives 0x5453494C, which Put32
// stores as L, I, S, T.
constexpr uint32_t FourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

// Write counts each stream down from here; the 1984th write in a RIFF takes the count below zero
// and is charged kIndexRoom extra bytes. FinishRiff makes every standard index that much larger
// than its entries.
constexpr int32_t kIndexCountdown = 1983;
constexpr uint32_t kIndexRoom = 16384;
constexpr size_t kItemGrowth = 2048;

// Origin 0 measures from the start of the file. The calls with a null distance and origin 1 move
// nothing and just read the current position.
bool Seek(QDR::File& file, uint64_t position)
{
    const int64_t at = int64_t(position);
    return SetFilePointer64(file.GetNativeHandle(), &at, nullptr, 0) == 0;
}

void Put16(std::vector<uint8_t>& out, uint32_t v)
{
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void Put64(std::vector<uint8_t>& out, uint64_t v)
{
    Put32(out, uint32_t(v));
    Put32(out, uint32_t(v >> 32));
}
void PutBytes(std::vector<uint8_t>& out, const void* data, size_t n)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    out.insert(out.end(), p, p + n);
}
// Fills a four-byte size field with the number of bytes that follow it. With the field at 16 and
// 100 bytes in the buffer, the size is 80. Call it before anything is appended that lies outside
// the list.
void PatchSize(std::vector<uint8_t>& out, size_t sizeAt)
{
    const uint32_t size = uint32_t(out.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i)
        out[sizeAt + i] = uint8_t(size >> (8 * i));
}

// The two upper-case hexadecimal digits of a stream number.
uint32_t StreamDigits(uint32_t stream)
{
    static const char kHex[] = "0123456789ABCDEF";
    // The high digit takes the low byte and so comes first in the file: stream 10 reads "0A". The
    // upper 16 bits stay zero for the caller to fill with the chunk type.
    return uint32_t(uint8_t(kHex[(stream >> 4) & 0xF])) | uint32_t(uint8_t(kHex[stream & 0xF])) << 8;
}

} // namespace

// --- Chunk helpers ---

uint32_t mmmWriteToFile(QDR::File& file, const void* data, uint32_t n)
{
    // An empty write succeeds before data is looked at, so a null pointer is fine with n of 0.
    if (n == 0)
        return 0;
    return file.Write(data, n) == QDR::kSuccess ? 0 : kMmmCannotWrite;
}

// Writes the chunk header at the current position. The caller sets fccType for a RIFF or LIST and
// ckid for a plain chunk. dwDataOffset records where the header starts, not the data, which is why
// users of it add 8.
uint32_t mmmCreateChunk(QDR::File& file, mmmck& ck, uint32_t flags)
{
    int64_t at = 0;
    if (SetFilePointer64(file.GetNativeHandle(), nullptr, &at, 1) != 0)
        return kMmmCannotSeek;
    ck.dwDataOffset = uint64_t(at);
    std::vector<uint8_t> header;
    if (flags & (kMmmCreateRiff | kMmmCreateList)) {
        ck.ckid = (flags & kMmmCreateRiff) ? FourCC("RIFF") : FourCC("LIST");
        // The form type counts as part of the list's content, so an empty list already has size 4.
        ck.cksize = 4;
        Put32(header, ck.ckid);
        Put32(header, 4);
        Put32(header, ck.fccType);
    } else {
        ck.cksize = 0;
        Put32(header, ck.ckid);
        Put32(header, 0);
    }
    return mmmWriteToFile(file, header.data(), uint32_t(header.size()));
}

// Grows the size in memory only; the header in the file still says 0 until mmmAscend rewrites it.
uint32_t mmmWrite(QDR::File& file, mmmck& ck, const void* data, uint32_t n)
{
    const uint32_t r = mmmWriteToFile(file, data, n);
    if (r == 0)
        ck.cksize += n;
    return r;
}

// Closes a chunk: rewrites its header with the final size, then moves behind its data and padding
// so that the next chunk can follow. Lists pass recompute, because their children were written
// without adding to cksize.
uint32_t mmmAscend(QDR::File& file, mmmck& ck, bool recompute)
{
    int64_t at = 0;
    if (SetFilePointer64(file.GetNativeHandle(), nullptr, &at, 1) != 0)
        return kMmmCannotSeek;
    // A header at 100 and a file position of 149 give a size of 41, the 8 header bytes left out.
    // The end is then 149, and the odd size asks for one pad byte there.
    if (recompute)
        ck.cksize = uint32_t(uint64_t(at) - ck.dwDataOffset - 8);
    std::vector<uint8_t> header;
    Put32(header, ck.ckid);
    Put32(header, ck.cksize);
    if (!Seek(file, ck.dwDataOffset))
        return kMmmCannotSeek;
    if (const uint32_t r = mmmWriteToFile(file, header.data(), 8))
        return r;
    // Writing the header left the position near the chunk's start, so it must be moved to the end
    // again.
    const uint64_t end = ck.dwDataOffset + 8 + ck.cksize;
    if (!Seek(file, end))
        return kMmmCannotSeek;
    if (ck.cksize & 1) {
        // The pad byte may lie at the end of the file: write it.
        const uint8_t zero = 0;
        if (uint64_t(at) <= end)
            return mmmWriteToFile(file, &zero, 1);
        if (!Seek(file, end + 1))
            return kMmmCannotSeek;
    }
    return 0;
}

uint32_t mmmWriteChunk(QDR::File& file, uint32_t ckid, const void* data, uint32_t n, mmmck* ck)
{
    int64_t at = 0;
    if (SetFilePointer64(file.GetNativeHandle(), nullptr, &at, 1) != 0)
        return kMmmCannotSeek;
    std::vector<uint8_t> bytes;
    // Room for the 8 header bytes, the data and a possible pad byte. The pad is not counted in the
    // stored size.
    bytes.reserve(n + 9);
    Put32(bytes, ckid);
    Put32(bytes, n);
    if (n)
        PutBytes(bytes, data, n);
    if (n & 1)
        bytes.push_back(0);
    if (const uint32_t r = mmmWriteToFile(file, bytes.data(), uint32_t(bytes.size())))
        return r;
    if (ck) {
        ck->ckid = ckid;
        ck->cksize = n;
        ck->dwDataOffset = uint64_t(at);
    }
    return 0;
}

// Lengthens a chunk by n bytes without writing them. The header in the file keeps its old size
// until the chunk is closed.
uint32_t mmmSkip(QDR::File& file, mmmck& ck, uint32_t n)
{
    if (!Seek(file, ck.dwDataOffset + 8 + ck.cksize + n))
        return kMmmCannotSeek;
    ck.cksize += n;
    return 0;
}

// --- Writer ---

uint32_t VfwClipWriter::Marker::Size() const
{
    // Must agree byte for byte with what WriteHeaderArea emits, since it is used both for the
    // reserve and for the list's own size. The 40 are 8 for the list header, 4 for "mark", 12 for
    // "strm" and 16 for "time"; a duration adds 16.
    uint32_t size = duration != 0 ? 56 : 40;
    for (const std::string& t : texts)
        if (!t.empty())
            size += 8 + uint32_t((t.size() + 2) & ~size_t(1)); // the zero included, padded to even
    return size;
}

VfwClipWriter::VfwClipWriter() = default;

// Destroying an open writer just closes the file. No index or header is written, so the
// placeholder form type stays in place.
VfwClipWriter::~VfwClipWriter()
{
    if (mFile.IsOpen())
        mFile.Close();
    ReleaseAll();
    mMarkers.clear();
}

void VfwClipWriter::ReleaseAll()
{
    for (Stream& s : mStreams) {
        s.format.clear();
        s.superIndex.clear();
        s.superIndex.shrink_to_fit();
    }
    mItems.clear();
    mItems.shrink_to_fit();
}

bool VfwClipWriter::Tell(uint64_t& position)
{
    int64_t at = 0;
    if (SetFilePointer64(mFile.GetNativeHandle(), nullptr, &at, 1) != 0)
        return false;
    position = uint64_t(at);
    return true;
}

uint32_t VfwClipWriter::Open(const char16_t* path, const MainAVIHeader& mainHeader)
{
    if (!path || mFile.IsOpen())
        return kAviErrOpen;
    mPath = path;
    if (mFile.Create(mPath, QDR::File::kAccessReadWrite, QDR::File::kShareRead, QDR::File::kCreateAlways) !=
        QDR::kSuccess)
        return kAviErrOpen;
    mHeader = mainHeader;
    // AddStream does the counting, so a count supplied by the caller is dropped.
    mHeader.dwStreams = 0;
    uint64_t limit = 0;
    if (QDR::DiskUtils::GetMaxFileSize(mPath, limit) < 0) {
        mFile.Close();
        return kAviErrOpen;
    }
    mMaxFileSize = limit;
    // Below 2 GiB the whole file is one RIFF: mMaxRiffs of 0 makes BeginNextRiff fail, and no
    // super index space is set aside.
    if (limit < 0x80000000ull) {
        mRiffLimit = uint32_t(limit);
        mMaxRiffs = 0;
        mSuperIndexCapacity = 0;
    } else {
        mRiffLimit = 0x80000000u;
        // For a 4 GiB limit and 100 announced frames this is min(2 * 2 + 2, 100) + 2 = 8. Each
        // RIFF adds at most one super index entry per stream, so a capacity of at least mMaxRiffs
        // holds them all.
        const uint64_t riffs = std::min<uint64_t>((limit >> 31) * 2 + 2, mHeader.dwTotalFrames) + 2;
        mMaxRiffs = uint32_t(std::min<uint64_t>(riffs, 0xFFFF));
        mSuperIndexCapacity = std::max<uint32_t>(mHeader.dwTotalFrames / 1983 + 1, mMaxRiffs);
    }
    mItems.reserve(kItemGrowth);
    mRiffIndex = 0;
    mHeaderSize = 0;
    return 0;
}

// Copies the format and derives the header fields that depend on it. The stream count goes up
// last, so a refused stream leaves the count and outIndex as they were.
uint32_t VfwClipWriter::AddStream(uint32_t* outIndex, const AVIStreamHeader& streamHeader, const void* format,
                                  uint32_t formatSize)
{
    if (mHeader.dwStreams >= 16 || (formatSize && !format))
        return kAviErrBadParameter;
    Stream& s = mStreams[mHeader.dwStreams];
    try {
        s.format.assign(static_cast<const uint8_t*>(format), static_cast<const uint8_t*>(format) + formatSize);
    } catch (const std::bad_alloc&) {
        return kAviErrMemory;
    }
    s.header = streamHeader;
    s.header.dwLength = 0;
    // Formats shorter than the field asked for read as 0 instead of running past the end.
    auto read32 = [&](size_t at) {
        uint32_t v = 0;
        if (at + 4 <= s.format.size())
            std::memcpy(&v, s.format.data() + at, 4);
        return v;
    };
    // Audio time is counted in blocks: bytes per second over block align gives blocks per second,
    // as in 192000 / 4 = 48000. The caller's rate and scale are overwritten.
    if (s.header.fccType == FourCC("auds")) {
        uint16_t blockAlign = 0;
        if (s.format.size() >= 14)
            std::memcpy(&blockAlign, s.format.data() + 12, 2);
        s.header.dwSampleSize = blockAlign;
        s.header.dwScale = blockAlign;
        s.header.dwRate = read32(8);
    } else {
        s.header.dwSampleSize = 0;
        if (s.header.dwRate == 0 || s.header.dwScale == 0) {
            s.header.dwRate = 15;
            s.header.dwScale = 1;
        }
        if (s.header.fccType == FourCC("vids")) {
            // With several video streams, the main header ends up with the largest width and the
            // largest height, possibly from different streams.
            mHeader.dwWidth = std::max(mHeader.dwWidth, read32(4));
            mHeader.dwHeight = std::max(mHeader.dwHeight, read32(8));
        }
    }
    s.superIndex.clear();
    s.largestChunk = 0;
    if (outIndex)
        *outIndex = mHeader.dwStreams;
    ++mHeader.dwStreams;
    return 0;
}

void VfwClipWriter::AddMarker(int64_t time, int64_t duration, const char* chapter, const char* comment,
                              const char* link, const char* target)
{
    Marker m;
    m.time = time;
    m.duration = duration;
    // Comment comes before chapter here, unlike in the parameters. The order must match kTags in
    // WriteHeaderArea, because texts are paired with tags by index.
    const char* texts[4] = {comment, chapter, link, target};
    for (int i = 0; i < 4; ++i) {
        if (!texts[i] || !*texts[i])
            continue;
        // The thread's code page here is UTF-8; a text that does not
        // survive the trip through UTF-16 is left out.
        const std::string narrow(texts[i]);
        const std::string back = zereviz::utility::UTF16to8(zereviz::utility::UTF8to16(narrow));
        if (back != narrow)
            continue;
        m.texts[i] = back;
    }
    mMarkers.push_back(std::move(m));
}

// Runs once, at the first write or at closing if nothing was written. The size is measured from
// the streams and markers present now; whatever is added later has to fit into the slack, or
// WriteHeaderArea fails.
uint32_t VfwClipWriter::ReserveHeaderArea()
{
    uint64_t size = 6992;
    for (uint32_t i = 0; i < mHeader.dwStreams; ++i)
        size += mStreams[i].format.size() + 16ull * mSuperIndexCapacity + 116;
    for (const Marker& m : mMarkers)
        size += m.Size();
    if (size >= mRiffLimit)
        return kAviErrWrite;
    mHeaderSize = uint32_t(size);
    for (uint32_t i = 0; i < mHeader.dwStreams; ++i)
        mStreams[i].countdown = kIndexCountdown;
    if (!Seek(mFile, 0))
        return kAviErrWrite;
    // Until the real headers replace it, the file carries this form type in place of "AVI ". The
    // seek then leaves a gap, and "movi" starts exactly at mHeaderSize.
    mRiffCk = mmmck{0, 0, FourCC("JUNQ"), 0};
    if (mmmCreateChunk(mFile, mRiffCk, kMmmCreateRiff) != 0 || !Seek(mFile, mHeaderSize))
        return kAviErrWrite;
    mMoviCk = mmmck{0, 0, FourCC("movi"), 0};
    if (mmmCreateChunk(mFile, mMoviCk, kMmmCreateList) != 0)
        return kAviErrWrite;
    mRiffStart = 0;
    mRiffFinished = false;
    mBytesLeft = mRiffLimit - 40 * mHeader.dwStreams - mHeaderSize - 20;
    return 0;
}

// Stores one chunk and notes it for the indexes. The space is checked before anything is written,
// counting the index entries the chunk will need later, so that the RIFF can still be finished
// within its limit.
uint32_t VfwClipWriter::Write(uint32_t stream, const void* data, uint32_t size, uint16_t twoCC, uint32_t flags)
{
    if (stream >= mHeader.dwStreams || !mFile.IsOpen() || (size && !data))
        return kAviErrBadParameter;
    if (mHeaderSize == 0)
        if (const uint32_t r = ReserveHeaderArea())
            return r;
    // Empty audio chunks are dropped with success. Empty chunks of other types go on and are
    // stored with size 0.
    if (size == 0 && twoCC == uint16_t('w' | 'b' << 8))
        return 0;
    Stream& s = mStreams[stream];
    // 32 is the sum of the 8-byte chunk header, 16 bytes in idx1 and 8 bytes in a standard index.
    uint64_t cost = uint64_t(size) + 32;
    if (--s.countdown < 0) {
        s.countdown = kIndexCountdown;
        cost += kIndexRoom;
    }
    const bool interleaved = (mHeader.dwFlags & kAviFlagInterleaved) != 0;
    // Opening a "rec " list costs 12 bytes of header and 16 of idx1 entry. Twice the largest chunk
    // so far of every other stream is added, which leaves room for their data in the same RIFF.
    if (interleaved && mRecCk.fccType == 0) {
        cost += 28;
        for (uint32_t i = 0; i < mHeader.dwStreams; ++i)
            if (i != stream)
                cost += 2ull * mStreams[i].largestChunk;
    }
    if (cost > mBytesLeft)
        if (const uint32_t r = BeginNextRiff(uint32_t(std::min<uint64_t>(cost, 0xFFFFFFFFull))))
            return r;
    if (cost > mBytesLeft)
        return kAviErrWrite;
    if (interleaved && mRecCk.fccType == 0) {
        mRecCk = mmmck{0, 0, FourCC("rec "), 0};
        if (mmmCreateChunk(mFile, mRecCk, kMmmCreateList) != 0)
            return kAviErrWrite;
        mBytesLeft -= 28;
        if (mItems.size() == mItems.capacity())
            mItems.reserve(mItems.size() + kItemGrowth);
        mRecItem = mItems.size();
        // Flag 1 marks the entry as a list, which keeps it out of the standard indexes. Its size
        // is 0 until FinishRiff closes the list and fills it in through mRecItem, an index that
        // stays valid when mItems reallocates.
        mItems.push_back({FourCC("rec "), 1, uint32_t(mRecCk.dwDataOffset - mRiffStart), 0});
    }
    // Digits in the low half and type in the high half spell codes such as "01wb". A type whose
    // second character is below the space becomes "xx".
    const uint32_t code = StreamDigits(stream) | uint32_t(twoCC < 0x2000 ? uint16_t('x' | 'x' << 8) : twoCC) << 16;
    s.chunkCode = code;
    mmmck ck{code, 0, 0, 0};
    if (mmmCreateChunk(mFile, ck, 0) != 0)
        return kAviErrWrite;
    mBytesLeft -= uint32_t(cost);
    if (mmmWrite(mFile, ck, data, size) != 0 || mmmAscend(mFile, ck, false) != 0)
        return kAviErrWrite;
    // Sample-based streams grow by whole blocks, 7680 bytes at 4 per block being 1920; others grow
    // by one per chunk.
    if (!(flags & kAviIndexNoTime))
        s.header.dwLength += s.header.dwSampleSize ? size / s.header.dwSampleSize : 1;
    try {
        if (mItems.size() == mItems.capacity())
            mItems.reserve(mItems.size() + kItemGrowth);
        mItems.push_back({code, flags, uint32_t(ck.dwDataOffset - mRiffStart), size});
    } catch (const std::bad_alloc&) {
        return kAviErrMemory;
    }
    s.largestChunk = std::max(s.largestChunk, size);
    mHeader.dwSuggestedBufferSize = std::max(mHeader.dwSuggestedBufferSize, size);
    return 0;
}

// Finishes the current RIFF and opens an "AVIX" one. The old RIFF is completed even when no
// further one is permitted, so a full file can still be closed properly.
uint32_t VfwClipWriter::BeginNextRiff(uint32_t cost)
{
    const uint32_t n = mRiffIndex + 1;
    if (const uint32_t r = FinishRiff(n < mMaxRiffs))
        return r;
    if (n >= mMaxRiffs)
        return kAviErrWrite;
    mBytesLeft = mRiffLimit - 40 * mHeader.dwStreams - 24;
    for (uint32_t i = 0; i < mHeader.dwStreams; ++i)
        mStreams[i].countdown = kIndexCountdown;
    if (cost > mBytesLeft)
        return kAviErrWrite;
    mRiffCk = mmmck{0, 0, FourCC("AVIX"), 0};
    if (mmmCreateChunk(mFile, mRiffCk, kMmmCreateRiff) != 0)
        return kAviErrWrite;
    // Offsets noted in mItems count from this point, which keeps them within 32 bits however long
    // the file gets.
    mRiffStart = mRiffCk.dwDataOffset;
    mMoviCk = mmmck{0, 0, FourCC("movi"), 0};
    if (mmmCreateChunk(mFile, mMoviCk, kMmmCreateList) != 0)
        return kAviErrWrite;
    mRiffFinished = false;
    mRiffIndex = n;
    return 0;
}

// Closes the open RIFF from the inside out: the "rec " list, standard indexes inside "movi",
// "movi" itself, idx1 behind it, then the RIFF. Each step relies on the file standing at the end
// of the one before.
uint32_t VfwClipWriter::FinishRiff(bool withStandardIndexes)
{
    if (mRecCk.fccType != 0) {
        if (mmmAscend(mFile, mRecCk, true) != 0)
            return kAviErrWrite;
        mItems[mRecItem].size = mRecCk.cksize;
        mRecCk = mmmck{};
    }
    mBytesLeft = 0;
    // A write that found the file full has already done this work, so closing afterwards must not
    // index the RIFF twice.
    if (mRiffFinished)
        return 0;
    mRiffFinished = true;

    // A file that ends within its first RIFF gets idx1 alone. Once there is a second RIFF, every
    // RIFF has standard indexes.
    if (withStandardIndexes || mRiffIndex != 0) {
        for (uint32_t i = 0; i < mHeader.dwStreams; ++i) {
            Stream& s = mStreams[i];
            std::vector<const Item*> mine;
            for (const Item& item : mItems)
                if (!(item.flags & 1) && (item.code & 0xFFFF) == StreamDigits(i))
                    mine.push_back(&item);
            if (mine.empty())
                continue;
            if (s.superIndex.size() >= mSuperIndexCapacity)
                return kAviErrWrite;
            uint64_t position = 0;
            if (!Tell(position))
                return kAviErrSeek;
            uint64_t bytes = 0;
            for (const Item* item : mine)
                bytes += item->size;
            const uint32_t j = uint32_t(mine.size());
            const uint32_t chunkSize = 8 * j + kIndexRoom;
            try {
                // The super index entry points at the index chunk about to be written here; its
                // size includes the 8 header bytes. The duration is in blocks for sample-based
                // streams and in chunks otherwise.
                s.superIndex.push_back(
                    {position, chunkSize + 8, s.header.dwSampleSize ? uint32_t(bytes / s.header.dwSampleSize) : j});
            } catch (const std::bad_alloc&) {
                return kAviErrMemory;
            }
            std::vector<uint8_t> index;
            index.reserve(chunkSize);
            Put16(index, 2);
            index.push_back(0);
            index.push_back(1);
            Put32(index, j);
            Put32(index, s.chunkCode);
            Put64(index, mRiffStart);
            Put32(index, 0);
            for (const Item* item : mine) {
                // Standard index offsets point at the data, hence the 8 past the chunk header. The
                // top bit of the size marks a chunk that is not a key frame.
                Put32(index, item->offset + 8);
                Put32(index, item->size | ((item->flags & kAviIndexKeyFrame) ? 0 : 0x80000000u));
            }
            index.resize(chunkSize, 0);
            if (mmmWriteChunk(mFile, StreamDigits(i) | uint32_t('i' | 'x' << 8) << 16, index.data(), chunkSize,
                              nullptr) != 0)
                return kAviErrWrite;
        }
    }
    if (mmmAscend(mFile, mMoviCk, true) != 0)
        return kAviErrWrite;
    if (mRiffIndex == 0) {
        std::vector<uint8_t> idx1;
        idx1.reserve(mItems.size() * 16);
        for (const Item& item : mItems) {
            Put32(idx1, item.code);
            Put32(idx1, item.flags);
            // idx1 offsets count from the "movi" code, which lies 8 bytes into the list. The first
            // chunk follows that code directly and so gets offset 4.
            Put32(idx1, uint32_t(item.offset - (mMoviCk.dwDataOffset + 8)));
            Put32(idx1, item.size);
        }
        if (mmmWriteChunk(mFile, FourCC("idx1"), idx1.data(), uint32_t(idx1.size()), nullptr) != 0)
            return kAviErrWrite;
        // Taken before the RIFF is closed; WriteHeaderArea needs it because it writes the first
        // RIFF header anew.
        if (!Tell(mFirstRiffEnd))
            return kAviErrSeek;
    }
    if (mmmAscend(mFile, mRiffCk, true) != 0)
        return kAviErrWrite;
    mItems.clear();
    return 0;
}

// Builds the whole header area in memory and writes it over the reserve in one go. The result is
// exactly mHeaderSize bytes long, so the "movi" list behind it is untouched.
uint32_t VfwClipWriter::WriteHeaderArea(uint32_t totalFrames)
{
    std::vector<uint8_t> h;
    h.reserve(mHeaderSize);
    Put32(h, FourCC("RIFF"));
    Put32(h, uint32_t(mFirstRiffEnd - 8));
    Put32(h, FourCC("AVI "));
    Put32(h, FourCC("LIST"));
    const size_t hdrlSize = h.size();
    Put32(h, 0);
    Put32(h, FourCC("hdrl"));
    Put32(h, FourCC("avih"));
    Put32(h, 56);
    // Copies the struct as it lies in memory, so its first 56 bytes must have the layout of the
    // file format. The same holds for the stream headers.
    PutBytes(h, &mHeader, 56);
    for (uint32_t i = 0; i < mHeader.dwStreams; ++i) {
        Stream& s = mStreams[i];
        Put32(h, FourCC("LIST"));
        const size_t strlSize = h.size();
        Put32(h, 0);
        Put32(h, FourCC("strl"));
        Put32(h, FourCC("strh"));
        Put32(h, 56);
        AVIStreamHeader header = s.header;
        header.dwSuggestedBufferSize = std::max(header.dwSuggestedBufferSize, s.largestChunk);
        PutBytes(h, &header, 56);
        Put32(h, FourCC("strf"));
        Put32(h, uint32_t(s.format.size()));
        PutBytes(h, s.format.data(), s.format.size());
        if (s.format.size() & 1)
            h.push_back(0);
        if (!s.superIndex.empty()) {
            Put32(h, FourCC("indx"));
            // The declared size covers the full capacity rather than the entries in use; the
            // unused ones are zeroed below.
            Put32(h, 24 + 16 * mSuperIndexCapacity);
            Put16(h, 4);
            h.push_back(0);
            h.push_back(0);
            Put32(h, uint32_t(s.superIndex.size()));
            Put32(h, s.chunkCode);
            Put32(h, 0), Put32(h, 0), Put32(h, 0);
            for (const SuperIndexEntry& e : s.superIndex) {
                Put64(h, e.offset);
                Put32(h, e.size);
                Put32(h, e.duration);
            }
            h.resize(h.size() + 16 * (mSuperIndexCapacity - s.superIndex.size()), 0);
        }
        PatchSize(h, strlSize);
    }
    if (mRiffIndex > 0) {
        Put32(h, FourCC("LIST"));
        // 4 for "odml", 8 for the "dmlh" header and 248 for its data, which is the frame count and
        // 244 zero bytes.
        Put32(h, 260);
        Put32(h, FourCC("odml"));
        Put32(h, FourCC("dmlh"));
        Put32(h, 248);
        Put32(h, totalFrames);
        h.resize(h.size() + 244, 0);
    }
    PatchSize(h, hdrlSize);
    if (!mMarkers.empty()) {
        Put32(h, FourCC("LIST"));
        const size_t mrksSize = h.size();
        Put32(h, 0);
        Put32(h, FourCC("mrks"));
        static const char* const kTags[4] = {"cmnt", "chap", "href", "trgt"};
        for (const Marker& m : mMarkers) {
            Put32(h, FourCC("LIST"));
            Put32(h, m.Size() - 8);
            Put32(h, FourCC("mark"));
            Put32(h, FourCC("strm"));
            Put32(h, 4);
            Put32(h, 0);
            Put32(h, FourCC("time"));
            Put32(h, 8);
            Put64(h, uint64_t(m.time));
            if (m.duration != 0) {
                Put32(h, FourCC("dura"));
                Put32(h, 8);
                Put64(h, uint64_t(m.duration));
            }
            for (int t = 0; t < 4; ++t) {
                if (m.texts[t].empty())
                    continue;
                const uint32_t n = uint32_t(m.texts[t].size() + 1);
                PutBytes(h, kTags[t], 4);
                Put32(h, n);
                PutBytes(h, m.texts[t].c_str(), n);
                if (n & 1)
                    h.push_back(0);
            }
        }
        PatchSize(h, mrksSize);
    }
    // The filler chunk needs 8 bytes for its own header, so even an exact fit must leave that
    // much.
    if (h.size() + 8 > mHeaderSize)
        return kAviErrWrite;
    Put32(h, FourCC("JUNQ"));
    // The tag is already in the buffer here. With 1000 bytes of headers and an area of 7000, this
    // gives 7000 - 1004 - 4 = 5992, and the filler ends at 7000.
    Put32(h, uint32_t(mHeaderSize - h.size() - 4));
    h.resize(mHeaderSize, 0);
    if (!Seek(mFile, 0) || mmmWriteToFile(mFile, h.data(), uint32_t(h.size())) != 0)
        return kAviErrWrite;
    return 0;
}

// Finishes the last RIFF, then writes the headers, which need the index positions and lengths
// found on the way. Both counts being 0 means giving up: the file is closed without indexes or
// headers.
uint32_t VfwClipWriter::Close(uint32_t frameCount, uint32_t audioLength)
{
    if (!mFile.IsOpen())
        return kAviErrWrite;
    if (frameCount == 0 && audioLength == 0) {
        ReleaseAll();
        return mFile.Close() == QDR::kSuccess ? 0 : kAviErrWrite;
    }
    uint32_t result = 0;
    if (mHeaderSize == 0 && mHeader.dwStreams > 0)
        result = ReserveHeaderArea();
    if (result == 0)
        result = FinishRiff(mRiffIndex != 0);
    if (result == 0 && mHeader.dwStreams > 0) {
        Stream& first = mStreams[0];
        mHeader.dwMicroSecPerFrame =
            first.header.dwRate ? uint32_t(uint64_t(first.header.dwScale) * 1000000ull / first.header.dwRate) : 0;
        uint32_t total = mHeader.dwTotalFrames;
        // The caller's counts replace the lengths tallied by Write for the first stream and,
        // behind a video stream, for the second.
        if (first.header.fccType == FourCC("vids")) {
            total = frameCount;
            first.header.dwLength = frameCount;
            if (mHeader.dwStreams > 1)
                mStreams[1].header.dwLength = audioLength;
        } else if (first.header.fccType == FourCC("auds")) {
            // Without video a frame is one millisecond: 19200 blocks at rate 192000 and scale 4
            // make 19200 * 1000 / 192000 * 4 = 400.
            mHeader.dwMicroSecPerFrame = 1000;
            first.header.dwLength = audioLength;
            total = first.header.dwRate
                        ? uint32_t(uint64_t(audioLength) * 1000ull / first.header.dwRate * first.header.dwScale)
                        : 0;
        }
        mHeader.dwFlags |= kAviIndexKeyFrame; // has index
        mHeader.dwTotalFrames = total;
        // In a file of several RIFFs the main header counts just the first one; the full total
        // goes into "dmlh".
        if (!first.superIndex.empty())
            mHeader.dwTotalFrames = first.superIndex[0].duration;
        result = WriteHeaderArea(total);
    }
    // Must follow WriteHeaderArea, which still reads the formats and super indexes.
    ReleaseAll();
    // A failed close is reported, but it does not hide an earlier error.
    if (mFile.Close() != QDR::kSuccess && result == 0)
        result = kAviErrWrite;
    return result;
}

} // namespace VfwClipWriter
