#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>

// Console reporter that, after the usual table, prints every benchmark of a
// group against the group's baseline measured in the same run:
//   "Open/Baseline" and "Open/CGoXML" print  "ratio Open/CGoXML : Open/Baseline = 1.07".
// A group is the text before the first '/'; its baseline is the run named "<group>/Baseline".
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override;
    void Finalize() override;

private:
    std::map<std::string, double> m_cpuTime;  // benchmark name -> CPU time per iteration (ns)
    std::map<std::string, double> m_realTime; // benchmark name -> wall time per iteration (ns)
};

// Shared main for the benchmark executables.
int RunBenchmarksWithRatios(int argc, char** argv);
