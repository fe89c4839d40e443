/*
 * Relays the user's edits through searchTextChanged; text set by the owner is not echoed back,
 * because setText() does not emit textEdited.
 */
#include "Vantrel_Quen_FCP/SharedControls/TemplateSearchField.hpp"

#include "Platform/UI/Palette.hpp"

namespace vantrel {

TemplateSearchField::TemplateSearchField(QWidget* parent) : AccentTextField(parent) {
    setPlaceholderText(tr("Search"));
    setFont(Palette::systemFont(11));
    connect(this, &QLineEdit::textEdited, this, &TemplateSearchField::searchTextChanged);
}

void TemplateSearchField::setSearchText(const QString& text) {
    if (this->text() != text) {
        setText(text);
    }
}

}  // namespace vantrel
