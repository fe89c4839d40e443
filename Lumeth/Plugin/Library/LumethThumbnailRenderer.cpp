/*
 * Renders a single picture on the GPU, waits for it and hands it back as JPEG bytes. Both
 * thumbnail functions build a BGRA target on the same device as their input. One copies the frame
 * already on show and falls back to a fresh render when there is none; the other moves the
 * renderer to the clip's middle, renders, and puts its state back. Either way the target is read
 * back and encoded only once the GPU reports success. GPU and decoding errors caught along the way
 * are logged and become a null, false or empty result, so callers test results.
 */
#include "Lumeth/Plugin/Library/LumethThumbnailRenderer.hpp"

#include <algorithm>
#include <cmath>

#include "Lumeth/Plugin/Core/LumethPreviewPlayhead.hpp"
#include "Platform/Foundation/FileLocations.hpp"
#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUDevice.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "Platform/Media/MediaError.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMiniViewerRenderer.hpp"

namespace vantrel {

namespace {

constexpr double kJPEGQuality = 0.8;
constexpr GPUTextureUsage kTargetUsage = GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget;

// The function and line logged are this helper's own, so the message itself has to say which step
// failed.
void logThumbnailWarning(const std::string& message) {
    QVLog::shared().logFlagValue(2, __FILE__, __func__, __LINE__, "[Thumbnail] " + message);
}

// Turns a GPU error into null, which callers must check before using the texture.
std::shared_ptr<GPUTexture> makeBGRATexture(GPUDevice& device, std::uint32_t width, std::uint32_t height,
                                            GPUTextureUsage usage) {
    try {
        return device.makeTexture({width, height, GPUPixelFormat::bgra8Unorm, usage, 1});
    } catch (const GPUError& error) {
        logThumbnailWarning(std::string("Cannot make a texture: ") + error.what());
        return nullptr;
    }
}

// The plug-in's "PreviewSource.jpg", uploaded bottom row first as the effect expects its source.
std::shared_ptr<GPUTexture> shippedSourcePicture(GPUDevice& device) {
    const auto bundle = resourceBundleDirectory("Lumeth.bundle");
    if (!bundle) return nullptr;
    const auto file = *bundle / "PreviewSource.jpg";
    // With an error code, a file-system error does not throw here but counts as no file, and the
    // gradient takes over.
    std::error_code missing;
    if (!std::filesystem::exists(file, missing)) return nullptr;
    try {
        DecodedImage image = decodeImageFile(file);
        // The decoder gives RGBA and the texture holds BGRA, so bytes 0 and 2 of each pixel trade
        // places: (10, 20, 30, 255) becomes (30, 20, 10, 255).
        for (std::size_t i = 0; i < image.rgba.size(); i += 4) std::swap(image.rgba[i], image.rgba[i + 2]);
        auto texture = makeBGRATexture(device, image.width, image.height, GPUTextureUsage::shaderRead);
        if (texture) {
            texture->replaceRegion({0, 0, image.width, image.height}, image.rgba.data(), image.width * 4,
                                   GPURowOrder::reversed);
        }
        return texture;
    } catch (const MediaError& error) {
        logThumbnailWarning(std::string("Cannot read the preview source picture: ") + error.what());
    } catch (const GPUError& error) {
        logThumbnailWarning(std::string("Cannot upload the preview source picture: ") + error.what());
    }
    return nullptr;
}

std::shared_ptr<GPUTexture> gradientSourcePicture(GPUDevice& device, std::uint32_t width, std::uint32_t height) {
    auto texture = makeBGRATexture(device, width, height, GPUTextureUsage::shaderRead);
    if (!texture) return nullptr;
    const auto bytes = LumethThumbnailGradientBGRA(width, height);
    texture->replaceRegion({0, 0, width, height}, bytes.data(), std::size_t(width) * 4);
    return texture;
}

// Encodes, commits and waits; false when the work could not be encoded or failed on the GPU.
template <typename Encode>
bool runOnce(GPUDevice& device, Encode encode) {
    try {
        GPUCommandQueue queue(device.shared_from_this());
        auto commandBuffer = queue.commandBuffer();
        // Returning here leaves the command buffer uncommitted, so a half-encoded pass never runs.
        if (!encode(*commandBuffer)) return false;
        commandBuffer->commit();
        // The status is final only after the wait, and callers read the target's pixels as soon as
        // this returns true.
        commandBuffer->waitUntilCompleted();
        return commandBuffer->status() == GPUCommandBuffer::Status::completed;
    } catch (const GPUError& error) {
        logThumbnailWarning(std::string("The thumbnail could not be rendered: ") + error.what());
        return false;
    }
}

// The target has to live on the same GPU as the texture it is drawn from, so that texture picks
// the device; without one the system default serves.
std::shared_ptr<GPUDevice> deviceOf(const std::shared_ptr<GPUTexture>& texture) {
    try {
        return texture ? GPUDevice::deviceWithRegistryID(texture->deviceRegistryID()) : GPUDevice::systemDefault();
    } catch (const GPUError& error) {
        logThumbnailWarning(std::string("There is no GPU for thumbnails: ") + error.what());
        return nullptr;
    }
}

}  // namespace

std::vector<std::uint8_t> LumethThumbnailGradientBGRA(std::uint32_t width, std::uint32_t height) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            // The divisor is at least 1, so a picture one pixel wide or high gets 0 instead of
            // 0/0.
            const double u = double(x) / std::max<double>(double(width) - 1, 1);
            const double v = double(y) / std::max<double>(double(height) - 1, 1);
            // A glow that is 1 at the centre and reaches 0 at a distance of 0.625, before the
            // corners at about 0.707.
            const double g = 1 - std::min(1.0, 1.6 * std::hypot(u - 0.5, v - 0.5));
            const double red = std::min(1.0, 0.9 * u + 0.1 * g);
            const double green = std::min(1.0, 0.9 * v + 0.1 * g);
            const double blue = std::min(1.0, 0.8 * (0.5 + 0.5 * std::sin(6.2831 * u + 3.14 * v)) + 0.2 * g);
            std::uint8_t* pixel = &bytes[(std::size_t(y) * width + x) * 4];
            pixel[0] = std::uint8_t(blue * 255);
            pixel[1] = std::uint8_t(green * 255);
            pixel[2] = std::uint8_t(red * 255);
            pixel[3] = 255;
        }
    }
    return bytes;
}

// The buffer holds four bytes per pixel in BGRA order, so the texture must have that format.
std::optional<std::string> LumethJPEGFromTexture(const GPUTexture& texture) {
    DecodedImage image;
    image.width = texture.width();
    image.height = texture.height();
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    try {
        texture.getBytes(image.rgba.data(), std::size_t(image.width) * 4, {0, 0, image.width, image.height},
                         GPURowOrder::reversed);
    } catch (const GPUError& error) {
        logThumbnailWarning(std::string("Cannot read the thumbnail back: ") + error.what());
        return std::nullopt;
    }
    for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
        std::swap(image.rgba[i], image.rgba[i + 2]);
        // JPEG has no alpha, so the pixel is made opaque and its colour kept as read, without
        // blending.
        image.rgba[i + 3] = 255;
    }
    return encodeJPEG(image, kJPEGQuality);
}

std::optional<std::string> LumethRenderEffectToJPEG(QVMiniViewerRenderer* renderer, std::uint32_t width,
                                                    std::uint32_t height, const std::shared_ptr<GPUTexture>& source) {
    if (!renderer || width == 0 || height == 0) return std::nullopt;
    const auto device = deviceOf(source);
    if (!device) return std::nullopt;
    auto target = makeBGRATexture(*device, width, height, kTargetUsage);
    // The picture is the caller's source, else the shipped file, else a gradient of the target's
    // size; each is tried only when the one before gave null.
    auto picture = source;
    if (!picture) picture = shippedSourcePicture(*device);
    if (!picture) picture = gradientSourcePicture(*device, width, height);
    if (!target || !picture) return std::nullopt;
    const bool rendered = runOnce(*device, [&](GPUCommandBuffer& commandBuffer) {
        return renderer->encodeEffectFromSource(picture, target, commandBuffer);
    });
    return rendered ? LumethJPEGFromTexture(*target) : std::nullopt;
}

std::optional<std::string> LumethRenderThumbnailJPEG(QVMiniViewerRenderer* renderer, std::uint32_t width,
                                                     std::uint32_t height) {
    if (!renderer || width == 0 || height == 0) return std::nullopt;
    const auto frame = renderer->canvas() ? renderer->canvas()->processedTexture() : nullptr;
    // Only this path uses the caller's height.
    if (!frame) return LumethRenderEffectToJPEG(renderer, width, height, nullptr);
    const double frameWidth = std::max<std::uint32_t>(frame->width(), 1);
    const double frameHeight = std::max<std::uint32_t>(frame->height(), 1);
    // A 1920 by 1080 frame at width 320 gives 180. A very flat frame, such as 1000 by 1, would
    // round to 0 and is raised to 1.
    const auto targetHeight = std::max<std::uint32_t>(1, std::uint32_t(std::lround(width * frameHeight / frameWidth)));
    const auto device = deviceOf(frame);
    auto target = device ? makeBGRATexture(*device, width, targetHeight, kTargetUsage) : nullptr;
    if (!target) return std::nullopt;
    // The shown frame already carries the effect: it is only scaled, with the kit's plain copy.
    const bool copied = runOnce(*device, [&](GPUCommandBuffer& commandBuffer) {
        // The qualified name runs the base class's version even if the renderer's own class
        // overrides it, so the effect is not applied twice.
        return renderer->QVMiniViewerRenderer::encodeEffectFromSource(frame, target, commandBuffer);
    });
    return copied ? LumethJPEGFromTexture(*target) : std::nullopt;
}

std::optional<std::string> LumethRenderThumbnailJPEGFromSource(QVMiniViewerRenderer* renderer, std::uint32_t width,
                                                               std::uint32_t height,
                                                               const std::shared_ptr<GPUTexture>& source) {
    if (!renderer || width == 0 || height == 0) return std::nullopt;
    // All timing is read before any of it is changed, since the renderer is the one the viewer
    // goes on using.
    const double editFraction = renderer->editFraction();
    const double linkTime = renderer->linkTimelineSec();
    const double duration = renderer->clipDurationSeconds();
    const double clipStart = renderer->clipTimelineStartSec();
    auto* playhead = dynamic_cast<LumethPreviewPlayhead*>(renderer);
    const double playheadFraction = playhead ? playhead->playheadFraction() : 0;

    // The middle of the clip, for the effect's own timing and for linked sources alike.
    renderer->setEditFraction(0.5);
    if (playhead) playhead->setPlayheadFraction(0.5);
    // A clip starting at 10 s and lasting 4 s gives 12 s. Without a positive duration and a start
    // of 0 or later, the link time stays as it is.
    if (duration > 0 && clipStart >= 0) renderer->setLinkTimelineSec(clipStart + 0.5 * duration);
    auto jpeg = LumethRenderEffectToJPEG(renderer, width, height, source);
    // Runs even when the render gave nothing. An early return added above this point would leave
    // the viewer at the clip's middle.
    renderer->setEditFraction(editFraction);
    renderer->setLinkTimelineSec(linkTime);
    if (playhead) playhead->setPlayheadFraction(playheadFraction);
    return jpeg;
}

}  // namespace vantrel
