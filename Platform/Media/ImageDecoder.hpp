#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// A decoded picture: 8-bit RGBA in the file's sRGB encoding with premultiplied alpha, rows top
// first, width × 4 bytes per row.
struct DecodedImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

struct ImageDecodeOptions {
    // Pictures with more pixels are refused before they are decoded in full.
    std::uint64_t maxPixels = 64ull * 1024 * 1024;
    // When not 0, the picture is scaled down (area average) so that its longer side is at most
    // this many pixels: by min(maxSide / longer side, 1), each side truncated and at least 1.
    std::uint32_t maxSide = 0;
};

// Decodes the first picture of a PNG, JPEG, GIF, WebP, BMP or TIFF file. Only a regular file is
// opened (a symbolic link to one counts); the format is told from the file's first bytes, never
// from its name. Throws MediaError: fileNotFound (nothing there), unreadable (not a regular file,
// an unknown format, a damaged picture, or one so far beyond the pixel limit that the decoder
// refuses it outright), unsupportedFormat (more pixels than allowed). Any thread.
DecodedImage decodeImageFile(const std::filesystem::path& path, const ImageDecodeOptions& options = {});
// The same for a picture already in memory (downloaded bytes); `origin` names it in errors.
DecodedImage decodeImageData(std::string_view bytes, const ImageDecodeOptions& options = {},
                             const std::string& origin = "image data");

// A JPEG file's bytes for an opaque picture (`rgba` as in DecodedImage; alpha is ignored). `quality`
// runs from 0 (smallest) to 1 (best). Nothing for an empty or inconsistent picture or when the
// encoder refuses it. Any thread.
std::optional<std::string> encodeJPEG(const DecodedImage& image, double quality);

}  // namespace vantrel
