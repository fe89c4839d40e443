/*
 * Starts a viewer process, brings it to a quiet state and turns what it reports into plain values.
 * The constructor does all the clearing away, so the readers can be called in any order after it.
 * Parameter reads ask for a new state report each time, while frames are grabbed from the screen.
 * The two functions at the end decode the timeline text held in one parameter and pick a value
 * from it.
 */
#include "tests/Journeys/ViewerJourney.hpp"

#include "VantrelKit/QVCustomParams.hpp"
#include "VantrelKit/QVTimeline.hpp"

#include <algorithm>

namespace vantrel::testing {

namespace {

std::vector<std::string> viewerArguments(const std::string& plugin, std::vector<std::string> extra) {
    std::vector<std::string> arguments{plugin, "--size", "480x270", "--rate", "24", "--duration", "2"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
}

}  // namespace

// Members are built in declaration order, so folders_ must stay declared before viewer_, which
// receives it here.
ViewerJourney::ViewerJourney(const std::string& plugin, std::vector<std::string> arguments)
    : viewer_(journeyInput(), folders_, {.program = "fxviewer", .arguments = viewerArguments(plugin, arguments)}) {
    viewer_.waitForWidget({.className = "ViewerCanvas"});
    if (const auto skip = viewer_.widget({.className = "QPushButton", .text = "Skip Tour"})) {
        viewer_.click(skip->center());
        viewer_.waitForNoWidget({.className = "QPushButton", .text = "Skip Tour"});
        // The help comes back on the main queue's next turn, which has run once the program has
        // answered another question.
        viewer_.settle();
        const UiSnapshot shown = viewer_.widgets();
        for (const UiWidget& widget : shown.widgets) {
            if (widget.parent == -1 && widget.objectName.ends_with("HelpPopover"))
                helpAfterTour_ = widget.rect;
        }
        // Escape is sent only when the help was seen; otherwise the key would go to the viewer
        // itself.
        if (helpAfterTour_) {
            viewer_.key("Escape");
            viewer_.waitUntil("the help to close", [&] {
                const UiSnapshot now = viewer_.widgets();
                return std::none_of(now.widgets.begin(), now.widgets.end(), [](const UiWidget& widget) {
                    return widget.parent == -1 && widget.objectName.ends_with("HelpPopover");
                });
            });
        }
    }
}

nlohmann::json ViewerJourney::parameter(int parameterID) {
    // The report stays in a local because `values` refers into it; chaining at() onto the call
    // would leave a dangling reference.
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
    // More than a fiftieth of the pixels must differ, so small changes do not count: for a 480x270
    // grab that is more than 2592 of 129600.
    viewer_.waitUntil(what,
                      [&] { return frame().differingPixels(before) > before.rect.width * before.rect.height / 50; });
}

std::string storedShaderCode(ViewerJourney& journey) {
    const auto timeline = QVTimeline::timelineFromJSON(journey.textParameter(kQVTimelineParameterID));
    const QVLane* code = timeline ? timeline->laneWithKey("Lumeth") : nullptr;
    return code != nullptr ? code->codeString : std::string();
}

std::optional<double> storedLaneValue(ViewerJourney& journey, const std::string& laneKey, std::size_t component) {
    const auto timeline = QVTimeline::timelineFromJSON(journey.textParameter(kQVTimelineParameterID));
    const QVLane* lane = timeline ? timeline->laneWithKey(laneKey) : nullptr;
    // Only the first keypose is read, and `component` counts from 0, so component 1 needs at least
    // two values there.
    if (lane == nullptr || lane->keyposes.empty() || lane->keyposes.front().values.size() <= component) {
        return std::nullopt;
    }
    return lane->keyposes.front().values[component];
}

}  // namespace vantrel::testing
