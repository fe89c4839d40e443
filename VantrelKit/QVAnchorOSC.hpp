#pragma once

#include <cstdint>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"
#include "VantrelKit/QVPointOSC.hpp"

namespace vantrel {

// An anchor-point control: the pivot that rotation and scale swing round, drawn as a small ring
// with cross hairs. It often sits on a position handle, so it is hit only within its own small
// ring and the handle beneath stays reachable round it. Dragging works as a point knob
// (QVPointOSC). Main thread.
class QVAnchorOSC {
public:
    static constexpr double kRingRadiusPoints = 4;
    static constexpr double kCrossArmPoints = 8;
    static constexpr double kHitRadiusPoints = 4.5;

    void setPosition(FxOSCPoint objectPosition) { position_ = objectPosition; }
    FxOSCPoint position() const { return position_; }

    bool hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, bool hovered, bool active, const QVOSCSpace& space) const;

    void beginDrag(FxOSCPoint canvasMouse, const QVOSCSpace& space) { knob_.beginDrag(canvasMouse, position_, space); }
    // The anchor's object point for the pointer at `canvasMouse` (Shift keeps one axis).
    FxOSCPoint dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const {
        return knob_.dragTo(canvasMouse, modifiers, space);
    }
    void endDrag() { knob_.endDrag(); }
    bool isDragging() const { return knob_.isDragging(); }

private:
    FxOSCPoint position_{0.5, 0.5};
    QVPointOSC knob_{QVPointOSC::Style::hollow};
};

}  // namespace vantrel
