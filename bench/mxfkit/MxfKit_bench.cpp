// Writing a DV25 OP-Atom file through the kit's builder and creator from the
// essence of an ffmpeg OP-Atom file, against `ffmpeg -c copy -f mxf_opatom`
// on the same input into the same folder. Ten minutes by default
// (QVT_BENCH_MXF_SECONDS); the target is at least 0.8 of ffmpeg's speed.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "BenchSupport.h"
#include "MXF_SDK/MXF_SDK.h"

using namespace MXF::SDK;
using Templates::SharedPtr;
namespace fs = std::filesystem;

namespace {

// Wraps the DV essence of one generated file into a new OP-Atom file and times that against ffmpeg
// copying the same input. main fills the three globals before it runs the benchmarks, which take
// no other input. EssenceSlices feeds the input's essence to WriteWithKit, which analyses it,
// describes it in the builder's metadata and lets the creator write both out. Each benchmark
// removes its own output, and main compares the fastest repetition of each side.
fs::path gDir;
std::string gInput;
// Used both to read the input and to build the output, so it has to be loaded before either
// starts.
SharedPtr<MetaMetadata::Dictionary> gDictionary;

// The input's essence element as a slice source, read in large slices.
class EssenceSlices : public DataIO::SliceSource {
public:
    // Walks to the first element of the essence partition and leaves mPacket on it. The reader
    // objects are local, so every later call works through mPacket alone.
    explicit EssenceSlices(const std::string& path)
    {
        SharedPtr<DataIO::DataSource> source(
            new DataIO::File::FileDataSource(zereviz::utility::UTF8to16(path), -1, true));
        SharedPtr<MXFIO::Reader> reader(new MXFIO::Reader2(source, gDictionary, 65536));
        reader->loadRIP();
        auto partition = reader->nextPartition(1);
        if (!partition)
            throw Exceptions::BaseException("no essence partition");
        MXFIO::ElementReader elements(reader, 1, 0);
        if (!elements.nextElement(mPacket, 0))
            throw Exceptions::BaseException("no essence element");
    }
    DataIO::Slice read(uint64_t count) override
    {
        // Hands out at least 1 MiB, or what is left if that is less: a request for 4096 bytes gets
        // 1048576, and one with 300000 bytes left gets 300000. Callers must go by the slice's
        // size, not by the count they asked for.
        uint64_t n =
            std::min<uint64_t>(std::max<uint64_t>(count, 1 << 20), mPacket.value().size() - mPacket.value().position());
        auto block = DataIO::Memory::MemoryBlockFactory::instance().create(size_t(n));
        // The count really read replaces the one planned, so a short read gives a shorter slice
        // and not one with unset bytes at its end.
        n = mPacket.value().read(block->data(), n);
        return DataIO::Slice(block, 0, size_t(n));
    }
    uint64_t absoluteOffset() override { return mPacket.value().position(); }
    bool endOfStream() override { return mPacket.value().atEnd(); }
    uint64_t skip(uint64_t count) override { return mPacket.value().skip(count); }

private:
    KLV::Packet mPacket;
};

void WriteWithKit(const std::string& out)
{
    OPBuilders::OPAtomBuilder builder(gDictionary, u"Bench", u"MxfKit_bench", u"1", Types::UUID::random(),
                                      Types::ProductVersion(1, 0, 0, 0, Types::kReleased),
                                      Types::Factories::TimeStamp::getCurrentDate());
    SharedPtr<DataIO::SliceSource> source(new EssenceSlices(gInput));
    SharedPtr<GenericContainer::DV::DVEssenceAnalyzer> dv(new GenericContainer::DV::DVEssenceAnalyzer(source));
    dv->wrappingScheme(2);
    dv->ignoreAudio(true);
    // The wrapper below is built from the analyzer's label and edit rate, so the analyzer is set
    // up and preloaded first.
    dv->preload();
    GenericContainer::ClipWrapper::Wrapper wrapper(builder.metadata(), dv->label(), dv->editRate(),
                                                   SharedPtr<DataIO::SliceSource>(new DataIO::EmptySliceSource), 0);
    wrapper.addAnalyzer(dv);
    auto essence = wrapper.commit();
    // 90000 frames at 25 a second are 3600 seconds, so the time code starts at one hour.
    auto package = builder.createMaterialPackage(Utils::TimeCode(25, 90000, false), Types::Rational(25, 1));
    package->addEssenceSource(essence, 0, essence->length());
    builder.update();
    SharedPtr<DataIO::File::FileDataSink> sink(new DataIO::File::FileDataSink(zereviz::utility::UTF8to16(out)));
    MXFIO::Creator creator(builder.metadata(), sink, 32256, 32256);
    creator.addEssenceContainer(essence, 1, 1, false, 5);
    creator.headerPartitionHasEssence(false);
    creator.footerHasMetadata(false);
    creator.writeRIP(false);
    while (creator.status() != 3)
        creator.writeUnit(false);
    // The metadata is brought up to date again once the loop has written its units, before the
    // closing unit goes out and partition 0 is updated.
    builder.update();
    creator.writeUnit(true);
    creator.updatePartition(0, true);
    creator.finishWork(sink);
}

double Min(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

void BM_Kit(benchmark::State& state)
{
    const std::string out = (gDir / "kit.mxf").string();
    for ([[maybe_unused]] auto _ : state)
        WriteWithKit(out);
    // The size is read from the file on disk, so the output can be removed only after this line.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
    fs::remove(out);
}

void BM_ffmpeg(benchmark::State& state)
{
    const std::string out = (gDir / "ffmpeg.mxf").string();
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -i '" + gInput + "' -c copy -f mxf_opatom '" + out + "'";
    for ([[maybe_unused]] auto _ : state)
        if (std::system(command.c_str()) != 0)
            state.SkipWithError("ffmpeg failed");
    // A failed ffmpeg run may leave no file, and file_size would then throw.
    if (fs::exists(out))
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(out)));
    fs::remove(out);
}

// Registered by the library's own macros, which hand each run to the
// library at start-up.
BENCHMARK(BM_Kit)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", Min)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);
// Iterations, repetitions and the "min" statistic must match those of BM_Kit: they become part of
// the names that main looks up, ending in "/iterations:1/repeats:3_min".
BENCHMARK(BM_ffmpeg)
    ->Iterations(1)
    ->Repetitions(3)
    ->ComputeStatistics("min", Min)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    gDir = qvtbench::MakeScratchDir("mxfkit_bench");
    const int seconds = qvtbench::EnvSeconds("QVT_BENCH_MXF_SECONDS", 600);
    // The length is part of the name, so an input of another length is never taken for this one.
    // At 144000 bytes a PAL DV25 frame, 600 seconds are 15000 frames or about 2.2 GB, and each
    // output needs about as much again.
    gInput = (gDir / ("dv25_" + std::to_string(seconds) + ".mxf")).string();
    if (!fs::exists(gInput))
        std::system(("ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=size=720x576:rate=25 -t " +
                     std::to_string(seconds) + " -c:v dvvideo -pix_fmt yuv420p -f mxf_opatom '" + gInput + "'")
                        .c_str());
    gDictionary = SharedPtr<MetaMetadata::Dictionary>(new MetaMetadata::Dictionary);
    MetaMetadata::Loading::BinaryLoader::load(zereviz::utility::UTF8to16(MXF_BENCH_DICTIONARY), *gDictionary);
    qvtbench::TimesReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The fastest repetitions: the least disturbed by other load on the machine.
    double ratio = reporter.Ratio("BM_ffmpeg/iterations:1/repeats:3_min", "BM_Kit/iterations:1/repeats:3_min");
    std::printf("\n%d s of DV25, fastest of three: ffmpeg time / kit time %.2f (the kit's speed as a share of "
                "ffmpeg's; target at least 0.8). The kit's file is committed through the atomic save, fsync "
                "included; ffmpeg's is not synced.\n",
                seconds, ratio);
    benchmark::Shutdown();
    if (!qvtbench::KeepDir())
        fs::remove_all(gDir);
    return 0;
}
