/*
 * Turns a run's raw status and fraction into display values; percentText clamps first, so its cast
 * to int only sees 0 to 100.
 */
#include "Vantrel_Quen_FCP/Model/ProcessingOverlayRules.hpp"

#include <algorithm>
#include <cmath>

namespace vantrel::ProcessingOverlayRules {

std::string phaseText(const std::string& statusLabel) {
    return statusLabel.empty() ? "Preparing\u2026" : statusLabel;
}

double clampedProgress(double progress) {
    // std::clamp would pass NaN through unchanged, so it is caught beforehand.
    if (std::isnan(progress)) {
        return 1.0;
    }
    return std::clamp(progress, 0.0, 1.0);
}

std::string percentText(double progress) {
    return std::to_string(static_cast<int>(std::trunc(clampedProgress(progress) * 100))) + "%";
}

}  // namespace vantrel::ProcessingOverlayRules
