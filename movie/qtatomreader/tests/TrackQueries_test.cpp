// Track queries: the edit model, the video, audio and timecode queries,
// and crafted tables whose counts exceed their atoms.
#include <gtest/gtest.h>

#include "../src/Internal.h"
#include "TestMovies.h"

namespace {

using namespace qtw;

// StartSample and StartRemainder are called on the class itself, so the interface is cast down.
// The cast is unchecked and holds because these tracks come from the QT parser. The reference is
// borrowed: the InterfaceRef passed in must outlive its use.
QT::QTTrack& Impl(const QDR::InterfaceRef<QT::IQTTrack>& t) { return *static_cast<QT::QTTrack*>(t.Get()); }

// Asks GetVideoSamples for list output (first argument false) and checks that the map stays empty.
// With `whole` true the edit list is ignored; with false just the played part is listed. Callers
// that expect a failure pass `result`, since a failed query otherwise looks like an empty list.
QT::QTVideoSampleList List(QT::IQTTrack& t, bool whole = false, int32_t* result = nullptr)
{
    QT::QTVideoSampleMap map;
    QT::QTVideoSampleList list;
    int32_t r = t.GetVideoSamples(false, whole, map, list);
    if (result)
        *result = r;
    EXPECT_TRUE(map.empty());
    return list;
}

// A video track of `count` samples of 1001 units, one per chunk.
Track Frames(uint32_t count)
{
    Track t = VideoTrack();
    std::vector<uint32_t> offsets;
    // Samples are 100 bytes and the chunks 100 bytes apart, so sample i lies at 10000 + 100 * i;
    // sample 1, for instance, is at 10100, which the late edit test relies on.
    for (uint32_t i = 0; i < count; ++i)
        offsets.push_back(10000 + 100 * i);
    // One number serves both durations because ParseTrack writes a movie scale of 30000, the same
    // as VideoTrack's media scale. A test that uses another movie scale must set t.duration again.
    t.duration = t.mediaDuration = count * 1001;
    t.stbl = {Stsd({ImageDescription("avc1", 64, 48)}), Stts({{count, 1001}}), Stsc({{1, 1, 1}}), Stsz(100, count),
              Stco(offsets)};
    return t;
}

// Each edit is a played duration in movie units, a start time in media units and a 16.16 rate, so
// 0x10000 is rate 1 and 0x8000 is 0.5. The track is taken by value, which lets one base track
// serve several rows.
Track WithEdits(Track t, std::vector<std::tuple<uint32_t, uint32_t, uint32_t>> edits)
{
    t.editBox = true;
    t.edits = std::move(edits);
    return t;
}

// Builds a channel layout atom: version and flags, tag, bitmap, description count, then 20 bytes
// per label (label, flags and 12 bytes of coordinates). ~0u for `claimed` means the true number of
// labels; another value writes a count that disagrees with the contents.
Bytes Chan(uint32_t tag, uint32_t bitmap, const std::vector<uint32_t>& labels, uint32_t claimed = ~0u)
{
    Bytes body = Cat({U32(0), U32(tag), U32(bitmap), U32(claimed == ~0u ? uint32_t(labels.size()) : claimed)});
    for (uint32_t l : labels)
        body = Cat({body, U32(l), U32(0), Zeros(12)});
    return Atom("chan", body);
}

// Replaces the sample description and keeps the other tables. This relies on SoundTrack putting
// 'stsd' first in stbl.
Track Sound(const Bytes& description)
{
    Track t = SoundTrack();
    t.stbl[0] = Stsd({description});
    return t;
}

// ---- edit model and common queries --------------------------------------------------------

TEST(TrackEdits, StartSampleRemainderAndSimpleness)
{
    Track video = Frames(12);
    video.duration = 12 * 1001;
    struct Row {
        const char* name;
        Track track;
        uint32_t start, remainder;
        bool simple;
    };
    // The remainder is what is left of the start sample. An edit at 1500 falls in sample 1, which
    // spans 1001 to 2002, so 502 units remain. An edit past the table starts at the sample count,
    // 12, with nothing left. No edit list gives remainder 0, while an edit at time 0 gives the
    // full 1001. At rate 0.5 the start is still worked out although the list is not simple.
    const Row rows[] = {
        {"no edit list", video, 0, 0, true},
        {"edit at media time 0", WithEdits(video, {{12012, 0, 0x10000}}), 0, 1001, true},
        {"edit at 1001", WithEdits(video, {{6006, 1001, 0x10000}}), 1, 1001, true},
        {"edit at 1500", WithEdits(video, {{6006, 1500, 0x10000}}), 1, 502, true},
        {"edit past the table", WithEdits(video, {{6006, 20000000, 0x10000}}), 12, 0, true},
        {"sound edit at 2048", WithEdits(SoundTrack(), {{1000, 2048, 0x10000}}), 2048, 1, true},
        {"two edits", WithEdits(video, {{1001, 0, 0x10000}, {1001, 2002, 0x10000}}), 0, 0, false},
        {"rate 0.5", WithEdits(video, {{6006, 0, 0x8000}}), 0, 1001, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto track = ParseTrack(r.track);
        ASSERT_TRUE(track);
        EXPECT_EQ(Impl(track).StartSample(), r.start);
        EXPECT_EQ(Impl(track).StartRemainder(), r.remainder);
        EXPECT_EQ(track->HasSimpleEditList(), r.simple);
    }
}

// Uses a movie scale that differs from the media scale, so that a conversion left out or done
// twice shows up in the numbers.
TEST(TrackEdits, DurationsConvertBetweenTheScales)
{
    Track t = Frames(30);
    t.duration = 600; // movie scale 600 in this movie
    auto movie = Parse(Movie(600, 600, {t.Build()}));
    auto track = TrackOf(movie);
    EXPECT_EQ(track->GetTrackDuration(), 600u);
    EXPECT_EQ(track->GetMediaTimeScale(), 30000u);
    // The media header says 30 * 1001 = 30030, yet 30000 is expected: the track's 600 movie units
    // at scale 600, turned into the media scale, 600 * 30000 / 600.
    EXPECT_EQ(track->GetMediaDuration(), 30000u);
    EXPECT_EQ(track->GetEditedDuration(), 600u);

    // A media scale of 0 makes every conversion 0.
    t.mediaScale = 0;
    // The movie reference is a temporary that is gone after this statement, so the track has to
    // keep alive whatever its queries read.
    track = TrackOf(Parse(Movie(600, 600, {t.Build()})));
    EXPECT_EQ(track->GetMediaDuration(), 0u);
    EXPECT_EQ(track->GetEditedDuration(), 0u);
}

// ParseTrack gives the movie the media's scale of 30000, so the played durations below can be
// compared directly with multiples of 1001.
TEST(TrackEdits, EditedSampleCountFollowsThePlayedDuration)
{
    Track t = Frames(300);
    t.duration = t.mediaDuration = 300300;
    struct Row {
        uint32_t played;
        uint32_t samples;
    };
    EXPECT_EQ(ParseTrack(t)->GetEditedSampleCount(), 300u);
    // 150 samples last 150 * 1001 = 150150 units. One unit more reaches into the next sample,
    // which then counts whole, so 150151 gives 151: the count rounds up.
    for (Row r : {Row{300300, 300}, Row{150150, 150}, Row{150151, 151}}) {
        SCOPED_TRACE(r.played);
        auto track = ParseTrack(WithEdits(t, {{r.played, 0, 0x10000}}));
        EXPECT_EQ(track->GetEditedSampleCount(), r.samples);
        // Asked twice on purpose: the first call must not change anything that alters the answer
        // of the second.
        EXPECT_EQ(track->GetEditedSampleCount(), r.samples);
    }
}

TEST(TrackCommon, MediaTypeBoundsAndProbe)
{
    Track subtitles = VideoTrack();
    subtitles.handler = "sbtl";
    EXPECT_EQ(ParseTrack(subtitles)->GetTrackMediaType(), QT::kUnknownMediaType);
    Track timecode = VideoTrack();
    timecode.handler = "tmcd";
    EXPECT_EQ(ParseTrack(timecode)->GetTrackMediaType(), QT::kTimecodeMediaType);

    // Starts from nonzero values, so a query that left the rectangle unwritten would fail the
    // check below. The OR of the four sides is 0 only if each of them is 0.
    QT::QTRect r{9, 9, 9, 9};
    ParseTrack(SoundTrack())->GetTrackBounds(r);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    // The sound track comes first and has empty bounds, so the movie's rectangle has to come from
    // the video track behind it.
    auto movie = Parse(Movie(600, 60, {SoundTrack().Build(), VideoTrack().Build()}));
    movie->GetMovieBounds(r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(r.bottom, 1080);

    auto qt = ParseTrack(VideoTrack());
    EXPECT_TRUE(qt->IsEnabled());
    EXPECT_TRUE(qt->HasUnitMatrix());
    EXPECT_EQ(qt->GetDataReferenceType(), QT::FourCC("alis"));
    EXPECT_TRUE(qt->IsSelfContained());
    Track mp4 = VideoTrack();
    mp4.quickTimeLayout = false;
    auto m = ParseTrack(mp4);
    // Without the QuickTime layout the reported type is the format code of the sample description,
    // not that of a data reference, and IsSelfContained is decided from that code.
    EXPECT_EQ(m->GetDataReferenceType(), QT::FourCC("avc1"));
    EXPECT_TRUE(m->IsSelfContained());
    Track sound = SoundTrack();
    sound.quickTimeLayout = false;
    EXPECT_FALSE(ParseTrack(sound)->IsSelfContained()); // 'twos' is not a self-contained code
}

// The data reference decides in the QuickTime layout: flag 1 on an alias or
// a URL entry means the data is in this file; anything else points outside.
TEST(TrackCommon, SelfContainedFollowsTheDataReference)
{
    struct Case {
        // A reference to the literal's array of four letters and a null, the shape FourCC takes. A
        // plain pointer would lose the length.
        const char (&entry)[5];
        uint32_t flags;
        bool selfContained;
    } cases[] = {
        {"alis", 1, true},  {"url ", 1, true},  {"alis", 0, false},
        {"url ", 0, false}, {"url ", 2, false}, {"rsrc", 1, false},
    };
    // Both parts have to match: "url " with flags 2 has bit 0 clear and points outside, and "rsrc"
    // with flag 1 points outside because of its type.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.flags));
        Track video = VideoTrack();
        video.dataReference = c.entry;
        video.dataReferenceFlags = c.flags;
        auto track = ParseTrack(video);
        EXPECT_EQ(track->GetDataReferenceType(), QT::FourCC(c.entry));
        EXPECT_EQ(track->IsSelfContained(), c.selfContained);
    }
}

// The expected strings are the text of the conditions in the reader and the names of its sources,
// so rewording a condition or moving a check to another source breaks this test. ExpectContract
// looks for a comma after the source name, which keeps "QTTrack" from matching "QTTrack_Audio".
TEST(TrackCommon, DescriptionIndexOutOfRangeIsAContractViolation)
{
    auto track = ParseTrack(VideoTrack());
    EXPECT_EQ(track->GetSampleDescriptionCount(), 1u);
    // With one description the highest valid index is 0, so 1 is the first index out of range.
    ExpectContract([&] { (void)track->GetVideoWidth(1); }, "inSampleDescriptionIndex < numDescriptions", "QTTrack");
    ExpectContract([&] { (void)track->GetAudioSampleRate(0); }, "GetTrackMediaType() == kAudioMediaType",
                   "QTTrack_Audio");
    ExpectContract(
        [&] {
            // Left unset, because the call must raise before it has a location to store.
            uint64_t o;
            uint32_t s;
            (void)track->GetTimecodeSampleLocation(o, s);
        },
        "GetTrackMediaType() == kTimecodeMediaType", "QTTrack_TimeCode");
    auto sound = ParseTrack(SoundTrack());
    ExpectContract([&] { (void)sound->GetVideoFormat(0); }, "GetTrackMediaType() == kVideoMediaType", "QTTrack_Video");
    ExpectContract([&] { (void)List(*sound); }, "GetTrackMediaType() == kVideoMediaType", "QTTrack_Video");
}

// ---- video ----------------------------------------------------------------------------------

QDR::InterfaceRef<QT::IQTTrack> VideoWith(const Bytes& description)
{
    // The description goes in at index 0, where VideoTrack puts 'stsd'; the other tables stay, so
    // the track is otherwise complete.
    Track t = VideoTrack();
    t.stbl[0] = Stsd({description});
    return ParseTrack(t);
}

TEST(VideoQueries, DescriptionFields)
{
    auto t = VideoWith(ImageDescription("avc1", 1920, 1080, "H264"));
    EXPECT_EQ(t->GetVideoFormat(0), QT::FourCC("avc1"));
    EXPECT_EQ(t->GetVideoWidth(0), 1920u);
    EXPECT_EQ(t->GetVideoHeight(0), 1080u);
    // The depth here and the two qualities below are not passed in by this test: they are what
    // ImageDescription writes by default, and a change there has to be followed here.
    EXPECT_EQ(t->GetVideoDepth(0), 24u);
    zereviz::UTF16String name;
    EXPECT_EQ(t->GetCompressorName(0, name), 0);
    EXPECT_EQ(name, u"H264");
    uint32_t temporal = 0, spatial = 0;
    EXPECT_EQ(t->GetCompressionQuality(0, temporal, spatial), 0);
    EXPECT_EQ(temporal, 512u);
    EXPECT_EQ(spatial, 1023u);
}

TEST(VideoQueries, ExtensionAtoms)
{
    // Result codes are signed; the cast lets them share the unsigned row fields with 0 for
    // success. The results are cast in the same way before they are compared.
    const uint32_t kBad = uint32_t(QT::kResultBadDescription);
    struct Row {
        const char* name;
        Bytes description;
        uint32_t pasp, fiel, clap;   // results
        uint32_t h, v, count, order; // outputs (kept at 7 when not written)
    };
    // A colour table ID of 0xFFFF means that no table follows the fixed part. The row that passes
    // 0 puts one in between, and 'pasp' must still be found after it.
    auto desc = [](std::initializer_list<Bytes> ext, uint16_t ctab = 0xFFFF) {
        return ImageDescription("jpeg", 720, 480, "", ext, ctab);
    };
    // Four fractions, each a numerator and a denominator: width, height, horizontal offset and
    // vertical offset. That makes 8 values of 4 bytes, so the 28-byte atom in the rows is one
    // value short and is refused.
    const Bytes clap32 = Atom("clap", {U32(704), U32(1), U32(480), U32(1), U32(0), U32(1), U32(0), U32(1)});
    // Field order 5 is refused after the count was stored, so count is 2 while order keeps its 7;
    // field count 3 is refused before either is stored. In the last row the atom typed 'pasp' has
    // size 4, less than its own 8-byte header, so the walk must stop there and not read the values
    // behind it.
    const Row rows[] = {
        {"86 bytes", desc({}), kBad, kBad, kBad, 7, 7, 7, 7},
        {"pasp 40 33, fiel 02 06", desc({Atom("pasp", {U32(40), U32(33)}), Atom("fiel", {U8(2), U8(6)})}), 0, 0, kBad,
         40, 33, 2, 6},
        {"fiel 02 05", desc({Atom("fiel", {U8(2), U8(5)})}), kBad, kBad, kBad, 7, 7, 2, 7},
        {"fiel 03 00", desc({Atom("fiel", {U8(3), U8(0)})}), kBad, kBad, kBad, 7, 7, 7, 7},
        {"clap of 28 bytes", desc({Atom("clap", Zeros(28))}), kBad, kBad, kBad, 7, 7, 7, 7},
        {"clap of 32 bytes", desc({clap32}), kBad, kBad, 0, 7, 7, 7, 7},
        {"colour table passed over", desc({Atom("clut", Zeros(16)), Atom("pasp", {U32(1), U32(2)})}, 0), 0, kBad, kBad,
         1, 2, 7, 7},
        {"bad atom ends the walk", desc({Atom("free", {}), U32(4), Str("pasp"), U32(1), U32(1)}), kBad, kBad, kBad, 7,
         7, 7, 7},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto t = VideoWith(r.description);
        uint32_t h = 7, v = 7, count = 7, order = 7, c[8] = {7, 7, 7, 7, 7, 7, 7, 7};
        EXPECT_EQ(uint32_t(t->GetPixelAspectRatio(0, h, v)), r.pasp);
        EXPECT_EQ(uint32_t(t->GetFieldInfo(0, count, order)), r.fiel);
        EXPECT_EQ(uint32_t(t->GetCleanAperture(0, c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7])), r.clap);
        EXPECT_EQ(h, r.h);
        EXPECT_EQ(v, r.v);
        EXPECT_EQ(count, r.count);
        EXPECT_EQ(order, r.order);
        if (r.clap == 0) {
            EXPECT_EQ(c[0], 704u);
            EXPECT_EQ(c[2], 480u);
            EXPECT_EQ(c[7], 1u);
        }
    }
}

TEST(VideoQueries, SampleOffsetsSizesAndKeyFrames)
{
    const Bytes stsd = Stsd({ImageDescription("avc1", 64, 48)});
    std::vector<uint32_t> chunks25;
    std::vector<uint64_t> expect25;
    // Chunks lie 8192 bytes apart but hold 4096 bytes each. The gaps show that each offset is
    // taken from the chunk table and not summed up from the sample sizes.
    for (uint32_t i = 0; i < 25; ++i) {
        chunks25.push_back(7000 + 4096 * i * 2);
        expect25.push_back(7000 + 4096 * i * 2);
    }
    std::vector<uint32_t> chunks13;
    for (uint32_t i = 0; i < 13; ++i)
        chunks13.push_back(100 * i);
    struct Row {
        const char* name;
        std::vector<Bytes> tables;
        std::vector<uint64_t> offsets;
        std::vector<uint32_t> sizes;
        std::vector<uint32_t> keys;
    };
    // An offset is the chunk's start plus the sizes before it in that chunk: with 2 per chunk,
    // sample 3 is at 900 + 30 = 930. An 'stsc' run of 0 samples per chunk holds nothing, so the
    // next run supplies both samples. When both offset tables exist, 'co64' wins over 'stco' even
    // if it comes later. No row has an 'stss', so all samples are key frames.
    const Row rows[] = {
        {"3 in one chunk",
         {stsd, Stts({{3, 1001}}), Stsc({{1, 3, 1}}), Stsz(0, 3, {100, 200, 300}), Stco({1000})},
         {1000, 1100, 1300},
         {100, 200, 300},
         {1, 1, 1}},
        {"2 per chunk",
         {stsd, Stts({{4, 1001}}), Stsc({{1, 2, 1}}), Stsz(0, 4, {10, 20, 30, 40}), Stco({500, 900})},
         {500, 510, 900, 930},
         {10, 20, 30, 40},
         {1, 1, 1, 1}},
        {"runs of 1 and 2 per chunk",
         {stsd, Stts({{3, 1001}}), Stsc({{1, 1, 1}, {2, 2, 1}}), Stsz(0, 3, {10, 20, 30}), Co64({1ull << 33, 900})},
         {1ull << 33, 900, 920},
         {10, 20, 30},
         {1, 1, 1}},
        {"empty run passed over",
         {stsd, Stts({{2, 1001}}), Stsc({{1, 0, 1}, {1, 2, 1}}), Stsz(0, 2, {10, 20}), Stco({300})},
         {300, 310},
         {10, 20},
         {1, 1}},
        {"uniform, one per chunk",
         {stsd, Stts({{25, 1001}}), Stsc({{1, 1, 1}}), Stsz(4096, 25), Stco(chunks25)},
         expect25,
         std::vector<uint32_t>(25, 4096),
         std::vector<uint32_t>(25, 1)},
        {"co64 before stco",
         {stsd, Stts({{1, 1001}}), Stsc({{1, 1, 1}}), Stsz(8, 1), Stco({5}), Co64({77})},
         {77},
         {8},
         {1}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Track t = VideoTrack();
        t.stbl = r.tables;
        // The track is a temporary, but it lives to the end of the full expression and so through
        // the whole query. The returned list is a separate value.
        auto list = List(*ParseTrack(t), true);
        // Must stop the test on a mismatch, because the loop indexes the row's vectors by the
        // list's size.
        ASSERT_EQ(list.size(), r.offsets.size());
        for (size_t i = 0; i < list.size(); ++i) {
            EXPECT_EQ(list[i].offset, r.offsets[i]) << i;
            EXPECT_EQ(list[i].size, r.sizes[i]) << i;
            EXPECT_EQ(list[i].keyFrame, r.keys[i]) << i;
            EXPECT_EQ(list[i].duration, 1001u);
        }
    }

    // Sync samples 1 and 13 of 13 make samples 0 and 12 key frames.
    Track synced = VideoTrack();
    synced.stbl = {stsd, Stts({{13, 1001}}), Stsc({{1, 1, 1}}), Stsz(50, 13), Stco(chunks13), Stss({1, 13})};
    auto list = List(*ParseTrack(synced), true);
    ASSERT_EQ(list.size(), 13u);
    for (size_t i = 0; i < 13; ++i)
        EXPECT_EQ(list[i].keyFrame, (i == 0 || i == 12) ? 1u : 0u) << i;
}

TEST(VideoQueries, PlayedPartAndItsErrors)
{
    // One edit from media time 0 over 10 of 12 samples: keys 0 .. 9009.
    Track twelve = Frames(12);
    // 10010 is 10 * 1001, so the edit ends exactly on a sample boundary and no duration is cut.
    auto track = ParseTrack(WithEdits(twelve, {{10010, 0, 0x10000}}));
    QT::QTVideoSampleMap map;
    QT::QTVideoSampleList unused;
    // With the first argument true the samples go to the map, keyed by the time at which they
    // play, instead of to the list.
    ASSERT_EQ(track->GetVideoSamples(true, false, map, unused), 0);
    ASSERT_EQ(map.size(), 10u);
    uint32_t key = 0;
    for (const auto& [time, s] : map) {
        EXPECT_EQ(time, key);
        EXPECT_EQ(s.time, key);
        EXPECT_EQ(s.duration, 1001u);
        key += 1001;
    }

    // From media time 1500 for 2000 units: the start sample plays 502, the
    // last is cut to what is left.
    auto late = ParseTrack(WithEdits(twelve, {{2000, 1500, 0x10000}}));
    // The edit enters sample 1 at 1500, so that sample plays 2002 - 1500 = 502. Sample 2 plays its
    // full 1001, and sample 3 gets the rest, 2000 - 502 - 1001 = 497.
    auto played = List(*late);
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].duration, 502u);
    // The offset is still the start of sample 1 although the edit enters it midway: only the
    // duration is cut, as the sample has to be read whole.
    EXPECT_EQ(played[0].offset, 10100u);
    EXPECT_EQ(played[1].duration, 1001u);
    EXPECT_EQ(played[2].duration, 1500u + 2000u - 3003u);

    int32_t result = 0;
    // The same track answers both ways: the played part is refused for two edits, while the whole
    // listing does not look at the edits and gives all 12 samples.
    auto twoEdits = ParseTrack(WithEdits(twelve, {{1001, 0, 0x10000}, {1001, 2002, 0x10000}}));
    EXPECT_TRUE(List(*twoEdits, false, &result).empty());
    EXPECT_EQ(result, QT::kResultEditListNotSimple);
    EXPECT_EQ(List(*twoEdits, true, &result).size(), 12u);
    EXPECT_EQ(result, 0);

    Track shortSizes = VideoTrack();
    std::vector<uint32_t> sizes(99, 10), chunks(100, 0);
    // The time table counts 100 samples and the size table 99. The listing fails as a whole with a
    // result code and does not return the 99 samples that have sizes.
    shortSizes.stbl = {Stsd({ImageDescription("avc1", 64, 48)}), Stts({{100, 1001}}), Stsc({{1, 1, 1}}),
                       Stsz(0, 99, sizes), Stco(chunks)};
    EXPECT_TRUE(List(*ParseTrack(shortSizes), true, &result).empty());
    EXPECT_EQ(result, QT::kResultSizeTableShort);

    // Samples beyond the chunks the table holds.
    Track beyond = VideoTrack();
    beyond.stbl = {Stsd({ImageDescription("avc1", 64, 48)}), Stts({{3, 1001}}), Stsc({{1, 1, 1}}),
                   Stsz(0, 3, {1, 2, 3}), Stco({10, 20})};
    // One sample per chunk means the third sample needs a third offset, and 'stco' has two. This
    // raises a contract violation, where the short size table above gave a result code.
    ExpectContract([&] { (void)List(*ParseTrack(beyond), true); }, "entryIdx < mNumEntries", "QTTrack");
}

// ---- audio ----------------------------------------------------------------------------------

TEST(AudioQueries, FormatsBitsRatesAndChannels)
{
    // Eight zero bytes close the 'wave' atom. An 'enda' value of 1 marks the samples as
    // little-endian, which the reader reports by spelling the code backwards: in24 becomes 42ni.
    const Bytes littleEndian = Atom("wave", {Atom("frma", Str("in24")), Atom("enda", U16(1)), Zeros(8)});
    struct Row {
        const char* name;
        Bytes description;
        const char* format;
        uint32_t bits, rate, channels;
        bool uncompressed;
    };
    // 16-bit 'twos' and 'sowt' are reported as 16be and 16le, and in24 and fl32 have 24 and 32
    // bits although their descriptions say 16. For 'lpcm', flag 1 is float, 2 big-endian, 4 signed
    // integer and 8 packed: 6 gives in24, 4 gives 42ni, and 5, float and integer at once, is
    // unknown. Rates are 16.16 in the plain layout, so 96000 and 192000 need the extended one,
    // which takes a double.
    const Row rows[] = {
        {"twos 16", SoundDescription("twos", 2, 16, 48000u << 16), "16be", 16, 48000, 2, true},
        {"twos 8", SoundDescription("twos", 1, 8, 22050u << 16), "twos", 8, 22050, 1, true},
        {"sowt 16", SoundDescription("sowt", 2, 16, 44100u << 16, 0), "16le", 16, 44100, 2, true},
        {"in24 little-endian", SoundDescription("in24", 2, 16, 48000u << 16, 1, {littleEndian}), "42ni", 24, 48000, 2,
         true},
        {"in24", SoundDescription("in24", 2, 16, 48000u << 16), "in24", 24, 48000, 2, true},
        {"fl32 little-endian", SoundDescription("fl32", 2, 16, 48000u << 16, 1, {Atom("wave", {Atom("enda", U16(1))})}),
         "23lf", 32, 48000, 2, true},
        {"raw", SoundDescription("raw ", 1, 8, 8000u << 16), "raw ", 8, 8000, 1, true},
        {"mp4a", SoundDescription("mp4a", 2, 16, 44100u << 16), "mp4a", 16, 44100, 2, false},
        {"ima4", SoundDescription("ima4", 2, 16, 44100u << 16), "unkn", 16, 44100, 2, false},
        {"lpcm flags 4", ExtendedSoundDescription("lpcm", 48000.0, 2, 24, 4), "42ni", 24, 48000, 2, true},
        {"lpcm flags 6", ExtendedSoundDescription("lpcm", 96000.0, 2, 24, 6), "in24", 24, 96000, 2, true},
        {"lpcm flags 1", ExtendedSoundDescription("lpcm", 48000.0, 6, 32, 1), "23lf", 32, 48000, 6, true},
        {"lpcm flags 3", ExtendedSoundDescription("lpcm", 48000.0, 2, 32, 3), "fl32", 32, 48000, 2, true},
        {"lpcm flags 5", ExtendedSoundDescription("lpcm", 48000.0, 2, 32, 5), "unkn", 32, 48000, 2, false},
        {"lpcm flags 12", ExtendedSoundDescription("lpcm", 48000.0, 2, 24, 12), "42ni", 24, 48000, 2, true},
        {"lpcm 16 float", ExtendedSoundDescription("lpcm", 48000.0, 2, 16, 1), "unkn", 16, 48000, 2, false},
        {"lpcm 64 float", ExtendedSoundDescription("lpcm", 192000.0, 2, 64, 1), "46lf", 64, 192000, 2, true},
        {"extended mp4a", ExtendedSoundDescription("mp4a", 48000.0, 2, 0, 0), "mp4a", 0, 48000, 2, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto t = ParseTrack(Sound(r.description));
        const char* f = r.format;
        // The row holds a pointer, so the code is rebuilt as the five-character array that FourCC
        // takes.
        EXPECT_EQ(t->GetAudioFormat(0), QT::FourCC({f[0], f[1], f[2], f[3], 0}));
        EXPECT_EQ(t->GetAudioBitsPerSample(0), r.bits);
        EXPECT_EQ(t->GetAudioSampleRate(0), r.rate);
        EXPECT_EQ(t->GetAudioChannelCount(0), r.channels);
        EXPECT_EQ(t->IsUncompressedAudio(0), r.uncompressed);
        // The format code follows the 4-byte size of the description. This query returns it as
        // stored, where GetAudioFormat returns the mapped code.
        EXPECT_EQ(t->GetAudioDescriptionFormat(0), QT::BE32(r.description.data() + 4));
    }
}

// The order is indexed by output position, left, right, left surround, right surround, centre,
// LFE, and holds the file's channel for each. For labels 2, 1, 42, 4, 5, 6, left (1) is channel 1
// and right (2) is channel 0; centre (3) is missing, so its place holds kNoChannel.
TEST(AudioQueries, ChannelLayouts)
{
    using Order = QT::QTChannelOrder;
    struct Row {
        const char* name;
        Bytes chan;
        bool found;
        Order order;
    };
    // A value that no layout here produces. It shows that the order is left untouched when no
    // layout is found.
    const Order kept = {9};
    // Tag 0 means that the descriptions count, and 0x10000 that the bitmap does; with other tags
    // the low 16 bits give the channel count. Layouts of two channels are reported as not found in
    // all three forms: descriptions, bitmap 3 and the stereo tag.
    const Row rows[] = {
        {"5.1 A", Chan(0x790006, 0, {}), true, {0, 1, 4, 5, 2, 3}},
        {"5.1 D", Chan(0x7C0006, 0, {}), true, {1, 2, 3, 4, 0, 5}},
        {"labels 1 to 6", Chan(0, 0, {1, 2, 3, 4, 5, 6}), true, {0, 1, 4, 5, 2, 3}},
        {"labels with a stranger", Chan(0, 0, {2, 1, 42, 4, 5, 6}), true, {1, 0, 4, 5, QT::kNoChannel, 3}},
        {"two descriptions", Chan(0, 0, {1, 2}), false, kept},
        {"bitmap 3", Chan(0x10000, 3, {}), false, kept},
        {"bitmap 63", Chan(0x10000, 63, {}), true, {0, 1, 4, 5, 2, 3}},
        {"stereo tag", Chan(0x650002, 0, {}), false, kept},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto t = ParseTrack(Sound(SoundDescription("twos", 6, 16, 48000u << 16, 1, {r.chan})));
        Order order = kept;
        EXPECT_EQ(t->GetAudioChannelLayout(0, order), r.found);
        EXPECT_EQ(order, r.order);
    }
    Order order = kept;
    EXPECT_FALSE(ParseTrack(SoundTrack())->GetAudioChannelLayout(0, order));
    // In the extended layout the extensions begin at 72.
    auto ext = ParseTrack(Sound(ExtendedSoundDescription("lpcm", 48000.0, 6, 24, 4, {Chan(0x7A0006, 0, {})})));
    EXPECT_TRUE(ext->GetAudioChannelLayout(0, order));
    EXPECT_EQ(order, (Order{0, 1, 2, 3, 4, 5}));
}

// Each PCM sample is one time unit long and has a table size of 1, so the byte length of a sample
// must come from channels and bits: 2 channels of 16 bits make 4 bytes. `samples` should equal
// perChunk * chunks for the tables to agree.
Track Pcm(uint32_t samples, uint32_t perChunk, uint32_t chunks, uint16_t channels = 2, uint16_t bits = 16)
{
    Track t = SoundTrack();
    t.mediaScale = 48000;
    t.duration = t.mediaDuration = samples;
    std::vector<uint32_t> offsets;
    for (uint32_t i = 0; i < chunks; ++i)
        offsets.push_back(1000000 + i * 100000);
    t.stbl = {Stsd({SoundDescription("twos", channels, bits, 48000u << 16)}), Stts({{samples, 1}}),
              Stsc({{1, perChunk, 1}}), Stsz(1, samples), Stco(offsets)};
    return t;
}

// Sets the movie scale to Pcm's media scale of 48000, so edit durations in movie units are sample
// counts. No media data is written, because the chunk map is built from the tables alone.
QDR::InterfaceRef<QT::IQTTrack> AtMovieScale(const Track& t)
{
    return TrackOf(Parse(Movie(48000, t.duration, {t.Build()})));
}

TEST(AudioQueries, ChunkMaps)
{
    using Map = QT::QTPCMChunkMap;
    // Repeats the offsets that Pcm writes; the two have to change together.
    auto chunk = [](uint64_t i) { return 1000000 + i * 100000; };
    Map whole;
    for (uint64_t i = 0; i < 10; ++i)
        whole[i * 10000] = {10000, chunk(i)};
    struct Row {
        const char* name;
        Track track;
        int32_t result;
        Map map;
    };
    // An edit from 15,000 starts 5,000 samples into chunk 1, or 5,000 * 4 = 20,000 bytes past its
    // start. It plays the 5,000 samples left there, all 10,000 of chunk 2, then 5,000 of chunk 3,
    // which makes 20,000. The keys are the sums of what was played before: 0, 5000 and 15000.
    const Row rows[] = {
        {"100,000 in chunks of 10,000", Pcm(100000, 10000, 10), 0, whole},
        {"edit from 15,000 for 20,000",
         WithEdits(Pcm(100000, 10000, 10), {{20000, 15000, 0x10000}}),
         0,
         {{0, {5000, chunk(1) + 20000}}, {5000, {10000, chunk(2)}}, {15000, {5000, chunk(3)}}}},
        {"one chunk, edit from 1,000 for 2,000",
         WithEdits(Pcm(48000, 48000, 1), {{2000, 1000, 0x10000}}),
         0,
         {{0, {2000, chunk(0) + 4000}}}},
        {"4 channels of 12 bits",
         WithEdits(Pcm(100, 100, 1, 4, 12), {{10, 10, 0x10000}}),
         0,
         {{0, {10, chunk(0) + 40}}}},
        {"two edits",
         WithEdits(Pcm(100, 100, 1), {{10, 10, 0x10000}, {10, 30, 0x10000}}),
         QT::kResultEditListNotSimple,
         {}},
        {"no channels", Pcm(100, 100, 1, 0, 16), QT::kResultUnsupportedAudio, {}},
        {"4 bits", Pcm(100, 100, 1, 2, 4), QT::kResultUnsupportedAudio, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Map map;
        EXPECT_EQ(AtMovieScale(r.track)->GetAudioChunkMap(map), r.result);
        ASSERT_EQ(map.size(), r.map.size());
        for (const auto& [key, run] : r.map) {
            // Must come before the lookups below, since operator[] on a missing key would insert
            // an empty run.
            ASSERT_TRUE(map.count(key)) << key;
            EXPECT_EQ(map[key].sampleCount, run.sampleCount) << key;
            EXPECT_EQ(map[key].fileOffset, run.fileOffset) << key;
        }
    }
    Track twoEntries = Pcm(100, 100, 1);
    // Both entries give 1 unit per sample and together cover the same 100 samples, yet the map is
    // refused: it needs a time table with a single entry.
    twoEntries.stbl[1] = Stts({{50, 1}, {50, 1}});
    Map map;
    EXPECT_EQ(AtMovieScale(twoEntries)->GetAudioChunkMap(map), QT::kResultUnsupportedAudio);
}

// ---- timecode -------------------------------------------------------------------------------

TEST(TimecodeQueries, DescriptionLocationAndSample)
{
    Track t = VideoTrack();
    t.handler = "tmcd";
    // Replaces the video media header, which does not belong to a timecode track.
    t.mediaInfo = Atom("gmhd", {Atom("gmin", Zeros(16))});
    t.stbl = {Stsd({TimecodeDescription(1, 30000, 1001, 30, "TC1")}), Stts({{1, 3003}}), Stsc({{1, 1, 1}}), Stsz(4, 1),
              Stco({4242})};
    auto track = ParseTrack(t);
    QT::QTTimecodeDescription d;
    // Preset so that the check shows the name being replaced and not appended to. Further down it
    // still holds "TC1" when the track without a name is asked, so an empty result proves that it
    // was cleared.
    zereviz::UTF16String name = u"old";
    EXPECT_EQ(track->GetTimecodeDescription(d, name), 0);
    EXPECT_TRUE(d.dropFrame);
    EXPECT_EQ(d.timeScale, 30000u);
    EXPECT_EQ(d.frameDuration, 1001u);
    EXPECT_EQ(d.numberOfFrames, 30);
    EXPECT_EQ(name, u"TC1");
    uint64_t offset = 0;
    uint32_t size = 0;
    EXPECT_EQ(track->GetTimecodeSampleLocation(offset, size), 0);
    EXPECT_EQ(offset, 4242u);
    EXPECT_EQ(size, 4u);

    uint32_t frame = 7;
    // The sample is a big-endian 32-bit frame number: 0x012C is 256 + 44 = 300. Three bytes are
    // too few, which returns -1 and leaves the frame as it was.
    EXPECT_EQ(track->ReadTimecodeSample(Kvx::BinaryData(std::vector<uint8_t>{0, 0, 1, 0x2C}), 0, frame), 0);
    EXPECT_EQ(frame, 300u);
    frame = 7;
    EXPECT_EQ(track->ReadTimecodeSample(Kvx::BinaryData(std::vector<uint8_t>{0, 1, 0x2C}), 0, frame), -1);
    EXPECT_EQ(frame, 7u);

    // Without a name the name comes back empty; listed sizes give the first.
    t.stbl[0] = Stsd({TimecodeDescription(0, 25, 1, 25)});
    // A uniform size of 0 makes the reader take the size from the list, so this covers the other
    // way to the same 4 bytes.
    t.stbl[3] = Stsz(0, 1, {4});
    track = ParseTrack(t);
    EXPECT_EQ(track->GetTimecodeDescription(d, name), 0);
    EXPECT_FALSE(d.dropFrame);
    EXPECT_TRUE(name.empty());
    EXPECT_EQ(track->GetTimecodeSampleLocation(offset, size), 0);
    EXPECT_EQ(size, 4u);
}

// ---- crafted tables -------------------------------------------------------------------------

// Each file puts its crafted atom last in the 'moov', so that a read past
// the atom leaves the buffer (the sanitizer build catches it).
TEST(CraftedTables, CountsBeyondTheirAtomsAreLimited)
{
    const Bytes stsd = Stsd({ImageDescription("avc1", 64, 48, "Crafted")});
    const Bytes stts = Stts({{3, 1001}});
    const Bytes stsc = Stsc({{1, 3, 1}});
    const Bytes stsz = Stsz(0, 3, {100, 200, 300});
    const Bytes stco = Stco({1000});
    // Tables whose counts claim more entries than they hold.
    const Bytes bigStts = Atom("stts", {U32(0), U32(1000), U32(3), U32(1001)});
    // Claims 50 sync samples and holds one, number 1. Entries read past the end must not turn
    // samples 1 and 2 into key frames, hence the keys 1, 0, 0.
    const Bytes bigStss = Atom("stss", {U32(0), U32(50), U32(1)});
    const Bytes bigStsc = Atom("stsc", {U32(0), U32(100), U32(1), U32(3), U32(1)});
    // A uniform size of 0 says that sizes are listed, 1000 by the count, but there are three. The
    // sample count must come out as 3.
    const Bytes bigStsz = Atom("stsz", {U32(0), U32(0), U32(1000), U32(100), U32(200), U32(300)});
    const Bytes bigStco = Atom("stco", {U32(0), U32(500), U32(1000)});
    const Bytes bigCo64 = Atom("co64", {U32(0), U32(500), U64(1000)});
    // A description whose size reaches past 'stsd'.
    Bytes longEntry = ImageDescription("avc1", 64, 48, "Crafted");
    // The entry's size is big-endian, so this sets its second lowest byte: 86 bytes, 0x56, become
    // 0x1056, or 4182, far beyond the atom.
    longEntry[2] = 0x10;
    const Bytes badStsd = Atom("stsd", Cat({U32(0), U32(1), longEntry}));
    struct Row {
        const char* name;
        std::vector<Bytes> tables;
        std::vector<uint32_t> keys;
        uint32_t format;
    };
    const uint32_t avc1 = QT::FourCC("avc1");
    // A description that does not fit leaves format 0 and no compressor name, but the samples are
    // still listed: their offsets, sizes and key frames come from the other tables.
    const Row rows[] = {
        {"stts", {stsd, stsc, stsz, stco, bigStts}, {1, 1, 1}, avc1},
        {"stss", {stsd, stts, stsc, stsz, stco, bigStss}, {1, 0, 0}, avc1},
        {"stsc", {stsd, stts, stsz, stco, bigStsc}, {1, 1, 1}, avc1},
        {"stsz", {stsd, stts, stsc, stco, bigStsz}, {1, 1, 1}, avc1},
        {"stco", {stsd, stts, stsc, stsz, bigStco}, {1, 1, 1}, avc1},
        {"co64", {stsd, stts, stsc, stsz, bigCo64}, {1, 1, 1}, avc1},
        {"stsd", {stts, stsc, stsz, stco, badStsd}, {1, 1, 1}, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        Track t = VideoTrack();
        t.stbl = r.tables;
        auto track = ParseTrack(t);
        ASSERT_TRUE(track);
        EXPECT_EQ(track->GetEditedSampleCount(), 3u);
        EXPECT_EQ(track->GetVideoFormat(0), r.format);
        zereviz::UTF16String name;
        EXPECT_EQ(track->GetCompressorName(0, name), r.format ? 0 : QT::kResultBadDescription);
        uint32_t h = 0, v = 0;
        // Expected in all rows: the intact descriptions have no 'pasp' extension, and the broken
        // one cannot be read.
        EXPECT_EQ(track->GetPixelAspectRatio(0, h, v), QT::kResultBadDescription);
        auto list = List(*track, true);
        ASSERT_EQ(list.size(), 3u);
        EXPECT_EQ(list[0].offset, 1000u);
        EXPECT_EQ(list[1].offset, 1100u);
        EXPECT_EQ(list[2].offset, 1300u);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(list[i].keyFrame, r.keys[i]) << i;
    }
}

// A uniform sample size lists no entries: its count is held against the
// file, so a crafted count is a bad file, not gigabytes of sample list.
TEST(CraftedTables, UniformSampleCountBeyondTheFileIsABadFile)
{
    const Bytes stsd = Stsd({ImageDescription("avc1", 64, 48)});
    // The first two counts lie on either side of the signed 32-bit limit. The third, 1048576
    // samples of 100 bytes, is about 100 MB against the 131072 bytes of media data that ParseTrack
    // writes.
    for (const uint32_t count : {0x7FFFFFFFu, 0x80000000u, 1u << 20}) {
        SCOPED_TRACE(count);
        Track t = VideoTrack();
        t.stbl = {stsd, Stts({{count, 1}}), Stsc({{1, count, 1}}), Stsz(100, count), Stco({1000})};
        auto track = ParseTrack(t);
        // Parsing still succeeds; the count is refused when the samples are listed.
        ASSERT_TRUE(track);
        int32_t r = 0;
        EXPECT_TRUE(List(*track, true, &r).empty());
        EXPECT_EQ(r, QT::kResultBadFile);
    }
    // What the file holds is listed.
    Track t = VideoTrack();
    // 1000 samples of 100 bytes need 100000 bytes, which fit into the 131072 bytes of media data.
    t.stbl = {stsd, Stts({{1000, 1}}), Stsc({{1, 1000, 1}}), Stsz(100, 1000), Stco({1000})};
    auto track = ParseTrack(t);
    ASSERT_TRUE(track);
    EXPECT_EQ(List(*track, true).size(), 1000u);
}

TEST(CraftedTables, ShortHeadersAndChannelDescriptions)
{
    // 16-byte 'tkhd' and, last in the 'moov', a 16-byte 'mvhd'.
    Bytes trak = VideoTrack().Build();
    const Bytes shortTkhd = Atom("tkhd", Zeros(8));
    // Built just for its size, to know how many bytes of the track to cut out. This relies on
    // 'tkhd' being the first child of 'trak', right behind its 8-byte header.
    Bytes fullTkhd = Tkhd(3003, 1920u << 16, 1080u << 16);
    Bytes patched(trak.begin(), trak.begin() + 8);
    patched.insert(patched.end(), shortTkhd.begin(), shortTkhd.end());
    patched.insert(patched.end(), trak.begin() + 8 + long(fullTkhd.size()), trak.end());
    // The copied header still has the old length. It has to be written again, big-endian, or the
    // 'trak' would claim more bytes than it now has and run into the 'mvhd' behind it.
    uint32_t size = uint32_t(patched.size());
    patched[0] = uint8_t(size >> 24), patched[1] = uint8_t(size >> 16), patched[2] = uint8_t(size >> 8),
    patched[3] = uint8_t(size);
    Bytes moov = Atom("moov", {patched, Atom("mvhd", Zeros(8))});
    auto movie = Parse(Cat({Atom("ftyp", {Str("qt  ")}), moov}));
    ASSERT_TRUE(movie);
    // The header ends before these fields, so they read as 0. The same goes for the track's bounds
    // and duration, and a matrix that is not there does not count as the unit matrix.
    EXPECT_EQ(movie->GetTimeScale(), 0u);
    EXPECT_EQ(movie->GetDuration(), 0u);
    EXPECT_EQ(movie->GetPosterTime(), 0u);
    auto track = TrackOf(movie);
    QT::QTRect r{1, 1, 1, 1};
    track->GetTrackBounds(r);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
    EXPECT_EQ(track->GetTrackDuration(), 0u);
    EXPECT_FALSE(track->HasUnitMatrix());
    EXPECT_EQ(track->GetEditedDuration(), 0u);

    // A 'chan' that claims 6 descriptions and holds 2, last in the buffer.
    Track t = SoundTrack();
    t.stbl = {Stts({{48000, 1}}), Stsc({{1, 48000, 1}}), Stsz(1, 48000), Stco({5000}),
              Stsd({SoundDescription("twos", 6, 16, 48000u << 16, 1, {Chan(0, 0, {1, 2}, 6)})})};
    QT::QTChannelOrder order;
    // The claimed 6 is a count that would give a layout. Held to the two descriptions present, the
    // atom is answered like a two-channel layout: not found, and the order stays empty.
    EXPECT_FALSE(ParseTrack(t)->GetAudioChannelLayout(0, order));
    EXPECT_TRUE(order.empty());
}

} // namespace
