#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <QLocale>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>

namespace vantrel {

// A number typed into a template parameter's box, in the user's locale (no grouping). What it
// shows is read from its owner; an entry is written when committed (Return or leaving the field)
// and only when it reads as a number. While the user types, the shown value is left alone.
class ParamNumberField : public AccentTextField {
public:
    // `any`: as many fraction digits as the number has; `whole`: rounded to whole units for
    // display only, in monospaced digits.
    enum class Digits { any, whole };

    ParamNumberField(Digits digits, std::function<double()> read, std::function<void(double)> write,
                     QWidget* parent = nullptr);

    // Shows the owner's number again, unless an entry is being typed.
    void refresh();

    static QString format(double value, Digits digits, const QLocale& locale = QLocale());
    static std::optional<double> parse(const QString& text, const QLocale& locale = QLocale());

private:
    void commit();

    Digits digits_;
    std::function<double()> read_;
    std::function<void(double)> write_;
};

// The control for one published parameter's value, chosen by its kind: a colour swatch, a number
// box, a percent box, a checkbox, the option list, X and Y boxes, or a dial with its angle; nothing
// for off, animation and font (and for a dropdown without options). The value lives in the store's
// session values under the parameter's id: every read asks the store, every change reads the value
// afresh, replaces its one field and stores it back, so the other fields stay as they were. Any
// change the store announces is shown. Main thread.
class ParamControl : public QWidget {
public:
    ParamControl(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store,
                 QWidget* parent = nullptr);

    const PublishedParameter& param() const { return param_; }
    // The value as the store gives it now.
    TemplatePublishedParamsStore::ParamValue value() const;
    // Reads the value afresh, lets `change` set its fields and stores it as the session value.
    void change(const std::function<void(TemplatePublishedParamsStore::ParamValue&)>& change);

    // The number fields shown (one, two for a point, none for other kinds), for tests.
    std::vector<ParamNumberField*> numberFields() const;

private:
    void refresh();

    PublishedParameter param_;
    std::string templateID_;
    std::string paramKey_;
    TemplatePublishedParamsStore& store_;
    std::function<void()> refresh_;
};

// A parameter's name (one line, 120 points wide, or 96 in compact panels) and its control.
class ParamControlRow : public QWidget {
public:
    ParamControlRow(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store, bool compact,
                    QWidget* parent = nullptr);

    ParamControl* control() const { return control_; }

private:
    ParamControl* control_;
};

// A 23-point panel box holding an axis letter ("X", "Y") and its number field, as wide as offered.
QWidget* coordinateBox(const QString& letter, ParamNumberField* field);

// The width of a parameter row's name column.
int paramNameWidth(bool compact);

}  // namespace vantrel
