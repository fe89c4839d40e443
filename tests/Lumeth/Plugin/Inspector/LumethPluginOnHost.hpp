#pragma once

#include "Lumeth/Plugin/Shell/LumethPlugin.hpp"
#include "tests/Support/PluginOnHost.hpp"

namespace vantrel::testing {

// The shader plug-in on a host in memory (see PluginOnHost).
using LumethPluginOnHost = PluginOnHost<LumethPlugin>;

}  // namespace vantrel::testing
