// The shader plug-in's own views: the inspector's mini viewer previewing a shader with its handles,
// and with its compare chip splitting the preview.
#include "Hosts/Screenshots/LumethControlsScene.hpp"
#include "Hosts/Screenshots/ScreenshotGallery.hpp"
#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <QTest>

#include "Lumeth/Plugin/Inspector/LumethMiniCompareControls.hpp"
#include "Lumeth/Plugin/Library/Views/LumethViewHelpers.hpp"
#include "Lumeth/Plugin/MiniViewer/LumethMiniViewerRenderer.hpp"
#include "VantrelKit/UI/QVTimelineLanesView.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"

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

// A clip frame of four coloured bars, so the split shows the original beside the preview.
std::shared_ptr<GPUTexture> barsFrame(GPUDevice& device) {
    constexpr std::uint32_t width = 320, height = 180;
    const std::uint8_t bars[4][3] = {{200, 40, 40}, {40, 180, 60}, {40, 80, 200}, {220, 200, 60}};
    std::vector<std::uint8_t> pixels;
    pixels.reserve(width * height * 4);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const auto& bar = bars[x * 4 / width];
            pixels.insert(pixels.end(), {bar[0], bar[1], bar[2], 255});
        }
    }
    auto texture = device.makeTexture({width, height, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
    texture->replaceRegion({0, 0, width, height}, pixels.data(), width * 4);
    return texture;
}

// The mini viewer with its compare chip, split on; the shader declares a selection preview, so
// all three buttons show.
std::unique_ptr<QWidget> miniViewerComparing() {
    auto window = std::make_unique<QWidget>();
    window->resize(480, 290);
    auto device = GPUDevice::systemDefault();
    auto* view = new QVMiniViewerView(device, window.get());
    view->setGeometry(0, 0, 480, 290);
    auto renderer = std::make_shared<LumethMiniViewerRenderer>();
    renderer->setTimeline(QVTimeline::timelineFromJSON(lumethControlsTimeline().dump()).value_or(QVTimeline{}));
    renderer->laneTemplates = LumethLaneSchemaForSource(kLumethControlsShader, nlohmann::json::object(), nullptr, "0");
    renderer->setClipDurationSeconds(10);
    view->setRenderer(renderer);
    view->setSourceTexture(barsFrame(*device), {1920, 1080});
    view->renderIfNeeded();
    auto* lanes = new QVTimelineLanesView(window.get());
    lanes->hide();
    QVLane code = QVLane::laneWithKey("Lumeth", "Lumeth");
    code.valueType = kQVValueTypeCode;
    code.codeString = "// #template filter\n// #bool preview=selection\nuniform bool uMask;\n";
    QVTimeline timeline;
    timeline.lanes = {code};
    lanes->setTimeline(timeline);
    // The controls belong to the window: they go with it.
    auto* controls = new LumethMiniCompareControls(lanes, nullptr);
    QObject::connect(window.get(), &QObject::destroyed, [controls] { delete controls; });
    controls->installInMini(view, window.get());
    controls->splitButton()->click();
    return window;
}

}  // namespace

std::vector<ScreenshotScene> lumethViewScenes() {
    return {{"LumethMiniCompare", miniViewerComparing},
            {"LumethMiniViewer", miniViewerWithHandles, [](QWidget& shown) -> QWidget* {
                 auto& view = static_cast<QVMiniViewerView&>(shown);
                 const QVRect content = view.contentRectInViewPoints();
                 // The view's points count from its bottom-left corner.
                 const QPointF tint(content.x + 0.2 * content.width, view.height() - (content.y + 0.75 * content.height));
                 QTest::mouseMove(&view, tint.toPoint());
                 return &shown;
             }}};
}

}  // namespace vantrel
