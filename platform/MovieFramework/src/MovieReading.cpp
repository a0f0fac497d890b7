// The server's movie reading: movies opened through libavformat, frames
// decoded exactly and published in shared memory, audio in blocks of
// interleaved floats, and range copies.
#include "MovieReading.h"

#include <cmath>
#include <cstring>
#include <condition_variable>
#include <deque>
#include <map>
#include <set>
#include <thread>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "FrameKit/SharedFrame.h"
#include "Kvx/MediaTypes.h"
#include "hotlink/BinaryDataNotification.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace movieserver {

using qelmarshal::AddToObject;
using qelmarshal::AppendToArray;
using qelmarshal::MakeArray;
using qelmarshal::MakeObject;
using qelmarshal::Variant;
using zereviz::UTF16String;
using zereviz::utility::Guid;

namespace {

// The argument's type decides what the boost::any holds, and so what a reader must cast to.
// number() therefore fixes int64_t for counts and codes, while the audio sample rate goes in as a
// double and HasTimecode as a bool.
template <class T>
Variant hold(T v)
{
    return Variant(new boost::any(std::move(v)));
}
Variant text(const std::string& utf8) { return hold(zereviz::utility::UTF8to16(utf8)); }
Variant number(int64_t v) { return hold(v); }

// Wraps an answer in an object under the key "value", the shape the methods bound below reply
// with.
Variant valueReply(const Variant& value)
{
    Variant reply = MakeObject();
    AddToObject(reply, "value", value);
    return reply;
}

// The files this server opens, by extension.
const std::vector<std::pair<const char*, const char*>> kImportable = {
    {"mov", "QuickTime Movie"}, {"mp4", "MPEG-4 Movie"}, {"m4v", "MPEG-4 Video"}, {"qt", "QuickTime Movie"}};

constexpr uint32_t FourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// A stream's codec tag as a four-character code (first letter in the high byte).
uint32_t TagCode(uint32_t tag)
{
    // Libav keeps the first letter of a tag in the low byte, so the four bytes are reversed:
    // "avc1" arrives as 0x31637661 and leaves as 0x61766331.
    return (tag & 0xFF) << 24 | ((tag >> 8) & 0xFF) << 16 | ((tag >> 16) & 0xFF) << 8 | (tag >> 24);
}

// One open file with its decoders. Three locks split the state: `lock` for the video context,
// decoder, scaler and recent frames, `audioLock` for the audio context, decoder and resampler, and
// `jobsLock` for the queue. Video and audio can therefore be read at the same time without sharing
// a file position.
struct Movie {
    AVFormatContext* format = nullptr;
    // The audio reads the file through a context of its own, so that frame
    // seeks do not move it.
    AVFormatContext* audioFormat = nullptr;
    // Negative means the file has no such stream; check before using either as an index.
    int videoIndex = -1, audioIndex = -1;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVRational rate{0, 1}; // frames per second
    int64_t frameCount = 0;
    // A negative value means the decoder's position is unknown, which makes decodeOnTo ask for a
    // seek.
    int64_t lastFrame = -2; // the frame the video decoder delivered last
    // The last frames decoded, for requests that arrive a little out of
    // order (renders run several frames at once).
    static constexpr size_t kRecentFrames = 8;
    // Frame number and an owned reference to the picture, oldest first. The references are
    // released when an entry is pushed out and in the destructor.
    std::deque<std::pair<int64_t, AVFrame*>> recent;
    // Once set, nextAudio returns empty blocks until openAudio clears it.
    bool audioEnded = false;
    std::string path;
    std::mutex lock;      // the video reading
    std::mutex audioLock; // the audio reading

    // Frame requests, decoded in order on the movie's own thread after
    // their answer; a cancelled one that has not started ends quietly.
    struct Job {
        Guid request;
        int64_t frame;
        // If either is zero or less, publishFrame uses the picture's own size for both.
        int width, height;
    };
    std::mutex jobsLock;
    std::condition_variable jobsChanged;
    std::deque<Job> jobs;
    // Holds ids of requests that were still queued when Cancel ran. Work takes an id out again
    // when it reaches the job.
    std::set<Guid> cancelled;
    bool stopping = false;
    std::thread worker;

    // The thread starts with the first request, so a movie opened just for its properties or audio
    // has none. The check is made under jobsLock, so two simultaneous callers cannot both start
    // one.
    void Queue(const Job& job)
    {
        std::lock_guard g(jobsLock);
        if (!worker.joinable())
            worker = std::thread([this] { Work(); });
        jobs.push_back(job);
        jobsChanged.notify_one();
    }
    void Cancel(const Guid& request)
    {
        // An id is recorded just when its job is still in the queue. A request already decoding or
        // finished is not found and nothing changes, which also keeps stale ids from piling up in
        // the set.
        std::lock_guard g(jobsLock);
        for (const Job& j : jobs)
            if (j.request == request)
                cancelled.insert(request);
    }
    void Work();

    // The worker uses the decoder, scaler and recent frames through a plain `this`, so it must be
    // joined before anything is freed. Joining waits for the frame in progress, and for Work to
    // end the requests still queued.
    ~Movie()
    {
        {
            // Held in a scope of its own: the worker needs jobsLock to wake and empty the queue,
            // so joining while holding it would never return.
            std::lock_guard g(jobsLock);
            stopping = true;
            jobsChanged.notify_one();
        }
        if (worker.joinable())
            worker.join();
        for (auto& [n, f] : recent)
            av_frame_free(&f);
        // These calls accept null, so a movie whose opening stopped halfway can be destroyed the
        // same way.
        sws_freeContext(scaler);
        swr_free(&resampler);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        avformat_close_input(&format);
        avformat_close_input(&audioFormat);
    }

    // Needs videoIndex >= 0, as do frameOf and ptsOf, which build on it.
    AVStream* videoStream() const { return format->streams[videoIndex]; }

    // The frame number of a decoded picture's time.
    int64_t frameOf(int64_t pts) const
    {
        // Streams need not begin at zero, so the start time is taken off first. Rounding to the
        // nearest frame absorbs coarse time bases: at 30000/1001 frames per second and a time base
        // of 1/600, frame 1 has pts 20, which gives 0.999 and must still count as frame 1.
        const AVStream* s = videoStream();
        const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        const double seconds = double(pts - start) * av_q2d(s->time_base);
        return int64_t(std::llround(seconds * av_q2d(rate)));
    }
    int64_t ptsOf(int64_t frame) const
    {
        // The inverse of frameOf: the frame number is rescaled from frame durations to the
        // stream's time base and the start time added. Frame 10 at 25 per second with a time base
        // of 1/12800 is 5120 after the start.
        const AVStream* s = videoStream();
        const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
        return start + av_rescale_q(frame, av_inv_q(rate), s->time_base);
    }
};

// Guards the map alone; the state inside a movie has its own locks.
std::mutex gMoviesLock;
std::map<Guid, std::shared_ptr<Movie>> gMovies;

// Hands out a shared owner, so a movie closed by another call stays alive until the caller is done
// with it. Null when the id is not open.
std::shared_ptr<Movie> find(const Guid& id)
{
    std::lock_guard lock(gMoviesLock);
    auto it = gMovies.find(id);
    return it == gMovies.end() ? nullptr : it->second;
}

const qelmarshal::Array& params(const Variant& p) { return QT32Link::AsArray(p); }

Guid guidAt(const Variant& p, size_t i)
{
    // A missing argument gives a default Guid rather than reading past the array.
    const auto& a = params(p);
    return i < a.size() ? QT32Link::VariantToGuid(a[i]) : Guid();
}

// Returns an opened decoder that the caller owns, or null when there is no decoder for the codec
// or a step fails.
AVCodecContext* openDecoder(AVStream* stream)
{
    const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
    if (!codec)
        return nullptr;
    AVCodecContext* c = avcodec_alloc_context3(codec);
    if (!c || avcodec_parameters_to_context(c, stream->codecpar) < 0) {
        avcodec_free_context(&c);
        return nullptr;
    }
    // Zero lets libavcodec choose the number of threads.
    c->thread_count = 0;
    // Freeing also sets the pointer to null, so the return below reports the failure.
    if (avcodec_open2(c, codec, nullptr) < 0)
        avcodec_free_context(&c);
    return c;
}

std::string tag(AVDictionary* d, const char* key)
{
    const AVDictionaryEntry* e = av_dict_get(d, key, nullptr, 0);
    return e ? e->value : "";
}

// The audio's own reading of the file, from its start.
int32_t openAudio(Movie& m)
{
    // The earlier reading is released first, because restartAudio comes here with one still open.
    // The resampler stays null until nextAudio builds it for the new decoder.
    swr_free(&m.resampler);
    avcodec_free_context(&m.audio);
    avformat_close_input(&m.audioFormat);
    m.audioEnded = false;
    if (avformat_open_input(&m.audioFormat, m.path.c_str(), nullptr, nullptr) < 0) {
        m.audioFormat = nullptr;
        return 2;
    }
    // audioIndex was chosen from the streams of `format` and is used here on a second context, so
    // both must list the same number of streams.
    if (avformat_find_stream_info(m.audioFormat, nullptr) < 0 || m.audioFormat->nb_streams != m.format->nb_streams)
        return 2;
    m.audio = openDecoder(m.audioFormat->streams[m.audioIndex]);
    return m.audio ? 0 : 30;
}

// 2: the file cannot be opened as a movie; 30: it has nothing this server decodes.
int32_t open(const std::string& path, std::shared_ptr<Movie>& out)
{
    // On each early return below, the Movie destructor releases whatever was opened so far. `out`
    // is set just on success, which is how the caller tells the outcome.
    auto m = std::make_shared<Movie>();
    if (avformat_open_input(&m->format, path.c_str(), nullptr, nullptr) < 0) {
        m->format = nullptr;
        return 2;
    }
    if (avformat_find_stream_info(m->format, nullptr) < 0)
        return 2;
    m->videoIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    m->audioIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (m->videoIndex < 0 && m->audioIndex < 0)
        return 2;
    if (m->videoIndex >= 0) {
        m->video = openDecoder(m->videoStream());
        if (!m->video)
            return 30;
        AVStream* s = m->videoStream();
        // The average rate is preferred, then the stream's base rate, then 25, so that the frame
        // and time conversions never divide by a zero rate.
        m->rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        if (m->rate.num <= 0)
            m->rate = AVRational{25, 1};
        // Without a frame count from the container, it is worked out from the duration in
        // microseconds: 10 seconds at 30000/1001 gives 299.7, rounded to 300.
        m->frameCount = s->nb_frames > 0
                            ? s->nb_frames
                            : int64_t(std::llround(double(m->format->duration) / AV_TIME_BASE * av_q2d(m->rate)));
    }
    // Must be set before openAudio, which opens the file again by this path.
    m->path = path;
    if (m->audioIndex >= 0) {
        const int32_t audio = openAudio(*m);
        // A file whose audio cannot be decoded is refused as a whole, even when its video opened.
        if (audio != 0)
            return audio;
    }
    out = std::move(m);
    return 0;
}

Variant properties(const Movie& m)
{
    Variant video = MakeObject(), audio = MakeObject(), timecode = MakeObject();
    Variant formats = MakeArray();
    if (m.videoIndex >= 0) {
        const AVStream* s = m.videoStream();
        const AVCodecParameters* p = s->codecpar;
        // Times are counted in units of 1/Scale second, with SampleSize units to a frame, which
        // keeps fractional rates exact. 100 frames at 30000/1001 give Duration 100100, Scale 30000
        // and SampleSize 1001.
        AddToObject(video, "Duration", number(m.frameCount * m.rate.den));
        AddToObject(video, "Scale", number(m.rate.num));
        AddToObject(video, "SampleSize", number(m.rate.den));
        // The container's pixel aspect ratio wins over the codec's; when neither is usable the
        // pixels count as square.
        AVRational par = s->sample_aspect_ratio.num ? s->sample_aspect_ratio : p->sample_aspect_ratio;
        if (par.num <= 0 || par.den <= 0)
            par = AVRational{1, 1};
        Variant ratio = MakeObject();
        AddToObject(ratio, "numerator", number(par.num));
        AddToObject(ratio, "denominator", number(par.den));
        AddToObject(video, "PAR", ratio);
        AddToObject(video, "Width", number(p->width));
        AddToObject(video, "Height", number(p->height));
        const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(AVPixelFormat(p->format));
        // 32 when the pixel format carries alpha, otherwise 24, also for a format libavutil does
        // not know.
        AddToObject(video, "PixelDepth", number(d && (d->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24));
        AddToObject(video, "CodecFourCC", number(int32_t(TagCode(p->codec_tag))));
        AppendToArray(formats, QT32Link::MakeVariant(Kvx::kPixelFormat_BGRA_4444_8u));
        const std::string created = tag(m.format->metadata, "creation_time");
        int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0;
        // The date is reported when all six numbers parse, and left out entirely otherwise. A
        // fraction or time zone after the seconds is not read.
        if (std::sscanf(created.c_str(), "%d-%d-%dT%d:%d:%d", &year, &month, &day, &hours, &minutes, &seconds) == 6) {
            AddToObject(video, "CreationYear", number(year));
            AddToObject(video, "CreationMonth", number(month));
            AddToObject(video, "CreationDay", number(day));
            AddToObject(video, "CreationHours", number(hours));
            AddToObject(video, "CreationMinutes", number(minutes));
            AddToObject(video, "CreationSeconds", number(seconds));
        }
    }
    AddToObject(video, "SupportedPixelFormats", formats);
    Variant layout = MakeArray();
    if (m.audioIndex >= 0) {
        const AVStream* s = m.format->streams[m.audioIndex];
        const AVCodecParameters* p = s->codecpar;
        int tracks = 0;
        for (unsigned i = 0; i < m.format->nb_streams; ++i)
            tracks += m.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
        AddToObject(audio, "TrackCount", number(tracks));
        AddToObject(audio, "ChannelCount", number(p->ch_layout.nb_channels));
        // Length in samples per channel, not in single floats. When the stream gives no duration
        // the container's is used: 2.5 seconds at 48000 Hz make 120000.
        const int64_t frames = s->duration != AV_NOPTS_VALUE
                                   ? av_rescale_q(s->duration, s->time_base, AVRational{1, p->sample_rate})
                                   : av_rescale(m.format->duration, p->sample_rate, AV_TIME_BASE);
        AddToObject(audio, "Duration", number(frames));
        AddToObject(audio, "SampleRate", hold(double(p->sample_rate)));
        AddToObject(audio, "SDKSampleType", number(6));
        AddToObject(audio, "QTFormatID", number(int32_t(TagCode(p->codec_tag))));
        // Channels are numbered from 1 in stream order, so stereo gives 1, 2. Without audio the
        // array is still added, but empty.
        for (int c = 0; c < p->ch_layout.nb_channels; ++c)
            AppendToArray(layout, number(c + 1));
    }
    AddToObject(audio, "ChannelLayout", layout);
    // A timecode track, or a timecode tag of the file or a stream.
    std::string tc = tag(m.format->metadata, "timecode"), reel = tag(m.format->metadata, "reel_name");
    // The file's own tags come first; otherwise the first stream that has the tag supplies it.
    // Timecode and reel name are looked up separately and may come from different streams.
    for (unsigned i = 0; i < m.format->nb_streams; ++i) {
        if (tc.empty())
            tc = tag(m.format->streams[i]->metadata, "timecode");
        if (reel.empty())
            reel = tag(m.format->streams[i]->metadata, "reel_name");
    }
    AddToObject(timecode, "HasTimecode", hold(!tc.empty()));
    if (!tc.empty()) {
        AddToObject(timecode, "OriginalTime", text(tc));
        AddToObject(timecode, "OriginalScale", number(m.rate.num));
        AddToObject(timecode, "OriginalSampleSize", number(m.rate.den));
        AddToObject(timecode, "OriginalReel", text(reel));
    }
    Variant all = MakeObject();
    AddToObject(all, "Video", video);
    AddToObject(all, "Audio", audio);
    AddToObject(all, "Timecode", timecode);
    return all;
}

// Whether frame n is reached sooner by decoding on from the decoder's
// position than by a seek: it lies ahead, and the key frame at or before
// it (from the container's index) is not past the position.
bool decodeOnTo(Movie& m, int64_t n)
{
    // An unknown position, or a frame at or behind it, cannot be reached by decoding forward.
    if (m.lastFrame < 0 || n <= m.lastFrame)
        return false;
    // Reading in sequence ends here, without a look at the index.
    if (n == m.lastFrame + 1)
        return true;
    AVStream* s = m.videoStream();
    // With the decoder at frame 40 and frame 70 wanted, a key frame at 60 makes the seek shorter,
    // while one at 30 would only decode frames 30 to 40 again. When the index has no entry the
    // answer is to seek.
    const AVIndexEntry* key = avformat_index_get_entry_from_timestamp(s, m.ptsOf(n), AVSEEK_FLAG_BACKWARD);
    return key && key->timestamp <= m.ptsOf(m.lastFrame);
}

// Decodes frame `n` into `out`: one of the last frames decoded, or decoding
// on when that is sooner, else a seek to the key frame before it and
// decoding forward. False past the end.
bool decodeFrame(Movie& m, int64_t n, AVFrame* out)
{
    // The caller holds m.lock and passes an empty frame. On success `out` has its own reference to
    // the picture, which the caller releases.
    if (n < 0)
        return false;
    // A hit leaves the decoder where it is, so a slightly late request does not cost the following
    // ones a seek.
    for (const auto& [at, f] : m.recent)
        if (at == n)
            return av_frame_ref(out, f) == 0;
    AVPacket* packet = av_packet_alloc();
    if (!decodeOnTo(m, n)) {
        // The decoder may still hold pictures from the old position, or have been drained at the
        // end of the file. Flushing drops them and lets it take packets again.
        avcodec_flush_buffers(m.video);
        // If no key frame can be found for the time, reading starts over from the beginning of the
        // video and decodes forward to the frame.
        if (av_seek_frame(m.format, m.videoIndex, m.ptsOf(n), AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(m.format, m.videoIndex, m.ptsOf(0), AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        m.lastFrame = -2;
    }
    bool found = false, draining = false;
    while (!found) {
        const int got = avcodec_receive_frame(m.video, out);
        if (got == 0) {
            // The best-effort time covers pictures without a proper pts. With no time at all, the
            // picture is counted as the one after the last.
            const int64_t pts = out->best_effort_timestamp != AV_NOPTS_VALUE ? out->best_effort_timestamp : out->pts;
            const int64_t at = pts == AV_NOPTS_VALUE ? m.lastFrame + 1 : m.frameOf(pts);
            m.lastFrame = at;
            // A clone is a further reference to the same pixels, not a copy. Pictures passed on
            // the way to `n` are kept too, so a request for one of them soon after needs no
            // decoding.
            if (AVFrame* kept = av_frame_clone(out)) {
                m.recent.emplace_back(at, kept);
                if (m.recent.size() > Movie::kRecentFrames) {
                    av_frame_free(&m.recent.front().second);
                    m.recent.pop_front();
                }
            }
            // Pictures come out in display order, so the first at or past `n` settles it. Landing
            // beyond it means no picture rounds to that number, and the request fails.
            if (at >= n) {
                found = at == n;
                if (!found)
                    m.lastFrame = -2; // passed it: a later request seeks again
                break;
            }
            av_frame_unref(out);
            continue;
        }
        if (got == AVERROR_EOF)
            break;
        // After the end of the file there is nothing more to feed, so a result other than a
        // picture ends the search.
        if (draining)
            break;
        // Feed the next packet of the video stream.
        int read = 0;
        // The container yields packets of its streams mixed together; those not of the video are
        // dropped here.
        while ((read = av_read_frame(m.format, packet)) >= 0 && packet->stream_index != m.videoIndex)
            av_packet_unref(packet);
        if (read < 0) {
            // A null packet starts draining: the decoder still holds back pictures for reordering,
            // and the last frames of the file come out this way.
            avcodec_send_packet(m.video, nullptr);
            draining = true;
        } else {
            avcodec_send_packet(m.video, packet);
            av_packet_unref(packet);
        }
    }
    av_packet_free(&packet);
    return found;
}

// Publishes the frame as bgra of the size asked (0: the movie's own), rows
// bottom-up as the client's frames are.
int32_t publishFrame(Movie& m, const AVFrame* frame, int width, int height, const Guid& guid)
{
    // The caller holds m.lock, since the cached scaler is replaced here. A nonzero result means
    // the request was not delivered, and Work then reports the failure.
    if (width <= 0 || height <= 0) {
        width = frame->width;
        height = frame->height;
    }
    const int rowBytes = width * 4;
    // Widened before multiplying so that large sizes do not overflow int. 1920 x 1080 gives rows
    // of 7680 bytes and 8294400 bytes of pixels, which follow the header in the block.
    const uint64_t pixelBytes = uint64_t(rowBytes) * height;
    processcoordination::WritableBinaryReference block;
    if (processcoordination::PublishBinaryData(guid, processcoordination::kBinaryKind_VideoFrame,
                                               FK::kSharedFrameHeaderSize + pixelBytes, block) != 0)
        return -1;
    FK::SharedFrameHeader h{};
    h.magic = FK::kSharedFrameMagic;
    h.width = width;
    h.height = height;
    h.pixelFormat = 0x61726762; // 'bgra' as bytes in memory
    h.rowBytes = rowBytes;
    h.fieldType = 0;
    const AVRational par = frame->sample_aspect_ratio.num > 0 ? frame->sample_aspect_ratio : AVRational{1, 1};
    h.parNumerator = uint32_t(par.num);
    h.parDenominator = uint32_t(par.den);
    h.pixelBytes = pixelBytes;
    std::memcpy(block.GetData(), &h, sizeof h);
    // Reuses the scaler while sizes and format stay the same; otherwise it frees the old one and
    // returns a new one, so the result must be stored back.
    m.scaler = sws_getCachedContext(m.scaler, frame->width, frame->height, AVPixelFormat(frame->format), width, height,
                                    AV_PIX_FMT_BGRA, SWS_BICUBIC, nullptr, nullptr, nullptr);
    if (!m.scaler)
        return -1;
    // The first memory row is the bottom line: write from the last row up.
    uint8_t* pixels = static_cast<uint8_t*>(block.GetData()) + FK::kSharedFrameHeaderSize;
    // With 1080 rows of 7680 bytes, the top line goes to offset 8286720 and the negative stride
    // steps back from there until the bottom line lands at offset 0.
    uint8_t* dst[4] = {pixels + size_t(height - 1) * rowBytes, nullptr, nullptr, nullptr};
    int dstStride[4] = {-rowBytes, 0, 0, 0};
    sws_scale(m.scaler, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    return hotlink::PublishAndNotify(guid, block);
}

// The loop of the movie's thread: it takes one job at a time, in order of arrival. jobsLock is
// held just while taking the job, so Queue and Cancel do not wait for decoding.
void Movie::Work()
{
    for (;;) {
        Job job;
        bool skip = false;
        {
            std::unique_lock g(jobsLock);
            jobsChanged.wait(g, [this] { return stopping || !jobs.empty(); });
            // The thread leaves when the queue is empty, not as soon as `stopping` is set, so
            // requests left at closing still get their notification.
            if (jobs.empty())
                return;
            job = jobs.front();
            jobs.pop_front();
            // Requests still queued when the movie closes end quietly too.
            skip = stopping || cancelled.erase(job.request) > 0;
        }
        if (skip) {
            hotlink::NotifyWithoutData(job.request, hotlink::kBinaryDataQuietEnd);
            continue;
        }
        // Covers publishing as well as decoding, because both use the movie's video state.
        std::lock_guard g(lock);
        AVFrame* frame = av_frame_alloc();
        // A frame that cannot be decoded or published is answered with -1, so the request does not
        // stay open.
        if (!decodeFrame(*this, job.frame, frame) ||
            publishFrame(*this, frame, job.width, job.height, job.request) != 0)
            hotlink::NotifyWithoutData(job.request, -1);
        av_frame_free(&frame);
    }
}

// The next block of interleaved floats (at most one packet's worth), or an
// empty vector at the end.
std::vector<float> nextAudio(Movie& m)
{
    std::vector<float> samples;
    // The caller holds audioLock. Each call continues where the last one stopped, so the blocks
    // follow one another through the file.
    if (m.audioIndex < 0 || m.audioEnded)
        return samples;
    const int channels = m.audio->ch_layout.nb_channels;
    // Channel layout and rate are the same on both sides; just the sample format changes, to
    // interleaved floats.
    if (!m.resampler) {
        if (swr_alloc_set_opts2(&m.resampler, &m.audio->ch_layout, AV_SAMPLE_FMT_FLT, m.audio->sample_rate,
                                &m.audio->ch_layout, m.audio->sample_fmt, m.audio->sample_rate, 0, nullptr) < 0 ||
            swr_init(m.resampler) < 0)
            return samples;
    }
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no samples yet, so the loop feeds the decoder until a block is filled
    // or the audio ends.
    while (samples.empty()) {
        const int got = avcodec_receive_frame(m.audio, frame);
        if (got == 0) {
            // nb_samples counts per channel: 1024 samples of stereo need 2048 floats.
            samples.resize(size_t(frame->nb_samples) * channels);
            uint8_t* out[1] = {reinterpret_cast<uint8_t*>(samples.data())};
            const int n = swr_convert(m.resampler, out, frame->nb_samples,
                                      const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples);
            // Cut to what was really converted. A conversion error counts as zero samples and the
            // loop goes on to the next frame.
            samples.resize(size_t(std::max(n, 0)) * channels);
            av_frame_unref(frame);
            continue;
        }
        if (got == AVERROR_EOF) {
            m.audioEnded = true;
            break;
        }
        int read = 0;
        while ((read = av_read_frame(m.audioFormat, packet)) >= 0 && packet->stream_index != m.audioIndex)
            av_packet_unref(packet);
        if (read < 0) {
            // At the end of the file the null packet drains the decoder; once its remaining frames
            // are out it reports the end, which sets audioEnded above.
            avcodec_send_packet(m.audio, nullptr);
        } else {
            avcodec_send_packet(m.audio, packet);
            av_packet_unref(packet);
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    return samples;
}

// From the beginning again: the audio's reading is opened anew, so the
// decoder starts as it did (a seek back would not skip an encoder's
// priming samples again).
void restartAudio(Movie& m)
{
    if (m.audioIndex >= 0)
        openAudio(m);
}

// Copies the packets of [in, in + duration) (units of `scale`) from the key
// frame at or before the in point into a new file. 0, or 5.
int32_t trim(const QT32Service::TrimMovieParams& t)
{
    if (t.Scale <= 0 || t.Duration <= 0)
        return 5;
    const std::string source = zereviz::utility::UTF16to8(t.Source), dest = zereviz::utility::UTF16to8(t.Destination);
    AVFormatContext* in = nullptr;
    if (avformat_open_input(&in, source.c_str(), nullptr, nullptr) < 0)
        return 5;
    int32_t result = 5;
    AVFormatContext* out = nullptr;
    // Output stream for each input stream, or -1 for those not copied. Only video and audio are
    // carried over.
    std::vector<int> map(in->nb_streams, -1);
    if (avformat_find_stream_info(in, nullptr) >= 0 &&
        avformat_alloc_output_context2(&out, nullptr, nullptr, dest.c_str()) >= 0) {
        bool ok = true;
        int v = -1;
        for (unsigned i = 0; i < in->nb_streams && ok; ++i) {
            const AVMediaType type = in->streams[i]->codecpar->codec_type;
            if (type != AVMEDIA_TYPE_VIDEO && type != AVMEDIA_TYPE_AUDIO)
                continue;
            AVStream* s = avformat_new_stream(out, nullptr);
            ok = s && avcodec_parameters_copy(s->codecpar, in->streams[i]->codecpar) >= 0;
            if (ok) {
                // Zero lets the muxer choose a tag that fits its own container, since the source's
                // tag may not be valid there.
                s->codecpar->codec_tag = 0;
                // A wish only: writing the header may change it, which is why packets are rescaled
                // to the output's time base below.
                s->time_base = in->streams[i]->time_base;
                map[i] = s->index;
                if (type == AVMEDIA_TYPE_VIDEO && v < 0)
                    v = int(i);
            }
        }
        const AVRational unit{1, t.Scale};
        // Both ends are turned into microseconds. TrimIn 50 and Duration 100 at Scale 25 become
        // 2000000 and 6000000. The cast keeps the sum from overflowing 32 bits.
        const int64_t startUs = av_rescale_q(t.TrimIn, unit, AV_TIME_BASE_Q);
        const int64_t endUs = av_rescale_q(int64_t(t.TrimIn) + t.Duration, unit, AV_TIME_BASE_Q);
        if (ok && avio_open(&out->pb, dest.c_str(), AVIO_FLAG_WRITE) >= 0 && avformat_write_header(out, nullptr) >= 0) {
            // Stream -1 makes libavformat take the time in microseconds. Copied packets can be
            // decoded only from a key frame, so the new file may begin before the in point.
            av_seek_frame(in, -1, startUs, AVSEEK_FLAG_BACKWARD);
            AVPacket* p = av_packet_alloc();
            std::vector<int64_t> first(in->nb_streams, AV_NOPTS_VALUE);
            while (av_read_frame(in, p) >= 0) {
                const int o = map[p->stream_index];
                const AVStream* is = in->streams[p->stream_index];
                if (o < 0 || p->pts == AV_NOPTS_VALUE) {
                    av_packet_unref(p);
                    continue;
                }
                const int64_t us = av_rescale_q(p->pts, is->time_base, AV_TIME_BASE_Q);
                // The first video stream decides when to stop. Packets of other streams past the
                // end are skipped while the video catches up; with no video, the first packet past
                // the end stops the copy.
                if (us >= endUs) {
                    av_packet_unref(p);
                    if (p->stream_index == v || v < 0)
                        break;
                    continue;
                }
                // Each stream is shifted by its own first pts so that it starts at zero: with a
                // first pts of 12800, a packet at 13312 is written at 512. The same shift goes to
                // dts, keeping the distance between the two.
                if (first[p->stream_index] == AV_NOPTS_VALUE)
                    first[p->stream_index] = p->pts;
                p->pts -= first[p->stream_index];
                if (p->dts != AV_NOPTS_VALUE)
                    p->dts -= first[p->stream_index];
                av_packet_rescale_ts(p, is->time_base, out->streams[o]->time_base);
                p->stream_index = o;
                // The byte position belonged to the source file and means nothing in the new one.
                p->pos = -1;
                // Takes over the packet's data and leaves it blank, so it needs no unref before
                // the next read.
                av_interleaved_write_frame(out, p);
            }
            av_packet_free(&p);
            // Success is reported once the trailer is written; a failure in the steps before
            // leaves the result at 5.
            result = av_write_trailer(out) >= 0 ? 0 : 5;
        }
        // Freeing the context does not close the file, so this comes first.
        if (out->pb)
            avio_closep(&out->pb);
        avformat_free_context(out);
    }
    avformat_close_input(&in);
    return result;
}

} // namespace

// Handlers find their movie by the id in the first argument and hold a shared owner while they
// work, so a CloseMovie in between does not destroy it under them.
void BindReadingMethods(qelmarshal::RPCServer& server)
{
    using qelmarshal::Responder;
    server.BindMethod("OpenMovieFromFile", [](const Variant& p, const Responder& r) {
        const auto& a = params(p);
        const std::string path =
            a.empty() ? std::string()
                      : zereviz::utility::UTF16to8(UnescapeClientString(QT32Link::VariantToWString(a[0])));
        std::shared_ptr<Movie> movie;
        const int32_t result = open(path, movie);
        Variant record = MakeObject();
        Guid id;
        // A failed open registers nothing: the reply then has the error code and a default
        // identifier, without MovieProperties.
        if (movie) {
            id = Guid::CreateUnique();
            // Gathered before gMoviesLock is taken, while no other call can know the movie yet.
            AddToObject(record, "MovieProperties", properties(*movie));
            std::lock_guard lock(gMoviesLock);
            gMovies[id] = movie;
        }
        AddToObject(record, "MovieIdentifier", text(id.AsStdString()));
        AddToObject(record, "ImporterSDKErrorResult", number(result));
        r.Reply(valueReply(record));
    });
    server.BindMethod("CloseMovie", [](const Variant& p, const Responder& r) {
        // Declared outside the locked scope so that the movie is not destroyed under gMoviesLock.
        // Its destructor joins the worker, and a long decode would otherwise hold up calls for
        // other movies.
        std::shared_ptr<Movie> gone;
        {
            std::lock_guard lock(gMoviesLock);
            auto it = gMovies.find(guidAt(p, 0));
            if (it != gMovies.end()) {
                gone = std::move(it->second);
                gMovies.erase(it);
            }
        }
        r.Reply(valueReply(number(0)));
    });
    // No playback to quiet: recorded only.
    for (const char* method : {"QuietMovie", "UnquietMovie"})
        server.BindMethod(method, [](const Variant&, const Responder& r) { r.Reply(valueReply(number(0))); });
    server.BindMethod("GetMovieVideo", [](const Variant& p, const Responder& r) {
        const auto& a = params(p);
        std::shared_ptr<Movie> movie = find(guidAt(p, 0));
        const Guid request = guidAt(p, 1);
        // The reply tells whether the request was accepted: 1 for an unknown movie, one without
        // video, missing arguments or a frame out of range, 2 for a pixel format other than BGRA
        // 8u, 0 when queued.
        if (!movie || movie->videoIndex < 0 || a.size() < 6) {
            r.Reply(valueReply(number(1)));
            return;
        }
        if (QT32Link::VariantToPixelFormat(a[3]) != Kvx::kPixelFormat_BGRA_4444_8u) {
            r.Reply(valueReply(number(2)));
            return;
        }
        const int64_t n = QT32Link::VariantToInt32(a[2]);
        const int width = QT32Link::VariantToInt32(a[4]), height = QT32Link::VariantToInt32(a[5]);
        // A frame count of zero means the length is unknown; the request is then let through and
        // decodeFrame finds the end.
        if (n < 0 || (movie->frameCount > 0 && n >= movie->frameCount)) {
            r.Reply(valueReply(number(1))); // past the end
            return;
        }
        // Accepted: the frame comes through its notification.
        movie->Queue(Movie::Job{request, n, width, height});
        r.Reply(valueReply(number(0)));
    });
    // A request not yet decoding ends quietly; one already published is the
    // client's to let go.
    server.BindNotification("CancelMovieVideo", [](const Variant& p) {
        if (std::shared_ptr<Movie> movie = find(guidAt(p, 0)))
            movie->Cancel(guidAt(p, 1));
    });
    server.BindMethod("GetMovieAudio", [](const Variant& p, const Responder& r) {
        std::shared_ptr<Movie> movie = find(guidAt(p, 0));
        const Guid request = guidAt(p, 1);
        int64_t count = 0;
        if (movie) {
            // Held through publishing, so two requests cannot take the same block or mix their
            // reading.
            std::lock_guard lock(movie->audioLock);
            const std::vector<float> samples = nextAudio(*movie);
            processcoordination::WritableBinaryReference block;
            if (!samples.empty() &&
                processcoordination::PublishBinaryData(request, processcoordination::kBinaryKind_Audio,
                                                       samples.size() * sizeof(float), block) == 0) {
                std::memcpy(block.GetData(), samples.data(), samples.size() * sizeof(float));
                if (hotlink::PublishAndNotify(request, block) == 0)
                    count = int64_t(samples.size());
            }
        }
        // The count is in single floats, not samples per channel: 1024 samples of stereo reply
        // 2048. Zero stands for the end of the audio, an unknown movie and a failed publish alike.
        r.Reply(valueReply(number(count)));
    });
    server.BindMethod("RestartMovieAudio", [](const Variant& p, const Responder& r) {
        if (std::shared_ptr<Movie> movie = find(guidAt(p, 0))) {
            // Waits for a block being read, since restarting frees the decoder and context that
            // nextAudio uses.
            std::lock_guard lock(movie->audioLock);
            restartAudio(*movie);
        }
        r.Reply(valueReply(number(0)));
    });
    server.BindMethod("TrimMovie", [](const Variant& p, const Responder& r) {
        const auto& a = params(p);
        QT32Service::TrimMovieParams t;
        if (!a.empty()) {
            const auto& o = QT32Link::AsObject(a[0]);
            t.TrimIn = QT32Link::GetInt32FromObject(o, "TrimIn");
            t.Duration = QT32Link::GetInt32FromObject(o, "Duration");
            t.Scale = QT32Link::GetInt32FromObject(o, "Scale");
            t.SampleSize = QT32Link::GetInt32FromObject(o, "SampleSize");
            t.Source = UnescapeClientString(QT32Link::GetWStringFromObject(o, "Source"));
            t.Destination = UnescapeClientString(QT32Link::GetWStringFromObject(o, "Destination"));
        }
        // The copy runs inside the call, so the reply comes after the new file is finished or has
        // failed. It opens the source by path and needs no movie opened before.
        r.Reply(valueReply(number(trim(t))));
    });
    server.BindMethod("QTGetImportableFileExtensions", [](const Variant&, const Responder& r) {
        Variant list = MakeArray();
        for (const auto& [extension, description] : kImportable) {
            Variant item = MakeObject();
            AddToObject(item, "inImportableFileExtensionItem.extension", text(extension));
            AddToObject(item, "inImportableFileExtensionItem.description", text(description));
            AppendToArray(list, item);
        }
        r.Reply(valueReply(list));
    });
}

} // namespace movieserver
