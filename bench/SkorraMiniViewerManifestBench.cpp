// The drawing plug-in's inspector mini viewer painting its first frame while the app-group
// container holds the link manifest of a long-gone instance (of a dropped drawing of 200 or 2,000
// small squares, about 3 and 30 MB), beside the same viewer with only its own instance's manifest,
// each a process of its own (bench-skorra-mini-viewer-first-frame): the first frame's time, and the
// process's peak memory.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>

#include "Skorra/Plugin/Core/SkorraLaneSchema.hpp"
#include "Skorra/Plugin/Core/SkorraLinkSources.hpp"
#include "VantrelKit/QVLinkManifest.hpp"
#include "VantrelKit/QVUUID.hpp"
#include "bench/BenchScratch.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"
#include "bench/SkorraSquares.hpp"

namespace {

using namespace vantrel;

// Publishes a manifest of the layers' link sources for the instance, as the plug-in does.
void publish(const std::string& uuid, const std::vector<QVBezierPath>& layers) {
    QVLinkManifest manifest;
    manifest.uuid = uuid;
    manifest.effectName = "Skorra";
    manifest.displayName = "Skorra";
    manifest.clipStartSec = 1;
    manifest.clipDurSec = 10;
    manifest.lanes = SkorraLinkManifestLanes(SkorraLinkLayerSourcesForLayers(layers, SkorraAvailableLanes()));
    if (!QVLinkWriteManifest(manifest))
        throw std::runtime_error("the manifest could not be written");
}

struct FirstFrame {
    double seconds = 0;
    double peakMegabytes = 0;
};

// The viewer of `uuid` in its own process with the manifests of `container`.
FirstFrame firstFrame(const std::filesystem::path& container, const std::string& uuid,
                      const std::filesystem::path& report) {
    setenv("VANTREL_GROUP_CONTAINER", container.c_str(), 1);
    std::filesystem::remove(report);
    const bench::ProcessRun run = bench::runMeasuringPeak(
        {bench::builtProgram("bench-skorra-mini-viewer-first-frame").string(), uuid, report.string()});
    FirstFrame result;
    std::ifstream(report) >> result.seconds;
    if (!run.succeeded || !(result.seconds > 0))
        throw std::runtime_error("the mini viewer did not draw");
    result.peakMegabytes = double(run.peakKilobytes) / 1024.0;
    return result;
}

void SkorraMiniViewerFirstFrameBesideAStaleManifest(benchmark::State& state) {
    try {
        bench::BenchScratch scratch("skorra-manifests");
        const std::string own = QVMakeUUIDString();
        const std::vector<QVBezierPath> ownLayers = bench::droppedSquares(scratch / "", 3);
        const auto withStale = scratch / "with-stale";
        const auto alone = scratch / "alone";
        for (const auto& container : {withStale, alone}) {
            setenv("VANTREL_GROUP_CONTAINER", container.c_str(), 1);
            publish(own, ownLayers);
        }
        setenv("VANTREL_GROUP_CONTAINER", withStale.c_str(), 1);
        const std::string stale = QVMakeUUIDString();
        publish(stale, bench::droppedSquares(scratch / "", static_cast<int>(state.range(0))));
        state.counters["stale_manifest_mb"] =
            double(std::filesystem::file_size(withStale / "Links" / "Manifests" / (stale + ".json"))) / (1024 * 1024);

        bench::SideBySide sideBySide;
        double productPeak = 0, baselinePeak = 0;
        for (auto _ : state) {
            const FirstFrame product = firstFrame(withStale, own, scratch / "report.txt");
            const FirstFrame baseline = firstFrame(alone, own, scratch / "report.txt");
            sideBySide.record(state, {product.seconds, 0}, {baseline.seconds, 0});
            productPeak = std::max(productPeak, product.peakMegabytes);
            baselinePeak = std::max(baselinePeak, baseline.peakMegabytes);
        }
        sideBySide.report(state);
        state.counters["product_peak_mb"] = productPeak;
        state.counters["baseline_peak_mb"] = baselinePeak;
        state.counters["peak_ratio"] = baselinePeak > 0 ? productPeak / baselinePeak : 0;
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(SkorraMiniViewerFirstFrameBesideAStaleManifest)
    ->Arg(200)
    ->Arg(2000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace
