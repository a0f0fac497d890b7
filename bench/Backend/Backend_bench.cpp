// Writing and reading a property file of 10,000 values (mixed types, in
// nested objects of 100 values each), through the XML file classes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "BE/Backend.h"
#include "BE/XMLFile.h"
#include "QDR/ClassFactory.h"
#include "QDR/ObjectImpl.h"

namespace {

// Times a save and a load of the same set of objects. One lazily built Setup, shared by both
// benchmarks, makes a scratch directory, starts the backend, registers the Block class and holds
// the blocks to write. WriteFile hands those blocks to a fresh writer, which saves them to the
// shared path; the read benchmark calls it first so that a file exists, then loads that file with
// a new reader per iteration. Block::Write and Block::Read walk the same key list with the same
// choice of types, so a change to one needs the matching change in the other.
constexpr QDR::CLSID kBlockClassID = Kvx::detail::MakeGuid("0C7F5A1E-2B6D-4E38-9A10-5D4C3B2A1908");
constexpr int kBlocks = 100;
constexpr int kValuesPerBlock = 100;

// 100 values: ints, doubles, strings and bools in turn.
class Block : public QDR::ObjectImpl<Block, BE::ISerializeable> {
public:
    // The default seed lets the factory callback make a Block without arguments. Read does not
    // restore the seed; it only adds the ints it finds to mSum.
    explicit Block(int seed = 0) : mSeed(seed) {}
    QDR::Result Write(BE::DataWriter& w) override
    {
        for (int i = 0; i < kValuesPerBlock; ++i) {
            const BE::Key& key = Keys()[size_t(i)];
            switch (i % 4) {
            // With seed 3, value 8 is the int 24, value 9 the double 3 / 10 = 0.3, value 10 the
            // string and value 11 the bool true.
            case 0: w.WriteValue(key, BE::SerializeableValue<int32_t>(mSeed * i)); break;
            case 1: w.WriteValue(key, BE::SerializeableValue<double>(mSeed / (i + 1.0))); break;
            // The ampersand must be escaped in XML, so the string costs more than a plain copy.
            case 2: w.WriteValue(key, BE::SerializeableValue<zereviz::UTF16String>(u"Value text & more")); break;
            // Here i % 8 is either 3 or 7, so the bools alternate: true at 3, false at 7, true at
            // 11.
            default: w.WriteValue(key, BE::SerializeableValue<bool>(i % 8 == 3)); break;
            }
        }
        return QDR::kSuccess;
    }
    QDR::Result Read(uint32_t, BE::DataReader& r) override
    {
        for (int i = 0; i < kValuesPerBlock; ++i) {
            const BE::Key& key = Keys()[size_t(i)];
            switch (i % 4) {
            case 0: {
                BE::SerializeableValue<int32_t> v;
                r.ReadValue(key, v);
                mSum += v.GetValue();
                break;
            }
            case 1: {
                BE::SerializeableValue<double> v;
                r.ReadValue(key, v);
                break;
            }
            case 2: {
                BE::SerializeableValue<zereviz::UTF16String> v;
                r.ReadValue(key, v);
                break;
            }
            default: {
                BE::SerializeableValue<bool> v;
                r.ReadValue(key, v);
                break;
            }
            }
        }
        return QDR::kSuccess;
    }
    uint32_t GetVersion() override { return 1; }
    QDR::CLSID GetClassID() override { return kBlockClassID; }
    QDR::ImmutableString GetClassName() override { return "Block"; }

    static const std::vector<BE::Key>& Keys()
    {
        // Built on the first call and kept, so later blocks do not pay for making the keys.
        static const std::vector<BE::Key> keys = [] {
            std::vector<BE::Key> k;
            k.reserve(kValuesPerBlock);
            for (int i = 0; i < kValuesPerBlock; ++i)
                k.push_back(BE::CreateKeyWithIndex("Value", uint32_t(i)));
            return k;
        }();
        return keys;
    }

private:
    int mSeed;
    int64_t mSum = 0;
};

struct Setup {
    std::filesystem::path dir;
    zereviz::UTF16String file;
    std::vector<QDR::InterfaceRef<Block>> blocks;

    Setup()
    {
        // The process ID keeps two runs at the same time out of each other's directory.
        dir = std::filesystem::temp_directory_path() / ("be-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir / "Preferences");
        ::setenv("QVT_HOME", dir.c_str(), 1);
        // Comes after QVT_HOME is set, so any look at that variable during start-up finds the
        // scratch directory.
        BE::Initialize();
        QDR::ClassFactory::RegisterQDRClass(
            kBlockClassID, "kBlockClassID", "Block",
            [](QDR::InterfaceRef<QDR::QDRUnknown>& out) {
                out = QDR::InterfaceRef<QDR::QDRUnknown>(static_cast<QDR::QDRUnknown*>(new Block));
            },
            &QDR::QDRGetClassCategories);
        file = zereviz::utility::UTF8to16((dir / "values.xml").string());
        for (int b = 0; b < kBlocks; ++b)
            blocks.emplace_back(new Block(b));
    }
    ~Setup()
    {
        // The backend is shut down before the directory it was pointed at is deleted.
        BE::Shutdown();
        std::filesystem::remove_all(dir);
    }
};

Setup& TheSetup()
{
    static Setup s;
    return s;
}

QDR::Result WriteFile()
{
    Setup& setup = TheSetup();
    auto writer = QDR::CreateClassInstanceRef<BE::IXMLFileWriter>(BE::kXMLFileWriterClassID);
    writer->GetDataWriter()->WriteItems("Blocks", BE::DataWriter::ItemsOf(setup.blocks, "Block"));
    return writer->WriteToFile(setup.file);
}

void BM_Write10000Values(benchmark::State& state)
{
    for ([[maybe_unused]] auto _ : state)
        benchmark::DoNotOptimize(WriteFile());
    state.counters["values"] = kBlocks * kValuesPerBlock;
    // The rate multiplies by the iterations and divides by the time: 10 iterations in 0.5 s give
    // 200,000 values/s.
    state.counters["values/s"] =
        benchmark::Counter(double(kBlocks * kValuesPerBlock), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["file_bytes"] = double(std::filesystem::file_size(TheSetup().dir / "values.xml"));
}
BENCHMARK(BM_Write10000Values)->Unit(benchmark::kMillisecond);

void BM_Read10000Values(benchmark::State& state)
{
    // Outside the timed loop, so this benchmark also works when run alone.
    WriteFile();
    for ([[maybe_unused]] auto _ : state) {
        auto reader = QDR::CreateClassInstanceRef<BE::IXMLFileReader>(BE::kXMLFileReaderClassID);
        reader->SetAllowedClasses({kBlockClassID});
        if (reader->ReadFromFile(TheSetup().file) < 0) {
            state.SkipWithError("read failed");
            // The library requires leaving a range-for loop after SkipWithError.
            break;
        }
        size_t n = 0;
        reader->GetDataReader()->ReadItems("Blocks",
                                           [&n](const QDR::InterfaceRef<QDR::QDRUnknown>& o) { n += bool(o); });
        benchmark::DoNotOptimize(n);
    }
    state.counters["values"] = kBlocks * kValuesPerBlock;
    state.counters["values/s"] =
        benchmark::Counter(double(kBlocks * kValuesPerBlock), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Read10000Values)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
