#pragma once

#include <string>

namespace vantrel {

// What the overlay over the caption tool shows during a transcription run, apart from its widgets.
// The coordinator publishes the phase, an optional fraction and an optional remaining-time text.
namespace ProcessingOverlayRules {

// The coordinator's phase text, or "Preparing…" while it has none yet.
std::string phaseText(const std::string& statusLabel);
// The fraction limited to 0…1; a value that is not a number counts as done (1).
double clampedProgress(double progress);
// The whole part of the clamped fraction as a percentage, truncated: 0.999 is "99%", 1.5 is "100%".
std::string percentText(double progress);

}  // namespace ProcessingOverlayRules

}  // namespace vantrel
