/*
 * Turns a media source served by a plug-in importer into an object with streams, frames, samples
 * and metadata, by sending the importer selectors through Call. Open builds the object and asks
 * for its description; DescribeStreams turns the answer into mStreams, rates and durations, which
 * the reading methods then rely on. When the importer answers that its info is pending, a
 * provisional description stands in and a thread asks again until the real one arrives. Outside
 * opening and teardown, calls to the importer run under mLock, while the description has its own
 * mDescribeLock; where both are needed, mLock is taken first. The destructor undoes the open in a
 * fixed order.
 */
#include "ImportedFile.h"

#include "QDR/ClassFactory.h"
#include "QDR/Station.h"

#include <chrono>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "IngestHost/HostSuites.h"
#include "IngestHost/IngestHost.h"

namespace Ingest {

using qelmediatypes::FrameRate;
using qelmediatypes::TickTime;
using qelmediatypes::kTicksPerSecond;

namespace {

// Each open takes a fresh key, a failing one included. The frame cache is addressed by this key,
// so two open files must not share one.
std::atomic<int32_t> sNextFileKey{1};

// A stream kind the record does not claim is not checked, so its fields may hold anything.
// DescribeStreams runs this before it divides by the scale or the sample rate.
bool InfoIsSane(const ImportFileInfoRecord& i)
{
    if (i.hasVideo) {
        if (i.width <= 0 || i.height <= 0 || i.width > 32768 || i.height > 32768)
            return false;
        // The rate is videoScale / videoSampleSize frames a second, so neither may be zero for a
        // clip; a still may leave both empty. The bounds below are compared by multiplying in 64
        // bits, which avoids a division: 30000 over 1001 passes, as 30000 <= 1001000 and 108000000
        // >= 1001.
        if (!i.isStill && (i.videoScale == 0 || i.videoSampleSize == 0))
            return false;
        // A clip's rate lies between one frame an hour and 1,000 frames a
        // second; anything else comes from a damaged header.
        if (!i.isStill && (uint64_t(i.videoScale) > 1000 * uint64_t(i.videoSampleSize) ||
                           3600 * uint64_t(i.videoScale) < uint64_t(i.videoSampleSize)))
            return false;
    }
    if (i.hasAudio) {
        if (i.audioChannels <= 0 || i.audioChannels > 32)
            return false;
        // A NaN compares false with both bounds and would slip past them, hence the separate
        // isfinite test.
        if (!std::isfinite(i.audioSampleRate) || i.audioSampleRate < 1.0f || i.audioSampleRate > 1.0e6f)
            return false;
        if (i.audioDuration < 0)
            return false;
        // The duration must be a time: its ticks fit in 64 bits.
        const double ticksPerSample = double(kTicksPerSecond) / double(i.audioSampleRate);
        // The limit sits a little under the largest signed 64-bit value, about 9.22e18, which
        // leaves room for the rounding of the double arithmetic.
        if (double(i.audioDuration) * ticksPerSample >= 9.0e18)
            return false;
    }
    return true;
}

// Counts between the named layouts go up to the next one: 3 to 6 channels report 5.1, and 7 or
// more report the 16-channel type. A count of 0 reports mono.
Kvx::AudioChannelType ChannelTypeOf(uint32_t channels)
{
    if (channels <= 1)
        return Kvx::kAudioChannelType_Mono;
    if (channels == 2)
        return Kvx::kAudioChannelType_Stereo;
    if (channels <= 6)
        return Kvx::kAudioChannelType_51;
    return Kvx::kAudioChannelType_16Channel;
}

} // namespace

// Gives out a file only when it is described or its description is pending; on every other path
// out stays null and the local reference, going out of scope, runs the destructor. A synthetic
// source skips the open selector and is given its size and sample rate by the host before the
// importer is asked for its info.
QDR::Result ImportedFile::Open(ImporterModule::Ptr module, const zereviz::UTF16String& path, bool synthetic,
                               QDR::InterfaceRef<ImportedFile>& out, const SyntheticFormat& format,
                               const Provisional* provisional)
{
    out = nullptr;
    QDR::InterfaceRef<ImportedFile> f(new ImportedFile);
    f->mModule = std::move(module);
    f->mPath = path;
    f->mAccess.path = f->mPath.c_str();
    f->mAccess.fileKey = sNextFileKey.fetch_add(1);
    f->mAccess.openMode = 0;
    if (!synthetic) {
        const int32_t r = f->Call(kImportSelOpenFile, &f->mAccess.fileRef, &f->mAccess);
        f->mOpened = r == kImportResultSuccess;
        // Neither mOpened nor mDescribed is set at this point, so the destructor will send no
        // dispose. That is why the private data has to be handed back here.
        if (!f->mOpened) {
            // Only the importer frees its private data, at dispose: one
            // that stored it before failing gets that call.
            if (f->mAccess.privateData)
                f->Call(kImportSelDispose, &f->mAccess.fileRef, f->mAccess.privateData);
            f->mAccess.privateData = nullptr;
            return IngestHost::MapImporterResult(r);
        }
    }
    f->mInfo.privateData = f->mAccess.privateData;
    f->mInfo.fileKey = f->mAccess.fileKey;
    f->mInfo.audioStreamIndex = 0;
    if (synthetic) {
        // A generator writes none of these: the size and rate are the host's.
        f->mInfo.width = format.width;
        f->mInfo.height = format.height;
        f->mInfo.audioSampleRate = format.sampleRate;
    }
    const int32_t r = f->Call(kImportSelGetFileInfo, &f->mAccess, &f->mInfo);
    // Set whatever the answer was: from here on the importer may hold private data, and this flag
    // makes the destructor send dispose even for a synthetic source that was never opened.
    f->mDescribed = true;
    // An importer may first hand over its private data with the info, and a synthetic one has had
    // no earlier call to do so. Data stored at open takes precedence.
    if (!f->mAccess.privateData)
        f->mAccess.privateData = f->mInfo.privateData;
    if (r == kImportResultInfoPending) {
        // The station must exist before the thread starts, since the thread broadcasts to it when
        // the description arrives.
        f->mStation = QDR::StationRegistry::RegisterUniqueStation();
        f->DescribeProvisional(provisional
                                   ? *provisional
                                   : Provisional{qelmediatypes::kFrameRate_VideoNTSC, BE::FrameRect(0, 0, 720, 480),
                                                 qelmediatypes::kPixelAspectRatio_Square});
        // Must come before the thread starts. The thread clears this flag when it is done, and a
        // store made after that would leave the file marked pending for good.
        f->mPending.store(true, std::memory_order_release);
        // The file's own lifetime bounds the asking: its destructor stops
        // and joins it.
        f->mPoller = std::thread([raw = f.Get_NoThrow()] { raw->PollFileInfo(); });
        out = f;
        return QDR::kSuccess;
    }
    // The two mono results are successes as well: they say that the audio is offered as
    // single-channel streams, and DescribeStreams needs to know which of them was given.
    if (r != kImportResultSuccess && r != kImportResultMonoStream && r != kImportResultLastMonoStream)
        return IngestHost::MapImporterResult(r);
    if (const QDR::Result d = f->DescribeStreams(r); d < 0)
        return d;
    if (!synthetic && f->mOpened && f->mInfo.hasVideo)
        f->SetUpFrameReading();
    out = f;
    return QDR::kSuccess;
}

// Chooses the pixel format frames are asked for in and, where the importer offers one, sets up its
// asynchronous importer. Each early return leaves mAsyncEntry unset, so GetVideoFrame goes
// straight to the synchronous read.
void ImportedFile::SetUpFrameReading()
{
    ImportPixelFormatBuffer buf{};
    buf.withPrivateData.privateData = mAccess.privateData;
    if (Call(kImportSelGetPixelFormat, nullptr, &buf) != kImportResultSuccess)
        return;
    const qelmediatypes::PixelFormat native = FK::SDKToBEPixelFormat(buf.withPrivateData.pixelFormat);
    if (native == Kvx::kPixelFormat_Invalid)
        return;
    // Formats FrameKit holds only as coded frames are asked for as 'bgra';
    // their asynchronous decodes cache coded frames, so none is asked for.
    if (FK::CodedFrameBytes(native) != 0) {
        mWantedFormat = kImportPixelFormat_BGRA;
        return;
    }
    ImportAsyncImporterRecord rec{};
    rec.privateData = mAccess.privateData;
    // Both pointers are required, because later code tests only mAsyncEntry before it calls the
    // entry with mAsyncImporter.
    if (Call(kImportSelCreateAsyncImporter, &rec, nullptr) == kImportResultSuccess && rec.entry && rec.importer) {
        mAsyncEntry = rec.entry;
        mAsyncImporter = rec.importer;
    }
}

// Looks in the importer's own cache first, then asks its workers for the frame and waits for it in
// the host's FrameCache. Null means no frame came this way, and the caller falls back to the
// synchronous read. The caller holds mLock for the whole wait.
void* ImportedFile::AsyncFrame(int64_t ticks, const ImportFrameFormat& wanted)
{
    // How long a frame asked of the workers is waited for before the
    // synchronous read takes over.
    constexpr int32_t kAsyncWaitMilliseconds = 2000;
    void* handle = nullptr;
    ImportAsyncOperationRecord lookup{};
    lookup.importer = mAsyncImporter;
    lookup.time = ticks;
    lookup.formats = &wanted;
    lookup.formatCount = 1;
    lookup.outFrame = &handle;
    if (mAsyncEntry(kImportAsyncGetCachedFrame, &lookup) == kImportResultSuccess && handle)
        return handle;
    // The cache is keyed by frame number, found by dividing the time by a frame's ticks. At 25
    // frames a second, 0.1 s is 2.5 frames in and gives frame 2. The same number must be used to
    // expect, cancel and wait.
    const int64_t tpf = mFrameRate.GetFrameDuration().GetTicks();
    if (tpf <= 0)
        return nullptr;
    // The frame the workers add stays in the cache until it is waited for.
    IngestHost::FrameCache::ExpectFrame(mAccess.fileKey, 0, ticks / tpf);
    ImportAsyncRequestRecord request{};
    request.importer = mAsyncImporter;
    request.request.privateData = mAccess.privateData;
    request.request.time = ticks;
    request.request.formats = &wanted;
    request.request.formatCount = 1;
    // A refused request will add no frame, so the expectation registered above is withdrawn.
    if (mAsyncEntry(kImportAsyncRequestFrame, &request) != kImportResultSuccess) {
        IngestHost::FrameCache::CancelExpectedFrame(mAccess.fileKey, 0, ticks / tpf);
        return nullptr;
    }
    return IngestHost::FrameCache::WaitForFrame(mAccess.fileKey, 0, ticks / tpf,
                                                CwlVOviCacheFormat{wanted.width, wanted.height, wanted.pixelFormat},
                                                kAsyncWaitMilliseconds);
}

// Appends to mStreams, so the list must be empty on entry. PollFileInfo calls it with both locks
// held; Open calls it before anyone else has the object. A failure can leave some streams already
// added: Open then drops the object and PollFileInfo clears the list.
QDR::Result ImportedFile::DescribeStreams(int32_t firstResult)
{
    if (!InfoIsSane(mInfo))
        return IngestHost::kResultBadFile;
    if (!mInfo.hasVideo && !mInfo.hasAudio)
        return IngestHost::kResultNoImportableStreams;
    if (mInfo.hasVideo) {
        // An audio index of -1 marks a stream that needs no selecting before it is read; the
        // channel count has no use for video.
        mStreams.push_back(Stream{BE::kMediaType_Video, -1, 0});
        // A still may have passed the checks with a zero scale or sample size, and both divisions
        // below need a scale above zero.
        if (mInfo.videoScale > 0 && mInfo.videoSampleSize > 0) {
            // A frame lasts videoSampleSize / videoScale seconds, and adding half the divisor
            // rounds its ticks to the nearest. The duration counts the same units: at 30000 over
            // 1001, 100 frames are 100100 units, or about 3.34 s. The products are formed in 128
            // bits because ticks per second times a long duration can pass 64.
            const __int128 t = __int128(kTicksPerSecond) * mInfo.videoSampleSize;
            mFrameRate = FrameRate::Create(int64_t((t + mInfo.videoScale / 2) / mInfo.videoScale));
            mVideoDuration =
                TickTime::TicksToTime(int64_t(__int128(kTicksPerSecond) * mInfo.videoDuration / mInfo.videoScale));
        }
        // A still whose importer gives no duration lasts a second, as a
        // bitmap source does, so a clip and a sequence can be made of it.
        if (mInfo.isStill && mVideoDuration <= qelmediatypes::kTime_Zero)
            mVideoDuration = TickTime(1.0);
    }
    if (!mInfo.hasAudio && firstResult == kImportResultMonoStream) {
        // The video stream says mono audio streams follow (the card
        // importer): each is asked for by its index until the last.
        int32_t r = firstResult;
        // The bound on the index ends the loop even if the importer never reports a last stream.
        // If index 1 answers MonoStream and index 2 LastMonoStream, both are added and the loop
        // stops there.
        for (int32_t index = 1; r == kImportResultMonoStream && index < 32; ++index) {
            // Each probe works on a copy, so that its answer does not overwrite the description of
            // the main stream.
            ImportFileInfoRecord next = mInfo;
            next.audioStreamIndex = index;
            std::memset(next.filePath, 0, sizeof next.filePath);
            r = Call(kImportSelGetFileInfo, &mAccess, &next);
            // A stream announced and then damaged is a damaged clip, not
            // a clip without that sound.
            if (r == kImportResultBadFile)
                return IngestHost::kResultBadFile;
            // The rate is about to be a divisor. Writing the test as a negated "greater than" also
            // turns away a NaN. A stream that fails here ends the search but keeps those already
            // found.
            if ((r != kImportResultSuccess && r != kImportResultMonoStream && r != kImportResultLastMonoStream) ||
                !next.hasAudio || !(next.audioSampleRate > 0))
                break;
            // The first audio stream found sets the rate and length for the whole file; the later
            // ones share them.
            if (mSampleRate.GetTicksPerFrame() <= 0) {
                mSampleRate = FrameRate::Create(std::llround(double(kTicksPerSecond) / double(next.audioSampleRate)));
                mAudioFrames = next.audioDuration;
            }
            mStreams.push_back(Stream{BE::kMediaType_Audio, index, 1});
            // Asking for a stream's info also selects it in the importer. Remembering the last
            // index lets SelectAudioStream skip a needless call.
            mSelectedAudio = index;
        }
    }
    if (mInfo.hasAudio) {
        // The sample rate is kept as whole ticks per sample frame, rounded to the nearest.
        // InfoIsSane has already made sure that the divisor is finite and at least 1.
        mSampleRate = FrameRate::Create(std::llround(double(kTicksPerSecond) / double(mInfo.audioSampleRate)));
        mAudioFrames = mInfo.audioDuration;
        if (firstResult == kImportResultMonoStream || firstResult == kImportResultLastMonoStream) {
            // Channels offered one by one: ask for each until the last.
            mStreams.push_back(Stream{BE::kMediaType_Audio, 0, 1});
            int32_t r = firstResult;
            for (int32_t index = 1; r == kImportResultMonoStream && index < 32; ++index) {
                ImportFileInfoRecord next = mInfo;
                next.audioStreamIndex = index;
                // The stream's file path is the importer's to write.
                std::memset(next.filePath, 0, sizeof next.filePath);
                r = Call(kImportSelGetFileInfo, &mAccess, &next);
                if (r == kImportResultBadFile)
                    return IngestHost::kResultBadFile;
                // The last stream answers 19, or 0 with its audio (the card importer).
                if (r != kImportResultMonoStream && r != kImportResultLastMonoStream &&
                    !(r == kImportResultSuccess && next.hasAudio))
                    break;
                mStreams.push_back(Stream{BE::kMediaType_Audio, index, 1});
                mSelectedAudio = index;
            }
        } else {
            // All channels come in one stream here. Its index of -1 makes SelectAudioStream return
            // at once.
            mStreams.push_back(Stream{BE::kMediaType_Audio, -1, uint32_t(mInfo.audioChannels)});
        }
    }
    return QDR::kSuccess;
}

// Describes a one-second clip with video only, so that a caller has a usable size and rate while
// the importer is still working. The list is replaced rather than appended to, and the poller
// clears it before it writes the real streams.
void ImportedFile::DescribeProvisional(const Provisional& provisional)
{
    std::lock_guard<std::mutex> d(mDescribeLock);
    mInfo.hasVideo = 1;
    mInfo.hasAudio = 0;
    mInfo.isStill = 0;
    mInfo.width = provisional.bounds.right - provisional.bounds.left;
    mInfo.height = provisional.bounds.bottom - provisional.bounds.top;
    mInfo.pixelAspectNum = int32_t(provisional.pixelAspect.GetNumerator());
    mInfo.pixelAspectDen = int32_t(provisional.pixelAspect.GetDenominator());
    mFrameRate = provisional.rate;
    mVideoDuration = TickTime(1.0);
    mStreams = {Stream{BE::kMediaType_Video, -1, 0}};
}

// Body of the asking thread. It ends with a final answer, at the deadline or when the destructor
// raises mStopPolling. A timeout is handled like a failed answer: the file is left without
// streams, yet listeners are still told.
void ImportedFile::PollFileInfo()
{
    // Asked every 10 ms; an importer that has not answered in a minute is
    // taken as failed.
    constexpr auto kInterval = std::chrono::milliseconds(10);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!mStopPolling.load(std::memory_order_acquire)) {
        int32_t r = kImportResultInfoPending;
        {
            // mLock covers the call to the importer, while mDescribeLock is taken only to swap in
            // the answer. GetStreamCount and the info getters use just the second, so they need
            // not wait for a slow importer.
            std::lock_guard<std::mutex> g(mLock);
            // A fresh record for every try, so nothing half-written by a pending answer carries
            // over into the next one.
            ImportFileInfoRecord info{};
            info.privateData = mAccess.privateData;
            info.fileKey = mAccess.fileKey;
            info.audioStreamIndex = 0;
            r = Call(kImportSelGetFileInfo, &mAccess, &info);
            if (r != kImportResultInfoPending || std::chrono::steady_clock::now() > deadline) {
                std::lock_guard<std::mutex> d(mDescribeLock);
                // The provisional values must go first: DescribeStreams appends streams, sets the
                // audio rate only where none is known, and leaves the video duration alone when
                // there is no scale.
                mStreams.clear();
                mInfo = info;
                mFrameRate = FrameRate();
                mVideoDuration = TickTime();
                mAudioFrames = 0;
                if (r == kImportResultSuccess || r == kImportResultMonoStream || r == kImportResultLastMonoStream) {
                    if (DescribeStreams(r) < 0)
                        mStreams.clear();
                }
                // Cleared last, once the new description is complete, with a release that pairs
                // with the acquiring loads of this flag.
                mPending.store(false, std::memory_order_release);
            }
        }
        // Both locks have been released by now. A listener may call straight back into this file
        // on this thread, and a std::mutex cannot be locked twice by its holder. It may also drop
        // the last reference, so nothing after the broadcast may touch a member.
        if (!mPending.load(std::memory_order_acquire)) {
            QDR::StationUtils::BroadcastMessage(mStation, BE::MediaInfoChangedMessage(mPath));
            return;
        }
        std::this_thread::sleep_for(kInterval);
    }
}

// The order matters: stop the thread, dispose its station, flush the asynchronous importer, close
// the file, dispose the asynchronous importer, and only then dispose the private data that the
// earlier calls still pass.
ImportedFile::~ImportedFile()
{
    // Raised before the join, otherwise the join would wait until the importer answers or the
    // minute runs out.
    mStopPolling.store(true, std::memory_order_release);
    // A listener of the change message may drop the last reference on the
    // asking thread itself, which then only has its return left to run.
    if (mPoller.joinable()) {
        if (mPoller.get_id() == std::this_thread::get_id())
            mPoller.detach();
        else
            mPoller.join();
    }
    // Only a file whose info was pending has a station. The join comes first, so the thread cannot
    // broadcast to a station already disposed of.
    if (!mStation.empty())
        QDR::StationRegistry::DisposeStation(mStation);
    if (!mModule)
        return;
    if (mAsyncEntry)
        mAsyncEntry(kImportAsyncFlush, mAsyncImporter);
    if (mOpened)
        Call(kImportSelCloseFile, &mAccess.fileRef, mAccess.privateData);
    if (mAsyncEntry)
        mAsyncEntry(kImportAsyncDispose, mAsyncImporter);
    // Open sets mDescribed for synthetic sources too, so they get their dispose without ever
    // having been opened or closed.
    if (mOpened || mDescribed)
        Call(kImportSelDispose, &mAccess.fileRef, mAccess.privateData);
    // No later open gets this file's key, so nothing asks for its cached
    // frames again: a queue of many sources would otherwise fill the
    // cache's budget with the frames of files it has closed.
    IngestHost::FrameCache::Purge(mAccess.fileKey);
}

uint32_t ImportedFile::GetStreamCount()
{
    std::lock_guard<std::mutex> d(mDescribeLock);
    return uint32_t(mStreams.size());
}

// An index past the end gives a zero GUID rather than an error.
BE::MediaType ImportedFile::GetStreamMediaType(uint32_t stream)
{
    std::lock_guard<std::mutex> d(mDescribeLock);
    return stream < mStreams.size() ? mStreams[stream].type : QDR::GUID{};
}

// Answers from the stored description without calling the importer. While the info is pending
// these are the provisional values, so a caller should ask again after the change message.
QDR::Result ImportedFile::GetVideoInfo(uint32_t stream, BE::VideoStreamInfo& out)
{
    std::lock_guard<std::mutex> d(mDescribeLock);
    if (stream >= mStreams.size() || mStreams[stream].type != BE::kMediaType_Video)
        return BE::Deprecated::MediaFactory::kResultBadStream;
    // A still has no rate of its own and reports zero, even when the importer filled in a scale.
    out.frameRate = mInfo.isStill ? qelmediatypes::kFrameRate_Zero : mFrameRate;
    out.bounds = BE::FrameRect(0, 0, mInfo.width, mInfo.height);
    // Without a usable ratio the field keeps whatever value the caller's structure came with.
    if (mInfo.pixelAspectNum > 0 && mInfo.pixelAspectDen > 0)
        out.pixelAspectRatio =
            qelmediatypes::PixelAspectRatio(uint32_t(mInfo.pixelAspectNum), uint32_t(mInfo.pixelAspectDen));
    out.fieldType =
        mInfo.fieldType <= 2 ? qelmediatypes::FieldType(mInfo.fieldType) : qelmediatypes::kFieldType_Unknown;
    out.duration = mVideoDuration;
    out.isStill = mInfo.isStill != 0;
    out.hasAlpha = mInfo.alphaType == 1;
    return QDR::kSuccess;
}

QDR::Result ImportedFile::GetAudioInfo(uint32_t stream, BE::AudioStreamInfo& out)
{
    std::lock_guard<std::mutex> d(mDescribeLock);
    if (stream >= mStreams.size() || mStreams[stream].type != BE::kMediaType_Audio)
        return BE::Deprecated::MediaFactory::kResultBadStream;
    out.sampleRate = mSampleRate;
    out.channelType = ChannelTypeOf(mStreams[stream].channels);
    // The division tests whether the product below fits in 64 bits. If it does not, or there is no
    // length, out.duration is left as it was.
    if (const int64_t tpf = mSampleRate.GetTicksPerFrame();
        tpf > 0 && mAudioFrames > 0 && mAudioFrames <= INT64_MAX / tpf)
        out.duration = TickTime::TicksToTime(mAudioFrames * tpf);
    return QDR::kSuccess;
}

// Tries three ways in turn: the asynchronous importer, the synchronous frame selector, and a
// host-made frame for the importer to fill. Out is written only on success.
QDR::Result ImportedFile::GetVideoFrame(uint32_t stream, TickTime time, BE::VideoFrameRef& out)
{
    if (stream >= mStreams.size() || mStreams[stream].type != BE::kMediaType_Video)
        return BE::Deprecated::MediaFactory::kResultBadStream;
    std::lock_guard<std::mutex> g(mLock);
    // The time is clamped to the clip at both ends. For 10 s at 25 frames a second, asking for 12
    // s reads the frame at 9.96 s. A still is not clamped at its end, as its duration is nominal.
    if (time < qelmediatypes::kTime_Zero)
        time = qelmediatypes::kTime_Zero;
    // Past the end the last frame stands.
    if (!mInfo.isStill && mVideoDuration > qelmediatypes::kTime_Zero && time >= mVideoDuration)
        time = mVideoDuration - mFrameRate.GetFrameDuration();
    // One wanted format: the clip's own size, any pixel format (or 'bgra'
    // for a clip of coded frames).
    const ImportFrameFormat wanted{mInfo.width, mInfo.height, mWantedFormat};
    void* handle = mAsyncEntry ? AsyncFrame(time.GetTicks(), wanted) : nullptr;
    if (handle) {
        // The frame reference has to be taken from the handle before the handle is disposed of.
        // The synchronous path below keeps the same order.
        BE::VideoFrameRef frame = IngestHost::GetFrameOfHandle(handle);
        IngestHost::GetVOviSuite()->DisposeFrame(handle);
        if (frame) {
            out = frame;
            return QDR::kSuccess;
        }
        // The handle was disposed of above, and the tests after the synchronous call take any
        // non-null value for a newly delivered frame.
        handle = nullptr;
    }
    ImportGetFrameRequest req{};
    req.privateData = mAccess.privateData;
    req.time = time.GetTicks();
    req.formats = &wanted;
    req.formatCount = 1;
    req.outFrame = &handle;
    const int32_t r = Call(kImportSelGetFrame, &mAccess.fileRef, &req);
    // Only an importer that says it does not support the selector, and delivered nothing, is sent
    // to the fallback. Other failures are reported as decoding errors.
    if (r == kImportResultUnsupported && !handle)
        return FillFrameFallback(time, out);
    // An importer can report an error and still have set a handle, which is released here so that
    // it does not leak.
    if (r != kImportResultSuccess || !handle) {
        if (handle)
            IngestHost::GetVOviSuite()->DisposeFrame(handle);
        return IngestHost::kResultDecompressionError;
    }
    BE::VideoFrameRef frame = IngestHost::GetFrameOfHandle(handle);
    IngestHost::GetVOviSuite()->DisposeFrame(handle);
    if (!frame)
        return IngestHost::kResultDecompressionError;
    out = frame;
    return QDR::kSuccess;
}

// Importers that only fill a frame the host makes (selector 5).
QDR::Result ImportedFile::FillFrameFallback(TickTime time, BE::VideoFrameRef& out)
{
    CwlVOviHandle handle = nullptr;
    if (IngestHost::GetVOviCreatorSuite()->CreatePictureFrame(
            &handle, kCwlVOviAccess_ReadWrite, kImportPixelFormat_BGRA, mInfo.width, mInfo.height, 0, 0, 1, 1) < 0)
        return IngestHost::kResultInsufficientMemory;
    ImportFrameRequest req{};
    req.width = mInfo.width;
    req.height = mInfo.height;
    req.pixelFormat = kImportPixelFormat_BGRA;
    // The nearest source frame, in the importer's units: truncating the
    // time alone would ask frame n - 1 where the clip's rate is a rounded
    // form of the sequence's (2997/100 under 30000/1001).
    int64_t position = 0;
    // Without a scale, as for some stills, the position stays 0. Otherwise the time is rounded to
    // a frame number and multiplied by the sample size. The second frame at 30000/1001 lies
    // 0.999999 frames into a 2997/100 clip: that rounds to 1 and gives position 100. The cap keeps
    // the value within the record's 32-bit field.
    if (mInfo.videoScale > 0 && mInfo.videoSampleSize > 0) {
        const __int128 unit = __int128(kTicksPerSecond) * mInfo.videoSampleSize;
        const __int128 index = (__int128(time.GetTicks()) * mInfo.videoScale + unit / 2) / unit;
        position = int64_t(std::min<__int128>(index * mInfo.videoSampleSize, INT32_MAX));
    }
    req.position = int32_t(position);
    req.frame = handle;
    const int32_t r = Call(kImportSelFillFrame, &mAccess.fileRef, &req);
    // The reference is taken and the handle released before the result is looked at, so success
    // and failure both free the handle.
    BE::VideoFrameRef frame = IngestHost::GetFrameOfHandle(handle);
    IngestHost::GetVOviSuite()->DisposeFrame(handle);
    if (r != kImportResultSuccess || !frame)
        return IngestHost::kResultDecompressionError;
    out = frame;
    return QDR::kSuccess;
}

// Makes the importer serve the given mono stream by asking for its info again. The caller holds
// mLock. A negative index belongs to a stream that holds all its channels and needs no call. On
// failure the earlier selection stays on record.
int32_t ImportedFile::SelectAudioStream(int32_t index)
{
    if (index < 0 || index == mSelectedAudio)
        return kImportResultSuccess;
    ImportFileInfoRecord next = mInfo;
    next.audioStreamIndex = index;
    const int32_t r = Call(kImportSelGetFileInfo, &mAccess, &next);
    if (r == kImportResultSuccess || r == kImportResultMonoStream || r == kImportResultLastMonoStream) {
        mSelectedAudio = index;
        mSequentialPosition = -1; // the importer set its audio up afresh
        return kImportResultSuccess;
    }
    return r;
}

// All buffers are silenced first and then overwritten with what can be read, so a request before
// the start, past the end or where the importer has nothing still succeeds, with zeros in the
// gaps. A failed read returns an error and may leave the buffers partly filled.
QDR::Result ImportedFile::GetAudioSamples(uint32_t stream, TickTime start, uint32_t frames, float* const* channels)
{
    if (stream >= mStreams.size() || mStreams[stream].type != BE::kMediaType_Audio || !channels)
        return BE::Deprecated::MediaFactory::kResultBadStream;
    const Stream& s = mStreams[stream];
    for (uint32_t c = 0; c < s.channels; ++c) {
        if (!channels[c])
            return QDR::kResultInvalidArgument;
        std::fill_n(channels[c], frames, 0.0f);
    }
    const int64_t tpf = mSampleRate.GetTicksPerFrame();
    if (tpf <= 0 || frames == 0)
        return QDR::kSuccess;
    // Floor division, so a time inside a sample frame starts at that frame.
    int64_t pos = start.GetTicks() / tpf;
    // C++ division truncates toward zero, so a negative time with a remainder needs one more step
    // down. With 10 ticks a sample frame, -15 divides to -1 and becomes -2; the first two output
    // frames then stay silent and reading starts at sample 0.
    if (start.GetTicks() < 0 && start.GetTicks() % tpf != 0)
        --pos;
    int64_t from = pos < 0 ? -pos : 0; // output frames before the start stay silent
    std::lock_guard<std::mutex> g(mLock);
    if (const int32_t r = SelectAudioStream(s.audioIndex); r != kImportResultSuccess)
        return IngestHost::kResultFileReadFailed;
    std::vector<float*> bufs(s.channels);
    while (from < int64_t(frames)) {
        const int64_t at = pos + from;
        if (at >= mAudioFrames)
            break; // past the end: silence
        // Each read is limited by what is still wanted, by the end of the clip and by 65536
        // frames. A request for 100000 frames from the start of a long clip takes two reads, of
        // 65536 and 34464.
        const uint32_t n = uint32_t(std::min<int64_t>({int64_t(frames) - from, mAudioFrames - at, 1 << 16}));
        for (uint32_t c = 0; c < s.channels; ++c)
            bufs[c] = channels[c] + from;
        // Sequential importers go through ReadSequential, which keeps track of where they stand;
        // others can be asked for any position directly.
        const int32_t r = mInfo.audioAccess == kSequentialAudio ? ReadSequential(at, n, bufs, s.channels)
                                                                : ReadAt(at, n, bufs.data());
        if (r == kImportResultGeneric)
            break; // the importer has nothing there
        if (r != kImportResultSuccess)
            return IngestHost::kResultFileReadFailed;
        from += n;
    }
    return QDR::kSuccess;
}

// One plain read at a position counted in sample frames. The caller holds mLock and provides a
// buffer for each channel of the selected stream.
int32_t ImportedFile::ReadAt(int64_t position, uint32_t frames, float* const* buffers)
{
    ImportAudioRequest req{};
    req.position = position;
    req.frameCount = frames;
    req.buffers = const_cast<float**>(buffers);
    req.privateData = mAccess.privateData;
    return Call(kImportSelReadAudio, &mAccess.fileRef, &req);
}

// A sequential clip honours only position 0 and continuations: an earlier
// position starts again at 0, a later one reads and drops the frames in
// between.
int32_t ImportedFile::ReadSequential(int64_t position, uint32_t frames, const std::vector<float*>& buffers,
                                     uint32_t channels)
{
    // mSequentialPosition is the next frame the importer will deliver, or -1 when that is unknown.
    // After a read that ended at 5000, a request for 5000 simply continues, while one for 2000
    // goes back to 0 and drops 2000 frames first.
    if (mSequentialPosition < 0 || position < mSequentialPosition)
        mSequentialPosition = 0;
    if (mSequentialPosition < position) {
        constexpr uint32_t kChunk = 1 << 16;
        std::vector<std::vector<float>> scratch(channels, std::vector<float>(kChunk));
        std::vector<float*> drop(channels);
        for (uint32_t c = 0; c < channels; ++c)
            drop[c] = scratch[c].data();
        // Skips forward in chunks: getting from 0 to 200000 takes three reads of 65536 frames and
        // one of 3392. The scratch buffers exist only when there is a gap to skip.
        while (mSequentialPosition < position) {
            const uint32_t k = uint32_t(std::min<int64_t>(kChunk, position - mSequentialPosition));
            const int32_t r = ReadAt(mSequentialPosition, k, drop.data());
            if (r != kImportResultSuccess) {
                // After a failed read the importer's place is unknown, so the next request starts
                // again from 0.
                mSequentialPosition = -1;
                return r;
            }
            mSequentialPosition += k;
        }
    }
    const int32_t r = ReadAt(position, frames, buffers.data());
    mSequentialPosition = r == kImportResultSuccess ? position + frames : -1;
    return r;
}

// The packet of the open project copy wins when there is one; otherwise the file's stored packet
// is given. The two integer arguments are ignored.
QDR::Result ImportedFile::GetXMP(const Kvx::BinaryData& openPacket, int32_t, int32_t, Kvx::BinaryData& outPacket)
{
    outPacket = openPacket.empty() ? mXMP : openPacket;
    return QDR::kSuccess;
}

// Source metadata is offered only when the importer gives a timecode, so the first such query may
// call the importer and takes mLock. The casts come before the conversion to void* because each
// base can sit at a different address within the object.
void* ImportedFile::QueryOtherInterface(const QDR::IID& iid)
{
    if (iid == Zq::IImportedFileServices::kIID)
        return static_cast<Zq::IImportedFileServices*>(this);
    if (iid == Zq::ISourceMetadata::kIID && HasTimecode())
        return static_cast<Zq::ISourceMetadata*>(this);
    return nullptr;
}

// Asks the importer once and keeps the answer until SetTimecodeRecord clears mTimecodeAsked. It
// locks mLock itself, so it must not be called with that lock held.
bool ImportedFile::HasTimecode()
{
    std::lock_guard<std::mutex> g(mLock);
    if (mTimecodeAsked)
        return mHasTimecode;
    // Set before the call, so an importer that refuses is not asked again at every query.
    mTimecodeAsked = true;
    ImportTimecodeRecord rec{};
    void* priv = mAccess.privateData;
    std::memcpy(reinterpret_cast<char*>(&rec) + offsetof(ImportTimecodeRecord, privateData), &priv, sizeof priv);
    if (Call(kImportSelGetTimecode, &mAccess.fileRef, &rec) != kImportResultSuccess)
        return false;
    // The importer's text, bounded by its field.
    const size_t n = strnlen(rec.timecode, sizeof rec.timecode);
    // Each byte is widened as unsigned: 0xE9 becomes U+00E9, where a signed char would be extended
    // to 0xFFE9.
    for (size_t i = 0; i < n; ++i)
        mTimecode.push_back(char16_t(uint8_t(rec.timecode[i])));
    mHasTimecode = !mTimecode.empty();
    return mHasTimecode;
}

QDR::Result ImportedFile::GetXMP(Kvx::BinaryData& outPacket)
{
    outPacket = mXMP;
    return QDR::kSuccess;
}

zereviz::UTF16String ImportedFile::GetTimecode() { return HasTimecode() ? mTimecode : zereviz::UTF16String(); }

// By the usual notation a semicolon in the text marks drop-frame counting: "01:00:00;02" is
// drop-frame, "01:00:00:02" is not.
bool ImportedFile::IsDropFrame() { return HasTimecode() && mTimecode.find(u';') != zereviz::UTF16String::npos; }

} // namespace Ingest

namespace Ingest {

namespace {

// Packed records are filled through their bytes.
template <class Record, class T>
void PutField(Record& rec, size_t offset, const T& value)
{
    // Exactly sizeof value bytes are written, so the argument must have the field's own type. This
    // is why callers cast flags to int32_t and copy pointers into locals of the right type first.
    std::memcpy(reinterpret_cast<char*>(&rec) + offset, &value, sizeof value);
}

// Carries the caller's callback through the importer's untyped user pointer. It lives on the stack
// of CopyRange and is valid only during that call.
struct CopyProgressContext {
    const Zq::IImportedFileServices::CopyProgress* progress;
};

int32_t CallCopyProgress(int32_t done, int32_t total, void* user)
{
    auto* c = static_cast<CopyProgressContext*>(user);
    // An exception must not travel through the importer's code, so it is caught at this boundary.
    // Returning 1 lets the copy go on and 0 stops it.
    try {
        return (*c->progress)(done, total) ? 1 : 0;
    } catch (...) {
        return 0; // a failing callback stops the copy
    }
}

} // namespace

// Asks whether the range can be copied and what range the importer would really take. The adjusted
// range is filled in whatever the result, so the caller has to look at the returned code.
int32_t ImportedFile::CanCopyRange(const CopySpan& range, CopySpan& adjusted)
{
    std::lock_guard<std::mutex> g(mLock);
    ImportCopyQueryRecord q{};
    void* priv = mAccess.privateData;
    PutField(q, offsetof(ImportCopyQueryRecord, privateData), priv);
    PutField(q, offsetof(ImportCopyQueryRecord, inPoint), range.inPoint);
    PutField(q, offsetof(ImportCopyQueryRecord, duration), range.duration);
    PutField(q, offsetof(ImportCopyQueryRecord, timeUnitsPerFrame), range.timeUnitsPerFrame);
    // An importer that leaves the range as it is writes nothing back.
    PutField(q, offsetof(ImportCopyQueryRecord, adjustedInPoint), range.inPoint);
    PutField(q, offsetof(ImportCopyQueryRecord, adjustedDuration), range.duration);
    const int32_t r = Call(kImportSelCanCopyRange, &q, nullptr);
    // Starts from the request so that the time units per frame carry over; only the in point and
    // the duration are then read back.
    adjusted = range;
    std::memcpy(&adjusted.inPoint, reinterpret_cast<const char*>(&q) + offsetof(ImportCopyQueryRecord, adjustedInPoint),
                4);
    std::memcpy(&adjusted.duration,
                reinterpret_cast<const char*>(&q) + offsetof(ImportCopyQueryRecord, adjustedDuration), 4);
    return r;
}

// The record borrows the destination text and the progress context, both of which live only until
// this call returns. mLock is held throughout, so a progress callback must not call a method of
// this file that locks it.
int32_t ImportedFile::CopyRange(const CopySpan& range, const CopySwitches& switches,
                                const zereviz::UTF16String& destination, const CopyProgress& progress)
{
    std::lock_guard<std::mutex> g(mLock);
    ImportCopyRecord rec{};
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportCopyRecord, privateData), priv);
    PutField(rec, offsetof(ImportCopyRecord, firstFrame), range.inPoint);
    PutField(rec, offsetof(ImportCopyRecord, frameCount), range.duration);
    PutField(rec, offsetof(ImportCopyRecord, keepAudio), int32_t(switches.keepAudio ? 1 : 0));
    PutField(rec, offsetof(ImportCopyRecord, keepVideo), int32_t(switches.keepVideo ? 1 : 0));
    PutField(rec, offsetof(ImportCopyRecord, scale), switches.scale);
    PutField(rec, offsetof(ImportCopyRecord, timeUnitsPerFrame), range.timeUnitsPerFrame);
    const char16_t* dst = destination.c_str();
    PutField(rec, offsetof(ImportCopyRecord, destinationPath), dst);
    CopyProgressContext context{&progress};
    // Without a callback both fields keep their zero value.
    if (progress) {
        ImportCopyProgressFunc fn = &CallCopyProgress;
        void* user = &context;
        PutField(rec, offsetof(ImportCopyRecord, progress), fn);
        PutField(rec, offsetof(ImportCopyRecord, progressData), user);
    }
    return Call(kImportSelCopyRange, &mAccess, &rec);
}

namespace {

struct FileCopyProgressContext {
    const Zq::IImportedFileServices::FileCopyProgress* progress;
};

int32_t CallFileCopyProgress(int32_t value, int32_t scale, void* user)
{
    auto* c = static_cast<FileCopyProgressContext*>(user);
    try {
        return (*c->progress)(value, scale) ? 1 : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

// Follows the pattern of CopyRange but copies a whole file between two named paths. The record
// itself is the first argument, with the private data inside it.
int32_t ImportedFile::CopyFile(const zereviz::UTF16String& source, const zereviz::UTF16String& destination,
                               const FileCopyProgress& progress)
{
    std::lock_guard<std::mutex> g(mLock);
    ImportCopyFileRecord rec{};
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportCopyFileRecord, privateData), priv);
    const char16_t* src = source.c_str();
    const char16_t* dst = destination.c_str();
    PutField(rec, offsetof(ImportCopyFileRecord, sourcePath), src);
    PutField(rec, offsetof(ImportCopyFileRecord, destinationPath), dst);
    FileCopyProgressContext context{&progress};
    if (progress) {
        ImportCopyProgressFunc fn = &CallFileCopyProgress;
        void* user = &context;
        PutField(rec, offsetof(ImportCopyFileRecord, progress), fn);
        PutField(rec, offsetof(ImportCopyFileRecord, progressData), user);
    }
    return Call(kImportSelCopyFile, &rec, nullptr);
}

// Works on the path alone: the record is given neither private data nor this file's reference.
int32_t ImportedFile::DeleteFile(const zereviz::UTF16String& path)
{
    std::lock_guard<std::mutex> g(mLock);
    ImportDeleteFileRecord rec{};
    const char16_t* p = path.c_str();
    PutField(rec, offsetof(ImportDeleteFileRecord, path), p);
    return Call(kImportSelDeleteFile, &rec, nullptr);
}

// Lets the importer replace the proposed path. OutPath is emptied first and stays empty if the
// importer returns no text.
int32_t ImportedFile::GetDestinationPath(const zereviz::UTF16String& source, const zereviz::UTF16String& proposed,
                                         zereviz::UTF16String& outPath)
{
    std::lock_guard<std::mutex> g(mLock);
    outPath.clear();
    ImportDestinationPathRecord rec{};
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportDestinationPathRecord, privateData), priv);
    const char16_t* src = source.c_str();
    const char16_t* dst = proposed.c_str();
    PutField(rec, offsetof(ImportDestinationPathRecord, sourcePath), src);
    PutField(rec, offsetof(ImportDestinationPathRecord, proposedPath), dst);
    const int32_t r = Call(kImportSelGetDestinationPath, &rec, nullptr);
    char16_t* block = nullptr;
    std::memcpy(&block, reinterpret_cast<const char*>(&rec) + offsetof(ImportDestinationPathRecord, outPath),
                sizeof block);
    // The block is taken over whatever the result code says, since the host has to free it either
    // way.
    if (block) {
        // The block is the host's (the importer's memory functions); its
        // size bounds the text.
        const PlugMemFuncs* mem = mModule->GetStdParms()->suites ? mModule->GetStdParms()->suites->memFuncs : nullptr;
        // The size is in bytes and the text in 16-bit units, so a 10-byte block holds at most 5.
        // The loop below stops at a terminator or at that bound. With no way to learn the size the
        // bound is 0 and the text comes out empty.
        const size_t units = mem && mem->getPtrSize ? size_t(mem->getPtrSize(reinterpret_cast<piPtr>(block))) / 2 : 0;
        size_t n = 0;
        while (n < units && block[n] != u'\0')
            ++n;
        outPath.assign(block, n);
        if (mem && mem->disposePtr)
            mem->disposePtr(reinterpret_cast<piPtr>(block));
    }
    return r;
}

int32_t ImportedFile::GetContentState(const zereviz::UTF16String& path, std::string& outText)
{
    std::lock_guard<std::mutex> g(mLock);
    ImportContentStateRecord rec{};
    const char16_t* p = path.c_str();
    PutField(rec, offsetof(ImportContentStateRecord, path), p);
    const int32_t r = Call(kImportSelGetContentState, &rec, nullptr);
    const char* text = reinterpret_cast<const char*>(&rec) + offsetof(ImportContentStateRecord, text);
    // The text may fill its field without a terminator; in that case the whole field is taken.
    const void* end = std::memchr(text, 0, sizeof rec.text);
    outText.assign(text, end ? static_cast<const char*>(end) : text + sizeof rec.text);
    return r;
}

// Takes two calls: the first has no buffer and learns the size, the second fills a buffer of that
// size. A chunk of size 0 returns success with no bytes.
int32_t ImportedFile::GetMetadata(uint32_t chunkCode, std::vector<uint8_t>& outBytes)
{
    std::lock_guard<std::mutex> g(mLock);
    outBytes.clear();
    ImportMetadataRecord rec{};
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportMetadataRecord, privateData), priv);
    PutField(rec, offsetof(ImportMetadataRecord, chunkCode), chunkCode);
    int32_t r = Call(kImportSelGetMetadata, &mAccess.fileRef, &rec);
    if (r != 0)
        return r;
    const uint32_t size = rec.byteCount;
    if (size == 0)
        return 0;
    outBytes.resize(size);
    uint8_t* buffer = outBytes.data();
    PutField(rec, offsetof(ImportMetadataRecord, buffer), buffer);
    PutField(rec, offsetof(ImportMetadataRecord, byteCount), size);
    r = Call(kImportSelGetMetadata, &mAccess.fileRef, &rec);
    // The importer may report a different count the second time. After a first answer of 100, a
    // count of 80 keeps 80 bytes and a count of 120 keeps only the 100 there was room for. On
    // failure nothing is kept.
    const uint32_t got = rec.byteCount;
    outBytes.resize(r == 0 ? std::min(got, size) : 0);
    return r;
}

// The importer gets a pointer into the caller's vector, so the bytes must stay unchanged until the
// call returns.
int32_t ImportedFile::SetMetadata(uint32_t chunkCode, const std::vector<uint8_t>& bytes)
{
    std::lock_guard<std::mutex> g(mLock);
    ImportMetadataRecord rec{};
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportMetadataRecord, privateData), priv);
    PutField(rec, offsetof(ImportMetadataRecord, chunkCode), chunkCode);
    const uint32_t size = uint32_t(bytes.size());
    PutField(rec, offsetof(ImportMetadataRecord, byteCount), size);
    const uint8_t* buffer = bytes.data();
    PutField(rec, offsetof(ImportMetadataRecord, buffer), buffer);
    return Call(kImportSelSetMetadata, &mAccess.fileRef, &rec);
}

// Passes on the importer's raw record and leaves the cached timecode text alone. Whatever the
// caller had in out is wiped before the call.
int32_t ImportedFile::GetTimecodeRecord(ImportTimecodeRecord& out)
{
    std::lock_guard<std::mutex> g(mLock);
    out = ImportTimecodeRecord{};
    void* priv = mAccess.privateData;
    PutField(out, offsetof(ImportTimecodeRecord, privateData), priv);
    return Call(kImportSelGetTimecode, &mAccess.fileRef, &out);
}

int32_t ImportedFile::SetTimecodeRecord(const ImportTimecodeRecord& record)
{
    std::lock_guard<std::mutex> g(mLock);
    // Works on a copy so that the private data is this file's own, whatever pointer the caller's
    // record held, for instance one read from another file.
    ImportTimecodeRecord rec = record;
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportTimecodeRecord, privateData), priv);
    const int32_t r = Call(kImportSelSetTimecode, &mAccess.fileRef, &rec);
    mTimecodeAsked = false; // asked again at the next query
    mTimecode.clear();
    return r;
}

int32_t ImportedFile::GetInfoText(std::string& outText)
{
    std::lock_guard<std::mutex> g(mLock);
    // Importers write their text with no size given; a generous buffer.
    std::vector<char> text(kImportInfoTextBytes, 0);
    ImportInfoTextRecord rec{};
    void* priv = mAccess.privateData;
    PutField(rec, offsetof(ImportInfoTextRecord, privateData), priv);
    char* buffer = text.data();
    PutField(rec, offsetof(ImportInfoTextRecord, text), buffer);
    const int32_t r = Call(kImportSelGetInfoText, nullptr, &rec);
    // Ends the text inside the buffer even if the importer filled every byte, because the
    // assignment below reads up to the first zero.
    text.back() = 0;
    outText = text.data();
    return r;
}

} // namespace Ingest
