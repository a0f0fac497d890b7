// The TIFF importer: the header and first image directory parsed into a
// host memory handle, strips decoded on each frame request and converted
// to 8-bit BGRA through a staging frame into a frame of the host's creator
// suite, which then goes into the host's frame cache.
#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "AvUtils/AvUtils.h"
#include "FrameKit/Vovi.h"
#include "QDR/File.h"
#include "QDR/ModuleResources.h"
#include "TiffDecoders.h"
#include "importers/ImporterCommon.h"
#include "sdk/HostMediaSuites.h"
#include "sdk/Importer.h"

QDR_MODULE_RESOURCE(gImporterCode, "IMPT", 1000, 0x00, 0x00, 0x46, 0x46, 0x49, 0x54);
QDR_MODULE_RESOURCE(gImporterType, "TYPE", 1000, 0x00, 0x00, 0x54, 0x50, 0x4D, 0x49);
QDR_MODULE_TEXT_RESOURCE(gExtensions, "TEXT", 10000, "tif\0tiff\0\0");

namespace {

// kBadTiff answers a file without a TIFF header, or a tag whose type, count or value does not do;
// kReadFailed answers a directory or array that cannot be read in full. OpenFile records both as
// header damage.
constexpr int32_t kBadTiff = kImportResultChunkMissing;                  // 29
constexpr int32_t kReadFailed = kImportResultBadFormatChunk;             // 33
constexpr int32_t kUnsupportedSamples = kImportResultUnsupportedSamples; // 35
constexpr int32_t kBatchRows = 16;
// Must be at least kBatchRows, because PlaceBatch fills this frame from its last memory row
// upwards: a full batch of 16 takes rows 31 down to 16.
constexpr int32_t kStagingRows = 32;

// Keep in step with the compression test in Parse and the decoding paths in DecodeImage.
constexpr char16_t kTakenCompressions[] = u"none (1), modified Huffman (2), LZW (5) and PackBits (32773)";

std::u16string Number(uint32_t n)
{
    std::u16string out;
    // Runs at least once, so 0 gives "0" and not an empty string.
    do {
        out.insert(out.begin(), char16_t(u'0' + n % 10));
        n /= 10;
    } while (n);
    return out;
}

std::u16string ColourModelName(uint16_t photometric)
{
    switch (photometric) {
    case 4: return u"a transparency mask";
    case 5: return u"the CMYK colour model";
    case 6: return u"the YCbCr colour model";
    case 8:
    case 9:
    case 10: return u"the Lab colour model";
    default: return u"colour model " + Number(photometric);
    }
}

// A refusal of what the file holds, told with what is taken.
int32_t NotTaken(int32_t result, const std::u16string& what, std::u16string_view taken)
{
    importers::NoteNotTaken(what, taken);
    return result;
}

// As stored by Parse, byteCount does not reach past the end of the file, and is 0 when the offset
// itself lies beyond it.
struct Strip {
    uint32_t byteCount;
    uint32_t offset;
};

// The private data, in a host handle: the image description and one strip
// entry per strip.
struct TiffImageInfo {
    int32_t length; // 32-bit, so images past 32767 rows fit
    int32_t width;
    // Filled in by OpenFile, not by Parse; GetFrame gives it to the frame cache as the key of this
    // file's picture.
    int32_t fileKey;
    // Rounded up to whole bytes: ten 1-bit pixels take 2.
    uint32_t bytesPerRow;
    uint32_t rowsPerStrip; // at most the image length
    uint16_t compression, predictor, photometric, planar, bitsPerSample, samplesPerPixel;
    uint16_t byteOrder; // 1 "II", 2 "MM"
    // The palette, split by colour. Entries that the file's colour map does not supply stay 0.
    uint8_t red[256], green[256], blue[256];
    uint32_t stripCount;
    // The first of stripCount entries. The handle is allocated for all of them, so
    // sizeof(TiffImageInfo) is not its size, and copying the struct by value would lose every
    // strip after the first.
    Strip strips[1];
};

// Host functions kept for the whole module, not per file. The memory functions are refreshed by
// calls that bring them; the two suites are fetched by the first frame request.
PlugMemFuncs* gMemory = nullptr;
const CwlVOviCreator2Suite3* gCreator = nullptr;
const CwlVOviCacheSuite3* gCache = nullptr;

// The private data is a handle, a pointer to the block's pointer. The result is null when either
// level is, so a caller can test for missing data in one place.
TiffImageInfo* InfoOf(void* privateData)
{
    auto h = static_cast<char**>(privateData);
    return h && *h ? reinterpret_cast<TiffImageInfo*>(*h) : nullptr;
}

// Runs before each selector is handled. A call that brings no memory functions leaves the earlier
// ones in place, so Dispose can still free the handle.
void RememberMemory(importStdParms* stdParms)
{
    if (stdParms && stdParms->suites && stdParms->suites->memFuncs)
        gMemory = stdParms->suites->memFuncs;
}

// Reads from the file with a fixed byte order. It refers to the QDR::File without owning it, so
// the file must outlive it.
class Reader {
public:
    Reader(QDR::File& f, bool big, uint64_t size) : mFile(f), mBig(big), mSize(size) {}
    // All or nothing: a range beyond the file, a failed seek and a short read all give false. In
    // 64 bits `at` + `n` cannot wrap for the 32-bit offsets that Parse takes from the file.
    bool Read(uint64_t at, void* buf, uint32_t n)
    {
        uint32_t got = 0;
        return at + n <= mSize && mFile.SetFilePointer(int64_t(at)) >= 0 && mFile.Read(buf, n, &got) >= 0 && got == n;
    }
    // Puts the value together byte by byte, so the machine's own order and alignment do not
    // matter: 00 2A in a big-endian file and 2A 00 in a little-endian one are both 42.
    uint16_t U16(const uint8_t* p) const { return mBig ? uint16_t(p[0] << 8 | p[1]) : uint16_t(p[1] << 8 | p[0]); }
    uint32_t U32(const uint8_t* p) const
    {
        return mBig ? uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]
                    : uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
    }
    uint64_t Size() const { return mSize; }

private:
    QDR::File& mFile;
    bool mBig;
    uint64_t mSize;
};

// One directory entry, decoded from its 12 bytes in the file.
struct Entry {
    uint16_t tag, type;
    uint32_t count;
    // Kept as raw bytes, because their meaning depends on type and count: two SHORTs, one LONG, or
    // an offset. A lone SHORT sits in the first two bytes, so reading it as a 32-bit number would
    // go wrong in big-endian files.
    uint8_t value[4];
};

enum : uint16_t { kShort = 3, kLong = 4 };

// The values of a SHORT or LONG array entry: inline when they fit in four
// bytes, else at the value offset, which must hold them all within the file.
int32_t ReadArray(Reader& r, const Entry& e, std::vector<uint32_t>& out)
{
    const uint32_t size = e.type == kShort ? 2 : 4;
    const uint64_t bytes = uint64_t(e.count) * size;
    std::vector<uint8_t> raw;
    // Two SHORTs fit inline; the three of an RGB bits-per-sample entry need 6 bytes and are read
    // from the offset.
    if (bytes <= 4) {
        raw.assign(e.value, e.value + bytes);
    } else {
        const uint32_t at = r.U32(e.value);
        // Comes before the allocation, so a false count cannot ask for more memory than the file
        // has bytes. Subtracting on the right avoids a sum that could wrap; the first test keeps
        // that subtraction from going below zero.
        if (bytes > r.Size() || at > r.Size() - bytes)
            return kReadFailed;
        try {
            raw.resize(size_t(bytes));
        } catch (const std::bad_alloc&) {
            return kImportResultMemory;
        }
        if (!r.Read(at, raw.data(), uint32_t(bytes)))
            return kReadFailed;
    }
    try {
        out.resize(e.count);
    } catch (const std::bad_alloc&) {
        return kImportResultMemory;
    }
    for (uint32_t i = 0; i < e.count; ++i)
        out[i] = size == 2 ? r.U16(raw.data() + 2 * i) : r.U32(raw.data() + 4 * i);
    return 0;
}

// Reads an entry that must hold exactly one value, a SHORT or, with `longOk`, a LONG. On false `v`
// is left as it was.
bool Single(const Entry& e, bool longOk, uint32_t& v, const Reader& r)
{
    if (e.count != 1 || (e.type != kShort && !(longOk && e.type == kLong)))
        return false;
    v = e.type == kShort ? r.U16(e.value) : r.U32(e.value);
    return true;
}

// Reads the header and directory, checks that the image is of a kind the frame code handles, and
// only then allocates the handle. The caller owns that handle; `outHandle` is set on success
// alone. DecodeImage and ConvertRow rely on the checks made here and do not repeat them all.
int32_t Parse(QDR::File& f, void*& outHandle)
{
    // If the size stays 0, the first read below fails and the file is refused.
    uint64_t fileSize = 0;
    f.SizeOnDisk(fileSize);
    uint8_t head[8];
    // The byte order is not known yet. Read does not use it, so this reader serves for the first
    // eight bytes only.
    Reader probe(f, false, fileSize);
    if (!probe.Read(0, head, 8))
        return kBadTiff;
    bool big;
    if (head[0] == 'I' && head[1] == 'I')
        big = false;
    else if (head[0] == 'M' && head[1] == 'M')
        big = true;
    else
        return kBadTiff;
    Reader r(f, big, fileSize);
    if (r.U16(head + 2) != 42)
        return kBadTiff;
    // The directory is a 16-bit entry count followed by 12 bytes per entry. Later directories are
    // not followed, so only the first image is seen.
    const uint32_t ifd = r.U32(head + 4);
    uint8_t countBytes[2];
    if (!r.Read(ifd, countBytes, 2))
        return kReadFailed;
    const uint16_t entryCount = r.U16(countBytes);
    std::vector<uint8_t> raw(size_t(entryCount) * 12);
    if (entryCount && !r.Read(uint64_t(ifd) + 2, raw.data(), uint32_t(raw.size())))
        return kReadFailed;

    TiffImageInfo t{};
    // Width and length have no default; -1 shows after the loop that a tag was missing. The fields
    // set to 1 below keep that value when their tag is absent.
    t.length = t.width = -1;
    t.rowsPerStrip = 0;
    t.compression = t.predictor = t.photometric = t.planar = t.bitsPerSample = t.samplesPerPixel = 1;
    t.byteOrder = big ? 2 : 1;
    std::vector<uint32_t> offsets, counts;
    bool haveOffsets = false, haveCounts = false;
    // Entries may come in any order, so checks that involve several tags wait until after the
    // loop, apart from the strip array sizes. A repeated tag replaces the earlier value.
    for (uint16_t i = 0; i < entryCount; ++i) {
        Entry e;
        const uint8_t* p = raw.data() + size_t(i) * 12;
        e.tag = r.U16(p);
        e.type = r.U16(p + 2);
        e.count = r.U32(p + 4);
        std::memcpy(e.value, p + 8, 4);
        uint32_t v = 0;
        switch (e.tag) {
        case 256:
        case 257:
            // The limit keeps the cast to int32_t from turning a large value negative, which would
            // look like a missing tag.
            if (!Single(e, true, v, r) || v > uint32_t(std::numeric_limits<int32_t>::max()))
                return kBadTiff;
            (e.tag == 256 ? t.width : t.length) = int32_t(v);
            break;
        case 258: {
            if (e.type != kShort || (e.count != 1 && e.count != 3 && e.count != 4))
                return kBadTiff;
            std::vector<uint32_t> bits;
            if (const int32_t err = ReadArray(r, e, bits))
                return err;
            // One depth is kept for all samples, so 8, 8, 8 passes and 5, 6, 5 is refused.
            for (uint32_t b : bits)
                if (b != bits[0])
                    return kBadTiff;
            t.bitsPerSample = uint16_t(bits[0]);
            break;
        }
        case 259:
        case 262:
        case 277:
        case 284:
        case 317:
            if (!Single(e, false, v, r))
                return kBadTiff;
            // A 0 for compression or planar layout is read as 1. The other fields keep their 0, so
            // a predictor of 0 is refused further down.
            if (e.tag == 259)
                t.compression = uint16_t(v ? v : 1);
            else if (e.tag == 262)
                t.photometric = uint16_t(v);
            else if (e.tag == 277)
                t.samplesPerPixel = uint16_t(v);
            else if (e.tag == 284)
                t.planar = uint16_t(v ? v : 1);
            else
                t.predictor = uint16_t(v);
            break;
        case 278:
            if (!Single(e, true, v, r))
                return kBadTiff;
            t.rowsPerStrip = v;
            break;
        case 273:
        case 279: {
            if (e.type != kShort && e.type != kLong)
                return kBadTiff;
            std::vector<uint32_t>& dst = e.tag == 273 ? offsets : counts;
            const std::vector<uint32_t>& other = e.tag == 273 ? counts : offsets;
            // Whichever strip array comes second must match the first in length, since entry i of
            // both describes the same strip. The test comes before the values are read.
            if ((e.tag == 273 ? haveCounts : haveOffsets) && other.size() != e.count)
                return kBadTiff;
            if (const int32_t err = ReadArray(r, e, dst))
                return err;
            (e.tag == 273 ? haveOffsets : haveCounts) = true;
            break;
        }
        case 320: {
            if (e.type != kShort)
                return kBadTiff;
            // The map holds all reds, then all greens, then all blues, `n` of each, so entry k of
            // colour c is at c * n + k. With 768 values n is 256 and the first green is at 256.
            const uint32_t n = e.count / 3;
            std::vector<uint32_t> map;
            Entry whole = e;
            if (const int32_t err = ReadArray(r, whole, map))
                return err;
            // Only the first 256 entries of each colour are kept.
            const uint32_t keep = std::min<uint32_t>(n, 256);
            // Tells two ways of writing the map apart. If the kept values all have a zero low
            // byte, the colour is in the high byte: 0xFF00 gives 255. Otherwise the low byte is
            // taken, so 200 stays 200 and 0xFFFF gives 255.
            bool anyLow = false;
            for (uint32_t c = 0; c < 3; ++c)
                for (uint32_t k = 0; k < keep; ++k)
                    anyLow = anyLow || (map[c * n + k] & 0xFF);
            uint8_t* colours[3] = {t.red, t.green, t.blue};
            for (uint32_t c = 0; c < 3; ++c)
                for (uint32_t k = 0; k < keep; ++k)
                    colours[c][k] = uint8_t(anyLow ? map[c * n + k] : map[c * n + k] >> 8);
            break;
        }
        default: break;
        }
    }
    if (t.width < 0 || t.length < 0)
        return kBadTiff;
    // A missing or oversized value means one strip for the whole image. From here rowsPerStrip is
    // at least 1 whenever the image has rows, so DecodeImage can divide by it.
    if (t.rowsPerStrip == 0 || t.rowsPerStrip > uint32_t(t.length))
        t.rowsPerStrip = uint32_t(t.length);
    if (t.compression != 1 && t.compression != 2 && t.compression != 5 && t.compression != 32773)
        return NotTaken(kImportResultUnsupportedCompression, u"compression " + Number(t.compression),
                        kTakenCompressions);
    if (t.predictor != 1 && t.predictor != 2)
        return NotTaken(kImportResultUnsupportedCompression, u"predictor " + Number(t.predictor),
                        u"no predictor and the horizontal one (1, 2)");
    // CMYK, YCbCr and Lab are colour models the importer does not take,
    // not compressions.
    if (t.photometric > 3)
        return NotTaken(kImportResultUnsupportedColour, ColourModelName(t.photometric),
                        u"greyscale (white or black as zero), RGB and palette colour");
    if (t.planar != 1)
        return NotTaken(kImportResultUnsupportedCompression, u"separate colour planes", u"interleaved samples");
    const uint16_t s = t.samplesPerPixel, b = t.bitsPerSample;
    // ConvertRow depends on this list: it tests for 8 and 4 bits and takes whatever is left as 1
    // bit, one sample per pixel.
    if (!((s == 1 || s == 3 || s == 4) && (b == 8 || (b == 1 && s == 1) || (s == 1 && b == 4))))
        return NotTaken(kUnsupportedSamples, Number(b) + u"-bit samples, " + Number(s) + u" per pixel",
                        u"8-bit samples, 1, 3 or 4 per pixel, and 1- or 4-bit samples, 1 per pixel");
    // Also guards counts[0] below, which needs at least one strip.
    if (offsets.empty())
        return kBadTiff;
    // Adds zeros only when the file gave no byte counts; two arrays that were both read have equal
    // sizes already.
    counts.resize(offsets.size(), 0);
    // A first count of 0 means that none are to be believed, so each strip is taken to run up to
    // the next offset, or to the end of the file for the last. Offsets 8 and 1008 in a file of
    // 1500 bytes give 1000 and 492; an offset that does not increase gives 0.
    if (counts[0] == 0)
        for (size_t i = 0; i < offsets.size(); ++i) {
            const uint64_t end = i + 1 < offsets.size() ? offsets[i + 1] : fileSize;
            counts[i] = end > offsets[i] ? uint32_t(std::min<uint64_t>(end - offsets[i], UINT32_MAX)) : 0;
        }
    // No strip reaches past the end of the file.
    for (size_t i = 0; i < offsets.size(); ++i) {
        // Handled first, so the subtraction in the next branch cannot go below zero.
        if (offsets[i] >= fileSize)
            counts[i] = 0;
        else if (counts[i] > fileSize - offsets[i])
            counts[i] = uint32_t(fileSize - offsets[i]);
    }
    const uint64_t bitsPerRow = uint64_t(b) * s * uint64_t(t.width);
    // Four 8-bit samples at the greatest width need more than 32 bits, while bytesPerRow has 32.
    if ((bitsPerRow + 7) / 8 > UINT32_MAX)
        return kUnsupportedSamples;
    t.bytesPerRow = uint32_t((bitsPerRow + 7) / 8);
    t.stripCount = uint32_t(offsets.size());
    // The header's size against what the file can hold: uncompressed rows
    // must all be there, compressed ones within the best ratio of their
    // coding. A damaged header is refused before its frame is allocated.
    const uint64_t most = t.compression == 1 ? 1 : t.compression == 32773 ? 64 : t.compression == 2 ? 256 : 2048;
    // The left side stays below 2^63, as bytesPerRow has 32 bits and length 31.
    if (uint64_t(t.bytesPerRow) * uint64_t(t.length) > fileSize * most) {
        importers::NoteDamage(kImportDamagePicture, 1);
        return kImportResultBadFile;
    }

    // Counted from the start of `strips`, so the one entry declared in the struct is not added
    // twice. The sum is made in 64 bits and tested before it is narrowed for newHandle.
    const uint64_t bytes = offsetof(TiffImageInfo, strips) + uint64_t(t.stripCount) * sizeof(Strip);
    if (!gMemory || !gMemory->newHandle || bytes > UINT32_MAX)
        return kImportResultMemory;
    char** h = gMemory->newHandle(uint32_t(bytes));
    if (!h || !*h)
        return kImportResultMemory;
    // Copies the fields before `strips` only; the entries are written one by one below.
    std::memcpy(*h, &t, offsetof(TiffImageInfo, strips));
    auto* info = reinterpret_cast<TiffImageInfo*>(*h);
    // The order inside Strip is count first, then offset.
    for (uint32_t i = 0; i < t.stripCount; ++i)
        info->strips[i] = Strip{counts[i], offsets[i]};
    outHandle = h;
    return 0;
}

// ---- frames -------------------------------------------------------------

#if defined(__x86_64__)
// 8-bit RGB or RGBA to BGRA, four pixels a step.
__attribute__((target("ssse3"))) int32_t SwapToBgraSsse3(const uint8_t* in, uint8_t* out, int32_t w, int32_t s)
{
    int32_t x = 0;
    if (s == 3) {
        // An index of -1 makes the shuffle write a zero byte, which the OR below turns into an
        // alpha of 255.
        const __m128i order = _mm_setr_epi8(2, 1, 0, -1, 5, 4, 3, -1, 8, 7, 6, -1, 11, 10, 9, -1);
        const __m128i alpha = _mm_set1_epi32(int32_t(0xFF000000u));
        // Each step reads 16 bytes for 12, so it stops two pixels early.
        for (; x + 6 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 3));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4),
                             _mm_or_si128(_mm_shuffle_epi8(v, order), alpha));
        }
    } else if (s == 4) {
        const __m128i order = _mm_setr_epi8(2, 1, 0, 3, 6, 5, 4, 7, 10, 9, 8, 11, 14, 13, 12, 15);
        for (; x + 4 <= w; x += 4) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + size_t(x) * 4));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t(x) * 4), _mm_shuffle_epi8(v, order));
        }
    }
    return x;
}

bool HasSsse3()
{
    // The processor is asked once and the answer kept, as this is called for every row of RGB
    // data.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

// Writes width x 4 bytes in the order blue, green, red, alpha. Alpha is 255 except for four-sample
// pixels, which bring their own.
void ConvertRow(const TiffImageInfo& t, const uint8_t* in, uint8_t* out)
{
    const int32_t w = t.width;
    const uint16_t s = t.samplesPerPixel, b = t.bitsPerSample, ph = t.photometric;
    int32_t x = 0;
    // The photometric value is not looked at here: three or more samples are taken as red, green,
    // blue and, with four, alpha.
    if (b == 8 && s >= 3) {
#if defined(__x86_64__)
        if (s <= 4 && HasSsse3())
            x = SwapToBgraSsse3(in, out, w, s);
#endif
        // Goes on from the `x` that the vector code reached, or from 0 when it did not run.
        for (; x < w; ++x) {
            const uint8_t* p = in + size_t(x) * s;
            uint8_t* o = out + size_t(x) * 4;
            o[0] = p[2], o[1] = p[1], o[2] = p[0], o[3] = s == 4 ? p[3] : 255;
        }
    } else if (b == 8) {
        for (; x < w; ++x) {
            uint8_t* o = out + size_t(x) * 4;
            const uint8_t v = in[x];
            if (ph == 3)
                o[0] = t.blue[v], o[1] = t.green[v], o[2] = t.red[v];
            else
                o[0] = o[1] = o[2] = ph == 0 ? uint8_t(~v) : v;
            o[3] = 255;
        }
    } else if (b == 4) {
        for (; x < w; ++x) {
            uint8_t* o = out + size_t(x) * 4;
            // Two pixels share a byte, the left one in the high half: 0x3A is 3, then 10.
            const uint8_t v = (x & 1) ? in[x >> 1] & 0x0F : in[x >> 1] >> 4;
            if (ph == 3) {
                o[0] = t.blue[v], o[1] = t.green[v], o[2] = t.red[v];
            } else {
                // Spreads 0 to 15 evenly over 0 to 255: 1 gives 17 and 15 gives 255.
                const uint8_t g = uint8_t(v * 17);
                o[0] = o[1] = o[2] = ph == 0 ? uint8_t(255 - g) : g;
            }
            o[3] = 255;
        }
    } else {
        for (; x < w; ++x) {
            uint8_t* o = out + size_t(x) * 4;
            uint8_t byte = in[x >> 3];
            // Inverting the byte also suits the modified Huffman rows, where black pixels are 1
            // bits: with photometric 0 they come out as 0.
            if (ph == 0)
                byte = uint8_t(~byte);
            const uint8_t v = (byte & (0x80 >> (x & 7))) ? 255 : 0;
            o[0] = o[1] = o[2] = v;
            o[3] = 255;
        }
    }
}

// Converts `rows` image rows from `firstRow` into the staging frame (the
// batch's first row on the last memory row) and copies them onto the
// output frame's rectangle for those rows. An output frame of the image's
// own size and format takes the rows directly, bottom-up, which is what
// that copy would give.
int32_t PlaceBatch(const TiffImageInfo& t, const uint8_t* rows, int32_t firstRow, int32_t count, VOviHandle staging,
                   VOviHandle out)
{
    const VOvi& o = **out;
    // Size, origin and format must all match, because this path writes to memory without clipping
    // or scaling.
    if (o.left == 0 && o.top == 0 && o.right == t.width && o.bottom == t.length &&
        o.pixelFormat == (**staging).pixelFormat && o.pixels) {
        auto* pixels = static_cast<uint8_t*>(o.pixels);
        // Image row 0 belongs on the last memory row: in an image of 100 rows, row 16 goes to
        // memory row 83.
        for (int32_t i = 0; i < count; ++i)
            ConvertRow(t, rows + size_t(i) * t.bytesPerRow,
                       pixels + ptrdiff_t(t.length - 1 - (firstRow + i)) * o.rowBytes);
        return 0;
    }
    auto* pixels = static_cast<uint8_t*>(voviGetPixels(staging));
    const int32_t rb = voviGetRowbytes(staging);
    // The same bottom-up order, counted from the staging frame's last row. Rows left over from an
    // earlier batch may stay above these; the source rectangle below covers `count` rows and
    // leaves them out.
    for (int32_t i = 0; i < count; ++i)
        ConvertRow(t, rows + size_t(i) * t.bytesPerRow, pixels + ptrdiff_t(kStagingRows - 1 - i) * rb);
    const AvRect image{0, 0, t.width, t.length};
    FK_Rect bounds;
    voviGetBounds(out, &bounds);
    const AvRect frame{bounds.left, bounds.top, bounds.right, bounds.bottom};
    // Starts as the batch's place in the image; MapRect then moves it to the matching place in the
    // output frame.
    AvRect dst{0, firstRow, t.width, firstRow + count};
    MapRect(&dst, &image, &frame);
    if (dst.bottom <= dst.top || dst.right <= dst.left)
        return 0; // the batch shrinks to nothing at this size
    const FK_Rect src{0, 0, t.width, count};
    const FK_Rect to{dst.left, dst.top, dst.right, dst.bottom};
    return voviCopy(staging, &src, out, &to, 0) < 0 ? kImportResultGeneric : 0;
}

// Fills `out` batch by batch from the top. Damaged or short data gives a partial picture and still
// returns 0; an error means that a seek or read failed, memory ran out, the data cannot be handled
// or a copy failed.
int32_t DecodeImage(QDR::File& f, const TiffImageInfo& t, VOviHandle staging, VOviHandle out)
{
    const size_t bpr = t.bytesPerRow;
    // Uncompressed rows are located one at a time, so a batch may span strips and no strip has to
    // be held in memory. The stored byte counts are not used on this path.
    if (t.compression == 1) {
        std::vector<uint8_t> rows;
        try {
            rows.resize(bpr * kBatchRows);
        } catch (const std::bad_alloc&) {
            return kImportResultGeneric;
        }
        int32_t y = 0;
        while (y < t.length) {
            const int32_t n = std::min(kBatchRows, t.length - y);
            int32_t done = 0;
            bool ended = false;
            // Clears what the previous batch left, so a row that is only partly read ends in
            // zeros.
            std::fill(rows.begin(), rows.end(), 0);
            for (; done < n; ++done) {
                const uint32_t row = uint32_t(y + done);
                // With 64 rows per strip, row 130 is row 2 of strip 2.
                const uint32_t strip = row / t.rowsPerStrip;
                // There are fewer strips than the rows need; the rows found so far are kept.
                if (strip >= t.stripCount) {
                    ended = true;
                    break;
                }
                const uint64_t at = uint64_t(t.strips[strip].offset) + uint64_t(row % t.rowsPerStrip) * bpr;
                uint32_t got = 0;
                if (f.SetFilePointer(int64_t(at)) < 0)
                    return kImportResultGeneric;
                f.Read(rows.data() + size_t(done) * bpr, uint32_t(bpr), &got);
                if (got < bpr) {
                    // A short read ends the image with what it delivered.
                    if (got == 0 && y + done == 0)
                        return kImportResultGeneric;
                    // Counts the partly read row, so it is shown as well.
                    if (got > 0)
                        ++done;
                    ended = true;
                    break;
                }
            }
            // Comes before the `ended` test, so the last, incomplete batch is still placed.
            if (done > 0)
                if (const int32_t r = PlaceBatch(t, rows.data(), y, done, staging, out))
                    return r;
            if (ended)
                break;
            y += n;
        }
        return 0;
    }
    // UndoHorizontalDifferencing adds whole bytes, so it cannot work on samples packed into bits.
    if (t.predictor == 2 && t.bitsPerSample != 8)
        return kImportResultGeneric;
    // One input buffer, sized for the largest strip, serves them all. The minimum of 1 below keeps
    // it from being empty when all counts are 0.
    uint32_t largest = 0;
    for (uint32_t i = 0; i < t.stripCount; ++i)
        largest = std::max(largest, t.strips[i].byteCount);
    std::vector<uint8_t> in, rows;
    try {
        in.resize(std::max<uint32_t>(largest, 1));
        rows.resize(size_t(t.rowsPerStrip) * bpr);
    } catch (const std::bad_alloc&) {
        return kImportResultGeneric;
    }
    int32_t y = 0;
    // Strips are taken in file order as consecutive rows from the top. Surplus strips are ignored,
    // and missing ones leave the rest of the frame as it was created.
    for (uint32_t s = 0; s < t.stripCount && y < t.length; ++s) {
        const Strip strip = t.strips[s];
        uint32_t got = 0;
        if (f.SetFilePointer(strip.offset) < 0 || f.Read(in.data(), strip.byteCount, &got) < 0)
            return kImportResultGeneric;
        // The last strip may be shorter: 100 rows at 64 per strip give 64 and then 36.
        const int32_t n = int32_t(std::min<uint32_t>(t.rowsPerStrip, uint32_t(t.length - y)));
        const size_t wanted = size_t(n) * bpr;
        // The decoders' results are not looked at below. A damaged strip keeps what was decoded
        // before the error, and these zeros stand for the rest.
        std::fill(rows.begin(), rows.begin() + ptrdiff_t(wanted), 0);
        switch (t.compression) {
        case 5: tiffin::LzwDecode(in.data(), got, rows.data(), wanted); break;
        case 32773: tiffin::PackBitsDecode(in.data(), got, rows.data(), wanted); break;
        case 2:
            // The decoder writes (width + 7) / 8 bytes per row, which equals `bpr` only for one
            // 1-bit sample per pixel. With other layouts the strip stays zero.
            if (t.bitsPerSample == 1 && t.samplesPerPixel == 1)
                tiffin::ModifiedHuffmanDecode(in.data(), rows.data(), got, n, t.width);
            break;
        default: break;
        }
        // Must follow the decoding of the whole strip and come before ConvertRow, which expects
        // real sample values.
        if (t.predictor == 2)
            tiffin::UndoHorizontalDifferencing(rows.data(), n, t.width, t.samplesPerPixel);
        // `b` counts rows within the strip, while PlaceBatch wants the row within the image, hence
        // y + b.
        for (int32_t b = 0; b < n; b += kBatchRows) {
            const int32_t count = std::min(kBatchRows, n - b);
            if (const int32_t r = PlaceBatch(t, rows.data() + size_t(b) * bpr, y + b, count, staging, out))
                return r;
        }
        y += n;
    }
    return 0;
}

// Creates the output frame, decodes into it through a temporary staging frame and hands it to the
// host. Until the last lines this function owns both frames, so each failure after their creation
// must dispose of them.
int32_t GetFrame(importStdParms* stdParms, void* slot, ImportGetFrameRequest* req)
{
    if (!req)
        return kImportResultNoSuite;
    TiffImageInfo* t = InfoOf(req->privateData);
    if (!t)
        return kImportResultNoSuite;
    // Both suites are fetched together, and again only while the creator suite is missing. The
    // cache suite is optional: without it frames are delivered but not cached.
    if (!gCreator) {
        HBBasicSuite* basic = importers::GetBasicSuite(stdParms);
        gCreator = static_cast<const CwlVOviCreator2Suite3*>(
            importers::AcquireSuite(basic, kCwlVOviCreator2Suite, kCwlVOviCreator2SuiteVersion));
        gCache = static_cast<const CwlVOviCacheSuite3*>(
            importers::AcquireSuite(basic, kCwlVOviCacheSuite, kCwlVOviCacheSuiteVersion));
    }
    if (!gCreator)
        return kImportResultNoSuite;
    const int64_t ref = importers::LoadSlot(slot);
    // The slot holds the file pointer as a 64-bit number. Both 0 and the closed mark mean that
    // there is no file to read.
    auto* file = ref && ref != kImportClosedFileRef ? reinterpret_cast<QDR::File*>(intptr_t(ref)) : nullptr;
    void** outSlot = req->outFrame;
    if (!outSlot)
        return kImportResultNoSuite;
    CwlVOviHandle frame = nullptr;
    if (gCreator->CreatePictureFrame(&frame, 2, kImportPixelFormat_BGRA, t->width, t->length, 0, 0, 1, 1) != 0 ||
        !frame)
        return kImportResultNoSuite;
    VOviHandle staging = voviNew(t->width, kStagingRows);
    if (!staging || !file) {
        if (staging)
            voviDispose(staging);
        voviDispose(static_cast<VOviHandle>(frame));
        return kImportResultGeneric;
    }
    const int32_t r = DecodeImage(*file, *t, staging, static_cast<VOviHandle>(frame));
    // The staging frame is finished with whether or not decoding worked.
    voviDispose(staging);
    if (r != 0) {
        voviDispose(static_cast<VOviHandle>(frame));
        return r;
    }
    // Only a frame whose decoding returned success gets here, so a failed one is not cached.
    if (gCache)
        gCache->AddFrame(t->fileKey, 0, frame, 0, 0, 0);
    *outSlot = frame;
    return 0;
}

// ---- selectors ------------------------------------------------------------

int32_t OpenFile(void* slot, ImportFileAccessRecord* access)
{
    if (!access || !access->path)
        return kImportResultCannotOpen;
    auto file = std::make_unique<QDR::File>();
    const bool write = access->openMode == 1;
    if (file->Create(access->path, write ? 3 : 1, write ? 3 : 1, 8, 1, false) < 0)
        return kImportResultCannotOpen;
    // A file opened again with its private data still present is not parsed a second time.
    if (!access->privateData) {
        void* handle = nullptr;
        if (const int32_t r = Parse(*file, handle)) {
            // Every field Parse reads is of the header (its first directory).
            if (r == kBadTiff || r == kReadFailed)
                importers::NoteDamage(kImportDamageHeader);
            return r;
        }
        access->privateData = handle;
    }
    // Set on every open, so data kept from an earlier open gets the current key.
    if (TiffImageInfo* t = InfoOf(access->privateData))
        t->fileKey = access->fileKey;
    importers::StoreSlot(slot, int64_t(reinterpret_cast<intptr_t>(file.release())));
    return 0;
}

// Without parsed data it still returns 0, but leaves hasVideo and the fields after it alone.
int32_t GetFileInfo(ImportFileAccessRecord* access, ImportFileInfoRecord* info)
{
    if (!info)
        return kImportResultGeneric;
    info->reserved54 = 1;
    // The handle may come from either record; the one in `info` wins, and the choice is written
    // back there.
    void* priv = info->privateData ? info->privateData : (access ? access->privateData : nullptr);
    info->privateData = priv;
    if (TiffImageInfo* t = InfoOf(priv)) {
        info->hasVideo = 1;
        info->width = t->width;
        info->height = t->length;
        const int32_t depth = int32_t(t->bitsPerSample) * t->samplesPerPixel;
        info->depth = int16_t(depth);
        info->reserved23[3] = 0; // +26
        // Of the accepted layouts only four 8-bit samples make 32, the one case in which
        // ConvertRow takes alpha from the file. RGB gives 24.
        info->alphaType = depth == 32 ? 1 : 5;
        info->isStill = 1;
    }
    return 0;
}

// Can be called again after closing: the mark left in the slot makes a second call skip the file.
// Dispose relies on this when the host has closed the file already.
void CloseFile(void* slot)
{
    const int64_t ref = importers::LoadSlot(slot);
    if (ref != 0 && ref != kImportClosedFileRef) {
        auto* f = reinterpret_cast<QDR::File*>(intptr_t(ref));
        f->Close();
        delete f;
    }
    if (slot)
        importers::StoreSlot(slot, kImportClosedFileRef);
}

int32_t InfoText(ImportInfoTextRecord* rec)
{
    TiffImageInfo* t = rec ? InfoOf(rec->privateData) : nullptr;
    if (!t)
        return kImportResultGeneric;
    char* text = rec->text;
    if (!text)
        return 0;
    // With the default texts, a little-endian LZW file reads "Compression = LZW" and, on the next
    // line, "Byte Ordering = Intel".
    std::string s = importers::LocalizedNarrow("$$$/Framewell/Importers/TiffIn/Compression=Compression = ");
    switch (t->compression) {
    case 2: s += importers::LocalizedNarrow("$$$/Framewell/Importers/TiffIn/Huffman=Huffman\n"); break;
    case 5: s += importers::LocalizedNarrow("$$$/Framewell/Importers/TiffIn/LZW=LZW\n"); break;
    case 32773: s += importers::LocalizedNarrow("$$$/Framewell/Importers/TiffIn/PackBits=PackBits\n"); break;
    // Only 1 arrives here, because Parse turns 0 into 1 and refuses values without a case above.
    default: s += importers::LocalizedNarrow("$$$/Framewell/Importers/TiffIn/Uncompressed=Uncompressed\n"); break;
    }
    s += importers::LocalizedNarrow("$$$/Framewell/Importers/TiffIn/ByteOrder=Byte Ordering = ");
    s += importers::LocalizedNarrow(t->byteOrder == 1 ? "$$$/Framewell/Importers/TiffIn/Intel=Intel\n"
                                                      : "$$$/Framewell/Importers/TiffIn/Macintosh=Macintosh\n");
    std::memcpy(text, s.c_str(), s.size() + 1);
    return 0;
}

// Sends each selector to its handler. What `param1` and `param2` point to differs from one
// selector to the next, so the casts here must match the selector. From this declaration on, the
// plain name Entry means this function and no longer the directory entry struct.
int32_t Entry(int32_t selector, importStdParms* stdParms, void* param1, void* param2)
{
    RememberMemory(stdParms);
    switch (selector) {
    case kImportSelStartup: return kImportResultStartup;
    case kImportSelShutdown: importers::ReleaseModuleObject(); return kImportResultConstant28;
    case kImportSelGetFormat: {
        // There is one format, at index 0; any other index is refused. The pixel format selector
        // below works the same way.
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        auto* rec = static_cast<ImportFormatRecord*>(param2);
        if (!rec)
            return kImportResultGeneric;
        importers::FillFormatRecord(rec, IMPORT_FOURCC('T', 'I', 'F', 'F'), 0x6010,
                                    "$$$/Framewell/Importers/TiffIn/Name=TIFF image file",
                                    "$$$/Framewell/Importers/TiffIn/ShortName=TIFF");
        return 0;
    }
    case kImportSelOpenFile: return OpenFile(param1, static_cast<ImportFileAccessRecord*>(param2));
    case kImportSelGetFileInfo:
        return GetFileInfo(static_cast<ImportFileAccessRecord*>(param1), static_cast<ImportFileInfoRecord*>(param2));
    case kImportSelGetFrameSize: {
        auto* rec = static_cast<ImportFrameSizeRecord*>(param1);
        // When no image data is there, the record keeps its size and the result is still 0.
        if (TiffImageInfo* t = rec ? InfoOf(rec->privateData) : nullptr) {
            rec->width = t->width;
            rec->height = t->length;
        }
        return 0;
    }
    case kImportSelGetPixelFormat: {
        if (intptr_t(param1) != 0)
            return kImportResultBadIndex;
        if (auto* rec = static_cast<ImportPixelFormatRecord*>(param2))
            rec->pixelFormat = kImportPixelFormat_BGRA;
        return 0;
    }
    case kImportSelGetInfoText: return InfoText(static_cast<ImportInfoTextRecord*>(param2));
    case kImportSelGetFrame: return GetFrame(stdParms, param1, static_cast<ImportGetFrameRequest*>(param2));
    case kImportSelCloseFile: CloseFile(param1); return 0;
    case kImportSelDispose: {
        // Closes the file first if it is still open, then frees the handle that Parse allocated.
        // Here `param2` is the handle itself, not a record that contains it.
        CloseFile(param1);
        auto h = static_cast<char**>(param2);
        if (h && gMemory && gMemory->disposeHandle)
            gMemory->disposeHandle(h);
        return 0;
    }
    case kImportSelConstant28: return kImportResultConstant28;
    case kImportSelConstant36: return kImportResultConstant36;
    default: return kImportResultUnsupported;
    }
}

} // namespace

// C linkage keeps the name unmangled, and the visibility attribute exports it even from a build
// that hides symbols by default.
extern "C" __attribute__((visibility("default"))) int32_t xImportEntry(int32_t selector, importStdParms* stdParms,
                                                                       void* param1, void* param2)
{
    return importers::ForwardFailure(stdParms,
                                     importers::Guarded([&] { return Entry(selector, stdParms, param1, param2); }));
}
