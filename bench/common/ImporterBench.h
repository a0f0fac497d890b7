// What the importer benchmarks do alike: time a whole outside command, open
// a file through the importer factory (the importer loaded by the caller),
// and time asking for every frame of a clip in order.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "IngestHost/HostSuites.h"
#include "IngestHost/ImporterFactory.h"
#include "IngestHost/IngestHost.h"
#include "QDR/ClassFactory.h"

namespace qvtbench {

inline double ToolSeconds(const std::string& command)
{
    const auto t0 = std::chrono::steady_clock::now();
    std::system(command.c_str());
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

inline BE::IImporterInstanceRef OpenThroughFactory(const std::string& path)
{
    auto factory = QDR::CreateClassInstanceRef<Zq::IImporterFactory>(Zq::kMediaInfoFactoryClassID);
    BE::Deprecated::IMediaInfoRef info;
    bool pending = true;
    Kvx::BinaryData xmp;
    Zq::PropertyTextMap props;
    if (!factory ||
        factory->OpenFile(std::u16string(path.begin(), path.end()), {}, {}, {}, {}, false, pending, info, xmp, props,
                          true) != 0 ||
        !info)
        return {};
    return info->GetImporterInstance();
}

// Seconds of the last round asking for every frame of stream 0, each round
// from a purged frame cache; the frame count through `frames`. Skips the
// benchmark (and answers 0) when the clip has no video.
inline double EveryFrameSeconds(benchmark::State& state, const BE::IImporterInstanceRef& inst, int64_t& frames)
{
    frames = 0;
    BE::VideoStreamInfo vi;
    if (!inst || inst->GetVideoInfo(0, vi) != 0) {
        state.SkipWithError("the clip does not open");
        return 0;
    }
    const int64_t tpf = vi.frameRate.GetFrameDuration().GetTicks();
    frames = vi.duration.GetTicks() / tpf;
    double seconds = 0;
    for ([[maybe_unused]] auto _ : state) {
        // A fresh clip each round, so no frame comes from the cache.
        IngestHost::FrameCache::Purge(0);
        const auto t0 = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < frames; ++n) {
            BE::VideoFrameRef frame;
            inst->GetVideoFrame(0, qelmediatypes::TickTime::TicksToTime(n * tpf + tpf / 2), frame);
            benchmark::DoNotOptimize(frame);
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return seconds;
}

} // namespace qvtbench
