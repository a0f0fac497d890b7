// What P2In's tests share: card trees made at run time (ffmpeg's OP-Atom
// video, AES3 channel files written through the MXF kit, clip XML from a
// template), ffmpeg's own reading of them, and P2In loaded in IngestHost.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "../../../AudioBlockReader/tests/ImporterTestSupport.h"
#include "../../kit/tests/KitTestSupport.h"
#include "IngestHost/HostSuites.h"
#include "P2In/ClipXmlWriter.h"

namespace p2intest {

using namespace importertest;
namespace fs = std::filesystem;

// The picture of each kind, as ffmpeg makes it.
inline std::string VideoArgs(const std::string& kind, int frames)
{
    // Built once, on the first call. The spelling of a key matters beyond the lookup: AddClip
    // takes 25 frames per second for a kind whose name contains "625" or "_25", so a new 25 fps
    // kind needs one of them in its name.
    static const std::map<std::string, std::string> args = {
        {"dv25_525", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -c:v dvvideo -pix_fmt yuv411p"},
        {"dv25_625", "-f lavfi -i testsrc=size=720x576:rate=25 -c:v dvvideo -pix_fmt yuv420p"},
        {"dv50_525", "-f lavfi -i testsrc=size=720x480:rate=30000/1001 -c:v dvvideo -pix_fmt yuv422p"},
        {"dv50_625", "-f lavfi -i testsrc=size=720x576:rate=25 -c:v dvvideo -pix_fmt yuv422p"},
        {"dv100_720p", "-f lavfi -i testsrc=size=960x720:rate=60000/1001 -c:v dvvideo -pix_fmt yuv422p"},
        {"dv100_1080_2997", "-f lavfi -i testsrc=size=1280x1080:rate=30000/1001 -c:v dvvideo -pix_fmt yuv422p"},
        {"dv100_1080_25", "-f lavfi -i testsrc=size=1440x1080:rate=25 -c:v dvvideo -pix_fmt yuv422p"},
        {"avci100_1080p", "-f lavfi -i testsrc=size=1920x1080:rate=30000/1001 -c:v libx264 -avcintra-class 100 "
                          "-pix_fmt yuv422p10le"},
        {"avci50_1080p", "-f lavfi -i testsrc=size=1440x1080:rate=30000/1001 -c:v libx264 -avcintra-class 50 "
                         "-pix_fmt yuv420p10le"},
    };
    // at() throws for a kind the table lacks. The test pattern has no end of its own, so the frame
    // count is what stops ffmpeg.
    return args.at(kind) + " -frames:v " + std::to_string(frames);
}

// Only the output path is quoted here; args goes to the command line as it is, so callers quote
// their own filter expressions.
inline bool Ffmpeg(const std::string& args, const std::string& out)
{
    return RunTool("ffmpeg -hide_banner -loglevel error -nostdin -y " + args + " '" + out + "'", "ffmpeg");
}

struct ClipFacts {
    // Three values describe a clip that stands alone, since the default offset of -1 leaves the
    // Relation out; a spanned clip adds its offset and the names of the first and the following
    // clip. Fields below that have no parameter are set after construction.
    ClipFacts(std::string n, std::string id, int frames, int offset = -1, std::string first = {},
              std::string following = {})
        : name(std::move(n)), globalId(std::move(id)), duration(frames), offsetInShot(offset), top(std::move(first)),
          next(std::move(following))
    {
    }
    std::string name;     // "0001AB"
    std::string globalId; // "GLOBAL-0001AB"
    int duration = 0;
    int offsetInShot = -1; // -1: no Relation
    std::string top, next; // clip names of the shot
    std::string userClipName = "User name";
    std::string creationDate = "2009-01-02T03:04:05+09:00";
    std::string startTimecode = "00:00:00:00"; // of the video file and the clip XML
};

inline std::string ClipXml(const ClipFacts& f)
{
    std::string relation;
    if (f.offsetInShot >= 0) {
        // The last clip of a shot has an empty next and so gets no Next element; with offset 13,
        // top 0005AA and no next, the Relation holds the offset, the shot ID and Top alone.
        relation = "<Relation><OffsetInShot>" + std::to_string(f.offsetInShot) +
                   "</OffsetInShot><GlobalShotID>SHOT</GlobalShotID><Connection><Top><ClipName>" + f.top +
                   "</ClipName></Top>" + (f.next.empty() ? "" : "<Next><ClipName>" + f.next + "</ClipName></Next>") +
                   "</Connection></Relation>";
    }
    // Values go in as they stand, without escaping, so a name holding & or < would not give
    // well-formed XML.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<P2Main><ClipContent><ClipName>" + f.name +
           "</ClipName><GlobalClipID>" + f.globalId + "</GlobalClipID><Duration>" + std::to_string(f.duration) +
           "</Duration><EssenceList><Video><StartTimecode>" + f.startTimecode +
           "</StartTimecode></Video></EssenceList>" + relation + "<ClipMetadata><UserClipName>" + f.userClipName +
           "</UserClipName><Access><CreationDate>" + f.creationDate +
           "</CreationDate><Creator>Cam</Creator></Access><Shoot><Location><Place>Here</Place>"
           "</Location></Shoot></ClipMetadata></ClipContent></P2Main>\n";
}

inline void WriteText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// A card folder with its CONTENTS tree.
class Card {
public:
    explicit Card(const std::string& root) : mRoot(root)
    {
        for (const char* d : {"VIDEO", "AUDIO", "CLIP", "ICON"})
            fs::create_directories(mRoot + "/CONTENTS/" + d);
    }
    std::string Video(const std::string& name) const { return mRoot + "/CONTENTS/VIDEO/" + name + ".MXF"; }
    std::string Audio(const std::string& name, int channel) const
    {
        // Twelve bytes hold the longest int, eleven characters, and its terminator. Channels count
        // from 0: clip 0001AB, channel 0 is 0001AB00.MXF.
        char two[12];
        std::snprintf(two, sizeof two, "%02d", channel);
        return mRoot + "/CONTENTS/AUDIO/" + name + two + ".MXF";
    }
    std::string Xml(const std::string& name) const { return mRoot + "/CONTENTS/CLIP/" + name + ".XML"; }

    // A clip: its video of `kind`, `channels` AES3 channel files of `bits`,
    // and its clip XML.
    bool AddClip(const ClipFacts& facts, const std::string& kind, int channels, int bits = 16, double seconds = 0)
    {
        const double rate =
            kind.find("625") != std::string::npos || kind.find("_25") != std::string::npos ? 25.0 : 30000.0 / 1001;
        if (!kind.empty() &&
            !Ffmpeg(VideoArgs(kind, facts.duration) + " -timecode " + facts.startTimecode + " -f mxf_opatom",
                    Video(facts.name)))
            return false;
        const double length = seconds > 0 ? seconds : facts.duration / rate;
        for (int c = 0; c < channels; ++c) {
            const std::string pcm = mRoot + "/pcm" + facts.name + std::to_string(c) + ".mxf";
            char expr[160];
            // The channels differ in level and pitch, 0.2 at 300 Hz for channel 0 and 0.5 at 630
            // Hz for channel 3, so that samples from a wrong channel file do not match.
            std::snprintf(expr, sizeof expr, "aevalsrc=0.%d*sin(2*PI*%d*t):s=48000", c + 2, 300 + 110 * c);
            if (!Ffmpeg("-f lavfi -i '" + std::string(expr) + "' -t " + std::to_string(length) + " -c:a pcm_s" +
                            std::to_string(bits) + "le -ac 1 -mxf_audio_edit_rate 25 -f mxf_opatom",
                        pcm))
                return false;
            // The kit rewrites ffmpeg's PCM file into the card's AES3 channel file. The scratch
            // file lies beside CONTENTS, not in it, and is removed when the channel is done.
            KitTest::AtomRequest request(pcm, Audio(facts.name, c), true);
            KitTest::WriteAtom(request);
            fs::remove(pcm);
        }
        WriteText(Xml(facts.name), ClipXml(facts));
        return true;
    }
    const std::string& Root() const { return mRoot; }

private:
    std::string mRoot;
};

// Puts a 0x64 pack with the frame-rate byte `rate` (0x24 23.976, 0x25 25,
// 0x30 29.97) first in the VAUX packs of the file's first DV frame.
inline void SetRatePack(const std::string& video, uint8_t rate)
{
    int64_t offset = 0, size = 0;
    P2In::GetEssenceExtent(zereviz::utility::UTF8to16(video), offset, size);
    ASSERT_GT(offset, 0);
    std::fstream file(video, std::ios::in | std::ios::out | std::ios::binary);
    // The last byte is a check sum: the low byte of the sum of the three bytes before it, XORed
    // with 0x55. For rate 0x25 it is 0x25 ^ 0x55 = 0x70.
    const uint8_t pack[5] = {0x64, 0x00, rate, 0x00, uint8_t(((0x00 + rate + 0x00) & 0xff) ^ 0x55)};
    file.seekp(offset + 243);
    file.write(reinterpret_cast<const char*>(pack), 5);
}

// P2In loaded in IngestHost for one test, with the kit started in the test
// too (the audio files are written through it).
class P2InTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KitTest::StartKit();
        IngestHost::Initialize();
        // A failed load is fatal: gtest then skips the test body but still runs TearDown.
        ASSERT_EQ(Ingest::ImporterModule::Load(U16(P2IN_PLUGIN), mModule), QDR::kSuccess);
    }
    void TearDown() override
    {
        // The fixture's reference to the module goes before the host shuts down; a test's own
        // ImporterFile objects are locals of its body and are gone by then.
        mModule.reset();
        IngestHost::Shutdown();
    }
    std::string Folder(const std::string& name) { return mTemp.File(name); }
    TempDir mTemp;
    Ingest::ImporterModule::Ptr mModule;
};

// A multiple of the rates used here, so a frame lasts a whole number of ticks: 10160640000 at 25
// per second and 8475667200 at 30000/1001.
inline constexpr int64_t kTicksPerSecond = 254016000000;

} // namespace p2intest
