#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVOSCSpace.hpp"
#include "VantrelKit/QVPositionOSC.hpp"
#include "VantrelKit/QVRotationOSC.hpp"
#include "VantrelKit/QVScaleOSC.hpp"

namespace vantrel {

// The transform gizmo of the one selected layer in the host viewer: its position handle with the
// motion path, the scale frame and the rotation rings, all about the layer's pivot (its position
// plus anchor, carried through its enclosing groups). A drag gives new values for the layer's
// "Position", "Scale" or "Rotation" lane; the control writes them. Object points here are the
// host's (y up). Main thread.
class SkorraOSCGizmo {
public:
    // Active parts, as the control's hit test reports them.
    static constexpr std::int32_t kPositionPart = 1;
    static constexpr std::int32_t kScalePart = 2;
    static constexpr std::int32_t kPathPart = 3;
    static constexpr std::int32_t kRotationPart = 4;

    // Which parts show (the user can hide each).
    struct Shown {
        bool position = true;
        bool path = true;
        bool scale = true;
        bool rotation = true;
    };

    // Places the gizmo on `layer` (one of `layers`) at the fraction.
    void place(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction, float aspect,
               Shown shown);
    // The part under the canvas point: the position handle or its path, then scale, then rotation.
    std::int32_t hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const;

    void beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space);
    // The lane and its new values for the pointer at `canvasMouse`; nothing outside a drag.
    struct LaneValues {
        std::string laneKey;
        std::vector<double> values;
    };
    std::optional<LaneValues> dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space);
    void endDrag();
    bool dragging() const { return dragPart_ != 0; }
    FxOSCPoint pivot() const { return pivot_; }

private:
    Shown shown_;
    FxOSCPoint pivot_{0.5, 0.5};
    double positionX_ = 0.5, positionY_ = 0.5;
    double scaleX_ = 100, scaleY_ = 100;
    double rotation_[3] = {0, 0, 0};
    QVPositionOSC position_{"Position", "Path"};
    QVScaleOSC scale_{"Scale"};
    QVRotationOSC rotationRings_;
    std::int32_t dragPart_ = 0;
    std::int32_t dragAxis_ = -1;
    FxOSCPoint pressPivot_{};
    double pressPositionX_ = 0, pressPositionY_ = 0;
};

}  // namespace vantrel
