#include "Platform/Foundation/ProcessInfo.hpp"

#include <fstream>
#include <sstream>
#include <unistd.h>

namespace vantrel {

namespace {

std::string firstLine(const char* path) {
    std::ifstream file(path);
    std::string line;
    std::getline(file, line);
    return line;
}

// Field 22 of /proc/self/stat: the start time in clock ticks since boot. The command name (field
// 2) may hold blanks and parentheses, so counting starts after its closing parenthesis.
std::string startTicks() {
    const std::string stat = firstLine("/proc/self/stat");
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return {};
    }
    std::istringstream fields(stat.substr(nameEnd + 1));
    std::string field;
    for (int index = 3; index <= 22 && (fields >> field); ++index) {
        if (index == 22) {
            return field;
        }
    }
    return {};
}

}  // namespace

std::uint64_t ProcessInfo::physicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

ProcessInfo::Identity ProcessInfo::currentProcess() {
    Identity identity;
    identity.processID = static_cast<std::int32_t>(::getpid());
    const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
    const std::string ticks = startTicks();
    if (!boot.empty() && !ticks.empty()) {
        identity.startTime = boot + "/" + ticks;
    }
    return identity;
}

}  // namespace vantrel
