#pragma once

#include "Vantrel_Quen_FCP/SharedControlModels/IntegerFieldRules.hpp"

#include <QWidget>

namespace vantrel {

class AccentTextField;

// A compact field for a whole number kept as text by its owner. Typing keeps only the digits 0 to
// 9; when the edit ends (Return, Tab, a click elsewhere) the number is clamped to the bounds. Text
// set from outside is shown as given until the user edits it.
//
// The placeholder and bounds are fixed at construction. Main thread.
class IntegerField : public QWidget {
    Q_OBJECT
public:
    IntegerField(const QString& placeholder, IntegerFieldRules::Bounds bounds, QWidget* parent = nullptr);

    QString text() const;
    // The owner's text flows in; the field changes only when it shows something else, so the caret
    // stays put while the user types.
    void setText(const QString& text);

    AccentTextField* textField() const { return field_; }
    // Refused leading zeros are dropped from every later edit (kept at first).
    void setLeadingZeros(IntegerFieldRules::LeadingZeros leadingZeros) { leadingZeros_ = leadingZeros; }

signals:
    // The user changed the text: every edit (filtered), and an end of editing that clamped it.
    void textChanged(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AccentTextField* field_;
    IntegerFieldRules::Bounds bounds_;
    IntegerFieldRules::LeadingZeros leadingZeros_ = IntegerFieldRules::LeadingZeros::kept;
};

}  // namespace vantrel
