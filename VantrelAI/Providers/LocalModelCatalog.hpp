#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// One local model the system offers.
//
// `repoID` names the 4-bit repository the model is known by everywhere (its cache folder, its
// completion marker). This machine's runtime loads GGUF weights, so each entry also names the
// GGUF repository and the Q4_K_M file that the runner downloads and loads.
struct LocalAIModel {
    std::string id;
    std::string displayName;
    std::string blurb;  // localised
    std::string sizeDescription;
    int minRAMGB = 0;
    std::string repoID;
    bool usesVLMFactory = false;
    std::string ggufRepoID;
    std::string ggufFileName;

    bool operator==(const LocalAIModel&) const = default;
};

// The fixed list of local models, in the order the AI panel shows them. Any thread.
namespace LocalModelCatalog {

const std::vector<LocalAIModel>& models();
// The entry with this model id (not a repository id), or nothing.
std::optional<LocalAIModel> model(std::string_view id);
// The model that suits a machine with this much physical memory: of the entries whose minRAMGB
// fits the whole GiB, the one needing most (the first on a tie); the first entry when none fits.
std::string recommendedModelID(std::uint64_t physicalMemoryBytes);
// The same for this machine.
std::string recommendedModelID();

}  // namespace LocalModelCatalog

}  // namespace vantrel
