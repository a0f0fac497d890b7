// RawAviOut driven by the exporter host: the AVI console command exports
// the test importer's clip through WriterHost's session, the video
// renderer's asynchronous requests and the sequence audio into the real
// plug-in.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "IngestHost/IngestHost.h"
#include "RestSupport.h"
#include "RiffWalk.h"
#include "ToolSupport.h"
#include "VisionRender/VisionRender.h"
#include "qelcore/Console.h"

namespace {

class RawAviOutSessionTest : public whrest::RestTest {
protected:
    std::string ExporterPath() const override { return RAWAVIOUT_PLUGIN; }
    void SetUp() override
    {
        RestTest::SetUp();
        Zq::VisionRender::Initialize();
        IngestHost::Initialize();
        ASSERT_EQ(IngestHost::LoadImporter(zereviz::utility::UTF8to16(RAWAVIOUT_TEST_IMPORTER)), QDR::kSuccess);
    }
    void TearDown() override
    {
        IngestHost::Shutdown();
        Zq::VisionRender::Shutdown();
        RestTest::TearDown();
    }
};

// The host's stand-in video (frame n grey n) through a session on the real
// plug-in: the renderer's asynchronous requests deliver every frame, in
// order; ffprobe and ffmpeg read it back.
TEST_F(RawAviOutSessionTest, SessionExportReadsBack)
{
    XHOST_REQUIRE_TOOL("ffprobe", "ffmpeg");
    XHOST_REQUIRE_TOOL("ffmpeg", "ffmpeg");
    Zq::IExporterRef session = MakeSession("AVIV", whrest::FourCC("Ucmp"), true);
    ASSERT_TRUE(session);
    session->SetSourceHasVideo(true);
    // The fixture's stand-in audio renders nothing: the audio path is the
    // test host's (RawAviOut_test.cpp).
    session->SetSourceHasAudio(false);
    const int64_t perFrame = qelmediatypes::kFrameRate_VideoPAL.GetTicksPerFrame();
    const int frames = 20;
    const std::string avi = PathOf("out.avi").string();
    session->BeginInstance(WidePathOf("out.avi"), qelmediatypes::kTime_Zero,
                           qelmediatypes::TickTime::TicksToTime(frames * perFrame), {});
    whrest::ContainerRef container;
    session->GenerateDefaultParams(container);
    whrest::ParamRef codec = whrest::Find(container, u"KSTVVideoCodec");
    whrest::ParamRef rate = whrest::Find(container, u"KSTVVideoFPS");
    ASSERT_TRUE(codec && rate);
    EXPECT_EQ(whrest::GetValue<int32_t>(codec), 0x76323130) << "v210 by default";
    whrest::SetValue<int32_t>(codec, 0x55595659);
    whrest::SetValue<int64_t>(rate, perFrame);
    session->SetParamContainer(container);
    session->SetExportVideo(true);
    session->SetExportAudio(false);
    ASSERT_TRUE(session->Start());
    while (!session->IsComplete())
        session->WaitForCompletion(100);
    ASSERT_EQ(session->GetResult(), 0);
    EXPECT_TRUE(riffwalk::Find(riffwalk::Walk(avi), "truncated").empty());

    const xhost::ToolRun probe =
        xhost::RunTool("ffprobe", {"-v", "error", "-count_frames", "-show_entries",
                                   "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_read_frames,channels", "-of",
                                   "compact", avi});
    ASSERT_EQ(probe.exitCode, 0) << probe.err;
    EXPECT_NE(probe.out.find("width=720|height=480|pix_fmt=uyvy422|r_frame_rate=25/1|nb_read_frames=20"),
              std::string::npos)
        << probe.out;

    const xhost::ToolRun grey =
        xhost::RunTool("ffmpeg", {"-v", "error", "-i", avi, "-map", "0:v", "-vf",
                                  "scale=in_range=tv:flags=neighbor,format=gray", "-f", "rawvideo", "-"});
    ASSERT_EQ(grey.exitCode, 0) << grey.err;
    ASSERT_EQ(grey.out.size(), size_t(720) * 480 * frames);
    for (int n = 0; n < frames; ++n)
        EXPECT_NEAR(int(uint8_t(grey.out[size_t(n) * 720 * 480 + 240 * 720 + 360])), n, 2) << "frame " << n;
}

} // namespace
