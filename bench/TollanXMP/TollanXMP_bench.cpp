// Parsing and serialising a 4 KB and a 200 KB packet. Each parse benchmark
// also reports "vs_libxml2": its time over that of libxml2's xmlReadMemory
// on the same bytes, measured in the same run (target: at most 3).
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include <libxml/parser.h>

#include "TollanXMP/TollanXMP.h"

namespace {

using Meta = TXMPMeta<std::string>;

// A packet of about the given size: simple values, a structure per marker and
// language alternatives, as an encode's packet holds them.
std::string MakePacket(size_t target)
{
    Meta m;
    m.SetProperty(kXMP_NS_DC, "format", "video/mp4");
    m.SetLocalizedText(kXMP_NS_DC, "title", "", "x-default", "Benchmark packet");
    m.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "w", "1920");
    m.SetStructField(kXMP_NS_DM, "videoFrameSize", kXMP_NS_XMP_Dimensions, "h", "1080");
    // XMP arrays count from one, so the structure appended here is the Tracks[1] that the paths
    // below address.
    m.AppendArrayItem(kXMP_NS_DM, "Tracks", kXMP_PropValueIsArray, nullptr, kXMP_PropValueIsStruct);
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:trackName", "Markers");
    // Created empty with a null value. The loop then names markers[1], markers[2] and so on, each
    // index one past the last item, so the array grows without gaps.
    m.SetProperty(kXMP_NS_DM, "Tracks[1]/xmpDM:markers", nullptr, kXMP_PropArrayIsOrdered);
    std::string packet;
    for (int i = 1;; ++i) {
        std::string item = "Tracks[1]/xmpDM:markers[" + std::to_string(i) + "]";
        m.SetProperty(kXMP_NS_DM, (item + "/xmpDM:name").c_str(), ("Marker " + std::to_string(i)).c_str());
        m.SetProperty(kXMP_NS_DM, (item + "/xmpDM:startTime").c_str(), std::to_string(i * 25).c_str());
        // The angle brackets and ampersand have to be escaped in the packet, so serialising and
        // parsing both include that work.
        m.SetProperty(kXMP_NS_DM, (item + "/xmpDM:comment").c_str(), "A comment with <markup> & text");
        // The size is known only after serialising, so it is checked once per eight markers rather
        // than for each. The packet is never below the target and may exceed it by a few markers.
        if (i % 8 == 0) {
            m.SerializeToBuffer(&packet, 0, 0, "", "", 0);
            if (packet.size() >= target)
                return packet;
        }
    }
}

const std::string& Packet(int64_t kb)
{
    // Both packets are built on the first call, whichever size is asked for, and live until the
    // program ends, so the returned references stay valid.
    static const std::string small = MakePacket(4 * 1024);
    static const std::string large = MakePacket(200 * 1024);
    // Any argument other than 4 selects the large packet.
    return kb == 4 ? small : large;
}

double ParseSeconds(const std::string& bytes, int rounds)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        // A new object per round puts construction and destruction in the time, as LibXml2Seconds
        // includes freeing its document.
        Meta m;
        m.ParseFromBuffer(bytes.data(), static_cast<XMP_StringLen>(bytes.size()));
        benchmark::DoNotOptimize(m.GetInternalRef());
    }
    // The total for all rounds, not an average; BM_Parse gives both timers the same count, so the
    // ratio holds.
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double LibXml2Seconds(const std::string& bytes, int rounds)
{
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < rounds; ++i) {
        xmlDocPtr doc =
            xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "packet.xmp", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Parse(benchmark::State& state)
{
    const std::string& bytes = Packet(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        Meta m;
        m.ParseFromBuffer(bytes.data(), static_cast<XMP_StringLen>(bytes.size()));
        benchmark::DoNotOptimize(m.GetInternalRef());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
    // Both sizes parse about the same amount: 2000 rounds of 4 KB and 40 rounds of 200 KB are each
    // about 8000 KB.
    int rounds = state.range(0) == 4 ? 2000 : 40;
    // Runs after the benchmark's own loop, so it adds nothing to the reported parse time. For
    // example, 0.3 s here against 0.1 s for libxml2 gives a ratio of 3.
    double ours = ParseSeconds(bytes, rounds);
    double theirs = LibXml2Seconds(bytes, rounds);
    state.counters["vs_libxml2"] = theirs > 0 ? ours / theirs : 0;
    state.counters["packet_bytes"] = static_cast<double>(bytes.size());
}

void BM_LibXml2Read(benchmark::State& state)
{
    const std::string& bytes = Packet(state.range(0));
    for ([[maybe_unused]] auto _ : state) {
        xmlDocPtr doc =
            xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "packet.xmp", nullptr, XML_PARSE_NONET);
        benchmark::DoNotOptimize(doc);
        xmlFreeDoc(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_Serialize(benchmark::State& state)
{
    const std::string& bytes = Packet(state.range(0));
    Meta m;
    m.ParseFromBuffer(bytes.data(), static_cast<XMP_StringLen>(bytes.size()));
    std::string out;
    for ([[maybe_unused]] auto _ : state) {
        m.SerializeToBuffer(&out, 0, 0, "", "", 0);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts the bytes written, taken from the last pass; the metadata does not change between
    // passes.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out.size()));
}

} // namespace

// The arguments are packet sizes in KB. Packet and the choice of rounds both test for 4, so a new
// size needs changes there too.
BENCHMARK(BM_Parse)->Arg(4)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LibXml2Read)->Arg(4)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Serialize)->Arg(4)->Arg(200)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
