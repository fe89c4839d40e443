#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Lane names for the classifier and the expression pass, and the modulate template: the answer to
// "wiggle / oscillate / shake this lane" that needs no model call beyond the classifier. Pure
// functions of their arguments; any thread; none throws.
namespace vantrel::AIPluginAgent {

// The timeline's lane labels in ascending order, cut to their display names, repeats dropped;
// the schema text's quoted labels when the timeline has no readable lane.
std::vector<std::string> laneLabels(std::string_view timelineJSON, std::string_view fallbackSchemaText);

// The first double-quoted text of each line of the lane schema text, empty ones and repeats
// dropped, in the order of the text.
std::vector<std::string> parseLabelsFromSchemaText(std::string_view schemaText);

// Operations JSON holding one hold over the whole clip at the lane's first keypose values,
// carrying `modulation` ("wiggle" when empty; an unknown name counts as wiggle). The lane is found
// by its whole label ignoring letter case (Unicode case folding) and written as the timeline spells it. Nothing when no
// lane matches, the lane has no keypose, or the JSON cannot be written.
std::optional<std::string> buildModulateTemplate(std::string_view lane, std::string_view modulation,
                                                 std::string_view currentTimelineJSON);

}  // namespace vantrel::AIPluginAgent
