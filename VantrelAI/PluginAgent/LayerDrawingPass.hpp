#pragma once

#include "VantrelAI/PluginAgent/AgentFreeText.hpp"
#include "VantrelAI/PluginAgent/AgentModelCall.hpp"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// The layer drawing pass: turns a request for new shapes into one SVG document for the drawing
// plug-in and, when motion was asked for, a follow-up instruction that animates the shape. The
// local provider is asked for the bare document; a cloud provider answers the "draw_layers" tool
// and decides on the animation itself. Keeps nothing between calls; blocks for the model call.
namespace vantrel::AIPluginAgent {

struct LayerDraft {
    std::string svg;                           // may be empty on the cloud road; never parsed here
    std::optional<std::string> animatePrompt;  // absent for a static shape

    bool operator==(const LayerDraft&) const = default;
};

// A drawing reply the plug-in can't be handed: no complete <svg>...</svg> document in a free-text
// reply, or a document beyond kMaximumSVGBytes. what() is the sentence the AI panel shows.
class LayerDrawingError : public std::runtime_error {
public:
    enum class Kind { noDocument, tooLarge };
    LayerDrawingError(Kind kind, const std::string& userMessage) : std::runtime_error(userMessage), kind_(kind) {}
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Generous for any drawing a model writes; the plug-in turns every element into a layer.
inline constexpr std::size_t kMaximumSVGBytes = 1024 * 1024;

// Chooses the road by `model.activeProvider`. Throws the model's and runner's errors,
// AITransformError::localUnavailable for the local provider without a runner, ReplyError(notJSON)
// for a cloud reply that is not a JSON object or array, and LayerDrawingError.
LayerDraft generateLayers(const AgentModelCall& model, const AgentFreeText& localRoad, const std::string& prompt,
                          const std::string& productContext);
// The same on the process's provider, local model and runner (read on the main thread, which
// must be pumping when this runs elsewhere).
LayerDraft generateLayers(const std::string& prompt, const std::string& productContext);

// The pass's texts and schema, as sent.
std::string layerDrawingPrompt(std::string_view productContext);
std::string layerDrawingLocalSystem(std::string_view productContext);
const nlohmann::json& drawLayersSchema();
inline constexpr std::string_view kDrawLayersSchemaName = "draw_layers";
inline constexpr std::string_view kDrawLayersSchemaDescription =
    "Emit an SVG document for the requested shape, and whether to animate it.";
inline constexpr std::string_view kDrawLayersSystem = "Produce the SVG for the user's request.";

// Whether the prompt asks for motion: any cue of the list, lower-cased, as a substring anywhere.
bool promptRequestsAnimation(std::string_view prompt);

// The text from the first "<svg" through the last "</svg>" (tags matched ignoring ASCII case, the
// cut keeping the text's own case, untrimmed), or nothing when either tag is missing or the last
// closing tag comes before the first opening one.
std::optional<std::string> extractSVGDocument(std::string_view text);

// The draft of a cloud reply: "svg" and "animation_prompt" trimmed, missing or mistyped members
// as their defaults. Throws ReplyError(notJSON) and LayerDrawingError(tooLarge).
LayerDraft parseDrawLayersReply(std::string_view replyJSON);

}  // namespace vantrel::AIPluginAgent
