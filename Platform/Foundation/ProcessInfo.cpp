/*
 * Reads the memory size from sysconf and process identities from /proc. An identity joins the boot
 * id and the start ticks into one text; isRunning rebuilds that text for the stored id and
 * compares, so both places must keep the same format.
 */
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

// Field 22 of a process's stat file: the start time in clock ticks since boot. The command name
// (field 2) may hold blanks and parentheses, so counting starts after its closing parenthesis.
std::string startTicks(const std::string& statPath) {
    const std::string stat = firstLine(statPath.c_str());
    const std::size_t nameEnd = stat.rfind(')');
    if (nameEnd == std::string::npos) {
        return {};
    }
    // In "7 (a) b) S 1" the last parenthesis follows b, so the first field read is S, number 3.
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
    // sysconf returns -1 on failure, which the unsigned casts would turn into a huge size.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

ProcessInfo::Identity ProcessInfo::currentProcess() {
    Identity identity;
    identity.processID = static_cast<std::int32_t>(::getpid());
    const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
    const std::string ticks = startTicks("/proc/self/stat");
    // With either half missing startTime stays empty, and isRunning then goes by the id alone.
    if (!boot.empty() && !ticks.empty()) {
        identity.startTime = boot + "/" + ticks;
    }
    return identity;
}

bool ProcessInfo::isRunning(const Identity& identity) {
    if (identity.processID <= 0) {
        return false;
    }
    const std::string stat = "/proc/" + std::to_string(identity.processID) + "/stat";
    if (::access(stat.c_str(), F_OK) != 0) {
        return false;
    }
    if (identity.startTime.empty()) {
        return true;
    }
    // A process that ended after the access check yields no ticks, so the texts differ and the
    // answer is false.
    const std::string boot = firstLine("/proc/sys/kernel/random/boot_id");
    return identity.startTime == boot + "/" + startTicks(stat);
}

}  // namespace vantrel
