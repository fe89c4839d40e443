#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "Skorra/Plugin/Geometry/SkorraLayerTransform.hpp"
#include "VantrelKit/QVAnchorOSC.hpp"
#include "VantrelKit/QVBezierPath.hpp"
#include "VantrelKit/QVOSCSpace.hpp"
#include "VantrelKit/QVPositionOSC.hpp"
#include "VantrelKit/QVRotationOSC.hpp"
#include "VantrelKit/QVScaleOSC.hpp"

namespace vantrel {

// The transform gizmo of the one selected layer in the host viewer: its position handle with the
// motion path, the scale frame and the rotation rings about the layer's pivot (its position plus
// anchor), and the anchor itself. Everything is carried through the layer's enclosing groups, and
// a drag is carried back through them, so a handle follows the pointer inside a scaled, turned or
// tilted group. A drag gives new values for the layer's "Position", "Scale", "Rotation" or
// "Anchor" lanes; the control writes them. Object points here are the host's (y up). Main thread.
class SkorraOSCGizmo {
public:
    // Active parts, as the control's hit test reports them.
    static constexpr std::int32_t kPositionPart = 1;
    static constexpr std::int32_t kScalePart = 2;
    static constexpr std::int32_t kPathPart = 3;
    static constexpr std::int32_t kRotationPart = 4;
    static constexpr std::int32_t kAnchorPart = 6;

    // Which parts show (the user can hide each).
    struct Shown {
        bool position = true;
        bool path = true;
        bool scale = true;
        bool rotation = true;
        bool anchor = true;
    };

    // Places the gizmo on `layer` (one of `layers`) at the fraction.
    void place(std::span<const QVBezierPath> layers, const QVBezierPath& layer, double fraction, float aspect,
               Shown shown);
    // The part under the canvas point: the anchor, the position handle or its path, then scale, then
    // rotation.
    std::int32_t hitTest(FxOSCPoint canvasMouse, const QVOSCSpace& space) const;
    void draw(FxOSCDrawing& destination, std::int32_t activePart, const QVOSCSpace& space) const;

    void beginDrag(std::int32_t part, FxOSCPoint canvasMouse, const QVOSCSpace& space);
    // The lanes and their new values for the pointer at `canvasMouse`; nothing outside a drag. An
    // anchor drag moves the anchor and makes up for it in the position, so the layer stays put.
    struct LaneValues {
        std::string laneKey;
        std::vector<double> values;
    };
    std::vector<LaneValues> dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space);
    void endDrag();
    bool dragging() const { return dragPart_ != 0; }
    // Whether a drag of the part follows the grid: the position and the anchor do.
    static bool snapsToGrid(std::int32_t part) {
        return part == kPositionPart || part == kPathPart || part == kAnchorPart;
    }
    // Where the scale and rotation swing round (the anchor), and where the position handle sits.
    FxOSCPoint pivot() const { return pivot_; }
    FxOSCPoint positionHandle() const { return position_.position(); }

private:
    // A viewer point taken back through the enclosing groups into the layer's own frame.
    FxOSCPoint localPoint(FxOSCPoint viewer) const;

    Shown shown_;
    SkorraLayerTransform transform_;
    float aspect_ = 1;
    simd::float3x3 groupMapping_ = simd::float3x3::identity();  // layer frame to viewer, y up
    FxOSCPoint pivot_{0.5, 0.5};
    double scaleX_ = 100, scaleY_ = 100;
    double rotation_[3] = {0, 0, 0};
    QVPositionOSC position_{"Position", "Path"};
    QVScaleOSC scale_{"Scale"};
    QVRotationOSC rotationRings_;
    QVAnchorOSC anchor_;
    std::int32_t dragPart_ = 0;
    std::int32_t dragAxis_ = -1;
    FxOSCPoint pressLocal_{};
    SkorraLayerTransform pressTransform_;
};

}  // namespace vantrel
