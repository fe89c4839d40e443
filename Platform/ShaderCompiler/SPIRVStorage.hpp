#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vantrel {

// A variable that a shader invocation keeps for itself: a global without a qualifier (private
// storage) or a function's local (function storage), with the size its type takes when packed
// (4 bytes per 32-bit scalar, bools as 4, no padding). Software drivers turn such storage into
// registers, so their compile time grows quickly with it.
struct SPIRVLocalVariable {
    std::string name;           // the module's debug name; empty when it gives none
    std::uint64_t sizeBytes = 0;  // saturates at kSPIRVSizeSaturated
    bool holdsArray = false;      // an array, or a structure with one among its members
};

inline constexpr std::uint64_t kSPIRVSizeSaturated = std::uint64_t{1} << 62;

// The private and function-storage variables of a SPIR-V module, in module order. One pass over
// the words; a malformed module gives what was read before the damage. Sizes of arrays whose
// length is no 32- or 64-bit integer constant count as one element. Any thread.
std::vector<SPIRVLocalVariable> spirvLocalVariables(std::span<const std::uint32_t> words);

}  // namespace vantrel
