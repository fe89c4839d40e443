#pragma once

#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"

namespace vantrel {

class LabeledSliderModel;

// The field in which a slider row's value is typed: small right-aligned digits. It takes focus and
// selects its text on the next turn of the event loop after it is made. Return and leaving the
// field commit, Escape cancels; what typing keeps is the model's rule. Main thread.
class SliderTextField : public AccentTextField {
    Q_OBJECT
public:
    SliderTextField(LabeledSliderModel& model, QWidget* parent);

signals:
    void commitRequested();
    void cancelRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

}  // namespace vantrel
