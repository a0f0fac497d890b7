// The uncompressed AVI exporter: 8-bit UYVY or 10-bit v210 video rendered
// several frames at once through the renderer's asynchronous requests,
// converted on the renderer's threads, written in order by AviMux with PCM
// or float audio in one-second pieces.
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

#include "AviMux/AviMux.h"
#include "FrameKit/FrameKit.h"
#include "PixelRender/PixelRender.h"
#include "QDR/PathUtils.h"
#include "QDR/SystemInfo.h"
#include "exporters/CwlExporterModule.h"
#include "exporters/LocalSuite.h"
#include "qelcore/Localizer.h"

namespace RawAviOut {
namespace {

using zereviz::UTF16String;

constexpr int32_t kSuiteMissing = int32_t(0x80000000);

constexpr int32_t kCodecV210 = 0x76323130; // 'v210'
constexpr int32_t kCodecUYVY = 0x55595659; // 'UYVY'

constexpr char kCodec[] = "KSTVVideoCodec";
constexpr char kDeepColor[] = "KSTVRenderDeepColor";
constexpr char kRate[] = "KSTVAudioRatePerSecond";
constexpr char kChannels[] = "KSTVAudioNumChannels";
constexpr char kSampleType[] = "KSTVAudioSampleType";

constexpr uint32_t kAlignment = 2048;

// A four-character code as its bytes lie in memory.
constexpr uint32_t Code(const char (&c)[5])
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

uint32_t CodeOf(const char* c)
{
    return uint32_t(uint8_t(c[0])) | uint32_t(uint8_t(c[1])) << 8 | uint32_t(uint8_t(c[2])) << 16 |
           uint32_t(uint8_t(c[3])) << 24;
}

uint32_t ByteSwap(uint32_t v) { return (v >> 24) | ((v >> 8) & 0xFF00) | ((v << 8) & 0xFF0000) | (v << 24); }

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

int32_t SampleTypeOf(int32_t parameter)
{
    switch (parameter) {
    case 0: return 1;
    case 2: return 4;
    case 3: return 5;
    case 4: return 6;
    default: return 3;
    }
}

} // namespace

// Streaming writes on their way to the disk at once: on a disk that other
// writers kept busy, a 640 x 360 export on one processor took 0.35-0.40 s
// with four, 0.58-0.84 s with two and 0.9-1.1 s with one.
constexpr uint32_t kWritesInFlight = 4;

// The layout code, buffer count and padded size of an output frame.
struct FrameLayout {
    int32_t pixelLayout = 0;
    uint32_t frameBytes = 0;
    uint32_t paddedBytes = 0;
    int bufferCount = 0;
};

FrameLayout LayoutFor(int32_t codec, int32_t width, int32_t height)
{
    FrameLayout l;
    l.pixelLayout = (codec == kCodecUYVY ? kPXR_UYVY_8u : kPXR_V210) + (height > 576 ? 0x200 : 0);
    l.frameBytes = uint32_t(int64_t(PXR_GetRowBytes(l.pixelLayout, width)) * height);
    // 20 spare bytes past the frame at the least: the writer's padding
    // headers need more than 20.
    l.paddedBytes = uint32_t((uint64_t(l.frameBytes) + 2068) / kAlignment * kAlignment);
    l.bufferCount = int64_t(width) * height <= 414720 ? 8 : 5;
    // One frame in flight per processor at the least, so every processor
    // has a frame to render or convert while the decoder runs ahead.
    l.bufferCount = std::max<int>(l.bufferCount, int(std::min<uint32_t>(QDR::SystemInfo::GetCPUCount(), 64)));
    return l;
}

class RawAviOut : public cwl::CwlExporterModule<RawAviOut> {
public:
    static int32_t Startup(exportStdParms* stdParms, ExporterInfoRecord* info)
    {
        if (!stdParms || !info)
            return 0;
        if (stdParms->interfaceVer < 3)
            return exResultFailed;
        info->fileType = 0x41564956; // 'AVIV'
        const UTF16String name =
            zereviz::config::Localize("$$$/Framewell/Exporters/RawAviOut/Name=Uncompressed Microsoft AVI");
        cwl::CopyText(info->fileTypeName, name.data(), name.size());
        cwl::CopyText(info->fileTypeDefaultExtension, "avi");
        info->classID = 0x55636D70; // 'Ucmp'
        info->hideInUI = 0;
        info->canExportVideo = 1;
        info->canExportAudio = 1;
        info->interfaceVersion = 3;
        info->isCacheable = 1;
        return 0;
    }

    int32_t GenerateDefaultParams(exGenerateDefaultParamRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        if (local.Get()) {
            local.Get()->AddStandardParams(id, 0);
            local.Get()->AddStandardParams(id, 1);
            SetInt(id, kCodec, kCodecV210);
            UpdateVideoChoices(local.Get(), id);
        }
        if (mExportParamSuite && mExportParamSuite->base.SetParamsVersion)
            mExportParamSuite->base.SetParamsVersion(id, 1);
        return 0;
    }

    int32_t PostProcessParams(exPostProcessParamsRec* rec)
    {
        const uint32_t id = rec->head.exporterID;
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        if (!local.Get() || local.Result() != 0 || !mExportParamSuite || !mExportParamSuite->base.GetParamsVersion ||
            mExportParamSuite->base.GetParamsVersion(id) != 1)
            return kSuiteMissing;
        UpdateVideoChoices(local.Get(), id);
        return 0;
    }

    int32_t ParamChanged(exParamChangedRec*) { return 0; }

    int32_t GetParamSummary(exParamSummaryRec* rec)
    {
        cwl::LocalStandardParamSuite local = cwl::AcquireStandardParamSuite(mStdParms);
        if (local.Get())
            local.Get()->GetStandardSummary(rec->exporterID, int32_t(rec->exportVideo), int32_t(rec->exportAudio),
                                            rec->videoSummary, rec->audioSummary);
        return 0;
    }

    int32_t QueryOutputSettings(exQueryExportOutputSettingsRec* rec) { return AnswerStandardOutputSettings(rec); }

    int32_t WriteOutputExtension(exportStdParms*, void* record) override
    {
        cwl::CopyText(static_cast<exQueryOutputFileExtensionRec*>(record)->outFileExtension, "avi");
        return 0;
    }

    int32_t RunExport() override;

private:
    // One frame buffer: custom memory of the host, disposed of when the
    // last reference goes.
    struct Buffer {
        const CwlVOviSuite1* vovi = nullptr;
        CwlVOviHandle handle = nullptr;
        uint8_t* base = nullptr;   // the host's memory
        uint8_t* memory = nullptr; // this frame's place in it
        ~Buffer()
        {
            if (vovi && handle)
                vovi->DisposeFrame(handle);
        }
    };
    using BufferRef = std::shared_ptr<Buffer>;

    // The writer's calls, made in the order given on a thread of their own,
    // so the disk takes frames while the next ones render; with several
    // writes in flight a frame's buffer comes back once the writer is done
    // with it. After a failed call the later ones are skipped; every frame's
    // buffer still goes back.
    class WriteQueue {
    public:
        WriteQueue(AviMux::AviMux& writer, uint32_t writesInFlight, std::function<void(BufferRef)> frameDone)
            : mWriter(writer), mFrameDone(std::move(frameDone)), mNextOffset(writer.GetNextChunkDataOffset())
        {
            mInFlight = writer.SetWritesInFlight(writesInFlight, [this](uint64_t count) { Release(count); });
            mThread = std::thread([this] { Run(); });
        }
        ~WriteQueue() { Finish(); }
        WriteQueue(const WriteQueue&) = delete;
        WriteQueue& operator=(const WriteQueue&) = delete;

        void PostVideo(BufferRef buffer, uint32_t frameBytes, uint32_t paddedBytes)
        {
            Post(Job{std::move(buffer), frameBytes, paddedBytes, {}});
        }
        void PostAudio(const uint8_t* bytes, size_t size)
        {
            Post(Job{{}, 0, 0, std::vector<uint8_t>(bytes, bytes + size)});
        }
        bool Failed() const { return mFailed.load(); }
        // The frames written so far and where the next chunk's data begins.
        std::pair<int64_t, uint64_t> Where()
        {
            std::lock_guard<std::mutex> hold(mWhereLock);
            return {mFramesWritten, mNextOffset};
        }
        // Runs every call posted, then ends the thread; false when one failed.
        bool Finish()
        {
            {
                std::lock_guard<std::mutex> hold(mLock);
                mClosing = true;
            }
            mChanged.notify_all();
            if (mThread.joinable())
                mThread.join();
            // No buffer is the writer's once the queue is done.
            if (!mWriter.WaitForWrites())
                mFailed.store(true);
            return !mFailed.load();
        }

    private:
        struct Job {
            BufferRef video;
            uint32_t frameBytes = 0;
            uint32_t paddedBytes = 0;
            std::vector<uint8_t> audio;
        };
        void Post(Job job)
        {
            {
                std::lock_guard<std::mutex> hold(mLock);
                mJobs.push_back(std::move(job));
            }
            mChanged.notify_all();
        }
        void Run()
        {
            for (;;) {
                Job job;
                {
                    std::unique_lock<std::mutex> hold(mLock);
                    mChanged.wait(hold, [this] { return mClosing || !mJobs.empty(); });
                    if (mJobs.empty())
                        return;
                    job = std::move(mJobs.front());
                    mJobs.pop_front();
                }
                const bool held = mInFlight && job.video && !mFailed.load();
                if (held) {
                    // Before the call: the writer may be done with it at once.
                    std::lock_guard<std::mutex> hold(mHeldLock);
                    mHeld.push_back(job.video);
                }
                if (!mFailed.load()) {
                    const int32_t wrote = job.video
                                              ? mWriter.WriteVideo(job.video->memory, job.frameBytes, job.paddedBytes)
                                              : mWriter.WriteAudio(job.audio.data(), uint32_t(job.audio.size()));
                    if (wrote < 0) {
                        mFailed.store(true);
                    } else {
                        std::lock_guard<std::mutex> hold(mWhereLock);
                        mFramesWritten += job.video ? 1 : 0;
                        mNextOffset = mWriter.GetNextChunkDataOffset();
                    }
                }
                if (job.video && !held)
                    mFrameDone(std::move(job.video));
            }
        }
        // The writer is done with the first count frames given.
        void Release(uint64_t count)
        {
            std::vector<BufferRef> done;
            {
                std::lock_guard<std::mutex> hold(mHeldLock);
                for (; mReleased < count && !mHeld.empty(); ++mReleased) {
                    done.push_back(std::move(mHeld.front()));
                    mHeld.pop_front();
                }
            }
            for (BufferRef& b : done)
                mFrameDone(std::move(b));
        }

        AviMux::AviMux& mWriter;
        std::function<void(BufferRef)> mFrameDone;
        std::mutex mLock;
        std::condition_variable mChanged;
        std::deque<Job> mJobs;
        bool mClosing = false;
        std::atomic<bool> mFailed{false};
        std::mutex mWhereLock;
        int64_t mFramesWritten = 0;
        uint64_t mNextOffset = 0;
        bool mInFlight = false; // the writer keeps frames past its calls
        std::mutex mHeldLock;
        std::deque<BufferRef> mHeld; // given to the writer, not yet back
        uint64_t mReleased = 0;
        std::thread mThread; // started once the rest is made
    };

    void SetInt(uint32_t id, const char* identifier, int32_t value)
    {
        exParamValueRec v = ReadParam(id, identifier);
        v.value.intValue = value;
        if (mExportParamSuite && mExportParamSuite->base.ChangeParam)
            mExportParamSuite->base.ChangeParam(id, uint32_t(mGroupIndex), identifier, &v);
    }

    void UpdateVideoChoices(const exPrivateStandardParamSuite1* suite, uint32_t id)
    {
        exExportInfoValueRec info;
        std::memset(&info, 0, sizeof(info));
        if (mExportInfoSuite)
            mExportInfoSuite->GetExportInfo(id, exInfo_AudioChannelsType, &info);
        suite->LocalizeStandardParams(id, uint32_t(info.value.intValue));
        if (!mExportParamSuite)
            return;
        const exParamSuite1& p = mExportParamSuite->base;
        const uint32_t group = uint32_t(mGroupIndex);
        if (p.ClearConstrainedValues)
            p.ClearConstrainedValues(id, group, kCodec);
        if (p.AddConstrainedValuePair) {
            const std::pair<int32_t, const char*> choices[] = {
                {kCodecV210, "$$$/Framewell/Exporters/ExportUncompressed/V210=V210"},
                {kCodecUYVY, "$$$/Framewell/Exporters/ExportUncompressed/UYVY=UYVY"}};
            for (const auto& [value, key] : choices) {
                exParamValues v;
                std::memset(&v, 0, sizeof(v));
                v.intValue = value;
                UTF16String name = zereviz::config::Localize(key);
                name.push_back(0);
                p.AddConstrainedValuePair(id, group, kCodec, &v, reinterpret_cast<const exUnichar*>(name.data()));
            }
        }
        if (!p.ChangeParam)
            return;
        exParamValueRec codec = ReadParam(id, kCodec);
        if (codec.value.intValue == 0)
            codec.value.intValue = kCodecV210;
        p.ChangeParam(id, group, kCodec, &codec);
        const std::pair<const char*, std::pair<int32_t, int32_t>> ranges[] = {{cwl::kVideoWidth, {720, 1920}},
                                                                              {cwl::kVideoHeight, {480, 1080}}};
        for (const auto& [identifier, range] : ranges) {
            exParamValueRec v = ReadParam(id, identifier);
            v.rangeMin.intValue = range.first;
            v.rangeMax.intValue = range.second;
            p.ChangeParam(id, group, identifier, &v);
        }
    }

    static void RenderDone(void* callbackData, void* requestData, int64_t time, CwlVOviHandle frame,
                           uint32_t pixelFormat, int32_t status);
    void OnRender(int64_t time, CwlVOviHandle frame, uint32_t pixelFormat, int32_t status);
    uint8_t* PlaceFor(const Buffer& buffer, int64_t frame);
    BufferRef MakeBuffer();
    int32_t WriteAudioFrames(int32_t renderer, uint32_t frames, WriteQueue& queue);
    void WaitForPendingRenders();

    std::atomic<int32_t> mPending{0};
    std::mutex mEventMutex;
    std::condition_variable mEventChanged;
    bool mFrameReady = false;
    int mAtWriter = 0;        // frames posted to the write queue and not back yet
    int mReturnedBuffers = 0; // buffers back from the queue, not yet counted free
    std::mutex mLock;         // the free-buffer list and the completed-frame map
    std::deque<BufferRef> mFreeBuffers;
    std::map<int64_t, BufferRef> mCompleted;
    std::atomic<bool> mAbort{false};
    std::atomic<int32_t> mRenderError{0};
    int32_t mWidth = 0, mHeight = 0, mFieldType = 0, mAspectNum = 1, mAspectDen = 1;
    FrameLayout mLayout;
    int64_t mFrameDuration = 1;
    int64_t mTicksPerSecond = 1;
    int32_t mVideoRenderer = 0;
    int32_t mAudioRenderer = 0;
    // Frames lie in their buffers at the page offset their data will have
    // in the file (direct writes of pages that straddle file blocks are
    // several times slower); 0 when the writer's block is the unit.
    uint32_t mPlaceUnit = 0;
    int64_t mStartFrame = 0;
    WriteQueue* mQueue = nullptr;
    uint32_t mBufferBytes = 0;
    uint32_t mBufferAlignment = kAlignment;
};

// A new frame buffer, made (and cleared by the host) on the render thread
// that first needs it: made all at once before the first render, a 1080p
// export on 15 processors cleared 19 buffers on one thread for 0.3 s while
// every other processor waited.
RawAviOut::BufferRef RawAviOut::MakeBuffer()
{
    auto buffer = std::make_shared<Buffer>();
    buffer->vovi = mVOviSuite;
    if (mVOviCreatorSuite->CreateMemoryFrame(&buffer->handle, 2, mBufferBytes, mBufferAlignment) != 0 ||
        !buffer->handle)
        return {};
    char* memory = nullptr;
    if (mVOviSuite->GetPixels(buffer->handle, kCwlVOviAccess_Read, &memory) < 0 || !memory ||
        reinterpret_cast<uintptr_t>(memory) % mBufferAlignment != 0)
        return {};
    buffer->base = buffer->memory = reinterpret_cast<uint8_t*>(memory);
    return buffer;
}

// Frame n's data begins after the frames still to be written before it
// (an audio chunk or a new RIFF in between moves it; the frame is then
// only slower to write).
uint8_t* RawAviOut::PlaceFor(const Buffer& buffer, int64_t frame)
{
    if (mPlaceUnit == 0 || !mQueue)
        return buffer.base;
    const auto [written, next] = mQueue->Where();
    const int64_t before = std::max<int64_t>(0, frame - mStartFrame - written);
    const uint64_t offset = next + uint64_t(before) * mLayout.paddedBytes;
    return buffer.base + offset % mPlaceUnit;
}

void RawAviOut::RenderDone(void* callbackData, void*, int64_t time, CwlVOviHandle frame, uint32_t pixelFormat,
                           int32_t status)
{
    static_cast<RawAviOut*>(callbackData)->OnRender(time, frame, pixelFormat, status);
}

void RawAviOut::OnRender(int64_t time, CwlVOviHandle frame, uint32_t pixelFormat, int32_t status)
{
    if (!mAbort.load()) {
        if (status != 0 || !frame) {
            mRenderError.store(status != 0 ? status : exResultFailed);
            mAbort.store(true);
        } else {
            BufferRef buffer;
            {
                std::lock_guard<std::mutex> hold(mLock);
                if (!mFreeBuffers.empty()) {
                    buffer = mFreeBuffers.front();
                    mFreeBuffers.pop_front();
                }
            }
            // The export loop queues no render without a buffer free or
            // still to be made, so one made here keeps within the count.
            if (!buffer)
                buffer = MakeBuffer();
            int32_t rowBytes = 0;
            char* pixels = nullptr;
            uint32_t format = pixelFormat;
            CwlVOviRect bounds{0, 0, mWidth, mHeight};
            mVOviSuite->GetRowBytes(frame, &rowBytes);
            if (mVOviSuite->GetPixelFormat)
                mVOviSuite->GetPixelFormat(frame, &format);
            if (mVOviSuite->GetBounds)
                mVOviSuite->GetBounds(frame, &bounds);
            const int32_t got = mVOviSuite->GetPixels(frame, kCwlVOviAccess_Read, &pixels);
            const PixelRenderPixelFormat source = FK::BEToPXRPixelFormat(FK::SDKToBEPixelFormat(format));
            const int32_t w = bounds.right - bounds.left, h = bounds.bottom - bounds.top;
            int32_t converted = -1;
            if (buffer)
                buffer->memory = PlaceFor(*buffer, time / mFrameDuration);
            if (buffer && got >= 0 && pixels && w > 0 && h > 0 && rowBytes != 0) {
                // Host frames lie bottom-up; the AVI's rows go top line first.
                const char* top = pixels + int64_t(h - 1) * rowBytes;
                converted = PXR_ScaleConvert(top, -rowBytes, w, h, source, 0, buffer->memory,
                                             PXR_GetRowBytes(mLayout.pixelLayout, mWidth), mWidth, mHeight,
                                             mLayout.pixelLayout, 0, 4);
            }
            if (converted == 0) {
                // The padding goes out as zeros wherever the frame lay before.
                std::memset(buffer->memory + mLayout.frameBytes, 0, mLayout.paddedBytes - mLayout.frameBytes);
                std::lock_guard<std::mutex> hold(mLock);
                mCompleted.emplace(time / mFrameDuration, std::move(buffer));
            } else {
                if (buffer) {
                    std::lock_guard<std::mutex> hold(mLock);
                    mFreeBuffers.push_front(std::move(buffer));
                }
                mRenderError.store(exResultFailed);
                mAbort.store(true);
            }
        }
    }
    if (frame)
        mVOviSuite->DisposeFrame(frame);
    {
        std::lock_guard<std::mutex> hold(mEventMutex);
        mPending.fetch_sub(1);
        mFrameReady = true;
    }
    mEventChanged.notify_all();
}

void RawAviOut::WaitForPendingRenders()
{
    std::unique_lock<std::mutex> hold(mEventMutex);
    mEventChanged.wait(hold, [this] { return mPending.load() == 0; });
}

int32_t RawAviOut::WriteAudioFrames(int32_t renderer, uint32_t frames, WriteQueue& queue)
{
    AudioExportHandler& handler = *mAudioHandler.Get();
    const uint32_t frameBytes = uint32_t(handler.GetChannelCount() * handler.GetSampleSize());
    const uint32_t room = handler.GetBufferFrames();
    while (frames > 0) {
        const uint32_t n = std::min(frames, room);
        // A range the suite leaves unfilled is silence, not the last piece.
        for (int32_t c = 0; c < handler.GetChannelCount(); ++c)
            std::fill_n(handler.GetChannelBuffers()[c], n, 0.0f);
        const int32_t answer = mSequenceAudioSuite->GetAudio(renderer, n, handler.GetChannelBuffers(), 1);
        if (answer != 0)
            return answer;
        handler.ConvertToInterleaved(n);
        queue.PostAudio(static_cast<const uint8_t*>(handler.GetInterleavedBuffer()), size_t(n) * frameBytes);
        if (queue.Failed())
            return exResultIOError;
        frames -= n;
    }
    return 0;
}

int32_t RawAviOut::RunExport()
{
    exExportRec* rec = mExportRecord;
    const uint32_t id = rec->exporterID;
    if (!mExportFileSuite || !mExportParamSuite || !mTimeSuite)
        return exResultFailed;

    uint32_t length = 0;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &length, nullptr) != 0 || length == 0 || length > 32768)
        return exResultInvalidSettings;
    std::vector<exUnichar> pathBuffer(length + 1, 0);
    uint32_t capacity = length;
    if (mExportFileSuite->GetFilePath(rec->fileObject, &capacity, pathBuffer.data()) != 0)
        return exResultInvalidSettings;
    const char16_t* pathText = reinterpret_cast<const char16_t*>(pathBuffer.data());
    const UTF16String path =
        QDR::PathUtils::ToNormalizedPath(UTF16String(pathText, std::char_traits<char16_t>::length(pathText)));

    mTimeSuite->GetTicksPerSecond(&mTicksPerSecond);
    if (mTicksPerSecond <= 0)
        return exResultFailed;
    mFrameDuration = GetFrameDuration(id);
    {
        // A rate of 0 frames per second stands for the NTSC rate.
        uint32_t type = 0;
        if (mExportParamSuite->base.GetParamType)
            mExportParamSuite->base.GetParamType(id, uint32_t(mGroupIndex), cwl::kVideoFPS, &type);
        if (type == exParamType_float && !(ReadParam(id, cwl::kVideoFPS).value.floatValue > 0.0))
            mFrameDuration = 0;
    }
    if (mFrameDuration == 0 && mTimeSuite->GetTicksPerFrame)
        mTimeSuite->GetTicksPerFrame(kCwlRate_2997, &mFrameDuration);
    if (mFrameDuration <= 0)
        return exResultFailed;
    const int64_t startFrame = mStartTime / mFrameDuration;
    const int64_t endFrame = mEndTime / mFrameDuration;

    uint32_t aviRate = 0, aviScale = 0;
    {
        HBBasicSuite* basic = mStdParms && mStdParms->getBasicSuite ? mStdParms->getBasicSuite() : nullptr;
        const void* suite = nullptr;
        if (!basic || !basic->AcquireSuite || basic->AcquireSuite(kCwlLegacySuite, 2, &suite) != 0 || !suite)
            return exResultInvalidSettings;
        const auto* legacy = static_cast<const CwlLegacySuite2*>(suite);
        if (!legacy->FrameDurationToAVIRate ||
            legacy->FrameDurationToAVIRate(mFrameDuration, &aviRate, &aviScale) != 0 || aviRate == 0 || aviScale == 0)
            return exResultInvalidSettings;
    }

    // Whatever path the export leaves by, the renderers go back.
    struct Renderers {
        RawAviOut* self;
        ~Renderers()
        {
            if (self->mAudioRenderer && self->mSequenceAudioSuite)
                self->mSequenceAudioSuite->ReleaseAudioRenderer(int32_t(self->mExportRecord->exporterID),
                                                                self->mAudioRenderer);
            if (self->mVideoRenderer && self->mSequenceRenderSuite)
                self->mSequenceRenderSuite->ReleaseVideoRenderer(int32_t(self->mExportRecord->exporterID),
                                                                 self->mVideoRenderer);
            self->mAudioRenderer = 0;
            self->mVideoRenderer = 0;
        }
    } renderers{this};

    const bool withAudio = rec->exportAudio != 0;
    int32_t channelType = 0, sampleType = 0, rate = 0;
    if (withAudio) {
        if (!mSequenceAudioSuite)
            return exResultFailed;
        channelType = ChannelTypeOf(ReadInt(id, kChannels));
        sampleType = SampleTypeOf(ReadInt(id, kSampleType));
        rate = ReadInt(id, kRate);
        // The handler has no channels for the other settings.
        if (channelType < 1 || channelType > 3 || rate <= 0)
            return exResultInvalidSettings;
        const int32_t made = mSequenceAudioSuite->MakeAudioRenderer(int32_t(id), mStartTime, channelType, sampleType,
                                                                    float(rate), &mAudioRenderer);
        if (made != 0 || mAudioRenderer == 0)
            return made == kSequenceAudioChannelTypeRefused ? exResultChannelsRefused : exResultFailed;
    }
    if (!rec->exportVideo)
        return 0;
    if (!mSequenceRenderSuite || !mVOviSuite || !mVOviCreatorSuite ||
        !mSequenceRenderSuite->QueueAsyncVideoFrameRender || !mSequenceRenderSuite->SetAsyncRenderCallback ||
        !mVOviCreatorSuite->CreateMemoryFrame)
        return exResultFailed;
    if (mSequenceRenderSuite->MakeVideoRenderer(int32_t(id), &mVideoRenderer, mFrameDuration) != 0 ||
        mVideoRenderer == 0)
        return exResultFailed;
    if (mSequenceRenderSuite->SetAsyncRenderCallback(mVideoRenderer, this, &RawAviOut::RenderDone) != 0)
        return exResultFailed;
    mWidth = GetWidth(id);
    mHeight = GetHeight(id);
    mFieldType = GetFieldType(id);
    GetPixelAspect(id, mAspectNum, mAspectDen);
    if (mWidth <= 0 || mHeight <= 0)
        return exResultInvalidSettings;

    if (withAudio) {
        mAudioHandler = cwl::AudioExportHandlerRef(new AudioExportHandler(channelType, sampleType, double(rate)));
        if (channelType == 3)
            mAudioHandler->SetChannelMap({0, 1, 4, 5, 2, 3});
        if (!mAudioHandler->AllocateBuffers(uint32_t(rate) + 1))
            return exResultFailed;
    }

    int32_t codec = ReadInt(id, kCodec);
    if (codec == 0)
        codec = kCodecV210;
    // Checked before the writer creates the file, so no empty file is left.
    if (codec != kCodecUYVY && codec != kCodecV210)
        return exResultCodecCompression;

    AviMux::AviMux writer;
    AudioExportHandler* handler = mAudioHandler.Get();
    if (writer.Init(path, withAudio, withAudio ? uint32_t(handler->GetChannelCount()) : 0,
                    withAudio && handler->GetChannelCount() == 6 ? 0x3F : 0,
                    withAudio ? uint32_t(handler->GetSampleSize()) : 0, sampleType == 6 ? 1 : 0, true,
                    ByteSwap(uint32_t(codec)), int32_t(aviRate), int32_t(aviScale), {mWidth, mHeight}, float(rate),
                    kAlignment, 10, false) < 0)
        return exResultIOError;

    mLayout = LayoutFor(codec, mWidth, mHeight);
    const bool deep = ReadInt(id, kDeepColor) != 0;
    std::vector<uint32_t> formats;
    if (mHeight > 576) {
        if (deep)
            formats.push_back(Code("vUYa"));
        formats.push_back(Code("VUYA"));
    }
    for (const char* f : {"uyvy", "uyv7", "yuy2", "yuy3", "v210", "v211", "yv17", "yvi7", "yv12", "yvi2", "dvn2",
                          "dvp2", "dvn5", "dvp5", "dvn7", "dvp7", "dvn1", "dvp1"})
        formats.push_back(CodeOf(f));
    if (deep)
        for (const char* f : {"VUya", "BGra", "Vuya", "Bgra"})
            formats.push_back(CodeOf(f));
    formats.push_back(Code("vuya"));
    formats.push_back(Code("bgra"));

    // Where the writer's requests keep to blocks larger than the unit, each
    // buffer is page aligned with room to place its frame at any unit.
    const long page = ::sysconf(_SC_PAGESIZE);
    const uint32_t placeUnit = std::min<uint32_t>(writer.GetBlockSize(), page > 0 ? uint32_t(page) : 4096u);
    mPlaceUnit = placeUnit > kAlignment && placeUnit % kAlignment == 0 ? placeUnit : 0;
    mBufferAlignment = mPlaceUnit ? mPlaceUnit : kAlignment;
    mBufferBytes = mLayout.paddedBytes + (mPlaceUnit ? mPlaceUnit - kAlignment : 0);
    // The renders keep their buffers; the writes on their way hold more.
    // Each is made when a render first finds none free.
    const int buffers = mLayout.bufferCount + int(kWritesInFlight);
    mFreeBuffers.clear();
    int freeCount = buffers;
    {
        std::lock_guard<std::mutex> hold(mEventMutex);
        mAtWriter = 0;
        mReturnedBuffers = 0;
    }
    // Destroyed before the writer: its thread is done with it first.
    WriteQueue queue(writer, kWritesInFlight, [this](BufferRef written) {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mFreeBuffers.push_back(std::move(written));
        }
        {
            std::lock_guard<std::mutex> hold(mEventMutex);
            --mAtWriter;
            ++mReturnedBuffers;
            mFrameReady = true;
        }
        mEventChanged.notify_all();
    });
    mStartFrame = startFrame;
    mQueue = &queue;

    SequenceRender_ParamsRec params{};
    params.pixelFormats = formats.data();
    params.pixelFormatCount = int32_t(formats.size());
    params.width = mWidth;
    params.height = mHeight;
    params.pixelAspectNum = mAspectNum;
    params.pixelAspectDen = mAspectDen;
    params.quality = rec->maximumRenderQuality ? 4 : 3;
    params.fieldType = mFieldType;
    params.quality2 = params.quality;
    params.reserved44 = 1;

    int32_t result = 0;
    int64_t lastWritten = startFrame - 1, next = startFrame, framesWritten = 0, audioSeconds = 0;
    // The audio is the range's samples (and one), not the whole frames': a
    // sound that ends inside a frame (a 0.5 s WAV) keeps its last samples.
    const double rangeSeconds = double(mEndTime - mStartTime) / double(mTicksPerSecond);
    auto audioLeft = [&] { return int64_t((rangeSeconds - double(audioSeconds)) * rate) + 1; };
    while (!mAbort.load() && lastWritten < endFrame - 1) {
        {
            std::lock_guard<std::mutex> hold(mEventMutex);
            freeCount += mReturnedBuffers;
            mReturnedBuffers = 0;
        }
        while (freeCount > 0 && mPending.load() < mLayout.bufferCount && next < endFrame) {
            const int32_t answer = mSequenceRenderSuite->QueueAsyncVideoFrameRender(
                mVideoRenderer, next * mFrameDuration, &params, 6, reinterpret_cast<void*>(intptr_t(next)));
            if (answer != 0) {
                result = answer;
                break;
            }
            --freeCount;
            mPending.fetch_add(1);
            ++next;
        }
        if (result != 0)
            break;
        {
            std::unique_lock<std::mutex> hold(mEventMutex);
            mEventChanged.wait(hold, [this] { return mFrameReady || (mPending.load() == 0 && mAtWriter == 0); });
            mFrameReady = false;
        }
        if (mAbort.load()) {
            result = mRenderError.load() != 0 ? mRenderError.load() : exResultFailed;
            break;
        }
        if (queue.Failed()) {
            result = exResultIOError;
            break;
        }
        for (;;) {
            BufferRef ready;
            {
                std::lock_guard<std::mutex> hold(mLock);
                auto first = mCompleted.begin();
                if (first == mCompleted.end() || first->first != lastWritten + 1)
                    break;
                ready = std::move(first->second);
                mCompleted.erase(first);
            }
            {
                std::lock_guard<std::mutex> hold(mEventMutex);
                ++mAtWriter;
            }
            queue.PostVideo(std::move(ready), mLayout.frameBytes, mLayout.paddedBytes);
            ++lastWritten;
            ++framesWritten;
            if (mExportProgressSuite) {
                const float fraction = float(double(lastWritten - startFrame) / double(endFrame - startFrame));
                const int32_t answer = mExportProgressSuite->UpdateProgress(id, fraction);
                if (answer == exSuiteProgressPaused) {
                    mExportProgressSuite->WaitWhilePaused(id);
                } else if (answer != 0) {
                    result = exResultAbort;
                    mAbort.store(true);
                    break;
                }
            }
        }
        if (result != 0)
            break;
        if (withAudio && framesWritten * mFrameDuration / mTicksPerSecond > audioSeconds) {
            result = WriteAudioFrames(mAudioRenderer, uint32_t(rate), queue);
            ++audioSeconds;
            if (result != 0)
                break;
        }
    }
    // Every callback has to come back before the buffers and the writer go.
    mAbort.store(mAbort.load() || result != 0);
    WaitForPendingRenders();
    mQueue = nullptr;
    if (result == 0 && mAbort.load())
        result = mRenderError.load() != 0 ? mRenderError.load() : exResultFailed;

    if (withAudio && result == 0) {
        const int64_t rest = audioLeft();
        if (rest > 0)
            result = WriteAudioFrames(mAudioRenderer, uint32_t(rest), queue);
    }
    if (!queue.Finish() && result == 0)
        result = exResultIOError;
    if (writer.Close() < 0 && result == 0)
        result = exResultIOError;
    return result;
}

} // namespace RawAviOut

CWL_EXPORTER_ENTRY(RawAviOut::RawAviOut)
