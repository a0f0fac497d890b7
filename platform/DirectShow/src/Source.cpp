/*
 * Reads a media file through FFmpeg and gives out BGR pictures and interleaved PCM sound. Open
 * picks at most one video and one audio stream and must succeed before the others are used.
 * NextPicture and ReadAudio draw on one demuxer through ReadPacket, which queues packets met for
 * the other stream. Seek empties queues, decoders and pending sound and sets targets; later reads
 * drop what lies before them. Duration cuts each stream's stated length to what the file is found
 * to hold. The packet, frame and demuxer are shared without a lock here, so calls on one Source
 * must not overlap.
 */
#include "Source.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace DirectShow::detail {

namespace {

// The time base of REFERENCE_TIME: units of 100 ns, ten million a second.
constexpr AVRational kHns{1, 10000000};
// Bounds each queue, so reading one stream alone can't pile up the other's packets without end.
constexpr size_t kMaxQueued = 4096;

// Tells whether a codec's bytes can go out unchanged, and sets the tag and sample width if so.
// Other PCM kinds, big-endian ones for instance, go through a decoder; tag and bits are then left
// as they were.
bool IsRawPcm(AVCodecID id, uint16_t& tag, uint16_t& bits)
{
    switch (id) {
    case AV_CODEC_ID_PCM_U8: tag = WAVE_FORMAT_PCM, bits = 8; return true;
    case AV_CODEC_ID_PCM_S16LE: tag = WAVE_FORMAT_PCM, bits = 16; return true;
    case AV_CODEC_ID_PCM_S24LE: tag = WAVE_FORMAT_PCM, bits = 24; return true;
    case AV_CODEC_ID_PCM_S32LE: tag = WAVE_FORMAT_PCM, bits = 32; return true;
    case AV_CODEC_ID_PCM_F32LE: tag = WAVE_FORMAT_IEEE_FLOAT, bits = 32; return true;
    case AV_CODEC_ID_PCM_F64LE: tag = WAVE_FORMAT_IEEE_FLOAT, bits = 64; return true;
    default: return false;
    }
}

// The caller owns the context returned. Null means there is no decoder or it would not open, and
// then nothing is left to free.
AVCodecContext* OpenDecoder(const AVStream* st)
{
    const AVCodec* codec = avcodec_find_decoder(st->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c)
        return nullptr;
    c->thread_count = 1;
    if (avcodec_parameters_to_context(c, st->codecpar) < 0 || avcodec_open2(c, codec, nullptr) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    return c;
}

// Put together byte by byte, so p needs no alignment and the host's byte order doesn't matter.
// Each byte is widened before the shift to keep the top one out of a sign bit.
uint32_t Le32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t Le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// What a stream's headers say of its chunks' ticks: the sample size of its
// "strh" and the block alignment of its sound's "strf".
struct ChunkUnits {
    // Zero means the header gave no value, or the stream is not sound in the case of blockAlign.
    uint32_t sampleSize = 0, blockAlign = 0;
};

// The units of each stream, in the order of the "strl" lists of the
// header list [p, p + size).
std::vector<ChunkUnits> StreamUnits(const uint8_t* p, size_t size)
{
    std::vector<ChunkUnits> units;
    // Each chunk is a four-byte name, a four-byte size and its data; the 12 bytes also cover a
    // list's type. The limit of 100 keeps the result within the table that CountAviChunks indexes
    // with it.
    for (size_t pos = 0; pos + 12 <= size && units.size() < 100;) {
        const uint32_t n = Le32(p + pos + 4);
        // Compared with what is left rather than added to pos; the subtraction can't wrap, because
        // the loop made sure of 12 bytes.
        if (n > size - pos - 8)
            break;
        if (std::memcmp(p + pos, "LIST", 4) == 0 && n >= 4 && std::memcmp(p + pos + 8, "strl", 4) == 0) {
            ChunkUnits u;
            bool audio = false;
            for (size_t at = pos + 12; at + 8 <= pos + 8 + n;) {
                const uint32_t m = Le32(p + at + 4);
                if (m > pos + 8 + n - at - 8)
                    break;
                const uint8_t* data = p + at + 8;
                // The sample size lies at byte 44, hence at least 48 bytes. The "strh" must
                // precede the "strf", as it tells whether the latter describes sound, whose block
                // alignment lies at byte 12.
                if (std::memcmp(p + at, "strh", 4) == 0 && m >= 48) {
                    audio = std::memcmp(data, "auds", 4) == 0;
                    u.sampleSize = Le32(data + 44);
                } else if (std::memcmp(p + at, "strf", 4) == 0 && audio && m >= 14) {
                    u.blockAlign = Le16(data + 12);
                }
                // Chunks start at even offsets: one with 5 bytes of data takes 8 + 5 + 1 = 14.
                at += 8 + size_t(m) + (m & 1);
            }
            // Added even if no usable header was found in the list, so that the position in the
            // vector remains the stream's number.
            units.push_back(u);
        }
        pos += 8 + size_t(n) + (n & 1);
    }
    return units;
}

// The ticks of one chunk of `bytes` of a stream without a sample size, as
// the demuxer times it: its whole blocks where the sound has a block
// alignment, else one.
int64_t ChunkTicks(const ChunkUnits& u, uint32_t bytes)
{
    // Rounds up, so a partly filled block counts as one: 1000 bytes at an alignment of 576 are 2
    // ticks.
    if (u.blockAlign != 0)
        return (int64_t(bytes) + u.blockAlign - 1) / u.blockAlign;
    return 1;
}

// The chunks of each stream ("00dc", "01wb": the stream's number first) in
// the 'movi' lists of an AVI's RIFFs ("AVI " and the "AVIX" ones after it)
// whose data the file holds whole, by stream number; `indexed` says whether
// the file has an index ("idx1", or an "indx" in its header list).
std::vector<AviChunks> CountAviChunks(const std::string& path, bool& indexed)
{
    indexed = false;
    // One entry for each two-digit stream number. If the file can't be opened the result is empty
    // instead, which ChunkSpan takes as not counted.
    std::vector<AviChunks> held(100);
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    // Positions are 64-bit, as an AVI with several RIFFs can be large. A short read counts as a
    // failure and ends the loop that asked for it.
    const auto readAt = [f](int64_t at, uint8_t* out, size_t n) {
        return ::fseeko(f, off_t(at), SEEK_SET) == 0 && std::fread(out, 1, n, f) == n;
    };
    ::fseeko(f, 0, SEEK_END);
    const int64_t size = int64_t(::ftello(f));
    std::vector<ChunkUnits> units;
    int64_t riff = 0;
    for (int n = 0; n < 64 && riff + 12 <= size; ++n) {
        uint8_t head[12];
        if (!readAt(riff, head, 12) || std::memcmp(head, "RIFF", 4) != 0)
            break;
        // Cut to the file's size, so a header that claims more than the file holds doesn't lead
        // the walk past the end.
        const int64_t riffEnd = std::min<int64_t>(size, riff + 8 + int64_t(Le32(head + 4)));
        for (int64_t pos = riff + 12; pos + 12 <= riffEnd;) {
            uint8_t chunk[12];
            if (!readAt(pos, chunk, 12))
                break;
            const uint32_t chunkSize = Le32(chunk + 4);
            // The first header list that fits is used. The size limit of 16 MB and the check
            // against the RIFF's end come before the allocation, so a damaged size can't ask for a
            // huge buffer.
            if (std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, "hdrl", 4) == 0 && units.empty() &&
                chunkSize >= 4 && chunkSize <= (1u << 24) && pos + 8 + int64_t(chunkSize) <= riffEnd) {
                std::vector<uint8_t> list(chunkSize - 4);
                if (readAt(pos + 12, list.data(), list.size())) {
                    units = StreamUnits(list.data(), list.size());
                    const uint8_t kIndx[4] = {'i', 'n', 'd', 'x'};
                    // A plain search for the four letters anywhere in the header list, not a walk
                    // through its chunks.
                    indexed = indexed || std::search(list.begin(), list.end(), kIndx, kIndx + 4) != list.end();
                }
            }
            if (std::memcmp(chunk, "idx1", 4) == 0)
                indexed = true;
            if (std::memcmp(chunk, "LIST", 4) == 0 && std::memcmp(chunk + 8, "movi", 4) == 0) {
                // A 'movi' list cut off by the end of the file is still walked as far as it goes.
                const int64_t end = std::min<int64_t>(riffEnd, pos + 8 + int64_t(chunkSize));
                for (int64_t at = pos + 12; at + 8 <= end;) {
                    uint8_t c[8];
                    if (!readAt(at, c, 8))
                        break;
                    const uint32_t csize = Le32(c + 4);
                    if (std::memcmp(c, "LIST", 4) == 0) { // a 'rec ' list: its chunks follow its type
                        at += 12;
                        continue;
                    }
                    // A chunk that runs past the end is not held whole and isn't counted; nothing
                    // can follow it.
                    if (at + 8 + int64_t(csize) > end)
                        break;
                    // The two digits give a number from 0 to 99, so it always fits the table:
                    // "01wb" is stream 1. Chunks with other names are stepped over.
                    if (c[0] >= '0' && c[0] <= '9' && c[1] >= '0' && c[1] <= '9') {
                        const size_t stream = size_t(c[0] - '0') * 10 + size_t(c[1] - '0');
                        AviChunks& h = held[stream];
                        h.count += 1;
                        h.bytes += csize;
                        // A stream without known units gets one tick a chunk.
                        h.ticks += ChunkTicks(stream < units.size() ? units[stream] : ChunkUnits{}, csize);
                    }
                    at += 8 + int64_t(csize) + (csize & 1);
                }
            }
            pos += 8 + int64_t(chunkSize) + (chunkSize & 1);
        }
        // The next RIFF starts at an even offset. It lies beyond this one even if this one's size
        // is 0, so the loop moves on.
        riff = riffEnd + (riffEnd & 1);
    }
    std::fclose(f);
    // A sample size counts the bytes in samples of that size; where the
    // sound's block alignment differs, the demuxer takes the alignment.
    for (size_t k = 0; k < units.size(); ++k) {
        // Replaces the ticks added up chunk by chunk when the header gives a sample size. With a
        // sample size of 1 and an alignment of 4, 88200 bytes are 22050 ticks. Without a sample
        // size the per-chunk sum stays.
        uint32_t sample = units[k].sampleSize;
        if (sample != 0 && units[k].blockAlign != 0)
            sample = units[k].blockAlign;
        if (sample != 0)
            held[k].ticks = held[k].bytes / sample;
    }
    return held;
}

} // namespace

// Also cleans up after an Open that stopped halfway: FFmpeg's free functions accept null pointers.
Source::~Source()
{
    DropQueued();
    av_packet_free(&mPacket);
    av_frame_free(&mFrame);
    sws_freeContext(mScaler);
    swr_free(&mResampler);
    avcodec_free_context(&mVideoDecoder);
    avcodec_free_context(&mAudioDecoder);
    avformat_close_input(&mFormat);
}

void Source::DropQueued()
{
    for (auto* q : {&mVideoQueue, &mAudioQueue}) {
        // The queues own their packets. Freeing nulls just the loop's copy of the pointer, so the
        // queue must be cleared as well.
        for (AVPacket* p : *q)
            av_packet_free(&p);
        q->clear();
    }
}

// Meant to be called once on an object; what a failed call has allocated is left to the
// destructor. A wanted stream that is missing or can't be decoded is no error as long as the other
// one opened.
HRESULT Source::Open(const std::string& path, bool wantVideo, bool wantAudio)
{
    // This setting holds for the whole process, not for this file alone.
    av_log_set_level(AV_LOG_QUIET);
    mPacket = av_packet_alloc();
    mFrame = av_frame_alloc();
    if (!mPacket || !mFrame)
        return E_OUTOFMEMORY;
    const int r = avformat_open_input(&mFormat, path.c_str(), nullptr, nullptr);
    if (r < 0) {
        if (r == AVERROR(ENOENT))
            return HResultFromSystemError(kErrorFileNotFound);
        if (r == AVERROR(ENOMEM))
            return E_OUTOFMEMORY;
        return VFW_E_INVALID_FILE_FORMAT;
    }
    if (avformat_find_stream_info(mFormat, nullptr) < 0)
        return VFW_E_INVALID_FILE_FORMAT;
    mSeekable = mFormat->pb && (mFormat->pb->seekable & AVIO_SEEKABLE_NORMAL);
    // For other formats the table stays empty, so ChunkSpan gives -1. The count opens the file a
    // second time and leaves the demuxer's position alone.
    if (std::strcmp(mFormat->iformat->name, "avi") == 0)
        mAviChunks = CountAviChunks(path, mAviIndexed);
    if (wantVideo) {
        const int v = av_find_best_stream(mFormat, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        // An attached picture, such as the cover in a music file, is a single still and doesn't
        // count as video.
        if (v >= 0 && !(mFormat->streams[v]->disposition & AV_DISPOSITION_ATTACHED_PIC)) {
            const AVStream* st = mFormat->streams[v];
            const int w = st->codecpar->width, h = st->codecpar->height;
            // mVideo is set only once the decoder has opened, so the other methods may take a
            // non-negative mVideo to mean that there is one.
            if (w > 0 && h > 0 && w <= 16384 && h <= 16384 && (mVideoDecoder = OpenDecoder(st))) {
                mVideo = v;
                mWidth = w;
                mHeight = h;
                // Falls back on the other rate when no average is known. A rate of 30000/1001
                // gives 10000000 * 1001 / 30000 = 333666 units a frame.
                AVRational rate =
                    st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
                if (rate.num > 0 && rate.den > 0)
                    mAvgTimePerFrame = REFERENCE_TIME(10000000LL * rate.den / rate.num);
            }
        }
    }
    if (wantAudio) {
        const int a = av_find_best_stream(mFormat, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
        if (a >= 0) {
            const AVCodecParameters* par = mFormat->streams[a]->codecpar;
            const int channels = par->ch_layout.nb_channels;
            const int rate = par->sample_rate;
            uint16_t tag = 0, bits = 0;
            if (channels > 0 && channels <= 64 && rate > 0) {
                if (IsRawPcm(par->codec_id, tag, bits)) {
                    // Raw PCM gets no decoder and no resampler; RefillAudio copies its packets'
                    // bytes.
                    mAudioRaw = true;
                    mAudio = a;
                } else if ((mAudioDecoder = OpenDecoder(mFormat->streams[a]))) {
                    // Rate and channel count stay the same. The resampler is there to turn
                    // whatever sample format the decoder gives, planar float for instance, into
                    // interleaved 16-bit samples in the default layout for that count.
                    AVChannelLayout in{};
                    av_channel_layout_copy(&in, &mAudioDecoder->ch_layout);
                    AVChannelLayout out{};
                    av_channel_layout_default(&out, channels);
                    if (swr_alloc_set_opts2(&mResampler, &out, AV_SAMPLE_FMT_S16, rate, &in, mAudioDecoder->sample_fmt,
                                            rate, 0, nullptr) >= 0 &&
                        swr_init(mResampler) >= 0) {
                        tag = WAVE_FORMAT_PCM, bits = 16;
                        // Set only after the resampler has started; otherwise the file is treated
                        // as having no usable sound.
                        mAudio = a;
                    }
                    // The resampler keeps its own copies of the layouts, so these are released
                    // whether or not it started.
                    av_channel_layout_uninit(&in);
                    av_channel_layout_uninit(&out);
                }
            }
            if (mAudio >= 0) {
                mWave.wFormatTag = tag;
                mWave.nChannels = uint16_t(channels);
                mWave.nSamplesPerSec = uint32_t(rate);
                mWave.wBitsPerSample = bits;
                // Six channels of 16 bits make 12 bytes a frame. At the limit of 64 channels of 64
                // bits it is 512, well within 16 bits.
                mWave.nBlockAlign = uint16_t(channels * bits / 8);
                mWave.nAvgBytesPerSec = mWave.nBlockAlign * uint32_t(rate);
                mWave.cbSize = 0;
            }
        }
    }
    // The demuxer then drops the packets of streams nobody reads, which includes a wanted one that
    // could not be opened.
    for (unsigned i = 0; i < mFormat->nb_streams; ++i)
        if (int(i) != mVideo && int(i) != mAudio)
            mFormat->streams[i]->discard = AVDISCARD_ALL;
    if (mVideo < 0 && mAudio < 0)
        return VFW_E_UNSUPPORTED_STREAM;
    return S_OK;
}

// Counts from the stream's own start, so its first packet is at 0; Seek adds the start back. In a
// 1/90000 time base with a start of 9000, 99000 becomes 90000 ticks, or 10000000 units.
int64_t Source::ToHns(int64_t ts, int stream) const
{
    const AVStream* st = mFormat->streams[stream];
    if (st->start_time != AV_NOPTS_VALUE)
        ts -= st->start_time;
    return av_rescale_q(ts, st->time_base, kHns);
}

// The span of a stream's indexed packets, the last one's own length
// included (in the stream's time base), or -1 without an index.
int64_t Source::IndexedSpan(int stream) const
{
    AVStream* st = mFormat->streams[stream];
    const int n = avformat_index_get_entries_count(st);
    if (n <= 0)
        return -1;
    // Looks at the last entry alone and takes it for the latest packet.
    const AVIndexEntry* last = avformat_index_get_entry(st, n - 1);
    if (!last || last->timestamp == AV_NOPTS_VALUE)
        return -1;
    // A timestamp marks where a packet starts, so its own length is added. At 25 frames a second
    // in a 1/25 time base, a last frame at 249 gives 249 + 1 = 250 ticks. When the length can't be
    // told, the packet counts as one tick.
    int64_t span = 0;
    const AVCodecParameters* par = st->codecpar;
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0) {
        span = av_rescale_q(1, av_inv_q(st->avg_frame_rate), st->time_base);
    } else if (par->codec_type == AVMEDIA_TYPE_AUDIO && par->sample_rate > 0) {
        const int samples = av_get_audio_frame_duration2(st->codecpar, last->size);
        if (samples > 0)
            span = av_rescale_q(samples, AVRational{1, par->sample_rate}, st->time_base);
    }
    const int64_t start = st->start_time != AV_NOPTS_VALUE ? st->start_time : 0;
    return std::max<int64_t>(0, last->timestamp - start + std::max<int64_t>(span, 1));
}

// Whether the demuxer's index reaches the end of the file's data, as one
// read from the file does (only the index itself may follow its last
// packet); one built while reading the first packets does not.
bool Source::IndexReachesTheEnd() const
{
    const int64_t size = mFormat->pb ? avio_size(mFormat->pb) : -1;
    if (size <= 0)
        return false;
    // Taken over all the file's streams, not just the two in use, since any of them may own the
    // last packet.
    int64_t end = 0, entries = 0;
    for (unsigned i = 0; i < mFormat->nb_streams; ++i) {
        AVStream* st = mFormat->streams[i];
        const int n = avformat_index_get_entries_count(st);
        const AVIndexEntry* last = n > 0 ? avformat_index_get_entry(st, n - 1) : nullptr;
        if (last)
            end = std::max(end, last->pos + int64_t(last->size));
        entries += std::max(n, 0);
    }
    // With 1000 entries, the last packet must end within 16 * 1000 + 4096 = 20096 bytes of the
    // file's end. An empty index never passes.
    return entries > 0 && end + 16 * entries + 4096 >= size;
}

// The span of the frames or samples an AVI stream's chunks hold (in the
// stream's time base), or -1 where they are not counted: video a frame a
// chunk, PCM its bytes over the block alignment, compressed sound the
// ticks its stream header gives its chunks (the demuxer's times).
int64_t Source::ChunkSpan(int stream) const
{
    // The table is empty for a file that is not an AVI or could not be walked, and that is no
    // proof of an empty stream.
    if (stream < 0 || size_t(stream) >= mAviChunks.size())
        return -1;
    const AVStream* st = mFormat->streams[stream];
    const AVCodecParameters* par = st->codecpar;
    const auto [count, bytes, ticks] = mAviChunks[size_t(stream)];
    if (par->codec_type == AVMEDIA_TYPE_VIDEO && st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
        return av_rescale_q(count, av_inv_q(st->avg_frame_rate), st->time_base);
    uint16_t tag = 0, bits = 0;
    // Works in whole sample frames: 88200 bytes at an alignment of 4 and 22050 Hz are 22050
    // frames, one second.
    if (par->codec_type == AVMEDIA_TYPE_AUDIO && IsRawPcm(par->codec_id, tag, bits) && par->block_align > 0 &&
        par->sample_rate > 0)
        return av_rescale_q(bytes / par->block_align, AVRational{1, par->sample_rate}, st->time_base);
    if (par->codec_type == AVMEDIA_TYPE_AUDIO)
        return ticks;
    return -1;
}

REFERENCE_TIME Source::Duration() const
{
    // An AVI without an index has only what the demuxer indexed while it
    // read the first packets, however much of a small file that reaches.
    const bool indexed = IndexReachesTheEnd() && (mAviChunks.empty() || mAviIndexed);
    // Stays -1 while no length is known, which GetDuration reports as S_FALSE.
    REFERENCE_TIME best = -1;
    // Each stream's length is cut to the smallest figure found for it, and the longer stream then
    // decides. A header length of 300 ticks with 250 indexed and 240 counted gives 240; the counts
    // never lengthen what the header says.
    for (int s : {mVideo, mAudio}) {
        if (s < 0)
            continue;
        const AVStream* st = mFormat->streams[s];
        if (st->duration > 0 && st->duration != AV_NOPTS_VALUE) {
            // A stream's header may give any length; the packets the file
            // holds are what there is to show.
            int64_t duration = st->duration;
            const int64_t held = indexed ? IndexedSpan(s) : -1;
            if (held >= 0)
                duration = std::min(duration, held);
            const int64_t chunks = ChunkSpan(s);
            if (chunks >= 0)
                duration = std::min(duration, chunks);
            best = std::max(best, av_rescale_q(duration, st->time_base, kHns));
        }
    }
    // A container duration too long to count in 100 ns units is no duration.
    if (best < 0 && mFormat->duration > 0 && mFormat->duration <= INT64_MAX / 10)
        best = mFormat->duration * 10;
    return best;
}

// Gives the next packet of one stream, in file order. On true the caller owns the contents of out
// and must unref them before using the packet again.
bool Source::ReadPacket(int stream, AVPacket* out)
{
    std::deque<AVPacket*>& mine = stream == mVideo ? mVideoQueue : mAudioQueue;
    // Queued packets were read from the file earlier than what av_read_frame would give now, so
    // they go first.
    if (!mine.empty()) {
        AVPacket* p = mine.front();
        mine.pop_front();
        // Moves the contents over; the free after it releases an empty shell.
        av_packet_move_ref(out, p);
        av_packet_free(&p);
        return true;
    }
    for (;;) {
        if (av_read_frame(mFormat, out) < 0)
            return false; // the end, or damage: what came before stands
        if (out->stream_index == stream)
            return true;
        // For a packet of a third stream this choice means nothing, but the test below lets no
        // such packet into a queue.
        std::deque<AVPacket*>& other = out->stream_index == mVideo ? mVideoQueue : mAudioQueue;
        if ((out->stream_index == mVideo || out->stream_index == mAudio) && other.size() < kMaxQueued) {
            AVPacket* keep = av_packet_alloc();
            if (keep) {
                av_packet_move_ref(keep, out);
                other.push_back(keep);
            }
        }
        // After a move the packet is blank and this does nothing. It frees the packets that were
        // not queued: foreign ones, or those met when the queue is full or memory short.
        av_packet_unref(out);
    }
}

// Writes mHeight rows, the top one first, at steps of pitch bytes; the caller must provide room
// for them.
HRESULT Source::NextPicture(uint8_t* rows, int32_t pitch)
{
    if (mVideo < 0)
        return MS_E_NOSTREAM;
    for (;;) {
        // Frames are taken out until the decoder asks for input with EAGAIN, and only then is a
        // packet sent. So the decoder has room for each packet, and none is lost to a full one.
        const int r = avcodec_receive_frame(mVideoDecoder, mFrame);
        if (r == 0) {
            // Without a timestamp, the time is worked out from the number of frames decoded since
            // Open or the last seek.
            const int64_t ts = mFrame->best_effort_timestamp;
            const REFERENCE_TIME t =
                ts != AV_NOPTS_VALUE ? ToHns(ts, mVideo) : REFERENCE_TIME(mVideoCount) * mAvgTimePerFrame;
            ++mVideoCount;
            // INT64_MIN means no target. A frame is passed over if its middle is not later than
            // the target: at 400000 units a frame and a target of 1000000, the frames at 400000
            // and 800000 are dropped and the one at 1200000 is shown.
            if (mVideoTarget != INT64_MIN && t + mAvgTimePerFrame / 2 <= mVideoTarget) {
                av_frame_unref(mFrame);
                continue; // decoding forward from the key frame to the frame asked for
            }
            // Cleared at the first frame that is kept, so no later frame is measured against the
            // old target.
            mVideoTarget = INT64_MIN;
            // The surface was made for the size found in Open, so a stream that changes its size
            // midway is refused.
            if (mFrame->width != mWidth || mFrame->height != mHeight) {
                av_frame_unref(mFrame);
                return E_FAIL;
            }
            // Reuses the scaler while the pixel format stays the same and builds a new one when it
            // changes. Source and target sizes are equal, so this just converts the format.
            mScaler = sws_getCachedContext(mScaler, mWidth, mHeight, AVPixelFormat(mFrame->format), mWidth, mHeight,
                                           AV_PIX_FMT_BGR24, SWS_BICUBIC, nullptr, nullptr, nullptr);
            if (!mScaler) {
                av_frame_unref(mFrame);
                return E_FAIL;
            }
            uint8_t* dst[4] = {rows, nullptr, nullptr, nullptr};
            int dstStride[4] = {pitch, 0, 0, 0};
            sws_scale(mScaler, mFrame->data, mFrame->linesize, 0, mHeight, dst, dstStride);
            av_frame_unref(mFrame);
            return S_OK;
        }
        if (r == AVERROR_EOF)
            return MS_S_ENDOFSTREAM;
        if (r != AVERROR(EAGAIN))
            return E_FAIL;
        // Everything was sent and the decoder still asks for more; without this the loop would not
        // end.
        if (mVideoDraining)
            return MS_S_ENDOFSTREAM;
        if (!ReadPacket(mVideo, mPacket)) {
            // Sending null tells the decoder that no more input comes, and it gives out the frames
            // it still held back for reordering. It then takes no packets until Seek flushes it.
            mVideoDraining = true;
            avcodec_send_packet(mVideoDecoder, nullptr);
            continue;
        }
        // A damaged packet is skipped, as a decoder filter drops it.
        avcodec_send_packet(mVideoDecoder, mPacket);
        av_packet_unref(mPacket);
    }
}

// Replaces the pending sound with the next stretch that has anything in it. S_OK with mPending
// still empty means the end of the sound, which is how ReadAudio tells it.
HRESULT Source::RefillAudio()
{
    mPending.clear();
    mPendingAt = 0;
    const uint32_t frameBytes = mWave.nBlockAlign;
    if (frameBytes == 0)
        return E_FAIL;
    while (mPending.empty()) {
        if (mAudioEnded)
            return S_OK;
        int64_t first = -1; // the first frame of what came, when its time is known
        if (mAudioRaw) {
            if (!ReadPacket(mAudio, mPacket)) {
                mAudioEnded = true;
                return S_OK;
            }
            // Cuts off a trailing part of a frame: 1003 bytes at 4 a frame leave 1000. This keeps
            // the channels in step across packets.
            const size_t whole = size_t(mPacket->size) / frameBytes * frameBytes;
            mPending.assign(mPacket->data, mPacket->data + whole);
            if (mPacket->pts != AV_NOPTS_VALUE)
                first = av_rescale_q(ToHns(mPacket->pts, mAudio), kHns, AVRational{1, int(mWave.nSamplesPerSec)});
            av_packet_unref(mPacket);
        } else {
            const int r = avcodec_receive_frame(mAudioDecoder, mFrame);
            if (r == AVERROR(EAGAIN)) {
                if (mAudioDraining) {
                    mAudioEnded = true;
                    return S_OK;
                }
                if (!ReadPacket(mAudio, mPacket)) {
                    mAudioDraining = true;
                    avcodec_send_packet(mAudioDecoder, nullptr);
                } else {
                    avcodec_send_packet(mAudioDecoder, mPacket);
                    av_packet_unref(mPacket);
                }
                continue;
            }
            // Set for errors too, so the next call reports the end instead of asking the broken
            // decoder again.
            if (r < 0) {
                mAudioEnded = true;
                return r == AVERROR_EOF ? S_OK : E_FAIL;
            }
            const int64_t ts = mFrame->best_effort_timestamp;
            if (ts != AV_NOPTS_VALUE)
                first = av_rescale_q(ToHns(ts, mAudio), kHns, AVRational{1, int(mWave.nSamplesPerSec)});
            // An upper bound for the output; the buffer is shrunk below to what the conversion
            // really gave.
            const int out = swr_get_out_samples(mResampler, mFrame->nb_samples);
            if (out > 0) {
                mPending.resize(size_t(out) * frameBytes);
                uint8_t* dst[1] = {mPending.data()};
                const int n = swr_convert(mResampler, dst, out, const_cast<const uint8_t**>(mFrame->extended_data),
                                          mFrame->nb_samples);
                mPending.resize(n > 0 ? size_t(n) * frameBytes : 0);
            }
            av_frame_unref(mFrame);
        }
        // After a seek, frames before the asked one are dropped.
        const int64_t at = first >= 0 ? first : mAudioNextFrame;
        const int64_t frames = int64_t(mPending.size() / frameBytes);
        // With a target of 44100, a block of 2048 frames at 43000 loses its first 1100 and starts
        // at frame 44100. A block wholly before the target is emptied, so the loop goes on to the
        // next one.
        if (at < mAudioTarget) {
            const int64_t drop = std::min(frames, mAudioTarget - at);
            mPendingAt = size_t(drop) * frameBytes;
            if (mPendingAt >= mPending.size()) {
                mPending.clear();
                mPendingAt = 0;
            }
        }
        // The position just behind this block, used for the next one if it carries no time of its
        // own.
        mAudioNextFrame = at + frames;
    }
    return S_OK;
}

HRESULT Source::ReadAudio(uint8_t* out, uint32_t bytes, uint32_t* got)
{
    *got = 0;
    if (mAudio < 0)
        return MS_E_NOSTREAM;
    // Only whole frames are given out: a request for 1001 bytes at 4 a frame is served as 1000.
    // The max avoids a division by zero.
    bytes -= bytes % std::max<uint32_t>(mWave.nBlockAlign, 1);
    while (*got < bytes) {
        if (mPendingAt >= mPending.size()) {
            // On failure, *got still tells how many bytes were copied before it.
            if (const HRESULT r = RefillAudio(); r < 0)
                return r;
            if (mPending.empty())
                break;
        }
        const size_t n = std::min<size_t>(bytes - *got, mPending.size() - mPendingAt);
        std::memcpy(out + *got, mPending.data() + mPendingAt, n);
        mPendingAt += n;
        *got += uint32_t(n);
    }
    // A short read is S_OK; the end is reported by the call that finds nothing at all.
    return *got == 0 ? MS_S_ENDOFSTREAM : S_OK;
}

// Moves the file near the time and leaves it to the next NextPicture and ReadAudio to decode up to
// it. The state is reset even when the demuxer could not seek and E_FAIL is returned.
HRESULT Source::Seek(REFERENCE_TIME time)
{
    if (time < 0)
        time = 0;
    // Queued packets belong to the old position and would be played ahead of the new ones.
    DropQueued();
    bool ok = true;
    for (int s : {mVideo, mAudio}) {
        if (s < 0)
            continue;
        const AVStream* st = mFormat->streams[s];
        // The reverse of ToHns: from a time that starts at 0 back to the stream's own timestamps.
        int64_t ts = av_rescale_q(time, kHns, st->time_base);
        if (st->start_time != AV_NOPTS_VALUE)
            ts += st->start_time;
        // Backward lands at or before the time, so the frame asked for still lies ahead. If that
        // fails, the second try accepts a packet that is not a key frame.
        if (av_seek_frame(mFormat, s, ts, AVSEEK_FLAG_BACKWARD) < 0 &&
            av_seek_frame(mFormat, s, ts, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY) < 0)
            ok = false;
    }
    // Flushing throws away frames from the old position and also ends draining, so that a stream
    // read to its end can be played again.
    if (mVideoDecoder)
        avcodec_flush_buffers(mVideoDecoder);
    if (mAudioDecoder)
        avcodec_flush_buffers(mAudioDecoder);
    if (mResampler) {
        // Closing and starting again drops the samples held inside while the settings stay.
        swr_close(mResampler);
        swr_init(mResampler);
    }
    mVideoTarget = time;
    mVideoDraining = mVideoEnded = false;
    mVideoCount = 0;
    mAudioDraining = mAudioEnded = false;
    // The target in sample frames: 25000000 units at 44100 Hz are frame 110250. av_rescale does
    // the product without overflow.
    mAudioTarget = mWave.nSamplesPerSec ? av_rescale(time, mWave.nSamplesPerSec, 10000000) : 0;
    mAudioNextFrame = 0;
    // Sound already converted but not yet read is from the old position too.
    mPending.clear();
    mPendingAt = 0;
    return ok ? S_OK : E_FAIL;
}

} // namespace DirectShow::detail
