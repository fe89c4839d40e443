#include "tests/Journeys/ViewerJourney.hpp"

namespace vantrel::testing {

namespace {

std::vector<std::string> viewerArguments(const std::string& plugin, std::vector<std::string> extra) {
    std::vector<std::string> arguments{plugin, "--size", "480x270", "--rate", "24", "--duration", "2"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}  // namespace

ViewerJourney::ViewerJourney(const std::string& plugin, std::vector<std::string> arguments)
    : viewer_(journeyInput(), folders_, {.program = "fxviewer", .arguments = viewerArguments(plugin, arguments)}) {
    viewer_.waitForWidget({.className = "ViewerCanvas"});
    if (const auto skip = viewer_.widget({.className = "QPushButton", .text = "Skip Tour"})) {
        viewer_.click(skip->center());
        viewer_.waitForNoWidget({.className = "QPushButton", .text = "Skip Tour"});
    }
}

nlohmann::json ViewerJourney::parameter(int parameterID) {
    const nlohmann::json reported = state();
    const auto& values = reported.at("parameters");
    const auto found = values.find(std::to_string(parameterID));
    return found != values.end() ? *found : nlohmann::json();
}

std::string ViewerJourney::textParameter(int parameterID) {
    const nlohmann::json value = parameter(parameterID);
    return value.is_string() ? value.get<std::string>() : std::string();
}

std::size_t ViewerJourney::undoStepCount() {
    return state().at("undoSteps").size();
}

ScreenImage ViewerJourney::frame() {
    return journeyInput().grab(viewer_.waitForWidget({.className = "ViewerCanvas"}).visibleRect);
}

void ViewerJourney::waitForFrameChange(const ScreenImage& before, const std::string& what) {
    viewer_.waitUntil(what,
                      [&] { return frame().differingPixels(before) > before.rect.width * before.rect.height / 50; });
}

}  // namespace vantrel::testing
