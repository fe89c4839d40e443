#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/SliderRules.hpp"

#include <QWidget>

#include <optional>

namespace vantrel {

// The thin slider of a slider row: a track, an accent fill up to a white round thumb and, for a
// stepped slider of 1 to 19 steps, tick dots just under the track. A press anywhere on it moves the
// thumb there at once and a drag follows the pointer. Main thread.
class MiniSlider : public QWidget {
    Q_OBJECT
public:
    MiniSlider(SliderRange range, std::optional<double> step, double trackHeight, double thumbSize,
               QWidget* parent = nullptr);

    double value() const { return value_; }
    void setValue(double value);

    // The band the slider is drawn in, inside the widget, which is taller to hold the tick dots.
    QRectF sliderBand() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    // The user dragged to a new value; every move of the drag reports.
    void valueChanged(double value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void dragTo(double x);

    SliderRange range_;
    std::optional<double> step_;
    double trackHeight_;
    double thumbSize_;
    double value_ = 0;
};

}  // namespace vantrel
