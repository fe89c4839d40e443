#pragma once

#include <mutex>
#include <optional>

#include "Platform/FxPlug/FxOnScreenControl.hpp"
#include "VantrelKit/QVOSCSpace.hpp"

namespace vantrel {

// A rectangle on the screen, in points, y up (as the platform counts screen positions).
struct QVScreenRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool empty() const { return !(width > 0 && height > 0); }
    bool operator==(const QVScreenRect&) const = default;
};

// Where the host's viewer shows the frame on screen, and the step of a guide that runs partly in
// the viewer. The on-screen control records the geometry whenever it draws or hit-tests; an
// inspector guide, which holds no reference to the control, reads it to turn a screen point into
// an object point. Every method takes the bridge's lock: the control and the inspector may run on
// different threads of the plug-in process.
class QVOSCGuideBridge {
public:
    // Records the frame's place on screen through the host's conversion; a host that cannot place
    // its canvas on screen leaves the geometry as it was.
    void noteViewerGeometry(const QVOSCSpace& space, const FxOnScreenControlAPI& api);
    // Records the frame's place on screen directly. An empty rectangle makes the geometry invalid.
    void setEstimatedViewerScreenRect(QVScreenRect rect);
    void invalidateGeometry();

    QVScreenRect estimatedViewerScreenRect() const;
    // The rectangle is current: recorded, not empty, not invalidated since.
    bool geometryValid() const;
    // Some geometry was recorded once, current or not.
    bool hasCanvasReference() const;

    int guideStep() const;
    void setGuideStep(int step);

    // The object point under a screen point, each axis clamped to 0..1; nothing while the geometry
    // is not valid.
    std::optional<FxOSCPoint> objectPointForScreenPoint(double screenX, double screenY) const;

private:
    mutable std::mutex mutex_;
    QVScreenRect rect_;
    bool geometryValid_ = false;
    bool hasCanvasReference_ = false;
    int guideStep_ = 0;
};

}  // namespace vantrel
