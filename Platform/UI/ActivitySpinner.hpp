#pragma once

#include <QTimer>
#include <QWidget>

namespace vantrel {

// The platform's small spinning activity indicator: twelve fading spokes turning while it animates.
// Main thread.
class ActivitySpinner : public QWidget {
public:
    explicit ActivitySpinner(int side, QWidget* parent = nullptr);

    void startAnimation();
    void stopAnimation();
    bool isAnimating() const { return timer_.isActive(); }

    QSize sizeHint() const override { return QSize(side_, side_); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    int step_ = 0;
    QTimer timer_;
};

}  // namespace vantrel
