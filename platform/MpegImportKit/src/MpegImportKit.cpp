// The MPEG import kit over libavformat, libavcodec and libswscale.
#include "MpegImportKit/MpegImportKit.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#if defined(__x86_64__)
#include <immintrin.h>
#define MK_AVX2 __attribute__((target("avx2")))
#endif

struct MkState;

namespace {

std::atomic<uint64_t> gDecodeCount{0}, gInstanceCount{0};
// What went through the decoders (not the indexing at open).
std::atomic<uint64_t> gVideoPackets{0}, gVideoFrames{0}, gAudioPackets{0}, gAudioFrames{0};
std::atomic<uint64_t> gStreamProbes{0}, gGroupsDecoded{0};
std::atomic<int32_t> gNextHandle{1};
std::mutex gSwitchLock;
MkTestSwitches gSwitches{};

MkTestSwitches Switches()
{
    std::lock_guard<std::mutex> g(gSwitchLock);
    return gSwitches;
}
bool Failing(int32_t ordinal) { return ordinal != 0 && Switches().failOrdinal == ordinal; }

// The decoding library stores a file's colour and field codes in its enum
// fields as the file gives them, unknown codes included; read as an enum
// such a code is undefined, so they are read as the integers they are.
template <class E>
int CodeOf(const E& field)
{
    static_assert(sizeof(E) == sizeof(int));
    int code;
    std::memcpy(&code, &field, sizeof code);
    return code;
}

// The instance whose call runs on this thread gets libav's messages.
thread_local MkInstance* tCurrent = nullptr;
// Messages of the group decoders' threads are dropped: a group that fails
// is decoded again by the one decoder, on the caller's thread, which
// reports them.
thread_local bool tQuiet = false;
struct CallScope {
    MkInstance* previous;
    explicit CallScope(MkInstance* i) : previous(tCurrent) { tCurrent = i; }
    ~CallScope() { tCurrent = previous; }
};

void LogCallback(void* avcl, int level, const char* format, va_list args)
{
    if (tQuiet)
        return;
    MkInstance* instance = tCurrent;
    if (!instance || !instance->lookup) {
        av_log_default_callback(avcl, level, format, args);
        return;
    }
    if (level > AV_LOG_WARNING)
        return;
    auto print = reinterpret_cast<MkPrintfFunc>(instance->lookup(level <= AV_LOG_ERROR ? "err_printf" : "wrn_printf"));
    if (print) {
        va_list copy;
        va_copy(copy, args);
        print(format, copy);
        va_end(copy);
    }
}
std::once_flag gLogOnce;

void* KitAlloc(MkInstance* i, size_t size)
{
    auto m = i && i->lookup ? reinterpret_cast<MkMallocFunc>(i->lookup("malloc")) : nullptr;
    return m ? m(size) : nullptr;
}
void KitFree(MkInstance* i, void* p)
{
    if (!p)
        return;
    if (auto f = i && i->lookup ? reinterpret_cast<MkFreeFunc>(i->lookup("free")) : nullptr)
        f(p);
}

// A buffer of the kit's own, from the importer's allocator.
struct KitBuffer {
    uint8_t* data = nullptr;
    size_t size = 0;
    bool Reserve(MkInstance* i, size_t bytes)
    {
        if (bytes <= size)
            return data != nullptr;
        Release(i);
        data = static_cast<uint8_t*>(KitAlloc(i, bytes));
        size = data ? bytes : 0;
        return data != nullptr;
    }
    void Release(MkInstance* i)
    {
        KitFree(i, data);
        data = nullptr;
        size = 0;
    }
};

// A clip list names the files of one shot, read as one byte stream in
// list order: "DZMP", a line feed, then each path with ";" and a line feed.
constexpr char kClipListMagic[] = "DZMP\n";
constexpr int64_t kMaxClipListBytes = 1 << 20;

// One demultiplexer over the importer's file callbacks.
struct Demux {
    // A file of the source and where its bytes stand in the joined stream.
    struct Segment {
        int32_t handle = -1;
        int64_t start = 0;
        int64_t length = 0;
    };
    MkInstance* instance = nullptr;
    std::vector<Segment> segments;
    size_t current = 0; // the segment the file pointer stands in
    bool seekPending = false;
    int64_t position = 0;
    int64_t totalSize = 0;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;

    static int Read(void* opaque, uint8_t* buffer, int size)
    {
        auto* d = static_cast<Demux*>(opaque);
        if (!d->instance->read || d->segments.empty())
            return AVERROR_EOF;
        // The last file is read to its end; the others up to their length.
        size_t k = d->current;
        while (k + 1 < d->segments.size() && d->position >= d->segments[k].start + d->segments[k].length)
            ++k;
        const Segment& seg = d->segments[k];
        if (k != d->current || d->seekPending) {
            if (!d->instance->seek || d->instance->seek(seg.handle, d->position - seg.start) != 0)
                return AVERROR_EOF;
            d->current = k;
            d->seekPending = false;
        }
        int wanted = size;
        if (k + 1 < d->segments.size())
            wanted = int(std::min<int64_t>(size, seg.start + seg.length - d->position));
        const int32_t n = wanted > 0 ? d->instance->read(seg.handle, buffer, wanted) : 0;
        if (n <= 0 || n > wanted)
            return AVERROR_EOF;
        d->position += n;
        return n;
    }
    static int64_t Seek(void* opaque, int64_t offset, int whence)
    {
        auto* d = static_cast<Demux*>(opaque);
        if (whence & AVSEEK_SIZE)
            return d->totalSize;
        whence &= ~AVSEEK_FORCE;
        int64_t target = offset;
        if (whence == SEEK_CUR)
            target = d->position + offset;
        else if (whence == SEEK_END)
            target = d->totalSize + offset;
        if (target < 0 || d->segments.empty() || !d->instance->seek)
            return -1;
        size_t k = 0;
        while (k + 1 < d->segments.size() && target >= d->segments[k].start + d->segments[k].length)
            ++k;
        if (d->instance->seek(d->segments[k].handle, target - d->segments[k].start) != 0)
            return -1;
        d->current = k;
        d->seekPending = false;
        d->position = target;
        return target;
    }

    // Reads up to n bytes at an offset of a handle; the count read.
    int64_t ReadAt(int32_t h, int64_t offset, uint8_t* buffer, int32_t n) const
    {
        if (!instance->seek || !instance->read || instance->seek(h, offset) != 0)
            return 0;
        int64_t done = 0;
        while (done < n) {
            const int32_t got = instance->read(h, buffer + done, int32_t(n - done));
            if (got <= 0 || got > n - done)
                break;
            done += got;
        }
        return done;
    }
    // A listed file's length, found through the seek and read callbacks
    // alone; transport streams are cut to whole packets so the files join
    // at packet boundaries.
    int64_t LengthOf(int32_t h) const
    {
        uint8_t byte = 0;
        int64_t low = 0, high = 1;
        while (high < (int64_t(1) << 46) && ReadAt(h, high - 1, &byte, 1) == 1)
            low = high, high *= 2;
        // low bytes are there, high are not.
        while (high - low > 1) {
            const int64_t mid = low + (high - low) / 2;
            if (ReadAt(h, mid - 1, &byte, 1) == 1)
                low = mid;
            else
                high = mid;
        }
        uint8_t head[8] = {};
        int64_t packet = 1;
        if (ReadAt(h, 0, head, 8) == 8) {
            if (head[4] == 0x47)
                packet = 192;
            else if (head[0] == 0x47)
                packet = 188;
        }
        return low - low % packet;
    }
    // The paths of a clip list; false when it is not one.
    bool ReadClipList(int32_t h, std::vector<std::string>& paths) const
    {
        std::string text(kMaxClipListBytes, '\0');
        const int64_t n = ReadAt(h, 0, reinterpret_cast<uint8_t*>(text.data()), int32_t(text.size()));
        text.resize(size_t(n));
        if (text.compare(0, 5, kClipListMagic) != 0)
            return false;
        size_t at = 5;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(at, end - at);
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (!line.empty() && line.back() == ';')
                line.pop_back();
            if (!line.empty())
                paths.push_back(line);
            at = end + 1;
        }
        return true;
    }

    bool Open(MkInstance* i, const char16_t* path, std::string& hint)
    {
        instance = i;
        segments.clear();
        current = 0;
        seekPending = true;
        const int32_t h = gNextHandle.fetch_add(1);
        if (!i->openWide || i->openWide(h, path) != h)
            return false;
        std::vector<std::string> listed;
        if (ReadClipList(h, listed)) {
            if (i->close)
                i->close(h);
            // Every listed file must open, through the narrow-path callback.
            for (const auto& p : listed) {
                const int32_t fh = gNextHandle.fetch_add(1);
                if (!i->openNarrow || i->openNarrow(fh, p.c_str()) != fh) {
                    Close();
                    return false;
                }
                Segment seg;
                seg.handle = fh;
                seg.start = totalSize;
                seg.length = LengthOf(fh);
                totalSize += seg.length;
                segments.push_back(seg);
            }
            if (segments.empty())
                return false;
            hint = listed.front();
        } else {
            Segment seg;
            seg.handle = h;
            seg.length = totalSize = int64_t(uint64_t(i->fileSizeHigh) << 32 | i->fileSizeLow);
            segments.push_back(seg);
        }
        position = 0;
        constexpr int kBufferSize = 1 << 16;
        auto* buffer = static_cast<uint8_t*>(av_malloc(kBufferSize));
        io = buffer ? avio_alloc_context(buffer, kBufferSize, 0, this, &Demux::Read, nullptr, &Demux::Seek) : nullptr;
        if (!io) {
            av_free(buffer);
            Close();
            return false;
        }
        format = avformat_alloc_context();
        if (!format) {
            Close();
            return false;
        }
        format->pb = io;
        format->flags |= AVFMT_FLAG_CUSTOM_IO;
        if (avformat_open_input(&format, hint.c_str(), nullptr, nullptr) < 0) {
            format = nullptr; // freed by a failed open
            Close();
            return false;
        }
        return true;
    }
    void Close()
    {
        if (format)
            avformat_close_input(&format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
        for (const Segment& seg : segments)
            if (seg.handle >= 0 && instance && instance->close)
                instance->close(seg.handle);
        segments.clear();
        totalSize = 0;
    }
    bool IsMovie() const
    {
        return format && (std::strstr(format->iformat->name, "mov") || std::strstr(format->iformat->name, "mxf"));
    }
};

struct IndexEntry {
    int64_t pts, dts, pos;
    bool key;
};

std::string Utf8(const char16_t* p)
{
    std::string out;
    for (; p && *p; ++p) {
        const uint32_t c = *p;
        if (c < 0x80)
            out.push_back(char(c));
        else if (c < 0x800) {
            out.push_back(char(0xC0 | c >> 6));
            out.push_back(char(0x80 | (c & 0x3F)));
        } else {
            out.push_back(char(0xE0 | c >> 12));
            out.push_back(char(0x80 | (c >> 6 & 0x3F)));
            out.push_back(char(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

int32_t AvcAspectIndex(AVRational sar)
{
    static const int kTable[][2] = {{1, 1},   {12, 11}, {10, 11}, {16, 11}, {40, 33}, {24, 11}, {20, 11},
                                    {32, 11}, {80, 33}, {18, 11}, {15, 11}, {64, 33}, {160, 99}};
    for (int i = 0; i < 13; ++i)
        if (int64_t(sar.num) * kTable[i][1] == int64_t(sar.den) * kTable[i][0])
            return i + 1;
    return 255;
}
int32_t Mpeg4AspectIndex(AVRational sar)
{
    const int32_t i = AvcAspectIndex(sar);
    return i <= 5 ? i : 15;
}

// The aspect-ratio code of an MPEG-1/2 sequence header in the extradata,
// else derived from the display aspect.
int32_t Mpeg2AspectCode(const AVCodecParameters* p)
{
    for (int i = 0; p->extradata && i + 8 <= p->extradata_size; ++i)
        if (p->extradata[i] == 0 && p->extradata[i + 1] == 0 && p->extradata[i + 2] == 1 && p->extradata[i + 3] == 0xB3)
            return p->extradata[i + 7] >> 4;
    AVRational sar = p->sample_aspect_ratio;
    if (sar.num <= 0 || sar.den <= 0)
        return 1;
    const double dar = double(sar.num) * p->width / (double(sar.den) * p->height);
    if (std::abs(dar - 4.0 / 3) < 0.01)
        return 2;
    if (std::abs(dar - 16.0 / 9) < 0.01)
        return 3;
    if (std::abs(dar - 2.21) < 0.01)
        return 4;
    return 1;
}

#if defined(__x86_64__)
bool HasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}

// 32 UYVY pixel pairs at a time; answers how many pairs it packed. Rows on
// 32-byte boundaries are written past the caches: the frame is not read
// again here, and the stores then need not fetch the lines first.
template <bool Stream>
MK_AVX2 int PackUyvyAvx2(uint8_t* row, const uint8_t* luma, const uint8_t* u, const uint8_t* v, int cw)
{
    int x = 0;
    for (; x + 32 <= cw; x += 32) {
        // Lanes hold pairs 0-7 | 8-15 after the unpack, so order them first.
        const __m256i cb = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(u + x)), 0xD8);
        const __m256i cr = _mm256_permute4x64_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(v + x)), 0xD8);
        const __m256i lo = _mm256_unpacklo_epi8(cb, cr), hi = _mm256_unpackhi_epi8(cb, cr);
        const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 2 * x));
        const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 2 * x + 32));
        const __m256i a = _mm256_unpacklo_epi8(lo, y0), b = _mm256_unpackhi_epi8(lo, y0);
        const __m256i c = _mm256_unpacklo_epi8(hi, y1), d = _mm256_unpackhi_epi8(hi, y1);
        auto* out = reinterpret_cast<__m256i*>(row + 4 * x);
        const __m256i o[4] = {_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31),
                              _mm256_permute2x128_si256(c, d, 0x20), _mm256_permute2x128_si256(c, d, 0x31)};
        for (int k = 0; k < 4; ++k) {
            if constexpr (Stream)
                _mm256_stream_si256(out + k, o[k]);
            else
                _mm256_storeu_si256(out + k, o[k]);
        }
    }
    return x;
}
#endif

// Orders the streamed stores before whatever reads the frame next.
void StoreFence()
{
#if defined(__x86_64__)
    _mm_sfence();
#endif
}

// Pictures larger than this go past the caches; smaller ones stay in them
// for the conversion that reads them next (640 x 360: that read took 13 %
// of a one-processor export, most of it waiting for memory).
constexpr size_t kStreamAbove = 2u << 20;

// One UYVY row from a luma row and full-height chroma rows of w / 2 samples.
void PackUyvyRow(uint8_t* row, const uint8_t* luma, const uint8_t* u, const uint8_t* v, int cw, bool mayStream = true)
{
    int x = 0;
#if defined(__x86_64__)
    if (HasAvx2())
        x = mayStream && (reinterpret_cast<uintptr_t>(row) & 31) == 0 ? PackUyvyAvx2<true>(row, luma, u, v, cw)
                                                                      : PackUyvyAvx2<false>(row, luma, u, v, cw);
    for (; x + 16 <= cw; x += 16) {
        const __m128i cb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(u + x));
        const __m128i cr = _mm_loadu_si128(reinterpret_cast<const __m128i*>(v + x));
        const __m128i y0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 2 * x));
        const __m128i y1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(luma + 2 * x + 16));
        const __m128i lo = _mm_unpacklo_epi8(cb, cr), hi = _mm_unpackhi_epi8(cb, cr);
        auto* out = reinterpret_cast<__m128i*>(row + 4 * x);
        _mm_storeu_si128(out, _mm_unpacklo_epi8(lo, y0));
        _mm_storeu_si128(out + 1, _mm_unpackhi_epi8(lo, y0));
        _mm_storeu_si128(out + 2, _mm_unpacklo_epi8(hi, y1));
        _mm_storeu_si128(out + 3, _mm_unpackhi_epi8(hi, y1));
    }
#endif
    for (; x < cw; ++x) {
        row[4 * x] = u[x];
        row[4 * x + 1] = luma[2 * x];
        row[4 * x + 2] = v[x];
        row[4 * x + 3] = luma[2 * x + 1];
    }
}

// Row y of a 4:2:0 chroma plane of ch rows scaled to 2 * ch rows, the very
// values libswscale's bicubic filter gives for that scale (a plane of 8-bit
// samples scaled in height alone): 12-bit taps, each applied as
// (p << 7) * tap >> 16 and summed with a rounding of 5 before >> 3, except in
// the last two rows, which it sums exactly, ((sum p * tap) + 2048) >> 12.
// Computing the rows here lets them be packed as they are made, without a
// full-height chroma buffer. Needs ch >= 8.
struct ChromaTaps {
    int first, count;
    int16_t tap[4];
    bool exact;
};

// Rows whose taps all lie inside the plane.
ChromaTaps InteriorChromaTaps(int y)
{
    if (y & 1)
        return {y / 2 - 1, 4, {-346, 3572, 985, -115}, false};
    return {y / 2 - 2, 4, {-115, 985, 3572, -346}, false};
}

ChromaTaps ChromaTapsForRow(int y, int ch)
{
    const int h = 2 * ch;
    if (y == 0)
        return {0, 2, {4432, -336, 0, 0}, false};
    if (y == 1)
        return {0, 3, {3226, 985, -115, 0}, false};
    if (y == 2)
        return {0, 3, {959, 3473, -336, 0}, false};
    if (y == h - 3)
        return {ch - 3, 3, {-346, 3572, 870, 0}, false};
    if (y == h - 2)
        return {ch - 3, 3, {-115, 985, 3226, 0}, true};
    if (y == h - 1)
        return {ch - 2, 2, {-346, 4442, 0, 0}, true};
    return InteriorChromaTaps(y);
}

#if defined(__x86_64__)
// The rounded rows 32 samples at a time; answers how many it made.
MK_AVX2 int UpsampleAvx2(const uint8_t* const* rows, const ChromaTaps& t, int cw, uint8_t* out)
{
    const __m256i zero = _mm256_setzero_si256(), rounding = _mm256_set1_epi16(5);
    int x = 0;
    for (; x + 32 <= cw; x += 32) {
        __m256i lo = rounding, hi = rounding;
        for (int k = 0; k < t.count; ++k) {
            const __m256i tap = _mm256_set1_epi16(t.tap[k]);
            const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
            lo = _mm256_add_epi16(lo, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_unpacklo_epi8(p, zero), 7), tap));
            hi = _mm256_add_epi16(hi, _mm256_mulhi_epi16(_mm256_slli_epi16(_mm256_unpackhi_epi8(p, zero), 7), tap));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x),
                            _mm256_packus_epi16(_mm256_srai_epi16(lo, 3), _mm256_srai_epi16(hi, 3)));
    }
    return x;
}
#endif

#if defined(__x86_64__)
// 32 UYVY pixel pairs of one row from its luma and chroma bytes.
MK_AVX2 inline void StorePairsAvx2(uint8_t* row, const uint8_t* luma, __m256i cb, __m256i cr, bool stream)
{
    // Lanes hold pairs 0-7 | 8-15 after the unpack, so order them first.
    cb = _mm256_permute4x64_epi64(cb, 0xD8);
    cr = _mm256_permute4x64_epi64(cr, 0xD8);
    const __m256i lo = _mm256_unpacklo_epi8(cb, cr), hi = _mm256_unpackhi_epi8(cb, cr);
    const __m256i y0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma));
    const __m256i y1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(luma + 32));
    const __m256i a = _mm256_unpacklo_epi8(lo, y0), b = _mm256_unpackhi_epi8(lo, y0);
    const __m256i c = _mm256_unpacklo_epi8(hi, y1), d = _mm256_unpackhi_epi8(hi, y1);
    auto* out = reinterpret_cast<__m256i*>(row);
    const __m256i o[4] = {_mm256_permute2x128_si256(a, b, 0x20), _mm256_permute2x128_si256(a, b, 0x31),
                          _mm256_permute2x128_si256(c, d, 0x20), _mm256_permute2x128_si256(c, d, 0x31)};
    for (int k = 0; k < 4; ++k) {
        if (stream)
            _mm256_stream_si256(out + k, o[k]);
        else
            _mm256_storeu_si256(out + k, o[k]);
    }
}

// Two filtered chroma vectors (rows y and y + 1) of 32 samples from four rows.
MK_AVX2 inline void FilterPairAvx2(const uint8_t* const* rows, int x, const __m256i* tapOdd, const __m256i* tapEven,
                                   __m256i& odd, __m256i& even)
{
    const __m256i zero = _mm256_setzero_si256(), rounding = _mm256_set1_epi16(5);
    __m256i olo = rounding, ohi = rounding, elo = rounding, ehi = rounding;
    for (int k = 0; k < 4; ++k) {
        const __m256i p = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(rows[k] + x));
        const __m256i lo = _mm256_slli_epi16(_mm256_unpacklo_epi8(p, zero), 7);
        const __m256i hi = _mm256_slli_epi16(_mm256_unpackhi_epi8(p, zero), 7);
        olo = _mm256_add_epi16(olo, _mm256_mulhi_epi16(lo, tapOdd[k]));
        ohi = _mm256_add_epi16(ohi, _mm256_mulhi_epi16(hi, tapOdd[k]));
        elo = _mm256_add_epi16(elo, _mm256_mulhi_epi16(lo, tapEven[k]));
        ehi = _mm256_add_epi16(ehi, _mm256_mulhi_epi16(hi, tapEven[k]));
    }
    odd = _mm256_packus_epi16(_mm256_srai_epi16(olo, 3), _mm256_srai_epi16(ohi, 3));
    even = _mm256_packus_epi16(_mm256_srai_epi16(elo, 3), _mm256_srai_epi16(ehi, 3));
}

// Rows y (odd) and y + 1 of one plane; answers how many samples it made.
MK_AVX2 int UpsamplePairAvx2(const uint8_t* const* rows, const ChromaTaps& to, const ChromaTaps& te, int cw,
                             uint8_t* odd, uint8_t* even)
{
    __m256i tapOdd[4], tapEven[4];
    for (int k = 0; k < 4; ++k) {
        tapOdd[k] = _mm256_set1_epi16(to.tap[k]);
        tapEven[k] = _mm256_set1_epi16(te.tap[k]);
    }
    int x = 0;
    for (; x + 32 <= cw; x += 32) {
        __m256i a, b;
        FilterPairAvx2(rows, x, tapOdd, tapEven, a, b);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(odd + x), a);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(even + x), b);
    }
    return x;
}

// Rows y (odd) and y + 1 inside the picture, filtered and packed in one
// pass; answers how many pixel pairs of each row it wrote.
MK_AVX2 int PackRowPairAvx2(uint8_t* rowOdd, uint8_t* rowEven, const uint8_t* lumaOdd, const uint8_t* lumaEven,
                            const uint8_t* const* cbRows, const uint8_t* const* crRows, int y, int cw, bool mayStream)
{
    const ChromaTaps to = InteriorChromaTaps(y), te = InteriorChromaTaps(y + 1);
    __m256i tapOdd[4], tapEven[4];
    for (int k = 0; k < 4; ++k) {
        tapOdd[k] = _mm256_set1_epi16(to.tap[k]);
        tapEven[k] = _mm256_set1_epi16(te.tap[k]);
    }
    const bool stream =
        mayStream && ((reinterpret_cast<uintptr_t>(rowOdd) | reinterpret_cast<uintptr_t>(rowEven)) & 31) == 0;
    int x = 0;
    for (; x + 32 <= cw; x += 32) {
        __m256i cbOdd, cbEven, crOdd, crEven;
        FilterPairAvx2(cbRows, x, tapOdd, tapEven, cbOdd, cbEven);
        FilterPairAvx2(crRows, x, tapOdd, tapEven, crOdd, crEven);
        StorePairsAvx2(rowOdd + 4 * x, lumaOdd + 2 * x, cbOdd, crOdd, stream);
        StorePairsAvx2(rowEven + 4 * x, lumaEven + 2 * x, cbEven, crEven, stream);
    }
    return x;
}
#endif

void UpsampleChromaRow(const uint8_t* plane, ptrdiff_t stride, int cw, int ch, int y, uint8_t* out)
{
    const ChromaTaps t = ChromaTapsForRow(y, ch);
    const uint8_t* rows[4];
    for (int k = 0; k < t.count; ++k)
        rows[k] = plane + ptrdiff_t(t.first + k) * stride;
    int x = 0;
    if (t.exact) {
        for (; x < cw; ++x) {
            int sum = 2048;
            for (int k = 0; k < t.count; ++k)
                sum += rows[k][x] * t.tap[k];
            out[x] = uint8_t(std::clamp(sum >> 12, 0, 255));
        }
        return;
    }
#if defined(__x86_64__)
    if (HasAvx2())
        x = UpsampleAvx2(rows, t, cw, out);
    const __m128i zero = _mm_setzero_si128(), rounding = _mm_set1_epi16(5);
    for (; x + 16 <= cw; x += 16) {
        __m128i lo = rounding, hi = rounding;
        for (int k = 0; k < t.count; ++k) {
            const __m128i tap = _mm_set1_epi16(t.tap[k]);
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rows[k] + x));
            lo = _mm_add_epi16(lo, _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpacklo_epi8(p, zero), 7), tap));
            hi = _mm_add_epi16(hi, _mm_mulhi_epi16(_mm_slli_epi16(_mm_unpackhi_epi8(p, zero), 7), tap));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(_mm_srai_epi16(lo, 3), _mm_srai_epi16(hi, 3)));
    }
#endif
    for (; x < cw; ++x) {
        int sum = 5;
        for (int k = 0; k < t.count; ++k)
            sum += (rows[k][x] * t.tap[k]) >> 9;
        out[x] = uint8_t(std::clamp(sum >> 3, 0, 255));
    }
}

// Rows y (odd) and y + 1 inside the picture, which read the same four rows
// of the plane with mirrored taps: each sample is widened once for both.
void UpsampleChromaPair(const uint8_t* plane, ptrdiff_t stride, int cw, int y, uint8_t* odd, uint8_t* even)
{
    const ChromaTaps to = InteriorChromaTaps(y), te = InteriorChromaTaps(y + 1);
    const uint8_t* rows[4];
    for (int k = 0; k < 4; ++k)
        rows[k] = plane + ptrdiff_t(to.first + k) * stride;
    int x = 0;
#if defined(__x86_64__)
    if (HasAvx2())
        x = UpsamplePairAvx2(rows, to, te, cw, odd, even);
#endif
    for (; x < cw; ++x) {
        int a = 5, b = 5;
        for (int k = 0; k < 4; ++k) {
            a += (rows[k][x] * to.tap[k]) >> 9;
            b += (rows[k][x] * te.tap[k]) >> 9;
        }
        odd[x] = uint8_t(std::clamp(a >> 3, 0, 255));
        even[x] = uint8_t(std::clamp(b >> 3, 0, 255));
    }
}

bool IsLayout(const AVChannelLayout& l, const AVChannelLayout& ref) { return av_channel_layout_compare(&l, &ref) == 0; }

} // namespace

struct SharedPictures;
static AVCodecContext* OpenDecoder(const AVStream* st, int threads = 1, SharedPictures* pictures = nullptr);

// The processors this process may run on (its affinity mask).
static int UsableProcessors()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    const long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
}

namespace {

// How a movie's display matrix turns its pictures, as the players show
// them: the source pixel of output (x, y) is (y, x) when transposed, then
// mirrored across the source's width and height as the flips say.
struct Orientation {
    bool transpose = false, flipX = false, flipY = false;
    bool Turns() const { return transpose || flipX || flipY; }
};

Orientation OrientationOf(const AVStream* st)
{
    Orientation o;
    size_t size = 0;
    const auto* m = reinterpret_cast<const int32_t*>(av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, &size));
    if (!m || size < 9 * sizeof(int32_t))
        return o;
    const double angle = av_display_rotation_get(m);
    if (std::isnan(angle))
        return o;
    double theta = -std::round(angle);
    theta -= 360 * std::floor(theta / 360 + 0.9 / 360);
    if (std::fabs(theta - 90) < 1.0) {
        o.transpose = true; // clockwise, or a plain transpose when mirrored
        o.flipY = m[3] <= 0;
    } else if (std::fabs(theta - 180) < 1.0) {
        o.flipX = m[0] < 0;
        o.flipY = m[4] < 0;
    } else if (std::fabs(theta - 270) < 1.0) {
        o.transpose = true; // counter-clockwise, or mirrored both ways
        o.flipX = true;
        o.flipY = m[3] < 0;
    } else if (std::fabs(theta) <= 1.0) {
        o.flipY = m[4] < 0;
    }
    // Other angles are not turned.
    return o;
}

// Turns one plane of `Bytes`-byte elements, w x h of the source, into dst
// (its rows dstStride apart), in tiles so that a transpose stays in cache:
// each output row of a tile walks the source by a fixed step.
template <int Bytes>
void TurnPlaneOf(const uint8_t* src, ptrdiff_t srcStride, int w, int h, uint8_t* dst, ptrdiff_t dstStride,
                 const Orientation& o)
{
    const int ow = o.transpose ? h : w, oh = o.transpose ? w : h;
    // The source of output (x, y) is base + x * stepX + y * stepY.
    ptrdiff_t stepX = o.transpose ? srcStride : Bytes, stepY = o.transpose ? Bytes : srcStride;
    const uint8_t* base = src;
    if (o.flipX) {
        base += ptrdiff_t(w - 1) * Bytes;
        (o.transpose ? stepY : stepX) = -Bytes;
    }
    if (o.flipY) {
        base += ptrdiff_t(h - 1) * srcStride;
        (o.transpose ? stepX : stepY) = -srcStride;
    }
    constexpr int kTile = 32;
    for (int ty = 0; ty < oh; ty += kTile)
        for (int tx = 0; tx < ow; tx += kTile)
            for (int y = ty; y < std::min(oh, ty + kTile); ++y) {
                uint8_t* out = dst + ptrdiff_t(y) * dstStride + ptrdiff_t(tx) * Bytes;
                const uint8_t* in = base + ptrdiff_t(y) * stepY + ptrdiff_t(tx) * stepX;
                for (int x = tx; x < std::min(ow, tx + kTile); ++x, out += Bytes, in += stepX)
                    std::memcpy(out, in, Bytes);
            }
}

bool TurnPlane(const uint8_t* src, ptrdiff_t srcStride, int w, int h, uint8_t* dst, ptrdiff_t dstStride, int bytes,
               const Orientation& o)
{
    switch (bytes) {
    case 1: TurnPlaneOf<1>(src, srcStride, w, h, dst, dstStride, o); return true;
    case 2: TurnPlaneOf<2>(src, srcStride, w, h, dst, dstStride, o); return true;
    case 3: TurnPlaneOf<3>(src, srcStride, w, h, dst, dstStride, o); return true;
    case 4: TurnPlaneOf<4>(src, srcStride, w, h, dst, dstStride, o); return true;
    case 6: TurnPlaneOf<6>(src, srcStride, w, h, dst, dstStride, o); return true;
    case 8: TurnPlaneOf<8>(src, srcStride, w, h, dst, dstStride, o); return true;
    default: return false;
    }
}

// Whether pictures of this format turn plane by plane: every plane's
// elements stand alone (no packed chroma pairs), and a transpose keeps the
// chroma's subsampling.
bool TurnsPlaneByPlane(AVPixelFormat format, const Orientation& o)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    if (!d || (d->flags & (AV_PIX_FMT_FLAG_BITSTREAM | AV_PIX_FMT_FLAG_HWACCEL | AV_PIX_FMT_FLAG_PAL)))
        return false;
    if (!(d->flags & AV_PIX_FMT_FLAG_PLANAR) && (d->log2_chroma_w || d->log2_chroma_h))
        return false;
    return !o.transpose || d->log2_chroma_w == d->log2_chroma_h;
}

} // namespace

// The stream probe: it reads and decodes the first packets of every stream
// (for 1080p H.264 several pictures), so it is run only where its answer is
// not known yet.
bool ProbeStreams(AVFormatContext* f)
{
    gStreamProbes.fetch_add(1, std::memory_order_relaxed);
    return avformat_find_stream_info(f, nullptr) >= 0;
}

// Whether an H.264 packet holds an IDR picture, after which no picture
// refers to one before it: only such a group decodes alone to the same bytes.
bool HoldsIdrPicture(const AVPacket* p, const AVCodecParameters* params)
{
    const uint8_t* d = p->data;
    const int size = p->size;
    if (!d || size <= 0)
        return false;
    if (params->extradata && params->extradata_size >= 7 && params->extradata[0] == 1) {
        // Length-prefixed units, the prefix's size in the configuration.
        const int prefix = (params->extradata[4] & 3) + 1;
        for (int at = 0; at + prefix < size;) {
            uint32_t length = 0;
            for (int k = 0; k < prefix; ++k)
                length = length << 8 | d[at + k];
            at += prefix;
            if (length == 0 || length > uint32_t(size - at))
                return false;
            if ((d[at] & 0x1F) == 5)
                return true;
            at += int(length);
        }
        return false;
    }
    for (int at = 0; at + 3 < size; ++at)
        if (d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 && (d[at + 3] & 0x1F) == 5)
            return true;
    return false;
}

// The pictures of the group decoders, from one set of pools: each decoder
// would keep the most pictures it ever held (its share of the kept frames
// included), where together they hold no more than the frames in flight and
// kept. Laid out as the decoding library lays out its own.
struct SharedPictures {
    std::mutex lock;
    bool made = false, usable = false;
    int format = -1, width = 0, height = 0;
    int linesize[4] = {};
    AVBufferPool* pools[4] = {};

    ~SharedPictures()
    {
        // Pictures still held keep their pool until they come back.
        for (AVBufferPool*& p : pools)
            av_buffer_pool_uninit(&p);
    }

    bool Make(AVCodecContext* c, const AVFrame* f)
    {
        int w = f->width, h = f->height;
        int align[AV_NUM_DATA_POINTERS] = {};
        avcodec_align_dimensions2(c, &w, &h, align);
        size_t sizes[4] = {};
        for (int tries = 0;; ++tries) {
            if (av_image_fill_linesizes(linesize, AVPixelFormat(f->format), w) < 0 || tries > 16)
                return false;
            w += w & ~(w - 1);
            bool aligned = true;
            for (int k = 0; k < 4; ++k)
                aligned = aligned && (align[k] <= 0 || linesize[k] % align[k] == 0);
            if (aligned)
                break;
        }
        const ptrdiff_t strides[4] = {linesize[0], linesize[1], linesize[2], linesize[3]};
        if (av_image_fill_plane_sizes(sizes, AVPixelFormat(f->format), h, strides) < 0 || sizes[0] == 0)
            return false;
        for (int p = 0; p < 4; ++p)
            if (sizes[p] > 0 && !(pools[p] = av_buffer_pool_init(sizes[p] + 16 + 64 - 1, av_buffer_allocz)))
                return false;
        format = f->format;
        width = f->width;
        height = f->height;
        return true;
    }

    static int Get(AVCodecContext* c, AVFrame* f, int flags)
    {
        auto* self = static_cast<SharedPictures*>(c->opaque);
        if (!self || !(c->codec->capabilities & AV_CODEC_CAP_DR1) || c->hw_device_ctx)
            return avcodec_default_get_buffer2(c, f, flags);
        {
            std::lock_guard<std::mutex> g(self->lock);
            if (!self->made) {
                self->made = true;
                self->usable = self->Make(c, f);
            }
        }
        if (!self->usable || f->format != self->format || f->width != self->width || f->height != self->height)
            return avcodec_default_get_buffer2(c, f, flags);
        for (int p = 0; p < 4 && self->pools[p]; ++p) {
            f->buf[p] = av_buffer_pool_get(self->pools[p]);
            if (!f->buf[p]) {
                av_frame_unref(f);
                return AVERROR(ENOMEM);
            }
            f->data[p] = f->buf[p]->data;
            f->linesize[p] = self->linesize[p];
        }
        f->extended_data = f->data;
        return 0;
    }
};

// Closed groups of pictures decoded at once, each from its IDR key frame by
// one of a few decoders, into frames kept until asked, in any order. The
// group holding the frame asked last and those before it decode freely;
// the groups after it stop once the kept frames reach the budget. A frame
// the groups do not give (a group that failed, a group left behind, a
// frame taken before) is the one sequential decoder's.
struct GroupPool {
    struct Group {
        size_t first = 0, end = 0; // decode order
        int32_t firstFrame = 0, frames = 0;
    };
    enum class State : uint8_t { Idle, Running, Done, Failed };
    struct Worker {
        AVCodecContext* decoder = nullptr;
        AVPacket* packet = nullptr;
        AVFrame* frame = nullptr;
        std::vector<AVPacket*> packets;
        std::thread thread;
    };

    const std::vector<IndexEntry>& index;
    const std::vector<int64_t>& presentation;
    int videoIndex = -1;
    std::vector<Group> groups;
    std::vector<int32_t> groupOf; // by frame number; -1 outside the groups
    std::vector<State> state;
    std::vector<AVFrame*> ready; // by frame number
    size_t readyCount = 0, budget = 0, window = 0;
    int32_t front = 0;        // the group of the latest frame asked
    int32_t evictedBelow = 0; // frames before it were dropped
    int32_t keepBehind = 0;   // frames kept behind the one asked
    bool stopping = false;
    std::mutex lock;
    std::condition_variable changed;
    std::mutex demuxLock;
    Demux demux;
    SharedPictures pictures; // outlives the decoders
    std::vector<Worker> workers;

    GroupPool(const std::vector<IndexEntry>& i, const std::vector<int64_t>& p) : index(i), presentation(p) {}
    ~GroupPool()
    {
        {
            std::lock_guard<std::mutex> g(lock);
            stopping = true;
        }
        changed.notify_all();
        for (Worker& w : workers) {
            if (w.thread.joinable())
                w.thread.join();
            for (AVPacket*& p : w.packets)
                av_packet_free(&p);
            avcodec_free_context(&w.decoder);
            av_packet_free(&w.packet);
            av_frame_free(&w.frame);
        }
        for (AVFrame*& f : ready)
            av_frame_free(&f);
        demux.Close();
    }

    int32_t NumberOf(int64_t pts) const
    {
        const auto it = std::lower_bound(presentation.begin(), presentation.end(), pts);
        return it != presentation.end() && *it == pts ? int32_t(it - presentation.begin()) : -1;
    }

    // The groups that decode alone: from a key frame to the next, every
    // picture shown at or after the key frame and before the next group's
    // (no picture of a neighbour's), their frame numbers one run.
    void FindGroups()
    {
        groupOf.assign(presentation.size(), -1);
        std::vector<size_t> starts;
        for (size_t k = 0; k < index.size(); ++k)
            if (index[k].key)
                starts.push_back(k);
        for (size_t s = 0; s < starts.size(); ++s) {
            Group g;
            g.first = starts[s];
            g.end = s + 1 < starts.size() ? starts[s + 1] : index.size();
            int32_t low = INT32_MAX, high = -1;
            bool ok = index[g.first].pts != AV_NOPTS_VALUE;
            for (size_t k = g.first; ok && k < g.end; ++k) {
                const int32_t m = index[k].pts == AV_NOPTS_VALUE ? -1 : NumberOf(index[k].pts);
                ok = m >= 0 && index[k].pts >= index[g.first].pts;
                low = std::min(low, m);
                high = std::max(high, m);
            }
            if (!ok || int64_t(high) - low + 1 != int64_t(g.end - g.first))
                continue;
            g.firstFrame = low;
            g.frames = high - low + 1;
            for (int32_t m = low; m <= high; ++m)
                groupOf[size_t(m)] = int32_t(groups.size());
            groups.push_back(g);
        }
        state.assign(groups.size(), State::Idle);
        ready.assign(presentation.size(), nullptr);
    }

    // Starts the decoders' threads; false when none could start.
    bool Start(const AVStream* st, int contexts, int threads)
    {
        workers.resize(size_t(contexts));
        for (Worker& w : workers) {
            w.decoder = OpenDecoder(st, threads, &pictures);
            w.packet = av_packet_alloc();
            w.frame = av_frame_alloc();
        }
        for (size_t k = 0; k < workers.size(); ++k)
            if (workers[k].decoder && workers[k].packet && workers[k].frame)
                workers[k].thread = std::thread([this, k] { Run(workers[k]); });
        return std::any_of(workers.begin(), workers.end(), [](const Worker& w) { return w.thread.joinable(); });
    }

    // Frame n into `out`; false when the groups do not give it.
    bool Take(int32_t n, AVFrame* out)
    {
        const int32_t g = groupOf[size_t(n)];
        if (g < 0)
            return false;
        std::unique_lock<std::mutex> lk(lock);
        // Frames left well behind the renders in flight are not asked again.
        bool freed = false;
        for (; evictedBelow < n - keepBehind; ++evictedBelow)
            if (ready[size_t(evictedBelow)]) {
                av_frame_free(&ready[size_t(evictedBelow)]);
                --readyCount;
                freed = true;
            }
        if (g > front || freed) {
            front = std::max(front, g);
            changed.notify_all();
        }
        for (;;) {
            if (AVFrame*& f = ready[size_t(n)]) {
                av_frame_unref(out);
                av_frame_move_ref(out, f);
                av_frame_free(&f);
                --readyCount;
                changed.notify_all();
                return true;
            }
            const State st = state[size_t(g)];
            if (st == State::Done || st == State::Failed || (st == State::Idle && g < front))
                return false;
            changed.wait(lk);
        }
    }

    void SetBudget(size_t frames)
    {
        {
            std::lock_guard<std::mutex> g(lock);
            budget = frames;
        }
        changed.notify_all();
    }

    // Keeps a decoded frame of group g; false when the pool stops.
    bool Keep(int32_t g, AVFrame* f)
    {
        const int32_t m = f->best_effort_timestamp == AV_NOPTS_VALUE ? -1 : NumberOf(f->best_effort_timestamp);
        const Group& group = groups[size_t(g)];
        if (m < group.firstFrame || m >= group.firstFrame + group.frames)
            return false;
        std::unique_lock<std::mutex> lk(lock);
        changed.wait(lk, [&] { return stopping || readyCount < budget || g <= front; });
        if (stopping || m < evictedBelow)
            return !stopping;
        if (!ready[size_t(m)]) {
            ready[size_t(m)] = av_frame_alloc();
            if (!ready[size_t(m)])
                return false;
            av_frame_move_ref(ready[size_t(m)], f);
            ++readyCount;
            changed.notify_all();
        }
        return true;
    }

    // The group's packets, read from its key frame; false when the file
    // does not give exactly those of the index.
    bool ReadGroup(Worker& w, const Group& g)
    {
        std::lock_guard<std::mutex> dg(demuxLock);
        const IndexEntry& key = index[g.first];
        if (av_seek_frame(demux.format, videoIndex, key.pts, AVSEEK_FLAG_BACKWARD) < 0)
            return false;
        size_t k = g.first;
        while (k < g.end) {
            if (av_read_frame(demux.format, w.packet) < 0)
                return false;
            if (w.packet->stream_index != videoIndex) {
                av_packet_unref(w.packet);
                continue;
            }
            const IndexEntry& e = index[k];
            if (w.packet->pts != e.pts || w.packet->dts != e.dts ||
                (k == g.first && !HoldsIdrPicture(w.packet, demux.format->streams[videoIndex]->codecpar))) {
                av_packet_unref(w.packet);
                return false;
            }
            AVPacket* copy = av_packet_alloc();
            if (!copy) {
                av_packet_unref(w.packet);
                return false;
            }
            av_packet_move_ref(copy, w.packet);
            w.packets.push_back(copy);
            ++k;
        }
        return true;
    }

    // Receives the frames the decoder has; false on a damaged picture or a
    // stop.
    bool Drain(Worker& w, int32_t g)
    {
        for (;;) {
            const int r = avcodec_receive_frame(w.decoder, w.frame);
            if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
                return true;
            if (r < 0)
                return false;
            gVideoFrames.fetch_add(1, std::memory_order_relaxed);
            const bool clean = w.frame->decode_error_flags == 0 && !(w.frame->flags & AV_FRAME_FLAG_CORRUPT);
            const bool kept = clean && Keep(g, w.frame);
            av_frame_unref(w.frame);
            if (!kept)
                return false;
        }
    }

    bool DecodeGroup(Worker& w, int32_t g)
    {
        const Group& group = groups[size_t(g)];
        bool ok = ReadGroup(w, group);
        for (size_t k = 0; ok && k < w.packets.size(); ++k) {
            gVideoPackets.fetch_add(1, std::memory_order_relaxed);
            ok = avcodec_send_packet(w.decoder, w.packets[k]) >= 0 && Drain(w, g);
        }
        ok = ok && avcodec_send_packet(w.decoder, nullptr) >= 0 && Drain(w, g);
        avcodec_flush_buffers(w.decoder);
        for (AVPacket*& p : w.packets)
            av_packet_free(&p);
        w.packets.clear();
        return ok;
    }

    void Run(Worker& w)
    {
        tQuiet = true;
        std::unique_lock<std::mutex> lk(lock);
        for (;;) {
            int32_t g = -1;
            changed.wait(lk, [&] {
                if (stopping)
                    return true;
                const int32_t last = std::min<int32_t>(int32_t(groups.size()), front + int32_t(window));
                for (int32_t k = front; k < last; ++k)
                    if (state[size_t(k)] == State::Idle) {
                        g = k;
                        return true;
                    }
                return false;
            });
            if (stopping)
                return;
            state[size_t(g)] = State::Running;
            lk.unlock();
            const bool ok = DecodeGroup(w, g);
            lk.lock();
            state[size_t(g)] = ok ? State::Done : State::Failed;
            if (ok)
                gGroupsDecoded.fetch_add(1, std::memory_order_relaxed);
            changed.notify_all();
        }
    }
};

struct MkState {
    MkInstance* instance = nullptr;
    std::u16string path;
    std::string hint;
    Demux video, audio;
    int videoIndex = -1, audioIndex = -1;
    std::vector<IndexEntry> index;     // decode order
    std::vector<int64_t> presentation; // pts by frame number
    bool sequentialOnly = false;       // the stream lacks timestamps
    AVCodecContext* videoDecoder = nullptr;
    AVCodecContext* audioDecoder = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    SwsContext* sws = nullptr;
    SwsContext* chromaSws = nullptr;
    // The video and audio streams' parameters as the open's probe found
    // them, for the demultiplexers opened after it.
    AVCodecParameters* videoParams = nullptr;
    AVCodecParameters* audioParams = nullptr;
    KitBuffer chroma;
    std::vector<std::pair<int64_t, size_t>> keys; // key frames: pts and decode index, by pts
    int32_t position = -2;                        // the frame the decoder delivered last; < 0: seek first
    bool positionCounting = false;                // frames numbered by output order since a seek to the start
    int64_t floorPts = AV_NOPTS_VALUE;            // frames before the key frame sought are dropped
    int64_t outputCount = 0;                      // frames delivered since the last seek (counting mode)
    // The frames the exporter renders at once, at most: 8, or one per
    // processor where there are more.
    const size_t kCachedFrames = size_t(std::max(8, UsableProcessors()));
    // Frames decoded on the way to the one asked, until asked for: a frame
    // handed out is the caller's (the host caches what it asks again), and
    // each one kept holds a picture of the decoder's.
    struct CachedFrame {
        int32_t number;
        AVFrame* frame;
    };
    std::vector<CachedFrame> cached;
    bool videoDrained = false;
    // Groups of pictures decoded at once on enough processors, started once
    // the requests show the renders waiting on the decoder.
    std::unique_ptr<GroupPool> pool;
    bool poolAllowed = false, poolChecked = false;
    // The requests' pace: the time the sequential decoder took for them
    // against the time the callers were away from the kit.
    int64_t askReturned = -1; // steady clock, ns; -1 before the first
    int64_t paceDecoding = 0, paceAway = 0;
    size_t paceAsks = 0;
    // Where the sequential decoder stops when the groups take over: the
    // first packet of the first group decoded at once (its presentation
    // time), which it does not send; it then drains and lets go of its
    // pictures.
    int64_t stopAtPts = AV_NOPTS_VALUE;
    int64_t lastPacketPts = AV_NOPTS_VALUE; // the last video packet read
    // Once the groups give this frame the renders are past the sequential
    // decoder's frames; -1: not waiting for it.
    int32_t letGoAt = -1;
    bool stopReached = false;  // the sequential decoder drains at the stop
    size_t poolBudget = 0;     // the groups' kept frames once it let go
    int sequentialThreads = 1; // the sequential decoder's frame threads at open
    bool narrowed = false;     // it has fewer until the groups are settled
    // The display matrix's turn of every picture handed out, into `turned`.
    Orientation orientation;
    AVFrame* unturned = nullptr;
    KitBuffer turned;
    KitBuffer planes;
    // The decoder's picture handed out as the planes themselves (tight
    // rows), until the next decode.
    AVFrame* handed = nullptr;
    // Audio: converted samples of the last decoded frame not yet read.
    KitBuffer audioBytes;
    size_t audioPending = 0, audioOffset = 0; // in sample frames
    int64_t audioPosition = 0;                // sample frame of the next read
    int64_t audioStartPts = AV_NOPTS_VALUE;
    int64_t audioFirstTs = 0; // the first audio packet's time
    // The sample frames read or passed last (up to audioPosition), so a
    // request a little behind is answered without decoding again.
    KitBuffer history;
    size_t historyCapacity = 0, historyFilled = 0, historyHead = 0; // in sample frames
    int64_t replay = -1;                                            // reading from the history at this sample frame
    bool audioDrained = false;
    int32_t frameBytes = 0;
    AVSampleFormat sampleFormat = AV_SAMPLE_FMT_NONE;

    ~MkState()
    {
        CloseSources();
        avcodec_free_context(&videoDecoder);
        avcodec_free_context(&audioDecoder);
        av_frame_free(&frame);
        av_frame_free(&handed);
        av_frame_free(&unturned);
        av_packet_free(&packet);
        sws_freeContext(sws);
        sws_freeContext(chromaSws);
        avcodec_parameters_free(&videoParams);
        avcodec_parameters_free(&audioParams);
        planes.Release(instance);
        turned.Release(instance);
        chroma.Release(instance);
        audioBytes.Release(instance);
        history.Release(instance);
    }
    void CloseSources()
    {
        pool.reset();
        poolChecked = false;
        askReturned = -1;
        paceDecoding = paceAway = 0;
        paceAsks = 0;
        stopAtPts = AV_NOPTS_VALUE;
        stopReached = false;
        letGoAt = -1;
        DropCache();
        video.Close();
        audio.Close();
    }
    bool OpenSources()
    {
        if (!video.Open(instance, path.c_str(), hint))
            return false;
        if (audioIndex >= 0 && !audio.Open(instance, path.c_str(), hint)) {
            video.Close();
            return false;
        }
        // Streams of program streams appear as they are read, and the
        // times of elementary streams follow the rate the probe finds: probe
        // those here, so their numbers are those of the open. A movie or MXF
        // file describes its streams in its header, and the open's probe
        // found their parameters: those are given to the streams, as a
        // probe of the same file would find them.
        const bool videoOk = FindStreams(video, videoIndex);
        const bool audioOk = !audio.format || FindStreams(audio, audioIndex);
        if (!videoOk || !audioOk) {
            CloseSources();
            return false;
        }
        for (unsigned i = 0; i < video.format->nb_streams; ++i)
            video.format->streams[i]->discard = int(i) == videoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        if (audio.format)
            for (unsigned i = 0; i < audio.format->nb_streams; ++i)
                audio.format->streams[i]->discard = int(i) == audioIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        position = -2;
        videoDrained = true;
        audioDrained = true;
        audioPosition = -1; // unknown until the first seek
        audioPending = audioOffset = 0;
        ForgetHistory();
        return true;
    }

    bool FindStreams(const Demux& d, int wanted)
    {
        AVFormatContext* f = d.format;
        if (!d.IsMovie() || (f->ctx_flags & AVFMTCTX_NOHEADER))
            return ProbeStreams(f) && wanted < int(f->nb_streams);
        if (wanted >= int(f->nb_streams))
            return false;
        for (const auto& [index, params] : {std::pair{videoIndex, videoParams}, std::pair{audioIndex, audioParams}})
            if (index >= 0 && index < int(f->nb_streams) && params &&
                avcodec_parameters_copy(f->streams[index]->codecpar, params) < 0)
                return false;
        return true;
    }

    // ---- video ------------------------------------------------------------

    bool SeekVideoTo(size_t decodeIndex)
    {
        int r;
        if (decodeIndex == 0 || sequentialOnly) {
            if (video.IsMovie()) {
                const int64_t first = index.empty() ? 0 : index[0].dts != AV_NOPTS_VALUE ? index[0].dts : index[0].pts;
                r = av_seek_frame(video.format, videoIndex, first, AVSEEK_FLAG_BACKWARD);
            } else {
                r = av_seek_frame(video.format, -1, 0, AVSEEK_FLAG_BYTE);
            }
        } else if (video.IsMovie() || index[decodeIndex].pos < 0) {
            // By the key frame's presentation time: a movie's index may hold
            // decode times later than the packets say (shifted for pictures
            // shown before they decode), and no later key frame decodes
            // before this one is shown.
            const IndexEntry& e = index[decodeIndex];
            const int64_t ts = e.pts != AV_NOPTS_VALUE ? e.pts : e.dts;
            r = av_seek_frame(video.format, videoIndex, ts, AVSEEK_FLAG_BACKWARD);
        } else {
            r = av_seek_frame(video.format, -1, index[decodeIndex].pos, AVSEEK_FLAG_BYTE);
        }
        avcodec_flush_buffers(videoDecoder);
        videoDrained = false;
        stopAtPts = AV_NOPTS_VALUE;
        stopReached = false;
        lastPacketPts = AV_NOPTS_VALUE;
        outputCount = 0;
        position = -1;
        return r >= 0;
    }

    // The next decoded frame into `frame`; false at the end or on failure.
    bool NextVideoFrame()
    {
        // Frame threads report a damaged picture when it comes out, where
        // one thread reports it at its packet (and skips it): skipped the
        // same, a bounded number in a row.
        const bool frameThreads = (videoDecoder->active_thread_type & FF_THREAD_FRAME) != 0;
        int damaged = 0;
        for (;;) {
            const int r = avcodec_receive_frame(videoDecoder, frame);
            if (r == 0) {
                gVideoFrames.fetch_add(1, std::memory_order_relaxed);
                return true;
            }
            if (frameThreads && r != AVERROR(EAGAIN) && r != AVERROR_EOF &&
                ++damaged <= 2 * videoDecoder->thread_count + 2)
                continue;
            if (r != AVERROR(EAGAIN)) {
                if (r == AVERROR_EOF && stopAtPts != AV_NOPTS_VALUE)
                    LetGoOfSequentialPictures();
                return false;
            }
            if (videoDrained)
                return false;
            const int rr = av_read_frame(video.format, packet);
            if (rr < 0) {
                videoDrained = true;
                avcodec_send_packet(videoDecoder, nullptr);
                continue;
            }
            if (packet->stream_index == videoIndex && stopAtPts != AV_NOPTS_VALUE && packet->pts == stopAtPts) {
                // The groups decode on from here.
                av_packet_unref(packet);
                videoDrained = true;
                stopReached = true;
                avcodec_send_packet(videoDecoder, nullptr);
                continue;
            }
            if (packet->stream_index == videoIndex) {
                lastPacketPts = packet->pts;
                gVideoPackets.fetch_add(1, std::memory_order_relaxed);
                avcodec_send_packet(videoDecoder, packet); // a damaged packet is skipped
            }
            av_packet_unref(packet);
        }
    }

    // The frame number of a decoded frame: by its time, or by its place in
    // the output when counting from the start; -1 when unknown.
    int32_t FrameNumberOf(const AVFrame* f, bool counting) const
    {
        if (counting)
            return int32_t(outputCount - 1);
        const int64_t ts = f->best_effort_timestamp;
        if (ts == AV_NOPTS_VALUE)
            return -1;
        const auto it = std::lower_bound(presentation.begin(), presentation.end(), ts);
        return it != presentation.end() && *it == ts ? int32_t(it - presentation.begin()) : -1;
    }

    // The key frame to start from for frame n: the last one shown at or
    // before it, `back` key frames earlier still; the decode index, or 0.
    size_t KeyStartFor(int32_t n, int back, int64_t* keyPts) const
    {
        const int64_t target = presentation[size_t(n)];
        const auto it = std::upper_bound(keys.begin(), keys.end(), std::make_pair(target, SIZE_MAX));
        const ptrdiff_t k = (it - keys.begin()) - 1 - back;
        if (k < 0) {
            *keyPts = AV_NOPTS_VALUE;
            return 0;
        }
        *keyPts = keys[size_t(k)].first;
        return keys[size_t(k)].second;
    }

    // ---- decoded frames kept for the renders in flight ---------------------

    void CacheFrame(int32_t n, int32_t asked)
    {
        for (const CachedFrame& c : cached)
            if (c.number == n)
                return;
        if (cached.size() >= kCachedFrames) {
            // The farthest from the frame asked goes first.
            auto score = [asked](const CachedFrame& c) { return std::abs(int64_t(c.number) - asked); };
            auto worst =
                std::max_element(cached.begin(), cached.end(),
                                 [&](const CachedFrame& a, const CachedFrame& b) { return score(a) < score(b); });
            if (score(*worst) <= std::abs(int64_t(n) - asked))
                return; // the new one is the least useful
            av_frame_free(&worst->frame);
            cached.erase(worst);
        }
        AVFrame* copy = av_frame_clone(frame);
        if (copy)
            cached.push_back(CachedFrame{n, copy});
    }
    bool TakeCached(int32_t n)
    {
        for (auto it = cached.begin(); it != cached.end(); ++it)
            if (it->number == n) {
                av_frame_unref(frame);
                av_frame_move_ref(frame, it->frame);
                av_frame_free(&it->frame);
                cached.erase(it);
                return true;
            }
        return false;
    }
    void DropCache()
    {
        for (CachedFrame& c : cached)
            av_frame_free(&c.frame);
        cached.clear();
    }

    // Frame n in presentation order into `frame`; 0, or 1 when it cannot be
    // had. Frames kept from earlier decodes serve first; a frame ahead in the
    // same group decodes on from where the decoder stands, keeping the frames
    // it passes; only a frame behind (or groups ahead) seeks, to the key frame
    // shown last at or before it.
    int32_t DecodeInto(int32_t n)
    {
        if (!videoDecoder || n < 0 || size_t(n) >= presentation.size())
            return 1;
        if (TakeCached(n))
            return 0;
        if (pool && pool->Take(n, frame)) {
            if (letGoAt >= 0 && n >= letGoAt)
                LetGoOfSequentialPictures();
            return 0;
        }
        if (DecodeAttempts(n) == 0) {
            if (stopReached)
                FinishDrain(n);
            return 0;
        }
        // Frame threads drop some damaged pictures that one thread conceals:
        // a frame they cannot give is asked again of one thread, which then
        // decodes this source on.
        if (!(videoDecoder->active_thread_type & FF_THREAD_FRAME) || !video.format)
            return 1;
        AVCodecContext* single = OpenDecoder(video.format->streams[videoIndex], 1);
        if (!single)
            return 1;
        avcodec_free_context(&videoDecoder);
        videoDecoder = single;
        narrowed = false;
        DropCache();
        position = -2;
        return DecodeAttempts(n);
    }

    // After a request that began at `asked` and whose decode ended at
    // `decoded`: past the first round of requests (one per render in
    // flight, which all arrive at once), the time the sequential decoder
    // took and the time the callers were away from the kit add up, and at
    // the end of each round the groups start once the decoder took longer:
    // the renders wait on it. Renders slower than the decoder (effects)
    // leave the kit idle between requests: a crop + blur at 1080p on 15
    // processors came to 0.1-0.5 of the time away at every round. The sums
    // run over the whole job and are judged by whole rounds, since renders
    // that started together come back together.
    void NotePace(int64_t asked, int64_t decoded)
    {
        if (!poolAllowed || poolChecked)
            return;
        const int32_t mode = Switches().askPace;
        const int64_t away = askReturned < 0 ? 0 : asked - askReturned;
        ++paceAsks;
        if (paceAsks <= kCachedFrames)
            return;
        if (mode == kMkAskPaceTimed) {
            paceDecoding += decoded - asked;
            paceAway += away;
        } else {
            (mode == kMkAskPaceQuick ? paceDecoding : paceAway) += 1;
        }
        if (paceAsks % kCachedFrames != 0)
            return;
        if (paceDecoding > paceAway) {
            poolChecked = true;
            // Without the groups the decoder takes its full threads back.
            if (!StartPool() && narrowed && ReopenSequential(sequentialThreads))
                narrowed = false;
        }
    }
    static int64_t PaceClock()
    {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    // The sequential decoder drained where the groups took over: a fresh one
    // (no pictures yet) serves what they do not give.
    void LetGoOfSequentialPictures()
    {
        stopAtPts = AV_NOPTS_VALUE;
        letGoAt = -1;
        stopReached = false;
        ReopenSequential(videoDecoder->thread_count);
        if (pool)
            pool->SetBudget(poolBudget);
    }
    // Past the stop the decoder's last frames are kept (those that fit)
    // and it lets go of its pictures at once; `frame` holds the one asked.
    void FinishDrain(int32_t asked)
    {
        AVFrame* spare = av_frame_alloc();
        if (spare) {
            std::swap(frame, spare);
            while (avcodec_receive_frame(videoDecoder, frame) == 0) {
                gVideoFrames.fetch_add(1, std::memory_order_relaxed);
                const int32_t m = FrameNumberOf(frame, positionCounting);
                if (m >= 0 && (floorPts == AV_NOPTS_VALUE || frame->best_effort_timestamp >= floorPts))
                    CacheFrame(m, asked);
                av_frame_unref(frame);
            }
            std::swap(frame, spare);
            av_frame_free(&spare);
        }
        LetGoOfSequentialPictures();
    }

    // H.264 in a movie, whose index gives every key frame, on eight
    // processors or more: a few decoders (one per six processors, two to
    // four), each with its share of the processors as frame threads, at most
    // four, take a group each. A group is short: a wider decoder fills and
    // drains its threads at both ends of it, so eight threads decoded a 1080p
    // group of 30 no quicker than four, gave the first picture later and held
    // more (each thread keeps tables of its own for the pictures it decodes).
    // The kept frames are budgeted in bytes (at least the renders in flight):
    // the decoders of later groups wait for room, and fewer decoders need
    // less of it (measured at 1080p: two of eight threads about as quick as
    // four of four, 60-130 MiB less).
    static constexpr int kGroupThreads = 4;
    bool GroupsPossible() const
    {
        if (sequentialOnly || !videoDecoder || !video.format || !instance->isAvc || Switches().sequentialVideo ||
            !std::strstr(video.format->iformat->name, "mov"))
            return false;
        const AVCodecParameters* par = video.format->streams[videoIndex]->codecpar;
        return UsableProcessors() >= 8 && int64_t(par->width) * par->height >= 320 * 240;
    }
    // Where the groups may start, the sequential decoder takes no more frame
    // threads than one of theirs until they do: a job whose renders wait on
    // their effects needs no more (a crop + blur at 1080p on 15 processors
    // kept its speed), and each thread holds pictures and tables of its own.
    void NarrowForGroups()
    {
        if (GroupsPossible() && videoDecoder->thread_count > kGroupThreads && ReopenSequential(kGroupThreads))
            narrowed = true;
    }
    bool ReopenSequential(int threads)
    {
        AVCodecContext* fresh = video.format ? OpenDecoder(video.format->streams[videoIndex], threads) : nullptr;
        if (!fresh)
            return false;
        avcodec_free_context(&videoDecoder);
        videoDecoder = fresh;
        position = -2;
        return true;
    }

    // True when the groups started.
    bool StartPool()
    {
        constexpr size_t kPoolBytes = size_t(96) << 20;
        if (!GroupsPossible())
            return false;
        const int processors = UsableProcessors();
        const int contexts = std::clamp(processors / 6, 2, 4);
        const int threads = std::min(kGroupThreads, (processors + contexts - 1) / contexts);
        auto p = std::make_unique<GroupPool>(index, presentation);
        p->FindGroups();
        if (p->groups.size() < 2)
            return false;
        std::string h = hint;
        if (!p->demux.Open(instance, path.c_str(), h) || !FindStreams(p->demux, videoIndex))
            return false;
        for (unsigned k = 0; k < p->demux.format->nb_streams; ++k)
            p->demux.format->streams[k]->discard = int(k) == videoIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        p->videoIndex = videoIndex;
        const AVCodecParameters* par = video.format->streams[videoIndex]->codecpar;
        const int bytes = av_image_get_buffer_size(AVPixelFormat(par->format), par->width, par->height, 32);
        const size_t frameBytes = bytes > 0 ? size_t(bytes) : size_t(par->width) * size_t(par->height) * 3 / 2;
        int32_t longest = 0;
        for (const GroupPool::Group& g : p->groups)
            longest = std::max(longest, g.frames);
        poolBudget = std::max(kCachedFrames + size_t(contexts), std::min(size_t(contexts) * size_t(longest),
                                                                         kPoolBytes / std::max<size_t>(frameBytes, 1)));
        // While the sequential decoder still holds its pictures, the groups
        // keep no more than the renders in flight.
        p->budget = position >= 0 ? kCachedFrames + size_t(contexts) : poolBudget;
        p->window = size_t(contexts) + 1;
        p->keepBehind = int32_t(2 * kCachedFrames);
        // From the first group whose packets the sequential decoder has not
        // read: each packet is decoded once.
        size_t read = 0;
        if (position >= 0 && lastPacketPts != AV_NOPTS_VALUE)
            for (size_t k = 0; k < index.size(); ++k)
                if (index[k].pts == lastPacketPts) {
                    read = k + 1;
                    break;
                }
        const auto front = std::find_if(p->groups.begin(), p->groups.end(),
                                        [&](const GroupPool::Group& g) { return g.first >= read; });
        if (front == p->groups.end())
            return false;
        p->front = int32_t(front - p->groups.begin());
        // Groups before it are the sequential decoder's.
        std::fill(p->state.begin(), p->state.begin() + p->front, GroupPool::State::Failed);
        if (!p->Start(p->demux.format->streams[videoIndex], contexts, threads))
            return false;
        stopAtPts = position >= 0 ? index[front->first].pts : AV_NOPTS_VALUE;
        letGoAt = position >= 0 ? front->firstFrame + int32_t(kCachedFrames) : -1;
        pool = std::move(p);
        return true;
    }

    int32_t DecodeAttempts(int32_t n)
    {
        // Start from the nearest key frame, then one earlier, then from the
        // start counting frames as they come out.
        for (int attempt = 0; attempt < 3; ++attempt) {
            const bool counting = attempt == 2 || sequentialOnly;
            bool onward = attempt == 0 && position >= 0 && n > position && positionCounting == counting;
            if (onward && !counting) {
                int64_t keyPts;
                KeyStartFor(n, 0, &keyPts);
                // A group that begins well past the decoder's place is
                // quicker reached by a seek.
                const auto kp = std::lower_bound(presentation.begin(), presentation.end(), keyPts);
                onward =
                    keyPts == AV_NOPTS_VALUE || int64_t(kp - presentation.begin()) <= position + int64_t(kCachedFrames);
            }
            if (!onward) {
                if (attempt == 2 && sequentialOnly)
                    break;
                int64_t keyPts = AV_NOPTS_VALUE;
                const size_t start = counting ? 0 : KeyStartFor(n, attempt, &keyPts);
                if (!SeekVideoTo(start))
                    continue;
                // Pictures shown before the key frame lack their references.
                floorPts = counting ? AV_NOPTS_VALUE : keyPts;
                positionCounting = counting;
            }
            while (NextVideoFrame()) {
                ++outputCount;
                const int32_t m = FrameNumberOf(frame, positionCounting);
                const int64_t ts = frame->best_effort_timestamp;
                if (m < 0 || (floorPts != AV_NOPTS_VALUE && ts < floorPts)) {
                    av_frame_unref(frame);
                    continue;
                }
                position = std::max(position, m);
                if (m == n)
                    return 0;
                if (m > n) {
                    av_frame_unref(frame);
                    break; // passed it: start further back
                }
                CacheFrame(m, n);
                av_frame_unref(frame);
            }
            position = -2;
        }
        return 1;
    }

    // The decoded picture in `frame` turned as the display matrix says, in
    // the kit's own buffer (valid until the next decode); false when it
    // cannot be.
    bool TurnFrame()
    {
        if (!orientation.Turns())
            return true;
        if (!unturned && !(unturned = av_frame_alloc()))
            return false;
        av_frame_unref(unturned);
        av_frame_move_ref(unturned, frame);
        AVFrame* from = unturned;
        AVFrame* plain = nullptr;
        AVPixelFormat format = AVPixelFormat(from->format);
        if (!TurnsPlaneByPlane(format, orientation)) {
            // Packed chroma pairs, or 4:2:2 turned on its side: through a
            // format whose planes turn alone.
            const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
            const AVPixelFormat to = d && (d->flags & AV_PIX_FMT_FLAG_RGB) ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_YUV444P;
            plain = av_frame_alloc();
            sws = sws_getCachedContext(sws, from->width, from->height, format, from->width, from->height, to,
                                       SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!plain || !sws) {
                av_frame_free(&plain);
                return false;
            }
            plain->format = to;
            plain->width = from->width;
            plain->height = from->height;
            if (av_frame_get_buffer(plain, 0) < 0 || sws_scale(sws, from->data, from->linesize, 0, from->height,
                                                               plain->data, plain->linesize) != from->height) {
                av_frame_free(&plain);
                return false;
            }
            from = plain;
            format = to;
        }
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
        const int w = from->width, h = from->height;
        const int ow = orientation.transpose ? h : w, oh = orientation.transpose ? w : h;
        const int bytes = av_image_get_buffer_size(format, ow, oh, 1);
        bool ok = bytes > 0 && turned.Reserve(instance, size_t(bytes));
        uint8_t* data[4] = {};
        int linesize[4] = {};
        ok = ok && av_image_fill_arrays(data, linesize, turned.data, format, ow, oh, 1) >= 0;
        if (ok) {
            av_frame_copy_props(frame, from);
            for (int p = 0; p < av_pix_fmt_count_planes(format); ++p) {
                const bool chromaPlane = p != d->comp[0].plane && (d->comp[1].plane == p || d->comp[2].plane == p);
                int step = 1;
                for (int c = 0; c < d->nb_components; ++c)
                    if (d->comp[c].plane == p) {
                        step = d->comp[c].step;
                        break;
                    }
                const int pw = chromaPlane ? AV_CEIL_RSHIFT(w, d->log2_chroma_w) : w;
                const int ph = chromaPlane ? AV_CEIL_RSHIFT(h, d->log2_chroma_h) : h;
                ok = ok && TurnPlane(from->data[p], from->linesize[p], pw, ph, data[p], linesize[p], step, orientation);
            }
            frame->format = format;
            frame->width = ow;
            frame->height = oh;
            for (int p = 0; p < 4; ++p) {
                frame->data[p] = data[p];
                frame->linesize[p] = linesize[p];
            }
            if (orientation.transpose)
                std::swap(frame->sample_aspect_ratio.num, frame->sample_aspect_ratio.den);
        }
        av_frame_free(&plain);
        av_frame_unref(unturned);
        return ok;
    }

    // 4:2:0 to UYVY: the chroma planes are scaled to full height on their
    // own (libswscale's bicubic filter, as for the whole picture) and the
    // rows packed here, which is many times quicker than the packed scaler.
    // Pictures of an even height of 16 lines or more have their chroma rows
    // made as they are packed; others go through libswscale.
    bool PackUyvy(MkFrameOutput* out, int w, int h)
    {
        if ((frame->format != AV_PIX_FMT_YUV420P && frame->format != AV_PIX_FMT_YUVJ420P) || w != frame->width ||
            h != frame->height || (w & 1))
            return false;
        const int cw = w / 2, ch = (h + 1) / 2;
        if (h == 2 * ch && ch >= 8) {
            if (!chroma.Reserve(instance, 4 * size_t(cw)))
                return false;
            uint8_t* u[2] = {chroma.data, chroma.data + cw};
            uint8_t* v[2] = {chroma.data + 2 * size_t(cw), chroma.data + 3 * size_t(cw)};
            const bool big = size_t(h) * size_t(std::abs(out->rowDistance)) > kStreamAbove;
            auto pack = [&](int y, int k) {
                PackUyvyRow(out->rows + ptrdiff_t(y) * out->rowDistance,
                            frame->data[0] + ptrdiff_t(y) * frame->linesize[0], u[k], v[k], cw, big);
            };
            for (int y = 0; y < h;) {
                if ((y & 1) && y >= 3 && y + 1 <= h - 4) {
#if defined(__x86_64__)
                    if (HasAvx2() && cw >= 32) {
                        const int first = InteriorChromaTaps(y).first;
                        const uint8_t* cbRows[4];
                        const uint8_t* crRows[4];
                        for (int k = 0; k < 4; ++k) {
                            cbRows[k] = frame->data[1] + ptrdiff_t(first + k) * frame->linesize[1];
                            crRows[k] = frame->data[2] + ptrdiff_t(first + k) * frame->linesize[2];
                        }
                        uint8_t* rowOdd = out->rows + ptrdiff_t(y) * out->rowDistance;
                        uint8_t* rowEven = rowOdd + out->rowDistance;
                        const uint8_t* lumaOdd = frame->data[0] + ptrdiff_t(y) * frame->linesize[0];
                        const uint8_t* lumaEven = lumaOdd + frame->linesize[0];
                        const int done =
                            PackRowPairAvx2(rowOdd, rowEven, lumaOdd, lumaEven, cbRows, crRows, y, cw, big);
                        if (done < cw) {
                            // The last pairs of the rows the common way.
                            UpsampleChromaPair(frame->data[1], frame->linesize[1], cw, y, u[0], u[1]);
                            UpsampleChromaPair(frame->data[2], frame->linesize[2], cw, y, v[0], v[1]);
                            PackUyvyRow(rowOdd + 4 * done, lumaOdd + 2 * done, u[0] + done, v[0] + done, cw - done,
                                        big);
                            PackUyvyRow(rowEven + 4 * done, lumaEven + 2 * done, u[1] + done, v[1] + done, cw - done,
                                        big);
                        }
                        y += 2;
                        continue;
                    }
#endif
                    UpsampleChromaPair(frame->data[1], frame->linesize[1], cw, y, u[0], u[1]);
                    UpsampleChromaPair(frame->data[2], frame->linesize[2], cw, y, v[0], v[1]);
                    pack(y, 0);
                    pack(y + 1, 1);
                    y += 2;
                    continue;
                }
                UpsampleChromaRow(frame->data[1], frame->linesize[1], cw, ch, y, u[0]);
                UpsampleChromaRow(frame->data[2], frame->linesize[2], cw, ch, y, v[0]);
                pack(y, 0);
                ++y;
            }
            StoreFence();
            return true;
        }
        chromaSws = sws_getCachedContext(chromaSws, cw, ch, AV_PIX_FMT_GRAY8, cw, h, AV_PIX_FMT_GRAY8, SWS_BICUBIC,
                                         nullptr, nullptr, nullptr);
        if (!chromaSws || !chroma.Reserve(instance, 2 * size_t(cw) * h))
            return false;
        uint8_t* cb = chroma.data;
        uint8_t* cr = chroma.data + size_t(cw) * h;
        for (int p = 0; p < 2; ++p) {
            const uint8_t* src[4] = {frame->data[1 + p], nullptr, nullptr, nullptr};
            const int srcStride[4] = {frame->linesize[1 + p], 0, 0, 0};
            uint8_t* dst[4] = {p ? cr : cb, nullptr, nullptr, nullptr};
            const int dstStride[4] = {cw, 0, 0, 0};
            if (sws_scale(chromaSws, src, srcStride, 0, ch, dst, dstStride) != h)
                return false;
        }
        for (int y = 0; y < h; ++y)
            PackUyvyRow(out->rows + ptrdiff_t(y) * out->rowDistance, frame->data[0] + ptrdiff_t(y) * frame->linesize[0],
                        cb + size_t(y) * cw, cr + size_t(y) * cw, cw);
        StoreFence();
        return true;
    }

    int32_t WritePacked(MkFrameOutput* out)
    {
        const AVPixelFormat dst = out->packedCode == kMkPackedBGR4 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_UYVY422;
        const int w = std::min(out->width, frame->width), h = std::min(out->height, frame->height);
        if (w <= 0 || h <= 0 || !out->rows)
            return 1;
        if (dst == AV_PIX_FMT_UYVY422 && PackUyvy(out, w, h)) {
            FillMissingRows(out, dst, h);
            return 0;
        }
        sws = sws_getCachedContext(sws, frame->width, frame->height, AVPixelFormat(frame->format), w, h, dst,
                                   SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (!sws)
            return 1;
        const int cs = frame->colorspace == AVCOL_SPC_BT709 ? SWS_CS_ITU709 : SWS_CS_DEFAULT;
        int* inv;
        int* table;
        int srcRange, dstRange, brightness, contrast, saturation;
        // The matrix and range matter only for RGB output; leaving a YUV to
        // YUV context alone keeps libswscale's direct repacking.
        if (dst == AV_PIX_FMT_BGR0 && sws_getColorspaceDetails(sws, &inv, &srcRange, &table, &dstRange, &brightness,
                                                               &contrast, &saturation) >= 0) {
            const bool full = CodeOf(frame->color_range) == AVCOL_RANGE_JPEG || frame->format == AV_PIX_FMT_YUVJ420P ||
                              frame->format == AV_PIX_FMT_YUVJ422P;
            sws_setColorspaceDetails(sws, sws_getCoefficients(cs), full ? 1 : srcRange, sws_getCoefficients(cs),
                                     dst == AV_PIX_FMT_BGR0 ? 1 : dstRange, brightness, contrast, saturation);
        }
        uint8_t* dstPlanes[4] = {out->rows, nullptr, nullptr, nullptr};
        int dstStrides[4] = {out->rowDistance, 0, 0, 0};
        sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dstPlanes, dstStrides);
        FillMissingRows(out, dst, h);
        return 0;
    }

    // Lines the picture does not have (an uncropped height) are black.
    static void FillMissingRows(MkFrameOutput* out, AVPixelFormat dst, int h)
    {
        for (int y = h; y < out->height; ++y) {
            uint8_t* row = out->rows + ptrdiff_t(y) * out->rowDistance;
            for (int x = 0; x < out->width; ++x) {
                if (dst == AV_PIX_FMT_BGR0)
                    std::memset(row + 4 * x, 0, 4);
                else
                    row[2 * x] = 0x80, row[2 * x + 1] = 0x10;
            }
        }
    }

    int32_t WritePlanar(MkFrameOutput* out)
    {
        const int w = frame->width, h = frame->height;
        const int cw = (w + 1) / 2, ch = (h + 1) / 2;
        const bool yuv420 = frame->format == AV_PIX_FMT_YUV420P || frame->format == AV_PIX_FMT_YUVJ420P;
        if (yuv420 && frame->linesize[0] == w && frame->linesize[1] == cw && frame->linesize[2] == cw) {
            // Rows as tight as the kit's own: the picture goes out uncopied.
            if (!handed)
                handed = av_frame_alloc();
            if (handed) {
                av_frame_move_ref(handed, frame);
                out->rows = handed->data[0];
                out->planeCr = handed->data[2];
                out->planeCb = handed->data[1];
                out->rowDistance = w;
                out->strideCr = cw;
                out->strideCb = cw;
                return 0;
            }
        }
        if (!planes.Reserve(instance, size_t(w) * h + 2 * size_t(cw) * ch))
            return 1;
        uint8_t* y = planes.data;
        uint8_t* u = y + size_t(w) * h;
        uint8_t* v = u + size_t(cw) * ch;
        if (yuv420) {
            av_image_copy_plane(y, w, frame->data[0], frame->linesize[0], w, h);
            av_image_copy_plane(u, cw, frame->data[1], frame->linesize[1], cw, ch);
            av_image_copy_plane(v, cw, frame->data[2], frame->linesize[2], cw, ch);
        } else {
            sws = sws_getCachedContext(sws, w, h, AVPixelFormat(frame->format), w, h, AV_PIX_FMT_YUV420P, SWS_BICUBIC,
                                       nullptr, nullptr, nullptr);
            if (!sws)
                return 1;
            uint8_t* dst[4] = {y, u, v, nullptr};
            int strides[4] = {w, cw, cw, 0};
            sws_scale(sws, frame->data, frame->linesize, 0, h, dst, strides);
        }
        out->rows = y;
        out->planeCr = v;
        out->planeCb = u;
        out->rowDistance = w;
        out->strideCr = cw;
        out->strideCb = cw;
        return 0;
    }

    // ---- audio ------------------------------------------------------------

    // Decodes the next audio frame into audioBytes; false at the end.
    bool NextAudioFrame()
    {
        for (;;) {
            const int r = avcodec_receive_frame(audioDecoder, frame);
            if (r == 0) {
                gAudioFrames.fetch_add(1, std::memory_order_relaxed);
                if (audioStartPts == AV_NOPTS_VALUE && frame->pts != AV_NOPTS_VALUE)
                    audioStartPts = frame->pts;
                const bool ok = ConvertAudio();
                av_frame_unref(frame);
                if (ok)
                    return true;
                continue;
            }
            if (r != AVERROR(EAGAIN) || audioDrained)
                return false;
            const int rr = av_read_frame(audio.format, packet);
            if (rr < 0) {
                audioDrained = true;
                avcodec_send_packet(audioDecoder, nullptr);
                continue;
            }
            if (packet->stream_index == audioIndex) {
                gAudioPackets.fetch_add(1, std::memory_order_relaxed);
                avcodec_send_packet(audioDecoder, packet);
            }
            av_packet_unref(packet);
        }
    }

    bool ConvertAudio()
    {
        const int channels = instance->audioChannels;
        const AVSampleFormat f = AVSampleFormat(frame->format);
        if (frame->ch_layout.nb_channels != channels || frame->nb_samples <= 0 ||
            av_get_packed_sample_fmt(f) != av_get_packed_sample_fmt(sampleFormat))
            return false;
        const size_t n = size_t(frame->nb_samples);
        if (!audioBytes.Reserve(instance, n * size_t(frameBytes)))
            return false;
        const bool planar = av_sample_fmt_is_planar(f);
        const int inBytes = av_get_bytes_per_sample(f);
        const int outBytes = frameBytes / channels;
        const AVSampleFormat packed = av_get_packed_sample_fmt(f);
        for (int c = 0; c < channels; ++c) {
            const uint8_t* src = planar ? frame->extended_data[c] : frame->extended_data[0] + c * inBytes;
            const size_t step = planar ? size_t(inBytes) : size_t(inBytes) * channels;
            uint8_t* dst = audioBytes.data + c * outBytes;
            // One loop per sample kind, so each is a plain strided copy.
            if (packed == AV_SAMPLE_FMT_DBL) {
                for (size_t i = 0; i < n; ++i) {
                    double d;
                    std::memcpy(&d, src + i * step, 8);
                    const float v = float(d);
                    std::memcpy(dst + i * size_t(frameBytes), &v, 4);
                }
            } else if (packed == AV_SAMPLE_FMT_S32 && outBytes == 3) {
                for (size_t i = 0; i < n; ++i) // the upper 24 bits
                    std::memcpy(dst + i * size_t(frameBytes), src + i * step + 1, 3);
            } else if (outBytes == 4) {
                for (size_t i = 0; i < n; ++i)
                    std::memcpy(dst + i * size_t(frameBytes), src + i * step, 4);
            } else if (outBytes == 2) {
                for (size_t i = 0; i < n; ++i)
                    std::memcpy(dst + i * size_t(frameBytes), src + i * step, 2);
            } else {
                for (size_t i = 0; i < n; ++i)
                    dst[i * size_t(frameBytes)] = src[i * step];
            }
        }
        audioPending = n;
        audioOffset = 0;
        return true;
    }

    void RestartAudio()
    {
        if (audio.IsMovie())
            av_seek_frame(audio.format, audioIndex, audioFirstTs, AVSEEK_FLAG_BACKWARD);
        else
            av_seek_frame(audio.format, -1, 0, AVSEEK_FLAG_BYTE);
        // A fresh decoder: a flushed one keeps the overlap of the frame it
        // decoded last, so the first samples would differ from a first read.
        if (AVCodecContext* fresh = audio.format ? OpenDecoder(audio.format->streams[audioIndex]) : nullptr) {
            avcodec_free_context(&audioDecoder);
            audioDecoder = fresh;
        } else {
            avcodec_flush_buffers(audioDecoder);
        }
        audioDrained = false;
        audioPending = audioOffset = 0;
        audioPosition = 0;
        ForgetHistory();
    }

    void ForgetHistory()
    {
        historyFilled = historyHead = 0;
        replay = -1;
    }
    // Keeps k sample frames of the current frame from its offset, as they
    // are read or passed.
    void KeepInHistory(size_t k)
    {
        if (historyCapacity == 0) {
            const size_t frames = std::max<size_t>(2 * size_t(instance->audioSampleRate), 65536);
            if (!history.Reserve(instance, frames * size_t(frameBytes)))
                return;
            historyCapacity = frames;
        }
        const uint8_t* src = audioBytes.data + audioOffset * size_t(frameBytes);
        if (k > historyCapacity) {
            src += (k - historyCapacity) * size_t(frameBytes);
            k = historyCapacity;
        }
        for (size_t done = 0; done < k;) {
            const size_t n = std::min(k - done, historyCapacity - historyHead);
            std::memcpy(history.data + historyHead * size_t(frameBytes), src + done * size_t(frameBytes),
                        n * size_t(frameBytes));
            historyHead = (historyHead + n) % historyCapacity;
            done += n;
        }
        historyFilled = std::min(historyCapacity, historyFilled + k);
    }
    // Copies up to n sample frames from the history at the replay position.
    size_t ReadHistory(uint8_t* out, size_t n)
    {
        const size_t k = size_t(std::min<int64_t>(int64_t(n), audioPosition - replay));
        // The history ends at audioPosition, at historyHead.
        size_t at = (historyHead + historyCapacity - size_t(audioPosition - replay)) % historyCapacity;
        for (size_t done = 0; done < k;) {
            const size_t m = std::min(k - done, historyCapacity - at);
            std::memcpy(out + done * size_t(frameBytes), history.data + at * size_t(frameBytes),
                        m * size_t(frameBytes));
            at = (at + m) % historyCapacity;
            done += m;
        }
        replay += int64_t(k);
        if (replay >= audioPosition)
            replay = -1;
        return k;
    }

    // Drops decoded sample frames until the position is reached.
    bool SkipAudioTo(int64_t target)
    {
        if (replay >= 0) {
            if (target < audioPosition) {
                replay = target;
                return true;
            }
            replay = -1;
        }
        while (audioPosition < target) {
            if (audioOffset >= audioPending && !NextAudioFrame())
                return false;
            const size_t k = size_t(std::min<int64_t>(target - audioPosition, int64_t(audioPending - audioOffset)));
            KeepInHistory(k);
            audioOffset += k;
            audioPosition += int64_t(k);
        }
        return true;
    }

    int32_t SeekAudio(int64_t target)
    {
        if (!audioDecoder || !audio.format || target < 0)
            return 1;
        if (target == (replay >= 0 ? replay : audioPosition))
            return 0;
        // A little behind: from the history.
        if (audioPosition >= 0 && target < audioPosition && audioPosition - target <= int64_t(historyFilled)) {
            replay = target;
            return 0;
        }
        replay = -1;
        // Ahead: decode on and drop, so the position is exact whatever the
        // stream's timestamps say. Farther behind: from the start again, so
        // the samples equal a straight read (decoders that dither or draw
        // noise give other last bits after a seek into the stream).
        if (audioPosition < 0 || target < audioPosition)
            RestartAudio();
        return SkipAudioTo(target) ? 0 : 1;
    }

    int32_t ReadAudio(uint8_t* out, int32_t frames)
    {
        if (!audioDecoder || !audio.format || frames < 0 || !out)
            return -1;
        if (audioPosition < 0)
            RestartAudio();
        int32_t done = 0;
        if (replay >= 0)
            done = int32_t(ReadHistory(out, size_t(frames)));
        while (done < frames) {
            if (audioOffset >= audioPending && !NextAudioFrame())
                break;
            const size_t k = std::min<size_t>(size_t(frames - done), audioPending - audioOffset);
            std::memcpy(out + size_t(done) * frameBytes, audioBytes.data + audioOffset * frameBytes, k * frameBytes);
            KeepInHistory(k);
            audioOffset += k;
            audioPosition += int64_t(k);
            done += int32_t(k);
        }
        return done;
    }
};

static AVCodecContext* OpenDecoder(const AVStream* st, int threads, SharedPictures* pictures)
{
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c || avcodec_parameters_to_context(c, st->codecpar) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    c->pkt_timebase = st->time_base;
    // Frame and slice threads, one per processor: the frames come out in the
    // same order and with the same bytes as from one thread.
    c->thread_count = threads;
    c->thread_type = threads > 1 ? FF_THREAD_FRAME | FF_THREAD_SLICE : 0;
    if (pictures) {
        c->opaque = pictures;
        c->get_buffer2 = &SharedPictures::Get;
    }
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

namespace {

// Reads every packet once: the video's frames with their times and key
// flags, the seconds their durations add up to (-1 where a packet has
// none), and the audio's length in sample frames.
void IndexStreams(MkState& s, int64_t& audioFrames, int64_t& videoPackets, int64_t& audioPackets, double& videoSeconds)
{
    videoSeconds = 0.0;
    AVFormatContext* f = s.video.format;
    AVPacket* p = s.packet;
    audioFrames = videoPackets = audioPackets = 0;
    AVCodecContext* counter = nullptr; // for audio packets without a duration
    const AVStream* ast = s.audioIndex >= 0 ? f->streams[s.audioIndex] : nullptr;
    const int rate = ast ? ast->codecpar->sample_rate : 0;
    int64_t skipped = 0;
    while (av_read_frame(f, p) >= 0) {
        if (p->stream_index == s.videoIndex)
            ++videoPackets;
        else if (p->stream_index == s.audioIndex)
            ++audioPackets;
        if (p->stream_index == s.videoIndex) {
            s.index.push_back(IndexEntry{p->pts, p->dts, p->pos, (p->flags & AV_PKT_FLAG_KEY) != 0});
            if (p->duration > 0 && videoSeconds >= 0.0)
                videoSeconds += double(p->duration) * av_q2d(f->streams[s.videoIndex]->time_base);
            else
                videoSeconds = -1.0;
        } else if (p->stream_index == s.audioIndex && rate > 0) {
            if (audioFrames == 0 && !counter)
                s.audioFirstTs = p->dts != AV_NOPTS_VALUE ? p->dts : p->pts != AV_NOPTS_VALUE ? p->pts : 0;
            size_t sideSize = 0;
            if (const uint8_t* side = av_packet_get_side_data(p, AV_PKT_DATA_SKIP_SAMPLES, &sideSize);
                side && sideSize >= 8) {
                // Priming samples at the start and padding at the end (an
                // MP3's encoder tag gives both): the decoder drops them.
                uint32_t start, end;
                std::memcpy(&start, side, 4);
                std::memcpy(&end, side + 4, 4);
                skipped += int64_t(start) + int64_t(end);
            }

            // Codecs of fixed frames decode whole frames, whatever a trimmed
            // packet duration says; samples of a fixed size (PCM) are what
            // the packet's bytes hold, whatever the sample table's times say.
            const int held = av_get_audio_frame_duration2(ast->codecpar, p->size);
            if (ast->codecpar->frame_size > 0) {
                audioFrames += ast->codecpar->frame_size;
            } else if (held > 0) {
                audioFrames += held;
            } else if (p->duration > 0) {
                audioFrames += av_rescale_q(p->duration, ast->time_base, AVRational{1, rate});
            } else {
                if (!counter)
                    counter = OpenDecoder(ast);
                if (counter && avcodec_send_packet(counter, p) >= 0)
                    while (avcodec_receive_frame(counter, s.frame) == 0) {
                        audioFrames += s.frame->nb_samples;
                        av_frame_unref(s.frame);
                    }
            }
        }
        av_packet_unref(p);
    }
    avcodec_free_context(&counter);
    audioFrames = std::max<int64_t>(0, audioFrames - skipped);
    s.presentation.clear();
    for (const auto& e : s.index) {
        if (e.pts == AV_NOPTS_VALUE) {
            s.sequentialOnly = true;
            break;
        }
        s.presentation.push_back(e.pts);
    }
    if (s.sequentialOnly) {
        s.presentation.resize(s.index.size());
        for (size_t i = 0; i < s.index.size(); ++i)
            s.presentation[i] = int64_t(i);
    }
    std::sort(s.presentation.begin(), s.presentation.end());
    for (size_t i = 0; i < s.index.size(); ++i)
        if (s.index[i].key && s.index[i].pts != AV_NOPTS_VALUE)
            s.keys.emplace_back(s.index[i].pts, i);
    std::sort(s.keys.begin(), s.keys.end());
}

// A movie's sample tables against the packets read: the part of each
// stream's stated duration whose samples lie past the end of the file.
double MovieMissingSeconds(const AVStream* st, int64_t read)
{
    if (!st || st->nb_frames <= read || st->duration <= 0 || st->time_base.den <= 0)
        return 0.0;
    const double stated = double(st->duration) * av_q2d(st->time_base);
    return stated * double(st->nb_frames - read) / double(st->nb_frames);
}

// A program stream cut inside its last pack or packet: walks the packs and
// packets of the file's tail from the first pack start there, and gives the
// bytes the last one lacks at the stream's own rate (bytes over clock
// between the packs walked; the stated mux rate when the clock does not
// move).
double ProgramStreamMissingSeconds(AVIOContext* pb, int64_t size)
{
    constexpr int64_t kTail = 1 << 18;
    if (!pb || size <= 0)
        return 0.0;
    const int64_t start = std::max<int64_t>(0, size - kTail);
    std::vector<uint8_t> d(size_t(size - start));
    if (avio_seek(pb, start, SEEK_SET) != start || avio_read(pb, d.data(), int(d.size())) != int(d.size()))
        return 0.0;
    const size_t n = d.size();
    auto packAt = [&](size_t at) {
        return at + 4 <= n && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 && d[at + 3] == 0xBA;
    };
    size_t at = 0;
    while (at < n && !packAt(at))
        ++at;
    uint32_t muxRate = 0; // units of 50 bytes a second
    int64_t firstClock = -1, lastClock = -1;
    size_t firstPack = 0, lastPack = 0;
    uint64_t end = at;
    while (at + 4 <= n && d[at] == 0 && d[at + 1] == 0 && d[at + 2] == 1 && d[at + 3] >= 0xB9) {
        const uint8_t code = d[at + 3];
        if (code == 0xB9) { // the end code: the stream is whole
            end = at + 4;
            break;
        }
        if (code == 0xBA) {
            const bool mpeg2 = at + 5 <= n && (d[at + 4] & 0xC0) == 0x40;
            const uint8_t* h = d.data() + at;
            int64_t clock = -1; // 90 kHz
            if (mpeg2 && at + 14 <= n) {
                clock = int64_t(h[4] & 0x38) << 27 | int64_t(h[4] & 0x03) << 28 | int64_t(h[5]) << 20 |
                        int64_t(h[6] & 0xF8) << 12 | int64_t(h[6] & 0x03) << 13 | int64_t(h[7]) << 5 | h[8] >> 3;
                muxRate = uint32_t(h[10]) << 14 | uint32_t(h[11]) << 6 | uint32_t(h[12]) >> 2;
                end = at + 14 + (h[13] & 7);
            } else if (!mpeg2 && at + 12 <= n) {
                clock = int64_t(h[4] >> 1 & 7) << 30 | int64_t(h[5]) << 22 | int64_t(h[6] >> 1) << 15 |
                        int64_t(h[7]) << 7 | h[8] >> 1;
                muxRate = (uint32_t(h[9]) & 0x7F) << 15 | uint32_t(h[10]) << 7 | uint32_t(h[11]) >> 1;
                end = at + 12;
            } else {
                end = at + (mpeg2 ? 14 : 12);
            }
            if (clock >= 0) {
                if (firstClock < 0)
                    firstClock = clock, firstPack = at;
                lastClock = clock, lastPack = at;
            }
        } else {
            end = at + 6 + (at + 6 <= n ? (uint32_t(d[at + 4]) << 8 | d[at + 5]) : 0);
        }
        at = size_t(std::min<uint64_t>(end, n));
        if (end >= n)
            break;
    }
    if (end <= n)
        return 0.0;
    double bytesPerSecond = double(muxRate) * 50.0;
    if (lastClock > firstClock && lastPack > firstPack)
        bytesPerSecond = double(lastPack - firstPack) / (double(lastClock - firstClock) / 90000.0);
    return bytesPerSecond > 0 ? double(end - n) / bytesPerSecond : 0.0;
}

int32_t Describe(MkInstance* i, MkState& s)
{
    AVFormatContext* f = s.video.format;
    if (!ProbeStreams(f))
        return 1;
    for (unsigned k = 0; k < f->nb_streams; ++k) {
        const AVCodecParameters* p = f->streams[k]->codecpar;
        if (p->codec_type == AVMEDIA_TYPE_VIDEO && s.videoIndex < 0 &&
            !(f->streams[k]->disposition & AV_DISPOSITION_ATTACHED_PIC))
            s.videoIndex = int(k);
        if (p->codec_type == AVMEDIA_TYPE_AUDIO && s.audioIndex < 0)
            s.audioIndex = int(k);
    }
    if (s.videoIndex < 0 && s.audioIndex < 0)
        return 1;
    for (const auto& [index, params] :
         {std::pair{s.videoIndex, &s.videoParams}, std::pair{s.audioIndex, &s.audioParams}})
        if (index >= 0 && (!(*params = avcodec_parameters_alloc()) ||
                           avcodec_parameters_copy(*params, f->streams[index]->codecpar) < 0))
            return 1;
    const bool movie = s.video.IsMovie() && std::strstr(f->iformat->name, "mov");
    const bool mxf = std::strstr(f->iformat->name, "mxf") != nullptr;
    // The only MXF the kit reads is XDCAM HD 422 (MPEG-2 4:2:2 video); other
    // MXF files, camera-card essence among them, belong to other importers.
    if (mxf && (s.videoIndex < 0 || f->streams[s.videoIndex]->codecpar->codec_id != AV_CODEC_ID_MPEG2VIDEO ||
                f->streams[s.videoIndex]->codecpar->format != AV_PIX_FMT_YUV422P))
        return 1;
    i->streamType = kMkStreamMpeg2;
    if (s.videoIndex >= 0) {
        AVStream* st = f->streams[s.videoIndex];
        const AVCodecParameters* p = st->codecpar;
        // libavcodec advises against more than 16 threads. Pictures smaller
        // than 320 x 240 decode in a fraction of a millisecond: one thread,
        // whose handling of damaged pictures does not hang on timing.
        const int threads = int64_t(p->width) * p->height >= 320 * 240 ? std::min(UsableProcessors(), 16) : 1;
        s.videoDecoder = OpenDecoder(st, threads);
        s.sequentialThreads = threads;
        if (!s.videoDecoder)
            return 2;
        i->hasVideo = 1;
        i->width = p->width;
        i->codedHeight = p->height;
        // Pictures come out turned upright, at the turned size.
        s.orientation = OrientationOf(st);
        if (s.orientation.transpose)
            std::swap(i->width, i->codedHeight);
        i->isAvc = p->codec_id == AV_CODEC_ID_H264;
        i->isMpeg4Part2 = p->codec_id == AV_CODEC_ID_MPEG4;
        if (p->codec_id == AV_CODEC_ID_MPEG1VIDEO)
            i->streamType = kMkStreamMpeg1;
        else if (mxf && p->codec_id == AV_CODEC_ID_MPEG2VIDEO && p->format == AV_PIX_FMT_YUV422P)
            i->streamType = kMkStreamXdcam422;
        else if (movie && (i->isAvc || i->isMpeg4Part2))
            i->streamType = kMkStreamMp4;
        AVRational rate =
            st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
        i->framesPerSecond = rate.den > 0 ? av_q2d(rate) : 0.0;
        i->mpeg2AspectCode = Mpeg2AspectCode(p);
        i->colourPrimaries709 = CodeOf(p->color_primaries) == AVCOL_PRI_BT709;
        i->colourMatrix709 = CodeOf(p->color_space) == AVCOL_SPC_BT709;
        i->fullRange = CodeOf(p->color_range) == AVCOL_RANGE_JPEG || p->format == AV_PIX_FMT_YUVJ420P ||
                       p->format == AV_PIX_FMT_YUVJ422P;
        AVRational sar = p->sample_aspect_ratio;
        if (s.orientation.transpose)
            std::swap(sar.num, sar.den);
        if ((i->isAvc || i->isMpeg4Part2) && sar.num > 0 && sar.den > 0) {
            i->aspectInfoPresent = 1;
            i->aspectIndex = uint8_t(i->isAvc ? AvcAspectIndex(sar) : Mpeg4AspectIndex(sar));
            i->sampleAspectWidth = uint16_t(std::min(sar.num, 65535));
            i->sampleAspectHeight = uint16_t(std::min(sar.den, 65535));
        }
        i->progressive = CodeOf(p->field_order) == AV_FIELD_PROGRESSIVE || CodeOf(p->field_order) == AV_FIELD_UNKNOWN;
    }
    if (s.audioIndex >= 0) {
        AVStream* st = f->streams[s.audioIndex];
        const AVCodecParameters* p = st->codecpar;
        switch (p->codec_id) {
        case AV_CODEC_ID_MP1:
        case AV_CODEC_ID_MP2:
        case AV_CODEC_ID_MP3: i->audioFormat = kMkAudioMpeg; break;
        case AV_CODEC_ID_AC3:
        case AV_CODEC_ID_EAC3: i->audioFormat = kMkAudioAc3; break;
        case AV_CODEC_ID_AAC: i->audioFormat = kMkAudioAac; break;
        case AV_CODEC_ID_PCM_S16LE:
        case AV_CODEC_ID_PCM_S24LE:
        case AV_CODEC_ID_PCM_S32LE:
        case AV_CODEC_ID_PCM_U8: i->audioFormat = kMkAudioPcm; break;
        case AV_CODEC_ID_PCM_DVD: i->audioFormat = kMkAudioPcmDvd; break;
        case AV_CODEC_ID_PCM_BLURAY: i->audioFormat = kMkAudioPcmBluray; break;
        default:
            i->audioFormat = avcodec_descriptor_get(p->codec_id) &&
                                     std::strncmp(avcodec_descriptor_get(p->codec_id)->name, "pcm_", 4) == 0
                                 ? kMkAudioPcmOther
                                 : kMkAudioOther;
        }
        s.audioDecoder = OpenDecoder(st);
        if (s.audioDecoder) {
            i->hasAudio = 1;
            i->audioSampleRate = uint32_t(std::max(p->sample_rate, 0));
            i->audioChannels = p->ch_layout.nb_channels;
            const AVChannelLayout l = p->ch_layout;
            const AVChannelLayout k50 = AV_CHANNEL_LAYOUT_5POINT0, k50b = AV_CHANNEL_LAYOUT_5POINT0_BACK,
                                  k51 = AV_CHANNEL_LAYOUT_5POINT1, k51b = AV_CHANNEL_LAYOUT_5POINT1_BACK;
            i->multichannelAvailable =
                IsLayout(l, k50) || IsLayout(l, k50b) || IsLayout(l, k51) || IsLayout(l, k51b) ||
                (l.order == AV_CHANNEL_ORDER_UNSPEC && (l.nb_channels == 5 || l.nb_channels == 6));
        }
    }
    return 0;
}

// The format of the samples read audio delivers, from the first decoded
// frame.
bool SettleAudioFormat(MkInstance* i, MkState& s)
{
    s.sampleFormat = s.audioDecoder->sample_fmt;
    s.RestartAudio();
    const int32_t ch = i->audioChannels;
    if (s.sampleFormat == AV_SAMPLE_FMT_NONE) {
        // Some decoders say only with their first frame.
        AVPacket* p = s.packet;
        while (av_read_frame(s.audio.format, p) >= 0) {
            const bool mine = p->stream_index == s.audioIndex;
            if (mine)
                avcodec_send_packet(s.audioDecoder, p);
            av_packet_unref(p);
            if (mine && avcodec_receive_frame(s.audioDecoder, s.frame) == 0) {
                s.sampleFormat = AVSampleFormat(s.frame->format);
                av_frame_unref(s.frame);
                break;
            }
        }
        s.RestartAudio();
    }
    const AVSampleFormat packed = av_get_packed_sample_fmt(s.sampleFormat);
    int bytes;
    switch (packed) {
    case AV_SAMPLE_FMT_U8: bytes = 1; break;
    case AV_SAMPLE_FMT_S16: bytes = 2; break;
    case AV_SAMPLE_FMT_S32: bytes = s.audioDecoder->bits_per_raw_sample == 24 ? 3 : 4; break;
    case AV_SAMPLE_FMT_FLT:
    case AV_SAMPLE_FMT_DBL:
        bytes = 4;
        i->audioFloat = 1;
        break;
    default: return false;
    }
    if (ch <= 0 || ch > 64)
        return false;
    i->bitsPerSample = bytes * 8;
    s.frameBytes = bytes * ch;
    s.audioPosition = 0;
    return true;
}

MkInstance* Create(MkResourceLookup lookup, int32_t)
{
    std::call_once(gLogOnce, [] { av_log_set_callback(&LogCallback); });
    if (!lookup || Failing(kMkCreate))
        return nullptr;
    auto m = reinterpret_cast<MkMallocFunc>(lookup("malloc"));
    if (!m)
        return nullptr;
    auto* i = static_cast<MkInstance*>(m(sizeof(MkInstance)));
    if (!i)
        return nullptr;
    std::memset(static_cast<void*>(i), 0, sizeof *i);
    i->lookup = lookup;
    gInstanceCount.fetch_add(1);
    return i;
}

void DropState(MkInstance* i)
{
    if (i->state) {
        i->state->~MkState();
        KitFree(i, i->state);
        i->state = nullptr;
    }
}

int32_t Open(MkInstance* i, const char16_t* path)
{
    if (!i || !path || Failing(kMkOpen))
        return 1;
    CallScope scope(i);
    DropState(i);
    void* block = KitAlloc(i, sizeof(MkState));
    if (!block)
        return 1;
    auto* s = new (block) MkState;
    i->state = s;
    s->instance = i;
    s->path = path;
    s->hint = Utf8(path);
    s->frame = av_frame_alloc();
    s->packet = av_packet_alloc();
    if (!s->frame || !s->packet || !s->video.Open(i, path, s->hint) || Describe(i, *s) != 0) {
        DropState(i);
        return 1;
    }
    int64_t audioFrames = 0, videoPackets = 0, audioPackets = 0;
    double videoSeconds = -1.0;
    IndexStreams(*s, audioFrames, videoPackets, audioPackets, videoSeconds);
    {
        // What the headers give past the end of the file, for the
        // importer's note on the clip.
        const AVFormatContext* f = s->video.format;
        if (std::strstr(f->iformat->name, "mov"))
            i->missingSeconds =
                std::max(MovieMissingSeconds(s->videoIndex >= 0 ? f->streams[s->videoIndex] : nullptr, videoPackets),
                         MovieMissingSeconds(s->audioIndex >= 0 ? f->streams[s->audioIndex] : nullptr, audioPackets));
        else if (std::strcmp(f->iformat->name, "mpeg") == 0)
            i->missingSeconds = ProgramStreamMissingSeconds(f->pb, s->video.totalSize);
    }
    i->frameCount = int32_t(s->presentation.size());
    // The rate is the demuxer's estimate: where it would make the pictures
    // last longer than their packets' own durations (damaged field flags),
    // by more than a picture, the durations give it.
    if (i->frameCount > 0 && videoSeconds > 0.0 && i->framesPerSecond > 0.0 &&
        double(i->frameCount) / i->framesPerSecond > videoSeconds + 1.0 / i->framesPerSecond + 1e-6)
        i->framesPerSecond = double(i->frameCount) / videoSeconds;
    i->audioLength = int32_t(std::min<int64_t>(audioFrames, INT32_MAX));
    if (i->hasVideo && i->frameCount == 0)
        i->hasVideo = 0;
    s->video.Close();
    if (!s->OpenSources()) {
        DropState(i);
        return 1;
    }
    if (i->hasAudio && !SettleAudioFormat(i, *s))
        i->hasAudio = 0;
    // Progressive or not as the first picture says, when the stream did not.
    // H.264 in a movie that the probe found progressive (frame pictures whose
    // fields are shown together) has said it, and its range is the sequence's,
    // which the probe took too: its first picture waits for the first frame
    // asked.
    const bool saidByTheStream =
        i->isAvc && s->video.IsMovie() && s->videoParams && CodeOf(s->videoParams->field_order) == AV_FIELD_PROGRESSIVE;
    if (i->hasVideo && !saidByTheStream && s->DecodeInto(0) == 0) {
        i->progressive = !s->frame->interlaced_frame;
        if (CodeOf(s->frame->color_range) == AVCOL_RANGE_JPEG)
            i->fullRange = 1;
        s->CacheFrame(0, 0); // the first frame asked, most often
        av_frame_unref(s->frame);
    }
    s->poolAllowed = true;
    s->NarrowForGroups();
    const MkTestSwitches sw = Switches();
    if (sw.frameRate > 0.0)
        i->framesPerSecond = sw.frameRate;
    if (sw.zeroFrameRate)
        i->framesPerSecond = 0.0;
    if (sw.uncroppedHeight && i->hasVideo)
        i->codedHeight = std::max(s->videoDecoder->coded_height, (i->codedHeight + 15) & ~15);
    return 0;
}

int32_t Reopen(MkInstance* i)
{
    if (!i || !i->state || Failing(kMkReopen))
        return 1;
    CallScope scope(i);
    i->state->CloseSources();
    if (!i->state->OpenSources())
        return 1;
    if (i->hasAudio)
        i->state->RestartAudio();
    if (Switches().uncroppedHeight && i->hasVideo && i->state->videoDecoder)
        i->codedHeight = std::max(i->state->videoDecoder->coded_height, (i->codedHeight + 15) & ~15);
    return 0;
}

int32_t CloseSource(MkInstance* i)
{
    if (!i || Failing(kMkClose))
        return 1;
    if (i->state)
        i->state->CloseSources();
    return 0;
}

int32_t Stop(MkInstance* i) { return !i || Failing(kMkStop) ? 1 : 0; }

int32_t Destroy(MkInstance* i)
{
    if (!i || Failing(kMkDestroy))
        return 1;
    CallScope scope(i);
    DropState(i);
    KitFree(i, i);
    return 0;
}

int32_t DecodeFrame(MkInstance* i, int32_t n)
{
    if (!i || !i->state || !i->frameOutput || Failing(kMkDecodeFrame) || !i->state->video.format)
        return 1;
    CallScope scope(i);
    MkState& s = *i->state;
    gDecodeCount.fetch_add(1);
    // The picture handed out last goes back to the decoder's pool.
    if (s.handed)
        av_frame_unref(s.handed);
    const int64_t asked = MkState::PaceClock();
    const int32_t decoded = s.DecodeInto(n);
    s.NotePace(asked, MkState::PaceClock());
    int32_t r = decoded;
    if (decoded == 0 && !s.TurnFrame())
        r = 1;
    else if (decoded == 0)
        r = i->frameOutput->packedCode ? s.WritePacked(i->frameOutput) : s.WritePlanar(i->frameOutput);
    av_frame_unref(s.frame);
    s.askReturned = MkState::PaceClock();
    return r;
}

int32_t SetOption(MkInstance* i, int32_t value, int32_t option, int32_t, int32_t)
{
    if (!i || Failing(kMkSetOption))
        return 1;
    if (option == 0x10085)
        i->halfSizeHint = value;
    else if (option == 0x1008A)
        i->halfSizeLevel = value;
    return 0;
}

int32_t SeekAudio(MkInstance* i, int32_t, uint32_t low, uint32_t high, int32_t)
{
    if (!i || !i->state || !i->hasAudio || Failing(kMkSeekAudio))
        return 1;
    CallScope scope(i);
    return i->state->SeekAudio(int64_t(uint64_t(high) << 32 | low));
}

int32_t ReadAudio(MkInstance* i, void* buffer, int32_t frames)
{
    if (!i || !i->state || !i->hasAudio || Failing(kMkReadAudio))
        return -1;
    CallScope scope(i);
    return i->state->ReadAudio(static_cast<uint8_t*>(buffer), frames);
}

} // namespace

extern "C" {

void* MkGetOperation(int32_t ordinal)
{
    switch (ordinal) {
    case kMkDecodeFrame: return reinterpret_cast<void*>(&DecodeFrame);
    case kMkReadAudio: return reinterpret_cast<void*>(&ReadAudio);
    case kMkCreate: return reinterpret_cast<void*>(&Create);
    case kMkStop: return reinterpret_cast<void*>(&Stop);
    case kMkDestroy: return reinterpret_cast<void*>(&Destroy);
    case kMkReopen: return reinterpret_cast<void*>(&Reopen);
    case kMkClose: return reinterpret_cast<void*>(&CloseSource);
    case kMkSeekAudio: return reinterpret_cast<void*>(&SeekAudio);
    case kMkOpen: return reinterpret_cast<void*>(&Open);
    case kMkSetOption: return reinterpret_cast<void*>(&SetOption);
    default: return nullptr;
    }
}

void MkSetTestSwitches(const MkTestSwitches& switches)
{
    std::lock_guard<std::mutex> g(gSwitchLock);
    gSwitches = switches;
}

uint64_t MkGetDecodeCount() { return gDecodeCount.load(); }
MkCounters MkGetCounters()
{
    return MkCounters{gVideoPackets.load(), gVideoFrames.load(),  gAudioPackets.load(),
                      gAudioFrames.load(),  gStreamProbes.load(), gGroupsDecoded.load()};
}
uint64_t MkGetInstanceCount() { return gInstanceCount.load(); }

} // extern "C"
