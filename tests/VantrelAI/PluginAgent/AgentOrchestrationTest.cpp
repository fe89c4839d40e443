// The orchestration's branches, statuses and failures over recorded replies, with the keypose road
// run on the recorded fixtures of the timing, curve and value passes.
#include "VantrelAI/PluginAgent/AgentOrchestration.hpp"
#include "VantrelAI/PluginAgent/CurvePass.hpp"
#include "VantrelAI/PluginAgent/TimingPlanPass.hpp"
#include "VantrelAI/PluginAgent/ValuePass.hpp"

#include "ScriptedModel.hpp"

#include "PluginAgentFixtures.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

// Builds the classifier's JSON reply. The defaults describe a simple change without a template, so
// a case names just what differs; the modulation is the same in all replies.
std::string classifyReply(const std::string& kind, const std::string& complexity = "simple",
                          const std::string& templateName = "none", const std::string& lane = "",
                          const std::string& clarification = "") {
    return json{{"kind", kind},         {"complexity", complexity}, {"clarification", clarification},
                {"template", templateName}, {"template_lane", lane},   {"template_modulation", "wiggle"}}
        .dump();
}

// A run over a scripted model with recorded passes; remembers statuses and pass calls.
struct Harness {
    // Answers the model requests by schema name, such as the classification, the timing plan, the
    // curves and the values. The passes replaced below do not go through it.
    ScriptedModel scripted;
    std::vector<std::string> statuses;
    std::vector<std::string> passCalls;
    std::optional<std::string> styleReply;

    // The callbacks keep a pointer to this harness, so it has to outlive the run that uses them.
    // Each pass notes its name and the arguments that matter as one string, which lets a test
    // compare order and arguments in a single check.
    AgentRunServices services(AIProvider provider = AIProvider::anthropic) {
        AgentRunServices services;
        services.model = scripted.model(provider);
        services.showStatus = [this](const std::string& text) { statuses.push_back(text); };
        services.passes.generateShaderCode = [this](const std::string&, const std::string&, const std::string& source) {
            passCalls.push_back("shader:" + source);
            return std::string("void main() {}");
        };
        services.passes.generateExpressionOps = [this](const std::string&, const std::string&, const std::string&,
                                                       const std::string& sources, const std::vector<std::string>& labels) {
            // Notes the number of lane labels rather than their names: "expression:clips:1" means
            // the source text "clips" and one label, for the Radius lane.
            passCalls.push_back("expression:" + sources + ":" + std::to_string(labels.size()));
            return std::string(R"({"expressions":[]})");
        };
        services.passes.generateLayers = [this](const std::string&, const std::string&) {
            passCalls.push_back("layers");
            return GeneratedLayers{"<svg/>", std::nullopt};
        };
        services.passes.resolveGeneratorStyle = [this](const std::string&, const std::string&, const std::string& catalog,
                                                       std::int64_t maxColors, bool thinking) {
            // With the catalogue "types", a limit of 4 colours and thinking on, this gives
            // "style:types:4:think".
            passCalls.push_back("style:" + catalog + ":" + std::to_string(maxColors) + (thinking ? ":think" : ""));
            // Empty unless the test sets it, which stands for a style pass that found nothing to
            // use.
            return styleReply;
        };
        services.passes.renderDocs = [this](const std::string&) {
            passCalls.push_back("docs");
            return std::string("REFERENCE DOCS:\n(none registered)");
        };
        return services;
    }
};

// One lane with one keypose, at time 0 with the value 10.
const std::string kTimeline =
    R"({"lanes":[{"label":"Radius","keyposes":[{"time":0,"values":[10],"outgoing":null}]}]})";

// Fills what the tests share. Shader source, expression sources and the generator catalogue stay
// at their defaults, and a test that needs one of them sets it afterwards.
AgentRunRequest requestFor(const std::string& prompt) {
    AgentRunRequest request;
    request.prompt = prompt;
    request.productContext = "Ripple";
    request.laneSchemaText = "Lanes: \"Radius\"";
    request.currentTimelineJSON = kTimeline;
    request.clipDurationSeconds = 4;
    request.currentInspectorMode = "Basic";
    return request;
}

TEST(AgentOrchestration, EachKindTakesItsBranch) {
    struct Case {
        std::string reply;
        std::int64_t catalogColors;  // generator style: -1 for no catalogue
        std::optional<std::string> styleReply;
        AIPluginResultKind kind;
        std::vector<std::string> statuses;
        std::vector<std::string> passCalls;
        std::string text;  // the result's main field
    };
    // The modulate case is compared by this fragment alone, as the rest of its JSON is not written
    // out in the table.
    const std::string modulated = R"("modulation":1)";
    // The two vague cases with a clarification show its trimming: "  Which lane?\n" becomes the
    // answer "Which lane?", while " \n " has nothing left and gives the fixed question. The style
    // case is classified as complex, which is why its pass is called with thinking on. The
    // modulate case names "radius" although the request's lane is "Radius", so the match ignores
    // case; it calls no pass and shows no second status.
    const Case cases[] = {
        {classifyReply("code"), -1, {}, AIPluginResultKind::shader, {"Reading prompt", "Writing shader"},
         {"shader:old"}, "void main() {}"},
        {classifyReply("expression"), -1, {}, AIPluginResultKind::expression,
         {"Reading prompt", "Writing expression"}, {"expression:clips:1"}, R"({"expressions":[]})"},
        {classifyReply("create"), -1, {}, AIPluginResultKind::create, {"Reading prompt", "Drawing"}, {"layers"}, "<svg/>"},
        {classifyReply("vague", "simple", "none", "", "  Which lane?\n"), -1, {}, AIPluginResultKind::answer,
         {"Reading prompt"}, {}, "Which lane?"},
        {classifyReply("vague", "simple", "none", "", " \n "), -1, {}, AIPluginResultKind::answer, {"Reading prompt"}, {},
         "Could you be a bit more specific about what you'd like to change?"},
        {classifyReply("mutation", "complex", "style"), 4, std::string(R"({"operations":[{"lane":"Style"}]})"),
         AIPluginResultKind::mutation, {"Reading prompt", "Choosing a look"}, {"style:types:4:think"},
         R"({"operations":[{"lane":"Style"}]})"},
        {classifyReply("mutation", "simple", "modulate", "radius"), -1, {}, AIPluginResultKind::mutation,
         {"Reading prompt"}, {}, ""},
    };
    for (const Case& c : cases) {
        Harness harness;
        harness.scripted.answer("classify_intent", "", c.reply);
        harness.styleReply = c.styleReply;
        AgentRunRequest request = requestFor("do the thing");
        // Shader source and expression sources are set for all cases, so it is the classified kind
        // that picks the branch and not which inputs happen to be there.
        request.currentShaderSource = "old";
        request.availableSources = "clips";
        if (c.catalogColors >= 0) {
            request.generatorTypeCatalog = "types";
            request.generatorMaxColors = c.catalogColors;
        }
        AIPluginResult result = runAsync(harness.services(), request);
        EXPECT_EQ(result.kind(), c.kind) << c.reply;
        EXPECT_EQ(harness.statuses, c.statuses) << c.reply;
        EXPECT_EQ(harness.passCalls, c.passCalls) << c.reply;
        // Takes the first field that is present, or an empty text if there is none. The kind was
        // checked above, so this compares the content that goes with it.
        std::string text = result.answerText().value_or(result.mutationJSON().value_or(result.shaderSource().value_or(
            result.expressionOps().value_or(result.createSVG().value_or("")))));
        // Finds the one case whose template is "modulate". The key "template_modulation" is in all
        // replies but does not match, because it continues with "ion" where the search has "e".
        if (c.reply.find("modulate") != std::string::npos)
            EXPECT_NE(text.find(modulated), std::string::npos) << text;
        else
            EXPECT_EQ(text, c.text) << c.reply;
    }
}

TEST(AgentOrchestration, AQuestionReadsTheDocsThenAnswersWithoutAClassifierCall) {
    Harness harness;
    harness.scripted.answer("answer_question", "", R"({"answer":"It sets the ring size."})");
    std::vector<std::string> seenAtDocs;
    AgentRunServices services = harness.services(AIProvider::openai);
    // Replaces the harness's docs pass to copy the statuses shown up to that moment. The final
    // list alone could not tell whether the docs were read before or after "Answering".
    services.passes.renderDocs = [&](const std::string&) {
        seenAtDocs = harness.statuses;
        return std::string("REFERENCE DOCS:\n(none registered)");
    };
    AIPluginResult result = runAsync(services, requestFor("What does Radius do?"));
    EXPECT_EQ(result.answerText(), "It sets the ring size.");
    EXPECT_EQ(seenAtDocs, std::vector<std::string>{"Reading prompt"});
    EXPECT_EQ(harness.statuses, (std::vector<std::string>{"Reading prompt", "Answering"}));
    // The single request is the answer itself, so the question was recognised from the prompt
    // without asking the model.
    ASSERT_EQ(harness.scripted.calls().size(), 1u);
    EXPECT_EQ(harness.scripted.calls()[0].schemaName, "answer_question");
}

TEST(AgentOrchestration, StyleAndModulateFallThroughToTheKeyposeRoad) {
    struct Case {
        std::string reply;
        std::optional<std::string> catalog;
        std::int64_t maxColors;
        bool styleAsked;
    };
    // The style pass needs both a catalogue and a colour limit above 0: a limit of 0 skips it and
    // a limit of 1 asks it. When asked, it returns nothing here, because no style reply is set.
    // The last case names a lane that the request does not have. None of these ends the run; it
    // goes on to the timing plan.
    const Case cases[] = {
        {classifyReply("mutation", "simple", "style"), std::nullopt, 4, false},  // the plain entry point
        {classifyReply("mutation", "simple", "style"), std::string(""), 0, false},
        {classifyReply("mutation", "simple", "style"), std::string(""), 1, true},  // style yields nothing
        {classifyReply("mutation", "simple", "modulate", ""), std::nullopt, 0, false},
        {classifyReply("mutation", "simple", "modulate", "Crop"), std::nullopt, 0, false},
    };
    for (const Case& c : cases) {
        Harness harness;
        harness.scripted.answer("classify_intent", "", c.reply);
        // A plan without operations ends the keypose road early with a fixed answer. Getting that
        // answer shows the road was reached, without scripting curves and values.
        harness.scripted.answer("plan_timing", "", R"({"operations":[],"phases":[]})");
        AgentRunRequest request = requestFor("make it nicer");
        request.generatorTypeCatalog = c.catalog;
        request.generatorMaxColors = c.maxColors;
        AIPluginResult result = runAsync(harness.services(), request);
        EXPECT_EQ(result.answerText(), "Couldn't figure out which lanes to change.") << c.reply;
        std::vector<std::string> statuses = {"Reading prompt"};
        // A style pass that yields nothing has already shown its status, so it stays in the list
        // ahead of the timing status.
        if (c.styleAsked) statuses.push_back("Choosing a look");
        statuses.push_back("Planning timing");
        EXPECT_EQ(harness.statuses, statuses) << c.reply;
    }
}

TEST(AgentOrchestration, KeyposeRoadCompilesEveryLaneWithCounters) {
    json fixture = fixtures::json("move-then-scale");
    Harness harness;
    // Classified as complex, which turns on thinking for the timing and value requests checked at
    // the end.
    harness.scripted.answer("classify_intent", "", classifyReply("mutation", "complex"));
    harness.scripted.answer("plan_timing", "", fixture["replies"]["plan_timing"].dump());
    for (const char* pass : {"plan_curves", "resolve_values"})
        for (const auto& [lane, reply] : fixture["replies"][pass].items())
            harness.scripted.answer(pass, "Lane: \"" + lane + "\"", reply.dump());
    // Asks for two of these requests to be under way together; the checks below expect a peak of
    // exactly 2 and no missed meeting.
    harness.scripted.setRendezvous(2, {"plan_curves", "resolve_values"});

    AgentRunRequest request;
    request.prompt = fixture["prompt"];
    request.productContext = fixture["productContext"];
    request.laneSchemaText = fixture["laneSchema"];
    request.currentTimelineJSON = fixture["timeline"].dump();
    request.clipDurationSeconds = fixture["clipDurationSeconds"];
    request.currentInspectorMode = fixture["mode"];
    AIPluginResult result = runAsync(harness.services(), request);
    // Has to stop the test on failure, since the next line reads the mutation's JSON without
    // checking that it is there.
    ASSERT_EQ(result.kind(), AIPluginResultKind::mutation);
    // Compares parsed JSON, so spacing and the order of keys do not matter.
    EXPECT_EQ(json::parse(*result.mutationJSON()), fixture["expected"]);
    // The counter gives the lane's place and the number of lanes, as in "(1/2)", and follows the
    // order of the lanes although their requests overlap.
    EXPECT_EQ(harness.statuses, (std::vector<std::string>{"Reading prompt", "Planning timing", "Resolving Center (1/2)",
                                                          "Resolving Scale (2/2)"}));
    EXPECT_EQ(harness.scripted.peakInFlight(), 2);
    EXPECT_FALSE(harness.scripted.missedRendezvous());
    for (const auto& call : harness.scripted.calls("plan_timing")) EXPECT_TRUE(call.enableThinking);
    for (const auto& call : harness.scripted.calls("resolve_values")) EXPECT_TRUE(call.enableThinking);
}

TEST(AgentOrchestration, OneLaneHasNoCounterAndAFailedLaneEndsTheRun) {
    // A lane key of two parts joined by the unit separator character. The whole key identifies the
    // lane in timeline and plan, while the status shows just the part before the separator.
    const std::string unitSeparatorLane = std::string("Radius") + '\x1f' + "ring";
    // The JSON library reads a braced list of name and value pairs as an object and other lists as
    // arrays. The extra braces around the single lane and its single keypose are what make them
    // arrays, so removing a pair changes the structure.
    const std::string timeline = json{{"lanes", {{{"label", unitSeparatorLane},
                                                  {"keyposes", {{{"time", 0}, {"values", {10}}, {"outgoing", nullptr}}}}}}}}
                                     .dump();
    // Keeps the keypose at 0 and adds one at 1. The transition belongs to the interval that starts
    // at 0; the last keypose has no interval after it, hence "none". The replies below fit this
    // plan: one curve for the one interval, and one list of values for the one new keypose.
    const std::string plan = json{{"operations",
                                   {{{"lane", unitSeparatorLane},
                                     {"keyposes",
                                      {{{"time", 0}, {"interval_kind", "transition"}, {"is_preserved", true}},
                                       {{"time", 1}, {"interval_kind", "none"}, {"is_preserved", false}}}}}}},
                                  {"phases", json::array()}}
                                 .dump();
    Harness harness;
    harness.scripted.answer("classify_intent", "", classifyReply("mutation"));
    harness.scripted.answer("plan_timing", "", plan);
    harness.scripted.answer("plan_curves", "", R"({"intervals":[{"curve":"linear","modulation":"none"}]})");
    harness.scripted.answer("resolve_values", "", R"({"values":[[20]]})");
    AgentRunRequest request = requestFor("grow the radius");
    // The default timeline calls the lane plain "Radius", which would not match the plan's longer
    // key.
    request.currentTimelineJSON = timeline;
    AIPluginResult result = runAsync(harness.services(), request);
    // A single lane is shown without a "(1/1)".
    EXPECT_EQ(harness.statuses.back(), "Resolving Radius");
    json operations = json::parse(*result.mutationJSON());
    // the existing keypose was found under the whole key, so the preserved one keeps its value
    EXPECT_EQ(operations["operations"][0]["keyposes"][0]["values"], json({10}));
    // The new keypose takes its value from the scripted reply.
    EXPECT_EQ(operations["operations"][0]["keyposes"][1]["values"], json({20}));

    Harness failing;
    failing.scripted.answer("classify_intent", "", classifyReply("mutation"));
    failing.scripted.answer("plan_timing", "", plan);
    // Neither this reply nor the next fits the plan: there is no curve for its one interval, and a
    // text stands where a number is needed. The run then throws to its caller instead of returning
    // a partial mutation.
    failing.scripted.answer("plan_curves", "", R"({"intervals":[]})");
    failing.scripted.answer("resolve_values", "", R"({"values":[["x"]]})");
    request.currentTimelineJSON = timeline;
    EXPECT_THROW(runAsync(failing.services(), request), ReplyError);
}

TEST(AgentOrchestration, ClassifierFailureEndsTheRunUnchanged) {
    Harness harness;
    harness.scripted.failWith("HTTP 401: bad key");
    // Caught by hand because the message matters too: the model's error has to arrive word for
    // word, with nothing put around it.
    try {
        runAsync(harness.services(), requestFor("make it red"));
        FAIL();
    } catch (const std::runtime_error& error) {
        EXPECT_STREQ(error.what(), "HTTP 401: bad key");
    }
    // The status is shown before the classifier is asked, so it is there even though the first
    // request failed; no later step ran.
    EXPECT_EQ(harness.statuses, std::vector<std::string>{"Reading prompt"});
    EXPECT_TRUE(harness.passCalls.empty());
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
