/*
 * Generates text, schema-bound JSON and streamed text with a locally loaded model. Each entry
 * point looks the model up in the catalogue, gets a container from loadContainer, which reuses the
 * one in the shared State when the repository id matches, and opens a new ChatSession for each
 * generation. A blocking call takes its stop token from HelperTask on the calling thread; a
 * streaming call captures the status sink and token there and hands them to a detached producer,
 * which installs its own binding and scope before it loads. The producer holds State by shared
 * pointer, so it does not depend on the runner staying alive.
 */
#include "VantrelAILocal/MLXLocalLLMRunner.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "Platform/LM/ChatSession.hpp"
#include "Platform/LM/LMRuntime.hpp"
#include "Platform/LM/ModelContainer.hpp"
#include "Platform/LM/ModelHubClient.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Localization/AILoc.hpp"
#include "VantrelAI/Providers/LocalAIHelperSocket.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Providers/LocalRunnerStatus.hpp"
#include "VantrelAILocal/HelperTask.hpp"
#include "VantrelAILocal/HelperThread.hpp"
#include "VantrelAILocal/LooseJSONRepair.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace vantrel {

namespace {

using Clock = std::chrono::steady_clock;

// 512 * 1024 * 1024. The log line in capCacheOnce spells the figure out, so the two have to change
// together.
constexpr std::int64_t kCacheLimitBytes = 536870912;
constexpr std::size_t kProducerStackBytes = 8 * 1024 * 1024;

// Shared by every runner in the process: exchange lets exactly one constructor set the limit, even
// when several run at once.
std::atomic<bool> cacheCapped = false;

const Logger& localLog() {
    static const Logger logger("com.vantrel", "ai.local");
    return logger;
}

long ms(Clock::time_point start) {
    const std::chrono::duration<double> elapsed = Clock::now() - start;
    return std::lround(elapsed.count() * 1000.0);
}

std::string boolText(bool value) { return value ? "true" : "false"; }

// The text's first `count` user-perceived characters. Grapheme counts only grow as the text does,
// so the cut is searched for among the code point boundaries: the longest prefix that still counts
// `count` ends just before the next character begins.
std::string firstCharacters(const std::string& text, std::size_t count) {
    // Text that is short enough, empty text included, is returned whole, so the search below
    // starts with the full text known to be too long.
    if (graphemeCount(text) <= count) {
        return text;
    }
    std::vector<std::size_t> boundaries;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // UTF-8 continuation bytes have the form 10xxxxxx, so any other byte begins a code point.
        // For "é" (C3 A9) only the offset of C3 is recorded.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            boundaries.push_back(i);
        }
    }
    std::size_t low = 0;
    std::size_t high = boundaries.size();
    // The prefix ending at boundaries[low] fits and the one at high does not, where high == size
    // stands for the whole text. For "abcd" and count 2: middle 2 gives "ab", which fits, so low =
    // 2; middle 3 gives "abc", too long, so high = 3, and "ab" is returned.
    while (low + 1 < high) {
        const std::size_t middle = (low + high) / 2;
        if (graphemeCount(std::string_view(text).substr(0, boundaries[middle])) <= count) {
            low = middle;
        } else {
            high = middle;
        }
    }
    return text.substr(0, boundaries[low]);
}

}  // namespace

// The payload becomes part of what(): the model id for unknownModel, reply text for badJSON. Code
// that logs what() of a badJSON error therefore logs what the model wrote.
MLXLocalLLMRunner::RunnerError::RunnerError(Kind kind, const std::string& payload)
    : std::runtime_error(kind == Kind::unknownModel ? "Unknown local model: " + payload
                                                    : "Local model didn't return JSON. Raw: " + payload),
      kind_(kind) {}

MLXLocalLLMRunner::MLXLocalLLMRunner() { capCacheOnce(); }

MLXLocalLLMRunner::~MLXLocalLLMRunner() = default;

void MLXLocalLLMRunner::capCacheOnce() {
    if (cacheCapped.exchange(true)) {
        return;
    }
    const auto previous = LMRuntime::setBufferCacheLimitBytes(kCacheLimitBytes);
    localLog().notice("GPU cacheLimit " + std::to_string(previous) + " -> 512MB (bound footprint, avoid swap)");
}

// At temperature 0.7 tokens are sampled rather than picked greedily, so the same prompt can give a
// different reply, which is what makes the second pass in complete worthwhile.
GenerateParameters MLXLocalLLMRunner::generateParameters(int maxTokens) {
    GenerateParameters settings;
    settings.maxTokens = maxTokens;
    settings.temperature = 0.7f;
    settings.topP = 0.8f;
    settings.topK = 20;
    settings.minP = 0.0f;
    settings.prefillStepSize = 512;
    return settings;
}

// An empty variable counts as unset. HF_HUB_CACHE is taken as the folder itself, while
// XDG_CACHE_HOME is only its parent: "/data/c" gives "/data/c/huggingface/hub".
std::filesystem::path MLXLocalLLMRunner::hubCacheFolder() {
    if (auto shared = LocalAIHelperSocket::sharedModelCacheDir()) {
        return *shared;
    }
    if (const char* overridden = std::getenv("HF_HUB_CACHE"); overridden != nullptr && *overridden != '\0') {
        return overridden;
    }
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache != nullptr && *cache != '\0') {
        return std::filesystem::path(cache) / "huggingface" / "hub";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : "/tmp") / ".cache" / "huggingface" / "hub";
}

// The lock covers the lookup and the swap but not the download or load, so requests for the model
// already loaded are not held up. Two requests that both miss each load a container, and the one
// stored last is kept. The previous container stays in State until the swap, so both models can be
// in memory for a while.
std::shared_ptr<ModelContainer> MLXLocalLLMRunner::loadContainer(State& state, const LocalAIModel& model) {
    {
        std::lock_guard lock(state.mutex);
        if (state.container && state.loadedRepoID == model.repoID) {
            return state.container;
        }
    }
    LocalRunnerStatus::report(AILoc("Loading model"));

    // The runtime reads GGUF weights: the catalogue names the GGUF conversion of each model, which
    // is kept in the cache folder of the model's own repository id.
    ModelHubClient hub({hubCacheFolder(), "", std::nullopt});
    ModelHubClient::SnapshotRequest request;
    request.repoID = model.ggufRepoID;
    request.revision = "main";
    request.filePatterns = {model.ggufFileName};
    request.maxConcurrentDownloads = 8;
    request.cacheAsRepoID = model.repoID;
    // The caller's stop token lets a cancelled job end the fetch. If this or the load throws,
    // State is still untouched and keeps the earlier model.
    const auto folder = hub.snapshot(request, {}, HelperTask::currentStopToken());
    auto loaded = ModelContainer::load(folder, model.ggufFileName);

    std::lock_guard lock(state.mutex);
    // Container and id change under one lock because the reuse check reads them as a pair.
    state.container = loaded;
    state.loadedRepoID = model.repoID;
    return loaded;
}

std::string MLXLocalLLMRunner::structuredInstructions(const std::string& system, const std::string& schema) {
    return system + "\n\n" + "Respond with ONLY a single JSON object conforming to this JSON Schema. " +
           "No prose, no explanation, no markdown code fences - just the raw JSON. " +
           "Every number must be a plain decimal literal (e.g. 0.092), never a " +
           "fraction or arithmetic expression like 1/10.867. No trailing commas.\n\n" + "JSON Schema:\n" + schema;
}

// Thinking is stripped before the JSON is cut out, because the cut runs from the first "{" to the
// last "}" and a brace in the thinking text would widen it. The stripped reply is kept as raw for
// the error message.
MLXLocalLLMRunner::StructuredResult MLXLocalLLMRunner::generateStructured(
    const std::shared_ptr<ModelContainer>& container, const std::string& system, const std::string& user,
    const std::string& schema, const GenerateParameters& settings) {
    ChatSession session(container, structuredInstructions(system, schema), settings);
    const std::string reply = session.respond(user, HelperTask::currentStopToken());
    StructuredResult result;
    result.raw = LocalLLM::stripThink(reply);
    result.json = LooseJSONRepair::extractJSONObject(result.raw);
    return result;
}

std::string MLXLocalLLMRunner::complete(const std::string& modelID, const std::string& system, const std::string& user,
                                        const std::optional<std::string>& jsonSchemaJSON, bool enableThinking) {
    const auto model = LocalModelCatalog::model(modelID);
    if (!model) {
        throw RunnerError(RunnerError::Kind::unknownModel, modelID);
    }
    localLog().notice("complete start model=" + modelID + " schema=" + boolText(jsonSchemaJSON.has_value()) +
                      " thinking=" + boolText(enableThinking));
    const auto loadStart = Clock::now();
    const auto container = loadContainer(*state_, *model);
    localLog().notice("load done in " + std::to_string(ms(loadStart)) + "ms");

    const auto settings = generateParameters(4096);
    if (jsonSchemaJSON) {
        const auto start = Clock::now();
        auto result = generateStructured(container, system, user, *jsonSchemaJSON, settings);
        // One retry with the same prompt and a fresh session. Its result replaces the first, so a
        // badJSON error quotes the second reply.
        if (!result.json) {
            // The reply itself stays out of the log: it may hold the user's own text.
            localLog().notice("format pass: no JSON. rawLen=" + std::to_string(graphemeCount(result.raw)));
            result = generateStructured(container, system, user, *jsonSchemaJSON, settings);
        }
        localLog().notice("format pass done in " + std::to_string(ms(start)) + "ms");
        if (result.json) {
            return *result.json;
        }
        // Cut by user-perceived characters, so the message never ends inside one.
        throw RunnerError(RunnerError::Kind::badJSON, firstCharacters(result.raw, 400));
    }

    ChatSession session(container, system, settings);
    const auto start = Clock::now();
    const std::string reply = LocalLLM::stripThink(session.respond(user, HelperTask::currentStopToken()));
    localLog().notice("text gen done in " + std::to_string(ms(start)) + "ms");
    return reply;
}

std::shared_ptr<TextChunkStream> MLXLocalLLMRunner::completeStreaming(const std::string& modelID,
                                                                      const std::string& system,
                                                                      const std::string& user) {
    // Failures in the producer, an unknown model id among them, reach the consumer through finish
    // and are not thrown from this call.
    auto stream = std::make_shared<TextChunkStream>();
    // The producer reports through the caller's status sink, and stops with the caller's job as
    // well as when the stream is given up.
    auto sink = LocalRunnerStatus::currentSink();
    // Read here, on the caller's thread; inside the lambda the same call would ask for the
    // producer thread's token.
    auto callerStop = HelperTask::currentStopToken();
    // Everything is captured by value, and state_ instead of this, because the call returns while
    // the thread is still running.
    HelperThread::startDetached(kProducerStackBytes, [state = state_, stream, sink, callerStop, modelID, system, user] {
        std::optional<LocalRunnerStatus::Binding> binding;
        if (sink) {
            binding.emplace(*sink);
        }
        // A stop_callback built on a token that is already stopped runs at once, so a job
        // cancelled before this thread started still cancels the stream.
        std::stop_callback onCallerStop(callerStop, [stream] { stream->cancel(); });
        // Makes the stream's token the current one on this thread, which is where loadContainer
        // picks it up for the download.
        HelperTask::Scope scope(stream->stopToken());
        try {
            const auto model = LocalModelCatalog::model(modelID);
            if (!model) {
                throw RunnerError(RunnerError::Kind::unknownModel, modelID);
            }
            localLog().notice("stream start model=" + modelID + " promptChars=" +
                              std::to_string(graphemeCount(system) + graphemeCount(user)));
            const auto loadStart = Clock::now();
            const auto container = loadContainer(*state, *model);
            localLog().notice("stream load done in " + std::to_string(ms(loadStart)) + "ms");

            ChatSession session(container, system, generateParameters(256));
            const auto start = Clock::now();
            long pieces = 0;
            session.streamResponse(
                user,
                [&](std::string_view piece) {
                    // Empty pieces are skipped so that they count neither as the first text nor as
                    // a chunk in the log.
                    if (piece.empty()) {
                        return;
                    }
                    if (pieces == 0) {
                        localLog().notice("stream first text in " + std::to_string(ms(start)) + "ms");
                    }
                    ++pieces;
                    // The piece is only a view, so the stream is given a string of its own.
                    stream->yield(std::string(piece));
                },
                stream->stopToken());
            localLog().notice("stream done in " + std::to_string(ms(start)) + "ms chunks=" + std::to_string(pieces));
            stream->finish();
        } catch (...) {
            // An exception leaving a thread's function would terminate the process, so it is
            // carried to the stream's reader instead.
            stream->finish(std::current_exception());
        }
    });
    return stream;
}

}  // namespace vantrel
