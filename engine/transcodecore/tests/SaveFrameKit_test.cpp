// Still-frame saving through a one-frame export, with the fixture 'TIFF'
// exporter loaded; and without it, as the shipped system runs.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ExporterPlugin.h"
#include "FrameKit/FrameKit.h"
#include "QDR/ObjectImpl.h"
#include "plugloader/Plugin.h"
#include "qelcore/FileSupport.h"
#include "TestSupport.h"
#include "transcodecore/SaveFrameKit.h"
#include "transcodecore/TranscodeCore.h"
#include "writerhost/ExporterModule.h"

namespace tctest {
namespace {

using namespace TranscodeCore;
namespace fs = std::filesystem;

// A frame whose bounds start away from the origin; the pixels are the
// inner frame's.
class OffsetFrame : public QDR::ObjectImpl<OffsetFrame, Kvx::IVideoFrame> {
public:
    OffsetFrame(FK::VideoFrameRef inner, int32_t left, int32_t top) : mInner(std::move(inner)), mLeft(left), mTop(top)
    {
    }
    Kvx::FrameRect GetBounds() override
    {
        const Kvx::FrameRect r = mInner->GetBounds();
        return {mLeft, mTop, mLeft + r.Width(), mTop + r.Height()};
    }
    qelmediatypes::PixelFormat GetPixelFormat() override { return mInner->GetPixelFormat(); }
    qelmediatypes::PixelAspectRatio GetPixelAspectRatio() override { return mInner->GetPixelAspectRatio(); }
    Kvx::FramePoint GetOrigin() override { return mInner->GetOrigin(); }
    void SetOrigin(Kvx::FramePoint origin) override { mInner->SetOrigin(origin); }
    bool IsOffline() override { return mInner->IsOffline(); }
    void SetFieldType(qelmediatypes::FieldType f) override { mInner->SetFieldType(f); }
    qelmediatypes::FieldType GetFieldType() override { return mInner->GetFieldType(); }
    int32_t GetRowBytes() override { return mInner->GetRowBytes(); }
    void* GetPixels() override { return mInner->GetPixels(); }
    uint64_t GetBufferSize() override { return mInner->GetBufferSize(); }
    void SetPixelAspectRatio(qelmediatypes::PixelAspectRatio p) override { mInner->SetPixelAspectRatio(p); }
    qelmediatypes::AlphaChannel GetAlphaChannel() override { return mInner->GetAlphaChannel(); }
    void SetAlphaChannel(qelmediatypes::AlphaChannel a) override { mInner->SetAlphaChannel(a); }
    bool IsComplete() override { return mInner->IsComplete(); }
    void SetComplete(bool c) override { mInner->SetComplete(c); }
    void SetOffline(bool o) override { mInner->SetOffline(o); }

private:
    FK::VideoFrameRef mInner;
    int32_t mLeft, mTop;
};

FK::VideoFrameRef MakeFrame(int32_t width, int32_t height, qelmediatypes::PixelAspectRatio par)
{
    FK::VideoFrameRef frame;
    EXPECT_EQ(FK::CreateVideoFrame(frame, Kvx::kPixelFormat_BGRA_4444_8u, width, height, par, true, true), 0);
    if (!frame)
        return frame;
    // An opaque mid-blue.
    auto* p = static_cast<uint8_t*>(frame->GetPixels());
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
            uint8_t* px = p + ptrdiff_t(y) * frame->GetRowBytes() + x * 4;
            px[0] = 200, px[1] = 100, px[2] = 50, px[3] = 255;
        }
    return frame;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string RunCommand(const std::string& command)
{
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, p))
            out += buffer;
        ::pclose(p);
    }
    return out;
}

class SaveFrameKitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto prefs = zereviz::filesupport::Dir::PrefDir();
        if (!prefs.Exists())
            prefs.Create();
        mLog = mDir.File("values.txt");
        ::setenv("STILLEXPORTER_LOG", mLog.c_str(), 1);
        TranscodeCore::Initialize();
    }
    void TearDown() override
    {
        Zq::ClearExporterModuleList();
        mModuleFactory = nullptr;
        TranscodeCore::Terminate();
        ::unsetenv("STILLEXPORTER_LOG");
    }
    void LoadStillExporter()
    {
        mModuleFactory = Zq::CreateExporterModuleFactory();
        ASSERT_EQ(LoadExporterPlugin(*mModuleFactory, QVT_STILL_EXPORTER_PATH), 1);
        ASSERT_TRUE(Zq::FindExporterModule(0x54494646, 0x3F3F3F3F, true));
    }
    std::string Values() const { return ReadAll(mLog); }

    TempDir mDir;
    std::string mLog;
    QDR::InterfaceRef<Zq::IPluginModuleFactory> mModuleFactory;
};

// The five values reach the exporter: the bounds' size, the field type and
// the aspect as x = numerator, y = denominator; the TIFF has that size.
TEST_F(SaveFrameKitTest, ExportsTheFrameWithItsValues)
{
    LoadStillExporter();
    auto frame = MakeFrame(40, 30, qelmediatypes::PixelAspectRatio(10, 11));
    const std::string path = mDir.File("still.tif");
    ASSERT_EQ(SaveFrameKit(frame, U16(path)), 0);
    const std::string values = Values();
    EXPECT_NE(values.find("KSTVVideoWidth=40\n"), std::string::npos) << values;
    EXPECT_NE(values.find("KSTVVideoHeight=30\n"), std::string::npos) << values;
    EXPECT_NE(values.find("KSTVVideoAspect=10:11\n"), std::string::npos) << values;
    EXPECT_NE(values.find("KSTVStillSequence=0\n"), std::string::npos) << values;
    ASSERT_TRUE(fs::exists(path));
    EXPECT_EQ(RunCommand("identify -format '%m %wx%h' '" + path + "' 2>&1"), "TIFF 40x30");
    // The colour survives the trip (RGB of the frame's BGRA).
    EXPECT_EQ(RunCommand("convert '" + path + "' -format '%[pixel:p{20,15}]' info: 2>&1"), "srgb(50,100,200)");
}

// Bounds away from the origin give their width and height, not right and
// bottom. (The renderer draws only frames whose bounds start at the
// origin, so this export itself fails; the values are what counts here.)
TEST_F(SaveFrameKitTest, OffsetBoundsExportTheirSize)
{
    LoadStillExporter();
    QDR::InterfaceRef<Kvx::IVideoFrame> frame(
        new OffsetFrame(MakeFrame(24, 16, qelmediatypes::kPixelAspectRatio_Square), 10, 20));
    const std::string path = mDir.File("offset.tif");
    SaveFrameKit(frame, U16(path));
    const std::string values = Values();
    EXPECT_NE(values.find("KSTVVideoWidth=24\n"), std::string::npos) << values;
    EXPECT_NE(values.find("KSTVVideoHeight=16\n"), std::string::npos) << values;
}

// A TIFF that cannot be written is a failure, not a saved frame, and leaves
// no file (the export runs inside Start, which answers true regardless).
TEST_F(SaveFrameKitTest, UnwritableFolderFails)
{
    LoadStillExporter();
    const std::string blocker = mDir.File("not-a-folder");
    std::ofstream(blocker) << "x";
    const std::string path = blocker + "/still.tif";
    EXPECT_EQ(SaveFrameKit(MakeFrame(8, 8, qelmediatypes::kPixelAspectRatio_Square), U16(path)),
              kResultSaveFrameFailed);
    EXPECT_FALSE(fs::exists(path));
}

// Without a 'TIFF' exporter (the shipped system), an empty frame, or a frame
// without size: 0xA00F0001.
TEST_F(SaveFrameKitTest, NothingToSaveWith)
{
    const std::string path = mDir.File("none.tif");
    EXPECT_EQ(SaveFrameKit(MakeFrame(8, 8, qelmediatypes::kPixelAspectRatio_Square), U16(path)),
              kResultSaveFrameFailed);
    EXPECT_EQ(SaveFrameKit({}, U16(path)), kResultSaveFrameFailed);
    EXPECT_FALSE(fs::exists(path));
}

} // namespace
} // namespace tctest
