#pragma once

#include <QWidget>

#include <optional>

#include "VantrelKit/QVTimelineLanesModel.hpp"

namespace vantrel {

// The Advanced tab's graph of one lane: each value component as a curve over the clip, its
// keyposes as dots on the curve and the playhead. Dragging a dot up or down changes that
// component of the keypose. The lane is the selected keypose's, else the one picked with setLane.
// It shares a model with the lanes view: the lanes' own, or the graph timeline a plug-in feeds
// (QVTimelineGraphView). Main thread.
class QVTimelineCurveView : public QWidget {
public:
    static constexpr double kMargin = 14;
    static constexpr double kDotRadius = 4;

    explicit QVTimelineCurveView(QVTimelineLanesModel& model, QWidget* parent = nullptr);
    // Plots another model; the picked lane and a drag under way are dropped.
    void setModel(QVTimelineLanesModel& model);
    QVTimelineLanesModel& model() const { return *model_; }
    void setLane(std::optional<std::size_t> lane);
    std::optional<std::size_t> lane() const;
    bool isDragging() const { return dragged_.has_value(); }
    // The widget point of a keypose's component, for tests.
    QPointF pointFor(std::size_t keypose, std::size_t component) const;

    QSize sizeHint() const override { return {360, 160}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF plot() const;
    double yForValue(double value) const;
    double valueForY(double y) const;

    QVTimelineLanesModel* model_;
    std::optional<std::size_t> pickedLane_;
    // The value range stays put during a drag, so the dot stays under the pointer.
    std::optional<std::pair<double, double>> frozenRange_;
    std::optional<std::pair<std::size_t, std::size_t>> dragged_;  // keypose, component
};

}  // namespace vantrel
