#pragma once

// The agent's recorded model answers and prompts, in the test data folder.

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>

namespace vantrel::AIPluginAgent::fixtures {

// Under VANTREL_TEST_DATA when the run names it, else beside the sources.
inline std::filesystem::path folder() {
    if (const char* root = std::getenv("VANTREL_TEST_DATA"); root != nullptr && *root != '\0')
        return std::filesystem::path(root) / "PluginAgent";
    // tests/VantrelAI/PluginAgent/ -> tests/data/
    return std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "PluginAgent";
}

inline std::string text(const std::string& fileName) {
    std::ifstream in(folder() / fileName);
    if (!in) throw std::runtime_error("missing fixture " + fileName);
    std::ostringstream read;
    read << in.rdbuf();
    return read.str();
}

// <name>.json, parsed.
inline nlohmann::json json(const std::string& name) { return nlohmann::json::parse(text(name + ".json")); }

}  // namespace vantrel::AIPluginAgent::fixtures
