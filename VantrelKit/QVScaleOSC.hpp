#pragma once

#include <cstdint>
#include <string>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// A scale gizmo: a square frame round a centre whose size follows the scale (kBasePoints at 100
// percent), with a handle on each corner. Hit parts are 0 for a miss and 1 to 4 for the corners,
// counter-clockwise from the bottom-left. Dragging a corner scales by the pointer's distance from
// the centre against the press distance, in percent; Shift snaps to whole multiples of
// kSnapPercent. The scale never goes below kMinimumPercent. Main thread.
class QVScaleOSC {
public:
    static constexpr double kBasePoints = 50;
    static constexpr double kHandleHalfPoints = 4;
    static constexpr double kMinimumPercent = 1;
    static constexpr double kSnapPercent = 10;

    explicit QVScaleOSC(std::string laneLabel) : laneLabel_(std::move(laneLabel)) {}
    const std::string& laneLabel() const { return laneLabel_; }
    void setCenter(FxOSCPoint objectCenter) { center_ = objectCenter; }
    void setScalePercent(double percent);
    double scalePercent() const { return scalePercent_; }

    std::int32_t hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const;
    void beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space);
    double dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const;
    void endDrag() { dragPart_ = 0; }
    std::int32_t dragPart() const { return dragPart_; }

private:
    FxOSCPoint corner(int index, const QVOSCSpace& space) const;

    std::string laneLabel_;
    FxOSCPoint center_{0.5, 0.5};
    double scalePercent_ = 100;
    std::int32_t dragPart_ = 0;
    double pressPercent_ = 100;
    double pressDistance_ = 0;
};

}  // namespace vantrel
