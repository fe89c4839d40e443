// Reading a dropped project of 5,000 clips: the XML parse alone, and the whole load the tool model
// runs (dialogue clips, all clips, drop items, format), alone and beside `xmllint --noout` on the
// same file (goal: ratio at most 1.5). Set VANTREL_BENCH_FCPXML_OUT to a path to also write the
// generated document there, for comparison with other XML tools.
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLParser.hpp"
#include "bench/SideBySide.hpp"
#include "tests/Platform/Media/MediaFixtures.hpp"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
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

// The whole load of a dropped document; returns the number of clips.
std::size_t loadProject(std::string_view xml) {
    const XMLDocument document = XMLDocument::parse(xml);
    const auto dialogue = FCPXMLParser::audioClips(document, true);
    const auto all = FCPXMLParser::audioClips(document, false);
    const auto items = FCPXMLParser::dropItems(document);
    const auto format = FCPXMLParser::projectFormat(document);
    benchmark::DoNotOptimize(dialogue);
    benchmark::DoNotOptimize(items);
    benchmark::DoNotOptimize(format);
    return all.size();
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

// The load from the file, as a drop reads it, beside libxml2's own tool checking the same file.
void BM_LoadProject5000ClipsBesideXmllint(benchmark::State& state) {
    const std::string path = "/tmp/vq-fcpxml-bench-" + std::to_string(getpid()) + ".fcpxml";
    std::ofstream(path, std::ios::binary) << project();
    bench::SideBySide measured;
    for (auto _ : state) {
        const bool ran = measured.round(
            state,
            [&] {
                std::ifstream file(path, std::ios::binary | std::ios::ate);
                std::string bytes(std::size_t(file.tellg()), '\0');
                file.seekg(0).read(bytes.data(), std::streamsize(bytes.size()));
                benchmark::DoNotOptimize(loadProject(bytes));
            },
            [&] { return vantrel::testing::runTool({"xmllint", "--noout", path}); }, "xmllint failed");
        if (!ran) {
            break;
        }
    }
    measured.report(state);
    std::remove(path.c_str());
}
BENCHMARK(BM_LoadProject5000ClipsBesideXmllint)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

}  // namespace
