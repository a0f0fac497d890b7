/*
 * Builds the blocks of an animated GIF and prepares the 8-bit images that go into them. gifCopy
 * turns 32-bit frames into palette indices, SmallestDifferentRect finds the area that changed, and
 * EncodeGIF compresses that area. Header and image blocks are gathered in a BlockWriter and copied
 * to the caller's memory in one step, so a block that does not fit leaves the cursor and memory as
 * they were. The file order is AddGIFHeader, one EncodeGIF per image, then AddGIF89aTrailer, with
 * the same cursor passed along.
 */
#include "AvUtils/GIF.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <vector>

namespace {

// The stride test also rules out negative strides. The size of the pixel buffer cannot be checked
// here and is the caller's duty.
bool ValidOffscreen(const AvOffscreen* o)
{
    return o != nullptr && o->pixels != nullptr && o->width > 0 && o->height > 0 && o->stride >= o->width;
}

// Appends bytes to the caller's block, never past its end.
class BlockWriter {
public:
    // Bytes collect in mBytes; the caller's block is not touched until Commit.
    BlockWriter(uint8_t* cursor, uint8_t* end) : mCursor(cursor), mEnd(end) {}
    void Byte(uint8_t b) { mBytes.push_back(b); }
    // Low byte first, as GIF stores its 16-bit fields: 320 becomes 40 01 (hex).
    void Word(uint32_t w)
    {
        Byte(uint8_t(w));
        Byte(uint8_t(w >> 8));
    }
    void Bytes(const void* data, size_t n)
    {
        const auto* p = static_cast<const uint8_t*>(data);
        mBytes.insert(mBytes.end(), p, p + n);
    }
    // Copies what was built when it fits with `spare` bytes to spare.
    bool Commit(uint8_t** cursor, size_t spare)
    {
        // The order test comes first because a negative difference cast to size_t would look like
        // a huge amount of room.
        if (mEnd < mCursor || size_t(mEnd - mCursor) < mBytes.size() + spare)
            return false;
        std::memcpy(mCursor, mBytes.data(), mBytes.size());
        *cursor = mCursor + mBytes.size();
        return true;
    }
    // Lets CompressLZW append to the same buffer, so its output passes the same room check.
    std::vector<uint8_t>& Data() { return mBytes; }

private:
    uint8_t* mCursor;
    uint8_t* mEnd;
    std::vector<uint8_t> mBytes;
};

// Variable-length LZW codes, least significant bit first, in sub-blocks of
// at most 255 bytes.
class CodeWriter {
public:
    explicit CodeWriter(std::vector<uint8_t>& out) : mOut(out) {}
    // Fewer than 8 bits remain between calls, so with a 12-bit code at most 19 are held, well
    // within 32. The 3-bit codes 4, 1, 6 make 396 (18C hex): 8C goes out and one bit stays.
    void Put(uint32_t code, int bits)
    {
        mAccumulator |= code << mBitCount;
        mBitCount += bits;
        while (mBitCount >= 8) {
            Emit(uint8_t(mAccumulator));
            mAccumulator >>= 8;
            mBitCount -= 8;
        }
    }
    void Finish()
    {
        // The last partial byte goes out with zeros in its unused high bits.
        if (mBitCount > 0)
            Emit(uint8_t(mAccumulator));
        Flush();
        mOut.push_back(0); // block terminator
    }

private:
    void Emit(uint8_t b)
    {
        mBlock[mBlockSize++] = b;
        // 255 is the most a sub-block's single length byte can state.
        if (mBlockSize == 255)
            Flush();
    }
    void Flush()
    {
        // An empty sub-block would read as the terminator. Finish gets here with nothing pending
        // when the data filled the last sub-block exactly.
        if (mBlockSize == 0)
            return;
        mOut.push_back(uint8_t(mBlockSize));
        mOut.insert(mOut.end(), mBlock, mBlock + mBlockSize);
        mBlockSize = 0;
    }

    std::vector<uint8_t>& mOut;
    uint32_t mAccumulator = 0;
    int mBitCount = 0;
    uint8_t mBlock[255];
    int mBlockSize = 0;
};

// The string table as a hash of (prefix code, next index) -> code.
class StringTable {
public:
    static constexpr int kSize = 8191; // prime, above twice the 4096 codes
    StringTable() { Clear(); }
    // Resetting the keys is enough, as a code is read only where its key matches. Real keys are
    // never negative, so -1 can mark a free slot.
    void Clear() { std::fill(std::begin(mKeys), std::end(mKeys), -1); }
    int Find(int32_t key) const
    {
        // Linear probing ends at the key or a free slot. There is always a free one, because
        // CompressLZW clears the table when the codes reach 4096.
        for (int slot = Hash(key);; slot = (slot + 1) % kSize) {
            if (mKeys[slot] == -1)
                return -1;
            if (mKeys[slot] == key)
                return mCodes[slot];
        }
    }
    // Does not look for duplicates; CompressLZW calls it only after Find has missed.
    void Add(int32_t key, int code)
    {
        int slot = Hash(key);
        while (mKeys[slot] != -1)
            slot = (slot + 1) % kSize;
        mKeys[slot] = key;
        mCodes[slot] = uint16_t(code);
    }

private:
    static int Hash(int32_t key) { return int((uint32_t(key) * 2654435761u) % kSize); }
    int32_t mKeys[kSize];
    uint16_t mCodes[kSize];
};

// Writes the code size byte, then the LZW codes in sub-blocks. Every index must be below 1 <<
// minCodeSize, or it would collide with the clear and end codes. Indices 1, 1, 1 at size 2 give
// the codes 4 (clear), 1, 6, 5 (end), which come out as 02 02 8C 0B 00 (hex).
void CompressLZW(std::vector<uint8_t>& out, int minCodeSize, const std::vector<uint8_t>& indices)
{
    out.push_back(uint8_t(minCodeSize));
    CodeWriter writer(out);
    const int clearCode = 1 << minCodeSize;
    const int endCode = clearCode + 1;
    int codeSize = minCodeSize + 1;
    // At size 8, clear is 256, end is 257, the first new string is 258, and codes start 9 bits
    // wide.
    int nextCode = clearCode + 2;
    // On the heap because the table takes about 48 KB.
    auto table = std::make_unique<StringTable>();

    writer.Put(uint32_t(clearCode), codeSize);
    if (indices.empty()) {
        writer.Put(uint32_t(endCode), codeSize);
        writer.Finish();
        return;
    }
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const int c = indices[i];
        // The prefix stays below 4096 and c below 256, so each pair has its own 20-bit key.
        const int32_t key = (prefix << 8) | c;
        const int found = table->Find(key);
        if (found >= 0) {
            // The string is already known: keep extending it and write nothing yet.
            prefix = found;
            continue;
        }
        writer.Put(uint32_t(prefix), codeSize);
        // While codes are 9 bits wide, adding 511 changes nothing; adding 512 makes nextCode 513
        // and widens them to 10.
        table->Add(key, nextCode++);
        // The reader widens its codes one entry later than the writer adds it.
        if (nextCode > (1 << codeSize) && codeSize < 12)
            ++codeSize;
        // Codes may not exceed 12 bits, so once 4095 is used the table starts over. The clear code
        // must go out at the old width, before codeSize is reset, because the reader is still
        // reading at that width.
        if (nextCode == 4096) {
            writer.Put(uint32_t(clearCode), codeSize);
            table->Clear();
            codeSize = minCodeSize + 1;
            nextCode = clearCode + 2;
        }
        prefix = c;
    }
    // The string being matched when the input ends has not been written yet.
    writer.Put(uint32_t(prefix), codeSize);
    // The reader adds its delayed entry after this last code, hence >= here and > in the loop:
    // with nextCode at 512 the end code takes 10 bits.
    if (nextCode >= (1 << codeSize) && codeSize < 12)
        ++codeSize;
    writer.Put(uint32_t(endCode), codeSize);
    writer.Finish();
}

} // namespace

extern "C" {

// Overwrites the whole struct without freeing pixels it already holds, so the owner must free
// those first.
int32_t newOffscreen(AvOffscreen* offscreen, const AvRect* bounds)
{
    if (offscreen == nullptr || bounds == nullptr)
        return kAvErrBadParameter;
    // Cleared before the checks, so after a failure pixels is null unless an argument was null.
    std::memset(offscreen, 0, sizeof *offscreen);
    // Taken in 64 bits, since the difference of two extreme 32-bit coordinates would overflow.
    const int64_t width = int64_t(bounds->right) - bounds->left;
    const int64_t height = int64_t(bounds->bottom) - bounds->top;
    // 65,535 is the largest size GIF's 16-bit fields can hold.
    if (width <= 0 || height <= 0 || width > 65535 || height > 65535)
        return kAvErrBadParameter;
    auto* pixels = static_cast<uint8_t*>(std::calloc(size_t(width) * size_t(height), 1));
    if (pixels == nullptr)
        return kAvErrOutOfMemory;
    offscreen->pixels = pixels;
    offscreen->width = int32_t(width);
    offscreen->height = int32_t(height);
    offscreen->stride = int32_t(width);
    offscreen->bounds = *bounds;
    return kAvNoError;
}

void compZeroPixels(AvOffscreen* offscreen)
{
    if (!ValidOffscreen(offscreen))
        return;
    // Row by row, so padding between width and stride is left as it is.
    for (int32_t y = 0; y < offscreen->height; ++y)
        std::memset(offscreen->pixels + size_t(y) * size_t(offscreen->stride), 0, size_t(offscreen->width));
}

int32_t CopyOffscreens(AvOffscreen* destination, const AvOffscreen* source)
{
    if (!ValidOffscreen(destination) || !ValidOffscreen(source))
        return kAvErrBadParameter;
    const int32_t w = std::min(destination->width, source->width);
    const int32_t h = std::min(destination->height, source->height);
    // memmove allows both offscreens to share pixels. Destination pixels outside the common part
    // keep their values.
    for (int32_t y = 0; y < h; ++y)
        std::memmove(destination->pixels + size_t(y) * size_t(destination->stride),
                     source->pixels + size_t(y) * size_t(source->stride), size_t(w));
    return kAvNoError;
}

int32_t SmallestDifferentRect(const AvOffscreen* image, const AvOffscreen* reference, AvRect* outRect)
{
    if (!ValidOffscreen(image) || !ValidOffscreen(reference) || outRect == nullptr)
        return 0;
    if (image->width != reference->width || image->height != reference->height) {
        *outRect = AvRect{0, 0, image->width, image->height};
        return 1;
    }
    // Start values that the first differing row is sure to replace. Differences in columns 3 to 7
    // of rows 2 to 5 end as {3, 2, 8, 6}, right and bottom being exclusive.
    int32_t left = image->width, right = -1, top = -1, bottom = -1;
    for (int32_t y = 0; y < image->height; ++y) {
        const uint8_t* a = image->pixels + size_t(y) * size_t(image->stride);
        const uint8_t* b = reference->pixels + size_t(y) * size_t(reference->stride);
        // Besides skipping equal rows, this guarantees that the two scans below meet a difference
        // before leaving the row.
        if (std::memcmp(a, b, size_t(image->width)) == 0)
            continue;
        if (top < 0)
            top = y;
        bottom = y;
        int32_t x0 = 0;
        while (a[x0] == b[x0])
            ++x0;
        int32_t x1 = image->width - 1;
        while (a[x1] == b[x1])
            --x1;
        left = std::min(left, x0);
        right = std::max(right, x1);
    }
    // No row differed; outRect is left unwritten.
    if (top < 0)
        return 0;
    *outRect = AvRect{left, top, right + 1, bottom + 1};
    return 1;
}

int32_t gifCopy(const void* pixels, int32_t stride, AvOffscreen* destination, const uint32_t* /*colourTable*/,
                int32_t /*dither*/, int32_t* outReserved, int32_t sourceFormat, int32_t transparentIndex,
                const uint8_t* inverseTable, int32_t bottomUp)
{
    if (outReserved != nullptr)
        *outReserved = 0;
    if (pixels == nullptr || !ValidOffscreen(destination) || inverseTable == nullptr || sourceFormat != 0)
        return kAvErrBadParameter;
    const int64_t rowBytes = int64_t(destination->width) * 4;
    // A negative stride is accepted by its size. A negative transparentIndex passes and turns the
    // alpha test off.
    if (std::abs(int64_t(stride)) < rowBytes || transparentIndex > 255)
        return kAvErrBadParameter;
    const auto* base = static_cast<const uint8_t*>(pixels);
    for (int32_t y = 0; y < destination->height; ++y) {
        // With a height of 3 and bottomUp set, output row 0 reads source row 2.
        const int32_t sourceRow = bottomUp ? destination->height - 1 - y : y;
        const uint8_t* src = base + int64_t(sourceRow) * stride;
        uint8_t* dst = destination->pixels + size_t(y) * size_t(destination->stride);
        for (int32_t x = 0; x < destination->width; ++x, src += 4) {
            // The source bytes are blue, green, red, alpha, hence the reversed order in the
            // lookup. Red 255, green 128, blue 0 give 31 x 1024 + 16 x 32 = 32,256.
            if (transparentIndex >= 0 && src[3] < 128)
                dst[x] = uint8_t(transparentIndex);
            else
                dst[x] = inverseTable[AvInverseTableIndex(src[2], src[1], src[0])];
        }
    }
    return kAvNoError;
}

int32_t AddGIFHeader(uint8_t** cursor, uint8_t* end, int32_t width, int32_t height, int32_t bitsPerPixel,
                     int32_t backgroundIndex, int32_t aspectRatio, int32_t /*reserved*/, const uint32_t* colourTable,
                     int32_t entryCount)
{
    if (cursor == nullptr || *cursor == nullptr || end == nullptr || width <= 0 || height <= 0 || width > 65535 ||
        height > 65535 || bitsPerPixel < 1 || bitsPerPixel > 8 || entryCount < 0 ||
        (entryCount > 0 && colourTable == nullptr))
        return kAvErrBadParameter;
    // A depth of 8 gives 256 entries and a flags byte of F7 (hex).
    const int32_t tableSize = 1 << bitsPerPixel;
    BlockWriter w(*cursor, end);
    w.Bytes("GIF89a", 6);
    w.Word(uint32_t(width));
    w.Word(uint32_t(height));
    // Global table present, colour resolution and table size from the depth.
    w.Byte(uint8_t(0x80 | ((bitsPerPixel - 1) << 4) | (bitsPerPixel - 1)));
    w.Byte(uint8_t(backgroundIndex));
    w.Byte(uint8_t(aspectRatio));
    for (int32_t i = 0; i < tableSize; ++i) {
        // Short palettes are filled up with black, because the reader expects the full table size
        // the flags announce; entries past tableSize are ignored.
        const uint32_t c = i < entryCount ? colourTable[i] : 0;
        w.Byte(uint8_t(c));
        w.Byte(uint8_t(c >> 8));
        w.Byte(uint8_t(c >> 16));
    }
    // The looping application extension decoders read as "play forever"
    // (loop count 0); its identifier is fixed by the format's users.
    static const uint8_t kLoop[19] = {0x21, 0xFF, 0x0B, 'N', 'E',  'T',  'S',  'C',  'A', 'P',
                                      'E',  '2',  '.',  '0', 0x03, 0x01, 0x00, 0x00, 0x00};
    w.Bytes(kLoop, sizeof(kLoop));
    return w.Commit(cursor, 0) ? kAvNoError : kAvErrNoRoom;
}

int32_t EncodeGIF(uint8_t** cursor, uint8_t* end, int32_t width, int32_t height, int32_t bitsPerPixel,
                  int32_t interlaced, int32_t transparentIndex, int32_t disposal, int32_t delay, int32_t userInputFlag,
                  int32_t /*reserved*/, const AvRect* rect, const uint8_t* pixels, int32_t stride)
{
    if (cursor == nullptr || *cursor == nullptr || end == nullptr || pixels == nullptr || width <= 0 || height <= 0 ||
        width > 65535 || height > 65535 || stride < width || bitsPerPixel < 1 || bitsPerPixel > 8 || interlaced != 0 ||
        disposal < 0 || disposal > 7 || transparentIndex > 255 || delay < 0 || delay > 65535)
        return kAvErrBadParameter;
    AvRect area{0, 0, width, height};
    if (rect != nullptr) {
        area.left = std::max(rect->left, 0);
        area.top = std::max(rect->top, 0);
        area.right = std::min(rect->right, width);
        area.bottom = std::min(rect->bottom, height);
        // A rectangle wholly outside the image is an error, so CompressLZW gets at least one index
        // from here.
        if (area.right <= area.left || area.bottom <= area.top)
            return kAvErrBadParameter;
    }
    const int32_t w = area.right - area.left;
    const int32_t h = area.bottom - area.top;

    BlockWriter out(*cursor, end);
    // Graphic control extension.
    out.Byte(0x21);
    out.Byte(0xF9);
    out.Byte(4);
    // Disposal sits above the two flag bits: disposal 1 with a transparent index and no user input
    // gives 5.
    out.Byte(uint8_t((disposal << 2) | (userInputFlag ? 2 : 0) | (transparentIndex >= 0 ? 1 : 0)));
    out.Word(uint32_t(delay));
    out.Byte(uint8_t(transparentIndex >= 0 ? transparentIndex : 0));
    out.Byte(0);
    // Image descriptor: no local table, not interlaced.
    out.Byte(0x2C);
    out.Word(uint32_t(area.left));
    out.Word(uint32_t(area.top));
    out.Word(uint32_t(w));
    out.Word(uint32_t(h));
    out.Byte(0);

    // The area is packed without row gaps, so the compressor needs neither stride nor rectangle.
    std::vector<uint8_t> indices;
    indices.reserve(size_t(w) * size_t(h));
    // Keeps each index below the clear code; at 4 bits the mask is 15, so 18 would become 2.
    const uint8_t mask = uint8_t((1u << bitsPerPixel) - 1);
    for (int32_t y = area.top; y < area.bottom; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(stride) + size_t(area.left);
        for (int32_t x = 0; x < w; ++x)
            indices.push_back(row[x] & mask);
    }
    // GIF's smallest LZW code size is 2, even for 1-bit images.
    CompressLZW(out.Data(), std::max(2, bitsPerPixel), indices);
    // The spare byte is where AddGIF89aTrailer can put its mark after the last image.
    return out.Commit(cursor, 1) ? kAvNoError : kAvErrNoRoom;
}

// There is no end to check against: the caller must own at least length + 1 bytes, length being
// what the earlier blocks took.
int32_t AddGIF89aTrailer(uint8_t* block, uint32_t length)
{
    if (block == nullptr)
        return kAvErrBadParameter;
    block[length] = 0x3B;
    return kAvNoError;
}

} // extern "C"
