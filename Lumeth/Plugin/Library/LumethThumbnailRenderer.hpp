#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vantrel {

class GPUTexture;
class QVMiniViewerRenderer;

// Library previews rendered on the GPU with the inspector's mini-viewer renderer, as JPEG bytes at
// quality 0.8. Each call makes its own queue and target and waits for the GPU. Main thread.

// The frame the renderer's mini viewer shows now, scaled to `width` (the height follows the frame's
// aspect; `height` is used only when there is no frame and the effect is rendered afresh). Nothing
// for a missing renderer or a zero size.
std::optional<std::string> LumethRenderThumbnailJPEG(QVMiniViewerRenderer* renderer, std::uint32_t width,
                                                     std::uint32_t height);

// The effect rendered afresh over `source` (the default source picture when null) at the middle of
// the clip: the edit fraction, the playhead of a renderer that has one (LumethPreviewPlayhead) and,
// when the clip's place is known, the link time are set there and put back afterwards.
std::optional<std::string> LumethRenderThumbnailJPEGFromSource(QVMiniViewerRenderer* renderer, std::uint32_t width,
                                                               std::uint32_t height,
                                                               const std::shared_ptr<GPUTexture>& source);

// The effect over `source` (the default source picture when null) at the renderer's current state.
// Nothing when there is no device or the renderer cannot encode its effect.
std::optional<std::string> LumethRenderEffectToJPEG(QVMiniViewerRenderer* renderer, std::uint32_t width,
                                                    std::uint32_t height, const std::shared_ptr<GPUTexture>& source);

// A BGRA texture read back and encoded, rows in the image's order (the texture's last row first).
std::optional<std::string> LumethJPEGFromTexture(const GPUTexture& texture);

// The picture that stands in when the plug-in has no "PreviewSource.jpg": BGRA bytes, first row in
// memory first, a soft red-green ramp with blue waves.
std::vector<std::uint8_t> LumethThumbnailGradientBGRA(std::uint32_t width, std::uint32_t height);

}  // namespace vantrel
