// Reading a dropped project of 5,000 clips: the XML parse alone, and the whole load the tool model
// runs (dialogue clips, all clips, drop items, format), in this process, and as a whole process
// beside `xmllint --noout` on the same file. Set VANTREL_BENCH_FCPXML_OUT to a path to also write
// the generated document there, for comparison with other XML tools.
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/Model/AudioModel.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"
#include "bench/ProcessPeak.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <unistd.h>

using namespace vantrel;

namespace {

constexpr int kPrimaryClips = 4000;
constexpr int kConnectedEvery = 4;  // 1,000 connected clips
constexpr int kCompoundUses = 20;   // each showing the 10 clips of one compound

std::string seconds(int value) { return std::to_string(value) + "s"; }

// A project shaped like a long edited interview: dialogue clips on two channels with volume and
// an effect, music and effects clips, connected clips, and a compound used repeatedly.
std::string generatedProject() {
    std::string xml = R"(<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE fcpxml>
<fcpxml version="1.11">
  <resources>
    <format id="r1" name="FFVideoFormat1080p2997" frameDuration="1001/30000s" width="1920" height="1080"/>
    <effect id="e1" name="AUNBandEQ" uid="AudioUnit: 0x617566786E6272646170706C"/>
)";
    for (int i = 0; i < 50; ++i) {
        xml += "    <asset id=\"a" + std::to_string(i) + "\" name=\"Take " + std::to_string(i) +
               "\" start=\"0s\" duration=\"36000s\" hasVideo=\"1\" hasAudio=\"1\" audioSources=\"1\" "
               "audioChannels=\"2\"><media-rep kind=\"original-media\" src=\"file:///Volumes/Media/Take%20" +
               std::to_string(i) + ".mov\"/></asset>\n";
    }
    xml += R"(    <media id="m1" name="Compound"><sequence format="r1" duration="50s" tcStart="0s"><spine>
)";
    for (int i = 0; i < 10; ++i) {
        xml += "      <asset-clip ref=\"a1\" name=\"Inner " + std::to_string(i) + "\" offset=\"" + seconds(i * 5) +
               "\" start=\"" + seconds(i * 7) + "\" duration=\"5s\" audioRole=\"dialogue.dialogue-1\"/>\n";
    }
    xml += "    </spine></sequence></media>\n  </resources>\n";
    xml += R"(  <project name="Interview Cut"><sequence format="r1" duration=")" +
           seconds(kPrimaryClips * 4 + kCompoundUses * 50) + R"(" tcStart="3600s"><spine>
)";
    int offset = 3600;
    for (int i = 0; i < kPrimaryClips; ++i) {
        const std::string asset = std::string("a") + std::to_string(i % 50);
        const char* role = i % 10 == 9 ? "music.music-1" : (i % 10 == 8 ? "effects.effects-1" : "dialogue.dialogue-1");
        xml += "    <asset-clip ref=\"" + asset + "\" name=\"Clip " + std::to_string(i) + "\" offset=\"" + seconds(offset) +
               "\" start=\"" + seconds(100 + i) + "\" duration=\"4s\" format=\"r1\" tcFormat=\"NDF\">\n";
        xml += std::string("      <audio-channel-source srcCh=\"1, 2\" role=\"") + role + "\"/>\n";
        if (i % 3 == 0) {
            xml += "      <adjust-volume amount=\"-3dB\"><param name=\"amount\"><fadeIn duration=\"1001/30000s\"/>"
                   "</param></adjust-volume>\n";
        }
        if (i % 7 == 0) {
            xml += "      <filter-audio ref=\"e1\" name=\"EQ\"><param name=\"Gain\" key=\"5\" value=\"0.5\"/>"
                   "</filter-audio>\n";
        }
        if (i % kConnectedEvery == 0) {
            xml += "      <asset-clip ref=\"a2\" name=\"Cutaway " + std::to_string(i) + "\" lane=\"1\" offset=\"" +
                   seconds(101 + i) + "\" start=\"0s\" duration=\"2s\" audioRole=\"dialogue.dialogue-2\"/>\n";
        }
        xml += "    </asset-clip>\n";
        offset += 4;
        if (i % (kPrimaryClips / kCompoundUses) == 0) {
            xml += "    <ref-clip ref=\"m1\" name=\"Compound\" offset=\"" + seconds(offset) +
                   "\" start=\"0s\" duration=\"50s\"><adjust-volume amount=\"-6dB\"/></ref-clip>\n";
            offset += 50;
        }
    }
    xml += "  </spine></sequence></project>\n</fcpxml>\n";
    return xml;
}

const std::string& project() {
    static const std::string xml = [] {
        std::string generated = generatedProject();
        if (const char* out = std::getenv("VANTREL_BENCH_FCPXML_OUT"); out != nullptr && *out != '\0') {
            std::ofstream(out, std::ios::binary) << generated;
        }
        return generated;
    }();
    return xml;
}

void BM_ParseXML5000Clips(benchmark::State& state) {
    const std::string& xml = project();
    for (auto _ : state) {
        XMLDocument document = XMLDocument::parse(xml);
        benchmark::DoNotOptimize(document);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * xml.size()));
}
BENCHMARK(BM_ParseXML5000Clips)->Unit(benchmark::kMillisecond);

// The whole load of a dropped document as a drop runs it (dialogue clips, all clips, drop items,
// format, into the tool model); returns the number of clips.
std::size_t loadProject(std::string_view xml) {
    const XMLDocument document = XMLDocument::parse(xml);
    AudioModel model;
    ProjectImport::loadProject(model, document);
    benchmark::DoNotOptimize(model.dropItems.get());
    return model.allAudioClips.get().size() + model.excludedClipNames.get().size();
}

void BM_LoadProject5000Clips(benchmark::State& state) {
    const std::string& xml = project();
    std::size_t clipCount = 0;
    for (auto _ : state) {
        clipCount = loadProject(xml);
    }
    state.counters["clips"] = static_cast<double>(clipCount);
}
BENCHMARK(BM_LoadProject5000Clips)->Unit(benchmark::kMillisecond);

// The load as a whole process (bench-load-project, which reads the file, parses it and loads the
// tool model as a drop does) beside libxml2's own tool checking the same file, each started afresh,
// alternately: the parse alone (goal: ratio at most 1.0) and the whole load (at most 1.5).
void loadProcessBesideXmllint(benchmark::State& state, bool parseOnly) {
    const std::string path = "/tmp/vq-fcpxml-bench-" + std::to_string(getpid()) + ".fcpxml";
    std::ofstream(path, std::ios::binary) << project();
    const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench-load-project";
    std::vector<std::string> product{program.string()};
    if (parseOnly) product.push_back("--parse-only");
    product.push_back(path);
    bench::SideBySide measured;
    long productPeak = 0;
    long toolPeak = 0;
    for (auto _ : state) {
        bool productRan = true;
        const bool ran = measured.round(
            state,
            [&] {
                const auto run = bench::runMeasuringPeak(product);
                productRan = run.succeeded;
                productPeak = std::max(productPeak, run.peakKilobytes);
            },
            [&] {
                const auto run = bench::runMeasuringPeak({"xmllint", "--noout", path});
                toolPeak = std::max(toolPeak, run.peakKilobytes);
                return run.succeeded;
            },
            "xmllint failed");
        if (!ran) {
            break;
        }
        if (!productRan) {
            state.SkipWithError("bench-load-project failed");
            break;
        }
    }
    measured.report(state);
    state.counters["product_peak_MB"] = double(productPeak) / 1024;
    state.counters["baseline_peak_MB"] = double(toolPeak) / 1024;
    std::remove(path.c_str());
}
void BM_ParseProcess5000ClipsBesideXmllint(benchmark::State& state) { loadProcessBesideXmllint(state, true); }
void BM_LoadProcess5000ClipsBesideXmllint(benchmark::State& state) { loadProcessBesideXmllint(state, false); }
BENCHMARK(BM_ParseProcess5000ClipsBesideXmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);
BENCHMARK(BM_LoadProcess5000ClipsBesideXmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(21);

}  // namespace
