#pragma once

#include "Vantrel_Quen_FCP/FCPXML/FCPXMLClipModel.hpp"

#include <optional>
#include <string>
#include <vector>

namespace vantrel {

// The timeline footer's warning about audio enhancements of the listed clips that captions do not
// apply. Pure; any thread.
namespace TimelineFooterRules {

// The readable name of an adjustment element ("adjust-humReduction" -> "Hum Reduction"); an
// unknown name is returned as it is.
std::string adjustmentDisplayName(const std::string& rawName);

// Every adjustment any clip carries, each once, sorted by raw name, shown by display name and
// joined with ", "; nothing when no clip carries one.
std::optional<std::string> unhandledAdjustmentsList(const std::vector<FCPXMLParser::AudioClip>& clips);

}  // namespace TimelineFooterRules

}  // namespace vantrel
