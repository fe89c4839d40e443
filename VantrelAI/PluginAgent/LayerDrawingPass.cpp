/*
 * Turns a drawing request into an SVG draft by one of two roads, chosen from the active provider
 * in generateLayers. The local road asks for free text, cuts the document out with
 * extractSVGDocument and judges motion from the user's own words. The other road sends a schema
 * and lets parseDrawLayersReply read the drawing and the motion decision from JSON. Both roads
 * apply the same size limit before a draft is returned, and neither checks the markup itself.
 */
#include "VantrelAI/PluginAgent/LayerDrawingPass.hpp"

#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/PluginAgent/AIPluginAgentTypes.hpp"
#include "VantrelAI/PluginAgent/AgentJSON.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace vantrel::AIPluginAgent {
namespace {

// Cues must be lower case, since they are looked up in a lower-cased prompt, and they match inside
// words: "animat" covers "animate", "animated" and "animation". The 22 must equal the number of
// cues listed: a larger size would add empty views, and an empty cue is found in every string, so
// every prompt would count as a request for motion.
constexpr std::array<std::string_view, 22> kAnimationCues = {
    "draw on", "drawing on", "draw-on", "write on", "writing on", "reveal",   "animat", "fade",
    "spin",    "rotate",     "slide",   "grow",     "shrink",     "pop in",   "bounce", "wipe",
    "appear",  "over the first", "over 1", "over a", "seconds", "second"};

// Works byte by byte and keeps the length, so an offset found in the result is valid in the
// original text; extractSVGDocument relies on this. The lambda takes unsigned char because
// std::tolower is undefined for negative values, which bytes beyond ASCII can be as plain char.
std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// Counts bytes, not characters; a document of exactly 1048576 bytes still passes.
void checkSize(const std::string& svg) {
    if (svg.size() > kMaximumSVGBytes)
        throw LayerDrawingError(LayerDrawingError::Kind::tooLarge, "The AI's drawing is too large to use. Ask for a simpler shape.");
}

}  // namespace

std::string layerDrawingPrompt(std::string_view productContext) {
    std::string text = "You draw new vector shapes for ";
    text += productContext;
    text += R"( by emitting an SVG document. The host parses the SVG into editable layers and keeps the stroke and fill you give each element.

SVG rules (follow exactly):
- Exactly one <svg> element with a viewBox (e.g. viewBox="0 0 100 100"). Choose proportions that suit the shape and centre the art with a small margin.
- Only these elements: <path>, <rect>, <circle>, <ellipse>, <line>, <polygon>, <polyline>. No <text>, <image>, <use>, gradients, filters, CSS or <marker>.
- Every element carries explicit presentation attributes: stroke (a hex colour such as #00cc44, or a CSS colour name), stroke-width, and fill ("none" for line art, or a colour). Never use currentColor.
- Line art (arrows, lines, open paths, underlines, check marks, scribbles) uses fill="none" with a visible stroke; solid shapes set fill.
- Never draw arrowheads or other end decorations as geometry. Ask for the native stroke marker through the element's id instead: a leading tilde puts a marker at the start of the line, a trailing tilde at its end. Marker names: arrow, circle, square, arrowhead, line. Examples: id="arrow~" (end), id="~arrow" (start), id="~arrow~" (both ends), id="~circle arrow~" (circle at the start, arrow at the end). So "a line with an arrow" is ONE open <path> or <line> with id="arrow~".
- Use round stroke-linecap and stroke-linejoin for hand-drawn shapes unless the user asks otherwise.
- Stroke width: clearly visible, never a hairline - roughly 3-6% of the larger side of the viewBox (about 3-6 in a "0 0 100 100" viewBox); scale it to the viewBox you choose.
- Colour: use the exact colour the user names, with these values: red #e23b3b, orange #ff8c00, yellow #ffd400, green #2ecc40, teal #00b3a4, blue #2563eb, purple #9c27b0 (a red-and-blue violet, not plain blue), pink #ff5fa2. An explicit hex value from the user always wins. When no colour is named, pick one sensible colour.

animate: true ONLY when the user asked for motion or a reveal over time (e.g. "drawing on", "fade in", "slide in", "spin"). When true, animation_prompt is a short, standalone instruction that refers to "the shape", e.g. "reveal the stroke drawing on over the first second". For a static shape, animate is false and animation_prompt is "".)";
    return text;
}

// Reuses the full drawing rules and adds the output format last. That ending asks for a bare
// document, which leaves no field for the animation decision, so generateLayers takes it from the
// prompt instead.
std::string layerDrawingLocalSystem(std::string_view productContext) {
    return layerDrawingPrompt(productContext) + "\n\nOutput ONLY the SVG document: start with `<svg` and end with " +
           "`</svg>`. No JSON, no code fences, no commentary.";
}

const nlohmann::json& drawLayersSchema() {
    static const nlohmann::json schema = {
        {"type", "object"},
        {"additionalProperties", false},
        {"required", {"svg", "animate", "animation_prompt"}},
        {"properties",
         {{"svg", {{"type", "string"}}}, {"animate", {{"type", "boolean"}}}, {"animation_prompt", {{"type", "string"}}}}}};
    return schema;
}

bool promptRequestsAnimation(std::string_view prompt) {
    // Unicode lower-casing changes nothing the ASCII cues can match.
    std::string lower = asciiLower(prompt);
    return std::any_of(kAnimationCues.begin(), kAnimationCues.end(),
                       [&](std::string_view cue) { return lower.find(cue) != std::string::npos; });
}

std::optional<std::string> extractSVGDocument(std::string_view text) {
    std::string lower = asciiLower(text);
    // No closing bracket in the search text, so a tag with attributes such as a viewBox matches
    // too.
    std::size_t open = lower.find("<svg");
    if (open == std::string::npos) return std::nullopt;
    // Searching from the end keeps nested <svg> elements whole.
    std::size_t close = lower.rfind("</svg>");
    if (close == std::string::npos || close < open) return std::nullopt;
    // The 6 is the length of "</svg>". In "Here: <SVG a></svg> ok" the opening tag is at 6 and the
    // closing one at 13, so 13 characters are cut from offset 6: "<SVG a></svg>".
    return std::string(text.substr(open, close + 6 - open));
}

LayerDraft parseDrawLayersReply(std::string_view replyJSON) {
    auto parsed = AgentJSON::parse(replyJSON);
    if (!parsed || !(parsed->is_object() || parsed->is_array()))
        throw ReplyError(ReplyError::Kind::notJSON, "The AI's reply couldn't be read. Try again.", "draw_layers reply is not JSON");
    LayerDraft draft;
    if (const auto* svg = AgentJSON::member(*parsed, "svg"); svg && svg->is_string())
        draft.svg = trimWhitespaceAndNewlines(svg->get<std::string>());
    // Runs after trimming, so white space around the document doesn't count towards the limit.
    checkSize(draft.svg);
    const auto* animate = AgentJSON::member(*parsed, "animate");
    // The type test must come before get<bool>(), which throws on another type. A string such as
    // "true" therefore counts as no motion.
    bool wantsMotion = animate && animate->is_boolean() && animate->get<bool>();
    std::string instruction;
    if (const auto* text = AgentJSON::member(*parsed, "animation_prompt"); text && text->is_string())
        instruction = trimWhitespaceAndNewlines(text->get<std::string>());
    // Motion needs both members: an instruction sent with animate false is dropped, and animate
    // true with a blank instruction gives a static shape.
    if (wantsMotion && !instruction.empty()) draft.animatePrompt = instruction;
    return draft;
}

LayerDraft generateLayers(const AgentModelCall& model, const AgentFreeText& localRoad, const std::string& prompt,
                          const std::string& productContext) {
    // On this road model.call is not used; the request goes through localRoad.
    if (model.activeProvider == AIProvider::local) {
        std::string reply = completeFreeText(localRoad, layerDrawingLocalSystem(productContext), prompt);
        auto svg = extractSVGDocument(reply);
        // A reply without a whole document would reach the plug-in as prose to parse as shapes.
        if (!svg)
            throw LayerDrawingError(LayerDrawingError::Kind::noDocument,
                                    "The AI's reply held no SVG drawing. Try again.");
        checkSize(*svg);
        LayerDraft draft{std::move(*svg), std::nullopt};
        // The whole prompt serves as the follow-up instruction, because the reply was reduced to
        // the SVG document and holds no instruction of its own.
        if (promptRequestsAnimation(prompt)) draft.animatePrompt = prompt;
        return draft;
    }
    AgentCallArguments arguments;
    arguments.system = std::string(kDrawLayersSystem);
    arguments.cachedSystemPrefix = layerDrawingPrompt(productContext);
    arguments.userMessage = prompt;
    arguments.schemaName = std::string(kDrawLayersSchemaName);
    arguments.schemaDescription = std::string(kDrawLayersSchemaDescription);
    arguments.jsonSchema = drawLayersSchema();
    arguments.modelOverride = lightPassModel(model.activeProvider);
    arguments.enableThinking = false;
    return parseDrawLayersReply(model.call(arguments));
}

LayerDraft generateLayers(const std::string& prompt, const std::string& productContext) {
    // Read once and used for both callables, so the structured call and the free-text road come
    // from the same context.
    AIRequestContext context = AIRequestContext::current();
    return generateLayers(structuredModelCall(context), processFreeText(context), prompt, productContext);
}

}  // namespace vantrel::AIPluginAgent
