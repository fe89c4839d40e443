/*
 * Assembles a timeline of three lanes in memory and stores it in a single preset as JSON text, so
 * the preset keeps no link to the timeline it was built from.
 */
#include "Lumeth/Plugin/Library/LumethBuiltinPresets.hpp"

#include <string>

#include "Lumeth/Plugin/Core/LumethShaderSources.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

std::vector<QVPreset> LumethBuiltinPresets() {
    QVTimeline timeline;
    QVLane code;
    code.key = code.label = "Lumeth";
    code.valueType = kQVValueTypeCode;
    code.codeString = std::string(LumethCustomDefaultShaderSource());
    code.animatable = false;
    code.enabled = false;
    timeline.lanes.push_back(std::move(code));

    QVLane center;
    center.key = center.label = "uCenter";
    center.valueType = kQVValueTypeNumber;
    // Only x moves, from 0.25 to 0.75, while y holds 0.5.
    center.keyposes = {QVKeyPose::keyposeAtTime(0, {0.25, 0.5}), QVKeyPose::keyposeAtTime(1, {0.75, 0.5})};
    timeline.lanes.push_back(std::move(center));

    QVLane scale;
    scale.key = scale.label = "uScale";
    scale.valueType = kQVValueTypeNumber;
    scale.enabled = false;
    scale.keyposes = {QVKeyPose::keyposeAtTime(0, {4})};
    timeline.lanes.push_back(std::move(scale));

    QVPreset preset;
    preset.identifier = "shader.plasmaDrift";
    preset.name = "Plasma Drift";
    preset.builtin = true;
    // Serialised after the three lanes have been moved in; a lane added later would be missing
    // from the preset.
    preset.timelineJSON = QVTimeline::jsonFromTimeline(timeline);
    return {preset};
}

}  // namespace vantrel
