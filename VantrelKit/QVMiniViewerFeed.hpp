#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "Platform/GPU/GPUDevice.hpp"

namespace vantrel {

// The files through which an instance's render feeds its inspector's mini viewer, in the paths
// QVMiniViewerFeedDescriptorPath and QVMiniViewerFeedRequestPath give:
// - the feed descriptor: the last frame the render published for the mini viewer, as a small JSON
//   descriptor ({"version": 1, "width", "height", "timeSeconds"}) and the frame's RGBA 8-bit
//   pixels, top row first, in a file beside it (the descriptor's path with ".rgba" in place of
//   ".json");
// - the feed request: the clip times the mini viewer would like frames of ({"version": 1,
//   "times": [...]}).
// Files are written atomically and for the user alone (0600). Whatever is read back is checked:
// sizes within kMaxSide, a pixel file of exactly the described size, finite times, at most
// kMaxRequestTimes of them. A missing or bad file reads as nothing. Any thread; one writer per
// file.

struct QVMiniViewerFrame {
    std::uint32_t width = 0, height = 0;
    double timeSeconds = 0;
    std::vector<std::uint8_t> rgba;  // width x height x 4 bytes, top row first
};

inline constexpr std::uint32_t kQVMiniViewerMaxSide = 8192;
inline constexpr std::size_t kQVMiniViewerMaxRequestTimes = 32;

// Publishes a frame; false (logged) when the path is empty, the frame is malformed or the files
// cannot be written.
bool QVMiniViewerFeedPublish(const std::filesystem::path& descriptorPath, const QVMiniViewerFrame& frame);
std::optional<QVMiniViewerFrame> QVMiniViewerFeedLoad(const std::filesystem::path& descriptorPath);
// The published frame as a texture on `device` (RGBA 8-bit, first row the picture's top row), or
// nullptr when there is none.
std::shared_ptr<GPUTexture> QVMiniViewerFeedLoadPrimarySource(const std::filesystem::path& descriptorPath,
                                                              GPUDevice& device);

// Writes the mini viewer's wish list of clip times (non-finite times dropped, sorted, each once,
// at most kQVMiniViewerMaxRequestTimes); false when it cannot be written.
bool QVMiniViewerFeedWriteRequest(const std::filesystem::path& requestPath, std::vector<double> times);
// The requested times; empty for a missing or malformed file.
std::vector<double> QVMiniViewerFeedReadRequest(const std::filesystem::path& requestPath);

}  // namespace vantrel
