#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"
#include "VantrelKit/QVMotionBlur.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The values every shader sees besides its own controls; 64 bytes, laid out as the render reads them.
struct LumethCommonUniforms {
    float reserved0[2] = {0.5f, 0.5f};
    float reserved1[2] = {1.0f, 1.0f};
    float reserved2 = 0.0f;
    float time = 0.0f;
    float speed = 1.0f;
    float seed = 0.0f;
    float progress = 0.0f;
    float grain = 0.0f;
    float grainSize = 2.0f;
    float reserved3 = 1.0f;
    float reserved4[2] = {1920.0f, 1080.0f};
    float reserved5[2] = {0.0f, 0.0f};
};
static_assert(sizeof(LumethCommonUniforms) == 64);

// One motion-blur sample of one shader: 1616 bytes, copied into the state blob as they lie in memory.
struct LumethPluginState {
    LumethCommonUniforms common;
    LumethPoolEntry pool[kLumethUniformPoolEntries];
    std::int32_t poolCount = 0;
    std::int32_t transitionMode = 0;
    std::uint8_t padding[8] = {};
};
static_assert(sizeof(LumethPluginState) == 1616);
static_assert(offsetof(LumethPluginState, pool) == 64 && offsetof(LumethPluginState, poolCount) == 1600);

inline constexpr std::size_t kLumethPluginStateSize = sizeof(LumethPluginState);

// One rack entry handed to the rack writer: its records back to back and one flag byte per sample.
struct LumethStateBlobEntry {
    std::string entryID;
    std::vector<std::uint8_t> states;
    std::optional<std::vector<std::uint8_t>> enabled;
};

struct LumethStateBlobHeader {
    QVMotionBlurSnapshot snapshot;
    LumethPluginState first;
    std::int64_t sampleCount = 1;
};

using LumethStateBlobBytes = std::span<const std::uint8_t>;

// Writers. `states` points at `count` records; a count below 1 is written as 1.
std::vector<std::uint8_t> LumethStateBlobEncode(const QVMotionBlurSnapshot& snapshot, const LumethPluginState* states,
                                                std::int64_t count, const QVTimeline* timeline);
std::vector<std::uint8_t> LumethStateBlobEncodeRack(const QVMotionBlurSnapshot& snapshot,
                                                    const std::vector<LumethStateBlobEntry>& entries,
                                                    const QVTimeline* timeline);

// Readers: none fails loudly; a missing or malformed blob reads as one enabled entry "0" with the
// default header and no sections. Counts are checked against the bytes before anyone sizes or
// loops by them: the entry count is the stored one only when the bytes hold that many entries
// (else 1), the header's sampleCount the stored one only when the payload holds that many records
// (else 1), and every record read keeps its poolCount within the pool.
void LumethStateBlobReadHeader(LumethStateBlobHeader& header, LumethStateBlobBytes blob);
void LumethStateBlobReadHeaderAtIndex(LumethStateBlobHeader& header, LumethStateBlobBytes blob, std::int64_t index);
bool LumethStateBlobReadStates(LumethStateBlobBytes blob, LumethPluginState* out, std::int64_t count);
bool LumethStateBlobReadStatesAtIndex(LumethStateBlobBytes blob, std::int64_t index, LumethPluginState* out,
                                      std::int64_t count);
std::map<std::string, std::string> LumethStateBlobReadSections(LumethStateBlobBytes blob);
std::map<std::string, std::string> LumethStateBlobReadSectionsAtIndex(LumethStateBlobBytes blob, std::int64_t index);
std::int64_t LumethStateBlobEntryCount(LumethStateBlobBytes blob);
std::string LumethStateBlobEntryIDAtIndex(LumethStateBlobBytes blob, std::int64_t index);
bool LumethStateBlobEntryEnabled(LumethStateBlobBytes blob, std::int64_t index, std::int64_t sample);
bool LumethStateBlobMentionsFrames(LumethStateBlobBytes blob);

}  // namespace vantrel
