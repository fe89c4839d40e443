/*
 * Each drawing call converts its canvas coordinates to the painter's, sets the pen and brush it
 * needs and paints at once; nothing is queued. No call relies on a pen or brush left by an earlier
 * one, so calls may come in any order, and later ones paint over earlier ones. A call that passes
 * its input checks raises the draw count by one, and a rejected one leaves it alone. The free
 * functions at the end do no painting: they translate cursor kinds, cursor pictures and keyboard
 * modifiers between the control's terms and Qt's.
 */
#include "Platform/UI/QtOSCDrawing.hpp"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPixmap>
#include <QPolygonF>
#include <QString>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>

#include "Platform/UI/Symbols.hpp"

namespace vantrel {

namespace {

// Components are clamped because QColor::fromRgbF works in the range 0 to 1: a red of 1.3 becomes
// 1 and an alpha of -0.2 becomes 0.
QColor toQColor(FxColor color) {
    auto unit = [](double value) { return std::clamp(value, 0.0, 1.0); };
    return QColor::fromRgbF(static_cast<float>(unit(color.red)), static_cast<float>(unit(color.green)),
                            static_cast<float>(unit(color.blue)), static_cast<float>(unit(color.alpha)));
}

}  // namespace

// Keeps a reference to the painter, which must stay active for as long as this object draws. A
// ratio of zero, below zero or NaN becomes 1, so the divisions by ratio_ in the other methods
// never divide by zero.
QtOSCDrawing::QtOSCDrawing(QPainter& painter, double logicalWidth, double logicalHeight, double devicePixelRatio)
    : painter_(painter), width_(logicalWidth), height_(logicalHeight), ratio_(devicePixelRatio > 0 ? devicePixelRatio : 1) {
    painter_.setRenderHint(QPainter::Antialiasing, true);
}

void QtOSCDrawing::strokePath(std::span<const FxOSCPoint> points, bool closed, FxColor color, double lineWidth,
                              std::span<const double> dashPattern) {
    // A line needs two points. This check also keeps polygon.front() below from reading an empty
    // polygon.
    if (points.size() < 2) return;
    QPolygonF polygon;
    for (const FxOSCPoint& point : points) polygon << QPointF(point.x / ratio_, height_ - point.y / ratio_);
    // drawPolyline does not join the ends itself, so a closed path repeats its first point.
    if (closed) polygon << polygon.front();
    // The width has a floor of half a logical pixel, which keeps thin lines visible and gives the
    // dash arithmetic a divisor above zero.
    QPen pen(toQColor(color), std::max(lineWidth / ratio_, 0.5));
    if (!dashPattern.empty()) {
        QList<qreal> pattern;
        // With ratio 2 and a line width of 4 the pen is 2 wide, so a dash of 12 canvas pixels
        // becomes 12 / 2 / 2 = 3 pen widths.
        const double penWidth = pen.widthF();
        // Qt counts dashes in pen widths; the control gives canvas pixels.
        for (double length : dashPattern) pattern << std::max(length / ratio_ / penWidth, 0.1);
        // Qt wants dashes and gaps in pairs, so an odd pattern repeats its last length: 3, 1, 2
        // becomes 3, 1, 2, 2.
        if (pattern.size() % 2 == 1) pattern << pattern.back();
        pen.setDashPattern(pattern);
    }
    painter_.setPen(pen);
    painter_.setBrush(Qt::NoBrush);
    painter_.drawPolyline(polygon);
    ++drawCount_;
}

void QtOSCDrawing::fillPolygon(std::span<const FxOSCPoint> points, FxColor color) {
    if (points.size() < 3) return;
    QPolygonF polygon;
    for (const FxOSCPoint& point : points) polygon << QPointF(point.x / ratio_, height_ - point.y / ratio_);
    // Without NoPen the pen of an earlier stroke would outline the fill.
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(toQColor(color));
    painter_.drawPolygon(polygon);
    ++drawCount_;
}

void QtOSCDrawing::strokeEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color, double lineWidth) {
    painter_.setPen(QPen(toQColor(color), std::max(lineWidth / ratio_, 0.5)));
    painter_.setBrush(Qt::NoBrush);
    painter_.drawEllipse(QPointF(center.x / ratio_, height_ - center.y / ratio_), radiusX / ratio_, radiusY / ratio_);
    ++drawCount_;
}

void QtOSCDrawing::fillEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color) {
    painter_.setPen(Qt::NoPen);
    painter_.setBrush(toQColor(color));
    painter_.drawEllipse(QPointF(center.x / ratio_, height_ - center.y / ratio_), radiusX / ratio_, radiusY / ratio_);
    ++drawCount_;
}

// The origin is the left end of the text's baseline. The point size is not divided by the ratio,
// and a size of zero or less becomes 11. Only the size of the painter's font is changed, so its
// family and style carry through.
void QtOSCDrawing::drawText(FxOSCPoint origin, std::string_view text, FxColor color, double pointSize) {
    QFont font = painter_.font();
    font.setPointSizeF(pointSize > 0 ? pointSize : 11);
    painter_.setFont(font);
    painter_.setPen(toQColor(color));
    painter_.drawText(QPointF(origin.x / ratio_, height_ - origin.y / ratio_),
                      QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    ++drawCount_;
}

void QtOSCDrawing::drawSymbol(std::string_view name, FxOSCPoint center, double size, FxColor color) {
    // Tested here so that an unknown name does not count as drawn.
    if (!Symbols::has(name)) return;
    const double side = size / ratio_;
    const QPointF middle(center.x / ratio_, height_ - center.y / ratio_);
    Symbols::paint(painter_, name, QRectF(middle.x() - side / 2, middle.y() - side / 2, side, side), toQColor(color));
    ++drawCount_;
}

void QtOSCDrawing::drawImage(std::span<const std::uint8_t> premultipliedRGBA, std::uint32_t width,
                             std::uint32_t height) {
    // The bytes must be exactly width * height * 4, with no row padding. The product is taken in
    // std::size_t, since two 32-bit factors could overflow.
    if (width == 0 || height == 0 || premultipliedRGBA.size() != std::size_t{width} * height * 4) return;
    // This QImage wraps the caller's bytes without copying them, which is enough because it is
    // drawn before the method returns.
    const QImage image(premultipliedRGBA.data(), static_cast<int>(width), static_cast<int>(height),
                       static_cast<qsizetype>(width) * 4, QImage::Format_RGBA8888_Premultiplied);
    // The picture is stretched over the whole widget, its first row at the top; the upward y of
    // the canvas does not apply to it.
    painter_.drawImage(QRectF(0, 0, width_, height_), image);
    ++drawCount_;
}

Qt::CursorShape qtCursorShape(FxCursor cursor) {
    switch (cursor) {
    case FxCursor::arrow: return Qt::ArrowCursor;
    case FxCursor::pointingHand: return Qt::PointingHandCursor;
    case FxCursor::openHand: return Qt::OpenHandCursor;
    case FxCursor::closedHand: return Qt::ClosedHandCursor;
    case FxCursor::crosshair: return Qt::CrossCursor;
    case FxCursor::move: return Qt::SizeAllCursor;
    case FxCursor::resizeLeftRight: return Qt::SizeHorCursor;
    case FxCursor::resizeUpDown: return Qt::SizeVerCursor;
    case FxCursor::resizeDiagonalRising: return Qt::SizeBDiagCursor;
    case FxCursor::resizeDiagonalFalling: return Qt::SizeFDiagCursor;
    case FxCursor::rotate: return Qt::CrossCursor;
    case FxCursor::hidden: return Qt::BlankCursor;
    }
    // Reached only by a value outside the enumerators. With no default label above, a compiler can
    // warn when a new cursor has no case.
    return Qt::ArrowCursor;
}

QCursor qtCursorForPicture(const FxCursorPicture& picture) {
    // Keyed by path and never emptied, so a file that changes after it was loaded keeps its first
    // picture. No lock guards it.
    static std::map<std::filesystem::path, QPixmap> loaded;
    auto found = loaded.find(picture.file);
    if (found == loaded.end()) {
        QPixmap pixmap;
        // A picture that cannot be read is tried again next time (it may be written meanwhile).
        if (!pixmap.load(QString::fromStdString(picture.file.string()), "PNG")) return QCursor(Qt::CrossCursor);
        found = loaded.emplace(picture.file, std::move(pixmap)).first;
    }
    // The ratio is set on a copy, so the cached pixmap stays as loaded and the same file can serve
    // pictures with different ratios.
    QPixmap pixmap = found->second;
    const double ratio = picture.pixelsPerPoint > 0 && std::isfinite(picture.pixelsPerPoint) ? picture.pixelsPerPoint : 1;
    pixmap.setDevicePixelRatio(ratio);
    // Qt takes the hot spot in the pixmap's device-independent pixels, that is in points.
    const auto hot = [ratio](double points, int pixels) {
        // The last valid point is one below the size in points: 64 pixels at ratio 2 give a limit
        // of 31, so a hot spot of 40 becomes 31. One that is not finite becomes 0.
        const long limit = std::max(std::lround(pixels / ratio) - 1, 0L);
        return static_cast<int>(std::clamp(std::isfinite(points) ? std::lround(points) : 0L, 0L, limit));
    };
    return QCursor(pixmap, hot(picture.hotSpotX, pixmap.width()), hot(picture.hotSpotY, pixmap.height()));
}

FxModifierKeys fxModifiersFromQt(Qt::KeyboardModifiers modifiers) {
    FxModifierKeys keys = FxModifierKeys::none;
    if (modifiers & Qt::ShiftModifier) keys = keys | FxModifierKeys::shift;
    if (modifiers & Qt::ControlModifier) keys = keys | FxModifierKeys::command;
    if (modifiers & Qt::AltModifier) keys = keys | FxModifierKeys::option;
    if (modifiers & Qt::MetaModifier) keys = keys | FxModifierKeys::control;
    return keys;
}

// Each key sets its own bit, so they combine freely: Ctrl with Shift gives 1 << 20 | 1 << 17,
// which is 0x120000.
std::uint64_t eventModifierFlagsFromQt(Qt::KeyboardModifiers modifiers) {
    std::uint64_t flags = 0;
    if (modifiers & Qt::ShiftModifier) flags |= 1ull << 17;
    if (modifiers & Qt::MetaModifier) flags |= 1ull << 18;
    if (modifiers & Qt::AltModifier) flags |= 1ull << 19;
    if (modifiers & Qt::ControlModifier) flags |= 1ull << 20;
    return flags;
}

}  // namespace vantrel
