// The audio compression manager over libavcodec: four drivers (IMA ADPCM,
// ADPCM, A-law, mu-law), each with the PCM tag and its own, and streams
// that code 16-bit PCM into the driver's format or back (the coding in the
// module of CodecModule.h).
#include "AudioCompression/AudioCompression.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CodecModule.h"
#include "LazyModule/LazyModule.h"

namespace {

// Seven rates, each offered in mono and stereo, give the 14 formats per tag that
// acmFormatTagDetails answers as a literal. A change in this list needs that number changed too.
constexpr uint32_t kRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
constexpr uint16_t kManufacturer = 0x5156; // this system's own drivers
// Written by CodedFormat into the ADPCM format's own bytes: 7 pairs of 16-bit values, 28 bytes.
constexpr int16_t kAdpcmCoefficients[7][2] = {{256, 0}, {512, -256}, {0, 0},     {192, 64},
                                              {240, 0}, {460, -208}, {392, -232}};

// One entry of the driver table. Where both tags are present PCM comes first and the driver's own
// tag last; the format functions rely on this by looking at the front and the back of the list.
struct Driver {
    uint16_t manufacturerId;
    std::vector<uint16_t> tags; // index order
    std::string tagName;        // of the driver's own tag
    bool pcmRates;
    bool codes; // a built-in coder
};

// Guards the driver table. It is not recursive, so code that holds it must not call DriverOf,
// which takes it again.
std::mutex gMutex;
std::vector<Driver>& Drivers()
{
    static std::vector<Driver> drivers = {
        {kManufacturer, {kAcmFormatTagPCM, kAcmFormatTagIMAADPCM}, "IMA ADPCM", true, true},
        {kManufacturer, {kAcmFormatTagPCM, kAcmFormatTagADPCM}, "ADPCM", true, true},
        {kManufacturer, {kAcmFormatTagPCM, kAcmFormatTagALaw}, "A-Law", true, true},
        {kManufacturer, {kAcmFormatTagPCM, kAcmFormatTagMuLaw}, "u-Law", true, true},
    };
    return drivers;
}
constexpr size_t kBuiltInDrivers = 4;

// Driver IDs are table positions counted from 1, so 0 is never valid and the first built-in driver
// has ID 1. An ID past the end gives null, which the callers turn into kAcmErrInvalHandle.
const Driver* DriverOf(AcmDriverId id)
{
    std::lock_guard<std::mutex> lock(gMutex);
    return id >= 1 && id <= Drivers().size() ? &Drivers()[id - 1] : nullptr;
}

bool IsCoded(uint16_t tag)
{
    return tag == kAcmFormatTagIMAADPCM || tag == kAcmFormatTagADPCM || tag == kAcmFormatTagALaw ||
           tag == kAcmFormatTagMuLaw;
}

// Block size in bytes, growing with the rate: 11025 Hz mono gives 256, 22050 Hz stereo 512 * 2 =
// 1024, 44100 Hz stereo 2048. The results for one or two channels are powers of two, which
// acmStreamOpen demands of ADPCM blocks.
uint16_t AdpcmBlock(uint32_t rate, uint16_t channels)
{
    return uint16_t((rate <= 11025 ? 256 : rate <= 22050 ? 512 : 1024) * channels);
}

// Samples per channel in one block: the block header is taken off, the rest holds 4 bits a sample,
// and the samples kept in the header itself are added back.
uint32_t SamplesPerBlock(uint16_t tag, uint16_t blockAlign, uint16_t channels)
{
    // A 4-byte header per channel carries one sample. Mono with 256 bytes: 252 * 8 / 4 + 1 = 505;
    // stereo with 512 bytes gives 505 as well.
    if (tag == kAcmFormatTagIMAADPCM)
        return uint32_t((blockAlign - 4 * channels) * 8 / (4 * channels) + 1);
    // A 7-byte header per channel carries two samples. Mono with 256 bytes: 249 * 2 + 2 = 500.
    if (tag == kAcmFormatTagADPCM)
        return uint32_t((blockAlign - 7 * channels) * 2 / channels + 2);
    return 1;
}

// The compressed format of the tag at a rate (18 bytes and its own).
std::vector<uint8_t> CodedFormat(uint16_t tag, uint16_t channels, uint32_t rate)
{
    AcmWaveFormat f{};
    f.formatTag = tag;
    f.channels = channels;
    f.samplesPerSec = rate;
    std::vector<uint8_t> extra;
    // Appends the low byte first, whatever the host's byte order. Negative coefficients come out
    // in two's complement: -256 becomes 00 FF.
    auto le16 = [&extra](int v) {
        extra.push_back(uint8_t(v));
        extra.push_back(uint8_t(v >> 8));
    };
    if (tag == kAcmFormatTagALaw || tag == kAcmFormatTagMuLaw) {
        f.bitsPerSample = 8;
        f.blockAlign = channels;
        f.avgBytesPerSec = rate * channels;
    } else {
        f.bitsPerSample = 4;
        f.blockAlign = AdpcmBlock(rate, channels);
        const uint32_t spb = SamplesPerBlock(tag, f.blockAlign, channels);
        // Rounded to the nearest by adding half the divisor: IMA ADPCM at 8000 Hz mono gives (8000
        // * 256 + 252) / 505 = 4055. The product is 64-bit because acmFormatSuggest passes on the
        // caller's rate, which may be far above those in kRates.
        f.avgBytesPerSec = uint32_t((uint64_t(rate) * f.blockAlign + spb / 2) / spb);
        le16(int(spb));
        // ADPCM's own bytes are the samples per block, the count of coefficient pairs and the
        // pairs: 2 + 2 + 28 = 32. With the 18-byte head that makes the 50 bytes
        // acmFormatTagDetails reports; IMA ADPCM has just the first 2, so 20.
        if (tag == kAcmFormatTagADPCM) {
            le16(7);
            for (const auto& c : kAdpcmCoefficients) {
                le16(c[0]);
                le16(c[1]);
            }
        }
    }
    f.cbSize = uint16_t(extra.size());
    std::vector<uint8_t> out(sizeof(f) + extra.size());
    std::memcpy(out.data(), &f, sizeof(f));
    if (!extra.empty())
        std::memcpy(out.data() + sizeof(f), extra.data(), extra.size());
    return out;
}

std::vector<uint8_t> PcmFormat(uint16_t channels, uint32_t rate)
{
    AcmWaveFormat f{};
    f.formatTag = kAcmFormatTagPCM;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = 16;
    f.blockAlign = uint16_t(2 * channels);
    f.avgBytesPerSec = rate * f.blockAlign;
    std::vector<uint8_t> out(sizeof(f));
    std::memcpy(out.data(), &f, sizeof(f));
    return out;
}

// Copies the 18-byte head out of a caller's buffer or a byte vector. The format's own bytes are
// left behind, so code that needs them must keep the original pointer.
AcmWaveFormat HeadOf(const AcmWaveFormat* f)
{
    AcmWaveFormat h;
    std::memcpy(&h, f, sizeof(h));
    return h;
}

// The one PCM shape a stream accepts. Since acmStreamOpen also demands equal channels on both
// sides, this check limits the compressed side to one or two channels too and keeps the block
// arithmetic from dividing by zero.
bool IsPcm16(const AcmWaveFormat& f)
{
    return f.formatTag == kAcmFormatTagPCM && f.bitsPerSample == 16 && (f.channels == 1 || f.channels == 2) &&
           f.samplesPerSec > 0;
}

} // namespace

// Holds the ID and no pointer into the table, so each call looks the driver up again. A handle to
// a test driver removed by acmTestResetDrivers then answers kAcmErrInvalHandle, unless a new
// driver has taken its ID.
struct AcmDriver {
    AcmDriverId id;
};

// The state of one conversion. Input that does not fill a block waits in one of the pending
// buffers, coded data the caller had no room for waits in `output`, and acmStreamConvert moves
// data through them in order.
struct AcmStream {
    bool encode = true;
    AcmWaveFormat coded{};
    uint16_t channels = 0;
    uint32_t samplesPerBlock = 1; // per channel
    // For ADPCM the format's block; for the logarithmic codes just a working portion of 4096
    // samples per channel.
    uint32_t blockBytes = 1;
    const acm::codec::Entries* module = nullptr;
    void* coder = nullptr;               // the module's
    std::vector<int16_t> pendingSamples; // encoding: interleaved
    std::vector<uint8_t> pendingBytes;   // decoding
    std::vector<uint8_t> output;         // coded but not yet handed out

    // The coder exists only once the module's open has stored it, so a stream dropped halfway
    // through acmStreamOpen may have none to close.
    ~AcmStream()
    {
        if (coder)
            module->close(coder);
    }

    // Codes one block of samples (padded with silence) into `output`.
    bool EncodeBlock(const int16_t* samples, uint32_t count)
    {
        // ADPCM codes whole blocks (the last padded with silence); the
        // logarithmic codes take any count.
        const bool adpcm = coded.formatTag == kAcmFormatTagIMAADPCM || coded.formatTag == kAcmFormatTagADPCM;
        // `count` is the samples per channel at hand, the next argument the number to code. A last
        // IMA ADPCM block with 200 of its 505 samples passes 200 and 505, and the difference is
        // padding. The module must append to `output`, which may still hold earlier blocks.
        return module->encode(coder, samples, count, adpcm ? samplesPerBlock : count, &output);
    }

    bool DecodeBlock(const uint8_t* bytes, uint32_t count) { return module->decode(coder, bytes, count, &output); }
};

namespace acm::codec {

bool OpenModule(const std::string& path, Entries& out, std::string& error)
{
    void *open = nullptr, *close = nullptr, *encode = nullptr, *decode = nullptr;
    if (!lazymodule::Open(path, "the audio coder module",
                          {{"AcmCodecOpen", &open},
                           {"AcmCodecClose", &close},
                           {"AcmCodecEncode", &encode},
                           {"AcmCodecDecode", &decode}},
                          error))
        return false;
    // The entries are filled in only after the module opened, so a failure leaves `out` as it was.
    out.open = reinterpret_cast<AcmCodecOpenFunc>(open);
    out.close = reinterpret_cast<AcmCodecCloseFunc>(close);
    out.encode = reinterpret_cast<AcmCodecEncodeFunc>(encode);
    out.decode = reinterpret_cast<AcmCodecDecodeFunc>(decode);
    return true;
}

const Entries* Module()
{
    // Loaded on the first call, which the language makes thread-safe for a static local. The
    // result is kept even when it is null: a failed load is not tried again, and each later
    // acmStreamOpen that gets this far answers kAcmErrNoDriver.
    static const Entries* module = lazymodule::OpenBeside<Entries>(reinterpret_cast<void*>(&acmStreamOpen),
                                                                   kModuleFileName, "AudioCompression", OpenModule);
    return module;
}

} // namespace acm::codec

extern "C" {

int32_t acmDriverEnum(AcmDriverEnumCallback callback, void* context, uint32_t)
{
    if (!callback)
        return kAcmErrInvalParam;
    // The count is read under the lock, but the callbacks run without it, because a callback will
    // usually call acmDriverDetails or acmDriverOpen, and those take the same mutex. Drivers added
    // meanwhile are not listed in this run.
    size_t count;
    {
        std::lock_guard<std::mutex> lock(gMutex);
        count = Drivers().size();
    }
    for (size_t i = 0; i < count; ++i)
        if (!callback(AcmDriverId(i + 1), context, 0))
            break;
    return kAcmNoError;
}

int32_t acmDriverDetails(AcmDriverId id, AcmDriverDetails* details, uint32_t)
{
    const Driver* d = DriverOf(id);
    if (!d)
        return kAcmErrInvalHandle;
    if (!details || details->size < sizeof(AcmDriverDetails))
        return kAcmErrInvalParam;
    details->manufacturerId = d->manufacturerId;
    details->productId = uint16_t(id);
    details->formatTagCount = uint32_t(d->tags.size());
    std::memset(details->shortName, 0, sizeof(details->shortName));
    std::memset(details->longName, 0, sizeof(details->longName));
    // Stops at 31 characters so that the zeroed shortName keeps its terminator. The cast through
    // uint8_t keeps a byte above 0x7F from being sign-extended into a wrong 16-bit character.
    for (size_t i = 0; i < d->tagName.size() && i < 31; ++i)
        details->shortName[i] = details->longName[i] = AcmChar(uint8_t(d->tagName[i]));
    return kAcmNoError;
}

int32_t acmDriverOpen(AcmDriverHandle* out, AcmDriverId id, uint32_t)
{
    if (!out)
        return kAcmErrInvalParam;
    *out = nullptr;
    if (!DriverOf(id))
        return kAcmErrInvalHandle;
    *out = new AcmDriver{id};
    return kAcmNoError;
}

int32_t acmDriverClose(AcmDriverHandle handle, uint32_t)
{
    if (!handle)
        return kAcmErrInvalHandle;
    delete handle;
    return kAcmNoError;
}

int32_t acmFormatTagDetails(AcmDriverHandle handle, AcmFormatTagDetails* details, uint32_t flags)
{
    const Driver* d = handle ? DriverOf(handle->id) : nullptr;
    if (!d)
        return kAcmErrInvalHandle;
    if (!details || details->size < sizeof(AcmFormatTagDetails) || flags != kAcmFormatTagDetailsIndex)
        return kAcmErrInvalParam;
    // Index 0 is PCM and 1 the own tag for the built-in drivers. Running past the last tag gives
    // kAcmErrNotPossible, which a caller counting upwards can take as the end.
    if (details->formatTagIndex >= d->tags.size())
        return kAcmErrNotPossible;
    const uint16_t tag = d->tags[details->formatTagIndex];
    details->formatTag = tag;
    // Head plus own bytes, as CodedFormat builds them: 18 + 32 for ADPCM, 18 + 2 for IMA ADPCM,
    // and the bare head for the others.
    details->formatSize = tag == kAcmFormatTagADPCM ? 50 : tag == kAcmFormatTagIMAADPCM ? 20 : 18;
    details->support = 0;
    details->standardFormats = tag == kAcmFormatTagPCM ? (d->pcmRates ? 14 : 0) : d->codes ? 14 : 0;
    std::memset(details->name, 0, sizeof(details->name));
    const std::string name = tag == kAcmFormatTagPCM ? "PCM" : d->tagName;
    for (size_t i = 0; i < name.size() && i < 47; ++i)
        details->name[i] = AcmChar(uint8_t(name[i]));
    return kAcmNoError;
}

// Builds the whole list first, then feeds it to the callback through the caller's single buffer.
// Each round overwrites the one before, so a callback must copy what it wants to keep. A built-in
// driver with flags 0 lists 28 formats: 14 PCM, then 14 of its own, each rate in mono before
// stereo.
int32_t acmFormatEnum(AcmDriverHandle handle, AcmFormatDetails* details, AcmFormatEnumCallback callback, void* context,
                      uint32_t flags)
{
    const Driver* d = handle ? DriverOf(handle->id) : nullptr;
    if (!d)
        return kAcmErrInvalHandle;
    if (!details || !callback || !details->format || details->formatSize < sizeof(AcmWaveFormat))
        return kAcmErrInvalParam;
    std::vector<std::vector<uint8_t>> formats;
    // Zero when the driver has fewer than two tags, PCM alone for instance.
    const uint16_t own = d->tags.size() > 1 ? d->tags.back() : 0;
    const bool hasPcm = !d->tags.empty() && d->tags.front() == kAcmFormatTagPCM;
    if (flags & kAcmFormatEnumInput) {
        // The PCM formats that convert to the asked tag.
        const uint16_t wanted = HeadOf(details->format).formatTag;
        if (hasPcm && d->pcmRates && wanted == own && d->codes)
            for (uint32_t rate : kRates)
                for (uint16_t ch : {1, 2})
                    formats.push_back(PcmFormat(ch, rate));
    } else {
        if (hasPcm && d->pcmRates)
            for (uint32_t rate : kRates)
                for (uint16_t ch : {1, 2})
                    formats.push_back(PcmFormat(ch, rate));
        if (d->codes)
            for (uint32_t rate : kRates)
                for (uint16_t ch : {1, 2})
                    formats.push_back(CodedFormat(own, ch, rate));
    }
    uint32_t index = 0;
    for (const auto& f : formats) {
        std::memset(details->format, 0, details->formatSize);
        // A buffer of just 18 bytes gets the head without the format's own bytes, yet cbSize still
        // tells their full length. A caller can size the buffer by formatSize from
        // acmFormatTagDetails.
        std::memcpy(details->format, f.data(), std::min<size_t>(f.size(), details->formatSize));
        details->formatIndex = index++;
        details->formatTag = HeadOf(details->format).formatTag;
        if (!callback(handle->id, details, context, 0))
            break;
    }
    return kAcmNoError;
}

int32_t acmFormatSuggest(AcmDriverHandle handle, const AcmWaveFormat* source, AcmWaveFormat* destination,
                         uint32_t destinationSize, uint32_t flags)
{
    const Driver* d = handle ? DriverOf(handle->id) : nullptr;
    if (!d)
        return kAcmErrInvalHandle;
    if (!source || !destination || destinationSize < sizeof(AcmWaveFormat))
        return kAcmErrInvalParam;
    const AcmWaveFormat src = HeadOf(source);
    const uint16_t own = d->tags.size() > 1 ? d->tags.back() : 0;
    // Without kAcmSuggestFormatTag the target is the driver's own tag, so a compressed source then
    // ends in kAcmErrNotPossible; to get the PCM side the caller must ask for the PCM tag.
    const uint16_t tag = (flags & kAcmSuggestFormatTag) ? HeadOf(destination).formatTag : own;
    if (!d->codes)
        return kAcmErrNotPossible;
    std::vector<uint8_t> out;
    if (tag == own && src.formatTag == kAcmFormatTagPCM && (src.channels == 1 || src.channels == 2) &&
        src.samplesPerSec > 0 && src.bitsPerSample == 16)
        out = CodedFormat(own, src.channels, src.samplesPerSec);
    else if (tag == kAcmFormatTagPCM && src.formatTag == own && (src.channels == 1 || src.channels == 2) &&
             src.samplesPerSec > 0)
        out = PcmFormat(src.channels, src.samplesPerSec);
    else
        return kAcmErrNotPossible;
    // The asked bit depth is a condition, not an input: 16 for PCM, 4 for the ADPCM tags and 8 for
    // the logarithmic ones, otherwise no suggestion. It is read from the destination before the
    // result overwrites that buffer.
    if ((flags & kAcmSuggestBitsPerSample) &&
        HeadOf(destination).bitsPerSample != HeadOf(reinterpret_cast<const AcmWaveFormat*>(out.data())).bitsPerSample)
        return kAcmErrNotPossible;
    if (out.size() > destinationSize)
        return kAcmErrNotPossible;
    std::memcpy(destination, out.data(), out.size());
    return kAcmNoError;
}

// The direction follows from the two formats alone: one side must be 16-bit PCM, the other a tag
// of IsCoded. The driver handle, the callback and the flags play no part, and conversion happens
// within acmStreamConvert.
int32_t acmStreamOpen(AcmStreamHandle* out, AcmDriverHandle, const AcmWaveFormat* source,
                      const AcmWaveFormat* destination, void*, uintptr_t, uintptr_t, uint32_t)
{
    if (!out || !source || !destination)
        return kAcmErrInvalParam;
    *out = nullptr;
    const AcmWaveFormat src = HeadOf(source);
    const AcmWaveFormat dst = HeadOf(destination);
    const bool encode = IsPcm16(src) && IsCoded(dst.formatTag);
    const bool decode = IsPcm16(dst) && IsCoded(src.formatTag);
    // Channels and rate must match, since a stream neither mixes nor resamples.
    if ((!encode && !decode) || src.channels != dst.channels || src.samplesPerSec != dst.samplesPerSec)
        return kAcmErrNotPossible;
    const AcmWaveFormat coded = encode ? dst : src;
    // `coded` is only the head; this pointer keeps the way to the own bytes behind it, which the
    // coder needs.
    const AcmWaveFormat* codedFull = encode ? destination : source;
    // ADPCM needs its full 32 own bytes, coefficients included. The logarithmic codes use one byte
    // per sample, so their block must equal the channel count.
    if (coded.blockAlign == 0 || (coded.formatTag == kAcmFormatTagADPCM && coded.cbSize < 32) ||
        ((coded.formatTag == kAcmFormatTagALaw || coded.formatTag == kAcmFormatTagMuLaw) &&
         coded.blockAlign != coded.channels))
        return kAcmErrNotPossible;

    // Owned here until the very end, so every early return below destroys the stream and closes a
    // coder already stored.
    auto stream = std::make_unique<AcmStream>();
    stream->encode = encode;
    stream->coded = coded;
    stream->channels = coded.channels;
    const bool adpcm = coded.formatTag == kAcmFormatTagIMAADPCM || coded.formatTag == kAcmFormatTagADPCM;
    stream->samplesPerBlock = adpcm ? SamplesPerBlock(coded.formatTag, coded.blockAlign, coded.channels) : 4096;
    stream->blockBytes = adpcm ? coded.blockAlign : 4096u * coded.channels;
    // At least 8 bytes per channel leaves room for data behind either block header. The second
    // test clears the lowest set bit, so only powers of two pass: 256 & 255 is 0, but 384 & 383 is
    // 256 and is refused.
    if (adpcm && (coded.blockAlign < 8 * coded.channels || (coded.blockAlign & (coded.blockAlign - 1))))
        return kAcmErrNotPossible;

    stream->module = acm::codec::Module();
    if (!stream->module)
        return kAcmErrNoDriver;
    AcmCodecSetup setup{};
    setup.encode = encode;
    setup.coded = coded;
    setup.extra = reinterpret_cast<const uint8_t*>(codedFull) + sizeof(AcmWaveFormat);
    setup.samplesPerBlock = stream->samplesPerBlock;
    if (const int32_t r = stream->module->open(&setup, &stream->coder); r != kAcmNoError)
        return r;
    *out = stream.release();
    return kAcmNoError;
}

int32_t acmStreamClose(AcmStreamHandle stream, uint32_t)
{
    if (!stream)
        return kAcmErrInvalHandle;
    delete stream;
    return kAcmNoError;
}

int32_t acmStreamSize(AcmStreamHandle s, uint32_t bytes, uint32_t* out, uint32_t flags)
{
    if (!s)
        return kAcmErrInvalHandle;
    if (!out)
        return kAcmErrInvalParam;
    *out = 0;
    const bool adpcm = s->coded.formatTag == kAcmFormatTagIMAADPCM || s->coded.formatTag == kAcmFormatTagADPCM;
    // The logarithmic codes are counted in single sample frames here, not in the 4096-sample
    // working portions, so sizes come out exact.
    const uint64_t pcmBlock = uint64_t(adpcm ? s->samplesPerBlock : 1) * s->channels * 2;
    const uint64_t codedBlock = adpcm ? s->coded.blockAlign : s->channels;
    // True when `bytes` counts PCM, which is the encoder's source or the decoder's destination.
    const bool fromPcm =
        (s->encode && flags == kAcmStreamSizeSource) || (!s->encode && flags == kAcmStreamSizeDestination);
    uint64_t size;
    if (flags != kAcmStreamSizeSource && flags != kAcmStreamSizeDestination)
        return kAcmErrInvalFlag;
    if (fromPcm) {
        // PCM bytes to coded bytes: the encoder's side, blocks rounded up;
        // the decoder's side, whole blocks only.
        const uint64_t blocks = s->encode ? (bytes + pcmBlock - 1) / pcmBlock : bytes / pcmBlock;
        size = blocks * codedBlock;
    } else {
        // The same pairing turned round: 600 coded bytes hold 2 whole blocks for the encoder to
        // fill, 2020 PCM bytes, but count as 3 for a decoder, 3030 bytes, because a cut last block
        // still needs room.
        const uint64_t blocks = s->encode ? bytes / codedBlock : (bytes + codedBlock - 1) / codedBlock;
        size = blocks * pcmBlock;
    }
    // Zero means that not one block fits, or that `bytes` was 0.
    if (size == 0 || size > UINT32_MAX)
        return kAcmErrNotPossible;
    *out = uint32_t(size);
    return kAcmNoError;
}

int32_t acmStreamPrepareHeader(AcmStreamHandle s, AcmStreamHeader* h, uint32_t)
{
    if (!s)
        return kAcmErrInvalHandle;
    if (!h || h->size < sizeof(AcmStreamHeader) || !h->source || !h->destination)
        return kAcmErrInvalParam;
    // Preparing only checks the header and marks it. The assignment also clears a
    // kAcmStreamHeaderDone left from earlier use.
    h->status = kAcmStreamHeaderPrepared;
    return kAcmNoError;
}

int32_t acmStreamUnprepareHeader(AcmStreamHandle s, AcmStreamHeader* h, uint32_t)
{
    if (!s)
        return kAcmErrInvalHandle;
    if (!h || !(h->status & kAcmStreamHeaderPrepared))
        return kAcmErrUnprepared;
    h->status &= ~uint32_t(kAcmStreamHeaderPrepared);
    return kAcmNoError;
}

int32_t acmStreamConvert(AcmStreamHandle s, AcmStreamHeader* h, uint32_t flags)
{
    if (!s)
        return kAcmErrInvalHandle;
    if (!h || !(h->status & kAcmStreamHeaderPrepared))
        return kAcmErrUnprepared;
    const bool end = (flags & kAcmConvertEnd) != 0;
    // The source is taken over into the stream's own buffers, so the caller need not offer a
    // remainder again.
    h->sourceLengthUsed = h->sourceLength;
    h->destinationLengthUsed = 0;
    if (s->encode) {
        const size_t count = h->sourceLength / 2;
        const size_t at = s->pendingSamples.size();
        s->pendingSamples.resize(at + count);
        std::memcpy(s->pendingSamples.data() + at, h->source, count * 2);
        const size_t blockSamples = size_t(s->samplesPerBlock) * s->channels;
        size_t used = 0;
        // Codes whole blocks, and with kAcmConvertEnd the short rest as well. For mono blocks of
        // 505 samples, 1200 samples give two blocks and leave 190 waiting; at the end those 190
        // become a third block.
        while (s->pendingSamples.size() - used >= blockSamples || (end && s->pendingSamples.size() > used)) {
            const size_t n = std::min(blockSamples, s->pendingSamples.size() - used);
            if (!s->EncodeBlock(s->pendingSamples.data() + used, uint32_t(n / s->channels)))
                return kAcmErrError;
            used += n;
        }
        // Removed once after the loop, so the rest moves to the front a single time instead of
        // after each block.
        s->pendingSamples.erase(s->pendingSamples.begin(), s->pendingSamples.begin() + ptrdiff_t(used));
    } else {
        s->pendingBytes.insert(s->pendingBytes.end(), h->source, h->source + h->sourceLength);
        const size_t block = s->coded.formatTag == kAcmFormatTagIMAADPCM || s->coded.formatTag == kAcmFormatTagADPCM
                                 ? s->coded.blockAlign
                                 : s->blockBytes;
        size_t used = 0;
        // Bytes are gathered the same way, since a source buffer may end in the middle of a block.
        // With kAcmConvertEnd the decoder is given the short rest with its true length.
        while (s->pendingBytes.size() - used >= block || (end && s->pendingBytes.size() > used)) {
            const size_t n = std::min(block, s->pendingBytes.size() - used);
            if (!s->DecodeBlock(s->pendingBytes.data() + used, uint32_t(n)))
                return kAcmErrError;
            used += n;
        }
        s->pendingBytes.erase(s->pendingBytes.begin(), s->pendingBytes.begin() + ptrdiff_t(used));
    }
    // Hand out what fits; the rest waits for the next call.
    const size_t give = std::min<size_t>(s->output.size(), h->destinationLength);
    std::memcpy(h->destination, s->output.data(), give);
    s->output.erase(s->output.begin(), s->output.begin() + ptrdiff_t(give));
    h->destinationLengthUsed = uint32_t(give);
    h->status |= kAcmStreamHeaderDone;
    return kAcmNoError;
}

int32_t acmTestAddDriver(const AcmTestDriver* driver)
{
    if (!driver)
        return kAcmErrInvalParam;
    Driver d;
    d.manufacturerId = driver->manufacturerId;
    // The order matters: acmFormatEnum recognises PCM by the first tag and takes the last of
    // several as the driver's own.
    if (driver->hasPcmTag)
        d.tags.push_back(kAcmFormatTagPCM);
    if (driver->ownTag)
        d.tags.push_back(driver->ownTag);
    d.tagName = driver->tagName ? driver->tagName : "Test";
    d.pcmRates = driver->hasPcmRates != 0 && driver->hasPcmTag != 0;
    // Makes acmFormatSuggest refuse and keeps compressed formats out of acmFormatEnum.
    d.codes = false;
    std::lock_guard<std::mutex> lock(gMutex);
    Drivers().push_back(d);
    return kAcmNoError;
}

void acmTestResetDrivers(void)
{
    std::lock_guard<std::mutex> lock(gMutex);
    // Cuts the table back to the built-in entries at its front, whose IDs 1 to 4 stay the same.
    Drivers().resize(kBuiltInDrivers);
}

} // extern "C"
