/*
 * Estimates how much private and function storage a shader module declares by walking its
 * instructions once. Types, integer constants and debug names are recorded by id as they pass, and
 * each later instruction builds on those records: an array's size comes from its element type and
 * length constant, a variable's from the type its pointer type refers to. This relies on SPIR-V's
 * rule that names and types come before their uses; an id not yet seen counts as size 0.
 */
#include "Platform/ShaderCompiler/SPIRVStorage.hpp"

#include <glslang/SPIRV/spirv.hpp>

#include <algorithm>
#include <unordered_map>

namespace vantrel {

namespace {

constexpr std::size_t kHeaderWords = 5;

std::uint64_t saturatingProduct(std::uint64_t a, std::uint64_t b) {
    if (a == 0 || b == 0) return 0;
    // Dividing first avoids the overflow: for 2^40 times 2^30 the limit is 2^62 / 2^30 = 2^32,
    // which 2^40 exceeds, so the result is 2^62. The zero test above also keeps b from being a
    // zero divisor.
    if (a > kSPIRVSizeSaturated / b) return kSPIRVSizeSaturated;
    return a * b;
}

std::uint64_t saturatingSum(std::uint64_t a, std::uint64_t b) {
    // The min keeps the subtraction from wrapping below zero when b is beyond the limit.
    return a > kSPIRVSizeSaturated - std::min(b, kSPIRVSizeSaturated) ? kSPIRVSizeSaturated : a + b;
}

// A literal string packed four bytes to a word, lowest byte first, ended by a zero byte.
std::string literalString(std::span<const std::uint32_t> words) {
    std::string text;
    for (std::uint32_t word : words) {
        for (int shift = 0; shift < 32; shift += 8) {
            const char c = static_cast<char>((word >> shift) & 0xff);
            if (c == '\0') return text;
            text += c;
        }
    }
    return text;
}

}  // namespace

std::vector<SPIRVLocalVariable> spirvLocalVariables(std::span<const std::uint32_t> words) {
    std::unordered_map<std::uint32_t, std::string> names;
    std::unordered_map<std::uint32_t, std::uint64_t> typeSizes;
    std::unordered_map<std::uint32_t, bool> typeHoldsArray;
    std::unordered_map<std::uint32_t, std::uint64_t> integerConstants;
    std::unordered_map<std::uint32_t, std::uint32_t> integerTypeWidths;
    struct Pointer {
        std::uint32_t storage;
        std::uint32_t pointee;
    };
    std::unordered_map<std::uint32_t, Pointer> pointers;
    std::vector<SPIRVLocalVariable> variables;
    const auto sizeOf = [&](std::uint32_t type) {
        const auto found = typeSizes.find(type);
        return found == typeSizes.end() ? std::uint64_t{0} : found->second;
    };

    for (std::size_t at = kHeaderWords; at < words.size();) {
        const std::uint32_t count = words[at] >> spv::WordCountShift;
        const std::uint32_t opcode = words[at] & spv::OpCodeMask;
        // The count includes the instruction's first word. Zero would keep the loop in place
        // forever, and a count past the end would make the subspan invalid; either ends the pass
        // with the variables found so far.
        if (count == 0 || count > words.size() - at) break;
        const std::span<const std::uint32_t> operands = words.subspan(at + 1, count - 1);
        switch (opcode) {
        case spv::OpName:
            if (operands.size() >= 2) names[operands[0]] = literalString(operands.subspan(1));
            break;
        case spv::OpTypeBool:
            if (!operands.empty()) typeSizes[operands[0]] = 4;
            break;
        case spv::OpTypeInt:
            if (operands.size() >= 2) {
                typeSizes[operands[0]] = operands[1] / 8;
                integerTypeWidths[operands[0]] = operands[1];
            }
            break;
        case spv::OpTypeFloat:
            if (operands.size() >= 2) typeSizes[operands[0]] = operands[1] / 8;
            break;
        case spv::OpTypeVector:
        case spv::OpTypeMatrix:
            // For a matrix the operand is its column type: with 32-bit floats a four-component
            // vector is 4 * 4 = 16 bytes, and a matrix of four such columns 64.
            if (operands.size() >= 3) typeSizes[operands[0]] = saturatingProduct(sizeOf(operands[1]), operands[2]);
            break;
        case spv::OpTypeArray:
            if (operands.size() >= 3) {
                const auto length = integerConstants.find(operands[2]);
                // An array of 8 such matrices takes 512 bytes. A specialization constant counts
                // with its default value.
                typeSizes[operands[0]] =
                    saturatingProduct(sizeOf(operands[1]), length == integerConstants.end() ? 1 : length->second);
                typeHoldsArray[operands[0]] = true;
            }
            break;
        case spv::OpTypeStruct:
            if (!operands.empty()) {
                std::uint64_t size = 0;
                bool holdsArray = false;
                for (std::uint32_t member : operands.subspan(1)) {
                    size = saturatingSum(size, sizeOf(member));
                    // Passing the flag up from each member marks a structure whose array sits
                    // several structures down.
                    holdsArray = holdsArray || typeHoldsArray[member];
                }
                typeSizes[operands[0]] = size;
                typeHoldsArray[operands[0]] = holdsArray;
            }
            break;
        case spv::OpTypePointer:
            if (operands.size() >= 3) pointers[operands[0]] = Pointer{operands[1], operands[2]};
            break;
        case spv::OpConstant:
        case spv::OpSpecConstant:
            // Result type, result id, then the value's words, lowest first.
            if (operands.size() >= 3 && integerTypeWidths.contains(operands[0])) {
                std::uint64_t value = operands[2];
                if (integerTypeWidths[operands[0]] == 64 && operands.size() >= 4) {
                    // Low word 5 and high word 1 give 4294967301.
                    value |= std::uint64_t{operands[3]} << 32;
                }
                integerConstants[operands[1]] = value;
            }
            break;
        case spv::OpVariable:
            if (operands.size() >= 3 && (operands[2] == std::uint32_t{spv::StorageClassPrivate} ||
                                         operands[2] == std::uint32_t{spv::StorageClassFunction})) {
                // A variable's result type is a pointer, so the size and the array flag come from
                // its pointee. A pointer type not recorded drops the variable; that break leaves
                // only the switch, and the walk goes on.
                const auto pointer = pointers.find(operands[0]);
                if (pointer == pointers.end()) break;
                const auto name = names.find(operands[1]);
                variables.push_back({name == names.end() ? std::string() : name->second,
                                     std::min(sizeOf(pointer->second.pointee), kSPIRVSizeSaturated),
                                     typeHoldsArray[pointer->second.pointee]});
            }
            break;
        default:
            break;
        }
        at += count;
    }
    return variables;
}

}  // namespace vantrel
