#pragma once

#include <cstdint>

#include "Platform/FxPlug/FxImageTile.hpp"
#include "Platform/FxPlug/FxTime.hpp"

namespace vantrel {

// On-screen controls: handles a plug-in draws over the host's viewer and drags with the mouse.
// The host calls these on the main thread. Interfaces only: no host here draws a viewer yet.

enum class FxDrawingCoordinates { canvas, object, document };

enum class FxModifierKeys : std::uint32_t { none = 0, shift = 1, control = 2, option = 4, command = 8 };

// What the host offers the controls: conversions between its coordinate spaces and the object's size.
class FxOnScreenControlAPI {
public:
    virtual ~FxOnScreenControlAPI() = default;
    virtual void convertPoint(FxDrawingCoordinates from, double fromX, double fromY, FxDrawingCoordinates to,
                              double& toX, double& toY) const = 0;
    virtual void canvasSize(double& width, double& height) const = 0;
    virtual void objectSize(double& width, double& height) const = 0;
};

class FxOnScreenControl {
public:
    virtual ~FxOnScreenControl() = default;
    virtual FxDrawingCoordinates drawingCoordinates() const = 0;
    // Draws into `destination` (a texture the size of the canvas); `activePart` is the part under
    // the mouse, 0 for none.
    virtual void drawOSC(const FxImageTile& destination, std::int32_t activePart, FxTime time) = 0;
    // The part at the position, 0 for none.
    virtual std::int32_t hitTestOSC(double x, double y, FxTime time) = 0;
    virtual void mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                           FxTime time) = 0;
    virtual void mouseDragged(double x, double y, std::int32_t activePart, FxModifierKeys modifiers,
                              bool& forceUpdate, FxTime time) = 0;
    virtual void mouseUp(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                         FxTime time) = 0;
    virtual void mouseMoved(double, double, std::int32_t, FxModifierKeys, bool&, FxTime) {}
    virtual bool keyDown(std::uint16_t, FxModifierKeys, bool&, FxTime) { return false; }
    virtual bool keyUp(std::uint16_t, FxModifierKeys, bool&, FxTime) { return false; }
};

}  // namespace vantrel
