// The drawing plug-in's AI prompt flow with a scripted agent: what the agent is told, how its
// answers land in the layers (targets, clip times, curves, lane keys, colours), the error texts,
// and layers drawn from SVG.
#include "Skorra/Plugin/Core/Shell/SkorraAIPrompt.hpp"

#include <gtest/gtest.h>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxInMemoryHost.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerAnimation.hpp"
#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeRegistry.hpp"
#include "VantrelAI/State/AIDraftState.hpp"
#include "VantrelKit/QVKitResources.hpp"
#include "VantrelKit/QVCustomParams.hpp"

namespace vantrel {
namespace {

using nlohmann::json;

// The ID is set by hand so that a test can check which layer an operation went to. An image layer
// gets no stroke; the others do.
QVBezierPath layerNamed(const std::string& name, const std::string& id, bool image = false) {
    QVBezierPath layer;
    layer.name = name;
    layer.layerID = id;
    layer.isImage = image;
    layer.strokeEnabled = !image;
    return layer;
}

// Wraps the operations as the agent's answer text. At the call sites the outermost braces make the
// JSON array and the next level makes one object per operation, so a single operation still needs
// both.
std::string answer(json operations) { return json{{"operations", std::move(operations)}}.dump(); }

TEST(SkorraAIPromptTexts, DescribeLanesLayersAndCurves) {
    const auto labels = SkorraAIPrompt::laneLabels(SkorraPlugin::availableLanes());
    EXPECT_EQ(labels.size(), 20u);
    for (const char* label : {"Position", "Opacity", "Draw On End", "Stroke Solid", "Fill Solid", "Sketch Roughness"}) {
        EXPECT_NE(std::find(labels.begin(), labels.end(), label), labels.end()) << label;
    }

    // With no layers the catalogue still has a line of text, so the agent is told that the list is
    // empty.
    EXPECT_EQ(SkorraAIPrompt::layerCatalog({}, ""), "  (no layers yet)\n");
    QVBezierPath group = layerNamed("", "g");
    group.isGroup = true;
    // A group without a name is listed as "Layer". The second argument is the selected layer's ID,
    // and here it marks "b" alone.
    EXPECT_EQ(SkorraAIPrompt::layerCatalog({group, layerNamed("Logo", "a", true), layerNamed("Line", "b")}, "b"),
              "  - \"Layer\" (group)\n  - \"Logo\" (image)\n  - \"Line\" (shape, selected)\n");

    // Case does not matter, and "in" and "out" work without the "ease" prefix. An unknown or empty
    // name falls back to 3, the code of easeInOut, instead of failing.
    const std::pair<const char*, int> curves[] = {{"linear", 0}, {"EaseIn", 1},   {"in", 1},      {"easeOut", 2},
                                                  {"out", 2},    {"elastic", 4}, {"Bounce", 5},  {"easeInOut", 3},
                                                  {"wobble", 3}, {"", 3}};
    for (const auto& [name, code] : curves) EXPECT_EQ(SkorraAIPrompt::curveCode(name), code) << name;

    EXPECT_EQ(SkorraAIPrompt::examplePairs().size(), 4u);
    EXPECT_EQ(SkorraAIPrompt::placeholder(), "Ask Vesk a question or describe an animation\u2026");
}

TEST(SkorraAIPromptTexts, RegistersItsOwnAndTheKitsReferenceDocuments) {
    AIKnowledgeRegistry registry;
    SkorraAIPrompt::registerKnowledge(registry, QVKitBundle(), SkorraLocalizationBundle());
    // A set of source and topic pairs, so the checks below do not depend on the order of
    // registration.
    std::set<std::pair<std::string, std::string>> found;
    for (const AIKnowledgeEntry& entry : registry.allEntries()) found.emplace(entry.source, entry.topic.id);
    for (const auto& [source, topic] : std::vector<std::pair<std::string, std::string>>{
             {"Vantrel Timeline", "easing"}, {"Skorra", "skorra"},       {"Skorra", "stroke"},
             {"On-Screen Controls", "visibility"}, {"On-Screen Controls", "rotation"},
             {"On-Screen Controls", "position"}, {"Color", "color"}}) {
        EXPECT_TRUE(found.contains({source, topic})) << source << " / " << topic;
    }
    EXPECT_FALSE(found.contains({"Color", "easing"})) << "only the topics asked for";
}

TEST(SkorraAIPromptConvert, TargetsLayersAndPlacesKeyposesOnTheClip) {
    const std::vector<QVBezierPath> layers{layerNamed("Circle", "c"), layerNamed("Box", "b"), layerNamed("Line", "l")};
    // Times are in seconds on the 5-second clip passed below. -1 is held at 0, 2.5 becomes 2.5 / 5
    // = 0.5, and 7 would be 1.4 but is held at 1. The last keypose has text where the values
    // belong and is dropped, which leaves three.
    const json keys = json::array({{{"t", -1}, {"v", {0}}}, {{"t", 2.5}, {"v", {50}}}, {{"t", 7}, {"v", {100}}},
                                   {{"t", 1}, {"v", "not values"}}});
    auto converted = SkorraAIPrompt::convertOperations(
        answer({{{"lane", "Opacity"}, {"layer", "ALL"}, {"keyposes", keys}, {"curve", "linear"}}}), layers, "", 5, 0);
    ASSERT_FALSE(converted.error);
    // "ALL" turns the one operation into one per layer, in the order of the layers, so index 1
    // below is Box.
    ASSERT_EQ(converted.operations.size(), 3u);
    // A lane key is the lane's label, the character 0x1F and the layer's ID. The ID is joined on
    // as a separate string because a \x escape takes in all hex digits that follow it: "\x1Fb" in
    // one literal would be read as a single, too large character.
    EXPECT_EQ(converted.operations[1]["lane"], std::string("Opacity\x1F") + "b");
    const json& placed = converted.operations[0]["keyposes"];
    ASSERT_EQ(placed.size(), 3u);
    EXPECT_EQ(placed[0]["time"], 0.0);
    EXPECT_EQ(placed[1]["time"], 0.5);
    EXPECT_EQ(placed[2]["time"], 1.0);
    EXPECT_EQ(placed[0]["outgoing"]["curve"], 0);
    // The curve belongs to the stretch between two keyposes, so the last one has no outgoing
    // curve.
    EXPECT_FALSE(placed[2].contains("outgoing"));

    // A name, case aside; "selected" and no layer name go to the selected layer, else the first.
    const json one = json::array({{{"t", 0}, {"v", {1}}}});
    // Five operations go in and three come out: the one with an empty lane name and the one
    // without keyposes are skipped without an error.
    converted = SkorraAIPrompt::convertOperations(
        answer({{{"lane", "Enabled"}, {"layer", "box"}, {"keyposes", one}},
                {{"lane", "Fill Enabled"}, {"layer", "selected"}, {"keyposes", one}},
                {{"lane", "Stroke Width"}, {"keyposes", one}},
                {{"lane", ""}, {"keyposes", one}},
                {{"lane", "Opacity"}, {"keyposes", json::array()}}}),
        layers, "", 5, 0);
    ASSERT_EQ(converted.operations.size(), 3u);
    EXPECT_EQ(converted.operations[0]["lane"], std::string("Enabled\x1F") + "b");
    // No layer is selected here (the ID is empty), so "selected" falls back to the first layer,
    // Circle.
    EXPECT_EQ(converted.operations[1]["lane"], std::string("Fill Enabled\x1F") + "c");
    // The same kind of operation with "l" selected: an operation that names no layer now goes to
    // Line, not to the first layer.
    EXPECT_EQ(SkorraAIPrompt::convertOperations(answer({{{"lane", "Enabled"}, {"keyposes", one}}}), layers, "l", 5, 0)
                  .operations[0]["lane"],
              std::string("Enabled\x1F") + "l");
    // With no layers there is no first one to fall back on, so the operation is dropped.
    EXPECT_TRUE(SkorraAIPrompt::convertOperations(answer({{{"lane", "Enabled"}, {"keyposes", one}}}), {}, "", 5, 0)
                    .operations.empty());

    // A layer that is not there, or a name two layers share, is reported and nothing is changed.
    converted = SkorraAIPrompt::convertOperations(
        answer({{{"lane", "Enabled"}, {"layer", "box"}, {"keyposes", one}},
                {{"lane", "Enabled"}, {"layer", "Star"}, {"keyposes", one}}}),
        layers, "", 5, 0);
    // The operation for Box would be fine by itself, but one unknown name makes the whole answer
    // an error. The message quotes the name as the agent wrote it.
    ASSERT_TRUE(converted.error);
    EXPECT_NE(converted.error->find("\u201cStar\u201d"), std::string::npos);
    std::vector<QVBezierPath> twins = layers;
    // Names are compared without regard to case, so "Box" now fits both "Box" and "BOX", and the
    // converter reports this instead of picking one.
    twins[2].name = "BOX";
    converted = SkorraAIPrompt::convertOperations(answer({{{"lane", "Enabled"}, {"layer", "Box"}, {"keyposes", one}}}),
                                                  twins, "", 5, 0);
    ASSERT_TRUE(converted.error);
    EXPECT_NE(converted.error->find("Several layers"), std::string::npos);
}

// The plug-in on a host in memory, a draft state of its own and an agent the test answers.
class SkorraAIPromptRun : public ::testing::Test {
protected:
    // The main queue is emptied first so that work already waiting there does not run in the
    // middle of this test. The parameters must exist before setLayers can write to them. The
    // 4-second effect is the clip length the tests count with: t = 2 lands at 0.5.
    void SetUp() override {
        drainMainQueue();
        ASSERT_TRUE(plugin->addParameters(nullptr));
        FxInMemoryHost::Timing timing;
        timing.effectDuration = FxTime::fromSeconds(4);
        host.setTiming(timing);
    }

    // Writes the layers in their stored text form through the host, not through the plug-in.
    void setLayers(const std::vector<QVBezierPath>& layers) {
        host.hostSetValue(SkorraParameterID::layers, FxParameterValue(SkorraParameterTextFromLayerPaths(layers)));
    }
    // Parses the stored text afresh on each call, so a test has to call this again after a reply
    // to see the new layers.
    std::vector<QVBezierPath> layers() {
        return SkorraLayerPathsFromParameterText(QVReadCustomParamString(host.parameterRetrievalAPI(), 211));
    }
    // Parsing runs with exceptions turned off. Text that is not JSON, or not an object, gives an
    // empty object, so a test can look up a key before any state was written.
    json uiState() {
        const json state = json::parse(QVReadCustomParamString(host.parameterRetrievalAPI(), SkorraParameterID::uiState),
                                       nullptr, false);
        return state.is_object() ? state : json::object();
    }
    // Callers keep the timeline in a named variable for as long as they use the lane pointer.
    const QVLane* lane(const QVTimeline& timeline, const char* key) { return timeline.laneWithKey(key); }
    // A layer whose animation text does not parse gives an empty timeline, so looking up a lane
    // there yields null and not a crash.
    QVTimeline timelineOf(const QVBezierPath& layer) {
        return QVTimeline::timelineFromJSON(layer.animationJSON).value_or(QVTimeline{});
    }

    // The agent answers nothing by itself: it records the request and keeps the completion until
    // reply() calls it. That gap lets a test look at the state while a prompt is under way. The
    // selection is read when it is asked for, so a test sets it before run().
    SkorraAIPrompt::Services services() {
        SkorraAIPrompt::Services s;
        s.draft = &draft;
        s.selectedLayerID = [this] { return selected; };
        s.agent = [this](AIPluginAgent::SkorraTargetedRequest request, AIPluginCompletion completion) {
            requests.push_back(request);
            pending = std::move(completion);
        };
        return s;
    }
    void run(const std::string& prompt = "do it") {
        SkorraAIPrompt::run(*plugin, prompt, SkorraAIPrompt::productContext(), true, services());
    }
    // The completion is moved to a local first, because answering can start a follow-up prompt
    // that stores a new one in pending. Draining the main queue lets the work posted there finish
    // before the test looks at the result. A failed ASSERT here leaves this helper only, not the
    // test.
    void reply(std::optional<AIPluginResult> result, std::optional<AIPluginAgentError> error = std::nullopt) {
        ASSERT_TRUE(pending);
        auto completion = std::move(pending);
        completion(std::move(result), std::move(error));
        drainMainQueue();
    }

    // The host is declared before the plug-in, which is built on it, and so is also destroyed
    // after it.
    FxInMemoryHost host;
    std::unique_ptr<SkorraPlugin> plugin = std::make_unique<SkorraPlugin>(host);
    AIDraftState draft;
    std::optional<std::string> selected;
    std::vector<AIPluginAgent::SkorraTargetedRequest> requests;
    AIPluginCompletion pending;
};

TEST_F(SkorraAIPromptRun, MergesTheAnswerIntoTheNamedLayersAsOneUndoStep) {
    setLayers({layerNamed("Line", "l"), layerNamed("Box", "b")});
    selected = "b";
    run();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(draft.isRouting.get());
    // The 4 seconds come from the timing set in SetUp.
    EXPECT_EQ(requests[0].clipDurationSeconds, 4);
    EXPECT_TRUE(requests[0].supportsLayerCreation);
    EXPECT_EQ(requests[0].layerCatalog, "  - \"Line\" (shape)\n  - \"Box\" (shape, selected)\n");
    EXPECT_EQ(requests[0].propertyCatalog, SkorraAIPrompt::propertyCatalog());

    // Counted after setLayers and run, so the difference below is the answer's alone: two layers
    // change, yet one undo step is added.
    const std::size_t steps = host.undoStepCount();
    // The first operation names Line. The second names no layer and goes to the selected one, Box.
    reply(AIPluginResult::mutation(answer(
        {{{"lane", "Opacity"}, {"layer", "Line"}, {"curve", "easeOut"},
          {"keyposes", {{{"t", 0}, {"v", {0}}}, {{"t", 2}, {"v", {100}}}}}},
         {{"lane", "Stroke Solid"}, {"keyposes", {{{"t", 0}, {"v", {0.5, 0.5, 0.5, 0.5}}}}}}})));
    EXPECT_FALSE(draft.isRouting.get());
    EXPECT_FALSE(draft.routingError.get());
    EXPECT_TRUE(draft.didCompleteMutation.get());
    EXPECT_EQ(host.undoStepCount(), steps + 1);

    const auto stored = layers();
    const QVTimeline line = timelineOf(stored[0]);
    const QVTimeline box = timelineOf(stored[1]);
    const QVLane* opacity = lane(line, "Opacity");
    ASSERT_NE(opacity, nullptr);
    ASSERT_EQ(opacity->keyposes.size(), 2u);
    EXPECT_TRUE(opacity->enabled);
    // 2 seconds of a 4-second clip.
    EXPECT_DOUBLE_EQ(opacity->keyposes[1].time, 0.5);
    EXPECT_EQ(opacity->keyposes[0].outgoing->curve, 2);
    // The colour is stored in linear light; a single keypose is a constant.
    const QVLane* stroke = lane(box, "Stroke Solid");
    ASSERT_NE(stroke, nullptr);
    EXPECT_FALSE(stroke->enabled);
    ASSERT_EQ(stroke->keyposes[0].values.size(), 4u);
    // The sRGB value 0.5 in linear light is ((0.5 + 0.055) / 1.055) ^ 2.4, about 0.214. The fourth
    // value, alpha, is not a colour and stays 0.5.
    EXPECT_NEAR(stroke->keyposes[0].values[0], 0.214, 1e-3);
    EXPECT_NEAR(stroke->keyposes[0].values[3], 0.5, 1e-9);
    EXPECT_EQ(box.laneWithKey("Opacity"), nullptr) << "untouched lanes stay as they were";
    // Animated lanes show on the Advanced tab.
    EXPECT_EQ(uiState()["activeTab"], 1);
}

TEST_F(SkorraAIPromptRun, ConvertsOnlyTheColourValuesTheAnswerWrote) {
    // The layer's colour is already linear; an answer that gives only red and green leaves the rest.
    QVBezierPath line = layerNamed("Line", "l");
    // The colour has to be written into the layer's own timeline before setLayers stores it, so
    // that the answer meets values that are there already.
    const QVTimeline seeded = SkorraLayerTimelineForPath(&line, SkorraPlugin::availableLanes());
    auto changed = QVTimelineSettingValuesNearestFraction(seeded, "Stroke Solid", 0, {0.2, 0.3, 0.04, 1});
    ASSERT_TRUE(changed);
    SkorraApplyTimelineToPath(&*changed, &line);
    setLayers({line});
    run();
    // Two of the four values are given: red 1 stays 1 and green 0.5 becomes about 0.214.
    reply(AIPluginResult::mutation(answer({{{"lane", "Stroke Solid"}, {"keyposes", {{{"t", 0}, {"v", {1, 0.5}}}}}}})));
    const QVTimeline stored = timelineOf(layers()[0]);
    const QVLane* stroke = lane(stored, "Stroke Solid");
    ASSERT_NE(stroke, nullptr);
    EXPECT_NEAR(stroke->keyposes[0].values[0], 1, 1e-9);
    EXPECT_NEAR(stroke->keyposes[0].values[1], 0.214, 1e-3);
    // Converting the stored 0.04 a second time would give 0.04 / 12.92, about 0.003, far outside
    // the tolerance.
    EXPECT_NEAR(stroke->keyposes[0].values[2], 0.04, 1e-9) << "kept from before, not converted again";
    EXPECT_EQ(uiState().value("activeTab", 0), 0) << "a constant does not switch the tab";
}

TEST_F(SkorraAIPromptRun, ReportsEveryFailureAndChangesNothing) {
    setLayers({layerNamed("Line", "l")});
    const auto before = layers();
    struct Case {
        std::optional<AIPluginResult> result;
        std::optional<AIPluginAgentError> error;
        std::string text;
    };
    // In order: an error from the agent, shown in its own words; neither a result nor an error; an
    // answer without operations; a lane that does not exist; and an SVG with no shapes.
    const Case cases[] = {
        {std::nullopt, AIPluginAgentError{"agent", 3, "The model is not installed."}, "The model is not installed."},
        {std::nullopt, std::nullopt, "Empty AI response."},
        {AIPluginResult::mutation("{}"), std::nullopt, "The AI couldn't resolve that to an editable property."},
        {AIPluginResult::mutation(answer({{{"lane", "Wiggle"}, {"keyposes", {{{"t", 0}, {"v", {1}}}}}}})),
         std::nullopt, "AI returned changes for properties that aren't available here."},
        {AIPluginResult::create("<svg></svg>", std::nullopt), std::nullopt, "The AI couldn't produce a drawable shape."},
    };
    // The cases share one plug-in and one draft state, so they also show that a failed prompt does
    // not block the next one and that its error text is replaced.
    for (const Case& c : cases) {
        run();
        reply(c.result, c.error);
        EXPECT_FALSE(draft.isRouting.get());
        EXPECT_EQ(draft.routingError.get().value_or(""), c.text);
        EXPECT_EQ(layers(), before);
    }
    run();
    // An answer in words goes to pendingAnswer, apart from the error text.
    reply(AIPluginResult::answer("Basic timing eases between two values."));
    EXPECT_EQ(draft.pendingAnswer.get().value_or(""), "Basic timing eases between two values.");
}

TEST_F(SkorraAIPromptRun, DrawsNewLayersFromSVGAndAnimatesThemWithoutDrawingAgain) {
    setLayers({layerNamed("Old", "o")});
    run();
    // A single shape becomes a plain layer called "Drawing", whatever its id says, and is put in
    // front of the existing layers.
    reply(AIPluginResult::create(
        R"(<svg viewBox="0 0 1920 1080"><path id="tip" d="M0 0 L100 100" stroke="#fff" stroke-width="2" fill="none"/></svg>)",
        std::nullopt));
    auto stored = layers();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "Drawing");
    // The stroke width of 2 is raised to 8 for this 1920-wide drawing, while the 12 further down
    // is kept.
    EXPECT_FLOAT_EQ(stored[0].strokeWidth, 8);
    EXPECT_FALSE(stored[0].layerID.empty());
    EXPECT_EQ(stored[1].name, "Old");
    EXPECT_TRUE(draft.didCompleteMutation.get());

    // Three shapes become a group with numbered members, then the follow-up prompt animates them.
    run();
    reply(AIPluginResult::create(R"(<svg viewBox="0 0 1920 1080">
        <rect x="0" y="0" width="10" height="10" fill="#f00"/>
        <rect x="20" y="0" width="10" height="10" stroke="#0f0" stroke-width="12" fill="none"/>
        <circle cx="50" cy="50" r="5" fill="#00f"/></svg>)",
                                 std::string("Spin them")));
    stored = layers();
    // The two layers from before, the new group and its three members.
    ASSERT_EQ(stored.size(), 6u);
    EXPECT_TRUE(stored[0].isGroup);
    EXPECT_EQ(stored[0].name, "Drawing");
    EXPECT_EQ(stored[1].name, "Drawing 1");
    EXPECT_EQ(stored[3].name, "Drawing 3");
    // Membership is recorded through the group's groupID, not its layerID.
    EXPECT_EQ(stored[1].parentGroupID, stored[0].groupID);
    EXPECT_FLOAT_EQ(stored[2].strokeWidth, 12);
    // Two calls of run() and one request the plug-in sent itself, from the follow-up text given
    // with the SVG. That one offers no layer creation, so it can animate the new layers but not
    // start another drawing.
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[2].prompt, "Spin them");
    EXPECT_FALSE(requests[2].supportsLayerCreation);
}

TEST_F(SkorraAIPromptRun, ACoordinateTooLargeForTheLayersLosesOnlyItsShape) {
    setLayers({layerNamed("Old", "o")});
    run();
    // 1e308 fits a double but not a float, which ends at about 3.4e38. The path with that point is
    // left out and the red rectangle stays; being the one shape left, it gets no group.
    reply(AIPluginResult::create(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 160 90">)"
                                 R"(<rect x="10" y="15" width="60" height="60" fill="#ff0000"/>)"
                                 R"(<path d="M100 20 L1e308 45 L100 70 Z" fill="#0000ff"/></svg>)",
                                 std::nullopt));
    auto stored = layers();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].name, "Drawing");
    EXPECT_EQ(stored[0].fillR, 1.0f);
    EXPECT_EQ(stored[1].name, "Old");

    // The next edit keeps both.
    run();
    // Editing Old reads and writes the whole list again, so this also shows that the stored
    // drawing can still be parsed.
    reply(AIPluginResult::mutation(
        answer({{{"lane", "Opacity"}, {"layer", "Old"}, {"keyposes", {{{"t", 0}, {"v", {0}}}, {{"t", 2}, {"v", {100}}}}}}})));
    stored = layers();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_NE(timelineOf(stored[1]).laneWithKey("Opacity"), nullptr);
}

TEST(SkorraAIPromptMarkers, ReadsTheMarkersAnElementsIDAsksFor) {
    struct Case {
        const char* id;
        std::uint8_t start, end;
        const char* name;
    };
    // A tilde in front asks for a start marker and one behind for an end marker. With two words
    // the first names the start and the second the end; a single word serves both. Case, hyphens
    // and outer spaces do not matter for the match. Without a tilde, or with an unknown word, the
    // markers stay 0. The name loses its tildes and outer spaces but keeps its case and hyphen.
    const Case cases[] = {
        {"arrow~", 0, kSkorraMarkerArrow, "arrow"},
        {"~arrow", kSkorraMarkerArrow, 0, "arrow"},
        {"~arrow~", kSkorraMarkerArrow, kSkorraMarkerArrow, "arrow"},
        {"~circle arrow~", kSkorraMarkerCircle, kSkorraMarkerArrow, "circle arrow"},
        {"~Square-Arrowhead~", kSkorraMarkerSquare, kSkorraMarkerArrowhead, "Square-Arrowhead"},
        {" ~ line ~ ", kSkorraMarkerLine, kSkorraMarkerLine, "line"},
        {"star~", 0, 0, "star"},
        {"arrow", 0, 0, "arrow"},
        {"~", 0, 0, ""},
        {"", 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const SkorraAIPrompt::MarkerRequest request = SkorraAIPrompt::markersFromElementID(c.id);
        EXPECT_EQ(request.startMarker, c.start);
        EXPECT_EQ(request.endMarker, c.end);
        EXPECT_EQ(request.name, c.name);
    }
}

TEST_F(SkorraAIPromptRun, HonoursTheRulesTheDrawingPromptGivesForSVG) {
    run();
    // No layers were set, so all that is stored afterwards comes from this SVG: three shapes and
    // their group.
    reply(AIPluginResult::create(
        R"svg(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 100 100">)svg"
        R"svg(<path id="arrow~" d="M10 50 L90 50" fill="none" stroke="teal" stroke-width="5" stroke-linecap="round" )svg"
        R"svg(stroke-linejoin="round"/><path id="~circle arrow~" d="M10 80 L90 80" fill="gold" stroke="crimson" )svg"
        R"svg(stroke-width="5"/><path id="check" d="M20 30 L35 45 L70 15" fill="none" stroke="#2ecc40" )svg"
        R"svg(stroke-width="5" stroke-linecap="round" stroke-linejoin="round"/></svg>)svg",
        std::nullopt));
    EXPECT_FALSE(draft.routingError.get());
    const auto stored = layers();
    ASSERT_EQ(stored.size(), 4u);
    EXPECT_TRUE(stored[0].isGroup);
    // The members are in the reverse order of the SVG: the element written last, which SVG paints
    // on top, comes first.
    const QVBezierPath& check = stored[1];
    const QVBezierPath& circleArrow = stored[2];
    const QVBezierPath& arrow = stored[3];
    EXPECT_EQ(arrow.name, "arrow");
    EXPECT_TRUE(arrow.strokeEnabled);
    EXPECT_FALSE(arrow.fillEnabled);
    // Teal's green is 128 of 255. The layer's own colour fields keep this value as it is, unlike
    // the lane values above, which are turned into linear light.
    EXPECT_NEAR(arrow.strokeG, 128 / 255.0f, 1e-6) << "teal";
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((std::array{arrow.startMarker, arrow.endMarker}), (std::array{kSkorraMarkerNone, kSkorraMarkerArrow}));
    // Round is stored as 1 for both the cap and the join.
    EXPECT_EQ((std::array{arrow.lineCap, arrow.lineJoin}), (std::array<std::uint8_t, 2>{1, 1}));
    EXPECT_EQ(circleArrow.name, "circle arrow");
    EXPECT_EQ((std::array{circleArrow.startMarker, circleArrow.endMarker}),
              (std::array{kSkorraMarkerCircle, kSkorraMarkerArrow}));
    EXPECT_TRUE(circleArrow.fillEnabled);
    EXPECT_NEAR(circleArrow.fillG, 215 / 255.0f, 1e-6) << "gold";
    EXPECT_TRUE(circleArrow.strokeEnabled);
    EXPECT_NEAR(circleArrow.strokeR, 220 / 255.0f, 1e-6) << "crimson";
    EXPECT_EQ(check.lineCap, 1);
    EXPECT_EQ(check.endMarker, kSkorraMarkerNone);

    // SVG that would draw nothing is an error, not an empty success.
    const auto before = layers();
    // Three ways to draw nothing: no paint at all, a hidden element, and an arrow marker on a path
    // without a stroke. SVG's default stroke is none, and asking for a marker does not make up for
    // it.
    for (const char* nothing : {R"(<svg viewBox="0 0 10 10"><path d="M1 1 L5 5" fill="none" stroke="none"/></svg>)",
                                R"(<svg viewBox="0 0 10 10"><rect width="5" height="5" display="none"/></svg>)",
                                R"(<svg viewBox="0 0 10 10"><path id="arrow~" d="M1 1 L5 5" fill="none"/></svg>)"}) {
        SCOPED_TRACE(nothing);
        run();
        reply(AIPluginResult::create(nothing, std::nullopt));
        EXPECT_EQ(draft.routingError.get().value_or(""), "The AI couldn't produce a drawable shape.");
        EXPECT_EQ(layers(), before);
    }
}

TEST_F(SkorraAIPromptRun, DropsAnAnswerThatArrivesAfterTheEffectIsGone) {
    setLayers({layerNamed("Line", "l")});
    run();
    // The fixture still holds the completion and the draft state, so the answer can arrive after
    // the plug-in is destroyed. It must then be ignored, which is why isRouting is still true
    // afterwards.
    plugin.reset();
    reply(AIPluginResult::answer("late"));
    EXPECT_TRUE(draft.isRouting.get()) << "nothing touched the state";
    EXPECT_FALSE(draft.pendingAnswer.get());
}

}  // namespace
}  // namespace vantrel
