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

// What an on-screen control tells a guide on every draw: where the frame's corners are on the
// canvas, the viewer's scale (screen points per frame pixel, 0 when unknown), where the handle the
// guide is about sits and, while a step asks for one, where the guide wants it dragged.
struct QVGuideDrawTick {
    FxOSCPoint canvasTopRight{};
    FxOSCPoint canvasBottomLeft{};
    double canvasScale = 0;
    FxOSCPoint handleCanvasPos{};
    FxOSCPoint targetCanvasPos{};
    bool hasTarget = false;
};

// What it tells a guide on every hit test: the pointer on the screen and on the canvas, the scale
// and the frame's corners as above, and whether the pointer is on the guided handle. With the
// pointer known in both spaces and the canvas's size in screen points, the bridge places the frame
// on the screen.
struct QVGuideHitTick {
    FxOSCPoint screen{};
    FxOSCPoint canvasPos{};
    double canvasScale = 0;
    FxOSCPoint canvasTopRight{};
    FxOSCPoint canvasBottomLeft{};
    bool onHandle = false;
    FxOSCPoint handleCanvasPos{};
    double screenPointsPerCanvasPixel = 0;  // 0 when unknown: the screen rectangle is left as it was
};

// Where the host's viewer shows the frame on screen, and the step of a guide that runs partly in
// the viewer. The on-screen control records the geometry whenever it draws or hit-tests; an
// inspector guide, which holds no reference to the control, reads it to turn a screen point into
// an object point. Every method takes the bridge's lock: the control and the inspector may run on
// different threads of the plug-in process.
class QVOSCGuideBridge {
public:
    // Posted (object: the bridge) whenever the frame's place on screen changes, so a help panel can
    // ask again which guides can start.
    static constexpr const char* kGuidePositionNotification = "com.vantrel.qv.oscGuidePosition";
    const char* guidePositionNotificationName() const { return kGuidePositionNotification; }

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

    void ingestDrawTick(const QVGuideDrawTick& tick);
    void ingestHitTest(const QVGuideHitTick& tick);
    std::optional<QVGuideDrawTick> lastDrawTick() const;
    std::optional<QVGuideHitTick> lastHitTick() const;
    // The screen point showing a canvas point, through the last draw's frame corners and the frame's
    // place on screen; nothing while either is unknown.
    std::optional<FxOSCPoint> screenPointForCanvasPoint(FxOSCPoint canvas) const;
    // Where the last draw's guided handle is on screen: a square kHandleScreenPoints wide centred
    // on it, for a guide to point at; empty while the frame's place on screen is unknown.
    static constexpr double kHandleScreenPoints = 24;
    QVScreenRect estimatedHandleScreenRect() const;

    int guideStep() const;
    void setGuideStep(int step);

    // The object point under a screen point, each axis clamped to 0..1; nothing while the geometry
    // is not valid.
    std::optional<FxOSCPoint> objectPointForScreenPoint(double screenX, double screenY) const;

private:
    std::optional<FxOSCPoint> screenPointForCanvasPointLocked(FxOSCPoint canvas) const;
    // Records the rectangle under the lock held by the caller; true when it changed.
    bool storeRectLocked(QVScreenRect rect);
    void postPositionChanged();

    mutable std::mutex mutex_;
    std::optional<QVGuideDrawTick> drawTick_;
    std::optional<QVGuideHitTick> hitTick_;
    QVScreenRect rect_;
    bool geometryValid_ = false;
    bool hasCanvasReference_ = false;
    int guideStep_ = 0;
};

}  // namespace vantrel
