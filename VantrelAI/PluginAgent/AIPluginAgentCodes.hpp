#pragma once

#include <map>
#include <string>

// The numeric codes of curves and modulations in the operations JSON and the timeline JSON, and
// their names. The tables are built once on first use (thread-safe) and never change.
namespace vantrel::AIPluginAgent {

// Lower-case curve name to code: "linear" 0, "easein" 1, "easeout" 2, "easeinout" 3, "elastic" 4,
// "bounce" 5.
const std::map<std::string, int>& curveCode();
// Modulation name to code: "none" 0, "wiggle" 1, "oscillate" 2, "handheld" 3 (case-sensitive keys).
const std::map<std::string, int>& modulationCode();
// Code to the curve name the passes write: 0 "linear", 1 "easeIn", 2 "easeOut", 3 "easeInOut",
// 4 "elastic", 5 "bounce".
const std::map<int, std::string>& curveNameByCode();
// Code to modulation name: 0 "none", 1 "wiggle", 2 "oscillate", 3 "handheld".
const std::map<int, std::string>& modulationNameByCode();

}  // namespace vantrel::AIPluginAgent
