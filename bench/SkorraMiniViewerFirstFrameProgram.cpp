// bench-skorra-mini-viewer-first-frame: the drawing plug-in's inspector mini viewer of one
// instance drawing its first frame, as the inspector shows it when it opens, and nothing else; the
// whole-process side of the mini viewer benchmark. It keeps drawing until the viewer knows its
// instance's clip timing from the link manifests (at most ten seconds), so the process's peak
// memory holds whatever reading them took, and writes the first frame's seconds to REPORT. The
// manifests are those of the app-group container (VANTREL_GROUP_CONTAINER).
//
//   bench-skorra-mini-viewer-first-frame UUID REPORT

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Inspector/MiniViewer/SkorraMiniViewerRenderer.hpp"

int main(int argc, char** argv) {
    using namespace vantrel;
    if (argc != 3) {
        std::fputs("usage: bench-skorra-mini-viewer-first-frame UUID REPORT\n", stderr);
        return 2;
    }
    try {
        const auto device = GPUDevice::systemDefault();
        SkorraMiniViewerRenderer renderer;
        renderer.instanceUUID = argv[1];
        renderer.laneTemplates = SkorraAvailableLanes();
        QVBezierPath stroke;
        stroke.setLinearPositions(std::vector<QVFloat2>{{0.2f, 0.5f}, {0.8f, 0.5f}}, false);
        renderer.layers = {stroke};
        constexpr std::uint32_t kWidth = 960, kHeight = 540;
        const auto source = device->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm, GPUTextureUsage::shaderRead, 1});
        const std::vector<std::uint8_t> grey(std::size_t{kWidth} * kHeight * 4, 128);
        source->replaceRegion({0, 0, kWidth, kHeight}, grey.data(), std::size_t{kWidth} * 4);
        const auto target = device->makeTexture({kWidth, kHeight, GPUPixelFormat::rgba8Unorm,
                                                 GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        const auto queue = device->makeCommandQueue();
        const auto frame = [&] {
            auto commands = queue->commandBuffer();
            renderer.encodeEffectFromSource(source, target, *commands);
            commands->commit();
            commands->waitUntilCompleted();
        };
        const auto start = std::chrono::steady_clock::now();
        frame();
        const double firstFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!renderer.linkTiming() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (!renderer.linkTiming()) {
            std::fputs("bench-skorra-mini-viewer-first-frame: the viewer found no clip timing\n", stderr);
            return 1;
        }
        std::ofstream(argv[2]) << firstFrameSeconds << "\n";
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench-skorra-mini-viewer-first-frame: %s\n", e.what());
        return 1;
    }
    return 0;
}
