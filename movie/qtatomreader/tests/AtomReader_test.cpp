// The synchronous parse, the objects' interfaces and their lifetimes.
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "../src/Internal.h"
#include "QDR/File.h"
#include "TestMovies.h"
#include "qelcore/Error.h"

namespace {

using namespace qtw;

Bytes Ftyp() { return Atom("ftyp", {Str("qt  "), U32(0)}); }

// A 'moov' of the given children.
Bytes Moov(std::initializer_list<Bytes> kids) { return Atom("moov", Cat(kids)); }

// Takes the standard video track and replaces all children of its sample table, so a row's result
// depends on the tables given.
Track WithTables(std::vector<Bytes> tables)
{
    Track t = VideoTrack();
    t.stbl = std::move(tables);
    return t;
}

TEST(AtomReader, ParsesOrRejectsFilesByTheirLayout)
{
    const Bytes mvhd = Mvhd(600, 60);
    const Bytes video = VideoTrack().Build();
    const Bytes stsd = Stsd({ImageDescription("avc1", 16, 16)});
    Track mp4 = VideoTrack();
    // With the flag off, Build leaves out the 'hdlr' between the media header and 'dinf'; both
    // layouts must be accepted.
    mp4.quickTimeLayout = false;
    Track soundQt = SoundTrack();
    Track soundMp4 = SoundTrack();
    soundMp4.quickTimeLayout = false;
    Track extraAtom = VideoTrack();
    // Brings its own 'hdlr' and a 'free' atom before 'dinf', so quickTimeLayout is off to avoid a
    // second 'hdlr'. The row shows that an extra atom at this place is refused.
    extraAtom.mediaInfo = Cat({Atom("vmhd", {U32(1), Zeros(8)}), Hdlr("alis"), Atom("free", {})});
    extraAtom.quickTimeLayout = false;
    Track twoEdits = VideoTrack();
    twoEdits.editBox = true;
    // The rate is 16.16 fixed point, so 0x10000 plays at normal speed.
    twoEdits.edits = {{1001, 0, 0x10000}, {2002, 1001, 0x10000}};
    Bytes brokenTrak = Atom("trak", {Atom("free", {}), Tkhd(1)});
    // An edit list whose count claims 3 entries where 2 fit.
    Bytes overfullEdits = Atom("edts", {Atom("elst", {U32(0), U32(3), Zeros(24)})});
    Bytes trakOverfull = Atom("trak", {Tkhd(3003), overfullEdits,
                                       Atom("mdia", {Mdhd(30000, 3003), Hdlr("vide"),
                                                     Atom("minf", {Atom("vmhd", {U32(1), Zeros(8)}), Dinf(),
                                                                   Atom("stbl", Cat({VideoTrack().stbl[0]}))})})});
    // An empty 'name' of 8 bytes and a 'cprt' of 8 + 12 = 20; the item without a payload counts
    // too, so the row expects 2.
    Bytes udta = Atom("udta", {Atom("name", {}), Atom("cprt", Zeros(12))});

    struct Row {
        const char* name;
        Bytes file;
        int32_t result;
        uint32_t tracks;
        uint32_t items;
    };
    // What the rows pin down: 'stss' may be missing and 'co64' may stand in for 'stco', but 'stsz'
    // is required. Size 0 lets the last 'moov' run to the end of the file. Size 5 is less than the
    // 8 bytes of a header, and a 64-bit length of 12 less than its 16. One broken track refuses
    // the whole movie, even after a good one.
    const Row rows[] = {
        {"ftyp, mdat, moov", Cat({Ftyp(), Atom("mdat", Zeros(100)), Moov({mvhd, video})}), 0, 1, 0},
        {"last moov with size 0", Cat({Ftyp(), U32(0), Str("moov"), mvhd, video}), 0, 1, 0},
        {"first atom of size 5", Cat({U32(5), Str("ftyp"), Zeros(20), Moov({mvhd, video})}), QT::kResultBadFile, 0, 0},
        {"moov with a 64-bit size", Cat({Ftyp(), WideAtom("moov", Cat({mvhd, video}))}), QT::kResultBadFile, 0, 0},
        {"7 bytes", Zeros(7), QT::kResultBadFile, 0, 0},
        {"64-bit length below its header", Cat({Ftyp(), U32(1), Str("free"), U64(12), Moov({mvhd, video})}),
         QT::kResultBadFile, 0, 0},
        {"no moov", Cat({Ftyp(), Atom("free", Zeros(30))}), QT::kResultBadFile, 0, 0},
        {"no mvhd", Cat({Ftyp(), Moov({video})}), QT::kResultBadFile, 0, 0},
        {"no trak", Cat({Ftyp(), Moov({mvhd, udta})}), QT::kResultBadFile, 0, 0},
        {"no stss", Cat({Ftyp(), Moov({mvhd, video})}), 0, 1, 0},
        {"only co64",
         Cat({Ftyp(),
              Moov({mvhd, WithTables({stsd, Stts({{1, 1}}), Stsc({{1, 1, 1}}), Stsz(1, 1), Co64({8})}).Build()})}),
         0, 1, 0},
        {"no stsz",
         Cat({Ftyp(), Moov({mvhd, WithTables({stsd, Stts({{1, 1}}), Stsc({{1, 1, 1}}), Stco({8})}).Build()})}),
         QT::kResultBadFile, 0, 0},
        {"smhd, hdlr, dinf, stbl", Cat({Ftyp(), Moov({mvhd, soundQt.Build()})}), 0, 1, 0},
        {"smhd, dinf, stbl", Cat({Ftyp(), Moov({mvhd, soundMp4.Build()})}), 0, 1, 0},
        {"vmhd, dinf, stbl", Cat({Ftyp(), Moov({mvhd, mp4.Build()})}), 0, 1, 0},
        {"vmhd, hdlr, free, dinf, stbl", Cat({Ftyp(), Moov({mvhd, extraAtom.Build()})}), QT::kResultBadFile, 0, 0},
        {"tkhd not first", Cat({Ftyp(), Moov({mvhd, brokenTrak})}), QT::kResultBadFile, 0, 0},
        {"edit list of 2", Cat({Ftyp(), Moov({mvhd, twoEdits.Build()})}), 0, 1, 0},
        {"edit list claiming too many", Cat({Ftyp(), Moov({mvhd, trakOverfull})}), QT::kResultBadFile, 0, 0},
        {"udta items of 8 and 20 bytes", Cat({Ftyp(), Moov({mvhd, video, udta})}), 0, 1, 2},
        {"accepted then broken track", Cat({Ftyp(), Moov({mvhd, video, brokenTrak})}), QT::kResultBadFile, 0, 0},
        {"two tracks", Cat({Ftyp(), Moov({mvhd, video, soundQt.Build()})}), 0, 2, 0},
    };
    // A movie from an earlier parse, to show failures leave the out reference alone.
    auto earlier = Parse(Cat({Ftyp(), Moov({mvhd, video})}), nullptr, "earlier.mov");
    ASSERT_TRUE(earlier);
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // A new parser and a file name of its own for each row, so nothing carries over from the
        // row before.
        auto parser = QT::MakeParser();
        QDR::InterfaceRef<QT::IQTMovie> movie = earlier;
        std::string path = WriteTemp("row" + std::to_string(n++) + ".mov", r.file);
        EXPECT_EQ(parser->ParseFile(QDR::MakeString(path), movie), r.result);
        if (r.result != 0) {
            EXPECT_EQ(movie.Get_NoThrow(), earlier.Get_NoThrow());
            continue;
        }
        ASSERT_TRUE(movie);
        // A parse that reported success without setting the reference would still show the earlier
        // movie here, since the row started with it.
        EXPECT_NE(movie.Get_NoThrow(), earlier.Get_NoThrow());
        EXPECT_EQ(movie->GetTrackCount(), r.tracks);
        EXPECT_EQ(movie->GetUserDataCount(), r.items);
        EXPECT_EQ(movie->GetTimeScale(), 600u);
        EXPECT_EQ(movie->GetDuration(), 60u);
    }
}

TEST(AtomReader, MissingFileCannotBeOpened)
{
    auto parser = QT::MakeParser();
    QDR::InterfaceRef<QT::IQTMovie> movie;
    EXPECT_EQ(parser->ParseFile(u"/nonexistent/qtatomreader/none.mov", movie), QT::kResultCannotOpen);
    EXPECT_FALSE(movie);
}

TEST(AtomReader, UserDataItemsAndTheirPayloads)
{
    Bytes udta = Atom("udta", {Atom("name", {}), Atom("cprt", Str("qvt team 26!"))});
    auto movie = Parse(Cat({Ftyp(), Moov({Mvhd(600, 60), VideoTrack().Build(), udta})}));
    ASSERT_TRUE(movie);
    ASSERT_EQ(movie->GetUserDataCount(), 2u);
    Kvx::BinaryData data;
    uint32_t type = 0;
    movie->GetUserDataItem(0, data, type);
    EXPECT_EQ(type, QT::FourCC("name"));
    // By index, an item with an empty payload is handed out with its type, whereas FindUserData
    // below treats it as missing.
    EXPECT_TRUE(data.empty());
    movie->GetUserDataItem(1, data, type);
    EXPECT_EQ(type, QT::FourCC("cprt"));
    EXPECT_EQ(std::string(data.begin(), data.end()), "qvt team 26!");
    // Index 2 equals the count, so it is the first one out of range.
    ExpectContract([&] { movie->GetUserDataItem(2, data, type); }, "inIndex < GetUserDataCount()", "QTMooVAtom");
    // A type present only with an empty payload is not found.
    Kvx::BinaryData kept(std::vector<uint8_t>{7});
    EXPECT_FALSE(movie->FindUserData(QT::FourCC("name"), kept));
    // The byte put in beforehand shows that a failed search leaves the caller's data untouched.
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_TRUE(movie->FindUserData(QT::FourCC("cprt"), kept));
    EXPECT_EQ(kept.size(), 12u);
    EXPECT_EQ(movie->GetHeaderDataSize(), uint32_t(Moov({Mvhd(600, 60), VideoTrack().Build(), udta}).size()));
}

TEST(AtomReader, TrackUserDataStaysWithItsTrack)
{
    Track t = VideoTrack();
    // The two 'udta' atoms use different types, so a movie item that leaked into the track would
    // be found by the 'mnam' search below.
    t.trailing = Atom("udta", {Atom("tnam", Str("cam"))});
    Bytes movieUdta = Atom("udta", {Atom("mnam", Str("mov"))});
    auto movie = Parse(Cat({Ftyp(), Moov({Mvhd(600, 60), t.Build(), movieUdta})}));
    ASSERT_TRUE(movie);
    auto track = TrackOf(movie);
    Kvx::BinaryData data;
    EXPECT_TRUE(track->FindTrackUserData(QT::FourCC("tnam"), data));
    EXPECT_EQ(std::string(data.begin(), data.end()), "cam");
    EXPECT_FALSE(track->FindTrackUserData(QT::FourCC("mnam"), data));
    EXPECT_TRUE(movie->FindUserData(QT::FourCC("mnam"), data));
}

// Reads that ParseFile makes of one file, counted by the platform file layer.
struct ReadCounter {
    // Counting starts here, so the object has to be made before the parse. Its destructor resets
    // the hook even when an ASSERT leaves the test early, so the counting does not run on into
    // later tests.
    explicit ReadCounter(std::string path) : path(std::move(path)) { QDR::FileTestHook::StartCounting(); }
    ~ReadCounter() { QDR::FileTestHook::Reset(); }
    uint64_t Reads() const { return QDR::FileTestHook::ReadCount(QDR::MakeString(path)); }
    std::string path;
};

// The scan reads only atom headers (8 bytes, 8 more for a 64-bit length) and
// then the whole 'moov' in one read: every read is accounted for, so none
// lands inside the 5 GiB 'mdat'. Failing the last read shows it is the
// 'moov' read.
TEST(AtomReader, SeeksOverA64BitMdatOfFiveGigabytes)
{
    // 5 << 30 is 5,368,709,120, beyond the 4,294,967,295 that a 32-bit size can hold, hence the
    // size field 1 with a 64-bit length behind it.
    const uint64_t mdatLength = 5ull << 30;
    Bytes head = Cat({Ftyp(), U32(1), Str("mdat"), U64(mdatLength)});
    Bytes moov = Moov({Mvhd(600, 60), VideoTrack().Build()});
    std::string path = WriteTemp("big.mov", head);
    {
        // Opened for reading and writing, as out alone would truncate the head just written. The
        // inner block closes the stream, which flushes it before the parser opens the file.
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The 64-bit length includes its own 16 header bytes, so 'moov' starts at 16 +
        // 5,368,709,120 = 5,368,709,136. The seek past the end leaves the 'mdat' payload
        // unwritten.
        f.seekp(std::streamoff(Ftyp().size() + mdatLength));
        f.write(reinterpret_cast<const char*>(moov.data()), std::streamsize(moov.size()));
        ASSERT_TRUE(f.good());
    }
    {
        ReadCounter counter(path);
        auto parser = QT::MakeParser();
        QDR::InterfaceRef<QT::IQTMovie> movie;
        ASSERT_EQ(parser->ParseFile(QDR::MakeString(path), movie), 0);
        EXPECT_EQ(movie->GetTrackCount(), 1u);
        EXPECT_EQ(movie->GetHeaderDataSize(), moov.size());
        // 'ftyp' header, 'mdat' header and its 64-bit length, 'moov' header, 'moov'.
        EXPECT_EQ(counter.Reads(), 5u);
    }
    {
        // Not asked for its count here; it resets the hook when the block ends.
        ReadCounter counter(path);
        // The code given to the hook does not reach the caller: ParseFile turns a failed read into
        // kResultBadFile, while the asynchronous parse passes the host's code on.
        QDR::FileTestHook::FailNth(QDR::FileTestHook::Operation::Read, 5, int32_t(0xA0041234), QDR::MakeString(path));
        auto parser = QT::MakeParser();
        QDR::InterfaceRef<QT::IQTMovie> movie;
        EXPECT_EQ(parser->ParseFile(QDR::MakeString(path), movie), QT::kResultBadFile);
        EXPECT_FALSE(movie);
    }
    std::filesystem::remove(path);
}

// Read counts of small files: one read per top-level header (and one more
// for a 64-bit length), then one of the whole 'moov'.
TEST(AtomReader, ParseReadsHeadersThenTheWholeMoovOnce)
{
    const Bytes mvhd = Mvhd(600, 60);
    const Bytes video = VideoTrack().Build();
    struct Row {
        const char* name;
        Bytes file;
        int32_t result;
        uint64_t reads;
    };
    // The wide 'free' needs two reads for its header, so 'ftyp' 1 + 'free' 2 + 'moov' header 1 +
    // whole 'moov' 1 = 5. A 'moov' whose 4096 bytes reach past the end costs 3, since the read of
    // the whole atom is still tried before the file is refused; the asynchronous parse refuses
    // such a file from the header, without that read.
    const Row rows[] = {
        {"ftyp, mdat, moov", Cat({Ftyp(), Atom("mdat", Zeros(100)), Moov({mvhd, video})}), 0, 4},
        {"moov first", Moov({mvhd, video}), 0, 2},
        {"last moov with size 0", Cat({Ftyp(), U32(0), Str("moov"), mvhd, video}), 0, 3},
        {"64-bit free before moov", Cat({Ftyp(), WideAtom("free", Zeros(40)), Moov({mvhd, video})}), 0, 5},
        // The third header read meets the end of the file.
        {"no moov", Cat({Ftyp(), Atom("free", Zeros(30))}), QT::kResultBadFile, 3},
        // Read whole, then refused by the indexing.
        {"moov with a 64-bit size", Cat({Ftyp(), WideAtom("moov", Cat({mvhd, video}))}), QT::kResultBadFile, 4},
        {"moov past the end", Cat({Ftyp(), U32(4096), Str("moov"), mvhd}), QT::kResultBadFile, 3},
    };
    int n = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        std::string path = WriteTemp("reads" + std::to_string(n++) + ".mov", r.file);
        ReadCounter counter(path);
        auto parser = QT::MakeParser();
        QDR::InterfaceRef<QT::IQTMovie> movie;
        EXPECT_EQ(parser->ParseFile(QDR::MakeString(path), movie), r.result);
        EXPECT_EQ(counter.Reads(), r.reads);
        std::filesystem::remove(path);
    }
}

TEST(AtomReader, MoovOf128MiBIsReadAndOneByteMoreFails)
{
    // 134,217,728 is 128 * 1,024 * 1,024; this length, header included, is the largest one
    // accepted.
    for (uint64_t moovLength : {uint64_t(134217728), uint64_t(134217729)}) {
        SCOPED_TRACE(moovLength);
        Bytes kids = Cat({Mvhd(600, 60), VideoTrack().Build()});
        // The 'free' atom fills 'moov' up to the wanted length, less 8 bytes for the header of
        // 'moov' and the size of the other children.
        uint64_t freeLength = moovLength - 8 - kids.size();
        Bytes head =
            Cat({Ftyp(), U32(uint32_t(moovLength)), Str("moov"), kids, U32(uint32_t(freeLength)), Str("free")});
        std::string path = WriteTemp("huge.mov", head);
        // Only the header of 'free' was written; resize_file extends the file with zeros to 16 +
        // moovLength bytes. 'moov' then ends exactly at the end of the file, so in the second pass
        // its length is the one reason to refuse it.
        std::filesystem::resize_file(path, Ftyp().size() + moovLength);
        ReadCounter counter(path);
        auto parser = QT::MakeParser();
        QDR::InterfaceRef<QT::IQTMovie> movie;
        int32_t r = parser->ParseFile(QDR::MakeString(path), movie);
        if (moovLength == 134217728) {
            ASSERT_EQ(r, 0);
            EXPECT_EQ(movie->GetHeaderDataSize(), 134217728u);
            EXPECT_EQ(movie->GetTrackCount(), 1u);
            EXPECT_EQ(counter.Reads(), 3u);
        } else {
            // The synchronous parse reports kResultBadFile for this case, where the asynchronous
            // one has kResultMoovTooLarge.
            EXPECT_EQ(r, QT::kResultBadFile);
            // The two headers; the oversized 'moov' is never read.
            EXPECT_EQ(counter.Reads(), 2u);
        }
        std::filesystem::remove(path);
    }
}

TEST(AtomReader, MakeParserHandsOutTheOnlyReference)
{
    auto parser = QT::MakeParser();
    ASSERT_TRUE(parser);
    // Taken as a base, since the count runs on through the process and other tests destroy parsers
    // too.
    uint32_t before = QT::QTAtomReader::DestroyedCount();
    // Detach gives up the reference without releasing it, so the Release below gives back the one
    // from MakeParser; a second reference kept anywhere would make it return 1 and not 0.
    QT::IQTAtomReader* raw = parser.Detach();
    EXPECT_EQ(raw->Release(), 0u);
    EXPECT_EQ(QT::QTAtomReader::DestroyedCount(), before + 1);
}

TEST(AtomReader, QueryInterfaceOfEveryObject)
{
    auto parser = QT::MakeParser();
    QDR::InterfaceRef<QT::IQTMovie> movie;
    ASSERT_EQ(
        parser->ParseFile(
            QDR::MakeString(WriteTemp("m.mov", Cat({Ftyp(), Moov({Mvhd(600, 60), VideoTrack().Build()})}))), movie),
        0);
    auto track = TrackOf(movie);
    const QDR::IID other{0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
    struct Row {
        const char* name;
        QDR::QDRUnknown* object;
        QDR::IID iid;
        bool answers;
    };
    const Row rows[] = {
        {"parser/reader", parser.Get(), QT::Catalogue::kIID_IQTAtomReader, true},
        {"parser/movie", parser.Get(), QT::Catalogue::kIID_IQTMovie, true},
        {"parser/track", parser.Get(), QT::Catalogue::kIID_IQTTrack, false},
        {"parser/base", parser.Get(), QT::Catalogue::kIID_QDRUnknown, true},
        {"parser/other", parser.Get(), other, false},
        {"movie/movie", movie.Get(), QT::Catalogue::kIID_IQTMovie, true},
        {"movie/track", movie.Get(), QT::Catalogue::kIID_IQTTrack, false},
        {"movie/base", movie.Get(), QT::Catalogue::kIID_QDRUnknown, true},
        {"movie/other", movie.Get(), other, false},
        {"track/track", track.Get(), QT::Catalogue::kIID_IQTTrack, true},
        {"track/movie", track.Get(), QT::Catalogue::kIID_IQTMovie, false},
        {"track/base", track.Get(), QT::Catalogue::kIID_QDRUnknown, true},
        {"track/other", track.Get(), other, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Starts as a non-null value, so the check for nullptr shows that a refused query clears
        // the pointer.
        void* out = reinterpret_cast<void*>(1);
        QDR::Result result = r.object->QueryInterface(r.iid, &out);
        if (r.answers) {
            EXPECT_EQ(result, 0);
            ASSERT_NE(out, nullptr);
            // The 3 also shows that none of these objects holds a counted reference to another:
            // the movie's count is not raised by the track taken from it, though that track is
            // alive here.
            EXPECT_EQ(r.object->AddRef(), 3u); // the test's, the query's and this one
            r.object->Release();
            // A cast from void* adjusts nothing, so this relies on the returned interface pointer
            // beginning with its QDRUnknown part. After it, just the test's reference is left for
            // the next row.
            static_cast<QDR::QDRUnknown*>(out)->Release();
        } else {
            EXPECT_EQ(result, QT::kResultNotSupported);
            EXPECT_EQ(out, nullptr);
        }
    }
    QDR::InterfaceRef<QT::IQTTrack> again;
    track->GetRef(again);
    // GetRef hands out the same object, not a new one for the same track.
    EXPECT_EQ(again.Get_NoThrow(), track.Get_NoThrow());
}

TEST(AtomReader, MovieOutlivesItsParserAndItsNextParse)
{
    Track small = VideoTrack();
    small.width = 320;
    small.height = 240;
    auto parser = QT::MakeParser();
    QDR::InterfaceRef<QT::IQTMovie> first, second;
    ASSERT_EQ(
        parser->ParseFile(
            QDR::MakeString(WriteTemp("a.mov", Cat({Ftyp(), Moov({Mvhd(600, 60), VideoTrack().Build()})}))), first),
        0);
    auto track = TrackOf(first);
    // The second parse uses the same parser with a different time scale, picture size and track
    // count, so any state shared with the first movie would change its answers below.
    ASSERT_EQ(parser->ParseFile(QDR::MakeString(WriteTemp("b.mov", Cat({Ftyp(), Moov({Mvhd(1000, 5), small.Build(),
                                                                                      SoundTrack().Build()})}))),
                                second),
              0);
    parser = nullptr;
    QT::QTRect r;
    first->GetMovieBounds(r);
    EXPECT_EQ(r.right, 1920);
    EXPECT_EQ(first->GetTrackCount(), 1u);
    EXPECT_EQ(first->GetTimeScale(), 600u);
    second->GetMovieBounds(r);
    EXPECT_EQ(r.right, 320);
    EXPECT_EQ(second->GetTrackCount(), 2u);
    first = nullptr;
    // The track keeps the movie data alive on its own.
    EXPECT_EQ(track->GetVideoWidth(0), 1920u);
}

TEST(AtomReader, GetTrackAtTheTrackCountIsAContractViolation)
{
    auto movie = Parse(Cat({Ftyp(), Moov({Mvhd(600, 60), VideoTrack().Build()})}));
    ASSERT_TRUE(movie);
    QDR::InterfaceRef<QT::IQTTrack> track;
    // With one track, index 1 equals the count and is the first invalid one.
    ExpectContract([&] { movie->GetTrack(track, 1); }, "inWhichTrack < GetTrackCount()", "QTMovie");
}

} // namespace
