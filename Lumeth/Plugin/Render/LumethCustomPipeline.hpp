#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "Lumeth/Plugin/Render/QVGLSLWrapper.hpp"
#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// Render pipeline states for users' shader sections, shared process-wide through the kit's
// device cache under "com.vantrel.Lumeth.custom." plus the section's Metal digest, per device and
// pixel format: a section is built once per device and format, and sections whose Metal text is
// identical share one state. The pipeline runs the section's SPIR-V fragment behind the kit's
// full-screen quad and replaces the attachment's content with the shader's output.
//
// nullptr when the section does not compile (logged "[Custom] GLSL transpile failed: <log>"), the
// pipeline cannot be built (logged), or no device has the registry ID (silent); the caller then
// draws the error shader. Failures are not cached here. Any thread.

// Pass kind 1 compiles the section as a buffer pass; any other value as the Image pass, for
// `variant` of its output stage when one is given (QVWrapGLSL).
std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      GPUPixelFormat pixelFormat,
                                                                      std::uint64_t registryID, int passKind,
                                                                      const QVGLSLOutputVariant* variant = nullptr);
// The Image pass for the tile's device and pixel format.
std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      const FxImageTile& destination);

}  // namespace vantrel
