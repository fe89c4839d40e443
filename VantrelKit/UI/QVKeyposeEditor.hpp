#pragma once

#include <QWidget>

#include <vector>

#include "VantrelKit/QVTimelineLanesModel.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;

namespace vantrel {

class QVIntervalCurveView;

// The keypose popover's content: the keypose's time, a field per value component and, when the
// keypose has a next one, its interval (curve, hold, and a picture of the curve). Edits go straight
// into the lanes model. Main thread.
class QVKeyposeEditor : public QWidget {
public:
    static constexpr int kWidth = 240;

    QVKeyposeEditor(QVTimelineLanesModel& model, QVTimelineLanesModel::KeyposeRef keypose, double clipDurationSeconds,
                    QWidget* parent = nullptr);
    QVTimelineLanesModel::KeyposeRef keypose() const { return keypose_; }
    // Shows another keypose of the model (the popover navigated).
    void showKeypose(QVTimelineLanesModel::KeyposeRef keypose);

    const std::vector<QDoubleSpinBox*>& valueFields() const { return valueFields_; }
    QComboBox* curvePicker() const { return curvePicker_; }
    QCheckBox* holdToggle() const { return holdToggle_; }

private:
    void rebuild();
    void writeValues();
    void writeInterval();

    QVTimelineLanesModel& model_;
    QVTimelineLanesModel::KeyposeRef keypose_;
    double clipDurationSeconds_;
    QLabel* title_ = nullptr;
    QWidget* valuesBox_ = nullptr;
    std::vector<QDoubleSpinBox*> valueFields_;
    QWidget* intervalBox_ = nullptr;
    QComboBox* curvePicker_ = nullptr;
    QCheckBox* holdToggle_ = nullptr;
    QVIntervalCurveView* curveView_ = nullptr;
    bool filling_ = false;
};

}  // namespace vantrel
