/*
 * Answers the client's questions about the encoders it can export with, and binds every other
 * method group to the server. A fixed table of codecs is filtered by what the linked libavcodec
 * can find. Each entry that remains becomes a record built from the encoder's own properties, then
 * a keyed Variant object, and goes out under "value". The lists are rebuilt on each call, so the
 * constant table is the only thing these functions share. BindMethods is the entry point and ends
 * with the fallback for unknown method names.
 */
#include "MovieServer.h"

#include "MovieExport.h"
#include "MovieReading.h"
#include "MovieVideoOut.h"

#include <cstdlib>
#include <set>

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixdesc.h>
}

#include "qt32link/QT32DataStructuresJSONSupport.h"

namespace movieserver {

using qelmarshal::AddToObject;
using qelmarshal::AppendToArray;
using qelmarshal::MakeArray;
using qelmarshal::MakeObject;
using qelmarshal::Variant;
using zereviz::UTF16String;

namespace {

// Packs four characters with the first in the highest byte, so "jpeg" gives 0x6A706567. The
// parameter is an array of exactly five chars, so a literal of another length does not compile;
// short codes need their space, as in "raw ". Each char goes through uint8_t first, because a
// negative char would otherwise spread its sign bits over the other bytes.
constexpr uint32_t FourCC(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) << 24 | uint32_t(uint8_t(c[1])) << 16 | uint32_t(uint8_t(c[2])) << 8 |
           uint32_t(uint8_t(c[3]));
}

// The boost::any holds exactly the type T, and any_cast only succeeds on that same type. This is
// why callers cast to int64_t, uint64_t or double first: the cast picks the type that goes out.
template <class T>
Variant hold(T v)
{
    return Variant(new boost::any(std::move(v)));
}

// Strings go plain, as the client reads them unchanged.
Variant plain(const UTF16String& s) { return hold(s); }

Variant intArray(const std::vector<int32_t>& list)
{
    Variant a = MakeArray();
    for (int32_t v : list)
        AppendToArray(a, hold(int64_t(v)));
    return a;
}

Variant valueReply(const Variant& value)
{
    Variant reply = MakeObject();
    AddToObject(reply, "value", value);
    return reply;
}

// Present is the default: an unset or empty variable, or exactly "0", counts as present. Any other
// text means absent, even "false" or "00".
bool presentSetting()
{
    const char* v = std::getenv("QVT_MOVIE_SERVER_ABSENT");
    return !(v && *v && std::string(v) != "0");
}

// Derives what the codec can do from two sources: the descriptor tells about the format, the
// capabilities about this particular encoder. Fields not assigned here keep the record's own
// defaults.
QT32Service::QT32VideoCodecData videoRecord(const ExportCodec& entry, const AVCodec* codec)
{
    QT32Service::QT32VideoCodecData r;
    r.subType = int32_t(entry.fourCC);
    r.name = zereviz::utility::UTF8to16(entry.name);
    const AVCodecDescriptor* desc = avcodec_descriptor_get(codec->id);
    // Without a descriptor no property is set, so the codec counts as not lossy and not
    // reordering.
    const int props = desc ? desc->props : 0;
    // A format marked both lossy and lossless, as H.264 is, counts as lossy here.
    const bool lossy = (props & AV_CODEC_PROP_LOSSY) != 0;
    // Encoders that hold frames back (or reorder them) predict across frames.
    r.canDelta = (codec->capabilities & AV_CODEC_CAP_DELAY) != 0 || (props & AV_CODEC_PROP_REORDER) != 0;
    // A data rate is offered only where frames are both lossy and predicted from others; a lossy
    // codec without prediction gets a quality setting alone.
    r.canSetDataRate = lossy && r.canDelta;
    r.canDoQuality = lossy;
    r.doesReorder = (props & AV_CODEC_PROP_REORDER) != 0;
    r.fixedFieldType = 0;
    // A set, because many pixel formats map to the same depth; it also leaves the depths in
    // ascending order.
    std::set<int32_t> depths;
    if (codec->pix_fmts) {
        for (const AVPixelFormat* f = codec->pix_fmts; *f != AV_PIX_FMT_NONE; ++f) {
            const AVPixFmtDescriptor* p = av_pix_fmt_desc_get(*f);
            if (!p)
                continue;
            // Three components without the RGB flag are taken as YUV. Grey formats have fewer
            // components and so stay out.
            const bool yuv = !(p->flags & AV_PIX_FMT_FLAG_RGB) && p->nb_components >= 3;
            if (p->nb_components == 1) {
                depths.insert(8);
                r.supports8BitGrayscale = true;
            } else {
                // Depth here tells only whether there is alpha, not the real bits per pixel: a
                // 10-bit YUV format without alpha still goes in as 24.
                depths.insert((p->flags & AV_PIX_FMT_FLAG_ALPHA) ? 32 : 24);
            }
            if (yuv && !r.codecSupportsYUVPixelFormat) {
                r.codecSupportsYUVPixelFormat = true;
                r.codecPixelFormat = int32_t(FourCC("yuvs"));
            }
        }
    }
    if (!codec->pix_fmts) {
        // An encoder without a list (uncompressed) takes every layout.
        depths = {8, 24, 32};
        r.supports8BitGrayscale = true;
        r.codecSupportsYUVPixelFormat = true;
        r.codecPixelFormat = int32_t(FourCC("yuvs"));
    }
    r.videoDepthsArray.assign(depths.begin(), depths.end());
    // The list ends with an entry whose numerator is 0, so the loop stops before it could divide
    // by that entry's zero denominator. A rate of 30000/1001 is passed on as about 29.97.
    if (codec->supported_framerates)
        for (const AVRational* q = codec->supported_framerates; q->num != 0; ++q)
            r.fixedFrameRates.push_back(qelmediatypes::FrameRate(double(q->num) / double(q->den)));
    // Sizes the encoders take: H.264 and MPEG-4 want even sizes of at least 16.
    r.minWidth = r.minHeight = r.canDelta ? 16 : 1;
    // JPEG stores width and height in 16 bits each, hence 65535.
    r.maxWidth = r.maxHeight = codec->id == AV_CODEC_ID_MJPEG ? 65535 : 16384;
    r.defaultQuality = lossy ? 512 : 1024;
    r.defaultKeyFrameRate = r.canDelta ? 24 : 0;
    return r;
}

QT32Service::QT32AudioCodecData audioRecord(const ExportCodec& entry, const AVCodec* codec)
{
    QT32Service::QT32AudioCodecData r;
    r.codecID = int32_t(entry.fourCC);
    r.codecName = zereviz::utility::UTF8to16(entry.name);
    // Different layouts can have the same number of channels, such as the two forms of 5.1 with 6
    // each; the set keeps one of them and sorts the counts.
    std::set<int32_t> channels;
    if (codec->ch_layouts)
        for (const AVChannelLayout* l = codec->ch_layouts; l->nb_channels != 0; ++l)
            channels.insert(l->nb_channels);
    // An encoder that lists no layouts is offered with every count from 1 to 8.
    if (channels.empty())
        channels = {1, 2, 3, 4, 5, 6, 7, 8};
    r.audioChannelsArray.assign(channels.begin(), channels.end());
    if (codec->supported_samplerates && codec->supported_samplerates[0] != 0) {
        // Both limits start from the first rate and then widen, so the list need not be sorted:
        // 48000, 32000, 44100, 0 gives 32000 to 48000. The closing 0 must not reach the minimum.
        r.supportedSampleRateMin = r.supportedSampleRateMax = codec->supported_samplerates[0];
        for (const int* s = codec->supported_samplerates; *s != 0; ++s) {
            r.supportedSampleRateMin = std::min(r.supportedSampleRateMin, double(*s));
            r.supportedSampleRateMax = std::max(r.supportedSampleRateMax, double(*s));
        }
    } else {
        r.supportedSampleRateMin = 8000.0;
        r.supportedSampleRateMax = 192000.0;
    }
    return r;
}

} // namespace

const std::vector<ExportCodec>& ExportCodecTable()
{
    // Built once, on the first call, and never changed, so the returned reference stays valid and
    // can be read from several threads. The order here is the order of the lists the client gets.
    // The encoder name must be spelled as libavcodec spells it, or the entry silently drops out of
    // them.
    static const std::vector<ExportCodec> table = {
        {FourCC("jpeg"), "mjpeg", "JPEG", true},
        {FourCC("png "), "png", "PNG", true},
        {FourCC("rpza"), "rpza", "RPZA", true},
        {FourCC("raw "), "rawvideo", "Uncompressed", true},
        {FourCC("avc1"), "libx264", "H.264", true},
        {FourCC("mp4v"), "mpeg4", "MPEG-4 Video", true},
        {FourCC("lpcm"), "pcm_s24le", "Linear PCM", false},
        {FourCC("sowt"), "pcm_s16le", "16-bit Little Endian", false},
        {FourCC("twos"), "pcm_s16be", "16-bit Big Endian", false},
        {FourCC("aac "), "aac", "AAC", false},
        {FourCC("alac"), "alac", "Lossless", false},
    };
    return table;
}

std::vector<QT32Service::QT32VideoCodecData> VideoCodecs()
{
    std::vector<QT32Service::QT32VideoCodecData> out;
    for (const ExportCodec& e : ExportCodecTable())
        if (e.video)
            if (const AVCodec* c = avcodec_find_encoder_by_name(e.encoder))
                out.push_back(videoRecord(e, c));
    return out;
}

std::vector<QT32Service::QT32AudioCodecData> AudioCodecs()
{
    std::vector<QT32Service::QT32AudioCodecData> out;
    for (const ExportCodec& e : ExportCodecTable())
        if (!e.video)
            if (const AVCodec* c = avcodec_find_encoder_by_name(e.encoder))
                out.push_back(audioRecord(e, c));
    return out;
}

// The keys, prefix included, are what the client looks up, so a renamed key is a lost field.
Variant VideoCodecVariant(const QT32Service::QT32VideoCodecData& r)
{
    Variant o = MakeObject();
    // Codes are signed in the record. Going through uint32_t before widening keeps a code with its
    // top bit set from turning into a huge 64-bit number.
    AddToObject(o, "inCodecData.subType", hold(uint64_t(uint32_t(r.subType))));
    AddToObject(o, "inCodecData.vendor", hold(uint64_t(uint32_t(r.vendor))));
    AddToObject(o, "inCodecData.name", plain(r.name));
    AddToObject(o, "inCodecData.canSetDataRate", hold(r.canSetDataRate));
    AddToObject(o, "inCodecData.videoDepthsArray", intArray(r.videoDepthsArray));
    AddToObject(o, "inCodecData.canDelta", hold(r.canDelta));
    AddToObject(o, "inCodecData.canDoQuality", hold(r.canDoQuality));
    AddToObject(o, "inCodecData.hasSetup", hold(r.hasSetup));
    AddToObject(o, "inCodecData.fixedFieldType", hold(int64_t(r.fixedFieldType)));
    Variant rates = MakeArray();
    for (const auto& rate : r.fixedFrameRates) {
        Variant e = MakeObject();
        // A rate travels as its ticks per frame, not as frames per second.
        AddToObject(e, "ticksperframe", hold(int64_t(rate.GetTicksPerFrame())));
        AppendToArray(rates, e);
    }
    AddToObject(o, "inCodecData.fixedFrameRates", rates);
    AddToObject(o, "inCodecData.minWidth", hold(int64_t(r.minWidth)));
    AddToObject(o, "inCodecData.minHeight", hold(int64_t(r.minHeight)));
    AddToObject(o, "inCodecData.maxWidth", hold(int64_t(r.maxWidth)));
    AddToObject(o, "inCodecData.maxHeight", hold(int64_t(r.maxHeight)));
    Variant pars = MakeArray();
    for (const auto& par : r.fixedPARs) {
        Variant e = MakeObject();
        AddToObject(e, "numerator", hold(int64_t(par.GetNumerator())));
        AddToObject(e, "denominator", hold(int64_t(par.GetDenominator())));
        AppendToArray(pars, e);
    }
    AddToObject(o, "inCodecData.fixedPARs", pars);
    AddToObject(o, "inCodecData.defaultQuality", hold(int64_t(r.defaultQuality)));
    AddToObject(o, "inCodecData.defaultKeyFrameRate", hold(int64_t(r.defaultKeyFrameRate)));
    AddToObject(o, "inCodecData.doesReorder", hold(r.doesReorder));
    AddToObject(o, "inCodecData.notICMCodec", hold(r.notICMCodec));
    AddToObject(o, "inCodecData.codecSupportsYUVPixelFormat", hold(r.codecSupportsYUVPixelFormat));
    AddToObject(o, "inCodecData.codecPixelFormat", hold(uint64_t(uint32_t(r.codecPixelFormat))));
    AddToObject(o, "inCodecData.supports8BitGrayscale", hold(r.supports8BitGrayscale));
    return o;
}

Variant AudioCodecVariant(const QT32Service::QT32AudioCodecData& r)
{
    Variant o = MakeObject();
    AddToObject(o, "inAudioCodecData.codecID", hold(uint64_t(uint32_t(r.codecID))));
    AddToObject(o, "inAudioCodecData.codecName", plain(r.codecName));
    AddToObject(o, "inAudioCodecData.hasSetup", hold(r.hasSetup));
    AddToObject(o, "inAudioCodecData.audioChannelsArray", intArray(r.audioChannelsArray));
    AddToObject(o, "inAudioCodecData.supportedSampleRateMin", hold(r.supportedSampleRateMin));
    AddToObject(o, "inAudioCodecData.supportedSampleRateMax", hold(r.supportedSampleRateMax));
    return o;
}

// Works in one pass from the left, so a character produced by one escape is never read as the
// start of another: backslash, backslash, quote becomes backslash, quote. A backslash before any
// other character, or at the very end, stays as it is.
UTF16String UnescapeClientString(const UTF16String& text)
{
    UTF16String out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'\\' || text[i + 1] == u'"'))
            ++i;
        out += text[i];
    }
    return out;
}

void BindMethods(qelmarshal::RPCServer& server)
{
    using qelmarshal::Responder;
    // Only reports the setting; the other handlers bound here do not consult it and answer either
    // way.
    server.BindMethod("IsQuicktimePresent",
                      [](const Variant&, const Responder& r) { r.Reply(valueReply(hold(presentSetting()))); });
    server.BindMethod("GetQuicktimeExportVideoCodecs", [](const Variant&, const Responder& r) {
        Variant list = MakeArray();
        for (const auto& c : VideoCodecs())
            AppendToArray(list, VideoCodecVariant(c));
        r.Reply(valueReply(list));
    });
    server.BindMethod("GetQuicktimeExportAudioCodecs", [](const Variant&, const Responder& r) {
        Variant list = MakeArray();
        for (const auto& c : AudioCodecs())
            AppendToArray(list, AudioCodecVariant(c));
        r.Reply(valueReply(list));
    });
    server.BindMethod("GetQTServerProcessID",
                      [](const Variant&, const Responder& r) { r.Reply(valueReply(hold(uint64_t(::getpid())))); });
    BindReadingMethods(server);
    BindExportMethods(server);
    BindVideoOutMethods(server);
    // Catches calls to names not bound above, so the client gets an error with the method's name
    // in it rather than no answer.
    server.BindDefaultMethod([](const std::string& method, const Variant&, const Responder& r) {
        r.Error(-32601, u"not answered by this server: " + zereviz::utility::UTF8to16(method));
    });
}

} // namespace movieserver
