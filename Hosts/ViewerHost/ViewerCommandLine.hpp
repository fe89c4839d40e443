#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "Hosts/ViewerHost/ViewerSession.hpp"

namespace vantrel {

// fxviewer's command line, read before any window or display exists, so that the usage and every
// argument error reach a user on a machine without one.
//
//   fxviewer <plug-in module> [--class NAME] [--views VIEW_MODULE] [--clip FILE] [--size WxH]
//            [--rate FPS] [--duration SECONDS]
//
// Without --views the plug-in's view module is the one beside it, named after it ("Lumeth.so" has
// "LumethViews.so"), when that file exists. The toolkit's own options ("-platform offscreen",
// "-reverse" and the like) are left for the toolkit.
struct ViewerCommandLine {
    enum class Outcome { open, help, error };
    Outcome outcome = Outcome::open;
    ViewerSession::Options options;  // the clip is not read yet: see clipPath
    std::optional<std::filesystem::path> clipPath;
    std::string message;  // the usage for help, the error (with the usage where it helps) otherwise
};

ViewerCommandLine parseViewerCommandLine(const std::vector<std::string>& arguments);
std::string viewerUsage();
// The view module beside a plug-in module, when there is one.
std::optional<std::filesystem::path> viewerViewModuleBeside(const std::filesystem::path& plugin);

}  // namespace vantrel
