#pragma once

#include "VantrelKit/QVLinkManifest.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel {

// What the AI agent learns of the lanes other instances publish, and the way back from the names
// it writes to the stored form of a link expression.
//
// The agent names a source by the instance's display name ("${Glow.Speed}"); a stored expression
// names it by the instance's UUID ("${UUID.Speed}", QVLinkResolve). Any thread (manifest reads).

// The published lanes of every other instance, as JSON: [{"instance": display name, "effect":
// effect name, "lanes": [{"key", "label"}, ...]}, ...], ordered by UUID. `selfUUID` is left out.
std::string QVLinkAvailableSourcesJSON(std::string_view selfUUID);

// The expression with each "${Name.lane}" whose Name is the display name of exactly one manifest
// (and not already a published UUID) rewritten to that manifest's UUID. Anything else is kept as
// written, so the expression stays text that only the kit's sandboxed evaluator reads.
std::string QVLinkStoredExpressionFromDisplay(std::string_view expression,
                                              const std::vector<std::shared_ptr<const QVLinkManifest>>& manifests);

}  // namespace vantrel
