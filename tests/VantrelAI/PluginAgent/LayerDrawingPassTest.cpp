/*
 * Exercises the pass that turns a prompt into an SVG drawing and an optional animation
 * instruction. A cloud provider gets a structured call and its JSON reply is parsed, while the
 * local provider gets a free-text request and the document is cut out of the prose it returns. The
 * two roads also decide on animation differently: the cloud reply says so itself, but locally only
 * cue words in the user's prompt count. Both end in a LayerDraft, or in an error whose type tells
 * an unreachable service, a malformed reply and an unusable drawing apart.
 */
#include "VantrelAI/PluginAgent/LayerDrawingPass.hpp"

#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

#include "VantrelAI/Providers/LocalLLM.hpp"

#include "ScriptedModel.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace vantrel::AIPluginAgent {
namespace {

using nlohmann::json;

TEST(LayerDrawingPass, SchemaAndPrompts) {
    // JSON objects compare without regard to key order, but arrays do not, so the order of the
    // required list is checked as well.
    EXPECT_EQ(drawLayersSchema(), json::parse(R"({"type": "object", "additionalProperties": false,
      "required": ["svg", "animate", "animation_prompt"],
      "properties": {"svg": {"type": "string"}, "animate": {"type": "boolean"}, "animation_prompt": {"type": "string"}}})"));
    EXPECT_EQ(drawLayersSchema()["required"], json::parse(R"(["svg", "animate", "animation_prompt"])"));

    std::string prompt = layerDrawingPrompt("a motion-graphics title tool");
    EXPECT_EQ(prompt.rfind("You draw new vector shapes for a motion-graphics title tool by emitting an SVG document.", 0), 0u);
    // Each search starts where the last marker was found, so the markers must appear in this order
    // and not merely somewhere in the prompt.
    std::size_t at = 0;
    for (const char* marker : {"SVG rules (follow exactly):", "viewBox", "<polyline>", "currentColor", "id=\"arrow~\"",
                               "id=\"~circle arrow~\"", "stroke-linejoin", "red #e23b3b", "purple #9c27b0", "pink #ff5fa2",
                               "\nanimate:", "\"reveal the stroke drawing on over the first second\""}) {
        SCOPED_TRACE(marker);
        std::size_t found = prompt.find(marker, at);
        ASSERT_NE(found, std::string::npos);
        at = found;
    }
    // The local prompt is the shared one plus a closing rule, since the local reply is the
    // document itself and not a JSON object that wraps it.
    EXPECT_EQ(layerDrawingLocalSystem("X"), layerDrawingPrompt("X") +
                                                "\n\nOutput ONLY the SVG document: start with `<svg` and end with "
                                                "`</svg>`. No JSON, no code fences, no commentary.");
}

// The extractor takes everything from the first opening tag to the last closing tag after it,
// ignoring case but returning the text as written. That is why two documents come back as one
// piece with the words between them, and why a closing tag that stands before the opening one does
// not count.
TEST(LayerDrawingPass, ExtractsTheDocument) {
    struct Case {
        const char* name;
        std::string reply;
        // Stays empty when no complete document can be cut out.
        std::optional<std::string> expected;
    };
    const std::string doc = "<svg viewBox=\"0 0 100 100\"><path d=\"M0 0\"/></svg>";
    const Case cases[] = {
        {"fenced", "```svg\n" + doc + "\n```\nHope this helps.", doc},
        {"capitals keep their case", "Here: <SVG viewBox=\"0 0 1 1\"></Svg>  ", "<SVG viewBox=\"0 0 1 1\"></Svg>"},
        {"two documents and the text between", doc + "\nand\n" + doc + " end", doc + "\nand\n" + doc},
        {"stray closing tag before the document", "</svg> oops " + doc, doc},
        {"no closing tag", "  <svg viewBox=\"0 0 1 1\"><path/>  ", std::nullopt},
        {"no tags", "I can't draw that.", std::nullopt},
        {"closing tag only before the opening", "</svg> then <svg viewBox=\"0 0 1 1\">", std::nullopt},
        {"empty", "", std::nullopt},
        {"unfinished opening tag at the end", "text <sv", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(extractSVGDocument(c.reply), c.expected);
    }
}

TEST(LayerDrawingPass, AnimationCues) {
    // Cues are plain substrings matched without case. This gives wanted hits such as SPINNING, and
    // also accepts hits inside longer words.
    const std::pair<const char*, bool> cases[] = {
        {"draw a circle that fades in", true},
        {"a red arrow", false},
        {"a star with a golden appearance", true},  // "appear" inside a longer word
        {"Draw-On a check mark", true},
        {"underline the secondary title", true},    // "second" inside a longer word
        {"a blue square, SPINNING", true},
        {"a green rectangle", false},
        {"", false},
    };
    for (const auto& [prompt, expected] : cases) {
        SCOPED_TRACE(prompt);
        EXPECT_EQ(promptRequestsAnimation(prompt), expected);
    }
}

TEST(LayerDrawingPass, LocalRoadAsksForTheBareDocument) {
    ScriptedModel scripted;
    // The reply wraps the drawing in a thinking section and a code fence, and both must be gone
    // from the draft.
    scripted.answer("", "", "<think>A circle, centred.</think>\n```svg\n<svg viewBox=\"0 0 100 100\"><circle r=\"40\"/></svg>\n```");
    AgentFreeText road{scripted.localRunner(), "qwen-small"};
    // Passed in only to show that the local road makes no structured call.
    ScriptedModel cloudUnused;

    LayerDraft draft = generateLayers(cloudUnused.model(AIProvider::local), road, "a circle that fades in", "a title tool");
    EXPECT_EQ(draft.svg, "<svg viewBox=\"0 0 100 100\"><circle r=\"40\"/></svg>");
    // The instruction is the user's whole prompt, taken over because "fades in" is a cue.
    EXPECT_EQ(draft.animatePrompt, "a circle that fades in");
    EXPECT_TRUE(cloudUnused.calls().empty());

    auto requests = scripted.localRequests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].modelID, "qwen-small");
    EXPECT_EQ(requests[0].system, layerDrawingLocalSystem("a title tool"));
    EXPECT_EQ(requests[0].schemaText, "");
    // Thinking is on for this road, unlike the cloud call further down.
    EXPECT_TRUE(requests[0].enableThinking);
    EXPECT_EQ(scripted.calls()[0].userMessage, "a circle that fades in");

    // The model's words never decide the animation on this road.
    ScriptedModel moving;
    // The reply claims a spin, but "a red arrow" holds no cue, so the draft has no animation.
    moving.answer("", "", "<svg><path/></svg> I animated it to spin!");
    EXPECT_EQ(generateLayers(moving.model(AIProvider::local), {moving.localRunner(), ""}, "a red arrow", "X").animatePrompt,
              std::nullopt);
}

// processFreeText reads the runner at the moment it is called. The first two results therefore
// keep the scripted runner after it has been cleared, and the third, made while none was set,
// holds a null pointer instead of throwing.
TEST(LayerDrawingPass, ProcessFreeTextRoad) {
    ScriptedModel scripted;
    auto runner = scripted.localRunner();
    auto previous = LocalLLM::runner();
    LocalLLM::setRunner(runner);
    AgentFreeText road = processFreeText(AIRequestContext{AIProvider::local, std::nullopt});
    AgentFreeText chosen = processFreeText(AIRequestContext{AIProvider::local, std::string("tiny")});
    LocalLLM::setRunner(nullptr);
    AgentFreeText none = processFreeText(AIRequestContext{AIProvider::local, std::string("tiny")});
    // Restores the process-wide runner before the checks, so later tests find it as it was.
    LocalLLM::setRunner(previous);
    EXPECT_EQ(road.runner, runner);
    EXPECT_EQ(road.modelID, "");
    EXPECT_EQ(chosen.modelID, "tiny");
    EXPECT_EQ(none.runner, nullptr);
}

TEST(LayerDrawingPass, LocalRoadFailures) {
    ScriptedModel scripted;
    // Written as try and catch instead of EXPECT_THROW because the kind and the user-facing text
    // are checked too.
    try {
        // A default AgentFreeText has no runner, which the pass reports as an unreachable service
        // before it asks for anything.
        generateLayers(scripted.model(AIProvider::local), AgentFreeText{}, "a star", "X");
        FAIL() << "expected localUnavailable";
    } catch (const AITransformError& error) {
        EXPECT_EQ(error.kind(), AITransformError::Kind::localUnavailable);
        EXPECT_STREQ(error.what(), "Couldn't reach the on-device model service.");
    }

    ScriptedModel prose;
    // An opening tag without a closing one is not a document, even after the thinking section is
    // removed.
    prose.answer("", "", "<think>hmm</think>Sorry, I can only describe a star: <svg viewBox=\"0 0 1 1\">");
    try {
        generateLayers(prose.model(AIProvider::local), {prose.localRunner(), ""}, "a star", "X");
        FAIL() << "expected noDocument";
    } catch (const LayerDrawingError& error) {
        EXPECT_EQ(error.kind(), LayerDrawingError::Kind::noDocument);
        EXPECT_STREQ(error.what(), "The AI's reply held no SVG drawing. Try again.");
    }

    ScriptedModel huge;
    // The two tags add 11 characters to a body that already fills the limit, so the document is
    // over it by 11.
    huge.answer("", "", "<svg>" + std::string(kMaximumSVGBytes, 'x') + "</svg>");
    try {
        generateLayers(huge.model(AIProvider::local), {huge.localRunner(), ""}, "a star", "X");
        FAIL() << "expected tooLarge";
    } catch (const LayerDrawingError& error) {
        EXPECT_EQ(error.kind(), LayerDrawingError::Kind::tooLarge);
    }

    ScriptedModel broken;
    // An error from the runner itself is passed on and not turned into a LayerDrawingError.
    broken.failWith("helper timed out");
    EXPECT_THROW(generateLayers(broken.model(AIProvider::local), {broken.localRunner(), ""}, "a star", "X"), std::runtime_error);
}

TEST(LayerDrawingPass, CloudRoadSendsTheToolCall) {
    for (auto [provider, model] : {std::pair{AIProvider::anthropic, "claude-haiku-4-5-20251001"},
                                   std::pair{AIProvider::openai, "gpt-4o-mini"}}) {
        ScriptedModel scripted;
        // Both strings carry blanks at their ends, which the draft must not keep.
        scripted.answer("draw_layers", "",
                        R"({"svg": "\n  <svg viewBox=\"0 0 100 100\"><path id=\"arrow~\"/></svg>\n ", "animate": true,
                            "animation_prompt": " reveal the stroke drawing on over the first second "})");
        // The empty free-text road does no harm here, because a cloud provider never uses it.
        LayerDraft draft = generateLayers(scripted.model(provider), AgentFreeText{}, "an arrow that draws on", "a title tool");
        EXPECT_EQ(draft, (LayerDraft{"<svg viewBox=\"0 0 100 100\"><path id=\"arrow~\"/></svg>",
                                     "reveal the stroke drawing on over the first second"}));
        auto calls = scripted.calls();
        ASSERT_EQ(calls.size(), 1u);
        // The long drawing rules travel in the cached prefix and the system text is one short
        // sentence, so the part that can be cached stays the same for every prompt with the same
        // product context.
        EXPECT_EQ(calls[0].system, "Produce the SVG for the user's request.");
        EXPECT_EQ(calls[0].cachedSystemPrefix, layerDrawingPrompt("a title tool"));
        EXPECT_EQ(calls[0].userMessage, "an arrow that draws on");
        EXPECT_EQ(calls[0].schemaDescription, "Emit an SVG document for the requested shape, and whether to animate it.");
        EXPECT_EQ(calls[0].jsonSchema, drawLayersSchema());
        EXPECT_EQ(calls[0].modelOverride, model);
        // The drawing call runs on the small model named above and without thinking.
        EXPECT_FALSE(calls[0].enableThinking);
    }
}

TEST(LayerDrawingPass, CloudReplies) {
    struct Case {
        const char* name;
        const char* reply;
        LayerDraft expected;
    };
    // The parser is lenient about content and strict about form. A field of the wrong type reads
    // as missing, and an array root gives an empty draft.
    const Case cases[] = {
        {"blank instruction is no animation", R"({"svg": "<svg/>", "animate": true, "animation_prompt": "  \n"})", {"<svg/>", std::nullopt}},
        {"animate false ignores the instruction", R"({"svg": "<svg/>", "animate": false, "animation_prompt": "spin it"})", {"<svg/>", std::nullopt}},
        {"animate as a string is false", R"({"svg": "<svg/>", "animate": "true", "animation_prompt": "spin it"})", {"<svg/>", std::nullopt}},
        {"array root", R"([1, 2])", {"", std::nullopt}},
        {"wrong types", R"({"svg": 5, "animate": true, "animation_prompt": 7})", {"", std::nullopt}},
        {"empty svg reaches the plug-in", R"({"svg": "", "animate": false, "animation_prompt": ""})", {"", std::nullopt}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseDrawLayersReply(c.reply), c.expected);
    }
    // Cut-off JSON throws, and so does valid JSON whose root is a bare string or number.
    for (const char* broken : {"not json", "\"<svg/>\"", "42", "{\"svg\": \"<svg/>\"", ""}) {
        SCOPED_TRACE(broken);
        EXPECT_THROW(parseDrawLayersReply(broken), ReplyError);
    }
    // The body fills the limit with blanks that lie inside the tags, so trimming the ends cannot
    // shorten it. The missing animate fields do not matter, since the size alone is enough to
    // throw.
    json big = {{"svg", "<svg>" + std::string(kMaximumSVGBytes, ' ') + "x</svg>"}};
    EXPECT_THROW(parseDrawLayersReply(big.dump()), LayerDrawingError);
}

}  // namespace
}  // namespace vantrel::AIPluginAgent
