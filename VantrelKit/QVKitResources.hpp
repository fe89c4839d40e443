#pragma once

#include <filesystem>
#include <optional>

namespace vantrel {

// The name of the kit's resource folder under "share/vantrel", in the build tree and when installed.
inline constexpr const char* kQVKitBundleName = "VantrelKit.bundle";

// The folder that holds the kit's own resources (the shared reference documents under
// "AIKnowledge"): the environment variable VANTREL_KIT_BUNDLE when set, else
// "share/vantrel/VantrelKit.bundle" beside the module the kit is linked into. Nothing, logged once,
// when the folder is missing. Any thread.
std::optional<std::filesystem::path> QVKitBundle();

}  // namespace vantrel
