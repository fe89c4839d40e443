#pragma once

#include "VantrelAI/Providers/TextChunkStream.hpp"

#include <memory>
#include <optional>
#include <string>

namespace vantrel {

// A local model runner: the helper client in every tool process, the model runner inside the
// helper. Both calls block the calling thread until the runner has an answer (or a stream), so
// callers make them off the main thread. Implementations say which threads may call them.
class LocalLLMRunner {
public:
    virtual ~LocalLLMRunner() = default;

    // The answer text; with a schema, the text of one JSON object conforming to it. The thinking
    // flag is handed to the runner, which decides what it means. Throws the runner's errors.
    virtual std::string complete(const std::string& modelID, const std::string& system, const std::string& user,
                                 const std::optional<std::string>& jsonSchemaJSON, bool enableThinking) = 0;

    // Chunks of a free-text answer; a failure ends the stream with the error. The default, for a
    // runner without streaming of its own, runs complete() (no schema, thinking off) on a
    // background queue and yields the whole answer as one chunk, even an empty one. Abandoning
    // the stream does not stop that work.
    virtual std::shared_ptr<TextChunkStream> completeStreaming(const std::string& modelID, const std::string& system,
                                                               const std::string& user);
};

}  // namespace vantrel
