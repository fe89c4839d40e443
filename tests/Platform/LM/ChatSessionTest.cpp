/*
 * Runs chat sessions on tiny generated GGUF models whose replies are known in advance, so
 * generation can be checked exactly. A test writes a model file, loads it into a ModelContainer
 * and builds one or more ChatSessions on it, which answer whole or piece by piece. Covered are
 * token limits, stopping, exceptions, conversation history, sampling and cache settings, and
 * threads sharing a container. The final test follows the process-wide buffer cache that keeps
 * idle contexts between sessions.
 */
#include "Platform/LM/ChatSession.hpp"

#include "Platform/LM/LMRuntime.hpp"
#include "tests/Support/TemporaryFolder.hpp"
#include "tests/Support/TinyGGUFModel.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace vantrel {
namespace {

using testing::TemporaryFolder;
using testing::TinyGGUFModelOptions;
using testing::writeTinyGGUFModel;

// The settings the helper generates with, with a fixed seed and a short reply.
GenerateParameters parameters(int maxTokens, std::uint32_t seed = 7) {
    GenerateParameters p;
    p.maxTokens = maxTokens;
    p.temperature = 0.7f;
    p.topP = 0.8f;
    p.topK = 20;
    p.minP = 0.0f;
    // With a temperature above zero tokens are drawn at random, so two sessions give equal replies
    // only if they share the seed.
    p.seed = seed;
    return p;
}

class ChatSessionTest : public ::testing::Test {
protected:
    // Writes a model with the wanted behaviour and loads it. The counter gives each call its own
    // file, model1.gguf, then model2.gguf, so a later model never overwrites one loaded earlier in
    // the test.
    std::shared_ptr<ModelContainer> model(TinyGGUFModelOptions::Reply reply, std::string repeatedText = "{}") {
        TinyGGUFModelOptions options;
        options.reply = reply;
        options.repeatedText = std::move(repeatedText);
        const auto file = folder_ / ("model" + std::to_string(++count_) + ".gguf");
        writeTinyGGUFModel(file, options);
        return ModelContainer::load(file);
    }

    TemporaryFolder folder_;
    int count_ = 0;
};

TEST_F(ChatSessionTest, RepliesOfKnownShape) {
    struct Case {
        const char* name;
        TinyGGUFModelOptions::Reply reply;
        int maxTokens;
        std::string expected;
    };
    // The repeating model emits its text once per token, so a limit of 3 gives "{}{}{}" and a
    // limit of 0 gives nothing. The model that says its text must stop by itself, long before 4096
    // tokens.
    const Case cases[] = {
        {"ends at once", TinyGGUFModelOptions::Reply::endsAtOnce, 50, ""},
        {"repeats up to the token limit", TinyGGUFModelOptions::Reply::repeats, 3, "{}{}{}"},
        {"no tokens asked", TinyGGUFModelOptions::Reply::repeats, 0, ""},
        {"says its text and ends", TinyGGUFModelOptions::Reply::says, 4096, "{\"a\": 1}"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChatSession session(model(c.reply), "Answer in JSON.", parameters(c.maxTokens));
        EXPECT_EQ(session.respond("Give me an object"), c.expected);
    }
}

TEST_F(ChatSessionTest, StreamedReplyIsTheWholeReplyInNonEmptyPieces) {
    const auto container = model(TinyGGUFModelOptions::Reply::babbles);
    ChatSession whole(container, "You write prose.", parameters(40));
    const std::string reply = whole.respond("Describe a clip.");
    EXPECT_FALSE(reply.empty());

    // A second session is needed because the first now has a turn in its history, which would
    // change the prompt. Same model, texts and seed must give the same reply.
    ChatSession streamed(container, "You write prose.", parameters(40));
    std::vector<std::string> pieces;
    streamed.streamResponse("Describe a clip.", [&](std::string_view piece) { pieces.emplace_back(piece); });
    // The babbling model emits one word piece per token and never ends on its own.
    EXPECT_EQ(pieces.size(), 40u);
    std::string joined;
    for (const auto& piece : pieces) {
        EXPECT_FALSE(piece.empty());
        joined += piece;
    }
    EXPECT_EQ(joined, reply);
}

// The benchmarks' models are wider, quantised and have a real model's vocabulary size; their
// replies must still run to the limit, one word a token.
TEST_F(ChatSessionTest, AWiderQuantisedModelStillBabblesToTheLimit) {
    TinyGGUFModelOptions options;
    // 256 values over 4 heads make 64 per head, and with 2 key-value heads each one serves two
    // query heads.
    options.size = {.embedding = 256, .heads = 4, .keyValueHeads = 2, .feedForward = 512, .layers = 2,
                    .vocabulary = 8192, .storage = TinyGGUFModelOptions::Storage::q4k};
    writeTinyGGUFModel(folder_ / "wide.gguf", options);
    ChatSession session(ModelContainer::load(folder_ / "wide.gguf"), "You write prose.", parameters(40));
    std::vector<std::string> pieces;
    session.streamResponse("Describe a clip.", [&](std::string_view piece) { pieces.emplace_back(piece); });
    ASSERT_EQ(pieces.size(), 40u);
    for (const auto& piece : pieces) {
        // A piece with a leading space and at least one more character is taken as a whole word.
        EXPECT_TRUE(piece.size() > 1 && piece[0] == ' ') << piece;
    }
}

TEST_F(ChatSessionTest, StopEndsTheReplyBetweenTokensWithoutError) {
    const auto container = model(TinyGGUFModelOptions::Reply::repeats);

    ChatSession session(container, "", parameters(256));
    std::stop_source stop;
    std::vector<std::string> pieces;
    session.streamResponse("Go on", [&](std::string_view piece) {
        pieces.emplace_back(piece);
        // The stop is requested from inside the handler, during the third piece. No fourth may
        // follow, although the limit would allow 256.
        if (pieces.size() == 3) {
            stop.request_stop();
        }
    }, stop.get_token());
    EXPECT_EQ(pieces, (std::vector<std::string>{"{}", "{}", "{}"}));

    // A token stopped before the call gives an empty reply, not an exception.
    std::stop_source already;
    already.request_stop();
    ChatSession stoppedBeforehand(container, "", parameters(256));
    EXPECT_EQ(stoppedBeforehand.respond("Go on", already.get_token()), "");
}

TEST_F(ChatSessionTest, ExceptionFromThePieceHandlerEndsTheGeneration) {
    ChatSession session(model(TinyGGUFModelOptions::Reply::repeats), "", parameters(256));
    int calls = 0;
    // The handler's exception must reach the caller with its own type, and the single call shows
    // that no further piece was delivered.
    EXPECT_THROW(session.streamResponse("Go", [&](std::string_view) {
        ++calls;
        throw std::runtime_error("consumer gone");
    }), std::runtime_error);
    EXPECT_EQ(calls, 1);
}

TEST_F(ChatSessionTest, KeepsTheConversationForTheNextTurn) {
    ChatSession session(model(TinyGGUFModelOptions::Reply::repeats), "Be brief.", parameters(2));
    EXPECT_EQ(session.respond("One"), "{}{}");
    // The rendered prompt carries the system text once, then the first question with its reply,
    // then the new question and an assistant turn left open for the model to fill.
    const std::string prompt = session.renderedPrompt("Two");
    EXPECT_EQ(prompt,
              "<|im_start|>system\nBe brief.<|im_end|>\n<|im_start|>user\nOne<|im_end|>\n<|im_start|>assistant\n{}{}"
              "<|im_end|>\n<|im_start|>user\nTwo<|im_end|>\n<|im_start|>assistant\n");
}

TEST_F(ChatSessionTest, CacheSettingsAndPenaltiesStillGenerate) {
    const auto container = model(TinyGGUFModelOptions::Reply::repeats);
    struct Case {
        const char* name;
        // A plain function pointer is enough here, because the lambdas below capture nothing.
        void (*adjust)(GenerateParameters&);
    };
    const Case cases[] = {
        {"8-bit cache", [](GenerateParameters& p) { p.kvBits = 8; }},
        {"4-bit cache", [](GenerateParameters& p) { p.kvBits = 4; }},
        {"small prefill steps", [](GenerateParameters& p) { p.prefillStepSize = 3; }},
        {"greedy", [](GenerateParameters& p) { p.temperature = 0.0f; }},
        {"penalties", [](GenerateParameters& p) {
             p.repetitionPenalty = 1.1f;
             p.presencePenalty = 0.5f;
             p.frequencyPenalty = 0.5f;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from fresh parameters keeps one case's setting from leaking into the next.
        GenerateParameters p = parameters(3);
        c.adjust(p);
        ChatSession session(container, "A system text long enough to need several prefill steps.", p);
        EXPECT_EQ(session.respond("Go"), "{}{}{}");
    }
}

TEST_F(ChatSessionTest, PromptLongerThanTheContextIsRefused) {
    GenerateParameters p = parameters(10);
    // The context is capped at 64 tokens, and the long message below must be refused with
    // promptTooLong, not cut to fit.
    p.maxKVSize = 64;
    ChatSession session(model(TinyGGUFModelOptions::Reply::repeats), "", p);
    try {
        session.respond(std::string(400, 'x'));
        FAIL() << "must throw";
    } catch (const LMError& error) {
        EXPECT_EQ(error.kind(), LMError::Kind::promptTooLong);
    }
}

TEST_F(ChatSessionTest, SessionsOnOneContainerRunAtTheSameTime) {
    const auto container = model(TinyGGUFModelOptions::Reply::repeats);
    // The vector gets its full size before any thread starts, and each thread writes only its own
    // element, so no lock is needed. Resizing it while they run would break that.
    std::vector<std::string> replies(4);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < replies.size(); ++i) {
        // The index is captured by value because the loop changes it while the threads run; the
        // rest is captured by reference and outlives them, since all are joined below.
        threads.emplace_back([&, i] {
            ChatSession session(container, "", parameters(5, static_cast<std::uint32_t>(i)));
            replies[i] = session.respond("Thread " + std::to_string(i));
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    for (const auto& reply : replies) {
        EXPECT_EQ(reply, "{}{}{}{}{}");
    }
}

TEST(LMRuntime, BufferCacheKeepsIdleContextsWithinItsLimit) {
    TemporaryFolder folder;
    TinyGGUFModelOptions options;
    options.reply = TinyGGUFModelOptions::Reply::repeats;
    writeTinyGGUFModel(folder / "m.gguf", options);
    const auto container = ModelContainer::load(folder / "m.gguf");
    // The limit belongs to the whole process, so it is remembered here and put back at the end for
    // the tests that follow.
    const auto original = LMRuntime::bufferCacheLimitBytes();
    EXPECT_GT(original, 0);

    // Earlier tests may have left idle contexts behind, so counting starts from an empty cache.
    LMRuntime::clearBufferCache();
    // The session is a temporary that dies at the end of this statement, leaving its context idle
    // in the cache. Its size is the yardstick for the checks below.
    ChatSession(container, "", parameters(2)).respond("a");
    const auto held = LMRuntime::bufferCacheBytes();
    EXPECT_GT(held, 0);
    // The next generation reuses the idle context instead of adding one.
    ChatSession(container, "", parameters(2)).respond("b");
    EXPECT_EQ(LMRuntime::bufferCacheBytes(), held);

    LMRuntime::clearBufferCache();
    EXPECT_EQ(LMRuntime::bufferCacheBytes(), 0);

    // One byte less than the context needs, so the next one can't be kept. The setter returns the
    // previous limit.
    EXPECT_EQ(LMRuntime::setBufferCacheLimitBytes(held - 1), original);
    ChatSession(container, "", parameters(2)).respond("c");
    EXPECT_EQ(LMRuntime::bufferCacheBytes(), 0);

    LMRuntime::setBufferCacheLimitBytes(original);
    // With the old limit back, a context of the same size is kept again.
    ChatSession(container, "", parameters(2)).respond("d");
    EXPECT_EQ(LMRuntime::bufferCacheBytes(), held);
    // Lowering the limit trims at once.
    LMRuntime::setBufferCacheLimitBytes(0);
    EXPECT_EQ(LMRuntime::bufferCacheBytes(), 0);
    LMRuntime::setBufferCacheLimitBytes(original);
}

}  // namespace
}  // namespace vantrel
