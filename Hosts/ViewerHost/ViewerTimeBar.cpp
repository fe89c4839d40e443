/*
 * Keeps a slider, a timecode label and a play button in step around one value, the slider's.
 * Dragging and the play timer both change that value, and its valueChanged signal updates the
 * label and emits frameScrubbed. Calls from outside go through setFrame, which blocks that signal
 * so the answer to a request does not become a new request.
 */
#include "Hosts/ViewerHost/ViewerTimeBar.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

#include <cmath>

#include "Platform/UI/Palette.hpp"

namespace vantrel {

// A rate of zero or less becomes 30, since the timer interval below divides by it.
ViewerTimeBar::ViewerTimeBar(int frameCount, double frameRate, QWidget* parent)
    : QWidget(parent), frameRate_(frameRate > 0 ? frameRate : 30) {
    setObjectName("ViewerTimeBar");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(12, 6, 12, 6);
    layout->setSpacing(10);
    playButton_ = new QToolButton(this);
    playButton_->setText(tr("Play"));
    playButton_->setCheckable(true);
    playButton_->setToolTip(tr("Play or pause (Space)"));
    scrubber_ = new QSlider(Qt::Horizontal, this);
    // Frames count from 0, so 300 frames give 0 to 299.
    scrubber_->setRange(0, std::max(0, frameCount - 1));
    scrubber_->setTracking(true);
    timecode_ = new QLabel(timecode(0, frameRate_), this);
    timecode_->setFont(Palette::monospacedDigitFont(Palette::kSystemFontSize));
    // Measured after the font is set, so the label does not change width as the digits run.
    timecode_->setMinimumWidth(timecode_->fontMetrics().horizontalAdvance("00:00:00:00") + 4);
    layout->addWidget(playButton_);
    layout->addWidget(scrubber_, 1);
    layout->addWidget(timecode_);

    connect(scrubber_, &QSlider::valueChanged, this, [this](int value) {
        timecode_->setText(timecode(value, frameRate_));
        emit frameScrubbed(value);
    });
    connect(playButton_, &QToolButton::toggled, this, [this](bool on) { setPlaying(on); });
    // Whole milliseconds: 24 frames a second gives 41.67, rounded to 42, so playback runs close to
    // the rate but not exactly at it.
    playTimer_.setInterval(static_cast<int>(std::lround(1000.0 / frameRate_)));
    connect(&playTimer_, &QTimer::timeout, this, [this] {
        // Playing loops from the last frame to the first. With a single frame the value stays 0,
        // so no signal is sent and nothing is requested.
        const int next = scrubber_->value() >= scrubber_->maximum() ? 0 : scrubber_->value() + 1;
        scrubber_->setValue(next);
    });
}

void ViewerTimeBar::setFrame(int frame) {
    const QSignalBlocker blocker(scrubber_);
    scrubber_->setValue(frame);
    // The blocked signal would have updated the label, so it is done by hand, from the slider's
    // value because the slider clamps to its range.
    timecode_->setText(timecode(scrubber_->value(), frameRate_));
}

int ViewerTimeBar::frame() const { return scrubber_->value(); }

void ViewerTimeBar::setPlaying(bool playing) {
    if (playing) {
        playTimer_.start();
    } else {
        playTimer_.stop();
    }
    // setPlaying is also the handler of toggled; without the blocker, a call from the shortcut
    // would run it a second time through setChecked.
    const QSignalBlocker blocker(playButton_);
    playButton_->setChecked(playing);
    playButton_->setText(playing ? tr("Pause") : tr("Play"));
}

QString ViewerTimeBar::timecode(int frame, double frameRate) {
    // Frames are counted at the rounded rate, with none dropped: at 29.97 the rate is 30, and
    // frame 3725 is 124 seconds and 5 frames, "00:02:04:05". The minimum of 1 prevents a division
    // by zero at rates below 0.5.
    const int rate = std::max(1, static_cast<int>(std::lround(frameRate)));
    const int frames = std::max(0, frame);
    const int seconds = frames / rate;
    return QString("%1:%2:%3:%4")
        .arg(seconds / 3600, 2, 10, QChar('0'))
        .arg(seconds / 60 % 60, 2, 10, QChar('0'))
        .arg(seconds % 60, 2, 10, QChar('0'))
        .arg(frames % rate, 2, 10, QChar('0'));
}

}  // namespace vantrel
