// Movies the tests share, made with the atom writer.
#pragma once

#include "AtomWriter.h"
#include "QDR/StringUtils.h"
#include "qtatomreader/QTAtomReader.h"

namespace qtw {

// A 1920 × 1080 video track of 3 samples (100, 200, 300 bytes) in one chunk
// at offset 1000, 1001 units each in a 30000-unit media.
inline Track VideoTrack()
{
    Track t;
    t.handler = "vide";
    t.duration = 3003;
    t.width = 1920;
    t.height = 1080;
    t.mediaScale = 30000;
    t.mediaDuration = 3003;
    t.stbl = {Stsd({ImageDescription("avc1", 1920, 1080, "H264")}), Stts({{3, 1001}}), Stsc({{1, 3, 1}}),
              Stsz(0, 3, {100, 200, 300}), Stco({1000})};
    return t;
}

// A 48 kHz stereo 16-bit sound track of 48000 samples in one chunk.
inline Track SoundTrack()
{
    Track t;
    t.handler = "soun";
    t.duration = 30000;
    t.mediaScale = 48000;
    t.mediaDuration = 48000;
    t.stbl = {Stsd({SoundDescription("twos", 2, 16, 48000u << 16)}), Stts({{48000, 1}}), Stsc({{1, 48000, 1}}),
              Stsz(1, 48000), Stco({5000})};
    return t;
}

inline QDR::InterfaceRef<QT::IQTMovie> Parse(const Bytes& file, int32_t* result = nullptr,
                                             const std::string& name = "movie.mov")
{
    auto parser = QT::MakeParser();
    QDR::InterfaceRef<QT::IQTMovie> movie;
    int32_t r = parser->ParseFile(QDR::MakeString(WriteTemp(name, file)), movie);
    if (result)
        *result = r;
    return movie;
}

inline QDR::InterfaceRef<QT::IQTTrack> TrackOf(const QDR::InterfaceRef<QT::IQTMovie>& movie, uint32_t index = 0)
{
    QDR::InterfaceRef<QT::IQTTrack> track;
    movie->GetTrack(track, index);
    return track;
}

// The one track of a movie holding just that track, with media data after
// it big enough for the tracks' uniform sample sizes.
inline QDR::InterfaceRef<QT::IQTTrack> ParseTrack(const Track& t)
{
    auto movie = Parse(Cat({Movie(30000, t.duration, {t.Build()}), Atom("mdat", Zeros(1 << 17))}));
    return movie ? TrackOf(movie) : nullptr;
}

} // namespace qtw

#include <functional>
#include <gtest/gtest.h>
#include "qelcore/Debug.h"
#include "qelcore/Error.h"

namespace qtw {

// Runs f, which must raise the input-contract violation with that
// condition from that source.
inline void ExpectContract(const std::function<void()>& f, const std::string& condition, const std::string& source)
{
    std::string seen;
    zereviz::debug::SetTraceSink([&](std::string_view text) { seen += text; });
    bool raised = false;
    try {
        f();
    } catch (const zereviz::config::Exception&) {
        raised = true;
    }
    zereviz::debug::SetTraceSink({});
    EXPECT_TRUE(raised) << condition;
    EXPECT_NE(seen.find("Condition: " + condition + "\r\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("File: " + source + ","), std::string::npos) << seen;
}

} // namespace qtw
