// Reading title templates: the published parameters of one 2 MB template, and a library scan of
// 200 templates. Each benchmark first times its baseline in the same run and reports the ratio
// ("x_baseline"):
// - for the 2 MB template, reading the file and one pass of the target pattern over its text, the
//   least any reader of the publish section does;
// - for the library, listing the folder and reading every template file once.
#include "Platform/Text/RegularExpression.hpp"
#include "Vantrel_Quen_FCP/CaptionData/OzmlScanning.hpp"
#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplateLibraryScan.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

using namespace vantrel;
namespace fs = std::filesystem;

namespace {

// Upper bound on the targets tied to generated ids. The loop adds them in pairs and tests the
// bound before each pair, so keep it even: an odd value would be overshot by one. The fixed "Words
// In" target comes on top, which makes 41 at most.
constexpr int kTargetCount = 40;
constexpr int kLibrarySize = 200;

// A template of about `sizeBytes`: a root scene node, then layers of text scene nodes with styles,
// behaviours and filters, and a publish section with targets spread over the whole document.
std::string generatedTemplate(std::size_t sizeBytes) {
    // The scene is built before the header because the targets are collected while it grows and
    // can only be written after it, in the publish section.
    std::string body;
    std::vector<std::string> targets;
    int id = 20000;
    // The size is tested between layers only, so the body overshoots by up to one layer, and the
    // header and publish section add to that. A sizeBytes of 0 gives no layers at all.
    for (int layer = 0; body.size() < sizeBytes; ++layer) {
        body += "<layer name=\"Layer " + std::to_string(layer) + "\" id=\"" + std::to_string(++id) + "\">\n";
        // One counter numbers everything, so ids never repeat within a document. A layer takes one
        // id and each of its ten nodes takes three, 31 in all: layer 0 is 20001 and its first node
        // uses 20002 to 20004.
        for (int node = 0; node < 10; ++node) {
            const int nodeID = ++id;
            const int styleID = ++id;
            const int behaviorID = ++id;
            body += "\t<scenenode name=\"Title " + std::to_string(node) + "\" id=\"" + std::to_string(nodeID) +
                    "\" factoryID=\"1\">\n\t\t<text>Caption " + std::to_string(nodeID) + "</text>\n\t\t<style id=\"" +
                    std::to_string(styleID) +
                    "\">\n\t\t\t<parameter name=\"Font\" id=\"83\" flags=\"2\"><font>Avenir Next</font></parameter>\n"
                    "\t\t\t<parameter name=\"Size\" id=\"3\" flags=\"4112\" value=\"96\"/>\n"
                    "\t\t\t<parameter name=\"Color\" id=\"14\"><parameter name=\"Fill\" id=\"16\">"
                    "<parameter name=\"Red\" id=\"1\" value=\"1\"/><parameter name=\"Green\" id=\"2\" value=\"0.5\"/>"
                    "<parameter name=\"Blue\" id=\"3\" value=\"0\"/></parameter></parameter>\n\t\t</style>\n"
                    "\t\t<behavior name=\"Sequence\" id=\"" +
                    std::to_string(behaviorID) +
                    "\"><parameter name=\"Direction\" id=\"201\"><parameter name=\"Unit\" id=\"203\" value=\"2\">"
                    "<entry name=\"Word\" tag=\"2\"/><entry name=\"Line\" tag=\"3\"/></parameter></parameter></behavior>\n"
                    "\t</scenenode>\n";
            // Here id is the behaviour id just used. The test picks a node or two in every 97 ids:
            // the first hit is 20081, since 20081 % 97 is 2, in the sixth node of the third layer.
            // Its targets point at style 20080 and behaviour 20081.
            if (id % 97 < 4 && static_cast<int>(targets.size()) < kTargetCount) {
                // The number in the name is the list's size before the push, so names run Color 0,
                // Unit 1, Color 2, Unit 3 and no two are alike. The channel follows the parameter
                // ids written above: 14 is Color and 16 the Fill inside it.
                targets.push_back("<target object=\"" + std::to_string(styleID) + "\" channel=\"./14/16\" name=\"Color " +
                                  std::to_string(targets.size()) + "\"/>");
                targets.push_back("<target object=\"" + std::to_string(behaviorID) + "\" channel=\"./201/203\" name=\"Unit " +
                                  std::to_string(targets.size()) + "\"/>");
            }
        }
        body += "</layer>\n";
    }
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE ozxmlscene>\n<ozml version=\"5.14\">\n"
                       "<factory id=\"1\" uuid=\"a\"><description>Text</description></factory>\n"
                       "<scenenode name=\"Project\" id=\"10001\" factoryID=\"13\"/>\n<scene>\n" +
                       body + "</scene>\n<publishSettings>\n";
    for (const auto& target : targets) {
        text += "\t" + target + "\n";
    }
    // 20004 is the behaviour of the very first node, so this target resolves even in a small
    // template that collected no others. It depends on id starting at 20000 and on the order in
    // which a node takes its ids; change either and the number must follow.
    text += "\t<target object=\"20004\" channel=\"./201/203\" name=\"Words In\"/>\n</publishSettings>\n</ozml>\n";
    return text;
}

// A folder under /tmp that the process removes at exit.
const fs::path& benchFolder() {
    static const fs::path folder = [] {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/vq-bench-XXXXXX";
        fs::path made = ::mkdtemp(pattern);
        std::atexit([] { fs::remove_all(benchFolder()); });
        return made;
    }();
    return folder;
}

const fs::path& largeTemplate() {
    static const fs::path file = [] {
        const fs::path path = benchFolder() / "Large.moti";
        // The unnamed stream is closed at the end of this statement, so the whole file is on disk
        // before its path is handed out. The static runs this once per process, however often the
        // benchmark function is called.
        std::ofstream(path, std::ios::binary) << generatedTemplate(2 * 1024 * 1024);
        return path;
    }();
    return file;
}

const TemplateFolders& library() {
    static const TemplateFolders folders = [] {
        TemplateFolders made{benchFolder() / "Motion Templates.localized", std::nullopt};
        const std::string text = generatedTemplate(40 * 1024);
        // Every template has the same text and differs only in name. Each lies in a folder of its
        // own name, such as "Template 7/Template 7.moti", and the scan's baseline builds its paths
        // from that rule.
        for (int i = 0; i < kLibrarySize; ++i) {
            const std::string name = "Template " + std::to_string(i);
            fs::create_directories(made.makerFolder() / name);
            std::ofstream(made.makerFolder() / name / (name + ".moti"), std::ios::binary) << text;
        }
        return made;
    }();
    return folders;
}

// The median of five timed runs, in seconds.
double medianSeconds(const std::function<void()>& work) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
        const auto start = std::chrono::steady_clock::now();
        work();
        runs.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(runs.begin(), runs.end());
    // Index 2 is the middle of exactly five sorted runs and must change with the loop count. Runs
    // of 30, 8, 7, 9 and 7 ms give 8 ms, so a slow first run with cold caches does not move the
    // result.
    return runs[2];
}

void reportRatio(benchmark::State& state, double productSeconds, double baselineSeconds) {
    state.counters["baseline_ms"] = baselineSeconds * 1000;
    // Both times are in seconds per run, so the ratio has no unit: 12 ms against a baseline of 4
    // ms reports 3.
    state.counters["x_baseline"] = productSeconds / baselineSeconds;
}

void BM_ParsePublishedParameters2MB(benchmark::State& state) {
    const fs::path& file = largeTemplate();
    const double baseline = medianSeconds([&] {
        const auto text = OzmlScanning::readDocumentText(file);
        // Being static, the pattern is compiled in the first of the five runs only, and the median
        // keeps that cost out of the baseline.
        static const RegularExpression target(R"re(<target\s+object="(\d+)"\s+channel="([^"]+)"\s+name="([^"]+)")re");
        benchmark::DoNotOptimize(target.matches(*text));
    });
    std::size_t count = 0;
    // The loop is timed here as well because the ratio is needed inside the function, while the
    // library works out its own figure separately. The mean per iteration is set against the
    // baseline's median.
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto result = PublishedParameter::parse(file);
        // Kept from the last iteration, so a parse that finds nothing shows up as 0 targets and
        // not merely as a fast time.
        count = result.customParams.size();
        benchmark::DoNotOptimize(result);
    }
    const double perRun =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["targets"] = double(count);
    reportRatio(state, perRun, baseline);
}
// With no fixed iteration count the library may call the function several times while it settles
// on one. Each call times the baseline again, but the template file is reused.
BENCHMARK(BM_ParsePublishedParameters2MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ScanLibrary200Templates(benchmark::State& state) {
    const TemplateFolders& folders = library();
    const double baseline = medianSeconds([&] {
        for (const auto& entry : fs::directory_iterator(folders.makerFolder())) {
            const auto name = entry.path().filename().string();
            benchmark::DoNotOptimize(OzmlScanning::readDocumentText(entry.path() / (name + ".moti")));
        }
    });
    // The parameter store writes into a private Application Support folder.
    ::setenv("XDG_DATA_HOME", (benchFolder() / "support").c_str(), 1);
    // Constructed after the variable is set, so it cannot pick up the user's own data folder. One
    // store serves all iterations: whatever it keeps from the first scan is there for the later
    // ones, and the mean covers both.
    TemplatePublishedParamsStore store;
    std::size_t count = 0;
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        const auto catalogue = scanLibrary({}, folders, store);
        count = catalogue.size();
        benchmark::DoNotOptimize(catalogue);
    }
    const double perRun =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / double(state.iterations());
    state.counters["templates"] = double(count);
    reportRatio(state, perRun, baseline);
}
BENCHMARK(BM_ScanLibrary200Templates)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
