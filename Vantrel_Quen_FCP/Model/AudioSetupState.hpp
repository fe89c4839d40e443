#pragma once

#include "Platform/Foundation/Observable.hpp"
#include "Platform/XML/XMLDocument.hpp"
#include "Vantrel_Quen_FCP/Model/ProjectImport.hpp"

#include <cstdint>
#include <optional>
#include <set>
#include <string>

namespace vantrel {

class AudioModel;

// The caption tool's Setup tab apart from its widgets: what the last drop did, whether a suitable
// drag hovers, the identity of the clip timeline (renewed by every accepted drop, so the timeline
// starts over even for the same project), and the rules the tab shows them by. Lives as long as the
// tab is on screen; the project itself lives in the tool model. Main thread.
class AudioSetupState {
public:
    // `unreadable`: the dropped data could not be read as a project (refused like `denied`, with its
    // own message).
    enum class DropState { idle, denied, unreadable, dropped };

    Observable<DropState> dropState{DropState::idle};
    Observable<bool> isTargeted{false};
    Observable<std::string> timelineLoadID;

    AudioSetupState();

    // An accepted drop: the document replaces the model's project.
    void drop(AudioModel& model, const XMLDocument& document,
              const ProjectImport::PendingRepublishClips& pendingRepublishClips);
    // A refused drop, `denied` for a library or an event, `unreadable` for data that is not a
    // project: the model's project is cleared.
    void deny(AudioModel& model, DropState refusal = DropState::denied);
    void setTargeted(bool targeted) { isTargeted = targeted; }

    // Both process buttons are disabled while processing, with no selection, while a selected
    // clip's waveform still loads, with no speech model chosen, or while a model downloads.
    static bool processDisabled(bool isProcessing, const std::set<std::int64_t>& selectedClips,
                                const std::set<std::int64_t>& loadingWaveformIndices,
                                const std::optional<std::string>& selectedModel,
                                const std::optional<std::string>& downloadingModel);

    enum class Tone { secondary, accent, warning, error };
    // The drop area without clips: its text, symbol name and colour.
    struct EmptyState {
        std::string text;
        std::string symbol;
        Tone tone = Tone::secondary;
    };
    // After a drop without dialogue, whether compound clips nested too deeply were left out says
    // which of two reasons the area gives.
    static EmptyState emptyState(DropState state, bool deepNestingLeftOut = false);
    // A refusal of either kind.
    static bool isRefusal(DropState state) { return state == DropState::denied || state == DropState::unreadable; }
    // The drop area's border: the accent while a drag hovers, the error colour after a refusal,
    // the warning colour after a drop without dialogue, else secondary.
    static Tone borderTone(bool isTargeted, DropState state, bool hasClips);
};

}  // namespace vantrel
