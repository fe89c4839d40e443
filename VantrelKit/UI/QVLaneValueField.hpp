#pragma once

#include <QSlider>
#include <QString>

#include <cstddef>
#include <optional>
#include <utility>

#include "VantrelKit/QVLane.hpp"

class QDoubleSpinBox;
class QToolButton;
class QWidget;

namespace vantrel {

class QVTimelineLanesModel;

// The controls of lane values as the keypose and static-values popovers show them. Main thread.

// The number field of one value component of a lane: the component's bounds and unit, whole numbers
// for an integer lane, disabled while the lane is locked. A typed value changes the field's value on
// Return or when the field loses the keyboard, not at each keystroke.
QDoubleSpinBox* QVMakeLaneValueField(const QVLane& lane, std::size_t component, double value, QWidget* parent);

// The component's name beside its field: its label, else "Value" (or "Value 2"... for several).
QString QVLaneComponentName(const QVLane& lane, std::size_t component, std::size_t componentCount);

// A checkable pill, for a choice, a category or a switch.
QToolButton* QVMakePillButton(const QString& text, QWidget* parent);

// The slider beside the field of a bounded one-component number. Its range is the lane's slider
// bounds where given, else its component bounds. Knob and field follow each other; a drag, from
// press to release, is one gesture of the lanes model (its onDragBegin and onDragEnd), so the
// model's owner keeps the dragged value meanwhile.
class QVLaneValueSlider : public QSlider {
public:
    static constexpr int kSteps = 1000;

    // The range of the slider of a lane shown with `componentCount` components: none unless it is a
    // one-component number (not a toggle, a choice or a colour) with both ends known.
    static std::optional<std::pair<double, double>> rangeFor(const QVLane& lane, std::size_t componentCount);
    // The slider for the field of that lane, bound to it; null when the lane has no range.
    static QVLaneValueSlider* makeForField(const QVLane& lane, std::size_t componentCount, QDoubleSpinBox& field,
                                           QVTimelineLanesModel& model, QWidget* parent);
    // Ends the drag of every slider in `content` whose knob is held: a popover closed under a held
    // knob never sees the release.
    static void endDragsIn(const QWidget& content);

    QVLaneValueSlider(std::pair<double, double> range, QDoubleSpinBox& field, QVTimelineLanesModel& model,
                      QWidget* parent);

    std::pair<double, double> range() const { return range_; }
    // The field's value; setting it moves the knob and the field as a drag does.
    double laneValue() const;
    void setLaneValue(double value);

    // In the slider's own coordinates, for guides: its groove, its knob, and the x of the knob's
    // centre at a value and back (clamped to the range).
    QRect trackRect() const;
    QRect knobRect() const;
    double xForValue(double value) const;
    double valueForX(double x) const;

private:
    int stepForValue(double value) const;

    std::pair<double, double> range_;
    QDoubleSpinBox& field_;
};

}  // namespace vantrel
