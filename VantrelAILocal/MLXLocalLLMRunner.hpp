#pragma once

#include "VantrelAI/Providers/LocalLLMRunner.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>

namespace vantrel {

class ModelContainer;
struct GenerateParameters;

// The helper's local model runner: loads a catalogue model from the shared model cache into the
// language-model runtime, keeps that one model loaded for later requests, and generates with
// fixed sampling settings.
//
// A model is loaded from the GGUF file that its catalogue entry names, fetched (when the cache
// lacks it) from the entry's GGUF repository into the cache folder of the entry's repository id.
// Schema requests get a JSON-only instruction and the schema appended to the system text; the
// JSON object is cut out of the reply and repaired, with a second generation when the first
// reply holds none. The chat template is always rendered with thinking off.
//
// Any thread; requests may run at the same time. The loaded model is swapped under a lock, and a
// running generation keeps the model it started with. Generation stops early when the calling
// thread's helper job is cancelled (HelperTask); the shortened reply is handled like any other.
class MLXLocalLLMRunner : public LocalLLMRunner {
public:
    class RunnerError : public std::runtime_error {
    public:
        enum class Kind { unknownModel, badJSON };
        RunnerError(Kind kind, const std::string& payload);
        Kind kind() const { return kind_; }

    private:
        Kind kind_;
    };

    // Caps the runtime's buffer cache at 512 MiB, once per process.
    MLXLocalLLMRunner();
    ~MLXLocalLLMRunner() override;

    std::string complete(const std::string& modelID, const std::string& system, const std::string& user,
                         const std::optional<std::string>& jsonSchemaJSON, bool enableThinking) override;

    // Returns at once; a thread of its own generates (at most 256 new tokens) and fills the
    // stream. Cancelling the stream stops that generation. Pieces are passed on as generated,
    // without thinking removal or JSON handling.
    std::shared_ptr<TextChunkStream> completeStreaming(const std::string& modelID, const std::string& system,
                                                       const std::string& user) override;

    // The instructions of a schema request: the system text, then the JSON-only instruction and
    // the schema text unchanged.
    static std::string structuredInstructions(const std::string& system, const std::string& schema);

    // The cache folder the hub client stores models in: the shared model cache, else a non-empty
    // HF_HUB_CACHE, else the hub's usual folder in the user's cache.
    static std::filesystem::path hubCacheFolder();

    // The settings every generation of the helper uses, for a reply of at most `maxTokens`.
    static GenerateParameters generateParameters(int maxTokens);

private:
    struct StructuredResult {
        std::optional<std::string> json;
        std::string raw;
    };

    // The loaded model; shared with streaming producers, which may outlive a call.
    struct State {
        std::mutex mutex;
        std::shared_ptr<ModelContainer> container;
        std::optional<std::string> loadedRepoID;
    };

    static void capCacheOnce();
    static std::shared_ptr<ModelContainer> loadContainer(State& state, const LocalAIModel& model);
    static StructuredResult generateStructured(const std::shared_ptr<ModelContainer>& container,
                                               const std::string& system, const std::string& user,
                                               const std::string& schema, const GenerateParameters& parameters);

    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace vantrel
