#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"
#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {

// A position control: the handle of an animated point and its motion path (the point's places
// over the clip, as object points in time order). Hit parts: 0 a miss, kHandlePart the handle,
// kPathPart the path; the handle wins where both are near. Dragging the handle works as a point
// knob (QVPointOSC); a press on the path tells the owner where along the path it was, as a
// fraction of the clip, so the owner can add a keypose there. Main thread.
class QVPositionOSC {
public:
    static constexpr std::int32_t kHandlePart = 1;
    static constexpr std::int32_t kPathPart = 3;
    static constexpr double kPathHitPoints = 5;

    QVPositionOSC(std::string laneLabel, std::string pathLabel)
        : laneLabel_(std::move(laneLabel)), pathLabel_(std::move(pathLabel)) {}

    const std::string& laneLabel() const { return laneLabel_; }
    const std::string& pathLabel() const { return pathLabel_; }
    void setPosition(FxOSCPoint objectPosition) { position_ = objectPosition; }
    FxOSCPoint position() const { return position_; }
    // The path sampled evenly over the clip: sample i is at fraction i / (count - 1).
    void setPath(std::vector<FxOSCPoint> objectSamples) { path_ = std::move(objectSamples); }

    std::int32_t hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    // The clip fraction of the path point nearest the canvas point; -1 without a path.
    double pathFractionAt(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const;

    QVPointOSC& handle() { return handle_; }

private:
    std::string laneLabel_, pathLabel_;
    FxOSCPoint position_{0.5, 0.5};
    std::vector<FxOSCPoint> path_;
    QVPointOSC handle_{QVPointOSC::Style::round};
};

}  // namespace vantrel
