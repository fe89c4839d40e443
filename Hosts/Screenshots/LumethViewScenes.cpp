// The shader plug-in's own views: the inspector's mini viewer previewing a shader with its handles.
#include "Hosts/Screenshots/LumethControlsScene.hpp"
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <QTest>

#include "Lumeth/Plugin/Render/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "Lumeth/Plugin/ShaderModel/Language/LumethLaneSchema.hpp"

namespace vantrel {

namespace {

// A dark 16:9 clip frame; the controls shader draws over it without reading it.
std::shared_ptr<GPUTexture> clipFrame(GPUDevice& device) {
    constexpr std::uint32_t width = 320, height = 180;
    std::vector<std::uint8_t> pixels(width * height * 4, 30);
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    auto texture = device.makeTexture({width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, width, height}, pixels.data(), width * 4);
    return texture;
}

// The mini viewer with the controls shader rendered and its handles over it, the pointer resting on
// the tint's square handle.
std::unique_ptr<QWidget> miniViewerWithHandles() {
    auto device = GPUDevice::systemDefault();
    auto view = std::make_unique<QVMiniViewerView>(device);
    view->resize(480, 290);
    view->setSourceTexture(clipFrame(*device), {1920, 1080});
    auto renderer = std::make_shared<LumethMiniViewerRenderer>();
    renderer->setTimeline(QVTimeline::timelineFromJSON(lumethControlsTimeline().dump()).value_or(QVTimeline{}));
    renderer->laneTemplates = LumethLaneSchemaForSource(kLumethControlsShader, nlohmann::json::object(), nullptr, "0");
    renderer->setClipDurationSeconds(10);
    view->setRenderer(renderer);
    return view;
}

}  // namespace

std::vector<ScreenshotScene> lumethViewScenes() {
    return {{"LumethMiniViewer", miniViewerWithHandles, [](QWidget& shown) -> QWidget* {
                 auto& view = static_cast<QVMiniViewerView&>(shown);
                 const QVRect content = view.contentRectInViewPoints();
                 // The view's points count from its bottom-left corner.
                 const QPointF tint(content.x + 0.2 * content.width, view.height() - (content.y + 0.75 * content.height));
                 QTest::mouseMove(&view, tint.toPoint());
                 return &shown;
             }}};
}

}  // namespace vantrel
