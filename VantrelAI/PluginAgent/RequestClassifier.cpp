/*
 * Sorts a user's prompt into a kind of work and answers the prompts that are questions. classify
 * tries a cheap local test first and otherwise asks the model, sending an instruction text and a
 * JSON schema built from the same capability flags, then reads the reply into a Classification.
 * answerQuestion has two roads: one structured call for most providers, and a stream from the
 * local model whose growing text is shown as it arrives. The instruction text and the schema name
 * the same kinds and templates and have to change together.
 */
#include "VantrelAI/PluginAgent/RequestClassifier.hpp"

#include "Platform/Text/UnicodeCharacters.hpp"
#include "Platform/Text/UnicodeScalars.hpp"
#include "Platform/Text/UnicodeText.hpp"
#include "VantrelAI/Providers/LocalLLM.hpp"
#include "VantrelAI/Requests/AITransformError.hpp"

#include <array>
#include <algorithm>

namespace vantrel::AIPluginAgent {

namespace {

// Compared with what firstWord returns, so entries must be lower case and hold letters only.
// "what's" is cut to "what" before the lookup, while "whats" catches the spelling without an
// apostrophe. Keep the size equal to the number of entries: a larger one would add empty entries,
// which would match a text with no leading word, such as "5?".
constexpr std::array<std::string_view, 27> kQuestionWords = {
    "what", "whats", "how",  "hows",   "why",  "when",  "where", "who",   "whos",    "which",  "whose", "whom", "can", "could",
    "does", "do",    "did",  "is",     "are",  "am",    "was",   "were",  "will",    "would",  "should", "explain", "tell"};

// Collects characters up to the first one that does not begin with a letter or mark: "how's it"
// gives "how", and a text that opens with a digit gives an empty string. Going by grapheme
// clusters keeps a letter and its combining accents together.
std::string firstWord(std::string_view lowered) {
    std::string word;
    for (const std::string& character : graphemeClusters(lowered)) {
        std::u32string scalars = unicodeScalars(character);
        if (scalars.empty() || !isLetterOrMarkScalar(scalars.front())) break;
        word += character;
    }
    return word;
}

// A missing member and one of another type both give the fallback, so a null or a number in a
// reply does not throw. An empty string counts as present and is returned as it is.
std::string textMember(const nlohmann::json& object, const char* name, std::string fallback) {
    auto found = object.find(name);
    if (found != object.end() && found->is_string()) return found->get<std::string>();
    return fallback;
}

}  // namespace

bool looksLikeQuestion(std::string_view text) {
    std::string trimmed = trimWhitespaceAndNewlines(text);
    if (trimmed.empty() || trimmed.back() != '?') return false;
    std::string word = firstWord(lowercased(trimmed));
    return std::find(kQuestionWords.begin(), kQuestionWords.end(), word) != kQuestionWords.end();
}

// Joins fixed sections and adds the create, code and expression entries only when their flag is
// set. classifierSchema reads the same flags for its enum; if the two disagreed, the model would
// be told of a kind that the schema forbids, or offered one that is not explained.
std::string classifierSystemPrompt(std::string_view productContext, const std::vector<std::string>& laneLabels,
                                   ClassifierCapabilities capabilities) {
    std::string lanes;
    for (const std::string& label : laneLabels) {
        if (!lanes.empty()) lanes += ", ";
        lanes += "\"" + label + "\"";
    }
    if (lanes.empty()) lanes = "(no lanes available)";

    std::string text = "Route a user message for ";
    text += productContext;
    text += "'s AI animation and styling assistant. Output a kind, complexity, optional clarification, and optional "
            "template fast-path.\n\n";
    text += "Available lanes: " + lanes + "\n\n";
    text += "kind:\n";
    text += "  \"answer\"     - user is asking a QUESTION about the tool.\n";
    if (capabilities.supportsCreate)
        text += "  \"create\"     - user wants to ADD a new shape, drawing or layer that doesn't exist yet (\"draw a line\", "
                "\"add a circle\", \"put an arrow in the corner\", \"create a box\"). Choose create even when the request "
                "also describes animating or styling the shape: the new shape must be made first.\n";
    if (capabilities.supportsCode)
        text += "  \"code\"       - user wants to write, generate or edit the shader's GLSL source, the visual effect itself "
                "(\"write a shader for a wavy look\", \"make it look like flowing water\", \"give me a plasma effect\", "
                "\"add a vignette to the shader\", \"make the ripples bigger\"). Choose this whenever the change is to the "
                "appearance/effect produced by the code. Prefer code over mutation for changes of look or effect; mutation "
                "is only for animating or timing the existing controls (\"pan the center from left to right\", \"speed it "
                "up over 2 seconds\").\n";
    // Expression and modulate share words such as pulse and wobble, so this entry and the template
    // section below draw the same line from both sides: "pulse 5 times" is an expression, a plain
    // pulse on a named lane is modulate. Change the two together.
    if (capabilities.supportsExpressions)
        text += "  \"expression\" - drive a property from a formula, for motion that keyframes and the modulate template "
                "cannot do cleanly. Choose expression when the request needs any of: (a) a precise repeat rate, period or "
                "count (\"every 2 seconds\", \"twice a second\", \"at 2 Hz\", \"pulse 5 times\", \"once per second\"); "
                "(b) endless, continuous motion (\"forever\", \"the whole time\", \"keeps going\", \"never stops\"); (c) a "
                "named math function (sin, cos, sine, cosine, tan) or the words formula or expression; (d) a math "
                "relationship between properties (\"width is twice the height\", \"rotation follows position\"); (e) a link "
                "to another clip's parameter (\"follow the title's opacity\", \"half of the hero clip's rotation\"). These "
                "override the modulate and mutation routes even when words such as wobble, breathe, pulse, oscillate or "
                "shake appear (\"breathe in and out every 2 seconds\" and \"wobble the rotation using sin\" are both "
                "expression). Not for a generic shake, breathe, pulse or wobble without an exact rate (modulate template), "
                "a single ease from A to B over the clip, or specific poses at specific times (\"from 0 to 100 over 2 "
                "seconds\", \"fade in\"): those are mutation.\n";
    text += "  \"mutation\"   - user wants to change the content, its animation, properties or overall look. Actionable "
            "when it gives any of: a lane, a value, a direction, a time range, a known modulation or style intent, or a "
            "described visual style, mood, colour or palette (\"warm sunset\", \"ocean tones\", \"make it fiery\", \"moody "
            "and dark\"). The assistant picks concrete lanes and values itself, so a described look is enough; never ask "
            "for specifics when a style, mood or colour is given.\n";
    text += "  \"vague\"      - user wants a change but gives no actionable content at all: no lane, value, direction, "
            "time range, style, mood or colour cue (\"make it cool\", \"improve it\", \"animate something\", \"make it "
            "better\"). A described look, mood or colour scheme is not vague.\n\n";
    // runSkorraTargetedFlow compares the reply with the exact word "complex", so callers depend on
    // these two words.
    text += "complexity (only for mutation; \"simple\" otherwise):\n";
    text += "  \"simple\"  - matches a known pattern on one lane: \"from A to B\", \"in over N\", \"out over N\", \"on the "
            "left/right/middle\", any modulation request, \"set X to Y\", \"appear\", or trivial combinations.\n";
    text += "  \"complex\" - always when any of these holds: two or more lanes are referenced (\"radius and crop\", "
            "\"scale while position\", \"rotate then fade\"); a temporal connective occurs (\"then\", \"and then\", "
            "\"after\", \"first ... then\", \"while\", \"whilst\", \"during\", \"as ... happens\", \"once ... reaches\"); "
            "Arithmetic or conditional logic is needed.; the prompt asks for something outside the simple templates.\n\n";
    text += "clarification: only when kind is \"vague\", empty otherwise. ONE short sentence asking for the missing "
            "detail, e.g. \"Which property would you like to animate (e.g. radius, position)?\", \"What value should it "
            "animate to?\", \"Over what part of the clip - the start, end, or middle?\". Never apologize, never offer to "
            "help, never list capabilities.\n\n";
    text += "template (\"none\" by default):\n";
    text += "  \"modulate\" - a constant shake, wobble, jiggle, vibration, tremor, breathing, pulsing, oscillation or "
            "shimmer applied to one specific lane for the whole clip. Synonyms: wiggle, wobble, jiggle, jitter, shake, "
            "tremor, tremble, shimmer, pulse, pulsate, breathe, oscillate, vibrate, flutter, judder, twitch, hum, buzz, "
            "handheld, camera-shake. Only when one lane of the list is clearly named or strongly implied; with an "
            "ambiguous lane the kind is \"vague\" instead. Modulate is for a generic shake, breathe or pulse with no "
            "exact timing; a precise rate, period or count, endless motion, a math function, a math relationship or a "
            "link to another clip is kind \"expression\", neither modulate nor mutation.\n";
    text += "  \"style\"    - an overall look for a generator (a colour palette, a mood or a named visual style) with no "
            "animation (\"warm sunset gradient\", \"a neon look\", \"make it moody and dark\", \"ocean colours\"). A single "
            "static appearance; a request that animates or names a time range is not a style.\n";
    text += "  \"none\"     - everything else (multipass will handle).\n\n";
    // The schema accepts any string as the lane and parseClassification does not compare it with
    // the labels, so the exact spelling rests on this instruction.
    text += "template_lane: only for \"modulate\": the exact lane label from the available lanes, matched to the closest "
            "label; empty when the template is \"none\".\n\n";
    text += "template_modulation: only for \"modulate\": \"wiggle\" (default for generic shakes: shake, jiggle, wobble, "
            "tremor, jitter, shimmer, pulse, breathe, vibrate); \"oscillate\" (explicit oscillation, swinging back and "
            "forth, sine-like motion); \"handheld\" (camera shake, handheld feel, organic drift).\n\n";
    text += "Tie-breaks: between \"answer\" and \"vague\", prefer \"vague\"; but when the message names or describes any "
            "colour, palette, style, mood, look, value, lane, direction or time, it is \"mutation\", not \"vague\".\n\n";
    text += "The effect is always implicit (single live instance); never ask the user to select anything.";
    return text;
}

// nlohmann turns a brace list into an object when each element is a two-item list that starts with
// a string, and into an array otherwise. That is why the pairs here become members while the enum
// lists of plain strings stay arrays.
nlohmann::json classifierSchema(ClassifierCapabilities capabilities) {
    nlohmann::json kinds = {"answer", "mutation", "vague"};
    if (capabilities.supportsCreate) kinds.push_back("create");
    if (capabilities.supportsCode) kinds.push_back("code");
    if (capabilities.supportsExpressions) kinds.push_back("expression");
    // All six members are required, so "does not apply" needs a value of its own: "none" for the
    // template, and an empty string for the modulation, whose enum has to list it.
    return {{"type", "object"},
            {"additionalProperties", false},
            {"required", {"kind", "complexity", "clarification", "template", "template_lane", "template_modulation"}},
            {"properties",
             {{"kind", {{"type", "string"}, {"enum", kinds}}},
              {"complexity", {{"type", "string"}, {"enum", {"simple", "complex"}}}},
              {"clarification", {{"type", "string"}}},
              {"template", {{"type", "string"}, {"enum", {"none", "modulate", "style"}}}},
              {"template_lane", {{"type", "string"}}},
              {"template_modulation", {{"type", "string"}, {"enum", {"", "wiggle", "oscillate", "handheld"}}}}}}};
}

// Reads each member on its own, so a partial reply still gives a full value: {"kind":"vague"}
// yields complexity "simple", template "none" and an empty lane. Valid JSON that is not an object
// gives the default Classification. Words are not checked against the enums, so callers must cope
// with others.
Classification parseClassification(std::string_view replyJSON) {
    nlohmann::json reply = nlohmann::json::parse(replyJSON);  // not JSON: the parser's error ends the run
    Classification classification;
    if (!reply.is_object()) return classification;
    classification.kind = textMember(reply, "kind", "answer");
    classification.complexity = textMember(reply, "complexity", "simple");
    auto clarification = reply.find("clarification");
    if (clarification != reply.end() && clarification->is_string()) classification.clarification = clarification->get<std::string>();
    classification.templateName = textMember(reply, "template", "none");
    classification.templateLane = textMember(reply, "template_lane", "");
    classification.templateModulation = textMember(reply, "template_modulation", "");
    return classification;
}

// Makes at most one model call. A prompt that looksLikeQuestion accepts skips it and gets a
// default-constructed Classification, so changing that type's defaults changes how such questions
// are routed. Errors from the call or the parser pass through to the caller.
Classification classify(const AgentModelCall& model, const std::string& prompt, std::string_view productContext,
                        const std::vector<std::string>& laneLabels, ClassifierCapabilities capabilities) {
    if (looksLikeQuestion(prompt)) return Classification{};
    AgentCallArguments arguments;
    arguments.system = classifierSystemPrompt(productContext, laneLabels, capabilities);
    arguments.userMessage = prompt;
    arguments.schemaName = kClassifySchemaName;
    arguments.schemaDescription = kClassifySchemaDescription;
    arguments.jsonSchema = classifierSchema(capabilities);
    arguments.modelOverride = lightPassModel(model.activeProvider);
    arguments.enableThinking = model.activeProvider == AIProvider::local;
    return parseClassification(model.call(arguments));
}

// Both roads of answerQuestion use this text, so its wording has to suit both: the structured call
// gets its JSON form from the schema, while the local model's prose is itself the answer.
std::string answerInstructionText(std::string_view productContext) {
    std::string text = "You answer questions about ";
    text += productContext;
    text += " for an in-app AI assistant. Reply in 1-3 sentences, grounded in the reference docs. No labels, no "
            "preambles, no apologies. Write plain prose only: no markdown, no XML or HTML tags, no <...> style symbols; "
            "the answer is shown as plain text. If the docs don't cover the question, say so briefly.\n\n";
    text += "Answer the capability the user means, not only their exact terminology. Map everyday words such as plugin, "
            "preset or animation to the closest documented product feature; never answer no merely because the product "
            "uses a different technical name. Lead with the practical answer, then briefly clarify the distinction when "
            "it matters.\n\n";
    text += "This is NOT a conversation and you have NO memory of anything before this message - each request is "
            "standalone and answered fresh. Never refer to an earlier question or answer, never imply continuity (\"as I "
            "mentioned\", \"as we discussed\", \"like before\") and never invite a follow-up (\"feel free to ask\", "
            "\"anything else?\"). Just answer the single question, self-contained, then stop.";
    return text;
}

// The static is built once, on the first call, and the language guards that step when two runs'
// threads arrive together. The returned reference stays valid for later calls.
const nlohmann::json& answerQuestionSchema() {
    static const nlohmann::json schema = {{"type", "object"},
                                          {"additionalProperties", false},
                                          {"required", {"answer"}},
                                          {"properties", {{"answer", {{"type", "string"}}}}}};
    return schema;
}

// Picks the road by provider. The two fail differently: a structured reply without a string
// "answer" gives an empty string, while the local road throws when there is no runner. Only the
// local road reports progress, through showPendingAnswer.
std::string answerQuestion(const AgentModelCall& model, const LocalAnswerRoad& localRoad, const std::string& prompt,
                           std::string_view productContext, const std::string& docs) {
    std::string instruction = answerInstructionText(productContext);
    if (model.activeProvider != AIProvider::local) {
        AgentCallArguments arguments;
        arguments.system = instruction;
        // The docs travel apart from the instruction here; the local road passes a single system
        // text and has to join the two.
        arguments.cachedSystemPrefix = docs;
        arguments.userMessage = prompt;
        arguments.schemaName = kAnswerSchemaName;
        arguments.schemaDescription = kAnswerSchemaDescription;
        arguments.jsonSchema = answerQuestionSchema();
        arguments.modelOverride = lightPassModel(model.activeProvider);
        arguments.enableThinking = false;
        nlohmann::json reply = nlohmann::json::parse(model.call(arguments));
        if (reply.is_object()) {
            auto answer = reply.find("answer");
            if (answer != reply.end() && answer->is_string()) return answer->get<std::string>();
        }
        return "";
    }

    // Tested before the pending answer is touched, so a missing runner leaves the shown text as it
    // was.
    if (!localRoad.runner) throw AITransformError::localUnavailable();
    std::string system = docs.empty() ? instruction : docs + "\n\n" + instruction;
    auto show = [&](std::optional<std::string> text) {
        if (localRoad.showPendingAnswer) localRoad.showPendingAnswer(std::move(text));
    };
    // Clears the pending answer, so that no text from an earlier question stands there until the
    // first chunk arrives.
    show(std::nullopt);
    std::shared_ptr<TextChunkStream> stream = localRoad.runner->completeStreaming(localRoad.modelID, system, prompt);
    std::string accumulated;
    while (std::optional<std::string> chunk = stream->next()) {  // an error ends the run; the partial text stays shown
        accumulated += *chunk;
        // Sends the whole text so far, because each call replaces what is shown: the chunks "Yes"
        // and ", it can" appear as "Yes" and then "Yes, it can". A copy is passed, as accumulated
        // goes on growing.
        show(accumulated);
    }
    std::string answer = LocalLLM::stripThink(accumulated);
    // Replaces the raw streamed text, so that what is shown last is the same as what is returned.
    show(answer);
    return answer;
}

}  // namespace vantrel::AIPluginAgent
