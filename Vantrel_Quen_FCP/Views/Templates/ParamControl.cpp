/*
 * Turns one published template parameter into an editable control and keeps that control in step
 * with the store. The ParamControl constructor picks widgets by kind, wires their edits to
 * change(), and leaves in refresh_ a closure that copies the stored value back into them. An edit
 * therefore goes from widget to change() to the store, and the observed session values and
 * settings bring it back through refresh(). ParamNumberField knows nothing of the store: it works
 * through the read and write functions it is given. ParamControlRow sets the parameter's name in
 * front of the control.
 */
#include "Vantrel_Quen_FCP/Views/Templates/ParamControl.hpp"

#include "Platform/UI/ObserveValue.hpp"
#include "Platform/UI/Palette.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/CircularSlider.hpp"
#include "Vantrel_Quen_FCP/SharedControls/ColorSwatch.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVPanel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/TintedCheckBox.hpp"
#include "Vantrel_Quen_FCP/Views/Templates/OneLineLabel.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>

#include <cmath>

namespace vantrel {

namespace {

using Kind = PublishedParameter::ParamKind;
using Value = TemplatePublishedParamsStore::ParamValue;

constexpr int kBoxHeight = 23;

// The layout is installed on `owner`, which then owns it. A widget holds one layout, so call this
// once per widget. Margins are set even when zero, because the style would otherwise supply its
// own.
QHBoxLayout* row(QWidget* owner, int spacing, QMargins margins = {}) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(margins);
    layout->setSpacing(spacing);
    return layout;
}

// A 23-point box in the panel look around a row of content, 8 points in from either side.
QWidget* panelBox(const std::function<void(QHBoxLayout*)>& fill, int spacing) {
    auto* content = new QWidget;
    // `fill` runs here, before panelBox() returns, which is why callers may pass lambdas that
    // capture their locals by reference.
    fill(row(content, spacing, {8, 0, 8, 0}));
    auto* box = qvPanel(content, 8);
    box->setFixedHeight(kBoxHeight);
    // The height is fixed above, so extra room in a row goes into the width alone.
    box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return box;
}

QLabel* unitLabel(const QString& text, double size, QWidget* parent) {
    return makeTextLabel(text, Palette::systemFont(size), Palette::secondary(), parent);
}

}  // namespace

QWidget* coordinateBox(const QString& letter, ParamNumberField* field) {
    return panelBox(
        [&](QHBoxLayout* content) {
            content->addWidget(
                makeTextLabel(letter, Palette::systemFont(10, QFont::Medium), Palette::secondary(), nullptr));
            // The stretch gives the field the space left beside the letter. Adding it to the
            // layout also gives it a parent, so callers may create it without one.
            content->addWidget(field, 1);
        },
        2);
}

// --- ParamNumberField ---

ParamNumberField::ParamNumberField(Digits digits, std::function<double()> read, std::function<void(double)> write,
                                   QWidget* parent)
    : AccentTextField(parent), digits_(digits), read_(std::move(read)), write_(std::move(write)) {
    setFont(digits == Digits::whole ? Palette::monospacedDigitFont(11) : Palette::systemFont(11));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Replaces the line edit's larger minimum, so that two boxes side by side can still shrink in
    // a narrow panel.
    setMinimumWidth(20);
    // Return and leaving the field both end an entry.
    connect(this, &QLineEdit::editingFinished, this, [this] { commit(); });
    // Calls read_ at once, so the owner must be ready to answer before it constructs the field.
    refresh();
}

// Both conditions are needed to hold back the update: a field that has focus but was not edited
// still follows the store, and an edit is protected only while the field has focus.
void ParamNumberField::refresh() {
    if (hasFocus() && isModified()) {
        return;
    }
    const QString shown = format(read_(), digits_);
    // Setting equal text would still move the caret and drop the selection, so it is skipped.
    if (text() != shown) {
        setText(shown);
    }
    // setText() clears the flag itself; this covers the case where the text already matched and
    // setText() was not called.
    setModified(false);
}

// An entry the user did not edit is never written. With 12.6 stored, a whole-digit field shows
// "13"; pressing Return there writes nothing and 12.6 survives, where writing the text back would
// have made it 13.
void ParamNumberField::commit() {
    if (isModified()) {
        // Cleared before write_, so that a refresh() set off by the write is not held back as if
        // typing were still going on. It also makes a second editingFinished, as when focus leaves
        // after Return, write nothing more.
        setModified(false);
        if (const auto number = parse(text())) {
            write_(*number);
        }
    }
    // A rejected entry gives way to the stored number; an accepted one is shown as stored.
    refresh();
}

QString ParamNumberField::format(double value, Digits digits, const QLocale& locale) {
    QLocale shown = locale;
    // Group separators are left out because parse() rejects them: 1234 must show as "1234" for the
    // text to be read back after an edit.
    shown.setNumberOptions(shown.numberOptions() | QLocale::OmitGroupSeparator);
    if (digits == Digits::whole) {
        // Halves round away from zero, so 12.5 gives "13". For -0.4 the result is -0.0, which
        // compares equal to 0 and is replaced by 0.0, giving "0".
        const double rounded = std::round(value);
        return shown.toString(rounded == 0 ? 0.0 : rounded, 'f', 0);  // never "-0"
    }
    // The shortest digits that still read back as the same double, so 0.1 shows as "0.1" and
    // nothing is lost to rounding.
    return shown.toString(value, 'f', QLocale::FloatingPointShortest);
}

std::optional<double> ParamNumberField::parse(const QString& text, const QLocale& locale) {
    QLocale reading = locale;
    // In an English locale "1,234" is refused instead of being read as 1234; in a German one the
    // comma is the decimal sign and the same text gives 1.234.
    reading.setNumberOptions(reading.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double number = reading.toDouble(text.trimmed(), &ok);
    // `ok` is false for empty or non-numeric text. The finite test also turns away infinity and
    // NaN, so neither reaches write_. commit() then shows the stored number again.
    if (!ok || !std::isfinite(number)) {
        return std::nullopt;
    }
    return number;
}

// --- ParamControl ---

ParamControl::ParamControl(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store,
                           QWidget* parent)
    : QWidget(parent),
      param_(std::move(param)),
      templateID_(std::move(templateID)),
      paramKey_(param_.id()),
      store_(store) {
    // Slider, percent and rotation all keep their number in sliderValue, so this pair of closures
    // serves the three kinds.
    const auto number = [this] { return value().sliderValue; };
    const auto setNumber = [this](double entered) { change([entered](Value& v) { v.sliderValue = entered; }); };

    // A kind that builds no widget leaves refresh_ empty, and the check after the switch then sets
    // up no observers.
    switch (param_.kind) {
        case Kind::off:
        case Kind::animation:
        case Kind::font:
            break;
        case Kind::color: {
            auto* layout = row(this, 0);
            layout->addStretch(1);
            // Read once, so the four components come from the same state of the value.
            const Value current = value();
            auto* swatch = new ColorSwatch({current.r, current.g, current.b, current.a}, this);
            connect(swatch, &ColorSwatch::colourChanged, this, [this](ColorSwatch::Components colour) {
                change([colour](Value& v) {
                    v.r = colour.red;
                    v.g = colour.green;
                    v.b = colour.blue;
                    v.a = colour.alpha;
                });
            });
            layout->addWidget(swatch);
            refresh_ = [this, swatch] {
                const Value shown = value();
                swatch->setColour({shown.r, shown.g, shown.b, shown.a});
            };
            break;
        }
        case Kind::slider:
        case Kind::percent: {
            // Created without a parent; the layout it is added to in panelBox() gives it one.
            auto* field = new ParamNumberField(ParamNumberField::Digits::any, number, setNumber);
            auto* box = panelBox(
                [&](QHBoxLayout* content) {
                    content->addWidget(field, 1);
                    if (param_.kind == Kind::percent) {
                        // The number stored is the number shown: 50 means 50 %, not 0.5.
                        content->addWidget(unitLabel(tr("%"), 11, this));
                    }
                },
                2);
            row(this, 0)->addWidget(box);
            refresh_ = [field] { field->refresh(); };
            break;
        }
        case Kind::toggle: {
            auto* layout = row(this, 0);
            layout->addStretch(1);
            auto* checkbox = new TintedCheckBox({}, this);
            checkbox->setChecked(value().toggleValue);
            connect(checkbox, &QAbstractButton::toggled, this,
                    [this](bool on) { change([on](Value& v) { v.toggleValue = on; }); });
            layout->addWidget(checkbox);
            refresh_ = [this, checkbox] {
                const bool on = value().toggleValue;
                if (checkbox->isChecked() != on) {
                    // Without the blocker, setChecked() would emit toggled, and a value that came
                    // from the store would be sent back through change() as if the user had
                    // clicked.
                    const QSignalBlocker quiet(checkbox);
                    checkbox->setChecked(on);
                }
            };
            break;
        }
        case Kind::dropdown: {
            // No option list means no dropdown and an empty refresh_. A list that is present but
            // empty still builds a dropdown, with no items.
            if (!param_.options) {
                break;
            }
            std::vector<QVDropdownItem<std::int64_t>> items;
            for (const auto& option : *param_.options) {
                // The name is looked up as a source text in the "ParamControl" translation context
                // and shows unchanged when there is no translation. The tag, not the name or
                // position, is what goes into enumValue.
                items.push_back({option.tag, QCoreApplication::translate("ParamControl", option.name.c_str())});
            }
            auto* dropdown = QVDropdown::make<std::int64_t>(
                std::move(items), value().enumValue,
                [this](const std::int64_t& tag) { change([tag](Value& v) { v.enumValue = tag; }); }, this);
            dropdown->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            row(this, 0)->addWidget(dropdown);
            refresh_ = [this, dropdown] { dropdown->setSelection<std::int64_t>(value().enumValue); };
            break;
        }
        case Kind::point: {
            auto* layout = row(this, 4);
            std::vector<ParamNumberField*> fields;
            // X comes first, then Y. The closures copy isX, since they outlive the loop.
            for (const bool isX : {true, false}) {
                auto* field = new ParamNumberField(
                    ParamNumberField::Digits::whole,
                    [this, isX] {
                        const Value current = value();
                        return isX ? current.pointX : current.pointY;
                    },
                    [this, isX](double entered) {
                        // The conditional picks the member itself, so the assignment lands in the
                        // value. With (10, 20) stored, entering 40 under Y gives (10, 40).
                        change([isX, entered](Value& v) { (isX ? v.pointX : v.pointY) = entered; });
                    });
                fields.push_back(field);
                layout->addWidget(coordinateBox(isX ? "X" : "Y", field), 1);
            }
            // The fields decide separately whether to update: while Y is being typed, X still
            // follows the store.
            refresh_ = [fields] {
                for (auto* field : fields) {
                    field->refresh();
                }
            };
            break;
        }
        case Kind::rotation: {
            auto* layout = row(this, 4);
            layout->addStretch(1);
            // The dial and the number field edit the same sliderValue. With 12.6 stored the dial
            // is given 12.6, while the field rounds for display and shows "13".
            auto* dial = new CircularSlider(value().sliderValue, this);
            dial->setFixedSize(13, 13);
            connect(dial, &CircularSlider::degreesChanged, this,
                    [this](double degrees) { change([degrees](Value& v) { v.sliderValue = degrees; }); });
            layout->addWidget(dial);
            auto* field = new ParamNumberField(ParamNumberField::Digits::whole, number, setNumber, this);
            field->setFixedWidth(34);
            layout->addWidget(field);
            layout->addWidget(unitLabel(tr("\u00B0"), 10, this));
            // Matches the height of the boxed kinds, so that rows of different kinds line up.
            setFixedHeight(kBoxHeight);
            refresh_ = [this, dial, field] {
                dial->setDegrees(value().sliderValue);
                field->refresh();
            };
            break;
        }
    }
    if (refresh_) {
        // Values can come from the session or from the stored defaults.
        observeValue(this, store_.sessionValues, [this](const auto&) { refresh(); });
        observeValue(this, store_.settings, [this](const auto&) { refresh(); });
    }
}

// Returns a copy, so altering the result stores nothing; edits go through change(). The store is
// held by reference and must outlive this control.
TemplatePublishedParamsStore::ParamValue ParamControl::value() const {
    return store_.value(paramKey_, templateID_);
}

// Inside the body `change` is the function passed in, not this method. The widgets are not updated
// here; that is left to the observers set up in the constructor.
void ParamControl::change(const std::function<void(TemplatePublishedParamsStore::ParamValue&)>& change) {
    store_.updateValue(paramKey_, templateID_, change);
}

std::vector<ParamNumberField*> ParamControl::numberFields() const {
    // findChildren() searches the whole subtree, so fields nested inside panel boxes are found
    // too.
    const auto found = findChildren<ParamNumberField*>();
    return {found.begin(), found.end()};
}

void ParamControl::refresh() {
    if (refresh_) {
        refresh_();
    }
}

// --- ParamControlRow ---

int paramNameWidth(bool compact) {
    // A fixed width per mode makes the controls of stacked rows start at the same x position.
    return compact ? 96 : 120;
}

ParamControlRow::ParamControlRow(PublishedParameter param, std::string templateID, TemplatePublishedParamsStore& store,
                                 bool compact, QWidget* parent)
    : QWidget(parent) {
    auto* layout = row(this, 6);
    auto* name =
        new OneLineLabel(QString::fromStdString(param.name),
                         Palette::systemFont(compact ? 10 : Palette::kCaptionFontSize), Palette::primary(), this);
    name->setFixedWidth(paramNameWidth(compact));
    layout->addWidget(name);
    // `param` is moved from here, so the label above has to read param.name first.
    control_ = new ParamControl(std::move(param), std::move(templateID), store, this);
    control_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    layout->addWidget(control_, 1);
}

}  // namespace vantrel
