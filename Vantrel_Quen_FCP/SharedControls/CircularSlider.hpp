#pragma once

#include <QWidget>

namespace vantrel {

// A small round dial for an angle in degrees. The dial turns clockwise from the top while the
// angle is counted counter-clockwise from the right, so 90 degrees points up and 0 to the right.
// Dragging writes whole degrees from 0 to 360, continuously; the caller sizes it. Main thread.
class CircularSlider : public QWidget {
    Q_OBJECT
public:
    explicit CircularSlider(double degrees, QWidget* parent = nullptr);

    // The owner's angle flows in; the dial moves only when it is more than half a unit away, so a
    // value the user just dragged is not snapped to the whole angle.
    void setDegrees(double degrees);
    // Where the dial points, 0 to 360 clockwise from the top.
    double dialValue() const { return dialValue_; }

    QSize sizeHint() const override { return {18, 18}; }

signals:
    void degreesChanged(double degrees);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void dragTo(QPointF position);

    double dialValue_;
};

}  // namespace vantrel
