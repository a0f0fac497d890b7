// The file handlers against the plain file work they must stay near, each
// anchor measured in the same run:
// - reading the packet of a sparse 1 GiB WAV (its _PMX after data) through
//   TXMPFiles, against one sequential read of the file: "vs_sequential_read"
//   (target below 0.01; the handler reads chunk headers and the packet only);
// - a put that must rewrite a 256 MiB MP3 (its tag without room), against a
//   copy of the file in 1 MiB blocks with fsync: "vs_copy" (target at most 1.3).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TollanXMPFiles/TollanXMPFiles.h"

namespace {

using Meta = TXMPMeta<std::string>;
using Files = TXMPFiles<std::string>;
using Clock = std::chrono::steady_clock;

std::string LE(uint32_t v)
{
    std::string s;
    for (int i = 0; i < 4; ++i)
        s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

std::string Syncsafe(uint32_t v)
{
    std::string s;
    for (int shift = 21; shift >= 0; shift -= 7)
        s.push_back(char((v >> shift) & 0x7F));
    return s;
}

std::filesystem::path Folder()
{
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tollanxmpfiles-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(d);
        return d;
    }();
    return dir;
}

double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double SequentialRead(const std::string& path)
{
    const auto start = Clock::now();
    const int fd = ::open(path.c_str(), O_RDONLY);
    std::vector<char> block(1 << 20);
    while (::read(fd, block.data(), block.size()) > 0) {
    }
    ::close(fd);
    return Seconds(start);
}

double CopyWithSync(const std::string& from, const std::string& to)
{
    const auto start = Clock::now();
    const int in = ::open(from.c_str(), O_RDONLY);
    const int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char> block(1 << 20);
    for (ssize_t n; (n = ::read(in, block.data(), block.size())) > 0;)
        if (::write(out, block.data(), size_t(n)) != n)
            break;
    ::fsync(out);
    ::close(out);
    ::close(in);
    const double s = Seconds(start);
    std::filesystem::remove(to);
    return s;
}

Meta Sample(size_t descriptionBytes)
{
    Meta meta;
    meta.SetProperty(kXMP_NS_DC, "title", "Benchmark", 0);
    meta.SetProperty(kXMP_NS_DC, "description", std::string(descriptionBytes, 'd').c_str(), 0);
    return meta;
}

// A sparse WAV of about 1 GiB whose packet follows the data chunk.
const std::string& SparseWav()
{
    static const std::string path = [] {
        std::string p = (Folder() / "sparse.wav").string();
        const uint32_t dataBytes = (1u << 30) - 64;
        std::string head = "RIFF" + LE(4 + 24 + 8 + dataBytes) + "WAVEfmt " + LE(16) +
                           std::string("\x01\x00\x02\x00\x80\xbb\x00\x00\x00\xee\x02\x00\x04\x00\x10\x00", 16) +
                           "data" + LE(dataBytes);
        std::ofstream(p, std::ios::binary).write(head.data(), std::streamsize(head.size()));
        std::filesystem::resize_file(p, head.size() + dataBytes);
        Files files;
        files.OpenFile(p.c_str(), kXMP_UnknownFile, 0x222);
        files.PutXMP(Sample(100));
        files.CloseFile();
        return p;
    }();
    return path;
}

void BM_ReadPacketOfSparseWav(benchmark::State& state)
{
    const std::string& path = SparseWav();
    double ours = 0;
    int64_t rounds = 0;
    for ([[maybe_unused]] auto _ : state) {
        const auto start = Clock::now();
        Files files;
        Meta meta;
        files.OpenFile(path.c_str(), kXMP_UnknownFile, kXMPFiles_OpenForRead);
        benchmark::DoNotOptimize(files.GetXMP(&meta));
        files.CloseFile();
        ours += Seconds(start);
        ++rounds;
    }
    const double sequential = SequentialRead(path);
    state.counters["vs_sequential_read"] = sequential > 0 ? (ours / double(rounds)) / sequential : 0;
    state.counters["sequential_read_ms"] = sequential * 1000;
}

// A 256 MiB MP3 whose ID3v2 tag has no padding; each put is larger than the
// padding the put before it left, so every put rewrites the file.
const std::string& FullTagMp3()
{
    static const std::string path = [] {
        std::string p = (Folder() / "full.mp3").string();
        const std::string frame = "TIT2" + Syncsafe(6) + std::string(2, '\0') + std::string("\x03Title", 6);
        std::string bytes = "ID3\x04" + std::string(2, '\0') + Syncsafe(uint32_t(frame.size())) + frame;
        std::ofstream out(p, std::ios::binary);
        out.write(bytes.data(), std::streamsize(bytes.size()));
        std::string block(1 << 20, '\0');
        for (size_t i = 0; i < block.size(); i += 417)
            block.replace(i, 4, "\xFF\xFB\x90\x64", 4);
        for (int i = 0; i < 256; ++i)
            out.write(block.data(), std::streamsize(block.size()));
        return p;
    }();
    return path;
}

void BM_RewriteMp3(benchmark::State& state)
{
    const std::string& path = FullTagMp3();
    double ours = 0, copies = 0;
    int64_t rounds = 0;
    size_t description = 4096;
    for ([[maybe_unused]] auto _ : state) {
        const auto start = Clock::now();
        Files files;
        files.OpenFile(path.c_str(), kXMP_UnknownFile, 0x222);
        files.PutXMP(Sample(description));
        files.CloseFile();
        ours += Seconds(start);
        description += 4096;
        state.PauseTiming();
        copies += CopyWithSync(path, path + ".copy");
        state.ResumeTiming();
        ++rounds;
    }
    state.counters["vs_copy"] = copies > 0 ? ours / copies : 0;
    state.counters["copy_ms"] = copies * 1000 / double(rounds);
}

} // namespace

BENCHMARK(BM_ReadPacketOfSparseWav)->Iterations(50)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RewriteMp3)->Iterations(4)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove_all(Folder());
    return 0;
}
