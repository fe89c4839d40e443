#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vantrel {

// A small antialiased 2D canvas over Cairo for drawing icons and other vector art into an RGBA
// image: paths of lines and cubic curves, filled (even-odd or non-zero) or stroked, clipped, under
// an affine transform. Starts transparent with the identity transform (one unit per pixel, origin
// at the top-left, y down). One thread at a time.
// An RGBA picture, top row first, straight alpha.
struct RGBAImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

// A PNG file's pixels; nothing when it cannot be read.
std::optional<RGBAImage> readPNGImage(const std::filesystem::path& file);
// Writes the picture as a PNG file; false when it cannot be written.
bool writePNGImage(const RGBAImage& image, const std::filesystem::path& file);

class VectorCanvas {
public:
    enum class FillRule { nonZero, evenOdd };
    enum class LineCap { butt, round, square };
    enum class LineJoin { miter, round, bevel };

    // A canvas of width x height pixels (each at least 1).
    VectorCanvas(std::uint32_t width, std::uint32_t height);
    ~VectorCanvas();
    VectorCanvas(const VectorCanvas&) = delete;
    VectorCanvas& operator=(const VectorCanvas&) = delete;

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }

    // The transform: later drawing goes through these, applied to the current one.
    void translate(double x, double y);
    void scale(double x, double y);
    void save();
    void restore();
    // Drawing between these goes into a layer of its own, which is then laid over the canvas at
    // `alpha`: overlapping parts of what it holds do not add up.
    void beginTransparencyLayer();
    void endTransparencyLayer(double alpha);

    void moveTo(double x, double y);
    void lineTo(double x, double y);
    void curveTo(double x1, double y1, double x2, double y2, double x, double y);
    void closePath();
    void rectangle(double x, double y, double width, double height);
    void roundedRectangle(double x, double y, double width, double height, double radius);
    // An ellipse inscribed in the rectangle.
    void ellipse(double x, double y, double width, double height);

    void setColor(double red, double green, double blue, double alpha = 1.0);
    // Fill, stroke or clip to the current path, which is then cleared.
    void fill(FillRule rule = FillRule::nonZero);
    void stroke(double lineWidth, LineCap cap = LineCap::butt, LineJoin join = LineJoin::miter);
    void clip(FillRule rule = FillRule::nonZero);

    // Draws a picture of `width` x `height` pixels (RGBA with premultiplied alpha, top row first)
    // into the rectangle at (x, y) of `rectWidth` x `rectHeight` under the current transform,
    // smoothly resampled; a negative size mirrors it. Nothing for a picture whose bytes do not
    // match its size.
    void drawImage(std::span<const std::uint8_t> premultipliedRGBA, std::uint32_t width, std::uint32_t height, double x,
                   double y, double rectWidth, double rectHeight);

    // The pixels, top row first, RGBA with straight (not premultiplied) alpha.
    std::vector<std::uint8_t> rgba() const;
    // The pixels, top row first, RGBA with premultiplied alpha (as drawn, without rounding back).
    std::vector<std::uint8_t> premultipliedRGBA() const;
    // The alpha of each pixel, top row first: the coverage of what was drawn.
    std::vector<std::uint8_t> alpha() const;

private:
    std::uint32_t width_;
    std::uint32_t height_;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace vantrel
