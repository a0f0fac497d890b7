// The Windows waveform exporter: uncompressed PCM or float audio, or audio
// coded by a compressor of the audio compression manager found at start-up.
// The file is written through the foundation library's file object.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "AudioCompression/AudioCompression.h"
#include "CodecTable.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "exporters/CwlExporterModule.h"
#include "qelcore/Localizer.h"

namespace {

using wavout::CodecTable;
using zereviz::UTF16String;

// Codec parameter value for uncompressed audio. It lies far above the compressor choices, which
// are numbered from 1 to at most kMaxCodecs (32).
constexpr int32_t kRaw = 0x52415720; // 'RAW '
constexpr int32_t kSuiteMissing = int32_t(0x80000001);
constexpr uint32_t kChunkFrames = 32768;
// Stays 65536 bytes below 2^32, which leaves room in the 32-bit RIFF size for the header and the
// pad byte on top of the sample data.
constexpr uint64_t kDataLimit = 0xFFFF0000ull;
// Divides evenly by the usual rates, so whole frames are whole ticks: 5292000 ticks a frame at
// 48000 Hz and 5760000 at 44100 Hz.
constexpr int64_t kDefaultTicksPerSecond = 254016000000LL;

constexpr char kCodec[] = "KSTVAudioCodec";
constexpr char kRate[] = "KSTVAudioRatePerSecond";
constexpr char kChannels[] = "KSTVAudioNumChannels";
constexpr char kSampleType[] = "KSTVAudioSampleType";

// Rates offered for uncompressed audio. RateName has a localized text for each; a rate added here
// without a case there is shown as plain digits.
constexpr int32_t kNamedRates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000, 88200, 96000};

UTF16String RateName(int32_t rate)
{
    switch (rate) {
    case 8000: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate8000=8000 Hz");
    case 11025: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate11025=11025 Hz");
    case 16000: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate16000=16000 Hz");
    case 22050: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate22050=22050 Hz");
    case 32000: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate32000=32000 Hz");
    case 44100: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate44100=44100 Hz");
    case 48000: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate48000=48000 Hz");
    case 88200: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate88200=88200 Hz");
    case 96000: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleRate96000=96000 Hz");
    default: {
        // A compressor's rate outside the named ones: its digits and " Hz".
        const std::string text = std::to_string(rate) + " Hz";
        // Digits and " Hz" are ASCII, so widening char by char gives valid UTF-16.
        return UTF16String(text.begin(), text.end());
    }
    }
}
UTF16String ChannelName(int32_t channels)
{
    switch (channels) {
    case 1: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/Mono=Mono");
    case 2: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/Stereo=Stereo");
    default: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/51=5.1");
    }
}
// Takes the parameter value (0 to 4), not the handler's sample type that SampleTypeOf returns.
UTF16String SampleTypeName(int32_t type)
{
    switch (type) {
    case 0: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleType_8Bit=8 bit");
    case 1: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleType_16Bit=16 bit");
    case 2: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleType_24Bit=24 bit");
    case 3: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleType_32Bit=32 bit");
    default: return zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/AudioSampleType_32BitFloat=32 bit float");
    }
}

// Turns the channel count stored in the parameter into the handler's channel type. Unknown counts
// give 0, which RunExport refuses along with type 4.
int32_t ChannelTypeOf(int32_t channels)
{
    switch (channels) {
    case 1: return 1;
    case 2: return 2;
    case 6: return 3;
    case 16: return 4;
    default: return 0;
    }
}
// Turns the sample type parameter into the handler's numbering, which is not a plain offset: 0
// becomes 1, but 1 to 4 become 3 to 6. An unknown value is treated like 16 bit.
int32_t SampleTypeOf(int32_t parameter)
{
    switch (parameter) {
    case 0: return 1;
    case 1: return 3;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    default: return 3;
    }
}

// Appends the low bytes of v, least significant first: 0x1234 with two bytes gives 0x34, 0x12.
// Higher bytes are cut off, so the caller must pick a width that holds the value.
void PutLE(std::vector<uint8_t>& out, uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(uint8_t(v >> (8 * i)));
}
void PutTag(std::vector<uint8_t>& out, const char (&tag)[5]) { out.insert(out.end(), tag, tag + 4); }

// frames = ticks * rate / ticks per second, without overflow.
int64_t TicksToFrames(int64_t ticks, int64_t rate, int64_t ticksPerSecond)
{
    // The product needs 128 bits: at 48000 Hz and the default tick rate it would pass the 64-bit
    // range after about 12.6 minutes. The division drops any part of a frame.
    return int64_t((__int128)ticks * rate / ticksPerSecond);
}

const uint8_t kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

// CollectInput stores the header of every format it is handed, whatever its tag. The order
// matters, because ChooseSourceFormat's rate search walks the list forwards and then backwards.
struct PcmRecords {
    std::vector<AcmWaveFormat> formats;
};

struct DriverIds {
    std::vector<AcmDriverId> ids;
};
int32_t CollectDriver(AcmDriverId id, void* context, uint32_t)
{
    static_cast<DriverIds*>(context)->ids.push_back(id);
    return 1;
}
int32_t CollectInput(AcmDriverId, AcmFormatDetails* details, void* context, uint32_t)
{
    AcmWaveFormat head;
    std::memcpy(&head, details->format, sizeof(head));
    static_cast<PcmRecords*>(context)->formats.push_back(head);
    return 1;
}

// Control runs from Startup, which builds the shared compressor table, to instances that work on
// their own copy of it. The parameter methods publish the compressors as choices and keep the
// rate, channel and sample type lists in step with the chosen one. RunExport then reads the stored
// parameters back and writes the file. Codec parameter value n stands for table entry n - 1, and
// the methods here rely on that numbering.
class WavOut : public cwl::CwlExporterModule<WavOut> {
public:
    WavOut() : mCodecs(wavout::CopyCodecTable()) {}

    // The table is built whether or not the info record could be filled, and the result depends on
    // that build alone. Finding no compressors is still a success with an empty table; the error
    // means the handle could not be allocated.
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        if (stdParms && stdParms->interfaceVer >= 3 && info) {
            info->fileType = 0x57415645; // 'WAVE'
            info->classID = 0x3F3F3F3F;
            const UTF16String name = zereviz::config::Localize("$$$/Framewell/Exporters/WavOut/Name=Windows Waveform");
            cwl::CopyText(info->fileTypeName, name.data(), name.size());
            cwl::CopyText(info->fileTypeDefaultExtension, "wav");
            info->canExportVideo = 0;
            info->canExportAudio = 1;
            info->interfaceVersion = 3;
            info->isCacheable = 1;
        }
        return wavout::BuildCodecTable() ? 0 : exResultOutOfMemory;
    }
    static int32_t Shutdown()
    {
        wavout::DisposeCodecTable();
        return 0;
    }

    // Adds 5.1 to the standard channel choices and then the compressor names. The lists that
    // depend on the codec are not narrowed here; PostProcessParams does that once the stored
    // parameters can be read.
    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        if (!mStandardParamSuite || !mExportParamSuite)
            return kSuiteMissing;
        mStandardParamSuite->AddStandardParams(id, 1);
        AddChoice(id, kChannels, 6, ChannelName(6));
        return AddCodecChoices(id);
    }

    // The format lists are rebuilt even when adding the codec names failed, provided the parameter
    // suite is there; the failure is still what gets returned.
    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        const int32_t result = AddCodecChoices(id);
        if (mExportParamSuite)
            RebuildFormatChoices(id, ReadInt(id, kCodec));
        return result;
    }

    // Rate, channels and sample type depend on the codec, so a change to any other parameter needs
    // no work.
    int32_t ParamChanged(exParamChangedRec* rec)
    {
        const char* changed = rec->changedParamIdentifier;
        // The length test comes first so that strcmp sees only a terminated string. An identifier
        // that fills the whole array without a terminator is ignored.
        if (strnlen(changed, sizeof(rec->changedParamIdentifier)) < sizeof(rec->changedParamIdentifier) &&
            std::strcmp(changed, kCodec) == 0 && mExportParamSuite)
            RebuildFormatChoices(rec->head.exporterID, ReadInt(rec->head.exporterID, kCodec));
        return 0;
    }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardSummary(rec->exporterID, 1, int32_t(rec->exportAudio), rec->videoSummary,
                                                    rec->audioSummary);
        return 0;
    }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "wav");
        return 0;
    }

    int32_t RunExport() override;

private:
    // Attaches one value and its displayed name to a parameter. It uses the parameter suite
    // without a test, so callers must have checked it.
    void AddChoice(uint32_t id, const char* identifier, int32_t value, const UTF16String& name)
    {
        exParamValues v;
        std::memset(&v, 0, sizeof(v));
        v.intValue = value;
        // Copied so that a terminating zero can follow the text, since the suite gets a bare
        // pointer without a length.
        std::vector<exUnichar> text(name.begin(), name.end());
        text.push_back(0);
        mExportParamSuite->base.AddConstrainedValuePair(id, uint32_t(mGroupIndex), identifier, &v, text.data());
    }

    // Numbers the compressors from 1, which leaves 0 free to mean uncompressed: three table
    // entries become values 1, 2 and 3. The channel type passed on for localizing is 0 when the
    // info suite is absent, because the record was zeroed.
    int32_t AddCodecChoices(uint32_t id)
    {
        if (!mStandardParamSuite || !mExportParamSuite)
            return kSuiteMissing;
        exExportInfoValueRec info;
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        mStandardParamSuite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        for (int32_t i = 0; i < mCodecs.count; ++i) {
            const char16_t* name = mCodecs.names[i];
            AddChoice(id, kCodec, i + 1, UTF16String(name, std::char_traits<char16_t>::length(name)));
        }
        return 0;
    }

    // Decides which lists to show. A number outside the table also counts as uncompressed, so a
    // false result guarantees that codec - 1 is a valid index. RunExport applies its own stricter
    // test and refuses such a number instead of falling back.
    bool IsUncompressed(int32_t codec) const
    {
        return codec == kRaw || codec == 0 || mCodecs.count == 0 || codec < 0 || codec > mCodecs.count;
    }

    // Works in three steps: empty the lists, fill them for the codec, then move stored values that
    // are no longer offered onto a valid choice.
    void RebuildFormatChoices(uint32_t id, int32_t codec)
    {
        const uint32_t group = uint32_t(mGroupIndex);
        // Without this the previous codec's choices would stay in the lists beside the new ones.
        for (const char* identifier : {kRate, kChannels, kSampleType})
            mExportParamSuite->base.ClearConstrainedValues(id, group, identifier);
        std::vector<int32_t> rates, types, channels;
        if (IsUncompressed(codec)) {
            rates.assign(std::begin(kNamedRates), std::end(kNamedRates));
            types = {0, 1, 2, 3, 4};
            channels = {1, 2, 6};
        } else {
            const wavout::CapabilityRecord& caps = mCodecs.capabilities[codec - 1];
            bool mono = false, stereo = false;
            // Channel support is merged over the rates, because the parameter lists are
            // independent of each other. A compressor with 8000 Hz mono (flag 4) and 44100 Hz
            // stereo (flag 8) therefore offers both channel choices next to both rates.
            for (int32_t k = 0; k < caps.rateCount && k < wavout::kMaxRates; ++k) {
                rates.push_back(caps.rates[k]);
                mono |= (caps.channelFlags[k] & wavout::kMonoFlag) != 0;
                stereo |= (caps.channelFlags[k] & wavout::kStereoFlag) != 0;
            }
            if (mono)
                channels.push_back(1);
            if (stereo)
                channels.push_back(2);
            // Compressors are offered 16-bit source only; ChooseSourceFormat may still settle on 8
            // bit.
            types = {1};
        }
        for (int32_t t : types)
            AddChoice(id, kSampleType, t, SampleTypeName(t));
        for (int32_t r : rates)
            AddChoice(id, kRate, r, RateName(r));
        for (int32_t c : channels)
            AddChoice(id, kChannels, c, ChannelName(c));

        // A stored value missing from its new list falls back to the first choice: 6 channels
        // becomes 1 after a switch to a compressor offering 1 and 2. Values still on offer are
        // left alone, so the user's setting survives the switch.
        const std::pair<const char*, const std::vector<int32_t>*> lists[] = {
            {kChannels, &channels}, {kSampleType, &types}, {kRate, &rates}};
        for (auto [identifier, list] : lists) {
            // front() on an empty list is undefined, so that parameter keeps its value.
            if (list->empty())
                continue;
            exParamValueRec value = ReadParam(id, identifier);
            // Only intValue is replaced; the rest of the record goes back as ReadParam delivered
            // it.
            if (std::find(list->begin(), list->end(), value.value.intValue) == list->end()) {
                value.value.intValue = list->front();
                mExportParamSuite->base.ChangeParam(id, group, identifier, &value);
            }
        }
    }

    // The PCM source a compressor takes, nearest the handler's format.
    AcmWaveFormat ChooseSourceFormat(int32_t entry, const AudioExportHandler& handler) const
    {
        // Starts from the format the handler would deliver and changes it only as far as the
        // collected formats call for.
        AcmWaveFormat pcm{};
        pcm.formatTag = kAcmFormatTagPCM;
        pcm.channels = uint16_t(handler.GetChannelCount());
        pcm.samplesPerSec = uint32_t(handler.GetSampleRate());
        pcm.bitsPerSample = uint16_t(8 * handler.GetSampleSize());
        pcm.blockAlign = uint16_t(pcm.channels * pcm.bitsPerSample / 8);
        pcm.avgBytesPerSec = pcm.samplesPerSec * pcm.channels * uint32_t(handler.GetSampleSize());

        // Formats are gathered from every eligible driver that offers the entry's tag, not just
        // from the driver recorded in the table. Drivers are filtered as in the table build, and
        // index 0 is skipped in the same way.
        PcmRecords records;
        DriverIds drivers;
        acmDriverEnum(CollectDriver, &drivers, 0);
        for (AcmDriverId driverId : drivers.ids) {
            AcmDriverDetails details;
            std::memset(&details, 0, sizeof(details));
            details.size = sizeof(details);
            if (acmDriverDetails(driverId, &details, 0) != kAcmNoError || details.manufacturerId == 172 ||
                details.formatTagCount < 2)
                continue;
            AcmDriverHandle driver = nullptr;
            if (acmDriverOpen(&driver, driverId, 0) != kAcmNoError)
                continue;
            for (uint32_t index = 1; index < details.formatTagCount; ++index) {
                AcmFormatTagDetails tag;
                std::memset(&tag, 0, sizeof(tag));
                tag.size = sizeof(tag);
                tag.formatTagIndex = index;
                if (acmFormatTagDetails(driver, &tag, kAcmFormatTagDetailsIndex) != kAcmNoError ||
                    int32_t(tag.formatTag) != mCodecs.formatTags[entry])
                    continue;
                std::vector<uint8_t> buffer(1000, 0);
                AcmWaveFormat want{};
                want.formatTag = uint16_t(tag.formatTag);
                std::memcpy(buffer.data(), &want, sizeof(want));
                AcmFormatDetails formats;
                std::memset(&formats, 0, sizeof(formats));
                formats.size = sizeof(formats);
                formats.format = reinterpret_cast<AcmWaveFormat*>(buffer.data());
                formats.formatSize = uint32_t(buffer.size());
                formats.formatTag = tag.formatTag;
                acmFormatEnum(driver, &formats, CollectInput, &records, kAcmFormatEnumInput);
            }
            acmDriverClose(driver, 0);
        }

        // Captures pcm by reference, so the second call further down tests the format as adjusted
        // in between.
        auto exact = [&] {
            return std::any_of(records.formats.begin(), records.formats.end(), [&](const AcmWaveFormat& f) {
                return f.formatTag == kAcmFormatTagPCM && f.channels == pcm.channels &&
                       f.samplesPerSec == pcm.samplesPerSec && f.bitsPerSample == pcm.bitsPerSample;
            });
        };
        if (exact())
            return pcm;
        auto has = [&](auto test) {
            return std::any_of(records.formats.begin(), records.formats.end(),
                               [&](const AcmWaveFormat& f) { return f.formatTag == kAcmFormatTagPCM && test(f); });
        };
        // Channels are settled first, then sample size, then rate. A property is changed only when
        // no collected PCM format has it: stereo falls to mono, and 8 and 16 bit swap for each
        // other.
        if (pcm.channels == 2 && !has([](const AcmWaveFormat& f) { return f.channels == 2; }))
            pcm.channels = 1;
        if (pcm.bitsPerSample == 8 && !has([](const AcmWaveFormat& f) { return f.bitsPerSample == 8; }))
            pcm.bitsPerSample = 16;
        else if (pcm.bitsPerSample == 16 && !has([](const AcmWaveFormat& f) { return f.bitsPerSample == 16; }))
            pcm.bitsPerSample = 8;
        if (!exact()) {
            // Takes the first higher rate in enumeration order, otherwise the last lower one. For
            // 44100 with 8000, 22050, 48000 and 96000 listed in that order, the result is 48000;
            // for 44100 with just 8000 and 22050 it is 22050.
            const AcmWaveFormat* above = nullptr;
            for (const AcmWaveFormat& f : records.formats)
                if (f.samplesPerSec > pcm.samplesPerSec) {
                    above = &f;
                    break;
                }
            if (above) {
                pcm.samplesPerSec = above->samplesPerSec;
            } else {
                for (auto it = records.formats.rbegin(); it != records.formats.rend(); ++it)
                    if (it->samplesPerSec < pcm.samplesPerSec) {
                        pcm.samplesPerSec = it->samplesPerSec;
                        break;
                    }
            }
        }
        // Recomputed because channels, sample size and rate may have changed. Mono 16 bit at 22050
        // Hz gives a 2-byte block and 44100 bytes per second.
        pcm.blockAlign = uint16_t((pcm.channels == 2 ? 2 : 1) * (pcm.bitsPerSample == 16 ? 2 : 1));
        pcm.avgBytesPerSec = pcm.samplesPerSec * pcm.blockAlign;
        return pcm;
    }

    // The compressor's destination format (512-byte buffer), or false.
    bool SuggestDestination(int32_t entry, const AcmWaveFormat& source, std::vector<uint8_t>& destination) const
    {
        destination.assign(512, 0);
        AcmWaveFormat want{};
        // Only the tag is filled in. kAcmSuggestFormatTag tells the driver to keep it and to
        // choose the remaining fields itself.
        want.formatTag = uint16_t(mCodecs.formatTags[entry]);
        std::memcpy(destination.data(), &want, sizeof(want));
        AcmDriverHandle driver = nullptr;
        // The table holds the id as a signed 32-bit number. Going through uint32_t keeps an id
        // with its top bit set from being sign-extended if AcmDriverId is wider.
        if (acmDriverOpen(&driver, AcmDriverId(uint32_t(mCodecs.driverIds[entry])), 0) != kAcmNoError)
            return false;
        const int32_t r = acmFormatSuggest(driver, &source, reinterpret_cast<AcmWaveFormat*>(destination.data()), 512,
                                           kAcmSuggestFormatTag);
        acmDriverClose(driver, 0);
        return r == kAcmNoError;
    }

    // The uncompressed format block of the handler's format; sets the 5.1
    // channel map.
    std::vector<uint8_t> UncompressedFormat(AudioExportHandler& handler) const
    {
        const int32_t channels = handler.GetChannelCount();
        const int32_t size = handler.GetSampleSize();
        const uint32_t rate = uint32_t(handler.GetSampleRate());
        const int32_t type = handler.GetSampleType();
        const int32_t channelType = handler.GetChannelType();
        uint16_t tag = 1;
        uint16_t validBits = 0;
        uint32_t mask = 0;
        // For mono and stereo, 8 and 16 bit keep the plain tag 1 and float (type 6) gets tag 3.
        // Integer samples of 24 and 32 bit (types 4 and 5) need the extensible form, with valid
        // bits and a speaker mask: 3 for left and right, 1 for a single channel.
        if (channelType == 1 || channelType == 2) {
            if (type == 6) {
                tag = 3;
            } else if (type == 4 || type == 5) {
                tag = 0xFFFE;
                validBits = type == 4 ? 24 : 32;
                mask = channelType == 2 ? 3 : 1;
            }
        } else {
            tag = 0xFFFE;
            if (channelType == 3) {
                // Six mask bits, one for each channel of 5.1.
                mask = 0x3F;
                // Swaps channels 2 and 3 with 4 and 5. The mask fixes the file's order as front
                // left, front right, centre, low frequency and then the surround pair. The map has
                // to be in place before RunExport's loop interleaves the first chunk.
                handler.SetChannelMap({0, 1, 4, 5, 2, 3});
            } else {
                std::vector<int32_t> map(16);
                for (int32_t i = 0; i < 16; ++i)
                    map[size_t(i)] = i;
                handler.SetChannelMap(map);
            }
        }
        std::vector<uint8_t> block;
        PutLE(block, tag, 2);
        PutLE(block, uint32_t(channels), 2);
        PutLE(block, rate, 4);
        // Stereo 16 bit at 48000 Hz gives 48000 * 2 * 2 = 192000 bytes per second, and the block
        // size on the next line is 4.
        PutLE(block, rate * uint32_t(channels) * uint32_t(size), 4);
        PutLE(block, uint32_t(channels * size), 2);
        PutLE(block, uint32_t(8 * size), 2);
        // Size of the extension that follows: 2 + 4 + 2 + 14 = 22 bytes. The whole block is thus
        // 18 bytes long in the plain form and 40 in the extensible one, and this number must
        // change along with the fields below.
        PutLE(block, tag == 0xFFFE ? 22 : 0, 2);
        if (tag == 0xFFFE) {
            PutLE(block, validBits, 2);
            PutLE(block, mask, 4);
            // Inside the extension the sample coding is given by the same codes as the plain tags,
            // 3 for float and 1 for integer.
            PutLE(block, type == 6 ? 3 : 1, 2);
            block.insert(block.end(), std::begin(kSubFormatTail), std::end(kSubFormatTail));
        }
        return block;
    }

    // The result is always positive, which matters because TicksToFrames divides by it. A missing
    // suite, a missing function, an error or a zero answer leads to the default.
    int64_t TicksPerSecond() const
    {
        int64_t ticks = 0;
        if (mTimeSuite && mTimeSuite->GetTicksPerSecond && mTimeSuite->GetTicksPerSecond(&ticks) == 0 && ticks > 0)
            return ticks;
        return kDefaultTicksPerSecond;
    }

    // Own copy taken at construction, so indexes derived from the codec parameter stay valid for
    // this instance's lifetime even if the shared table is rebuilt.
    CodecTable mCodecs;
    int32_t mAudioRenderer = 0;
};

// Closes the ACM stream and the renderer whatever path the export leaves by.
struct ExportResources {
    // Null until a stream is really open; the destructor closes whatever is stored here.
    AcmStreamHandle stream = nullptr;
    const SequenceAudioSuite* audio = nullptr;
    int32_t pluginID = 0;
    int32_t renderer = 0;
    ~ExportResources()
    {
        if (stream)
            acmStreamClose(stream, 0);
        if (audio && renderer)
            audio->ReleaseAudioRenderer(pluginID, renderer);
    }
};

// Runs in a fixed order: check settings, create the file, agree on a format, check the length,
// write a header with zero sizes, open stream and renderer, copy the audio, then go back and fill
// in the sizes. From the file's creation on, every early return closes the file itself, while
// stream and renderer are left to ExportResources.
int32_t WavOut::RunExport()
{
    exExportRec* rec = mExportRecord;
    const uint32_t id = rec->exporterID;
    if (!mExportParamSuite || !mExportFileSuite || !mSequenceAudioSuite)
        return exResultFailed;

    const int32_t codec = ReadInt(id, kCodec);
    const bool compressed = codec != kRaw && codec != 0;
    const int32_t entry = codec - 1;
    // A channel setting the format block cannot describe is refused before
    // a file exists.
    const int32_t channelType = ChannelTypeOf(ReadInt(id, kChannels));
    if (channelType != 1 && channelType != 2 && channelType != 3)
        return exResultInvalidSettings;
    // Also catches negative codec values, which pass the compressed test above but have no table
    // entry.
    if (compressed && (entry < 0 || entry >= mCodecs.count))
        return exResultFailed;

    // The first call, without a buffer, asks for the length alone; the second fetches the text.
    uint32_t length = 0;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &length, nullptr) != 0 || length == 0 || length > 32768)
        return exResultCreateFailed;
    // One zeroed element more than reported, so the text is terminated whether or not the host
    // counts the terminator.
    std::vector<exUnichar> pathBuffer(length + 1, 0);
    uint32_t capacity = length;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &capacity, pathBuffer.data()) != 0)
        return exResultCreateFailed;
    const UTF16String path = QDR::PathUtils::ToNormalizedPath(
        UTF16String(reinterpret_cast<const char16_t*>(pathBuffer.data()),
                    std::char_traits<char16_t>::length(reinterpret_cast<const char16_t*>(pathBuffer.data()))));
    QDR::File file;
    if (file.Create(path, 2, 0, 2, 1) != QDR::kSuccess)
        return exResultCreateFailed;

    const int32_t rate = ReadInt(id, kRate);
    // The rate later serves as a divisor, so zero must not get past this point.
    if (rate <= 0) {
        file.Close();
        return exResultInvalidSettings;
    }
    mAudioHandler = cwl::AudioExportHandlerRef(
        new AudioExportHandler(channelType, SampleTypeOf(ReadInt(id, kSampleType)), double(rate)));
    const int64_t ticksPerSecond = TicksPerSecond();

    AcmWaveFormat source{};
    std::vector<uint8_t> destination;
    if (compressed) {
        // The compressor's source format can differ from the user's settings. If 44100 Hz stereo
        // turns into 22050 Hz mono, the handler is replaced by one with channel type 1 and sample
        // type 3 at 22050 Hz, and the frame arithmetic below uses those values.
        source = ChooseSourceFormat(entry, *mAudioHandler.Get());
        // The renderer delivers the source format the compressor takes.
        if (source.channels != mAudioHandler->GetChannelCount() ||
            source.samplesPerSec != uint32_t(mAudioHandler->GetSampleRate()) ||
            source.bitsPerSample != 8 * mAudioHandler->GetSampleSize())
            mAudioHandler = cwl::AudioExportHandlerRef(new AudioExportHandler(
                source.channels == 2 ? 2 : 1, source.bitsPerSample == 8 ? 1 : 3, double(source.samplesPerSec)));
        // Needs the final source format, because the driver suggests a destination that it can
        // reach from exactly that format.
        if (!SuggestDestination(entry, source, destination)) {
            file.Close();
            return exResultFailed;
        }
    }
    AudioExportHandler& handler = *mAudioHandler.Get();
    const int64_t handlerRate = int64_t(handler.GetSampleRate());
    // Counted at the handler's rate, which for a compressor may not be the rate parameter, so this
    // has to follow the format negotiation.
    const int64_t spanFrames = TicksToFrames(mEndTime - mStartTime, handlerRate, ticksPerSecond);
    const uint32_t frameBytes = uint32_t(handler.GetChannelCount() * handler.GetSampleSize());

    AcmWaveFormat destinationHead{};
    if (compressed) {
        std::memcpy(&destinationHead, destination.data(), sizeof(destinationHead));
        // The 32-bit size fields cannot hold more: estimated from the
        // compressed rate over the span, plus one block.
        const uint64_t estimate =
            uint64_t((__int128)(spanFrames > 0 ? spanFrames : 0) * destinationHead.avgBytesPerSec / handlerRate) +
            destinationHead.blockAlign;
        // For example, 480000 frames at 48000 Hz with 16000 compressed bytes per second come to
        // 160000 bytes plus one block.
        if (estimate > kDataLimit) {
            file.Close();
            return exResultTooLong;
        }
    } else if (uint64_t(spanFrames > 0 ? spanFrames : 0) > kDataLimit / frameBytes) {
        // With 4-byte frames the limit is 1073725440 frames, about 6.2 hours at 48000 Hz. Dividing
        // the limit instead of multiplying the frame count rules out an overflow.
        file.Close();
        return exResultTooLong;
    }

    // Frame numbers stay 64-bit: spans past 2^31 frames keep their place.
    const int64_t startFrame = TicksToFrames(mStartTime, handlerRate, ticksPerSecond);
    const int64_t endFrame = TicksToFrames(mEndTime, handlerRate, ticksPerSecond);
    int64_t current = startFrame;
    uint32_t chunk = kChunkFrames;

    // Header up to the data size, written as 0.
    std::vector<uint8_t> format;
    if (compressed) {
        // The fixed part of the format is 18 bytes and cbSize counts the codec's own bytes after
        // it, so cbSize 32 gives 50. The cap keeps the copy inside the 512-byte destination
        // buffer.
        const size_t formatBytes = std::min<size_t>(18 + destinationHead.cbSize, 512);
        format.assign(destination.begin(), destination.begin() + std::ptrdiff_t(formatBytes));
        // The marker and the length in source frames add 8 bytes, which count towards the fmt
        // chunk's size. The test keeps the block below 512 bytes.
        if (formatBytes < 504) {
            PutTag(format, "KzMk");
            PutLE(format, uint32_t(endFrame - startFrame), 4);
        }
    } else {
        format = UncompressedFormat(handler);
    }
    std::vector<uint8_t> header;
    PutTag(header, "RIFF");
    PutLE(header, 0, 4);
    PutTag(header, "WAVE");
    PutTag(header, "fmt ");
    PutLE(header, uint32_t(format.size()), 4);
    header.insert(header.end(), format.begin(), format.end());
    PutTag(header, "data");
    // Remembered for filling in the size at the end, because it moves with the format block: 42
    // for an 18-byte block (20 + 18 + 4) and 64 for a 40-byte one.
    const int64_t dataSizeAt = int64_t(header.size());
    PutLE(header, 0, 4);
    if (file.Write(header.data(), uint32_t(header.size())) != QDR::kSuccess) {
        file.Close();
        return exResultIOError;
    }

    ExportResources resources;
    uint32_t destinationSize = 0;
    if (compressed) {
        // No driver handle is passed, so the compression manager looks for a driver that converts
        // source to destination.
        if (acmStreamOpen(&resources.stream, nullptr, &source, reinterpret_cast<AcmWaveFormat*>(destination.data()),
                          nullptr, 0, 0, kAcmStreamOpenNonRealTime) != kAcmNoError) {
            // Keeps the destructor from closing a stream that never opened.
            resources.stream = nullptr;
            file.Close();
            return exResultFailed;
        }
        destinationSize = 32768;
        uint32_t sourceBytes = 0;
        // Asks the question backwards: how much source fits an output buffer of this size. Chunks
        // of that length then cannot outgrow compressedBuffer.
        int32_t r = acmStreamSize(resources.stream, destinationSize, &sourceBytes, kAcmStreamSizeDestination);
        if (r == kAcmErrNotPossible || (r == kAcmNoError && sourceBytes == 0)) {
            // Second try with a buffer for four seconds of compressed audio, for codecs that
            // cannot work with 32768 bytes.
            destinationSize = 4 * destinationHead.avgBytesPerSec;
            r = acmStreamSize(resources.stream, destinationSize, &sourceBytes, kAcmStreamSizeDestination);
        }
        // A source size below one frame would make chunk 0, and the loop below would never
        // advance.
        if (r != kAcmNoError || sourceBytes == 0 || sourceBytes / frameBytes == 0) {
            file.Close();
            return exResultFailed;
        }
        // Whole frames only: 65536 source bytes with 4-byte frames give chunks of 16384 frames.
        chunk = sourceBytes / frameBytes;
    }

    const int32_t made =
        mSequenceAudioSuite->MakeAudioRenderer(int32_t(id), mStartTime, handler.GetChannelType(),
                                               handler.GetSampleType(), float(handlerRate), &mAudioRenderer);
    resources.audio = mSequenceAudioSuite;
    resources.pluginID = int32_t(id);
    // Stored before the result is checked, so a renderer handed out together with an error is
    // released too.
    resources.renderer = mAudioRenderer;
    if (made != 0 || mAudioRenderer == 0) {
        file.Close();
        // A refused channel layout has its own code, so the host can tell it from other failures.
        return made == kSequenceAudioChannelTypeRefused ? exResultChannelsRefused : exResultFailed;
    }

    // The loop never asks for more than chunk frames, so these buffers serve the whole export.
    handler.AllocateBuffers(chunk);
    std::vector<uint8_t> compressedBuffer;
    std::unique_ptr<AcmStreamHeader> streamHeader;
    if (compressed) {
        compressedBuffer.assign(destinationSize, 0);
        streamHeader = std::make_unique<AcmStreamHeader>();
    }
    // Integer samples cannot hold levels beyond full scale, so clipping is requested for them;
    // float samples keep such peaks.
    const char clip = handler.GetSampleType() != 6 ? 1 : 0;

    int32_t result = 0;
    uint64_t dataBytes = 0;
    bool first = true;
    bool last = false;
    // An empty span skips the loop, leaving a file with a header and no samples.
    while (current < endFrame && result == 0 && !last) {
        if (mExportProgressSuite) {
            // The divisor cannot be zero here, since the loop runs only while current is below
            // endFrame.
            const float fraction = float(double(current - startFrame) / double(endFrame - startFrame));
            // A pause waits and then carries on with the same chunk. An abort only sets last: this
            // chunk is still rendered and written, the compressor gets its end flag, and the sizes
            // are filled in as usual.
            const int32_t answer = mExportProgressSuite->UpdateProgress(id, fraction);
            if (answer == exSuiteProgressPaused)
                mExportProgressSuite->WaitWhilePaused(id);
            else if (answer == exSuiteProgressAborted)
                last = true;
        }
        // The last chunk takes what is left: 100000 frames in chunks of 32768 make three full ones
        // and one of 1696.
        const uint32_t n = uint32_t(std::min<int64_t>(chunk, endFrame - current));
        result = mSequenceAudioSuite->GetAudio(mAudioRenderer, n, handler.GetChannelBuffers(), clip);
        if (result != 0)
            break;
        // Must happen before end is worked out below, which compares the position after this
        // chunk.
        current += n;
        handler.ConvertToInterleaved(n);
        const uint32_t bytes = n * frameBytes;
        if (!compressed) {
            if (file.Write(handler.GetInterleavedBuffer(), bytes) != QDR::kSuccess) {
                result = exResultIOError;
                break;
            }
            dataBytes += bytes;
            continue;
        }
        AcmStreamHeader& h = *streamHeader;
        std::memset(&h, 0, sizeof(h));
        h.size = sizeof(h);
        h.source = handler.GetInterleavedBuffer();
        h.sourceLength = bytes;
        h.destination = compressedBuffer.data();
        h.destinationLength = destinationSize;
        acmStreamPrepareHeader(resources.stream, &h, 0);
        // Marks the last call to the compressor, so that it gives out what it still holds back. An
        // export that fits in one chunk sets the start and end flags on the same call.
        const bool end = current >= endFrame || last;
        uint32_t flags = kAcmConvertBlockAlign;
        if (end)
            flags |= kAcmConvertEnd;
        if (first)
            flags |= kAcmConvertStart;
        first = false;
        if (acmStreamConvert(resources.stream, &h, flags) != kAcmNoError) {
            // A prepared header has to be unprepared before its stream is closed, so the failure
            // path does it as well.
            acmStreamUnprepareHeader(resources.stream, &h, 0);
            result = exResultFailed;
            break;
        }
        // A compressor may take input without giving output yet, in which case there is nothing to
        // write and the total stays as it is.
        if (h.destinationLengthUsed > 0 &&
            file.Write(compressedBuffer.data(), h.destinationLengthUsed) != QDR::kSuccess)
            result = exResultIOError;
        else
            dataBytes += h.destinationLengthUsed;
        acmStreamUnprepareHeader(resources.stream, &h, 0);
    }

    // Reached after a failure in the loop too, so the header then still describes the data written
    // so far.
    int64_t position = 0;
    file.GetFilePointer(position);
    // RIFF chunks start on even offsets. After a 46-byte header and 1001 data bytes the position
    // is 1047, so one zero brings it to 1048. The data size stays 1001, while the RIFF size of
    // 1040 includes the pad.
    if (result == 0 && (position & 1)) {
        const uint8_t pad = 0;
        if (file.Write(&pad, 1) != QDR::kSuccess) {
            file.Close();
            return exResultIOError;
        }
        ++position;
    }
    const uint8_t dataSize[4] = {uint8_t(dataBytes), uint8_t(dataBytes >> 8), uint8_t(dataBytes >> 16),
                                 uint8_t(dataBytes >> 24)};
    // The RIFF size leaves out its own tag and size field, the first 8 bytes of the file.
    const uint32_t riff = uint32_t(position - 8);
    const uint8_t riffSize[4] = {uint8_t(riff), uint8_t(riff >> 8), uint8_t(riff >> 16), uint8_t(riff >> 24)};
    if (file.SetFilePointer(dataSizeAt) != QDR::kSuccess || file.Write(dataSize, 4) != QDR::kSuccess ||
        file.SetFilePointer(4) != QDR::kSuccess || file.Write(riffSize, 4) != QDR::kSuccess) {
        // The first error is the one reported; trouble with the sizes does not replace it.
        if (result == 0)
            result = exResultIOError;
    }
    // A failed close counts as a failed export, unless an earlier error is already set.
    if (file.Close() != QDR::kSuccess && result == 0)
        result = exResultIOError;
    return result;
}

} // namespace

CWL_EXPORTER_ENTRY(WavOut)
