/*
 * Turns key and draft state into what the AI button shows. The iconState that takes state objects
 * reads their current values and hands them to the one that takes plain flags, and helpText words
 * the resulting state. Nothing is stored here: clearDoneFlags is the one function that writes to
 * the draft, and sparkleFrame depends on its time argument alone.
 */
#include "VantrelAI/Panel/AIButtonRules.hpp"

#include "VantrelAI/Keychain/AIKeyState.hpp"
#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/State/AIDraftState.hpp"

#include <cmath>

namespace vantrel::AIButtonRules {

SparkleState iconState(bool hasAnyKey, bool isRouting, bool didCompleteMutation, bool didAnswerQuestion) {
    if (!hasAnyKey) {
        return SparkleState::unconfigured;
    }
    // Routing is tested before the done flags, so a run under way shows as running even when a
    // done flag is set.
    if (isRouting) {
        return SparkleState::running;
    }
    if (didCompleteMutation || didAnswerQuestion) {
        return SparkleState::done;
    }
    return SparkleState::idle;
}

SparkleState iconState(const AIKeyState& keyState, const AIDraftState& draft) {
    return iconState(keyState.hasAnyKey(), draft.isRouting.get(), draft.didCompleteMutation.get(),
                     draft.didAnswerQuestion.get());
}

std::string helpText(SparkleState state) {
    switch (state) {
    case SparkleState::unconfigured:
        return AILoc("Configure Vesk");
    case SparkleState::idle:
        return AILoc("Ask Vesk");
    case SparkleState::running:
        return AILoc("Working");
    case SparkleState::done:
        return AILoc("Done - click to review");
    }
    return {};
}

std::string placeholder(const std::optional<std::string>& hostPlaceholder) {
    return hostPlaceholder ? *hostPlaceholder : AILoc("Describe what to do to the selected transcriptions\u2026");
}

void clearDoneFlags(AIDraftState& draft) {
    draft.didCompleteMutation = false;
    draft.didAnswerQuestion = false;
}

SparkleFrame sparkleFrame(double seconds) {
    SparkleFrame frame;
    frame.angleDegrees = std::fmod(seconds * 60, 360);
    // fmod keeps the sign of its input: 7 s gives 420 and so 60 degrees, while -1 s gives -60,
    // which becomes 300.
    if (frame.angleDegrees < 0) {
        frame.angleDegrees += 360;
    }
    frame.pulse = std::sin(seconds * 2.2) * 0.5 + 0.5;
    frame.glowOpacity = frame.pulse * 0.25 + 0.35;
    frame.glowRadius = frame.pulse * 2 + 3;
    return frame;
}

}  // namespace vantrel::AIButtonRules
