// Files made by ffmpeg at test time, parsed by both parses and compared
// with what ffprobe reads from them.
#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <gtest/gtest.h>

#include "../src/Internal.h"
#include "IngestHost/HostSuites.h"
#include "TestMovies.h"

namespace {

using namespace qtw;

// WriteTemp is the one that knows the test's folder, so an empty file is written just to take its
// parent. This needs a running test to give a folder of its own.
std::filesystem::path Dir() { return std::filesystem::path(WriteTemp("probe", {})).parent_path(); }

// Runs a command; its standard output, or a failure naming the package.
std::string Run(const std::string& cmd)
{
    // Each call reuses this file and reads it back before returning, so calls within a test must
    // not overlap. The error output is thrown away.
    const std::string out = (Dir() / "stdout.txt").string();
    int rc = std::system((cmd + " > '" + out + "' 2>/dev/null").c_str());
    if (rc != 0) {
        ADD_FAILURE() << "command failed (is the Debian package ffmpeg installed?): " << cmd;
        return {};
    }
    std::ifstream in(out);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns an empty path only when the tools are missing. A failed encode is recorded as a failure
// by Run, and the path still comes back.
std::string Make(const std::string& name, const std::string& args)
{
    if (std::system("command -v ffmpeg > /dev/null && command -v ffprobe > /dev/null") != 0) {
        ADD_FAILURE() << "ffmpeg and ffprobe are needed: install the Debian package ffmpeg";
        return {};
    }
    std::string path = (Dir() / name).string();
    Run("ffmpeg -v error -y " + args + " '" + path + "'");
    return path;
}

using Stream = std::map<std::string, std::string>;
// One map for each [STREAM] block, in ffprobe's order. A line is split at its first '=', so
// "time_base=1/30000" gives the key "time_base". Lines without '=', such as the closing tag, and
// lines before the first block are skipped.
std::vector<Stream> Streams(const std::string& path)
{
    std::vector<Stream> out;
    std::istringstream in(Run("ffprobe -v error -show_streams '" + path + "'"));
    for (std::string line; std::getline(in, line);) {
        if (line == "[STREAM]")
            out.emplace_back();
        else if (auto eq = line.find('='); eq != std::string::npos && !out.empty())
            out.back()[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return out;
}

struct Packet {
    uint64_t pos, size;
    bool key;
};
std::vector<Packet> Packets(const std::string& path, const char* stream)
{
    std::vector<Packet> out;
    std::istringstream in(Run(std::string("ffprobe -v error -select_streams ") + stream +
                              " -show_entries packet=pos,size,flags -of csv=p=0 '" + path + "'"));
    for (std::string line; std::getline(in, line);) {
        uint64_t size = 0, pos = 0;
        char flags[8] = {};
        // ffprobe prints fields in its own order, not in the order asked for, so the size comes
        // before the position. "1200,48,K__" gives position 48, size 1200 and a key frame. A
        // packet without a numeric position converts only one field and is left out.
        if (std::sscanf(line.c_str(), "%lu,%lu,%7s", &size, &pos, flags) >= 2)
            out.push_back({pos, size, flags[0] == 'K'});
    }
    return out;
}

// Makes the callback parse look like a plain call by blocking until the callback has run. The
// callback writes to locals by reference, so this function must not return before it is finished.
// There is no timeout: if the callback does not come, the test hangs.
QDR::InterfaceRef<QT::IQTMovie> ParseAsync(const std::string& path)
{
    std::mutex lock;
    std::condition_variable done;
    int calls = 0;
    int32_t code = -1;
    QDR::InterfaceRef<QT::IQTMovie> movie;
    auto u16 = QDR::MakeString(path);
    const FwlAsyncFileReaderSuite1* reader = IngestHost::GetAsyncFileReaderSuite();
    CwlSDKString name{};
    IngestHost::GetStringSuite()->AllocateFromUTF16(u16.c_str(), &name);
    int64_t file = 0;
    EXPECT_EQ(reader->Open(&name, 0, &file), 0);
    // The string is needed only to open the file; the parser gets the path as u16.
    IngestHost::GetStringSuite()->DisposeString(&name);
    auto parser = QT::MakeParser();
    parser->ParseFileAsync(u16, file, IngestHost::GetThreadedWorkSuite(), reader, IngestHost::GetStringSuite(),
                           [&](int32_t c, QDR::InterfaceRef<QT::IQTMovie> m) {
                               // The notification is sent with the lock held, so the waiting
                               // thread cannot go on and destroy the lock and the condition while
                               // this code still uses them.
                               std::lock_guard<std::mutex> g(lock);
                               ++calls;
                               code = c;
                               movie = std::move(m);
                               done.notify_all();
                           });
    {
        std::unique_lock<std::mutex> l(lock);
        // The count is the condition, so a callback that ran before the wait began is not missed
        // and a spurious wakeup does not end the wait.
        done.wait(l, [&] { return calls > 0; });
    }
    // The parse works on this handle, so it is closed only after the callback has come.
    reader->Close(file);
    EXPECT_EQ(code, 0);
    return code == 0 ? movie : nullptr;
}

// The track of that media type.
QDR::InterfaceRef<QT::IQTTrack> Find(const QDR::InterfaceRef<QT::IQTMovie>& movie, uint32_t type)
{
    // The first match wins. A null result means there is no such track, and the tests assert on it
    // before use.
    for (uint32_t i = 0; i < movie->GetTrackCount(); ++i) {
        auto t = TrackOf(movie, i);
        if (t->GetTrackMediaType() == type)
            return t;
    }
    return nullptr;
}

// The high byte is the first letter: 0x61766331 gives "avc1".
std::string Code(uint32_t c) { return {char(c >> 24), char(c >> 16), char(c >> 8), char(c)}; }

// Everything compared, as text, so the two parses can be compared whole.
std::string Answers(const QDR::InterfaceRef<QT::IQTMovie>& movie)
{
    std::ostringstream s;
    s << movie->GetTrackCount() << " " << movie->GetTimeScale() << " " << movie->GetDuration() << "\n";
    for (uint32_t i = 0; i < movie->GetTrackCount(); ++i) {
        auto t = TrackOf(movie, i);
        s << Code(t->GetTrackMediaType()) << " " << t->GetMediaTimeScale() << " " << t->GetEditedDuration() << " "
          << t->GetEditedSampleCount() << " " << Code(t->GetDataReferenceType()) << "\n";
        if (t->GetTrackMediaType() == QT::kVideoMediaType) {
            QT::QTVideoSampleMap map;
            QT::QTVideoSampleList list;
            t->GetVideoSamples(false, true, map, list);
            // The separators keep neighbouring numbers apart, so 12,3 and 1,23 do not give the
            // same text.
            for (auto& v : list)
                s << v.offset << "," << v.size << "," << v.keyFrame << ";";
        } else if (t->GetTrackMediaType() == QT::kAudioMediaType) {
            s << t->GetAudioSampleRate(0) << " " << t->GetAudioChannelCount(0) << " " << Code(t->GetAudioFormat(0));
        }
        s << "\n";
    }
    return s.str();
}

// A MOV's data reference is an 'url ' entry with flag 1, which counts as
// self-contained; an MP4's probe meets the 'avc1' description.
void ExpectVideoAgrees(const std::string& path, const QDR::InterfaceRef<QT::IQTMovie>& movie, const Stream& v,
                       bool selfContained)
{
    auto track = Find(movie, QT::kVideoMediaType);
    // A failed ASSERT leaves only this helper; the calling test runs on.
    ASSERT_TRUE(track);
    // ffprobe's values are text, so numbers are turned into text to compare. A key that is not
    // there makes at() throw, which fails the test.
    EXPECT_EQ(std::to_string(track->GetVideoWidth(0)), v.at("width"));
    EXPECT_EQ(std::to_string(track->GetVideoHeight(0)), v.at("height"));
    EXPECT_EQ(Code(track->GetVideoFormat(0)), v.at("codec_tag_string"));
    EXPECT_EQ("1/" + std::to_string(track->GetMediaTimeScale()), v.at("time_base"));
    EXPECT_EQ(track->IsSelfContained(), selfContained);
    QT::QTVideoSampleMap map;
    QT::QTVideoSampleList list;
    ASSERT_EQ(track->GetVideoSamples(false, true, map, list), 0);
    auto packets = Packets(path, "v");
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(list.size(), packets.size());
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_EQ(list[i].offset, packets[i].pos) << i;
        EXPECT_EQ(list[i].size, packets[i].size) << i;
        EXPECT_EQ(list[i].keyFrame != 0, packets[i].key) << i;
    }
}

QDR::InterfaceRef<QT::IQTMovie> ParseBoth(const std::string& path)
{
    auto parser = QT::MakeParser();
    QDR::InterfaceRef<QT::IQTMovie> movie;
    EXPECT_EQ(parser->ParseFile(QDR::MakeString(path), movie), 0);
    auto later = ParseAsync(path);
    // Null if either parse fails. Otherwise the movie from the blocking parse is returned, as both
    // have been compared by then.
    if (!movie || !later)
        return nullptr;
    EXPECT_EQ(Answers(movie), Answers(later));
    return movie;
}

// The byte ranges, merged where they touch.
std::vector<std::pair<uint64_t, uint64_t>> Merge(const std::vector<std::pair<uint64_t, uint64_t>>& ranges)
{
    // Only neighbours in the list are joined, with no sorting: {0,10}, {10,20}, {30,40} gives
    // {0,20}, {30,40}.
    std::vector<std::pair<uint64_t, uint64_t>> out;
    for (auto [a, b] : ranges) {
        if (!out.empty() && out.back().second == a)
            out.back().second = b;
        else
            out.push_back({a, b});
    }
    return out;
}

TEST(RealFiles, MotionJpegWithPcmAndTimecode)
{
    const std::string path =
        Make("mjpeg.mov",
             "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -f lavfi -i sine=frequency=440:sample_rate=48000 -t 1 "
             "-c:v mjpeg -c:a pcm_s24le -timecode \"01:00:00;00\" -aspect 16:9 -metadata:s:v:0 reel_name=TC1");
    ASSERT_FALSE(path.empty());
    auto movie = ParseBoth(path);
    ASSERT_TRUE(movie);
    auto streams = Streams(path);
    // The timecode option adds a third stream; the checks below take video as the first and audio
    // as the second.
    ASSERT_EQ(streams.size(), 3u);
    ExpectVideoAgrees(path, movie, streams[0], true);
    EXPECT_EQ(Code(Find(movie, QT::kVideoMediaType)->GetDataReferenceType()), "url "); // the probe on 'dinf'

    auto audio = Find(movie, QT::kAudioMediaType);
    ASSERT_TRUE(audio);
    EXPECT_EQ(std::to_string(audio->GetAudioSampleRate(0)), streams[1].at("sample_rate"));
    EXPECT_EQ(std::to_string(audio->GetAudioChannelCount(0)), streams[1].at("channels"));
    EXPECT_EQ(std::to_string(audio->GetAudioBitsPerSample(0)), streams[1].at("bits_per_sample"));
    // These are the letters of 'in24' backwards, the code expected here for little-endian 24-bit
    // samples.
    EXPECT_EQ(Code(audio->GetAudioFormat(0)), "42ni");
    EXPECT_EQ("1/" + std::to_string(audio->GetMediaTimeScale()), streams[1].at("time_base"));
    QT::QTPCMChunkMap chunks;
    ASSERT_EQ(audio->GetAudioChunkMap(chunks), 0);
    // Bytes per frame: 3 for a 24-bit sample, times the channels.
    const uint64_t frame = 3 * audio->GetAudioChannelCount(0);
    std::vector<std::pair<uint64_t, uint64_t>> fromMap, fromProbe;
    uint64_t next = 0;
    for (auto& [first, run] : chunks) {
        // The map is keyed by the first sample of each run. Runs must start at 0 and follow each
        // other without gap or overlap.
        EXPECT_EQ(first, next);
        next += run.sampleCount;
        fromMap.push_back({run.fileOffset, run.fileOffset + run.sampleCount * frame});
    }
    for (auto& p : Packets(path, "a"))
        fromProbe.push_back({p.pos, p.pos + p.size});
    // Chunks and ffprobe's packets may cut the same audio at different points, so only the merged
    // byte ranges are compared.
    EXPECT_EQ(Merge(fromMap), Merge(fromProbe));

    auto tc = Find(movie, QT::kTimecodeMediaType);
    ASSERT_TRUE(tc);
    QT::QTTimecodeDescription d;
    zereviz::UTF16String name;
    EXPECT_EQ(tc->GetTimecodeDescription(d, name), 0);
    EXPECT_TRUE(d.dropFrame);
    EXPECT_EQ(d.timeScale, 30000u);
    EXPECT_EQ(d.frameDuration, 1001u);
    EXPECT_EQ(d.numberOfFrames, 30);
    EXPECT_EQ(name, u"TC1");
    uint64_t offset = 0;
    uint32_t size = 0;
    ASSERT_EQ(tc->GetTimecodeSampleLocation(offset, size), 0);
    // The track gives only the place of the sample, so the test reads the bytes itself and hands
    // them back for decoding.
    std::ifstream in(path, std::ios::binary);
    in.seekg(std::streamoff(offset));
    std::vector<uint8_t> bytes(size);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(size));
    uint32_t number = 0;
    EXPECT_EQ(tc->ReadTimecodeSample(Kvx::BinaryData(bytes), 0, number), 0);
    // One hour at 30 frames a second is 108000 frames. Drop-frame counting skips 2 numbers in each
    // minute except every tenth, 54 x 2 = 108 in an hour, which leaves 107892.
    EXPECT_EQ(number, 107892u);
}

TEST(RealFiles, HighRatePcmUsesTheExtendedLayout)
{
    const std::string path = Make(
        "pcm96.mov", "-f lavfi -i testsrc=size=32x32:rate=25 -f lavfi -i sine=frequency=440:sample_rate=96000 -t 1 "
                     "-c:v mjpeg -c:a pcm_s24le");
    ASSERT_FALSE(path.empty());
    auto movie = ParseBoth(path);
    ASSERT_TRUE(movie);
    auto streams = Streams(path);
    auto audio = Find(movie, QT::kAudioMediaType);
    ASSERT_TRUE(audio);
    // A rate of 96000 does not fit the 16.16 field of the classic layout, whose whole part ends at
    // 65535. The description therefore says 'lpcm', while GetAudioFormat below still gives the
    // same code as for the classic 24-bit file.
    EXPECT_EQ(Code(audio->GetAudioDescriptionFormat(0)), "lpcm");
    EXPECT_EQ(std::to_string(audio->GetAudioSampleRate(0)), streams[1].at("sample_rate"));
    EXPECT_EQ(std::to_string(audio->GetAudioChannelCount(0)), streams[1].at("channels"));
    EXPECT_EQ(std::to_string(audio->GetAudioBitsPerSample(0)), streams[1].at("bits_per_sample"));
    EXPECT_EQ(Code(audio->GetAudioFormat(0)), "42ni");
}

TEST(RealFiles, InterlacedH264WithBFramesStartsItsEditLate)
{
    const std::string path =
        Make("interlaced.mov", "-f lavfi -i testsrc=size=64x48:rate=30000/1001 -t 1 -c:v libx264 -flags +ildct+ilme "
                               "-x264-params interlaced=1:bframes=2 -bf 2");
    ASSERT_FALSE(path.empty());
    auto movie = ParseBoth(path);
    ASSERT_TRUE(movie);
    auto streams = Streams(path);
    ExpectVideoAgrees(path, movie, streams[0], true);
    auto video = Find(movie, QT::kVideoMediaType);
    // B-frames are decoded in another order than shown, which delays the first picture, and the
    // edit skips that delay by starting past media time 0. The cast reaches the concrete track
    // class for EditMediaTime.
    EXPECT_GT(static_cast<QT::QTTrack*>(video.Get())->EditMediaTime(), 0u);
    EXPECT_TRUE(video->HasSimpleEditList());
}

TEST(RealFiles, Mp4WithH264AndAac)
{
    const std::string path = Make(
        "movie.mp4", "-f lavfi -i testsrc=size=64x48:rate=25 -f lavfi -i sine=frequency=440:sample_rate=44100 -t 1 "
                     "-c:v libx264 -c:a aac -ac 2");
    ASSERT_FALSE(path.empty());
    auto movie = ParseBoth(path);
    ASSERT_TRUE(movie);
    auto streams = Streams(path);
    ASSERT_EQ(streams.size(), 2u);
    ExpectVideoAgrees(path, movie, streams[0], true);
    auto video = Find(movie, QT::kVideoMediaType);
    EXPECT_EQ(Code(video->GetDataReferenceType()), "avc1"); // the probe on 'stbl'
    auto audio = Find(movie, QT::kAudioMediaType);
    ASSERT_TRUE(audio);
    EXPECT_EQ(Code(audio->GetAudioFormat(0)), "mp4a");
    // AAC is compressed, so this checks the opposite case to the PCM files above.
    EXPECT_FALSE(audio->IsUncompressedAudio(0));
    EXPECT_EQ(std::to_string(audio->GetAudioSampleRate(0)), streams[1].at("sample_rate"));
    EXPECT_EQ(std::to_string(audio->GetAudioChannelCount(0)), streams[1].at("channels"));
    EXPECT_EQ("1/" + std::to_string(audio->GetMediaTimeScale()), streams[1].at("time_base"));
}

} // namespace
