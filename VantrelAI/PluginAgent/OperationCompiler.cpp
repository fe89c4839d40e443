/*
 * Compiles a lane's planned keyposes, with the values and styles chosen for them, into the
 * operation JSON, and wraps finished operations into one document. buildOperationJSON drives the
 * steps in a fixed order: values are paired with keyposes in plan order, the pairs are sorted by
 * time, holds are made flat, and then each interval is encoded. Pairing has to precede sorting
 * because new values are handed out by position, and flattening has to follow it because a hold
 * concerns neighbours in time. Nothing is kept between calls.
 */
#include "VantrelAI/PluginAgent/OperationCompiler.hpp"

#include "VantrelAI/PluginAgent/AIPluginAgentCodes.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <numeric>

namespace vantrel::AIPluginAgent {

using nlohmann::json;

namespace {

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::vector<std::vector<double>> interleaveValues(const std::vector<TimingKeypose>& keyposes,
                                                  const std::vector<std::vector<double>>& newValues,
                                                  const std::vector<ExistingKeypose>& existingKeyposes) {
    std::vector<std::vector<double>> result;
    result.reserve(keyposes.size());
    // Counts new value arrays used so far; it moves on for new keyposes and stands still for
    // preserved ones. With new, preserved, new and two arrays, the first and third keyposes take
    // arrays 0 and 1.
    std::size_t cursor = 0;
    for (const TimingKeypose& keypose : keyposes) {
        if (keypose.isPreserved) {
            // Times are compared with a tolerance, as they may not be bit-for-bit equal: 0.504
            // matches an existing 0.5, while 0.51 does not. The first match wins.
            auto match = std::find_if(existingKeyposes.begin(), existingKeyposes.end(),
                                      [&](const ExistingKeypose& e) { return std::abs(e.time - keypose.time) < 0.005; });
            // The value pass never saw a preserved keypose, so it has no array of its own: taking
            // the next new array would shift every later value by one. Without a match it stays
            // empty, which the merge fills with the lane's value at that time.
            result.push_back(match != existingKeyposes.end() ? match->values : std::vector<double>{});
            continue;
        }
        result.push_back(cursor < newValues.size() ? newValues[cursor++] : std::vector<double>{});
    }
    return result;
}

// Expects one value array per keypose. Working left to right carries a value through a chain of
// holds: 1, 2, 3 with two holds becomes 1, 1, 1.
void enforceHoldInvariant(const std::vector<TimingKeypose>& keyposes, std::vector<std::vector<double>>& values) {
    if (keyposes.size() < 2) return;
    for (std::size_t i = 0; i + 1 < keyposes.size(); ++i)
        if (keyposes[i].intervalKind == "hold" && values[i] != values[i + 1]) values[i + 1] = values[i];
}

// Style `index` belongs to the interval from that keypose to the next, so the caller must not pass
// the last keypose. Without a chosen style, the first existing interval that overlaps in time
// lends its own; touching ends don't count, so 0 to 0.5 lends nothing to 0.5 to 1.
StyleChoice resolveStyle(std::size_t index, const std::vector<TimingKeypose>& keyposes,
                         const std::vector<StyleChoice>& styles, const std::vector<ExistingInterval>& existingIntervals) {
    if (index < styles.size()) return styles[index];
    double start = keyposes[index].time;
    double end = keyposes[index + 1].time;
    for (const ExistingInterval& interval : existingIntervals)
        if (interval.start < end && start < interval.end) return {interval.curve, interval.modulation};
    return {"easeInOut", "none"};
}

json encodeOutgoing(const std::string& kind, const StyleChoice& style) {
    if (kind == "hold") {
        json outgoing{{"curve", 0}, {"endpoints_linked", true}, {"intensity", 1.0}, {"frequency", 0.5}};
        auto code = modulationCode().find(lowercased(style.modulation));
        // An unknown name and a code of 0 both leave the modulation members out, so a plain hold
        // carries none of them.
        if (code != modulationCode().end() && code->second != 0) {
            outgoing["modulation"] = code->second;
            outgoing["modulation_intensity"] = 0.5;
            outgoing["modulation_frequency"] = 0.5;
            outgoing["modulation_linked"] = true;
        }
        return outgoing;
    }
    auto code = curveCode().find(lowercased(style.curve));
    // An unknown curve name falls back to code 3 rather than failing the operation.
    int curve = code != curveCode().end() ? code->second : 3;
    return json{{"curve", curve}, {"endpoints_linked", false}, {"intensity", 1.0}, {"frequency", 0.5}};
}

// Classifies the pattern of holds between keyposes; the last keypose's kind is ignored, as no
// interval follows it. Move, hold, move gives 4; move, hold gives 2; hold, move gives 3; a single
// move gives 1. Any other pattern or count gives 0.
int detectHoldShape(const std::vector<TimingKeypose>& keyposes) {
    auto isHold = [&](std::size_t i) { return keyposes[i].intervalKind == "hold"; };
    switch (keyposes.size()) {
    case 4: return !isHold(0) && isHold(1) && !isHold(2) ? 4 : 0;
    case 3:
        if (!isHold(0) && isHold(1)) return 2;
        if (isHold(0) && !isHold(1)) return 3;
        return 0;
    case 2: return !isHold(0) ? 1 : 0;
    default: return 0;
    }
}

}  // namespace

// Stable, so keyposes that share a time keep their given order.
void sortKeyposesByTime(std::vector<TimingKeypose>& keyposes) {
    std::stable_sort(keyposes.begin(), keyposes.end(),
                     [](const TimingKeypose& a, const TimingKeypose& b) { return a.time < b.time; });
}

json buildOperationJSON(const TimingOperation& timingOp, const std::vector<std::vector<double>>& values,
                        const std::vector<StyleChoice>& styles, const std::vector<ExistingKeypose>& existingKeyposes,
                        const std::vector<ExistingInterval>& existingIntervals) {
    // Values belong to keyposes in the order the passes saw them; times out of order would make
    // the merge drop or reorder keyposes and break holds, so each keypose is moved together with
    // its values. A plan that is already in order is left as it is.
    std::vector<std::vector<double>> given = interleaveValues(timingOp.keyposes, values, existingKeyposes);
    std::vector<std::size_t> order(timingOp.keyposes.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts positions instead of keyposes, so one order serves both lists: times 0.5, 0, 1 give 1,
    // 0, 2.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return timingOp.keyposes[a].time < timingOp.keyposes[b].time;
    });
    std::vector<TimingKeypose> keyposes;
    std::vector<std::vector<double>> keyposeValues;
    for (std::size_t index : order) {
        keyposes.push_back(timingOp.keyposes[index]);
        keyposeValues.push_back(std::move(given[index]));
    }

    enforceHoldInvariant(keyposes, keyposeValues);

    json written = json::array();
    for (std::size_t i = 0; i < keyposes.size(); ++i) {
        json keypose{{"time", keyposes[i].time}, {"values", keyposeValues[i]}};
        std::string kind = lowercased(keyposes[i].intervalKind);
        // The last keypose has no interval after it, whatever its kind says. This test also keeps
        // resolveStyle from reading past the end.
        if (i + 1 == keyposes.size() || kind == "none") {
            keypose["outgoing"] = nullptr;
        } else {
            keypose["outgoing"] = encodeOutgoing(kind, resolveStyle(i, keyposes, styles, existingIntervals));
        }
        written.push_back(std::move(keypose));
    }
    return json{{"lane", timingOp.lane}, {"keyposes", std::move(written)}, {"hold_shape", detectHoldShape(keyposes)}};
}

std::string writeOperationsDocument(const std::vector<json>& operations) {
    json array = json::array();
    for (const json& operation : operations) array.push_back(operation);
    auto text = AgentJSON::write(json{{"operations", std::move(array)}});
    // If the document can't be written, the caller still gets valid JSON, with no operations in
    // it.
    return text ? *text : std::string(R"({"operations":[]})");
}

}  // namespace vantrel::AIPluginAgent
