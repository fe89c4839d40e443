#include "Platform/GPU/GPUSoftwareDriverSPIRV.hpp"

#include <map>
#include <optional>
#include <set>

namespace vantrel {

namespace {

// The few SPIR-V numbers this file needs.
namespace spv {
constexpr std::uint32_t kMagic = 0x07230203u;
constexpr std::size_t kHeaderWords = 5;
constexpr std::uint32_t kVersion1_4 = 0x00010400u;
enum Op : std::uint32_t {
    OpCapability = 17,
    OpEntryPoint = 15,
    OpTypeVoid = 19,
    OpTypeInt = 21,
    OpTypeArray = 28,
    OpTypeRuntimeArray = 29,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpFunction = 54,
    OpFunctionEnd = 56,
    OpVariable = 59,
    OpLoad = 61,
    OpAccessChain = 65,
    OpInBoundsAccessChain = 66,
    OpDecorate = 71,
    OpMemberDecorate = 72,
    OpTypeForwardPointer = 39,
};
constexpr std::uint32_t kStorageUniform = 2;
constexpr std::uint32_t kDecorationBlock = 2, kDecorationBufferBlock = 3, kDecorationNonWritable = 24,
                        kDecorationBinding = 33, kDecorationDescriptorSet = 34, kDecorationOffset = 35;
constexpr std::uint32_t kCapabilityUniformBufferArrayDynamicIndexing = 28;
}  // namespace spv

std::uint32_t instruction(std::uint32_t words, std::uint32_t opcode) { return (words << 16) | opcode; }

struct Instruction {
    std::size_t at;
    std::uint32_t words;
    std::uint32_t opcode;
};

// The instructions of a module, or nothing when a word count runs off the end.
std::optional<std::vector<Instruction>> instructionsOf(const std::vector<std::uint32_t>& spirv) {
    std::vector<Instruction> list;
    for (std::size_t at = spv::kHeaderWords; at < spirv.size();) {
        const std::uint32_t words = spirv[at] >> 16, opcode = spirv[at] & 0xffffu;
        if (words == 0 || at + words > spirv.size()) return std::nullopt;
        list.push_back({at, words, opcode});
        at += words;
    }
    return list;
}

// What the rewrites need to know about a module's types, uniform variables and decorations.
struct ModuleFacts {
    std::map<std::uint32_t, std::uint32_t> uniformPointee;  // pointer type -> pointee, Uniform class
    std::map<std::uint32_t, std::uint32_t> arrayElement;
    std::map<std::uint32_t, std::uint32_t> structMembers;
    std::set<std::uint32_t> blockStructs;                           // decorated Block
    std::map<std::uint32_t, std::uint32_t> uniformVariables;        // variable -> its pointer type
    std::map<std::uint32_t, std::uint32_t> descriptorSet, binding;  // by decorated id
    std::optional<std::uint32_t> uint32Type;

    explicit ModuleFacts(const std::vector<std::uint32_t>& spirv, const std::vector<Instruction>& list) {
        for (const auto& [at, words, opcode] : list) {
            // The offset is captured under a name of its own: older compilers cannot capture a
            // structured binding.
            const auto word = [&spirv, offset = at](std::size_t i) { return spirv[offset + i]; };
            if (opcode == spv::OpTypePointer && words >= 4 && word(2) == spv::kStorageUniform) {
                uniformPointee[word(1)] = word(3);
            } else if ((opcode == spv::OpTypeArray || opcode == spv::OpTypeRuntimeArray) && words >= 3) {
                arrayElement[word(1)] = word(2);
            } else if (opcode == spv::OpTypeStruct && words >= 2) {
                structMembers[word(1)] = words - 2;
            } else if (opcode == spv::OpTypeInt && words == 4 && word(2) == 32 && word(3) == 0) {
                uint32Type = word(1);
            } else if (opcode == spv::OpVariable && words >= 4 && word(3) == spv::kStorageUniform) {
                uniformVariables[word(2)] = word(1);
            } else if (opcode == spv::OpDecorate && words >= 3) {
                if (word(2) == spv::kDecorationBlock) blockStructs.insert(word(1));
                if (word(2) == spv::kDecorationDescriptorSet && words >= 4) descriptorSet[word(1)] = word(3);
                if (word(2) == spv::kDecorationBinding && words >= 4) binding[word(1)] = word(3);
            }
        }
    }

    // The block struct a uniform variable holds, through any arrays of it; nothing for a variable
    // that is not a block.
    std::optional<std::uint32_t> blockOf(std::uint32_t variable, bool* throughArray = nullptr) const {
        const auto pointer = uniformVariables.find(variable);
        if (pointer == uniformVariables.end()) return std::nullopt;
        const auto pointee = uniformPointee.find(pointer->second);
        if (pointee == uniformPointee.end()) return std::nullopt;
        std::uint32_t type = pointee->second;
        if (throughArray) *throughArray = false;
        for (auto element = arrayElement.find(type); element != arrayElement.end(); element = arrayElement.find(type)) {
            type = element->second;
            if (throughArray) *throughArray = true;
        }
        if (!blockStructs.count(type) || !structMembers.count(type)) return std::nullopt;
        return type;
    }
};

// The older form: every uniform block a read-only storage buffer. SPIR-V 1.4 and later would need
// the StorageBuffer storage class instead; such modules are left alone.
std::vector<std::uint32_t> blocksAsStorageBuffers(const std::vector<std::uint32_t>& spirv,
                                                  const std::vector<Instruction>& list, const ModuleFacts& facts) {
    if (spirv[1] >= spv::kVersion1_4) return spirv;
    std::set<std::uint32_t> blockStructs;
    for (const auto& [variable, pointer] : facts.uniformVariables) {
        if (const auto block = facts.blockOf(variable)) blockStructs.insert(*block);
    }
    std::vector<std::uint32_t> out(spirv.begin(), spirv.begin() + spv::kHeaderWords);
    out.reserve(spirv.size() + 16);
    for (const auto& [at, words, opcode] : list) {
        out.insert(out.end(), spirv.begin() + static_cast<std::ptrdiff_t>(at),
                   spirv.begin() + static_cast<std::ptrdiff_t>(at + words));
        if (opcode == spv::OpDecorate && words == 3 && spirv[at + 2] == spv::kDecorationBlock &&
            blockStructs.count(spirv[at + 1])) {
            const std::uint32_t type = spirv[at + 1];
            out.back() = spv::kDecorationBufferBlock;
            // Storage buffers a stage only reads must say so unless the device allows stores there.
            for (std::uint32_t member = 0; member < facts.structMembers.at(type); ++member) {
                out.insert(out.end(), {instruction(4, spv::OpMemberDecorate), type, member, spv::kDecorationNonWritable});
            }
        }
    }
    return out;
}

bool isTypeDeclaration(std::uint32_t opcode) {
    return opcode >= spv::OpTypeVoid && opcode <= spv::OpTypeForwardPointer;
}

// The array-of-one form described in the header, or nothing when the module uses its blocks in a
// way this does not follow.
std::optional<std::vector<std::uint32_t>> blocksIndexedThroughHiddenZero(const std::vector<std::uint32_t>& spirv,
                                                                        const std::vector<Instruction>& list,
                                                                        const ModuleFacts& facts) {
    std::map<std::uint32_t, std::uint32_t> blockVariables;  // variable -> its block struct
    for (const auto& [variable, pointer] : facts.uniformVariables) {
        bool throughArray = false;
        const auto block = facts.blockOf(variable, &throughArray);
        if (!block) continue;
        if (throughArray) return std::nullopt;  // its own index would need laundering too
        blockVariables[variable] = *block;
    }
    for (const auto& [id, number] : facts.binding) {
        const auto set = facts.descriptorSet.find(id);
        if (number == kGPUHiddenZeroBinding && (set == facts.descriptorSet.end() || set->second == 0)) {
            return std::nullopt;
        }
    }
    // Inside functions a block may only be the base of access chains or loaded whole.
    bool inFunction = false;
    for (const auto& [at, words, opcode] : list) {
        if (opcode == spv::OpFunction) inFunction = true;
        if (opcode == spv::OpFunctionEnd) inFunction = false;
        if (!inFunction) continue;
        const bool chain = opcode == spv::OpAccessChain || opcode == spv::OpInBoundsAccessChain;
        for (std::uint32_t i = 1; i < words; ++i) {
            if (!blockVariables.count(spirv[at + i])) continue;
            if (!((chain || opcode == spv::OpLoad) && i == 3)) return std::nullopt;
        }
    }

    std::uint32_t bound = spirv[3];
    const auto newID = [&] { return bound++; };
    const std::uint32_t uintType = facts.uint32Type ? *facts.uint32Type : newID();
    const std::uint32_t zeroConstant = newID(), oneConstant = newID();
    const std::uint32_t zeroStruct = newID(), zeroStructPointer = newID(), zeroMemberPointer = newID();
    const std::uint32_t zeroVariable = newID();
    std::map<std::uint32_t, std::uint32_t> arrayPointerOf;  // block struct -> pointer to array of one
    std::vector<std::uint32_t> arrayTypes;
    for (const auto& [variable, block] : blockVariables) {
        if (arrayPointerOf.count(block)) continue;
        const std::uint32_t array = newID(), pointer = newID();
        arrayTypes.insert(arrayTypes.end(), {instruction(4, spv::OpTypeArray), array, block, oneConstant,
                                             instruction(4, spv::OpTypePointer), pointer, spv::kStorageUniform, array});
        arrayPointerOf[block] = pointer;
    }

    std::vector<std::uint32_t> out(spirv.begin(), spirv.begin() + spv::kHeaderWords);
    out.reserve(spirv.size() + spirv.size() / 4 + 64);
    out.insert(out.end(), {instruction(2, spv::OpCapability), spv::kCapabilityUniformBufferArrayDynamicIndexing});
    bool decorated = false, declared = false;
    for (const auto& [at, words, opcode] : list) {
        const auto begin = spirv.begin() + static_cast<std::ptrdiff_t>(at);
        if (!decorated && isTypeDeclaration(opcode)) {
            decorated = true;
            out.insert(out.end(), {instruction(3, spv::OpDecorate), zeroStruct, spv::kDecorationBlock,
                                   instruction(5, spv::OpMemberDecorate), zeroStruct, 0, spv::kDecorationOffset, 0,
                                   instruction(4, spv::OpDecorate), zeroVariable, spv::kDecorationDescriptorSet, 0,
                                   instruction(4, spv::OpDecorate), zeroVariable, spv::kDecorationBinding,
                                   kGPUHiddenZeroBinding});
        }
        if (!declared && opcode == spv::OpFunction) {
            // The blocks' variables move here, after the types they now need.
            declared = true;
            if (!facts.uint32Type) out.insert(out.end(), {instruction(4, spv::OpTypeInt), uintType, 32, 0});
            out.insert(out.end(), {instruction(4, spv::OpConstant), uintType, zeroConstant, 0,
                                   instruction(4, spv::OpConstant), uintType, oneConstant, 1,
                                   instruction(3, spv::OpTypeStruct), zeroStruct, uintType,
                                   instruction(4, spv::OpTypePointer), zeroStructPointer, spv::kStorageUniform, zeroStruct,
                                   instruction(4, spv::OpTypePointer), zeroMemberPointer, spv::kStorageUniform, uintType,
                                   instruction(4, spv::OpVariable), zeroStructPointer, zeroVariable, spv::kStorageUniform});
            out.insert(out.end(), arrayTypes.begin(), arrayTypes.end());
            for (const auto& [variable, block] : blockVariables) {
                out.insert(out.end(), {instruction(4, spv::OpVariable), arrayPointerOf[block], variable, spv::kStorageUniform});
            }
        }
        if (opcode == spv::OpVariable && words >= 4 && blockVariables.count(spirv[at + 2])) continue;
        if (opcode == spv::OpEntryPoint && spirv[1] >= spv::kVersion1_4) {
            // From SPIR-V 1.4 on, an entry point lists every global variable it uses.
            out.push_back(instruction(words + 1, opcode));
            out.insert(out.end(), begin + 1, begin + words);
            out.push_back(zeroVariable);
            continue;
        }
        const bool chain = opcode == spv::OpAccessChain || opcode == spv::OpInBoundsAccessChain;
        if ((chain || opcode == spv::OpLoad) && words >= 4 && blockVariables.count(spirv[at + 3])) {
            const std::uint32_t zeroPointer = newID(), zero = newID();
            out.insert(out.end(), {instruction(5, spv::OpAccessChain), zeroMemberPointer, zeroPointer, zeroVariable,
                                   zeroConstant, instruction(4, spv::OpLoad), uintType, zero, zeroPointer});
            if (chain) {
                out.insert(out.end(), {instruction(words + 1, opcode), spirv[at + 1], spirv[at + 2], spirv[at + 3], zero});
                out.insert(out.end(), begin + 4, begin + words);
            } else {
                // A whole block: its pointer through the array, then the load as it was.
                const std::uint32_t blockPointer = newID();
                const std::uint32_t pointerType = facts.uniformVariables.at(spirv[at + 3]);
                out.insert(out.end(), {instruction(5, spv::OpAccessChain), pointerType, blockPointer, spirv[at + 3], zero});
                out.insert(out.end(), {instruction(words, opcode), spirv[at + 1], spirv[at + 2], blockPointer});
                out.insert(out.end(), begin + 4, begin + words);
            }
            continue;
        }
        out.insert(out.end(), begin, begin + words);
    }
    if (!decorated || !declared) return std::nullopt;
    out[3] = bound;
    return out;
}

}  // namespace

std::vector<std::uint32_t> gpuSPIRVForSoftwareDriver(const std::vector<std::uint32_t>& spirv,
                                                     bool mayIndexUniformArrays) {
    if (spirv.size() <= spv::kHeaderWords || spirv[0] != spv::kMagic) return spirv;
    const auto list = instructionsOf(spirv);
    if (!list) return spirv;  // malformed: the driver will say so
    const ModuleFacts facts(spirv, *list);
    bool hasBlock = false;
    for (const auto& [variable, pointer] : facts.uniformVariables) hasBlock = hasBlock || facts.blockOf(variable);
    if (!hasBlock) return spirv;
    if (!mayIndexUniformArrays) return blocksAsStorageBuffers(spirv, *list, facts);
    if (auto indexed = blocksIndexedThroughHiddenZero(spirv, *list, facts)) return std::move(*indexed);
    return blocksAsStorageBuffers(spirv, *list, facts);
}

}  // namespace vantrel
