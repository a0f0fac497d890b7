// The MP3 exporter: the span's audio as 32-bit float, interleaved by the
// audio export handler and coded by the MP3 encoder into an MPEG audio
// layer III stream written unchanged to the file.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "Mp3Encoder/Mp3Encoder.h"
#include "QDR/File.h"
#include "QDR/PathUtils.h"
#include "exporters/CwlExporterModule.h"
#include "qelcore/Localizer.h"

namespace {

using zereviz::UTF16String;

constexpr int32_t kRaw = 0x52415720; // 'RAW '
// Counted in single floats over all channels, not in frames: 16384 samples are 8192 stereo frames.
constexpr int32_t kInputSamples = 16384;
constexpr int32_t kOutputBytes = 16384;
// Used when the host gives no tick rate. It divides evenly by 44100, at 5760000 ticks a sample.
constexpr int64_t kDefaultTicksPerSecond = 254016000000LL;

constexpr char kBitRate[] = "BitRate";
constexpr char kQuality[] = "CodecQuality";
constexpr char kCodec[] = "KSTVAudioCodec";
constexpr char kRate[] = "KSTVAudioRatePerSecond";
constexpr char kChannels[] = "KSTVAudioNumChannels";
constexpr char kSampleType[] = "KSTVAudioSampleType";
constexpr char kBasicAudioGroup[] = "KSTVBasicAudioGroup";

// In kbps, as stored in the parameter; RunExport multiplies by 1000 for the encoder.
constexpr int32_t kBitRates[] = {16, 18, 20, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// Maps a channel count to the audio suite's channel type, which is not the count itself: 6 becomes
// 3 and 16 becomes 4. Other counts give 0, which RunExport refuses along with 3 and 4.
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

UTF16String Text(const std::string& key) { return zereviz::config::Localize(key.c_str()); }

// The module behind the exporter's selectors. The parameter methods keep the host's settings in a
// form RunExport can read back; RunExport checks them, opens file, renderer and encoder, and
// leaves EncodeLoop to alternate between Fetch and the encoder until the stream is flushed.
class Mp3Out : public cwl::CwlExporterModule<Mp3Out> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        if (!stdParms || stdParms->interfaceVer < 3 || !info)
            return exResultFailed;
        info->fileType = 0x4D503320; // 'MP3 '
        info->classID = 0x3F3F3F3F;
        const UTF16String name = Text("$$$/Framewell/Exporters/Mp3Out/Name=MP3");
        cwl::CopyText(info->fileTypeName, name.data(), name.size(), false);
        cwl::CopyText(info->fileTypeDefaultExtension, "mp3");
        info->hideInUI = 0;
        info->canExportVideo = 0;
        info->canExportAudio = 1;
        info->singleFrameOnly = 0;
        info->interfaceVersion = 3;
        info->isCacheable = 1;
        return 0;
    }

    // The standard set is added before SetInt, which rewrites the codec and rate by reading the
    // existing record first. If either suite is missing, nothing is added and the answer is still
    // success.
    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        if (!mStandardParamSuite || !mExportParamSuite)
            return 0;
        mStandardParamSuite->AddStandardParams(id, 1);
        AddBitRateParam(id, true);
        AddQualityParam(id, true);
        SetInt(id, kCodec, kRaw);
        SetInt(id, kRate, 44100);
        UpdateParamNames(id);
        UpdateChannelChoices(id);
        return 0;
    }

    // Renews names, choice lists and hidden flags on parameters that already exist; it adds none
    // and leaves the chosen values alone.
    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        if (!mStandardParamSuite || !mExportParamSuite)
            return 0;
        UpdateParamNames(rec->head.exporterID);
        UpdateChannelChoices(rec->head.exporterID);
        return 0;
    }

    int32_t ParamChanged(exParamChangedRec*) { return 0; }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        if (mStandardParamSuite)
            mStandardParamSuite->GetStandardSummary(rec->exporterID, 0, int32_t(rec->exportAudio), rec->videoSummary,
                                                    rec->audioSummary);
        return 0;
    }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "mp3");
        return 0;
    }

    int32_t RunExport() override;

private:
    // Reads the record, replaces the value and writes it back, so range and visibility survive the
    // change.
    void SetInt(uint32_t id, const char* identifier, int32_t value)
    {
        exParamValueRec v = ReadParam(id, identifier);
        v.value.intValue = value;
        mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), identifier, &v);
    }
    // Calls ChangeParam only when the flag really changes, so running this on each post-processing
    // pass causes no needless updates.
    void SetHidden(uint32_t id, const char* identifier)
    {
        exParamValueRec v = ReadParam(id, identifier);
        if (v.hidden == 0) {
            v.hidden = 1;
            mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), identifier, &v);
        }
    }
    // Copies the text into a zero-terminated buffer that lives only for this call. The name is
    // left as it was when the host's suite has no SetParamName.
    void SetName(uint32_t id, const char* identifier, const UTF16String& name)
    {
        std::vector<exUnichar> text(name.begin(), name.end());
        text.push_back(0);
        if (mExportParamSuite->base.SetParamName)
            mExportParamSuite->base.SetParamName(id, uint32_t(mGroupIndex), identifier, text.data());
    }
    void AddChoice(uint32_t id, const char* identifier, int32_t value, const UTF16String& name)
    {
        exParamValues v;
        // Clears the whole record, so the fields beside intValue do not carry stack contents to
        // the host.
        std::memset(&v, 0, sizeof(v));
        v.intValue = value;
        std::vector<exUnichar> text(name.begin(), name.end());
        text.push_back(0);
        mExportParamSuite->base.AddConstrainedValuePair(id, uint32_t(mGroupIndex), identifier, &v, text.data());
    }
    void AddIntParam(uint32_t id, const char* identifier, const UTF16String& name, int32_t min, int32_t max,
                     int32_t value, const char* text)
    {
        if (!mExportParamSuite->base.AddParam)
            return;
        exNewParamRec p;
        std::memset(&p, 0, sizeof(p));
        p.structVersion = 1;
        // The record was zeroed and one byte is held back, so even an identifier cut short stays
        // terminated.
        std::strncpy(p.identifier, identifier, sizeof(p.identifier) - 1);
        cwl::CopyText(p.name, name.data(), name.size(), false);
        p.paramType = exParamType_int;
        p.flags = 0;
        p.paramValues.structVersion = 1;
        p.paramValues.rangeMin.intValue = min;
        p.paramValues.rangeMax.intValue = max;
        p.paramValues.value.intValue = value;
        cwl::CopyText(p.paramValues.paramString, text);
        mExportParamSuite->base.AddParam(id, uint32_t(mGroupIndex), kBasicAudioGroup, &p);
    }
    // With adding false the parameter itself is left in place and only its list is rebuilt.
    // Clearing first keeps repeated calls from piling up duplicate entries.
    void AddBitRateParam(uint32_t id, bool adding)
    {
        if (adding)
            AddIntParam(id, kBitRate, Text("$$$/Framewell/Exporters/Mp3Out/BitRate=Bitrate[kbps]"), 16, 16, 128, "");
        mExportParamSuite->base.ClearConstrainedValues(id, uint32_t(mGroupIndex), kBitRate);
        for (int32_t rate : kBitRates) {
            // Each rate has a key of its own: 128 gives a key ending in BitRate128=128 kbps.
            const std::string digits = std::to_string(rate);
            AddChoice(id, kBitRate, rate,
                      Text("$$$/Framewell/Exporters/Mp3Out/BitRate" + digits + "=" + digits + " kbps"));
        }
    }
    // The stored 0 and 1 are what RunExport reads; there 1 selects high quality and any other
    // value counts as fast.
    void AddQualityParam(uint32_t id, bool adding)
    {
        if (adding)
            AddIntParam(id, kQuality, Text("$$$/Framewell/Exporters/Mp3Out/AudioQuality=Audio Quality"), 0, 1, 0,
                        "Fast");
        mExportParamSuite->base.ClearConstrainedValues(id, uint32_t(mGroupIndex), kQuality);
        AddChoice(id, kQuality, 0, Text("$$$/Framewell/Exporters/Mp3Out/Fast=Fast"));
        AddChoice(id, kQuality, 1, Text("$$$/Framewell/Exporters/Mp3Out/High=High"));
    }
    // Without the info suite the zeroed record passes channel type 0 to the localizing call.
    void UpdateParamNames(uint32_t id)
    {
        exExportInfoValueRec info;
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        mStandardParamSuite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        SetName(id, kBitRate, Text("$$$/Framewell/Exporters/Mp3Out/AudioBitRate=Audio Bitrate"));
        SetName(id, kQuality, Text("$$$/Framewell/Exporters/Mp3Out/CodecQuality=Codec Quality"));
    }
    // Offers mono and stereo only, matching the two channel types RunExport accepts. Rate and
    // sample type are hidden, not removed: RunExport still reads the rate, 44100 by default.
    void UpdateChannelChoices(uint32_t id)
    {
        mExportParamSuite->base.ClearConstrainedValues(id, uint32_t(mGroupIndex), kChannels);
        AddChoice(id, kChannels, 1, Text("$$$/Framewell/Exporters/Mp3Out/Mono=Mono"));
        AddChoice(id, kChannels, 2, Text("$$$/Framewell/Exporters/Mp3Out/Stereo=Stereo"));
        SetHidden(id, kRate);
        SetHidden(id, kSampleType);
        AddBitRateParam(id, false);
        AddQualityParam(id, false);
    }

    // Falls back to the default on a missing suite, an error or a non-positive answer, so
    // EncodeLoop can divide by the result.
    int64_t TicksPerSecond() const
    {
        int64_t ticks = 0;
        if (mTimeSuite && mTimeSuite->GetTicksPerSecond && mTimeSuite->GetTicksPerSecond(&ticks) == 0 && ticks > 0)
            return ticks;
        return kDefaultTicksPerSecond;
    }

    int32_t EncodeLoop(QDR::File& file, mp3::Encoder* encoder, int32_t block, int32_t rate);
    // Frames fetched into `buffer` (0 when none were asked); -1 or the
    // suite's answer on failure.
    int64_t Fetch(float* buffer, int64_t firstFrame, int32_t request, int64_t endFrame, int32_t& failure);

public:
    int32_t mAudioRenderer = 0;
};

// Gives back the encoder and the renderer whatever path the export leaves by.
struct ExportResources {
    // Stays null until Open fills it, and is set back to null when a failed Prepare has already
    // released the encoder.
    mp3::Encoder* encoder = nullptr;
    const SequenceAudioSuite* audio = nullptr;
    int32_t pluginID = 0;
    // Points at the module's field instead of copying it, because this object is set up before the
    // renderer exists and must see the value MakeAudioRenderer stores later.
    int32_t* renderer = nullptr;
    ~ExportResources()
    {
        mp3::Close(encoder);
        if (audio && renderer && *renderer) {
            audio->ReleaseAudioRenderer(pluginID, *renderer);
            *renderer = 0;
        }
    }
};

// Fetches up to `request` samples, counted over all channels, and returns whole frames: 2304
// samples in stereo are 1152 frames. The suite is not told a position, so the renderer delivers in
// sequence and firstFrame serves only to stop at the end of the span.
int64_t Mp3Out::Fetch(float* buffer, int64_t firstFrame, int32_t request, int64_t endFrame, int32_t& failure)
{
    AudioExportHandler& handler = *mAudioHandler.Get();
    const int32_t channels = handler.GetChannelCount();
    int64_t frames = request / channels;
    // Cuts the last fetch to the frames left and turns an overrun into 0, which returns before the
    // suite is asked for nothing.
    frames = std::max<int64_t>(0, std::min(frames, endFrame - firstFrame));
    if (frames == 0)
        return 0;
    const int32_t answer =
        mSequenceAudioSuite->GetAudio(mAudioRenderer, uint32_t(frames), handler.GetChannelBuffers(), 1);
    // Answer 5 is taken as delivered audio just like 0; anything else goes to the caller through
    // `failure`, which is therefore never 0 when -1 is returned.
    if (answer != 0 && answer != 5) {
        failure = answer;
        return -1;
    }
    // The suite fills one buffer per channel, while the encoder wants the channels alternating
    // sample by sample.
    handler.ConvertToInterleaved(int32_t(frames));
    if (int64_t(request) * 4 >= frames * channels * 4)
        std::memcpy(buffer, handler.GetInterleavedBuffer(), size_t(frames * channels) * 4);
    return frames;
}

// Feeds the encoder and writes what it returns. New audio is fetched only when the encoder has
// used up the old; after the span ends, passes with no input go on until one yields no bytes,
// which drains what the encoder still holds. Returns 0 only for a complete stream.
int32_t Mp3Out::EncodeLoop(QDR::File& file, mp3::Encoder* encoder, int32_t block, int32_t rate)
{
    // The first request is one block, and it has to fit the input buffer allocated below.
    if (block > kInputSamples || block <= 0)
        return exResultInvalidSettings;
    const uint32_t id = mExportRecord->exporterID;
    const int64_t tps = TicksPerSecond();
    // Frame numbers stay 64-bit: spans past 2^31 frames keep their place.
    const int64_t startFrame = int64_t((__int128)mStartTime * rate / tps);
    // The product needs 128 bits: one second of default ticks times 44100 is about 1.1e16, so 64
    // bits would overflow some 823 seconds into a sequence.
    const int64_t endFrame = int64_t((__int128)mEndTime * rate / tps);
    const int32_t channels = mAudioHandler->GetChannelCount();
    // Four bytes per float sample: one second of stereo at 44100 is 352800 bytes.
    const int64_t totalBytes = (endFrame - startFrame) * channels * 4;
    std::vector<float> input(kInputSamples, 0.0f);
    std::vector<uint8_t> output(kOutputBytes);
    // Samples to fetch next; the encoder rewrites it on each call.
    int32_t request = block;
    // Samples in `input` the encoder has not yet taken, starting at `offset`.
    int32_t left = 0;
    int32_t offset = 0;
    // Bytes fetched so far, recomputed from `done` after each fetch and compared with totalBytes.
    int64_t consumed = 0;
    int64_t done = 0;
    bool aborted = false;
    bool fetchFailed = false;
    int32_t fetchAnswer = 0;
    for (;;) {
        // Tells a pass working through leftover input (-1) from one whose fetch came back empty
        // (0). Only the second may end the stream, since an encoder can take input without giving
        // bytes yet.
        int32_t fetched = -1; // samples of this pass's fetch; -1: none made
        if (left == 0) {
            if (request <= 0)
                request = block;
            // Shrinks the request to the rest of the span: with 100 stereo frames left, 800 bytes
            // remain and the request becomes 200 samples. At the end it becomes 0, which starts
            // the draining.
            if (consumed + int64_t(request) * 4 > totalBytes)
                request = int32_t((totalBytes - consumed) / 4);
            const int64_t frames = Fetch(input.data(), startFrame + done, request, endFrame, fetchAnswer);
            // A failed fetch does not leave at once: the encoder is called once more with no input
            // and any bytes it gives are written before the loop ends.
            if (frames < 0) {
                fetchFailed = true;
                fetched = 0;
            } else {
                done += frames;
                fetched = int32_t(frames * channels);
            }
            if (mExportProgressSuite) {
                // An empty span counts as complete, which also avoids dividing by zero.
                const float fraction =
                    endFrame > startFrame ? float(double(done) / double(endFrame - startFrame)) : 1.0f;
                // A pause blocks here until the host resumes. An abort is only noted, so the audio
                // just fetched still gets its one encoder call before the loop stops.
                const int32_t answer = mExportProgressSuite->UpdateProgress(id, fraction);
                if (answer == exSuiteProgressPaused)
                    mExportProgressSuite->WaitWhilePaused(id);
                else if (answer == exSuiteProgressAborted)
                    aborted = true;
            }
            left = fetched;
            offset = 0;
            consumed = done * channels * 4;
        }
        int32_t bytes = 0;
        // Encode lowers `left` by what it took, so the difference from this copy is how far
        // `offset` moves: 2304 falling to 1152 advances it by 1152.
        int32_t before = left;
        if (mp3::Encode(encoder, input.data() + offset, &left, &request, kOutputBytes, output.data(), &bytes) !=
            mp3::kOk)
            return exResultInvalidSettings;
        offset += before - left;
        if (bytes > 0) {
            if (file.Write(output.data(), uint32_t(bytes)) != QDR::kSuccess)
                return exResultIOError;
        } else if (fetched == 0) {
            break; // flushed: the stream is finished
        }
        if (aborted)
            break;
        if (fetchFailed)
            break;
    }
    // Tested before the fetch failure, so an abort wins when both happen in the same pass.
    if (aborted)
        return exResultAbort;
    // A failed fetch ends the export with its answer, not with success.
    if (fetchFailed)
        return fetchAnswer;
    return 0;
}

// Works in an order that keeps failures cheap: path and settings are checked before the file is
// created, then renderer and encoder are opened under ExportResources, which releases them on
// every return from there on.
int32_t Mp3Out::RunExport()
{
    exExportRec* rec = mExportRecord;
    const uint32_t id = rec->exporterID;
    if (!mExportParamSuite || !mExportFileSuite || !mSequenceAudioSuite)
        return exResultFailed;

    // The path is asked for twice: first without a buffer to learn its length, then to fill one of
    // that size.
    uint32_t length = 0;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &length, nullptr) != 0 || length == 0 || length > 32768)
        return exResultInvalidSettings;
    // One element more than reported, all zero, so the length scan below finds a terminator even
    // if the host writes none.
    std::vector<exUnichar> pathBuffer(length + 1, 0);
    uint32_t capacity = length;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &capacity, pathBuffer.data()) != 0)
        return exResultInvalidSettings;
    const char16_t* pathText = reinterpret_cast<const char16_t*>(pathBuffer.data());
    const UTF16String path =
        QDR::PathUtils::ToNormalizedPath(UTF16String(pathText, std::char_traits<char16_t>::length(pathText)));

    // Settings the encoder cannot take (5.1 and sixteen channels included:
    // the handler gives them no channels for it) are refused before the
    // file exists.
    const int32_t channelType = ChannelTypeOf(ReadInt(id, kChannels));
    const int32_t rate = ReadInt(id, kRate);
    const int32_t bitRate = ReadInt(id, kBitRate) * 1000;
    const int32_t quality = ReadInt(id, kQuality);
    if (bitRate <= 0 || rate <= 0 || (channelType != 1 && channelType != 2))
        return exResultInvalidSettings;

    QDR::File file;
    if (file.Create(path, 2, 0, 2, 1) != QDR::kSuccess)
        return exResultCreateFailed;

    mAudioHandler = cwl::AudioExportHandlerRef(new AudioExportHandler(channelType, 6, double(rate)));
    AudioExportHandler& handler = *mAudioHandler.Get();
    // Set up before the renderer is made, so the early returns that follow need no cleanup of
    // their own.
    ExportResources resources;
    resources.audio = mSequenceAudioSuite;
    resources.pluginID = int32_t(id);
    resources.renderer = &mAudioRenderer;
    const int32_t made = mSequenceAudioSuite->MakeAudioRenderer(int32_t(id), mStartTime, handler.GetChannelType(),
                                                                handler.GetSampleType(), float(rate), &mAudioRenderer);
    // Success with a zero renderer is treated as failure too. Only the refused channel type has an
    // answer of its own.
    if (made != 0 || mAudioRenderer == 0)
        return made == kSequenceAudioChannelTypeRefused ? exResultChannelsRefused : exResultFailed;
    // Room for kInputSamples over all channels: 8192 frames for stereo, 16384 for mono.
    handler.AllocateBuffers(kInputSamples / handler.GetChannelCount());

    int32_t block = 0;
    if (mp3::Open(&resources.encoder, rate, bitRate, handler.GetChannelCount(), quality == 1 ? 1 : 0, 0) != mp3::kOk)
        return exResultInvalidSettings;
    if (mp3::Prepare(resources.encoder, &block) != mp3::kOk) {
        resources.encoder = nullptr; // released by the failed prepare
        return exResultInvalidSettings;
    }
    int32_t result = EncodeLoop(file, resources.encoder, block, rate);
    // Written only over a complete stream; after an abort or error the placeholder stays.
    if (result == 0) {
        // The finished tag frame over the placeholder at the start.
        std::vector<uint8_t> tag(kOutputBytes);
        int32_t bytes = 0;
        // An encoder that gives no tag frame does not fail the export; only a failed seek or write
        // does. The order matters, since the seek must put the tag at the start instead of after
        // the audio.
        if (mp3::TagFrame(resources.encoder, tag.data(), int32_t(tag.size()), &bytes) == mp3::kOk &&
            (file.SetFilePointer(0) != QDR::kSuccess || file.Write(tag.data(), uint32_t(bytes)) != QDR::kSuccess))
            result = exResultIOError;
    }
    // Close stands first in the condition, so it runs even after an error. Its own failure counts
    // only when nothing failed earlier, which keeps the first cause as the answer.
    if (file.Close() != QDR::kSuccess && result == 0)
        result = exResultIOError;
    return result;
}

} // namespace

CWL_EXPORTER_ENTRY(Mp3Out)
