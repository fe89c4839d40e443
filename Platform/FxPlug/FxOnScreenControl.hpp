#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "Platform/FxPlug/FxParameter.hpp"
#include "Platform/FxPlug/FxTime.hpp"

namespace vantrel {

// On-screen controls: handles a plug-in draws over the host's viewer and drags with the mouse.
//
// Spaces. Canvas space is the viewer's picture in screen pixels of the canvas, origin at the
// bottom-left corner of the canvas, y up. Object space is the effect's frame normalised to 0..1 on
// both axes, (0, 0) bottom-left, (1, 1) top-right, wherever the frame sits on the canvas. Document
// space is the frame in its own pixels, origin at the frame's centre, y up.
//
// The host calls every method of these interfaces on the main thread.

enum class FxDrawingCoordinates : std::int32_t { canvas = 0, document = 1, object = 2 };

// Modifier keys held during an event; combine with |.
enum class FxModifierKeys : std::uint32_t { none = 0, shift = 1, control = 2, option = 4, command = 8 };
constexpr FxModifierKeys operator|(FxModifierKeys a, FxModifierKeys b) {
    return static_cast<FxModifierKeys>(static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b));
}
constexpr bool fxHasModifier(FxModifierKeys keys, FxModifierKeys wanted) {
    return (static_cast<std::uint32_t>(keys) & static_cast<std::uint32_t>(wanted)) != 0;
}

// The pointer shapes a control may ask the viewer for.
enum class FxCursor : std::int32_t {
    arrow,
    pointingHand,
    openHand,
    closedHand,
    crosshair,
    move,             // four arrows: the object follows the pointer
    resizeLeftRight,
    resizeUpDown,
    resizeDiagonalRising,   // bottom-left to top-right
    resizeDiagonalFalling,  // top-left to bottom-right
    rotate,
    hidden,
};

// A pointer of the plug-in's own: a PNG picture drawn at `pixelsPerPoint` pixels per point, with
// its hot spot in points from the picture's top-left corner.
struct FxCursorPicture {
    std::filesystem::path file;
    double hotSpotX = 0;
    double hotSpotY = 0;
    double pixelsPerPoint = 2;
    bool operator==(const FxCursorPicture&) const = default;
};

// What the host offers the controls: conversions between its spaces, the canvas and frame sizes,
// the viewer's zoom and its pointer. Obtained from FxAPIManager::onScreenControlAPI().
class FxOnScreenControlAPI {
public:
    virtual ~FxOnScreenControlAPI() = default;
    virtual void convertPoint(FxDrawingCoordinates from, double fromX, double fromY, FxDrawingCoordinates to,
                              double& toX, double& toY) const = 0;
    // The canvas in canvas pixels.
    virtual void canvasSize(double& width, double& height) const = 0;
    // The effect's frame in its own pixels.
    virtual void objectSize(double& width, double& height) const = 0;
    // The viewer's zoom in percent: 100 shows one frame pixel per canvas pixel.
    virtual double canvasZoom() const = 0;
    // Canvas pixels per device-independent point of the screen (2 on a doubled display).
    virtual double backingScaleFactor() const { return 1.0; }
    virtual void setCursor(FxCursor cursor) = 0;
    // Shows a picture pointer; a viewer that shows none shows the crosshair.
    virtual void setCursorPicture(const FxCursorPicture&) { setCursor(FxCursor::crosshair); }
    // The tooltip the viewer shows while the pointer rests where the control last hit-tested (a
    // toolbar button's name); empty shows none. A viewer without tooltips ignores it.
    virtual void setToolTip(std::string_view) {}
    // The screen point (points, y up from the bottom of the screen) showing a canvas point; false
    // when the viewer is not on a screen.
    virtual bool screenPointFromCanvas(double, double, double&, double&) const { return false; }
};

struct FxOSCPoint {
    double x = 0, y = 0;
    bool operator==(const FxOSCPoint&) const = default;
};

// What a control draws into: a canvas-sized overlay the host lays over the frame. Coordinates are
// canvas space (pixels, y up); widths are canvas pixels. Colours are straight (not premultiplied)
// RGBA in 0..1. The host decides how to paint; nothing drawn here reaches the rendered frame.
class FxOSCDrawing {
public:
    virtual ~FxOSCDrawing() = default;
    virtual double width() const = 0;
    virtual double height() const = 0;
    // A polyline through the points; closed joins the last point to the first. An empty dash
    // pattern draws solid; otherwise lengths on, off, on, ... in canvas pixels.
    virtual void strokePath(std::span<const FxOSCPoint> points, bool closed, FxColor color, double lineWidth,
                            std::span<const double> dashPattern = {}) = 0;
    virtual void fillPolygon(std::span<const FxOSCPoint> points, FxColor color) = 0;
    virtual void strokeEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color,
                               double lineWidth) = 0;
    virtual void fillEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color) = 0;
    // UTF-8 text with its baseline's left end at `origin`.
    virtual void drawText(FxOSCPoint origin, std::string_view text, FxColor color, double pointSize) = 0;
    // A symbol of the platform's set (by name, such as "cursorarrow") centred on `center` in a
    // square `size` canvas pixels wide. A host without the symbol draws nothing.
    virtual void drawSymbol(std::string_view, FxOSCPoint, double, FxColor) {}
    // A picture laid over the whole canvas: width x height pixels, RGBA with premultiplied alpha,
    // its top row at the canvas's top. A host that cannot show pictures draws nothing.
    virtual void drawImage(std::span<const std::uint8_t>, std::uint32_t, std::uint32_t) {}
};

// A plug-in's controls for one effect instance, made by FxTileableEffect::makeOnScreenControl.
// Positions given to the event methods are in the control's drawingCoordinates(). The event
// methods set forceUpdate when the viewer must redraw the controls (the frame redraws by itself
// when a parameter changes).
class FxOnScreenControl {
public:
    virtual ~FxOnScreenControl() = default;
    virtual FxDrawingCoordinates drawingCoordinates() const = 0;
    // Draws the controls; `activePart` is the part under the mouse or being dragged, 0 for none.
    virtual void drawOSC(FxOSCDrawing& destination, std::int32_t activePart, FxTime time) = 0;
    // The part at the position, 0 for none.
    virtual std::int32_t hitTestOSC(double x, double y, FxTime time) = 0;
    virtual void mouseDown(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                           FxTime time) = 0;
    virtual void mouseDragged(double x, double y, std::int32_t activePart, FxModifierKeys modifiers,
                              bool& forceUpdate, FxTime time) = 0;
    virtual void mouseUp(double x, double y, std::int32_t activePart, FxModifierKeys modifiers, bool& forceUpdate,
                         FxTime time) = 0;
    virtual void mouseMoved(double, double, std::int32_t, FxModifierKeys, bool&, FxTime) {}
    virtual void mouseEntered(double, double, FxModifierKeys, bool&, FxTime) {}
    virtual void mouseExited(double, double, FxModifierKeys, bool&, FxTime) {}
    // Keys are the platform-neutral codes of FxKeyCode (or a character's Unicode value); true when
    // the control used the key, so the viewer does not act on it.
    virtual bool keyDown(std::uint32_t, FxModifierKeys, bool&, FxTime) { return false; }
    virtual bool keyUp(std::uint32_t, FxModifierKeys, bool&, FxTime) { return false; }
};

// Key codes for keys without a character; character keys pass their Unicode value.
namespace FxKeyCode {
constexpr std::uint32_t escape = 0x1b;
constexpr std::uint32_t deleteBackward = 0x7f;
constexpr std::uint32_t returnKey = 0x0d;
constexpr std::uint32_t tab = 0x09;
constexpr std::uint32_t leftArrow = 0xf702;
constexpr std::uint32_t rightArrow = 0xf703;
constexpr std::uint32_t upArrow = 0xf700;
constexpr std::uint32_t downArrow = 0xf701;
}  // namespace FxKeyCode

}  // namespace vantrel
