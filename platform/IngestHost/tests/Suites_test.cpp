// The host's media suites as plug-ins reach them: by name and version
// through the basic suite, with the answers their callers rely on.
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "BE/Backend.h"
#include "BE/Project.h"
#include "HoneybellSupport/HoneybellSupport.h"
#include "HoneybellSupport/SDKString.h"
#include "IngestHost/HostSuites.h"
#include "TestSupport.h"
#include "QDR/OperationMessages.h"
#include "QDR/PathUtils.h"
#include "QDR/Station.h"
#include "QDR/UILoop.h"
#include "qelcore/Guid.h"
#include "zq/Executor.h"
#include "zq/MediaAcceleratorDatabase.h"
#include "zq/ZqFoundation.h"

namespace ingesttest {
namespace {

class SuitesTest : public HostTest {
protected:
    template <class T>
    const T* Acquire(const char* name, int version)
    {
        const void* t = nullptr;
        Zq::HoneybellSupport::SDKCallback_GetHBBasicSuite()->AcquireSuite(name, version, &t);
        return static_cast<const T*>(t);
    }
};

// Every suite is there under its exact name and version.
TEST_F(SuitesTest, RegisteredByNameAndVersion)
{
    const std::pair<const char*, int> suites[] = {{kCwlVOviSuite, 1},
                                                  {kCwlVOvi2Suite, 3},
                                                  {kCwlVOviCreator2Suite, 3},
                                                  {kCwlVOviCacheSuite, 3},
                                                  {kCwlTimeSuite, 1},
                                                  {kCwlMemoryManagerSuite, 3},
                                                  {kFwlStringSuite, 1},
                                                  {kFwlAsyncFileReaderSuite, 1},
                                                  {kCwlThreadedWorkSuite, 2},
                                                  {kCwlMediaAcceleratorSuite, 3},
                                                  {kImporterFileManagerSuite, 2},
                                                  {kCwlLegacySuite, 1},
                                                  {kCwlLegacySuite, 2}};
    for (const auto& [name, version] : suites)
        EXPECT_NE(Acquire<void>(name, version), nullptr) << name << " " << version;
    EXPECT_EQ(Acquire<void>(kCwlVOviSuite, 2), nullptr);
}

// Ticks per second and per frame of the eight rate codes.
TEST_F(SuitesTest, TimeSuite)
{
    auto* t = Acquire<CwlTimeSuite1>(kCwlTimeSuite, 1);
    int64_t ticks = 0;
    ASSERT_EQ(t->GetTicksPerSecond(&ticks), 0);
    EXPECT_EQ(ticks, 254016000000);
    const std::pair<int32_t, double> rates[] = {
        {1, 24000.0 / 1001}, {2, 24}, {3, 25}, {4, 30000.0 / 1001}, {5, 30}, {6, 50}, {7, 60000.0 / 1001}, {8, 60}};
    for (const auto& [code, fps] : rates) {
        ASSERT_EQ(t->GetTicksPerFrame(code, &ticks), 0) << code;
        EXPECT_NEAR(double(ticks), 254016000000.0 / fps, 0.5) << code;
    }
    EXPECT_LT(t->GetTicksPerFrame(0, &ticks), 0);
    EXPECT_LT(t->GetTicksPerFrame(9, &ticks), 0);
}

// Rates to ticks (version 1) and frame durations to the AVI time base
// (version 2, slot 1).
TEST_F(SuitesTest, LegacySuite)
{
    auto* v1 = Acquire<CwlLegacySuite1>(kCwlLegacySuite, 1);
    int64_t ticks = 0;
    ASSERT_EQ(v1->RateToTicksPerFrame(30000, 1001, &ticks), 0);
    EXPECT_EQ(ticks, qelmediatypes::kFrameRate_VideoNTSC.GetTicksPerFrame());
    EXPECT_LT(v1->RateToTicksPerFrame(0, 1, &ticks), 0);
    EXPECT_LT(v1->RateToTicksPerFrame(25, 0, &ticks), 0);

    auto* v2 = Acquire<CwlLegacySuite2>(kCwlLegacySuite, 2);
    struct Case {
        qelmediatypes::FrameRate rate;
        uint32_t avRate, avScale;
    };
    const Case cases[] = {{qelmediatypes::kFrameRate_VideoNTSC, 30000, 1001},
                          {qelmediatypes::kFrameRate_VideoPAL, 25, 1},
                          {qelmediatypes::kFrameRate_23976, 24000, 1001},
                          {qelmediatypes::kFrameRate_VideoNTSC_HD, 60000, 1001},
                          {qelmediatypes::kFrameRate_Video7_5, 15, 2}};
    for (const auto& c : cases) {
        uint32_t rate = 0, scale = 0;
        ASSERT_EQ(v2->FrameDurationToAVIRate(c.rate.GetTicksPerFrame(), &rate, &scale), 0);
        EXPECT_EQ(rate, c.avRate);
        EXPECT_EQ(scale, c.avScale);
    }
    // A duration whose exact time base needs more than 32 bits gets the
    // closest one that fits.
    uint32_t rate = 0, scale = 0;
    ASSERT_EQ(v2->FrameDurationToAVIRate(8475667201, &rate, &scale), 0);
    EXPECT_NEAR(double(rate) / scale, 254016000000.0 / 8475667201.0, 1e-6);
    EXPECT_LT(v2->FrameDurationToAVIRate(0, &rate, &scale), 0);
    EXPECT_LT(v2->FrameDurationToAVIRate(7, &rate, &scale), 0);
}

// Picture frames: made, read and disposed of through the suites.
TEST_F(SuitesTest, PictureFrames)
{
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    auto* vovi2 = Acquire<CwlVOvi2Suite3>(kCwlVOvi2Suite, 3);
    CwlVOviHandle h = nullptr;
    ASSERT_EQ(creator->CreatePictureFrame(&h, 2, kImportPixelFormat_BGRA, 8, 4, 0, 0, 10, 11), 0);
    char* pixels = nullptr;
    int32_t rowBytes = 0;
    CwlVOviRect bounds{};
    uint32_t format = 0, num = 0, den = 0;
    int64_t size = 0;
    ASSERT_EQ(vovi->GetPixels(h, 2, &pixels), 0);
    ASSERT_EQ(vovi->GetRowBytes(h, &rowBytes), 0);
    ASSERT_EQ(vovi->GetBounds(h, &bounds), 0);
    ASSERT_EQ(vovi->GetPixelFormat(h, &format), 0);
    ASSERT_EQ(vovi->GetPixelAspectRatio(h, &num, &den), 0);
    ASSERT_EQ(vovi2->GetFrameSize(h, &size), 0);
    EXPECT_NE(pixels, nullptr);
    EXPECT_GE(rowBytes, 32);
    EXPECT_EQ(bounds.right - bounds.left, 8);
    EXPECT_EQ(bounds.bottom - bounds.top, 4);
    EXPECT_EQ(format, kImportPixelFormat_BGRA);
    EXPECT_EQ(num, 10u);
    EXPECT_EQ(den, 11u);
    EXPECT_GE(size, int64_t(rowBytes) * 4);
    EXPECT_EQ(pixels[0], 0); // cleared
    EXPECT_EQ(vovi->DisposeFrame(h), 0);

    // Bad arguments and handles that are not frames are refused.
    EXPECT_LT(creator->CreatePictureFrame(&h, 2, 0x12345678, 8, 4, 0, 0, 1, 1), 0);
    EXPECT_LT(creator->CreatePictureFrame(&h, 2, kImportPixelFormat_BGRA, 0, 4, 0, 0, 1, 1), 0);
    int notAFrame[8] = {};
    EXPECT_LT(vovi->DisposeFrame(notAFrame), 0);
    EXPECT_LT(vovi->GetPixels(notAFrame, 0, &pixels), 0);
}

// Memory frames have the size and alignment asked for.
TEST_F(SuitesTest, MemoryFrames)
{
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    auto* vovi2 = Acquire<CwlVOvi2Suite3>(kCwlVOvi2Suite, 3);
    CwlVOviHandle h = nullptr;
    ASSERT_EQ(creator->CreateMemoryFrame(&h, 2, 5000, 2048), 0);
    char* p = nullptr;
    ASSERT_EQ(vovi->GetPixels(h, 0, &p), 0);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 2048, 0u);
    int64_t size = 0;
    ASSERT_EQ(vovi2->GetFrameSize(h, &size), 0);
    EXPECT_EQ(size, 5000);
    p[4999] = 7;
    EXPECT_EQ(vovi->DisposeFrame(h), 0);
    EXPECT_LT(vovi->DisposeFrame(h), 0);
    EXPECT_LT(creator->CreateMemoryFrame(&h, 2, 100, 3), 0);
}

// The flags of the mapping that holds an address ("VmFlags" of smaps).
std::string MappingFlags(const void* at)
{
    std::ifstream maps("/proc/self/smaps");
    const uintptr_t a = reinterpret_cast<uintptr_t>(at);
    bool inside = false;
    for (std::string line; std::getline(maps, line);) {
        uintptr_t from = 0, to = 0;
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2)
            inside = a >= from && a < to;
        if (inside && line.rfind("VmFlags:", 0) == 0)
            return line;
    }
    return {};
}

// A memory frame of a huge page or more lies on memory marked for huge
// pages (an unbuffered write from it goes out in a few large pieces); a
// smaller one does not take a huge page.
TEST_F(SuitesTest, LargeMemoryFramesAskForHugePages)
{
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    struct Case {
        uint32_t bytes, alignment;
        bool huge;
    };
    const Case cases[] = {{5531648 + 2048, 4096, true}, {2u << 20, 16, true}, {(2u << 20) - 4096, 4096, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        CwlVOviHandle h = nullptr;
        ASSERT_EQ(creator->CreateMemoryFrame(&h, 2, c.bytes, c.alignment), 0);
        char* p = nullptr;
        ASSERT_EQ(vovi->GetPixels(h, 2, &p), 0);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % c.alignment, 0u);
        EXPECT_EQ(std::string(c.bytes, '\0'), std::string(p, c.bytes));
        const std::string flags = MappingFlags(p + c.bytes - 1);
        ASSERT_FALSE(flags.empty());
        EXPECT_EQ(flags.find(" hg") != std::string::npos, c.huge) << flags;
        EXPECT_EQ(vovi->DisposeFrame(h), 0);
    }
}

// The block of a released memory frame serves the next frame of its size
// and alignment, which reads zeroed as a fresh one; another size or a
// stricter alignment the block does not meet gets a block of its own.
TEST_F(SuitesTest, MemoryFramesReuseReleasedBlocks)
{
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    struct Case {
        uint32_t bytes, alignment;
        bool same; // the released block of 1 MiB at 4096 serves it
    };
    const Case cases[] = {
        {1u << 20, 4096, true}, {1u << 20, 16, true}, {(1u << 20) - 4096, 4096, false}, {1u << 20, 65536, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bytes) + " at " + std::to_string(c.alignment));
        CwlVOviHandle first = nullptr;
        ASSERT_EQ(creator->CreateMemoryFrame(&first, 2, 1u << 20, 4096), 0);
        char* p = nullptr;
        ASSERT_EQ(vovi->GetPixels(first, 2, &p), 0);
        if (reinterpret_cast<uintptr_t>(p) % 65536 == 0 && c.alignment == 65536)
            continue; // the block happens to meet the stricter alignment
        std::memset(p, 0x6B, 1u << 20);
        CwlVOviHandle keep = nullptr; // a second handle keeps the block until both go
        ASSERT_EQ(Acquire<CwlVOviCacheSuite3>(kCwlVOviCacheSuite, 3)->AddMemoryFrame(41, 1, first), 0);
        ASSERT_EQ(Acquire<CwlVOviCacheSuite3>(kCwlVOviCacheSuite, 3)->FindMemoryFrame(41, 1, &keep), 0);
        IngestHost::FrameCache::Purge(41);
        EXPECT_EQ(vovi->DisposeFrame(first), 0);
        CwlVOviHandle held = nullptr;
        ASSERT_EQ(creator->CreateMemoryFrame(&held, 2, 1u << 20, 4096), 0);
        char* q = nullptr;
        ASSERT_EQ(vovi->GetPixels(held, 2, &q), 0);
        EXPECT_NE(p, q) << "a block still held by a handle is not reused";
        EXPECT_EQ(vovi->DisposeFrame(held), 0);
        EXPECT_EQ(vovi->DisposeFrame(keep), 0);

        CwlVOviHandle next = nullptr;
        ASSERT_EQ(creator->CreateMemoryFrame(&next, 2, c.bytes, c.alignment), 0);
        char* n = nullptr;
        ASSERT_EQ(vovi->GetPixels(next, 2, &n), 0);
#if !defined(__SANITIZE_ADDRESS__) // that build keeps no blocks
        EXPECT_EQ(c.same, n == p);
#endif
        EXPECT_EQ(reinterpret_cast<uintptr_t>(n) % c.alignment, 0u);
        EXPECT_EQ(std::string(c.bytes, '\0'), std::string(n, c.bytes));
        EXPECT_EQ(vovi->DisposeFrame(next), 0);
    }
}

// The frame cache finds what was added, by key and format, and drops the
// least recently used frames past its budget.
TEST_F(SuitesTest, FrameCache)
{
    IngestHost::FrameCache::Purge(0);
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    auto* cache = Acquire<CwlVOviCacheSuite3>(kCwlVOviCacheSuite, 3);
    auto make = [&] {
        CwlVOviHandle h = nullptr;
        EXPECT_EQ(creator->CreatePictureFrame(&h, 2, kImportPixelFormat_BGRA, 16, 16, 0, 0, 1, 1), 0);
        return h;
    };
    CwlVOviHandle a = make();
    char* pa = nullptr;
    vovi->GetPixels(a, 0, &pa);
    ASSERT_EQ(cache->AddFrame(5, 0, a, 3, 0, 0), 0);
    vovi->DisposeFrame(a); // the cache keeps its own reference

    const CwlVOviCacheFormat any{0, 0, 0}, bgra16{16, 16, kImportPixelFormat_BGRA}, other{8, 8, 0};
    CwlVOviHandle found = nullptr;
    ASSERT_EQ(cache->FindFrame(5, 0, 3, 1, &any, &found, 0, 0), 0);
    char* pf = nullptr;
    vovi->GetPixels(found, 0, &pf);
    EXPECT_EQ(pf, pa);
    vovi->DisposeFrame(found);
    EXPECT_EQ(cache->FindFrame(5, 0, 3, 1, &bgra16, &found, 0, 0), 0);
    vovi->DisposeFrame(found);
    EXPECT_LT(cache->FindFrame(5, 0, 3, 1, &other, &found, 0, 0), 0);
    EXPECT_LT(cache->FindFrame(5, 1, 3, 1, &any, &found, 0, 0), 0);
    EXPECT_LT(cache->FindFrame(6, 0, 3, 1, &any, &found, 0, 0), 0);

    // Budget of two frames: adding a third drops the one used longest ago.
    const uint64_t one = IngestHost::FrameCache::GetCachedBytes();
    IngestHost::FrameCache::SetBudget(one * 2);
    CwlVOviHandle b = make(), c = make();
    cache->AddFrame(5, 0, b, 4, 0, 0);
    ASSERT_EQ(cache->FindFrame(5, 0, 3, 0, nullptr, &found, 0, 0), 0); // 3 is now the newest
    vovi->DisposeFrame(found);
    cache->AddFrame(5, 0, c, 5, 0, 0);
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 2u);
    EXPECT_LT(cache->FindFrame(5, 0, 4, 0, nullptr, &found, 0, 0), 0);
    EXPECT_EQ(cache->FindFrame(5, 0, 3, 0, nullptr, &found, 0, 0), 0);
    vovi->DisposeFrame(found);
    vovi->DisposeFrame(b);
    vovi->DisposeFrame(c);

    // A budget below one frame still keeps the one used last.
    IngestHost::FrameCache::SetBudget(one / 2);
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 1u);
    EXPECT_EQ(cache->FindFrame(5, 0, 3, 0, nullptr, &found, 0, 0), 0);
    vovi->DisposeFrame(found);
    CwlVOviHandle d = make();
    cache->AddFrame(5, 0, d, 6, 0, 0);
    vovi->DisposeFrame(d);
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 1u);
    EXPECT_EQ(cache->FindFrame(5, 0, 6, 0, nullptr, &found, 0, 0), 0);
    vovi->DisposeFrame(found);
    EXPECT_LT(cache->FindFrame(5, 0, 3, 0, nullptr, &found, 0, 0), 0);

    // Memory frames under a block key.
    CwlVOviHandle m = nullptr;
    ASSERT_EQ(creator->CreateMemoryFrame(&m, 2, 64, 16), 0);
    ASSERT_EQ(cache->AddMemoryFrame(9, 1234, m), 0);
    vovi->DisposeFrame(m);
    CwlVOviHandle mf = nullptr;
    ASSERT_EQ(cache->FindMemoryFrame(9, 1234, &mf), 0);
    vovi->DisposeFrame(mf);
    EXPECT_LT(cache->FindMemoryFrame(9, 1235, &mf), 0);
    IngestHost::FrameCache::SetBudget(uint64_t(64) << 20);
    IngestHost::FrameCache::Purge(0);
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 0u);
}

// A file read straight through (lookups that find nothing, several in a
// row) keeps only its newest frame of those not asked for again; frames
// asked again stay; a frame let go and then asked for makes the file's
// frames stay until more misses in a row than before; frames an
// asynchronous read expects stay until waited for; other files' frames and
// memory blocks are left alone.
TEST_F(SuitesTest, FrameCacheKeepsFramesAskedForAgain)
{
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    auto* cache = Acquire<CwlVOviCacheSuite3>(kCwlVOviCacheSuite, 3);
    struct Case {
        const char* name;
        // On file 1 unless "2:" leads: "?n" a lookup of frame n that finds
        // nothing, "!n" one that finds it, "+n" adding it, "en" expecting it,
        // "wn" waiting for it (found); "m?n", "m+n" memory blocks; "#n" the
        // entries cached, of every file.
        const char* steps;
        const char* kept; // file 1's frames cached at the end
    };
    const Case cases[] = {
        {"straight read", "?0 +0 ?1 +1 ?2 +2 #1 ?3 +3 ?4 +4 #1", "4"},
        {"each frame asked again", "?0 +0 !0 ?1 +1 !1 ?2 +2 !2 ?3 +3 !3 #4", "0 1 2 3"},
        {"a frame asked again in a straight read", "?0 +0 ?1 +1 ?2 +2 !2 ?3 +3 ?4 +4 ?5 +5 #2", "2 5"},
        {"two lookups of one frame count once", "?0 ?0 +0 ?1 ?1 +1 #2", "0 1"},
        {"a frame let go asked again", "?0 +0 ?1 +1 ?2 +2 #1 ?0 +0 ?3 +3 ?4 +4 ?5 +5 #5", "0 2 3 4 5"},
        {"then straight for longer", "?0 +0 ?1 +1 ?2 +2 ?0 +0 ?3 +3 ?4 +4 ?5 +5 ?6 +6 ?7 +7 ?8 +8 #1", "8"},
        {"expected frames", "?0 +0 ?1 +1 ?2 +2 ?3 e3 ?4 e4 +3 +4 +5 #3 w3 w4 ?6 +6 #1", "6"},
        {"another file's frame", "2:?0 2:+0 ?0 +0 ?1 +1 ?2 +2 ?3 +3 #2 2:!0", "3"},
        {"memory blocks", "m?0 m+0 m?1 m+1 m?2 m+2 m?3 m+3 #4 m!0 m!1", ""},
    };
    IngestHost::FrameCache::SetBudget(uint64_t(64) << 20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        IngestHost::FrameCache::Purge(0);
        std::istringstream steps(c.steps);
        for (std::string step; steps >> step;) {
            SCOPED_TRACE(step);
            int32_t file = 1;
            if (step.rfind("2:", 0) == 0) {
                file = 2;
                step.erase(0, 2);
            }
            const bool memory = step[0] == 'm';
            if (memory)
                step.erase(0, 1);
            const int64_t n = std::stoll(step.substr(1));
            CwlVOviHandle h = nullptr;
            switch (step[0]) {
            case '?':
            case '!': {
                const int32_t r =
                    memory ? cache->FindMemoryFrame(file, n, &h) : cache->FindFrame(file, 0, n, 0, nullptr, &h, 0, 0);
                EXPECT_EQ(step[0] == '!', r == 0 && h);
                if (h)
                    vovi->DisposeFrame(h);
                break;
            }
            case '+':
                if (memory) {
                    ASSERT_EQ(creator->CreateMemoryFrame(&h, 2, 64, 16), 0);
                    ASSERT_EQ(cache->AddMemoryFrame(file, n, h), 0);
                } else {
                    ASSERT_EQ(creator->CreatePictureFrame(&h, 2, kImportPixelFormat_BGRA, 16, 16, 0, 0, 1, 1), 0);
                    ASSERT_EQ(cache->AddFrame(file, 0, h, n, 0, 0), 0);
                }
                vovi->DisposeFrame(h);
                break;
            case 'e': IngestHost::FrameCache::ExpectFrame(file, 0, n); break;
            case 'w':
                h = IngestHost::FrameCache::WaitForFrame(file, 0, n, CwlVOviCacheFormat{0, 0, 0}, 0);
                EXPECT_NE(h, nullptr);
                if (h)
                    vovi->DisposeFrame(h);
                break;
            case '#': EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), size_t(n)); break;
            default: FAIL() << "unknown step";
            }
        }
        std::string kept;
        for (int64_t n = 0; n < 10; ++n) {
            CwlVOviHandle h = nullptr;
            if (cache->FindFrame(1, 0, n, 0, nullptr, &h, 0, 0) == 0 && h) {
                kept += (kept.empty() ? "" : " ") + std::to_string(n);
                vovi->DisposeFrame(h);
            }
        }
        EXPECT_EQ(kept, c.kept);
    }
    IngestHost::FrameCache::Purge(0);
}

// A cache that was emptied refills without fresh frame memory, also with
// frames of another size, and answers its lookups as before the refill.
TEST_F(SuitesTest, FrameCacheRefillsFromReleasedFrames)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "that build keeps no frame memory";
#endif
    IngestHost::FrameCache::Purge(0);
    auto* creator = Acquire<CwlVOviCreator2Suite3>(kCwlVOviCreator2Suite, 3);
    auto* vovi = Acquire<CwlVOviSuite1>(kCwlVOviSuite, 1);
    auto* cache = Acquire<CwlVOviCacheSuite3>(kCwlVOviCacheSuite, 3);
    struct Fill {
        uint32_t format;
        int32_t width, height;
    };
    const Fill fills[] = {{kImportPixelFormat_BGRA, 640, 480},  // 1.2 MB frames
                          {kImportPixelFormat_BGRA, 800, 600},  // larger
                          {kImportPixelFormat_BGRA, 512, 512}}; // smaller
    constexpr int kFrames = 10;
    uint64_t before = 0;
    for (const Fill& f : fills) {
        SCOPED_TRACE(std::to_string(f.width) + "x" + std::to_string(f.height));
        if (&f == &fills[1])
            before = FK::GetFreshFrameMappingCount(); // the first fill maps fresh memory
        for (int n = 0; n < kFrames; ++n) {
            CwlVOviHandle h = nullptr;
            ASSERT_EQ(creator->CreatePictureFrame(&h, 2, f.format, f.width, f.height, 0, 0, 1, 1), 0);
            char* p = nullptr;
            ASSERT_EQ(vovi->GetPixels(h, 2, &p), 0);
            EXPECT_EQ(0, p[0] | p[size_t(f.width) * f.height * 4 - 1]) << "a new frame is transparent black";
            std::memset(p, 1 + n, size_t(f.width) * f.height * 4);
            ASSERT_EQ(cache->AddFrame(7, 0, h, n, 0, 0), 0);
            vovi->DisposeFrame(h);
        }
        const CwlVOviCacheFormat want{f.width, f.height, f.format};
        for (int n = 0; n < kFrames; ++n) {
            CwlVOviHandle found = nullptr;
            ASSERT_EQ(cache->FindFrame(7, 0, n, 1, &want, &found, 0, 0), 0);
            char* p = nullptr;
            vovi->GetPixels(found, 0, &p);
            EXPECT_EQ(1 + n, p[size_t(f.width) * f.height * 4 - 1]);
            vovi->DisposeFrame(found);
        }
        EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), size_t(kFrames));
        IngestHost::FrameCache::Purge(0);
    }
    EXPECT_EQ(before, FK::GetFreshFrameMappingCount());
}

// Strings made through the suite are the pool's strings.
TEST_F(SuitesTest, StringSuite)
{
    auto* s = Acquire<FwlStringSuite1>(kFwlStringSuite, 1);
    CwlSDKString str{};
    ASSERT_EQ(s->AllocateFromUTF16(u"/tmp/a b.mov", &str), 0);
    std::u16string text;
    ASSERT_TRUE(Zq::SDKString::Find(str, text));
    EXPECT_EQ(text, u"/tmp/a b.mov");
    CwlSDKString copy = str;
    EXPECT_EQ(s->DisposeString(&str), 0);
    EXPECT_LT(s->DisposeString(&copy), 0);
    EXPECT_LT(s->AllocateFromUTF16(nullptr, &str), 0);
}

struct ReadResult {
    std::promise<void> done;
    int32_t result = -99;
    uint32_t bytes = 0;
    void* context = nullptr;
};

void OnRead(int64_t, int32_t result, int64_t, void*, uint32_t bytes, uint32_t, void* context)
{
    auto* r = static_cast<ReadResult*>(context);
    r->result = result;
    r->bytes = bytes;
    r->context = context;
    r->done.set_value();
}

// Reads are queued, delivered once through the callback with their result,
// byte count and context; a read past the end delivers what is there.
TEST_F(SuitesTest, AsyncFileReader)
{
    const std::string path = mDir.File("data.bin");
    std::ofstream(path, std::ios::binary) << "0123456789abcdef";
    auto* strings = Acquire<FwlStringSuite1>(kFwlStringSuite, 1);
    auto* reader = Acquire<FwlAsyncFileReaderSuite1>(kFwlAsyncFileReaderSuite, 1);
    CwlSDKString name{};
    strings->AllocateFromUTF16(U16(path).c_str(), &name);
    int64_t handle = 0;
    ASSERT_EQ(reader->Open(&name, 0, &handle), 0);
    char buf[8] = {};
    const std::pair<int64_t, uint32_t> reads[] = {{4, 6}, {12, 8}, {100, 4}};
    for (const auto& [pos, want] : reads) {
        ReadResult r;
        auto done = r.done.get_future();
        ASSERT_EQ(reader->Read(handle, pos, want, buf, &OnRead, &r), 0);
        done.wait();
        EXPECT_EQ(r.result, 0);
        EXPECT_EQ(r.context, &r);
        EXPECT_EQ(r.bytes, std::min<uint32_t>(want, pos >= 16 ? 0 : uint32_t(16 - pos))) << pos;
        if (pos == 4) {
            EXPECT_EQ(std::string(buf, 6), "456789");
        }
    }
    EXPECT_EQ(reader->Close(handle), 0);
    EXPECT_LT(reader->Read(handle, 0, 1, buf, &OnRead, nullptr), 0);
    strings->DisposeString(&name);

    CwlSDKString missing{};
    strings->AllocateFromUTF16(U16(mDir.File("missing")).c_str(), &missing);
    EXPECT_LT(reader->Open(&missing, 0, &handle), 0);
    strings->DisposeString(&missing);
}

// Registered work runs once per queue request on the host's threads.
TEST_F(SuitesTest, ThreadedWork)
{
    auto* work = Acquire<CwlThreadedWorkSuite2>(kCwlThreadedWorkSuite, 2);
    struct Counter {
        std::mutex m;
        std::condition_variable cv;
        int runs = 0;
    } counter;
    int32_t reg = 0;
    ASSERT_EQ(work->RegisterForThreadedWork(
                  [](void* data) {
                      auto* c = static_cast<Counter*>(data);
                      std::lock_guard<std::mutex> g(c->m);
                      ++c->runs;
                      c->cv.notify_all();
                  },
                  &counter, &reg),
              0);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(work->QueueThreadedWork(reg), 0);
    {
        std::unique_lock<std::mutex> l(counter.m);
        ASSERT_TRUE(counter.cv.wait_for(l, std::chrono::seconds(10), [&] { return counter.runs == 5; }));
    }
    EXPECT_EQ(work->UnregisterForThreadedWork(reg), 0);
    EXPECT_LT(work->QueueThreadedWork(reg), 0);
    EXPECT_LT(work->Reserved0(), 0);
}

// The earlier run of SuitesTest.MediaAccelerator: registers the accelerator
// file it is told of (only when that test starts it).
TEST_F(SuitesTest, DISABLED_RegistersAcceleratorForALaterRun)
{
    const char* run = ::getenv("INGESTHOST_ACCEL_RUN");
    if (!run)
        GTEST_SKIP() << "started by SuitesTest.MediaAccelerator only";
    std::vector<std::string> parts;
    std::string part;
    for (std::istringstream in(run); std::getline(in, part);)
        parts.push_back(part);
    ASSERT_EQ(parts.size(), 4u);
    ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
    Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
    auto* accel = Acquire<CwlMediaAcceleratorSuite3>(kCwlMediaAcceleratorSuite, 3);
    std::ofstream(parts[2]) << "x";
    EXPECT_EQ(accel->RegisterAccelerator(parts[0].c_str(), parts[1].c_str(), U16(parts[2]).c_str(), u"acc",
                                         U16(parts[3]).c_str()),
              0);
    Zq::ZqFoundation::Shutdown();
}

// Accelerator files live in the Backend's media-cache folder and are
// registered in the media accelerator database: a later run (here a child
// process that registered and ended) finds them for the identifier and key
// of their media, and a cleaning of the media cache removes them.
TEST_F(SuitesTest, MediaAccelerator)
{
    // The media layer as the host starts it: the Backend and the database's classes.
    ASSERT_EQ(Zq::ZqFoundation::Initialize(), 0);
    Zq::ZqFoundation::RegisterGetDocumentIDAndContentStateFromPathFunction(nullptr);
    auto* accel = Acquire<CwlMediaAcceleratorSuite3>(kCwlMediaAcceleratorSuite, 3);
    const std::u16string media = U16(WriteClip(mDir, "m.tstclip", ""));
    char16_t folder[2048] = {};
    ASSERT_EQ(accel->GetAcceleratorFolder(media.c_str(), 2048, folder), 0);
    const std::u16string cacheFolder = BE::GetBackend()->GetMediaCacheSettings()->GetMediaCacheFolder();
    EXPECT_EQ(QDR::PathUtils::AddTrailingSlash(folder), QDR::PathUtils::AddTrailingSlash(cacheFolder));
    char16_t tiny[4];
    EXPECT_LT(accel->GetAcceleratorFolder(media.c_str(), 4, tiny), 0);

    char id[40] = {}, stamp[40] = {};
    ASSERT_EQ(accel->GetMediaIdentifier(media.c_str(), 0, id, stamp), 0);
    EXPECT_TRUE(zereviz::utility::Guid::Parse(std::string_view(id)).has_value()) << id;
    const std::string key = zereviz::utility::Guid::CreateUnique().AsStdString();

    const std::string accelFile = zereviz::utility::UTF16to8(QDR::PathUtils::AddTrailingSlash(folder)) + "m.acc";
    // The earlier run is this program again, started afresh (a fork of this
    // threaded process could stop on a lock another thread held).
    ::setenv("INGESTHOST_ACCEL_RUN",
             (std::string(id) + "\n" + key + "\n" + accelFile + "\n" + zereviz::utility::UTF16to8(media)).c_str(), 1);
    char exe[] = "/proc/self/exe";
    char filter[] = "--gtest_filter=SuitesTest.DISABLED_RegistersAcceleratorForALaterRun";
    char disabled[] = "--gtest_also_run_disabled_tests";
    char* argv[] = {exe, filter, disabled, nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, exe, nullptr, nullptr, argv, environ), 0);
    ::unsetenv("INGESTHOST_ACCEL_RUN");
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    char16_t found[2048] = {};
    ASSERT_EQ(accel->FindAccelerator(2048, found, id, key.c_str(), u"ACC"), 0);
    EXPECT_EQ(std::u16string(found), U16(accelFile));
    EXPECT_LT(accel->FindAccelerator(2048, found, id, "other", u"acc"), 0);
    EXPECT_LT(accel->FindAccelerator(2048, found, id, key.c_str(), u"qtindex"), 0);
    EXPECT_LT(accel->FindAccelerator(4, found, id, key.c_str(), u"acc"), 0);

    // A cleaning cannot vouch for the media's content here, so the file goes.
    {
        QDR::InterfaceRef<Zq::MediaAcceleratorDatabase> db(new Zq::MediaAcceleratorDatabase());
        std::atomic<bool> complete{false};
        struct Done : QDR::Listener {
            std::atomic<bool>* flag;
            void HandleMessage(const QDR::Message& m) override
            {
                if (QDR::OperationCompleteMessage::Matches(m))
                    *flag = true;
            }
        } done;
        done.flag = &complete;
        QDR::StationUtils::AddListener(db->GetStationID(), &done);
        ASSERT_TRUE(db->Start());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!complete && std::chrono::steady_clock::now() < deadline) {
            QDR::UILoop::DeliverPosted();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        QDR::StationUtils::RemoveListener(db->GetStationID(), &done);
        ASSERT_TRUE(complete);
    }
    EXPECT_FALSE(std::ifstream(accelFile).good());
    EXPECT_LT(accel->FindAccelerator(2048, found, id, key.c_str(), u"acc"), 0);

    // A registered file that vanished is not offered.
    std::ofstream(accelFile) << "y";
    ASSERT_EQ(accel->RegisterAccelerator(id, key.c_str(), U16(accelFile).c_str(), u"acc", media.c_str()), 0);
    ASSERT_EQ(accel->FindAccelerator(2048, found, id, key.c_str(), u"acc"), 0);
    std::remove(accelFile.c_str());
    EXPECT_LT(accel->FindAccelerator(2048, found, id, key.c_str(), u"acc"), 0);

    std::ofstream(zereviz::utility::UTF16to8(media), std::ios::app) << "frames=3\n";
    char id2[40] = {};
    ASSERT_EQ(accel->GetMediaIdentifier(media.c_str(), 0, id2, stamp), 0);
    EXPECT_STRNE(id, id2);
    EXPECT_LT(accel->GetMediaIdentifier(U16(mDir.File("none")).c_str(), 0, id2, stamp), 0);
    EXPECT_EQ(Zq::ZqFoundation::Shutdown(), 0);
}

// What plug-ins report to the memory manager and the file manager is kept.
TEST_F(SuitesTest, MemoryAndFileManagers)
{
    auto* mem = Acquire<CwlMemoryManagerSuite3>(kCwlMemoryManagerSuite, 3);
    auto* files = Acquire<ImporterFileManagerSuite2>(kImporterFileManagerSuite, 2);
    ASSERT_EQ(mem->ReserveMemory(42, 1 << 20), 0);
    EXPECT_EQ(IngestHost::GetReservedMemory(42), 1u << 20);
    ASSERT_EQ(mem->ReserveMemory(42, 0), 0);
    EXPECT_EQ(IngestHost::GetReservedMemory(42), 0u);
    ASSERT_EQ(files->SetOpenFileCount(7, 1, 4), 0);
    EXPECT_EQ(IngestHost::GetOpenFileCount(7, 1), 4);
    EXPECT_EQ(IngestHost::GetOpenFileCount(7, 0), 0);
    EXPECT_LT(files->SetOpenFileCount(7, 1, -1), 0);
}

} // namespace
} // namespace ingesttest
