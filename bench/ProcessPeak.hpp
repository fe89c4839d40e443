#pragma once

// Runs a program as a whole process and reads its peak resident memory. The program runs under
// the time tool (/usr/bin/time), which starts it from its own small process: a program started
// straight from a benchmark would inherit the benchmark's memory as the floor of its peak.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/Platform/Media/MediaFixtures.hpp"

namespace vantrel::bench {

struct ProcessRun {
    bool succeeded = false;
    long peakKilobytes = 0;  // 0 when it could not be read
};

inline ProcessRun runMeasuringPeak(const std::vector<std::string>& arguments) {
    const auto report = std::filesystem::temp_directory_path() / ("peak-" + std::to_string(getpid()) + ".txt");
    std::vector<std::string> wrapped{"/usr/bin/time", "-f", "%M", "-o", report.string()};
    wrapped.insert(wrapped.end(), arguments.begin(), arguments.end());
    ProcessRun run;
    run.succeeded = vantrel::testing::runTool(wrapped);
    std::ifstream(report) >> run.peakKilobytes;
    std::error_code ignored;
    std::filesystem::remove(report, ignored);
    return run;
}

}  // namespace vantrel::bench
