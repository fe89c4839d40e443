/*
 * Reads lane names out of a timeline, or out of schema text as a fallback, and builds a ready
 * operation that modulates one lane. Both laneLabels and buildModulateTemplate start from
 * extractLanes, but the first returns shortened display names while the second matches whole
 * labels, so a shortened name may not find its lane.
 */
#include "VantrelAI/PluginAgent/LaneLabels.hpp"

#include "VantrelAI/PluginAgent/AIPluginAgentCodes.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"
#include "Platform/Text/CaseFolding.hpp"

#include <algorithm>

namespace vantrel::AIPluginAgent {

using nlohmann::json;

namespace {

std::string_view trimmedHorizontal(std::string_view line) {
    auto first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    auto last = line.find_last_not_of(" \t");
    return line.substr(first, last - first + 1);
}

void appendUnique(std::vector<std::string>& list, std::string text) {
    if (std::find(list.begin(), list.end(), text) == list.end()) list.push_back(std::move(text));
}

}  // namespace

std::vector<std::string> laneLabels(std::string_view timelineJSON, std::string_view fallbackSchemaText) {
    auto lanes = extractLanes(timelineJSON);
    if (lanes.empty()) return parseLabelsFromSchemaText(fallbackSchemaText);
    std::vector<std::string> names;
    // Two different labels may shorten to the same display name, hence the check for repeats here.
    for (const auto& [label, keyposes] : lanes) appendUnique(names, laneDisplayName(label));  // map order is ascending
    return names;
}

std::vector<std::string> parseLabelsFromSchemaText(std::string_view schemaText) {
    std::vector<std::string> labels;
    std::size_t lineStart = 0;
    // The "<=" allows a last, empty line when the text is empty or ends in a newline; substr
    // accepts a start equal to the size. After that line, lineStart passes the size and the loop
    // ends.
    while (lineStart <= schemaText.size()) {
        std::size_t lineEnd = schemaText.find('\n', lineStart);
        if (lineEnd == std::string_view::npos) lineEnd = schemaText.size();
        std::string_view line = trimmedHorizontal(schemaText.substr(lineStart, lineEnd - lineStart));
        // Must come before the "continue" statements below, or a line without a label would be
        // read forever.
        lineStart = lineEnd + 1;
        auto open = line.find('"');
        // The second test skips a line whose first quote is its last character, as no label can
        // follow it.
        if (open == std::string_view::npos || open + 1 >= line.size()) continue;
        auto close = line.find('"', open + 1);
        if (close == std::string_view::npos) continue;
        std::string label(line.substr(open + 1, close - open - 1));
        if (!label.empty()) appendUnique(labels, std::move(label));
    }
    return labels;
}

std::optional<std::string> buildModulateTemplate(std::string_view lane, std::string_view modulation,
                                                 std::string_view currentTimelineJSON) {
    auto lanes = extractLanes(currentTimelineJSON);
    // Labels that differ only in case: the first in ascending order wins, so the choice is stable.
    const std::string wanted = foldedCase(lane);
    auto match = std::find_if(lanes.begin(), lanes.end(), [&](const auto& entry) { return foldedCase(entry.first) == wanted; });
    if (match == lanes.end() || match->second.empty()) return std::nullopt;
    // Refers into `lanes`, which has to outlive every use of it below.
    const std::vector<double>& values = match->second.front().values;

    std::string name = modulation.empty() ? std::string("wiggle") : std::string(modulation);
    auto code = modulationCode().find(name);
    int modulationValue = code != modulationCode().end() ? code->second : 1;

    json outgoing{{"curve", 0},
                  {"endpoints_linked", true},
                  {"intensity", 1.0},
                  {"frequency", 0.5},
                  {"modulation", modulationValue},
                  {"modulation_intensity", 0.5},
                  {"modulation_frequency", 0.5},
                  {"modulation_linked", true}};
    // Both keyposes carry the same values, so the lane stays at its base value and the modulation
    // supplies the movement. Times 0 and 1.0 are the two ends of the clip.
    json first{{"time", 0}, {"values", values}, {"outgoing", std::move(outgoing)}};
    json last{{"time", 1.0}, {"values", values}, {"outgoing", nullptr}};
    // Hold shape 0 agrees with what detectHoldShape gives for two keyposes joined by a hold.
    json operation{{"lane", match->first}, {"keyposes", json::array({std::move(first), std::move(last)})}, {"hold_shape", 0}};
    return AgentJSON::write(json{{"operations", json::array({std::move(operation)})}});
}

}  // namespace vantrel::AIPluginAgent
