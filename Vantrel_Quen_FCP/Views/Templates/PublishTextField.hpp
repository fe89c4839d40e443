#pragma once

#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"

#include <functional>
#include <string>

namespace vantrel {

// The single-line entry of the template forms (name, author): an accent text field in the system
// font at 11 points with a grey placeholder. Every edit goes to `onTextChanged` at once, untrimmed;
// Return, Tab and Escape change nothing in the form. Main thread.
class PublishTextField : public AccentTextField {
public:
    explicit PublishTextField(const QString& placeholder, QWidget* parent = nullptr);

    std::function<void(const std::string&)> onTextChanged;

    // Shows the form's text; leaves the field (and its caret) alone when it shows it already.
    void setFormText(const std::string& text);
    // Takes the keyboard focus at the next turn of the event loop, when the field is in a window.
    void requestFocus();
};

// A form's one-line box: a symbol (10 points, secondary) beside a PublishTextField 16 points high,
// padded 8 points, on the panel surface (radius 8). A click anywhere on the box puts the keyboard
// focus in the field. Main thread.
class PublishTextRow : public QWidget {
public:
    PublishTextRow(const QString& symbol, const QString& placeholder, QWidget* parent = nullptr);

    PublishTextField* field() const { return field_; }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    PublishTextField* field_;
};

// A caption (11 points, secondary) above one control of a form, 2 points apart. The caption is
// shown as given. Main thread.
class LabeledField : public QWidget {
public:
    LabeledField(const QString& label, QWidget* content, QWidget* parent = nullptr);
};

}  // namespace vantrel
