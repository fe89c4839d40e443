#pragma once

#include <string_view>

#include "VantrelKit/QVTimeline.hpp"

namespace vantrel {

// The timeline that makes the shader plug-in render its built-in library entries, for
// `fxrender --lumeth-builtin`: `names` lists entries by name or ID ("Frame", "builtin.frame"),
// separated by commas. One entry becomes the plug-in's own code lane; several become a rack in the
// order given. Each entry's code lane carries all its sections, and its thumbnail values become
// lanes with one keypose, so it renders as its library card shows it. Throws FxHostError project
// for an empty list or an unknown name.
QVTimeline fxLumethBuiltinTimeline(std::string_view names);

}  // namespace vantrel
