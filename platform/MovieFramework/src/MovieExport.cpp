// The server's exports: movie files written with libavformat from frames
// and audio blocks the client publishes in shared memory.
#include "MovieExport.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

#include "FrameKit/SharedFrame.h"
#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace movieserver {

using qelmarshal::AddToObject;
using qelmarshal::MakeObject;
using qelmarshal::Variant;
using zereviz::utility::Guid;

namespace {

// Stores the value under exactly the type T, which is the type a reader of the any has to ask for.
template <class T>
Variant hold(T v)
{
    return Variant(new boost::any(std::move(v)));
}
// Widens result codes, frame counts and sample numbers alike to int64_t, so replies carry one
// integer type.
Variant number(int64_t v) { return hold(v); }
Variant text(const Guid& g) { return hold(g.AsString()); }

Variant valueReply(const Variant& value)
{
    Variant reply = MakeObject();
    AddToObject(reply, "value", value);
    return reply;
}

// Returns null for a code that is not in the table, which start turns into result 2.
const char* encoderFor(uint32_t fourCC)
{
    for (const ExportCodec& c : ExportCodecTable())
        if (c.fourCC == fourCC)
            return c.encoder;
    return nullptr;
}

// The state of one export, from start to finish. Pointers stay null until start fills them, and a
// null video or audio context means that the movie has no such track.
struct Export {
    AVFormatContext* out = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* videoStream = nullptr;
    AVStream* audioStream = nullptr;
    SwsContext* scaler = nullptr;
    SwrContext* resampler = nullptr;
    AVAudioFifo* fifo = nullptr;
    int channels = 0;
    // The position of the next audio frame, counted in samples per channel.
    int64_t audioPts = 0;
    uint32_t framesWritten = 0;
    bool cancelled = false;
    bool headerWritten = false;
    // Held by the handlers while they write, cancel, finish or read the count, because the
    // encoders and the muxer must not be entered by two threads at once.
    std::mutex lock;

    // Also cleans up a half-built export when start returns early, so it has to cope with members
    // that were not set yet.
    ~Export()
    {
        sws_freeContext(scaler);
        swr_free(&resampler);
        if (fifo)
            av_audio_fifo_free(fifo);
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (out) {
            // Freeing the format context does not close its file. The pointer is null here if the
            // file was not opened or finish has closed it.
            if (out->pb)
                avio_closep(&out->pb);
            avformat_free_context(out);
        }
    }

    // Writes what the encoder has ready; a null frame drains it.
    bool encode(AVCodecContext* c, AVStream* s, const AVFrame* frame)
    {
        // After a null frame the encoder takes no more input, so draining comes last for each
        // stream.
        if (avcodec_send_frame(c, frame) < 0)
            return false;
        AVPacket* p = av_packet_alloc();
        bool ok = true;
        // One frame may yield no packet or several, since encoders hold frames back. EAGAIN means
        // that it wants more input and EOF that it is drained; neither is a failure.
        for (;;) {
            const int got = avcodec_receive_packet(c, p);
            if (got == AVERROR(EAGAIN) || got == AVERROR_EOF)
                break;
            if (got < 0) {
                ok = false;
                break;
            }
            // The muxer may choose its own time base when the header is written. With an encoder
            // base of 1001/30000 and a stream base of 1/30000, timestamp 2 becomes 2002.
            av_packet_rescale_ts(p, c->time_base, s->time_base);
            p->stream_index = s->index;
            // The write takes over the packet's data and leaves it blank for the next round. A
            // failed write is remembered while the remaining packets are still collected.
            ok = av_interleaved_write_frame(out, p) >= 0 && ok;
        }
        av_packet_free(&p);
        return ok;
    }

    // Encodes whole encoder frames from the FIFO (the rest too when draining).
    bool encodeAudio(bool all)
    {
        // Encoders that take any number of samples, such as PCM, report a frame size of 0 and get
        // blocks of 4096.
        const int size = audio->frame_size > 0 ? audio->frame_size : 4096;
        bool ok = true;
        // With a size of 1024 and 2500 samples waiting, two frames go out and 452 samples stay for
        // the next block. When draining, these 452 form a last short frame.
        while (av_audio_fifo_size(fifo) >= size || (all && av_audio_fifo_size(fifo) > 0)) {
            const int n = std::min(size, av_audio_fifo_size(fifo));
            std::vector<float> in(size_t(n) * channels);
            // The FIFO holds interleaved floats, so one plane carries all the channels.
            void* planes[1] = {in.data()};
            av_audio_fifo_read(fifo, planes, n);
            AVFrame* f = av_frame_alloc();
            f->nb_samples = n;
            f->format = audio->sample_fmt;
            av_channel_layout_copy(&f->ch_layout, &audio->ch_layout);
            f->sample_rate = audio->sample_rate;
            if (av_frame_get_buffer(f, 0) < 0) {
                av_frame_free(&f);
                return false;
            }
            const uint8_t* src[1] = {reinterpret_cast<const uint8_t*>(in.data())};
            // Changes only the sample format and layout: both sides have the same rate, so n
            // samples in give n samples out.
            swr_convert(resampler, f->data, n, src, n);
            // The encoder's time base is one sample, so the running sample count is the timestamp:
            // 0, 1024, 2048 for frames of 1024.
            f->pts = audioPts;
            audioPts += n;
            ok = encode(audio, audioStream, f) && ok;
            av_frame_free(&f);
        }
        return ok;
    }
};

// Guards the map only; each export has its own lock. No handler holds both at once, so a long
// encode does not hold up calls for other exports.
std::mutex gExportsLock;
std::map<Guid, std::shared_ptr<Export>> gExports;

// Hands out a shared reference, so an export taken out of the map meanwhile lives on until the
// caller is done with it.
std::shared_ptr<Export> find(const Guid& id)
{
    std::lock_guard lock(gExportsLock);
    auto it = gExports.find(id);
    return it == gExports.end() ? nullptr : it->second;
}

// A missing argument gives a default Guid instead of an access past the end of the array.
Guid guidAt(const Variant& p, size_t i)
{
    const auto& a = QT32Link::AsArray(p);
    return i < a.size() ? QT32Link::VariantToGuid(a[i]) : Guid();
}

int64_t intAt(const Variant& p, size_t i)
{
    const auto& a = QT32Link::AsArray(p);
    return i < a.size() ? QT32Link::VariantToInt64(a[i]) : 0;
}

AVPixelFormat videoFormat(const AVCodec* codec)
{
    // The least subsampled of what the encoder takes, for the closest pictures.
    static const AVPixelFormat preferred[] = {AV_PIX_FMT_YUVJ444P, AV_PIX_FMT_YUV444P,  AV_PIX_FMT_BGRA,
                                              AV_PIX_FMT_RGB24,    AV_PIX_FMT_YUVJ422P, AV_PIX_FMT_YUV422P,
                                              AV_PIX_FMT_YUVJ420P, AV_PIX_FMT_YUV420P};
    // An encoder without a list does not say what it takes, so the most common format is tried.
    if (!codec->pix_fmts)
        return AV_PIX_FMT_YUV420P;
    // The outer loop runs over the preferences, so their order decides and not the encoder's: one
    // that lists 4:2:0 before 4:2:2 still gets 4:2:2.
    for (AVPixelFormat want : preferred)
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
            if (*f == want)
                return want;
    // None of the preferred formats is offered, as with an encoder that takes only 10-bit
    // pictures: use its own first choice.
    return codec->pix_fmts[0];
}

// 0 when the export is open; 1 the file cannot be written, 2 a codec this
// server does not have, 3 sizes or rates that describe no movie.
int32_t start(const qelmarshal::Object& s, std::shared_ptr<Export>& out)
{
    using namespace QT32Link;
    // Handed to the caller only at the very end; each early return drops this reference and so
    // frees what was built up to there.
    auto e = std::make_shared<Export>();
    const std::string path =
        zereviz::utility::UTF16to8(UnescapeClientString(GetWStringFromObject(s, "inStartExportData.mFilePath")));
    // Only a path that ends in exactly ".mp4" gets the MP4 muxer; others are written as QuickTime
    // movies.
    const bool mp4 = path.size() >= 4 && path.compare(path.size() - 4, 4, ".mp4") == 0;
    if (avformat_alloc_output_context2(&e->out, nullptr, mp4 ? "mp4" : "mov", path.c_str()) < 0)
        return 1;
    if (GetBoolFromObject(s, "inStartExportData.mExportVideo")) {
        const char* name = encoderFor(uint32_t(GetInt32FromObject(s, "inStartExportData.mVideoCodecFourCC")));
        const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
        if (!codec)
            return 2;
        const int width = GetInt32FromObject(s, "inStartExportData.mFrameKitWidth");
        const int height = GetInt32FromObject(s, "inStartExportData.mFrameKitHeight");
        const int64_t perSecond = GetInt64FromObject(s, "inStartExportData.mTicksPerSecond");
        const int64_t perFrame = GetInt64FromObject(s, "inStartExportData.mFrameKitRate");
        if (width <= 0 || height <= 0 || perSecond <= 0 || perFrame <= 0)
            return 3;
        AVRational rate;
        // The rate is ticks per second over ticks per frame, in lowest terms: 30000 and 1001 stay
        // 30000/1001, while 600 and 20 become 30/1.
        av_reduce(&rate.num, &rate.den, perSecond, perFrame, INT32_MAX);
        e->video = avcodec_alloc_context3(codec);
        e->video->width = width;
        e->video->height = height;
        // One tick is one frame, which lets writeFrame use the frame number as the timestamp.
        e->video->time_base = av_inv_q(rate);
        e->video->framerate = rate;
        e->video->pix_fmt = videoFormat(codec);
        const int parNum = GetInt32FromObject(s, "inStartExportData.mPixelAspectNum");
        const int parDen = GetInt32FromObject(s, "inStartExportData.mPixelAspectDen");
        // Without two positive numbers the ratio keeps its default, which stands for unknown.
        if (parNum > 0 && parDen > 0)
            e->video->sample_aspect_ratio = AVRational{parNum, parDen};
        const int field = GetInt32FromObject(s, "inStartExportData.mFieldType");
        e->video->field_order = field == 1 ? AV_FIELD_TT : field == 2 ? AV_FIELD_BB : AV_FIELD_PROGRESSIVE;
        // A distance of 0 or less is raised to 1, which makes each frame a keyframe.
        if (GetBoolFromObject(s, "inStartExportData.mDoKeyframes"))
            e->video->gop_size = std::max(1, GetInt32FromObject(s, "inStartExportData.mKeyframeEveryNFrames"));
        // The rate arrives in thousands of bits per second: 5000 becomes 5,000,000.
        if (GetBoolFromObject(s, "inStartExportData.mDoBitrate"))
            e->video->bit_rate = int64_t(GetDoubleFromObject(s, "inStartExportData.mMaxBitrate") * 1000.0);
        else if (codec->id == AV_CODEC_ID_MJPEG) {
            // The finest quantiser unless a data rate is asked.
            e->video->flags |= AV_CODEC_FLAG_QSCALE;
            // Quality is given in lambda units, and this constant is one quantiser step, so it
            // asks for quantiser 1. It counts only together with the flag set above.
            e->video->global_quality = FF_QP2LAMBDA;
        }
        // Containers such as MP4 keep the codec's setup data in the file header instead of in the
        // packets. The flag has to be set before the encoder is opened.
        if (e->out->oformat->flags & AVFMT_GLOBALHEADER)
            e->video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e->video, codec, nullptr) < 0)
            return 2;
        // Made after the encoder is open, because opening it fills in the setup data that is
        // copied into the stream here.
        e->videoStream = avformat_new_stream(e->out, nullptr);
        avcodec_parameters_from_context(e->videoStream->codecpar, e->video);
        e->videoStream->time_base = e->video->time_base;
        e->videoStream->avg_frame_rate = rate;
        e->videoStream->sample_aspect_ratio = e->video->sample_aspect_ratio;
    }
    if (GetBoolFromObject(s, "inStartExportData.mExportAudio")) {
        const char* name = encoderFor(uint32_t(GetInt32FromObject(s, "inStartExportData.mAudioCodecFourCC")));
        const AVCodec* codec = name ? avcodec_find_encoder_by_name(name) : nullptr;
        if (!codec)
            return 2;
        const int rate = GetInt32FromObject(s, "inStartExportData.mAudioFrameRate");
        e->channels = GetInt32FromObject(s, "inStartExportData.mAudioNumChannels");
        // The channel count later sizes buffers and divides block sizes, so zero and negative
        // counts are turned away here.
        if (rate <= 0 || e->channels <= 0 || e->channels > 8)
            return 3;
        e->audio = avcodec_alloc_context3(codec);
        e->audio->sample_rate = rate;
        av_channel_layout_default(&e->audio->ch_layout, e->channels);
        e->audio->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_FLTP;
        e->audio->time_base = AVRational{1, rate};
        if (e->out->oformat->flags & AVFMT_GLOBALHEADER)
            e->audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        if (avcodec_open2(e->audio, codec, nullptr) < 0)
            return 2;
        e->audioStream = avformat_new_stream(e->out, nullptr);
        avcodec_parameters_from_context(e->audioStream->codecpar, e->audio);
        e->audioStream->time_base = e->audio->time_base;
        // Input is interleaved float at the export's own rate and channel layout; only the sample
        // format differs from what the encoder takes.
        if (swr_alloc_set_opts2(&e->resampler, &e->audio->ch_layout, e->audio->sample_fmt, rate, &e->audio->ch_layout,
                                AV_SAMPLE_FMT_FLT, rate, 0, nullptr) < 0 ||
            swr_init(e->resampler) < 0)
            return 2;
        // 4096 samples is just the starting size, as the FIFO grows when more is written.
        e->fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLT, e->channels, 4096);
    }
    if (!e->video && !e->audio)
        return 3;
    // The file is opened only after the codecs and sizes have passed, so a refused request does
    // not touch what is at that path.
    if (avio_open(&e->out->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return 1;
    // The header describes the streams, so they must all exist by now; packets can be written only
    // after it.
    if (avformat_write_header(e->out, nullptr) < 0)
        return 1;
    e->headerWritten = true;
    out = std::move(e);
    return 0;
}

// The frame published under `frame`, encoded as frame `number`. 0, the
// cancelled code, or a failure code.
int32_t writeFrame(Export& e, const Guid& frame, int64_t number)
{
    if (e.cancelled)
        return kExportCancelled;
    // An export without a video track has no encoder to take the frame.
    if (!e.video)
        return 3;
    processcoordination::BinaryReference block;
    if (processcoordination::OpenBinaryData(frame, block) != 0 ||
        block.GetKind() != processcoordination::kBinaryKind_VideoFrame || block.GetSize() < FK::kSharedFrameHeaderSize)
        return 4;
    // Copied out, so the checks and the later use see the same values even if the shared memory
    // changes.
    FK::SharedFrameHeader h;
    std::memcpy(&h, block.GetData(), sizeof h);
    // The bytes left for pixels. A 1920 by 1080 frame with 7680 bytes a row needs 8,294,400 of
    // them.
    const uint64_t room = block.GetSize() - FK::kSharedFrameHeaderSize;
    // The size limits come before the row check, so width times 4 stays at 65536 or less; the area
    // is multiplied in 64 bits. Rows may be longer than their pixels.
    if (h.magic != FK::kSharedFrameMagic || h.pixelFormat != 0x61726762 || h.width <= 0 || h.height <= 0 ||
        h.width > 16384 || h.height > 16384 || h.rowBytes < h.width * 4 ||
        uint64_t(h.rowBytes) * uint64_t(h.height) > room)
        return 4;
    // The picture has the export's size, not the published frame's; the scaler bridges the two as
    // well as the pixel formats.
    AVFrame* f = av_frame_alloc();
    f->width = e.video->width;
    f->height = e.video->height;
    f->format = e.video->pix_fmt;
    if (av_frame_get_buffer(f, 0) < 0) {
        av_frame_free(&f);
        return 5;
    }
    // Reuses the scaler while the sizes and formats stay the same and makes a new one when they
    // change.
    e.scaler = sws_getCachedContext(e.scaler, h.width, h.height, AV_PIX_FMT_BGRA, f->width, f->height,
                                    AVPixelFormat(f->format), SWS_BICUBIC, nullptr, nullptr, nullptr);
    // Rows arrive bottom line first: read them from the last memory row up.
    const uint8_t* pixels = static_cast<const uint8_t*>(block.GetData()) + FK::kSharedFrameHeaderSize;
    // With 3 rows of 16 bytes, reading starts at offset 32 and steps back by 16, so the rows come
    // at 32, 16 and 0 and the picture ends up top line first.
    const uint8_t* src[4] = {pixels + size_t(h.height - 1) * h.rowBytes, nullptr, nullptr, nullptr};
    const int srcStride[4] = {-h.rowBytes, 0, 0, 0};
    sws_scale(e.scaler, src, srcStride, 0, h.height, f->data, f->linesize);
    f->pts = number;
    const bool ok = e.encode(e.video, e.videoStream, f);
    av_frame_free(&f);
    if (!ok)
        return 5;
    // Counts frames the encoder took without an error; some may still wait inside it until finish
    // drains it.
    ++e.framesWritten;
    return 0;
}

// The block is bare interleaved float samples without a header. They join what earlier calls left
// in the FIFO, so blocks need not match the encoder's frame size.
int32_t writeAudio(Export& e, const Guid& data)
{
    if (e.cancelled)
        return kExportCancelled;
    if (!e.audio)
        return 3;
    processcoordination::BinaryReference block;
    if (processcoordination::OpenBinaryData(data, block) != 0)
        return 4;
    // Samples per channel: 4096 bytes of stereo are 4096 / 8 = 512. Bytes that do not fill a whole
    // sample for all channels are left out.
    const int frames = int(block.GetSize() / (sizeof(float) * size_t(e.channels)));
    void* planes[1] = {block.GetData()};
    if (av_audio_fifo_write(e.fifo, planes, frames) < frames)
        return 5;
    // Sends only full encoder frames; the remainder waits for the next block or for finish.
    return e.encodeAudio(false) ? 0 : 5;
}

// The order matters: first the samples left in the FIFO, then the frames held in the encoders, and
// the trailer after the last packet.
int32_t finish(Export& e)
{
    bool ok = true;
    if (!e.cancelled) {
        if (e.audio)
            ok = e.encodeAudio(true) && e.encode(e.audio, e.audioStream, nullptr) && ok;
        // The encode call stands first in the condition, so video is drained even when audio has
        // failed.
        if (e.video)
            ok = e.encode(e.video, e.videoStream, nullptr) && ok;
    }
    // A cancelled export gets its trailer too, but without the frames still held in the encoders.
    if (e.headerWritten)
        ok = av_write_trailer(e.out) >= 0 && ok;
    // Also sets the pointer to null, so the destructor does not close the file a second time.
    avio_closep(&e.out->pb);
    // Cancelling takes precedence over an error in the result.
    return e.cancelled ? kExportCancelled : ok ? 0 : 5;
}

} // namespace

// Binds the calls that drive an export: one start, then frames and audio blocks in turn, and one
// completion. The first argument is the export's id. Results beyond those of start are 4 for a
// block that cannot be used, 5 for a failure in encoding or writing, and 6 for an id without an
// export.
void BindExportMethods(qelmarshal::RPCServer& server)
{
    using qelmarshal::Responder;
    server.BindMethod("StartExport", [](const Variant& p, const Responder& r) {
        const Guid id = guidAt(p, 0);
        const auto& a = QT32Link::AsArray(p);
        std::shared_ptr<Export> e;
        // Built outside the map's lock, since opening codecs and files can take long. A request
        // without its settings object counts as result 3.
        int32_t result = a.size() < 2 ? 3 : start(QT32Link::AsObject(a[1]), e);
        if (result == 0) {
            std::lock_guard lock(gExportsLock);
            // An id already in the map keeps its export; the new one is dropped and the client
            // gets 3.
            if (!gExports.emplace(id, e).second)
                result = 3;
        }
        r.Reply(valueReply(number(result)));
    });
    server.BindMethod("CompressAndWriteFrame", [](const Variant& p, const Responder& r) {
        const Guid id = guidAt(p, 0), frame = guidAt(p, 1);
        const int64_t number_ = intAt(p, 2);
        int32_t result = 6; // no such export
        if (std::shared_ptr<Export> e = find(id)) {
            std::lock_guard lock(e->lock);
            result = writeFrame(*e, frame, number_);
        }
        // The ids and the frame number go back with the result, so the client can tell which frame
        // the reply is for.
        Variant report = MakeObject();
        AddToObject(report, "inFrameReceivedData.mExporterInstanceID", text(id));
        AddToObject(report, "inFrameReceivedData.mPublishedFrameIdentifier", text(frame));
        AddToObject(report, "inFrameReceivedData.mFrameNumber", number(number_));
        AddToObject(report, "inFrameReceivedData.mExporterResultCode", number(result));
        r.Reply(valueReply(report));
    });
    server.BindMethod("CompressAndWriteAudio", [](const Variant& p, const Responder& r) {
        const Guid id = guidAt(p, 0), data = guidAt(p, 1);
        int32_t result = 6;
        if (std::shared_ptr<Export> e = find(id)) {
            std::lock_guard lock(e->lock);
            result = writeAudio(*e, data);
        }
        Variant report = MakeObject();
        AddToObject(report, "inAudioDataReceived.mExporterInstanceID", text(id));
        AddToObject(report, "inAudioDataReceived.mPublishedAudioDataIdentifier", text(data));
        // The sample position and count are only echoed. Audio is placed in the order the blocks
        // are written, without gaps.
        AddToObject(report, "inAudioDataReceived.mStartingAudioSample", number(intAt(p, 2)));
        AddToObject(report, "inAudioDataReceived.mNumAudioSamples", number(intAt(p, 3)));
        AddToObject(report, "inAudioDataReceived.mExporterResultCode", number(result));
        r.Reply(valueReply(report));
    });
    // Waits for a write in progress on the same export. An unknown id answers 0, as an export
    // without frames does.
    server.BindMethod("ExportServerProgressPulse", [](const Variant& p, const Responder& r) {
        uint32_t written = 0;
        if (std::shared_ptr<Export> e = find(guidAt(p, 0))) {
            std::lock_guard lock(e->lock);
            written = e->framesWritten;
        }
        r.Reply(valueReply(number(written)));
    });
    // A notification has no reply. The flag takes effect between writes: a frame in progress is
    // completed, and the next write answers with the cancelled code.
    server.BindNotification("ExportServerShouldCancel", [](const Variant& p) {
        if (std::shared_ptr<Export> e = find(guidAt(p, 0))) {
            std::lock_guard lock(e->lock);
            e->cancelled = true;
        }
    });
    server.BindMethod("ExportCompleted", [](const Variant& p, const Responder& r) {
        const Guid id = guidAt(p, 0);
        std::shared_ptr<Export> e;
        {
            // Taken out of the map first, so later calls with this id answer 6 while finish runs
            // without the map's lock.
            std::lock_guard lock(gExportsLock);
            auto it = gExports.find(id);
            if (it != gExports.end()) {
                e = std::move(it->second);
                gExports.erase(it);
            }
        }
        int32_t result = 6;
        if (e) {
            // Waits for a frame or audio block that is still being written before the file is
            // closed.
            std::lock_guard lock(e->lock);
            result = finish(*e);
        }
        Variant report = MakeObject();
        AddToObject(report, "inExportCompletedData.mExporterInstanceID", text(id));
        AddToObject(report, "inExportCompletedData.mServerResultCode", number(result));
        r.Reply(valueReply(report));
    });
}

} // namespace movieserver
