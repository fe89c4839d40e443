#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// Encodes an opaque picture (8-bit RGBA, rows top first, alpha ignored) as baseline JPEG with
// libjpeg-turbo. `quality` runs from 0 to 1 (clamped). Nothing for an empty picture or pixels that
// do not match the size. Any thread.
std::optional<std::vector<std::uint8_t>> encodeJPEG(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                                    std::uint32_t height, double quality);

}  // namespace vantrel
