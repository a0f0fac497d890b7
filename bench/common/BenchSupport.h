// Pieces the side-by-side benchmarks share: each run's time kept by name so
// ratios can be printed after the runs, and the folder the made inputs live
// in.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace qvtbench {

// The console report, plus each run's adjusted real time by its name; with
// repetitions, the fastest one (the least disturbed by other work on the
// machine), aggregates left out.
class TimesReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.run_type == Run::RT_Aggregate)
                continue;
            auto [it, fresh] = times.emplace(r.benchmark_name(), r.GetAdjustedRealTime());
            if (!fresh)
                it->second = std::min(it->second, r.GetAdjustedRealTime());
        }
        ConsoleReporter::ReportRuns(runs);
    }
    // ours / theirs, or 0 when either did not run (a filter) or took no time.
    double Ratio(const std::string& ours, const std::string& theirs) const
    {
        const auto a = times.find(ours), b = times.find(theirs);
        return a == times.end() || b == times.end() || b->second == 0 ? 0.0 : a->second / b->second;
    }
    std::map<std::string, double> times;
};

// The command line with repetitions in random interleaving added when it
// names none, so that a pair compared by `Ratio` is timed over the same
// stretch of machine load; the strings live as long as the process.
inline std::vector<char*> WithRepetitions(int argc, char** argv, int repetitions)
{
    static std::vector<std::string> added;
    std::vector<char*> out(argv, argv + argc);
    for (int i = 1; i < argc; ++i)
        if (std::string(argv[i]).rfind("--benchmark_repetitions", 0) == 0)
            return out;
    added = {"--benchmark_repetitions=" + std::to_string(repetitions), "--benchmark_enable_random_interleaving=true"};
    for (std::string& a : added)
        out.push_back(a.data());
    return out;
}

// QVT_BENCH_DIR names a folder that keeps the made inputs between runs (for
// timing whole runs from outside); otherwise a temporary one per process.
inline bool KeepDir()
{
    const char* v = std::getenv("QVT_BENCH_DIR");
    return v && *v;
}
inline std::filesystem::path MakeScratchDir(const std::string& prefix)
{
    std::filesystem::path d =
        KeepDir() ? std::filesystem::path(std::getenv("QVT_BENCH_DIR"))
                  : std::filesystem::temp_directory_path() / (prefix + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(d);
    return d;
}

// A whole number of seconds from the environment, at least 1.
inline int EnvSeconds(const char* name, int fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::max(1, std::atoi(v)) : fallback;
}

} // namespace qvtbench
