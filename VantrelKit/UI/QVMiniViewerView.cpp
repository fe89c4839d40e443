#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <utility>
#include <system_error>
#include <utility>
#include <vector>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUError.hpp"
#include "Platform/UI/FollowingToolTip.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/QtOSCDrawing.hpp"
#include "VantrelKit/QVLog.hpp"
#include "VantrelKit/QVMiniViewerFeed.hpp"

namespace vantrel {

namespace {

constexpr int kFeedPollMs = 250;
const QColor kBackground(0x1c, 0x1c, 0x1e);
const QColor kPlaceholderText(0x8e, 0x8e, 0x93);

std::uint32_t pixels(double value) { return static_cast<std::uint32_t>(std::max(1.0, std::round(value))); }

constexpr double kSplitMinimum = 0.02;
constexpr double kSplitMaximum = 0.98;
constexpr double kDividerReach = 6;  // points either side of the divider that grab it

// The texture's pixels as an image, for the eight-bit formats; null for any other.
QImage readableImage(GPUTexture& texture) {
    QImage::Format format = QImage::Format_Invalid;
    switch (texture.pixelFormat()) {
    case GPUPixelFormat::rgba8Unorm:
    case GPUPixelFormat::rgba8UnormSRGB: format = QImage::Format_RGBA8888; break;
    case GPUPixelFormat::bgra8Unorm:
    case GPUPixelFormat::bgra8UnormSRGB: format = QImage::Format_ARGB32; break;
    default: return {};
    }
    QImage image(static_cast<int>(texture.width()), static_cast<int>(texture.height()), format);
    texture.getBytes(image.bits(), static_cast<std::size_t>(image.bytesPerLine()),
                     {0, 0, texture.width(), texture.height()});
    return image;
}

}  // namespace

QVMiniViewerView::QVMiniViewerView(std::shared_ptr<GPUDevice> device, QWidget* parent)
    : QWidget(parent), device_(std::move(device)) {
    setObjectName("QVMiniViewerView");
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(160, 90);
    feedTimer_ = new QTimer(this);
    feedTimer_->setInterval(kFeedPollMs);
    connect(feedTimer_, &QTimer::timeout, this, [this] { reloadSource(); });
}

QVMiniViewerView::~QVMiniViewerView() {
    if (renderer_ && renderer_->canvas() == this) renderer_->setCanvas(nullptr);
    withdrawRequest();
}

void QVMiniViewerView::setRenderer(std::shared_ptr<QVMiniViewerRenderer> renderer) {
    if (renderer_ && renderer_->canvas() == this) renderer_->setCanvas(nullptr);
    renderer_ = std::move(renderer);
    if (renderer_) renderer_->setCanvas(this);
    setNeedsDisplay();
}

GPUDevice* QVMiniViewerView::device() {
    if (!device_ && !deviceFailed_) {
        try {
            device_ = GPUDevice::systemDefault();
        } catch (const GPUError& e) {
            deviceFailed_ = true;
            QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: no GPU device: %s",
                                         e.what());
        }
    }
    return device_.get();
}

void QVMiniViewerView::setDescriptorPath(std::filesystem::path path) {
    descriptorPath_ = std::move(path);
    loadedStamp_.reset();
    if (descriptorPath_.empty()) {
        feedTimer_->stop();
        return;
    }
    reloadSource();
    feedTimer_->start();
}

void QVMiniViewerView::setRequestPath(std::filesystem::path path) {
    if (path != requestPath_) withdrawRequest();
    requestPath_ = std::move(path);
    lastRequestedTime_.reset();
    writeRequest();
}

bool QVMiniViewerView::reloadSource() {
    if (descriptorPath_.empty()) return false;
    std::error_code error;
    const auto stamp = std::filesystem::last_write_time(descriptorPath_, error);
    if (error || (loadedStamp_ && *loadedStamp_ == stamp)) return false;
    GPUDevice* gpu = device();
    if (!gpu) return false;
    auto texture = QVMiniViewerFeedLoadPrimarySource(descriptorPath_, *gpu);
    if (!texture) return false;
    loadedStamp_ = stamp;
    setSourceTexture(std::move(texture), {});
    return true;
}

void QVMiniViewerView::setSourceTexture(std::shared_ptr<GPUTexture> texture, QVSize mediaSize) {
    const bool wasAvailable = compareAvailable();
    source_ = std::move(texture);
    sourceImage_ = QImage();
    if (source_) {
        try {
            sourceImage_ = readableImage(*source_);
        } catch (const GPUError&) {
            sourceImage_ = QImage();  // the source still renders; only comparing is off
        }
    }
    noteCompareAvailability(wasAvailable);
    if (source_ && !(mediaSize.width > 0 && mediaSize.height > 0)) {
        mediaSize = {static_cast<double>(source_->width()), static_cast<double>(source_->height())};
    }
    sourceMediaSize_ = source_ ? mediaSize : QVSize{};
    setNeedsDisplay();
}

QVSize QVMiniViewerView::sourceRenderPixelSize() const {
    if (!source_) return {};
    return {static_cast<double>(source_->width()), static_cast<double>(source_->height())};
}

QVRect QVMiniViewerView::bounds() const { return {0, 0, static_cast<double>(width()), static_cast<double>(height())}; }

QVRect QVMiniViewerView::contentRectInViewPoints() const {
    if (!source_) return {};
    return QVAspectFitRect(bounds(), sourceMediaSize_);
}

FxOSCPoint QVMiniViewerView::viewPointFromWidget(QPointF position) const {
    return {position.x(), static_cast<double>(height()) - position.y()};
}

void QVMiniViewerView::setNeedsDisplay() {
    needsRender_ = true;
    update();
}

void QVMiniViewerView::setHandlesNeedDisplay() { update(); }

// The render feeds this view only while its request file exists; a view that goes away or listens
// elsewhere removes the file it wrote, so the render stops reading back and writing frames for nobody.
void QVMiniViewerView::withdrawRequest() {
    if (requestPath_.empty() || !lastRequestedTime_) return;
    std::error_code ignored;
    std::filesystem::remove(requestPath_, ignored);
    lastRequestedTime_.reset();
}

void QVMiniViewerView::writeRequest() {
    if (requestPath_.empty() || !renderer_ || !(renderer_->clipDurationSeconds() > 0)) return;
    const double time = renderer_->editFraction() * renderer_->clipDurationSeconds();
    if (lastRequestedTime_ && *lastRequestedTime_ == time) return;
    if (QVMiniViewerFeedWriteRequest(requestPath_, {time})) lastRequestedTime_ = time;
}

void QVMiniViewerView::noteCompareAvailability(bool wasAvailable) {
    if (wasAvailable != compareAvailable() && onCompareStateChanged_) onCompareStateChanged_();
}

void QVMiniViewerView::setCompareBypassing(bool bypassing) {
    if (bypassing == compareBypassing_) return;
    compareBypassing_ = bypassing;
    update();
}

void QVMiniViewerView::setCompareSplitEnabled(bool enabled) {
    if (enabled == compareSplitEnabled_) return;
    compareSplitEnabled_ = enabled;
    update();
}

void QVMiniViewerView::setCompareSplitFraction(double fraction) {
    if (!std::isfinite(fraction)) return;
    compareSplitFraction_ = std::clamp(fraction, kSplitMinimum, kSplitMaximum);
    update();
}

std::optional<double> QVMiniViewerView::compareDividerX() const {
    const QVRect content = contentRectInViewPoints();
    if (!compareSplitEnabled_ || compareBypassing_ || !compareAvailable() || content.isEmpty()) return std::nullopt;
    return content.x + content.width * compareSplitFraction_;
}

void QVMiniViewerView::renderIfNeeded() {
    if (!needsRender_) return;
    needsRender_ = false;
    struct AvailabilityNote {
        QVMiniViewerView* view;
        bool was;
        ~AvailabilityNote() { view->noteCompareAvailability(was); }
    } note{this, compareAvailable()};
    writeRequest();
    GPUDevice* gpu = device();
    if (!renderer_ || !source_ || !gpu) {
        processedTexture_.reset();
        processedImage_ = QImage();
        return;
    }
    std::uint32_t targetWidth = source_->width(), targetHeight = source_->height();
    if (renderer_->prefersDisplayResolutionProcessing()) {
        const QVRect content = contentRectInViewPoints();
        targetWidth = pixels(content.width * devicePixelRatioF());
        targetHeight = pixels(content.height * devicePixelRatioF());
    }
    try {
        if (!processedTexture_ || processedTexture_->width() != targetWidth ||
            processedTexture_->height() != targetHeight) {
            processedTexture_ = gpu->makeTexture({targetWidth, targetHeight, GPUPixelFormat::rgba8Unorm,
                                                  GPUTextureUsage::shaderRead | GPUTextureUsage::renderTarget, 1});
        }
        GPUCommandQueue queue(device_);
        auto commandBuffer = queue.commandBuffer();
        renderer_->setCanvas(this);
        const bool rendered = renderer_->processSourceTexture(*this, source_, processedTexture_, *commandBuffer);
        commandBuffer->commit();
        commandBuffer->waitUntilCompleted();
        if (!rendered) {
            processedImage_ = QImage();
            return;
        }
        QImage image(static_cast<int>(targetWidth), static_cast<int>(targetHeight), QImage::Format_RGBA8888);
        processedTexture_->getBytes(image.bits(), static_cast<std::size_t>(image.bytesPerLine()),
                                    {0, 0, targetWidth, targetHeight});
        processedImage_ = std::move(image);
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: render failed: %s", e.what());
        processedImage_ = QImage();
        return;
    }
    if (onProcessedFrameReady_) onProcessedFrameReady_();
}

namespace {

// An FxOSCDrawing of the view's drawable pixels counted with y down, drawn into one with y up.
class FlippedDrawing final : public FxOSCDrawing {
public:
    explicit FlippedDrawing(FxOSCDrawing& inner) : inner_(inner) {}
    double width() const override { return inner_.width(); }
    double height() const override { return inner_.height(); }
    void strokePath(std::span<const FxOSCPoint> points, bool closed, FxColor color, double lineWidth,
                    std::span<const double> dashPattern) override {
        inner_.strokePath(flipped(points), closed, color, lineWidth, dashPattern);
    }
    void fillPolygon(std::span<const FxOSCPoint> points, FxColor color) override {
        inner_.fillPolygon(flipped(points), color);
    }
    void strokeEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color, double lineWidth) override {
        inner_.strokeEllipse(flip(center), radiusX, radiusY, color, lineWidth);
    }
    void fillEllipse(FxOSCPoint center, double radiusX, double radiusY, FxColor color) override {
        inner_.fillEllipse(flip(center), radiusX, radiusY, color);
    }
    void drawText(FxOSCPoint origin, std::string_view text, FxColor color, double pointSize) override {
        inner_.drawText(flip(origin), text, color, pointSize);
    }
    void drawSymbol(std::string_view name, FxOSCPoint center, double size, FxColor color) override {
        inner_.drawSymbol(name, flip(center), size, color);
    }

private:
    FxOSCPoint flip(FxOSCPoint p) const { return {p.x, inner_.height() - p.y}; }
    std::vector<FxOSCPoint> flipped(std::span<const FxOSCPoint> points) const {
        std::vector<FxOSCPoint> out;
        out.reserve(points.size());
        for (const FxOSCPoint p : points)
            out.push_back(flip(p));
        return out;
    }
    FxOSCDrawing& inner_;
};

// The knob of a tool's dot at size scale 1, in view points.
constexpr double kToolDotRadius = 6;

char16_t toolKeyOf(const QKeyEvent& event) {
    switch (event.key()) {
        case Qt::Key_Delete:
            return 127;
        case Qt::Key_Backspace:
            return 8;
        case Qt::Key_Return:
            return 13;
        case Qt::Key_Enter:
            return 3;
        case Qt::Key_Escape:
            return 27;
        default:
            break;
    }
    const QString text = event.text();
    return text.isEmpty() ? char16_t{0} : static_cast<char16_t>(text.at(0).unicode());
}

}  // namespace

double QVMiniViewerView::backingScaleFactor() const {
    return devicePixelRatioF();
}

std::uint64_t QVMiniViewerView::currentModifierFlags() const {
    return eventModifierFlagsFromQt(QGuiApplication::queryKeyboardModifiers());
}

FxOSCPoint QVMiniViewerView::toolbarPointFromWidget(QPointF position) const {
    const double scale = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
    return {position.x() * scale, position.y() * scale};
}

void QVMiniViewerView::encodeToolDotAtPoint(FxOSCPoint point, FxColor fill, double sizeScale) {
    if (!overlayDrawing_)
        return;
    const double radius = kToolDotRadius * sizeScale;
    overlayDrawing_->fillEllipse(point, radius, radius, fill);
    overlayDrawing_->strokeEllipse(point, radius, radius, {0, 0, 0, 0.6 * fill.alpha}, 1);
}

void QVMiniViewerView::encodeToolRingAtPoint(FxOSCPoint point, double radius, FxColor fill, FxColor stroke,
                                             double fillWidth, double outlineWidth) {
    if (!overlayDrawing_)
        return;
    overlayDrawing_->strokeEllipse(point, radius, radius, stroke, fillWidth + 2 * outlineWidth);
    overlayDrawing_->strokeEllipse(point, radius, radius, fill, fillWidth);
}

void QVMiniViewerView::encodeToolLineStripPoints(std::span<const FxOSCPoint> points, FxColor color, double halfWidth) {
    if (!overlayDrawing_ || points.size() < 2)
        return;
    overlayDrawing_->strokePath(points, false, color, 2 * halfWidth);
}

void QVMiniViewerView::encodeToolFillTexture(const std::shared_ptr<GPUTexture>& texture) {
    if (!overlayDrawing_ || !texture)
        return;
    const std::uint32_t w = texture->width(), h = texture->height();
    std::vector<std::uint8_t> pixels(std::size_t{w} * h * 4);
    try {
        texture->getBytes(pixels.data(), std::size_t{w} * 4, {0, 0, w, h});
    } catch (const GPUError& e) {
        QVLog::shared().logFlagValue(1, __FILE__, __func__, __LINE__, "QVMiniViewerView: overlay read failed: %s",
                                     e.what());
        return;
    }
    overlayDrawing_->drawImage(pixels, w, h);
}

void QVMiniViewerView::paintEvent(QPaintEvent*) {
    // Until the first frame arrives, and while the preview plays, every paint looks for a new frame
    // rather than waiting for the next poll, so the clip keeps up with the playhead.
    if (!source_ || livePlaybackActive_) reloadSource();
    renderIfNeeded();
    QPainter painter(this);
    painter.fillRect(rect(), kBackground);
    const QVRect content = contentRectInViewPoints();
    if (processedImage_.isNull() || content.isEmpty()) {
        painter.setPen(kPlaceholderText);
        painter.drawText(rect(), Qt::AlignCenter, source_ ? tr("Preview unavailable") : tr("Waiting for the clip…"));
        return;
    }
    const QRectF target(content.x, height() - content.y - content.height, content.width, content.height);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    if (compareAvailable() && compareBypassing_) {
        painter.drawImage(target, sourceImage_);
    } else if (const auto divider = compareDividerX()) {
        // Graded on the left, the original on the right of the divider.
        const double split = *divider - content.x;
        const QRectF left(target.x(), target.y(), split, target.height());
        const QRectF right(target.x() + split, target.y(), target.width() - split, target.height());
        const auto sourceRect = [&](const QImage& image, const QRectF& part) {
            const double scale = image.width() / target.width();
            return QRectF((part.x() - target.x()) * scale, 0, part.width() * scale, image.height());
        };
        painter.drawImage(left, processedImage_, sourceRect(processedImage_, left));
        painter.drawImage(right, sourceImage_, sourceRect(sourceImage_, right));
        painter.setPen(QPen(Qt::white, 1.5));
        painter.drawLine(QPointF(*divider, target.top()), QPointF(*divider, target.bottom()));
    } else {
        painter.drawImage(target, processedImage_);
    }
    if (!renderer_)
        return;
    QtOSCDrawing drawing(painter, width(), height(), 1.0);
    const auto scene = renderer_->handleScene(*this, content);
    if (!scene.isEmpty())
        QVMiniViewerDrawHandleScene(drawing, scene);
    overlayDrawing_ = &drawing;
    renderer_->drawToolOverlay(*this, content);
    overlayDrawing_ = nullptr;
    QtOSCDrawing pixels(painter, width(), height(), devicePixelRatioF());
    FlippedDrawing toolbar(pixels);
    const QVSize drawable = drawableSize();
    renderer_->drawToolbar(*this, toolbar, drawable.width, drawable.height);
}

void QVMiniViewerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (renderer_ && renderer_->prefersDisplayResolutionProcessing()) needsRender_ = true;
}

void QVMiniViewerView::press(QMouseEvent* event) {
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    const std::uint64_t flags = eventModifierFlagsFromQt(event->modifiers());
    const FxOSCPoint toolbarPoint = toolbarPointFromWidget(event->position());
    if (renderer_->toolbarTagAtPoint(*this, toolbarPoint) != 0) {
        gesture_ = renderer_->toolbarMouseDownAtPoint(*this, toolbarPoint) ? Gesture::toolbar : Gesture::swallowed;
    } else if (renderer_->toolDrawingActive(*this)) {
        renderer_->toolDownAtPoint(*this, point, content, flags);
        gesture_ = Gesture::tool;
    } else if ((event->modifiers() & Qt::AltModifier) && renderer_->optClickHandleAtPoint(*this, point, content)) {
        gesture_ = Gesture::swallowed;
    } else if (renderer_->handleHitAtPoint(*this, point, content) &&
               renderer_->beginHandleDragAtPoint(*this, point, content)) {
        gesture_ = Gesture::handle;
    } else {
        renderer_->backgroundClickAtPoint(*this, point, content);
        gesture_ = Gesture::swallowed;
    }
    update();
}

void QVMiniViewerView::setGrabsKeyFocusOnClick(bool grabs) { setFocusPolicy(grabs ? Qt::ClickFocus : Qt::NoFocus); }

void QVMiniViewerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        if (const auto divider = compareDividerX(); divider && std::fabs(event->position().x() - *divider) <= kDividerReach) {
            draggingDivider_ = true;
            return;
        }
    }
    if (!renderer_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    press(event);
}

void QVMiniViewerView::showCursor(const std::optional<FxCursor>& cursor) {
    if (cursor) {
        setCursor(qtCursorShape(*cursor));
    } else {
        unsetCursor();
    }
}

// The toolbar button under the pointer names itself; a tooltip set on the view by someone else
// stays while the pointer is off the toolbar.
void QVMiniViewerView::showToolbarToolTip(const std::string& text) {
    if (text.empty() && !toolbarToolTipShown_) return;
    toolbarToolTipShown_ = !text.empty();
    setFollowingToolTip(*this, QString::fromStdString(text));
}

void QVMiniViewerView::hover(QMouseEvent* event) {
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    const std::int32_t tag = renderer_->toolbarTagAtPoint(*this, toolbarPointFromWidget(event->position()));
    renderer_->toolbarHoverTag(*this, tag > 0 ? tag : 0);
    showToolbarToolTip(tag > 0 ? renderer_->toolbarTooltipForTag(*this, tag) : std::string());
    if (tag != 0)
        return showCursor(renderer_->toolbarCursorForTag(*this, tag));
    if (renderer_->toolDrawingActive(*this)) {
        renderer_->toolMovedToPoint(*this, point, content);
        if (const auto picture = renderer_->toolCursorPictureAtPoint(*this, point, content))
            return setCursor(qtCursorForPicture(*picture));
        return showCursor(renderer_->toolCursorAtPoint(*this, point, content));
    }
    showCursor(renderer_->cursorAtPoint(*this, point, content));
}

void QVMiniViewerView::mouseMoveEvent(QMouseEvent* event) {
    if (draggingDivider_) {
        const QVRect content = contentRectInViewPoints();
        if (content.width > 1) {
            setCompareSplitFraction((event->position().x() - content.x) / content.width);
            if (onCompareSplitFractionChanged_) onCompareSplitFractionChanged_(compareSplitFraction_);
        }
        return;
    }
    if (!renderer_) return;
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    pointerOverPicture_ = content.contains(point);
    const std::uint64_t flags = eventModifierFlagsFromQt(event->modifiers());
    switch (gesture_) {
        case Gesture::handle:
            renderer_->dragHandleToPoint(*this, point, content, flags);
            break;
        case Gesture::tool:
            renderer_->toolDraggedToPoint(*this, point, content, flags);
            break;
        case Gesture::toolbar:
            renderer_->toolbarDraggedToPoint(*this, toolbarPointFromWidget(event->position()));
            break;
        case Gesture::swallowed:
            break;
        case Gesture::none:
            hover(event);
            break;
    }
    update();
}

void QVMiniViewerView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && std::exchange(draggingDivider_, false)) return;
    if (!renderer_ || event->button() != Qt::LeftButton || gesture_ == Gesture::none) {
        return QWidget::mouseReleaseEvent(event);
    }
    const Gesture ended = std::exchange(gesture_, Gesture::none);
    if (ended == Gesture::handle)
        renderer_->endHandleDrag(*this);
    if (ended == Gesture::tool) {
        renderer_->toolUpAtPoint(*this, viewPointFromWidget(event->position()), contentRectInViewPoints());
    }
    if (ended == Gesture::toolbar)
        renderer_->toolbarMouseUp(*this);
    update();
}

// A drawing tool counts clicks itself, so a second click reaches it as a press; elsewhere the
// renderer gets the double click, and a press when it does not use it.
void QVMiniViewerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!renderer_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    const bool onToolbar = renderer_->toolbarTagAtPoint(*this, toolbarPointFromWidget(event->position())) != 0;
    if (!onToolbar && !renderer_->toolDrawingActive(*this) &&
        renderer_->doubleClickAtPoint(*this, viewPointFromWidget(event->position()), contentRectInViewPoints())) {
        gesture_ = Gesture::swallowed;
        update();
        return;
    }
    press(event);
}

void QVMiniViewerView::leaveEvent(QEvent* event) {
    pointerOverPicture_ = false;
    if (renderer_)
        renderer_->toolbarHoverTag(*this, 0);
    QWidget::leaveEvent(event);
}

void QVMiniViewerView::setRevealHidden(bool reveal) {
    if (!renderer_ || renderer_->revealHidden() == reveal) return;
    renderer_->setRevealHidden(reveal);
    update();
}

void QVMiniViewerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) return setRevealHidden(true);
    if (renderer_) {
        // Letters are handed over as typed, whatever a modifier made of the text.
        const int key = event->key();
        const std::string characters = key >= Qt::Key_A && key <= Qt::Key_Z
                                           ? std::string(1, static_cast<char>('a' + (key - Qt::Key_A)))
                                           : event->text().toStdString();
        const std::uint64_t flags = eventModifierFlagsFromQt(event->modifiers());
        const char16_t toolKey = toolKeyOf(*event);
        if (renderer_->toolbarKeyDownChars(*this, characters, flags) ||
            (toolKey != 0 && renderer_->toolKeyDown(*this, toolKey))) {
            update();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void QVMiniViewerView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) return setRevealHidden(false);
    QWidget::keyReleaseEvent(event);
}

}  // namespace vantrel
