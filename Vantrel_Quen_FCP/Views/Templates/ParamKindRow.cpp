/*
 * Builds the form lines in which a template's publisher decides how a parameter is offered:
 * ParamKindRow pairs a name with a dropdown of kinds, FontModeRow pairs one with a two-way toggle.
 * Neither row keeps the choice in a member of its own. The starting choice goes into the control
 * at construction, later ones come through setKind() or setFontMode(), and the caller's onChange
 * is handed straight to the control. offeredKinds() decides what the dropdown lists, and label()
 * and icon() supply the look of its items.
 */
#include "Vantrel_Quen_FCP/Views/Templates/ParamKindRow.hpp"

#include "Platform/UI/Palette.hpp"
#include "Platform/UI/SymbolText.hpp"
#include "Platform/UI/TextLabel.hpp"
#include "Vantrel_Quen_FCP/SharedControls/PillToggle.hpp"
#include "Vantrel_Quen_FCP/SharedControls/QVDropdown.hpp"

#include <QHBoxLayout>
#include <QLabel>

namespace vantrel {

namespace {

using Kind = PublishedParameter::ParamKind;

// Gives the symbol name for a kind's dropdown item. Animation and font get an empty string, which
// no item uses because offeredKinds() leaves both out. A kind added there needs a case here and in
// label().
QString icon(Kind kind) {
    switch (kind) {
        case Kind::off:
            return "circle.dashed";
        case Kind::color:
            return "paintpalette";
        case Kind::slider:
            return "slider.horizontal.3";
        case Kind::percent:
            return "percent";
        case Kind::toggle:
            return "checkmark.circle";
        case Kind::rotation:
            return "arrow.clockwise";
        case Kind::dropdown:
            return "chevron.down.square";
        case Kind::point:
            return "dot.arrowtriangles.up.right.down.left.circle";
        case Kind::animation:
        case Kind::font:
            break;
    }
    return {};
}

// Shared by both row types, so their margins and spacing match when they are stacked in one form.
QHBoxLayout* rowLayout(QWidget* row) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(6);
    return layout;
}

}  // namespace

std::vector<Kind> ParamKindRow::offeredKinds(bool hasOptions, bool hasPoint) {
    // The first six kinds are offered whatever the parameter holds. The other two depend on its
    // data: with a point default but no options the list has seven entries and ends with point.
    std::vector<Kind> kinds{Kind::off, Kind::color, Kind::slider, Kind::percent, Kind::toggle, Kind::rotation};
    if (hasOptions) {
        kinds.push_back(Kind::dropdown);
    }
    if (hasPoint) {
        kinds.push_back(Kind::point);
    }
    return kinds;
}

QString ParamKindRow::label(Kind kind) {
    switch (kind) {
        case Kind::off:
            return tr("Off");
        case Kind::color:
            return tr("Color");
        case Kind::slider:
            return tr("Value");
        case Kind::percent:
            return tr("Percent");
        case Kind::toggle:
            return tr("Toggle");
        case Kind::rotation:
            return tr("Rotation");
        case Kind::dropdown:
            return tr("Dropdown");
        case Kind::point:
            return tr("Point");
        case Kind::animation:
            return tr("Animation");
        case Kind::font:
            return tr("Font");
    }
    // Reached only by a value outside the enum, as the cases above cover the named kinds.
    return {};
}

ParamKindRow::ParamKindRow(const QString& name, Kind kind, bool hasOptions, bool hasPoint,
                           std::function<void(Kind)> onChange, QWidget* parent)
    : QWidget(parent) {
    auto* layout = rowLayout(this);
    auto* title = makeTextLabel(name, Palette::systemFont(11), Palette::primary(), this);
    // Wraps to a second line rather than being cut, and never grows past two.
    title->setWordWrap(true);
    // With a line spacing of 14 the title stops at 28 points, two full lines.
    title->setMaximumHeight(2 * title->fontMetrics().lineSpacing());
    // Ignoring the width hint keeps a long name from widening the row; it wraps in the space the
    // dropdown leaves.
    title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(title, 1);
    layout->addSpacing(6);

    std::vector<QVDropdownItem<Kind>> items;
    for (const Kind offered : offeredKinds(hasOptions, hasPoint)) {
        // The kind itself is the item's value, so a pick reaches onChange as a Kind and needs no
        // mapping back from an index or label.
        items.push_back({offered, label(offered), icon(offered), Palette::secondary()});
    }
    dropdown_ = QVDropdown::make<Kind>(std::move(items), kind, std::move(onChange), this);
    dropdown_->setFixedWidth(kDropdownWidth);
    layout->addWidget(dropdown_, 0, Qt::AlignVCenter);
}

void ParamKindRow::setKind(Kind kind) {
    dropdown_->setSelection(kind);
}

FontModeRow::FontModeRow(const QString& name, FontMode mode, std::function<void(FontMode)> onChange, QWidget* parent)
    : QWidget(parent) {
    auto* layout = rowLayout(this);
    layout->addWidget(
        new SymbolTextLabel(SymbolText{"textformat", 9, {}, Palette::systemFont(9), Palette::secondary(), 0}), 0,
        Qt::AlignVCenter);
    layout->addWidget(makeTextLabel(name, Palette::systemFont(11), Palette::primary(), this), 0, Qt::AlignVCenter);
    // Takes up the spare width, so the name keeps its natural size and the toggle sits at the
    // right edge.
    layout->addStretch(1);
    std::vector<std::pair<QString, FontMode>> options{{tr("Base"), FontMode::base}, {tr("Custom"), FontMode::custom}};
    toggle_ = PillToggle::make<FontMode>(std::move(options), mode, std::move(onChange), this);
    layout->addWidget(toggle_, 0, Qt::AlignVCenter);
}

void FontModeRow::setFontMode(FontMode mode) {
    toggle_->setSelection(mode);
}

}  // namespace vantrel
