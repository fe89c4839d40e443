// The question test, the classifier's prompt, schema and reply reading, the answer pass on both
// roads, the agent's result and the drawing plug-in's targeted edit.
#include "VantrelAI/PluginAgent/AIPluginResult.hpp"
#include "VantrelAI/PluginAgent/RequestClassifier.hpp"
#include "VantrelAI/PluginAgent/SkorraTargetedEdit.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

TEST(LooksLikeQuestion, Table) {
    struct Case {
        const char* text;
        bool question;
    };
    // Two things must hold: the trimmed text ends in a question mark, and its first whole word, in
    // either case, is one that asks. So "what is this" fails for lack of the mark, "Make it red?"
    // for its first word, and "whatever?" because it only begins like "what". An apostrophe ends
    // the word, as in "What's".
    const Case cases[] = {
        {"What does the Mode lane do?", true},
        {"  can you explain easing?\n", true},
        {"Can you make it red?", true},
        {"What's a keypose?", true},
        {"TELL me about curves?", true},
        {"Ist das gut?", false},
        {"what is this", false},
        {"How do I add a layer", false},
        {"Make it red?", false},
        {"\xC2\xBF" "Qu\xC3\xA9 es esto?", false},  // opens with an inverted question mark
        {"?", false},
        {"", false},
        {"whatever?", false},
        {"how2 do this?", true},  // a digit ends the first word, which is "how"
    };
    for (const Case& c : cases) EXPECT_EQ(looksLikeQuestion(c.text), c.question) << c.text;
}

TEST(ClassificationReply, Table) {
    struct Case {
        const char* reply;
        Classification expected;
    };
    // Missing members and members of the wrong type take the default, so a kind of 3 reads as
    // "answer", and JSON that is not an object gives all defaults. Strings are not checked against
    // the known names: "dance" and "sparkle" are kept. An empty clarification stays an empty
    // string, while null or a missing one gives no value.
    const Case cases[] = {
        {R"({"kind": "mutation"})", {"mutation", "simple", std::nullopt, "none", "", ""}},
        {"[1, 2]", {}},
        {R"("text")", {}},
        {R"({"kind": "vague", "clarification": ""})", {"vague", "simple", std::string(""), "none", "", ""}},
        {R"({"kind": 3, "complexity": "complex", "clarification": null, "template": "modulate",
            "template_lane": "Radius", "template_modulation": "handheld"})",
         {"answer", "complex", std::nullopt, "modulate", "Radius", "handheld"}},
        {R"({"kind": "dance", "template": "sparkle"})", {"dance", "simple", std::nullopt, "sparkle", "", ""}},
    };
    for (const Case& c : cases) EXPECT_EQ(parseClassification(c.reply), c.expected) << c.reply;
    // Text that is not JSON throws instead of falling back to the defaults.
    EXPECT_THROW(parseClassification("not json"), json::parse_error);
}

TEST(Classify, AQuestionCostsNoModelCall) {
    ScriptedModel scripted;
    // Makes a model call throw, so an unwanted call would break the test at once; the call record
    // is checked as well.
    scripted.failWith("no call expected");
    Classification classification =
        classify(scripted.model(AIProvider::local), "What does the Mode lane do?", "Tool", {}, {});
    EXPECT_EQ(classification, Classification{});
    EXPECT_TRUE(scripted.calls().empty());
}

TEST(Classify, PromptSchemaModelAndThinkingFollowTheCallerAndProvider) {
    ScriptedModel scripted;
    scripted.answer("classify_intent", "", R"({"kind":"mutation","complexity":"complex","clarification":"",
        "template":"none","template_lane":"","template_modulation":""})");
    // The two calls differ in provider, lanes and offered kinds, so each check below ties one
    // difference in the input to one in the request.
    classify(scripted.model(AIProvider::local), "make the radius bigger", "Ripple", {"Radius", "Crop"}, {});
    classify(scripted.model(AIProvider::anthropic), "make it pop", "Ripple", {}, {true, true, true});
    auto calls = scripted.calls("classify_intent");
    ASSERT_EQ(calls.size(), 2u);

    // The classifier thinks on the local provider and not on the cloud one checked further down.
    EXPECT_TRUE(calls[0].enableThinking);
    EXPECT_EQ(calls[0].userMessage, "make the radius bigger");
    EXPECT_TRUE(calls[0].cachedSystemPrefix.empty());
    EXPECT_EQ(calls[0].system.rfind("Route a user message for Ripple's AI animation and styling assistant.", 0), 0u);
    EXPECT_NE(calls[0].system.find("\n\nAvailable lanes: \"Radius\", \"Crop\"\n\n"), std::string::npos);
    // JSON arrays compare in order, so the schema must list the kinds in this order. With no flags
    // set only the three basic kinds are offered.
    EXPECT_EQ(calls[0].jsonSchema["properties"]["kind"]["enum"], json({"answer", "mutation", "vague"}));
    // The two leading spaces and the quotes match a kind's own entry in the prompt, so the bare
    // word elsewhere in the text does not count.
    for (const char* absent : {"  \"create\"", "  \"code\"", "  \"expression\""})
        EXPECT_EQ(calls[0].system.find(absent), std::string::npos) << absent;

    EXPECT_FALSE(calls[1].enableThinking);
    EXPECT_EQ(calls[1].modelOverride, "claude-haiku-4-5-20251001");
    // An empty lane list still gets its line, with a placeholder in place of the names.
    EXPECT_NE(calls[1].system.find("Available lanes: (no lanes available)"), std::string::npos);
    EXPECT_EQ(calls[1].jsonSchema["properties"]["kind"]["enum"],
              json({"answer", "mutation", "vague", "create", "code", "expression"}));
    const std::string& system = calls[1].system;
    std::size_t answer = system.find("  \"answer\""), create = system.find("  \"create\""),
                code = system.find("  \"code\""), expression = system.find("  \"expression\""),
                mutation = system.find("  \"mutation\""), vague = system.find("  \"vague\"");
    // The optional kinds are described between "answer" and "mutation", the same for each prompt
    // that offers them, rather than appended after "vague".
    EXPECT_TRUE(answer < create && create < code && code < expression && expression < mutation && mutation < vague);
    const std::string closing =
        "\n\nThe effect is always implicit (single live instance); never ask the user to select anything.";
    // Compares the tail of the prompt with the closing sentence. Were the prompt shorter than the
    // sentence, the unsigned subtraction would wrap and substr would throw, which also fails the
    // test.
    EXPECT_EQ(system.substr(system.size() - closing.size()), closing);
    // The schema asks for all six members, though the reply reader tested above copes with missing
    // ones.
    EXPECT_EQ(calls[1].jsonSchema["required"],
              json({"kind", "complexity", "clarification", "template", "template_lane", "template_modulation"}));
    EXPECT_EQ(calls[1].jsonSchema["properties"]["template_modulation"]["enum"],
              json({"", "wiggle", "oscillate", "handheld"}));
}

// A runner that streams recorded chunks, then ends normally or with an error.
class StreamingRunner : public LocalLLMRunner {
public:
    std::vector<std::string> chunks;
    // Null means that the stream ends normally; otherwise it ends with this error after the
    // chunks.
    std::exception_ptr failure;
    // Overwritten by each streaming call, so these describe the latest one only.
    std::string seenModel, seenSystem, seenUser;

    std::string complete(const std::string&, const std::string&, const std::string&, const std::optional<std::string>&,
                         bool) override {
        // The local road is expected to stream, so a fall back to the plain call fails the test.
        throw std::runtime_error("not used");
    }
    std::shared_ptr<TextChunkStream> completeStreaming(const std::string& modelID, const std::string& system,
                                                       const std::string& user) override {
        seenModel = modelID;
        seenSystem = system;
        seenUser = user;
        auto stream = std::make_shared<TextChunkStream>();
        // The chunks are put in before the caller has the stream, so it has to hold them until
        // they are read. This keeps the test on one thread and its order fixed.
        for (const auto& chunk : chunks) stream->yield(chunk);
        failure ? stream->finish(failure) : stream->finish();
        return stream;
    }
};

TEST(AnswerQuestion, LocalStreamsIntoThePendingAnswerAndStripsTheThinkingBlock) {
    auto runner = std::make_shared<StreamingRunner>();
    // The thinking block, leading blank lines and a trailing space are spread over three chunks,
    // so cleaning has to work on the joined text.
    runner->chunks = {"<think>hmm</think>", "\n\n The answer", ". "};
    std::vector<std::optional<std::string>> shown;
    LocalAnswerRoad road{runner, "tiny", [&](std::optional<std::string> text) { shown.push_back(text); }};
    ScriptedModel scripted;
    const std::string docs = "REFERENCE DOCS:\n(none registered)";
    EXPECT_EQ(answerQuestion(scripted.model(AIProvider::local), road, "How?", "Ripple", docs), "The answer.");
    EXPECT_EQ(runner->seenSystem, docs + "\n\n" + answerInstructionText("Ripple"));
    // The check above builds its expected text with the same function as the code under test; this
    // one pins the opening words literally.
    EXPECT_EQ(runner->seenSystem.find(docs + "\n\nYou answer questions about Ripple"), 0u);
    EXPECT_EQ(runner->seenModel, "tiny");
    EXPECT_EQ(runner->seenUser, "How?");
    // The shown text is first cleared, then grows by one chunk at a time, still raw, and is
    // replaced at the end by the cleaned answer. Three chunks therefore give 1 + 3 + 1 = 5
    // updates.
    std::vector<std::optional<std::string>> expected = {std::nullopt, "<think>hmm</think>",
                                                        "<think>hmm</think>\n\n The answer",
                                                        "<think>hmm</think>\n\n The answer. ", "The answer."};
    EXPECT_EQ(shown, expected);
    // On the local road the answer comes from the runner alone; the agent's model call is not
    // used.
    EXPECT_TRUE(scripted.calls().empty());

    runner->chunks = {"Part"};
    runner->failure = std::make_exception_ptr(std::runtime_error("stream broke"));
    // The same list is used again, so the first run's updates must go before the last entry is
    // checked.
    shown.clear();
    EXPECT_THROW(answerQuestion(scripted.model(AIProvider::local), road, "How?", "Ripple", ""), std::runtime_error);
    // With no docs the instructions stand alone, without the blank line that would separate the
    // two.
    EXPECT_EQ(runner->seenSystem, answerInstructionText("Ripple"));
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), "Part");  // the partial text stays

    LocalAnswerRoad none{nullptr, "", {}};
    // Caught by hand because the error's kind is checked too, which EXPECT_THROW cannot do. FAIL()
    // returns from the test rather than throwing, so the handler below does not swallow it.
    try {
        answerQuestion(scripted.model(AIProvider::local), none, "How?", "Ripple", docs);
        FAIL() << "expected localUnavailable";
    } catch (const AITransformError& error) {
        EXPECT_EQ(error.kind(), AITransformError::Kind::localUnavailable);
    }
}

TEST(AnswerQuestion, CloudReadsTheAnswerMember) {
    ScriptedModel scripted;
    scripted.answer("answer_question", "", R"({"answer": " Use the Mode lane. "})");
    // The road has no runner here, which the cloud path does not need; the same state on the local
    // provider gives localUnavailable.
    LocalAnswerRoad road{};
    // The spaces around the answer are kept: unlike the local road, this one returns the member as
    // it stands.
    EXPECT_EQ(answerQuestion(scripted.model(AIProvider::openai), road, "How?", "Ripple", "REFERENCE DOCS:\nx"),
              " Use the Mode lane. ");
    auto call = scripted.calls().at(0);
    // Docs travel in the cached prefix and instructions in the system text, whereas the local road
    // joins both into one.
    EXPECT_EQ(call.cachedSystemPrefix, "REFERENCE DOCS:\nx");
    EXPECT_EQ(call.system, answerInstructionText("Ripple"));
    EXPECT_EQ(call.modelOverride, "gpt-4o-mini");
    EXPECT_FALSE(call.enableThinking);
    EXPECT_EQ(call.jsonSchema, answerQuestionSchema());

    ScriptedModel empty;
    empty.answer("answer_question", "", R"({"reply": "x"})");
    // Valid JSON without the answer member gives an empty answer, not an error; only text that
    // cannot be parsed throws, as the next case shows.
    EXPECT_EQ(answerQuestion(empty.model(AIProvider::anthropic), road, "How?", "Ripple", ""), "");
    ScriptedModel broken;
    broken.answer("answer_question", "", "not json");
    EXPECT_THROW(answerQuestion(broken.model(AIProvider::anthropic), road, "How?", "Ripple", ""), json::parse_error);
}

TEST(AIPluginResult, EachKindSetsOnlyItsFields) {
    for (std::int64_t raw : {-1, 5, 100}) EXPECT_FALSE(pluginResultKind(raw)) << raw;
    // The five kinds are numbered 0 to 4 without a gap, and each number survives the round trip;
    // numbers outside that range give no kind.
    for (std::int64_t raw = 0; raw <= 4; ++raw) EXPECT_EQ(static_cast<std::int64_t>(*pluginResultKind(raw)), raw);

    // One flag per optional field, in this order: answer, mutation, SVG, animate prompt, shader,
    // expression. There are six fields for five kinds because a create result has two.
    auto fields = [](const AIPluginResult& r) {
        return std::vector<bool>{r.answerText().has_value(),   r.mutationJSON().has_value(),
                                 r.createSVG().has_value(),    r.createAnimatePrompt().has_value(),
                                 r.shaderSource().has_value(), r.expressionOps().has_value()};
    };
    AIPluginResult answer = AIPluginResult::answer("hi");
    EXPECT_EQ(static_cast<std::int64_t>(answer.kind()), 0);
    EXPECT_EQ(fields(answer), (std::vector<bool>{true, false, false, false, false, false}));
    EXPECT_EQ(fields(AIPluginResult::mutation("{}")), (std::vector<bool>{false, true, false, false, false, false}));
    // The animate prompt is optional: without it a create result sets the SVG alone.
    EXPECT_EQ(fields(AIPluginResult::create("<svg/>", std::nullopt)),
              (std::vector<bool>{false, false, true, false, false, false}));
    AIPluginResult create = AIPluginResult::create("<svg/>", "spin it");
    EXPECT_EQ(create.kind(), AIPluginResultKind::create);
    EXPECT_EQ(create.createAnimatePrompt(), "spin it");
    EXPECT_EQ(fields(AIPluginResult::shader("void main(){}")), (std::vector<bool>{false, false, false, false, true, false}));
    EXPECT_EQ(fields(AIPluginResult::expression("{}")), (std::vector<bool>{false, false, false, false, false, true}));
}

TEST(SkorraEdit, DurationTextTable) {
    struct Case {
        double seconds;
        const char* shown;
    };
    // The duration is shown with two decimals whatever its value: 10 is padded to 10.00 and a
    // third is cut to 0.33.
    for (Case c : {Case{2.5, "2.50"}, Case{10, "10.00"}, Case{1.0 / 3, "0.33"}}) {
        std::string text = skorraContextText("", c.seconds);
        EXPECT_NE(text.find(std::string("Clip duration: ") + c.shown + " seconds."), std::string::npos) << text;
        // Three line breaks in a row: one ends the heading, the empty layer list adds nothing, and
        // two more separate it from the duration.
        EXPECT_EQ(text.rfind("Layers in this clip:\n\n\nClip duration: ", 0), 0u);  // empty catalogue, headings stay
    }
}

TEST(SkorraEdit, OneCallWithThePrefixSchemaAndThinkingRule) {
    struct Case {
        AIProvider provider;
        // What the request asks for, while the next field is what the model call should carry.
        bool enableThinking;
        bool thinks;
        const char* model;
    };
    // Thinking is on when the request asks for it or the provider is local, so the first row
    // thinks without being asked. The model is chosen by provider alone, and the two Anthropic
    // rows show that thinking does not change it.
    const Case cases[] = {{AIProvider::local, false, true, "gpt-4o-mini"},
                          {AIProvider::anthropic, false, false, "claude-haiku-4-5-20251001"},
                          {AIProvider::anthropic, true, true, "claude-haiku-4-5-20251001"},
                          {AIProvider::openai, false, false, "gpt-4o-mini"}};
    for (const Case& c : cases) {
        // A new script for each row, so the first recorded call is that row's own.
        ScriptedModel scripted;
        scripted.answer("skorra_edit", "", R"({"operations": []})");
        SkorraEditRequest request{"make the circle red", "Skorra", "Fill Color -> colour [r,g,b,a]", "Circle 1", 4,
                                  c.enableThinking};
        EXPECT_EQ(resolveSkorraEdit(scripted.model(c.provider), request), R"({"operations": []})");
        auto call = scripted.calls().at(0);
        EXPECT_EQ(call.enableThinking, c.thinks);
        EXPECT_EQ(call.modelOverride, c.model);
        EXPECT_EQ(call.userMessage, "make the circle red");
        EXPECT_EQ(call.schemaDescription, "The edit operations (layer, property lane, and keyposes) for the request.");
        // The instructions and property catalogue go into the cached prefix, while the layers and
        // clip duration, which belong to one clip, go into the system text checked below.
        EXPECT_EQ(call.cachedSystemPrefix.rfind("You turn a user's request into concrete edit operations for Skorra. "
                                                "Output ONLY the operations needed - nothing for properties the user "
                                                "didn't mention.\n\nEach operation targets ONE property of ONE layer:",
                                                0),
                  0u);
        EXPECT_NE(call.cachedSystemPrefix.find("Property catalog (label -> meaning / value shape):\nFill Color"),
                  std::string::npos);
        EXPECT_EQ(call.system.rfind("Layers in this clip:\nCircle 1\n\nClip duration: 4.00 seconds.", 0), 0u);
        const json& operation = call.jsonSchema["properties"]["operations"]["items"];
        // Only OpenAI's schema makes the curve a required member; for the other providers the
        // model may leave it out.
        EXPECT_EQ(operation["required"], c.provider == AIProvider::openai
                                             ? json({"layer", "lane", "curve", "keyposes"})
                                             : json({"layer", "lane", "keyposes"}));
        EXPECT_EQ(operation["properties"]["curve"]["enum"],
                  json({"", "linear", "easeIn", "easeOut", "easeInOut", "bounce", "elastic"}));
        EXPECT_EQ(operation["properties"]["keyposes"]["items"]["required"], json({"t", "v"}));
        // An operation may hold no members beyond those the schema names.
        EXPECT_EQ(operation["additionalProperties"], false);
    }
}

TEST(SkorraEdit, ReplyIsReturnedUnreadAndErrorsPassThrough) {
    ScriptedModel scripted;
    scripted.answer("skorra_edit", "", "not even json");
    // The edit pass does not parse the reply, so even text that is not JSON comes back unchanged
    // and reading it is left to the caller.
    EXPECT_EQ(resolveSkorraEdit(scripted.model(AIProvider::openai), {}), "not even json");
    ScriptedModel failing;
    failing.failWith("HTTP 500: down");
    // The model's own exception leaves the pass, and is not turned into an empty edit.
    EXPECT_THROW(resolveSkorraEdit(failing.model(AIProvider::openai), {}), std::runtime_error);
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
