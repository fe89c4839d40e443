/*
 * Turns the plug-in's timeline JSON into the forms the agent needs, and builds the reference text
 * for questions. decodeLanes is the shared gate for the timeline: the compactor calls it directly,
 * and the two extractors reach it through forEachReadableLane, which also checks a lane's label
 * and keyposes before passing them on. An unreadable root therefore leaves both maps empty, while
 * a keypose object with unusable members costs only itself or the intervals it bounds. renderDocs
 * works apart from the timeline, on entries of the knowledge registry.
 */
#include "VantrelAI/PluginAgent/AgentTimelineViews.hpp"

#include "VantrelAI/PluginAgent/AIPluginAgentCodes.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"
#include "VantrelAI/Requests/AIRequestContext.hpp"

#include <algorithm>

namespace vantrel::AIPluginAgent {

using nlohmann::json;

namespace {

// Lanes that the keypose views read: a string label and a keyposes array of objects.
template <typename Visit>
void forEachReadableLane(std::string_view timelineJSON, Visit visit) {
    auto lanes = decodeLanes(timelineJSON);
    if (!lanes) return;
    for (const json& lane : *lanes) {
        const json* label = AgentJSON::member(lane, "label");
        const json* keyposes = AgentJSON::member(lane, "keyposes");
        // One keypose that is not an object drops its whole lane here. Members inside a keypose
        // are left for the visitor to check.
        if (!label || !label->is_string() || !keyposes || !AgentJSON::isArrayOfObjects(*keyposes)) continue;
        visit(label->get<std::string>(), *keyposes);
    }
}

}  // namespace

std::optional<std::vector<json>> decodeLanes(std::string_view timelineJSON) {
    auto root = AgentJSON::parse(timelineJSON);
    if (!root || !root->is_object()) return std::nullopt;
    const json* lanes = AgentJSON::member(*root, "lanes");
    if (!lanes || !AgentJSON::isArrayOfObjects(*lanes)) return std::nullopt;
    // Copies the lanes out, since the pointer leads into root, which is destroyed on return.
    return lanes->get<std::vector<json>>();
}

std::string compactTimelineForAI(std::string_view timelineJSON) {
    auto lanes = decodeLanes(timelineJSON);
    if (!lanes) return std::string(timelineJSON);
    json compact = json::array();
    for (const json& lane : *lanes) {
        const json* label = AgentJSON::member(lane, "label");
        // Only the presence of a label counts here, not its type, so a lane with a numeric label
        // stays in the compact text although the extractors skip it.
        if (!label) continue;
        json kept = json::object();
        kept["label"] = *label;
        if (const json* keyposes = AgentJSON::member(lane, "keyposes")) kept["keyposes"] = *keyposes;
        compact.push_back(std::move(kept));
    }
    auto text = AgentJSON::write(json{{"lanes", std::move(compact)}});
    return text ? *text : std::string(timelineJSON);
}

std::map<std::string, std::vector<ExistingKeypose>> extractLanes(std::string_view timelineJSON) {
    std::map<std::string, std::vector<ExistingKeypose>> result;
    forEachReadableLane(timelineJSON, [&](std::string label, const json& keyposes) {
        std::vector<ExistingKeypose> list;
        for (const json& keypose : keyposes) {
            const json* time = AgentJSON::member(keypose, "time");
            const json* values = AgentJSON::member(keypose, "values");
            if (!time || !time->is_number() || !values || !AgentJSON::isArrayOfNumbers(*values)) continue;
            list.push_back({time->get<double>(), values->get<std::vector<double>>()});
        }
        // Stored even when no keypose qualified, so a label in the map means a readable lane, not
        // one that has keyposes.
        result[std::move(label)] = std::move(list);
    });
    return result;
}

std::map<std::string, std::vector<ExistingInterval>> extractIntervals(std::string_view timelineJSON) {
    std::map<std::string, std::vector<ExistingInterval>> result;
    forEachReadableLane(timelineJSON, [&](std::string label, const json& keyposes) {
        std::vector<ExistingInterval> list;
        // Starting at 1 and looking back keeps the loop from running for zero or one keypose,
        // without an unsigned size() - 1 that would wrap.
        for (std::size_t j = 1; j < keyposes.size(); ++j) {
            const json& from = keyposes[j - 1];
            const json* startTime = AgentJSON::member(from, "time");
            const json* endTime = AgentJSON::member(keyposes[j], "time");
            const json* outgoing = AgentJSON::member(from, "outgoing");
            // A skipped pair leaves no placeholder, so a position in the list is not a keypose
            // index: with three keyposes and no outgoing on the first, the only entry is the
            // interval from the second to the third. Values are not checked, so a keypose that
            // extractLanes drops can still bound an interval here.
            if (!startTime || !startTime->is_number() || !endTime || !endTime->is_number() || !outgoing ||
                !outgoing->is_object())
                continue;
            const json* linkedMember = AgentJSON::member(*outgoing, "endpoints_linked");
            bool linked = linkedMember && linkedMember->is_boolean() && linkedMember->get<bool>();
            // A code that is not a number, or one too large to be an integer, reads as unknown.
            std::optional<int> modulationCode = 0;
            if (const json* value = AgentJSON::member(*outgoing, "modulation"); value && value->is_number())
                modulationCode = AgentJSON::integerCode(*value);
            // An absent curve keeps code 3 and goes through the same table lookup as a code that
            // was read.
            std::optional<int> curveCode = 3;
            if (const json* value = AgentJSON::member(*outgoing, "curve"); value && value->is_number())
                curveCode = AgentJSON::integerCode(*value);

            // The names given here are the fallback: the lookups below overwrite them only on a
            // match, so a code without a table entry leaves easeInOut or none.
            ExistingInterval interval{startTime->get<double>(), endTime->get<double>(), "easeInOut", "none"};
            // Linked endpoints win over whatever curve code is stored. Modulation is still read
            // below, because a held interval can carry one.
            if (linked) {
                interval.curve = "hold";
            } else if (curveCode) {
                if (auto name = curveNameByCode().find(*curveCode); name != curveNameByCode().end())
                    interval.curve = name->second;
            }
            if (modulationCode) {
                if (auto name = modulationNameByCode().find(*modulationCode); name != modulationNameByCode().end())
                    interval.modulation = name->second;
            }
            list.push_back(std::move(interval));
        }
        result[std::move(label)] = std::move(list);
    });
    return result;
}

// Without a separator find returns npos and substr keeps the whole label; with one, "Scale",
// U+001F, "2" gives "Scale".
std::string laneDisplayName(std::string_view label) {
    // U+001F is a single byte in UTF-8 and never part of a longer sequence, so the cut is always
    // on a character boundary.
    return std::string(label.substr(0, label.find('\x1f')));
}

std::string renderDocs(std::string_view prompt, AIProvider activeProvider, const AIKnowledgeRegistry& registry) {
    std::vector<AIKnowledgeEntry> entries = activeProvider == AIProvider::local
                                                ? registry.relevantEntries(std::string(prompt), 2, std::nullopt, 10000)
                                                : registry.allEntries();
    if (entries.empty()) return "REFERENCE DOCS:\n(none registered)";
    // The headings below compare neighbours only, so equal sources must be adjacent: b, a, b sorts
    // to a, b, b and gets two headings instead of three. Being stable, the sort keeps the
    // registry's order within a source.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const AIKnowledgeEntry& a, const AIKnowledgeEntry& b) { return a.source < b.source; });
    std::string text = "REFERENCE DOCS:\n";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i == 0 || entries[i].source != entries[i - 1].source) text += "\n# " + entries[i].source + "\n";
        const AIKnowledgeTopic& topic = entries[i].topic;
        text += "\n## " + topic.id + " - " + topic.summary + "\n" + topic.content + "\n";
    }
    return text;
}

std::string renderDocs(std::string_view prompt) {
    return renderDocs(prompt, AIRequestContext::current().provider, AIKnowledgeRegistry::shared());
}

}  // namespace vantrel::AIPluginAgent
