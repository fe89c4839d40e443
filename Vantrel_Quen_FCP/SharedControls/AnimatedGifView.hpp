#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/GifPlayback.hpp"

#include <QImage>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QImageReader;

namespace vantrel {

// Plays an animated image file (a template's preview GIF) in a loop, each frame for its own delay
// (never under the playback's minimum), scaled to fit and centred, and reports how far playback
// has got. Frames are decoded one at a time as they are shown; nothing is cached. A file that
// cannot be read, or whose size or frame count is beyond the playback limits, shows nothing and
// plays nothing. The file is fixed for the view's life. Main thread.
class AnimatedGifView : public QWidget {
    Q_OBJECT
public:
    explicit AnimatedGifView(const QString& path, QWidget* parent = nullptr);
    ~AnimatedGifView() override;

    bool isPlaying() const { return timer_.isActive(); }
    std::size_t frameCount() const { return playback_ ? playback_->frameCount() : 0; }
    std::size_t currentFrame() const { return playback_ ? playback_->currentFrame() : 0; }
    // How long the frame on screen stays, in seconds; 0 when nothing plays.
    double currentFrameDelaySeconds() const { return currentDelaySeconds_; }
    const QImage& currentImage() const { return image_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, 0}; }

signals:
    // 0 on the first frame to 1 on the last; reported after the frame shows, never from within the
    // call that shows it.
    void progressChanged(double progress);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void open();
    void showFrame(std::size_t index);
    void advanceFrame();

    QString path_;
    std::unique_ptr<QImageReader> reader_;
    std::size_t nextFrameInReader_ = 0;
    std::optional<GifPlayback> playback_;
    QImage image_;
    QSize imageSize_;
    double currentDelaySeconds_ = 0;
    QTimer timer_;
};

}  // namespace vantrel
