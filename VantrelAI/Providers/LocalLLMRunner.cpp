/*
 * Gives runners that can only answer in one piece a streaming form, by running the blocking
 * complete() on a background queue.
 */
#include "VantrelAI/Providers/LocalLLMRunner.hpp"

#include "Platform/Foundation/DispatchQueue.hpp"

namespace vantrel {

std::shared_ptr<TextChunkStream> LocalLLMRunner::completeStreaming(const std::string& modelID,
                                                                   const std::string& system,
                                                                   const std::string& user) {
    auto stream = std::make_shared<TextChunkStream>();
    // The strings are captured by copy, since the caller's references may be gone when the job
    // runs.
    DispatchQueue::global().async([this, stream, modelID, system, user] {
        try {
            stream->yield(complete(modelID, system, user, std::nullopt, false));
            stream->finish();
        } catch (...) {
            // Ends the stream on a throw too, so a reader is not left waiting.
            stream->finish(std::current_exception());
        }
    });
    return stream;
}

}  // namespace vantrel
