#pragma once

#include "Platform/Foundation/Observable.hpp"

#include <optional>
#include <string>

namespace vantrel {

// The state of the current AI request in this process, as the AI panel shows it: prompt, answer,
// busy flag, progress line, error, completion flags and the local helper's job count.
//
// One instance per process (shared()), created on first use. Main thread only: writers on other
// threads hop to the main queue first. Every assignment notifies observers, also an unchanged value.
class AIDraftState {
public:
    static AIDraftState& shared();

    Observable<std::string> prompt{""};
    Observable<std::optional<std::string>> pendingAnswer;
    Observable<bool> isRouting{false};
    Observable<std::optional<std::string>> routingError;
    Observable<std::optional<std::string>> routingStatus;
    Observable<bool> didCompleteMutation{false};
    Observable<bool> didAnswerQuestion{false};
    Observable<int> localJobCount{0};
    // The user asked to cancel the running request. A plain flag: nobody observes it.
    bool cancelRequested = false;

    // Clears the prompt, the answer, the error, the progress line and both completion flags.
    // Leaves isRouting, localJobCount and cancelRequested as they are.
    void reset();
};

}  // namespace vantrel
