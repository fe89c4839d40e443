#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

namespace vantrel {

// The viewer's side of the on-screen-control interface: where the frame sits on the canvas, the
// zoom, the screen position of the canvas, and the pointer shape and tooltip a control last asked
// for. The canvas widget keeps it current; controls read it through the API manager. Main thread.
//
// Canvas space is the canvas widget in device pixels with y up; the frame is drawn into
// frameRect (canvas pixels) at `zoom` percent of its own pixel size.
class ViewerOSCHost final : public FxOnScreenControlAPI {
public:
    struct Geometry {
        double canvasWidth = 0, canvasHeight = 0;
        // The frame's bottom-left corner on the canvas and its size there.
        double frameX = 0, frameY = 0, frameWidth = 0, frameHeight = 0;
        double objectWidth = 0, objectHeight = 0;  // the frame's own pixels
        double backingScale = 1;
        // The canvas's bottom-left corner on screen, in points with y up; unset off screen.
        bool onScreen = false;
        double screenX = 0, screenY = 0;
    };

    void setGeometry(const Geometry& geometry) { geometry_ = geometry; }
    const Geometry& geometry() const { return geometry_; }
    FxCursor cursor() const { return cursor_; }
    // The picture a control asked for last; nothing once it asked for a shape again.
    const std::optional<FxCursorPicture>& cursorPicture() const { return cursorPicture_; }

    void convertPoint(FxDrawingCoordinates from, double fromX, double fromY, FxDrawingCoordinates to, double& toX,
                      double& toY) const override;
    void canvasSize(double& width, double& height) const override;
    void objectSize(double& width, double& height) const override;
    double canvasZoom() const override;
    double backingScaleFactor() const override { return geometry_.backingScale; }
    void setCursor(FxCursor cursor) override {
        cursor_ = cursor;
        cursorPicture_.reset();
    }
    void setCursorPicture(const FxCursorPicture& picture) override {
        cursor_ = FxCursor::crosshair;
        cursorPicture_ = picture;
    }
    bool screenPointFromCanvas(double canvasX, double canvasY, double& screenX, double& screenY) const override;
    void setToolTip(std::string_view text) override { toolTip_ = text; }
    // The tooltip a control asked for last; empty for none.
    const std::string& toolTip() const { return toolTip_; }

private:
    Geometry geometry_;
    FxCursor cursor_ = FxCursor::arrow;
    std::optional<FxCursorPicture> cursorPicture_;
    std::string toolTip_;
};

}  // namespace vantrel
