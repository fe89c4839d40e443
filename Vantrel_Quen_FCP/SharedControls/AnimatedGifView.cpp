#include "Vantrel_Quen_FCP/SharedControls/AnimatedGifView.hpp"

#include "Platform/Foundation/Logger.hpp"

#include <QImageReader>
#include <QPainter>

#include <cmath>

namespace vantrel {

AnimatedGifView::AnimatedGifView(const QString& path, QWidget* parent) : QWidget(parent), path_(path) {
    timer_.setSingleShot(true);
    connect(&timer_, &QTimer::timeout, this, &AnimatedGifView::advanceFrame);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    open();
}

AnimatedGifView::~AnimatedGifView() = default;

void AnimatedGifView::open() {
    reader_ = std::make_unique<QImageReader>(path_);
    if (!reader_->canRead()) {
        reader_.reset();
        return;
    }
    // The header's size and frame count, read before any pixel is decoded.
    const QSize size = reader_->size();
    const int count = std::max(1, reader_->imageCount());
    if (!GifPlayback::isWithinLimits(size.width(), size.height(), count)) {
        Logger("com.vantrel", "gif")
            .error("not playing " + path_.toStdString() + ": " + std::to_string(size.width()) + "x" +
                   std::to_string(size.height()) + " with " + std::to_string(count) +
                   " frames is beyond the preview limits");
        reader_.reset();
        return;
    }
    imageSize_ = size;
    playback_.emplace(static_cast<std::size_t>(count));
    showFrame(0);
    timer_.start(static_cast<int>(std::lround(currentDelaySeconds_ * 1000)));
}

void AnimatedGifView::showFrame(std::size_t index) {
    if (index == 0 && nextFrameInReader_ != 0) {
        // Frames decode in order only; a new loop reads the file from its start again.
        reader_ = std::make_unique<QImageReader>(path_);
        nextFrameInReader_ = 0;
    }
    QImage frame;
    std::optional<double> fileDelay;
    if (reader_->read(&frame)) {
        ++nextFrameInReader_;
        image_ = std::move(frame);
        // A still image has no delay of its own; it is shown again at the default pace.
        if (reader_->supportsAnimation()) {
            fileDelay = reader_->nextImageDelay() / 1000.0;
        }
        update();
        const std::size_t count = playback_->frameCount();
        QMetaObject::invokeMethod(
            this, [this, count, index] { emit progressChanged(GifPlayback::progress(count, index)); },
            Qt::QueuedConnection);
    } else {
        // The previous frame stays; the reader has moved past the broken one.
        ++nextFrameInReader_;
    }
    currentDelaySeconds_ = GifPlayback::frameDelaySeconds(fileDelay);
}

void AnimatedGifView::advanceFrame() {
    if (!playback_) {
        return;
    }
    showFrame(playback_->advance());
    timer_.start(static_cast<int>(std::lround(currentDelaySeconds_ * 1000)));
}

QSize AnimatedGifView::sizeHint() const {
    return imageSize_.isValid() ? imageSize_ : QSize(0, 0);
}

void AnimatedGifView::paintEvent(QPaintEvent*) {
    if (image_.isNull()) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.drawImage(target, image_);
}

}  // namespace vantrel
