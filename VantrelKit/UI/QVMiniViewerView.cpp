#include "VantrelKit/UI/QVMiniViewerView.hpp"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

#include <cmath>
#include <system_error>

#include "Platform/GPU/GPUCommandBuffer.hpp"
#include "Platform/GPU/GPUError.hpp"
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

}  // namespace

QVMiniViewerView::QVMiniViewerView(std::shared_ptr<GPUDevice> device, QWidget* parent)
    : QWidget(parent), device_(std::move(device)) {
    setObjectName("QVMiniViewerView");
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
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
    source_ = std::move(texture);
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

void QVMiniViewerView::renderIfNeeded() {
    if (!needsRender_) return;
    needsRender_ = false;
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

void QVMiniViewerView::paintEvent(QPaintEvent*) {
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
    painter.drawImage(target, processedImage_);
    if (!renderer_) return;
    const auto scene = renderer_->handleScene(*this, content);
    if (scene.isEmpty()) return;
    QtOSCDrawing drawing(painter, width(), height(), 1.0);
    QVMiniViewerDrawHandleScene(drawing, scene);
}

void QVMiniViewerView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (renderer_ && renderer_->prefersDisplayResolutionProcessing()) needsRender_ = true;
}

void QVMiniViewerView::mousePressEvent(QMouseEvent* event) {
    if (!renderer_ || event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    if (event->modifiers() & Qt::AltModifier) {
        if (renderer_->optClickHandleAtPoint(*this, point, content)) update();
        return;
    }
    dragging_ = renderer_->beginHandleDragAtPoint(*this, point, content);
    if (dragging_) update();
}

void QVMiniViewerView::mouseMoveEvent(QMouseEvent* event) {
    if (!renderer_) return;
    const FxOSCPoint point = viewPointFromWidget(event->position());
    const QVRect content = contentRectInViewPoints();
    pointerOverPicture_ = content.contains(point);
    if (dragging_) {
        renderer_->dragHandleToPoint(*this, point, content, eventModifierFlagsFromQt(event->modifiers()));
        return;
    }
    if (auto cursor = renderer_->cursorAtPoint(*this, point, content)) {
        setCursor(qtCursorShape(*cursor));
    } else {
        unsetCursor();
    }
}

void QVMiniViewerView::mouseReleaseEvent(QMouseEvent* event) {
    if (!renderer_ || event->button() != Qt::LeftButton || !dragging_) return QWidget::mouseReleaseEvent(event);
    dragging_ = false;
    renderer_->endHandleDrag(*this);
    update();
}

void QVMiniViewerView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!renderer_ || event->button() != Qt::LeftButton) return QWidget::mouseDoubleClickEvent(event);
    renderer_->doubleClickAtPoint(*this, viewPointFromWidget(event->position()), contentRectInViewPoints());
}

void QVMiniViewerView::leaveEvent(QEvent* event) {
    pointerOverPicture_ = false;
    QWidget::leaveEvent(event);
}

void QVMiniViewerView::setRevealHidden(bool reveal) {
    if (!renderer_ || renderer_->revealHidden() == reveal) return;
    renderer_->setRevealHidden(reveal);
    update();
}

void QVMiniViewerView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) return setRevealHidden(true);
    QWidget::keyPressEvent(event);
}

void QVMiniViewerView::keyReleaseEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Alt) return setRevealHidden(false);
    QWidget::keyReleaseEvent(event);
}

}  // namespace vantrel
