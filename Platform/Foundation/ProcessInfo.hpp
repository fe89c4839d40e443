#pragma once

#include <cstdint>
#include <string>

namespace vantrel {

// Facts about the machine and process. Any thread may call.
struct ProcessInfo {
    // Installed physical memory in bytes.
    static std::uint64_t physicalMemoryBytes();

    // One process of this boot: its id and when it started. A process id can be reused once its
    // process has ended; together with the start time it names one process only.
    struct Identity {
        std::int32_t processID = 0;
        // The boot's id and the process's start in clock ticks since boot, "<boot id>/<ticks>";
        // empty when the system does not say.
        std::string startTime;
        bool operator==(const Identity&) const = default;
    };
    static Identity currentProcess();
    // Whether the process still runs: a process of that id is there and started then. With no
    // start time known it is taken to run while a process of that id does.
    static bool isRunning(const Identity& identity);
};

}  // namespace vantrel
