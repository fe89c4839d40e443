#pragma once

// fxviewer opened on one of the plug-ins for a journey, and what the journeys of both plug-ins read
// back from it: the parameter values it reports (UIProbe's state question) and the frame on screen.
#include "tests/Support/Journeys/Journey.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::testing {

class ViewerJourney {
public:
    // Starts fxviewer on the plug-in module with a small frame (cheap to render on the CPU) and
    // waits for its window; the first run's guided tour, when it shows, is skipped as a user would,
    // and the help the drawing plug-in brings back after a tour is closed with Escape.
    explicit ViewerJourney(const std::string& plugin, std::vector<std::string> arguments = {});
    // Where the help popover stood when it came back after the tour; nothing when it did not.
    const std::optional<ScreenRect>& helpAfterTour() const { return helpAfterTour_; }

    ProgramApp& app() { return viewer_; }
    const UserFolders& folders() const { return folders_; }

    nlohmann::json state() { return viewer_.state(); }
    // A parameter's value at the playhead; null when the viewer reports none.
    nlohmann::json parameter(int parameterID);
    std::string textParameter(int parameterID);
    std::size_t undoStepCount();
    // What the viewer's canvas shows of the frame now.
    ScreenImage frame();
    // Waits until the canvas shows something other than `before` (a new render has reached the screen).
    void waitForFrameChange(const ScreenImage& before, const std::string& what);

private:
    UserFolders folders_;
    ProgramApp viewer_;
    std::optional<ScreenRect> helpAfterTour_;
};

// The shader plug-in's stored timeline (parameter 9931): the first rack entry's code, and the
// value of a lane's first keypose component; empty and nothing without them.
std::string storedShaderCode(ViewerJourney& journey);
std::optional<double> storedLaneValue(ViewerJourney& journey, const std::string& laneKey, std::size_t component = 0);

}  // namespace vantrel::testing
