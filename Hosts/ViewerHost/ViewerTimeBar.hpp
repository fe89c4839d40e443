#pragma once

#include <QTimer>
#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace vantrel {

// The viewer's playhead: a play button, a scrubber over the effect's frames and the timecode of
// the frame shown. Dragging the scrubber, or playing, asks for frames through frameScrubbed; the
// window answers with setFrame once the frame is shown. Main thread.
class ViewerTimeBar : public QWidget {
    Q_OBJECT
public:
    ViewerTimeBar(int frameCount, double frameRate, QWidget* parent = nullptr);

    // Moves the scrubber and the timecode without asking for the frame again.
    void setFrame(int frame);
    int frame() const;
    bool playing() const { return playTimer_.isActive(); }
    void setPlaying(bool playing);

    QSlider* scrubber() const { return scrubber_; }
    QToolButton* playButton() const { return playButton_; }
    QLabel* timecodeLabel() const { return timecode_; }

    // "HH:MM:SS:FF" of a frame at a rate (frames counted within the second).
    static QString timecode(int frame, double frameRate);

signals:
    void frameScrubbed(int frame);

private:
    QToolButton* playButton_;
    QSlider* scrubber_;
    QLabel* timecode_;
    QTimer playTimer_;
    double frameRate_;
};

}  // namespace vantrel
