// Parses the input as a movie file and asks every query of every track.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <filesystem>

#include "QDR/File.h"

#include "QDR/StringUtils.h"
#include "qelcore/Debug.h"
#include "qtatomreader/QTAtomReader.h"

namespace {

// Calls f and swallows whatever it throws, so a refused query does not end the run. A throw skips
// the rest of the same lambda, which is why queries that can fail independently sit in separate
// Guarded calls.
template <class F>
void Guarded(F&& f)
{
    try {
        f();
    } catch (...) {
        // Contract violations of crafted files are answers, not faults.
    }
}

// Puts the queries to the track without looking at its media type, so video queries also reach
// sound or timecode tracks and the reverse. Results are discarded; only the reading of the file's
// bytes matters here.
void AskTrack(QT::IQTTrack& t)
{
    QT::QTRect r;
    Guarded([&] { t.GetTrackBounds(r); });
    Guarded([&] {
        (void)t.IsEnabled();
        (void)t.GetTrackDuration();
        (void)t.GetMediaTimeScale();
    });
    Guarded([&] {
        (void)t.GetEditedDuration();
        (void)t.GetSampleDescriptionCount();
    });
    Guarded([&] {
        (void)t.GetEditedSampleCount();
        (void)t.GetMediaDuration();
        (void)t.HasSimpleEditList();
    });
    // Scratch outputs reused by the calls below. Nothing reads them back, so leftovers from an
    // earlier query do no harm.
    uint32_t a[8];
    zereviz::UTF16String s;
    Guarded([&] {
        (void)t.GetVideoFormat(0);
        (void)t.GetVideoWidth(0);
        (void)t.GetVideoHeight(0);
    });
    Guarded([&] { (void)t.GetVideoDepth(0); });
    Guarded([&] { (void)t.GetCleanAperture(0, a[0], a[1], a[2], a[3], a[4], a[5], a[6], a[7]); });
    Guarded([&] { (void)t.GetPixelAspectRatio(0, a[0], a[1]); });
    Guarded([&] { (void)t.GetCompressorName(0, s); });
    Guarded([&] { (void)t.GetCompressionQuality(0, a[0], a[1]); });
    Guarded([&] { (void)t.GetFieldInfo(0, a[0], a[1]); });
    // Both output forms are asked for, each with a fresh map and list, so one pass does not add to
    // the other's results.
    for (bool intoMap : {false, true})
        Guarded([&] {
            QT::QTVideoSampleMap m;
            QT::QTVideoSampleList l;
            (void)t.GetVideoSamples(intoMap, true, m, l);
        });
    Guarded([&] {
        (void)t.GetAudioSampleRate(0);
        (void)t.GetAudioChannelCount(0);
    });
    Guarded([&] {
        (void)t.GetAudioBitsPerSample(0);
        (void)t.IsUncompressedAudio(0);
    });
    Guarded([&] { (void)t.GetAudioDescriptionFormat(0); });
    Guarded([&] {
        QT::QTPCMChunkMap m;
        (void)t.GetAudioChunkMap(m);
    });
    Guarded([&] {
        QT::QTChannelOrder o;
        (void)t.GetAudioChannelLayout(0, o);
    });
    Guarded([&] {
        QT::QTTimecodeDescription d;
        (void)t.GetTimecodeDescription(d, s);
    });
    Guarded([&] {
        uint64_t off;
        uint32_t size;
        (void)t.GetTimecodeSampleLocation(off, size);
    });
    Guarded([&] {
        Kvx::BinaryData b;
        (void)t.FindTrackUserData(0x6E616D65, b);
        (void)t.IsSelfContained();
        (void)t.GetDataReferenceType();
        (void)t.HasUnitMatrix();
    });
}

} // namespace

// ParseFile takes a path rather than a buffer, so each input goes to disk first, is parsed from
// there and then has its tracks and user data queried.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Contract dialogs of crafted files would flood the output.
    static const bool quiet = (zereviz::debug::SetTraceSink([](std::string_view) {}), true);
    (void)quiet;
    // One file per process, rewritten for each input.
    static const zereviz::UTF16String path = QDR::MakeString(
        (std::filesystem::temp_directory_path() / ("qtatomfuzz-" + std::to_string(reinterpret_cast<uintptr_t>(&size))))
            .string());
    bool written = false;
    {
        // The inner scope ends the life of the writing File object before the parser opens the
        // same path.
        QDR::File file;
        // An input of size 0 skips the write but still counts as written, so the parser also meets
        // an empty file.
        if (file.Create(path, QDR::File::kAccessWrite, 0, QDR::File::kCreateAlways) >= 0)
            written = size == 0 || file.Write(data, uint32_t(size)) >= 0;
    }
    if (written) {
        auto parser = QT::MakeParser();
        QDR::InterfaceRef<QT::IQTMovie> movie;
        // The movie reference is set only on result 0, so it must not be touched on any other
        // result.
        if (parser->ParseFile(path, movie) == 0) {
            QT::QTRect r;
            Guarded([&] { movie->GetMovieBounds(r); });
            Guarded([&] {
                (void)movie->GetTimeScale();
                (void)movie->GetDuration();
                (void)movie->GetPosterTime();
            });
            Kvx::BinaryData b;
            uint32_t type = 0;
            // Each item has its own guard, so a throw for one index does not hide the items after
            // it.
            for (uint32_t i = 0; i < movie->GetUserDataCount(); ++i)
                Guarded([&] { movie->GetUserDataItem(i, b, type); });
            Guarded([&] { (void)movie->FindUserData(0x6E616D65, b); });
            for (uint32_t i = 0; i < movie->GetTrackCount(); ++i) {
                QDR::InterfaceRef<QT::IQTTrack> track;
                movie->GetTrack(track, i);
                AskTrack(*track);
            }
        }
    }
    // The parser, movie and track references have gone out of scope by now. The delete also runs
    // when the write failed.
    QDR::File::Delete(path);
    // A file the parser refuses is an ordinary outcome, so the result is 0 either way.
    return 0;
}
