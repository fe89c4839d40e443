// Centerline tracing of a 1920 x 1080 picture with the default (tightest) preset: the picture
// decoded and drawn into its ink mask, thinned, pruned and traced into fitted chains. The baseline
// decodes the same picture file alone, the least any trace of it must do, so the ratio says how
// many picture decodes a trace costs.
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <numbers>
#include <stdexcept>
#include <string>

#include "Platform/Graphics/VectorCanvas.hpp"
#include "Platform/Media/ImageDecoder.hpp"
#include "Skorra/Plugin/Core/SkorraCenterline.hpp"
#include "bench/SideBySide.hpp"

namespace {

using namespace vantrel;

// A scratch folder under /tmp for the picture, removed at the end.
class Scratch {
public:
    Scratch() {
        std::string pattern = "/tmp/skorra-centerline-XXXXXX";
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("no scratch folder");
        folder_ = pattern;
    }
    ~Scratch() {
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    const std::filesystem::path& folder() const { return folder_; }

private:
    std::filesystem::path folder_;
};

// A signature-like drawing: three thick wavy strokes and a loop, black on white.
std::filesystem::path writeDrawing(const std::filesystem::path& folder) {
    VectorCanvas canvas(1920, 1080);
    canvas.setColor(1, 1, 1);
    canvas.rectangle(0, 0, 1920, 1080);
    canvas.fill();
    canvas.setColor(0, 0, 0);
    for (int line = 0; line < 3; ++line) {
        const double base = 250.0 + 280.0 * line;
        canvas.moveTo(160, base);
        for (int x = 170; x <= 1760; x += 10) {
            canvas.lineTo(x, base + 90.0 * std::sin(2 * std::numbers::pi * x / (420.0 + 60.0 * line)));
        }
        canvas.stroke(34.0 + 8.0 * line, VectorCanvas::LineCap::round, VectorCanvas::LineJoin::round);
    }
    canvas.ellipse(1400, 120, 300, 220);
    canvas.stroke(40.0);
    const std::filesystem::path file = folder / "drawing.png";
    if (!writePNGImage({1920, 1080, canvas.rgba()}, file))
        throw std::runtime_error("cannot write the drawing");
    return file;
}

void TraceFullHDPictureDefaultPreset(benchmark::State& state) {
    const Scratch scratch;
    const std::filesystem::path file = writeDrawing(scratch.folder());
    QVBezierPath picture;
    picture.isImage = true;
    picture.imagePath = file.string();
    picture.shape = QVShape{QVShape::Kind::rect, {0.0f, 0.0f}, {1.0f, 1.0f}};
    const double aspect = 1920.0 / 1080.0;

    bench::SideBySide measured;
    std::size_t chains = 0;
    for (auto _ : state) {
        const bool ran = measured.round(
            state,
            [&] {
                std::optional<CenterlineMask> mask = CenterlineBuildImageMask(picture, aspect);
                if (!mask)
                    return;
                const double thickness = CenterlineSkeletonize(*mask);
                const CenterlineTraceResult traced =
                    CenterlineTrace(mask->pixels, mask->width, mask->height, mask->innerWidth, mask->innerHeight,
                                    thickness, kCenterlineAttemptPresets[0]);
                chains = traced.chains.size();
            },
            [&] {
                const DecodedImage decoded = decodeImageFile(file);
                benchmark::DoNotOptimize(decoded.rgba.data());
                return decoded.width == 1920;
            },
            "the picture could not be decoded");
        if (!ran)
            break;
    }
    if (chains == 0)
        state.SkipWithError("the drawing traced to nothing");
    state.counters["chains"] = static_cast<double>(chains);
    measured.report(state);
}
BENCHMARK(TraceFullHDPictureDefaultPreset)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
