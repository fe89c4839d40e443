#pragma once

#include <cstdint>

namespace vantrel {

// Facts about the machine and process. Any thread may call.
struct ProcessInfo {
    // Installed physical memory in bytes.
    static std::uint64_t physicalMemoryBytes();
};

}  // namespace vantrel
