// The MPEG import kit alone, with callbacks of the test's own: every byte
// comes through the file callbacks, every block through "malloc" and
// "free", and libav's warnings reach "wrn_printf" with their arguments.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "MpegImportKit/MpegImportKit.h"

namespace {

struct Callbacks {
    std::mutex lock;
    std::map<void*, size_t> blocks;
    uint64_t mallocs = 0, frees = 0, reads = 0, opens = 0;
    std::map<int32_t, std::FILE*> files;
    std::vector<std::string> warnings;
};
Callbacks gCb;

void* Malloc(size_t n)
{
    void* p = std::malloc(n);
    std::lock_guard<std::mutex> g(gCb.lock);
    gCb.blocks[p] = n;
    ++gCb.mallocs;
    return p;
}
void Free(void* p)
{
    {
        std::lock_guard<std::mutex> g(gCb.lock);
        if (!gCb.blocks.erase(p))
            ADD_FAILURE() << "a block the kit did not get from malloc";
        ++gCb.frees;
    }
    std::free(p);
}
void Warn(const char* format, va_list args)
{
    char text[512];
    if (std::vsnprintf(text, sizeof text, format, args) >= 0)
        gCb.warnings.push_back(text);
}
void Quiet(const char*, va_list) {}
void* Lookup(const char* name)
{
    const std::string n(name);
    if (n == "malloc")
        return reinterpret_cast<void*>(&Malloc);
    if (n == "free")
        return reinterpret_cast<void*>(&Free);
    if (n == "wrn_printf")
        return reinterpret_cast<void*>(&Warn);
    if (n == "err_printf" || n == "prg_printf" || n == "inf_printf")
        return reinterpret_cast<void*>(&Quiet);
    return nullptr;
}
int32_t OpenWide(int32_t handle, const char16_t* path)
{
    std::string narrow;
    for (; *path; ++path)
        narrow.push_back(char(*path));
    std::FILE* f = std::fopen(narrow.c_str(), "rb");
    if (!f)
        return -1;
    gCb.files[handle] = f;
    ++gCb.opens;
    return handle;
}
int32_t SeekFile(int32_t handle, int64_t offset)
{
    auto it = gCb.files.find(handle);
    return it != gCb.files.end() && std::fseek(it->second, long(offset), SEEK_SET) == 0 ? 0 : 1;
}
int32_t ReadFile(int32_t handle, void* buffer, int32_t size)
{
    auto it = gCb.files.find(handle);
    if (it == gCb.files.end())
        return 0;
    ++gCb.reads;
    return int32_t(std::fread(buffer, 1, size_t(size), it->second));
}
void CloseFile(int32_t handle)
{
    auto it = gCb.files.find(handle);
    if (it != gCb.files.end()) {
        std::fclose(it->second);
        gCb.files.erase(it);
    }
}

std::string MakeClip(const std::string& dir, const std::string& name, const std::string& args)
{
    const std::string path = dir + "/" + name;
    const std::string cmd = "ffmpeg -nostdin -loglevel error -y " + args + " '" + path + "' 2>/dev/null";
    if (std::system(cmd.c_str()) != 0) {
        ADD_FAILURE() << "'" << cmd << "' failed; is the package ffmpeg installed?";
        return {};
    }
    return path;
}

template <class F>
F Op(int32_t ordinal)
{
    return reinterpret_cast<F>(MkGetOperation(ordinal));
}

class KitTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/mpegkit-XXXXXX";
        mDir = ::mkdtemp(tmpl);
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    MkInstance* CreateAndOpen(const std::string& path)
    {
        MkInstance* i = Op<MkCreateFunc>(kMkCreate)(&Lookup, 0);
        if (!i)
            return nullptr;
        i->openWide = &OpenWide;
        i->seek = &SeekFile;
        i->read = &ReadFile;
        i->close = &CloseFile;
        std::error_code ec;
        const uint64_t size = std::filesystem::file_size(path, ec);
        i->fileSizeLow = ec ? 0 : uint32_t(size);
        i->fileSizeHigh = ec ? 0 : uint32_t(size >> 32);
        mPath = std::u16string(path.begin(), path.end());
        mOpenResult = Op<MkOpenFunc>(kMkOpen)(i, mPath.c_str());
        return i;
    }
    std::string mDir;
    std::u16string mPath;
    int32_t mOpenResult = -1;
};

// The record describes the streams; frames, packed and planar, and audio
// come through the callbacks; allocations balance after destroy.
TEST_F(KitTest, OpensDecodesAndBalances)
{
    const std::string path = MakeClip(mDir, "clip.mpg",
                                      "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -f lavfi -i sine=r=48000 -t 1 "
                                      "-c:v mpeg2video -flags +ildct+ilme -aspect 16:9 -c:a ac3 -ac 2 -f vob");
    ASSERT_FALSE(path.empty());
    const uint64_t mallocs = gCb.mallocs;
    MkInstance* i = CreateAndOpen(path);
    ASSERT_NE(i, nullptr);
    ASSERT_EQ(mOpenResult, 0);
    EXPECT_EQ(i->streamType, kMkStreamMpeg2);
    EXPECT_EQ(i->hasVideo, 1);
    EXPECT_EQ(i->width, 720);
    EXPECT_EQ(i->codedHeight, 480);
    EXPECT_EQ(i->frameCount, 30);
    EXPECT_NEAR(i->framesPerSecond, 30000.0 / 1001, 1e-9);
    EXPECT_EQ(i->mpeg2AspectCode, 3);
    EXPECT_EQ(i->progressive, 0);
    EXPECT_EQ(i->hasAudio, 1);
    EXPECT_EQ(i->audioChannels, 2);
    EXPECT_EQ(i->audioSampleRate, 48000u);
    EXPECT_EQ(i->audioFormat, kMkAudioAc3);
    EXPECT_EQ(i->audioFloat, 1);
    EXPECT_EQ(i->bitsPerSample, 32);
    EXPECT_GT(gCb.reads, 0u);
    EXPECT_GT(gCb.mallocs, mallocs);

    std::vector<uint8_t> packed(720 * 2 * 480);
    MkFrameOutput out{};
    out.width = 720;
    out.height = 480;
    out.packedCode = kMkPackedUYVY;
    out.rows = packed.data();
    out.rowDistance = 720 * 2;
    i->frameOutput = &out;
    const uint64_t decodes = MkGetDecodeCount();
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 12), 0);
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 13), 0);
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 30), 1) << "past the end";
    EXPECT_EQ(MkGetDecodeCount(), decodes + 3);
    MkFrameOutput planar{};
    planar.width = 720;
    planar.height = 480;
    i->frameOutput = &planar;
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 0), 0);
    EXPECT_NE(planar.rows, nullptr);
    EXPECT_NE(planar.planeCr, nullptr);
    EXPECT_EQ(planar.rowDistance, 720);
    EXPECT_EQ(planar.strideCb, 360);
    i->frameOutput = nullptr;
    EXPECT_EQ(Op<MkSetOptionFunc>(kMkSetOption)(i, 2, 0x1008A, 0, 0), 0);
    EXPECT_EQ(i->halfSizeLevel, 2);

    std::vector<float> a(2 * 1000), b(2 * 1000);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, a.data(), 1000), 1000);
    EXPECT_EQ(Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, 500, 0, 0), 0);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, b.data(), 500), 500);
    EXPECT_EQ(std::memcmp(a.data() + 1000, b.data(), 500 * 2 * sizeof(float)), 0) << "the seek lands on frame 500";
    std::vector<float> all(2 * 60000);
    EXPECT_EQ(Op<MkSeekAudioFunc>(kMkSeekAudio)(i, 0, 0, 0, 0), 0);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, all.data(), 60000), i->audioLength);
    EXPECT_EQ(Op<MkReadAudioFunc>(kMkReadAudio)(i, all.data(), 100), 0) << "the end";

    // Closed, the source is gone; reopened, it decodes again.
    EXPECT_EQ(Op<MkInstanceFunc>(kMkClose)(i), 0);
    EXPECT_TRUE(gCb.files.empty());
    i->frameOutput = &out;
    EXPECT_NE(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 1), 0);
    EXPECT_EQ(Op<MkInstanceFunc>(kMkReopen)(i), 0);
    EXPECT_EQ(Op<MkDecodeFrameFunc>(kMkDecodeFrame)(i, 1), 0);
    i->frameOutput = nullptr;
    EXPECT_EQ(Op<MkInstanceFunc>(kMkStop)(i), 0);
    EXPECT_EQ(Op<MkInstanceFunc>(kMkDestroy)(i), 0);
    EXPECT_TRUE(gCb.files.empty());
    EXPECT_EQ(gCb.mallocs, gCb.frees);
    EXPECT_TRUE(gCb.blocks.empty());
}

// A damaged stream's warnings reach wrn_printf with their arguments.
TEST_F(KitTest, WarningsReachWrnPrintf)
{
    const std::string path = MakeClip(mDir, "clip.ts",
                                      "-f lavfi -i testsrc2=size=720x480:rate=30000/1001 -t 1 -c:v mpeg2video -f mpegts");
    ASSERT_FALSE(path.empty());
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_EQ(std::fread(bytes.data(), 1, bytes.size(), f), bytes.size());
    std::fclose(f);
    for (size_t k = 2000; k < bytes.size(); k += 997)
        bytes[k] ^= 0x5A;
    const std::string damaged = mDir + "/damaged.ts";
    f = std::fopen(damaged.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    gCb.warnings.clear();
    MkInstance* i = CreateAndOpen(damaged);
    ASSERT_NE(i, nullptr);
    bool found = false;
    for (const auto& w : gCb.warnings)
        found = found || w.rfind("Packet corrupt (stream = 0, dts = ", 0) == 0;
    EXPECT_TRUE(found) << gCb.warnings.size() << " warnings";
    Op<MkInstanceFunc>(kMkDestroy)(i);
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

// The test switches fail a chosen operation.
TEST_F(KitTest, FailSwitch)
{
    MkTestSwitches sw{};
    sw.failOrdinal = kMkCreate;
    MkSetTestSwitches(sw);
    EXPECT_EQ(Op<MkCreateFunc>(kMkCreate)(&Lookup, 0), nullptr);
    MkSetTestSwitches(MkTestSwitches{});
    EXPECT_EQ(MkGetOperation(5), nullptr);
    MkInstance* i = CreateAndOpen(mDir + "/missing.mpg");
    ASSERT_NE(i, nullptr);
    EXPECT_NE(mOpenResult, 0);
    Op<MkInstanceFunc>(kMkDestroy)(i);
    EXPECT_EQ(gCb.mallocs, gCb.frees);
}

} // namespace
