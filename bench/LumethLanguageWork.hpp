#pragma once

// The shader language's work on one source, as the benchmarks time it in process and run it alone
// in a process of its own (bench-lumeth-language) for its peak memory.

#include <string>
#include <string_view>

#include "Lumeth/Plugin/ShaderLanguage/LumethCodeValidator.hpp"
#include "Lumeth/Plugin/ShaderLanguage/LumethLaneSchema.hpp"
#include "Lumeth/Plugin/ShaderModel/LumethShaderModel.hpp"
#include "VantrelKit/QVTimeline.hpp"

namespace vantrel::bench {

enum class LanguageWork { model, validator, laneSchema };

// Runs the work once on `source`; the lane schema with the timeline of `timelineJSON` (one without
// lanes when empty), as the plug-in asks for every lane list. Returns a count that depends on the
// result, so nothing is optimised away.
inline std::size_t runLanguageWork(LanguageWork work, const std::string& source, std::string_view timelineJSON = {}) {
    switch (work) {
    case LanguageWork::model: {
        const LumethShaderModel model(source);
        return static_cast<std::size_t>(model.scalarCount()) + model.slotGroups().size();
    }
    case LanguageWork::validator: {
        LumethCodeValidationState state;
        const std::string composed = LumethCodeValidationComposer(state, "Image", source, {}, nullptr);
        return LumethCodeValidator(state, composed, nullptr).value_or(std::string()).size();
    }
    case LanguageWork::laneSchema: {
        QVTimeline timeline =
            timelineJSON.empty() ? QVTimeline{} : QVTimeline::timelineFromJSON(timelineJSON).value_or(QVTimeline{});
        return LumethLaneSchemaForSource(source, nullptr, &timeline, "0").size();
    }
    }
    return 0;
}

}  // namespace vantrel::bench
