#include "VantrelAI/Providers/AIPlatform.hpp"

#include "Platform/Foundation/ProcessInfo.hpp"

namespace vantrel::AIPlatform {

bool isLocalRuntimeBuiltIn() {
#ifdef VANTREL_NO_LOCAL_RUNTIME
    return false;
#else
    return true;
#endif
}

std::int64_t physicalMemoryGB(std::uint64_t physicalMemoryBytes) {
    return static_cast<std::int64_t>(physicalMemoryBytes >> 30);
}

bool supportsLocal(bool localRuntimeBuiltIn, std::uint64_t physicalMemoryBytes) {
    return localRuntimeBuiltIn && physicalMemoryGB(physicalMemoryBytes) > 23;
}

std::int64_t physicalMemoryGB() {
    static const std::int64_t value = physicalMemoryGB(ProcessInfo::physicalMemoryBytes());
    return value;
}

bool supportsLocal() {
    static const bool value = isLocalRuntimeBuiltIn() && physicalMemoryGB() > 23;
    return value;
}

}  // namespace vantrel::AIPlatform
