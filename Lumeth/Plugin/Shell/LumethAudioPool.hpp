#pragma once

#include <cstdint>
#include <string>

#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"

namespace vantrel {

// Fills the uniform pool entries of a shader's audio controls (`#audio`) from the analyses the
// workflow extension publishes: for each control, the published source its lane selects (by source
// key), sampled at the sample's timeline time, smoothed, gated with release, reduced to the
// control's band count, plus the optional flow value and waveform window. A control whose source is
// not published on this machine, or whose file cannot be read, reads zeros.
//
// Opened analysis files are kept in a process-wide two-slot cache, valid while the file's inode,
// modification time and size stay the same (a republished file opens afresh). Handles are shared,
// so a slot overwritten on one thread never closes a file another thread still reads. Any thread.

// The first value the lane of `label` gives, or `fallback` without one.
double LumethAudioLaneValue(const LumethShaderModel::ValuesForLabel& values, const std::string& label,
                            double fallback);

// Writes every audio control's entries of the pool (96 entries; entries outside it are skipped).
// Returns the model's colour, scalar and audio pool use together.
std::int32_t LumethFillAudioPool(const LumethShaderModel& model, LumethPoolEntry* pool, double timelineSeconds,
                                 const LumethShaderModel::ValuesForLabel& values);

}  // namespace vantrel
