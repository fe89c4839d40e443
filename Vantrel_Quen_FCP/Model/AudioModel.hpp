#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <vector>

#include "Platform/Foundation/Observable.hpp"
#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

namespace vantrel {

// The caption tool's model: the loaded project's clips, the clips chosen for processing and for
// editing, and the stage the tool shows. One instance, created by the tool's root view and handed
// to every view and to the processing coordinator. Main thread only.
class AudioModel {
public:
    enum class Stage { setup, edit };

    // The clips of the loaded project that the caption tool works on.
    Observable<std::vector<FCPXMLParser::AudioClip>> audioClips;
    // Indices into audioClips chosen for processing.
    Observable<std::set<std::int64_t>> selectedClips;
    // The edit stage's selection; none means every transcribed clip.
    Observable<std::optional<std::set<std::int64_t>>> editSelectedClips;
    // Indices whose waveforms are still loading; processing waits for them.
    Observable<std::set<std::int64_t>> loadingWaveformIndices;
    Observable<Stage> stage{Stage::setup};
};

}  // namespace vantrel
