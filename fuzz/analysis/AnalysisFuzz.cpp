// What the extension publishes for the plug-ins in the app-group container: an analysis file
// (spectrogram and waveform, starting "QVSG") or the manifest of published sources (any other
// input). The file is opened and sampled as the shader plug-in's audio pool samples it; the manifest
// is read as the plug-ins list the sources and make their republish tickets.

#include "VantrelKit/QVPallix.hpp"
#include "VantrelKit/QVSpectrogramFile.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <array>
#include <limits>

namespace {

void sampleAnalysis(std::string_view bytes) {
    using namespace vantrel;
    const auto handle = QVSpectrogramOpen(fuzz::writeScratchFile("group/Pallix/Sources/fuzz.qvsg", bytes));
    if (!handle) {
        return;
    }
    const double start = QVSpectrogramStartSeconds(handle);
    const double hop = QVSpectrogramHopSeconds(handle);
    const double frames = QVSpectrogramNumFrames(handle);
    const std::uint32_t bands = QVSpectrogramNumBands(handle);
    std::array<float, 64> out{};
    for (const double seconds : {start, start + hop * 1.5, start + hop * frames / 2, start + hop * (frames - 1), 0.0}) {
        for (const std::uint32_t count : {1u, 8u, 64u}) {
            (void)QVSpectrogramSampleAtTime(handle, seconds, out.data(), count);
            (void)QVSpectrogramWaveformWindowAtTime(handle, seconds, 0.5, out.data(), count);
        }
        // A window no caller would ask for today must still be refused or sampled, never undefined.
        (void)QVSpectrogramWaveformWindowAtTime(handle, seconds, std::numeric_limits<double>::infinity(), out.data(),
                                                 8);
        (void)QVSpectrogramWaveformWindowAtTime(handle, seconds, 1e308, out.data(), 8);
        (void)QVSpectrogramFlowAtTime(handle, seconds, 0, bands, QVSpectrogramNormalizedForDB(handle, -60));
        (void)QVSpectrogramFlowAtTime(handle, seconds, bands / 2, bands, 0);
    }
}

void readManifest(std::string_view bytes) {
    using namespace vantrel;
    (void)fuzz::writeScratchFile("group/Pallix/Sources/manifest.json", bytes);
    const auto sources = QVSpectrogramPublishedSources();
    for (const auto& source : sources) {
        const double key = QVPallixSourceKeyForSource(source);
        (void)QVPallixSourceForKey(sources, key);
        if (const auto ticket = QVPallixTicketForSource(source)) {
            (void)QVPallixTicketKey(*ticket);
            (void)QVPallixTicketProjectName(*ticket);
            (void)QVPallixTicketClipKeys(*ticket);
        }
        if (const auto id = source.find("id"); id != source.end() && id->is_string()) {
            (void)QVSpectrogramURLForSourceID(id->get<std::string>());
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = vantrel::fuzz::inputText(data, size);
    if (bytes.starts_with("QVSG")) {
        sampleAnalysis(bytes);
    } else {
        readManifest(bytes);
    }
    return 0;
}
