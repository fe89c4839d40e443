#pragma once

#include "Vantrel_Quen_FCP/SharedControls/AccentTextField.hpp"

namespace vantrel {

// The borderless field in which the user types a search text for a template list. Every keystroke
// goes to the owner unfiltered; the owner draws any frame, icon or clear button around it. Main
// thread.
class TemplateSearchField : public AccentTextField {
    Q_OBJECT
public:
    explicit TemplateSearchField(QWidget* parent = nullptr);

    // The owner's text flows in; the field changes only when it shows something else, so the caret
    // stays put while the user types.
    void setSearchText(const QString& text);

signals:
    void searchTextChanged(const QString& text);
};

}  // namespace vantrel
