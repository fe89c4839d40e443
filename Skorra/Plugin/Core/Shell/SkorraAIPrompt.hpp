#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "VantrelAI/PluginAgent/QVAIPluginAgent.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

class AIDraftState;
class AIKnowledgeRegistry;
class SkorraPlugin;

// The drawing plug-in's end of the AI assistant: the texts of its AI button, what a prompt tells
// the drawing agent (the lanes it may animate, a catalogue of properties and one of layers), and
// what becomes of the answer: a reply in the panel, keyposes merged into the named layers' lanes,
// or new layers drawn from SVG. Progress and errors reach the panel only through the shared AI
// request state. Main thread.
namespace SkorraAIPrompt {

// The localised texts of the AI button.
std::string productContext();
std::string placeholder();
std::vector<std::vector<std::string>> examplePairs();

// Registers the documents the agent may cite: the kit's shared timeline documents, the plug-in's
// own "AIKnowledge" documents as "Skorra", and the kit's "visibility", "rotation" and "position"
// topics as "On-Screen Controls" and its "color" topic as "Color". A missing bundle leaves its
// registrations out.
void registerKnowledge(AIKnowledgeRegistry& registry, const std::optional<std::filesystem::path>& kitBundle,
                       const std::optional<std::filesystem::path>& pluginBundle);

// The labels of the schema's lanes the agent may animate, in schema order.
std::vector<std::string> laneLabels(const std::vector<QVLane>& schema);
// The fixed description of those lanes' values.
const std::string& propertyCatalog();
// One line per layer: its name ("Layer" when it has none), its kind, and whether it is selected.
std::string layerCatalog(const std::vector<QVBezierPath>& layers, const std::string& selectedLayerID);

// The curve code of an answer's curve name; "easeInOut" (3) for anything unknown.
int curveCode(std::string_view name);

// An answer's operations turned into layer-keyed timeline operations: each names a lane by its
// label, the unit separator (0x1F) and the layer ID, with keyposes at clip fractions.
struct ConvertedOperations {
    nlohmann::json operations = nlohmann::json::array();
    std::set<std::string> touchedLanes;
    // Per touched lane: the clip fraction of each keypose the answer wrote (as the merge places it
    // on the clip's frames) and how many values it gave.
    std::map<std::string, std::map<double, std::size_t>> writtenKeyposes;
    // Set when the answer names a layer that is not there or that several layers share; nothing
    // is applied then.
    std::optional<std::string> error;
};
ConvertedOperations convertOperations(std::string_view mutationJSON, const std::vector<QVBezierPath>& layers,
                                      const std::string& selectedLayerID, double clipDurationSeconds,
                                      double frameDurationSeconds);

// sRGB to linear light (IEC 61966-2-1), clamped to 0..1.
double linearFromSRGB(double value);

// What one prompt read of the plug-in before the agent ran.
struct RequestState {
    std::vector<QVBezierPath> layers;
    std::string timelineJSON;  // the layer-keyed lanes the agent sees
    double clipDurationSeconds = 5;
    std::string selectedLayerID;
};

using Agent = std::function<void(AIPluginAgent::SkorraTargetedRequest request, AIPluginCompletion completion)>;

struct Services {
    Agent agent;                    // the drawing agent when empty
    AIDraftState* draft = nullptr;  // the process's when null
    // The inspector's selected layer when empty (none without an open inspector).
    std::function<std::optional<std::string>()> selectedLayerID;
};

// Runs one prompt. With `allowCreate` the agent may draw new layers; a follow-up animation of new
// layers runs without it. Nothing happens with a result that arrives after the plug-in is gone.
void run(SkorraPlugin& plugin, const std::string& prompt, const std::string& productContext, bool allowCreate,
         Services services = {});

// The stroke markers an SVG element's id asks for, as the drawing prompt tells the model to write
// them: a leading "~" puts the first marker named at the start of the line, a trailing "~" the last
// one at its end ("~circle arrow~": a circle at the start, an arrow at the end), by the names
// arrow, circle, square, arrowhead and line in any letter case. The id without its tildes is the
// layer's name. An unknown name asks for no marker.
struct MarkerRequest {
    std::uint8_t startMarker = 0;
    std::uint8_t endMarker = 0;
    std::string name;
};
MarkerRequest markersFromElementID(std::string_view id);

// The answer's layers drawn from SVG, inserted on top as one undo step; then the follow-up
// animation prompt when there is one. Each layer gets the markers its id asks for; an SVG that
// draws nothing at all is reported, not applied.
void createLayersFromSVG(SkorraPlugin& plugin, const std::string& svg, const std::optional<std::string>& animatePrompt,
                         const std::string& productContext, Services services = {});

}  // namespace SkorraAIPrompt

}  // namespace vantrel
