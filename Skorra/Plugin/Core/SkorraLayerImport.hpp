#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "VantrelKit/QVBezierPath.hpp"

namespace vantrel {

// Layers made from files dropped on the layer list: pictures become image layers, SVG documents
// their shapes. Any thread.

// Whether the layer list takes a file: an "svg" or image extension (SkorraLayerImageExtensions),
// in any letter case.
bool SkorraLayerFileImportable(const std::filesystem::path& file);

// An image layer showing the picture, named after the file: its rectangle fits the picture into a
// 960 x 540 box centred on a 1920 x 1080 frame, keeping its aspect (small pictures grow to fill the
// box). Nothing when the picture cannot be decoded or has no size.
std::optional<QVBezierPath> SkorraImageLayerForFile(const std::filesystem::path& file);

// The shapes of an SVG file on a 1920 x 1080 canvas, last drawn first. One shape comes alone,
// named after the file when it has no name of its own; several come after a new group named after
// the file, as its members, an unnamed one named "Path <n>" (localised) by its position. Empty for
// a file that cannot be read (or is beyond the parser's size) or has no shapes.
std::vector<QVBezierPath> SkorraSVGLayersForFile(const std::filesystem::path& file);

// The layers of each file, in order: an empty entry for a file that gives none.
std::vector<std::vector<QVBezierPath>> SkorraLayersForFiles(const std::vector<std::filesystem::path>& files);

}  // namespace vantrel
