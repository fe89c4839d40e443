#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "Lumeth/Plugin/Render/QVGLSLTranspiler.hpp"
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
// nullptr when the section does not compile, the pipeline cannot be built (logged), or no device
// has the registry ID (silent); the caller then draws the error shader. Failures are not cached
// here. Any thread.
//
// A compile failure is logged once per process for each section text, as the user wrote it:
// "[Custom] GLSL transpile failed: Buffer A, line 6: undefinedThing: undeclared identifier", or
// "Common, line 3: ..." for a line of the Common code the pass starts with (the compiler's own log,
// with the generated line numbers, goes to the debug log).

// Where a pass's text comes from: the section it draws and how many lines of Common code come
// before that section's own text.
struct LumethPassOrigin {
    std::string_view section = "Image";
    std::int64_t commonLineCount = 0;
};

// The lines that Common code puts before a section's text in a pass (none for no code).
std::int64_t LumethCommonLineCount(std::string_view commonCode);

// The user's words for the first compile error of a pass: "<section>, line N: message", "Common,
// line N: message" or "<section>: message" when the compiler names no line. Nothing when the pass
// compiled.
std::optional<std::string> LumethPassCompileError(const QVGLSLTranspileResult& result, const LumethPassOrigin& origin);

// Pass kind 1 compiles the section as a buffer pass; any other value as the Image pass, for
// `variant` of its output stage when one is given (QVWrapGLSL).
std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      GPUPixelFormat pixelFormat,
                                                                      std::uint64_t registryID, int passKind,
                                                                      const QVGLSLOutputVariant* variant = nullptr,
                                                                      const LumethPassOrigin& origin = {});
// The Image pass for the tile's device and pixel format.
std::shared_ptr<GPURenderPipelineState> LumethCustomPipelineForSource(std::string_view source,
                                                                      const FxImageTile& destination);

}  // namespace vantrel
