// What the plug-ins read back from the host: their stored state and timelines. The input's first
// byte picks the reader: the shader plug-in's state blob (single shader or rack, every sample and
// entry), the drawing plug-in's per-frame state with its layer blob, a keyframe timeline, or the
// drawing plug-in's UI state text.

#include "Lumeth/Plugin/Shell/LumethStateBlob.hpp"
#include "Skorra/Plugin/Core/SkorraPluginState.hpp"
#include "Skorra/Plugin/Core/SkorraUIState.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVTimeline.hpp"
#include "fuzz/FuzzSupport.hpp"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {

// Every record the render hands to the uniform upload must stay within its pool.
void checkRecords(const std::vector<vantrel::LumethPluginState>& records) {
    for (const auto& record : records) {
        if (record.poolCount < 0 || record.poolCount > vantrel::kLumethUniformPoolEntries) {
            std::abort();
        }
    }
}

void readShaderState(vantrel::LumethStateBlobBytes blob) {
    using namespace vantrel;
    const std::int64_t entries = LumethStateBlobEntryCount(blob);
    (void)LumethStateBlobMentionsFrames(blob);
    for (std::int64_t index = 0; index < std::min<std::int64_t>(entries, 8); ++index) {
        LumethStateBlobHeader header;
        LumethStateBlobReadHeaderAtIndex(header, blob, index);
        checkRecords({header.first});
        // The render sizes its records by the header's sample count, which the bytes must hold.
        std::vector<LumethPluginState> records(static_cast<std::size_t>(header.sampleCount));
        (void)LumethStateBlobReadStatesAtIndex(blob, index, records.data(), header.sampleCount);
        checkRecords(records);
        (void)LumethStateBlobReadSectionsAtIndex(blob, index);
        (void)LumethStateBlobEntryIDAtIndex(blob, index);
        for (std::int64_t sample = 0; sample < std::min<std::int64_t>(header.sampleCount, 4); ++sample) {
            (void)LumethStateBlobEntryEnabled(blob, index, sample);
        }
    }
    LumethStateBlobHeader header;
    LumethStateBlobReadHeader(header, blob);
    std::vector<LumethPluginState> records(static_cast<std::size_t>(header.sampleCount));
    (void)LumethStateBlobReadStates(blob, records.data(), header.sampleCount);
    checkRecords(records);
    (void)LumethStateBlobReadSections(blob);
}

void readDrawingState(std::span<const std::uint8_t> state) {
    using namespace vantrel;
    const auto decoded = SkorraDecodePluginState(state);
    (void)SkorraLayerBlobHash(decoded.layerBlob);
    if (const auto layers = QVBezierPath::pathsFromBlob(decoded.layerBlob)) {
        (void)QVBezierPath::pathsFromBlob(QVBezierPath::blobFromPaths(*layers));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vantrel;
    if (size == 0) {
        return 0;
    }
    const std::span<const std::uint8_t> bytes(data + 1, size - 1);
    const std::string_view text = fuzz::inputText(data + 1, size - 1);
    switch (data[0] % 4) {
        case 0:
            readShaderState(bytes);
            break;
        case 1:
            readDrawingState(bytes);
            break;
        case 2:
            if (const auto timeline = QVTimeline::timelineFromJSON(text)) {
                (void)QVTimeline::timelineFromJSON(QVTimeline::jsonFromTimeline(*timeline));
            }
            break;
        default:
            (void)SkorraUIStateFromJSON(text);
            break;
    }
    return 0;
}
