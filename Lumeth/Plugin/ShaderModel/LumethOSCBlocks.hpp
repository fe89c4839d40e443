#pragma once

#include "Lumeth/Plugin/ShaderModel/LumethShaderRecords.hpp"

#include <string_view>
#include <vector>

namespace vantrel {

// Readers of on-screen control blocks for the shader model. Pure functions; any thread.

// The `@osc` comment blocks written in a source, in order; at most 16 (a seventeenth "@osc" line
// ends the scan) with at most 32 locals each.
std::vector<LumethOSCBlock> LumethReadWrittenOSCBlocks(std::u16string_view source);

// Blocks made for scalar controls that ask for a handle with `osc=` and that no written block
// binds, in record order; at most 64.
std::vector<LumethOSCBlock> LumethMakeOSCBlocks(const std::vector<LumethScalarProp>& scalars,
                                                const std::vector<LumethOSCBlock>& written);

}  // namespace vantrel
