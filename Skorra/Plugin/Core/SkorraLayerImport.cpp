/*
 * Turns files from disk into layers, choosing the route by extension: "svg" goes to the SVG
 * parser, anything else to the image decoder. A picture becomes one rectangle layer in frame
 * fractions; an SVG becomes one shape, or a group followed by its members. Files that cannot be
 * used give an empty result, so a batch keeps one entry per file.
 */
#include "Skorra/Plugin/Core/SkorraLayerImport.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <fstream>
#include <sstream>

#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Media/MediaError.hpp"
#include "Skorra/Plugin/Core/SkorraImageTexture.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTree.hpp"
#include "VantrelKit/QVSVGParser.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel {
namespace {

// The canvas size handed to the SVG parser. The picture path below divides by the same 1920 and
// 1080, so the two must change together.
constexpr double kCanvasWidth = 1920.0;
constexpr double kCanvasHeight = 1080.0;

std::string lowerExtension(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    if (!extension.empty() && extension.front() == '.')
        extension.erase(0, 1);
    // The unsigned char parameter matters: std::tolower is undefined for negative values, which a
    // plain char can hold for bytes outside ASCII.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

std::optional<std::string> readText(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return std::nullopt;
    const auto size = std::filesystem::file_size(file, error);
    // The size is tested before reading, so an oversized file is never loaded into memory. An
    // empty file counts as unreadable.
    if (error || size == 0 || size > QVSVGParser::kMaxSizeBytes)
        return std::nullopt;
    std::ifstream stream(file, std::ios::binary);
    std::ostringstream text;
    text << stream.rdbuf();
    if (!stream && !stream.eof())
        return std::nullopt;
    return text.str();
}

}  // namespace

bool SkorraLayerFileImportable(const std::filesystem::path& file) {
    const std::string extension = lowerExtension(file);
    return extension == "svg" || SkorraLayerImageExtensions().contains(extension);
}

std::optional<QVBezierPath> SkorraImageLayerForFile(const std::filesystem::path& file) {
    DecodedImage picture;
    // Only MediaError means "not a usable picture"; other exceptions pass on to the caller.
    try {
        picture = decodeImageFile(file, {.maxPixels = kSkorraImageMaxPixels});
    } catch (const MediaError&) {
        return std::nullopt;
    }
    if (picture.width == 0 || picture.height == 0)
        return std::nullopt;
    const float w = static_cast<float>(picture.width);
    const float h = static_cast<float>(picture.height);
    // The smaller ratio makes both sides fit. A 400 x 400 picture gets min(2.4, 1.35) = 1.35, so
    // 540 x 540 pixels, or 0.28125 x 0.5 of the frame, with its corner at (0.359375, 0.25).
    const float scale = std::min(960.0f / w, 540.0f / h);
    const QVFloat2 size{w * scale / 1920.0f, h * scale / 1080.0f};
    const QVFloat2 min{0.5f - size.x / 2.0f, 0.5f - size.y / 2.0f};
    QVBezierPath layer;
    layer.name = file.stem().string();
    layer.isImage = true;
    layer.imagePath = file.string();
    layer.shape = QVShape{QVShape::Kind::rect, min, {min.x + size.x, min.y + size.y}};
    layer.strokeEnabled = false;
    layer.fillEnabled = false;
    return layer;
}

std::vector<QVBezierPath> SkorraSVGLayersForFile(const std::filesystem::path& file) {
    const std::optional<std::string> text = readText(file);
    if (!text)
        return {};
    std::vector<QVBezierPath> shapes = QVSVGParser::pathsFromSVGString(*text, kCanvasWidth, kCanvasHeight);
    if (shapes.empty())
        return {};
    // The list's first row is drawn on top, the document's first shape at the bottom.
    std::reverse(shapes.begin(), shapes.end());
    const std::string fileName = file.stem().string();
    if (shapes.size() == 1) {
        if (shapes[0].name.empty())
            shapes[0].name = fileName;
        // A shape that comes alone has no group in the result, so a parent ID left on it would
        // point nowhere.
        shapes[0].parentGroupID.clear();
        return shapes;
    }
    QVBezierPath group;
    group.isGroup = true;
    group.groupID = QVMakeUUIDString();
    group.name = fileName;
    group.strokeEnabled = false;
    group.fillEnabled = false;
    std::vector<QVBezierPath> layers{group};
    for (std::size_t i = 0; i < shapes.size(); ++i) {
        QVBezierPath& shape = shapes[i];
        // The new group becomes the direct parent of each shape, replacing any parent ID the shape
        // had, so the result is one level deep.
        shape.parentGroupID = group.groupID;
        // Counted after the reversal, so "Path 1" is the topmost shape when it has no name of its
        // own.
        if (shape.name.empty())
            shape.name = SkorraLocalizedFormat("Path %lu", {std::to_string(i + 1)});
        layers.push_back(std::move(shape));
    }
    return layers;
}

std::vector<std::vector<QVBezierPath>> SkorraLayersForFiles(const std::vector<std::filesystem::path>& files) {
    std::vector<std::vector<QVBezierPath>> layers;
    for (const std::filesystem::path& file : files) {
        if (lowerExtension(file) == "svg") {
            layers.push_back(SkorraSVGLayersForFile(file));
        } else if (std::optional<QVBezierPath> image = SkorraImageLayerForFile(file)) {
            layers.push_back({std::move(*image)});
        } else {
            // Keeps the result in step with `files`: entry i belongs to file i.
            layers.emplace_back();
        }
    }
    return layers;
}

}  // namespace vantrel
