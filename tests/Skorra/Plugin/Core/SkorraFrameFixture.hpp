/*
 * Renders single frames of the drawing plug-in so that tests can look at their pixels. The
 * constructor loads the module and sets up one host; each render then writes the layer parameter
 * and asks that same host for a frame over the stored clip. A parameter set through host() is
 * therefore not reset by a later render, apart from the layers themselves.
 */
#pragma once

#include <array>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>
#include <string>

#include "Hosts/FxHost/FxEffectHost.hpp"
#include "Hosts/FxHost/FxPlugInLibrary.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"

namespace vantrel::testing {

using Pixel = std::array<std::uint8_t, 4>;

// The drawing plug-in's module in the headless host that fxrender runs, over a still grey clip,
// with motion blur off: frames of given layers, read back top row first.
class SkorraFrames {
public:
    explicit SkorraFrames(std::uint32_t width = 480, std::uint32_t height = 270,
                          FxSurfacePixelFormat surface = FxSurfacePixelFormat::bgra8, std::uint8_t grey = 128)
        : width_(width), height_(height), clip_(greyClip(width, height, grey)) {
        FxEffectHost::Settings settings;
        settings.width = width;
        settings.height = height;
        settings.surface = surface;
        host_ = std::make_unique<FxEffectHost>(FxPlugInLibrary::load(SKORRA_PLUGIN_MODULE), "SkorraPlugin", settings);
        host_->setParameterFromText("9932", R"({"enabled":false})");
    }

    FxHostImage render(std::span<const QVBezierPath> layers) {
        return renderText(SkorraParameterTextFromLayerPaths(layers));
    }
    FxHostImage renderText(const std::string& parameterText) {
        host_->setParameterFromText("211", parameterText);
        // Each frame is taken at 0.5 seconds, so an animated layer shows the same moment in every
        // render.
        return host_->renderFrame(FxTime::fromSeconds(0.5), clip_);
    }
    FxEffectHost& host() { return *host_; }

    static Pixel pixelAt(const FxHostImage& image, std::uint32_t x, std::uint32_t y) {
        // Rows are packed without padding: in a 480-wide image pixel (2, 1) starts at byte (1 *
        // 480 + 2) * 4 = 1928. The coordinates must lie inside the image, as they are not checked.
        const std::uint8_t* p = &image.rgba[(std::size_t(y) * image.width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }

    static FxHostImage greyClip(std::uint32_t width, std::uint32_t height, std::uint8_t grey) {
        FxHostImage image{width, height, std::vector<std::uint8_t>(std::size_t(width) * height * 4, grey)};
        // The fill above put the grey into alpha too; this makes the clip opaque.
        for (std::size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
        return image;
    }

private:
    std::uint32_t width_;
    std::uint32_t height_;
    FxStillFrameSource clip_;
    std::unique_ptr<FxEffectHost> host_;
};

// The largest difference of any channel between two pixels.
inline int channelDistance(const Pixel& a, const Pixel& b) {
    int largest = 0;
    // Alpha is left out: {10, 20, 30, 0} and {13, 18, 30, 255} are 3 apart.
    for (std::size_t i = 0; i < 3; ++i) largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    return largest;
}

}  // namespace vantrel::testing
