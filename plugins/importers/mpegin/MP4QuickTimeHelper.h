// The movie-file check: whether a QuickTime movie is one the MPEG importer
// can import (one H.264 video track, at most one AAC or uncompressed audio
// track), with its display height and frame rate. The verdict of a valid
// movie is kept in an accelerator file ("qtindex"), so a later open of the
// unchanged movie answers without parsing it.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

#include "sdk/HBBasicSuite.h"
#include "qelcore/String.h"
#include "qtatomreader/QTAtomReader.h"
#include "sdk/HostMediaSuites.h"

namespace MpegIn {

class MP4QuickTimeHelper {
public:
    // 0, or -1 when the movie could not be read or parsed. `valid`,
    // `height` and `frameRate1000` are set only from what was learnt.
    // Without `cached` the movie is parsed whatever its accelerator holds,
    // and the verdict is not kept.
    int32_t Examine(HBBasicSuite* basicSuite, const zereviz::UTF16String& path, bool& valid, int32_t& height,
                    uint32_t& frameRate1000, bool cached = true);

    // The track rules and the rate, on a parsed movie.
    bool CheckTracks();
    // After a parse: the movie's video track is of a codec other than
    // H.264 (MPEG-4 part 2, ffmpeg's default, among them), which is what
    // the user is told rather than that the file cannot be opened.
    bool VideoCodecRefused() const;
    // The four-character code of the video track's format, 0 without one.
    uint32_t VideoFormat() const;
    // Time scale × 1000 / the duration of the twelfth sample in
    // presentation order (or the last); 0 when there is none or it is 0.
    uint32_t ComputeFrameRate1000();

    void SetMovie(QDR::InterfaceRef<QT::IQTMovie> movie) { mMovie = std::move(movie); }

private:
    void Complete(int32_t result, QDR::InterfaceRef<QT::IQTMovie> movie);

    int32_t mParseResult = 0;
    bool mComplete = false;
    std::mutex mLock;
    std::condition_variable mCompletion;
    const CwlThreadedWorkSuite2* mWorkSuite = nullptr;
    const FwlAsyncFileReaderSuite1* mReaderSuite = nullptr;
    const FwlStringSuite1* mStringSuite = nullptr;
    QDR::InterfaceRef<QT::IQTMovie> mMovie;
    QDR::InterfaceRef<QT::IQTTrack> mVideoTrack;
    QDR::InterfaceRef<QT::IQTTrack> mAudioTrack;
};

} // namespace MpegIn
