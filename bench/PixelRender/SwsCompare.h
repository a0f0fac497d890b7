// Side-by-side timing against libswscale: each pair of benchmarks is
// registered as "<case>/PixelRender" and "<case>/swscale", and the
// reporter prints swscale time / our time for every pair at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

extern "C" {
#include <libswscale/swscale.h>
}

namespace benchcmp {

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                mTimes[r.benchmark_name()] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nRatios (libswscale time / ours; above 1 means ours is faster):\n");
        for (const auto& [name, ours] : mTimes) {
            const auto slash = name.rfind("/PixelRender");
            if (slash == std::string::npos)
                continue;
            const auto other = mTimes.find(name.substr(0, slash) + "/swscale");
            if (other != mTimes.end() && ours > 0)
                std::printf("  %-40s %.2f\n", name.substr(0, slash).c_str(), other->second / ours);
        }
    }

private:
    std::map<std::string, double> mTimes;
};

inline int Main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace benchcmp
