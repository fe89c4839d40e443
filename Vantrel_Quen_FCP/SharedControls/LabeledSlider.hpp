#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/SliderRules.hpp"
#include "Vantrel_Quen_FCP/SharedControls/SliderTextField.hpp"

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;

namespace vantrel {

class MiniSlider;

// One row of a settings panel: a caption, a thin slider and the value as a whole number with its
// unit ("37%"). A click on the value turns it into a field: Return or leaving the field writes the
// typed number, clamped to the range but not snapped to the step; Escape abandons it. Main thread.
class LabeledSlider : public QWidget {
    Q_OBJECT
public:
    struct Options {
        QString label;
        std::optional<int> labelWidth;  // nothing: the caption's natural width
        SliderRange range;
        std::optional<double> step;  // nothing: continuous
        QString suffix;              // the unit, right after the number
        QColor textColor;
        int valueWidth = 36;
    };

    LabeledSlider(Options options, double value, QWidget* parent = nullptr);

    double value() const { return value_; }
    // The owner's value flows in.
    void setValue(double value);

    const LabeledSliderModel& model() const { return model_; }
    MiniSlider* slider() const { return slider_; }
    QLabel* readout() const { return readout_; }
    // The value field while editing; nothing otherwise.
    SliderTextField* editField() const { return editField_; }

signals:
    // The user dragged the slider or committed a typed value.
    void valueChanged(double value);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void beginEditing();
    void commitEditing();
    void cancelEditing();
    void closeEditor();
    void showReadout();

    Options options_;
    double value_;
    LabeledSliderModel model_;
    MiniSlider* slider_;
    QLabel* readout_;
    QWidget* editor_;
    QPointer<SliderTextField> editField_;
};

}  // namespace vantrel
