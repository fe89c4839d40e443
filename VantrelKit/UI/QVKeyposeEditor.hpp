#pragma once

#include <QWidget>

#include <string>
#include <vector>

#include "VantrelKit/QVTimelineLanesModel.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace vantrel {

class QVIntervalCurveView;
class QVLaneValueSlider;

// The keypose popover's content: the keypose's time, a field per value component (with a slider for
// a bounded one-component number, as the static-values popover has) and, when the keypose has a
// next one, its interval (curve, hold, and a picture of the curve). Edits go straight into the lanes
// model. Main thread.
class QVKeyposeEditor : public QWidget {
public:
    static constexpr int kWidth = 240;

    QVKeyposeEditor(QVTimelineLanesModel& model, QVTimelineLanesModel::KeyposeRef keypose, double clipDurationSeconds,
                    QWidget* parent = nullptr);
    QVTimelineLanesModel::KeyposeRef keypose() const { return keypose_; }
    // Shows another keypose of the model (the popover navigated), or the same one after the
    // timeline changed: then the fields take the new values in place, so a field being typed in or
    // a slider being dragged stays.
    void showKeypose(QVTimelineLanesModel::KeyposeRef keypose);

    const std::vector<QDoubleSpinBox*>& valueFields() const { return valueFields_; }
    // The slider of a bounded one-component value; null when the keypose's lane has none.
    QVLaneValueSlider* valueSlider() const { return valueSlider_; }
    QComboBox* curvePicker() const { return curvePicker_; }
    QCheckBox* holdToggle() const { return holdToggle_; }

private:
    void rebuild();
    // The values, time and interval of the keypose shown; false when its fields no longer fit it.
    bool fill();
    void writeValues();
    void writeInterval();

    QVTimelineLanesModel& model_;
    QVTimelineLanesModel::KeyposeRef keypose_;
    double clipDurationSeconds_;
    QLabel* title_ = nullptr;
    QWidget* valuesBox_ = nullptr;
    std::vector<QDoubleSpinBox*> valueFields_;
    QVLaneValueSlider* valueSlider_ = nullptr;
    std::string shownLaneKey_;
    QWidget* intervalBox_ = nullptr;
    QComboBox* curvePicker_ = nullptr;
    QCheckBox* holdToggle_ = nullptr;
    QVIntervalCurveView* curveView_ = nullptr;
    bool filling_ = false;
};

}  // namespace vantrel
