/*
 * Gathers the raw adjustment names of the clips into a sorted set, then turns each into its
 * display name while joining them. Two clips that both carry "adjust-loudness", one of them also
 * "adjust-humReduction", give "Hum Reduction, Loudness".
 */
#include "Vantrel_Quen_FCP/SharedControlModels/TimelineFooterRules.hpp"

#include <map>
#include <set>

namespace vantrel::TimelineFooterRules {

std::string adjustmentDisplayName(const std::string& rawName) {
    static const std::map<std::string, std::string> kNames{
        {"adjust-voiceIsolation", "Voice Isolation"},
        {"adjust-loudness", "Loudness"},
        {"adjust-noiseReduction", "Noise Reduction"},
        {"adjust-humReduction", "Hum Reduction"},
        {"adjust-matchEQ", "Match EQ"},
    };
    const auto found = kNames.find(rawName);
    return found != kNames.end() ? found->second : rawName;
}

std::optional<std::string> unhandledAdjustmentsList(const std::vector<FCPXMLParser::AudioClip>& clips) {
    std::set<std::string> names;
    for (const auto& clip : clips) {
        if (clip.unhandledAdjustments) {
            names.insert(clip.unhandledAdjustments->begin(), clip.unhandledAdjustments->end());
        }
    }
    // A clip whose list is present but empty adds no name, so it counts like a clip without a
    // list.
    if (names.empty()) {
        return std::nullopt;
    }
    std::string joined;
    for (const std::string& name : names) {
        // The separator depends on the text joined so far, so none comes before the first name.
        joined += (joined.empty() ? "" : ", ") + adjustmentDisplayName(name);
    }
    return joined;
}

}  // namespace vantrel::TimelineFooterRules
