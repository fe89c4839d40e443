#pragma once

#include "Vantrel_Quen_FCP/CaptionData/PublishedParameter.hpp"
#include "Vantrel_Quen_FCP/Templates/TemplatePublishedParamsStore.hpp"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

namespace vantrel {

class PillToggle;
class QVDropdown;

// One line of a publishing form's parameter list: the parameter's name (wrapping to at most two
// lines) and a 116-point dropdown of the kinds it may be offered as. The kind belongs to the form:
// it comes in at construction and through setKind(), and a pick goes out through onChange. A kind
// that is not offered shows an empty dropdown with no item marked. Main thread.
class ParamKindRow : public QWidget {
public:
    using Kind = PublishedParameter::ParamKind;

    ParamKindRow(const QString& name, Kind kind, bool hasOptions, bool hasPoint, std::function<void(Kind)> onChange,
                 QWidget* parent = nullptr);

    void setKind(Kind kind);
    QVDropdown* dropdown() const { return dropdown_; }

    // The kinds offered, in the dropdown's order: off, colour, value, percent, toggle, rotation,
    // then dropdown with options and point with a point default. Animation and font never are.
    static std::vector<Kind> offeredKinds(bool hasOptions, bool hasPoint);
    // A kind's label in the list ("Value" for a slider, shown as a number field).
    static QString label(Kind kind);

    static constexpr int kDropdownWidth = 116;

private:
    QVDropdown* dropdown_;
};

// One line for a font parameter: a text symbol, the name and a Base / Custom pill toggle (may the
// user of the template change this font). The mode belongs to the form, as with ParamKindRow.
class FontModeRow : public QWidget {
public:
    using FontMode = TemplatePublishedParamsStore::FontMode;

    FontModeRow(const QString& name, FontMode mode, std::function<void(FontMode)> onChange, QWidget* parent = nullptr);

    void setFontMode(FontMode mode);
    PillToggle* toggle() const { return toggle_; }

private:
    PillToggle* toggle_;
};

}  // namespace vantrel
