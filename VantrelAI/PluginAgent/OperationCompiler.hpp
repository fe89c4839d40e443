#pragma once

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

// The operation compiler: turns one planned lane (times, interval kinds, preserved flags), the
// value pass's arrays, the curve pass's styles and what the lane already holds into one operation
// of the operations JSON that VantrelKit merges into the plug-in's timeline:
//   {"lane": label, "keyposes": [{"time", "values", "outgoing"}...], "hold_shape": 0..4}
// A transition's "outgoing" is {"curve", "endpoints_linked": false, "intensity": 1.0,
// "frequency": 0.5}; a hold's has curve 0 and "endpoints_linked": true, plus "modulation",
// "modulation_intensity", "modulation_frequency" and "modulation_linked" when it is modulated.
// Deterministic, never throws, keeps no state; any thread.
namespace vantrel::AIPluginAgent {

// `values` holds one array per keypose that is not preserved, in keypose order; `styles` one
// entry per interval. Short lists fall back (no value: [], which the merge reads as "the lane's
// current value here"; no style: an overlapping existing interval, else easeInOut / none), long
// lists are cut. Keyposes are written in time order; a preserved keypose takes the values of the
// first existing keypose within 0.005 of its time and never consumes a new array.
nlohmann::json buildOperationJSON(const TimingOperation& timingOp, const std::vector<std::vector<double>>& values,
                                  const std::vector<StyleChoice>& styles,
                                  const std::vector<ExistingKeypose>& existingKeyposes,
                                  const std::vector<ExistingInterval>& existingIntervals);

// {"operations": [...]} written compactly; `{"operations":[]}` when the writer fails.
std::string writeOperationsDocument(const std::vector<nlohmann::json>& operations);

// The keyposes in ascending time, equal times in their given order.
void sortKeyposesByTime(std::vector<TimingKeypose>& keyposes);

}  // namespace vantrel::AIPluginAgent
