#pragma once

#include "tests/Support/FakeModelHub.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace vantrel::testing {

// A shared container in a temporary folder and a model hub on 127.0.0.1 that serves tiny models
// under the catalogue's GGUF repositories, with this process pointed at both. The catalogue models
// reply in known ways:
//   "qwen3-14b"       babbles until its token limit,
//   "qwen3-30b-a3b"   says `spokenText` and ends its turn,
//   "gemma-4-26b-a4b" is listed by the hub, but its file answers 404.
class HelperModelWorld {
public:
    explicit HelperModelWorld(const std::string& spokenText = "Sure thing.");

    // The hub must be configured before start().
    FakeModelHub hub;
    void start();

    std::filesystem::path container() const { return folder_.path() / "c"; }
    // The cache folder of a catalogue model's repository.
    std::filesystem::path repoFolder(const std::string& modelID) const;
    // The bytes of a written model.
    static std::string modelBytes(const TinyGGUFModelOptions& options);

    static constexpr const char* kBabbling = "qwen3-14b";
    static constexpr const char* kSpeaking = "qwen3-30b-a3b";
    static constexpr const char* kMissing = "gemma-4-26b-a4b";

private:
    TemporaryFolder folder_;
    ScopedEnvironment container_;
    std::optional<ScopedEnvironment> endpoint_;
};

}  // namespace vantrel::testing
