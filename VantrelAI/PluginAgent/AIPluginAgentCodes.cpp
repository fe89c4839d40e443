/*
 * Holds the two pairs of lookup tables that translate curve and modulation names to codes and
 * back. The directions are separate maps, so a new code has to be entered in both.
 */
#include "VantrelAI/PluginAgent/AIPluginAgentCodes.hpp"

namespace vantrel::AIPluginAgent {

const std::map<std::string, int>& curveCode() {
    static const std::map<std::string, int> table{{"linear", 0},   {"easein", 1},  {"easeout", 2},
                                                  {"easeinout", 3}, {"elastic", 4}, {"bounce", 5}};
    return table;
}

const std::map<std::string, int>& modulationCode() {
    static const std::map<std::string, int> table{{"none", 0}, {"wiggle", 1}, {"oscillate", 2}, {"handheld", 3}};
    return table;
}

// These spellings are not all keys of curveCode(): code 3 gives "easeInOut", while the key there
// is "easeinout", so a name must be lower-cased before it is looked up again.
const std::map<int, std::string>& curveNameByCode() {
    static const std::map<int, std::string> table{{0, "linear"},    {1, "easeIn"},  {2, "easeOut"},
                                                  {3, "easeInOut"}, {4, "elastic"}, {5, "bounce"}};
    return table;
}

const std::map<int, std::string>& modulationNameByCode() {
    static const std::map<int, std::string> table{{0, "none"}, {1, "wiggle"}, {2, "oscillate"}, {3, "handheld"}};
    return table;
}

}  // namespace vantrel::AIPluginAgent
