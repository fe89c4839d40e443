#pragma once

#include <QCursor>

#include <cstdint>

#include "Platform/FxPlug/FxOnScreenControl.hpp"

class QPainter;

namespace vantrel {

// Paints what an on-screen control draws onto a widget with QPainter. Canvas space is the widget
// in device pixels with y up; the painter works in the widget's logical pixels with y down, so
// each point is divided by the device pixel ratio and flipped. Main thread.
class QtOSCDrawing final : public FxOSCDrawing {
public:
    QtOSCDrawing(QPainter& painter, double logicalWidth, double logicalHeight, double devicePixelRatio);

    double width() const override { return width_ * ratio_; }
    double height() const override { return height_ * ratio_; }
    void strokePath(std::span<const FxOSCPoint> points, bool closed, FxColor color, double lineWidth,
                    std::span<const double> dashPattern) override;
    void fillPolygon(std::span<const FxOSCPoint> points, FxColor color) override;
    void strokeEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color, double lineWidth) override;
    void fillEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color) override;
    void drawText(FxOSCPoint origin, std::string_view text, FxColor color, double pointSize) override;
    void drawSymbol(std::string_view name, FxOSCPoint center, double size, FxColor color) override;
    void drawImage(std::span<const std::uint8_t> premultipliedRGBA, std::uint32_t width, std::uint32_t height) override;

    // How many primitives were drawn, for tests that check a control drew at all.
    int drawCount() const { return drawCount_; }

private:
    QPainter& painter_;
    double width_, height_, ratio_;
    int drawCount_ = 0;
};

// The Qt pointer shape of a control's cursor.
Qt::CursorShape qtCursorShape(FxCursor cursor);
// The Qt pointer of a picture cursor; the crosshair when its picture cannot be read. Pictures are
// read once per file.
QCursor qtCursorForPicture(const FxCursorPicture& picture);

// The control modifier keys of Qt's modifiers. Control plays the part of the platform's command key
// here, and the Meta key that of control.
FxModifierKeys fxModifiersFromQt(Qt::KeyboardModifiers modifiers);

// The same keys as the platform's event modifier flags (shift 1 << 17, control 1 << 18, option
// 1 << 19, command 1 << 20), which the kit's mini viewer events carry.
std::uint64_t eventModifierFlagsFromQt(Qt::KeyboardModifiers modifiers);

}  // namespace vantrel
