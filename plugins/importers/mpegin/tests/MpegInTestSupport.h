// What MpegIn's tests share: the clips made with ffmpeg at test time (once
// per test process), ffmpeg's own decoding of them, and MpegIn loaded in
// IngestHost.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "IngestHost/HostSuites.h"
#include "MpegImportKit/MpegImportKit.h"
#include "qelcore/FileSupport.h"

namespace mpegintest {

using namespace importertest;

struct Clip {
    const char* name;       // file name; its extension picks the container
    const char* ffmpegArgs; // inputs and encoding options
};

// Every clip the tests use.
inline const std::map<std::string, std::string>& ClipRecipes()
{
    static const std::map<std::string, std::string> recipes = {
        {"mpeg1.mpg", "-f lavfi -i testsrc2=size=352x240:rate=25 -f lavfi -i sine=f=440:r=44100 -t 1 -ac 2 "
                      "-c:v mpeg1video -q:v 4 -c:a mp2 -f mpeg"},
        {"ntsc43.mpg", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=f=440:r=48000 -t 1 "
                       "-c:v mpeg2video -q:v 4 -flags +ildct+ilme -aspect 4:3 -c:a ac3 -ac 2 -f vob"},
        {"ntsc169.mpg", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 1 -c:v mpeg2video -q:v 4 "
                        "-flags +ildct+ilme -aspect 16:9 -an -f vob"},
        {"pal43.mpg", "-f lavfi -i testsrc2=size=720x576:rate=25 -t 1 -c:v mpeg2video -q:v 4 -flags +ildct+ilme "
                      "-aspect 4:3 -an -f vob"},
        {"hd1080i.m2t", "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t 0.5 -c:v mpeg2video -q:v 6 "
                        "-flags +ildct+ilme -an -f mpegts"},
        {"elementary.m2v", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 1 -c:v mpeg2video -q:v 4 "
                           "-aspect 4:3 -f mpeg2video"},
        {"avchd.m2ts", "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -f lavfi -i sine=f=440:r=48000 -t 0.5 "
                       "-c:v libx264 -preset ultrafast -pix_fmt yuv420p -colorspace bt709 -color_primaries bt709 "
                       "-color_trc bt709 -c:a pcm_bluray -sample_fmt s32 -ac 2 -f mpegts -mpegts_m2ts_mode 1"},
        {"shot.m2ts", "-f lavfi -i testsrc2=size=640x360:rate=25 -f lavfi -i sine=f=440:r=48000 -t 2 -c:v libx264 "
                      "-preset ultrafast -pix_fmt yuv420p -g 10 -c:a ac3 -ac 2 -f mpegts -mpegts_m2ts_mode 1"},
        {"fullrange.m2ts", "-f lavfi -i testsrc2=size=1920x1080:rate=30000/1001 -t 0.5 -c:v libx264 -preset "
                           "ultrafast -pix_fmt yuvj420p -color_range pc -colorspace bt709 -color_primaries bt709 "
                           "-an -f mpegts -mpegts_m2ts_mode 1"},
        {"h264.mp4", "-f lavfi -i testsrc2=size=1280x720:rate=30 -f lavfi -i sine=f=440:r=48000 -t 1 -c:v libx264 "
                     "-preset ultrafast -pix_fmt yuv420p -bf 2 -c:a aac -ac 2 -f mp4"},
        {"mpeg4.mp4", "-f lavfi -i testsrc2=size=720x480:rate=25 -t 1 -c:v mpeg4 -q:v 4 -vf setsar=12/11 -an -f mp4"},
        {"xdcam.mxf", "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t 0.4 -c:v mpeg2video -pix_fmt yuv422p -q:v 6 "
                      "-flags +ildct+ilme -an -f mxf"},
        {"ac3-51.mpg", "-f lavfi -i 'aevalsrc=0.1*sin(2*PI*200*t)|0.2*sin(2*PI*300*t)|0.3*sin(2*PI*400*t)|"
                       "0.4*sin(2*PI*50*t)|0.5*sin(2*PI*600*t)|0.6*sin(2*PI*700*t):s=48000:c=5.1' -t 1 -c:a ac3 "
                       "-b:a 384k -f vob"},
        {"ac3-50.mpg", "-f lavfi -i 'aevalsrc=0.1*sin(2*PI*200*t)|0.2*sin(2*PI*300*t)|0.3*sin(2*PI*400*t)|"
                       "0.5*sin(2*PI*600*t)|0.6*sin(2*PI*700*t):s=48000:c=5.0' -t 1 -c:a ac3 -b:a 384k -f vob"},
        {"quad.mp4", "-f lavfi -i 'aevalsrc=0.1*sin(2*PI*200*t)|0.2*sin(2*PI*300*t)|0.3*sin(2*PI*400*t)|"
                     "0.4*sin(2*PI*500*t):s=48000:c=quad' -t 1 -c:a aac -f mp4"},
        {"audio.mp2", "-f lavfi -i sine=f=440:r=44100 -t 12 -ac 2 -c:a mp2 -f mp2"},
        {"h264-pcm.mov", "-f lavfi -i testsrc2=size=720x480:rate=30000/1001,boxblur=6 -f lavfi -i sine=f=440:r=48000 "
                         "-t 1 -c:v libx264 -preset ultrafast -pix_fmt yuv420p -c:a pcm_s16le -ac 2 -f mov"},
        {"stereo-ac3.mpg",
         "-f lavfi -i testsrc2=size=720x480:rate=30000/1001,boxblur=6 -f lavfi -i sine=f=440:r=48000 -t 1 "
         "-c:v mpeg2video -q:v 4 -aspect 4:3 -c:a ac3 -ac 2 -f vob"},
    };
    return recipes;
}

// The clips of one test process.
inline TempDir& ClipDir()
{
    static TempDir dir;
    return dir;
}

// The clip made once per process; empty (the test failed naming ffmpeg)
// when it cannot be made.
inline std::string MakeClip(const std::string& name)
{
    static std::map<std::string, std::string> made;
    if (auto it = made.find(name); it != made.end())
        return it->second;
    const auto recipe = ClipRecipes().find(name);
    if (recipe == ClipRecipes().end()) {
        ADD_FAILURE() << "no recipe for " << name;
        return {};
    }
    std::string path = ClipDir().File(name);
    if (!RunTool("ffmpeg -nostdin -loglevel error -y " + recipe->second + " '" + path + "'", "ffmpeg"))
        return {};
    made[name] = path;
    return path;
}

// ffmpeg's decode of frame n in a raw pixel format.
inline std::vector<uint8_t> FfmpegFrame(const std::string& path, int64_t n, const std::string& pixelFormat)
{
    std::string bytes;
    RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' -map 0:v:0 -vf 'select=eq(n\\," + std::to_string(n) +
                ")' -fps_mode passthrough -frames:v 1 -pix_fmt " + pixelFormat + " -f rawvideo -",
            "ffmpeg", &bytes);
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

// ffmpeg's decode of the first audio stream, interleaved float.
inline std::vector<float> FfmpegAudio(const std::string& path)
{
    std::string bytes;
    RunTool("ffmpeg -nostdin -loglevel error -i '" + path + "' -map 0:a:0 -f f32le -c:a pcm_f32le -", "ffmpeg", &bytes);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

inline void PutBe(std::string& b, uint64_t v, int bytes)
{
    for (int i = bytes - 1; i >= 0; --i)
        b += char(v >> (8 * i));
}

struct Item {
    const char* name;
    uint8_t condition;
};

// A playlist laid out as cameras write it: header, the play list section
// with its items, then the marks that follow it.
// `declaredLength` (when set) is the section length written.
inline std::string PlayList(const std::vector<Item>& items, const char* version = "0100", int64_t declaredLength = -1)
{
    std::string b = std::string("MPLS") + version;
    const uint32_t section = 0x3A;
    PutBe(b, section, 4);
    b.resize(section, '\0');
    std::string body;
    PutBe(body, 0, 2);
    PutBe(body, items.size(), 2);
    PutBe(body, 0, 2);
    const uint32_t itemLength = 80;
    for (const auto& it : items) {
        std::string item;
        PutBe(item, itemLength, 2);
        item += std::string(it.name, 5) + "M2TS";
        item += '\0';
        item += char(it.condition);
        item.resize(itemLength + 2, '\0');
        body += item;
    }
    PutBe(b, declaredLength >= 0 ? uint64_t(declaredLength) : body.size(), 4);
    b += body;
    b += std::string(64, 'm'); // the marks
    return b;
}

// MpegIn loaded in IngestHost for one test.
class MpegInTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Each test starts from an empty media cache: accelerator files and
        // clip lists an earlier test left would answer for this one's media
        // or be counted with its own.
        const std::filesystem::path prefs(zereviz::utility::UTF16to8(zereviz::filesupport::Dir::PrefDir().FullPath()));
        for (const char* folder : {"MediaCache", "MediaCacheDB"}) {
            std::error_code ec;
            std::filesystem::remove_all(prefs / folder, ec);
            ASSERT_FALSE(ec) << (prefs / folder) << ": " << ec.message();
        }
        IngestHost::Initialize();
        MkSetTestSwitches(MkTestSwitches{});
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(MPEGIN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        MkSetTestSwitches(MkTestSwitches{});
        mModule.reset();
        IngestHost::Shutdown();
    }
    Ingest::ImporterModule::Ptr mModule;
};

} // namespace mpegintest
