/*
 * Turns a written prompt into a reply, a new drawing or changed keyposes on the plug-in's layers.
 * A request starts in run, which takes a snapshot of the layers, their timeline and the selection,
 * describes them as text for an agent, and picks the result up again on the main queue. Answers
 * that change properties name layers and labels; these are converted to lane keys and clip
 * fractions, merged into the snapshot's timeline, and then applied to layers read afresh from the
 * host. SVG answers become new layers at the front of the stack, optionally followed by a second
 * run that animates them. Progress, replies and errors go to one draft state, and the snapshot is
 * shared between the steps of a request.
 */
#include "Skorra/Plugin/Core/Shell/SkorraAIPrompt.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <map>

#include "Platform/Foundation/DispatchQueue.hpp"
#include "Platform/FxPlug/FxHostAPI.hpp"
#include "Skorra/Plugin/Core/SkorraLayerParameter.hpp"
#include "Skorra/Plugin/Core/SkorraLocalization.hpp"
#include "Skorra/Plugin/Core/SkorraPlugin.hpp"
#include "Skorra/Plugin/Geometry/SkorraMarkers.hpp"
#include "Skorra/Plugin/Geometry/SkorraMergedTimeline.hpp"
#include "VantrelAI/Knowledge/AIKnowledgeBridge.hpp"
#include "VantrelAI/State/AIDraftBridge.hpp"
#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVProcessState.hpp"
#include "VantrelKit/QVSVGParser.hpp"
#include "VantrelKit/QVTimelineAIMerge.hpp"
#include "VantrelKit/QVUUID.hpp"

namespace vantrel::SkorraAIPrompt {
namespace {

using nlohmann::json;

// Joins a property label and a layer id into a lane key, as in "Position", this character, then
// the id. Keys made here must match the keys in the timeline exactly, or the answer's lanes count
// as unknown.
constexpr char kUnitSeparator = '\x1F';
// Strokes drawn from SVG thinner than this are hard to see over video.
constexpr float kMinimumDrawnStrokeWidth = 8;

// The lambda takes unsigned char because std::tolower is undefined for negative char values, which
// the bytes of UTF-8 names can be. In the "C" locale only A to Z change, so accented letters must
// match in their own case.
std::string lowered(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The message goes in as an argument to "%s" and not as the format itself, since it can hold text
// from the agent with percent signs in it.
void logError(const std::string& message) {
    QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "AI[err] %s", message.c_str());
}

// The result is finite and above zero in all cases: a missing manager or timing API, a zero or
// negative length and a NaN all give 5 seconds. Keypose times are divided by it later.
double clipDurationSeconds(FxAPIManager* apiManager) {
    FxTimingAPI* timing = apiManager != nullptr ? apiManager->timingAPI() : nullptr;
    const double seconds = timing != nullptr ? timing->durationTimeForEffect().seconds() : 0.0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 5.0;
}

// Services is copied from step to step of a request, and this is looked up anew in the steps that
// need it, so a draft given by the caller receives the whole request's progress and errors.
AIDraftState& draftOf(const Services& services) {
    return services.draft != nullptr ? *services.draft : AIDraftState::shared();
}

// Called once a write to the layers went through. The error paths return before it, so they
// neither clear the prompt nor mark the request as completed.
void finishApplied(AIDraftState& draft) {
    QVAIDraft::setAnswer(draft, std::nullopt);
    QVAIDraft::clearPrompt(draft);
    QVAIDraft::setCompleted(draft, true);
}

// The timeline's touched lanes, colours taken to linear light where the answer wrote them; a lane
// with one keypose is a constant. Keyposes the merge kept from before, and values it filled in
// from the current ones, are linear already and stay as they are.
std::vector<QVLane> keptLanes(const QVTimeline& timeline, const ConvertedOperations& converted, bool& anyEnabled) {
    std::vector<QVLane> kept;
    anyEnabled = false;
    for (const QVLane& lane : timeline.lanes) {
        // Lanes the answer did not name are left out of what gets applied, so the snapshot's older
        // values for them do not overwrite edits made in the meantime.
        if (!converted.touchedLanes.contains(lane.key)) continue;
        QVLane copy = lane;
        if (copy.valueType == kQVValueTypeColor) {
            const auto written = converted.writtenKeyposes.find(copy.key);
            for (QVKeyPose& keypose : copy.keyposes) {
                if (written == converted.writtenKeyposes.end()) break;
                // The lookup needs the very same double. It works because convertOperations stored
                // its times after placing them on the clip the way the merge is asked to.
                const auto given = written->second.find(keypose.time);
                if (given == written->second.end()) continue;
                // Converts just the components the answer wrote, and at most red, green and blue.
                // An answer of [1, 0.5] converts two values and leaves a filled-in blue alone; one
                // of [1, 0.5, 0, 1] converts three, as alpha is not gamma-encoded.
                const std::size_t count = std::min({given->second, keypose.values.size(), std::size_t{3}});
                for (std::size_t i = 0; i < count; ++i) keypose.values[i] = linearFromSRGB(keypose.values[i]);
            }
        }
        // Two or more keyposes make an animation; one makes a constant, which matches what
        // propertyCatalog tells the agent about a single keypose at time 0.
        copy.enabled = copy.keyposes.size() > 1;
        anyEnabled = anyEnabled || copy.enabled;
        kept.push_back(std::move(copy));
    }
    return kept;
}

// Validates the answer in stages, each with its own message for the user, and touches the host's
// parameters only in the last one. A failure on the way therefore leaves the layers as they were.
void applyMutation(SkorraPlugin& plugin, const RequestState& state, const std::string& mutationJSON,
                   AIDraftState& draft) {
    const ConvertedOperations converted = convertOperations(mutationJSON, state.layers, state.selectedLayerID,
                                                            state.clipDurationSeconds, QVProcessFrameDurationSeconds());
    if (converted.error) {
        logError("answer named a layer it cannot target");
        QVAIDraft::setError(draft, *converted.error);
        return;
    }
    if (converted.operations.empty()) {
        logError("resolve produced no usable operations");
        QVAIDraft::setError(draft, SkorraLocalized("The AI couldn't resolve that to an editable property."));
        return;
    }
    // The merge refuses an answer none of whose lanes exist; say why rather than call it invalid.
    const auto context = QVTimeline::timelineFromJSON(state.timelineJSON);
    // One known lane is enough to go on. A snapshot that cannot be parsed counts as having none.
    const bool anyKnown = context && std::any_of(converted.touchedLanes.begin(), converted.touchedLanes.end(),
                                                 [&](const std::string& key) { return context->laneWithKey(key); });
    if (!anyKnown) {
        logError("mutation named no known lanes");
        QVAIDraft::setError(draft, SkorraLocalized("AI returned changes for properties that aren't available here."));
        return;
    }
    const std::string text = json{{"operations", converted.operations}}.dump();
    // Clip and frame durations must be the same as in the convertOperations call above. With other
    // values the merged keyposes could land on other times than those recorded as written, and
    // their colours would then miss the conversion to linear light.
    const auto merged = QVTimelineAIMergeMutationJSON(state.timelineJSON, text, state.clipDurationSeconds,
                                                      QVProcessFrameDurationSeconds());
    if (!merged) {
        logError("merge returned nil");
        QVAIDraft::setError(draft, SkorraLocalized("AI returned an invalid timeline mutation."));
        return;
    }
    auto timeline = QVTimeline::timelineFromJSON(*merged);
    if (!timeline) {
        QVAIDraft::setError(draft, SkorraLocalized("AI returned an invalid timeline mutation."));
        return;
    }
    bool anyEnabled = false;
    // keptLanes builds a separate vector from the old lanes and returns it before the assignment
    // replaces them, so reading from and writing to the same timeline does not clash. It also sets
    // anyEnabled, which the action below needs.
    timeline->lanes = keptLanes(*timeline, converted, anyEnabled);
    if (timeline->lanes.empty()) {
        logError("mutation named no known lanes");
        QVAIDraft::setError(draft, SkorraLocalized("AI returned changes for properties that aren't available here."));
        return;
    }
    // The action captures locals by reference, so it has to run before QVPerformUndoable returns.
    // Layers and tab are written in the same action.
    const bool ran = QVPerformUndoable(
        plugin.apiManager(), &plugin, std::nullopt,
        [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            // Read again: edits made while the agent worked stay.
            std::vector<QVBezierPath> layers =
                SkorraLayerPathsFromParameterText(QVReadCustomParamString(retrieval, SkorraParameterID::layers));
            SkorraApplyMergedTimelineToPaths(*timeline, layers, SkorraPlugin::availableLanes());
            QVWriteCustomParamString(setting, SkorraParameterTextFromLayerPaths(layers), SkorraParameterID::layers);
            if (anyEnabled) {
                // Animated lanes show on the Advanced tab.
                json ui = json::parse(QVReadCustomParamString(retrieval, SkorraParameterID::uiState), nullptr, false);
                // Parsing has exceptions turned off, so unreadable text gives a discarded value
                // instead of a throw. That value is no object and is replaced by an empty one; a
                // readable state keeps its other keys.
                if (!ui.is_object()) ui = json::object();
                ui["activeTab"] = 1;
                QVWriteCustomParamString(setting, ui.dump(), SkorraParameterID::uiState);
            }
        });
    if (!ran) {
        QVAIDraft::setError(draft, SkorraLocalized("Couldn't open the FCP action scope to apply the mutation."));
        return;
    }
    finishApplied(draft);
}

// Ends the waiting state first, so that it is cleared whatever the outcome, then sorts the result
// by kind. An error takes precedence over a result that comes with it. Runs on the main queue,
// after run has checked that the plug-in still exists.
void handleResult(SkorraPlugin& plugin, const RequestState& state, const std::string& productContext,
                  const std::optional<AIPluginResult>& result, const std::optional<AIPluginAgentError>& error,
                  const Services& services) {
    AIDraftState& draft = draftOf(services);
    QVAIDraft::setRouting(draft, false);
    if (error) {
        logError(error->message);
        QVAIDraft::setError(draft, error->message);
        return;
    }
    if (!result) {
        logError("empty result");
        QVAIDraft::setError(draft, SkorraLocalized("Empty AI response."));
        return;
    }
    switch (result->kind()) {
        case AIPluginResultKind::answer:
            // A text answer changes no layer, so finishApplied is not called and the prompt is not
            // cleared here.
            QVAIDraft::setAnswer(draft, result->answerText().value_or(""));
            return;
        case AIPluginResultKind::create:
            // No snapshot is passed on: new layers do not depend on the old ones, and the
            // follow-up run takes a snapshot of its own that includes them.
            createLayersFromSVG(plugin, result->createSVG().value_or(""), result->createAnimatePrompt(),
                                productContext, services);
            return;
        default:
            // Besides mutations this takes any kind not named above, so a kind added to the enum
            // lands here until it gets a case.
            applyMutation(plugin, state, result->mutationJSON().value_or(""), draft);
            return;
    }
}

}  // namespace

std::string productContext() {
    return SkorraLocalized(
        "Skorra, a Final Cut Pro plugin for drawing and animating a stack of layers (vector shapes, imported images "
        "and SVGs, and groups) over a clip, using the shared Vantrel timeline system (Basic and Advanced timing, "
        "easing, motion blur). Every layer can animate its transform (position, scale, rotation, anchor, opacity); "
        "vector layers can also animate stroke, fill, sketch and draw-on. Always refer to yourself as Skorra. "
        "Detailed feature information is in the reference docs below.");
}

std::string placeholder() { return SkorraLocalized("Ask Vesk a question or describe an animation\u2026"); }

std::vector<std::vector<std::string>> examplePairs() {
    // Title first, full prompt second; the inner vectors returned below keep that order and hold
    // exactly these two strings, each localized.
    const std::pair<const char*, const char*> english[] = {
        {"Slide the top layer in",
         "Animate the topmost layer sliding in from off the left edge to its place over the first second."},
        {"Draw on the stroke",
         "Reveal the stroke of the selected path by animating its draw-on from nothing to fully drawn across the "
         "clip."},
        {"Fade everything in", "Fade every layer's opacity up from 0 to 100 over the first half second."},
        {"What's Basic vs Advanced?", "What's the difference between Basic and Advanced timing?"},
    };
    std::vector<std::vector<std::string>> pairs;
    for (const auto& [title, prompt] : english) pairs.push_back({SkorraLocalized(title), SkorraLocalized(prompt)});
    return pairs;
}

// Either bundle may be missing, and then only its own documents are left out. The registration
// order is shared timeline, plug-in, on-screen controls, colour.
void registerKnowledge(AIKnowledgeRegistry& registry, const std::optional<std::filesystem::path>& kitBundle,
                       const std::optional<std::filesystem::path>& pluginBundle) {
    if (kitBundle) QVAIKnowledge::registerSharedTimelineDocs(*kitBundle, registry);
    if (pluginBundle) QVAIKnowledge::registerBundleDocs("Skorra", *pluginBundle, "AIKnowledge", registry);
    if (kitBundle) {
        QVAIKnowledge::registerBundleDocs("On-Screen Controls", *kitBundle, std::nullopt,
                                          {"visibility", "rotation", "position"}, registry);
        QVAIKnowledge::registerBundleDocs("Color", *kitBundle, std::nullopt, {"color"}, registry);
    }
}

// Picks the labels the agent is told about, in schema order. The comparison is exact, so a label
// renamed in the schema drops out without notice until the set is changed too. It does not limit
// what comes back: convertOperations accepts any label, and applyMutation checks the keys against
// the timeline.
std::vector<std::string> laneLabels(const std::vector<QVLane>& schema) {
    static const std::set<std::string> animatable{
        "Scale",         "Position",      "Rotation",       "Anchor",         "Opacity",
        "Enabled",       "Stroke Width",  "Stroke Mode",    "Stroke Solid",   "Draw On Start",
        "Draw On End",   "Draw On Offset", "Marching Ants Speed", "Stroke Style", "Fill Enabled",
        "Fill Mode",     "Fill Solid",    "Fill Amount",    "Sketch Enabled", "Sketch Roughness"};
    std::vector<std::string> labels;
    for (const QVLane& lane : schema) {
        if (!lane.label.empty() && animatable.contains(lane.label)) labels.push_back(lane.label);
    }
    return labels;
}

// Built on the first call and kept for the life of the process, so the reference stays valid.
// Several statements in the text are contracts with code here: colours are in sRGB because
// keptLanes converts them, and a single keypose means a constant because keptLanes enables a lane
// from two on. Change both sides together.
const std::string& propertyCatalog() {
    static const std::string text =
        std::string("Every layer shares these transform lanes (numeric components):\n\n") +
        "- \"Position\": [x, y]. Normalised clip space, 0..1, 0.5 = centre.\n"
        "    x: 0 = left edge, 1 = right edge.\n"
        "    y: 0 = bottom, 1 = top (Y points UP).\n"
        "    Off-frame values (< 0 or > 1) are allowed, so a layer can start or end fully outside the frame. "
        "Default: [0.5, 0.5].\n\n"
        "- \"Scale\": [x, y], whole percentages of the layer's own size. 100 = original size. Floored at 0, no "
        "upper limit, never negative (use Rotation to flip). Default: [100, 100].\n\n"
        "- \"Rotation\": [x, y, z], in DEGREES. z = the in-plane spin (clockwise positive) - the usual rotation; x "
        "and y tilt in 3D. Values accumulate past 360 (720 = two turns). Default: [0, 0, 0].\n\n"
        "- \"Opacity\": one component, whole percentage 0..100. 100 = fully opaque, 0 = invisible. Default: 100.\n\n"
        "- \"Anchor\": [x, y], the pivot Rotation and Scale swing around, in the same normalised space as Position "
        "relative to the layer ([0.5, 0.5] = centre). Default: [0.5, 0.5]. Only change it when the user wants "
        "rotation/scale to pivot off-centre.\n" +
        "\n" +
        "Other per-layer properties (numbers, same tagged-label scheme). To set one as a CONSTANT (no animation), "
        "emit a single keypose at time 0; to animate it, emit two or more keyposes.\n"
        "- \"Enabled\" (stroke on/off), \"Fill Enabled\", \"Sketch Enabled\": 1 = on, 0 = off.\n"
        "- \"Stroke Width\": one number, in pixels.\n"
        "- \"Stroke Solid\" / \"Fill Solid\": the colour, [r, g, b, a] each 0..1 in sRGB (e.g. #f0ff00 = [0.941, "
        "1.0, 0.0, 1.0]). An explicit hex the user gives ALWAYS wins. For a NAMED colour use these (convert the hex "
        "to [r,g,b,a] 0..1): red #e23b3b, orange #ff8c00, yellow #ffd400, green #2ecc40, teal #00b3a4, blue "
        "#2563eb, purple #9c27b0 (a red+blue violet - NOT plain blue), pink #ff5fa2, brown #8b5a2b, white #ffffff, "
        "black #111111, grey #888888. For a solid colour also set the matching \"Stroke Mode\" / \"Fill Mode\" to 0 "
        "(0 = Solid, 1 = Gradient; with a Dynamic option present 0 = Dynamic, 1 = Solid, 2 = Gradient).\n"
        "- \"Draw On Start\" / \"Draw On End\": the visible portion of the stroke, as a PERCENTAGE 0..100 (Start "
        "default 0, End default 100 = fully drawn). To draw a line on, animate ONLY \"Draw On End\" from 0 to 100; "
        "leave \"Draw On Start\" at 0 (do not animate it). \"Draw On Offset\" (0..100) slides the revealed window.\n"
        "- \"Fill Amount\": image tint strength, 0..100.\n"
        "- \"Marching Ants Speed\": dash scroll, cycles/sec.\n"
        "Only emit operations for properties the user asked to change.";
    return text;
}

// Gives lines such as "Logo" (image, selected), in the order of the layers. Ids are not shown, so
// the agent can refer to a layer only by name, and convertOperations maps the name back to an id.
std::string layerCatalog(const std::vector<QVBezierPath>& layers, const std::string& selectedLayerID) {
    if (layers.empty()) return "  (no layers yet)\n";
    std::string text;
    for (const QVBezierPath& layer : layers) {
        const char* kind = layer.isGroup ? "group" : layer.isImage ? "image" : "shape";
        // Without the check for an empty selection, layers that have no id would be marked as
        // selected whenever nothing is.
        const bool selected = !selectedLayerID.empty() && layer.layerID == selectedLayerID;
        text += "  - \"" + (layer.name.empty() ? std::string("Layer") : layer.name) + "\" (" + kind +
                (selected ? ", selected" : "") + ")\n";
    }
    return text;
}

// Upper and lower case do not matter, so "EaseOut" gives 2. A missing or unknown name, including
// spellings such as "ease-in", falls through to 3.
int curveCode(std::string_view name) {
    const std::string curve = lowered(std::string(name));
    if (curve == "linear") return 0;
    if (curve == "easein" || curve == "in") return 1;
    if (curve == "easeout" || curve == "out") return 2;
    if (curve == "elastic") return 4;
    if (curve == "bounce") return 5;
    return 3;
}

// The sRGB decoding curve, clamped to 0..1: 0.04 is on the straight part and gives about 0.0031,
// 0.5 is on the power part and gives about 0.214. The first test is written as a negation so that
// NaN becomes 0 too.
double linearFromSRGB(double value) {
    if (!(value > 0)) return 0;
    if (value >= 1) return 1;
    if (value <= 0.04045) return value / 12.92;
    return std::pow((value + 0.055) / 1.055, 2.4);
}

// Rewrites the agent's operations, which use layer names and seconds, into the form the merge
// takes, with lane keys and fractions of the clip. On a 5 second clip, "Position" for the layer
// "Logo" with t = 1 becomes the lane of "Position" and Logo's id with time 0.2. Malformed
// operations and keyposes are skipped, while a layer name that cannot be resolved stops the whole
// conversion with an error.
ConvertedOperations convertOperations(std::string_view mutationJSON, const std::vector<QVBezierPath>& layers,
                                      const std::string& selectedLayerID, double clipDurationSeconds,
                                      double frameDurationSeconds) {
    ConvertedOperations converted;
    const json answer = json::parse(mutationJSON.begin(), mutationJSON.end(), nullptr, false);
    // Text that is not JSON parses to a discarded value, which is no object, so it ends here as
    // well. The caller sees no operations and no error, and applyMutation reports that as an
    // answer it could not resolve.
    if (!answer.is_object() || !answer.contains("operations") || !answer["operations"].is_array()) return converted;

    std::vector<std::string> allIDs;
    // Holds all ids for a name, so that a name shared by several layers can be told from a unique
    // one. The names are lowered, so "Logo" and "logo" count as the same.
    std::map<std::string, std::vector<std::string>> idsByName;
    for (const QVBezierPath& layer : layers) {
        // A layer without an id cannot form a lane key, so it is no target, not even for "all".
        if (layer.layerID.empty()) continue;
        allIDs.push_back(layer.layerID);
        if (!layer.name.empty()) idsByName[lowered(layer.name)].push_back(layer.layerID);
    }
    // Used when an operation names no layer or says "selected". With nothing selected it is the
    // first layer in the list, and with no layers either it stays empty and such operations are
    // dropped.
    const std::string defaultTarget = !selectedLayerID.empty() ? selectedLayerID
                                      : !allIDs.empty()        ? allIDs.front()
                                                               : std::string();
    // Keeps the division below from a zero or negative length, with the same 5 seconds that
    // clipDurationSeconds falls back to.
    const double duration = clipDurationSeconds > 0 ? clipDurationSeconds : 5.0;

    for (const json& operation : answer["operations"]) {
        if (!operation.is_object() || !operation.contains("lane") || !operation["lane"].is_string()) continue;
        const std::string label = operation["lane"].get<std::string>();
        if (label.empty()) continue;

        const auto layerField = operation.find("layer");
        // The original spelling is kept for the error messages; the lowered copy below is for
        // comparing. A field that is no string counts as not given.
        const std::string named = layerField != operation.end() && layerField->is_string()
                                      ? layerField->get<std::string>()
                                      : std::string();
        const std::string target = lowered(named);
        std::vector<std::string> targets;
        // The words "all" and "selected" are tested before the layer names and so take precedence
        // over a layer that bears one of them.
        if (target == "all") {
            targets = allIDs;
        } else if (target.empty() || target == "selected") {
            if (!defaultTarget.empty()) targets = {defaultTarget};
        } else {
            // A name that no layer has, or that several share, would move the wrong layer: say so.
            const auto found = idsByName.find(target);
            if (found == idsByName.end()) {
                // Operations converted before this one are still in the result, but applyMutation
                // looks at the error first and applies none of them, which is what the message
                // promises.
                converted.error = SkorraLocalizedFormat(
                    "The AI named a layer called \u201c%@\u201d, but there is no such layer. Nothing was changed.",
                    {named});
                return converted;
            }
            if (found->second.size() > 1) {
                converted.error = SkorraLocalizedFormat(
                    "Several layers are called \u201c%@\u201d, so the AI's change was not applied. Rename them or "
                    "select the one you mean and ask again.",
                    {named});
                return converted;
            }
            targets = found->second;
        }

        json keyposes = json::array();
        std::vector<std::pair<double, std::size_t>> written;
        const auto list = operation.find("keyposes");
        if (list != operation.end() && list->is_array()) {
            for (const json& keypose : *list) {
                if (!keypose.is_object() || !keypose.contains("v") || !keypose["v"].is_array()) continue;
                const auto t = keypose.find("t");
                const double seconds = t != keypose.end() && t->is_number() ? t->get<double>() : 0.0;
                // Seconds become a fraction of the clip: on 5 seconds, 2.5 gives 0.5, while 7.5 is
                // clamped to 1 and -1 to 0. A missing or non-numeric t was set to 0 above. The
                // finite test comes first because std::clamp would let a NaN through.
                const double time = std::isfinite(seconds) ? std::clamp(seconds / duration, 0.0, 1.0) : 0.0;
                keyposes.push_back({{"time", time}, {"values", keypose["v"]}});
                // Records where the keypose ends up on the clip and how many components the answer
                // gave, for the colour conversion in keptLanes. It takes clipDurationSeconds as
                // passed in, not the corrected duration, because the merge is given that same
                // value.
                written.emplace_back(QVTimelineAIPlaceOnClip(time, clipDurationSeconds, frameDurationSeconds),
                                     keypose["v"].size());
            }
        }
        // Leaving here keeps the lane out of touchedLanes, so an operation with no usable keypose
        // does not make an untouched lane count as changed.
        if (keyposes.empty()) continue;
        const auto curve = operation.find("curve");
        const int code = curveCode(curve != operation.end() && curve->is_string() ? curve->get<std::string>() : "");
        // The curve belongs to the stretch after a keypose, so the last one gets none: of three
        // keyposes the first two carry it, and a single one carries nothing. One curve serves the
        // whole operation.
        for (std::size_t i = 0; i + 1 < keyposes.size(); ++i) keyposes[i]["outgoing"] = {{"curve", code}};

        // The same keyposes go to all targets, one operation for each layer, since a lane key
        // holds a single layer id.
        for (const std::string& id : targets) {
            const std::string laneKey = label + kUnitSeparator + id;
            converted.operations.push_back({{"lane", laneKey}, {"keyposes", keyposes}});
            converted.touchedLanes.insert(laneKey);
            // A later operation on the same lane replaces the earlier one, as the merge does.
            auto& times = converted.writtenKeyposes[laneKey];
            times.clear();
            // When two keyposes were placed on the same time, the component count of the later one
            // stays.
            for (const auto& [time, count] : written) times[time] = count;
        }
    }
    return converted;
}

// Starts a request and returns without a result; the outcome reaches the draft later through
// handleResult. The host's parameters are read first, inside an action, and the agent is started
// only if that worked. With allowCreate false the request tells the agent that it cannot add
// layers.
void run(SkorraPlugin& plugin, const std::string& prompt, const std::string& productContext, bool allowCreate,
         Services services) {
    AIDraftState& draft = draftOf(services);
    QVAIDraft::setRouting(draft, true);
    QVAIDraft::setError(draft, std::nullopt);

    // Shared because the completion needs it after this function has returned. The answer is
    // judged against the very layers, selection and duration that the agent was told about.
    auto state = std::make_shared<RequestState>();
    const std::vector<QVLane> schema = SkorraPlugin::availableLanes();
    // Nothing is written in this action; it is opened because the parameters are read through the
    // retrieval API that it hands out.
    const bool read = QVPerformUndoable(
        plugin.apiManager(), &plugin, std::nullopt, [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI*) {
            state->layers =
                SkorraLayerPathsFromParameterText(QVReadCustomParamString(retrieval, SkorraParameterID::layers));
            state->timelineJSON = QVTimeline::jsonFromTimeline(SkorraAITimeline(state->layers, schema));
            state->clipDurationSeconds = clipDurationSeconds(plugin.apiManager());
            std::optional<std::string> selected;
            // A selection source given in the services replaces the inspector's entirely, even
            // when it returns nothing. With neither of them the id is empty, and convertOperations
            // falls back to the first layer.
            if (services.selectedLayerID) {
                selected = services.selectedLayerID();
            } else if (const auto inspector = plugin.inspectorView()) {
                selected = inspector->resolvedSelectedLayerID();
            }
            state->selectedLayerID = selected.value_or("");
        });
    if (!read) {
        // handleResult, which otherwise ends the waiting state, is not reached on this path, so it
        // has to be ended here.
        QVAIDraft::setRouting(draft, false);
        QVAIDraft::setError(draft, SkorraLocalized("Couldn't open the FCP action scope."));
        return;
    }

    AIPluginAgent::SkorraTargetedRequest request;
    request.prompt = prompt;
    request.productContext = productContext;
    request.laneLabels = laneLabels(schema);
    request.propertyCatalog = propertyCatalog();
    request.layerCatalog = layerCatalog(state->layers, state->selectedLayerID);
    request.clipDurationSeconds = state->clipDurationSeconds;
    request.supportsLayerCreation = allowCreate;
    Agent agent = services.agent;
    if (!agent) {
        // The request is taken by value so that its strings can be moved on. An agent set in the
        // services takes the place of this call and gets the same request and completion.
        agent = [](AIPluginAgent::SkorraTargetedRequest r, AIPluginCompletion completion) {
            QVAIPluginAgent::runSkorraTargeted(std::move(r.prompt), std::move(r.productContext),
                                               std::move(r.laneLabels), std::move(r.propertyCatalog),
                                               std::move(r.layerCatalog), r.clipDurationSeconds,
                                               r.supportsLayerCreation, std::move(completion));
        };
    }
    agent(std::move(request), [target = &plugin, alive = plugin.lifetimeToken(), state, productContext,
                               services](std::optional<AIPluginResult> result,
                                         std::optional<AIPluginAgentError> error) {
        // Moves the result to the main queue whatever thread the agent finishes on. The raw
        // plug-in pointer may be used only after the token check, and that check sits inside the
        // queued task because the effect can be removed while the task waits.
        DispatchQueue::main().async([target, alive, state, productContext, services, result = std::move(result),
                                     error = std::move(error)] {
            if (alive.expired()) return;  // the effect was removed while the agent worked
            handleResult(*target, *state, productContext, result, error, services);
        });
    });
}

// Reads a tilde at the front of an id as a wish for a start marker and one at the end as a wish
// for an end marker. "~circle-arrow~" gives a circle at the start, an arrow at the end and the
// name "circle-arrow"; "arrow~" gives just an end arrow; "arrow" without a tilde gives none.
MarkerRequest markersFromElementID(std::string_view id) {
    static constexpr std::pair<std::string_view, std::uint8_t> kNames[] = {
        {"arrow", kSkorraMarkerArrow},         {"circle", kSkorraMarkerCircle}, {"square", kSkorraMarkerSquare},
        {"arrowhead", kSkorraMarkerArrowhead}, {"line", kSkorraMarkerLine}};
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!id.empty() && isSpace(id.front())) id.remove_prefix(1);
    while (!id.empty() && isSpace(id.back())) id.remove_suffix(1);
    const bool atStart = id.starts_with('~');
    // The length test lets a lone "~" count as a start mark only. It is then stripped to nothing,
    // and with no words left neither marker is set.
    const bool atEnd = id.size() > 1 && id.ends_with('~');
    while (!id.empty() && (id.front() == '~' || isSpace(id.front()))) id.remove_prefix(1);
    while (!id.empty() && (id.back() == '~' || isSpace(id.back()))) id.remove_suffix(1);
    MarkerRequest request;
    request.name = std::string(id);
    // The words of the id: "circle arrow", "circle-arrow" and "circle_arrow" alike.
    std::vector<std::string> words;
    std::string word;
    for (const char c : id) {
        if (isSpace(c) || c == '-' || c == '_') {
            // A moved-from string has an unspecified value, so the clear below is needed before
            // the next word is gathered. Separators in a row add no empty words.
            if (!word.empty()) words.push_back(std::move(word));
            word.clear();
        } else {
            word += static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    // Whole words are compared, so "arrows" gives no marker.
    const auto marker = [&](const std::string& name) -> std::uint8_t {
        for (const auto& [known, value] : kNames) {
            if (name == known) return value;
        }
        return kSkorraMarkerNone;
    };
    if (!words.empty()) {
        // The start looks at the first word and the end at the last, so a single word serves both:
        // "~arrow~" puts arrows on both ends. In "~big arrow" the first word is "big", which is no
        // marker, and the start stays plain.
        if (atStart) request.startMarker = marker(words.front());
        if (atEnd) request.endMarker = marker(words.back());
    }
    return request;
}

namespace {

// Whether the layer shows something: a fill of at least three points or a stroke of at least two.
bool drawsSomething(const QVBezierPath& layer) {
    // The negated comparison also turns away a NaN opacity. A group is turned away because it has
    // no outline of its own to show.
    if (layer.hidden || layer.isGroup || !(layer.opacity > 0)) return false;
    return (layer.fillEnabled && layer.count() >= 3) ||
           (layer.strokeEnabled && layer.strokeWidth > 0 && layer.count() >= 2);
}

}  // namespace

// Parses the SVG, reads the markers from the element ids, and adds the result as one layer or as a
// group with its children. Nothing is written unless at least one parsed layer would be visible.
// If an animation prompt comes with the drawing, a second run follows and the request is finished
// there.
void createLayersFromSVG(SkorraPlugin& plugin, const std::string& svg, const std::optional<std::string>& animatePrompt,
                         const std::string& productContext, Services services) {
    AIDraftState& draft = draftOf(services);
    const std::string name = SkorraLocalized("Drawing");
    std::vector<QVBezierPath> created;
    std::vector<QVBezierPath> parsed = svg.empty() ? std::vector<QVBezierPath>{}
                                                   : QVSVGParser::pathsFromSVGString(svg, 1920, 1080);
    // The model was told to ask for arrowheads and other end decorations by the element's id.
    for (QVBezierPath& layer : parsed) {
        const MarkerRequest markers = markersFromElementID(layer.name);
        layer.startMarker = markers.startMarker;
        layer.endMarker = markers.endMarker;
        // The name without its tilde marks. It can be empty, as for an id of "~", and is then
        // filled in below.
        layer.name = markers.name;
    }
    // One visible layer is enough to keep the whole set, including those that show nothing. With
    // none, the list is emptied and the function ends in the error below.
    if (std::none_of(parsed.begin(), parsed.end(), drawsSomething)) parsed.clear();
    if (!parsed.empty()) {
        // SVG paints its elements in document order, so the last one lies on top; after the
        // reversal it comes first in the list.
        std::reverse(parsed.begin(), parsed.end());
        for (QVBezierPath& layer : parsed) {
            // A width of 3 becomes 8 and one of 12 stays. A disabled stroke or one of width 0 is
            // left alone, so no outline appears that the drawing did not have.
            if (layer.strokeEnabled && layer.strokeWidth > 0 && layer.strokeWidth < kMinimumDrawnStrokeWidth) {
                layer.strokeWidth = kMinimumDrawnStrokeWidth;
            }
        }
        if (parsed.size() == 1) {
            parsed[0].name = name;
            parsed[0].parentGroupID.clear();
            // Lane keys are built from the layer id, so a new layer needs an id that no other
            // layer has; otherwise a change to one would address the other as well.
            parsed[0].layerID = QVMakeUUIDString();
            created = std::move(parsed);
        } else if (parsed.size() > 1) {
            QVBezierPath group;
            group.isGroup = true;
            // Children point to the group through groupID, while layerID is what the group's own
            // lanes are keyed by, so the two ids are made separately.
            group.groupID = QVMakeUUIDString();
            group.layerID = QVMakeUUIDString();
            group.name = name;
            group.strokeEnabled = false;
            group.fillEnabled = false;
            created.push_back(group);
            for (std::size_t i = 0; i < parsed.size(); ++i) {
                QVBezierPath& layer = parsed[i];
                layer.parentGroupID = group.groupID;
                layer.layerID = QVMakeUUIDString();
                // The number is the place in the reversed list, not a count of the unnamed: with
                // "Sun" first and two unnamed layers after it, these become 2 and 3.
                if (layer.name.empty()) layer.name = name + " " + std::to_string(i + 1);
                created.push_back(std::move(layer));
            }
        }
    }
    if (created.empty()) {
        logError("create returned no SVG layers that draw");
        QVAIDraft::setError(draft, SkorraLocalized("The AI couldn't produce a drawable shape."));
        return;
    }
    const bool ran = QVPerformUndoable(
        plugin.apiManager(), &plugin, std::nullopt,
        [&](FxParameterRetrievalAPI* retrieval, FxParameterSettingAPI* setting) {
            // New layers go in front of the existing ones, which are read here so that edits made
            // while the agent worked are kept. With nothing selected, the follow-up's default
            // target is the first layer, which is then the new drawing or its group.
            std::vector<QVBezierPath> layers = created;
            for (QVBezierPath& existing :
                 SkorraLayerPathsFromParameterText(QVReadCustomParamString(retrieval, SkorraParameterID::layers))) {
                layers.push_back(std::move(existing));
            }
            QVWriteCustomParamString(setting, SkorraParameterTextFromLayerPaths(layers), SkorraParameterID::layers);
        });
    if (!ran) {
        QVAIDraft::setError(draft, SkorraLocalized("Couldn't open the FCP action scope to add the layer."));
        return;
    }
    // The drawing has been written by now, so a follow-up that fails leaves it in place.
    // finishApplied is skipped here because the follow-up calls it after its own write, and
    // queuing lets the present call finish first.
    if (animatePrompt && !animatePrompt->empty()) {
        // The follow-up animates what was drawn; it may not draw again.
        DispatchQueue::main().async([target = &plugin, alive = plugin.lifetimeToken(), prompt = *animatePrompt,
                                     productContext, services] {
            if (!alive.expired()) run(*target, prompt, productContext, false, services);
        });
        return;
    }
    finishApplied(draft);
}

}  // namespace vantrel::SkorraAIPrompt
