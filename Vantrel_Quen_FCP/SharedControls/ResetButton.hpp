#pragma once

#include "Platform/UI/SymbolTextButton.hpp"

namespace vantrel {

// A curved-back arrow in the warning colour, for undoing a row's edits; `size` is the symbol's size.
class ResetButton : public SymbolTextButton {
public:
    explicit ResetButton(double size, QWidget* parent = nullptr);
};

}  // namespace vantrel
