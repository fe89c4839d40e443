/*
 * Runs the real runner through the helper's request and response frames, with small test models
 * supplied by a test hub. A request goes out on a connection, the runner loads the model if
 * needed, and the frames that come back are compared whole or by their last one. Log lines of the
 * category ai.local are checked as well, because they show things the frames do not, such as the
 * retry and the thinking flag. The fixture's world is started before each test body, and two tests
 * start a second world of their own.
 */
#include "VantrelAILocal/MLXLocalLLMRunner.hpp"

#include "Platform/Foundation/Logger.hpp"
#include "VantrelAI/Providers/LocalModelCatalog.hpp"
#include "tests/VantrelAILocal/HelperModelWorld.hpp"
#include "tests/VantrelAILocal/HelperTestConnection.hpp"

#include <algorithm>
#include <gtest/gtest.h>

// Frames are written with designated initializers naming only the fields a frame carries.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

using namespace vantrel;
using vantrel::testing::control;
using vantrel::testing::generation;
using vantrel::testing::HelperModelWorld;
using vantrel::testing::HelperTestConnection;
using vantrel::testing::HelperTestContext;

namespace {

// Builds on the shared generation() request and sets the model. Leaving stream at nullopt asks for
// a whole answer, while true asks for pieces.
HelperRequest request(const std::string& modelID, const std::string& user, std::optional<bool> stream = std::nullopt) {
    auto made = generation(user, stream);
    made.modelID = modelID;
    return made;
}

// Keeps only the message text, so expected lines are written without category or level. Other
// categories are left out, which keeps unrelated log output from disturbing the counts.
std::vector<std::string> localLines(const LogCapture& capture) {
    std::vector<std::string> lines;
    for (const auto& record : capture.records()) {
        if (record.category == "ai.local") {
            lines.push_back(record.message);
        }
    }
    return lines;
}

// Matches by prefix because timing lines go on with a duration that differs from run to run.
bool hasLineStarting(const std::vector<std::string>& lines, const std::string& start) {
    return std::any_of(lines.begin(), lines.end(), [&](const auto& line) { return line.starts_with(start); });
}

// The helper's real runner behind a served connection, with models from the test hub.
class MLXLocalLLMRunnerTest : public ::testing::Test {
protected:
    void SetUp() override { world.start(); }

    // The order of these members matters: helper keeps using runner, so runner has to be built
    // before it and destroyed after it.
    HelperModelWorld world;
    MLXLocalLLMRunner runner;
    HelperTestContext helper{runner};
};

}  // namespace

TEST(MLXLocalLLMRunner, SchemaInstructionsFollowTheSystemText) {
    // The full text is compared, so a change to its wording or blank lines must be made here too.
    // The system text comes first and the schema last, unaltered.
    EXPECT_EQ(MLXLocalLLMRunner::structuredInstructions("You plan fades.", R"({"type":"object"})"),
              "You plan fades.\n\n"
              "Respond with ONLY a single JSON object conforming to this JSON Schema. "
              "No prose, no explanation, no markdown code fences - just the raw JSON. "
              "Every number must be a plain decimal literal (e.g. 0.092), never a "
              "fraction or arithmetic expression like 1/10.867. No trailing commas.\n\n"
              "JSON Schema:\n{\"type\":\"object\"}");
    EXPECT_TRUE(MLXLocalLLMRunner::structuredInstructions("s", "").ends_with("JSON Schema:\n"));
}

TEST_F(MLXLocalLLMRunnerTest, LoadsAModelOnceAndAnswersWhole) {
    LogCapture capture;
    HelperTestConnection connection(helper.context);
    auto first = request(HelperModelWorld::kSpeaking, "Hello?");
    first.enableThinking = true;
    connection.send(first);
    // All frames are compared, so the loading status must come exactly once and before the result.
    EXPECT_EQ(connection.readExchange(),
              (std::vector<HelperResponse>{{.status = "Loading model"}, {.result = "Sure thing."}}));

    connection.send(request(HelperModelWorld::kSpeaking, "Again?"));
    EXPECT_EQ(connection.readExchange(), std::vector<HelperResponse>{{.result = "Sure thing."}}) << "no second load";

    const auto lines = localLines(capture);
    // The two lines differ only in the thinking flag, which shows that the flag is taken from each
    // request and does not stick to the loaded model.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "complete start model=qwen3-30b-a3b schema=false thinking=true"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "complete start model=qwen3-30b-a3b schema=false thinking=false"), 1);
    EXPECT_TRUE(hasLineStarting(lines, "load done in "));
    EXPECT_TRUE(hasLineStarting(lines, "text gen done in "));
    EXPECT_TRUE(std::filesystem::is_directory(world.repoFolder(HelperModelWorld::kSpeaking) / "blobs"))
        << "the model is kept under its own repository id";
}

TEST_F(MLXLocalLLMRunnerTest, StreamsAtMost256PiecesThenDone) {
    LogCapture capture;
    HelperTestConnection connection(helper.context);
    connection.send(request(HelperModelWorld::kBabbling, "Tell me a story.", true));
    const auto frames = connection.readExchange();
    // At least one frame must lie between the first and the last, as the range checked further
    // down leaves both of those out.
    ASSERT_GE(frames.size(), 3u);
    EXPECT_EQ(frames.front(), HelperResponse{.status = "Loading model"});
    EXPECT_EQ(frames.back(), HelperResponse{.done = true});
    const auto chunks = std::count_if(frames.begin(), frames.end(), [](const auto& f) { return f.chunk.has_value(); });
    EXPECT_EQ(chunks, 256) << "a babbling model runs to the stream's token limit, one piece per token";
    // The first and last frames are skipped because they carry a status and a done flag instead of
    // a chunk.
    EXPECT_TRUE(std::all_of(frames.begin() + 1, frames.end() - 1, [](const auto& f) { return !f.chunk->empty(); }));

    const auto lines = localLines(capture);
    // The count covers system and user text together: 9 characters for "You help." and 16 for the
    // story prompt give 25.
    const std::string promptChars = std::to_string(std::string("You help.").size() + std::string("Tell me a story.").size());
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "stream start model=qwen3-14b promptChars=" + promptChars), 1);
    EXPECT_TRUE(hasLineStarting(lines, "stream load done in "));
    EXPECT_TRUE(hasLineStarting(lines, "stream first text in "));
    // Both ends of the line are fixed and the milliseconds between them vary, hence the two
    // checks.
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(),
                            [](const auto& line) { return line.starts_with("stream done in ") && line.ends_with("ms chunks=256"); }));

    SCOPED_TRACE("the connection serves the next request");
    connection.send(control("status"));
    EXPECT_EQ(connection.read(), HelperResponse{.activeJobs = 0});
}

TEST_F(MLXLocalLLMRunnerTest, SchemaRequestTriesTwiceThenReportsTheReply) {
    LogCapture capture;
    HelperTestConnection connection(helper.context);
    auto structured = request(HelperModelWorld::kSpeaking, "Plan a fade.");
    structured.jsonSchemaJSON = R"({"type":"object"})";
    connection.send(structured);
    const auto frames = connection.readExchange();
    // The model gives the same plain reply to both attempts, so the retry cannot succeed and the
    // error quotes that reply.
    EXPECT_EQ(frames.back(), HelperResponse{.error = "Local model didn't return JSON. Raw: Sure thing."});

    const auto lines = localLines(capture);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "complete start model=qwen3-30b-a3b schema=true thinking=false"), 1);
    // The log carries just the length of the reply, 11 characters for "Sure thing.", while its
    // text goes to the client in the error frame.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "format pass: no JSON. rawLen=11"), 1)
        << "one retry, and the reply itself never reaches the log";
    EXPECT_TRUE(hasLineStarting(lines, "format pass done in "));
}

TEST_F(MLXLocalLLMRunnerTest, SchemaRequestReturnsTheObjectOfTheReply) {
    // This world's speaking model answers with an object. It is started after the fixture's world,
    // and the result below shows that its model is the one used.
    HelperModelWorld objects("{\"fade\": 0.25}");
    objects.start();
    LogCapture capture;
    HelperTestConnection connection(helper.context);
    auto structured = request(HelperModelWorld::kSpeaking, "Plan a fade.");
    // Assigning an empty string still gives the optional a value, so this request counts as
    // structured, unlike one where the field is left unset.
    structured.jsonSchemaJSON = "";
    connection.send(structured);
    EXPECT_EQ(connection.readExchange().back(), HelperResponse{.result = "{\"fade\": 0.25}"});
    const auto lines = localLines(capture);
    EXPECT_FALSE(hasLineStarting(lines, "format pass: no JSON")) << "an object in the first reply needs no retry";
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "complete start model=qwen3-30b-a3b schema=true thinking=false"), 1)
        << "an empty schema is still a schema";
}

TEST_F(MLXLocalLLMRunnerTest, UnknownModelsAndFailedLoadsAreReported) {
    HelperTestConnection connection(helper.context);
    connection.send(request("nope", "Hi"));
    EXPECT_EQ(connection.readExchange().back(), HelperResponse{.error = "Unknown local model: nope"});
    connection.send(request("nope", "Hi", true));
    // The whole exchange is compared here: an unknown model is refused before any loading status
    // is sent.
    EXPECT_EQ(connection.readExchange(), std::vector<HelperResponse>{{.error = "Unknown local model: nope"}});

    SCOPED_TRACE("a failed load keeps the model that was loaded");
    connection.send(request(HelperModelWorld::kSpeaking, "Hi"));
    EXPECT_EQ(connection.readExchange().back(), HelperResponse{.result = "Sure thing."});
    connection.send(request(HelperModelWorld::kMissing, "Hi"));
    const auto failed = connection.readExchange().back();
    // Only the presence of an error is required, since its text depends on how the load failed.
    ASSERT_TRUE(failed.error.has_value());
    connection.send(request(HelperModelWorld::kSpeaking, "Hi"));
    // A reload would put a "Loading model" frame in front of the result, so a single frame proves
    // that the model stayed in memory.
    EXPECT_EQ(connection.readExchange(), std::vector<HelperResponse>{{.result = "Sure thing."}})
        << "the earlier model is still loaded";
}

TEST_F(MLXLocalLLMRunnerTest, CancelStopsAStreamWhileItsModelLoads) {
    const auto model = *LocalModelCatalog::model(HelperModelWorld::kBabbling);
    HelperModelWorld held;
    // Holding the model file keeps the load from finishing, which leaves the stream waiting for as
    // long as the test needs.
    held.hub.holdFile(model.ggufRepoID, model.ggufFileName);
    held.start();

    HelperTestConnection streaming(helper.context);
    streaming.send(request(HelperModelWorld::kBabbling, "Tell me a story.", true));
    // Waiting for this frame makes sure the stream has reached its load before the cancel is sent.
    // Without it the cancel could arrive when there is nothing to stop.
    EXPECT_EQ(streaming.read(), HelperResponse{.status = "Loading model"});

    // The first connection is busy with the stream, so the cancel travels on one of its own.
    HelperTestConnection controller(helper.context);
    controller.send(control("cancel"));
    // Checks that a job count is reported but not its value.
    EXPECT_EQ(controller.read().activeJobs.has_value(), true);
    // A cancelled stream ends with an ordinary done frame, with no error and no text before it.
    EXPECT_EQ(streaming.readExchange(), std::vector<HelperResponse>{{.done = true}});
    // The file is released only after the stream has ended, so the end above must come from the
    // cancel and not from a completed load.
    held.hub.releaseHeldFiles();
}
