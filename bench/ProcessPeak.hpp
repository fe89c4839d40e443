#pragma once

// Runs a program as a whole process and reads its peak resident memory. The program runs under
// the time tool (/usr/bin/time), which starts it from its own small process: a program started
// straight from a benchmark would inherit the benchmark's memory as the floor of its peak.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "bench/SideBySide.hpp"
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

// Work run in a forked child of this process: its wall and processor time as this process sees
// them (the child's whole life), and the child's peak resident memory. A child starts from this
// process's resident memory, so such peaks compare with each other, not with a program's own.
// Nothing when the child failed; `work` reports failure by throwing.
struct ChildRun {
    Cost cost;
    double peakMB = 0;
};

inline std::optional<ChildRun> runInChild(const std::function<void()>& work) {
    ChildRun run;
    int status = -1;
    rusage usage{};
    run.cost = costOf([&] {
        const pid_t child = fork();
        if (child == 0) {
            try {
                work();
            } catch (...) {
                _exit(1);
            }
            _exit(0);
        }
        if (child < 0 || wait4(child, &status, 0, &usage) < 0) {
            status = -1;
        }
    });
    if (status != 0) {
        return std::nullopt;
    }
    run.peakMB = double(usage.ru_maxrss) / 1024.0;
    return run;
}

}  // namespace vantrel::bench
