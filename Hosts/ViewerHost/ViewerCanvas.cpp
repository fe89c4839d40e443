/*
 * Draws the rendered frame, its error or preparing note and the plug-in's control in one widget,
 * and turns Qt mouse and key events into calls on that control. The control is fetched from the
 * session on each paint or event, since there may be none. frameRect places the frame,
 * publishGeometry hands that place to the session's OSC host, and controlPoint has the host
 * convert mouse positions. A press starts a drag on activePart_, moves without a press track
 * hoveredPart_, and afterEvent ends an event the control handled.
 */
#include "Hosts/ViewerHost/ViewerCanvas.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

#include <algorithm>
#include <cmath>

#include "Platform/UI/QtOSCDrawing.hpp"
#include "Hosts/ViewerHost/ViewerSession.hpp"
#include "Platform/UI/FollowingToolTip.hpp"
#include "Platform/UI/Palette.hpp"

namespace vantrel {

namespace {

// Keys without a named code are passed as the first Unicode code point of their text, so typing
// "a" gives 97. Keys that produce no text, such as Shift alone, give 0. Backspace and Delete share
// one code, as do Return and Enter.
std::uint32_t fxKeyFromQt(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Escape: return FxKeyCode::escape;
    case Qt::Key_Backspace:
    case Qt::Key_Delete: return FxKeyCode::deleteBackward;
    case Qt::Key_Return:
    case Qt::Key_Enter: return FxKeyCode::returnKey;
    case Qt::Key_Tab: return FxKeyCode::tab;
    case Qt::Key_Left: return FxKeyCode::leftArrow;
    case Qt::Key_Right: return FxKeyCode::rightArrow;
    case Qt::Key_Up: return FxKeyCode::upArrow;
    case Qt::Key_Down: return FxKeyCode::downArrow;
    default: break;
    }
    const auto characters = event.text().toUcs4();
    return characters.isEmpty() ? 0 : characters.front();
}

}  // namespace

// The session is held by reference and must outlive the canvas. Mouse tracking is needed for
// hovering, because Qt otherwise sends moves only while a button is down.
ViewerCanvas::ViewerCanvas(ViewerSession& session, QWidget* parent) : QWidget(parent), session_(session) {
    setObjectName("ViewerCanvas");
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void ViewerCanvas::showFrame(const FxHostImage& frame) {
    // A new frame ends the error state; showError leaves frame_ alone, so an error is drawn over
    // the last good frame.
    errorText_.clear();
    if (frame.width == 0 || frame.height == 0) {
        frame_ = QImage();
    } else {
        // This QImage only wraps the caller's pixels, so copy() is needed to keep them after the
        // call. The row length is passed explicitly as four bytes a pixel: 3840 for a width of
        // 960.
        frame_ = QImage(frame.rgba.data(), static_cast<int>(frame.width), static_cast<int>(frame.height),
                        static_cast<qsizetype>(frame.width) * 4, QImage::Format_RGBA8888)
                     .copy();
    }
    update();
}

void ViewerCanvas::showError(const QString& message) {
    errorText_ = message;
    update();
}

void ViewerCanvas::setPreparing(bool preparing) {
    if (preparing == preparing_) return;
    preparing_ = preparing;
    update();
}

QString ViewerCanvas::preparingText() { return tr("Preparing the frame…"); }

// An empty rectangle means that the object has no size yet or the margins leave no room. Fitting
// takes the smaller of the two ratios, so the whole frame shows: a 984x564 widget leaves 960x540
// inside the margins, and a 1920x1080 object is drawn at scale 0.5.
QRectF ViewerCanvas::frameRect() const {
    double objectWidth = 0, objectHeight = 0;
    session_.oscHost().objectSize(objectWidth, objectHeight);
    const QRectF available = QRectF(rect()).adjusted(kMargin, kMargin, -kMargin, -kMargin);
    if (objectWidth <= 0 || objectHeight <= 0 || available.width() <= 0 || available.height() <= 0) return {};
    // Dividing by the device pixel ratio makes 100 percent one frame pixel per device pixel: at a
    // ratio of 2 the scale in logical pixels is 0.5.
    const double scale = zoomPercent_ ? *zoomPercent_ / 100.0 / devicePixelRatioF()
                                      : std::min(available.width() / objectWidth, available.height() / objectHeight);
    const QSizeF size(objectWidth * scale, objectHeight * scale);
    return QRectF(available.center() - QPointF(size.width() / 2, size.height() / 2), size);
}

void ViewerCanvas::setZoomPercent(std::optional<double> percent) {
    // Zero, negative and non-finite values fall back to fitting; others are held to 1 to 1600, so
    // 5000 becomes 1600 and 0.5 becomes 1.
    zoomPercent_ = percent && std::isfinite(*percent) && *percent > 0 ? std::optional<double>(std::clamp(*percent, 1.0, 1600.0))
                                                                      : std::nullopt;
    publishGeometry();
    update();
}

void ViewerCanvas::publishGeometry() {
    // Starts from the host's present geometry, so the screen position keeps its last value while
    // the widget is not on a screen.
    ViewerOSCHost::Geometry geometry = session_.oscHost().geometry();
    const double ratio = devicePixelRatioF();
    const QRectF frame = frameRect();
    geometry.canvasWidth = width() * ratio;
    geometry.canvasHeight = height() * ratio;
    geometry.frameX = frame.left() * ratio;
    // Qt's y runs down and the canvas's runs up, so the frame's origin is its bottom edge. With a
    // height of 564, a frame bottom at 552 and a ratio of 2, frameY is 24.
    geometry.frameY = (height() - frame.bottom()) * ratio;
    geometry.frameWidth = frame.width() * ratio;
    geometry.frameHeight = frame.height() * ratio;
    geometry.backingScale = ratio;
    geometry.onScreen = isVisible() && screen() != nullptr;
    if (geometry.onScreen) {
        // Screen points with y up from the bottom of the screen.
        const QPoint bottomLeft = mapToGlobal(QPoint(0, height()));
        const QRect screenArea = screen()->geometry();
        geometry.screenX = bottomLeft.x() - screenArea.left();
        // QRect::bottom() is the last row inside the rectangle, hence the 1. On a screen 1080 high
        // starting at 0, a widget bottom at 900 gives 180. These two stay in logical pixels,
        // unlike the canvas and frame values.
        geometry.screenY = screenArea.bottom() + 1 - bottomLeft.y();
    }
    session_.oscHost().setGeometry(geometry);
}

FxOSCPoint ViewerCanvas::controlPoint(QPointF widgetPosition) const {
    const double ratio = devicePixelRatioF();
    const double canvasX = widgetPosition.x() * ratio;
    // At a height of 564 and a ratio of 2, the widget point (100, 64) is the canvas point (200,
    // 1000). Without a control the result stays in canvas space.
    const double canvasY = (height() - widgetPosition.y()) * ratio;
    FxOnScreenControl* control = session_.onScreenControl();
    const FxDrawingCoordinates space = control ? control->drawingCoordinates() : FxDrawingCoordinates::canvas;
    FxOSCPoint point;
    session_.oscHost().convertPoint(FxDrawingCoordinates::canvas, canvasX, canvasY, space, point.x, point.y);
    return point;
}

// Run after the control has had its event, since the cursor and tool tip are read back from the
// host. The signal goes out even when no repaint was asked for.
void ViewerCanvas::afterEvent(bool forceUpdate) {
    const ViewerOSCHost& host = session_.oscHost();
    setCursor(host.cursorPicture() ? qtCursorForPicture(*host.cursorPicture()) : QCursor(qtCursorShape(host.cursor())));
    setFollowingToolTip(*this, QString::fromStdString(host.toolTip()));
    if (forceUpdate) update();
    emit controlEventHandled();
}

void ViewerCanvas::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x1e, 0x1e, 0x1e));
    const QRectF frame = frameRect();
    if (!frame_.isNull()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
        painter.drawImage(frame, frame_);
    } else {
        painter.fillRect(frame, Qt::black);
    }
    if (!errorText_.isEmpty()) {
        painter.setPen(QColor(0xff, 0x6b, 0x6b));
        painter.setFont(Palette::systemFont(Palette::kSystemFontSize));
        painter.drawText(frame.adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, errorText_);
    }
    if (preparing_) Palette::drawNotePill(painter, frame, preparingText());  // over whatever the last frame showed
    // Reset first, so that a paint without a control reports 0.
    lastControlDrawCount_ = 0;
    if (FxOnScreenControl* control = session_.onScreenControl()) {
        // Brings the host up to date before the control draws, so the controls line up with the
        // frame just painted.
        publishGeometry();
        QtOSCDrawing drawing(painter, width(), height(), devicePixelRatioF());
        try {
            // The pressed part takes precedence over the hovered one, which is not updated during
            // a drag.
            control->drawOSC(drawing, activePart_ != 0 ? activePart_ : hoveredPart_, session_.time());
        } catch (const std::exception&) {
            // A control that fails to draw leaves the frame as it is.
        }
        lastControlDrawCount_ = drawing.drawCount();
    }
}

void ViewerCanvas::resizeEvent(QResizeEvent*) { publishGeometry(); }

void ViewerCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    FxOnScreenControl* control = session_.onScreenControl();
    if (!control || event->button() != Qt::LeftButton) return;
    // Must come before controlPoint, so the host has the present layout when it converts the
    // point.
    publishGeometry();
    const FxOSCPoint point = controlPoint(event->position());
    bool forceUpdate = false;
    // The part hit here stays the target of every drag event until the release, wherever the
    // pointer goes. Part 0 still gets the press and the drags.
    activePart_ = control->hitTestOSC(point.x, point.y, session_.time());
    pressed_ = true;
    control->mouseDown(point.x, point.y, activePart_, fxModifiersFromQt(event->modifiers()), forceUpdate,
                       session_.time());
    afterEvent(true);
}

void ViewerCanvas::mouseMoveEvent(QMouseEvent* event) {
    FxOnScreenControl* control = session_.onScreenControl();
    if (!control) return;
    const FxOSCPoint point = controlPoint(event->position());
    const FxModifierKeys modifiers = fxModifiersFromQt(event->modifiers());
    bool forceUpdate = false;
    if (pressed_) {
        control->mouseDragged(point.x, point.y, activePart_, modifiers, forceUpdate, session_.time());
    } else {
        const std::int32_t part = control->hitTestOSC(point.x, point.y, session_.time());
        // A change of part starts the flag as true, so the highlight can be redrawn; the control
        // receives the same flag by reference.
        forceUpdate = part != hoveredPart_;
        hoveredPart_ = part;
        control->mouseMoved(point.x, point.y, part, modifiers, forceUpdate, session_.time());
    }
    afterEvent(forceUpdate);
}

void ViewerCanvas::mouseReleaseEvent(QMouseEvent* event) {
    FxOnScreenControl* control = session_.onScreenControl();
    if (!control || !pressed_ || event->button() != Qt::LeftButton) return;
    const FxOSCPoint point = controlPoint(event->position());
    bool forceUpdate = false;
    control->mouseUp(point.x, point.y, activePart_, fxModifiersFromQt(event->modifiers()), forceUpdate,
                     session_.time());
    // Cleared only after mouseUp, which still needs the part that was pressed. The repaint is
    // unconditional because the part drawn as active has changed.
    pressed_ = false;
    activePart_ = 0;
    afterEvent(true);
}

void ViewerCanvas::leaveEvent(QEvent*) {
    // During a drag the hovered part is left alone, as the pointer may leave the widget and come
    // back.
    if (hoveredPart_ != 0 && !pressed_) {
        hoveredPart_ = 0;
        update();
    }
}

void ViewerCanvas::keyPressEvent(QKeyEvent* event) {
    bool forceUpdate = false;
    if (FxOnScreenControl* control = session_.onScreenControl()) {
        // The control gets the first chance at a key, so Left and Right step the playhead only
        // when it returns false.
        if (control->keyDown(fxKeyFromQt(*event), fxModifiersFromQt(event->modifiers()), forceUpdate,
                             session_.time())) {
            afterEvent(forceUpdate);
            return;
        }
    }
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        emit stepRequested(event->key() == Qt::Key_Left ? -1 : 1);
        return;
    }
    // The base class ignores the event, which lets Qt offer it to the parent widget.
    QWidget::keyPressEvent(event);
}

void ViewerCanvas::keyReleaseEvent(QKeyEvent* event) {
    bool forceUpdate = false;
    if (FxOnScreenControl* control = session_.onScreenControl()) {
        if (control->keyUp(fxKeyFromQt(*event), fxModifiersFromQt(event->modifiers()), forceUpdate,
                           session_.time())) {
            afterEvent(forceUpdate);
            return;
        }
    }
    QWidget::keyReleaseEvent(event);
}

}  // namespace vantrel
