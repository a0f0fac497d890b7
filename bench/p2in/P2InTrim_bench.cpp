// A trimmed copy through selector 44 beside ffmpeg cutting the same ranges
// of the same files: the middle half of a DV25 clip with four channels
// (video and each channel, "-ss", "-t", "-c copy -f mxf_opatom"). The ratio
// counter is ffmpeg's time / ours (target at least 0.8).
// QVT_BENCH_TRIM_SECONDS (default 600) sets the clip's length.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "ImporterBench.h"
#include "IngestHost/ImportedFileServices.h"
#include "IngestHost/IngestHost.h"
#include "MxfTestSupport.h"
#include "P2In/MxfKit.h"
#include "QDR/Directory.h"
#include "qelcore/String.h"

namespace {

namespace fs = std::filesystem;
using namespace MXF::SDK;
using Templates::SharedPtr;

// Builds a card with one DV25 video file and four mono channel files, then times one CopyRange
// call against five ffmpeg cuts added together. Start() has to run first: it registers the
// dictionary folder and starts the kit, which WriteChannel needs when TheClip() makes the channel
// files. The copy service is asked of the importer instance opened on the video file. The card and
// the outputs live in the one scratch folder, which goes when the process ends unless it is to be
// kept.
struct Scratch {
    fs::path root = qvtbench::MakeScratchDir("p2in-trim-bench");
    ~Scratch()
    {
        if (!qvtbench::KeepDir()) {
            // With an error code the removal reports a failure instead of throwing, which in a
            // destructor would end the process.
            std::error_code ec;
            fs::remove_all(root, ec);
        }
    }
};
Scratch& TheScratch()
{
    static Scratch s;
    return s;
}

// Raw bytes handed out as the writer reads them.
class BytesSource : public DataIO::SliceSource {
public:
    explicit BytesSource(std::vector<uint8_t> bytes) : mBytes(std::move(bytes)) {}
    DataIO::Slice read(uint64_t count) override
    {
        // Gives at least 65536 bytes while that many are left. For 200000 bytes, small requests
        // return 65536 three times and then 3392; after that the slice is empty.
        const uint64_t n = std::min<uint64_t>(std::max<uint64_t>(count, 65536), mBytes.size() - mPos);
        auto block = DataIO::Memory::MemoryBlockFactory::instance().create(size_t(n));
        std::memcpy(block->data(), mBytes.data() + mPos, size_t(n));
        mPos += n;
        return DataIO::Slice(block, 0, size_t(n));
    }
    uint64_t absoluteOffset() override { return mPos; }
    bool endOfStream() override { return mPos >= mBytes.size(); }
    uint64_t skip(uint64_t count) override
    {
        // Stops at the end and returns the bytes really passed over, which can be fewer than asked
        // for.
        const uint64_t n = std::min<uint64_t>(count, mBytes.size() - mPos);
        mPos += n;
        return n;
    }

private:
    std::vector<uint8_t> mBytes;
    // Never goes beyond mBytes.size(), since read and skip both clamp to what is left; the
    // unsigned subtractions there rely on it.
    uint64_t mPos = 0;
};

// A card channel file: 16-bit mono PCM as AES3 OP-Atom through the kit.
void WriteChannel(const std::string& path, std::vector<uint8_t> pcm)
{
    auto builder = P2In::CreateOpAtomBuilder(P2In::AcquireMxfDictionary());
    Essence::Converters::WaveFormat format;
    format.channels = 1;
    format.samplesPerSecond = 48000;
    format.blockAlign = 2;
    // One channel of 16 bits makes 2 bytes a sample, and 48000 samples a second make 96000 bytes.
    format.bytesPerSecond = 96000;
    format.bitsPerSample = 16;
    SharedPtr<DataIO::SliceSource> source(new BytesSource(std::move(pcm)));
    SharedPtr<DataIO::SliceSource> converter(new Essence::Converters::PCMToWave(source, format));
    SharedPtr<GenericContainer::Wave::WaveEssenceAnalyzer> wave(
        new GenericContainer::Wave::WaveEssenceAnalyzer(converter));
    wave->wrappingScheme(2);
    wave->wrapInAES3(true);
    // One edit unit is one sample, so the grouping by 48000 below covers one second of sound.
    // These settings come before preload, and the wrapper then takes its label and edit rate from
    // the analyzer.
    wave->editRate(Types::Rational(48000, 1));
    wave->groupEditUnits(48000);
    wave->preload();
    GenericContainer::ClipWrapper::Wrapper wrapper(builder->metadata(), wave->label(), wave->editRate(),
                                                   SharedPtr<DataIO::SliceSource>(new DataIO::EmptySliceSource), 0);
    wrapper.addAnalyzer(wave);
    auto essence = wrapper.commit();
    auto package = builder->createMaterialPackage(Utils::TimeCode(30, 0, false), Types::Rational(30000, 1001));
    package->addEssenceSource(essence, 0, essence->length());
    builder->update();
    SharedPtr<DataIO::File::FileDataSink> sink(
        new DataIO::File::FileDataSink(zereviz::utility::UTF8to16(path), false, -1));
    MXFIO::Creator creator(builder->metadata(), sink, 32256, 32256);
    creator.addEssenceContainer(essence, 1, 1, false, 5);
    creator.headerPartitionHasEssence(false);
    creator.footerHasMetadata(false);
    creator.writeRIP(false);
    // The label is replaced after the creator is set up but before the first unit is written, so
    // that the header goes out with it.
    Metadata::Structural::findPreface(builder->metadata())->operationalPattern(P2In::OpAtomLabel(false));
    while (creator.status() != 3)
        creator.writeUnit(false);
    builder->update();
    creator.writeUnit(true);
    // The sink is taken back to the start before partition 0, already written once, is updated
    // with the final metadata.
    sink->seek(0);
    creator.updatePartition(0, true);
    creator.finishWork(sink);
}

struct Clip {
    std::string video;
    std::vector<std::string> channels;
    int64_t frames = 0;
};

const Clip& TheClip()
{
    static Clip clip = [] {
        Clip c;
        const int seconds = qvtbench::EnvSeconds("QVT_BENCH_TRIM_SECONDS", 600);
        const fs::path card = TheScratch().root / "CARD" / "CONTENTS";
        fs::create_directories(card / "VIDEO");
        fs::create_directories(card / "AUDIO");
        c.video = (card / "VIDEO" / "0001AA.MXF").string();
        // Multiplying first keeps the division exact until the last step: 600 seconds give
        // 18000000 / 1001 = 17982 whole frames.
        c.frames = int64_t(seconds) * 30000 / 1001;
        if (!fs::exists(c.video))
            std::system(
                ("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc2=size=720x480:rate=30000/1001 -frames:v " +
                 std::to_string(c.frames) + " -c:v dvvideo -pix_fmt yuv411p -timecode 01:00:00:00 -f mxf_opatom '" +
                 c.video + "'")
                    .c_str());
        for (int k = 0; k < 4; ++k) {
            char name[32];
            // The channels carry the video file's name plus a two-digit number, 0001AA00.MXF to
            // 0001AA03.MXF.
            std::snprintf(name, sizeof name, "0001AA%02d.MXF", k);
            const std::string path = (card / "AUDIO" / name).string();
            c.channels.push_back(path);
            if (fs::exists(path))
                continue;
            const std::string raw = (TheScratch().root / "pcm.raw").string();
            // Each channel has its own tone, from 300 to 600 Hz, and lasts as long as the whole
            // frames do: 17982 * 1001 / 30000 = 599.9994 seconds.
            std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=" +
                         std::to_string(300 + 100 * k) + ":sample_rate=48000' -t " +
                         std::to_string(double(c.frames) * 1001 / 30000) + " -f s16le -ac 1 '" + raw + "'")
                            .c_str());
            std::ifstream in(raw, std::ios::binary);
            std::vector<uint8_t> pcm((std::istreambuf_iterator<char>(in)), {});
            WriteChannel(path, std::move(pcm));
            fs::remove(raw);
        }
        return c;
    }();
    return clip;
}

void Start()
{
    static bool started = [] {
        // The folder is registered before the kit starts and the plug-in loads, so that the
        // dictionary can be found by then.
        QDR::DirectoryRegistry::RegisterDirectory(u"dictionaries",
                                                  zereviz::utility::UTF8to16(MxfTest::DictionaryFolder()));
        P2In::StartMxfKit();
        IngestHost::Initialize();
        const std::string p = P2IN_PLUGIN;
        // Each byte of the path becomes one UTF-16 unit, which is right only for a plain ASCII
        // path.
        IngestHost::LoadImporter(std::u16string(p.begin(), p.end()));
        return true;
    }();
    (void)started;
}

void BM_P2InTrimDv25FourChannels(benchmark::State& state)
{
    Start();
    const Clip& clip = TheClip();
    BE::IImporterInstanceRef inst = qvtbench::OpenThroughFactory(clip.video);
    QDR::InterfaceRef<Zq::IImportedFileServices> services;
    if (!inst ||
        inst->QueryInterface(Zq::IImportedFileServices::kIID, reinterpret_cast<void**>(services.Receive())) != 0 ||
        !services) {
        state.SkipWithError("the clip does not open");
        return;
    }
    // For 17982 frames the cut starts at frame 4495 and takes 8991.
    const int64_t in = clip.frames / 4, count = clip.frames / 2;
    const fs::path out = TheScratch().root / "OUT";
    double ours = 0;
    for ([[maybe_unused]] auto _ : state) {
        fs::remove_all(out);
        fs::create_directories(out);
        const auto t0 = std::chrono::steady_clock::now();
        // Start and length count in steps of 1001 to the frame, so frame 4495 is 4499495. Both are
        // cast to 32 bits, which limits the length of the cut to 2145338 frames.
        const int32_t r = services->CopyRange({int32_t(in * 1001), int32_t(count * 1001), 1001}, {},
                                              zereviz::utility::UTF8to16((out / "T.MXF").string()), nullptr);
        // The clock covers the copy alone; clearing the output folder falls outside it, though it
        // is inside the benchmark's own loop.
        ours = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        if (r != 0)
            state.SkipWithError("the trim failed");
    }
    fs::remove_all(out);
    fs::create_directories(out);
    // The same range in seconds for ffmpeg: 4495 * 1001 / 30000 is 149.983167.
    const std::string ss = std::to_string(double(in) * 1001 / 30000), t = std::to_string(double(count) * 1001 / 30000);
    double tool = 0;
    std::vector<std::string> inputs{clip.video};
    inputs.insert(inputs.end(), clip.channels.begin(), clip.channels.end());
    // ffmpeg cuts the video and each channel in a run of its own, and the ratio uses the sum of
    // the five times.
    for (size_t i = 0; i < inputs.size(); ++i)
        tool += qvtbench::ToolSeconds("ffmpeg -nostdin -loglevel error -y -ss " + ss + " -t " + t + " -i '" +
                                      inputs[i] + "' -c copy -f mxf_opatom '" +
                                      (out / ("F" + std::to_string(i) + ".MXF")).string() + "'");
    fs::remove_all(out);
    state.counters["ours_s"] = ours;
    state.counters["ffmpeg_s"] = tool;
    state.counters["ratio"] = ours > 0 ? tool / ours : 0;
    std::printf("trim of %lld frames and 4 channels: ours %.3f s, ffmpeg %.3f s, ratio %.2f (target 0.8)\n",
                static_cast<long long>(count), ours, tool, ours > 0 ? tool / ours : 0.0);
}
BENCHMARK(BM_P2InTrimDv25FourChannels)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

BENCHMARK_MAIN();
