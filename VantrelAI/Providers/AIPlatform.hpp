#pragma once

#include <cstdint>

namespace vantrel {

// Whether this machine may offer local models. Each value is worked out once per process, on
// first use, and never changes afterwards. Any thread.
//
// Local models run in the helper on the language-model runtime built into this system; they are
// offered when that runtime is built in and the machine has at least 24 GiB of memory.
namespace AIPlatform {

// The local-model runtime is part of this build (a build may leave it out with
// VANTREL_NO_LOCAL_RUNTIME).
bool isLocalRuntimeBuiltIn();
// Installed memory in whole GiB, rounded down.
std::int64_t physicalMemoryGB();
bool supportsLocal();

// The rules behind the values above, for a given machine.
std::int64_t physicalMemoryGB(std::uint64_t physicalMemoryBytes);
// Memory is not looked at when the runtime is missing.
bool supportsLocal(bool localRuntimeBuiltIn, std::uint64_t physicalMemoryBytes);

}  // namespace AIPlatform

}  // namespace vantrel
