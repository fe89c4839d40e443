#include "Platform/GPU/GPUSoftwareDriverSPIRV.hpp"

#include <algorithm>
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
    OpTypeVector = 23,
    OpTypeArray = 28,
    OpTypeRuntimeArray = 29,
    OpTypeStruct = 30,
    OpTypePointer = 32,
    OpConstant = 43,
    OpFunction = 54,
    OpFunctionEnd = 56,
    OpVariable = 59,
    OpLoad = 61,
    OpLoopMerge = 246,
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

// Whether a condition of the module's control flow (a conditional branch, which every loop ends
// with, or a switch) may depend on a value read from a uniform block or push constants: only such
// values are what the driver specialises a shader on. Values are followed through arithmetic,
// composites, local and global variables, function parameters and results; a vector's components
// are told apart where a constant picks one, so a colour whose alpha is a constant but whose rgb
// comes from the uniforms does not steer a test of its alpha. Anything this does not follow counts
// as depending on the uniforms.
bool controlFlowReadsUniforms(const std::vector<std::uint32_t>& spirv, const std::vector<Instruction>& list) {
    constexpr std::uint32_t kAll = 0xffffffffu;
    constexpr std::uint32_t kStoragePushConstant = 9;
    enum : std::uint32_t {
        OpUndef = 1,
        OpExtInst = 12,
        OpConstantTrue = 41,
        OpConstantOp = 43,
        OpSpecConstantOp = 52,
        OpFunctionParameter = 55,
        OpFunctionCall = 57,
        OpStore = 62,
        OpCopyMemory = 63,
        OpVectorShuffle = 79,
        OpCompositeConstruct = 80,
        OpCompositeExtract = 81,
        OpCompositeInsert = 82,
        OpPhi = 245,
        OpLoopMerge = spv::OpLoopMerge,
        OpSelectionMerge = 247,
        OpLabel = 248,
        OpBranch = 249,
        OpBranchConditional = 250,
        OpSwitch = 251,
        OpKill = 252,
        OpReturn = 253,
        OpReturnValue = 254,
        OpUnreachable = 255,
        OpLine = 8,
        OpNoLine = 317,
    };
    // Where a pointer leads: a variable (or a function's pointer parameter), and the vector
    // component it picks (kWhole for the variable itself, kPart for any other part).
    constexpr int kWhole = -2, kPart = -1;
    struct Place {
        std::uint32_t root;
        int component;
    };
    std::map<std::uint32_t, std::uint32_t> widthOfType;     // vector types -> component count
    std::map<std::uint32_t, std::uint32_t> typeOf;          // value -> its type
    std::map<std::uint32_t, std::uint32_t> constantValue;   // 32-bit integer constants
    std::set<std::uint32_t> uniformRoots;                   // uniform and push-constant variables
    std::map<std::uint32_t, Place> places;                  // pointers
    std::map<std::uint32_t, std::uint32_t> valueMask;       // value -> components that read uniforms
    std::map<std::uint32_t, std::uint32_t> memoryMask;      // root -> components stored from uniforms
    std::map<std::uint32_t, std::uint32_t> resultMask;      // function -> its result's mask
    std::map<std::uint32_t, std::vector<std::uint32_t>> parameters;  // function -> its parameters
    const auto word = [&](const Instruction& in, std::size_t i) { return spirv[in.at + i]; };
    const auto width = [&](std::uint32_t type) {
        const auto found = widthOfType.find(type);
        return found == widthOfType.end() ? 1u : found->second;
    };
    const auto maskOf = [&](std::uint32_t id) {
        const auto found = valueMask.find(id);
        return found == valueMask.end() ? 0u : found->second;
    };
    bool inFunction = false;
    std::uint32_t function = 0;
    for (const Instruction& in : list) {
        if (in.opcode == spv::OpTypeVector && in.words >= 4) widthOfType[word(in, 1)] = word(in, 3);
        if (in.opcode == OpConstantOp && in.words == 4) constantValue[word(in, 2)] = word(in, 3);
        if (in.opcode == spv::OpVariable && in.words >= 4) {
            const std::uint32_t storage = word(in, 3);
            if (storage == spv::kStorageUniform || storage == kStoragePushConstant) uniformRoots.insert(word(in, 2));
            places[word(in, 2)] = {word(in, 2), kWhole};
        }
        if (in.opcode == spv::OpFunction && in.words >= 3) {
            inFunction = true;
            function = word(in, 2);
        }
        if (in.opcode == spv::OpFunctionEnd) inFunction = false;
        if (inFunction && in.opcode == OpFunctionParameter && in.words >= 3) {
            parameters[function].push_back(word(in, 2));
        }
        // Instructions with a result type name it first and their result second: constants and
        // variables, and inside functions all but stores, labels and control flow.
        const bool typedConstant =
            in.opcode == OpUndef || (in.opcode >= OpConstantTrue && in.opcode <= OpSpecConstantOp);
        const bool typedInFunction = inFunction && in.opcode != OpLabel && in.opcode != OpStore &&
                                     in.opcode != OpCopyMemory && in.opcode != OpLine && in.opcode != OpNoLine &&
                                     !(in.opcode >= OpLoopMerge && in.opcode <= OpUnreachable);
        if (in.words >= 3 && (typedConstant || typedInFunction || in.opcode == spv::OpVariable)) {
            typeOf[word(in, 2)] = word(in, 1);
        }
    }
    for (const auto& [owner, params] : parameters) {
        for (const std::uint32_t param : params) places[param] = {param, kWhole};
    }

    // Marks grow until nothing changes: each pass can only add components.
    bool changed = true;
    const auto raise = [&changed](std::map<std::uint32_t, std::uint32_t>& masks, std::uint32_t id, std::uint32_t mask) {
        std::uint32_t& current = masks[id];
        if ((current | mask) != current) {
            current |= mask;
            changed = true;
        }
    };
    const auto loadFrom = [&](std::uint32_t pointer) -> std::uint32_t {
        const auto place = places.find(pointer);
        if (place == places.end()) return kAll;
        if (uniformRoots.count(place->second.root)) return kAll;
        const std::uint32_t stored = memoryMask[place->second.root];
        if (place->second.component == kWhole) return stored;
        if (place->second.component >= 0) return (stored >> place->second.component) & 1u ? kAll : 0u;
        return stored ? kAll : 0u;
    };
    const auto storeTo = [&](std::uint32_t pointer, std::uint32_t mask) {
        if (!mask) return;
        const auto place = places.find(pointer);
        if (place == places.end()) return;
        const std::uint32_t root = place->second.root;
        if (place->second.component == kWhole) return raise(memoryMask, root, mask);
        if (place->second.component >= 0) return raise(memoryMask, root, 1u << place->second.component);
        raise(memoryMask, root, kAll);
    };
    while (changed) {
        changed = false;
        inFunction = false;
        for (const Instruction& in : list) {
            if (in.opcode == spv::OpFunction && in.words >= 3) {
                inFunction = true;
                function = word(in, 2);
            }
            if (in.opcode == spv::OpFunctionEnd) inFunction = false;
            if (!inFunction || in.opcode == spv::OpFunction || in.opcode == OpFunctionParameter) continue;
            switch (in.opcode) {
            case OpLabel:
            case OpBranch:
            case OpBranchConditional:
            case OpSwitch:
            case OpSelectionMerge:
            case OpLoopMerge:
            case OpKill:
            case OpReturn:
            case OpUnreachable:
            case OpLine:
            case OpNoLine:
                continue;
            case OpReturnValue:
                if (in.words >= 2) raise(resultMask, function, maskOf(word(in, 1)));
                continue;
            case OpStore:
                if (in.words >= 3) storeTo(word(in, 1), maskOf(word(in, 2)));
                continue;
            case OpCopyMemory:
                if (in.words >= 3) storeTo(word(in, 1), loadFrom(word(in, 2)));
                continue;
            default:
                break;
            }
            if (in.words < 3) continue;
            const std::uint32_t result = word(in, 2);
            const std::uint32_t resultWidth = width(word(in, 1));
            // The usual case: each operand's components feed the same components of the result; an
            // operand of another width feeds all of them.
            const auto combine = [&](std::size_t first, std::size_t last, std::size_t step) {
                std::uint32_t mask = 0;
                for (std::size_t i = first; i < last; i += step) {
                    const std::uint32_t operand = maskOf(word(in, i));
                    if (!operand) continue;
                    const auto type = typeOf.find(word(in, i));
                    const bool sameWidth =
                        resultWidth > 1 && type != typeOf.end() && width(type->second) == resultWidth;
                    mask |= sameWidth ? operand : kAll;
                }
                return mask;
            };
            switch (in.opcode) {
            case spv::OpVariable:
                break;
            case spv::OpAccessChain:
            case spv::OpInBoundsAccessChain: {
                if (in.words < 4) break;
                const auto base = places.find(word(in, 3));
                if (base == places.end()) {
                    places[result] = {result, kPart};
                    uniformRoots.insert(result);
                    break;
                }
                int component = kPart;
                if (in.words == 5 && base->second.component == kWhole) {
                    // One constant index straight into a variable picks one component, member or
                    // element, which the variable's mask then tells apart.
                    const auto index = constantValue.find(word(in, 4));
                    if (index != constantValue.end() && index->second < 32) component = static_cast<int>(index->second);
                }
                places[result] = {base->second.root, component};
                std::uint32_t indexMask = 0;
                for (std::uint32_t i = 4; i < in.words; ++i) indexMask |= maskOf(word(in, i));
                // A place chosen by a value read from the uniforms: what it reads is all suspect.
                if (indexMask) raise(memoryMask, base->second.root, kAll);
                break;
            }
            case spv::OpLoad:
                if (in.words >= 4) raise(valueMask, result, loadFrom(word(in, 3)));
                break;
            case OpFunctionCall: {
                if (in.words < 4) break;
                const std::uint32_t callee = word(in, 3);
                const auto& params = parameters[callee];
                for (std::size_t i = 0; i + 4 < in.words && i < params.size(); ++i) {
                    const std::uint32_t argument = word(in, 4 + i), param = params[i];
                    const auto argumentPlace = places.find(argument);
                    if (argumentPlace == places.end()) {
                        raise(valueMask, param, maskOf(argument));
                        continue;
                    }
                    // A pointer parameter shares the argument's storage, both ways.
                    const std::uint32_t root = argumentPlace->second.root;
                    if (uniformRoots.count(root) && uniformRoots.insert(param).second) changed = true;
                    if (argumentPlace->second.component == kWhole) {
                        raise(memoryMask, param, memoryMask[root]);
                        raise(memoryMask, root, memoryMask[param]);
                    } else {
                        if (memoryMask[root]) raise(memoryMask, param, kAll);
                        if (memoryMask[param]) raise(memoryMask, root, kAll);
                    }
                }
                raise(valueMask, result, resultMask[callee]);
                break;
            }
            case OpExtInst:
                raise(valueMask, result, combine(5, in.words, 1));
                break;
            case OpPhi:
                raise(valueMask, result, combine(3, in.words, 2));
                break;
            case OpCompositeExtract: {
                if (in.words < 5) break;
                const std::uint32_t composite = maskOf(word(in, 3));
                const auto type = typeOf.find(word(in, 3));
                const bool vector = type != typeOf.end() && width(type->second) > 1;
                if (vector && in.words == 5 && word(in, 4) < 32) {
                    raise(valueMask, result, (composite >> word(in, 4)) & 1u ? kAll : 0u);
                } else if (composite) {
                    raise(valueMask, result, kAll);
                }
                break;
            }
            case OpCompositeInsert: {
                if (in.words < 6) break;
                const std::uint32_t object = maskOf(word(in, 3)), composite = maskOf(word(in, 4));
                if (resultWidth > 1 && in.words == 6 && word(in, 5) < 32) {
                    const std::uint32_t bit = 1u << word(in, 5);
                    raise(valueMask, result, (composite & ~bit) | (object ? bit : 0u));
                } else {
                    raise(valueMask, result, (object || composite) ? kAll : 0u);
                }
                break;
            }
            case OpCompositeConstruct: {
                if (resultWidth <= 1) {
                    raise(valueMask, result, combine(3, in.words, 1) ? kAll : 0u);
                    break;
                }
                std::uint32_t mask = 0, position = 0;
                for (std::uint32_t i = 3; i < in.words; ++i) {
                    const auto type = typeOf.find(word(in, i));
                    const std::uint32_t parts = type == typeOf.end() ? 1u : width(type->second);
                    const std::uint32_t operand = maskOf(word(in, i));
                    for (std::uint32_t part = 0; part < parts && position < 32; ++part, ++position) {
                        if ((operand >> std::min(part, 31u)) & 1u || (parts == 1 && operand)) mask |= 1u << position;
                    }
                }
                raise(valueMask, result, mask);
                break;
            }
            case OpVectorShuffle: {
                if (in.words < 5) break;
                const auto firstType = typeOf.find(word(in, 3));
                const std::uint32_t firstWidth = firstType == typeOf.end() ? 0u : width(firstType->second);
                const std::uint32_t first = maskOf(word(in, 3)), second = maskOf(word(in, 4));
                std::uint32_t mask = 0;
                for (std::uint32_t i = 5; i < in.words && i - 5 < 32; ++i) {
                    const std::uint32_t pick = word(in, i);
                    if (pick == 0xffffffffu) continue;
                    const bool read = firstWidth == 0 ? (first | second) != 0
                                      : pick < firstWidth ? ((first >> std::min(pick, 31u)) & 1u) != 0
                                                          : ((second >> std::min(pick - firstWidth, 31u)) & 1u) != 0;
                    if (read) mask |= 1u << (i - 5);
                }
                raise(valueMask, result, mask);
                break;
            }
            default:
                raise(valueMask, result, combine(3, in.words, 1));
                break;
            }
        }
    }
    for (const Instruction& in : list) {
        if ((in.opcode == OpBranchConditional || in.opcode == OpSwitch) && in.words >= 2 && maskOf(word(in, 1))) {
            return true;
        }
    }
    return false;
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
    // Left as they are, blocks are read at a constant index, which the driver does faster in a
    // shader without loops (the Plasma starting point: about 6 % of its frame) but slower in one
    // with a loop (a five-octave noise generator: about 10 %), as measured on lavapipe 22.3.
    const bool hasLoop = std::any_of(list->begin(), list->end(),
                                     [](const Instruction& in) { return in.opcode == spv::OpLoopMerge; });
    if (!hasLoop && !controlFlowReadsUniforms(spirv, *list)) return spirv;
    if (!mayIndexUniformArrays) return blocksAsStorageBuffers(spirv, *list, facts);
    if (auto indexed = blocksIndexedThroughHiddenZero(spirv, *list, facts)) return std::move(*indexed);
    return blocksAsStorageBuffers(spirv, *list, facts);
}

}  // namespace vantrel
