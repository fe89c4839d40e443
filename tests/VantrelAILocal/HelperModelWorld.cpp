/*
 * Sets up the folder and the hub that the helper's tests download from. The constructor fills the
 * hub with one file set per catalogue model, and start() then brings it up and points HF_ENDPOINT
 * at it, so changes to the hub belong between the two.
 */
#include "tests/VantrelAILocal/HelperModelWorld.hpp"

#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"

#include <fstream>
#include <sstream>

namespace vantrel::testing {

// folder_ is declared before container_, so its path exists when the variable is set. The value is
// the same "c" folder that container() returns.
HelperModelWorld::HelperModelWorld(const std::string& spokenText) : container_("VANTREL_GROUP_CONTAINER", (folder_.path() / "c").string()) {
    auto serve = [this](const char* modelID, const std::optional<TinyGGUFModelOptions>& options) {
        const auto model = *LocalModelCatalog::model(modelID);
        hub.addFile(model.ggufRepoID, model.ggufFileName, options ? modelBytes(*options) : std::string("GGUF"));
        hub.addFile(model.ggufRepoID, "README.md", "not part of the download", false);
    };
    serve(kBabbling, TinyGGUFModelOptions{});
    TinyGGUFModelOptions speaking;
    speaking.reply = TinyGGUFModelOptions::Reply::says;
    speaking.spokenText = spokenText;
    serve(kSpeaking, speaking);
    // The file is still added, with four placeholder bytes, so that the hub lists it; the 404
    // below applies only to fetching it.
    serve(kMissing, std::nullopt);
    const auto missing = *LocalModelCatalog::model(kMissing);
    hub.failFile(missing.ggufRepoID, missing.ggufFileName, 404);
}

void HelperModelWorld::start() {
    hub.start();
    endpoint_.emplace("HF_ENDPOINT", hub.baseURL());
}

std::filesystem::path HelperModelWorld::repoFolder(const std::string& modelID) const {
    return *LocalAIHelperSocket::repoCacheDir(LocalModelCatalog::model(modelID)->repoID);
}

std::string HelperModelWorld::modelBytes(const TinyGGUFModelOptions& options) {
    TemporaryFolder scratch;
    const auto file = scratch / "model.gguf";
    writeTinyGGUFModel(file, options);
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

}  // namespace vantrel::testing
