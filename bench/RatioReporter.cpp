/*
 * Collects the times of the benchmark runs while the usual table is printed, then prints their
 * ratios once all runs are over. ReportRuns fills two maps under the same keys and Finalize reads
 * them, so results have to be reported before it is called. RunBenchmarksWithRatios passes the
 * reporter to the library.
 */
#include "RatioReporter.h"

#include <cstdio>

void RatioReporter::ReportRuns(const std::vector<Run>& runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
        // Aggregates such as a mean are left out. With repetitions, a later run overwrites the
        // earlier one under its name.
        if (run.error_occurred || run.run_type != Run::RT_Iteration || run.iterations == 0) {
            continue;
        }
        // Keyed without run options (min_time, real_time...), so "<Group>/Baseline" is found whatever they are.
        std::string name = run.run_name.function_name;
        if (!run.run_name.args.empty()) {
            name += "/" + run.run_name.args;
        }
        m_cpuTime[name] = run.GetAdjustedCPUTime();
        m_realTime[name] = run.GetAdjustedRealTime();
    }
}

void RatioReporter::Finalize()
{
    ConsoleReporter::Finalize();
    std::printf("\nRatios against the baseline of the same run (wall time, then CPU time):\n");
    for (const auto& [name, real] : m_realTime) {
        const auto slash = name.find('/');
        if (slash == std::string::npos) {
            continue;
        }
        const std::string group = name.substr(0, slash);
        const std::string baseline = group + "/Baseline";
        if (name.compare(0, baseline.size(), baseline) == 0) {
            continue;
        }
        const auto it = m_realTime.find(baseline);
        if (it == m_realTime.end() || it->second <= 0) {
            continue;
        }
        // Adds no entry, since ReportRuns stores a name in both maps together.
        const double cpuBase = m_cpuTime[baseline];
        std::printf("ratio %-50s : %-28s = %8.5f (cpu %8.5f)\n",
                    name.c_str(),
                    baseline.c_str(),
                    real / it->second,
                    cpuBase > 0 ? m_cpuTime[name] / cpuBase : 0.0);
    }
    std::fflush(stdout);
}

int RunBenchmarksWithRatios(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is an error.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
