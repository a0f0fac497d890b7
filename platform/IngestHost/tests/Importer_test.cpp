// Opening sources through the media-information factory: the streams the
// importer describes, frames and samples as it delivers them, the codes of
// failed opens, the registry of importers, synthetic sources and XMP.
#include <fcntl.h>
#include <sys/stat.h>

#include <atomic>
#include <csignal>
#include <filesystem>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <thread>
#include <chrono>

#include "QDR/Station.h"

#include "FrameKit/FrameKit.h"
#include "ImportedFile.h"
#include "ImporterCache.h"
#include "Metadata.h"
#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterModule.h"
#include "TestSupport.h"

namespace ingesttest {
namespace {

using qelmediatypes::TickTime;

class ImporterTest : public HostTest {};

// The file's streams, with the rates and sizes the importer reported.
TEST_F(ImporterTest, DescribesStreams)
{
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(Open(WriteClip(mDir, "clip.tstclip", "width=64\nheight=48\nrate=25/1\nframes=50\n"), info), 0);
    ASSERT_EQ(info->GetStreamCount(), 2u);
    EXPECT_EQ(info->GetStreamMediaType(0), BE::kMediaType_Video);
    EXPECT_EQ(info->GetStreamMediaType(1), BE::kMediaType_Audio);
    EXPECT_FALSE(info->IsPending());
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    BE::VideoStreamInfo v;
    ASSERT_EQ(inst->GetVideoInfo(0, v), 0);
    EXPECT_EQ(v.frameRate, qelmediatypes::kFrameRate_VideoPAL);
    EXPECT_EQ(v.bounds, BE::FrameRect(0, 0, 64, 48));
    EXPECT_EQ(v.duration, TickTime(2.0));
    BE::AudioStreamInfo a;
    ASSERT_EQ(inst->GetAudioInfo(1, a), 0);
    EXPECT_EQ(a.sampleRate, qelmediatypes::kFrameRate_Audio44100);
    EXPECT_EQ(a.channelType, Kvx::kAudioChannelType_Mono);
    EXPECT_EQ(a.duration, TickTime(2.0));
    EXPECT_NE(inst->GetVideoInfo(1, v), 0);
}

// An audio length whose tick count does not fit 64 bits leaves the
// duration unset rather than a wrapped product.
TEST_F(ImporterTest, AudioDurationBeyondTicksStaysUnset)
{
    BE::Deprecated::IMediaInfoRef info;
    // 2e9 frames at 1/1000 fps: 9.6e16 samples at 48 kHz.
    const std::string path =
        WriteClip(mDir, "long.tstclip", "video=0\nrate=1/1000\nframes=2000000000\naudiorate=48000\nchannels=1\n");
    if (Open(path, info) != 0)
        return; // refused as implausible: nothing wrong is described either
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    ASSERT_TRUE(inst);
    BE::AudioStreamInfo a;
    ASSERT_EQ(inst->GetAudioInfo(0, a), 0);
    EXPECT_EQ(a.duration, TickTime());
}

// An importer whose file information comes after the open gives pending
// information with a station of its own; the caller's defaults stand in
// until the information arrives, then one change message goes out there
// and the real streams are described.
TEST_F(ImporterTest, PendingOpenGoesOnLater)
{
    struct ChangeListener : QDR::Listener {
        void HandleMessage(const QDR::Message& m) override { changes += BE::MediaInfoChangedMessage::Matches(m); }
        std::atomic<int> changes{0};
    } listener;
    auto factory = Factory();
    ASSERT_TRUE(factory);
    bool pending = false;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    const std::string path =
        WriteClip(mDir, "late.tstclip", "width=64\nheight=48\nrate=25/1\nframes=50\npending=200\n");
    ASSERT_EQ(factory->OpenFile(U16(path), qelmediatypes::kFrameRate_VideoNTSC, qelmediatypes::kFrameRate_Audio32000,
                                BE::FrameRect(0, 0, 720, 480), qelmediatypes::kPixelAspectRatio_Square, false, pending,
                                info, xmp, props, true),
              0);
    ASSERT_TRUE(info);
    const QDR::ImmutableString station = info->GetStationName();
    ASSERT_FALSE(station.empty());
    ASSERT_TRUE(QDR::StationUtils::AddListener(station, &listener));
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    BE::VideoStreamInfo v;
    if (info->IsPending()) {
        EXPECT_TRUE(pending);
        ASSERT_EQ(inst->GetVideoInfo(0, v), 0);
        EXPECT_EQ(v.bounds, BE::FrameRect(0, 0, 720, 480));
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (listener.changes.load() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(listener.changes.load(), 1);
    EXPECT_FALSE(info->IsPending());
    ASSERT_EQ(info->GetStreamCount(), 2u);
    ASSERT_EQ(inst->GetVideoInfo(0, v), 0);
    EXPECT_EQ(v.bounds, BE::FrameRect(0, 0, 64, 48));
    EXPECT_EQ(v.frameRate, qelmediatypes::kFrameRate_VideoPAL);
    QDR::StationUtils::RemoveListener(station, &listener);
    // Information that is never pending has no station of its own.
    BE::Deprecated::IMediaInfoRef plain;
    ASSERT_EQ(Open(WriteClip(mDir, "plain.tstclip", "frames=5\n"), plain), 0);
    EXPECT_TRUE(plain->GetStationName().empty());
    EXPECT_FALSE(plain->IsPending());
}

// Releasing pending information while its importer is still working stops
// the asking; nothing is left behind.
TEST_F(ImporterTest, PendingInformationReleasedEarly)
{
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(Open(WriteClip(mDir, "early.tstclip", "pending=60000\n"), info), 0);
    EXPECT_TRUE(info->IsPending());
    info = nullptr;
}

// Frame n carries the importer's pattern for n, past the end the last frame.
TEST_F(ImporterTest, DeliversFramesOfThePattern)
{
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(Open(WriteClip(mDir, "clip.tstclip", "width=32\nheight=16\nrate=25/1\nframes=10\n"), info), 0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    const std::pair<double, int64_t> cases[] = {{0.0, 0}, {0.28, 7}, {0.399, 9}, {5.0, 9}};
    for (const auto& [seconds, n] : cases) {
        BE::VideoFrameRef f;
        ASSERT_EQ(inst->GetVideoFrame(0, TickTime(seconds), f), 0) << seconds;
        ASSERT_EQ(f->GetPixelFormat(), Kvx::kPixelFormat_BGRA_4444_8u);
        ASSERT_EQ(f->GetBounds().Width(), 32);
        for (int32_t y : {0, 1, 15}) {
            for (int32_t x : {0, 5, 31}) {
                const auto* p = static_cast<const uint8_t*>(f->GetPixels()) + y * f->GetRowBytes() + x * 4;
                const testclip::Pixel want = testclip::PixelAt(n, x, y, 32, 16);
                EXPECT_EQ(p[0], want.b) << seconds << " " << x << "," << y;
                EXPECT_EQ(p[1], want.g);
                EXPECT_EQ(p[2], want.r);
                EXPECT_EQ(p[3], want.a);
            }
        }
    }
}

// Samples come from the requested position; before zero and past the end
// the buffers are silent.
TEST_F(ImporterTest, DeliversSamples)
{
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(
        Open(WriteClip(mDir, "clip.tstclip", "rate=25/1\nframes=1\naudiorate=48000\nchannels=2\ntone=440\n"), info), 0);
    BE::IImporterInstanceRef inst = info->GetImporterInstance();
    const int64_t tpf = qelmediatypes::kFrameRate_Audio48000.GetTicksPerFrame();
    std::vector<float> l(100, 9.0f), r(100, 9.0f);
    float* ch[2] = {l.data(), r.data()};
    ASSERT_EQ(inst->GetAudioSamples(1, TickTime::TicksToTime(-10 * tpf), 100, ch), 0);
    EXPECT_EQ(l[9], 0.0f);
    EXPECT_FLOAT_EQ(l[15], testclip::ToneSample(5, 0, 440, 48000));
    EXPECT_FLOAT_EQ(r[15], testclip::ToneSample(5, 1, 440, 48000));
    // One frame at 25 fps is 1920 samples; the last 50 asked are past it.
    ASSERT_EQ(inst->GetAudioSamples(1, TickTime::TicksToTime(1870 * tpf), 100, ch), 0);
    EXPECT_FLOAT_EQ(l[49], testclip::ToneSample(1919, 0, 440, 48000));
    EXPECT_EQ(l[50], 0.0f);
    EXPECT_EQ(r[99], 0.0f);
}

// A closed file's cached blocks go with it: no later open gets its key, and
// a queue of many sources kept every closed file's blocks up to the cache's
// budget. The other file's block stays until that file closes.
TEST_F(ImporterTest, ClosedFileLeavesNothingCached)
{
    Ingest::ImporterModule::Ptr module;
    ASSERT_EQ(Ingest::ImporterModule::Load(U16(QVT_TESTIMPORTER_PATH), module), QDR::kSuccess);
    const std::string path = WriteClip(mDir, "clip.tstclip", "rate=25/1\nframes=1\naudiorate=48000\nchannels=2\n");
    const CwlVOviCreator2Suite3* creator = IngestHost::GetVOviCreatorSuite();
    const CwlVOviCacheSuite3* cache = IngestHost::GetVOviCacheSuite();
    const CwlVOviSuite1* vovi = IngestHost::GetVOviSuite();
    auto addBlock = [&](int32_t key) {
        CwlVOviHandle h = nullptr;
        ASSERT_EQ(creator->CreateMemoryFrame(&h, 2, 4096, 4096), 0);
        ASSERT_EQ(cache->AddMemoryFrame(key, 0, h), 0);
        vovi->DisposeFrame(h); // the cache keeps its own reference
    };
    IngestHost::FrameCache::Purge(0);
    QDR::InterfaceRef<Ingest::ImportedFile> first, second;
    ASSERT_EQ(Ingest::ImportedFile::Open(module, U16(path), false, first), 0);
    ASSERT_EQ(Ingest::ImportedFile::Open(module, U16(path), false, second), 0);
    ASSERT_NE(first->GetFileKey(), second->GetFileKey());
    const int32_t secondKey = second->GetFileKey();
    addBlock(first->GetFileKey());
    addBlock(secondKey);
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 2u);
    first = nullptr;
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 1u);
    CwlVOviHandle found = nullptr;
    ASSERT_EQ(cache->FindMemoryFrame(secondKey, 0, &found), 0);
    vovi->DisposeFrame(found);
    second = nullptr;
    EXPECT_EQ(IngestHost::FrameCache::GetEntryCount(), 0u);
    EXPECT_EQ(IngestHost::FrameCache::GetCachedBytes(), 0u);
}

// A failed open gives the host code the engine turns into its message.
TEST_F(ImporterTest, FailedOpensGiveMappedCodes)
{
    std::ofstream(mDir.File("junk.tstclip")) << "not a clip\n";
    std::ofstream(mDir.File("clip.unknown")) << "QVTTESTCLIP\n";
    const std::pair<std::string, QDR::Result> cases[] = {
        {mDir.File("missing.tstclip"), IngestHost::kResultFileOpenFailed},
        {mDir.File("junk.tstclip"), IngestHost::kResultBadFile},
        {WriteClip(mDir, "open.tstclip", "fail=open\n"), IngestHost::kResultFileOpenFailed},
        {WriteClip(mDir, "info.tstclip", "fail=info\n"), IngestHost::kResultUnsupportedCompression},
        {WriteClip(mDir, "size.tstclip", "width=0\n"), IngestHost::kResultBadFile},
        // Rates outside one frame an hour to 1,000 frames a second.
        {WriteClip(mDir, "slow.tstclip", "rate=1/3601\n"), IngestHost::kResultBadFile},
        {WriteClip(mDir, "fast.tstclip", "rate=1001/1\n"), IngestHost::kResultBadFile},
        {WriteClip(mDir, "card.tstclip", "rate=25/8388608\n"), IngestHost::kResultBadFile},
        // A mono stream that the one before announced, damaged: no clip
        // without it.
        {WriteClip(mDir, "stream.tstclip", "audiorate=48000\naudiostreams=2\nfail=stream\n"),
         IngestHost::kResultBadFile},
        {mDir.File("clip.unknown"), IngestHost::kResultImporterNotFound},
        {mDir.Path(), IngestHost::kResultFileOpenFailed},
    };
    for (const auto& [path, code] : cases) {
        BE::Deprecated::IMediaInfoRef info;
        EXPECT_EQ(Open(path, info), code) << path;
        EXPECT_FALSE(info) << path;
    }
    // The ends of the range open.
    for (const char* rate : {"rate=1/3600\n", "rate=1000/1\n"}) {
        BE::Deprecated::IMediaInfoRef info;
        EXPECT_EQ(Open(WriteClip(mDir, "edge.tstclip", std::string(rate) + "frames=1\n"), info), 0) << rate;
    }
}

// Each cause an importer names reaches the user as its own text: a sample
// depth or a colour model the importer does not take is neither a damaged
// file nor a compression.
TEST(ImporterResults, CausesMapToTheirOwnCodes)
{
    const std::pair<int32_t, QDR::Result> cases[] = {
        {kImportResultSuccess, QDR::kSuccess},
        {kImportResultBadFile, IngestHost::kResultBadFile},
        {kImportResultUnsupportedCompression, IngestHost::kResultUnsupportedCompression},
        {kImportResultUnsupportedLayout, IngestHost::kResultUnsupportedAudioFormat},
        {kImportResultUnsupportedSamples, IngestHost::kResultUnsupportedBitDepth},
        {kImportResultUnsupportedColour, IngestHost::kResultUnsupportedColourModel},
        {kImportResultCannotOpen, IngestHost::kResultFileOpenFailed},
    };
    for (const auto& [importer, host] : cases)
        EXPECT_EQ(IngestHost::MapImporterResult(importer), host) << importer;
}

// Two files of one importer read from two threads reach the importer one
// call at a time: its audio read fails when another call is inside.
TEST_F(ImporterTest, CallsIntoOneImporterAreSerialised)
{
    BE::Deprecated::IMediaInfoRef a, b;
    ASSERT_EQ(Open(WriteClip(mDir, "a.tstclip", "exclusive=1\n"), a), 0);
    ASSERT_EQ(Open(WriteClip(mDir, "b.tstclip", "exclusive=1\n"), b), 0);
    std::atomic<int> failures{0};
    auto reader = [&failures](const BE::Deprecated::IMediaInfoRef& info) {
        BE::IImporterInstanceRef inst = info->GetImporterInstance();
        float buf[64];
        float* chans[1] = {buf};
        for (int i = 0; i < 4; ++i)
            if (inst->GetAudioSamples(1, TickTime::TicksToTime(0), 64, chans) != 0)
                ++failures;
    };
    std::thread t1(reader, a), t2(reader, b);
    t1.join();
    t2.join();
    EXPECT_EQ(failures.load(), 0);
}

// A frame that cannot be made is a failure, not a crash.
TEST_F(ImporterTest, FailedFrameIsReported)
{
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(Open(WriteClip(mDir, "clip.tstclip", "fail=frame\n"), info), 0);
    BE::VideoFrameRef f;
    EXPECT_EQ(info->GetImporterInstance()->GetVideoFrame(0, qelmediatypes::kTime_Zero, f),
              IngestHost::kResultDecompressionError);
    EXPECT_FALSE(f);
}

#if defined(__SANITIZE_ADDRESS__)
#define INGESTTEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define INGESTTEST_ASAN 1
#endif
#endif

// An importer that crashes inside a call takes down only the process it
// runs in; the child dies, this process goes on opening files.
TEST_F(ImporterTest, CrashInAChildLeavesTheHostRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
#if INGESTTEST_ASAN
    // AddressSanitizer catches the fault, reports it and exits with 1.
    const auto crashed = ::testing::ExitedWithCode(1);
    const char* const report = "SEGV";
#elif defined(__SANITIZE_THREAD__)
    // ThreadSanitizer catches it too, and exits with its own code.
    const auto crashed = ::testing::ExitedWithCode(66);
    const char* const report = "SEGV";
#else
    const auto crashed = ::testing::KilledBySignal(SIGSEGV);
    const char* const report = "";
#endif
    const std::string crashing = WriteClip(mDir, "crash.tstclip", "crash=frame\n");
    EXPECT_EXIT(
        {
            BE::Deprecated::IMediaInfoRef info;
            const bool opened = Open(crashing, info) == 0;
            // This child made its own folder and dies before its fixture
            // could remove it; the clip was read when it opened.
            std::error_code ec;
            std::filesystem::remove_all(mDir.Path(), ec);
            if (opened) {
                BE::VideoFrameRef f;
                info->GetImporterInstance()->GetVideoFrame(0, TickTime(0.04), f);
            }
            std::exit(0);
        },
        crashed, report);
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(Open(crashing, info), 0);
    BE::VideoFrameRef f;
    EXPECT_EQ(info->GetImporterInstance()->GetVideoFrame(0, qelmediatypes::kTime_Zero, f), 0);
}

// The registry lists the importer with its file types.
TEST_F(ImporterTest, RegistryListsFileTypes)
{
    auto registry = QDR::CreateClassInstanceRef<Zq::IImporterRegistry>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(registry);
    std::vector<Zq::IImporterInfoRef> importers;
    registry->GetImporters(importers);
    ASSERT_EQ(importers.size(), 1u);
    EXPECT_EQ(importers[0]->GetImporterCode(), testclip::kImporterCode);
    std::vector<Zq::FileTypeEntry> entries;
    importers[0]->GetFileTypeEntries(entries);
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].description, u"Test Clip");
    EXPECT_EQ(entries[0].patterns, u"*.tstclip;*.tclip");
    auto factory = Factory();
    EXPECT_TRUE(factory->HasImporterForFileType(testclip::kImporterCode));
    EXPECT_FALSE(factory->HasImporterForFileType(0x58585858));
}

// Importers installed in a plug-in folder are found again after the
// importers were unloaded (a host that stops and starts its libraries).
TEST_F(ImporterTest, InstalledImportersLoadAgainAfterAnUnload)
{
    IngestHost::UnloadImporters();
    const std::filesystem::path folder = ::getenv("QVT_USER_PLUGINS_DIR");
    std::filesystem::create_directories(folder);
    const std::filesystem::path installed = folder / "installed.klx";
    std::filesystem::copy_file(QVT_TESTIMPORTER_PATH, installed, std::filesystem::copy_options::overwrite_existing);
    for (int round = 0; round < 2; ++round) {
        IngestHost::LoadInstalledImporters();
        auto registry = QDR::CreateClassInstanceRef<Zq::IImporterRegistry>(Zq::kMediaInfoFactoryClassID);
        ASSERT_TRUE(registry);
        std::vector<Zq::IImporterInfoRef> importers;
        registry->GetImporters(importers);
        ASSERT_EQ(importers.size(), 1u) << "round " << round;
        EXPECT_EQ(importers[0]->GetModulePath(), U16(installed.string()));
        IngestHost::UnloadImporters();
    }
    std::filesystem::remove(installed);
}

// An installed importer that the cache knows from an earlier scan is not
// loaded at the next one: its code, start-up record and formats come from
// the cache, and its first call loads it and sends start-up and the format
// requests, then the call itself. A file changed since, a damaged cache or
// one of another language loads the importer at the scan again.
TEST_F(ImporterTest, CachedImportersLoadAtTheirFirstCall)
{
    const std::filesystem::path folder = ::getenv("QVT_USER_PLUGINS_DIR");
    std::filesystem::create_directories(folder);
    const std::filesystem::path installed = folder / "cached.klx";
    std::filesystem::copy_file(QVT_TESTIMPORTER_PATH, installed, std::filesystem::copy_options::overwrite_existing);
    const std::string log = mDir.File("selectors.log");
    ::setenv("TESTIMPORTER_LOG", log.c_str(), 1);
    auto seen = [&] {
        std::ifstream in(log);
        std::string all, line;
        while (std::getline(in, line))
            all += line + " ";
        return all;
    };
    // The importers unloaded and the folders scanned again: the installed one.
    auto scan = [&] {
        IngestHost::UnloadImporters();
        std::remove(log.c_str());
        IngestHost::LoadInstalledImporters();
        for (const auto& m : Ingest::GetLoadedImporters())
            if (m->GetPath() == U16(installed.string()))
                return m;
        return Ingest::ImporterModule::Ptr();
    };
    auto first = scan();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->IsLoaded());
    EXPECT_EQ(seen(), "0 14 14 ");
    const uint32_t code = first->GetImporterCode();
    const ImportInitRecord init = first->GetInitRecord();
    const std::vector<Ingest::ImporterFormat> formats = first->GetFormats();
    first.reset();

    auto cached = scan();
    ASSERT_TRUE(cached);
    EXPECT_FALSE(cached->IsLoaded());
    EXPECT_EQ(seen(), "");
    EXPECT_EQ(cached->GetImporterCode(), code);
    EXPECT_EQ(std::memcmp(&cached->GetInitRecord(), &init, sizeof init), 0);
    ASSERT_EQ(cached->GetFormats().size(), formats.size());
    for (size_t i = 0; i < formats.size(); ++i) {
        EXPECT_EQ(cached->GetFormats()[i].fileType, formats[i].fileType);
        EXPECT_EQ(cached->GetFormats()[i].flags, formats[i].flags);
        EXPECT_EQ(cached->GetFormats()[i].name, formats[i].name);
        EXPECT_EQ(cached->GetFormats()[i].shortName, formats[i].shortName);
        EXPECT_EQ(cached->GetFormats()[i].extensions, formats[i].extensions);
    }
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(Open(WriteClip(mDir, "c.tstclip", "width=64\nheight=48\nrate=25/1\nframes=5\n"), info), 0);
    EXPECT_TRUE(cached->IsLoaded());
    EXPECT_EQ(seen().rfind("0 14 14 39 37 ", 0), 0u) << seen();
    info = nullptr;
    cached.reset();

    const std::string cacheFile = Ingest::cache::CacheFile();
    ASSERT_TRUE(std::filesystem::exists(cacheFile));
    std::stringstream original;
    original << std::ifstream(cacheFile).rdbuf();
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"file changed",
         [&] {
             const auto now = std::filesystem::last_write_time(installed);
             std::filesystem::last_write_time(installed, now + std::chrono::seconds(2));
         }},
        {"damaged cache",
         [&] { std::ofstream(cacheFile) << original.str().substr(0, original.str().size() / 2) << "x y\n"; }},
        {"another language",
         [&] {
             std::string text = original.str();
             const size_t at = text.find("\nL "), end = text.find('\n', at + 1);
             std::ofstream(cacheFile) << text.replace(at, end - at, "\nL 7878");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(scan()->IsLoaded()) << "the cache knows the importer before the change";
        c.change();
        auto again = scan();
        ASSERT_TRUE(again);
        EXPECT_TRUE(again->IsLoaded());
        EXPECT_EQ(seen(), "0 14 14 ");
    }
    IngestHost::UnloadImporters();
    ::unsetenv("TESTIMPORTER_LOG");
    std::filesystem::remove(installed);
}

// Synthetic sources are opened by generator name, without a file.
TEST_F(ImporterTest, SyntheticSources)
{
    auto synth = QDR::CreateClassInstanceRef<Zq::ISyntheticImporter>(Zq::kMediaInfoFactoryClassID);
    ASSERT_TRUE(synth);
    const std::pair<std::u16string, bool> names[] = {
        {u"Synthetic:TSTI:x", true}, {u"synthetic:TSTI:x", false}, {u"Synthetic", false}, {u"/a/Synthetic:b", false}};
    for (const auto& [name, expected] : names)
        EXPECT_EQ(synth->IsSyntheticMediaPath(name), expected);
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(synth->CreateSyntheticMediaInfo(u"TSTI", u"", {}, {}, {}, {}, xmp, props, info, u"dummy"), 0);
    EXPECT_EQ(info->GetPath(), u"Synthetic:TSTI:");
    BE::VideoFrameRef f;
    EXPECT_EQ(info->GetImporterInstance()->GetVideoFrame(0, qelmediatypes::kTime_Zero, f), 0);
    EXPECT_EQ(props[u"ImporterName"], u"Test Clip");
    EXPECT_EQ(synth->CreateSyntheticMediaInfo(u"NOPE", u"", {}, {}, {}, {}, xmp, props, info, u"dummy"),
              IngestHost::kResultImporterNotFound);
    // Through the file-open face too.
    BE::Deprecated::IMediaInfoRef again;
    EXPECT_EQ(Open("Synthetic:TSTI:any", again), 0);
}

// The XMP packet inside a file comes with the open and from a read by path.
TEST_F(ImporterTest, FindsXMPPacket)
{
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"
        "<?xpacket end=\"w\"?>";
    const std::string path = WriteClip(mDir, "x.tstclip", "width=8\n# " + packet + "\n");
    auto factory = Factory();
    bool pending = false;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    BE::Deprecated::IMediaInfoRef info;
    ASSERT_EQ(factory->OpenFile(U16(path), {}, {}, {}, {}, false, pending, info, xmp, props, true), 0);
    EXPECT_EQ(std::string(xmp.begin(), xmp.end()), packet);
    auto xmpFace = QDR::QueryInterfaceRef<BE::IMediaInfoXMP>(info);
    ASSERT_TRUE(xmpFace);
    Kvx::BinaryData again;
    ASSERT_EQ(xmpFace->GetXMP(Kvx::BinaryData(), 0, 0, again), 0);
    EXPECT_EQ(again, xmp);

    Kvx::BinaryData read;
    bool found = false, writable = false;
    ASSERT_EQ(IngestHost::ReadMetadataFromPath(U16(path), false, read, found, writable), 0);
    EXPECT_TRUE(found);
    EXPECT_TRUE(writable);
    EXPECT_EQ(read, xmp);
    const std::string plain = WriteClip(mDir, "plain.tstclip", "");
    ASSERT_EQ(IngestHost::ReadMetadataFromPath(U16(plain), false, read, found, writable), 0);
    EXPECT_FALSE(found);
    EXPECT_NE(IngestHost::ReadMetadataFromPath(U16(mDir.File("none")), false, read, found, writable), 0);
}

// A source opened again is not scanned again while it and its side-car stay
// as they were; each kind of change is seen at the next open, and a file
// written too recently for its times to tell is scanned at every open.
TEST_F(ImporterTest, SourceXMPIsScannedAgainOnlyWhenTheFileChanged)
{
    const auto packet = [](const std::string& tag) {
        return "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\" t=\"" +
               tag + "\"/><?xpacket end=\"w\"?>";
    };
    const std::string path = mDir.File("s.tstclip");
    const std::string sidecar = mDir.File("s.xmp");
    const std::string other = mDir.File("other.tstclip");
    const auto write = [&](const std::string& file, const std::string& tag) {
        WriteClip(mDir, std::filesystem::path(file).filename().string(), "width=8\n# " + packet(tag) + "\n");
    };
    const auto setModified = [](const std::string& file, time_t seconds) {
        const timespec times[2] = {{seconds, 0}, {seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    };
    const auto statOf = [](const std::string& file) {
        struct stat st {};
        EXPECT_EQ(::stat(file.c_str(), &st), 0);
        return st;
    };
    // Until the clock has passed the file's change time, so a change now
    // gives it another one.
    const auto nextTick = [&](const std::string& file) {
        const timespec was = statOf(file).st_ctim;
        const std::string probe = mDir.File("probe");
        for (int i = 0; i < 5000; ++i) {
            std::ofstream(probe) << i;
            const timespec now = statOf(probe).st_ctim;
            if (now.tv_sec != was.tv_sec || now.tv_nsec != was.tv_nsec)
                return;
            std::this_thread::yield();
        }
        ADD_FAILURE() << "the file times never moved";
    };
    const auto open = [&](std::string& outPacket) {
        auto factory = Factory();
        bool pending = false;
        Kvx::BinaryData xmp;
        Zq::PropertyTextMap props;
        BE::Deprecated::IMediaInfoRef info;
        const uint64_t before = Ingest::SourceXMPScans();
        EXPECT_EQ(factory->OpenFile(U16(path), {}, {}, {}, {}, false, pending, info, xmp, props, true), 0);
        outPacket.assign(xmp.begin(), xmp.end());
        return Ingest::SourceXMPScans() - before;
    };
    struct ClockAhead {
        ClockAhead() { Ingest::SetSourceXMPClockAheadForTesting(3600); }
        ~ClockAhead() { Ingest::SetSourceXMPClockAheadForTesting(0); }
    };
    std::optional<ClockAhead> ahead(std::in_place);
    write(path, "a");
    setModified(path, 1000000000);
    std::string got;
    EXPECT_EQ(open(got), 1u);
    EXPECT_EQ(got, packet("a"));
    EXPECT_EQ(open(got), 0u) << "unchanged";
    EXPECT_EQ(got, packet("a"));
    struct Case {
        const char* change;
        std::function<void()> make;
        std::string expected;
    };
    const Case cases[] = {
        {"rewritten, its size and time kept",
         [&] {
             nextTick(path);
             write(path, "b");
             setModified(path, 1000000000);
         },
         packet("b")},
        {"rewritten at another time", [&] { write(path, "c"), setModified(path, 1000000100); }, packet("c")},
        {"grown, its time kept", [&] { write(path, "dd"), setModified(path, 1000000100); }, packet("dd")},
        {"replaced by another file of the same size and time",
         [&] {
             write(other, "ee");
             setModified(other, 1000000100);
             std::filesystem::rename(other, path);
         },
         packet("ee")},
        {"a side-car added",
         [&] {
             std::ofstream(sidecar) << packet("side");
             setModified(sidecar, 1000000000);
         },
         packet("side")},
        {"the side-car rewritten",
         [&] {
             std::ofstream(sidecar) << packet("SIDE");
             setModified(sidecar, 1000000000);
         },
         packet("SIDE")},
        {"the side-car removed", [&] { std::filesystem::remove(sidecar); }, packet("ee")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        EXPECT_EQ(open(got), 1u);
        EXPECT_EQ(got, c.expected);
        EXPECT_EQ(open(got), 0u) << "kept again";
        EXPECT_EQ(got, c.expected);
    }
    // On the real clock a file just written is not kept.
    ahead.reset();
    write(path, "f");
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(open(got), 1u);
        EXPECT_EQ(got, packet("f"));
    }
}

// A packet is looked for near the start and the end of a file only, so a
// large file is not read through: one in the middle of a sparse 1 GiB file
// is not found, one at its start or end is.
TEST_F(ImporterTest, XMPIsLookedForNearTheEndsOnly)
{
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"
        "<?xpacket end=\"r\"?>";
    const uint64_t size = uint64_t(1) << 30;
    const std::pair<uint64_t, bool> cases[] = {{0, true}, {size / 2, false}, {size - packet.size(), true}};
    for (const auto& [at, expected] : cases) {
        const std::string path = mDir.File("big.bin");
        std::filesystem::remove(path);
        std::ofstream(path, std::ios::binary).close();
        std::filesystem::resize_file(path, size);
        {
            std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
            f.seekp(std::streamoff(at));
            f.write(packet.data(), std::streamsize(packet.size()));
        }
        Kvx::BinaryData read;
        bool found = !expected, writable = true;
        ASSERT_EQ(IngestHost::ReadMetadataFromPath(U16(path), false, read, found, writable), 0);
        EXPECT_EQ(found, expected) << at;
        if (expected) {
            EXPECT_EQ(std::string(read.begin(), read.end()), packet) << at;
            EXPECT_FALSE(writable);
        }
    }
}

// The scan reads a file in pieces: a packet whose wrapper falls across
// one piece's end, in bytes full of the marker's first character, is found
// whole, and a wrapper begun but never ended gives none.
TEST_F(ImporterTest, XMPFoundWhereverItsWrapperFallsInTheScan)
{
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"
        "<?xpacket end=\"w\"?>";
    constexpr size_t kPiece = size_t(1) << 20;
    struct Case {
        size_t at;
        bool ended;
    } cases[] = {{kPiece - 1, true}, {kPiece - 8, true},  {kPiece - 16, true},    {kPiece - 17, true},
                 {kPiece, true},     {kPiece - 40, true}, {2 * kPiece - 5, true}, {100, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        // Media-like bytes: "<?xpacket" cut short and '<' every few bytes.
        std::string bytes(3 * kPiece, '\0');
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = "<?xpacket bxyz<<?"[i % 17];
        std::string wrapper = c.ended ? packet : packet.substr(0, packet.find("<?xpacket end"));
        bytes.replace(c.at, wrapper.size(), wrapper);
        const std::string path = mDir.File("pieces.bin");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        Kvx::BinaryData read;
        bool found = !c.ended, writable = false;
        ASSERT_EQ(IngestHost::ReadMetadataFromPath(U16(path), false, read, found, writable), 0);
        EXPECT_EQ(found, c.ended);
        if (c.ended) {
            EXPECT_EQ(std::string(read.begin(), read.end()), packet);
            EXPECT_TRUE(writable);
        }
    }
}

// A file without a handler is scanned in its first and last 4 MiB: a packet
// whose marker begins anywhere before the head's limit is found, even when
// the marker itself runs past it; one that begins between the two windows is
// not looked for.
TEST_F(ImporterTest, XMPFoundWhereverItsMarkerBeginsBeforeTheScanLimit)
{
    const std::string packet =
        "<?xpacket begin=\"\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?><x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>"
        "<?xpacket end=\"w\"?>";
    constexpr size_t kLimit = size_t(4) << 20;
    struct Case {
        size_t at;
        bool found;
    } cases[] = {{kLimit - 200, true}, {kLimit - 16, true}, {kLimit - 15, true}, {kLimit - 5, true},
                 {kLimit - 1, true},   {kLimit, false},     {kLimit + 1, false}};
    std::string filler(9 * (size_t(1) << 20), '\0');
    for (size_t i = 0; i < filler.size(); ++i)
        filler[i] = "<?xpacket bxyz<<?"[i % 17];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        std::string bytes = filler;
        bytes.replace(c.at, packet.size(), packet);
        const std::string path = mDir.File("limit.bin");
        std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
        Kvx::BinaryData read;
        bool found = !c.found, writable = false;
        ASSERT_EQ(IngestHost::ReadMetadataFromPath(U16(path), false, read, found, writable), 0);
        EXPECT_EQ(found, c.found);
        if (c.found) {
            EXPECT_EQ(std::string(read.begin(), read.end()), packet);
        }
    }
}

} // namespace
} // namespace ingesttest
