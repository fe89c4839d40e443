/*
 * Drives an AI prompt run from request to applied result against an in-memory host, with a
 * scripted agent in place of a model. run() hands the plug-in, draft state and agent to
 * LumethAIPrompt::run, which reads the host's timeline and calls the agent; the fixture keeps the
 * request and the completion. answer() later fires that completion and drains the main queue,
 * after which the tests read the outcome from the draft and from the timeline stored in the host.
 * That gap between the two calls lets a test edit the timeline, start a second run or drop the
 * effect while a request is in flight.
 */
#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethRackKeys.hpp"
#include "Lumeth/Plugin/Shell/LumethAIApply.hpp"
#include "Lumeth/Plugin/Shell/LumethAIPrompt.hpp"
#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVInstanceState.hpp"
#include "VantrelKit/QVPlugin.hpp"
#include "VantrelKit/QVSlots.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel {
namespace {

using nlohmann::json;

// Leaving out tabs leaves codeTabs unset, which differs from a list with entries: a lane without
// tabs is sent to the agent as bare code, one with tabs under section headers.
QVLane codeLane(std::string key, std::string code, std::optional<std::vector<QVCodeTab>> tabs = std::nullopt) {
    QVLane lane = QVLane::laneWithKey(std::move(key), "Lumeth");
    lane.valueType = kQVValueTypeCode;
    lane.animatable = false;
    lane.codeString = std::move(code);
    lane.codeTabs = std::move(tabs);
    return lane;
}

QVLane numberLane(std::string key, std::string label) { return QVLane::laneWithKey(std::move(key), std::move(label)); }

std::string timelineJSON(std::vector<QVLane> lanes) {
    QVTimeline timeline;
    timeline.lanes = std::move(lanes);
    return QVTimeline::jsonFromTimeline(timeline);
}

// The plug-in on a host in memory, a draft state of its own and an agent the test scripts: it
// records each request and answers when the test says.
class LumethAIPromptTest : public ::testing::Test {
protected:
    // Draining first keeps blocks still queued on the main queue from running in the middle of
    // this test. The two parameters must exist before store() or run() uses them. The 4 s effect
    // length differs from the 5 s used when the host gives none, so a check can tell which of the
    // two was read.
    LumethAIPromptTest() : plugin(&host) {
        drainMainQueue();
        host.addCustomStringParameter(kQVTimelineParameterID, "");
        host.addCustomStringParameter(kLumethUIStateParameterID, "{}");
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4);
        host.setTiming(timing);
    }

    // What the user (or the host) writes, outside the agent's actions.
    void store(const std::string& timeline) { host.hostSetValue(kQVTimelineParameterID, FxParameterValue(timeline)); }
    // A missing or unparseable value comes back as a timeline without lanes, so a test has to
    // check the lane count, or use at(), before it relies on an index.
    QVTimeline stored() const {
        return QVTimeline::timelineFromJSON(host.customStringValue(kQVTimelineParameterID, FxTime::zero()).value_or(""))
            .value_or(QVTimeline{});
    }

    void run(const std::string& prompt) {
        LumethAIPrompt::Services services;
        services.draft = &draft;
        services.schemaLanes = {numberLane("Speed", "Speed")};
        // Nothing is answered here: the completion is kept and run() returns with the request in
        // flight. There is one slot, so a second run() replaces the first completion unless the
        // test has moved it out.
        services.agent = [this](LumethAIPrompt::AgentRequest request, AIPluginCompletion completion) {
            requests.push_back(request);
            pending = std::move(completion);
        };
        LumethAIPrompt::run(plugin, alive, prompt, LumethAIPrompt::productContext(), services);
    }
    // The assertion fails when run() never reached the agent, but it leaves this helper alone, not
    // the calling test. The completion is moved out before the call, so the slot is not in use
    // while it runs. Draining the queue afterwards runs what the completion posted there, so the
    // draft and the timeline can be checked as soon as this returns.
    void answer(std::optional<AIPluginResult> result, std::optional<AIPluginAgentError> error = std::nullopt) {
        ASSERT_TRUE(pending);
        auto completion = std::move(pending);
        completion(std::move(result), std::move(error));
        drainMainQueue();
    }

    // Declared before the plug-in because members are built in this order and destroyed in
    // reverse: the plug-in holds a pointer to the host and so must go first.
    FxInMemoryHost host;
    QVPlugin plugin;
    AIDraftState draft;
    // Stands for the effect's lifetime. A test that resets it between run() and answer() checks
    // that the late result is dropped.
    std::shared_ptr<int> alive = std::make_shared<int>(1);
    std::vector<LumethAIPrompt::AgentRequest> requests;
    AIPluginCompletion pending;
};

TEST_F(LumethAIPromptTest, ReadsThePluginForTheAgentAndShowsAnAnswer) {
    // The lane's own code is the Image section and comes first in the text for the agent. Tab
    // names turn into headers, \"Buffer A\" into buffer-a, and the tab without a name is left out.
    store(timelineJSON({codeLane("Lumeth", "void main(){}", std::vector<QVCodeTab>{{"Common", "float k;"},
                                                                                  {"", "ignored"},
                                                                                  {"Buffer A", "a"}})}));
    host.hostSetValue(kLumethUIStateParameterID, FxParameterValue(std::string("{\"activeTab\": 1}")));
    draft.prompt = "make it glow";
    // An error left from an earlier run has to be gone as soon as the next one starts, before any
    // answer arrives.
    draft.routingError = "old";
    run("make it glow");
    EXPECT_TRUE(draft.isRouting.get());
    EXPECT_EQ(draft.routingError.get(), std::nullopt);
    ASSERT_EQ(requests.size(), 1u);
    const auto& request = requests[0];
    EXPECT_EQ(request.currentShaderSource,
              "// #tab image\nvoid main(){}\n// #tab common\nfloat k;\n// #tab buffer-a\na\n");
    EXPECT_EQ(request.currentInspectorMode, "Advanced");
    EXPECT_DOUBLE_EQ(request.clipDurationSeconds, 4.0);
    EXPECT_EQ(request.laneSchemaText, LumethAIPrompt::kLaneSchemaText);
    EXPECT_TRUE(request.productContext.starts_with("Lumeth, a Final Cut Pro effect"));
    // The stored timeline has no Speed lane, so finding the name shows that the schema lanes were
    // merged into what the agent gets.
    EXPECT_NE(request.currentTimelineJSON.find("Speed"), std::string::npos) << "the shared lanes are added";

    answer(AIPluginResult::answer("Uniforms with // # directives become controls."));
    EXPECT_FALSE(draft.isRouting.get());
    EXPECT_EQ(draft.pendingAnswer.get(), "Uniforms with // # directives become controls.");
    EXPECT_EQ(draft.prompt.get(), "make it glow") << "an answer leaves the prompt";
    EXPECT_FALSE(draft.didCompleteMutation.get());
}

TEST_F(LumethAIPromptTest, RequestStateTable) {
    // Of these values activeTab 1 alone gives Advanced. Another index, a missing field and text
    // that is not JSON fall back to Basic.
    EXPECT_EQ(LumethAIPrompt::inspectorMode("{\"activeTab\": 0}"), "Basic");
    EXPECT_EQ(LumethAIPrompt::inspectorMode("{\"activeTab\": 2}"), "Basic");
    EXPECT_EQ(LumethAIPrompt::inspectorMode("{}"), "Basic");
    EXPECT_EQ(LumethAIPrompt::inspectorMode("not json"), "Basic");
    EXPECT_EQ(LumethAIPrompt::inspectorMode("{\"activeTab\": 1}"), "Advanced");

    QVTimeline timeline;
    timeline.lanes = {codeLane("Lumeth", std::string(LumethCustomDefaultShaderSource()))};
    EXPECT_EQ(LumethAIPrompt::shaderSourceForAgent(&timeline, "Lumeth"), "") << "the default shader is not sent";
    // Having a tab is enough for the default shader to be sent, even though that tab is empty, and
    // the text then carries section headers.
    timeline.lanes[0].codeTabs = std::vector<QVCodeTab>{{"Common", ""}};
    EXPECT_TRUE(LumethAIPrompt::shaderSourceForAgent(&timeline, "Lumeth").starts_with("// #tab image\n"));
    EXPECT_EQ(LumethAIPrompt::shaderSourceForAgent(nullptr, "Lumeth"), "");

    // A selected rack entry reads its own scoped code lane; no duration from the host means 5 s.
    const std::string scoped = LumethRackLaneKey("7", "Lumeth");
    store(timelineJSON({codeLane("Lumeth", "entry zero"), codeLane(scoped, "entry seven")}));
    QVInstanceStateEnsureForAPI(&host)->setSelectedRackEntryID("7");
    host.setTiming({});
    run("x");
    EXPECT_EQ(requests.back().currentShaderSource, "entry seven");
    EXPECT_DOUBLE_EQ(requests.back().clipDurationSeconds, 5.0);

    // When the host refuses the action scope the state cannot be read, so the run ends with an
    // error, isRouting goes back to false and the request count stays at one.
    host.setRefusesActions(true);
    run("y");
    EXPECT_EQ(requests.size(), 1u) << "no agent without the state";
    EXPECT_FALSE(draft.isRouting.get());
    EXPECT_EQ(draft.routingError.get(), "Couldn't open the FCP action scope.");
}

TEST_F(LumethAIPromptTest, ShaderResultsMergeSectionsInCanonicalOrder) {
    store(timelineJSON({codeLane("Lumeth", "old image", std::vector<QVCodeTab>{{"Common", "c"}, {"Buffer C", "cc"}})}));
    draft.prompt = "add a buffer";
    run("add a buffer");
    // The answer names Image and Buffer B. Image is replaced, Buffer B is new and lands between
    // Common and Buffer C, and those two keep their code because the answer does not mention them.
    // The line break that ends each section is not stored.
    answer(AIPluginResult::shader("// #tab image\nnew image\n// #tab buffer-b\nbb\n"));
    const QVTimeline after = stored();
    const QVLane& lane = after.lanes.at(0);
    EXPECT_EQ(lane.codeString, "new image");
    EXPECT_EQ(lane.codeTabs, (std::vector<QVCodeTab>{{"Common", "c"}, {"Buffer B", "bb"}, {"Buffer C", "cc"}}));
    EXPECT_TRUE(draft.didCompleteMutation.get());
    // An applied change clears the prompt, whereas a plain answer leaves it in place.
    EXPECT_EQ(draft.prompt.get(), "");

    // Without headers the text replaces the Image code; an unknown tab keeps its place.
    QVLane loose = codeLane("Lumeth", "x", std::vector<QVCodeTab>{{"Notes", "n"}, {"Buffer D", "d"}});
    LumethMergeShaderText(loose, "plain", LumethShaderSectionNames());
    EXPECT_EQ(loose.codeString, "plain");
    // Common goes in front of Buffer D, as the section order asks, while Notes, which is not a
    // known section, stays first.
    LumethMergeShaderText(loose, "// #tab common\nshared\n", LumethShaderSectionNames());
    EXPECT_EQ(loose.codeString, "plain") << "a text with only Common leaves the Image code";
    EXPECT_EQ(loose.codeTabs, (std::vector<QVCodeTab>{{"Notes", "n"}, {"Common", "shared"}, {"Buffer D", "d"}}));

    // An empty timeline gets a new code lane of the selected entry; an empty answer is an error.
    store("");
    run("write one");
    answer(AIPluginResult::shader("void main(){}"));
    ASSERT_EQ(stored().lanes.size(), 1u);
    EXPECT_EQ(stored().lanes[0].key, "Lumeth");
    EXPECT_EQ(stored().lanes[0].valueType, kQVValueTypeCode);
    EXPECT_FALSE(stored().lanes[0].enabled);
    EXPECT_FALSE(stored().lanes[0].animatable);
    run("again");
    answer(AIPluginResult::shader(""));
    EXPECT_EQ(draft.routingError.get(), "AI returned an empty shader.");
}

TEST_F(LumethAIPromptTest, AUserEditDuringARunIsKept) {
    store(timelineJSON({codeLane("Lumeth", "mine"), numberLane("Speed", "Speed")}));
    // The run reads the timeline here, with the code still \"mine\". The result is later checked
    // against the timeline as it is then, and a change to a different lane is no conflict.
    run("rewrite");
    // Meanwhile the user edits another lane: the shader still applies and the edit stays.
    QVTimeline edited = stored();
    edited.lanes[1].enabled = false;
    store(QVTimeline::jsonFromTimeline(edited));
    answer(AIPluginResult::shader("new code"));
    EXPECT_EQ(stored().lanes[0].codeString, "new code");
    EXPECT_FALSE(stored().lanes[1].enabled) << "the user's edit made during the run is kept";

    // A second prompt started before the first's result was applied: its result would overwrite the
    // first's code, so it is refused with a message.
    draft.prompt = "second";
    run("first");
    // Each completion is taken out before the next run() fills the slot again. Both runs read
    // \"new code\"; once the first result is applied the lane holds \"first code\", so the second
    // no longer matches what it started from.
    auto first = std::move(pending);
    run("second");
    auto second = std::move(pending);
    first(AIPluginResult::shader("first code"), std::nullopt);
    drainMainQueue();
    second(AIPluginResult::shader("second code"), std::nullopt);
    drainMainQueue();
    EXPECT_EQ(stored().lanes[0].codeString, "first code");
    EXPECT_EQ(draft.routingError.get(),
              "The shader was changed while Vesk was working, so this answer was not applied. Run the prompt again.");
}

TEST_F(LumethAIPromptTest, MutationsMergeOverTheTimelineOfNowAndRefuseAConflict) {
    store(timelineJSON({numberLane("Speed", "Speed")}));
    run("speed up");
    answer(AIPluginResult::mutation(
        R"({"operations":[{"lane":"Speed","keyposes":[{"time":0,"values":[1]},{"time":1,"values":[2]}]}]})"));
    EXPECT_TRUE(draft.didCompleteMutation.get());
    EXPECT_GE(stored().lanes.at(0).keyposes.size(), 2u);

    run("nonsense");
    answer(AIPluginResult::mutation("not json"));
    EXPECT_EQ(draft.routingError.get(), "AI returned an invalid timeline mutation.");

    // The user changed the very lane the mutation rewrites: refused, the user's lane stays.
    run("slow down");
    QVTimeline edited = stored();
    // Takes one keypose off the lane that the pending mutation targets, so the lane differs from
    // what the run read. The earlier mutation left at least two, so there is one to remove.
    edited.lanes[0].keyposes.pop_back();
    store(QVTimeline::jsonFromTimeline(edited));
    answer(AIPluginResult::mutation(R"({"operations":[{"lane":"Speed","keyposes":[{"time":0,"values":[0.5]}]}]})"));
    EXPECT_EQ(draft.routingError.get(),
              "\"Speed\" was changed while Vesk was working, so this answer was not applied. Run the prompt again.");
    EXPECT_EQ(stored().lanes[0].keyposes.size(), edited.lanes[0].keyposes.size());
}

TEST_F(LumethAIPromptTest, ExpressionsApplyByKeyThenLabelAndReportPartialResults) {
    // The first lane carries the label Grain and the second the key Grain, so an operation on
    // \"Grain\" could match either.
    store(timelineJSON({numberLane("Speed", "Grain"), numberLane("Grain", "Other"), numberLane("Seed", "Seed")}));
    run("link them");
    // Of five operations three count: Grain, Seed with \"2\", and Missing. The one with an empty
    // expression and the bare 7 are left out of the total, and the empty one does not wipe Seed's
    // \"2\". Two of the three find a lane, hence \"2 of 3\".
    answer(AIPluginResult::expression(
        R"j({"operations":[{"lane":"Grain","expression":"sin(t)"},{"lane":"Seed","expression":"2"},)j"
        R"j({"lane":"Missing","expression":"1"},{"lane":"Seed","expression":""},7]})j"));
    const QVTimeline timeline = stored();
    EXPECT_EQ(timeline.lanes[0].linkExpression, "") << "a key match wins over a label match";
    EXPECT_EQ(timeline.lanes[1].linkExpression, "sin(t)");
    EXPECT_EQ(timeline.lanes[2].linkExpression, "2");
    EXPECT_TRUE(draft.didCompleteMutation.get());
    EXPECT_EQ(draft.pendingAnswer.get(), "Applied 2 of 3 expressions. No control named \"Missing\".");

    // When no operation finds a lane the run ends in an error, not in a partial answer, and an
    // empty list has an error text of its own.
    run("none");
    answer(AIPluginResult::expression(R"({"operations":[{"lane":"Nope","expression":"1"}]})"));
    EXPECT_EQ(draft.routingError.get(), "AI targeted a control that doesn't exist.");
    run("empty");
    answer(AIPluginResult::expression(R"({"operations":[]})"));
    EXPECT_EQ(draft.routingError.get(), "AI returned no expression.");
}

TEST_F(LumethAIPromptTest, ErrorsEmptyResultsAndARemovedEffect) {
    run("x");
    answer(std::nullopt, AIPluginAgentError{"AIPluginAgent", 3, "The model is busy."});
    EXPECT_EQ(draft.routingError.get(), "The model is busy.");
    // Neither a result nor an error is still a finished run and must leave a message, or the user
    // would see nothing.
    run("x");
    answer(std::nullopt);
    EXPECT_EQ(draft.routingError.get(), "Empty AI response.");

    store(timelineJSON({codeLane("Lumeth", "kept")}));
    run("x");
    // The effect goes away with the request in flight. isRouting was set by run() and stays true,
    // because the late completion may not touch the draft either.
    alive.reset();
    answer(AIPluginResult::shader("never"));
    EXPECT_EQ(stored().lanes[0].codeString, "kept");
    EXPECT_TRUE(draft.isRouting.get()) << "nothing at all is touched";
}

}  // namespace
}  // namespace vantrel
