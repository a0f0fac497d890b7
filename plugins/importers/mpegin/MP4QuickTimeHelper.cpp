/*
 * Decides whether a QuickTime movie can be imported and finds its display height and frame rate,
 * from a cached block when a usable one is found and otherwise by an asynchronous parse that the
 * calling thread waits for. Examine starts the parse; Complete, the parser's callback, hands over
 * the movie and wakes it through mLock and mCompletion. CheckTracks then picks the video and audio
 * tracks, which the height, rate and codec queries read, so it has to run before them. A verdict
 * is written to the cache when it is a valid one.
 */
#include "MP4QuickTimeHelper.h"

#include <vector>

#include "ImportAccelerator.h"
#include "importers/ImporterCommon.h"
#include "sdk/SDKString.h"

namespace MpegIn {

namespace {

constexpr uint32_t kAvc1 = 0x61766331; // 'avc1'
constexpr uint32_t kMp4a = 0x6D703461; // 'mp4a'
constexpr char kAcceleratorExtension[] = "qtindex";

// The format is read from sample description 0 alone, so a track with two or more descriptions
// fails: a later one could be of another codec.
bool PassesVideoTest(QT::IQTTrack& track)
{
    return track.HasSimpleEditList() && track.GetSampleDescriptionCount() < 2 && track.IsSelfContained() &&
           track.HasUnitMatrix() && track.GetVideoFormat(0) == kAvc1;
}

// Uncompressed audio passes whatever its format code is; any other audio has to be 'mp4a'.
bool PassesAudioTest(QT::IQTTrack& track)
{
    return track.GetSampleDescriptionCount() < 2 && (track.GetAudioFormat(0) == kMp4a || track.IsUncompressedAudio(0));
}

} // namespace

void MP4QuickTimeHelper::Complete(int32_t result, QDR::InterfaceRef<QT::IQTMovie> movie)
{
    // Result, movie and flag change under one lock, so a waiter that sees mComplete set also sees
    // the movie and result that belong to it.
    std::lock_guard<std::mutex> g(mLock);
    mParseResult = result;
    mMovie = std::move(movie);
    mComplete = true;
    mCompletion.notify_all();
}

int32_t MP4QuickTimeHelper::Examine(HBBasicSuite* basicSuite, const zereviz::UTF16String& path, bool& valid,
                                    int32_t& height, uint32_t& frameRate1000, bool cached)
{
    // 1. The parse suites, each only when the one before it came.
    mWorkSuite =
        static_cast<const CwlThreadedWorkSuite2*>(importers::AcquireSuite(basicSuite, kCwlThreadedWorkSuite, 2));
    if (mWorkSuite)
        mReaderSuite = static_cast<const FwlAsyncFileReaderSuite1*>(
            importers::AcquireSuite(basicSuite, kFwlAsyncFileReaderSuite, 1));
    if (mReaderSuite)
        mStringSuite = static_cast<const FwlStringSuite1*>(importers::AcquireSuite(basicSuite, kFwlStringSuite, 1));
    const auto* accelerator = static_cast<const CwlMediaAcceleratorSuite3*>(
        importers::AcquireSuite(basicSuite, kCwlMediaAcceleratorSuite, 3));

    // 2. A usable cached block answers without a parse.
    const ImportAccelerator<4> cache(accelerator, kAcceleratorExtension, path);
    // A block under 16 bytes, or one whose verdict cannot be read, counts as no cache and the
    // movie is parsed.
    std::vector<uint8_t> block;
    bool cachedValid = false;
    if (cached && cache.Read(block) >= 0 && block.size() >= 16 &&
        QT::IsValidForMpegIn(block.data(), cachedValid) >= 0) {
        valid = cachedValid;
        // The getters work on copies, so a failing one leaves the caller's height or rate as it
        // was.
        int h = height;
        if (QT::GetDisplayHeight(block.data(), h) >= 0)
            height = h;
        unsigned int rate = frameRate1000;
        if (QT::GetFrameRate1000(block.data(), rate) >= 0)
            frameRate1000 = rate;
        return 0;
    }

    // 4. Without the parse suites nothing is learnt.
    if (!mWorkSuite || !mReaderSuite || !mStringSuite || !mStringSuite->AllocateFromUTF16 ||
        !mStringSuite->DisposeString || !mReaderSuite->Open || !mReaderSuite->Close)
        return 0;

    // 3.
    QDR::InterfaceRef<QT::IQTAtomReader> parser = QT::MakeParser();
    if (!parser)
        return 0;
    CwlSDKString name{};
    if (mStringSuite->AllocateFromUTF16(path.c_str(), &name) != 0)
        return -1;
    int64_t reader = 0;
    const HostSuiteErr opened = mReaderSuite->Open(&name, 0, &reader);
    // Disposed before the result of the open is tested, so the string is released on both ways
    // out.
    mStringSuite->DisposeString(&name);
    if (opened != 0)
        return -1;

    {
        // Cleared before the parse starts: the completion may arrive before ParseFileAsync
        // returns, and an earlier Examine leaves the flag set.
        std::lock_guard<std::mutex> g(mLock);
        mComplete = false;
    }
    parser->ParseFileAsync(
        path, reader, mWorkSuite, mReaderSuite, mStringSuite,
        [this](int32_t result, QDR::InterfaceRef<QT::IQTMovie> movie) { Complete(result, std::move(movie)); });
    // The parser calls the completion exactly once on every path.
    {
        std::unique_lock<std::mutex> l(mLock);
        // The predicate covers a completion that came before the wait as well as spurious
        // wake-ups.
        mCompletion.wait(l, [this] { return mComplete; });
    }

    int32_t result = 0;
    if (mParseResult < 0) {
        mMovie = nullptr;
        result = -1;
    } else {
        valid = CheckTracks();
        if (valid) {
            height = int32_t(mVideoTrack->GetVideoHeight(0));
            frameRate1000 = ComputeFrameRate1000();
            std::vector<unsigned char> summary;
            QT::WriteDataBlock(summary, true, false, false, valid, height, frameRate1000);
            // A failed write leaves the verdict as it is.
            if (cached)
                cache.Write(summary.data(), uint32_t(summary.size()));
        }
    }
    // The parser reads through this handle, so it is closed only once the completion has arrived.
    mReaderSuite->Close(reader);
    return result;
}

bool MP4QuickTimeHelper::CheckTracks()
{
    mVideoTrack = nullptr;
    mAudioTrack = nullptr;
    if (!mMovie)
        return false;
    bool invalid = false;
    uint32_t videoTracks = 0, audioTracks = 0;
    const uint32_t count = mMovie->GetTrackCount();
    for (uint32_t i = 0; i < count && !invalid; ++i) {
        QDR::InterfaceRef<QT::IQTTrack> track;
        mMovie->GetTrack(track, i);
        if (!track) {
            invalid = true;
            break;
        }
        switch (track->GetTrackMediaType()) {
        case QT::kAudioMediaType:
            ++audioTracks;
            if (!mAudioTrack && track->IsEnabled())
                mAudioTrack = track;
            break;
        case QT::kTimecodeMediaType: break;
        case QT::kVideoMediaType:
            // Disabled tracks are counted too: one enabled and one disabled video track make two,
            // and the movie is refused although mVideoTrack is set.
            ++videoTracks;
            if (!mVideoTrack && track->IsEnabled())
                mVideoTrack = track;
            break;
        default:
            if (track->IsEnabled()) {
                // A track of another type matters only when enabled and visible; one with empty
                // bounds is tolerated.
                QT::QTRect r;
                track->GetTrackBounds(r);
                if (r.right != r.left && r.bottom != r.top)
                    invalid = true;
            }
            break;
        }
    }
    if (invalid || videoTracks != 1 || audioTracks >= 2 || !mVideoTrack || !PassesVideoTest(*mVideoTrack))
        return false;
    return !mAudioTrack || PassesAudioTest(*mAudioTrack);
}

bool MP4QuickTimeHelper::VideoCodecRefused() const { return mVideoTrack && mVideoTrack->GetVideoFormat(0) != kAvc1; }

uint32_t MP4QuickTimeHelper::VideoFormat() const { return mVideoTrack ? mVideoTrack->GetVideoFormat(0) : 0; }

uint32_t MP4QuickTimeHelper::ComputeFrameRate1000()
{
    if (!mVideoTrack)
        return 0;
    QT::QTVideoSampleMap map;
    QT::QTVideoSampleList list;
    if (mVideoTrack->GetVideoSamples(true, false, map, list) < 0 || map.empty())
        return 0;
    const uint32_t scale = mVideoTrack->GetMediaTimeScale();
    // Eleven steps at most lead from the first sample to the twelfth; a shorter map stops at its
    // last one.
    auto it = map.begin();
    for (int i = 1; i < 12 && std::next(it) != map.end(); ++i)
        ++it;
    const uint32_t duration = it->second.duration;
    // A zero duration is not divided by: the movie then has no rate.
    if (duration == 0)
        return 0;
    // With a time scale of 30000 and a duration of 1001 this is 30000000 / 1001 = 29970, the
    // fraction dropped.
    return uint32_t(scale * 1000u) / duration;
}

} // namespace MpegIn
