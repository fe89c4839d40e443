#pragma once

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// A draggable point handle: a knob drawn at a canvas position, hit within a radius that keeps its
// size on screen, and a drag that keeps the offset between the knob and the press so the knob
// never jumps under the pointer. The styles are the kit's point looks: a round knob, a square
// knob, a knob with an arc (an angle handle) and a hollow ring. Main thread.
class QVPointOSC {
public:
    enum class Style { round, square, arc, hollow };

    static constexpr double kKnobRadiusPoints = 5;
    static constexpr double kHitRadiusPoints = 9;

    explicit QVPointOSC(Style style = Style::round) : style_(style) {}

    Style style() const { return style_; }
    // Fades the whole knob (0..1), for controls shown only while a modifier reveals them.
    void setGhostAlpha(double alpha);
    double ghostAlpha() const { return ghostAlpha_; }

    // True when the canvas point lies within the hit radius of a knob at `canvasPosition`.
    bool hitTest(FxOSCPoint canvasMouse, FxOSCPoint canvasPosition, const QVOSCSpace& space) const;
    void drawAtCanvasPosition(FxOSCDrawing& destination, FxOSCPoint canvasPosition, bool hovered, bool active,
                              const QVOSCSpace& space) const;

    // A drag from the press point, for a knob whose object point was `objectPosition` then.
    void beginDrag(FxOSCPoint canvasMouse, FxOSCPoint objectPosition, const QVOSCSpace& space);
    // The knob's object point for the pointer at `canvasMouse`. With Shift the knob moves along the
    // axis it has moved further on since the press. Without a drag, the pointer's own object point.
    FxOSCPoint dragTo(FxOSCPoint canvasMouse, FxModifierKeys modifiers, const QVOSCSpace& space) const;
    void endDrag() { dragging_ = false; }
    bool isDragging() const { return dragging_; }

private:
    Style style_;
    double ghostAlpha_ = 1;
    bool dragging_ = false;
    FxOSCPoint pressObject_{};
    FxOSCPoint pressOffset_{};  // knob minus pointer, object space
};

// The kit's handle colours.
namespace QVOSCColors {
constexpr FxColor handle{1, 1, 1, 1};
constexpr FxColor handleOutline{0, 0, 0, 0.6};
constexpr FxColor active{1.0, 0.78, 0.2, 1};    // the part being dragged
constexpr FxColor hovered{0.55, 0.8, 1.0, 1};   // the part under the pointer
constexpr FxColor path{1, 1, 1, 0.55};
constexpr FxColor axisX{0.95, 0.3, 0.3, 1};
constexpr FxColor axisY{0.3, 0.85, 0.35, 1};
constexpr FxColor axisZ{0.35, 0.55, 1.0, 1};
constexpr FxColor accent{0.2, 0.55, 1.0, 1};  // selected editing marks, matching the host
constexpr FxColor warning{1.0, 0.75, 0.1, 1};
constexpr FxColor error{1.0, 0.25, 0.2, 1};
}  // namespace QVOSCColors

// `color` with its alpha scaled.
FxColor QVFaded(FxColor color, double alpha);

}  // namespace vantrel
