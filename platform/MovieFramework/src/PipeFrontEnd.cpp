/*
 * Serves movie requests that arrive as blank-separated text on one descriptor and answers on
 * another, with FFmpeg doing the reading, decoding, scaling and encoding. The loop takes one
 * message at a time, splits it into tokens and picks a path by the first one: a raw pixel copy, an
 * export, or a plain text reply. The caller refers to movies, tracks, worlds, exporters and the
 * rest by numbers from one table, so a request depends on what earlier requests put there. Setting
 * a movie's time or world only stores it, and decoding waits for MoviesTask. An export takes over
 * the channel for a conversation of its own, and the loop resumes after its closing status.
 */
#include "PipeFrontEnd.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "MovieServer.h"

namespace movieserver {

namespace {

// Packs four characters into one number, the first in the top byte: "vide" gives 0x76696465. The
// array of five holds the literal's closing zero, so a literal of another length does not compile.
constexpr uint32_t Code(const char (&c)[5])
{
    // The step through uint8_t matters where char is signed: a character above 0x7F would
    // otherwise spread its sign over the higher bytes.
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// The framework's codes this server answers with.
constexpr int kUnimplemented = -4;
constexpr int kFileNotFound = -43;
constexpr int kBadParameter = -50;
constexpr int kIOError = -36;
constexpr int kCannotOpen = -2048;
constexpr uint32_t k32ARGB = 32; // the framework's 32-bit ARGB pixel format

// A reply or message is one write of at most 4,095 bytes, below the pipe's
// atomic size, so the link's one read takes it whole.
class Channel {
public:
    // The descriptors are borrowed: nothing here closes them.
    Channel(int in, int out) : mIn(in), mOut(out) {}
    // One read; false at the end of input.
    bool Read(std::string& message)
    {
        char buf[4096];
        ssize_t n;
        // A signal can interrupt the wait before a byte has arrived, which is not the end of
        // input, so the read is repeated.
        while ((n = ::read(mIn, buf, sizeof buf)) < 0 && errno == EINTR) {
        }
        // End of input (0) and a read error (-1) look the same to the caller, who stops in both
        // cases.
        if (n <= 0)
            return false;
        message.assign(buf, size_t(n));
        return true;
    }
    // Reads pixel data, which has no size limit like a message's and may come out of the pipe in
    // pieces. False means the input ended or failed before the full length, and then the rest of
    // the buffer is still zeros or old contents.
    bool ReadRaw(std::vector<uint8_t>& out, size_t length)
    {
        out.resize(length);
        for (size_t done = 0; done < length;) {
            ssize_t n;
            while ((n = ::read(mIn, out.data() + done, length - done)) < 0 && errno == EINTR) {
            }
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    // A longer text is cut to 4,095 bytes to keep the one-write rule. An empty text writes nothing
    // at all, so a reply must have at least one byte for the other side to wake up.
    void Send(std::string text)
    {
        if (text.size() > 4095)
            text.resize(4095);
        WriteRaw(text.data(), text.size());
    }
    bool WriteRaw(const void* data, size_t length)
    {
        const auto* at = static_cast<const uint8_t*>(data);
        // A write may take just part of the data when the pipe is full, so the loop goes on from
        // where the last one stopped.
        for (size_t done = 0; done < length;) {
            ssize_t n;
            while ((n = ::write(mOut, at + done, length - done)) < 0 && errno == EINTR) {
            }
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }

private:
    int mIn, mOut;
};

// Declared apart from its body because GCC does not take the attribute in this place on a
// definition. With it the compiler checks the arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...)
{
    char text[4096];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts at 4,095 characters and closes with a zero, which matches the longest message
    // Send lets through.
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The request's tokens; blanks are the only separators.
struct Tokens {
    std::vector<std::string> items;
    // A missing token reads as an empty string, so the number readers below give 0 for it, and
    // short requests need no length check.
    const std::string& at(size_t i) const
    {
        static const std::string none;
        return i < items.size() ? items[i] : none;
    }
    int32_t d(size_t i) const { return int32_t(std::strtol(at(i).c_str(), nullptr, 10)); }
    uint32_t u(size_t i) const { return uint32_t(std::strtoul(at(i).c_str(), nullptr, 10)); }
    // Reads back what Server::P wrote. Text that does not parse gives 0, and 0 is never a table
    // number, so Find answers it with null.
    uintptr_t p(size_t i) const
    {
        void* v = nullptr;
        return std::sscanf(at(i).c_str(), "%p", &v) == 1 ? reinterpret_cast<uintptr_t>(v) : 0;
    }
    // A narrow string with its blanks back.
    std::string s(size_t i) const
    {
        std::string text = at(i);
        // A blank inside a name would split it into two tokens, so it travels as a star:
        // "my*clip.mov" becomes "my clip.mov".
        for (char& c : text)
            if (c == '*')
                c = ' ';
        return text;
    }
};

// Two blanks in a row make an empty token, so the later tokens keep their positions: "a  b" gives
// "a", "" and "b". A blank at the very end adds no token.
Tokens Split(const std::string& request)
{
    Tokens t;
    size_t at = 0;
    while (at < request.size()) {
        const size_t end = request.find(' ', at);
        t.items.push_back(request.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    return t;
}

// An exporter's choices, copied whole between exporter and container. A 16.16 frame rate is the
// rate times 65,536, so 30 frames a second is stored as 1966080.
struct Settings {
    uint32_t codecType = Code("jpeg");
    int16_t depth = 32;
    uint32_t spatialQuality = 512; // of 1,023
    uint32_t temporalQuality = 512;
    int32_t frameRate = 0; // 16.16; 0: from the data source
    int32_t keyFrameRate = 0;
    int32_t dataRate = 0; // bytes a second; 0: none
    uint8_t enableSound = 0;
};

// An open file with its decoder and playback position. It owns the three FFmpeg objects and is
// held by shared pointer, since tracks and media made from it also need its streams.
struct Movie {
    AVFormatContext* format = nullptr;
    AVCodecContext* video = nullptr;
    SwsContext* scaler = nullptr;
    int videoIndex = -1;
    int32_t scale = 600;    // the movie's time scale
    int64_t duration = 0;   // in it
    AVRational rate{25, 1}; // frames a second
    int64_t frameCount = 0;
    // The position, in units of scale, so the two must change together, as SetMovieTimeScale does.
    int32_t time = 0;
    uintptr_t world = 0;
    // With drawnWorld, records what the last successful draw put where, so that the same frame is
    // not decoded again; -1 means no draw yet.
    int64_t drawnFrame = -1;
    uintptr_t drawnWorld = 0;

    // Each of these calls accepts null, so a movie whose opening stopped halfway is released the
    // same way as a complete one.
    ~Movie()
    {
        sws_freeContext(scaler);
        avcodec_free_context(&video);
        avformat_close_input(&format);
    }
    // Needs videoIndex to be 0 or more. A non-null video implies that, since OpenMovie makes a
    // decoder only for a video stream it has found.
    AVStream* stream() const { return format->streams[videoIndex]; }
};

// A drawing surface of four bytes a pixel in either format, its rows packed without padding. The
// top and left are kept just to report the bounds; drawing starts at the first byte.
struct World {
    uint32_t pixelFormat = k32ARGB;
    int width = 0, height = 0;
    int top = 0, left = 0;
    std::vector<uint8_t> pixels;
    int rowBytes() const { return width * 4; }
};

// Everything handed out lives here, by the opaque number the link sees.
struct Object {
    // The kind decides which of the fields below mean anything, and Find compares it, so a number
    // of one kind cannot be used as another.
    enum Kind { Handle, Text, DataRef, Movie, Track, Media, World, PixMap, Exporter, Container } kind;
    explicit Object(Kind k) : kind(k) {}
    std::vector<uint8_t> bytes; // a handle's contents
    std::string text;           // a string's or data reference's path (UTF-8)
    std::shared_ptr<movieserver::Movie> movie;
    int stream = -1;     // a track's or media's stream
    uintptr_t world = 0; // a pixel map's world
    std::shared_ptr<movieserver::World> pixels;
    Settings settings;
    bool progress = false; // an exporter's progress procedure was set
    uint32_t trackType = 0;
    // The time scale given with the data source. Export starts from it and replaces it if the data
    // source names a positive one when asked.
    int32_t trackScale = 0;
};

class Server {
public:
    Server(int in, int out) : mChannel(in, out) {}
    int Run();

private:
    // Numbers start at 0x10010, rise by 0x10 and are not used twice, so a number kept after its
    // object was disposed of finds nothing instead of a newer object.
    uintptr_t Add(Object o)
    {
        mNext += 0x10;
        mObjects.emplace(mNext, std::move(o));
        return mNext;
    }
    // Null for an unknown number or one of another kind. The pointer stays good while other
    // objects are added, because map entries do not move, but not after its own entry is erased.
    Object* Find(uintptr_t id, Object::Kind kind)
    {
        auto it = mObjects.find(id);
        return it != mObjects.end() && it->second.kind == kind ? &it->second : nullptr;
    }
    // With glibc, 0 prints as "(nil)", the same text the fixed replies use for no object.
    static std::string P(uintptr_t v) { return Format("%p", reinterpret_cast<void*>(v)); }

    std::string Answer(const std::string& word, const Tokens& t, const std::string& request);
    std::string OpenMovie(const std::string& path, uintptr_t& id);
    std::string MovieQuery(const std::string& word, const Tokens& t, bool& handled);
    void Draw(movieserver::Movie& m);
    void CopyPixels(const Tokens& t);
    void Export(const Tokens& t);

    Channel mChannel;
    std::map<uintptr_t, Object> mObjects;
    // Paths by the file number handed out by OpenMovieFile. No file is held open through this
    // table.
    std::map<int16_t, std::string> mMovieFiles;
    int16_t mNextFile = 0;
    uintptr_t mNext = 0x10000;
};

// Words whose reply is a value, a handle, a Boolean or a run of tokens
// without a status first: unimplemented, they are answered with zeros.
bool AnswersWithoutStatus(const std::string& word)
{
    // Answer consults this list last, so it has an effect only for the words that no earlier
    // branch has answered.
    static const char* const words[] = {"GetMovieDuration",
                                        "GetMovieTimeScale",
                                        "QTGetPixMapHandleRowBytes",
                                        "QTGetPixMapHandleGammaLevel",
                                        "GetMovieTrackCount",
                                        "GetMoviePreferredRate",
                                        "GetMediaTimeScale",
                                        "GetMediaSampleCount",
                                        "GetMediaDuration",
                                        "GetMediaSampleDescriptionCount",
                                        "GetHandleSize",
                                        "GetPixelsState",
                                        "GetGWorldPixMap",
                                        "GetPixBaseAddr",
                                        "GetTrackMedia",
                                        "GetMovieTimeBase",
                                        "GetMediaHandler",
                                        "OpenComponent",
                                        "LockPixels",
                                        "GetTrackEnabled",
                                        "IsCTableGrayscale",
                                        "GetMovieBox",
                                        "GetPixMapBounds",
                                        "GetMovieGWorld",
                                        "GetMediaHandlerDescription",
                                        "GetMediaNextInterestingTime",
                                        "GetMovieNextInterestingTime",
                                        "NewHandle",
                                        "GetMovieIndTrackType",
                                        "FindNextComponent",
                                        "OpenDefaultComponent",
                                        "NewMovieTrack",
                                        "NewTrackMedia",
                                        "NewMovieController",
                                        "CFStringCreateWithCharacters",
                                        "GetPAR_HSpacing",
                                        "GetPAR_VSpacing"};
    for (const char* w : words)
        if (word == w)
            return true;
    return false;
}

// Returns the status as text and puts the new object's number in id, which stays 0 on failure. A
// file without a video stream, or with one that has no usable decoder, still opens: its queries
// work and Draw leaves the world alone.
std::string Server::OpenMovie(const std::string& path, uintptr_t& id)
{
    id = 0;
    auto m = std::make_shared<movieserver::Movie>();
    if (avformat_open_input(&m->format, path.c_str(), nullptr, nullptr) < 0) {
        m->format = nullptr;
        return Format("%d", kCannotOpen);
    }
    // Returning here drops the last reference to the movie, whose destructor closes the file.
    if (avformat_find_stream_info(m->format, nullptr) < 0)
        return Format("%d", kCannotOpen);
    m->videoIndex = av_find_best_stream(m->format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (m->videoIndex >= 0) {
        AVStream* s = m->stream();
        // Takes the stream's own tick as the movie's, so times need no rounding: a time base of
        // 1/30000 gives a scale of 30000. Any other form of time base keeps 600.
        if (s->time_base.num == 1 && s->time_base.den > 0 && s->time_base.den <= INT32_MAX)
            m->scale = s->time_base.den;
        // Without a stream duration the container's is used, which FFmpeg counts in microseconds:
        // 2,500,000 at a scale of 600 becomes 1500.
        m->duration = s->duration != AV_NOPTS_VALUE ? av_rescale_q(s->duration, s->time_base, AVRational{1, m->scale})
                                                    : av_rescale(m->format->duration, m->scale, AV_TIME_BASE);
        // The average rate comes first, then the stream's base rate, then 25, so that the
        // divisions by the rate further on have a positive number.
        m->rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : s->r_frame_rate;
        if (m->rate.num <= 0)
            m->rate = AVRational{25, 1};
        // Where the container does not tell the number of frames, it is worked out from the
        // length: 90000 ticks at a scale of 30000 are 3 seconds, which at 30 frames a second make
        // 90.
        m->frameCount =
            s->nb_frames > 0 ? s->nb_frames : int64_t(std::llround(double(m->duration) / m->scale * av_q2d(m->rate)));
        if (const AVCodec* codec = avcodec_find_decoder(s->codecpar->codec_id)) {
            m->video = avcodec_alloc_context3(codec);
            // On failure the context is freed and the pointer set back to null, which is the sign
            // Draw tests for.
            if (!m->video || avcodec_parameters_to_context(m->video, s->codecpar) < 0 ||
                avcodec_open2(m->video, codec, nullptr) < 0)
                avcodec_free_context(&m->video);
        }
    } else {
        m->duration = av_rescale(m->format->duration, m->scale, AV_TIME_BASE);
    }
    Object o{Object::Movie};
    o.movie = std::move(m);
    id = Add(std::move(o));
    return "0";
}

// Decodes the frame at the movie's time into its world, first line first.
void Server::Draw(movieserver::Movie& m)
{
    Object* w = Find(m.world, Object::World);
    // The world may have been disposed of since it was set. Its number then finds nothing and the
    // movie simply isn't drawn.
    if (!w || !m.video)
        return;
    World& world = *w->pixels;
    // Turns the time into a frame number: time 48 at a scale of 600 and 25 frames a second gives
    // frame 2. Times before the start or past the end are held to the first or last frame.
    const int64_t n =
        std::min<int64_t>(std::max<int64_t>(0, int64_t(std::llround(double(m.time) / m.scale * av_q2d(m.rate)))),
                          std::max<int64_t>(0, m.frameCount - 1));
    // MoviesTask may come many times for one frame. The world is compared too, since a newly set
    // one still needs the picture.
    if (n == m.drawnFrame && m.world == m.drawnWorld)
        return;
    AVStream* s = m.stream();
    const int64_t start = s->start_time == AV_NOPTS_VALUE ? 0 : s->start_time;
    // Drops frames left from the previous position. It also ends the draining state a draw near
    // the end of the file leaves behind, in which the decoder would take no more packets.
    avcodec_flush_buffers(m.video);
    // Aims for a key frame at or before the wanted one, since decoding can start only there. The
    // loop below then decodes forward and throws away the frames in between.
    av_seek_frame(m.format, m.videoIndex, start + av_rescale_q(n, av_inv_q(m.rate), s->time_base),
                  AVSEEK_FLAG_BACKWARD);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    bool found = false, draining = false;
    // Takes frames out of the decoder until it has none ready, then feeds it one more packet, and
    // repeats until the wanted frame or the end.
    while (!found) {
        const int got = avcodec_receive_frame(m.video, frame);
        if (got == 0) {
            const int64_t pts =
                frame->best_effort_timestamp != AV_NOPTS_VALUE ? frame->best_effort_timestamp : frame->pts;
            // The same time-to-number step as for n, so the two can be compared: with a time base
            // of 1/12800, a pts 1024 past the start is 0.08 seconds, frame 2 at 25 a second.
            const int64_t at = int64_t(std::llround(double(pts - start) * av_q2d(s->time_base) * av_q2d(m.rate)));
            // Not a test for equality: if no frame carries exactly the number n, the next one
            // after it is shown.
            if (at >= n) {
                found = true;
                break;
            }
            av_frame_unref(frame);
            continue;
        }
        // After the null packet there is nothing more to feed, so any result but a frame ends the
        // loop; without this test it could go round for ever.
        if (got == AVERROR_EOF || draining)
            break;
        int read;
        // Packets of other streams are released and passed over. The loop ends with a video packet
        // in hand or with the end of the file.
        while ((read = av_read_frame(m.format, packet)) >= 0 && packet->stream_index != m.videoIndex)
            av_packet_unref(packet);
        if (read < 0) {
            // The null packet tells the decoder that no more input comes, and it then gives out
            // the frames it was holding back.
            avcodec_send_packet(m.video, nullptr);
            draining = true;
        } else {
            avcodec_send_packet(m.video, packet);
            av_packet_unref(packet);
        }
    }
    // If no frame was found, the world keeps its old pixels and drawnFrame is not touched, so the
    // next MoviesTask tries again.
    if (found) {
        const AVPixelFormat target = world.pixelFormat == k32ARGB ? AV_PIX_FMT_ARGB : AV_PIX_FMT_BGRA;
        // The scaler is kept with the movie and is rebuilt only if a size or format changes. The
        // picture is stretched to the world's size, whatever its own shape.
        m.scaler = sws_getCachedContext(m.scaler, frame->width, frame->height, AVPixelFormat(frame->format),
                                        world.width, world.height, target, SWS_BICUBIC, nullptr, nullptr, nullptr);
        if (m.scaler) {
            uint8_t* dst[4] = {world.pixels.data(), nullptr, nullptr, nullptr};
            int stride[4] = {world.rowBytes(), 0, 0, 0};
            sws_scale(m.scaler, frame->data, frame->linesize, 0, frame->height, dst, stride);
            m.drawnFrame = n;
            m.drawnWorld = m.world;
        }
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
}

// The reply is raw bytes without a status, and the other side counts on getting the length it
// asked for, so a missing pixel map or world still yields that many zeros.
void Server::CopyPixels(const Tokens& t)
{
    Object* pm = Find(t.p(1), Object::PixMap);
    Object* w = pm ? Find(pm->world, Object::World) : nullptr;
    const size_t length = t.u(2);
    // Exactly the length asked: the pixels, then zeros.
    std::vector<uint8_t> out(length, 0);
    if (w)
        std::memcpy(out.data(), w->pixels->pixels.data(), std::min(length, w->pixels->pixels.size()));
    mChannel.WriteRaw(out.data(), out.size());
}

// Answers the words about movies, tracks and media, all of which carry their object in token 1.
// Clearing handled at the end tells Answer that the word is not one of these.
std::string Server::MovieQuery(const std::string& word, const Tokens& t, bool& handled)
{
    handled = true;
    // The number is looked up as each of the three kinds; it has one kind, so at most one of these
    // is non-null.
    Object* mo = Find(t.p(1), Object::Movie);
    Object* tr = Find(t.p(1), Object::Track);
    Object* me = Find(t.p(1), Object::Media);
    Object* stream = tr ? tr : me;
    AVStream* s = stream && stream->movie ? stream->movie->format->streams[stream->stream] : nullptr;
    // A media without its movie's stream answers as no media.
    if (!s)
        me = nullptr;
    // Used with a media, for which s has been checked above. A time base such as 1001/30000 has no
    // whole scale and falls back to 600.
    auto trackScale = [&] { return s && s->time_base.num == 1 ? int32_t(s->time_base.den) : 600; };
    if (word == "GetMovieDuration")
        return Format("%d", mo ? int32_t(mo->movie->duration) : 0);
    if (word == "GetMovieTimeScale")
        return Format("%d", mo ? mo->movie->scale : 0);
    if (word == "GetMovieTrackCount")
        return Format("%d", mo ? int32_t(mo->movie->format->nb_streams) : 0);
    if (word == "GetMoviePreferredRate")
        return mo ? "65536" : "0";
    if (word == "GetMovieBox") {
        if (!mo || mo->movie->videoIndex < 0)
            return "0 0 0 0";
        const AVCodecParameters* p = mo->movie->stream()->codecpar;
        // The order is top, left, bottom, right, so the height comes before the width: a 1920 by
        // 1080 movie gives "0 0 1080 1920".
        return Format("0 0 %d %d", p->height, p->width);
    }
    if (word == "GetMovieIndTrackType") {
        // The index-th track of the media type, counted from 1.
        const int32_t index = t.d(2);
        const uint32_t type = t.u(3);
        // Counts just the streams of the wanted type: with one video and two audio streams, "soun"
        // and index 2 give stream 2. An index of 0 or past the last match gives "(nil)".
        int seen = 0;
        for (unsigned i = 0; mo && i < mo->movie->format->nb_streams; ++i) {
            const AVMediaType m = mo->movie->format->streams[i]->codecpar->codec_type;
            if ((type == Code("vide") && m == AVMEDIA_TYPE_VIDEO) ||
                (type == Code("soun") && m == AVMEDIA_TYPE_AUDIO)) {
                if (++seen == index) {
                    Object o{Object::Track};
                    // Sharing the movie keeps its file and streams alive for this track even after
                    // DisposeMovie.
                    o.movie = mo->movie;
                    o.stream = int(i);
                    return P(Add(std::move(o)));
                }
            }
        }
        return "(nil)";
    }
    if (word == "GetTrackMedia") {
        if (!tr)
            return "(nil)";
        Object o{Object::Media};
        o.movie = tr->movie;
        o.stream = tr->stream;
        return P(Add(std::move(o)));
    }
    if (word == "GetTrackEnabled")
        return tr ? "1" : "0";
    if (word == "SetTrackEnabled")
        return "0";
    if (word == "GetMediaTimeScale")
        return Format("%d", me ? trackScale() : 0);
    // Counted in the stream's own ticks, which is not the movie's duration once SetMovieTimeScale
    // has changed that.
    if (word == "GetMediaDuration")
        return Format("%d", me && s->duration != AV_NOPTS_VALUE ? int32_t(s->duration) : 0);
    if (word == "GetMediaSampleCount")
        return Format("%d", me ? int32_t(s->nb_frames) : 0);
    if (word == "GetMediaSampleDescriptionCount")
        return me ? "1" : "0";
    if (word == "GetMediaHandlerDescription")
        return Format("%u", !me                                             ? 0u
                            : s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO ? Code("vide")
                            : s->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? Code("soun")
                                                                            : 0u);
    if (word == "GetMovieNextInterestingTime" || word == "GetMediaNextInterestingTime") {
        // The next frame's start after the time, -1 past the end.
        const bool ofMovie = word == "GetMovieNextInterestingTime";
        // In the movie's request token 3 is a count and that many tokens stand before the time:
        // with a count of 1 the time is token 5. The media's request has the time at token 3.
        const size_t timeAt = ofMovie ? 4 + size_t(std::max(0, t.d(3))) : 3;
        const int32_t time = t.d(timeAt);
        int32_t scale = 0;
        int64_t duration = 0;
        AVRational rate{25, 1};
        if (ofMovie && mo) {
            scale = mo->movie->scale;
            duration = mo->movie->duration;
            rate = mo->movie->rate;
        } else if (!ofMovie && me) {
            scale = trackScale();
            duration = s->duration != AV_NOPTS_VALUE ? s->duration : 0;
            rate = s->avg_frame_rate.num > 0 ? s->avg_frame_rate : AVRational{25, 1};
        }
        // The scale is still 0 if the number named no movie or media of the kind asked for, and
        // the division below would then have no meaning.
        if (!scale)
            return "-1 0";
        // The frame's length in ticks, kept as a fraction so that uneven rates do not drift: a
        // scale of 600 at 25 frames a second gives 24.
        const double frame = double(scale) / av_q2d(rate);
        // Rounds down to the current frame and goes one further: time 24 or 30 with 24-tick frames
        // gives 48. The small addition keeps a time exactly on a frame's start from falling into
        // the frame before through rounding.
        const int64_t next = int64_t(std::llround((std::floor(time / frame + 1e-9) + 1) * frame));
        if (next >= duration)
            return "-1 0";
        return Format("%d %d", int32_t(next), int32_t(std::llround(frame)));
    }
    if (word == "SetMovieTimeValue") {
        if (mo)
            mo->movie->time = t.d(2);
        return "0";
    }
    if (word == "SetMovieTimeScale") {
        if (mo && t.d(2) > 0) {
            // Time and duration are converted while the old scale is still there, so the scale
            // must be set last: time 300 at 600 becomes 600 at 1200, the same moment.
            mo->movie->time = int32_t(av_rescale(mo->movie->time, t.d(2), mo->movie->scale));
            mo->movie->duration = av_rescale(mo->movie->duration, t.d(2), mo->movie->scale);
            mo->movie->scale = t.d(2);
        }
        return "0";
    }
    if (word == "GoToBeginningOfMovie") {
        if (mo)
            mo->movie->time = 0;
        return "0";
    }
    if (word == "MoviesTask") {
        if (mo)
            Draw(*mo->movie);
        return "0";
    }
    if (word == "SetMovieGWorld") {
        // An unknown world is stored as 0, so the movie then has nowhere to draw.
        if (mo)
            mo->movie->world = Find(t.p(2), Object::World) ? t.p(2) : 0;
        return "0";
    }
    if (word == "GetMovieGWorld")
        return P(mo ? mo->movie->world : 0);
    if (word == "DisposeMovie") {
        // Removes the table's reference alone; the file closes once no track or media shares the
        // movie.
        mObjects.erase(t.p(1));
        return "0";
    }
    handled = false;
    return "";
}

// Holds a conversation in which the first number of each message tells its purpose: 2 asks for a
// property, 3 for a frame, 1 reports progress and 0 closes with the result. If the link goes away
// during the property questions it returns without a closing message, as nobody is there to read
// it.
void Server::Export(const Tokens& t)
{
    Object* exporter = Find(t.p(1), Object::Exporter);
    Object* dataRef = Find(t.p(2), Object::DataRef);
    if (!exporter || !dataRef) {
        mChannel.Send(Format("0 %d", kBadParameter));
        return;
    }
    std::string answer;
    // The track number that MovieExportAddDataSource answered with.
    const int32_t track = 1;
    // Asks the data source; false when the link has gone.
    auto ask = [&](uint32_t code, Tokens& reply) {
        mChannel.Send(Format("2 %d %u", track, code));
        if (!mChannel.Read(answer))
            return false;
        reply = Split(answer);
        return true;
    };
    // A copy, so what the data source overrides holds for this export and the exporter's own
    // settings remain as they were.
    Settings settings = exporter->settings;
    int32_t width = 0, height = 0, timeScale = exporter->trackScale;
    int64_t duration = 0;
    int32_t durationScale = 0;
    Tokens r;
    if (!ask(Code("wdth"), r))
        return;
    // A refusal of "-50" is read as a negative width, which the size check further down rejects;
    // the same goes for the height.
    width = r.d(0);
    if (!ask(Code("hegt"), r))
        return;
    height = r.d(0);
    if (!ask(Code("tmsc"), r))
        return;
    if (r.d(0) > 0)
        timeScale = r.d(0);
    if (!ask(Code("dura"), r))
        return;
    // "-50" as the first token means the data source does not answer this property, and the value
    // at hand stays.
    if (r.at(0) != "-50") {
        // The 64-bit duration comes as two 32-bit halves, low half first: "5 1 600" is 4294967301
        // in units of 1/600 second.
        duration = int64_t(uint64_t(r.u(0)) | uint64_t(uint32_t(r.d(1))) << 32);
        durationScale = r.d(2);
    }
    if (!ask(Code("sptl"), r))
        return;
    if (r.at(0) != "-50") {
        // Token 1 is passed over: the order is the one of the spatial settings reply in Answer,
        // which has "(nil)" in that place.
        settings.codecType = r.u(0);
        settings.depth = int16_t(r.d(2));
        settings.spatialQuality = r.u(3);
    }
    if (!ask(Code("tprl"), r))
        return;
    if (r.at(0) != "-50") {
        settings.temporalQuality = r.u(0);
        settings.frameRate = r.d(1);
        settings.keyFrameRate = r.d(2);
    }
    if (!ask(Code("drat"), r))
        return;
    if (r.at(0) != "-50")
        settings.dataRate = r.d(0);

    // From here on a failure sets result and skips the later steps, so that everything made so far
    // is released in one place at the end.
    int result = 0;
    const ExportCodec* codec = nullptr;
    // The search does not stop at the first match, so if two video rows shared a code the later
    // one would be used.
    for (const ExportCodec& c : ExportCodecTable())
        if (c.video && c.fourCC == settings.codecType)
            codec = &c;
    const AVCodec* encoder = codec ? avcodec_find_encoder_by_name(codec->encoder) : nullptr;
    if (timeScale <= 0)
        timeScale = 600;
    const double fps = settings.frameRate > 0 ? settings.frameRate / 65536.0 : 30.0;
    // Ticks for each frame, rounded and at least 1 so the division below is defined: 600 at 30
    // frames a second gives 20, and so does 29.97.
    const int32_t frameDuration = std::max<int32_t>(1, int32_t(std::lround(timeScale / fps)));
    const int64_t total = durationScale > 0 ? av_rescale(duration, timeScale, durationScale) : 0;
    // Rounds up, so a last part shorter than a frame still gets one: 610 ticks of 20 make 31
    // frames. A duration without a scale makes 0 frames, which is refused below.
    const int64_t frames = (total + frameDuration - 1) / frameDuration;
    if (!encoder || width <= 0 || height <= 0 || width > 16384 || height > 16384 || frames <= 0)
        result = kBadParameter;

    AVFormatContext* out = nullptr;
    AVCodecContext* enc = nullptr;
    AVStream* stream = nullptr;
    SwsContext* scaler = nullptr;
    AVFrame* frame = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    const std::string path = dataRef->text;
    if (result == 0) {
        // The ending alone picks the container, and the comparison is case-sensitive: ".mp4" gives
        // MP4, anything else a QuickTime movie.
        if (avformat_alloc_output_context2(&out, nullptr,
                                           path.size() > 4 && path.substr(path.size() - 4) == ".mp4" ? "mp4" : "mov",
                                           path.c_str()) < 0)
            result = kIOError;
    }
    if (result == 0) {
        enc = avcodec_alloc_context3(encoder);
        stream = avformat_new_stream(out, nullptr);
        enc->width = width;
        enc->height = height;
        enc->time_base = AVRational{frameDuration, timeScale};
        // Brings the fraction to its lowest terms, 20/600 to 1/30. One tick of the encoder is one
        // frame, which is why the frame's pts below is simply its index.
        av_reduce(&enc->time_base.num, &enc->time_base.den, frameDuration, timeScale, INT32_MAX);
        enc->framerate = av_inv_q(enc->time_base);
        enc->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
        if (encoder->id == AV_CODEC_ID_MJPEG) {
            enc->pix_fmt = AV_PIX_FMT_YUVJ422P;
            enc->flags |= AV_CODEC_FLAG_QSCALE;
            // Maps quality onto a quantizer where lower is better: 1,023 gives 2, 0 gives 31, and
            // 512 gives 16 after the fraction is cut. Values over 1,023 count as 1,023.
            enc->global_quality =
                FF_QP2LAMBDA * int(2 + (1.0 - std::min(settings.spatialQuality, 1023u) / 1023.0) * 29);
        }
        // The setting is in bytes a second and the encoder wants bits.
        if (settings.dataRate > 0)
            enc->bit_rate = int64_t(settings.dataRate) * 8;
        if (settings.keyFrameRate > 0)
            enc->gop_size = settings.keyFrameRate;
        // Such containers keep the codec's headers once for the whole file. The flag has to be set
        // before the encoder is opened, because the headers are made then.
        if (out->oformat->flags & AVFMT_GLOBALHEADER)
            enc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(enc, encoder, nullptr) < 0 || avcodec_parameters_from_context(stream->codecpar, enc) < 0)
            result = kBadParameter;
        stream->time_base = enc->time_base;
        // The output file is created only after the encoder has opened, so settings it refuses do
        // not touch an existing file at that path.
        if (result == 0 &&
            (avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0 || avformat_write_header(out, nullptr) < 0))
            result = kIOError;
        frame->format = enc->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (result == 0 && av_frame_get_buffer(frame, 0) < 0)
            result = kIOError;
    }
    // Passes one frame to the encoder and writes each packet that is ready, which may be none yet,
    // as encoders can hold frames back. A null frame flushes out the rest.
    auto drain = [&](AVFrame* f) {
        if (avcodec_send_frame(enc, f) < 0)
            return false;
        while (avcodec_receive_packet(enc, packet) == 0) {
            // Writing the header may have changed the stream's time base, so packet times are
            // converted from the encoder's before they are written.
            av_packet_rescale_ts(packet, enc->time_base, stream->time_base);
            packet->stream_index = stream->index;
            if (av_interleaved_write_frame(out, packet) < 0)
                return false;
        }
        return true;
    };
    // Progress: open, each frame, close; answered "0" by the link.
    auto progress = [&](int message, int32_t fraction) {
        // Without a progress procedure nothing is sent and no reply awaited; waiting here would
        // block the export.
        if (!exporter->progress)
            return true;
        mChannel.Send(Format("1 (nil) %d 0 %d", message, fraction));
        return mChannel.Read(answer);
    };
    if (result == 0 && !progress(0, 0))
        result = kIOError;
    // One round for each frame: the request, a reply, "ok", a record describing the frame, "go",
    // then the raw pixels. Each side waits for the other, so two messages cannot run together in
    // one read.
    for (int64_t i = 0; result == 0 && i < frames; ++i) {
        const int32_t time = int32_t(i * frameDuration);
        mChannel.Send(Format("3 64 %d %d 0 0 (nil) 0 (nil) 0 0 1 0 %d 0", track, time, frameDuration));
        if (!mChannel.Read(answer)) { // "exit"
            result = kIOError;
            break;
        }
        mChannel.Send("ok");
        if (!mChannel.Read(answer)) {
            result = kIOError;
            break;
        }
        // Token 0 of the record is the data source's status and token 7 the number of bytes that
        // follow "go". A status other than 0 ends the export and becomes its result.
        const Tokens record = Split(answer);
        const int status = record.d(0);
        const int32_t dataSize = record.d(7);
        if (status != 0) {
            result = status;
            break;
        }
        mChannel.Send("go");
        std::vector<uint8_t> data;
        if (dataSize <= 0) {
            // Nothing follows "go": let the link take it alone before the done message.
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            result = kBadParameter;
            break;
        }
        // A frame is far larger than one message as a rule, so it is read by length and not by a
        // single read.
        if (!mChannel.ReadRaw(data, size_t(dataSize))) {
            result = kIOError;
            break;
        }
        // BGRA rows, first line first.
        const int rowBytes = dataSize / height;
        if (rowBytes < width * 4) {
            result = kBadParameter;
            break;
        }
        scaler = sws_getCachedContext(scaler, width, height, AV_PIX_FMT_BGRA, width, height, enc->pix_fmt, SWS_BICUBIC,
                                      nullptr, nullptr, nullptr);
        // The encoder may still hold a reference to the last frame's buffer; this gives the frame
        // a buffer of its own before the scaler writes into it.
        if (!scaler || av_frame_make_writable(frame) < 0) {
            result = kIOError;
            break;
        }
        const uint8_t* src[4] = {data.data(), nullptr, nullptr, nullptr};
        const int srcStride[4] = {rowBytes, 0, 0, 0};
        sws_scale(scaler, src, srcStride, 0, height, frame->data, frame->linesize);
        frame->pts = i;
        if (!drain(frame)) {
            result = kIOError;
            break;
        }
        // The fraction is 16.16, counted after the frame is done: the first of 4 frames reports
        // 16384 and the last one 65536. A lost link stops the export here.
        if (!progress(1, int32_t((i + 1) * 65536 / frames))) {
            result = kIOError;
            break;
        }
    }
    // Also runs after a failure in the frame loop, so the file is finished and closed then too.
    if (enc && out && out->pb) {
        // The frames the encoder is holding back must be written before the trailer. After an
        // error they are left out, and the error found first is the one reported.
        if (result == 0 && !drain(nullptr))
            result = kIOError;
        if (av_write_trailer(out) < 0 && result == 0)
            result = kIOError;
        // Freeing the output context does not close the file it writes to, so that is done here.
        avio_closep(&out->pb);
    }
    if (result == 0)
        progress(2, 65536);
    // Whatever was not reached above is still null, which these calls accept.
    sws_freeContext(scaler);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&enc);
    avformat_free_context(out);
    mChannel.Send(Format("0 %d", result));
}

// Turns one request into its one text reply. The raw request is passed along with the tokens
// because the character string in CFStringCreateWithCharacters may itself contain blanks.
std::string Server::Answer(const std::string& word, const Tokens& t, const std::string& request)
{
    bool handled = false;
    std::string movie = MovieQuery(word, t, handled);
    if (handled)
        return movie;

    // Handles.
    if (word == "NewHandle") {
        Object o{Object::Handle};
        // The size is held between 0 and 16 MiB, and the new bytes are zeros.
        o.bytes.resize(size_t(std::clamp(t.d(1), 0, 1 << 24)));
        return P(Add(std::move(o)));
    }
    if (word == "GetHandleSize") {
        Object* h = Find(t.p(1), Object::Handle);
        return Format("%d", h ? int32_t(h->bytes.size()) : 0);
    }
    // One erase serves all these words whatever the object's kind, and an unknown number is also
    // answered with "0".
    if (word == "DisposeHandle" || word == "CFRelease" || word == "DisposeGWorld" || word == "QTDisposeAtomContainer") {
        mObjects.erase(t.p(1));
        return "0";
    }
    if (word == "HLock" || word == "HUnlock" || word == "UnlockPixels")
        return "0";
    if (word == "GetStringFromHandle") {
        // The text as it stands; an empty one goes as a lone zero byte, since
        // an empty write would be no message at all.
        Object* h = Find(t.p(1), Object::Handle);
        // The text ends at the first zero byte or, if there is none, at the end of the handle, so
        // the contents need no terminator.
        const std::string text =
            h ? std::string(reinterpret_cast<const char*>(h->bytes.data()),
                            strnlen(reinterpret_cast<const char*>(h->bytes.data()), h->bytes.size()))
              : std::string();
        return text.empty() ? std::string(1, '\0') : text;
    }
    if (word == "Gestalt")
        return t.u(1) == Code("qtim") ? "0 123764736" : "-5551 0"; // version 0x07608000

    // Movie files and data references.
    if (word == "OpenMovieFile") {
        const std::string path = t.s(1);
        // Checks just that the file can be read. Whether it is a movie shows when NewMovieFromFile
        // opens it.
        if (::access(path.c_str(), R_OK) != 0)
            return Format("%d 0", kFileNotFound);
        // The counter rises before use, so the first file number is 1.
        mMovieFiles[++mNextFile] = path;
        return Format("0 %d", mNextFile);
    }
    if (word == "NewMovieFromFile") {
        auto it = mMovieFiles.find(int16_t(t.d(1)));
        if (it == mMovieFiles.end())
            return Format("%d (nil) 0", kBadParameter);
        uintptr_t id = 0;
        const std::string status = OpenMovie(it->second, id);
        // On failure id is 0, so the reply keeps its three parts: "-2048 (nil) 0".
        return status + " " + P(id) + " 0";
    }
    if (word == "CloseMovieFile") {
        mMovieFiles.erase(int16_t(t.d(1)));
        return "0";
    }
    if (word == "CFStringCreateWithCharacters") {
        // The units follow the "%u" count's blank; 0x7C stands for a zero byte.
        const uint32_t count = t.u(3);
        size_t at = 0;
        // Steps past four blanks, those after the word and the three tokens behind it, to the
        // first byte of the characters. With fewer blanks the position becomes npos and the text
        // stays empty.
        for (int i = 0; i < 4 && at != std::string::npos; ++i)
            at = request.find(' ', at) == std::string::npos ? std::string::npos : request.find(' ', at) + 1;
        std::u16string text;
        // Stops at the count or at the end of the request, whichever comes first, and does not
        // take half a unit.
        for (uint32_t i = 0; at != std::string::npos && at + 2 * i + 1 < request.size() && i < count; ++i) {
            uint8_t lo = uint8_t(request[at + 2 * i]), hi = uint8_t(request[at + 2 * i + 1]);
            lo = lo == 0x7C ? 0 : lo;
            hi = hi == 0x7C ? 0 : hi;
            // The low byte comes first: 0x41 followed by 0x7C gives 0x0041, the letter A.
            text.push_back(char16_t(lo | hi << 8));
        }
        Object o{Object::Text};
        o.text = zereviz::utility::UTF16to8(zereviz::UTF16String(text.begin(), text.end()));
        return P(Add(std::move(o)));
    }
    if (word == "QTNewDataReferenceFromFullPathCFString") {
        Object* s = Find(t.p(1), Object::Text);
        if (!s)
            return Format("%d (nil) 0", kBadParameter);
        Object o{Object::DataRef};
        // The path is copied, so the string can be released while the data reference is still in
        // use.
        o.text = s->text;
        return "0 " + P(Add(std::move(o))) + Format(" %u", Code("alis"));
    }
    if (word == "NewMovieFromDataRef") {
        Object* d = Find(t.p(3), Object::DataRef);
        if (!d)
            return Format("%d (nil) 0", kBadParameter);
        uintptr_t id = 0;
        const std::string status = OpenMovie(d->text, id);
        return status + " " + P(id) + " 0";
    }

    // Graphics worlds and pixel maps.
    if (word == "QTNewGWorld") {
        const uint32_t format = t.u(1);
        const int top = t.d(2), left = t.d(3), bottom = t.d(4), right = t.d(5);
        // Accepts the two formats Draw can produce and a rectangle that is not empty. The limit on
        // each side keeps the pixels within 1 GiB.
        if ((format != k32ARGB && format != Code("BGRA")) || bottom <= top || right <= left || bottom - top > 16384 ||
            right - left > 16384)
            return Format("%d (nil)", kBadParameter);
        auto w = std::make_shared<World>();
        w->pixelFormat = format;
        w->top = top;
        w->left = left;
        w->width = right - left;
        w->height = bottom - top;
        w->pixels.assign(size_t(w->rowBytes()) * w->height, 0);
        Object o{Object::World};
        o.pixels = std::move(w);
        return "0 " + P(Add(std::move(o)));
    }
    if (word == "GetGWorldPixMap") {
        if (!Find(t.p(1), Object::World))
            return "(nil)";
        Object o{Object::PixMap};
        // The pixel map keeps the world's number and not its pixels, so once the world is disposed
        // of the map answers as if it had none.
        o.world = t.p(1);
        return P(Add(std::move(o)));
    }
    Object* pm = Find(t.p(1), Object::PixMap);
    Object* pw = pm ? Find(pm->world, Object::World) : nullptr;
    if (word == "LockPixels")
        return pw ? "1" : "0";
    if (word == "GetPixelsState")
        return "0";
    if (word == "GetPixBaseAddr")
        return P(pw ? pm->world : 0);
    if (word == "GetPixMapBounds")
        return pw ? Format("%d %d %d %d", pw->pixels->top, pw->pixels->left, pw->pixels->top + pw->pixels->height,
                           pw->pixels->left + pw->pixels->width)
                  : "0 0 0 0";
    if (word == "QTGetPixMapHandleRowBytes")
        return Format("%d", pw ? pw->pixels->rowBytes() : 0);

    // The movie exporter and its settings.
    if (word == "OpenDefaultComponent") {
        if (t.u(1) != Code("spit") || t.u(2) != Code("MooV"))
            return "(nil)";
        return P(Add(Object{Object::Exporter}));
    }
    Object* ex = Find(t.p(1), Object::Exporter);
    if (word == "CloseComponent") {
        if (ex)
            mObjects.erase(t.p(1));
        return ex ? "0" : Format("%d", kBadParameter);
    }
    if (word == "MovieExportSetProgressProc") {
        if (ex)
            ex->progress = true;
        return ex ? "0" : Format("%d", kBadParameter);
    }
    if (word == "MovieExportAddDataSource") {
        if (!ex)
            return Format("%d 0", kBadParameter);
        ex->trackType = t.u(2);
        ex->trackScale = t.d(3);
        return "0 1";
    }
    if (word == "MovieExportGetFileNameExtension")
        return ex ? Format("0 %u", Code("mov ")) : Format("%d 0", kBadParameter);
    if (word == "MovieExportDoUserDialog") {
        // No window here: the answer is a setting.
        const char* dialog = std::getenv("QVT_QTSERVER_DIALOG");
        // The second number is 1 if the setting is exactly "cancel", and 0 for any other value or
        // when it is not set.
        return ex ? Format("0 %d", dialog && std::strcmp(dialog, "cancel") == 0) : Format("%d 0", kBadParameter);
    }
    if (word == "MovieExportGetSettingsAsAtomContainer") {
        if (!ex)
            return Format("%d (nil)", kBadParameter);
        Object o{Object::Container};
        // A snapshot: changes made in the container reach the exporter only through
        // MovieExportSetSettingsFromAtomContainer.
        o.settings = ex->settings;
        return "0 " + P(Add(std::move(o)));
    }
    if (word == "MovieExportSetSettingsFromAtomContainer") {
        Object* c = Find(t.p(2), Object::Container);
        if (!ex || !c)
            return Format("%d", kBadParameter);
        ex->settings = c->settings;
        return "0";
    }
    Object* container = Find(t.p(1), Object::Container);
    if (word == "QTFindChildByID") {
        // One atom per kind of setting.
        const uint32_t type = uint32_t(t.d(3));
        // Atoms are fixed numbers and nothing is stored for them. An unknown type or container
        // gives "0 0".
        const int atom = type == Code("sptl")   ? 1
                         : type == Code("tprl") ? 2
                         : type == Code("drat") ? 3
                         : type == Code("soun") ? 4
                                                : 0;
        return Format("%d %d", container ? atom : 0, container && atom ? 1 : 0);
    }
    if (word.rfind("QTGetAtomDataPtr_", 0) == 0 || word.rfind("QTSetAtomData_", 0) == 0) {
        if (!container)
            return Format("%d 0 0 0 0 0", kBadParameter);
        Settings& s = container->settings;
        if (word == "QTGetAtomDataPtr_SpatialSettings")
            return Format("0 18 %u (nil) %d %u", s.codecType, s.depth, s.spatialQuality);
        if (word == "QTGetAtomDataPtr_TemporalSettings")
            return Format("0 12 %u %d %d", s.temporalQuality, s.frameRate, s.keyFrameRate);
        if (word == "QTGetAtomDataPtr_DataRateSettings")
            return Format("0 16 %d 0 0 0", s.dataRate);
        if (word == "QTSetAtomData_SpatialSettings") {
            // The values start at token 3 in the order of the matching get reply, so token 4,
            // where that has "(nil)", is passed over.
            s.codecType = t.u(3);
            s.depth = int16_t(t.d(5));
            s.spatialQuality = t.u(6);
            return "0";
        }
        if (word == "QTSetAtomData_TemporalSettings") {
            s.temporalQuality = t.u(3);
            s.frameRate = t.d(4);
            s.keyFrameRate = t.d(5);
            return "0";
        }
        if (word == "QTSetAtomData_EnableSound") {
            s.enableSound = uint8_t(t.u(3));
            return "0";
        }
    }
    // Everything else: unimplemented, with zeros for the rest of the reply.
    if (AnswersWithoutStatus(word))
        return "0 0 0 0";
    return Format("%d 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0", kUnimplemented);
}

int Server::Run()
{
    std::string request;
    // Runs until "quit" or the end of input, and handles each request to its end before the next
    // is read.
    while (mChannel.Read(request)) {
        const Tokens t = Split(request);
        const std::string& word = t.at(0);
        if (word == "quit")
            break;
        // This word and the export below write their own output, raw bytes or several messages, so
        // they do not pass through the single reply at the end.
        if (word == "CopyPixMapPixels") {
            CopyPixels(t);
            continue;
        }
        if (word == "MovieExportFromProceduresToDataRef") {
            Export(t);
            continue;
        }
        mChannel.Send(Answer(word, t, request));
    }
    mObjects.clear();
    return 0;
}

} // namespace

int RunPipeServer(int input, int output)
{
    // Stops FFmpeg's log output for the whole process; failures reach the caller as status numbers
    // instead.
    av_log_set_level(AV_LOG_QUIET);
    Server server(input, output);
    return server.Run();
}

} // namespace movieserver
